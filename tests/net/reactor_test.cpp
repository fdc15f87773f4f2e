// The poll reactor: the shared table of reactor behaviours, and what only it is asked.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/poll_reactor.h"
#include "reactor_cases.h"

namespace vk::reactor_cases {
namespace {

struct PollLoop {
    using ReactorType = PollReactor;
    static bool RunUntil(PollReactor& r, const std::function<bool()>& done, int ms) { return r.runUntil(done, ms); }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Poll, ReactorBehaviour, PollLoop);

using PollReactorTest = ReactorBehaviour<PollLoop>;

TEST_F(PollReactorTest, ReadIsDroppedWhenTheDataWasTakenBeforeItsTurn) {
    TcpPair a, b;
    const int first = std::min(a.server.fd, b.server.fd), second = std::max(a.server.fd, b.server.fd);
    const int firstClient = first == a.server.fd ? a.client.fd : b.client.fd;
    const int secondClient = first == a.server.fd ? b.client.fd : a.client.fd;
    // The first handler drains the second socket, as a blocking read would.
    reactor.watch(first, Reactor::Read, [&](int s, unsigned e, int err) {
        notes.push_back({s, e, err});
        char buf[16];
        sock::Recv(second, buf, sizeof buf);
        sock::Recv(first, buf, sizeof buf);
    });
    reactor.watch(second, Reactor::Read, Recorder());
    sock::Send(secondClient, "b", 1);
    sock::Send(firstClient, "a", 1);
    ASSERT_GT(sock::WaitReady(second, false, 3000), 0);
    ASSERT_GT(sock::WaitReady(first, false, 3000), 0);
    ASSERT_TRUE(WaitFor(Reactor::Read));
    Settle();
    ASSERT_EQ(notes.size(), 1u) << "a Read for data already gone would make the receive fail";
    EXPECT_EQ(notes[0].socket, first);

    sock::Send(secondClient, "c", 1);  // the next arrival is announced
    ASSERT_TRUE(WaitFor(Reactor::Read, 2));
    EXPECT_EQ(notes.back().socket, second);
}

}  // namespace
}  // namespace vk::reactor_cases
