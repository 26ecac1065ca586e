// Position pass-throughs, the seeking pass-through object and source seeking.
#include <new>

#include <streams.h>

// ---- CMediaPosition ----

CMediaPosition::CMediaPosition(const TCHAR* pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk) {}

CMediaPosition::CMediaPosition(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

STDMETHODIMP CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// This and the next three methods are the IDispatch part of IMediaPosition. They report no type
// information, names or members, so the interface is usable through its virtual functions only and
// not by late binding.
STDMETHODIMP CMediaPosition::GetTypeInfoCount(UINT* pctinfo) {
  CheckPointer(pctinfo, E_POINTER);
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CMediaPosition::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) {
  if (pptinfo) *pptinfo = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CMediaPosition::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }

STDMETHODIMP CMediaPosition::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// ---- CPosPassThru ----

CPosPassThru::CPosPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CMediaPosition(pName, pUnk), m_pPin(pPin) {
  // The constructor can report a missing pin only through phr; the object itself still exists, and
  // its peer lookups then return E_NOTIMPL.
  if (!pPin && phr) *phr = E_POINTER;
}

// Adds IMediaSeeking to what CMediaPosition answers, so one object serves both seeking interfaces.
STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

// Finds the IMediaPosition of the pin connected to m_pPin. It is looked up anew on each call, so a
// reconnected pin is picked up without any cached pointer going stale. On success the caller owns
// one reference; no pin, no connection and no interface all give E_NOTIMPL.
HRESULT CPosPassThru::GetPeer(IMediaPosition** ppMP) {
  *ppMP = nullptr;
  if (!m_pPin) return E_NOTIMPL;
  IPin* connected = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&connected)) || !connected) return E_NOTIMPL;
  HRESULT hr = connected->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(ppMP));
  // The interface just obtained holds its own reference, so the pin's can go whether or not the
  // query succeeded.
  connected->Release();
  if (FAILED(hr) || !*ppMP) {
    *ppMP = nullptr;
    return E_NOTIMPL;
  }
  return S_OK;
}

// Works like GetPeer, but for IMediaSeeking: success passes one reference to the caller, and a
// missing link in the chain gives E_NOTIMPL.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
  *ppMS = nullptr;
  if (!m_pPin) return E_NOTIMPL;
  IPin* connected = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&connected)) || !connected) return E_NOTIMPL;
  HRESULT hr = connected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
  connected->Release();
  if (FAILED(hr) || !*ppMS) {
    *ppMS = nullptr;
    return E_NOTIMPL;
  }
  return S_OK;
}

namespace {

// Calls fn on the peer's IMediaSeeking.
template <class Fn>
HRESULT WithSeeking(CPosPassThru* self, Fn fn) {
  IMediaSeeking* ms = nullptr;
  HRESULT hr = self->GetPeerSeeking(&ms);
  if (FAILED(hr)) return hr;
  // The reference from GetPeerSeeking is held for the length of the call and dropped whatever fn
  // returns. The lambdas passed in need not release anything.
  hr = fn(ms);
  ms->Release();
  return hr;
}

}  // namespace

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetCapabilities(p); });
}
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* p) {
  CheckPointer(p, E_POINTER);
  // The peer edits the mask in place, so the caller sees which of the asked capabilities it has.
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->CheckCapabilities(p); });
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->IsFormatSupported(p); });
}
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->QueryPreferredFormat(p); });
}
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetTimeFormat(p); });
}
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->IsUsingTimeFormat(p); });
}
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->SetTimeFormat(p); });
}
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetDuration(p); });
}
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetStopPosition(p); });
}
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
  CheckPointer(pCurrent, E_POINTER);
  LONGLONG stop;
  // A position known locally goes first, because the peer upstream may be ahead of what has been
  // rendered. Only S_OK counts; with the E_FAIL of the plain CPosPassThru the question goes on to
  // the peer.
  if (GetMediaTime(pCurrent, &stop) == S_OK) return S_OK;
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetCurrentPosition(pCurrent); });
}
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  CheckPointer(pTarget, E_POINTER);
  // The format pointers are passed on unchecked because null is a legal value for them, meaning
  // the current time format. GetMediaTime and EOS in CRendererPosPassThru rely on that.
  return WithSeeking(
      this, [&](IMediaSeeking* ms) { return ms->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat); });
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                        DWORD dwStopFlags) {
  // Null positions are left to the peer, since a caller may pass null together with
  // AM_SEEKING_NoPositioning, as put_CurrentPosition and put_StopTime do when the peer has only
  // IMediaSeeking.
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags); });
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetPositions(pCurrent, pStop); });
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetAvailable(pEarliest, pLatest); });
}
STDMETHODIMP CPosPassThru::SetRate(double dRate) {
  // A rate of zero would mean no progress at all, so it is rejected before the peer is asked.
  if (dRate == 0.0) return E_INVALIDARG;
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->SetRate(dRate); });
}
STDMETHODIMP CPosPassThru::GetRate(double* pdRate) {
  CheckPointer(pdRate, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetRate(pdRate); });
}
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* p) {
  CheckPointer(p, E_POINTER);
  return WithSeeking(this, [&](IMediaSeeking* ms) { return ms->GetPreroll(p); });
}

// The plain pass-through tracks no samples. Failing here makes the position getters fall through
// to the peer.
HRESULT CPosPassThru::GetMediaTime(LONGLONG*, LONGLONG*) { return E_FAIL; }

// IMediaPosition: the peer's IMediaPosition, or its IMediaSeeking in media time.
namespace {

// Runs one of two callbacks: viaPosition if the peer has IMediaPosition, otherwise viaSeeking on
// its IMediaSeeking. Once the first is chosen its result is final, and an error from it does not
// lead to a second try through the other interface.
template <class ViaPosition, class ViaSeeking>
HRESULT WithPosition(CPosPassThru* self, ViaPosition viaPosition, ViaSeeking viaSeeking) {
  IMediaPosition* mp = nullptr;
  if (SUCCEEDED(self->GetPeer(&mp))) {
    HRESULT hr = viaPosition(mp);
    mp->Release();
    return hr;
  }
  IMediaSeeking* ms = nullptr;
  HRESULT hr = self->GetPeerSeeking(&ms);
  if (FAILED(hr)) return hr;
  GUID format;
  // The seeking callbacks convert between seconds and 100 ns units, which is right only for media
  // time. A peer set to frames or bytes, for instance, is therefore refused. If the format cannot
  // be read, the call goes ahead as if it were media time.
  if (SUCCEEDED(ms->GetTimeFormat(&format)) && !IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME)) {
    ms->Release();
    return VFW_E_NO_TIME_FORMAT;
  }
  hr = viaSeeking(ms);
  ms->Release();
  return hr;
}

}  // namespace

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength) {
  CheckPointer(plength, E_POINTER);
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->get_Duration(plength); },
      [&](IMediaSeeking* ms) {
        LONGLONG d = 0;
        HRESULT hr = ms->GetDuration(&d);
        // COARefTime converts from 100 ns units to seconds: a duration of 25,000,000 becomes 2.5.
        // On failure the caller's value is left untouched.
        if (SUCCEEDED(hr)) *plength = COARefTime(REFERENCE_TIME(d));
        return hr;
      });
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) {
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->put_CurrentPosition(llTime); },
      [&](IMediaSeeking* ms) {
        // Here COARefTime works the other way, from seconds to 100 ns units: 1.5 becomes
        // 15,000,000.
        LONGLONG t = COARefTime(llTime);
        // Only the start moves; AM_SEEKING_NoPositioning leaves the stop position alone, which is
        // why its pointer can be null.
        return ms->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      });
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime) {
  CheckPointer(pllTime, E_POINTER);
  LONGLONG start, stop;
  if (GetMediaTime(&start, &stop) == S_OK) {
    *pllTime = COARefTime(REFERENCE_TIME(start));
    return S_OK;
  }
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->get_CurrentPosition(pllTime); },
      [&](IMediaSeeking* ms) {
        LONGLONG t = 0;
        HRESULT hr = ms->GetCurrentPosition(&t);
        if (SUCCEEDED(hr)) *pllTime = COARefTime(REFERENCE_TIME(t));
        return hr;
      });
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime) {
  CheckPointer(pllTime, E_POINTER);
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->get_StopTime(pllTime); },
      [&](IMediaSeeking* ms) {
        LONGLONG t = 0;
        HRESULT hr = ms->GetStopPosition(&t);
        if (SUCCEEDED(hr)) *pllTime = COARefTime(REFERENCE_TIME(t));
        return hr;
      });
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) {
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->put_StopTime(llTime); },
      [&](IMediaSeeking* ms) {
        LONGLONG t = COARefTime(llTime);
        // The mirror of put_CurrentPosition: the stop moves and the current position stays.
        return ms->SetPositions(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
      });
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime) {
  CheckPointer(pllTime, E_POINTER);
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->get_PrerollTime(pllTime); },
      [&](IMediaSeeking* ms) {
        LONGLONG t = 0;
        HRESULT hr = ms->GetPreroll(&t);
        if (SUCCEEDED(hr)) *pllTime = COARefTime(REFERENCE_TIME(t));
        return hr;
      });
}

STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME llTime) {
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->put_PrerollTime(llTime); },
      [&](IMediaSeeking*) { return E_NOTIMPL; });
}

STDMETHODIMP CPosPassThru::put_Rate(double dRate) {
  if (dRate == 0.0) return E_INVALIDARG;
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->put_Rate(dRate); },
      [&](IMediaSeeking* ms) { return ms->SetRate(dRate); });
}

STDMETHODIMP CPosPassThru::get_Rate(double* pdRate) {
  CheckPointer(pdRate, E_POINTER);
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->get_Rate(pdRate); },
      [&](IMediaSeeking* ms) { return ms->GetRate(pdRate); });
}

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward) {
  CheckPointer(pCanSeekForward, E_POINTER);
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->CanSeekForward(pCanSeekForward); },
      [&](IMediaSeeking* ms) {
        // Only one bit is asked for, so S_OK means that it is present. S_FALSE and failures alike
        // become OAFALSE, and the call itself still succeeds.
        DWORD caps = AM_SEEKING_CanSeekForwards;
        HRESULT hr = ms->CheckCapabilities(&caps);
        *pCanSeekForward = hr == S_OK ? OATRUE : OAFALSE;
        return S_OK;
      });
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) {
  CheckPointer(pCanSeekBackward, E_POINTER);
  return WithPosition(
      this, [&](IMediaPosition* mp) { return mp->CanSeekBackward(pCanSeekBackward); },
      [&](IMediaSeeking* ms) {
        // Same test as in CanSeekForward, with the bit for the other direction.
        DWORD caps = AM_SEEKING_CanSeekBackwards;
        HRESULT hr = ms->CheckCapabilities(&caps);
        *pCanSeekBackward = hr == S_OK ? OATRUE : OAFALSE;
        return S_OK;
      });
}

// ---- CRendererPosPassThru ----

CRendererPosPassThru::CRendererPosPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin) {}

HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* pMediaSample) {
  CheckPointer(pMediaSample, E_POINTER);
  LONGLONG start = 0, end = 0;
  // The sample's media times are preferred and its stream times are the fallback. With neither,
  // the last registered range stays as it was.
  if (FAILED(pMediaSample->GetMediaTime(&start, &end))) {
    REFERENCE_TIME s = 0, e = 0;
    if (FAILED(pMediaSample->GetTime(&s, &e))) return E_FAIL;
    start = s;
    end = e;
  }
  return RegisterMediaTime(start, end);
}

// Start, end and the reset flag change under one lock, so GetMediaTime cannot pair the start of
// one sample with the end of another. Clearing m_bReset is what makes the range visible to it.
HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime) {
  CAutoLock lock(&m_PositionLock);
  m_StartMedia = StartTime;
  m_EndMedia = EndTime;
  m_bReset = FALSE;
  return S_OK;
}

// Reports the range last registered, or fails after a reset so that callers such as
// GetCurrentPosition ask the peer instead. The end is optional; the start is required.
HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) {
  CheckPointer(pStartTime, E_POINTER);
  LONGLONG start, end;
  {
    // The values are copied out under the lock and converted after it is released, because
    // ConvertTimeFormat calls into the upstream peer and samples could not be registered during
    // that call.
    CAutoLock lock(&m_PositionLock);
    if (m_bReset) return E_FAIL;
    start = m_StartMedia;
    end = m_EndMedia;
  }
  // In the current time format; media time when nobody upstream can convert.
  LONGLONG converted = 0;
  // The null target format stands for the current one. The end is converted separately below and
  // falls back to its unconverted value by itself.
  if (SUCCEEDED(ConvertTimeFormat(&converted, nullptr, start, &TIME_FORMAT_MEDIA_TIME))) {
    *pStartTime = converted;
    if (pEndTime && SUCCEEDED(ConvertTimeFormat(&converted, nullptr, end, &TIME_FORMAT_MEDIA_TIME)))
      *pEndTime = converted;
    else if (pEndTime)
      *pEndTime = end;
    return S_OK;
  }
  *pStartTime = start;
  if (pEndTime) *pEndTime = end;
  return S_OK;
}

// Zeroes the range and marks it invalid, so GetMediaTime and EOS fail until the next
// RegisterMediaTime.
HRESULT CRendererPosPassThru::ResetMediaTime() {
  CAutoLock lock(&m_PositionLock);
  m_StartMedia = 0;
  m_EndMedia = 0;
  m_bReset = TRUE;
  return S_OK;
}

// Moves the reported position to the stop position at the end of the stream, so that a client
// polling the position sees it arrive there even if the last sample ended a little earlier.
// Without a registered range there is nothing to move, and it fails.
HRESULT CRendererPosPassThru::EOS() {
  {
    CAutoLock lock(&m_PositionLock);
    if (m_bReset) return E_FAIL;
  }
  LONGLONG stop = 0;
  // The peer is asked with the lock released, as in GetMediaTime.
  HRESULT hr = GetStopPosition(&stop);
  if (FAILED(hr)) return hr;
  LONGLONG media = stop;
  // The stop position comes in the current format while the stored range is in media time. The
  // result is not checked: media already holds stop, which serves as the fallback.
  ConvertTimeFormat(&media, &TIME_FORMAT_MEDIA_TIME, stop, nullptr);
  CAutoLock lock(&m_PositionLock);
  // m_bReset is left alone, so if ResetMediaTime ran while the peer was being asked, the range
  // stays invalid despite these values.
  m_StartMedia = m_EndMedia = media;
  return S_OK;
}

// ---- CSeekingPassThru ----

CUnknown* CALLBACK CSeekingPassThru::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* p = new (std::nothrow) CSeekingPassThru(NAME("Seeking PassThru"), pUnk, phr);
  // With no object there is no constructor to report the error, so it is set here.
  if (!p && phr) *phr = E_OUTOFMEMORY;
  return p;
}

CSeekingPassThru::CSeekingPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

// The inner object is deleted directly and not released: it was created with this object's owner,
// so references taken on its interfaces are counted there and not on itself.
CSeekingPassThru::~CSeekingPassThru() { delete m_pPosPassThru; }

STDMETHODIMP CSeekingPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_ISeekingPassThru)) return GetInterface(static_cast<ISeekingPassThru*>(this), ppv);
  // The seeking interfaces appear only after a successful Init. Just these two are forwarded;
  // IUnknown stays with this object, so its identity does not change.
  if (m_pPosPassThru && (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)))
    return m_pPosPassThru->NonDelegatingQueryInterface(riid, ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSeekingPassThru::Init(BOOL bSupportRendering, IPin* pPin) {
  CheckPointer(pPin, E_POINTER);
  CAutoLock lock(&m_Lock);
  // Init works once. A second call must not replace the inner object, because clients may already
  // hold its interfaces.
  if (m_pPosPassThru) return E_FAIL;
  HRESULT hr = S_OK;
  // The inner pass-through shares this object's owner, so its interfaces belong to it.
  m_pPosPassThru = bSupportRendering
                       ? new (std::nothrow) CRendererPosPassThru(NAME("Render Seeking COM object"), GetOwner(), &hr, pPin)
                       : new (std::nothrow) CPosPassThru(NAME("Render Seeking COM object"), GetOwner(), &hr, pPin);
  if (!m_pPosPassThru) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete m_pPosPassThru;
    // Cleared so that the destructor does not delete it again and a later Init is not refused.
    m_pPosPassThru = nullptr;
  }
  return hr;
}

// Creates and initialises a CSeekingPassThru in one step, aggregated into pAgg if that is given.
// On success the caller owns one reference to its non-delegating unknown; on failure the result is
// null.
HRESULT CreatePosPassThru(LPUNKNOWN pAgg, BOOL bRenderer, IPin* pPin, IUnknown** ppPassThru) {
  CheckPointer(ppPassThru, E_POINTER);
  *ppPassThru = nullptr;
  HRESULT hr = S_OK;
  CSeekingPassThru* object = static_cast<CSeekingPassThru*>(CSeekingPassThru::CreateInstance(pAgg, &hr));
  if (!object) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  // This temporary reference keeps the object alive through Init. On success the count goes from 1
  // to 2 for the caller and back to 1 at the end; if Init fails, the final release reaches 0 and
  // deletes the object.
  object->NonDelegatingAddRef();
  hr = object->Init(bRenderer, pPin);
  if (SUCCEEDED(hr)) {
    // The non-delegating unknown: the aggregating filter queries it for the interfaces.
    *ppPassThru = object->GetNonDelegatingUnknown();
    (*ppPassThru)->AddRef();
  }
  object->NonDelegatingRelease();
  return hr;
}

// ---- CSourceSeeking ----

CSourceSeeking::CSourceSeeking(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT*, CCritSec* pLock)
    : CUnknown(pName, pUnk),
      m_rtDuration(REFERENCE_TIME(MAX_TIME)),
      m_rtStop(REFERENCE_TIME(MAX_TIME)),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(pLock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// CSourceSeeking works in media time alone, so this method and the other format methods accept or
// report just that one. An unsupported format is S_FALSE here, a valid answer to a question, but
// E_INVALIDARG in SetTimeFormat, where it is a request that cannot be met.
STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* pFormat) {
  CheckPointer(pFormat, E_POINTER);
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* pDuration) {
  CheckPointer(pDuration, E_POINTER);
  // m_pLock is the lock handed to the constructor, so it can be shared with the owner, and it must
  // outlive this object.
  CAutoLock lock(m_pLock);
  *pDuration = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
  CheckPointer(pStop, E_POINTER);
  CAutoLock lock(m_pLock);
  *pStop = m_rtStop;
  return S_OK;
}

// A source does not know how far downstream has played.
STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

// The constructor's set has no AM_SEEKING_CanGetCurrentPos, which agrees with GetCurrentPosition
// returning E_NOTIMPL.
STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
  CheckPointer(pCapabilities, E_POINTER);
  *pCapabilities = m_dwSeekingCaps;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
  CheckPointer(pCapabilities, E_POINTER);
  // The original question is saved because the mask is narrowed in place. Asking for forwards plus
  // current position against the constructor's set leaves only forwards, so the result is S_FALSE.
  // With none of the bits left it is E_FAIL, while an empty question equals its empty answer and
  // gives S_OK.
  DWORD asked = *pCapabilities;
  *pCapabilities &= m_dwSeekingCaps;
  if (*pCapabilities == asked) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                               const GUID* pSourceFormat) {
  CheckPointer(pTarget, E_POINTER);
  // Only media time is known (null: the current format, which is media time).
  bool targetOk = !pTargetFormat || IsEqualGUID(*pTargetFormat, TIME_FORMAT_MEDIA_TIME);
  bool sourceOk = !pSourceFormat || IsEqualGUID(*pSourceFormat, TIME_FORMAT_MEDIA_TIME);
  if (!targetOk || !sourceOk) return E_INVALIDARG;
  *pTarget = Source;
  return S_OK;
}

// Works out new start and stop positions under the lock, stores them, and then tells the derived
// class through ChangeStart and ChangeStop.
STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD CurrentFlags, LONGLONG* pStop, DWORD StopFlags) {
  // The mask separates the kind of positioning from modifier bits such as AM_SEEKING_ReturnTime,
  // so the comparisons below see the kind alone. Zero means no positioning, and then the pointer
  // may be null.
  DWORD startPositioning = CurrentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopPositioning = StopFlags & AM_SEEKING_PositioningBitsMask;
  if (startPositioning && !pCurrent) return E_POINTER;
  if (stopPositioning && !pStop) return E_POINTER;
  bool startChanged = false, stopChanged = false;
  {
    CAutoLock lock(m_pLock);
    // Works on copies so that the old m_rtStop is still there to compare with.
    REFERENCE_TIME start = m_rtStart, stop = m_rtStop;
    if (startPositioning == AM_SEEKING_AbsolutePositioning) start = *pCurrent;
    else if (startPositioning == AM_SEEKING_RelativePositioning) start += *pCurrent;
    // The start is settled first because an incremental stop counts from the new start: moving to
    // 30 with an increment of 5 stops at 35. A relative stop counts from the old stop instead:
    // with 50 before, 5 gives 55.
    if (stopPositioning == AM_SEEKING_AbsolutePositioning) stop = *pStop;
    else if (stopPositioning == AM_SEEKING_IncrementalPositioning) stop = start + *pStop;
    else if (stopPositioning == AM_SEEKING_RelativePositioning) stop += *pStop;
    // A request for a start counts as a change even when the value is the same, since seeking to
    // the same place must still restart the data from there. A stop counts only if it differs.
    startChanged = startPositioning != 0;
    stopChanged = stopPositioning != 0 && stop != m_rtStop;
    m_rtStart = start;
    m_rtStop = stop;
    // The caller gets back the absolute position, even if it passed in a relative one.
    if (startPositioning && (CurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = start;
    if (stopPositioning && (StopFlags & AM_SEEKING_ReturnTime)) *pStop = stop;
  }
  HRESULT hr = S_OK;
  // The hooks run after the lock is released, so they may take it themselves or wait for a thread
  // that needs it. If ChangeStart fails, ChangeStop is skipped, but the stored positions remain.
  if (startChanged) hr = ChangeStart();
  if (SUCCEEDED(hr) && stopChanged) hr = ChangeStop();
  return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  CAutoLock lock(m_pLock);
  // The current position given here is the start last set, not how far playback has come. Either
  // pointer may be null.
  if (pCurrent) *pCurrent = m_rtStart;
  if (pStop) *pStop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  CAutoLock lock(m_pLock);
  if (pEarliest) *pEarliest = 0;
  // The whole range from 0 to the duration counts as available; a duration not yet set by a
  // derived class is still MAX_TIME.
  if (pLatest) *pLatest = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double dRate) {
  if (dRate == 0.0) return E_INVALIDARG;
  {
    CAutoLock lock(m_pLock);
    // The rate is stored before ChangeRate runs, so the hook can read the new value; it stays
    // stored even if the hook fails. As in SetPositions, the lock is released first.
    m_dRateSeeking = dRate;
  }
  return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* pdRate) {
  CheckPointer(pdRate, E_POINTER);
  CAutoLock lock(m_pLock);
  *pdRate = m_dRateSeeking;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* pPreroll) {
  CheckPointer(pPreroll, E_POINTER);
  *pPreroll = 0;
  return S_OK;
}
