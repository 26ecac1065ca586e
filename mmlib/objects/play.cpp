/*
 * Implements a playback object that opens one source at a time, has a graph builder render it, and
 * reports states, media events and errors to a window by message. The source setters go through
 * SetSource, which clears the previous source, stores the new one, opens it and starts it if
 * automatic start is on. OpenSource then renders either on the caller's thread in
 * RenderFileStreams or on a separate thread in StartBackgroundBuild, and both ways end in
 * FinishRender on the caller's thread. While a separate thread is building, m_building owns its
 * data, and the thread must be joined before the graph or the source is changed. UnbuildGraph
 * takes down what was rendered but leaves the source filter, so that Rebuild can render it again;
 * CloseSource removes that filter too.
 */
#include "objects/play.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "filters/dest_filters.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

// Enters the class in ATL's object map, from which the module's class factory creates it by its
// CLSID.
OBJECT_ENTRY_AUTO(CLSID_zrmmPlay, CzrmmPlay);

using zrmm::HoldSlot;
using zrmm::ReleaseSlot;
using zrmm::Self;

namespace {

// Renderer categories of the collections.
const GUID kAudioRendererCategory = {0xE0F158E1, 0xCB04, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID kMidiRendererCategory = {0x4EFE2452, 0x168A, 0x11D1, {0xBC, 0x76, 0x00, 0xC0, 0x4F, 0xB9, 0x45, 0x3B}};
// The library's rtsp source, which cannot cue a picture.
const CLSID kRtspSource = {0xE2B7DE48, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
// FinishRender searches the graph's filters for this interface. A graph without one leaves
// m_headerInfo null.
const IID kWMHeaderInfo = {0x96406BDA, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};

// An audio processor of the makers' that cannot cue a picture before it plays.
const char16_t kNoCueProcessor[] =
    u"@device:sw:{5FFE757A-509A-477E-A1F1-68812010A6DD}\\{E2B7DD01-38C5-11D5-91F6-00104BDB8FF9}";


// A null filter, or one that fails to give its class, counts as not being of the class, so callers
// need no checks of their own.
bool IsClass(IBaseFilter* filter, const CLSID& clsid) {
  CLSID c = GUID_NULL;
  return filter && SUCCEEDED(filter->GetClassID(&c)) && IsEqualCLSID(c, clsid);
}

}  // namespace

CzrmmPlay::CzrmmPlay() = default;
CzrmmPlay::~CzrmmPlay() = default;

// ---- lifecycle ----

HRESULT CzrmmPlay::FinalConstruct() {
  // Each step runs only if the ones before it succeeded, so the first failure is the one returned.
  // The renderer and processor collections are used without null checks below, which is why the
  // error is returned before that point.
  HRESULT hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_audioProcessors);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_videoProcessors);
  if (SUCCEEDED(hr))
    hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_selAudioProcessors);
  if (SUCCEEDED(hr))
    hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_selVideoProcessors);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmRenderers, CzrmmRenderersContainer>(this, &m_audioRenderers);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmRenderers, CzrmmRenderersContainer>(this, &m_midiRenderers);
  if (FAILED(hr)) return hr;
  zrmm::SetProcessorCategories(m_audioProcessors, m_videoProcessors);
  m_audioRenderers->Initialize(kAudioRendererCategory, 0, 0);
  m_midiRenderers->Initialize(kMidiRendererCategory, 0, 0);

  m_builder = new (std::nothrow) CGraphBuilder;
  if (!m_builder) return E_OUTOFMEMORY;
  // This is the object's own reference to the builder; ReleaseSlot gives it up at the end of
  // FinalRelease.
  m_builder->AddRef();
  m_builder->SetBuildFlags(8);
  m_builder->SetContainerEventSink(this);
  return m_builder->CreateGraph();
}

void CzrmmPlay::FinalRelease() {
  // The source goes first, while the collections and the builder that its teardown uses are still
  // there.
  ResetSourceState();
  if (m_selAudioProcessors) m_selAudioProcessors->RemoveAll();
  if (m_selVideoProcessors) m_selVideoProcessors->RemoveAll();
  CzrmmRenderers* renderers[] = {m_audioRenderers, m_midiRenderers};
  // A client may still hold a collection after this object is gone, so the back pointer to this
  // object is cleared before our reference is released.
  for (CzrmmRenderers* r : renderers)
    if (r) r->SetContainer(nullptr);
  CzrmmProcessors* processors[] = {m_selAudioProcessors, m_selVideoProcessors, m_audioProcessors, m_videoProcessors};
  for (CzrmmProcessors* p : processors)
    if (p) p->SetContainer(nullptr);
  ReleaseSlot(m_audioRenderers);
  ReleaseSlot(m_midiRenderers);
  ReleaseSlot(m_selAudioProcessors);
  ReleaseSlot(m_selVideoProcessors);
  ReleaseSlot(m_audioProcessors);
  ReleaseSlot(m_videoProcessors);
  ReleaseSlot(m_stillTap);
  if (m_builder) {
    // The timer and the event sink are cut off before the graph is stopped, so that stopping it
    // does not call back into an object that is being destroyed.
    m_builder->KillTimer(1);
    m_builder->SetContainerEventSink(nullptr);
    m_builder->Stop();
    m_builder->SetRendererFilter(nullptr);
    m_builder->SetMidiRendererFilter(nullptr);
    // The graph holds the builder as its site: releasing the graph lets both go.
    m_builder->ReleaseGraph();
  }
  ReleaseSlot(m_builder);
}

// ---- IzrmmObjectWrapper and ISupportErrorInfo ----

STDMETHODIMP CzrmmPlay::GetWrappedObject(IUnknown** ppObject) {
  AwaitBuild();
  return zrmm::GraphAsUnknown(m_builder, ppObject);
}

STDMETHODIMP CzrmmPlay::SetWrappedObject(IUnknown*) {
  AwaitBuild();
  return E_NOTIMPL;
}

STDMETHODIMP CzrmmPlay::InterfaceSupportsErrorInfo(REFIID riid) {
  return zrmm::SupportsErrorInfo(riid, {&__uuidof(IzrmmPlay), &__uuidof(IzrmmPlay1), &__uuidof(IzrmmPlay2),
                                         &__uuidof(IzrmmPlay3), &__uuidof(IzrmmPlay4), &__uuidof(IzrmmPlay5),
                                         &__uuidof(IzrmmPlay6), &__uuidof(IzrmmPlay7)});
}

// ---- notifications ----

void CzrmmPlay::Notify(LONG code, LPARAM lParam) {
  // Without a window, or with one that has since been destroyed, the notification is dropped. An
  // error code also becomes the thread's automation error information before the message is sent,
  // so the handler can read it. SendMessageW returns after the window has handled the message, and
  // the handler may call back into this object meanwhile.
  if (!m_notifyWindow || !IsWindow(m_notifyWindow)) return;
  if (code == zrmmPlay_Notify_Error) Error(HRESULT(lParam));
  SendMessageW(m_notifyWindow, m_notifyMessage, WPARAM(code), lParam);
}

void CzrmmPlay::NotifyStateChanged(LONG from, LONG to) {
  // Both states travel in one value, the old one in the upper 16 bits and the new one in the lower
  // 16: a change from 1 to 2 is sent as 0x00010002.
  Notify(zrmmPlay_Notify_StateChanged, LPARAM((DWORD(from) << 16) | (DWORD(to) & 0xFFFF)));
}

void CzrmmPlay::NotifyMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  // The record lives on the stack. That works because Notify sends the message and waits, but a
  // handler that needs the values later must copy them. The two parameters are cut to 32 bits.
  zrmmMediaEvent record{code, LONG(p1), LONG(p2)};
  Notify(zrmmPlay_Notify_MediaEvent, reinterpret_cast<LPARAM>(&record));
}

STDMETHODIMP CzrmmPlay::SetNotifyWindow(LONG hWnd, LONG Msg) {
  AwaitBuild();
  HWND window = reinterpret_cast<HWND>(intptr_t(hWnd));
  // Passing the current window again changes nothing, its message number included.
  if (window == m_notifyWindow) return S_OK;
  m_notifyWindow = window;
  m_notifyMessage = UINT(Msg);
  // Resetting the last reported values to -1 makes them differ from any real position, so the new
  // window is told the current one even if nothing has moved.
  m_lastTracking = m_lastSelectionStart = m_lastSelectionEnd = -1;
  UpdateTrackingPosition(true);
  return S_OK;
}

// ---- sources ----

HRESULT CzrmmPlay::SetSource(LONG kind, bool networkStep, const std::function<void()>& store) {
  // The old source is released before store runs, so whatever store hands over must already be a
  // copy or a counted reference that does not depend on the old source. The setters below prepare
  // theirs beforehand for this reason.
  ResetSourceState();
  m_src.kind = kind;
  store();
  HRESULT hr = OpenSource();
  // With automatic start off, the source stays opened and stopped. If Run fails, the source is
  // given up as well, so a failed start does not leave a half-usable one behind.
  if (FAILED(hr) || !m_autoStart) return hr;
  hr = Run();
  if (FAILED(hr)) {
    ResetSourceState();
    return hr;
  }
  // Play follows the build under way (a network source is never built so).
  if (m_building) return S_OK;
  if (networkStep && m_builder->IsNetworkSourceFilter(m_source) == S_OK) SeekEnd();
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_sourcefile(BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = zrmm::CopyBstr(m_src.kind == zrmmPlay_Source_File ? m_src.name : nullptr, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_sourcefile(BSTR newVal) {
  HRESULT hr = SetSource(zrmmPlay_Source_File, true, [&] {
    if (newVal && SysStringLen(newVal) > 0) m_src.name = SysAllocStringLen(newVal, SysStringLen(newVal));
  });
  // Where the builder recorded a reason for the failure, that text becomes the error description
  // instead of the general one for the code.
  if (FAILED(hr) && !m_builder->SourceCause().empty()) return Error(hr, m_builder->SourceCause().c_str());
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_SourceHGlobal(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = m_src.kind == zrmmPlay_Source_HGlobal ? LONG(reinterpret_cast<intptr_t>(m_src.hglobal)) : 0;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_SourceHGlobal(LONG newVal) {
  AwaitBuild();
  HRESULT hr = SetSource(zrmmPlay_Source_HGlobal, false,
                         [&] { m_src.hglobal = reinterpret_cast<HGLOBAL>(intptr_t(newVal)); });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_SourceArray(VARIANT* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_src.GetArray(pVal);
  return FAILED(hr) ? Error(E_OUTOFMEMORY) : S_OK;
}

STDMETHODIMP CzrmmPlay::put_SourceArray(VARIANT newVal) {
  AwaitBuild();
  // The type must match exactly: a byte array passed by reference or inside another variant is
  // refused. A matching variant with a null array passes this check and leaves the copy null.
  if (newVal.vt != (VT_ARRAY | VT_UI1)) return Error(E_INVALIDARG);
  // The object keeps a copy: an automation caller's array lives only as long as the call.
  SAFEARRAY* copy = nullptr;
  if (newVal.parray) {
    HRESULT hr = SafeArrayCopy(newVal.parray, &copy);
    if (FAILED(hr)) return Error(hr);
  }
  HRESULT hr = SetSource(zrmmPlay_Source_Array, false, [&] { m_src.array = copy; });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_SourceObject(IUnknown** pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = m_src.kind == zrmmPlay_Source_Object ? m_src.object : nullptr;
  // The caller receives a reference of its own and must release it; for a source of another kind
  // the result is null and the call still succeeds.
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_SourceObject(IUnknown* newVal) {
  AwaitBuild();
  if (newVal) newVal->AddRef();  // before the reset, which may release the same object
  HRESULT hr = SetSource(zrmmPlay_Source_Object, false, [&] { m_src.object = newVal; });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_sourcestream(IUnknown** pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  if (m_src.kind == zrmmPlay_Source_Stream && m_src.object)
    return m_src.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_sourcestream(IUnknown* newVal) {
  AwaitBuild();
  IStream* stream = nullptr;
  // The reference that QueryInterface returns is the one stored in m_src.object, so no further
  // AddRef is needed. An object without IStream leaves the stream null, and the previous source is
  // closed all the same.
  if (newVal) newVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  HRESULT hr = SetSource(zrmmPlay_Source_Stream, false, [&] { m_src.object = stream; });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_SourceType(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_src.kind;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::ResetSource() {
  // The build thread is joined before the window is touched, because until then it is working on
  // the same builder.
  AbandonBuild();
  m_builder->ShowVideoWindow(FALSE);
  ResetSourceState();
  return S_OK;
}

HRESULT CzrmmPlay::OpenSource() {
  // A new source starts at normal speed: FinishRender sets the rate to 1.0 and clears this flag
  // once the graph accepts it.
  m_ratePending = TRUE;
  // Without a source there is nothing to add: the kind stays.
  if (m_src.Empty()) return E_FAIL;
  HRESULT hr = m_src.AddTo(m_builder, &m_source);
  if (FAILED(hr)) {
    ResetSourceState();
    return hr;
  }
  CzrmmDVDControl::Attach(m_builder, &m_dvdControl);
  if (CanBuildInBackground()) return StartBackgroundBuild(true);
  return RenderFileStreams(true);
}

HRESULT CzrmmPlay::WaitForState() {
  OAFilterState state = 0;
  return m_builder->GetState(kStateWaitMs, &state);
}

bool CzrmmPlay::SourceIsUnseekable() { return m_builder->IsUnseekableSource(m_source) == S_OK; }
bool CzrmmPlay::SourceIsDvdNavigator() { return m_source && m_builder->IsDvdNavigator(m_source) == S_OK; }

void CzrmmPlay::DetachLog(bool attached) {
  // The flag tells whether AttachGraph succeeded, which implies that a log exists, so the log
  // pointer needs no check here.
  if (attached) m_builder->GetLogFile()->DetachGraph();
}

HRESULT CzrmmPlay::RenderFileStreams(bool notify) {
  // Rebuild relies on this refusal and turns it into S_OK, since having no source or being inside
  // a settings load is no error there.
  if (!m_source || m_settingsLoadDepth != 0) return E_FAIL;
  IzrmmLogFile* log = m_builder->GetLogFile();
  bool attached = false;
  char title[64];
  if (log && (zrmm::LogFlags(m_builder) & zrmmLogFile_GraphBuilder)) {
    snprintf(title, sizeof title, "zrmmPlay (0x%.8X) graphbuilder", Self(this));
    attached = SUCCEEDED(log->AttachGraph(std::u16string(title, title + strlen(title)).c_str(), m_builder->GetGraph()));
  }
  CComPtr<IBaseFilter> dvDecoder;
  // Failures leave through here so that the log lets go of the graph and the decoder reference is
  // dropped before the graph is taken down.
  auto fail = [&](HRESULT hr) {
    DetachLog(attached);
    dvDecoder.Release();
    UnbuildGraph(nullptr, notify);
    return hr;
  };

  DWORD rendered = 0, unrendered = 0;
  HRESULT hr = S_OK;
  // The second round happens only if the first one had a still tap and the video found no
  // renderer. The chains are filled anew each time, because the tap is no longer part of them in
  // the second round.
  for (int attempt = 0; attempt < 2; ++attempt) {
    LONG resolution = m_dvResolution;
    if (SUCCEEDED(m_builder->GetDVDecoderResolution(&resolution))) m_dvResolution = resolution;
    m_builder->SetDVDecoderResolution(nullptr, &dvDecoder, m_dvResolution);

    CFilterArray audioChain, videoChain;
    m_selAudioProcessors->GetSelectedFilters(&audioChain);
    // The chain is passed on as a bare pointer without a count, so a null entry marks its end; the
    // video chain gets one too.
    audioChain.Add(nullptr);
    if (attempt == 0 && !m_stillTap && m_stillTapPosition != zrmmPlay_StillTap_None) {
      hr = CreateInternalFilter(CreatePlanarSampleGrabberFilter, IID_IBaseFilter, reinterpret_cast<void**>(&m_stillTap));
      if (FAILED(hr)) return fail(hr);
    }
    // The tap's place in the chain decides which picture it sees: ahead of the selected processors
    // it gets the unprocessed one, behind them the processed one.
    if (m_stillTap && m_stillTapPosition == zrmmPlay_StillTap_Source) videoChain.Add(m_stillTap);
    int videoProcessors = m_selVideoProcessors->GetSelectedFilters(&videoChain);
    if (m_stillTap && m_stillTapPosition == zrmmPlay_StillTap_Processors) videoChain.Add(m_stillTap);
    videoChain.Add(nullptr);
    LONG audioCount = 0;
    m_selAudioProcessors->get_Count(&audioCount);

    if (attempt == 0 && log && (zrmm::LogFlags(m_builder) & zrmmLogFile_GraphBuilder))
      log->WriteGraph(u"zrmmPlay: + RenderFileStreams...", m_builder->GetGraph());
    // Selected video processors set 32 and selected audio processors set 16, so a graph with both
    // asks for 48. The second round asks for 0.
    DWORD required = attempt == 0 ? (videoProcessors > 0 ? 32u : 0u) | (audioCount > 0 ? 16u : 0u) : 0u;
    hr = m_builder->RenderStreams(m_source, audioChain.GetData(), videoChain.GetData(), nullptr, &rendered,
                                  &unrendered, nullptr, required, DWORD(m_allowedStreams), &m_sourceVideoSubtype,
                                  &m_sourceAudioSubtype, 1);
    zrmm::LogLine(m_builder, zrmmLogFile_GraphBuilder,
                  "zrmmPlay (0x%.8X): - RenderFileStreams returned 0x%08X, m_mapped = %d\n", Self(this), unsigned(hr),
                  int(rendered));
    // The still tap may be what kept the video from a renderer: once more without it.
    bool retry = attempt == 0 && m_stillTap && !(rendered & zrmmPlay_Stream_Video) &&
                 (unrendered & zrmmPlay_Stream_Video) && (m_allowedStreams & zrmmPlay_Stream_Video);
    if (!retry) break;
    ReleaseSlot(m_stillTap);
    dvDecoder.Release();
    // What the first round connected must be taken down before rendering again. The source filter
    // stays in m_source for the next round.
    UnbuildGraph(nullptr, notify);
  }
  return FinishRender(hr, rendered, unrendered, dvDecoder, attached, notify);
}

HRESULT CzrmmPlay::FinishRender(HRESULT hr, DWORD rendered, DWORD unrendered, CComPtr<IBaseFilter>& dvDecoder,
                                bool attached, bool notify) {
  auto fail = [&](HRESULT failure) {
    DetachLog(attached);
    dvDecoder.Release();
    UnbuildGraph(nullptr, notify);
    return failure;
  };
  // The results are stored before the failure check, so they describe the last attempt even when
  // it failed.
  m_renderedStreams = LONG(rendered);
  m_unrenderedStreams = LONG(unrendered);
  if (FAILED(hr)) return fail(hr);
  if (!HasRenderedVideo()) ReleaseSlot(m_stillTap);
  // The DV decoder was put in ahead of rendering in case it was needed. If nothing connected to
  // it, it is taken out again.
  if (dvDecoder && m_builder->IsFilterConnected(dvDecoder) != S_OK) m_builder->RemoveFilter(dvDecoder);
  dvDecoder.Release();

  m_builder->SetCloseCaptioning(m_closeCaptioning);
  m_builder->RestoreDefaultHandling(EC_REPAINT);
  m_builder->SetDefaultSyncSource();
  m_builder->ShowVideoWindow(TRUE);
  m_builder->SetFullScreenMode(m_fullScreen);
  // Interfaces found in an earlier graph are released first; if the new graph lacks one of them,
  // its pointer stays null.
  ReleaseSlot(m_mediaContent);
  ReleaseSlot(m_headerInfo);
  m_builder->FindInterfaceInGraph(IID_IAMMediaContent, reinterpret_cast<void**>(&m_mediaContent));
  m_builder->FindInterfaceInGraph(kWMHeaderInfo, reinterpret_cast<void**>(&m_headerInfo));

  // Frames as the time format when the frame count covers the media time.
  m_builder->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  m_mediaDuration = -1.0;
  if (HasRenderedVideo()) {
    LONGLONG units = 0, frames = 0;
    // Media time counts in units of 100 nanoseconds, so 100000000 units make 10.0 seconds. The
    // frame count is kept as the format unless it is below the seconds less one: at 10.0 seconds,
    // 9 frames still pass and 8 switch back to media time.
    if (SUCCEEDED(m_builder->GetSeekingDuration(&units))) m_mediaDuration = double(units) / 1e7;
    if (SUCCEEDED(m_builder->SetTimeFormat(&TIME_FORMAT_FRAME))) {
      if (FAILED(m_builder->GetSeekingDuration(&frames)) || double(frames) < m_mediaDuration - 1)
        m_builder->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    } else {
      m_builder->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    }
  }

  LONG old = m_state;
  m_state = zrmmPlay_State_Stopped;
  if (m_ratePending && SUCCEEDED(m_builder->SetRate(1.0))) m_ratePending = FALSE;
  if (m_builder->IsNetworkSourceFilter(m_source) == S_OK) {
    // A network source starts at its known end instead of at zero. For a graph without video the
    // duration is still -1.0 here, so the builder is asked, and a failed or negative answer
    // becomes 0.
    double live = m_mediaDuration;
    if (live < 0 && (FAILED(m_builder->GetDuration(&live)) || live < 0)) live = 0;
    m_builder->SetMediaPosition(live, TRUE);
  } else {
    m_builder->SetMediaPosition(0, FALSE);
  }
  // Opening waits for no picture: the caller's thread (a user interface) goes on while the
  // first one is decoded, and Run finds the graph cued or cueing.
  CueFirstFrame(false);
  // -10000 is DirectShow's value for silence. m_volume keeps its own value, so unmuting can
  // restore it.
  m_builder->SetVolume(m_mute ? -10000 : m_volume);
  m_builder->SetBalance(m_balance);
  if (old != m_state && notify) NotifyStateChanged(old, m_state);
  UpdateTrackingPosition(true);
  UpdateTrackingSelection(true);
  NotifyMediaEvent(zrmmEC_BUILT, 0, 0);
  DetachLog(attached);
  return S_OK;
}

// ---- the build on a thread of its own ----

namespace {
// While this is null, builds start at once. With a handle set, the build thread waits for it
// before rendering, and joining that thread waits just as long.
std::atomic<HANDLE> g_buildGate{nullptr};
}  // namespace

void zrmmHoldPlayBuilds(HANDLE gate) { g_buildGate = gate; }

// Holds everything the build thread uses or writes, so that it outlives the call that started the
// build. The thread fills hr, rendered and unrendered and then sets done; the owner reads them
// after joining. The thread must be joined before this is destroyed, because destroying a joinable
// std::thread ends the program.
struct CzrmmPlay::BackgroundBuild {
  std::thread thread;
  std::atomic<bool> done{false};
  HRESULT hr = E_FAIL;
  DWORD rendered = 0, unrendered = 0;
  CFilterArray audioChain, videoChain;
  CComPtr<IBaseFilter> dvDecoder;
  bool attached = false;
  bool notify = true;
  BOOL runWhenBuilt = FALSE;
};

STDMETHODIMP CzrmmPlay::put_OpenInBackground(VARIANT_BOOL on) {
  m_openInBackground = on != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_Opening(VARIANT_BOOL* opening) {
  if (!opening) return Error(E_POINTER);
  *opening = m_building ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The event window is required because the thread reports its end by posting a message there;
// without one nothing would finish the build.
bool CzrmmPlay::CanBuildInBackground() {
  // A still tap may need a second render, and DVD and network sources build as they play: those
  // are built on the caller's thread.
  return m_openInBackground && m_src.kind == zrmmPlay_Source_File && m_source && m_settingsLoadDepth == 0 &&
         m_stillTapPosition == zrmmPlay_StillTap_None && !m_stillTap && !SourceIsDvdNavigator() &&
         m_builder->IsNetworkSourceFilter(m_source) != S_OK && m_builder->GetEventWindow();
}

HRESULT CzrmmPlay::StartBackgroundBuild(bool notify) {
  auto build = std::make_unique<BackgroundBuild>();
  build->notify = notify;
  IzrmmLogFile* log = m_builder->GetLogFile();
  const bool logging = log && (zrmm::LogFlags(m_builder) & zrmmLogFile_GraphBuilder);
  if (logging) {
    char title[64];
    snprintf(title, sizeof title, "zrmmPlay (0x%.8X) graphbuilder", Self(this));
    build->attached =
        SUCCEEDED(log->AttachGraph(std::u16string(title, title + strlen(title)).c_str(), m_builder->GetGraph()));
  }
  LONG resolution = m_dvResolution;
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&resolution))) m_dvResolution = resolution;
  m_builder->SetDVDecoderResolution(nullptr, &build->dvDecoder, m_dvResolution);
  m_selAudioProcessors->GetSelectedFilters(&build->audioChain);
  build->audioChain.Add(nullptr);
  const int videoProcessors = m_selVideoProcessors->GetSelectedFilters(&build->videoChain);
  build->videoChain.Add(nullptr);
  LONG audioCount = 0;
  m_selAudioProcessors->get_Count(&audioCount);
  if (logging) log->WriteGraph(u"zrmmPlay: + RenderFileStreams...", m_builder->GetGraph());
  // The video window belongs to the thread that makes it: this one, which shows it.
  m_builder->PrepareVideoRenderer();

  const DWORD required = (videoProcessors > 0 ? 32u : 0u) | (audioCount > 0 ? 16u : 0u);
  const DWORD allowed = DWORD(m_allowedStreams);
  // The thread gets this plain pointer and local copies of the members. The pointer stays good
  // when the unique_ptr is moved into m_building, since the move changes the owner and not the
  // address.
  BackgroundBuild* b = build.get();
  CGraphBuilder* builder = m_builder;
  IBaseFilter* source = m_source;
  GUID* videoSubtype = &m_sourceVideoSubtype;
  GUID* audioSubtype = &m_sourceAudioSubtype;
  HWND events = m_builder->GetEventWindow();
  try {
    b->thread = std::thread([=] {
      // COM is set up per thread, so this one must enter it before it calls the builder and leave
      // it afterwards.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      if (HANDLE gate = g_buildGate) WaitForSingleObject(gate, INFINITE);
      b->hr = builder->RenderStreams(source, b->audioChain.GetData(), b->videoChain.GetData(), nullptr, &b->rendered,
                                     &b->unrendered, nullptr, required, allowed, videoSubtype, audioSubtype, 1);
      CoUninitialize();
      // Set before the message is posted, because OnGraphBuilt ignores a message that arrives
      // while the flag is still false.
      b->done = true;
      // The caller's thread ends the build at its next message.
      PostMessageW(events, WM_GRAPHBUILT, 0, 0);
    });
  } catch (...) {
    // No thread: the build runs here.
    m_builder->DropSpareVideoRenderer();
    if (build->dvDecoder && m_builder->IsFilterConnected(build->dvDecoder) != S_OK)
      m_builder->RemoveFilter(build->dvDecoder);
    build->dvDecoder.Release();
    // RenderFileStreams attaches the log and fetches a decoder itself, so what was prepared for
    // the thread is undone first.
    DetachLog(build->attached);
    return RenderFileStreams(notify);
  }
  zrmm::LogLine(m_builder, zrmmLogFile_GraphBuilder, "zrmmPlay (0x%.8X): building on a thread of its own\n",
                Self(this));
  m_building = std::move(build);
  return S_OK;
}

void CzrmmPlay::CompleteBuild() {
  // The build is taken out of m_building before anything else. FinishRender sends notifications,
  // and a handler that calls back into the object must not find the same build and complete it
  // twice.
  std::unique_ptr<BackgroundBuild> build = std::move(m_building);
  if (!build) return;
  if (build->thread.joinable()) build->thread.join();
  m_builder->DropSpareVideoRenderer();
  zrmm::LogLine(m_builder, zrmmLogFile_GraphBuilder,
                "zrmmPlay (0x%.8X): - RenderFileStreams returned 0x%08X, m_mapped = %d\n", Self(this),
                unsigned(build->hr), int(build->rendered));
  HRESULT hr = FinishRender(build->hr, build->rendered, build->unrendered, build->dvDecoder, build->attached,
                            build->notify);
  if (SUCCEEDED(hr) && build->runWhenBuilt) hr = RunGraph(true);
  // The call that began the build returned long ago, so a failure can reach the client only as a
  // notification.
  if (FAILED(hr)) Notify(zrmmPlay_Notify_Error, LPARAM(hr));
}

void CzrmmPlay::OnGraphBuilt() {
  // A message may outlast its build. If that build was already completed or abandoned there is
  // nothing to do, and if a newer one is still running its flag is false and it is left alone.
  if (!m_building || !m_building->done) return;
  CompleteBuild();
  // The graph's events held meanwhile.
  if (HWND events = m_builder->GetEventWindow()) PostMessageW(events, WM_GRAPHNOTIFY, 0, 0);
}

void CzrmmPlay::AbandonBuild() {
  std::unique_ptr<BackgroundBuild> build = std::move(m_building);
  if (!build) return;
  // Rendering is not interrupted: this waits until the thread is through, then discards its result
  // without calling FinishRender. Connections the thread made remain for UnbuildGraph to take
  // down.
  if (build->thread.joinable()) build->thread.join();
  m_builder->DropSpareVideoRenderer();
  build->dvDecoder.Release();
  DetachLog(build->attached);
}

HRESULT CzrmmPlay::CueFirstFrame(bool wait) {
  IGraphBuilder* graph = m_builder->GetGraph();
  CComQIPtr<IMediaControl> control(graph);
  if (!control) return E_NOINTERFACE;
  // Cueing is skipped for ASF, rtsp and DVD sources, for a client's own source object and for
  // graphs without video. The loop below adds the case of a selected audio processor whose name is
  // the one that cannot cue.
  bool cue = m_builder->IsAsfSourceFilter(m_source) != S_OK && !IsClass(m_source, kRtspSource) &&
             !SourceIsDvdNavigator() && m_src.kind != zrmmPlay_Source_Object && HasRenderedVideo();
  if (cue) {
    LONG count = 0;
    m_selAudioProcessors->get_Count(&count);
    for (LONG i = 0; cue && i < count; ++i) {
      CzrmmProcessor* item = m_selAudioProcessors->GetItemAt(i);
      CComBSTR name;
      if (item && SUCCEEDED(item->get_Name(&name)) && name &&
          std::u16string_view(name.m_str) == std::u16string_view(kNoCueProcessor))
        cue = false;
      if (item) item->Release();
    }
  }
  HRESULT hr;
  // Pausing makes the graph decode its first picture, and the call returns without waiting for
  // that to happen.
  if (cue && !wait) return control->Pause();
  if (cue) {
    // StopWhenReady pauses the graph until it is cued and then stops it, which leaves the first
    // picture on the screen. The state query below may still find it paused, so it is asked a
    // second time.
    hr = control->StopWhenReady();
    Sleep(50);
  } else {
    hr = control->Stop();
  }
  if (FAILED(hr)) return hr;
  OAFilterState state = 0;
  hr = m_builder->GetState(kStateWaitMs, &state);
  if (SUCCEEDED(hr) && state == State_Paused) hr = m_builder->GetState(kStateWaitMs, &state);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CzrmmPlay::UnbuildGraph(IBaseFilter* keep, bool notify) {
  HRESULT hr = StopPlayback(S_OK, notify, true);
  // If playback cannot be stopped, the graph is left as it is and the caller gets the error.
  if (FAILED(hr)) return hr;
  m_builder->Stop();
  WaitForState();
  LONG full = 0;
  // Full screen mode is remembered here before it is switched off, so that FinishRender can
  // restore it for the next graph.
  m_fullScreen = m_builder->GetFullScreenMode(&full) == S_OK && full ? -1 : 0;
  m_builder->SetFullScreenMode(FALSE);
  ReleaseSlot(m_mediaContent);
  ReleaseSlot(m_headerInfo);
  m_selectionStart = 0.0;
  m_playsDone = 0;
  m_selectionEnd = -1.0;
  m_builder->ResetDvrSource();
  UpdateTrackingPosition(true);
  UpdateTrackingSelection(true);
  // At most two entries are filled, the source and the filter to keep, so the third stays null and
  // ends the list.
  IBaseFilter* list[3] = {};
  int n = 0;
  if (m_source) list[n++] = m_source;
  if (keep) {
    m_builder->DisconnectFilterPins(keep, -1);
    list[n++] = keep;
  }
  m_builder->Teardown(list);
  ReleaseSlot(m_stillTap);
  if (m_state != zrmmPlay_State_NotReady) {
    m_state = zrmmPlay_State_NotReady;
    if (notify) NotifyStateChanged(zrmmPlay_State_Stopped, zrmmPlay_State_NotReady);
  }
  NotifyMediaEvent(zrmmEC_UNBUILT, 0, 0);
  return S_OK;
}

void CzrmmPlay::CloseSource() {
  // The graph is taken down while the source filter is still in it; only then is the filter
  // removed and released.
  UnbuildGraph(nullptr, true);
  CzrmmDVDControl::Detach(&m_dvdControl);
  if (m_source) {
    m_builder->RemoveFilter(m_source);
    ReleaseSlot(m_source);
  }
  m_sourceVideoSubtype = m_sourceAudioSubtype = GUID_NULL;
  m_renderedStreams = m_unrenderedStreams = 0;
}

void CzrmmPlay::ResetSourceState() {
  // The build thread uses the source filter through an uncounted pointer, so it must have ended
  // before CloseSource releases that filter. The source data is freed last, once the filter that
  // was reading it has been removed.
  AbandonBuild();
  m_selectionStart = 0.0;
  m_selectionEnd = -1.0;
  CloseSource();
  m_src.Free();
}

HRESULT CzrmmPlay::Rebuild(const std::function<void()>& store) {
  UnbuildGraph(nullptr, true);
  // The change is stored between teardown and rendering, so the old graph is taken down under the
  // old settings and the new one is built with the new ones.
  store();
  HRESULT hr = RenderFileStreams(true);
  // Without a source, or inside a settings load, nothing was to be built.
  return m_source && m_settingsLoadDepth == 0 ? hr : S_OK;
}
