# A private Xvfb for the e2e scripts and the window benchmark. Sourced, not run.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
#   trap 'xvfb_stop; ...' EXIT
#   xvfb_start WORK [SCREEN]      (SCREEN defaults to 1400x1000x24)
#
# xvfb_start picks a display number that no X server holds (several runs
# share this machine, and a server of another mount namespace is seen only by
# its abstract socket, so a free-looking :0 may be taken), then exports
# DISPLAY and a fresh XDG_RUNTIME_DIR and XDG_CONFIG_HOME below WORK, so a run
# never reads the user's settings nor another run's, and drops
# QT_QPA_PLATFORM so Qt uses the display. A server that does not answer is
# started again on another number; it returns 1 with a message on stderr when
# none answers. The server runs with -noreset: by default X resets when its
# last client leaves, and a program starting in that moment cannot connect
# (each check with xdotool is such a client). xvfb_stop ends that Xvfb and
# waits for it; it does nothing when none was started.

xvfb_pid=""

# True when display N is held: a lock file, a socket file, or an abstract
# socket of this network namespace (which clients try first).
xvfb_display_taken() {
    local n="$1"
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && return 0
    grep -aq "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null
}

xvfb_start() {
    local work="$1" screen="${2:-1400x1000x24}" attempt n=""
    for attempt in 1 2 3 4 5; do
        # A number well above those desktops and other tools take.
        for _ in $(seq 50); do
            n=$((200 + RANDOM % 700))
            xvfb_display_taken "$n" || break
            n=""
        done
        [ -n "$n" ] || continue
        rm -f "$work/display"
        Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
        xvfb_pid=$!
        for _ in $(seq 100); do
            [ -s "$work/display" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$n"
            if ! command -v xdotool >/dev/null || xdotool getdisplaygeometry >/dev/null 2>&1; then
                export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
                mkdir -p -m 700 "$XDG_RUNTIME_DIR"
                unset QT_QPA_PLATFORM
                return 0
            fi
        fi
        xvfb_stop
    done
    echo "Xvfb did not start" >&2
    return 1
}

xvfb_stop() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
