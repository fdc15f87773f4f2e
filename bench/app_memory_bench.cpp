// The client's memory under strangers that connect and close at once: the real TForm1 over a
// poll reactor and loopback, 100,000 connect-and-close cycles against its listening port. Each
// cycle logs a few lines and takes a connection place; nothing may grow with the count. Prints
// the resident size after the first 10,000 cycles (the baseline: the logs are full by then)
// and after all of them, and their ratio (target: at most 1.05).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/app/form1.h"
#include "platform/poll_reactor.h"
#include "tests/support/table_resolver.h"

namespace fs = std::filesystem;

namespace {

// The resident size is read once at cycle kBaselineCycles and once after the last cycle, and the
// two readings give the printed ratio.
constexpr int kCycles = 100000;
constexpr int kBaselineCycles = 10000;
constexpr int kIniPort = 27950;  // listens on 50950

// Answers every ShellExecute with 42 and starts nothing, so a companion start the client asks for
// launches no program.
class NoShell final : public vk::Shell {
public:
    int ShellExecute(const std::string&, const std::string&, const std::string&, const std::string&) override { return 42; }
};

// Changes no priority; the fixed text it returns is what FormCreate logs.
class NoPriority final : public vk::ProcessPriority {
public:
    std::string SetPriorityClass(vk::PriorityClass) override { return "Chged priority"; }
};

// Creates the parent folders first, so paths under data/ can be written into a fresh folder.
void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the second field of /proc/self/statm, the resident page count, and scales it to KB by the
// page size: 3,000 pages of 4096 bytes give 12,000 KB. A file that cannot be read leaves the
// result 0.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/vkmembenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = std::string(tmpl) + "/";
    Write(root + "volkarmmp.exe", "MZ the game");
    Write(root + "wdnhelp.exe", "companion");
    Write(root + "wdnplyr", "the client");
    // The [MetaServers] header is followed by the Port line, not a server= line, so the meta
    // toggle stays off; Port=27950 becomes the listening port 50000 + 950.
    Write(root + "mplayer.ini", "[KnownServers]\r\n[MetaServers]\r\nPort=" + std::to_string(kIniPort) + "\r\n");
    Write(root + "WDNplyr-settings.txt", "PortMapping=off\r\n");
    Write(root + "data/fmparam3.dat", "FMPARAM3 camel");
    for (int i = 0; i < 5; ++i) Write(root + "data/volkar" + std::to_string(i) + ".ted", "terrain");

    vk::PollReactor reactor;
    vk::ScriptedDialogs dialogs;
    vk::VirtualClock clock;
    NoShell shell;
    vk::FixedProcesses processes;
    processes.table = {{100, {"/games/vk/wdnplyr"}}, {101, {"/games/vk/wdnhelp.exe"}}};
    NoPriority priority;
    // Every name is this machine.
    vk::test::TableResolver resolver =
        vk::test::TableResolver().knowsEveryName("127.0.0.1").knowsEveryAddressAs("localhost").called("benchhost");
    long baseline = 0, final = 0;
    size_t logLines = 0;
    double seconds = 0;
    {
        vk::TForm1 app({reactor, dialogs, clock, shell, processes, priority, resolver, root});
        if (!app.Startup()) return 1;
        app.CreateWindows();
        // The port opens only when the terrain check has finished and set tedCheckDone, which also
        // runs ListenClick again; before that a connect would find no listener.
        if (!reactor.runUntil([&] { return app.state.tedCheckDone; }, 15000)) {
            std::fprintf(stderr, "app_memory_bench: the client did not get ready\n");
            return 1;
        }
        int accepted = 0;
        // Keeps the client's own handler and calls it first, then counts the session, so each
        // cycle can wait for the accept itself.
        const auto available = app.Sockets1.OnSessionAvailable;
        app.Sockets1.OnSessionAvailable = [&](vk::TSockets& s, int socket) {
            available(s, socket);
            ++accepted;
        };
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(50000 + kIniPort % 1000));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 1; i <= kCycles; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                std::fprintf(stderr, "app_memory_bench: connect %d failed\n", i);
                return 1;
            }
            ::close(fd);
            // Each cycle waits until this very connection has been accepted and the conversation
            // holds no connection again, so cycles never overlap.
            if (!reactor.runUntil([&] { return accepted == i && app.conversation.connections().size() == 0; }, 5000)) {
                std::fprintf(stderr, "app_memory_bench: cycle %d was not handled\n", i);
                return 1;
            }
            if (i == kBaselineCycles) baseline = ResidentKb();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        final = ResidentKb();
        logLines = app.Form1.Memo1.lines.size();
        // The pump lets check threads still waiting on the main thread finish while Stop waits for
        // them.
        app.Shutdown([&] { reactor.processEvents(20); });
    }
    fs::remove_all(root);
    std::printf("app_memory_bench: %d connect-and-close cycles in %.1f s: resident %ld KB after %d cycles (baseline), "
                "%ld KB after %d, ratio %.3f (target <= 1.05); server message log %zu lines\n",
                kCycles, seconds, baseline, kBaselineCycles, final, kCycles,
                static_cast<double>(final) / static_cast<double>(baseline), logLines);
    return 0;
}
