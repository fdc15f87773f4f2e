// The windowed client end to end: started in a fixture game folder on the offscreen platform
// (or under Xvfb for the screenshot), it finishes its terrain check, listens on the port that
// its mplayer.ini gives, and the secure-server simulator holds the example conversation with it
// over loopback. The checks read the widgets, not the form models.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "client/core/getproc.h"
#include "client/ui/front_end.h"
#include "qt_client_fixture.h"
#include "qt_env.h"
#include "tests/core_checks/game_folder.h"
#include "tools/secsim/secsim.h"

namespace vk {
namespace {

using test::BoxAnswerer;
using test::Find;
using test::Menu;
using test::RunUntil;

// The client listens on this number, not on the ini's 2947, and Converse points the simulator
// here.
constexpr int kPort = 50947;  // Port=2947 in the fixture's mplayer.ini

// Launches nothing: it notes each file the client asks to open and returns 42.
class RecordingShell final : public Shell {
public:
    int ShellExecute(const std::string&, const std::string& file, const std::string&, const std::string&) override {
        files.push_back(file);
        return 42;
    }
    std::vector<std::string> files;
};

class UiClient : public ::testing::Test {
protected:
    // Builds a client game folder for wdnplyr with two extra data files and tells ports which
    // programs run from it; a test may add more files before it starts the client.
    void SetUp() override {
        test::ClientGame(game, "wdnplyr")
            .file("data\\fmparam3.dat", "FMPARAM3 flight model of the Sopwith Camel, version 1917.2")
            .file("data\\acspecs1.dat", "ACSPECS1 aircraft specifications");
        ports.running(game.root(), "wdnplyr");
    }

    std::unique_ptr<ui::WindowedClient> Start() {
        auto c = std::make_unique<ui::WindowedClient>(ports.options(game, &shell));
        // Fixes the app's random source at 17, so any value drawn from it is the same on every
        // run.
        c->app().random = [](uint32_t) { return 17u; };
        return c;
    }

    // A missing widget gives "<no widget>", so a wrong name fails as a text mismatch instead of a
    // null dereference.
    static std::string Text(QLabel* l) { return l ? l->text().toStdString() : "<no widget>"; }
    static std::string Text(QPlainTextEdit* m) { return m ? m->toPlainText().toStdString() : "<no widget>"; }
    static std::string StatusOf(ui::WindowedClient& c) { return Text(Find<QLabel>(c, FormId::Main, "cfgstatus")); }

    // Starts the client and serves events until it listens.
    std::unique_ptr<ui::WindowedClient> StartListening() {
        auto c = Start();
        EXPECT_TRUE(c->start());
        // The status label is the readiness signal; events are served for up to 20 s until it
        // reads Ready to enter Lobby.
        bool ready = RunUntil([&] { return StatusOf(*c) == "Ready to enter Lobby"; }, 20000);
        EXPECT_TRUE(ready) << "status: " << StatusOf(*c);
        // Returns the client even when it never got ready, so the caller's later checks show how
        // far it came.
        return c;
    }

    // Plays a script against the client while its loop runs; returns the simulator's report.
    secsim::Report Converse(const std::string& script, std::string* out = nullptr) {
        secsim::Options o = secsim::DefaultOptions();
        o.port = kPort;
        o.gameFolder = game.root();
        o.gapMs = 1500;
        o.script = script;
        std::ostringstream log;
        secsim::Report report;
        std::atomic<bool> done{false};
        // secsim::Run blocks, so the simulator runs on its own thread while this thread turns the
        // Qt loop the client needs in order to answer; done tells the loop when the script has
        // finished.
        std::thread server([&] {
            report = secsim::Run(o, log);
            done = true;
        });
        // The wait is bounded at 60 s, but join still waits for the simulator, so report and log
        // are complete before they are read.
        RunUntil([&] { return done.load(); }, 60000);
        server.join();
        // Lets the client handle the last messages before the test reads its widgets.
        Settle();
        if (out) *out = log.str();
        return report;
    }
    static void Settle() { test::Settle(300); }

    test::GameFolder game;
    test::ClientPorts ports;
    RecordingShell shell;
    BoxAnswerer boxes;
};

TEST_F(UiClient, WindowsAreBuiltInTheirOrderWithTheirCaptions) {
    auto c = StartListening();
    const auto& expected = test::WindowsInOrder();
    // creationOrder must match the shared WindowsInOrder list position by position, each window
    // with its caption, and only the first one is shown.
    ASSERT_EQ(c->creationOrder().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c->creationOrder()[i], expected[i].first) << "window " << i;
        QWidget* w = c->window(expected[i].first);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle().toStdString(), expected[i].second);
        EXPECT_EQ(w->isVisible(), i == 0) << expected[i].second << ": only the main window is shown";
    }
    EXPECT_EQ(QApplication::applicationName().toStdString(), "VK3d sec player");

    // The Ready transition as the widgets show it.
    EXPECT_TRUE(boxes.saw("TED files check done.... "));
    // If the check box came more than once, each showing must open at (110, 110).
    for (size_t i = 0; i < boxes.texts.size(); ++i) {
        if (boxes.texts[i] == "TED files check done.... ") {
            EXPECT_EQ(boxes.positions[i], QPoint(110, 110));
        }
    }
    // While listening, the port edit shows the listening port and is locked; Listen and Close are
    // off and Cancel listen is on.
    auto* port = Find<QLineEdit>(*c, FormId::Main, "Port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->text().toStdString(), std::to_string(kPort));
    EXPECT_FALSE(port->isEnabled());
    EXPECT_FALSE(Menu(*c, "Mlisten")->isEnabled());
    EXPECT_FALSE(Menu(*c, "Mclose")->isEnabled());
    EXPECT_TRUE(Menu(*c, "MCancellisten")->isEnabled());
    for (const char* item : {"Mfmswitch", "Mupdmplyr", "Mxpsound", "Mselftest"})
        EXPECT_TRUE(Menu(*c, item)->isEnabled()) << item;
    EXPECT_EQ(Menu(*c, "Mlisten")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_TRUE(Find<QAbstractButton>(*c, FormId::Main, "cantforward")->isEnabled());
    // Without rgb.txt the background-check controls are hidden.
    EXPECT_FALSE(Find<QAbstractButton>(*c, FormId::Main, "bgcheck")->isVisible());
    // Memo1 is the server message log, where the listen writes its first line.
    EXPECT_NE(Text(Find<QPlainTextEdit>(*c, FormId::Main, "Memo1")).find("Listening ......."), std::string::npos);
}

TEST_F(UiClient, ExampleConversationEndsWithGoFlyNow) {
    auto c = StartListening();
    std::string simLog;
    // An empty script makes Converse play the simulator's example conversation.
    secsim::Report r = Converse("", &simLog);
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.mismatches, 0) << simLog;

    QLabel* status = Find<QLabel>(*c, FormId::Main, "cfgstatus");
    EXPECT_EQ(Text(status), "Go Fly Now.... Salute!");
    // The go verdict is drawn in QColor(0, 128, 0).
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    std::string log = Text(Find<QPlainTextEdit>(*c, FormId::Main, "Memo1"));
    EXPECT_NE(log.find("Chged priority to Normal"), std::string::npos) << log;
    EXPECT_FALSE(Find<QAbstractButton>(*c, FormId::Main, "prboost")->isChecked()) << "priority restored";
    // The address of the server that connected shows in the blocked-servers window.
    EXPECT_EQ(Find<QLineEdit>(*c, FormId::BlockedIPs, "servip")->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(c->window(FormId::Main)->windowTitle().toStdString(), "VK sec Player listening.....");
}

TEST_F(UiClient, ConfigErrorGroundsThePlayerAndFillsTheLastErrorWindow) {
    auto c = StartListening();
    // The server info carries a Config ERROR instead of the example's answer, so the verdict turns
    // red and the error text lands in the LastError window's cfgerrors memo.
    secsim::Report r = Converse("@time\nver?\n@raw srvinf:URIP:127.0.0.1:4000::>Config ERROR\\xC8\nsrvinf:EOT:\n");
    EXPECT_TRUE(r.connected);
    QLabel* status = Find<QLabel>(*c, FormId::Main, "cfgstatus");
    EXPECT_EQ(Text(status), "Grounded, do NOT fly!!!");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(Text(Find<QPlainTextEdit>(*c, FormId::LastError, "cfgerrors")).empty());

    // The menu opens the window with what the conversation put there.
    Menu(*c, "Mshowerrors")->trigger();
    // The window was only filled during the conversation; the menu item is what shows it.
    EXPECT_TRUE(c->window(FormId::LastError)->isVisible());
}

// Every control of every window definition is a widget (or a menu action) named by its
// component name, and texts from a server are never taken for markup.
TEST_F(UiClient, EveryControlIsFoundByItsComponentNameAndTextsArePlain) {
    auto c = StartListening();
    // The index into app().windows is taken as the FormId, so the window definitions must stand in
    // FormId order.
    for (size_t i = 0; i < c->app().windows.size(); ++i) {
        const WindowDef& def = c->app().windows.at(i);
        QWidget* window = c->window(static_cast<FormId>(i));
        ASSERT_TRUE(window) << def.name();
        EXPECT_EQ(window->objectName().toStdString(), def.name());
        for (const ControlDef& control : def.controls()) {
            const QString name = QString::fromStdString(control.name);
            // A control may be a widget or, for a menu entry, a QAction.
            const bool found = window->findChild<QWidget*>(name) || window->findChild<QAction*>(name);
            EXPECT_TRUE(found) << def.name() << "." << control.name;
        }
    }
    auto* status = Find<QLabel>(*c, FormId::Main, "cfgstatus");
    auto* fm = Find<QLabel>(*c, FormId::Main, "instldfm");
    auto* getservinf = Find<QPushButton>(*c, FormId::Main, "getservinf");
    ASSERT_TRUE(status && fm && getservinf);
    // Markup in a caption must show as literal text, so both labels must still be plain-text after
    // the refresh.
    c->app().Form1.instldfm.caption = "<b>bold</b> & <a href=x>link</a>";
    c->binder().refresh();
    EXPECT_EQ(fm->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    getservinf->click();
    EXPECT_TRUE(c->window(FormId::ServerInfo)->isVisible());
}

TEST_F(UiClient, BlockedServerWindowTogglesAndUnblocksThroughItsButtons) {
    // The file starts unsorted and with a duplicate; the window lists it sorted, with the
    // duplicate gone.
    game.file("plyrBlockedIPs.txt", "192.0.2.9\r\n192.0.2.1\r\n192.0.2.9\r\n");
    auto c = StartListening();
    Menu(*c, "Mblockedservers")->trigger();
    QWidget* w = c->window(FormId::BlockedIPs);
    ASSERT_TRUE(w->isVisible());
    auto* list = Find<QListWidget>(*c, FormId::BlockedIPs, "srvlist");
    auto items = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < list->count(); ++i) v.push_back(list->item(i)->text().toStdString());
        return v;
    };
    EXPECT_EQ(items(), (std::vector<std::string>{"192.0.2.1", "192.0.2.9"}));

    auto* servip = Find<QLineEdit>(*c, FormId::BlockedIPs, "servip");
    servip->setText(QStringLiteral("192.0.2.5"));
    // setText alone emits no textEdited, the signal that reaches the model, so the test emits it
    // as typing would.
    emit servip->textEdited(servip->text());  // as typing does
    Find<QPushButton>(*c, FormId::BlockedIPs, "blockserv")->click();
    EXPECT_EQ(items(), (std::vector<std::string>{"192.0.2.1", "192.0.2.5", "192.0.2.9"}));
    // Blocking writes the file at once, sorted, with CR LF line ends.
    EXPECT_EQ(game.read("plyrBlockedIPs.txt"), "192.0.2.1\r\n192.0.2.5\r\n192.0.2.9\r\n");

    // Unblocking the selected first row removes it and puts its address into servip.
    list->setCurrentRow(0);
    Find<QPushButton>(*c, FormId::BlockedIPs, "Unblockip")->click();
    EXPECT_EQ(items(), (std::vector<std::string>{"192.0.2.5", "192.0.2.9"}));
    EXPECT_EQ(servip->text().toStdString(), "192.0.2.1");

    // Closing the window only hides it; the program goes on.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(c->app().terminated);
    // The unblock left the file as it was; the shutdown writes the shorter list.
    c->shutdown();
    EXPECT_EQ(game.read("plyrBlockedIPs.txt"), "192.0.2.5\r\n192.0.2.9\r\n") << "written back at exit";
}

TEST_F(UiClient, QuitAndClosingTheMainWindowAskFirst) {
    auto c = StartListening();
    QWidget* main = c->window(FormId::Main);
    // Each queued press answers the next box; with the queue empty, the answerer presses the
    // default button.
    boxes.presses.push_back(QMessageBox::No);
    Menu(*c, "Mquit")->trigger();
    EXPECT_TRUE(boxes.saw("Exit now?"));
    EXPECT_FALSE(c->app().terminated) << "No keeps the program running";

    boxes.presses.push_back(QMessageBox::Cancel);
    main->close();
    EXPECT_TRUE(boxes.saw("Shutdown Secure Player ?"));
    // Cancel refuses the close, so the main window stays shown.
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(c->app().terminated);

    main->close();  // the default button (OK) this time
    EXPECT_TRUE(boxes.saw("Shutdown Secure Player ?"));
    EXPECT_TRUE(c->app().terminated);
}

TEST_F(UiClient, ConnectionMenuCancelsAndListensAgain) {
    auto c = StartListening();
    QWidget* main = c->window(FormId::Main);
    auto* log = Find<QPlainTextEdit>(*c, FormId::Main, "Memo1");
    Find<QPushButton>(*c, FormId::Main, "Button4")->click();
    EXPECT_TRUE(Text(log).empty()) << "Clear empties the server message log";

    // Cancelling the listen frees the address edit and swaps which of the two listen items is on.
    Menu(*c, "MCancellisten")->trigger();
    EXPECT_EQ(main->windowTitle().toStdString(), "Player mode, NOT listening.....");
    EXPECT_TRUE(Menu(*c, "Mlisten")->isEnabled());
    EXPECT_FALSE(Menu(*c, "MCancellisten")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*c, FormId::Main, "IPAddr")->isEnabled());

    Menu(*c, "Mlisten")->trigger();
    EXPECT_EQ(main->windowTitle().toStdString(), "VK sec Player listening.....");
    EXPECT_FALSE(Menu(*c, "Mlisten")->isEnabled());
    std::string after = Text(log);
    // rfind from 0 tests a prefix: after the clear, the log must begin with the new Listening
    // line.
    EXPECT_EQ(after.rfind("Listening .......", 0), 0u) << "new lines after the clear: " << after;
    EXPECT_NE(after.find(" Port=" + std::to_string(kPort)), std::string::npos) << after;
}

TEST_F(UiClient, PriorityControlsReachTheClientStateWithRgbTxt) {
    // An empty rgb.txt is enough; only its presence counts.
    game.file("rgb.txt", "");
    auto c = StartListening();
    auto* bg = Find<QAbstractButton>(*c, FormId::Main, "bgcheck");
    ASSERT_TRUE(bg->isVisible()) << "rgb.txt shows the background-check controls";
    EXPECT_TRUE(bg->isChecked());
    // bgcheck checked goes with foregroundChecks off, and the click turns both around.
    EXPECT_FALSE(c->app().state.foregroundChecks);
    bg->click();
    EXPECT_FALSE(bg->isChecked());
    EXPECT_TRUE(c->app().state.foregroundChecks);

    // The radio buttons exclude each other, and a click survives the redraw that follows it.
    auto* lower = Find<QAbstractButton>(*c, FormId::Main, "plower");
    auto* idle = Find<QAbstractButton>(*c, FormId::Main, "pidle");
    EXPECT_TRUE(idle->isChecked());
    lower->click();
    // refresh redraws from the model, so a click that had not reached Form1.plower would be undone
    // here.
    c->binder().refresh();
    EXPECT_TRUE(lower->isChecked());
    EXPECT_FALSE(idle->isChecked());
    EXPECT_TRUE(c->app().Form1.plower.checked);
    EXPECT_FALSE(c->app().Form1.pidle.checked);

    auto* prio = Find<QComboBox>(*c, FormId::Main, "priolist");
    ASSERT_EQ(prio->count(), 4);
    // The list offers four choices and starts on High priority.
    EXPECT_EQ(prio->currentText().toStdString(), "High priority");
    prio->setCurrentIndex(1);
    // setCurrentIndex alone emits no activated, the signal the client acts on; index 1 is Realtime
    // priority.
    emit prio->activated(1);  // as the user's choice does
    EXPECT_EQ(c->app().state.boost, PriorityClass::Realtime);
    EXPECT_EQ(prio->currentText().toStdString(), "Realtime priority");
}

TEST_F(UiClient, TerminationSignalEndsTheLoopAndTheShutdownStillSavesTheBlockedList) {
    game.file("plyrBlockedIPs.txt", "192.0.2.1\r\n192.0.2.9\r\n");
    auto c = StartListening();
    // Readies the client for stop requests before run, so the SIGTERM raised below ends its loop.
    c->endOnStopRequests();
    // unblock changes only the list in memory; the file follows at the end of the program.
    c->app().blockedIPs.srvlist.itemIndex = 0;
    c->app().blocked.unblock();
    ASSERT_EQ(game.read("plyrBlockedIPs.txt"), "192.0.2.1\r\n192.0.2.9\r\n");
    // The signal comes 100 ms after the timer is set, from inside the running loop.
    QTimer::singleShot(100, [] { ::raise(SIGTERM); });
    // run returns 0, and its shutdown writes the list without the unblocked 192.0.2.1.
    int code = c->run();
    EXPECT_TRUE(c->app().terminated);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game.read("plyrBlockedIPs.txt"), "192.0.2.9\r\n");
}

TEST_F(UiClient, AboutAndReportWindowsOpenFromTheMainWindowAndClear) {
    auto c = StartListening();
    QAction* about = c->window(FormId::Main)->findChild<QAction*>(QStringLiteral("mabout"));
    ASSERT_NE(about, nullptr);
    about->trigger();
    QWidget* box = c->window(FormId::About);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(Text(Find<QLabel>(*c, FormId::About, "ProductName")), "VK3D Secure Player");
    // Only the prefix is checked, so the version number itself can change.
    EXPECT_EQ(Text(Find<QLabel>(*c, FormId::About, "FileVersion")).rfind("File Version: ", 0), 0u);
    EXPECT_EQ(Text(Find<QLabel>(*c, FormId::About, "VolkarFound")), "VolkarMMP.exe found: Yes");
    Find<QPushButton>(*c, FormId::About, "OKButton")->click();
    EXPECT_FALSE(box->isVisible());

    // Show config files: the file list of the terrain check and the explanatory block.
    Menu(*c, "Mshowconfig")->trigger();
    ASSERT_TRUE(c->window(FormId::RelConfig)->isVisible());
    auto* files = Find<QPlainTextEdit>(*c, FormId::RelConfig, "Memo1");
    std::string shown = Text(files);
    // volkar0.ted is one of the files the terrain check listed.
    EXPECT_NE(shown.find("volkar0.ted"), std::string::npos) << shown;
    EXPECT_NE(shown.find("==> If Port Forwarding is a problem, you can use Kickstart"), std::string::npos);
    // Button1 empties the config files memo.
    Find<QPushButton>(*c, FormId::RelConfig, "Button1")->click();
    EXPECT_TRUE(Text(files).empty());

    Find<QPushButton>(*c, FormId::Main, "getservinf")->click();
    EXPECT_TRUE(c->window(FormId::ServerInfo)->isVisible());
    EXPECT_FALSE(c->window(FormId::Hidden)->isVisible()) << "the hidden list is never shown";
}

TEST_F(UiClient, StartUpFailureShowsItsMessageAndBuildsNoWindow) {
    // Without wdnhelp.exe the start fails with its own box, builds no window and leaves a nonzero
    // exit code.
    std::filesystem::remove(game.osPath("wdnhelp.exe"));
    auto c = Start();
    EXPECT_FALSE(c->start());
    EXPECT_TRUE(boxes.saw("wdnhelp.exe not there... exiting..."))
        << (boxes.texts.empty() ? "no box" : boxes.texts.back());
    EXPECT_EQ(c->window(FormId::Main), nullptr);
    EXPECT_NE(c->exitCode(), 0);
}

// Whatever a start-up step throws, of any type, ends the program with its box instead of
// taking it down.
TEST_F(UiClient, AnExceptionEscapingTheStartEndsTheProgramWithItsBox) {
    // Throws a std::exception or, with standard false, a plain int, so both kinds of exception are
    // covered.
    struct ThrowingShell final : Shell {
        int ShellExecute(const std::string&, const std::string&, const std::string&, const std::string&) override {
            if (standard) throw std::runtime_error("spawn failed");
            throw 5;
        }
        bool standard = true;
    };
    ports.processes.table.pop_back();  // the companion is not running: the first Listen starts it
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "std::exception" : "other type");
        ThrowingShell throwing;
        throwing.standard = standard;
        // Each pass has a fresh client, and boxes.texts is cleared so saw finds only this pass's
        // box.
        ui::WindowedClient c(ports.options(game, &throwing));
        boxes.texts.clear();
        EXPECT_FALSE(c.start());
        EXPECT_TRUE(boxes.saw("Something definitely wrong...")) << (boxes.texts.empty() ? "no box" : boxes.texts.back());
        EXPECT_NE(c.exitCode(), 0);
        // Shuts the failed client down before the next pass builds a new one.
        c.shutdown();
    }
}

#ifdef VK_WDNPLYR_BINARY
// The windowed program itself on the offscreen platform: it comes up in its game folder (a
// message box then waits for the player) and a termination signal ends it through its
// shutdown with the exit status of the way it ended.
TEST_F(UiClient, TheWindowedProgramEndsOnSigtermWhileABoxWaits) {
    // The single-instance rule counts every process named wdnplyr on this machine.
    ProcProcesses running;
    if (CountModuleUsers(running, "wdnplyr") > 0)
        GTEST_SKIP() << "another wdnplyr runs on this machine; the program would end as a second instance";
    struct Case {
        const char* name;
        bool gameFolder;
        int status;
    };
    // In a full game folder the program ends with status 0; in a folder without the game files it
    // ends with 1.
    for (const Case& k : {Case{"in its game folder", true, 0}, Case{"in a wrong folder", false, 1}}) {
        SCOPED_TRACE(k.name);
        test::GameFolder folder;
        if (k.gameFolder) {
            // Two executables, an ini with one meta server and the terrain files volkar0.ted to
            // volkar4.ted make up the game folder.
            for (const char* f : {"volkarmmp.exe", "wdnhelp.exe"}) folder.file(f, "MZ");
            folder.file("mplayer.ini", "[MetaServers]\r\nServer=meta.example\r\nPort=2945\r\n");
            for (int i = 0; i < 5; ++i) folder.file("data\\volkar" + std::to_string(i) + ".ted", "terrain");
        }
        std::string exe = folder.root() + "wdnplyr";
        std::filesystem::copy_file(VK_WDNPLYR_BINARY, exe);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child sends its standard streams to /dev/null, selects Qt's offscreen platform and
        // replaces itself with the copied program; exit status 127 means the exec failed.
        if (pid == 0) {
            int devnull = ::open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Gives the program 1.5 s to come up and wait on its box before the signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        int status = 0;
        pid_t done = 0;
        // Polls up to 100 times, 50 ms apart, for about 5 s; a program still running then is
        // killed and reaped so it does not outlive the test.
        for (int i = 0; i < 100 && done == 0; ++i) {
            done = waitpid(pid, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (done == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the program did not end on SIGTERM";
        }
        // WIFEXITED tells a shutdown that exited with a status apart from a death by the signal
        // itself.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of its shutdown";
        EXPECT_EQ(WEXITSTATUS(status), k.status);
    }
}
#endif

// Under Xvfb (see CMakeLists.txt): the main window after a verdict, as a PNG test artifact.
TEST_F(UiClient, ScreenshotOfTheMainWindowAfterAVerdict) {
    QByteArray target = qgetenv("VK_UI_SCREENSHOT");
    // The shot is taken only on the X11 (xcb) platform and only when a target path is given.
    if (target.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs under Xvfb with VK_UI_SCREENSHOT set";
    auto c = StartListening();
    secsim::Report r = Converse("");
    ASSERT_EQ(r.mismatches, 0);
    ASSERT_EQ(StatusOf(*c), "Go Fly Now.... Salute!");
    QWidget* main = c->window(FormId::Main);
    // The window is raised, activated and given 500 ms to draw before the grab takes it from the
    // screen.
    main->raise();
    main->activateWindow();
    test::Settle(500);
    QPixmap shot = main->screen()->grabWindow(main->winId());
    ASSERT_FALSE(shot.isNull());
    // Creates the target's folder first, so that save has a folder to write into.
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(target)).absolutePath());
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(target), "PNG"));
}

}  // namespace
}  // namespace vk
