// The capture library on Linux: libpcap, linked in.
#include "monitor/pcap_api.h"

#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vkst::pcap {

// Our declarations must match the library's own.
static_assert(kErrbufSize == PCAP_ERRBUF_SIZE);
// Each check compares sizes and field offsets so that the reinterpret_casts below read libpcap's
// structures through these types at the same bytes; a mismatch stops the build instead of
// corrupting reads.
static_assert(sizeof(PktHdr) == sizeof(pcap_pkthdr) && offsetof(PktHdr, caplen) == offsetof(pcap_pkthdr, caplen) &&
              offsetof(PktHdr, len) == offsetof(pcap_pkthdr, len));
static_assert(sizeof(Timeval) == sizeof(timeval) && offsetof(Timeval, tv_usec) == offsetof(timeval, tv_usec));
// Only next, name, description and addresses are checked, the fields the findalldevs casts are
// relied on for.
static_assert(offsetof(If, next) == offsetof(pcap_if_t, next) && offsetof(If, name) == offsetof(pcap_if_t, name) &&
              offsetof(If, description) == offsetof(pcap_if_t, description) &&
              offsetof(If, addresses) == offsetof(pcap_if_t, addresses));
static_assert(offsetof(Addr, next) == offsetof(pcap_addr_t, next) &&
              offsetof(Addr, netmask) == offsetof(pcap_addr_t, netmask));
static_assert(sizeof(BpfProgram) == sizeof(bpf_program) && offsetof(BpfProgram, bf_insns) == offsetof(bpf_program, bf_insns));
// Stat may be smaller than pcap_stat, which is why the stats entry copies field by field instead
// of casting.
static_assert(sizeof(Stat) <= sizeof(pcap_stat) && offsetof(Stat, ps_ifdrop) == offsetof(pcap_stat, ps_ifdrop));
// ipv4Of reads four bytes at data + 2, which lands on sin_addr because the two-byte family comes
// just before data.
static_assert(kAfInet == AF_INET && offsetof(sockaddr_in, sin_addr) == offsetof(SockAddr, data) + 2);

namespace {

// Handle is never defined, so every pcap_t pointer crosses this cast in both directions.
pcap_t* raw(Handle* p) { return reinterpret_cast<pcap_t*>(p); }

// Aggregate initialisation fills Api in member order, so these lambdas must stay in the order of
// Api's fields; capture-less lambdas convert to its function pointers.
const Api kLibpcap = {
    [](If** all, char* err) { return pcap_findalldevs(reinterpret_cast<pcap_if_t**>(all), err); },
    [](If* all) { pcap_freealldevs(reinterpret_cast<pcap_if_t*>(all)); },
    [](const char* dev, int snap, int promisc, int ms, char* err) {
        return reinterpret_cast<Handle*>(pcap_open_live(dev, snap, promisc, ms, err));
    },
    [](Handle* p, int nb, char* err) { return pcap_setnonblock(raw(p), nb, err); },
    [](Handle* p) { return pcap_datalink(raw(p)); },
    [](Handle* p, BpfProgram* prog, const char* text, int opt, uint32_t mask) {
        return pcap_compile(raw(p), reinterpret_cast<bpf_program*>(prog), text, opt, mask);
    },
    [](Handle* p, BpfProgram* prog) { return pcap_setfilter(raw(p), reinterpret_cast<bpf_program*>(prog)); },
    [](BpfProgram* prog) { pcap_freecode(reinterpret_cast<bpf_program*>(prog)); },
    [](Handle* p, PktHdr** h, const uint8_t** d) {
        return pcap_next_ex(raw(p), reinterpret_cast<pcap_pkthdr**>(h), d);
    },
    [](Handle* p) { return pcap_geterr(raw(p)); },
    [](Handle* p, Stat* st) {
        // pcap_stats writes a full pcap_stat into this local; st is filled even when rc reports
        // failure, and the caller must check rc.
        pcap_stat s{};
        int rc = pcap_stats(raw(p), &s);
        st->ps_recv = s.ps_recv;
        st->ps_drop = s.ps_drop;
        st->ps_ifdrop = s.ps_ifdrop;
        return rc;
    },
    [](Handle* p) { pcap_close(raw(p)); },
    [](const BpfProgram* prog, const PktHdr* h, const uint8_t* d) {
        return pcap_offline_filter(reinterpret_cast<const bpf_program*>(prog),
                                   reinterpret_cast<const pcap_pkthdr*>(h), d);
    },
};

}  // namespace

// The table is linked in and static, so loading cannot fail here and `why` is left untouched.
const Api* load(std::string&) { return &kLibpcap; }

int nextEx(Handle* p, PktHdr** h, const uint8_t** d) {
    return pcap_next_ex(raw(p), reinterpret_cast<pcap_pkthdr**>(h), d);
}

// libpcap's read time-out does not fire on Linux while no packet arrives, so a live device is
// read non-blocking and waited on through its descriptor.
bool canWait(Handle* p) { return pcap_get_selectable_fd(raw(p)) >= 0; }

void waitForPackets(Handle* p, int ms) {
    // With a descriptor of -1 poll ignores the entry and just waits `ms`.
    pollfd pfd{pcap_get_selectable_fd(raw(p)), POLLIN, 0};
    poll(&pfd, 1, ms);  // a time-out, or a signal that the loop will look at
}

Handle* openOffline(const char* path, char* streamBuffer, size_t size, char* errbuf) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        // errbuf must hold kErrbufSize bytes; snprintf truncates a long path.
        std::snprintf(errbuf, kErrbufSize, "%s: %s", path, std::strerror(errno));
        return nullptr;
    }
    // A capture is read from start to end: a large stream buffer saves most of the reads.
    if (streamBuffer) std::setvbuf(f, streamBuffer, _IOFBF, size);
    // setvbuf must come before the first read, which pcap_fopen_offline makes when it reads the
    // file header. On success the handle owns f and pcap_close closes it; only on failure is it
    // closed here.
    pcap_t* p = pcap_fopen_offline(f, errbuf);
    if (!p) std::fclose(f);
    return reinterpret_cast<Handle*>(p);
}

}  // namespace vkst::pcap
