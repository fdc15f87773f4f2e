#pragma once
// The program's texts as native controls take them: a memo's entries as one edit text with
// CR LF row ends (and typed text back into rows), a menu item's caption with its shortcut, and
// a shortcut ("Ctrl+L") as an accelerator.
#include <windows.h>

#include <string>
#include <vector>

namespace vk::win32 {

// Entries joined by CR LF; a CR, LF or CR LF inside an entry is one row end.
std::string EditText(const std::vector<std::string>& entries);
// The rows of an edit control's text (split at CR LF, a lone CR or LF).
std::vector<std::string> EditRows(const std::string& text);
// "Listen" + "Ctrl+L" -> "Listen\tCtrl+L".
std::string MenuText(const std::string& caption, const std::string& shortcut);
// Ctrl, Shift and Alt with a letter, a digit or F1..F12; false for anything else.
bool ParseShortcut(const std::string& shortcut, WORD command, ACCEL& out);

}  // namespace vk::win32
