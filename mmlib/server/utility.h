// Free functions the graph builder, the library's objects, its filters and its controls share:
// creation of internal filters, identity tests, the graph editor, small control-window helpers,
// GUID texts, wrapping of media types and samples in the library's objects, and the search of
// the registry for a file's source filter. None keeps state.
#pragma once

#include <streams.h>

#include <string>

// The library's object wrapper interface: the first operation gives the wrapped object.
ZR_INTERFACE(IzrmmObjectWrapper, "00171009-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IUnknown {
  STDMETHOD(GetWrappedObject)(IUnknown** ppObject) PURE;
  STDMETHOD(SetWrappedObject)(IUnknown* pObject) PURE;
};

// The native face of the library's media type object.
ZR_INTERFACE(IzrmmMediaType, "0017100A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IUnknown {
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppmt) PURE;
  STDMETHOD(SetMediaType)(const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetType)(GUID* pGuid) PURE;
  STDMETHOD(SetType)(const GUID* pGuid) PURE;
  STDMETHOD(GetSubtype)(GUID* pGuid) PURE;
  STDMETHOD(SetSubtype)(const GUID* pGuid) PURE;
  STDMETHOD(IsFixedSize)() PURE;
  STDMETHOD(SetFixedSize)(BOOL bFixed) PURE;
  STDMETHOD(IsTemporalCompressed)() PURE;
  STDMETHOD(SetTemporalCompression)(BOOL bCompressed) PURE;
  STDMETHOD(GetSampleSize)(ULONG* pSize) PURE;
  STDMETHOD(SetSampleSize)(ULONG size) PURE;
  STDMETHOD(GetFormatType)(GUID* pGuid) PURE;
  STDMETHOD(SetFormatType)(const GUID* pGuid) PURE;
  STDMETHOD(GetFormatSize)(ULONG* pSize) PURE;
  STDMETHOD(SetFormatSize)(ULONG size) PURE;
  STDMETHOD(GetFormat)(BYTE* pBuffer, ULONG* pSize) PURE;
  STDMETHOD(SetFormat)(const BYTE* pBuffer, ULONG size) PURE;
  STDMETHOD(ResetFormat)() PURE;
  STDMETHOD(GetPortableMediaType)(BYTE* pBuffer, ULONG* pSize) PURE;
  STDMETHOD(SetPortableMediaType)(const BYTE* pBuffer, ULONG size) PURE;
  STDMETHOD(ResetMediaType)() PURE;
  STDMETHOD(GetFormatPointer)(BYTE** ppFormat) PURE;
};

// Class identifiers of the library's media type and media sample objects.
DEFINE_GUID(CLSID_zrmmMediaType, 0x00171024, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmMediaSample, 0x00171023, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// ---- internal filters ----
// Calls the creator (no outer unknown) and queries the new object for riid into *ppv, which then
// holds the only reference; a creator that fails deletes nothing it did not make.
HRESULT CreateInternalFilter(LPFNNewCOMObject pfnCreate, REFIID riid, void** ppv);

// ---- identity tests ----
bool IsSameObject(IUnknown* pA, IUnknown* pB);
bool IsSameFilterClass(IUnknown* pA, IUnknown* pB);
// list: interface pointers ended by a null entry.
bool IsFilterInList(IUnknown* pObject, IUnknown* const* ppList);

// ---- graph editor ----
// The "Path" value under HKLM\Software\Microsoft\Shared Tools\Graphedit into path (260 bytes).
bool GetGraphEditPath(char* pszPath);
bool RunGraphEdit(const char* pszParameters);

// ---- control window helpers ----
#define ZRMM_KEY_SHIFT 1
#define ZRMM_KEY_CTRL 2
#define ZRMM_KEY_ALT 4
DWORD GetKeyModifiers();
// Posts WM_CHAR (the character's low byte) to hwnd ahead of every message already posted to the
// calling thread.
void PostCharAhead(HWND hwnd, UINT ch);
void ToggleClientEdge(HWND hwnd);
void ToggleBorder(HWND hwnd);

// ---- GUID texts ----
HRESULT GuidToBstr(REFGUID guid, BSTR* pbstr);
HRESULT BstrToGuid(LPCOLESTR pszText, GUID* pGuid);

// ---- wrapping ----
// Deep copy of the object's media type in task memory (free with DeleteMediaType).
HRESULT UnwrapMediaType(IUnknown* pObject, AM_MEDIA_TYPE** ppmt);
HRESULT UnwrapMediaSample(IUnknown* pObject, IMediaSample** ppSample);
HRESULT CreateMediaTypeObject(const AM_MEDIA_TYPE* pmt, IUnknown** ppObject);
HRESULT CreateMediaSampleObject(IMediaSample* pSample, IUnknown** ppObject);
// The Windows Media profile objects (profile, stream configuration, mutual exclusion).
struct IWMProfile;
struct IWMStreamConfig;
struct IWMMutualExclusion;
HRESULT UnwrapWMProfile(IUnknown* pObject, IWMProfile** ppProfile);
HRESULT UnwrapWMStreamConfig(IUnknown* pObject, IWMStreamConfig** ppConfig);
HRESULT UnwrapWMMutualExclusion(IUnknown* pObject, IWMMutualExclusion** ppExclusion);
HRESULT CreateWMProfileObject(IWMProfile* pProfile, IUnknown** ppObject);
HRESULT CreateWMStreamConfigObject(IWMStreamConfig* pConfig, IUnknown** ppObject);
HRESULT CreateWMMutualExclusionObject(IWMMutualExclusion* pExclusion, IUnknown** ppObject);
// The in-process creators of those wrapper objects (not creatable by class identifier), defined
// with the objects themselves; while they are absent the create functions answer
// REGDB_E_CLASSNOTREG.
HRESULT CreateZrmmWMProfile(IzrmmObjectWrapper** ppWrapper) __attribute__((weak));
HRESULT CreateZrmmWMStreamConfig(IzrmmObjectWrapper** ppWrapper) __attribute__((weak));
HRESULT CreateZrmmWMMutualExclusion(IzrmmObjectWrapper** ppWrapper) __attribute__((weak));
// Unwraps the object and queries the inner object for riid (the Windows Media profile objects
// use this with their interfaces).
HRESULT UnwrapObject(IUnknown* pObject, REFIID riid, void** ppv);
// A new object of the class, given the inner object through IzrmmObjectWrapper.
HRESULT CreateWrapperObject(REFCLSID clsid, IUnknown* pInner, IUnknown** ppObject);

// ---- devices ----
// S_OK when the text names a moniker whose property bag has a readable "FriendlyName".
HRESULT GetFriendlyNameFromDisplayName(LPCOLESTR pszDisplayName);

// ---- source detection ----
HRESULT FindSourceFilterByCheckBytes(const BYTE* pBytes, LONG cbBytes, AM_MEDIA_TYPE* pmt, CLSID* pSource,
                                     WCHAR* pszText, int cchText);
HRESULT FindSourceFilterByExtension(LPCWSTR pszUrl, AM_MEDIA_TYPE* pmt, CLSID* pSource, WCHAR* pszText,
                                    int cchText);
// The extension (with its dot) of the last part of a URL's path (escapes decoded) or of a file
// name; S_FALSE when the last part has none.
HRESULT GetUrlExtension(LPCWSTR pszUrl, std::u16string* pExtension);
// One check-bytes entry ("offset, length, mask, value" quadruples) against the bytes.
bool CheckBytesMatch(LPCWSTR pszEntry, const BYTE* pBytes, LONG cbBytes);
