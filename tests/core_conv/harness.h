/*
 * Supplies test doubles for the ports a Conversation needs, plus a throwaway game folder, and
 * wires them with the real windows into one Harness. FakeSockets serves queued reads and records
 * every send, read and close per socket. A test can feed one data event through Harness::event and
 * compare what went out. GameFolder makes a unique temporary directory with a game/ subfolder,
 * writes fixture files named with backslashes, and deletes the whole tree when it is destroyed.
 * Harness members are built in declaration order, and the Conversation is created last, in the
 * constructor body.
 */
#pragma once
// Test doubles for the conversation's ports and a fixture game folder.
#include <random>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/conversation.h"
#include "client/selftest/selftest_form.h"
#include "client/core/sync_check_runner.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/processes.h"

namespace vk::test {

namespace fs = std::filesystem;

// Receives come from a queue (an empty one reads as nothing); sends are recorded.
class FakeSockets final : public SocketsPort {
public:
    // The default of 7 matches the socket that Harness::event reports data on, so an accepted
    // client and the data events name the same socket.
    int SAccept() override { return acceptResult; }
    void SClose(int socket) override {
        ++closes;
        closed.push_back(socket);
        // Only socket 7 tracks the connected flag; closing any other socket is just recorded.
        if (socket == 7) connected = false;
    }
    std::string GetText(int socket) override {
        ++reads;
        readFrom.push_back(socket);
        // An empty queue reads as an empty string, so a test that queues too few reads gets
        // nothing rather than a failure.
        if (reads_.empty()) return {};
        std::string s = std::move(reads_.front());
        reads_.pop_front();
        return s;
    }
    void SetText(int socket, const std::string& text) override {
        sent.push_back(text);
        sentTo.push_back(socket);
    }
    bool SocketDead(int socket) override {
        // A socket stays dead once closed. Reopening cannot clear it, because closed is only ever
        // appended to.
        for (int c : closed)
            if (c == socket) return true;
        // The dead flag makes every socket dead, while a cleared connected flag affects socket 7
        // only.
        return dead || (socket == 7 && !connected);
    }
    std::string GetLocalPort(int) override { return localPort; }
    std::string GetPeerIPAddr(int) override { return peer; }
    std::string GetPeerPort(int) override { return peerPort; }
    void SetPort(const std::string& p) override { port = p; }

    void queue(std::string s) { reads_.push_back(std::move(s)); }

    int acceptResult = 7;
    std::string peer = "192.0.2.10";
    std::string peerPort = "4242";
    std::string localPort = "50998";
    std::string port = "50998";
    bool connected = true;
    bool dead = false;
    int closes = 0;
    int reads = 0;
    std::vector<std::string> sent;
    std::vector<int> sentTo;
    std::vector<int> readFrom;
    std::vector<int> closed;

private:
    // Filled by queue() and drained from the front by GetText, so reads come back in the order
    // they were queued.
    std::deque<std::string> reads_;
};

class FakeConnection final : public ConnectionActions {
public:
    void ListenClick() override { calls.push_back("ListenClick"); }
    void CancelListenClick() override { calls.push_back("CancelListenClick"); }
    void CloseClick() override { calls.push_back("CloseClick"); }
    void SetKickPort(int port) override { calls.push_back("SetKickPort " + std::to_string(port)); }
    std::vector<std::string> calls;
};

class FakeShell final : public Shell {
public:
    int ShellExecute(const std::string& verb, const std::string& file, const std::string&, const std::string&) override {
        calls.push_back(verb + " " + file);
        return 42;
    }
    std::vector<std::string> calls;
};

class FakePriority final : public ProcessPriority {
public:
    std::string SetPriorityClass(PriorityClass c) override {
        calls.push_back(c);
        return "Chged priority";
    }
    std::vector<PriorityClass> calls;
};

// A game folder in a fresh temporary directory: GameFolder().file("data\\x.dat", bytes).
class GameFolder {
public:
    GameFolder() {
        // A new folder of our own; no '-' in its name: check= cuts its lists at the first one.
        std::random_device random;
        // Up to 100 random names are tried, and the loop stops at the first directory
        // create_directory actually makes, so an existing folder is never reused.
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const fs::path p = fs::temp_directory_path() / ("vkconv_" + std::to_string(random()));
            if (fs::create_directory(p)) root_ = p.generic_string();
        }
        // If every attempt found its name taken, a fixed fallback name is used, which need not be
        // empty or unique.
        if (root_.empty()) root_ = fs::temp_directory_path().generic_string() + "/vkconv_failed";
        path_ = root_ + "/game/";
        // The game folder sits one level below root_, so outside() can place files next to it but
        // not in it.
        fs::create_directories(path_);
    }
    ~GameFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(root_, ec);
    }
    // Copying is disabled because two copies would each delete the same tree when destroyed.
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // name with '\' separators, relative to the game folder
    GameFolder& file(const std::string& name, const std::string& bytes) {
        // For example, file("data\\x.dat", b) writes <root>/game/data/x.dat, creating data/ first.
        writeAt(path_ + osName(name), bytes);
        return *this;
    }
    // a file beside the game folder (outside it)
    GameFolder& outside(const std::string& name, const std::string& bytes) {
        writeAt(root_ + "/" + osName(name), bytes);
        return *this;
    }
    const std::string& path() const { return path_; }   // with trailing '/'
    const std::string& root() const { return root_; }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ + osName(name), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        // A missing file leaves the stream unopened, nothing is inserted, and the result is an
        // empty string.
        return ss.str();
    }
    bool exists(const std::string& name) const { return fs::exists(path_ + osName(name)); }

    static std::string osName(std::string n) {
        for (char& c : n)
            if (c == '\\') c = '/';
        return n;
    }

private:
    // Parent directories are created first, so nested names need no setup; an existing file is
    // overwritten.
    static void writeAt(const std::string& p, const std::string& bytes) {
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string root_;
    std::string path_;
};

// Every window, port and the conversation, wired as the main window wires them.
struct Harness {
    explicit Harness(const std::string& gameFolder) {
        UseUtcAsLocalTime();
        state.gameFolder = gameFolder;
        // Set before the Conversation is built, so it sees foreground checks enabled from the
        // start.
        state.foregroundChecks = true;  // as without rgb.txt
        conv = std::make_unique<Conversation>(
            state, ConversationWindows{main, errors, serverInfo, selfTest.Memo, getUrl, blocked},
            ConversationPorts{sockets, runner, connection, clock, dialogs, shell, priority, processes});
        // Every draw is fixed at the top of its range: random(10) yields 9, making choices the
        // conversation makes at random repeatable.
        conv->random = [](uint32_t n) { return n - 1; };
    }
    // Queues the reads of one data event and runs it; returns what was sent.
    std::vector<std::string> event(std::vector<std::string> reads) {
        for (auto& r : reads) sockets.queue(std::move(r));
        // The send count and log length are taken before the event runs, so only what this event
        // adds is returned and shown by newLog.
        size_t before = sockets.sent.size();
        logMark = main.Memo1.lines.size();
        conv->Sockets1DataAvailable(7);
        // For example, with 3 sends already recorded and 2 added by the event, the slice returns
        // just those 2.
        return {sockets.sent.begin() + static_cast<long>(before), sockets.sent.end()};
    }
    // The log lines added by the last event().
    std::vector<std::string> newLog() const {
        // Relies on logMark from the latest event(); before any event it is 0 and returns the
        // whole log.
        return {main.Memo1.lines.begin() + static_cast<long>(logMark), main.Memo1.lines.end()};
    }

    ClientState state;
    MainForm main;
    TForm3 errors;
    Tserverinf serverInfo;
    Tselftest selfTest;
    Tgeturl getUrl;
    TblockedIPs blocked;
    FakeSockets sockets;
    FakeConnection connection;
    VirtualClock clock;  // 2023-11-14 22:13:20 UTC, tick 1000
    ScriptedDialogs dialogs;
    FakeShell shell;
    FakePriority priority;
    FixedProcesses processes;
    // Declared after state, main, clock and processes because it takes them in its initializer,
    // and members are initialized in declaration order.
    SyncCheckRunner runner{state, main, clock, processes};
    // Created in the constructor body after every window and port it refers to exists.
    std::unique_ptr<Conversation> conv;
    size_t logMark = 0;
};

inline std::string T(const std::string& s) { return s + '\xC8'; }

}  // namespace vk::test
