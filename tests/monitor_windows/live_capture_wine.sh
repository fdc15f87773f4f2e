#!/usr/bin/env bash
# VKST.exe under Wine, capturing for real: in a network namespace made here, on its loopback
# device, while the Linux game-traffic generator sends a scenario in real time.
#
#   live_capture_wine.sh compare VKST.exe HOST_BIN_DIR
#       The traffic is recorded beside VKST.exe (tcpdump on the same device, so the same packets
#       with the same time stamps); the Linux VKST replays that recording. The event lines of
#       VKST.csv and the objects of VKST.json must be the same, times aside. The keys come
#       through a pipe: 's' shows the statistics line, whose count must be the recording's, and
#       'q' shuts down, which runs VKSTbatch.bat through the command interpreter.
#   live_capture_wine.sh ctrl-c VKST.exe HOST_BIN_DIR
#       Ctrl+C while a block is pending lifts it through the normal shutdown. Wine turns SIGINT
#       into the console's CTRL_C_EVENT, which is what Ctrl+C at a Windows console gives.
#
# Needs root (namespaces, capture), wine and tcpdump; exits 77 (skipped) without them. Wine's
# IP helper does not route, so no route is made here: the route port has a test of its own.
set -uo pipefail
mode=$1 exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") host=$(cd "$3" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[[ $(id -u) -eq 0 ]] || skip "the live capture test needs root (network namespaces, capture)"
command -v wine >/dev/null || skip "wine is not installed"
command -v tcpdump >/dev/null || skip "tcpdump is not installed"
[[ -x $host/VKST && -x $host/gamegen ]] || fail "no Linux VKST and gamegen in $host (VK_HOST_BIN_DIR)"
[[ -f $exe ]] || fail "no $exe"

ns=vkst-wine-$mode-$$
dir=$(mktemp -d /tmp/vkst-wine-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    netns_wine_done
    exec 7>&- 2>/dev/null
    ip netns del "$ns" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
ip netns add "$ns" 2>/dev/null || skip "cannot create a network namespace here (ip netns add failed)"
ip netns exec "$ns" ip link set lo up || fail "cannot bring up lo in $ns"

export WINEDEBUG=-all
# A prefix of its own beside the build's (or the caller's), its Wine server inside the namespace.
source "$(dirname "${BASH_SOURCE[0]}")/../windows/netns_wine_prefix.sh"
netns_wine_prefix "$ns" "${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}-live-$mode" ||
    fail "cannot make a Wine prefix in $ns"

# waits up to $2 seconds for text $1 in file $3 (while process $4, if given, runs)
waitFor() {
    for _ in $(seq 1 $(($2 * 10))); do
        grep -qF -- "$1" "$3" 2>/dev/null && return 0
        [[ -n ${4:-} ]] && ! kill -0 "$4" 2>/dev/null && return 1
        sleep 0.1
    done
    return 1
}
# waits up to $2 seconds for process $1 to end; its status in $status
waitExit() {
    for _ in $(seq 1 $(($2 * 10))); do
        if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return 0; fi
        sleep 0.1
    done
    status=timeout
    return 1
}

# The game server's folder: settings, landmarks and the operator's batch file.
makeFolder() {
    mkdir -p "$1"
    printf 'port=2300;\r\n' > "$1/vk2server.scs"
    printf 'USEMAP=MARNE\r\nGAMELENGTHINSECONDS=600\r\n' > "$1/vk2server.ini"
    head -c 99 /dev/zero > "$1/lndmrks0.dat"
    # nicNumber -1: the last adapter, the namespace's only one.
    printf 'NETonSpeeder=1;\r\nNETonBadChat=0;\r\nnicNumber=-1;\r\nNETblockTime=3;\r\nDerouteIP=192.0.2.1;\r\nTestUDP=0;\r\n(skipped)\r\nphrase='"'"'cheat'"'"'\r\n' > "$1/VKST.ini"
    printf '@echo off\r\necho batch ran> batch.txt\r\n' > "$1/VKSTbatch.bat"
}

# Starts VKST.exe in folder $1 with its keys from the pipe on descriptor 7; its pid in $vkst.
startVkst() {
    mkfifo "$1/keys"
    (cd "$1" && exec ip netns exec "$ns" wine "$exe" < keys > console.txt 2>&1) &
    vkst=$!
    pids+=("$vkst")
    exec 7>"$1/keys"
    # The first start of a fresh Wine prefix takes a while.
    waitFor "Type '?' for a command list" 180 "$1/console.txt" "$vkst" || fail "VKST.exe did not start: $(cat "$1/console.txt")"
    grep -qF "Listening on lo..." "$1/console.txt" || fail "VKST.exe does not capture on lo: $(cat "$1/console.txt")"
    # The adapter list has Npcap's names, as Wine's wpcap gives them, with the device's name.
    tr -d '\r' < "$1/console.txt" | grep -qE '^1\. \\Device\\NPF_\{[0-9A-Fa-f-]+\} \(lo\)$' ||
        fail "no Windows adapter name in the NIC list: $(cat "$1/console.txt")"
}

eventLines() { grep -aE '^[0-9]{2}:[0-9]{2}:[0-9]{2}, ' "$1" | sed -E 's/^[0-9:]{8}, //'; }
jsonEvents() { grep -av '"event":"STATISTICS"' "$1" | sed -E 's/^\{"time":"[^"]*",/{/'; }

case $mode in
compare)
    live=$dir/live replay=$dir/replay
    makeFolder "$live"
    makeFolder "$replay"
    # Speedy speeds, slows down and is blocked; the traffic goes on through the block and its end,
    # so that the replay sees those seconds too. Quiet says something a phrase catches. The block
    # timer runs on the wall clock live and on the capture's clock in the replay, so nothing else
    # happens in the seconds around its events: the order of the lines cannot depend on it.
    cat > "$dir/match.scn" <<'SCN'
server 127.0.0.1:2300
player Speedy 127.0.0.5:2301
player Quiet 127.0.0.6:2302
at 0.3 Quiet goldroom
at 0.5 Speedy goldroom
at 1 Speedy checksum 0-0
from 1 to 7 30/s Speedy position lat=1 lon=1 alt=1
from 7 to 20 10/s Speedy position lat=1 lon=1 alt=1
at 2 Quiet chat "you CHEAT"
from 0.6 to 20 every 0.5 Quiet noise
SCN
    startVkst "$live"
    ip netns exec "$ns" tcpdump -i lo -n -U -w "$dir/match.pcap" udp and dst port 2300 2> "$dir/tcpdump.txt" &
    tcpd=$!
    pids+=("$tcpd")
    waitFor "listening on lo" 20 "$dir/tcpdump.txt" || fail "tcpdump did not start: $(cat "$dir/tcpdump.txt")"
    ip netns exec "$ns" "$host/gamegen" "$dir/match.scn" -s 127.0.0.1:2300 2> "$dir/gamegen.txt" ||
        fail "gamegen: $(cat "$dir/gamegen.txt")"
    sleep 1.5
    kill -INT "$tcpd"
    waitExit "$tcpd" 10
    printf 's' >&7
    waitFor "Capture statistics" 10 "$live/console.txt" || fail "no statistics on 's': $(cat "$live/console.txt")"
    printf 'q' >&7
    waitExit "$vkst" 30 || fail "VKST.exe did not end on 'q'"
    [[ $status -eq 0 ]] || fail "VKST.exe ended with $status: $(cat "$live/console.txt")"
    waitFor "batch ran" 20 "$live/batch.txt" || fail "VKSTbatch.bat did not run at shutdown"

    (cd "$replay" && "$host/VKST" -r "$dir/match.pcap" < /dev/null > console.txt 2>&1) ||
        fail "the Linux replay failed: $(cat "$replay/console.txt")"

    eventLines "$live/VKST.csv" > "$dir/live.csv"
    eventLines "$replay/VKST.csv" > "$dir/replay.csv"
    for e in "Speedy, NEW SESSION," "Quiet, NEW SESSION," "Speedy, SPEEDER," "event_msg, BAD_CHAT, BAD_CHAT, you cheat," \
             "Speedy, BLOCK, BLOCK, SPEEDER," "Speedy, UNBLOCK, UNBLOCK, SPEEDER," "Speedy, CLOSE SESSION,"; do
        grep -qF -- "$e" "$dir/live.csv" || fail "the live capture has no '$e' line: $(cat "$live/VKST.csv")"
    done
    diff -u "$dir/replay.csv" "$dir/live.csv" || fail "VKST.csv: the live capture's event lines differ from the replay's"
    jsonEvents "$live/VKST.json" > "$dir/live.json"
    jsonEvents "$replay/VKST.json" > "$dir/replay.json"
    grep -qF '"detail":"you CHEAT"' "$dir/live.json" || fail "VKST.json has no chat line: $(cat "$live/VKST.json")"
    diff -u "$dir/replay.json" "$dir/live.json" || fail "VKST.json: the live capture's objects differ from the replay's"

    # The statistics line has libpcap's counts of the device. On a loopback device the kernel
    # hands the capture every datagram twice, as sent and as received; libpcap passes one of
    # them on and counts both. So twice the datagrams recorded beside it, none dropped.
    recorded=$(sed -nE 's/^Capture statistics: ([0-9]+) packets read from the capture file$/\1/p' "$replay/console.txt" | tail -1)
    [[ -n $recorded && $recorded -gt 200 ]] || fail "the replay read too few packets: $(cat "$replay/console.txt")"
    received=$((2 * recorded))
    want="Capture statistics: $received packets received, 0 dropped by the kernel, 0 dropped by the interface"
    [[ $(grep -cF -- "$want" "$live/console.txt") -eq 2 ]] ||
        fail "expected '$want' on 's' and at shutdown: $(grep -A1 'Capture statistics' "$live/console.txt")"
    tr -d '\r' < "$live/console.txt" |
        grep -qE '^[0-9]+\.[0-9] packets per second over [0-9]+ s; oversized-packet warnings left out: 0; players turned away by a full table: 0$' ||
        fail "no rate line after the statistics"
    grep -qF "\"event\":\"STATISTICS\",\"detail\":\"live capture\",\"received\":$received,\"dropped_kernel\":0,\"dropped_interface\":0," \
        "$live/VKST.json" || fail "no STATISTICS object: $(grep STATISTICS "$live/VKST.json")"
    echo "PASS: $(wc -l < "$dir/live.csv") event lines and $(wc -l < "$dir/live.json") JSON objects as the replay's; $recorded packets"
    ;;
ctrl-c)
    live=$dir/live
    makeFolder "$live"
    cat > "$dir/speeder.scn" <<'SCN'
server 127.0.0.1:2300
player Speedy 127.0.0.5:2301
at 0.5 Speedy goldroom
at 1 Speedy checksum 0-0
from 1 to 30 30/s Speedy position lat=1 lon=1 alt=1
SCN
    startVkst "$live"
    ip netns exec "$ns" "$host/gamegen" "$dir/speeder.scn" -s 127.0.0.1:2300 2> "$dir/gamegen.txt" &
    pids+=("$!")
    waitFor "BLOCKING Speedy" 30 "$live/console.txt" || fail "no block: $(cat "$live/console.txt")"
    kill -INT "$vkst"
    waitExit "$vkst" 30 || fail "VKST.exe did not end on Ctrl+C"
    [[ $status -eq 0 ]] || fail "VKST.exe ended with $status on Ctrl+C: $(cat "$live/console.txt")"
    grep -qF "route delete 127.0.0.5 mask 255.255.255.255 192.0.2.1" "$live/console.txt" ||
        fail "the pending block was not lifted: $(cat "$live/console.txt")"
    tr -d '\r' < "$live/VKST.csv" | grep -aA1 -F "127.0.0.5, 2301, Speedy, UNBLOCK, UNBLOCK, UNBLOCK, " |
        grep -q "^VKS Terminator shutting down" || fail "no shutdown UNBLOCK line: $(cat "$live/VKST.csv")"
    waitFor "batch ran" 20 "$live/batch.txt" || fail "VKSTbatch.bat did not run at shutdown"
    echo "PASS: Ctrl+C lifted the block and ran the batch file"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
