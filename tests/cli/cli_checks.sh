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
for c in merge export-ai signatures check; do
  expect 0 "$c --help" "$cli" "$c" --help
done
expect 2 "merge without a project" "$cli" merge
expect 2 "signatures without a module" "$cli" signatures x.oop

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

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
