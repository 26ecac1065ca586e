// The playback object's states: run, pause and stop, the position timer, automatic rewind,
// looping over the selection, and the graph events.
#include <evcode.h>

#include "graph/trace.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"
#include "objects/play.h"

using zrmm::ReleaseSlot;

namespace {

// A stream error the source recovers from after a rebuild in place.
constexpr HRESULT kRecoverableStreamError = HRESULT(0x80050012);

}  // namespace

// ---- members ----

STDMETHODIMP CzrmmPlay::Run() {
  // While a build is pending, Run, Pause and Stop leave the graph alone and only record whether it
  // should run afterwards. The last call wins, and Pause and Stop leave the same mark.
  if (m_building) {
    m_building->runWhenBuilt = TRUE;
    return S_OK;
  }
  HRESULT hr = RunGraph(true);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::Pause() {
  if (m_building) {
    m_building->runWhenBuilt = FALSE;
    return S_OK;
  }
  HRESULT hr = PausePlayback(true);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::Stop() {
  if (m_building) {
    m_building->runWhenBuilt = FALSE;
    return S_OK;
  }
  HRESULT hr = StopPlayback(S_OK, true, false);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_State(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_state;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_PlayCount(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_playCount;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_PlayCount(LONG newVal) {
  AwaitBuild();
  // A new count starts from zero plays done: set to 3 after two finished plays, it allows three
  // more.
  m_playCount = newVal;
  m_playsDone = 0;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_AutoStart(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = zrmm::Bool(m_autoStart);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_AutoStart(VARIANT_BOOL newVal) {
  m_autoStart = newVal != 0;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_AutoRewind(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = zrmm::Bool(m_autoRewind);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_AutoRewind(VARIANT_BOOL newVal) {
  AwaitBuild();
  m_autoRewind = newVal != 0;
  return S_OK;
}

// ---- the machinery ----

bool CzrmmPlay::CanPlayPastEnd() {
  // Only an exact S_OK counts as yes, so S_FALSE or a failure from the builder means the end is
  // final.
  return m_builder->IsDvrGraph() == S_OK && m_builder->IsSourceStillLoading() == S_OK && m_selectionEndAtMediaEnd;
}

HRESULT CzrmmPlay::RunGraph(bool notify) {
  // An early return here also keeps the owner from getting a second notification for a state it
  // already knows.
  if (m_state == zrmmPlay_State_Running) return S_OK;
  // An ASF source is closed and opened afresh before each run, and this must come before the
  // position is read below.
  if (m_builder->IsAsfSourceFilter(m_source) == S_OK) {
    CloseSource();
    HRESULT hr = OpenSource();
    if (FAILED(hr)) return hr;
  }
  GraphPositionInfo info{};
  info.duration = -1;
  if (SUCCEEDED(m_builder->GetCurrentPosition(&info))) {
    // The tolerance of 0.0001 treats a position just short of the end as the end. With an end of
    // 10.0, position 9.99995 seeks back to the start, while 9.5 plays on from where it is.
    double end = 0;
    if (info.position < m_selectionStart) {
      m_builder->SetCurrentPosition(m_selectionStart);
    } else if (FAILED(get_SelectionEnd(&end)) || (!(end - 0.0001 > info.position) && !CanPlayPastEnd())) {
      Trace("\nCzrmmPlay::RunGraph: Seek back to beginning, because I can't play until the end");
      m_builder->SetCurrentPosition(m_selectionStart);
    }
  }
  // m_state changes only once the graph has accepted the command, so a failed start leaves the old
  // state and sends no notification.
  HRESULT hr = m_builder->PlayGraph();
  if (FAILED(hr)) return hr;
  m_builder->SetTimer(kPositionTimer, 1000);
  LONG old = m_state;
  m_state = zrmmPlay_State_Running;
  if (notify) NotifyStateChanged(old, m_state);
  UpdateTrackingPosition(true);
  return S_OK;
}

// The position timer is not stopped here, so after a run it goes on ticking during the pause.
HRESULT CzrmmPlay::PausePlayback(bool notify) {
  if (m_state == zrmmPlay_State_Paused) return S_OK;
  HRESULT hr = m_builder->PauseGraph();
  if (FAILED(hr)) return hr;
  LONG old = m_state;
  m_state = zrmmPlay_State_Paused;
  m_builder->ResetDvrSource();
  UpdateTrackingPosition(true);
  if (notify) NotifyStateChanged(old, m_state);
  return S_OK;
}

// The error is only reported to the owner's window and does not become the return value. Stopping
// what is already stopped or not ready succeeds without any notification.
HRESULT CzrmmPlay::StopPlayback(HRESULT error, bool notify, bool noRewind) {
  if (m_state == zrmmPlay_State_NotReady || m_state == zrmmPlay_State_Stopped) return S_OK;
  m_reloadAtCompletion = FALSE;
  HRESULT hr = m_builder->StopGraph();
  OAFilterState state = 0;
  // The rewind below needs the stop to have taken effect. If stopping or this query fails, m_state
  // stays as it was.
  if (SUCCEEDED(hr)) hr = m_builder->GetState(kStateWaitMs, &state);
  if (FAILED(hr)) return hr;
  if (m_autoRewind && !noRewind) {
    m_builder->SetMediaPosition(m_selectionStart, TRUE);
    // The picture of the start comes when decoded; stopping does not wait for it.
    CueFirstFrame(false);
  }
  m_builder->KillTimer(kPositionTimer);
  LONG old = m_state;
  m_state = zrmmPlay_State_Stopped;
  UpdateTrackingPosition(true);
  if (notify && m_notifyWindow && IsWindow(m_notifyWindow)) {
    if (FAILED(error)) Notify(zrmmPlay_Notify_Error, LPARAM(error));
    // The Error handler may have changed the state meanwhile.
    if (m_state == zrmmPlay_State_Stopped) NotifyStateChanged(old, m_state);
  }
  return S_OK;
}

void CzrmmPlay::OnPlaybackComplete() {
  if (!Playing()) return;
  UpdateTrackingPosition(true);
  // The state can change during the tracking update, so it is checked again before a play is
  // counted.
  if (!Playing()) return;
  // With a count of 2, the first completion makes m_playsDone 1 and loops; the second makes it 2,
  // resets it and stops. A count of 0 skips the increment and loops without end.
  if (m_playCount != 0 && ++m_playsDone >= m_playCount) {
    m_playsDone = 0;
    StopPlayback(S_OK, true, false);
    return;
  }
  // Looping normally seeks within the running graph; if the seek fails, the graph is stopped and
  // started again.
  if (FAILED(m_builder->SetMediaPosition(m_selectionStart, TRUE))) {
    m_builder->StopGraph();
    m_builder->PlayGraph();
  }
  UpdateTrackingPosition(true);
}

// Rebuilds the graph and resumes without telling the owner, unless that fails. Callers must have
// moved m_state away from former first, or RunGraph and PausePlayback would return at once.
void CzrmmPlay::ReloadInPlace(LONG former) {
  CComPtr<IBaseFilter> splitter;
  m_builder->FindSplitterFilter(&splitter);
  UnbuildGraph(splitter, false);
  HRESULT hr = RenderFileStreams(false);
  // The splitter was kept for reuse; if the new graph did not connect it, it must not stay behind
  // unused.
  if (splitter && m_builder->IsFilterConnected(splitter) != S_OK) m_builder->RemoveFilter(splitter);
  splitter.Release();
  if (SUCCEEDED(hr)) hr = former == zrmmPlay_State_Running ? RunGraph(false) : PausePlayback(false);
  if (FAILED(hr)) {
    m_playsDone = 0;
    Notify(zrmmPlay_Notify_Error, LPARAM(hr));
    if (m_state != former) NotifyStateChanged(former, m_state);
  }
}

// ---- the graph builder's event contract ----

HRESULT CzrmmPlay::OnEventsBegin(LONG*) {
  // The graph's events wait for the build (OnGraphBuilt asks for them again).
  return m_building ? E_PENDING : 0;
}
HRESULT CzrmmPlay::OnEventsEnd(LONG*) { return 0; }

HRESULT CzrmmPlay::OnTimer(UINT_PTR) {
  if (m_building) return 0;
  m_builder->ResetDvrSource();
  UpdateTrackingPosition(true);
  if (m_builder->IsDvrGraph() == S_OK) UpdateTrackingSelection(true);
  return 0;
}

HRESULT CzrmmPlay::OnMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2, LONG*) {
  Trace("\nCzrmmPlay::OnMediaEvent(%s, %d, %d)", MediaEventName(code), int(p1), int(p2));
  // The format error an AVI with DivX or XviD video often ends in after its last frame; before
  // the end it stays an error.
  if (Playing() && zrmm::IsAviEndFormatError(m_builder, code, p1)) {
    // Rewriting the event before anything else sees it makes both the owner and the checks below
    // treat it as a normal completion.
    code = EC_COMPLETE;
    p1 = p2 = 0;
  }
  // The rebuild put off by EC_STREAM_ERROR_STILLPLAYING happens now. This path returns before
  // NotifyMediaEvent and OnPlaybackComplete, so the owner does not see the completion and no play
  // is counted.
  if (m_reloadAtCompletion && code == EC_COMPLETE && Playing()) {
    LONG former = m_state;
    UpdateTrackingPosition(true);
    if (m_state != zrmmPlay_State_Stopped && m_state != zrmmPlay_State_NotReady) {
      m_reloadAtCompletion = FALSE;
      m_builder->StopGraph();
      OAFilterState state = 0;
      m_builder->GetState(kStateWaitMs, &state);
      m_builder->KillTimer(kPositionTimer);
      m_state = zrmmPlay_State_Stopped;
      UpdateTrackingPosition(true);
    }
    ReloadInPlace(former);
    return 1;
  }
  NotifyMediaEvent(code, p1, p2);
  switch (code) {
    case EC_COMPLETE:
    case EC_DVD_PLAYBACK_STOPPED:
      OnPlaybackComplete();
      break;
    case EC_ERRORABORT:
      if (!Playing()) break;
      UpdateTrackingPosition(true);
      if (HRESULT(p1) == kRecoverableStreamError && p2 != 0) {
        LONG former = m_state;
        // No notification and no rewind: the owner should not see a stop, only a failure if the
        // rebuild does not succeed.
        StopPlayback(HRESULT(p1), false, true);
        ReloadInPlace(former);
      } else if (Playing()) {
        m_playsDone = 0;
        StopPlayback(HRESULT(p1), true, false);
      }
      break;
    case EC_STREAM_ERROR_STILLPLAYING:
      if (!Playing()) break;
      UpdateTrackingPosition(true);
      // The graph is still delivering data, so the rebuild waits for the completion event; a stop
      // before then cancels it.
      if (HRESULT(p1) == kRecoverableStreamError && p2 != 0) m_reloadAtCompletion = TRUE;
      break;
    case EC_DVD_STILL_ON:
      m_builder->DvdStillOff();
      break;
    // The disc has no First Play program chain to start with, so title 1 is started explicitly.
    case EC_DVD_NO_FP_PGC:
      if (Playing()) m_builder->DvdPlayTitle(1);
      break;
    default:
      break;
  }
  return 1;
}
