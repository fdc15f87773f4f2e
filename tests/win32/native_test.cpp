// What the Windows front end decides without a display: the ids that name a window's
// controls, the native class and styles of each kind of control, the texts as native controls
// take them, the control under the mouse, and the message box for a request.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <set>

#include "client/win32/control_ids.h"
#include "client/win32/hover.h"
#include "client/win32/native_class.h"
#include "client/win32/native_text.h"
#include "client/win32/win32_dialogs.h"

namespace vk::win32 {
namespace {

// A window with one control of every kind.
struct AllKinds {
    std::string caption = "All kinds";
    bool visible = false;
    Label label{"Status"};
    Panel panel{"Not determined yet"};
    Edit edit{"50998"};
    Button button{"Kickstart a VK server", false};
    CheckBox check{"Bgnd check", true};
    RadioGroup group{"Bg chk priority"};
    RadioButton radio{"Idle"};
    RadioButton alone{"Boosting"};
    Menu menu{"&File"};
    MenuItem item{"Listen", true, "Accept WDN connections", "Ctrl+L"};
    Memo log{"Server messages"};
    Memo typed{"", false};
    ListBox list;
    ComboBox combo{{"High priority", "Idle priority"}, "High priority"};
    Grid grid{3, 2};
    ProgressBar progress;

    WindowDef def() {
        WindowDef w("allkinds", caption, visible, {0, 0, 400, 300});
        w.menu("File1", menu);
        w.item("Mlisten", item, "File1");
        Style status;
        status.framed = true;
        status.centered = true;
        w.add("cfgstatus", label, {8, 8, 200, 20}, status);
        w.add("instldfm", panel, {8, 30, 200, 20});
        w.add("Port", edit, {8, 52, 80, 21});
        w.add("getmetas", button, {8, 76, 120, 25});
        w.add("bgcheck", check, {8, 104, 120, 21});
        w.add("pgroup", group, {200, 104, 150, 48});
        w.radio("pidle", radio, {8, 20, 60, 21}, "pgroup");
        w.radio("prboost", alone, {8, 130, 120, 21});
        w.add("Memo1", log, {8, 156, 180, 60});
        w.add("mplayertext", typed, {200, 156, 180, 60});
        w.add("servers", list, {8, 220, 100, 60});
        w.add("priolist", combo, {120, 220, 100, 25});
        w.add("ServerList", grid, {230, 220, 160, 60});
        w.add("progress", progress, {120, 250, 100, 20});
        return w;
    }
};

// Every control, the menu and its item included, must get an id that is unique, lies at or above
// kFirstControlId, fits in 16 bits, and maps back to the same definition.
TEST(ControlIds, EveryControlHasItsOwnIdAndTheIdNamesItAgain) {
    AllKinds kinds;
    WindowDef def = kinds.def();
    std::set<int> ids;
    for (const ControlDef& c : def.controls()) {
        const int id = IdOf(def, c.name);
        EXPECT_GE(id, kFirstControlId) << c.name << ": clear of IDOK, IDCANCEL and the other system ids";
        EXPECT_LT(id, 0x10000) << c.name << ": fits a WM_COMMAND's word";
        // std::set::insert reports false as its second member when the id is already taken, so a
        // shared id fails here.
        EXPECT_TRUE(ids.insert(id).second) << c.name;
        const ControlDef* back = ControlOf(def, id);
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->name, c.name);
    }
    // A name that no control carries gives 0, which is never a control id.
    EXPECT_EQ(IdOf(def, "nosuch"), 0);
    // Probes just outside the block the ids should fill: 0, IDOK (1), IDCANCEL (2), one below
    // kFirstControlId, and one past the last id. AllKinds defines 16 controls, so the last probe
    // is kFirstControlId + 16.
    for (int id : {0, 1, 2, kFirstControlId - 1, kFirstControlId + static_cast<int>(def.controls().size())})
        EXPECT_EQ(ControlOf(def, id), nullptr) << id;
}

// NativeClassOf is checked one kind at a time: the class name and which style bits must be set or
// clear. Styles are only inspected; no window is created.
TEST(NativeClass, EachKindBecomesItsNativeControl) {
    AllKinds kinds;
    WindowDef def = kinds.def();
    struct Case {
        const char* component;
        const char* className;
        DWORD mustHave;   // style bits
        DWORD mustLack;
    };
    // Button styles in the low nibble are a numbered value, not separate flags. BS_RADIOBUTTON is
    // 4 and BS_AUTORADIOBUTTON is 9, so the radio rows need bit 4 and forbid bits 1 and 8, which
    // any automatic radio style would set. The list box must lack LBS_SORT so its rows keep the
    // order they were added in.
    const Case cases[] = {
        // Labels and panels: texts from servers show '&' as it is, and clicks reach the handlers.
        {"cfgstatus", "STATIC", SS_NOTIFY | SS_NOPREFIX | SS_CENTER, 0},
        {"instldfm", "STATIC", SS_NOTIFY | SS_NOPREFIX | SS_CENTER | SS_CENTERIMAGE, 0},
        {"Port", "EDIT", ES_AUTOHSCROLL | WS_TABSTOP, ES_MULTILINE},
        {"getmetas", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {"bgcheck", "BUTTON", BS_AUTOCHECKBOX, 0},
        // Radio buttons are checked from their models, never by the system on its own.
        {"pidle", "BUTTON", BS_RADIOBUTTON, BS_AUTORADIOBUTTON & ~BS_RADIOBUTTON},
        {"prboost", "BUTTON", BS_RADIOBUTTON, BS_AUTORADIOBUTTON & ~BS_RADIOBUTTON},
        {"pgroup", "BUTTON", BS_GROUPBOX, 0},
        {"Memo1", "EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL, 0},
        {"mplayertext", "EDIT", ES_MULTILINE | ES_WANTRETURN, ES_READONLY},
        {"servers", "LISTBOX", LBS_NOTIFY | WS_VSCROLL, LBS_SORT},
        {"priolist", "COMBOBOX", CBS_DROPDOWNLIST, 0},
        {"ServerList", WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
        {"progress", PROGRESS_CLASSA, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const ControlDef* control = def.control(c.component);
        ASSERT_NE(control, nullptr);
        const NativeClass n = NativeClassOf(*control);
        EXPECT_EQ(n.className, c.className);
        // Every bit in mustHave has to be set, and no bit in mustLack may be set. A mask of 0 puts
        // no limit on either side.
        EXPECT_EQ(n.style & c.mustHave, c.mustHave);
        EXPECT_EQ(n.style & c.mustLack, 0u);
        // Each native control is a child of the top window.
        EXPECT_EQ(n.style & WS_CHILD, static_cast<DWORD>(WS_CHILD));
        EXPECT_EQ(n.style & WS_VISIBLE, 0u) << "shown from the model, not made visible";
    }
    // Extended list-view styles such as LVS_EX_FULLROWSELECT are not creation styles. They are
    // applied afterwards, so NativeClass keeps them in their own field.
    EXPECT_EQ(NativeClassOf(*def.control("ServerList")).listViewStyle & LVS_EX_FULLROWSELECT,
              static_cast<DWORD>(LVS_EX_FULLROWSELECT));
    // Menus are no windows; a drop-down list is made as tall as its open list.
    EXPECT_EQ(NativeClassOf(*def.control("File1")).className, "");
    EXPECT_EQ(NativeClassOf(*def.control("Mlisten")).className, "");
    EXPECT_GT(NativeHeight(*def.control("priolist")), 25);
    EXPECT_EQ(NativeHeight(*def.control("Port")), 21);
}

// EditText joins memo entries with "\r\n". It also splits any entry holding "\r\n", a lone "\r" or
// a lone "\n" into separate rows. Two empty entries therefore give a single "\r\n". Bytes above
// 0x7F pass through unchanged.
TEST(NativeText, MemoEntriesBecomeEditRowsAndTypedRowsComeBack) {
    struct Case {
        std::vector<std::string> entries;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{"Listening .......", " Port=50998"}, "Listening .......\r\n Port=50998"},
        // An entry that holds a row end is several rows, whichever end it uses.
        {{"Waiting....\r\n____", "a\rb", "c\nd"}, "Waiting....\r\n____\r\na\r\nb\r\nc\r\nd"},
        {{"", ""}, "\r\n"},
        {{"crc=3413699503\xC8"}, "crc=3413699503\xC8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditText(c.entries), c.text);
    }
    // Empty text gives one empty row, not none, so an empty entry list comes back as {""}.
    EXPECT_EQ(EditRows(""), std::vector<std::string>{""});
    // A trailing "\r\n" leaves a final empty row.
    EXPECT_EQ(EditRows("[MetaServers]\r\nServer=meta.example\r\n"),
              (std::vector<std::string>{"[MetaServers]", "Server=meta.example", ""}));
    EXPECT_EQ(EditRows("a\rb\nc"), (std::vector<std::string>{"a", "b", "c"}));
}

// ParseShortcut accepts modifier names in any case, followed by a letter, a digit, or F1 to F12.
// It sets FVIRTKEY plus one flag per modifier, uses the upper-case character as the virtual key,
// and copies the command id, here 142, into cmd.
TEST(NativeText, ShortcutsBecomeAcceleratorsAndShowInTheMenu) {
    struct Case {
        const char* shortcut;
        bool parsed;
        BYTE flags;
        WORD key;
    };
    const Case cases[] = {
        {"Ctrl+L", true, FVIRTKEY | FCONTROL, 'L'},
        {"ctrl+q", true, FVIRTKEY | FCONTROL, 'Q'},
        {"Ctrl+Shift+F", true, FVIRTKEY | FCONTROL | FSHIFT, 'F'},
        {"Alt+1", true, FVIRTKEY | FALT, '1'},
        {"F5", true, FVIRTKEY, VK_F5},
        {"Ctrl+F12", true, FVIRTKEY | FCONTROL, VK_F12},
        {"", false, 0, 0},
        {"Ctrl+", false, 0, 0},
        {"Hyper+L", false, 0, 0},
        {"F13", false, 0, 0},
        {"Ctrl+Enter", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        ACCEL a{};
        EXPECT_EQ(ParseShortcut(c.shortcut, 142, a), c.parsed);
        // A rejected shortcut only has to return false; whatever it leaves in the ACCEL is not
        // checked.
        if (!c.parsed) continue;
        EXPECT_EQ(a.fVirt, c.flags);
        EXPECT_EQ(a.key, c.key);
        EXPECT_EQ(a.cmd, 142);
    }
    // The tab makes Windows right-align the shortcut in the menu. With no shortcut there is no
    // tab, and the '&' mnemonic is kept.
    EXPECT_EQ(MenuText("Listen", "Ctrl+L"), "Listen\tCtrl+L");
    EXPECT_EQ(MenuText("&Quit", ""), "&Quit");
}

// ControlAt skips hidden areas and picks the smallest visible rectangle containing the point. At
// (210,125) both pgroup (150x50) and pidle (60x21) match, and pidle wins. Rectangles include their
// left and top edges but exclude right and bottom, so x=110 misses turnon. No match gives "".
TEST(Hover, TheSmallestVisibleControlUnderTheMouseIsTheOne) {
    const std::vector<Area> areas = {
        {"pgroup", RECT{200, 100, 350, 150}},
        {"pidle", RECT{208, 120, 268, 141}},
        {"hidden", RECT{0, 0, 400, 300}, false},
        {"turnon", RECT{10, 10, 110, 35}},
    };
    struct Case {
        POINT at;
        const char* expected;
    };
    const Case cases[] = {
        {{210, 125}, "pidle"},   // a radio button over its group box
        {{300, 105}, "pgroup"},  // the group's own frame
        {{50, 20}, "turnon"},
        {{150, 250}, ""},        // nothing there but a hidden control
        {{110, 20}, ""},         // right and bottom edges are outside
    };
    for (const Case& c : cases) EXPECT_EQ(ControlAt(areas, c.at), c.expected) << c.at.x << "," << c.at.y;
}

// BoxType maps the set of buttons to the native button style, whatever order the request lists
// them in. The default becomes that button's position in the native box. In "shutdown?" the
// request lists Cancel then Ok, but MB_OKCANCEL puts OK first, so defaulting to Ok gives
// MB_DEFBUTTON1. Sets with no native match and empty sets fall back as shown, and the icon follows
// the kind.
TEST(MessageBoxes, TheRequestChoosesTheBoxItsDefaultAndItsIcon) {
    struct Case {
        const char* what;
        BoxRequest box;
        UINT buttons, defaultButton, icon;
    };
    const Case cases[] = {
        {"information", {BoxKind::Information, "VK3d sec player", "TED files check done.... "}, MB_OK, MB_DEFBUTTON1,
         MB_ICONINFORMATION},
        {"exit now?", {BoxKind::Confirmation, "", "Exit now?", {BoxButton::Yes, BoxButton::No}, BoxButton::No},
         MB_YESNO, MB_DEFBUTTON2, MB_ICONQUESTION},
        {"shutdown?", {BoxKind::Confirmation, "", "Shutdown Secure Player ?", {BoxButton::Cancel, BoxButton::Ok}, BoxButton::Ok},
         MB_OKCANCEL, MB_DEFBUTTON1, MB_ICONQUESTION},
        {"three", {BoxKind::Warning, "", "", {BoxButton::Yes, BoxButton::No, BoxButton::Cancel}, BoxButton::Cancel},
         MB_YESNOCANCEL, MB_DEFBUTTON3, MB_ICONWARNING},
        {"error", {BoxKind::Error, "", "", {BoxButton::Abort, BoxButton::Retry, BoxButton::Ignore}, BoxButton::Retry},
         MB_ABORTRETRYIGNORE, MB_DEFBUTTON2, MB_ICONERROR},
        {"no such box", {BoxKind::Warning, "", "", {BoxButton::Yes, BoxButton::Ok}, BoxButton::Yes}, MB_YESNO,
         MB_DEFBUTTON1, MB_ICONWARNING},
        {"no buttons", {BoxKind::Information, "", "", {}, BoxButton::Ok}, MB_OK, MB_DEFBUTTON1, MB_ICONINFORMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UINT type = BoxType(c.box);
        EXPECT_EQ(type & MB_TYPEMASK, c.buttons);
        EXPECT_EQ(type & MB_DEFMASK, c.defaultButton);
        EXPECT_EQ(type & MB_ICONMASK, c.icon);
        EXPECT_EQ(type & MB_TASKMODAL, static_cast<UINT>(MB_TASKMODAL)) << "modal to all the program's windows";
    }
    const std::pair<int, BoxButton> results[] = {{IDOK, BoxButton::Ok},       {IDCANCEL, BoxButton::Cancel},
                                                 {IDYES, BoxButton::Yes},     {IDNO, BoxButton::No},
                                                 {IDABORT, BoxButton::Abort}, {IDRETRY, BoxButton::Retry},
                                                 {IDIGNORE, BoxButton::Ignore}};
    // ButtonOf turns each MessageBox result back into the button the request names.
    for (auto [result, button] : results) EXPECT_EQ(ButtonOf(result), button) << result;
    // BoxText changes a lone "\r" or "\n" into "\r\n" and leaves existing "\r\n" pairs alone.
    EXPECT_EQ(BoxText("Wait..\rdo NOT\r\nenter\nyet"), "Wait..\r\ndo NOT\r\nenter\r\nyet");
}

}  // namespace
}  // namespace vk::win32
