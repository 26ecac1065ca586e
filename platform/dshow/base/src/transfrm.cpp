// CTransformFilter and its pins.
#include <mutex>
#include <new>

#include <streams.h>
#include <streams/transfrm.h>

// ---- CTransformInputPin ----

CTransformInputPin::CTransformInputPin(const TCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

// The filter is asked before the base class, so a derived filter can refuse a peer before the base
// checks run. CTransformFilter's own version returns S_OK and refuses nothing.
HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pPin);
}

// The filter's result is ignored on purpose of this order: a disconnect cannot be vetoed, and the
// base class cleans up even when the filter reports an error.
HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

// Anything but S_OK from the filter refuses the type, S_FALSE included. With the output already
// connected, the new input type must also be convertible to the output's current type, so that
// reconnecting the input cannot leave the pair in a combination the filter does not support.
HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mtIn) {
  HRESULT hr = m_pTransformFilter->CheckInputType(mtIn);
  if (hr != S_OK) return hr;
  CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
  if (out && out->IsConnected()) return m_pTransformFilter->CheckTransform(mtIn, &out->CurrentMediaType());
  return S_OK;
}

// The pin stores the type before the filter is told, so an override of the filter's SetMediaType
// can already read it back through CurrentMediaType().
HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::CheckStreaming() {
  // Without a connected output there is nowhere to send samples.
  if (!m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseInputPin::CheckStreaming();
}

// The receive lock is held through the transform and the delivery downstream, which is what lets
// Stop wait for a sample in progress. The base class has to run first: it refuses samples while
// flushing or stopped and fills the SampleProps() that the filter's Receive reads.
STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(pSample);
}

// Taking the receive lock makes the end of stream wait until a sample still being transformed has
// gone downstream. When CheckStreaming gives anything but S_OK, as during a flush, the end of
// stream goes no further.
STDMETHODIMP CTransformInputPin::EndOfStream() {
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTransformFilter->EndOfStream();
}

// This takes the filter lock and not the receive lock: a streaming thread may be blocked
// downstream inside Receive with the receive lock held, and the flush is what frees it. The input
// refuses new samples first, and then the flush travels downstream.
STDMETHODIMP CTransformInputPin::BeginFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || !m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected())
    return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

// The order is the reverse of BeginFlush. Downstream leaves the flush first, and only then does
// this pin accept samples again, so that no new sample reaches a pin that is still flushing.
STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || !m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected())
    return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

// The pin keeps the segment values for itself, then the filter sends the same values on through
// the output.
STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- CTransformOutputPin ----

CTransformOutputPin::CTransformOutputPin(const TCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

// Gives back the reference that the first position or seeking query stored. It is null when nobody
// asked.
CTransformOutputPin::~CTransformOutputPin() {
  if (m_pPosition) m_pPosition->Release();
}

// Position and seeking requests are answered by a pass-through object built around the input pin,
// so they travel upstream. It is created at the first request and shared by later ones; other
// interfaces go to the base class.
STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
    // Not under the filter's lock: renderers ask for this from the streaming thread (at the
    // end of the stream) while the filter's state changes take that lock and then the
    // streaming lock.
    static std::mutex creation;
    // The mutex is static and so shared by the output pins of all filters. It keeps two threads
    // from each creating a pass-through and one of them being lost.
    std::unique_lock<std::mutex> lock(creation);
    if (!m_pPosition) {
      HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, static_cast<IPin*>(m_pTransformFilter->m_pInput), &m_pPosition);
      if (FAILED(hr)) return hr;
    }
    // The pointer is copied under the mutex, and the query runs after the unlock. That works
    // because m_pPosition, once set, stays the same until the destructor.
    IUnknown* position = m_pPosition;
    lock.unlock();
    return position->QueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// The input must be connected first, since the types the output may offer are judged against the
// input's current type.
HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  if (!m_pTransformFilter->m_pInput || !m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

// An output type can only be judged as one half of a pair, so with no connected input there is
// nothing to compare it with and it is refused.
HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut) {
  CTransformInputPin* in = m_pTransformFilter->m_pInput;
  if (!in || !in->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBasePin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

// Without a connected input the list of types is simply empty: VFW_S_NO_MORE_ITEMS is a success
// code that ends an enumeration, not an error.
HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CTransformInputPin* in = m_pTransformFilter->m_pInput;
  if (in && in->IsConnected()) return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
  return VFW_S_NO_MORE_ITEMS;
}

// Quality messages travel against the data. S_FALSE from AlterQuality, which is the default, means
// "not handled here", and the message goes on upstream through the input pin; any other result,
// errors included, is final.
STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
  HRESULT hr = m_pTransformFilter->AlterQuality(q);
  if (hr != S_FALSE) return hr;
  return m_pTransformFilter->m_pInput->PassNotify(q);
}

// ---- CTransformFilter ----

CTransformFilter::CTransformFilter(const TCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

// The filter owns both pins and deletes them directly rather than releasing them. Either may still
// be null, which delete accepts.
CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

int CTransformFilter::GetPinCount() { return 2; }

// Index 0 is the input and 1 the output, which FindPin relies on. FindPin treats a null result as
// lack of memory.
CBasePin* CTransformFilter::GetPin(int n) {
  return PinOfPair<CTransformInputPin, CTransformOutputPin>(n, this, NAME("Transform input pin"), u"XForm In",
                                                            NAME("Transform output pin"), u"XForm Out");
}

// The ids are exactly "In" and "Out", compared with case, and differ from the pin names given in
// GetPin. An unknown id leaves *ppPin null.
STDMETHODIMP CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  CheckPointer(Id, E_POINTER);
  *ppPin = nullptr;
  std::u16string id(Id);
  CBasePin* pin = nullptr;
  if (id == u"In")
    pin = GetPin(0);
  else if (id == u"Out")
    pin = GetPin(1);
  else
    return VFW_E_NOT_FOUND;
  if (!pin) return E_OUTOFMEMORY;
  // This reference belongs to the caller, who must release it.
  pin->AddRef();
  *ppPin = pin;
  return S_OK;
}

// Stops in a fixed order: input inactive, receive lock, output inactive, StopStreaming. The filter
// lock is taken before the receive lock, here as in Pause; taking them the other way round
// elsewhere could deadlock.
STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // With a pin unconnected, Pause never called StartStreaming, so there is no streaming to end and
  // just the state and the end-of-stream mark are reset.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
    return S_OK;
  }
  // Decommitting the input's allocator first releases an upstream thread waiting for a buffer;
  // then the receive lock is free of streaming.
  m_pInput->Inactive();
  CAutoLock receive(&m_csReceive);
  m_pOutput->Inactive();
  // No Receive can be running now, as this thread holds the receive lock. The state becomes
  // stopped only if StopStreaming succeeds.
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
  }
  return hr;
}

// Covers four cases: already paused, no input, no output, and both connected. Only the last goes
// through the base class; the two unconnected cases set the state directly.
STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) {
    // Nothing to do.
  } else if (!m_pInput || !m_pInput->IsConnected()) {
    // No input: nothing will come, so end the stream downstream at once.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      // m_bEOSDelivered keeps a second pause from sending another end of stream. Stop clears it
      // for the next run.
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = TRUE;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    if (m_State == State_Stopped) {
      // The streaming flags belong to the receive lock; from a stop nothing streams, so a new
      // run starts with them clear. Between run and pause they carry on.
      CAutoLock receive(&m_csReceive);
      m_bSampleSkipped = FALSE;
      m_bQualityChanged = FALSE;
      hr = StartStreaming();
    }
    // StartStreaming comes before the base class, which activates the pins, so a derived filter is
    // ready before the first sample can arrive. If it fails, the pins stay inactive and the state
    // does not change.
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  return hr;
}

// A filter that keeps the Receive below must override this, or each media sample fails. One that
// overrides Receive, as CTransInPlaceFilter does, need not.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }
HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }
// S_FALSE tells the output pin's Notify to pass the message upstream.
HRESULT CTransformFilter::AlterQuality(Quality) { return S_FALSE; }
// These four hooks agree to everything by default; the pins call them around their own base-class
// work, so a derived filter overrides just the ones it needs.
HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

// Gets an empty output buffer and gives it the input sample's times and flags; the data is left to
// Transform. On success the caller owns one reference to *ppOutSample, and on failure it is null.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
  *ppOutSample = nullptr;
  const AM_SAMPLE2_PROPERTIES* in = m_pInput->SampleProps();
  DWORD flags = 0;
  // These flags tell the allocator about the buffer to come: that the sample before it was
  // dropped, and that this one is not a sync point.
  if (m_bSampleSkipped) flags |= AM_GBF_PREVFRAMESKIPPED;
  if (!(in->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  REFERENCE_TIME start = in->tStart, stop = in->tStop;
  IMediaSample* out = nullptr;
  // A time the input sample does not carry is passed as null, so that a meaningless number is not
  // taken for a time.
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, (in->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &start : nullptr,
                                            (in->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr, flags);
  if (FAILED(hr)) return hr;

  IMediaSample2* out2 = nullptr;
  if (SUCCEEDED(out->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&out2))) && out2) {
    // Copy flags, type-specific flags and times in one go; a type the output buffer carries
    // already stays.
    AM_SAMPLE2_PROPERTIES props;
    // Asking only up to tStart reads the size, the two flag fields and lActual. The data length is
    // thus written back below as the output buffer had it, not as the input's.
    out2->GetProperties(offsetof(AM_SAMPLE2_PROPERTIES, tStart), reinterpret_cast<BYTE*>(&props));
    props.dwTypeSpecificFlags = in->dwTypeSpecificFlags;
    // The type-changed flag comes from the output buffer and the other flags from the input. An
    // input with type-changed and splice-point set gives just splice-point, unless the output
    // buffer itself carries a new type.
    props.dwSampleFlags =
        (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) | (in->dwSampleFlags & ~DWORD(AM_SAMPLE_TYPECHANGED));
    props.tStart = in->tStart;
    props.tStop = in->tStop;
    props.cbData = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
    // The write ends before dwStreamId, so the output sample's media type and buffer pointer are
    // not touched.
    hr = out2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), reinterpret_cast<const BYTE*>(&props));
    out2->Release();
    if (FAILED(hr)) {
      out->Release();
      return hr;
    }
  } else {
    // A sample without IMediaSample2 gets the same information through the older calls, one
    // property at a time.
    if (in->dwSampleFlags & AM_SAMPLE_TIMEVALID)
      out->SetTime(&start, (in->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
    if (in->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) out->SetSyncPoint(TRUE);
    if (in->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) out->SetDiscontinuity(TRUE);
    if (in->dwSampleFlags & AM_SAMPLE_PREROLL) out->SetPreroll(TRUE);
  }
  // The output sample now carries the discontinuity itself, so the earlier skip need not be
  // reported again.
  if (in->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_bSampleSkipped = FALSE;
  LONGLONG mediaStart, mediaEnd;
  if (pSample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) out->SetMediaTime(&mediaStart, &mediaEnd);
  *ppOutSample = out;
  return S_OK;
}

// Runs with the receive lock held by the input pin. Transform's result decides: S_OK delivers,
// S_FALSE drops the sample but still returns S_OK so that upstream keeps sending, and a failure
// goes back to the caller.
HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // Control samples pass straight on.
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(pSample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(pSample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
    m_bSampleSkipped = FALSE;
  } else if (hr == S_FALSE) {
    // Dropped: tell the graph once that quality changed; the stream goes on.
    m_bSampleSkipped = TRUE;
    // The flag is cleared when Pause starts from a stop, so a run sends at most one such event
    // however many samples are dropped.
    if (!m_bQualityChanged) {
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = TRUE;
    }
    hr = S_OK;
  }
  // Reached for delivered, dropped and failed samples alike; without it the buffer would never
  // return to the output's allocator.
  out->Release();
  return hr;
}

// This and the three calls below succeed quietly when there is no output pin, as there is nobody
// to tell.
HRESULT CTransformFilter::EndOfStream() {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush() {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
