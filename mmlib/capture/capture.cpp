// The capture object: construction and release, the collections' callbacks, device selection and
// set-up, the capture control (ready, run, pause, stop) and the format changes the sub-objects ask
// for.
#include "capture/capture.h"

#include <ks.h>
#include <ksmedia.h>
#include <shlobj.h>

#include <cmath>
#include <cstring>

#include "graph/internal_filter_interfaces.h"
#include "filters/dest_filters.h"
#include "graph/property_frames.h"
#include "graph/trace.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

// Drives one graph, held by m_builder, through the states kept in m_state: not ready, stopped,
// previewing and capturing. A change of device, format, compressor or processor arrives as a
// callback, which stops the graph, takes it apart as far as the change reaches, applies the change
// and calls RestartPreview to build and run it again. AttachDeviceObjects ties the sub-objects to
// the interfaces of the chosen devices, and UnbindSubObjects unties them. Media types are read,
// edited and set back only while the graph is stopped. m_closing, set first on release, keeps late
// callbacks from building the graph anew.
OBJECT_ENTRY_AUTO(CLSID_zrmmCapture, CzrmmCapture);

using zrmm::HoldSlot;
using zrmm::ReleaseSlot;

namespace {

// SetDevice answers this when a reservation returns S_FALSE. Its high bit is set, so FAILED() sees
// an error where S_FALSE itself would pass as success.
constexpr LONG kDeviceInUse = LONG(0x800A0044);
// Upper bound in milliseconds for a wait on the graph's state; GetState comes back after this time
// even if the change is still under way.
constexpr LONG kWaitMs = 5000;

// The user's documents folder followed by "\capture.avi"; "c:" when the folder cannot be read.
BSTR DefaultTargetName() {
  // Zeroed, so that the test of folder[0] below also catches a call that succeeds but yields an
  // empty path.
  WCHAR folder[MAX_PATH] = {};
  std::u16string name;
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, folder)) && folder[0])
    name = folder;
  else
    name = u"c:";
  name += u"\\capture.avi";
  // The caller owns the string; m_targetName keeps it until ResetTargetInternal or FinalRelease
  // frees it.
  return SysAllocString(name.c_str());
}

// Width and height of a video format block: VIDEOINFOHEADER or MPEG-1 of at least 88 bytes,
// VIDEOINFOHEADER2 or MPEG-2 of at least 112 bytes; else none.
BITMAPINFOHEADER* FormatHeader(AM_MEDIA_TYPE* mt) {
  // The pointer returned lies inside mt's format block, so it is valid only until
  // DeleteMediaType(mt).
  if (!mt || !mt->pbFormat) return nullptr;
  // The bitmap header follows two 16-byte rectangles, two 4-byte rates and the 8-byte frame time:
  // 32 + 8 + 8 = 48. With its own 40 bytes the block must hold 88. The MPEG-1 block begins with
  // the same structure.
  if ((IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || IsEqualGUID(mt->formattype, FORMAT_MPEGVideo)) &&
      mt->cbFormat >= 88)
    return reinterpret_cast<BITMAPINFOHEADER*>(mt->pbFormat + 48);
  // The second version puts six more 4-byte fields before the bitmap header: 48 + 24 = 72, and 72
  // + 40 = 112 bytes at least.
  if ((IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) || IsEqualGUID(mt->formattype, FORMAT_MPEG2Video)) &&
      mt->cbFormat >= 112)
    return reinterpret_cast<BITMAPINFOHEADER*>(mt->pbFormat + 72);
  return nullptr;
}

}  // namespace

void CaptureTapPins::Release() {
  for (IPin*& p : pins) ReleaseSlot(p);
}

// Milliseconds in 32 bits, which wrap to zero after about 49.7 days; take intervals by unsigned
// subtraction so that they stay right across the wrap.
DWORD CzrmmCapture::DefaultTick() { return timeGetTime(); }

CzrmmCapture::CzrmmCapture() = default;
CzrmmCapture::~CzrmmCapture() = default;

// ---- lifecycle ----

HRESULT CzrmmCapture::FinalConstruct() {
  // hr is carried from step to step: after the first collection that fails the others are skipped
  // and the error is returned. The collections not made stay null, which is why FinalRelease tests
  // them one by one.
  m_targetName = DefaultTargetName();
  HRESULT hr = CreateMonikerCollection<CzrmmDevices, CzrmmDevicesContainer>(this, &m_audioDevices);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmDevices, CzrmmDevicesContainer>(this, &m_videoDevices);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmCompressors, CzrmmCompressorsContainer>(this, &m_audioCompressors);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmCompressors, CzrmmCompressorsContainer>(this, &m_videoCompressors);
  CzrmmProcessors** processors[] = {&m_audioProcessors,     &m_videoProcessors,     &m_selAudioProcessors,
                                    &m_selVideoProcessors,  &m_prevAudioProcessors, &m_prevVideoProcessors};
  for (CzrmmProcessors** p : processors)
    if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, p);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmRenderers, CzrmmRenderersContainer>(this, &m_audioRenderers);
  if (SUCCEEDED(hr))
    hr = CreateMonikerCollection<CzrmmTargetDevices, CzrmmTargetDevicesContainer>(this, &m_targetDevices);
  if (FAILED(hr)) return hr;

  // SetTypeFilter gets no count, so the GUID_NULL entry must stay last in both lists.
  const MonikerCategoryEntry audioDevices[] = {
      {CLSID_AudioInputDeviceCategory, 0, 0}, {AM_KSCATEGORY_CAPTURE, 2, 0}, {GUID_NULL, 0, 0}};
  const MonikerCategoryEntry videoDevices[] = {{CLSID_VideoInputDeviceCategory, 0, 0},
                                               {AM_KSCATEGORY_CAPTURE, 1, 0},
                                               {kBdaReceiverComponentCategory, 4, 0},
                                               {GUID_NULL, 0, 0}};
  m_audioDevices->SetTypeFilter(audioDevices);
  m_videoDevices->SetTypeFilter(videoDevices);
  m_audioCompressors->Initialize(CLSID_AudioCompressorCategory, 0, 0);
  m_videoCompressors->Initialize(CLSID_VideoCompressorCategory, 0, 0);
  zrmm::SetProcessorCategories(m_audioProcessors, m_videoProcessors);
  m_audioRenderers->Initialize(CLSID_AudioRendererCategory, 0, 0);
  m_targetDevices->Initialize(AM_KSCATEGORY_RENDER, 0, 0);

  hr = CzrmmTargetFormats::Create(&m_targetFormats);
  if (FAILED(hr)) return hr;
  // m_builder is still null at this point. Should the selection below report back to its owner,
  // OnSelectionChanged sees that and does not try to rebuild a graph.
  m_targetFormats->SetOwner(this);
  m_targetFormats->put_Selection(0);

  // These sub-objects exist for the whole life of the capture object, with or without a device.
  // The two arrays are paired by index, so an entry added to one needs its partner at the same
  // place in the other.
  const CaptureSubObject always[] = {CaptureSubObject::VideoInputs,          CaptureSubObject::AudioInputs,
                                     CaptureSubObject::VideoCaptureSizes,    CaptureSubObject::VideoCaptureSubTypes,
                                     CaptureSubObject::VideoCaptureFormats,  CaptureSubObject::AudioCaptureFormats,
                                     CaptureSubObject::CaptureVCRControl,    CaptureSubObject::TargetVCRControl};
  IDispatch** slots[] = {&m_videoInputs,         &m_audioInputs,         &m_videoCaptureSizes, &m_videoCaptureSubTypes,
                         &m_videoCaptureFormats, &m_audioCaptureFormats, &m_captureVCRControl, &m_targetVCRControl};
  for (size_t i = 0; i < std::size(always); ++i) CreateCaptureSubObject(always[i], this, slots[i]);

  m_builder = new (std::nothrow) CGraphBuilder;
  if (!m_builder) return E_OUTOFMEMORY;
  // This is the object's own reference, given back by ReleaseSlot in FinalRelease.
  m_builder->AddRef();
  m_builder->SetBuildFlags(1);
  hr = m_builder->CreateGraph();
  if (FAILED(hr)) return hr;
  m_builder->SetContainerEventSink(this);
  // With its default handling cancelled, the filter graph passes on the EC_COMPLETE of each
  // renderer instead of merging them into one. EndCapture needs this, since it waits on one
  // particular filter.
  m_builder->CancelDefaultHandling(EC_COMPLETE);
  return S_OK;
}

void CzrmmCapture::FinalRelease() {
  // Set before anything else: from here ResetGraphToPreview refuses and OnItemRemoving does not
  // restart the preview, so the steps below cannot bring the graph back to life.
  m_closing = TRUE;
  StopCapture();
  if (m_state == zrmmCapture_State_Previewing) StopGraphAndWait();
  TeardownGraph();
  ResetTargetInternal();
  // The chains are emptied while they still have their container, so that OnItemRemoving can still
  // be reached and take the filters out of the graph.
  for (CzrmmProcessors* p : {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors, m_prevVideoProcessors})
    if (p) p->RemoveAll();
  // A client may hold a collection longer than the capture object lives. Clearing the back pointer
  // keeps such a collection from calling into a destroyed object; the same goes for the
  // collections below.
  for (CzrmmDevices* d : {m_audioDevices, m_videoDevices})
    if (d) d->SetContainer(nullptr);
  for (CzrmmCompressors* c : {m_audioCompressors, m_videoCompressors})
    if (c) c->SetContainer(nullptr);
  for (CzrmmProcessors* p : {m_audioProcessors, m_videoProcessors, m_selAudioProcessors, m_selVideoProcessors,
                             m_prevAudioProcessors, m_prevVideoProcessors})
    if (p) p->SetContainer(nullptr);
  if (m_audioRenderers) m_audioRenderers->SetContainer(nullptr);
  if (m_targetDevices) m_targetDevices->SetContainer(nullptr);
  if (m_targetFormats) m_targetFormats->SetOwner(nullptr);
  const std::pair<CaptureSubObject, IDispatch**> subs[] = {
      {CaptureSubObject::VideoInputs, &m_videoInputs},
      {CaptureSubObject::AudioInputs, &m_audioInputs},
      {CaptureSubObject::VideoCaptureSizes, &m_videoCaptureSizes},
      {CaptureSubObject::VideoCaptureSubTypes, &m_videoCaptureSubTypes},
      {CaptureSubObject::VideoCaptureFormats, &m_videoCaptureFormats},
      {CaptureSubObject::AudioCaptureFormats, &m_audioCaptureFormats},
      {CaptureSubObject::CaptureVCRControl, &m_captureVCRControl},
      {CaptureSubObject::TargetVCRControl, &m_targetVCRControl},
      {CaptureSubObject::TVTuner, &m_tvTuner},
      {CaptureSubObject::AnalogVideoDecoder, &m_analogVideoDecoder},
      {CaptureSubObject::VideoProcAmp, &m_videoProcAmp},
      {CaptureSubObject::CameraControl, &m_cameraControl}};
  // For each sub-object the order is: let go of the device interface, cut the tie to this object,
  // then drop the reference. A client that still holds the sub-object is left with one that points
  // nowhere.
  for (auto& [kind, slot] : subs) {
    if (!*slot) continue;
    BindCaptureSubObject(kind, *slot, nullptr);
    DetachCaptureSubObject(kind, *slot);
    ReleaseSlot(*slot);
  }
  // Must run before m_builder is released, because the builder gives the reservation back. Only a
  // device whose reservation succeeded has one to return.
  for (auto [filter, reserved] : {std::pair{&m_videoCaptureFilter, m_videoDeviceReserved},
                                  std::pair{&m_audioCaptureFilter, m_audioDeviceReserved}}) {
    if (*filter && reserved && m_builder) m_builder->ReserveDeviceResources(*filter, 0);
    ReleaseSlot(*filter);
  }
  ReleaseSlot(m_videoCompressor);
  ReleaseSlot(m_audioCompressor);
  ReleaseSlot(m_wmProfile);
  ReleaseSlot(m_audioDevices);
  ReleaseSlot(m_videoDevices);
  ReleaseSlot(m_audioCompressors);
  ReleaseSlot(m_videoCompressors);
  for (CzrmmProcessors** p : {&m_audioProcessors, &m_videoProcessors, &m_selAudioProcessors, &m_selVideoProcessors,
                              &m_prevAudioProcessors, &m_prevVideoProcessors})
    ReleaseSlot(*p);
  ReleaseSlot(m_audioRenderers);
  ReleaseSlot(m_targetDevices);
  ReleaseSlot(m_targetFormats);
  // The event sink is cleared first, so a builder kept alive by another reference has no way back
  // into this object.
  if (m_builder) {
    m_builder->SetContainerEventSink(nullptr);
    ReleaseSlot(m_builder);
  }
  m_deviceFilters.RemoveAll();
  m_streamFilters.RemoveAll();
  m_previewFilters.RemoveAll();
  SysFreeString(m_targetName);
  m_targetName = nullptr;
  if (m_targetArray) SafeArrayDestroy(m_targetArray);
  m_targetArray = nullptr;
}

// ---- notifications ----

void CzrmmCapture::Notify(LONG code, LPARAM lParam) {
  // SendMessageW returns only when the window procedure has handled the message. The caller
  // therefore waits for the client, and a window on another thread must be serving its messages.
  if (!m_notifyWindow || !IsWindow(m_notifyWindow)) return;
  SendMessageW(m_notifyWindow, m_notifyMessage, WPARAM(code), lParam);
}

void CzrmmCapture::NotifyMediaEvent(LONG code, LONG param1, LONG param2) {
  // The record lives on this stack frame, which works because Notify is synchronous. A client that
  // needs the values later must copy them while handling the message.
  zrmmMediaEvent record{code, param1, param2};
  Notify(zrmmCapture_Notify_MediaEvent, reinterpret_cast<LPARAM>(&record));
}

// ---- control ----

HRESULT CzrmmCapture::StopGraphAndWait() {
  // The result is that of Stop alone; the GetState call merely gives the filters time to finish
  // the change.
  HRESULT hr = m_builder->Stop();
  OAFilterState state;
  m_builder->GetState(kWaitMs, &state);
  return hr;
}

HRESULT CzrmmCapture::StopPreview() {
  // Capture ends first and m_state is read only afterwards, so a preview still running after
  // StopCapture is stopped as well.
  StopCapture();
  if (m_state == zrmmCapture_State_Previewing) {
    StopGraphAndWait();
    m_state = zrmmCapture_State_Stopped;
  }
  return S_OK;
}

void CzrmmCapture::SetGates(BOOL open) {
  // Gates that are absent, or filters without the gate interface, give a null pointer here and are
  // passed over.
  for (IBaseFilter* gate : {m_audioGate, m_videoGate, m_ccGate, m_streamGate, m_extraGate}) {
    CComQIPtr<IzrmmSampleGate> g(gate);
    if (g) g->SetOpen(open);
  }
}

bool CzrmmCapture::StreamPinsConnected() {
  // Pins that are not in use are skipped, so with no pins at all the answer is true. One pin whose
  // filter has left the graph makes it false.
  for (IPin* pin : {m_videoOutputPin, m_audioOutputPin, m_streamPin, m_videoTapPins.pins[0], m_audioTapPins.pins[0]}) {
    if (!pin) continue;
    CComPtr<IBaseFilter> owner;
    if (FAILED(m_builder->GetPinFilter(pin, &owner)) || !owner) return false;
    // A pin that still belongs to a filter of the graph reaches its device.
    FILTER_INFO info{};
    // QueryFilterInfo adds a reference to pGraph, which the Release below returns. A null pGraph
    // means the filter was removed from its graph.
    if (FAILED(owner->QueryFilterInfo(&info)) || !info.pGraph) return false;
    info.pGraph->Release();
  }
  return true;
}

HRESULT CzrmmCapture::RestartPreview() {
  // A preview that is already running is kept if its pins still belong to the graph, its renderers
  // are connected and the graph reports running. Calling this method again is then cheap.
  // Otherwise the graph is stopped and taken down to the devices, to be built afresh below.
  if (m_state == zrmmCapture_State_Previewing) {
    OAFilterState graphState = State_Stopped;
    bool renderersIn = true;
    for (IBaseFilter* r : {m_videoRenderer, m_audioRenderer})
      if (r && m_builder->IsFilterConnected(r) != S_OK) renderersIn = false;
    if (StreamPinsConnected() && renderersIn && SUCCEEDED(m_builder->GetState(kWaitMs, &graphState)) &&
        graphState == State_Running)
      return S_OK;
    StopCapture();
    StopGraphAndWait();
    m_state = zrmmCapture_State_Stopped;
    UnbuildToDevices();
  }
  // In a state other than these two, such as a capture in progress, the graph must not be rebuilt,
  // so the call is refused.
  if (m_state != zrmmCapture_State_NotReady && m_state != zrmmCapture_State_Stopped) return E_FAIL;
  HRESULT hr = BuildPreviewWithCaptions();
  if (FAILED(hr)) return hr;
  // With the preview switched off the graph is built but not run, and m_state keeps its value.
  if (m_preview) {
    // The gates are set before Run, so the first samples already meet them in the right position:
    // open for a preview taken at the compressor, closed otherwise.
    SetGates(m_previewTap == zrmmCapture_PreviewTap_Compressor);
    hr = m_builder->Run();
    if (FAILED(hr)) {
      StopGraphAndWait();
      return hr;
    }
    m_state = zrmmCapture_State_Previewing;
  }
  // A digital receiver's current program goes to the tuner filter again.
  if (m_videoDeviceKind == 11 && m_state == zrmmCapture_State_Previewing && m_tvTuner) {
    // The slot is typed as IDispatch, so the cast goes through the interface derived from it to
    // reach the class. It holds only while m_tvTuner contains a CzrmmTVTuner.
    auto* tuner = static_cast<CzrmmTVTuner*>(static_cast<IzrmmTVTuner*>(m_tvTuner));
    if (tuner->HasBdaTuner()) tuner->ReselectProgram();
  }
  return S_OK;
}

HRESULT CzrmmCapture::ResetGraphToPreview() {
  // Refused during release. Otherwise success codes such as S_FALSE are folded into S_OK, and
  // failures pass through unchanged.
  if (m_closing) return E_FAIL;
  StopPreview();
  UnbuildToPreview();
  HRESULT hr = RestartPreview();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CzrmmCapture::ResetTargetInternal() {
  // Leaves the graph stopped and without a target. A caller that sets a new target stores its type
  // and name afterwards and then rebuilds with ResetGraphToPreview, as the target device callback
  // does.
  StopPreview();
  // With preview filters present, the graph is taken down only as far as the preview; without them
  // it goes back to the streams.
  if (m_havePreviewFilters) UnbuildToPreview();
  else UnbuildToStreams();
  SysFreeString(m_targetName);
  m_targetName = nullptr;
  ReleaseSlot(m_targetObject);
  if (m_targetArray) SafeArrayDestroy(m_targetArray);
  m_targetArray = nullptr;
  m_targetType = zrmmCapture_Target_None;
  return S_OK;
}

HRESULT CzrmmCapture::EndCapture() {
  // Ends a capture in this order: close the gates so that no further samples pass, send end of
  // stream through them, wait until the last filter has finished, and only then stop. Stopping
  // earlier would cut off data still on its way to the target.
  if (!Capturing()) return S_OK;
  SetGates(FALSE);
  bool networkSink = m_sink && m_builder->IsNetworkSinkFilter(m_sink) == S_OK;
  // A target object and a network sink get no end of stream and no wait; for them the graph is
  // stopped straight away.
  if (m_targetType != zrmmCapture_Target_Object && !networkSink) {
    for (IBaseFilter* gate : {m_audioGate, m_videoGate, m_ccGate, m_streamGate, m_extraGate}) {
      CComQIPtr<IzrmmSampleGate> g(gate);
      if (g) g->EndStream();
    }
    IBaseFilter* last = m_sink ? m_sink : m_targetFilter;
    // The wait is tied to the sink or, without one, to the target filter. It is left out when the
    // stream pin is connected.
    if (last && !(m_streamPin && m_builder->IsPinConnected(m_streamPin) == S_OK)) {
      LONG code = 0;
      m_builder->WaitForGraphEvent(30000, &code, last);
    }
  }
  HRESULT hr = m_builder->Stop();
  // m_state still says capturing after a failed Stop, so a later call goes through the whole
  // sequence again.
  if (FAILED(hr)) return hr;
  OAFilterState state;
  m_builder->GetState(kWaitMs, &state);
  m_builder->KillTimer(1);
  // Read after Stop, when the filters no longer add to their counts, and before m_state leaves the
  // capturing state.
  UpdateStatistics(true);
  m_state = zrmmCapture_State_Stopped;
  return S_OK;
}

// ---- device selection and set-up ----

HRESULT CzrmmCapture::SetDevice(CzrmmDevice* item, bool video) {
  // The references pick the video or the audio set of members once; the rest of the method works
  // on slot and reserved for both kinds.
  IBaseFilter*& slot = video ? m_videoCaptureFilter : m_audioCaptureFilter;
  BOOL& reserved = video ? m_videoDeviceReserved : m_audioDeviceReserved;
  // The old device goes first: its reservation is returned while its filter is still in the graph,
  // then the filter is removed and released. Passing a null item therefore just clears the
  // selection and returns S_OK.
  if (slot) {
    if (reserved) m_builder->ReserveDeviceResources(slot, 0);
    m_builder->RemoveFilter(slot);
    ReleaseSlot(slot);
    reserved = FALSE;
  }
  if (video) {
    m_videoDeviceKind = 0;
  }
  if (!item || !item->m_pMoniker) return S_OK;
  CComBSTR name;
  item->get_FriendlyName(&name);
  IBaseFilter* filter = nullptr;
  HRESULT hr = m_builder->AddFilterFromMoniker(item->m_pMoniker, name, &filter, item->GetParamBag());
  if (FAILED(hr)) {
    // A graph in a bad state may refuse the device: start the graph again with the other device.
    IBaseFilter* other = video ? m_audioCaptureFilter : m_videoCaptureFilter;
    // The other device's filter outlives ReleaseGraph because its member slot still holds a
    // reference, so the same instance can be added to the new graph.
    if (other) m_builder->RemoveFilter(other);
    m_builder->ReleaseGraph();
    m_builder->CreateGraph();
    if (other) m_builder->AddFilter(other, nullptr);
    hr = m_builder->AddFilterFromMoniker(item->m_pMoniker, name, &filter, item->GetParamBag());
  }
  // Both attempts above use the parameter bag, so it is dropped only after the second one.
  item->SetParamBag(nullptr);
  if (FAILED(hr)) return hr;
  // The slot takes over the reference that the builder returned; no further AddRef is needed.
  slot = filter;
  if (video) ClassifyVideoDevice(item);
  hr = m_builder->ReserveDeviceResources(filter, 1);
  // S_FALSE counts as success for FAILED(), so it needs a test of its own. The device is taken out
  // again, and after ReleaseSlot the local pointer filter must not be used.
  if (hr == S_FALSE) {
    m_builder->RemoveFilter(filter);
    ReleaseSlot(slot);
    return kDeviceInUse;
  }
  // Other results leave the device selected but unreserved, and the flag then keeps later code
  // from returning a reservation that was never made.
  reserved = hr == S_OK;
  return S_OK;
}

HRESULT CzrmmCapture::SetVideoDevice(CzrmmDevice* item) { return SetDevice(item, true); }
HRESULT CzrmmCapture::SetAudioDevice(CzrmmDevice* item) { return SetDevice(item, false); }

HRESULT CzrmmCapture::OnSelectionChanging(CzrmmDevices* collection, CzrmmDevice* item) {
  bool video = collection == m_videoDevices;
  // Read before the change, to have a device to go back to if the new one fails.
  CzrmmDevice* previous = collection->GetSelection();
  StopPreview();
  TeardownGraph();
  HRESULT hr = SetDevice(item, video);
  IBaseFilter* device = video ? m_videoCaptureFilter : m_audioCaptureFilter;
  if (SUCCEEDED(hr) && device) {
    // A test connection into the null renderer shows the device delivers.
    CComPtr<IBaseFilter> sink;
    // The null renderer is only a probe and is removed at once. If it cannot be added, hr fails
    // and the new device is refused too.
    hr = m_builder->AddInternalFilter(CreateNullDestFilter, u"ZRMM Null Renderer", &sink);
    if (SUCCEEDED(hr)) {
      hr = m_builder->ConnectFilters(device, nullptr, nullptr, sink, FALSE);
      m_builder->RemoveFilter(sink);
    }
  }
  // After a failure the previous device is put back, or none if there was none. The two calls
  // below run either way, so the sub-objects and the preview match the device now in the slot,
  // while hr still reports the refusal.
  if (FAILED(hr)) SetDevice(previous, video);
  AttachDeviceObjects();
  RestartPreview();
  return hr;
}

HRESULT CzrmmCapture::GetItemObject(CzrmmDevices* collection, CzrmmDevice* item, IUnknown** ppObject) {
  // Only the selected item has a live filter behind it. The pointer handed out carries a reference
  // that the caller must release.
  if (collection->GetSelection() != item) return E_NOINTERFACE;
  IBaseFilter* f = collection == m_videoDevices ? m_videoCaptureFilter : m_audioCaptureFilter;
  if (!f) return E_NOINTERFACE;
  return f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT CzrmmCapture::BindSubObject(CaptureSubObject kind, IDispatch** slot, IUnknown* object, bool create) {
  // With an empty slot, a sub-object is made only when create is set and there is an object to
  // bind; otherwise the answer is S_FALSE and nothing changes. With a filled slot the sub-object
  // is kept and bound anew, and a null object unbinds it.
  if (!*slot) {
    if (!create || !object) return S_FALSE;
    HRESULT hr = CreateCaptureSubObject(kind, this, slot);
    if (FAILED(hr)) return hr;
  }
  return BindCaptureSubObject(kind, *slot, object);
}

// The first group was made in FinalConstruct and is only unbound, so clients keep the same objects
// across device changes. The second group was made on demand for one device and is released with
// it.
void CzrmmCapture::UnbindSubObjects() {
  const std::pair<CaptureSubObject, IDispatch*> bound[] = {
      {CaptureSubObject::VideoInputs, m_videoInputs},
      {CaptureSubObject::AudioInputs, m_audioInputs},
      {CaptureSubObject::VideoCaptureSizes, m_videoCaptureSizes},
      {CaptureSubObject::VideoCaptureSubTypes, m_videoCaptureSubTypes},
      {CaptureSubObject::VideoCaptureFormats, m_videoCaptureFormats},
      {CaptureSubObject::AudioCaptureFormats, m_audioCaptureFormats},
      {CaptureSubObject::CaptureVCRControl, m_captureVCRControl}};
  for (auto& [kind, d] : bound)
    if (d) BindCaptureSubObject(kind, d, nullptr);
  const std::pair<CaptureSubObject, IDispatch**> made[] = {{CaptureSubObject::TVTuner, &m_tvTuner},
                                                           {CaptureSubObject::AnalogVideoDecoder, &m_analogVideoDecoder},
                                                           {CaptureSubObject::VideoProcAmp, &m_videoProcAmp},
                                                           {CaptureSubObject::CameraControl, &m_cameraControl}};
  for (auto& [kind, slot] : made) {
    if (!*slot) continue;
    BindCaptureSubObject(kind, *slot, nullptr);
    DetachCaptureSubObject(kind, *slot);
    ReleaseSlot(*slot);
  }
}

HRESULT CzrmmCapture::AttachDeviceObjects() {
  if (m_videoCaptureFilter) {
    // A digital receiver (kind 11) needs a network provider, kind 9 gets nothing added, and the
    // others get the filters that sit upstream of them.
    if (m_videoDeviceKind == 11) {
      m_builder->AddBdaNetworkProvider(m_videoCaptureFilter);
    } else if (m_videoDeviceKind != 9) {
      DWORD flags = m_builder->GetBuildFlags();
      // The extra flag applies to this one call: flags of 1 become 3 for kind 2 and return to 1
      // afterwards.
      if (m_videoDeviceKind == 2) m_builder->SetBuildFlags(flags | 2);
      m_builder->AddUpstreamDeviceFilters(m_videoCaptureFilter);
      m_builder->SetBuildFlags(flags);
    }
    // The lookups below write straight into these slots, so the old references must be dropped
    // first or they would leak.
    ReleaseSlot(m_videoCompression);
    ReleaseSlot(m_videoStreamConfig);
    ReleaseSlot(m_vfwCaptureDialogs);
    m_builder->FindVideoInterface(m_capturePinCategory, m_videoCaptureFilter, IID_IAMVideoCompression,
                                  reinterpret_cast<void**>(&m_videoCompression));
    // A device that delivers a multiplexed stream may have no video pin with this interface, so
    // the stream type is tried second.
    if (FAILED(m_builder->FindVideoInterface(m_capturePinCategory, m_videoCaptureFilter, IID_IAMStreamConfig,
                                             reinterpret_cast<void**>(&m_videoStreamConfig))))
      m_builder->FindInterface(m_capturePinCategory, &MEDIATYPE_Stream, m_videoCaptureFilter, IID_IAMStreamConfig,
                               reinterpret_cast<void**>(&m_videoStreamConfig));
    m_builder->FindInterface(m_capturePinCategory, &MEDIATYPE_Video, m_videoCaptureFilter, IID_IAMVfwCaptureDialogs,
                             reinterpret_cast<void**>(&m_vfwCaptureDialogs));
  }
  BindSubObject(CaptureSubObject::VideoCaptureSubTypes, &m_videoCaptureSubTypes, m_videoStreamConfig, false);
  BindSubObject(CaptureSubObject::VideoCaptureSizes, &m_videoCaptureSizes, m_videoStreamConfig, false);
  BindSubObject(CaptureSubObject::VideoCaptureFormats, &m_videoCaptureFormats, m_videoStreamConfig, false);
  if (m_videoCaptureFilter) {
    CComPtr<IPin> analogIn;
    CComPtr<IEnumPins> pins;
    if (SUCCEEDED(m_videoCaptureFilter->EnumPins(&pins))) {
      IPin* pin = nullptr;
      // The loop ends at the first analog video input. Assigning to analogIn adds a reference of
      // its own, so the Release at the end of each pass is right for the matching pin too.
      while (!analogIn && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        GUID category = GUID_NULL;
        DWORD got = 0;
        CComQIPtr<IKsPropertySet> ks(pin);
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT && ks &&
            SUCCEEDED(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &got)) &&
            IsEqualGUID(category, PIN_CATEGORY_ANALOGVIDEOIN))
          analogIn = pin;
        pin->Release();
      }
    }
    // Without an analog input pin, the capture filter itself serves as the source of the input
    // list.
    BindSubObject(CaptureSubObject::VideoInputs, &m_videoInputs,
                  analogIn ? static_cast<IUnknown*>(analogIn) : m_videoCaptureFilter, false);
    LONG selected = MakeCaptureInputsSelectionConsistent(m_videoInputs);
    if (selected >= 0)
      zrmm::LogLine(m_builder, 4, "MakeInputsSelectionConsistent: Change the video inputs selection to %d", int(selected));
  } else {
    BindSubObject(CaptureSubObject::VideoInputs, &m_videoInputs, nullptr, false);
  }
  ReleaseSlot(m_audioStreamConfig);
  if (m_audioCaptureFilter)
    m_builder->FindInterface(m_capturePinCategory, &MEDIATYPE_Audio, m_audioCaptureFilter, IID_IAMStreamConfig,
                             reinterpret_cast<void**>(&m_audioStreamConfig));
  BindSubObject(CaptureSubObject::AudioCaptureFormats, &m_audioCaptureFormats, m_audioStreamConfig, false);
  BindSubObject(CaptureSubObject::AudioInputs, &m_audioInputs, m_audioCaptureFilter, false);
  // These calls need the stream interfaces found above. The video filter is included because one
  // device may deliver sound as well; pins without a wave format are left alone.
  ApplyAudioBufferSize(m_audioCaptureFilter);
  ApplyAudioBufferSize(m_videoCaptureFilter);
  ApplyFrameRate();
  BindSubObject(CaptureSubObject::CaptureVCRControl, &m_captureVCRControl, m_videoCaptureFilter, false);
  if (m_videoCaptureFilter) {
    CComPtr<IUnknown> tuner;
    // The standard tuner interface is looked for first, then the scanning one, upstream only. With
    // create set to true, the tuner object appears only when one of them is found.
    if (FAILED(m_builder->FindInterface(nullptr, nullptr, m_videoCaptureFilter, IID_IAMTVTuner,
                                        reinterpret_cast<void**>(&tuner))))
      m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_videoCaptureFilter, kScanningTunerInterface,
                               reinterpret_cast<void**>(&tuner));
    BindSubObject(CaptureSubObject::TVTuner, &m_tvTuner, tuner, true);
    const std::pair<const IID*, std::pair<CaptureSubObject, IDispatch**>> controls[] = {
        {&IID_IAMAnalogVideoDecoder, {CaptureSubObject::AnalogVideoDecoder, &m_analogVideoDecoder}},
        {&IID_IAMCameraControl, {CaptureSubObject::CameraControl, &m_cameraControl}},
        {&IID_IAMVideoProcAmp, {CaptureSubObject::VideoProcAmp, &m_videoProcAmp}}};
    for (auto& [iid, sub] : controls) {
      CComPtr<IUnknown> object;
      m_builder->FindInterface(nullptr, nullptr, m_videoCaptureFilter, *iid, reinterpret_cast<void**>(&object));
      BindSubObject(sub.first, sub.second, object, true);
    }
  }
  // Taken last, so that the list includes the upstream filters added above and describes the graph
  // with nothing but the devices in it.
  m_deviceFilters.RemoveAll();
  m_builder->GetFilters(m_deviceFilters);
  return S_OK;
}

HRESULT CzrmmCapture::ApplyAudioBufferSize(IBaseFilter* filter) {
  if (!filter) return S_OK;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return S_OK;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    CComPtr<IPin> hold;
    // Attach takes over the enumerator's reference, so each continue below still releases the pin.
    hold.Attach(pin);
    PIN_DIRECTION dir;
    if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
    CComQIPtr<IAMBufferNegotiation> negotiation(pin);
    CComQIPtr<IAMStreamConfig> config(pin);
    if (!negotiation || !config) continue;
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(config->GetFormat(&mt)) || !mt) continue;
    if (IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) && mt->cbFormat >= sizeof(WAVEFORMATEX)) {
      auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
      CComPtr<IPin> peer;
      pin->ConnectedTo(&peer);
      // Buffers are agreed when pins connect, so a suggestion has to come before the connection. A
      // connected pair is separated here and joined again below with the same media type.
      if (peer) {
        m_builder->Disconnect(pin);
        m_builder->Disconnect(peer);
      }
      // Six buffers, each as long as m_audioBufferSize in seconds: 0.5 at 176400 bytes a second
      // gives 88200 bytes. Alignment is one sample block, 4 bytes for 16-bit stereo.
      ALLOCATOR_PROPERTIES props{6, LONG(m_audioBufferSize * wf->nAvgBytesPerSec), LONG(wf->nBlockAlign), 0};
      negotiation->SuggestAllocatorProperties(&props);
      if (peer) m_builder->ConnectDirect(pin, peer, mt);
    }
    DeleteMediaType(mt);
  }
  return S_OK;
}

HRESULT CzrmmCapture::SetPinFormats(const AM_MEDIA_TYPE* type) {
  // Requires m_videoStreamConfig; the callers test it first. The capture pin decides the result,
  // while the preview pin is merely offered the same type and its refusal is not reported.
  HRESULT hr = m_videoStreamConfig->SetFormat(const_cast<AM_MEDIA_TYPE*>(type));
  if (FAILED(hr)) return hr;
  CComPtr<IAMStreamConfig> preview;
  if (m_videoCaptureFilter &&
      SUCCEEDED(m_builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_videoCaptureFilter,
                                         IID_IAMStreamConfig, reinterpret_cast<void**>(&preview))) &&
      preview && preview != m_videoStreamConfig)
    preview->SetFormat(const_cast<AM_MEDIA_TYPE*>(type));
  return hr;
}

HRESULT CzrmmCapture::ApplyFrameRate() {
  if (!m_videoStreamConfig || !m_useFrameRate) return S_OK;
  int count = 0, size = 0;
  LONGLONG minimum = 0, maximum = 0;
  // The first capability alone supplies the limits. If it cannot be read, both stay 0 and the
  // clamp below is skipped.
  if (SUCCEEDED(m_videoStreamConfig->GetNumberOfCapabilities(&count, &size)) && count > 0 &&
      size >= int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* capType = nullptr;
    if (SUCCEEDED(m_videoStreamConfig->GetStreamCaps(0, &capType, reinterpret_cast<BYTE*>(&caps)))) {
      minimum = caps.MinFrameInterval;
      maximum = caps.MaxFrameInterval;
      DeleteMediaType(capType);
    }
  }
  // Has to stand before the division, which makes no sense for a rate of zero or less.
  if (m_frameRate <= 0) return E_INVALIDARG;
  // Frame time in units of 100 ns, cut to a whole number: 30 frames a second give 333333. The
  // shortest interval is the highest rate, so 60 a second (166666) on a device with a minimum of
  // 333333 ends up at 30.
  LONGLONG wanted = LONGLONG(10000000.0 / m_frameRate);
  if (maximum > 0) wanted = std::clamp(wanted, minimum, maximum);
  AM_MEDIA_TYPE* mt = nullptr;
  HRESULT hr = m_videoStreamConfig->GetFormat(&mt);
  if (FAILED(hr) || !mt) return FAILED(hr) ? hr : E_FAIL;
  if (!IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || mt->cbFormat < 88) {
    DeleteMediaType(mt);
    return E_FAIL;
  }
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  LONGLONG old = vih->AvgTimePerFrame;
  vih->AvgTimePerFrame = wanted;
  hr = SetPinFormats(mt);
  // If the device refuses the new rate, the old interval is offered again, and the caller still
  // gets the first error.
  if (FAILED(hr)) {
    vih->AvgTimePerFrame = old;
    SetPinFormats(mt);
  }
  DeleteMediaType(mt);
  return hr;
}

HRESULT CzrmmCapture::SetCaptureSize(LONG width, LONG height) {
  if (!m_videoStreamConfig) return E_FAIL;
  AM_MEDIA_TYPE* mt = nullptr;
  HRESULT hr = m_videoStreamConfig->GetFormat(&mt);
  if (FAILED(hr) || !mt) return FAILED(hr) ? hr : E_FAIL;
  BITMAPINFOHEADER* bih = FormatHeader(mt);
  if (!bih) {
    DeleteMediaType(mt);
    return E_FAIL;
  }
  bih->biWidth = width;
  bih->biHeight = height;
  // Rows are rounded up to whole bytes, then to a multiple of 4. At 24 bits and a width of 638
  // that is 1914 bytes, stored as 1916; 480 rows make 919680. The 64-bit product avoids overflow,
  // and the absolute height allows for top-down pictures, whose height is negative.
  LONGLONG row = ((LONGLONG(bih->biBitCount) * width + 7) / 8 + 3) & ~3LL;
  bih->biSizeImage = DWORD(row * std::abs(height));
  mt->lSampleSize = bih->biSizeImage;
  hr = SetPinFormats(mt);
  DeleteMediaType(mt);
  return hr;
}

HRESULT CzrmmCapture::SetAudioFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
  if (!m_audioStreamConfig) return E_FAIL;
  AM_MEDIA_TYPE* mt = nullptr;
  HRESULT hr = m_audioStreamConfig->GetFormat(&mt);
  if (FAILED(hr) || !mt) return FAILED(hr) ? hr : E_FAIL;
  if (!IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) || mt->cbFormat < sizeof(WAVEFORMATEX)) {
    DeleteMediaType(mt);
    return E_FAIL;
  }
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
  wf->nSamplesPerSec = samplesPerSec;
  wf->wBitsPerSample = bitsPerSample;
  wf->nChannels = channels;
  // Both derived fields must agree with the three chosen ones: 16 bits and 2 channels give blocks
  // of 4 bytes, and at 48000 samples a second 192000 bytes a second.
  wf->nBlockAlign = WORD(bitsPerSample * channels / 8);
  wf->nAvgBytesPerSec = samplesPerSec * bitsPerSample * channels / 8;
  hr = m_audioStreamConfig->SetFormat(mt);
  DeleteMediaType(mt);
  // The buffer size in bytes depends on the byte rate just changed, so it is worked out again for
  // both devices.
  ApplyAudioBufferSize(m_audioCaptureFilter);
  ApplyAudioBufferSize(m_videoCaptureFilter);
  return hr;
}

HRESULT CzrmmCapture::OnSizeSelected(LONG width, LONG height) {
  // The pins are disconnected before the format changes, since a connected pin is bound to the
  // type it agreed on. The preview comes back whether or not the device took the size; the result
  // tells which.
  StopPreview();
  UnbuildToDevices();
  HRESULT hr = SetCaptureSize(width, height);
  RestartPreview();
  return hr;
}

HRESULT CzrmmCapture::OnVideoFormatSelected(const AM_MEDIA_TYPE* type) {
  // Both tests come before StopPreview, so a call that cannot succeed leaves the running preview
  // alone.
  if (!m_videoStreamConfig) return E_FAIL;
  if (!type) return E_POINTER;
  StopPreview();
  UnbuildToDevices();
  HRESULT hr = SetPinFormats(type);
  RestartPreview();
  return hr;
}

HRESULT CzrmmCapture::OnSubTypeSelected(const AM_MEDIA_TYPE* type) {
  if (!m_videoStreamConfig) return E_FAIL;
  if (!type) return E_POINTER;
  StopPreview();
  UnbuildToDevices();
  // The new type brings its own picture size. The current size is copied out before its media type
  // is freed, and put back below once the new type has been accepted.
  LONG width = 0, height = 0;
  AM_MEDIA_TYPE* current = nullptr;
  if (SUCCEEDED(m_videoStreamConfig->GetFormat(&current)) && current) {
    if (BITMAPINFOHEADER* bih = FormatHeader(current)) {
      width = bih->biWidth;
      height = bih->biHeight;
    }
    DeleteMediaType(current);
  }
  HRESULT hr = SetPinFormats(type);
  // Bound again so that the list of sizes is that of the new subtype.
  BindSubObject(CaptureSubObject::VideoCaptureSizes, &m_videoCaptureSizes, m_videoStreamConfig, false);
  if (SUCCEEDED(hr) && width && height) SetCaptureSize(width, height);
  RestartPreview();
  return hr;
}

HRESULT CzrmmCapture::OnAudioFormatSelected(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
  StopPreview();
  UnbuildToDevices();
  HRESULT hr = SetAudioFormat(samplesPerSec, bitsPerSample, channels);
  RestartPreview();
  return hr;
}

// ---- compressors, processors, renderers, target formats and devices ----

HRESULT CzrmmCapture::OnSelectionChanging(CzrmmCompressors* collection, CzrmmCompressor* item) {
  bool video = collection == m_videoCompressors;
  StopPreview();
  UnbuildToDevices();
  IBaseFilter*& slot = video ? m_videoCompressor : m_audioCompressor;
  VARIANT_BOOL& hasConfig = video ? m_videoCompressorHasConfig : m_audioCompressorHasConfig;
  // The filter is only created here, not added to the graph; that is left to the rebuild. If it
  // cannot be created, the slot stays null and the method still returns S_OK.
  ReleaseSlot(slot);
  hasConfig = VARIANT_FALSE;
  if (item && item->m_pMoniker) {
    IBaseFilter* filter = nullptr;
    if (SUCCEEDED(BindMonikerToFilter(item->m_pMoniker, &filter, item->GetParamBag()))) slot = filter;
    item->SetParamBag(nullptr);
    // A null slot gives a null interface here. The query shows no window; S_OK means that the
    // codec has a configuration dialog.
    CComQIPtr<IAMVfwCompressDialogs> dialogs(slot);
    if (dialogs && dialogs->ShowDialog(VfwCompressDialog_QueryConfig, nullptr) == S_OK) hasConfig = VARIANT_TRUE;
  }
  RestartPreview();
  return S_OK;
}

HRESULT CzrmmCapture::GetItemObject(CzrmmCompressors* collection, CzrmmCompressor* item, IUnknown** ppObject) {
  IBaseFilter* filter = collection == m_videoCompressors ? m_videoCompressor : m_audioCompressor;
  if (!filter || collection->GetSelection() != item) return E_NOINTERFACE;
  return filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// Tells the four chains, whose items own a live filter, from the two catalogues of available
// processors, whose items have none.
static bool IsChainList(CzrmmProcessors* c, std::initializer_list<CzrmmProcessors*> lists) {
  for (CzrmmProcessors* l : lists)
    if (c == l) return true;
  return false;
}

HRESULT CzrmmCapture::OnItemAdded(CzrmmProcessors* collection, CzrmmProcessor* item) {
  if (!IsChainList(collection, {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors, m_prevVideoProcessors}))
    return S_OK;
  if (!item->m_pMoniker) return E_UNEXPECTED;
  CComPtr<IBaseFilter> filter;
  // The filter is made before the preview stops, so a processor that cannot be created leaves the
  // picture running.
  HRESULT hr = BindMonikerToFilter(item->m_pMoniker, &filter, item->GetParamBag());
  item->SetParamBag(nullptr);
  if (FAILED(hr)) return hr;
  StopPreview();
  UnbuildToDevices();
  item->SetFilter(filter);
  RestartPreview();
  return S_OK;
}

HRESULT CzrmmCapture::OnItemRemoving(CzrmmProcessors* collection, CzrmmProcessor* item) {
  if (!IsChainList(collection, {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors, m_prevVideoProcessors}))
    return S_OK;
  if (!item->m_pFilter) return S_OK;
  // The graph is taken down first, so the filter is no longer connected when the item lets go of
  // it.
  StopPreview();
  UnbuildToDevices();
  item->SetFilter(nullptr);
  if (!m_closing) RestartPreview();
  return S_OK;
}

HRESULT CzrmmCapture::ShowItemDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, LONG hWnd) {
  if (dialog != 0 ||
      !IsChainList(collection, {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors, m_prevVideoProcessors}))
    return E_FAIL;
  if (!item->m_pFilter) return E_FAIL;
  // If the preview may keep running behind the dialog, the RestartPreview below finds it intact
  // and returns at once; otherwise it rebuilds it.
  if (!m_showDialogPreview) StopPreview();
  // A reference of its own keeps the filter alive while the dialog is open, even if the item is
  // removed in the meantime.
  CComPtr<IBaseFilter> filter(item->m_pFilter);
  std::u16string title = PropertyFrameTitle(filter, nullptr);
  HRESULT hr = ShowObjectPropertyPages(filter, reinterpret_cast<HWND>(intptr_t(hWnd)), title.empty() ? nullptr : title.c_str());
  RestartPreview();
  return hr;
}

HRESULT CzrmmCapture::ItemHasDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog,
                                    VARIANT_BOOL* pHas) {
  // For another dialog number or a catalogue item *pHas is not written, so the caller's starting
  // value stands.
  if (dialog == 0 &&
      IsChainList(collection, {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors, m_prevVideoProcessors}))
    *pHas = item->m_pFilter && HasPropertyPages(item->m_pFilter) == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CzrmmCapture::OnSelectionChanging(CzrmmRenderers*, CzrmmRenderer* item) {
  StopPreview();
  // A renderer sits at the end of the chain, so the graph is taken down only to the streams, not
  // to the devices.
  UnbuildToStreams();
  // Cleared first: if the new renderer cannot be created, the old one does not stay in use by
  // mistake.
  m_builder->SetRendererFilter(nullptr);
  if (item && item->m_pMoniker) {
    CComPtr<IBaseFilter> filter;
    if (SUCCEEDED(BindMonikerToFilter(item->m_pMoniker, &filter, nullptr))) m_builder->SetRendererFilter(filter);
  }
  RestartPreview();
  return S_OK;
}

HRESULT CzrmmCapture::GetItemObject(CzrmmRenderers* collection, CzrmmRenderer* item, IUnknown** ppObject) {
  if (collection != m_audioRenderers || collection->GetSelection() != item) return E_NOINTERFACE;
  CComPtr<IBaseFilter> filter;
  if (FAILED(m_builder->GetRendererFilter(&filter)) || !filter) return E_NOINTERFACE;
  return filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT CzrmmCapture::OnSelectionChanging(CzrmmTargetFormats*, CzrmmTargetFormat*) {
  // An error from here vetoes the change, because the container format cannot be switched while a
  // file is being written.
  return Capturing() ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT CzrmmCapture::OnSelectionChanged(CzrmmTargetFormats*, CzrmmTargetFormat*) {
  // The builder is missing only during construction, when the first format is selected; there is
  // no graph to rebuild then.
  if (m_builder) ResetGraphToPreview();
  return S_OK;
}

HRESULT CzrmmCapture::OnSelectionChanging(CzrmmTargetDevices*, CzrmmTargetDevice* item) {
  if (Capturing()) return VFW_E_WRONG_STATE;
  // Frees the old name and clears the target type, so both must be set after this call, not
  // before.
  ResetTargetInternal();
  if (item) {
    BSTR name = nullptr;
    if (SUCCEEDED(item->get_Name(&name))) {
      m_targetType = zrmmCapture_Target_Device;
      // Ownership of the string passes to m_targetName, so it is not freed here.
      m_targetName = name;
      ResetGraphToPreview();
    }
  }
  return S_OK;
}

HRESULT CzrmmCapture::GetItemObject(CzrmmTargetDevices* collection, CzrmmTargetDevice* item, IUnknown** ppObject) {
  if (m_targetType != zrmmCapture_Target_Device || collection->GetSelection() != item) return E_NOINTERFACE;
  // The sink comes before the target filter, the same preference EndCapture uses to choose the
  // filter it waits for.
  IBaseFilter* filter = m_sink ? m_sink : m_targetFilter;
  if (!filter) return E_NOINTERFACE;
  return filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}
