#!/usr/bin/env bash
# Window benchmarks, each a ratio measured in one run (lower is better, at
# most 1.5 is the goal):
#  1. start-up to the first painted idle window of Inkvale's own main(),
#     against the smallest Qt widgets program, both ended after their first
#     paint; best wall time of ROUNDS runs each, taken in turns;
#  2. showing a 300-DPI colour page with 30 fields after a page change,
#     against a widget of the same size painting the same image scaled;
#  3. ink latency of the signature pad: 10,000 pointer moves against a widget
#     drawing straight lines on an image (time per move at most 1.3, 99th
#     percentile at most 16 ms), and the pixels repainted per move against
#     the whole window (at most 5 %).
#
#   bench/window_bench.sh [ROUNDS]     (default 7)
#
# Uses the programs of bench/window built with the project (build/ or
# $INKVALE_BUILD_DIR) and its own Xvfb, so it runs on a machine without a desktop.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${INKVALE_BUILD_DIR:-$root/build}"
bin="$build/bench/window"
rounds="${1:-7}"
for p in inkvale_startup_probe minimal_qt_window page_view_bench pad_ink_bench; do
  [ -x "$bin/$p" ] || { echo "bench: $bin/$p not built (run scripts/build)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "bench: Xvfb missing" >&2; exit 1; }

source "$root/tests/e2e/lib/xvfb.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/inkvale-winbench-XXXXXX")"
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start "$work"

# Wall time of one run in milliseconds.
run_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

best_ours=999999
best_theirs=999999
# One warm-up each, so both start from a warm file cache.
run_ms "$bin/inkvale_startup_probe" >/dev/null
run_ms "$bin/minimal_qt_window" >/dev/null
for _ in $(seq "$rounds"); do
  t=$(run_ms "$bin/inkvale_startup_probe"); [ "$t" -lt "$best_ours" ] && best_ours=$t
  t=$(run_ms "$bin/minimal_qt_window"); [ "$t" -lt "$best_theirs" ] && best_theirs=$t
done
python3 -c "import sys; a,b=int(sys.argv[1]),int(sys.argv[2]); print(f'start-up to first painted window: inkvale {a} ms, minimal Qt window {b} ms, ratio {a/b:.2f} (best of {sys.argv[3]})')" \
  "$best_ours" "$best_theirs" "$rounds"

"$bin/page_view_bench" "$((rounds * 2))" 2>/dev/null
"$bin/pad_ink_bench" 2>/dev/null
