#!/usr/bin/env bash
# scripts/package-windows.sh: each archive holds exactly its files, flat, programs unchanged
# and read-mes with CR LF line ends; a missing read-me fails its own archive only.
set -uo pipefail
root=${VK_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
package="$root/scripts/package-windows.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

names() { unzip -Z1 "$1" | sort | tr '\n' ' '; }
# Every line of the file ends in CR LF, the last one too, and no CR stands anywhere else.
crlf() {
  local f=$1
  [[ -s "$f" && $(tail -c 1 "$f" | od -An -tx1 | tr -d ' ') == 0a ]] || return 1
  ! LC_ALL=C grep -qv $'\r$' "$f" || return 1
  [[ $(LC_ALL=C tr -cd '\r' <"$f" | wc -c) == $(LC_ALL=C tr -cd '\n' <"$f" | wc -c) ]]
}
# The same program: the same bytes, but for the header's time stamp and check sum that each
# strip writes anew (within the first 512 bytes). cmp fails whenever bytes differ, the time
# stamp's too (two strips in different seconds); only awk's verdict counts.
same_program() {
  [[ $(stat -c %s "$1") == $(stat -c %s "$2") ]] &&
    { cmp -l "$1" "$2" || true; } | awk '$1 > 512 { bad = 1 } END { exit bad }'
}
# check ZIP "NAMES" BINDIR DOCSDIR : names, programs byte for byte (as the archive's strip
# makes them), read-mes CR LF.
check() {
  local zip=$1 want=$2 bin=$3 docs=$4 out="$tmp/out-$RANDOM" f
  [[ -f "$zip" ]] || { fail "$zip not written"; return; }
  [[ "$(names "$zip")" == "$want" ]] || fail "$(basename "$zip") holds $(names "$zip"), not $want"
  mkdir -p "$out" && unzip -q "$zip" -d "$out"
  for f in $want; do
    case "$f" in
      *.txt) crlf "$out/$f" || fail "$f in $(basename "$zip") is not CR LF throughout"
             cmp -s <(tr -d '\r' <"$out/$f") <(tr -d '\r' <"$docs/$f") || fail "$f differs from its source beyond line ends" ;;
      *) local built="$bin/$f"
         if [[ -n "${strip:-}" ]]; then "$strip" -o "$tmp/stripped-$f" "$bin/$f" && built="$tmp/stripped-$f"; fi
         same_program "$out/$f" "$built" || fail "$f in $(basename "$zip") differs from the built one" ;;
    esac
  done
}

# Stand-ins: programs of a few bytes, the player's read-me as it is, an operator's read-me
# written with LF line ends.
bin="$tmp/bin" docs="$tmp/docs"
mkdir -p "$bin" "$docs"
for p in WDNplyr VKST vkreport; do printf 'MZ %s\0\r\n' "$p" >"$bin/$p.exe"; done
cp "$root/docs/windows/WDNplyr-readme.txt" "$docs/"
printf 'VKST for Windows\nInstall Npcap first.\n\nRun as Administrator.\n' >"$docs/VKST-readme.txt"
crlf "$root/docs/windows/WDNplyr-readme.txt" || fail "docs/windows/WDNplyr-readme.txt is not CR LF throughout"

DIST="$tmp/dist" BIN="$bin" DOCS="$docs" STRIP= "$package" --no-build >"$tmp/log" 2>&1 || fail "packaging failed: $(cat "$tmp/log")"
check "$tmp/dist/WDNplyr-win64.zip" "WDNplyr-readme.txt WDNplyr.exe " "$bin" "$docs"
check "$tmp/dist/VKST-win64.zip" "VKST-readme.txt VKST.exe vkreport.exe " "$bin" "$docs"

# Without the operator's read-me: the player's archive is still made, the operator's is not.
rm "$docs/VKST-readme.txt"
if DIST="$tmp/dist2" BIN="$bin" DOCS="$docs" STRIP= "$package" --no-build >"$tmp/log" 2>&1; then
  fail "a missing read-me was not reported as a failure"
fi
grep -q "VKST-win64.zip not written: .*VKST-readme.txt is missing" "$tmp/log" || fail "no clear message: $(cat "$tmp/log")"
check "$tmp/dist2/WDNplyr-win64.zip" "WDNplyr-readme.txt WDNplyr.exe " "$bin" "$docs"
[[ ! -e "$tmp/dist2/VKST-win64.zip" ]] || fail "VKST-win64.zip written without its read-me"

# The Windows build's own programs, when they are there.
real="$root/build-win/bin"
if [[ -f "$real/WDNplyr.exe" ]]; then
  strip=x86_64-w64-mingw32-strip
  DIST="$tmp/dist3" "$package" --no-build >"$tmp/log" 2>&1
  check "$tmp/dist3/WDNplyr-win64.zip" "WDNplyr-readme.txt WDNplyr.exe " "$real" "$root/docs/windows"
  if [[ -f "$real/VKST.exe" && -f "$real/vkreport.exe" && -f "$root/docs/windows/VKST-readme.txt" ]]; then
    check "$tmp/dist3/VKST-win64.zip" "VKST-readme.txt VKST.exe vkreport.exe " "$real" "$root/docs/windows"
  else
    echo "release: VKST's Windows programs or read-me not there yet, its archive not checked"
  fi
else
  echo "release: no build-win/bin/WDNplyr.exe, the built programs not checked"
fi

echo "release: $failures failures"
((failures == 0))
