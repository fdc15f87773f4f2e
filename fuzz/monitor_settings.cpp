// Input: vk2server.scs, vk2server.ini, VKST.ini and the route journal, separated by "\n%%\n".
// The monitor reads them through its file hook from memory; what it writes (the event logs,
// the journal) goes to memory too, and the clock is virtual.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "monitor/settings.h"
#include "platform/clock.h"
#include "platform/routes.h"

namespace {

class NullSink final : public vkst::TextSink {
public:
    void write(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullSink sink;
    static vk::VirtualClock clock(1000, 1796472000);
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        size_t at = input.find("\n%%\n", start);
        if (at == std::string::npos) break;
        parts.push_back(input.substr(start, at - start));
        start = at + 4;
    }
    parts.push_back(input.substr(start));
    parts.resize(4);
    auto fileOf = [&](const std::string& name) -> std::string* {
        if (name == "vk2server.scs") return &parts[0];
        if (name == "vk2server.ini") return &parts[1];
        if (name == "VKST.ini") return &parts[2];
        if (name == "VKST.routes") return &parts[3];
        return nullptr;
    };

    vk::RecordedRoutes routes;
    // A fresh monitor for each input, built in storage kept for the run: the monitor's fixed
    // tables are large, and a new allocation of them each time costs more than the input.
    alignas(vkst::Monitor) static unsigned char storage[sizeof(vkst::Monitor)];
    std::unique_ptr<vkst::Monitor, void (*)(vkst::Monitor*)> m(new (storage) vkst::Monitor(),
                                                               [](vkst::Monitor* p) { p->~Monitor(); });
    m->io.out = &sink;
    m->io.err = &sink;
    m->io.routes = &routes;
    m->io.clock = &clock;
    m->io.hostAddresses = [](std::vector<std::string>& out) {
        out = {"192.0.2.10", "127.0.0.1"};
        return true;
    };
    m->io.openFile = [&](const std::string& name, const char* mode) -> std::FILE* {
        if (mode[0] != 'r') return fmemopen(nullptr, 4096, "w");  // the event logs
        std::string* text = fileOf(name);
        // An empty part is a missing file.
        return text && !text->empty() ? fmemopen(text->data(), text->size(), "rb") : nullptr;
    };
    m->io.replaceFile = [](const std::string&, const std::string&) {};
    m->io.removeFile = [](const std::string&) {};
    try {
        vkst::readSettingsFiles(*m);
    } catch (const vkst::Fatal&) {
    }
    vkst::recoverJournal(*m);
    for (const std::string& call : routes.calls) {
        std::string ip = call.substr(4);
        if (!vk::isDottedIPv4(ip)) abort();  // only addresses reach route commands
    }
    return 0;
}
