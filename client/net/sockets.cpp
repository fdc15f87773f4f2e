#include "client/net/sockets.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "client/net/socket_calls.h"
#include "client/net/winsock_errors.h"

namespace vk {

TSockets::TSockets(Reactor& reactor, NameResolver& resolver) : reactor_(reactor), resolver_(resolver) {}

TSockets::~TSockets() {
    if (acceptPause_ != 0) reactor_.stopTimer(acceptPause_);
    for (int socket : held_) {
        reactor_.unwatch(socket);
        sock::Close(socket);
    }
}

uint16_t TSockets::PortNumber(const std::string& port) {
    if (!port.empty() && port.find('\0') == std::string::npos) {
        uint16_t found = 0;
        if (sock::ServicePort(port, found)) return found;
        // Plain decimal only: a sign, hex or a number past 65535 is not a port.
        if (port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) {
            unsigned long value = std::stoul(port);
            if (value <= 65535) return sock::ToNet16(static_cast<uint16_t>(value));
        }
    }
    WSASetLastError(WSANO_DATA);  // what a failed service lookup leaves behind
    throw std::invalid_argument("not a port: " + port);
}

std::string TSockets::EventName(unsigned event) {
    switch (event) {
    case Reactor::Read: return "FD_READ";
    case Reactor::Write: return "FD_WRITE";
    case Reactor::Accept: return "FD_ACCEPT";
    case Reactor::Connect: return "FD_CONNECT";
    case Reactor::Close: return "FD_CLOSE";
    default: return "";
    }
}

void TSockets::Trace(const std::string& line) {
    if (OnDebugTrace) OnDebugTrace(line);
}

void TSockets::SocketError(int socket, const std::string& step, int error) {
    ErrorOccurred = true;
    Trace(step + " " + std::to_string(error));
    if (OnErrorOccurred) OnErrorOccurred(*this, socket, error, WinsockErrorText(error));
}

void TSockets::Watch(int socket, unsigned mask) {
    int error = reactor_.watch(socket, mask, [this](int s, unsigned event, int err) {
        HandleSocketMessage(s, event, WinsockError(err));
    });
    if (error != 0) WSASetLastError(WinsockError(error));
}

void TSockets::Forget(int socket) {
    if (socket >= 0) reactor_.unwatch(socket);
}

void TSockets::Release(int socket) {
    if (held_.erase(socket) == 0) return;
    reactor_.unwatch(socket);
    sock::Close(socket);
}

std::chrono::steady_clock::time_point TSockets::BlockingDeadline() const {
    using namespace std::chrono;
    return steady_clock::now() + seconds(Timeout > 0 ? std::min(Timeout, INT_MAX / 1000) : 0);
}

bool TSockets::WaitBlocking(int socket, bool forWrite, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const bool limited = Timeout > 0;
    if (deadline == steady_clock::time_point{}) deadline = BlockingDeadline();
    int n;
    blocking_ = true;
    for (;;) {
        int wait = -1;
        if (limited) wait = static_cast<int>(std::max<long long>(
            0, duration_cast<milliseconds>(deadline - steady_clock::now()).count()));
        n = sock::WaitReady(socket, forWrite, wait);
        if (n >= 0 || !sock::Interrupted(sock::LastError())) break;
    }
    blocking_ = false;
    if (n > 0) return true;
    if (n < 0) {
        WSASetLastErrorFromErrno();
        return false;
    }
    // Time is up: the call is cancelled. The timed-out event comes first and does not count as
    // an error of the component; the cancelled call then fails on its own.
    Trace("Blocking call timed out");
    if (OnErrorOccurred) OnErrorOccurred(*this, FSocket, WSAETIMEDOUT, "Blocking call timed out");
    WSASetLastError(WSAEINTR);
    return false;
}

int TSockets::BlockingConnect() {
    if (sock::Connect(FSocket, SockAddr) == 0) return 0;
    const int failure = sock::LastError();
    if (!sock::ConnectPending(failure) && !sock::Interrupted(failure)) {
        WSASetLastErrorFromErrno();
        return -1;
    }
    if (!WaitBlocking(FSocket, true)) return -1;
    const int error = sock::PendingError(FSocket);
    if (error != 0) {
        WSASetLastError(WinsockError(error));
        return -1;
    }
    return 0;
}

void TSockets::SConnect() {
    if (Port.empty() || IPAddr.empty()) return;
    try {
        uint16_t port = PortNumber(Port);
        uint32_t address = 0;
        if (!sock::ParseDotted(IPAddr, address)) {
            uint32_t found = 0;
            int error = 0;
            if (!resolver_.hostByName(IPAddr, found, error)) {
                WSASetLastError(error);
                return;  // an unknown host ends the connect quietly
            }
            address = found;
        }
        SockAddr = {address, port};
        addressKnown_ = true;

        // A socket left over from an earlier connect (a failed blocking attempt, a conversation
        // not closed) would otherwise stay open for the rest of the run.
        if (FSocket >= 0) Release(FSocket);
        FSocket = sock::OpenTcp();
        if (FSocket < 0)
            SocketError(-1, "SConnect (socket)", WSASetLastErrorFromErrno());
        else
            held_.insert(FSocket);

        if (NonBlocking) {
            Watch(FSocket, kConnectMask);
            if (!reactor_.watching(FSocket)) SocketError(FSocket, "WSAAsyncSelect", WSAGetLastError());
            if (sock::Connect(FSocket, SockAddr) < 0 && !sock::ConnectPending(sock::LastError())) {
                int error = sock::LastError();
                WSASetLastErrorFromErrno();
                // The outcome of a non-blocking connect always arrives as its notification,
                // even when the system knew it at once.
                if (FSocket >= 0) reactor_.notify(FSocket, Reactor::Connect, error);
            }
        } else if (BlockingConnect() < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            SocketError(FSocket, "SConnect", WSAGetLastError());
        }
    } catch (...) {
        ErrorOccurred = true;
        try {
            SocketError(FSocket, "Sconnect Exception", WSAGetLastError());
        } catch (...) {
            try {
                SocketError(FSocket, "==Sconnect exception handling: socketerror failed...", -1);
            } catch (...) {
            }
        }
    }
}

void TSockets::SListen() {
    if (Port.empty()) return;
    try {
        uint16_t port = PortNumber(Port);
        SockAddr = {0, port};  // any address
        addressKnown_ = true;

        // Listening again replaces the old listener; left open it would go on accepting
        // connections after CancelListen, which closes only the new one.
        // (The handle 0 left by CancelListen is no listener: descriptor 0 may be our connection.)
        if (listener_ >= 0) Release(listener_);
        listener_ = -1;
        FListenSocket = sock::OpenTcp();
        if (FListenSocket < 0) {
            SocketError(-1, "socket", WSASetLastErrorFromErrno());
        } else {
            held_.insert(FListenSocket);
            listener_ = FListenSocket;
            sock::AllowRebind(FListenSocket);
        }
        bool bound = sock::Bind(FListenSocket, SockAddr) == 0;
        if (!bound) SocketError(FListenSocket, "Bind", WSASetLastErrorFromErrno());
        if (!bound && FListenSocket >= 0) {
            // listen() here would bind an arbitrary port; Winsock refuses an unbound socket.
            WSASetLastError(WSAEINVAL);
            SocketError(FListenSocket, "Listen", WSAEINVAL);
        } else if (sock::Listen(FListenSocket, kListenBacklog) < 0) {
            SocketError(FListenSocket, "Listen", WSASetLastErrorFromErrno());
        }
        if (NonBlocking) {
            Watch(FListenSocket, kListenMask);
            if (!reactor_.watching(FListenSocket)) SocketError(FListenSocket, "WSAASyncSelect", WSAGetLastError());
        }
    } catch (...) {
        Trace("== EXCEPTION in Slisten ");
    }
}

int TSockets::SAccept() {
    sock::Endpoint peer;
    int socket = -1;
    if (listener_ < 0 || FListenSocket != listener_) {
        WSASetLastError(WSAENOTSOCK);  // never listened, or the listener is gone
    } else if (!NonBlocking) {
        if (WaitBlocking(FListenSocket, false)) {
            socket = sock::Accept(FListenSocket, peer);
            if (socket < 0) WSASetLastErrorFromErrno();
        }
    } else {
        socket = sock::Accept(FListenSocket, peer);
        const int error = sock::LastError();
        if (socket < 0) WSASetLastErrorFromErrno();
        // Out of descriptors (or memory) the waiting connection stays queued and the listener
        // stays readable: accepting again at once would spin. Wait a little instead.
        if (socket < 0 && sock::OutOfResources(error))
            PauseAccepting();
        else
            reactor_.reenable(FListenSocket, Reactor::Accept);
    }
    // The new connection takes the connected handle; an earlier one stays open as it was.
    FSocket = socket;
    if (socket < 0) {
        SocketError(socket, "Accept", WSAGetLastError());
        return FSocket;
    }
    SockAddr = peer;
    addressKnown_ = true;
    held_.insert(socket);
    sock::NoDelay(socket);
    // The accepted connection reports to the same handlers as its listener.
    if (reactor_.watching(FListenSocket)) Watch(socket, kListenMask);
    return FSocket;
}

void TSockets::SClose() {
    SClose(FSocket);
    FSocket = -1;
}

void TSockets::SClose(int socket) {
    Forget(socket);
    // No blocking call can be waiting here: blocking calls do not run the event loop.
    bool held = socket != listener_ && held_.erase(socket) != 0;
    if (held) {
        // Only the receive side: shutting down the send side would send an orderly end of
        // stream before the reset, and the peer would see that instead of the reset.
        sock::ShutdownReceive(socket);
        sock::ResetOnClose(socket);
        if (sock::Close(socket) < 0) SocketError(socket, "Disconnect (closesocket)", WSASetLastErrorFromErrno());
    } else {
        WSASetLastError(WSAENOTSOCK);  // nothing to close; never close a number we do not own
        SocketError(socket, "Disconnect (closesocket)", WSAENOTSOCK);
    }
    if (socket == FSocket) FSocket = -1;
}

void TSockets::PauseAccepting() {
    if (acceptPause_ != 0) return;
    const int listener = listener_;
    acceptPause_ = reactor_.startTimer(kAcceptPauseMs, [this, listener] {
        reactor_.stopTimer(acceptPause_);
        acceptPause_ = 0;
        if (listener_ == listener && listener >= 0) reactor_.reenable(listener, Reactor::Accept);
    });
}

void TSockets::CancelListen() {
    int socket = FListenSocket;
    if (socket >= 0 && socket == listener_) {
        Forget(socket);
        held_.erase(socket);
        listener_ = -1;
        sock::ShutdownBoth(socket);
        if (sock::Close(socket) < 0) SocketError(socket, "CancelListen (closesocket)", WSASetLastErrorFromErrno());
    } else {
        // Also after an earlier CancelListen: the handle is then 0, which must not be closed.
        WSASetLastError(WSAENOTSOCK);
        SocketError(socket, "CancelListen (closesocket)", WSAENOTSOCK);
    }
    FListenSocket = 0;
}

void TSockets::SetText(const std::string& text) { SetText(FSocket, text); }

void TSockets::SetText(int socket, const std::string& text) {
    long sent = -1;
    if (held_.count(socket) == 0) {
        WSASetLastError(WSAENOTSOCK);
    } else if (!NonBlocking) {
        // A blocking send takes all of the text, waiting for room as needed; the time-out is
        // for the whole send, or a slow reader could hold us here for ever.
        const auto deadline = BlockingDeadline();
        size_t done = 0;
        bool failed = false;
        for (;;) {
            const long n = sock::Send(socket, text.data() + done, text.size() - done);
            if (n >= 0) {
                done += static_cast<size_t>(n);
                if (done >= text.size()) break;
                continue;
            }
            const int error = sock::LastError();
            if (sock::Interrupted(error)) continue;
            if (sock::WouldBlock(error)) {
                if (WaitBlocking(socket, true, deadline)) continue;
            } else {
                WSASetLastErrorFromErrno();
            }
            failed = true;
            break;
        }
        sent = failed ? -1 : static_cast<long>(done);
    } else {
        sent = sock::Send(socket, text.data(), text.size());
        if (sent < 0) {
            const bool wouldBlock = sock::WouldBlock(sock::LastError());
            WSASetLastErrorFromErrno();
            if (wouldBlock) reactor_.reenable(socket, Reactor::Write);
        }
    }
    if (sent < 0) SocketError(socket, "SetText (Send)", WSAGetLastError());
}

int TSockets::Receive(int socket, char* buffer, int size) {
    if (held_.count(socket) == 0) {
        WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    if (!NonBlocking && !WaitBlocking(socket, false)) return -1;
    long n;
    do {
        n = sock::Recv(socket, buffer, static_cast<size_t>(size));
    } while (n < 0 && sock::Interrupted(sock::LastError()));
    if (n < 0) WSASetLastErrorFromErrno();
    reactor_.reenable(socket, Reactor::Read);
    return static_cast<int>(n);
}

std::string TSockets::GetText() { return GetText(FSocket); }

std::string TSockets::GetText(int socket) {
    if (socket == -1) return {};
    std::string buffer;
    int size = std::max(0, MaximumReceiveLength);
    try {
        buffer.assign(static_cast<size_t>(size) + 1, '\0');  // one more for the terminator
    } catch (const std::bad_alloc&) {
        WSASetLastError(WinsockError(sock::NoBufferError()));
        SocketError(socket, "GetText (Recv)", WSAGetLastError());
        return {};
    }
    int n = Receive(socket, buffer.data(), size);
    if (n < 0) {
        SocketError(socket, "GetText (Recv)", WSAGetLastError());
        return {};
    }
    buffer.resize(strnlen(buffer.data(), static_cast<size_t>(n)));  // text ends at a zero byte
    return buffer;
}

int TSockets::SReceive(int socket, char* buffer, int size) {
    if (socket == -1) return -1;
    int n;
    if (size < 0 || (buffer == nullptr && size > 0)) {
        WSASetLastError(WSAEFAULT);
        n = -1;
    } else {
        n = Receive(socket, buffer, size);
    }
    if (n < 0) SocketError(FSocket, "SReceive", WSAGetLastError());
    return n;
}

std::string TSockets::GetLocalPort(int socket) {
    sock::Endpoint address;
    return std::to_string(sock::LocalEndpoint(socket, address) ? sock::FromNet16(address.port) : 0);
}

// A connection its peer has already reset has no peer address any more; the address recorded
// when it was connected or accepted still names that peer.
bool TSockets::KnownPeer(int socket, sock::Endpoint& address) const {
    if (sock::PeerEndpoint(socket, address)) return true;
    if (socket < 0 || socket != FSocket || !addressKnown_) return false;
    address = SockAddr;
    return true;
}

std::string TSockets::GetPeerPort(int socket) {
    sock::Endpoint address;
    return std::to_string(KnownPeer(socket, address) ? sock::FromNet16(address.port) : 0);
}

std::string TSockets::GetPeerIPAddr(int socket) {
    sock::Endpoint address;
    if (!KnownPeer(socket, address)) return "0.0.0.0";
    return sock::Dotted(address.addr);
}

std::string TSockets::GetLocalIPAddr() {
    // The host name usually resolves to a loopback address here (127.0.1.1 in /etc/hosts), which
    // says nothing about where the computer sits: the first interface address does.
    for (uint32_t a : resolver_.interfaceAddresses()) {
        if ((sock::FromNet32(a) >> 24) == 127) continue;
        return sock::Dotted(a);
    }
    std::string name = resolver_.hostName();
    uint32_t found = 0;
    int error = 0;
    if (name.empty() || !resolver_.hostByName(name, found, error)) return "127.0.0.1";
    return sock::Dotted(found);
}

void TSockets::HandleSocketMessage(int socket, unsigned event, int errorWord) {
    if (errorWord > 10000) {
        SocketError(socket, EventName(event), errorWord);
        return;
    }
    const TSocketEvent* handler = nullptr;
    switch (event) {
    case Reactor::Read: handler = &OnDataAvailable; break;
    case Reactor::Write: handler = &OnDataNeeded; break;
    case Reactor::Accept: handler = &OnSessionAvailable; break;
    case Reactor::Connect: handler = &OnSessionConnected; break;
    case Reactor::Close: handler = &OnSessionClosed; break;
    default: return;
    }
    if (*handler) {
        TSocketEvent call = *handler;  // the handler may replace itself
        call(*this, socket);
    }
}

}  // namespace vk
