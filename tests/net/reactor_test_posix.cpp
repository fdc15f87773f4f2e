// The poll reactor on Linux: resets, including one that came before the accept, and a
// descriptor that is not a socket.
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/poll_reactor.h"

namespace vk {
namespace {

using test::Fd;
using test::TcpPair;

class PollReactorPosixTest : public ::testing::Test, protected test::NoteRecorder {
protected:
    bool WaitFor(unsigned event, size_t times = 1) {
        return reactor.runUntil([&] { return Count(event) >= times; }, 3000);
    }

    PollReactor reactor;
};

TEST_F(PollReactorPosixTest, ResetGivesCloseWithTheError) {
    TcpPair pair;
    reactor.watch(pair.server, Reactor::Read | Reactor::Close, Recorder());
    linger abortive{1, 0};
    setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(pair.client.fd);
    pair.client.fd = -1;
    ASSERT_TRUE(WaitFor(Reactor::Close));
    EXPECT_EQ(notes.back().error, ECONNRESET);
}

TEST_F(PollReactorPosixTest, DataSentBeforeAResetThatCameBeforeTheAcceptIsReadFirst) {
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

TEST_F(PollReactorPosixTest, WatchRefusesAPipe) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(reactor.watch(p[0], Reactor::Read, Recorder()), ENOTSOCK);
    EXPECT_FALSE(reactor.watching(p[0]));
    close(p[0]);
    close(p[1]);
}

}  // namespace
}  // namespace vk
