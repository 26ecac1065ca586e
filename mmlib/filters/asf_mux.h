// The library's ASF multiplexers: CASFMuxFilter encodes uncompressed inputs through the Windows
// Media writer as a profile dictates; CRawASFMuxFilter stores already-compressed samples with a
// profile built from its inputs. Both deliver the ASF bytes downstream as a byte stream whose
// sample times are file offsets.
#pragma once

#include <dshowasf.h>
#include <streams.h>

#include "filters/internal_filter.h"

// The private interface of the ASF multiplexers (and its predecessor, answered alike).
ZR_INTERFACE(IzrmmAsfMux, "5C7F6613-9476-4936-9DD1-B70617D0EA19") : public IUnknown {
  STDMETHOD(GetProfileManager)(IWMProfileManager** ppManager) PURE;
  STDMETHOD(ConfigureFilterUsingProfileId)(DWORD dwProfileId) PURE;
  STDMETHOD(GetCurrentProfileId)(DWORD* pdwProfileId) PURE;
  STDMETHOD(ConfigureFilterUsingProfileGuid)(REFGUID guidProfile) PURE;
  STDMETHOD(GetCurrentProfileGuid)(GUID* pProfileGuid) PURE;
  STDMETHOD(ConfigureFilterUsingProfile)(IWMProfile* pProfile) PURE;
  STDMETHOD(GetCurrentProfile)(IWMProfile** ppProfile) PURE;
  STDMETHOD(SetIndexMode)(BOOL bIndexFile) PURE;
  STDMETHOD(GetIndexMode)(BOOL* pbIndexFile) PURE;
  STDMETHOD(IsRaw)(BOOL* pbRaw) PURE;
};
inline constexpr IID IID_IzrmmAsfMux1 = ::zr::detail::ParseGuid("F3B02F64-C67B-4A9D-A4CC-B233572C4683");


// The property page of the ASF multiplexer.
inline constexpr CLSID CLSID_zrmmASFMuxPropertyPage = ::zr::detail::ParseGuid("C8F79FF7-2E6D-4F8F-A38D-81D2C0BD5112");

CUnknown* WINAPI CreateASFMuxFilter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* WINAPI CreateRawASFMuxFilter(LPUNKNOWN pUnk, HRESULT* phr);
