#include <gtest/gtest.h>

#include <thread>

#include "client/net/winsock_errors.h"
#include "tests/support/system_errors.h"

namespace vk {
namespace {

// A failure as the system reports it -> the Winsock number the user is told -> its text. The
// system's numbers differ (errno values on Linux, Winsock's own on Windows); what the user
// reads must not. Rows whose name the system lacks are passed over.
TEST(WinsockError, SystemErrorsReachTheirWinsockNumberAndText) {
    const struct {
        const char* system;
        int number;
        const char* text;
    } table[] = {
        {"EINTR", 10004, "Interrupted system call"},
        {"EACCES", 10013, "Permission denied"},
        {"EINVAL", 10022, "Invalid argument"},
        {"EMFILE", 10024, "Too many open files"},
        {"EWOULDBLOCK", 10035, "Operation would block"},
        {"EAGAIN", 10035, "Operation would block"},
        {"EINPROGRESS", 10036, "Operation now in progress"},
        {"ENOTSOCK", 10038, "Socket operation on non-socket"},
        // A call on a handle that is not an open socket: Winsock says "not a socket".
        {"EBADF", 10038, "Socket operation on non-socket"},
        {"EMSGSIZE", 10040, "Message too long"},
        {"EADDRINUSE", 10048, "Address already in use"},
        {"EADDRNOTAVAIL", 10049, "Can't assign requested address"},
        {"ENETUNREACH", 10051, "Network is unreachable"},
        {"ECONNRESET", 10054, "Connection reset by peer"},
        {"ENOTCONN", 10057, "Socket is not connected"},
        {"ESHUTDOWN", 10058, "Can't send after socket shutdown"},
        {"EPIPE", 10058, "Can't send after socket shutdown"},
        {"ETIMEDOUT", 10060, "Connection timed out"},
        {"ECONNREFUSED", 10061, "Connection refused"},
        {"EHOSTUNREACH", 10065, "No route to host"},
    };
    int checked = 0;
    for (const auto& row : table) {
        const int system = test::SystemErrorNamed(row.system);
        if (system < 0) continue;
        ++checked;
        EXPECT_EQ(WinsockError(system), row.number) << row.system;
        EXPECT_EQ(WinsockErrorText(WinsockError(system)), row.text) << row.system;
    }
    EXPECT_GE(checked, 17);
    EXPECT_EQ(WinsockError(0), 0);
}

TEST(WinsockError, ResolverFailuresReachTheHostErrors) {
    const struct {
        const char* system;
        int number;
        const char* text;
    } table[] = {
        {"EAI_NONAME", 11001, "Host not found"},
        {"EAI_AGAIN", 11002, "Non-authoritative host not found"},
        {"EAI_FAIL", 11003, "Non-recoverable error"},
    };
    for (const auto& row : table) {
        const int number = WinsockResolverError(test::SystemErrorNamed(row.system));
        EXPECT_EQ(number, row.number) << row.system;
        EXPECT_EQ(WinsockErrorText(number), row.text) << row.system;
    }
    EXPECT_EQ(WinsockResolverError(0), 0);
}

// Numbers outside the table, and a system error without a Winsock counterpart (kept as
// kUnmappedErrnoBase + errno, so the number still tells which it was).
TEST(WinsockErrorText, AnyOtherNumberIsNotAWinsockError) {
    for (int number : {0, -1, 10000, 10001, 10072, 10090, 11000, 11005, 12005})
        EXPECT_EQ(WinsockErrorText(number), "Not a WinSock error") << number;
    EXPECT_EQ(WinsockErrorText(10092), "WinSock DLL cannot support this application");
    EXPECT_EQ(WinsockErrorText(11004), "No Data");
    const int io = test::SystemErrorNamed("EIO");
    if (io >= 0) {
        EXPECT_EQ(WinsockError(io), kUnmappedErrnoBase + io);
        EXPECT_EQ(WinsockErrorText(WinsockError(io)), "Not a WinSock error");
    }
}

TEST(WSAGetLastError, IsKeptPerThread) {
    WSASetLastError(10061);
    int other = -1;
    std::thread([&] { other = WSAGetLastError(); }).join();
    EXPECT_EQ(WSAGetLastError(), 10061);
    EXPECT_EQ(other, 0);
    test::SetSystemError(test::SystemErrorNamed("ETIMEDOUT"));
    EXPECT_EQ(WSASetLastErrorFromErrno(), 10060);
    EXPECT_EQ(WSAGetLastError(), 10060);
}

}  // namespace
}  // namespace vk
