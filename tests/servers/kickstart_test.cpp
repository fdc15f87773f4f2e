// Kickstart: the mode switch, sending a kick, the datagrams it receives and the kick socket's
// errors, over a recording kick socket, then once over loopback with the real UDP component.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "client/servers/address_text.h"
#include "client/servers/kickstart.h"
#include "platform/poll_reactor.h"
#include "tests/support/loopback_peer.h"

namespace vk {
namespace {

// One SendText call, with the location, send port and bound port the socket held at that moment;
// the defaulted == lets EXPECT_EQ compare whole vectors.
struct Sent {
    std::string location;
    int sendport;
    int port;
    std::string text;
    bool operator==(const Sent&) const = default;
};

// Lets gtest print failed Sent comparisons readably.
std::ostream& operator<<(std::ostream& o, const Sent& s) {
    return o << s.text << " -> " << s.location << ":" << s.sendport << " from " << s.port;
}

// KickSocket kept in memory: it records every send, replays queued datagrams and resolves names
// from a map.
class RecordingKickSocket final : public KickSocket {
public:
    // Every attempt is counted; with failOpen set, the error handler runs instead and open keeps
    // its old value, which is how KickErrors sees an open that fails again and again.
    void Open() override {
        ++opens;
        if (failOpen && onError) {
            onError();
            return;
        }
        open = true;
    }
    void Close() override { open = false; }
    bool IsOpen() override { return open; }
    void SetPort(uint16_t p) override { port = p; }
    void SetLocation(const std::string& a) override { location = a; }
    void SetSendport(int p) override { sendport = p; }
    void SendText(const std::string& text) override { sent.push_back({location, sendport, port, text}); }
    // Takes the oldest queued datagram and fills in its sender; the fixture's receive queues one
    // before each handler call.
    std::string ReceiveText(TudpAddress& sender) override {
        auto [text, ip, p] = incoming.front();
        incoming.pop_front();
        sender.IPText = ip;
        sender.Port = static_cast<uint32_t>(p);
        return text;
    }
    // Names missing from the map resolve to "".
    std::string Resolve(const std::string& host) override {
        auto it = names.find(host);
        return it == names.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> names;
    // Starts open and bound to 40998, the number the "idport:40998" expectations carry.
    bool open = true;
    bool failOpen = false;
    std::function<void()> onError;
    int opens = 0;
    uint16_t port = 40998;
    std::string location;
    int sendport = 0;
    std::vector<Sent> sent;
    std::deque<std::tuple<std::string, std::string, int>> incoming;
};

class RecordingConnection final : public ConnectionActions {
public:
    void ListenClick() override { calls.push_back("Listen"); }
    void CancelListenClick() override { calls.push_back("CancelListen"); }
    void CloseClick() override { calls.push_back("Close"); }
    // The kick port is not recorded; no test checks it.
    void SetKickPort(int) override {}
    std::vector<std::string> calls;
};

struct KickFixture {
    KickFixture() {
        main.Port.text = "50998";
        main.IPAddr.text = "192.168.0.20";
        // Kickstart mode is on and the address is private for every test unless it changes them.
        main.cantforward.checked = true;
        // A nonzero start tick, which the SendKick tests read back as lastKickTime.
        clock.setTick(100000);
    }
    bool logged(const std::string& line) const {
        for (const auto& l : main.Memo1.lines)
            if (l == line) return true;
        return false;
    }
    // A datagram from sender:port, handled.
    void receive(const std::string& text, const std::string& sender, int port = 41000) {
        udp.incoming.emplace_back(text, sender, port);
        // Handled synchronously, so its effects can be checked as soon as this returns.
        kick.udpkickReceive();
    }
    // Time passes on the main window's poll timer.
    void pass(uint32_t ms) {
        // Advances in kPollMs steps, the last one shorter, and polls after each, so a timer fires
        // at the first poll at or after its due tick; pass(0) does nothing.
        for (uint32_t t = 0; t < ms; t += Kickstart::kPollMs) {
            clock.advance(std::min(Kickstart::kPollMs, ms - t));
            kick.Poll();
        }
    }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(main.Memo1.lines.begin(), main.Memo1.lines.end(), line));
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.shown) t.push_back(b.text);
        return t;
    }

    MainForm main;
    VirtualClock clock;
    ScriptedDialogs dialogs;
    RecordingConnection connection;
    RecordingKickSocket udp;
    std::vector<std::string> connects;  // "address:port at tick"
    bool conversationRuns = false;
    // Declared after every member it refers to, so those exist when it is built; the last two
    // arguments record connects and report whether a conversation runs.
    Kickstart kick{main, {clock, dialogs, connection, udp,
                          [this](const std::string& a, const std::string& p) {
                              connects.push_back(a + ":" + p + " at " + std::to_string(clock.tickCount()));
                          },
                          [this] { return conversationRuns; }}};
};

TEST(IsPrivateAddress, Table) {
    struct Case {
        const char* ip;
        bool priv;
    } cases[] = {
        {"192.168.0.7", true},  {"10.0.0.7", true},      {"172.16.0.1", true}, {"172.20.1.1", true},
        {"172.31.255.1", true}, {"172.32.0.1", false},   {"172.15.0.1", false}, {"172.x.0.1", false},
        {"172.", false},        {"172.016.0.1", true},   {"192.0.2.1", false}, {"100.10.0.1", false},
        {"192.169.0.1", false}, {"172.1a.0.1", false},
    };
    // 192.168. and 10. are private, and 172. when its second part reads as a number from 16 to 31:
    // "172.016" counts as 16, while "172.1a", "172.x", 172.15 and 172.32 do not.
    for (const auto& c : cases) EXPECT_EQ(IsPrivateAddress(c.ip), c.priv) << c.ip;
}

TEST(SendKick, EntriesAndWhatTheyKick) {
    struct Case {
        const char* name;
        std::optional<std::string> entry;
        std::vector<Sent> sent;
        std::vector<std::string> boxes;
        std::string expected;
        std::string log;
    } cases[] = {
        {"directory entry", "Camel |__| Dawn |__| UDP:127.0.0.1:42998",
         {{"127.0.0.1", 41998, 40998, "idport:40998"}}, {}, "127.0.0.1", "IP+udpWDN: 127.0.0.1:41998"},
        {"known server in lower case", "\xFEKnown server = server= udp:192.0.2.5:2300 ;  five",
         {{"192.0.2.5", 1300, 40998, "idport:40998"}}, {}, "192.0.2.5", "IP+udpWDN: 192.0.2.5:1300"},
        {"port with text after it", "A |__| UDP:192.0.2.5:2300x", {{"192.0.2.5", 1300, 40998, "idport:40998"}}, {},
         "192.0.2.5", "IP+udpWDN: 192.0.2.5:1300"},
        {"no UDP:", "A |__| B |__| TCP:192.0.2.5:2300", {}, {"Not a valid entry....."}, "keep", ""},
        {"a colon in the name after the port", "\xFEKnown server = server= udp:192.0.2.5:2300 ; team: red", {},
         {"Not a valid entry....."}, "keep", ""},
        {"a host name, resolved", "A |__| UDP:gamehost.example:2300", {{"192.0.2.6", 1300, 40998, "idport:40998"}}, {},
         "192.0.2.6", "IP+udpWDN: 192.0.2.6:1300"},
        {"a host name that does not resolve", "A |__| UDP:nohost.example:2300", {}, {"Not a valid entry....."}, "keep", ""},
        {"address with a leading zero", "A |__| UDP:192.0.2.05:2300", {}, {"Not a valid entry....."}, "keep", ""},
        {"address part above 255", "A |__| UDP:192.0.2.256:2300", {}, {"Not a valid entry....."}, "keep", ""},
        {"game port below 1001", "A |__| UDP:192.0.2.5:1000", {}, {"Not a valid entry....."}, "keep", ""},
        {"game port too large", "A |__| UDP:192.0.2.5:99999", {}, {"Not a valid entry....."}, "keep", ""},
        {"nothing selected", std::nullopt, {}, {}, "", ""},
    };
    for (const auto& c : cases) {
        KickFixture f;
        f.udp.names["gamehost.example"] = "192.0.2.6";
        // "keep" shows which rejected entries leave expectedServer alone; an empty selection
        // clears it without a box.
        f.kick.expectedServer = "keep";
        f.kick.SendKick(c.entry);
        EXPECT_EQ(f.udp.sent, c.sent) << c.name;
        EXPECT_EQ(f.boxes(), c.boxes) << c.name;
        EXPECT_EQ(f.kick.expectedServer, c.expected) << c.name;
        if (!c.log.empty()) {
            EXPECT_TRUE(f.logged(c.log)) << c.name;
        }
        EXPECT_EQ(f.kick.lastKickTime, 100000u) << c.name;  // any attempt restarts the 10 s
        if (!c.sent.empty()) {
            // Every sent kick opens the socket once more, although it starts open.
            EXPECT_EQ(f.udp.opens, 1) << c.name << ": the socket is reopened for the kick";
        }
    }
}

TEST(SendKick, ModeAndTenSecondRule) {
    KickFixture f;
    f.main.cantforward.checked = false;
    f.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    EXPECT_EQ(f.boxes(), std::vector<std::string>{"Not in Kickstart mode...."});
    // Outside Kickstart mode the attempt does not count toward the 10 s.
    EXPECT_EQ(f.kick.lastKickTime, 0u);

    f.main.cantforward.checked = true;
    f.dialogs.shown.clear();
    f.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    // 9999 ms after a kick is still too soon; one more ms and the kick goes out.
    f.clock.advance(9999);
    f.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    EXPECT_EQ(f.boxes(), std::vector<std::string>{"Less than 10 seconds ago.... please try again..."});
    EXPECT_EQ(f.udp.sent.size(), 1u);
    f.clock.advance(1);
    f.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    EXPECT_EQ(f.udp.sent.size(), 2u);

    // The tick count is 32 bits: the first kick is allowed at any tick, and one just before
    // the wrap still holds for 10 s after it.
    KickFixture w;
    // 4096 ticks before the 32-bit wrap; 5000 ms later the tick reads 904, and (904 - 0xFFFFF000)
    // mod 2^32 = 5000, which is under 10 s, so the second kick is refused and the third, 10000 ms
    // after the first, goes out.
    w.clock.setTick(0xFFFFF000u);
    w.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    w.clock.advance(5000);
    w.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    EXPECT_EQ(w.udp.sent.size(), 1u);
    w.clock.advance(5000);
    w.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    EXPECT_EQ(w.udp.sent.size(), 2u);
}

TEST(KickReceive, GoportFromTheExpectedServerConnectsAfterTheProbe) {
    KickFixture f;
    f.kick.SendKick("A |__| UDP:127.0.0.1:42998");
    const uint32_t t0 = f.clock.tickCount();
    f.receive("goport:45123", "127.0.0.1", 41998);
    ASSERT_EQ(f.udp.sent.size(), 2u);
    // The probe goes at once to the kick's send port 41998, from the kick port.
    EXPECT_EQ(f.udp.sent[1], (Sent{"127.0.0.1", 41998, 40998, "areuwdn:?"}));
    // The pause is a timer: the handler returns at once and the connect follows 3 s later.
    EXPECT_EQ(f.clock.tickCount(), t0);
    f.pass(Kickstart::kConnectPauseMs - 1);
    EXPECT_TRUE(f.connects.empty());
    f.pass(1);
    // The connect uses the kicked address and the port from the datagram, 3000 ms after the
    // datagram arrived.
    EXPECT_EQ(f.connects, std::vector<std::string>{"127.0.0.1:45123 at " + std::to_string(t0 + 3000)});
    for (const char* line : {"Kick rcvd, WDN-server: 127.0.0.1", "Contacted by WDN...", "Connecting w/TCP to WDN... "})
        EXPECT_TRUE(f.logged(line)) << line;
}

TEST(KickReceive, GoportSendersAndPorts) {
    struct Case {
        const char* name;
        bool kick;             // a kick to 192.0.2.1 went out first
        std::string expected;  // else the expected server before the datagram
        uint32_t later;        // ms between the kick and the datagram
        std::string text;
        std::string sender;
        std::string connect;   // "" = none
        std::string log;
        std::string expectedAfter;
        bool modeOff = false;
        bool running = false;
    } cases[] = {
        {"the kicked server answers", true, "", 0, "goport:45123", "192.0.2.1", "192.0.2.1:45123",
         "Kick rcvd, WDN-server: 192.0.2.1", "192.0.2.1"},
        {"public stranger while a kick waits: the connect goes to the kicked server", true, "", 0, "goport:45123",
         "192.0.2.8", "192.0.2.1:45123", "Kick rcvd, WRONG WDN-server: expected: 192.0.2.1 but came from: 192.0.2.8",
         "192.0.2.1"},
        {"private stranger while a kick waits does not take over", true, "", 0, "goport:45123", "192.168.0.7",
         "192.0.2.1:45123", "Kick rcvd, WRONG WDN-server: expected: 192.0.2.1 but came from: 192.168.0.7", "192.0.2.1"},
        {"the kick still waits after 30 s", true, "", 30000, "goport:45123", "192.0.2.1", "192.0.2.1:45123",
         "Contacted by WDN...", "192.0.2.1"},
        {"the kick no longer waits after 30 s", true, "", 30001, "goport:45123", "192.0.2.1", "",
         "Kick ignored from 192.0.2.1: no kick is waiting for an answer", "192.0.2.1"},
        {"unasked, private, none expected", false, "", 0, "goport:45123", "192.168.0.7", "192.168.0.7:45123",
         "Kick rcvd, WRONG WDN-server: expected: Not expected! but came from: 192.168.0.7", "192.168.0.7"},
        {"unasked, public, none expected", false, "", 0, "goport:45123", "192.0.2.8", "",
         "Not expected to be kicked by WDN", ""},
        {"unasked, private, a server expected", false, "192.0.2.1", 0, "goport:45123", "192.168.0.7", "",
         "Kick ignored from 192.168.0.7: no kick is waiting for an answer", "192.0.2.1"},
        {"unasked from the expected server", false, "192.0.2.1", 0, "goport:45123", "192.0.2.1", "",
         "Kick ignored from 192.0.2.1: no kick is waiting for an answer", "192.0.2.1"},
        {"not in Kickstart mode", true, "", 0, "goport:45123", "192.0.2.1", "",
         "Kick ignored from 192.0.2.1: not in Kickstart mode", "192.0.2.1", true},
        {"a conversation runs", true, "", 0, "goport:45123", "192.0.2.1", "",
         "Kick ignored from 192.0.2.1: a conversation runs", "192.0.2.1", false, true},
        {"goport anywhere in the datagram", true, "", 0, "hello goport:45123", "192.0.2.1", "192.0.2.1:45123",
         "Contacted by WDN...", "192.0.2.1"},
        // The port is the text after the datagram's first colon.
        {"port after another colon", true, "", 0, "srvinf:x goport:45123", "192.0.2.1", "",
         "Kick ignored, not a TCP port: x goport:45123", "192.0.2.1"},
        {"port not a number", true, "", 0, "goport:45a", "192.0.2.1", "", "Kick ignored, not a TCP port: 45a", "192.0.2.1"},
        {"port 0", true, "", 0, "goport:0", "192.0.2.1", "", "Kick ignored, not a TCP port: 0", "192.0.2.1"},
        {"port too large", true, "", 0, "goport:65536", "192.0.2.1", "", "Kick ignored, not a TCP port: 65536", "192.0.2.1"},
        {"no port", true, "", 0, "goport:", "192.0.2.1", "", "Kick ignored, not a TCP port: ", "192.0.2.1"},
        {"a port with a line end", true, "", 0, "goport:1\r\nx", "192.0.2.1", "", "Kick ignored, not a TCP port: 1\\x0D\\x0Ax",
         "192.0.2.1"},
        {"highest port", true, "", 0, "goport:65535", "192.0.2.1", "192.0.2.1:65535", "Contacted by WDN...", "192.0.2.1"},
    };
    for (const auto& c : cases) {
        KickFixture f;
        if (c.kick) {
            f.kick.SendKick("A |__| UDP:192.0.2.1:2300");
            // Drops the kick's own idport record, so sent then holds only the probe.
            f.udp.sent.clear();
        } else {
            f.kick.expectedServer = c.expected;
        }
        f.clock.advance(c.later);
        // Set after the kick, so modeOff only affects the receive.
        f.main.cantforward.checked = !c.modeOff;
        f.conversationRuns = c.running;
        f.receive(c.text, c.sender, 41234);
        // Runs the whole pause, so any connect the datagram scheduled has fired before the checks.
        f.pass(Kickstart::kConnectPauseMs);
        std::vector<std::string> connects;
        // Drops the " at tick" suffix, which varies with the case's delay.
        for (const auto& k : f.connects) connects.push_back(k.substr(0, k.find(" at ")));
        EXPECT_EQ(connects, c.connect.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.connect}) << c.name;
        EXPECT_TRUE(f.logged(c.log)) << c.name;
        EXPECT_EQ(f.kick.expectedServer, c.expectedAfter) << c.name;
        if (c.connect.empty()) {
            EXPECT_TRUE(f.udp.sent.empty()) << c.name;
        } else {
            ASSERT_EQ(f.udp.sent.size(), 1u) << c.name;
            // Unasked, the probe goes to the port the server wrote from.
            EXPECT_EQ(f.udp.sent[0], (Sent{c.expectedAfter, c.kick ? 1300 : 41234, 40998, "areuwdn:?"})) << c.name;
        }
    }
}

// A kick is answered once: a malformed port leaves it waiting, the first good "goport:" uses it
// up, and later ones (during the pause or after the connect) connect nowhere.
TEST(KickReceive, OneConnectPerKick) {
    // "goport:x" leaves the kick waiting, 45123 uses it, 45124 during the pause and both later
    // ones connect nowhere, even the one from a stranger.
    KickFixture f;
    f.kick.SendKick("A |__| UDP:192.0.2.1:2300");
    f.receive("goport:x", "192.0.2.1");
    f.receive("goport:45123", "192.0.2.1");
    f.receive("goport:45124", "192.0.2.1");
    f.pass(Kickstart::kConnectPauseMs);
    f.receive("goport:45125", "192.0.2.1");
    f.receive("goport:45126", "192.0.2.8");
    f.pass(Kickstart::kConnectPauseMs);
    ASSERT_EQ(f.connects.size(), 1u);
    EXPECT_EQ(f.connects[0].substr(0, f.connects[0].find(" at ")), "192.0.2.1:45123");
    EXPECT_EQ(f.count("Contacted by WDN..."), 1);
    EXPECT_EQ(f.kick.expectedServer, "192.0.2.1");
}

// A flood of "goport:" that is not acted on leaves one line per sender and second.
TEST(KickReceive, IgnoredGoportsAreLoggedOncePerSecondPerSender) {
    // Twenty rounds 10 ms apart span 190 ms, inside one second, so each sender gets one line.
    KickFixture f;
    for (int i = 0; i < 20; ++i) {
        f.receive("goport:45123", "192.0.2.8");
        f.receive("goport:45123", "192.0.2.9");
        f.clock.advance(10);
    }
    EXPECT_EQ(f.count("Not expected to be kicked by WDN"), 2);
    f.clock.advance(800);
    f.receive("goport:45123", "192.0.2.8");
    EXPECT_EQ(f.count("Not expected to be kicked by WDN"), 3);
    EXPECT_TRUE(f.connects.empty());
    EXPECT_TRUE(f.udp.sent.empty());
}

// "srvinf:" lines from anyone: each datagram one line with its control bytes escaped, five per
// second and sender, and one line for what was left out.
TEST(KickReceive, InformationLinesEscapedAndLimited) {
    KickFixture f;
    // The text after "srvinf:" holds line ends and a copy of a kick line, but stays one memo line.
    f.receive("srvinf:Go Fly\r\nKick rcvd, WDN-server: 192.0.2.1\n\t\x01", "192.0.2.8");
    ASSERT_EQ(f.main.Memo1.lines.size(), 1u);
    EXPECT_EQ(f.main.Memo1.lines[0], "Go Fly\\x0D\\x0AKick rcvd, WDN-server: 192.0.2.1\\x0A\\x09\\x01");
    f.main.Memo1.Clear();
    f.clock.advance(1000);
    // Twelve lines from one sender at the same tick: five logged, seven counted; the second sender
    // has its own budget.
    for (int i = 0; i < 12; ++i) f.receive("srvinf:line " + std::to_string(i), "192.0.2.8");
    f.receive("srvinf:other", "192.0.2.9");
    EXPECT_EQ(f.main.Memo1.lines,
              (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4", "other"}));
    // The left-out summary appears only when that sender's second ends, at 1000 ms and not at 999.
    f.pass(999);
    EXPECT_EQ(f.main.Memo1.lines.size(), 6u);
    f.pass(1);
    EXPECT_EQ(f.main.Memo1.lines.back(), "==> 7 information lines from 192.0.2.8 left out");
    f.receive("srvinf:again", "192.0.2.8");
    EXPECT_EQ(f.main.Memo1.lines.back(), "again");
    f.pass(2000);
    // A second with nothing left out adds no summary line.
    EXPECT_EQ(f.main.Memo1.lines.back(), "again");
}

TEST(KickReceive, GreetingAnsweredOncePerSecondPerSender) {
    KickFixture f;
    for (int i = 0; i < 5; ++i) {
        f.receive("areuwdn:hi", "192.0.2.8", 41234);
        f.receive("areuwdn:hi", "192.0.2.9", 41234);
    }
    f.clock.advance(1000);
    f.receive("areuwdn:hi", "192.0.2.8", 41234);
    // One reply per sender and second, sent to the port the greeting came from.
    EXPECT_EQ(f.udp.sent, (std::vector<Sent>{{"192.0.2.8", 41234, 40998, "areuwdn:ok"},
                                             {"192.0.2.9", 41234, 40998, "areuwdn:ok"},
                                             {"192.0.2.8", 41234, 40998, "areuwdn:ok"}}));
}

TEST(KickReceive, GreetingsKeepalivesAndInformation) {
    struct Case {
        const char* text;
        std::vector<Sent> sent;
        std::string log;
    } cases[] = {
        {"areuwdn:hi", {{"192.0.2.8", 41234, 40998, "areuwdn:ok"}}, "WDN says hi..."},
        {"areuwdn:hi there", {{"192.0.2.8", 41234, 40998, "areuwdn:ok"}}, "WDN says hi..."},
        {"xareuwdn:hi", {}, ""},
        {"areuwdn:Yes", {}, "WDN keepalive rcvd..."},
        {" areuwdn:Yes", {}, ""},
        {"srvinf:Server restarts at 20:00", {}, "Server restarts at 20:00"},
        {"xx srvinf:abc", {}, "nf:abc"},  // from the datagram's 8th character
    };
    for (const auto& c : cases) {
        KickFixture f;
        f.receive(c.text, "192.0.2.8", 41234);
        EXPECT_EQ(f.udp.sent, c.sent) << c.text;
        if (c.log.empty()) {
            EXPECT_TRUE(f.main.Memo1.lines.empty()) << c.text;
        } else {
            EXPECT_TRUE(f.logged(c.log)) << c.text;
        }
    }
}

TEST(KickMode, SwitchAndTheWarningOncePerRun) {
    KickFixture f;
    f.main.IPAddr.text = "192.0.2.44";
    f.main.cantforward.checked = true;
    // Switching on stops listening and enables the meta browser button.
    f.kick.cannotforward();
    EXPECT_TRUE(f.main.getmetas.enabled);
    EXPECT_EQ(f.main.Caption, "VK 3d Secure Player  using Kickstart...");
    EXPECT_EQ(f.connection.calls, std::vector<std::string>{"CancelListen"});
    EXPECT_EQ(f.main.Memo1.lines.back().rfind("=> Switched to Kickstart mode... \r\n", 0), 0u);

    f.main.cantforward.checked = false;
    // Switching off restores the caption with its trailing space, disables the button and listens
    // again.
    f.kick.cannotforward();
    EXPECT_FALSE(f.main.getmetas.enabled);
    EXPECT_EQ(f.main.Caption, "VK 3d Secure Player ");
    EXPECT_EQ(f.main.Memo1.lines.back(), "\r\n=> Switched to Automagic mode... ");
    EXPECT_EQ(f.connection.calls, (std::vector<std::string>{"CancelListen", "Listen"}));

    f.main.cantforward.checked = true;
    f.kick.cannotforward();
    // Two switches into Kickstart mode with a public address give a single box.
    EXPECT_EQ(f.boxes(), std::vector<std::string>{
                             "FYI: Your IP 192.0.2.44 is not on a private network ..... \r\nUsing Kickstart is not very user friendly ...."});

    KickFixture lan;
    for (const char* ip : {"192.168.1.2", "10.1.2.3"}) {
        lan.main.IPAddr.text = ip;
        lan.kick.cannotforward();
    }
    // With a 192.168. or 10. address the box never appears.
    EXPECT_TRUE(lan.dialogs.shown.empty());
}

TEST(KickErrors, LoggedAndReopenedWithoutLooping) {
    KickFixture f;
    f.kick.udpkickError("Connection refused", 10061);
    EXPECT_TRUE(f.logged("KickUDP: error:Connection refused #10061 resetting ..."));
    // Each error logs one line and reopens the socket once.
    EXPECT_EQ(f.udp.opens, 1);
    EXPECT_TRUE(f.udp.open);

    f.kick.udpkickCloseSocket();
    EXPECT_TRUE(f.logged("UDP kick closed...."));
    EXPECT_EQ(f.udp.opens, 2);

    // The port is held by another program: every open fails and reports an error.
    f.udp.failOpen = true;
    f.udp.onError = [&] { f.kick.udpkickError("Address already in use", 10048); };
    // The reopen fails and reports a second error; that nested error is logged but opens nothing,
    // so opens goes from 2 to 3 and the line appears twice.
    f.kick.udpkickError("Address already in use", 10048);
    EXPECT_EQ(f.udp.opens, 3);
    EXPECT_EQ(std::count(f.main.Memo1.lines.begin(), f.main.Memo1.lines.end(),
                         "KickUDP: error:Address already in use #10048 resetting ..."),
              2);
}

// The kick and its answer over loopback with the real UDP component.
TEST(KickLoopback, KickGoportProbeAndGreeting) {
    const test::Peer peer = test::Bound(test::Transport::Datagram);
    ASSERT_TRUE(peer.valid());
    const int peerPort = test::LocalPort(peer);
    // The peer's port plus 1000 is the game port, so the kick sent to game port minus 1000 reaches
    // the peer.
    if (peerPort + 1000 > 65535) GTEST_SKIP() << "ephemeral port too high for a game port";

    PollReactor reactor;
    ScriptedDialogs dialogs;
    TudpSocket udpkick(reactor, dialogs);
    TudpKickSocket kickSocket(udpkick);
    MainForm main;
    main.Port.text = "50998";
    main.cantforward.checked = true;
    VirtualClock clock(100000);
    RecordingConnection connection;
    std::vector<std::string> connects;
    Kickstart kick(main, {clock, dialogs, connection, kickSocket,
                          [&](const std::string& ip, const std::string& port) { connects.push_back(ip + ":" + port); },
                          [] { return false; }});
    kick.kickPort = 0;  // any free port: the real 40998 belongs to the client tests
    kick.Attach(udpkick);

    // Waits until the peer can read, then takes up to 600 bytes and the sender's port, which is
    // the kick socket's.
    auto receive = [&](std::string& text, uint16_t& from) {
        if (!test::WaitReadable(peer)) return false;
        test::RecvFrom(peer, text, from, 600);
        return true;
    };
    kick.SendKick("Camel |__| Dawn |__| UDP:127.0.0.1:" + std::to_string(peerPort + 1000));
    std::string text;
    uint16_t client = 0;  // the kick socket's port
    ASSERT_TRUE(receive(text, client));
    EXPECT_EQ(text, "idport:40998");

    const std::string go = "goport:45123";
    test::SendTo(peer, client, go);
    // The reactor delivers the goport; the connect is then scheduled for after the pause.
    ASSERT_TRUE(reactor.runUntil([&] { return kick.connectPending(); }, 3000));
    // The pause runs on the virtual clock, so one Poll fires the connect without real waiting.
    clock.advance(Kickstart::kConnectPauseMs);
    kick.Poll();
    EXPECT_EQ(connects, std::vector<std::string>{"127.0.0.1:45123"});
    ASSERT_TRUE(receive(text, client));
    EXPECT_EQ(text, "areuwdn:?");

    const std::string hi = "areuwdn:hi";
    test::SendTo(peer, client, hi);
    // The wait's result is not asserted; the next receive checks that the reply went out.
    reactor.runUntil([&] { return main.Memo1.lines.back() == "WDN says hi..."; }, 3000);
    ASSERT_TRUE(receive(text, client));
    EXPECT_EQ(text, "areuwdn:ok");
    EXPECT_TRUE(dialogs.shown.empty());
    udpkick.Close();
}

}  // namespace
}  // namespace vk
