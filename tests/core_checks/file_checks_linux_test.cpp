// The file checks where Linux itself is needed: a file that root may not open (a child that
// gives up root's rights) and a sparse 1 GiB file measured by the process's peak memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "client/core/file_checks.h"
#include "common/crc32.h"
#include "game_folder.h"

namespace vk {
namespace {

using test::GameFolder;

// A file that exists but cannot be opened: status -1, and no byte sum (an error, not the -1 of a
// missing file). Root opens anything, so as root the check runs in a child process that gives
// up its rights first.
TEST(FileCrc32, UnreadableFileHasStatusMinusOne) {
    GameFolder g;
    g.file("data\\locked.dat", "abc");
    chmod(g.osPath("data\\locked.dat").c_str(), 0);
    auto probe = [&] {
        FileCrc r = FileCrc32(g.root(), "data\\locked.dat");
        bool sumFailed = false;
        try {
            FileByteSum(g.root(), "data\\locked.dat");
        } catch (const std::runtime_error&) {
            sumFailed = true;
        }
        return r.status == -1 && r.crc == 0 && sumFailed;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(probe());
        return;
    }
    for (const std::string& dir : {g.outside(), g.root(), g.osPath("data")}) chmod(dir.c_str(), 0755);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(probe() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot give up root rights here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

long MaxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A 1 GiB file (sparse, with a marked tail) is checksummed and summed in pieces: the peak memory
// of the process grows by far less than the file.
TEST(FileCrc32, LargeFileIsNotHeldInMemory) {
    GameFolder g;
    g.folder("data");
    const uint64_t size = 1ull << 30;
    const std::string tail = "tail-of-the-file";
    {
        int fd = ::open(g.osPath("data\\big.ted").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size - tail.size())), 0);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    // Expected CRC: zeros in pieces, then the tail.
    std::string zeros(1 << 20, '\0');
    uint32_t expect = 0;
    for (uint64_t done = 0; done < size - tail.size(); done += zeros.size())
        expect = Crc32Update(expect, zeros.data(), std::min<uint64_t>(zeros.size(), size - tail.size() - done));
    expect = Crc32Update(expect, tail.data(), tail.size());
    zeros.clear();
    zeros.shrink_to_fit();

    const long before = MaxRssKiB();
    FileCrc r = FileCrc32(g.root(), "data\\big.ted");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.crc, expect);
    int64_t sum = 0;
    for (char c : tail.substr(0, tail.size() - 5)) sum += static_cast<unsigned char>(c);
    EXPECT_EQ(FileByteSum(g.root(), "data\\big.ted"), sum);
    EXPECT_LT(MaxRssKiB() - before, 64 * 1024) << "KiB of peak memory grown";
}

}  // namespace
}  // namespace vk
