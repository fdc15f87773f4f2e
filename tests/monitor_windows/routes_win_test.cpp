// The Windows route port against a stand-in for the IP Helper calls (Wine's IP helper does not
// route): the host route it asks for, the routes it removes, and the failures it reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/routes_win.h"

namespace {

struct StandIn {
    DWORD bestRc = NO_ERROR;
    DWORD bestIndex = 7;
    std::vector<ULONG> bestAskedFor;
    std::vector<DWORD> createRcs;  // one per call; NO_ERROR once used up
    std::vector<MIB_IPFORWARD_ROW2> created;
    DWORD tableRc = NO_ERROR;
    std::vector<MIB_IPFORWARD_ROW2> table;
    int tablesFreed = 0;
    DWORD deleteRc = NO_ERROR;
    std::vector<MIB_IPFORWARD_ROW2> deleted;
};
StandIn* g = nullptr;

DWORD WINAPI bestInterface(sockaddr* dest, PDWORD index) {
    // Keeps the address the interface was sought for, so a test can check that the lookup was for
    // the gateway rather than the route's target.
    g->bestAskedFor.push_back(reinterpret_cast<sockaddr_in*>(dest)->sin_addr.s_addr);
    *index = g->bestIndex;
    return g->bestRc;
}
// The documented defaults: lifetimes infinite, the flags on, metric and protocol invalid.
VOID WINAPI initRoute(PMIB_IPFORWARD_ROW2 row) {
    *row = MIB_IPFORWARD_ROW2{};
    // These defaults are not zero, which lets the add test see what the port overwrote. For
    // example, SitePrefixLength starts at 255, so the later check that it is at most 32 passes
    // only if the port lowers it.
    row->ValidLifetime = row->PreferredLifetime = 0xFFFFFFFF;
    row->Loopback = row->AutoconfigureAddress = row->Publish = row->Immortal = TRUE;
    row->SitePrefixLength = 255;
    row->Metric = 0xFFFFFFFF;
    row->Protocol = static_cast<NL_ROUTE_PROTOCOL>(0xFFFFFFFF);
}
DWORD WINAPI createRoute(const MIB_IPFORWARD_ROW2* row) {
    g->created.push_back(*row);
    // Codes are taken front first. With {ERROR_OBJECT_ALREADY_EXISTS} queued, the first create
    // fails and the retry after the delete succeeds.
    if (g->createRcs.empty()) return NO_ERROR;
    DWORD rc = g->createRcs.front();
    g->createRcs.erase(g->createRcs.begin());
    return rc;
}
DWORD WINAPI routeTable(ADDRESS_FAMILY, PMIB_IPFORWARD_TABLE2* out) {
    // On a scripted failure no table is made, so the port must free nothing; the failed-delete
    // cases expect tablesFreed to stay 0.
    if (g->tableRc != NO_ERROR) return g->tableRc;
    // The header and its rows are one calloc block, so the single std::free in freeTable releases
    // the whole table.
    auto* t = static_cast<MIB_IPFORWARD_TABLE2*>(
        std::calloc(1, sizeof(MIB_IPFORWARD_TABLE2) + g->table.size() * sizeof(MIB_IPFORWARD_ROW2)));
    t->NumEntries = static_cast<ULONG>(g->table.size());
    for (size_t i = 0; i < g->table.size(); ++i) t->Table[i] = g->table[i];
    *out = t;
    return NO_ERROR;
}
VOID WINAPI freeTable(PVOID t) {
    // Counting frees lets the tests check that each table the port read is handed back exactly
    // once.
    ++g->tablesFreed;
    std::free(t);
}
DWORD WINAPI deleteRoute(const MIB_IPFORWARD_ROW2* row) {
    // The row is recorded even when deleteRc refuses the delete.
    g->deleted.push_back(*row);
    return g->deleteRc;
}
// Aggregate initialization is positional, so these entries must follow the order of IpHelperCalls'
// members.
const vk::IpHelperCalls kStandIn = {bestInterface, initRoute, createRoute, routeTable, freeTable, deleteRoute};

ULONG addr(const char* dotted) {
    uint32_t v = 0;
    // The port's own parser is used; a failed parse is flagged here, and the test goes on with
    // address 0.
    EXPECT_TRUE(vk::parseDottedIPv4(dotted, v));
    // The rows hold addresses in network byte order, so expected values are converted the same way
    // before they are compared.
    return htonl(v);
}

// Fills only the fields the port's delete filter compares: family, destination, prefix length and
// protocol.
MIB_IPFORWARD_ROW2 row(const char* dest, UINT8 prefix, NL_ROUTE_PROTOCOL protocol) {
    MIB_IPFORWARD_ROW2 r{};
    r.DestinationPrefix.Prefix.si_family = AF_INET;
    r.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr = addr(dest);
    r.DestinationPrefix.PrefixLength = prefix;
    r.Protocol = protocol;
    return r;
}

class IpHelperRoutesTest : public ::testing::Test {
protected:
    void SetUp() override { g = &s; }
    void TearDown() override { g = nullptr; }
    StandIn s;
    vk::IpHelperRoutes routes{kStandIn};
};

TEST_F(IpHelperRoutesTest, AddMakesAStaticHostRouteToTheGatewayOnTheGatewaysInterface) {
    ASSERT_TRUE(routes.add("203.0.113.22", "192.0.2.1"));
    // Exactly one lookup, for 192.0.2.1. The index 7 it returns (bestIndex) must then appear as
    // the route's InterfaceIndex.
    EXPECT_EQ(s.bestAskedFor, std::vector<ULONG>{addr("192.0.2.1")});
    ASSERT_EQ(s.created.size(), 1u);
    const MIB_IPFORWARD_ROW2& r = s.created[0];
    EXPECT_EQ(r.DestinationPrefix.Prefix.si_family, AF_INET);
    EXPECT_EQ(r.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr, addr("203.0.113.22"));
    EXPECT_EQ(r.DestinationPrefix.PrefixLength, 32);
    EXPECT_EQ(r.NextHop.si_family, AF_INET);
    EXPECT_EQ(r.NextHop.Ipv4.sin_addr.s_addr, addr("192.0.2.1"));
    EXPECT_EQ(r.InterfaceIndex, 7u);
    EXPECT_EQ(r.Protocol, RouteProtocolNetMgmt);
    EXPECT_EQ(r.Metric, 1u);
    EXPECT_EQ(r.ValidLifetime, 0xFFFFFFFFu);
    // A site prefix longer than the route's prefix is refused by the system.
    EXPECT_LE(r.SitePrefixLength, 32);
    EXPECT_EQ(routes.lastError(), "");
}

TEST_F(IpHelperRoutesTest, FailedAddsSayWhyAndMakeNoRoute) {
    struct Case {
        const char* name;
        const char* ip;
        const char* gateway;
        DWORD bestRc;
        DWORD createRc;
        const char* why;
        // The number of create calls expected. A 0 means the port must give up before it calls
        // CreateIpForwardEntry2.
        size_t creates;
    } cases[] = {
        {"no gateway: Windows has no blackhole route", "203.0.113.22", "", NO_ERROR, NO_ERROR,
         "a route needs a gateway (DerouteIP)", 0},
        {"gateway not an address", "203.0.113.22", "gw.example", NO_ERROR, NO_ERROR,
         "a route needs a gateway (DerouteIP)", 0},
        {"address not an address", "203.0.113.022", "192.0.2.1", NO_ERROR, NO_ERROR, "not an IPv4 address", 0},
        {"gateway unreachable", "203.0.113.22", "192.0.2.1", ERROR_NETWORK_UNREACHABLE, NO_ERROR,
         "GetBestInterfaceEx failed with 1231", 0},
        {"not run as Administrator", "203.0.113.22", "192.0.2.1", NO_ERROR, ERROR_ACCESS_DENIED,
         "CreateIpForwardEntry2 failed with 5", 1},
    };
    for (const Case& c : cases) {
        // The routes object is reused across cases, so lastError must reflect only the latest add.
        // The StandIn is fresh, so creates are counted per case.
        StandIn fresh;
        fresh.bestRc = c.bestRc;
        // Only a failure is queued; an empty queue makes every create succeed.
        if (c.createRc != NO_ERROR) fresh.createRcs = {c.createRc};
        g = &fresh;
        EXPECT_FALSE(routes.add(c.ip, c.gateway)) << c.name;
        // Checks that the reason is contained in the message, not that the message is equal to it.
        EXPECT_NE(routes.lastError().find(c.why), std::string::npos) << c.name << ": " << routes.lastError();
        EXPECT_EQ(fresh.created.size(), c.creates) << c.name;
    }
}

TEST_F(IpHelperRoutesTest, AnEarlierRunsRouteToTheSameAddressIsReplaced) {
    // The first create fails as if the route already existed, and the table holds a matching
    // static host route. The port must delete it and create again: one delete, two creates, one
    // table freed.
    s.createRcs = {ERROR_OBJECT_ALREADY_EXISTS};
    s.table = {row("203.0.113.22", 32, RouteProtocolNetMgmt)};
    EXPECT_TRUE(routes.add("203.0.113.22", "192.0.2.1"));
    EXPECT_EQ(s.deleted.size(), 1u);
    EXPECT_EQ(s.created.size(), 2u);
    EXPECT_EQ(s.tablesFreed, 1);
}

TEST_F(IpHelperRoutesTest, DeleteRemovesOnlyStaticHostRoutesOfTheAddress) {
    // Of these four rows only the first matches: same address, /32 and NetMgmt. The Local-protocol
    // row, the /24 network row and the .23 neighbour are left alone.
    s.table = {row("203.0.113.22", 32, RouteProtocolNetMgmt), row("203.0.113.22", 32, RouteProtocolLocal),
               row("203.0.113.0", 24, RouteProtocolNetMgmt), row("203.0.113.23", 32, RouteProtocolNetMgmt)};
    EXPECT_TRUE(routes.del("203.0.113.22"));
    ASSERT_EQ(s.deleted.size(), 1u);
    EXPECT_EQ(s.deleted[0].DestinationPrefix.PrefixLength, 32);
    EXPECT_EQ(s.deleted[0].Protocol, RouteProtocolNetMgmt);
    EXPECT_EQ(s.deleted[0].DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr, addr("203.0.113.22"));
    EXPECT_EQ(s.tablesFreed, 1);
}

TEST_F(IpHelperRoutesTest, FailedDeletesSayWhy) {
    struct Case {
        const char* name;
        DWORD tableRc;
        DWORD deleteRc;
        bool routeThere;
        const char* why;
    } cases[] = {
        {"no such route", NO_ERROR, NO_ERROR, false, "no route to 203.0.113.22"},
        {"table unreadable", ERROR_NOT_SUPPORTED, NO_ERROR, true, "GetIpForwardTable2 failed with 50"},
        {"delete refused", NO_ERROR, ERROR_ACCESS_DENIED, true, "DeleteIpForwardEntry2 failed with 5"},
    };
    for (const Case& c : cases) {
        StandIn fresh;
        fresh.tableRc = c.tableRc;
        fresh.deleteRc = c.deleteRc;
        // Without a matching row the port finds nothing to delete and must say so, even though
        // reading the table succeeded.
        if (c.routeThere) fresh.table = {row("203.0.113.22", 32, RouteProtocolNetMgmt)};
        g = &fresh;
        EXPECT_FALSE(routes.del("203.0.113.22")) << c.name;
        EXPECT_NE(routes.lastError().find(c.why), std::string::npos) << c.name << ": " << routes.lastError();
        // The table is freed once when it was obtained, and not at all when GetIpForwardTable2
        // failed.
        EXPECT_EQ(fresh.tablesFreed, c.tableRc == NO_ERROR ? 1 : 0) << c.name;
    }
}

}  // namespace
