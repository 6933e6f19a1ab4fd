#!/usr/bin/env bash
# Makes a field in the map editor as a preparer would, under a private Xvfb:
# open the sample form (Ctrl+O) and its map (File > Open Map File... by the
# keyboard), Alt+T and a drag draw a text field, a drag moves it, its
# bottom-right grip resizes it, Tab and typing name it in the panel, Ctrl+Z
# and Ctrl+Y take the name back and forth, an emptied name is asked for in
# one "Object Name" box, File > Save Map File writes the map after each.
# Every pointer position is computed from where the page shows in a
# screenshot; the saved maps are read back with map-dump.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/windows.sh"

for need in Xvfb xdotool import convert python3; do
    command -v "$need" >/dev/null || { echo "skipped: $need missing"; exit 77; }
done
build="${INKVALE_BUILD_DIR:?INKVALE_BUILD_DIR must name the build folder}"
program="$build/src/inkvale"
tool="$build/src/inkvale-tool"
work="$(mktemp -d)"
app_pid=""
cleanup() {
    # Kept for a look when asked.
    if [ -n "${INKVALE_E2E_SHOTS:-}" ]; then cp "$work"/*.png "$INKVALE_E2E_SHOTS"/ 2>/dev/null || true; fi
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    import -window root "$work/failed.png" 2>/dev/null || true
    [ -s "$work/app.log" ] && { echo "--- app.log" >&2; tail -n 40 "$work/app.log" >&2; }
    exit 1
}

xvfb_start "$work"
# No to-sign monitor at the start: this run is about the editor.
mkdir -p "$XDG_CONFIG_HOME/Brenwick/Inkvale"
printf '[FormMain]\r\nShowToSign=FALSE\r\n' >"$XDG_CONFIG_HOME/Brenwick/Inkvale/Inkvale.INI"
"$tool" make-sample "$work/forms" >/dev/null 2>&1 || fail "make-sample"
sample="$work/forms/Templates/Lease Agreement.tif"
map="$work/forms/Map/Lease.smp"
"$tool" map-dump "$map" >"$work/before.json" || fail "map-dump of the sample map"

# Waits until the program has used no processor time for a while: what the
# last key or drag started is done and painted (a busy machine may take long).
settle() {
    local last="" now quiet=0
    for _ in $(seq 150); do
        now="$(awk '{print $14 + $15}' "/proc/$app_pid/stat" 2>/dev/null)" || fail "the program ended"
        if [ "$now" = "$last" ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 3 ] && return 0
        else
            quiet=0
        fi
        last="$now"
        sleep 0.1
    done
}
main_id() { window_id '^Inkvale - '; }
# Opens the File menu and picks the entry `$1` steps below its first one
# (disabled entries are passed over by the keyboard). Without a window
# manager the menu's keyboard grab can lag: the menu is opened again when no
# menu window showed.
file_menu() {
    local steps="$1" i
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$(main_id)" 2>/dev/null || true
        xdotool key alt+f
        sleep 0.5
        settle
        if [ "$(xdotool search --onlyvisible --class . 2>/dev/null | wc -l)" -gt 1 ]; then
            for ((i = 0; i < steps; i++)); do xdotool key Down; done
            sleep 0.2
            xdotool key Return
            return 0
        fi
        xdotool key Escape
    done
    fail "the File menu did not open"
}

# The page's box on the screen (left top right bottom): the white page inside
# the page view's light-blue ground.
cat >"$work/page_box.py" <<'EOF'
import subprocess, sys
data = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
_, w, h, _, pix = data.split(maxsplit=4)
w, h = int(w), int(h)
ground = (0xD1, 0xE3, 0xF8)
def is_ground(x, y):
    i = (y * w + x) * 3
    return tuple(pix[i:i + 3]) == ground
rows = [y for y in range(h) if any(is_ground(x, y) for x in range(0, w, 4))]
if not rows:
    sys.exit("no page view ground on the screen")
gy0, gy1 = rows[0], rows[-1]
row = [is_ground(x, (gy0 + gy1) // 2) for x in range(w)]
x0 = row.index(True)
while x0 < w and row[x0]:
    x0 += 1
x1 = x0
while x1 + 1 < w and not row[x1 + 1]:
    x1 += 1
xm = (x0 + x1) // 2
y0, y1 = gy0, gy1
while y0 < gy1 and is_ground(xm, y0):
    y0 += 1
while y1 > y0 and is_ground(xm, y1):
    y1 -= 1
print(x0, y0, x1, y1)
EOF
shot() { import -window root "$work/$1.png"; }
page_x0=0 page_y0=0 px_per_inch=0
measure_page() {
    shot "$1"
    local box
    box="$(python3 "$work/page_box.py" "$work/$1.png")" || fail "page not found in $1.png"
    read -r page_x0 page_y0 x1 y1 <<<"$box"
    # Letter at 300 DPI: 8.5 x 11 inches. The whole page must show (Auto Fit).
    px_per_inch="$(python3 -c "w=$x1-$page_x0+1; h=$y1-$page_y0+1; r=w/h
import sys
sys.exit('page box %s is not a whole Letter page' % '$box') if abs(r-8.5/11)>0.02 else print(w/8.5)")" ||
        fail "page box"
}
# Screen point of a page point in inches.
at() { python3 -c "print(round($page_x0+$1*$px_per_inch), round($page_y0+$2*$px_per_inch))"; }
# Drags with the left button from one page point to another (inches), in steps.
drag() {
    local from to
    read -r fx fy <<<"$(at "$1" "$2")"
    read -r tx ty <<<"$(at "$3" "$4")"
    xdotool mousemove "$fx" "$fy"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.2
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove "$((fx + (tx - fx) * i / 8))" "$((fy + (ty - fy) * i / 8))"
        sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
    settle
}
click_at() {
    read -r cx cy <<<"$(at "$1" "$2")"
    xdotool mousemove "$cx" "$cy"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
    sleep 0.2
    settle
}
# The page-1 fields of the saved map that the sample map did not have, as
# "name left top right bottom".
new_fields() {
    "$tool" map-dump "$map" >"$work/after.json" || fail "map-dump of the saved map"
    python3 - "$work/before.json" "$work/after.json" <<'EOF'
import json, sys
before = {(o["name"], o["page"]) for o in json.load(open(sys.argv[1]))["objects"]}
for o in json.load(open(sys.argv[2]))["objects"]:
    if o["page"] == 1 and (o["name"], 1) not in before:
        print(o["name"], o["left"], o["top"], o["right"], o["bottom"])
EOF
}
# expect_field NAME|- LEFT TOP RIGHT BOTTOM: the one new field, within 0.05 inch
# (a screen pixel is about 0.016 inch at this zoom).
expect_field() {
    local fields
    fields="$(new_fields)"
    [ "$(wc -l <<<"$fields")" -eq 1 ] && [ -n "$fields" ] || fail "expected one new field, the map has: '$fields'"
    python3 - "$fields" "$@" <<'EOF' || fail "saved field '$fields', expected $*"
import sys
got = sys.argv[1].split()
name, want = sys.argv[2], [float(v) for v in sys.argv[3:]]
if name != "-" and got[0] != name:
    sys.exit(1)
if any(abs(float(g) - w) > 0.05 for g, w in zip(got[1:], want)):
    sys.exit(1)
EOF
}

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_window '^Inkvale$'
settle
xdotool key ctrl+o
wait_window 'Open Image File'
sleep 0.5
xdotool type --delay 5 "$sample"
xdotool key Return
wait_window 'Inkvale - .*Lease Agreement.tif'
settle

# File: Open Document, Recent Files, New Map, Open Map File.
file_menu 3
wait_window '^Open Map File'
sleep 0.5
xdotool type --delay 5 "$map"
xdotool key Return
sleep 0.5
settle
measure_page editor

# Alt+T, then a drag in the empty space below the form's last line.
xdotool windowfocus --sync "$(main_id)"
xdotool key alt+t
sleep 0.3
drag 4.5 9.35 6.5 9.65
shot drawn
# Moved by its middle one inch left and 0.3 inch down.
drag 5.5 9.5 4.5 9.8
# The bottom-right grip pulled 0.5 inch right and 0.15 inch down.
drag 5.5 9.95 6.0 10.1
shot resized
# Tab goes from the page view to the name in the panel.
xdotool key Tab
sleep 0.3
xdotool type --delay 20 "LeaseNote"
xdotool key Return
settle
shot named
# A click in the empty top margin gives the keys back to the page view.
click_at 4 0.25

xdotool key ctrl+z
settle
# File: ..., Open Map File, Save Map File.
file_menu 4
sleep 0.5
settle
expect_field - 3.5 9.65 6.0 10.1
new_fields | grep -qv '^LeaseNote ' || fail "Ctrl+Z kept the name"

xdotool windowfocus --sync "$(main_id)"
xdotool key ctrl+y
settle
file_menu 4
sleep 0.5
settle
shot saved
expect_field LeaseNote 3.5 9.65 6.0 10.1

# An emptied name asks for one in a single box, and the answer is kept.
click_at 4.75 9.9
xdotool key Tab
sleep 0.3
xdotool key ctrl+a BackSpace Return
find_window '^Object Name$' >/dev/null || fail "no Object Name box"
sleep 0.5
settle
boxes="$(xdotool search --onlyvisible --name '^Object Name$' | wc -l)"
[ "$boxes" -eq 1 ] || fail "$boxes Object Name boxes"
xdotool windowfocus --sync "$(window_id '^Object Name$')"
xdotool key ctrl+a
xdotool type --delay 20 "LeaseRemark"
xdotool key Return
sleep 0.5
settle
[ -z "$(window_id '^Object Name$')" ] || fail "an Object Name box is still open"
click_at 4 0.25
file_menu 4
sleep 0.5
settle
shot renamed
expect_field LeaseRemark 3.5 9.65 6.0 10.1

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "map editor: ok"
