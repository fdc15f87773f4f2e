/*
 * Implements the router backend with miniupnpc and libnatpmp. map discovers a router, trying UPnP
 * IGD and then a NAT-PMP public-address request, and keeps it in router_ so renewals reuse it; it
 * then adds the TCP and the UDP mapping with a lease of kLeaseSeconds. A failed map drops the
 * router, so the next call discovers again. unmap deletes both mappings and drops the router;
 * renewals come at half the lease.
 */
#include "client/portmap/port_mapper.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/socket_probe.h"

namespace vk {

namespace {

// One NAT-PMP request and its answer, given up after about timeoutMs (the library itself
// would retry for a minute).
int NatPmpAsk(natpmp_t& n, natpmpresp_t& resp, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        timeval tv{};
        getnatpmprequesttimeout(&n, &tv);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Past the deadline this reports NATPMP_TRYAGAIN, which map shows as "no answer".
        if (left.count() <= 0) return NATPMP_TRYAGAIN;
        // Until the answer comes or the library's next retry is due, whichever is first.
        const long long retry = tv.tv_sec * 1000LL + (tv.tv_usec + 999) / 1000;
        std::vector<PollEntry> wait{PollEntry{n.s, true}};
        // With 1800 ms left and a retry due in 251 ms, this waits 251 ms; the floor of 1 keeps the
        // wait above zero.
        PollSockets(wait, static_cast<int>(std::min<long long>(left.count(), std::max(retry, 1LL))));
        const int r = readnatpmpresponseorretry(&n, &resp);
        if (r != NATPMP_TRYAGAIN) return r;
    }
}

std::string NatPmpError(int r) {
    switch (r) {
    case NATPMP_ERR_NOTAUTHORIZED: return "not authorized";
    case NATPMP_ERR_NETWORKFAILURE: return "network failure";
    case NATPMP_ERR_OUTOFRESOURCES: return "out of resources";
    case NATPMP_ERR_UNSUPPORTEDOPCODE: return "unsupported request";
    case NATPMP_ERR_UNSUPPORTEDVERSION: return "unsupported version";
    // Codes not listed here, including negative send errors, show as their number.
    default: return "error " + std::to_string(r);
    }
}

// Whichever of UPnP IGD and NAT-PMP answered, with the mapping made through it.
struct Router {
    // Set only when urls must be freed by the destructor.
    bool upnp = false;
    UPNPUrls urls{};
    IGDdatas data{};
    std::string lanAddress;
    bool natpmp = false;
    natpmp_t n{};
    // Stay 0 until a mapping succeeds; unmap treats tcp 0 as nothing to delete.
    uint16_t tcp = 0, udp = 0;
    // The outside address from the last successful query, kept across renewals.
    std::string external;

    ~Router() {
        if (upnp) FreeUPNPUrls(&urls);
        if (natpmp) closenatpmp(&n);
    }
};

class UpnpNatPmpBackend final : public RouterBackend {
public:
    PortMapEvent map(uint16_t tcp, uint16_t udp, bool renewal) override;
    std::optional<PortMapEvent> unmap() override;
    // 3600 / 2 gives a renewal every 1800 seconds.
    uint32_t renewSeconds() const override { return RouterPortMapper::kLeaseSeconds / 2; }

private:
    // Null until discovery succeeds, and again after a failure or unmap.
    std::unique_ptr<Router> router_;
};

PortMapEvent UpnpNatPmpBackend::map(uint16_t tcp, uint16_t udp, bool renewal) {
    constexpr int kDiscoveryMs = RouterPortMapper::kDiscoveryMs;
    // A renewal asks the same router again; a new request starts over.
    if (!renewal || !router_) {
        // Deletes whatever the previous router held before a new one is searched for.
        unmap();
        auto r = std::make_unique<Router>();
        int error = 0;
        UPNPDev* devices = upnpDiscover(kDiscoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        char lan[64] = {0};
        if (devices) {
            const int found = UPNP_GetValidIGD(devices, &r->urls, &r->data, lan, sizeof lan);
            freeUPNPDevlist(devices);
            // Results 1 and 2 are kept as a UPnP router.
            if (found == 1 || found == 2) {
                r->upnp = true;
                r->lanAddress = lan;
            } else if (found != 0) {
                // Other non-zero results still allocated urls; upnp stays false, so the destructor
                // would not free them.
                FreeUPNPUrls(&r->urls);
            }
        }
        if (!r->upnp) {
            // Ports 0 let the library find the gateway itself.
            if (initnatpmp(&r->n, 0, 0) == 0) {
                r->natpmp = true;
                natpmpresp_t resp{};
                // The public-address request shows whether anything answers in time.
                if (sendpublicaddressrequest(&r->n) < 0 || NatPmpAsk(r->n, resp, kDiscoveryMs) != 0) {
                    closenatpmp(&r->n);
                    r->natpmp = false;
                } else {
                    unsigned char b[4];
                    // The bytes are in network order, so b[0] is the first number of the dotted
                    // address.
                    std::memcpy(b, &resp.pnu.publicaddress.addr, sizeof b);  // network order
                    r->external = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
                                  "." + std::to_string(b[3]);
                }
            }
        }
        // Both methods failed; router_ stays null after the unmap above.
        if (!r->upnp && !r->natpmp) return {PortMapEvent::NoRouter, "UPnP IGD, NAT-PMP", "", tcp, udp, ""};
        router_ = std::move(r);
    }
    Router& r = *router_;
    const std::string lease = std::to_string(RouterPortMapper::kLeaseSeconds);
    PortMapEvent e{PortMapEvent::Mapped, r.upnp ? "UPnP IGD" : "NAT-PMP", "", tcp, udp, ""};
    if (r.upnp) {
        const std::string t = std::to_string(tcp), u = std::to_string(udp);
        int rc = UPNP_AddPortMapping(r.urls.controlURL, r.data.first.servicetype, t.c_str(), t.c_str(),
                                     r.lanAddress.c_str(), kPortMappingDescription, "TCP", nullptr, lease.c_str());
        // UDP is tried only after TCP succeeded, with the same internal and external port.
        if (rc == UPNPCOMMAND_SUCCESS)
            rc = UPNP_AddPortMapping(r.urls.controlURL, r.data.first.servicetype, u.c_str(), u.c_str(),
                                     r.lanAddress.c_str(), kPortMappingDescription, "UDP", nullptr, lease.c_str());
        if (rc != UPNPCOMMAND_SUCCESS) {
            e.kind = PortMapEvent::Refused;
            e.error = std::to_string(rc) + " " + strupnperror(rc);
        } else {
            char ext[40] = {0};
            // On failure of this query the address from an earlier mapping is kept.
            if (UPNP_GetExternalIPAddress(r.urls.controlURL, r.data.first.servicetype, ext) == UPNPCOMMAND_SUCCESS)
                r.external = ext;
        }
    } else {
        for (auto [protocol, port] : {std::pair{NATPMP_PROTOCOL_TCP, tcp}, std::pair{NATPMP_PROTOCOL_UDP, udp}}) {
            natpmpresp_t resp{};
            int rc = sendnewportmappingrequest(&r.n, protocol, port, port, RouterPortMapper::kLeaseSeconds);
            // A negative send result skips waiting and is reported as an error below.
            if (rc >= 0) rc = NatPmpAsk(r.n, resp, kDiscoveryMs);
            if (rc != 0) {
                e.kind = PortMapEvent::Refused;
                e.error = rc == NATPMP_TRYAGAIN ? "no answer" : NatPmpError(rc);
                // The first refusal ends the loop, leaving UDP untried when TCP fails.
                break;
            }
        }
    }
    e.externalAddress = r.external;
    if (e.kind == PortMapEvent::Mapped) {
        r.tcp = tcp;
        r.udp = udp;
    } else {
        // The next map, renewal or not, then rediscovers the router.
        router_.reset();
    }
    return e;
}

std::optional<PortMapEvent> UpnpNatPmpBackend::unmap() {
    if (!router_) return std::nullopt;
    Router& r = *router_;
    std::optional<PortMapEvent> e;
    // Without a successful mapping no deletion is sent and no event is told.
    if (r.tcp) {
        if (r.upnp) {
            const std::string t = std::to_string(r.tcp), u = std::to_string(r.udp);
            // Results are ignored; the router is dropped either way.
            UPNP_DeletePortMapping(r.urls.controlURL, r.data.first.servicetype, t.c_str(), "TCP", nullptr);
            UPNP_DeletePortMapping(r.urls.controlURL, r.data.first.servicetype, u.c_str(), "UDP", nullptr);
        } else {
            for (auto [protocol, port] : {std::pair{NATPMP_PROTOCOL_TCP, r.tcp}, std::pair{NATPMP_PROTOCOL_UDP, r.udp}}) {
                natpmpresp_t resp{};
                // An external port of 0 and a lifetime of 0 ask the router to delete the mapping.
                if (sendnewportmappingrequest(&r.n, protocol, port, 0, 0) >= 0)
                    NatPmpAsk(r.n, resp, RouterPortMapper::kDiscoveryMs);
            }
        }
        e = PortMapEvent{PortMapEvent::Removed, r.upnp ? "UPnP IGD" : "NAT-PMP", r.external, r.tcp, r.udp, ""};
    }
    // Frees the router's resources through ~Router.
    router_.reset();
    return e;
}

}  // namespace

// Leased mappings run out by themselves: nothing is left to remove at start-up.
std::unique_ptr<RouterBackend> MakeRouterBackend(NameResolver&) { return std::make_unique<UpnpNatPmpBackend>(); }

}  // namespace vk
