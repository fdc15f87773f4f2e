/*
 * Turns a VKST event log into HTML match reports. parseLog walks the text line by line: header
 * lines open a RunBuilder; server, listening, warning and shutdown lines fill in the current run;
 * event lines are split into columns, assigned to a player by address and port, and kept as marks,
 * counts and blocks. finish then fixes each run's length. All times are seconds since the run
 * began, counting midnight crossings. renderHtml and renderTimeline write into one reserved string
 * through Page, and the SVG timeline gives each player a row and places each mark at its time.
 */
#include "tools/vkreport/report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <string_view>
#include <type_traits>

namespace vkreport {

namespace {

// Only these names, found twice in adjacent columns, mark a line as an event.
const std::set<std::string>& knownEvents() {
    static const std::set<std::string> k{
        "NEW SESSION", "BLOCK",     "UNBLOCK",   "CLOSE SESSION", "LAG",         "SPEEDER",   "FREEZE",
        "OBSERVE",     "GR-EVENT",  "CHECKSUM",  "BAD CHECK",     "REPAIR",      "ENTER REPAIR", "WALL RIDE",
        "BAD_CHAT",    "SMOKE",     "DAMAGE",    "DROME LOC",     "BAD DROME LOC"};
    return k;
}

// Splits on ", " only: "a, b,c" gives "a" and "b,c", and a line without that separator stays one
// column.
std::vector<std::string> splitColumns(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0, at;
    while ((at = line.find(", ", start)) != std::string::npos) {
        out.push_back(line.substr(start, at - start));
        start = at + 2;
    }
    out.push_back(line.substr(start));
    return out;
}

bool digits(const std::string& s) {
    // At most five digits, so the later std::stoi stays within int range.
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// HH:MM:SS as seconds of the day, or -1.
int64_t secondsOfDay(const std::string& t) {
    // "01:02:03" gives 3723; a second of 60 is let through.
    if (t.size() != 8 || t[2] != ':' || t[5] != ':') return -1;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (t[i] < '0' || t[i] > '9') return -1;
    int h = (t[0] - '0') * 10 + t[1] - '0', m = (t[3] - '0') * 10 + t[4] - '0', s = (t[6] - '0') * 10 + t[7] - '0';
    if (h > 23 || m > 59 || s > 60) return -1;
    return h * 3600 + m * 60 + s;
}

// The text after `key` up to the next " - " or ",", or "".
std::string field(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // In "Time: 10:00:00, x" the key "Time: " yields "10:00:00"; when neither delimiter follows,
    // the minimum of the two npos values is npos and the rest of the line is taken.
    size_t end = std::min(line.find(" - ", at), line.find(',', at));
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A shown text for warnings on the terminal: control bytes as '?', at most 60 bytes.
std::string shownText(const std::string& s) {
    std::string out = s.substr(0, 60);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out + (s.size() > 60 ? "..." : "");
}

struct RunBuilder {
    Run run;
    int64_t startSod = -1;   // seconds of the day when the run began
    // A run that starts at 23:59:50 (86390) followed by a line at 00:00:10 (10) has 10 + 43200 <
    // 86390, so dayOffset becomes 86400 and the time is 10 + 86400 - 86390 = 20.
    int64_t dayOffset = 0;   // days passed (times that go back by hours mean midnight passed)
    int64_t lastSod = -1;
    // The latest run time returned so far; finish uses it as the run's length.
    int64_t lastAt = 0;

    int64_t at(int64_t sod) {
        if (startSod < 0) startSod = sod;
        if (lastSod >= 0 && sod + 12 * 3600 < lastSod) dayOffset += 86400;
        lastSod = sod;
        int64_t t = sod + dayOffset - startSod;
        // A clock set back by less than 12 hours would give a negative time, so the time is held
        // at 0.
        if (t < 0) t = 0;
        lastAt = std::max(lastAt, t);
        return t;
    }

    // Players are keyed by address and port, found by linear search and appended in order of first
    // appearance.
    Player& player(const std::string& ip, int port) {
        for (Player& p : run.players)
            if (p.ip == ip && p.port == port) return p;
        run.players.push_back(Player{});
        run.players.back().ip = ip;
        run.players.back().port = port;
        return run.players.back();
    }

    void finish() {
        // Events after the shutdown line (a damaged log that lost the next run's header)
        // still lie inside the run.
        if (!run.shutDown || lastAt > run.length) run.length = lastAt;
        // Blocks that were never lifted end at the run's end.
        for (Player& p : run.players)
            for (Block& b : p.blocks)
                if (b.open) b.to = run.length;
    }
};

}  // namespace

Log parseLog(const std::string& text) {
    Log log;
    std::vector<RunBuilder> runs;
    // Every run-level line and event goes to the newest run. Only a line before any header creates
    // a run without a header, and it is warned about once, because runs is no longer empty
    // afterwards.
    auto current = [&](int lineNo) -> RunBuilder& {
        if (runs.empty()) {
            // Events before any header: a run of its own, dated by nothing.
            runs.emplace_back();
            runs.back().run.firstLine = lineNo;
            log.warnings.push_back("line " + std::to_string(lineNo) + ": events before any run header");
        }
        return runs.back();
    };
    size_t start = 0;
    int lineNo = 0;
    // Each '\n' ends a line, and a last line without one still counts. lineNo also counts blank
    // lines, so warnings point at the file's own lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;

        // A header starts a new run; its time, when readable, becomes time 0 through the first
        // call to at.
        if (line.rfind("VKS Terminator Version ", 0) == 0) {
            runs.emplace_back();
            RunBuilder& b = runs.back();
            b.run.firstLine = lineNo;
            b.run.version = field(line, "VKS Terminator Version ");
            b.run.date = field(line, "Date: ");
            b.run.startTime = field(line, "Time: ");
            const int64_t sod = secondsOfDay(b.run.startTime);
            if (sod >= 0) b.at(sod);
            continue;
        }
        if (line.rfind("VK server IP:port is ", 0) == 0) {
            // 21 is the length of the prefix "VK server IP:port is ".
            current(lineNo).run.server = line.substr(21);
            continue;
        }
        if (line.rfind("Listening on ", 0) == 0) {
            std::string l = line.substr(13);
            // Drops the "..." that the line ends with.
            if (l.size() >= 3 && l.compare(l.size() - 3, 3, "...") == 0) l.resize(l.size() - 3);
            current(lineNo).run.listening = l;
            continue;
        }
        if (line.find("WARNING: PACKET LENTGH > MAX_PACKET_SIZE") != std::string::npos) {
            ++current(lineNo).run.oversizedWarnings;
            continue;
        }
        if (line.rfind("VKS Terminator shutting down", 0) == 0) {
            RunBuilder& b = current(lineNo);
            const int64_t sod = secondsOfDay(field(line, "Time: "));
            if (sod >= 0) {
                // at is called so that a midnight crossing still applies. The length is then set
                // to lastAt, the latest time seen, so an event stamped after the shutdown time
                // still fits inside the run.
                b.run.length = b.at(sod);
                b.run.length = b.lastAt;
                b.run.shutDown = true;
            }
            continue;
        }

        // An event line: time, address, port, name (may hold ", "), the event twice, the detail.
        std::vector<std::string> c = splitColumns(line);
        const int64_t sod = c.empty() ? -1 : secondsOfDay(c[0]);
        size_t ev = 0;
        // An event line needs a readable time, at least six columns, a numeric port and a known
        // event name repeated in two adjacent columns from index 3 on. Otherwise ev stays 0, which
        // can never be a found index.
        if (sod >= 0 && c.size() >= 6 && digits(c[2]))
            for (size_t i = 3; i + 1 < c.size(); ++i)
                if (c[i] == c[i + 1] && knownEvents().count(c[i])) {
                    ev = i;
                    break;
                }
        if (!ev) {
            log.warnings.push_back("line " + std::to_string(lineNo) + ": not an event line, skipped: " + shownText(line));
            continue;
        }
        RunBuilder& b = current(lineNo);
        std::string name;
        // Columns time, address, "4000", "Bob", "Jr", "LAG", "LAG", "250," give ev = 5, the name
        // "Bob, Jr" joined back with ", ", and the detail "250," trimmed below to "250".
        for (size_t i = 3; i < ev; ++i) name += (i > 3 ? ", " : "") + c[i];
        std::string detail;
        for (size_t i = ev + 2; i < c.size(); ++i) detail += (i > ev + 2 ? ", " : "") + c[i];
        // The detail ends with the line's last comma.
        while (!detail.empty() && (detail.back() == ' ' || detail.back() == ',')) detail.pop_back();
        const std::string& event = c[ev];
        const int64_t t = b.at(sod);
        Player& p = b.player(c[1], std::stoi(c[2]));
        // Names that are empty or "event_msg" are not recorded. The first name becomes the
        // player's name, and later different names are added to otherNames once each; the
        // placeholder "unknown CS" is replaced by the first real name.
        if (name != "event_msg" && !name.empty()) {
            if (p.name.empty())
                p.name = name;
            else if (name != p.name && name != "unknown CS" &&
                     std::find(p.otherNames.begin(), p.otherNames.end(), name) == p.otherNames.end())
                p.otherNames.push_back(name);
            if (p.name == "unknown CS" && name != "unknown CS") p.name = name;
        }
        ++p.counts[event];
        p.marks.push_back({t, event, detail});
        if (event == "NEW SESSION") {
            ++p.sessions;
            // Only a detail made of digits is kept as a session number; any NEW SESSION still
            // counts as a session.
            if (digits(detail)) p.sessionNumbers.push_back(std::stoi(detail));
        } else if (event == "BLOCK") {
            // A block starts open with zero length; an UNBLOCK line or finish sets its end.
            p.blocks.push_back({t, t, detail, true});
        } else if (event == "UNBLOCK") {
            // One UNBLOCK closes every open block of that player.
            for (Block& bl : p.blocks)
                if (bl.open) {
                    bl.open = false;
                    // A clock set back between the two lines must not make the block end
                    // before it began.
                    bl.to = std::max(t, bl.from);
                }
        }
    }
    for (RunBuilder& b : runs) {
        b.finish();
        // Runs are numbered from 1 in file order, including a first run without a header.
        b.run.number = static_cast<int>(log.runs.size()) + 1;
        log.runs.push_back(std::move(b.run));
    }
    return log;
}

namespace {

// The page is written into one string: each piece is appended where it goes, numbers and escaped
// text included, instead of being built as a temporary first. A page can hold thousands of marks.
struct Num {
    double v;
};
struct Clock {
    int64_t seconds;
};
struct Esc {
    std::string_view bytes;
};

class Page {
public:
    explicit Page(std::string& out) : s_(out) {}
    Page& operator<<(std::string_view v) {
        s_.append(v);
        return *this;
    }
    Page& operator<<(char c) {
        s_.push_back(c);
        return *this;
    }
    Page& operator<<(Num n) {
        char b[32];
        // One decimal: 12.345 gives "12.3". The clamp keeps a negative or truncated snprintf
        // length inside the buffer.
        const int len = std::snprintf(b, sizeof b, "%.1f", n.v);
        s_.append(b, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof b) - 1)));
        return *this;
    }
    Page& operator<<(Clock c) {
        char b[32];
        const long long t = static_cast<long long>(c.seconds);
        // 3723 s gives "1:02:03", and 125 s gives "2:05".
        const int len = t >= 3600 ? std::snprintf(b, sizeof b, "%lld:%02lld:%02lld", t / 3600, t / 60 % 60, t % 60)
                                  : std::snprintf(b, sizeof b, "%lld:%02lld", t / 60, t % 60);
        s_.append(b, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof b) - 1)));
        return *this;
    }
    Page& operator<<(Esc e) {
        // The five characters with meaning in HTML become entities and control bytes become '?'. A
        // byte from 128 up becomes a numeric reference to the byte's value, so 200 gives "&#200;".
        for (char ch : e.bytes) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '&': s_ += "&amp;"; break;
                case '<': s_ += "&lt;"; break;
                case '>': s_ += "&gt;"; break;
                case '"': s_ += "&quot;"; break;
                case '\'': s_ += "&#39;"; break;
                default:
                    if (c < 32 || c == 127) {
                        s_ += '?';
                    } else if (c >= 128) {
                        s_ += "&#";
                        *this << static_cast<int64_t>(c);
                        s_ += ';';
                    } else {
                        s_ += static_cast<char>(c);
                    }
            }
        }
        return *this;
    }
    // A char goes to the char overload, which wins as a non-template exact match, so it is
    // appended as a character. Other integers are written in decimal; 24 bytes hold any 64-bit
    // value.
    template <typename T>
        requires std::is_integral_v<T>
    Page& operator<<(T v) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        s_.append(b, static_cast<size_t>(r.ptr - b));
        return *this;
    }

private:
    std::string& s_;
};

}  // namespace

std::string escapeHtml(const std::string& bytes) {
    std::string out;
    // Uses the same escaping as the page's own text.
    Page(out) << Esc{bytes};
    return out;
}

namespace {

struct Style {
    const char* event;
    const char* color;
    char shape;  // c circle, t triangle, d diamond, s square, x cross
};

// Detections stand out (triangles and diamonds, warm colours); routine events are small and grey.
const Style kStyles[] = {
    {"NEW SESSION", "#8c8c8c", 'c'},   {"GR-EVENT", "#9ecae1", 's'},   {"CHECKSUM", "#74c476", 's'},
    {"BAD CHECK", "#d62728", 'd'},     {"OBSERVE", "#9467bd", 'd'},    {"REPAIR", "#ff9896", 'c'},
    {"ENTER REPAIR", "#ff7f0e", 't'},  {"WALL RIDE", "#8c564b", 't'},  {"BAD_CHAT", "#e377c2", 'd'},
    {"SMOKE", "#bcbd22", 't'},         {"DAMAGE", "#fdae6b", 'c'},     {"LAG", "#6baed6", 'c'},
    {"SPEEDER", "#c7001e", 't'},       {"FREEZE", "#1f3b8c", 't'},     {"DROME LOC", "#2ca02c", 'c'},
    {"BAD DROME LOC", "#8b0000", 'd'}, {"BLOCK", "#000000", 'x'},      {"UNBLOCK", "#555555", 'x'},
    {"CLOSE SESSION", "#bdbdbd", 'x'},
};

// Unknown event names fall back to the first style, the grey circle of NEW SESSION.
const Style& styleOf(const std::string& event) {
    for (const Style& s : kStyles)
        if (event == s.event) return s;
    return kStyles[0];
}

// One mark's shape at (x, y); `title` writes its tooltip's text.
template <typename Title>
void shape(Page& page, const Style& st, double x, double y, Title&& title) {
    // Ends every filled shape with its fill colour, tooltip and closing tag.
    const auto close = [&](std::string_view tag) {
        page << " fill=\"" << st.color << "\"><title>";
        title(page);
        page << "</title></" << tag << ">";
    };
    switch (st.shape) {
        case 't':
            // At (100, 50) the triangle's points are (100,44), (95,54) and (105,54).
            page << "<polygon points=\"" << Num{x} << ',' << Num{y - 6} << ' ' << Num{x - 5} << ',' << Num{y + 4} << ' '
                 << Num{x + 5} << ',' << Num{y + 4} << '"';
            close("polygon");
            return;
        case 'd':
            page << "<polygon points=\"" << Num{x} << ',' << Num{y - 6} << ' ' << Num{x + 5} << ',' << Num{y} << ' '
                 << Num{x} << ',' << Num{y + 6} << ' ' << Num{x - 5} << ',' << Num{y} << '"';
            close("polygon");
            return;
        case 's':
            page << "<rect x=\"" << Num{x - 3} << "\" y=\"" << Num{y - 3} << "\" width=\"6\" height=\"6\"";
            close("rect");
            return;
        case 'x':
            // The cross is two strokes with no area, so it takes stroke attributes instead of a
            // fill and closes itself.
            page << "<path d=\"M" << Num{x - 4} << ' ' << Num{y - 4} << 'L' << Num{x + 4} << ' ' << Num{y + 4} << 'M'
                 << Num{x - 4} << ' ' << Num{y + 4} << 'L' << Num{x + 4} << ' ' << Num{y - 4} << "\" stroke=\""
                 << st.color << "\" stroke-width=\"2\"><title>";
            title(page);
            page << "</title></path>";
            return;
        default:
            page << "<circle cx=\"" << Num{x} << "\" cy=\"" << Num{y} << "\" r=\"4\"";
            close("circle");
            return;
    }
}

std::string_view playerLabel(const Player& p) { return p.name.empty() ? p.ip : p.name; }

void writeTimeline(Page& s, const Run& run) {
    const double left = 170, right = 20, top = 30, row = 26, width = 960;
    // At least 1, so the divisions below never divide by zero.
    const int64_t length = std::max<int64_t>(run.length, 1);
    const double plot = width - left - right;
    const double height = top + row * static_cast<double>(run.players.size()) + 40;
    // Times map onto the 770 pixels after the 170-pixel label column, so with length 600, t = 300
    // lands at 170 + 385 = 555. Later times are held at the right edge.
    auto x = [&](int64_t t) { return left + plot * static_cast<double>(std::min(t, length)) / static_cast<double>(length); };
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num{width} << "\" height=\"" << Num{height}
      << "\" viewBox=\"0 0 " << Num{width} << ' ' << Num{height}
      << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\" role=\"img\">\n";
    s << "<title>Timeline of run " << run.number << "</title>\n";
    // Axis: a tick every "nice" step, at most about ten.
    int64_t step = 1;
    // With length 600, the first step that gives at most ten ticks is 60.
    for (int64_t c : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400, 43200, 86400})
        if (length / c <= 10) {
            step = c;
            break;
        }
    // Runs too long for a one-day step take whole days: length 1,000,000 gives (1 + 1) × 86400 =
    // 172800.
    if (length / step > 10) step = (length / 10 / 86400 + 1) * 86400;
    const double axisY = top + row * static_cast<double>(run.players.size()) + 6;
    for (int64_t t = 0; t <= length; t += step) {
        s << "<line x1=\"" << Num{x(t)} << "\" y1=\"" << Num{top - 8} << "\" x2=\"" << Num{x(t)} << "\" y2=\""
          << Num{axisY} << "\" stroke=\"#e6e6e6\"/>\n";
        s << "<text x=\"" << Num{x(t)} << "\" y=\"" << Num{axisY + 16} << "\" text-anchor=\"middle\" fill=\"#444\">"
          << Clock{t} << "</text>\n";
    }
    s << "<line x1=\"" << Num{left} << "\" y1=\"" << Num{axisY} << "\" x2=\"" << Num{left + plot} << "\" y2=\""
      << Num{axisY} << "\" stroke=\"#444\"/>\n";
    s << "<text x=\"" << Num{left + plot} << "\" y=\"" << Num{top - 14}
      << "\" text-anchor=\"end\" fill=\"#444\">match length " << Clock{run.length} << "</text>\n";
    for (size_t i = 0; i < run.players.size(); ++i) {
        const Player& p = run.players[i];
        const double y = top + row * static_cast<double>(i) + row / 2;
        // Every other row gets a light background band.
        if (i % 2 == 0)
            s << "<rect x=\"0\" y=\"" << Num{y - row / 2} << "\" width=\"" << Num{width} << "\" height=\"" << Num{row}
              << "\" fill=\"#f7f7f7\"/>\n";
        s << "<text x=\"" << Num{left - 8} << "\" y=\"" << Num{y + 4} << "\" text-anchor=\"end\">"
          << Esc{playerLabel(p)} << "</text>\n";
        // Blocks are written before the row line and the marks, so by SVG's paint order they lie
        // beneath them.
        for (const Block& b : p.blocks) {
            // At least 2 pixels, so a block lifted at once stays visible.
            const double w = std::max(2.0, x(b.to) - x(b.from));
            s << "<rect x=\"" << Num{x(b.from)} << "\" y=\"" << Num{y - row / 2 + 2} << "\" width=\"" << Num{w}
              << "\" height=\"" << Num{row - 4}
              << "\" fill=\"#d62728\" fill-opacity=\"0.22\" stroke=\"#d62728\"><title>blocked for " << Esc{b.reason}
              << ", " << (b.to - b.from) << " s" << (b.open ? " (not lifted in the log)" : "") << "</title></rect>\n";
        }
        s << "<line x1=\"" << Num{left} << "\" y1=\"" << Num{y} << "\" x2=\"" << Num{left + plot} << "\" y2=\""
          << Num{y} << "\" stroke=\"#d9d9d9\"/>\n";
        for (const Mark& m : p.marks) {
            // Each mark's tooltip holds its clock time, event and detail, written straight into
            // the page by the lambda.
            shape(s, styleOf(m.event), x(m.at), y, [&](Page& t) {
                t << Clock{m.at} << ' ' << Esc{m.event};
                if (!m.detail.empty()) t << ": " << Esc{m.detail};
            });
            s << '\n';
        }
    }
    s << "</svg>\n";
}

// Room for the page as it will come out, so that it is grown once, not by doubling.
size_t pageEstimate(const Run& run) {
    size_t marks = 0;
    for (const Player& p : run.players) marks += p.marks.size() + p.blocks.size();
    // Three players with 100 marks and blocks in all give 2048 + 1200 + 20000 = 23248 bytes.
    return 2048 + 400 * run.players.size() + 200 * marks;
}

}  // namespace

std::string renderTimeline(const Run& run) {
    std::string s;
    s.reserve(pageEstimate(run));
    Page page(s);
    writeTimeline(page, run);
    return s;
}

std::string renderHtml(const Run& run, const std::string& source) {
    std::string h;
    h.reserve(4096 + pageEstimate(run));
    Page page(h);
    // The title text is written twice, into <title> and into <h1>.
    const auto title = [&](Page& t) {
        t << "VKST match report, run " << run.number;
        if (!run.date.empty()) t << " of " << Esc{run.date} << ' ' << Esc{run.startTime};
    };
    // The policy forbids scripts and every outside fetch, allowing only the inline style sheet and
    // data: images.
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">\n"
            "<title>";
    title(page);
    page << "</title>\n<style>\n"
            "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:24px;color:#222;background:#fff}\n"
            "h1{font-size:20px;margin:0 0 4px}p.meta{color:#555;margin:0 0 16px}\n"
            "table{border-collapse:collapse;margin:12px 0 20px;font-size:13px}\n"
            "th,td{border:1px solid #ccc;padding:4px 8px;text-align:left;vertical-align:top}\n"
            "th{background:#eee}td.num{text-align:right}.legend span{display:inline-block;margin-right:14px;font-size:12px}\n"
            ".legend svg{vertical-align:middle;margin-right:3px}\n"
            "</style>\n</head>\n<body>\n";
    page << "<h1>";
    title(page);
    page << "</h1>\n<p class=\"meta\">";
    // Only the base name after the last '/' is shown.
    const size_t slash = source.rfind('/');
    page << "Log " << Esc{slash == std::string::npos ? std::string_view(source) : std::string_view(source).substr(slash + 1)}
         << " from line " << run.firstLine;
    if (!run.server.empty()) page << " &middot; server " << Esc{run.server};
    if (!run.listening.empty()) page << " &middot; listening on " << Esc{run.listening};
    page << " &middot; match length " << Clock{run.length}
         << (run.shutDown ? "" : " (no shutdown line: up to the last event)");
    page << " &middot; " << run.players.size() << " players";
    if (run.oversizedWarnings) page << " &middot; " << run.oversizedWarnings << " oversized-packet warnings";
    page << "</p>\n";

    page << "<table>\n<tr><th>Player</th><th>Address</th><th>Sessions</th><th>Events</th><th>Blocks</th></tr>\n";
    for (const Player& p : run.players) {
        page << "<tr><td>" << Esc{p.name.empty() ? std::string_view("(no session)") : std::string_view(p.name)};
        for (const std::string& n : p.otherNames) page << "<br>also " << Esc{n};
        page << "</td><td>" << Esc{p.ip} << ':' << p.port << "</td><td class=\"num\">" << p.sessions;
        // Session numbers follow the count, as in "2 (#3, #4)".
        if (!p.sessionNumbers.empty()) {
            page << " (#";
            for (size_t i = 0; i < p.sessionNumbers.size(); ++i) page << (i ? ", #" : "") << p.sessionNumbers[i];
            page << ')';
        }
        page << "</td><td>";
        bool first = true;
        for (const auto& [event, n] : p.counts) {
            page << (first ? "" : ", ") << Esc{event} << " &times;" << n;
            first = false;
        }
        page << "</td><td>";
        if (p.blocks.empty()) page << "&ndash;";
        for (size_t i = 0; i < p.blocks.size(); ++i) {
            const Block& b = p.blocks[i];
            page << (i ? "<br>" : "") << Esc{b.reason} << " at " << Clock{b.from} << " for " << (b.to - b.from) << " s"
                 << (b.open ? " (not lifted in the log)" : "");
        }
        page << "</td></tr>\n";
    }
    page << "</table>\n<h2 style=\"font-size:16px\">Timeline</h2>\n<div class=\"legend\">";
    // The legend shows only the styles of events that occur in this run, in kStyles order,
    // followed by the block swatch.
    std::set<std::string> seen;
    for (const Player& p : run.players)
        for (const auto& kv : p.counts) seen.insert(kv.first);
    for (const Style& st : kStyles) {
        if (!seen.count(st.event)) continue;
        page << "<span><svg width=\"14\" height=\"14\" viewBox=\"0 0 14 14\">";
        shape(page, st, 7, 7, [&](Page& t) { t << st.event; });
        page << "</svg>" << Esc{st.event} << "</span>";
    }
    page << "<span><svg width=\"14\" height=\"14\"><rect width=\"14\" height=\"14\" fill=\"#d62728\" fill-opacity=\"0.22\" "
            "stroke=\"#d62728\"/></svg>blocked</span></div>\n";
    writeTimeline(page, run);
    page << "</body>\n</html>\n";
    return h;
}

}  // namespace vkreport
