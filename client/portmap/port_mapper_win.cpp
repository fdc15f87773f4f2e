/*
 * Provides the Windows router backend, which asks the system's UPnP NAT service to forward the
 * client's TCP and UDP ports. MakeRouterBackend hands out one UpnpNatServiceBackend per resolver.
 * Its map first clears the pair it mapped before, then fetches the router's static-mapping
 * collection, picks the address to forward to, and adds both ports through the static-mapping
 * helpers. The collection is held only while a pair is mapped: each failure and each unmap drops
 * it, so the next request looks for the router again. COM is started per backend in the
 * multithreaded apartment, and the destructor releases the collection and the service object
 * before ending COM.
 */
#include <windows.h>

#include "client/net/socket_calls.h"
#include "client/portmap/port_mapper.h"
#include "client/portmap/static_mappings_win.h"

namespace vk {

namespace {

// The method named in every event this backend returns, so the log says which protocol answered.
constexpr const char* kMethod = "UPnP IGD";

// Own interface addresses as dotted strings. This is the form the mappings store as their internal
// client, and the form Ours compares against.
std::vector<std::string> Dotted(const std::vector<uint32_t>& addresses) {
    std::vector<std::string> out;
    for (uint32_t a : addresses) out.push_back(sock::Dotted(a));
    return out;
}

// Windows' UPnP NAT service (hnetcfg), which finds the router and speaks UPnP IGD to it. Its
// mappings have no lease: nothing to renew, and a run that ends without removing them leaves
// them for good, so they are also looked for at the next start.
class UpnpNatServiceBackend final : public RouterBackend {
public:
    explicit UpnpNatServiceBackend(NameResolver& resolver) : resolver_(resolver) {
        // Remembered so the destructor calls CoUninitialize only after a successful start. Without
        // COM, Collection never creates the service and every request reports no router.
        com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
    ~UpnpNatServiceBackend() override {
        Drop();
        if (nat_) nat_->Release();
        if (com_) CoUninitialize();
    }
    UpnpNatServiceBackend(const UpnpNatServiceBackend&) = delete;
    UpnpNatServiceBackend& operator=(const UpnpNatServiceBackend&) = delete;

    PortMapEvent map(uint16_t tcp, uint16_t udp, bool /*renewal*/) override {
        // Removes this backend's earlier pair first, so new ports do not leave the old ones open.
        // Because unmap also drops the collection, Collection below asks the service afresh.
        unmap();
        PortMapEvent e{PortMapEvent::Mapped, kMethod, "", tcp, udp, ""};
        IStaticPortMappingCollection* c = Collection();
        if (!c) {
            e.kind = PortMapEvent::NoRouter;
            return e;
        }
        own_ = Dotted(resolver_.interfaceAddresses());
        // An empty client means there is no usable own address. That is reported as network
        // unreachable without touching the router.
        const std::string client = MappingClient(own_);
        const HRESULT hr = client.empty() ? HRESULT_FROM_WIN32(ERROR_NETWORK_UNREACHABLE)
                                          : AddStaticMappings(*c, tcp, udp, client, kPortMappingDescription, own_,
                                                              e.externalAddress);
        if (FAILED(hr)) {
            e.kind = PortMapEvent::Refused;
            e.error = HresultText(hr);
            // AddStaticMappings has already undone a half-made pair. Dropping the collection makes
            // the next attempt look for the router again.
            Drop();
            return e;
        }
        // A non-zero tcp_ marks that a pair is mapped; unmap and removeLeftovers test it.
        tcp_ = tcp;
        udp_ = udp;
        external_ = e.externalAddress;
        return e;
    }

    std::optional<PortMapEvent> unmap() override {
        // When nothing was mapped or the collection is gone, no event is returned.
        if (!tcp_ || !collection_) return std::nullopt;
        RemoveStaticMappings(*collection_, tcp_, udp_, kPortMappingDescription, own_);
        PortMapEvent e{PortMapEvent::Removed, kMethod, external_, tcp_, udp_, ""};
        tcp_ = udp_ = 0;
        Drop();
        return e;
    }

    std::optional<PortMapEvent> removeLeftovers() override {
        IStaticPortMappingCollection* c = Collection();
        if (!c) return std::nullopt;
        const auto removed = RemoveLeftoverMappings(*c, kPortMappingDescription, Dotted(resolver_.interfaceAddresses()));
        // Keeps the collection only while a pair is mapped, since unmap needs it then.
        if (!tcp_) Drop();
        if (removed.empty()) return std::nullopt;
        PortMapEvent e{PortMapEvent::Leftovers, kMethod, "", 0, 0, ""};
        for (const auto& m : removed) e.removed.push_back(std::to_string(m.externalPort) + "/" + m.protocol);
        return e;
    }

    // Zero, because these mappings have no lease and there is nothing to renew.
    uint32_t renewSeconds() const override { return 0; }

private:
    // The router's static mappings; null when the service or a router with UPnP is missing.
    IStaticPortMappingCollection* Collection() {
        if (collection_) return collection_;
        if (!com_) return nullptr;
        if (!nat_ && FAILED(CoCreateInstance(kClsidUPnPNAT, nullptr, CLSCTX_INPROC_SERVER, kIidIUPnPNAT,
                                             reinterpret_cast<void**>(&nat_))))
            nat_ = nullptr;
        // The service can answer success with a null collection when no router responds.
        // collection_ then stays null and the caller reports no router.
        if (nat_ && FAILED(nat_->get_StaticPortMappingCollection(&collection_))) collection_ = nullptr;
        return collection_;
    }
    // The next request looks for the router again.
    void Drop() {
        if (collection_) collection_->Release();
        collection_ = nullptr;
    }

    NameResolver& resolver_;
    bool com_ = false;
    IUPnPNAT* nat_ = nullptr;
    IStaticPortMappingCollection* collection_ = nullptr;
    std::vector<std::string> own_;
    uint16_t tcp_ = 0, udp_ = 0;
    std::string external_;
};

}  // namespace

std::unique_ptr<RouterBackend> MakeRouterBackend(NameResolver& resolver) {
    return std::make_unique<UpnpNatServiceBackend>(resolver);
}

}  // namespace vk
