// What strangers on the network can do to the client, tried through the real TForm1 over
// loopback: several connections at once, connections over the limit, idle ones, the check
// threads, and the main window's paths that the conversation drives (speed alarm, ejection,
// a peer's reset, Cancel listen with descriptor 0 as the listener, the kick port taken).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "client/core/cipher_names.h"
#include "client/core/connections.h"
#include "tests/app/app_harness.h"
#include "tests/support/descriptors.h"
#include "tests/support/wine.h"

namespace vk::test {
namespace {

const std::string kVersion = VersionAnswer() + '\xC8';

std::string T(const std::string& s) { return s + '\xC8'; }

// The answer the peer gets, waiting on the client's loop for it.
std::string AnswerOf(AppHarness& h, LoopbackPeer& peer) {
    std::string a;
    h.reactor.runUntil([&] { return !(a = peer.answer()).empty(); }, 5000);
    return a;
}

int Count(const AppHarness& h, const std::string& line) {
    int n = 0;
    for (const auto& l : h.app->Form1.Memo1.lines) n += l == line;
    return n;
}

// A new connection to port is refused (nothing listens) or closed by the client at once.
bool Refused(AppHarness& h, int port, const char* from = nullptr) {
    LoopbackPeer p(port, from);
    if (!p.connected) return true;
    return h.reactor.runUntil([&] { return p.closedByClient(); }, 3000);
}

// A UDP socket on a loopback address (ephemeral port) that talks to the client's kick port.
struct UdpPeer {
    explicit UdpPeer(const char* address) : peer(Bound(Transport::Datagram, 0, -1, address)), port(LocalPort(peer)) {
        EXPECT_TRUE(peer.valid());
    }
    void sendToKickPort(const std::string& text) {
        EXPECT_EQ(SendTo(peer, kKickPort, text), static_cast<long>(text.size()));
    }
    // The next datagram, running the client meanwhile; "" when none came.
    std::string receive(AppHarness& h) {
        std::string text;
        h.reactor.runUntil([&] { return Recv(peer, text, 600, true) > 0; }, 5000);
        return text;
    }
    Peer peer;
    int port = 0;
};

// A TCP listener on 127.0.0.1 (ephemeral port) for the client's connect out.
struct OutListener {
    OutListener() : listener(Bound(Transport::Stream, 0, 5)), port(LocalPort(listener)) { EXPECT_TRUE(listener.valid()); }
    // A connection the client made, running the client meanwhile for up to ms; none when none.
    Peer accept(AppHarness& h, int ms) {
        Peer c;
        h.reactor.runUntil([&] { return WaitReadable(listener, 0) && (c = Accept(listener)).valid(); }, ms);
        return c;
    }
    Peer listener;
    int port = 0;
};

// The answer on a raw connection, running the client meanwhile.
std::string AnswerOn(AppHarness& h, int socket) {
    std::string got;
    h.reactor.runUntil(
        [&] {
            std::string part;
            if (Recv(socket, part, 512, true) > 0) got += part;
            return got.find('\xC8') != std::string::npos;
        },
        5000);
    return got;
}

// A client in a fixture installation that has finished its terrain check and listens on
// 50000 + port % 1000; files adds to the folder before it starts.
struct ReadyClient {
    explicit ReadyClient(int port, const std::function<void(GameFolder&)>& files = {}) : h(g) {
        Installation(g, port);
        if (files) files(g);
        app = &h.ready();
    }
    GameFolder g;
    AppHarness h;
    TForm1* app = nullptr;
};

// Two servers at once: each one's bytes are joined with its own, every answer goes to the one
// that asked, in order, and a blocked third one is closed without disturbing them.
TEST(HostilePeers, TwoInterleavedPeersEachGetTheirOwnAnswers) {
    ReadyClient r(27980);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    app.blockedIPs.srvlist.items = {"127.0.0.2"};
    LoopbackPeer a(50980), b(50980);
    ASSERT_TRUE(a.connected && b.connected);
    ASSERT_TRUE(h.reactor.runUntil([&] { return Count(h, "session accepted IP=127.0.0.1") == 2; }, 5000)) << h.log();

    a.send("ve");  // the rest comes later
    h.reactor.processEvents(50);
    b.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, b), kVersion);
    a.send(T("r?") + T("id?a.id|data\\fmparam3.dat"));
    EXPECT_EQ(AnswerOf(h, a), kVersion);
    EXPECT_EQ(AnswerOf(h, a).rfind("id=", 0), 0u);
    b.send(T("id?b.id|nothere.dat"));
    EXPECT_EQ(AnswerOf(h, b), T("id=0"));

    {
        LoopbackPeer blocked(50980, "127.0.0.2");
        ASSERT_TRUE(blocked.connected);
        EXPECT_TRUE(h.reactor.runUntil([&] { return blocked.closedByClient(); }, 5000)) << h.log();
        EXPECT_TRUE(h.logged("!! ==> This IP (127.0.0.2)has been blocked by you"));
    }
    a.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, a), kVersion);
    b.send(T("srvinf:EOT:"));
    EXPECT_TRUE(h.reactor.runUntil([&] { return b.closedByClient(); }, 5000));
    a.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, a), kVersion);
    EXPECT_FALSE(a.closedByClient());
    EXPECT_EQ(app.conversation.connections().size(), 1u);
}

// More connections than the limit: the surplus is closed at once with one line in the log,
// not one per attempt. Connections that send nothing are let go after kFirstRequestMs, and the
// client accepts again.
TEST(HostilePeers, ConnectionsOverTheLimitAreRefusedAndIdleOnesClosed) {
    ReadyClient r(27981);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    std::vector<std::unique_ptr<LoopbackPeer>> idle;
    std::vector<std::string> from;  // each address takes its share of the places
    for (size_t i = 0; i < kMaxConnections; ++i) from.push_back("127.0.0." + std::to_string(1 + i / kMaxConnectionsPerAddress));
    for (size_t i = 0; i < kMaxConnections; ++i) {
        // One at a time: the listen queue is short, and this thread also runs the client.
        idle.push_back(std::make_unique<LoopbackPeer>(50981, from[i].c_str()));
        ASSERT_TRUE(h.reactor.runUntil([&] { return app.conversation.connections().size() == i + 1; }, 5000));
    }
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Refused(h, 50981, "127.0.0.9")) << i;
    EXPECT_EQ(Count(h, "==> 16 connections open, new connections are refused"), 1) << h.log();
    EXPECT_EQ(Count(h, "session accepted IP=127.0.0.1"), static_cast<int>(kMaxConnectionsPerAddress));

    h.clock.advance(kFirstRequestMs - 1);
    h.reactor.processEvents(Conversation::kSweepMs * 2);
    EXPECT_EQ(app.conversation.connections().size(), kMaxConnections);
    h.clock.advance(1);
    EXPECT_TRUE(h.reactor.runUntil([&] { return app.conversation.connections().size() == 0; }, 3000));
    for (auto& p : idle) EXPECT_TRUE(p->closedByClient());
    EXPECT_EQ(Count(h, "==> Accepting connections again, 20 refused"), 1) << h.log();
    LoopbackPeer next(50981);
    next.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, next), kVersion);
}

// One stranger's address holds at most its share of the places: the rest of its connections
// are refused at once, with one line in the log, and the secure server still gets a place.
TEST(HostilePeers, OneAddressCannotTakeEveryPlace) {
    ReadyClient r(27978);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    std::vector<std::unique_ptr<LoopbackPeer>> strangers;
    for (int i = 0; i < 64; ++i) {
        strangers.push_back(std::make_unique<LoopbackPeer>(50978, "127.0.0.2"));
        ASSERT_TRUE(strangers.back()->connected) << i;
        LoopbackPeer& p = *strangers.back();
        ASSERT_TRUE(h.reactor.runUntil(
            [&] { return static_cast<size_t>(i) < kMaxConnectionsPerAddress ? app.conversation.connections().size() == static_cast<size_t>(i) + 1
                                                                 : p.closedByClient(); },
            5000))
            << i << "\n" << h.log();
    }
    LoopbackPeer server(50978);
    ASSERT_TRUE(server.connected);
    server.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, server), kVersion) << h.log();
    int held = 0;
    for (auto& p : strangers) held += !p->closedByClient();
    EXPECT_EQ(held, static_cast<int>(kMaxConnectionsPerAddress));
    EXPECT_EQ(Count(h, "==> 127.0.0.2 holds 4 connections, its new connections are refused"), 1) << h.log();

    // The idle strangers are let go; the address takes its places again, and a minute after the
    // last line it is named again.
    h.clock.advance(kRefusedLogMs);
    ASSERT_TRUE(h.reactor.runUntil([&] { return app.conversation.connections().size() == 1; }, 5000));
    strangers.clear();
    for (size_t i = 0; i <= kMaxConnectionsPerAddress; ++i) {
        strangers.push_back(std::make_unique<LoopbackPeer>(50978, "127.0.0.2"));
        h.reactor.runUntil([&] { return app.conversation.connections().size() == i + 2; }, 500);
    }
    ASSERT_TRUE(h.reactor.runUntil([&] { return strangers.back()->closedByClient(); }, 5000));
    EXPECT_EQ(Count(h, "==> 127.0.0.2 holds 4 connections, its new connections are refused"), 2) << h.log();
    server.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, server), kVersion);
}

// Every check= would start a thread of its own at raised priority: at most one runs, the newer
// check supersedes the older, and only the newest one's lines are answered.
TEST(HostilePeers, OneCheckThreadAtATime) {
    ReadyClient r(27982, [](GameFolder& g) {
        for (int i = 0; i < 300; ++i) g.file("data\\fmparam" + std::to_string(100 + i) + ".dat", std::string(20000, 'f'));
        g.file("data\\acspecs1.dat", "specs");
    });
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    h.settle();  // the terrain check's thread has ended
    LoopbackPeer peer(50982);
    for (int i = 0; i < 6; ++i) peer.send(T("check=plyr-cfg.txt=data\\|-fmparam*?.dat|"));
    peer.send(T("check=plyr-cfg.txt=data\\|-acspecs?.dat|"));
    ASSERT_TRUE(h.reactor.runUntil([&] { return Count(h, "(bg) finished set to True") >= 1; }, 20000)) << h.log();
    h.settle();
    EXPECT_EQ(app.checks.mostRunning(), 1);
    peer.send(T("snd?"));
    EXPECT_EQ(AnswerOf(h, peer).rfind("snd=acspecs1.dat=5|", 0), 0u);
    // Quitting does not wait for a long check either: it stops at its next file.
    for (int i = 0; i < 3; ++i) peer.send(T("check=plyr-cfg.txt=data\\|-fmparam*?.dat|"));
    h.reactor.processEvents(100);
    const auto t0 = std::chrono::steady_clock::now();
    app.checks.Stop([&] { h.reactor.processEvents(10); });
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// The speed alarm and the ejection stop listening for real: the next connection is refused.
TEST(HostilePeers, SpeedAlarmAndEjectionCloseTheListener) {
    struct Case {
        const char* name;
        std::vector<std::string> requests;
        std::string logLine;
        std::string status;
    };
    const Case cases[] = {
        {"speed alarm", {T("time:1000000"), T("time:1005000")}, "Your PC is speeding(?)... you must restart Secplayer ",
         "Ready to enter Lobby"},
        {"ejection", {T("srvinf:You have been ejected.. by the server")}, "You have been ejected.. by the server",
         "Ejected..."},
    };
    int port = 27983;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyClient r(port);
        AppHarness& h = r.h;
        TForm1& app = *r.app;
        LoopbackPeer peer(50000 + port % 1000);
        for (const auto& r : c.requests) peer.send(r);
        ASSERT_TRUE(h.reactor.runUntil([&] { return h.logged(c.logLine); }, 5000)) << h.log();
        EXPECT_TRUE(h.reactor.runUntil([&] { return peer.closedByClient(); }, 5000));
        EXPECT_FALSE(app.Sockets1.Listening());
        EXPECT_EQ(app.Form1.Caption, "Player mode, NOT listening.....");
        EXPECT_EQ(app.Form1.cfgstatus.caption, c.status);
        EXPECT_TRUE(Refused(h, 50000 + port % 1000));
        ++port;
    }
}

// With standard input closed, descriptor 0 can be the listener: Cancel listen must still close it.
TEST(HostilePeers, CancelListenClosesAListenerOnDescriptorZero) {
    if (!SocketsAreDescriptors()) GTEST_SKIP() << "no socket can have the number 0 here";
    ReadyClient r(27985);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    app.CancelListenClick();
    StandardInputClosed noStdin;
    app.ListenClick();
    EXPECT_EQ(app.Sockets1.FListenSocket, 0);
    EXPECT_TRUE(app.Sockets1.Listening());
    {
        LoopbackPeer peer(50985);
        EXPECT_TRUE(peer.connected);
    }
    app.CancelListenClick();
    EXPECT_FALSE(app.Sockets1.Listening());
    EXPECT_TRUE(Refused(h, 50985));
}

// A peer that resets its connection mid-conversation: the close comes as error 10054, and the
// connection is closed and forgotten like an orderly end.
TEST(HostilePeers, PeerResetEndsItsSessionAndFreesTheDescriptorNeedsWindows) {
    if (UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) the peer's abortive close reads as an orderly end";
    ReadyClient r(27986);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    const size_t before = OpenHandleCount();
    LoopbackPeer peer(50986);
    peer.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, peer), kVersion);
    std::vector<int> errors;
    app.Sockets1.OnErrorOccurred = [&](TSockets&, int s, int e, const std::string& m) {
        errors.push_back(e);
        app.Sockets1ErrorOccurred(s, e, m);
    };
    peer.reset();
    ASSERT_TRUE(h.reactor.runUntil([&] { return h.logged("End of conversation, session continues......"); }, 5000))
        << h.log();
    EXPECT_EQ(errors, std::vector<int>{10054});
    EXPECT_EQ(app.conversation.connections().size(), 0u);
    EXPECT_EQ(OpenHandleCount(), before);
    EXPECT_TRUE(app.Sockets1.Listening());
}

// Window activation and a double-click on the panel show the flight model of the folder.
TEST(HostilePeers, ActivationAndDoubleClickWriteTheFlightModelCaption) {
    ReadyClient r(27987, [](GameFolder& g) { g.file("data\\multi\\Camel.act", ""); });
    TForm1& app = *r.app;
    GameFolder& g = r.g;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    app.FormActivate();
    EXPECT_EQ(app.Form1.instldfm.caption, "FM: Camel");
    EXPECT_EQ(std::filesystem::current_path().generic_string() + "/", g.root());
    std::remove(g.osPath("data\\multi\\Camel.act").c_str());
    app.instldfmDblClick();
    EXPECT_EQ(app.Form1.instldfm.caption, "FM in data\\ : NOT Orvane !!! ");
}

// The kick port held by another program: Listen still listens on TCP and says what failed.
TEST(HostilePeers, KickPortTakenAtListen) {
    Peer other = Bound(Transport::Datagram, kKickPort);
    if (!other.valid()) {
        GTEST_SKIP() << "another program holds the kick port " << kKickPort << " now";
    }
    ReadyClient r(27988);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    other = Peer();
    EXPECT_FALSE(app.udpkick.IsOpen());
    // The kick socket's error handler tells the player in the log, without the component's box.
    EXPECT_TRUE(h.logged("KickUDP: error:Address already in use #10048 resetting ...")) << h.log();
    for (const auto& text : h.boxTexts()) EXPECT_EQ(text.find("OnError"), std::string::npos) << text;
    EXPECT_EQ(app.Form1.cfgstatus.caption, "Ready to enter Lobby");
    LoopbackPeer peer(50988);
    peer.send(T("ver?"));
    EXPECT_EQ(AnswerOf(h, peer), kVersion);
}

// In Kickstart mode the client connects out to the server it kicked. A stranger's "goport:"
// during that conversation must not make it connect again, which would cut the conversation.
TEST(HostilePeers, AStrangersGoportDoesNotCutAKickstartConversationNeedsWindows) {
    if (UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) a datagram sent from 127.0.0.2 arrives as from 127.0.0.1, "
                        "so the stranger cannot be told from the server";
    ReadyClient r(27977);
    AppHarness& h = r.h;
    TForm1& app = *r.app;
    ASSERT_TRUE(app.udpkick.IsOpen()) << h.log();
    app.Form1.cantforward.checked = true;
    app.kickstart.cannotforward();
    UdpPeer server("127.0.0.1"), stranger("127.0.0.2");
    if (server.port + 1000 > 65535) GTEST_SKIP() << "ephemeral port too high for a game port";
    OutListener out;
    app.kickstart.SendKick("Camel |__| Dawn |__| UDP:127.0.0.1:" + std::to_string(server.port + 1000));
    ASSERT_EQ(server.receive(h), "idport:40977");
    server.sendToKickPort("goport:" + std::to_string(out.port));
    ASSERT_EQ(server.receive(h), "areuwdn:?");
    h.clock.advance(3000);
    const Peer conversation = out.accept(h, 5000);
    ASSERT_TRUE(conversation.valid()) << h.log();
    ASSERT_EQ(Send(conversation, "ver?\xC8"), 5);
    EXPECT_EQ(AnswerOn(h, conversation), kVersion);

    stranger.sendToKickPort("goport:" + std::to_string(out.port));
    h.reactor.processEvents(200);
    h.clock.advance(3000);
    EXPECT_FALSE(out.accept(h, 500).valid()) << "the stranger made the client connect again";
    ASSERT_EQ(Send(conversation, "ver?\xC8"), 5);
    EXPECT_EQ(AnswerOn(h, conversation), kVersion) << h.log();
    EXPECT_TRUE(h.logged("Kick ignored from 127.0.0.2: a conversation runs")) << h.log();
}

// Anyone can send "srvinf:" to the kick port: a datagram with line ends stays one line of the
// log, its control bytes escaped, so it cannot forge the client's own lines.
TEST(HostilePeers, AForgedMultiLineSrvinfStaysOneEscapedLine) {
    ReadyClient r(27976);
    AppHarness& h = r.h;
    ASSERT_TRUE(r.app->udpkick.IsOpen()) << h.log();
    UdpPeer stranger("127.0.0.2");
    stranger.sendToKickPort("srvinf:Welcome\r\nGo Fly Now.... Salute!\r\nKick rcvd, WDN-server: 127.0.0.1\n");
    const std::string line = "Welcome\\x0D\\x0AGo Fly Now.... Salute!\\x0D\\x0AKick rcvd, WDN-server: 127.0.0.1\\x0A";
    EXPECT_TRUE(h.reactor.runUntil([&] { return h.logged(line); }, 5000)) << h.log();
    int forged = 0;
    for (const auto& l : r.app->Form1.Memo1.lines)
        if (l.find("Go Fly") != std::string::npos || l.find("Kick rcvd") != std::string::npos) {
            ++forged;
            EXPECT_EQ(l, line);
        }
    EXPECT_EQ(forged, 1) << h.log();
}

}  // namespace
}  // namespace vk::test
