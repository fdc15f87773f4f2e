#pragma once
// Asks the router, in a worker thread, to forward a TCP and a UDP port to this computer. On
// Linux through UPnP Internet Gateway Device first and NAT-PMP when no IGD answers, with
// mappings leased for an hour and renewed at half-time while wanted; on Windows through the
// system's UPnP NAT service, whose mappings have no lease. Mappings are removed on request and
// when the mapper stops. The main thread never waits for the network except in stop(), which
// is bounded by the library calls' own time-outs.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/net/resolver.h"

namespace vk {

struct PortMapEvent {
    // Leftovers: mappings that an earlier run left were removed.
    enum Kind { Mapped, Refused, NoRouter, Removed, Leftovers };
    Kind kind = NoRouter;
    std::string method;           // "UPnP IGD" or "NAT-PMP"; for NoRouter, the methods tried
    std::string externalAddress;  // the router's outside address, when it told it
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    std::string error;            // the router's answer for Refused
    std::vector<std::string> removed = {};  // "50961/TCP"... for Leftovers
};

// What the client's logic uses; tests give it a recording stand-in.
class PortMapperPort {
public:
    virtual ~PortMapperPort() = default;
    // Maps both ports (replacing what was mapped before). Returns at once.
    virtual void map(uint16_t tcpPort, uint16_t udpPort) = 0;
    // Removes the mappings. Returns at once.
    virtual void unmap() = 0;
    // What happened since the last call, oldest first.
    virtual std::vector<PortMapEvent> take() = 0;
    // Removes the mappings and ends the worker; waits for it.
    virtual void stop() = 0;
    // Removes what an earlier run of the program left mapped, where mappings do not run out
    // by themselves. Returns at once.
    virtual void removeLeftovers() {}
};

// One system's way of asking the router. Made, used and ended in the mapper's worker thread.
class RouterBackend {
public:
    virtual ~RouterBackend() = default;
    // Maps both ports; a renewal asks the router of the last mapping again.
    virtual PortMapEvent map(uint16_t tcp, uint16_t udp, bool renewal) = 0;
    // Removes what map made; the event to tell, or none when nothing was mapped.
    virtual std::optional<PortMapEvent> unmap() = 0;
    // Removes what an earlier run left; the event to tell, or none when there was nothing.
    virtual std::optional<PortMapEvent> removeLeftovers() { return std::nullopt; }
    // Seconds after which a mapping is renewed; 0 for mappings without a lease.
    virtual uint32_t renewSeconds() const = 0;
};

// This system's backend; resolver gives this computer's addresses.
std::unique_ptr<RouterBackend> MakeRouterBackend(NameResolver& resolver);

// The description the mappings carry on the router; leftovers are found by it.
inline constexpr const char* kPortMappingDescription = "WDNplyr";

class RouterPortMapper final : public PortMapperPort {
public:
    static constexpr uint32_t kLeaseSeconds = 3600;
    // How long discovery waits for an answer, per method.
    static constexpr int kDiscoveryMs = 2000;

    explicit RouterPortMapper(NameResolver& resolver = NameResolver::system());
    ~RouterPortMapper() override;
    void map(uint16_t tcpPort, uint16_t udpPort) override;
    void unmap() override;
    std::vector<PortMapEvent> take() override;
    void stop() override;
    void removeLeftovers() override;

private:
    void run();
    void post(PortMapEvent e);

    NameResolver& resolver_;
    std::mutex m_;
    std::condition_variable cv_;
    bool wantMapped_ = false;
    bool changed_ = false;
    bool leftovers_ = false;
    bool stopping_ = false;
    uint16_t tcp_ = 0, udp_ = 0;
    std::vector<PortMapEvent> events_;
    std::thread worker_;
};

}  // namespace vk
