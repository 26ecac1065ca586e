// CAudioSyncFilter: makes PCM audio continuous from 0 (small holes and overlaps closed, holes of
// a second or more filled with silence, exact times from each sample's length), and is the
// library's reference clock: real time that jumps ahead to the earliest time a synchronised stream
// waits for whenever no sample is in processing, carrying the offset by which the audio time line
// was shifted.
#include <atomic>
#include <cstring>
#include <new>

#include "filters/base_sync.h"

namespace {

constexpr LONGLONG kMsUnits = 10000;   // 100-ns units per millisecond
constexpr LONGLONG kWakeJump = 5000;   // a jump of more than 0.5 ms wakes the advise thread
constexpr long kMinBuffers = 32;

// The system's MPEG-2 audio decoder: with it in the graph only mono and stereo pass.
constexpr CLSID kMpeg2AudioDecoder = ::zr::detail::ParseGuid("E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9");

// The PCM format of a type the filter takes, or null when it is not one.
const WAVEFORMATEX* PcmFormat(const CMediaType* mt) {
  if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM || mt->formattype != FORMAT_WaveFormatEx)
    return nullptr;
  // The size is checked before the cast, so the fields read below lie inside the format block.
  if (mt->cbFormat < sizeof(WAVEFORMATEX) || !mt->pbFormat) return nullptr;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  if (wf->wFormatTag != WAVE_FORMAT_PCM) return nullptr;
  // Durations and silence divide by these.
  if (wf->nChannels == 0 || wf->nSamplesPerSec == 0 || wf->wBitsPerSample == 0 || wf->wBitsPerSample % 8 != 0)
    return nullptr;
  // Sixteen-bit stereo must have blocks of 2 * 2 = 4 bytes. The filter relies on this when it
  // divides a byte length by nBlockAlign to count sample frames. The result points into mt's own
  // format block and lasts no longer than that.
  if (wf->nBlockAlign != wf->nChannels * (wf->wBitsPerSample / 8)) return nullptr;
  return wf;
}

// A null graph or a failed enumeration counts as "not found". The filter handed out is released
// inside the loop, a matching one too, before the loop condition ends the search.
bool GraphHoldsClass(IFilterGraph* graph, REFCLSID clsid) {
  if (!graph) return false;
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters)) || !filters) return false;
  bool found = false;
  IBaseFilter* filter = nullptr;
  while (!found && filters->Next(1, &filter, nullptr) == S_OK) {
    CLSID id{};
    if (SUCCEEDED(filter->GetClassID(&id)) && id == clsid) found = true;
    filter->Release();
  }
  filters->Release();
  return found;
}

}  // namespace

// A synchronised stream in the clock's doubly linked list. An HSYNCSTREAM handle is a pointer to
// such a node, so it is valid from RegisterStream to UnregisterStream. due is an absolute time on
// the clock's scale, not a stream time.
struct SyncClockStream {
  LONGLONG due;
  SyncClockStream* prev;
  SyncClockStream* next;
};

namespace {

class CAudioSyncFilter;

class CAudioSyncInputPin : public CBaseSyncInputPin {
 public:
  CAudioSyncInputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name)
      : CBaseSyncInputPin(object, filter, phr, name) {}
  // The upstream allocator stays here: samples are copied into the output's buffers.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override { return CBaseInputPin::GetAllocator(ppAllocator); }
  // Goes straight to CBaseInputPin, past the in-place branch that CBaseSyncInputPin would take
  // because this filter is built with inPlace TRUE.
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override {
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
  }
  // Samples leave in the type they came in, so a new type must suit both sides. Once the filter
  // has left the stopped state, a connected output ties the input to its current type; when
  // stopped, the downstream pin is asked as well.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    CBasePin* out = sync_->Output();
    if (!IsStopped() && out && out->IsConnected())
      return *pmt == static_cast<CTransformOutputPin*>(out)->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = sync_->CheckInputType(pmt);
    if (hr != S_OK) return hr;
    if (out && out->IsConnected()) return out->GetConnected()->QueryAccept(pmt);
    return S_OK;
  }
};

class CAudioSyncOutputPin : public CBaseSyncOutputPin {
 public:
  CAudioSyncOutputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name)
      : CBaseSyncOutputPin(object, filter, phr, name) {}
  // The mirror of the input pin's check. When stopped, a type other than the input's passes if the
  // upstream pin would take it, and CompleteConnect then reconnects the input with it.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    CTransformInputPin* in = sync_->Input();
    if (!IsStopped() && in && in->IsConnected())
      return *pmt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = sync_->CheckInputType(pmt);
    if (hr != S_OK) return hr;
    if (!in || !in->IsConnected() || *pmt == in->CurrentMediaType()) return S_OK;
    return in->GetConnected()->QueryAccept(pmt);
  }
  // Buffers of our own, which also carry the silence.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override {
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
  }
};

// Filter and clock are one object used by several threads: Transform runs on the streaming thread,
// RunClock on the clock's own thread, and the filters of other streams call the IzrmmBaseSyncClock
// methods. After construction the clock fields from clockTime_ to streams_ are used under
// clockLock_; the time-line fields above that lock belong to streaming and are reset by
// StartStreaming.
class CAudioSyncFilter : public CBaseSyncFilter, public IReferenceClock, public IzrmmBaseSyncClock, public IzrmmAudioSync {
 public:
  CAudioSyncFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CAudioSyncFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override {
    return PinOfPair<CAudioSyncInputPin, CAudioSyncOutputPin>(n, this, NAME("Audio sync input pin"), u"Input",
                                                              NAME("Audio sync output pin"), u"Output");
  }

  // IReferenceClock
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent, DWORD_PTR* pCookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pCookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR cookie) override;
  // IzrmmBaseSyncClock
  STDMETHODIMP GetTimeOffset(LONGLONG* offset) override;
  STDMETHODIMP BeginSample() override;
  STDMETHODIMP EndSample() override;
  STDMETHODIMP RegisterStream(HSYNCSTREAM* stream) override;
  STDMETHODIMP UnregisterStream(HSYNCSTREAM stream) override;
  STDMETHODIMP ReportSampleTime(HSYNCSTREAM stream, LONGLONG base, LONGLONG sample) override;
  STDMETHODIMP BeginDelivery() override;
  STDMETHODIMP EndDelivery() override;

  HRESULT CheckInputType(const CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;
  HRESULT Transform(IMediaSample* pSample) override;
  using CBaseSyncFilter::Transform;

  // Advances the clock by the real time passed (not while a sample is processed); C.
  virtual LONGLONG GetClockTime();

 private:
  static DWORD WINAPI ClockThread(LPVOID self);
  DWORD RunClock();
  void CatchUp();
  void SetClockFromAudio(LONGLONG offset);
  void WakeClockThread();
  HRESULT DeliverFillingGaps(IMediaSample* pSample);
  HRESULT MakeSilence(IMediaSample* pSample, LONGLONG from, LONGLONG to, IMediaSample** ppSilence);

  CMediaType format_;  // the current audio format
  // Where the next sample starts on the continuous output time line.
  LONGLONG nextOutput_ = 0;
  // End of the last sample delivered; DeliverFillingGaps puts silence between this and the next
  // sample's start.
  LONGLONG lastOutputEnd_ = 0;
  // Where the next sample starts on the input's time line if nothing is missing. It also stands in
  // for the time of a sample that has none.
  LONGLONG expectedInput_ = 0;
  BOOL firstSample_ = TRUE;

  CCritSec clockLock_;
  // The difference clockTime_ - realTime_ is the offset that GetTimeOffset reports. Passing time
  // and jumps are added to both, so they leave the offset alone; SetClockFromAudio changes it.
  LONGLONG clockTime_ = 0;  // C
  LONGLONG realTime_ = 0;   // T
  DWORD lastTimerMs_ = 0;
  // The latest time GetTime has handed out, kept so that its callers do not see the clock go back.
  LONGLONG lastGot_ = 0;
  // A count, not a flag, as several streams may have a sample in processing at once. Real time is
  // added to the clock while it is 0.
  LONG processing_ = 0;
  SyncClockStream* streams_ = nullptr;  // newest first
  HANDLE scheduleEvent_ = nullptr;
  CAMSchedule* schedule_ = nullptr;
  HANDLE thread_ = nullptr;
  std::atomic<bool> exit_{false};
  UINT timerPeriod_ = 0;
};

CAudioSyncFilter::CAudioSyncFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseSyncFilter(NAME("Audio sync filter"), outer, CLSID_zrmmAudioSyncFilter, phr,
                      u"ZRMM Audio Synchronization Filter", TRUE, FALSE) {
  scheduleEvent_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  schedule_ = scheduleEvent_ ? new (std::nothrow) CAMSchedule(scheduleEvent_) : nullptr;
  // Covers both failures, since schedule_ also stays null when the event could not be made.
  if (!schedule_) {
    if (scheduleEvent_) CloseHandle(scheduleEvent_);
    scheduleEvent_ = nullptr;
    *phr = E_OUTOFMEMORY;
    return;
  }
  // This platform's timer already runs at millisecond resolution.
  timerPeriod_ = 1;
  lastTimerMs_ = timeGetTime();
  // Both times start equal, so the offset is 0. A timer value of 5000 ms gives 50,000,000 units.
  clockTime_ = realTime_ = LONGLONG(lastTimerMs_) * kMsUnits;
  // Started last, because RunClock uses the event, the schedule and the clock times set above.
  thread_ = CreateThread(nullptr, 0, ClockThread, this, 0, nullptr);
  if (!thread_) {
    delete schedule_;
    schedule_ = nullptr;
    CloseHandle(scheduleEvent_);
    scheduleEvent_ = nullptr;
    *phr = E_FAIL;
    return;
  }
  SetThreadPriority(thread_, THREAD_PRIORITY_TIME_CRITICAL);
}

CAudioSyncFilter::~CAudioSyncFilter() {
  {
    // The lock must be given up before the wait for the thread below: RunClock takes it in
    // GetClockTime, and holding it here could block both for good.
    CAutoLock lock(&clockLock_);
    while (streams_) {
      SyncClockStream* next = streams_->next;
      delete streams_;
      streams_ = next;
    }
  }
  // The base destructor must not unregister with a clock that no longer has its list.
  registration_ = nullptr;
  if (thread_) {
    // The flag is set before the event, so the woken thread finds it and leaves. The schedule and
    // the event are freed after the thread has ended, as it uses both.
    exit_ = true;
    SetEvent(scheduleEvent_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  delete schedule_;
  if (scheduleEvent_) CloseHandle(scheduleEvent_);
}

STDMETHODIMP CAudioSyncFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (riid == IID_IzrmmAudioSync) return GetInterface(static_cast<IzrmmAudioSync*>(this), ppv);
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  if (riid == IID_IzrmmBaseSyncClock) return GetInterface(static_cast<IzrmmBaseSyncClock*>(this), ppv);
  return CBaseSyncFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- the clock ----

LONGLONG CAudioSyncFilter::GetClockTime() {
  // Callers such as CatchUp and GetTime already hold this lock; CCritSec can be entered again by
  // the same thread.
  CAutoLock lock(&clockLock_);
  if (processing_ == 0) {
    const DWORD now = timeGetTime();
    // Unsigned subtraction survives the wrap of the 32-bit timer: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms, or 320,000 units.
    const LONGLONG passed = LONGLONG(DWORD(now - lastTimerMs_)) * kMsUnits;
    realTime_ += passed;
    clockTime_ += passed;
    lastTimerMs_ = now;
  }
  return clockTime_;
}

void CAudioSyncFilter::WakeClockThread() {
  // With no advise pending there is nobody to signal. One added later sets the event through the
  // schedule itself when it is the earliest.
  if (schedule_->GetAdviseCount() > 0) SetEvent(scheduleEvent_);
}

// With no sample in processing, the clock moves on to the earliest time a stream waits for. A
// stream that waits for nothing (busy upstream, held downstream by a multiplexer, or ended) does
// not hold the others to real time, so a conversion runs as fast as its streams allow.
void CAudioSyncFilter::CatchUp() {
  CAutoLock lock(&clockLock_);
  if (processing_ != 0) return;
  const LONGLONG now = GetClockTime();
  LONGLONG earliest = MAX_TIME;
  // A due time at or before now means the stream waits for nothing. With the clock at 100 ms and
  // streams due at 90, 130 and 150 ms, the clock jumps 30 ms to 130.
  for (SyncClockStream* s = streams_; s; s = s->next)
    if (s->due > now && s->due < earliest) earliest = s->due;
  if (earliest == MAX_TIME) return;
  const LONGLONG jump = earliest - now;
  realTime_ += jump;
  clockTime_ += jump;
  if (jump > kWakeJump) WakeClockThread();
}

void CAudioSyncFilter::SetClockFromAudio(LONGLONG offset) {
  CAutoLock lock(&clockLock_);
  const LONGLONG before = clockTime_;
  clockTime_ = realTime_ + offset;
  if (clockTime_ - before > kWakeJump) WakeClockThread();
}

STDMETHODIMP CAudioSyncFilter::GetTime(REFERENCE_TIME* pTime) {
  CheckPointer(pTime, E_POINTER);
  CAutoLock lock(&clockLock_);
  const LONGLONG now = GetClockTime();
  // After a step back the last time is repeated with S_FALSE until the clock has passed it again.
  if (now > lastGot_) {
    lastGot_ = now;
    *pTime = now;
    return S_OK;
  }
  *pTime = lastGot_;
  return S_FALSE;
}

STDMETHODIMP CAudioSyncFilter::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                          DWORD_PTR* pCookie) {
  CheckPointer(pCookie, E_POINTER);
  *pCookie = 0;
  const REFERENCE_TIME due = baseTime + streamTime;
  // MAX_TIME is the schedule's answer for "nothing pending", as RunClock reads it, so it cannot
  // serve as a due time.
  if (due <= 0 || due == MAX_TIME) return E_INVALIDARG;
  *pCookie = schedule_->AddAdvisePacket(due, 0, reinterpret_cast<HANDLE>(hEvent), FALSE);
  return *pCookie ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CAudioSyncFilter::AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE hSemaphore,
                                              DWORD_PTR* pCookie) {
  CheckPointer(pCookie, E_POINTER);
  *pCookie = 0;
  if (start <= 0 || period <= 0 || start == MAX_TIME) return E_INVALIDARG;
  *pCookie = schedule_->AddAdvisePacket(start, period, reinterpret_cast<HANDLE>(hSemaphore), TRUE);
  return *pCookie ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CAudioSyncFilter::Unadvise(DWORD_PTR cookie) { return schedule_->Unadvise(cookie); }

STDMETHODIMP CAudioSyncFilter::GetTimeOffset(LONGLONG* offset) {
  CheckPointer(offset, E_POINTER);
  CAutoLock lock(&clockLock_);
  *offset = clockTime_ - realTime_;
  return S_OK;
}

// Must be paired with EndSample, or the count never returns to 0 and the clock stops following
// real time.
STDMETHODIMP CAudioSyncFilter::BeginSample() {
  CAutoLock lock(&clockLock_);
  ++processing_;
  return S_OK;
}

STDMETHODIMP CAudioSyncFilter::EndSample() {
  CAutoLock lock(&clockLock_);
  // The order matters: CatchUp does nothing while the count is above 0, and it reads the timer
  // through GetClockTime, so the count and lastTimerMs_ must be up to date first.
  --processing_;
  // The time spent processing is not added to the clock.
  lastTimerMs_ = timeGetTime();
  CatchUp();
  return S_OK;
}

STDMETHODIMP CAudioSyncFilter::RegisterStream(HSYNCSTREAM* stream) {
  CheckPointer(stream, E_POINTER);
  *stream = nullptr;
  auto* node = new (std::nothrow) SyncClockStream{};
  if (!node) return E_OUTOFMEMORY;
  CAutoLock lock(&clockLock_);
  // Not later than now, so CatchUp ignores the stream until it reports its first sample time.
  node->due = GetClockTime();
  node->next = streams_;
  if (streams_) streams_->prev = node;
  streams_ = node;
  *stream = node;
  return S_OK;
}

STDMETHODIMP CAudioSyncFilter::UnregisterStream(HSYNCSTREAM stream) {
  if (!stream) return E_INVALIDARG;
  CAutoLock lock(&clockLock_);
  // The handle is compared with the nodes and not dereferenced, so one that is no longer in the
  // list yields E_INVALIDARG.
  for (SyncClockStream* s = streams_; s; s = s->next) {
    if (s != stream) continue;
    if (s->prev) s->prev->next = s->next;
    else streams_ = s->next;
    if (s->next) s->next->prev = s->prev;
    delete s;
    return S_OK;
  }
  return E_INVALIDARG;
}

STDMETHODIMP CAudioSyncFilter::ReportSampleTime(HSYNCSTREAM stream, LONGLONG base, LONGLONG sample) {
  if (!stream) return E_INVALIDARG;
  CAutoLock lock(&clockLock_);
  // The handle is used directly here, so it must still be registered. A base of 50,000,000 and a
  // sample time of 400,000 make the stream due at 50,400,000; if no sample is in processing,
  // CatchUp may move the clock there before this call returns.
  stream->due = base + sample;
  CatchUp();
  return S_OK;
}

// A sample being delivered does not count as in processing, so a downstream filter that blocks
// does not hold the clock for the other streams. EndDelivery counts it again, which keeps the
// enclosing BeginSample and EndSample balanced.
STDMETHODIMP CAudioSyncFilter::BeginDelivery() { return EndSample(); }

STDMETHODIMP CAudioSyncFilter::EndDelivery() { return BeginSample(); }

DWORD WINAPI CAudioSyncFilter::ClockThread(LPVOID self) { return static_cast<CAudioSyncFilter*>(self)->RunClock(); }

DWORD CAudioSyncFilter::RunClock() {
  DWORD timeout = INFINITE;
  while (!exit_) {
    WaitForSingleObject(scheduleEvent_, timeout);
    if (exit_) break;
    const LONGLONG now = GetClockTime();
    // Signals what is due within the next millisecond and returns the next due time. The margin
    // makes up for the division below: 25.5 ms ahead becomes a wait of 25 ms, and on waking the
    // last half millisecond falls inside it.
    const REFERENCE_TIME next = schedule_->Advise(now + kMsUnits);
    timeout = INFINITE;
    if (next != MAX_TIME) {
      LONGLONG ms = (next - now) / kMsUnits;
      if (ms < 0) ms = 0;
      // A wait too long for a DWORD stays INFINITE; a new earliest advise or a clock jump sets the
      // event and has it worked out anew.
      if (ms < LONGLONG(INFINITE)) timeout = DWORD(ms);
    }
  }
  return 0;
}

// ---- the filter ----

HRESULT CAudioSyncFilter::CheckInputType(const CMediaType* mt) {
  const WAVEFORMATEX* wf = PcmFormat(mt);
  if (!wf) return E_FAIL;
  if (wf->nChannels > 2 && GraphHoldsClass(m_pGraph, kMpeg2AudioDecoder)) return E_FAIL;
  return S_OK;
}

HRESULT CAudioSyncFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  CheckPointer(pAlloc, E_POINTER);
  ALLOCATOR_PROPERTIES request{};
  if (pProps) request = *pProps;
  request.cBuffers = kMinBuffers;
  request.cbBuffer = 1;
  request.cbAlign = 1;
  IMemAllocator* upstream = m_pInput ? m_pInput->PeekAllocator() : nullptr;
  if (m_pInput && m_pInput->IsConnected() && upstream) {
    ALLOCATOR_PROPERTIES in{};
    HRESULT hr = upstream->GetProperties(&in);
    if (FAILED(hr)) return hr;
    // The upstream count matters above 32 alone: 4 buffers become 32, 50 stay 50. Sizes follow
    // upstream, because its samples are copied into these buffers.
    if (in.cBuffers > request.cBuffers) request.cBuffers = in.cBuffers;
    request.cbBuffer = in.cbBuffer < 1 ? 1 : in.cbBuffer;
    request.cbAlign = in.cbAlign < 1 ? 1 : in.cbAlign;
  }
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed with less than was asked for, so the actual values decide.
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer || actual.cbAlign < request.cbAlign)
    return E_FAIL;
  return S_OK;
}

HRESULT CAudioSyncFilter::CompleteConnect(PIN_DIRECTION dir, IPin*) {
  if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
  // Both pins must carry one type. When the new connection brought another, the opposite pin is
  // reconnected with it, which needs the graph checked for above.
  if (dir == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected() &&
      !(m_pOutput->CurrentMediaType() == m_pInput->CurrentMediaType()))
    return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
  if (dir == PINDIR_OUTPUT && m_pInput && m_pInput->IsConnected() &&
      !(m_pOutput->CurrentMediaType() == m_pInput->CurrentMediaType()))
    return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
  return S_OK;
}

HRESULT CAudioSyncFilter::StartStreaming() {
  nextOutput_ = lastOutputEnd_ = expectedInput_ = 0;
  firstSample_ = TRUE;
  format_ = m_pInput->CurrentMediaType();
  {
    CAutoLock lock(&clockLock_);
    GetClockTime();
    // Drops the offset left by an earlier run by moving realTime_, so the clock's own time does
    // not step. This comes before the base call, which registers the stream and takes the clock's
    // time as its start.
    realTime_ = clockTime_;
  }
  return CBaseSyncFilter::StartStreaming();
}

HRESULT CAudioSyncFilter::StopStreaming() {
  format_ = m_pInput->CurrentMediaType();
  return CBaseSyncFilter::StopStreaming();
}

HRESULT CAudioSyncFilter::Transform(IMediaSample* pSample) {
  CMediaType attached;
  if (GetAttachedMediaType(pSample, &attached) == S_OK) {
    // A type change in the stream is checked like a connection's type.
    if (CheckInputType(&attached) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    format_ = attached;
    // The type is already in force downstream, so it is removed and the sample does not announce a
    // change.
    if (attached == m_pOutput->CurrentMediaType()) pSample->SetMediaType(nullptr);
  }
  const WAVEFORMATEX* wf = PcmFormat(&format_);
  if (!wf) return VFW_E_INVALIDMEDIATYPE;
  const LONGLONG block = wf->nBlockAlign;
  const LONGLONG length = pSample->GetActualDataLength();
  // Counts whole frames. At 44,100 Hz in 16-bit stereo, 17,640 bytes are 4410 frames, or 1,000,000
  // units (100 ms). The sample's own stop time is not used.
  const LONGLONG duration = (length / block) * UNITS / LONGLONG(wf->nSamplesPerSec);

  REFERENCE_TIME inputStart = 0, inputStop = 0;
  if (FAILED(pSample->GetTime(&inputStart, &inputStop))) inputStart = expectedInput_;
  if (firstSample_) {
    pSample->SetDiscontinuity(TRUE);
    LONGLONG offset = 0;
    GetTimeOffset(&offset);
    // With an offset of 0, a first sample at 0.5 s keeps that time. As lastOutputEnd_ is still 0,
    // DeliverFillingGaps sends half a second of silence before it.
    nextOutput_ = inputStart - offset;
    expectedInput_ = inputStart;
    firstSample_ = FALSE;
  } else {
    pSample->SetDiscontinuity(FALSE);
  }
  // A hole of a second or more stays (filled with silence); a smaller one or an overlap is joined.
  if (inputStart - expectedInput_ >= UNITS) nextOutput_ += inputStart - expectedInput_;
  SetClockFromAudio(inputStart - nextOutput_);
  expectedInput_ = inputStart + duration;
  REFERENCE_TIME start = nextOutput_, stop = nextOutput_ + duration;
  pSample->SetTime(&start, &stop);
  HRESULT hr = DeliverFillingGaps(pSample);
  if (FAILED(hr)) return hr;
  // Read back from the sample, since DeliverFillingGaps may have given it another start.
  if (SUCCEEDED(pSample->GetTime(&start, &stop))) nextOutput_ = start + duration;
  return S_FALSE;  // delivered here
}

HRESULT CAudioSyncFilter::DeliverFillingGaps(IMediaSample* pSample) {
  REFERENCE_TIME s = 0, e = 0;
  pSample->GetTime(&s, &e);
  LONGLONG g = lastOutputEnd_;
  bool first = true;
  // A piece is no longer than the sample itself, so a gap of 250 ms before a 100 ms sample is sent
  // as 100, 100 and 50 ms, given large enough buffers.
  while (g < s) {
    IMediaSample* silence = nullptr;
    HRESULT hr = MakeSilence(pSample, g, s, &silence);
    if (FAILED(hr)) return hr;
    REFERENCE_TIME from = 0, to = 0;
    silence->GetTime(&from, &to);
    hr = DeliverDownstream(silence);
    silence->Release();
    if (FAILED(hr)) return hr;
    // MakeSilence has copied the flag to the first piece, where the break now lies. Clearing it
    // here keeps it off the later pieces and the sample.
    if (first) pSample->SetDiscontinuity(FALSE);
    first = false;
    if (to <= g) break;  // no progress (a rate beyond the time unit)
    g = to;
  }
  // The sample starts exactly where the output ended, even if that is past its own start because
  // of an overlap or rounded silence.
  REFERENCE_TIME start = g, stop = g + (e - s);
  pSample->SetTime(&start, &stop);
  lastOutputEnd_ = stop;
  nextOutput_ = g;
  return DeliverDownstream(pSample);
}

HRESULT CAudioSyncFilter::MakeSilence(IMediaSample* pSample, LONGLONG from, LONGLONG to, IMediaSample** ppSilence) {
  *ppSilence = nullptr;
  const WAVEFORMATEX* wf = PcmFormat(&format_);
  if (!wf) return E_FAIL;
  IMediaSample* out = nullptr;
  if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return E_FAIL;
  out->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
  out->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
  out->SetPreroll(pSample->IsPreroll() == S_OK);
  out->SetMediaType(nullptr);
  out->SetMediaTime(nullptr, nullptr);
  const LONGLONG block = wf->nBlockAlign;
  const LONGLONG rate = wf->nSamplesPerSec;
  LONGLONG room = pSample->GetActualDataLength();
  if (out->GetSize() < room || room < block) room = out->GetSize();  // an empty sample limits nothing
  const LONGLONG maxFrames = room / block;
  LONGLONG frames = (to - from) * rate / UNITS;
  // A gap shorter than a frame still gets one, or the caller's loop would not advance. At 44,100
  // Hz a gap of 100 units gives 0 frames, raised to 1, which lasts 226 units; the sample then
  // starts 126 units late.
  if (frames < 1) frames = 1;
  if (frames > maxFrames) frames = maxFrames;
  BYTE* data = nullptr;
  // Frames can be 0 again here if the buffer is smaller than one block.
  if (frames < 1 || FAILED(out->GetPointer(&data))) {
    out->Release();
    return E_FAIL;
  }
  // Eight-bit PCM is unsigned with its middle at 128; wider samples are signed and silent at 0.
  std::memset(data, wf->wBitsPerSample == 8 ? 128 : 0, size_t(frames * block));
  out->SetActualDataLength(LONG(frames * block));
  REFERENCE_TIME start = from, stop = from + frames * UNITS / rate;
  out->SetTime(&start, &stop);
  *ppSilence = out;
  return S_OK;
}

}  // namespace

CUnknown* WINAPI CreateAudioSyncFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CAudioSyncFilter>(pUnk, phr);
}
