/*
 * Sends and receives UDP datagrams through one socket that is bound to a local port and watched by
 * the Reactor. Open creates and binds the socket and registers the watch, and the Reactor's
 * notifications reach HandleSocketMessage, which calls OnReceive, OnWriteReady or OnCloseSocket.
 * SendText and SendBuffer send to destination_, which SetLocation fills by resolving dotted or
 * host-name text. Receive reads one datagram and resolves its sender. Ports are kept in network
 * order and converted in the accessors. Failed socket calls are reported through SocketError,
 * which passes the Winsock number and text to OnError or, when OnError is unset, shows an error
 * dialog.
 */
#include "client/net/udp_socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/net/socket_calls.h"
#include "client/net/winsock_errors.h"

namespace vk {

TudpSocket::TudpSocket(Reactor& reactor, Dialogs& dialogs, NameResolver& resolver)
    : reactor_(reactor), dialogs_(dialogs), resolver_(resolver) {}

// Only a socket that is still held is unwatched and closed here, and nothing is reported, unlike
// Close.
TudpSocket::~TudpSocket() {
    if (held_) {
        reactor_.unwatch(socket_);
        sock::Close(socket_);
    }
}

int TudpSocket::sendport() const { return sock::FromNet16(sendportNet_); }
// The port is cut to 16 bits before it is stored: 70000 becomes 4464.
void TudpSocket::SetSendport(int port) { sendportNet_ = sock::ToNet16(static_cast<uint16_t>(port)); }
uint16_t TudpSocket::Port() const { return sock::FromNet16(portNet_); }
void TudpSocket::SetPort(uint16_t port) { portNet_ = sock::ToNet16(port); }

void TudpSocket::SetLocation(const std::string& location) {
    destination_.Location = location;
    ResolveAddress(destination_);
}

std::string TudpSocket::IPToText(uint32_t address) {
    unsigned char b[4];
    std::memcpy(b, &address, 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// Text that holds a NUL byte neither parses nor goes to the resolver. Text that fails both the
// dotted parse and the lookup leaves Addr 0 and Location "error", and SendBuffer then refuses to
// send. A host name keeps its text as Name. A dotted address gets a placeholder Name unless
// ReverseDNS asks for a lookup.
void TudpSocket::ResolveAddress(TudpAddress& a) {
    uint32_t dotted = 0;
    bool hasZero = a.Location.find('\0') != std::string::npos;
    if (hasZero || !sock::ParseDotted(a.Location, dotted)) {
        uint32_t found = 0;
        int error = 0;
        if (!hasZero && !a.Location.empty() && resolver_.hostByName(a.Location, found, error)) {
            a.Name = a.Location;
            a.Addr = found;
            a.IPText = IPToText(found);
        } else {
            a.Addr = 0;
            a.Name.clear();
            a.IPText.clear();
            a.Location = "error";
        }
        return;
    }
    a.Addr = dotted;
    a.IPText = IPToText(a.Addr);
    a.Name = "NO REVERSE DNS!";
    if (ReverseDNS) {
        std::string name;
        int error = 0;
        a.Name = resolver_.hostByAddr(a.Addr, name, error) ? name : "reverse dns lookup error";
    }
}

TudpAddress TudpSocket::Resolve(const std::string& text) {
    TudpAddress a;
    a.Location = text;
    ResolveAddress(a);
    a.Port = 0;
    return a;
}

// Binding to port 0 lets the system choose the port. If both the bind and the watch fail, the
// watch's error is the one reported, because it is set last. Any failure closes the socket again.
void TudpSocket::Open() {
    if (open_) Close();
    int s = sock::OpenUdp();
    if (s < 0) {
        // Reported like every other failure rather than thrown: no caller expects an exception.
        SocketError(WSASetLastErrorFromErrno());
        return;
    }
    socket_ = s;
    held_ = true;
    bool bound = sock::Bind(s, sock::Endpoint{0, portNet_}) == 0;  // any address
    if (!bound) WSASetLastErrorFromErrno();
    int error = reactor_.watch(s, kNotifyMask, [this](int, unsigned event, int err) {
        HandleSocketMessage(event, WinsockError(err));
    });
    if (error != 0) WSASetLastError(WinsockError(error));
    if (bound && error == 0) {
        open_ = true;
        return;
    }
    SocketError(WSAGetLastError());
    Close();
}

void TudpSocket::Close() {
    if (held_) {
        reactor_.unwatch(socket_);
        held_ = false;
        if (sock::Close(socket_) < 0) SocketError(WSASetLastErrorFromErrno());
    } else {
        // Closed already (or never opened): the number may belong to someone else by now.
        WSASetLastError(WSAENOTSOCK);
        SocketError(WSAENOTSOCK);
    }
    open_ = false;
}

// Longer text is cut to kMaxText bytes.
void TudpSocket::SendText(const std::string& text) {
    char buffer[kMaxText + 1] = {};
    int length = static_cast<int>(std::min<size_t>(text.size(), kMaxText));
    std::memcpy(buffer, text.data(), static_cast<size_t>(length));
    SendBuffer(buffer, length);
}

// length is both in and out: on success it holds the number of bytes sent, and on any failure it
// is unchanged. The checks run in a fixed order: the arguments, then the socket, then the
// destination.
void TudpSocket::SendBuffer(const void* buffer, int& length) {
    int error = 0;
    if (length < 0 || (buffer == nullptr && length > 0))
        error = WSAEFAULT;
    else if (!held_)
        error = WSAENOTSOCK;
    else if (destination_.Addr == 0)
        error = WSAEADDRNOTAVAIL;  // the system would take address 0 for this host
    if (error != 0) {
        WSASetLastError(error);
        SocketError(error);
        return;
    }
    const long n = sock::SendTo(socket_, buffer, static_cast<size_t>(length), sock::Endpoint{destination_.Addr, sendportNet_});
    if (n < 0) {
        bool wouldBlock = sock::WouldBlock(sock::LastError());
        SocketError(WSASetLastErrorFromErrno());
        // Turns the write notification back on, so that OnWriteReady can signal when to try again.
        if (wouldBlock) reactor_.reenable(socket_, Reactor::Write);
        return;
    }
    length = static_cast<int>(n);
}

// One byte of length is held back: a length of 10 reads at most 9 bytes, and a length of 0 or less
// reads nothing. sender.Port stays in network order, while lastSender_ keeps the port in host
// order. The read notification is turned back on after every attempt.
bool TudpSocket::Receive(void* buffer, int& length, TudpAddress& sender) {
    sender = TudpAddress{};
    sock::Endpoint from;
    long n = -1;
    size_t room = static_cast<size_t>(std::max(length - 1, 0));
    if (!held_) {
        WSASetLastError(WSAENOTSOCK);
    } else if (buffer == nullptr && room > 0) {
        WSASetLastError(WSAEFAULT);
    } else {
        // A longer datagram is cut to the room there is.
        n = sock::RecvFrom(socket_, buffer, room, from);
        if (n < 0) WSASetLastErrorFromErrno();
        reactor_.reenable(socket_, Reactor::Read);
    }
    if (n < 0) {
        SocketError(WSAGetLastError());
        sender.Location = "error receiving";
    } else {
        length = static_cast<int>(n);
        sender.Location = IPToText(from.addr);
        sender.Port = from.port;
        ResolveAddress(sender);
    }
    lastSender_ = sender;
    lastSender_.Port = sock::FromNet16(static_cast<uint16_t>(sender.Port));
    return n >= 0;
}

TudpAddress TudpSocket::ReceiveBuffer(void* buffer, int& length) {
    TudpAddress sender;
    Receive(buffer, length, sender);
    return sender;
}

std::string TudpSocket::ReceiveText(TudpAddress& sender) {
    char buffer[kMaxText + 1];
    int length = sizeof buffer;
    bool ok = Receive(buffer, length, sender);
    // Replaces the network-order port with the host-order copy.
    sender.Port = lastSender_.Port;
    // A failed receive gives no text (not the untouched buffer).
    return ok ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// An error word picks a text by event code. Its '+' prefix makes SocketError put the text in
// parentheses after the Winsock text.
void TudpSocket::HandleSocketMessage(unsigned event, int errorWord) {
    if (errorWord != 0) {
        const char* text;
        switch (event) {
        case 1: text = "+Error while receiving."; break;
        case 2: text = "+Error while sending."; break;
        case 4: text = "+Error OOB."; break;
        case 8: text = "+Error while accepting incoming connection."; break;
        case 16: text = "+Error while connecting."; break;
        case 32: text = "+Error while disconnecting."; break;
        default: text = "+Undefined error."; break;
        }
        SocketError(WSAGetLastError(), text);
        return;
    }
    const TeventProc* handler = nullptr;
    switch (event) {
    case Reactor::Read: handler = &OnReceive; break;
    case Reactor::Write: handler = &OnWriteReady; break;
    case Reactor::Close: handler = &OnCloseSocket; break;
    default: return;
    }
    if (*handler) {
        // A copy is called, so a handler that reassigns its own event during the call does not
        // destroy the function that is running.
        TeventProc call = *handler;
        call(*this);
    }
}

// Each error is reported once: to OnError when it is set, otherwise as a dialog. The number also
// appears as six hex digits: 10038 gives "002736".
void TudpSocket::SocketError(int number, const std::string& text) {
    std::string message;
    if (text.empty())
        message = WinsockErrorText(number);
    else if (text[0] == '+')
        message = WinsockErrorText(number) + " (" + text.substr(1) + ").";
    else
        message = text;
    if (OnError) {
        OnError(message, number);
        return;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(number));
    BoxRequest box;
    box.kind = BoxKind::Error;
    box.text = "Ugh I got an Error, and you don't write error handlers\r\nShame on you !!!!. Take a look at it :\r\n" +
               message + " (error number : 0x" + hex + ")." + "\r\n" + "Assign an OnError event handler !!!";
    dialogs_.show(box);
}

}  // namespace vk
