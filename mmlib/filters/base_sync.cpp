// CBaseSyncFilter and its pins, and the two thin synchronisers on it: the generic one (any
// stream) and the closed-caption one (line-21 data).
#include "filters/base_sync.h"

#include <new>

namespace {

constexpr LONGLONG kFrame30 = 333333;      // one frame at 30 frames per second
constexpr DWORD kWaitStepMs = 1000;        // a waiting sample looks at the streaming state this often
constexpr ULONG kMaxGenericVideoFormat = 10000;

}  // namespace

// S_OK means pmt holds a copy of the attached type, S_FALSE that the sample carries none.
// GetMediaType allocates what it returns, so it is freed here whether or not the copy succeeded.
HRESULT GetAttachedMediaType(IMediaSample* pSample, CMediaType* pmt) {
  AM_MEDIA_TYPE* attached = nullptr;
  if (pSample->GetMediaType(&attached) != S_OK || !attached) return S_FALSE;
  HRESULT hr = pmt->Set(*attached);
  DeleteMediaType(attached);
  return FAILED(hr) ? hr : S_OK;
}

// ---- pins ----

CBaseSyncInputPin::CBaseSyncInputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name)
    : CTransInPlaceInputPin(object, filter, phr, name), sync_(filter) {}

// The pins choose their base behaviour by InPlace(). In place, the types offered are those of the
// pin connected on the other side of the filter; otherwise the pin lists its own.
STDMETHODIMP CBaseSyncInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (sync_->InPlace()) return CTransInPlaceInputPin::EnumMediaTypes(ppEnum);
  return CBasePin::EnumMediaTypes(ppEnum);
}

STDMETHODIMP CBaseSyncInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  // In place, upstream can be given the downstream allocator, so samples may pass through without
  // a copy.
  if (sync_->InPlace()) return CTransInPlaceInputPin::GetAllocator(ppAllocator);
  return CBaseInputPin::GetAllocator(ppAllocator);
}

STDMETHODIMP CBaseSyncInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (sync_->InPlace()) return CTransInPlaceInputPin::NotifyAllocator(pAllocator, bReadOnly);
  return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

STDMETHODIMP CBaseSyncInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  if (sync_->InPlace()) return CTransInPlaceInputPin::GetAllocatorRequirements(pProps);
  return E_NOTIMPL;
}

HRESULT CBaseSyncInputPin::CheckMediaType(const CMediaType* pmt) {
  if (sync_->InPlace()) return CTransInPlaceInputPin::CheckMediaType(pmt);
  return CTransformInputPin::CheckMediaType(pmt);
}

// The pair of calls tells Close that a streaming thread is inside. Leaving comes after the base
// call has released the receive lock, because LeaveStreamingCall may take that lock to end the
// stream. The result returned is still that of the sample.
STDMETHODIMP CBaseSyncInputPin::Receive(IMediaSample* pSample) {
  sync_->EnterStreamingCall();
  HRESULT hr = CTransInPlaceInputPin::Receive(pSample);
  sync_->LeaveStreamingCall();
  return hr;
}

STDMETHODIMP CBaseSyncInputPin::EndOfStream() {
  sync_->EnterStreamingCall();
  HRESULT hr = CTransInPlaceInputPin::EndOfStream();
  sync_->LeaveStreamingCall();
  return hr;
}

STDMETHODIMP CBaseSyncInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  sync_->EnterStreamingCall();
  HRESULT hr = CTransInPlaceInputPin::NewSegment(tStart, tStop, dRate);
  sync_->LeaveStreamingCall();
  return hr;
}

CBaseSyncOutputPin::CBaseSyncOutputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name)
    : CTransInPlaceOutputPin(object, filter, phr, name), sync_(filter) {}

STDMETHODIMP CBaseSyncOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (sync_->InPlace()) return CTransInPlaceOutputPin::EnumMediaTypes(ppEnum);
  return CBasePin::EnumMediaTypes(ppEnum);
}

HRESULT CBaseSyncOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (sync_->InPlace()) return CTransInPlaceOutputPin::CheckMediaType(pmt);
  return CTransformOutputPin::CheckMediaType(pmt);
}

HRESULT CBaseSyncOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  if (sync_->InPlace()) return CTransInPlaceOutputPin::DecideAllocator(pPin, ppAlloc);
  return CTransformOutputPin::DecideAllocator(pPin, ppAlloc);
}

// ---- filter ----

CBaseSyncFilter::CBaseSyncFilter(const TCHAR* object, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr,
                                 LPCWSTR displayName, BOOL inPlace, BOOL align)
    : CTransInPlaceFilter(object, outer, clsid, phr, true),
      CFilterInfoImpl(displayName),
      inPlace_(inPlace),
      align_(align),
      wake_(FALSE, phr) {}

CBaseSyncFilter::~CBaseSyncFilter() {
  // Still set when streaming was not stopped. The stream is unregistered before the clock is let
  // go, as SyncClock works from the kept one.
  if (registration_) {
    if (IzrmmBaseSyncClock* clock = SyncClock()) {
      clock->UnregisterStream(registration_);
      clock->Release();
    }
  }
  KeepStreamClock(nullptr);
  seeking_.reset();
}

STDMETHODIMP CBaseSyncFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    CAutoLock lock(&m_csFilter);
    // Made on the first request and kept, under the filter lock so that two threads do not both
    // create it. It passes seeking on upstream through the input pin.
    if (!seeking_) {
      CBasePin* input = GetPin(0);
      if (!input) return E_OUTOFMEMORY;
      HRESULT hr = S_OK;
      seeking_.reset(new (std::nothrow) CPosPassThru(NAME("Sync seeking"), GetOwner(), &hr, input));
      if (!seeking_) return E_OUTOFMEMORY;
      if (FAILED(hr)) {
        seeking_.reset();
        return E_NOINTERFACE;
      }
    }
    // The non-delegating call is needed: the object has this filter's owner as its outer unknown,
    // so a plain QueryInterface would come straight back here.
    return seeking_->NonDelegatingQueryInterface(riid, ppv);
  }
  if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  if (riid == IID_IzrmmBaseSync) return GetInterface(static_cast<IzrmmBaseSync*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CBaseSyncFilter::GetPin(int n) {
  return PinOfPair<CBaseSyncInputPin, CBaseSyncOutputPin>(n, this, NAME("Sync input pin"), u"Input",
                                                          NAME("Sync output pin"), u"Output");
}

STDMETHODIMP CBaseSyncFilter::Stop() {
  // A sample waiting for its time gives up at once rather than at its next look.
  stopping_ = true;
  // Set after the flag, so a woken sample finds stopping_ true. The base Stop needs the receive
  // lock, which the waiting sample holds.
  wake_.Set();
  HRESULT hr = CTransInPlaceFilter::Stop();
  // Cleared once the base call is through, or samples of the next run would be given up at once.
  stopping_ = false;
  return hr;
}

// -- IzrmmBaseSync --

STDMETHODIMP CBaseSyncFilter::Close() {
  if (!m_pInput || !m_pInput->IsConnected()) return S_OK;
  // Waiting for the receive lock would wait for a streaming thread that may itself wait for
  // downstream, or for a stop that only comes after this: that thread ends the stream instead.
  CAutoLock guard(&closeLock_);
  if (streamingCalls_ > 0) {
    closePending_ = true;
    return S_OK;
  }
  // With closeLock_ held and the count at 0, a new streaming call blocks in EnterStreamingCall
  // until the stream has ended. The order is closeLock_, then the receive lock; LeaveStreamingCall
  // drops the first before it takes the second, so the two cannot deadlock.
  CAutoLock lock(&m_csReceive);
  if (m_pInput->CheckStreaming() == S_OK) EndOfStream();
  return S_OK;
}

void CBaseSyncFilter::EnterStreamingCall() {
  CAutoLock guard(&closeLock_);
  ++streamingCalls_;
}

void CBaseSyncFilter::LeaveStreamingCall() {
  bool close = false;
  {
    CAutoLock guard(&closeLock_);
    // The last call out takes on a pending Close. It keeps its count until the end of stream has
    // gone out, so a Close arriving meanwhile leaves a note and does not wait for the receive
    // lock. With other calls still inside, the request stays for them.
    close = streamingCalls_ == 1 && closePending_.exchange(false);
    if (!close) --streamingCalls_;
  }
  if (!close) return;
  {
    CAutoLock lock(&m_csReceive);
    if (m_pInput->CheckStreaming() == S_OK) EndOfStream();
  }
  CAutoLock guard(&closeLock_);
  --streamingCalls_;
}

STDMETHODIMP CBaseSyncFilter::SetStartTime(LONGLONG start) {
  startTime_ = start;
  return S_OK;
}

STDMETHODIMP CBaseSyncFilter::GetStartTime(LONGLONG* start) {
  CheckPointer(start, E_POINTER);
  *start = startTime_;
  return S_OK;
}

STDMETHODIMP CBaseSyncFilter::SetStopTime(LONGLONG stop) {
  stopTime_ = stop;
  return S_OK;
}

STDMETHODIMP CBaseSyncFilter::GetStopTime(LONGLONG* stop) {
  CheckPointer(stop, E_POINTER);
  *stop = stopTime_;
  return S_OK;
}

// -- transform operations --

HRESULT CBaseSyncFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }
HRESULT CBaseSyncFilter::CheckTransform(const CMediaType*, const CMediaType*) { return S_OK; }
HRESULT CBaseSyncFilter::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }
HRESULT CBaseSyncFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CBaseSyncFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CBaseSyncFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
// S_OK lets Receive deliver the sample, here unchanged. An override that returns S_FALSE has
// dropped the sample or delivered it itself.
HRESULT CBaseSyncFilter::Transform(IMediaSample*) { return S_OK; }

HRESULT CBaseSyncFilter::CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) {
  if (inPlace_) return CTransInPlaceFilter::CompleteConnect(dir, pReceivePin);
  return S_OK;
}

HRESULT CBaseSyncFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  CheckPointer(pAlloc, E_POINTER);
  ALLOCATOR_PROPERTIES request{};
  if (pProps) request = *pProps;
  request.cBuffers = 1;
  request.cbBuffer = 1;
  IMemAllocator* upstream = m_pInput ? static_cast<CBaseInputPin*>(m_pInput)->PeekAllocator() : nullptr;
  // Buffers are made at least as large as upstream's, so a copied sample fits. Counts and sizes
  // below 1 are raised to 1.
  if (m_pInput && m_pInput->IsConnected() && upstream) {
    ALLOCATOR_PROPERTIES in{};
    HRESULT hr = upstream->GetProperties(&in);
    if (FAILED(hr)) return hr;
    request.cBuffers = in.cBuffers < 1 ? 1 : in.cBuffers;
    request.cbBuffer = in.cbBuffer < 1 ? 1 : in.cbBuffer;
  }
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may report success and still grant less, so the actual values are compared.
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
  return S_OK;
}

// The streaming thread reads the clock kept when streaming started: it holds the receive lock,
// and the filter lock is taken before the receive lock by state changes.
IzrmmBaseSyncClock* CBaseSyncFilter::SyncClock() {
  // Null outside streaming, or when the graph's clock lacks the interface; samples then pass
  // without waiting. A clock returned carries a reference that the caller must release.
  IReferenceClock* clock = streamClock_;
  if (!clock) return nullptr;
  IzrmmBaseSyncClock* sync = nullptr;
  if (FAILED(clock->QueryInterface(IID_IzrmmBaseSyncClock, reinterpret_cast<void**>(&sync)))) sync = nullptr;
  return sync;
}

// Called by state changes under the filter lock, with no sample in progress.
void CBaseSyncFilter::KeepStreamClock(IReferenceClock* clock) {
  // The new reference is taken before the old one is given up, so setting the same clock again
  // cannot destroy it.
  if (clock) clock->AddRef();
  if (streamClock_) streamClock_->Release();
  streamClock_ = clock;
}

HRESULT CBaseSyncFilter::StartStreaming() {
  // Comes first because SyncClock reads the kept clock. A failed registration is tolerated: the
  // filter then does not report its sample times.
  KeepStreamClock(m_pClock);
  if (IzrmmBaseSyncClock* clock = SyncClock()) {
    HSYNCSTREAM stream = nullptr;
    if (SUCCEEDED(clock->RegisterStream(&stream))) registration_ = stream;
    clock->Release();
  }
  streamStart_ = 0;
  if (m_pClock) {
    REFERENCE_TIME now = 0;
    // Sample time 0 corresponds to this clock time. WaitForSampleTime adds it to get the absolute
    // time to wait for.
    if (SUCCEEDED(m_pClock->GetTime(&now))) streamStart_ = now;
  }
  waitingForFirst_ = TRUE;
  discontinuityPending_ = TRUE;
  const CMediaType& in = m_pInput->CurrentMediaType();
  temporalCompression_ = in.IsTemporalCompressed();
  pcmTiming_ = FALSE;
  // For uncompressed audio a missing time can be worked out from the media time. The byte rate
  // must not be 0, as PrepareSample divides by it.
  if (in.majortype == MEDIATYPE_Audio && in.IsFixedSize() && in.formattype == FORMAT_WaveFormatEx &&
      !in.IsTemporalCompressed() && in.cbFormat >= sizeof(WAVEFORMATEX) && in.pbFormat) {
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(in.pbFormat);
    if (wf->nAvgBytesPerSec) {
      pcmTiming_ = TRUE;
      pcmScale_ = UNITS;
      pcmBytesPerSecond_ = wf->nAvgBytesPerSec;
    }
  }
  return S_OK;
}

HRESULT CBaseSyncFilter::StopStreaming() {
  ended_ = FALSE;
  closePending_ = false;  // a Close of this run ends nothing of the next (under the receive lock)
  if (registration_) {
    // Unregistering needs the kept clock, so it comes before KeepStreamClock(nullptr). If that
    // clock is this filter itself, as the audio synchroniser can be, the release also ends its
    // reference to itself.
    if (IzrmmBaseSyncClock* clock = SyncClock()) {
      clock->UnregisterStream(registration_);
      clock->Release();
    }
    registration_ = nullptr;
  }
  KeepStreamClock(nullptr);
  return S_OK;
}

HRESULT CBaseSyncFilter::WaitForSampleTime(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without both a start and a stop time is not held back.
  if (pSample->GetTime(&start, &stop) != S_OK) return S_OK;
  IzrmmBaseSyncClock* clock = SyncClock();
  if (!clock) return S_OK;
  // Reported before the clock is read, because the report can make the clock jump to this very
  // time, and then no advise is needed.
  if (registration_) clock->ReportSampleTime(registration_, streamStart_, start);
  IReferenceClock* reference = streamClock_;
  if (reference) reference->AddRef();
  if (!reference) {
    clock->Release();
    return S_OK;
  }
  // A time the clock has reached already (it moves on to the earliest time a stream waits for)
  // needs no advise: the sample goes on without a round trip through the clock's thread.
  REFERENCE_TIME now = 0;
  const bool reached = SUCCEEDED(reference->GetTime(&now)) && now >= streamStart_ + start;
  DWORD_PTR cookie = 0;
  if (!reached) {
    // Clears a signal left by an earlier stop, flush or advise. It must precede AdviseTime, or the
    // new signal could be lost.
    wake_.Reset();
    HRESULT hr = reference->AdviseTime(streamStart_, start, reinterpret_cast<HEVENT>(HANDLE(wake_)), &cookie);
    if (FAILED(hr)) {
      reference->Release();
      clock->Release();
      return hr;
    }
  }
  bool abandoned = false;
  for (;;) {
    // Tested before the wait, in case the Reset above swallowed the signal of a stop or flush.
    if (stopping_ || m_pInput->CheckStreaming() != S_OK) {
      abandoned = true;
      break;
    }
    if (reached || wake_.Wait(kWaitStepMs)) {
      // The event also fires for Stop and BeginFlush, so waking up does not yet mean that the time
      // has come.
      if (stopping_ || m_pInput->CheckStreaming() != S_OK) abandoned = true;
      break;
    }
  }
  if (!abandoned && align_) {
    LONGLONG offset = 0;
    if (SUCCEEDED(clock->GetTimeOffset(&offset))) {
      offset = RoundTimeOffset(offset);
      if (offset != 0) {
        // The wait used the original start, since the clock runs with the offset included; the
        // sample leaves with the shift taken out. With an offset of 900,000, a start of 10,000,000
        // becomes 9,333,334.
        REFERENCE_TIME s = start - offset, e = stop - offset;
        pSample->SetTime(&s, &e);
      }
    }
  }
  // Also done after an abandoned wait, or a late signal could end the wait of another sample.
  if (cookie) reference->Unadvise(cookie);
  reference->Release();
  clock->Release();
  return abandoned ? VFW_E_STATE_CHANGED : S_OK;
}

HRESULT CBaseSyncFilter::DeliverDownstream(IMediaSample* pSample) {
  // Outside the BeginSample and EndSample pair in Receive the clock is not told of a delivery,
  // which keeps its count balanced. EndDelivery follows even when Deliver fails.
  IzrmmBaseSyncClock* clock = holdingClock_ ? SyncClock() : nullptr;
  if (!clock) return m_pOutput->Deliver(pSample);
  clock->BeginDelivery();
  HRESULT hr = m_pOutput->Deliver(pSample);
  clock->EndDelivery();
  clock->Release();
  return hr;
}

// Whole frames, rounded toward zero: 900,000 gives 2 * 333,333 = 666,666, -900,000 gives -666,666,
// and anything under a frame gives 0.
LONGLONG CBaseSyncFilter::RoundTimeOffset(LONGLONG offset) { return offset / kFrame30 * kFrame30; }

HRESULT CBaseSyncFilter::Receive(IMediaSample* pSample) {
  // After the end of the stream further samples are swallowed with S_OK, so upstream sees no
  // error.
  if (!m_pOutput || !m_pOutput->IsConnected() || ended_) return S_OK;
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);

  IMediaSample* working = nullptr;
  // All three ways leave working with one reference for this method to release: a separate output
  // sample, the input sample itself, or a copy in a downstream buffer.
  if (!inPlace_) {
    HRESULT hr = InitializeOutputSample(pSample, &working);
    if (FAILED(hr)) return hr;
  } else if (!UsingDifferentAllocators()) {
    working = pSample;
    working->AddRef();
  } else {
    working = Copy(pSample);
    if (!working) return E_UNEXPECTED;
  }

  // The wait must come before BeginSample. A waiting sample counted as in processing would keep
  // the clock from moving on to the very time it waits for.
  HRESULT hr = WaitForSampleTime(working);
  if (FAILED(hr)) {
    working->Release();
    return hr;
  }
  IzrmmBaseSyncClock* clock = SyncClock();
  if (clock) clock->BeginSample();
  holdingClock_ = clock != nullptr;
  hr = PrepareSample(working);
  // The steps share one convention: S_OK goes on, S_FALSE drops the sample quietly, a failure ends
  // the call. S_FALSE becomes S_OK below, as upstream would take it as a request to stop sending.
  if (hr == S_OK) hr = CheckStopTime(working);
  if (hr == S_OK) hr = inPlace_ ? Transform(working) : Transform(pSample, working);
  if (hr == S_OK)
    hr = DeliverDownstream(working);
  else if (hr == S_FALSE)
    hr = S_OK;
  holdingClock_ = false;
  if (clock) {
    clock->EndSample();
    clock->Release();
  }
  working->Release();
  return hr;
}

HRESULT CBaseSyncFilter::PrepareSample(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = pSample->GetTime(&start, &stop);
  if (waitingForFirst_) {
    // Preroll and samples before time 0 are dropped until the first usable one. A sample without a
    // time passes this test.
    if (pSample->IsPreroll() == S_OK || (SUCCEEDED(timed) && start < 0)) return S_FALSE;
    waitingForFirst_ = FALSE;
  }
  if (pSample->IsDiscontinuity() == S_OK) discontinuityPending_ = TRUE;
  // After a break, compressed samples are dropped until a sync point, as they depend on data that
  // is missing. The pending flag stays set, so the sync point itself carries the discontinuity.
  if (discontinuityPending_ && temporalCompression_ && pSample->IsSyncPoint() != S_OK) return S_FALSE;
  pSample->SetDiscontinuity(discontinuityPending_);
  discontinuityPending_ = FALSE;
  if (!temporalCompression_) pSample->SetSyncPoint(TRUE);
  if (pcmTiming_ && timed != S_OK) {
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK && pcmBytesPerSecond_) {
      const REFERENCE_TIME segment = m_pInput->CurrentStartTime();
      // Media times are taken as byte positions: at 176,400 bytes per second, position 88,200 is
      // 5,000,000 units, or 0.5 s, less the segment's start.
      REFERENCE_TIME s = mediaStart * pcmScale_ / pcmBytesPerSecond_ - segment;
      REFERENCE_TIME e = mediaStop * pcmScale_ / pcmBytesPerSecond_ - segment;
      pSample->SetTime(&s, &e);
    }
  }
  return S_OK;
}

HRESULT CBaseSyncFilter::CheckStopTime(IMediaSample* pSample) {
  const LONGLONG stopAt = stopTime_, startAt = startTime_;
  if (stopAt == -1) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(pSample->GetTime(&start, &stop))) return S_OK;
  // Sample times count from the start time. With start at 10 s and stop at 30 s, the first sample
  // at 20 s or later ends the stream and is dropped. A stop of -1 means no limit, a start of -1
  // counts as 0.
  if (start < stopAt - (startAt == -1 ? 0 : startAt)) return S_OK;
  HRESULT hr = EndOfStream();
  return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CBaseSyncFilter::OnEndOfStream() { return S_OK; }

HRESULT CBaseSyncFilter::EndOfStream() {
  if (!m_pOutput || !m_pOutput->IsConnected() || ended_) return S_OK;
  // Set before anything is sent, so Close, the stop time and upstream together cause one end of
  // stream per run. StopStreaming clears it.
  ended_ = TRUE;
  OnEndOfStream();
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CBaseSyncFilter::BeginFlush() {
  // Frees a sample waiting for its time; it finds the pin flushing and returns
  // VFW_E_STATE_CHANGED. The flush itself is not passed downstream here.
  wake_.Set();
  return S_OK;
}

HRESULT CBaseSyncFilter::EndFlush() { return S_OK; }

HRESULT CBaseSyncFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_pOutput || !m_pOutput->IsConnected() || ended_) return S_OK;
  return CTransInPlaceFilter::NewSegment(tStart, tStop, dRate);
}

// ---- generic and closed-caption synchronisers ----

namespace {

// The waiting and the shift by the audio offset come from the base, built here as in place and
// aligning. This class adds a limit on the types accepted.
class CGenericSyncFilter : public CBaseSyncFilter, public IzrmmGenericSync {
 public:
  CGenericSyncFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseSyncFilter(NAME("Generic sync filter"), outer, CLSID_zrmmGenericSyncFilter, phr,
                        u"ZRMM Generic Synchronization Filter", TRUE, TRUE) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IzrmmGenericSync) return GetInterface(static_cast<IzrmmGenericSync*>(this), ppv);
    return CBaseSyncFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckInputType(const CMediaType* mt) override {
    // A video format block of 10,000 bytes passes and one of 10,001 is refused, unless
    // SetVideoFormatCheck has switched the test off. Other major types pass whatever their size.
    if (check_ && mt->majortype == MEDIATYPE_Video && mt->cbFormat > kMaxGenericVideoFormat)
      return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
  }
  STDMETHODIMP SetVideoFormatCheck(BOOL check) override {
    check_ = check;
    return S_OK;
  }

 private:
  BOOL check_ = TRUE;
};

// Differs from the generic synchroniser in the types it takes: line-21 data of whatever subtype,
// and nothing else.
class CCloseCaptionSyncFilter : public CBaseSyncFilter, public IzrmmCloseCaptionSync {
 public:
  CCloseCaptionSyncFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseSyncFilter(NAME("CC sync filter"), outer, CLSID_zrmmCloseCaptionSyncFilter, phr,
                        u"ZRMM CC Synchronization Filter", TRUE, TRUE) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IzrmmCloseCaptionSync) return GetInterface(static_cast<IzrmmCloseCaptionSync*>(this), ppv);
    return CBaseSyncFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckInputType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_AUXLine21Data ? S_OK : E_FAIL;
  }
};

}  // namespace

CUnknown* WINAPI CreateGenericSyncFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CGenericSyncFilter>(pUnk, phr);
}

CUnknown* WINAPI CreateCloseCaptionSyncFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CCloseCaptionSyncFilter>(pUnk, phr);
}
