/*
 * Exercises TSockets over real loopback peers, served by a PollReactor and answered by a
 * TableResolver. For each operation it checks which handler events are raised, the code and text
 * passed to OnErrorOccurred, and the trace line each failing step writes. The fixture hooks every
 * handler of a component into one ordered events list, and trace lines into trace. A test sets
 * properties such as IPAddr, Port, NonBlocking and Timeout, calls SConnect, SListen, SAccept or
 * the text calls, then runs the reactor with WaitFor or Settle and inspects the lists; onEvent
 * lets a test act inside a handler, typically accepting on "available". Cases that exhaust
 * descriptors run in a death-test child, so the limits stay out of the test process. A last suite
 * asks the system resolver about local names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/net/sockets.h"
#include "platform/poll_reactor.h"
#include "tests/support/descriptors.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/table_resolver.h"
#include "tests/support/wine.h"

namespace vk {
namespace {

using test::Transport;
using test::Peer;

// One handler call as it was delivered, in order.
struct Event {
    std::string name;  // "data", "needed", "closed", "available", "connected" or "error"
    int socket;
    int error = 0;
    std::string msg;
    bool errorOccurredBefore = false;  // ErrorOccurred as the handler saw it
};

class SocketsTest : public ::testing::Test {
protected:
    // Hooks the fixture's own component; the other components a test makes are hooked through
    // Record.
    SocketsTest() {
        Record(sock);
    }
    void Record(TSockets& s) {
        auto note = [this](const char* name) {
            return [this, name](TSockets& sender, int socket) {
                // ErrorOccurred is copied at the moment of the call, showing whether an error was
                // already flagged before this event.
                events.push_back({name, socket, 0, "", sender.ErrorOccurred});
                // onEvent runs after the event is recorded, so code reacting in it already sees it
                // in events.
                if (onEvent) onEvent(name, socket);
            };
        };
        s.OnDataAvailable = note("data");
        s.OnDataNeeded = note("needed");
        s.OnSessionClosed = note("closed");
        s.OnSessionAvailable = note("available");
        s.OnSessionConnected = note("connected");
        // Error reports are recorded but never passed to onEvent.
        s.OnErrorOccurred = [this](TSockets& sender, int socket, int error, const std::string& msg) {
            events.push_back({"error", socket, error, msg, sender.ErrorOccurred});
        };
        s.OnDebugTrace = [this](const std::string& line) { trace.push_back(line); };
    }
    size_t Count(const std::string& name) const {
        size_t n = 0;
        for (const Event& e : events) n += e.name == name;
        return n;
    }
    const Event* Last(const std::string& name) const {
        // Searches from the newest. Returns null when none exists, so callers dereference only
        // after a WaitFor or count proved one.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    bool WaitFor(const std::string& name, size_t times = 1) {
        // Gives up after 3 s.
        return reactor.runUntil([&] { return Count(name) >= times; }, 3000);
    }
    void Settle() { reactor.runUntil([] { return false; }, 100); }

    // A listening TSockets on a free port; returns the port.
    uint16_t Listen(TSockets& s) {
        // Port "0" lets the system choose; GetLocalPort gives the chosen port back as text.
        s.Port = "0";
        s.SListen();
        return static_cast<uint16_t>(std::stoi(s.GetLocalPort(s.FListenSocket)));
    }

    PollReactor reactor;
    test::TableResolver resolver =
        test::TableResolver().knows("localhost", "127.0.0.1").knowsBack("127.0.0.1", "localhost").called("localhost");
    // Declared after reactor and resolver, so it is built after them and destroyed before them.
    TSockets sock{reactor, resolver};
    std::vector<Event> events;
    std::vector<std::string> trace;
    std::function<void(const std::string&, int)> onEvent;
};

TEST_F(SocketsTest, StartsWithTheDefaults) {
    EXPECT_EQ(sock.MaximumReceiveLength, 16384);
    EXPECT_TRUE(sock.NonBlocking);
    EXPECT_EQ(sock.Timeout, 30);
    EXPECT_EQ(sock.FSocket, -1);
    EXPECT_EQ(sock.FListenSocket, -1);
    EXPECT_FALSE(sock.ErrorOccurred);
    // With no socket, SocketDead reports true.
    EXPECT_TRUE(sock.SocketDead());
}

// --- SConnect: addresses and ports ---------------------------------------------------------

TEST_F(SocketsTest, ConnectWithoutAddressOrPortDoesNothing) {
    const struct {
        const char* ip;
        const char* port;
    } cases[] = {{"", "6001"}, {"127.0.0.1", ""}, {"", ""}};
    for (const auto& c : cases) {
        sock.IPAddr = c.ip;
        sock.Port = c.port;
        sock.SConnect();
        Settle();
        EXPECT_EQ(sock.FSocket, -1) << c.ip << ":" << c.port;
    }
    // The connect just returns: no socket, no event, no error flag.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(sock.ErrorOccurred);
}

TEST_F(SocketsTest, PortTextIsAServiceNameOrADecimalNumber) {
    const struct {
        const char* text;
        int port;  // -1: not a port
        bool localService = false;  // a name that only some systems' service lists hold
    } cases[] = {
        {"6001", 6001}, {"0", 0},      {"65535", 65535}, {"http", 80},  {"x11-1", 6001, true},
        {"ingreslock", 1524},
        {"65536", -1},  {"70000", -1}, {"-1", -1},       {"+80", -1},   {"$1F", -1},
        {" 80", -1},    {"80 ", -1},   {"no-such-service-here", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        uint16_t listed = 0;
        // Names that only some service lists hold are skipped where this system has none.
        if (c.localService && !sock::ServicePort(c.text, listed)) continue;  // not in Windows' list
        if (c.port >= 0) {
            // PortNumber returns network order, so it is converted back before the comparison.
            EXPECT_EQ(sock::FromNet16(TSockets::PortNumber(c.text)), c.port) << c.text;
        } else {
            // Out of range, signed, padded or otherwise non-decimal text that is no listed service
            // throws invalid_argument.
            EXPECT_THROW(TSockets::PortNumber(c.text), std::invalid_argument) << c.text;
        }
    }
}

TEST_F(SocketsTest, ConnectsToADecimalPortAndToAServiceName) {
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(test::LocalPort(listener));
    sock.SConnect();
    ASSERT_TRUE(WaitFor("connected"));
    EXPECT_EQ(Last("connected")->socket, sock.FSocket);
    EXPECT_FALSE(sock.SocketDead());

    // A service name: the first of a few rarely used ones whose port is free here.
    Peer serviceListener;
    std::string service;
    // Takes the first candidate that this system lists and whose port can be bound here.
    for (const char* name : {"x11-6", "x11-5", "x11-4", "x11-3", "ingreslock"}) {
        uint16_t servicePort = 0;
        if (!sock::ServicePort(name, servicePort)) continue;
        // ServicePort gives network order, so it is converted before binding.
        serviceListener = test::Bound(Transport::Stream, sock::FromNet16(servicePort), 5);
        if (serviceListener.valid()) {
            service = name;
            break;
        }
    }
    if (service.empty()) GTEST_SKIP() << "no free port of a known service";
    sock.Port = service;
    sock.SConnect();
    // The component connects again, so the second "connected" is awaited.
    ASSERT_TRUE(WaitFor("connected", 2));
    // The peer port equals the service listener's port, showing the name was turned into its port.
    EXPECT_EQ(sock.GetPeerPort(sock.FSocket), std::to_string(test::LocalPort(serviceListener)));
    EXPECT_EQ(Count("error"), 0u);
}

TEST_F(SocketsTest, APortTextThatIsNeitherGivesOneErrorAndNoSocket) {
    sock.IPAddr = "127.0.0.1";
    sock.Port = "not-a-port";
    sock.SConnect();
    Settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "error");
    // The bad port text is reported once, as WSANO_DATA, and no socket is opened.
    EXPECT_EQ(events[0].error, WSANO_DATA);
    EXPECT_EQ(events[0].msg, "No Data");
    EXPECT_TRUE(sock.ErrorOccurred);
    EXPECT_EQ(sock.FSocket, -1);
    EXPECT_EQ(trace.back(), "Sconnect Exception 11004");
}

TEST_F(SocketsTest, HostNamesAreResolvedAndAnUnknownOneEndsTheConnectQuietly) {
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    sock.Port = std::to_string(test::LocalPort(listener));
    sock.IPAddr = "nowhere.invalid";  // unknown to the test's resolver
    sock.SConnect();
    Settle();
    // An unknown name ends the connect without any event or error flag.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(sock.ErrorOccurred);
    EXPECT_EQ(sock.FSocket, -1);

    // The same component then connects by a name the resolver knows.
    sock.IPAddr = "localhost";
    sock.SConnect();
    ASSERT_TRUE(WaitFor("connected"));
    EXPECT_EQ(sock.GetPeerIPAddr(sock.FSocket), "127.0.0.1");
}

// --- SConnect: non-blocking and blocking outcomes ------------------------------------------

TEST_F(SocketsTest, RefusedNonBlockingConnectGivesExactlyOneError) {
    // Bound but not listening, so the connect is refused.
    Peer closedPort = test::Bound(Transport::Stream);  // bound but not listening: refuses
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(test::LocalPort(closedPort));
    sock.SConnect();
    ASSERT_TRUE(WaitFor("error"));
    Settle();
    // One error and nothing else, carrying the socket still held in FSocket; no "connected"
    // follows.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error, 10061);
    EXPECT_EQ(events[0].msg, "Connection refused");
    EXPECT_EQ(events[0].socket, sock.FSocket);
    EXPECT_EQ(Count("connected"), 0u);
    EXPECT_EQ(trace.back(), "FD_CONNECT 10061");
}

TEST_F(SocketsTest, WithoutASocketTheLaterStepsStillReportTheirOwnFailures) {
    if (!test::SocketsAreDescriptors()) GTEST_SKIP() << "no per-process limit of sockets to run out of";
    // The threadsafe style runs the child in a freshly started process rather than a fork of this
    // one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
            sock.IPAddr = "127.0.0.1";
            sock.Port = "6001";
            // Lowers the descriptor limit and uses it up, so SConnect's socket() call fails.
            test::LimitDescriptors(64);
            test::ExhaustDescriptors();
            sock.SConnect();
            reactor.processEvents(0);
            // Two reports are expected: the failed socket() with socket -1, then the next step,
            // traced as WSAAsyncSelect, failing on its own.
            bool ok = events.size() == 2 && events[0].socket == -1 && events[0].error == 10024 &&
                      trace[0] == "SConnect (socket) 10024" && trace[1] == "WSAAsyncSelect 10038" &&
                      sock.FSocket == -1;
            // Expectations inside the child do not reach the parent, so the result travels as the
            // exit code.
            std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketsTest, BlockingConnectThatCannotCompleteTimesOut) {
    // A listener with a full backlog leaves further connects hanging.
    Peer listener = test::Bound(Transport::Stream, 0, 0);
    uint16_t port = test::LocalPort(listener);
    std::vector<Peer> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        Peer c = test::StartConnect(port);
        full = !test::WaitWritable(c, 300);
        fillers.push_back(std::move(c));
    }
    // Skipped where every loopback connect completes.
    if (!full) GTEST_SKIP() << "this system completes every loopback connect";

    sock.NonBlocking = false;
    // A blocking connect with a 1-second limit.
    sock.Timeout = 1;
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(port);
    sock.SConnect();
    // Both reports come during SConnect itself; no reactor run is needed, as the call blocks.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "error");
    EXPECT_EQ(events[0].error, 10060);
    EXPECT_EQ(events[0].msg, "Blocking call timed out");
    EXPECT_FALSE(events[0].errorOccurredBefore) << "the time-out event itself is not an error report";
    EXPECT_EQ(events[1].error, WSAEINTR) << "the cancelled call reports its own failure";
    EXPECT_EQ(events[1].msg, "Interrupted system call");
    // The trace names the cancelled step.
    EXPECT_EQ(trace.back(), "SConnect 10004");
    EXPECT_TRUE(sock.ErrorOccurred);
}

TEST_F(SocketsTest, BlockingConnectSendAndReceive) {
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    sock.NonBlocking = false;
    sock.Timeout = 5;
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(test::LocalPort(listener));
    sock.SConnect();
    // A blocking connect returns connected.
    ASSERT_FALSE(sock.SocketDead());
    Peer peer = test::Accept(listener);

    sock.SetText("request");
    std::string got;
    ASSERT_TRUE(test::WaitReadable(peer));
    EXPECT_EQ(test::Recv(peer, got), 7);
    EXPECT_EQ(got, "request");

    test::Send(peer, "reply");
    char in[255];
    // SReceive blocks and returns the count read: 5 bytes of "reply".
    EXPECT_EQ(sock.SReceive(sock.FSocket, in, sizeof in), 5);
    test::ShutdownSend(peer);
    // Returns 0 once the peer has shut down its sending side.
    EXPECT_EQ(sock.SReceive(sock.FSocket, in, sizeof in), 0) << "0 when the peer closed";
    EXPECT_TRUE(events.empty());
}

TEST_F(SocketsTest, EveryBlockingCallIsGuardedByTheTimeout) {
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    const struct {
        const char* call;
        const char* step;
    } cases[] = {{"accept", "Accept 10004"}, {"receive", "GetText (Recv) 10004"}};
    for (const auto& c : cases) {
        // A fresh component per case with its own hooks and cleared lists, so the counts are per
        // case.
        TSockets s(reactor, resolver);
        events.clear();
        trace.clear();
        Record(s);
        s.NonBlocking = false;
        s.Timeout = 1;
        Peer peer;
        if (std::string(c.call) == "accept") {
            Listen(s);
            // Nobody connects, so the blocking accept times out and returns -1.
            EXPECT_EQ(s.SAccept(), -1);  // nobody connects
        } else {
            s.IPAddr = "127.0.0.1";
            s.Port = std::to_string(test::LocalPort(listener));
            s.SConnect();
            peer = test::Accept(listener);
            // Nothing is sent, so the blocking read times out with empty text.
            EXPECT_EQ(s.Text(), "");  // nothing is sent
        }
        ASSERT_EQ(events.size(), 2u) << c.call;
        EXPECT_EQ(events[0].msg, "Blocking call timed out");
        EXPECT_EQ(events[0].error, 10060);
        EXPECT_EQ(events[1].error, WSAEINTR);
        EXPECT_EQ(trace.back(), c.step);
    }
}

TEST_F(SocketsTest, ABlockingSendToASlowReaderEndsAfterTheTimeoutInAll) {
    // The peer takes a little now and then, so every part of the send makes progress; the
    // time-out still bounds the whole send.
    const int small = 4096;
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    // Small buffers keep the send from completing at once.
    test::SetBufferSizes(listener, small);  // before the connection: the accepted one inherits them
    sock.NonBlocking = false;
    sock.Timeout = 1;
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(test::LocalPort(listener));
    sock.SConnect();
    ASSERT_FALSE(sock.SocketDead());
    // Shrinks the sending side's buffers too.
    test::SetBufferSizes(sock.FSocket, small);
    Peer peer = test::Accept(listener);
    std::atomic<bool> stop{false};
    // The reader takes 2048 bytes per 50 ms, about 40 KB/s. At that rate the 4 MiB below (4 << 20
    // = 4194304 bytes) would need about 100 s, so only the time-out can end the send.
    std::thread reader([&] {
        std::string buf;
        // The reader stops after 4 s even if stop is never set.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!stop && std::chrono::steady_clock::now() < end) {
            test::Recv(peer, buf, 2048, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    auto start = std::chrono::steady_clock::now();
    sock.SetText(std::string(4 << 20, 'x'));
    auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    reader.join();
    // Within 2.5 s of a 1-second time-out: the limit bounds the whole send, not each part.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    // Two reports, as for the other blocking time-outs, with the send step named in the trace.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].msg, "Blocking call timed out");
    EXPECT_EQ(trace.back(), "SetText (Send) 10004");
}

TEST_F(SocketsTest, RetriedConnectsDoNotLeakSocketsNeedsWindows) {
    if (test::UnderWine()) GTEST_SKIP() << "needs Windows: Wine (8.0) counts no handles of a process (always 0)";
    Peer closedPort = test::Bound(Transport::Stream);
    sock.NonBlocking = false;
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(test::LocalPort(closedPort));
    // One connect runs before the baseline, so handles made once are already counted.
    sock.SConnect();
    const size_t before = test::OpenHandleCount();
    for (int i = 0; i < 10; ++i) sock.SConnect();  // the meta browser retries like this
    EXPECT_EQ(test::OpenHandleCount(), before);
    // Every refused connect is reported: 1 + 10 = 11 errors.
    EXPECT_EQ(Count("error"), 11u);
}

// --- Listening and accepting ---------------------------------------------------------------

TEST_F(SocketsTest, ListenerAcceptsAndTheAcceptedSocketReportsDataAndClose) {
    uint16_t port = Listen(sock);
    ASSERT_GT(sock.FListenSocket, 0);
    int accepted = -1;
    onEvent = [&](const std::string& name, int) {
        // Accepts inside the "available" handler, as a server would.
        if (name == "available") accepted = sock.SAccept();
    };
    Peer client = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available"));
    EXPECT_EQ(Last("available")->socket, sock.FListenSocket);
    ASSERT_GE(accepted, 0);
    // SAccept returns the new handle and also stores it in FSocket.
    EXPECT_EQ(accepted, sock.FSocket);
    // The accepted socket has no-delay switched on.
    EXPECT_TRUE(test::NoDelayIsOn(accepted));
    EXPECT_EQ(sock.GetPeerIPAddr(accepted), "127.0.0.1");
    EXPECT_EQ(sock.GetPeerPort(accepted), std::to_string(test::LocalPort(client)));

    test::Send(client, "hello");
    ASSERT_TRUE(WaitFor("data"));
    EXPECT_EQ(Last("data")->socket, accepted);
    EXPECT_EQ(sock.Text(), "hello");
    // Replacing the Peer closes the client, which the accepted socket reports as "closed".
    client = Peer();
    ASSERT_TRUE(WaitFor("closed"));
    EXPECT_EQ(Last("closed")->socket, accepted);
    EXPECT_EQ(Count("error"), 0u);
}

// A second accept takes the connected handle and leaves the first connection open; a listener
// serving several connections reads, sends and closes the one it names, and the others, the
// connected handle and the listener stay as they were.
TEST_F(SocketsTest, ASecondAcceptOverwritesTheConnectedHandleAndEachConnectionIsAddressedByItsOwn) {
    uint16_t port = Listen(sock);
    onEvent = [&](const std::string& name, int) {
        if (name == "available") sock.SAccept();
    };
    Peer c1 = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available"));
    // FSocket is read after each accept; the second accept replaces it.
    const int first = sock.FSocket;
    Peer c2 = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available", 2));
    const int second = sock.FSocket;
    EXPECT_NE(first, second);
    EXPECT_TRUE(sock.IsConnection(first) && sock.IsConnection(second));
    // The listener handle is no connection, yet the component still listens.
    EXPECT_FALSE(sock.IsConnection(sock.FListenSocket));
    EXPECT_TRUE(sock.Listening());

    test::Send(c1, "one");  // the first connection still works and reports with its handle
    ASSERT_TRUE(WaitFor("data"));
    EXPECT_EQ(Last("data")->socket, first);
    char buf[16] = {};
    // The first connection is still read through its own handle: 3 bytes of "one".
    EXPECT_EQ(sock.SReceive(first, buf, 8), 3);
    test::Send(c1, "two");
    ASSERT_TRUE(WaitFor("data", 2));
    EXPECT_EQ(sock.GetText(first), "two");
    sock.SetText(first, "to one");
    std::string got;
    ASSERT_TRUE(test::WaitReadable(c1));
    EXPECT_EQ(test::Recv(c1, got), 6);
    // Text sent on the first connection reaches only c1.
    EXPECT_FALSE(test::WaitReadable(c2, 50));

    sock.SClose(first);
    EXPECT_FALSE(sock.IsConnection(first));
    // Closing the first connection leaves FSocket at the second.
    EXPECT_EQ(sock.FSocket, second);
    ASSERT_TRUE(test::WaitReadable(c1));
    const long end = test::Recv(c1, got);
    // The peer sees the end, as 0 or an error.
    EXPECT_LE(end, 0) << "closed";
    if (!test::UnderWine()) {  // Wine reads the reset as an orderly end (SCloseMakesThePeerSeeAResetNeedsWindows)
        EXPECT_LT(end, 0) << "the reset of an abortive close";
    }
    EXPECT_EQ(Count("error"), 0u);
    // Both calls are reported with the same code, and neither touches the listener or the second
    // connection.
    sock.SClose(first);  // closed once: the second time is reported and touches nothing
    sock.SClose(sock.FListenSocket);  // the listener is no connection
    EXPECT_EQ(Count("error"), 2u);
    EXPECT_EQ(Last("error")->error, 10038);
    EXPECT_TRUE(sock.Listening());
    // After these closes the listener still accepts, until CancelListen.
    EXPECT_TRUE(test::ConnectTo(port).valid());
    sock.CancelListen();
    EXPECT_FALSE(sock.Listening());
}

// Out of descriptors, a waiting connection cannot be taken and the listener stays readable:
// the component rests kAcceptPauseMs before it tries again instead of spinning, and takes the
// connection once a descriptor is free.
TEST_F(SocketsTest, AcceptOutOfDescriptorsRestsInsteadOfSpinning) {
    if (!test::SocketsAreDescriptors()) GTEST_SKIP() << "no per-process limit of sockets to run out of";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        // Listens and connects while descriptors are still free; nothing is served until they run
        // out.
        const uint16_t port = Listen(sock);
        int accepted = -1;
        onEvent = [&](const std::string& name, int) {
            if (name == "available") accepted = sock.SAccept();
        };
        // Connected before the descriptors run out; nothing is delivered until after.
        Peer client = test::ConnectTo(port);
        // Opened before the descriptors run out, so closing it later frees exactly one.
        const int spare = test::OpenSpareDescriptor();
        test::LimitDescriptors(64);
        test::ExhaustDescriptors();
        bool ok = client.valid();
        // In 500 ms the listener stays readable. Announcements may come at most once per
        // kAcceptPauseMs, plus the first, and each accept fails.
        reactor.runUntil([] { return false; }, 500);
        const size_t tries = Count("available");
        ok = ok && tries >= 1 && tries <= 500 / TSockets::kAcceptPauseMs + 1 && accepted == -1 &&
             Last("error")->error == 10024;
        test::CloseDescriptor(spare);
        // With one descriptor free, the connection is taken within a second.
        ok = ok && reactor.runUntil([&] { return accepted >= 0; }, 1000);
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketsTest, CancelListenStopsListeningAndLeavesHandleZero) {
    uint16_t port = Listen(sock);
    sock.CancelListen();
    // CancelListen leaves the handle at 0, not -1.
    EXPECT_EQ(sock.FListenSocket, 0);
    EXPECT_FALSE(test::ConnectTo(port).valid()) << "nobody listens any more";
    EXPECT_TRUE(events.empty());

    const int stdinFlags = test::DescriptorFlags(0);
    sock.CancelListen();  // nothing to close: reported, and descriptor 0 is left alone
    // The second cancel is reported with the same code, and descriptor 0's flags are unchanged, so
    // it was not closed.
    EXPECT_EQ(test::DescriptorFlags(0), stdinFlags);
    ASSERT_EQ(Count("error"), 1u);
    EXPECT_EQ(Last("error")->error, 10038);
}

TEST_F(SocketsTest, ListeningAgainClosesTheEarlierListener) {
    uint16_t first = Listen(sock);
    uint16_t second = Listen(sock);
    EXPECT_FALSE(test::ConnectTo(first).valid()) << "the old listener must not go on accepting";
    EXPECT_TRUE(test::ConnectTo(second).valid());
}

// The listening handle 0 left by CancelListen is not a listener, even when descriptor 0 is this
// component's own connection (a program started with its standard input closed).
TEST_F(SocketsTest, AfterCancelListenDescriptorZeroAsTheConnectionIsLeftAlone) {
    if (!test::SocketsAreDescriptors()) GTEST_SKIP() << "no socket can have the number 0 here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    auto child = [&] {
        Listen(sock);
        sock.CancelListen();
        // Closing descriptor 0 makes it the lowest free number, so SConnect's socket gets it.
        test::CloseDescriptor(0);
        sock.IPAddr = "127.0.0.1";
        sock.Port = std::to_string(test::LocalPort(listener));
        sock.SConnect();  // takes descriptor 0
        reactor.runUntil([&] { return Count("connected") == 1; }, 3000);
        bool ok = sock.FSocket == 0 && Count("connected") == 1;
        sock.CancelListen();  // nothing to close
        // Flags of at least 0 mean descriptor 0 is still open.
        ok = ok && test::DescriptorFlags(0) >= 0;
        Listen(sock);  // there is no earlier listener to replace
        // Listening again must not close descriptor 0 as if it were an earlier listener.
        ok = ok && test::DescriptorFlags(0) >= 0;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketsTest, ListenOnAPortInUseReportsBindAndListen) {
    Peer taken = test::Bound(Transport::Stream, 0, 5);
    sock.Port = std::to_string(test::LocalPort(taken));
    sock.SListen();
    // The bind fails on the taken port, and the listen that follows is still attempted and
    // reported.
    ASSERT_GE(Count("error"), 2u);
    EXPECT_EQ(events[0].error, 10048);
    EXPECT_EQ(events[1].error, 10022) << "an unbound socket is not put to listen on some other port";
    EXPECT_EQ(trace[0], "Bind 10048");
    EXPECT_EQ(trace[1], "Listen 10022");
}

TEST_F(SocketsTest, AcceptWithoutAWaitingConnectionReturnsMinusOne) {
    Listen(sock);
    EXPECT_EQ(sock.SAccept(), -1);
    EXPECT_EQ(sock.FSocket, -1);
    ASSERT_EQ(Count("error"), 1u);
    // A non-blocking accept with no connection waiting returns -1, leaves FSocket at -1 and
    // reports one error.
    EXPECT_EQ(Last("error")->error, 10035);
}

// --- Closing, reading, SocketDead ----------------------------------------------------------

TEST_F(SocketsTest, SCloseMakesThePeerSeeAResetNeedsWindows) {
    if (test::UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) the peer's abortive close reads as an orderly end";
    uint16_t port = Listen(sock);
    onEvent = [&](const std::string& name, int) {
        if (name == "available") sock.SAccept();
    };
    Peer client = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available"));
    // SClose without an argument closes FSocket and sets it to -1.
    sock.SClose();
    EXPECT_EQ(sock.FSocket, -1);
    ASSERT_TRUE(test::WaitReadable(client));
    std::string got;
    EXPECT_EQ(test::Recv(client, got, 1), -1) << "an orderly end of stream would give 0";
    // The client's receive fails with 10054 rather than ending.
    EXPECT_EQ(test::LastError(), 10054);
    EXPECT_EQ(Count("error"), 0u);
}

TEST_F(SocketsTest, TextReadWithoutAConnectedSocketIsEmpty) {
    // Clears the last socket error first, so a non-zero value afterwards would show that a socket
    // call was made.
    WSASetLastError(0);
    EXPECT_EQ(sock.Text(), "");
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(sock.ErrorOccurred);
    EXPECT_EQ(WSAGetLastError(), 0) << "no socket call was made";
}

TEST_F(SocketsTest, TextStopsAtTheFirstZeroByteAndSReceiveTakesAll) {
    uint16_t port = Listen(sock);
    onEvent = [&](const std::string& name, int) {
        if (name == "available") sock.SAccept();
    };
    Peer client = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available"));
    // Built with its length so that the zero byte stays in the middle of the seven.
    const std::string block("abc\0def", 7);
    test::Send(client, block);
    ASSERT_TRUE(WaitFor("data"));
    // Text returns only "abc", yet takes all seven bytes: the later SReceive gets exactly the
    // second block, so nothing of the first was left.
    EXPECT_EQ(sock.Text(), "abc");

    test::Send(client, block);
    ASSERT_TRUE(WaitFor("data", 2));
    char buf[16];
    ASSERT_EQ(sock.SReceive(sock.FSocket, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf, 7), block);
}

TEST_F(SocketsTest, TextReadTakesAtMostMaximumReceiveLength) {
    uint16_t port = Listen(sock);
    // With a limit of 8, the 16 bytes take two reads, and the rest is announced by a second
    // "data".
    sock.MaximumReceiveLength = 8;
    onEvent = [&](const std::string& name, int) {
        if (name == "available") sock.SAccept();
    };
    Peer client = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available"));
    test::Send(client, "0123456789ABCDEF");
    ASSERT_TRUE(WaitFor("data"));
    EXPECT_EQ(sock.Text(), "01234567");
    ASSERT_TRUE(WaitFor("data", 2)) << "what is left is announced again";
    EXPECT_EQ(sock.Text(), "89ABCDEF");
}

TEST_F(SocketsTest, SocketDeadStaysTrueAfterAnErrorUntilTheOwnerClearsIt) {
    // Closing with no socket is an error and sets ErrorOccurred.
    sock.SClose();  // nothing to close: one error
    ASSERT_TRUE(sock.ErrorOccurred);
    Peer listener = test::Bound(Transport::Stream, 0, 5);
    sock.IPAddr = "127.0.0.1";
    sock.Port = std::to_string(test::LocalPort(listener));
    sock.SConnect();
    ASSERT_TRUE(WaitFor("connected"));
    EXPECT_TRUE(sock.SocketDead()) << "a new connection does not clear the error";
    // Only the owner clears the flag; after that, a live connection counts as alive.
    sock.ErrorOccurred = false;
    EXPECT_FALSE(sock.SocketDead());
}

TEST_F(SocketsTest, SendOnAClosedConnectionIsReported) {
    // Sending with no connection is reported, and the trace names the send step.
    sock.SetText("lost");
    ASSERT_EQ(Count("error"), 1u);
    EXPECT_EQ(Last("error")->error, 10038);
    EXPECT_EQ(trace.back(), "SetText (Send) 10038");
}

// --- Notification dispatch -----------------------------------------------------------------

TEST_F(SocketsTest, NotificationsRaiseTheirEventsAndErrorWordsBecomeReports) {
    const struct {
        unsigned code;
        const char* event;  // raised without an error word
        const char* name;   // step name of the report with an error word
    } cases[] = {
        {1, "data", "FD_READ"},       {2, "needed", "FD_WRITE"},   {8, "available", "FD_ACCEPT"},
        {16, "connected", "FD_CONNECT"}, {32, "closed", "FD_CLOSE"}, {4, nullptr, ""},
        {64, nullptr, ""},
    };
    for (const auto& c : cases) {
        events.clear();
        trace.clear();
        // Handle 7 need not be a real socket, since dispatch depends only on the code and the
        // error word.
        sock.HandleSocketMessage(7, c.code, 0);
        if (c.event) {
            ASSERT_EQ(events.size(), 1u) << c.code;
            EXPECT_EQ(events[0].name, c.event);
            EXPECT_EQ(events[0].socket, 7);
        } else {
            // Codes 4 and 64 raise no event when they carry no error.
            EXPECT_TRUE(events.empty()) << c.code;
        }
        events.clear();
        // The same code with an error word raises an error report instead of its event.
        sock.HandleSocketMessage(7, c.code, 10054);
        ASSERT_EQ(events.size(), 1u) << c.code;
        EXPECT_EQ(events[0].name, "error");
        EXPECT_EQ(events[0].socket, 7);
        EXPECT_EQ(events[0].error, 10054);
        EXPECT_EQ(events[0].msg, "Connection reset by peer");
        // The trace joins the step name with the error.
        EXPECT_EQ(trace.back(), std::string(c.name) + " 10054");
    }
    EXPECT_EQ(TSockets::EventName(32), "FD_CLOSE");
    events.clear();
    sock.OnDataAvailable = nullptr;
    // A missing handler makes that notification do nothing.
    sock.HandleSocketMessage(7, 1, 0);  // no handler: nothing happens
    EXPECT_TRUE(events.empty());
}

TEST_F(SocketsTest, PeerResetOfTheConnectionIsReportedAsFdCloseNeedsWindows) {
    if (test::UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) the peer's abortive close reads as an orderly end "
                        "(FD_CLOSE carries no error)";
    uint16_t port = Listen(sock);
    onEvent = [&](const std::string& name, int) {
        if (name == "available") sock.SAccept();
    };
    Peer client = test::ConnectTo(port);
    ASSERT_TRUE(WaitFor("available"));
    test::ResetOnClose(client);
    client = Peer();
    ASSERT_TRUE(WaitFor("error"));
    EXPECT_EQ(Last("error")->error, 10054);
    // A reset is reported as an error on FD_CLOSE; "closed" is not raised.
    EXPECT_EQ(Count("closed"), 0u);
    EXPECT_EQ(trace.back(), "FD_CLOSE 10054");
}

TEST_F(SocketsTest, AConnectionResetBeforeItIsAcceptedIsReportedAsFdCloseNeedsWindows) {
    if (test::UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) a connection reset while it waits in the listener's "
                        "queue is announced, but its accept fails";
    uint16_t port = Listen(sock);
    onEvent = [&](const std::string& name, int) {
        if (name == "available") sock.SAccept();
    };
    Peer client = test::ConnectTo(port);
    const uint16_t clientPort = test::LocalPort(client);
    test::ResetOnClose(client);
    client = Peer();  // reset while the connection still waits in the listener's queue
    ASSERT_TRUE(WaitFor("available"));
    // The reset connection is still accepted, so its handle is valid.
    ASSERT_GE(sock.FSocket, 0) << "the reset connection is still accepted";
    // The peer is gone, but its address is still the one it connected from (the blocked list
    // and the logs judge it).
    EXPECT_EQ(sock.GetPeerIPAddr(sock.FSocket), "127.0.0.1");
    EXPECT_EQ(sock.GetPeerPort(sock.FSocket), std::to_string(clientPort));
    // The reset of the accepted connection is then reported on its handle.
    ASSERT_TRUE(WaitFor("error")) << "the accepted connection must not end without a word";
    EXPECT_EQ(Last("error")->error, 10054);
    EXPECT_EQ(Last("error")->socket, sock.FSocket);
    EXPECT_EQ(trace.back(), "FD_CLOSE 10054");
}

// --- Queries and destruction -----------------------------------------------------------------

TEST_F(SocketsTest, LocalAddressIsTheFirstInterfaceAddressThatIsNotLoopback) {
    auto ip = [](const char* dotted) { return test::Ip(dotted); };
    // Added for the cases where the interface list holds no address other than loopback.
    resolver.names["lanhost"] = ip("192.168.0.7");
    struct Case {
        std::vector<uint32_t> interfaces;
        std::string host;
        std::string expected;
    } cases[] = {
        {{ip("127.0.0.1"), ip("192.168.61.2"), ip("10.0.0.5")}, "localhost", "192.168.61.2"},
        {{ip("127.0.1.1"), ip("203.0.113.9")}, "lanhost", "203.0.113.9"},
        {{ip("127.0.0.1")}, "lanhost", "192.168.0.7"},          // only loopback: the host name
        {{}, "localhost", "127.0.0.1"},
        {{}, "unknown-host.invalid", "127.0.0.1"},             // nothing at all: loopback
        {{}, "", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        resolver.interfaces = c.interfaces;
        resolver.host = c.host;
        EXPECT_EQ(sock.GetLocalIPAddr(), c.expected) << "host " << c.host;
    }
    // Queries on an invalid handle give a zero address and port "0".
    EXPECT_EQ(sock.GetPeerIPAddr(-1), "0.0.0.0");
    EXPECT_EQ(sock.GetLocalPort(-1), "0");
}

TEST_F(SocketsTest, NoEventReachesADestroyedComponent) {
    auto other = std::make_unique<TSockets>(reactor, resolver);
    Record(*other);
    other->Port = "0";
    other->SListen();
    uint16_t port = static_cast<uint16_t>(std::stoi(other->GetLocalPort(other->FListenSocket)));
    // A connection is pending on the listener when the component is destroyed.
    Peer client = test::ConnectTo(port);
    other.reset();
    Settle();  // would call into the freed component if its watches had survived
    EXPECT_EQ(Count("available"), 0u);
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// Only names this machine answers itself (/etc/hosts); nothing is asked of a name server.
TEST(SystemResolver, AnswersLocalhostBothWays) {
    // The real system resolver, not the table.
    NameResolver& r = NameResolver::system();
    uint32_t address = 0;
    int error = 0;
    ASSERT_TRUE(r.hostByName("localhost", address, error));
    EXPECT_EQ(address, test::Loopback());
    std::string name;
    ASSERT_TRUE(r.hostByAddr(test::Loopback(), name, error));
    EXPECT_FALSE(name.empty());
    // An empty name fails with WSAHOST_NOT_FOUND.
    EXPECT_FALSE(r.hostByName("", address, error));
    EXPECT_EQ(error, WSAHOST_NOT_FOUND);
    EXPECT_FALSE(r.hostName().empty());
}

}  // namespace
}  // namespace vk
