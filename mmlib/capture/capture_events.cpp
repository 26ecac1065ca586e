// The capture object's graph events, its 33 ms capture timer (progress, automatic frames, time
// limit) and the capture statistics.
#include "capture/capture.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/trace.h"

// Handles what happens around a running capture. OnEventsBegin clears the caller's state flag,
// OnMediaEvent sets it when a capture aborts, and OnEventsEnd restarts the preview if it is set.
// OnTimer drives progress, automatic frames and the time limit, and acts only in the Running
// state. The statistics work on counter differences: ClearStatistics zeroes the totals,
// TakeCounterBases stores the starting readings and UpdateStatistics adds what came since. The
// bases have to be taken before the first update, or frames from before the capture would count.
HRESULT CzrmmCapture::OnEventsBegin(LONG* pState) {
  if (pState) *pState = 0;
  return S_OK;
}

HRESULT CzrmmCapture::OnEventsEnd(LONG* pState) {
  if (pState && *pState) RestartPreview();
  return S_OK;
}

HRESULT CzrmmCapture::OnMediaEvent(LONG code, LONG_PTR param1, LONG_PTR param2, LONG* pState) {
  if (code != EC_QUALITY_CHANGE && code != EC_CLOCK_CHANGED && code != EC_PAUSED)
    Trace("\nCzrmmCapture::OnMediaEvent(%s, 0x%08X, 0x%08X)", MediaEventName(code), unsigned(param1), unsigned(param2));
  // A filter of a digital receiver's graph found the picture's size: the demultiplexer's video
  // pin takes it.
  if (code == 0xB000 && m_state == zrmmCapture_State_Previewing) {
    ApplyBdaVideoSize(LONG(param1), LONG(param2));
    return 1;
  }
  NotifyMediaEvent(code, LONG(param1), LONG(param2));
  // EC_ERRORABORT carries the failure's HRESULT in param1, which goes to both Error and the
  // notification.
  if (code == EC_ERRORABORT && m_state == zrmmCapture_State_Running) {
    EndCapture();
    if (pState) *pState = 1;
    Error(HRESULT(param1));
    Notify(zrmmCapture_Notify_ErrorAbort, LPARAM(param1));
    UnbuildToStreams();
    RestartPreview();
  }
  return 1;
}

HRESULT CzrmmCapture::OnTimer(UINT_PTR) {
  if (m_state != zrmmCapture_State_Running) return S_OK;
  UpdateStatistics(false);
  Notify(zrmmCapture_Notify_Progress, LPARAM(m_captureTime));
  // The state may have changed during the notification, so it is tested again before a frame is
  // taken.
  if (m_state != zrmmCapture_State_Running) return S_OK;
  DWORD now = m_tick();
  if ((m_mode == zrmmCapture_Mode_AutoFrames || m_mode == zrmmCapture_Mode_AutoFramesAndAudio) &&
      now - m_lastAutoFrame >= m_frameDelay) {
    CaptureFrame();
    m_lastAutoFrame = now;
  }
  if (m_useTimeLimit) {
    // Adds the time since UpdateStatistics read the clock; moving m_lastTick along keeps the next
    // update from counting it twice.
    m_captureTime += now - m_lastTick;
    m_lastTick = now;
    if (m_captureTime >= m_timeLimit) {
      StopCapture();
      RestartPreview();
    }
  }
  return S_OK;
}

void CzrmmCapture::ClearStatistics() {
  // With m_lastTick at 0, an update in the Running state would count the whole tick value as
  // capture time, so a fresh tick has to be stored first.
  m_captureTime = m_lastTick = 0;
  m_droppedBase = m_notDroppedBase = m_droppedTotal = m_notDroppedTotal = 0;
  m_gateCountBase = m_gateCountTotal = 0;
  m_stillCount = 0;
  m_averageFrameSize = m_numDropped = m_numNotDropped = 0;
}

void CzrmmCapture::TakeCounterBases() {
  if (m_mode == zrmmCapture_Mode_Audio) return;
  CComQIPtr<IzrmmSampleGate> gate(m_videoGate);
  LONG count = 0;
  if (gate && SUCCEEDED(gate->GetPassedCount(&count))) m_gateCountBase = count;
  if (m_droppedFrames) {
    if (SUCCEEDED(m_droppedFrames->GetNumDropped(&count))) m_droppedBase = count;
    if (SUCCEEDED(m_droppedFrames->GetNumNotDropped(&count))) m_notDroppedBase = count;
  }
}

void CzrmmCapture::UpdateStatistics(bool reset) {
  if (m_state != zrmmCapture_State_Running) {
    if (reset) m_numDropped = 0;
    return;
  }
  DWORD now = m_tick();
  m_captureTime += now - m_lastTick;
  m_lastTick = now;
  if (m_mode != zrmmCapture_Mode_Audio) {
    CComQIPtr<IzrmmSampleGate> gate(m_videoGate);
    LONG count = 0;
    if (gate && SUCCEEDED(gate->GetPassedCount(&count))) {
      // Only the difference since the last reading is added: base 100 and count 130 add 30, and
      // 130 becomes the base.
      m_gateCountTotal += count - m_gateCountBase;
      m_gateCountBase = count;
    }
    if (m_droppedFrames) {
      if (SUCCEEDED(m_droppedFrames->GetNumDropped(&count))) {
        m_droppedTotal += count - m_droppedBase;
        m_droppedBase = count;
      }
      if (SUCCEEDED(m_droppedFrames->GetNumNotDropped(&count))) {
        m_notDroppedTotal += count - m_notDroppedBase;
        m_notDroppedBase = count;
      }
      LONG average = 0;
      if (SUCCEEDED(m_droppedFrames->GetAverageFrameSize(&average))) m_averageFrameSize = average;
    }
  }
  if (reset) m_numDropped = 0;
  if (m_mode == zrmmCapture_Mode_Audio) {
    m_numDropped = m_numNotDropped = 0;
    return;
  }
  if (m_mode <= zrmmCapture_Mode_Video && !m_videoGate) {
    m_numNotDropped = m_notDroppedTotal;
    m_numDropped = m_droppedTotal;
    return;
  }
  LONG reached = m_mode == zrmmCapture_Mode_Still ? m_stillCount : m_gateCountTotal;
  m_numNotDropped = reached;
  // Frames that did not get as far as the gate or the still count are lost too: 95 not dropped
  // plus 5 dropped, with 90 reached, give 10.
  LONG lost = m_notDroppedTotal + m_droppedTotal - reached;
  if (lost < 0) lost = 0;
  // Keeps the reported loss from shrinking between updates unless a reset clears it.
  m_numDropped = std::max(lost, m_numDropped);
}
