// Small filters, a filter registry and a graph-builder callback written directly on the
// DirectShow interfaces, for the filter graph manager's tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dshow.h>
#include <oleauto.h>

namespace gt {

// Supplies COM objects in plain C++ from which graph tests build a scene: filters with pins,
// enumerators, a mapper with its monikers, class factories and callbacks. A test makes filters
// with the Make functions or lists recipes in Registry, from which TestMapper serves monikers that
// create filters when bound. Objects start with one reference that belongs to their creator,
// except pins, which borrow the count of their filter. This counter follows the TestFilter objects
// alive, so a test can check that all were released.
inline std::atomic<int> g_liveFilters{0};

// The graph classes come from the DirectShow library's class table; asking it directly also
// makes sure the library is loaded (and so its classes registered in the process).
inline HRESULT GraphClassFromLibrary(REFCLSID clsid, REFIID riid, void** ppv) {
  IClassFactory* factory = nullptr;
  HRESULT hr = DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  return hr;
}

// A shared, ordered log of what the filters were asked to do ("Name:Run").
struct Log {
  std::mutex lock;
  std::vector<std::string> lines;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(s);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    // The swap empties the log, so each Take returns only what was added since the one before.
    out.swap(lines);
    return out;
  }
};

// Cuts each UTF-16 unit down to one char, so only ASCII text comes through unchanged.
inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The result has no format block and no attached object, so a plain struct copy is complete and
// there is nothing inside it to free. The pins rely on this when they store and return types by
// assignment.
inline AM_MEDIA_TYPE MakeType(REFGUID major, REFGUID sub) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = major;
  mt.subtype = sub;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
  mt.formattype = FORMAT_None;
  return mt;
}

struct Pair {
  // A sub of GUID_NULL acts as a wildcard wherever a pin or the mapper compares types.
  GUID major, sub;
};

class TestFilter;

class TestPin : public IPin {
 public:
  // The owner is stored without a reference: the filter owns its pins, and a counted pointer back
  // would keep it alive forever.
  TestPin(TestFilter* owner, PIN_DIRECTION dir, std::u16string name, std::vector<Pair> types)
      : owner_(owner), dir_(dir), name_(std::move(name)), types_(std::move(types)) {}
  virtual ~TestPin() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
      *ppv = static_cast<IPin*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // The wildcard works on the pin's side only. A pin listing {video, GUID_NULL} takes video of any
  // subtype, but a proposed type with a null subtype doesn't match a pin that lists a specific
  // one.
  bool Accepts(const AM_MEDIA_TYPE* mt) const {
    if (!mt) return false;
    for (const Pair& p : types_)
      if (p.major == mt->majortype && (p.sub == GUID_NULL || p.sub == mt->subtype)) return true;
    return false;
  }

  STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* pmt) override {
    if (!receive) return E_POINTER;
    if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    std::vector<AM_MEDIA_TYPE> tries;
    // A type with both GUIDs set is the only candidate, and must be one this pin accepts. With a
    // partial type or none, the pin's own list is tried in order, narrowed only by the major type
    // if one is given.
    if (pmt && pmt->majortype != GUID_NULL && pmt->subtype != GUID_NULL) {
      if (!Accepts(pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
      tries.push_back(MakeType(pmt->majortype, pmt->subtype));
    } else {
      for (const Pair& p : types_)
        if (!pmt || pmt->majortype == GUID_NULL || pmt->majortype == p.major) tries.push_back(MakeType(p.major, p.sub));
    }
    for (auto& t : tries) {
      // The receiving pin decides first, and this end records the link only after its S_OK. A
      // refused candidate therefore leaves this pin unconnected and the next one can be tried.
      if (receive->ReceiveConnection(this, &t) == S_OK) {
        peer_ = receive;
        peer_->AddRef();
        mt_ = t;
        return S_OK;
      }
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override {
    if (!connector || !pmt) return E_POINTER;
    if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (!Accepts(pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = connector;
    // Counting the peer pin counts the peer's filter. Two connected filters thus keep each other
    // alive until the pins are disconnected.
    peer_->AddRef();
    mt_ = MakeType(pmt->majortype, pmt->subtype);
    return S_OK;
  }
  // Clears this end only; the other pin keeps its link until its own Disconnect is called. S_FALSE
  // reports that there was nothing to undo.
  STDMETHODIMP Disconnect() override {
    if (!peer_) return S_FALSE;
    peer_->Release();
    peer_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP ConnectedTo(IPin** pp) override {
    if (!pp) return E_POINTER;
    *pp = peer_;
    // The output has already been set to null at this point, so a caller that ignores the error
    // doesn't read a stale pointer.
    if (!peer_) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override {
    if (!pmt) return E_POINTER;
    if (!peer_) return VFW_E_NOT_CONNECTED;
    *pmt = mt_;
    return S_OK;
  }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* d) override {
    if (!d) return E_POINTER;
    *d = dir_;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR* id) override {
    if (!id) return E_POINTER;
    // Room for the terminating zero is included: "Out" needs (3 + 1) * 2 = 8 bytes. The caller
    // frees the block with CoTaskMemFree.
    size_t bytes = (name_.size() + 1) * sizeof(char16_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::copy(name_.c_str(), name_.c_str() + name_.size() + 1, *id);
    return S_OK;
  }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override { return Accepts(pmt) ? S_OK : S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** pp) override;
  // By DirectShow convention, E_NOTIMPL here means that every input pin of the filter is linked to
  // every output pin.
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  // These pins carry no samples, so the streaming calls from here on merely succeed.
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  IPin* peer() const { return peer_; }
  const AM_MEDIA_TYPE& type() const { return mt_; }
  const std::vector<Pair>& types() const { return types_; }

 private:
  TestFilter* owner_;
  PIN_DIRECTION dir_;
  std::u16string name_;
  std::vector<Pair> types_;
  IPin* peer_ = nullptr;
  AM_MEDIA_TYPE mt_{};
};

class TypeEnum : public IEnumMediaTypes {
 public:
  // Works on its own copy of the list, so the enumerator stays valid after the pin that made it is
  // gone.
  explicit TypeEnum(std::vector<Pair> types, size_t pos = 0) : types_(std::move(types)), pos_(pos) {}
  virtual ~TypeEnum() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) {
      *ppv = static_cast<IEnumMediaTypes*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Each returned type is a separate block that the caller frees with CoTaskMemFree. With two
  // types left, Next(3) hands out both, sets fetched to 2 and returns S_FALSE.
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && pos_ < types_.size()) {
      auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      *mt = MakeType(types_[pos_].major, types_[pos_].sub);
      ++pos_;
      out[n++] = mt;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    // The position may move beyond the end: with two types, Skip(3) leaves it at 3 and returns
    // S_FALSE, after which Next finds nothing until Reset.
    pos_ += n;
    return pos_ <= types_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** pp) override {
    *pp = new TypeEnum(types_, pos_);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<Pair> types_;
  size_t pos_;
};

inline STDMETHODIMP TestPin::EnumMediaTypes(IEnumMediaTypes** pp) {
  if (!pp) return E_POINTER;
  // Input pins that take any subtype offer nothing specific.
  std::vector<Pair> offered;
  // An output pin offers its whole list, wildcards included; an input pin listing only {video,
  // GUID_NULL} yields an empty enumerator.
  for (const Pair& p : types_)
    if (dir_ == PINDIR_OUTPUT || p.sub != GUID_NULL) offered.push_back(p);
  *pp = new TypeEnum(offered);
  return S_OK;
}

class PinEnum : public IEnumPins {
 public:
  PinEnum(std::vector<IPin*> pins, size_t pos = 0) : pins_(std::move(pins)), pos_(pos) {
    // A pin's reference is its filter's reference, so an enumerator that is still open keeps the
    // filter alive.
    for (IPin* p : pins_) p->AddRef();
  }
  virtual ~PinEnum() {
    for (IPin* p : pins_) p->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPins) {
      *ppv = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Next(ULONG count, IPin** out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && pos_ < pins_.size()) {
      // The enumerator keeps its own reference, so the caller gets an additional one and must
      // release it.
      out[n] = pins_[pos_++];
      out[n++]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    pos_ += n;
    return pos_ <= pins_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** pp) override {
    *pp = new PinEnum(pins_, pos_);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<IPin*> pins_;
  size_t pos_;
};

// A filter with the pins it is given. It logs state changes, can hold back its pause (GetState
// answers VFW_S_STATE_INTERMEDIATE until Cue), and reports EC_COMPLETE on request.
class TestFilter : public IBaseFilter {
 public:
  TestFilter(std::string name, Log* log = nullptr, CLSID clsid = GUID_NULL)
      : name_(std::move(name)), log_(log), clsid_(clsid) {
    ++g_liveFilters;
    // Manual-reset and initially set: the filter counts as cued until a held Pause or Uncue clears
    // the event.
    cued_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }
  virtual ~TestFilter() {
    // Drops the references that the pins hold on their peers' filters.
    for (auto& p : pins_) p->Disconnect();
    if (clock_) clock_->Release();
    CloseHandle(cued_);
    --g_liveFilters;
  }

  TestPin* AddPin(PIN_DIRECTION dir, std::u16string name, std::vector<Pair> types) {
    // The pins are allocated one by one, so the returned pointer stays valid when the vector
    // grows. It is borrowed, and lives as long as the filter.
    pins_.push_back(std::make_unique<TestPin>(this, dir, std::move(name), std::move(types)));
    return pins_.back().get();
  }
  // Pins are numbered in the order they were added. The index isn't checked and must be below the
  // number of pins.
  TestPin* pin(size_t i) { return pins_[i].get(); }
  const std::string& name() const { return name_; }
  IFilterGraph* graph() const { return graph_; }
  const std::u16string& joinedName() const { return joinedName_; }
  int joins() const { return joins_; }
  REFERENCE_TIME runStart() const { return runStart_; }
  IReferenceClock* clock() const { return clock_; }
  // Pause completes only after Cue.
  void HoldPause() { hold_ = true; }
  // The event stays set until Uncue, or until the next held Pause from the stopped state.
  void Cue() { SetEvent(cued_); }
  // Loses its cue, as a renderer flushed by a seek does.
  void Uncue() { ResetEvent(cued_); }
  // Reports the end of its stream to the graph, as a renderer does.
  void SendComplete() {
    // Outside a graph there is no sink and nothing is sent. The filter's address goes along as the
    // second parameter so the graph can tell which renderer has finished.
    if (sink_) sink_->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }
  void Send(LONG code, LONG_PTR p1, LONG_PTR p2) {
    if (sink_) sink_->Notify(code, p1, p2);
  }

  // Every base interface is answered with the same IBaseFilter pointer, which keeps the IUnknown
  // identity stable. Other ids go to Extra, through which a derived filter adds interfaces; the
  // reference is taken here, so Extra must not take one.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
      *ppv = static_cast<IBaseFilter*>(this);
    else
      *ppv = Extra(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetClassID(CLSID* c) override {
    *c = clsid_;
    return S_OK;
  }
  STDMETHODIMP Stop() override {
    Note("Stop");
    state_ = State_Stopped;
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    Note("Pause");
    // Only a pause from the stopped state loses the cue. Going from running to paused keeps it, so
    // GetState can succeed at once.
    if (hold_ && state_ == State_Stopped) ResetEvent(cued_);
    state_ = State_Paused;
    // A holding filter answers S_FALSE even if it is cued; GetState gives the actual answer.
    return hold_ ? S_FALSE : S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME t) override {
    Note("Run");
    runStart_ = t;
    state_ = State_Running;
    return S_OK;
  }
  STDMETHODIMP GetState(DWORD ms, FILTER_STATE* s) override {
    *s = state_;
    // The state is filled in before the wait, so the caller reads State_Paused even with the
    // intermediate result. The wait lasts at most ms and happens only for a paused filter that
    // holds its pause.
    if (state_ == State_Paused && hold_ && WaitForSingleObject(cued_, ms) != WAIT_OBJECT_0)
      return VFW_S_STATE_INTERMEDIATE;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock* c) override {
    // The new clock is counted before the old one is released, so setting the same clock again
    // can't destroy it in between. Null removes the clock.
    if (c) c->AddRef();
    if (clock_) clock_->Release();
    clock_ = c;
    return S_OK;
  }
  STDMETHODIMP GetSyncSource(IReferenceClock** c) override {
    *c = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins** pp) override {
    std::vector<IPin*> list;
    for (auto& p : pins_) list.push_back(p.get());
    *pp = new PinEnum(list);
    return S_OK;
  }
  STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    std::fill(std::begin(info->achName), std::end(info->achName), 0);
    // At most 127 characters are copied into the zeroed array, which leaves a terminator even for
    // a long name.
    std::copy(joinedName_.begin(), joinedName_.begin() + std::min<size_t>(joinedName_.size(), 127), info->achName);
    info->pGraph = graph_;
    // The caller receives a counted graph pointer and must release it.
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* g, LPCWSTR name) override {
    // Counts leaving as well as joining, because a graph removes a filter by calling this with a
    // null graph.
    ++joins_;
    // Held without a reference: the graph counts its filters, and counting back would form a
    // cycle.
    graph_ = g;
    joinedName_ = name ? std::u16string(name) : std::u16string();
    // Cleared first, so that a filter that has left its graph no longer sends events to it.
    sink_ = nullptr;
    if (g && SUCCEEDED(g->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink_))))
      sink_->Release();  // the graph outlives its filters' membership: no counted reference
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

 protected:
  virtual void* Extra(REFIID) { return nullptr; }
  void Note(const char* what) {
    // Writes entries such as "src:Run"; a filter made without a log stays silent.
    if (log_) log_->Add(name_ + ":" + what);
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::string name_;
  Log* log_;
  CLSID clsid_;
  std::vector<std::unique_ptr<TestPin>> pins_;
  IFilterGraph* graph_ = nullptr;
  IMediaEventSink* sink_ = nullptr;
  std::u16string joinedName_;
  int joins_ = 0;
  FILTER_STATE state_ = State_Stopped;
  // The value -1 marks a filter that hasn't been run, as opposed to one run with a start time of
  // 0.
  REFERENCE_TIME runStart_ = -1;
  IReferenceClock* clock_ = nullptr;
  bool hold_ = false;
  HANDLE cued_;
};

// Pins have no count of their own: a reference to a pin is a reference to its filter. The
// definitions stand here because they need the complete TestFilter.
inline STDMETHODIMP_(ULONG) TestPin::AddRef() { return owner_->AddRef(); }
inline STDMETHODIMP_(ULONG) TestPin::Release() { return owner_->Release(); }
inline STDMETHODIMP TestPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = owner_;
  // The filter pointer is handed out counted, so whoever asks for pin info must release it.
  owner_->AddRef();
  info->dir = dir_;
  std::fill(std::begin(info->achName), std::end(info->achName), 0);
  std::copy(name_.begin(), name_.begin() + std::min<size_t>(name_.size(), 127), info->achName);
  return S_OK;
}

// A renderer that answers IMediaSeeking (and optionally IBasicAudio) with recorded values.
class SeekingRenderer : public TestFilter, public IMediaSeeking, public IBasicAudio {
 public:
  SeekingRenderer(std::string name, Log* log, LONGLONG duration, DWORD caps, bool audio = false)
      : TestFilter(std::move(name), log), duration_(duration), caps_(caps), audio_(audio) { stop_ = duration; }

  // IUnknown is inherited through three interfaces. These overrides send all of them to the single
  // count and lookup in TestFilter.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TestFilter::QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return TestFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestFilter::Release(); }

  STDMETHODIMP GetCapabilities(DWORD* c) override {
    *c = caps_;
    return S_OK;
  }
  STDMETHODIMP CheckCapabilities(DWORD* c) override {
    *c &= caps_;
    return S_OK;
  }
  STDMETHODIMP IsFormatSupported(const GUID* f) override {
    return *f == TIME_FORMAT_MEDIA_TIME || *f == TIME_FORMAT_FRAME ? S_OK : S_FALSE;
  }
  STDMETHODIMP QueryPreferredFormat(GUID* f) override {
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  STDMETHODIMP GetTimeFormat(GUID* f) override {
    *f = format_;
    return S_OK;
  }
  STDMETHODIMP IsUsingTimeFormat(const GUID* f) override { return *f == format_ ? S_OK : S_FALSE; }
  STDMETHODIMP SetTimeFormat(const GUID* f) override {
    // Media time and frames are accepted; a refused format leaves the current one in place.
    if (IsFormatSupported(f) != S_OK) return E_INVALIDARG;
    format_ = *f;
    return S_OK;
  }
  // Frames are 40 ms.
  STDMETHODIMP GetDuration(LONGLONG* d) override {
    *d = format_ == TIME_FORMAT_FRAME ? duration_ / 400000 : duration_;
    return S_OK;
  }
  STDMETHODIMP GetStopPosition(LONGLONG* s) override {
    *s = stop_;
    return S_OK;
  }
  STDMETHODIMP GetCurrentPosition(LONGLONG* c) override {
    *c = current_;
    return S_OK;
  }
  STDMETHODIMP ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) override {
    // One frame is 400000 units, so 25 frames become 10000000, or one second. The other way the
    // division rounds down: 500000 units give frame 1. Equal formats pass through without being
    // checked.
    if (*tf == *sf) *t = s;
    else if (*tf == TIME_FORMAT_MEDIA_TIME && *sf == TIME_FORMAT_FRAME) *t = s * 400000;
    else if (*tf == TIME_FORMAT_FRAME && *sf == TIME_FORMAT_MEDIA_TIME) *t = s / 400000;
    else return E_INVALIDARG;
    return S_OK;
  }
  STDMETHODIMP SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override {
    ++seeks_;
    // The mask strips modifier flags from the positioning mode. Only absolute positions are
    // stored, and a pointer is read only in that case, so it may be null when its position isn't
    // being set. Every call counts as a seek.
    if ((cf & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) current_ = *c;
    if ((sf & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) stop_ = *s;
    return S_OK;
  }
  STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override {
    if (c) *c = current_;
    if (s) *s = stop_;
    return S_OK;
  }
  STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override {
    if (e) *e = 0;
    if (l) *l = duration_;
    return S_OK;
  }
  STDMETHODIMP SetRate(double r) override {
    rate_ = r;
    return S_OK;
  }
  STDMETHODIMP GetRate(double* r) override {
    *r = rate_;
    return S_OK;
  }
  STDMETHODIMP GetPreroll(LONGLONG* p) override {
    *p = 0;
    return S_OK;
  }

  // IBasicAudio derives from IDispatch, so these members must exist; they offer no type
  // information and no calls by name.
  STDMETHODIMP GetTypeInfoCount(UINT* p) override {
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP put_Volume(LONG v) override {
    volume_ = v;
    return S_OK;
  }
  STDMETHODIMP get_Volume(LONG* v) override {
    *v = volume_;
    return S_OK;
  }
  // Accepts a balance but doesn't store it; get_Balance answers 0.
  STDMETHODIMP put_Balance(LONG) override { return S_OK; }
  STDMETHODIMP get_Balance(LONG* b) override {
    *b = 0;
    return S_OK;
  }

  LONGLONG current() const { return current_; }
  // Where the stream upstream has got to (a cue reads ahead of the seek target).
  void set_current(LONGLONG c) { current_ = c; }
  LONGLONG stop() const { return stop_; }
  double rate() const { return rate_; }
  int seeks() const { return seeks_; }
  LONG volume() const { return volume_; }

 protected:
  // Each interface sits at its own address inside the object, and a void pointer carries no type,
  // so the cast must be made here. Without the audio flag, IBasicAudio is refused although the
  // class implements it.
  void* Extra(REFIID riid) override {
    if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(this);
    if (audio_ && riid == IID_IBasicAudio) return static_cast<IBasicAudio*>(this);
    return nullptr;
  }

 private:
  LONGLONG duration_;
  DWORD caps_;
  bool audio_;
  GUID format_ = TIME_FORMAT_MEDIA_TIME;
  LONGLONG current_ = 0, stop_ = 0;
  double rate_ = 1.0;
  int seeks_ = 0;
  LONG volume_ = 0;
};

// ---- a filter registry behind a test filter mapper ----

struct Registered {
  std::u16string name;
  DWORD merit;
  std::vector<Pair> inputs;
  // Returns a new filter whose single reference passes to the caller.
  std::function<TestFilter*()> make;
};

inline std::vector<Registered>& Registry() {
  // One list for the whole process, shared by every file that includes this header. Entries
  // outlast the test that added them unless it removes them.
  static std::vector<Registered> r;
  return r;
}

class NameBag : public IPropertyBag {
 public:
  explicit NameBag(std::u16string name) : name_(std::move(name)) {}
  virtual ~NameBag() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
      *ppv = static_cast<IPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Read(LPCOLESTR prop, VARIANT* v, IErrorLog*) override {
    // The friendly name is the only property available; any other name gives E_INVALIDARG and
    // leaves the variant untouched.
    if (std::u16string(prop) != u"FriendlyName") return E_INVALIDARG;
    v->vt = VT_BSTR;
    // The string is a fresh allocation that the caller frees, typically with VariantClear.
    v->bstrVal = SysAllocString(name_.c_str());
    return S_OK;
  }
  STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
  std::u16string name_;
};

// A moniker for one registered test filter; only what the graph uses is answered.
class TestMoniker : public IMoniker {
 public:
  // Copies the entry, so the moniker goes on working when the registry changes afterwards.
  explicit TestMoniker(const Registered& r) : r_(r) {}
  virtual ~TestMoniker() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMoniker) {
      *ppv = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetClassID(CLSID* c) override {
    *c = CLSID_CDeviceMoniker;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    // Each bind creates a new filter. The query adds the caller's reference and the release drops
    // the creator's, so a filter that lacks the requested interface is destroyed right here.
    TestFilter* f = r_.make();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
  }
  STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (riid != IID_IPropertyBag) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyBag*>(new NameBag(r_.name));
    return S_OK;
  }
  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP IsEqual(IMoniker* m) override { return m == this ? S_OK : S_FALSE; }
  STDMETHODIMP Hash(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  STDMETHODIMP Inverse(IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* out) override {
    // The registered name comes last on purpose: Callback refuses filters by comparing the end of
    // this text.
    std::u16string text = u"@device:sw:test\\" + r_.name;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP IsSystemMoniker(DWORD* s) override {
    *s = MKSYS_NONE;
    return S_FALSE;
  }
  const std::u16string& name() const { return r_.name; }

 private:
  std::atomic<ULONG> refs_{1};
  Registered r_;
};

class MonikerEnum : public IEnumMoniker {
 public:
  // Takes over the references in the list without adding its own, unlike PinEnum; the destructor
  // releases them.
  explicit MonikerEnum(std::vector<IMoniker*> list) : list_(std::move(list)) {}
  virtual ~MonikerEnum() {
    for (IMoniker* m : list_) m->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumMoniker) {
      *ppv = static_cast<IEnumMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Next(ULONG count, IMoniker** out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && pos_ < list_.size()) {
      out[n] = list_[pos_++];
      out[n++]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    pos_ += n;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMoniker**) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<IMoniker*> list_;
  size_t pos_ = 0;
};

// The filter mapper over Registry(): matching by input type, best merit first.
class TestMapper : public IFilterMapper2 {
 public:
  virtual ~TestMapper() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IFilterMapper2) {
      *ppv = static_cast<IFilterMapper2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP UnregisterFilter(const CLSID*, LPCOLESTR, REFCLSID) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterFilter(REFCLSID, LPCWSTR, IMoniker**, const CLSID*, LPCOLESTR, const REGFILTER2*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD dwMerit, BOOL, DWORD cInputTypes,
                                   const GUID* pInputTypes, const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD,
                                   const GUID*, const REGPINMEDIUM*, const CLSID*) override {
    ++queries;
    std::vector<const Registered*> hits;
    for (const Registered& r : Registry()) {
      // The merit is a lower bound and includes equality: a filter registered with exactly dwMerit
      // stays in.
      if (r.merit < dwMerit) continue;
      // Without input types there is nothing to compare, and every filter with enough merit
      // matches.
      bool match = cInputTypes == 0;
      // The types arrive as a flat array of major and subtype pairs: entry i = 1 is read from
      // elements 2 and 3. The search stops at the first matching entry, and a filter is added once
      // however many of its types fit.
      for (DWORD i = 0; i < cInputTypes && !match; ++i)
        for (const Pair& p : r.inputs)
          if (p.major == pInputTypes[2 * i] && (p.sub == GUID_NULL || p.sub == pInputTypes[2 * i + 1])) match = true;
      if (match) hits.push_back(&r);
    }
    // The sort is stable, so filters of equal merit keep their order of registration: merits 1, 5,
    // 5 come out as the second, the third and then the first.
    std::stable_sort(hits.begin(), hits.end(), [](auto* a, auto* b) { return a->merit > b->merit; });
    std::vector<IMoniker*> list;
    for (auto* r : hits) list.push_back(new TestMoniker(*r));
    *ppEnum = new MonikerEnum(std::move(list));
    return S_OK;
  }
  // Shared by all mapper objects, so a test can count lookups made through a mapper that the graph
  // created itself; compare against an earlier reading, since it isn't reset here.
  static inline std::atomic<int> queries{0};

 private:
  std::atomic<ULONG> refs_{1};
};

template <class T>
class TestFactory : public IClassFactory {
 public:
  explicit TestFactory(std::function<T*()> make) : make_(std::move(make)) {}
  virtual ~TestFactory() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // The creator's reference is dropped after the query, so the caller's is the only one left,
    // and on failure the object is deleted.
    T* object = make_();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  std::atomic<ULONG> refs_{1};
  std::function<T*()> make_;
};

// Registers a class object in the process for one scope.
class ClassScope {
 public:
  // T can't be deduced from a bare lambda, which is why callers wrap theirs in a std::function
  // with the type spelled out.
  template <class T>
  ClassScope(REFCLSID clsid, std::function<T*()> make) {
    auto* f = new TestFactory<T>(std::move(make));
    CoRegisterClassObject(clsid, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    // COM holds its own reference to the factory while it is registered, so it lives on until the
    // destructor revokes the cookie.
    f->Release();
  }
  ~ClassScope() { CoRevokeClassObject(cookie_); }
  // A copy would revoke the same cookie a second time.
  ClassScope(const ClassScope&) = delete;
  ClassScope& operator=(const ClassScope&) = delete;

 private:
  DWORD cookie_ = 0;
};

// A graph-builder callback that refuses the filters it is told to, by friendly name (the
// test monikers' display names end with it).
class Callback : public IAMGraphBuilderCallback {
 public:
  virtual ~Callback() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IAMGraphBuilderCallback) {
      *ppv = static_cast<IAMGraphBuilderCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP SelectedFilter(IMoniker* m) override {
    LPOLESTR text = nullptr;
    m->GetDisplayName(nullptr, nullptr, &text);
    std::u16string name(text);
    CoTaskMemFree(text);
    // Recorded before any decision, so the list shows refused filters as well.
    selected.push_back(Narrow(name));
    if (abortGraph) {
      // Aborts from inside the running build, then keeps what the graph answers about continuing,
      // so the test can check it afterwards.
      abortGraph->Abort();
      continueAfterAbort = abortGraph->ShouldOperationContinue();
    }
    for (auto& r : refuseSelected)
      if (name.size() >= r.size() && name.compare(name.size() - r.size(), r.size(), r) == 0) return E_FAIL;
    return S_OK;
  }
  STDMETHODIMP CreatedFilter(IBaseFilter*) override {
    // Counts refused filters too.
    ++created;
    return refuseCreated ? E_FAIL : S_OK;
  }
  std::vector<std::u16string> refuseSelected;
  bool refuseCreated = false;
  // Borrowed, not counted: the graph has to outlive its use here.
  IGraphBuilder* abortGraph = nullptr;  // asks this graph to abort while it builds
  HRESULT continueAfterAbort = E_FAIL;
  std::vector<std::string> selected;
  int created = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

// A site that offers the callback only as a service.
class ServiceSite : public IServiceProvider {
 public:
  // Holds the callback by reference, so a test may release its own pointer while the site is still
  // in use.
  explicit ServiceSite(Callback* cb) : cb_(cb) { cb_->AddRef(); }
  virtual ~ServiceSite() { cb_->Release(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IServiceProvider) {
      *ppv = static_cast<IServiceProvider*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
    // The callback's interface id doubles as the service id; any other service is refused before
    // the callback is asked.
    if (service != IID_IAMGraphBuilderCallback) return E_NOINTERFACE;
    return cb_->QueryInterface(riid, ppv);
  }

 private:
  std::atomic<ULONG> refs_{1};
  Callback* cb_;
};

// ---- handy makers ----

// {major} and {sub} of the tests' own media types.
inline GUID TestGuid(DWORD n) {
  GUID g{};
  // Only the first field depends on n, so different numbers give different GUIDs: 0x55 yields
  // 7E570055-1234-5678-A0A1-A2A3A4A5A6A7.
  g.Data1 = 0x7E570000 + n;
  g.Data2 = 0x1234;
  g.Data3 = 0x5678;
  for (int i = 0; i < 8; ++i) g.Data4[i] = BYTE(0xA0 + i);
  return g;
}

inline TestFilter* MakeSource(const std::string& name, Pair out, Log* log = nullptr) {
  // The filter starts with one reference that belongs to the test. After adding it to a graph the
  // test can release it and go on using the pointer while the graph holds the filter.
  auto* f = new TestFilter(name, log);
  f->AddPin(PINDIR_OUTPUT, u"Out", {out});
  return f;
}

inline TestFilter* MakeTransform(const std::string& name, Pair in, Pair out, Log* log = nullptr) {
  auto* f = new TestFilter(name, log);
  // The input is added first, so pin(0) is the input and pin(1) the output.
  f->AddPin(PINDIR_INPUT, u"In", {in});
  f->AddPin(PINDIR_OUTPUT, u"Out", {out});
  return f;
}

inline TestFilter* MakeRenderer(const std::string& name, Pair in, Log* log = nullptr) {
  auto* f = new TestFilter(name, log);
  f->AddPin(PINDIR_INPUT, u"In", {in});
  return f;
}

}  // namespace gt
