// CLiveSource and CLiveStream: the live URL source.
#include "filters/live_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "filters/live_content.h"
#include "server/utility.h"
#include "win32/text.h"

namespace {

// Presents a URL as a byte stream for the filter's reader while keeping only a window of the
// latest bytes. CLiveSource::Load calls ResolvePlaylist, which opens an address, settles its
// subtype and follows playlist references until something else is reached. A worker thread starts
// and drives the CDownload, whose callbacks record size, type, data stream and end under
// m_bindLock. Read pulls from that stream and waits on m_dataEvent when nothing is queued. The
// reading side takes m_streamLock before m_bindLock; the worker never takes m_streamLock.
constexpr LONGLONG kReadAheadLimit = 32768;  // unknown size: reads this far past the mark fail fast
constexpr int kWorkerWaitMs = 50;

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

bool StartsWithNoCase(const std::u16string& s, const char* word) {
  const size_t n = std::strlen(word);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != char16_t(word[i])) return false;
  }
  return true;
}

}  // namespace

CUnknown* WINAPI CreateLiveSource(LPUNKNOWN pUnk, HRESULT* phr) { return CreateFilterObject<CLiveSource>(pUnk, phr); }

// ---- CLiveStream ----

CLiveStream::CLiveStream(HRESULT* phr) : CAMThread(phr) {
  m_window = new (std::nothrow) BYTE[kWindowBytes];
  live::GlobalInit();
  m_multi = curl_multi_init();
  if ((!m_window || !m_multi) && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CLiveStream::~CLiveStream() {
  // The worker uses m_multi and releases its download on exit, so it has to be gone before the
  // handle is cleaned up.
  StopThread();
  if (m_multi) curl_multi_cleanup(m_multi);
  delete[] m_window;
}

STDMETHODIMP CLiveStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
    *ppv = static_cast<IBindStatusCallback*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Hands a command to the worker and waits for its reply. The caller must not hold m_bindLock: the
// worker takes it to carry out the command, and both would wait forever.
DWORD CLiveStream::Call(Command command) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return DWORD(E_FAIL);
  m_dwParam = command;
  m_EventSend.Set();
  // During a transfer the worker sleeps in curl_multi_poll, which m_EventSend does not interrupt.
  curl_multi_wakeup(m_multi);
  m_EventComplete.Wait();
  return m_dwReturnVal;
}

void CLiveStream::StopThread() {
  if (!ThreadExists()) return;
  Call(kExit);
  Close();
}

DWORD CLiveStream::ThreadProc() {
  for (;;) {
    DWORD command = 0;
    // With a transfer under way the worker alternates between moving it on and looking for a
    // command; otherwise it blocks until a command comes.
    if (m_download && !m_download->Finished()) {
      m_download->Run(kWorkerWaitMs);
      if (!CheckRequest(&command)) continue;
    } else {
      command = GetRequest();
    }
    if (command == kStart) {
      HRESULT hr;
      {
        CAutoLock lock(&m_bindLock);
        hr = StartDownload();
      }
      Reply(DWORD(hr));
    } else {
      {
        CAutoLock lock(&m_bindLock);
        ResetDownload();
      }
      Reply(DWORD(S_OK));
      return 0;
    }
  }
}

void CLiveStream::ResetDownload() {
  // Abort leads to OnStopBinding on this same thread, which takes m_bindLock again, clears
  // m_binding and records E_ABORT as the result. Hence the second test of m_binding, and the
  // resetting of m_result and m_ended only afterwards.
  if (m_binding) m_binding->Abort();
  if (m_binding) {
    m_binding->Release();
    m_binding = nullptr;
  }
  if (m_download) {
    m_download->Release();
    m_download = nullptr;
  }
  m_pulled = 0;
  m_position = 0;
  m_fill = 0;
  m_available = 0;
  m_result = S_OK;
  m_ended = false;
  m_icy = false;
  m_size = kUnknownSize;
  if (m_data) {
    m_data->Release();
    m_data = nullptr;
  }
  m_dataEvent.Set();
}

HRESULT CLiveStream::StartDownload() {
  ResetDownload();
  live::CDownload* download = nullptr;
  HRESULT hr = live::CDownload::Start(m_multi, win32::Utf16ToUtf8(m_urlToOpen), this, limits_, &download);
  if (FAILED(hr)) return hr;
  m_download = download;
  return S_OK;
}

HRESULT CLiveStream::OpenOne(const std::u16string& urlToOpen, BYTE* first, DWORD* pcbFirst) {
  // The worker reads m_urlToOpen without a lock, so it is stopped before the address changes.
  StopThread();
  m_urlToOpen = urlToOpen;
  {
    CAutoLock lock(&m_bindLock);
    // Cleared here and not in ResetDownload, so a restart caused by seeking back does not lose the
    // known type.
    m_mimeSubtype = GUID_NULL;
  }
  if (!Create()) return E_FAIL;
  HRESULT hr = HRESULT(Call(kStart));
  if (SUCCEEDED(hr)) {
    CAutoLock lock(&m_streamLock);
    SetPointer(0);
    // A source shorter than kSniffBytes gives S_FALSE, which still counts as success; pcbFirst
    // tells how many bytes are valid. The pointer then goes back to the start for the real reader.
    hr = Read(first, kSniffBytes, FALSE, pcbFirst);
    SetPointer(0);
  }
  if (FAILED(hr)) StopThread();
  return hr;
}

HRESULT CLiveStream::ResolvePlaylist(LPCWSTR url, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  std::vector<std::u16string> opened;
  std::u16string next = url ? url : u"";
  for (;;) {
    size_t start = 0;
    while (start < next.size() && IsWhite(next[start])) ++start;
    std::u16string given = next.substr(start);
    std::u16string toOpen = StartsWithNoCase(given, "mms:") ? u"http:" + given.substr(4) : given;
    // A playlist that leads back to itself, or too deep, is not followed.
    if (std::find(opened.begin(), opened.end(), toOpen) != opened.end() ||
        opened.size() > size_t(kMaxPlaylistNesting)) {
      StopThread();
      return HRESULT_FROM_WIN32(ERROR_CIRCULAR_DEPENDENCY);
    }
    // The rewritten form is remembered, so the mms: and http: spellings of one address count as
    // the same.
    opened.push_back(toOpen);
    m_urlGiven = given;

    BYTE first[kSniffBytes];
    DWORD n = 0;
    HRESULT hr = OpenOne(toOpen, first, &n);
    if (FAILED(hr)) return hr;

    // A subtype given by the caller is kept. Otherwise the first hit wins, in this order: the
    // signature, the registered check bytes, the MIME type, the file extension.
    if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) && IsEqualGUID(*pmt->Subtype(), GUID_NULL)) {
      // The worker is still running and may be writing m_icy and m_mimeSubtype.
      CAutoLock lock(&m_bindLock);
      GUID found = live::SniffSubtype(first, n, m_icy);
      if (IsEqualGUID(found, GUID_NULL)) {
        AM_MEDIA_TYPE byBytes{};
        if (FindSourceFilterByCheckBytes(first, LONG(n), &byBytes, nullptr, nullptr, 0) == S_OK)
          found = byBytes.subtype;
        FreeMediaType(byBytes);
      }
      if (IsEqualGUID(found, GUID_NULL)) found = m_mimeSubtype;
      if (IsEqualGUID(found, GUID_NULL)) {
        AM_MEDIA_TYPE byExtension{};
        if (FindSourceFilterByExtension(m_urlToOpen.c_str(), &byExtension, nullptr, nullptr, 0) == S_OK)
          found = byExtension.subtype;
        FreeMediaType(byExtension);
      }
      pmt->SetSubtype(&found);
    }

    const live::Playlist kind =
        IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? live::PlaylistKind(*pmt->Subtype()) : live::Playlist::None;
    // The download stays open here, and its stream is what the filter goes on to read.
    if (kind == live::Playlist::None) return S_OK;
    // Forgets the playlist's own subtype so that the next address is examined afresh.
    pmt->SetSubtype(&GUID_NULL);
    const size_t textBytes = std::min<size_t>(n, live::kMaxPlaylistText);
    // When the playlist names nothing, next is empty, and CDownload::Start refuses an empty
    // address in the next round.
    next = live::WidenReference(live::PlaylistReference(kind, reinterpret_cast<const char*>(first), textBytes));
  }
}

// Keeps the last kWindowBytes bytes, in order from the start of the buffer. If the window held 100
// bytes, with 90 filled and 30 arriving, keep would be 70: the bytes from offset 20 move to the
// front and the new ones follow. The ranges can overlap, hence memmove.
void CLiveStream::AppendToWindow(const BYTE* p, size_t n) {
  if (n >= kWindowBytes) {
    std::memcpy(m_window, p + (n - kWindowBytes), kWindowBytes);
    m_fill = kWindowBytes;
    return;
  }
  if (m_fill + n > kWindowBytes) {
    const size_t keep = kWindowBytes - n;
    std::memmove(m_window, m_window + (m_fill - keep), keep);
    m_fill = keep;
  }
  std::memcpy(m_window + m_fill, p, n);
  m_fill += n;
}

HRESULT CLiveStream::SetPointer(LONGLONG llPos) {
  CAutoLock lock(&m_streamLock);
  if (llPos < 0) return E_INVALIDARG;
  bool restart;
  {
    CAutoLock bind(&m_bindLock);
    // The window covers the bytes from m_pulled - m_fill up to m_pulled. An earlier position can
    // only be reached by downloading again from byte 0; a later one is just noted, and Read skips
    // forward to it.
    restart = ULONGLONG(llPos) < m_pulled - m_fill;
  }
  if (restart) {
    // m_bindLock has been released by now, as Call requires; m_streamLock stays held, so no Read
    // runs during the restart.
    HRESULT hr = HRESULT(Call(kStart));
    if (FAILED(hr)) return hr;
  }
  CAutoLock bind(&m_bindLock);
  m_position = llPos;
  return S_OK;
}

HRESULT CLiveStream::Read(PBYTE pbBuffer, DWORD dwBytesToRead, BOOL, LPDWORD pdwBytesRead) {
  CAutoLock lock(&m_streamLock);
  if (pdwBytesRead) *pdwBytesRead = 0;
  if (!pbBuffer && dwBytesToRead) return E_POINTER;
  m_bindLock.Lock();
  // With 100000 bytes available and no known size, position 132768 still waits for data, while
  // 132769 returns at once.
  if (m_size == kUnknownSize && m_position > LONGLONG(m_available) + kReadAheadLimit) {
    m_bindLock.Unlock();
    return S_FALSE;
  }
  DWORD done = 0;
  HRESULT failure = S_OK;
  // Each pass copies from the window, waits for data, or pulls from the stream. m_bindLock is
  // locked by hand because the wait in the middle has to let go of it.
  while (done < dwBytesToRead) {
    const ULONGLONG pos = ULONGLONG(m_position);
    const ULONGLONG windowStart = m_pulled - m_fill;
    if (pos >= windowStart && pos < m_pulled) {
      const size_t k = size_t(std::min<ULONGLONG>(dwBytesToRead - done, m_pulled - pos));
      std::memcpy(pbBuffer + done, m_window + (pos - windowStart), k);
      m_position += LONGLONG(k);
      done += DWORD(k);
      continue;
    }
    if (pos < windowStart) break;
    if (!m_data) {
      if (m_ended) {
        if (FAILED(m_result)) failure = m_result;
        break;
      }
      // The callbacks need m_bindLock to deliver data or the end, so it cannot be held while
      // waiting. A timeout ends the loop with what has been read so far.
      m_bindLock.Unlock();
      const BOOL signalled = m_dataEvent.Wait(kDataWaitMs);
      m_bindLock.Lock();
      if (!signalled) break;
      if (m_data || !m_ended) continue;
      if (FAILED(m_result)) failure = m_result;
      break;
    }
    // At the pulled mark the bytes go straight into the caller's buffer. Further ahead they pass
    // through m_scratch only to move the mark: with 1000 bytes pulled and position 5000, 4000
    // bytes are skipped first.
    const bool direct = pos == m_pulled;
    BYTE* target = direct ? pbBuffer + done : m_scratch;
    const ULONG want = direct ? ULONG(dwBytesToRead - done)
                              : ULONG(std::min<ULONGLONG>(sizeof m_scratch, pos - m_pulled));
    ULONG got = 0;
    HRESULT hr = m_data->Read(target, want, &got);
    if (got > want) got = want;
    if (got) {
      AppendToWindow(target, got);
      m_pulled += got;
      if (direct) {
        m_position += got;
        done += got;
      }
    }
    if (hr == S_OK) continue;
    if (hr == E_PENDING) {
      // The stream is dropped until OnDataAvailable hands it over again. m_bindLock is held from
      // the read to the Reset, so a notification that comes meanwhile sets the event afterwards
      // and is not lost.
      m_data->Release();
      m_data = nullptr;
      m_dataEvent.Reset();
      continue;
    }
    if (FAILED(hr)) failure = hr;
    break;
  }
  // The stream can yield bytes before their notification has arrived, so the available count is
  // raised to match.
  m_available = std::max(m_available, m_pulled);
  if (m_size < LONGLONG(m_pulled)) m_size = LONGLONG(m_pulled);
  m_bindLock.Unlock();
  if (pdwBytesRead) *pdwBytesRead = done;
  // A failure shows only when the read fell short; a filled buffer is S_OK, and the error comes
  // with a later read.
  if (done == dwBytesToRead) return S_OK;
  return FAILED(failure) ? failure : S_FALSE;
}

LONGLONG CLiveStream::Size(LONGLONG* pSizeAvailable) {
  CAutoLock bind(&m_bindLock);
  // Claims up to 8192 bytes more than have arrived, but never more than the size: 50000 available
  // of 1000000 is reported as 58192.
  if (pSizeAvailable) *pSizeAvailable = std::min<LONGLONG>(m_size, LONGLONG(m_available) + 8192);
  return m_size;
}

STDMETHODIMP CLiveStream::OnStartBinding(DWORD, IBinding* pib) {
  CAutoLock bind(&m_bindLock);
  // The new binding is referenced before the old one is released, in case they are the same
  // object.
  if (pib) pib->AddRef();
  if (m_binding) m_binding->Release();
  m_binding = pib;
  return S_OK;
}

STDMETHODIMP CLiveStream::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode,
                                     LPCWSTR szStatusText) {
  CAutoLock bind(&m_bindLock);
  // Reports with a maximum of 0, such as the MIME type and ICY ones, leave the size alone.
  if (ulProgress != ulProgressMax && ulProgressMax != 0) m_size = LONGLONG(ulProgressMax);
  if (ulStatusCode == BINDSTATUS_MIMETYPEAVAILABLE) {
    std::string mime;
    for (const char16_t* p = szStatusText; p && *p && mime.size() < 256; ++p)
      mime.push_back(*p < 0x80 ? char(*p) : '?');
    m_mimeSubtype = live::MimeSubtype(mime.c_str());
  } else if (ulStatusCode == live::kStatusIcyAnswer) {
    m_icy = true;
  }
  return S_OK;
}

STDMETHODIMP CLiveStream::OnStopBinding(HRESULT hresult, LPCWSTR) {
  CAutoLock bind(&m_bindLock);
  if (m_binding) {
    m_binding->Release();
    m_binding = nullptr;
  }
  m_result = hresult;
  m_ended = true;
  // Wakes a waiting Read so that it sees m_ended. m_data is kept, since its queue may still hold
  // bytes.
  m_dataEvent.Set();
  return S_OK;
}

STDMETHODIMP CLiveStream::GetBindInfo(DWORD* grfBINDF, BINDINFO*) {
  if (!grfBINDF) return E_INVALIDARG;
  *grfBINDF |= BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE;
  return S_OK;
}

STDMETHODIMP CLiveStream::OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC*, STGMEDIUM* pstgmed) {
  CAutoLock bind(&m_bindLock);
  if (pstgmed && pstgmed->tymed == TYMED_ISTREAM && pstgmed->pstm) {
    pstgmed->pstm->AddRef();
    if (m_data) m_data->Release();
    m_data = pstgmed->pstm;
  }
  // The count comes as 32 bits: it never falls behind what was pulled, which gives its high part.
  ULONGLONG soFar = (m_pulled & ~0xFFFFFFFFull) | dwSize;
  // The low 32 bits have wrapped: with 0xFFFFFF00 pulled and a count of 0x100, the true total is
  // 0x100000100.
  if (soFar < m_pulled) soFar += 0x100000000ull;
  m_available = soFar;
  // The last notification gives the exact size, even below the announced one.
  if (grfBSCF & BSCF_LASTDATANOTIFICATION) m_size = LONGLONG(soFar);
  if (m_size < LONGLONG(soFar)) m_size = LONGLONG(soFar);
  m_dataEvent.Set();
  return S_OK;
}

// ---- CLiveSource ----

CLiveStreamHolder::CLiveStreamHolder(HRESULT* phr) : m_holdStream(new (std::nothrow) CLiveStream(phr)) {
  if (!m_holdStream && phr) *phr = E_OUTOFMEMORY;
}

// The stream lives in a base class listed before CAsyncReader, so it exists when its pointer is
// passed to that constructor.
CLiveSource::CLiveSource(LPUNKNOWN pUnk, HRESULT* phr)
    : CLiveStreamHolder(phr),
      CAsyncReader(TEXT("ZRMM Live Source"), pUnk, m_holdStream.get(), phr, CLSID_zrmmLiveSource),
      CFilterInfoImpl(u"ZRMM Live Source") {
  m_mt.SetType(&MEDIATYPE_Stream);
  m_mt.SetSubtype(&GUID_NULL);
}

CLiveSource::~CLiveSource() {
  CoTaskMemFree(m_url);
}

STDMETHODIMP CLiveSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IFileSourceFilter))
    return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  return CAsyncReader::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CLiveSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(&m_csFilter);
  if (!m_holdStream) return E_OUTOFMEMORY;
  CMediaType mt;
  if (pmt) {
    mt = *pmt;
  } else {
    mt.SetType(&MEDIATYPE_Stream);
    mt.SetSubtype(&GUID_NULL);
  }
  // On success the download is already open when this returns. m_url and m_mt change only after
  // every step has succeeded, so a failed load leaves both as they were.
  HRESULT hr = m_holdStream->ResolvePlaylist(pszFileName ? pszFileName : u"", &mt);
  if (FAILED(hr)) return hr;
  LPWSTR copy = nullptr;
  hr = CopyToTaskMemory(pszFileName ? pszFileName : u"", &copy);
  if (FAILED(hr)) return hr;
  CoTaskMemFree(m_url);
  // Keeps the address the caller gave, not the one a playlist led to; GetCurFile returns it.
  m_url = copy;
  m_mt = mt;
  return S_OK;
}

STDMETHODIMP CLiveSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  CheckPointer(ppszFileName, E_POINTER);
  *ppszFileName = nullptr;
  // Before a successful Load the name stays null and the call still succeeds. The returned string
  // is a copy, separate from m_url.
  if (m_url) {
    HRESULT hr = CopyToTaskMemory(m_url, ppszFileName);
    if (FAILED(hr)) return hr;
  }
  if (pmt) return CopyMediaType(pmt, &m_mt);
  return S_OK;
}
