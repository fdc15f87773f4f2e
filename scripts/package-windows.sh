#!/usr/bin/env bash
# Writes the Windows release archives into dist/:
#   dist/WDNplyr-win64.zip  WDNplyr.exe and the player's read-me
#   dist/VKST-win64.zip     VKST.exe, vkreport.exe and the operator's read-me
# Builds through scripts/build-windows.sh first when a program is missing (--no-build: never;
# a missing program then fails its archive). Read-mes get CR LF line ends in the archive.
# Programs go in without their debugging symbols (STRIP=, empty: as built). DIST=folder writes
# the archives elsewhere; BIN and DOCS name other folders of programs and read-mes (tests). Exits non-zero when an archive could not be made; the other one is still
# written.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=yes
[[ "${1:-}" == "--no-build" ]] && build=no
bin="${BIN:-$root/build-win/bin}"
docs="${DOCS:-$root/docs/windows}"
dist="${DIST:-$root/dist}"
strip=${STRIP-x86_64-w64-mingw32-strip}

"$root/scripts/setup.sh"

if [[ $build == yes ]] && { [[ ! -f "$bin/WDNplyr.exe" ]] || [[ ! -f "$bin/VKST.exe" ]] || [[ ! -f "$bin/vkreport.exe" ]]; }; then
  if [[ -x "$root/scripts/build-windows.sh" ]]; then
    "$root/scripts/build-windows.sh" || echo "package-windows: the Windows build failed" >&2
  else
    echo "package-windows: scripts/build-windows.sh is missing, cannot build the Windows programs" >&2
  fi
fi

mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# archive NAME.zip FILE... : the files side by side at the top of a new archive, put in place
# only once complete. A missing file fails this archive alone, with the reason.
archive() {
  local name=$1
  shift
  local stage="$work/${name%.zip}" f
  mkdir -p "$stage"
  for f in "$@"; do
    if [[ ! -f "$f" ]]; then
      echo "package-windows: $name not written: ${f#"$root"/} is missing" >&2
      failed=1
      return
    fi
    case "$f" in
      *.txt) sed -e 's/\r$//' -e 's/$/\r/' "$f" >"$stage/$(basename "$f")" ;;  # CR LF, once
      *) if [[ -n "$strip" ]]; then "$strip" -o "$stage/$(basename "$f")" "$f"; else cp "$f" "$stage/"; fi ;;
    esac
  done
  (cd "$stage" && zip -q -X -9 "$work/$name" -- *)
  mv -f "$work/$name" "$dist/$name"
  echo "package-windows: $dist/$name $(stat -c %s "$dist/$name") bytes"
}

archive WDNplyr-win64.zip "$bin/WDNplyr.exe" "$docs/WDNplyr-readme.txt"
archive VKST-win64.zip "$bin/VKST.exe" "$bin/vkreport.exe" "$docs/VKST-readme.txt"
exit $failed
