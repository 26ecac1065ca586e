// The MPEG-2 transport tuner filter: PID pass filter and program scan on the same packets.
#include "capture/mpeg2_tuner.h"

#include <ks.h>
#include <ksmedia.h>
#include <uuids.h>

#include <vector>

#include "filters/internal_filter.h"
#include "graph/trace.h"

namespace {

class CMpeg2Tuner;

void TraceTypes(const CMediaType* mt) {
  Trace("\n major %08x, subtype %08x, format %08x", unsigned(mt->Type()->Data1), unsigned(mt->Subtype()->Data1),
        unsigned(mt->FormatType()->Data1));
}

// The major type and the subtype decide; the format type is traced but not judged. CheckTransform
// passes false for traceTypes because it has already traced the input type itself.
bool IsTransportType(const CMediaType* mt, bool traceTypes) {
  if (traceTypes) TraceTypes(mt);
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Stream)) {
    Trace("Not MEDIATYPE_Stream");
    return false;
  }
  if (!IsEqualGUID(*mt->Subtype(), KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)) {
    Trace("Not MEDIASUBTYPE_MPEG2_TRANSPORT");
    return false;
  }
  return true;
}

class CTunerInputPin final : public CTransformInputPin {
 public:
  CTunerInputPin(const TCHAR* name, CTransformFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransformInputPin(name, filter, phr, pinName) {}
  // The scan runs without anything downstream.
  HRESULT CheckStreaming() override {
    // Pin 1 is the output pin. The base class check answers VFW_E_NOT_CONNECTED while that pin is
    // unconnected, which would keep samples from Receive and so from the table parser.
    CBasePin* out = m_pTransformFilter->GetPin(1);
    if (!out || !out->IsConnected()) return S_OK;
    if (m_bFlushing) return S_FALSE;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
  }
};

class CTunerOutputPin final : public CTransformOutputPin {
 public:
  CTunerOutputPin(const TCHAR* name, CTransformFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransformOutputPin(name, filter, phr, pinName) {}
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
};

class CMpeg2Tuner final : public CTransformFilter,
                          public IzrmmTransportPidFilter,
                          public iTransportEventSink,
                          public CFilterInfoImpl {
 public:
  CMpeg2Tuner(LPUNKNOWN outer, HRESULT* phr)
      : CTransformFilter(NAME("Mpeg2 Tuner"), outer, CLSID_zrmmMpeg2Tuner), CFilterInfoImpl(u"Mpeg2 Tuner") {
    if (!GetPin(0) && phr) *phr = E_OUTOFMEMORY;
    m_pids.clear();
    // Starts the first scan and hooks up both listeners, so the dispatcher has its targets before
    // the first sample arrives.
    InitializeProcess();
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IzrmmTransportPidFilter))
      return GetInterface(static_cast<IzrmmTransportPidFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return PinOfPair<CTunerInputPin, CTunerOutputPin>(n, static_cast<CTransformFilter*>(this), NAME("Tuner input"),
                                                      u"Input", NAME("Tuner output"), u"Output");
  }

  // IzrmmTransportPidFilter
  STDMETHODIMP AddPid(ULONG pid) override {
    CAutoLock lock(&m_pidLock);
    // Changes the pending list and not the set m_filter works with; StartStreaming copies one into
    // the other.
    m_pids.push_back(uint32_t(pid));
    return S_OK;
  }
  STDMETHODIMP ClearPids() override {
    CAutoLock lock(&m_pidLock);
    m_pids.clear();
    return S_OK;
  }
  STDMETHODIMP_(void) Rescan() override {
    // The parser's lock is released again before the wait below. The tables can only come from
    // packets that pass through Receive.
    InitializeProcess();
    // Until the scan has read every table, or a second at most.
    if (HANDLE done = m_parser.Transponder().ScanDoneEvent()) WaitForSingleObject(done, 1000);
  }
  STDMETHODIMP_(BOOL) FindProgram(LONG number, TransportProgram* program) override {
    // The lock is held until the copy is made, because p points into the parser's own list. A null
    // program is allowed and makes this a plain existence test, which is how HasProgram uses it.
    std::lock_guard lock(*m_parser.Lock());
    const TransportProgram* p = m_parser.Transponder().FindProgram(int(number));
    if (p && program) *program = *p;
    return p != nullptr;
  }
  STDMETHODIMP_(BOOL) HasProgram(LONG number) override { return FindProgram(number, nullptr); }
  STDMETHODIMP_(LONG) GetProgramCount() override {
    std::lock_guard lock(*m_parser.Lock());
    cTransponder& t = m_parser.Transponder();
    return t.Scanning() ? 0 : LONG(t.Programs().size());
  }
  STDMETHODIMP_(BOOL) GetProgram(LONG index, TransportProgram* program) override {
    std::lock_guard lock(*m_parser.Lock());
    cTransponder& t = m_parser.Transponder();
    // Uses the same count as GetProgramCount, 0 during a scan, so an index obtained before a
    // Rescan is refused while the list is being rebuilt.
    LONG count = t.Scanning() ? 0 : LONG(t.Programs().size());
    if (index < 0 || index >= count) return FALSE;
    if (program) *program = *t.Programs()[size_t(index)];
    return TRUE;
  }
  STDMETHODIMP_(void) DumpPrograms() override {
    std::lock_guard lock(*m_parser.Lock());
    m_parser.Transponder().DumpPrograms();
  }

  // iTransportEventSink
  void OnTransportEvent(int) override { NotifyEvent(kTransportScanCompleteEvent, 0, 0); }

  // CTransformFilter
  HRESULT CheckInputType(const CMediaType* mt) override { return IsTransportType(mt, true) ? S_OK : E_INVALIDARG; }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    TraceTypes(in);
    return IsTransportType(out, false) ? S_OK : E_INVALIDARG;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    // The output pin has nothing to offer until the input is connected, as its one type is a copy
    // of the input's.
    if (!m_pInput->IsConnected()) {
      Trace("FALSE == m_pInput->IsConnected()");
      return E_UNEXPECTED;
    }
    if (position < 0) {
      Trace("iPosition < 0");
      return E_INVALIDARG;
    }
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!m_pInput->IsConnected() || !IsEqualGUID(*m_pInput->CurrentMediaType().Type(), MEDIATYPE_Stream))
      return E_UNEXPECTED;
    const CMediaType& out = m_pOutput->CurrentMediaType();
    props->cBuffers = 1;
    // The buffer holds the type's fixed sample size but at least 200 bytes: 188 becomes 200, 18800
    // stays 18800, and a type of variable size gets 200.
    props->cbBuffer = std::max<LONG>(out.IsFixedSize() ? LONG(out.GetSampleSize()) : 0, 200);
    Trace("\n Allocator Align  %d ", int(props->cbAlign));
    Trace("\n Allocator Buffer Size: %d", int(props->cbBuffer));
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = alloc->SetProperties(props, &actual);
    if (FAILED(hr)) return TRACE_HR(hr);
    // SetProperties can succeed and still grant less than was asked, so the actual values are
    // compared.
    if (actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer) return E_FAIL;
    return S_OK;
  }
  HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) override {
    Trace("\n SetMediaType() ");
    return S_OK;
  }
  HRESULT StartStreaming() override {
    std::vector<uint32_t> pids;
    {
      CAutoLock lock(&m_pidLock);
      // Copied under the lock so that SetPids runs without holding it.
      pids = m_pids;
    }
    m_filter.SetPids(pids);
    return S_OK;
  }
  HRESULT StopStreaming() override { return S_OK; }

  HRESULT Receive(IMediaSample* in) override {
    IMediaSample* out = nullptr;
    // With no output connected the filter gets a null buffer of size 0, and the packets still go
    // to the parser.
    if (m_pOutput->IsConnected()) {
      HRESULT hr = InitializeOutputSample(in, &out);
      if (FAILED(hr)) return hr;
      out->SetActualDataLength(0);
      BYTE* data = nullptr;
      out->GetPointer(&data);
      m_filter.SetOutput(data, out->GetSize());
    } else {
      m_filter.SetOutput(nullptr, 0);
    }
    BYTE* data = nullptr;
    HRESULT hr = in->GetPointer(&data);
    LONG length = in->GetActualDataLength();
    // One pass over the packets feeds both listeners: m_filter copies the chosen ones into the
    // buffer set above, and m_parser reads the tables.
    if (SUCCEEDED(hr) && data && length > 0) m_dispatcher.Process(data, length);
    if (!out) return hr;
    // The media times count passed bytes, not time. After 376 bytes in earlier samples, two
    // packets kept here give start 376 and stop 752.
    LONGLONG start = m_filter.SampleStart(), stop = m_filter.Bytes();
    out->SetMediaTime(&start, &stop);
    out->SetActualDataLength(m_filter.Used());
    // The filter must let go of the buffer before delivery, since the sample may be reused once it
    // is released.
    m_filter.SetOutput(nullptr, 0);
    hr = m_pOutput->Deliver(out);
    out->Release();
    return hr;
  }

 private:
  // Shared by the constructor and Rescan. It empties both the pending list and the filter's active
  // set, so after a Rescan no packets pass until PIDs are added and streaming starts again.
  void InitializeProcess() {
    Trace("\n CMpeg2Tuner::InitializeProcess()");
    {
      CAutoLock lock(&m_pidLock);
      m_pids.clear();
    }
    m_filter.SetPids({});
    {
      std::lock_guard lock(*m_parser.Lock());
      m_parser.Transponder().StartScan(this);
    }
    m_dispatcher.SetListeners(&m_filter, &m_parser);
  }

  TransportPacketDispatcher m_dispatcher;
  cTransportStreamParser m_parser;
  cTransportStreamFilter m_filter;
  std::vector<uint32_t> m_pids;
  CCritSec m_pidLock;
};

STDMETHODIMP CTunerOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Forwards to the filter's owner, so a client holding just the output pin reaches the same
  // control interface.
  if (ppv && IsEqualIID(riid, IID_IzrmmTransportPidFilter))
    return m_pTransformFilter->GetOwner()->QueryInterface(riid, ppv);
  return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

}  // namespace

CUnknown* WINAPI CreateMpeg2Tuner(LPUNKNOWN outer, HRESULT* phr) {
  CUnknown* filter = CreateFilterObject<CMpeg2Tuner>(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}
