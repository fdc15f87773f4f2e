/*
 * Turns a control definition's kind and style into a window class name and style bits for window
 * creation, plus list-view extended styles applied after creation. NativeHeight gives the height a
 * control is created with.
 */
#include "client/win32/native_class.h"

#include <commctrl.h>

namespace vk::win32 {

namespace {

// Texts come from servers and files: an '&' is shown, never taken for a mnemonic.
DWORD StaticStyle(const Style& s) {
    // SS_NOTIFY makes static controls report clicks and double clicks, so labels and panels can
    // run handlers.
    DWORD style = SS_NOTIFY | SS_NOPREFIX;
    if (s.centered) style |= SS_CENTER;
    else style |= s.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
    return style;
}

}  // namespace

NativeClass NativeClassOf(const ControlDef& c) {
    constexpr DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
    NativeClass n;
    switch (c.kind) {
    case Kind::Label:
        n.className = "STATIC";
        n.style = child | StaticStyle(c.style);
        // A status line's single row sits in the middle of its frame.
        if (c.style.framed) {
            n.exStyle = WS_EX_STATICEDGE;
            // SS_CENTERIMAGE is only added for unwrapped text, since it keeps a static's text to
            // one vertically centred line.
            if (!c.style.wordWrap) n.style |= SS_CENTERIMAGE;
        }
        break;
    case Kind::Panel:
        n.className = "STATIC";
        // A panel's caption sits centred both ways inside a dialog-style frame.
        n.style = child | SS_NOTIFY | SS_NOPREFIX | SS_CENTER | SS_CENTERIMAGE;
        n.exStyle = WS_EX_DLGMODALFRAME;
        break;
    case Kind::Edit:
        n.className = "EDIT";
        n.style = child | WS_TABSTOP | ES_AUTOHSCROLL;
        n.exStyle = WS_EX_CLIENTEDGE;
        break;
    case Kind::Button:
        n.className = "BUTTON";
        n.style = child | WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case Kind::CheckBox:
        n.className = "BUTTON";
        n.style = child | WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    case Kind::RadioButton:
        // Not automatic: the binder decides which button of a group is checked, from the models.
        n.className = "BUTTON";
        n.style = child | WS_TABSTOP | BS_RADIOBUTTON;
        break;
    case Kind::RadioGroup:
        n.className = "BUTTON";
        n.style = child | BS_GROUPBOX;
        break;
    case Kind::Memo: {
        n.className = "EDIT";
        // Rows are not wrapped, as the log's columns would break.
        n.style = child | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                  ES_WANTRETURN | ES_NOHIDESEL;
        // std::get throws if the model variant holds another type, so a memo definition must carry
        // a Memo*; a null pointer leaves the memo editable.
        const Memo* m = std::get<Memo*>(c.model);
        if (m && m->readOnly) n.style |= ES_READONLY;
        n.exStyle = WS_EX_CLIENTEDGE;
        break;
    }
    case Kind::ListBox:
        n.className = "LISTBOX";
        n.style = child | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        n.exStyle = WS_EX_CLIENTEDGE;
        break;
    case Kind::ComboBox:
        n.className = "COMBOBOX";
        // CBS_DROPDOWNLIST allows only picks from the list, no typed text.
        n.style = child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
        break;
    case Kind::Grid:
        n.className = WC_LISTVIEWA;
        // A single-selection report view without headers; full-row selection and grid lines come
        // through listViewStyle after creation.
        n.style = child | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER |
                  LVS_NOSORTHEADER;
        n.exStyle = WS_EX_CLIENTEDGE;
        n.listViewStyle = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
        break;
    case Kind::ProgressBar:
        n.className = PROGRESS_CLASSA;
        n.style = child | PBS_SMOOTH;
        break;
    case Kind::Menu:
    case Kind::MenuItem:
        // Menus get no window: className stays empty and both styles stay 0.
        break;
    }
    return n;
}

int NativeHeight(const ControlDef& c) {
    // A combo box's window height includes its drop-down list; the extra 200 pixels let the open
    // list show several rows, so a 21-high box is made 221 high.
    if (c.kind == Kind::ComboBox) return c.place.height + 200;
    return c.place.height;
}

}  // namespace vk::win32
