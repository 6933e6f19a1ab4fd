#!/usr/bin/env bash
# Desks racing for the packages of one to-sign folder, as separate
# inkvale-tool processes: 2 and then 8 racers each try all 30 packages in an
# order of their own, claiming each (`claim`) and, when theirs, moving the
# claim to backup as a finished signing does; then 3 racers sign 6 real
# packages with `sign --backup`, one of them killed -9 in the middle of a
# signing, whose claim stays listed until `release` gives it back and it is
# signed. Every package must be signed exactly once, none lost, none left
# claimed.
set -euo pipefail

tool="${INKVALE_TOOL:?INKVALE_TOOL must name inkvale-tool}"
command -v convert >/dev/null || { echo "skipped: convert is missing"; exit 77; }
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
# The library test (Claims.RacingProcesses...) races 50 packages 20 times;
# here each claim is a process start, so fewer packages keep it short.
packages=30
fail() { echo "FAILED: $*" >&2; exit 1; }

"$tool" make-sample "$work/s" >/dev/null
"$tool" prepare "$work/s/Templates/Lease Agreement.tif" "$work/Lease.stif" --map "$work/s/Map/Lease.smp" \
    >/dev/null 2>&1
convert -size 300x100 xc:white -draw "line 20,60 280,40" "$work/sig.png"

# Each racer: claims what it can; what it claims it logs and moves to backup.
claim_racer() {
    local folder="$1" id="$2" n claim
    for n in $(shuf -i 1-"$packages"); do
        if claim="$("$tool" claim "$folder/P$n.stif" 2>/dev/null)"; then
            echo "P$n $id" >>"$folder/../signed.log"
            mv "$claim" "$folder/backup/P$n.stif"
        fi
    done
}

check() {
    local folder="$1" count="$2" twice
    twice="$(cut -d' ' -f1 "$folder/../signed.log" | sort | uniq -d)"
    [ -z "$twice" ] || fail "signed twice: $twice"
    [ "$(cut -d' ' -f1 "$folder/../signed.log" | sort -u | wc -l)" -eq "$count" ] || fail "not all signed"
    [ "$(ls "$folder/backup" | wc -l)" -eq "$count" ] || fail "backup holds $(ls "$folder/backup" | wc -l)"
    [ -z "$(ls "$folder" | grep -v '^backup$' | grep -v '^inkvale-claims.log$')" ] || fail "left: $(ls "$folder")"
}

for racers in 2 8; do
    folder="$work/race$racers/ToSign"
    mkdir -p "$folder/backup"
    for n in $(seq "$packages"); do printf 'K@E!M&O\0\0\0\0' >"$folder/P$n.stif"; done
    for r in $(seq "$racers"); do claim_racer "$folder" "$r" & done
    wait
    check "$folder" "$packages"
    echo "$racers racers: $packages packages claimed once each"
done

# Real signings, one desk killed -9 in the middle of one.
folder="$work/signing/ToSign"
mkdir -p "$folder/backup" "$work/signing/out"
for n in $(seq 6); do cp "$work/Lease.stif" "$folder/L$n.stif"; done
"$tool" sign "$folder/L1.stif" "$work/signing/out/L1-killed.pdf" --signature-all "$work/sig.png" --backup \
    >/dev/null 2>&1 &
victim=$!
for _ in $(seq 100); do
    ls "$folder" | grep -q '^L1\.stif~.*\.inkclaim$' && break
    sleep 0.05
done
kill -9 "$victim"
wait "$victim" 2>/dev/null || true
ls "$folder" | grep -q '^L1\.stif~.*\.inkclaim$' || fail "the killed desk's claim is gone"
"$tool" package-info "$folder/L1.stif" | grep -q '"claim":{"desk"' || fail "package-info shows no claim"
sign_racer() {
    local id="$1" n
    for n in $(shuf -i 1-6); do
        if "$tool" sign "$folder/L$n.stif" "$work/signing/out/L$n-$id.pdf" --signature-all "$work/sig.png" \
            --backup >/dev/null 2>"$work/signing/err$id-$n"; then
            echo "L$n $id" >>"$work/signing/signed.log"
        fi
    done
}
for r in 1 2 3; do sign_racer "$r" & done
wait
grep -h "being signed at" "$work"/signing/err* >/dev/null || fail "no racer was told the holder"
# The take-over: the killed desk's claim given back, then signed.
"$tool" release "$folder/L1.stif" >/dev/null || fail "release"
grep -q 'released "L1.stif"' "$folder/inkvale-claims.log" || fail "release not logged"
sign_racer 4
rm -f "$work/signing/out/L1-killed.pdf"
check "$folder" 6
[ "$(ls "$work/signing/out" | wc -l)" -eq 6 ] || fail "signed outputs: $(ls "$work/signing/out")"
echo "6 packages signed once each, the killed desk's claim released and signed"
