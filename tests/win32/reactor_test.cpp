// The Reactor on the window-message loop delivers what the socket components and the check
// thread rely on: socket notifications through WSAAsyncSelect, one at a time until the socket's
// own operation asks again, window timers, and calls handed over by worker threads.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/win32/win32_reactor.h"
#include "tests/support/wine.h"

namespace vk::win32 {
namespace {

// Serves this thread's messages until done() holds or timeoutMs have passed.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    return true;
}
void Settle(int ms = 150) { RunUntil([] { return false; }, ms); }

using vk::test::UnderWine;

struct Sock {
    SOCKET s = INVALID_SOCKET;
    Sock() = default;
    explicit Sock(SOCKET h) : s(h) {}
    Sock(Sock&& o) noexcept : s(o.s) { o.s = INVALID_SOCKET; }
    ~Sock() { close(); }
    void close() {
        if (s != INVALID_SOCKET) closesocket(s);
        s = INVALID_SOCKET;
    }
    int id() const { return static_cast<int>(s); }
};

sockaddr_in Loopback(u_short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

u_short PortOf(const Sock& s) {
    sockaddr_in a{};
    int len = sizeof a;
    getsockname(s.s, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

Sock Listener() {
    Sock l(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(0);
    bind(l.s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(l.s, 5);
    return l;
}

Sock ConnectTo(u_short port) {
    Sock c(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(port);
    connect(c.s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return c;
}

// A connection over loopback: the client's end and the accepted end.
struct TcpPair {
    Sock listener = Listener();
    Sock client = ConnectTo(PortOf(listener));
    Sock server{accept(listener.s, nullptr, nullptr)};
};

struct Note {
    int socket;
    unsigned event;
    int error;
};

class Win32ReactorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    Reactor::SocketHandler Recorder() {
        return [this](int socket, unsigned event, int error) { notes.push_back({socket, event, error}); };
    }
    size_t Count(unsigned event) const {
        size_t n = 0;
        for (const Note& note : notes) n += note.event == event;
        return n;
    }
    bool WaitFor(unsigned event, size_t times = 1) {
        return RunUntil([&] { return Count(event) >= times; }, 5000);
    }

    Win32Reactor reactor;
    std::vector<Note> notes;
};

TEST_F(Win32ReactorTest, ReadComesOnceUntilTheReceiveReenablesIt) {
    TcpPair pair;
    int rounds = 0;
    reactor.setAfterDispatch([&] { ++rounds; });
    ASSERT_EQ(reactor.watch(pair.server.id(), Reactor::Read | Reactor::Close, Recorder()), 0);
    ASSERT_EQ(send(pair.client.s, "ab", 2, 0), 2);
    ASSERT_TRUE(WaitFor(Reactor::Read));
    Settle();
    EXPECT_EQ(Count(Reactor::Read), 1u) << "unread data must not flood the handler";
    EXPECT_GE(rounds, 1) << "the front end redraws after a delivery";

    char c;
    ASSERT_EQ(recv(pair.server.s, &c, 1, 0), 1);
    reactor.reenable(pair.server.id(), Reactor::Read);
    EXPECT_TRUE(WaitFor(Reactor::Read, 2)) << "the byte still waiting is announced again";
}

TEST_F(Win32ReactorTest, AnOrderlyEndGivesOneCloseWithoutError) {
    TcpPair orderly;
    reactor.watch(orderly.server.id(), Reactor::Read | Reactor::Close, Recorder());
    shutdown(orderly.client.s, SD_SEND);
    ASSERT_TRUE(WaitFor(Reactor::Close));
    Settle();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].error, 0);
}

TEST_F(Win32ReactorTest, AResetGivesOneCloseWithItsErrorNeedsWindows) {
    if (UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) the peer's abortive close reads as an orderly end "
                        "(the receive returns 0 and FD_CLOSE carries no error)";
    TcpPair reset;
    reactor.watch(reset.server.id(), Reactor::Read | Reactor::Close, Recorder());
    linger abortive{1, 0};
    setsockopt(reset.client.s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    reset.client.close();
    ASSERT_TRUE(WaitFor(Reactor::Close));
    Settle();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].error, WSAECONNRESET);
}

TEST_F(Win32ReactorTest, ConnectCompletesOrIsRefusedOnce) {
    Sock listener = Listener();
    Sock closedPort(socket(AF_INET, SOCK_STREAM, 0));  // bound, not listening: refused
    sockaddr_in any = Loopback(0);
    bind(closedPort.s, reinterpret_cast<sockaddr*>(&any), sizeof any);
    Sock good(socket(AF_INET, SOCK_STREAM, 0)), bad(socket(AF_INET, SOCK_STREAM, 0));
    u_long nonBlocking = 1;
    ioctlsocket(good.s, FIONBIO, &nonBlocking);
    ioctlsocket(bad.s, FIONBIO, &nonBlocking);
    const unsigned all = Reactor::Read | Reactor::Write | Reactor::Connect | Reactor::Close;
    reactor.watch(good.id(), all, Recorder());
    reactor.watch(bad.id(), all, Recorder());
    sockaddr_in a = Loopback(PortOf(listener)), r = Loopback(PortOf(closedPort));
    connect(good.s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    connect(bad.s, reinterpret_cast<sockaddr*>(&r), sizeof r);
    ASSERT_TRUE(WaitFor(Reactor::Connect, 2));
    ASSERT_TRUE(WaitFor(Reactor::Write));
    Settle();
    std::vector<Note> ofGood, ofBad;
    for (const Note& n : notes) (n.socket == good.id() ? ofGood : ofBad).push_back(n);
    ASSERT_EQ(ofGood.size(), 2u);
    EXPECT_EQ(ofGood[0].event, Reactor::Connect);
    EXPECT_EQ(ofGood[0].error, 0);
    EXPECT_EQ(ofGood[1].event, Reactor::Write);
    ASSERT_EQ(ofBad.size(), 1u);
    EXPECT_EQ(ofBad[0].event, Reactor::Connect);
    EXPECT_NE(ofBad[0].error, 0);
}

TEST_F(Win32ReactorTest, ListenerGetsAcceptOncePerAccept) {
    Sock listener = Listener();
    reactor.watch(listener.id(), Reactor::Accept, Recorder());
    Sock c1 = ConnectTo(PortOf(listener));
    Sock c2 = ConnectTo(PortOf(listener));
    ASSERT_TRUE(WaitFor(Reactor::Accept));
    Settle();
    EXPECT_EQ(Count(Reactor::Accept), 1u);
    Sock a1(accept(listener.s, nullptr, nullptr));
    reactor.reenable(listener.id(), Reactor::Accept);
    EXPECT_TRUE(WaitFor(Reactor::Accept, 2)) << "the second connection waits in the backlog";
}

TEST_F(Win32ReactorTest, TimerRepeatsUntilStoppedAlsoFromItsOwnCallback) {
    int fired = 0, selfStopped = 0;
    Reactor::TimerId id = reactor.startTimer(5, [&] { ++fired; });
    Reactor::TimerId once = 0;
    once = reactor.startTimer(5, [&] {
        ++selfStopped;
        reactor.stopTimer(once);
    });
    ASSERT_TRUE(RunUntil([&] { return fired >= 3; }, 3000));
    reactor.stopTimer(id);
    const int seen = fired;
    Settle();
    EXPECT_EQ(fired, seen);
    EXPECT_EQ(selfStopped, 1);
}

TEST_F(Win32ReactorTest, RunOnMainAndWaitRunsOnTheMainThread) {
    const std::thread::id mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> workerDone{false};
    bool caught = false;
    std::thread worker([&] {
        reactor.runOnMainAndWait([&] { ranOn = std::this_thread::get_id(); });
        try {
            reactor.runOnMainAndWait([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        workerDone = true;
    });
    const bool finished = RunUntil([&] { return workerDone.load(); }, 3000);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(ranOn, mainId);
    EXPECT_TRUE(caught) << "the worker learns of a failure in its call";

    bool direct = false;
    reactor.runOnMainAndWait([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(Win32ReactorEnd, AWorkerWaitingWhenTheReactorEndsIsReleased) {
    std::atomic<bool> ran{false}, queued{false};
    std::thread worker;
    {
        Win32Reactor reactor;
        worker = std::thread([&] {
            queued = true;
            reactor.runOnMainAndWait([&] { ran = true; });
        });
        while (!queued) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vk::win32
