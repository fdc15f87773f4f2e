/*
 * Adds and removes Windows host routes through the IP Helper calls held in an IpHelperCalls table.
 * add parses both addresses, finds the interface that reaches the gateway, fills a static /32 row
 * and creates it, replacing an existing identical route once. del scans the IPv4 forward table and
 * deletes each static /32 row to the address. Both leave a readable reason in lastError_ on
 * failure and clear it on success.
 */
#include "platform/routes_win.h"

namespace vk {

namespace {

sockaddr_in ipv4(uint32_t value) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(value);
    return a;
}

// The system's message for code follows the number. Trailing CR, LF and spaces are trimmed, and
// when no message exists only the number is kept.
std::string failure(const char* call, DWORD code) {
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
    return std::string(call) + " failed with " + std::to_string(code) + (n ? ": " + std::string(text) : "");
}

}  // namespace

// Built once on first use with static storage, so the reference each IpHelperRoutes keeps outlives
// it.
const IpHelperCalls& systemIpHelper() {
    static const IpHelperCalls calls = {::GetBestInterfaceEx,    ::InitializeIpForwardEntry, ::CreateIpForwardEntry2,
                                        ::GetIpForwardTable2,    ::FreeMibTable,             ::DeleteIpForwardEntry2};
    return calls;
}

bool IpHelperRoutes::add(const std::string& ip, const std::string& gateway) {
    uint32_t dest = 0;
    uint32_t gw = 0;
    if (!parseDottedIPv4(ip, dest)) {
        lastError_ = "not an IPv4 address: " + ip;
        return false;
    }
    // An empty gateway fails parsing here, so a blackhole request ends with this message.
    if (!parseDottedIPv4(gateway, gw)) {
        lastError_ = "a route needs a gateway (DerouteIP)";
        return false;
    }
    sockaddr_in via = ipv4(gw);
    DWORD index = 0;
    // The gateway address serves twice: it picks the interface and becomes the route's next hop.
    if (DWORD rc = calls_.GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&via), &index); rc != NO_ERROR) {
        lastError_ = failure("GetBestInterfaceEx", rc);
        return false;
    }
    MIB_IPFORWARD_ROW2 row;
    calls_.InitializeIpForwardEntry(&row);
    row.InterfaceIndex = index;
    row.DestinationPrefix.Prefix.Ipv4 = ipv4(dest);
    row.DestinationPrefix.PrefixLength = 32;
    row.SitePrefixLength = 0;  // left invalid by the initialiser, and refused above 32
    row.NextHop.Ipv4 = via;
    row.Protocol = RouteProtocolNetMgmt;  // a static route, as `route add` makes
    row.Origin = NlroManual;
    row.Metric = 1;
    // An earlier run's route to the same address may still be there: replace it.
    if (DWORD rc = calls_.CreateIpForwardEntry2(&row); rc != NO_ERROR) {
        // The replacement is tried once, and only for an existing route. When del fails, the first
        // creation error is what gets reported.
        if (rc == ERROR_OBJECT_ALREADY_EXISTS && del(ip)) rc = calls_.CreateIpForwardEntry2(&row);
        if (rc != NO_ERROR) {
            lastError_ = failure("CreateIpForwardEntry2", rc);
            return false;
        }
    }
    lastError_.clear();
    return true;
}

bool IpHelperRoutes::del(const std::string& ip) {
    uint32_t dest = 0;
    if (!parseDottedIPv4(ip, dest)) {
        lastError_ = "not an IPv4 address: " + ip;
        return false;
    }
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    // The call allocates the table; FreeMibTable releases it after the scan, whatever the
    // deletions did.
    if (DWORD rc = calls_.GetIpForwardTable2(AF_INET, &table); rc != NO_ERROR) {
        lastError_ = failure("GetIpForwardTable2", rc);
        return false;
    }
    // Rows hold addresses in network order, so the comparison uses the same order.
    const ULONG want = htonl(dest);
    int deleted = 0;
    DWORD lastRc = NO_ERROR;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& r = table->Table[i];
        // Only IPv4 /32 rows with the NetMgmt protocol match, the kind add creates. Other routes
        // to the same address stay.
        if (r.DestinationPrefix.Prefix.si_family != AF_INET || r.DestinationPrefix.PrefixLength != 32 ||
            r.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr != want || r.Protocol != RouteProtocolNetMgmt)
            continue;
        // A failed deletion does not stop the scan. The last failure code is kept and makes del
        // return false even when other rows were removed.
        if (DWORD rc = calls_.DeleteIpForwardEntry2(&r); rc == NO_ERROR)
            ++deleted;
        else
            lastRc = rc;
    }
    calls_.FreeMibTable(table);
    if (lastRc != NO_ERROR) {
        lastError_ = failure("DeleteIpForwardEntry2", lastRc);
        return false;
    }
    if (deleted == 0) {
        lastError_ = "no route to " + ip;
        return false;
    }
    lastError_.clear();
    return true;
}

// Every caller shares one instance, so lastError reports the latest call from any of them.
RouteRunner& systemRoutes() {
    static IpHelperRoutes r;
    return r;
}

}  // namespace vk
