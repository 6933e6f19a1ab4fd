#!/usr/bin/env bash
# Benchmarks of the signing road, each a ratio measured in one run:
#  1. `inkvale-tool sign` of a 20-page 300-DPI colour package to a JPEG PDF on
#     Letter paper, against ImageMagick converting the same TIFF to the same
#     PDF (best wall time of ROUNDS runs each; at most 0.3);
#  2. peak memory of `sign` on a 50-page 300-DPI bilevel package with fields
#     and a signature on every page, written as a G4 TIFF, against the pages'
#     raw 1-bit size (at most 3);
#  3. the to-sign monitor: time from a package renamed into the watched
#     folder to the list showing it, median of 20, against the 100 ms check
#     period of a polling notifier (at most 1.5);
#  4. peak memory of `sign` on a 50-page 300-DPI colour package (more signed
#     pages than the decoded-page budget holds) to PDF, against twice the
#     package's size and ten decoded pages (at most 1): signed pages beyond
#     the budget are held encoded, so memory follows the package, not the
#     page count.
#  5. sealing: `sign` of the 20-page colour package of 1. to a sealed PDF
#     against the same unsealed (at most 1.05).
#
#   bench/road_bench.sh [ROUNDS]      (default 3)
#
# Builds nothing: uses build/src/inkvale-tool and build/bench/window (or
# $INKVALE_BUILD_DIR). Needs ImageMagick's convert, python3 and /usr/bin/time;
# bench/magick.sh says how ImageMagick is let write PDF.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${INKVALE_BUILD_DIR:-$root/build}"
tool="${INKVALE_TOOL:-$build/src/inkvale-tool}"
monitor="$build/bench/window/monitor_latency_bench"
rounds="${1:-3}"
for p in "$tool" "$monitor"; do
  [ -x "$p" ] || { echo "bench: $p not built (run scripts/build)" >&2; exit 1; }
done
for need in convert python3 /usr/bin/time openssl; do
  command -v "$need" >/dev/null || { echo "bench: $need missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/inkvale-roadbench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The tool reads the user's settings; the benchmark has its own.
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen

source "$root/bench/magick.sh"
magick_setup "$work"

# make_page FILE colour|bilevel: one 300-DPI Letter page of a scanned-looking
# form (colour blocks, ruled lines, fine noise).
make_page() {
  python3 - "$@" <<'EOF'
import random, sys
path, kind = sys.argv[1], sys.argv[2]
w, h = 2550, 3300
random.seed(7)
if kind == "colour":
    out = bytearray(b"P6 %d %d 255\n" % (w, h))
    for y in range(h):
        row = bytearray()
        for x in range(w):
            if 300 < y < 700 and 200 < x < 1200:
                base = (200, 40, 40)
            elif 300 < y < 700 and 1400 < x < 2400:
                base = (40, 60, 200)
            elif (y // 40) % 3 == 0 and 200 < x < 2350 and y > 900:
                base = (30, 30, 30)
            else:
                base = (245, 243, 238)
            n = random.randint(-6, 6)
            row += bytes(max(0, min(255, c + n)) for c in base)
        out += row
else:
    out = bytearray(b"P4 %d %d\n" % (w, h))
    stride = (w + 7) // 8
    for y in range(h):
        row = bytearray(stride)
        if (y // 40) % 3 == 0 and y > 900:
            for x in range(200, 2350):
                if random.random() < 0.4:
                    row[x // 8] |= 0x80 >> (x % 8)
        elif y % 150 == 0:
            for x in range(200, 2350):
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
open(path, "wb").write(out)
EOF
}

# make_map FILE PAGES: a text field and a signature linked to a date field on
# every page.
make_map() {
  {
    printf '[DPI]=300,10,Tahoma\r\n[0]\r\n'
    for p in $(seq "$2"); do
      printf '[%d]\r\n' "$p"
      printf 'Name%d=1,0.75,2.00,4.00,0.30,0,,,,0\r\n' "$p"
      printf 'Sign%d=0,0.75,9.00,3.00,0.60,1,,Date%d,,0\r\n' "$p" "$p"
      printf 'Date%d=1,4.50,9.20,2.50,0.30,0,,,,0\r\n' "$p"
    done
  } > "$1"
}

# run_timed FORMAT CMD...: what /usr/bin/time says of one run; a run that
# fails ends the benchmark (a failure must not be measured as a result).
run_timed() {
  local format="$1"
  shift
  if ! /usr/bin/time -o "$work/time" -f "$format" "$@" >/dev/null 2>"$work/stderr"; then
    echo "bench: failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  tail -n 1 "$work/time"
}

peak_kib() { run_timed '%M' "$@"; }

# best_of CMD...: the best wall time in seconds of $rounds runs.
best_of() {
  local best="" t
  for _ in $(seq "$rounds"); do
    t="$(run_timed '%e' "$@")"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best="$t"; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN{ print (r <= t ? "meets" : "MISSES") }'; }
report() { # name ours theirs target
  local r; r="$(ratio "$2" "$3")"
  printf '%-62s %9s %9s %6s  (target <= %s: %s)\n' "$1" "$2" "$3" "$r" "$4" "$(verdict "$r" "$4")"
}

echo "inkvale-tool: $tool   rounds: $rounds   cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "making inputs in $work ..."
python3 - "$work/signature.png" <<'EOF'
import struct, sys, zlib
w, h = 600, 150
rows = b""
for y in range(h):
    rows += b"\0" + bytes(0 if 60 < y < 90 and 20 < x < 580 else 255 for x in range(w))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF
make_page "$work/colour.ppm" colour
make_page "$work/bilevel.pbm" bilevel
magick $(for _ in $(seq 20); do echo "$work/colour.ppm"; done) -density 300 -units PixelsPerInch \
  -compress LZW "$work/Bench colour.tif"
magick $(for _ in $(seq 50); do echo "$work/bilevel.pbm"; done) -density 300 -units PixelsPerInch \
  -compress Group4 "$work/Bench bilevel.tif"
make_map "$work/colour.smp" 20
make_map "$work/colour50.smp" 50
magick $(for _ in $(seq 50); do echo "$work/colour.ppm"; done) -density 300 -units PixelsPerInch \
  -compress JPEG -quality 80 "$work/Bench colour 50.tif"
make_map "$work/bilevel.smp" 50
"$tool" prepare "$work/Bench colour.tif" "$work/colour.stif" --map "$work/colour.smp"
"$tool" prepare "$work/Bench bilevel.tif" "$work/bilevel.stif" --map "$work/bilevel.smp"
"$tool" prepare "$work/Bench colour 50.tif" "$work/colour50.stif" --map "$work/colour50.smp"

printf '\n%-62s %9s %9s %6s\n' "benchmark" "inkvale" "other" "ratio"

# 1. Signing a colour package to PDF against converting its TIFF.
ours="$(best_of "$tool" sign "$work/colour.stif" "$work/ours.pdf" --signature-all "$work/signature.png" \
          --pdf-compression JPEG --jpeg-quality 75 --paper Letter --dpi 300)"
theirs="$(best_of "${magick_cmd[@]}" "$work/Bench colour.tif" -density 300 -compress JPEG -quality 75 -page Letter \
            "$work/magick.pdf")"
report "sign 20 colour pages to PDF JPEG Letter vs convert TIFF (s)" "$ours" "$theirs" 0.3

# 2. Peak memory of signing a bilevel package to G4 TIFF against the raw pages.
raw_kib=$(( (2550 + 7) / 8 * 3300 * 50 / 1024 ))
ours="$(peak_kib "$tool" sign "$work/bilevel.stif" "$work/ours.tif" --signature-all "$work/signature.png" \
          --tiff-compression G4FAX --dpi 300)"
report "sign 50 bilevel pages to G4 TIFF, peak KiB vs raw 1-bit KiB" "$ours" "$raw_kib" 3

# 3. The monitor's latency.
read -r median period _ < <("$monitor" "$work" 2>/dev/null)
report "monitor: rename into folder to listed, median of 20 (ms)" "$median" "$period" 1.5

# 4. Peak memory of signing more colour pages than the decoded-page budget holds.
page_kib=$(( (2550 * 4) * 3300 / 1024 ))
allowed_kib=$(( 2 * ($(stat -c %s "$work/colour50.stif") / 1024 + 10 * page_kib) ))
ours="$(peak_kib "$tool" sign "$work/colour50.stif" "$work/ours50.pdf" --signature-all "$work/signature.png" \
          --pdf-compression JPEG --jpeg-quality 75 --paper Letter --dpi 300)"
report "sign 50 colour pages to PDF, peak KiB vs 2 x (package + 10 pages)" "$ours" "$allowed_kib" 1

# 5. Sealing against not sealing, the same package and output.
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Inkvale Bench Seal" -days 2 \
  -keyout "$work/seal.key" -out "$work/seal.crt" 2>/dev/null
printf 'bench only\n' > "$work/seal.pass"
openssl pkcs12 -export -inkey "$work/seal.key" -in "$work/seal.crt" -out "$work/seal.p12" \
  -passout file:"$work/seal.pass"
sign_20=("$tool" sign "$work/colour.stif" "$work/sealed.pdf" --signature-all "$work/signature.png"
         --pdf-compression JPEG --jpeg-quality 75 --paper Letter --dpi 300)
# Turn about, so a busy spell of the machine weighs on both alike.
plain="" sealed=""
for _ in $(seq "$rounds"); do
  t="$(run_timed '%e' "${sign_20[@]}")"
  plain="$(awk -v a="$t" -v b="$plain" 'BEGIN{ print (b == "" || a < b) ? a : b }')"
  t="$(run_timed '%e' "${sign_20[@]}" --seal "$work/seal.p12" --seal-password-file "$work/seal.pass")"
  sealed="$(awk -v a="$t" -v b="$sealed" 'BEGIN{ print (b == "" || a < b) ? a : b }')"
done
report "sign 20 colour pages to a sealed PDF vs unsealed (s)" "$sealed" "$plain" 1.05
