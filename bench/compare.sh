#!/usr/bin/env bash
# Whole-process comparison with Python tools on the benchmark design (modules of about a
# hundred items, classes of nine methods), in one run so both see the same machine load:
#   quorvin --profile-open  beside  bench/pyqt6_reference.py  (window shown, until drawn)
#   quorvin-cli check/merge/export-ai  beside  bench/python_json_reference.py
# Needs an X display (Xvfb :N is fine) and, for the window reference only, PyQt6 for the
# system Python (Debian: python3-pyqt6; a benchmark reference, not a dependency).
# usage: bench/compare.sh [BUILD_DIR] [SIZES...]     e.g. DISPLAY=:95 bench/compare.sh build/default 20000 100000
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/default}"; shift || true
sizes=("${@:-20000 100000}")
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
measure() { /usr/bin/time -f "%e s, peak %M KB" "$@" 2>&1 >/dev/null | grep -v XDG_RUNTIME | tail -1; }
for n in ${sizes[@]}; do
  "$build/bin/quorvin-bench" --write-design "$n" "$work/d$n.oop" 2>/dev/null
  echo "== $n items ($(du -h "$work/d$n.oop" | cut -f1))"
  echo "quorvin --profile-open: $("$build/bin/quorvin" --profile-open "$work/d$n.oop" 2>/dev/null) | $(measure "$build/bin/quorvin" --profile-open "$work/d$n.oop")"
  if /usr/bin/python3 -c "import PyQt6" 2>/dev/null; then
    echo "PyQt6 reference:        $(/usr/bin/python3 "$here/bench/pyqt6_reference.py" "$work/d$n.oop" 2>/dev/null) | $(measure /usr/bin/python3 "$here/bench/pyqt6_reference.py" "$work/d$n.oop")"
  fi
  echo "python json load+write: $(measure python3 "$here/bench/python_json_reference.py" "$work/d$n.oop" "$work/out.json")"
  for c in check merge export-ai; do
    echo "quorvin-cli $c: $(measure "$build/bin/quorvin-cli" "$c" "$work/d$n.oop")"
  done
done
