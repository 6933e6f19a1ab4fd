#!/usr/bin/env bash
# Answers a two-page wizard through `inkvale-tool wizard` under a private Xvfb
# with xdotool: typed text, a default answer, Enter for Next and Finish, and
# Escape for Cancel. Checks the printed answers and the exit codes.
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
xvfb_start "$work" 1280x1024x24

cat >"$work/script.wiz" <<'SCRIPT'
*FORM
Name=page1
Caption=Who signs?
*EDIT
Name=edtName
Caption=Full name
*CHECK
Name=chkCopy
Caption=Send me a copy
Value=1
*FORM
Name=page2
Caption=Hello $edtName$
*COMBO
Name=cmbCity
Caption=City
Selections=Paris`nl`Berlin`nl`Rome
*END
SCRIPT

# Starts the wizard and waits for its window; prints the window id.
start_wizard() {
    "$tool" wizard "$work/script.wiz" --caption "E2E Wizard" --default cmbCity=Berlin "$@" \
        >"$work/out" 2>"$work/err" &
    tool_pid=$!
    local win
    win="$(find_window '^E2E Wizard$')" || { echo "wizard window did not appear"; cat "$work/err"; exit 1; }
    sleep 0.5
    xdotool windowfocus --sync "$win"
    sleep 0.2
}

# Waits for the wizard to end; its exit code goes to rc.
wait_wizard() {
    rc=0
    wait "$tool_pid" || rc=$?
    tool_pid=""
}

# Finish: type the name (Next is disabled until then), Enter twice.
start_wizard
xdotool type --delay 40 "Jane Doe"
xdotool key Return
sleep 0.5
xdotool key Return
wait_wizard
expected=$'edtName=[Jane Doe]\nchkCopy=[1]\ncmbCity=[Berlin]'
if [ "$rc" != 0 ] || [ "$(cat "$work/out")" != "$expected" ]; then
    echo "finish: exit $rc, answers:"; cat "$work/out"; cat "$work/err"; exit 1
fi

# Enter on an empty required name does nothing; Escape cancels with exit 1.
start_wizard
xdotool key Return
sleep 0.3
xdotool key Escape
wait_wizard
if [ "$rc" != 1 ] || [ -s "$work/out" ]; then
    echo "cancel: exit $rc, answers:"; cat "$work/out"; exit 1
fi
echo "wizard e2e passed"
