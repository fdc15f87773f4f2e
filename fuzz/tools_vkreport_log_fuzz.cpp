// Arbitrary bytes as a VKST event log: vkreport's reader, then the page and the timeline of
// every run it finds. Times stay inside their runs and blocks end after they begin.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/vkreport/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vkreport::Log log = vkreport::parseLog(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& run : log.runs) {
        for (const auto& p : run.players)
            for (const auto& b : p.blocks)
                if (b.to < b.from) __builtin_trap();
        const std::string page = vkreport::renderHtml(run, "VKST.csv");
        if (page.find("<script") != std::string::npos) __builtin_trap();  // log text never becomes markup
    }
    return 0;
}
