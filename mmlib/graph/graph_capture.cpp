// CGraphBuilder: capture graphs: a device's stream through processor chains into temporary null
// renderers, closed captions, and the crossbar, tuner and network filters upstream of a device.
#include "graph/graph_builder.h"

#include <ksmedia.h>

#include <vector>

#include "graph/graph_walk.h"

using namespace graphwalk;

namespace {

// Tried from the top by AddBdaNetworkProvider, which keeps the first one that loads, so the order
// is the order of preference.
constexpr const char16_t* kNetworkProviders[] = {
    u"@device:sw:{71985F4B-1CA1-11D3-9CC8-00C04F7971E0}\\Microsoft Network Provider",
    u"@device:sw:{71985F4B-1CA1-11D3-9CC8-00C04F7971E0}\\Microsoft ATSC Network Provider",
};

// The tee is created but not put into the graph here; RenderCaptureStream places it in the
// processor chain.
HRESULT CreateTee(REFCLSID clsid, CGraphRef<IBaseFilter>& tee) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, tee.put_void());
}

// A null type counts as not audio, so callers may pass their optional type pointers straight in.
bool IsAudio(const GUID* type) { return type && IsEqualGUID(*type, MEDIATYPE_Audio); }

}  // namespace

// Each wanted branch is rendered into a null renderer, which is then detached; the output pin that
// fed it is what the caller gets. The four pins are handed out after the last step that can fail,
// so a failed call leaves the caller's pointers null.
HRESULT CGraphBuilder::RenderCaptureStream(const GUID* category, const GUID* sourceType, const GUID* terminalType,
                                           IUnknown* source, IBaseFilter** firstList, IBaseFilter** secondList,
                                           IPin** ppMain, IPin** ppPreview, IPin** ppAfterFirst,
                                           IPin** ppAfterSecond) {
  for (IPin** out : {ppMain, ppPreview, ppAfterFirst, ppAfterSecond})
    if (out) *out = nullptr;
  // Taken before anything is added, so that Teardown is given the filters that were there at the
  // start.
  CFilterArray snapshot;
  HRESULT hr = GetFilters(snapshot);
  if (FAILED(hr)) return hr;
  if (!source) return E_POINTER;

  CGraphRef<IPin> mainPin, previewPin, afterPins[2];
  CGraphRef<IBaseFilter> mainNull, previewNull, headTee, listNulls[2], listTees[2];
  // True once previewPin has been found by a pin search. The preview's null renderer then has no
  // pin to deliver, and detaching it must not overwrite the one found.
  bool previewDirect = false;
  int typeCount = terminalType ? 1 : 0;
  // Drops the pin references before the rollback, then hands back the error it was given, so every
  // later failure can leave by one return.
  auto fail = [&](HRESULT error) {
    mainPin.reset();
    previewPin.reset();
    afterPins[0].reset();
    afterPins[1].reset();
    Teardown(snapshot.GetData());
    return error;
  };

  hr = AddNullDestFilter(nullptr, mainNull.put(), terminalType, typeCount, nullptr);
  if (FAILED(hr)) return fail(hr);
  if (ppPreview) {
    hr = AddNullDestFilter(nullptr, previewNull.put(), terminalType, typeCount, nullptr);
    if (FAILED(hr)) return fail(hr);
  }

  // The processor chain, ended by an empty entry.
  CFilterArray chain;
  bool audioSource = IsAudio(sourceType);
  bool videoSource = sourceType && IsEqualGUID(*sourceType, MEDIATYPE_Video);
  // Audio is split for the preview by a tee, and so is video when no category is given. With a
  // category, the preview is sought on the device's own pins further down.
  if (ppPreview && (audioSource || (!category && videoSource))) {
    hr = CreateTee(audioSource ? CLSID_InfTee : CLSID_SmartTee, headTee);
    if (FAILED(hr)) return fail(hr);
    // Ahead of the caller's processors, so the preview branch carries the stream as it was before
    // either list.
    chain.Add(headTee.get());
  }
  IBaseFilter** lists[2] = {firstList, secondList};
  IPin** afterOut[2] = {ppAfterFirst, ppAfterSecond};
  // With a head tee T, lists {A, B} and {C}, and both after pins wanted, the chain becomes T, A,
  // B, tee 1, C, tee 2, empty entry. An empty list adds nothing and its after pin stays null; a
  // list whose after pin isn't wanted gets no tee.
  for (int l = 0; l < 2; ++l) {
    if (!lists[l] || !lists[l][0]) continue;
    for (int i = 0; lists[l][i]; ++i) chain.Add(lists[l][i]);
    if (!afterOut[l]) continue;
    hr = AddNullDestFilter(nullptr, listNulls[l].put(), terminalType, typeCount, nullptr);
    if (SUCCEEDED(hr)) hr = CreateTee(IsAudio(terminalType) ? CLSID_InfTee : CLSID_SmartTee, listTees[l]);
    if (FAILED(hr)) return fail(hr);
    chain.Add(listTees[l].get());
  }
  chain.Add(static_cast<IBaseFilter*>(nullptr));

  if (audioSource) {
    CGraphRef<IPin> out;
    hr = FindPin(source, PINDIR_OUTPUT, category, &MEDIATYPE_Audio, TRUE, 0, out.put());
    // A search can succeed without a pin, so the pointer is tested as well as the result.
    if (SUCCEEDED(hr) && !out) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = RenderThroughFilterChain(nullptr, nullptr, out.get(), chain.GetData(), mainNull.get());
    if (FAILED(hr)) return fail(hr);
    if (ppPreview) {
      // The main branch has taken one of the tee's outputs by now, so the first free one is the
      // preview. Searched earlier, it could be the output the main branch needs.
      hr = FindPin(headTee.get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, previewPin.put());
      if (FAILED(hr) || !previewPin) return fail(FAILED(hr) ? hr : E_FAIL);
      previewDirect = true;
    }
  } else {
    hr = RenderThroughFilterChain(category, sourceType, source, chain.GetData(), mainNull.get());
    if (FAILED(hr)) return fail(hr);
    CGraphRef<IPin> videoPort;
    // The search takes a connected pin too (FALSE). A device with a video port gets its preview
    // stream rendered even when the caller asked for no preview pin; if one was asked for, it is
    // the port pin itself.
    if (SUCCEEDED(FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_VIDEOPORT, nullptr, FALSE, 0, videoPort.put())) &&
        videoPort) {
      hr = RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, nullptr, nullptr);
      if (FAILED(hr)) return fail(hr);
      if (ppPreview) {
        previewPin = videoPort;
        previewDirect = true;
      }
    }
    // Sources of the preview in turn: the head tee's free output, the device's preview stream
    // rendered into the null renderer, a free preview pin, and last a free output of the source
    // type. Only the second leaves the pin to be found by the detaching below.
    if (ppPreview && !previewPin) {
      if (headTee && !category && videoSource) {
        hr = FindPin(headTee.get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, previewPin.put());
        if (FAILED(hr) || !previewPin) return fail(FAILED(hr) ? hr : E_FAIL);
        previewDirect = true;
      } else if (FAILED(RenderStream(&PIN_CATEGORY_PREVIEW, sourceType, source, nullptr, previewNull.get()))) {
        hr = FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, sourceType, TRUE, 0, previewPin.put());
        if (FAILED(hr) || !previewPin)
          hr = FindPin(source, PINDIR_OUTPUT, nullptr, sourceType, TRUE, 0, previewPin.put());
        if (FAILED(hr) || !previewPin) return fail(FAILED(hr) ? hr : E_FAIL);
        previewDirect = true;
      }
    }
  }

  // Has to follow the main chain: rendering that chain is what connects the tees, and their
  // remaining outputs are used here.
  for (int l = 0; l < 2; ++l) {
    if (!listTees[l]) continue;
    hr = RenderStream(nullptr, nullptr, listTees[l].get(), nullptr, listNulls[l].get());
    if (FAILED(hr)) return fail(hr);
  }

  hr = DetachNullRenderer(mainNull.get(), mainPin.put());
  // A null target when previewPin is already set: the renderer is still taken out, but the pin
  // found before is kept.
  if (SUCCEEDED(hr) && previewNull) hr = DetachNullRenderer(previewNull.get(), previewDirect ? nullptr : previewPin.put());
  for (int l = 0; l < 2 && SUCCEEDED(hr); ++l)
    if (listNulls[l]) hr = DetachNullRenderer(listNulls[l].get(), afterPins[l].put());
  if (FAILED(hr)) return fail(hr);
  GiveOut(mainPin, ppMain);
  GiveOut(previewPin, ppPreview);
  GiveOut(afterPins[0], ppAfterFirst);
  GiveOut(afterPins[1], ppAfterSecond);
  return S_OK;
}

HRESULT CGraphBuilder::RenderClosedCaptions(IBaseFilter* capture, IBaseFilter** ppFilter, IBaseFilter* intermediate) {
  if (ppFilter) *ppFilter = nullptr;
  CFilterArray snapshot;
  HRESULT hr = GetFilters(snapshot);
  if (FAILED(hr)) return hr;
  CGraphRef<IBaseFilter> renderer;
  hr = AddNullDestFilter(nullptr, renderer.put(), &MEDIATYPE_AUXLine21Data, 1, nullptr);
  if (SUCCEEDED(hr)) {
    hr = RenderStream(&PIN_CATEGORY_CC, nullptr, capture, intermediate, renderer.get());
    // The VBI pin is the second choice, tried with the same intermediate filter when the caption
    // pin can't be rendered.
    if (FAILED(hr)) hr = RenderStream(&PIN_CATEGORY_VBI, nullptr, capture, intermediate, renderer.get());
  }
  CGraphRef<IPin> fed;
  if (SUCCEEDED(hr)) hr = DetachNullRenderer(renderer.get(), fed.put());
  if (FAILED(hr)) {
    Teardown(snapshot.GetData());
    return hr;
  }
  // The caller gets the filter that owns the feeding pin, with a reference to release.
  if (ppFilter && fed) *ppFilter = Owner(fed.get()).detach();
  return S_OK;
}

HRESULT CGraphBuilder::ConnectInputToFreeOutput(IPin* input) {
  if (!input) return E_POINTER;
  PIN_INFO info{};
  HRESULT hr = input->QueryPinInfo(&info);
  if (FAILED(hr)) return hr;
  CGraphRef<IBaseFilter> own;
  // QueryPinInfo adds a reference to the filter. It is taken over before the checks below, so the
  // early return releases it too.
  own.attach(info.pFilter);
  if (info.dir != PINDIR_INPUT || Peer(input) || !m_graph) return E_FAIL;
  for (auto& f : Filters(m_graph)) {
    if (IsSameObject(f.get(), own.get())) continue;
    // An output of a filter that is itself fed by this one would close a loop in the graph.
    if (own && IsFilterUpstreamOf(own.get(), f.get()) == S_OK) continue;
    std::vector<CGraphRef<IPin>> pins;
    Pins(f.get(), pins);
    for (auto& p : pins) {
      if (Direction(p.get()) != PINDIR_OUTPUT || Peer(p.get())) continue;
      // No media type is given, so the two pins settle it themselves; a refusal just moves on to
      // the next free output.
      if (SUCCEEDED(m_graph->ConnectDirect(p.get(), input, nullptr))) return S_OK;
    }
  }
  return E_FAIL;
}

// Works up from the filter's inputs, then recurses into whatever feeds them, and ends at filters
// without connected inputs. An input that can't be fed is left open and the result is still S_OK.
HRESULT CGraphBuilder::ConnectUpstreamDevices(IBaseFilter* filter, const GUID* categories, IFilterTest* test,
                                              int classMode) {
  if (!filter) return S_OK;
  std::vector<CGraphRef<IPin>> pins;
  Pins(filter, pins);
  for (auto& p : pins) {
    if (Direction(p.get()) != PINDIR_INPUT) continue;
    // Filters already in the graph are tried first, so a new device is added only when none of
    // their free outputs fits.
    if (!Peer(p.get()) && FAILED(ConnectInputToFreeOutput(p.get())))
      AddUpstreamDeviceForPin(p.get(), categories, test, classMode);
    // Read again, as either attempt above may have connected the pin.
    CGraphRef<IPin> peer = Peer(p.get());
    if (peer) {
      CGraphRef<IBaseFilter> upstream = Owner(peer.get());
      if (upstream && !IsSameObject(upstream.get(), filter))
        ConnectUpstreamDevices(upstream.get(), categories, test, classMode);
    }
  }
  return S_OK;
}

HRESULT CGraphBuilder::AddUpstreamDeviceFilters(IBaseFilter* capture) {
  CGraphRef<IAMCrossbar> crossbar;
  FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, capture, IID_IAMCrossbar, crossbar.put_void());
  // The interface found is dropped at once; nothing below uses it or the result of the search.
  crossbar.reset();
  // GUID_NULL ends the list.
  static const GUID kCategories[] = {AM_KSCATEGORY_CROSSBAR, AM_KSCATEGORY_TVTUNER, AM_KSCATEGORY_TVAUDIO, GUID_NULL};
  ConnectUpstreamDevices(capture, kCategories, nullptr, 0);
  return S_OK;
}

// The provider goes in before the tuners: when ConnectUpstreamDevices reaches a tuner's input, it
// looks for a free output in the graph, and the provider's must be there. S_OK says that a
// provider was added, not that a tuner was connected.
HRESULT CGraphBuilder::AddBdaNetworkProvider(IBaseFilter* filter) {
  bool added = false;
  for (const char16_t* moniker : kNetworkProviders) {
    CGraphRef<IBaseFilter> provider;
    if (SUCCEEDED(AddFilterByDisplayName(moniker, nullptr, provider.put(), nullptr))) {
      added = true;
      break;
    }
  }
  if (!added) return E_FAIL;
  static const GUID kCategories[] = {KSCATEGORY_BDA_NETWORK_TUNER, GUID_NULL};
  CFilterTest digitalTuners;
  ConnectUpstreamDevices(filter, kCategories, &digitalTuners, 1);
  return S_OK;
}

HRESULT CGraphBuilder::ReserveDeviceResources(IBaseFilter* filter, DWORD flags) {
  if (!filter) return E_POINTER;
  CGraphRef<IAMResourceControl> control;
  if (FAILED(filter->QueryInterface(IID_IAMResourceControl, control.put_void())) || !control) return E_NOTIMPL;
  return control->Reserve(flags, nullptr);
}

// Puts back the channel and subchannels just read, so the tuner is told to tune again without a
// change of channel. Failures are dropped.
void CGraphBuilder::RetuneTvTuner(IBaseFilter* filter) {
  CGraphRef<IAMTVTuner> tuner;
  if (FAILED(FindInterface(nullptr, nullptr, filter, IID_IAMTVTuner, tuner.put_void())) || !tuner) return;
  LONG channel = 0, video = 0, audio = 0;
  if (SUCCEEDED(tuner->get_Channel(&channel, &video, &audio))) tuner->put_Channel(channel, video, audio);
}
