// The capture object's COM members: properties, the capture control members, targets, sub-objects
// and the queries of what the built graph offers.
#include <cmath>

#include "capture/capture.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/trace.h"
#include "media/settings_serialize.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

using zrmm::Bool;
using zrmm::HoldSlot;
using zrmm::ReleaseSlot;

namespace {

// Upper bound for waiting on a graph state change, which DirectShow may complete after the call
// that asked for it has returned.
constexpr LONG kWaitMs = 5000;

// Seconds at the interface, whole milliseconds inside (truncated toward zero; 32 bits).
DWORD SecondsToMs(double seconds) {
  // For example 1.5 becomes 1500 and 0.0339 becomes 33, so such a value reads back from the
  // property as 0.033.
  double ms = std::trunc(seconds * 1000.0);
  // NaN is the one value that differs from itself. It becomes 0 here, since it would pass both
  // range checks below.
  if (!(ms == ms)) return 0;
  // The limits come before the casts because converting an out-of-range double to an integer is
  // undefined in C++. Infinity is caught here as well.
  if (ms >= 4294967295.0) return 0xFFFFFFFF;
  if (ms <= -2147483648.0) return 0x80000000;
  // Negative values go through LONG and wrap: -1 second is -1000 and becomes 4294966296 as a
  // DWORD.
  return ms < 0 ? DWORD(LONG(ms)) : DWORD(ms);
}

// Gives the caller a counted reference, as COM property reads must. An empty slot is handed out as
// null with S_OK, so callers have to test the pointer and not just the result.
template <class T>
HRESULT Hand(T* object, T** out) {
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

}  // namespace

// Returns from the enclosing method, so it has to stand before anything that would need undoing.
// Error also records the error information for the caller.
#define ZRMM_NULL_CHECK(p) \
  if (!(p)) return Error(E_POINTER)

// A property read of a stored value.
#define ZRMM_CAPTURE_GETTER(name, type, value)            \
  STDMETHODIMP CzrmmCapture::get_##name(type* pVal) {     \
    ZRMM_NULL_CHECK(pVal);                                \
    *pVal = value;                                        \
    return S_OK;                                          \
  }
// A statistic: brought up to date first.
#define ZRMM_CAPTURE_STATISTIC(name, type, value)         \
  STDMETHODIMP CzrmmCapture::get_##name(type* pVal) {     \
    ZRMM_NULL_CHECK(pVal);                                \
    UpdateStatistics(false);                              \
    *pVal = value;                                        \
    return S_OK;                                          \
  }

// ---- control ----

STDMETHODIMP CzrmmCapture::StartCapture(LONG Mode) {
  // The mode is reduced to its low byte and InhibitRun is added, so ReadyCapture builds the graph
  // without starting it and RunCapture does the one start.
  HRESULT hr = ReadyCapture((Mode & 0xFF) | zrmmCapture_Mode_InhibitRun);
  if (SUCCEEDED(hr)) hr = RunCapture();
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::ReadyCapture(LONG Mode) {
  Trace("\nCzrmmCapture::ReadyCapture: + ");
  // Every way out traces the time the call took.
  struct ExitTrace {
    // The unsigned difference stays right when the tick count wraps around between start and end.
    DWORD start = GetTickCount();
    ~ExitTrace() { Trace("\nCzrmmCapture::ReadyCapture: - took %s ", FormatMilliseconds(LONG(GetTickCount() - start))); }
  } exitTrace;
  // Capturing ends an open edit, however deeply nested, and builds the graph that the edit had
  // taken down. LeaveEdit calls that arrive afterwards find a count of zero and do nothing.
  if (m_editCount > 0) {
    m_editCount = 0;
    BuildPreviewWithCaptions();
  }
  // The top byte carries modifier flags and the low byte the mode itself.
  LONG modifiers = Mode & LONG(0xFF000000);
  LONG mode = Mode & 0xFF;
  // Being ready for the same mode already is a success without a rebuild. Another mode goes on and
  // builds its own target.
  if (m_state == zrmmCapture_State_Pending && mode == m_mode) return S_OK;
  if (mode > zrmmCapture_Mode_AutoFramesAndAudio) return Error(E_INVALIDARG);
  StopPreview();
  ClearStatistics();
  HRESULT hr;
  // Still is tested first; after that the numeric order of the mode constants decides. Those up to
  // Audio build a capture target, and those above it a frames target.
  if (mode == zrmmCapture_Mode_Still) hr = ReadyStillTarget();
  else if (mode <= zrmmCapture_Mode_Audio) hr = ReadyCaptureTarget(mode);
  else hr = ReadyFramesTarget(mode);
  // The preview was stopped above, so a failed build has to start it again before the error goes
  // out.
  if (FAILED(hr)) {
    RestartPreview();
    return Error(hr);
  }
  if (mode != zrmmCapture_Mode_Still) {
    // The class of the target filter decides the file mode. The AVI multiplexer gets 0, so an
    // existing file, such as one sized by AllocTarget, is not replaced; other targets overwrite.
    // Without a separate sink the target filter is taken as the file writer.
    CLSID clsid = GUID_NULL;
    if (m_targetFilter) m_targetFilter->GetClassID(&clsid);
    IBaseFilter* sink = m_sink ? m_sink : m_targetFilter;
    if (sink) m_builder->SetFileSinkMode(sink, IsEqualGUID(clsid, CLSID_AviDest) ? 0 : AM_FILE_OVERWRITE);
    // The gates close before the graph may run, so no sample passes them until RunCapture opens
    // them.
    SetGates(FALSE);
    if (!(modifiers & zrmmCapture_Mode_InhibitRun)) {
      hr = m_builder->Run();
      if (FAILED(hr)) {
        // Undoes the build in reverse: stop, take the target part down, then bring the preview
        // back. m_mode and m_state are not yet changed at this point.
        StopGraphAndWait();
        UnbuildToStreams();
        RestartPreview();
        return Error(hr);
      }
    }
  }
  m_mode = mode;
  m_state = zrmmCapture_State_Pending;
  NotifyMediaEvent(zrmmEC_BUILT, 0, 0);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::RunCapture() {
  // Running again is a success without effect. Otherwise a start is accepted from Pending, as left
  // by ReadyCapture, or from Paused.
  if (m_state == zrmmCapture_State_Running) return S_OK;
  if (m_state != zrmmCapture_State_Pending && m_state != zrmmCapture_State_Paused) return Error(VFW_E_WRONG_STATE);
  bool fromPending = m_state == zrmmCapture_State_Pending;
  // A connected stream pin means that the device's ready-made stream is being recorded. That case
  // is paused and resumed by the graph's state, while the others are controlled by the gates.
  bool streamConnected = m_streamPin && m_builder->IsPinConnected(m_streamPin) == S_OK;
  HRESULT hr = S_OK;
  if (fromPending) {
    bool restart = streamConnected;
    if (!restart && m_videoStreamConfig) {
      AM_MEDIA_TYPE* mt = nullptr;
      if (SUCCEEDED(m_videoStreamConfig->GetFormat(&mt)) && mt) {
        // In a compressed stream frames depend on earlier ones, so opening a gate in the middle
        // would begin the recording with frames that cannot be decoded. Such formats restart the
        // graph and begin from a fresh stream.
        restart = mt->bTemporalCompression || IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG2_VIDEO) ||
                  IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Payload);
        DeleteMediaType(mt);
      }
    }
    if (restart) StopGraphAndWait();
    hr = m_builder->Run();
    OAFilterState state;
    // Waits for the change to the running state to finish before the gates open. The result is not
    // checked; the wait just gives slow devices their time.
    if (SUCCEEDED(hr)) m_builder->GetState(kWaitMs, &state);
  } else if (streamConnected) {
    hr = m_builder->Run();
  }
  // A failed start gives up the whole capture: the state becomes Stopped, the target part is taken
  // down and the preview returns.
  if (FAILED(hr)) {
    StopGraphAndWait();
    m_state = zrmmCapture_State_Stopped;
    UnbuildToStreams();
    RestartPreview();
    return Error(hr);
  }
  // The gates open after the graph runs, and the counter bases are taken right after that, so
  // counts from the preview time are not charged to the recording.
  SetGates(TRUE);
  TakeCounterBases();
  DWORD now = m_tick();
  m_lastTick = now;
  m_state = zrmmCapture_State_Running;
  m_builder->SetTimer(1, 33);
  // Started is sent once per capture: here on the way out of Pending, or in PauseCapture if that
  // came first. Resuming from Paused sends nothing.
  if (fromPending) Notify(zrmmCapture_Notify_Started, 0);
  // Puts the last automatic frame one full delay into the past, so the first is due at once. With
  // now at 10000 and a delay of 2000 it is set to 8000.
  if (m_mode == zrmmCapture_Mode_AutoFrames || m_mode == zrmmCapture_Mode_AutoFramesAndAudio)
    m_lastAutoFrame = now - m_frameDelay;
  return S_OK;
}

STDMETHODIMP CzrmmCapture::PauseCapture() {
  if (m_state == zrmmCapture_State_Paused) return S_OK;
  // Pausing from Pending is allowed too. It leaves a capture that RunCapture can then start from
  // Paused.
  if (m_state != zrmmCapture_State_Pending && m_state != zrmmCapture_State_Running) return Error(VFW_E_WRONG_STATE);
  bool fromPending = m_state == zrmmCapture_State_Pending;
  HRESULT hr = S_OK;
  // The counterpart of the choice in RunCapture: a connected stream pauses the graph, anything
  // else closes the gates and lets the graph, and with it the preview, run on.
  if (m_streamPin && m_builder->IsPinConnected(m_streamPin) == S_OK) hr = m_builder->Pause();
  else SetGates(FALSE);
  if (FAILED(hr)) {
    StopGraphAndWait();
    m_state = zrmmCapture_State_Stopped;
    UnbuildToStreams();
    RestartPreview();
    return Error(hr);
  }
  // RunCapture starts timer 1 again on resuming. The statistics are brought up to date before the
  // state changes to Paused.
  m_builder->KillTimer(1);
  UpdateStatistics(false);
  m_state = zrmmCapture_State_Paused;
  if (fromPending) Notify(zrmmCapture_Notify_Started, 0);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::StopCapture() {
  // Stopping when nothing is being captured is a success and sends no notification.
  if (!Capturing()) return S_OK;
  // Noted before EndCapture runs. A capture that was made ready but never started or paused ends
  // without a Complete notification, matching the missing Started.
  bool complete = m_state != zrmmCapture_State_Pending;
  HRESULT hr = EndCapture();
  if (FAILED(hr)) return Error(hr);
  if (complete) Notify(zrmmCapture_Notify_Complete, 0);
  // While the object is closing, a new preview graph would be built just to be torn down again.
  if (!m_closing) RestartPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::CaptureFrame() {
  // Single frames make sense just in the four frame modes, while running, and with a video gate
  // that can let one sample through. Anything else is refused.
  bool frameMode = m_mode == zrmmCapture_Mode_ManualFrames || m_mode == zrmmCapture_Mode_AutoFrames ||
                   m_mode == zrmmCapture_Mode_ManualFramesAndAudio || m_mode == zrmmCapture_Mode_AutoFramesAndAudio;
  CComQIPtr<IzrmmSampleGate> gate(m_videoGate);
  if (m_state != zrmmCapture_State_Running || !frameMode || !gate) return Error(E_FAIL);
  // If the device offers the maker's own interface, it has to be asked for each frame. Other
  // devices deliver by themselves, and the gate alone picks the next sample.
  IUnknown* device = nullptr;
  HRESULT hr;
  if (m_videoCaptureFilter &&
      SUCCEEDED(m_videoCaptureFilter->QueryInterface(kMakersCaptureDeviceInterface, reinterpret_cast<void**>(&device))) &&
      device) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, LONG);
    // The method is called through its position in the interface's table, entry 80 counted from
    // zero, because no declaration of the interface is used. The signature in Fn has to match that
    // entry exactly.
    Fn deliver = reinterpret_cast<Fn*>(*reinterpret_cast<void***>(device))[80];
    // Asks the device for a frame until one passes, for as long as the bound allows.
    DWORD start = GetTickCount();
    // The gate is asked for a step before the device is asked for a frame; the other way round a
    // quick frame could reach a gate still closed. Each round waits up to 33 ms, and the time
    // limit is tested after a round, so at least one attempt is made.
    for (;;) {
      gate->RequestStep();
      hr = deliver(device, 1);
      if (FAILED(hr)) {
        gate->WaitForStep(0);
        break;
      }
      hr = gate->WaitForStep(33);
      if (SUCCEEDED(hr)) break;
      if (GetTickCount() - start >= kCaptureFrameWaitLimitMs) {
        gate->WaitForStep(0);
        hr = VFW_E_TIMEOUT;
        break;
      }
    }
    // Balances the reference from QueryInterface. The loop leaves by break and not by return, so
    // this line is reached on success, error and timeout alike.
    device->Release();
  } else {
    // A device that stops delivering ends the wait with an error instead of holding the caller.
    hr = gate->Step(kCaptureFrameWaitLimitMs);
  }
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::IsModeAvailable(LONG Mode, VARIANT_BOOL* pAvailable) {
  ZRMM_NULL_CHECK(pAvailable);
  *pAvailable = VARIANT_FALSE;
  // The unsigned comparison also catches negative modes. An unknown mode, or a capture in
  // progress, is answered with false and S_OK rather than with an error.
  if (Capturing() || ULONG(Mode) > zrmmCapture_Mode_AutoFramesAndAudio) return S_OK;
  // Pointers are reduced to flags: video, audio, the device's combined stream, and whether a
  // target is set.
  bool v = m_videoOutputPin, a = m_audioOutputPin, s = m_streamPin, t = m_targetType != zrmmCapture_Target_None;
  bool ok = false;
  // With a video pin and a file target but no audio, the answer is true for VideoOrAudio, Video,
  // both plain frame modes and Still. Still alone needs no target. The default case covers the
  // frame modes with audio.
  switch (Mode) {
    case zrmmCapture_Mode_VideoOrAudio: ok = (v || a || s) && t; break;
    case zrmmCapture_Mode_VideoAndAudio: ok = ((v && a) || s) && t; break;
    case zrmmCapture_Mode_Video:
    case zrmmCapture_Mode_ManualFrames:
    case zrmmCapture_Mode_AutoFrames: ok = v && t; break;
    case zrmmCapture_Mode_Audio: ok = a && t; break;
    case zrmmCapture_Mode_Still: ok = v; break;
    default: ok = v && a && t; break;
  }
  *pAvailable = Bool(ok);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::SetNotifyWindow(LONG hWnd, LONG Msg) {
  // The handle arrives as a 32-bit LONG and is widened with its sign. Windows window handles have
  // 32 significant bits, so this restores the full handle in a 64-bit process.
  HWND window = reinterpret_cast<HWND>(intptr_t(hWnd));
  if (window != m_notifyWindow) {
    m_notifyWindow = window;
    m_notifyMessage = UINT(Msg);
  }
  return S_OK;
}

STDMETHODIMP CzrmmCapture::EnterEdit() {
  // Edits nest: the first call takes the graph down to the devices, deeper ones just count.
  if (m_editCount++ == 0) {
    StopPreview();
    UnbuildToDevices();
  }
  return S_OK;
}

STDMETHODIMP CzrmmCapture::LeaveEdit() {
  // The last matching call brings the preview back. A call without an open edit is ignored, so the
  // count cannot go below zero.
  if (m_editCount > 0 && --m_editCount == 0) RestartPreview();
  return S_OK;
}

ZRMM_CAPTURE_GETTER(State, LONG, m_state)
ZRMM_CAPTURE_GETTER(Mode, LONG, m_mode)

// ---- statistics ----

ZRMM_CAPTURE_STATISTIC(NumDropped, LONG, m_numDropped)
ZRMM_CAPTURE_STATISTIC(NumNotDropped, LONG, m_numNotDropped)
ZRMM_CAPTURE_STATISTIC(AverageFrameSize, LONG, m_averageFrameSize)
ZRMM_CAPTURE_STATISTIC(CaptureTime, double, m_captureTime / 1000.0)

// ---- preview and stream settings ----

ZRMM_CAPTURE_GETTER(Preview, VARIANT_BOOL, Bool(m_preview))

STDMETHODIMP CzrmmCapture::put_Preview(VARIANT_BOOL newVal) {
  // Reduced to 0 or 1 first, so that VARIANT_TRUE, which is -1, compares equal to a stored TRUE.
  BOOL value = newVal != 0;
  if (value == m_preview) return S_OK;
  // The old graph is taken down before the setting changes. Switching off stops here and leaves
  // the graph without a preview; switching on builds a new one and reports its failure.
  StopPreview();
  UnbuildToStreams();
  m_preview = value;
  if (value) {
    HRESULT hr = RestartPreview();
    if (FAILED(hr)) return Error(hr);
  }
  return S_OK;
}

STDMETHODIMP CzrmmCapture::TogglePreview() { return put_Preview(Bool(!m_preview)); }

ZRMM_CAPTURE_GETTER(CloseCaptioning, VARIANT_BOOL, Bool(m_closeCaptioning))

STDMETHODIMP CzrmmCapture::put_CloseCaptioning(VARIANT_BOOL newVal) {
  // The type is named explicitly because the comparison yields a bool while the member is a BOOL,
  // and the two would not deduce to one template type.
  return ChangeFromStreams<BOOL>(m_closeCaptioning, newVal != 0);
}

STDMETHODIMP CzrmmCapture::ToggleCloseCaptioning() { return put_CloseCaptioning(Bool(!m_closeCaptioning)); }

ZRMM_CAPTURE_GETTER(PreviewSource, LONG, m_previewSource)

STDMETHODIMP CzrmmCapture::put_PreviewSource(LONG newVal) {
  return ChangeFromStreams(m_previewSource, newVal);
}

ZRMM_CAPTURE_GETTER(PreviewTap, LONG, m_previewTap)

STDMETHODIMP CzrmmCapture::put_PreviewTap(LONG newVal) {
  // The cast turns negative values into large ones, so one comparison admits just 0, 1 and 2.
  // These match the three tap slots that the graph steps fill.
  if (ULONG(newVal) > 2) return Error(E_INVALIDARG);
  return ChangeFromStreams(m_previewTap, newVal);
}

ZRMM_CAPTURE_GETTER(UseFrameRate, VARIANT_BOOL, Bool(m_useFrameRate))

STDMETHODIMP CzrmmCapture::put_UseFrameRate(VARIANT_BOOL newVal) {
  BOOL value = newVal != 0;
  if (value == m_useFrameRate) return S_OK;
  m_useFrameRate = value;
  // Switching on rebuilds the graph with the stored rate. Switching off merely stores the flag and
  // does not touch the running graph.
  if (value) {
    StopPreview();
    // The rate is applied between taking the graph down and building it again, while the device's
    // outputs are not in use by a preview.
    UnbuildToDevices();
    ApplyFrameRate();
    RestartPreview();
  }
  return S_OK;
}

ZRMM_CAPTURE_GETTER(FrameRate, double, m_frameRate)

STDMETHODIMP CzrmmCapture::put_FrameRate(double newVal) {
  if (newVal == m_frameRate) return S_OK;
  m_frameRate = newVal;
  // Without UseFrameRate the value is kept for later; put_UseFrameRate applies it when it is
  // switched on.
  if (m_useFrameRate) {
    StopPreview();
    UnbuildToDevices();
    ApplyFrameRate();
    RestartPreview();
  }
  return S_OK;
}

ZRMM_CAPTURE_GETTER(UseTimeLimit, VARIANT_BOOL, Bool(m_useTimeLimit))

STDMETHODIMP CzrmmCapture::put_UseTimeLimit(VARIANT_BOOL newVal) {
  m_useTimeLimit = newVal != 0;
  return S_OK;
}

ZRMM_CAPTURE_GETTER(TimeLimit, double, m_timeLimit / 1000.0)

STDMETHODIMP CzrmmCapture::put_TimeLimit(double newVal) {
  m_timeLimit = SecondsToMs(newVal);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(FrameDelay, double, m_frameDelay / 1000.0)

STDMETHODIMP CzrmmCapture::put_FrameDelay(double newVal) {
  m_frameDelay = SecondsToMs(newVal);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(MasterStream, LONG, m_masterStream)

STDMETHODIMP CzrmmCapture::put_MasterStream(LONG newVal) {
  // The setting is stored in any case and passed on at once just if a target filter already
  // exists. The interleave and index setters below work the same way.
  m_masterStream = newVal;
  if (m_targetFilter) m_builder->SetAviMasterStream(m_targetFilter, newVal);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(InterleaveMode, LONG, m_interleaveMode)

STDMETHODIMP CzrmmCapture::put_InterleaveMode(LONG newVal) {
  m_interleaveMode = newVal;
  if (m_targetFilter) m_builder->SetInterleaveMode(m_targetFilter, newVal);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(IndexMode, VARIANT_BOOL, Bool(m_indexMode))

STDMETHODIMP CzrmmCapture::put_IndexMode(VARIANT_BOOL newVal) {
  m_indexMode = newVal != 0;
  if (m_targetFilter) m_builder->SetAsfIndexMode(m_targetFilter, m_indexMode);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(ShowDialogPreview, VARIANT_BOOL, Bool(m_showDialogPreview))

STDMETHODIMP CzrmmCapture::put_ShowDialogPreview(VARIANT_BOOL newVal) {
  m_showDialogPreview = newVal != 0;
  return S_OK;
}

ZRMM_CAPTURE_GETTER(AudioBufferSize, double, m_audioBufferSize)

STDMETHODIMP CzrmmCapture::put_AudioBufferSize(double newVal) {
  if (newVal == m_audioBufferSize) return S_OK;
  StopPreview();
  // This goes further down than the other setters: the whole graph is torn down and the device
  // objects are attached again. The new size is stored between the two, so the rebuild sees it.
  TeardownGraph();
  m_audioBufferSize = newVal;
  AttachDeviceObjects();
  RestartPreview();
  return S_OK;
}

ZRMM_CAPTURE_GETTER(UseVideoDeviceAudio, VARIANT_BOOL, Bool(m_useVideoDeviceAudio))

STDMETHODIMP CzrmmCapture::put_UseVideoDeviceAudio(VARIANT_BOOL newVal) {
  BOOL value = newVal != 0;
  if (value == m_useVideoDeviceAudio) return S_OK;
  // The graph is taken down under the old setting and built under the new one, so the value
  // changes between the two steps.
  StopPreview();
  UnbuildToDevices();
  m_useVideoDeviceAudio = value;
  BuildPreviewWithCaptions();
  return S_OK;
}

ZRMM_CAPTURE_GETTER(CaptureStillDelay, LONG, m_captureStillDelay)

// A negative delay would hold the caller practically for ever (it is taken as unsigned).
STDMETHODIMP CzrmmCapture::put_CaptureStillDelay(LONG newVal) {
  if (newVal < 0) return Error(E_INVALIDARG);
  m_captureStillDelay = newVal;
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_DVDecoderResolution(zrmmDVResolution* pVal) {
  ZRMM_NULL_CHECK(pVal);
  // A decoder in the graph has the last word and refreshes the stored value. If the builder cannot
  // tell, the value last known is returned.
  LONG value = m_dvDecoderResolution;
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&value))) m_dvDecoderResolution = value;
  *pVal = zrmmDVResolution(m_dvDecoderResolution);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::put_DVDecoderResolution(zrmmDVResolution newVal) {
  CComPtr<IUnknown> decoder;
  // Without a DV decoder in the graph there is nothing to rebuild, so the value is just stored.
  // With one, the graph is rebuilt from the devices up so that the setting can take effect.
  if (FAILED(m_builder->FindInterfaceInGraph(IID_IIPDVDec, reinterpret_cast<void**>(&decoder))) || !decoder) {
    m_dvDecoderResolution = newVal;
    return S_OK;
  }
  StopPreview();
  UnbuildToDevices();
  m_dvDecoderResolution = newVal;
  RestartPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_UsingDVDecoder(VARIANT_BOOL* pVal) {
  ZRMM_NULL_CHECK(pVal);
  CComPtr<IUnknown> decoder;
  *pVal = Bool(SUCCEEDED(m_builder->FindInterfaceInGraph(IID_IIPDVDec, reinterpret_cast<void**>(&decoder))) && decoder);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_WMProfile(IDispatch** pVal) {
  ZRMM_NULL_CHECK(pVal);
  *pVal = nullptr;
  // The query's result is ignored: a stored profile without IDispatch reads as null with S_OK,
  // just like no profile.
  if (m_wmProfile) m_wmProfile->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP CzrmmCapture::put_WMProfile(IDispatch* newVal) {
  IUnknown* held = newVal;
  HoldSlot(m_wmProfile, held);
  return S_OK;
}

// ---- preview audio and video window ----

ZRMM_CAPTURE_GETTER(Volume, LONG, m_volume)

STDMETHODIMP CzrmmCapture::put_Volume(LONG newVal) {
  // The range is that of DirectShow's basic audio control, in hundredths of a decibel: 0 is full
  // volume and -10000 is silence.
  if (newVal < -10000 || newVal > 0) return Error(E_INVALIDARG);
  m_volume = newVal;
  // While muted, the value is stored but not sent, since sending it would end the mute. put_Mute
  // sends it when the sound comes back.
  if (!m_mute) m_builder->SetVolume(newVal);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(Balance, LONG, m_balance)

STDMETHODIMP CzrmmCapture::put_Balance(LONG newVal) {
  // The same unit as the volume, but to both sides: negative values favour the left channel,
  // positive ones the right, and 0 is even.
  if (newVal < -10000 || newVal > 10000) return Error(E_INVALIDARG);
  m_balance = newVal;
  m_builder->SetBalance(newVal);
  return S_OK;
}

ZRMM_CAPTURE_GETTER(Mute, VARIANT_BOOL, Bool(m_mute))

STDMETHODIMP CzrmmCapture::put_Mute(VARIANT_BOOL newVal) {
  m_mute = newVal != 0;
  // Muting is done by the lowest volume and leaves m_volume untouched. With a volume of -600,
  // muting sends -10000 and unmuting sends -600 again.
  m_builder->SetVolume(m_mute ? -10000 : m_volume);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_VideoWindowFrame(LONG* pVal) {
  ZRMM_NULL_CHECK(pVal);
  HWND frame = nullptr;
  HRESULT hr = m_builder->GetVideoWindowFrame(&frame);
  *pVal = LONG(reinterpret_cast<intptr_t>(frame));
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::put_VideoWindowFrame(LONG newVal) {
  HRESULT hr = m_builder->SetVideoWindowFrame(reinterpret_cast<HWND>(intptr_t(newVal)));
  return FAILED(hr) ? Error(hr) : hr;
}

ZRMM_CAPTURE_GETTER(VideoWindowSizeMode, zrmmSizeMode, zrmmSizeMode(m_videoWindowSizeMode))

STDMETHODIMP CzrmmCapture::put_VideoWindowSizeMode(zrmmSizeMode newVal) {
  if (newVal == m_videoWindowSizeMode) return S_OK;
  // Applied before it is stored, so a refused mode leaves the old value in place and can be tried
  // again.
  HRESULT hr = zrmm::ApplyVideoSizeMode(m_builder, newVal);
  if (FAILED(hr)) return Error(hr);
  m_videoWindowSizeMode = newVal;
  return S_OK;
}

// A switch of the builder's video window: read as a VARIANT_BOOL, written as -1 or 0.
#define ZRMM_CAPTURE_BUILDER_SWITCH(member, type)                \
  STDMETHODIMP CzrmmCapture::get_##member(VARIANT_BOOL* pVal) {  \
    ZRMM_NULL_CHECK(pVal);                                       \
    type on = 0;                                                 \
    HRESULT hr = m_builder->Get##member(&on);                    \
    *pVal = Bool(on);                                            \
    return FAILED(hr) ? Error(hr) : hr;                          \
  }                                                              \
  STDMETHODIMP CzrmmCapture::put_##member(VARIANT_BOOL newVal) { \
    HRESULT hr = m_builder->Set##member(newVal ? -1 : 0);        \
    return FAILED(hr) ? Error(hr) : hr;                          \
  }
// The second argument is the type of the variable that the builder's getter fills, which differs
// between the two switches. *pVal is written even on failure, from a variable that starts at 0.
ZRMM_CAPTURE_BUILDER_SWITCH(FullScreenMode, LONG)
ZRMM_CAPTURE_BUILDER_SWITCH(AutoSize, SHORT)
#undef ZRMM_CAPTURE_BUILDER_SWITCH

STDMETHODIMP CzrmmCapture::ToggleFullScreenMode() {
  VARIANT_BOOL on = VARIANT_FALSE;
  HRESULT hr = get_FullScreenMode(&on);
  // The error is already recorded by the getter, so it is passed on without wrapping it again.
  if (FAILED(hr)) return hr;
  return put_FullScreenMode(Bool(!on));
}

// The output is zeroed before the call, so a caller that ignores the result of a failed query
// still reads 0.
#define ZRMM_CAPTURE_BUILDER_GETTER(member, call)       \
  STDMETHODIMP CzrmmCapture::get_##member(LONG* pVal) { \
    ZRMM_NULL_CHECK(pVal);                              \
    *pVal = 0;                                          \
    HRESULT hr = m_builder->call(pVal);                 \
    return FAILED(hr) ? Error(hr) : hr;                 \
  }
ZRMM_CAPTURE_BUILDER_GETTER(VideoWindowWidth, GetVideoWindowWidth)
ZRMM_CAPTURE_BUILDER_GETTER(VideoWindowHeight, GetVideoWindowHeight)
ZRMM_CAPTURE_BUILDER_GETTER(VideoWidth, GetVideoWidth)
ZRMM_CAPTURE_BUILDER_GETTER(VideoHeight, GetVideoHeight)
ZRMM_CAPTURE_BUILDER_GETTER(VideoWindowLeft, GetVideoWindowLeft)
ZRMM_CAPTURE_BUILDER_GETTER(VideoWindowTop, GetVideoWindowTop)
#undef ZRMM_CAPTURE_BUILDER_GETTER

STDMETHODIMP CzrmmCapture::get_VideoWindowHandle(LONG* pVal) {
  ZRMM_NULL_CHECK(pVal);
  HWND window = nullptr;
  HRESULT hr = m_builder->GetVideoWindowHandle(&window);
  *pVal = LONG(reinterpret_cast<intptr_t>(window));
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::SetVideoWindowPos(LONG Left, LONG Top, LONG Width, LONG Height) {
  HRESULT hr = m_builder->SetVideoWindowPos(Left, Top, Width, Height);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::EditGraph() {
  m_builder->EditGraph();
  return S_OK;
}

// Available means that a caption filter is present; previewing, on the next line, additionally
// needs its output pin to be connected.
ZRMM_CAPTURE_GETTER(CloseCaptionAvailable, VARIANT_BOOL, Bool(m_ccFilter != nullptr))
ZRMM_CAPTURE_GETTER(PreviewingCloseCaption, VARIANT_BOOL, Bool(m_ccPreviewPin && m_builder->IsPinConnected(m_ccPreviewPin) == S_OK))

// ---- collections and sub-objects ----

STDMETHODIMP CzrmmCapture::get_AudioDevices(IzrmmDevices** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmDevices>(m_audioDevices, pVal); }
// The interface is named for Hand because the slot holds the implementing class. Deducing the type
// from the slot would not match the interface pointer that the caller passes.
STDMETHODIMP CzrmmCapture::get_VideoDevices(IzrmmDevices** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmDevices>(m_videoDevices, pVal); }
STDMETHODIMP CzrmmCapture::get_AudioCompressors(IzrmmCompressors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmCompressors>(m_audioCompressors, pVal); }
STDMETHODIMP CzrmmCapture::get_VideoCompressors(IzrmmCompressors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmCompressors>(m_videoCompressors, pVal); }
STDMETHODIMP CzrmmCapture::get_AudioProcessors(IzrmmProcessors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmProcessors>(m_audioProcessors, pVal); }
STDMETHODIMP CzrmmCapture::get_VideoProcessors(IzrmmProcessors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmProcessors>(m_videoProcessors, pVal); }
STDMETHODIMP CzrmmCapture::get_SelectedAudioProcessors(IzrmmProcessors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmProcessors>(m_selAudioProcessors, pVal); }
STDMETHODIMP CzrmmCapture::get_SelectedVideoProcessors(IzrmmProcessors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmProcessors>(m_selVideoProcessors, pVal); }
STDMETHODIMP CzrmmCapture::get_PreviewAudioProcessors(IzrmmProcessors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmProcessors>(m_prevAudioProcessors, pVal); }
STDMETHODIMP CzrmmCapture::get_PreviewVideoProcessors(IzrmmProcessors** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmProcessors>(m_prevVideoProcessors, pVal); }
STDMETHODIMP CzrmmCapture::get_AudioRenderers(IzrmmRenderers** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmRenderers>(m_audioRenderers, pVal); }
STDMETHODIMP CzrmmCapture::get_TargetDevices(IzrmmTargetDevices** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmTargetDevices>(m_targetDevices, pVal); }
STDMETHODIMP CzrmmCapture::get_TargetFormats(IzrmmTargetFormats** pVal) { ZRMM_NULL_CHECK(pVal); return Hand<IzrmmTargetFormats>(m_targetFormats, pVal); }
// From here on the type is deduced, as no conversion to another interface is needed. An empty slot
// reads as null with S_OK.
STDMETHODIMP CzrmmCapture::get_VideoInputs(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_videoInputs, pVal); }
STDMETHODIMP CzrmmCapture::get_AudioInputs(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_audioInputs, pVal); }
STDMETHODIMP CzrmmCapture::get_VideoCaptureSizes(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_videoCaptureSizes, pVal); }
STDMETHODIMP CzrmmCapture::get_VideoCaptureSubTypes(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_videoCaptureSubTypes, pVal); }
STDMETHODIMP CzrmmCapture::get_VideoCaptureFormats(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_videoCaptureFormats, pVal); }
STDMETHODIMP CzrmmCapture::get_AudioCaptureFormats(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_audioCaptureFormats, pVal); }
STDMETHODIMP CzrmmCapture::get_CaptureVCRControl(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_captureVCRControl, pVal); }
STDMETHODIMP CzrmmCapture::get_TargetVCRControl(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_targetVCRControl, pVal); }
STDMETHODIMP CzrmmCapture::get_TVTuner(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_tvTuner, pVal); }
STDMETHODIMP CzrmmCapture::get_CameraControl(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_cameraControl, pVal); }
STDMETHODIMP CzrmmCapture::get_VideoProcAmp(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_videoProcAmp, pVal); }
STDMETHODIMP CzrmmCapture::get_AnalogVideoDecoder(IDispatch** pVal) { ZRMM_NULL_CHECK(pVal); return Hand(m_analogVideoDecoder, pVal); }

STDMETHODIMP CzrmmCapture::get_TargetFormat(LONG* pVal) {
  ZRMM_NULL_CHECK(pVal);
  return m_targetFormats->get_Selection(pVal);
}

STDMETHODIMP CzrmmCapture::put_TargetFormat(LONG newVal) {
  HRESULT hr = m_targetFormats->put_Selection(newVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::GetSubObject(LONG ObjType, IUnknown** ppObject) {
  ZRMM_NULL_CHECK(ppObject);
  *ppObject = nullptr;
  // Two kinds of result are kept apart: found is borrowed from a member and must not be released
  // here, while made owns a reference that its smart pointer gives up on return.
  IUnknown* found = nullptr;
  CComPtr<IUnknown> made;
  // A null filter makes the search a no-op, so the cases below need no check of their own. The
  // cast works because every COM interface starts with the methods of IUnknown.
  auto find = [&](IBaseFilter* from, const GUID* category, const GUID* type, REFIID iid) {
    if (from) m_builder->FindInterface(category, type, from, iid, reinterpret_cast<void**>(&made));
  };
  switch (ObjType) {
    case zrmmCapture_Object_FilterGraph: found = m_builder->GetGraph(); break;
    case zrmmCapture_Object_VideoCaptureFilter: found = m_videoCaptureFilter; break;
    case zrmmCapture_Object_AudioCaptureFilter: found = m_audioCaptureFilter; break;
    case zrmmCapture_Object_VideoCapturePin:
      if (m_videoCaptureFilter)
        m_builder->FindVideoInterface(m_capturePinCategory, m_videoCaptureFilter, IID_IAMStreamConfig,
                                      reinterpret_cast<void**>(&made));
      break;
    case zrmmCapture_Object_AudioCapturePin: find(m_audioCaptureFilter, m_capturePinCategory, &MEDIATYPE_Audio, IID_IAMStreamConfig); break;
    case zrmmCapture_Object_VideoPreviewPin:
      if (m_videoCaptureFilter)
        m_builder->FindVideoInterface(&PIN_CATEGORY_PREVIEW, m_videoCaptureFilter, IID_IAMStreamConfig,
                                      reinterpret_cast<void**>(&made));
      break;
    case zrmmCapture_Object_AudioPreviewPin: find(m_audioCaptureFilter, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio, IID_IAMStreamConfig); break;
    case zrmmCapture_Object_TVTuner: find(m_videoCaptureFilter, nullptr, nullptr, IID_IAMTVTuner); break;
    case zrmmCapture_Object_TVAudio: find(m_audioCaptureFilter, m_capturePinCategory, &MEDIATYPE_Audio, IID_IAMTVAudio); break;
    case zrmmCapture_Object_VideoCrossbar: find(m_videoCaptureFilter, nullptr, nullptr, IID_IAMCrossbar); break;
    case zrmmCapture_Object_AudioCrossbar: {
      // There is no direct way to the audio crossbar: the video crossbar is found first, and a
      // second search goes upstream from the filter it belongs to.
      CComPtr<IAMCrossbar> video;
      find(m_videoCaptureFilter, nullptr, nullptr, IID_IAMCrossbar);
      if (made) {
        made->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&video));
        // The variable has to be empty before the second search writes to it. Otherwise the first
        // reference would leak, or the video crossbar would be returned as the audio one when that
        // search finds nothing.
        made.Release();
        CComQIPtr<IBaseFilter> crossbarFilter(video);
        // If the crossbar interface does not lead to a filter directly, it may sit on a pin, and
        // then the pin's owner is used. If neither works, the null filter makes the search below
        // do nothing.
        if (!crossbarFilter) {
          CComQIPtr<IPin> pin(video);
          if (pin) m_builder->GetPinFilter(pin, &crossbarFilter);
        }
        find(crossbarFilter, &LOOK_UPSTREAM_ONLY, nullptr, IID_IAMCrossbar);
      }
      break;
    }
    case zrmmCapture_Object_VideoCompressor: found = m_videoCompressor; break;
    case zrmmCapture_Object_AudioCompressor: found = m_audioCompressor; break;
    case zrmmCapture_Object_TargetFilter: found = m_targetFilter; break;
    case zrmmCapture_Object_VideoRenderer: find(m_videoCaptureFilter, nullptr, nullptr, IID_IVideoWindow); break;
    case zrmmCapture_Object_AudioRenderer:
      // The sound may be rendered from the video device's audio or from a separate audio device,
      // so the second is searched when the first yields nothing.
      find(m_videoCaptureFilter, nullptr, nullptr, IID_IBasicAudio);
      if (!made) find(m_audioCaptureFilter, nullptr, nullptr, IID_IBasicAudio);
      break;
    case zrmmCapture_Object_VideoDecompressor:
    case zrmmCapture_Object_AudioDecompressor: {
      CComPtr<IBaseFilter> filter;
      m_builder->FindFilter(ObjType == zrmmCapture_Object_VideoDecompressor ? &MEDIATYPE_Video : &MEDIATYPE_Audio,
                            &filter, nullptr);
      made = filter;
      break;
    }
    case zrmmCapture_Object_Splitter: {
      CComPtr<IBaseFilter> filter;
      m_builder->FindSplitterFilter(&filter);
      made = filter;
      break;
    }
    case zrmmCapture_Object_VideoCompressorOutputPin:
    case zrmmCapture_Object_AudioCompressorOutputPin: {
      IBaseFilter* c = ObjType == zrmmCapture_Object_VideoCompressorOutputPin ? m_videoCompressor : m_audioCompressor;
      CComPtr<IPin> pin;
      if (c) m_builder->FindPin(c, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &pin);
      made = pin;
      break;
    }
    case zrmmCapture_Object_Sink: found = m_sink; break;
    case zrmmCapture_Object_TargetAVMux: found = m_targetAVMux; break;
    case zrmmCapture_Object_TargetVideoCompressor: found = m_targetVideoCompressor; break;
    case zrmmCapture_Object_TargetAudioCompressor: found = m_targetAudioCompressor; break;
    default:
      // Numbers from 256 to 1279 address processors: the quotient by 256, less one, picks the list
      // and the remainder the item. For example 515 gives 515 / 256 - 1 = 1, the selected video
      // processors, and item 3.
      if (ObjType >= 256 && ObjType < 1280) {
        CzrmmProcessors* lists[] = {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors, m_prevVideoProcessors};
        CComPtr<CzrmmProcessor> item;
        // Attach takes over the reference that GetItemAt returns, without adding another.
        item.Attach(lists[ObjType / 256 - 1]->GetItemAt(ObjType % 256));
        if (item && item->m_pFilter) found = item->m_pFilter;
      }
      break;
  }
  if (!found) found = made;
  if (!found) return Error(E_NOINTERFACE);
  // Asking for IUnknown gives the caller a reference of its own and the object's identity pointer,
  // so two results can be compared to see whether they are the same object.
  HRESULT hr = found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::GetSubObjectDispatch(LONG ObjType, IDispatch** ppObject) {
  return zrmm::SubObjectDispatch(this, ObjType, ppObject);
}

STDMETHODIMP CzrmmCapture::GetWrappedObject(IUnknown** ppObject) {
  return zrmm::GraphAsUnknown(m_builder, ppObject);
}

STDMETHODIMP CzrmmCapture::SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CzrmmCapture::InterfaceSupportsErrorInfo(REFIID riid) {
  // Clients consult this list before they trust the error information set by Error. A further
  // interface version has to be added here, or its callers will not see the error texts.
  return zrmm::SupportsErrorInfo(riid, {&__uuidof(IzrmmCapture), &__uuidof(IzrmmCapture1), &__uuidof(IzrmmCapture2),
                                        &__uuidof(IzrmmCapture3), &__uuidof(IzrmmCapture4), &__uuidof(IzrmmCapture5),
                                        &__uuidof(IzrmmCapture6), &__uuidof(IzrmmCapture7), &__uuidof(IzrmmCapture8),
                                        &__uuidof(IzrmmCapture9)});
}

STDMETHODIMP CzrmmCapture::IsPreviewTapSupported(LONG Source, LONG Tap, VARIANT_BOOL* pSupported) {
  ZRMM_NULL_CHECK(pSupported);
  *pSupported = VARIANT_FALSE;
  if (ULONG(Tap) > 2) return S_OK;
  // A negative source stands for the current preview source. The result is checked again, because
  // the stored value is not limited by its setter here.
  if (Source < 0) Source = m_previewSource;
  if (Source < 0 || Source > 2) return S_OK;
  if (Source == zrmmCapture_Preview_VideoAndAudio || Source == zrmmCapture_Preview_Video) {
    if (m_videoCaptureFilter) {
      CComPtr<IPin> port;
      // A device with a video port pin supports just tap 0: for taps 1 and 2 the answer stays
      // false, for the video source and for both streams together.
      if (Tap > 0 &&
          SUCCEEDED(m_builder->FindPin(m_videoCaptureFilter, PINDIR_OUTPUT, &PIN_CATEGORY_VIDEOPORT, nullptr, FALSE, 0, &port)) &&
          port)
        return S_OK;
    } else if (Source == zrmmCapture_Preview_Video) {
      return S_OK;
    }
    // A video source is fully answered here. For video and audio together the audio test below
    // decides as well, so both must be able to support the tap.
    if (Source == zrmmCapture_Preview_Video) {
      *pSupported = VARIANT_TRUE;
      return S_OK;
    }
  }
  // Audio can come from a device of its own, or from a video device whose interleaved stream
  // carries it, provided that the use of the video device's audio is switched on.
  if (m_audioCaptureFilter) *pSupported = VARIANT_TRUE;
  else if (m_videoCaptureFilter && m_useVideoDeviceAudio &&
           m_builder->HasOutputPin(m_videoCaptureFilter, m_capturePinCategory, &MEDIATYPE_Interleaved) == S_OK)
    *pSupported = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_VideoCaptureStreamType(BSTR* pVal) {
  ZRMM_NULL_CHECK(pVal);
  *pVal = nullptr;
  // GUID_NULL remains when there is no video device or none of its pins match, so the caller gets
  // the text of the null GUID and not an error.
  const GUID* type = &GUID_NULL;
  if (m_videoCaptureFilter) {
    // These kinds deliver their recording through m_streamPin, so their type is fixed without
    // asking the pins.
    if (m_videoDeviceKind >= 5 && m_videoDeviceKind <= 9) {
      type = &MEDIATYPE_Stream;
    } else if (m_videoDeviceKind == 10) {
      // Kind 10 delivers plain video unless its current format is an MPEG subtype. These are the
      // same two subtypes for which ReadyDvcTarget picks a multiplexer of its own.
      type = &MEDIATYPE_Video;
      AM_MEDIA_TYPE* mt = nullptr;
      if (m_videoStreamConfig && SUCCEEDED(m_videoStreamConfig->GetFormat(&mt)) && mt) {
        if (IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG2_VIDEO) || IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Payload))
          type = &MEDIATYPE_Stream;
        DeleteMediaType(mt);
      }
    } else if (m_builder->HasOutputPin(m_videoCaptureFilter, m_capturePinCategory, &MEDIATYPE_Interleaved) == S_OK) {
      // An interleaved pin is asked for first, because it carries video and audio together. It
      // counts as plain video when the device's audio is not wanted.
      type = m_useVideoDeviceAudio ? &MEDIATYPE_Interleaved : &MEDIATYPE_Video;
    } else if (m_builder->HasOutputPin(m_videoCaptureFilter, m_capturePinCategory, &MEDIATYPE_Video) == S_OK) {
      type = &MEDIATYPE_Video;
    } else if (m_builder->HasOutputPin(m_videoCaptureFilter, m_capturePinCategory, &MEDIATYPE_Stream) == S_OK) {
      type = &MEDIATYPE_Stream;
    }
  }
  HRESULT hr = GuidToBstr(*type, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- targets ----

ZRMM_CAPTURE_GETTER(TargetType, LONG, m_targetType)

STDMETHODIMP CzrmmCapture::put_TargetType(LONG newVal) {
  // A target cannot be exchanged under a running capture. The setters below share the sequence:
  // clear the device selection, reset the old target, store the new one, then rebuild the graph
  // for preview.
  if (Capturing()) return Error(VFW_E_WRONG_STATE);
  if (newVal == m_targetType) return S_OK;
  m_targetDevices->SetSelection(nullptr);
  ResetTargetInternal();
  m_targetType = newVal;
  ResetGraphToPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_TargetFile(BSTR* pVal) {
  ZRMM_NULL_CHECK(pVal);
  *pVal = nullptr;
  // Another target type, or a file target without a name, reads as a null string with S_OK.
  if (m_targetType != zrmmCapture_Target_File || !m_targetName) return S_OK;
  HRESULT hr = zrmm::CopyBstr(m_targetName, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::put_TargetFile(BSTR newVal) {
  // When there is no separate sink, the target filter may write the file itself, and the query on
  // the next line finds out.
  IBaseFilter* sink = m_sink ? m_sink : m_targetFilter;
  CComQIPtr<IFileSinkFilter> fileSink(sink);
  // The quick way needs three things: a file target already, a graph built up to a target, and a
  // filter that accepts a file name. Otherwise the target is replaced as a whole further down.
  if (m_targetType == zrmmCapture_Target_File &&
      (m_graphLevel == CaptureLevel_CaptureTarget || m_graphLevel == CaptureLevel_FramesTarget) && fileSink) {
    // The writer switches to the new file in place, in any state.
    OAFilterState state = State_Stopped;
    // The state is noted so that it can be restored after the change. It starts as Stopped, so a
    // failed query leads to no restart.
    m_builder->GetState(kWaitMs, &state);
    if (state == State_Running) StopGraphAndWait();
    HRESULT hr = fileSink->SetFileName(newVal ? newVal : u"", nullptr);
    if (FAILED(hr)) return Error(hr);
    // The new name is copied before the old one is freed, and both happen after the writer has
    // accepted it, so a refused name leaves the property as it was.
    BSTR copy = nullptr;
    zrmm::CopyBstr(newVal, &copy);
    SysFreeString(m_targetName);
    m_targetName = copy;
    OAFilterState now;
    if (state == State_Running) {
      m_builder->Run();
      m_builder->GetState(kWaitMs, &now);
    } else if (state == State_Paused) {
      m_builder->Pause();
      m_builder->GetState(kWaitMs, &now);
    }
    return hr;
  }
  if (Capturing()) return Error(VFW_E_WRONG_STATE);
  m_targetDevices->SetSelection(nullptr);
  ResetTargetInternal();
  m_targetType = zrmmCapture_Target_File;
  zrmm::CopyBstr(newVal, &m_targetName);
  ResetGraphToPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_TargetArray(VARIANT* pVal) {
  ZRMM_NULL_CHECK(pVal);
  VariantInit(pVal);
  // The type is set even when there is no array, so the caller gets a byte array variant with a
  // null array and not an empty variant.
  pVal->vt = VT_ARRAY | VT_UI1;
  pVal->parray = nullptr;
  if (m_targetType == zrmmCapture_Target_Array && m_targetArray) {
    // The caller receives a copy of its own and may change or destroy it without touching the
    // target.
    HRESULT hr = SafeArrayCopy(m_targetArray, &pVal->parray);
    if (FAILED(hr)) return Error(hr);
  }
  return S_OK;
}

// The array is copied: a caller's array may go away while it is the target.
STDMETHODIMP CzrmmCapture::put_TargetArray(VARIANT newVal) {
  // The type has to match exactly, so arrays of other element types and arrays passed by reference
  // are refused.
  if (newVal.vt != (VT_ARRAY | VT_UI1)) return Error(E_INVALIDARG);
  if (Capturing()) return Error(VFW_E_WRONG_STATE);
  // Copied before anything is reset: if there is not enough memory, the old target is still
  // intact. A null array is accepted and stored as null.
  SAFEARRAY* copy = nullptr;
  if (newVal.parray) {
    HRESULT hr = SafeArrayCopy(newVal.parray, &copy);
    if (FAILED(hr)) return Error(hr);
  }
  m_targetDevices->SetSelection(nullptr);
  ResetTargetInternal();
  m_targetType = zrmmCapture_Target_Array;
  m_targetArray = copy;
  ResetGraphToPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_TargetObject(IUnknown** pVal) {
  ZRMM_NULL_CHECK(pVal);
  *pVal = nullptr;
  if (m_targetType == zrmmCapture_Target_Object && m_targetObject) {
    *pVal = m_targetObject;
    m_targetObject->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CzrmmCapture::put_TargetObject(IUnknown* newVal) {
  if (Capturing()) return Error(VFW_E_WRONG_STATE);
  // The reference is taken before the old target is reset. If the same object is set again,
  // releasing it first could destroy it.
  if (newVal) newVal->AddRef();
  m_targetDevices->SetSelection(nullptr);
  ResetTargetInternal();
  m_targetType = zrmmCapture_Target_Object;
  m_targetObject = newVal;
  ResetGraphToPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::get_TargetStream(IUnknown** pVal) {
  ZRMM_NULL_CHECK(pVal);
  *pVal = nullptr;
  // The stored stream is handed out as IUnknown, with a reference that the query itself adds.
  if (m_targetType == zrmmCapture_Target_Stream && m_targetObject)
    m_targetObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP CzrmmCapture::put_TargetStream(IUnknown* newVal) {
  if (Capturing()) return Error(VFW_E_WRONG_STATE);
  IStream* stream = nullptr;
  // The query's reference is the one that m_targetObject keeps, so no further AddRef follows. As
  // in put_TargetObject it is obtained before the old target goes.
  if (newVal) newVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  m_targetDevices->SetSelection(nullptr);
  ResetTargetInternal();
  m_targetType = zrmmCapture_Target_Stream;
  m_targetObject = stream;
  ResetGraphToPreview();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::ResetTarget() {
  ResetTargetInternal();
  return S_OK;
}

STDMETHODIMP CzrmmCapture::CopyTarget(BSTR FileName, VARIANT_BOOL AllowEscAbort) {
  if (m_targetType != zrmmCapture_Target_File) return Error(E_FAIL);
  CComPtr<ICaptureGraphBuilder2> builder;
  // A builder of its own does the copying, so the capture graph takes no part in it.
  // CopyCaptureFile copies the valid data and leaves out unused space at the end of a preallocated
  // file.
  HRESULT hr = builder.CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = builder->CopyCaptureFile(m_targetName, FileName, AllowEscAbort ? TRUE : FALSE, nullptr);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::AllocTarget(LONG Size) {
  if (m_targetType != zrmmCapture_Target_File) return Error(E_FAIL);
  if (!m_targetName) return Error(E_INVALIDARG);
  // The size is given in megabytes and widened to 64 bits before multiplying. For example 4096
  // gives 4294967296 bytes, which would not fit into 32 bits.
  HRESULT hr = m_builder->AllocCaptureFile(m_targetName, DWORDLONG(Size) * 1048576);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- estimates ----

STDMETHODIMP CzrmmCapture::EstimateOutputBitRate(LONG* pBitRate) {
  ZRMM_NULL_CHECK(pBitRate);
  *pBitRate = 0;
  if (!m_targetFilter) return Error(E_NOTIMPL);
  // While running, the rate is measured from what has been written. If no position or size can be
  // had, the code falls through to the estimate below.
  if (m_state == zrmmCapture_State_Running) {
    LONGLONG position = -1;
    // The multiplexer is asked first and the target filter second, and -1 marks a position not yet
    // known. A filter without seeking of its own is replaced by the nearest one found upstream.
    for (IBaseFilter* f : {m_targetAVMux, m_targetFilter}) {
      if (!f || position >= 0) continue;
      CComQIPtr<IMediaSeeking> seeking(f);
      if (!seeking) m_builder->FindInterfaceUpstreamOfFilter(f, IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
      if (seeking && FAILED(seeking->GetCurrentPosition(&position))) position = -1;
    }
    LONGLONG bytes = 0;
    if (position >= 0 && SUCCEEDED(m_builder->GetSinkOutputSize(m_sink ? m_sink : m_targetFilter, &bytes))) {
      // At position 0 there is nothing to divide by, so any data counts as the highest rate.
      // Otherwise positions count 100 ns units, and 80000000 is 8 bits times 10000000 units per
      // second: 1250000 bytes at position 20000000, or 2 seconds, give 5000000 bits per second.
      if (position == 0) *pBitRate = bytes ? 2147483647 : 0;
      else *pBitRate = LONG(bytes * 80000000 / position);
      return S_OK;
    }
  }
  LONGLONG bits = 0;
  HRESULT hr = m_builder->EstimateBitRate(m_targetAVMux ? m_targetAVMux : m_targetFilter, &bits);
  if (FAILED(hr)) return Error(hr);
  *pBitRate = LONG(bits);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::EstimateOutputSize(double Duration, double* pSize) {
  ZRMM_NULL_CHECK(pSize);
  *pSize = 0;
  LONG rate = 0;
  HRESULT hr = EstimateOutputBitRate(&rate);
  // The inner call has already recorded its error, so the code is passed on as it is and *pSize
  // stays 0.
  if (FAILED(hr)) return hr;
  *pSize = double(LONGLONG(rate * Duration * 0.125));
  return S_OK;
}

// ---- settings ----

STDMETHODIMP CzrmmCapture::SaveSettingsToStream(IUnknown* TargetStream, LONG Flags) {
  // The rewind flag goes to the stream helper and the full flags to the writer, which picks the
  // parts to save. The loading counterpart is built the same way.
  HRESULT hr = zrmm::WithSettingsStream(TargetStream, Flags & zrmmCapture_Settings_Rewind,
                                        [&](CSerialize& s) { return SaveSettingsXml(s, Flags); });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::SaveSettingsToFile(BSTR TargetFile, LONG Flags) {
  // The second argument is true for saving; LoadSettingsFromFile passes false.
  HRESULT hr = zrmm::WithSettingsFile(TargetFile, true, [&](CSerialize& s) { return SaveSettingsXml(s, Flags); });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::LoadSettingsFromStream(IUnknown* sourcestream, LONG Flags) {
  HRESULT hr = zrmm::WithSettingsStream(sourcestream, Flags & zrmmCapture_Settings_Rewind,
                                        [&](CSerialize& s) { return LoadSettingsXml(s, Flags); });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::LoadSettingsFromFile(BSTR sourcefile, LONG Flags) {
  HRESULT hr = zrmm::WithSettingsFile(sourcefile, false, [&](CSerialize& s) { return LoadSettingsXml(s, Flags); });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::CanSaveObjectSettings(LONG Flags, VARIANT_BOOL* pCan) {
  ZRMM_NULL_CHECK(pCan);
  *pCan = VARIANT_TRUE;
  // A missing object refuses nothing. Any result other than 0 counts as a refusal, so S_FALSE does
  // too, although it is a success code.
  auto refuses = [](IUnknown* object) { return object && CanSaveObject(object) != 0; };
  if ((Flags & zrmmCapture_Settings_AudioDevices) && refuses(m_audioCaptureFilter)) *pCan = VARIANT_FALSE;
  if ((Flags & zrmmCapture_Settings_VideoDevices) && *pCan) {
    if (refuses(m_videoCaptureFilter)) *pCan = VARIANT_FALSE;
    // Walks through the object numbers from the TV tuner to the audio crossbar, so the constants
    // in between have to stay consecutive. An object that the device does not have is skipped and
    // is no refusal.
    for (LONG type = zrmmCapture_Object_TVTuner; *pCan && type <= zrmmCapture_Object_AudioCrossbar; ++type) {
      CComPtr<IUnknown> sub;
      if (SUCCEEDED(GetSubObject(type, &sub)) && refuses(sub)) *pCan = VARIANT_FALSE;
    }
    // GetSubObject records an error for each missing object. These are expected here and are
    // cleared, so the caller does not find a stale error after a successful call.
    SetErrorInfo(0, nullptr);
  }
  for (auto [flag, list] : {std::pair{zrmmCapture_Settings_AudioProcessors, m_selAudioProcessors},
                            std::pair{zrmmCapture_Settings_VideoProcessors, m_selVideoProcessors}})
    if ((Flags & flag) && *pCan)
      for (CzrmmProcessor* item = list->m_pFirst; item && *pCan; item = item->m_pNext)
        if (refuses(item->m_pFilter)) *pCan = VARIANT_FALSE;
  // The compressors are checked even after an earlier refusal; the answer can just change from
  // true to false, so the order does no harm.
  if ((Flags & zrmmCapture_Settings_AudioCompressors) && refuses(m_audioCompressor)) *pCan = VARIANT_FALSE;
  if ((Flags & zrmmCapture_Settings_VideoCompressors) && refuses(m_videoCompressor)) *pCan = VARIANT_FALSE;
  return S_OK;
}
