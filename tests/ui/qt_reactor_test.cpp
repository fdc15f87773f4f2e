// The Reactor on Qt's loop: the shared table of reactor behaviours, and what the loop's own
// notifiers must get right (resets, a socket number watched again before the loop runs).
#include <gtest/gtest.h>

#include <vector>

#include "client/ui/qt_reactor.h"
#include "qt_env.h"
#include "tests/net/net_test_support.h"
#include "tests/net/reactor_cases.h"

namespace vk::reactor_cases {
namespace {
struct QtLoop {
    using ReactorType = QtReactor;
    static bool RunUntil(QtReactor&, const std::function<bool()>& done, int ms) { return test::RunUntil(done, ms); }
};
}  // namespace
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ReactorBehaviour, QtLoop);
}  // namespace vk::reactor_cases

namespace vk {
namespace {

using test::Fd;
using test::Note;
using test::TcpPair;
using test::RunUntil;
using test::Settle;

class QtReactorTest : public ::testing::Test, protected test::NoteRecorder {
protected:
    bool WaitFor(unsigned event, size_t times = 1) {
        return RunUntil([&] { return Count(event) >= times; }, 3000);
    }

    QtReactor reactor;
};

TEST_F(QtReactorTest, OrderlyEndAndResetGiveOneCloseEach) {
    TcpPair orderly, reset;
    reactor.watch(orderly.server, Reactor::Read | Reactor::Close, Recorder());
    reactor.watch(reset.server, Reactor::Read | Reactor::Close, Recorder());
    shutdown(orderly.client, SHUT_WR);
    linger abortive{1, 0};
    setsockopt(reset.client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(reset.client.fd);
    reset.client.fd = -1;
    ASSERT_TRUE(WaitFor(Reactor::Close, 2));
    Settle();
    ASSERT_EQ(notes.size(), 2u);
    for (const Note& n : notes) EXPECT_EQ(n.error, n.socket == reset.server.fd ? ECONNRESET : 0);
}

TEST_F(QtReactorTest, DataSentBeforeAResetThatCameBeforeTheAcceptIsReadFirst) {
    Fd accepted = test::AcceptedAfterReset("xy");
    ASSERT_GE(accepted.fd, 0);
    reactor.watch(accepted, Reactor::Read | Reactor::Write | Reactor::Accept | Reactor::Close, Recorder());
    ASSERT_TRUE(WaitFor(Reactor::Read)) << "the data must not be lost with the reset";
    EXPECT_EQ(Count(Reactor::Close), 0u);
    char buf[8];
    ASSERT_EQ(recv(accepted, buf, sizeof buf, 0), 2);
    reactor.reenable(accepted, Reactor::Read);
    ASSERT_TRUE(WaitFor(Reactor::Close));
    EXPECT_EQ(notes.back().error, ECONNRESET);
}

TEST_F(QtReactorTest, ASocketNumberWatchedAgainGetsOnlyItsOwnNotifications) {
    TcpPair first;
    Fd nextClient = test::ConnectTo(test::LocalPort(first.listener));  // waits in the backlog
    reactor.watch(first.server, Reactor::Read, Recorder());
    send(first.client, "x", 1, 0);
    ASSERT_TRUE(test::WaitReadable(first.server));
    // The socket ends and its number comes back for the next connection before the loop runs.
    int number = first.server.fd;
    reactor.unwatch(number);
    close(first.server.fd);
    first.server.fd = -1;
    Fd next(accept(first.listener, nullptr, nullptr));
    ASSERT_EQ(next.fd, number);
    reactor.watch(next, Reactor::Read, Recorder());
    Settle();
    EXPECT_TRUE(notes.empty()) << "nothing was sent on the new connection";
    send(nextClient, "y", 1, 0);
    ASSERT_TRUE(WaitFor(Reactor::Read));
    EXPECT_EQ(notes[0].socket, number);
}

}  // namespace
}  // namespace vk
