/*
 * A typed gtest fixture and cases that drive any reactor through the same loopback scenarios. Each
 * case opens non-blocking sockets through the portable sock calls and registers Recorder handlers
 * that append every delivered (socket, event, error) to notes. It then spins the Loop's RunUntil
 * until the notes show the expected count. The usual order is: watch, act on the peer, WaitFor the
 * event, Settle to prove nothing more arrives, then read and reenable, because the cases expect a
 * notification to come once until reenable re-arms it. Worker-thread cases check that
 * runOnMainAndWait hands calls to the thread serving the reactor.
 */
#pragma once
// What every Reactor owes the socket components and the check threads, written once and run
// for each of them (the poll reactor, the Qt one, the Windows message-loop one). A reactor's
// test file instantiates the table with a Loop: the reactor type and how to serve its events.
//
//   struct PollLoop {
//       using ReactorType = PollReactor;
//       static bool RunUntil(PollReactor& r, const std::function<bool()>& done, int ms);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Poll, ReactorBehaviour, PollLoop);
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "client/net/socket_calls.h"
#include "platform/loop_reactor.h"
#include "platform/reactor.h"
#include "platform/socket_probe.h"
#include "tests/support/system_errors.h"

namespace vk::reactor_cases {

// A socket of the project's own portable calls (non-blocking), closed with its holder.
struct Sock {
    // A value of -1 means no socket; close and the destructor skip it.
    int fd = -1;
    Sock() = default;
    explicit Sock(int s) : fd(s) {}
    Sock(Sock&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Sock& operator=(Sock&& o) noexcept {
        // Swapping hands the previous socket to o, so it is closed when o is destroyed rather than
        // here.
        std::swap(fd, o.fd);
        return *this;
    }
    ~Sock() { close(); }
    void close() {
        // Resetting fd makes a second close, or the destructor after an explicit close, do
        // nothing.
        if (fd >= 0) sock::Close(fd);
        fd = -1;
    }
};

// The address is written in host order and converted, as Endpoint holds network-order values
// (PortOf converts its port back).
inline sock::Endpoint Loopback(uint16_t port) { return {sock::ToNet32(0x7F000001u), sock::ToNet16(port)}; }

inline uint16_t PortOf(const Sock& s) {
    sock::Endpoint e;
    // Returns 0 when the local endpoint cannot be read.
    return sock::LocalEndpoint(s.fd, e) ? sock::FromNet16(e.port) : 0;
}

// A bound socket, listening when backlog > 0 (bound only, it refuses connections).
inline Sock Bound(int backlog) {
    Sock s(sock::OpenTcp());
    sock::Bind(s.fd, Loopback(0));
    // Return codes are ignored. A backlog of 0 skips listen, which is how
    // ConnectCompletesOrIsRefusedOnce gets a port that refuses.
    if (backlog > 0) sock::Listen(s.fd, backlog);
    return s;
}

// A connect under way (or done) to a loopback port.
inline Sock ConnectTo(uint16_t port) {
    Sock c(sock::OpenTcp());
    // The socket is non-blocking, so Connect may return with the handshake still under way.
    sock::Connect(c.fd, Loopback(port));
    return c;
}

// A connection over loopback: the client's end and the accepted end, both connected.
struct TcpPair {
    // Members initialize in declaration order, so the listener is bound and listening before
    // client connects to its port.
    Sock listener = Bound(5);
    Sock client = ConnectTo(PortOf(listener));
    Sock server;
    TcpPair() {
        // Waits up to 3 s for the pending connection before Accept, since a non-blocking accept
        // with nothing queued would fail.
        sock::WaitReady(listener.fd, false, 3000);
        sock::Endpoint peer;
        server = Sock(sock::Accept(listener.fd, peer));
        // Waits for the client's connect to finish, so a test may send at once.
        sock::WaitReady(client.fd, true, 3000);
    }
};

struct Note {
    int socket;
    unsigned event;
    int error;
};

template <typename Loop>
class ReactorBehaviour : public ::testing::Test {
protected:
    using ReactorType = typename Loop::ReactorType;

    // Sockets are started once for the whole suite, before any fixture opens one.
    static void SetUpTestSuite() { StartSockets(); }
    // Delegates to the Loop, since each reactor is served its own way (its own runUntil, a Qt loop
    // or a message loop).
    bool RunUntil(const std::function<bool()>& done, int ms) { return Loop::RunUntil(reactor, done, ms); }
    bool WaitFor(unsigned event, size_t times = 1) {
        // Gives up after 5 s and returns false, which the cases turn into failed assertions.
        return RunUntil([&] { return Count(event) >= times; }, 5000);
    }
    // Lets whatever is due arrive; for checking that nothing more comes.
    void Settle(int ms = 150) { RunUntil([] { return false; }, ms); }
    Reactor::SocketHandler Recorder() {
        // Captures this, so the handler must not be called after the fixture is gone.
        return [this](int socket, unsigned event, int error) { notes.push_back({socket, event, error}); };
    }
    size_t Count(unsigned event) const {
        size_t n = 0;
        for (const Note& note : notes) n += note.event == event;
        return n;
    }

    ReactorType reactor;
    std::vector<Note> notes;
};

TYPED_TEST_SUITE_P(ReactorBehaviour);

TYPED_TEST_P(ReactorBehaviour, ReadComesOnceUntilTheReceiveReenablesIt) {
    TcpPair pair;
    int rounds = 0;
    // Only LoopReactor-derived reactors have setAfterDispatch; if constexpr keeps the call out of
    // the other instantiations, where it would not compile.
    constexpr bool redraws = std::is_base_of_v<LoopReactor, typename TestFixture::ReactorType>;
    if constexpr (redraws) {
        this->reactor.setAfterDispatch([&] { ++rounds; });
    }
    // watch returns 0 on success.
    ASSERT_EQ(this->reactor.watch(pair.server.fd, Reactor::Read | Reactor::Close, this->Recorder()), 0);
    ASSERT_EQ(sock::Send(pair.client.fd, "ab", 2), 2);
    ASSERT_TRUE(this->WaitFor(Reactor::Read));
    this->Settle();
    // Two bytes wait, yet only one Read may come until the handler's owner reenables it.
    EXPECT_EQ(this->Count(Reactor::Read), 1u) << "unread data must not flood the handler";
    if constexpr (redraws) {
        EXPECT_GE(rounds, 1) << "the front end redraws after a delivery";
    }

    char c;
    // Reads one of the two bytes, so data remains and reenable must announce it again.
    ASSERT_EQ(sock::Recv(pair.server.fd, &c, 1), 1);  // one byte left
    this->reactor.reenable(pair.server.fd, Reactor::Read);
    EXPECT_TRUE(this->WaitFor(Reactor::Read, 2)) << "the byte still waiting is announced again";
    EXPECT_EQ(this->notes.back().socket, pair.server.fd);
}

TYPED_TEST_P(ReactorBehaviour, OrderlyEndGivesOneCloseAfterTheDataIsRead) {
    TcpPair pair;
    this->reactor.watch(pair.server.fd, Reactor::Read | Reactor::Close, this->Recorder());
    ASSERT_EQ(sock::Send(pair.client.fd, "x", 1), 1);
    // Closing right after the send puts the orderly end behind the data, so Read must come before
    // Close.
    pair.client.close();
    ASSERT_TRUE(this->WaitFor(Reactor::Read));
    EXPECT_EQ(this->Count(Reactor::Close), 0u) << "the data comes first";
    char c;
    ASSERT_EQ(sock::Recv(pair.server.fd, &c, 1), 1);
    // Close is expected only after the data is consumed and Read re-armed; error 0 marks an
    // orderly end.
    this->reactor.reenable(pair.server.fd, Reactor::Read);
    ASSERT_TRUE(this->WaitFor(Reactor::Close));
    EXPECT_EQ(this->notes.back().error, 0);
    this->Settle();
    EXPECT_EQ(this->Count(Reactor::Close), 1u);
}

TYPED_TEST_P(ReactorBehaviour, ConnectCompletesOrIsRefusedOnce) {
    Sock listener = Bound(5);
    // A listener and a port that refuses; both sockets watch every event.
    Sock closedPort = Bound(0);  // bound, not listening: refused
    Sock good(sock::OpenTcp()), bad(sock::OpenTcp());
    const unsigned all = Reactor::Read | Reactor::Write | Reactor::Connect | Reactor::Close;
    this->reactor.watch(good.fd, all, this->Recorder());
    this->reactor.watch(bad.fd, all, this->Recorder());
    sock::Connect(good.fd, Loopback(PortOf(listener)));
    sock::Connect(bad.fd, Loopback(PortOf(closedPort)));
    // Each socket gets one Connect, the good one completing and the bad one refused, so two are
    // awaited.
    ASSERT_TRUE(this->WaitFor(Reactor::Connect, 2));
    ASSERT_TRUE(this->WaitFor(Reactor::Write));
    this->Settle();
    std::vector<Note> ofGood, ofBad;
    // Splits by descriptor; anything not of good is counted as bad's.
    for (const Note& n : this->notes) (n.socket == good.fd ? ofGood : ofBad).push_back(n);
    ASSERT_EQ(ofGood.size(), 2u);
    EXPECT_EQ(ofGood[0].event, Reactor::Connect);
    EXPECT_EQ(ofGood[0].error, 0);
    EXPECT_EQ(ofGood[1].event, Reactor::Write);
    ASSERT_EQ(ofBad.size(), 1u);
    EXPECT_EQ(ofBad[0].event, Reactor::Connect);
    // The expected error is looked up by name, so the check holds on each platform's numbering.
    EXPECT_EQ(ofBad[0].error, test::SystemErrorNamed("ECONNREFUSED"));
}

TYPED_TEST_P(ReactorBehaviour, ListenerGetsAcceptOncePerAccept) {
    Sock listener = Bound(5);
    this->reactor.watch(listener.fd, Reactor::Accept, this->Recorder());
    Sock c1 = ConnectTo(PortOf(listener));
    // Two connections queue while only one Accept is delivered; the second is announced only after
    // an accept and reenable.
    Sock c2 = ConnectTo(PortOf(listener));
    ASSERT_TRUE(this->WaitFor(Reactor::Accept));
    this->Settle();
    EXPECT_EQ(this->Count(Reactor::Accept), 1u);
    sock::Endpoint peer;
    Sock a1(sock::Accept(listener.fd, peer));
    this->reactor.reenable(listener.fd, Reactor::Accept);
    EXPECT_TRUE(this->WaitFor(Reactor::Accept, 2)) << "the second connection waits in the backlog";
}

TYPED_TEST_P(ReactorBehaviour, NotificationsArriveInOrderAndEndedWatchesGetNone) {
    TcpPair a, b;
    this->reactor.watch(a.server.fd, Reactor::Close, this->Recorder());
    this->reactor.watch(b.server.fd, Reactor::Close, this->Recorder());
    // Queued b first, then a, so delivery must follow the notify order and not the descriptor
    // numbers.
    this->reactor.notify(b.server.fd, Reactor::Close, 0);
    this->reactor.notify(a.server.fd, Reactor::Close, 0);
    ASSERT_TRUE(this->RunUntil([&] { return this->notes.size() >= 2; }, 3000));
    EXPECT_EQ(this->notes[0].socket, b.server.fd);
    EXPECT_EQ(this->notes[1].socket, a.server.fd);

    this->notes.clear();
    TcpPair c;
    this->reactor.watch(c.server.fd, Reactor::Close, this->Recorder());
    this->reactor.notify(c.server.fd, Reactor::Close, 0);
    // The notification queued for the ended watch must be discarded even though the same number is
    // watched again before it is delivered.
    this->reactor.unwatch(c.server.fd);  // e.g. the socket was closed and its number may come back
    this->reactor.watch(c.server.fd, Reactor::Close, this->Recorder());
    this->Settle();
    EXPECT_TRUE(this->notes.empty()) << "a notification of an ended watch must not reach the new one";
}

TYPED_TEST_P(ReactorBehaviour, WatchRefusesWhatIsNotASocket) {
    // -1 is refused with NotASocketError and leaves no registration behind.
    EXPECT_EQ(this->reactor.watch(-1, Reactor::Read, this->Recorder()), NotASocketError());
    EXPECT_FALSE(this->reactor.watching(-1));
}

TYPED_TEST_P(ReactorBehaviour, TimerRepeatsUntilStoppedAlsoFromItsOwnCallback) {
    int fired = 0, selfStopped = 0;
    const Reactor::TimerId id = this->reactor.startTimer(5, [&] { ++fired; });
    Reactor::TimerId once = 0;
    // once is assigned after startTimer returns. The callback reads it by reference only when it
    // fires, so it stops the right timer.
    once = this->reactor.startTimer(5, [&] {
        ++selfStopped;
        this->reactor.stopTimer(once);
    });
    ASSERT_TRUE(this->RunUntil([&] { return fired >= 3; }, 3000));
    this->reactor.stopTimer(id);
    // After stopTimer, further serving must not raise fired; the self-stopped timer must have
    // fired exactly once.
    const int seen = fired;
    this->Settle();
    EXPECT_EQ(fired, seen);
    EXPECT_EQ(selfStopped, 1);
}

TYPED_TEST_P(ReactorBehaviour, RunOnMainAndWaitRunsOnTheMainThread) {
    const std::thread::id mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> workerDone{false};
    bool caught = false;
    std::thread worker([&] {
        // The worker blocks until the main thread, inside RunUntil, runs the call.
        this->reactor.runOnMainAndWait([&] { ranOn = std::this_thread::get_id(); });
        try {
            // An exception thrown by the call on the main thread is rethrown in the waiting
            // worker.
            this->reactor.runOnMainAndWait([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        workerDone = true;
    });
    // The main thread must serve the reactor while the worker waits; the join comes after, so a
    // stuck worker ends the wait by timeout.
    const bool finished = this->RunUntil([&] { return workerDone.load(); }, 3000);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(ranOn, mainId);
    EXPECT_TRUE(caught) << "the worker learns of a failure in its call";

    bool direct = false;
    // Called on the main thread, the function runs at once, without the loop being served.
    this->reactor.runOnMainAndWait([&] { direct = true; });  // on the main thread: at once
    EXPECT_TRUE(direct);
}

TYPED_TEST_P(ReactorBehaviour, AWorkerWaitingWhenTheReactorEndsIsReleased) {
    std::atomic<bool> ran{false}, queued{false};
    std::thread worker;
    {
        // This reactor is never served; it is destroyed at the end of the block while the worker
        // waits on it.
        typename TestFixture::ReactorType ending;
        worker = std::thread([&] {
            queued = true;
            ending.runOnMainAndWait([&] { ran = true; });
        });
        while (!queued) std::this_thread::yield();
        // Yield until the worker has started, then 50 ms more, so it is most likely inside
        // runOnMainAndWait when the reactor is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    // ran is true, so ending the reactor ran the queued call rather than dropping it, and the join
    // returned.
    EXPECT_TRUE(ran);
}

// Every TYPED_TEST_P above must be listed here, or the suite fails to register; each reactor's
// test file then instantiates the list with its Loop.
REGISTER_TYPED_TEST_SUITE_P(ReactorBehaviour, ReadComesOnceUntilTheReceiveReenablesIt,
                            OrderlyEndGivesOneCloseAfterTheDataIsRead, ConnectCompletesOrIsRefusedOnce,
                            ListenerGetsAcceptOncePerAccept, NotificationsArriveInOrderAndEndedWatchesGetNone,
                            WatchRefusesWhatIsNotASocket, TimerRepeatsUntilStoppedAlsoFromItsOwnCallback,
                            RunOnMainAndWaitRunsOnTheMainThread, AWorkerWaitingWhenTheReactorEndsIsReleased);

}  // namespace vk::reactor_cases
