// Small filters for the inspection tests: pins with names, pin categories (IKsPropertySet) and
// media types; filters with optional property pages. They connect directly to each other and
// stream nothing.
#pragma once

#include <dshow.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace graphtest {

// The pin and the filter refer to each other, so the pin is declared first with a bare pointer to
// this type, and the pin methods that call into the filter are defined below once the filter is
// complete.
class InspectFilter;

// A pin has no reference count of its own: AddRef and Release go to the owning filter, so holding
// a pin keeps the whole filter alive. Two connected pins hold each other's filter, and those
// references last until Disconnect is called on both.
class InspectPin : public IPin, public IKsPropertySet {
 public:
  InspectPin(InspectFilter* owner, PIN_DIRECTION dir, std::u16string name, std::vector<GUID> majors,
             const GUID* category, GUID subtype)
      : owner_(owner), dir_(dir), name_(std::move(name)), majors_(std::move(majors)), subtype_(subtype) {
    // The category is copied, so the caller's GUID need not outlive the call. A null pointer
    // leaves hasCategory_ false, and the pin then does not offer IKsPropertySet.
    if (category) {
      hasCategory_ = true;
      category_ = *category;
    }
  }
  virtual ~InspectPin() {
    // The filter's destructor calls Disconnect on its pins first, which sets peer_ to null, so the
    // peer is not released twice.
    if (peer_) peer_->Release();
  }

  // Both bases derive from IUnknown. The IUnknown answer goes through IPin each time, because COM
  // compares these pointers to tell whether two interfaces belong to one object.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
      *ppv = static_cast<IPin*>(this);
    } else if (IsEqualIID(riid, IID_IKsPropertySet) && hasCategory_) {
      *ppv = static_cast<IKsPropertySet*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Compares the major type alone; subtype and format play no part. A pin with an empty list
  // accepts nothing.
  bool Accepts(const AM_MEDIA_TYPE* mt) const {
    for (const GUID& m : majors_)
      if (IsEqualGUID(m, mt->majortype)) return true;
    return false;
  }
  // The subtype is the same whichever major type is asked for. No format block or pUnk is set, so
  // the result can be copied by plain assignment and holds nothing to free.
  AM_MEDIA_TYPE TypeOf(const GUID& major) const {
    AM_MEDIA_TYPE mt{};
    mt.majortype = major;
    mt.subtype = subtype_;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    return mt;
  }

  // IPin
  STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* pmt) override {
    if (!receive) return E_POINTER;
    if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    // Tries the pin's major types in list order. A null pmt, or one whose major type is GUID_NULL,
    // leaves the choice open. With majors {video, audio} and a pmt of audio, the first entry is
    // skipped and only audio is offered.
    for (const GUID& m : majors_) {
      if (pmt && !IsEqualGUID(pmt->majortype, GUID_NULL) && !IsEqualGUID(pmt->majortype, m)) continue;
      AM_MEDIA_TYPE mt = TypeOf(m);
      if (receive->ReceiveConnection(this, &mt) == S_OK) {
        // The peer is stored only after it has accepted, so a refused attempt leaves the pin
        // unconnected and the next type can be tried.
        peer_ = receive;
        peer_->AddRef();
        mt_ = mt;
        return S_OK;
      }
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override {
    if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    // Accepts reads through pmt, so the connecting pin must pass a real type here, unlike in
    // Connect where null is allowed.
    if (!Accepts(pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = connector;
    peer_->AddRef();
    mt_ = *pmt;
    // The assignment above copied the connector's pointers too. They belong to the connector, so
    // they are cleared, and ConnectionMediaType can later hand out mt_ without sharing memory.
    mt_.cbFormat = 0;
    mt_.pbFormat = nullptr;
    mt_.pUnk = nullptr;
    return S_OK;
  }
  // Ends this side only; the other pin keeps its reference until its own Disconnect. S_FALSE means
  // there was no connection.
  STDMETHODIMP Disconnect() override {
    if (!peer_) return S_FALSE;
    peer_->Release();
    peer_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP ConnectedTo(IPin** pp) override {
    *pp = peer_;
    // The output has already been set to null by now, so a caller sees a null pin along with the
    // error.
    if (!peer_) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override {
    if (!peer_) return VFW_E_NOT_CONNECTED;
    *pmt = mt_;
    return S_OK;
  }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* d) override {
    *d = dir_;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override { return Accepts(pmt) ? S_OK : S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** pp) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IKsPropertySet
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  // Answers one question, the pin category. The buffer must hold a whole GUID, a larger one is
  // fine, and the byte count is written only when the caller asks for it.
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* returned) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (cb < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = category_;
    if (returned) *returned = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

  const std::vector<GUID>& majors() const { return majors_; }

 private:
  // Not counted: the filter owns the pin, and a counted reference back would keep the filter from
  // ever reaching zero.
  InspectFilter* owner_;
  PIN_DIRECTION dir_;
  std::u16string name_;
  std::vector<GUID> majors_;
  GUID subtype_;
  bool hasCategory_ = false;
  GUID category_ = GUID_NULL;
  // A counted reference, held from connection to Disconnect. Null means unconnected, and the
  // methods test this rather than a separate flag.
  IPin* peer_ = nullptr;
  // Valid only while peer_ is set; Disconnect does not reset it.
  AM_MEDIA_TYPE mt_{};
};

class InspectFilter : public IBaseFilter, public ISpecifyPropertyPages {
 public:
  explicit InspectFilter(std::u16string name, CLSID clsid = GUID_NULL) : name_(std::move(name)), clsid_(clsid) {}

  // The returned pointer is borrowed. It stays valid while the filter lives, even as more pins are
  // added, because the vector moves the unique_ptrs and not the pins.
  InspectPin* AddPin(PIN_DIRECTION dir, std::u16string name, std::vector<GUID> majors, const GUID* category = nullptr,
                     GUID subtype = GUID_NULL) {
    pins_.push_back(std::make_unique<InspectPin>(this, dir, std::move(name), std::move(majors), category, subtype));
    return pins_.back().get();
  }
  // There is no range check: i must be below pinCount().
  InspectPin* pin(size_t i) { return pins_[i].get(); }
  size_t pinCount() const { return pins_.size(); }
  // Offers ISpecifyPropertyPages with that many pages.
  void SetPages(int n) { pages_ = n; }
  // Counts the GetPages calls, so a test can tell whether and how often the pages were asked for.
  int pageQueries() const { return pageQueries_; }

  // The page interface depends on pages_: at the default of -1 it is refused, at 0 it is offered
  // with an empty list, and above 0 it is offered with that many entries.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IBaseFilter*>(this);
    } else if (IsEqualIID(riid, IID_ISpecifyPropertyPages) && pages_ >= 0) {
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the members are gone after delete.
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP GetClassID(CLSID* c) override {
    *c = clsid_;
    return S_OK;
  }
  STDMETHODIMP Stop() override { return S_OK; }
  STDMETHODIMP Pause() override { return S_OK; }
  STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* s) override {
    *s = State_Stopped;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  STDMETHODIMP GetSyncSource(IReferenceClock** c) override {
    *c = nullptr;
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins** pp) override;
  STDMETHODIMP FindPin(LPCWSTR, IPin** pp) override {
    *pp = nullptr;
    return VFW_E_NOT_FOUND;
  }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    // Cuts the name to leave room for the terminator. With MAX_FILTER_NAME at 128, a name of 200
    // characters gives 127 copied and the zero at index 127.
    size_t n = std::min(name_.size(), size_t(MAX_FILTER_NAME - 1));
    for (size_t i = 0; i < n; ++i) info->achName[i] = name_[i];
    info->achName[n] = 0;
    info->pGraph = graph_;
    // The caller receives a counted graph pointer and must release it.
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    graph_ = graph;  // the graph holds the filter, not the other way round
    // A null name keeps the present one, so leaving a graph with null arguments clears graph_ but
    // not the name.
    if (name) name_ = name;
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  STDMETHODIMP GetPages(CAUUID* pages) override {
    ++pageQueries_;
    pages->cElems = ULONG(pages_);
    pages->pElems = nullptr;
    if (pages_ > 0) {
      // The array passes to the caller, who frees it with CoTaskMemFree. The entries are all
      // GUID_NULL, so only their number carries meaning.
      pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * size_t(pages_)));
      for (int i = 0; i < pages_; ++i) pages->pElems[i] = GUID_NULL;
    }
    return S_OK;
  }

 protected:
  virtual ~InspectFilter() {
    // Releases the filters still held through connections on this side.
    for (auto& p : pins_) p->Disconnect();
  }
  // Starts at zero, so the first holder must AddRef. The enumerators below start at one instead,
  // because they are handed straight to a caller.
  std::atomic<LONG> refs_{0};
  std::u16string name_;
  CLSID clsid_;
  IFilterGraph* graph_ = nullptr;
  std::vector<std::unique_ptr<InspectPin>> pins_;
  int pages_ = -1;
  int pageQueries_ = 0;
};

inline STDMETHODIMP_(ULONG) InspectPin::AddRef() { return owner_->AddRef(); }
inline STDMETHODIMP_(ULONG) InspectPin::Release() { return owner_->Release(); }
inline STDMETHODIMP InspectPin::QueryPinInfo(PIN_INFO* info) {
  // The filter is returned counted, and the caller must release info->pFilter.
  info->pFilter = owner_;
  owner_->AddRef();
  info->dir = dir_;
  size_t n = std::min(name_.size(), size_t(MAX_PIN_NAME - 1));
  for (size_t i = 0; i < n; ++i) info->achName[i] = name_[i];
  info->achName[n] = 0;
  return S_OK;
}

// Media types of a pin, one per major type.
class InspectTypes : public IEnumMediaTypes {
 public:
  // The reference lands on the pin's filter, which keeps the pin and its list of types alive as
  // long as the enumerator.
  explicit InspectTypes(InspectPin* pin) : pin_(pin) { pin_->AddRef(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumMediaTypes)) {
      *ppv = static_cast<IEnumMediaTypes*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  // Each structure is allocated for the caller to free; TypeOf sets no format, so there is no
  // inner block. With two major types, a first Next(3) returns 2 and S_FALSE, and the following
  // call returns 0 and S_FALSE.
  STDMETHODIMP Next(ULONG n, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    ULONG got = 0;
    while (got < n && at_ < pin_->majors().size()) {
      out[got] = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      *out[got] = pin_->TypeOf(pin_->majors()[at_++]);
      ++got;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
  }
  // The position may run past the end, and Next then finds nothing. With two types, Skip(2) from
  // the start gives S_OK and Skip(3) gives S_FALSE.
  STDMETHODIMP Skip(ULONG n) override {
    at_ += n;
    return at_ <= pin_->majors().size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }

 private:
  virtual ~InspectTypes() { pin_->Release(); }
  // This first reference belongs to whoever called EnumMediaTypes.
  std::atomic<LONG> refs_{1};
  InspectPin* pin_;
  size_t at_ = 0;
};

inline STDMETHODIMP InspectPin::EnumMediaTypes(IEnumMediaTypes** pp) {
  *pp = new InspectTypes(this);
  return S_OK;
}

// Walks the filter's pins by index and reads pinCount() at each step, so a pin added during the
// walk is still reached.
class InspectPins : public IEnumPins {
 public:
  explicit InspectPins(InspectFilter* f) : f_(f) { f_->AddRef(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumPins)) {
      *ppv = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP Next(ULONG n, IPin** out, ULONG* fetched) override {
    ULONG got = 0;
    while (got < n && at_ < f_->pinCount()) {
      out[got] = f_->pin(at_++);
      // The caller gets a counted pin, which in fact holds the filter.
      out[got]->AddRef();
      ++got;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    at_ += n;
    return at_ <= f_->pinCount() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins**) override { return E_NOTIMPL; }

 private:
  // Drops the reference taken in the constructor, which may be the filter's last.
  virtual ~InspectPins() { f_->Release(); }
  std::atomic<LONG> refs_{1};
  InspectFilter* f_;
  size_t at_ = 0;
};

inline STDMETHODIMP InspectFilter::EnumPins(IEnumPins** pp) {
  *pp = new InspectPins(this);
  return S_OK;
}

}  // namespace graphtest
