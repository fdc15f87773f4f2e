/*
 * Implements the static-mapping helpers over the UPnP NAT service's collection interface. Small
 * wrappers turn 8-bit text into BSTRs and back, read a mapping's fields and look up one port. A
 * mapping counts as ours only when both its description and its internal client match. Replacing
 * an existing mapping, removing a pair and clearing leftovers all go through that test, so other
 * clients' mappings on the router are left in place.
 */
#include "client/portmap/static_mappings_win.h"

#include <oleauto.h>

#include <algorithm>
#include <cstdio>

namespace vk {

namespace {

constexpr const char* kProtocols[2] = {"TCP", "UDP"};

// A BSTR made from 8-bit text, freed at the end of its scope.
class Bstr {
public:
    explicit Bstr(const std::string& s) {
        // The first call only measures the wide-character length of s in the ANSI code page, which
        // can differ from s.size().
        const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
        // Allocates room for n characters. An empty s gives an empty BSTR rather than null.
        b_ = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (b_ && n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), b_, n);
    }
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_ = nullptr;
};

// Takes a BSTR the callee allocated: its text, and the string freed.
std::string Take(BSTR b) {
    std::string out;
    if (b) {
        const int len = static_cast<int>(SysStringLen(b));
        // Measures with the BSTR's stored length instead of a terminator, then converts into a
        // buffer of exactly that size.
        const int n = WideCharToMultiByte(CP_ACP, 0, b, len, nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<size_t>(n));
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, b, len, out.data(), n, nullptr, nullptr);
        SysFreeString(b);
    }
    return out;
}

StaticMapping Read(IStaticPortMapping& m) {
    StaticMapping s;
    BSTR b = nullptr;
    // If this getter fails the port stays zero; each text field stays empty when its own getter
    // fails.
    m.get_ExternalPort(&s.externalPort);
    if (SUCCEEDED(m.get_Protocol(&b))) s.protocol = Take(b);
    // Reset so that a failed getter never passes Take the previous string, which is already freed.
    b = nullptr;
    if (SUCCEEDED(m.get_InternalClient(&b))) s.internalClient = Take(b);
    b = nullptr;
    if (SUCCEEDED(m.get_Description(&b))) s.description = Take(b);
    return s;
}

bool Ours(const StaticMapping& m, const std::string& description, const std::vector<std::string>& own) {
    // Both must match. The description alone would also catch this program running on another
    // computer of the network, and the client alone would catch another program on this one.
    return m.description == description && std::find(own.begin(), own.end(), m.internalClient) != own.end();
}

// The mapping of a port, when there is one.
bool Item(IStaticPortMappingCollection& c, long port, const char* protocol, StaticMapping& out) {
    IStaticPortMapping* m = nullptr;
    // A success that returns a null mapping also counts as no mapping.
    if (FAILED(c.get_Item(port, Bstr(protocol), &m)) || !m) return false;
    out = Read(*m);
    m->Release();
    return true;
}

}  // namespace

std::vector<StaticMapping> ListStaticMappings(IStaticPortMappingCollection& c) {
    std::vector<StaticMapping> out;
    IUnknown* unknown = nullptr;
    if (FAILED(c.get__NewEnum(&unknown)) || !unknown) return out;
    IEnumVARIANT* e = nullptr;
    const HRESULT hr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e));
    unknown->Release();
    if (FAILED(hr) || !e) return out;
    VARIANT v;
    VariantInit(&v);
    ULONG fetched = 0;
    // Fetches one item at a time; the loop ends on S_FALSE at the end of the list or on any error.
    while (e->Next(1, &v, &fetched) == S_OK && fetched == 1) {
        if (v.vt == VT_DISPATCH && v.pdispVal) {
            IStaticPortMapping* m = nullptr;
            if (SUCCEEDED(v.pdispVal->QueryInterface(kIidIStaticPortMapping, reinterpret_cast<void**>(&m))) && m) {
                out.push_back(Read(*m));
                m->Release();
            }
        }
        // Releases what the variant held and resets it before the next Next.
        VariantClear(&v);
    }
    e->Release();
    return out;
}

HRESULT AddStaticMappings(IStaticPortMappingCollection& c, uint16_t tcp, uint16_t udp, const std::string& client,
                          const std::string& description, const std::vector<std::string>& own,
                          std::string& externalAddress) {
    const uint16_t ports[2] = {tcp, udp};
    externalAddress.clear();
    for (int i = 0; i < 2; ++i) {
        StaticMapping there;
        // A mapping of ours on the port, such as one left by a killed run, is removed before the
        // add. One belonging to another client stays, and the add then fails.
        if (Item(c, ports[i], kProtocols[i], there) && Ours(there, description, own))
            c.Remove(ports[i], Bstr(kProtocols[i]));
        IStaticPortMapping* m = nullptr;
        // The external and internal port are the same number.
        HRESULT hr = c.Add(ports[i], Bstr(kProtocols[i]), ports[i], Bstr(client), VARIANT_TRUE, Bstr(description), &m);
        // A success without a mapping object counts as failure, because the address is read from
        // that object below.
        if (SUCCEEDED(hr) && !m) hr = E_FAIL;
        if (FAILED(hr)) {
            // Only the TCP mapping can exist at this point, since the first pass added it.
            if (i == 1) c.Remove(tcp, Bstr(kProtocols[0]));  // not half a mapping
            externalAddress.clear();
            return hr;
        }
        // The address comes from the first mapping that reports one, normally the TCP one.
        if (externalAddress.empty()) {
            BSTR b = nullptr;
            if (SUCCEEDED(m->get_ExternalIPAddress(&b))) externalAddress = Take(b);
        }
        m->Release();
    }
    return S_OK;
}

void RemoveStaticMappings(IStaticPortMappingCollection& c, uint16_t tcp, uint16_t udp, const std::string& description,
                          const std::vector<std::string>& own) {
    const uint16_t ports[2] = {tcp, udp};
    for (int i = 0; i < 2; ++i) {
        StaticMapping there;
        if (Item(c, ports[i], kProtocols[i], there) && Ours(there, description, own))
            c.Remove(ports[i], Bstr(kProtocols[i]));
    }
}

std::vector<StaticMapping> RemoveLeftoverMappings(IStaticPortMappingCollection& c, const std::string& description,
                                                  const std::vector<std::string>& own) {
    std::vector<StaticMapping> removed;
    // Listed first and removed after: the enumerator does not see a collection change under it.
    for (const StaticMapping& m : ListStaticMappings(c)) {
        // Only mappings that were really removed are returned, so a failed removal does not appear
        // in the log.
        if (Ours(m, description, own) && SUCCEEDED(c.Remove(m.externalPort, Bstr(m.protocol))))
            removed.push_back(m);
    }
    return removed;
}

std::string MappingClient(const std::vector<std::string>& own) {
    auto isPrivate = [](const std::string& a) {
        if (a.rfind("10.", 0) == 0 || a.rfind("192.168.", 0) == 0) return true;
        int second = -1;
        return std::sscanf(a.c_str(), "172.%d.", &second) == 1 && second >= 16 && second <= 31;
    };
    for (const auto& a : own)
        if (isPrivate(a)) return a;
    for (const auto& a : own)
        if (a.rfind("127.", 0) != 0) return a;
    return {};
}

std::string HresultText(HRESULT hr) {
    char code[16];
    // The code is always shown as eight hex digits, even when the system has no text for it.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = code;
    if (text) {
        std::string t = text;
        LocalFree(text);
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '.')) t.pop_back();
        if (!t.empty()) out += " " + t;
    }
    return out;
}

}  // namespace vk
