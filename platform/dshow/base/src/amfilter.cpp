// Filters, pins and the pin and media-type enumerators.
#include <streams/amfilter.h>

#include <cstring>
#include <new>

#include <evcode.h>
#include <streams/dllsetup.h>

namespace {

// Copies a name into a fixed array of n characters, cut and terminated.
void CopyName(WCHAR* dst, size_t n, const WCHAR* src) {
  // The last place is reserved for the terminator: with n at 4, "abcdef" becomes "abc". A null
  // source gives an empty name, and n must be at least 1.
  size_t i = 0;
  if (src)
    for (; src[i] && i + 1 < n; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// The copy comes from new[], so owners free it with delete[]. Null is returned both for a null
// source and when memory runs out, so callers test the source first.
WCHAR* DupName(const WCHAR* src) {
  if (!src) return nullptr;
  size_t n = 0;
  while (src[n]) ++n;
  WCHAR* copy = new (std::nothrow) WCHAR[n + 1];
  if (copy) CopyName(copy, n + 1, src);
  return copy;
}

// A null name equals only another null. After the loop the two characters match only if both
// strings ended together, so "in" differs from "input".
bool SameName(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace

// ---- CBaseFilter ----

CBaseFilter::CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

CBaseFilter::CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IBaseFilter)) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaFilter)) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  CheckPointer(pClsID, E_POINTER);
  *pClsID = m_clsid;
  return S_OK;
}

// The timeout is ignored: the stored state is reported at once, without waiting for a transition.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  CheckPointer(State, E_POINTER);
  *State = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(m_pLock);
  // AddRef comes before Release so that setting the current clock again cannot destroy it in
  // between.
  if (pClock) pClock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = pClock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  CheckPointer(pClock, E_POINTER);
  CAutoLock lock(m_pLock);
  if (m_pClock) m_pClock->AddRef();
  *pClock = m_pClock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  // Stopping goes on past a pin that fails, so that each connected pin gets its Inactive call. The
  // first failure is returned, but the state becomes stopped all the same.
  if (m_State != State_Stopped) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Inactive();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  m_State = State_Stopped;
  return result;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Pins are activated only when coming from the stopped state; from running, just m_State
  // changes. A failing pin ends the call before m_State is set.
  if (m_State == State_Stopped) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Active();
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  // Stored before any pin runs, because StreamTime measures from it.
  m_tStart = tStart;
  // Pins must be active before they run, so a stopped filter passes through Pause first. Pause
  // takes m_pLock again while this method holds it, so the lock has to be recursive.
  if (m_State == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Run(tStart);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream) {
  if (!m_pClock) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  // Stream time is the clock's time since the start given to Run: with a start of 5000000 and a
  // clock at 8000000 it is 3000000, or 0.3 seconds in 100 ns units.
  rtStream = now - m_tStart.m_time;
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// Compares against the string that each pin's QueryId returns, so an override of QueryId also
// changes what is found here. The pin is returned with a reference for the caller.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  *ppPin = nullptr;
  CheckPointer(Id, E_POINTER);
  CAutoLock lock(m_pLock);
  int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (!pin) continue;
    LPWSTR pinId = nullptr;
    if (FAILED(pin->QueryId(&pinId))) continue;
    bool same = SameName(pinId, Id);
    CoTaskMemFree(pinId);
    if (same) {
      *ppPin = pin;
      pin->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  CheckPointer(pInfo, E_POINTER);
  CopyName(pInfo->achName, MAX_FILTER_NAME, m_pName);
  pInfo->pGraph = m_pGraph;
  // The caller receives a counted graph pointer and must release it, although the filter itself
  // holds none.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock lock(m_pLock);
  // No reference is taken, since the graph already holds the filter and a counted pointer back
  // would form a cycle. The graph must therefore call this with null before it goes away.
  m_pGraph = pGraph;
  m_pSink = nullptr;
  if (pGraph) {
    // The graph owns the filter: keep its event sink without a reference.
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
      m_pSink = sink;
      sink->Release();
    }
  }
  delete[] m_pName;
  m_pName = nullptr;
  if (pName) {
    m_pName = DupName(pName);
    if (!m_pName) return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
  if (pVendorInfo) *pVendorInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  // For EC_COMPLETE the second parameter is always replaced by this filter's IBaseFilter, whatever
  // the caller passed.
  if (EventCode == EC_COMPLETE) EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(EventCode, EventParam1, EventParam2);
}

// Called without the filter's lock: the graph takes its own lock before the filter's.
void CBaseFilter::DisconnectPin(CBasePin* pPin) {
  IPin* peer = pPin->GetConnected();
  if (!peer) return;
  // Disconnecting drops the pin's own reference to its peer, so a further one keeps the peer valid
  // until both ends are done.
  peer->AddRef();
  if (m_pGraph) {
    // Each call breaks only one end of the connection, so both pins have to be disconnected.
    m_pGraph->Disconnect(peer);
    m_pGraph->Disconnect(pPin);
  } else {
    peer->Disconnect();
    pPin->Disconnect();
  }
  peer->Release();
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(m_pLock);
  if (!m_pGraph) return E_NOINTERFACE;
  IFilterGraph2* graph2 = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2))) && graph2) {
    HRESULT hr = graph2->ReconnectEx(pPin, pmt);
    graph2->Release();
    return hr;
  }
  // Graphs without IFilterGraph2 can still reconnect, but this call has no way to pass on pmt.
  return m_pGraph->Reconnect(pPin);
}

STDMETHODIMP CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  // A filter that supplies no setup data has nothing to register, which counts as success with
  // S_FALSE.
  if (!setup) return S_FALSE;
  return AMovieSetupRegisterFilter2(setup, nullptr, TRUE);
}

STDMETHODIMP CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (!setup) return S_FALSE;
  return AMovieSetupRegisterFilter2(setup, nullptr, FALSE);
}

// ---- CBasePin ----

CBasePin::CBasePin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter) {
  if (pName) {
    m_pName = DupName(pName);
    if (!m_pName && phr) *phr = E_OUTOFMEMORY;
  }
}

CBasePin::~CBasePin() {
  // A pin is destroyed with its filter; any connection goes with it.
  if (m_Connected) m_Connected->Release();
  delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
  if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives as long as its filter, so references to it are counted on the filter. The pin's own
// m_cRef is kept alongside but never triggers deletion here.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() {
  InterlockedIncrement(&m_cRef);
  return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() {
  InterlockedDecrement(&m_cRef);
  return m_pFilter->Release();
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pReceivePin, E_POINTER);
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  // Connections change only while stopped, unless the pin has opted in through
  // m_bCanReconnectWhenActive.
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION otherDir;
  if (SUCCEEDED(pReceivePin->QueryDirection(&otherDir)) && otherDir == m_dir) return VFW_E_INVALID_DIRECTION;
  CMediaType partial;
  if (pmt) {
    HRESULT hr = partial.Set(*pmt);
    if (FAILED(hr)) return hr;
  }
  // A null type leaves the choice fully open; a partial one only narrows the candidates.
  HRESULT hr = AgreeMediaType(pReceivePin, pmt ? &partial : nullptr);
  if (FAILED(hr)) {
    // Nothing stays half connected.
    if (m_Connected) {
      m_Connected->Release();
      m_Connected = nullptr;
    }
    return hr;
  }
  return S_OK;
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  // A complete type leaves nothing to negotiate, so it gets one attempt and its result is final.
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    // The receiving pin's types first, unless this pin's are to be tried first.
    bool useReceiver = (pass == 0) != m_bTryMyTypesFirst;
    IEnumMediaTypes* types = nullptr;
    HRESULT hr = useReceiver ? pReceivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
    if (FAILED(hr) || !types) continue;
    hr = TryMediaTypes(pReceivePin, pmt, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
    // Plain refusals do not replace the code kept so far; any other failure does, so the caller
    // learns more than that no type fitted.
    if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) failure = hr;
  }
  return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  if (FAILED(pEnum->Reset())) return VFW_E_NO_ACCEPTABLE_TYPES;
  // S_OK here means that no candidate has failed yet. If it is still so at the end, nothing
  // matched and VFW_E_NO_ACCEPTABLE_TYPES is returned.
  HRESULT failure = S_OK;
  for (;;) {
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    HRESULT hr = pEnum->Next(1, &candidate, &fetched);
    if (hr != S_OK || fetched != 1 || !candidate) {
      if (candidate) DeleteMediaType(candidate);
      break;
    }
    CMediaType type;
    HRESULT setHr = type.Set(*candidate);
    // The candidate is freed as soon as it is copied, so each path below is free of cleanup.
    DeleteMediaType(candidate);
    if (FAILED(setHr)) return setHr;
    if (pmt && !type.MatchesPartial(pmt)) continue;
    hr = AttemptConnection(pReceivePin, &type);
    if (SUCCEEDED(hr)) return S_OK;
    // Remember the most telling failure: anything beyond a plain refusal of the type.
    if (SUCCEEDED(failure) || failure == VFW_E_NO_ACCEPTABLE_TYPES ||
        (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED))
      failure = hr;
  }
  return SUCCEEDED(failure) ? VFW_E_NO_ACCEPTABLE_TYPES : failure;
}

// Runs the connecting side: check the peer, check the type, set both, let the peer accept, then
// complete. Each failure is undone with BreakConnect, which leaves the pin ready for the next
// candidate type.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  // Anything but S_OK is a refusal, including S_FALSE, which SUCCEEDED would let through.
  if (hr != S_OK) {
    BreakConnect();
    // A refusal without a specific reason is reported as such.
    return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  // Set before the peer is called, so that this pin already counts as connected while
  // ReceiveConnection and CompleteConnect run.
  m_Connected = pReceivePin;
  m_Connected->AddRef();
  hr = SetMediaType(pmt);
  if (SUCCEEDED(hr)) {
    hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(pReceivePin);
      if (SUCCEEDED(hr)) return hr;
      // The peer has accepted and holds its own reference to this pin, so it must be told to let
      // go as well.
      pReceivePin->Disconnect();
    }
  }
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  BreakConnect();
  return hr;
}

// The accepting half of AttemptConnection, called by the peer while it is connecting. On failure
// only this side is undone; the connecting pin cleans up after itself when it sees the error.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pConnector, E_POINTER);
  CheckPointer(pmt, E_POINTER);
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType type;
  hr = type.Set(*pmt);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // As on the connecting side, S_FALSE counts as a refusal and is turned into a failure code,
  // because the peer tests the result with SUCCEEDED.
  hr = CheckMediaType(&type);
  if (hr != S_OK) {
    BreakConnect();
    return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  m_Connected = pConnector;
  m_Connected->AddRef();
  hr = SetMediaType(&type);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

// Breaks this end only, and without checking the state, which is left to Disconnect. If
// BreakConnect fails, the pin stays connected; if there was no connection, the answer is S_FALSE.
HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
  CheckPointer(pPin, E_POINTER);
  IPin* connected = m_Connected;
  *pPin = connected;
  if (!connected) return VFW_E_NOT_CONNECTED;
  connected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  CheckPointer(pmt, E_POINTER);
  CAutoLock lock(m_pLock);
  // The caller gets its own copy, including the format block, and has to free it. Without a
  // connection the structure is zeroed, so freeing it does no harm.
  if (IsConnected()) return CopyMediaType(pmt, &m_mt);
  std::memset(pmt, 0, sizeof(*pmt));
  return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  CheckPointer(pInfo, E_POINTER);
  pInfo->pFilter = m_pFilter;
  if (m_pFilter) m_pFilter->AddRef();
  CopyName(pInfo->achName, MAX_PIN_NAME, m_pName);
  pInfo->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  CheckPointer(pPinDir, E_POINTER);
  *pPinDir = m_dir;
  return S_OK;
}

// The pin's name doubles as its identifier, and FindPin matches against it. The string is a copy
// that the caller frees with CoTaskMemFree.
STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) { return AMGetWideString(m_pName, Id); }

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pmt, E_POINTER);
  CMediaType type;
  if (FAILED(type.Set(*pmt))) return E_OUTOFMEMORY;
  HRESULT hr = CheckMediaType(&type);
  // A refusal becomes S_FALSE, which is how this query says no; the pin's specific error code is
  // lost.
  return FAILED(hr) ? S_FALSE : hr;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
  CAutoLock lock(m_pLock);
  // The sink is kept without a reference, so whoever sets it must clear it before it goes away.
  m_pQSink = piqc;
  return S_OK;
}

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() {
  // A stream error lasts until the pin is stopped, so the next start begins without it.
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  if (dir == m_dir) return VFW_E_INVALID_DIRECTION;
  return S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

// The base pin offers no types. Anything other than S_OK ends the enumeration in CEnumMediaTypes,
// so a derived pin must answer S_OK for each position it supports.
HRESULT CBasePin::GetMediaType(int iPosition, CMediaType*) {
  return iPosition < 0 ? E_INVALIDARG : E_UNEXPECTED;
}

// ---- CEnumPins ----

CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins) : m_pFilter(pFilter) {
  // The reference keeps the filter, and with it the pins, alive for as long as the enumerator
  // exists.
  m_pFilter->AddRef();
  // A clone takes over position, count and version from its source; a fresh enumerator records the
  // filter's current ones.
  if (pEnumPins) {
    m_Position = pEnumPins->m_Position;
    m_PinCount = pEnumPins->m_PinCount;
    m_Version = pEnumPins->m_Version;
  } else {
    m_Version = pFilter->GetPinVersion();
    m_PinCount = pFilter->GetPinCount();
  }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IEnumPins) || IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return ULONG(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) delete this;
  return ULONG(ref);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  CheckPointer(ppPins, E_POINTER);
  // Without pcFetched the caller could not learn of a short result, so only single requests are
  // allowed then.
  if (pcFetched) *pcFetched = 0;
  else if (cPins > 1) return E_INVALIDARG;
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cPins && m_Position < m_PinCount) {
    CBasePin* pin = m_pFilter->GetPin(m_Position++);
    if (!pin) break;
    ppPins[fetched] = pin;
    pin->AddRef();
    ++fetched;
  }
  if (pcFetched) *pcFetched = fetched;
  // With three pins and requests for two, the first call gives two and S_OK, the second gives one
  // and S_FALSE. Each returned pin carries a reference for the caller.
  return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG left = ULONG(m_PinCount - m_Position);
  // Skipping too far does not move at all: at position 1 of 3, a skip of 3 returns S_FALSE and
  // stays at 1.
  if (cPins > left) return S_FALSE;
  m_Position += int(cPins);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  // Taking the version and count afresh makes an enumerator usable again after the filter's pins
  // have changed.
  m_Version = m_pFilter->GetPinVersion();
  m_PinCount = m_pFilter->GetPinCount();
  m_Position = 0;
  return S_OK;
}

STDMETHODIMP CEnumPins::Refresh() { return Reset(); }

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  if (AreWeOutOfSync()) {
    *ppEnum = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CEnumMediaTypes ----

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes) : m_pPin(pPin) {
  // A reference on the pin also holds its filter, since pins count their references there.
  m_pPin->AddRef();
  if (pEnumMediaTypes) {
    m_Position = pEnumMediaTypes->m_Position;
    m_Version = pEnumMediaTypes->m_Version;
  } else {
    m_Version = pPin->GetMediaTypeVersion();
  }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IEnumMediaTypes) || IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return ULONG(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) delete this;
  return ULONG(ref);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  CheckPointer(ppMediaTypes, E_POINTER);
  if (pcFetched) *pcFetched = 0;
  else if (cMediaTypes > 1) return E_INVALIDARG;
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cMediaTypes) {
    CMediaType type;
    // The number of types is not known in advance; the pin is asked by position until it answers
    // something other than S_OK.
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) break;
    ++m_Position;
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    if (!copy) break;
    // Each returned type is a separate allocation that the caller frees with DeleteMediaType.
    ppMediaTypes[fetched++] = copy;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Unlike CEnumPins::Skip, this moves as far as it can: with two types left, a skip of 3 passes
  // both and returns S_FALSE.
  while (cMediaTypes > 0) {
    CMediaType type;
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) break;
    ++m_Position;
    --cMediaTypes;
  }
  return cMediaTypes ? S_FALSE : S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  if (AreWeOutOfSync()) {
    *ppEnum = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CBaseOutputPin ----

CBaseOutputPin::CBaseOutputPin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  // An allocator handed to this pin while the connection completed (an in-place filter that
  // reconnects its input passes the new one on) gives way to the one decided here.
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  // m_pInputPin was fetched by CheckConnect, so an override of that method has to call the base
  // version.
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES props{};
  // The result is ignored because stating requirements is optional: CBaseInputPin answers
  // E_NOTIMPL, and props stays zeroed.
  pPin->GetAllocatorRequirements(&props);
  // An alignment of 0 means no demand, but CMemAllocator::SetProperties refuses it, so it becomes
  // 1.
  if (props.cbAlign == 0) props.cbAlign = 1;
  // First the input pin's allocator.
  HRESULT hr = pPin->GetAllocator(ppAlloc);
  if (SUCCEEDED(hr) && *ppAlloc) {
    hr = DecideBufferSize(*ppAlloc, &props);
    if (SUCCEEDED(hr)) {
      // The input pin is told only after the buffer size has been settled, and it may still
      // refuse. In that case this allocator is dropped and the pin's own is tried.
      hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*ppAlloc) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  // Then our own.
  hr = InitAllocator(ppAlloc);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*ppAlloc, &props);
    if (SUCCEEDED(hr)) {
      hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*ppAlloc) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  // On failure ppAlloc has been reset to null, so BreakConnect finds no allocator to decommit. The
  // code returned is that of the second attempt.
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) { return CreateMemoryAllocator(ppAlloc); }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  CheckPointer(ppSample, E_POINTER);
  *ppSample = nullptr;
  // There is an allocator only between CompleteConnect and BreakConnect. The call below may block
  // until a sample is free, unless dwFlags contains AM_GBF_NOWAIT.
  if (!m_pAllocator) return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  // Every attempted type runs this check again, so an interface left from an earlier try is
  // released first.
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  // Samples travel through IMemInputPin, so a peer without it cannot be connected.
  hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr) || !m_pInputPin) {
    m_pInputPin = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // Decommit wakes threads blocked in GetBuffer. The allocator may outlive the release below, as
    // samples still out keep it until they return.
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

// Committing is what makes GetDeliveryBuffer work; before it, and after Inactive, GetBuffer fails
// with VFW_E_NOT_COMMITTED.
HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  m_bRunTimeError = false;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

// Stream calls arrive at input pins. An output pin passes them on through DeliverEndOfStream,
// DeliverBeginFlush and DeliverEndFlush instead, so a direct call is an error.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin* connected = m_Connected;
  if (!connected) return VFW_E_NOT_CONNECTED;
  return connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* connected = m_Connected;
  if (!connected) return VFW_E_NOT_CONNECTED;
  return connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* connected = m_Connected;
  if (!connected) return VFW_E_NOT_CONNECTED;
  return connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  IPin* connected = m_Connected;
  if (!connected) return VFW_E_NOT_CONNECTED;
  return connected->NewSegment(tStart, tStop, dRate);
}

// ---- CBaseInputPin ----

CBaseInputPin::CBaseInputPin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {
  std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pOwnedSampleType) DeleteMediaType(m_pOwnedSampleType);
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  CheckPointer(ppAllocator, E_POINTER);
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  // The allocator is made on first request and kept, so later calls return the same one until
  // NotifyAllocator or BreakConnect replaces or drops it.
  if (!m_pAllocator) {
    HRESULT hr = CreateMemoryAllocator(&m_pAllocator);
    if (FAILED(hr)) return hr;
  }
  m_pAllocator->AddRef();
  *ppAllocator = m_pAllocator;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  CheckPointer(pAllocator, E_POINTER);
  CAutoLock lock(m_pLock);
  IMemAllocator* old = m_pAllocator;
  // The output pin often hands back the very allocator it got from GetAllocator, so the new
  // reference is taken before the old one is dropped.
  pAllocator->AddRef();
  m_pAllocator = pAllocator;
  if (old) old->Release();
  m_bReadOnly = BYTE(bReadOnly ? TRUE : FALSE);
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The order sets which answer wins: a stopped pin reports an error even while flushing, and a
// flush hides an earlier stream error. S_FALSE asks the sender to stop without treating it as a
// failure.
HRESULT CBaseInputPin::CheckStreaming() {
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

// Checks the state, then fills m_SampleProps for derived classes to use after calling this. S_OK
// means the sample may be processed; on anything else the override must return that result
// unchanged.
STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
  CheckPointer(pSample, E_POINTER);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;

  AM_SAMPLE2_PROPERTIES& p = m_SampleProps;
  // A type copy read from a plain IMediaSample lives until the next sample.
  if (m_pOwnedSampleType) {
    DeleteMediaType(m_pOwnedSampleType);
    m_pOwnedSampleType = nullptr;
  }
  AM_MEDIA_TYPE* ownedType = nullptr;
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) && sample2) {
    // pMediaType obtained this way still belongs to the sample, so it is valid only as long as the
    // sample is and is not stored in m_pOwnedSampleType.
    hr = sample2->GetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p));
    sample2->Release();
    if (FAILED(hr)) return hr;
  } else {
    // Read the properties one by one from a plain IMediaSample.
    std::memset(&p, 0, sizeof(p));
    p.cbData = sizeof(p);
    p.dwStreamId = AM_STREAM_MEDIA;
    hr = pSample->GetTime(&p.tStart, &p.tStop);
    if (SUCCEEDED(hr)) {
      p.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
      // VFW_S_NO_STOP_TIME is a success too, but then the stop time is invented, so only S_OK
      // marks it as valid.
      if (hr == S_OK) p.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    if (pSample->GetMediaType(&ownedType) == S_OK && ownedType) p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    pSample->GetPointer(&p.pbBuffer);
    p.lActual = pSample->GetActualDataLength();
    p.cbBuffer = pSample->GetSize();
    if (pSample->IsDiscontinuity() == S_OK) p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (pSample->IsPreroll() == S_OK) p.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (pSample->IsSyncPoint() == S_OK) p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
  }

  bool accepted = true;
  const AM_MEDIA_TYPE* newType = ownedType ? ownedType : p.pMediaType;
  if ((p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && newType) {
    CMediaType type;
    // The new type is only checked here, not stored: m_mt keeps the connection's type, and taking
    // over the new one is left to the derived class.
    accepted = SUCCEEDED(type.Set(*newType)) && CheckMediaType(&type) == S_OK;
  }
  if (ownedType) {
    m_pOwnedSampleType = ownedType;
    p.pMediaType = ownedType;
  }
  if (accepted) return S_OK;

  // A type we cannot take ends the stream.
  EndOfStream();
  m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
  // From now on CheckStreaming refuses samples with VFW_E_RUNTIME_ERROR, until EndFlush or
  // Inactive clears the flag.
  m_bRunTimeError = true;
  return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  CheckPointer(pSamples, E_POINTER);
  CheckPointer(nSamplesProcessed, E_POINTER);
  HRESULT hr = S_OK;
  *nSamplesProcessed = 0;
  while (nSamples-- > 0) {
    // The processed count doubles as the index. If the third of four samples returns S_FALSE, the
    // count stays at 2 and S_FALSE is passed on.
    hr = Receive(pSamples[*nSamplesProcessed]);
    if (hr != S_OK) break;
    ++*nSamplesProcessed;
  }
  return hr;
}

// Asks whether Receive might wait, which depends on what lies downstream. One connected pin that
// may block is enough for S_OK.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  int outputs = 0;
  int count = m_pFilter->GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    if (!pin) continue;
    PIN_DIRECTION dir;
    if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
    ++outputs;
    IPin* connected = pin->GetConnected();
    if (!connected) continue;
    IMemInputPin* input = nullptr;
    if (SUCCEEDED(connected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))) && input) {
      HRESULT hr = input->ReceiveCanBlock();
      input->Release();
      if (hr != S_FALSE) return S_OK;
    } else {
      // Without IMemInputPin downstream we cannot tell: assume it blocks.
      return S_OK;
    }
  }
  // A filter without output pins consumes the data itself and may wait. If there are outputs but
  // none was found to block, S_FALSE says Receive will not wait.
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  // From here Receive answers S_FALSE, which makes the sender stop; EndFlush lifts this again.
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = FALSE;
  m_bRunTimeError = false;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBaseInputPin::PassNotify(Quality& q) {
  // An explicitly set sink takes precedence. Otherwise the message goes upstream to the connected
  // output pin, if that offers IQualityControl.
  if (m_pQSink) return m_pQSink->Notify(m_pFilter, q);
  IPin* connected = m_Connected;
  if (!connected) return VFW_E_NOT_FOUND;
  IQualityControl* qc = nullptr;
  HRESULT hr = connected->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&qc));
  if (FAILED(hr) || !qc) return VFW_E_NOT_FOUND;
  hr = qc->Notify(m_pFilter, q);
  qc->Release();
  return hr;
}

// The allocator belongs to one connection, so it is dropped here and the next connection
// negotiates afresh.
HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  // A stop also ends a flush that never got its EndFlush; otherwise the next run would refuse each
  // sample.
  m_bFlushing = FALSE;
  return m_pAllocator->Decommit();
}
