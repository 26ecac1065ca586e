// The capture object's graph in stages: the capture streams of the devices, the preview on top of
// them, and the target of a capture mode (file or other target, frames, stills); and taking the
// stages down again.
#include <dvdmedia.h>

#include "capture/capture.h"
#include "filters/convert_filters.h"
#include "filters/dest_filters.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/trace.h"
#include "objects/object_slots.h"

using zrmm::ReleaseSlot;

namespace {

// The chain as the builder takes it: the filters present, closed by none.
void ChainOf(CFilterArray& chain, std::initializer_list<IBaseFilter*> filters) {
  // A null in the middle would end the list early for the builder, so absent optional filters are
  // skipped. The closing null is not added here: callers add it themselves, after any further
  // filters.
  for (IBaseFilter* f : filters)
    if (f) chain.Add(f);
}

// Calls one method of the maker's interface by its place in the vtable. A device without that
// interface gives E_NOINTERFACE, which the callers here ignore, so the call can be made for
// whatever device is selected, or for none.
HRESULT DeviceSlotCall(IBaseFilter* device, int slot, LONG value) {
  if (!device) return E_NOINTERFACE;
  IUnknown* itf = nullptr;
  if (FAILED(device->QueryInterface(kMakersCaptureDeviceInterface, reinterpret_cast<void**>(&itf))) || !itf)
    return E_NOINTERFACE;
  using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, LONG);
  // A COM object starts with the pointer to its vtable, and slots count from 0 with the three
  // IUnknown methods first. Slot 79 is thus the 77th method after IUnknown, and it has to take a
  // single LONG to match Fn.
  Fn fn = reinterpret_cast<Fn*>(*reinterpret_cast<void***>(itf))[slot];
  HRESULT hr = fn(itf, value);
  itf->Release();
  return hr;
}

}  // namespace

// ---- helpers ----

HRESULT CzrmmCapture::NewGate(IBaseFilter** ppGate) {
  // The caller owns the new gate, which is not in the graph yet. Gates listed in a filter chain
  // are left to the builder; those joined with ConnectFilters are first put in with AddFilter.
  return CreateInternalFilter(CreateSampleGateFilter, IID_IBaseFilter, reinterpret_cast<void**>(ppGate));
}

// The Infinite Pin Tee offers a further output pin whenever its last free one is connected, so
// preview, stills and recording can branch from the same stream.
HRESULT CzrmmCapture::NewTee(IBaseFilter** ppTee) {
  return CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(ppTee));
}

// Emptied first, so the list holds just what is in the graph now. These lists later serve as the
// keep lists of the Unbuild methods, so the moment of the call decides what survives.
void CzrmmCapture::TakeSnapshot(CFilterArray& snapshot) {
  snapshot.RemoveAll();
  m_builder->GetFilters(snapshot);
}

// Starts at the chosen tap and walks down to the first pin that exists: with tap 2 and only
// pins[0] filled, it tries 2, 1, 0 and returns pins[0]. The pin is handed out without an AddRef,
// so callers must not release it. Null means nothing to preview, which BuildPreview does not treat
// as an error.
IPin* CzrmmCapture::PreviewTapPin(const CaptureTapPins& taps) {
  LONG tap = m_previewTap;
  if (tap < 0 || tap > 2) tap = zrmmCapture_PreviewTap_Processors;
  for (; tap >= 0; --tap)
    if (taps.pins[tap]) return taps.pins[tap];
  return nullptr;
}

// A caption path that cannot be built costs only the captions. The failed first try has already
// taken the graph back, so the second one starts from a known stage.
HRESULT CzrmmCapture::BuildPreviewWithCaptions() {
  HRESULT hr = BuildPreview(m_closeCaptioning);
  if (FAILED(hr) && m_closeCaptioning) hr = BuildPreview(FALSE);
  return hr;
}

// Prefers the audio renderer as clock, so that the graph runs at the pace of the sound being
// played. Without a renderer the query yields null and the default clock is taken, as it is for
// device kind 5.
HRESULT CzrmmCapture::ChooseClock() {
  CComQIPtr<IReferenceClock> clock(m_audioRenderer);
  if (m_videoDeviceKind != 5 && clock) return m_builder->SetSyncSource(clock);
  return m_builder->SetDefaultSyncSource();
}

// Does nothing without a renderer of our own, as in the video port case of BuildPreview. Otherwise
// the window is hidden when preview is off or its source is audio alone.
void CzrmmCapture::ShowPreviewWindow() {
  bool video = m_previewSource == zrmmCapture_Preview_VideoAndAudio || m_previewSource == zrmmCapture_Preview_Video;
  if (m_videoRenderer) m_builder->ShowVideoWindow(m_preview && video);
}

// ---- releasing ----

void CzrmmCapture::ReleaseTargetObjects() {
  // This and the step mode below undo what ReadyFramesTarget switched on. Device and gate can stay
  // in the graph for the next target, so they must not keep the frame mode. It has to happen
  // before ReleaseStreamObjects drops m_videoGate.
  DeviceSlotCall(m_videoCaptureFilter, 79, 0);
  CComQIPtr<IzrmmSampleGate> gate(m_videoGate);
  if (gate) gate->SetStepMode(FALSE);
  ReleaseSlot(m_targetFilter);
  ReleaseSlot(m_sink);
  ReleaseSlot(m_stillGrabber);
  ReleaseSlot(m_droppedFrames);
  ReleaseSlot(m_targetVideoCompressor);
  ReleaseSlot(m_targetAudioCompressor);
  ReleaseSlot(m_targetAudioFilter);
  ReleaseSlot(m_targetAVMux);
  // Without this reset EnsureAVMux would take the next target's mux for connected and skip the
  // connection.
  m_avMuxConnected = false;
  m_targetValue = 0;
  // Takes the control off the filter just released; BuildTarget binds it again to the next target.
  BindSubObject(CaptureSubObject::TargetVCRControl, &m_targetVCRControl, nullptr, false);
}

// Drops references only; the filters remain in the graph until the Teardown that the callers run
// afterwards. The renderers are included because they cannot outlive the streams they show.
void CzrmmCapture::ReleaseStreamObjects() {
  m_videoTapPins.Release();
  m_audioTapPins.Release();
  // The addresses of the members are listed, so that ReleaseSlot works on the member itself and
  // not on a copy of the pointer.
  for (IPin** p : {&m_videoOutputPin, &m_audioOutputPin, &m_streamPin, &m_ccOutputPin, &m_ccPreviewPin, &m_streamGatePin})
    ReleaseSlot(*p);
  for (IBaseFilter** f : {&m_ccFilter, &m_videoTee, &m_streamTee, &m_videoGate, &m_audioGate, &m_streamGate, &m_ccGate,
                          &m_extraGate, &m_videoRenderer, &m_audioRenderer})
    ReleaseSlot(*f);
}

// Takes everything down to the filters recorded in m_deviceFilters, plus kept if one is given.
// Both snapshots are emptied and their flags cleared, so a later UnbuildToStreams or
// UnbuildToPreview cannot keep filters that are gone.
void CzrmmCapture::UnbuildToDevices(IBaseFilter* kept) {
  m_previewFilters.RemoveAll();
  m_streamFilters.RemoveAll();
  m_havePreviewFilters = m_haveStreamFilters = false;
  ReleaseTargetObjects();
  ReleaseStreamObjects();
  CFilterArray keep;
  for (IBaseFilter* f : m_deviceFilters) keep.Add(f);
  if (kept) {
    // The filter itself stays, but its connections lead to filters about to go, so they are cut
    // first.
    m_builder->DisconnectFilterPins(kept, 0);
    keep.Add(kept);
  }
  keep.Add(nullptr);
  if (m_builder) m_builder->Teardown(keep.GetData());
  m_graphLevel = CaptureLevel_Devices;
  m_state = zrmmCapture_State_NotReady;
  NotifyMediaEvent(zrmmEC_UNBUILT, 0, 0);
}

// Keeps the filters recorded at the end of BuildGraph and removes preview and target. Without such
// a record it falls through to the devices, so callers must read m_graphLevel afterwards to learn
// which stage was reached.
void CzrmmCapture::UnbuildToStreams() {
  if (!m_haveStreamFilters) {
    UnbuildToDevices();
    return;
  }
  // The renderers belong to the preview stage, but their slots are otherwise emptied by
  // ReleaseStreamObjects, which would drop the stream pins too. Hence they are released here one
  // by one.
  ReleaseSlot(m_videoRenderer);
  ReleaseSlot(m_audioRenderer);
  ReleaseTargetObjects();
  m_previewFilters.RemoveAll();
  m_havePreviewFilters = false;
  CFilterArray keep;
  for (IBaseFilter* f : m_streamFilters) keep.Add(f);
  keep.Add(nullptr);
  m_builder->Teardown(keep.GetData());
  m_graphLevel = CaptureLevel_Streams;
  // The level is reported as Streams only if the capture pins are still joined after the teardown;
  // otherwise the streams are given up and the next BuildGraph makes them anew.
  if (StreamPinsConnected()) {
    NotifyMediaEvent(zrmmEC_UNBUILT, 0, 0);
    return;
  }
  UnbuildToDevices();
}

// Strips the target and keeps the preview, falling to the next lower stage when no preview was
// recorded. Sends no event if the preview survives, unlike the two methods above.
void CzrmmCapture::UnbuildToPreview() {
  if (!m_havePreviewFilters) {
    UnbuildToStreams();
    return;
  }
  ReleaseTargetObjects();
  CFilterArray keep;
  for (IBaseFilter* f : m_previewFilters) keep.Add(f);
  keep.Add(nullptr);
  m_builder->Teardown(keep.GetData());
  m_graphLevel = CaptureLevel_Preview;
  // A missing renderer is no fault, since the preview may be video or audio alone. One that exists
  // but has lost its connection makes the whole graph below it suspect, so everything down to the
  // devices is rebuilt.
  bool renderersIn = true;
  for (IBaseFilter* r : {m_videoRenderer, m_audioRenderer})
    if (r && m_builder->IsFilterConnected(r) != S_OK) renderersIn = false;
  if (!StreamPinsConnected() || !renderersIn) UnbuildToDevices();
}

// Goes further than UnbuildToDevices: the configuration interfaces and sub-objects are given up
// too, and the list of device filters is made anew from what the builder leaves.
HRESULT CzrmmCapture::TeardownGraph() {
  if (!m_builder) return S_OK;
  ReleaseTargetObjects();
  ReleaseStreamObjects();
  ReleaseSlot(m_videoStreamConfig);
  ReleaseSlot(m_audioStreamConfig);
  ReleaseSlot(m_videoCompression);
  ReleaseSlot(m_vfwCaptureDialogs);
  UnbindSubObjects();
  m_previewFilters.RemoveAll();
  m_streamFilters.RemoveAll();
  m_deviceFilters.RemoveAll();
  m_havePreviewFilters = m_haveStreamFilters = false;
  // The list ends at its first null. With only an audio device it would read null, audio, null and
  // keep nothing, so the audio filter is moved to the front.
  IBaseFilter* keep[] = {m_videoCaptureFilter, m_audioCaptureFilter, nullptr};
  if (!m_videoCaptureFilter) {
    keep[0] = m_audioCaptureFilter;
    keep[1] = nullptr;
  }
  m_builder->Teardown(keep);
  // UnbuildToDevices keeps exactly this list, so it must be taken after the teardown and before
  // any stream is built.
  m_builder->GetFilters(m_deviceFilters);
  m_graphLevel = CaptureLevel_Devices;
  m_state = zrmmCapture_State_NotReady;
  NotifyMediaEvent(zrmmEC_UNBUILT, 0, 0);
  return S_OK;
}

// ---- streams ----

HRESULT CzrmmCapture::BuildVideoDeviceAudio(bool required) {
  // A separate audio device takes precedence over the sound of the video device. If there is
  // nothing to build, that is a failure only when the caller requires audio.
  if (m_audioCaptureFilter || !m_useVideoDeviceAudio ||
      m_builder->HasOutputPin(m_videoCaptureFilter, nullptr, &MEDIATYPE_Audio) != S_OK)
    return required ? E_FAIL : S_OK;
  CFilterArray first, second;
  m_selAudioProcessors->GetSelectedFilters(&first);
  first.Add(nullptr);
  HRESULT hr = NewGate(&m_audioGate);
  ChainOf(second, {m_audioGate, m_audioCompressor});
  second.Add(nullptr);
  // Two passes: first the pins of the capture category, then pins of any category. A failed first
  // pass leaves an error in hr, but the gate exists, so hr is cleared and the second pass runs. If
  // the gate itself could not be made, the loop ends at once.
  for (const GUID* category : {m_capturePinCategory, static_cast<const GUID*>(nullptr)}) {
    if (FAILED(hr) && m_audioGate) hr = S_OK;
    if (FAILED(hr)) break;
    hr = m_builder->RenderCaptureStream(category, &MEDIATYPE_Audio, &MEDIATYPE_Audio, m_videoCaptureFilter,
                                        first.GetData(), second.GetData(), &m_audioOutputPin, &m_audioTapPins.pins[0],
                                        &m_audioTapPins.pins[1], &m_audioTapPins.pins[2]);
    if (SUCCEEDED(hr)) return S_OK;
  }
  // An empty m_audioGate shows that there is no audio path. When audio is optional the error is
  // dropped and the video goes on without sound.
  ReleaseSlot(m_audioGate);
  return required ? hr : S_OK;
}

// A DV device: its interleaved stream through StreamTee into the DV splitter; the splitter's
// video and audio become the capture streams, and a gate after the tee keeps the untouched DV
// stream for direct recording.
HRESULT CzrmmCapture::BuildInterleavedStreams() {
  // Failures return with slots partly filled; BuildGraph clears them through UnbuildToDevices, so
  // nothing is released here.
  HRESULT hr = NewTee(&m_streamTee);
  if (FAILED(hr)) return hr;
  CFilterArray teeChain;
  ChainOf(teeChain, {m_streamTee});
  teeChain.Add(nullptr);
  CComPtr<IPin> dvVideo;
  hr = m_builder->RenderCaptureStream(m_capturePinCategory, &MEDIATYPE_Interleaved, &MEDIATYPE_Video,
                                      m_videoCaptureFilter, teeChain.GetData(), nullptr, &dvVideo,
                                      &m_videoTapPins.pins[0], nullptr, nullptr);
  if (FAILED(hr)) return hr;
  hr = NewGate(&m_videoGate);
  if (SUCCEEDED(hr)) hr = NewTee(&m_videoTee);
  if (FAILED(hr)) return hr;
  // The first chain ends in the tee, the second starts with the gate. Preview and stills can
  // therefore branch off after the processors, yet ahead of gate and compressor.
  CFilterArray first, second;
  m_selVideoProcessors->GetSelectedFilters(&first);
  first.Add(m_videoTee);
  first.Add(nullptr);
  ChainOf(second, {m_videoGate, m_videoCompressor});
  second.Add(nullptr);
  // Starts from the splitter's output pin rather than the device, hence no pin category. The
  // device's preview pin was already found above and stays in pins[0].
  hr = m_builder->RenderCaptureStream(nullptr, &MEDIATYPE_Video, &MEDIATYPE_Video, dvVideo, first.GetData(),
                                      second.GetData(), &m_videoOutputPin, nullptr, &m_videoTapPins.pins[1],
                                      &m_videoTapPins.pins[2]);
  if (FAILED(hr)) return hr;
  if (!m_audioCaptureFilter) {
    // The splitter that feeds the stream, and the one behind the preview pin, give the audio.
    CComPtr<IPin> source;
    m_builder->FindPinOnPinFilter(dvVideo, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, &source);
    if (m_videoTapPins.pins[0])
      m_builder->FindPinOnPinFilter(m_videoTapPins.pins[0], PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0,
                                    &m_audioTapPins.pins[0]);
    // The results of both searches are not read; the pins decide. One splitter without audio is
    // enough to fail, since recording and preview would not match.
    if (!source || !m_audioTapPins.pins[0]) return E_FAIL;
    hr = NewGate(&m_audioGate);
    if (FAILED(hr)) return hr;
    CFilterArray aFirst, aSecond;
    m_selAudioProcessors->GetSelectedFilters(&aFirst);
    aFirst.Add(nullptr);
    ChainOf(aSecond, {m_audioGate, m_audioCompressor});
    aSecond.Add(nullptr);
    hr = m_builder->RenderCaptureStream(nullptr, &MEDIATYPE_Audio, &MEDIATYPE_Audio, source, aFirst.GetData(),
                                        aSecond.GetData(), &m_audioOutputPin, nullptr, &m_audioTapPins.pins[1],
                                        &m_audioTapPins.pins[2]);
    if (FAILED(hr)) return hr;
  }
  // This gate is connected directly and not through a chain, so it has to be added to the graph
  // first. Its output stays open until ReadyCaptureTarget tries the direct recording.
  hr = NewGate(&m_streamGate);
  if (SUCCEEDED(hr)) hr = m_builder->AddFilter(m_streamGate, u"ZRMM Gate Filter");
  if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(m_streamTee, nullptr, nullptr, m_streamGate, TRUE);
  if (SUCCEEDED(hr)) hr = m_builder->FindPin(m_streamGate, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &m_streamGatePin);
  // A search that succeeds without giving a pin counts as failure, because m_streamGatePin is what
  // tells ReadyCaptureTarget that direct recording can be tried.
  if (SUCCEEDED(hr) && !m_streamGatePin) hr = E_FAIL;
  return hr;
}

// Refused while closing or while an edit is open. Streams that are still whole are reused;
// otherwise the graph is now at the devices, and everything is built from there.
HRESULT CzrmmCapture::BuildGraph() {
  if (m_closing || m_editCount >= 1) return E_FAIL;
  UnbuildToStreams();
  if (m_graphLevel == CaptureLevel_Streams) return S_OK;
  if (!m_videoCaptureFilter && !m_audioCaptureFilter) return E_FAIL;
  // Returns the error that caused the failure, after dropping whatever the helpers had built so
  // far.
  auto fail = [&](HRESULT hr) {
    UnbuildToDevices();
    return hr;
  };
  // A decoder already in the graph has the say over its resolution, and the stored value follows
  // it. The decoder handed back here may end up without a stream; it is then removed before the
  // snapshot is taken.
  CComPtr<IBaseFilter> dvDecoder;
  LONG resolution = m_dvDecoderResolution;
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&resolution))) m_dvDecoderResolution = resolution;
  m_builder->SetDVDecoderResolution(nullptr, &dvDecoder, m_dvDecoderResolution);

  const GUID* category = m_capturePinCategory;
  const LONG kind = m_videoDeviceKind;
  const bool splitterKind = m_videoCaptureFilter && (kind == CaptureDeviceKind_InterleavedSource ||
                                                     kind == CaptureDeviceKind_UsbDvrSource);
  if (splitterKind) {
    // The splitter's stream is all there is: a selected audio device gets no stream.
    BuildSplitterStream();
  } else if (m_videoCaptureFilter && m_useVideoDeviceAudio &&
             m_builder->HasOutputPin(m_videoCaptureFilter, category, &MEDIATYPE_Interleaved) == S_OK) {
    HRESULT hr = BuildInterleavedStreams();
    if (FAILED(hr)) return fail(hr);
  } else if (m_videoCaptureFilter) {
    HRESULT hr = S_OK;
    // True means the helper has dealt with this device, and hr tells how it went; the general
    // paths below are then skipped.
    if (BuildVendorVideoPins(&hr)) {
      if (FAILED(hr)) return fail(hr);
    } else if (m_builder->HasOutputPin(m_videoCaptureFilter, category, &MEDIATYPE_Video) != S_OK) {
      if (m_builder->HasOutputPin(m_videoCaptureFilter, category, &MEDIATYPE_Stream) != S_OK) return fail(E_FAIL);
      // A device that delivers a multiplexed stream: no video stream, gate or tee.
      if (kind == CaptureDeviceKind_BdaReceiver) {
        BuildBdaStreams();
      } else {
        // The pin is only looked up here. It is connected in ReadyCaptureTarget, when it is known
        // whether the stream is recorded or discarded.
        hr = m_builder->FindPin(m_videoCaptureFilter, PINDIR_OUTPUT, category, &MEDIATYPE_Stream, FALSE, 0,
                                &m_streamPin);
        if (FAILED(hr)) return fail(hr);
        if (kind == CaptureDeviceKind_TVCardStream || kind == CaptureDeviceKind_TVCardUsbStream) {
          BuildPreviewDecoder();
        } else {
          // The results are ignored: a device without preview pins can still record, and
          // PreviewTapPin then finds nothing to show. Its audio is left alone if a separate audio
          // device is selected.
          m_builder->FindPreviewPin(m_videoCaptureFilter, &MEDIATYPE_Video, TRUE, &m_videoTapPins.pins[0]);
          if (!m_audioCaptureFilter)
            m_builder->FindPreviewPin(m_videoCaptureFilter, &MEDIATYPE_Audio, TRUE, &m_audioTapPins.pins[0]);
        }
      }
    } else {
      hr = NewGate(&m_videoGate);
      if (SUCCEEDED(hr)) hr = NewTee(&m_videoTee);
      if (FAILED(hr)) return fail(hr);
      CFilterArray first, second;
      m_selVideoProcessors->GetSelectedFilters(&first);
      first.Add(m_videoTee);
      first.Add(nullptr);
      ChainOf(second, {m_videoGate, m_videoCompressor});
      second.Add(nullptr);
      hr = m_builder->RenderCaptureStream(category, &MEDIATYPE_Video, &MEDIATYPE_Video, m_videoCaptureFilter,
                                          first.GetData(), second.GetData(), &m_videoOutputPin,
                                          &m_videoTapPins.pins[0], &m_videoTapPins.pins[1], &m_videoTapPins.pins[2]);
      if (FAILED(hr)) return fail(hr);
      // Not required, so a video device whose sound cannot be rendered still gives its picture.
      BuildVideoDeviceAudio(false);
    }
  }
  // Cannot clash with sound taken from the video device: BuildVideoDeviceAudio and
  // BuildInterleavedStreams both leave the audio path alone when an audio device is selected.
  if (m_audioCaptureFilter && !splitterKind) {
    HRESULT hr = NewGate(&m_audioGate);
    if (FAILED(hr)) return fail(hr);
    CFilterArray first, second;
    m_selAudioProcessors->GetSelectedFilters(&first);
    first.Add(nullptr);
    ChainOf(second, {m_audioGate, m_audioCompressor});
    second.Add(nullptr);
    hr = m_builder->RenderCaptureStream(category, &MEDIATYPE_Audio, &MEDIATYPE_Audio, m_audioCaptureFilter,
                                        first.GetData(), second.GetData(), &m_audioOutputPin, &m_audioTapPins.pins[0],
                                        &m_audioTapPins.pins[1], &m_audioTapPins.pins[2]);
    if (FAILED(hr)) return fail(hr);
  }
  if (m_videoCaptureFilter) {
    if (kind == CaptureDeviceKind_TVCardStream || kind == CaptureDeviceKind_TVCardUsbStream) {
      BuildVbiCaptions();
    } else if (SUCCEEDED(m_builder->RenderClosedCaptions(m_videoCaptureFilter, &m_ccFilter, nullptr)) && m_ccFilter) {
      // Having no captions is no error, but once the caption filter exists, a gate that cannot be
      // joined to it fails the whole build. Recording takes the gate's output and preview the
      // filter's own, so the preview does not pass the gate.
      HRESULT hr = NewGate(&m_ccGate);
      if (SUCCEEDED(hr)) hr = m_builder->AddFilter(m_ccGate, u"ZRMM Gate Filter");
      if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(m_ccFilter, nullptr, nullptr, m_ccGate, FALSE);
      if (FAILED(hr)) return fail(hr);
      m_builder->FindPin(m_ccGate, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &m_ccOutputPin);
      m_builder->FindPin(m_ccFilter, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &m_ccPreviewPin);
    }
  }
  if (dvDecoder && m_builder->IsFilterConnected(dvDecoder) != S_OK) m_builder->RemoveFilter(dvDecoder);
  ApplyAudioBufferSize(m_audioCaptureFilter);
  ApplyAudioBufferSize(m_videoCaptureFilter);
  // Has to come last: filters added later would be missing from the keep list, and the unused
  // decoder must be gone by now. UnbuildToStreams goes by this list.
  TakeSnapshot(m_streamFilters);
  m_haveStreamFilters = true;
  m_graphLevel = CaptureLevel_Streams;
  return S_OK;
}

// ---- preview ----

HRESULT CzrmmCapture::BuildPreview(BOOL captions) {
  // Removes any target first and returns if the preview below it is whole; otherwise it builds
  // streams and then renderers. With preview switched off, success leaves the graph at the Streams
  // level.
  if (m_closing) return E_FAIL;
  if (!m_preview) {
    HRESULT hr = BuildGraph();
    return FAILED(hr) ? hr : S_OK;
  }
  UnbuildToPreview();
  if (m_graphLevel == CaptureLevel_Preview) return S_OK;
  // A fall to the devices in the call above sets NotReady, which passes this test.
  if (m_state != zrmmCapture_State_NotReady && m_state != zrmmCapture_State_Stopped) return E_FAIL;
  HRESULT hr = BuildGraph();
  if (FAILED(hr)) return hr;
  // From here on captions also means that there is a caption pin, so the branches below need not
  // check it.
  captions = captions && m_ccPreviewPin;
  auto fail = [&](HRESULT failure) {
    UnbuildToStreams();
    return failure;
  };
  bool video = m_previewSource == zrmmCapture_Preview_VideoAndAudio || m_previewSource == zrmmCapture_Preview_Video;
  bool audio = m_previewSource == zrmmCapture_Preview_VideoAndAudio || m_previewSource == zrmmCapture_Preview_Audio;
  CComPtr<IPin> videoPort;
  if (m_videoCaptureFilter && video &&
      SUCCEEDED(m_builder->FindPin(m_videoCaptureFilter, PINDIR_OUTPUT, &PIN_CATEGORY_VIDEOPORT, nullptr, FALSE, 0,
                                   &videoPort)) &&
      videoPort) {
    // The video port shows the picture itself: the captions join its path.
    if (captions) {
      // The path behind the video port is already connected, so the captions are rendered into the
      // filter found there and no renderer is added. A failure here fails the preview, and
      // BuildPreviewWithCaptions tries again without them.
      CComPtr<IBaseFilter> portPath;
      hr = m_builder->GetConnectedFilter(videoPort, &portPath);
      if (SUCCEEDED(hr)) hr = m_builder->RenderStream(nullptr, nullptr, m_ccPreviewPin, nullptr, portPath);
      if (FAILED(hr)) return fail(hr);
    }
  } else if (m_videoCaptureFilter && video) {
    IPin* tap = PreviewTapPin(m_videoTapPins);
    if (tap) {
      CComPtr<IBaseFilter> mixer;
      // For device kind 2 a further build flag applies to this one call. The old flags are put
      // back before the result is looked at, so a failure cannot leave it set; kind 2 then gets a
      // second try without it.
      DWORD flags = m_builder->GetBuildFlags();
      if (m_videoDeviceKind == 2) m_builder->SetBuildFlags(flags | 4);
      hr = m_builder->AddVideoRenderer(u"Video Renderer", &m_videoRenderer, captions || m_videoDeviceKind == 4, &mixer);
      m_builder->SetBuildFlags(flags);
      if (FAILED(hr) && m_videoDeviceKind == 2)
        hr = m_builder->AddVideoRenderer(u"Video Renderer", &m_videoRenderer, captions, &mixer);
      if (FAILED(hr)) return fail(hr);
      CFilterArray chain;
      m_prevVideoProcessors->GetSelectedFilters(&chain);
      chain.Add(nullptr);
      hr = m_builder->RenderThroughFilterChain(nullptr, &MEDIATYPE_Video, tap, chain.GetData(), m_videoRenderer);
      if (FAILED(hr)) return fail(hr);
      // Captions go to the mixer if one was made, else to the renderer. The result is ignored, so
      // the picture stays even if they cannot be joined.
      if (captions) m_builder->RenderStream(nullptr, nullptr, m_ccPreviewPin, nullptr, mixer ? mixer.p : m_videoRenderer);
    }
  }
  if (audio) {
    IPin* tap = PreviewTapPin(m_audioTapPins);
    if (tap) {
      hr = m_builder->AddAudioRenderer(u"Audio Renderer", &m_audioRenderer);
      if (FAILED(hr)) return fail(hr);
      CFilterArray chain;
      m_prevAudioProcessors->GetSelectedFilters(&chain);
      chain.Add(nullptr);
      hr = m_builder->RenderThroughFilterChain(nullptr, &MEDIATYPE_Audio, tap, chain.GetData(), m_audioRenderer);
      if (FAILED(hr)) return fail(hr);
    }
  }
  // Needs the audio renderer in place, since that is the preferred clock.
  ChooseClock();
  TakeSnapshot(m_previewFilters);
  m_havePreviewFilters = true;
  // Muting sends -10000, the silent end of DirectShow's scale in hundredths of a decibel, and
  // leaves m_volume untouched for when the sound returns.
  m_builder->SetVolume(m_mute ? -10000 : m_volume);
  m_builder->SetBalance(m_balance);
  ShowPreviewWindow();
  m_graphLevel = CaptureLevel_Preview;
  return S_OK;
}

// ---- targets ----

HRESULT CzrmmCapture::BuildTarget() {
  // Each target type has its own creation call, but all fill the same slots, so the steps after
  // the switch and the render methods need not know the type. The caller cleans up on failure.
  CzrmmTargetFormats* f = m_targetFormats;
  if (!f || !f->GetSelected()) return E_FAIL;
  HRESULT hr = E_FAIL;
  switch (m_targetType) {
    case zrmmCapture_Target_File:
      hr = f->CreateSink(m_builder, m_targetName, &m_targetAudioFilter, &m_targetAudioCompressor,
                         &m_targetVideoCompressor, &m_targetAVMux, &m_targetFilter, &m_sink, &m_targetValue);
      break;
    case zrmmCapture_Target_Array:
      hr = f->CreateArrayTarget(m_builder, m_targetArray, &m_targetAudioFilter, &m_targetAudioCompressor,
                                &m_targetVideoCompressor, &m_targetAVMux, &m_targetFilter, &m_sink, &m_targetValue);
      break;
    case zrmmCapture_Target_Object:
      if (!m_targetObject) return E_FAIL;
      hr = f->CreateObjectTarget(m_builder, m_targetObject, &m_targetAudioFilter, &m_targetAudioCompressor,
                                 &m_targetVideoCompressor, &m_targetAVMux, &m_targetFilter, &m_sink, &m_targetValue);
      break;
    case zrmmCapture_Target_Device:
      hr = f->CreateDeviceTarget(m_builder, m_targetName, &m_targetAudioFilter, &m_targetAudioCompressor,
                                 &m_targetVideoCompressor, &m_targetAVMux, &m_targetFilter, &m_sink, &m_targetValue);
      break;
    case zrmmCapture_Target_Stream: {
      // The stream is asked from the target object. A missing object and one without IStream both
      // give a null pointer and end here.
      CComQIPtr<IStream> stream(m_targetObject);
      if (!stream) return E_FAIL;
      hr = f->CreateStreamTarget(m_builder, stream, &m_targetAudioFilter, &m_targetAudioCompressor,
                                 &m_targetVideoCompressor, &m_targetAVMux, &m_targetFilter, &m_sink, &m_targetValue);
      break;
    }
    default:
      return E_FAIL;
  }
  if (m_targetFilter) {
    m_builder->SetAsfWriterProfile(m_targetFilter, m_wmProfile);
    // The profile is read back after setting, so the member shows what the writer really uses. The
    // reference obtained passes to the member, and the old one is released only after that.
    IUnknown* current = nullptr;
    if (SUCCEEDED(m_builder->GetAsfWriterProfile(m_targetFilter, &current)) && current) {
      ReleaseSlot(m_wmProfile);
      m_wmProfile = current;
    }
    m_builder->SetAsfIndexMode(m_targetFilter, m_indexMode);
    BindSubObject(CaptureSubObject::TargetVCRControl, &m_targetVCRControl, m_sink ? m_sink : m_targetFilter, false);
    m_builder->SetInterleaveMode(m_targetFilter, m_interleaveMode);
  }
  return hr;
}

// Runs for each stream that goes into the target, but connects only once: with video and audio the
// first call joins mux and target filter, the second finds the flag set. A target without a
// separate mux needs nothing.
HRESULT CzrmmCapture::EnsureAVMux() {
  if (!m_targetAVMux || m_avMuxConnected) return S_OK;
  HRESULT hr = m_builder->ConnectFilters(m_targetAVMux, nullptr, nullptr, m_targetFilter, FALSE);
  if (SUCCEEDED(hr)) m_avMuxConnected = true;
  return hr;
}

// Renders into the separate mux if there is one, else into the target filter itself. BuildTarget
// must have succeeded before, as m_targetFilter is used unchecked.
HRESULT CzrmmCapture::RenderIntoMux(IPin* pin, const GUID* type, bool video) {
  HRESULT hr = EnsureAVMux();
  if (FAILED(hr)) return hr;
  IBaseFilter* mux = m_targetAVMux ? m_targetAVMux : m_targetFilter;
  CLSID clsid = GUID_NULL;
  m_targetFilter->GetClassID(&clsid);
  // The corrector is added only when the stream goes straight into the AVI target. If the class id
  // cannot be read, it remains GUID_NULL and no corrector is used.
  bool corrector = IsEqualGUID(clsid, CLSID_AviDest) && !m_targetAVMux;
  CFilterArray chain;
  if (video) {
    if (m_targetVideoCompressor) {
      hr = m_builder->CreateColorSpaceConverter(chain);
      if (FAILED(hr)) return hr;
      chain.Add(m_targetVideoCompressor);
    }
  } else {
    ChainOf(chain, {m_targetAudioFilter, m_targetAudioCompressor});
  }
  // Declared outside the block so that its reference lasts until the render call. The corrector
  // goes in last and so receives the samples after compression, just as the target will.
  CComPtr<IBaseFilter> correctorFilter;
  if (corrector) {
    hr = CreateInternalFilter(CreateSampleCorrectorFilter, IID_IBaseFilter, reinterpret_cast<void**>(&correctorFilter));
    if (FAILED(hr)) return hr;
    chain.Add(correctorFilter);
  }
  chain.Add(nullptr);
  return m_builder->RenderThroughFilterChain(nullptr, type, pin, chain.GetData(), mux);
}

// Goes straight to the target filter, even if video and audio pass through a separate mux. The
// result is dropped, so captions that are refused do not stop a recording. Callers check
// m_ccOutputPin first.
void CzrmmCapture::RenderCaptions(IBaseFilter* target) {
  CLSID clsid = GUID_NULL;
  target->GetClassID(&clsid);
  CFilterArray chain;
  CComPtr<IBaseFilter> corrector;
  if (IsEqualGUID(clsid, CLSID_AviDest) &&
      SUCCEEDED(CreateInternalFilter(CreateSampleCorrectorFilter, IID_IBaseFilter, reinterpret_cast<void**>(&corrector))))
    chain.Add(corrector);
  chain.Add(nullptr);
  m_builder->RenderThroughFilterChain(nullptr, &MEDIATYPE_AUXLine21Data, m_ccOutputPin, chain.GetData(), target);
}

// Gives an unwanted stream an end to flow into. The null renderer is in none of the snapshots, so
// the next unbuild removes it with the target.
HRESULT CzrmmCapture::DiscardPin(IPin* pin, const GUID* type) {
  CComPtr<IBaseFilter> sink;
  return m_builder->RenderToNullRenderer(pin, type, 1, nullptr, &sink);
}

// By the tests below, modes 0 and 1 record everything, 2 video only and 3 audio only; a
// multiplexed stream cannot be split and is discarded from 2 up. A capture target that is already
// built is kept whatever mode is passed.
HRESULT CzrmmCapture::ReadyCaptureTarget(LONG mode) {
  if (m_closing) return E_FAIL;
  if (m_graphLevel == CaptureLevel_CaptureTarget) return S_OK;
  if (m_state != zrmmCapture_State_NotReady && m_state != zrmmCapture_State_Stopped) return E_FAIL;
  HRESULT hr = BuildPreviewWithCaptions();
  if (FAILED(hr)) return hr;
  // Starts as false, so a query that fails counts as a mode that is not available.
  VARIANT_BOOL available = VARIANT_FALSE;
  IsModeAvailable(mode, &available);
  if (!available) return E_FAIL;
  if (!m_videoOutputPin && !m_audioOutputPin && !m_streamPin) return E_FAIL;
  // Goes back to the preview only, so a target that cannot be built does not cost the user the
  // picture.
  auto fail = [&](HRESULT failure) {
    UnbuildToPreview();
    return failure;
  };
  hr = BuildTarget();
  if (FAILED(hr)) return fail(hr);
  // A DV device with nothing to change in its stream records it as it comes.
  bool direct = false, skipKindTarget = false;
  // Direct recording bypasses processors, compressors and a separate audio device, so none of
  // these may be in use, and the mode must want both picture and sound. A refused connection is no
  // error: the streams are then rendered one by one.
  if (m_streamGatePin && !m_audioCaptureFilter && !m_videoCompressor && !m_audioCompressor &&
      m_selAudioProcessors->m_lCount == 0 && m_selVideoProcessors->m_lCount == 0 && mode <= 1) {
    direct = SUCCEEDED(m_builder->ConnectFilters(m_streamGatePin, nullptr, nullptr, m_targetFilter, FALSE));
    if (direct && m_ccOutputPin && m_closeCaptioning) RenderCaptions(m_targetFilter);
    skipKindTarget = !direct;  // a refused connection goes to the stream's own recording
  }
  // The helper is called only if the tests before it pass. It returns true when it has taken the
  // recording on, with its result in hr.
  if (!direct && !skipKindTarget && m_videoDeviceKind == CaptureDeviceKind_DvcSource && ReadyDvcTarget(mode, &hr)) {
    if (FAILED(hr)) return fail(hr);
    direct = true;
  }
  if (!direct) {
    if (m_streamPin) {
      if (mode >= 2) {
        hr = DiscardPin(m_streamPin, m_videoDeviceKind == 8 ? &MEDIATYPE_Interleaved : &MEDIATYPE_Stream);
      } else {
        hr = EnsureAVMux();
        IBaseFilter* mux = m_targetAVMux ? m_targetAVMux : m_targetFilter;
        // This is a range test over the order of the device kinds: a kind placed between these two
        // goes to RecordKindStream as well.
        if (SUCCEEDED(hr) && m_videoDeviceKind >= CaptureDeviceKind_EncoderCard &&
            m_videoDeviceKind <= CaptureDeviceKind_UsbDvrSource) {
          hr = RecordKindStream(mux);
        } else if (SUCCEEDED(hr)) {
          CFilterArray chain;
          if (m_targetVideoCompressor) {
            hr = m_builder->CreateColorSpaceConverter(chain);
            chain.Add(m_targetVideoCompressor);
          }
          chain.Add(nullptr);
          // A failed mux connection skips the chain above, and a failed converter skips the
          // render; both reach the check below through hr.
          if (SUCCEEDED(hr))
            hr = m_builder->RenderThroughFilterChain(nullptr, &MEDIATYPE_Stream, m_streamPin, chain.GetData(), mux);
        }
      }
      if (FAILED(hr)) return fail(hr);
    }
    if (m_videoOutputPin) {
      // Mode 3 has no use for the picture and mode 2 none for the sound, so one of the two calls
      // here discards its pin.
      hr = mode <= 2 ? RenderIntoMux(m_videoOutputPin, &MEDIATYPE_Video, true) : DiscardPin(m_videoOutputPin, &MEDIATYPE_Video);
      if (FAILED(hr)) return fail(hr);
    }
    if (m_audioOutputPin) {
      hr = mode != 2 ? RenderIntoMux(m_audioOutputPin, &MEDIATYPE_Audio, false) : DiscardPin(m_audioOutputPin, &MEDIATYPE_Audio);
      if (FAILED(hr)) return fail(hr);
    }
    if (m_ccOutputPin && m_closeCaptioning && mode <= 2) RenderCaptions(m_targetFilter);
  }
  // Results are not checked, so a target that does not know these AVI settings is not refused for
  // it.
  m_builder->SetAviMasterStream(m_targetFilter, m_masterStream);
  m_builder->SetInterleaveMode(m_targetFilter, m_interleaveMode);
  if (!m_droppedFrames && m_videoCaptureFilter)
    m_builder->FindInterface(m_capturePinCategory, &MEDIATYPE_Video, m_videoCaptureFilter, IID_IAMDroppedFrames,
                             reinterpret_cast<void**>(&m_droppedFrames));
  // Chosen here again because BuildPreview returns before that step when preview is off or is
  // still whole.
  ChooseClock();
  ShowPreviewWindow();
  m_graphLevel = CaptureLevel_CaptureTarget;
  return S_OK;
}

// Works like ReadyCaptureTarget, but the picture goes through the gate in step mode, so a video
// output is required. A multiplexed stream will not do.
HRESULT CzrmmCapture::ReadyFramesTarget(LONG mode) {
  if (m_closing) return E_FAIL;
  if (m_graphLevel == CaptureLevel_FramesTarget) return S_OK;
  if (m_state != zrmmCapture_State_NotReady && m_state != zrmmCapture_State_Stopped) return E_FAIL;
  HRESULT hr = BuildPreviewWithCaptions();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL available = VARIANT_FALSE;
  IsModeAvailable(mode, &available);
  if (!available || !m_videoOutputPin) return E_FAIL;
  auto fail = [&](HRESULT failure) {
    UnbuildToPreview();
    return failure;
  };
  hr = BuildTarget();
  if (FAILED(hr)) return fail(hr);
  bool withAudio = mode == zrmmCapture_Mode_ManualFramesAndAudio || mode == zrmmCapture_Mode_AutoFramesAndAudio;
  if (m_audioOutputPin) {
    // In the modes without audio the pin is still given an end, so the sound is discarded and not
    // left unconnected.
    hr = withAudio ? RenderIntoMux(m_audioOutputPin, &MEDIATYPE_Audio, false) : DiscardPin(m_audioOutputPin, &MEDIATYPE_Audio);
    if (FAILED(hr)) return fail(hr);
  }
  hr = EnsureAVMux();
  if (FAILED(hr)) return fail(hr);
  // Sets the device for single frames; ReleaseTargetObjects sends 0 to take it back. The result is
  // ignored, as devices of other makers lack the interface.
  DeviceSlotCall(m_videoCaptureFilter, 79, -1);
  CComQIPtr<IzrmmSampleGate> gate(m_videoGate);
  if (!gate) return fail(E_FAIL);
  // Steps are restamped only when no audio is recorded beside them. Every failure from here on
  // passes through ReleaseTargetObjects, which switches step mode off again.
  gate->SetRestampSteps(withAudio ? FALSE : TRUE);
  gate->SetStepMode(TRUE);
  hr = RenderIntoMux(m_videoOutputPin, &MEDIATYPE_Video, true);
  if (FAILED(hr)) return fail(hr);
  if (!m_droppedFrames && m_videoCaptureFilter)
    m_builder->FindInterface(m_capturePinCategory, &MEDIATYPE_Video, m_videoCaptureFilter, IID_IAMDroppedFrames,
                             reinterpret_cast<void**>(&m_droppedFrames));
  m_builder->SetAviMasterStream(m_targetFilter, m_masterStream);
  m_builder->SetInterleaveMode(m_targetFilter, m_interleaveMode);
  ChooseClock();
  ShowPreviewWindow();
  m_graphLevel = CaptureLevel_FramesTarget;
  return S_OK;
}

// Needs no target filter, so BuildTarget is not called. It does need the video tee, which devices
// with a multiplexed stream do not have.
HRESULT CzrmmCapture::ReadyStillTarget() {
  if (m_closing) return E_FAIL;
  if (m_graphLevel == CaptureLevel_StillTarget) return S_OK;
  if (m_state != zrmmCapture_State_NotReady && m_state != zrmmCapture_State_Stopped) return E_FAIL;
  HRESULT hr = BuildPreviewWithCaptions();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL available = VARIANT_FALSE;
  IsModeAvailable(zrmmCapture_Mode_Still, &available);
  if (!available || !m_videoTee) return E_FAIL;
  CComPtr<IBaseFilter> snapshot;
  auto fail = [&](HRESULT failure) {
    ReleaseSlot(m_stillGrabber);
    UnbuildToPreview();
    return failure;
  };
  hr = m_builder->AddInternalFilter(CreateSnapshotFilter, u"ZRMM Snapshot Filter", &snapshot);
  if (FAILED(hr)) return fail(hr);
  // Both recording outputs end in null renderers, as the still picture is taken from the tee,
  // ahead of gate and compressor.
  if (m_audioOutputPin && FAILED(hr = DiscardPin(m_audioOutputPin, &MEDIATYPE_Audio))) return fail(hr);
  if (m_videoOutputPin && FAILED(hr = DiscardPin(m_videoOutputPin, &MEDIATYPE_Video))) return fail(hr);
  hr = snapshot->QueryInterface(__uuidof(IzrmmSnapshot), reinterpret_cast<void**>(&m_stillGrabber));
  if (FAILED(hr)) return fail(hr);
  // Has to be set before the render, because the media type is agreed when the pins connect.
  // Whatever lies between tee and snapshot filter must then deliver uncompressed 24-bit RGB.
  CMediaType rgb;
  rgb.SetType(&MEDIATYPE_Video);
  rgb.SetSubtype(&MEDIASUBTYPE_RGB24);
  rgb.SetFormatType(&FORMAT_VideoInfo);
  rgb.SetTemporalCompression(FALSE);
  rgb.SetSampleSize(1);
  hr = m_stillGrabber->SetAcceptedMediaType(&rgb);
  if (SUCCEEDED(hr)) hr = m_builder->RenderStream(nullptr, &MEDIATYPE_Video, m_videoTee, nullptr, snapshot);
  if (FAILED(hr)) return fail(hr);
  if (!m_droppedFrames && m_videoCaptureFilter)
    m_builder->FindInterface(m_capturePinCategory, &MEDIATYPE_Video, m_videoCaptureFilter, IID_IAMDroppedFrames,
                             reinterpret_cast<void**>(&m_droppedFrames));
  ChooseClock();
  ShowPreviewWindow();
  m_graphLevel = CaptureLevel_StillTarget;
  return S_OK;
}
