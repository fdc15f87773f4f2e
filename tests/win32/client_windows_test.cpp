// The windowed client on Windows, started in a fixture game folder (under Wine on a display:
// the tests run under Xvfb). The checks read the native windows, not the form models: every
// control of every definition is found by its component name, clicks and menu commands reach
// their handlers, message boxes come where the logic puts them and are answered as a user
// would, a disabled control keeps the system's look, and the patch switcher's status line
// shows the hint of the control under the mouse.
#include <winsock2.h>  // before windows.h, for the sockets of the client
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/win32/control_ids.h"
#include "client/win32/front_end.h"
#include "client/win32/message_loop.h"
#include "client/win32/window_builder.h"
#include "tests/core_checks/client_fixture.h"

namespace vk::win32 {
namespace {

// Answers every message box of this thread as a user would: with the next of `presses`, else
// its default button; notes its text and where it stood. A thread timer fires inside the box's
// own modal loop.
class BoxAnswerer {
public:
    BoxAnswerer() {
        self_ = this;
        timer_ = SetTimer(nullptr, 0, 20, Tick);
    }
    ~BoxAnswerer() {
        KillTimer(nullptr, timer_);
        self_ = nullptr;
    }
    bool saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::string> texts;
    std::vector<POINT> positions;
    std::deque<int> presses;  // IDOK, IDNO... for the next boxes, else the default button

private:
    static BOOL CALLBACK Each(HWND w, LPARAM found) {
        char cls[16] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w)) {
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!self_) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), Each, reinterpret_cast<LPARAM>(&box));
        if (!box) return;
        char text[1024] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the box's message
        RECT r{};
        GetWindowRect(box, &r);
        self_->texts.push_back(text);
        self_->positions.push_back(POINT{r.left, r.top});
        int id = LOWORD(SendMessageA(box, DM_GETDEFID, 0, 0));
        if (!self_->presses.empty()) {
            id = self_->presses.front();
            self_->presses.pop_front();
        }
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    static BoxAnswerer* self_;
    UINT_PTR timer_ = 0;
};
BoxAnswerer* BoxAnswerer::self_ = nullptr;

std::string Text(HWND w) {
    if (!w) return "<no window>";
    std::string s(static_cast<size_t>(GetWindowTextLengthA(w)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(w, s.data(), static_cast<int>(s.size()))));
    return s;
}

class Win32Client : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClientGame(game, "wdnplyr.exe")
            .file("data\\fmparam3.dat", "FMPARAM3 flight model of the Sopwith Camel, version 1917.2");
        // Toolhelp names each module by its Windows path, with '\'.
        std::string root = game.root();
        std::replace(root.begin(), root.end(), '/', '\\');
        ports.running(root, "wdnplyr.exe");
    }

    std::unique_ptr<WindowedClient> StartListening() {
        auto c = std::make_unique<WindowedClient>(ports.options(game));
        c->app().random = [](uint32_t) { return 17u; };
        EXPECT_TRUE(c->start());
        const bool ready = PumpUntil(c->binder(), [&] { return Status(*c) == "Ready to enter Lobby"; }, 20000);
        EXPECT_TRUE(ready) << "status: " << Status(*c);
        return c;
    }

    static HWND Control(WindowedClient& c, FormId form, const char* name) {
        return FindControl(c.window(form), c.app().window(form), name);
    }
    static std::string Status(WindowedClient& c) { return Text(Control(c, FormId::Main, "cfgstatus")); }
    // A menu command as a click on the item (or its shortcut) sends it.
    static void Command(WindowedClient& c, const char* item) {
        HWND main = c.window(FormId::Main);
        SendMessageA(main, WM_COMMAND, MAKEWPARAM(IdOf(c.app().window(FormId::Main), item), 0), 0);
    }
    static UINT MenuState(WindowedClient& c, const char* item) {
        return GetMenuState(GetMenu(c.window(FormId::Main)),
                            static_cast<UINT>(IdOf(c.app().window(FormId::Main), item)), MF_BYCOMMAND);
    }

    test::GameFolder game;
    test::ClientPorts ports;
    BoxAnswerer boxes;
};

TEST_F(Win32Client, WindowsAreBuiltInTheirOrderAndTheReadyStateShows) {
    auto c = StartListening();
    const auto& expected = test::WindowsInOrder();
    ASSERT_EQ(c->creationOrder().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c->creationOrder()[i], expected[i].first) << "window " << i;
        HWND w = c->window(expected[i].first);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Text(w), expected[i].second);
        EXPECT_EQ(IsWindowVisible(w) != FALSE, i == 0) << expected[i].second << ": only the main window is shown";
    }

    // The Ready transition: its box where the logic puts it, the menu and the controls.
    ASSERT_TRUE(boxes.saw("TED files check done.... "));
    for (size_t i = 0; i < boxes.texts.size(); ++i)
        if (boxes.texts[i] == "TED files check done.... ") {
            EXPECT_EQ(boxes.positions[i].x, 110);
            EXPECT_EQ(boxes.positions[i].y, 110);
        }
    EXPECT_EQ(Text(Control(*c, FormId::Main, "Port")), "50947");
    EXPECT_FALSE(IsWindowEnabled(Control(*c, FormId::Main, "Port")));
    EXPECT_TRUE(MenuState(*c, "Mlisten") & MF_GRAYED);
    EXPECT_FALSE(MenuState(*c, "MCancellisten") & MF_GRAYED);
    for (const char* item : {"Mfmswitch", "Mupdmplyr", "Mxpsound", "Mselftest"})
        EXPECT_FALSE(MenuState(*c, item) & MF_GRAYED) << item;
    EXPECT_TRUE(MenuState(*c, "Meta_toggle") & MF_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(Control(*c, FormId::Main, "cantforward")));
    // Without rgb.txt the background-check controls are hidden.
    EXPECT_FALSE(IsWindowVisible(Control(*c, FormId::Main, "bgcheck")));
    EXPECT_NE(Text(Control(*c, FormId::Main, "Memo1")).find("Listening ......."), std::string::npos);

    // "Kickstart a VK server" stays disabled until kickstart mode is chosen, and looks it.
    HWND getmetas = Control(*c, FormId::Main, "getmetas");
    EXPECT_FALSE(IsWindowEnabled(getmetas));
    HDC dc = GetDC(getmetas);
    EXPECT_EQ(c->binder().color(dc, getmetas), nullptr) << "no colour of the program on a disabled control";
    ReleaseDC(getmetas, dc);
    SendMessageA(Control(*c, FormId::Main, "cantforward"), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(getmetas));
}

// Every control of every window definition is a native control (or a menu item) found by its
// component name, and clicks and menu commands reach their handlers.
TEST_F(Win32Client, EveryControlIsFoundByItsComponentNameAndClicksReachTheirHandlers) {
    auto c = StartListening();
    for (size_t i = 0; i < c->app().windows.size(); ++i) {
        const WindowDef& def = c->app().windows.at(i);
        HWND top = c->window(static_cast<FormId>(i));
        ASSERT_TRUE(top) << def.name();
        EXPECT_EQ(DefinitionOf(top), &def);
        HMENU bar = GetMenu(top);
        int menus = 0;
        for (const ControlDef& control : def.controls()) {
            SCOPED_TRACE(def.name() + "." + control.name);
            const int id = IdOf(def, control.name);
            if (control.kind == Kind::Menu) {
                ++menus;
                continue;
            }
            if (control.kind == Kind::MenuItem) {
                ASSERT_TRUE(bar);
                EXPECT_NE(GetMenuState(bar, static_cast<UINT>(id), MF_BYCOMMAND), static_cast<UINT>(-1));
                continue;
            }
            HWND w = FindControl(top, def, control.name);
            ASSERT_TRUE(w);
            EXPECT_EQ(GetDlgCtrlID(w), id);
            EXPECT_EQ(ControlOf(def, GetDlgCtrlID(w)), &control);
        }
        if (bar) {
            EXPECT_GE(GetMenuItemCount(bar), menus);
        }
    }

    SendMessageA(Control(*c, FormId::Main, "getservinf"), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowVisible(c->window(FormId::ServerInfo)));
    Command(*c, "Mblockedservers");
    HWND blocked = c->window(FormId::BlockedIPs);
    EXPECT_TRUE(IsWindowVisible(blocked));
    // Closing a window only hides it; the program goes on.
    SendMessageA(blocked, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(blocked));
    EXPECT_TRUE(IsWindow(blocked));
    EXPECT_FALSE(c->app().terminated);

    // The server message log and its Clear button.
    SendMessageA(Control(*c, FormId::Main, "Button4"), BM_CLICK, 0, 0);
    EXPECT_EQ(Text(Control(*c, FormId::Main, "Memo1")), "");
    Command(*c, "MCancellisten");
    EXPECT_EQ(Text(c->window(FormId::Main)), "Player mode, NOT listening.....");
    EXPECT_FALSE(MenuState(*c, "Mlisten") & MF_GRAYED);
}

TEST_F(Win32Client, QuitAndClosingTheMainWindowAskFirst) {
    auto c = StartListening();
    HWND main = c->window(FormId::Main);
    boxes.presses.push_back(IDNO);
    Command(*c, "Mquit");
    EXPECT_TRUE(boxes.saw("Exit now?"));
    EXPECT_FALSE(c->app().terminated) << "No keeps the program running";

    boxes.presses.push_back(IDCANCEL);
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(boxes.saw("Shutdown Secure Player ?"));
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(c->app().terminated);

    SendMessageA(main, WM_CLOSE, 0, 0);  // the default button (OK) this time
    EXPECT_TRUE(c->app().terminated);
    EXPECT_EQ(c->run(), 0) << "the loop ends at once and the program shuts down";
}

TEST_F(Win32Client, TheEndOfTheSessionEndsTheProgramWithoutAskingAndTheShutdownStillSaves) {
    game.file("plyrBlockedIPs.txt", "192.0.2.1\r\n192.0.2.9\r\n");
    auto c = StartListening();
    // unblock changes only the list in memory; the file follows at the end of the program.
    c->app().blockedIPs.srvlist.itemIndex = 0;
    c->app().blocked.unblock();
    ASSERT_EQ(game.read("plyrBlockedIPs.txt"), "192.0.2.1\r\n192.0.2.9\r\n");
    const size_t shown = boxes.texts.size();
    SendMessageA(c->window(FormId::Main), WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(c->app().terminated);
    EXPECT_EQ(boxes.texts.size(), shown) << "nobody is asked";
    EXPECT_EQ(game.read("plyrBlockedIPs.txt"), "192.0.2.9\r\n") << "saved before the system ends the process";
}

TEST_F(Win32Client, ThePatchSwitchersStatusLineShowsTheHintUnderTheMouse) {
    auto c = StartListening();
    Command(*c, "Mfmswitch");
    HWND sw = c->window(FormId::PatchSwitcher);
    ASSERT_TRUE(IsWindowVisible(sw));
    SetForegroundWindow(sw);
    PumpUntil(c->binder(), [] { return false; }, 200);
    HWND list = Control(*c, FormId::PatchSwitcher, "patchav");
    HWND status = Control(*c, FormId::PatchSwitcher, "StatBar");
    const std::string hint = c->app().patchsw.patchav.hint;
    ASSERT_FALSE(hint.empty());

    RECT r{};
    GetWindowRect(list, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    c->binder().mouseMoved(sw);
    EXPECT_EQ(Text(status), hint);
    // Over no control (the window's title bar) the line is empty again.
    GetWindowRect(sw, &r);
    SetCursorPos((r.left + r.right) / 2, r.top + 5);
    c->binder().mouseMoved(sw);
    EXPECT_EQ(Text(status), "");
}

// The window as it is on the screen, frame included, as a 24-bit BMP file.
bool Grab(HWND w, const std::string& path) {
    RECT r{};
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // bottom-up, as BMP files keep their rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::string pixels(stride * static_cast<size_t>(height), '\0');
    const int rows = GetDIBits(mem, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (rows != height) return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

// The pictures of the README: the main window after the terrain check and the patch switcher
// with two active patches, as BMP files in the folder WDNPLYR_SCREENSHOTS names
// (scripts/windows-screenshots.sh makes PNG files of them).
TEST_F(Win32Client, Screenshots) {
    const char* dir = std::getenv("WDNPLYR_SCREENSHOTS");
    if (!dir || !*dir) GTEST_SKIP() << "runs from scripts/windows-screenshots.sh, with WDNPLYR_SCREENSHOTS set";
    test::PatchAreas(game);
    auto c = StartListening();
    HWND main = c->window(FormId::Main);
    SetWindowPos(main, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(main);
    SetCursorPos(1020, 760);  // off the windows: no tooltip in the picture
    PumpUntil(c->binder(), [] { return false; }, 1000);
    EXPECT_TRUE(Grab(main, std::string(dir) + "\\windows-main.bmp"));

    Command(*c, "Mfmswitch");
    HWND sw = c->window(FormId::PatchSwitcher);
    ASSERT_TRUE(IsWindowVisible(sw));
    SetWindowPos(sw, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(sw);
    // Two active patches: a flight model and a skin patch, chosen and turned on as a player does.
    HWND list = Control(*c, FormId::PatchSwitcher, "patchav");
    // The list is filled as the window is activated.
    PumpUntil(c->binder(), [&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) > 0; }, 3000);
    auto choose = [&](const char* name) {
        const LRESULT i = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        ASSERT_NE(i, LB_ERR) << name;
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessageA(sw, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    };
    auto click = [&](const char* name) {
        SendMessageA(Control(*c, FormId::PatchSwitcher, name), BM_CLICK, 0, 0);
        PumpUntil(c->binder(), [] { return false; }, 100);
    };
    choose("Camel 1917");
    click("turnon");
    click("exclus");
    choose("Autumn skins");
    click("turnon");
    // The hint of the button under the mouse, as a player pointing at it sees it.
    RECT r{};
    GetWindowRect(Control(*c, FormId::PatchSwitcher, "turnon"), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpUntil(c->binder(), [] { return false; }, 300);
    c->binder().mouseMoved(sw);
    PumpUntil(c->binder(), [] { return false; }, 300);
    // The status line shows the hint; the tooltip would hide the window's texts.
    SendMessageA(reinterpret_cast<HWND>(GetPropA(sw, "VkTips")), TTM_POP, 0, 0);
    PumpUntil(c->binder(), [] { return false; }, 500);
    EXPECT_TRUE(Grab(sw, std::string(dir) + "\\windows-patch-switcher.bmp"));
}

}  // namespace
}  // namespace vk::win32
