// CSource and CSourceStream.
#include <new>

#include <streams.h>
#include <streams/source.h>

// ---- CSource ----

CSource::CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT*)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::CSource(const TCHAR* pName, LPUNKNOWN lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource() {
  // Each stream's destructor removes it from the array.
  while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
  delete[] m_paStreams;
}

// Grows the list by one with a fresh array. The old one is freed only after the copy, so a failed
// allocation leaves the list as it was. The filter owns the streams from here on and deletes them
// in its destructor.
HRESULT CSource::AddPin(CSourceStream* pStream) {
  CAutoLock lock(&m_cStateLock);
  CSourceStream** streams = new (std::nothrow) CSourceStream*[m_iPins + 1];
  if (!streams) return E_OUTOFMEMORY;
  for (int i = 0; i < m_iPins; ++i) streams[i] = m_paStreams[i];
  streams[m_iPins] = pStream;
  delete[] m_paStreams;
  m_paStreams = streams;
  ++m_iPins;
  IncrementPinVersion();
  return S_OK;
}

// Takes the stream out of the list without deleting it, as it is called from the stream's own
// destructor. Later streams move down, so removing A from A, B, C makes B index 0. A stream not in
// the list gives S_FALSE.
HRESULT CSource::RemovePin(CSourceStream* pStream) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i) {
    if (m_paStreams[i] != pStream) continue;
    for (int j = i; j + 1 < m_iPins; ++j) m_paStreams[j] = m_paStreams[j + 1];
    --m_iPins;
    if (m_iPins == 0) {
      delete[] m_paStreams;
      m_paStreams = nullptr;
    }
    // The indices have changed, and a new version tells pin enumerators that their position is out
    // of date.
    IncrementPinVersion();
    return S_OK;
  }
  return S_FALSE;
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n < 0 || n >= m_iPins) return nullptr;
  return m_paStreams[n];
}

int CSource::FindPinNumber(IPin* iPin) {
  for (int i = 0; i < m_iPins; ++i)
    if (static_cast<IPin*>(m_paStreams[i]) == iPin) return i;
  return -1;
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  *ppPin = nullptr;
  CheckPointer(Id, E_POINTER);
  // A number names the pin at that index; else the pin of that name.
  std::u16string id(Id);
  // At most eight digits are taken as a number, so the largest, 99,999,999, still fits an int. An
  // index with no pin falls through to the search by name.
  bool digits = !id.empty() && id.size() < 9;
  for (char16_t c : id) digits = digits && c >= u'0' && c <= u'9';
  if (digits) {
    int n = 0;
    for (char16_t c : id) n = n * 10 + (c - u'0');
    CBasePin* pin = GetPin(n);
    if (pin) {
      pin->AddRef();
      *ppPin = pin;
      return S_OK;
    }
  }
  return CBaseFilter::FindPin(Id, ppPin);
}

// ---- CSourceStream ----

CSourceStream::CSourceStream(const TCHAR* pObjectName, HRESULT* phr, CSource* ps, LPCWSTR pPinName)
    : CAMThread(phr), CBaseOutputPin(pObjectName, ps, ps->pStateLock(), phr, pPinName), m_pFilter(ps) {
  // The stream adds itself to the filter here and removes itself in its destructor, so callers
  // need not add it. phr is overwritten only on failure, which keeps an error set by a base class.
  HRESULT hr = m_pFilter->AddPin(this);
  if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream() { m_pFilter->RemovePin(this); }

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id) { return AMGetWideString(Name(), Id); }

// Commits the allocator through the base class before the thread exists, so the first buffer
// request can succeed. Then it creates the thread, has it initialised by CMD_INIT and starts the
// loop with a pause command. An unconnected pin needs no thread and succeeds.
HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (m_pFilter->IsActive()) return S_FALSE;
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) return E_UNEXPECTED;
  if (!Create()) return E_FAIL;
  hr = Init();
  if (FAILED(hr)) return hr;
  return Pause();
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return S_OK;
  // Decommitting first releases the thread if it waits for a buffer.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    // The stop command must come before the exit command: the processing loop ends only on
    // CMD_STOP and answers an exit with E_UNEXPECTED. Close() then waits for the thread to end.
    hr = Stop();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (FAILED(hr)) return hr;
    Close();
  }
  return S_OK;
}

DWORD CSourceStream::ThreadProc() {
  // Only CMD_INIT starts the thread's work.
  Command com;
  do {
    com = GetRequest();
    if (com != CMD_INIT) Reply(DWORD(E_UNEXPECTED));
  } while (com != CMD_INIT);

  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    // The cleanup also runs when creation failed, and before the reply, so it is finished by the
    // time the caller learns of the error.
    OnThreadDestroy();
    Reply(DWORD(hr));
    return 1;
  }
  Reply(DWORD(S_OK));

  Command cmd;
  do {
    cmd = GetRequest();
    switch (cmd) {
      case CMD_EXIT:
        Reply(DWORD(S_OK));
        break;
      case CMD_RUN:
      case CMD_PAUSE:
        // The reply comes before the loop, because the caller blocks until it is answered and the
        // loop runs for as long as the stream does.
        Reply(DWORD(S_OK));
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
        Reply(DWORD(S_OK));
        break;
      default:
        Reply(DWORD(E_NOTIMPL));
        break;
    }
  } while (cmd != CMD_EXIT);

  hr = OnThreadDestroy();
  return FAILED(hr) ? 1 : 0;
}

// Produces and delivers samples until a command arrives or the stream ends. When it returns early,
// after the end, an error or a refusal downstream, ThreadProc() goes back to waiting, so a later
// stop is still answered.
HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  Command com;
  do {
    while (!CheckRequest(&com)) {
      IMediaSample* sample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // No buffer (the allocator is being decommitted): wait for the next command rather
        // than spin.
        WaitForSingleObject(GetRequestHandle(), INFINITE);
        // Only reads the command without answering it; the code after the inner loop handles it
        // like one found by CheckRequest().
        com = Command(GetRequestParam());
        break;
      }
      // S_OK means a filled buffer, S_FALSE the end of the stream, and anything else an error. The
      // buffer is released in each case, or the allocator would run dry.
      hr = FillBuffer(sample);
      if (hr == S_OK) {
        hr = Deliver(sample);
        sample->Release();
        // Downstream refused or is flushing: wait for the next command.
        if (hr != S_OK) return S_OK;
      } else if (hr == S_FALSE) {
        sample->Release();
        DeliverEndOfStream();
        return S_OK;
      } else {
        sample->Release();
        DeliverEndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
      }
    }
    // Run and pause change nothing for a loop that is already producing, so they are acknowledged
    // and it goes on.
    if (com == CMD_RUN || com == CMD_PAUSE) {
      Reply(DWORD(S_OK));
    } else if (com != CMD_STOP) {
      Reply(DWORD(E_UNEXPECTED));
    }
  } while (com != CMD_STOP);
  // The stop command is deliberately left unanswered: it stays pending, and ThreadProc() fetches
  // it again and replies.
  return S_FALSE;
}

// Only the stream's single type is accepted, and it must be equal in full. The form with an index
// offers that same type at position 0 and ends the list after it.
HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType mt;
  HRESULT hr = GetMediaType(&mt);
  if (FAILED(hr)) return hr;
  return mt == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pMediaType);
}
