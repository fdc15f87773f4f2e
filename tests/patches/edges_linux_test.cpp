// The switcher's edges that need Linux itself: a read-only patch folder (a read-only bind
// mount, since root ignores permission bits), a full file system (a small tmpfs) and the sound
// fix's lock after a crash (a child process that ends without unlocking).
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "client/patches/sound_fix.h"
#include "tests/patches/patch_rig.h"
#include "tests/patches/small_fs.h"
#include "tests/patches/store_view.h"

namespace vk::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(Leftovers, ReadOnlyPatchFolderCanBeTurnedOn) {
    PatchRig r;
    r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3");
    // Root ignores permission bits, so the folder is made read-only with a read-only mount.
    const std::string folder = r.g.osPath("data/multi/fm1");
    if (::geteuid() != 0 || ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "needs root to bind-mount the patch folder read-only";
    struct Unmount {
        std::string p;
        ~Unmount() { ::umount(p.c_str()); }
    } unmount{folder};
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot remount the patch folder read-only";
    r.open();
    r.on("fm1");
    EXPECT_THAT(r.boxes(), IsEmpty());
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
    EXPECT_THAT(r.g.read("data/multi/fm1.act"), HasSubstr("fmparam3.dat\r\n# patch activated from path:fm1\r\n"));
    r.off("fm1");
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "original fmparam3");
}

// ---- a full file system ---------------------------------------------------------------------

TEST(FullFileSystem, RefusedBeforeStartingWhenThePatchDoesNotFit) {
    PatchRig r;
    r.g.file("data\\multi\\big\\fmparam3.dat", std::string(6 << 20, 'b'));
    SmallFileSystem fs(r.g.osPath("data/multi"), "8m");
    if (!fs.skipReason().empty()) GTEST_SKIP() << fs.skipReason();
    const auto before = FolderContents(r.g.root());
    r.open();
    r.on("big");
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_THAT(r.boxes()[0], AllOf(HasSubstr("Not enough free space to turn on big"), HasSubstr("7 MB")));
    EXPECT_EQ(FolderContents(r.g.root()), before);
}

TEST(FullFileSystem, ARestoreAcrossFileSystemsThatFailsIsReportedAndRetried) {
    // The area is a file system of its own, so the originals are kept by copy and go back by
    // copy: with the area full, that copy fails.
    PatchRig r;
    r.g.file("data\\multi\\fmparam3.dat", std::string(1 << 20, 'o'))
        .file("data\\multi\\fm1\\fmparam3.dat", std::string(1 << 20, 'p'));
    SmallFileSystem fs(r.g.osPath("data/multi"), "8m");
    if (!fs.skipReason().empty()) GTEST_SKIP() << fs.skipReason();
    const auto before = FolderContents(r.g.root());
    r.open();
    r.on("fm1");
    ASSERT_THAT(r.boxes(), IsEmpty());
    fs.fill(64 << 10);
    r.off("fm1");
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_THAT(r.boxes()[0], AllOf(HasSubstr("multi/fmparam3.dat"), HasSubstr("No space left on device")));
    EXPECT_TRUE(r.g.exists("data/multi/fm1.act"));
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), std::string(1 << 20, 'p'));
    fs.unfill();
    r.off("fm1");
    EXPECT_EQ(FolderContents(r.g.root()), before);
}

// ---- the sound fix after a crash -------------------------------------------------------------

TEST(SoundLock, ACrashedRunsModesComeBackAtTheNextStart) {
    GameFolder g;
    g.file("volkarmmp.exe", "MZ")
        .file("XPsound=on", "XP sound patch = on\r\n")
        .file("data\\vkprefs.dat", std::string(80, '\x01'))
        .file("data\\multi\\mpprefs.dat", std::string(80, '\x01'));
    ::chmod(g.osPath("data/vkprefs.dat").c_str(), 0664);
    ::chmod(g.osPath("data/multi/mpprefs.dat").c_str(), 0666);
    ScriptedDialogs dialogs;
    RecordingShell shell;
    const pid_t pid = ::fork();
    if (pid == 0) {
        Txpform form;
        MenuItem item;
        SoundFix fix(form, item, dialogs, shell, g.root());
        fix.FormCreate();
        ::_exit(fix.locked(0) && fix.locked(1) ? 0 : 1);  // no unlock: the run ends as a crash does
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st{};
    ::stat(g.osPath("data/vkprefs.dat").c_str(), &st);
    ASSERT_EQ(st.st_mode & 0222, 0u);  // the crash left them locked
    std::filesystem::remove(g.osPath("XPsound=on"));
    {
        Txpform form;
        MenuItem item;
        SoundFix fix(form, item, dialogs, shell, g.root());
        fix.FormCreate();  // the next start, with the fix off
        ::stat(g.osPath("data/vkprefs.dat").c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        ::stat(g.osPath("data/multi/mpprefs.dat").c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_FALSE(g.exists(kSoundLockRecord));
    }
}

}  // namespace
}  // namespace vk::test
