#pragma once
// The windowed client on Windows: TForm1 with the Win32 Reactor, MessageBoxA boxes and the
// windows built from their definitions. The windows are built in their order of creation, each
// as soon as the logic has created its form; every control's notification goes to its handler
// and every window is redrawn after each handler, each round of socket and thread events, and
// before each message box.
#include <winsock2.h>  // before windows.h, for the sockets of the client
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/form1.h"
#include "platform/priority.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "client/win32/binder.h"
#include "client/win32/message_loop.h"
#include "client/win32/win32_dialogs.h"
#include "client/win32/win32_reactor.h"

namespace vk::win32 {

inline constexpr size_t kFormCount = static_cast<size_t>(FormId::Count);

class Win32FrontEnd {
public:
    Win32FrontEnd(TForm1& app, Win32Reactor& reactor, Win32Dialogs& dialogs);
    ~Win32FrontEnd();
    Win32FrontEnd(const Win32FrontEnd&) = delete;
    Win32FrontEnd& operator=(const Win32FrontEnd&) = delete;

    // The hook for TForm1::CreateWindows: builds the window of the form just created.
    void created(FormId id);
    // The window of a form (null until the logic has created it).
    HWND window(FormId id) const { return windows_[static_cast<size_t>(id)]; }
    // Window ids in the order they were built.
    const std::vector<FormId>& creationOrder() const { return order_; }
    Binder& binder() { return binder_; }

private:
    TForm1& app_;
    Win32Reactor& reactor_;
    Win32Dialogs& dialogs_;
    Binder binder_;
    std::array<HWND, kFormCount> windows_{};
    std::vector<FormId> order_;
};

// Ports that tests may replace; null members are the real ones (but for the port mapping).
struct WindowedOptions {
    std::string gameFolder;  // "" = the folder of this executable
    Shell* shell = nullptr;
    Processes* processes = nullptr;
    ProcessPriority* priority = nullptr;
    Clock* clock = nullptr;
    Dialogs* dialogs = nullptr;  // null = message boxes
    // The router's port mapping. Null asks no router: the program itself passes the real one,
    // so that no test of the windows can reach a router on the machine's network.
    PortMapperPort* portMapper = nullptr;
};

// The whole program with windows.
class WindowedClient {
public:
    explicit WindowedClient(WindowedOptions options = {});
    ~WindowedClient();
    WindowedClient(const WindowedClient&) = delete;
    WindowedClient& operator=(const WindowedClient&) = delete;

    // Start-up and the windows. False when the program ends here (its message has been shown).
    bool start();
    // Serves messages until the program is told to end, then shuts down; returns the exit code.
    int run();
    // The end of the program: check threads, blocked list, held files. Runs once.
    void shutdown();
    int exitCode() const { return app_->exitCode; }

    TForm1& app() { return *app_; }
    Win32FrontEnd& ui() { return *ui_; }
    Win32Reactor& reactor() { return reactor_; }
    Win32Dialogs& dialogs() { return dialogs_; }

private:
    void failed();

    Win32Reactor reactor_;
    Win32Dialogs dialogs_;
    // The system's own ports (on Windows: ShellExecuteA, Toolhelp32, SetPriorityClass).
    SteadyClock steadyClock_;
    PosixShell shell_;
    ProcProcesses processes_;
    NicePriority priority_;
    NoPortMapper noPortMapper_;
    std::unique_ptr<TForm1> app_;
    std::unique_ptr<Win32FrontEnd> ui_;
    bool started_ = false;
    bool shutDown_ = false;
};

}  // namespace vk::win32
