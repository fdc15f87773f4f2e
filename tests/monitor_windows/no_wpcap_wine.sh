#!/usr/bin/env bash
# VKST.exe on a machine without Npcap: Wine's wpcap.dll is switched off for the run
# (WINEDLLOVERRIDES), so loading it fails as it does where Npcap is not installed. VKST.exe must
# say so in one line, with where to get Npcap, and end at once with status -1, without the
# 5-second wait of a settings error.
#   no_wpcap_wine.sh VKST.exe
set -uo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v wine >/dev/null || skip "wine is not installed"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}
dir=$(mktemp -d /tmp/vkst-nowpcap-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf 'port=2300;\r\n' > vk2server.scs
printf 'USEMAP=MARNE\r\nGAMELENGTHINSECONDS=600\r\n' > vk2server.ini
head -c 99 /dev/zero > lndmrks0.dat
printf 'nicNumber=1;\r\nTestUDP=0;\r\n' > VKST.ini

# Wine itself starts first (a fresh prefix takes a while): a usage error ends VKST.exe at once.
wine "$exe" -x > warm.txt 2>&1
grep -qF "Usage: VKST [-r capture-file]" warm.txt || fail "VKST.exe does not run under Wine: $(cat warm.txt)"
start=$(date +%s%N)
WINEDLLOVERRIDES="wpcap=d" wine "$exe" < /dev/null > out.txt 2> err.txt
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
[[ $status -eq 255 ]] || fail "exit status $status, not -1: $(cat out.txt err.txt)"
message="Npcap is not installed (wpcap.dll was not found): install it from https://npcap.com/ and start VKST again."
[[ $(tr -d '\r' < err.txt) == "$message" ]] || fail "standard error is not the one line: $(cat err.txt)"
grep -qF "Number of landmark records" out.txt || fail "the settings were not read first: $(cat out.txt)"
grep -qF "NIC List" out.txt && fail "adapters listed without a capture library"
((ms < 4500)) || fail "VKST.exe took $ms ms to end: it waited"
echo "PASS: one line, status -1, ended after $ms ms"
