// The catalogue: classification, patch folders, gathered names, the two grids, the status flags
// with the running-game probe, the timestamp and the names a list may hold.
#include <chrono>
#include <cstdio>
#include <thread>

#include "client/patches/catalogue.h"
#include "tests/patches/patch_rig.h"
#include "tests/support/file_access.h"
#include "tests/support/programs.h"
#include "tests/support/wine.h"

namespace vk::test {
namespace {

// Each case gets a fresh folder holding only that one file, so the outcome rests on that name
// alone. The "damage.dat" and "xxdamage.dat" rows show that a bare "damage.dat" is not enough for
// FM/DM, while a longer name ending in it is.
TEST(Classification, FollowsTheDirectorySearchRules) {
    struct Case {
        const char* file;
        bool fmdm;
    } cases[] = {
        {"fmparam1.dat", true},  {"FMPARAM3.DAT", true}, {"fmparam.dat", true},  // '?' before '.' may match nothing
        {"fmparam12.dat", false}, {"acspecs.dat", true},  {"acspec.dat", true},
        {"xxdamage.dat", true},   {"damage.dat", false},  {"wingj1.dat", true},
        {"wingj.txt", false},     {"readme.txt", false},
    };
    for (const auto& c : cases) {
        GameFolder g;
        g.file(std::string("p\\") + c.file, "x");
        EXPECT_EQ(IsFmDmPatch(g.osPath("p")), c.fmdm) << c.file;
    }
    // A folder with no files has no name that matches, so it reads as non-FM/DM.
    GameFolder g;
    g.folder("empty");
    EXPECT_FALSE(IsFmDmPatch(g.osPath("empty")));
}

// The game folder mixes two FM/DM folders, one non-FM/DM folder, a "hidden" folder, a dot-named
// folder and a loose file in data\multi. The expectations below show that only fmA, fmB and skins
// are ever listed.
struct Catalogue : ::testing::Test {
    GameFolder g;
    std::string area;
    void SetUp() override {
        g.file("data\\multi\\fmB\\fmparam1.dat", "x")
            .file("data\\multi\\fmA\\wingj2.dat", "x")
            .file("data\\multi\\skins\\plane.bmp", "x")
            .file("data\\multi\\hidden\\fmparam1.dat", "x")
            .file("data\\multi\\hidden\\notapatch.txt", "")
            .file("data\\multi\\.dotted\\fmparam1.dat", "x")
            .file("data\\multi\\loose.dat", "a file, not a folder");
        // Area 0 is taken to be data\multi, the place where every file above is put.
        area = AreaPath(g.root(), 0);
    }
};

TEST_F(Catalogue, ListsOnlyPatchFoldersOfTheMode) {
    // The lines come out sorted: fmA is listed before fmB even though fmB was created first. The
    // flag picks FM/DM folders (true) or the other kind (false), while PatchFolders lists both
    // kinds.
    EXPECT_EQ(BuildCatalogue(area, true).lines(), (std::vector<std::string>{"fmA", "fmB"}));
    EXPECT_EQ(BuildCatalogue(area, false).lines(), (std::vector<std::string>{"skins"}));
    EXPECT_EQ(PatchFolders(area).lines(), (std::vector<std::string>{"fmA", "fmB", "skins"}));
}

// A read-only folder is no patch folder (its attributes are more than "directory"). Wine (8.0)
// ignores the read-only attribute of a folder.
TEST_F(Catalogue, AReadOnlyFolderIsNoPatchFolderNeedsWindows) {
    if (UnderWine()) GTEST_SKIP() << "needs Windows: Wine does not keep the read-only attribute of a folder";
    g.file("data\\multi\\locked\\fmparam1.dat", "x");
    // The expected lists are the same as in the test above, so the read-only "locked" folder is
    // left out even though it holds an FM/DM file.
    const ReadOnly locked(g.osPath("data/multi/locked"));
    EXPECT_EQ(BuildCatalogue(area, true).lines(), (std::vector<std::string>{"fmA", "fmB"}));
    EXPECT_EQ(PatchFolders(area).lines(), (std::vector<std::string>{"fmA", "fmB", "skins"}));
}

TEST_F(Catalogue, AllPatchesGridShowsBothKindsByArea) {
    g.file("data\\3dpatch\\glide\\tex.bmp", "x");
    PatchRig r(false);
    // The grid is pointed at this fixture's folder, so it sees fmA, fmB, skins and the glide
    // folder in data\3dpatch.
    r.state.gameFolder = g.root();
    r.ps->FillAllGrid();
    // The rows are grouped by area, with the multi folders first and 3dpatch after. The kind
    // column spells the non-FM case "Non - FM/DM".
    const std::vector<std::vector<std::string>> want{{"fmA", "FM/DM", "multi"},
                                                     {"fmB", "FM/DM", "multi"},
                                                     {"skins", "Non - FM/DM", "multi"},
                                                     {"glide", "Non - FM/DM", "3dpatch"}};
    EXPECT_EQ(r.sw.allpat.cells, want);
    EXPECT_EQ(r.sw.allpat.rowCount, 4);
}

TEST(GatherNames, LowerCasesFilesAndSkipsDotNamesAndFolders) {
    GameFolder g;
    g.file("p\\Fmparam1.DAT", "x").file("p\\.hidden", "x").file("p\\sub\\a.txt", "x").file("p\\ro.bmp", "x");
    const ReadOnly ro(g.osPath("p/ro.bmp"));
    std::vector<std::string> names{"kept"};
    GatherNames(g.osPath("p"), "*", names);
    // New names are appended after the entries already in the vector and lower-cased. The
    // dot-named file and the subfolder are skipped, but a read-only file is still gathered.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "fmparam1.dat", "ro.bmp"}));
}

TEST(ActiveGrid, BothMarkersOfOneNameGetARowAndAGoneFolderReadsNonFm) {
    PatchRig r;
    r.g.file("data\\multi\\fm1\\fmparam1.dat", "x")
        .file("data\\multi\\fm1.act", "fmparam1.dat\r\n")
        .file("data\\multi\\fm1.abp", "x\r\n")
        .file("data\\multi\\gone.abp", "x\r\n");
    r.sw.showAll.checked = false;
    r.ps->FillActiveGrid(false);
    // Both markers of fm1 get a row of their own. The marker whose folder is gone shows "non
    // -FM/DM", which is spelled differently from the all-patches grid.
    const std::vector<std::vector<std::string>> want{
        {"fm1.act", "FM/DM", "multi"}, {"fm1.abp", "FM/DM", "multi"}, {"gone.abp", "non -FM/DM", "multi"}};
    EXPECT_EQ(r.sw.actpat.cells, want);
    // The grid keeps 25 rows even when only 3 hold markers.
    EXPECT_EQ(r.sw.actpat.rowCount, 25);
    EXPECT_EQ(r.sw.patchon.items, (std::vector<std::string>{"fm1.act", "fm1.abp", "gone.abp"}));
}

TEST(ActiveGrid, ShowAllKeepsTheRowCountOfTheCurrentArea) {
    PatchRig r;
    for (int i = 0; i < 10; ++i) r.g.file("data\\multi\\m" + std::to_string(i) + ".abp", "");
    for (int i = 0; i < 20; ++i) r.g.file("data\\simpatch\\s" + std::to_string(10 + i) + ".abp", "");
    r.ps->FillActiveGrid(true);
    // With show-all on, rows 0 to 9 hold m0 to m9 and rows 10 to 24 hold s10 to s24. That is 10 +
    // 15 = 25 rows, the count of the current area, while the list box takes all 30 markers.
    EXPECT_EQ(r.sw.actpat.rowCount, 25);
    EXPECT_EQ(r.sw.patchon.items.size(), 30u);
    EXPECT_EQ(r.sw.actpat.cell(0, 24), "s24.abp");  // the last visible row
    EXPECT_EQ(r.sw.actpat.cell(2, 24), "simpatch");
    EXPECT_EQ(r.sw.actpat.cells.size(), 25u);      // s25..s29 are not shown
    r.ps->FillActiveGrid(false);
    // With show-all off, only the 10 markers of data\multi remain.
    EXPECT_EQ(r.activeMarkers().size(), 10u);
}

TEST(Probe, AnotherProgramHoldingAnArchiveMeansRunning) {
    struct Case {
        const char* held;
        bool removeVk;
        bool running;
    } cases[] = {
        {nullptr, false, false},
        {"data/vk.vol", false, true},
        {"data/vkshell.vol", false, true},
        {nullptr, true, true},  // a missing vk.vol reads as running
    };
    for (const auto& c : cases) {
        PatchRig r;
        // The fake process list reports the named archive as held open by another program.
        if (c.held) r.processes.held.push_back(r.g.osPath(c.held));
        if (c.removeVk) std::remove(r.g.osPath("data/vk.vol").c_str());
        EXPECT_EQ(VolkarRunning(r.g.root(), r.processes), c.running) << (c.held ? c.held : "-");
        // Whatever the outcome, the archives keep their names.
        EXPECT_EQ(r.g.exists("data/vk.vol"), !c.removeVk);
        EXPECT_TRUE(r.g.exists("data/vkshell.vol"));
        EXPECT_FALSE(r.g.exists("data/vk.vo_"));
        EXPECT_FALSE(r.g.exists("data/vkshell.vo_"));
    }
}

// A real program holding vk.vol open, as the running game does.
TEST(Probe, AnotherProcessHoldingVkVolOpen) {
    // This uses a real second process in place of the fake list, so the probe has to notice a file
    // that is genuinely open.
    PatchRig r;
    ProcProcesses proc;
    EXPECT_FALSE(VolkarRunning(r.g.root(), proc));
    bool running = false;
    {
        FileHolder game(r.g.osPath("data/vk.vol"));
        ASSERT_TRUE(game.started());
        // The holder may take a while to open the file, so the probe is polled up to 500 times, 10
        // ms apart, which is about 5 seconds.
        for (int i = 0; i < 500 && !running; ++i) {
            running = VolkarRunning(r.g.root(), proc);
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(r.g.exists("data/vk.vol"));
    }
    EXPECT_TRUE(running);
    // Once the holder's scope has closed, the probe reads as not running again.
    EXPECT_FALSE(VolkarRunning(r.g.root(), proc));
}

TEST(Status, OnlyVolAndTedPatchesAreBlockedByARunningGame) {
    PatchRig r;
    r.g.file("data\\multi\\terrain\\volkar2.ted", "t").file("data\\multi\\skins\\a.bmp", "b");
    r.processes.held.push_back(r.g.osPath("data/vk.vol"));
    // The folder holds a .ted file and vk.vol is held open, so Status reports blocked. It sets the
    // VOL/TED and game-running flags and clears "can do it".
    EXPECT_TRUE(r.ps->Status(r.g.osPath("data/multi/terrain")));
    EXPECT_TRUE(r.st.volsorteds.checked);
    EXPECT_TRUE(r.st.volkarruns.checked);
    EXPECT_FALSE(r.st.candoit.checked);
    // A folder with only a .bmp is not blocked, even with the game running.
    EXPECT_FALSE(r.ps->Status(r.g.osPath("data/multi/skins")));
    EXPECT_TRUE(r.st.candoit.checked);
    r.processes.held.clear();
    r.ps->Status(r.g.osPath("data/multi/terrain"));
    EXPECT_TRUE(r.st.candoit.checked);
}

TEST(ListNames, OnlyNamesBelowTheFolderPass) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"fmparam1.dat", true},  {"sounds\\engine.wav", true}, {"a..b.dat", true},
        {"..\\vk.vol", false},   {"../x", false},              {"sub\\..\\..\\x", false},
        {"\\windows\\x", false}, {"/etc/passwd", false},       {"c:\\x.dat", false},
        {"C:x.dat", false},      {"...\\x", false},            {".. \\x", false},
        {"", false},             {"bad\nname", false},
    };
    // A name passes only if it stays inside the folder. A ".." inside a file name is allowed, but
    // absolute paths, drive letters (with or without a separator), dotted escapes such as "...\"
    // and ".. \", an empty name and a newline are all refused.
    for (const auto& c : cases) EXPECT_EQ(IsSafeListName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace vk::test
