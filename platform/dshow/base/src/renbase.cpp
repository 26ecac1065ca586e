// CBaseRenderer and its input pin.
#include <new>

#include <streams.h>
#include <streams/renbase.h>

// ---- CRendererInputPin ----

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name)
    : CBaseInputPin(NAME("Renderer pin"), pRenderer, &pRenderer->m_InterfaceLock, phr, Name),
      m_pRenderer(pRenderer) {}

// Takes the interface lock before the renderer lock, the order used wherever both are held; taking
// them the other way round could deadlock with a state change. A pin that is not streaming, for
// example one in a flush, returns its status and the renderer never sees the end.
STDMETHODIMP CRendererInputPin::EndOfStream() {
  CAutoLock interfaceLock(&m_pRenderer->m_InterfaceLock);
  CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  hr = m_pRenderer->EndOfStream();
  if (SUCCEEDED(hr)) hr = CBaseInputPin::EndOfStream();
  return hr;
}

// The base pin is marked as flushing first, so it refuses new samples before the renderer releases
// the waiting thread and drops the sample it holds. The renderer's part waits for Receive() to
// finish while both locks are held here, which works because Receive() signals that it is out
// before it asks for either lock.
STDMETHODIMP CRendererInputPin::BeginFlush() {
  CAutoLock interfaceLock(&m_pRenderer->m_InterfaceLock);
  {
    CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
    CBaseInputPin::BeginFlush();
    m_pRenderer->BeginFlush();
  }
  return m_pRenderer->ResetEndOfStream();
}

STDMETHODIMP CRendererInputPin::EndFlush() {
  CAutoLock interfaceLock(&m_pRenderer->m_InterfaceLock);
  CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
  // The renderer is made ready to wait again before the base pin ends its flush and lets samples
  // in.
  HRESULT hr = m_pRenderer->EndFlush();
  if (SUCCEEDED(hr)) hr = CBaseInputPin::EndFlush();
  return hr;
}

// The renderer does the work without a lock held here, since it may block until the sample is due.
// The interface lock is taken only to report a failure.
STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pMediaSample) {
  HRESULT hr = m_pRenderer->Receive(pMediaSample);
  if (FAILED(hr)) {
    CAutoLock interfaceLock(&m_pRenderer->m_InterfaceLock);
    // A failure is reported only when it is a real streaming error. Stopping, flushing and
    // aborting make Receive() fail as a matter of course, and m_bRunTimeError keeps one fault from
    // being reported for each further sample until Inactive() clears it.
    if (!IsStopped() && !IsFlushing() && !m_pRenderer->m_bAbort && !m_bRunTimeError) {
      m_pRenderer->NotifyEvent(EC_ERRORABORT, hr, 0);
      {
        CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
        // After the error nothing more will be rendered, so the completion is sent too, unless it
        // already was; otherwise whoever waits for this stream to complete would not hear from it.
        if (m_pRenderer->IsStreaming() && !m_pRenderer->IsEndOfStreamDelivered()) m_pRenderer->NotifyEndOfStream();
      }
      m_bRunTimeError = true;
    }
  }
  return hr;
}

HRESULT CRendererInputPin::BreakConnect() {
  // The renderer is asked first and can veto: it fails while the filter is active unless the pin
  // may reconnect then. Its S_FALSE for an unconnected pin is a success and goes on to the base
  // class.
  HRESULT hr = m_pRenderer->BreakConnect();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pRenderer->CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
  // The base pin stores the type before the renderer is told, so a renderer that looks at the pin
  // in its own SetMediaType() finds the new one.
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::Active() { return m_pRenderer->Active(); }

HRESULT CRendererInputPin::Inactive() {
  m_bRunTimeError = false;
  HRESULT hr = m_pRenderer->Inactive();
  HRESULT base = CBaseInputPin::Inactive();
  // Both sides are shut down whatever the first returns. The renderer's failure takes precedence,
  // and a pin that has no allocator to decommit counts as success.
  return FAILED(hr) ? hr : (base == VFW_E_NO_ALLOCATOR ? S_OK : base);
}

// ---- CBaseRenderer ----

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass),
      m_RenderEvent(FALSE, phr),
      m_ThreadSignal(TRUE, phr),
      m_evComplete(TRUE, phr),
      m_evNotInReceive(TRUE, phr) {
  // No thread is in Receive() yet and no state change is pending, so both events start signalled;
  // without that the first Stop() or GetState() would wait for something that never happens.
  m_evNotInReceive.Set();
  Ready();
}

CBaseRenderer::~CBaseRenderer() {
  // Streaming ends and the held sample is released while the pin still exists. The position object
  // goes last, through its non-delegating count, which is the reference taken when it was created.
  StopStreaming();
  ClearPendingSample();
  delete m_pInputPin;
  if (m_pPosition) m_pPosition->NonDelegatingRelease();
}

// Creates the seeking helper on first request and keeps it for the renderer's lifetime. GetPin()
// takes the same creation lock again, which is allowed because a critical section can be
// re-entered by its owner.
HRESULT CBaseRenderer::GetMediaPositionInterface(REFIID riid, void** ppv) {
  CAutoLock lock(&m_ObjectCreationLock);
  if (!m_pPosition) {
    HRESULT hr = S_OK;
    CBasePin* pin = GetPin(0);
    if (!pin) return E_OUTOFMEMORY;
    m_pPosition = new (std::nothrow) CRendererPosPassThru(NAME("Renderer CPosPassThru"), GetOwner(), &hr, pin);
    if (!m_pPosition) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete m_pPosition;
      m_pPosition = nullptr;
      return E_NOINTERFACE;
    }
    // The helper is aggregated, so an ordinary AddRef() would count on the outer object and the
    // filter would keep itself alive. The non-delegating count belongs to the helper alone.
    m_pPosition->NonDelegatingAddRef();
  }
  return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking))
    return GetMediaPositionInterface(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The single input pin is made on first request. The pointer comes back without an added reference
// and stays owned by the renderer; it is null for an index other than 0 or when creation fails.
CBasePin* CBaseRenderer::GetPin(int n) {
  CAutoLock lock(&m_ObjectCreationLock);
  if (n != 0) return nullptr;
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, u"In");
    if (m_pInputPin && FAILED(hr)) {
      delete m_pInputPin;
      m_pInputPin = nullptr;
    }
  }
  return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  *ppPin = nullptr;
  CheckPointer(Id, E_POINTER);
  if (std::u16string(Id) != u"In") return VFW_E_NOT_FOUND;
  CBasePin* pin = GetPin(0);
  if (!pin) return E_OUTOFMEMORY;
  pin->AddRef();
  *ppPin = pin;
  return S_OK;
}

// The signal is a manual-reset event: once set it releases the thread waiting for a render time
// and every later wait too, until a call with TRUE arms it again. Stop() and BeginFlush() set it;
// Pause(), Run() and EndFlush() clear it.
void CBaseRenderer::SourceThreadCanWait(BOOL bCanWait) {
  if (bCanWait)
    m_ThreadSignal.Reset();
  else
    m_ThreadSignal.Set();
}

void CBaseRenderer::WaitForReceiveToComplete() { m_evNotInReceive.Wait(); }

STDMETHODIMP CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State) {
  CheckPointer(State, E_POINTER);
  // Waits without holding the interface lock, so that a sample can arrive meanwhile.
  if (!m_evComplete.Wait(dwMSecs)) {
    *State = m_State;
    return VFW_S_STATE_INTERMEDIATE;
  }
  *State = m_State;
  return S_OK;
}

// Decides whether a pause is complete. With no connection, or after the end of the stream, no
// sample will come, so it is complete at once. A sample still held from running also completes it.
// Coming from the stopped state a new sample is needed: the result is S_FALSE, and GetState()
// reports an intermediate state until Receive() calls Ready().
HRESULT CBaseRenderer::CompleteStateChange(FILTER_STATE OldState) {
  if (!m_pInputPin || !m_pInputPin->IsConnected() || IsEndOfStream()) {
    Ready();
    return S_OK;
  }
  if (HaveCurrentSample() && OldState != State_Stopped) {
    Ready();
    return S_OK;
  }
  NotReady();
  return S_FALSE;
}

STDMETHODIMP CBaseRenderer::Stop() {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Stopped) return S_OK;
  if (!m_pInputPin || !m_pInputPin->IsConnected()) {
    m_State = State_Stopped;
    return S_OK;
  }
  // The pins go inactive (the allocator is decommitted) before a waiting thread is released.
  CBaseFilter::Stop();
  // The order matters from here on. The waiting thread is released before
  // WaitForReceiveToComplete(), or this call would block forever with the interface lock held. The
  // thread then finds the state stopped and returns without rendering.
  StopStreaming();
  SourceThreadCanWait(FALSE);
  ResetEndOfStream();
  CancelNotification();
  Ready();
  WaitForReceiveToComplete();
  m_bAbort = FALSE;
  return S_OK;
}

STDMETHODIMP CBaseRenderer::Pause() {
  CAutoLock lock(&m_InterfaceLock);
  FILTER_STATE oldState = m_State;
  if (m_State == State_Paused) return CompleteStateChange(State_Paused);
  if (!m_pInputPin || !m_pInputPin->IsConnected()) {
    m_State = State_Paused;
    return CompleteStateChange(State_Paused);
  }
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  m_bRepaintStatus = TRUE;
  // Also runs when coming from the running state. The clock notification is cancelled but the held
  // sample stays, and a thread already waiting keeps waiting, so StartStreaming() can schedule the
  // same sample again on the next Run().
  StopStreaming();
  SourceThreadCanWait(TRUE);
  CancelNotification();
  // The source can only get buffers from a committed allocator, and without buffers the sample
  // that completes the pause would never arrive.
  if (m_pInputPin->Allocator()) m_pInputPin->Allocator()->Commit();
  if (oldState == State_Stopped) {
    m_bAbort = FALSE;
    ClearPendingSample();
  }
  return CompleteStateChange(oldState);
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME StartTime) {
  CAutoLock lock(&m_InterfaceLock);
  FILTER_STATE oldState = m_State;
  if (m_State == State_Running) return S_OK;
  if (!m_pInputPin || !m_pInputPin->IsConnected()) {
    // Nothing will come: complete at once.
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    m_State = State_Running;
    return S_OK;
  }
  // Running needs no first sample, so callers blocked in GetState() on an unfinished pause are
  // released.
  Ready();
  // The base class records the start time that ScheduleSample() adds to each sample's stream time,
  // so this must come before StartStreaming().
  HRESULT hr = CBaseFilter::Run(StartTime);
  if (FAILED(hr)) return hr;
  SourceThreadCanWait(TRUE);
  m_bRepaintStatus = FALSE;
  (void)oldState;
  return StartStreaming();
}

HRESULT CBaseRenderer::Active() { return S_OK; }

HRESULT CBaseRenderer::Inactive() {
  if (m_pPosition) m_pPosition->ResetMediaTime();
  ClearPendingSample();
  return S_OK;
}

// Starts the clock side of rendering, and a second call does nothing. With no sample held, an end
// of stream noted during the pause is reported now. A held sample is scheduled; if that fails, the
// render event is set anyway, so that the waiting thread goes on instead of hanging.
HRESULT CBaseRenderer::StartStreaming() {
  CAutoLock sampleLock(&m_RendererLock);
  if (m_bStreaming) return S_OK;
  m_bStreaming = TRUE;
  OnStartStreaming();
  // The end of the stream may have come while paused.
  if (!m_pMediaSample) return SendEndOfStream();
  // The sample held while paused is due now or at its time.
  if (!ScheduleSample(m_pMediaSample)) m_RenderEvent.Set();
  return S_OK;
}

HRESULT CBaseRenderer::StopStreaming() {
  CAutoLock sampleLock(&m_RendererLock);
  // Forgetting the delivery, but not m_bEOS, makes a pause and run after the end report the
  // completion again.
  m_bEOSDelivered = FALSE;
  if (m_bStreaming) {
    m_bStreaming = FALSE;
    OnStopStreaming();
  }
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  // The flush throws away the sample that completed the pause, so the state becomes intermediate
  // again until the next one arrives.
  if (m_State == State_Paused) NotReady();
  // The thread must be released before the wait below, which would otherwise never end.
  SourceThreadCanWait(FALSE);
  CancelNotification();
  ClearPendingSample();
  WaitForReceiveToComplete();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  if (m_pPosition) m_pPosition->ResetMediaTime();
  SourceThreadCanWait(TRUE);
  return S_OK;
}

// Notes the end and reports it now only if nothing is pending; otherwise Receive() reports it once
// the last sample is drawn. While paused the end completes the state change, and the event itself
// waits for StartStreaming().
HRESULT CBaseRenderer::EndOfStream() {
  if (m_State == State_Stopped) return S_OK;
  m_bEOS = TRUE;
  // With a sample pending, the end is reported after it has been rendered.
  if (m_pMediaSample) return S_OK;
  if (m_pPosition) m_pPosition->EOS();
  Ready();
  if (m_bStreaming) SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::SendEndOfStream() {
  if (!m_bEOS || m_bEOSDelivered) return S_OK;
  return NotifyEndOfStream();
}

HRESULT CBaseRenderer::NotifyEndOfStream() {
  CAutoLock sampleLock(&m_RendererLock);
  // When not streaming, the end is not marked as delivered, so that the next StartStreaming()
  // still sends it.
  if (!m_bStreaming) return S_OK;
  m_bEOSDelivered = TRUE;
  m_SignalTime = 0;
  return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::ResetEndOfStream() {
  CAutoLock sampleLock(&m_RendererLock);
  m_bEOS = FALSE;
  m_bEOSDelivered = FALSE;
  m_SignalTime = 0;
  return S_OK;
}

HRESULT CBaseRenderer::CancelNotification() {
  DWORD_PTR advise = m_dwAdvise;
  if (advise) {
    if (m_pClock) m_pClock->Unadvise(advise);
    m_dwAdvise = 0;
  }
  // Reset after the Unadvise(): a notification that fired just before it would leave the event set
  // and release the next sample too early.
  m_RenderEvent.Reset();
  return advise ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::ClearPendingSample() {
  CAutoLock sampleLock(&m_RendererLock);
  if (m_pMediaSample) {
    m_pMediaSample->Release();
    m_pMediaSample = nullptr;
  }
  return S_OK;
}

BOOL CBaseRenderer::HaveCurrentSample() {
  CAutoLock sampleLock(&m_RendererLock);
  return m_pMediaSample != nullptr;
}

// The caller gets its own reference and must release it; the result is null when no sample is
// held.
IMediaSample* CBaseRenderer::GetCurrentSample() {
  CAutoLock sampleLock(&m_RendererLock);
  if (m_pMediaSample) m_pMediaSample->AddRef();
  return m_pMediaSample;
}

HRESULT CBaseRenderer::BreakConnect() {
  if (!m_pInputPin || !m_pInputPin->IsConnected()) return S_FALSE;
  if (m_State != State_Stopped && !m_pInputPin->CanReconnectWhenActive()) return VFW_E_NOT_STOPPED;
  ResetEndOfStream();
  ClearPendingSample();
  m_bAbort = FALSE;
  if (m_State == State_Running) StopStreaming();
  return S_OK;
}

HRESULT CBaseRenderer::CompleteConnect(IPin*) {
  m_bAbort = FALSE;
  // A pin connected while the filter already runs gets no further Run() call, so streaming starts
  // here.
  if (m_State == State_Running) return StartStreaming();
  return S_OK;
}

HRESULT CBaseRenderer::SetMediaType(const CMediaType*) { return S_OK; }

// The result tells ScheduleSample() what to do: S_OK renders at once, S_FALSE waits for the start
// time, and a failure drops the sample. Without a clock there is nothing to wait on, so the sample
// is due at once.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime) {
  if (SUCCEEDED(pMediaSample->GetTime(pStartTime, pEndTime))) {
    if (*pEndTime < *pStartTime) return VFW_E_START_TIME_AFTER_END;
  } else {
    // No time stamp: render at once.
    return S_OK;
  }
  if (!m_pClock) return S_OK;
  return ShouldDrawSampleNow(pMediaSample, pStartTime, pEndTime);
}

HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) { return S_FALSE; }

BOOL CBaseRenderer::ScheduleSample(IMediaSample* pMediaSample) {
  REFERENCE_TIME start = 0, end = 0;
  HRESULT hr = GetSampleTimes(pMediaSample, &start, &end);
  if (FAILED(hr)) return FALSE;
  if (hr == S_OK) {
    m_RenderEvent.Set();
    return TRUE;
  }
  // The clock signals the event at run start plus stream time: with m_tStart at 50,000,000 and a
  // start of 10,000,000 it fires at 60,000,000, one second into the run in 100 ns units. The
  // cookie is kept for CancelNotification().
  hr = m_pClock->AdviseTime(REFERENCE_TIME(m_tStart), start, HEVENT(reinterpret_cast<uintptr_t>(HANDLE(m_RenderEvent))),
                            &m_dwAdvise);
  return SUCCEEDED(hr);
}

// Checks a sample and takes hold of it. From the reset below the thread counts as being in
// Receive(), so each failing path must set the event again, or Stop() and BeginFlush() would wait
// forever. On success it stays reset, and Receive() sets it later.
HRESULT CBaseRenderer::PrepareReceive(IMediaSample* pMediaSample) {
  CAutoLock interfaceLock(&m_InterfaceLock);
  m_evNotInReceive.Reset();
  HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pMediaSample);
  // S_FALSE, which a flushing pin returns, is a refusal as well and is turned into a failure so
  // that Receive() goes no further.
  if (hr != S_OK) {
    m_evNotInReceive.Set();
    return E_FAIL;
  }
  // A type change travels with the sample.
  if (m_pInputPin->SampleProps()->pMediaType) {
    CMediaType type;
    hr = type.Set(*m_pInputPin->SampleProps()->pMediaType);
    // Goes through the pin, so that both the pin and the renderer take on the new type before the
    // sample is drawn.
    if (SUCCEEDED(hr)) hr = m_pInputPin->SetMediaType(&type);
    if (FAILED(hr)) {
      m_evNotInReceive.Set();
      return hr;
    }
  }
  CAutoLock sampleLock(&m_RendererLock);
  // Only one sample is held at a time, and none is accepted after the end of the stream or during
  // an abort. Ready() keeps a pending state change from waiting on a sample that was refused.
  if (m_pMediaSample || m_bEOS || m_bAbort) {
    Ready();
    m_evNotInReceive.Set();
    return E_UNEXPECTED;
  }
  // While paused a preroll sample is not held and does not complete the pause: it is dropped at
  // once, so that however much the decoders must run before the first sample to show, the
  // stream never waits on one that will not be shown.
  if (m_State == State_Paused && pMediaSample->IsPreroll() == S_OK) {
    m_evNotInReceive.Set();
    return VFW_E_SAMPLE_REJECTED;
  }
  // While paused the sample is held without a schedule, because its time is unknown until Run();
  // StartStreaming() schedules it then.
  if (m_bStreaming && !ScheduleSample(pMediaSample)) {
    m_evNotInReceive.Set();
    return VFW_E_SAMPLE_REJECTED;
  }
  m_SignalTime = m_pInputPin->SampleProps()->tStop;
  m_pMediaSample = pMediaSample;
  // This reference keeps the sample alive until ClearPendingSample(), even if the thread that
  // delivered it has moved on.
  m_pMediaSample->AddRef();
  if (!m_bStreaming) m_bRepaintStatus = TRUE;
  return S_OK;
}

HRESULT CBaseRenderer::WaitForRenderTime() {
  // When both are signalled the wait reports the lowest index, so a stop or flush wins over a
  // sample that is due.
  HANDLE objects[2] = {m_ThreadSignal, m_RenderEvent};
  OnWaitStart();
  DWORD result = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
  OnWaitEnd();
  if (result == WAIT_OBJECT_0) return VFW_E_STATE_CHANGED;
  return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample) {
  CheckPointer(pMediaSample, E_POINTER);
  HRESULT hr = PrepareReceive(pMediaSample);
  if (FAILED(hr)) {
    // A late sample is dropped without stopping the stream.
    return hr == VFW_E_SAMPLE_REJECTED ? S_OK : hr;
  }

  // A thread counts as "in Receive" only while it holds no lock: a state change holding the
  // interface lock waits for such threads, and one that wants the lock has left Receive.
  if (m_State == State_Paused) {
    // The first sample while paused completes the state change; we then wait for Run.
    PrepareRender();
    // Leaves Receive() before asking for the interface lock: a Stop() that holds the lock is
    // waiting for this very event.
    m_evNotInReceive.Set();
    {
      CAutoLock interfaceLock(&m_InterfaceLock);
      if (m_State == State_Stopped) return S_OK;
      // Back in Receive() for the wait on Run(), unless Stop() got in first. The reset happens
      // under the interface lock, so a state change sees either the old or the new value and not
      // the middle of the step.
      m_evNotInReceive.Reset();
      CAutoLock sampleLock(&m_RendererLock);
      OnReceiveFirstSample(pMediaSample);
    }
    // Completes the pause, and callers waiting in GetState() return.
    Ready();
  }

  hr = WaitForRenderTime();
  if (FAILED(hr)) {
    // Stopped or flushed while waiting.
    m_evNotInReceive.Set();
    return S_OK;
  }
  PrepareRender();
  // As above, the event is set before the lock is taken, and the state is then checked again
  // because a stop may have come in between.
  m_evNotInReceive.Set();
  CAutoLock interfaceLock(&m_InterfaceLock);
  if (m_State == State_Stopped) return S_OK;
  CAutoLock sampleLock(&m_RendererLock);
  // Uses the member, not the argument: a flush may have released the sample since the wait, and
  // Render() then gets null and draws nothing.
  hr = Render(m_pMediaSample);
  ClearPendingSample();
  // The end arrived while this sample was pending, and EndOfStream() left the reporting to this
  // point. The sample has to be cleared by now, as the end follows the last picture.
  if (m_bEOS) {
    if (m_pPosition) m_pPosition->EOS();
    SendEndOfStream();
  }
  CancelNotification();
  return hr;
}

HRESULT CBaseRenderer::Render(IMediaSample* pMediaSample) {
  if (!pMediaSample) return S_FALSE;
  if (!m_bStreaming) return S_FALSE;
  OnRenderStart(pMediaSample);
  HRESULT hr = DoRenderSample(pMediaSample);
  OnRenderEnd(pMediaSample);
  return hr;
}

void CBaseRenderer::OnRenderStart(IMediaSample* pMediaSample) {
  if (!m_pPosition) return;
  // The media time of the sample: its own, else its stream time within the segment.
  LONGLONG mediaStart, mediaEnd;
  if (pMediaSample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) {
    m_pPosition->RegisterMediaTime(mediaStart, mediaEnd);
    return;
  }
  REFERENCE_TIME start, end;
  if (FAILED(pMediaSample->GetTime(&start, &end))) return;
  REFERENCE_TIME segment = m_pInputPin ? m_pInputPin->CurrentStartTime() : 0;
  double rate = m_pInputPin ? m_pInputPin->CurrentRate() : 1.0;
  if (rate <= 0) rate = 1.0;
  // Stream time is scaled by the rate and added to the segment start: segment 100,000,000, rate
  // 2.0 and start 5,000,000 give 110,000,000. A rate of zero or less counts as 1.
  m_pPosition->RegisterMediaTime(segment + LONGLONG(start * rate), segment + LONGLONG(end * rate));
}
