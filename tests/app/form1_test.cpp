// TForm1: start-up, the Ready transition, the connection menu, the check threads, the blocked
// list and the report windows, over test ports in fixture game folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "client/app/file_version.h"
#include "client/core/list_file.h"
#include "platform/paths.h"
#include "tests/app/app_harness.h"
#include "tests/support/programs.h"

namespace vk::test {
namespace {

// ListeningPort keeps the last three digits of the port and adds them to 50000, so 27961 gives 961
// and then 50961, 5 gives 50005, and 1999 gives 50999. The key matches in any case, and only the
// first Port line counts. An empty, non-numeric, over-long or misnamed value yields 50998, which
// maps to itself.
TEST(PortRule, OnlyTheLastThreeDigitsOfPortCount) {
    struct Case {
        std::string ini;
        std::string port;
        std::string listening;
    } cases[] = {
        {"Port=27961\r\n", "27961", "50961"},
        {"port=5\r\n", "5", "50005"},
        {"PORT=1999\r\nPort=27961\r\n", "1999", "50999"},  // the first Port line counts
        {"Port=abc\r\n", "50998", "50998"},
        {"Port=\r\n", "50998", "50998"},
        {"Server=1.2.3.4\r\n", "50998", "50998"},
        {"Ports=27961\r\n", "50998", "50998"},
        {"Port=99999999999\r\n", "50998", "50998"},  // does not fit 32 bits
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        std::string rest = c.ini;
        // Splits the ini text at each CRLF into lines without terminators. Text after the last
        // CRLF would be dropped, so every case ends with one.
        for (size_t p; (p = rest.find("\r\n")) != std::string::npos; rest.erase(0, p + 2)) lines.push_back(rest.substr(0, p));
        EXPECT_EQ(PortFromIni(lines), c.port) << c.ini;
        // ListeningPort gets PortFromIni's own output, which checks that the fallback "50998"
        // passes through unchanged.
        EXPECT_EQ(ListeningPort(PortFromIni(lines)), c.listening) << c.ini;
    }
}

// Each case removes one required program from a complete installation. Startup must then return
// false, mark the program terminated with exit code 1, show exactly that one box and leave no file
// held open.
TEST(Startup, EachMissingPieceEndsTheProgramWithItsMessage) {
    struct Case {
        std::string remove;
        std::string message;
    } cases[] = {
        {"volkarmmp.exe", " WRONG folder, not the orvane folder, quitting...."},
        {"wdnhelp.exe", "wdnhelp.exe not there... exiting..."},
        {OwnProgram(), OwnProgram() + " not there / wrong name.. exiting..."},
    };
    for (const auto& c : cases) {
        GameFolder g;
        Installation(g, 27961);
        // The removal has to succeed, or the case would start from a complete folder and prove
        // nothing.
        ASSERT_EQ(std::remove(g.osPath(c.remove).c_str()), 0);
        AppHarness h(g);
        TForm1& app = h.make();
        EXPECT_FALSE(app.Startup()) << c.remove;
        EXPECT_TRUE(app.terminated);
        EXPECT_EQ(app.exitCode, 1);
        // Messages are compared exactly, including the leading space of the wrong-folder text.
        ASSERT_EQ(h.boxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(app.heldFileCount(), 0u);
    }
}

// The client holds the companion and the five terrain files open. With volkar4.ted gone it holds
// five, which shows that a missing terrain file is skipped rather than failing the start.
TEST(Startup, HoldsTheSixFilesThatExistAndMatchesNamesWithoutRegardToCase) {
    GameFolder g;
    Installation(g, 27961);
    // With the game renamed to VolkarMMP.exe, Startup still succeeds, so the program check ignores
    // case.
    ASSERT_EQ(std::rename(g.osPath("volkarmmp.exe").c_str(), g.osPath("VolkarMMP.exe").c_str()), 0);
    ASSERT_EQ(std::remove(g.osPath("data\\volkar4.ted").c_str()), 0);
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    EXPECT_EQ(app.heldFileCount(), 5u);  // companion + four terrain files; the missing one is skipped
    // ReleaseHeldFiles drops every held file, which brings the count back to zero.
    app.ReleaseHeldFiles();
    EXPECT_EQ(app.heldFileCount(), 0u);
}

// A second process running the client's program from another folder ends the start while the
// windows are being created. Only the main window is made before the program terminates with the
// already-running box.
TEST(Startup, SecondInstanceStopsAtTheFirstListen) {
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    std::string other = ModulePath("/elsewhere", OwnExecutablePattern());
    other.replace(other.rfind("wdn"), 3, "WDN");  // names are matched without regard to case
    h.processes.table.push_back({102, {other}});
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    std::vector<FormId> created;
    // The callback records each window as it is created, in order.
    app.CreateWindows([&](FormId id) { created.push_back(id); });
    EXPECT_TRUE(app.terminated);
    EXPECT_EQ(h.boxTexts(), std::vector<std::string>{"VK3dsecplayer allready running....."});
    EXPECT_EQ(created, std::vector<FormId>{FormId::Main});
    // The blocked list was never loaded, so the end leaves the file alone.
    app.Shutdown([&] { h.reactor.processEvents(20); });
    // Shutdown writes the blocked list only if it was loaded; here it never was, so no file
    // appears.
    EXPECT_FALSE(g.exists("plyrBlockedIPs.txt"));
    EXPECT_EQ(h.dialogs.shown.size(), 1u);  // the kick socket was never opened: closing it is no error
}

// CreateWindows makes fifteen windows in a fixed order. Names and captions are compared exactly,
// including the trailing space in the blocked list's caption.
TEST(Startup, WindowsAreCreatedInTheirOrderWithTheirCaptions) {
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    std::vector<std::string> captions;
    std::vector<std::string> names;
    app.CreateWindows([&](FormId id) {
        captions.push_back(app.window(id).caption());
        names.push_back(app.window(id).name());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Form1", "AboutBox", "relconfigfiles", "Form3", "metabrws", "serverinf",
                                               "blockedIPs", "Form6", "geturl", "selftest", "patchsw", "info", "xpform",
                                               "statwin", "mplayeredit"}));
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Volkar3d Secure Player", "About", "Relevant config files found by the server",
                            "Last error information", "Meta Browser", "Server Info", "Blocked (Bogus?) Servers ",
                            "Hidden list.....", "get Patch", "Self Test ", "VK3d Patch Switcher for MMP + SP",
                            "Info on patch", "XP VK3d kickstarter", "Status Information", "Mplayer edit (manual)"}));
    EXPECT_EQ(app.Title, "VK3d sec player");
    EXPECT_TRUE(app.Form1.visible);
    // Every box shown during the start carries the application title as its caption.
    for (const auto& box : h.dialogs.shown) EXPECT_EQ(box.caption, "VK3d sec player");
}

// Without mplayer.ini the client keeps running but does not listen. It writes a three-line warning
// at the end of the log and starts no terrain check.
TEST(Listen, MissingMplayerIniCancelsTheListenRequest) {
    GameFolder g;
    Installation(g, 27961);
    ASSERT_EQ(std::remove(g.osPath("mplayer.ini").c_str()), 0);
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    EXPECT_FALSE(app.terminated);
    EXPECT_EQ(app.Form1.Port.text, "50993");
    EXPECT_EQ(app.Form1.Caption, "VK Secure Player cannot find mplayer.ini .....");
    const auto& lines = app.Form1.Memo1.lines;
    // At least four lines: the warning's three plus whatever came before it.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"XXXXXXXXXXXXXXXXXXXXXXXXXXXX", "ATTENTION !!",
                                        "Can not find mplayer.ini.. cancelling listen request"}));
    EXPECT_EQ(app.checks.running(), 0);  // no terrain check either
    // The status shows dashes instead of the red wait message.
    EXPECT_EQ(app.Form1.cfgstatus.caption, "------");
}

// Follows the first listen from window creation to the ready state. The priority reset, the
// companion launch and the red not-ready status come first. The terrain check then runs on a
// worker thread, and only its report through the reactor opens the listener, enables the menus and
// turns the status green.
TEST(Listen, FirstListenChecksTerrainThenTheReadyListenListens) {
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    // Dropping the last entry, pid 101, leaves the companion not running, so Listen has to launch
    // it.
    h.processes.table.pop_back();  // the companion is not running: Listen starts it
    // The companion is renamed on disk, so the launch must use the name found there, as
    // ResolvePath reports it, rather than the lower-case name.
    ASSERT_EQ(std::rename(g.osPath("wdnhelp.exe").c_str(), g.osPath("WDNhelp.EXE").c_str()), 0);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    // The first log line is RecordingPriority's reply, so the priority was set back to Normal
    // before anything else was logged, while the boost choice stays High.
    EXPECT_EQ(app.Form1.Memo1.lines.front(), "Chged priority to Normal");
    EXPECT_EQ(app.state.boost, PriorityClass::High);
    EXPECT_EQ(app.Form1.cfgstatus.caption, "Wait.. do NOT enter yet!!");
    EXPECT_EQ(app.Form1.cfgstatus.color, clRed);
    // -1 here means no listen socket has been opened yet; after Cancel listen the field reads 0
    // instead.
    EXPECT_EQ(app.Sockets1.FListenSocket, -1);  // not listening yet
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    // The not-ready box sits at 20,20 and the check-done box later at 110,110, which tells the two
    // apart.
    EXPECT_EQ(h.dialogs.shown[0].x, 20);
    EXPECT_EQ(h.dialogs.shown[0].y, 20);
    // Started by its name on disk (WDNhelp.EXE, where names keep their case).
    EXPECT_EQ(h.shell.calls, std::vector<std::string>{"open " + ResolvePath(g.root(), "wdnhelp.exe") + " in " + g.root()});
    // The main thread's waits go to the virtual clock, so the 1000 ms are counted, not spent.
    EXPECT_EQ(h.clock.totalSlept(), 1000u);
    EXPECT_TRUE(app.Form1.Meta_toggle.checked);
    EXPECT_EQ(app.Form1.Meta_toggle.caption, "Using KAL meta servers");

    // Runs the reactor for up to 15000 ms until the check thread's report has been handled on the
    // main thread, and prints the log on failure.
    ASSERT_TRUE(h.reactor.runUntil([&] { return app.state.tedCheckDone; }, 15000)) << h.log();
    EXPECT_TRUE(h.logged("Ted files checked & locked..."));
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[1].text, "TED files check done.... ");
    EXPECT_EQ(h.dialogs.shown[1].x, 110);
    EXPECT_EQ(h.dialogs.shown[1].y, 110);
    // These four menu items stay disabled until the terrain check has passed.
    for (const MenuItem* m : {&app.Form1.Mfmswitch, &app.Form1.Mupdmplyr, &app.Form1.Mxpsound, &app.Form1.Mselftest})
        EXPECT_TRUE(m->enabled) << m->caption;
    EXPECT_TRUE(app.Form1.cantforward.enabled);
    EXPECT_FALSE(app.state.checks.tedResults.empty());
    EXPECT_EQ(app.Form1.Port.text, "50961");
    // Port 27961 from mplayer.ini gives 50961, which the field shows and the listen socket is
    // bound to.
    EXPECT_EQ(app.Sockets1.GetLocalPort(app.Sockets1.FListenSocket), "50961");
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Listening);
    // While listening, Listen and Close are disabled and only Cancel listen is offered.
    EXPECT_FALSE(app.Form1.Mlisten.enabled);
    EXPECT_FALSE(app.Form1.Mclose.enabled);
    EXPECT_TRUE(app.Form1.MCancellisten.enabled);
    EXPECT_EQ(app.Form1.Caption, "VK sec Player listening.....");
    EXPECT_EQ(app.Form1.cfgstatus.caption, "Ready to enter Lobby");
    EXPECT_EQ(app.Form1.cfgstatus.color, clGreen);
    EXPECT_TRUE(h.logged(" Port=50961"));
    EXPECT_TRUE(h.logged(" IP=127.0.0.1"));
    EXPECT_EQ(app.Form1.IPAddr.text, "127.0.0.1");
    // The last log entry is one string holding a CRLF and a rule of 48 underscores.
    EXPECT_EQ(app.Form1.Memo1.lines.back(), "Waiting for contact with secured game server....\r\n" + std::string(48, '_'));
    EXPECT_TRUE(app.udpkick.IsOpen());
    // The check wrote its result file and its log of relevant files into the game folder.
    EXPECT_TRUE(g.exists("plyr-cfg.txt"));
    EXPECT_TRUE(g.exists("log-plyr-cfg.txt"));
}

// Built without AppHarness so the boxes can be watched. While the not-ready box is shown, no check
// thread may be running yet.
TEST(Listen, TheTerrainCheckStartsOnlyOnceTheNotReadyBoxIsClosed) {
    GameFolder g;
    Installation(g, 27961);
    PollReactor reactor;
    VirtualClock clock;
    RecordingShell shell;
    FixedProcesses processes;
    processes.table = ClientAndCompanionRunning();
    RecordingPriority priority;
    TableResolver resolver = LoopbackResolver();
    struct WatchingDialogs final : Dialogs {
        // Answers every box with its default button, after letting the test look at it.
        BoxButton show(const BoxRequest& box) override {
            if (onShow) onShow(box);
            return box.defaultButton;
        }
        std::function<void(const BoxRequest&)> onShow;
    } dialogs;
    TForm1 app(AppPorts{reactor, dialogs, clock, shell, processes, priority, resolver, g.root()});
    // Starts at -1, so the test fails if the box at 20,20 is never shown.
    int runningWhileShown = -1;
    dialogs.onShow = [&](const BoxRequest& box) {
        if (box.x == 20) runningWhileShown = app.checks.running();
    };
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    EXPECT_EQ(runningWhileShown, 0);
    EXPECT_TRUE(reactor.runUntil([&] { return app.state.tedCheckDone; }, 15000));
    // With no harness here, the test ends the client itself, running the reactor for 20 ms on each
    // wait so that pending reports are served.
    app.Shutdown([&] { reactor.processEvents(20); });
}

// The first listen, made while the windows are created, calls soundonClick once when Mxpsound is
// checked. A later ListenClick does not call it again.
TEST(Listen, OnlyTheFirstListenTurnsTheSoundOn) {
    GameFolder g;
    Installation(g, 27975);
    AppHarness h(g);
    TForm1& app = h.make();
    int soundOn = 0;
    app.soundonClick = [&] { ++soundOn; };
    app.Form1.Mxpsound.checked = true;
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    ASSERT_TRUE(h.reactor.runUntil([&] { return app.state.tedCheckDone; }, 15000));
    app.ListenClick();
    EXPECT_EQ(soundOn, 1);
    EXPECT_FALSE(app.state.firstListen);
}

// Making plyr-cfg.txt a folder keeps the check from writing its file, so the check fails. The
// client must stay not ready, must not listen and must show no check-done box.
TEST(Listen, FailingTerrainCheckKeepsTheClientNotReady) {
    GameFolder g;
    Installation(g, 27962);
    g.folder("plyr-cfg.txt");  // the check cannot write its log
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    // settle waits until no check thread runs and then serves the events already queued, so the
    // failure report has been handled before the asserts.
    h.settle();
    EXPECT_TRUE(h.logged("=>error in fixed relfiles (excpt)")) << h.log();
    EXPECT_FALSE(app.state.tedCheckDone);
    EXPECT_EQ(app.Form1.cfgstatus.caption, "Wait.. do NOT enter yet!!");
    EXPECT_FALSE(app.Form1.Mfmswitch.enabled);
    EXPECT_EQ(app.Sockets1.FListenSocket, -1);
    EXPECT_EQ(h.dialogs.shown.size(), 1u);  // no "check done" box
}

// Port 27974 maps to 50974. A socket bound there first makes the listen fail; the failure is
// logged with the system's error text and the status shows red instead of ready.
TEST(Listen, APortThatIsTakenIsNotReportedAsReady) {
    GameFolder g;
    Installation(g, 27974);
    Peer other = Bound(Transport::Stream, 50974, 1);  // another program holds the port
    ASSERT_TRUE(other.valid());
    AppHarness h(g);
    TForm1& app = h.ready();
    EXPECT_TRUE(h.logged("==> Can not listen on port 50974: Address already in use")) << h.log();
    EXPECT_EQ(app.Form1.cfgstatus.caption, "NOT listening, port 50974 is not free!");
    EXPECT_EQ(app.Form1.cfgstatus.color, clRed);
    // Replacing the peer with an empty one closes its socket and frees the port.
    other = Peer();
    app.CancelListenClick();
    app.ListenClick();  // free now
    EXPECT_EQ(app.Form1.cfgstatus.caption, "Ready to enter Lobby");
}

// Runs once without rgb.txt and once with it. Its absence hides the background and priority
// controls and makes checks run in the foreground.
TEST(Listen, WithoutRgbTxtTheBackgroundControlsHideAndChecksRunInTheForeground) {
    for (bool rgb : {false, true}) {
        GameFolder g;
        Installation(g, 27961, rgb);
        AppHarness h(g);
        TForm1& app = h.make();
        ASSERT_TRUE(app.Startup());
        app.CreateWindows();
        EXPECT_EQ(app.state.foregroundChecks, !rgb);
        for (const CheckBox* c : {&app.Form1.bgcheck, &app.Form1.pidle, &app.Form1.plowest, &app.Form1.plower, &app.Form1.pnormal})
            EXPECT_EQ(c->visible, rgb) << c->caption;
        EXPECT_EQ(app.Form1.pgroup.visible, rgb);
        // bgcheckClick reads the check box even while it is hidden: unchecked selects foreground
        // checks, checked selects background ones.
        app.Form1.bgcheck.checked = false;
        app.bgcheckClick();
        EXPECT_TRUE(app.state.foregroundChecks);
        app.Form1.bgcheck.checked = true;
        app.bgcheckClick();
        EXPECT_FALSE(app.state.foregroundChecks);
    }
}

// Cancel listen closes the listener but leaves the mode Listening. Close therefore leaves the menu
// as it finds it.
TEST(Connection, CancelListenKeepsListeningModeSoCloseLeavesTheMenu) {
    GameFolder g;
    Installation(g, 27963);
    AppHarness h(g);
    TForm1& app = h.ready();
    app.CancelListenClick();
    // Reads 0 after Cancel listen, unlike the -1 seen before any listen.
    EXPECT_EQ(app.Sockets1.FListenSocket, 0);
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Listening);
    EXPECT_TRUE(app.Form1.Mlisten.enabled);
    EXPECT_TRUE(app.Form1.IPAddr.enabled);
    EXPECT_FALSE(app.Form1.MCancellisten.enabled);
    EXPECT_EQ(app.Form1.Caption, "Player mode, NOT listening.....");
    // Disabling Listen by hand shows that Close does not enable it again in Listening mode.
    app.Form1.Mlisten.enabled = false;  // as if the front end had greyed it
    app.CloseClick();
    EXPECT_FALSE(app.Form1.Mlisten.enabled);
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Listening);

    // With cantforward checked, both captions gain " using Kickstart.." and listening resumes on a
    // real socket.
    app.Form1.cantforward.checked = true;
    app.CancelListenClick();
    EXPECT_EQ(app.Form1.Caption, "Player mode, NOT listening..... using Kickstart..");
    app.ListenClick();
    EXPECT_EQ(app.Form1.Caption, "VK sec Player listening..... using Kickstart..");
    EXPECT_GT(app.Sockets1.FListenSocket, 0);
}

// Close from Client mode sets the mode to Idle and resets the menu: Listen enabled, Close and
// Cancel listen disabled.
TEST(Connection, CloseOutsideListeningModeReturnsToIdle) {
    GameFolder g;
    Installation(g, 27964);
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    app.state.connectionMode = ConnectionMode::Client;
    app.Form1.Mlisten.enabled = false;
    app.CloseClick();
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Idle);
    EXPECT_TRUE(app.Form1.Mlisten.enabled);
    EXPECT_FALSE(app.Form1.Mclose.enabled);
    EXPECT_FALSE(app.Form1.MCancellisten.enabled);
}

// Each priority list index selects one boost: 0 High, 1 Realtime, 2 Normal, 3 Idle. The list's
// text follows the chosen item.
TEST(Priority, TheListChoosesTheBoostOperation) {
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    TForm1& app = h.make();
    const PriorityClass expected[] = {PriorityClass::High, PriorityClass::Realtime, PriorityClass::Normal, PriorityClass::Idle};
    for (int i = 3; i >= 0; --i) {
        app.Form1.priolist.itemIndex = i;
        app.priolistChange();
        EXPECT_EQ(app.state.boost, expected[i]) << i;
        EXPECT_EQ(app.Form1.priolist.text, app.Form1.priolist.items[static_cast<size_t>(i)]);
    }
}

// Quit asks "Exit now?" with Yes and No, and closing the window asks with Ok and Cancel. Answering
// No and Cancel keeps the client running.
TEST(QuitAndClose, AskFirstAndKeepRunningOnNo) {
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    TForm1& app = h.make();
    // The scripted answers are used in order, one per box.
    h.dialogs.answers = {BoxButton::No, BoxButton::Cancel};
    app.QuitClick();
    EXPECT_FALSE(app.FormCloseQuery());
    EXPECT_FALSE(app.terminated);
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[0].text, "Exit now?");
    EXPECT_EQ(h.dialogs.shown[0].buttons, (std::vector<BoxButton>{BoxButton::Yes, BoxButton::No}));
    EXPECT_EQ(h.dialogs.shown[1].text, "Shutdown Secure Player ?");
    EXPECT_EQ(h.dialogs.shown[1].buttons, (std::vector<BoxButton>{BoxButton::Ok, BoxButton::Cancel}));
    // No scripted answer is left, so the box returns its default Yes and the client terminates.
    app.QuitClick();  // default answer Yes
    EXPECT_TRUE(app.terminated);
}

// An error flag left by an earlier connection must not stop the end-of-conversation message from
// closing the server's connection.
TEST(Conversation, EndOfConversationClosesEvenAfterAnEarlierSocketFailure) {
    GameFolder g;
    Installation(g, 27971);
    AppHarness h(g);
    TForm1& app = h.ready();
    app.Sockets1.ErrorOccurred = true;  // left by an earlier connection
    LoopbackPeer peer(50971);
    ASSERT_TRUE(peer.connected);
    // The client logs the accepted session and puts the peer's address into the blocked list
    // window's address field.
    ASSERT_TRUE(h.reactor.runUntil([&] { return h.logged("session accepted IP=127.0.0.1"); }, 5000)) << h.log();
    EXPECT_EQ(app.blockedIPs.servip.text, "127.0.0.1");
    // Two messages, each ended by the 0xC8 byte: a version query, then the server-info end marker
    // that ends the conversation.
    peer.send("ver?\xC8srvinf:EOT:\xC8");
    // closedByClient drains what has arrived and turns true on an orderly close or on reset error
    // 10054.
    EXPECT_TRUE(h.reactor.runUntil([&] { return peer.closedByClient(); }, 5000)) << h.log();
    EXPECT_EQ(app.Form1.cfgstatus.caption, "Grounded, do NOT fly!!!");
    // The ending puts the priority back to Normal and clears the boost box, while the listener
    // stays open for the next server.
    EXPECT_EQ(h.priority.set.back(), "Normal");  // restored at the end
    EXPECT_FALSE(app.Form1.prboost.checked);
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Listening);  // still listening for the next server
    EXPECT_GT(app.Sockets1.FListenSocket, 0);
}

TEST(Conversation, ServerHangingUpEndsTheConversationButNotTheListener) {
    GameFolder g;
    Installation(g, 27972);
    AppHarness h(g);
    TForm1& app = h.ready();
    {
        // The peer exists only inside this block, so leaving the block closes the connection from
        // the server's side.
        LoopbackPeer peer(50972);
        ASSERT_TRUE(peer.connected);
        ASSERT_TRUE(h.reactor.runUntil([&] { return h.logged("session accepted IP=127.0.0.1"); }, 5000)) << h.log();
    }
    ASSERT_TRUE(h.reactor.runUntil([&] { return h.logged("End of conversation, session continues......"); }, 5000))
        << h.log();
    // The conversation socket is gone while the listener remains.
    EXPECT_EQ(app.Sockets1.FSocket, -1);
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Listening);
    EXPECT_GT(app.Sockets1.FListenSocket, 0);
    // A second connection to 50972 succeeds, so the listener survived the hang-up.
    LoopbackPeer next(50972);  // the next server is still accepted
    EXPECT_TRUE(next.connected);
}

// ConnectClick connects out to IPAddr on Sockets1.Port and switches to Client mode. CloseClick
// then closes that outgoing socket, whether or not the connect has finished, and returns to Idle.
TEST(Connection, ConnectClickConnectsOutToTheAddressInIPAddr) {
    GameFolder g;
    Installation(g, 27973);
    AppHarness h(g);
    TForm1& app = h.ready();
    // A loopback listener stands in for the secure server's port.
    Peer server = Bound(Transport::Stream, 0, 1);
    ASSERT_TRUE(server.valid());
    app.Sockets1.Port = std::to_string(LocalPort(server));
    app.Form1.IPAddr.text = "127.0.0.1";
    app.ConnectClick();
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Client);
    EXPECT_EQ(app.Form1.Caption, "Client mode.....");
    ASSERT_TRUE(h.reactor.runUntil([&] {
        for (const auto& l : app.Form1.Memo1.lines)
            if (l.rfind("Connected to IP=127.0.0.1 on his port #" + app.Sockets1.Port + " socket#: ", 0) == 0) return true;
        return false;
    }, 5000)) << h.log();
    app.CloseClick();  // the connection made, not the listener's newest
    EXPECT_EQ(app.Sockets1.FSocket, -1);
    EXPECT_EQ(app.state.connectionMode, ConnectionMode::Idle);
    // Closed before the connect has reported: the outgoing socket goes too.
    app.ConnectClick();
    // Checked before the reactor runs, so the connect cannot have completed yet.
    ASSERT_GE(app.Sockets1.FSocket, 0);
    app.CloseClick();
    EXPECT_EQ(app.Sockets1.FSocket, -1);
    server = Peer();

    // Without mplayer.ini, ConnectClick does nothing and leaves the caption set just before.
    std::remove(g.osPath("mplayer.ini").c_str());
    app.Form1.Caption = "unchanged";
    app.ConnectClick();  // only with mplayer.ini
    EXPECT_EQ(app.Form1.Caption, "unchanged");
}

// ---- check threads ---------------------------------------------------------------------

struct CheckFixture {
    // Builds a client that is made but not started, and records each thread priority the check
    // threads ask for. It sets the check parameters to the result file, the data folder and the
    // fmparam pattern.
    explicit CheckFixture(GameFolder& g) : h(g) {
        Installation(g, 27961);
        h.make();
        // The hook runs from the check threads, so the shared vector is guarded by the mutex; true
        // means time critical.
        h.app->checks.setThreadPriority = [this](bool timeCritical) {
            std::lock_guard<std::mutex> lock(m);
            priorities.push_back(timeCritical);
        };
        h.app->state.checkParams = CheckParams{"plyr-cfg.txt", "data\\|", "fmparam*?.dat|"};
    }
    AppHarness h;
    std::mutex m;
    std::vector<bool> priorities;
};

// Of five checks run one after another, only the fourth runs at normal priority, and only its
// start is logged.
TEST(CheckThread, EveryFourthServerCheckRunsAtNormalPriority) {
    GameFolder g;
    CheckFixture f(g);
    TForm1& app = *f.h.app;
    for (int i = 0; i < 5; ++i) {
        app.checks.StartServerCheck();
        f.h.settle();  // one after the other: a newer check would supersede a running one
    }
    std::vector<std::string> starts;
    for (const auto& l : app.Form1.Memo1.lines)
        if (l.rfind("starting Check: ", 0) == 0) starts.push_back(l);
    // Only the fourth start, the one at normal priority, is logged.
    ASSERT_EQ(starts.size(), 1u) << f.h.log();
    // The time varies, so only the length is compared: "starting Check: " is 16 characters and an
    // hh:mm:ss time adds 8.
    EXPECT_EQ(starts[0].size(), std::string("starting Check: 12:00:00 Normal priority").size()) << starts[0];
    // Index 24, which is 16 + 8, is where the text after the time begins.
    EXPECT_EQ(starts[0].substr(24), " Normal priority");
    // The counter wraps at the fourth start, so the fifth leaves it at 1.
    EXPECT_EQ(app.checks.startCounter(), 1);
    // Threads start in any order: one of the five ran at normal priority.
    EXPECT_EQ(std::count(f.priorities.begin(), f.priorities.end(), false), 1);
    EXPECT_EQ(f.priorities.size(), 5u);
    EXPECT_TRUE(app.checks.CheckFinished());
    EXPECT_TRUE(f.h.logged("(bg) finished set to True"));
}

// A check that cannot write plyr-cfg.txt logs its error only with verbose tracing on. In both
// modes it leaves the finished flag false and does not log it.
TEST(CheckThread, FailingServerCheckLogsAndLeavesTheFlagFalse) {
    for (bool verbose : {true, false}) {
        GameFolder g;
        CheckFixture f(g);
        // The folder is made after the fixture's installation, under the name of the check's
        // output file.
        g.folder("plyr-cfg.txt");
        TForm1& app = *f.h.app;
        app.state.verboseTrace = verbose;
        app.checks.StartServerCheck();
        f.h.settle();
        EXPECT_EQ(f.h.logged("=>error in cfg perf.exec"), verbose) << f.h.log();
        EXPECT_FALSE(app.checks.CheckFinished());
        EXPECT_FALSE(f.h.logged("(bg) finished set to True"));
    }
}

// Two checks are started back to back with different patterns. Only the second one's result may
// reach the shared list, and only once the main thread handles the reports.
TEST(CheckThread, ResultsReachTheSharedListOnlyOnTheMainThreadAndOnlyFromTheNewestCheck) {
    GameFolder g;
    CheckFixture f(g);
    TForm1& app = *f.h.app;
    app.state.checkParams.patterns = "acspecs?.dat|";
    app.checks.StartServerCheck();
    app.state.checkParams.patterns = "fmparam*?.dat|";
    app.checks.StartServerCheck();
    // The threads finish and wait for their reports; until the main thread takes over, the
    // shared list stays as check= left it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(app.state.resultList.empty());
    f.h.settle();
    // One entry, fmparam3.dat's, from the second pattern; the first check's acspecs result does
    // not appear.
    ASSERT_EQ(app.state.resultList.size(), 1u);
    EXPECT_EQ(app.state.resultList[0].rfind("fmparam3.dat=", 0), 0u) << app.state.resultList[0];
    EXPECT_FALSE(app.state.checks.relevantFiles.empty());
}

// Without the reactor being run, the result list fills while CheckFinished stays false. The flag
// turns true only after settle handles the report.
TEST(CheckThread, ConversationPollSeesTheFinishedListButNotTheFlag) {
    GameFolder g;
    CheckFixture f(g);
    TForm1& app = *f.h.app;
    app.checks.StartServerCheck();
    // The main thread does not serve its queue: the report (and the flag) wait, the list does not.
    bool finished = false;
    // Polls up to 400 times at 5 ms, 2 s in all, until the list fills, remembering whether the
    // flag was ever seen true.
    for (int i = 0; i < 400 && app.state.resultList.empty(); ++i) {
        finished = app.checks.CheckFinished() || finished;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(app.state.resultList.size(), 1u);
    f.h.settle();
    EXPECT_TRUE(app.checks.CheckFinished());
}

// ---- blocked servers --------------------------------------------------------------------

TEST(BlockedList, NoFileGivesAnEmptyFileAndAnEmptyList) {
    // With no blocked list file, showing the windows creates an empty file and leaves the list
    // empty.
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    ASSERT_TRUE(g.exists("plyrBlockedIPs.txt"));
    EXPECT_EQ(g.read("plyrBlockedIPs.txt"), "");
    EXPECT_TRUE(app.blockedIPs.srvlist.items.empty());
}

TEST(BlockedList, IsShownSortedWithoutDuplicatesAndWrittenBackSoAtExit) {
    // Duplicates in the file are dropped, and its mixed CRLF and LF endings are read. Shutdown
    // writes the three addresses back with CRLF endings and leaves no .new file.
    GameFolder g;
    Installation(g, 27961);
    g.file("plyrBlockedIPs.txt", "192.0.2.9\r\n10.0.0.1\r\n192.0.2.9\r\n198.51.100.7\n");
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    // Text order and numeric order agree for these three addresses, so the test does not tell them
    // apart.
    EXPECT_EQ(app.blockedIPs.srvlist.items, (std::vector<std::string>{"10.0.0.1", "192.0.2.9", "198.51.100.7"}));
    app.Shutdown([&] { h.reactor.processEvents(20); });
    EXPECT_EQ(g.read("plyrBlockedIPs.txt"), "10.0.0.1\r\n192.0.2.9\r\n198.51.100.7\r\n");
    EXPECT_FALSE(g.exists("plyrBlockedIPs.txt.new"));
}

TEST(BlockedList, ToggleSavesEachTimeUnblockOnlyChangesTheList) {
    // toggleip adds the address in servip if it is missing and removes it if present, saving the
    // file each time. unblock moves the selected address into servip and drops it from the list,
    // but the file changes only at Shutdown.
    GameFolder g;
    Installation(g, 27961);
    g.file("plyrBlockedIPs.txt", "192.0.2.9\r\n");
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();
    // Before any server has connected, the field holds its default text.
    EXPECT_EQ(app.blockedIPs.servip.text, "servip");

    app.blockedIPs.servip.text = "10.1.2.3";
    app.blocked.toggleip();
    EXPECT_EQ(g.read("plyrBlockedIPs.txt"), "10.1.2.3\r\n192.0.2.9\r\n");
    app.blocked.toggleip();
    EXPECT_EQ(g.read("plyrBlockedIPs.txt"), "192.0.2.9\r\n");
    EXPECT_EQ(app.blockedIPs.srvlist.items, std::vector<std::string>{"192.0.2.9"});

    app.blockedIPs.srvlist.itemIndex = -1;
    app.blocked.unblock();  // nothing selected: nothing changes
    EXPECT_EQ(app.blockedIPs.srvlist.items, std::vector<std::string>{"192.0.2.9"});
    EXPECT_EQ(app.blockedIPs.servip.text, "10.1.2.3");

    app.blockedIPs.srvlist.itemIndex = 0;
    app.blocked.unblock();
    EXPECT_EQ(app.blockedIPs.servip.text, "192.0.2.9");
    EXPECT_TRUE(app.blockedIPs.srvlist.items.empty());
    EXPECT_EQ(g.read("plyrBlockedIPs.txt"), "192.0.2.9\r\n");  // written only at exit
    app.Shutdown([&] { h.reactor.processEvents(20); });
    // Shutdown writes the now empty list, which leaves an empty file.
    EXPECT_EQ(g.read("plyrBlockedIPs.txt"), "");
}

TEST(BlockedList, ShowingTheListAgainClearsItsSelection) {
    // After unblock or toggleip the selection is cleared. A second unblock then cannot take
    // whichever address moved into the selected row.
    GameFolder g;
    Installation(g, 27961);
    g.file("plyrBlockedIPs.txt", "192.0.2.1\r\n192.0.2.5\r\n192.0.2.9\r\n");
    AppHarness h(g);
    TForm1& app = h.make();
    ASSERT_TRUE(app.Startup());
    app.CreateWindows();

    app.blockedIPs.srvlist.itemIndex = 0;
    app.blocked.unblock();
    EXPECT_EQ(app.blockedIPs.srvlist.itemIndex, -1);
    app.blocked.unblock();  // a second click must not take the address that moved up into the row
    EXPECT_EQ(app.blockedIPs.srvlist.items, (std::vector<std::string>{"192.0.2.5", "192.0.2.9"}));
    EXPECT_EQ(app.blockedIPs.servip.text, "192.0.2.1");

    // Row 1 is selected before toggleip adds 192.0.2.7. The cleared selection makes the following
    // unblock do nothing.
    app.blockedIPs.srvlist.itemIndex = 1;
    app.blockedIPs.servip.text = "192.0.2.7";
    app.blocked.toggleip();
    EXPECT_EQ(app.blockedIPs.srvlist.itemIndex, -1);
    app.blocked.unblock();
    EXPECT_EQ(app.blockedIPs.srvlist.items, (std::vector<std::string>{"192.0.2.5", "192.0.2.7", "192.0.2.9"}));
}

// ---- report windows ---------------------------------------------------------------------

TEST(Reports, ShowcfgAppendsTheExplanationToTheLogFileOrToWhatTheMemoHeld) {
    // Without log-plyr-cfg.txt, Showcfg appends a 14-line explanation ruled with 53 underscores at
    // its first and last lines, so two calls give 28 lines. With the log file, the memo is
    // replaced by the log's lines plus the explanation.
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    TForm1& app = h.make();
    // Called before Startup, so Showcfg does not need a started client.
    app.reports.Showcfg();
    app.reports.Showcfg();
    const auto& lines = app.relconfigfiles.Memo1.lines;
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], std::string(53, '_'));
    EXPECT_EQ(lines[4], "=> Find the \"problem\" files in \"Last error info\", check in this list where they are");
    EXPECT_EQ(lines[7], "==> When ONLY the 5 data\\volkar*.TED files are showing");
    EXPECT_EQ(lines[13], std::string(53, '_'));
    EXPECT_EQ(lines[14], lines[0]);
    EXPECT_TRUE(app.relconfigfiles.visible);

    g.file("log-plyr-cfg.txt", "data\\fmparam3.dat\r\ndata\\volkar0.ted\r\n");
    app.reports.Showcfg();
    // 16 is the log's two lines followed by the 14 explanation lines.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "data\\fmparam3.dat");
    EXPECT_EQ(lines[1], "data\\volkar0.ted");
    // The window's Button1 clears its memo.
    app.reports.ConfigWindow().fire("Button1", Event::Click);
    EXPECT_TRUE(lines.empty());
}

// Each report command shows its window, and each window's clear button empties its memo. Form6
// stays hidden through all of them.
TEST(Reports, WindowsOpenFromTheirCommandsAndClearTheirMemos) {
    GameFolder g;
    Installation(g, 27961);
    AppHarness h(g);
    TForm1& app = h.make();
    app.Form3.cfgerrors.Add("x");
    app.serverinf.servinfo.Add("y");
    app.Form1.Memo1.Add("z");
    app.reports.Showerrlist();
    app.reports.getservinfClick();
    app.blockfakeClick();
    EXPECT_TRUE(app.Form3.visible);
    EXPECT_TRUE(app.serverinf.visible);
    EXPECT_TRUE(app.blockedIPs.visible);
    EXPECT_FALSE(app.Form6.visible);
    app.reports.ErrorsWindow().fire("Button1", Event::Click);
    app.reports.ServerInfoWindow().fire("Button1", Event::Click);
    // Button4 on the main form clears the main log.
    app.Button4Click();
    EXPECT_TRUE(app.Form3.cfgerrors.lines.empty());
    EXPECT_TRUE(app.serverinf.servinfo.lines.empty());
    EXPECT_TRUE(app.Form1.Memo1.lines.empty());
}

// The About box shows the version records of the client's own file and of the game. It also shows
// the folder without its trailing separator and whether the game exists.
TEST(About, ShowsVersionsFolderAndTheGame) {
    GameFolder g;
    Installation(g, 27961);
    // The game file gets "FileVersion" and "1.5, 7" in two-byte characters. The literals are split
    // so that no digit follows a \0 and joins it into one escape, and the length 42 keeps the
    // embedded NULs.
    g.file("volkarmmp.exe", std::string("MZ\0\0F\0i\0l\0e\0V\0e\0r\0s\0i\0o\0n\0\0\0" "1\0.\0" "5\0,\0 \0" "7\0\0\0", 42));
    AppHarness h(g);
    TForm1& app = h.make();
    app.AboutClick();
    EXPECT_TRUE(app.AboutBox.visible);
    EXPECT_EQ(app.AboutBox.FileVersion.caption, "File Version: No info.");  // the fixture's own file is no program
    std::string folder = g.root();
    // g.root() ends with a separator, which the caption leaves out.
    folder.pop_back();
    EXPECT_EQ(app.AboutBox.InstalledIn.caption, "Installed in: " + folder);
    EXPECT_EQ(app.AboutBox.VolkarFound.caption, "VolkarMMP.exe found: Yes");
    EXPECT_EQ(app.AboutBox.VolkarVersion.caption, "VolkarMMP.exe version: 1.5, 7");
    // Removing the game switches both captions to their not-found texts.
    std::remove(g.osPath("volkarmmp.exe").c_str());
    app.AboutClick();
    EXPECT_EQ(app.AboutBox.VolkarFound.caption, "VolkarMMP.exe found: NO!!");
    EXPECT_EQ(app.AboutBox.VolkarVersion.caption, "VolkarMMP.exe version: Not found?");
}

// FileVersionText returns the text after the first "FileVersion". NUL bytes, even one inside the
// word, do not break the match; spaces are kept, the text stops at "(", and at most 19 characters
// come back. Nothing after the word gives "", no word gives "No info." and no file gives "Not
// found?".
TEST(FileVersion, ReadsTheNumberAfterTheFirstFileVersion) {
    GameFolder g;
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"no version here", "No info."},
        {"FileVersion", ""},
        {std::string("F\0ileVersion\0\0002.2.0.1\0\0", 23), "2.2.0.1"},
        {"FileVersion 1.2.3.4 (beta) FileVersion 9", " 1.2.3.4 "},
        {"FileVersion12345678901234567890123", "1234567890123456789"},  // at most 19
    };
    // Every case rewrites the same file, so only that case's bytes are read.
    for (const auto& c : cases) {
        g.file("v.exe", c.bytes);
        EXPECT_EQ(FileVersionText(g.osPath("v.exe")), c.text) << c.bytes;
    }
    EXPECT_EQ(FileVersionText(g.osPath("missing.exe")), "Not found?");
    // This program carries the client's own version record, whatever else of its text holds
    // the word (the cases above do).
    EXPECT_EQ(FileVersionText(OwnProgramPath()), "2.2.0.1");
}

}  // namespace
}  // namespace vk::test
