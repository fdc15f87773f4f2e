/*
 * Platform-independent part of the loopback peer. It reads ports, readiness and error numbers
 * through the client's sock layer and closes handles for Peer. AcceptedAfterReset sends data, sets
 * an abortive close and drops the client, all before the listener accepts.
 */
#include "tests/support/loopback_peer.h"

#include "client/net/socket_calls.h"
#include "client/net/winsock_errors.h"

namespace vk::test {

uint32_t Loopback() { return sock::ToNet32(0x7F000001u); }

// The current handle is closed before the other's is taken. The self-move check keeps a socket
// from closing itself.
Peer& Peer::operator=(Peer&& o) noexcept {
    if (this != &o) {
        if (handle_ >= 0) sock::Close(handle_);
        handle_ = o.handle_;
        o.handle_ = -1;
    }
    return *this;
}

Peer::~Peer() {
    if (handle_ >= 0) sock::Close(handle_);
}

int LastError() { return WinsockError(sock::LastError()); }

uint16_t LocalPort(int socket) {
    sock::Endpoint e;
    // 0 is returned when the local endpoint cannot be read.
    return sock::LocalEndpoint(socket, e) ? sock::FromNet16(e.port) : 0;
}

// Only a positive result from WaitReady counts as ready, so a timeout or an error both give false.
bool WaitReadable(int socket, int ms) { return sock::WaitReady(socket, false, ms) > 0; }
bool WaitWritable(int socket, int ms) { return sock::WaitReady(socket, true, ms) > 0; }

Peer ConnectTo(uint16_t port) { return ConnectFrom("127.0.0.1", port); }

Peer AcceptedAfterReset(const std::string& data) {
    // Port 0 lets the system pick a free port, and the backlog of 5 holds the connection until it
    // is accepted.
    Peer listener = Bound(Transport::Stream, 0, 5);
    Peer client = ConnectTo(LocalPort(listener));
    if (Send(client, data) != static_cast<long>(data.size())) return Peer();
    ResetOnClose(client);
    // Replacing the client with an empty Peer closes it. With the zero linger set just before,
    // that close resets the connection.
    client = Peer();
    // The accept still returns the connection that was queued before the reset.
    return Accept(listener);
}

}  // namespace vk::test
