// The self-test's logic over test ports: a virtual clock for its waits, recorded boxes, tools
// that write fixed outputs, and the client's listener played by a TSockets on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/core/cipher_names.h"
#include "client/selftest/selftest.h"
#include "platform/paths.h"
#include "platform/poll_reactor.h"
#include "tests/core_checks/game_folder.h"
#include "tests/support/file_access.h"
#include "tests/support/table_resolver.h"
#include "tests/support/wine.h"

namespace vk {
namespace {

using Lines = std::vector<std::string>;
using test::GameFolder;
using test::Ip;
using test::TableResolver;

// This machine on loopback and on a home network.
TableResolver TestResolver() {
    // Both names resolve to loopback, and the interfaces give creation a loopback and a 192.168
    // address to choose from; creation takes 192.168.0.10.
    return TableResolver()
        .knows("localhost", "127.0.0.1")
        .knows("testhost", "127.0.0.1")
        .withInterfaces({"127.0.0.1", "192.168.0.10"});
}

// Tools that "print" fixed outputs: each Start writes its output to a new file at once; a tool
// without an output cannot be started and leaves no file.
class FakeTools final : public NetTools {
public:
    // dir_ is used as a plain prefix for output file names, so it must end with a path separator.
    explicit FakeTools(std::string dir) : dir_(std::move(dir)) {}
    // Every call is recorded before the lookup, so starts of tools that have no output still show
    // in started.
    std::string Start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        // Windows' tools run through the command interpreter: "cmd /c TOOL ...".
        const size_t t = argv.size() > 2 && argv[0] == "cmd" && argv[1] == "/c" ? 2 : 0;
        // The key is the tool name and its first argument, such as "ip addr" or "route print".
        // Ping is keyed by argv[0] instead, giving "ping ping" on Linux and "cmd ping" for the
        // Windows command line, because ping's first argument is an option.
        const std::string key = argv[t] == "ping" ? argv[0] + " ping" : argv[t] + " " + argv[t + 1];
        auto it = outputs.find(key);
        // No output for this tool: an empty path and no file, as for a program that is not
        // installed.
        if (it == outputs.end()) return {};
        // The name comes from the count of starts so far, so the third start writes tool3.txt and
        // no two starts share a file.
        const std::string path = dir_ + "tool" + std::to_string(started.size()) + ".txt";
        // The file is complete before Start returns, so a read-back finds the whole output on its
        // first look.
        std::ofstream(path, std::ios::binary) << it->second;
        return path;
    }
    // Records the path, then deletes the file; a failing delete is ignored.
    void Remove(const std::string& path) override {
        removed.push_back(path);
        std::remove(path.c_str());
    }
    std::vector<std::string> OwnAddresses() override { return own; }
    // Returns the command table of whichever system the test selects through the system field.
    const Diagnostics& diagnostics() const override { return *system; }

    std::map<std::string, std::string> outputs{
        {"ip addr", "1: lo: <LOOPBACK,UP>\n    inet 127.0.0.1/8 scope host lo\n"},
        {"ip route", "default via 192.168.0.1 dev eth0\n"},
        {"ping ping", "PING 127.0.0.1 (127.0.0.1) 56(124) bytes of data.\n"
                 "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms\n"
                 "RR: \t192.168.0.10\n\t203.0.113.1\n\t198.51.100.7\n\n"
                 "--- 127.0.0.1 ping statistics ---\n"},
    };
    // The same two addresses the resolver gives as interfaces.
    std::vector<std::string> own{"127.0.0.1", "192.168.0.10"};
    // The tools of one system whatever this test runs on.
    const Diagnostics* system = &kLinuxDiagnostics;
    // Every argv Start was given, in order, including those that had no output.
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> removed;

private:
    std::string dir_;
};

// The main window's Listen and Cancel listen, with a real listener on loopback that keeps what
// its connections send.
class FakeConnection final : public ConnectionActions {
public:
    // The listener runs on the test's reactor and resolver; its callbacks only count accepts and
    // collect text, so tests can check what a run delivered.
    FakeConnection(Reactor& reactor, TableResolver& resolver, VirtualClock& clock)
        : listener(reactor, resolver), clock_(clock) {
        listener.OnSessionAvailable = [this](TSockets& s, int) {
            // Only a successful accept counts, so a connection that is announced but cannot be
            // accepted leaves the count unchanged.
            if (s.SAccept() >= 0) ++accepted;
        };
        listener.OnDataAvailable = [this](TSockets& s, int) { received += s.GetText(); };
        // Port 0 lets the system pick a free port on the first Listen.
        listener.Port = "0";
    }
    void ListenClick() override {
        // Each call is logged with the virtual tick count, so a test can check the timing of the
        // self-test's listener restarts.
        calls.push_back("Listen@" + std::to_string(clock_.tickCount()));
        listener.SListen();
        // The port actually bound is written back, so a listen after a cancel reuses it and the
        // port box set by UseListener stays right.
        listener.Port = listener.GetLocalPort(listener.FListenSocket);  // the same port next time
    }
    void CancelListenClick() override {
        calls.push_back("CancelListen@" + std::to_string(clock_.tickCount()));
        // Cancels only when a listening socket exists.
        if (listener.FListenSocket > 0) listener.CancelListen();
    }
    void CloseClick() override {}
    void SetKickPort(int) override {}

    TSockets listener;
    std::vector<std::string> calls;
    int accepted = 0;
    std::string received;

private:
    // Only used to stamp the calls with a time.
    VirtualClock& clock_;
};

class SelfTestTest : public ::testing::Test {
protected:
    // The game folder holds the game program and the client's own program, so both version lookups
    // succeed; the folder is set in the state before FormCreate reads it.
    SelfTestTest() {
        game.file("volkarmmp.exe", "MZ game").file(ownProgram, "client");
        state.gameFolder = game.root();
        test.FormCreate();
    }
    Lines Log() const { return form.Memo.lines; }
    // Whole-line equality, not a substring search.
    bool Logged(const std::string& line) const {
        return std::find(form.Memo.lines.begin(), form.Memo.lines.end(), line) != form.Memo.lines.end();
    }
    size_t Count(const std::string& line) const {
        return static_cast<size_t>(std::count(form.Memo.lines.begin(), form.Memo.lines.end(), line));
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.shown) t.push_back(b.text);
        return t;
    }
    // Points the test at the listener (which listens on a port of its own).
    void UseListener() {
        // Listening once fixes the port, which goes into the port box; the calls are then cleared
        // so a test sees only those its own run makes.
        connection.ListenClick();
        form.wdnports.text = connection.listener.Port;
        connection.calls.clear();
    }
    // Runs the reactor until done holds, with 3000 as its limit, so the listener's socket
    // callbacks get their turn.
    bool Settle(const std::function<bool()>& done) { return reactor.runUntil(done, 3000); }

    // The client's own file: "wdnplyr" on Linux, "wdnplyr.exe" on Windows.
    const std::string ownProgram = BareName(OwnExecutablePattern());
    GameFolder game;
    PollReactor reactor;
    VirtualClock clock;
    ScriptedDialogs dialogs;
    TableResolver resolver = TestResolver();
    // Output files go to the folder outside the game folder, so they never mix with the game's
    // files.
    FakeTools tools{game.outside()};
    // Members are built in declaration order: tools needs game, connection needs reactor, resolver
    // and clock, and test, declared last, refers to nearly every member above it.
    FakeConnection connection{reactor, resolver, clock};
    ClientState state;
    Tselftest form;
    MainForm main;
    std::vector<std::string> versionsAsked;
    SelfTest test{state,
                  {form, main},
                  {clock, dialogs, reactor, resolver, connection, tools, [this](const std::string& path) {
                       versionsAsked.push_back(path);
                       return std::string("2.2.0.1");
                   }}};
};

// ---- creation, start, clearing ----------------------------------------------------------

TEST_F(SelfTestTest, CreationTakesTheLocalAddressAndEmptiesTheInternetOneOnlyOutsideAPrivateNet) {
    // Creation picks a non-loopback interface address when there is one. For a 192.168 or 10
    // address it keeps the placeholder in the Internet field and the general information warns of
    // a router; for any other address, loopback included, the field is emptied.
    struct Case {
        std::vector<uint32_t> interfaces;
        std::string locIP;
        std::string inetIP;  // after creation
        // The line at index 5 of the general information, after the version and folder lines and
        // the Local IP line at index 4.
        std::string line;    // of the general information
    } cases[] = {
        {{Ip("127.0.0.1"), Ip("192.168.0.10")}, "192.168.0.10", "fill in your Internet IP",
         "\r==> IMPORTANT! PC seems to be behind Modem/Router, \r\nportforwarding is necessary "},
        {{Ip("10.1.2.3")}, "10.1.2.3", "fill in your Internet IP",
         "\r==> IMPORTANT! PC seems to be behind Modem/Router, \r\nportforwarding is necessary "},
        {{Ip("127.0.0.1"), Ip("203.0.113.5")}, "203.0.113.5", "", " PC seems to be directly connected to Internet"},
        // 172.16/12 is private too, but the self-test only knows the two prefixes.
        {{Ip("172.16.0.4")}, "172.16.0.4", "", " PC seems to be directly connected to Internet"},
        {{Ip("127.0.0.1")}, "127.0.0.1", "", " PC seems to be directly connected to Internet"},
    };
    for (const auto& c : cases) {
        // A fresh window and self-test per case, so no field of the previous case carries over; an
        // empty version reader still lets GeneralInformation run.
        Tselftest fresh;
        resolver.interfaces = c.interfaces;
        SelfTest t(state, {fresh, main}, {clock, dialogs, reactor, resolver, connection, tools, {}});
        t.FormCreate();
        EXPECT_EQ(fresh.locIP.text, c.locIP);
        EXPECT_EQ(fresh.InetIP.text, c.inetIP) << c.locIP;
        EXPECT_EQ(fresh.wdnports.itemIndex, 0);
        // The port box starts on its first item.
        EXPECT_EQ(fresh.wdnports.text, "50998");
        t.GeneralInformation();
        // Guards the two indexed reads below.
        ASSERT_GE(fresh.Memo.lines.size(), 6u);
        EXPECT_EQ(fresh.Memo.lines[4], "Local IP:" + c.locIP);
        EXPECT_EQ(fresh.Memo.lines[5], c.line);
    }
}

TEST_F(SelfTestTest, StartingShowsTheWindowAndGathersTheGeneralInformationInOrder) {
    // A caption set beforehand, to see that starting replaces it.
    main.Caption = "VK sec Player listening.....";
    test.dotestClick();

    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].text, "Self test: VK3dSecPlayer will now test your setup. \rDo not enter a server while testing!");
    EXPECT_EQ(dialogs.shown[0].x, 100);
    EXPECT_EQ(dialogs.shown[0].y, 100);
    EXPECT_EQ(dialogs.shown[0].caption, "VK3d sec player");
    EXPECT_EQ(main.Caption, "VK3d secplayer = Self testing mode, do NOT enter a VK server!!");
    EXPECT_TRUE(state.selfTestRunning);
    EXPECT_EQ(main.cfgstatus.caption, "Self testing...");
    EXPECT_EQ(main.cfgstatus.color, clGreen);
    EXPECT_TRUE(form.visible);

    // game.root() ends with a separator, which the logged folder lacks.
    std::string folder = game.root();
    folder.pop_back();
    EXPECT_EQ(Log(), (Lines{"SecPlayer File Version: 2.2.0.1",
                            "is Installed in: " + folder,
                            "VolkarMMP.exe found: Yes",
                            "VolkarMMP.exe version: 2.2.0.1",
                            "Local IP:192.168.0.10",
                            "\r==> IMPORTANT! PC seems to be behind Modem/Router, \r\nportforwarding is necessary ",
                            "========Interface information=========",
                            "1: lo: <LOOPBACK,UP>",
                            "    inet 127.0.0.1/8 scope host lo",
                            "========Routing information=========",
                            "default via 192.168.0.1 dev eth0",
                            "========Ping route information=========",
                            "PING 127.0.0.1 (127.0.0.1) 56(124) bytes of data.",
                            "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms",
                            "    Route: 203.0.113.1 ->",
                            "           198.51.100.7 ->",
                            "",
                            "--- 127.0.0.1 ping statistics ---"}));
    // The client's own program is asked first, then the game's.
    EXPECT_EQ(versionsAsked, (Lines{game.root() + ownProgram, game.root() + "volkarmmp.exe"}));
    // On Linux the tools run directly; ping gets one probe, a 2 s wait and record-route, aimed at
    // the default ping site.
    EXPECT_EQ(tools.started, (std::vector<Lines>{{"ip", "addr"},
                                                  {"ip", "route"},
                                                  {"ping", "-n", "-c", "1", "-W", "2", "-R", "ping.example"}}));
    // One removal per started tool with output; each bare file name is then looked for in the
    // outside folder through ../ from the game root.
    EXPECT_EQ(tools.removed.size(), 3u) << "every output file is removed after reading";
    for (const auto& f : tools.removed) EXPECT_FALSE(game.exists("../" + f.substr(game.outside().size())));

    EXPECT_EQ(form.InetIP.text, "203.0.113.1");
    EXPECT_EQ(Boxes(), (Lines{"Self test: VK3dSecPlayer will now test your setup. \rDo not enter a server while testing!",
                              "About to gather generic TCP/IP info of your PC...",
                              "Your Internet IP seems to be:203.0.113.1\r\nYou can check it with a web browser at "
                              "whatismyip.example",
                              "Now click on \"Test Local IP\" and after that on \"Test Internet IP\""}));
    // The third box, telling the found Internet address, is an information box; compare the
    // warning shown when none is found.
    EXPECT_EQ(dialogs.shown[2].kind, BoxKind::Information);
    // Three read-backs, each finding its file after the first 500 ms and waiting 3 s more.
    EXPECT_EQ(clock.totalSlept(), 3u * 3500u);
}

// Windows: the command interpreter runs ipconfig, route and ping -r; a route that ping starts
// with this computer's own address is read from the first address that is not ours.
TEST_F(SelfTestTest, OnWindowsTheCommandInterpreterRunsTheSystemsTools) {
    // Switches the fake's command table to Windows, so the self-test builds cmd /c command lines
    // whatever system runs the test.
    tools.system = &kWindowsDiagnostics;
    tools.outputs = {
        {"ipconfig /all", "\r\nWindows IP Configuration\r\n\r\n   Host Name . . . . . . . . . . . . : pilot\r\n"},
        {"route print", "IPv4 Route Table\r\n          0.0.0.0          0.0.0.0    192.168.0.1   192.168.0.10     25\r\n"},
        {"cmd ping", "\r\nPinging ping.example [198.51.100.7] with 32 bytes of data:\r\n"
                     "Reply from 198.51.100.7: bytes=32 time=21ms TTL=52\r\n"
                     "    Route: 192.168.0.10 ->\r\n"
                     "           203.0.113.1 ->\r\n"
                     "           198.51.100.7\r\n\r\n"
                     "Ping statistics for 198.51.100.7:\r\n"},
    };
    // Called directly, so there is no start box and no window.
    test.GeneralInformation();
    EXPECT_EQ(tools.started, (std::vector<Lines>{{"cmd", "/c", "ipconfig", "/all"},
                                                  {"cmd", "/c", "route", "print"},
                                                  {"cmd", "/c", "ping", "-n", "1", "-r", "9", "ping.example"}}));
    const Lines log = Log();
    const auto ping = std::find(log.begin(), log.end(), "========Ping route information=========");
    ASSERT_NE(ping, log.end());
    EXPECT_EQ(Lines(ping + 1, log.end()), (Lines{"",
                                                 "Pinging ping.example [198.51.100.7] with 32 bytes of data:",
                                                 "Reply from 198.51.100.7: bytes=32 time=21ms TTL=52",
                                                 "    Route: 203.0.113.1 ->",
                                                 "           198.51.100.7 ->",
                                                 "",
                                                 "Ping statistics for 198.51.100.7:"}));
    // The ipconfig line arrives without its CR.
    EXPECT_NE(std::find(log.begin(), log.end(), "   Host Name . . . . . . . . . . . . : pilot"), log.end());
    EXPECT_EQ(form.InetIP.text, "203.0.113.1");
    EXPECT_EQ(tools.removed.size(), 3u);
}

TEST_F(SelfTestTest, TheRoutersAnswerIsShownAndItsOutsideAddressIsTheInternetAddress) {
    struct Case {
        // A router answer's text and the outside address it reports; either may be empty.
        RouterAnswer router;
        const char* line;      // "" = none
        const char* internet;  // what InetIP ends with
    };
    const Case cases[] = {
        {{"Router opened port 50998/TCP and 40998/UDP for you (UPnP IGD): Internet address 198.51.100.9:50998",
          "198.51.100.9"},
         "Router: Router opened port 50998/TCP and 40998/UDP for you (UPnP IGD): Internet address 198.51.100.9:50998",
         "198.51.100.9"},
        // No outside address from the router: the route ping's guess, as without one.
        {{"No router that opens ports was found (UPnP IGD, NAT-PMP): forward port 50998 yourself or use Kickstart", ""},
         "Router: No router that opens ports was found (UPnP IGD, NAT-PMP): forward port 50998 yourself or use "
         "Kickstart",
         "203.0.113.1"},
        {{"", ""}, "", "203.0.113.1"},  // never asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.router.answer);
        // The fixture's window and boxes are shared by all cases, so each case starts them empty.
        form.Memo.Clear();
        form.InetIP.text.clear();
        dialogs.shown.clear();
        SelfTest t(state, {form, main},
                   {clock, dialogs, reactor, resolver, connection, tools, {}, [&] { return c.router; }});
        t.GeneralInformation();
        const Lines log = Log();
        const auto ping = std::find(log.begin(), log.end(), "========Ping route information=========");
        const auto router = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Router: ", 0) == 0; });
        // An empty expected line means no Router line at all.
        if (*c.line) {
            ASSERT_NE(router, log.end());
            EXPECT_EQ(*router, c.line);
            // Iterators into one vector compare by position, so this checks that the Router line
            // comes earlier.
            EXPECT_LT(router, ping) << "told before the route ping";
        } else {
            EXPECT_EQ(router, log.end());
        }
        EXPECT_EQ(form.InetIP.text, c.internet);
        // Box 0 is the gathering notice, since GeneralInformation runs without a start. Box 1
        // shows the address the field ended with: the router's if it gave one, else the route
        // ping's.
        EXPECT_EQ(Boxes()[1], std::string("Your Internet IP seems to be:") + c.internet +
                                  "\r\nYou can check it with a web browser at whatismyip.example");
    }
}

TEST_F(SelfTestTest, WithoutTheGameOrItsVersionTheInformationSaysSo) {
    // An empty folder: neither program is there, so no version is found.
    GameFolder bare;
    state.gameFolder = bare.root();
    SelfTest t(state, {form, main}, {clock, dialogs, reactor, resolver, connection, tools, {}});
    t.GeneralInformation();
    // Index 2 is the found line; index 1 is the folder.
    EXPECT_EQ(Log()[0], "SecPlayer File Version: No info.");
    EXPECT_EQ(Log()[2], "VolkarMMP.exe found: NO!!");
}

TEST_F(SelfTestTest, AMissingToolGivesUpAfterEightSecondsAndTheNextStepRuns) {
    // Two of the three tools now have no output and cannot start.
    tools.outputs.erase("ip addr");
    tools.outputs.erase("ping ping");
    test.GeneralInformation();
    const Lines log = Log();
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    const auto iface = at("========Interface information=========");
    const auto route = at("========Routing information=========");
    const auto ping = at("========Ping route information=========");
    ASSERT_LT(ping, static_cast<long>(log.size()));
    EXPECT_EQ(log[static_cast<size_t>(iface + 1)], "Can not getTCP/IP information :( ");
    EXPECT_EQ(log[static_cast<size_t>(route + 1)], "default via 192.168.0.1 dev eth0");
    EXPECT_EQ(log[static_cast<size_t>(ping + 1)], "Can not getTCP/IP information :( ");
    // Each missing tool waits 8000 ms before giving up, and the routing tool in between reads as
    // usual in 3500.
    EXPECT_EQ(clock.totalSlept(), 8000u + 3500u + 8000u);
    // Without a route the player is told to find the address by hand.
    EXPECT_EQ(dialogs.shown[1].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.shown[1].text,
              "Your Internet IP could not be determined, fill it in manually !!\r\n"
              "at many sites on the Internet you can see your real Internet IP,\r\nsuch as whatismyip.example");
    EXPECT_EQ(form.InetIP.text, "fill in your Internet IP") << "an address not found leaves the field alone";
}

// A clock whose third sleep lets the tool's output file appear.
class LateFileClock final : public Clock {
public:
    // Passes time and tick queries to the inner virtual clock and counts only sleeps.
    explicit LateFileClock(std::string path) : path_(std::move(path)) {}
    uint32_t tickCount() override { return inner.tickCount(); }
    std::time_t now() override { return inner.now(); }
    void sleep(uint32_t ms) override {
        inner.sleep(ms);
        // The file is written after the third sleep has passed, so that sleep's time is in the
        // total.
        if (++sleeps_ == 3) std::ofstream(path_) << "late output\n";
    }
    VirtualClock inner;

private:
    std::string path_;
    int sleeps_ = 0;
};

// ReadBack polls every 500 ms until the file is there, waits 3000 ms more, logs the file's lines
// and removes it.
TEST_F(SelfTestTest, ReadBackWaitsForTheFileThenThreeSecondsMore) {
    const std::string path = game.outside() + "late.txt";
    LateFileClock late(path);
    SelfTest t(state, {form, main}, {late, dialogs, reactor, resolver, connection, tools, {}});
    t.ReadBack(path);
    EXPECT_EQ(Log(), (Lines{"late output"}));
    // Trace: the polls before the third sleep find nothing, the third sleep creates the file, then
    // comes the 3000 ms wait: 1500 + 3000.
    EXPECT_EQ(late.inner.totalSlept(), 3u * 500u + 3000u);
    // The file goes through the tools' Remove even though FakeTools never made it.
    EXPECT_EQ(tools.removed, (Lines{path}));

    form.Memo.Clear();
    // An empty path: no file ever appears.
    test.ReadBack("");  // nothing ever comes
    EXPECT_EQ(Log(), (Lines{"Can not getTCP/IP information :( "}));
    // 8000 ms of polling before the give-up line.
    EXPECT_EQ(clock.totalSlept(), 8000u);
    // A failed read-back keeps no lines for later steps.
    EXPECT_TRUE(test.keptLines().empty());
}

TEST_F(SelfTestTest, APingSiteThatIsNoHostIsRefusedAndNeverReachesPing) {
    // Each of these is empty, option-like or holds shell syntax.
    for (const char* site : {"-f", "192.0.2.1; reboot", "", "$(id)"}) {
        form.Memo.Clear();
        tools.started.clear();
        dialogs.shown.clear();
        form.pingsite.text = site;
        test.RoutePing();
        EXPECT_TRUE(tools.started.empty()) << site;
        // The heading is logged, then the refusal, and the tool is never started.
        EXPECT_EQ(Log(), (Lines{"========Ping route information=========",
                                std::string("==> Ping site \"") + site + "\" is not a host name or IP address, no route ping"}));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, BoxKind::Warning);
    }
    // Blanks around the site are trimmed, unlike the Internet address field, which refuses a
    // leading blank.
    form.pingsite.text = "  127.0.0.1 ";  // blanks around a good name do not matter
    test.RoutePing();
    ASSERT_EQ(tools.started.size(), 1u);
    // The target is passed as the last argument.
    EXPECT_EQ(tools.started[0].back(), "127.0.0.1");
}

TEST_F(SelfTestTest, ClearingEmptiesTheLogAndGathersAgain) {
    form.Memo.Add("old line");
    resolver.interfaces = {Ip("203.0.113.5")};
    form.InetIP.text = "198.51.100.1";
    // Clearing empties the log and runs creation and gathering again.
    test.cleartestClick();
    EXPECT_FALSE(Logged("old line"));
    // The local address is picked again from the new interfaces.
    EXPECT_EQ(form.locIP.text, "203.0.113.5");
    EXPECT_EQ(Log()[0], "SecPlayer File Version: 2.2.0.1");
    EXPECT_EQ(form.InetIP.text, "203.0.113.1") << "the route ping fills the emptied address in again";
}

// ---- test runs ---------------------------------------------------------------------------

TEST_F(SelfTestTest, TheLocalTestReachesTheListenerAsyncThenSync) {
    // The listener listens on its own port, so the run's connections reach it.
    UseListener();
    form.locIP.text = "127.0.0.1";
    main.Memo1.Add("an old conversation");
    test.testLocalNowClick();

    // Both modes log the same seven lines; only the mode heading differs.
    const Lines run = {
        "_____________________________________________",
        "Start of Local IP = 127.0.0.1 test............",
        "Connecting to Local IP WDN secure player...",
        "About to send: \"Self-Testing Local IP=OK\" test message...",
        "Local IP test seems to be OK...",
        "Closing test socket again....",
        "===============================",
    };
    Lines expected{"========= Async Mode ======================"};
    expected.insert(expected.end(), run.begin(), run.end());
    expected.push_back("=========  Sync Mode ======================");
    expected.insert(expected.end(), run.begin(), run.end());
    EXPECT_EQ(Log(), expected);

    EXPECT_TRUE(state.selfTestRunning);
    EXPECT_EQ(main.Caption, "VK3d secplayer = Self testing mode, do NOT enter a VK server!!");
    // The second run cleared the server log too, leaving four separators and its start line; the
    // old conversation is gone.
    EXPECT_EQ(main.Memo1.lines, (Lines{"_____________________________________________", "_____________________________________________",
                                       "_____________________________________________", "_____________________________________________",
                                       "Start of Local IP test............"}))
        << "each run starts with a cleared server log";
    // Each run restarts the listener: cancel, 400 ms, listen, 400 ms, 200 ms, the send's 400
    // ms, and 1000 ms more in Async mode.
    EXPECT_EQ(connection.calls, (Lines{"CancelListen@1000", "Listen@1400", "CancelListen@3400", "Listen@3800"}));
    // Trace on the virtual clock: the first cancel comes at tick 1000 and 400 ms later the listen
    // at 1400. Async's 400 + 200 + 400 + 1000 = 2000 brings the Sync cancel to 3400, and 400 more
    // gives 3800.
    EXPECT_EQ(clock.totalSlept(), (400u + 400u + 200u + 400u + 1000u) + (400u + 400u + 200u + 400u));
    EXPECT_EQ(test.testsocket.FSocket, -1) << "the test socket is closed after each run";
}

// The Async connection waited in the old listener, which the Sync run replaced; the Sync one
// is accepted and its message comes as two records once the main thread is free. The test
// socket has closed with a reset by then, while the connection still waited in the listener's
// queue: Wine (8.0) announces such a connection but fails its accept, so the message is lost.
TEST_F(SelfTestTest, EachTestsMessageReachesTheListenerNeedsWindows) {
    if (test::UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine a connection reset while it waits in the listener's queue cannot "
                        "be accepted";
    // Each case names a test and the click that runs it, called through a member pointer.
    struct Case {
        const char* label;
        void (SelfTest::*click)();
    } cases[] = {{"Local IP", &SelfTest::testLocalNowClick}, {"Inet IP", &SelfTest::testINnowClick}};
    UseListener();
    form.locIP.text = "127.0.0.1";
    form.InetIP.text = "127.0.0.1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset per case so each run's delivery is counted alone.
        connection.received.clear();
        connection.accepted = 0;
        (test.*c.click)();
        // Waits until as many characters as the whole message have arrived; on failure the accept
        // count and the text received are printed.
        ASSERT_TRUE(Settle([&] { return connection.received.size() >= SelfTestMessage(c.label).size(); }))
            << "accepted " << connection.accepted << ", received " << ::testing::PrintToString(connection.received);
        EXPECT_EQ(connection.received, SelfTestMessage(c.label));
        // Exactly one connection per click is accepted.
        EXPECT_EQ(connection.accepted, 1);
    }
    // Two srvinf records, each ended by the same separator byte.
    EXPECT_EQ(SelfTestMessage("Local IP"), "srvinf:==>From WDNplyr Self-Testing: Local IP=OK\xC8srvinf:EOT\xC8");
}

TEST_F(SelfTestTest, NobodyListeningGivesDiagnosticsAndNeverOk) {
    UseListener();
    // Port 1 on loopback: the connect is refused.
    form.wdnports.text = "1";  // nothing listens on port 1 of loopback
    form.locIP.text = "127.0.0.1";
    test.testLocalNowClick();
    const Lines log = Log();
    // Neither mode may claim success.
    EXPECT_EQ(Count("Local IP test seems to be OK..."), 0u);
    // Async: the refused connection makes the send fail.
    EXPECT_TRUE(Logged(" Diagnostics: (not necessarily correct!):10061\r\nConnection refused")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Logged("Diagnostic: Socket error while sending, Local IP"));
    // Sync: the blocking connect fails before anything is sent.
    EXPECT_TRUE(Logged("Diagnostic: socket not OK, before start of Self-Testing Local IP"));
    // Both modes still close the test socket.
    EXPECT_EQ(Count("Closing test socket again...."), 2u);
    // The error flag does not outlive the runs.
    EXPECT_FALSE(test.testsocket.ErrorOccurred);
}

TEST_F(SelfTestTest, TheInternetTestWantsAnAddress) {
    UseListener();
    struct Case {
        std::string inetIP;
        bool runs;
    } cases[] = {{"fill in your Internet IP", false}, {"", false}, {"0.1.2.3", false}, {" 127.0.0.1", false},
                 {"127.0.0.1", true}};
    for (const auto& c : cases) {
        form.Memo.Clear();
        form.InetIP.text = c.inetIP;
        test.testINnowClick();
        if (!c.runs) {
            const std::string refused = "ATN!==>" + c.inetIP + " is not an IP address!";
            // Refused in both modes, each time followed by its separator.
            EXPECT_EQ(Log(), (Lines{refused, "===============================", refused, "==============================="}));
        } else {
            // Both modes report success.
            EXPECT_EQ(Count("Inet IP test seems to be OK..."), 2u) << ::testing::PrintToString(Log());
            EXPECT_TRUE(Logged("Start of Inet IP = 127.0.0.1 test............"));
        }
    }
}

TEST_F(SelfTestTest, TheInternetTestToAClosedPortShowsNoOk) {
    UseListener();
    form.wdnports.text = "1";
    form.InetIP.text = "127.0.0.1";
    test.testINnowClick();
    EXPECT_EQ(Count("Inet IP test seems to be OK..."), 0u);
    EXPECT_TRUE(Logged(" Diagnostics: (not necessarily correct!):10061\r\nConnection refused"));
    // The Internet test's Async failure shows only the refusal diagnostic, not the send error
    // line.
    EXPECT_FALSE(Logged("Diagnostic: Socket error while sending, Inet IP")) << "that line is the local test's";
    EXPECT_TRUE(Logged("Diagnostic: socket not OK, before start of Self-Testing Inet IP"));
}

TEST_F(SelfTestTest, ALongAddressIsCutToTwentyCharacters) {
    UseListener();
    form.wdnports.text = "1";
    form.locIP.text = "127.0.0.1-and-something-long";
    test.testLocalNowClick();
    EXPECT_TRUE(Logged("Start of Local IP = 127.0.0.1-and-someth test............"));
}

// ---- saving and closing ------------------------------------------------------------------

TEST_F(SelfTestTest, SavingWritesTheLogWithCrLfAndTheSupportLine) {
    // The middle line starts with a lone CR, which the file writes as CR LF; the CR LF already
    // inside a line is kept as it is.
    form.Memo.Add("Local IP:192.168.0.10");
    form.Memo.Add("\r==> IMPORTANT! PC seems to be behind Modem/Router, \r\nportforwarding is necessary ");
    form.Memo.Add(" Diagnostics: (not necessarily correct!):10061\r\nConnection refused");
    // An existing log is replaced, not appended to.
    game.file("WDNplyr-Self-test.txt", "an older log\r\n");
    test.savelogClick();
    EXPECT_EQ(game.read("WDNplyr-Self-test.txt"),
              "Local IP:192.168.0.10\r\n"
              "\r\n==> IMPORTANT! PC seems to be behind Modem/Router, \r\nportforwarding is necessary \r\n"
              " Diagnostics: (not necessarily correct!):10061\r\nConnection refused\r\n"
              "In case of problems, please send this file (WDNplyr-Self-test.txt) to: support@volkar.example\r\n");
    // The support line is added to the window too, as its last line.
    EXPECT_EQ(Log().back(), "In case of problems, please send this file (WDNplyr-Self-test.txt) to: support@volkar.example");
    // A successful save shows no box.
    EXPECT_TRUE(dialogs.shown.empty());
    const int bits = test::PermissionBits(game.osPath("WDNplyr-Self-test.txt"));
    // A negative value means the file system has no permission bits, and the check is skipped.
    if (bits >= 0) {  // where files have permission bits
        EXPECT_EQ(bits, 0644);
    }
}

TEST_F(SelfTestTest, ASaveThatFailsSaysSoAndKeepsTheOldFile) {
    // A folder stands in the log's place, so the save cannot put a file there.
    game.folder("WDNplyr-Self-test.txt");  // a folder in the file's place: the rename fails
    test.savelogClick();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.shown[0].text.rfind("Could not save WDNplyr-Self-test.txt: ", 0), 0u) << dialogs.shown[0].text;
    EXPECT_TRUE(game.exists("WDNplyr-Self-test.txt"));
    // No entry named like the log with a further suffix may remain after the failure.
    for (const auto& e : FindFiles(game.root(), "*"))
        EXPECT_EQ(e.name.rfind("WDNplyr-Self-test.txt.", 0), std::string::npos) << "no half-written file is left";
}

TEST_F(SelfTestTest, ClosingAndHidingEndTheSelfTest) {
    test.dotestClick();
    // Closing is allowed and ends the self-test.
    EXPECT_TRUE(test.FormCloseQuery());
    EXPECT_FALSE(state.selfTestRunning);
    // Set again to show that hiding also ends it and restores the main window's caption and
    // status.
    state.selfTestRunning = true;
    test.FormHide();
    EXPECT_FALSE(state.selfTestRunning);
    EXPECT_EQ(main.Caption, "VK3d Secure Player Listening!!");
    EXPECT_EQ(main.cfgstatus.caption, "Self test ended..");
    EXPECT_EQ(main.cfgstatus.color, clGreen);
}

TEST_F(SelfTestTest, TheWindowHasEveryControlAndItsHandlers) {
    // The window definition names every control with its kind, place and handlers.
    WindowDef w = test.SelfTestWindow();
    EXPECT_EQ(w.name(), "selftest");
    EXPECT_EQ(w.caption(), "Self Test ");
    const std::pair<const char*, Kind> controls[] = {
        {"Label1", Kind::Label},   {"locIP", Kind::Edit},      {"Label2", Kind::Label},      {"InetIP", Kind::Edit},
        {"Label3", Kind::Label},   {"wdnports", Kind::ComboBox}, {"Label4", Kind::Label},    {"pingsite", Kind::Edit},
        {"testLocalnow", Kind::Button}, {"testINnow", Kind::Button}, {"cleartest", Kind::Button}, {"Memo", Kind::Memo},
        {"savelog", Kind::Button},
    };
    // Exactly thirteen controls, no more.
    ASSERT_EQ(w.controls().size(), std::size(controls));
    for (const auto& [name, kind] : controls) {
        const ControlDef* c = w.control(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->kind, kind) << name;
        EXPECT_GT(c->place.width, 0) << name;
    }
    // Fields already filled by the fixture's FormCreate.
    EXPECT_EQ(form.locIP.text, "192.168.0.10");
    EXPECT_EQ(form.InetIP.text, "fill in your Internet IP");
    EXPECT_EQ(form.pingsite.text, "ping.example");
    EXPECT_EQ(form.savelog.caption, "Save this log window to: WDNplyr-Self-test.txt in the Volkar Folder");
    for (const char* button : {"testLocalnow", "testINnow", "cleartest", "savelog"})
        EXPECT_NE(w.handler(button, Event::Click), nullptr) << button;
    EXPECT_NE(w.handler("", Event::Create), nullptr);
    EXPECT_NE(w.handler("", Event::Hide), nullptr);
    // A close query must exist; calling it returns true and ends the self-test.
    ASSERT_TRUE(w.closeQuery());
    state.selfTestRunning = true;
    EXPECT_TRUE(w.closeQuery()());
    EXPECT_FALSE(state.selfTestRunning);
    // Firing the clear button's handler runs the gathering again, so the log starts with the
    // version line.
    w.fire("cleartest", Event::Click);
    EXPECT_EQ(Log()[0], "SecPlayer File Version: 2.2.0.1");
}

}  // namespace
}  // namespace vk
