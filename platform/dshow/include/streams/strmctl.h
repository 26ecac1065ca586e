// CBaseStreamControl: IAMStreamControl for a pin. StartAt/StopAt give the stream times at which
// the pin starts and stops passing samples; CheckStreamState says, for each sample, whether it
// flows or is discarded, and sends EC_STREAM_CONTROL_STARTED / _STOPPED with the cookies.
// Decisions are made from the samples' time stamps.
#pragma once

#include <strmif.h>

#include "wxutil.h"

class CBaseStreamControl : public IAMStreamControl {
 public:
  enum StreamControlState { STREAM_FLOWING = 0x1000, STREAM_DISCARDING };

  CBaseStreamControl(HRESULT* phr = nullptr);
  virtual ~CBaseStreamControl();

  // ptStart null: start now; MAX_TIME: cancel a pending start.
  STDMETHODIMP StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) override;
  // ptStop null: stop now; MAX_TIME: cancel a pending stop. bSendExtra lets the first sample at
  // or after the stop time through.
  STDMETHODIMP StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) override;
  STDMETHODIMP GetInfo(AM_STREAM_INFO* pInfo) override;

  // Called by the owning pin or filter.
  void SetSyncSource(IReferenceClock* pRefClock);
  void SetFilterGraph(IMediaEventSink* pSink);
  void NotifyFilterState(FILTER_STATE new_state, REFERENCE_TIME tStart = 0);
  void Flushing(BOOL bInProgress);
  StreamControlState CheckStreamState(IMediaSample* pSample);

 private:
  void Notify(LONG code, DWORD cookie);

  CCritSec m_CritSec;
  StreamControlState m_StreamState = STREAM_FLOWING;
  REFERENCE_TIME m_tStartTime = MAX_TIME;
  REFERENCE_TIME m_tStopTime = MAX_TIME;
  DWORD m_dwStartCookie = 0;
  DWORD m_dwStopCookie = 0;
  bool m_bStopSendExtra = false;
  bool m_bStopExtraSent = false;
  IReferenceClock* m_pRefClock = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  FILTER_STATE m_FilterState = State_Stopped;
  REFERENCE_TIME m_tRunStart = 0;
  bool m_bFlushing = false;
};
