// Turn ON of a 1 GiB patch (eight 128 MiB files, half of them over game files) through the
// switcher as the program runs it (off the window thread, synced to the disk), against `cp` of
// the same files followed by `sync` of each copy, in the same run; then Turn OFF. While each
// switch runs, the window thread serves a 10 ms timer; the longest gap between two of its
// ticks is the longest the window would take to answer. Prints one line (targets: ratio at
// most 1.1, Turn OFF under 0.1 s, answers within 1 s). VK_BENCH_DIR chooses the disk (default
// /var/tmp).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/client_state.h"
#include "client/patches/switcher.h"
#include "platform/clock.h"
#include "platform/poll_reactor.h"

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

namespace {

class NoDialogs final : public vk::Dialogs {
public:
    vk::BoxButton show(const vk::BoxRequest& box) override {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        return box.defaultButton;
    }
};

class NoShell final : public vk::Shell {
public:
    int ShellExecute(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return 42;
    }
};

void WriteFile(const std::string& path, size_t bytes, char fill) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, fill);
    for (size_t i = 0; i < bytes; i += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main() {
    const char* dir = std::getenv("VK_BENCH_DIR");
    std::string tmpl = std::string(dir ? dir : "/var/tmp") + "/vkpatchbenchXXXXXX";
    if (!mkdtemp(tmpl.data())) return 1;
    const std::string root = tmpl + "/";
    const std::string patch = root + "data/multi/big/";
    fs::create_directories(patch);
    for (const char* area : {"simpatch", "shellpat", "3dpatch"}) fs::create_directories(root + "data/" + area);
    WriteFile(root + "volkarmmp.exe", 0, 'x');
    WriteFile(root + "data/vk.vol", 1 << 20, 'v');
    WriteFile(root + "data/vkshell.vol", 1 << 20, 's');
    constexpr int kFiles = 8;
    constexpr size_t kFileBytes = size_t{128} << 20;
    std::string names;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "fm" + std::to_string(i) + ".dat";
        WriteFile(patch + name, kFileBytes, static_cast<char>('a' + i));
        if (i % 2 == 0) WriteFile(root + "data/multi/" + name, 1 << 20, 'g');  // a game file it replaces
        names += " " + patch + name;
    }
    WriteFile(patch + "fmparam3.dat", 1 << 10, 'p');
    std::system("sync");

    // Baseline: cp of the same files, then sync of each copy (the switch makes its files
    // durable; a sync of the whole file system would also wait for others' writes).
    const std::string scratch = root + "scratch/";
    fs::create_directories(scratch);
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(("cp" + names + " " + scratch + " && sync " + scratch + "*").c_str()) != 0) return 1;
    const double cpSeconds = Seconds(std::chrono::steady_clock::now() - t0).count();
    fs::remove_all(scratch);
    std::system("sync");
    // cp alone, for the record: its copies are still in memory when it ends.
    fs::create_directories(scratch);
    t0 = std::chrono::steady_clock::now();
    if (std::system(("cp" + names + " " + scratch).c_str()) != 0) return 1;
    const double cpAloneSeconds = Seconds(std::chrono::steady_clock::now() - t0).count();
    std::system(("sync " + scratch + "*").c_str());
    fs::remove_all(scratch);
    std::system("sync");

    vk::PollReactor reactor;
    vk::SteadyClock clock;
    NoDialogs dialogs;
    NoShell shell;
    vk::FixedProcesses processes;
    vk::ClientState state;
    state.gameFolder = root;
    vk::Tpatchsw sw;
    vk::Tstatwin st;
    vk::Tinfo info;
    vk::MainForm main;
    vk::PatchSwitcher ps({sw, st, info, main}, {clock, dialogs, shell, processes, state, {}, {}, &reactor});
    sw.visible = true;
    ps.FormActivate();

    // Runs one command and serves the window thread until it has ended; returns its time and
    // the longest gap between ticks of a 10 ms timer meanwhile.
    auto timed = [&](const std::function<void()>& click, double& longestGap) {
        auto last = std::chrono::steady_clock::now();
        longestGap = 0;
        const auto timer = reactor.startTimer(10, [&] {
            const auto now = std::chrono::steady_clock::now();
            longestGap = std::max(longestGap, Seconds(now - last).count());
            last = now;
        });
        const auto start = std::chrono::steady_clock::now();
        last = start;
        click();
        reactor.runUntil([&] { return !ps.busy(); }, 600000);
        const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
        reactor.stopTimer(timer);
        return seconds;
    };
    sw.patchav.itemIndex = 0;  // big
    ps.patchavClick();
    double onGap = 0, offGap = 0;
    // The switch's own 200 ms pause with the full bar is not part of the copy.
    const double onSeconds = timed([&] { ps.turnonClick(); }, onGap) - 0.2;
    const bool on = fs::exists(root + "data/multi/big.act") && fs::file_size(root + "data/multi/fm7.dat") == kFileBytes;
    sw.patchav.itemIndex = 0;
    ps.patchavClick();
    const double offSeconds = timed([&] { ps.turnoffClick(); }, offGap) - 0.2;
    const bool off = !fs::exists(root + "data/multi/big.act") && fs::file_size(root + "data/multi/fm0.dat") == (1u << 20) &&
                     !fs::exists(root + "data/multi/fm1.dat");
    ps.WaitIdle([&] { reactor.processEvents(10); });
    fs::remove_all(root);

    std::printf("patches_switch_bench: Turn ON of %d x 128 MiB %.3f s, cp + sync %.3f s, ratio %.2f (target <= 1.1; "
                "against cp alone %.3f s: %.2f); Turn OFF %.3f s (target < 0.1 s); longest window answer %.0f ms "
                "during ON, %.0f ms during OFF (target < 1000 ms)%s\n",
                kFiles, onSeconds, cpSeconds, onSeconds / cpSeconds, cpAloneSeconds, onSeconds / cpAloneSeconds,
                offSeconds, onGap * 1000, offGap * 1000,
                on && off ? "" : "; THE SWITCH DID NOT COMPLETE");
    return on && off ? 0 : 1;
}
