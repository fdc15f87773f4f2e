/*
 * Interprets the headless console's command lines against the program's windows, and renders
 * windows and controls as JSON. ControlLanguage::run splits a line into verb and target and
 * resolves FORM or FORM.COMPONENT through the window set. It passes component commands to control,
 * which checks kind, enabled state and argument before it changes the control's model and fires
 * the control's handler through handle. Form commands other than get, and every command that
 * reaches a component, end with a sync of the window set. A result is either a completion line
 * starting with "= ", or a wait in milliseconds with empty text. The answer command queues a
 * message-box button for the next box shown.
 */
#include "client/headless/control_language.h"

#include <charconv>
#include <cstdio>
#include <type_traits>

namespace vk {

namespace {

// Strips spaces and tabs from both ends, and carriage returns from the end only, so a CRLF line
// trims the same as an LF line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first word and the rest after its blank (the rest keeps its own blanks).
std::pair<std::string_view, std::string_view> Word(std::string_view s) {
    s = Trim(s);
    const size_t sp = s.find_first_of(" \t");
    // Leading blanks are dropped first, so "  click F.b" gives "click" and "F.b"; with no blank
    // the whole trimmed text is the word and the rest is empty.
    if (sp == std::string_view::npos) return {s, {}};
    std::string_view rest = s.substr(sp + 1);
    return {s.substr(0, sp), rest};
}

// Accepts only a whole decimal integer after trimming: "12x" fails because the parse stops before
// the end, "" fails, and a value outside int fails because from_chars reports an error.
bool ParseInt(std::string_view s, int& v) {
    s = Trim(s);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

std::string ColorText(Color c) {
    char buf[8];
    // Only the low 24 bits are shown, as six uppercase hex digits: 0x00FF8000 gives "#FF8000". The
    // 8-byte buffer fits '#', six digits and the terminator.
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
    return buf;
}

// Every failure reply shares this prefix, so a script can tell it from "= ok" and from "= {...}".
std::string Error(const std::string& reason) { return "= error: " + reason; }

// Appends the bytes as a JSON string (quotes, escapes) to out.
void AppendJson(std::string& out, std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Plain text goes over in runs; only the bytes that need it are escaped one by one.
    size_t plain = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Printable ASCII other than quote and backslash stays in the current run. Anything else
        // ends the run, including each byte of a multi-byte UTF-8 sequence.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
        out.append(bytes, plain, i - plain);
        plain = i + 1;
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // Flushes the run after the last escaped byte; for input with nothing to escape, this run is
    // the whole text.
    out.append(bytes, plain, bytes.size() - plain);
    out += '"';
}

// An object built in one string: a window's answer holds every control, so no part of it is
// made as a string of its own.
struct Json {
    // Starts as "{" so that key can tell the first member (size 1) from later ones, which need a
    // leading comma.
    std::string s = "{";
    void key(std::string_view k) {
        if (s.size() > 1) s += ',';
        AppendJson(s, k);
        s += ':';
    }
    // Each writer emits the key and then its value, and keys are escaped like values; a key
    // written twice appears twice.
    void str(const char* k, std::string_view v) { key(k), AppendJson(s, v); }
    void num(const char* k, long long v) { key(k), s += std::to_string(v); }
    void flag(const char* k, bool v) { key(k), s += v ? "true" : "false"; }
    void list(const char* k, const std::vector<std::string>& v) {
        key(k);
        s += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += ',';
            AppendJson(s, v[i]);
        }
        s += ']';
    }
    // v goes in unescaped, so it must already be valid JSON, such as an object from ControlJson or
    // an array built by hand.
    void raw(std::string_view k, std::string_view v) {
        key(k);
        s += v;
    }
    // Callable only on an rvalue, as in std::move(j).done(), because it moves the buffer out.
    std::string done() && {
        s += '}';
        return std::move(s);
    }
};

// Adds the fields that every model has, after the kind-specific ones. background appears only when
// it differs from clDefault, so a missing background means the default.
void Common(Json& j, const ControlBase& m) {
    j.flag("enabled", m.enabled);
    j.flag("visible", m.visible);
    j.str("color", ColorText(m.color));
    if (m.background != clDefault) j.str("background", ColorText(m.background));
    j.str("hint", m.hint);
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    std::string out;
    // Reserves the two quotes plus the bytes, which is the exact size when nothing needs escaping.
    out.reserve(bytes.size() + 2);
    AppendJson(out, bytes);
    return out;
}

// Reads back what EscapeLine writes. It accepts \\, \n, \r and \xHH with hex digits in either
// case, and copies other bytes as they are. Any other escape, or a backslash at the end, fails.
// out is cleared first, so after a failure it holds only what was decoded so far. Example: "a\x41"
// gives "aA".
bool Unescape(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            // Both hex digits must exist: i is at the 'x', so i + 2 must still be an index, and a
            // "\x4" at the end fails.
            if (i + 2 >= in.size()) return false;
            unsigned v = 0;
            for (size_t k = i + 1; k <= i + 2; ++k) {
                const char h = in[k];
                v <<= 4;
                if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
                else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
                else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
                else return false;
            }
            out += static_cast<char>(v);
            // Skips the two digits; the loop's ++i then moves past the last one.
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Makes a text fit on one console line. CR, LF and backslash become \r, \n and \\, other control
// bytes and DEL become uppercase \xHH, and bytes from 0x80 pass unchanged, so Unescape restores
// the exact bytes.
std::string EscapeLine(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// These strings are the words that answer accepts and that box lines print. "?" is reached only by
// a value outside the listed enumerators.
const char* ButtonName(BoxButton b) {
    switch (b) {
    case BoxButton::Ok: return "OK";
    case BoxButton::Cancel: return "Cancel";
    case BoxButton::Yes: return "Yes";
    case BoxButton::No: return "No";
    case BoxButton::Abort: return "Abort";
    case BoxButton::Retry: return "Retry";
    case BoxButton::Ignore: return "Ignore";
    }
    return "?";
}

// Compares against ButtonName exactly and case-sensitively, so "OK" parses and "ok" does not; b is
// untouched on failure.
bool ParseButton(std::string_view name, BoxButton& b) {
    for (BoxButton c : {BoxButton::Ok, BoxButton::Cancel, BoxButton::Yes, BoxButton::No, BoxButton::Abort,
                        BoxButton::Retry, BoxButton::Ignore}) {
        if (name == ButtonName(c)) {
            b = c;
            return true;
        }
    }
    return false;
}

// Each if constexpr adds a field only for models that have the member. A ComboBox, with text and
// items, therefore gets text, items and itemIndex, and every model ends with the common fields.
std::string ControlJson(const ControlDef& c) {
    Json j;
    j.str("kind", KindName(c.kind));
    std::visit(
        [&](auto* m) {
            using M = std::remove_pointer_t<decltype(m)>;
            if constexpr (requires { m->caption; }) j.str("caption", m->caption);
            if constexpr (requires { m->text; }) j.str("text", m->text);
            if constexpr (std::is_same_v<M, Memo>) j.list("lines", m->lines);
            if constexpr (requires { m->items; }) {
                j.list("items", m->items);
                j.num("itemIndex", m->itemIndex);
            }
            if constexpr (requires { m->checked; }) j.flag("checked", m->checked);
            if constexpr (std::is_same_v<M, Grid>) {
                j.num("rowCount", m->rowCount);
                j.num("row", m->row);
                std::string rows = "[";
                // The cells form a rowCount by colCount table whatever is stored, and missing
                // cells become "". For example, rowCount 2, colCount 2 and cells {{"a"}} give
                // [["a",""],["",""]].
                for (int r = 0; r < m->rowCount; ++r) {
                    if (r) rows += ',';
                    rows += '[';
                    for (int col = 0; col < m->colCount; ++col) {
                        if (col) rows += ',';
                        const bool has = r < static_cast<int>(m->cells.size()) &&
                                         col < static_cast<int>(m->cells[static_cast<size_t>(r)].size());
                        AppendJson(rows, has ? m->cells[static_cast<size_t>(r)][static_cast<size_t>(col)] : "");
                    }
                    rows += ']';
                }
                rows += ']';
                j.raw("cells", rows);
            }
            if constexpr (std::is_same_v<M, ProgressBar>) {
                j.num("position", m->position);
                j.num("min", m->min);
                j.num("max", m->max);
            }
            Common(j, *m);
        },
        c.model);
    return std::move(j).done();
}

std::string WindowJson(const WindowDef& w) {
    Json j;
    j.str("caption", w.caption());
    j.flag("visible", w.visible());
    // Each control's object is keyed by its name, so two controls with the same name give a
    // repeated key.
    for (const auto& c : w.controls()) j.raw(c.name, ControlJson(c));
    return std::move(j).done();
}

// Does nothing when no handler is registered or the handler is empty. When the window set supplies
// a run wrapper, the handler goes through it, so the wrapper sees anything the handler throws.
void ControlLanguage::handle(const WindowDef& w, const std::string& component, Event e) {
    const auto* h = w.handler(component, e);
    if (!h || !*h) return;
    if (windows_.run) windows_.run(*h);
    else (*h)();
}

ControlLanguage::Result ControlLanguage::run(std::string_view line) {
    auto [verb, rest] = Word(line);
    if (verb.empty()) return {Error("empty command"), -1};
    // answer only queues the button; the next message box uses it, whichever command shows that
    // box.
    if (verb == "answer") {
        BoxButton b;
        if (!ParseButton(Trim(rest), b)) return {Error("unknown button: " + std::string(Trim(rest))), -1};
        answers_.push_back(b);
        return {"= ok", -1};
    }
    if (verb == "wait") {
        int ms = 0;
        // A wait is the only result with waitMs of 0 or more, and its text is empty; the caller
        // prints the completion when the time is up.
        if (!ParseInt(rest, ms) || ms < 0) return {Error("wait needs milliseconds"), -1};
        return {"", ms};
    }
    const bool known = verb == "click" || verb == "dblclick" || verb == "select" || verb == "set" || verb == "get" ||
                       verb == "show" || verb == "hide" || verb == "activate";
    if (!known) return {Error("unknown command: " + std::string(verb)), -1};
    // Only the first word after the verb is the target; the rest, blanks included, is the argument
    // for select and set.
    auto [target, arg] = Word(rest);
    if (target.empty()) return {Error(std::string(verb) + " needs FORM or FORM.COMPONENT"), -1};
    // Everything before the first dot is the form and everything after it the component, so
    // "Main.a.b" looks up component "a.b"; with no dot the whole target is the form.
    const size_t dot = target.find('.');
    const std::string form(target.substr(0, dot));
    const WindowDef* w = windows_.find(form);
    if (!w) return {Error("unknown form: " + form), -1};

    if (dot == std::string_view::npos) {
        Result r{"= ok", -1};
        // get on a form returns before the sync below, so reading a window does not sync it.
        if (verb == "get") return {"= " + WindowJson(*w), -1};
        if (verb == "show") {
            w->visible() = true;
        } else if (verb == "hide") {
            // A close query may keep it open, as it would on the screen.
            if (w->visible()) windows_.close(*w, true);
        } else if (verb == "activate") {
            handle(*w, "", Event::Activate);
        } else if (verb == "click") {
            handle(*w, "", Event::Click);
        } else {
            return {Error(std::string(verb) + " needs FORM.COMPONENT"), -1};
        }
        // Reached by show, hide, activate and click on a form; dblclick, select and set on a form
        // returned an error above without a sync.
        windows_.sync(true);
        return r;
    }
    const std::string name(target.substr(dot + 1));
    const ControlDef* c = w->control(name);
    // An unknown component fails before any sync; once the component is found, every verb, get
    // included, is followed by a sync.
    if (!c) return {Error("unknown component: " + form + "." + name), -1};
    Result r = control(verb, *w, *c, arg);
    windows_.sync(true);
    return r;
}

// Checks run in the order verb, kind, enabled, except that select parses its index first and set
// decodes its text first. A malformed argument is therefore reported even on a disabled or
// wrong-kind control.
ControlLanguage::Result ControlLanguage::control(std::string_view verb, const WindowDef& w, const ControlDef& c,
                                                 std::string_view arg) {
    const std::string full = w.name() + "." + c.name;
    if (verb == "get") return {"= " + ControlJson(c), -1};
    if (verb == "show" || verb == "hide" || verb == "activate") return {Error(std::string(verb) + " needs a FORM"), -1};
    // Every model type has enabled, so one generic lambda reads it for any kind.
    const bool enabled = std::visit([](auto* m) { return m->enabled; }, c.model);
    const auto kindError = [&] { return Result{Error(std::string(verb) + " does not apply to " + full + " (a " + KindName(c.kind) + ")"), -1}; };

    if (verb == "click") {
        switch (c.kind) {
        case Kind::Button: case Kind::MenuItem: case Kind::CheckBox: case Kind::RadioButton: break;
        default: return kindError();
        }
        if (!enabled) return {Error(full + " is disabled"), -1};
        // The state changes before the handler runs, so a Click handler sees the new checked
        // value.
        if (c.kind == Kind::CheckBox) {
            auto* m = std::get<CheckBox*>(c.model);
            m->checked = !m->checked;
        } else if (c.kind == Kind::RadioButton) {
            // Radio buttons use the CheckBox model. Checking one clears the others with the same
            // non-empty parent; one without a parent leaves the rest alone.
            std::get<CheckBox*>(c.model)->checked = true;
            if (!c.parent.empty())
                for (const auto& other : w.controls())
                    if (&other != &c && other.kind == Kind::RadioButton && other.parent == c.parent)
                        std::get<CheckBox*>(other.model)->checked = false;
        }
        handle(w, c.name, Event::Click);
        return {"= ok", -1};
    }
    if (verb == "dblclick") {
        switch (c.kind) {
        case Kind::ListBox: case Kind::Grid: case Kind::Panel: case Kind::Label: break;
        default: return kindError();
        }
        if (!enabled) return {Error(full + " is disabled"), -1};
        handle(w, c.name, Event::DblClick);
        return {"= ok", -1};
    }
    if (verb == "select") {
        int i = 0;
        if (!ParseInt(arg, i)) return {Error("select needs an index"), -1};
        if (!enabled) return {Error(full + " is disabled"), -1};
        if (c.kind == Kind::ListBox) {
            auto* m = std::get<ListBox*>(c.model);
            // -1 clears the selection. With 3 items, -1 to 2 pass and 3 gives "bad index 3".
            if (i < -1 || i >= static_cast<int>(m->items.size())) return {Error("bad index " + std::to_string(i)), -1};
            m->itemIndex = i;
            handle(w, c.name, Event::Click);
        } else if (c.kind == Kind::ComboBox) {
            auto* m = std::get<ComboBox*>(c.model);
            if (i < -1 || i >= static_cast<int>(m->items.size())) return {Error("bad index " + std::to_string(i)), -1};
            m->itemIndex = i;
            // A combo box also copies the chosen item into its text and fires Change rather than
            // Click; selecting -1 leaves the text as it was.
            if (i >= 0) m->text = m->items[static_cast<size_t>(i)];
            handle(w, c.name, Event::Change);
        } else if (c.kind == Kind::Grid) {
            auto* m = std::get<Grid*>(c.model);
            // The range comes from rowCount, not from the stored cells.
            if (i < -1 || i >= m->rowCount) return {Error("bad index " + std::to_string(i)), -1};
            m->row = i;
            handle(w, c.name, Event::Click);
        } else {
            return kindError();
        }
        return {"= ok", -1};
    }
    if (verb == "set") {
        std::string text;
        if (!Unescape(arg, text)) return {Error("bad escape in: " + std::string(arg)), -1};
        if (c.kind != Kind::Edit && c.kind != Kind::ComboBox && c.kind != Kind::Memo) return kindError();
        if (!enabled) return {Error(full + " is disabled"), -1};
        if (c.kind == Kind::Edit) {
            std::get<Edit*>(c.model)->text = text;
        } else if (c.kind == Kind::ComboBox) {
            std::get<ComboBox*>(c.model)->text = text;
        } else {
            auto* m = std::get<Memo*>(c.model);
            m->lines.clear();
            // Splits at every newline: "a\nb" gives {"a","b"}, "a\n" gives {"a",""}, and an empty
            // text gives one empty line.
            size_t start = 0;
            for (;;) {
                const size_t nl = text.find('\n', start);
                m->lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
        }
        handle(w, c.name, Event::Change);
        return {"= ok", -1};
    }
    return {Error("unknown command: " + std::string(verb)), -1};
}

}  // namespace vk
