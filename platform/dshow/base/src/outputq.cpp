// COutputQueue.
#include <new>

#include <streams.h>
#include <streams/outputq.h>

// Passes samples and stream events to a downstream input pin, either directly on the caller's
// thread or through a list that a worker thread empties. In queued mode the public calls append
// entries under the object's lock and wake ThreadProc, which takes them in order and collects
// samples into batches. It sends a partial batch before handling any other kind of entry, so
// events keep their place among the samples. m_hr holds the first result other than S_OK and stops
// further samples until Reset or EndFlush clears it.
COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact,
                           LONG, DWORD dwPriority, bool bFlushingOpt)
    : m_pPin(pInputPin), m_bBatchExact(bBatchExact), m_lBatchSize(lBatchSize < 1 ? 1 : lBatchSize),
      m_bFlushingOpt(bFlushingOpt) {
  // An error already in phr is kept; only the first failure is reported.
  auto fail = [&](HRESULT hr) {
    if (phr && SUCCEEDED(*phr)) *phr = hr;
  };
  if (!pInputPin) {
    fail(E_POINTER);
    return;
  }
  // From here on a failure just returns, and the destructor, which tests each member, cleans up
  // what was made.
  m_pPin->AddRef();
  m_ppSamples = new (std::nothrow) IMediaSample*[size_t(m_lBatchSize)];
  if (!m_ppSamples) {
    fail(E_OUTOFMEMORY);
    return;
  }
  HRESULT hr = pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr) || !m_pInputPin) {
    m_pInputPin = nullptr;
    fail(hr == S_OK ? E_NOINTERFACE : hr);
    return;
  }
  // bAuto overrides bQueue: a thread is made only if the pin answers S_OK, that its Receive may
  // block.
  if (bAuto) bQueue = m_pInputPin->ReceiveCanBlock() == S_OK;
  if (bQueue) {
    // Despite the member's name this is an auto-reset event. It stays set until a wait takes it,
    // so a signal sent before the thread waits is not lost.
    m_hSem = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hSem) {
      fail(E_OUTOFMEMORY);
      return;
    }
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &id);
    if (!m_hThread) {
      fail(HRESULT_FROM_WIN32(GetLastError()));
      return;
    }
    SetThreadPriority(m_hThread, int(dwPriority));
  }
}

COutputQueue::~COutputQueue() {
  // Emptying the list first keeps the thread from delivering what is still queued, since it stops
  // only on an empty list. The second call drops what arrived in between, and the batch is touched
  // only after the thread has ended.
  FreeSamples();
  if (m_hThread) {
    {
      CAutoLock lock(this);
      m_bTerminate = TRUE;
    }
    NotifyThread();
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  FreeSamples();
  for (LONG i = 0; i < m_nBatched; ++i) m_ppSamples[i]->Release();
  m_nBatched = 0;
  if (m_hSem) CloseHandle(m_hSem);
  delete[] m_ppSamples;
  if (m_pInputPin) m_pInputPin->Release();
  if (m_pPin) m_pPin->Release();
}

DWORD WINAPI COutputQueue::InitialThreadProc(LPVOID pv) {
  HRESULT hrCoInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD result = static_cast<COutputQueue*>(pv)->ThreadProc();
  if (SUCCEEDED(hrCoInit)) CoUninitialize();
  return result;
}

void COutputQueue::SendBatch() {
  if (m_nBatched == 0) return;
  LONG processed = 0;
  HRESULT hr = m_pInputPin->ReceiveMultiple(m_ppSamples, m_nBatched.load(), &processed);
  // The queue's references go whatever the result was; a receiver that keeps a sample holds its
  // own.
  for (LONG i = 0; i < m_nBatched; ++i) m_ppSamples[i]->Release();
  m_nBatched = 0;
  if (hr != S_OK && m_hr == S_OK) m_hr = hr;
}

DWORD COutputQueue::ThreadProc() {
  for (;;) {
    Entry e{};
    bool have = false;
    {
      CAutoLock lock(this);
      if (!m_List.empty()) {
        e = m_List.front();
        m_List.pop_front();
        have = true;
        // Set under the lock that removed the entry, so IsIdle cannot see an empty list while the
        // entry is still being handled.
        m_bDelivering = TRUE;
      } else {
        m_bDelivering = FALSE;
        // Flushing waits for the thread to run dry; samples held for a batch go with it.
        if (m_bFlushing) {
          for (LONG i = 0; i < m_nBatched; ++i) m_ppSamples[i]->Release();
          m_nBatched = 0;
          m_evFlushComplete.Set();
        }
        // Looked at only when the list is empty, so entries queued earlier are handled before the
        // thread ends.
        if (m_bTerminate) return 0;
      }
    }
    if (!have) {
      WaitForSingleObject(m_hSem, INFINITE);
      // One signal can stand for several entries, so after waking the thread goes back to the list
      // and waits again only once it is empty.
      continue;
    }
    if (m_hEventPop) SetEvent(m_hEventPop);
    switch (e.kind) {
      case Kind::Sample:
        // After an error or during a flush the sample goes no further, but the queue still owns
        // its reference and must release it.
        if (m_hr != S_OK || m_bFlushing) {
          e.sample->Release();
          break;
        }
        m_ppSamples[m_nBatched++] = e.sample;
        if (m_nBatched == m_lBatchSize) SendBatch();
        break;
      case Kind::EndOfStream:
        SendBatch();
        // A downstream that wants no more samples (S_FALSE) still gets the end of the stream.
        if (SUCCEEDED(m_hr.load()) && !m_bFlushing) m_pPin->EndOfStream();
        break;
      case Kind::NewSegment:
        SendBatch();
        if (!m_bFlushing) m_pPin->NewSegment(e.start, e.stop, e.rate);
        break;
      case Kind::Reset:
        // The batch goes out before m_hr is cleared, so a bad result from it belongs to the old
        // stream and is cleared too.
        SendBatch();
        m_hr = S_OK;
        break;
      case Kind::Send:
        SendBatch();
        break;
      case Kind::Control:
        SendBatch();
        if (!m_bFlushing) e.control->Execute(m_pPin);
        // The entry owns the control, which is deleted even when a flush kept it from running.
        delete e.control;
        break;
    }
    // Without exact batches a partial batch goes when nothing more is waiting.
    if (!m_bBatchExact && m_nBatched > 0) {
      bool idle;
      {
        CAutoLock lock(this);
        idle = m_List.empty();
      }
      if (idle) SendBatch();
    }
  }
}

void COutputQueue::QueueEntry(const Entry& e) {
  {
    CAutoLock lock(this);
    m_List.push_back(e);
  }
  NotifyThread();
}

// Drops every waiting entry, events included, and frees what samples and controls own. Samples
// already moved to the batch belong to the thread and are not touched.
void COutputQueue::FreeSamples() {
  CAutoLock lock(this);
  for (Entry& e : m_List) {
    if (e.kind == Kind::Sample) e.sample->Release();
    if (e.kind == Kind::Control) delete e.control;
  }
  m_List.clear();
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  LONG processed = 0;
  return ReceiveMultiple(&pSample, 1, &processed);
}

// Past the pointer check, takes over one reference per sample. They are released here if refused
// or delivered directly, otherwise by the thread. In queued mode S_OK and the count mean accepted,
// not delivered; a downstream error shows up in a later call.
HRESULT COutputQueue::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  CheckPointer(nSamplesProcessed, E_POINTER);
  *nSamplesProcessed = 0;
  if (!IsQueued()) {
    // Directly, on the caller's thread.
    HRESULT refuse = m_bFlushing ? S_FALSE : m_hr.load();
    if (refuse != S_OK) {
      for (LONG i = 0; i < nSamples; ++i) pSamples[i]->Release();
      return refuse;
    }
    HRESULT hr = m_pInputPin->ReceiveMultiple(pSamples, nSamples, nSamplesProcessed);
    for (LONG i = 0; i < nSamples; ++i) pSamples[i]->Release();
    if (hr != S_OK && m_hr == S_OK) m_hr = hr;
    return hr;
  }
  {
    CAutoLock lock(this);
    if (m_hr != S_OK || m_bFlushing) {
      for (LONG i = 0; i < nSamples; ++i) pSamples[i]->Release();
      return m_bFlushing ? S_FALSE : m_hr.load();
    }
    for (LONG i = 0; i < nSamples; ++i) m_List.push_back(Entry{Kind::Sample, pSamples[i], nullptr, 0, 0, 0});
    *nSamplesProcessed = nSamples;
    m_bFlushed = FALSE;
  }
  NotifyThread();
  return S_OK;
}

// The flag is set before the list is emptied, so no new sample can slip in behind. The pin is told
// from this thread, not through the list, as the worker may be blocked downstream until the flush
// begins.
void COutputQueue::BeginFlush() {
  if (IsQueued()) {
    {
      CAutoLock lock(this);
      m_bFlushing = TRUE;
      // Reset under the lock in which the thread sets it, so EndFlush cannot be satisfied by an
      // earlier flush.
      m_evFlushComplete.Reset();
    }
    FreeSamples();
    NotifyThread();
  } else {
    CAutoLock lock(this);
    m_bFlushing = TRUE;
  }
  if (!m_bFlushingOpt || !m_bFlushed) m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  if (IsQueued()) {
    // The thread has dropped what it held once it runs dry.
    m_evFlushComplete.Wait();
  }
  {
    CAutoLock lock(this);
    m_bFlushing = FALSE;
    // Cleared after the wait, so a result from a delivery the flush cut short does not hold up the
    // next samples.
    m_hr = S_OK;
    m_bFlushed = TRUE;
  }
  m_pPin->EndFlush();
}

void COutputQueue::EOS() {
  if (IsQueued()) {
    {
      // Queued during a flush, it could reach downstream after the flush has ended.
      CAutoLock lock(this);
      if (m_bFlushing) return;
      m_List.push_back(Entry{Kind::EndOfStream, nullptr, nullptr, 0, 0, 0});
    }
    NotifyThread();
    return;
  }
  if (SUCCEEDED(m_hr.load())) m_pPin->EndOfStream();
}

// Direct mode holds no samples back, so there is nothing to send.
void COutputQueue::SendAnyway() {
  if (IsQueued()) QueueEntry(Entry{Kind::Send, nullptr, nullptr, 0, 0, 0});
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (IsQueued()) {
    QueueEntry(Entry{Kind::NewSegment, nullptr, nullptr, tStart, tStop, dRate});
    return;
  }
  m_pPin->NewSegment(tStart, tStop, dRate);
}

void COutputQueue::Reset() {
  if (IsQueued()) {
    QueueEntry(Entry{Kind::Reset, nullptr, nullptr, 0, 0, 0});
    return;
  }
  m_hr = S_OK;
}

BOOL COutputQueue::IsIdle() {
  CAutoLock lock(this);
  return m_List.empty() && !m_bDelivering && m_nBatched == 0;
}

// The event is set each time the thread takes an entry off the list. The destructor does not close
// it.
void COutputQueue::SetPopEvent(HANDLE hEvent) { m_hEventPop = hEvent; }

// Takes ownership of the control. In queued mode it runs on the worker after the entries before
// it; directly, it runs and is deleted before the call returns.
void COutputQueue::QueueControl(Control* pControl) {
  if (!pControl) return;
  if (IsQueued()) {
    QueueEntry(Entry{Kind::Control, nullptr, pControl, 0, 0, 0});
    return;
  }
  pControl->Execute(m_pPin);
  delete pControl;
}
