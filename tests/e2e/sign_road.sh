#!/usr/bin/env bash
# The counter road in the desktop program under a private Xvfb, driven as a
# person would with xdotool: Prepare Document to Sign on the sample form, the
# global form answered, Save To-Sign, the package opened from the to-sign
# monitor that shows after saving, Page Entry, Sign Document with a stroke
# on the pad for every signature field (synthetic pointer input), Save
# Signed Document as PDF. Then the same package started with "-x" on the
# command line, signed and saved with a seal certificate set, its password
# typed when asked: the program closes by itself. Checks the signed files
# (qpdf, pdftoppm pixels where the answers and signatures must be, the audit
# record and the seal through inkvale-tool verify and pdfsig), the backups
# and the temporary folders. A screenshot of every step is
# kept in $INKVALE_BUILD_DIR/sign_road_e2e/ to look at.
set -euo pipefail

for t in Xvfb xdotool import convert pdftoppm; do
    command -v "$t" >/dev/null || { echo "skipped: $t is missing"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/windows.sh"

build="${INKVALE_BUILD_DIR:?INKVALE_BUILD_DIR must name the build folder}"
program="$build/src/inkvale"
tool="$build/src/inkvale-tool"
work="$(mktemp -d)"
shots="$build/sign_road_e2e"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    import -window root "$shots/failed.png" 2>/dev/null || true
    xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
    [ -s "$work/app.log" ] && tail -n 40 "$work/app.log" >&2
    exit 1
}

xvfb_start "$work"
rm -rf "$shots"
mkdir -p "$shots" "$work/tmp"
export TMPDIR="$work/tmp"
forms="$work/forms"
"$tool" make-sample "$forms" >/dev/null 2>&1 || fail "make-sample"
mkdir -p "$XDG_CONFIG_HOME/Brenwick/Inkvale"
cat >"$XDG_CONFIG_HOME/Brenwick/Inkvale/Inkvale.INI" <<INI
[FormMain]
MapFolder=$forms/Map/
TemplateFolder=$forms/Templates/
ToSignFolder=$forms/ToSign/
IncompleteFolder=$forms/Incomplete/
SignedFolder=$forms/Signed/
ShowPrompt=TRUE
ShowToSign=TRUE
INI

step=0
shot() { # NAME: a numbered screenshot of the whole screen
    step=$((step + 1))
    sleep 0.4
    import -window root "$shots/$(printf %02d "$step")-$1.png"
}
# Clicks the main window's bar button named $1 (as "butnSignDocument"), found
# in the map of bar buttons the program keeps written for window tests, once
# it shows and is enabled.
export INKVALE_E2E_WIDGET_MAP="$work/widgets"
bar() {
    local line
    for _ in $(seq 100); do
        line="$(grep "^$1 1 " "$INKVALE_E2E_WIDGET_MAP" 2>/dev/null | head -n 1)" || true
        if [ -n "$line" ]; then
            set -- $line
            xdotool mousemove $(($3 + $5 / 2)) $(($4 + $6 / 2)) click 1
            return 0
        fi
        sleep 0.1
    done
    fail "no enabled bar button $1"
}
prompt_ok() { wait_window '^Prompt$'; shot "prompt-$1"; xdotool key Return; }

# sign_all: a stroke on the pad for every signature field, then Accept, with
# the mouse in the default settings: the pad is a window with its signing
# area at (221, 115), the ink under the pointer, Accept where it is drawn.
sign_all() {
    local n=0 id
    while :; do
        id=""
        for _ in $(seq 60); do
            id="$(window_id '^Signature Pad$')"
            [ -n "$id" ] && break
            [ -n "$(window_id '^Prompt$')" ] && return 0
            sleep 0.1
        done
        [ -n "$id" ] || fail "neither a pad nor the prompt after $n signatures"
        n=$((n + 1))
        sleep 0.7
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" = 1274 ] || fail "the pad is $WIDTH wide: not the mouse mode's window"
        sx() { echo $((X + 221 + $1)); }
        sy() { echo $((Y + 115 + $1)); }
        xdotool mousemove "$(sx 120)" "$(sy 250)" mousedown 1
        for p in "200 150" "300 300" "400 160" "500 290" "620 170" "700 240"; do
            set -- $p
            xdotool mousemove "$(sx "$1")" "$(sy "$2")"
            sleep 0.03
        done
        xdotool mouseup 1
        shot "pad-$n"
        xdotool mousemove "$(sx 784)" "$(sy 419)" click 1
        for _ in $(seq 50); do
            [ "$(window_id '^Signature Pad$')" != "$id" ] && break
            sleep 0.1
        done
    done
}

# ink FILE PAGE LEFT TOP RIGHT BOTTOM (inches): the share of dark pixels
# there, in per mille, on the page rendered at 100 DPI.
ink() {
    local l t w h
    read -r l t w h < <(awk -v l="$3" -v t="$4" -v r="$5" -v b="$6" \
        'BEGIN { printf "%d %d %d %d\n", l * 100, t * 100, (r - l) * 100, (b - t) * 100 }')
    pdftoppm -r 100 -gray -f "$2" -l "$2" "$1" "$work/ink" >/dev/null
    convert "$work"/ink-*.pgm -crop "${w}x${h}+${l}+${t}" +repage -threshold 50% -negate \
        -format '%[fx:int(1000*mean)]' info:
    rm -f "$work"/ink-*.pgm
}

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_window '^Documents to Sign$'
shot start-monitor
xdotool key Escape
wait_window '^Inkvale$'
shot idle

# Preparer.
bar butnPrepareDocumenttoSign
wait_window '^Open Image File$'
shot prepare-dialog
xdotool type --delay 5 "$forms/Templates/Lease Agreement.tif"
xdotool key Return
wait_window '^Inkvale Text Entry Global$'
sleep 0.5
xdotool key Tab
xdotool type --delay 5 "950"
xdotool key Tab
xdotool type --delay 5 "Mo Agent"
shot global-entry
xdotool key alt+f
prompt_ok after-global-entry
shot prepared
bar butnSaveToSign
wait_window '^Save To-Sign Document$'
xdotool key ctrl+a
xdotool type --delay 5 "Lease 12"
shot save-to-sign
xdotool key Return
prompt_ok to-sign-saved
[ -f "$forms/ToSign/Lease 12.stif" ] || fail "no to-sign package"

# Signer: the monitor shows after saving and lists the package.
wait_window '^Documents to Sign$'
shot monitor
xdotool key Down Return
prompt_ok opened
shot opened
bar butnPageEntry
wait_window '^Inkvale Text Entry - Page 1$'
sleep 0.5
xdotool key Tab
xdotool type --delay 5 "Ada Lovelace"
shot page-entry
xdotool key alt+f
sleep 1
shot page-entered
bar butnSignDocument
sign_all
prompt_ok signed
shot signed
bar butnSaveSignedFile
wait_window '^Save Signed Document$'
shot save-signed
xdotool key Return
prompt_ok saved
wait_window '^Documents to Sign$'
shot monitor-after-save
xdotool key Escape

signed="$forms/Signed/Lease 12 - Signed.pdf"
[ -f "$signed" ] || fail "no signed document"
[ -f "$forms/ToSign/backup/Lease 12.stif" ] || fail "the package is not in the backup folder"
[ ! -e "$forms/ToSign/Lease 12.stif" ] || fail "the package stayed in the to-sign folder"
if command -v qpdf >/dev/null; then qpdf --check "$signed" >/dev/null || fail "qpdf --check"; fi
# Where the answers and signatures must be (inches on the sample form), and
# where the form stays blank.
[ "$(ink "$signed" 1 0.75 2.55 5.2 2.77)" -gt 20 ] || fail "no tenant name on page 1"
[ "$(ink "$signed" 1 4.45 5.35 5.95 5.57)" -gt 20 ] || fail "no rent on page 1"
[ "$(ink "$signed" 2 6.35 9.3 7.75 9.85)" -gt 20 ] || fail "no initials on page 2"
[ "$(ink "$signed" 3 0.75 3.0 4.05 3.6)" -gt 20 ] || fail "no tenant signature on page 3"
[ "$(ink "$signed" 3 4.45 3.0 7.75 3.6)" -gt 20 ] || fail "no landlord signature on page 3"
[ "$(ink "$signed" 3 0.75 4.3 4.05 4.5)" -gt 20 ] || fail "no date stamp on page 3"
[ "$(ink "$signed" 3 0.75 9.0 7.75 9.8)" -lt 5 ] || fail "ink where no field is on page 3"
[ -z "$(ls -A "$work/tmp")" ] || fail "temporary folders left: $(ls -A "$work/tmp")"
"$tool" verify "$signed" >"$work/verify.json" || fail "verify of the unsealed document"
grep -q '"recordPlace":"embedded file"' "$work/verify.json" || fail "no audit record: $(cat "$work/verify.json")"
grep -q '"present":false' "$work/verify.json" || fail "a seal without a certificate set"

# The same package started to sign one document: "-x" closes the program
# after the signed save, without asking anything more.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
cp "$forms/ToSign/backup/Lease 12.stif" "$forms/ToSign/Lease 13.stif"
rm -f "$INKVALE_E2E_WIDGET_MAP" # the closed program's buttons
# This time with a seal certificate (made here, for this test only).
sealed=""
if command -v openssl >/dev/null; then
    openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Counter Test Seal" -days 2 \
        -keyout "$work/seal.key" -out "$work/seal.crt" 2>/dev/null || fail "openssl req"
    openssl pkcs12 -export -inkey "$work/seal.key" -in "$work/seal.crt" -out "$work/seal.p12" \
        -passout pass:counter-test || fail "openssl pkcs12"
    ini="$XDG_CONFIG_HOME/Brenwick/Inkvale/Inkvale.INI"
    sed -i '/^\[Seal\]/d; /^Certificate=/d; /^RecordUserName=/d' "$ini"
    printf '\n[Seal]\nCertificate=%s\n' "$work/seal.p12" >>"$ini"
    sealed=1
fi
"$program" "$forms/ToSign/Lease 13.stif" -x >"$work/app.log" 2>&1 &
app_pid=$!
prompt_ok x-opened
bar butnSignDocument
sign_all
prompt_ok x-signed
bar butnSaveSignedFile
wait_window '^Save Signed Document$'
xdotool key Return
if [ -n "$sealed" ]; then
    wait_window '^Seal Certificate$'
    sleep 0.5
    xdotool type --delay 5 "counter-test"
    shot seal-password
    xdotool key Return
fi
prompt_ok x-saved
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && { shot x-still-open; fail "-x: the program did not close after the signed save"; }
wait "$app_pid" || fail "-x: the program ended with an error"
app_pid=""
[ -f "$forms/Signed/Lease 13 - Signed.pdf" ] || fail "-x: no signed document"
if [ -n "$sealed" ]; then
    "$tool" verify "$forms/Signed/Lease 13 - Signed.pdf" >"$work/verify.json" ||
        fail "-x: the seal does not verify: $(cat "$work/verify.json")"
    grep -q '"signer":"Counter Test Seal"' "$work/verify.json" || fail "-x: not sealed: $(cat "$work/verify.json")"
    if command -v pdfsig >/dev/null; then
        pdfsig "$forms/Signed/Lease 13 - Signed.pdf" >"$work/pdfsig.txt" 2>&1 || true
        grep -q "Signature is Valid." "$work/pdfsig.txt" || fail "-x: pdfsig: $(cat "$work/pdfsig.txt")"
        grep -q "Total document signed" "$work/pdfsig.txt" || fail "-x: pdfsig: $(cat "$work/pdfsig.txt")"
    fi
fi
[ -f "$forms/ToSign/backup/Lease 13.stif" ] || fail "-x: the package is not in the backup folder"
[ -z "$(ls -A "$work/tmp")" ] || fail "-x: temporary folders left"
echo "sign road: ok ($step screenshots in $shots)"
