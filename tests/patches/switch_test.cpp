// Turn ON and Turn OFF: file lists, markers, FM/DM exclusivity, protection, the archives of the
// data folder, batch files and the progress bar, with every overwritten game file kept and put back.
#include "client/patches/catalogue.h"
#include "tests/patches/patch_rig.h"

namespace vk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Three patches of data/multi: fm1 and fm2, which overlap on fmparam3.dat, and skins. fm2 also
// carries a readme and a batch file. All of them are written before r.open().
struct Switching : ::testing::Test {
    PatchRig r;
    void SetUp() override {
        r.g.file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3")
            .file("data\\multi\\fm1\\acspecs1.dat", "fm1 acspecs")
            .file("data\\multi\\fm2\\fmparam3.dat", "fm2 fmparam3")
            .file("data\\multi\\fm2\\readme.txt", "the fm2 patch")
            .file("data\\multi\\fm2\\patchon.bat", "echo on")
            .file("data\\multi\\skins\\plane.bmp", "skins plane")
            .file("data\\multi\\skins\\action.bmp", "skins action");
        r.open();
    }
};

TEST_F(Switching, FmDmPatchesAreExclusiveAndTheOriginalComesBack) {
    r.on("fm1");
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
    EXPECT_EQ(r.g.read("data/multi/acspecs1.dat"), "fm1 acspecs");
    EXPECT_TRUE(r.g.exists("data/multi/fm1.act"));

    // Turning fm2 on removes everything fm1 put in place. That includes acspecs1.dat, which fm2
    // does not have, and fm1's marker.
    r.on("fm2");
    EXPECT_FALSE(r.g.exists("data/multi/fm1.act"));
    EXPECT_FALSE(r.g.exists("data/multi/acspecs1.dat"));  // fm1 added it where nothing stood
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm2 fmparam3");
    EXPECT_EQ(r.activeMarkers(), std::vector<std::string>{"fm2.act"});

    r.off("fm2");
    // After the last FM patch goes off, the game's own file (the rig's "original fmparam3") is
    // back rather than fm1's version.
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "original fmparam3");
    EXPECT_FALSE(r.g.exists("data/multi/readme.txt"));
    EXPECT_FALSE(r.g.exists("data/multi/fm2.act"));
    EXPECT_FALSE(r.g.exists("data/.vkbackup"));  // an empty store leaves nothing behind
    EXPECT_THAT(r.boxes(), IsEmpty());
}

TEST_F(Switching, GeneratedListIsUsedSavedInTheMarkerAndDeleted) {
    r.on("fm2");
    EXPECT_FALSE(r.g.exists("data/multi/fm2/patchfilelist.txt"));
    const std::string marker = r.g.read("data/multi/fm2.act");
    // The marker holds the generated list in name order, each name ending in CR LF, followed by
    // the source folder and the time of activation.
    EXPECT_THAT(marker, HasSubstr("fmparam3.dat\r\npatchon.bat\r\nreadme.txt\r\n# patch activated from path:fm2\r\n"
                                  "# at time:"));
    EXPECT_EQ(r.g.read("data/multi/readme.txt"), "the fm2 patch");  // copied like any file
    EXPECT_EQ(r.g.read("data/multi/patchon.bat"), "echo on");
    // The batch file runs in the patch area, not waited for.
    EXPECT_THAT(r.shell.calls, ElementsAre("open " + r.g.osPath("data/multi/fm2/patchon.bat") + " in " +
                                           r.g.osPath("data/multi/")));
    // The progress bar is hidden again once the switch is over.
    EXPECT_TRUE(r.sw.ProgBar.visible == false);
}

TEST_F(Switching, FmPatchTurnedOnTwiceKeepsOneRecord) {
    r.on("fm1");
    // The clock moves between the two Turn ONs, so a second record would carry a different time
    // and would not merge into the first by accident.
    r.clock.advance(1234);
    r.on("fm1");
    const std::string marker = r.g.read("data/multi/fm1.act");
    size_t records = 0;
    // Each search starts one past the previous hit, so every "# at time:" is counted once.
    for (size_t at = 0; (at = marker.find("# at time:", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, 1u);
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
    r.off("fm1");
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "original fmparam3");
}

TEST_F(Switching, NonFmPatchLeavesOtherMarkersAlone) {
    r.on("fm1");
    // With false as the third argument, skins gets an .abp marker instead of an .act marker, and
    // fm1.act is not touched.
    r.on("skins", 0, false);
    EXPECT_TRUE(r.g.exists("data/multi/fm1.act"));
    EXPECT_TRUE(r.g.exists("data/multi/skins.abp"));
    EXPECT_EQ(r.g.read("data/multi/action.bmp"), "skins action");
    r.off("skins", 0, false);
    EXPECT_EQ(r.g.read("data/multi/action.bmp"), "original action.bmp");
    // Turning skins off puts back only what skins overwrote; fm1's fmparam3.dat stays.
    EXPECT_EQ(r.g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
}

TEST_F(Switching, RefusedWhileTheGameRunsLeavesNoListBehind) {
    r.g.file("data\\multi\\terrain\\volkar1.ted", "patched terrain");
    // A held vk.vol stands for the running game. Turn ON must refuse, and so must Turn OFF further
    // down.
    r.processes.held.push_back(r.g.osPath("data/vk.vol"));
    r.on("terrain", 0, false);
    EXPECT_THAT(r.boxes(), ElementsAre("VolkarMMP must be stopped to apply this patch!"));
    // The generated list never goes into the patch folder, so it cannot pass for the patch's own.
    EXPECT_FALSE(r.g.exists("data/multi/terrain/patchfilelist.txt"));
    EXPECT_FALSE(r.g.exists("data/multi/terrain.abp"));
    r.ps->turnoffClick();
    EXPECT_EQ(r.boxes().back(), "VolkarMMP must be stopped first!!!");
}

TEST_F(Switching, ArchivesGoTwoLevelsUpAroundTheHeldFiles) {
    r.g.file("data\\multi\\bigvol\\vk.vol", "patched vk.vol").file("data\\multi\\bigvol\\plane.bmp", "p");
    // bigvol's vk.vol goes to data/, two levels above the patch folder, and not into data/multi.
    r.on("bigvol", 0, false);
    EXPECT_EQ(r.g.read("data/vk.vol"), "patched vk.vol");
    EXPECT_FALSE(r.g.exists("data/multi/vk.vol"));
    EXPECT_GE(r.released, 1);
    // Every hold taken on the held files is released again, both after Turn ON and after Turn OFF.
    EXPECT_EQ(r.released, r.taken);
    r.off("bigvol", 0, false);
    EXPECT_EQ(r.g.read("data/vk.vol"), "original vk.vol");  // the game's main archive is back
    EXPECT_EQ(r.released, r.taken);
}

TEST_F(Switching, ProtectionRefusesCriticalNamesInListMode) {
    r.g.file("data\\multi\\crit\\vk.vol", "patched vk.vol")
        .file("data\\multi\\crit\\action.bmp", "patched action")
        .file("data\\multi\\crit\\plane.bmp", "patched plane");
    // With "cautious" checked, protected names are refused while the others go through. Here
    // plane.bmp is copied while action.bmp and vk.vol keep their originals.
    r.sw.cautious.checked = true;
    r.on("crit", 0, false);
    const std::string tail =
        " uncheck \"Do not overwrite critical VK files if you want this file processed. It may render your game "
        "unusable...";
    // There is one box per refused file, with action.bmp before vk.vol, which is not the order the
    // files were created in.
    EXPECT_THAT(r.boxes(), ElementsAre("Not processing file: action.bmp" + tail, "Not processing file: vk.vol" + tail));
    EXPECT_EQ(r.g.read("data/vk.vol"), "original vk.vol");
    EXPECT_EQ(r.g.read("data/multi/action.bmp"), "original action.bmp");
    EXPECT_EQ(r.g.read("data/multi/plane.bmp"), "patched plane");
    EXPECT_TRUE(IsProtectedName("shell.vol", true));  // a substring of vkshell.vol
    EXPECT_FALSE(IsProtectedName("plane.bmp", true));
}

TEST_F(Switching, ListingModeTurnOffSwitchesWhatItsTextLacks) {
    // Neither a list nor a marker: the folder's listing drives Turn OFF, and its protected
    // text lacks action.bmp and lowres.vol.
    r.g.file("data\\multi\\loose\\action.bmp", "loose action")
        .file("data\\multi\\loose\\lowres.vol", "loose lowres")
        .file("data\\multi\\loose\\vk.vol", "loose vk")
        .file("data\\multi\\action.bmp", "loose action")  // left by an earlier tool
        .file("data\\lowres.vol", "loose lowres");
    r.sw.cautious.checked = true;
    // The first answer acknowledges the refusal of vk.vol. The second agrees to the deletion box,
    // whose default button is No.
    r.dialogs.answers = {BoxButton::Ok, BoxButton::Yes};  // the refusal seen, the deletion agreed
    r.off("loose", 0, false);
    ASSERT_EQ(r.boxes().size(), 2u);
    EXPECT_THAT(r.boxes()[0], HasSubstr("Not processing file: vk.vol"));
    // Names in the deletion box are relative to data/: "multi/action.bmp" sits in the patch area,
    // and "lowres.vol" sits two levels up, where archives go.
    EXPECT_THAT(r.boxes()[1], HasSubstr("multi/action.bmp\r\nlowres.vol\r\n"));
    EXPECT_EQ(r.dialogs.shown[1].defaultButton, BoxButton::No);
    EXPECT_FALSE(r.g.exists("data/multi/action.bmp"));
    EXPECT_FALSE(r.g.exists("data/lowres.vol"));
    EXPECT_EQ(r.g.read("data/vk.vol"), "original vk.vol");
    // What it deleted is kept: "Restore the game" brings it back.
    r.ps->RestoreGameClick();
    EXPECT_EQ(r.g.read("data/multi/action.bmp"), "loose action");
    EXPECT_EQ(r.g.read("data/lowres.vol"), "loose lowres");
    EXPECT_FALSE(r.g.exists("data/.vkbackup"));
}

TEST_F(Switching, TurnOffOfAnOldMarkerAsksBeforeDeleting) {
    // An old marker (no store record): any of its files may be the game's own, so the player
    // decides; No (the default) deletes nothing, Yes keeps what it deletes.
    for (const BoxButton answer : {BoxButton::No, BoxButton::Yes}) {
        // The marker and plane.bmp are written again on each pass, because the Yes pass deletes
        // them.
        SCOPED_TRACE(answer == BoxButton::Yes ? "yes" : "no");
        r.g.file("data\\multi\\skins.abp", "plane.bmp\r\naction.bmp\r\n# patch activated from path:skins\r\n"
                                           "# at time:2020-01-01_00-00-00.5\r\n")
            .file("data\\multi\\plane.bmp", "skins plane");
        r.dialogs.shown.clear();
        r.dialogs.answers = {answer};
        r.off("skins", 0, false);
        ASSERT_EQ(r.dialogs.shown.size(), 1u);
        EXPECT_THAT(r.boxes()[0], HasSubstr("\r\nmulti/plane.bmp\r\nmulti/action.bmp\r\n"));
        EXPECT_EQ(r.dialogs.shown[0].defaultButton, BoxButton::No);
        // Only the Yes pass deletes the marker's files. In both passes the marker itself is
        // removed.
        EXPECT_EQ(r.g.exists("data/multi/plane.bmp"), answer == BoxButton::No);
        EXPECT_EQ(r.g.exists("data/multi/action.bmp"), answer == BoxButton::No);
        EXPECT_FALSE(r.g.exists("data/multi/skins.abp"));
    }
    r.ps->RestoreGameClick();
    // plane.bmp comes back with the content the Yes pass deleted, and action.bmp comes back as the
    // rig's original.
    EXPECT_EQ(r.g.read("data/multi/plane.bmp"), "skins plane");
    EXPECT_EQ(r.g.read("data/multi/action.bmp"), "original action.bmp");
}

TEST_F(Switching, NamesLeavingThePatchAreaAreRefused) {
    const auto before = r.g.outsideSnapshot();
    r.g.file("data\\multi\\evil\\patchfilelist.txt",
             "..\\..\\..\\secret.txt\r\n..\\fmparam3.dat\r\n/etc/hostname\r\nc:\\x.dat\r\nplane.bmp\r\n")
        .file("data\\multi\\evil\\plane.bmp", "evil plane")
        .file("data\\multi\\evil\\fmparam3.dat", "evil");
    r.on("evil");
    // Four of the five listed names lead outside the patch folder, and each gives one box. Only
    // plane.bmp is switched.
    EXPECT_EQ(r.boxes().size(), 4u);
    for (const auto& b : r.boxes()) EXPECT_THAT(b, HasSubstr("leads outside the patch folder"));
    EXPECT_EQ(r.g.read("data/multi/plane.bmp"), "evil plane");
    EXPECT_EQ(r.g.read("data/fmparam3.dat"), "");
    // Nothing outside the patch area changes, on Turn ON or on Turn OFF.
    EXPECT_EQ(r.g.outsideSnapshot(), before);
    r.dialogs.shown.clear();
    r.off("evil");
    EXPECT_FALSE(r.g.exists("data/multi/plane.bmp"));
    EXPECT_EQ(r.g.outsideSnapshot(), before);
}

TEST_F(Switching, NoSelectionMessages) {
    // An itemIndex of -1 means no patch is selected, and each button answers that with its own
    // message.
    r.sw.patchav.itemIndex = -1;
    r.ps->turnonClick();
    r.ps->turnoffClick();
    EXPECT_THAT(r.boxes(), ElementsAre("Select a Patch folder first!!", "Double click the patch you want de-activated !!"));
}

// Records the progress bar at the pause before it is hidden.
class BarClock final : public Clock {
public:
    // Whenever the switcher pauses, sleep records the bar's state and then advances the tick. That
    // is how the 200 ms pause before hiding is seen with the bar still showing.
    explicit BarClock(ProgressBar& b) : bar(b) {}
    uint32_t tickCount() override { return tick; }
    void sleep(uint32_t ms) override {
        seen.push_back({ms, bar.visible, bar.position, bar.max});
        tick += ms;
    }
    // A fixed time, so every marker written under this clock carries the same activation time.
    std::time_t now() override { return 1700000000; }
    struct Seen {
        uint32_t ms;
        bool visible;
        int position, max;
    };
    ProgressBar& bar;
    uint32_t tick = 5000;
    std::vector<Seen> seen;
};

TEST(ProgressBar, VisibleDuringTheSwitchAndHidden200msAfter) {
    PatchRig r;
    r.g.file("data\\multi\\fm1\\fmparam3.dat", "a").file("data\\multi\\fm1\\b.dat", "b");
    BarClock clock(r.sw.ProgBar);
    // The switcher is built directly so it uses BarClock in place of the rig's clock.
    PatchSwitcher ps({r.sw, r.st, r.info, r.main}, {clock, r.dialogs, r.shell, r.processes, r.state, {}, {}});
    r.sw.visible = true;
    ps.FormActivate();
    // Index 0 picks fm1, the only patch the rig has here.
    r.sw.patchav.itemIndex = 0;
    ps.turnonClick();
    ASSERT_EQ(clock.seen.size(), 1u);
    EXPECT_EQ(clock.seen[0].ms, 200u);
    EXPECT_TRUE(clock.seen[0].visible);
    EXPECT_EQ(clock.seen[0].max, 100);  // progress by bytes, in percent
    // At the pause, the bar stands at 100 of 100. Afterwards it is hidden and reset to 0.
    EXPECT_EQ(clock.seen[0].position, 100);
    EXPECT_FALSE(r.sw.ProgBar.visible);
    EXPECT_EQ(r.sw.ProgBar.position, 0);
}

TEST(ProgressBar, MovesByBytes) {
    PatchRig r;
    // The sizes are 3 MiB and 1 MiB, so moving by bytes puts the bar near three quarters after
    // a.dat, where moving by file count would put it at 50.
    r.g.file("data\\multi\\sky\\a.dat", std::string(3 << 20, 'a')).file("data\\multi\\sky\\b.dat", std::string(1 << 20, 'b'));
    r.open();
    std::vector<int> seen;  // after each file
    // The hook is called at named steps of the switch, and only the step between two files is
    // recorded.
    g_patchFailpoint = [&](const char* step) {
        if (std::string(step) == "between-files") seen.push_back(r.sw.ProgBar.position);
    };
    r.on("sky", 0, false);
    // The hook is global, so it is cleared before the checks to keep it out of later code.
    g_patchFailpoint = nullptr;
    EXPECT_EQ(seen, (std::vector<int>{74, 100}));  // 3 MiB of 4 (less a hair), then all; by files: 50
}

}  // namespace
}  // namespace vk::test
