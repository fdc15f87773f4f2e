#pragma once
// The other end of a test connection: plain sockets of the system on 127.0.0.1, made and used
// without the components under test, so that a test sees what really went over the wire.
// Handles are ints, as the components hold them; error numbers are Winsock numbers on every
// system (10054 "Connection reset by peer" ...).
#include <cstdint>
#include <string>

namespace vk::test {

enum class Transport { Stream, Datagram };

// 127.0.0.1 in network order.
uint32_t Loopback();

// A socket closed when the test ends (-1: none).
class Peer {
public:
    Peer() = default;
    explicit Peer(int handle) : handle_(handle) {}
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    Peer(Peer&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
    Peer& operator=(Peer&& o) noexcept;
    ~Peer();
    int handle() const { return handle_; }
    bool valid() const { return handle_ >= 0; }
    operator int() const { return handle_; }

private:
    int handle_ = -1;
};

// A socket bound to 127.0.0.1 or another loopback address (port 0: any free one), listening
// when backlog >= 0; none when the port cannot be had.
Peer Bound(Transport kind, uint16_t port = 0, int backlog = -1, const std::string& address = "127.0.0.1");
// A TCP connection to 127.0.0.1:port, connected before it returns (none on failure).
Peer ConnectTo(uint16_t port);
// The same from another loopback address (a stranger at 127.0.0.2 ...).
Peer ConnectFrom(const std::string& address, uint16_t port);
// A non-blocking TCP connect to 127.0.0.1:port that is under way.
Peer StartConnect(uint16_t port);
// The next connection of a listener (waits for it).
Peer Accept(int listener);
// The accepted end of a connection whose peer sent `data` and then reset it while the
// connection still waited in the listener's queue (none on failure).
Peer AcceptedAfterReset(const std::string& data);

uint16_t LocalPort(int socket);
bool WaitReadable(int socket, int ms = 3000);
bool WaitWritable(int socket, int ms);

// Bytes sent or received, or -1 (LastError tells why). Recv waits for data unless nowait.
long Send(int socket, const std::string& bytes);
long SendTo(int socket, uint16_t port, const std::string& bytes);
long Recv(int socket, std::string& bytes, size_t max = 4096, bool nowait = false);
// One datagram (waits for it) and the port it came from on 127.0.0.1.
long RecvFrom(int socket, std::string& bytes, uint16_t& fromPort, size_t max = 4096);
// The calling thread's last socket error, as a Winsock number.
int LastError();

void ShutdownSend(int socket);
// Closing then resets the connection instead of ending it in order.
void ResetOnClose(int socket);
void SetBufferSizes(int socket, int bytes);
bool NoDelayIsOn(int socket);

}  // namespace vk::test
