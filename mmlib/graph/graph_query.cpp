// CGraphBuilder: the inspection helpers: interfaces along the graph, pins by direction, category
// and type, filters of a kind, connections, property pages and the renderer holders.
#include "graph/graph_builder.h"

#include <oleauto.h>
#include <strmif_dvd.h>

#include <vector>

#include "graph/graph_walk.h"

using namespace graphwalk;

// ---- interfaces ----

HRESULT CGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                     void** ppv) {
  // The newer builder is asked first because it alone takes the media type. The older one has no
  // parameter for it, so type is dropped there and the search goes by category and filter only.
  if (ICaptureGraphBuilder2* b2 = GetCaptureGraphBuilder2()) return b2->FindInterface(category, type, filter, riid, ppv);
  if (ICaptureGraphBuilder* b1 = GetCaptureGraphBuilder()) return b1->FindInterface(category, filter, riid, ppv);
  return E_NOINTERFACE;
}

// Interleaved is tried before plain video because a DV stream carrying sound and picture together
// has that major type and a search for video would miss it. With only the older builder, which
// takes no type, the retry repeats the same search.
HRESULT CGraphBuilder::FindVideoInterface(const GUID* category, IBaseFilter* filter, REFIID riid, void** ppv) {
  HRESULT hr = E_NOINTERFACE;
  if (ICaptureGraphBuilder2* b2 = GetCaptureGraphBuilder2())
    hr = b2->FindInterface(category, &MEDIATYPE_Interleaved, filter, riid, ppv);
  else if (ICaptureGraphBuilder* b1 = GetCaptureGraphBuilder())
    hr = b1->FindInterface(category, filter, riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  return FindInterface(category, &MEDIATYPE_Video, filter, riid, ppv);
}

// Returns the interface of the first filter, in enumeration order, that has it. The caller owns
// the reference; on failure *ppv is null.
HRESULT CGraphBuilder::FindInterfaceInGraph(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  // Success is believed only with a non-null pointer, so a filter that answers S_OK and leaves the
  // pointer null is passed over.
  for (auto& f : Filters(m_graph))
    if (SUCCEEDED(f->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CGraphBuilder::FindPinInterfaceOnFilter(IBaseFilter* filter, PIN_DIRECTION dir, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!filter) return E_POINTER;
  std::vector<CGraphRef<IPin>> pins;
  if (FAILED(Pins(filter, pins))) return E_FAIL;
  // Only the pins themselves are queried, not their filter or peers. Direction gives an int, hence
  // the cast of dir before comparing.
  for (auto& p : pins)
    if (Direction(p.get()) == int(dir) && SUCCEEDED(p->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CGraphBuilder::FindPinInterfaceInGraph(PIN_DIRECTION dir, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  // A filter whose pins can't be listed counts like one without the interface: the search goes on.
  // The helper clears *ppv at each call, so nothing stale is left after the last filter.
  for (auto& f : Filters(m_graph))
    if (SUCCEEDED(FindPinInterfaceOnFilter(f.get(), dir, riid, ppv))) return S_OK;
  return E_NOINTERFACE;
}

namespace {

// The interface on the pin, or further along the graph: a filter is left through its pins of
// direction `leave` (inputs going upstream, outputs going downstream), a pin of that direction
// leads to its peer, any other pin to its filter.
HRESULT FindAlongPin(IPin* pin, PIN_DIRECTION leave, REFIID riid, void** ppv);

// Depth first: the filter itself, then each pin of direction leave with all that lies behind it,
// before the next pin is tried. The nearest match on the first successful branch wins, which need
// not be the nearest in the whole graph.
HRESULT FindAlongFilter(IBaseFilter* filter, PIN_DIRECTION leave, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!filter) return E_NOINTERFACE;
  if (SUCCEEDED(filter->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  std::vector<CGraphRef<IPin>> pins;
  Pins(filter, pins);
  for (auto& p : pins)
    if (Direction(p.get()) == int(leave) && SUCCEEDED(FindAlongPin(p.get(), leave, riid, ppv))) return S_OK;
  return E_NOINTERFACE;
}

// Example going upstream from a renderer's input pin: that pin is asked, then its peer, the
// decoder's output pin, then the decoder, then the decoder's input pins, and so on towards the
// source. The walk and FindAlongFilter call each other until something answers, a pin has no peer
// or a filter has no more pins of that direction.
HRESULT FindAlongPin(IPin* pin, PIN_DIRECTION leave, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pin) return E_NOINTERFACE;
  if (SUCCEEDED(pin->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  int dir = Direction(pin);
  if (dir == int(leave)) {
    CGraphRef<IPin> peer = Peer(pin);
    return peer ? FindAlongPin(peer.get(), leave, riid, ppv) : E_NOINTERFACE;
  }
  // The direction is opposite to leave here, so the pin was reached from outside and its filter
  // comes next. A direction that could not be read is neither value and ends this branch.
  if (dir == PINDIR_INPUT || dir == PINDIR_OUTPUT) {
    CGraphRef<IBaseFilter> owner = Owner(pin);
    return owner ? FindAlongFilter(owner.get(), leave, riid, ppv) : E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

}  // namespace

// The search includes the start pin. If that is an output pin, its own filter is asked next; if an
// input pin, the filter it belongs to is skipped and the search crosses to the peer.
HRESULT CGraphBuilder::FindInterfaceUpstream(IPin* pin, REFIID riid, void** ppv) {
  return FindAlongPin(pin, PINDIR_INPUT, riid, ppv);
}

HRESULT CGraphBuilder::FindInterfaceUpstreamOfFilter(IBaseFilter* filter, REFIID riid, void** ppv) {
  return FindAlongFilter(filter, PINDIR_INPUT, riid, ppv);
}

// Mirror of the upstream search: a start pin that is an input leads into its own filter first, an
// output goes straight to its peer.
HRESULT CGraphBuilder::FindInterfaceDownstream(IPin* pin, REFIID riid, void** ppv) {
  return FindAlongPin(pin, PINDIR_OUTPUT, riid, ppv);
}

HRESULT CGraphBuilder::FindInterfaceDownstreamOfFilter(IBaseFilter* filter, REFIID riid, void** ppv) {
  return FindAlongFilter(filter, PINDIR_OUTPUT, riid, ppv);
}

// ---- pins ----

HRESULT CGraphBuilder::PinMatches(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* majorType,
                                  BOOL unconnectedOnly) {
  // A mismatch is S_FALSE, which SUCCEEDED() accepts, so callers must compare with S_OK. A null
  // category or majorType means that test is not made.
  if (!pin) return S_FALSE;
  if (Direction(pin) != int(dir)) return S_FALSE;
  if (unconnectedOnly && Peer(pin)) return S_FALSE;
  if (category) {
    GUID c;
    // A pin that reports no category fails a search that names one.
    if (PinCategory(pin, &c) != S_OK || !IsEqualGUID(c, *category)) return S_FALSE;
  }
  if (majorType) {
    // The type it is connected with, else one it offers (a pin that takes only whole types, as a
    // DVD navigator's, refuses the bare major type), else one it accepts.
    AM_MEDIA_TYPE mt{};
    // For a connected pin the connection's type settles the matter, whatever else the pin could
    // offer. The type's format block belongs to the caller, so it is freed on both outcomes.
    if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
      const bool same = IsEqualGUID(mt.majortype, *majorType);
      graphwalk::FreeType(mt);
      return same ? S_OK : S_FALSE;
    }
    bool offered = false;
    graphwalk::ForEachPreferredType(pin, [&](const AM_MEDIA_TYPE& t) {
      // Returning false ends the enumeration at the first match; if it went on, the next type
      // would overwrite the flag.
      offered = IsEqualGUID(t.majortype, *majorType);
      return !offered;
    });
    if (offered) return S_OK;
    // A bare probe: the major type is set, while subtype and format type stay GUID_NULL. Only S_OK
    // counts, since QueryAccept says no with S_FALSE, which is a success code.
    mt = AM_MEDIA_TYPE{};
    mt.majortype = *majorType;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    if (pin->QueryAccept(&mt) != S_OK) return S_FALSE;
  }
  return S_OK;
}

HRESULT CGraphBuilder::FindPin(IUnknown* object, PIN_DIRECTION dir, const GUID* category, const GUID* majorType,
                               BOOL unconnectedOnly, int index, IPin** ppPin) {
  if (!object || !ppPin) return E_FAIL;
  *ppPin = nullptr;
  // With the newer builder the whole search is its own; the code below is the fallback and runs
  // only without it.
  if (ICaptureGraphBuilder2* b2 = GetCaptureGraphBuilder2())
    return b2->FindPin(object, dir, category, majorType, unconnectedOnly, index, ppPin);
  CGraphRef<IPin> pin;
  if (SUCCEEDED(object->QueryInterface(IID_IPin, pin.put_void())) && pin) {
    // A pin passed as the object is a list of one, so an index above 0 can't be met. detach hands
    // the reference to the caller.
    if (index > 0 || PinMatches(pin.get(), dir, category, majorType, unconnectedOnly) != S_OK) return E_FAIL;
    *ppPin = pin.detach();
    return S_OK;
  }
  CGraphRef<IBaseFilter> filter;
  if (FAILED(object->QueryInterface(IID_IBaseFilter, filter.put_void())) || !filter) return E_FAIL;
  return FindPinOnFilter(filter.get(), dir, category, majorType, unconnectedOnly, index, ppPin);
}

// index counts matching pins only. With pins in, out A, out B and a search for outputs at index 1,
// the input is skipped, A lowers index to 0 and B is returned.
HRESULT CGraphBuilder::FindPinOnFilter(IBaseFilter* filter, PIN_DIRECTION dir, const GUID* category,
                                       const GUID* majorType, BOOL unconnectedOnly, int index, IPin** ppPin) {
  if (!filter || !ppPin) return E_FAIL;
  *ppPin = nullptr;
  if (index < 0) return E_FAIL;
  std::vector<CGraphRef<IPin>> pins;
  if (FAILED(Pins(filter, pins))) return E_FAIL;
  for (auto& p : pins) {
    if (PinMatches(p.get(), dir, category, majorType, unconnectedOnly) != S_OK) continue;
    if (index-- == 0) {
      *ppPin = p.detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

// QueryPinInfo returns pFilter with a reference already added; it passes to the caller, who must
// release it. A null pin gives S_OK with a null filter, so check the pointer as well as the
// result.
HRESULT CGraphBuilder::GetPinFilter(IPin* pin, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!pin) return S_OK;
  PIN_INFO info{};
  HRESULT hr = pin->QueryPinInfo(&info);
  if (FAILED(hr)) return hr;
  *ppFilter = info.pFilter;
  return S_OK;
}

// A null or unconnected pin is E_FAIL here, unlike the null pin in GetPinFilter.
HRESULT CGraphBuilder::GetConnectedFilter(IPin* pin, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  CGraphRef<IPin> peer = pin ? Peer(pin) : CGraphRef<IPin>();
  if (!peer) return E_FAIL;
  return GetPinFilter(peer.get(), ppFilter);
}

HRESULT CGraphBuilder::FindFreeDownstreamPin(IUnknown* object, const GUID* category, const GUID* majorType,
                                             IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  return FindFreeDownstreamPinFrom(object, category, majorType, ppPin, 0);
}

// Follows connections until an output has no peer. From a source whose output feeds a decoder: the
// output is taken, so the decoder's pins are tried, and its free output is returned. Category and
// type apply at every hop, so a branch ends at an output that doesn't match them.
HRESULT CGraphBuilder::FindFreeDownstreamPinFrom(IUnknown* object, const GUID* category, const GUID* majorType,
                                                 IPin** ppPin, int depth) {
  // A graph holds no cycles; the depth bound guards against a filter that reports one.
  if (depth > 64) return E_FAIL;
  CGraphRef<IPin> out;
  // unconnectedOnly is FALSE because a connected output is needed too: it is the way to the next
  // filter.
  HRESULT hr = FindPin(object, PINDIR_OUTPUT, category, majorType, FALSE, 0, out.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IPin> peer = Peer(out.get());
  if (!peer) {
    *ppPin = out.detach();
    return S_OK;
  }
  CGraphRef<IBaseFilter> next = Owner(peer.get());
  if (!next) return E_FAIL;
  std::vector<CGraphRef<IPin>> pins;
  hr = Pins(next.get(), pins);
  if (FAILED(hr)) return hr;
  // Stands when the next filter has no pins; otherwise the failure of the last pin tried is
  // returned.
  hr = E_FAIL;
  for (auto& p : pins) {
    // Each pin of the next filter is a start: an input pin matches no output search, an output
    // pin is the candidate itself.
    hr = FindFreeDownstreamPinFrom(p.get(), category, majorType, ppPin, depth + 1);
    if (SUCCEEDED(hr)) return hr;
  }
  return hr;
}

// The comparison ignores case. A missing name is S_FALSE with a null pin, so test for S_OK, not
// with SUCCEEDED().
HRESULT CGraphBuilder::FindPinByName(IBaseFilter* filter, LPCWSTR name, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!filter || !name) return E_POINTER;
  std::vector<CGraphRef<IPin>> pins;
  HRESULT hr = Pins(filter, pins);
  if (FAILED(hr)) return hr;
  for (auto& p : pins) {
    if (lstrcmpiW(PinName(p.get()).c_str(), name) == 0) {
      *ppPin = p.detach();
      return S_OK;
    }
  }
  return S_FALSE;
}

// Unlike FindPinByName this is case-sensitive: "Out" finds "Video Out" but not "video out". The
// first pin containing the text wins.
HRESULT CGraphBuilder::FindPinByNamePart(IBaseFilter* filter, LPCWSTR text, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!filter || !text) return E_POINTER;
  std::vector<CGraphRef<IPin>> pins;
  HRESULT hr = Pins(filter, pins);
  if (FAILED(hr)) return hr;
  for (auto& p : pins) {
    if (PinName(p.get()).find(text) != std::u16string::npos) {
      *ppPin = p.detach();
      return S_OK;
    }
  }
  return S_FALSE;
}

// Folds errors into S_FALSE, so a null filter or failed enumeration reads as not having the pin.
HRESULT CGraphBuilder::HasPinNamed(IBaseFilter* filter, LPCWSTR name) {
  CGraphRef<IPin> pin;
  HRESULT hr = FindPinByName(filter, name, pin.put());
  return hr == S_OK ? S_OK : S_FALSE;
}

// Like the type test in PinMatches but without the QueryAccept probe: an unconnected pin must list
// the type itself. A pin that offers nothing gives S_FALSE.
HRESULT CGraphBuilder::PinAcceptsMediaType(const GUID* majorType, IPin* pin) {
  if (!majorType || !pin) return E_POINTER;
  AM_MEDIA_TYPE mt{};
  if (pin->ConnectionMediaType(&mt) == S_OK) {
    bool same = IsEqualGUID(mt.majortype, *majorType);
    FreeType(mt);
    return same ? S_OK : S_FALSE;
  }
  bool found = false;
  ForEachPreferredType(pin, [&](const AM_MEDIA_TYPE& t) {
    found = IsEqualGUID(t.majortype, *majorType);
    return !found;
  });
  return found ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::IsFilterConnected(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  std::vector<CGraphRef<IPin>> pins;
  HRESULT hr = Pins(filter, pins);
  if (FAILED(hr)) return hr;
  for (auto& p : pins)
    if (Peer(p.get())) return S_OK;
  return S_FALSE;
}

// ---- filters ----

HRESULT CGraphBuilder::GetFilters(CFilterArray& filters) {
  // The array always ends with a null entry, even after a failure, when that is the only one. Its
  // count is therefore one more than the number of filters.
  filters.RemoveAll();
  HRESULT hr = E_NOINTERFACE;
  if (m_graph) {
    CGraphRef<IEnumFilters> e;
    hr = m_graph->EnumFilters(e.put());
    if (SUCCEEDED(hr)) {
      CGraphRef<IBaseFilter> f;
      while (e->Next(1, f.put(), nullptr) == S_OK) filters.Add(f.get());
    }
  }
  if (FAILED(hr)) filters.RemoveAll();
  filters.Add(nullptr);
  return hr;
}

// A splitter has an input of type Stream and an output that is not. An AVI splitter passes with a
// stream in and video out; a file source with only a stream output does not. An output that lists
// no types counts as not Stream.
HRESULT CGraphBuilder::IsSplitterFilter(IBaseFilter* filter) {
  if (!filter) return S_FALSE;
  // The DVD navigator is ruled out before its pins are looked at.
  if (IsDvdNavigator(filter) == S_OK) return S_FALSE;
  std::vector<CGraphRef<IPin>> pins;
  if (FAILED(Pins(filter, pins))) return S_FALSE;
  bool streamIn = false, otherOut = false;
  for (auto& p : pins) {
    int dir = Direction(p.get());
    bool stream = PinAcceptsMediaType(&MEDIATYPE_Stream, p.get()) == S_OK;
    if (dir == PINDIR_INPUT && stream) streamIn = true;
    if (dir == PINDIR_OUTPUT && !stream) otherOut = true;
  }
  return streamIn && otherOut ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::FindSplitterFilter(IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  for (auto& f : Filters(m_graph)) {
    if (IsSplitterFilter(f.get()) == S_OK) {
      *ppFilter = f.detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

// Recognised by its control interface rather than its class id; the reference is held just for the
// test and released on return.
HRESULT CGraphBuilder::IsDvdNavigator(IBaseFilter* filter) {
  if (!filter) return S_FALSE;
  CGraphRef<IDvdControl2> dvd;
  return SUCCEEDED(filter->QueryInterface(IID_IDvdControl2, dvd.put_void())) && dvd ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::HasDvdNavigator() {
  if (!m_graph) return E_NOINTERFACE;
  for (auto& f : Filters(m_graph))
    if (IsDvdNavigator(f.get()) == S_OK) return S_OK;
  return S_FALSE;
}

// The wrapper filter that hosts a DMO is known by IDMOWrapperFilter, whatever DMO is inside.
HRESULT CGraphBuilder::IsDmoWrapper(IBaseFilter* filter) {
  if (!filter) return S_FALSE;
  CGraphRef<IDMOWrapperFilter> dmo;
  return SUCCEEDED(filter->QueryInterface(IID_IDMOWrapperFilter, dmo.put_void())) && dmo ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::FindFilter(const GUID* majorType, IBaseFilter** ppFilter, GUID* subtype) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  for (auto& f : Filters(m_graph)) {
    // The tests run in this order and stop at the first that accepts, so that one supplies the
    // subtype. Filters are taken in enumeration order.
    if (IsCompressedStreamDecoder(majorType, f.get(), subtype) == S_OK ||
        IsMpegFamilyDecoder(majorType, f.get(), subtype) == S_OK ||
        IsIsoFamilyDecoder(majorType, f.get(), subtype) == S_OK) {
      *ppFilter = f.detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CGraphBuilder::PinCarriesCompressedSubtype(const GUID* majorType, IPin* pin, GUID* subtype) {
  return PinHasFamilyType(&CGraphBuilder::IsCompressedFourCCSubtype, majorType, pin, subtype);
}

HRESULT CGraphBuilder::IsCompressedStreamDecoder(const GUID* majorType, IBaseFilter* filter, GUID* subtype) {
  return FindFamilyDecoder(&CGraphBuilder::IsCompressedFourCCSubtype, majorType, filter, subtype);
}

// A connected pin is judged by its connection type alone, an unconnected one by the types it
// offers, up to the first hit. A null majorType admits any major type. *subtype is written only on
// a hit, so the caller's value survives S_FALSE.
HRESULT CGraphBuilder::PinHasFamilyType(HRESULT (*family)(const GUID*), const GUID* majorType, IPin* pin,
                                        GUID* subtype) {
  if (!pin) return E_POINTER;
  auto matches = [&](const AM_MEDIA_TYPE& t) {
    return (!majorType || IsEqualGUID(t.majortype, *majorType)) && family(&t.subtype) == S_OK;
  };
  AM_MEDIA_TYPE mt{};
  if (pin->ConnectionMediaType(&mt) == S_OK) {
    bool hit = matches(mt);
    if (hit && subtype) *subtype = mt.subtype;
    FreeType(mt);
    return hit ? S_OK : S_FALSE;
  }
  bool hit = false;
  ForEachPreferredType(pin, [&](const AM_MEDIA_TYPE& t) {
    hit = matches(t);
    if (hit && subtype) *subtype = t.subtype;
    return !hit;
  });
  return hit ? S_OK : S_FALSE;
}

// A decoder takes the family in and puts something else out. Compressed video in and RGB out
// passes; a filter handing the same compressed stream on fails, as no output is plain. The first
// matching input and first plain output settle each half.
HRESULT CGraphBuilder::FindFamilyDecoder(HRESULT (*family)(const GUID*), const GUID* majorType, IBaseFilter* filter,
                                         GUID* subtype) {
  if (!filter) return S_FALSE;
  if (IsDvdNavigator(filter) == S_OK) return S_FALSE;
  std::vector<CGraphRef<IPin>> pins;
  if (FAILED(Pins(filter, pins))) return S_FALSE;
  bool familyIn = false, plainOut = false;
  GUID found = GUID_NULL;
  for (auto& p : pins) {
    int dir = Direction(p.get());
    if (dir == PINDIR_INPUT && !familyIn) {
      GUID s = GUID_NULL;
      if (PinHasFamilyType(family, majorType, p.get(), &s) == S_OK) {
        familyIn = true;
        // The subtype is given only when it is the connection's.
        if (Peer(p.get())) found = s;
      }
    } else if (dir == PINDIR_OUTPUT && !plainOut) {
      // The major type is left open here, so an output carrying the family under another major
      // type is not plain either. Stream outputs are excluded as well.
      if (PinHasFamilyType(family, nullptr, p.get(), nullptr) != S_OK &&
          PinAcceptsMediaType(&MEDIATYPE_Stream, p.get()) != S_OK)
        plainOut = true;
    }
  }
  if (!familyIn || !plainOut) return S_FALSE;
  // GUID_NULL here means the matching input was not connected. On S_FALSE the caller's value is
  // untouched.
  if (subtype) *subtype = found;
  return S_OK;
}

BOOL CGraphBuilder::IsPreferredFilter(int slot, const VARIANT& value) {
  if (slot < 0 || slot >= GRAPH_PREFERRED_SLOTS) return FALSE;
  std::u16string text;
  // VT_EMPTY and VT_NULL leave the text empty and so compare as no preference. Other values are
  // converted into a separate VARIANT, leaving the caller's as it was; that copy owns its string
  // and is cleared once the text is taken.
  if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_BSTR))) return FALSE;
    if (v.bstrVal) text = v.bstrVal;
    VariantClear(&v);
  }
  BSTR stored = m_preferredFilters[slot];
  bool storedEmpty = !stored || !stored[0];
  // Two empty values are equal, an empty and a set one are not. This also keeps a null stored
  // string away from the comparison below, which ignores case.
  if (storedEmpty || text.empty()) return storedEmpty && text.empty();
  return lstrcmpiW(stored, text.c_str()) == 0;
}

BOOL CGraphBuilder::IsPreferredMPEG2Splitter(const VARIANT& value) { return IsPreferredFilter(17, value); }

// ---- connections ----

HRESULT CGraphBuilder::Disconnect(IPin* pin) {
  // The graph's Disconnect breaks only the side of the pin given. To undo a connection, call it
  // for both pins, as DisconnectFilterPins does.
  if (!m_graph) return E_NOINTERFACE;
  return m_graph->Disconnect(pin);
}

HRESULT CGraphBuilder::Connect(IPin* output, IPin* input) {
  // The graph may insert filters between the two pins to make this work; ConnectDirect joins them
  // directly or fails.
  if (!m_graph) return E_NOINTERFACE;
  return m_graph->Connect(output, input);
}

HRESULT CGraphBuilder::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
  if (!m_graph) return E_NOINTERFACE;
  return m_graph->ConnectDirect(output, input, type);
}

// dir is a PIN_DIRECTION value, or -1 for both. Unconnected pins are skipped, and the result is
// S_OK even if nothing was connected.
HRESULT CGraphBuilder::DisconnectFilterPins(IBaseFilter* filter, int dir) {
  if (!filter) return E_POINTER;
  if (!m_graph) return E_NOINTERFACE;
  std::vector<CGraphRef<IPin>> pins;
  Pins(filter, pins);
  for (auto& p : pins) {
    if (dir != -1 && Direction(p.get()) != dir) continue;
    // The peer must be fetched while the connection stands, since a disconnected pin no longer
    // names it. Both ends are then released.
    CGraphRef<IPin> peer = Peer(p.get());
    if (!peer) continue;
    m_graph->Disconnect(peer.get());
    m_graph->Disconnect(p.get());
  }
  return S_OK;
}

HRESULT CGraphBuilder::DisconnectOutputPins(IBaseFilter* filter) { return DisconnectFilterPins(filter, PINDIR_OUTPUT); }

// Appends pairs, output first, then the input it feeds. Source to decoder to renderer, started at
// the source's output, gives source out, decoder in, decoder out, renderer in. The array is not
// cleared first.
HRESULT CGraphBuilder::CollectConnections(CPinArray& pins, IPin* start) {
  if (!start) return E_POINTER;
  int dir = Direction(start);
  if (dir < 0) return E_NOINTERFACE;
  if (dir == PINDIR_OUTPUT) {
    CGraphRef<IPin> peer = Peer(start);
    // An unconnected output ends the whole walk with an error, and pairs added before it stay in
    // the array. A filter without outputs, such as a renderer, ends its branch with S_OK.
    if (!peer) return E_NOINTERFACE;
    IPin* pair[2] = {start, peer.get()};
    pins.Add(pair, 2);
    return CollectConnections(pins, peer.get());
  }
  CGraphRef<IBaseFilter> owner = Owner(start);
  if (!owner) return E_NOINTERFACE;
  std::vector<CGraphRef<IPin>> outs;
  Pins(owner.get(), outs);
  for (auto& p : outs) {
    if (Direction(p.get()) != PINDIR_OUTPUT) continue;
    HRESULT hr = CollectConnections(pins, p.get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The peer is read before RemoveFilter, because removal breaks the connection and the pin would be
// lost. *ppPin is null if the renderer was not connected; a null ppPin skips the lookup.
HRESULT CGraphBuilder::DetachNullRenderer(IBaseFilter* renderer, IPin** ppPin) {
  if (!m_graph) return E_NOINTERFACE;
  if (!renderer) return E_POINTER;
  if (ppPin) {
    *ppPin = nullptr;
    CGraphRef<IPin> in;
    HRESULT hr = FindPinByName(renderer, u"In", in.put());
    // S_FALSE from the name search would pass for success, so it becomes a real error and the
    // filter stays in the graph.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_NOT_FOUND;
    *ppPin = Peer(in.get()).detach();
  }
  HRESULT hr = m_graph->RemoveFilter(renderer);
  return SUCCEEDED(hr) ? S_OK : hr;
}

// Expects the pair layout of CollectConnections. The bound i + 1 leaves out an unpaired last
// entry: with five entries, pairs 0-1 and 2-3 are handled.
HRESULT CGraphBuilder::DisconnectPinPairs(CPinArray& pins) {
  if (pins.GetCount() == 0) return E_FAIL;
  for (int i = 0; i + 1 < pins.GetCount(); i += 2) {
    if (pins[i]) Disconnect(pins[i]);
    if (pins[i + 1]) Disconnect(pins[i + 1]);
  }
  return S_OK;
}

HRESULT CGraphBuilder::ReconnectPinPairs(CPinArray& pins) {
  if (pins.GetCount() == 0) return E_FAIL;
  // Depends on the output being first in each pair, as Connect takes output, then input. Pairs are
  // rejoined in the order collected, from the start of the chain onwards.
  for (int i = 0; i + 1 < pins.GetCount(); i += 2)
    if (pins[i] && pins[i + 1]) Connect(pins[i], pins[i + 1]);
  return S_OK;
}

// ---- property pages ----

HRESULT HasPropertyPages(IUnknown* object) {
  // Builds the null-terminated list the general check expects; a null object makes an empty list
  // and so S_FALSE.
  IUnknown* list[2] = {object, nullptr};
  return HasAnyPropertyPages(list);
}

HRESULT HasAnyPropertyPages(IUnknown** objects) {
  if (!objects) return E_POINTER;
  for (int i = 0; objects[i]; ++i) {
    bool seen = false;
    // An object already met earlier in the list is not asked again.
    for (int j = 0; j < i && !seen; ++j) seen = IsSameObject(objects[i], objects[j]);
    if (seen) continue;
    CGraphRef<ISpecifyPropertyPages> spp;
    if (FAILED(objects[i]->QueryInterface(IID_ISpecifyPropertyPages, spp.put_void())) || !spp) continue;
    CAUUID pages{};
    // GetPages allocates the array with the COM task allocator and the caller frees it, so it is
    // released before the early return. Having the interface is not enough: an object that reports
    // zero pages does not count.
    if (SUCCEEDED(spp->GetPages(&pages))) {
      bool any = pages.cElems > 0;
      CoTaskMemFree(pages.pElems);
      if (any) return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT HasFilterPropertyPages(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  std::vector<CGraphRef<IPin>> pins;
  Pins(filter, pins);
  // The list borrows its pointers: the pin references stay owned by pins, which must outlive the
  // call below. The filter comes first, so its own pages are found before any pin is asked.
  std::vector<IUnknown*> list;
  list.push_back(filter);
  for (auto& p : pins) list.push_back(p.get());
  list.push_back(nullptr);
  return HasAnyPropertyPages(list.data());
}

// ---- holders ----

static HRESULT HoldFilter(IBaseFilter*& slot, IBaseFilter* filter) {
  // AddRef comes before Release so that setting the filter already held can't drop its last
  // reference in between. A null filter empties the slot.
  if (filter) filter->AddRef();
  if (slot) slot->Release();
  slot = filter;
  return S_OK;
}

// The caller gets its own reference and must release it. An empty slot gives S_OK with a null
// pointer.
static HRESULT GiveFilter(IBaseFilter* slot, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  if (slot) slot->AddRef();
  *ppFilter = slot;
  return S_OK;
}

HRESULT CGraphBuilder::SetRendererFilter(IBaseFilter* filter) { return HoldFilter(m_audioRenderer, filter); }
HRESULT CGraphBuilder::GetRendererFilter(IBaseFilter** ppFilter) { return GiveFilter(m_audioRenderer, ppFilter); }
HRESULT CGraphBuilder::SetMidiRendererFilter(IBaseFilter* filter) { return HoldFilter(m_midiRenderer, filter); }
HRESULT CGraphBuilder::GetMidiRendererFilter(IBaseFilter** ppFilter) { return GiveFilter(m_midiRenderer, ppFilter); }

// ---- other ----

HRESULT CGraphBuilder::IsAviDivXSource() {
  // Both spellings are listed because the codes are compared as exact numbers. Each row is four
  // characters and the terminating zero.
  static const char kDivX[][5] = {"divx", "DIVX", "xvid", "XVID", "dvx1", "DVX1", "dx50", "DX50", "div3",
                                  "DIV3", "div4", "DIV4", "div5", "DIV5", "dxm4", "DXM4", "3vix", "3VIX"};
  CGraphRef<IBaseFilter> splitter;
  if (FindSplitterFilter(splitter.put()) != S_OK) return S_FALSE;
  CLSID clsid = GUID_NULL;
  if (FAILED(splitter->GetClassID(&clsid)) || !IsEqualCLSID(clsid, CLSID_AviSplitter)) return S_FALSE;
  CGraphRef<IPin> video;
  // The type is read from the splitter's first video output, and only if it is connected;
  // otherwise the answer is S_FALSE.
  if (FindPin(splitter.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, FALSE, 0, video.put()) != S_OK) return S_FALSE;
  AM_MEDIA_TYPE mt{};
  if (video->ConnectionMediaType(&mt) != S_OK) return S_FALSE;
  HRESULT hr = S_FALSE;
  if (IsFourCCSubtype(&mt.subtype) == S_OK)
    for (const char* code : kDivX)
      if (mt.subtype.Data1 == FourCC(code)) hr = S_OK;
  FreeType(mt);
  return hr;
}
