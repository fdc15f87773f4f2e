/*
 * Tests WriteFileWhole, which replaces a file's whole content with or without a disk sync.
 * Successful writes must leave exactly the given bytes and no extra entry, and failed writes must
 * keep the old file and fill in an error message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "game_folder.h"
#include "platform/file_write.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Counts the entries directly inside a folder, which shows whether a temporary was left behind.
size_t EntryCount(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

// Without the sync the same bytes land and the same temporary goes; only the disk flush is left out.
TEST(WriteFileWhole, NewAndReplacedFilesHoldExactlyTheBytesAndNoTemporaryStays) {
    GameFolder g;
    g.file("kept.txt", "old content that is longer than the new one");
    g.file("kept-nosync.txt", "old content, not synced over");
    // Six bytes holding a NUL, CR LF and 0xFF, built with an explicit length so the NUL is kept.
    const std::string binary("a\0b\r\n\xff", 6);
    struct Case {
        const char* name;
        std::string bytes;
        Sync sync;
    } cases[] = {{"new.txt", "fresh\r\n", Sync::ToDisk},     {"kept.txt", "short", Sync::ToDisk},
                 {"empty.txt", "", Sync::ToDisk},            {"bin.dat", binary, Sync::ToDisk},
                 {"new-nosync.txt", "fresh\r\n", Sync::No}, {"kept-nosync.txt", "short", Sync::No},
                 {"bin-nosync.dat", binary, Sync::No}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(WriteFileWhole(g.osPath(c.name), c.bytes, error, c.sync)) << c.name << ": " << error;
        EXPECT_EQ(Slurp(g.osPath(c.name)), c.bytes) << c.name;
    }
    // The seven names are distinct and two existed before, so any leftover temporary would push
    // the count above the number of cases.
    EXPECT_EQ(EntryCount(g.root()), std::size(cases));
}

TEST(WriteFileWhole, FailuresLeaveTheOldFileAndSayWhy) {
    GameFolder g;
    g.file("locked.txt", "keep me");
    // With every write permission gone, each write to locked.txt fails in both sync modes.
    fs::permissions(g.osPath("locked.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    for (const Sync sync : {Sync::ToDisk, Sync::No}) {
        std::string error;
        EXPECT_FALSE(WriteFileWhole(g.osPath("locked.txt"), "lost", error, sync));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Slurp(g.osPath("locked.txt")), "keep me");
    }
    std::string error;
    // osPath turns the backslashes into folders that do not exist, so the write fails and creates
    // nothing: locked.txt stays the only entry.
    EXPECT_FALSE(WriteFileWhole(g.osPath("no\\such\\folder.txt"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(EntryCount(g.root()), 1u);
    // Gives the owner write permission back before the GameFolder destructor removes everything.
    fs::permissions(g.osPath("locked.txt"), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace vk
