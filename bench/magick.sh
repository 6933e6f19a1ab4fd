# ImageMagick as a user would run it, for the benchmarks that compare with it.
# Sourced by bench scripts:
#
#   magick_setup DIR    writes a policy into DIR/magick and checks that convert
#                       can write a PDF with it; exits the script when it can't
#   magick ARGS...      runs ImageMagick's convert with ARGS
#   "${magick_cmd[@]}"  the same as a command, for /usr/bin/time
#
# Debian's policy refuses PDF and caps memory at 256 MiB (which would push it
# to a disk cache). ImageMagick reads the system policy after ours and its
# "none" for PDF wins, so a convert that writes a PDF would fail after reading
# its input, and a benchmark would time a failure. Where that happens, convert
# runs in a mount namespace of its own in which our policy stands over the
# system's.

magick_policy=""
magick_cmd=(convert)

magick_setup() {
  mkdir -p "$1/magick"
  magick_policy="$1/magick/policy.xml"
  cat > "$magick_policy" <<'POLICY'
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
</policymap>
POLICY
  export MAGICK_CONFIGURE_PATH="$1/magick"
  local probe="$1/magick/probe.pdf"
  if convert -size 8x8 xc:white "$probe" 2>/dev/null && [ -s "$probe" ]; then
    return 0
  fi
  local system
  system="$(convert -list policy 2>/dev/null | sed -n 's/^Path: //p' | grep -vxF "$magick_policy" | grep '^/' \
    | head -n 1)"
  if [ -n "$system" ]; then
    local ns=(unshare -m)
    [ "$(id -u)" = 0 ] || ns=(unshare -r -m)
    magick_cmd=("${ns[@]}" -- sh -c 'mount --bind "$0" "$1" && shift && exec convert "$@"' "$magick_policy" "$system")
    if magick -size 8x8 xc:white "$probe" 2>/dev/null && [ -s "$probe" ]; then
      return 0
    fi
  fi
  echo "bench: ImageMagick refuses to write PDF here, and its policy cannot be lifted (no mount namespace)" >&2
  exit 1
}

magick() { "${magick_cmd[@]}" "$@"; }
