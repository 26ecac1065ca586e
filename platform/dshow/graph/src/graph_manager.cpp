// The filter graph manager: the filter set, connections, intelligent connect, rendering and
// source selection (IFilterGraph, IGraphBuilder, IFilterGraph2).
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <urlmon.h>

#include "dshow_internal.h"
#include "graph.h"

namespace zrgraph {

namespace {

// How many filters intelligent connect may chain between two pins.
constexpr int kMaxDepth = 5;

// Enumerates a snapshot of the graph's filters. The vector holds its own references, so filters
// added or removed later neither disturb a walk in progress nor show up in it.
class FilterEnum : public IEnumFilters {
 public:
  FilterEnum(std::vector<Ref<IBaseFilter>> filters, size_t pos) : filters_(std::move(filters)), pos_(pos) {}
  virtual ~FilterEnum() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumFilters) {
      *ppv = static_cast<IEnumFilters*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  // Hands out references that the caller must release. With three filters, Next(2) gives two and
  // S_OK, and a second Next(2) gives one and S_FALSE. fetched may be null only when at most one
  // filter is asked for, because a short batch could not be told otherwise.
  STDMETHODIMP Next(ULONG count, IBaseFilter** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && pos_ < filters_.size()) {
      out[n] = filters_[pos_++].get();
      out[n++]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    pos_ = std::min(filters_.size(), pos_ + count);
    return pos_ < filters_.size() || count == 0 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The copy starts at the current position and then moves independently.
  STDMETHODIMP Clone(IEnumFilters** out) override {
    if (!out) return E_POINTER;
    *out = new FilterEnum(filters_, pos_);
    return S_OK;
  }

 private:
  // Starts at one, the reference that EnumFilters and Clone pass to their caller without a further
  // AddRef.
  LONG refs_ = 1;
  std::vector<Ref<IBaseFilter>> filters_;
  size_t pos_;
};

// A string value under HKEY_CLASSES_ROOT; empty when missing.
std::u16string ReadClassesString(const std::u16string& key, const char16_t* name) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return std::u16string();
  std::u16string out;
  DWORD type = 0, size = 0;
  // The first query only learns type and size. Only REG_SZ counts, so a value of another type
  // reads as missing.
  if (RegQueryValueExW(hk, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 0) {
    // Registry strings need not be terminated, so the buffer has one zeroed character more than
    // the data: 10 bytes give 6 characters. Taking c_str() below then ends the text at its first
    // null.
    std::u16string buf(size / sizeof(char16_t) + 1, u'\0');
    DWORD got = DWORD(buf.size() * sizeof(char16_t));
    if (RegQueryValueExW(hk, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS)
      out.assign(buf.c_str());
  }
  RegCloseKey(hk);
  return out;
}

// Returns the names directly below the key, without their parents; a key that cannot be opened
// gives an empty list, so callers simply find nothing to walk.
std::vector<std::u16string> SubKeys(const std::u16string& key) {
  std::vector<std::u16string> names;
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD len = 256;
    if (RegEnumKeyExW(hk, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, len);
  }
  RegCloseKey(hk);
  return names;
}

// The string values of a key, as (name, data) pairs.
std::vector<std::pair<std::u16string, std::u16string>> StringValues(const std::u16string& key) {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return values;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD len = 256, type = 0;
    BYTE data[2048];
    // Two bytes are held back so that the terminator written after the data fits even when the
    // value fills the rest of the buffer.
    DWORD size = sizeof(data) - sizeof(char16_t);
    if (RegEnumValueW(hk, i, name, &len, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    data[size] = 0;
    data[size + 1] = 0;
    values.emplace_back(std::u16string(name, len), std::u16string(reinterpret_cast<const char16_t*>(data)));
  }
  RegCloseKey(hk);
  return values;
}

// Returns -1 for anything but a hexadecimal digit, which HexBytes uses to reject the whole text.
int HexNibble(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Turns text such as "0fA0" with a count of 2 into the bytes 15 and 160. The text must have
// exactly two digits per byte.
bool HexBytes(const std::u16string& text, size_t count, std::vector<BYTE>* out) {
  out->clear();
  // An empty field stands for all bits set, so a left-out mask makes every bit of the data count.
  if (text.empty()) {
    out->assign(count, 0xFF);
    return true;
  }
  if (text.size() != count * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    int hi = HexNibble(text[2 * i]), lo = HexNibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(BYTE(hi * 16 + lo));
  }
  return true;
}

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// A file opened for the check bytes.
class CheckFile {
 public:
  // The size is taken once at opening, because Read needs it to resolve offsets from the end and
  // to check ranges.
  explicit CheckFile(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = LONGLONG(in_.tellg());
    }
  }
  bool ok() const { return bool(in_) && size_ >= 0; }
  bool Read(LONGLONG offset, size_t count, std::vector<BYTE>* out) {
    // A negative offset counts back from the end: -128 in a file of 1000 bytes becomes 872.
    if (offset < 0) offset += size_;
    // The whole range has to lie inside the file; 4 bytes at offset 998 of 1000 are refused, not
    // shortened.
    if (offset < 0 || offset + LONGLONG(count) > size_) return false;
    out->resize(count);
    // A read that failed earlier leaves state bits set that would make this seek fail as well.
    in_.clear();
    in_.seekg(offset);
    in_.read(reinterpret_cast<char*>(out->data()), std::streamsize(count));
    return bool(in_);
  }

 private:
  std::ifstream in_;
  LONGLONG size_ = -1;
};

// One check-bytes value: quadruples "offset,cb,mask,val", all of which must match.
bool MatchesCheckBytes(CheckFile& file, const std::u16string& value) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Empty fields are kept, since their position carries meaning: "0,4,,52494646" gives four parts,
  // the third being an empty mask.
  for (;;) {
    size_t comma = value.find(u',', start);
    parts.push_back(Trim(value.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start)));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  // A value with an incomplete quadruple matches nothing, and so does one with an unreadable
  // number.
  if (parts.empty() || parts.size() % 4 != 0) return false;
  for (size_t i = 0; i < parts.size(); i += 4) {
    std::string offsetText = Utf8(parts[i]), countText = Utf8(parts[i + 1]);
    char* end = nullptr;
    LONGLONG offset = std::strtoll(offsetText.c_str(), &end, 10);
    if (offsetText.empty() || *end) return false;
    long long count = std::strtoll(countText.c_str(), &end, 10);
    // The upper bound limits how much a registry entry can make the graph read and allocate for
    // one comparison.
    if (countText.empty() || *end || count <= 0 || count > 4096) return false;
    std::vector<BYTE> mask, value, data;
    if (!HexBytes(parts[i + 2], size_t(count), &mask) || !HexBytes(parts[i + 3], size_t(count), &value)) return false;
    if (!file.Read(offset, size_t(count), &data)) return false;
    // Only the data is masked, so each value byte must already have zeros wherever its mask does.
    for (size_t k = 0; k < size_t(count); ++k)
      if ((data[k] & mask[k]) != value[k]) return false;
  }
  return true;
}

// The scheme of a URL ("http" of "http://..."), or empty for a plain path.
std::u16string Scheme(const std::u16string& name) {
  size_t colon = name.find(u':');
  // A colon at index 1 is a drive letter: "C:\clip.avi" is a path, not a URL with the scheme "C".
  if (colon == std::u16string::npos || colon < 2) return std::u16string();
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = name[i];
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' ||
                                                                                 c == u'-' || c == u'.'));
    if (!ok) return std::u16string();
  }
  return name.substr(0, colon);
}

// Only ASCII letters change, which makes the result independent of the locale.
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// Whether `candidate` is `of` or feeds it, directly or through other filters.
bool IsUpstream(IBaseFilter* candidate, IBaseFilter* of, int depth = 0) {
  if (SameObject(candidate, of)) return true;
  // Bounds the recursion; beyond this depth the candidate counts as not upstream.
  if (depth > 64) return false;
  for (auto& in : FilterPins(of, PINDIR_INPUT, false)) {
    Ref<IPin> peer = ConnectedPeer(in.get());
    if (!peer) continue;
    Ref<IBaseFilter> up = PinFilter(peer.get());
    if (up && IsUpstream(candidate, up.get(), depth + 1)) return true;
  }
  return false;
}

// Reads the name from the moniker's property bag. Every failure gives an empty string, and the
// callers then fall back to another name.
std::u16string FriendlyName(IMoniker* moniker, IBindCtx* ctx) {
  Ref<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.put()))) || !bag)
    return std::u16string();
  VARIANT v;
  VariantInit(&v);
  std::u16string name;
  if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal) name = v.bstrVal;
  VariantClear(&v);
  return name;
}

// The merit in a filter's registration (its moniker's "FilterData"); 0 when it cannot be read.
DWORD RegisteredMerit(IMoniker* moniker) {
  Ref<IPropertyBag> bag;
  Ref<IBindCtx> ctx;
  CreateBindCtx(0, ctx.put());
  if (FAILED(moniker->BindToStorage(ctx.get(), nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.put()))) || !bag)
    return 0;
  VARIANT v;
  VariantInit(&v);
  DWORD merit = 0;
  // The registration is a byte array; anything else leaves the merit at 0.
  if (SUCCEEDED(bag->Read(u"FilterData", &v, nullptr)) && v.vt == (VT_ARRAY | VT_UI1) && v.parray) {
    void* bytes = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(v.parray, &bytes))) {
      REGFILTER2* rf = nullptr;
      if (SUCCEEDED(zrdshow::ParseFilterData(static_cast<const BYTE*>(bytes), v.parray->rgsabound[0].cElements, &rf))) {
        merit = rf->dwMerit;
        // ParseFilterData hands over a block that has to be freed here, once the merit has been
        // copied out.
        CoTaskMemFree(rf);
      }
      SafeArrayUnaccessData(v.parray);
    }
  }
  VariantClear(&v);
  return merit;
}

// Candidates uses this text as a key, because two enumerations can return different moniker
// objects for the same filter.
std::u16string DisplayName(IMoniker* moniker) {
  Ref<IBindCtx> ctx;
  CreateBindCtx(0, ctx.put());
  LPOLESTR text = nullptr;
  std::u16string name;
  if (SUCCEEDED(moniker->GetDisplayName(ctx.get(), nullptr, &text)) && text) name = text;
  CoTaskMemFree(text);
  return name;
}

}  // namespace

// ---- lifetime and interfaces ----

FilterGraph::FilterGraph() : timeFormat_(TIME_FORMAT_MEDIA_TIME), forwarders_(this) {}

// Stops the graph first, then takes filters off from the back through RemoveFilterLocked, so each
// one is disconnected and told that it has left the graph before its reference goes.
FilterGraph::~FilterGraph() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (state_ != State_Stopped) StopLocked();
  while (!filters_.empty()) RemoveFilterLocked(filters_.back().filter.get());
  clock_.reset();
  site_.reset();
}

// IUnknown is answered with the same pointer each time, as COM identity requires. The audio and
// video interfaces come from forwarders_, whose AddRef, Release and QueryInterface lead back to
// the graph, so one count covers them all.
STDMETHODIMP FilterGraph::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
    *ppv = static_cast<IFilterGraph2*>(this);
  else if (riid == IID_IMediaControl || riid == IID_IDispatch)
    *ppv = static_cast<IMediaControl*>(this);
  else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
    *ppv = static_cast<IMediaEventEx*>(this);
  else if (riid == IID_IMediaEventSink)
    *ppv = static_cast<IMediaEventSink*>(this);
  else if (riid == IID_IMediaFilter || riid == IID_IPersist)
    *ppv = static_cast<IMediaFilter*>(this);
  else if (riid == IID_IMediaSeeking)
    *ppv = static_cast<IMediaSeeking*>(this);
  else if (riid == IID_IMediaPosition)
    *ppv = static_cast<IMediaPosition*>(this);
  else if (riid == IID_IObjectWithSite)
    *ppv = static_cast<IObjectWithSite*>(this);
  else if (riid == IID_IServiceProvider)
    *ppv = static_cast<IServiceProvider*>(this);
  else if (riid == IID_IBasicAudio)
    *ppv = static_cast<IBasicAudio*>(&forwarders_);
  else if (riid == IID_IBasicVideo || riid == IID_IBasicVideo2)
    *ppv = static_cast<IBasicVideo2*>(&forwarders_);
  else if (riid == IID_IVideoWindow)
    *ppv = static_cast<IVideoWindow*>(&forwarders_);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) FilterGraph::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) FilterGraph::Release() {
  LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return ULONG(n);
}

// Automation callers get no type information: the graph is driven through its interfaces.
STDMETHODIMP FilterGraph::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP FilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- the filter set ----

bool FilterGraph::InGraphLocked(IBaseFilter* f) const {
  for (const Entry& e : filters_)
    if (SameObject(e.filter.get(), f)) return true;
  return false;
}

bool FilterGraph::PinInGraphLocked(IPin* pin) const {
  Ref<IBaseFilter> f = PinFilter(pin);
  return f && InGraphLocked(f.get());
}

// Gives back the wanted name, cut to fit, when it is free, and a numbered one otherwise: with
// "Decoder" taken the result is "Decoder 0001", then "Decoder 0002". An unnamed filter becomes
// "0001", which does not count as renamed.
std::u16string FilterGraph::UniqueNameLocked(LPCWSTR wanted, bool* renamed) const {
  *renamed = false;
  std::u16string base = wanted ? std::u16string(wanted) : std::u16string();
  if (base.size() > MAX_FILTER_NAME - 1) base.resize(MAX_FILTER_NAME - 1);
  auto used = [&](const std::u16string& n) {
    for (const Entry& e : filters_)
      if (e.name == n) return true;
    return false;
  };
  if (!base.empty() && !used(base)) return base;
  std::u16string stem = base;
  // Leaves room for the space, the four digits and the terminator.
  if (stem.size() > MAX_FILTER_NAME - 7) stem.resize(MAX_FILTER_NAME - 7);
  for (int n = 1; n < 100000; ++n) {
    char16_t digits[8];
    int v = n;
    // Writes the number from its last digit to its first, with leading zeros: 12 becomes "0012".
    for (int i = 3; i >= 0; --i) {
      digits[i] = char16_t(u'0' + v % 10);
      v /= 10;
    }
    digits[4] = 0;
    std::u16string candidate = stem.empty() ? std::u16string(digits) : stem + u" " + digits;
    if (!used(candidate)) {
      *renamed = !base.empty();
      return candidate;
    }
  }
  return base;
}

// Calls the filter with lock_ held; the mutex is recursive, so the filter may call back into the
// graph on the same thread.
STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (!pFilter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (InGraphLocked(pFilter)) return E_INVALIDARG;
  bool renamed = false;
  std::u16string name = UniqueNameLocked(pName, &renamed);
  // The entry goes in before the filter is told, so that the filter already finds itself in the
  // graph while joining. A refusal takes the entry out again.
  filters_.push_back(Entry{Ref<IBaseFilter>(pFilter), name});
  HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph*>(this), filters_.back().name.c_str());
  if (FAILED(hr)) {
    filters_.pop_back();
    return hr;
  }
  // A filter added after the clock was chosen gets the same clock as the others.
  if (clock_) pFilter->SetSyncSource(clock_.get());
  // The duplicate-name result is a success code, so callers have to test with FAILED and not
  // compare with S_OK.
  return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT FilterGraph::RemoveFilterLocked(IBaseFilter* f) {
  auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return SameObject(e.filter.get(), f); });
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  // Keeps the filter alive through the calls below and past the erase, which drops the graph's own
  // reference.
  Ref<IBaseFilter> keep = it->filter;
  for (auto& pin : FilterPins(keep.get())) {
    if (Ref<IPin> peer = ConnectedPeer(pin.get())) {
      // Each pin keeps its own record of the connection, so both ends have to be told.
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  if (state_ != State_Stopped) {
    keep->Stop();
    // The event queue compares IUnknown identities, so the IBaseFilter pointer would not do.
    // Forgetting the filter keeps a completion from waiting for a renderer that has gone.
    Ref<IUnknown> id;
    keep->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(id.put()));
    events_.ForgetRenderer(id.get());
  }
  keep->SetSyncSource(nullptr);
  keep->JoinFilterGraph(nullptr, nullptr);
  filters_.erase(it);
  return S_OK;
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  return RemoveFilterLocked(pFilter);
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::vector<Ref<IBaseFilter>> list;
  for (const Entry& e : filters_) list.push_back(e.filter);
  *ppEnum = new FilterEnum(std::move(list), 0);
  return S_OK;
}

// Matches the full name, case included, as UniqueNameLocked stored it, which may differ from the
// name passed to AddFilter. The caller releases the returned filter.
STDMETHODIMP FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (const Entry& e : filters_) {
    if (e.name == pName) {
      *ppFilter = e.filter.get();
      (*ppFilter)->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// ---- direct connections ----

HRESULT FilterGraph::ConnectDirectLocked(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) {
  if (!out || !in) return E_POINTER;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  Ref<IBaseFilter> fo = PinFilter(out), fi = PinFilter(in);
  if (!fo || !fi || !InGraphLocked(fo.get()) || !InGraphLocked(fi.get())) return VFW_E_NOT_IN_GRAPH;
  if (PinDirection(out) != PINDIR_OUTPUT || PinDirection(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  // Catches only a filter joined to itself; longer loops are ruled out by IsUpstream in RenderPin.
  if (SameObject(fo.get(), fi.get())) return VFW_E_CIRCULAR_GRAPH;
  HRESULT hr = out->Connect(in, pmt);
  if (log_) {
    std::string line = std::string("ConnectDirect ") + (SUCCEEDED(hr) ? "succeeded" : "failed") + "\r\n";
    DWORD written = 0;
    WriteFile(log_, line.data(), DWORD(line.size()), &written, nullptr);
  }
  return hr;
}

STDMETHODIMP FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return ConnectDirectLocked(ppinOut, ppinIn, pmt);
}

STDMETHODIMP FilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!PinInGraphLocked(ppin)) return VFW_E_NOT_IN_GRAPH;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  return ppin->Disconnect();
}

// Passing no type lets the pins negotiate afresh.
STDMETHODIMP FilterGraph::Reconnect(IPin* ppin) { return ReconnectEx(ppin, nullptr); }

STDMETHODIMP FilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) {
  if (!ppin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!PinInGraphLocked(ppin)) return VFW_E_NOT_IN_GRAPH;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  Ref<IPin> peer = ConnectedPeer(ppin);
  if (!peer) return VFW_E_NOT_CONNECTED;
  Ref<IPin> out(ppin), in = peer;
  // Either end may be passed in, but the connection has to be made from the output.
  if (PinDirection(ppin) == PINDIR_INPUT) std::swap(out, in);
  AM_MEDIA_TYPE old{};
  // The type must be read before disconnecting, because the pin no longer has it afterwards.
  bool haveOld = SUCCEEDED(out->ConnectionMediaType(&old));
  out->Disconnect();
  in->Disconnect();
  HRESULT hr = ConnectDirectLocked(out.get(), in.get(), pmt);
  if (FAILED(hr) && haveOld) ConnectDirectLocked(out.get(), in.get(), &old);  // put the old link back
  if (haveOld) FreeMediaTypeFields(old);
  // Still reports the failure of the new connection, even when the old one was restored.
  return hr;
}

// ---- intelligent connect ----

Ref<IAMGraphBuilderCallback> FilterGraph::Callback() {
  Ref<IAMGraphBuilderCallback> cb = site_.query<IAMGraphBuilderCallback>();
  if (cb) return cb;
  if (Ref<IServiceProvider> sp = site_.query<IServiceProvider>())
    if (FAILED(sp->QueryService(IID_IAMGraphBuilderCallback, IID_IAMGraphBuilderCallback,
                                reinterpret_cast<void**>(cb.put()))))
      cb.reset();
  return cb;
}

// Offered only as a service of the site; without it Candidates keeps the mapper's list unchanged.
Ref<IZrFilterMeritPolicy> FilterGraph::MeritPolicy() {
  Ref<IZrFilterMeritPolicy> policy;
  if (Ref<IServiceProvider> sp = site_.query<IServiceProvider>())
    if (FAILED(sp->QueryService(IID_IZrFilterMeritPolicy, IID_IZrFilterMeritPolicy,
                                reinterpret_cast<void**>(policy.put()))))
      policy.reset();
  return policy;
}

// Lists the registered filters that could accept the output pin, in the order in which they should
// be tried. The site's merit policy, if there is one, may add, drop and reorder entries.
HRESULT FilterGraph::Candidates(IPin* out, std::vector<Ref<IMoniker>>* monikers) {
  monikers->clear();
  Ref<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(mapper.put()));
  if (FAILED(hr)) return hr;
  // A flat list of major type and subtype in turn, which is why the number of pairs passed to the
  // mapper is half its size.
  std::vector<GUID> pairs = PinTypePairs(out, 32);
  // Runs the query at a given lowest merit. Filters must have an input for one of the types, but
  // neither rendering nor an output is demanded, so decoders and renderers both qualify.
  auto matching = [&](DWORD floor, std::vector<Ref<IMoniker>>* found) {
    found->clear();
    Ref<IEnumMoniker> e;
    HRESULT r = mapper->EnumMatchingFilters(e.put(), 0, FALSE, floor, TRUE, DWORD(pairs.size() / 2),
                                            pairs.empty() ? nullptr : pairs.data(), nullptr, nullptr, FALSE, FALSE, 0,
                                            nullptr, nullptr, nullptr);
    if (FAILED(r) || !e) return FAILED(r) ? r : S_FALSE;
    IMoniker* m = nullptr;
    ULONG got = 0;
    while (e->Next(1, &m, &got) == S_OK && got == 1) {
      found->emplace_back(m);
      // The list holds its own reference, so the one from the enumerator is given back.
      m->Release();
    }
    return S_OK;
  };
  // The floor lies one above MERIT_DO_NOT_USE, so filters registered at or below that value stay
  // out of automatic building.
  hr = matching(MERIT_DO_NOT_USE + 1, monikers);
  Ref<IZrFilterMeritPolicy> policy = MeritPolicy();
  if (hr != S_OK || !policy) return hr;
  // The owner's merits: every matching filter again, at any merit, ordered by the merit it has
  // in this graph (the mapper's order among equals).
  std::set<std::u16string> usable;
  for (const Ref<IMoniker>& m : *monikers) usable.insert(DisplayName(m.get()));
  std::vector<Ref<IMoniker>> all;
  // If the wider query fails, the list from the first one stays in use.
  if (matching(0, &all) != S_OK) return S_OK;
  struct Ranked {
    DWORD merit;
    Ref<IMoniker> moniker;
  };
  std::vector<Ranked> ranked;
  for (const Ref<IMoniker>& m : all) {
    DWORD registered = RegisteredMerit(m.get()), merit = registered;
    // Only S_OK means that the policy set a merit. A filter registered at MERIT_DO_NOT_USE and
    // raised to MERIT_NORMAL becomes a candidate; one lowered to MERIT_DO_NOT_USE drops out.
    bool changed = policy->GetGraphMerit(m.get(), registered, &merit) == S_OK;
    // A filter the policy left alone still needs its place in the first list, because the second
    // query also returns those below the normal floor.
    if (!changed && !usable.count(DisplayName(m.get()))) continue;
    if (merit <= MERIT_DO_NOT_USE) continue;
    ranked.push_back({merit, m});
  }
  // Has to be a stable sort, or equal merits would lose the mapper's order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.merit > b.merit; });
  monikers->clear();
  for (Ranked& r : ranked) monikers->push_back(r.moniker);
  return S_OK;
}

// Creates the filter behind a moniker and adds it to the graph. The site's callback can refuse
// twice, before creation by the moniker and after it by the object; any failure just makes the
// caller move on to its next candidate.
HRESULT FilterGraph::AddCandidate(IMoniker* moniker, Ref<IBaseFilter>* filter) {
  Ref<IAMGraphBuilderCallback> cb = Callback();
  if (cb && FAILED(cb->SelectedFilter(moniker))) return E_FAIL;
  Ref<IBindCtx> ctx;
  CreateBindCtx(0, ctx.put());
  Ref<IBaseFilter> f;
  HRESULT hr = moniker->BindToObject(ctx.get(), nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.put()));
  if (FAILED(hr) || !f) return FAILED(hr) ? hr : E_FAIL;
  if (cb && FAILED(cb->CreatedFilter(f.get()))) return E_FAIL;
  std::u16string name = FriendlyName(moniker, ctx.get());
  // Without a friendly name the class identifier serves as the name.
  if (name.empty()) {
    CLSID clsid = GUID_NULL;
    f->GetClassID(&clsid);
    name = GuidString(clsid);
  }
  hr = AddFilter(f.get(), name.c_str());
  if (FAILED(hr)) return hr;
  *filter = f;
  return S_OK;
}

// Tries the two pins directly, then puts a registered filter between them and repeats from that
// filter's outputs. Depth starts at 0 and only the direct attempt is left at 5, so at most five
// filters are inserted.
HRESULT FilterGraph::ConnectVia(IPin* out, IPin* in, int depth) {
  HRESULT hr = ConnectDirectLocked(out, in, nullptr);
  if (SUCCEEDED(hr)) return S_OK;
  if (depth >= kMaxDepth || abort_) return abort_ ? E_ABORT : VFW_E_CANNOT_CONNECT;
  return TryRegisteredFilters(out, VFW_E_CANNOT_CONNECT, [&](IBaseFilter* f) {
    for (auto& next : FilterPins(f, PINDIR_OUTPUT, true))
      if (SUCCEEDED(ConnectVia(next.get(), in, depth + 1))) return S_OK;
    return VFW_E_CANNOT_CONNECT;
  });
}

HRESULT FilterGraph::TryRegisteredFilters(IPin* out, HRESULT failure,
                                          const std::function<HRESULT(IBaseFilter*)>& onward) {
  // The mapper's walk and the candidates' bindings read the registry key by key: its files are
  // looked at once for all of them.
  win32::RegistrySnapshot snapshot;
  // The search shared by ConnectVia and RenderPin: add a candidate, connect it, let `onward`
  // finish the path from there. The first success stays in the graph; a failed candidate is
  // disconnected and removed before the next, so attempts leave no filters behind.
  std::vector<Ref<IMoniker>> monikers;
  // On failure the list is empty, the loop does not run and `failure` is returned.
  Candidates(out, &monikers);
  HRESULT empty = S_OK;
  for (auto& m : monikers) {
    if (abort_) return E_ABORT;
    Ref<IBaseFilter> f;
    if (FAILED(AddCandidate(m.get(), &f))) continue;
    for (auto& inPin : FilterPins(f.get(), PINDIR_INPUT, true)) {
      HRESULT step = ConnectDirectLocked(out, inPin.get(), nullptr);
      // Remembered because it says more than a general failure; RenderFile passes it on to its
      // caller.
      if (step == VFW_E_FILE_TOO_SHORT) empty = step;
      if (FAILED(step)) continue;
      HRESULT hr = onward(f.get());
      if (SUCCEEDED(hr)) return hr;
      // Frees the output for the next input pin or candidate, which could not connect while this
      // link stands.
      out->Disconnect();
      inPin->Disconnect();
    }
    RemoveFilterLocked(f.get());
  }
  // An abort outranks a file that is too short, and that outranks the caller's general code.
  return abort_ ? E_ABORT : FAILED(empty) ? empty : failure;
}

STDMETHODIMP FilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Clears an abort left from an earlier operation, which would otherwise end this one as well.
  abort_ = false;
  if (!PinInGraphLocked(ppinOut) || !PinInGraphLocked(ppinIn)) return VFW_E_NOT_IN_GRAPH;
  if (PinDirection(ppinOut) != PINDIR_OUTPUT || PinDirection(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (ConnectedPeer(ppinOut) || ConnectedPeer(ppinIn)) return VFW_E_ALREADY_CONNECTED;
  return ConnectVia(ppinOut, ppinIn, 0);
}

// Renders every open output of a filter and succeeds if at least one works. With two of three
// outputs rendered it returns S_OK and sets partial; with none it returns VFW_E_CANNOT_RENDER.
HRESULT FilterGraph::RenderOutputs(IBaseFilter* filter, int depth, bool* partial) {
  *partial = false;
  std::vector<Ref<IPin>> outs = RenderablePins(filter);
  // This is where the recursion with RenderPin ends successfully.
  if (outs.empty()) return S_OK;  // a renderer, or every output already goes somewhere or is left
  int rendered = 0;
  for (auto& p : outs) {
    HRESULT hr = RenderPin(p.get(), depth);
    if (SUCCEEDED(hr)) {
      ++rendered;
      if (hr == VFW_S_PARTIAL_RENDER) *partial = true;
    } else {
      *partial = true;
    }
  }
  return rendered ? S_OK : VFW_E_CANNOT_RENDER;
}

// Extends the path from one output until it ends in a renderer, alternating with RenderOutputs,
// which raises the depth by one for each filter passed.
HRESULT FilterGraph::RenderPin(IPin* out, int depth) {
  if (ConnectedPeer(out)) return VFW_E_ALREADY_CONNECTED;
  if (depth >= kMaxDepth) return VFW_E_CANNOT_RENDER;
  if (abort_) return E_ABORT;
  Ref<IBaseFilter> own = PinFilter(out);
  // Filters already in the graph with a free input first.
  std::vector<Ref<IBaseFilter>> present;
  // A copy, because the recursion below adds and removes filters and would invalidate an iteration
  // over filters_.
  for (const Entry& e : filters_) present.push_back(e.filter);
  for (auto& f : present) {
    if (IsUpstream(f.get(), own.get())) continue;  // no loops
    // In this mode only renderers already in the graph may be the target, with nothing in between.
    if (existingOnly_ && !IsRenderer(f.get())) continue;
    for (auto& inPin : FilterPins(f.get(), PINDIR_INPUT, true)) {
      if (FAILED(ConnectDirectLocked(out, inPin.get(), nullptr))) continue;
      bool partial = false;
      if (SUCCEEDED(RenderOutputs(f.get(), depth + 1, &partial))) return partial ? VFW_S_PARTIAL_RENDER : S_OK;
      // The connection worked but the path beyond it did not, so it is undone before the next
      // input is tried.
      out->Disconnect();
      inPin->Disconnect();
    }
  }
  if (existingOnly_) return VFW_E_CANNOT_RENDER;
  // Then the registered filters, by merit.
  return TryRegisteredFilters(out, VFW_E_CANNOT_RENDER, [&](IBaseFilter* f) {
    bool partial = false;
    if (SUCCEEDED(RenderOutputs(f, depth + 1, &partial))) return partial ? VFW_S_PARTIAL_RENDER : S_OK;
    return VFW_E_CANNOT_RENDER;
  });
}

STDMETHODIMP FilterGraph::Render(IPin* ppinOut) {
  if (!ppinOut) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  abort_ = false;
  if (!PinInGraphLocked(ppinOut)) return VFW_E_NOT_IN_GRAPH;
  if (PinDirection(ppinOut) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  return RenderPin(ppinOut, 0);
}

STDMETHODIMP FilterGraph::RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) {
  if (pvContext || (dwFlags & ~DWORD(AM_RENDEREX_RENDERTOEXISTINGRENDERERS))) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Kept in a member because RenderPin reads it deep in the recursion. The lock is held until it
  // is cleared, so no other thread's rendering sees it; Render takes the same recursive lock
  // again.
  existingOnly_ = (dwFlags & AM_RENDEREX_RENDERTOEXISTINGRENDERERS) != 0;
  HRESULT hr = Render(pPinOut);
  existingOnly_ = false;
  return hr;
}

// Adds a source for the file, using the file name as the filter's name as well, and renders each
// of its outputs separately.
STDMETHODIMP FilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) {
  if (!lpcwstrFile) return E_POINTER;
  if (lpcwstrPlayList) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  abort_ = false;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  Ref<IBaseFilter> source;
  HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, source.put());
  if (FAILED(hr)) return hr;
  int rendered = 0, failed = 0;
  for (auto& p : RenderablePins(source.get())) {
    hr = RenderPin(p.get(), 0);
    if (SUCCEEDED(hr) && hr != VFW_S_PARTIAL_RENDER)
      ++rendered;
    else if (SUCCEEDED(hr))
      ++rendered, ++failed;
    else
      ++failed;
  }
  // The source is of no use without any rendered output. Here hr holds the result of the last
  // output tried, or that of adding the source if it had none.
  if (rendered == 0) {
    RemoveFilterLocked(source.get());
    return abort_ ? E_ABORT : hr == VFW_E_FILE_TOO_SHORT ? hr : VFW_E_CANNOT_RENDER;
  }
  return failed ? VFW_S_PARTIAL_RENDER : S_OK;
}

// ---- sources ----

HRESULT FilterGraph::ChooseSource(const std::u16string& file, CLSID* clsid, GUID* major, GUID* sub,
                                  std::u16string* load) {
  *clsid = CLSID_AsyncReader;
  *major = *sub = GUID_NULL;
  *load = file;
  // Decides by scheme, then extension, then file content; the first that names a source wins. The
  // defaults set above remain when none does.
  std::u16string scheme = Lower(Scheme(file));
  if (!scheme.empty()) {
    // A scheme can register its own source filter, which goes before the built-in choices, even
    // for "file".
    std::u16string text = ReadClassesString(scheme, u"Source Filter");
    if (!text.empty() && ParseGuid(text, clsid)) return S_OK;
    if (scheme != u"file") {
      *clsid = CLSID_URLReader;
      return S_OK;
    }
    // A file URL becomes a plain path in *load and then goes through the same tests as one.
    HRESULT hr = FileUrlToPath(file, load);
    if (FAILED(hr)) return hr;
  }
  const std::u16string& path = *load;
  // By extension.
  size_t slash = path.find_last_of(u"/\\");
  size_t dot = path.find_last_of(u'.');
  // The dot must follow the last separator: "C:\a.b\clip" has no extension, while
  // "C:\Media\Clip.AVI" looks under "Media Type\Extensions\.avi".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
    std::u16string key = u"Media Type\\Extensions\\" + Lower(path.substr(dot));
    std::u16string text = ReadClassesString(key, u"Source Filter");
    if (!text.empty() && ParseGuid(text, clsid)) {
      std::u16string m = ReadClassesString(key, u"Media Type"), s = ReadClassesString(key, u"Subtype");
      if (!m.empty()) ParseGuid(m, major);
      if (!s.empty()) ParseGuid(s, sub);
      // The file has not been opened on this path, so a missing one shows up only when the filter
      // loads it.
      return S_OK;
    }
  }
  // By check bytes.
  CheckFile checked(Utf8(path));
  if (!checked.ok()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  for (const std::u16string& majorName : SubKeys(u"Media Type")) {
    GUID m;
    if (!ParseGuid(majorName, &m)) continue;  // "Extensions" and anything else that is not a type
    for (const std::u16string& subName : SubKeys(u"Media Type\\" + majorName)) {
      GUID s;
      if (!ParseGuid(subName, &s)) continue;
      std::u16string key = u"Media Type\\" + majorName + u"\\" + subName;
      std::u16string source;
      bool matched = false;
      for (auto& [name, data] : StringValues(key)) {
        if (Lower(name) == u"source filter") {
          // Values come in no useful order, so the source is noted and the loop goes on looking
          // for a match.
          source = data;
          continue;
        }
        // One matching value is enough; once found, the file is not read for the rest.
        if (!matched && MatchesCheckBytes(checked, data)) matched = true;
      }
      if (!matched) continue;
      *major = m;
      *sub = s;
      // The content was recognised but no usable source is registered with it, so the asynchronous
      // reader gets the file along with the type found.
      if (source.empty() || !ParseGuid(source, clsid)) *clsid = CLSID_AsyncReader;
      return S_OK;
    }
  }
  return S_OK;  // nothing recognised: File Source (Async) with no type
}

STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  if (!lpcwstrFileName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard<std::recursive_mutex> g(lock_);
  CLSID clsid;
  GUID major, sub;
  std::u16string name;
  HRESULT hr = ChooseSource(lpcwstrFileName, &clsid, &major, &sub, &name);
  if (FAILED(hr)) return hr;
  Ref<IBaseFilter> f;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(f.put()));
  if (FAILED(hr) || !f) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  // Checked before the filter joins, so a filter that cannot load files never enters the graph.
  Ref<IFileSourceFilter> load = f.query<IFileSourceFilter>();
  if (!load) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  // Joins before loading, which means that a failed load has to take the filter out again.
  hr = AddFilter(f.get(), lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE mt{};
  mt.majortype = major;
  mt.subtype = sub;
  mt.formattype = GUID_NULL;
  // A type is passed only when one was recognised; with null the filter is left to determine it.
  hr = load->Load(name.c_str(), major == GUID_NULL ? nullptr : &mt);
  if (FAILED(hr)) {
    RemoveFilterLocked(f.get());
    return hr;
  }
  *ppFilter = f.detach();
  return S_OK;
}

STDMETHODIMP FilterGraph::AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                                    IBaseFilter** ppFilter) {
  if (!pMoniker || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard<std::recursive_mutex> g(lock_);
  Ref<IBindCtx> ctx(pCtx);
  // A context from the caller is used for all binding below, so its options apply; a fresh one is
  // made only without it.
  if (!ctx) CreateBindCtx(0, ctx.put());
  Ref<IBaseFilter> f;
  HRESULT hr = pMoniker->BindToObject(ctx.get(), nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.put()));
  if (FAILED(hr) || !f) {
    // A moniker that names data rather than a filter: the URL reader binds it to storage.
    HRESULT bound = FAILED(hr) ? hr : E_FAIL;
    f.reset();
    hr = CoCreateInstance(CLSID_URLReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(f.put()));
    // The error of the first binding is reported, as it concerns the moniker the caller passed and
    // not the fallback.
    if (FAILED(hr)) return bound;
    Ref<IPersistMoniker> persist;
    hr = f->QueryInterface(IID_IPersistMoniker, reinterpret_cast<void**>(persist.put()));
    if (SUCCEEDED(hr)) hr = persist->Load(FALSE, pMoniker, ctx.get(), STGM_READ);
    if (FAILED(hr)) return bound;
  }
  std::u16string name = lpcwstrFilterName ? std::u16string(lpcwstrFilterName) : FriendlyName(pMoniker, ctx.get());
  // Without any name AddFilter assigns a plain number.
  hr = AddFilter(f.get(), name.empty() ? nullptr : name.c_str());
  if (FAILED(hr)) return hr;
  *ppFilter = f.detach();
  return S_OK;
}

STDMETHODIMP FilterGraph::SetLogFile(DWORD_PTR hFile) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The handle is only stored and stays the caller's to close; null ends the logging.
  log_ = reinterpret_cast<HANDLE>(hFile);
  return S_OK;
}

STDMETHODIMP FilterGraph::Abort() {
  // Takes no lock, because the operation to be stopped holds lock_ for its whole length. The flag
  // is looked at between steps, so a filter call in progress finishes first; the next Connect,
  // Render or RenderFile clears it.
  abort_ = true;
  return S_OK;
}

// Lets a filter in a long operation ask whether to go on; S_FALSE means stop.
STDMETHODIMP FilterGraph::ShouldOperationContinue() { return abort_ ? S_FALSE : S_OK; }

}  // namespace zrgraph
