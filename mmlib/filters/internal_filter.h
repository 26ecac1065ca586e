// What every internal filter of the library shares. None is registered with COM or the filter
// mapper: the graph code makes each one through its creator (an LPFNNewCOMObject) with
// CreateInternalFilter or CGraphBuilder::AddInternalFilter, or keeps the creator in a table.
//
// A creator allocates the filter and runs its constructor with the outer unknown and the
// result pointer; it returns the object without a reference (none when memory ran out). A
// constructor that fails part-way stores a failing HRESULT through the result pointer and still
// returns; CreateInternalFilter then deletes the half-built object. A constructor that succeeds
// leaves the result alone.
//
// A filter derives from one of the base classes (CBaseFilter with CAMThread for a thread of its
// own, CTransformFilter, CTransInPlaceFilter, CBaseRenderer, CSource, CAsyncReader), passes its
// own class identifier (never registered), creates its pins on the first GetPin unless it has a
// reason not to, names them "Input" and "Output", answers its own interfaces in
// NonDelegatingQueryInterface before handing over to its base class, and tells its display name
// through IzrmmFilterInfo (CFilterInfoImpl). Its destructor releases what it holds beyond the
// base class (joins its thread, closes its events) before the base destructor runs. It locks
// its state with the filter lock (state, connection) and the receive lock (streaming), through
// CAutoLock only.
#pragma once

#include <streams.h>

#include <new>
#include <vector>

#include "graph/filter_interfaces.h"

// The creator of a filter class whose constructor takes (outer unknown, result pointer).
template <class Filter>
CUnknown* WINAPI CreateFilterObject(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) Filter(outer, phr);
}

// Disconnects pins of a filter through its graph, which takes its own lock before the filter's:
// `gather(std::vector<Pin*>*)` picks them under the filter lock (a failure disconnects none and is
// returned), and they are disconnected outside it. The caller locks again to see what changed.
template <class Pin, class Gather>
HRESULT DisconnectOutsideLock(CBaseFilter* filter, CCritSec* lock, Gather gather) {
  std::vector<Pin*> pins;
  {
    CAutoLock l(lock);
    HRESULT hr = gather(&pins);
    if (FAILED(hr)) return hr;
  }
  for (Pin* p : pins) filter->DisconnectPin(p);
  return S_OK;
}

// IVMRFilterConfig answered with E_NOTIMPL throughout: a filter that offers it can stand where a
// video renderer is looked for.
class CNoVMRFilterConfig : public IVMRFilterConfig {
 public:
  STDMETHODIMP SetImageCompositor(IVMRImageCompositor*) override { return E_NOTIMPL; }
  STDMETHODIMP SetNumberOfStreams(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumberOfStreams(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRenderingPrefs(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetRenderingPrefs(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRenderingMode(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetRenderingMode(DWORD*) override { return E_NOTIMPL; }
};

// The overlay mixer's pin interfaces (IMixerPinConfig, IVPNotify) and the video mixing
// renderer's stream control, on input pins that stand where a video renderer's pin is looked
// for: nothing to configure; a stream is always active. The pin answers the interfaces' IIDs.
class CNoMixerPinConfig : public IMixerPinConfig, public IVPNotify {
 public:
  STDMETHODIMP SetRelativePosition(DWORD, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetRelativePosition(DWORD*, DWORD*, DWORD*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetZOrder(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetZOrder(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetColorKey(COLORKEY*) override { return E_NOTIMPL; }
  STDMETHODIMP GetColorKey(COLORKEY*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetBlendingParameter(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetBlendingParameter(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetAspectRatioMode(AM_ASPECT_RATIO_MODE) override { return E_NOTIMPL; }
  STDMETHODIMP GetAspectRatioMode(AM_ASPECT_RATIO_MODE*) override { return E_NOTIMPL; }
  STDMETHODIMP SetStreamTransparent(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetStreamTransparent(BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP RenegotiateVPParameters() override { return E_NOTIMPL; }
  STDMETHODIMP SetDeinterlaceMode(AMVP_MODE) override { return E_NOTIMPL; }
  STDMETHODIMP GetDeinterlaceMode(AMVP_MODE*) override { return E_NOTIMPL; }
};

class CNoVMRStreamControl : public IVMRVideoStreamControl {
 public:
  STDMETHODIMP SetColorKey(LPDDCOLORKEY) override { return E_NOTIMPL; }
  STDMETHODIMP GetColorKey(LPDDCOLORKEY) override { return E_NOTIMPL; }
  STDMETHODIMP SetStreamActiveState(BOOL) override { return S_OK; }
  STDMETHODIMP GetStreamActiveState(BOOL*) override { return E_NOTIMPL; }
};

// IzrmmFilterInfo over a fixed display name. The IUnknown methods come from the filter's
// DECLARE_IUNKNOWN; the filter answers IID_IzrmmFilterInfo with this base.
class CFilterInfoImpl : public IzrmmFilterInfo {
 public:
  explicit CFilterInfoImpl(LPCWSTR displayName) : displayName_(displayName) {}
  // A fresh copy of the display name in task memory on every call (CoTaskMemFree).
  STDMETHODIMP GetName(LPWSTR* ppName) override;
  LPCWSTR DisplayName() const { return displayName_; }

 protected:
  ~CFilterInfoImpl() = default;

 private:
  LPCWSTR displayName_;
};

// A copy of a wide string in task memory; E_POINTER without out pointer, E_OUTOFMEMORY.
HRESULT CopyToTaskMemory(LPCWSTR text, LPWSTR* ppCopy);

// Class identifiers of the internal filters (never registered).
inline constexpr CLSID CLSID_zrmmASFMuxFilter = ::zr::detail::ParseGuid("DA954D12-7A2A-405D-90F3-AFB25DEDF854");
inline constexpr CLSID CLSID_zrmmAudioSyncFilter = ::zr::detail::ParseGuid("02CDEB05-BC65-40E4-A3E7-B26458D364A9");
inline constexpr CLSID CLSID_zrmmCloseCaptionSyncFilter =
    ::zr::detail::ParseGuid("09466DBC-F8ED-44A5-B6E1-BA16474F229A");
inline constexpr CLSID CLSID_zrmmGenericSyncFilter = ::zr::detail::ParseGuid("152C59AB-7720-43E3-B77B-476B44B2B0D8");
inline constexpr CLSID CLSID_zrmmVideoSyncFilter = ::zr::detail::ParseGuid("2DDAB8AB-4064-4618-98FB-89CC67B9BEB8");
inline constexpr CLSID CLSID_zrmmCDDAReader = ::zr::detail::ParseGuid("8BA6CBF1-C96E-4532-9F8A-B269F92169EE");
inline constexpr CLSID CLSID_zrmmConvertPreviewTeeFilter =
    ::zr::detail::ParseGuid("0598583E-71F5-40C7-8878-4C843CC328C9");

// ---- string helpers the graph engine uses ----

// A BSTR copy of text, kept only when it holds at least 2 characters (an empty or one-character
// value counts as none): null otherwise, and when memory ran out.
BSTR MakeBstrOrNull(LPCWSTR text);

// Decodes Base64 text into buffer. *pcb: the capacity in, the bytes produced out. Characters
// outside the alphabet are skipped; the first '=' ends the text. With no buffer it only counts.
// E_POINTER without pcb, E_INVALIDARG when the buffer would overflow (the bytes so far stay).
HRESULT DecodeBase64(BYTE* buffer, ULONG* pcb, LPCWSTR text);
