#pragma once
// How often each sender may have something done for it: at most `allowed` times per period of
// `periodMs`. Anyone can send datagrams to the kick port, with any source address, so the
// table of senders is bounded too.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vk {

class SenderRate {
public:
    SenderRate(uint32_t periodMs, int allowed) : periodMs_(periodMs), allowed_(allowed) {}

    // True when sender may have one more at now; otherwise it is counted as left out.
    bool allow(const std::string& sender, uint32_t now);
    // The senders whose period has ended with some left out, with how many; they are
    // forgotten. Senders over the table's bound are reported under "others".
    std::vector<std::pair<std::string, int>> takeLeftOut(uint32_t now);

    // More senders than this in one period are all counted under "others".
    static constexpr size_t kMaxSenders = 256;

private:
    struct Period {
        uint32_t start = 0;
        int used = 0;
        int leftOut = 0;  // in this period
        int carried = 0;  // left out in earlier periods, not told yet
    };
    void prune(uint32_t now);

    uint32_t periodMs_;
    int allowed_;
    std::map<std::string, Period> senders_;
    int othersLeftOut_ = 0;
};

}  // namespace vk
