#!/usr/bin/env bash
# Whole-process comparison with Python doing the same job, against the shared floors
# (run in place from FLOORS, never copied or changed), always under /usr/bin/python3:
#   quorvin --profile-open         beside  pyqt_floor.py DESIGN            (time and peak memory)
#     once ending at the first frame, once ending when every item is built (the whole open)
#   quorvin-cli check/merge/export-ai beside cli_floor.py DESIGN OUT
#   quorvin-cli sync --dry-run     beside  bench/sync_floor.py (json load + ast.parse of the merged files)
#   relation analysis              beside  ast_tree_floor.py of the merged files (ast.parse of the module texts)
#   quorvin-cli import STDLIB      beside  ast_tree_floor.py STDLIB
# on both design shapes (make_design.py, make_shapes_design.py) at every size. Each pair runs
# RUNS times, alternating which goes first, and the medians are compared; the last column
# (100k/20k style) is the growth from the first size to the last. After every command of
# ours, any process that inherited its run mark is counted as a helper left running.
# Needs an X display for the window figure (Xvfb :N is fine) and python3-pyqt6.
# usage: DISPLAY=:N bench/compare.sh [BUILD_DIR] [SIZES...]   (default sizes 20000 100000)
#   RUNS=5            pairs per figure (median)
#   PIN="taskset -c 0-3"  prefix for every measured command, when the machine is loaded
#   STDLIB=/usr/lib/python3.11  folder whose packages the import reads (test suites left out)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/default}" && pwd)"; shift || true
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)
floors="${FLOORS:-$here/../shared/floors}"
runs="${RUNS:-5}"
pin="${PIN:-}"
stdlib="${STDLIB:-/usr/lib/python3.11}"
py=/usr/bin/python3
# our helpers run on the floors' interpreter too (the program takes python3 from the path)
export PATH="/usr/bin:$PATH"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

# ms of wall time and KB of peak memory of one run: "MS KB"; a run that fails (status 2 or
# more: 1 is problems reported, as an import of the standard library does) is counted
# in $work/failed and its last words kept in $work/failure
timed() {
  local t0 t1 status=0
  t0=$EPOCHREALTIME
  $pin /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" || status=$?
  t1=$EPOCHREALTIME
  if [ $status -gt 1 ]; then echo x >>"$work/failed"; tail -3 "$work/stderr" >"$work/failure"; fi
  echo "$(( (${t1/./} - ${t0/./}) / 1000 )) $(tail -1 "$work/rss")"
}
# says so when a run of the figure just measured failed
failures() {
  if [ -s "$work/failed" ]; then
    echo "   ^ $(wc -l <"$work/failed") run(s) failed: $(tr '\n' ' ' <"$work/failure")"
  fi
  : >"$work/failed"
}
# processes still holding the mark of the run that just ended (its helpers)
leftovers() {
  local n=0 f
  for f in /proc/[0-9]*/environ; do
    grep -qa "QUORVIN_BENCH_RUN=$1" "$f" 2>/dev/null && n=$((n + 1))
  done
  echo $n
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

left_total=0
# pair NAME KEY -- OURS... -- FLOOR...: RUNS alternating runs of each; keeps the medians
pair() {
  local name="$1" key="$2"; shift 3
  local ours=() floor=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
  floor=("$@")
  : >"$work/o"; : >"$work/f"; : >"$work/om"; : >"$work/fm"
  local r mark res left
  for ((r = 0; r < runs; r++)); do
    for side in $(( r % 2 )) $(( 1 - r % 2 )); do
      if [ $side = 0 ]; then
        mark="$key-$r-$RANDOM"
        res=$(QUORVIN_BENCH_RUN=$mark timed "${ours[@]}")
        left=$(leftovers "$mark"); left_total=$((left_total + left))
        echo "${res% *}" >>"$work/o"; echo "${res#* }" >>"$work/om"
      else
        res=$(timed "${floor[@]}")
        echo "${res% *}" >>"$work/f"; echo "${res#* }" >>"$work/fm"
      fi
    done
  done
  local o f om fm
  o=$(median <"$work/o"); f=$(median <"$work/f"); om=$(median <"$work/om"); fm=$(median <"$work/fm")
  echo "$key $o $f $om $fm" >>"$work/results"
  printf "%-34s %8d ms %8d ms  %5.2fx   %6d MB %6d MB\n" "$name" "$o" "$f" \
    "$(awk "BEGIN {print $o / ($f > 0 ? $f : 1)}")" $((om / 1024)) $((fm / 1024))
  failures
}
# the figure as measured in-process by ours (a line "N ms"), beside a floor's whole process
pair_inner() {
  local name="$1" key="$2"; shift 3
  local ours=() floor=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
  floor=("$@")
  : >"$work/o"; : >"$work/f"
  local r mark ms
  for ((r = 0; r < runs; r++)); do
    mark="$key-$r-$RANDOM"
    ms=$(QUORVIN_BENCH_RUN=$mark $pin "${ours[@]}" 2>/dev/null | awk '/ ms$/ {print $(NF-1)}' | tail -1)
    if [ -z "$ms" ]; then echo x >>"$work/failed"; echo "no time printed" >"$work/failure"; ms=0; fi
    echo "$ms" >>"$work/o"
    left_total=$((left_total + $(leftovers "$mark")))
    res=$(timed "${floor[@]}"); echo "${res% *}" >>"$work/f"
  done
  local o f
  o=$(median <"$work/o"); f=$(median <"$work/f")
  echo "$key $o $f 0 0" >>"$work/results"
  printf "%-34s %8d ms %8d ms  %5.2fx\n" "$name" "$o" "$f" "$(awk "BEGIN {print $o / ($f > 0 ? $f : 1)}")"
  failures
}

header() { printf "%-34s %11s %11s %7s   %9s %9s\n" "figure" "ours" "floor" "ratio" "ours mem" "floor mem"; }

echo "floors: $floors (run in place), python: $($py --version 2>&1), runs: $runs, pin: ${pin:-none}"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
: >"$work/results"; : >"$work/failed"
qt_floor=yes; $py -c "import PyQt6" 2>/dev/null || qt_floor=
[ -n "${DISPLAY:-}" ] || echo "(no DISPLAY: the window figure is left out)"

for n in "${sizes[@]}"; do
  for shape in plain shapes; do
    d="$work/$shape$n/$shape.oop"; mkdir -p "$(dirname "$d")"
    if [ $shape = plain ]; then $py "$floors/make_design.py" "$n" "$d"
    else $py "$floors/make_shapes_design.py" "$here/examples/shapes/shapes.oop" "$n" "$d"; fi
    echo
    echo "== $shape design, $n items ($(du -h "$d" | cut -f1))"; header
    if [ -n "${DISPLAY:-}" ] && [ -n "$qt_floor" ]; then
      pair "quorvin --profile-open" "open-$shape-$n" -- env QT_QPA_PLATFORM=xcb "$build/bin/quorvin" --profile-open "$d" \
        -- env QT_QPA_PLATFORM=xcb $py "$floors/pyqt_floor.py" "$d"
      pair "quorvin open, all items built" "built-$shape-$n" \
        -- env QT_QPA_PLATFORM=xcb QUORVIN_PROFILE_OPEN=built "$build/bin/quorvin" --profile-open "$d" \
        -- env QT_QPA_PLATFORM=xcb $py "$floors/pyqt_floor.py" "$d"
    fi
    for c in check merge export-ai; do
      pair "quorvin-cli $c" "$c-$shape-$n" -- "$build/bin/quorvin-cli" $c "$d" -- $py "$floors/cli_floor.py" "$d" "$work/floor.out"
    done
    # the last merge left the module files: sync reads them back, relations read them
    pair "quorvin-cli sync --dry-run" "sync-$shape-$n" -- "$build/bin/quorvin-cli" sync "$d" --dry-run \
      -- $py "$here/bench/sync_floor.py" "$d" "$(dirname "$d")/src"
    pair_inner "relation analysis (in-process)" "relations-$shape-$n" -- "$build/bin/quorvin-bench" --relations "$d" \
      -- $py "$floors/ast_tree_floor.py" "$(dirname "$d")/src"
    rm -rf "$(dirname "$d")"
  done
done

# the standard library's own packages and modules, without the test suites
echo
lib="$work/stdlib"; mkdir -p "$lib"
(cd "$stdlib" && find . -name '*.py' -not -path './test/*' -not -path '*/tests/*' -not -path '*/idle_test/*' \
  -not -path './site-packages/*' -not -path './dist-packages/*' -not -path './config-*' -not -path '*/__pycache__/*' \
  -print0 | xargs -0 cp --parents -t "$lib")
echo "== import of $stdlib ($(find "$lib" -name '*.py' | wc -l) files, $(du -sh "$lib" | cut -f1))"; header
pair "quorvin-cli import" "import" -- bash -c 'rm -f "$2"; exec "$1" import "$3" -o "$2"' _ "$build/bin/quorvin-cli" "$work/imported.oop" "$lib" \
  -- $py "$floors/ast_tree_floor.py" "$lib"

if [ ${#sizes[@]} -gt 1 ]; then
  echo
  echo "== growth ${sizes[-1]} / ${sizes[0]} items (at most 6 for linear; the floor's beside it shows the machine's drift)"
  awk -v a="${sizes[0]}" -v b="${sizes[-1]}" '
    { k = $1; n = k; sub(/.*-/, "", n); base = k; sub(/-[0-9]+$/, "", base)
      if (n == a) { o0[base] = $2; f0[base] = $3 } if (n == b) { o1[base] = $2; f1[base] = $3 } }
    END { for (k in o0) if (k in o1)
            printf "%-34s ours %6.2f   floor %6.2f\n", k, o1[k] / (o0[k] > 0 ? o0[k] : 1), f1[k] / (f0[k] > 0 ? f0[k] : 1) }' \
    "$work/results" | sort
fi
echo
echo "helpers left running after our commands: $left_total"
