# Finding the program's windows by name for the e2e scripts. Sourced, not run.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/windows.sh"
#
# NAME is a regular expression that xdotool matches against window names;
# only windows that show count.
#
#   window_id NAME     prints the first such window's id now (nothing when
#                      none shows)
#   find_window NAME   waits up to 40 seconds (a busy machine may be slow) for
#                      one and prints its id; returns 1 when none showed
#   wait_window NAME   find_window, then gives that window the keyboard (there
#                      is no window manager to do it); when none showed it
#                      calls the script's own `fail MESSAGE`, which says what
#                      the program said and ends the run

window_wait_tenths=400

window_id() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true
}

find_window() {
    local id
    for _ in $(seq "$window_wait_tenths"); do
        id="$(window_id "$1")"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

wait_window() {
    local id
    id="$(find_window "$1")" || fail "no window named '$1'"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
}
