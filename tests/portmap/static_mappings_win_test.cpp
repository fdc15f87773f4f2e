// The Windows port mapper's work on the UPnP NAT service's static mappings, against a
// collection of our own that implements the service's interfaces: what start-up removes, how
// the two ports are added and removed, and what is never touched (another computer's or
// another program's mappings).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/portmap/static_mappings_win.h"

namespace vk {
namespace {

// Widens each char by value, and Narrow at 101 cuts each wide char back to one char, so the pair
// round-trips only ASCII text, which is all these tests pass through the fake service.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// IUnknown with a reference count; the object ends with its last reference.
template <class I>
class ComObject : public I {
public:
    // Hands back this same object for IUnknown or for any interface the subclass's Accepts takes,
    // adding a reference the caller must release. For any other interface it clears the out
    // pointer and reports E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || Accepts(iid)) {
            *out = this;
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Deletes the object when the count reaches zero, so nothing may use it after releasing its
    // last reference.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    virtual ~ComObject() = default;

protected:
    virtual bool Accepts(REFIID iid) const = 0;

private:
    // Starts at one: whoever creates the object holds that first reference and must Release it.
    // The collection does this for its items, and Collection does it for the collection itself.
    ULONG refs_ = 1;
};

// IDispatch's own methods, which the mapper never calls.
template <class I>
class Dispatch : public ComObject<I> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    // Answers IDispatch plus the one interface ID the subclass names in Own. A query for the
    // mapping or collection interface therefore succeeds, and any other query falls through to
    // E_NOINTERFACE.
    bool Accepts(REFIID iid) const override { return iid == IID_IDispatch || iid == Own(); }
    virtual const IID& Own() const = 0;
};

// Copies s into a newly allocated BSTR that the caller must free. Reports E_OUTOFMEMORY when the
// allocation returns null.
HRESULT Out(const std::wstring& s, BSTR* out) { return (*out = SysAllocString(s.c_str())) ? S_OK : E_OUTOFMEMORY; }

// A mapping whose external and internal ports are both `port`, with a fixed external address. The
// add test expects AddStaticMappings to report that address as the external one.
class FakeMapping final : public Dispatch<IStaticPortMapping> {
public:
    FakeMapping(long port, std::string protocol, std::string client, std::string description)
        : port(port), protocol(Wide(protocol)), client(Wide(client)), description(Wide(description)) {}
    HRESULT STDMETHODCALLTYPE get_ExternalIPAddress(BSTR* a) override { return Out(L"203.0.113.7", a); }
    HRESULT STDMETHODCALLTYPE get_ExternalPort(long* p) override { return (*p = port), S_OK; }
    HRESULT STDMETHODCALLTYPE get_InternalPort(long* p) override { return (*p = port), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Protocol(BSTR* p) override { return Out(protocol, p); }
    HRESULT STDMETHODCALLTYPE get_InternalClient(BSTR* c) override { return Out(client, c); }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* e) override { return (*e = enabled), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* d) override { return Out(description, d); }
    HRESULT STDMETHODCALLTYPE EditInternalClient(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Enable(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EditDescription(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EditInternalPort(long) override { return E_NOTIMPL; }

    long port;
    std::wstring protocol, client, description;
    // True for entries seeded with with(); Add overwrites it with the caller's flag, and the add
    // test checks that every entry left in the table is still enabled.
    VARIANT_BOOL enabled = VARIANT_TRUE;

private:
    const IID& Own() const override { return kIidIStaticPortMapping; }
};

class FakeEnum final : public ComObject<IEnumVARIANT> {
public:
    // Takes a snapshot of the collection's items and holds its own reference on each. A Remove
    // made during enumeration then drops only the collection's reference, and the mapping the
    // enumerator points at stays alive.
    explicit FakeEnum(std::vector<FakeMapping*> items) : items_(std::move(items)) {
        for (auto* m : items_) m->AddRef();
    }
    ~FakeEnum() override {
        for (auto* m : items_) m->Release();
    }
    // Fills up to count VARIANTs from the cursor, each with its own reference that the caller must
    // release. For example, count 2 with one item left gives fetched 1 and S_FALSE, and an
    // exhausted enumerator gives 0 and S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        ULONG n = 0;
        for (; n < count && next_ < items_.size(); ++n, ++next_) {
            VariantInit(&out[n]);
            out[n].vt = VT_DISPATCH;
            out[n].pdispVal = items_[next_];
            items_[next_]->AddRef();
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return (next_ += count), S_OK; }
    HRESULT STDMETHODCALLTYPE Reset() override { return (next_ = 0), S_OK; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    bool Accepts(REFIID iid) const override { return iid == IID_IEnumVARIANT; }
    std::vector<FakeMapping*> items_;
    size_t next_ = 0;
};

// The router's table as the service shows it. Adding a port and protocol that is taken fails,
// as a router refuses a mapping of another client.
class FakeCollection final : public Dispatch<IStaticPortMappingCollection> {
public:
    // The collection owns one reference per item and drops them all here.
    ~FakeCollection() override {
        for (auto* m : items) m->Release();
    }
    // Each call builds a fresh enumerator over the table as it stands, and its first reference
    // passes to the caller.
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override {
        *out = new FakeEnum(items);
        return S_OK;
    }
    // Matches port and protocol exactly; the protocol comparison is a case-sensitive wide-string
    // compare. On a match the caller gets the mapping with a reference of its own, otherwise a
    // null pointer and ERROR_FILE_NOT_FOUND as an HRESULT.
    HRESULT STDMETHODCALLTYPE get_Item(long port, BSTR protocol, IStaticPortMapping** out) override {
        *out = nullptr;
        for (auto* m : items)
            if (m->port == port && m->protocol == protocol) {
                m->AddRef();
                *out = m;
                return S_OK;
            }
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* n) override { return (*n = static_cast<long>(items.size())), S_OK; }
    // Logs the call before searching, so calls also lists removals that found nothing. Only the
    // first matching entry goes, and the collection releases its reference to it.
    HRESULT STDMETHODCALLTYPE Remove(long port, BSTR protocol) override {
        calls.push_back("remove " + std::to_string(port) + "/" + Narrow(protocol));
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->port == port && items[i]->protocol == protocol) {
                items[i]->Release();
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                return S_OK;
            }
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // Logs the attempt first, so refused adds also show in calls. A port and protocol already in
    // the table are refused whoever the client is. On success the collection keeps the new
    // object's first reference and the caller gets a second one.
    HRESULT STDMETHODCALLTYPE Add(long port, BSTR protocol, long internalPort, BSTR client, VARIANT_BOOL enabled,
                                  BSTR description, IStaticPortMapping** out) override {
        calls.push_back("add " + std::to_string(port) + "/" + Narrow(protocol) + " -> " + Narrow(client) + ":" +
                        std::to_string(internalPort) + (enabled ? "" : " disabled") + " " + Narrow(description));
        *out = nullptr;
        for (auto* m : items)
            if (m->port == port && m->protocol == protocol) return E_INVALIDARG;
        auto* m = new FakeMapping(port, Narrow(protocol), Narrow(client), Narrow(description));
        m->enabled = enabled;
        items.push_back(m);
        m->AddRef();
        *out = m;
        return S_OK;
    }
    // Seeds the table without logging to calls, so calls shows only what the code under test did.
    // The collection keeps the new mapping's first reference.
    FakeCollection& with(long port, const char* protocol, const char* client, const char* description) {
        items.push_back(new FakeMapping(port, protocol, client, description));
        return *this;
    }
    // Renders each entry as "port/protocol client description" in table order. Add appends and
    // Remove's erase keeps the rest in place, and the expected lists rely on that order.
    std::vector<std::string> table() const {
        std::vector<std::string> t;
        for (auto* m : items)
            t.push_back(std::to_string(m->port) + "/" + Narrow(m->protocol) + " " + Narrow(m->client) + " " +
                        Narrow(m->description));
        return t;
    }

    std::vector<FakeMapping*> items;
    std::vector<std::string> calls;

private:
    const IID& Own() const override { return kIidIStaticPortMappingCollection; }
};

using Lines = std::vector<std::string>;
const Lines kOwn = {"127.0.0.1", "192.168.0.10"};

// Every fixture is a collection held by the test; the mapper releases only what it got.
struct Collection {
    FakeCollection* c = new FakeCollection;
    // Drops the test's first reference; the collection and its items are freed only if the code
    // under test has released everything it got.
    ~Collection() { c->Release(); }
};

// Only entries whose client is one of kOwn and whose description is exactly "WDNplyr" are expected
// to go. 50962 has another client, 6881 another description, and "WDNplyr2" shows that a
// description which merely begins with the name is kept.
TEST(StaticMappings, StartUpRemovesOnlyWhatThisComputerLeftUnderOurName) {
    Collection t;
    t.c->with(50961, "TCP", "192.168.0.10", "WDNplyr")
        .with(40998, "UDP", "192.168.0.10", "WDNplyr")
        .with(50962, "TCP", "192.168.0.11", "WDNplyr")  // the brother's computer runs it too
        .with(6881, "TCP", "192.168.0.10", "torrent")   // another program of ours
        .with(40998, "TCP", "192.168.0.10", "WDNplyr2");
    const auto removed = RemoveLeftoverMappings(*t.c, "WDNplyr", kOwn);
    Lines what;
    for (const auto& m : removed) what.push_back(std::to_string(m.externalPort) + "/" + m.protocol);
    EXPECT_EQ(what, (Lines{"50961/TCP", "40998/UDP"}));
    EXPECT_EQ(t.c->table(), (Lines{"50962/TCP 192.168.0.11 WDNplyr", "6881/TCP 192.168.0.10 torrent",
                                   "40998/TCP 192.168.0.10 WDNplyr2"}));

    // An empty table must give an empty result without any Remove call.
    Collection empty;
    EXPECT_TRUE(RemoveLeftoverMappings(*empty.c, "WDNplyr", kOwn).empty());
    EXPECT_TRUE(empty.c->calls.empty());
}

// In each case external starts as "stale": success must set it to the mapping's external address,
// and failure must clear it to empty. In the refused cases the expected table holds only the
// seeded entry, so no TCP entry may remain after the UDP add is refused.
TEST(StaticMappings, AddsBothPortsReplacingOnlyOurOwnAndNeverLeavesHalf) {
    struct Case {
        const char* name;
        std::vector<std::tuple<long, const char*, const char*, const char*>> before;
        bool ok;
        Lines table;
    } cases[] = {
        {"a free router", {}, true,
         {"50961/TCP 192.168.0.10 WDNplyr", "40998/UDP 192.168.0.10 WDNplyr"}},
        {"our own left in the way is replaced", {{50961, "TCP", "192.168.0.10", "WDNplyr"}}, true,
         {"50961/TCP 192.168.0.10 WDNplyr", "40998/UDP 192.168.0.10 WDNplyr"}},
        {"another computer has the kick port", {{40998, "UDP", "192.168.0.11", "WDNplyr"}}, false,
         {"40998/UDP 192.168.0.11 WDNplyr"}},
        {"another program of ours has the TCP port", {{50961, "TCP", "192.168.0.10", "game server"}}, false,
         {"50961/TCP 192.168.0.10 game server"}},
    };
    for (const auto& c : cases) {
        Collection t;
        for (const auto& [port, protocol, client, description] : c.before) t.c->with(port, protocol, client, description);
        std::string external = "stale";
        const HRESULT hr = AddStaticMappings(*t.c, 50961, 40998, "192.168.0.10", "WDNplyr", kOwn, external);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.name;
        EXPECT_EQ(external, c.ok ? "203.0.113.7" : "") << c.name;
        EXPECT_EQ(t.c->table(), c.table) << c.name;
        for (auto* m : t.c->items) EXPECT_EQ(m->enabled, VARIANT_TRUE) << c.name;
    }

    // On a free router, TCP is added before UDP, each with its internal port equal to its external
    // port and enabled.
    Collection t;
    std::string external;
    ASSERT_TRUE(SUCCEEDED(AddStaticMappings(*t.c, 50961, 40998, "192.168.0.10", "WDNplyr", kOwn, external)));
    EXPECT_EQ(t.c->calls, (Lines{"add 50961/TCP -> 192.168.0.10:50961 WDNplyr", "add 40998/UDP -> 192.168.0.10:40998 WDNplyr"}));
}

// Only 50961/TCP is ours to remove. 40998/UDP now maps to another client, and 50961/UDP is not the
// protocol used for that port, so both stay.
TEST(StaticMappings, RemovesOurTwoPortsAndNothingElse) {
    Collection t;
    t.c->with(50961, "TCP", "192.168.0.10", "WDNplyr")
        .with(40998, "UDP", "192.168.0.11", "WDNplyr")  // the kick port went to another computer meanwhile
        .with(50961, "UDP", "192.168.0.10", "WDNplyr");
    RemoveStaticMappings(*t.c, 50961, 40998, "WDNplyr", kOwn);
    EXPECT_EQ(t.c->table(), (Lines{"40998/UDP 192.168.0.11 WDNplyr", "50961/UDP 192.168.0.10 WDNplyr"}));
}

TEST(StaticMappings, TheRouterForwardsToThisComputersPrivateAddress) {
    struct Case {
        Lines own;
        const char* client;
    } cases[] = {
        {{"127.0.0.1", "192.168.0.10"}, "192.168.0.10"},
        {{"127.0.0.1", "198.51.100.4", "172.20.1.5"}, "172.20.1.5"},
        {{"172.32.0.1", "10.0.0.7"}, "10.0.0.7"},
        {{"127.0.0.1", "198.51.100.4"}, "198.51.100.4"},
        {{"127.0.0.1"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MappingClient(c.own), c.client) << testing::PrintToString(c.own);
}

}  // namespace
}  // namespace vk
