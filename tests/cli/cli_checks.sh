#!/usr/bin/env bash
# Exit statuses and output of quorvin-cli. Usage: cli_checks.sh QUORVIN_CLI EXAMPLES_DIR
set -uo pipefail
cli="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() { # expected-status description command...
  local want="$1" what="$2"; shift 2
  "$@" > "$work/out" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; cat "$work/out"; failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}
contains() { # text description
  if grep -qF -- "$1" "$work/out"; then echo "ok: $2"; else echo "FAIL: $2"; cat "$work/out"; failures=$((failures + 1)); fi
}

expect 2 "no command" "$cli"
expect 2 "unknown command" "$cli" frobnicate
for c in merge export-ai signatures check import sync; do
  expect 0 "$c --help" "$cli" "$c" --help
done
expect 2 "merge without a project" "$cli" merge
expect 2 "signatures without a module" "$cli" signatures x.oop
expect 2 "import without a design" "$cli" import x.py
expect 2 "sync without a design" "$cli" sync
printf 'def broken(:\n' > "$work/broken.py"
expect 1 "import of nothing importable" "$cli" import "$work/broken.py" "$work/missing.py" -o "$work/none.oop"
contains "Nothing was imported; $work/none.oop was not written." "failed import says so"
[ ! -e "$work/none.oop" ] && echo "ok: failed import writes no design" || { echo "FAIL: failed import wrote a design"; failures=$((failures + 1)); }

cp -r "$examples/shapes" "$work/shapes"
expect 0 "check of a sound project" "$cli" check "$work/shapes/shapes.oop"
contains "No problems found." "check reports no problem"

python3 - "$work/shapes/shapes.oop" "$work/bad.oop" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
items = doc["items"]
items[1]["item_type"] = "Widget"
items[2]["item_id"] = items[3]["item_id"]
items[4]["title"] = 7
doc["connections_list"].append({"connection_id": "conn_abcdef", "from": "ffffff", "to": items[0]["item_id"]})
json.dump(doc, open(sys.argv[2], "w"), indent=4)
PY
expect 1 "check of a broken project" "$cli" check "$work/bad.oop"
contains "unknown item type: Widget" "unknown kind listed"
contains "a duplicate" "duplicate identifier listed"
contains "\"title\" has the wrong type" "wrong type listed"
contains "names a missing item" "dangling connection listed"
echo '{"items": [' > "$work/truncated.oop"
expect 1 "check of a truncated file" "$cli" check "$work/truncated.oop"

expect 0 "merge" "$cli" merge "$work/shapes/shapes.oop"
contains "Merge Completed Successfully" "statistics printed"
expect 0 "signatures of a merged module" "$cli" signatures "$work/shapes/shapes.oop" shapes
contains "SIGNATURE LINE NUMBERS" "report printed"
contains "__main__ (Entry Point)" "entry point listed"
expect 1 "signatures of a module never merged" "$cli" signatures "$work/shapes/shapes.oop" test_shapes
expect 0 "export-ai to a path" "$cli" export-ai "$work/shapes/shapes.oop" -o "$work/ai.txt"
contains "$work/ai.txt" "written path printed"
[ -s "$work/ai.txt" ] && echo "ok: AI file written" || { echo "FAIL: no AI file"; failures=$((failures + 1)); }

python3 - "$work/shapes/shapes.oop" "$work/dup.oop" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for r in doc["items"]:
    if r["title"] == "test_shapes":
        r["item_type"] = "Module"; r["title"] = "shapes"; r["icon_text"] = "M"
json.dump(doc, open(sys.argv[2], "w"), indent=4)
PY
expect 1 "merge with duplicate modules" "$cli" merge "$work/dup.oop"
contains "Duplicate Module" "duplicate box printed"
expect 1 "merge of a missing file" "$cli" merge "$work/none.oop"

# A real syntax error in one item: merge and check name the item and its line.
python3 - "$work/shapes/shapes.oop" "$work/broken/broken.oop" <<'PY'
import json, os, sys
doc = json.load(open(sys.argv[1]))
for r in doc["items"]:
    if r["item_type"] == "Method" and r["title"] == "to_json":
        r["code"] = "def to_json(self):\n    data = {'a': 1\n    return data"
os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
json.dump(doc, open(sys.argv[2], "w"), indent=4)
PY
expect 1 "check of a design that does not compile" "$cli" check "$work/broken/broken.oop"
contains "item to_json: '{' was never closed (line 2 of its code)" "check names the item and its line"
[ ! -e "$work/broken/src" ] && echo "ok: check writes nothing" || { echo "FAIL: check wrote files"; failures=$((failures + 1)); }
expect 1 "merge of a design that does not compile" "$cli" merge "$work/broken/broken.oop"
contains "$work/broken/src/shapes.py:" "merge names the file"
contains "item to_json: '{' was never closed (line 2 of its code)" "merge names the item and its line"
contains "Merge Completed With Errors" "no success claimed"

# What merge would refuse, and titles Python cannot import.
python3 - "$work/shapes/shapes.oop" "$work/refused.oop" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for r in doc["items"]:
    if r["title"] == "test_shapes":
        r["title"] = "../escape"
    elif r["item_type"] == "Function":
        r["code"] = r["code"] + "\n    # \0"
    elif r["item_type"] == "Module":
        r["title"] = "2d-shapes"
json.dump(doc, open(sys.argv[2], "w"), indent=4)
PY
expect 1 "check of refused titles and NUL characters" "$cli" check "$work/refused.oop"
contains "Module ../escape would not be written: the title holds a path separator." "refused title listed"
contains "holds a NUL character" "NUL character listed"
contains "warning: Module 2d-shapes: the title begins with a digit, so the other modules cannot import it" "title warning"

# --module refusals
python3 - "$work/shapes/shapes.oop" "$work/suppressed.oop" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for r in doc["items"]:
    if r["title"] == "test_shapes":
        r["item_suppress"] = True
json.dump(doc, open(sys.argv[2], "w"), indent=4)
PY
expect 1 "merge of a suppressed module" "$cli" merge "$work/suppressed.oop" --module test_shapes
contains "Test Module \"test_shapes\" is suppressed" "suppressed module named"
expect 1 "merge of a missing module" "$cli" merge "$work/shapes/shapes.oop" --module nothing
contains "No module titled \"nothing\"" "missing module named"
expect 1 "merge of an item that is no module" "$cli" merge "$work/shapes/shapes.oop" --module Shape
contains "\"Shape\" is a" "other kind named"
echo 'print("secret")' > "$work/secret.py"
expect 1 "signatures outside the source folder" "$cli" signatures "$work/shapes/shapes.oop" ../../secret
if grep -qF 'secret' "$work/out" && grep -qF 'print' "$work/out"; then echo "FAIL: read outside"; failures=$((failures + 1)); else echo "ok: nothing outside read"; fi

# The signatures of a package's module, named by its path
mkdir -p "$work/pkg/geo"
: > "$work/pkg/geo/__init__.py"
printf 'class Point:\n    def norm(self):\n        return 0\n' > "$work/pkg/geo/plane.py"
expect 0 "import of a package" "$cli" import "$work/pkg/geo" -o "$work/pkg/pkg.oop"
expect 0 "merge of a package" "$cli" merge "$work/pkg/pkg.oop" --no-docstrings
expect 0 "signatures of a package's module" "$cli" signatures "$work/pkg/pkg.oop" geo/plane
contains "$work/pkg/src/geo/plane.py" "the module's file in its package folder"
contains "norm" "its signatures listed"

# No helper outlives its command: every process that inherited the run's mark is gone
# once the command has exited. A design over 4 MB starts the whole set of helpers.
python3 - "$work/shapes/shapes.oop" "$work/big/big.oop" <<'PY'
import copy, json, os, sys
doc = json.load(open(sys.argv[1]))
items = []
for copy_number in range(120):
    for r in doc["items"]:
        r = copy.deepcopy(r)
        for key in ("item_id", "parent_id", "module_id"):
            if isinstance(r.get(key), str):
                r[key] = "%02x%s" % (copy_number, r[key][2:])
        r["path"] = "/".join(("%02x%s" % (copy_number, p[2:])) if p else p for p in r["path"].split("/"))
        if r["item_type"] in ("Module", "Test Module"):
            r["title"] += str(copy_number)
        items.append(r)
doc["items"], doc["connections_list"] = items, []
os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
json.dump(doc, open(sys.argv[2], "w"), indent=4)
PY
outlived() { # marker: processes still carrying it
  grep -las "QUORVIN_CLI_RUN=$1" /proc/[0-9]*/environ | wc -l
}
for c in check merge "sync --dry-run"; do
  mark="$c-$$-$RANDOM"; mark="${mark// /}"
  QUORVIN_CLI_RUN="$mark" "$cli" $c "$work/big/big.oop" > "$work/out" 2>&1
  left=$(outlived "$mark")
  [ "$left" = 0 ] && echo "ok: $c leaves no helper running" || { echo "FAIL: $c left $left helper(s) running"; failures=$((failures + 1)); }
done

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
