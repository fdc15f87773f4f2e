#pragma once
// The socket calls of TSockets and TudpSocket, one implementation per system (BSD sockets on
// Linux, Winsock 2 on Windows), so that the components themselves hold no system header.
// Addresses and ports are in network order; error numbers are the system's own, for
// WSASetLastErrorFromErrno and WinsockError.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vk::sock {

struct Endpoint {
    uint32_t addr = 0;  // IPv4, network order
    uint16_t port = 0;  // network order
};

// The calling thread's last socket error, as the system numbers it.
int LastError();
bool Interrupted(int error);
bool WouldBlock(int error);
// A non-blocking connect that is under way.
bool ConnectPending(int error);
// Out of handles or memory: an accept fails so while the connection waits.
bool OutOfResources(int error);
// The system's "no buffer space" number.
int NoBufferError();

// New non-blocking sockets, not inherited by child processes; -1 on failure.
int OpenTcp();
int OpenUdp();
int Close(int socket);
int Connect(int socket, const Endpoint& to);
int Bind(int socket, const Endpoint& at);
int Listen(int socket, int backlog);
// A non-blocking connection from the listener's queue, or -1.
int Accept(int listener, Endpoint& peer);
bool LocalEndpoint(int socket, Endpoint& out);
bool PeerEndpoint(int socket, Endpoint& out);
// Bytes sent (never raising a broken-pipe signal) or received, or -1.
long Send(int socket, const char* data, size_t size);
long Recv(int socket, char* buffer, size_t size);
long SendTo(int socket, const void* data, size_t size, const Endpoint& to);
long RecvFrom(int socket, void* buffer, size_t size, Endpoint& from);
// The pending error of a socket (SO_ERROR), or the error of asking for it.
int PendingError(int socket);
// A listener may bind a port whose old connections linger in TIME_WAIT (Winsock allows it
// anyway; a second listener on the port is still refused).
void AllowRebind(int socket);
void NoDelay(int socket);
// Closing then resets the connection instead of ending it in order.
void ResetOnClose(int socket);
void ShutdownReceive(int socket);
void ShutdownBoth(int socket);
// Waits at most timeoutMs (-1: no limit) until the socket can receive (or send, with
// forWrite): >0 ready, 0 time-out, -1 failure (LastError).
int WaitReady(int socket, bool forWrite, int timeoutMs);

bool ParseDotted(const std::string& text, uint32_t& addr);
std::string Dotted(uint32_t addr);
uint16_t ToNet16(uint16_t value);
uint16_t FromNet16(uint16_t value);
uint32_t ToNet32(uint32_t value);
uint32_t FromNet32(uint32_t value);
// The port of a "tcp" service name, network order.
bool ServicePort(const std::string& name, uint16_t& port);

}  // namespace vk::sock
