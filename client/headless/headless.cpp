/*
 * Runs the program without a window: standard input drives it through console commands, and
 * changes are printed to standard output. RunHeadless builds the platform ports and the app,
 * starts it up and creates its windows, then loops on the reactor. A 20 ms timer polls the console
 * and carries out end requests, and each turn of the loop syncs the windows and prints what
 * changed. Message boxes are answered from a queue that the answer command fills, and a handler
 * that throws becomes an error box.
 */
#include "client/headless/headless.h"

#include <atomic>
#include <deque>
#include <functional>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "client/app/form1.h"
#include "client/headless/control_language.h"
#include "client/headless/printer.h"
#include "platform/priority.h"
#include "platform/shell.h"
#include "common/text.h"
#include "platform/console_input.h"
#include "platform/poll_reactor.h"

namespace vk {

namespace {

// Atomic so that the end-request callback can set it while the timer reads and clears it with
// exchange.
std::atomic<bool> g_closeRequested{false};

void OnEndRequested() { g_closeRequested = true; }

class ConsoleDialogs final : public Dialogs {
public:
    // Never waits for input: the answer is the box's default unless the queued answer is one of
    // the box's buttons.
    BoxButton show(const BoxRequest& box) override {
        // Lets pending window changes print first, so the box line follows the output that led to
        // it.
        if (beforeShow) beforeShow();
        BoxButton answer = box.defaultButton;
        if (!answers.empty()) {
            // A queued answer the box does not offer is used up all the same: the script
            // meant it for this box.
            const BoxButton queued = answers.front();
            answers.pop_front();
            for (BoxButton b : box.buttons)
                if (b == queued) answer = queued;
        }
        std::cout << "[box] " << EscapeLine(box.text) << " -> " << ButtonName(answer) << std::endl;
        return answer;
    }
    std::function<void()> beforeShow;
    std::deque<BoxButton> answers;
};

// The words of the first console, kept as shorthands: each does what its menu item or
// button does (without asking whether the item is enabled, as they always did).
bool Shorthand(TForm1& app, const std::string& cmd, const std::string& arg) {
    // Runs the named handler through the window set's run wrapper, so a throw becomes an error
    // box; a missing or empty handler is ignored.
    auto fire = [&](FormId form, const char* component, Event e) {
        const WindowDef& w = app.window(form);
        if (const auto* h = w.handler(component, e); h && *h) app.windows.run(*h);
    };
    if (cmd == "listen") fire(FormId::Main, "Mlisten", Event::Click);
    else if (cmd == "close") fire(FormId::Main, "Mclose", Event::Click);
    else if (cmd == "cancel") fire(FormId::Main, "MCancellisten", Event::Click);
    else if (cmd == "connect") {
        if (!arg.empty()) app.Form1.IPAddr.text = arg;
        app.windows.run([&] { app.ConnectClick(); });
    } else if (cmd == "quit") fire(FormId::Main, "Mquit", Event::Click);
    else if (cmd == "exit") app.windows.close(app.window(FormId::Main), true);
    else if (cmd == "about") fire(FormId::Main, "mabout", Event::Click);
    else if (cmd == "showcfg") fire(FormId::Main, "Mshowconfig", Event::Click);
    else if (cmd == "errors") fire(FormId::Main, "Mshowerrors", Event::Click);
    else if (cmd == "serverinfo") fire(FormId::Main, "MServerinfo", Event::Click);
    else if (cmd == "blocked") fire(FormId::Main, "Mblockedservers", Event::Click);
    else if (cmd == "toggle") {
        if (!arg.empty()) app.blockedIPs.servip.text = arg;
        fire(FormId::BlockedIPs, "blockserv", Event::Click);
    } else if (cmd == "unblock") {
        // An empty argument clears the selection with -1; text that is not a number gives 0
        // through atoi.
        app.blockedIPs.srvlist.itemIndex = arg.empty() ? -1 : std::atoi(arg.c_str());
        fire(FormId::BlockedIPs, "Unblockip", Event::Click);
    } else if (cmd == "priority") {
        app.Form1.priolist.itemIndex = std::atoi(arg.c_str());
        fire(FormId::Main, "priolist", Event::Change);
    } else if (cmd == "bgcheck") {
        // Any argument other than "off", none included, checks the box before the handler runs.
        app.Form1.bgcheck.checked = arg != "off";
        fire(FormId::Main, "bgcheck", Event::Click);
    } else if (cmd == "clear") fire(FormId::Main, "Button4", Event::Click);
    else return false;
    return true;
}

// Reads standard input without waiting and runs each complete line; a `wait` holds the
// following lines back until its time is up, while events go on being served.
class ConsoleInput {
public:
    ConsoleInput(TForm1& app, ControlLanguage& language, Printer& printer, Clock& clock)
        : app_(app), language_(language), printer_(printer), clock_(clock) {}

    void poll() {
        if (!eof_) {
            // After end of input, lines already buffered are still run.
            eof_ = !ReadAvailableInput(pending_);
            // A partial line longer than 64 KiB is dropped, so input without newlines cannot grow
            // the buffer without limit.
            if (pending_.size() > 65536 && pending_.find('\n') == std::string::npos) pending_.clear();
        }
        if (waiting_) {
            // A signed difference lets the 32-bit tick count wrap: a waitEnd of 0x10 and a current
            // tick of 0xFFFFFFF0 give -32, so the wait goes on.
            if (static_cast<int32_t>(clock_.tickCount() - waitEnd_) < 0) return;
            waiting_ = false;
            // The wait's own completion is printed only when it ends, before any later line runs.
            complete("= ok");
        }
        size_t nl;
        // Stops at a new wait so that the following lines stay queued, and stops once the app has
        // terminated.
        while (!waiting_ && (nl = pending_.find('\n')) != std::string::npos && !app_.terminated) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            run(line);
        }
    }

private:
    // Syncs and prints pending changes before the completion line, so a command's output comes
    // before its "=" line.
    void complete(const std::string& line) {
        app_.windows.sync(true);
        printer_.print();
        std::cout << line << std::endl;
    }

    // The first word chooses between shorthand and control language; the rest, without leading
    // whitespace, is the shorthand's argument.
    void run(const std::string& line) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd;
        std::getline(in >> std::ws, arg);
        // A blank line is skipped without echo or completion.
        if (cmd.empty()) return;
        std::cout << "> " << EscapeLine(line) << std::endl;
        if (Shorthand(app_, cmd, arg)) {
            complete("= ok");
            return;
        }
        const ControlLanguage::Result r = language_.run(line);
        // A wait stores its deadline and prints nothing yet; poll completes it later.
        if (r.waitMs >= 0) {
            waiting_ = true;
            waitEnd_ = clock_.tickCount() + static_cast<uint32_t>(r.waitMs);
            return;
        }
        complete(r.completion);
    }

    TForm1& app_;
    ControlLanguage& language_;
    Printer& printer_;
    Clock& clock_;
    std::string pending_;
    bool eof_ = false;
    bool waiting_ = false;
    uint32_t waitEnd_ = 0;
};

}  // namespace

int RunHeadless(int /*argc*/, char** /*argv*/) {
    PollReactor reactor;
    ConsoleDialogs dialogs;
    SteadyClock clock;
    PosixShell shell;
    ProcProcesses processes;
    NicePriority priority;
    RouterPortMapper mapper;
    TForm1 app(AppPorts{reactor, dialogs, clock, shell, processes, priority, NameResolver::system(), "", &mapper});
    Printer printer(app.windows, std::cout);
    bool printing = false;  // nothing is printed before the windows are being created
    dialogs.beforeShow = [&] {
        if (printing) printer.print();
    };
    // A handler that fails is reported in a box, as the windowed program does, and the
    // program goes on.
    app.windows.run = [&](const std::function<void()>& h) {
        try {
            h();
        } catch (const std::exception& e) {
            ShowBox(dialogs, BoxKind::Error, e.what());
        } catch (...) {
            ShowBox(dialogs, BoxKind::Error, "unknown failure");
        }
    };

    std::cout << "WDNplyr (headless): game folder " << app.gameFolder() << std::endl;
    try {
        // A false Startup ends the program with its exit code before any window exists or the
        // end-request callback is installed.
        if (!app.Startup()) {
            std::cout << "WDNplyr: ended (exit status " << app.exitCode << ")" << std::endl;
            return app.exitCode;
        }
        OnEndRequest(OnEndRequested);

        printing = true;
        // Prints after each form is created, so each form's creation output comes before the next
        // form's.
        app.CreateWindows([&](FormId) { printer.print(); });
        if (!app.terminated) app.windows.sync(true);
        printer.print();
    } catch (...) {
        ShowBox(dialogs, BoxKind::Error, "Something definitely wrong...");
        app.Shutdown([&] { reactor.processEvents(50); });
        std::cout << "WDNplyr: ended (exit status 1)" << std::endl;
        return 1;
    }

    ControlLanguage language(app.windows, dialogs.answers);
    ConsoleInput input(app, language, printer, clock);
    // Console input is served from the timer, so commands run between other reactor events and
    // stop once the app has terminated.
    const Reactor::TimerId timer = reactor.startTimer(20, [&] {
        if (g_closeRequested.exchange(false)) app.windows.close(app.window(FormId::Main), true);
        if (!app.terminated) input.poll();
    });
    // Each pass lets the reactor process events, then syncs and prints what those events changed.
    while (!app.terminated) {
        reactor.processEvents(200);
        app.windows.sync(true);
        printer.print();
    }
    // The timer stops before shutdown so that no command runs during it; the last print shows what
    // shutdown changed.
    reactor.stopTimer(timer);
    app.Shutdown([&] { reactor.processEvents(50); });
    printer.print();
    std::cout << "WDNplyr: ended (exit status " << app.exitCode << ")" << std::endl;
    return app.exitCode;
}

}  // namespace vk
