/*
 * Shows a BoxRequest with MessageBoxA. The requested button set is matched to one of the fixed
 * system layouts, and the default button and icon become type flags. A thread-local hook moves the
 * box when a position is asked for, and the result is mapped back to a BoxButton, with a dismissal
 * answered by the default when no Cancel was offered.
 */
#include "client/win32/win32_dialogs.h"

#include <algorithm>
#include <vector>

namespace vk::win32 {

namespace {

struct Layout {
    UINT type;
    std::vector<BoxButton> order;  // the buttons as the box shows them, left to right
};

const Layout kLayouts[] = {
    {MB_OK, {BoxButton::Ok}},
    {MB_OKCANCEL, {BoxButton::Ok, BoxButton::Cancel}},
    {MB_YESNO, {BoxButton::Yes, BoxButton::No}},
    {MB_YESNOCANCEL, {BoxButton::Yes, BoxButton::No, BoxButton::Cancel}},
    {MB_RETRYCANCEL, {BoxButton::Retry, BoxButton::Cancel}},
    {MB_ABORTRETRYIGNORE, {BoxButton::Abort, BoxButton::Retry, BoxButton::Ignore}},
};

const Layout& LayoutOf(const BoxRequest& box) {
    // Sets are compared sorted, so the order in the request does not matter: {No, Yes} matches
    // MB_YESNO. An empty request means Ok only.
    std::vector<BoxButton> wanted = box.buttons.empty() ? std::vector<BoxButton>{BoxButton::Ok} : box.buttons;
    std::sort(wanted.begin(), wanted.end());
    for (const Layout& l : kLayouts) {
        std::vector<BoxButton> has = l.order;
        std::sort(has.begin(), has.end());
        if (has == wanted) return l;
    }
    // No such box: the smallest one with the default button.
    for (const Layout& l : kLayouts)
        if (std::find(l.order.begin(), l.order.end(), box.defaultButton) != l.order.end()) return l;
    // When no layout holds the default either, a plain OK box is shown.
    return kLayouts[0];
}

// Moves the box to the asked position once it has placed itself (MessageBoxA takes no
// position): right after its WM_INITDIALOG.
thread_local POINT t_place{-1, -1};
// Set only while show() waits in MessageBoxA; PlaceBox passes each call on through it to the next
// hook.
thread_local HHOOK t_hook = nullptr;

LRESULT CALLBACK PlaceBox(int code, WPARAM wp, LPARAM lp) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lp);
    char cls[16] = {};
    // A negative x means no placement is pending; it is reset after one move, so later dialogs of
    // the thread stay where the system puts them.
    if (code == HC_ACTION && call->message == WM_INITDIALOG && t_place.x >= 0 &&
        GetClassNameA(call->hwnd, cls, sizeof cls) && lstrcmpA(cls, "#32770") == 0) {
        SetWindowPos(call->hwnd, nullptr, t_place.x, t_place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        t_place = POINT{-1, -1};
    }
    return CallNextHookEx(t_hook, code, wp, lp);
}

}  // namespace

UINT BoxType(const BoxRequest& box) {
    const Layout& l = LayoutOf(box);
    UINT type = l.type;
    const auto at = std::find(l.order.begin(), l.order.end(), box.defaultButton);
    // A default outside the chosen layout falls back to the first button.
    const size_t index = at == l.order.end() ? 0 : static_cast<size_t>(at - l.order.begin());
    // E.g. Yes/No/Cancel with default No gives index 1, so MB_DEFBUTTON2.
    type |= index == 1 ? MB_DEFBUTTON2 : index == 2 ? MB_DEFBUTTON3 : MB_DEFBUTTON1;
    switch (box.kind) {
    case BoxKind::Information: type |= MB_ICONINFORMATION; break;
    case BoxKind::Warning: type |= MB_ICONWARNING; break;
    case BoxKind::Error: type |= MB_ICONERROR; break;
    case BoxKind::Confirmation: type |= MB_ICONQUESTION; break;
    }
    // Modal to every window of the program, as the program's boxes are.
    return type | MB_TASKMODAL | MB_SETFOREGROUND;
}

BoxButton ButtonOf(int result) {
    switch (result) {
    case IDOK: return BoxButton::Ok;
    case IDCANCEL: return BoxButton::Cancel;
    case IDYES: return BoxButton::Yes;
    case IDNO: return BoxButton::No;
    case IDABORT: return BoxButton::Abort;
    case IDRETRY: return BoxButton::Retry;
    case IDIGNORE: return BoxButton::Ignore;
    // Any other result, such as 0 on failure, counts as Cancel.
    default: return BoxButton::Cancel;
    }
}

std::string BoxText(const std::string& text) {
    std::string t;
    t.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // The same conversion as for memo rows: CR, LF and CR LF each become one CR LF.
        if (text[i] == '\r' || text[i] == '\n') {
            t += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            t += text[i];
        }
    }
    return t;
}

BoxButton Win32Dialogs::show(const BoxRequest& box) {
    // With answerWithDefaults set, no box appears and the default is returned at once.
    if (answerWithDefaults) return box.defaultButton;
    if (beforeShow) beforeShow();
    const UINT type = BoxType(box);
    if (box.x >= 0 && box.y >= 0) {
        t_place = POINT{box.x, box.y};
        // The hook is installed for this thread only and before the box exists, so it sees the
        // box's WM_INITDIALOG.
        t_hook = SetWindowsHookExA(WH_CALLWNDPROCRET, PlaceBox, nullptr, GetCurrentThreadId());
    }
    const int result = MessageBoxA(nullptr, BoxText(box.text).c_str(), box.caption.c_str(), type);
    if (t_hook) {
        UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
    // Reset even when the hook never fired, so a pending position cannot reach a later box.
    t_place = POINT{-1, -1};
    const BoxButton pressed = ButtonOf(result);
    // Closing the box answers like its Cancel-like button, else the default.
    if (result == IDCANCEL && std::find(box.buttons.begin(), box.buttons.end(), BoxButton::Cancel) == box.buttons.end())
        return box.defaultButton;
    return pressed;
}

}  // namespace vk::win32
