#pragma once
// A TForm1 over test ports in a fixture game folder: a real poll reactor (check threads report
// through it), scripted boxes, a virtual clock for the main thread's waits, fixed process
// tables and a resolver that answers loopback without asking any name server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/app/form1.h"
#include "client/core/cipher_names.h"
#include "platform/dialogs.h"
#include "platform/poll_reactor.h"
#include "platform/processes.h"
#include "tests/core_checks/game_folder.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/table_resolver.h"

namespace vk::test {

class RecordingShell final : public Shell {
public:
    int ShellExecute(const std::string& verb, const std::string& file, const std::string&, const std::string& dir) override {
        calls.push_back(verb + " " + file + " in " + dir);
        return 42;
    }
    std::vector<std::string> calls;
};

class RecordingPriority final : public ProcessPriority {
public:
    std::string SetPriorityClass(PriorityClass c) override {
        const char* name = c == PriorityClass::High ? "High" : c == PriorityClass::Realtime ? "Realtime"
                          : c == PriorityClass::Idle ? "Idle" : "Normal";
        set.push_back(name);
        return std::string("Chged priority to ") + name;
    }
    std::vector<std::string> set;
};

// The client's own program file as this system names it ("wdnplyr", "wdnplyr.exe").
inline std::string OwnProgram() { return BareName(OwnExecutablePattern()); }
// A running program's module path in folder, from its name pattern ("*/wdnplyr").
inline std::string ModulePath(const std::string& folder, const std::string& pattern) {
    return folder + pattern.substr(1);
}
inline std::vector<ProcessInfo> ClientAndCompanionRunning() {
    return {{100, {ModulePath("/games/vk", OwnExecutablePattern())}}, {101, {ModulePath("/games/vk", CompanionPattern())}}};
}

// A resolver for which every name is this machine.
inline TableResolver LoopbackResolver() {
    return TableResolver().knowsEveryName("127.0.0.1").knowsEveryAddressAs("localhost");
}

// The game folder of a complete installation; port is the Port= value of mplayer.ini.
inline void Installation(GameFolder& g, int port, bool rgb = true) {
    g.file("volkarmmp.exe", "MZ the game")
        .file("wdnhelp.exe", "companion")
        .file(OwnProgram(), "the client")
        .file("mplayer.ini", "[KnownServers]\r\n[MetaServers]\r\nServer=192.0.2.1 6001\r\nPort=" + std::to_string(port) + "\r\n")
        .file("data\\fmparam3.dat", "FMPARAM3 camel")
        .file("data\\acspecs1.dat", "ACSPECS1 specs")
        // Tests ask no router on the machine's network to open a port.
        .file("WDNplyr-settings.txt", "PortMapping=off\r\n");
    for (int i = 0; i < 5; ++i) g.file("data\\volkar" + std::to_string(i) + ".ted", "terrain " + std::to_string(i));
    if (rgb) g.file("rgb.txt", "");
}

// A raw loopback connection standing in for the secure server (or a stranger), from the given
// loopback address.
struct LoopbackPeer {
    explicit LoopbackPeer(int port, const char* from = nullptr)
        : peer(ConnectFrom(from ? from : "127.0.0.1", static_cast<uint16_t>(port))), connected(peer.valid()) {}
    void send(const std::string& s) { EXPECT_EQ(Send(peer, s), static_cast<long>(s.size())); }
    // Takes what has arrived into received; true once the client has closed its end.
    bool closedByClient() {
        std::string got;
        for (;;) {
            const long n = Recv(peer, got, 512, true);
            if (n == 0 || (n < 0 && LastError() == 10054)) return true;
            if (n < 0) return false;
            received += got;
        }
    }
    // The next answer (up to and with its terminator 0xC8) once it has arrived, else "".
    std::string answer() {
        closedByClient();
        const size_t end = received.find('\xC8');
        if (end == std::string::npos) return {};
        std::string a = received.substr(0, end + 1);
        received.erase(0, end + 1);
        return a;
    }
    // A closing abort (RST) instead of the orderly end.
    void reset() {
        ResetOnClose(peer);
        peer = Peer();
    }
    Peer peer;
    bool connected = false;
    std::string received;
};

struct AppHarness {
    explicit AppHarness(GameFolder& g) : game(g) {
        processes.table = ClientAndCompanionRunning();
    }
    TForm1& make() {
        app = std::make_unique<TForm1>(AppPorts{reactor, dialogs, clock, shell, processes, priority, resolver, game.root()});
        return *app;
    }
    // Startup and the windows, then the terrain check to its end.
    TForm1& ready() {
        make();
        EXPECT_TRUE(app->Startup());
        app->CreateWindows();
        EXPECT_TRUE(reactor.runUntil([&] { return app->state.tedCheckDone; }, 15000)) << log();
        return *app;
    }
    void settle() {
        reactor.runUntil([&] { return app->checks.running() == 0; }, 15000);
        reactor.processEvents(0);
    }
    std::string log() const {
        std::string s;
        if (app)
            for (const auto& l : app->Form1.Memo1.lines) s += l + "\n";
        return s;
    }
    bool logged(const std::string& line) const {
        if (!app) return false;
        for (const auto& l : app->Form1.Memo1.lines)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.shown) t.push_back(b.text);
        return t;
    }
    ~AppHarness() {
        if (app) app->Shutdown([&] { reactor.processEvents(20); });
    }

    GameFolder& game;
    PollReactor reactor;
    ScriptedDialogs dialogs;
    VirtualClock clock;
    RecordingShell shell;
    FixedProcesses processes;
    RecordingPriority priority;
    TableResolver resolver = LoopbackResolver();
    std::unique_ptr<TForm1> app;
};

}  // namespace vk::test
