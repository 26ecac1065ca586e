// The gate: passes samples re-based to a continuous time line while open, drops them while
// closed, lets them through one at a time in step mode and holds the stream while paused.
#include <climits>

#include "filters/convert_filters.h"
#include "graph/trace.h"

namespace {

// Works on samples in place between one input and one output pin. The upstream thread enters at
// Receive, whose base class calls Transform; that decides from the flags whether a sample goes on,
// shifts its times, and answers S_FALSE to have it dropped. The setters of IzrmmSampleGate change
// those flags under gateLock_. Two events join the threads: stepDone_ tells a stepping caller that
// its sample went through, pauseHold_ parks Transform. Once endDelivered_ is set, samples, flushes
// and segments end here until streaming starts or stops again.
class CSampleGateFilter;

// Streaming checks pass while the output is unconnected: the samples are dropped then.
class CGateInputPin : public CTransInPlaceInputPin {
 public:
  CGateInputPin(const TCHAR* name, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransInPlaceInputPin(name, filter, phr, pinName) {}
  // The base class answers VFW_E_NOT_CONNECTED when the output has no peer, which would make a
  // source stop sending.
  HRESULT CheckStreaming() override {
    if (!m_pTransformFilter->GetPin(1)->IsConnected()) return S_OK;
    return CTransInPlaceInputPin::CheckStreaming();
  }
};

// Completes its connection only while the input is connected.
class CGateOutputPin : public CTransInPlaceOutputPin {
 public:
  CGateOutputPin(const TCHAR* name, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransInPlaceOutputPin(name, filter, phr, pinName) {}
  HRESULT CompleteConnect(IPin* pReceivePin) override {
    if (!m_pTransformFilter->GetPin(0)->IsConnected()) return VFW_E_CANNOT_CONNECT;
    return CTransInPlaceOutputPin::CompleteConnect(pReceivePin);
  }
};

// REFERENCE_TIME counts 100 ns units, so 25000000 is traced as 2500 ms. The extremes are named
// because their quotient would not fit the LONG.
const char* TraceTime(REFERENCE_TIME t) {
  if (t == LLONG_MAX) return "MAX_INT64";
  if (t == LLONG_MIN) return "MIN_INT64";
  return FormatMilliseconds(LONG(t / 10000));
}

class CSampleGateFilter : public CTransInPlaceFilter, public IzrmmSampleGate, public CFilterInfoImpl {
 public:
  CSampleGateFilter(LPUNKNOWN outer, HRESULT* phr)
      : CTransInPlaceFilter(NAME("Gate filter"), outer, CLSID_zrmmSampleGateFilter, phr, false),
        CFilterInfoImpl(u"ZRMM Gate Filter"),
        stepDone_(FALSE, phr),
        pauseHold_(TRUE, phr) {
    // Transform waits on this event without a time limit, so it has to start out set.
    pauseHold_.Set();
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
      CAutoLock lock(&m_csFilter);
      return QuerySeekingPassThrough(seeking_, GetOwner(), GetPin(0), riid, ppv);
    }
    if (IsEqualIID(riid, IID_IzrmmSampleGate)) return GetInterface(static_cast<IzrmmSampleGate*>(this), ppv);
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return PinOfPair<CGateInputPin, CGateOutputPin>(n, static_cast<CTransInPlaceFilter*>(this), NAME("Gate input"),
                                                    u"Input", NAME("Gate output"), u"Output");
  }

  // ---- the transform ----

  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }

  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!alloc || !props) return E_POINTER;
    // Only the alignment is taken from props. Count and size mirror the input pin's allocator,
    // since the data keeps its size on the way through.
    ALLOCATOR_PROPERTIES request{1, 1, props->cbAlign > 0 ? props->cbAlign : 1, 0};
    IMemAllocator* upstream = InputPin()->PeekAllocator();
    if (InputPin()->IsConnected() && upstream) {
      ALLOCATOR_PROPERTIES in{};
      if (SUCCEEDED(upstream->GetProperties(&in))) {
        request.cBuffers = in.cBuffers > 0 ? in.cBuffers : 1;
        request.cbBuffer = in.cbBuffer > 0 ? in.cbBuffer : 1;
      }
    }
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer || actual.cbAlign < request.cbAlign)
      return E_FAIL;
    return S_OK;
  }

  HRESULT StartStreaming() override {
    CAutoLock lock(&gateLock_);
    // Settings such as open_ and stepMode_ survive a restart; times and counts do not. With the
    // gate closed from the start closedStop_ stays 0: after dropped samples up to 5000000, opening
    // gives an offset of 5000000, and a sample starting there goes out at 0.
    offset_ = mediaOffset_ = 0;
    lastStop_ = lastMediaStop_ = closedStop_ = closedMediaStop_ = 0;
    maxStart_ = 0;
    discontinuity_ = false;
    stepTime_ = 0;
    stepRequested_ = stepDelivering_ = false;
    dropped_ = passed_ = 0;
    stepDone_.Reset();
    endDelivered_ = false;
    return S_OK;
  }

  HRESULT StopStreaming() override {
    CAutoLock lock(&gateLock_);
    endDelivered_ = false;
    if (stepRequested_) stepDone_.Set();  // the waiter finds the request open: time-out
    return S_OK;
  }

  // A stepped sample counts as passed once it went downstream, so that an end of stream sent
  // after the step cannot overtake it.
  HRESULT Receive(IMediaSample* sample) override {
    if (!m_pOutput->IsConnected()) return S_OK;
    HRESULT hr = CTransInPlaceFilter::Receive(sample);
    // gateLock_ is free while the base class delivers, so a slow downstream filter does not block
    // the control methods. The event is set whatever hr says.
    CAutoLock lock(&gateLock_);
    if (stepDelivering_) {
      stepDelivering_ = false;
      stepDone_.Set();
    }
    return hr;
  }

  HRESULT EndOfStream() override {
    {
      CAutoLock lock(&gateLock_);
      if (endDelivered_ || !m_pOutput->IsConnected()) return S_OK;
      endDelivered_ = true;
    }
    return m_pOutput->DeliverEndOfStream();
  }
  HRESULT BeginFlush() override { return PassDownstream() ? m_pOutput->DeliverBeginFlush() : S_OK; }
  HRESULT EndFlush() override { return PassDownstream() ? m_pOutput->DeliverEndFlush() : S_OK; }
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    return PassDownstream() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
  }

  HRESULT Transform(IMediaSample* sample) override {
    // Waited for before gateLock_ is taken: SetHoldInPause needs that lock and could not end the
    // hold if this thread kept it.
    pauseHold_.Wait(INFINITE);
    CAutoLock lock(&gateLock_);
    if (!m_pOutput->IsConnected() || endDelivered_) return S_FALSE;
    REFERENCE_TIME start = 0, stop = 0;
    if (sample->GetTime(&start, &stop) == S_OK) {
      if (start > stop) {
        Trace("\nCSampleGateFilter::Transform: tStart=%s > tStop=%s! Change tStop to tStart + 1", TraceTime(start),
              TraceTime(stop));
        stop = start + 1;
      }
      // Recorded unshifted and before open_ is tested, so that it keeps advancing while the gate
      // drops samples; SetOpenLocked measures the gap from it.
      lastStop_ = stop;
      if (open_) {
        start -= offset_;
        stop -= offset_;
        if (start > maxStart_) maxStart_ = start;
        sample->SetTime(&start, &stop);
      }
    }
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
      // No return for a closed gate may come before this line, or the media gap would be lost on
      // reopening.
      lastMediaStop_ = mediaStop;
      if (!open_) return S_FALSE;
      mediaStart -= mediaOffset_;
      mediaStop -= mediaOffset_;
      sample->SetMediaTime(&mediaStart, &mediaStop);
    }
    if (!open_) return S_FALSE;
    if (discontinuity_) {
      sample->SetDiscontinuity(TRUE);
      discontinuity_ = false;
    }
    if (stepMode_) {
      if (!stepRequested_) {
        // dropped_ counts just these samples; those refused by a closed gate appear in neither
        // count.
        ++dropped_;
        return S_FALSE;
      }
      if (restamp_) {
        REFERENCE_TIME s = stepTime_, e = stepTime_ + 1;
        sample->SetTime(&s, &e);
        sample->SetMediaTime(&s, &e);
        ++stepTime_;
      }
      // One request admits one sample. Receive wakes the waiter, not this code, because the sample
      // has yet to be delivered.
      stepRequested_ = false;
      stepDelivering_ = true;
    }
    ++passed_;
    return S_OK;
  }

  // ---- state ----

  STDMETHODIMP Run(REFERENCE_TIME start) override {
    pauseHold_.Set();
    return CTransInPlaceFilter::Run(start);
  }
  STDMETHODIMP Stop() override {
    // Must precede the base class Stop, which waits for the streaming thread to leave Receive; a
    // Transform still parked on pauseHold_ would block it.
    pauseHold_.Set();
    return CTransInPlaceFilter::Stop();
  }
  STDMETHODIMP Pause() override {
    {
      CAutoLock lock(&gateLock_);
      if (holdInPause_) pauseHold_.Reset();
    }
    return CTransInPlaceFilter::Pause();
  }

  // ---- IzrmmSampleGate ----

  STDMETHODIMP SetOpen(BOOL open) override {
    CAutoLock lock(&gateLock_);
    SetOpenLocked(open != FALSE);
    return S_OK;
  }
  STDMETHODIMP Step(DWORD timeout) override {
    {
      CAutoLock lock(&gateLock_);
      if (!stepMode_) return E_FAIL;
      stepRequested_ = true;
    }
    return WaitForStep(timeout);
  }
  STDMETHODIMP SetStepMode(BOOL stepMode) override {
    CAutoLock lock(&gateLock_);
    if (stepMode_ != (stepMode != FALSE)) {
      stepMode_ = stepMode != FALSE;
      stepTime_ = 0;
      stepRequested_ = false;
      stepDone_.Reset();
    }
    return S_OK;
  }
  STDMETHODIMP SetRestampSteps(BOOL restamp) override {
    CAutoLock lock(&gateLock_);
    restamp_ = restamp != FALSE;
    stepTime_ = 0;
    return S_OK;
  }
  STDMETHODIMP GetDroppedCount(LONG* count) override {
    if (!count) return E_POINTER;
    CAutoLock lock(&gateLock_);
    *count = dropped_;
    return S_OK;
  }
  STDMETHODIMP GetPassedCount(LONG* count) override {
    if (!count) return E_POINTER;
    CAutoLock lock(&gateLock_);
    *count = passed_;
    return S_OK;
  }
  STDMETHODIMP EndStream() override {
    {
      CAutoLock lock(&gateLock_);
      // The gate closes even when no end of stream is sent below, and stays closed into the next
      // run until SetOpen.
      SetOpenLocked(false);
      if (endDelivered_ || m_State == State_Stopped || !m_pOutput || !m_pOutput->IsConnected()) return S_OK;
      endDelivered_ = true;
    }
    m_pOutput->DeliverEndOfStream();
    return S_OK;
  }
  STDMETHODIMP RequestStep() override {
    CAutoLock lock(&gateLock_);
    if (!stepMode_) return E_FAIL;
    stepRequested_ = true;
    return S_OK;
  }
  STDMETHODIMP WaitForStep(DWORD timeout) override {
    stepDone_.Wait(timeout);
    CAutoLock lock(&gateLock_);
    // The flag decides, not the result of the wait: still set means that no sample took the
    // request. Clearing it withdraws the step, so that a late sample does not slip through.
    if (stepRequested_) {
      stepRequested_ = false;
      return VFW_E_TIMEOUT;
    }
    return S_OK;
  }
  STDMETHODIMP GetMaxStartTime(LONGLONG* start) override {
    if (!start) return E_POINTER;
    CAutoLock lock(&gateLock_);
    *start = maxStart_;
    return S_OK;
  }
  STDMETHODIMP SetHoldInPause(BOOL hold) override {
    CAutoLock lock(&gateLock_);
    holdInPause_ = hold != FALSE;
    // Turning the hold off frees a parked Transform at once; turning it on takes effect at the
    // next Pause.
    if (!holdInPause_) pauseHold_.Set();
    return S_OK;
  }

 private:
  bool PassDownstream() {
    CAutoLock lock(&gateLock_);
    return m_pOutput && m_pOutput->IsConnected() && !endDelivered_;
  }

  void SetOpenLocked(bool open) {
    // A repeated call must change nothing: closing twice would move closedStop_ forward and lose
    // part of the gap, opening twice would add it again.
    if (open == open_) return;
    open_ = open;
    if (open) {
      // Closed at 400000 and opened after dropped samples up to 1000000, offset_ grows by 600000,
      // and a sample starting at 1000000 goes out at 400000, right behind the last one passed.
      // Adding instead of assigning keeps earlier gaps removed.
      offset_ += lastStop_ - closedStop_;
      mediaOffset_ += lastMediaStop_ - closedMediaStop_;
      discontinuity_ = true;
    } else {
      closedStop_ = lastStop_;
      closedMediaStop_ = lastMediaStop_;
    }
  }

  CCritSec gateLock_;
  bool open_ = true;
  REFERENCE_TIME offset_ = 0, mediaOffset_ = 0;
  REFERENCE_TIME lastStop_ = 0, lastMediaStop_ = 0, closedStop_ = 0, closedMediaStop_ = 0;
  REFERENCE_TIME maxStart_ = 0;
  bool discontinuity_ = false;
  bool stepMode_ = false, stepRequested_ = false, restamp_ = false;
  bool stepDelivering_ = false;  // a stepped sample on its way downstream
  LONGLONG stepTime_ = 0;
  LONG dropped_ = 0, passed_ = 0;
  bool endDelivered_ = false;
  bool holdInPause_ = false;
  CAMEvent stepDone_;   // auto-reset
  CAMEvent pauseHold_;  // manual-reset; set: not holding
  std::unique_ptr<CPosPassThru> seeking_;
};

}  // namespace

CUnknown* WINAPI CreateSampleGateFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CSampleGateFilter>(pUnk, phr);
}
