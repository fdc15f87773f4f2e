// The Reactor on Qt's loop: the shared tables of reactor behaviours and of resets, and what the
// loop's own notifiers must get right (a socket number watched again before the loop runs).
#include <gtest/gtest.h>

#include <vector>

#include "client/ui/qt_reactor.h"
#include "qt_env.h"
#include "tests/net/net_test_support.h"
#include "tests/net/reactor_cases.h"
#include "tests/net/reset_cases.h"

namespace vk::reactor_cases {
namespace {
struct QtLoop {
    using ReactorType = QtReactor;
    static bool RunUntil(QtReactor&, const std::function<bool()>& done, int ms) { return test::RunUntil(done, ms); }
};
}  // namespace
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ReactorBehaviour, QtLoop);
}  // namespace vk::reactor_cases

namespace vk::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ResetBehaviour, reactor_cases::QtLoop);
}  // namespace vk::test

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
