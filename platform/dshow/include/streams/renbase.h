// CBaseRenderer: a filter with one input pin that presents each sample at its time on the
// reference clock. While paused it holds the first sample (the state change completes then);
// running, it schedules each sample with the clock and renders it when due; at the end of the
// stream it sends EC_COMPLETE once every sample has been rendered.
#pragma once

#include "amfilter.h"
#include "ctlutil.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);
  STDMETHODIMP QueryId(LPWSTR* Id) override { return AMGetWideString(u"In", Id); }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  // A failure to render (other than while stopping or flushing) stops the stream with
  // EC_ERRORABORT and a final EC_COMPLETE.
  STDMETHODIMP Receive(IMediaSample* pMediaSample) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
 public:
  CBaseRenderer(REFCLSID RenderClass, const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
  virtual ~CBaseRenderer();

  // IMediaSeeking and IMediaPosition through a renderer pass-through over the input pin.
  virtual HRESULT GetMediaPositionInterface(REFIID riid, void** ppv);
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME StartTime) override;
  // VFW_S_STATE_INTERMEDIATE when the state change (a paused renderer waiting for its first
  // sample) did not complete within dwMSecs.
  STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Stream and state hooks.
  virtual HRESULT CompleteStateChange(FILTER_STATE OldState);
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT EndOfStream();
  virtual HRESULT Receive(IMediaSample* pMediaSample);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT CheckMediaType(const CMediaType*) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;

  virtual HRESULT PrepareReceive(IMediaSample* pMediaSample);
  virtual BOOL ScheduleSample(IMediaSample* pMediaSample);
  // S_OK: render now; S_FALSE: schedule at the start time; an error: drop the sample.
  virtual HRESULT GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime);
  virtual HRESULT ShouldDrawSampleNow(IMediaSample* pMediaSample, REFERENCE_TIME* ptrStart, REFERENCE_TIME* ptrEnd);
  virtual HRESULT WaitForRenderTime();
  virtual HRESULT Render(IMediaSample* pMediaSample);
  virtual HRESULT SendEndOfStream();
  virtual HRESULT NotifyEndOfStream();
  virtual HRESULT ResetEndOfStream();
  virtual HRESULT CancelNotification();
  virtual HRESULT ClearPendingSample();
  virtual void OnReceiveFirstSample(IMediaSample*) {}
  virtual void OnRenderStart(IMediaSample* pMediaSample);
  virtual void OnRenderEnd(IMediaSample*) {}
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  virtual void OnWaitStart() {}
  virtual void OnWaitEnd() {}
  virtual void PrepareRender() {}
  virtual BOOL HaveCurrentSample();
  virtual IMediaSample* GetCurrentSample();

  void Ready() { m_evComplete.Set(); }
  void NotReady() { m_evComplete.Reset(); }
  BOOL CheckReady() { return m_evComplete.Check(); }
  BOOL IsEndOfStream() { return m_bEOS; }
  BOOL IsEndOfStreamDelivered() { return m_bEOSDelivered; }
  BOOL IsStreaming() { return m_bStreaming; }
  void SetAbortSignal(BOOL bAbort) { m_bAbort = bAbort; }
  // While a thread can wait in Receive the signal is clear; set, Receive returns at once.
  void SourceThreadCanWait(BOOL bCanWait);
  void WaitForReceiveToComplete();
  FILTER_STATE GetRealState() { return m_State; }
  CCritSec* GetInterfaceLock() { return &m_InterfaceLock; }
  CCritSec* GetRendererLock() { return &m_RendererLock; }

 protected:
  friend class CRendererInputPin;

  CRendererPosPassThru* m_pPosition = nullptr;
  CAMEvent m_RenderEvent;   // the clock says: render now
  CAMEvent m_ThreadSignal;  // state changed: stop waiting
  CAMEvent m_evComplete;    // the state change has completed
  CAMEvent m_evNotInReceive;  // no thread is inside Receive
  BOOL m_bAbort = FALSE;
  BOOL m_bStreaming = FALSE;
  DWORD_PTR m_dwAdvise = 0;
  IMediaSample* m_pMediaSample = nullptr;
  BOOL m_bEOS = FALSE;
  BOOL m_bEOSDelivered = FALSE;
  CRendererInputPin* m_pInputPin = nullptr;
  CCritSec m_InterfaceLock;  // state changes
  CCritSec m_RendererLock;   // the pending sample
  IQualityControl* m_pQSink = nullptr;
  BOOL m_bRepaintStatus = TRUE;
  REFERENCE_TIME m_SignalTime = 0;
  CCritSec m_ObjectCreationLock;
};
