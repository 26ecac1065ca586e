// CGraphBuilder: the connection operations of stream rendering: chains of filters between a pin
// and a target, direct filter-to-filter connections, and the video, audio, MIDI and null
// renderers. RenderStreams (graph_render.cpp) and the capture and DVD graphs share them.
#include "graph/graph_builder.h"
#include "graph/internal_filters.h"

#include <vfwmsgs.h>

namespace {

// A display name, which NewColorSpaceConverter turns into a filter.
constexpr const char16_t* kColorSpaceConverter =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{1643E180-90F5-11CE-97D5-00AA0055595A}";

}  // namespace

// ---- the connection operations ----

HRESULT CGraphBuilder::ConnectFilters(IUnknown* upstream, const GUID* category, const GUID* type,
                                      IBaseFilter* downstream, BOOL direct) {
  // Tries each unconnected output pin of the upstream object against each free input pin of the
  // downstream filter and stops at the first pair that connects. With two outputs and two inputs
  // that is up to four attempts.
  if (!upstream || !downstream) return E_FAIL;
  if (!m_graph) return E_NOINTERFACE;
  bool noMedia = false;  // a pin's stream turned out to hold nothing: say so rather than fail blind
  for (int i = 0;; ++i) {
    CGraphRef<IPin> out;
    HRESULT hr = FindPin(upstream, PINDIR_OUTPUT, category, type, TRUE, i, out.put());
    // This is the way out after all outputs have been tried: the index has run past the last
    // match. A stream found empty is reported before the error of the search, and E_FAIL covers a
    // search that ended without an error code.
    if (FAILED(hr) || !out) return noMedia ? VFW_E_FILE_TOO_SHORT : FAILED(hr) ? hr : E_FAIL;
    CGraphRef<IEnumPins> pins;
    // Enumeration starts afresh for each output pin, so every output meets all the inputs.
    if (FAILED(downstream->EnumPins(pins.put())) || !pins) continue;
    CGraphRef<IPin> in;
    while (pins->Next(1, in.put(), nullptr) == S_OK) {
      PIN_DIRECTION dir;
      if (FAILED(in->QueryDirection(&dir)) || dir != PINDIR_INPUT) continue;
      CGraphRef<IPin> peer;
      // ConnectedTo succeeds only on a connected pin, so success with a peer means this input is
      // taken.
      if (SUCCEEDED(in->ConnectedTo(peer.put())) && peer) continue;
      // ConnectDirect joins the two pins as they are, while Connect may put further filters
      // between them. Use the direct form where no converter or decoder may slip in.
      if (direct) {
        if (m_graph->ConnectDirect(out.get(), in.get(), nullptr) == S_OK) return S_OK;
      } else {
        hr = m_graph->Connect(out.get(), in.get());
        if (SUCCEEDED(hr)) return S_OK;
        noMedia = noMedia || hr == VFW_E_FILE_TOO_SHORT;
      }
    }
  }
}

// Uses the newest capture graph builder at hand and falls back to connecting pins itself. Callers
// see the same parameters in each case, though a null sink fails with E_FAIL when neither builder
// exists.
HRESULT CGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                    IBaseFilter* intermediate, IBaseFilter* sink) {
  if (!m_graph) return E_NOINTERFACE;
  if (ICaptureGraphBuilder2* cgb2 = GetCaptureGraphBuilder2())
    return cgb2->RenderStream(category, type, source, intermediate, sink);
  ICaptureGraphBuilder* cgb = GetCaptureGraphBuilder();
  // The older interface has no parameter for a media type, so it can take the call directly only
  // when no type is asked for.
  if (cgb && !type) return cgb->RenderStream(category, source, intermediate, sink);
  CGraphRef<IPin> pin;
  // The category and type are spent on finding the pin, so the calls below pass null for them and
  // start from the pin.
  HRESULT hr = FindFreeDownstreamPin(source, category, type, pin.put());
  if (FAILED(hr)) return hr;
  if (!pin) return E_FAIL;
  if (cgb) return cgb->RenderStream(nullptr, pin.get(), intermediate, sink);
  // With an intermediate filter the path is built in two connections, and the second is tried only
  // if the first succeeds.
  if (intermediate) {
    hr = ConnectFilters(pin.get(), nullptr, nullptr, intermediate, FALSE);
    return SUCCEEDED(hr) ? ConnectFilters(intermediate, nullptr, nullptr, sink, FALSE) : hr;
  }
  return ConnectFilters(pin.get(), nullptr, nullptr, sink, FALSE);
}

// Connects a pin through a null-terminated chain to the target, adding the chain's filters to the
// graph on the way. The sync and processor variants below build such a chain and end here, so the
// rollback for them is here too.
HRESULT CGraphBuilder::RenderThroughFilterChain(const GUID* category, const GUID* type, IUnknown* pin,
                                                IBaseFilter** chain, IBaseFilter* target) {
  if (!pin) return E_POINTER;
  // Taken before the chain is added, so a failure can be rolled back to this point. A target that
  // the caller added beforehand is in the list already.
  CFilterArray snapshot;
  HRESULT hr = GetFilters(snapshot);
  if (FAILED(hr)) return hr;
  // A target without a free input is found out before any filter is added or connected. A null
  // target skips the check and is left to RenderStream.
  if (target) {
    CGraphRef<IPin> in;
    hr = FindPin(target, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, in.put());
    if (FAILED(hr) || !in) {
      Teardown(snapshot.GetData());
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  if (!chain || !chain[0]) {
    hr = RenderStream(category, type, pin, nullptr, target);
  } else {
    IUnknown* current = pin;
    // For a chain of A and B the connections are pin to A, A to B, then B to the target after the
    // loop. The category and type describe the source, so they apply to the first connection only.
    // Each filter must be in the graph before it can be connected.
    for (int i = 0; chain[i] && SUCCEEDED(hr); ++i) {
      hr = AddFilter(chain[i], nullptr);
      if (SUCCEEDED(hr))
        hr = i == 0 ? RenderStream(category, type, current, nullptr, chain[i])
                    : RenderStream(nullptr, nullptr, current, nullptr, chain[i]);
      current = chain[i];
    }
    if (SUCCEEDED(hr)) hr = RenderStream(nullptr, nullptr, current, nullptr, target);
  }
  if (FAILED(hr)) {
    Teardown(snapshot.GetData());
    return hr;
  }
  return S_OK;
}

// Builds the chain in the order sync filter, processors, sample gate, corrector, then hands it
// over. The filters are only collected here, so an early return leaves nothing in the graph to
// remove.
HRESULT CGraphBuilder::RenderThroughSyncChain(const GUID* category, const GUID* type, IPin* pin,
                                              FilterCreator first, IBaseFilter** processors, FilterCreator last,
                                              IBaseFilter* target, DWORD options) {
  CFilterArray chain;
  HRESULT hr;
  if (first) {
    CGraphRef<IBaseFilter> sync;
    hr = CreateInternalGraphFilter(first, sync.put());
    if (FAILED(hr)) return hr;
    // Not every leading filter offers this interface; one without it is used as it is. The check
    // is on only with option bit 0x40, which RenderStreams sets for format 15 together with bit 4.
    CGraphRef<IzrmmGenericSync> generic = sync.query<IzrmmGenericSync>();
    if (generic) generic->SetVideoFormatCheck((options & 0x40) ? 1 : 0);
    chain.Add(sync.get());
  }
  for (int i = 0; processors && processors[i]; ++i) chain.Add(processors[i]);
  CGraphRef<IBaseFilter> gate;
  // The gate goes into every chain built here, whatever the other parts are. One that cannot be
  // told to hold in pause fails the call instead of being used without that setting.
  hr = CreateInternalGraphFilter(GetInternalFilterCreators().sampleGate, gate.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IzrmmSampleGate> hold = gate.query<IzrmmSampleGate>();
  if (!hold) return E_NOINTERFACE;
  hr = hold->SetHoldInPause(TRUE);
  if (FAILED(hr)) return hr;
  chain.Add(gate.get());
  if (last) {
    CGraphRef<IBaseFilter> end;
    hr = CreateInternalGraphFilter(last, end.put());
    if (FAILED(hr)) return hr;
    chain.Add(end.get());
  }
  // RenderThroughFilterChain walks to this null; without it the walk would run past the end of the
  // array.
  chain.Add(static_cast<IBaseFilter*>(nullptr));
  return RenderThroughFilterChain(category, type, pin, chain.GetData(), target);
}

// The playback counterpart of RenderThroughSyncChain, without gate or corrector. With no leading
// filter and no processors the chain holds just the null, and the pin is connected to the target
// through RenderStream alone.
HRESULT CGraphBuilder::RenderThroughProcessorChain(const GUID* category, const GUID* type, IPin* pin,
                                                   FilterCreator first, IBaseFilter** processors,
                                                   IBaseFilter* target) {
  CFilterArray chain;
  if (first) {
    CGraphRef<IBaseFilter> filter;
    HRESULT hr = CreateInternalGraphFilter(first, filter.put());
    if (FAILED(hr)) return hr;
    chain.Add(filter.get());
  }
  for (int i = 0; processors && processors[i]; ++i) chain.Add(processors[i]);
  chain.Add(static_cast<IBaseFilter*>(nullptr));
  return RenderThroughFilterChain(category, type, pin, chain.GetData(), target);
}

// Joins upstream, the optional created filter, the gate and downstream with direct connections, so
// no other filter can come in between. The interleaved copy in RenderForConversion relies on this
// to keep its stream unsplit.
HRESULT CGraphBuilder::InsertGateChain(IUnknown* upstream, FilterCreator creator, IBaseFilter* downstream) {
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> created, gate;
  HRESULT hr = S_OK;
  if (creator) {
    hr = CreateInternalGraphFilter(creator, created.put());
    if (SUCCEEDED(hr)) hr = AddFilter(created.get(), nullptr);
    if (FAILED(hr)) return hr;
  }
  hr = CreateInternalGraphFilter(GetInternalFilterCreators().sampleGate, gate.put());
  // If the gate could not be created, the query on the empty reference gives an empty one and the
  // first error is kept in hr for the cleanup below.
  CGraphRef<IzrmmSampleGate> hold = gate.query<IzrmmSampleGate>();
  if (SUCCEEDED(hr)) hr = hold ? hold->SetHoldInPause(TRUE) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = AddFilter(gate.get(), nullptr);
  if (SUCCEEDED(hr) && created) {
    hr = ConnectFilters(upstream, nullptr, nullptr, created.get(), TRUE);
    if (SUCCEEDED(hr)) hr = ConnectFilters(created.get(), nullptr, nullptr, gate.get(), TRUE);
  } else if (SUCCEEDED(hr)) {
    hr = ConnectFilters(upstream, nullptr, nullptr, gate.get(), TRUE);
  }
  if (SUCCEEDED(hr)) hr = ConnectFilters(gate.get(), nullptr, nullptr, downstream, TRUE);
  // Both filters are taken out again together, so the caller finds the upstream pin free for
  // another attempt.
  if (FAILED(hr)) {
    if (created) RemoveFilter(created.get());
    if (gate) RemoveFilter(gate.get());
  }
  return hr;
}

// ---- renderers ----

HRESULT CGraphBuilder::AddVideoRenderer(LPCWSTR name, IBaseFilter** ppRenderer, BOOL wantMixer,
                                        IBaseFilter** ppMixer) {
  // Success does not promise a mixer: ppMixer can come back null even when one was wanted, and
  // callers must then connect to the renderer.
  if (ppRenderer) *ppRenderer = nullptr;
  if (ppMixer) *ppMixer = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> renderer, mixer;
  bool separateMixer = false;
  HRESULT hr = S_OK;
  // The spare is taken only without a mixer. Its reference moves from the member to the local,
  // hence attach, which adds none; the member is cleared so that it is not released twice.
  if (m_spareVideoRenderer && !wantMixer) {
    renderer.attach(m_spareVideoRenderer);
    m_spareVideoRenderer = nullptr;
  } else {
    hr = CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          renderer.put_void());
  }
  if (SUCCEEDED(hr) && renderer) {
    CGraphRef<IVMRFilterConfig> config = renderer.query<IVMRFilterConfig>();
    // Setting the stream count puts the Video Mixing Renderer into mixing mode, which must happen
    // before its pins are connected. Three inputs suit the picture, captions and subpicture that
    // RenderVideoForPlayback can send. Renderer and mixer are then the same filter.
    if (wantMixer && config && SUCCEEDED(config->SetNumberOfStreams(3))) mixer = renderer;
  } else {
    renderer.reset();
    // Without the Video Mixing Renderer, mixing takes an Overlay Mixer in front of the old Video
    // Renderer. The flag records that this mixer is a filter of its own, to be removed and
    // connected separately.
    if (wantMixer &&
        SUCCEEDED(CoCreateInstance(CLSID_OverlayMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   mixer.put_void())) &&
        mixer) {
      if (FAILED(AddFilter(mixer.get(), name))) {
        RemoveFilter(mixer.get());
        mixer.reset();
      } else {
        separateMixer = true;
      }
    } else {
      mixer.reset();
    }
    hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.put_void());
    // The mixer is already in the graph at this point, so it must be removed when no renderer can
    // follow it.
    if (FAILED(hr) || !renderer) {
      if (separateMixer) RemoveFilter(mixer.get());
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  hr = AddFilter(renderer.get(), name);
  if (FAILED(hr)) {
    if (separateMixer) RemoveFilter(mixer.get());
    return hr;
  }
  if (CGraphRef<IDirectDrawVideo> ddraw = renderer.query<IDirectDrawVideo>()) ddraw->UseWhenFullScreen(OATRUE);
  // A mixer that cannot reach the renderer is dropped and the call still succeeds: the picture
  // then goes directly to the renderer, without overlays.
  if (separateMixer && FAILED(ConnectFilters(mixer.get(), nullptr, nullptr, renderer.get(), TRUE))) {
    RemoveFilter(mixer.get());
    mixer.reset();
  }
  // GiveOut passes each reference on, or releases it when the caller gave no place for it.
  GiveOut(mixer, ppMixer);
  GiveOut(renderer, ppRenderer);
  return S_OK;
}

// Creates a renderer ahead of time and keeps it outside the graph; AddVideoRenderer later takes it
// for a call that wants no mixer. An earlier spare is dropped first, so at most one is held.
HRESULT CGraphBuilder::PrepareVideoRenderer() {
  DropSpareVideoRenderer();
  IBaseFilter* renderer = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&renderer));
  if (FAILED(hr) || !renderer)
    hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&renderer));
  if (FAILED(hr) || !renderer) return FAILED(hr) ? hr : E_FAIL;
  // Laid out in the frame once built, the window keeps its size meanwhile: connected, it would
  // take the video's, and a large video's window (this thread's) would cost this thread that size
  // and the pictures made ready for it while the render goes on.
  if (m_frameWindow.GetHwnd()) {
    // The rectangle is written back unchanged: the call itself matters, not new values. Each step
    // is optional, and a renderer without a window interface is kept all the same.
    CGraphRef<IVideoWindow> window;
    LONG left = 0, top = 0, width = 0, height = 0;
    if (SUCCEEDED(renderer->QueryInterface(IID_IVideoWindow, window.put_void())) && window &&
        SUCCEEDED(window->GetWindowPosition(&left, &top, &width, &height)))
      window->SetWindowPosition(left, top, width, height);
  }
  // The member takes over the reference from the creation. It ends either in AddVideoRenderer,
  // which attaches it, or in DropSpareVideoRenderer.
  m_spareVideoRenderer = renderer;
  return S_OK;
}

void CGraphBuilder::DropSpareVideoRenderer() {
  // The member is cleared before the release, so nothing that runs during Release can find the old
  // pointer there.
  IBaseFilter* renderer = m_spareVideoRenderer;
  m_spareVideoRenderer = nullptr;
  if (renderer) renderer->Release();
}

// Uses the renderer the caller chose, else the first class in the null-terminated list that can be
// created. A class that is created but cannot be added to the graph ends the call; the next one is
// not tried.
HRESULT CGraphBuilder::AddChosenRenderer(IBaseFilter* chosen, const CLSID* const* classes, LPCWSTR name,
                                         IBaseFilter** ppRenderer) {
  if (ppRenderer) *ppRenderer = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  // The constructor adds a reference of its own, so the builder's member stays valid when this
  // local is released or handed out.
  CGraphRef<IBaseFilter> renderer(chosen);
  HRESULT hr = S_OK;
  for (int i = 0; !renderer && classes[i]; ++i) {
    hr = CoCreateInstance(*classes[i], nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.put_void());
    if (FAILED(hr)) renderer.reset();
  }
  // After the loop hr holds the error of the last class tried; E_FAIL covers an empty list.
  if (!renderer) return FAILED(hr) ? hr : E_FAIL;
  hr = AddFilter(renderer.get(), name);
  if (FAILED(hr)) return hr;
  GiveOut(renderer, ppRenderer);
  return S_OK;
}

HRESULT CGraphBuilder::AddAudioRenderer(LPCWSTR name, IBaseFilter** ppRenderer) {
  // The order is the preference: DirectSound first, the older audio renderer only if that cannot
  // be created.
  static const CLSID* const kClasses[] = {&CLSID_DSoundRender, &CLSID_AudioRender, nullptr};
  return AddChosenRenderer(m_audioRenderer, kClasses, name, ppRenderer);
}

HRESULT CGraphBuilder::AddMidiRenderer(LPCWSTR name, IBaseFilter** ppRenderer) {
  static const CLSID* const kClasses[] = {&CLSID_AVIMIDIRender, nullptr};
  return AddChosenRenderer(m_midiRenderer, kClasses, name, ppRenderer);
}

// The connection is direct, so a format mismatch fails instead of bringing in a converter. The
// filter is then removed, and ppFilter stays null.
HRESULT CGraphBuilder::AddFilterAndConnect(IUnknown* upstream, LPCWSTR displayName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = AddFilterByDisplayName(displayName, nullptr, filter.put(), nullptr);
  if (FAILED(hr)) return hr;
  hr = ConnectFilters(upstream, nullptr, nullptr, filter.get(), TRUE);
  if (FAILED(hr)) {
    RemoveFilter(filter.get());
    return hr;
  }
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::NewColorSpaceConverter(IBaseFilter** ppFilter) {
  return CreateFilterByDisplayName(kColorSpaceConverter, ppFilter);
}

// Creates the converter and appends it to the list; it does not enter the graph here.
HRESULT CGraphBuilder::CreateColorSpaceConverter(CFilterArray& filters) {
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = NewColorSpaceConverter(filter.put());
  if (FAILED(hr)) return hr;
  return filters.Add(filter.get()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CGraphBuilder::AddNullDestFilter(LPCWSTR name, IBaseFilter** ppFilter, const GUID* majorTypes, int count,
                                         const GUID* subtypes) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = AddNullRenderer(name, filter.put());
  if (FAILED(hr)) return hr;
  // Without major types, or with a count of 0, no limit is set on the renderer. Where types are
  // given, a renderer without the IzrmmNullDest interface is removed again, as the limit could not
  // be applied.
  if (majorTypes && count > 0) {
    CGraphRef<IzrmmNullDest> accepted = filter.query<IzrmmNullDest>();
    if (!accepted) {
      RemoveFilter(filter.get());
      return E_NOINTERFACE;
    }
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE mt{};
      // The two arrays run in parallel, so subtypes needs count entries as well. Without them the
      // subtype stays GUID_NULL from the zeroed structure.
      mt.majortype = majorTypes[i];
      if (subtypes) mt.subtype = subtypes[i];
      accepted->SetAcceptedMediaType(i, &mt);  // the renderer keeps at most 8
    }
  }
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::RenderToNullRenderer(IPin* pin, const GUID* majorTypes, int count, const GUID* subtypes,
                                            IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  CGraphRef<IBaseFilter> renderer;
  HRESULT hr = AddNullDestFilter(nullptr, renderer.put(), majorTypes, count, subtypes);
  if (FAILED(hr)) return hr;
  // The renderer is limited to the wanted types before this connection, so the path built to it
  // has to deliver one of them. On failure it is removed, which spares callers the cleanup.
  hr = RenderStream(nullptr, nullptr, pin, nullptr, renderer.get());
  if (FAILED(hr)) {
    RemoveFilter(renderer.get());
    return hr;
  }
  GiveOut(renderer, ppFilter);
  return S_OK;
}

// The null renderer is a temporary end here: the path to it is built first, then
// DetachNullRenderer fills ppPin. If the rendering fails, ppPin stays null.
HRESULT CGraphBuilder::RenderAndDetachNullRenderer(IPin* pin, const GUID* majorTypes, int count,
                                                   const GUID* subtypes, IPin** ppPin) {
  if (ppPin) *ppPin = nullptr;
  CGraphRef<IBaseFilter> renderer;
  HRESULT hr = RenderToNullRenderer(pin, majorTypes, count, subtypes, renderer.put());
  if (FAILED(hr)) return hr;
  return DetachNullRenderer(renderer.get(), ppPin);
}

// Steps from a pin to its owning filter and searches there, which finds sibling pins, such as the
// audio output beside a video output.
HRESULT CGraphBuilder::FindPinOnPinFilter(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                                          BOOL unconnected, int index, IPin** ppPin) {
  if (ppPin) *ppPin = nullptr;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = GetPinFilter(pin, filter.put());
  if (FAILED(hr)) return hr;
  return FindPin(filter.get(), dir, category, type, unconnected, index, ppPin);
}

HRESULT CGraphBuilder::ConnectSubpictureOut(IBaseFilter* filter, IBaseFilter* target) {
  CGraphRef<IPin> pin;
  HRESULT hr = FindPinByName(filter, u"Subpicture Out", pin.put());
  // The second spelling is tried when the first finds no pin. A search that succeeds without a pin
  // is still reported as E_FAIL.
  if (FAILED(hr) || !pin) hr = FindPinByName(filter, u"SubPicture Out", pin.put());
  if (FAILED(hr) || !pin) return FAILED(hr) ? hr : E_FAIL;
  return RenderStream(nullptr, nullptr, pin.get(), nullptr, target);
}

// Fails when the pin's filter has no subpicture output; RenderVideoForPlayback ignores that, so
// the picture plays without it.
HRESULT CGraphBuilder::RenderSubpictureOfPinFilter(IPin* pin, IBaseFilter* target) {
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = GetPinFilter(pin, filter.put());
  if (FAILED(hr)) return hr;
  return ConnectSubpictureOut(filter.get(), target);
}
