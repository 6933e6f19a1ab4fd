#!/usr/bin/env bash
# Benchmark of Prepare from Table, each a ratio measured in one run:
#  1. `inkvale-tool prepare-batch` of 500 rows of the sample lease: time per
#     package against one `prepare` of the same form with the same answers
#     divided by the cores used (best wall time of ROUNDS runs each; at most
#     1.2);
#  2. peak memory of the 500-row batch against a 50-row batch of the same
#     rows (at most 1.1): rows are read and written one at a time, so memory
#     does not grow with the table.
#
#   bench/batch_bench.sh [ROUNDS]      (default 3)
#
# Builds nothing: uses build/src/inkvale-tool (or $INKVALE_TOOL). Needs
# python3 and /usr/bin/time.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${INKVALE_TOOL:-${INKVALE_BUILD_DIR:-$root/build}/src/inkvale-tool}"
rounds="${1:-3}"
[ -x "$tool" ] || { echo "bench: $tool not built (run scripts/build)" >&2; exit 1; }
for need in python3 /usr/bin/time nproc; do
  command -v "$need" >/dev/null || { echo "bench: $need missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/inkvale-batchbench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
cores="$(nproc)"

"$tool" make-sample "$work/s" >/dev/null 2>&1
doc="$work/s/Templates/Lease Agreement.tif"
maps="$work/s/Map"

# table FILE ROWS: rows of awkward values (commas, quotes, line breaks,
# letters outside the code page), each row's agent a new history entry.
table() {
  python3 - "$@" <<'PY'
import sys
path, rows = sys.argv[1], int(sys.argv[2])
with open(path, "w", encoding="utf-8", newline="") as f:
    f.write("\ufeffTenant;MonthlyRent;AgentName;Landlord\r\n")
    for n in range(rows):
        f.write('"Tenant %d, \u0141ukasz";"1,%03d";"Agent ""%d""\r\nsecond";Brenwick Homes Ltd\r\n' % (n, n % 1000, n % 7))
PY
}
table "$work/t500.csv" 500
table "$work/t50.csv" 50
printf 'Tenant=x\r\nMonthlyRent=1,000\r\nAgentName=Agent 1\r\nLandlord=Brenwick Homes Ltd\r\n' >"$work/row.ans"

# best_time CMD...: the best wall time of ROUNDS runs, in seconds.
best_time() {
  local best="" t
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" "$work/single.stif"
    /usr/bin/time -o "$work/time" -f %e "$@" >/dev/null 2>&1
    t="$(tail -1 "$work/time")"
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then best="$t"; fi
  done
  echo "$best"
}
# peak_kb CMD...: the peak resident memory of one run, in KiB.
peak_kb() {
  rm -rf "$work/out"
  /usr/bin/time -o "$work/time" -f %M "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time"
}

single="$(best_time "$tool" prepare "$doc" "$work/single.stif" --map-folder "$maps" --answers "$work/row.ans")"
batch="$(best_time "$tool" prepare-batch "$doc" "$work/t500.csv" "$work/out" --map-folder "$maps" \
  --name-column Tenant --jobs "$cores")"
python3 - "$single" "$batch" "$cores" <<'PY'
import sys
single, batch, cores = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
per = batch / 500
bound = single / cores
print("prepare-batch, 500 rows of the sample lease, %d cores: %.1f ms per package; one prepare %.0f ms "
      "/ %d cores = %.1f ms; ratio %.3f (at most 1.2)" % (cores, per * 1000, single * 1000, cores, bound * 1000,
                                                           per / bound))
PY

small="$(peak_kb "$tool" prepare-batch "$doc" "$work/t50.csv" "$work/out" --map-folder "$maps" --name-column Tenant)"
large="$(peak_kb "$tool" prepare-batch "$doc" "$work/t500.csv" "$work/out" --map-folder "$maps" --name-column Tenant)"
python3 - "$small" "$large" <<'PY'
import sys
small, large = int(sys.argv[1]), int(sys.argv[2])
print("prepare-batch peak memory: 50 rows %d KiB, 500 rows %d KiB; ratio %.3f (at most 1.1)"
      % (small, large, large / small))
PY
