#!/usr/bin/env bash
# The Debian package on this machine, as a desk administrator would use it:
# installed with apt, used by a new user (the tool's version and a short
# signing road, the manual page, completion, the file types and the window
# under Xvfb), then purged. The machine is left as it was found: the package
# and any package apt brought in for it are purged again, also when a step
# fails. apt's lock, held by another run, is waited for, not failed on.
# Needs root or sudo. Run by .ci/run after the tests.
#   tests/package/install_check.sh DEB
set -euo pipefail
deb="$(realpath "${1:?usage: install_check.sh inkvale_VERSION_ARCH.deb}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }
# Wait up to 20 minutes for another apt or dpkg run to let go of the lock.
apt_get() {
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 -y -qq "$@"
}

status="$(dpkg-query -W -f='${Status}' inkvale 2>/dev/null || true)"
if [[ "$status" == *" installed" || "$status" == *" half-"* || "$status" == *" unpacked" ]]; then
    fail "inkvale is already installed on this machine; this check installs and purges it, so it leaves that one alone"
fi

work="$(mktemp -d)"
chmod 755 "$work"
packages_before="$work/packages-before"
dpkg-query -W -f='${binary:Package}\n' | sort >"$packages_before"
version="$(dpkg-deb -f "$deb" Version)"
installed=0
brought=""
app_pid=""

source "$here/../e2e/lib/xvfb.sh"
cleanup() {
    local rc=$?
    set +e
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
    xvfb_stop
    if [ "$installed" = 1 ]; then
        apt_get purge inkvale >/dev/null
    fi
    # Whatever apt brought in for the package goes again (only that: the
    # machine is shared, and others may install meanwhile).
    if [ -n "$brought" ]; then
        echo "purging what the install brought in: $brought"
        # shellcheck disable=SC2086
        apt_get purge $brought >/dev/null
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT

step "install $(basename "$deb")"
installed=1
apt_get install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt install"; }
brought="$(dpkg-query -W -f='${binary:Package}\n' | sort | comm -13 "$packages_before" - | grep -vx 'inkvale' || true)"
files="$work/files"
dpkg -L inkvale | sort >"$files"

# A new user without the build tree: a fresh home, the system's PATH only,
# and a folder of its own to work in.
home="$work/home"
mkdir -p "$home"
as_user() {
    (cd "$home" && exec env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 ${DISPLAY:+DISPLAY=$DISPLAY} \
        ${XDG_RUNTIME_DIR:+XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR} "$@")
}

step "inkvale-tool --version"
[ "$(command -v inkvale-tool)" = /usr/bin/inkvale-tool ] || fail "inkvale-tool is not /usr/bin/inkvale-tool"
out="$(as_user inkvale-tool --version)" || fail "inkvale-tool --version"
[ "$out" = "inkvale-tool $version.0" ] || fail "version: '$out', package $version"

step "the working folders of an installed program are in the user's data folder"
data="$home/.local/share/Inkvale"
as_user inkvale-tool make-sample "$data" >/dev/null 2>"$work/err" || fail "make-sample: $(cat "$work/err")"
# Neither folder nor map named: prepare finds the map in the default Map
# folder, which for a program in /usr/bin is the one below the data folder
# (also when root runs it and could write to /usr/bin).
as_user inkvale-tool prepare "$data/Templates/Lease Agreement.tif" "$data/ToSign/Lease 1.stif" \
    --answers "$data/Map/Lease.ans" >/dev/null 2>"$work/err" || fail "prepare: $(cat "$work/err")"
[ ! -e /usr/bin/Map ] || fail "working folders made in /usr/bin"

step "sign"
convert -size 300x80 xc:white -stroke black -strokewidth 6 -draw "path 'M 10,60 C 60,0 90,80 140,30 S 240,70 290,20'" \
    -monochrome "$home/ink.png"
as_user inkvale-tool sign "$data/ToSign/Lease 1.stif" "$data/Signed/Lease 1.pdf" --signature-all "$home/ink.png" \
    >/dev/null 2>"$work/err" || fail "sign: $(cat "$work/err")"
qpdf --check "$data/Signed/Lease 1.pdf" >/dev/null || fail "qpdf --check of the signed PDF"
as_user inkvale-tool verify "$data/Signed/Lease 1.pdf" >/dev/null || fail "verify"

step "manual pages and completion"
man -w inkvale-tool >/dev/null && man -w inkvale >/dev/null || fail "no manual page"
# (Output is read whole before grep: grep -q stops at the first match, and
# the writer's broken pipe would fail the pipeline.)
manual="$(as_user man -P cat inkvale-tool 2>/dev/null)" || fail "man inkvale-tool"
grep -q 'make-sample' <<<"$manual" || fail "the manual lacks make-sample"
completion="$(bash -c 'source /usr/share/bash-completion/completions/inkvale-tool
    COMP_WORDS=(inkvale-tool si); COMP_CWORD=1; _inkvale_tool; echo "${COMPREPLY[*]}"')"
[ "$completion" = sign ] || fail "completion of 'inkvale-tool si': '$completion'"

step "the desktop knows the file types and opens a package with Inkvale"
type_of() { as_user gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
[ "$(type_of "$data/ToSign/Lease 1.stif")" = application/x-inkvale-package ] || fail "type of a .stif"
handlers="$(as_user gio mime application/x-inkvale-package)" || fail "gio mime"
grep -q 'Default application.*: inkvale.desktop' <<<"$handlers" || fail "packages do not open with Inkvale: $handlers"
[ -f /usr/share/icons/hicolor/scalable/apps/inkvale.svg ] || fail "no icon"

step "the window under Xvfb"
mkdir -p "$work/x"
xvfb_start "$work/x" || fail "Xvfb"
# Opened as a file manager does: the desktop entry's Exec line with the file.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/inkvale.desktop)"
# shellcheck disable=SC2086
as_user ${exec_line%% *} "$data/ToSign/Lease 1.stif" >"$work/window.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 150); do
    window="$(xdotool search --onlyvisible --pid "$app_pid" --name 'Inkvale' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$window" ] || { cat "$work/window.log" >&2; fail "no window of the installed inkvale"; }
# The first window found may be the splash, gone a moment later: look again
# until a window of the program shows its icon.
icon=""
for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --pid "$app_pid" --name 'Inkvale' 2>/dev/null || true); do
        icon="$(xprop -id "$w" _NET_WM_ICON 2>/dev/null || true)"
        grep -q 'Icon (' <<<"$icon" && break 2
    done
    sleep 0.2
done
grep -q 'Icon (' <<<"$icon" || fail "the window has no icon"
if [ -n "${INKVALE_SHOTS:-}" ]; then
    sleep 2
    import -window root "$INKVALE_SHOTS/installed-window.png"
fi
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
xvfb_stop

step "purge"
apt_get purge inkvale >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt purge"; }
installed=0
left=""
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then left+="$path "; fi
done <"$files"
[ -z "$left" ] || fail "left behind: $left"
left="$(find /usr /etc /var/lib/dpkg/info -path /usr/local -prune -o -iname '*inkvale*' -print 2>/dev/null || true)"
[ -z "$left" ] || fail "left behind: $left"
[ ! -e /usr/share/mime/application/x-inkvale-package.xml ] || fail "the MIME database still knows packages"
echo "package install check: ok"
