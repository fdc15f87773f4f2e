// The switcher's edges: patches that ship the game's own files, folders that change while a
// patch is on, odd names, leftovers of a switch and restores that fail.
#include <filesystem>

#include "platform/file_ops.h"
#include "tests/patches/patch_rig.h"
#include "tests/patches/store_view.h"
#include "tests/support/file_access.h"

namespace vk::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ---- Turn OFF never deletes the game's own files ------------------------------------------

struct OffCase {
    const char* what;
    std::vector<std::string> steps;  // "on", "off", "protect", "unprotect"
};

TEST(GameFilesAPatchShips, StayWhateverTheOrderOfTurnOff) {
    const OffCase cases[] = {
        {"on, off, off again", {"on", "off", "off"}},
        {"off of a patch never on", {"off"}},
        {"on with protection, off without", {"protect", "on", "unprotect", "off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchRig r;
        // A stock patch: two files byte for byte as the game has them, and one of its own;
        // action.bmp is one of the names protection refuses.
        r.g.file("data\\multi\\plane.dat", "game plane")
            .file("data\\multi\\sky.dat", "game sky")
            .file("data\\multi\\stock\\plane.dat", "game plane")
            .file("data\\multi\\stock\\sky.dat", "game sky")
            .file("data\\multi\\stock\\action.bmp", "original action.bmp")
            .file("data\\multi\\stock\\own.dat", "stock own");
        const auto before = FolderContents(r.g.root());
        r.open();
        for (const auto& s : c.steps) {
            if (s == "on") r.on("stock", 0, false);
            if (s == "off") r.off("stock", 0, false);
            if (s == "protect") r.sw.cautious.checked = true;
            if (s == "unprotect") r.sw.cautious.checked = false;
        }
        EXPECT_EQ(r.g.read("data/multi/plane.dat"), "game plane");
        EXPECT_EQ(r.g.read("data/multi/sky.dat"), "game sky");
        EXPECT_EQ(r.g.read("data/multi/action.bmp"), "original action.bmp");
        EXPECT_EQ(FolderContents(r.g.root()), before);
    }
}

// ---- the store remembers the name a patch was turned on under -----------------------------

struct ChangeCase {
    const char* what;
    std::function<void(PatchRig&)> change;
    bool viaGrid;  // the folder is no longer in any catalogue
    bool fmdm;     // the mode the changed folder is listed in
};

TEST(FolderChangedWhileOn, CanStillBeTurnedOff) {
    const ChangeCase cases[] = {
        {"removed", [](PatchRig& r) { std::filesystem::remove_all(r.g.osPath("data/multi/fm1")); }, true, true},
        {"emptied",
         [](PatchRig& r) {
             for (auto& e : std::filesystem::directory_iterator(r.g.osPath("data/multi/fm1")))
                 std::filesystem::remove(e.path());
         },
         false, false},
        {"reclassified", [](PatchRig& r) { std::filesystem::remove(r.g.osPath("data/multi/fm1/fmparam3.dat")); },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchRig r;
        r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3").file("data\\multi\\fm1\\plane.dat", "fm1 plane");
        const auto before = FolderContents(r.g.root());
        r.open();
        r.on("fm1");
        ASSERT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
        c.change(r);
        if (c.viaGrid) {
            // The active grid still lists it; Turn OFF takes the chosen row.
            r.ps->FormClick();
            r.sw.patchav.itemIndex = -1;
            r.sw.actpat.row = -1;
            for (size_t i = 0; i < r.sw.actpat.cells.size(); ++i)
                if (!r.sw.actpat.cells[i].empty() && r.sw.actpat.cells[i][0] == "fm1.act") r.sw.actpat.row = static_cast<int>(i);
            ASSERT_GE(r.sw.actpat.row, 0);
            r.ps->turnoffClick();
        } else {
            r.off("fm1", 0, c.fmdm);
        }
        EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "original fmparam3");
        EXPECT_FALSE(r.g.exists("data/multi/plane.dat"));
        EXPECT_FALSE(r.g.exists("data/multi/fm1.act"));
        EXPECT_FALSE(r.g.exists("data/.vkbackup"));
        auto inFm1 = [](const std::string& path) { return path.rfind("data/multi/fm1", 0) == 0; };
        auto after = FolderContents(r.g.root());
        for (auto it = after.begin(); it != after.end();) it = inFm1(it->first) ? after.erase(it) : std::next(it);
        auto want = before;
        for (auto it = want.begin(); it != want.end();) it = inFm1(it->first) ? want.erase(it) : std::next(it);
        EXPECT_EQ(after, want);
    }
}

// ---- odd folder names ----------------------------------------------------------------------

TEST(OddNames, TabAndLineFeedInPatchNamesSurviveTheStore) {
    if (!NamesMayHoldControlCharacters()) GTEST_SKIP() << "this system's file names cannot hold tabs or line feeds";
    PatchRig r;
    const std::string fm = "fm\t1", skins = "sk\nins\r";
    r.g.file("data\\multi\\" + fm + "\\fmparam3.dat", "tab fmparam3")
        .file("data\\multi\\" + skins + "\\action.bmp", "lf action");
    const auto before = FolderContents(r.g.root());
    r.open();
    r.on(fm);
    r.on(skins, 0, false);
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "tab fmparam3");
    EXPECT_EQ(r.g.read("data/multi/action.bmp"), "lf action");
    std::string fault;
    StoreView(r.g.root(), &fault);
    EXPECT_EQ(fault, "");
    r.off(fm);
    r.off(skins, 0, false);
    EXPECT_EQ(FolderContents(r.g.root()), before);
    EXPECT_FALSE(r.g.exists("data/.vkbackup"));
}

TEST(OddNames, EscapingRoundTripsEveryByte) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string escaped = EscapeStoreName(all);
    EXPECT_EQ(escaped.find_first_of("\t\r\n"), std::string::npos);
    EXPECT_EQ(UnescapeStoreName(escaped), all);
    EXPECT_EQ(UnescapeStoreName(EscapeStoreName("100%25")), "100%25");
}

// ---- leftovers ------------------------------------------------------------------------------

TEST(Leftovers, TemporaryFilesAreSweptAtEveryDepth) {
    PatchRig r;
    r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1")
        .file("data\\multi\\fm1.act.tmp", "half a marker")
        .file("data\\multi\\skins.abp.tmp", "half a marker")
        .file("data\\multi\\fm1\\patchfilelist.txt.tmp", "half a list")
        .file("data\\.vkswitch-17.tmp", "half a copy")
        .file("data\\multi\\fm1\\sub\\deeper\\.vkswitch-17.tmp", "half a copy")
        .file("data\\3dpatch\\a\\b\\c\\.vkswitch-99.tmp", "half a copy")
        .file("data\\.vkbackup\\journal", "off\nmulti/fm1.act\n\n\n");
    r.open();
    for (const char* left : {"data/multi/fm1.act.tmp", "data/multi/skins.abp.tmp", "data/multi/fm1/patchfilelist.txt.tmp",
                             "data/.vkswitch-17.tmp", "data/multi/fm1/sub/deeper/.vkswitch-17.tmp",
                             "data/3dpatch/a/b/c/.vkswitch-99.tmp"})
        EXPECT_FALSE(r.g.exists(left)) << left;
    EXPECT_EQ(r.g.read("data/multi/fm1/fmparam3.dat"), "fm1");
}

TEST(Leftovers, TurnOnNeverWritesIntoThePatchFolder) {
    // The generated list used to be written into the patch folder before the journal began:
    // a stop there left a list that later passed for the patch's own.
    PatchRig r;
    r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1").file("data\\multi\\fm1\\plane.dat", "fm1 plane");
    r.open();
    const auto folder = [&] {
        std::map<std::string, std::string> m;
        for (auto& [p, c] : FolderContents(r.g.root()))
            if (p.rfind("data/multi/fm1/", 0) == 0) m[p] = c;
        return m;
    };
    const auto before = folder();
    ASSERT_EQ(before.size(), 2u);  // the listing sees the patch's files, on every system
    std::vector<std::string> changedAt;
    g_patchFailpoint = [&](const char* step) {
        if (folder() != before) changedAt.push_back(step);
    };
    r.on("fm1");
    g_patchFailpoint = nullptr;
    EXPECT_THAT(changedAt, IsEmpty());
    EXPECT_EQ(folder(), before);
    EXPECT_TRUE(r.g.exists("data/multi/fm1.act"));
}

// ---- failures while switching ---------------------------------------------------------------

// Fails the n-th store operation of kind op (any kind when op is empty), once.
struct FaultAt {
    FaultAt(std::string op, int n) {
        g_patchFault = [op, n, count = 0](const char* o) mutable { return (op.empty() || op == o) && ++count == n; };
    }
    ~FaultAt() { g_patchFault = nullptr; }
};

TEST(FailedRestore, KeepsTheMarkerSaysWhyAndIsRetried) {
    struct Case {
        const char* what;
        std::function<void(PatchRig&)> retry;
    };
    const Case cases[] = {
        {"at the next Turn OFF", [](PatchRig& r) { r.off("fm1"); }},
        {"at the next start",
         [](PatchRig& r) {
             PatchSwitcher restarted({r.sw, r.st, r.info, r.main},
                                     {r.clock, r.dialogs, r.shell, r.processes, r.state, {}, {}});
             restarted.RecoverAtStart();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchRig r;
        r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3").file("data\\multi\\fm1\\vk.vol", "fm1 vk.vol");
        const auto before = FolderContents(r.g.root());
        r.open();
        r.on("fm1");
        {
            FaultAt fault("rename", 2);  // after the journal's, the first original that goes back
            r.off("fm1");
        }
        ASSERT_EQ(r.boxes().size(), 1u);
        EXPECT_THAT(r.boxes()[0], AllOf(HasSubstr("could not put these files back"), HasSubstr("Input/output error")));
        EXPECT_TRUE(r.g.exists("data/multi/fm1.act"));
        EXPECT_TRUE(r.g.exists("data/.vkbackup/journal"));
        std::string fault;
        StoreView(r.g.root(), &fault);
        EXPECT_EQ(fault, "");
        c.retry(r);
        EXPECT_EQ(FolderContents(r.g.root()), before);
        EXPECT_FALSE(r.g.exists("data/.vkbackup"));
    }
}

TEST(FailedRestore, ARecoveryThatFailsSaysSoAndKeepsItsJournal) {
    PatchRig r;
    r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3");
    const auto before = FolderContents(r.g.root());
    r.open();
    r.on("fm1");
    {
        FaultAt fault("rename", 2);
        r.off("fm1");
    }
    auto start = [&] {
        PatchSwitcher restarted({r.sw, r.st, r.info, r.main}, {r.clock, r.dialogs, r.shell, r.processes, r.state, {}, {}});
        restarted.RecoverAtStart();
    };
    {
        FaultAt fault("rename", 1);  // the original still does not go back
        start();
    }
    EXPECT_THAT(r.main.Memo1.lines, Contains(HasSubstr("is still not finished; these files could not be put back:")));
    EXPECT_THAT(r.main.Memo1.lines, Contains(HasSubstr("multi/fmparam3.dat: Input/output error")));
    EXPECT_TRUE(r.g.exists("data/.vkbackup/journal"));
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
    r.main.Memo1.lines.clear();
    start();
    EXPECT_THAT(r.main.Memo1.lines, Contains(HasSubstr("did not end; it has been turned off.")));
    EXPECT_EQ(FolderContents(r.g.root()), before);
}

TEST(FailedRestore, AWriteOrRenameFailingAtAnyStepLosesNothing) {
    // Every operation of Turn ON and of Turn OFF fails once in turn; after the start-up
    // recovery that follows, the game is as it was (ON undone) or off (OFF finished).
    for (const bool on : {true, false}) {
        for (int k = 1; k < 60; ++k) {
            SCOPED_TRACE(std::string(on ? "on" : "off") + ", operation " + std::to_string(k));
            PatchRig r;
            r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3")
                .file("data\\multi\\fm1\\plane.dat", "fm1 plane")
                .file("data\\multi\\fm1\\vk.vol", std::string(3 << 20, 'v'));
            const auto before = FolderContents(r.g.root());
            r.open();
            if (!on) r.on("fm1");
            bool fired = false;
            {
                FaultAt fault("", k);
                g_patchFault = [inner = g_patchFault, &fired](const char* o) {
                    const bool f = inner(o);
                    fired = fired || f;
                    return f;
                };
                if (on) r.on("fm1");
                else r.off("fm1");
            }
            if (!fired) break;  // fewer operations than k: every one has been tried
            PatchSwitcher restarted({r.sw, r.st, r.info, r.main},
                                    {r.clock, r.dialogs, r.shell, r.processes, r.state, {}, {}});
            restarted.RecoverAtStart();
            std::string fault;
            StoreView(r.g.root(), &fault);
            EXPECT_EQ(fault, "");
            if (r.g.exists("data/multi/fm1.act")) {
                // Still on: a Turn ON that got through (a failed link falls back to a copy; a
                // failed copy leaves that file as it was), or a Turn OFF that could not begin.
                // Off now, it must leave the game as it was.
                r.off("fm1");
            }
            ASSERT_EQ(FolderContents(r.g.root()), before);
        }
    }
}

}  // namespace
}  // namespace vk::test
