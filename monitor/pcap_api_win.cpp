// The capture library on Windows: Npcap's wpcap.dll, loaded at run time, so that VKST.exe starts
// (and says what is missing) on a machine without it.
#include "monitor/pcap_api.h"

#include <windows.h>

#include <cstdio>

namespace vkst::pcap {

namespace {

template <typename F>
bool bind(HMODULE dll, const char* name, F& slot) {
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    return slot != nullptr;
}

// Only the system's own folders: a wpcap.dll beside VKST.exe or in the game server's folder is
// never loaded. Npcap keeps its DLLs in System32\Npcap (and in System32 itself in its WinPcap
// compatible mode); its Packet.dll is found beside wpcap.dll.
HMODULE openWpcap() {
    char sys[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(sys, MAX_PATH);
    if (n == 0 || n >= MAX_PATH - 32) return nullptr;
    const std::string npcap = std::string(sys) + "\\Npcap";
    SetDllDirectoryA(npcap.c_str());
    for (const std::string& path : {npcap + "\\wpcap.dll", std::string(sys) + "\\wpcap.dll"}) {
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        if (HMODULE dll = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return dll;
    }
    return nullptr;
}

struct Loaded {
    Api api{};
    Handle* (*open_offline)(const char*, char*) = nullptr;
    bool ok = false;
    std::string why;
};

Loaded loadOnce() {
    Loaded l;
    HMODULE dll = openWpcap();
    if (!dll) {
        l.why = "Npcap is not installed (wpcap.dll was not found): install it from https://npcap.com/ and start "
                "VKST again.\n";
        return l;
    }
    Api& a = l.api;
    bool all = bind(dll, "pcap_findalldevs", a.findalldevs) && bind(dll, "pcap_freealldevs", a.freealldevs) &&
               bind(dll, "pcap_open_live", a.open_live) && bind(dll, "pcap_setnonblock", a.setnonblock) &&
               bind(dll, "pcap_datalink", a.datalink) && bind(dll, "pcap_compile", a.compile) &&
               bind(dll, "pcap_setfilter", a.setfilter) && bind(dll, "pcap_freecode", a.freecode) &&
               bind(dll, "pcap_next_ex", a.next_ex) && bind(dll, "pcap_geterr", a.geterr) &&
               bind(dll, "pcap_stats", a.stats) && bind(dll, "pcap_close", a.close);
    if (!all) {
        l.why = "Npcap's wpcap.dll lacks the capture calls VKST needs: install the current Npcap from "
                "https://npcap.com/ and start VKST again.\n";
        return l;
    }
    bind(dll, "pcap_offline_filter", a.offline_filter);
    bind(dll, "pcap_open_offline", l.open_offline);
    l.ok = true;
    return l;
}

Loaded& loaded() {
    static Loaded l = loadOnce();
    return l;
}

}  // namespace

const Api* load(std::string& why) {
    Loaded& l = loaded();
    if (!l.ok) {
        why = l.why;
        return nullptr;
    }
    return &l.api;
}

int nextEx(Handle* p, PktHdr** h, const uint8_t** d) { return loaded().api.next_ex(p, h, d); }

// A live handle is read non-blocking, with short sleeps between reads that find nothing: the
// read time-out does not fire under Wine's wpcap (whose pcap_getevent is a stub that aborts), and
// 10 ms keeps a quiet loop cheap and a busy one quick on both.
bool canWait(Handle*) { return true; }

void waitForPackets(Handle*, int ms) { Sleep(static_cast<DWORD>(ms < 10 ? ms : 10)); }

// The C runtime's FILE cannot be handed to the DLL (it has its own), so the file is opened by
// name; the stream buffer is not used.
Handle* openOffline(const char* path, char*, size_t, char* errbuf) {
    Loaded& l = loaded();
    if (!l.open_offline) {
        std::snprintf(errbuf, kErrbufSize, "this wpcap.dll cannot read capture files");
        return nullptr;
    }
    return l.open_offline(path, errbuf);
}

}  // namespace vkst::pcap
