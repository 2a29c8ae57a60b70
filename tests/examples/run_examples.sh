#!/usr/bin/env bash
# Every design in examples/ merges through quorvin-cli into Python that compiles and whose
# own test module passes. Usage: run_examples.sh QUORVIN_CLI EXAMPLES_DIR
set -euo pipefail
cli="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python="$(command -v python3)"
# pyflakes may live with the system's Python only
pyflakes=""
for py in "$python" /usr/bin/python3; do
  if [ -x "$py" ] && "$py" -m pyflakes --version > /dev/null 2>&1; then pyflakes="$py"; break; fi
done
[ -n "$pyflakes" ] || echo "pyflakes not found: the merged files are not linted"
status=0
for project in "$examples"/*/*.oop; do
  name="$(basename "$(dirname "$project")")"
  for mode in "" "--no-docstrings"; do
    rm -rf "${work:?}/$name"
    cp -r "$(dirname "$project")" "$work/$name"
    copy="$work/$name/$(basename "$project")"
    before="$(sha256sum "$copy" | cut -d' ' -f1)"
    tests=()
    while IFS= read -r t; do tests+=(--module "$t"); done < <(
      "$python" -c 'import json,sys
for r in json.load(open(sys.argv[1]))["items"]:
    if r["item_type"] in ("Module", "Test Module"): print(r["title"])' "$copy")
    echo "== $name ${mode:-with docstrings}"
    "$cli" merge "$copy" $mode "${tests[@]}" > "$work/$name.log" || { cat "$work/$name.log"; status=1; continue; }
    after="$(sha256sum "$copy" | cut -d' ' -f1)"
    [ "$before" = "$after" ] || { echo "the project file changed"; status=1; }
    src="$work/$name/src"
    for f in "$src"/*.py; do "$python" -m py_compile "$f" || status=1; done
    if [ -n "$pyflakes" ]; then "$pyflakes" -m pyflakes "$src"/*.py || status=1; fi
    tests_modules=$(cd "$src" && ls test_*.py 2>/dev/null | sed 's/\.py$//')
    [ -n "$tests_modules" ] || { echo "no test module merged"; status=1; continue; }
    (cd "$src" && "$python" -m unittest $tests_modules) || status=1
  done
done
exit $status
