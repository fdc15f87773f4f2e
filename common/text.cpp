/*
 * Byte-wise text helpers: case folding and comparisons that change only ASCII letters, line
 * splitting, printable escaping, and a line order built from a table of primary weights made once
 * at start-up. ContainsNoCase finds candidate places with memchr before comparing the rest, and
 * CompareLines compares in two passes, the weighted characters first and the hyphens and
 * apostrophes only on a tie.
 */
#include "common/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace vk {

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerAscii(c);
    return r;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // There is at most one line more than there are LFs.
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        // Only a CR right before the LF is removed, so a CR LF ending counts like LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // A final LF ends the loop without adding an empty line: "a\nb\n" gives "a" and "b",
        // "a\n\nb" gives "a", "" and "b", and an empty text gives no lines.
        start = end + 1;
    }
    return lines;
}

std::string EscapeBytes(std::string_view s, const char* lineBreak) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (lineBreak && (c == '\r' || c == '\n')) {
            // A CR LF pair writes a single lineBreak: "a\r\nb" with "|" becomes "a|b".
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += lineBreak;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Bytes below 0x20 and from 0x7F up become \x and two upper-case hex digits: 0x07
            // becomes \x07.
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool ContainsNoCase(std::string_view s, std::string_view part) {
    // An empty part is found in every text.
    if (part.empty()) return true;
    if (part.size() > s.size()) return false;
    // Only where the first byte matches, in either case, is the rest compared: memchr skips the
    // other places, so a long line costs about one pass, not one pass per byte.
    const char lower = LowerAscii(part[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const char* const begin = s.data();
    const char* const last = begin + (s.size() - part.size());  // the last place part can begin
    const auto next = [&](const char* from, char c) {
        // The search covers from through last inclusive; last + 1 stands for no further match.
        const void* at = std::memchr(from, c, static_cast<size_t>(last - from) + 1);
        return at ? static_cast<const char*>(at) : last + 1;
    };
    const char* atLower = next(begin, lower);
    // For a byte that is not a letter both cases are the same byte, so one search serves both.
    const char* atUpper = lower == upper ? atLower : next(begin, upper);
    for (;;) {
        const char* at = std::min(atLower, atUpper);
        if (at > last) return false;
        if (EqualsNoCase(std::string_view(at + 1, part.size() - 1), part.substr(1))) return true;
        // Only the search that found this place moves on; the other keeps its later hit.
        if (at == atLower) atLower = next(at + 1, lower);
        if (at == atUpper) atUpper = lower == upper ? atLower : next(at + 1, upper);
    }
}

namespace {

// Primary weight of each byte; 0 = no primary weight (hyphen, apostrophe).
std::array<uint16_t, 256> MakeWeights() {
    std::array<uint16_t, 256> w{};
    uint16_t next = 1;
    // Control bytes 1 to 0x1F take the first weights and NUL follows them; then come the listed
    // punctuation, the digits, each letter with one weight for both cases, and the bytes from 0x7F
    // on, each one above the last.
    for (int c = 1; c < 0x20; ++c) w[c] = next++;
    w[0] = next++;
    for (char c : std::string_view(" !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>")) w[static_cast<uint8_t>(c)] = next++;
    for (int c = '0'; c <= '9'; ++c) w[c] = next++;
    for (int c = 'a'; c <= 'z'; ++c) {
        w[c] = next;
        w[c - 'a' + 'A'] = next++;
    }
    for (int c = 0x7F; c < 256; ++c) w[c] = next++;
    // With no weight, the primary pass steps over hyphens and apostrophes.
    w['-'] = 0;
    w['\''] = 0;
    return w;
}

const std::array<uint16_t, 256> kWeights = MakeWeights();

}  // namespace

int CompareLines(std::string_view a, std::string_view b) {
    // Primary level: the weighted characters, ignoring hyphens and apostrophes.
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && kWeights[static_cast<uint8_t>(a[i])] == 0) ++i;
        while (j < b.size() && kWeights[static_cast<uint8_t>(b[j])] == 0) ++j;
        if (i == a.size() || j == b.size()) break;
        uint16_t wa = kWeights[static_cast<uint8_t>(a[i])], wb = kWeights[static_cast<uint8_t>(b[j])];
        // Case plays no part here: "Ab" and "aB" reach the end equal and, having no hyphens or
        // apostrophes, compare 0.
        if (wa != wb) return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one line runs out first, the longer one sorts after: "ab" before "abc".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Tie: compare the hyphens and apostrophes by their position and kind.
    i = j = 0;
    for (;;) {
        while (i < a.size() && kWeights[static_cast<uint8_t>(a[i])] != 0) ++i;
        while (j < b.size() && kWeights[static_cast<uint8_t>(b[j])] != 0) ++j;
        if (i == a.size() || j == b.size()) break;
        // Positions count in the whole line, so a mark found earlier sorts first; at the same
        // position an apostrophe sorts before a hyphen.
        if (i != j) return i < j ? -1 : 1;
        if (a[i] != b[j]) return a[i] == '\'' ? -1 : 1;
        ++i;
        ++j;
    }
    // "ab" against "a-b" ties in the first pass; here "ab" has no mark, so its scan ends first and
    // it sorts before "a-b".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace vk
