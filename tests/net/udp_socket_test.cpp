/*
 * Tests the TudpSocket UDP component against real loopback datagram sockets, driven by a
 * PollReactor, with scripted dialogs and a table resolver in place of DNS. The fixture wires each
 * component event to a counter or to an error list, so each test can assert how many notifications
 * and which reports arrived. Tests that wait for notifications pump the reactor through runUntil,
 * with a 3000 ms limit. Receiving tests open the component first so that a bound port exists to
 * send to. Error checks compare both the reported number and the message text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "client/net/udp_socket.h"
#include "platform/poll_reactor.h"
#include "platform/socket_probe.h"
#include "tests/support/descriptors.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/table_resolver.h"

namespace vk {
namespace {

using test::Transport;
using test::Peer;

class UdpSocketTest : public ::testing::Test {
protected:
    UdpSocketTest() {
        // Recording each report here keeps the component from falling back to a message box; the
        // last test clears this handler to reach that path.
        udp.OnError = [this](const std::string& msg, int num) { errors.push_back({msg, num}); };
        udp.OnReceive = [this](TudpSocket&) { ++received; };
        udp.OnWriteReady = [this](TudpSocket&) { ++writeReady; };
        udp.OnCloseSocket = [this](TudpSocket&) { ++closed; };
    }
    // Opens the component on a free port; returns it.
    uint16_t OpenAnywhere() {
        // Port 0 lets the system choose a free port, so the actual number is read back from the
        // bound handle.
        udp.SetPort(0);
        udp.Open();
        return test::LocalPort(udp.Handle());
    }
    void SendTo(int from, uint16_t port, const std::string& bytes) {
        // A short send would make the later length checks meaningless, so the test stops at once.
        ASSERT_EQ(test::SendTo(from, port, bytes), static_cast<long>(bytes.size()));
    }
    bool WaitReceive(int times = 1) {
        // Returns false if the receive counter has not reached times within 3000 ms. The counter
        // is cumulative, so a second wait in the same test passes 2.
        return reactor.runUntil([&] { return received >= times; }, 3000);
    }

    struct Error {
        std::string msg;
        int num;
    };
    PollReactor reactor;
    ScriptedDialogs dialogs;
    test::TableResolver resolver =
        test::TableResolver().knows("localhost", "127.0.0.1").knowsBack("127.0.0.1", "localhost").called("localhost");
    // The reactor, dialogs and resolver are declared above udp, so they are constructed before the
    // component that takes them.
    TudpSocket udp{reactor, dialogs, resolver};
    std::vector<Error> errors;
    int received = 0, writeReady = 0, closed = 0;
};

// --- Open and Close ---------------------------------------------------------------------------

TEST_F(UdpSocketTest, OpenBindsThePortAndAnnouncesThatItCanWrite) {
    EXPECT_EQ(udp.Handle(), 0);
    EXPECT_FALSE(udp.IsOpen());
    // The probe learns a free port and is then released by assigning an empty Peer, so the
    // component can bind the same number.
    Peer probe = test::Bound(Transport::Datagram);
    uint16_t port = test::LocalPort(probe);
    probe = Peer();
    udp.SetPort(port);
    udp.Open();
    ASSERT_TRUE(udp.IsOpen());
    EXPECT_EQ(test::LocalPort(udp.Handle()), port);
    EXPECT_EQ(udp.Port(), port);
    // The write-ready event arrives through the reactor, not during Open, so the test pumps it.
    EXPECT_TRUE(reactor.runUntil([&] { return writeReady == 1; }, 3000));

    udp.Open();  // on an open socket: closes and opens again
    EXPECT_TRUE(udp.IsOpen());
    EXPECT_TRUE(errors.empty());
}

TEST_F(UdpSocketTest, OpenWithoutASocketReportsInsteadOfThrowing) {
    // Without a per-process descriptor limit, exhausting descriptors cannot make Open fail.
    if (!test::SocketsAreDescriptors()) GTEST_SKIP() << "no per-process limit of sockets to run out of";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This runs only in the death-test child, so limiting and exhausting descriptors leaves the
    // parent untouched. Expectations inside the child do not reach the parent, so the exit code
    // carries the result: 0 only if every condition held.
    auto child = [&] {
            test::LimitDescriptors(64);
            test::ExhaustDescriptors();
            udp.Open();
            bool ok = !udp.IsOpen() && errors.size() == 1 && errors[0].num == 10024 &&
                      errors[0].msg == "Too many open files";
            std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(UdpSocketTest, OpenOnAPortInUseReportsAndStaysClosed) {
    // taken stays alive for the whole test, keeping its port bound while the component tries to
    // bind it.
    Peer taken = test::Bound(Transport::Datagram);
    udp.SetPort(test::LocalPort(taken));
    udp.Open();
    EXPECT_FALSE(udp.IsOpen());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].num, 10048);
    EXPECT_EQ(errors[0].msg, "Address already in use");
}

TEST_F(UdpSocketTest, CloseTwiceReportsAndNeverClosesAnotherDescriptor) {
    OpenAnywhere();
    int handle = udp.Handle();
    udp.Close();
    EXPECT_FALSE(udp.IsOpen());
    // Because the handle survives Close, a second Close targets a number that the next bind may
    // reuse.
    EXPECT_EQ(udp.Handle(), handle) << "the handle is kept after Close";
    Peer reused = test::Bound(Transport::Datagram);  // likely takes the same number
    udp.Close();
    // If reused is still a datagram socket, the second Close did not touch it and only reported an
    // error.
    EXPECT_EQ(KindOfSocket(reused), SocketKind::Datagram) << "someone else's socket was closed";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].num, 10038);
}

// --- Sending and receiving --------------------------------------------------------------------

TEST_F(UdpSocketTest, ALongTextLeavesAsA511ByteDatagram) {
    Peer receiver = test::Bound(Transport::Datagram);
    OpenAnywhere();
    udp.SetLocation("127.0.0.1");
    udp.SetSendport(test::LocalPort(receiver));
    // 600 characters go out, but the receiver below sees 511 bytes.
    udp.SendText(std::string(600, 'x'));
    ASSERT_TRUE(test::WaitReadable(receiver));
    std::string got;
    EXPECT_EQ(test::Recv(receiver, got, 1024), 511);

    udp.SendText("areuwdn:?");
    ASSERT_TRUE(test::WaitReadable(receiver));
    // Nine bytes is exactly the text length.
    EXPECT_EQ(test::Recv(receiver, got, 1024), 9) << "no terminator is sent";
    EXPECT_TRUE(errors.empty());
}

TEST_F(UdpSocketTest, SendBufferGivesTheCountSent) {
    Peer receiver = test::Bound(Transport::Datagram);
    OpenAnywhere();
    udp.SetLocation("127.0.0.1");
    udp.SetSendport(test::LocalPort(receiver));
    // The zero bytes show that SendBuffer counts all length bytes rather than stopping at the
    // first zero. length is in and out and comes back as the count sent.
    const char bytes[] = {1, 0, 2, 0};
    int length = sizeof bytes;
    udp.SendBuffer(bytes, length);
    EXPECT_EQ(length, 4);
    ASSERT_TRUE(test::WaitReadable(receiver));
    std::string got;
    EXPECT_EQ(test::Recv(receiver, got, 8), 4);
    EXPECT_EQ(got, std::string(bytes, 4));
}

TEST_F(UdpSocketTest, ALongDatagramIsReadAsAtMost511Bytes) {
    uint16_t port = OpenAnywhere();
    Peer sender = test::Bound(Transport::Datagram);
    SendTo(sender, port, std::string(600, 'y'));
    ASSERT_TRUE(WaitReceive());
    TudpAddress from;
    // Only the first 511 of the 600 bytes come back as text.
    EXPECT_EQ(udp.ReceiveText(from), std::string(511, 'y'));
}

TEST_F(UdpSocketTest, ReceivedTextKeepsZeroBytesAndNamesTheSender) {
    uint16_t port = OpenAnywhere();
    // A fixed sender port makes the reported sender port predictable; the test is skipped if that
    // port is busy.
    Peer sender = test::Bound(Transport::Datagram, 27000);
    if (!sender.valid()) GTEST_SKIP() << "port 27000 is taken here";
    SendTo(sender, port, std::string("go\0port:1", 9));
    ASSERT_TRUE(WaitReceive());
    TudpAddress from;
    EXPECT_EQ(udp.ReceiveText(from), std::string("go\0port:1", 9));
    // ReceiveText gives the port in host order, while ReceiveBuffer below returns it in network
    // order. LastSender holds host order after both.
    EXPECT_EQ(from.Port, 27000u) << "host order";
    EXPECT_EQ(from.Location, "127.0.0.1");
    EXPECT_EQ(from.IPText, "127.0.0.1");
    EXPECT_EQ(from.Name, "NO REVERSE DNS!");
    EXPECT_EQ(udp.LastSender().Port, 27000u);

    SendTo(sender, port, "again");
    // A second notification arrives only after the first datagram has been read.
    ASSERT_TRUE(WaitReceive(2)) << "reading re-enables the notification";
    char buf[16];
    int length = sizeof buf;
    TudpAddress raw = udp.ReceiveBuffer(buf, length);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(raw.Port, sock::ToNet16(27000)) << "network order from ReceiveBuffer";
    EXPECT_EQ(udp.LastSender().Port, 27000u);
}

TEST_F(UdpSocketTest, ReceiveBufferTakesAtMostLengthMinusOne) {
    uint16_t port = OpenAnywhere();
    Peer sender = test::Bound(Transport::Datagram);
    SendTo(sender, port, "abcdef");
    ASSERT_TRUE(WaitReceive());
    char buf[8] = {};
    // With length 4, one byte is held back, so only "abc" (4 - 1 = 3 bytes) is copied and length
    // comes back as 3.
    int length = 4;
    udp.ReceiveBuffer(buf, length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(UdpSocketTest, AFailedReceiveGivesNoTextAndAnErrorSender) {
    OpenAnywhere();
    TudpAddress from;
    // Nothing has been sent, so the read fails at once instead of blocking. It yields empty text,
    // an error report and "error receiving" as the sender location.
    EXPECT_EQ(udp.ReceiveText(from), "") << "nothing waiting";
    EXPECT_EQ(from.Location, "error receiving");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].num, 10035);
}

// --- Location and Resolve ---------------------------------------------------------------------

TEST_F(UdpSocketTest, ADottedLocationReadsBackTheSame) {
    udp.SetLocation("192.0.2.7");
    EXPECT_EQ(udp.Location(), "192.0.2.7");
    // Without ReverseDNS the name is a fixed placeholder and no lookup is made.
    EXPECT_EQ(udp.Destination().Name, "NO REVERSE DNS!");
    EXPECT_EQ(udp.Destination().Location, "192.0.2.7");
    EXPECT_EQ(resolver.lookups, 0) << "dotted text needs no lookup";
}

TEST_F(UdpSocketTest, ReverseLookupNamesTheAddressOrSaysItFailed) {
    udp.ReverseDNS = true;
    udp.SetLocation("127.0.0.1");
    EXPECT_EQ(udp.Destination().Name, "localhost");
    udp.SetLocation("192.0.2.7");
    EXPECT_EQ(udp.Destination().Name, "reverse dns lookup error");
    EXPECT_EQ(udp.Location(), "192.0.2.7");
}

TEST_F(UdpSocketTest, ANameThatDoesNotResolveReadsBackEmpty) {
    udp.SetLocation("wdn.nowhere.invalid");
    EXPECT_EQ(udp.Location(), "");
    // An unresolved name leaves the address at 0, Location() empty and the destination location
    // "error".
    EXPECT_EQ(udp.Destination().Addr, 0u);
    EXPECT_EQ(udp.Destination().Location, "error");
    EXPECT_EQ(udp.Destination().Name, "");

    udp.SetLocation("localhost");
    EXPECT_EQ(udp.Location(), "127.0.0.1");
    EXPECT_EQ(udp.Destination().Name, "localhost");
}

TEST_F(UdpSocketTest, SendingToAnUnresolvedDestinationFailsInsteadOfReachingThisHost) {
    Peer receiver = test::Bound(Transport::Datagram);
    OpenAnywhere();
    udp.SetLocation("wdn.nowhere.invalid");
    udp.SetSendport(test::LocalPort(receiver));
    udp.SendText("idport:40998");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].num, 10049);
    // The send must fail with an error instead of going to address 0. The 100 ms wait shows that
    // nothing arrived.
    EXPECT_FALSE(test::WaitReadable(receiver, 100)) << "address 0 would mean this host";
}

TEST_F(UdpSocketTest, ResolveLeavesTheComponentAlone) {
    udp.SetLocation("192.0.2.1");
    // Resolve returns a fresh address with port 0 and leaves the location set on the component
    // unchanged.
    TudpAddress a = udp.Resolve("localhost");
    EXPECT_EQ(a.IPText, "127.0.0.1");
    EXPECT_EQ(a.Addr, test::Loopback());
    EXPECT_EQ(a.Port, 0u);
    EXPECT_EQ(udp.Location(), "192.0.2.1");
    // An empty name fails the same way an unknown name does.
    EXPECT_EQ(udp.Resolve("").Location, "error");
}

TEST_F(UdpSocketTest, IPToTextTakesTheBytesInMemoryOrder) {
    // Building the value from bytes in memory order keeps the expected text the same on any host
    // byte order.
    const unsigned char bytes[4] = {10, 0, 255, 7};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    EXPECT_EQ(TudpSocket::IPToText(address), "10.0.255.7");
    EXPECT_EQ(TudpSocket::IPToText(0), "0.0.0.0");
}

// --- Notifications and error reports ----------------------------------------------------------

TEST_F(UdpSocketTest, NotificationsRaiseTheirEventsAndErrorsGetTheirTexts) {
    // With a zero error word, code 1 raises OnReceive, 2 OnWriteReady and 32 OnCloseSocket, while
    // 8 raises nothing.
    udp.HandleSocketMessage(1, 0);
    udp.HandleSocketMessage(2, 0);
    udp.HandleSocketMessage(32, 0);
    udp.HandleSocketMessage(8, 0);  // no event for it
    EXPECT_EQ(received, 1);
    EXPECT_EQ(writeReady, 1);
    EXPECT_EQ(closed, 1);

    const struct {
        unsigned code;
        const char* text;
    } cases[] = {
        {1, "Connection refused (Error while receiving.)."},
        {2, "Connection refused (Error while sending.)."},
        {4, "Connection refused (Error OOB.)."},
        {8, "Connection refused (Error while accepting incoming connection.)."},
        {16, "Connection refused (Error while connecting.)."},
        {32, "Connection refused (Error while disconnecting.)."},
        {64, "Connection refused (Undefined error.)."},
    };
    for (const auto& c : cases) {
        errors.clear();
        // Each code is reported with its own text, but the number is the thread's last error
        // (10061), not the 10054 passed in.
        WSASetLastError(10061);  // the current error is reported, not the error word
        udp.HandleSocketMessage(c.code, 10054);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].msg, c.text);
        EXPECT_EQ(errors[0].num, 10061);
    }
}

TEST_F(UdpSocketTest, ErrorTextRules) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Connection refused"},
        {"+Ooppz No Winsock, this app ll be boring without it.",
         "Connection refused (Ooppz No Winsock, this app ll be boring without it.)."},
        {"plain words", "plain words"},
    };
    for (const auto& c : cases) {
        errors.clear();
        // With empty text, only the system message is reported. Text starting with '+' loses the
        // '+' and is wrapped in parentheses after the system message, ending in a period. Any
        // other text replaces the system message.
        udp.SocketError(10061, c.text);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].msg, c.message);
        EXPECT_EQ(errors[0].num, 10061);
    }
}

TEST_F(UdpSocketTest, WithoutAnErrorHandlerAMessageBoxShowsTheNumberInHex) {
    // With no handler, the component shows a dialog that gives the number in hex: 10061 is 0x274D,
    // padded to six digits as 0x00274D. The error list stays empty.
    udp.OnError = nullptr;
    udp.SocketError(10061);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              "Ugh I got an Error, and you don't write error handlers\r\nShame on you !!!!. Take a look at it :\r\n"
              "Connection refused (error number : 0x00274D).\r\nAssign an OnError event handler !!!");
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace vk
