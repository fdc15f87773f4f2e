// Linux's side of the shell: a Windows program is started through wine when PATH has one.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/patches/patch_rig.h"

namespace vk::test {
namespace {

// The shell starts a Windows program through wine when PATH has one.
TEST(ShellOpenWine, WindowsProgramsRunThroughWine) {
    GameFolder g;
    g.file("bin\\wine", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n").file("volkar.exe", "MZ\x90");
    ::chmod(g.osPath("bin/wine").c_str(), 0755);
    ::chmod(g.osPath("volkar.exe").c_str(), 0755);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", g.osPath("nowhere").c_str(), 1);
    EXPECT_EQ(ShellOpen(g.osPath("volkar.exe"), "", g.root()), 11);
    ::setenv("PATH", (g.osPath("bin") + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_GT(ShellOpen(g.osPath("volkar.exe"), "", g.root()), 32);
    ::setenv("PATH", saved.c_str(), 1);
    for (int i = 0; i < 500 && g.read("bin/ran.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g.read("bin/ran.txt"), g.osPath("volkar.exe") + "\n");
    EXPECT_EQ(ShellOpen(g.osPath("missing.exe"), "", g.root()), 2);
}

}  // namespace
}  // namespace vk::test
