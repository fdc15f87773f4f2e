// The meta browser and the mplayer.ini editor as Qt windows built from their definitions, in
// the windowed client on the offscreen platform (or under Xvfb for the screenshot), against
// the meta-server stub over loopback. The checks read the widgets, not the form models.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/ui/front_end.h"
#include "qt_client_fixture.h"
#include "qt_env.h"
#include "tests/core_checks/game_folder.h"
#include "tools/metastub/metastub.h"

namespace vk {
namespace {

using test::BoxAnswerer;
using test::Find;
using test::Menu;
using test::NoShell;
using test::QuietPriority;
using test::RunUntil;

// The ini file as it lies on disk, with CRLF line ends. The editor test expects the memo to show
// it with plain line feeds and no empty last line, and expects the saved file to be this text
// again plus the added line. The browser test expects its KnownServers entry as the last row,
// lower-cased, after the stub's servers.
const std::string kIni = "[MetaServers]\r\nServer=TCP:192.0.2.61:6001\r\n[KnownServers]\r\n"
                         "//  Home field\r\nserver= UDP:192.0.2.70:2300 ;  Home Field\r\nPort=2991\r\n";

// Each test gets a game folder, a fixed process table and a running meta-server stub from SetUp.
// Start then builds a windowed client over these fakes. Refresh drives the browser against the
// stub.
class ServersUi : public ::testing::Test {
protected:
    void SetUp() override {
        // The client's start checks look for these files in the game folder. Their contents are
        // short text, since the checks only need them to be present.
        game.file("volkarmmp.exe", "MZ game")
            .file("wdnhelp.exe", "MZ companion")
            .file("wdnplyr", "client")
            .file("mplayer.ini", kIni)
            .file("data\\fmparam3.dat", "FMPARAM3")
            .file("data\\acspecs1.dat", "ACSPECS1")
            .file("WDNplyr-settings.txt", "PortMapping=off\r\n");
        // Five terrain files, volkar0.ted to volkar4.ted, for the terrain check that enables the
        // browser's menu entry.
        for (int i = 0; i < 5; ++i) game.file("data\\volkar" + std::to_string(i) + ".ted", "terrain");
        // Process 1 runs the game folder's wdnplyr and process 2 its wdnhelp.exe.
        processes.table = {{1, {game.root() + "wdnplyr"}}, {2, {game.root() + "wdnhelp.exe"}}};
        metastub::Options o;
        o.entries = stub_entries();
        // The stub serves the three entries. If it cannot start, the ASSERT in SetUp ends the test
        // before any client runs.
        stub = std::make_unique<metastub::Stub>(o);
        ASSERT_TRUE(stub->start());
    }

    // This is static so that the browser test can compute the expected byte count from the same
    // entries the stub serves.
    static std::vector<metastub::Entry> stub_entries() {
        return {
            {"Volkar II/Camel Club", "Dawn patrol over Flanders", "t", "UDP:192.0.2.5:2300"},
            {"Volkar II/Jasta 11", "Red flight", "t", "UDP:192.0.2.11:2400"},
            {"Volkar II/Escadrille", "Volkar II/Escadrille", "t", "UDP:192.0.2.12:2500"},
        };
    }

    // The fakes go into the options by pointer, so they must outlive the client. The fixture's
    // fields do, because each test shuts the client down before the fixture ends.
    std::unique_ptr<ui::WindowedClient> Start() {
        WindowedOptions o;
        o.gameFolder = game.root();
        o.shell = &shell;
        o.processes = &processes;
        o.priority = &priority;
        o.portMapper = &noPortMapper;  // no router of the machine's network is asked
        auto c = std::make_unique<ui::WindowedClient>(o);
        EXPECT_TRUE(c->start());
        // The browser's menu entry is enabled once the terrain check is done.
        EXPECT_TRUE(RunUntil([&] { return Menu(*c, "Mupdmplyr") && Menu(*c, "Mupdmplyr")->isEnabled(); }, 20000));
        return c;
    }
    // Opens the browser from the menu and refreshes it against the stub.
    QListWidget* Refresh(ui::WindowedClient& c) {
        Menu(c, "Mupdmplyr")->trigger();
        // The browser window is looked up by its FormId and polled for up to 5 seconds.
        EXPECT_TRUE(RunUntil([&] { return c.window(FormId::MetaBrowser)->isVisible(); }, 5000));
        auto* server = Find<QLineEdit>(c, FormId::MetaBrowser, "metabrwser");
        EXPECT_NE(server, nullptr);
        // As typed: the edit hands its text to the model on textEdited.
        const QString address = QString::fromStdString("127.0.0.1:" + std::to_string(stub->port()));
        server->setText(address);
        // setText alone does not emit textEdited, so the signal is emitted by hand. Without it the
        // model keeps its old address, and the next check fails.
        Q_EMIT server->textEdited(address);
        EXPECT_EQ(c.app().metabrws.metabrwser.text, address.toStdString());
        auto* list = Find<QListWidget>(c, FormId::MetaBrowser, "srvrs");
        Find<QPushButton>(c, FormId::MetaBrowser, "getem")->click();
        // Four rows are expected: the stub's three servers and the known server from mplayer.ini.
        EXPECT_TRUE(RunUntil([&] { return list->count() == 4; }, 20000)) << list->count();
        return list;
    }

    test::GameFolder game;
    FixedProcesses processes;
    QuietPriority priority;
    NoShell shell;
    NoPortMapper noPortMapper;
    BoxAnswerer boxes;
    std::unique_ptr<metastub::Stub> stub;
};

TEST_F(ServersUi, BrowserRefreshShowsTheSortedServers) {
    auto c = Start();
    QListWidget* list = Refresh(*c);
    std::vector<std::string> rows;
    // toLatin1 keeps each character as one byte, so the last row's leading byte compares as it is
    // written in the expected text.
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toLatin1().toStdString());
    // Rows are sorted by name with the "Volkar II/" prefix gone. The Escadrille entry, whose
    // description equals its full name, shows only its name and address.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Camel Club |__| Dawn patrol over Flanders |__| UDP:192.0.2.5:2300",
                        "Escadrille |__| UDP:192.0.2.12:2500",
                        "Jasta 11 |__| Red flight |__| UDP:192.0.2.11:2400",
                        "\xFEKnown server = server= udp:192.0.2.70:2300 ;  home field",
                    }));
    EXPECT_EQ(Find<QLabel>(*c, FormId::MetaBrowser, "metainfo")->text().toStdString(), "Ready.....");
    const std::string bytes = std::to_string(metastub::Directory(stub_entries()).size());
    // The byte count is right-aligned in five characters: a directory of 123 bytes shows as "
    // 123".
    EXPECT_EQ(Find<QLabel>(*c, FormId::MetaBrowser, "bcount")->text().toStdString(), std::string(5 - bytes.size(), ' ') + bytes);
    EXPECT_EQ(list->toolTip().toStdString(), "Double click to Kickstart this server and check status window....");
    // Exactly one well-formed request reached the stub, so a single refresh asks the meta-server
    // once.
    EXPECT_EQ(stub->goodRequests(), 1);

    // stopit hides the browser. The wait then confirms the window is gone before shutdown.
    Find<QPushButton>(*c, FormId::MetaBrowser, "stopit")->click();
    EXPECT_TRUE(RunUntil([&] { return !c->window(FormId::MetaBrowser)->isVisible(); }, 5000));
    c->shutdown();
}

TEST_F(ServersUi, EditorRoundTrip) {
    auto c = Start();
    Menu(*c, "Manualeditmplayerini1")->trigger();
    EXPECT_TRUE(RunUntil([&] { return c->window(FormId::MplayerEdit)->isVisible(); }, 5000));
    auto* memo = Find<QPlainTextEdit>(*c, FormId::MplayerEdit, "Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText().toStdString(),
              "[MetaServers]\nServer=TCP:192.0.2.61:6001\n[KnownServers]\n//  Home field\n"
              "server= UDP:192.0.2.70:2300 ;  Home Field\nPort=2991");
    // The appended line starts with a line feed, so it becomes a line of its own after Port=2991.
    memo->setPlainText(memo->toPlainText() + QStringLiteral("\n; edited by hand"));
    Find<QPushButton>(*c, FormId::MplayerEdit, "savmplyr")->click();
    EXPECT_TRUE(RunUntil([&] { return !c->window(FormId::MplayerEdit)->isVisible(); }, 5000));
    // Saving writes each line with CRLF, including the new last one, and leaves the earlier lines
    // unchanged.
    EXPECT_EQ(game.read("mplayer.ini"), kIni + "; edited by hand\r\n");
    c->shutdown();
}

TEST_F(ServersUi, ScreenshotOfTheBrowserAfterARefresh) {
    QByteArray target = qgetenv("VK_UI_SCREENSHOT");
    // grabWindow needs a real X server, so this test only runs under xcb with a target path given.
    if (target.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs under Xvfb with VK_UI_SCREENSHOT set";
    auto c = Start();
    Refresh(*c);
    QWidget* browser = c->window(FormId::MetaBrowser);
    // Selecting the first row puts a highlighted row into the picture.
    Find<QListWidget>(*c, FormId::MetaBrowser, "srvrs")->setCurrentRow(0);
    browser->raise();
    browser->activateWindow();
    // The wait lets the window come to the front and paint before it is grabbed.
    test::Settle(500);
    QPixmap shot = browser->screen()->grabWindow(browser->winId());
    ASSERT_FALSE(shot.isNull());
    // The target's folder is created first, because save fails when the folder is missing.
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(target)).absolutePath());
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(target), "PNG"));
    c->shutdown();
}

}  // namespace
}  // namespace vk
