/*
 * Serves a loopback meta-server for tests. start binds and listens, then starts a thread that runs
 * serve, which accepts one connection at a time and passes it to handle. handle reads up to the
 * length of ExpectedRequest, compares the bytes and counts the result in good_ or bad_. A good
 * request is answered with the Directory of the configured entries, shaped by the options: chunks,
 * delay, cut, silence, or held open. stop_ is shared with the thread and ends every wait within
 * about 50 ms; the log is shared too, behind a spin lock.
 */
#include "tools/metastub/metastub.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "client/net/socket_calls.h"

namespace vk::metastub {

namespace {

// Little-endian: 2 becomes the bytes 02 00 00 00.
void Le32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// The count goes low byte first, then every byte followed by a zero byte, so "ab" gives 02 00 61
// 00 62 00.
void Text(std::string& s, const std::string& t) {
    const size_t n = t.size();
    s.push_back(static_cast<char>(n & 0xFF));
    s.push_back(static_cast<char>(n >> 8));
    for (unsigned char c : t) {
        s.push_back(static_cast<char>(c));
        s.push_back('\0');
    }
}

// Two lowercase hex digits per byte; b holds them plus snprintf's terminating zero.
std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

}  // namespace

std::string ExpectedRequest() {
    // Written out rather than computed, so a fault in the client's builder shows here.
    static const unsigned char bytes[] = {
        0x23, 0, 0, 0,  30, 0, 0, 0,  2, 0, 0, 0,  10, 0,
        '/', 0, 'V', 0, 'o', 0, 'l', 0, 'k', 0, 'a', 0, 'r', 0, ' ', 0, 'I', 0, 'I', 0,
        1};
    // Built with an explicit length, so the zero bytes inside the table stay in the string.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string Directory(const std::vector<Entry>& entries) {
    std::string s;
    Le32(s, 2);  // a header without the entry byte in it
    for (const auto& e : entries) {
        s.push_back('S');
        Text(s, e.first);
        Text(s, e.second);
        Text(s, e.third);
        s.append(30, '\x01');
        Text(s, e.fourth);
        s.append("\x07\x00", 2);
    }
    return s;
}

std::vector<Entry> ParseList(const std::string& text) {
    std::vector<Entry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Strips a Windows line end so that the last field keeps no '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            // Splits on every tab, so "a\tb" gives "a" and "b"; resize below pads this to four
            // fields with empty texts and drops any field past the fourth.
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        f.resize(4);
        out.push_back({f[0], f[1], f[2], f[3]});
    }
    return out;
}

Stub::Stub(Options options) : o_(std::move(options)) {}

Stub::~Stub() { stop(); }

bool Stub::start() {
    listen_ = sock::OpenTcp();
    if (listen_ < 0) return false;
    sock::AllowRebind(listen_);
    sock::Endpoint a;
    // Port 0 lets the system choose; LocalEndpoint then reads back the port actually bound.
    a.port = sock::ToNet16(static_cast<uint16_t>(o_.port));
    if (!sock::ParseDotted(o_.host, a.addr) || sock::Bind(listen_, a) != 0 || sock::Listen(listen_, 8) != 0 ||
        !sock::LocalEndpoint(listen_, a)) {
        // On any failure the socket is closed and listen_ is reset, so a later stop closes nothing
        // twice.
        sock::Close(listen_);
        listen_ = -1;
        return false;
    }
    port_ = sock::FromNet16(a.port);
    // port_ is set before the thread starts, so port() is valid once start returns true.
    thread_ = std::thread([this] { serve(); });
    return true;
}

void Stub::stop() {
    // Can be called more than once. The join waits until serve sees stop_, and only after that is
    // the listening socket closed under it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) sock::Close(listen_);
    listen_ = -1;
}

std::vector<std::string> Stub::log() const {
    // Spins on the flag; each holder only copies or appends, so the waits stay short.
    while (lock_.test_and_set()) {
    }
    std::vector<std::string> copy = log_;
    lock_.clear();
    return copy;
}

void Stub::note(const std::string& line) {
    while (lock_.test_and_set()) {
    }
    log_.push_back(line);
    lock_.clear();
}

void Stub::serve() {
    while (!stop_) {
        // Waits at most 50 ms at a time so that stop_ is checked regularly.
        if (sock::WaitReady(listen_, false, 50) <= 0) continue;
        sock::Endpoint peer;
        const int fd = sock::Accept(listen_, peer);
        if (fd < 0) continue;
        // Connections are handled inline: while one is held open (silent or keepOpen), later ones
        // wait in the listen queue.
        handle(fd);
        sock::Close(fd);
    }
}

void Stub::handle(int fd) {
    const std::string expected = ExpectedRequest();
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reads until the expected length arrives, the 5 s deadline passes, stop is asked or the peer
    // closes. Extra bytes arriving in the same read leave got longer than expected, which counts
    // as a bad request.
    while (got.size() < expected.size() && !stop_ && std::chrono::steady_clock::now() < until) {
        if (sock::WaitReady(fd, false, 50) <= 0) continue;
        char buf[256];
        const long n = sock::Recv(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    if (got != expected) {
        ++bad_;
        note("bad request: " + Hex(got));
        return;
    }
    ++good_;
    auto hold = [&] {
        // Keep the connection until the browser gives up or the stub stops.
        while (!stop_) {
            if (sock::WaitReady(fd, false, 50) > 0) {
                char buf[64];
                // A read of 0 or less means the browser closed or failed, which ends the hold.
                if (sock::Recv(fd, buf, sizeof buf) <= 0) break;
            }
        }
    };
    if (o_.silent) {
        note("request ok, answering nothing");
        hold();
        return;
    }
    std::string reply = Directory(o_.entries);
    // A cutAfter at or past the reply's size sends the reply whole.
    if (o_.cutAfter >= 0 && static_cast<size_t>(o_.cutAfter) < reply.size()) reply.resize(static_cast<size_t>(o_.cutAfter));
    size_t sent = 0;
    // With chunk 4096 and a 10000-byte reply, the sends are 4096, 4096 and 1808 bytes; a chunk of
    // 0 or less sends everything at once.
    const size_t chunk = o_.chunk > 0 ? static_cast<size_t>(o_.chunk) : reply.size();
    while (sent < reply.size() && !stop_) {
        if (o_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o_.delayMs));
        const size_t n = std::min(chunk, reply.size() - sent);
        long w = sock::Send(fd, reply.data() + sent, n);
        // The socket does not block: a full send buffer waits until the browser reads.
        while (w < 0 && sock::WouldBlock(sock::LastError()) && !stop_ && sock::WaitReady(fd, true, 50) >= 0)
            w = sock::Send(fd, reply.data() + sent, n);
        // A failed or zero-length send ends the reply, and sent then reports only the bytes that
        // went out.
        if (w <= 0) break;
        sent += static_cast<size_t>(w);
    }
    note("request ok, sent " + std::to_string(sent) + " bytes");
    if (o_.keepOpen) hold();
}

}  // namespace vk::metastub
