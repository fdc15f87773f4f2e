#pragma once
// PollSockets over the system's own readiness wait (poll, WSAPoll): both take an array of
// {fd, events, revents} records, with flags of their own names.
#include <vector>

#include "platform/socket_probe.h"

namespace vk {

// The system's flags for what an entry asks and for what the wait reports.
struct PollFlags {
    int askRead, askWrite;
    int readable, writable, failed, invalid;
};

// wait(records, timeoutMs) runs the system's wait on a vector of its records.
template <class Record, class Wait>
int PollWith(std::vector<PollEntry>& entries, int timeoutMs, const PollFlags& f, Wait wait) {
    std::vector<Record> records(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        records[i].fd = static_cast<decltype(records[i].fd)>(entries[i].socket);
        const int ask = (entries[i].wantRead ? f.askRead : 0) | (entries[i].wantWrite ? f.askWrite : 0);
        records[i].events = static_cast<decltype(records[i].events)>(ask);
    }
    const int n = wait(records, timeoutMs);
    if (n <= 0) return 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const int ev = records[i].revents;
        entries[i].invalid = ev & f.invalid;
        entries[i].readable = ev & f.readable;
        entries[i].writable = ev & f.writable;
        entries[i].failed = ev & f.failed;
    }
    return n;
}

}  // namespace vk
