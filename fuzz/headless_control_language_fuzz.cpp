// Arbitrary bytes as lines of the headless client's control language, run against one window
// with a control of every kind; each line is answered by exactly one completion (or a wait).
// The window is built once; each input finds it as it was built.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "client/app/window_set.h"
#include "client/headless/control_language.h"

namespace {

struct Models {
    std::string caption = "Fuzz";
    bool visible = true;
    vk::Label label{"label"};
    vk::Panel panel{"panel"};
    vk::Edit edit{"text"};
    vk::Button button{"button"};
    vk::CheckBox check{"check"};
    vk::RadioGroup radio{"radio"};
    vk::Memo memo{"memo", false};
    vk::ListBox list;
    vk::ComboBox combo{{"one", "two"}, "one", 0};
    vk::Grid grid{2, 2};
    vk::ProgressBar progress;
    vk::MenuItem menu{"File"};
    vk::MenuItem entry{"Entry"};
};

struct Fixture {
    Fixture() {
        models.list.items = {"a", "b", "c"};
        models.grid.cells = {{"1", "2"}, {"3", "4"}};
        vk::WindowDef w("Form1", models.caption, models.visible);
        w.add("label", models.label);
        w.add("panel", models.panel);
        w.add("edit", models.edit);
        w.add("button", models.button);
        w.add("check", models.check);
        w.add("radio", models.radio);
        w.add("memo", models.memo);
        w.add("list", models.list);
        w.add("combo", models.combo);
        w.add("grid", models.grid);
        w.add("progress", models.progress);
        w.item("menu", models.menu, "");
        w.item("entry", models.entry, "menu");
        for (const char* c : {"button", "check", "list", "combo", "grid", "entry", "edit", "memo"})
            for (vk::Event e : {vk::Event::Click, vk::Event::DblClick, vk::Event::Change})
                w.on(c, e, [this] { ++handled; });
        windows.add(std::move(w));
        windows.run = [](const std::function<void()>& f) { f(); };
        initial = models;
    }
    Models models;
    Models initial;
    vk::WindowSet windows;
    std::deque<vk::BoxButton> answers;
    vk::ControlLanguage language{windows, answers};
    int handled = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const auto r = f.language.run(input.substr(start, end - start));
        if (r.waitMs < 0 && r.completion.rfind("= ", 0) != 0) __builtin_trap();
        if (r.completion.find('\n') != std::string::npos) __builtin_trap();
        start = end + 1;
    }
    // Each input starts from the same window: what one input set (a long text, many memo
    // lines) would otherwise be written out again by every later "get", and a finding would
    // depend on the inputs before it.
    f.models = f.initial;
    f.answers.clear();
    return 0;
}
