#!/usr/bin/env bash
# The Windows port mapper through Wine's UPnP NAT service against a real miniupnpd, in the
# network namespaces of netns.sh (never on the machine's own network: Wine's service looks for
# routers with SSDP). Cases: a run killed while mapped leaves its ports open (the service gives
# no lease), the next start removes them and nothing else, a mapping and its removal, and no
# router at all. Needs root, miniupnpd, upnpc and wine; otherwise it is skipped (exit 77).
# Wine departs from Windows here: its service does not tell a mapping's outside address, which
# Windows' does, so the Internet address in the log is not checked (see tests/app for its line).
set -uo pipefail
probe=${VK_PROBE:?VK_PROBE names portmap_win_probe.exe}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "needs root to make network namespaces"
for tool in ip nft miniupnpd upnpc wine; do command -v $tool >/dev/null || skip "$tool is not installed"; done
export WINEDEBUG=${WINEDEBUG:--all}
prefix=${WINEPREFIX:-$(dirname "$probe")/wineprefix}-netns
source "$here/../windows/netns_wine_prefix.sh"

work=$(mktemp -d)
source "$here/netns.sh"
cleanup() {
  netns_wine_done
  netns_down
  rm -rf "$work"
}
trap cleanup EXIT
netns_up || skip "network namespaces cannot be made here"
netns_wine_prefix "$player" "$prefix" || { echo "FAIL cannot make a Wine prefix in the player's namespace"; exit 1; }
failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok   $1"; passes=$((passes + 1)); else echo "FAIL $1"; failures=$((failures + 1)); fi
}
run() {  # run NAME STEP... : the probe as the player at 10.77.1.2, its lines in $work/NAME
  timeout 120 ip netns exec "$player" wine "$probe" 10.77.1.2 "${@:2}" 2>"$work/$1.err" | tr -d '\r' >"$work/$1"
  sed 's/^/     | /' "$work/$1"
}
said() { grep -qx -- "$2" "$work/$1"; }
table() { ip netns exec "$player" upnpc -l 2>/dev/null | grep -E '^ *[0-9]+ (TCP|UDP) ' | sed -E "s/^ *[0-9]+ //; s/ '' [0-9]+$//; s/ +/ /g"; }
lists() { table | grep -qxF -- "$1"; }
none_of_ours() { ! table | grep -q "'WDNplyr'"; }

echo "== a run killed while its ports are mapped"
miniupnpd_start yes
run killed map die
check "mapped through the UPnP NAT service" said killed "mapped UPnP IGD "
check "the TCP port stays mapped after the kill" lists "TCP 50961->10.77.1.2:50961 'WDNplyr'"
check "and the kick port" lists "UDP 40998->10.77.1.2:40998 'WDNplyr'"
# Another program on this computer has a mapping of its own.
ip netns exec "$player" upnpc -e torrent -a 10.77.1.2 6881 6881 TCP >"$work/upnpc.log" 2>&1
table | sed 's/^/     router: /'

echo "== the next start"
run next leftovers map unmap
check "removes both leftovers and tells them" \
  sh -c "grep -q '^leftovers UPnP IGD ' '$work/next' && grep '^leftovers' '$work/next' | grep -q ' 50961/TCP' &&
         grep '^leftovers' '$work/next' | grep -q ' 40998/UDP'"
check "maps again" said next "mapped UPnP IGD "
check "and removes on request" said next "removed UPnP IGD "
check "nothing of WDNplyr stays on the router" none_of_ours
check "the other program's mapping is left alone" lists "TCP 6881->10.77.1.2:6881 'torrent'"
miniupnpd_stop

echo "== no router that maps ports"
run none map
check "one answer: no router" said none "norouter UPnP IGD "

echo "portmap-win: $passes passed, $failures failed"
((failures == 0))
