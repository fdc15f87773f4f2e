// A peer's read full of unrecognised requests: each logs its lines into the server message log.
// Prints the time of one such read into a log that is full (it has been dropping older lines
// for a while) against the same read into an empty log, and their ratio (target: at most 2: a
// full log drops its older lines in batches, which costs a few moves per line; dropping them one
// at a time made this ratio about 70).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/core_conv/harness.h"

namespace {

constexpr int kRequests = 700;  // with its trace lines a read logs about 4,200 lines
constexpr int kRounds = 30;

double ReadSeconds(vk::test::Harness& h, const std::string& read) {
    h.sockets.queue(read);
    const auto t0 = std::chrono::steady_clock::now();
    h.conv->Sockets1DataAvailable(7);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    vk::test::Harness h("/nonexistent-vkbench/game/");
    const std::string read(kRequests, '\xC8');
    double empty = 1e9, full = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        h.main.Memo1.Clear();
        empty = std::min(empty, ReadSeconds(h, read));
    }
    for (int r = 0; r < 4; ++r) ReadSeconds(h, read);  // fills the log well past its limit
    for (int r = 0; r < kRounds; ++r) full = std::min(full, ReadSeconds(h, read));
    std::printf("bad requests: a read of %d into an empty log %.2f ms, into a full log (%zu lines kept) %.2f ms; "
                "ratio %.2f\n",
                kRequests, empty * 1e3, h.main.Memo1.kept(), full * 1e3, full / empty);
    return 0;
}
