#pragma once
// Ties the form models to native controls. Each bind call registers how the control is redrawn
// from its model and what its notifications (WM_COMMAND, WM_NOTIFY) do to the model and which
// handler they run. Every handler runs through invoke(), which redraws all bound controls
// afterwards: the logic only changes models, the controls follow.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/binder_base.h"
#include "client/core/controls.h"
#include "client/core/window_def.h"

namespace vk::win32 {

using Handler = std::function<void()>;

class Binder : public BinderBase {
public:
    ~Binder() override;

    // The user's session ends (WM_ENDSESSION): the program is ended right after this returns.
    std::function<void()> onSessionEnd;

    // A control made from its definition. Handlers may be empty.
    void control(HWND w, const ControlDef& c, Handler click, Handler dblClick, Handler change);
    // Radio buttons that exclude each other: a click checks its model and clears the others.
    void radios(std::vector<std::pair<HWND, RadioButton*>> set, std::vector<Handler> clicks);
    // An item of a window's menu; `top` is redrawn when the menu bar changes.
    void menuItem(HWND top, HMENU menu, UINT id, MenuItem& m, Handler click);
    // A top-level window: its caption and visibility, closing (WM_CLOSE) and activation.
    void window(HWND w, const std::string& caption, bool& visible, WindowHooks hooks);
    // A click on a window's own surface.
    void surfaceClick(HWND w, Handler click);
    // The status line of a window that shows the hint of the control under the mouse.
    struct HintSource {
        std::string name;
        HWND hwnd;
        const std::string* hint;
    };
    void hints(HWND top, Label& status, std::vector<HintSource> controls);

    // ---- from the window procedure of a form ----
    // WM_COMMAND from a control (from != null) or a menu item or accelerator (from null).
    bool command(HWND top, HWND from, UINT id, UINT code);
    bool notify(HWND top, const NMHDR& n);
    // WM_CTLCOLOR...: the brush to paint with, or null for the system's own look (a disabled
    // control keeps it, whatever colour the program gave it).
    HBRUSH color(HDC dc, HWND control);
    bool close(HWND top);      // WM_CLOSE; true when the window may go (it is hidden, never destroyed)
    void activated(HWND top);  // after a WM_ACTIVATE that activates
    void leftClick(HWND top);  // WM_LBUTTONUP on the window's surface
    // The mouse moved or left: the status line of the window under it follows.
    void mouseMoved(HWND top);
    // A window destroyed: forget it and its controls.
    void forget(HWND top);

    bool hasWindow(HWND top) const { return windows_.count(top) != 0; }

private:
    struct Wired {
        HWND top = nullptr;
        const ControlBase* model = nullptr;
        std::function<void(UINT code)> onCommand;
        std::function<void(const NMHDR&)> onNotify;
    };
    struct Hinting {
        Label* status = nullptr;
        std::vector<HintSource> controls;
    };
    struct Top {
        WindowHooks hooks;
        bool* visible = nullptr;
        Handler surfaceClick;
        std::map<UINT, Handler> menu;  // by item id
    };

    void add(HWND w, Wired wired, std::function<void()> refresher);
    HBRUSH brush(Color c);

    std::map<HWND, Wired> controls_;
    std::map<HWND, Top> windows_;
    std::map<HWND, Hinting> hinting_;
    std::map<Color, HBRUSH> brushes_;
};

// The control of a built window by its component name (null when it has none).
HWND FindControl(HWND top, const WindowDef& def, const std::string& component);

}  // namespace vk::win32
