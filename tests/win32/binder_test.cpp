// The binder over real native controls (under Wine these need a display: the tests run under
// Xvfb): a model change reaches its control in the next redraw, what the user does reaches the
// model and the handler, and a disabled control keeps the system's look whatever colour the
// program gave it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "client/win32/binder.h"
#include "client/win32/native_class.h"

namespace vk::win32 {
namespace {

// A plain top-level window whose notifications go to the binder, as a built form's do.
LRESULT CALLBACK TestProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // GWLP_USERDATA holds the Binder only once SetUp has stored it after creation, so messages
    // sent while CreateWindowExA is still running find zero and go straight to DefWindowProcA.
    auto* b = reinterpret_cast<Binder*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    // For WM_COMMAND, lParam is the sending control, LOWORD(wp) its id and HIWORD(wp) the
    // notification code; the message counts as handled only when the binder returns true,
    // otherwise default processing follows.
    if (b && msg == WM_COMMAND && b->command(w, reinterpret_cast<HWND>(lp), LOWORD(wp), HIWORD(wp))) return 0;
    // WM_NOTIFY carries a pointer to an NMHDR in lParam, which is how the list view of a Grid
    // reports; it is passed on by reference.
    if (b && msg == WM_NOTIFY && b->notify(w, *reinterpret_cast<NMHDR*>(lp))) return 0;
    return DefWindowProcA(w, msg, wp, lp);
}

std::string Text(HWND w) {
    // Texts longer than 4095 characters are cut off here; GetWindowTextA always terminates the
    // buffer, so the conversion to std::string stops at the copied text.
    char buf[4096] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

// Each test gets a fresh hidden top window and a fresh Binder; TearDown destroys the window before
// the fixture's members go, so the pointer in GWLP_USERDATA never outlives b.
class BinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list view (for Grid) and the progress bar are common controls whose classes must be
        // registered before CreateWindowExA can create them.
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc{};
        wc.lpfnWndProc = TestProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VkBinderTest";
        // From the second test on the class already exists and RegisterClassA fails; the result is
        // not checked, and the earlier registration with the same procedure stays in use.
        RegisterClassA(&wc);
        // The window is never shown, which the first redraw step relies on when it expects
        // IsWindowVisible to be FALSE.
        top = CreateWindowExA(0, "VkBinderTest", "test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(top, nullptr) << "no window: under Wine the tests need a display (Xvfb)";
        SetWindowLongPtrA(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
    }
    void TearDown() override {
        // top stays null when the ASSERT in SetUp stopped the test.
        if (top) DestroyWindow(top);
    }

    // A control of the kind the definition gives, bound with the handlers.
    template <typename M>
    HWND Make(M& model, Kind kind, Handler click = {}, Handler dblClick = {}, Handler change = {}) {
        // made is incremented first, so the controls of a test are named c1, c2, ... with ids 101,
        // 102, ...; the rectangle matches the one passed to CreateWindowExA.
        ControlDef c{"c" + std::to_string(++made), kind, &model, {8, 8, 200, 60}, {}, {}, {}};
        const NativeClass n = NativeClassOf(c);
        // The window starts with empty text: only the binder's refresh writes the model's text
        // into it.
        HWND w = CreateWindowExA(n.exStyle, n.className.c_str(), "", n.style, 8, 8, 200, 60, top,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + made)), GetModuleHandleA(nullptr),
                                 nullptr);
        b.control(w, c, click, dblClick, change);
        return w;
    }

    Binder b;
    HWND top = nullptr;
    int made = 0;
};

TEST_F(BinderTest, ModelChangesReachTheirControlsInTheNextRedraw) {
    Label label{"------"};
    Edit edit{"5000"};
    Button button{"Kickstart a VK server"};
    CheckBox check{"Bgnd check", true};
    ListBox list;
    ComboBox combo{{"High priority", "Realtime priority", "Normal priority"}, "High priority"};
    ProgressBar progress;
    HWND l = Make(label, Kind::Label), e = Make(edit, Kind::Edit), bt = Make(button, Kind::Button),
         ch = Make(check, Kind::CheckBox), li = Make(list, Kind::ListBox), co = Make(combo, Kind::ComboBox),
         pr = Make(progress, Kind::ProgressBar);
    // The first step changes nothing, so it checks what this initial refresh alone drew.
    b.refresh();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shows;
    };
    // The steps run in order and build on each other: "shown" undoes "hidden", and "list item
    // removed" starts from the two-item list of the step before.
    const Step steps[] = {
        {"first state", [] {},
         [&] {
             // CB_GETCURSEL is 0 because "High priority" is the first item; the hidden and shown
             // steps test the WS_VISIBLE style bit instead, since IsWindowVisible is FALSE under a
             // hidden parent.
             return Text(l) == "------" && Text(e) == "5000" && IsWindowEnabled(bt) &&
                    SendMessageA(ch, BM_GETCHECK, 0, 0) == BST_CHECKED && SendMessageA(co, CB_GETCURSEL, 0, 0) == 0 &&
                    IsWindowVisible(l) == FALSE;  // the test's window itself is hidden
         }},
        {"texts", [&] { label.caption = "Ready to enter Lobby"; edit.text = "50998"; button.caption = "Kick"; },
         [&] { return Text(l) == "Ready to enter Lobby" && Text(e) == "50998" && Text(bt) == "Kick"; }},
        {"enabled and checked", [&] { button.enabled = false; check.checked = false; },
         [&] { return !IsWindowEnabled(bt) && SendMessageA(ch, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }},
        {"hidden", [&] { check.visible = false; },
         [&] { return (GetWindowLongPtrA(ch, GWL_STYLE) & WS_VISIBLE) == 0; }},
        {"shown", [&] { check.visible = true; },
         [&] { return (GetWindowLongPtrA(ch, GWL_STYLE) & WS_VISIBLE) != 0; }},
        {"list items and selection", [&] { list.items = {"192.0.2.1", "192.0.2.9"}; list.itemIndex = 1; },
         [&] { return SendMessageA(li, LB_GETCOUNT, 0, 0) == 2 && SendMessageA(li, LB_GETCURSEL, 0, 0) == 1; }},
        {"list item removed", [&] { list.items = {"192.0.2.9"}; list.itemIndex = -1; },
         [&] { return SendMessageA(li, LB_GETCOUNT, 0, 0) == 1 && SendMessageA(li, LB_GETCURSEL, 0, 0) == LB_ERR; }},
        {"combo by index", [&] { combo.itemIndex = 2; },
         [&] { return SendMessageA(co, CB_GETCURSEL, 0, 0) == 2; }},
        {"progress", [&] { progress.max = 10; progress.position = 7; },
         [&] { return SendMessageA(pr, PBM_GETPOS, 0, 0) == 7 && SendMessageA(pr, PBM_GETRANGE, FALSE, 0) == 10; }},
    };
    // SCOPED_TRACE names the failing step, because every step ends in the same EXPECT.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        b.refresh();
        EXPECT_TRUE(s.shows());
    }
}

TEST_F(BinderTest, MemoAndGridFollowTheirModelsThroughAppendsAndRewrites) {
    Memo memo;
    Grid grid{3, 0};
    HWND m = Make(memo, Kind::Memo), g = Make(grid, Kind::Grid);
    // Reads one list-view cell: the row goes in wParam and the column in iSubItem, into a 256-byte
    // buffer.
    auto cell = [&](int row, int col) {
        char buf[256] = {};
        LVITEMA item{};
        item.iSubItem = col;
        item.pszText = buf;
        item.cchTextMax = sizeof buf;
        SendMessageA(g, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return std::string(buf);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string memoText;
    };
    // The expected memo text joins rows with CR LF; "an earlier line rewritten" shows that a
    // refresh notices a change in a row other than the last, not only appends, and the last step
    // passes the byte \xC8 through the ANSI text unchanged.
    const Step steps[] = {
        {"first lines", [&] { memo.Add("Listening ......."); memo.Add(" Port=50998"); },
         "Listening .......\r\n Port=50998"},
        {"an entry with CR LF is two rows", [&] { memo.Add("Waiting....\r\n____"); },
         "Listening .......\r\n Port=50998\r\nWaiting....\r\n____"},
        {"cleared", [&] { memo.Clear(); }, ""},
        {"after a clear", [&] { memo.Add("contact"); }, "contact"},
        {"an earlier line rewritten", [&] { memo.lines[0] = "changed"; memo.Add("more"); }, "changed\r\nmore"},
        {"8-bit text", [&] { memo.Add("crc=3413699503\xC8"); }, "changed\r\nmore\r\ncrc=3413699503\xC8"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        b.refresh();
        EXPECT_EQ(Text(m), s.memoText);
    }

    grid.rowCount = 2;
    grid.cell(0, 0) = "192.0.2.7:2300";
    // grid.cell takes the column first: cell (2, 1) is read back below as row 1, column 2.
    grid.cell(2, 1) = "Marne";
    grid.row = 1;
    b.refresh();
    EXPECT_EQ(SendMessageA(g, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(cell(0, 0), "192.0.2.7:2300");
    EXPECT_EQ(cell(1, 2), "Marne");
    // LVM_GETNEXTITEM from -1 with LVNI_SELECTED gives the index of the first selected row, here
    // the grid's row 1.
    EXPECT_EQ(SendMessageA(g, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    // The row count and the cell rows shrink together, and row -1 leaves no row selected, so the
    // search below finds none and returns -1.
    grid.rowCount = 1;
    grid.cells.resize(1);
    grid.row = -1;
    b.refresh();
    EXPECT_EQ(SendMessageA(g, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(g, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
}

TEST_F(BinderTest, WhatTheUserDoesReachesTheModelAndTheHandlerThenEverythingIsRedrawn) {
    Button clear{"Clear"};
    CheckBox bgcheck{"Bgnd check", true};
    Edit port{"5000"};
    Label status{"------"};
    Memo mplayer{"", false};
    ListBox list;
    list.items = {"a", "b"};
    std::vector<std::string> ran;
    HWND bt = Make(clear, Kind::Button, [&] {
        ran.push_back("Button4Click");
        status.caption = "cleared";
    });
    HWND ch = Make(bgcheck, Kind::CheckBox, [&] { ran.push_back(bgcheck.checked ? "checked" : "unchecked"); });
    HWND e = Make(port, Kind::Edit, {}, {}, [&] { ran.push_back("change " + port.text); });
    HWND l = Make(status, Kind::Label);
    HWND li = Make(list, Kind::ListBox, [&] { ran.push_back("item " + std::to_string(list.itemIndex)); });
    b.refresh();
    // A refresh writes model values into controls without running any click or change handler.
    EXPECT_TRUE(ran.empty()) << "a redraw is not the user";

    // BM_CLICK makes the button send BN_CLICKED to top, which TestProc hands to b.command; the
    // label is checked with no refresh of the test's own, so the binder redraws after the handler.
    SendMessageA(bt, BM_CLICK, 0, 0);
    EXPECT_EQ(Text(l), "cleared") << "redrawn after the handler";
    SendMessageA(ch, BM_CLICK, 0, 0);  // the user clears the box: the model has it before the handler
    EXPECT_FALSE(bgcheck.checked);
    // SetWindowTextA on an edit sends EN_CHANGE through WM_COMMAND, the same notice typing
    // produces, so the change handler records "change 50998".
    SetWindowTextA(e, "50998");  // as typing does
    EXPECT_EQ(port.text, "50998");
    // Typing into a memo: the rows reach the model, and the redraw leaves the caret where it is.
    HWND typed = Make(mplayer, Kind::Memo, {}, {}, [&] { ran.push_back("memo changed"); });
    // The memo is made after the first refresh and needs its own before typing.
    b.refresh();
    SetWindowTextA(typed, "[KnownServers]\r\nServer=192.0.2.7");  // no change notice for a memo
    // The caret is put after "[Kn" and "x" is inserted there, giving "[KnxownServers]"; afterwards
    // the caret sits at 4.
    SendMessageA(typed, EM_SETSEL, 3, 3);
    SendMessageA(typed, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("x"));
    EXPECT_EQ(mplayer.lines, (std::vector<std::string>{"[KnxownServers]", "Server=192.0.2.7"}));
    DWORD from = 0, to = 0;
    SendMessageA(typed, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 4u) << "the caret stays after the typed letter";
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the test sends the notice a user's click would
    // cause.
    SendMessageA(li, LB_SETCURSEL, 1, 0);
    SendMessageA(top, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(li), LBN_SELCHANGE), reinterpret_cast<LPARAM>(li));
    EXPECT_EQ(list.itemIndex, 1);
    // Each handler ran exactly once, in the order of the actions above.
    EXPECT_EQ(ran, (std::vector<std::string>{"Button4Click", "unchecked", "change 50998", "memo changed", "item 1"}));

    // A handler that throws is reported; the controls still follow what it changed.
    std::vector<std::string> errors;
    // onError receives the what() text of the exception a handler throws.
    b.onError = [&](const std::string& what) { errors.push_back(what); };
    Button failing{"Fail"};
    HWND f = Make(failing, Kind::Button, [&] {
        status.caption = "half done";
        throw std::runtime_error("handler failed");
    });
    SendMessageA(f, BM_CLICK, 0, 0);
    EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});
    EXPECT_EQ(Text(l), "half done");
}

TEST_F(BinderTest, RadioButtonsOfAGroupExcludeEachOtherAndOneAloneToggles) {
    RadioButton normal{"Normal"}, idle{"Idle", true}, boosting{"Boosting"};
    std::vector<std::pair<HWND, RadioButton*>> set;
    // These two are created by hand so they can be bound as one group through b.radios; set.size()
    // is read before each emplace_back, giving ids 300 and 301.
    for (RadioButton* r : {&normal, &idle}) {
        ControlDef c{"r", Kind::RadioButton, r, {}, "pgroup", {}, {}};
        const NativeClass n = NativeClassOf(c);
        set.emplace_back(CreateWindowExA(0, n.className.c_str(), "", n.style, 0, 0, 80, 20, top,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(300 + set.size())),
                                         GetModuleHandleA(nullptr), nullptr),
                         r);
    }
    int clicks = 0;
    // Only the first handler of the pair is given; it counts clicks on the group.
    b.radios(set, {[&] { ++clicks; }, {}});
    // boosting is bound alone, with no group, so its clicks toggle it.
    HWND alone = Make(boosting, Kind::RadioButton);
    b.refresh();
    // idle, made with true, is the one drawn checked after the refresh.
    EXPECT_EQ(SendMessageA(set[1].first, BM_GETCHECK, 0, 0), BST_CHECKED);

    // Clicking normal moves the check to it in both the models and the native buttons, and runs
    // the group handler once.
    SendMessageA(set[0].first, BM_CLICK, 0, 0);
    EXPECT_TRUE(normal.checked);
    EXPECT_FALSE(idle.checked);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(SendMessageA(set[0].first, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(set[1].first, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    SendMessageA(alone, BM_CLICK, 0, 0);
    EXPECT_TRUE(boosting.checked);
    // A second click on a lone radio button clears it, which a button in the group does not do.
    SendMessageA(alone, BM_CLICK, 0, 0);
    EXPECT_FALSE(boosting.checked);
}

// "Kickstart a VK server" is disabled at start-up: with the program's black text it would
// look clickable and do nothing.
TEST_F(BinderTest, ADisabledControlKeepsTheSystemsLookWhateverItsColour) {
    Label status{"Wait.. do NOT enter yet!!"};
    status.color = clRed;
    CheckBox cantforward{"I can not forward a port", false, false};
    Edit ipaddr{"127.0.0.1", false};
    struct Case {
        const char* what;
        HWND w;
        ControlBase* model;
    };
    // Make runs in the order of the initialisers, so the label, check box and edit get ids 101 to
    // 103.
    const Case cases[] = {
        {"label", Make(status, Kind::Label), &status},
        {"check box", Make(cantforward, Kind::CheckBox), &cantforward},
        {"edit", Make(ipaddr, Kind::Edit), &ipaddr},
    };
    // One device context of the top window serves all cases and is released after the loop.
    HDC dc = GetDC(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.model->enabled = false;
        b.refresh();
        EXPECT_FALSE(IsWindowEnabled(c.w));
        // A null brush from color means the binder leaves the drawing to the system.
        EXPECT_EQ(b.color(dc, c.w), nullptr) << "the system draws a disabled control";
        c.model->enabled = true;
        b.refresh();
        // The text colour is set to RGB(1, 2, 3) first, so the check below proves that color
        // itself wrote the model's colour.
        SetTextColor(dc, RGB(1, 2, 3));
        EXPECT_NE(b.color(dc, c.w), nullptr);
        const Color color = c.model->color;
        // Color keeps red in bits 16 to 23 and blue in bits 0 to 7, while RGB builds a COLORREF
        // with red lowest; a Color of 0xFF0000 becomes RGB(255, 0, 0).
        EXPECT_EQ(GetTextColor(dc), RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    }
    ReleaseDC(top, dc);
}

}  // namespace
}  // namespace vk::win32
