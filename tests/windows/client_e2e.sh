#!/usr/bin/env bash
# WDNplyr.exe --headless under Wine in a game folder below "Spiele/Flüge/Volkar": the Linux
# secure-server simulator holds the example conversation with it over loopback (every answer
# must match), then the self-test's local test runs and a flight-model patch is turned on and
# off again, through the control language.
set -euo pipefail
: "${VK_WIN_CLIENT:?} ${VK_WIN_COMPANION:?} ${VK_HOST_BIN:?}"
wine=${VK_WINE:-wine}
source "$(dirname "${BASH_SOURCE[0]}")/../../demo/lib/scratch.sh"

game="$work/Spiele/Flüge/Volkar"
mkdir -p "$game/data/multi/camel-1918"
# The game's executable with a version record as Windows keeps it (UTF-16 text).
{ printf 'MZ demo game executable\0\0'; printf 'FileVersion' | sed 's/./&\x00/g'; printf '\0\0'
  printf '1.0.3.7' | sed 's/./&\x00/g'; printf '\0\0'; } >"$game/volkarmmp.exe"
cp "$VK_WIN_COMPANION" "$game/wdnhelp.exe"
printf '[KnownServers]\r\nServer=192.0.2.20 27960\r\n[MetaServers]\r\nServer=192.0.2.1 6001\r\nPort=27961\r\n' >"$game/mplayer.ini"
printf 'FMPARAM3 flight model of the Sopwith Camel, version 1917.2' >"$game/data/fmparam3.dat"
printf 'ACSPECS1 aircraft specifications' >"$game/data/acspecs1.dat"
printf 'wing data' >"$game/data/wingj001.dat"
for i in 0 1 2 3 4; do head -c $((20000 + i * 1000)) /dev/zero | tr '\0' "$i" >"$game/data/volkar$i.ted"; done
: >"$game/rgb.txt"
# No router of this machine's network is asked to open a port.
printf 'PortMapping=off\r\n' >"$game/WDNplyr-settings.txt"
# A patch area with the game's own flight model and a patch that replaces it.
printf 'FMPARAM3 the game'"'"'s own flight model' >"$game/data/multi/fmparam3.dat"
printf 'FMPARAM3 the Camel as flown in 1918' >"$game/data/multi/camel-1918/fmparam3.dat"
cp "$VK_WIN_CLIENT" "$game/WDNplyr.exe"

mkfifo "$work/console"
"$wine" "$game/WDNplyr.exe" --headless <"$work/console" >"$work/client.log" 2>&1 &
client=$!
exec 3>"$work/console"

# wait_for TEXT and say COMMAND..., as the demo drives the client.
source "$(dirname "${BASH_SOURCE[0]}")/../../demo/lib/client.sh"

wait_for "[status] Ready to enter Lobby" || exit 1
# The game folder as the client reports it: Wine's Z: drive, the 'ü' in the system's code page.
folder=$(grep -a -m1 'game folder' "$work/client.log")
echo "$folder"
LC_ALL=C grep -qaF $'Spiele/Fl\xfcge/Volkar/' <<<"$folder" || { echo "FAIL: game folder not reported"; exit 1; }

echo "== the simulator holds the example conversation"
"$VK_HOST_BIN/vksecsim" --port 50961 --game "$game" --gap 2000 || { echo "FAIL: an answer did not match"; cat "$work/client.log"; exit 1; }
wait_for "[status] Go Fly Now" || exit 1

echo "== the self-test's local test"
say "set selftest.pingsite 127.0.0.1" "click Form1.Mselftest" "set selftest.locIP 127.0.0.1" \
    "set selftest.wdnports 50961" "click selftest.testLocalnow"
wait_for "Local IP test seems to be OK..." || exit 1
say "hide selftest"

echo "== a flight-model patch on and off"
before=$(md5sum <"$game/data/multi/fmparam3.dat")
say "click Form1.Mfmswitch" "select patchsw.patchav 0" "click patchsw.turnon"
switch_done || exit 1
grep -q "Camel as flown in 1918" "$game/data/multi/fmparam3.dat" || { echo "FAIL: the patch is not on"; tail -n 30 "$work/client.log"; exit 1; }
say "get patchsw.actpat" "select patchsw.patchav 0" "click patchsw.turnoff"
switch_done || exit 1
say "get patchsw.stat" "click patchsw.wrdone"
[[ "$(md5sum <"$game/data/multi/fmparam3.dat")" == "$before" ]] || { echo "FAIL: the game's own file is not back"; exit 1; }
echo "-- the game's own file is back byte for byte"

echo "exit" >&3
wait "$client" || true
client=
echo "PASS"
