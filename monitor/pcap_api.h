#pragma once
// The few libpcap calls and types the monitor uses, declared here from libpcap's public
// documentation, so that the Windows build can take them from wpcap.dll at run time and needs
// no pcap headers or import library. Each system fills the table in its own file: on Linux from
// the linked libpcap, on Windows from Npcap's wpcap.dll.
//
// The layouts are the ones both systems share: pcap_pkthdr's time stamp is two C longs (struct
// timeval: 8 bytes each on 64-bit Linux, 4 each on 64-bit Windows), and an IPv4 socket address
// keeps its family in the first two bytes and the address at offset 4 on both.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vkst::pcap {

inline constexpr int kErrbufSize = 256;               // PCAP_ERRBUF_SIZE
inline constexpr uint32_t kNetmaskUnknown = 0xFFFFFFFFu;  // PCAP_NETMASK_UNKNOWN
inline constexpr int kDltEthernet = 1;                 // DLT_EN10MB

struct Handle;  // pcap_t, opaque

struct Timeval {
    long tv_sec;
    long tv_usec;
};

struct PktHdr {  // struct pcap_pkthdr
    Timeval ts;
    uint32_t caplen;
    uint32_t len;
};

struct SockAddr {  // struct sockaddr; AF_INET is 2 on both systems
    uint16_t family;
    uint8_t data[14];
};
inline constexpr uint16_t kAfInet = 2;
// The IPv4 address of an AF_INET socket address, in network order (as stored).
inline uint32_t ipv4Of(const SockAddr* a) {
    uint32_t v = 0;
    std::memcpy(&v, a->data + 2, 4);
    return v;
}

struct Addr {  // struct pcap_addr
    Addr* next;
    SockAddr* addr;
    SockAddr* netmask;
    SockAddr* broadaddr;
    SockAddr* dstaddr;
};

struct If {  // struct pcap_if (pcap_if_t)
    If* next;
    char* name;
    char* description;
    Addr* addresses;
    uint32_t flags;
};

struct BpfInsn;
struct BpfProgram {  // struct bpf_program
    unsigned int bf_len;
    BpfInsn* bf_insns;
};

struct Stat {  // struct pcap_stat
    unsigned int ps_recv;
    unsigned int ps_drop;
    unsigned int ps_ifdrop;
};

// The calls, with libpcap's names. Members marked optional may be null (a capture library
// without them); the others are always there once load() succeeded.
struct Api {
    int (*findalldevs)(If** all, char* errbuf);
    void (*freealldevs)(If* all);
    Handle* (*open_live)(const char* device, int snaplen, int promisc, int timeoutMs, char* errbuf);
    int (*setnonblock)(Handle* p, int nonblock, char* errbuf);
    int (*datalink)(Handle* p);
    int (*compile)(Handle* p, BpfProgram* prog, const char* text, int optimize, uint32_t netmask);
    int (*setfilter)(Handle* p, BpfProgram* prog);
    void (*freecode)(BpfProgram* prog);
    int (*next_ex)(Handle* p, PktHdr** header, const uint8_t** data);
    char* (*geterr)(Handle* p);
    int (*stats)(Handle* p, Stat* st);
    void (*close)(Handle* p);
    // Capture files (replay); optional.
    int (*offline_filter)(const BpfProgram* prog, const PktHdr* header, const uint8_t* data);
};

// pcap_next_ex, called directly: it runs for every packet, and on Linux that saves the table.
int nextEx(Handle* p, PktHdr** header, const uint8_t** data);

// The capture library, loaded on first use. Null when it cannot be had; `why` then holds one
// line for the operator (on Windows: Npcap is not installed, and where to get it).
const Api* load(std::string& why);

// Waits up to `ms` milliseconds for packets on a live handle opened non-blocking; returns at
// once when some are waiting. False when the handle cannot be waited on (read it blocking then).
bool canWait(Handle* p);
void waitForPackets(Handle* p, int ms);

// Opens a capture file for reading. `streamBuffer` (of `size` bytes, owned by the caller until
// the handle is closed) may speed up the reads where the system can use it. Null with errbuf.
Handle* openOffline(const char* path, char* streamBuffer, size_t size, char* errbuf);

}  // namespace vkst::pcap
