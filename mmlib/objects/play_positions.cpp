// The playback object's positions, selection, tracking scale (0 to 10000), frame stepping and
// rate.
#include <algorithm>
#include <cmath>

#include "objects/object_slots.h"
#include "objects/play.h"

namespace {

constexpr LONG kTrackingScale = 10000;
// Slack when deciding whether a selection end lies at the media end. With a duration of 10.0, an
// end of 9.99995 still counts as the media end, while 9.5 does not.
constexpr double kEndSlack = 0.0001;

// A fresh position record: nothing known, the end not yet available.
GraphPositionInfo NewRecord() {
  // The value initialisation leaves rangeStart at 0, so a duration of -1 lies below it.
  // PositionToTracking and CheckSeekingCapabilities use exactly that comparison to see that the
  // duration still has to be fetched; a 0 here would pass for a known, empty medium.
  GraphPositionInfo info{};
  info.duration = -1.0;
  return info;
}

}  // namespace

// ---- tracking ----

HRESULT CzrmmPlay::PositionToTracking(double position, GraphPositionInfo* record, bool againstEnd, LONG* tracking) {
  // Two scales are in use. Against the end, position 30 with a converted end of 120 gives 2500.
  // Otherwise the position is measured inside the range, so 130 in a range of 100 to 160 gives
  // 5000. Without a caller's record the position is read here first.
  GraphPositionInfo own = NewRecord();
  if (!record) {
    HRESULT hr = m_builder->GetMediaPosition(&own);
    if (FAILED(hr)) return hr;
    record = &own;
  }
  if (record->duration < record->rangeStart) {
    HRESULT hr = m_builder->GetMediaDuration(record);
    if (FAILED(hr)) return hr;
  }
  // The quotient is clamped and then truncated, not rounded: 59.999 of 60 gives 9999, so 10000 is
  // reported only at the end or past it.
  double value = 0;
  if (againstEnd) {
    double end = m_builder->ConvertDvrPosition(record->duration);
    value = end > 0 ? position * kTrackingScale / end : 0;
  } else {
    double length = record->duration - record->rangeStart;
    value = length > 0 ? (position - record->rangeStart) * kTrackingScale / length : 0;
  }
  // A medium without length (nothing known yet, or an empty file) stands at 0.
  if (!std::isfinite(value)) value = 0;
  *tracking = LONG(std::clamp(value, 0.0, double(kTrackingScale)));
  return S_OK;
}

// The inverse of PositionToTracking. Tracking 2500 of a duration of 120 gives 30; on a DVR graph
// with a range of 100 to 160, 5000 gives 130. Input outside the scale is clamped, so 12000 acts
// like 10000.
HRESULT CzrmmPlay::TrackingToPosition(LONG tracking, double* position) {
  GraphPositionInfo info = NewRecord();
  HRESULT hr = m_builder->GetMediaDuration(&info);
  if (FAILED(hr)) return hr;
  tracking = std::clamp(tracking, LONG(0), kTrackingScale);
  if (m_builder->IsDvrGraph() != S_OK)
    *position = tracking * info.duration / kTrackingScale;
  else
    *position = info.rangeStart + (info.duration - info.rangeStart) * tracking / kTrackingScale;
  return S_OK;
}

// Compares a fresh reading with the last stored one, so repeated calls at the same place send
// nothing. A position that cannot be read counts as 0.
void CzrmmPlay::UpdateTrackingPosition(bool notify) {
  m_builder->ResetDvrSource();
  LONG value = 0;
  if (FAILED(get_CurrentTrackingPosition(&value))) value = 0;
  SetErrorInfo(0, nullptr);  // a failed read is not the caller's error
  if (value == m_lastTracking) return;
  // Stored before the notification goes out: the window may call back into this object while
  // handling it, and the comparison above must then already see the new value. It is stored even
  // when notify is false.
  m_lastTracking = value;
  if (notify) Notify(zrmmPlay_Notify_TrackingPositionChanged, LPARAM(value));
}

// Unlike the position, a selection that cannot be read leaves the stored pair as it was and sends
// nothing.
void CzrmmPlay::UpdateTrackingSelection(bool notify) {
  LONG start = 0, end = 0;
  bool read = SUCCEEDED(get_TrackingSelectionStart(&start)) && SUCCEEDED(get_TrackingSelectionEnd(&end));
  SetErrorInfo(0, nullptr);
  if (!read || (start == m_lastSelectionStart && end == m_lastSelectionEnd)) return;
  m_lastSelectionStart = start;
  m_lastSelectionEnd = end;
  // Both values are at most 10000 and so fit in 16 bits each. A start of 2500 and an end of 7500
  // travel as (7500 << 16) | 2500 = 491522500.
  if (notify) Notify(zrmmPlay_Notify_TrackingSelectionChanged, LPARAM((DWORD(end) << 16) | (DWORD(start) & 0xFFFF)));
}

STDMETHODIMP CzrmmPlay::get_CurrentTrackingPosition(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  GraphPositionInfo info = NewRecord();
  HRESULT hr = m_builder->GetMediaPosition(&info);
  if (SUCCEEDED(hr)) {
    // Passing the record along keeps position and duration from the same reading. A DVR graph is
    // measured by dvrPosition within its range, other graphs by position against the end.
    hr = m_builder->IsDvrGraph() != S_OK ? PositionToTracking(info.position, &info, true, pVal)
                                         : PositionToTracking(info.dvrPosition, &info, false, pVal);
  }
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmPlay::put_CurrentTrackingPosition(LONG newVal) {
  AwaitBuild();
  if (SourceIsUnseekable()) return Error(E_NOTIMPL);
  double position = 0;
  HRESULT hr = TrackingToPosition(newVal, &position);
  if (SUCCEEDED(hr)) hr = m_builder->SetMediaPosition(position, FALSE);
  // A stopped graph is cued after the seek. If the cue fails the call reports failure, although
  // the seek itself has been made.
  if (SUCCEEDED(hr) && m_state == zrmmPlay_State_Stopped) hr = CueFirstFrame();
  if (FAILED(hr)) return Error(hr);
  m_builder->ResetDvrSource();
  // Remembers where the seek really landed, so the next UpdateTrackingPosition does not notify the
  // caller of its own move.
  LONG value = 0;
  if (SUCCEEDED(get_CurrentTrackingPosition(&value))) m_lastTracking = value;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_TrackingSelectionStart(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  double start = 0;
  HRESULT hr = get_SelectionStart(&start);
  if (SUCCEEDED(hr)) hr = PositionToTracking(start, nullptr, true, pVal);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmPlay::get_TrackingSelectionEnd(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  double end = 0;
  HRESULT hr = get_SelectionEnd(&end);
  // get_SelectionEnd has already put its failure through Error, so the code is handed on as it is.
  if (FAILED(hr)) return hr;
  hr = PositionToTracking(end, nullptr, true, pVal);
  return FAILED(hr) ? Error(hr) : S_OK;
}

// ---- position ----

HRESULT CzrmmPlay::SetPosition(double seconds, BOOL dvrFlag) {
  // Returns plain codes; the public callers put them through Error.
  if (SourceIsUnseekable()) return E_NOTIMPL;
  // When stopped, the cue comes first and its state change is awaited before the seek. A cue that
  // fails does not prevent the seek.
  if (m_state == zrmmPlay_State_Stopped && SUCCEEDED(CueFirstFrame())) WaitForState();
  HRESULT hr = m_builder->SetMediaPosition(seconds, dvrFlag);
  if (FAILED(hr)) return hr;
  UpdateTrackingPosition(true);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_CurrentPosition(double* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  GraphPositionInfo info = NewRecord();
  // The record starts with position 0, so that is what the caller gets if the read fails before
  // filling it in.
  HRESULT hr = m_builder->GetMediaPosition(&info);
  *pVal = info.position;
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_CurrentPosition(double newVal) {
  AwaitBuild();
  HRESULT hr = SetPosition(newVal, TRUE);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_Duration(double* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  HRESULT hr = m_builder->GetDuration(pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- selection ----

STDMETHODIMP CzrmmPlay::get_SelectionStart(double* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = m_selectionStart;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_SelectionStart(double newVal) {
  AwaitBuild();
  if (SourceIsUnseekable() || SourceIsDvdNavigator()) return Error(E_NOTIMPL);
  // Setting the start also moves playback there. The seek goes first, so a position the graph
  // refuses returns before the selection is touched.
  HRESULT hr = m_builder->SetMediaPosition(newVal, TRUE);
  if (FAILED(hr)) return Error(hr);
  HRESULT cue = m_state == zrmmPlay_State_Stopped ? CueFirstFrame() : S_OK;
  // Needed even after a failed cue, because the seek has already moved the position. Both updates
  // clear the error info and so must come before Error below.
  UpdateTrackingPosition(true);
  if (SUCCEEDED(cue)) m_selectionStart = newVal;
  UpdateTrackingSelection(true);
  // A cue that failed left the selection start as it was: the call did not do what it was asked.
  return FAILED(cue) ? Error(cue) : S_OK;
}

STDMETHODIMP CzrmmPlay::get_SelectionEnd(double* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  // A negative m_selectionEnd means that no end has been set. In that case, and for a DVD
  // navigator, the answer is the graph's stop time or, failing that, the duration.
  if (!SourceIsDvdNavigator() && m_selectionEnd >= 0) {
    *pVal = m_selectionEnd;
    return S_OK;
  }
  HRESULT hr = m_builder->GetStopTime(pVal);
  if (FAILED(hr)) hr = m_builder->GetDuration(pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_SelectionEnd(double newVal) {
  AwaitBuild();
  if (SourceIsUnseekable() || SourceIsDvdNavigator()) return Error(E_NOTIMPL);
  bool running = m_state == zrmmPlay_State_Running;
  GraphPositionInfo before = NewRecord();
  // Read before the stop time changes, so that the test at the end compares against where playback
  // stood when the call came in.
  if (running) m_builder->GetCurrentPosition(&before);
  HRESULT hr = m_builder->SetStopTime(newVal);
  if (SUCCEEDED(hr)) {
    m_selectionEnd = newVal;
    // The end is taken to be the media end unless a duration can be read and lies beyond it by
    // more than the slack.
    m_selectionEndAtMediaEnd = TRUE;
    double duration = 0;
    if (SUCCEEDED(m_builder->GetDuration(&duration)) && duration - kEndSlack > newVal) m_selectionEndAtMediaEnd = FALSE;
  }
  // Must run before Error(hr): it clears the thread's error info and would wipe out what Error
  // sets.
  UpdateTrackingSelection(true);
  if (FAILED(hr)) return Error(hr);
  // An end at or behind the playing position finishes playback at once. Playing at 40, a new end
  // of 30 completes, while 50 plays on.
  if (running && !(newVal > before.position)) OnPlaybackComplete();
  return hr;
}

STDMETHODIMP CzrmmPlay::SeekSelectionStart() {
  AwaitBuild();
  double v = 0;
  HRESULT hr = get_SelectionStart(&v);
  return FAILED(hr) ? hr : put_CurrentPosition(v);
}

// With no selection end set, this seeks to the stop time or the duration that get_SelectionEnd
// falls back to.
STDMETHODIMP CzrmmPlay::SeekSelectionEnd() {
  AwaitBuild();
  double v = 0;
  HRESULT hr = get_SelectionEnd(&v);
  return FAILED(hr) ? hr : put_CurrentPosition(v);
}

// put_SelectionStart also seeks, so marking during playback sets the graph back to the position
// just read.
STDMETHODIMP CzrmmPlay::MarkSelectionStart() {
  AwaitBuild();
  double v = 0;
  HRESULT hr = get_CurrentPosition(&v);
  return FAILED(hr) ? hr : put_SelectionStart(v);
}

// While running, put_SelectionEnd reads the position again and normally finds it at or past the
// mark, so marking the end then completes playback.
STDMETHODIMP CzrmmPlay::MarkSelectionEnd() {
  AwaitBuild();
  double v = 0;
  HRESULT hr = get_CurrentPosition(&v);
  return FAILED(hr) ? hr : put_SelectionEnd(v);
}

STDMETHODIMP CzrmmPlay::SeekStart() {
  AwaitBuild();
  return put_CurrentPosition(0.0);
}

STDMETHODIMP CzrmmPlay::SeekEnd() {
  AwaitBuild();
  // On a DVR graph no duration is read; SetPosition gets -1 with the flag off.
  if (m_builder->IsDvrGraph() == S_OK) {
    HRESULT hr = SetPosition(-1.0, FALSE);
    return FAILED(hr) ? Error(hr) : hr;
  }
  double duration = 0;
  HRESULT hr = m_builder->GetDuration(&duration);
  if (FAILED(hr)) return Error(hr);
  return put_CurrentPosition(duration);
}

// ---- frames ----

STDMETHODIMP CzrmmPlay::get_CurrentFramePosition(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  if (!HasRenderedVideo()) return Error(E_NOTIMPL);
  LONGLONG frame = 0;
  HRESULT hr = m_builder->GetCurrentFrame(&frame);
  if (FAILED(hr)) return Error(hr);
  *pVal = LONG(frame);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_CurrentFramePosition(LONG newVal) {
  AwaitBuild();
  if (!HasRenderedVideo() || SourceIsUnseekable()) return Error(E_NOTIMPL);
  HRESULT hr = m_builder->SetCurrentFrame(LONGLONG(newVal));
  if (SUCCEEDED(hr)) {
    // A stopped graph must also be cued, and the cue's result then becomes the result of the call.
    // The tracking position is updated only when that succeeds.
    if (m_state != zrmmPlay_State_Stopped) {
      UpdateTrackingPosition(true);
    } else if (SUCCEEDED(hr = CueFirstFrame())) {
      UpdateTrackingPosition(true);
    }
  }
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_FrameDuration(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  if (!HasRenderedVideo()) return Error(E_NOTIMPL);
  LONGLONG frames = 0;
  HRESULT hr = m_builder->GetFrameDuration(&frames);
  if (FAILED(hr)) return Error(hr);
  *pVal = LONG(frames);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::NextFrame() {
  AwaitBuild();
  LONG frame = 0;
  HRESULT hr = get_CurrentFramePosition(&frame);
  return FAILED(hr) ? hr : put_CurrentFramePosition(frame + 1);
}

// No lower bound is checked here: at frame 0 this asks for frame -1, and SetCurrentFrame decides
// what comes of it.
STDMETHODIMP CzrmmPlay::PreviousFrame() {
  AwaitBuild();
  LONG frame = 0;
  HRESULT hr = get_CurrentFramePosition(&frame);
  return FAILED(hr) ? hr : put_CurrentFramePosition(frame - 1);
}

// ---- capabilities and rate ----

STDMETHODIMP CzrmmPlay::CheckSeekingCapabilities(LONG Mask, LONG* pCaps) {
  AwaitBuild();
  if (!pCaps) return Error(E_POINTER);
  *pCaps = 0;
  if (SourceIsUnseekable()) return S_OK;
  LONG caps = 0;
  if (m_builder->HasDvdNavigator() == S_OK) {
    // UOP bits mark prohibited operations. Seeking is withheld only when both tested bits are set:
    // 33 gives nothing, 1 alone still gives both directions. Frame seeking is not offered for a
    // DVD.
    ULONG uops = 0;
    if (SUCCEEDED(m_builder->DvdGetCurrentUOPS(&uops)) && (!(uops & 1) || !(uops & 32)))
      caps = Mask & (zrmmPlay_Seeking_Forward | zrmmPlay_Seeking_Backward);
    *pCaps = caps;
    return S_OK;
  }
  if ((Mask & zrmmPlay_Seeking_Forward) && m_builder->CanSeekForward() == S_OK) caps |= zrmmPlay_Seeking_Forward;
  if ((Mask & zrmmPlay_Seeking_Backward) && m_builder->CanSeekBackward() == S_OK) caps |= zrmmPlay_Seeking_Backward;
  if ((Mask & (zrmmPlay_Seeking_FrameForward | zrmmPlay_Seeking_FrameBackward)) && HasRenderedVideo() &&
      m_builder->IsUsingTimeFormat(&TIME_FORMAT_FRAME) == S_OK) {
    // One bit per variable, so that the answer for one direction does not depend on the other.
    DWORD forward = AM_SEEKING_CanSeekForwards, backward = AM_SEEKING_CanSeekBackwards;
    if ((Mask & zrmmPlay_Seeking_FrameForward) && m_builder->CheckCapabilities(&forward) == S_OK)
      caps |= zrmmPlay_Seeking_FrameForward;
    if ((Mask & zrmmPlay_Seeking_FrameBackward) && m_builder->CheckCapabilities(&backward) == S_OK)
      caps |= zrmmPlay_Seeking_FrameBackward;
  }
  // From here on, directions with no room left at the current position are taken away again. If
  // the position cannot be read, nothing is offered.
  if (caps) {
    GraphPositionInfo info = NewRecord();
    if (FAILED(m_builder->GetCurrentPosition(&info))) {
      caps = 0;
    } else {
      if (info.position == 0 || (info.rangeStart > 0 && !(info.rangeStart < info.dvrPosition)))
        caps &= ~(zrmmPlay_Seeking_Backward | zrmmPlay_Seeking_FrameBackward);
      if (caps & (zrmmPlay_Seeking_Forward | zrmmPlay_Seeking_FrameForward)) {
        // The position read may leave the duration unknown. If this fetch fails too, the -1 is not
        // above the position and the forward flags are dropped, as they are at 60 of 60.
        if (info.duration < info.rangeStart) m_builder->GetMediaDuration(&info);
        if (!(info.duration > info.position)) caps &= ~(zrmmPlay_Seeking_Forward | zrmmPlay_Seeking_FrameForward);
      }
    }
  }
  *pCaps = caps;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_Rate(double* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_builder->GetRate(pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_Rate(double newVal) {
  AwaitBuild();
  double old = 1.0;
  HRESULT hr = m_builder->GetRate(&old);
  if (FAILED(hr)) return Error(hr);
  hr = m_builder->SetRate(newVal);
  if (FAILED(hr)) {
    // SetRate may have failed partway, so the rate read beforehand is put back.
    m_builder->SetRate(old);
    return Error(hr);
  }
  return hr;
}

// Finds out by trying: sets the rate, reads back what took effect and restores the old one.
// Failures on the way answer false with S_OK.
STDMETHODIMP CzrmmPlay::IsRateSupported(double Rate, VARIANT_BOOL* pResult) {
  AwaitBuild();
  if (!pResult) return Error(E_POINTER);
  *pResult = VARIANT_FALSE;
  double saved = 1.0;
  if (FAILED(m_builder->GetRate(&saved))) return S_OK;
  double actual = 0;
  if (SUCCEEDED(m_builder->SetRate(Rate)) && SUCCEEDED(m_builder->GetRate(&actual))) {
    // The deviation is relative: 2.0 asked and 1.9 obtained is 0.05 off and not supported. For a
    // rate of 0 the absolute value is used, which avoids dividing by zero.
    double d = Rate != 0 ? actual / Rate - 1 : -actual;
    *pResult = zrmm::Bool(std::fabs(d) < 0.000001);
  }
  m_builder->SetRate(saved);
  return S_OK;
}
