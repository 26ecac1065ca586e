// The core base classes: filters, pins, pin and media-type enumerators, media samples and
// the memory allocator.
#pragma once

#include <strmif.h>
#include <zr_sampledata.h>

#include <atomic>
#include <utility>
#include <vector>

#include "combase.h"
#include "mtype.h"
#include "reftime.h"

class CBaseFilter;
class CBasePin;
class CEnumPins;
class CEnumMediaTypes;
class CBaseAllocator;
class CMediaSample;
struct AMOVIESETUP_FILTER_;

// ---- filters ----
// A filter with pins. State changes go to every connected pin (Active on the way out of
// Stopped, Run when running, Inactive when stopping). The filter's lock (given by the derived
// class) guards state and connections.
class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
  friend class CBasePin;

 public:
  CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
  CBaseFilter(const TCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
  virtual ~CBaseFilter();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;
  // IMediaFilter
  STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  // The pin whose name (QueryId) is Id; VFW_E_NOT_FOUND otherwise.
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  // Keeps the graph without a reference (the graph holds the filter) and its event sink.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;
  // IAMovieSetup: registers the filter of GetSetupData with the filter mapper.
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  // The stream time: the clock's time minus the start time; VFW_E_NO_CLOCK without a clock.
  virtual HRESULT StreamTime(CRefTime& rtStream);
  BOOL IsActive() {
    CAutoLock cObjectLock(m_pLock);
    return m_State != State_Stopped;
  }
  BOOL IsStopped() { return m_State == State_Stopped; }

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  virtual LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

  // Sends an event to the graph (EC_COMPLETE gets this filter as its second parameter);
  // E_NOTIMPL when the filter is not in a graph.
  HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  // Asks the graph to reconnect a pin of this filter (with a type when given).
  HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);
  // Breaks a pin's connection at both ends: through the graph when the filter is in one.
  void DisconnectPin(CBasePin* pPin);
  // The registration data IAMovieSetup uses; none by default.
  virtual const struct AMOVIESETUP_FILTER_* GetSetupData() { return nullptr; }

 protected:
  // Changed under the filter's lock; read without it by streaming threads (pins' IsStopped).
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  IReferenceClock* m_pClock = nullptr;
  CRefTime m_tStart;
  CLSID m_clsid;
  CCritSec* m_pLock;
  WCHAR* m_pName = nullptr;
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  LONG m_PinVersion = 1;
};

// ---- pins ----
// A pin's reference count is its filter's. The filter's lock (or the one given) guards the
// connection; the pin's media type is m_mt while connected.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
           PIN_DIRECTION dir);
  virtual ~CBasePin();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // IPin
  // Connects to pReceivePin: with a fully specified type only that type is tried; otherwise
  // the receiving pin's types are tried, then this pin's (or the reverse with
  // m_bTryMyTypesFirst), each that matches the partial type.
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  // S_OK when CheckMediaType accepts the type, S_FALSE otherwise.
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override = 0;
  STDMETHODIMP EndFlush() override = 0;
  // Remembers the segment (start, stop, rate).
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  // IQualityControl
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* piqc) override;

  BOOL IsConnected() { return m_Connected != nullptr; }
  IPin* GetConnected() { return m_Connected; }
  BOOL IsStopped() { return m_pFilter->m_State == State_Stopped; }
  LPWSTR Name() { return m_pName; }
  BOOL CanReconnectWhenActive() { return m_bCanReconnectWhenActive; }
  void SetReconnectWhenActive(bool bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }
  REFERENCE_TIME CurrentStopTime() { return m_tStop; }
  REFERENCE_TIME CurrentStartTime() { return m_tStart; }
  double CurrentRate() { return m_dRate; }
  // The media type of the connection.
  const CMediaType& CurrentMediaType() { return m_mt; }

  // Called on state changes by the filter.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME tStart);

  // Connection hooks.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // The default refuses a pin of the same direction (VFW_E_INVALID_DIRECTION).
  virtual HRESULT CheckConnect(IPin* pPin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // The pin's preferred types: S_OK with the type at iPosition, VFW_S_NO_MORE_ITEMS past the
  // end, E_INVALIDARG for a negative position; E_UNEXPECTED by default.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
  void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

 protected:
  // Connection steps (the lock is held).
  virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
  virtual HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
  virtual HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT DisconnectInternal();

  WCHAR* m_pName = nullptr;
  IPin* m_Connected = nullptr;
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  std::atomic<bool> m_bRunTimeError{false};  // read by the streaming thread without the lock
  bool m_bCanReconnectWhenActive = false;
  bool m_bTryMyTypesFirst = false;
  CBaseFilter* m_pFilter;
  IQualityControl* m_pQSink = nullptr;
  LONG m_TypeVersion = 1;
  CMediaType m_mt;
  CRefTime m_tStart;
  CRefTime m_tStop = MAX_TIME;
  double m_dRate = 1.0;
};

// ---- enumerators ----
// The filter's pins in index order; VFW_E_ENUM_OUT_OF_SYNC once the pins change, until Reset.
class CEnumPins : public IEnumPins {
 public:
  CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins);
  virtual ~CEnumPins();
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cPins) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;
  STDMETHODIMP Refresh();

 private:
  BOOL AreWeOutOfSync() { return m_pFilter->GetPinVersion() != m_Version; }
  int m_Position = 0;
  int m_PinCount = 0;
  CBaseFilter* m_pFilter;
  LONG m_Version;
  LONG m_cRef = 1;
};

// The pin's preferred types (GetMediaType); out of sync when the pin's type version changes.
class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes);
  virtual ~CEnumMediaTypes();
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cMediaTypes) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  BOOL AreWeOutOfSync() { return m_pPin->GetMediaTypeVersion() != m_Version; }
  int m_Position = 0;
  CBasePin* m_pPin;
  LONG m_Version;
  LONG m_cRef = 1;
};

// ---- output pins ----
// Delivers through the connected pin's IMemInputPin; decides the allocator on connection.
class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  virtual ~CBaseOutputPin();

  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // Asks the input pin for its allocator (then our own CMemAllocator when it has none or the
  // sizes do not suit) and tells the input pin which one is used.
  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                    DWORD dwFlags);
  virtual HRESULT Deliver(IMediaSample* pSample);
  virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  // Commits the allocator.
  HRESULT Active() override;
  // Decommits the allocator (which releases a thread waiting for a buffer).
  HRESULT Inactive() override;
  // Output pins do not receive stream notifications.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};

// ---- input pins ----
class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const TCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  virtual ~CBaseInputPin();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  // Our own CMemAllocator, created on first request.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  // Checks the streaming state and reads the sample's properties into m_SampleProps; a type
  // change the pin does not accept stops the stream with EC_ERRORABORT.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
  // S_OK when delivery downstream may block (or there is no output pin), else S_FALSE.
  STDMETHODIMP ReceiveCanBlock() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

  // S_OK while streaming; S_FALSE while flushing; VFW_E_WRONG_STATE when stopped,
  // VFW_E_RUNTIME_ERROR after a run-time error.
  virtual HRESULT CheckStreaming();
  // Sends a quality message upstream (to the sink when one is set).
  HRESULT PassNotify(Quality& q);
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  BOOL IsReadOnly() { return m_bReadOnly; }
  BOOL IsFlushing() { return m_bFlushing; }
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }
  IMemAllocator* PeekAllocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  BYTE m_bReadOnly = FALSE;
  std::atomic<BYTE> m_bFlushing{FALSE};  // read by the streaming thread without the lock
  AM_SAMPLE2_PROPERTIES m_SampleProps;

 private:
  AM_MEDIA_TYPE* m_pOwnedSampleType = nullptr;
};

// ---- media samples ----
// A buffer of an allocator's pool. Its last Release returns it to the allocator (it is not
// deleted); its flags and attached type are cleared then.
class CMediaSample : public IMediaSample2, public IZrSampleSideData {
 public:
  CMediaSample(const TCHAR* pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr,
               LONG length = 0);
  virtual ~CMediaSample();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  HRESULT SetPointer(BYTE* ptr, LONG cBytes);
  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG lActual) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
  STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;
  // IZrSampleSideData
  STDMETHODIMP SetSideData(REFGUID kind, const BYTE* data, DWORD size) override;
  STDMETHODIMP GetSideData(REFGUID kind, const BYTE** data, DWORD* size) override;

 protected:
  friend class CBaseAllocator;
  friend class CMemAllocator;
  friend class CSampleList;

  enum {
    Sample_SyncPoint = 0x01,
    Sample_Preroll = 0x02,
    Sample_Discontinuity = 0x04,
    Sample_TypeChanged = 0x08,
    Sample_TimeValid = 0x10,
    Sample_MediaTimeValid = 0x20,
    Sample_TimeDiscontinuity = 0x40,
    Sample_StopValid = 0x100,
    Sample_ValidFlags = 0x1FF
  };

  DWORD m_dwFlags = 0;
  DWORD m_dwTypeSpecificFlags = 0;
  LPBYTE m_pBuffer;
  LONG m_lActual;
  LONG m_cbBuffer;
  CBaseAllocator* m_pAllocator;
  CMediaSample* m_pNext = nullptr;
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
  LONGLONG m_MediaStart = 0;
  LONG m_MediaEnd = 0;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
  DWORD m_dwStreamId = AM_STREAM_MEDIA;
  // Side data by kind; rarely more than one.
  std::vector<std::pair<GUID, std::vector<BYTE>>> m_SideData;

 public:
  LONG m_cRef = 0;
};

// The free samples of an allocator, linked through the samples themselves.
class CSampleList {
 public:
  CMediaSample* Head() const { return m_List; }
  CMediaSample* Next(CMediaSample* pSample) const { return pSample->m_pNext; }
  int GetCount() const { return m_nOnList; }
  void Add(CMediaSample* pSample) {
    pSample->m_pNext = m_List;
    m_List = pSample;
    ++m_nOnList;
  }
  CMediaSample* RemoveHead() {
    CMediaSample* p = m_List;
    if (p) {
      m_List = p->m_pNext;
      --m_nOnList;
    }
    return p;
  }
  void Remove(CMediaSample* pSample);

 private:
  CMediaSample* m_List = nullptr;
  int m_nOnList = 0;
};

// ---- allocators ----
// A pool of samples: GetBuffer takes a free one (waiting while none is free, unless
// AM_GBF_NOWAIT), a sample's last Release gives it back. Commit makes the pool (and holds a
// reference on the allocator); Decommit makes GetBuffer fail and frees the pool once every
// sample is back.
class CBaseAllocator : public CUnknown, public IMemAllocatorCallbackTemp, public CCritSec {
 public:
  CBaseAllocator(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent = TRUE,
                 BOOL fEnableReleaseCallback = FALSE);
  virtual ~CBaseAllocator();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;
  STDMETHODIMP SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) override;
  STDMETHODIMP GetFreeCount(LONG* plBuffersFree) override;

  void NotifySample();
  void SetWaiting() { ++m_lWaiting; }
  BOOL IsCommitted() const { return m_bCommitted; }
  // How many samples exist in the pool (free or in use).
  LONG AllocatedCount() const { return m_lAllocated; }

 protected:
  // Makes the samples for the properties: S_OK, S_FALSE when nothing changed since the last
  // time, VFW_E_SIZENOTSET without sizes.
  virtual HRESULT Alloc();
  // Frees the samples on the last decommit.
  virtual void Free() = 0;

  CSampleList m_lFree;
  HANDLE m_hSem = nullptr;
  LONG m_lWaiting = 0;
  LONG m_lCount = 0;
  LONG m_lAllocated = 0;
  LONG m_lSize = 0;
  LONG m_lAlignment = 0;
  LONG m_lPrefix = 0;
  BOOL m_bChanged = FALSE;
  BOOL m_bCommitted = FALSE;
  BOOL m_bDecommitInProgress = FALSE;
  IMemAllocatorNotifyCallbackTemp* m_pNotify = nullptr;
  BOOL m_fEnableReleaseCallback;
};

// Samples in one block of memory. The block stays allocated across Decommit/Commit while the
// properties do not change, so streaming allocates nothing per sample.
class CMemAllocator : public CBaseAllocator {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CMemAllocator(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CMemAllocator();

  // Validates the request (alignment a power of two, sizes not negative) and rounds each
  // buffer with its prefix up to the alignment.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;
  void ReallyFree();

  LPBYTE m_pBuffer = nullptr;
};

// A new CMemAllocator with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator);
// A new position pass-through over pPin (aggregated by pAgg), for filters that answer
// IMediaSeeking / IMediaPosition by asking upstream. With bRenderer the pass-through also keeps
// the media time of the last rendered sample.
HRESULT CreatePosPassThru(LPUNKNOWN pAgg, BOOL bRenderer, IPin* pPin, IUnknown** ppPassThru);
