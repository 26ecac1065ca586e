// The filter graph manager's running side: state changes (IMediaControl, IMediaFilter), the
// reference clock, events (IMediaEventEx, IMediaEventSink), positions (IMediaSeeking,
// IMediaPosition) and the site (IObjectWithSite, IServiceProvider).
#include <algorithm>
#include <cmath>
#include <functional>

#include "graph.h"

namespace zrgraph {

namespace {

// Stream time starts this long after Run, so every filter has started when it begins.
constexpr REFERENCE_TIME kRunDelay = 10 * 10000;
// StopWhenReady waits at most this long for the filters to cue.
constexpr DWORD kCueTimeoutMs = 10000;
// A seek while running waits at most this long for the renderers to cue before running again.
constexpr DWORD kSeekCueTimeoutMs = 3000;

// The filter handed out by IMediaControl::AddSourceFilter: an automation object that answers
// IDispatch itself and every other interface from the filter.
class FilterInfo : public IDispatch {
 public:
  // The object holds its own reference to the filter, so the filter outlives its removal from the
  // graph. Its own count starts at 1, which belongs to the caller that created it.
  explicit FilterInfo(IBaseFilter* filter) : filter_(filter) {}
  virtual ~FilterInfo() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return filter_->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* p) override {
    if (!p) return E_POINTER;
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  LONG refs_ = 1;
  Ref<IBaseFilter> filter_;
};

}  // namespace

// ---- order and state ----

std::vector<Ref<IBaseFilter>> FilterGraph::FiltersDownstreamFirst() {
  // A depth-first walk along the connected output pins that appends a filter after all it feeds: a
  // chain A to B to C gives C, B, A. The lock is recursive, so callers may hold it already, and
  // the returned references keep the filters alive once it is released.
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::vector<Ref<IBaseFilter>> order;
  std::vector<IBaseFilter*> visited;
  std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
    if (std::find(visited.begin(), visited.end(), f) != visited.end()) return;
    // Marked before going downstream, so a loop of connections ends and a filter reached over two
    // branches is listed once.
    visited.push_back(f);
    for (auto& out : FilterPins(f, PINDIR_OUTPUT, false)) {
      Ref<IPin> peer = ConnectedPeer(out.get());
      if (!peer) continue;
      Ref<IBaseFilter> down = PinFilter(peer.get());
      // The peer's filter is matched by object identity and the graph's own pointer is visited,
      // which lets the visited list compare plain pointers. A peer outside the graph is left out.
      for (const Entry& e : filters_)
        if (down && SameObject(e.filter.get(), down.get())) visit(e.filter.get());
    }
    order.emplace_back(f);
  };
  for (const Entry& e : filters_) visit(e.filter.get());
  return order;
}

// Gives 0 when the graph has no clock, so callers that need real time test clock_ first.
REFERENCE_TIME FilterGraph::ClockNow() {
  REFERENCE_TIME t = 0;
  if (clock_) clock_->GetTime(&t);
  return t;
}

// Call with lock_ held. Returns S_FALSE when some filter is still cueing; StateOf is the way to
// wait for it.
HRESULT FilterGraph::PauseLocked() {
  if (state_ == State_Paused) return S_OK;
  if (state_ == State_Stopped) {
    // Must come before the state changes, because SetSyncSource refuses a clock unless the graph
    // is stopped. A clock chosen earlier, even a null one, is kept.
    if (!clockChosen_) SetDefaultSyncSource();
    events_.ResetCompletion(true);
    pausedAt_ = 0;
  } else if (clock_) {
    // Remembers the stream time reached, from which RunLocked works out a start time that
    // continues there.
    pausedAt_ = ClockNow() - start_;
  }
  bool transitioning = false;
  HRESULT hr = S_OK;
  // Downstream first, so a renderer is ready to take samples before the filters that feed it begin
  // to send them.
  for (auto& f : FiltersDownstreamFirst()) {
    HRESULT h = f->Pause();
    if (FAILED(h)) {
      hr = h;
      break;
    }
    if (h == S_FALSE) transitioning = true;
  }
  if (FAILED(hr)) {
    // Some filters may be paused already; stopping them all brings the graph back to one common
    // state. The caller gets the failure from Pause, not the result of stopping.
    StopLocked();
    return hr;
  }
  state_ = State_Paused;
  return transitioning ? S_FALSE : S_OK;
}

// Call with lock_ held. With useStart the caller's start time is taken as it is; otherwise it is
// worked out from the clock and the stream time at the last pause.
HRESULT FilterGraph::RunLocked(REFERENCE_TIME tStart, bool useStart) {
  if (state_ == State_Running) return S_OK;
  // A stopped graph goes through pause first, which also picks the clock and resets the
  // completions. S_FALSE from there does not hold up the run.
  if (state_ == State_Stopped) {
    HRESULT hr = PauseLocked();
    if (FAILED(hr)) return hr;
  }
  if (useStart)
    start_ = tStart;
  else
    start_ = clock_ ? ClockNow() + kRunDelay - pausedAt_ : 0;
  // From here on GetCurrentPosition follows the stream time again instead of reporting the seek
  // target. For the start time above, take a clock at 500,000,000 and a pause at 20,000,000 (2 s):
  // start_ is 480,100,000, so when the 10 ms delay is over, at 500,100,000, stream time is
  // 20,000,000 again.
  streamRan_ = true;
  std::vector<Ref<IBaseFilter>> order = FiltersDownstreamFirst();
  std::vector<IUnknown*> renderers;
  for (auto& f : order) {
    if (!ReportsCompletion(f.get())) continue;
    Ref<IUnknown> id;
    f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(id.put()));
    // The pointer serves as an identity and carries no reference: id releases its own at the end
    // of each round, while order and filters_ keep the filter alive.
    renderers.push_back(id.get());
  }
  // Before any filter runs, because a renderer may report EC_COMPLETE from a streaming thread as
  // soon as it is started.
  events_.BeginRun(renderers);
  for (auto& f : order) {
    HRESULT h = f->Run(start_);
    if (FAILED(h)) {
      StopLocked();
      return h;
    }
  }
  state_ = State_Running;
  return S_OK;
}

// Call with lock_ held. A failing filter does not end the loop: the others are still stopped, the
// graph counts as stopped and the first failure is returned.
HRESULT FilterGraph::StopLocked() {
  HRESULT hr = S_OK;
  for (auto& f : FiltersDownstreamFirst()) {
    HRESULT h = f->Stop();
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
  }
  state_ = State_Stopped;
  pausedAt_ = 0;
  events_.ResetCompletion(true);
  return hr;
}

// Waits for the filters to finish their state change. The state is filled in before any waiting,
// so it is set even when a filter's failure is returned. Call without lock_, or the waits would
// keep other threads out of the graph.
HRESULT FilterGraph::StateOf(DWORD msTimeout, FILTER_STATE* state) {
  std::vector<Ref<IBaseFilter>> order;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    *state = state_;
    order = FiltersDownstreamFirst();
  }
  // The filters do their own waiting (on the clock in force); the graph lock is not held so
  // that streaming threads can reach the graph meanwhile.
  DWORD begin = GetTickCount();
  HRESULT result = S_OK;
  for (auto& f : order) {
    DWORD wait = msTimeout;
    if (msTimeout != INFINITE) {
      DWORD spent = GetTickCount() - begin;
      // The timeout covers all filters together: with 1000 ms asked and 300 ms spent on the first,
      // the second gets 700. Once it is used up, the rest are asked with 0.
      wait = spent >= msTimeout ? 0 : msTimeout - spent;
    }
    FILTER_STATE fs;
    HRESULT h = f->GetState(wait, &fs);
    if (FAILED(h)) return h;
    // Intermediate outranks cannot-cue: it replaces an earlier VFW_S_CANT_CUE, and a later one
    // does not replace it.
    if (h == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
    if (h == VFW_S_CANT_CUE && result == S_OK) result = VFW_S_CANT_CUE;
  }
  return result;
}

STDMETHODIMP FilterGraph::Run() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Counted under lock_, so that a SetPositions waiting for the renderers sees that a newer call
  // has come and leaves the state to it. Pause and Stop count for the same reason.
  ++calls_;
  return RunLocked(0, false);
}

STDMETHODIMP FilterGraph::Run(REFERENCE_TIME tStart) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ++calls_;
  return RunLocked(tStart, true);
}

STDMETHODIMP FilterGraph::Pause() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ++calls_;
  return PauseLocked();
}

STDMETHODIMP FilterGraph::Stop() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ++calls_;
  return StopLocked();
}

STDMETHODIMP FilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  FILTER_STATE st;
  // A negative timeout waits without limit. StateOf sets st on failure too, so the copy below is
  // valid in either case.
  HRESULT hr = StateOf(msTimeout < 0 ? INFINITE : DWORD(msTimeout), &st);
  *pfs = OAFilterState(st);
  return hr;
}

STDMETHODIMP FilterGraph::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  return StateOf(dwMilliSecsTimeout, State);
}

STDMETHODIMP FilterGraph::StopWhenReady() {
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (state_ == State_Stopped) {
      HRESULT hr = PauseLocked();
      if (FAILED(hr)) return hr;
    }
  }
  FILTER_STATE st;
  // The result is ignored: whether the filters cued, failed or ran out of time, the graph is
  // stopped next. The lock is not held here, so streaming threads can deliver the samples that
  // complete the cue.
  StateOf(kCueTimeoutMs, &st);
  std::lock_guard<std::recursive_mutex> g(lock_);
  return StopLocked();
}

STDMETHODIMP FilterGraph::RenderFile(BSTR strFilename) { return RenderFile(strFilename, nullptr); }

STDMETHODIMP FilterGraph::AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  Ref<IBaseFilter> f;
  // The file name doubles as the filter's name in the graph. FilterInfo takes its own reference,
  // and f drops the one received here.
  HRESULT hr = AddSourceFilter(strFilename, strFilename, f.put());
  if (FAILED(hr)) return hr;
  *ppUnk = new FilterInfo(f.get());
  return S_OK;
}

// The automation collections of filters are not offered; EnumFilters and the filter mapper
// serve the same purpose.
STDMETHODIMP FilterGraph::get_FilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::get_RegFilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

// ---- clock ----

STDMETHODIMP FilterGraph::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_FilterGraph;
  return S_OK;
}

// A null clock is a valid choice and means running without one: clockChosen_ is set all the same,
// so PauseLocked does not put the default clock in its place.
STDMETHODIMP FilterGraph::SetSyncSource(IReferenceClock* pClock) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  clock_ = Ref<IReferenceClock>(pClock);
  clockChosen_ = true;
  // Each filter gets the same clock as the graph, since the start time passed to Run is measured
  // on it.
  for (const Entry& e : filters_) e.filter->SetSyncSource(pClock);
  events_.Post(EC_CLOCK_CHANGED, 0, 0);
  return S_OK;
}

STDMETHODIMP FilterGraph::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pClock = clock_.get();
  // The caller owns the reference added here. Having no clock is not an error: it gives S_OK and a
  // null pointer.
  if (*pClock) (*pClock)->AddRef();
  return S_OK;
}

STDMETHODIMP FilterGraph::SetDefaultSyncSource() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A filter's own clock (renderers come first), else the system clock.
  Ref<IReferenceClock> chosen;
  for (auto& f : FiltersDownstreamFirst()) {
    chosen = f.query<IReferenceClock>();
    if (chosen) break;
  }
  if (!chosen) {
    SystemClock* sc = new SystemClock;
    chosen = Ref<IReferenceClock>(sc);
    // A new SystemClock starts with one reference and chosen adds a second; this drops the first,
    // leaving chosen as the owner.
    sc->Release();
  }
  // Takes the recursive lock again, refuses unless the graph is stopped, and marks the clock as
  // chosen, so later starts keep it.
  return SetSyncSource(chosen.get());
}

// ---- events ----

STDMETHODIMP FilterGraph::GetEventHandle(OAEVENT* hEvent) {
  if (!hEvent) return E_POINTER;
  *hEvent = reinterpret_cast<OAEVENT>(events_.Handle());
  return S_OK;
}

STDMETHODIMP FilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  // The queue has its own mutex. The graph lock is not taken, so a caller blocked here does not
  // hold up state changes.
  return events_.GetEvent(lEventCode, lParam1, lParam2, msTimeout);
}

STDMETHODIMP FilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  if (!pEvCode) return E_POINTER;
  *pEvCode = 0;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The state is checked under the lock, but the wait comes after its release, so another thread
    // can stop or seek the graph in the meantime.
    if (state_ != State_Running) return VFW_E_WRONG_STATE;
  }
  return events_.WaitForCompletion(msTimeout, pEvCode);
}

STDMETHODIMP FilterGraph::CancelDefaultHandling(LONG lEvCode) { return events_.CancelDefaultHandling(lEvCode); }
STDMETHODIMP FilterGraph::RestoreDefaultHandling(LONG lEvCode) { return events_.RestoreDefaultHandling(lEvCode); }

STDMETHODIMP FilterGraph::FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  EventQueue::FreeParams(lEvCode, lParam1, lParam2);
  return S_OK;
}

STDMETHODIMP FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
  return events_.SetNotifyWindow(reinterpret_cast<HWND>(hwnd), UINT(lMsg), lInstanceData);
}

STDMETHODIMP FilterGraph::SetNotifyFlags(LONG lNoNotifyFlags) { return events_.SetNotifyFlags(lNoNotifyFlags); }

STDMETHODIMP FilterGraph::GetNotifyFlags(LONG* lplNoNotifyFlags) {
  if (!lplNoNotifyFlags) return E_POINTER;
  *lplNoNotifyFlags = events_.NotifyFlags();
  return S_OK;
}

STDMETHODIMP FilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  // Filters call this from streaming threads. It must not take the graph lock: StopLocked holds
  // that while a filter's Stop may be waiting for the very thread that is reporting.
  return events_.Notify(EventCode, EventParam1, EventParam2);
}

// ---- seeking: the renderers answer, the graph combines ----

std::vector<Ref<IMediaSeeking>> FilterGraph::Seekers() {
  std::vector<Ref<IMediaSeeking>> list;
  for (auto& f : FiltersDownstreamFirst()) {
    if (!IsRenderer(f.get())) continue;
    if (Ref<IMediaSeeking> s = f.query<IMediaSeeking>()) list.push_back(s);
  }
  return list;
}

STDMETHODIMP FilterGraph::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  // Starts with all bits set and keeps those that every renderer offers. One that fails to answer
  // counts as offering none, which clears the result.
  DWORD caps = ~DWORD(0);
  for (auto& s : seekers) {
    DWORD c = 0;
    if (FAILED(s->GetCapabilities(&c))) c = 0;
    caps &= c;
  }
  *pCapabilities = caps;
  return S_OK;
}

STDMETHODIMP FilterGraph::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD have = 0;
  HRESULT hr = GetCapabilities(&have);
  if (FAILED(hr)) return hr;
  DWORD asked = *pCapabilities;
  *pCapabilities = asked & have;
  // All asked bits present, or none asked, gives S_OK. Asking for forwards and backwards when
  // there is only forwards gives S_FALSE and leaves the forwards bit; no match gives E_FAIL.
  if (*pCapabilities == asked) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP FilterGraph::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Media time is accepted without asking the renderers, even when there are none. Another format
  // needs all of them to answer S_OK.
  if (*pFormat == TIME_FORMAT_MEDIA_TIME) return S_OK;
  auto seekers = Seekers();
  if (seekers.empty()) return S_FALSE;
  for (auto& s : seekers)
    if (s->IsFormatSupported(pFormat) != S_OK) return S_FALSE;
  return S_OK;
}

STDMETHODIMP FilterGraph::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetTimeFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pFormat = timeFormat_;
  return S_OK;
}

STDMETHODIMP FilterGraph::IsUsingTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  return *pFormat == timeFormat_ ? S_OK : S_FALSE;
}

STDMETHODIMP FilterGraph::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  GUID old = timeFormat_;
  for (size_t i = 0; i < seekers.size(); ++i) {
    HRESULT hr = seekers[i]->SetTimeFormat(pFormat);
    if (FAILED(hr)) {
      // Puts the renderers already switched back to the old format, so that they and timeFormat_
      // stay in step.
      for (size_t k = 0; k < i; ++k) seekers[k]->SetTimeFormat(&old);
      return hr;
    }
  }
  LONGLONG position = 0;
  // position_ is kept in the format in use and has to move with it. Both formats are named because
  // timeFormat_ still holds the old one.
  if (SUCCEEDED(seekers.front()->ConvertTimeFormat(&position, pFormat, position_, &old))) position_ = position;
  timeFormat_ = *pFormat;
  return S_OK;
}

// The longest answer of the renderers' seeking interfaces; the last failure when none answers.
HRESULT FilterGraph::LongestOfSeekers(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*get)(LONGLONG*), LONGLONG* out) {
  // get picks the IMediaSeeking method to ask, which lets duration and stop position share this
  // loop. With answers of 48 s and 50 s the result is 50 s; renderers that fail are passed over if
  // another one answers.
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  HRESULT hr = E_NOTIMPL;
  bool any = false;
  LONGLONG best = 0;
  for (auto& s : seekers) {
    LONGLONG d = 0;
    HRESULT h = (s.get()->*get)(&d);
    if (FAILED(h)) {
      hr = h;
      continue;
    }
    // The first answer is taken as it is rather than compared with the initial 0.
    best = any ? std::max(best, d) : d;
    any = true;
  }
  if (!any) return hr;
  *out = best;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetDuration(LONGLONG* pDuration) { return LongestOfSeekers(&IMediaSeeking::GetDuration, pDuration); }

STDMETHODIMP FilterGraph::GetStopPosition(LONGLONG* pStop) { return LongestOfSeekers(&IMediaSeeking::GetStopPosition, pStop); }

STDMETHODIMP FilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  // After a seek, until the graph runs, the position is the seek target: what the renderers took
  // in while cueing is ahead of it.
  if (!streamRan_ && state_ != State_Running) {
    *pCurrent = position_;
    return S_OK;
  }
  // With a clock, the position follows the stream time (counted in media time).
  LONGLONG start = 0;
  if (clock_ && state_ != State_Stopped && SUCCEEDED(ToMediaTime(position_, &start))) {
    // While paused the clock goes on, so the stream time saved at the pause is used instead.
    REFERENCE_TIME stream = state_ == State_Running ? ClockNow() - start_ : pausedAt_;
    // Negative until the start delay has passed; the position then holds at its starting point.
    if (stream < 0) stream = 0;
    // From position 100,000,000 (10 s), a stream time of 30,000,000 at rate 2.0 gives 160,000,000
    // (16 s).
    LONGLONG pos = start + LONGLONG(double(stream) * rate_);
    LONGLONG stop = 0;
    // Keeps the clock from carrying the position past the stop time. If the stop position cannot
    // be had, there is no limit.
    if (SUCCEEDED(GetStopPosition(&stop)) && SUCCEEDED(ToMediaTime(stop, &stop)) && pos > stop) pos = stop;
    return FromMediaTime(pos, pCurrent);
  }
  // Reached without a clock, when stopped after a run, or when the position does not convert to
  // media time.
  return seekers.front()->GetCurrentPosition(pCurrent);
}

STDMETHODIMP FilterGraph::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                            const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A null format stands for the one in use, which is how ToMediaTime and FromMediaTime call this.
  // Equal formats need no renderer, so media time works in a graph without any.
  GUID to = pTargetFormat ? *pTargetFormat : timeFormat_;
  GUID from = pSourceFormat ? *pSourceFormat : timeFormat_;
  if (to == from) {
    *pTarget = Source;
    return S_OK;
  }
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  return seekers.front()->ConvertTimeFormat(pTarget, &to, Source, &from);
}

STDMETHODIMP FilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  DWORD curPos = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopPos = dwStopFlags & AM_SEEKING_PositioningBitsMask;
  if ((curPos && !pCurrent) || (stopPos && !pStop)) return E_POINTER;
  // The lock is released further down while the renderers cue. It is recursive and one unlock
  // undoes one level, so callers must not hold it themselves; SetRate lets go of it first.
  std::unique_lock<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  bool wasRunning = state_ == State_Running;
  // The renderers are moved while paused. This also saves the stream time, so that a call that
  // changes just the stop position can go on from there.
  if (wasRunning) PauseLocked();
  HRESULT hr = S_OK;
  LONGLONG cur = pCurrent ? *pCurrent : 0, stop = pStop ? *pStop : 0;
  for (size_t i = 0; i < seekers.size(); ++i) {
    // Fresh copies for each renderer: one that writes a time back must not change the request the
    // next one gets.
    LONGLONG c = cur, s = stop;
    HRESULT h = seekers[i]->SetPositions(curPos ? &c : nullptr, dwCurrentFlags, stopPos ? &s : nullptr, dwStopFlags);
    // The first failure is kept, but the remaining renderers are still asked.
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
    if (i == 0) {
      if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent) *pCurrent = c;
      if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop) *pStop = s;
    }
  }
  if (SUCCEEDED(hr) && curPos) {
    LONGLONG now = 0;
    // An absolute target is known already. For a relative move the first renderer is asked where
    // it landed, with the old position as the fallback.
    if (curPos == AM_SEEKING_AbsolutePositioning)
      now = cur;
    else if (FAILED(seekers.front()->GetCurrentPosition(&now)))
      now = position_;
    // A time past the end lands at the end, as the sources place it: the position is the one
    // their samples count from.
    LONGLONG duration = 0;
    // With a duration of 600,000,000 (60 s), a seek to 900,000,000 is recorded as 600,000,000. An
    // unknown or zero duration sets no limit.
    if (now > 0 && SUCCEEDED(GetDuration(&duration)) && duration > 0 && now > duration) now = duration;
    // These three change together: the target becomes the position at stream time 0, the next run
    // starts from stream time 0, and until then GetCurrentPosition reports the target.
    position_ = now;
    pausedAt_ = 0;
    streamRan_ = false;
    // A seek starts the stream anew: completions of the old segment no longer count.
    events_.ResetCompletion(false);
  }
  // This seek's own number. Public state changes and other seeks raise calls_ further, while the
  // internal pause above does not. If this is 7 and Stop arrives during the wait, calls_ is 8 and
  // the graph is not run again.
  const uint64_t seek = ++calls_;
  if (wasRunning && SUCCEEDED(hr) && curPos) {
    // Run again once the renderers hold the first picture of the new position: run at once, the
    // clock would be far ahead of it by the time decoding from the key frame ends, and the
    // renderers would drop the pictures sought as late.
    g.unlock();
    FILTER_STATE st;
    // The result is ignored: when the time is up the graph runs again even if a renderer has not
    // cued.
    StateOf(kSeekCueTimeoutMs, &st);
    g.lock();
    // Stopped, paused or seeked again meanwhile: that call decides.
    if (seek != calls_ || state_ != State_Paused) return hr;
  }
  // Also reached without waiting when the seek failed or just the stop position changed; the graph
  // then resumes from the stream time saved at the pause.
  if (wasRunning) RunLocked(0, false);
  return hr;
}

STDMETHODIMP FilterGraph::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  HRESULT hr = S_OK;
  // Either pointer may be null and is then skipped. The stop position is not asked for once the
  // current one has failed.
  if (pCurrent) hr = GetCurrentPosition(pCurrent);
  if (SUCCEEDED(hr) && pStop) hr = GetStopPosition(pStop);
  return hr;
}

STDMETHODIMP FilterGraph::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  return seekers.front()->GetAvailable(pEarliest, pLatest);
}

STDMETHODIMP FilterGraph::SetRate(double dRate) {
  if (dRate == 0.0) return E_INVALIDARG;
  std::unique_lock<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  // A new rate while the graph streams goes on from where the stream is: the sources start a
  // new segment there at the new rate, as after a seek. Without it the position would be the
  // stream time so far at the new rate, and the samples already timed at the old one.
  // Sources that do not position (a DVD navigator) go on from there themselves.
  LONGLONG now = 0;
  DWORD caps = 0;
  // The position is read before rate_ changes, since GetCurrentPosition multiplies the stream time
  // by it.
  const bool restart = dRate != rate_ && state_ != State_Stopped && SUCCEEDED(GetCapabilities(&caps)) &&
                       (caps & AM_SEEKING_CanSeekAbsolute) && SUCCEEDED(GetCurrentPosition(&now));
  for (size_t i = 0; i < seekers.size(); ++i) {
    HRESULT hr = seekers[i]->SetRate(dRate);
    if (FAILED(hr)) {
      // Renderers that took the new rate go back to the old one, which rate_ still holds.
      for (size_t k = 0; k < i; ++k) seekers[k]->SetRate(rate_);
      return hr;
    }
  }
  rate_ = dRate;
  if (restart) {
    // Without the lock: the seek waits for the renderers to cue.
    g.unlock();
    // Makes the present position the new starting point. Going from rate 1 to 2 at 10 s, the
    // position 3 s later is 10 + 3 * 2 = 16 s; without the restart it would be 13 * 2 = 26 s.
    SetPositions(&now, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  return S_OK;
}

STDMETHODIMP FilterGraph::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pdRate = rate_;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto seekers = Seekers();
  if (seekers.empty()) return E_NOTIMPL;
  LONGLONG best = 0;
  for (auto& s : seekers) {
    LONGLONG p = 0;
    // The largest preroll counts, so the renderer that needs most is covered. One that fails is
    // passed over, and 0 is the answer if none replies.
    if (SUCCEEDED(s->GetPreroll(&p))) best = std::max(best, p);
  }
  *pllPreroll = best;
  return S_OK;
}

// ---- positions in seconds ----

HRESULT FilterGraph::ToMediaTime(LONGLONG value, LONGLONG* out) {
  return ConvertTimeFormat(out, &TIME_FORMAT_MEDIA_TIME, value, nullptr);
}

HRESULT FilterGraph::FromMediaTime(LONGLONG value, LONGLONG* out) {
  return ConvertTimeFormat(out, nullptr, value, &TIME_FORMAT_MEDIA_TIME);
}

namespace {
constexpr double kUnits = 10000000.0;  // 100-ns units in a second
REFTIME Seconds(LONGLONG t) { return REFTIME(t) / kUnits; }
LONGLONG Units(REFTIME s) { return LONGLONG(std::llround(s * kUnits)); }
}  // namespace

STDMETHODIMP FilterGraph::get_Duration(REFTIME* plength) {
  if (!plength) return E_POINTER;
  LONGLONG v = 0, t = 0;
  HRESULT hr = GetDuration(&v);
  // The value comes in the format in use and has to become media time before it can be turned into
  // seconds. On failure the caller's variable is left alone. The other getters in seconds work the
  // same way.
  if (SUCCEEDED(hr)) hr = ToMediaTime(v, &t);
  if (SUCCEEDED(hr)) *plength = Seconds(t);
  return hr;
}

STDMETHODIMP FilterGraph::put_CurrentPosition(REFTIME llTime) {
  LONGLONG v = 0;
  // The reverse path: seconds to media time, then to the format in use, which SetPositions
  // expects.
  HRESULT hr = FromMediaTime(Units(llTime), &v);
  if (FAILED(hr)) return hr;
  return SetPositions(&v, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

STDMETHODIMP FilterGraph::get_CurrentPosition(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG v = 0, t = 0;
  HRESULT hr = GetCurrentPosition(&v);
  if (SUCCEEDED(hr)) hr = ToMediaTime(v, &t);
  if (SUCCEEDED(hr)) *pllTime = Seconds(t);
  return hr;
}

STDMETHODIMP FilterGraph::get_StopTime(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG v = 0, t = 0;
  HRESULT hr = GetStopPosition(&v);
  if (SUCCEEDED(hr)) hr = ToMediaTime(v, &t);
  if (SUCCEEDED(hr)) *pllTime = Seconds(t);
  return hr;
}

STDMETHODIMP FilterGraph::put_StopTime(REFTIME llTime) {
  LONGLONG v = 0;
  HRESULT hr = FromMediaTime(Units(llTime), &v);
  if (FAILED(hr)) return hr;
  // With no positioning bits for the current position, SetPositions leaves position_ as it is, and
  // a running graph is paused and run again without the wait for cueing.
  return SetPositions(nullptr, AM_SEEKING_NoPositioning, &v, AM_SEEKING_AbsolutePositioning);
}

STDMETHODIMP FilterGraph::get_PrerollTime(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG v = 0, t = 0;
  HRESULT hr = GetPreroll(&v);
  if (SUCCEEDED(hr)) hr = ToMediaTime(v, &t);
  if (SUCCEEDED(hr)) *pllTime = Seconds(t);
  return hr;
}

// The preroll is the filters' own property; the graph cannot set it.
STDMETHODIMP FilterGraph::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::put_Rate(double dRate) { return SetRate(dRate); }
STDMETHODIMP FilterGraph::get_Rate(double* pdRate) { return GetRate(pdRate); }

STDMETHODIMP FilterGraph::CanSeekForward(LONG* pCanSeekForward) {
  if (!pCanSeekForward) return E_POINTER;
  DWORD caps = 0;
  HRESULT hr = GetCapabilities(&caps);
  if (FAILED(hr)) return hr;
  *pCanSeekForward = (caps & AM_SEEKING_CanSeekForwards) ? OATRUE : OAFALSE;
  return S_OK;
}

STDMETHODIMP FilterGraph::CanSeekBackward(LONG* pCanSeekBackward) {
  if (!pCanSeekBackward) return E_POINTER;
  DWORD caps = 0;
  HRESULT hr = GetCapabilities(&caps);
  if (FAILED(hr)) return hr;
  *pCanSeekBackward = (caps & AM_SEEKING_CanSeekBackwards) ? OATRUE : OAFALSE;
  return S_OK;
}

// ---- site ----

STDMETHODIMP FilterGraph::SetSite(IUnknown* pUnkSite) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The new site gets its reference before the old one is released. A null site clears it.
  site_ = Ref<IUnknown>(pUnkSite);
  return S_OK;
}

STDMETHODIMP FilterGraph::GetSite(REFIID riid, void** ppvSite) {
  if (!ppvSite) return E_POINTER;
  *ppvSite = nullptr;
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!site_) return E_FAIL;
  return site_->QueryInterface(riid, ppvSite);
}

STDMETHODIMP FilterGraph::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  Ref<IServiceProvider> sp;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Copied under the lock and called after its release, so the site's service code may reach the
    // graph from another thread. The reference in sp keeps the site alive if SetSite replaces it
    // meanwhile.
    sp = site_.query<IServiceProvider>();
  }
  if (!sp) return E_NOINTERFACE;
  return sp->QueryService(guidService, riid, ppvObject);
}

}  // namespace zrgraph
