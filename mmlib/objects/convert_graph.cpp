// The conversion object's graph: source and target set-up, building and taking apart the middle
// of the graph, compressor and processor selection, and the sub-objects.
#include <cstdint>
#include <cstring>

#include "filters/convert_filters.h"
#include "filters/dest_filters.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/property_frames.h"
#include "media/settings_param_bag.h"
#include "objects/convert.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

using zrmm::ReleaseSlot;
using zrmm::Self;

namespace {

// The audio synchronisation filter's private interface: the graph clock of conversions without
// a clocked sink.
const IID kAudioSyncInterface = {0x11FF24F8, 0x99BB, 0x40CC, {0xAF, 0xA3, 0x90, 0x33, 0x30, 0x5F, 0xBE, 0x0A}};



}  // namespace

// ---- building ----

HRESULT CzrmmConvert::BuildGraph(IBaseFilter* kept) {
  // The old middle goes first, so every early return below leaves the object in the NotReady
  // state.
  UnbuildGraph(kept);
  // Source and target can be set in either order; the first of them to arrive ends here. A
  // settings load also holds builds back while its depth is not zero.
  if (!m_source || !m_mux || m_settingsLoadDepth != 0) {
    NoteBuildFailure(S_OK);  // nothing was tried
    return VFW_E_CANNOT_RENDER;
  }
  IzrmmLogFile* log = m_builder->GetLogFile();
  bool attached = false;
  // The log is attached before any rendering so that it covers the whole attempt; attached
  // remembers whether there is something to detach.
  if (log && (LogFlags() & zrmmLogFile_GraphBuilder)) {
    char title[64];
    snprintf(title, sizeof title, "zrmmConvert (0x%.8X) graphbuilder", Self(this));
    attached = SUCCEEDED(log->AttachGraph(std::u16string(title, title + strlen(title)).c_str(), m_builder->GetGraph()));
  }
  // Every failure after this point leaves through here: the log lets go of the graph, then the
  // partial graph is taken down. It passes nullptr, so a kept filter is not spared either.
  auto fail = [&](HRESULT hr) {
    if (attached) log->DetachGraph();
    UnbuildGraph(nullptr);
    return hr;
  };
  m_builder->CancelDefaultHandling(EC_REPAINT);
  // The builder's current value is taken over first, so that the decoder added next uses it and
  // the property reports it.
  LONG resolution = m_dvResolution;
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&resolution))) m_dvResolution = resolution;
  CComPtr<IBaseFilter> dvDecoder;
  // A DV decoder with the chosen resolution is put in before rendering so that it can be picked
  // up. With a kept filter none is added.
  if (!kept) m_builder->SetDVDecoderResolution(nullptr, &dvDecoder, m_dvResolution);

  LONG audioSelected = 0, videoSelected = 0;
  m_selAudioProcessors->get_Count(&audioSelected);
  m_selVideoProcessors->get_Count(&videoSelected);
  // Bit 4 is set when something works on the video, bit 2 when something works on the audio, bit 1
  // when the client chose nothing itself, bit 8 for a preview. A format with only its own video
  // compressor gives 4 | 1 = 5; a video compressor from the client gives 4.
  DWORD flags = 0;
  if (m_videoCompressor || m_targetVideoCompressor || videoSelected > 0 || m_enableStillCapture) flags |= 4;
  if (m_audioCompressor || m_targetAudioCompressor || audioSelected > 0) flags |= 2;
  // These formats and DVD sources get both bits even without any compressor or processor.
  if (FormatKind() == 1 || m_builder->IsDvdNavigator(m_source) == S_OK || m_builder->IsOwnDvdSource(m_source) == S_OK)
    flags |= 2 | 4;
  // The format's own compressors are left out of this test on purpose: bit 1 speaks of the
  // client's choices only.
  if (!m_videoCompressor && videoSelected == 0 && !m_enableStillCapture && !m_audioCompressor && audioSelected == 0)
    flags |= 1;
  // A preview needs video that passes through the chain; without bit 4 the Preview setting has no
  // effect on the build.
  if (m_preview && (flags & 4)) flags |= 8;

  // The order in the array is the order in the stream: processors first, then the client's
  // compressor, the extra audio filter and the format's compressor.
  CFilterArray audioChain, videoChain;
  m_selAudioProcessors->GetSelectedFilters(&audioChain);
  for (IBaseFilter* f : {m_audioCompressor, m_extraAudio, m_targetAudioCompressor})
    if (f) audioChain.Add(f);
  // RenderStreams gets bare pointers without a count, so both arrays must end in a null entry.
  audioChain.Add(nullptr);
  m_selVideoProcessors->GetSelectedFilters(&videoChain);
  // The grabber stands after the processors and before the compressors, so it sees the processed
  // picture before it is compressed. UnbuildGraph releases it, so a build normally makes a new
  // one.
  if (m_enableStillCapture) {
    if (!m_stillGrabber) {
      HRESULT hr = CreateInternalFilter(CreateSampleGrabberFilter, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&m_stillGrabber));
      CComQIPtr<IzrmmSampleGrabber> grabber(m_stillGrabber);
      // A grabber that cannot take the limit fails the build; fail then releases it through
      // UnbuildGraph.
      if (SUCCEEDED(hr)) hr = grabber ? grabber->SetGrabTime(DWORD(m_stillCaptureLimit)) : E_NOINTERFACE;
      if (FAILED(hr)) return fail(hr);
    }
    videoChain.Add(m_stillGrabber);
  }
  CComPtr<IBaseFilter> previewTee;
  // The tee follows the grabber and still precedes the compressors, so the preview branches off
  // uncompressed pictures.
  if (flags & 8) {
    HRESULT hr = CreateInternalFilter(CreateConvertPreviewTeeFilter, IID_IBaseFilter, reinterpret_cast<void**>(&previewTee));
    if (FAILED(hr)) return fail(hr);
    videoChain.Add(previewTee);
  }
  for (IBaseFilter* f : {m_videoCompressor, m_targetVideoCompressor})
    if (f) videoChain.Add(f);
  videoChain.Add(nullptr);
  // The client's compressor set as the format's own would be (Flash's H.263), and set back when
  // the same compressor goes to another format.
  if (m_videoCompressor) {
    const LONG kind = FormatKind();
    // The old kind's settings are undone before the new ones are applied; the reverse order would
    // wipe out part of what was just set.
    if (m_preparedCompressor == m_videoCompressor && m_preparedKind != kind)
      CzrmmTargetFormat::PrepareVideoCompressor(m_preparedKind, m_videoCompressor, true);
    CzrmmTargetFormat::PrepareVideoCompressor(kind, m_videoCompressor);
    m_preparedCompressor = m_videoCompressor;
    m_preparedKind = kind;
  }

  DWORD rendered = 0, unrendered = 0;
  // The stream mask is what both client and format permit: allowed 3 with a target that holds
  // audio only, 1, leaves 1.
  HRESULT hr = m_builder->RenderStreams(m_source, audioChain.GetData(), videoChain.GetData(), m_mux, &rendered,
                                        &unrendered, m_avMux, flags, DWORD(m_allowedStreams & m_targetStreams),
                                        &m_sourceVideoSubtype, &m_sourceAudioSubtype, FormatKind());
  // Stored before the result is looked at, because a failure is explained from these masks.
  m_renderedStreams = LONG(rendered);
  m_unrenderedStreams = LONG(unrendered);
  // A DV tape target gets a second attempt with a fixed layout. Since it is tested only after a
  // failure, the VCR control is not asked for in builds that succeed.
  if (FAILED(hr) && IsDVTapeTarget() && SUCCEEDED(TryTapeRebuild())) hr = S_OK;
  NoteBuildFailure(hr);
  if (FAILED(hr)) return fail(hr);
  // A decoder that ended up unconnected, say because the source holds no DV, is taken out again.
  if (dvDecoder && m_builder->IsFilterConnected(dvDecoder) != S_OK) m_builder->RemoveFilter(dvDecoder);
  m_builder->SetInterleaveMode(m_mux, m_interleaveMode);

  // The clock comes from the sink, else from the mux, else from the audio synchronisation filter.
  // If none has one, a null clock is set; DirectShow then runs the graph without waiting for
  // sample times.
  CComPtr<IReferenceClock> clock;
  if (m_sink) m_sink->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock));
  if (!clock) m_mux->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock));
  if (!clock) {
    CComPtr<IUnknown> sync;
    if (SUCCEEDED(m_builder->FindInterfaceInGraph(kAudioSyncInterface, reinterpret_cast<void**>(&sync))) && sync)
      sync->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock));
  }
  m_builder->SetSyncSource(clock);
  m_builder->ShowVideoWindow(m_previewVisible);
  // Only here does the object become ready; the built event goes out after the state is set and
  // the log detached.
  m_state = zrmmConvert_State_Stopped;
  if (attached) log->DetachGraph();
  NotifyMediaEvent(zrmmEC_BUILT, 0, 0);
  return S_OK;
}

// Connects the DV tape graph by hand: source to encoder to DV mux, then a further source stream
// straight to the DV mux, then the DV mux to the target. Each step runs only if the one before
// succeeded.
HRESULT CzrmmConvert::TryTapeRebuild() {
  UnbuildGraph(nullptr);
  HRESULT hr = SetDVEncoderFormat();
  // UnbuildGraph does not keep the encoder or the DV mux, so both are added again here. Without a
  // DV mux the attempt ends with E_FAIL.
  if (SUCCEEDED(hr)) hr = m_builder->AddFilter(m_targetVideoCompressor, u"DV Encoder");
  if (SUCCEEDED(hr)) hr = m_avMux ? m_builder->AddFilter(m_avMux, u"DV Mux") : E_FAIL;
  if (SUCCEEDED(hr)) hr = m_builder->RenderStream(nullptr, nullptr, m_source, m_targetVideoCompressor, m_avMux);
  if (SUCCEEDED(hr)) hr = m_builder->RenderStream(nullptr, nullptr, m_source, nullptr, m_avMux);
  if (SUCCEEDED(hr)) hr = m_builder->RenderStream(nullptr, nullptr, m_avMux, nullptr, m_mux);
  return hr;
}

// Takes down what lies between source and target, while mux, sink, source and splitter stay in the
// graph for the next build. It is called before each build and each change of source or target, so
// it must also work when nothing was built.
void CzrmmConvert::UnbuildGraph(IBaseFilter* kept) {
  if (!m_builder) return;
  m_builder->ShowVideoWindow(FALSE);
  // At most five entries are filled, four fixed ones and kept; the sixth stays null and ends the
  // list for Teardown.
  IBaseFilter* keep[6] = {};
  int n = 0;
  for (IBaseFilter* f : {m_mux, m_sink, m_source, m_splitter})
    if (f) keep[n++] = f;
  if (kept) {
    // The kept filter stays in the graph but loses its connections, so the next build can connect
    // it anew.
    m_builder->DisconnectFilterPins(kept, -1);
    keep[n++] = kept;
  }
  m_builder->Teardown(keep);
  ReleaseSlot(m_stillGrabber);
  // With a known splitter only its outputs are cut, so its link to the source survives; otherwise
  // the cut is made at the source.
  IBaseFilter* upstream = m_splitter ? m_splitter : m_source;
  if (upstream) m_builder->DisconnectFilterPins(upstream, PINDIR_OUTPUT);
  // Done after the teardown, when the old instances are no longer in use by the graph.
  RebindCompressor(&m_videoCompressor, m_videoCompressors);
  RebindCompressor(&m_audioCompressor, m_audioCompressors);
  m_state = zrmmConvert_State_NotReady;
  NotifyMediaEvent(zrmmEC_UNBUILT, 0, 0);
}

// Replaces a compressor that is a DMO wrapper with a fresh instance from the selected item's
// moniker. Other filters are reused as they are, with S_FALSE.
HRESULT CzrmmConvert::RebindCompressor(IBaseFilter** slot, CzrmmCompressors* collection) {
  if (!*slot || m_builder->IsDmoWrapper(*slot) != S_OK) return S_FALSE;
  CzrmmCompressor* item = collection ? collection->GetSelection() : nullptr;
  // Checked before the release, so a missing selection or moniker leaves the present filter in
  // place.
  if (!item || !item->m_pMoniker) return E_UNEXPECTED;
  // The old reference must go first, since the bind writes the new pointer into the same slot.
  ReleaseSlot(*slot);
  HRESULT hr = BindMonikerToFilter(item->m_pMoniker, slot, item->GetParamBag());
  item->SetParamBag(nullptr);
  return hr;
}

// True when the format brings a DV encoder and the VCR control reports a real device type. A
// failure on the way counts as no tape.
bool CzrmmConvert::IsDVTapeTarget() {
  if (!m_targetVideoCompressor) return false;
  CComQIPtr<IDVEnc> encoder(m_targetVideoCompressor);
  if (!encoder) return false;
  CComPtr<IDispatch> control;
  CComQIPtr<IzrmmVCRControl> vcr;
  if (SUCCEEDED(get_TargetVCRControl(&control)) && control) vcr = control;
  LONG type = zrmmVCRControl_DeviceType_NotPresent;
  if (!vcr || FAILED(vcr->get_DeviceType(&type))) return false;
  return type != zrmmVCRControl_DeviceType_NotPresent && type != zrmmVCRControl_DeviceType_Unknown;
}

HRESULT CzrmmConvert::SetDVEncoderFormat() {
  // Without a VCR device there is no system to match, so the encoder keeps its format and the
  // caller goes on.
  if (!m_vcrControl || !m_vcrControl->IsVcrDevice()) return S_OK;
  CComQIPtr<IDVEnc> encoder(m_targetVideoCompressor);
  if (!encoder) return E_NOINTERFACE;
  // The deck records the system of its own rate: PAL at 25 frames a second, NTSC otherwise.
  int system = m_vcrControl->IsPalDevice() ? DVENCODERVIDEOFORMAT_PAL : DVENCODERVIDEOFORMAT_NTSC;
  // The 720x480 constant is the encoder's full size; with the PAL system it stands for 720x576.
  return encoder->put_IFormatResolution(system, DVENCODERFORMAT_DVSD, DVENCODERRESOLUTION_720x480, FALSE, nullptr);
}

// ---- source ----

HRESULT CzrmmConvert::SetupSource() {
  // The failure is noted before the return, so that a later StartConvert can still name it.
  HRESULT hr = m_src.AddTo(m_builder, &m_source);
  NoteSourceFailure(hr);
  if (FAILED(hr)) return hr;
  CzrmmDVDControl::Attach(m_builder, &m_dvdControl);
  // The result is dropped on purpose: a source without a target yet is no error, and a real build
  // failure is kept by NoteBuildFailure.
  BuildGraph(nullptr);
  return S_OK;
}

// UnbuildGraph leaves these two in the graph, so they are removed here, each before its reference
// is released.
void CzrmmConvert::ReleaseSourceSide() {
  for (IBaseFilter** slot : {&m_splitter, &m_source}) {
    if (*slot && m_builder) m_builder->RemoveFilter(*slot);
    ReleaseSlot(*slot);
  }
}

STDMETHODIMP CzrmmConvert::ResetSource() {
  // First of all, since the teardown still needs m_source and m_splitter to know what to keep and
  // where to cut.
  UnbuildGraph(nullptr);
  m_selectionStart = 0.0;
  m_selectionEnd = -1.0;
  CzrmmDVDControl::Detach(&m_dvdControl);
  ReleaseSourceSide();
  m_sourceVideoSubtype = m_sourceAudioSubtype = GUID_NULL;
  m_renderedStreams = m_unrenderedStreams = 0;
  m_src.Free();
  // The failure code makes NoteSourceFailure record a cause instead of only clearing the old one.
  NoteSourceFailure(E_FAIL);
  return S_OK;
}

// ---- target ----

void CzrmmConvert::ReleaseTargetFilters() {
  // Sink and mux survive UnbuildGraph and must be taken out here. The four filters below are not
  // on its keep list, so only their references are dropped; callers therefore unbuild first.
  for (IBaseFilter** slot : {&m_sink, &m_mux}) {
    if (*slot && m_builder) m_builder->RemoveFilter(*slot);
    ReleaseSlot(*slot);
  }
  ReleaseSlot(m_avMux);
  ReleaseSlot(m_targetAudioCompressor);
  ReleaseSlot(m_extraAudio);
  ReleaseSlot(m_targetVideoCompressor);
}

// Makes the target filters anew from the selected format and the target kind, then tries a build.
// It runs after a change of either.
HRESULT CzrmmConvert::SetupTarget() {
  UnbuildGraph(nullptr);
  ReleaseTargetFilters();
  // Stays E_FAIL when no format is selected or the target kind is none, which NoteTargetFailure
  // turns into the matching text.
  HRESULT hr = E_FAIL;
  CzrmmTargetFormats* f = m_targetFormats;
  if (f && f->GetSelected()) {
    // The create calls write straight into the members in this order, and m_targetStreams receives
    // the mask of streams the format takes, which BuildGraph uses.
    IBaseFilter** outs[] = {&m_extraAudio, &m_targetAudioCompressor, &m_targetVideoCompressor, &m_avMux, &m_mux, &m_sink};
    switch (m_targetKind) {
      case zrmmConvert_Target_File:
        hr = f->CreateSink(m_builder, m_targetName, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5], &m_targetStreams);
        break;
      case zrmmConvert_Target_Array:
        hr = f->CreateArrayTarget(m_builder, m_targetArray, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5],
                                  &m_targetStreams);
        break;
      case zrmmConvert_Target_Object:
        hr = f->CreateObjectTarget(m_builder, m_targetObject, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5],
                                   &m_targetStreams);
        break;
      case zrmmConvert_Target_Device:
        hr = f->CreateDeviceTarget(m_builder, m_targetName, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5],
                                   &m_targetStreams);
        break;
      case zrmmConvert_Target_Stream: {
        // The target object must offer IStream; a null or unsuitable object ends as E_FAIL.
        CComQIPtr<IStream> stream(m_targetObject);
        hr = stream ? f->CreateStreamTarget(m_builder, stream, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5],
                                            &m_targetStreams)
                    : E_FAIL;
        break;
      }
      default:
        break;
    }
  }
  if (m_mux) {
    // A profile the writer refuses is dropped and the writer set back with a null profile, so
    // m_wmProfile never holds one that is not in force.
    if (FAILED(m_builder->SetAsfWriterProfile(m_mux, m_wmProfile))) {
      ReleaseSlot(m_wmProfile);
      m_builder->SetAsfWriterProfile(m_mux, nullptr);
    }
    IUnknown* current = nullptr;
    // The profile really in use is read back, and its reference passes to m_wmProfile.
    if (SUCCEEDED(m_builder->GetAsfWriterProfile(m_mux, &current)) && current) {
      ReleaseSlot(m_wmProfile);
      m_wmProfile = current;
    }
    m_builder->SetAsfIndexMode(m_mux, m_indexMode);
    m_builder->SetInterleaveMode(m_mux, m_interleaveMode);
  }
  // The VCR control follows the new filters even after a failure; otherwise it would stay on the
  // released ones.
  if (m_vcrControl) m_vcrControl->SetWrappedObject(m_sink ? m_sink : m_mux);
  NoteTargetFailure(hr);
  if (FAILED(hr)) return hr;
  // A failed build does not fail the set-up: the target is valid even while no source is there.
  BuildGraph(nullptr);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::ResetTarget() {
  UnbuildGraph(nullptr);
  ReleaseTargetFilters();
  // Detached from the filters just released, before the target's name and object go.
  if (m_vcrControl) m_vcrControl->SetWrappedObject(nullptr);
  SysFreeString(m_targetName);
  m_targetName = nullptr;
  ReleaseSlot(m_targetObject);
  m_targetArray = nullptr;
  m_targetKind = zrmmConvert_Target_None;
  // Records a cause, so that StartConvert without a target is answered with a text.
  NoteTargetFailure(E_FAIL);
  return S_OK;
}

// ---- owner callbacks ----

HRESULT CzrmmConvert::OnSelectionChanging(CzrmmCompressors* collection, CzrmmCompressor* item) {
  // A failure returned here refuses the change, so the filters of a running conversion cannot be
  // swapped.
  if (Converting()) return VFW_E_WRONG_STATE;
  bool video = collection == m_videoCompressors;
  IBaseFilter*& slot = video ? m_videoCompressor : m_audioCompressor;
  IBaseFilter* filter = nullptr;
  if (item && item->m_pMoniker) {
    // The new filter is made before the old one is touched, so a failed bind leaves the former
    // compressor in use. The settings bag serves this one bind and is then cleared, even on
    // failure.
    HRESULT hr = BindMonikerToFilter(item->m_pMoniker, &filter, item->GetParamBag());
    item->SetParamBag(nullptr);
    if (FAILED(hr)) return hr;
  }
  if (video) m_videoCompressorIndex = item ? collection->IndexOf(item) : 0;
  // Out of the graph first, then released; after that the slot takes over the reference the bind
  // returned. Without an item it becomes null, meaning no compressor.
  if (slot && m_builder) m_builder->RemoveFilter(slot);
  ReleaseSlot(slot);
  slot = filter;
  return S_OK;
}

HRESULT CzrmmConvert::GetItemObject(CzrmmCompressors* collection, CzrmmCompressor* item, IUnknown** ppObject) {
  IBaseFilter* filter = collection == m_videoCompressors ? m_videoCompressor : m_audioCompressor;
  // Only the selected item has a live filter; any other has just its moniker and gives
  // E_NOINTERFACE.
  if (!filter || collection->GetSelection() != item) return E_NOINTERFACE;
  return filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT CzrmmConvert::OnItemAdded(CzrmmProcessors* collection, CzrmmProcessor* item) {
  // Only the two selected lists hold filters; additions to other lists need no work.
  if (collection != m_selAudioProcessors && collection != m_selVideoProcessors) return S_OK;
  if (Converting()) return VFW_E_WRONG_STATE;
  CComPtr<IBaseFilter> filter;
  if (!item->m_pMoniker) return E_UNEXPECTED;
  HRESULT hr = BindMonikerToFilter(item->m_pMoniker, &filter, item->GetParamBag());
  item->SetParamBag(nullptr);
  if (FAILED(hr)) return hr;
  // The item must hold its filter before the build, which collects the filters from the selected
  // items. A failed build does not refuse the item.
  item->SetFilter(filter);
  BuildGraph(nullptr);
  return S_OK;
}

HRESULT CzrmmConvert::OnItemRemoving(CzrmmProcessors* collection, CzrmmProcessor* item) {
  if (collection != m_selAudioProcessors && collection != m_selVideoProcessors) return S_OK;
  if (Converting()) return VFW_E_WRONG_STATE;
  // The chain gives the build only items that hold a filter.
  item->SetFilter(nullptr);
  // The result is not passed on, so a graph that cannot be built without this processor does not
  // block its removal.
  BuildGraph(nullptr);
  return S_OK;
}

HRESULT CzrmmConvert::ShowItemDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, LONG hWnd) {
  // Processors have one dialog, number 0, and only items of the selected lists have a filter to
  // show.
  if ((collection != m_selAudioProcessors && collection != m_selVideoProcessors) || dialog != 0 || !item->m_pFilter)
    return E_FAIL;
  std::u16string title = PropertyFrameTitle(item->m_pFilter, nullptr);
  return ShowObjectPropertyPages(item->m_pFilter, reinterpret_cast<HWND>(intptr_t(hWnd)),
                                 title.empty() ? nullptr : title.c_str());
}

HRESULT CzrmmConvert::ItemHasDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog,
                                    VARIANT_BOOL* pHas) {
  *pHas = VARIANT_FALSE;
  // The same conditions as in ShowItemDialog, plus a check that the filter has property pages. The
  // call itself succeeds either way and the answer is in pHas.
  if ((collection == m_selAudioProcessors || collection == m_selVideoProcessors) && dialog == 0 && item->m_pFilter &&
      HasPropertyPages(item->m_pFilter) == S_OK)
    *pHas = VARIANT_TRUE;
  return S_OK;
}

HRESULT CzrmmConvert::GetItemObject(CzrmmProcessors*, CzrmmProcessor* item, IUnknown** ppObject) {
  if (!item->m_pFilter) return E_NOINTERFACE;
  return item->m_pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT CzrmmConvert::OnSelectionChanging(CzrmmTargetFormats*, CzrmmTargetFormat*) {
  return Converting() ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT CzrmmConvert::OnSelectionChanged(CzrmmTargetFormats*, CzrmmTargetFormat*) {
  // Runs after the change because SetupTarget asks the collection for its selected format. A
  // failure does not undo the selection; its cause is kept for StartConvert.
  SetupTarget();
  return S_OK;
}

HRESULT CzrmmConvert::OnSelectionChanging(CzrmmTargetDevices*, CzrmmTargetDevice* item) {
  if (Converting()) return VFW_E_WRONG_STATE;
  // The former target goes even when item is null, so deselecting the device leaves no target at
  // all.
  ResetTarget();
  if (item) {
    BSTR name = nullptr;
    if (SUCCEEDED(item->get_Name(&name))) {
      m_targetKind = zrmmConvert_Target_Device;
      // The string returned by get_Name now belongs to m_targetName, and ResetTarget frees it.
      m_targetName = name;
      SetupTarget();
    }
  }
  return S_OK;
}

HRESULT CzrmmConvert::GetItemObject(CzrmmTargetDevices* collection, CzrmmTargetDevice* item, IUnknown** ppObject) {
  IBaseFilter* filter = m_targetKind == zrmmConvert_Target_Device && collection->GetSelection() == item ? m_sink : m_mux;
  if (!filter) return E_NOINTERFACE;
  return filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// ---- sub-objects ----

STDMETHODIMP CzrmmConvert::GetSubObject(LONG ObjType, IUnknown** ppObject) {
  if (!ppObject) return Error(E_POINTER);
  *ppObject = nullptr;
  // A borrowed pointer: the caller's reference comes from the QueryInterface at the end, and found
  // and pin keep looked-up objects alive until then.
  IUnknown* object = nullptr;
  CComPtr<IBaseFilter> found;
  CComPtr<IPin> pin;
  HRESULT hr = S_OK;
  switch (ObjType) {
    case zrmmConvert_Object_FilterGraph: object = m_builder->GetGraph(); break;
    case zrmmConvert_Object_SourceFilter: object = m_source; break;
    case zrmmConvert_Object_TargetFilter: object = m_mux; break;
    case zrmmConvert_Object_VideoCompressor: object = m_videoCompressor; break;
    case zrmmConvert_Object_AudioCompressor: object = m_audioCompressor; break;
    case zrmmConvert_Object_VideoDecompressor:
    case zrmmConvert_Object_AudioDecompressor: {
      const GUID& major = ObjType == zrmmConvert_Object_VideoDecompressor ? MEDIATYPE_Video : MEDIATYPE_Audio;
      if (SUCCEEDED(m_builder->FindFilter(&major, &found, nullptr))) object = found;
      break;
    }
    case zrmmConvert_Object_Splitter:
      if (SUCCEEDED(m_builder->FindSplitterFilter(&found)) && found) {
        // Asking for the splitter also stores it in m_splitter, and from then on UnbuildGraph
        // keeps it and cuts behind it. The test avoids a needless exchange when it is already
        // known.
        if (found != m_splitter) {
          ReleaseSlot(m_splitter);
          m_splitter = found;
          m_splitter->AddRef();
        }
        object = found;
      }
      break;
    case zrmmConvert_Object_VideoCompressorOutputPin:
    case zrmmConvert_Object_AudioCompressorOutputPin: {
      IBaseFilter* c = ObjType == zrmmConvert_Object_VideoCompressorOutputPin ? m_videoCompressor : m_audioCompressor;
      if (c && SUCCEEDED(m_builder->FindPin(c, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &pin))) object = pin;
      break;
    }
    case zrmmConvert_Object_Sink: object = m_sink; break;
    case zrmmConvert_Object_TargetAVMux: object = m_avMux; break;
    case zrmmConvert_Object_TargetVideoCompressor: object = m_targetVideoCompressor; break;
    case zrmmConvert_Object_TargetAudioCompressor: object = m_targetAudioCompressor; break;
    default:
      // Other numbers are looked up among the selected processors, and this call fills ppObject
      // itself.
      hr = zrmm::SelectedProcessorFilter(m_selAudioProcessors, m_selVideoProcessors, ObjType, ppObject);
      return FAILED(hr) ? Error(hr) : hr;
  }
  // A known object that is not there now, such as a compressor when none is selected, is an error
  // rather than a null result.
  if (!object) return Error(E_NOINTERFACE);
  hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::GetSubObjectDispatch(LONG ObjType, IDispatch** ppObject) {
  return zrmm::SubObjectDispatch(this, ObjType, ppObject);
}
