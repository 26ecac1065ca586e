// The sample source filter: each output pin runs a streaming thread that sends downstream what
// the application delivers, and fetches empty buffers from the pin's allocator when asked.
#include <amvideo.h>

#include <cstdio>
#include <vector>

#include "filters/sample_filters.h"

namespace {

constexpr LONG kSourceMinBuffers = 16;
// A stream whose type names no sample size gets buffers of this size (or the picture's).
constexpr LONG kDefaultBufferSize = 256 * 1024;

// Declared ahead because the pin's constructor takes a pointer to the filter, while the filter's
// own methods need the complete pin class.
class CSampleSourceFilter;

// One stream. Application calls and the streaming thread meet in fields guarded by pinLock_:
// DeliverSample parks a sample in pending_, GetSampleBuffer raises bufferRequested_, and
// DoBufferProcessingLoop does the work and signals back. One sample at most is parked, so a fast
// application waits for the thread.
class CSampleOutputPin : public CSourceStream {
 public:
  CSampleOutputPin(HRESULT* phr, CSampleSourceFilter* filter, LPCWSTR name);
  ~CSampleOutputPin() override;

  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The filter's operations on this stream.
  HRESULT GetType(AM_MEDIA_TYPE** ppmt);
  HRESULT SetType(const AM_MEDIA_TYPE* pmt);
  HRESULT GetSampleBuffer(DWORD timeout, IMediaSample** ppSample);
  HRESULT DeliverSample(DWORD timeout, IMediaSample* sample);
  HRESULT DeliverEnd(DWORD timeout);

 protected:
  // The base class requires this method, but the overridden loop below does not call it: samples
  // come from the application already filled.
  HRESULT FillBuffer(IMediaSample*) override { return E_FAIL; }
  HRESULT DoBufferProcessingLoop() override;

 private:
  // Waits for the pending sample to be taken; false when it still is there.
  bool WaitForPending(DWORD timeout);
  void DropHeld();

  // The one type this pin offers and accepts. While its major type is GUID_NULL the pin can't be
  // connected.
  CMediaType type_;
  CCritSec pinLock_;
  // Set by DeliverEnd and cleared by Active, so after the end a stream takes no more samples until
  // the filter is started again.
  bool ended_ = false;
  // Holds a reference of its own, released by the loop after delivery or by DropHeld.
  IMediaSample* pending_ = nullptr;
  bool bufferRequested_ = false;
  // An empty buffer on its way from the loop to GetSampleBuffer, which passes the reference on to
  // its caller.
  IMediaSample* obtained_ = nullptr;
  // All four are auto-reset, so a signal nobody waited for stays behind; the waiting methods
  // therefore reset their event under the lock first and check the fields afterwards.
  CAMEvent bufferReady_, bufferRequest_, consumed_, available_;
};

// The application's side of the streams. Each call looks up its pin under the filter lock and then
// lets the pin do the work, with the lock released wherever the call may block or go through the
// graph.
class CSampleSourceFilter : public CSource, public IzrmmSampleSourceFilter, public CFilterInfoImpl {
 public:
  CSampleSourceFilter(LPUNKNOWN outer, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP GetStreamCount(LONG* pCount) override;
  STDMETHODIMP SetStreamCount(LONG count) override;
  STDMETHODIMP GetMediaType(LONG stream, AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP SetMediaType(LONG stream, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetSampleBuffer(LONG stream, DWORD timeout, IMediaSample** ppSample) override;
  STDMETHODIMP DeliverSample(LONG stream, DWORD timeout, IMediaSample* pSample) override;
  STDMETHODIMP DeliverEndOfStream(LONG stream, DWORD timeout) override;

 private:
  CSampleOutputPin* Stream(LONG stream);
  HRESULT AddStream();
};

// ---- output pin ----

CSampleOutputPin::CSampleOutputPin(HRESULT* phr, CSampleSourceFilter* filter, LPCWSTR name)
    : CSourceStream(NAME("Sample output"), phr, filter, name) {}

CSampleOutputPin::~CSampleOutputPin() { DropHeld(); }

void CSampleOutputPin::DropHeld() {
  CAutoLock lock(&pinLock_);
  if (pending_) pending_->Release();
  if (obtained_) obtained_->Release();
  pending_ = obtained_ = nullptr;
  bufferRequested_ = false;
}

HRESULT CSampleOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  CAutoLock lock(&pinLock_);
  // A single type is on offer, at position 0, and none at all until SetType has stored one.
  if (position > 0 || !type_.IsValid()) return VFW_S_NO_MORE_ITEMS;
  *pmt = type_;
  return S_OK;
}

HRESULT CSampleOutputPin::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(&pinLock_);
  // CMediaType's comparison covers the major type, subtype, format type and format block, but not
  // the sample size or the flags.
  return pmt && type_.IsValid() && *pmt == type_ ? S_OK : E_FAIL;
}

HRESULT CSampleOutputPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  // GetSampleSize returns 0 for a type that isn't of fixed sample size, which leads to the
  // fallbacks below.
  LONG size = LONG(type_.GetSampleSize());
  if (size <= 0 && type_.formattype == FORMAT_VideoInfo && type_.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type_.pbFormat);
    // The upper bound keeps the unsigned picture size well inside a LONG. A 640 x 480 picture of
    // 24 bits has a biSizeImage of 921600, which becomes the buffer size.
    if (vih->bmiHeader.biSizeImage > 0 && vih->bmiHeader.biSizeImage < 0x40000000) size = LONG(vih->bmiHeader.biSizeImage);
  }
  if (size <= 0) size = request->cbBuffer > 0 ? request->cbBuffer : kDefaultBufferSize;
  // The larger count wins: a request for 4 buffers becomes 16, one for 20 stays 20.
  request->cBuffers = request->cBuffers > kSourceMinBuffers ? request->cBuffers : kSourceMinBuffers;
  request->cbBuffer = size;
  if (request->cbAlign <= 0) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = alloc->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked; a buffer too small for a sample
  // must fail the connection here.
  return actual.cbBuffer < size ? E_FAIL : S_OK;
}

// Always our own allocator: the application fills buffers it asked for while the downstream
// filter may hold others.
HRESULT CSampleOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES props = {};
  // The result is ignored on purpose: a pin may answer E_NOTIMPL, and then the zeros in props let
  // DecideBufferSize choose.
  pin->GetAllocatorRequirements(&props);
  if (props.cbAlign == 0) props.cbAlign = 1;
  HRESULT hr = InitAllocator(ppAlloc);
  if (FAILED(hr)) return hr;
  hr = DecideBufferSize(*ppAlloc, &props);
  // FALSE tells the downstream pin that the buffers aren't read-only.
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*ppAlloc, FALSE);
  if (FAILED(hr)) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

HRESULT CSampleOutputPin::Active() {
  {
    // Cleared before the base class starts the thread; otherwise the loop could see the end of the
    // last run and finish at once.
    CAutoLock lock(&pinLock_);
    ended_ = false;
  }
  return CSourceStream::Active();
}

HRESULT CSampleOutputPin::Inactive() {
  // The base class decommits the allocator and ends the thread first, so nothing refills the
  // fields while DropHeld empties them.
  HRESULT hr = CSourceStream::Inactive();
  // Samples of the last run belong to a decommitted allocator.
  DropHeld();
  return hr;
}

// Serves three events until a stop, the end of the stream or a failed delivery. The thread
// procedure then waits for the next command.
HRESULT CSampleOutputPin::DoBufferProcessingLoop() {
  for (;;) {
    // When several events are signalled the lowest index is reported, so a command goes before
    // samples and buffer requests.
    HANDLE events[3] = {GetRequestHandle(), bufferRequest_, available_};
    DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
      Command com = Command(GetRequestParam());
      // The request stays signalled until it is replied to, so the thread procedure finds the same
      // command again.
      if (com == CMD_STOP) return S_OK;  // the thread procedure answers it
      Reply(com == CMD_RUN || com == CMD_PAUSE ? DWORD(S_OK) : DWORD(E_UNEXPECTED));
      continue;
    }
    if (which != WAIT_OBJECT_0 + 1 && which != WAIT_OBJECT_0 + 2) return E_UNEXPECTED;
    pinLock_.Lock();
    if (ended_) {
      DeliverEndOfStream();
      consumed_.Set();
      // Releases a GetSampleBuffer that is still waiting; it finds no buffer and returns
      // VFW_E_TIMEOUT early.
      if (bufferRequested_) {
        bufferRequested_ = false;
        bufferReady_.Set();
      }
      pinLock_.Unlock();
      return S_OK;
    }
    if (pending_) {
      IMediaSample* sample = pending_;
      pending_ = nullptr;
      // Signalled before delivery, so the application can park the next sample while this one is
      // still downstream. The lock is released too, since Deliver may block.
      consumed_.Set();
      pinLock_.Unlock();
      HRESULT hr = Deliver(sample);
      sample->Release();
      // Anything but S_OK, S_FALSE included, means that downstream takes no more samples, so the
      // loop ends.
      if (hr != S_OK) return S_OK;
      // A buffer request that came with the sample is still to be served.
      pinLock_.Lock();
      // The wait may have used up the request's event while a sample was pending and took
      // precedence. Signalling again brings the loop back for what is left.
      if (bufferRequested_ || ended_ || pending_) available_.Set();
      pinLock_.Unlock();
      continue;
    }
    bool wanted = bufferRequested_;
    pinLock_.Unlock();
    // The request was withdrawn after a timeout, or an earlier pass has served it.
    if (!wanted) continue;
    IMediaSample* buffer = nullptr;
    if (FAILED(GetDeliveryBuffer(&buffer, nullptr, nullptr, 0))) {
      // Decommitted: the next command says what comes.
      WaitForSingleObject(GetRequestHandle(), INFINITE);
      continue;
    }
    CAutoLock lock(&pinLock_);
    // GetDeliveryBuffer can block for long, without the lock. If the requester gave up meanwhile,
    // the buffer goes back to the allocator.
    if (bufferRequested_ && !obtained_) {
      obtained_ = buffer;
      bufferRequested_ = false;
      bufferReady_.Set();
    } else {
      buffer->Release();
    }
  }
}

HRESULT CSampleOutputPin::GetType(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock lock(&pinLock_);
  *ppmt = CreateMediaType(&type_);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSampleOutputPin::SetType(const AM_MEDIA_TYPE* pmt) {
  // The connection was agreed on the old type, so it is broken before that type changes, and
  // before pinLock_ is taken.
  if (IsConnected()) static_cast<CSampleSourceFilter*>(m_pFilter)->DisconnectPin(this);
  CAutoLock lock(&pinLock_);
  // Null clears the type, after which the pin offers nothing and refuses every type.
  if (!pmt) {
    type_ = CMediaType();
    return S_OK;
  }
  return type_.Set(*pmt);
}

HRESULT CSampleOutputPin::GetSampleBuffer(DWORD timeout, IMediaSample** ppSample) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  bool ended;
  {
    CAutoLock lock(&pinLock_);
    ended = ended_;
    if (!ended) {
      bufferRequested_ = true;
      // Drops a signal left by an earlier request. Under the lock the thread can't answer this
      // request before the reset.
      bufferReady_.Reset();
      bufferRequest_.Set();
    }
  }
  if (!ended) bufferReady_.Wait(timeout);
  CAutoLock lock(&pinLock_);
  // The field decides, not the wait: a buffer that arrived just as the time ran out is still
  // handed over.
  if (obtained_) {
    *ppSample = obtained_;
    obtained_ = nullptr;
    return S_OK;
  }
  // Withdraws the request, so that the loop releases a buffer that comes late.
  bufferRequested_ = false;
  return VFW_E_TIMEOUT;
}

bool CSampleOutputPin::WaitForPending(DWORD timeout) {
  {
    CAutoLock lock(&pinLock_);
    if (!pending_) return true;
    // Reset while the sample is seen to be there, so a signal from an earlier sample can't end
    // this wait.
    consumed_.Reset();
  }
  consumed_.Wait(timeout);
  CAutoLock lock(&pinLock_);
  return pending_ == nullptr;
}

// S_OK means that the sample is parked, not that downstream has received it.
HRESULT CSampleOutputPin::DeliverSample(DWORD timeout, IMediaSample* sample) {
  {
    CAutoLock lock(&pinLock_);
    if (ended_) return VFW_E_SAMPLE_REJECTED_EOS;
  }
  if (!sample) return E_POINTER;
  if (!WaitForPending(timeout)) return E_FAIL;
  // The lock was free since the wait, so another caller may have parked a sample or ended the
  // stream.
  CAutoLock lock(&pinLock_);
  if (ended_) return VFW_E_SAMPLE_REJECTED_EOS;
  if (pending_) return E_FAIL;
  sample->AddRef();
  pending_ = sample;
  available_.Set();
  return S_OK;
}

// The timeout applies to each of two waits, for the pending sample and for the end to go out: with
// 500 ms the call can take about a second. If the first wait fails, ended_ is unset and the call
// can be repeated.
HRESULT CSampleOutputPin::DeliverEnd(DWORD timeout) {
  {
    CAutoLock lock(&pinLock_);
    if (ended_) return VFW_E_SAMPLE_REJECTED_EOS;
  }
  if (!WaitForPending(timeout)) return E_FAIL;
  {
    CAutoLock lock(&pinLock_);
    ended_ = true;
    // The last sample's signal may still be set and would pass for the answer to the end.
    consumed_.Reset();
    available_.Set();
  }
  return consumed_.Wait(timeout) ? S_OK : E_FAIL;
}

// ---- filter ----

CSampleSourceFilter::CSampleSourceFilter(LPUNKNOWN outer, HRESULT* phr)
    : CSource(NAME("ZRMM Sample Source"), outer, CLSID_zrmmSampleSourceFilter, phr),
      CFilterInfoImpl(u"ZRMM Sample Source") {
  HRESULT hr = AddStream();
  if (FAILED(hr) && phr) *phr = hr;
}

HRESULT CSampleSourceFilter::AddStream() {
  HRESULT hr = S_OK;
  std::u16string name = SampleStreamName(m_iPins);
  // The pin enters the filter's list itself.
  auto* pin = new (std::nothrow) CSampleOutputPin(&hr, this, name.c_str());
  if (!pin) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // Deleting the pin also takes it off the filter's list.
    delete pin;
    return hr;
  }
  return S_OK;
}

STDMETHODIMP CSampleSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IzrmmSampleSourceFilter) return GetInterface(static_cast<IzrmmSampleSourceFilter*>(this), ppv);
  if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// Null for an index out of range. The lookup needs the filter lock, as SetStreamCount changes the
// list.
CSampleOutputPin* CSampleSourceFilter::Stream(LONG stream) {
  if (stream < 0 || stream >= m_iPins) return nullptr;
  return static_cast<CSampleOutputPin*>(m_paStreams[stream]);
}


STDMETHODIMP CSampleSourceFilter::GetStreamCount(LONG* pCount) {
  if (!pCount) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  *pCount = m_iPins;
  return S_OK;
}

STDMETHODIMP CSampleSourceFilter::SetStreamCount(LONG count) {
  if (count < 0) return E_INVALIDARG;
  // The streams that go are disconnected first, outside the filter lock.
  HRESULT hr = DisconnectOutsideLock<CSampleOutputPin>(this, &m_cStateLock, [&](std::vector<CSampleOutputPin*>* going) {
    // A pin's streaming thread runs until the filter stops.
    if (count < m_iPins && !IsStopped()) return VFW_E_NOT_STOPPED;
    for (LONG i = count; i < m_iPins; ++i) going->push_back(Stream(i));
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // The lock was released for the disconnecting, so count and state are checked again.
  CAutoLock lock(&m_cStateLock);
  if (count == m_iPins) return S_OK;
  if (count < m_iPins && !IsStopped()) return VFW_E_NOT_STOPPED;
  // A stream connected again meanwhile stays.
  for (LONG i = count; i < m_iPins; ++i)
    if (Stream(i)->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  while (m_iPins > count) delete Stream(m_iPins - 1);  // leaves the filter's list
  // Adding stops at the first failure and keeps what was made: going from 1 to 4, a failure on the
  // third stream leaves two.
  hr = S_OK;
  while (m_iPins < count && SUCCEEDED(hr)) hr = AddStream();
  // Tells pin enumerators that their list is out of date, also after a partial success.
  IncrementPinVersion();
  return hr;
}

STDMETHODIMP CSampleSourceFilter::GetMediaType(LONG stream, AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  *ppmt = nullptr;
  CAutoLock lock(&m_cStateLock);
  CSampleOutputPin* pin = Stream(stream);
  return pin ? pin->GetType(ppmt) : E_INVALIDARG;
}

STDMETHODIMP CSampleSourceFilter::SetMediaType(LONG stream, const AM_MEDIA_TYPE* pmt) {
  CSampleOutputPin* pin;
  {
    CAutoLock lock(&m_cStateLock);
    pin = Stream(stream);
  }
  // Outside the filter lock: a connected stream is disconnected through the graph.
  return pin ? pin->SetType(pmt) : E_INVALIDARG;
}

STDMETHODIMP CSampleSourceFilter::GetSampleBuffer(LONG stream, DWORD timeout, IMediaSample** ppSample) {
  if (ppSample) *ppSample = nullptr;
  CSampleOutputPin* pin;
  {
    CAutoLock lock(&m_cStateLock);
    pin = Stream(stream);
    if (!pin) return E_INVALIDARG;
    if (IsStopped()) return VFW_E_WRONG_STATE;
  }
  // Called without the filter lock, since the wait would otherwise hold up a Stop.
  return pin->GetSampleBuffer(timeout, ppSample);
}

STDMETHODIMP CSampleSourceFilter::DeliverSample(LONG stream, DWORD timeout, IMediaSample* pSample) {
  CSampleOutputPin* pin;
  {
    CAutoLock lock(&m_cStateLock);
    pin = Stream(stream);
    if (!pin) return E_INVALIDARG;
    if (IsStopped()) return VFW_E_WRONG_STATE;
  }
  return pin->DeliverSample(timeout, pSample);
}

STDMETHODIMP CSampleSourceFilter::DeliverEndOfStream(LONG stream, DWORD timeout) {
  CSampleOutputPin* pin;
  {
    CAutoLock lock(&m_cStateLock);
    pin = Stream(stream);
    if (!pin) return E_INVALIDARG;
    // A stopped filter has no streaming thread to send the end.
    if (IsStopped()) return VFW_E_WRONG_STATE;
  }
  return pin->DeliverEnd(timeout);
}

}  // namespace

CUnknown* WINAPI CreateSampleSourceFilter(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CSampleSourceFilter>(outer, phr);
}
