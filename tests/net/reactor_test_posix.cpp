// The poll reactor on Linux: resets, including one that came before the accept, and a
// descriptor that is not a socket.
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/poll_reactor.h"
#include "reset_cases.h"

namespace vk::test {
namespace {
struct PollLoop {
    using ReactorType = PollReactor;
    static bool RunUntil(PollReactor& r, const std::function<bool()>& done, int ms) { return r.runUntil(done, ms); }
};
}  // namespace
INSTANTIATE_TYPED_TEST_SUITE_P(Poll, ResetBehaviour, PollLoop);

namespace {

TEST(PollReactorPosix, WatchRefusesAPipe) {
    PollReactor reactor;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(reactor.watch(p[0], Reactor::Read, [](int, unsigned, int) {}), ENOTSOCK);
    EXPECT_FALSE(reactor.watching(p[0]));
    close(p[0]);
    close(p[1]);
}

}  // namespace
}  // namespace vk::test
