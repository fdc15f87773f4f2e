/*
 * Converts between a memo's entries and an edit control's CR LF text, builds menu captions with a
 * tab before the shortcut, and parses shortcut strings into ACCEL entries.
 */
#include "client/win32/native_text.h"

#include <cctype>

namespace vk::win32 {

namespace {

void AppendRows(std::string& out, const std::string& entry) {
    for (size_t i = 0; i < entry.size(); ++i) {
        char c = entry[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // CR LF is consumed as one row end, so "a\r\nb" gets one break, not two; a lone CR or
            // LF also becomes CR LF.
            if (c == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string EditText(const std::vector<std::string>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Separators go only between entries: two entries give one CR LF, and no entries give an
        // empty text.
        if (i) out += "\r\n";
        AppendRows(out, entries[i]);
    }
    return out;
}

std::vector<std::string> EditRows(const std::string& text) {
    // Starts with one empty row, so an empty text yields one empty row and a trailing row end
    // yields an empty last row, e.g. "a\r\n" gives {"a", ""}.
    std::vector<std::string> rows(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.emplace_back();
        } else {
            rows.back() += c;
        }
    }
    return rows;
}

std::string MenuText(const std::string& caption, const std::string& shortcut) {
    return shortcut.empty() ? caption : caption + "\t" + shortcut;
}

bool ParseShortcut(const std::string& shortcut, WORD command, ACCEL& out) {
    BYTE flags = FVIRTKEY;
    std::string rest = shortcut;
    for (;;) {
        size_t plus = rest.find('+');
        // A '+' at the end is taken as the key, not a separator: "Ctrl++" leaves "+" as the key,
        // which is then rejected as neither alphanumeric nor an F key.
        if (plus == std::string::npos || plus + 1 >= rest.size()) break;
        const std::string modifier = Lower(rest.substr(0, plus));
        if (modifier == "ctrl") flags |= FCONTROL;
        else if (modifier == "shift") flags |= FSHIFT;
        else if (modifier == "alt") flags |= FALT;
        else return false;
        rest = rest.substr(plus + 1);
    }
    WORD key = 0;
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        // Letters are upper-cased, because their virtual-key codes equal the upper-case ASCII
        // letters; digits equal their ASCII codes as they are.
        key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(rest[0])));
    } else if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f')) {
        int n = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
            n = n * 10 + (rest[i] - '0');
        }
        if (n < 1 || n > 12) return false;
        // F-key codes are consecutive, so "F5" gives VK_F1 + 4.
        key = static_cast<WORD>(VK_F1 + n - 1);
    } else {
        return false;
    }
    out.fVirt = flags;
    out.key = key;
    out.cmd = command;
    return true;
}

}  // namespace vk::win32
