#!/usr/bin/env bash
# vkreport.exe under Wine writes the same match report as the Linux vkreport, byte for byte, from
# the event log of the sample match (made by the Linux gamegen and VKST's replay).
#   vkreport_wine.sh vkreport.exe HOST_BIN_DIR SOURCE_DIR
set -uo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") host=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v wine >/dev/null || skip "wine is not installed"
[[ -x $host/VKST && -x $host/gamegen && -x $host/vkreport ]] || fail "no Linux VKST, gamegen and vkreport in $host"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}
dir=$(mktemp -d /tmp/vkreport-wine-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$src"/demo/sample/{VKST.ini,vk2server.ini,vk2server.scs,lndmrks0.dat} "$dir/"
cd "$dir"
"$host/gamegen" "$src/demo/sample/match.txt" -w match.pcap 2> gamegen.txt || fail "gamegen: $(cat gamegen.txt)"
"$host/VKST" -r match.pcap < /dev/null > console.txt 2>&1 || fail "the replay failed: $(cat console.txt)"
mkdir linux windows
"$host/vkreport" VKST.csv -o linux/report.html > linux.txt 2>&1 || fail "vkreport: $(cat linux.txt)"
wine "$exe" VKST.csv -o windows/report.html > windows.txt 2>&1 || fail "vkreport.exe: $(cat windows.txt)"
[[ -s linux/report.html ]] || fail "no report: $(cat linux.txt)"
cmp linux/report.html windows/report.html || fail "vkreport.exe's page differs from vkreport's"
echo "PASS: the same page, $(wc -c < linux/report.html) bytes"
