// The patch switcher and the XP sound fix in the client program, driven by their component
// names through the headless control language; and a switch killed with the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "client/core/getproc.h"
#include "platform/processes.h"
#include "tests/app/app_harness.h"
#include "tests/app/client_process.h"
#include "tests/patches/store_view.h"

namespace vk::test {
namespace {

using ::testing::HasSubstr;

void PatchInstallation(GameFolder& g, int port) {
    Installation(g, port);
    g.file("wdnhelp.exe", "#!/bin/sh\nexit 0\n");
    ::chmod(g.osPath("wdnhelp.exe").c_str(), 0755);
    ::unlink(g.osPath("wdnplyr").c_str());
    g.file("data\\vk.vol", "original vk.vol")
        .file("data\\vkshell.vol", "original vkshell.vol")
        .file("data\\multi\\fmparam3.dat", "original fmparam3")
        .file("data\\multi\\fm1\\fmparam3.dat", "fm1 fmparam3")
        .file("data\\multi\\fm1\\readme.txt", "fm1 readme")
        .file("data\\multi\\skins\\plane.bmp", "skins plane")
        .file("data\\vkprefs.dat", std::string(100, '\x05'))
        .file("data\\multi\\mpprefs.dat", std::string(100, '\x05'));
    for (const char* area : {"data\\simpatch", "data\\shellpat", "data\\3dpatch"}) g.folder(area);
}

// A switch runs off the window thread; the progress bar shows until it has ended.
void WaitForTheSwitch(ClientProcess& c) {
    for (int i = 0; i < 2000; ++i) {
        if (c.ask("get patchsw.ProgBar").find("\"visible\":false") != std::string::npos) return;
        ::usleep(10000);
    }
    ADD_FAILURE() << "the switch did not end";
}

class PatchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ProcProcesses processes;
        if (CountModuleUsers(processes, "wdnplyr") > 0)
            GTEST_SKIP() << "another wdnplyr runs on this machine; the client would end as a second instance";
    }
};

TEST_F(PatchProgram, SwitchingThroughTheControlLanguage) {
    GameFolder g;
    PatchInstallation(g, 27981);
    ClientProcess c(g.root());
    c.start();
    ASSERT_TRUE(c.waitFor("[status] Ready to enter Lobby")) << c.log();
    EXPECT_EQ(g.read("data/vkprefs.dat")[68], '\0');  // Sound ON at start, fix on or off

    ASSERT_EQ(c.ask("click Form1.Mfmswitch"), "= ok");
    EXPECT_THAT(c.ask("get patchsw"), HasSubstr("\"visible\":true"));
    EXPECT_THAT(c.ask("get Form1"), HasSubstr("\"visible\":false"));  // hidden while the switcher shows
    EXPECT_THAT(c.ask("get patchsw.patchav"), HasSubstr("\"items\":[\"fm1\"]"));

    ASSERT_EQ(c.ask("select patchsw.patchav 0"), "= ok");
    EXPECT_THAT(c.ask("get patchsw.stat"), HasSubstr("\"caption\":\"Patch fm1 can be enabled now\""));
    EXPECT_THAT(c.ask("get patchsw.viewinfo"), HasSubstr("\"caption\":\"View fm1 info\""));
    ASSERT_EQ(c.ask("click patchsw.turnon"), "= ok");
    WaitForTheSwitch(c);
    EXPECT_EQ(g.read("data/multi/fmparam3.dat"), "fm1 fmparam3");
    EXPECT_THAT(c.ask("get patchsw.actpat"), HasSubstr("[\"fm1.act\",\"FM/DM\",\"multi\"]"));
    EXPECT_THAT(c.ask("get patchsw.ProgBar"), HasSubstr("\"visible\":false"));

    // The other patches, and one of them on beside the FM patch.
    ASSERT_EQ(c.ask("click patchsw.exclus"), "= ok");
    EXPECT_THAT(c.ask("get patchsw.descr"), HasSubstr("patches without FM/DM can be mixed"));
    ASSERT_EQ(c.ask("select patchsw.patchav 0"), "= ok");
    ASSERT_EQ(c.ask("click patchsw.turnon"), "= ok");
    WaitForTheSwitch(c);
    EXPECT_EQ(g.read("data/multi/plane.bmp"), "skins plane");

    // Jump back to the FM patch from the active grid, and turn it off.
    ASSERT_EQ(c.ask("select patchsw.actpat 0"), "= ok");
    ASSERT_EQ(c.ask("dblclick patchsw.actpat"), "= ok");
    EXPECT_THAT(c.ask("get patchsw.exclus"), HasSubstr("\"checked\":true"));
    EXPECT_THAT(c.ask("get patchsw.patchav"), HasSubstr("\"itemIndex\":0"));
    ASSERT_EQ(c.ask("click patchsw.turnoff"), "= ok");
    WaitForTheSwitch(c);
    EXPECT_EQ(g.read("data/multi/fmparam3.dat"), "original fmparam3");
    EXPECT_FALSE(g.exists("data/multi/fm1.act"));

    ASSERT_EQ(c.ask("click patchsw.wrdone"), "= ok");
    EXPECT_THAT(c.ask("get Form1"), HasSubstr("\"visible\":true"));

    // The XP sound fix from the main window's menu.
    ASSERT_EQ(c.ask("click Form1.Mxpsound"), "= ok");
    EXPECT_TRUE(c.waitFor("[box] VK pref files locked -> OK")) << c.log();
    EXPECT_TRUE(g.exists("XPsound=on"));
    EXPECT_THAT(c.ask("get Form1.Mxpsound"), HasSubstr("\"checked\":true"));
    ASSERT_EQ(c.ask("click Form1.Mxpsound"), "= ok");
    EXPECT_FALSE(g.exists("XPsound=on"));

    c.command("answer OK");
    c.terminate();
    EXPECT_EQ(c.wait(), 0) << c.log();
    EXPECT_EQ(g.read("data/multi/plane.bmp"), "skins plane");  // still on: markers and store survive
}

TEST_F(PatchProgram, ASwitchKilledWithTheProgramIsUndoneAtTheNextStart) {
    GameFolder g;
    PatchInstallation(g, 27982);
    g.file("data\\multi\\big\\fmparam3.dat", "big fmparam3").file("data\\multi\\big\\vk.vol", std::string(64 << 20, 'b'));
    auto c = std::make_unique<ClientProcess>(g.root());
    c->start();
    ASSERT_TRUE(c->waitFor("[status] Ready to enter Lobby")) << c->log();
    ASSERT_EQ(c->ask("click Form1.Mfmswitch"), "= ok");
    ASSERT_THAT(c->ask("get patchsw.patchav"), HasSubstr("\"items\":[\"big\",\"fm1\"]"));
    ASSERT_EQ(c->ask("select patchsw.patchav 0"), "= ok");
    c->command("click patchsw.turnon");
    for (int i = 0; i < 4000 && !g.exists("data/.vkbackup/journal"); ++i) ::usleep(500);
    c.reset();  // killed (SIGKILL) in the middle of the switch

    const bool switched = g.exists("data/multi/big.act") && !g.exists("data/.vkbackup/journal");
    RecordProperty("finished_before_the_kill", switched ? "yes" : "no");
    c = std::make_unique<ClientProcess>(g.root());
    c->start();
    ASSERT_TRUE(c->waitFor("[status] Ready to enter Lobby")) << c->log();
    // Finished at start-up, before any window: the switcher is not even opened.
    if (switched) {
        EXPECT_EQ(g.read("data/vk.vol").size(), size_t{64} << 20);
        EXPECT_EQ(g.read("data/multi/fmparam3.dat"), "big fmparam3");
    } else {
        EXPECT_TRUE(c->logged("Patch switcher: the switch of multi/big.act was interrupted; its files were put back "
                              "as they were before it."))
            << c->log();
        EXPECT_EQ(g.read("data/vk.vol"), "original vk.vol");
        EXPECT_EQ(g.read("data/multi/fmparam3.dat"), "original fmparam3");
        EXPECT_FALSE(g.exists("data/multi/big.act"));
        EXPECT_FALSE(g.exists("data/multi/big/patchfilelist.txt"));
        EXPECT_FALSE(g.exists("data/.vkbackup"));
    }
}


TEST_F(PatchProgram, TheWindowAnswersDuringABigSwitchAndRestoreTheGameUndoesEverything) {
    GameFolder g;
    PatchInstallation(g, 27984);
    g.file("data\\multi\\big\\fmparam3.dat", "big fmparam3")
        .file("data\\multi\\big\\huge.dat", std::string(size_t{128} << 20, 'h'));
    ClientProcess c(g.root());
    c.start();
    ASSERT_TRUE(c.waitFor("[status] Ready to enter Lobby")) << c.log();
    const auto gameData = [&] {
        auto all = FolderContents(g.root());
        std::erase_if(all, [](const auto& e) { return e.first.rfind("data/", 0) != 0; });
        return all;
    };
    const auto before = gameData();
    ASSERT_EQ(c.ask("click Form1.Mfmswitch"), "= ok");
    ASSERT_EQ(c.ask("select patchsw.patchav 0"), "= ok");  // big
    ASSERT_EQ(c.ask("click patchsw.turnon"), "= ok");
    // While it copies, the window answers, shows the progress by bytes and starts no second switch.
    EXPECT_EQ(c.ask("click patchsw.turnon"), "= error: patchsw.turnon is disabled");
    EXPECT_EQ(c.ask("click patchsw.restgame"), "= error: patchsw.restgame is disabled");
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    bool between = false;
    for (int i = 0; i < 3000; ++i) {
        const auto t0 = Clock::now();
        const std::string bar = c.ask("get patchsw.ProgBar");
        longest = std::max(longest, Clock::now() - t0);
        if (bar.find("\"visible\":false") != std::string::npos) break;
        for (int p = 1; p < 100; ++p) between = between || bar.find("\"position\":" + std::to_string(p) + ",") != std::string::npos;
        ::usleep(5000);
    }
    RecordProperty("longest_answer_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    EXPECT_LT(longest, std::chrono::seconds(1));
    // A fast disk may copy it between two questions; the unit tests pin the progress down.
    RecordProperty("progress_seen_between", between ? "yes" : "no");
    EXPECT_EQ(g.read("data/multi/huge.dat").size(), size_t{128} << 20);

    // Another patch beside it; then the button gives the game back as it was.
    ASSERT_EQ(c.ask("click patchsw.exclus"), "= ok");
    ASSERT_EQ(c.ask("select patchsw.patchav 0"), "= ok");  // skins
    ASSERT_EQ(c.ask("click patchsw.turnon"), "= ok");
    WaitForTheSwitch(c);
    ASSERT_EQ(g.read("data/multi/plane.bmp"), "skins plane");
    ASSERT_EQ(c.ask("click patchsw.restgame"), "= ok");
    WaitForTheSwitch(c);
    EXPECT_TRUE(c.waitFor("the game's files are as they were before any patch was turned on")) << c.log();
    EXPECT_EQ(gameData(), before);

    // And the menu item of the main window does the same.
    ASSERT_EQ(c.ask("select patchsw.patchav 0"), "= ok");
    ASSERT_EQ(c.ask("click patchsw.turnon"), "= ok");
    WaitForTheSwitch(c);
    ASSERT_EQ(c.ask("click patchsw.wrdone"), "= ok");
    ASSERT_EQ(c.ask("click Form1.Mrestgame"), "= ok");
    for (int i = 0; i < 500 && g.exists("data/multi/skins.abp"); ++i) ::usleep(10000);
    EXPECT_EQ(gameData(), before);
    c.command("answer OK");
    c.terminate();
    EXPECT_EQ(c.wait(), 0) << c.log();
}

}  // namespace
}  // namespace vk::test
