// The backup store's records read from their bytes: the manifest and the journal read the
// same from memory as from the store's folder, with every shape a damaged file can take.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/patches/backup_store.h"
#include "tests/core_checks/game_folder.h"

namespace vk::test {
namespace {

// A store's content as one comparable text: the owners, then each target's stack.
std::string Describe(const BackupStore& s) {
    std::string out;
    // Owners come first as "o <name>;", then each target as "t <rel>" with " owner=state" per
    // stack entry and a closing ";". The first manifest case gives "o multi/fm1.act;t
    // multi/fmparam3.dat *=b000001 multi/fm1.act=@;".
    for (const auto& o : s.owners()) out += "o " + o + ";";
    for (const auto& t : s.targets()) {
        out += "t " + t.rel;
        for (const auto& e : t.stack) out += " " + e.owner + "=" + e.state;
        out += ";";
    }
    return out;
}

// One manifest's raw bytes, whether it must load, and what Describe must return when it does.
struct ManifestCase {
    const char* what;
    std::string bytes;
    bool readable;
    std::string content;  // Describe() when readable
};

TEST(StoreManifest, ReadsTheSameFromMemoryAsFromItsFolder) {
    // The NUL case builds its strings with explicit lengths, because a literal stops at its first
    // NUL: "vkbackup 2\n" is 11 bytes, "o\tp/" brings it to 15, the NUL to 16 and ".abp\n" to 21.
    // In the version 1 case, "a%41" stays undecoded, and the owner p/y.abp comes from the stack
    // even though there is no "o" record.
    const ManifestCase cases[] = {
        {"version 2, escaped names and owners",
         "vkbackup 2\nnext\t4\no\tmulti/fm1.act\nt\tmulti/fmparam3.dat\t*\tb000001\tmulti/fm1.act\t@\n", true,
         "o multi/fm1.act;t multi/fmparam3.dat *=b000001 multi/fm1.act=@;"},
        {"an escaped tab and percent in a name", "vkbackup 2\nt\ta%09b%25\t*\t-\tp/x.abp\t@\n", true,
         "o p/x.abp;t a\tb% *=- p/x.abp=@;"},
        {"version 1: names as written, owners from the stacks", "vkbackup 1\nt\ta%41\t*\t-\tp/y.abp\t@", true,
         "o p/y.abp;t a%41 *=- p/y.abp=@;"},
        {"no line end after the last record", "vkbackup 2\no\tp/z.abp", true, "o p/z.abp;"},
        {"an owner named twice counts once", "vkbackup 2\no\tp/z.abp\no\tp/z.abp\n", true, "o p/z.abp;"},
        {"only the header", "vkbackup 2\n", true, ""},
        {"empty", "", false, ""},
        {"another header", "vkbackup 3\n", false, ""},
        {"a header with CR LF", "vkbackup 2\r\n", false, ""},
        {"an empty line among the records", "vkbackup 2\n\no\tp/z.abp\n", false, ""},
        {"a target with an odd field count", "vkbackup 2\nt\ta\t*\t-\tp/x.abp\n", false, ""},
        {"an unknown record", "vkbackup 2\nq\tx\n", false, ""},
        {"a NUL byte in a name", std::string("vkbackup 2\no\tp/\0.abp\n", 21), true, std::string("o p/\0.abp;", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder path points nowhere; this store gets its manifest only from the bytes handed
        // to loadManifest.
        BackupStore memory("/nonexistent-vktest/data/");
        ASSERT_EQ(memory.loadManifest(c.bytes), c.readable);
        if (c.readable) {
            EXPECT_EQ(Describe(memory), c.content);
        }

        // The same bytes, written as data/.vkbackup/manifest of a fresh game folder and read with
        // load(), must give the same verdict and the same content.
        GameFolder g;
        g.file("data\\.vkbackup\\manifest", c.bytes);
        BackupStore folder(g.osPath("data/"));
        ASSERT_EQ(folder.load(), c.readable);
        if (c.readable) {
            EXPECT_EQ(Describe(folder), c.content);
        }
    }
}

TEST(StoreManifest, ReadingAgainForgetsWhatWasRead) {
    BackupStore s("/nonexistent-vktest/data/");
    // A second read replaces the first: the owner and target read here are gone after the
    // header-only manifest.
    ASSERT_TRUE(s.loadManifest("vkbackup 2\no\tp/a.abp\nt\tx\t*\t-\tp/a.abp\t@\n"));
    ASSERT_TRUE(s.loadManifest("vkbackup 2\n"));
    EXPECT_TRUE(s.empty());
    // A manifest that cannot be read leaves nothing of the one before either.
    ASSERT_TRUE(s.loadManifest("vkbackup 2\no\tp/a.abp\n"));
    // The "bad" line makes this read fail, and the owner from the successful read just before must
    // not survive it.
    EXPECT_FALSE(s.loadManifest("vkbackup 2\no\tp/b.abp\nbad\n"));
    EXPECT_FALSE(s.knows("p/a.abp"));
}

// The fields a SwitchJournal must have after reading one journal file.
struct JournalCase {
    const char* what;
    std::string bytes;
    bool on, all;
    std::string owner, marker, list;
};

TEST(StoreJournal, ReadsTheSameFromMemoryAsFromItsFolder) {
    const JournalCase cases[] = {
        {"a Turn ON", "vkjournal 2\non\nmulti/fm1.act\n/g/data/multi/fm1.act\n\n", true, false, "multi/fm1.act",
         "/g/data/multi/fm1.act", ""},
        {"a Turn OFF with an escaped name and list", "vkjournal 2\noff\np/a%0Ab.abp\n/m\n/l%25\n", false, false,
         "p/a\nb.abp", "/m", "/l%"},
        {"a restore", "vkjournal 2\nall\n\n\n\n", false, true, "", "", ""},
        {"version 1: no header, names as written", "on\np/a%0Ab.abp\n/m\n/l", true, false, "p/a%0Ab.abp", "/m", "/l"},
        {"cut after the owner", "vkjournal 2\non\np/x.abp", true, false, "p/x.abp", "", ""},
        {"empty", "", false, false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder g;
        g.file("data\\.vkbackup\\journal", c.bytes);
        // A journal file that exists gives a value even when it is empty (the "empty" case). Only
        // a game folder without any journal, checked at the end, gives none.
        const std::optional<SwitchJournal> fromFolder = BackupStore(g.osPath("data/")).pending();
        ASSERT_TRUE(fromFolder.has_value());
        // The journal parsed from memory and the one read from the folder are held to the same
        // expectations. In the version 1 case, that means no header, no final line end and "%0A"
        // kept literally.
        for (const SwitchJournal& j : {ParseSwitchJournal(c.bytes), *fromFolder}) {
            EXPECT_EQ(j.on, c.on);
            EXPECT_EQ(j.all, c.all);
            EXPECT_EQ(j.owner, c.owner);
            EXPECT_EQ(j.markerPath, c.marker);
            EXPECT_EQ(j.listPath, c.list);
        }
    }
    GameFolder none;
    EXPECT_FALSE(BackupStore(none.osPath("data/")).pending().has_value());
}

}  // namespace
}  // namespace vk::test
