// Queued reads of CAsyncIo and the pull-mode source CAsyncReader.
#include <new>

#include <streams.h>
#include <streams/asyncio.h>
#include <streams/asyncrdr.h>

// ---- CAsyncRequest ----

HRESULT CAsyncRequest::Request(CAsyncIo* pIo, CAsyncStream* pStream, LONGLONG llPos, LONG lLength, BOOL bAligned,
                               BYTE* pBuffer, LPVOID pContext, DWORD_PTR dwUser) {
  m_pIo = pIo;
  m_pStream = pStream;
  m_llPos = llPos;
  m_lLength = lLength;
  m_bAligned = bAligned;
  m_pBuffer = pBuffer;
  m_pContext = pContext;
  m_dwUser = dwUser;
  m_hr = VFW_E_TIMEOUT;  // not done yet
  return S_OK;
}

// Used by the worker thread for queued requests and directly by the synchronous reads on their
// caller's thread. The result stays in m_hr so that WaitForNext can fetch it later.
HRESULT CAsyncRequest::Complete() {
  // Seek and read must happen under one stream lock. Otherwise a synchronous read on another
  // thread could move the pointer between the two steps.
  m_pStream->Lock();
  m_hr = m_pStream->SetPointer(m_llPos);
  if (SUCCEEDED(m_hr)) {
    DWORD got = 0;
    m_hr = m_pStream->Read(m_pBuffer, DWORD(m_lLength), m_bAligned, &got);
    if (SUCCEEDED(m_hr)) {
      if (got != DWORD(m_lLength)) {
        // A short read keeps the count actually read and is marked S_FALSE. Whether it counts as
        // success is decided by the caller, which compares the end position with the stream size.
        m_lLength = LONG(got);
        m_hr = S_FALSE;
      } else {
        m_hr = S_OK;
      }
    }
  }
  m_pStream->Unlock();
  return m_hr;
}

// Gives an unread request a final state, so that it can go through the done list like a finished
// one and its context still gets back to the client.
HRESULT CAsyncRequest::Cancel() {
  m_hr = VFW_E_WRONG_STATE;
  m_lLength = 0;
  return S_OK;
}

// ---- CAsyncIo ----

CAsyncIo::CAsyncIo(CAsyncStream* pStream) : m_pStream(pStream) {}

// The order matters: the flush cancels queued work and waits for a read in progress, then the
// thread is stopped. After that the worker no longer touches the lists, so the requests left in
// them can be deleted without the lock.
CAsyncIo::~CAsyncIo() {
  BeginFlush();
  CloseThread();
  for (CAsyncRequest* r : m_listDone) delete r;
  for (CAsyncRequest* r : m_listWork) delete r;
}

HRESULT CAsyncIo::AsyncActive() { return StartThread(); }

HRESULT CAsyncIo::AsyncInactive() {
  CloseThread();
  return S_OK;
}

// Does nothing if the thread already runs, so Request can call it for each read and start the
// worker on demand.
HRESULT CAsyncIo::StartThread() {
  CAutoLock lock(&m_csLists);
  if (m_hThread) return S_OK;
  // Clears a stop signal left by an earlier CloseThread, which would end the new thread at its
  // first wait.
  m_evStop.Reset();
  DWORD id = 0;
  m_hThread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &id);
  return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

void CAsyncIo::CloseThread() {
  HANDLE thread;
  {
    CAutoLock lock(&m_csLists);
    thread = m_hThread;
    // Taking the handle out under the lock means that of two concurrent callers just one waits on
    // it and closes it. A second call finds null and returns.
    m_hThread = nullptr;
  }
  if (!thread) return;
  m_evStop.Set();
  // Wait without holding m_csLists: the worker needs that lock to file its finished request, and
  // holding it here would deadlock.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

DWORD WINAPI CAsyncIo::InitialThreadProc(LPVOID pv) { return static_cast<CAsyncIo*>(pv)->ThreadProc(); }

DWORD CAsyncIo::ThreadProc() {
  // The stop event comes first because WaitForMultipleObjects reports the lowest signaled index,
  // so stop wins when work is pending too.
  HANDLE events[2] = {m_evStop, m_evWork};
  for (;;) {
    DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    // Anything but the work event ends the thread, including a failed wait.
    if (w != WAIT_OBJECT_0 + 1) return 0;
    ProcessRequests();
  }
}

CAsyncRequest* CAsyncIo::GetWorkItem() {
  CAutoLock lock(&m_csLists);
  CAsyncRequest* r = nullptr;
  if (!m_listWork.empty()) {
    r = m_listWork.front();
    m_listWork.pop_front();
  }
  if (m_listWork.empty()) m_evWork.Reset();
  return r;
}

// Returns null when the list is empty. Otherwise the request leaves the list and the caller must
// delete it.
CAsyncRequest* CAsyncIo::GetDoneItem() {
  CAutoLock lock(&m_csLists);
  CAsyncRequest* r = nullptr;
  if (!m_listDone.empty()) {
    r = m_listDone.front();
    m_listDone.pop_front();
  }
  // While flushing with nothing in progress the event stays set, so nobody blocks.
  if (m_listDone.empty() && (!m_bFlushing || m_bWaiting)) m_evDone.Reset();
  return r;
}

// Takes no lock itself: callers must hold m_csLists, so that the list and m_evDone change
// together.
void CAsyncIo::PutDoneItem(CAsyncRequest* pRequest) {
  m_listDone.push_back(pRequest);
  m_evDone.Set();
}

// Runs on the worker thread and drains the queue before going back to wait for events.
void CAsyncIo::ProcessRequests() {
  for (;;) {
    CAsyncRequest* r;
    {
      CAutoLock lock(&m_csLists);
      if (m_listWork.empty()) {
        m_evWork.Reset();
        return;
      }
      r = m_listWork.front();
      m_listWork.pop_front();
      // Counted under the same lock that removes it from the queue, so BeginFlush sees a request
      // either in the list or as in progress, with no gap between.
      ++m_cItemsOut;
    }
    // The read runs without m_csLists, so clients can queue and collect requests while it is busy.
    r->Complete();
    {
      CAutoLock lock(&m_csLists);
      // The request is filed before the count drops, in one locked step. When BeginFlush wakes up,
      // the last request is already in the done list.
      PutDoneItem(r);
      if (--m_cItemsOut == 0 && m_bWaiting) m_evAllDone.Set();
    }
  }
}

// Queues a read and returns at once; the outcome comes through WaitForNext. If this call fails,
// nothing was queued and no completion will follow.
HRESULT CAsyncIo::Request(LONGLONG llPos, LONG lLength, BOOL bAligned, BYTE* pBuffer, LPVOID pContext,
                          DWORD_PTR dwUser) {
  if (lLength < 0 || !pBuffer) return E_INVALIDARG;
  // An aligned read needs position, length and buffer address all aligned. The mask keeps the low
  // 31 bits of the address, which gives a non-negative LONG and leaves the low bits that decide
  // alignment.
  if (bAligned && (!IsAligned(llPos) || !IsAligned(lLength) ||
                   !IsAligned(LONG(reinterpret_cast<uintptr_t>(pBuffer) & 0x7FFFFFFF))))
    return VFW_E_BADALIGN;
  CAsyncRequest* r = new (std::nothrow) CAsyncRequest;
  if (!r) return E_OUTOFMEMORY;
  r->Request(this, m_pStream, llPos, lLength, bAligned, pBuffer, pContext, dwUser);
  HRESULT hr = StartThread();
  if (FAILED(hr)) {
    delete r;
    return hr;
  }
  CAutoLock lock(&m_csLists);
  // Tested under the lock that guards the queue, so no request can slip in after BeginFlush has
  // emptied it.
  if (m_bFlushing) {
    delete r;
    return VFW_E_WRONG_STATE;
  }
  m_listWork.push_back(r);
  m_evWork.Set();
  return S_OK;
}

HRESULT CAsyncIo::WaitForNext(DWORD dwTimeout, LPVOID* ppContext, DWORD_PTR* pdwUser, LONG* pcbActual) {
  CheckPointer(ppContext, E_POINTER);
  CheckPointer(pdwUser, E_POINTER);
  CheckPointer(pcbActual, E_POINTER);
  *ppContext = nullptr;
  *pdwUser = 0;
  *pcbActual = 0;
  for (;;) {
    if (!m_evDone.Wait(dwTimeout)) return VFW_E_TIMEOUT;
    CAsyncRequest* r = GetDoneItem();
    if (r) {
      HRESULT hr = r->GetHResult();
      if (hr == S_FALSE) {
        // Short: fine when the read reached the end of the stream.
        LONGLONG total = 0, available = 0;
        Length(&total, &available);
        // Example: with a total of 1000, a 512-byte read at 512 that gets 488 bytes ends at 1000
        // and is S_OK. If it got 400 it would end at 912, short of the end, and is E_FAIL.
        hr = (r->GetStart() + r->GetActualLength() == total) ? S_OK : E_FAIL;
      }
      *pcbActual = r->GetActualLength();
      *ppContext = r->GetContext();
      *pdwUser = r->GetUser();
      delete r;
      return hr;
    }
    // Woken with nothing to collect. Once a flush has no read in progress there is nothing more to
    // wait for; while one is still in progress, loop again, because that request will reach the
    // done list.
    CAutoLock lock(&m_csLists);
    if (m_bFlushing && !m_bWaiting) return VFW_E_WRONG_STATE;
  }
}

HRESULT CAsyncIo::SyncReadAligned(LONGLONG llPos, LONG lLength, BYTE* pBuffer, LONG* pcbActual, PVOID pvContext) {
  CheckPointer(pcbActual, E_POINTER);
  *pcbActual = 0;
  if (lLength < 0 || !pBuffer) return E_INVALIDARG;
  if (!IsAligned(llPos) || !IsAligned(lLength) || !IsAligned(LONG(reinterpret_cast<uintptr_t>(pBuffer) & 0x7FFFFFFF)))
    return VFW_E_BADALIGN;
  // Lives on the stack and bypasses the queue, so neither the worker thread nor a flush is
  // involved.
  CAsyncRequest r;
  r.Request(this, m_pStream, llPos, lLength, TRUE, pBuffer, pvContext, 0);
  HRESULT hr = r.Complete();
  *pcbActual = r.GetActualLength();
  if (hr == S_FALSE) {
    LONGLONG total = 0, available = 0;
    Length(&total, &available);
    hr = (llPos + r.GetActualLength() == total) ? S_OK : E_FAIL;
  }
  return hr;
}

HRESULT CAsyncIo::SyncRead(LONGLONG llPos, LONG lLength, BYTE* pBuffer) {
  if (lLength < 0 || !pBuffer) return E_INVALIDARG;
  CAsyncRequest r;
  r.Request(this, m_pStream, llPos, lLength, FALSE, pBuffer, nullptr, 0);
  // A short read is passed on as S_FALSE, without the end-of-stream test made by SyncReadAligned.
  return r.Complete();
}

HRESULT CAsyncIo::Length(LONGLONG* pllTotal, LONGLONG* pllAvailable) {
  CheckPointer(pllTotal, E_POINTER);
  LONGLONG available = 0;
  *pllTotal = m_pStream->Size(&available);
  if (pllAvailable) *pllAvailable = available;
  return S_OK;
}

HRESULT CAsyncIo::Alignment(LONG* pAlignment) {
  CheckPointer(pAlignment, E_POINTER);
  *pAlignment = Alignment();
  return S_OK;
}

// Cancels queued requests, then blocks until the read in progress is done. Cancelled requests move
// to the done list, where the client collects them with VFW_E_WRONG_STATE.
HRESULT CAsyncIo::BeginFlush() {
  {
    CAutoLock lock(&m_csLists);
    m_bFlushing = TRUE;
    while (!m_listWork.empty()) {
      CAsyncRequest* r = m_listWork.front();
      m_listWork.pop_front();
      r->Cancel();
      PutDoneItem(r);
    }
    m_evWork.Reset();
    if (m_cItemsOut == 0) {
      // Nothing in progress: WaitForNext must not block.
      m_evDone.Set();
      return S_OK;
    }
    // While this is set, GetDoneItem may reset m_evDone again, so WaitForNext blocks for the last
    // request instead of giving up early.
    m_bWaiting = TRUE;
    m_evAllDone.Reset();
  }
  // Wait outside the lock, since the worker must take it to file its request and signal this
  // event.
  m_evAllDone.Wait();
  CAutoLock lock(&m_csLists);
  m_bWaiting = FALSE;
  m_evDone.Set();
  return S_OK;
}

HRESULT CAsyncIo::EndFlush() {
  CAutoLock lock(&m_csLists);
  m_bFlushing = FALSE;
  // The flush held m_evDone set even with an empty list. From here it must again tell whether
  // there is something to collect.
  if (m_listDone.empty())
    m_evDone.Reset();
  else
    m_evDone.Set();
  return S_OK;
}

// ---- CAsyncOutputPin ----

CAsyncOutputPin::CAsyncOutputPin(HRESULT* phr, CAsyncReader* pReader, CAsyncIo* pIo, CCritSec* pLock)
    : CBasePin(NAME("Async output pin"), pReader, pLock, phr, u"Output", PINDIR_OUTPUT),
      m_pReader(pReader),
      m_pIo(pIo) {}

CAsyncOutputPin::~CAsyncOutputPin() = default;

STDMETHODIMP CAsyncOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IAsyncReader)) {
    // Remembers that the interface was asked for; CompleteConnect uses this as proof that the
    // other pin can pull data.
    m_bQueriedForAsyncReader = TRUE;
    return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  }
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAsyncOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  return m_pReader->Connect(pReceivePin, pmt);
}

HRESULT CAsyncOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // Offers a single type, at position 0.
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(*m_pReader->LoadType());
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType* pType) {
  CAutoLock lock(m_pLock);
  const CMediaType* ours = m_pReader->LoadType();
  // The major type must match exactly. A null subtype on our side accepts any subtype.
  if (IsEqualGUID(ours->majortype, pType->majortype) &&
      (IsEqualGUID(ours->subtype, MEDIASUBTYPE_NULL) || IsEqualGUID(ours->subtype, pType->subtype)))
    return S_OK;
  return S_FALSE;
}

HRESULT CAsyncOutputPin::CheckConnect(IPin* pPin) {
  // Forget queries from earlier attempts, so that CompleteConnect judges this connection alone.
  m_bQueriedForAsyncReader = FALSE;
  return CBasePin::CheckConnect(pPin);
}

HRESULT CAsyncOutputPin::CompleteConnect(IPin* pReceivePin) {
  if (!m_bQueriedForAsyncReader) return VFW_E_NO_TRANSPORT;
  return CBasePin::CompleteConnect(pReceivePin);
}

HRESULT CAsyncOutputPin::BreakConnect() {
  m_bQueriedForAsyncReader = FALSE;
  return CBasePin::BreakConnect();
}

HRESULT CAsyncOutputPin::InitAllocator(IMemAllocator** ppAlloc) { return CreateMemoryAllocator(ppAlloc); }

STDMETHODIMP CAsyncOutputPin::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                               IMemAllocator** ppActual) {
  CheckPointer(pProps, E_POINTER);
  CheckPointer(ppActual, E_POINTER);
  *ppActual = nullptr;
  // Buffers aligned as the stream needs.
  LONG align = m_pIo->Alignment();
  // Raises a smaller request and keeps a larger one: with a stream alignment of 512, a cbAlign of
  // 1 becomes 512 and 4096 stays.
  if (pProps->cbAlign < align) pProps->cbAlign = align;
  ALLOCATOR_PROPERTIES actual;
  if (pPreferred) {
    HRESULT hr = pPreferred->SetProperties(pProps, &actual);
    // An allocator may settle on other values than those asked for, so the actual alignment is
    // tested. If it does not fit, we fall back to an allocator of our own.
    if (SUCCEEDED(hr) && m_pIo->IsAligned(actual.cbAlign)) {
      // The caller receives a reference of its own, as it does with the allocator created below.
      pPreferred->AddRef();
      *ppActual = pPreferred;
      return S_OK;
    }
  }
  IMemAllocator* alloc = nullptr;
  HRESULT hr = InitAllocator(&alloc);
  if (FAILED(hr)) return hr;
  hr = alloc->SetProperties(pProps, &actual);
  if (SUCCEEDED(hr) && !m_pIo->IsAligned(actual.cbAlign)) hr = VFW_E_BADALIGN;
  if (FAILED(hr)) {
    alloc->Release();
    return hr;
  }
  *ppActual = alloc;
  return S_OK;
}

STDMETHODIMP CAsyncOutputPin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  CheckPointer(pSample, E_POINTER);
  REFERENCE_TIME tStart = 0, tStop = 0;
  HRESULT hr = pSample->GetTime(&tStart, &tStop);
  if (FAILED(hr)) return hr;
  // Sample times carry byte positions multiplied by UNITS (10,000,000), so bytes 512 to 1024
  // arrive as 5,120,000,000 to 10,240,000,000.
  LONGLONG pos = tStart / UNITS;
  LONGLONG end = tStop / UNITS;
  if (pos < 0 || end < pos) return E_INVALIDARG;
  LONGLONG total = 0, available = 0;
  m_pIo->Length(&total, &available);
  if (end > total) {
    // The end may be aligned up past the stream; beyond that it is cut back to the end.
    LONG align = m_pIo->Alignment();
    // Rounds up to the next multiple, which needs a power of two: with total 1000 and align 512,
    // 1511 is masked down to 1024. An end of 1024 is then kept and one of 1536 is cut to 1024.
    LONGLONG alignedTotal = (total + align - 1) & ~LONGLONG(align - 1);
    if (end > alignedTotal) {
      end = alignedTotal;
      if (end < pos) end = pos;
      // The shortened range is written back, so the sample's times agree with what is read.
      tStop = end * UNITS;
      pSample->SetTime(&tStart, &tStop);
    }
  }
  LONGLONG length = end - pos;
  if (length > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  BYTE* buffer = nullptr;
  hr = pSample->GetPointer(&buffer);
  if (FAILED(hr)) return hr;
  // The sample travels as the request's context and comes back from WaitForNext. No reference is
  // added here, so the caller must keep it alive until then.
  return m_pIo->Request(pos, LONG(length), TRUE, buffer, pSample, dwUser);
}

STDMETHODIMP CAsyncOutputPin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  CheckPointer(ppSample, E_POINTER);
  LONG actual = 0;
  LPVOID context = nullptr;
  DWORD_PTR user = 0;
  HRESULT hr = m_pIo->WaitForNext(dwTimeout, &context, &user, &actual);
  IMediaSample* sample = static_cast<IMediaSample*>(context);
  // The sample is handed back on failure too, for example after a flush, but its data length is
  // set just for a successful read.
  if (sample && SUCCEEDED(hr)) sample->SetActualDataLength(actual);
  *ppSample = sample;
  if (pdwUser) *pdwUser = user;
  return hr;
}

STDMETHODIMP CAsyncOutputPin::SyncReadAligned(IMediaSample* pSample) {
  CheckPointer(pSample, E_POINTER);
  REFERENCE_TIME tStart = 0, tStop = 0;
  HRESULT hr = pSample->GetTime(&tStart, &tStop);
  if (FAILED(hr)) return hr;
  LONGLONG pos = tStart / UNITS;
  // Unlike Request, the end is not trimmed to the stream size here; a read that runs past it comes
  // back short and is judged in CAsyncIo.
  LONGLONG length = tStop / UNITS - pos;
  if (pos < 0 || length < 0) return E_INVALIDARG;
  if (length > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  BYTE* buffer = nullptr;
  hr = pSample->GetPointer(&buffer);
  if (FAILED(hr)) return hr;
  LONG actual = 0;
  hr = m_pIo->SyncReadAligned(pos, LONG(length), buffer, &actual, pSample);
  pSample->SetActualDataLength(actual);
  return hr;
}

STDMETHODIMP CAsyncOutputPin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  return m_pIo->SyncRead(llPosition, lLength, pBuffer);
}

STDMETHODIMP CAsyncOutputPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  return m_pIo->Length(pTotal, pAvailable);
}

STDMETHODIMP CAsyncOutputPin::BeginFlush() { return m_pIo->BeginFlush(); }

STDMETHODIMP CAsyncOutputPin::EndFlush() { return m_pIo->EndFlush(); }

// ---- CAsyncReader ----

CAsyncReader::CAsyncReader(const TCHAR* pName, LPUNKNOWN pUnk, CAsyncStream* pStream, HRESULT* phr, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid), m_Io(pStream), m_OutputPin(phr, this, &m_Io, &m_csFilter) {}

CAsyncReader::~CAsyncReader() = default;

// The filter has one pin, at index 0. It is a member of the filter, so it must not be deleted by
// callers.
CBasePin* CAsyncReader::GetPin(int n) { return n == 0 ? &m_OutputPin : nullptr; }
