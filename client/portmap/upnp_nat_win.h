#pragma once
// The few interfaces of Windows' UPnP NAT service (hnetcfg.dll) that the port mapper uses, as
// Microsoft documents them for natupnp.h, which the mingw-w64 headers do not ship. The method
// order is the interfaces' own and must not change.
#include <oaidl.h>
#include <objbase.h>
#include <windows.h>

namespace vk {

// {AE1E00AA-3FD5-403C-8A27-2BBDC30CD0E1}
inline constexpr CLSID kClsidUPnPNAT{0xae1e00aa, 0x3fd5, 0x403c, {0x8a, 0x27, 0x2b, 0xbd, 0xc3, 0x0c, 0xd0, 0xe1}};
// {B171C812-CC76-485A-94D8-B6B3A2794E99}
inline constexpr IID kIidIUPnPNAT{0xb171c812, 0xcc76, 0x485a, {0x94, 0xd8, 0xb6, 0xb3, 0xa2, 0x79, 0x4e, 0x99}};
// {CD1F3E77-66D6-4664-82C7-36DBB641D0F1}
inline constexpr IID kIidIStaticPortMappingCollection{
    0xcd1f3e77, 0x66d6, 0x4664, {0x82, 0xc7, 0x36, 0xdb, 0xb6, 0x41, 0xd0, 0xf1}};
// {6F10711F-729B-41E5-93B8-F21D0F818DF1}
inline constexpr IID kIidIStaticPortMapping{0x6f10711f, 0x729b, 0x41e5, {0x93, 0xb8, 0xf2, 0x1d, 0x0f, 0x81, 0x8d, 0xf1}};

// Not used here; only their pointers appear in IUPnPNAT.
struct IDynamicPortMappingCollection;
struct INATEventManager;

struct IStaticPortMapping : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_ExternalIPAddress(BSTR* address) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExternalPort(long* port) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InternalPort(long* port) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Protocol(BSTR* protocol) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InternalClient(BSTR* client) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE EditInternalClient(BSTR client) = 0;
    virtual HRESULT STDMETHODCALLTYPE Enable(VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE EditDescription(BSTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE EditInternalPort(long port) = 0;
};

struct IStaticPortMappingCollection : public IDispatch {
    // An IEnumVARIANT over the mappings, each a VT_DISPATCH.
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(long externalPort, BSTR protocol, IStaticPortMapping** mapping) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(long externalPort, BSTR protocol) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(long externalPort, BSTR protocol, long internalPort, BSTR internalClient,
                                          VARIANT_BOOL enabled, BSTR description, IStaticPortMapping** mapping) = 0;
};

struct IUPnPNAT : public IDispatch {
    // Null (with S_OK) when no router with the service answers.
    virtual HRESULT STDMETHODCALLTYPE get_StaticPortMappingCollection(IStaticPortMappingCollection** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DynamicPortMappingCollection(IDynamicPortMappingCollection** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NATEventManager(INATEventManager** manager) = 0;
};

}  // namespace vk
