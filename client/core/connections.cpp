/*
 * Keeps the open connections of one listener in a map keyed by socket, with the tick of each
 * connection's last event, and judges from those ticks when a connection's time is up.
 */
#include "client/core/connections.h"

namespace vk {

Connection* ConnectionTable::find(int socket) {
    auto it = open_.find(socket);
    return it == open_.end() ? nullptr : &it->second;
}

Connection& ConnectionTable::add(int socket, const std::string& peer, uint32_t now) {
    // A socket number already in the table gets a fresh record, which replaces the old one.
    Connection& c = open_[socket] = Connection{};
    c.peer = peer;
    c.lastTick = now;
    return c;
}

size_t ConnectionTable::countFrom(const std::string& peer) const {
    size_t n = 0;
    for (const auto& entry : open_) n += entry.second.peer == peer;
    return n;
}

std::vector<int> ConnectionTable::sockets() const {
    std::vector<int> out;
    for (const auto& entry : open_) out.push_back(entry.first);
    return out;
}

// Unsigned subtraction survives the tick wrap: lastTick 0xFFFFF000 and now 0x00001000 give 8192
// ms. A pending partial request is judged first, whatever the connection's other state.
Expiry ConnectionTable::Expired(const Connection& c, uint32_t now) {
    if (!c.pending.empty() && now - c.pendingSince >= kPartialRequestMs) return Expiry::PartialRequest;
    if (!c.requested && now - c.lastTick >= kFirstRequestMs) return Expiry::NoFirstRequest;
    if (c.requested && now - c.lastTick >= kRequestIntervalMs) return Expiry::Idle;
    return Expiry::None;
}

}  // namespace vk
