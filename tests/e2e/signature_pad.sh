#!/usr/bin/env bash
# Signs on the signature pad through `inkvale-tool pad` under a private Xvfb
# with xdotool, in each write mode: a stroke with the mouse, Accept,
# and a check of the written image (its size, ink where the stroke went, none
# elsewhere); Escape on an empty pad cancels. Keeps a screenshot of the
# signed pad in $INKVALE_BUILD_DIR (signature_pad_e2e.png) to look at.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/windows.sh"

tool="${INKVALE_TOOL:?INKVALE_TOOL must name inkvale-tool}"
work="$(mktemp -d)"
tool_pid=""
cleanup() {
    if [ -n "$tool_pid" ]; then kill "$tool_pid" 2>/dev/null || true; fi
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
xvfb_start "$work"

# start_pad OUT ARGS...: starts the pad and waits for its window; sets win,
# and WX WY WIDTH HEIGHT from its geometry.
start_pad() {
    local out="$1"; shift
    "$tool" pad "$out" "$@" >"$work/stdout" 2>"$work/err" &
    tool_pid=$!
    win="$(find_window '^Signature Pad$')" || { echo "pad window did not appear"; cat "$work/err"; exit 1; }
    sleep 0.7
    xdotool windowfocus --sync "$win"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    WX=$X WY=$Y
}

wait_pad() {
    rc=0
    for _ in $(seq 100); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$tool_pid" || rc=$?
    tool_pid=""
}

# stroke X1 Y1 X2 Y2 ...: screen points, button held between them.
stroke() {
    xdotool mousemove "$1" "$2" mousedown 1
    shift 2
    while [ $# -ge 2 ]; do
        xdotool mousemove "$1" "$2"
        sleep 0.03
        shift 2
    done
    xdotool mouseup 1
}

# ink_near IMAGE X Y: 0 when a black pixel lies within 3 pixels of (X, Y).
ink_near() {
    [ "$(convert "$1" -crop 7x7+$(($2 - 3))+$(($3 - 3)) +repage -format '%[fx:minima]' info:)" = 0 ]
}
# blank IMAGE X Y W H: 0 when the region is all white.
blank() {
    [ "$(convert "$1" -crop "$4x$5+$2+$3" +repage -format '%[fx:minima]' info:)" = 1 ]
}

check_signature() { # IMAGE: a 870x379 image with the stroke of area (100,100)-(400,250)
    local size
    size="$(identify -format '%wx%h' "$1")"
    [ "$size" = 870x379 ] || { echo "signature is $size, not 870x379"; exit 1; }
    # Area point (x, y) lies at (x * 870 / 860, y * 379 / 369) in the image.
    ink_near "$1" 101 103 || { echo "no ink at the stroke's start"; exit 1; }
    ink_near "$1" 405 257 || { echo "no ink at the stroke's end"; exit 1; }
    blank "$1" 600 20 200 80 || { echo "ink where nothing was drawn"; exit 1; }
}

# 1. Mouse and touch mode: the area lies at (221, 115) in the window; the ink
#    follows the pointer, Accept is the picture at the area's lower right.
#    In mouse mode the pointer cannot leave the area.
for mode in mouse touch; do
    start_pad "$work/$mode.png" --mode "$mode" --prompt "Sign here, please"
    ax=$((WX + 221)) ay=$((WY + 115))
    if [ "$mode" = mouse ]; then
        xdotool mousemove $((ax + 300)) $((ay + 200))
        sleep 0.2
        xdotool mousemove 2 2
        sleep 0.3
        eval "$(xdotool getmouselocation --shell)"
        if [ "$X" -lt $((ax + 3)) ] || [ "$Y" -lt $((ay + 3)) ]; then
            echo "mouse mode: the pointer left the area ($X,$Y; area at $ax,$ay)"; exit 1
        fi
    fi
    stroke $((ax + 100)) $((ay + 100)) $((ax + 160)) $((ay + 180)) $((ax + 250)) $((ay + 120)) \
        $((ax + 330)) $((ay + 200)) $((ax + 400)) $((ay + 250))
    sleep 0.3
    import -window root "$work/shot.png"
    if [ "$mode" = mouse ] && [ -n "${INKVALE_BUILD_DIR:-}" ] && [ -d "$INKVALE_BUILD_DIR" ]; then
        cp "$work/shot.png" "$INKVALE_BUILD_DIR/signature_pad_e2e.png"
    fi
    # The screen shows the ink under the pointer's path.
    [ "$(convert "$work/shot.png" -crop 5x5+$((ax + 248))+$((ay + 118)) +repage -format '%[fx:minima]' info:)" = 0 ] ||
        { echo "$mode mode: no ink on screen under the stroke"; exit 1; }
    xdotool mousemove $((ax + 784)) $((ay + 419)) click 1
    wait_pad
    [ "$rc" = 0 ] || { echo "$mode mode: exit $rc"; cat "$work/err"; exit 1; }
    check_signature "$work/$mode.png"
done

# 2. Digitizer mode: the window fills the screen (a tablet's pen maps onto
#    the whole of it); the mouse still draws where it points and presses
#    Accept where it is drawn, in the panel centred on the screen.
start_pad "$work/digitizer.png" --mode digitizer
clamp() { local v=$1; [ "$v" -lt 0 ] && v=0; [ "$v" -gt "$2" ] && v=$2; echo "$v"; }
px=$(clamp $((208 + (WIDTH - 1274) / 2)) $((WIDTH > 889 ? WIDTH - 889 : 0)))
py=$(clamp $((64 + (HEIGHT - 767) / 2)) $((HEIGHT > 545 ? HEIGHT - 545 : 0)))
ax=$((WX + px + 13)) ay=$((WY + py + 51))
stroke $((ax + 100)) $((ay + 100)) $((ax + 160)) $((ay + 180)) $((ax + 250)) $((ay + 120)) \
    $((ax + 330)) $((ay + 200)) $((ax + 400)) $((ay + 250))
xdotool mousemove $((ax + 784)) $((ay + 419)) click 1
wait_pad
[ "$rc" = 0 ] || { echo "digitizer mode: exit $rc"; cat "$work/err"; exit 1; }
check_signature "$work/digitizer.png"

# 2b. No mode set anywhere and no tablet: the mouse mode.
XDG_CONFIG_HOME="$work/config" start_pad "$work/default.png"
ax=$((WX + 221)) ay=$((WY + 115))
[ "$WIDTH" = 1274 ] || { echo "default mode: the pad is $WIDTH wide, not the mouse mode's 1274"; exit 1; }
stroke $((ax + 100)) $((ay + 100)) $((ax + 160)) $((ay + 180)) $((ax + 250)) $((ay + 120)) \
    $((ax + 330)) $((ay + 200)) $((ax + 400)) $((ay + 250))
xdotool mousemove $((ax + 784)) $((ay + 419)) click 1
wait_pad
[ "$rc" = 0 ] || { echo "default mode: exit $rc"; cat "$work/err"; exit 1; }
check_signature "$work/default.png"

# 3. Escape on an empty pad cancels: exit 1, nothing written.
start_pad "$work/cancel.png" --mode mouse
xdotool key Escape
wait_pad
if [ "$rc" != 1 ] || [ -e "$work/cancel.png" ]; then
    echo "cancel: exit $rc"; exit 1
fi
echo "signature pad e2e passed"
