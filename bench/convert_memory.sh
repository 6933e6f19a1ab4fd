#!/usr/bin/env bash
# Peak memory of `inkvale-tool convert` of a 50-page 300-DPI colour TIFF to a
# JPEG PDF, against the bound it must keep whatever the page count:
# 2 x (the input's size + 10 decoded pages). The same conversion by
# ImageMagick is measured beside it for scale. Also run with 25 pages, so a
# growth with the page count shows.
#
#   bench/convert_memory.sh
#
# Builds nothing: uses build/src/inkvale-tool (or $INKVALE_TOOL).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${INKVALE_TOOL:-$root/build/src/inkvale-tool}"
[ -x "$tool" ] || { echo "bench: $tool not built" >&2; exit 1; }
for need in /usr/bin/time python3 convert; do
  command -v "$need" >/dev/null || { echo "bench: $need missing" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/inkvale-membench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/magick"
cat > "$work/magick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH="$work/magick"

# One 300-DPI Letter colour page (a scanned-looking form: colour blocks and
# fine noise, so it compresses as scans do), repeated with a page number.
python3 - "$work/page.ppm" <<'PY'
import random, sys
w, h = 2550, 3300
random.seed(7)
rows = []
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
    rows.append(bytes(row))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h))
    f.writelines(rows)
PY

make_tiff() { # PAGES OUT
  local args=()
  for _ in $(seq "$1"); do args+=("$work/page.ppm"); done
  convert "${args[@]}" -density 300 -units PixelsPerInch -compress LZW "$2"
}

peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

decoded_kib=$((2550 * 3300 * 3 / 1024))
printf '%-44s %10s %10s %10s %6s\n' "convert to JPEG PDF (peak KiB)" "inkvale" "bound" "magick" "ratio"
for pages in 25 50; do
  tif="$work/colour$pages.tif"
  make_tiff "$pages" "$tif"
  input_kib=$(( $(stat -c %s "$tif") / 1024 ))
  bound=$(( 2 * (input_kib + 10 * decoded_kib) ))
  ours="$(peak_kib "$tool" convert "$tif" "$work/ours.pdf" --pdf-compression JPEG --dpi 300)"
  theirs="$(peak_kib convert "$tif" -compress JPEG -quality 75 "$work/magick.pdf")"
  ratio="$(awk -v a="$ours" -v b="$bound" 'BEGIN{ printf "%.2f", a / b }')"
  verdict="$(awk -v r="$ratio" 'BEGIN{ print (r <= 1 ? "meets" : "MISSES") }')"
  printf '%-44s %10s %10s %10s %6s  (%s; input %s KiB)\n' "$pages pages, 300 DPI colour LZW TIFF" "$ours" "$bound" \
    "$theirs" "$ratio" "$verdict" "$input_kib"
done
