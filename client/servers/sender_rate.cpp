/*
 * Tracks, per sender string, a period that starts at the sender's first call after the previous
 * period ended. allow() counts uses and refusals within that period. takeLeftOut() reports the
 * refusals and forgets senders whose period is over. The table stays under kMaxSenders by pruning
 * only senders with nothing left to report; newcomers beyond the bound are counted together under
 * "others".
 */
#include "client/servers/sender_rate.h"

namespace vk {

// Only senders whose period is over and that have nothing unreported are erased, so pruning never
// loses a count that takeLeftOut would still report.
void SenderRate::prune(uint32_t now) {
    for (auto it = senders_.begin(); it != senders_.end();) {
        const Period& p = it->second;
        if (now - p.start >= periodMs_ && p.leftOut == 0 && p.carried == 0)
            it = senders_.erase(it);
        else
            ++it;
    }
}

bool SenderRate::allow(const std::string& sender, uint32_t now) {
    auto it = senders_.find(sender);
    if (it == senders_.end()) {
        if (senders_.size() >= kMaxSenders) prune(now);
        if (senders_.size() >= kMaxSenders) {
            ++othersLeftOut_;
            return false;
        }
        it = senders_.emplace(sender, Period{now, 0, 0, 0}).first;
    }
    Period& p = it->second;
    // The unsigned subtraction gives the right elapsed time even when the millisecond clock wraps.
    // Example with periodMs 1000 and allowed 2: calls at 0, 10 and 20 return true, true, false
    // (leftOut 1). A call at 1500 moves that 1 into carried and starts a new period at 1500.
    if (now - p.start >= periodMs_) {
        p.carried += p.leftOut;
        p = Period{now, 0, 0, p.carried};
    }
    if (p.used < allowed_) {
        ++p.used;
        return true;
    }
    ++p.leftOut;
    return false;
}

std::vector<std::pair<std::string, int>> SenderRate::takeLeftOut(uint32_t now) {
    std::vector<std::pair<std::string, int>> out;
    for (auto it = senders_.begin(); it != senders_.end();) {
        Period& p = it->second;
        const bool ended = now - p.start >= periodMs_;
        const int n = p.carried + (ended ? p.leftOut : 0);
        if (n > 0) out.emplace_back(it->first, n);
        if (ended) {
            it = senders_.erase(it);
        } else {
            p.carried = 0;
            ++it;
        }
    }
    if (othersLeftOut_ > 0) {
        out.emplace_back("others", othersLeftOut_);
        othersLeftOut_ = 0;
    }
    return out;
}

}  // namespace vk
