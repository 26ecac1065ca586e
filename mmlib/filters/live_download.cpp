// The live source's HTTP(S) transfer over libcurl's multi interface.
#include "filters/live_download.h"

#include <algorithm>
#include <cstring>

namespace live {

// Moves one HTTP or HTTPS download from libcurl to a bind-status callback, with a bounded queue
// between transfer and reader. CDownload::Start sets up the easy handle and announces the binding;
// repeated calls of Run then drive curl, whose callbacks report the answer, fill the CPullStream
// and signal new data. CPullStream::Read empties the queue and can wake a paused transfer, and
// Finish closes the stream and calls OnStopBinding. The queue and its flags are shared under
// lock_, while CDownload's own state has no lock and belongs to the thread that calls Run.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

bool HasScheme(const std::string& url, const char* scheme) {
  const size_t n = std::strlen(scheme);
  if (url.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The handle is used only for CURLE_HTTP_RETURNED_ERROR, to tell a missing object (404, 410) from
// other HTTP errors; Start can therefore pass null for a failed option.
HRESULT FromCurl(CURLcode code, CURL* curl) {
  switch (code) {
    case CURLE_OK: return S_OK;
    case CURLE_UNSUPPORTED_PROTOCOL: return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return INET_E_CONNECTION_TIMEOUT;
    case CURLE_TOO_MANY_REDIRECTS: return INET_E_REDIRECT_FAILED;
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      return status == 404 || status == 410 ? INET_E_OBJECT_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
    }
    default: return INET_E_DOWNLOAD_FAILURE;
  }
}

}  // namespace

// ---- CPullStream ----

STDMETHODIMP CPullStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPullStream::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) CPullStream::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CPullStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  ULONG got = 0;
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> l(lock_);
    const size_t queued = queue_.size() - head_;
    if (queued == 0) {
      hr = !ended_ ? E_PENDING : SUCCEEDED(result_) ? S_FALSE : result_;
    } else if (!pv && cb) {
      hr = STG_E_INVALIDPOINTER;
    } else {
      // A read may be short: it gives what is queued and returns S_OK without waiting for the
      // rest.
      got = ULONG(std::min<size_t>(cb, queued));
      std::memcpy(pv, queue_.data() + head_, got);
      head_ += got;
      if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
      }
      // The transfer resumes only at half capacity, so that it does not stop and start for each
      // small read. With 60000 bytes queued and a piece of 8192 refused, the reader must take
      // 27232 bytes, down to 32768, before the worker is woken.
      if (paused_ && queue_.size() - head_ <= kCapacity / 2) {
        paused_ = false;
        resume_ = true;
        if (wake_) curl_multi_wakeup(wake_);
      }
    }
  }
  if (pcbRead) *pcbRead = got;
  return hr;
}

bool CPullStream::Append(const char* p, size_t n) {
  std::lock_guard<std::mutex> l(lock_);
  const size_t queued = queue_.size() - head_;
  // An empty queue takes any one piece, so that a piece larger than the room cannot stall.
  if (queued > 0 && queued + n > kCapacity) {
    // Set under the same lock as the test above, so a Read that makes room cannot slip in between
    // and miss the pause.
    paused_ = true;
    return false;
  }
  // Bytes already read are dropped here rather than in Read, which only moves head_ on until the
  // queue is empty.
  if (head_ > 0) {
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(head_));
    head_ = 0;
  }
  queue_.insert(queue_.end(), p, p + n);
  return true;
}

bool CPullStream::TakeResume() {
  std::lock_guard<std::mutex> l(lock_);
  // The request is handed out once; the next call returns false until Read sets it again.
  bool r = resume_;
  resume_ = false;
  return r;
}

void CPullStream::End(HRESULT result) {
  std::lock_guard<std::mutex> l(lock_);
  ended_ = true;
  result_ = result;
  // Cleared under the lock because a reader may keep the stream longer than the multi handle
  // lives; Read then no longer wakes it. Bytes still queued stay readable.
  wake_ = nullptr;
}

size_t CPullStream::Queued() {
  std::lock_guard<std::mutex> l(lock_);
  return queue_.size() - head_;
}

// ---- CDownload ----

CDownload::CDownload(CURLM* multi, IBindStatusCallback* callback, const DownloadLimits& limits)
    : multi_(multi), callback_(callback), pull_(new CPullStream(multi)), limits_(limits) {
  callback_->AddRef();
  lastData_ = GetTickCount64();
}

CDownload::~CDownload() {
  if (easy_) {
    // An easy handle has to leave the multi handle before it is cleaned up.
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
  }
  // Freed after the easy handle, which uses the list without copying it.
  curl_slist_free_all(aliases_);
  pull_->End(E_ABORT);
  pull_->Release();
  callback_->Release();
}

HRESULT CDownload::Start(CURLM* multi, const std::string& url, IBindStatusCallback* callback,
                         const DownloadLimits& limits, CDownload** ppDownload) {
  if (!ppDownload) return E_POINTER;
  *ppDownload = nullptr;
  if (!multi || !callback) return E_POINTER;
  if (url.empty()) return INET_E_INVALID_URL;
  if (!HasScheme(url, "http://") && !HasScheme(url, "https://")) return INET_E_UNKNOWN_PROTOCOL;
  GlobalInit();
  // The new object holds one reference, which passes to the caller on success; the failure paths
  // below release it, and the destructor undoes whatever was set up.
  CDownload* d = new (std::nothrow) CDownload(multi, callback, limits);
  if (!d) return E_OUTOFMEMORY;
  d->easy_ = curl_easy_init();
  if (!d->easy_) {
    d->Release();
    return E_OUTOFMEMORY;
  }
  CURL* c = d->easy_;
  CURLcode code = curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two schemes as the first address, which HasScheme tested.
  if (code == CURLE_OK) code = curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (code != CURLE_OK) {
    d->Release();
    return FromCurl(code, nullptr);
  }
  // Streaming servers answer "ICY 200 OK" in place of an HTTP status line.
  d->aliases_ = curl_slist_append(nullptr, "ICY 200");
  if (d->aliases_) curl_easy_setopt(c, CURLOPT_HTTP200ALIASES, d->aliases_);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
  // An HTTP status of 400 or more fails the transfer, so an error page never reaches the reader as
  // media data.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "ZRMM");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CDownload::OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, d);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CDownload::OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, d);
  if (curl_multi_add_handle(multi, c) != CURLM_OK) {
    d->Release();
    return E_FAIL;
  }
  // Curl moves no data before Run is called, so the binding is announced ahead of every other
  // notification.
  callback->OnStartBinding(0, d);
  *ppDownload = d;
  return S_OK;
}

size_t CDownload::OnHeader(char* p, size_t size, size_t n, void* self) {
  auto* d = static_cast<CDownload*>(self);
  const size_t bytes = size * n;
  d->headerBytes_ += bytes;
  if (d->headerBytes_ > d->limits_.maxHeaderBytes) {
    // Returning 0 makes curl stop with CURLE_WRITE_ERROR; Run then reports failure_ in its place.
    d->failure_ = INET_E_DOWNLOAD_FAILURE;
    return 0;
  }
  // Each answer (a redirect's too) starts with its status line.
  if (bytes >= 5 && (std::memcmp(p, "HTTP/", 5) == 0 || std::memcmp(p, "ICY ", 4) == 0))
    d->icy_ = bytes >= 7 && std::memcmp(p, "ICY 200", 7) == 0;
  d->lastData_ = GetTickCount64();
  return bytes;
}

// Runs once, before the first data or, for a successful answer without a body, from Finish. It
// needs easy_ to be alive still.
void CDownload::ReportAnswer() {
  answered_ = true;
  if (icy_) callback_->OnProgress(0, 0, kStatusIcyAnswer, nullptr);
  char* type = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    std::string mime(type);
    // Cuts the parameters: "audio/mpeg; charset=x" becomes "audio/mpeg", the exact form that
    // MimeSubtype compares.
    size_t cut = mime.find(';');
    if (cut != std::string::npos) mime.resize(cut);
    while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t')) mime.pop_back();
    std::u16string wide(mime.begin(), mime.end());
    callback_->OnProgress(0, 0, BINDSTATUS_MIMETYPEAVAILABLE, wide.c_str());
  }
  // A length that is missing, zero or too large for the 32-bit callback leaves announced_ at 0,
  // meaning unknown.
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
      length < curl_off_t(0xFFFFFFFF))
    announced_ = ULONG(length);
  callback_->OnProgress(0, announced_, BINDSTATUS_BEGINDOWNLOADDATA, nullptr);
}

size_t CDownload::OnWrite(char* p, size_t size, size_t n, void* self) {
  auto* d = static_cast<CDownload*>(self);
  const size_t bytes = size * n;
  if (!d->answered_) d->ReportAnswer();
  if (bytes == 0) return 0;
  if (!d->pull_->Append(p, bytes)) {
    // Curl keeps a refused piece and hands it in again after the transfer is resumed, so nothing
    // is counted here.
    d->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  d->delivered_ += bytes;
  d->lastData_ = GetTickCount64();
  // The callback's count is 32 bits wide and wraps past 4 GB; CLiveStream::OnDataAvailable
  // restores the high part.
  const ULONG so_far = ULONG(d->delivered_ & 0xFFFFFFFFu);
  d->callback_->OnProgress(so_far, d->announced_, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  FORMATETC format{};
  format.tymed = TYMED_ISTREAM;
  STGMEDIUM medium{};
  medium.tymed = TYMED_ISTREAM;
  medium.pstm = d->pull_;
  const DWORD flags = d->first_ ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
  d->first_ = false;
  d->callback_->OnDataAvailable(flags, so_far, &format, &medium);
  return bytes;
}

bool CDownload::Run(int waitMs) {
  if (finished_) return false;
  AddRef();  // a callback may let go of the binding
  if (paused_ && pull_->TakeResume()) {
    // Cleared before curl_easy_pause, which may call OnWrite at once and pause again. The stall
    // clock restarts so that the time spent paused does not count as a stall.
    paused_ = false;
    lastData_ = GetTickCount64();
    curl_easy_pause(easy_, CURLPAUSE_CONT);
  }
  int running = 0;
  if (!finished_) curl_multi_perform(multi_, &running);
  int left = 0;
  while (!finished_) {
    CURLMsg* msg = curl_multi_info_read(multi_, &left);
    if (!msg) break;
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
      // Copied out first, since msg is no longer valid once Finish removes the handle.
      CURLcode code = msg->data.result;
      Finish(code == CURLE_WRITE_ERROR && FAILED(failure_) ? failure_ : FromCurl(code, easy_));
    }
  }
  if (!finished_ && !paused_ && GetTickCount64() - lastData_ >= limits_.stallMs) Finish(INET_E_CONNECTION_TIMEOUT);
  // Sleeps until there is network activity, waitMs is over, or curl_multi_wakeup is called by a
  // reader or a waiting command.
  if (!finished_) curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
  // Saved before Release, which may delete this object.
  const bool more = !finished_;
  Release();
  return more;
}

void CDownload::Finish(HRESULT hr) {
  if (finished_) return;
  // Set before any callback, so that an Abort made from one returns S_FALSE instead of finishing
  // twice.
  finished_ = true;
  if (easy_) {
    if (SUCCEEDED(hr) && !answered_) ReportAnswer();
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
  // The stream is ended before the callbacks, so a reader they wake already finds the final result
  // behind the queued bytes.
  pull_->End(hr);
  if (SUCCEEDED(hr)) {
    FORMATETC format{};
    format.tymed = TYMED_ISTREAM;
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = pull_;
    callback_->OnDataAvailable(BSCF_LASTDATANOTIFICATION, ULONG(delivered_ & 0xFFFFFFFFu), &format, &medium);
  }
  callback_->OnStopBinding(hr, nullptr);
}

STDMETHODIMP CDownload::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBinding)) {
    *ppv = static_cast<IBinding*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDownload::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) CDownload::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CDownload::Abort() {
  if (finished_) return S_FALSE;
  // OnStopBinding may release the binding that Abort was called on; this reference keeps the
  // object alive until Finish returns.
  AddRef();
  Finish(E_ABORT);
  Release();
  return S_OK;
}

}  // namespace live
