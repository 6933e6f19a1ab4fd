#!/usr/bin/env bash
# `cmake --install` puts the programs, the desktop entry and the package and
# map file types in place; the MIME database built from them names a package
# by its extension and a renamed one by its header, and a map by extension.
# A desktop tool that is missing (scripts/deps installs them) makes the test a
# skip, exit code 77, which CTest reports as skipped rather than passed.
set -euo pipefail

build="${INKVALE_BUILD_DIR:?INKVALE_BUILD_DIR must name the build folder}"
tool="$build/src/inkvale-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
desktop="$prefix/share/applications/inkvale.desktop"
mime="$prefix/share/mime/packages/inkvale.xml"
[ -x "$prefix/bin/inkvale-tool" ] || fail "inkvale-tool not installed"
[ -f "$desktop" ] || fail "desktop entry not installed"
[ -f "$mime" ] || fail "MIME types not installed"
grep -qx 'Exec=inkvale %f' "$desktop" || fail "Exec line"
grep -qx 'MimeType=application/x-inkvale-package;application/x-inkvale-map;' "$desktop" || fail "MimeType line"
if [ -x "$build/src/inkvale" ]; then
    [ -x "$prefix/bin/inkvale" ] || fail "inkvale not installed"
fi

missing=()
for t in desktop-file-validate update-desktop-database update-mime-database gio; do
    command -v "$t" >/dev/null || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: not installed: ${missing[*]} (run scripts/deps)"
    exit 77
fi

desktop-file-validate "$desktop" || fail "desktop-file-validate"
# The README's steps after installing, run on the installed copy.
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database"
grep -q '^application/x-inkvale-package=inkvale.desktop' "$prefix/share/applications/mimeinfo.cache" ||
    fail "mimeinfo.cache"
XDG_DATA_HOME="$prefix/share" update-mime-database "$prefix/share/mime" >/dev/null || fail "update-mime-database"
grep -q '^50:application/x-inkvale-package:\*\.stif$' "$prefix/share/mime/globs2" || fail "package glob"
grep -q '^50:application/x-inkvale-map:\*\.smp$' "$prefix/share/mime/globs2" || fail "map glob"
grep -q 'K@E!M&O' "$prefix/share/mime/magic" || fail "package magic"

# A package made by the tool, under its own name and renamed, and a map.
printf 'Name=Jane\r\n' >"$work/answers.ans"
"$tool" pack "$work/lease.stif" "$work/answers.ans" >/dev/null || fail "pack"
cp "$work/lease.stif" "$work/renamed.bin"
"$tool" make-sample "$work/forms" >/dev/null 2>"$work/err" || fail "make-sample: $(cat "$work/err")"
type_of() {
    XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$prefix/share:/usr/share" \
        gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
[ "$(type_of "$work/lease.stif")" = application/x-inkvale-package ] || fail "package: $(type_of "$work/lease.stif")"
[ "$(type_of "$work/renamed.bin")" = application/x-inkvale-package ] || fail "renamed package: $(type_of "$work/renamed.bin")"
[ "$(type_of "$work/forms/Map/Lease.smp")" = application/x-inkvale-map ] || fail "map: $(type_of "$work/forms/Map/Lease.smp")"
echo "ok"
