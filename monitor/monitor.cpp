/*
 * Formats printf-style text into a fixed stack buffer and routes it to the console sink, the error
 * sink, the CSV event log or the JSON event log. Each writer does nothing when its sink or file is
 * null. The clock helpers turn a second into local-time texts and keep the last HH:MM:SS in the
 * Monitor for freshTime. The file helpers go through the Io hooks when those are set, and
 * otherwise use the files in io.dir.
 */
#include "monitor/monitor.h"

#include "monitor/local_time.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file_write.h"

namespace vkst {

// -1 marks every address hash as having no cached slot until a lookup fills it in.
Monitor::Monitor() { slotCache.fill(-1); }

// The Monitor owns both log files and closes only those that were opened.
Monitor::~Monitor() {
    if (log) std::fclose(log);
    if (json) std::fclose(json);
}

namespace {

// Formats into a fixed buffer: no allocation on the packet path. Texts longer than the buffer
// are cut (the longest line, a chat report, is far shorter).
struct Formatted {
    char text[2048];
    int length;
};

// vsnprintf returns the length the text would have had without cutting. The clamp keeps length
// within the buffer: a 3000-character text gives 2047, and an encoding error gives 0.
void vformat(Formatted& f, const char* fmt, va_list ap) {
    int n = std::vsnprintf(f.text, sizeof f.text, fmt, ap);
    if (n < 0) n = 0;
    f.length = n < static_cast<int>(sizeof f.text) ? n : static_cast<int>(sizeof f.text) - 1;
}

}  // namespace

void say(Monitor& m, const char* fmt, ...) {
    Formatted f;
    va_list ap;
    va_start(ap, fmt);
    vformat(f, fmt, ap);
    va_end(ap);
    if (m.io.out) m.io.out->write(std::string_view(f.text, f.length));
}

void sayErr(Monitor& m, const char* fmt, ...) {
    Formatted f;
    va_list ap;
    va_start(ap, fmt);
    vformat(f, fmt, ap);
    va_end(ap);
    if (m.io.err) m.io.err->write(std::string_view(f.text, f.length));
}

// CR LF on every platform, and a flush at every line end so that a crash loses no event.
void logText(Monitor& m, std::string_view text) {
    if (!m.log) return;
    size_t start = 0;
    // Each '\n' ends a line, and a '\r' just before it is dropped, so both "a\n" and "a\r\n" are
    // written as "a\r\n".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        std::fwrite(text.data() + start, 1, end - start, m.log);
        std::fwrite("\r\n", 1, 2, m.log);
        std::fflush(m.log);
        start = i + 1;
    }
    // Text after the last '\n' is written with no line end and no flush. The next call continues
    // the same line, which is how eventPrefix and a body join.
    if (start < text.size()) std::fwrite(text.data() + start, 1, text.size() - start, m.log);
}

void logf(Monitor& m, const char* fmt, ...) {
    Formatted f;
    va_list ap;
    va_start(ap, fmt);
    vformat(f, fmt, ap);
    va_end(ap);
    logText(m, std::string_view(f.text, f.length));
}

void eventPrefix(Monitor& m, const char* timeText, const char* ip, int port) {
    logf(m, "%s, %s, %d,", timeText, ip, port);
}

void eventLine(Monitor& m, const char* timeText, const char* ip, int port, const char* bodyFmt,
               ...) {
    // The prefix ends without '\n', so the body lands on the same CSV line. It is flushed when the
    // body's own '\n' arrives.
    eventPrefix(m, timeText, ip, port);
    Formatted f;
    va_list ap;
    va_start(ap, bodyFmt);
    vformat(f, bodyFmt, ap);
    va_end(ap);
    logText(m, std::string_view(f.text, f.length));
}

int64_t systemNow(Monitor& m) {
    // Falls back to std::time when no clock is injected.
    return m.io.clock ? static_cast<int64_t>(m.io.clock->now()) : static_cast<int64_t>(std::time(nullptr));
}

namespace {

void two(char* out, int v) {
    // Keeps the last two decimal digits of the magnitude: 2024 gives "24" and -5 gives "05".
    unsigned u = static_cast<unsigned>(v < 0 ? -v : v) % 100u;
    out[0] = static_cast<char>('0' + u / 10);
    out[1] = static_cast<char>('0' + u % 10);
}

void threeFields(char out[9], int a, int b, int c, char sep) {
    two(out, a);
    out[2] = sep;
    two(out + 3, b);
    out[5] = sep;
    two(out + 6, c);
    out[8] = '\0';
}

}  // namespace

void timeText(int64_t second, char out[9]) {
    std::tm tm = localOf(second);
    threeFields(out, tm.tm_hour, tm.tm_min, tm.tm_sec, ':');
}

void dateText(int64_t second, char out[9]) {
    std::tm tm = localOf(second);
    // tm_year counts from 1900, so 124 gives "24", and tm_mon is zero-based.
    threeFields(out, tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, '/');
}

void fillTimeCache(Monitor& m, int64_t second) {
    timeText(second, m.timeCacheText);
    m.timeCacheSecond = second;
}

std::string isoTime(int64_t second) {
    std::tm tm = localOf(second);
    char text[96];
    // The offset is split into a sign and a magnitude. For example, -16200 gives off 16200, so
    // 16200/3600 = 4 and 16200/60%60 = 30, written as "-04:30".
    long off = utcOffsetOf(second, tm) % 86400;
    const char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 3600, off / 60 % 60);
    return text;
}

// Every byte stays: control bytes, DEL and the 8-bit characters of the game's texts become
// \u00XX (the byte as a Latin-1 code point), so the line is plain ASCII and cannot be split.
void appendJsonString(std::string& out, std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : bytes) {
        const auto c = static_cast<uint8_t>(ch);
        // Only the quote and the backslash get a backslash escape. Every other printable ASCII
        // byte is copied as is.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void jsonEvent(Monitor& m, int64_t second, const char* event, std::string_view detail, const char* ip, int port,
               std::string_view name, int slot) {
    if (!m.json) return;
    std::string line;
    line.reserve(160);
    line += "{\"time\":\"";
    line += isoTime(second);
    line += "\",\"event\":";
    appendJsonString(line, event);
    line += ",\"detail\":";
    appendJsonString(line, detail);
    line += ",\"address\":";
    appendJsonString(line, ip ? ip : "");
    line += ",\"port\":";
    line += std::to_string(port);
    line += ",\"name\":";
    // A view with null data means there is no name and writes null. An empty but non-null view
    // writes "".
    if (name.data())
        appendJsonString(line, name);
    else
        line += "null";
    line += ",\"session\":";
    line += slot >= 0 ? std::to_string(slot) : "null";
    line += "}\n";
    // Each object is flushed at once, so a crash keeps every finished line.
    std::fwrite(line.data(), 1, line.size(), m.json);
    std::fflush(m.json);
}

void jsonSessionEvent(Monitor& m, int64_t second, int slot, const char* event, const char* detailFmt, ...) {
    // An out-of-range slot writes nothing, so sessions is never indexed outside the table.
    if (!m.json || slot < 0 || slot >= kSlots) return;
    Formatted f;
    va_list ap;
    va_start(ap, detailFmt);
    vformat(f, detailFmt, ap);
    va_end(ap);
    const Session& s = m.sessions[slot];
    jsonEvent(m, second, event, std::string_view(f.text, f.length), s.ipText, s.port, s.wireName, slot);
}

void jsonMessageEvent(Monitor& m, const char* event, std::string_view detail) {
    if (!m.json) return;
    const PacketContext& p = m.pkt;
    // When the source has no session, name keeps its null data and slot stays -1, so both are
    // written as null.
    const int slot = findSession(m, p.srcIp, p.srcPort);
    std::string_view name;
    if (slot >= 0) name = m.sessions[slot].wireName;
    jsonEvent(m, p.eventSecond, event, detail, p.srcIp, p.srcPort, name, slot);
}

std::string pathIn(const Monitor& m, const char* name) {
    // With no directory set, the bare name opens relative to the current directory.
    if (m.io.dir.empty()) return name;
    return m.io.dir + "/" + name;
}

std::FILE* openIn(const Monitor& m, const char* name, const char* mode) {
    // The openFile hook gets the bare name, while the default fopen gets the path joined with
    // io.dir. replaceIn and removeIn follow the same rule.
    return m.io.openFile ? m.io.openFile(name, mode) : std::fopen(pathIn(m, name).c_str(), mode);
}

void replaceIn(const Monitor& m, const char* name, const std::string& text) {
    if (m.io.replaceFile)
        m.io.replaceFile(name, text);
    else
        vk::WriteFileWhole(pathIn(m, name), text);
}

void removeIn(const Monitor& m, const char* name) {
    if (m.io.removeFile)
        m.io.removeFile(name);
    else
        std::remove(pathIn(m, name).c_str());
}

}  // namespace vkst
