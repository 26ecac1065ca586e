// CGraphBuilder: the elementary streams of a source and the free output pins where they leave
// the decoding chain, found by rendering the source into temporary null renderers.
#include "graph/graph_builder.h"

#include <vector>

#include "graph/internal_filter_interfaces.h"

namespace {

// The subtype of the makers' streams that need their stream converter in front of a renderer.
// {C4C4C4D0-0049-4E2B-98FB-9537F6CE516D}
constexpr GUID kConverterStreamSubtype = {0xC4C4C4D0, 0x0049, 0x4E2B, {0x98, 0xFB, 0x95, 0x37, 0xF6, 0xCE, 0x51, 0x6D}};

}  // namespace

// A null renderer of the probe with its control interface.
struct CGraphBuilder::StreamProbe {
  CGraphRef<IBaseFilter> filter;
  CGraphRef<IzrmmNullDest> control;
};
using Probe = CGraphBuilder::StreamProbe;

// Adds a probe renderer; S_OK with both references set.
HRESULT CGraphBuilder::AddStreamProbe(Probe* probe) {
  HRESULT hr = AddNullRenderer(nullptr, probe->filter.put());
  if (FAILED(hr)) return hr;
  hr = probe->filter->QueryInterface(IID_IzrmmNullDest, probe->control.put_void());
  if (SUCCEEDED(hr) && !probe->control) hr = E_NOINTERFACE;
  return hr;
}

// Renders the source into the probe; on failure the probe leaves the graph again.
HRESULT CGraphBuilder::RenderIntoProbe(IBaseFilter* source, Probe* probe) {
  HRESULT hr = RenderStream(nullptr, nullptr, source, nullptr, probe->filter.get());
  if (FAILED(hr)) {
    RemoveFilter(probe->filter.get());
    probe->filter.reset();
    probe->control.reset();
  }
  return hr;
}

// The major type and subtype the probe connected with, with the makers' stream converter put in
// front of it first when their stream needs one.
HRESULT CGraphBuilder::ProbeStreamType(Probe* probe, GUID* major, GUID* subtype) {
  for (int pass = 0;; ++pass) {
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = probe->control->GetConnectionMediaType(&mt);
    if (FAILED(hr)) return hr;
    if (!mt) return E_POINTER;
    *major = mt->majortype;
    *subtype = mt->subtype;
    DeleteMediaType(mt);
    if (pass > 0 || *subtype != kConverterStreamSubtype) return S_OK;
    hr = InsertStreamConverter(probe->filter.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT CGraphBuilder::CollectSourceStreamPins(IBaseFilter* source, GUID* majorTypes, int count, IPin** outputPins,
                                               GUID* subtypes, int capacity, BOOL everyStream, LONG refuseValue) {
  if (!source || !majorTypes || !outputPins) return E_POINTER;
  if (count == 0) return S_OK;
  if (count < 0) return E_INVALIDARG;
  if (capacity < count) return E_FAIL;
  if (!m_graph) return E_NOINTERFACE;

  for (int i = 0; i < capacity; ++i) outputPins[i] = nullptr;
  if (subtypes)
    for (int i = count; i < capacity; ++i) subtypes[i] = GUID_NULL;

  CFilterArray snapshot;
  GetFilters(snapshot);
  std::vector<Probe> probes(size_t(capacity), Probe{});
  auto wanted = [&](int i, const GUID& major, const GUID& sub) {
    return majorTypes[i] == major && (!subtypes || subtypes[i] == GUID_NULL || subtypes[i] == sub);
  };
  auto fail = [&](HRESULT hr) {
    probes.clear();
    Teardown(snapshot.GetData());
    return hr;
  };

  HRESULT hr = S_OK;
  HRESULT rendered = S_OK;  // the last try to render a stream
  if (everyStream) {
    for (;;) {
      Probe probe;
      hr = AddStreamProbe(&probe);
      if (SUCCEEDED(hr)) hr = probe.control->SetRefuseByteStream(refuseValue);
      if (FAILED(hr)) return fail(hr);
      if (FAILED(rendered = RenderIntoProbe(source, &probe))) break;
      GUID major, sub;
      hr = ProbeStreamType(&probe, &major, &sub);
      if (FAILED(hr)) return fail(hr);
      int taken = -1;
      for (int i = 0; i < capacity && taken < 0; ++i) {
        if (probes[size_t(i)].filter) continue;
        if (i >= count) {
          majorTypes[i] = major;
          if (subtypes) subtypes[i] = sub;
          taken = i;
        } else if (wanted(i, major, sub)) {
          if (subtypes) subtypes[i] = sub;
          taken = i;
        }
      }
      // No room left: the stream stays with its renderer.
      if (taken < 0) break;
      probes[size_t(taken)] = probe;
    }
  } else {
    auto filledBelowCount = [&] {
      int n = 0;
      for (int i = 0; i < count; ++i) n += probes[size_t(i)].filter ? 1 : 0;
      return n;
    };
    while (filledBelowCount() < count) {
      Probe probe;
      hr = AddStreamProbe(&probe);
      if (FAILED(hr)) return fail(hr);
      LONG index = 0;
      for (int i = 0; i < count; ++i) {
        if (probes[size_t(i)].filter) continue;
        CMediaType accepted;
        accepted.SetType(&majorTypes[i]);
        if (subtypes) accepted.SetSubtype(&subtypes[i]);
        probe.control->SetAcceptedMediaType(index++, &accepted);  // types beyond the eighth are not kept
      }
      if (FAILED(rendered = RenderIntoProbe(source, &probe))) break;
      GUID major, sub;
      hr = ProbeStreamType(&probe, &major, &sub);
      if (FAILED(hr)) return fail(hr);
      int taken = -1;
      for (int i = 0; i < count && taken < 0; ++i)
        if (!probes[size_t(i)].filter && wanted(i, major, sub)) taken = i;
      if (taken < 0) return fail(E_FAIL);
      if (subtypes) subtypes[taken] = sub;
      probes[size_t(taken)] = probe;
    }
  }

  // A source that holds no media at all says so, rather than having no streams.
  bool none = true;
  for (const Probe& probe : probes) none = none && !probe.filter;
  if (none && rendered == VFW_E_FILE_TOO_SHORT) return fail(rendered);

  // The streams nobody asked for fill the positions from the count on.
  for (int i = count; i < capacity; ++i) {
    if (probes[size_t(i)].filter) continue;
    Probe probe;
    hr = AddStreamProbe(&probe);
    if (FAILED(hr)) return fail(hr);
    if (FAILED(RenderIntoProbe(source, &probe))) break;
    GUID major, sub;
    hr = ProbeStreamType(&probe, &major, &sub);
    if (FAILED(hr)) return fail(hr);
    majorTypes[i] = major;
    if (subtypes) subtypes[i] = sub;
    probes[size_t(i)] = probe;
  }

  for (int i = 0; i < capacity; ++i) {
    Probe& probe = probes[size_t(i)];
    if (!probe.filter) continue;
    probe.control.reset();
    hr = DetachNullRenderer(probe.filter.get(), &outputPins[i]);
    if (FAILED(hr)) {
      for (int k = 0; k < capacity; ++k) {
        if (outputPins[k]) outputPins[k]->Release();
        outputPins[k] = nullptr;
      }
      return fail(hr);
    }
  }
  return S_OK;
}
