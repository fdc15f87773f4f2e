// The generic builder over a window with one control of every kind (under Wine this needs a
// display: the test runs under Xvfb): each control becomes its native control under the id its
// component name gives, in its place; events reach the definition's event table; closing asks
// the close query and only hides; the status line follows the mouse.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/app/window_set.h"
#include "client/win32/control_ids.h"
#include "client/win32/message_loop.h"
#include "client/win32/native_class.h"
#include "client/win32/window_builder.h"

namespace vk::win32 {
namespace {

// The buffer is zeroed, so a failed read gives "". Text longer than 1023 characters comes back cut
// short.
std::string Text(HWND w) {
    char buf[1024] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

// The fields carry the same names as the components they back. The builder reads and writes these
// models, so the tests change them and then check the native controls.
struct Surface {
    std::string Caption = "All kinds";
    bool visible = true;
    Menu File1{"&File"};
    MenuItem Mlisten{"Listen", true, "Accept WDN connections", "Ctrl+L"};
    // A caption of "-" makes the item a menu separator.
    MenuItem N1{"-"};
    MenuItem Mquit{"&Quit", true, "", "Ctrl+Q"};
    MenuItem mabout{"&About"};
    Label cfgstatus{"------"};
    // The second text is the hint that the status line shows.
    Panel instldfm{"Not determined yet", "Double-click to identify again"};
    Edit Port{"50998"};
    Button turnon{"Turn ON", true, "Turns the chosen patch on"};
    CheckBox exclus{"FM/DM patches", true};
    RadioGroup pgroup{"Bg chk priority"};
    RadioButton pnormal{"Normal"}, pidle{"Idle", true};
    Memo Memo1{"Server messages"};
    ListBox patchav;
    ComboBox setdir{{"Multiplayer", "Single player"}, "Multiplayer"};
    Grid actpat{2, 1};
    ProgressBar ProgBar;
    Label StatBar;

    // The names of the handlers that ran, in the order they ran.
    std::vector<std::string> ran;
    // Returned by the close query. False keeps the window open.
    bool mayClose = true;

    WindowDef def() {
        WindowDef w("allkinds", Caption, visible, {0, 0, 420, 330});
        w.menu("File1", File1);
        w.item("Mlisten", Mlisten, "File1");
        w.item("N1", N1, "File1");
        w.item("Mquit", Mquit, "File1");
        w.item("mabout", mabout, "");
        w.add("cfgstatus", cfgstatus, {8, 8, 200, 24}, Style{14, true, true, true});
        w.add("instldfm", instldfm, {8, 36, 200, 24});
        w.add("Port", Port, {8, 64, 80, 21});
        w.add("turnon", turnon, {100, 64, 100, 25});
        w.add("exclus", exclus, {8, 92, 150, 21});
        w.add("pgroup", pgroup, {210, 8, 200, 50});
        // A radio button's place is relative to its group. pnormal ends up 8,20 inside pgroup's
        // frame.
        w.radio("pnormal", pnormal, {8, 20, 80, 21}, "pgroup");
        w.radio("pidle", pidle, {96, 20, 80, 21}, "pgroup");
        w.add("Memo1", Memo1, {8, 120, 200, 80});
        w.add("patchav", patchav, {210, 64, 200, 80});
        w.add("setdir", setdir, {210, 150, 200, 25});
        w.add("actpat", actpat, {8, 206, 200, 60});
        w.add("ProgBar", ProgBar, {210, 206, 200, 18});
        w.add("StatBar", StatBar, {0, 306, 420, 24});
        w.hintsTo("StatBar");
        // Each handler captures its own name by value and appends it to ran.
        auto note = [this](std::string what) { return [this, what] { ran.push_back(what); }; };
        w.on("Mlisten", Event::Click, note("ListenClick"));
        w.on("mabout", Event::Click, note("AboutClick"));
        w.on("turnon", Event::Click, note("turnonClick"));
        w.on("instldfm", Event::DblClick, note("instldfmDblClick"));
        w.on("pidle", Event::Click, note("pidleClick"));
        w.on("setdir", Event::Change, note("setdirChange"));
        // An empty component name attaches the handler to the window itself.
        w.on("", Event::Click, note("FormClick"));
        w.on("", Event::Activate, note("FormActivate"));
        w.on("", Event::Close, note("FormClose"));
        w.onCloseQuery([this] { return mayClose; });
        return w;
    }
};

class WindowBuilderTest : public ::testing::Test {
protected:
    // The definition used is the copy held by the set, so def points into set. beforeRefresh runs
    // set.sync before each refresh. The pump's condition never holds, so it runs the loop for the
    // full 100 ms, letting messages queued during creation be handled.
    void SetUp() override {
        def = &set.add(surface.def());
        top = BuildWindow(binder, set, *def);
        ASSERT_NE(top, nullptr) << "no window: under Wine the tests need a display (Xvfb)";
        binder.beforeRefresh = [this] { set.sync(false); };
        binder.refresh();
        PumpUntil(binder, [] { return false; }, 100);
    }
    // Destroying the top window also destroys its child controls.
    void TearDown() override {
        if (top) DestroyWindow(top);
    }
    HWND Control(const char* name) const { return FindControl(top, *def, name); }
    // A WM_COMMAND with notification code 0 and no control handle is how a menu item's click
    // arrives.
    void Command(const char* item) {
        SendMessageA(top, WM_COMMAND, MAKEWPARAM(IdOf(*def, item), 0), 0);
    }

    Surface surface;
    WindowSet set;
    Binder binder;
    const WindowDef* def = nullptr;
    HWND top = nullptr;
};

// Builds the whole window, then checks each control's class, id, position and width. It also
// checks the menu bar, the accelerators, and that a menu item follows its model.
TEST_F(WindowBuilderTest, EachControlIsItsNativeControlUnderItsIdInItsPlace) {
    EXPECT_EQ(DefinitionOf(top), def);
    EXPECT_EQ(Text(top), "All kinds");
    EXPECT_TRUE(IsWindowVisible(top));
    RECT inside{};
    GetClientRect(top, &inside);
    // GetClientRect measures the inside only, so the frame, caption and menu bar are added around
    // these 420x330.
    EXPECT_EQ(inside.right, 420) << "the definition gives the size of the inside";
    EXPECT_EQ(inside.bottom, 330);

    for (const ControlDef& c : def->controls()) {
        // Menus and menu items have no window to look up.
        if (c.kind == Kind::Menu || c.kind == Kind::MenuItem) continue;
        SCOPED_TRACE(c.name);
        HWND w = Control(c.name.c_str());
        ASSERT_NE(w, nullptr);
        char cls[64] = {};
        GetClassNameA(w, cls, sizeof cls);
        // Windows treats class names case-insensitively, so the comparison ignores case.
        EXPECT_EQ(lstrcmpiA(cls, NativeClassOf(c).className.c_str()), 0) << cls;
        EXPECT_EQ(ControlOf(*def, GetDlgCtrlID(w)), &c);
        RECT r{};
        GetWindowRect(w, &r);
        // Converts the control's screen rectangle into the top window's client coordinates.
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
        // A radio button sits inside its group's frame.
        const ControlDef* group = c.kind == Kind::RadioButton ? def->control(c.parent) : nullptr;
        // pidle sits at 96,20 inside pgroup at 210,8, so it should appear at 306,28.
        EXPECT_EQ(r.left, c.place.left + (group ? group->place.left : 0));
        EXPECT_EQ(r.top, c.place.top + (group ? group->place.top : 0));
        // Only the width is compared, because a drop-down list is made taller than its place.
        EXPECT_EQ(r.right - r.left, c.place.width);
    }
    EXPECT_EQ(Text(Control("cfgstatus")), "------");
    EXPECT_EQ(SendMessageA(Control("pidle"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(Control("setdir"), CB_GETCOUNT, 0, 0), 2);

    // Menus: the drop-down with its items (shortcut shown), a separator, an item on the bar.
    HMENU bar = GetMenu(top);
    ASSERT_NE(bar, nullptr);
    // The bar has two entries: the File drop-down and the About item placed directly on it.
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    char text[64] = {};
    GetMenuStringA(bar, static_cast<UINT>(IdOf(*def, "Mlisten")), text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Listen\tCtrl+L");
    EXPECT_TRUE(GetMenuState(bar, static_cast<UINT>(IdOf(*def, "N1")), MF_BYCOMMAND) & MF_SEPARATOR);
    // The shortcuts are the window's accelerators.
    HACCEL accel = AcceleratorsOf(top);
    ASSERT_NE(accel, nullptr);
    ACCEL table[8] = {};
    const int n = CopyAcceleratorTableA(accel, table, 8);
    // Only Mlisten and Mquit have shortcuts, and their accelerators appear in definition order.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(table[0].key, 'L');
    EXPECT_EQ(table[0].cmd, IdOf(*def, "Mlisten"));
    EXPECT_EQ(table[1].key, 'Q');

    // A menu item follows its model.
    surface.Mlisten.enabled = false;
    surface.Mlisten.caption = "Listening";
    binder.refresh();
    EXPECT_TRUE(GetMenuState(bar, static_cast<UINT>(IdOf(*def, "Mlisten")), MF_BYCOMMAND) & MF_GRAYED);
    GetMenuStringA(bar, static_cast<UINT>(IdOf(*def, "Mlisten")), text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Listening\tCtrl+L");
}

// Each case performs one action and checks that exactly the expected handler ran. Quit has no
// handler, so nothing should run.
TEST_F(WindowBuilderTest, EventsReachTheDefinitionsEventTable) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* handler;
    };
    const Case cases[] = {
        {"menu item", [&] { Command("Mlisten"); }, "ListenClick"},
        {"item on the bar", [&] { Command("mabout"); }, "AboutClick"},
        {"button", [&] { SendMessageA(Control("turnon"), BM_CLICK, 0, 0); }, "turnonClick"},
        {"panel double-click",
         [&] {
             HWND p = Control("instldfm");
             // Sends the notification a STATIC control with SS_NOTIFY sends its parent on a
             // double-click.
             SendMessageA(top, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(p), STN_DBLCLK), reinterpret_cast<LPARAM>(p));
         },
         "instldfmDblClick"},
        {"radio button of a group", [&] { SendMessageA(Control("pidle"), BM_CLICK, 0, 0); }, "pidleClick"},
        {"combo box choice",
         [&] {
             HWND c = Control("setdir");
             // CB_SETCURSEL does not notify the parent, so the test sends CBN_SELCHANGE itself.
             SendMessageA(c, CB_SETCURSEL, 1, 0);
             SendMessageA(top, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
         },
         "setdirChange"},
        {"the window's surface", [&] { SendMessageA(top, WM_LBUTTONUP, 0, MAKELPARAM(400, 300)); }, "FormClick"},
        {"an item without a handler", [&] { Command("Mquit"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        surface.ran.clear();
        c.act();
        if (c.handler) {
            EXPECT_EQ(surface.ran, std::vector<std::string>{c.handler});
        } else {
            EXPECT_TRUE(surface.ran.empty());
        }
    }
    // The change also wrote the chosen index and its text back into the combo's model.
    EXPECT_EQ(surface.setdir.itemIndex, 1);
    EXPECT_EQ(surface.setdir.text, "Single player");

    // Activation comes from the window system, through the loop.
    surface.ran.clear();
    SendMessageA(top, WM_ACTIVATE, WA_ACTIVE, 0);
    // The Activate handler runs only from the message loop, so the test pumps until something
    // runs, or for at most one second.
    PumpUntil(binder, [&] { return !surface.ran.empty(); }, 1000);
    EXPECT_EQ(surface.ran, std::vector<std::string>{"FormActivate"});
}

// When the close query refuses, the window and its model both stay visible. When it agrees, both
// are hidden and the window still exists. FormClose runs only for the close that was allowed.
// Setting the model visible again and refreshing shows the window again.
TEST_F(WindowBuilderTest, ClosingAsksTheCloseQueryAndOnlyHides) {
    surface.mayClose = false;
    SendMessageA(top, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_TRUE(surface.visible);
    surface.mayClose = true;
    SendMessageA(top, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_FALSE(surface.visible);
    EXPECT_TRUE(IsWindow(top)) << "every window lives until the end";
    EXPECT_EQ(std::count(surface.ran.begin(), surface.ran.end(), "FormClose"), 1);
    surface.visible = true;
    binder.refresh();
    EXPECT_TRUE(IsWindowVisible(top));
}

TEST_F(WindowBuilderTest, TheStatusLineShowsTheHintOfTheControlUnderTheMouse) {
    // Puts the window at a known place in front, so the cursor positions below land on its
    // controls.
    SetWindowPos(top, HWND_TOP, 10, 10, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(top);
    PumpUntil(binder, [] { return false; }, 200);
    auto pointAt = [&](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        // The cursor goes to the control's centre. mouseMoved is then called directly rather than
        // waiting for a mouse message.
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        binder.mouseMoved(top);
        return Text(Control("StatBar"));
    };
    EXPECT_EQ(pointAt(Control("turnon")), "Turns the chosen patch on");
    EXPECT_EQ(pointAt(Control("instldfm")), "Double-click to identify again");
    EXPECT_EQ(pointAt(Control("Port")), "") << "a control without a hint empties the line";
    surface.turnon.hint = "changed by the logic";
    binder.refresh();
    EXPECT_EQ(pointAt(Control("turnon")), "changed by the logic");
    // Hiding the control means the point no longer finds it, so the line is emptied.
    surface.turnon.visible = false;
    binder.refresh();
    EXPECT_EQ(pointAt(Control("turnon")), "") << "a hidden control has no hint to show";
}

}  // namespace
}  // namespace vk::win32
