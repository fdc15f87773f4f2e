/*
 * Runs the file-set check synchronously, times it with the clock's tick count and queues a report,
 * which DeliverReports later drains into the log. An exception from the check is caught and
 * recorded as a failed report. finished_ drops to false at each start and becomes true only when a
 * report that did not fail is delivered.
 */
#include "client/core/sync_check_runner.h"

namespace vk {

void SyncCheckRunner::StartServerCheck() {
    // Every fourth check runs at normal priority, the others time-critical; the log says so.
    startCounter_ = (startCounter_ + 1) % 4;
    if (startCounter_ == 0) main_.Memo1.Add("starting Check: " + TimeOfDayText(clock_.now()) + " Normal priority");
    finished_ = false;

    Report r;
    const uint32_t start = clock_.tickCount();
    try {
        CheckFileSets(state_.checks, state_.gameFolder, state_.checkParams, state_.resultList, clock_, processes_);
    } catch (...) {
        r.failed = true;
    }
    r.durationMs = clock_.tickCount() - start;
    pending_.push_back(r);
}

void SyncCheckRunner::DeliverReports() {
    std::vector<Report> reports;
    reports.swap(pending_);
    for (const Report& r : reports) {
        if (r.failed) {
            if (state_.verboseTrace) main_.Memo1.Add("=>error in cfg perf.exec");
            continue;
        }
        finished_ = true;
        main_.Memo1.Add("(bg) finished set to True");
        main_.Memo1.Add(std::to_string(r.durationMs) + " ms / check (bg)");
    }
}

}  // namespace vk
