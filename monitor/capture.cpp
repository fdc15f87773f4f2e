#include "monitor/capture.h"

#include <cstdio>
#include <cstring>

#include "monitor/pcap_api.h"
#include "monitor/settings.h"

namespace vkst {

namespace {

// The capture library; a live source exists only once it has been loaded.
const pcap::Api& api() {
    std::string why;
    static const pcap::Api* a = pcap::load(why);
    return *a;
}

// A live device, read non-blocking: a read that finds no packet waits up to 100 ms for one, so
// that the loop serves keys and timers without traffic as the read time-out would.
class LiveSource final : public PacketSource {
public:
    explicit LiveSource(pcap::Handle* p) : p_(p), wait_(pcap::canWait(p)) {
        // A device that cannot be waited on is read blocking, with the library's own time-out.
        char err[pcap::kErrbufSize];
        if (!wait_) api().setnonblock(p_, 0, err);
    }
    ~LiveSource() override { api().close(p_); }
    PacketRead next() override {
        PacketRead r;
        if (wait_) {
            // Under load packets are waiting: they are read without a wait (and a system call).
            if (read(r) != 0) return r;
            pcap::waitForPackets(p_, 100);
        }
        read(r);
        return r;
    }
    std::string error() override { return api().geterr(p_); }
    bool counts(CaptureCounts& c) override {
        pcap::Stat st{};
        if (api().stats(p_, &st) != 0) return false;
        c.received = st.ps_recv;
        c.droppedKernel = st.ps_drop;
        c.droppedInterface = st.ps_ifdrop;
        return true;
    }
    pcap::Handle* handle() { return p_; }

private:
    int read(PacketRead& r) {
        pcap::PktHdr* h = nullptr;
        const uint8_t* d = nullptr;
        r.result = pcap::nextEx(p_, &h, &d);
        if (r.result == 1) {
            r.tsSec = h->ts.tv_sec;
            r.tsUsec = h->ts.tv_usec;
            r.wireLength = h->len;
            r.capLength = h->caplen;
            r.data = d;
        }
        return r.result;
    }

    pcap::Handle* p_;
    bool wait_;
};

int applyFilter(pcap::Handle* p, const std::string& filter, uint32_t netmask) {
    pcap::BpfProgram prog{};
    if (api().compile(p, &prog, filter.c_str(), 1, netmask) < 0) return -1;
    int rc = api().setfilter(p, &prog);
    api().freecode(&prog);
    return rc < 0 ? -2 : 0;
}

class PcapBackend final : public CaptureBackend {
public:
    bool available(std::string& why) override { return pcap::load(why) != nullptr; }
    bool listAdapters(std::vector<Adapter>& out, std::string& errText) override {
        char err[pcap::kErrbufSize] = {};
        pcap::If* all = nullptr;
        if (api().findalldevs(&all, err) == -1) {
            errText = err;
            return false;
        }
        for (pcap::If* d = all; d; d = d->next) {
            Adapter a;
            a.name = d->name ? d->name : "";
            a.description = d->description ? d->description : "";
            if (d->addresses) {
                a.hasAddress = true;
                const pcap::SockAddr* nm = d->addresses->netmask;
                if (nm && nm->family == pcap::kAfInet) a.netmask = pcap::ipv4Of(nm);
            }
            out.push_back(std::move(a));
        }
        api().freealldevs(all);
        return true;
    }
    std::unique_ptr<PacketSource> openLive(const Adapter& a, std::string& errText) override {
        char err[pcap::kErrbufSize] = {};
        pcap::Handle* p = api().open_live(a.name.c_str(), 65536, 1, 100, err);
        if (!p) {
            errText = err;
            return nullptr;
        }
        if (api().setnonblock(p, 1, err) < 0) {
            errText = err;
            api().close(p);
            return nullptr;
        }
        return std::make_unique<LiveSource>(p);
    }
    int datalink(PacketSource& s) override { return api().datalink(static_cast<LiveSource&>(s).handle()); }
    int setFilter(PacketSource& s, const std::string& filter, uint32_t netmask) override {
        return applyFilter(static_cast<LiveSource&>(s).handle(), filter, netmask);
    }
};

}  // namespace

CaptureBackend& pcapBackend() {
    static PcapBackend b;
    return b;
}

SavefileSource::~SavefileSource() {
    if (program_) {
        api().freecode(static_cast<pcap::BpfProgram*>(program_));
        delete static_cast<pcap::BpfProgram*>(program_);
    }
    if (handle_) api().close(static_cast<pcap::Handle*>(handle_));
}

std::unique_ptr<SavefileSource> SavefileSource::open(const std::string& path, std::string& errText) {
    if (!pcap::load(errText)) return nullptr;
    if (!api().offline_filter) {
        errText = "this capture library cannot filter capture files";
        return nullptr;
    }
    char err[pcap::kErrbufSize] = {};
    std::unique_ptr<SavefileSource> s(new SavefileSource);
    s->buffer_ = std::make_unique<char[]>(kReadBuffer);
    pcap::Handle* p = pcap::openOffline(path.c_str(), s->buffer_.get(), kReadBuffer, err);
    if (!p) {
        errText = err;
        return nullptr;
    }
    s->handle_ = p;
    pcap::PktHdr* h = nullptr;
    const uint8_t* d = nullptr;
    if (pcap::nextEx(p, &h, &d) == 1) {
        s->haveFirst_ = s->firstPending_ = true;
        s->firstData_ = std::make_unique<uint8_t[]>(h->caplen ? h->caplen : 1);
        std::memcpy(s->firstData_.get(), d, h->caplen);
        s->first_.result = 1;
        s->first_.tsSec = h->ts.tv_sec;
        s->first_.tsUsec = h->ts.tv_usec;
        s->first_.wireLength = h->len;
        s->first_.capLength = h->caplen;
        s->first_.data = s->firstData_.get();
    }
    return s;
}

int SavefileSource::datalink() const { return api().datalink(static_cast<pcap::Handle*>(handle_)); }

// The filter is applied here rather than inside the library: an IPv4 UDP datagram to the port,
// not a fragment, matches "udp and dst port N" for sure and needs no filter program; every other
// frame is judged by the program. That keeps a long replay's cost close to a bare read.
int SavefileSource::setFilter(const std::string& filter, int udpPort) {
    auto* prog = new pcap::BpfProgram{};
    if (api().compile(static_cast<pcap::Handle*>(handle_), prog, filter.c_str(), 1, pcap::kNetmaskUnknown) < 0) {
        delete prog;
        return -1;
    }
    program_ = prog;
    udpPort_ = udpPort;
    if (firstPending_ && !passes(first_)) firstPending_ = false;
    return 0;
}

bool SavefileSource::plainMatch(const PacketRead& r) const {
    const uint8_t* d = r.data;
    if (udpPort_ >= 0 && r.capLength >= 14 + 20 && d[12] == 0x08 && d[13] == 0x00 && (d[14] >> 4) == 4 &&
        d[14 + 9] == 17 && ((d[14 + 6] & 0x1F) | d[14 + 7]) == 0) {
        uint32_t udp = 14 + 4u * (d[14] & 0x0F);
        if (udp >= 14 + 20 && r.capLength >= udp + 4 && ((d[udp + 2] << 8) | d[udp + 3]) == udpPort_) return true;
    }
    return false;
}

bool SavefileSource::passes(const PacketRead& r) const { return plainMatch(r) || passesProgram(r); }

bool SavefileSource::passesProgram(const PacketRead& r) const {
    if (!program_) return true;
    pcap::PktHdr h{};
    h.caplen = r.capLength;
    h.len = r.wireLength;
    return api().offline_filter(static_cast<const pcap::BpfProgram*>(program_), &h, r.data) != 0;
}

bool SavefileSource::read(PacketRead& r) {
    pcap::PktHdr* h = nullptr;
    const uint8_t* d = nullptr;
    r.result = pcap::nextEx(static_cast<pcap::Handle*>(handle_), &h, &d);
    if (r.result != 1) return false;
    r.tsSec = h->ts.tv_sec;
    r.tsUsec = h->ts.tv_usec;
    r.wireLength = h->len;
    r.capLength = h->caplen;
    r.data = d;
    return true;
}

// Frames that are not plainly datagrams to the port: the filter program judges them, and the
// ones it refuses are read past.
PacketRead SavefileSource::nextJudged(PacketRead r) {
    while (!passesProgram(r)) {
        r = PacketRead{};
        if (!read(r) || plainMatch(r)) break;
    }
    return r;
}

PacketRead SavefileSource::next() {
    if (firstPending_) {
        firstPending_ = false;
        return first_;
    }
    PacketRead r;
    if (!read(r) || plainMatch(r)) return r;
    return nextJudged(r);
}

std::string SavefileSource::error() { return api().geterr(static_cast<pcap::Handle*>(handle_)); }

}  // namespace vkst
