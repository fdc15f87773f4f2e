#include "platform/stop_signal.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>

namespace vk {

namespace {

std::atomic<SOCKET> gSender{INVALID_SOCKET};
HANDLE gReleased = nullptr;  // set once the program is done with the request
// A console that is closing, a logoff or a shutdown ends the process soon after the handler
// returns: it waits this long for the program's own end.
constexpr DWORD kEndWaitMs = 4500;

// Runs on a thread of the system's.
BOOL WINAPI OnControl(DWORD type) {
    const SOCKET s = gSender.load();
    if (s == INVALID_SOCKET) return FALSE;
    char byte = 1;
    ::send(s, &byte, 1, 0);
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && gReleased) WaitForSingleObject(gReleased, kEndWaitMs);
    return TRUE;
}

SOCKET Handle(int s) { return static_cast<SOCKET>(static_cast<unsigned>(s)); }

}  // namespace

StopSignal::StopSignal() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    // A datagram from one loopback socket to the other: the loop's end is a socket it can watch.
    SOCKET in = ::socket(AF_INET, SOCK_DGRAM, 0), out = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    u_long nonBlocking = 1;
    const bool made = in != INVALID_SOCKET && out != INVALID_SOCKET &&
                      ::bind(in, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                      ::getsockname(in, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
                      ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                      ::ioctlsocket(in, FIONBIO, &nonBlocking) == 0 &&
                      ::ioctlsocket(out, FIONBIO, &nonBlocking) == 0;
    SOCKET none = INVALID_SOCKET;
    if (!made || !gSender.compare_exchange_strong(none, out)) {
        if (in != INVALID_SOCKET) ::closesocket(in);
        if (out != INVALID_SOCKET) ::closesocket(out);
        WSACleanup();
        return;
    }
    socket_ = static_cast<int>(in);
    sender_ = static_cast<int>(out);
    if (gReleased) ResetEvent(gReleased);
    else gReleased = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

StopSignal::~StopSignal() {
    if (socket_ < 0) return;
    SetConsoleCtrlHandler(OnControl, FALSE);
    gSender = INVALID_SOCKET;
    if (gReleased) SetEvent(gReleased);
    ::closesocket(Handle(socket_));
    ::closesocket(Handle(sender_));
    // The event stays for the next holder: a handler may still be returning from its wait.
    WSACleanup();
}

bool StopSignal::take() {
    if (socket_ < 0) return false;
    bool came = false;
    char buf[16];
    while (::recv(Handle(socket_), buf, sizeof buf, 0) > 0) came = true;
    return came;
}

}  // namespace vk
