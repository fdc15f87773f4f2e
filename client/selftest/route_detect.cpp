/*
 * Reads the route ping's output for the self-test and rewrites it into "Route: A ->" lines, from
 * which the Internet address is taken. RewriteRecordRoute handles Linux's "RR:" block and
 * RewriteWindowsRoute handles Windows' "word: address ->" block. Both drop the leading hops that
 * are this computer's own or loopback addresses, so the first line shown starts outside.
 * DetectInternetIP then takes the text between the first colon and the arrow. IsDottedAddress and
 * IsPingTarget check text before it is used as an address or passed to ping.
 */
#include "client/selftest/route_detect.h"

#include <algorithm>

namespace vk {

namespace {

// Newline is not listed because lines arrive already split; a carriage return left from Windows
// output is trimmed like a space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The address of one record-route entry: "192.0.2.1", or "name (192.0.2.1)" when ping was
// allowed to look names up; "" for "0.0.0.0", "(truncated route)" and the like.
std::string EntryAddress(const std::string& entry) {
    size_t i = 0;
    while (i < entry.size()) {
        while (i < entry.size() && IsBlank(entry[i])) ++i;
        size_t end = i;
        while (end < entry.size() && !IsBlank(entry[end])) ++end;
        std::string word = entry.substr(i, end - i);
        if (word.size() > 2 && word.front() == '(' && word.back() == ')') word = word.substr(1, word.size() - 2);
        if (IsDottedAddress(word)) return word == "0.0.0.0" ? std::string() : word;
        i = end;
    }
    return {};
}

bool IsOwn(const std::string& address, const std::vector<std::string>& own) {
    // Every loopback address counts as own, even when it is not in the list.
    if (address.rfind("127.", 0) == 0) return true;
    return std::find(own.begin(), own.end(), address) != own.end();
}

// One entry of Windows' route: an address, then " ->" unless it is the last. False for any
// other text.
bool WindowsRouteEntry(const std::string& text, std::string& address, bool& arrow) {
    std::string t = Trim(text);
    arrow = t.size() >= 2 && t.compare(t.size() - 2, 2, "->") == 0;
    if (arrow) t = Trim(t.substr(0, t.size() - 2));
    address = t;
    return IsDottedAddress(t);
}

// The head of Windows' route: one word, a colon, and the first entry.
bool WindowsRouteHead(const std::string& line, std::string& prefix, std::string& address, bool& arrow) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    const std::string word = Trim(line.substr(0, colon));
    if (word.empty()) return false;
    for (char c : word)
        if (IsBlank(c) || (c >= '0' && c <= '9') || c == '.') return false;
    if (!WindowsRouteEntry(line.substr(colon + 1), address, arrow)) return false;
    // Kept with one space after the colon, so the rewritten first line lines up as in the
    // original.
    prefix = line.substr(0, colon + 1) + " ";
    return true;
}

}  // namespace

std::optional<std::string> DetectInternetIP(const std::vector<std::string>& lines) {
    // Stops one line short, so a route that appears only on the last line is not reported.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& s = lines[i];
        const size_t colon = s.find(':');
        const size_t arrow = s.find("->");
        if (colon == std::string::npos || arrow == std::string::npos || colon > arrow) continue;
        const size_t start = colon + 2;
        const size_t end = arrow >= 1 ? arrow - 1 : 0;  // the character before the arrow is left out
        return start < end && start <= s.size() ? s.substr(start, end - start) : std::string();
    }
    return std::nullopt;
}

std::vector<std::string> RewriteRecordRoute(const std::vector<std::string>& lines,
                                            const std::vector<std::string>& own) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string head = Trim(lines[i]);
        // Only a line whose trimmed text begins with "RR:" opens a block; every other line passes
        // through unchanged.
        if (head.rfind("RR:", 0) != 0) {
            out.push_back(lines[i]);
            continue;
        }
        // The block: the "RR:" line and the indented lines under it.
        size_t end = i + 1;
        // The block ends at an empty line, an unindented line, or a line holding only blanks.
        while (end < lines.size() && !lines[end].empty() && IsBlank(lines[end][0]) && !Trim(lines[end]).empty())
            ++end;
        std::vector<std::string> route;
        bool outside = false;
        for (size_t j = i; j < end; ++j) {
            const std::string address = EntryAddress(j == i ? head.substr(3) : lines[j]);
            if (address.empty()) continue;
            // Own hops are skipped only before the first outside hop; after it every address is
            // kept, own ones included.
            if (!outside && IsOwn(address, own)) continue;
            route.push_back(route.empty() ? "    Route: " + address + " ->" : "           " + address + " ->");
            outside = true;
        }
        if (route.empty()) {
            // When every hop is own or none can be read, the block is kept exactly as ping printed
            // it.
            out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            out.insert(out.end(), route.begin(), route.end());
        }
        // Resumes after the block, because the loop's ++i lands on end.
        i = end - 1;
    }
    return out;
}

std::vector<std::string> RewriteWindowsRoute(const std::vector<std::string>& lines,
                                             const std::vector<std::string>& own) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string prefix, address;
        bool arrow = false;
        if (!WindowsRouteHead(lines[i], prefix, address, arrow)) {
            out.push_back(lines[i]);
            continue;
        }
        std::vector<std::string> route{address};
        size_t end = i + 1;
        // A continuation line is taken only while the previous entry ended in an arrow, and it
        // must be indented.
        while (arrow && end < lines.size() && !lines[end].empty() && IsBlank(lines[end][0]) &&
               WindowsRouteEntry(lines[end], address, arrow)) {
            route.push_back(address);
            ++end;
        }
        size_t first = 0;
        while (first < route.size() && (IsOwn(route[first], own) || route[first] == "0.0.0.0")) ++first;
        const std::string indent(prefix.size(), ' ');
        // The first hop is already outside, so the lines are copied unchanged.
        if (first == 0) {
            out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
        } else if (first == route.size()) {
            // When every hop is own, all are kept without arrows, so DetectInternetIP reads no
            // address from them.
            for (size_t j = 0; j < route.size(); ++j) out.push_back((j == 0 ? prefix : indent) + route[j]);
        } else {
            for (size_t j = first; j < route.size(); ++j)
                out.push_back((j == first ? prefix : indent) + route[j] + " ->");
        }
        i = end - 1;
    }
    return out;
}

bool IsDottedAddress(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t digits = 0;
        int value = 0;
        // At most four digits are read, so a longer run fails the three-digit test instead of
        // overflowing value.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

bool IsPingTarget(const std::string& text) {
    // 253 characters is the longest a host name's text may be.
    if (text.empty() || text.size() > 253) return false;
    if (IsDottedAddress(text)) return true;
    size_t label = 0;
    char prev = '.';
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '.') {
            // Rejects empty labels and labels that end in a hyphen. A leading dot fails too,
            // because label starts at zero.
            if (label == 0 || prev == '-') return false;
            label = 0;
        } else if (alnum || c == '-') {
            if (c == '-' && label == 0) return false;
            // Each label may have at most 63 characters.
            if (++label > 63) return false;
        } else {
            return false;
        }
        prev = c;
    }
    return prev != '-';  // a last label, or the root's dot after one
}

}  // namespace vk
