// The filter graph manager (CLSID_FilterGraph) and the system reference clock
// (CLSID_SystemClock): private declarations shared by the graph*.cpp files.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dshow.h>
#include <oleauto.h>
#include <zr_filtermerit.h>


namespace zrgraph {

// A counted interface pointer, small and local to the graph code.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : p_(p) { if (p_) p_->AddRef(); }  // NOLINT: takes its own reference
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~Ref() { if (p_) p_->Release(); }
  Ref& operator=(const Ref& o) {
    Ref t(o);
    std::swap(p_, t.p_);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The place for an out parameter; drops what is held first.
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Hands the reference out.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  template <class Q>
  Ref<Q> query() const {
    Ref<Q> q;
    if (p_) p_->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(q.put()));
    return q;
  }

 private:
  T* p_ = nullptr;
};

// ---- pin and filter helpers (graph_util.cpp) ----
PIN_DIRECTION PinDirection(IPin* pin);
Ref<IBaseFilter> PinFilter(IPin* pin);
Ref<IPin> ConnectedPeer(IPin* pin);
std::vector<Ref<IPin>> FilterPins(IBaseFilter* filter);
// Pins of one direction; only unconnected ones when asked.
std::vector<Ref<IPin>> FilterPins(IBaseFilter* filter, PIN_DIRECTION dir, bool unconnectedOnly);
// The free output pins rendering follows by itself: those named with a leading '~' are left.
std::vector<Ref<IPin>> RenderablePins(IBaseFilter* filter);
bool SameObject(IUnknown* a, IUnknown* b);
// The (major, subtype) pairs a pin offers, at most `max`.
std::vector<GUID> PinTypePairs(IPin* pin, size_t max);
void FreeMediaTypeFields(AM_MEDIA_TYPE& mt);
// A renderer: says so through IAMFilterMiscFlags, or has input pins and no output pins.
bool IsRenderer(IBaseFilter* filter);
// A renderer that a stream reaches: one whose EC_COMPLETE the graph waits for.
bool ReportsCompletion(IBaseFilter* filter);
std::u16string GuidString(REFGUID g);
bool ParseGuid(const std::u16string& text, GUID* out);
std::string Utf8(const std::u16string& s);

// ---- file URLs (graph_url.cpp) ----
// The path a "file:" URL names ("file:///a/b%20c", "file://localhost/a/b%20c", "file:/a/b%20c"
// give "/a/b c"; a query or fragment is dropped). HRESULT_FROM_WIN32(ERROR_BAD_NETPATH) for
// another host, HRESULT_FROM_WIN32(ERROR_INVALID_NAME) for no absolute path, a NUL (escaped or not) or
// bytes that are not UTF-8, E_INVALIDARG for another scheme.
HRESULT FileUrlToPath(const std::u16string& url, std::u16string* path);

// ---- the event queue (graph_events.cpp) ----
class EventQueue {
 public:
  EventQueue();
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // From filters (any thread).
  HRESULT Notify(LONG code, LONG_PTR p1, LONG_PTR p2);
  // Queues an event the graph itself raises, bypassing default handling.
  void Post(LONG code, LONG_PTR p1, LONG_PTR p2);

  HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout);
  HRESULT WaitForCompletion(LONG msTimeout, LONG* code);
  HRESULT CancelDefaultHandling(LONG code);
  HRESULT RestoreDefaultHandling(LONG code);
  HANDLE Handle() const { return ready_; }
  HRESULT SetNotifyWindow(HWND hwnd, UINT msg, LONG_PTR instance);
  HRESULT SetNotifyFlags(LONG flags);
  LONG NotifyFlags();

  // Starts a new run: `renderers` must each report EC_COMPLETE before the graph does (those
  // that already did since the stream started count as done).
  void BeginRun(const std::vector<IUnknown*>& renderers);
  // A renderer left the running graph: the graph no longer waits for it.
  void ForgetRenderer(IUnknown* identity);
  // Stopped (or seeked): forget the completions seen so far.
  void ResetCompletion(bool stopped);

  static void FreeParams(LONG code, LONG_PTR p1, LONG_PTR p2);

 private:
  struct Event {
    LONG code;
    LONG_PTR p1, p2;
  };
  void PushLocked(LONG code, LONG_PTR p1, LONG_PTR p2);
  static bool HasDefaultHandling(LONG code);

  std::mutex lock_;
  std::deque<Event> queue_;
  HANDLE ready_ = nullptr;     // manual reset: set while the queue holds events
  HANDLE complete_ = nullptr;  // manual reset: set once a completion event was queued
  LONG completeCode_ = 0;
  std::set<LONG> cancelled_;
  HWND hwnd_ = nullptr;
  UINT msg_ = 0;
  LONG_PTR instance_ = 0;
  LONG flags_ = 0;
  bool running_ = false;
  std::vector<IUnknown*> pending_;  // identities of the renderers still to report EC_COMPLETE
  // Identities of the renderers that reported EC_COMPLETE since the stream (re)started, also
  // while paused before a run: a later run does not wait for them again.
  std::vector<IUnknown*> done_;
  HRESULT completeStatus_ = S_OK;
};

class FilterGraph;

// IBasicAudio, IBasicVideo2 and IVideoWindow of the graph: each call goes to the first
// filter (renderers first) that implements the interface.
class GraphForwarders : public IBasicAudio, public IBasicVideo2, public IVideoWindow {
 public:
  explicit GraphForwarders(FilterGraph* graph) : graph_(graph) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

#define ZR_FWD_DECL(iface, name, params, args) STDMETHODIMP name params override;
#include "graph_forward.h"
#undef ZR_FWD_DECL

 private:
  template <class I>
  Ref<I> Find();
  FilterGraph* graph_;
};

class FilterGraph : public IFilterGraph2,
                    public IMediaControl,
                    public IMediaEventEx,
                    public IMediaEventSink,
                    public IMediaFilter,
                    public IMediaSeeking,
                    public IMediaPosition,
                    public IObjectWithSite,
                    public IServiceProvider {
 public:
  FilterGraph();
  virtual ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IDispatch (shared by IMediaControl, IMediaEventEx, IMediaPosition): no type information.
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
  STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Reconnect(IPin* ppin) override;
  STDMETHODIMP Disconnect(IPin* ppin) override;
  STDMETHODIMP SetDefaultSyncSource() override;
  // IGraphBuilder
  STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
  STDMETHODIMP Render(IPin* ppinOut) override;
  STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
  STDMETHODIMP Abort() override;
  STDMETHODIMP ShouldOperationContinue() override;
  // IFilterGraph2
  STDMETHODIMP AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                         IBaseFilter** ppFilter) override;
  STDMETHODIMP ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

  // IMediaControl (Stop and Pause also serve IMediaFilter)
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
  STDMETHODIMP RenderFile(BSTR strFilename) override;
  STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
  STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override;
  STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override;
  STDMETHODIMP StopWhenReady() override;

  // IMediaEvent(Ex)
  STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
  STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
  STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
  STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
  STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override;
  STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override;
  // IMediaEventSink
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

  // IMediaFilter
  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // IMediaPosition
  STDMETHODIMP get_Duration(REFTIME* plength) override;
  STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
  STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
  STDMETHODIMP put_StopTime(REFTIME llTime) override;
  STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
  STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
  STDMETHODIMP put_Rate(double dRate) override;
  STDMETHODIMP get_Rate(double* pdRate) override;
  STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
  STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* pUnkSite) override;
  STDMETHODIMP GetSite(REFIID riid, void** ppvSite) override;
  // IServiceProvider
  STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppvObject) override;

  // The filters in state-change order: every filter before those upstream of it.
  std::vector<Ref<IBaseFilter>> FiltersDownstreamFirst();

 private:
  struct Entry {
    Ref<IBaseFilter> filter;
    std::u16string name;
  };
  IUnknown* Unknown() { return static_cast<IFilterGraph2*>(this); }
  bool InGraphLocked(IBaseFilter* f) const;
  bool PinInGraphLocked(IPin* pin) const;
  std::u16string UniqueNameLocked(LPCWSTR wanted, bool* renamed) const;
  HRESULT RemoveFilterLocked(IBaseFilter* f);
  HRESULT ConnectDirectLocked(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt);
  // Intelligent connect and render.
  Ref<IAMGraphBuilderCallback> Callback();
  // The site's merits for this graph (zr_filtermerit.h), or none.
  Ref<IZrFilterMeritPolicy> MeritPolicy();
  HRESULT Candidates(IPin* out, std::vector<Ref<IMoniker>>* monikers);
  HRESULT AddCandidate(IMoniker* moniker, Ref<IBaseFilter>* filter);
  HRESULT ConnectVia(IPin* out, IPin* in, int depth);
  HRESULT RenderPin(IPin* out, int depth);
  // The registered filters for `out`, by merit: each is added and connected in turn, and `onward`
  // goes on from it; the first that succeeds stays. Otherwise `failure`, or "file too short" when a
  // parser took the stream and found no media in it.
  HRESULT TryRegisteredFilters(IPin* out, HRESULT failure, const std::function<HRESULT(IBaseFilter*)>& onward);
  HRESULT RenderOutputs(IBaseFilter* filter, int depth, bool* partial);
  // The source filter for a file name or URL, the type it gets and the name it loads (the path
  // of a file URL that no registered protocol handler takes).
  HRESULT ChooseSource(const std::u16string& file, CLSID* clsid, GUID* major, GUID* sub, std::u16string* load);
  // State changes.
  HRESULT PauseLocked();
  HRESULT RunLocked(REFERENCE_TIME tStart, bool useStart);
  HRESULT StopLocked();
  HRESULT StateOf(DWORD msTimeout, FILTER_STATE* state);
  REFERENCE_TIME ClockNow();
  std::vector<Ref<IMediaSeeking>> Seekers();
  HRESULT LongestOfSeekers(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*get)(LONGLONG*), LONGLONG* out);
  HRESULT ToMediaTime(LONGLONG value, LONGLONG* out);
  HRESULT FromMediaTime(LONGLONG value, LONGLONG* out);

  friend class GraphForwarders;

  LONG refs_ = 1;
  std::recursive_mutex lock_;
  std::vector<Entry> filters_;
  FILTER_STATE state_ = State_Stopped;
  Ref<IReferenceClock> clock_;
  bool clockChosen_ = false;
  REFERENCE_TIME start_ = 0;       // clock time of stream time 0
  REFERENCE_TIME pausedAt_ = 0;    // stream time when the graph was paused from running
  std::atomic<bool> abort_{false};
  bool existingOnly_ = false;  // RenderEx: only renderers already in the graph
  HANDLE log_ = nullptr;
  GUID timeFormat_;
  double rate_ = 1.0;
  LONGLONG position_ = 0;  // position at stream time 0, in the time format in use
  bool streamRan_ = true;  // the graph ran since the last seek (or was never seeked)
  uint64_t calls_ = 0;     // state changes and seeks asked for: a seek that waits sees whether one came
  Ref<IUnknown> site_;
  EventQueue events_;
  GraphForwarders forwarders_;
};

// The system reference clock on the platform clock.
class SystemClock : public IReferenceClock {
 public:
  SystemClock();
  virtual ~SystemClock();
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pdwAdviseCookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

 private:
  struct Advise {
    DWORD_PTR cookie;
    REFERENCE_TIME due;
    REFERENCE_TIME period;  // 0: once
    HANDLE handle;
  };
  static REFERENCE_TIME Now();
  void EnsureThread();
  void ThreadMain();

  LONG refs_ = 1;
  std::mutex lock_;
  std::vector<Advise> advises_;
  DWORD_PTR nextCookie_ = 1;
  REFERENCE_TIME last_ = 0;
  HANDLE wake_ = nullptr;
  HANDLE thread_ = nullptr;
  bool quit_ = false;
};

}  // namespace zrgraph
