#pragma once
// What a reactor on Linux reports of a connection its peer reset, written once for the poll and
// Qt reactors (Wine reports a reset otherwise; the Windows reactor has its own case). A test
// file instantiates it with the Loop of reactor_cases.h.
#include <gtest/gtest.h>

#include <functional>

#include "platform/reactor.h"
#include "tests/net/net_test_support.h"

namespace vk::test {

template <typename Loop>
class ResetBehaviour : public ::testing::Test, protected NoteRecorder {
protected:
    bool WaitFor(unsigned event, size_t times = 1) {
        return Loop::RunUntil(reactor, [&] { return Count(event) >= times; }, 3000);
    }

    typename Loop::ReactorType reactor;
};

TYPED_TEST_SUITE_P(ResetBehaviour);

TYPED_TEST_P(ResetBehaviour, ResetGivesCloseWithTheError) {
    TcpPair pair;
    this->reactor.watch(pair.server, Reactor::Read | Reactor::Close, this->Recorder());
    linger abortive{1, 0};
    setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(pair.client.fd);
    pair.client.fd = -1;
    ASSERT_TRUE(this->WaitFor(Reactor::Close));
    EXPECT_EQ(this->notes.back().error, ECONNRESET);
}

TYPED_TEST_P(ResetBehaviour, DataSentBeforeAResetThatCameBeforeTheAcceptIsReadFirst) {
    Fd accepted = AcceptedAfterReset("xy");
    ASSERT_GE(accepted.fd, 0);
    this->reactor.watch(accepted, Reactor::Read | Reactor::Write | Reactor::Accept | Reactor::Close,
                        this->Recorder());
    ASSERT_TRUE(this->WaitFor(Reactor::Read)) << "the data must not be lost with the reset";
    EXPECT_EQ(this->Count(Reactor::Close), 0u);
    char buf[8];
    ASSERT_EQ(recv(accepted, buf, sizeof buf, 0), 2);
    this->reactor.reenable(accepted, Reactor::Read);
    ASSERT_TRUE(this->WaitFor(Reactor::Close));
    EXPECT_EQ(this->notes.back().error, ECONNRESET);
}

REGISTER_TYPED_TEST_SUITE_P(ResetBehaviour, ResetGivesCloseWithTheError,
                            DataSentBeforeAResetThatCameBeforeTheAcceptIsReadFirst);

}  // namespace vk::test
