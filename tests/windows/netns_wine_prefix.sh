# Sourced by the tests that run a Windows program inside a network namespace. Wine makes a
# program's sockets in its Wine server, so a server that another test started outside the
# namespace, on a shared prefix, would put them on the machine's own network. Such a test runs
# on a prefix of its own whose server lives inside its namespace, and ends that server again.
#
# netns_wine_prefix NAMESPACE PREFIX : makes (once) and takes the prefix, with no server running
netns_wine_prefix() {
    export WINEPREFIX=$2
    wineserver -k 2>/dev/null
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        ip netns exec "$1" wineboot -i >/dev/null 2>&1 || return 1
        wineserver -w 2>/dev/null
    fi
    return 0
}
# Ends the prefix's server (call it before the namespace goes).
netns_wine_done() { wineserver -k 2>/dev/null || true; }
