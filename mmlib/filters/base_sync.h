// CBaseSyncFilter: the base of the synchronisers. It waits for each sample's time on the graph
// clock (only the library's sync clock makes it wait), drops what comes before the first usable
// sample or after the stop time, repairs discontinuity and sync-point flags and shifts sample
// times by the clock's offset. In copy mode (the video synchroniser) it converts each sample into
// a new output buffer; otherwise samples pass in place.
#pragma once

#include <atomic>
#include <memory>

#include "filters/sync_filters.h"

class CBaseSyncFilter;

class CBaseSyncInputPin : public CTransInPlaceInputPin {
 public:
  CBaseSyncInputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name);
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // The streaming calls, marked for Close: it must not end the stream while one of them
  // delivers downstream.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 protected:
  CBaseSyncFilter* sync_;
};

class CBaseSyncOutputPin : public CTransInPlaceOutputPin {
 public:
  CBaseSyncOutputPin(const TCHAR* object, CBaseSyncFilter* filter, HRESULT* phr, LPCWSTR name);
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;

 protected:
  CBaseSyncFilter* sync_;
};

class CBaseSyncFilter : public CTransInPlaceFilter, public CFilterInfoImpl, public IzrmmBaseSync {
 public:
  CBaseSyncFilter(const TCHAR* object, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr, LPCWSTR displayName,
                  BOOL inPlace, BOOL align);
  ~CBaseSyncFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;

  // IzrmmBaseSync
  STDMETHODIMP Close() override;
  STDMETHODIMP SetStartTime(LONGLONG start) override;
  STDMETHODIMP GetStartTime(LONGLONG* start) override;
  STDMETHODIMP SetStopTime(LONGLONG stop) override;
  STDMETHODIMP GetStopTime(LONGLONG* stop) override;

  // Transform operations, in the base class's order.
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* pmt) override;
  HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT Transform(IMediaSample* pSample) override;

  // Added operations.
  virtual HRESULT OnEndOfStream();
  // 1 drops the sample.
  virtual HRESULT PrepareSample(IMediaSample* pSample);
  // 1 when the stop time ended the stream.
  virtual HRESULT CheckStopTime(IMediaSample* pSample);
  // The clock's offset on the stream's frame grid.
  virtual LONGLONG RoundTimeOffset(LONGLONG offset);

  BOOL InPlace() const { return inPlace_; }
  CTransformInputPin* Input() const { return m_pInput; }
  CTransformOutputPin* Output() const { return m_pOutput; }
  CCritSec* ReceiveLock() { return &m_csReceive; }

  // Around each streaming call into the filter: a Close that comes while the streaming thread is
  // inside one (possibly waiting for a downstream buffer) is left to that thread to finish.
  void EnterStreamingCall();
  void LeaveStreamingCall();

 protected:
  // The graph clock's sync interface (with a reference), or none.
  IzrmmBaseSyncClock* SyncClock();
  void KeepStreamClock(IReferenceClock* clock);
  HRESULT WaitForSampleTime(IMediaSample* pSample);
  // Delivers a sample being processed; while downstream holds it, the clock may run on.
  HRESULT DeliverDownstream(IMediaSample* pSample);
  BOOL Ended() const { return ended_; }

  // Set by the streaming thread or Close, cleared by a stop; read unlocked by a new segment.
  std::atomic<BOOL> ended_{FALSE};
  HSYNCSTREAM registration_ = nullptr;
  IReferenceClock* streamClock_ = nullptr;  // the graph clock while streaming
  bool holdingClock_ = false;  // the streaming thread holds the clock for a sample
  std::atomic<LONGLONG> startTime_{-1};  // set by the application while samples flow
  std::atomic<LONGLONG> stopTime_{-1};
  const BOOL inPlace_;
  const BOOL align_;
  BOOL waitingForFirst_ = FALSE;
  BOOL discontinuityPending_ = FALSE;
  BOOL temporalCompression_ = FALSE;
  BOOL pcmTiming_ = FALSE;
  LONGLONG pcmScale_ = 10000000;
  LONGLONG pcmBytesPerSecond_ = 0;
  REFERENCE_TIME streamStart_ = 0;  // clock time at the start of streaming
  std::atomic<bool> stopping_{false};  // a state change is stopping the stream
  CCritSec closeLock_;               // taken before the receive lock, never after it
  int streamingCalls_ = 0;           // streaming calls in progress (under closeLock_)
  std::atomic<bool> closePending_{false};  // Close came during one: end the stream when it returns
  CAMEvent wake_;                   // the clock's advise, or a stop
  std::unique_ptr<CPosPassThru> seeking_;
};

// The media type a sample carries (S_OK), S_FALSE when none.
HRESULT GetAttachedMediaType(IMediaSample* pSample, CMediaType* pmt);
