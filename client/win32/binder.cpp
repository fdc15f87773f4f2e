/*
 * Binds native Win32 controls to their model objects. Each control handle gets a Wired entry
 * holding its top-level window, model and command or notify callback, plus a refresher that pushes
 * the model back into the control. The refresher compares the model with what it last showed and
 * sends messages only for what differs. command, notify, color, close and the mouse and click
 * entry points look up these tables by handle and run handlers through invoke. Per-window state
 * lives in windows_ (menu commands, hooks, visibility flag, surface click) and hinting_ (status
 * line), and forget drops all of it for one top-level window.
 */
#include "client/win32/binder.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>

#include "client/win32/control_ids.h"
#include "client/win32/hover.h"
#include "client/win32/native_text.h"

namespace vk::win32 {

namespace {

// Color is packed as 0xRRGGBB; for example 0xFF8000 becomes RGB(255, 128, 0).
COLORREF Ref(Color c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

std::string TextOf(HWND w) {
    // The buffer has one extra byte for the terminator, and it is cut back to the count actually
    // copied. A failed call, which returns a negative count, clamps to 0 and yields an empty
    // string.
    const int n = GetWindowTextLengthA(w);
    std::string s(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    const int got = GetWindowTextA(w, s.data(), n + 1);
    s.resize(static_cast<size_t>(std::max(got, 0)));
    return s;
}

void SetText(HWND w, const std::string& text) {
    // Setting only on a difference leaves an unchanged edit's text and caret where the user has
    // them.
    if (TextOf(w) != text) SetWindowTextA(w, text.c_str());
}

bool Shown(HWND w) { return (GetWindowLongPtrA(w, GWL_STYLE) & WS_VISIBLE) != 0; }

// What a refresher last put on its control, so that a redraw touches the control only for what
// changed.
struct Last {
    std::optional<std::string> text;
    std::optional<Color> color, background;
    std::optional<bool> enabled, visible, checked;
};

// What every control has: enabled, visible, font colour and background.
void Common(HWND w, const ControlBase& m, Last& last) {
    if (Changed(last.enabled, m.enabled)) EnableWindow(w, m.enabled ? TRUE : FALSE);
    // The real window state is checked as well, so a control shown or hidden from outside the
    // model is put back on the next refresh. SW_SHOWNA shows it without activating it.
    if (Changed(last.visible, m.visible) || Shown(w) != m.visible) ShowWindow(w, m.visible ? SW_SHOWNA : SW_HIDE);
    // Evaluated on its own line so both colour comparisons run every time instead of being cut
    // short by ||. The colours themselves are applied later in Binder::color when the control
    // repaints.
    const bool recolored = Changed(last.color, m.color);
    if (Changed(last.background, m.background) || recolored) InvalidateRect(w, nullptr, TRUE);
}

// The hint as the control's tooltip.
void SetTip(HWND w, const std::string& hint, std::optional<std::string>& last) {
    if (!Changed(last, hint)) return;
    HWND top = GetAncestor(w, GA_ROOT);
    // A single tooltip window per top-level window is kept as a window property. It is created
    // lazily and never for an empty hint.
    HWND tips = reinterpret_cast<HWND>(GetPropA(top, "VkTips"));
    if (!tips) {
        if (hint.empty()) return;
        tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        if (!tips) return;
        SetPropA(top, "VkTips", tips);
    }
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    // TTF_SUBCLASS lets the tooltip watch the control's mouse messages itself. TTF_IDISHWND
    // identifies the tool by the control's handle.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = top;
    tool.uId = reinterpret_cast<UINT_PTR>(w);
    tool.lpszText = const_cast<char*>(hint.c_str());
    // The old tool is always removed first, so a new text replaces it and an empty hint leaves no
    // tooltip.
    SendMessageA(tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    if (!hint.empty()) SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void SetChecked(HWND w, bool checked) {
    const WPARAM state = checked ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageA(w, BM_GETCHECK, 0, 0)) != state) SendMessageA(w, BM_SETCHECK, state, 0);
}

// Items of a list box or combo box, when they changed.
void SetItems(HWND w, const std::vector<std::string>& items, std::vector<std::string>& shown, UINT reset, UINT add) {
    // Any difference, even in one item, clears the control and adds every item again. The cache is
    // then updated so the next refresh with the same items sends nothing.
    if (shown == items) return;
    SendMessageA(w, reset, 0, 0);
    for (const auto& item : items) SendMessageA(w, add, 0, reinterpret_cast<LPARAM>(item.c_str()));
    shown = items;
}

}  // namespace

Binder::~Binder() {
    // Brushes come from the cache in brush(); they are deleted only here.
    for (auto& [color, b] : brushes_) DeleteObject(b);
}

void Binder::add(HWND w, Wired wired, std::function<void()> refresher) {
    // One entry per handle, so binding the same handle again replaces its callbacks while the
    // earlier refresher stays registered.
    controls_[w] = std::move(wired);
    addRefresher(std::move(refresher));
}

// Brushes are cached per colour and shared. Callers such as color() hand them to the system and
// must not delete them.
HBRUSH Binder::brush(Color c) {
    auto it = brushes_.find(c);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(Ref(c));
    brushes_[c] = b;
    return b;
}

void Binder::control(HWND w, const ControlDef& c, Handler click, Handler dblClick, Handler change) {
    Wired wired;
    wired.top = GetAncestor(w, GA_ROOT);
    // Every model alternative converts to ControlBase, which color() reads for colours.
    wired.model = std::visit([](auto* m) -> const ControlBase* { return m; }, c.model);
    auto last = std::make_shared<Last>();
    auto tip = std::make_shared<std::optional<std::string>>();
    switch (c.kind) {
    case Kind::Label:
    case Kind::Panel: {
        // Label and Panel share the refresher and differ only in where the caption lives.
        const std::string* caption = c.kind == Kind::Label ? &std::get<Label*>(c.model)->caption
                                                           : &std::get<Panel*>(c.model)->caption;
        wired.onCommand = [this, click, dblClick](UINT code) {
            if (code == STN_CLICKED && click) invoke(click);
            if (code == STN_DBLCLK && dblClick) invoke(dblClick);
        };
        const ControlBase* m = wired.model;
        add(w, std::move(wired), [w, m, caption, last, tip] {
            if (Changed(last->text, *caption)) SetWindowTextA(w, caption->c_str());
            SetTip(w, m->hint, *tip);
            Common(w, *m, *last);
        });
        break;
    }
    case Kind::Edit: {
        Edit& m = *std::get<Edit*>(c.model);
        // EN_CHANGE is dropped while updating() is true. Otherwise the model takes the control's
        // text before the change handler runs.
        wired.onCommand = [this, w, &m, change](UINT code) {
            if (code != EN_CHANGE || updating()) return;
            m.text = TextOf(w);
            if (change) invoke(change);
        };
        add(w, std::move(wired), [w, &m, last, tip] {
            SetText(w, m.text);
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::Button: {
        const Button& m = *std::get<Button*>(c.model);
        wired.onCommand = [this, click](UINT code) {
            if (code == BN_CLICKED && click) invoke(click);
        };
        add(w, std::move(wired), [w, &m, last, tip] {
            if (Changed(last->text, m.caption)) SetWindowTextA(w, m.caption.c_str());
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::CheckBox:
    case Kind::RadioButton: {
        // A check box toggles itself; a radio button standing alone is toggled here (the program
        // sets and clears it). The model takes the new state before the handler runs.
        CheckBox& m = *std::get<CheckBox*>(c.model);
        const bool radio = c.kind == Kind::RadioButton;
        wired.onCommand = [this, w, &m, click, radio](UINT code) {
            if (code != BN_CLICKED) return;
            // A check box has already toggled itself, so its state is read back from the control.
            // For a lone radio button the model flips instead, which leaves the check to the
            // refresher.
            m.checked = radio ? !m.checked : SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
            invoke(click);
        };
        add(w, std::move(wired), [w, &m, last, tip] {
            if (Changed(last->text, m.caption)) SetWindowTextA(w, m.caption.c_str());
            SetChecked(w, m.checked);
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::RadioGroup: {
        const RadioGroup& m = *std::get<RadioGroup*>(c.model);
        add(w, std::move(wired), [w, &m, last, tip] {
            if (Changed(last->text, m.caption)) SetWindowTextA(w, m.caption.c_str());
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::Memo: {
        Memo& m = *std::get<Memo*>(c.model);
        SendMessageA(w, EM_SETLIMITTEXT, 0, 0);  // the log grows for the whole run
        // What the control shows, as rows of the model.
        auto shown = std::make_shared<std::vector<std::string>>();
        // A read-only memo has no command callback, so nothing the control reports changes its
        // model.
        if (!m.readOnly) {
            // What the user types becomes the model's rows; the control already shows them, so
            // the redraw leaves it (and the caret) alone.
            wired.onCommand = [this, w, &m, change, shown](UINT code) {
                if (code != EN_CHANGE || updating()) return;
                // The control already shows these rows, so storing them in shown makes the next
                // refresh see "unchanged".
                m.lines = EditRows(TextOf(w));
                *shown = m.lines;
                if (change) invoke(change);
            };
        }
        // Memos mostly grow at the end: append what is new instead of setting the whole text.
        add(w, std::move(wired), [w, &m, shown, last, tip] {
            const auto& lines = m.lines;
            const size_t had = shown->size();
            // grown means the shown rows are a prefix of the model's rows. For example, 3 shown
            // and 5 in the model appends rows 4 and 5, while 3 shown and 2 in the model rewrites
            // everything.
            const bool grown = lines.size() >= had && std::equal(shown->begin(), shown->end(), lines.begin());
            if (grown && lines.size() == had) {
                // unchanged
            } else if (grown && had > 0) {
                std::vector<std::string> added(lines.begin() + static_cast<long>(had), lines.end());
                // The line break joins the new rows to the last shown row, which has no trailing
                // break.
                const std::string more = "\r\n" + EditText(added);
                const LRESULT end = SendMessageA(w, WM_GETTEXTLENGTH, 0, 0);
                SendMessageA(w, EM_SETSEL, static_cast<WPARAM>(end), end);
                // The caret is put at the end and the selection replaced there. FALSE keeps the
                // insertion out of the undo buffer.
                SendMessageA(w, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(more.c_str()));
                shown->insert(shown->end(), added.begin(), added.end());
            } else {
                SetWindowTextA(w, EditText(lines).c_str());
                const LRESULT end = SendMessageA(w, WM_GETTEXTLENGTH, 0, 0);
                SendMessageA(w, EM_SETSEL, static_cast<WPARAM>(end), end);
                // After a full rewrite the caret moves to the end and the view scrolls to it, so
                // the newest rows are visible.
                SendMessageA(w, EM_SCROLLCARET, 0, 0);
                *shown = lines;
            }
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::ListBox: {
        ListBox& m = *std::get<ListBox*>(c.model);
        wired.onCommand = [this, w, &m, click, dblClick](UINT code) {
            if (updating()) return;
            if (code == LBN_SELCHANGE) {
                // Both selection changes and double-clicks read the selection back, so the model's
                // index is current before either handler runs.
                m.itemIndex = static_cast<int>(SendMessageA(w, LB_GETCURSEL, 0, 0));
                if (click) invoke(click);
            } else if (code == LBN_DBLCLK) {
                m.itemIndex = static_cast<int>(SendMessageA(w, LB_GETCURSEL, 0, 0));
                if (dblClick) invoke(dblClick);
            }
        };
        auto shown = std::make_shared<std::vector<std::string>>();
        add(w, std::move(wired), [w, &m, shown, last, tip] {
            // Items are put first so the selection below refers to the new items.
            SetItems(w, m.items, *shown, LB_RESETCONTENT, LB_ADDSTRING);
            // An out-of-range index, for example 5 with 3 items, becomes -1, and LB_SETCURSEL with
            // -1 clears the selection.
            const int row = m.itemIndex >= 0 && m.itemIndex < static_cast<int>(m.items.size()) ? m.itemIndex : -1;
            if (SendMessageA(w, LB_GETCURSEL, 0, 0) != row) SendMessageA(w, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::ComboBox: {
        ComboBox& m = *std::get<ComboBox*>(c.model);
        wired.onCommand = [this, w, &m, change](UINT code) {
            if (code != CBN_SELCHANGE || updating()) return;
            const int i = static_cast<int>(SendMessageA(w, CB_GETCURSEL, 0, 0));
            m.itemIndex = i;
            // The text follows the chosen item only for a valid index. change is invoked either
            // way.
            if (i >= 0 && i < static_cast<int>(m.items.size())) m.text = m.items[static_cast<size_t>(i)];
            invoke(change);
        };
        auto shown = std::make_shared<std::vector<std::string>>();
        add(w, std::move(wired), [w, &m, shown, last, tip] {
            SetItems(w, m.items, *shown, CB_RESETCONTENT, CB_ADDSTRING);
            int index = m.itemIndex;
            // With no index the text picks the item. For example, items {"a","b"} with text "b"
            // selects index 1, and text not in the list selects nothing.
            if (index < 0) {
                auto it = std::find(m.items.begin(), m.items.end(), m.text);
                index = it == m.items.end() ? -1 : static_cast<int>(it - m.items.begin());
            }
            if (SendMessageA(w, CB_GETCURSEL, 0, 0) != index) SendMessageA(w, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::Grid: {
        Grid& m = *std::get<Grid*>(c.model);
        wired.onNotify = [this, &m, click, dblClick](const NMHDR& n) {
            if (updating()) return;
            if (n.code == NM_CLICK || n.code == NM_DBLCLK) {
                const auto& act = reinterpret_cast<const NMITEMACTIVATE&>(n);
                // A click on empty space below the rows reports iItem -1 and changes nothing.
                if (act.iItem < 0) return;
                m.row = act.iItem;
                const Handler& h = n.code == NM_CLICK ? click : dblClick;
                if (h) invoke(h);
            } else if (n.code == LVN_ITEMCHANGED) {
                // The keyboard moves the selection too.
                const auto& change = reinterpret_cast<const NMLISTVIEW&>(n);
                if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED)) m.row = change.iItem;
            }
        };
        auto cells = std::make_shared<std::vector<std::vector<std::string>>>();
        auto shape = std::make_shared<std::pair<int, int>>(-1, -1);  // columns, rows shown
        auto widths = std::make_shared<std::vector<int>>();
        add(w, std::move(wired), [w, &m, cells, shape, widths, last, tip] {
            // At least one column is always shown, because items are inserted through column 0.
            const int cols = std::max(m.colCount, 1);
            if (shape->first != cols || *widths != m.colWidths) {
                // Column 0 is deleted until the call fails, which removes every column.
                while (SendMessageA(w, LVM_DELETECOLUMN, 0, 0)) {
                }
                RECT r{};
                GetClientRect(w, &r);
                for (int col = 0; col < cols; ++col) {
                    LVCOLUMNA column{};
                    column.mask = LVCF_WIDTH | LVCF_SUBITEM;
                    column.cx = col < static_cast<int>(m.colWidths.size()) ? m.colWidths[static_cast<size_t>(col)]
                                                                            : (r.right - r.left) / cols;
                    column.iSubItem = col;
                    SendMessageA(w, LVM_INSERTCOLUMNA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&column));
                }
                *widths = m.colWidths;
                shape->first = cols;
                shape->second = -1;  // the rows are put again under the new columns
            }
            if (shape->second != m.rowCount || *cells != m.cells) {
                // Redrawing is switched off while every row is rebuilt, then back on with one full
                // repaint.
                SendMessageA(w, WM_SETREDRAW, FALSE, 0);
                SendMessageA(w, LVM_DELETEALLITEMS, 0, 0);
                for (int row = 0; row < m.rowCount; ++row) {
                    for (int col = 0; col < cols; ++col) {
                        const bool has = row < static_cast<int>(m.cells.size()) &&
                                         col < static_cast<int>(m.cells[static_cast<size_t>(row)].size());
                        // Missing cells show as empty. For example, rowCount 3 with two rows in
                        // cells leaves the third row blank.
                        std::string text = has ? m.cells[static_cast<size_t>(row)][static_cast<size_t>(col)] : "";
                        LVITEMA item{};
                        item.mask = LVIF_TEXT;
                        item.iItem = row;
                        item.iSubItem = col;
                        item.pszText = text.data();
                        // Column 0 inserts the row; the other columns set subitem text on it.
                        SendMessageA(w, col == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                                     reinterpret_cast<LPARAM>(&item));
                    }
                }
                SendMessageA(w, WM_SETREDRAW, TRUE, 0);
                InvalidateRect(w, nullptr, TRUE);
                *cells = m.cells;
                shape->second = m.rowCount;
            }
            const int row = m.row >= 0 && m.row < m.rowCount ? m.row : -1;
            // LVM_GETNEXTITEM from -1 finds the first selected row, or -1 when none is selected.
            const int selected = static_cast<int>(SendMessageA(w, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            if (selected != row) {
                LVITEMA state{};
                state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                state.state = 0;
                // Item index -1 applies the state to all rows, clearing selection and focus before
                // the model's row is selected and scrolled into view.
                SendMessageA(w, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
                if (row >= 0) {
                    state.state = LVIS_SELECTED | LVIS_FOCUSED;
                    SendMessageA(w, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
                    SendMessageA(w, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
                }
            }
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::ProgressBar: {
        const ProgressBar& m = *std::get<ProgressBar*>(c.model);
        add(w, std::move(wired), [w, &m, last, tip] {
            const auto lo = static_cast<int>(SendMessageA(w, PBM_GETRANGE, TRUE, 0));
            const auto hi = static_cast<int>(SendMessageA(w, PBM_GETRANGE, FALSE, 0));
            // The range is set before the position so the new position is measured against the new
            // range.
            if (lo != m.min || hi != m.max) SendMessageA(w, PBM_SETRANGE32, static_cast<WPARAM>(m.min), m.max);
            if (static_cast<int>(SendMessageA(w, PBM_GETPOS, 0, 0)) != m.position)
                SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(m.position), 0);
            SetTip(w, m.hint, *tip);
            Common(w, m, *last);
        });
        break;
    }
    case Kind::Menu:
    case Kind::MenuItem:
        // Menus and menu items are bound through menuItem, not here.
        break;
    }
}

void Binder::radios(std::vector<std::pair<HWND, RadioButton*>> set, std::vector<Handler> clicks) {
    for (size_t i = 0; i < set.size(); ++i) {
        auto [w, m] = set[i];
        Wired wired;
        wired.top = GetAncestor(w, GA_ROOT);
        wired.model = m;
        // Clicks pair with buttons by position; a button past the end of clicks gets an empty
        // handler.
        Handler click = i < clicks.size() ? clicks[i] : Handler{};
        wired.onCommand = [this, set, m, click](UINT code) {
            if (code != BN_CLICKED) return;
            // Each callback holds its own copy of the whole set, so a click checks its own model
            // and unchecks every other model in the group.
            for (auto& [other, model] : set) model->checked = model == m;
            invoke(click);
        };
        auto last = std::make_shared<Last>();
        auto tip = std::make_shared<std::optional<std::string>>();
        add(w, std::move(wired), [w, m, last, tip] {
            if (Changed(last->text, m->caption)) SetWindowTextA(w, m->caption.c_str());
            SetChecked(w, m->checked);
            SetTip(w, m->hint, *tip);
            Common(w, *m, *last);
        });
    }
}

void Binder::menuItem(HWND top, HMENU menu, UINT id, MenuItem& m, Handler click) {
    // Menu commands are keyed by the top-level window and item id; command() finds them when no
    // control handle is given.
    windows_[top].menu[id] = [this, click] { invoke(click); };
    auto last = std::make_shared<Last>();
    auto shortcut = std::make_shared<std::optional<std::string>>();
    addRefresher([top, menu, id, &m, last, shortcut] {
        bool bar = false;
        // text is evaluated apart from the || so the caption comparison runs even when the
        // shortcut changed.
        const bool text = Changed(last->text, m.caption);
        if (Changed(*shortcut, m.shortcut) || text) {
            std::string t = MenuText(m.caption, m.shortcut);
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_STRING;
            info.dwTypeData = t.data();
            SetMenuItemInfoA(menu, id, FALSE, &info);
            bar = true;
        }
        if (Changed(last->enabled, m.enabled)) {
            EnableMenuItem(menu, id, MF_BYCOMMAND | (m.enabled ? MF_ENABLED : MF_GRAYED));
            bar = true;
        }
        // A checked item shows its mark; the handler decides the state, not the click.
        if (Changed(last->checked, m.checked)) CheckMenuItem(menu, id, MF_BYCOMMAND | (m.checked ? MF_CHECKED : MF_UNCHECKED));
        // Only the window's own menu bar needs redrawing, and only for a text or enable change.
        // Check marks show the next time the menu opens.
        if (bar && GetMenu(top) == menu) DrawMenuBar(top);
    });
}

void Binder::window(HWND w, const std::string& caption, bool& visible, WindowHooks hooks) {
    Top& t = windows_[w];
    t.hooks = std::move(hooks);
    // The flag is kept by pointer so close() can clear it; it has to outlive this binding.
    t.visible = &visible;
    auto last = std::make_shared<Last>();
    addRefresher([w, &caption, &visible, last] {
        if (Changed(last->text, caption)) SetWindowTextA(w, caption.c_str());
        // The model is compared with the real visibility, so a window hidden by other means is
        // shown again.
        if ((IsWindowVisible(w) != FALSE) != visible) ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
    });
}

void Binder::surfaceClick(HWND w, Handler click) { windows_[w].surfaceClick = std::move(click); }

void Binder::hints(HWND top, Label& status, std::vector<HintSource> controls) {
    hinting_[top] = Hinting{&status, std::move(controls)};
}

bool Binder::command(HWND top, HWND from, UINT id, UINT code) {
    if (from) {
        auto it = controls_.find(from);
        if (it == controls_.end() || !it->second.onCommand) return false;
        // The callback is copied before it runs, so it survives even if the handler replaces or
        // erases this entry.
        auto fn = it->second.onCommand;  // the handler may rebuild the table
        fn(code);
        return true;
    }
    auto w = windows_.find(top);
    if (w == windows_.end()) return false;
    auto item = w->second.menu.find(id);
    if (item == w->second.menu.end()) return false;
    Handler h = item->second;
    h();
    return true;
}

bool Binder::notify(HWND, const NMHDR& n) {
    auto it = controls_.find(n.hwndFrom);
    if (it == controls_.end() || !it->second.onNotify) return false;
    auto fn = it->second.onNotify;
    fn(n);
    return true;
}

HBRUSH Binder::color(HDC dc, HWND control) {
    auto it = controls_.find(control);
    // A null brush is returned for unknown controls, controls without a model and disabled ones.
    if (it == controls_.end() || !it->second.model) return nullptr;
    if (!IsWindowEnabled(control)) return nullptr;  // the system's disabled look
    const ControlBase& m = *it->second.model;
    char cls[16] = {};
    GetClassNameA(control, cls, sizeof cls);
    // Edits and lists keep their white field; the rest sits on the window's face.
    const bool field =
        lstrcmpiA(cls, "EDIT") == 0 || lstrcmpiA(cls, "LISTBOX") == 0 || lstrcmpiA(cls, "COMBOBOX") == 0;
    const Color background = m.background;
    // A default text colour is drawn as black.
    SetTextColor(dc, Ref(m.color == clDefault ? clBlack : m.color));
    if (background != clDefault) {
        SetBkColor(dc, Ref(background));
        // A set background is painted with the shared cached brush, which the caller must not
        // delete.
        return brush(background);
    }
    const int face = field ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(dc, GetSysColor(face));
    // System colour brushes belong to the system and are not cached here.
    return GetSysColorBrush(face);
}

bool Binder::close(HWND top) {
    auto it = windows_.find(top);
    bool may = true;
    if (it != windows_.end() && it->second.hooks.closeQuery) {
        auto query = it->second.hooks.closeQuery;
        // The query runs through invoke, and its answer is carried out in may. A window with no
        // closeQuery may always close.
        invoke([&] { may = query(); });
    }
    if (!may) return false;
    // The handler may have changed windows_, so the entry is looked up again before it is used.
    it = windows_.find(top);
    if (it != windows_.end() && it->second.visible) *it->second.visible = false;  // closing only hides
    if (it != windows_.end() && it->second.hooks.closed) invoke(it->second.hooks.closed);
    else refresh();
    return true;
}

void Binder::activated(HWND top) {
    auto it = windows_.find(top);
    if (it == windows_.end() || !it->second.hooks.activated) return;
    invoke(it->second.hooks.activated);
}

void Binder::leftClick(HWND top) {
    auto it = windows_.find(top);
    if (it == windows_.end() || !it->second.surfaceClick) return;
    invoke(it->second.surfaceClick);
}

void Binder::mouseMoved(HWND top) {
    auto it = hinting_.find(top);
    if (it == hinting_.end()) return;
    Hinting& h = it->second;
    POINT p{};
    GetCursorPos(&p);
    std::string hint;
    // Only while the mouse is over this window: elsewhere the line is empty.
    HWND under = WindowFromPoint(p);
    // The window under the cursor counts when its root is this top-level window, so a child
    // control under the mouse still counts.
    if (under && GetAncestor(under, GA_ROOT) == top) {
        std::vector<Area> areas;
        for (const HintSource& c : h.controls) {
            RECT r{};
            GetWindowRect(c.hwnd, &r);
            // Rectangles are taken fresh on each move, in screen coordinates like the cursor
            // position, so moved or resized controls are hit correctly.
            areas.push_back(Area{c.name, r, IsWindowVisible(c.hwnd) != FALSE});
        }
        const std::string name = ControlAt(areas, p);
        for (const HintSource& c : h.controls)
            if (c.name == name) hint = *c.hint;
    }
    // The status line is refreshed only when its text actually changes.
    if (h.status->caption == hint) return;
    h.status->caption = hint;
    refresh();
}

void Binder::forget(HWND top) {
    windows_.erase(top);
    hinting_.erase(top);
    // Every control bound under this top-level window is dropped, as found by the top stored in
    // each Wired entry.
    for (auto it = controls_.begin(); it != controls_.end();)
        it = it->second.top == top ? controls_.erase(it) : std::next(it);
}

HWND FindControl(HWND top, const WindowDef& def, const std::string& component) {
    const int id = IdOf(def, component);
    // An id of 0 means no control by that name, so no handle is looked up.
    return id ? GetDlgItem(top, id) : nullptr;
}

}  // namespace vk::win32
