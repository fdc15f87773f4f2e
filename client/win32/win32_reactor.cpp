/*
 * Drives socket readiness and timers through a hidden message-only window. WSAAsyncSelect posts
 * socket events, SetTimer posts WM_TIMER, and wake and inbox requests are posted messages, so all
 * of them run on the thread's message loop and reach the base class through ready, timerFired,
 * woken and inboxArrived. A socket whose interest changes gets a posted probe, a zero-timeout
 * select of its present state. A connection broken with an error is held in brokenWith_ until the
 * data already waiting has been read.
 */
#include "client/win32/win32_reactor.h"

namespace vk::win32 {

namespace {

constexpr char kClass[] = "VkReactor";
constexpr UINT kSocketMsg = WM_APP + 1;  // wParam socket, lParam event and error (WSAAsyncSelect)
constexpr UINT kWakeMsg = WM_APP + 2;
constexpr UINT kInboxMsg = WM_APP + 3;
constexpr UINT kProbeMsg = WM_APP + 4;   // wParam socket

// The int goes through unsigned before widening to SOCKET, so it is not sign-extended.
SOCKET Handle(int socket) { return static_cast<SOCKET>(static_cast<unsigned>(socket)); }

bool DataWaiting(int socket) {
    u_long n = 0;
    return ioctlsocket(Handle(socket), FIONREAD, &n) == 0 && n > 0;
}

}  // namespace

Win32Reactor::Win32Reactor() {
    WSADATA data;
    winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // The class is registered once per process and shared by every reactor; the window procedure
    // finds its reactor through GWLP_USERDATA.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassExA(&wc);
        registered = true;
    }
    // HWND_MESSAGE makes a window that is never shown and only receives messages; this reactor is
    // passed as the creation parameter.
    window_ = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), this);
}

Win32Reactor::~Win32Reactor() {
    releaseWaiting();
    // Stops notifications for every selected socket, so none are posted to the window about to be
    // destroyed.
    for (const auto& [socket, events] : selected_) WSAAsyncSelect(Handle(socket), window_, 0, 0);
    // The window's timers go with it.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    if (winsock_) WSACleanup();
}

LRESULT CALLBACK Win32Reactor::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        // WM_NCCREATE arrives before WM_CREATE and carries the creation parameter; storing it here
        // lets later messages find the reactor.
        SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Reactor*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (!self) return DefWindowProcA(w, msg, wp, lp);
    switch (msg) {
    case kSocketMsg: {
        const int socket = static_cast<int>(wp);
        const unsigned event = WSAGETSELECTEVENT(lp);
        const int error = WSAGETSELECTERROR(lp);
        if ((event & FD_CLOSE) && error != 0) {
            // A broken connection: the system has its error only in this message (a receive
            // now reads an orderly end). Data that came before the break is read first.
            self->brokenWith_[socket] = error;
            self->probe(socket);
        } else {
            // Read covers accept and an orderly close, write covers connect, and a nonzero error
            // marks failure.
            self->ready(socket, (event & (FD_READ | FD_ACCEPT | FD_CLOSE)) != 0,
                        (event & (FD_WRITE | FD_CONNECT)) != 0, error != 0);
        }
        self->deliver();
        return 0;
    }
    case kProbeMsg:
        self->probe(static_cast<int>(wp));
        self->deliver();
        return 0;
    case kWakeMsg:
        self->woken();
        return 0;
    case kInboxMsg:
        self->inboxArrived();
        return 0;
    case WM_TIMER:
        // armTimer uses the reactor's TimerId as the Win32 timer id, so wParam maps straight back.
        self->timerFired(static_cast<TimerId>(wp));
        return 0;
    default:
        return DefWindowProcA(w, msg, wp, lp);
    }
}

void Win32Reactor::armTimer(TimerId id, uint32_t periodMs) {
    SetTimer(window_, static_cast<UINT_PTR>(id), periodMs, nullptr);
}

void Win32Reactor::disarmTimer(TimerId id) { KillTimer(window_, static_cast<UINT_PTR>(id)); }

void Win32Reactor::postInbox() { PostMessageA(window_, kInboxMsg, 0, 0); }

void Win32Reactor::postWake() { PostMessageA(window_, kWakeMsg, 0, 0); }

void Win32Reactor::interestChanged(int socket, bool read, bool write) {
    long events = 0;
    if (read) events |= FD_READ | FD_ACCEPT | FD_CLOSE;
    if (write) events |= FD_WRITE | FD_CONNECT;
    // The base class tells every update; the system is asked again only on a change (each
    // call would post its notifications anew).
    auto it = selected_.find(socket);
    // E.g. asking for read twice in a row calls WSAAsyncSelect only the first time.
    if (it != selected_.end() && it->second == events) return;
    if (events) {
        selected_[socket] = events;
    } else {
        if (it != selected_.end()) selected_.erase(it);
        // Dropping all interest also forgets a pending broken-connection error.
        brokenWith_.erase(socket);
    }
    // Zero events with message 0 cancels the socket's notifications; any call also puts the socket
    // into non-blocking mode.
    WSAAsyncSelect(Handle(socket), window_, events ? kSocketMsg : 0, events);
    // A probe is posted so the socket's present state is checked at once, not only on later
    // events.
    if (events) PostMessageA(window_, kProbeMsg, static_cast<WPARAM>(socket), 0);
}

void Win32Reactor::probe(int socket) {
    if (auto broken = brokenWith_.find(socket); broken != brokenWith_.end()) {
        // Waiting data is reported as readable first; the close with its error follows once a
        // probe finds nothing left to read.
        if (DataWaiting(socket)) {
            ready(socket, true, false, false);
        } else {
            const int error = broken->second;
            brokenWith_.erase(broken);
            notify(socket, Close, error);
        }
        return;
    }
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(Handle(socket), &readable);
    FD_SET(Handle(socket), &writable);
    FD_SET(Handle(socket), &failed);
    timeval now{0, 0};
    // A zero timeout makes this a poll: no readiness or a select error reports nothing.
    if (select(0, &readable, &writable, &failed, &now) <= 0) return;
    ready(socket, FD_ISSET(Handle(socket), &readable) != 0, FD_ISSET(Handle(socket), &writable) != 0,
          FD_ISSET(Handle(socket), &failed) != 0);
}

}  // namespace vk::win32
