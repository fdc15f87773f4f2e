// The stop-signal port on Linux: a stop signal makes its socket readable once, one holder at a
// time takes the signals, and the program's earlier handling comes back when it ends.
#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>

#include "platform/stop_signal.h"

namespace vk {
namespace {

bool Readable(int socket, int timeoutMs) {
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

volatile sig_atomic_t gEarlier = 0;
extern "C" void Earlier(int) { gEarlier = gEarlier + 1; }

TEST(StopSignal, EachStopSignalMakesTheSocketReadableUntilTaken) {
    StopSignal stop;
    ASSERT_GE(stop.socket(), 0);
    EXPECT_FALSE(stop.take()) << "nothing asked yet";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(::raise(sig), 0);  // would end the test program without the port
        ASSERT_TRUE(Readable(stop.socket(), 1000));
        EXPECT_TRUE(stop.take());
        EXPECT_FALSE(Readable(stop.socket(), 0));
    }
}

TEST(StopSignal, OneHolderAtATimeAndTheEarlierHandlingComesBack) {
    std::signal(SIGTERM, Earlier);
    {
        StopSignal first;
        StopSignal second;
        ASSERT_GE(first.socket(), 0);
        EXPECT_EQ(second.socket(), -1);
        EXPECT_FALSE(second.take());
        ::raise(SIGTERM);
        EXPECT_TRUE(Readable(first.socket(), 1000));
        EXPECT_EQ(gEarlier, 0);
    }
    ::raise(SIGTERM);
    EXPECT_EQ(gEarlier, 1) << "the handler from before the port is back";
    std::signal(SIGTERM, SIG_DFL);
    StopSignal again;
    EXPECT_GE(again.socket(), 0) << "free again once the holder ended";
}

}  // namespace
}  // namespace vk
