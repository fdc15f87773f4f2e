// Strangers against the headless client as a program: connections that come and go by the
// thousand, and idle, slow, huge and flooding peers while the secure-server simulator holds a
// real conversation.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "client/core/connections.h"
#include "tests/app/client_process.h"
#include "tools/secsim/secsim.h"

namespace vk::test {
namespace {

int OpenDescriptorsOf(pid_t pid) {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Waits until the client holds count descriptors; returns the last count seen.
int WaitForDescriptors(pid_t pid, int count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int n = OpenDescriptorsOf(pid);
    while (n != count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        n = OpenDescriptorsOf(pid);
    }
    return n;
}

int Connect(int port, const std::string& from = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the peer (the client) has closed the connection, within timeoutMs.
bool ClosedByPeer(int fd, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[256];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
    return false;
}

TEST_F(ClientProgram, DescriptorsComeBackAfterAThousandConnections) {
    ListeningClient client(27989);
    ClientProcess& c = client.c;
    ASSERT_TRUE(client.ready) << c.log();
    const int start = OpenDescriptorsOf(c.pid());
    ASSERT_GT(start, 0);
    for (int i = 0; i < 1000; ++i) {
        const int fd = Connect(50989);
        ASSERT_GE(fd, 0) << i;
        if (i % 2) {  // half of them reset instead of closing in order
            linger abortive{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(fd);
        if (i % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // stay inside the backlog
    }
    EXPECT_EQ(WaitForDescriptors(c.pid(), start, 10000), start) << c.log().substr(0, 2000);

    // Held connections from ten addresses, more than the limit, closed together.
    std::vector<int> held;
    for (int i = 0; i < 40; ++i) held.push_back(Connect(50989, "127.0.0." + std::to_string(1 + i % 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(OpenDescriptorsOf(c.pid()), start + static_cast<int>(kMaxConnections));
    for (int fd : held) ::close(fd);
    EXPECT_EQ(WaitForDescriptors(c.pid(), start, 10000), start);
    EXPECT_TRUE(c.waitFor("==> 16 connections open, new connections are refused")) << c.log().substr(0, 2000);
    c.terminate();
    EXPECT_EQ(c.wait(), 0);
}

TEST_F(ClientProgram, StrangersDoNotDisturbARealConversation) {
    ListeningClient client(27990);
    ClientProcess& c = client.c;
    ASSERT_TRUE(client.ready) << c.log();

    std::atomic<bool> stop{false};
    std::atomic<int> idleClosed{0}, slowClosed{0}, hugeClosed{0}, floods{0};
    std::vector<std::thread> strangers;
    // Each kind of stranger comes from an address of its own: one address holds only a few of
    // the connection places, and the secure server's 127.0.0.1 keeps its own.
    // Idle: connect and send nothing.
    strangers.emplace_back([&] {
        std::vector<int> fds;
        for (int i = 0; i < 4; ++i) fds.push_back(Connect(50990, "127.0.0.2"));
        for (int fd : fds) {
            idleClosed += ClosedByPeer(fd, static_cast<int>(kFirstRequestMs) + 5000);
            ::close(fd);
        }
    });
    // Slow: one byte of a request every 300 ms.
    strangers.emplace_back([&] {
        const int fd = Connect(50990, "127.0.0.3");
        const std::string request = "check=plyr-cfg.txt=data\\|-*|";
        for (size_t i = 0; i < request.size() && !stop; ++i) {
            if (::send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 300) > 0) break;  // closed by the client
        }
        slowClosed += ClosedByPeer(fd, 5000);
        ::close(fd);
    });
    // Huge: 1 MB without a terminator.
    strangers.emplace_back([&] {
        const int fd = Connect(50990, "127.0.0.4");
        const std::string block(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i)
            if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
        hugeClosed += ClosedByPeer(fd, 5000);
        ::close(fd);
    });
    // Flooding: connections opened and closed as fast as they go, some with half a request.
    strangers.emplace_back([&] {
        while (!stop) {
            const int fd = Connect(50990, "127.0.0.5");
            if (fd < 0) continue;
            if (floods % 3 == 0) (void)::send(fd, "ver", 3, MSG_NOSIGNAL);
            ::close(fd);
            ++floods;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    secsim::Options o = secsim::DefaultOptions();
    o.port = 50990;
    o.gameFolder = client.g.root();
    o.gapMs = 5000;  // the clock check allows 5 %: 250 ms of delay on a loaded machine
    std::ostringstream report;
    const secsim::Report r = secsim::Run(o, report);
    stop = true;
    for (auto& t : strangers) t.join();

    EXPECT_TRUE(r.connected) << report.str();
    EXPECT_EQ(r.mismatches, 0) << report.str();
    EXPECT_GT(r.answersChecked, 0);
    EXPECT_TRUE(c.waitFor("[status] Go Fly Now.... Salute!")) << c.log().substr(0, 4000);
    EXPECT_FALSE(c.logged("Your PC is speeding"));
    EXPECT_EQ(idleClosed, 4);
    EXPECT_EQ(slowClosed, 1);
    EXPECT_EQ(hugeClosed, 1);
    EXPECT_GT(floods, 100);
    // The idle strangers are closed for want of a request (the line may come a moment after).
    EXPECT_TRUE(c.waitFor("): no request in ")) << c.log().substr(0, 4000);
    c.terminate();
    EXPECT_EQ(c.wait(), 0);
}

// After a Kickstart conversation, strangers' "goport:" datagrams make no connection, and the
// window goes on answering the control language at once (each used to freeze it for 3 s).
TEST_F(ClientProgram, StrangersGoportsAfterAKickstartConversation) {
    GameFolder g;
    RunnableInstallation(g, 27976);
    constexpr int kSimKickPort = 41976;  // the listed game port - 1000
    g.file("mplayer.ini", "[KnownServers]\r\nserver= UDP:127.0.0.1:" + std::to_string(kSimKickPort + 1000) +
                              " ;  Sim\r\n[MetaServers]\r\nPort=27976\r\n");
    secsim::Options so = secsim::DefaultOptions();
    so.kickPort = kSimKickPort;
    so.gameFolder = g.root();
    so.gapMs = 1000;
    std::ostringstream simOut;
    secsim::Report report;
    std::thread sim([&] { report = secsim::Run(so, simOut); });

    ClientProcess c(g.root());
    c.start();
    ASSERT_TRUE(c.waitFor("Waiting for contact with secured game server")) << c.log();
    c.command("click Form1.cantforward");
    c.command("click Form1.getmetas");
    c.command("click metabrws.skipmeta");
    c.command("click metabrws.getem");
    c.command("select metabrws.srvrs 0");
    c.command("dblclick metabrws.srvrs");
    const bool verdict = c.waitFor("[status] Go Fly Now.... Salute!", 40000);
    sim.join();
    ASSERT_TRUE(verdict) << c.log() << simOut.str();
    ASSERT_TRUE(report.connected) << simOut.str();

    // A listener where the strangers point the client: it must never be connected to.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listener, 32);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string go = "goport:" + std::to_string(ntohs(a.sin_port));

    const int stranger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(::bind(stranger, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in kick{};
    kick.sin_family = AF_INET;
    kick.sin_port = htons(40998);
    kick.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20; ++i)
        ::sendto(stranger, go.data(), go.size(), 0, reinterpret_cast<sockaddr*>(&kick), sizeof kick);
    ::close(stranger);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const auto t0 = std::chrono::steady_clock::now();
    const std::string answer = c.ask("get Form1.cfgstatus", 10000);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(answer.rfind("= ", 0), 0u) << c.log();
    EXPECT_LT(took, std::chrono::seconds(1)) << c.log();

    // Well past the pause a connect would have waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const int connected = ::accept(listener, nullptr, nullptr);
    EXPECT_LT(connected, 0) << "a stranger made the client connect\n" << c.log();
    if (connected >= 0) ::close(connected);
    ::close(listener);
    const std::string log = c.log();
    size_t connects = 0;
    for (size_t at = log.find("Connecting w/TCP to WDN"); at != std::string::npos; at = log.find("Connecting w/TCP to WDN", at + 1))
        ++connects;
    EXPECT_EQ(connects, 1u) << log;
    EXPECT_TRUE(c.logged("Kick ignored from 127.0.0.2: no kick is waiting for an answer")) << log;
    c.terminate();
    EXPECT_EQ(c.wait(), 0);
}

}  // namespace
}  // namespace vk::test
