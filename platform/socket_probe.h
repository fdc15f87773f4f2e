#pragma once
// What the reactors ask of a socket and of the system's readiness wait, one implementation per
// system (BSD sockets and poll() on Linux, Winsock 2 and WSAPoll() on Windows). Error numbers
// are the system's own: errno values on Linux, Winsock numbers on Windows.
#include <vector>

namespace vk {

// Makes the system's socket library ready; cheap to call again (Windows: WSAStartup once).
void StartSockets();

enum class SocketKind { None, Stream, Datagram };
SocketKind KindOfSocket(int socket);
// The system's number for "not a socket".
int NotASocketError();
bool IsListeningSocket(int socket);
// The pending error of a socket (SO_ERROR), or the error of asking for it.
int PendingSocketError(int socket);
// Something can be received (or accepted) without waiting.
bool ReadableNow(int socket);
// Bytes wait in the receive queue; unlike a receive this leaves a pending error alone.
bool DataWaiting(int socket);
bool HasPeer(int socket);
// Peeks at one byte without waiting: 1 when data waits, 0 when the peer closed, -1 otherwise
// with error set to the failure (0 when there is simply nothing yet).
int PeekOne(int socket, int& error);

struct PollEntry {
    int socket = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;  // results
    bool writable = false;
    bool failed = false;
    bool invalid = false;  // not an open socket (closed behind our back)
};
// Waits at most timeoutMs (-1: no limit) until an entry is ready; fills in the results and
// returns how many entries are ready (0 on time-out or an interrupted wait).
int PollSockets(std::vector<PollEntry>& entries, int timeoutMs);

// Lets another thread end a PollSockets wait: its socket is polled for reading.
class WakeChannel {
public:
    WakeChannel();
    ~WakeChannel();
    WakeChannel(const WakeChannel&) = delete;
    WakeChannel& operator=(const WakeChannel&) = delete;
    int socket() const { return read_; }
    void signal();  // from any thread
    void drain();   // after the wait saw it readable

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace vk
