// The capture graph builders: see capgraph.h.
#include "capgraph.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "dshow_server.h"

using zrgraph::Ref;

namespace zrcapgraph {

namespace {

constexpr int kMaxChain = 16;  // how far RenderStream looks down a chain already built

// ---- a one-pin sink that takes one major type: lets intelligent connect find a parser ----

class CatcherPin final : public CBaseInputPin {
 public:
  CatcherPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr, const GUID& major)
      : CBaseInputPin(TEXT("Catcher input"), f, lock, phr, u"In"), major_(major) {}
  // Refusing every other major type is what makes intelligent connect put a parser in between, one
  // with an output of type major_.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt && IsEqualGUID(*mt->Type(), major_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // S_FALSE tells the upstream filter to send no more; this pin exists to be connected, not to
  // take data.
  STDMETHODIMP Receive(IMediaSample*) override { return S_FALSE; }

 private:
  GUID major_;
};

class Catcher final : public CBaseFilter {
 public:
  explicit Catcher(const GUID& major) : CBaseFilter(TEXT("Catcher"), nullptr, &lock_, GUID_NULL), pin_(this, &lock_, &hr_, major) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  IPin* pin() { return &pin_; }

 private:
  // The order of these members matters: pin_ is built last because its constructor takes the
  // addresses of lock_ and hr_, and a later initialization of hr_ would overwrite a failure it
  // reported.
  CCritSec lock_;
  HRESULT hr_ = S_OK;
  CatcherPin pin_;
};

std::u16string PinName(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return {};
  // QueryPinInfo hands out a reference to the filter, which would leak without this. A pin whose
  // query fails gets an empty name, which matches neither name StartPin looks for.
  if (info.pFilter) info.pFilter->Release();
  return std::u16string(info.achName);
}

bool IsClass(IBaseFilter* f, const CLSID& clsid) {
  CLSID c = GUID_NULL;
  return f && SUCCEEDED(f->GetClassID(&c)) && IsEqualCLSID(c, clsid);
}

// A null category or type matches any pin. A pin that reports no category fails as soon as one is
// asked for.
bool PinMatches(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* type, bool unconnectedOnly) {
  if (zrgraph::PinDirection(pin) != dir) return false;
  if (unconnectedOnly && zrgraph::ConnectedPeer(pin)) return false;
  if (category) {
    GUID c;
    if (!PinCategory(pin, &c) || !IsEqualGUID(c, *category)) return false;
  }
  if (type && !PinHasMajorType(pin, *type)) return false;
  return true;
}

// num counts matching pins from 0, since it is decremented only after PinMatches succeeds. With
// num 1 and pins match, other, match, the first match takes it to 0 and the third pin is returned.
// A negative num finds nothing.
Ref<IPin> FindPinOnFilter(IBaseFilter* f, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                          bool unconnectedOnly, int num) {
  if (!f || num < 0) return {};
  for (auto& p : zrgraph::FilterPins(f))
    if (PinMatches(p.get(), dir, category, type, unconnectedOnly) && num-- == 0) return p;
  return {};
}

// A free output pin of the type somewhere down the chains already built from `f`.
Ref<IPin> FreeOutputDownstream(IBaseFilter* f, const GUID* type, int depth) {
  // Bounds the recursion, also when the connections form a loop. The pins of the filter passed in
  // are not candidates themselves; StartPin has tried those of the source before it calls this.
  if (depth > kMaxChain) return {};
  for (auto& out : zrgraph::FilterPins(f, PINDIR_OUTPUT, false)) {
    Ref<IPin> peer = zrgraph::ConnectedPeer(out.get());
    if (!peer) continue;
    Ref<IBaseFilter> next = zrgraph::PinFilter(peer.get());
    if (!next) continue;
    if (Ref<IPin> p = FindPinOnFilter(next.get(), PINDIR_OUTPUT, nullptr, type, true, 0)) return p;
    if (Ref<IPin> p = FreeOutputDownstream(next.get(), type, depth + 1)) return p;
  }
  return {};
}

bool Ask(IUnknown* object, REFIID riid, void** ppv) {
  return object && SUCCEEDED(object->QueryInterface(riid, ppv)) && *ppv;
}

// Searches a filter, its pins of one direction and what they connect to, on and on.
bool SearchFrom(IBaseFilter* f, PIN_DIRECTION dir, REFIID riid, void** ppv, std::set<IBaseFilter*>* seen) {
  // A filter already in seen ends this branch, so chains that split and join again, or loop, are
  // searched once and the recursion ends. The set holds bare pointers, without references.
  if (!f || !seen->insert(f).second) return false;
  if (Ask(f, riid, ppv)) return true;
  for (auto& pin : zrgraph::FilterPins(f, dir, false)) {
    if (Ask(pin.get(), riid, ppv)) return true;
    Ref<IPin> peer = zrgraph::ConnectedPeer(pin.get());
    if (!peer) continue;
    if (Ask(peer.get(), riid, ppv)) return true;
    // The direction stays the same at every step: a downstream search enters a filter by its input
    // and goes on through its outputs, and does not turn back to other filters that feed it.
    Ref<IBaseFilter> next = zrgraph::PinFilter(peer.get());
    if (SearchFrom(next.get(), dir, riid, ppv, seen)) return true;
  }
  return false;
}

std::string Utf8Path(LPCOLESTR s) { return zrgraph::Utf8(std::u16string(s)); }

HRESULT CreateFilter(const CLSID& clsid, Ref<IBaseFilter>* f) {
  // The built-in filters come first; a class they don't include goes to COM as an in-process
  // server.
  if (SUCCEEDED(CreateSystemFilter(clsid, f->put()))) return S_OK;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(f->put()));
}

}  // namespace

bool PinCategory(IPin* pin, GUID* category) {
  Ref<IKsPropertySet> ks;
  if (!pin || FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(ks.put()))) || !ks) return false;
  DWORD got = 0;
  GUID c = GUID_NULL;
  // A reply shorter than a GUID counts as no category. The caller's variable is written only on
  // success.
  if (FAILED(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &c, sizeof c, &got)) || got < sizeof c)
    return false;
  *category = c;
  return true;
}

bool PinHasMajorType(IPin* pin, const GUID& major) {
  AM_MEDIA_TYPE mt{};
  // A connected pin is judged by the type it is connected with and nothing else it could offer; an
  // unconnected one matches if any type it enumerates has the major type.
  if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
    bool same = IsEqualGUID(mt.majortype, major);
    // The struct is on the stack, so only its contents are freed. The enumerator below allocates
    // the struct too, and DeleteMediaType frees both.
    FreeMediaType(mt);
    return same;
  }
  Ref<IEnumMediaTypes> e;
  if (FAILED(pin->EnumMediaTypes(e.put())) || !e) return false;
  AM_MEDIA_TYPE* p = nullptr;
  bool found = false;
  while (!found && e->Next(1, &p, nullptr) == S_OK) {
    found = IsEqualGUID(p->majortype, major);
    DeleteMediaType(p);
  }
  return found;
}

// ---- the builder ----

CaptureGraphBuilder::CaptureGraphBuilder(LPUNKNOWN outer, HRESULT* phr, int version)
    : CUnknown(TEXT("Capture Graph Builder"), outer, phr), version_(version) {}

CaptureGraphBuilder::~CaptureGraphBuilder() = default;

STDMETHODIMP CaptureGraphBuilder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Each object shows one of the two builder interfaces, by the version it was created with; a
  // request for the other falls through to the base class.
  if (version_ == 2 && IsEqualIID(riid, IID_ICaptureGraphBuilder2))
    return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
  if (version_ == 1 && IsEqualIID(riid, IID_ICaptureGraphBuilder))
    return GetInterface(static_cast<ICaptureGraphBuilder*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pfg) {
  if (!pfg) return E_POINTER;
  CAutoLock l(&lock_);
  // The graph can be set once. This also refuses a graph after another method has made one through
  // EnsureGraph, as filters may already be in it.
  if (graph_) return E_UNEXPECTED;
  graph_ = Ref<IGraphBuilder>(pfg);
  return S_OK;
}

// Callers hold lock_. graph_ gets its own reference from QueryInterface before the creation
// reference is released.
HRESULT CaptureGraphBuilder::EnsureGraph() {
  if (graph_) return S_OK;
  auto* g = new (std::nothrow) zrgraph::FilterGraph;
  if (!g) return E_OUTOFMEMORY;
  HRESULT hr = g->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(graph_.put()));
  g->Release();
  return hr;
}

STDMETHODIMP CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppfg) {
  if (!ppfg) return E_POINTER;
  CAutoLock l(&lock_);
  *ppfg = nullptr;
  HRESULT hr = EnsureGraph();
  if (FAILED(hr)) return hr;
  *ppfg = graph_.get();
  (*ppfg)->AddRef();
  return S_OK;
}

bool CaptureGraphBuilder::InGraph(IBaseFilter* f) {
  if (!f || !graph_) return false;
  FILTER_INFO info{};
  if (FAILED(f->QueryFilterInfo(&info))) return false;
  // Compares the objects, not the interface pointers, since one graph can be reached by several
  // interfaces. QueryFilterInfo adds a reference to pGraph, hence the Release. A filter in no
  // graph gives false.
  bool in = info.pGraph && zrgraph::SameObject(info.pGraph, graph_.get());
  if (info.pGraph) info.pGraph->Release();
  return in;
}

STDMETHODIMP CaptureGraphBuilder::SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                                    IFileSinkFilter** ppSink) {
  if (!pType || !lpstrFile || !ppf) return E_POINTER;
  *ppf = nullptr;
  if (ppSink) *ppSink = nullptr;
  if (!*lpstrFile) return E_INVALIDARG;
  CAutoLock l(&lock_);
  HRESULT hr = EnsureGraph();
  if (FAILED(hr)) return hr;

  CLSID muxClass = *pType;
  // Two subtypes are mapped to the class that writes them; any other value of pType is taken as
  // the class ID of the multiplexer itself.
  if (IsEqualGUID(*pType, MEDIASUBTYPE_Avi)) muxClass = CLSID_AviDest;
  else if (IsEqualGUID(*pType, MEDIASUBTYPE_Asf)) muxClass = CLSID_WMAsfWriter;
  Ref<IBaseFilter> mux, writer;
  hr = CreateFilter(muxClass, &mux);
  if (FAILED(hr)) return hr;
  // Whether the filter has IFileSinkFilter decides the rest: with it the filter gets the file name
  // and stands alone, without it a File Writer is created and connected behind it.
  Ref<IFileSinkFilter> sink = mux.query<IFileSinkFilter>();
  // A filter that writes the file itself goes by the file's name; a multiplexer feeds a writer.
  std::u16string muxName = sink ? std::u16string(lpstrFile)
                                : (IsEqualCLSID(muxClass, CLSID_AviDest) ? u"AVI Mux" : u"Mux");
  hr = graph_->AddFilter(mux.get(), muxName.c_str());
  if (FAILED(hr)) return hr;
  if (!sink) {
    hr = CreateFilter(CLSID_FileWriter, &writer);
    if (SUCCEEDED(hr)) sink = writer.query<IFileSinkFilter>();
    if (SUCCEEDED(hr) && !sink) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = graph_->AddFilter(writer.get(), lpstrFile);
  }
  if (SUCCEEDED(hr)) hr = sink->SetFileName(lpstrFile, nullptr);
  if (SUCCEEDED(hr) && writer) {
    Ref<IPin> out = FindPinOnFilter(mux.get(), PINDIR_OUTPUT, nullptr, nullptr, true, 0);
    Ref<IPin> in = FindPinOnFilter(writer.get(), PINDIR_INPUT, nullptr, nullptr, true, 0);
    hr = out && in ? graph_->ConnectDirect(out.get(), in.get(), nullptr) : E_FAIL;
  }
  // Takes out what this call put into the graph, the writer first. ppf and ppSink are still null
  // then, as they are filled only after everything has succeeded.
  if (FAILED(hr)) {
    if (writer) graph_->RemoveFilter(writer.get());
    graph_->RemoveFilter(mux.get());
    return hr;
  }
  *ppf = mux.detach();
  if (ppSink) *ppSink = sink.detach();
  return S_OK;
}

// Tries the free inputs in turn and stops at the first that connects. If all refuse, the last
// error is returned; if there was no free input, VFW_E_NO_ACCEPTABLE_TYPES. Connect may put other
// filters in between.
HRESULT CaptureGraphBuilder::ConnectToFilter(IPin* out, IBaseFilter* to) {
  HRESULT last = VFW_E_CANNOT_CONNECT;
  bool anyFree = false;
  for (auto& in : zrgraph::FilterPins(to, PINDIR_INPUT, true)) {
    anyFree = true;
    last = graph_->Connect(out, in.get());
    if (SUCCEEDED(last)) return S_OK;
  }
  return anyFree ? last : VFW_E_NO_ACCEPTABLE_TYPES;
}

// Connects out to a temporary Catcher, so that the graph inserts whatever parser yields the type,
// then takes the pin that ended up facing the catcher. The catcher is removed, while an inserted
// parser stays in the graph with that pin free for the caller.
HRESULT CaptureGraphBuilder::ParsedPin(IPin* out, const GUID& type, Ref<IPin>* pin) {
  Catcher* catcher = new Catcher(type);
  Ref<IBaseFilter> c(catcher);
  HRESULT hr = graph_->AddFilter(c.get(), u"Type Catcher");
  if (FAILED(hr)) return hr;
  hr = graph_->Connect(out, catcher->pin());
  if (SUCCEEDED(hr)) {
    *pin = zrgraph::ConnectedPeer(catcher->pin());
    // Both ends have to be disconnected, and the peer must be read before that, as the connection
    // is the only way to find it.
    if (*pin) graph_->Disconnect(pin->get());
    graph_->Disconnect(catcher->pin());
  }
  graph_->RemoveFilter(c.get());
  if (SUCCEEDED(hr) && !*pin) hr = E_FAIL;
  return hr;
}

// Tries in order: a Smart Tee on the capture pin, a free pin of the source, a free output further
// down (only without a category), and last a parser for a byte stream. added is set if a new tee
// went into the graph, so that RenderStream can remove it on failure.
HRESULT CaptureGraphBuilder::StartPin(IBaseFilter* source, const GUID* category, const GUID* type, Ref<IPin>* pin,
                                      HRESULT* note, Ref<IBaseFilter>* added) {
  bool capture = category && IsEqualGUID(*category, PIN_CATEGORY_CAPTURE);
  bool preview = category && IsEqualGUID(*category, PIN_CATEGORY_PREVIEW);
  if ((capture || preview) && !FindPinOnFilter(source, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, type, false, 0)) {
    // Capture and preview from one capture pin: through a Smart Tee.
    Ref<IPin> cap = FindPinOnFilter(source, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, type, false, 0);
    // A capture-only stream that is not video needs no tee: nothing previews it.
    if (cap && capture && !PinHasMajorType(cap.get(), MEDIATYPE_Video) &&
        !PinHasMajorType(cap.get(), MEDIATYPE_Interleaved))
      cap.reset();
    if (cap) {
      Ref<IBaseFilter> tee;
      // A tee from an earlier call is used again. With a camera's single video capture pin, a
      // capture request inserts the tee and takes its Capture output; a later preview request
      // finds the tee through this peer and takes Preview.
      if (Ref<IPin> peer = zrgraph::ConnectedPeer(cap.get())) {
        tee = zrgraph::PinFilter(peer.get());
        if (!IsClass(tee.get(), CLSID_SmartTee)) {
          if (preview) return E_FAIL;  // the capture pin feeds something else
          // With tee empty, a capture request goes on to the general search below, which looks for
          // another free pin.
          tee.reset();
        }
      } else {
        HRESULT hr = CreateFilter(CLSID_SmartTee, &tee);
        if (SUCCEEDED(hr)) hr = graph_->AddFilter(tee.get(), u"Smart Tee");
        if (FAILED(hr)) return hr;
        Ref<IPin> teeIn = FindPinOnFilter(tee.get(), PINDIR_INPUT, nullptr, nullptr, true, 0);
        hr = teeIn ? graph_->Connect(cap.get(), teeIn.get()) : E_UNEXPECTED;
        if (FAILED(hr)) {
          graph_->RemoveFilter(tee.get());
          return hr;
        }
        *added = tee;
      }
      if (tee) {
        const char16_t* want = preview ? u"Preview" : u"Capture";
        // Only free outputs are looked at, so asking for the same tee output a second time, once
        // it is connected, ends in E_FAIL.
        for (auto& out : zrgraph::FilterPins(tee.get(), PINDIR_OUTPUT, true))
          if (PinName(out.get()) == want) *pin = out;
        if (!*pin) return E_FAIL;
        // A success code: the preview is rendered, and RenderStream returns this to say that it
        // comes from a tee and not from a preview pin.
        if (preview) *note = VFW_S_NOPREVIEWPIN;
        return S_OK;
      }
    }
  }
  *pin = FindPinOnFilter(source, PINDIR_OUTPUT, category, type, true, 0);
  if (*pin) return S_OK;
  // Further down a chain already built from the source (a splitter's other stream).
  if (!category) *pin = FreeOutputDownstream(source, type, 0);
  if (*pin) return S_OK;
  // A byte stream: the parser intelligent connect picks for it gives the pin.
  if (type) {
    // Tries each free output, within the category if one is given, until a parser gives the type.
    // Without a type there is nothing to make a Catcher for, so the search fails.
    for (auto& out : zrgraph::FilterPins(source, PINDIR_OUTPUT, true)) {
      if (category) {
        GUID c;
        if (!PinCategory(out.get(), &c) || !IsEqualGUID(c, *category)) continue;
      }
      if (SUCCEEDED(ParsedPin(out.get(), *type, pin))) return S_OK;
    }
  }
  return E_FAIL;
}

STDMETHODIMP CaptureGraphBuilder::RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                               IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) {
  if (!pSource) return E_POINTER;
  CAutoLock l(&lock_);
  HRESULT hr = EnsureGraph();
  if (FAILED(hr)) return hr;
  Ref<IPin> sourcePin;
  Ref<IBaseFilter> sourceFilter;
  // A pin is asked for first and a filter only if that fails, so exactly one of the two is set
  // below. With a pin as source, pCategory and pType play no part.
  if (FAILED(pSource->QueryInterface(IID_IPin, reinterpret_cast<void**>(sourcePin.put()))) &&
      FAILED(pSource->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(sourceFilter.put()))))
    return E_NOINTERFACE;
  Ref<IBaseFilter> owner = sourcePin ? zrgraph::PinFilter(sourcePin.get()) : sourceFilter;
  // The source must already be in this builder's graph, and so must the compressor and renderer if
  // given, because the connections below are made through graph_.
  if (!InGraph(owner.get())) return VFW_E_NOT_IN_GRAPH;
  if ((pfCompressor && !InGraph(pfCompressor)) || (pfRenderer && !InGraph(pfRenderer))) return VFW_E_NOT_IN_GRAPH;

  HRESULT note = S_OK;
  Ref<IPin> start;
  Ref<IBaseFilter> addedTee;
  if (sourcePin) {
    if (zrgraph::PinDirection(sourcePin.get()) != PINDIR_OUTPUT) return E_INVALIDARG;
    if (zrgraph::ConnectedPeer(sourcePin.get())) return VFW_E_ALREADY_CONNECTED;
    start = sourcePin;
  } else {
    hr = StartPin(sourceFilter.get(), pCategory, pType, &start, &note, &addedTee);
    if (FAILED(hr)) return hr;
  }

  Ref<IPin> tail = start;
  if (pfCompressor) {
    hr = ConnectToFilter(start.get(), pfCompressor);
    if (SUCCEEDED(hr)) {
      tail = FindPinOnFilter(pfCompressor, PINDIR_OUTPUT, nullptr, nullptr, true, 0);
      if (!tail) hr = E_FAIL;
    }
  }
  if (SUCCEEDED(hr)) hr = pfRenderer ? ConnectToFilter(tail.get(), pfRenderer) : graph_->Render(tail.get());
  // If the compressor was connected before a later step failed, its link to the start pin is
  // undone at both ends, so the pin is free for another try. A tee added by this call goes too;
  // one found in place stays.
  if (FAILED(hr)) {
    Ref<IPin> peer = pfCompressor ? zrgraph::ConnectedPeer(start.get()) : Ref<IPin>();
    if (peer) {
      graph_->Disconnect(peer.get());
      graph_->Disconnect(start.get());
    }
    if (addedTee) graph_->RemoveFilter(addedTee.get());
    return hr;
  }
  return note;
}

STDMETHODIMP CaptureGraphBuilder::FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory,
                                          const GUID* pType, BOOL fUnconnected, int num, IPin** ppPin) {
  if (!pSource || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  Ref<IPin> pin;
  if (SUCCEEDED(pSource->QueryInterface(IID_IPin, reinterpret_cast<void**>(pin.put()))) && pin) {
    // A pin as source can only be its own answer, so any num above 0 finds nothing.
    if (num > 0 || !PinMatches(pin.get(), pindir, pCategory, pType, fUnconnected)) return E_FAIL;
    *ppPin = pin.detach();
    return S_OK;
  }
  Ref<IBaseFilter> filter;
  if (FAILED(pSource->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.put()))) || !filter)
    return E_NOINTERFACE;
  pin = FindPinOnFilter(filter.get(), pindir, pCategory, pType, fUnconnected != FALSE, num);
  if (!pin) return E_FAIL;
  *ppPin = pin.detach();
  return S_OK;
}

STDMETHODIMP CaptureGraphBuilder::FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf,
                                                REFIID riid, void** ppint) {
  if (!ppint) return E_POINTER;
  *ppint = nullptr;
  if (!pf) return E_POINTER;
  CAutoLock l(&lock_);
  std::set<IBaseFilter*> seen;
  if (!pCategory) {
    if (SearchFrom(pf, PINDIR_OUTPUT, riid, ppint, &seen)) return S_OK;
    // pf was marked by the downstream search and would end the upstream one at once. The other
    // filters already asked stay marked and are not asked again.
    seen.erase(pf);
    return SearchFrom(pf, PINDIR_INPUT, riid, ppint, &seen) ? S_OK : E_NOINTERFACE;
  }
  if (IsEqualGUID(*pCategory, LOOK_DOWNSTREAM_ONLY))
    return SearchFrom(pf, PINDIR_OUTPUT, riid, ppint, &seen) ? S_OK : E_NOINTERFACE;
  if (IsEqualGUID(*pCategory, LOOK_UPSTREAM_ONLY))
    return SearchFrom(pf, PINDIR_INPUT, riid, ppint, &seen) ? S_OK : E_NOINTERFACE;
  // A pin category: that output pin, then what it feeds.
  Ref<IPin> pin = FindPinOnFilter(pf, PINDIR_OUTPUT, pCategory, pType, false, 0);
  // pType counts only from here on; the searches above ignore it. The pin may be connected or not.
  if (!pin) return E_FAIL;
  if (Ask(pin.get(), riid, ppint)) return S_OK;
  Ref<IPin> peer = zrgraph::ConnectedPeer(pin.get());
  if (!peer) return E_NOINTERFACE;
  if (Ask(peer.get(), riid, ppint)) return S_OK;
  Ref<IBaseFilter> next = zrgraph::PinFilter(peer.get());
  // Marks pf so that a loop in the graph doesn't lead the search back into it.
  seen.insert(pf);
  return SearchFrom(next.get(), PINDIR_OUTPUT, riid, ppint, &seen) ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP CaptureGraphBuilder::ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                                                REFERENCE_TIME* pstart, REFERENCE_TIME* pstop, WORD wStartCookie,
                                                WORD wStopCookie) {
  if (!pCategory) return E_POINTER;
  CAutoLock l(&lock_);
  std::vector<Ref<IBaseFilter>> filters;
  if (pFilter) {
    filters.emplace_back(pFilter);
  } else {
    if (!graph_) return E_FAIL;
    Ref<IEnumFilters> e;
    if (FAILED(graph_->EnumFilters(e.put())) || !e) return E_FAIL;
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      // The vector takes its own reference, so the one from Next is released. The list is complete
      // before any pin is controlled.
      filters.emplace_back(f);
      f->Release();
    }
  }
  bool found = false, controlled = false;
  HRESULT failure = S_OK;
  for (auto& f : filters) {
    for (auto& pin : zrgraph::FilterPins(f.get(), PINDIR_OUTPUT, false)) {
      if (!PinMatches(pin.get(), PINDIR_OUTPUT, pCategory, pType, false)) continue;
      found = true;
      Ref<IAMStreamControl> sc = pin.query<IAMStreamControl>();
      if (!sc) continue;
      // StopAt is called only if StartAt succeeded; a pin counts as controlled when both did. The
      // first failure is kept for the result.
      HRESULT hr = sc->StartAt(pstart, wStartCookie);
      if (SUCCEEDED(hr)) hr = sc->StopAt(pstop, FALSE, wStopCookie);
      if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
      if (SUCCEEDED(hr)) controlled = true;
    }
  }
  // One controlled pin makes the call a success even if others failed. Otherwise the first failure
  // is returned, then E_NOINTERFACE if pins matched but none had stream control, and E_FAIL if
  // none matched.
  if (controlled) return S_OK;
  if (FAILED(failure)) return failure;
  return found ? E_NOINTERFACE : E_FAIL;
}

STDMETHODIMP CaptureGraphBuilder::AllocCapFile(LPCOLESTR lpstr, DWORDLONG dwlSize) {
  if (!lpstr) return E_POINTER;
  // off_t is signed, so a size above INT64_MAX would turn negative in the casts below.
  if (!*lpstr || dwlSize > DWORDLONG(INT64_MAX)) return E_INVALIDARG;
  std::string path = Utf8Path(lpstr);
  // Opened without O_TRUNC: an existing file keeps its data, and one already as large as dwlSize
  // is left as it is.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
  struct stat st{};
  HRESULT hr = S_OK;
  if (fstat(fd, &st) != 0) {
    hr = E_FAIL;
  } else if (DWORDLONG(st.st_size) < dwlSize) {
    // posix_fallocate returns its error and does not set errno. Where the file system can't
    // reserve space, ftruncate sets the length alone, without reserving blocks.
    int err = posix_fallocate(fd, 0, off_t(dwlSize));
    if (err == EINVAL || err == EOPNOTSUPP) err = ftruncate(fd, off_t(dwlSize)) == 0 ? 0 : errno;
    if (err == ENOSPC || err == EFBIG) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    else if (err) hr = E_FAIL;
  }
  close(fd);
  return hr;
}

STDMETHODIMP CaptureGraphBuilder::CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                                                  IAMCopyCaptureFileProgress* pCallback) {
  if (!lpwstrOld || !lpwstrNew) return E_POINTER;
  std::string from = Utf8Path(lpwstrOld), to = Utf8Path(lpwstrNew);
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return E_INVALIDARG;
  struct stat sin{};
  if (fstat(in, &sin) != 0) {
    close(in);
    return E_FAIL;
  }
  // The valid data: the RIFF chunks at the start; a preallocated tail after them is dropped.
  off_t total = sin.st_size, valid = 0;
  // Walks from one RIFF chunk to the next, each starting with 12 bytes: the tag, a little-endian
  // size and the form type. The first bytes that don't fit this pattern end the valid data.
  while (valid + 12 <= total) {
    unsigned char h[12];
    if (pread(in, h, 12, valid) != 12) break;
    if (std::memcmp(h, "RIFF", 4) != 0) break;
    if (std::memcmp(h + 8, "AVI ", 4) != 0 && std::memcmp(h + 8, "AVIX", 4) != 0) break;
    off_t size = off_t(h[4]) | (off_t(h[5]) << 8) | (off_t(h[6]) << 16) | (off_t(h[7]) << 24);
    // The size leaves out the 8 bytes of tag and size, and chunks are padded to an even length: a
    // chunk at 0 with size 1001 ends at 0 + 8 + 1001 + 1 = 1010. One that claims more than the
    // file holds is cut at the file's end.
    off_t next = valid + 8 + size + (size & 1);
    valid = next > total ? total : next;
  }
  if (valid == 0) {
    close(in);
    return E_FAIL;  // not an AVI file
  }
  // Opened without O_TRUNC, so that the device and inode can be compared first; this also catches
  // two names or links for one file. The old contents go only at the ftruncate below.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    return E_INVALIDARG;
  }
  struct stat sout{};
  if (fstat(out, &sout) == 0 && sout.st_dev == sin.st_dev && sout.st_ino == sin.st_ino) {
    // Copying a file onto itself would truncate the data being copied.
    close(out);
    close(in);
    return E_INVALIDARG;
  }
  HRESULT hr = ftruncate(out, 0) == 0 ? S_OK : E_FAIL;
  std::vector<char> buf(1 << 16);
  off_t done = 0;
  int lastReported = -1;
  // False means stop. The Esc key is checked on every call, but the callback hears of a percentage
  // once, and anything other than S_OK from it cancels.
  auto report = [&](int percent) -> bool {
    if (fAllowEscAbort && (GetAsyncKeyState(VK_ESCAPE) & 0x8000)) return false;
    if (!pCallback || percent == lastReported) return true;
    lastReported = percent;
    return pCallback->Progress(percent) == S_OK;
  };
  if (SUCCEEDED(hr) && !report(0)) hr = S_FALSE;
  while (hr == S_OK && done < valid) {
    size_t want = size_t(std::min<off_t>(off_t(buf.size()), valid - done));
    // Reads at an explicit offset. A count of 0 before valid is reached means the source has
    // become shorter, and is treated as a failure.
    ssize_t n = pread(in, buf.data(), want, done);
    if (n <= 0) {
      hr = E_FAIL;
      break;
    }
    ssize_t w = 0;
    // write may take fewer bytes than it is given, so the rest is offered again until the block is
    // out.
    while (w < n) {
      ssize_t k = write(out, buf.data() + w, size_t(n - w));
      if (k <= 0) break;
      w += k;
    }
    if (w != n) {
      hr = errno == ENOSPC ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : E_FAIL;
      break;
    }
    done += n;
    // With 200,000 valid bytes the first block of 65,536 reports 32. Cancelling at the final 100
    // still counts: hr becomes S_FALSE and the finished copy is removed.
    if (!report(int(done * 100 / valid))) hr = S_FALSE;
  }
  // close can be the first to report a failed write, so its result counts. A cancel or an earlier
  // error is not overwritten.
  if (close(out) != 0 && hr == S_OK) hr = E_FAIL;
  close(in);
  if (hr != S_OK) unlink(to.c_str());  // cancelled or failed: no partial copy is left
  return hr;
}

// ---- the older interface ----

STDMETHODIMP CaptureGraphBuilder::FindInterface(const GUID* pCategory, IBaseFilter* pf, REFIID riid, void** ppint) {
  // The older methods have no type argument; the null passed here matches any type.
  return FindInterface(pCategory, nullptr, pf, riid, ppint);
}

STDMETHODIMP CaptureGraphBuilder::RenderStream(const GUID* pCategory, IUnknown* pSource, IBaseFilter* pfCompressor,
                                               IBaseFilter* pfRenderer) {
  return RenderStream(pCategory, nullptr, pSource, pfCompressor, pfRenderer);
}

STDMETHODIMP CaptureGraphBuilder::ControlStream(const GUID* pCategory, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                                                REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) {
  return ControlStream(pCategory, nullptr, pFilter, pstart, pstop, wStartCookie, wStopCookie);
}

namespace {
// One implementation serves both classes. The template argument is the version that
// NonDelegatingQueryInterface checks, so it must agree with the class ID beside it.
const zrdshow::SystemClass g_builder2(CLSID_CaptureGraphBuilder2, u"Capture Graph Builder 2",
                                      zrdshow::CreateObject<CaptureGraphBuilder::CreateInstance<2>>);
const zrdshow::SystemClass g_builder1(CLSID_CaptureGraphBuilder, u"Capture Graph Builder",
                                      zrdshow::CreateObject<CaptureGraphBuilder::CreateInstance<1>>);
}  // namespace

}  // namespace zrcapgraph
