#!/usr/bin/env bash
# Starts the desktop program as a new user would, under a private Xvfb: first
# start without a settings file (the to-sign monitor shows and is closed),
# Open Document of the three-page sample form
# through the file dialog, Ctrl+Shift+T, then File > Exit. Checks the
# screenshots are not blank, the settings file and a restart with a low
# LineBreak.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/windows.sh"

build="${INKVALE_BUILD_DIR:?INKVALE_BUILD_DIR must name the build folder}"
program="$build/src/inkvale"
tool="$build/src/inkvale-tool"
work="$(mktemp -d)"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    # What the program said, so a failure on another machine can be read.
    for log in "$work"/app*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 40 "$log" >&2; }
    done
    exit 1
}

xvfb_start "$work"
ini="$XDG_CONFIG_HOME/Brenwick/Inkvale/Inkvale.INI"

"$tool" make-sample "$work/forms" >/dev/null 2>&1 || fail "make-sample"
sample="$work/forms/Templates/Lease Agreement.tif"

# File > Exit by its accelerators. Without a window manager the menu's
# keyboard grab can lag behind the key that opened it: try again if needed.
menu_exit() {
    local id="$1"
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        xdotool key alt+f
        sleep 0.6
        xdotool key x
        for _ in $(seq 30); do kill -0 "$app_pid" 2>/dev/null || return 0; sleep 0.1; done
        xdotool key Escape 2>/dev/null || true
    done
    fail "Exit did not close the window"
}
# A screenshot with more than a handful of colours: something was painted.
check_painted() {
    import -window root "$work/$1.png"
    local colours
    colours="$(identify -format '%k' "$work/$1.png")"
    [ "$colours" -gt 8 ] || fail "$1 looks blank ($colours colours)"
}

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_window '^Inkvale$'
# A first start shows the to-sign monitor; the user closes it.
wait_window '^Documents to Sign$'
sleep 0.5
check_painted monitor
xdotool key Escape
sleep 0.5
[ -z "$(window_id '^Documents to Sign$')" ] || fail "Esc did not close the to-sign monitor"
wait_window '^Inkvale$'
check_painted idle

# Open Document through the shared open dialog.
xdotool key ctrl+o
wait_window 'Open Image File'
sleep 0.5
xdotool type --delay 5 "$sample"
xdotool key Return
wait_window "Inkvale - .*Lease Agreement.tif"
sleep 1
check_painted document

xdotool key ctrl+shift+t
sleep 0.3

menu_exit "$(window_id 'Inkvale - ')"
wait "$app_pid" || fail "the program ended with an error"
app_pid=""

[ -f "$ini" ] || fail "no settings file at $ini"
grep -q '^\[FormMain\]' "$ini" || fail "no FormMain section"
for key in MapFolder TemplateFolder ToSignFolder IncompleteFolder SignedFolder StampFormat; do
    grep -q "^$key=" "$ini" || fail "no $key"
done
grep -q '^ShowPrompt=TRUE$' "$ini" || fail "ShowPrompt"
grep -q '^ShowToSign=TRUE$' "$ini" || fail "ShowToSign"
grep -q '^WantCancel=FALSE$' "$ini" || fail "WantCancel"
grep -q '^LineBreak=25$' "$ini" || fail "LineBreak"
grep -q "^IncompleteFolder=$build/src/Incomplete/\$" "$ini" || fail "Incomplete folder beside the program"

# A restart reads a LineBreak of 10 as 25 and writes it back so.
sed -i 's/^LineBreak=.*/LineBreak=10/' "$ini"
"$program" >"$work/app2.log" 2>&1 &
app_pid=$!
wait_window '^Documents to Sign$'
xdotool key Escape
wait_window '^Inkvale$'
sleep 0.5
menu_exit "$(window_id '^Inkvale$')"
wait "$app_pid" || fail "the second run ended with an error"
app_pid=""
grep -q '^LineBreak=25$' "$ini" || fail "LineBreak 10 was not read as 25"
echo "main window: ok"
