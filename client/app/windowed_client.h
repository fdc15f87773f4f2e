#pragma once
// The program with windows, whichever toolkit draws them: TForm1 with the system's own ports,
// the windows built in their order of creation (each as soon as the logic has created its
// form), every window redrawn after each handler, each round of socket and thread events and
// before each message box, and the end on a stop request. A front end supplies only its
// widgets, its message boxes and its event loop.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "client/app/form1.h"
#include "client/core/binder_base.h"
#include "client/portmap/port_mapping.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/loop_reactor.h"
#include "platform/priority.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/stop_signal.h"

namespace vk {

inline constexpr size_t kFormCount = static_cast<size_t>(FormId::Count);

// Ports that tests may replace; null members are the real ones (but for the port mapping).
struct WindowedOptions {
    std::string gameFolder;  // "" = the folder of this executable
    Shell* shell = nullptr;
    Processes* processes = nullptr;
    ProcessPriority* priority = nullptr;
    Clock* clock = nullptr;
    Dialogs* dialogs = nullptr;  // null = the front end's message boxes
    // The router's port mapping. Null asks no router: the program itself passes the real one,
    // so that no test of the windows can reach a router on the machine's network.
    PortMapperPort* portMapper = nullptr;
};

class WindowedClientBase {
public:
    virtual ~WindowedClientBase();
    WindowedClientBase(const WindowedClientBase&) = delete;
    WindowedClientBase& operator=(const WindowedClientBase&) = delete;

    // Start-up and the windows. False when the program ends here (its message has been shown).
    bool start();
    // Serves events until the program is told to end, then shuts down; returns the exit code.
    int run();
    // The end of the program: check threads, blocked list, held files. Runs once.
    void shutdown();
    // Ctrl+C and the stop signals end the program as Quit does, without asking (nobody may be
    // there to answer), so the shutdown still saves what it saves. Given back at the end.
    void endOnStopRequests();
    int exitCode() const { return app_->exitCode; }

    TForm1& app() { return *app_; }
    // Window ids in the order they were built.
    const std::vector<FormId>& creationOrder() const { return order_; }

protected:
    WindowedClientBase(LoopReactor& reactor, WindowBoxes& boxes, BinderBase& binder);
    // Makes TForm1 and ties it to the windows; from the front end's constructor, once its
    // reactor, boxes and binder are made.
    void begin(const WindowedOptions& options);
    // Shuts down and takes the windows down, last created first; from the front end's
    // destructor, while its widgets and event loop still work.
    void end();
    // Ends as Quit does, without asking: a stop request, or the user's session ending.
    void endWithoutAsking();

    // ---- what a front end supplies ----
    virtual void buildWindow(FormId id) = 0;
    virtual bool hasWindow(FormId id) const = 0;
    virtual void destroyWindow(FormId id) = 0;
    // Serves events until quitLoop() or, at the latest, until the handler that ended the
    // program returns.
    virtual void runLoop() = 0;
    virtual void quitLoop() = 0;
    // Serves what comes within ms (the shutdown's waits for threads).
    virtual void serveEvents(int ms) = 0;
    // Closes a message box that waits for an answer, as Escape does.
    virtual void closeBoxes() {}

private:
    void created(FormId id);
    void failed();
    void showError(const std::string& text);

    LoopReactor& loop_;  // the front end's reactor, boxes and binder
    WindowBoxes& boxes_;
    BinderBase& bound_;
    SteadyClock steadyClock_;
    PosixShell shell_;
    ProcProcesses processes_;
    NicePriority priority_;
    NoPortMapper noPortMapper_;
    std::unique_ptr<TForm1> app_;
    std::vector<FormId> order_;
    std::unique_ptr<StopSignal> stop_;
    bool started_ = false;
    bool shutDown_ = false;
    bool looping_ = false;
};

}  // namespace vk
