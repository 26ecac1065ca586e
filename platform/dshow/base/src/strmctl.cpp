// CBaseStreamControl.
#include <streams.h>
#include <streams/strmctl.h>

CBaseStreamControl::CBaseStreamControl(HRESULT*) {}

// Only the clock is released, since SetSyncSource() takes a reference. The event sink is held
// without one, so its owner must clear it through SetFilterGraph() before it goes away.
CBaseStreamControl::~CBaseStreamControl() {
  if (m_pRefClock) m_pRefClock->Release();
}

// Each caller holds m_CritSec, so the sink is called with that lock held.
void CBaseStreamControl::Notify(LONG code, DWORD cookie) {
  if (!m_pSink) return;
  // The pin itself (this object is mixed into a pin), without a reference.
  IPin* pin = nullptr;
  if (SUCCEEDED(QueryInterface(IID_IPin, reinterpret_cast<void**>(&pin))) && pin) pin->Release();
  m_pSink->Notify(code, reinterpret_cast<LONG_PTR>(pin), LONG_PTR(cookie));
}

// Null starts the flow at once, MAX_TIME cancels a pending start and leaves the state alone, and
// any other value is a reference time to start at.
STDMETHODIMP CBaseStreamControl::StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) {
  CAutoLock lock(&m_CritSec);
  if (!ptStart) {
    m_tStartTime = MAX_TIME;
    m_StreamState = STREAM_FLOWING;
    Notify(EC_STREAM_CONTROL_STARTED, dwCookie);
    return S_OK;
  }
  if (*ptStart == MAX_TIME) {
    m_tStartTime = MAX_TIME;  // cancelled
    return S_OK;
  }
  m_tStartTime = *ptStart;
  m_dwStartCookie = dwCookie;
  // Samples are discarded from now on until one reaches the start time, even if the stream was
  // flowing before.
  m_StreamState = STREAM_DISCARDING;
  return S_OK;
}

// Takes the same three forms as StartAt(). A stop set for later does not touch the current state,
// so samples go on as before until CheckStreamState() meets one that starts at or after that time.
STDMETHODIMP CBaseStreamControl::StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) {
  CAutoLock lock(&m_CritSec);
  if (!ptStop) {
    m_tStopTime = MAX_TIME;
    m_StreamState = STREAM_DISCARDING;
    Notify(EC_STREAM_CONTROL_STOPPED, dwCookie);
    return S_OK;
  }
  if (*ptStop == MAX_TIME) {
    m_tStopTime = MAX_TIME;  // cancelled
    return S_OK;
  }
  m_tStopTime = *ptStop;
  m_dwStopCookie = dwCookie;
  m_bStopSendExtra = bSendExtra != FALSE;
  // Each new stop time earns its own extra sample.
  m_bStopExtraSent = false;
  return S_OK;
}

STDMETHODIMP CBaseStreamControl::GetInfo(AM_STREAM_INFO* pInfo) {
  CheckPointer(pInfo, E_POINTER);
  CAutoLock lock(&m_CritSec);
  pInfo->tStart = m_tStartTime;
  pInfo->tStop = m_tStopTime;
  pInfo->dwStartCookie = m_dwStartCookie;
  pInfo->dwStopCookie = m_dwStopCookie;
  pInfo->dwFlags = 0;
  if (m_tStartTime != MAX_TIME) pInfo->dwFlags |= AM_STREAM_INFO_START_DEFINED;
  if (m_tStopTime != MAX_TIME) pInfo->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
  if (m_StreamState == STREAM_DISCARDING) pInfo->dwFlags |= AM_STREAM_INFO_DISCARDING;
  if (m_bStopSendExtra) pInfo->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
  return S_OK;
}

void CBaseStreamControl::SetSyncSource(IReferenceClock* pRefClock) {
  CAutoLock lock(&m_CritSec);
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot destroy it.
  if (pRefClock) pRefClock->AddRef();
  if (m_pRefClock) m_pRefClock->Release();
  m_pRefClock = pRefClock;
}

void CBaseStreamControl::SetFilterGraph(IMediaEventSink* pSink) {
  CAutoLock lock(&m_CritSec);
  m_pSink = pSink;
}

void CBaseStreamControl::NotifyFilterState(FILTER_STATE new_state, REFERENCE_TIME tStart) {
  CAutoLock lock(&m_CritSec);
  m_FilterState = new_state;
  // The start time means something only for a run, so pausing keeps the last one.
  if (new_state == State_Running) m_tRunStart = tStart;
}

void CBaseStreamControl::Flushing(BOOL bInProgress) {
  CAutoLock lock(&m_CritSec);
  m_bFlushing = bInProgress != FALSE;
}

// Decides the fate of one sample and moves the state on when a set time is reached. With
// m_tRunStart at 1000, a sample stamped 50 counts as 1050 and triggers a start set for 1040.
// Flushing discards without changing the state.
CBaseStreamControl::StreamControlState CBaseStreamControl::CheckStreamState(IMediaSample* pSample) {
  CAutoLock lock(&m_CritSec);
  if (m_bFlushing) return STREAM_DISCARDING;
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without a time cannot reach a start or stop, so it follows the current state.
  if (!pSample || FAILED(pSample->GetTime(&start, &stop))) return m_StreamState;
  // Start and stop are reference times; a sample's stamps are stream times since the run start.
  start += m_tRunStart;
  if (m_tStartTime != MAX_TIME && start >= m_tStartTime) {
    m_tStartTime = MAX_TIME;
    m_StreamState = STREAM_FLOWING;
    Notify(EC_STREAM_CONTROL_STARTED, m_dwStartCookie);
  }
  // Checked after the start, so a sample past both times sends both events and ends up discarded.
  // Only its start counts: with a stop at 1060, one running from 1050 to 1080 still goes whole.
  if (m_tStopTime != MAX_TIME && start >= m_tStopTime) {
    m_tStopTime = MAX_TIME;
    m_StreamState = STREAM_DISCARDING;
    Notify(EC_STREAM_CONTROL_STOPPED, m_dwStopCookie);
    // With bSendExtra this first sample past the stop still goes.
    if (m_bStopSendExtra && !m_bStopExtraSent) {
      m_bStopExtraSent = true;
      // Just this sample flows; the stored state is already discarding, so the next one is
      // dropped.
      return STREAM_FLOWING;
    }
  }
  return m_StreamState;
}
