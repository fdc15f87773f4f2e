/*
 * Turns a WindowDef into a top-level window of one registered class, whose procedure hands its
 * messages to the Binder given at build time. BuildWindow allocates a Form holding the binder, the
 * definition, the accelerator table and the fonts made for the window, and passes it as the
 * creation parameter. FormProc stores it in the window's user data at WM_NCCREATE and frees it,
 * with what it owns, at WM_NCDESTROY. Controls are created in the order of the definition, so
 * menus and radio-group frames must come before the items and buttons that name them as parent.
 */
#include "client/win32/window_builder.h"

#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/win32/control_ids.h"
#include "client/win32/native_class.h"
#include "client/win32/native_text.h"

namespace vk::win32 {

namespace {

// DefinitionOf compares class names against this to tell built windows from others, so it must fit
// that function's 16-char buffer.
constexpr char kFormClass[] = "VkForm";
// Posted by WM_ACTIVATE: the window's Activate handler runs from the loop, not in the middle
// of the ShowWindow that activated it.
constexpr UINT kActivated = WM_APP + 40;

// What a built window owns beyond its controls.
struct Form {
    Binder* binder = nullptr;
    const WindowDef* def = nullptr;
    // Made after the controls from the menu items' shortcuts; stays null when no item has one.
    HACCEL accel = nullptr;
    // Every font made for this window, the shared plain one included; all are deleted at
    // WM_NCDESTROY.
    std::vector<HFONT> fonts;
};

// Null before WM_NCCREATE has stored the Form and again after WM_NCDESTROY clears it.
Form* FormOf(HWND w) { return reinterpret_cast<Form*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

LRESULT CALLBACK FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE carries the creation parameters, so the Form passed by BuildWindow is stored
    // here; messages that come before it find no Form and go straight to DefWindowProcA.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    Form* form = FormOf(w);
    if (!form) return DefWindowProcA(w, msg, wp, lp);
    Binder& b = *form->binder;
    switch (msg) {
    case WM_COMMAND:
        if (b.command(w, reinterpret_cast<HWND>(lp), LOWORD(wp), HIWORD(wp))) return 0;
        break;
    case WM_NOTIFY:
        if (b.notify(w, *reinterpret_cast<const NMHDR*>(lp))) return 0;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // A null brush from the binder leaves the colours to the default procedure.
        if (HBRUSH brush = b.color(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_CLOSE:
        b.close(w);  // the window is hidden, never destroyed: every window lives until the end
        return 0;
    case WM_ACTIVATE:
        // Only activation posts the message; deactivation posts nothing, and the default procedure
        // still runs in both cases.
        if (LOWORD(wp) != WA_INACTIVE) PostMessageA(w, kActivated, 0, 0);
        break;
    case kActivated:
        b.activated(w);
        return 0;
    case WM_ENDSESSION:
        // A zero wParam means the session is not ending after all, so the handler runs only for a
        // real end.
        if (wp && b.onSessionEnd) b.onSessionEnd();
        return 0;
    case WM_LBUTTONUP:
        b.leftClick(w);
        return 0;
    // The last message a window gets: the binder forgets the window first, while the Form is still
    // valid, then the fonts, accelerators and Form go, and the user data is zeroed so a later
    // FormOf finds null.
    case WM_NCDESTROY: {
        b.forget(w);
        for (HFONT f : form->fonts) DeleteObject(f);
        if (form->accel) DestroyAcceleratorTable(form->accel);
        SetWindowLongPtrA(w, GWLP_USERDATA, 0);
        delete form;
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

void RegisterFormClass() {
    // Registers the class and initialises the list-view, progress and bar common controls once per
    // process; later calls return at once.
    static bool done = false;
    if (done) return;
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    // A system colour index plus one stands in for a brush, so the background follows the system's
    // button-face colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassExA(&wc);
    done = true;
}

// The system's message font, in the size and weight a control's style asks for.
HFONT MakeFont(const Style& s, std::vector<HFONT>& owned) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTA font{};
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    else GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    if (s.fontSize) {
        HDC dc = GetDC(nullptr);
        // Points become a negative height, which asks for that character height: 9 points at 96
        // pixels per inch gives MulDiv(9, 96, 72) = 12, so lfHeight is -12.
        font.lfHeight = -MulDiv(s.fontSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
        ReleaseDC(nullptr, dc);
    }
    if (s.bold) font.lfWeight = FW_BOLD;
    HFONT f = CreateFontIndirectA(&font);
    owned.push_back(f);
    return f;
}

}  // namespace

HWND BuildWindow(Binder& b, WindowSet& set, const WindowDef& def) {
    RegisterFormClass();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The Form travels as the creation parameter; FormProc picks it up at WM_NCCREATE.
    auto* form = new Form{&b, &def, nullptr, {}};
    // One plain font is shared by every control whose style asks for neither a size nor bold.
    HFONT plain = MakeFont(Style{}, form->fonts);

    // The definition gives the size of the window's inside; the frame and menu bar come on top.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const vk::Place& p = def.place();
    // A width or height of 0 or less becomes 400 or 300; AdjustWindowRectEx then grows the
    // rectangle by what the frame, and the menu bar when there is one, need.
    RECT outer{0, 0, p.width > 0 ? p.width : 400, p.height > 0 ? p.height : 300};
    AdjustWindowRectEx(&outer, style, def.hasMenu() ? TRUE : FALSE, 0);
    // A position counts as given only when left or top is above 0; a window placed at 0, 0 gets
    // the system's default position.
    const bool placed = p.left > 0 || p.top > 0;
    HWND top = CreateWindowExA(0, kFormClass, def.caption().c_str(), style, placed ? p.left : CW_USEDEFAULT,
                               placed ? p.top : CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                               nullptr, nullptr, instance, form);
    if (!top) {
        for (HFONT f : form->fonts) DeleteObject(f);
        delete form;
        return nullptr;
    }

    HMENU bar = def.hasMenu() ? CreateMenu() : nullptr;
    std::map<std::string, HMENU> menus;
    std::map<std::string, const ControlDef*> groupBoxes;
    std::map<std::string, std::vector<std::pair<HWND, RadioButton*>>> groups;
    std::map<std::string, std::vector<Handler>> groupClicks;
    std::vector<ACCEL> accels;
    std::vector<HWND> boxes;  // group boxes, put behind the buttons they frame
    std::vector<Binder::HintSource> hintSources;

    for (const ControlDef& c : def.controls()) {
        const int id = IdOf(def, c.name);
        const Handler click = def.handlerOrNone(c.name, Event::Click);
        const Handler dblClick = def.handlerOrNone(c.name, Event::DblClick);
        const Handler change = def.handlerOrNone(c.name, Event::Change);
        if (c.kind == Kind::Menu) {
            // Each menu becomes a popup on the bar and is remembered by name, so only items listed
            // after it can join it.
            HMENU popup = CreatePopupMenu();
            AppendMenuA(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                        std::get<Menu*>(c.model)->caption.c_str());
            menus[c.name] = popup;
            continue;
        }
        if (c.kind == Kind::MenuItem) {
            MenuItem& m = *std::get<MenuItem*>(c.model);
            // An item with no parent goes onto the bar itself; one whose parent menu is not yet
            // known is left out.
            HMENU into = c.parent.empty() ? bar : (menus.count(c.parent) ? menus[c.parent] : nullptr);
            if (!into) continue;
            if (m.caption == "-") {
                // A caption of a single hyphen makes a separator, which gets no binding and no
                // accelerator.
                AppendMenuA(into, MF_SEPARATOR, static_cast<UINT_PTR>(id), nullptr);
                continue;
            }
            AppendMenuA(into, MF_STRING, static_cast<UINT_PTR>(id), MenuText(m.caption, m.shortcut).c_str());
            b.menuItem(top, into, static_cast<UINT>(id), m, click);
            ACCEL a{};
            // The accelerator sends the item's own id, so the shortcut and a menu click reach the
            // binder as the same WM_COMMAND.
            if (ParseShortcut(m.shortcut, static_cast<WORD>(id), a)) accels.push_back(a);
            continue;
        }

        const NativeClass native = NativeClassOf(c);
        // Radio buttons of a group sit on the window, placed inside their group's frame.
        int left = c.place.left, topEdge = c.place.top;
        // A radio button's position is relative to its group's frame and becomes a window position
        // by adding the frame's left and top; this needs the group defined before its buttons.
        if (c.kind == Kind::RadioButton && groupBoxes.count(c.parent)) {
            left += groupBoxes[c.parent]->place.left;
            topEdge += groupBoxes[c.parent]->place.top;
        }
        // A control without a width of its own is 100 wide; one without a height is 23 high.
        const int width = c.place.width > 0 ? c.place.width : 100;
        const int height = c.place.height > 0 ? NativeHeight(c) : 23;
        // For a child window the menu slot carries its control id, so WM_COMMAND and WM_NOTIFY
        // from it carry the definition's id.
        HWND w = CreateWindowExA(native.exStyle, native.className.c_str(), "", native.style, left, topEdge, width,
                                 height, top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!w) continue;
        const bool styled = c.style.fontSize || c.style.bold;
        SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(styled ? MakeFont(c.style, form->fonts) : plain), FALSE);
        // The same value as mask and as style turns on exactly the extended styles named.
        if (native.listViewStyle)
            SendMessageA(w, LVM_SETEXTENDEDLISTVIEWSTYLE, native.listViewStyle, native.listViewStyle);

        // Group frames are remembered for the buttons after them and pushed behind all controls
        // once the loop ends.
        if (c.kind == Kind::RadioGroup) {
            groupBoxes[c.name] = &c;
            boxes.push_back(w);
        }
        // Buttons of a group are bound together after the loop, their click handlers kept in the
        // same order as the buttons; every other control is bound at once.
        if (c.kind == Kind::RadioButton && !c.parent.empty()) {
            groups[c.parent].emplace_back(w, std::get<CheckBox*>(c.model));
            groupClicks[c.parent].push_back(click);
        } else {
            b.control(w, c, click, dblClick, change);
        }
        // Every control but the status label offers its hint; the pointer refers to the hint field
        // inside the control's model.
        if (c.name != def.hintLabel()) {
            const std::string* hint = std::visit([](auto* m) { return &m->hint; }, c.model);
            hintSources.push_back({c.name, w, hint});
        }
    }
    for (auto& [group, members] : groups) b.radios(members, groupClicks[group]);
    // At the bottom of the z-order the frames are drawn under the buttons they enclose.
    for (HWND box : boxes) SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    if (bar) SetMenu(top, bar);
    if (!accels.empty()) form->accel = CreateAcceleratorTableA(accels.data(), static_cast<int>(accels.size()));

    // The status line follows the mouse: the hint of the control under it, nothing elsewhere.
    if (const ControlDef* line = def.control(def.hintLabel()); line && line->kind == Kind::Label)
        b.hints(top, *std::get<Label*>(line->model), std::move(hintSources));

    // The handler for an empty name is the window's own Click, which the binder runs for
    // WM_LBUTTONUP on the window's surface.
    b.surfaceClick(top, def.handlerOrNone("", Event::Click));
    // Bound last, once controls, menus and hints are in place; the window was created without
    // WS_VISIBLE, so showing it is left to the binder.
    b.window(top, def.caption(), def.visible(), set.hooks(def));
    return top;
}

HACCEL AcceleratorsOf(HWND top) {
    // The class is checked first, so the user data is read as a Form only on windows made here.
    if (!top || !DefinitionOf(top)) return nullptr;
    return FormOf(top)->accel;
}

const WindowDef* DefinitionOf(HWND top) {
    char cls[16] = {};
    // A class name longer than the buffer is cut short and so cannot equal kFormClass, which keeps
    // other windows' user data from being taken for a Form.
    if (!top || !GetClassNameA(top, cls, sizeof cls) || lstrcmpA(cls, kFormClass) != 0) return nullptr;
    Form* f = FormOf(top);
    return f ? f->def : nullptr;
}

}  // namespace vk::win32
