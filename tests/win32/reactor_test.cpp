// The Reactor on the window-message loop: the shared table of reactor behaviours (socket
// notifications through WSAAsyncSelect, window timers, calls handed over by worker threads),
// and a reset, which Wine reports otherwise than Windows.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "client/win32/win32_reactor.h"
#include "tests/net/reactor_cases.h"
#include "tests/support/wine.h"

namespace vk::reactor_cases {
namespace {
// Serves this thread's messages until done() holds or timeoutMs have passed.
struct MessageLoop {
    using ReactorType = win32::Win32Reactor;
    static bool RunUntil(win32::Win32Reactor&, const std::function<bool()>& done, int timeoutMs) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return done();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        return true;
    }
};
}  // namespace
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ReactorBehaviour, MessageLoop);

namespace {

using Win32ReactorTest = ReactorBehaviour<MessageLoop>;

using vk::test::UnderWine;

TEST_F(Win32ReactorTest, AResetGivesOneCloseWithItsErrorNeedsWindows) {
    if (UnderWine())
        GTEST_SKIP() << "needs Windows: under Wine (8.0) the peer's abortive close reads as an orderly end "
                        "(the receive returns 0 and FD_CLOSE carries no error)";
    TcpPair reset;
    reactor.watch(reset.server.fd, Reactor::Read | Reactor::Close, Recorder());
    sock::ResetOnClose(reset.client.fd);
    reset.client.close();
    ASSERT_TRUE(WaitFor(Reactor::Close));
    Settle();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].error, WSAECONNRESET);
}

}  // namespace
}  // namespace vk::reactor_cases
