// The router port mapper of a Windows build without the system's UPnP NAT service wired in:
// every request is answered at once with "not available", so the rest of the client works.
#include "client/portmap/port_mapper.h"

namespace vk {

struct RouterPortMapper::Router {};

RouterPortMapper::RouterPortMapper() = default;
RouterPortMapper::~RouterPortMapper() = default;

void RouterPortMapper::map(uint16_t tcpPort, uint16_t udpPort) {
    PortMapEvent e;
    e.kind = PortMapEvent::Refused;
    e.method = "UPnP NAT";
    e.tcpPort = tcpPort;
    e.udpPort = udpPort;
    e.error = "not available";
    post(e);
}

void RouterPortMapper::unmap() {}

std::vector<PortMapEvent> RouterPortMapper::take() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<PortMapEvent> out;
    out.swap(events_);
    return out;
}

void RouterPortMapper::stop() {}

void RouterPortMapper::post(PortMapEvent e) {
    std::lock_guard<std::mutex> lock(m_);
    events_.push_back(std::move(e));
}

void RouterPortMapper::run() {}
void RouterPortMapper::doMap(uint16_t, uint16_t, bool) {}
void RouterPortMapper::doUnmap(bool) {}

}  // namespace vk
