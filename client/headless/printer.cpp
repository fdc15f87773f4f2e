/*
 * Prints window changes to a text stream, as a player would read them. Printer keeps one Seen
 * record per window, matched by index, holding each control's last printed rows, memo line counts,
 * the caption and visibility. print compares these with the current state and writes only the
 * differences, taking a baseline with take the first time it sees a window. Memos print only new
 * lines; other controls reprint every row when any row changes.
 */
#include "client/headless/printer.h"

#include <algorithm>
#include <type_traits>

#include "common/text.h"

namespace vk {

namespace {

// Wire bytes (0xC8, cipher text) are shown escaped; line breaks inside a text continue the line.
std::string Printable(const std::string& text) { return EscapeBytes(text, "\n    "); }

// Builds a comparable snapshot in which every row ends in a newline, so no rows ("") differs from
// one empty row ("\n").
std::string Joined(const std::vector<std::string>& rows) {
    std::string all;
    for (const auto& r : rows) all += r + '\n';
    return all;
}

std::string Prefix(const WindowDef& w, const ControlDef& c) {
    return c.printAs.empty() ? "[" + w.name() + "." + c.name + "] " : c.printAs;
}

}  // namespace

// Label and Panel show their caption, Edit and ComboBox their text, ListBox "i: item", and Grid
// "r: | a | b" for rows that are both counted and stored; other kinds show nothing.
std::vector<std::string> ShownRows(const ControlDef& c) {
    std::vector<std::string> rows;
    std::visit(
        [&](auto* m) {
            using M = std::remove_pointer_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Label> || std::is_same_v<M, Panel>) rows.push_back(m->caption);
            else if constexpr (std::is_same_v<M, Edit> || std::is_same_v<M, ComboBox>) rows.push_back(m->text);
            else if constexpr (std::is_same_v<M, ListBox>) {
                for (size_t i = 0; i < m->items.size(); ++i) rows.push_back(std::to_string(i) + ": " + m->items[i]);
            } else if constexpr (std::is_same_v<M, Grid>) {
                for (int r = 0; r < m->rowCount && r < static_cast<int>(m->cells.size()); ++r) {
                    std::string row = std::to_string(r) + ":";
                    for (const auto& cell : m->cells[static_cast<size_t>(r)]) row += " | " + cell;
                    rows.push_back(row);
                }
            }
        },
        c.model);
    return rows;
}

void Printer::take(const WindowDef& w, Seen& seen) {
    // Controls with a prefix of their own are printed from their first state; the others only
    // when they change after the window was made.
    seen.caption = w.captionPrintAs().empty() ? w.caption() : "";
    seen.visible = false;
    for (const auto& c : w.controls()) {
        if (c.kind == Kind::Memo) {
            seen.lines[c.name] = c.printAs.empty() ? std::get<Memo*>(c.model)->added() : 0;
        } else {
            seen.texts[c.name] = c.printAs.empty() ? Joined(ShownRows(c)) : "";
        }
    }
}

void Printer::print() {
    while (seen_.size() < windows_.size()) {
        seen_.emplace_back();
        // A window seen for the first time gets its baseline before any comparison.
        take(windows_.at(seen_.size() - 1), seen_.back());
    }
    for (size_t i = 0; i < windows_.size(); ++i) {
        const WindowDef& w = windows_.at(i);
        Seen& seen = seen_[i];
        for (const auto& c : w.controls()) {
            const std::string prefix = Prefix(w, c);
            if (c.kind == Kind::Memo) {
                const Memo& m = *std::get<Memo*>(c.model);
                size_t& shown = seen.lines[c.name];  // lines added so far that were printed
                const size_t total = m.added();
                if (total < shown) shown = 0;  // cleared
                // The new lines are the newest ones; any dropped before they were printed are gone.
                const size_t fresh = std::min(total - shown, m.kept());
                // Example: with 10 lines printed, 15 added and 3 kept, fresh is 3 and only the
                // last three lines print.
                for (size_t k = m.lines.size() - fresh; k < m.lines.size(); ++k)
                    out_ << prefix << Printable(m.lines[k]) << "\n";
                shown = total;
                continue;
            }
            const std::vector<std::string> rows = ShownRows(c);
            const std::string now = Joined(rows);
            std::string& last = seen.texts[c.name];
            if (now == last) continue;
            last = now;
            // A control whose rows become empty prints "(empty)" once.
            if (rows.empty()) out_ << prefix << "(empty)\n";
            for (const auto& row : rows) out_ << prefix << Printable(row) << "\n";
        }
        if (!w.captionPrintAs().empty() && w.caption() != seen.caption) {
            seen.caption = w.caption();
            out_ << w.captionPrintAs() << Printable(w.caption()) << "\n";
        }
        // The baseline is hidden, so every window that is visible at the first print is announced,
        // and its non-memo controls are listed by name.
        if (w.visible() != seen.visible) {
            seen.visible = w.visible();
            out_ << "[window] " << Printable(w.caption()) << (w.visible() ? " shown" : " hidden") << "\n";
            if (w.visible()) {
                // What the window shows, as a player would read it.
                for (const auto& c : w.controls()) {
                    if (c.kind == Kind::Memo) continue;
                    for (const auto& row : ShownRows(c)) out_ << "  " << c.name << ": " << Printable(row) << "\n";
                }
            }
        }
    }
    out_.flush();
}

}  // namespace vk
