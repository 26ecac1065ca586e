// URL monikers over libcurl. A bind reads the whole resource on the caller's thread into a memory
// stream, telling the bind context's callback about each step.
#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include <objbase.h>
#include <urlmon.h>

#include "com_internal.h"

namespace zrcom {
namespace {

// Downloads the data behind a URL and hands it out as a stream through the moniker interfaces.
// CreateURLMoniker resolves the URL against an optional context and stores it in a moniker;
// BindToStorage then takes the callback from the bind context, where RegisterBindStatusCallback
// put it, and calls Download. There libcurl feeds OnWrite chunk by chunk, and one Transfer carries
// the stream, the counters and the stop reason between the two. A callback has to be registered
// before the bind and is called from within it. The size and stall limits are process-wide.
constexpr CLSID kClsidUrlMoniker = zr::detail::ParseGuid("79EAC9E0-BAF9-11CE-8C82-00AA004BA90B");
constexpr DWORD kMksysUrlMoniker = 6;

// Both CreateURLMoniker and Download call this, from whatever thread they run on; call_once makes
// concurrent first callers wait until the one initialisation is done.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The binding handed to OnStartBinding: Abort stops the transfer at its next chunk.
class CBinding final : public IBinding, private RefCounted {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBinding)) {
      *ppv = static_cast<IBinding*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  // Only raises a flag, which OnWrite reads on entry and again after the callback has run. A
  // transfer that receives nothing is therefore ended by the timeouts, not by Abort.
  STDMETHODIMP Abort() override {
    aborted_ = true;
    return S_OK;
  }
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP SetPriority(LONG nPriority) override {
    priority_ = nPriority;
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG* pnPriority) override {
    if (!pnPriority) return E_POINTER;
    *pnPriority = priority_;
    return S_OK;
  }
  STDMETHODIMP GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override { return E_NOTIMPL; }
  bool aborted() const { return aborted_; }

 private:
  // Atomic, as Abort may be called on another thread while the bind blocks its own.
  std::atomic<bool> aborted_{false};
  LONG priority_ = 0;
};

constexpr ULONGLONG kDefaultMaxBytes = 512ull << 20;
constexpr DWORD kDefaultStallSeconds = 30;
// Read once per download, into Transfer::limit, so a change affects later downloads and not one
// under way.
std::atomic<ULONGLONG> g_maxBytes{kDefaultMaxBytes};
std::atomic<DWORD> g_stallSeconds{kDefaultStallSeconds};

// One transfer: the callback's view of it.
struct Transfer {
  IBindStatusCallback* callback = nullptr;
  CBinding* binding = nullptr;
  CURL* curl = nullptr;
  IStream* stream = nullptr;
  std::u16string url;
  ULONG total = 0;
  ULONG max = 0;
  ULONGLONG limit = 0;
  bool started = false;
  HRESULT stop = S_OK;  // a callback's refusal

  void Progress(ULONG status) {
    if (callback) callback->OnProgress(total, max, status, url.c_str());
  }
  HRESULT Data(DWORD flags) {
    if (!callback) return S_OK;
    FORMATETC fmt{0, nullptr, 1, -1, TYMED_ISTREAM};
    STGMEDIUM med{};
    med.tymed = TYMED_ISTREAM;
    // Lent without an extra reference: a callback that wants the stream after it returns has to
    // AddRef it.
    med.pstm = stream;
    return callback->OnDataAvailable(flags, total, &fmt, &med);
  }
};

// The write callback given to libcurl. Returning a count other than the one received makes
// curl_easy_perform end with CURLE_WRITE_ERROR, so each refusal stores its reason in stop and
// returns 0; Download then reports that reason instead of curl's code.
size_t OnWrite(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * n;
  if (t->binding->aborted()) {
    t->stop = E_ABORT;
    return 0;
  }
  if (!t->started) {
    t->started = true;
    // The length is known only once the headers are in, so it is asked for at the first chunk. An
    // announced size over the limit ends the transfer before anything is stored.
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      t->max = length > curl_off_t(0xFFFFFFFF) ? 0xFFFFFFFFu : ULONG(length);
    if (length > 0 && ULONGLONG(length) > t->limit) {
      t->stop = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
      return 0;
    }
    t->Progress(BINDSTATUS_BEGINDOWNLOADDATA);
  }
  // Counts what really arrives, as the length may not have been announced. With a limit of 1000
  // and 900 bytes stored, a chunk of 200 is refused whole.
  if (ULONGLONG(t->total) + bytes > t->limit) {
    t->stop = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    return 0;
  }
  // Append at the end; the reader's position stays where the reader left it.
  LARGE_INTEGER zero{};
  ULARGE_INTEGER here{}, end{};
  // If the callback has read 100 of 300 bytes, here is 100; a chunk of 50 goes to offset 300 and
  // the position returns to 100, leaving 250 to read.
  t->stream->Seek(zero, STREAM_SEEK_CUR, &here);
  t->stream->Seek(zero, STREAM_SEEK_END, &end);
  ULONG written = 0;
  HRESULT hr = t->stream->Write(data, ULONG(bytes), &written);
  LARGE_INTEGER back{};
  back.QuadPart = LONGLONG(here.QuadPart);
  t->stream->Seek(back, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr) || written != bytes) {
    t->stop = FAILED(hr) ? hr : E_OUTOFMEMORY;
    return 0;
  }
  bool first = t->total == 0;
  t->total += ULONG(bytes);
  t->Progress(BINDSTATUS_DOWNLOADINGDATA);
  hr = t->Data(first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION);
  // The callback may have called Abort during the notification. Its own failure code takes
  // precedence over E_ABORT.
  if (FAILED(hr) || t->binding->aborted()) {
    t->stop = FAILED(hr) ? hr : E_ABORT;
    return 0;
  }
  return bytes;
}

// Needs the handle still open, since for HTTP errors the status is read from it: 404 and 410 mean
// not found, while 403 or 500 count as a failed download.
HRESULT FromCurl(CURLcode code, CURL* curl) {
  switch (code) {
    case CURLE_OK:
      return S_OK;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT:
      return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
      return INET_E_CANNOT_CONNECT;
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return INET_E_OBJECT_NOT_FOUND;
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      return status == 404 || status == 410 ? INET_E_OBJECT_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
    }
    default:
      return INET_E_DOWNLOAD_FAILURE;
  }
}

// Reads the URL into a new stream, reporting to the callback (may be null).
HRESULT Download(const std::u16string& url, IBindStatusCallback* callback, IStream** out) {
  *out = nullptr;
  GlobalInit();
  if (callback) {
    DWORD flags = 0;
    BINDINFO info{};
    info.cbSize = sizeof(info);
    // The answers do not steer the transfer. The strings and pUnk are given back at once, because
    // ownership of them passes to the caller of GetBindInfo.
    if (SUCCEEDED(callback->GetBindInfo(&flags, &info))) {
      CoTaskMemFree(info.szExtraInfo);
      CoTaskMemFree(info.szCustomVerb);
      if (info.pUnk) info.pUnk->Release();
    }
  }
  auto* binding = new (std::nothrow) CBinding;
  if (!binding) return E_OUTOFMEMORY;
  IStream* stream = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (FAILED(hr)) {
    binding->Release();
    return hr;
  }
  if (callback) {
    hr = callback->OnStartBinding(0, binding);
    // A refusal here ends the bind before any transfer, and OnStopBinding is not sent.
    if (FAILED(hr)) {
      stream->Release();
      binding->Release();
      return hr;
    }
  }
  Transfer t;
  t.callback = callback;
  t.binding = binding;
  t.stream = stream;
  t.url = url;
  t.limit = g_maxBytes;
  t.Progress(BINDSTATUS_CONNECTING);
  std::string narrow = Narrow(url.c_str(), url.size());
  CURL* curl = curl_easy_init();
  // Falls through rather than returning, so a callback that got OnStartBinding also gets
  // OnStopBinding.
  if (!curl) {
    hr = E_OUTOFMEMORY;
  } else {
    t.curl = curl;
    curl_easy_setopt(curl, CURLOPT_URL, narrow.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
    // Narrower than the list for the first URL: a redirect cannot lead to a file or ftp URL.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Turns HTTP statuses of 400 and above into CURLE_HTTP_RETURNED_ERROR; without it the server's
    // error page would be delivered as the data.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A peer that stops sending (or never starts) ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    // Staying below 1024 bytes a second for this long ends the transfer, so a steady but very slow
    // one ends too.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(g_stallSeconds.load()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    CURLcode code = curl_easy_perform(curl);
    // Only OnWrite sets stop; when the size limit is hit, the caller sees ERROR_FILE_TOO_LARGE and
    // not a general download failure. This has to come before the cleanup, as FromCurl may query
    // the handle.
    hr = code == CURLE_WRITE_ERROR && FAILED(t.stop) ? t.stop : FromCurl(code, curl);
    curl_easy_cleanup(curl);
  }
  if (SUCCEEDED(hr)) {
    t.Progress(BINDSTATUS_ENDDOWNLOADDATA);
    // An empty resource brought no chunk notification, so the last one also carries the first-data
    // flag.
    t.Data((t.total == 0 ? BSCF_FIRSTDATANOTIFICATION : 0) | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE);
  }
  if (callback) callback->OnStopBinding(hr, nullptr);
  binding->Release();
  if (FAILED(hr)) {
    stream->Release();
    return hr;
  }
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  *out = stream;
  return S_OK;
}

class CUrlMoniker final : public IMoniker, private RefCounted {
 public:
  explicit CUrlMoniker(std::u16string url) : url_(std::move(url)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStream) ||
        IsEqualIID(riid, IID_IMoniker)) {
      *ppv = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = kClsidUrlMoniker;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  // No objects are made from URLs on this platform, only their data.
  STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID, void** ppvResult) override {
    if (!ppvResult) return E_POINTER;
    *ppvResult = nullptr;
    return MK_E_NOOBJECT;
  }
  STDMETHODIMP BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    if (!pbc) return E_INVALIDARG;
    if (pmkToLeft) return MK_E_NOSTORAGE;
    // Checked before the download, so asking for an interface that is not offered costs no
    // transfer.
    if (!IsEqualIID(riid, IID_IStream) && !IsEqualIID(riid, IID_IUnknown) &&
        !IsEqualIID(riid, IID_ISequentialStream))
      return MK_E_NOSTORAGE;
    IBindStatusCallback* callback = nullptr;
    IUnknown* holder = nullptr;
    // Without a registered callback, or with a holder that does not offer the interface, callback
    // stays null and the bind runs without notifications.
    if (SUCCEEDED(pbc->GetObjectParam(const_cast<LPOLESTR>(SZ_BSCB_HOLDER), &holder)) && holder) {
      holder->QueryInterface(IID_IBindStatusCallback, reinterpret_cast<void**>(&callback));
      holder->Release();
    }
    IStream* stream = nullptr;
    HRESULT hr = Download(url_, callback, &stream);
    if (callback) callback->Release();
    if (FAILED(hr)) return hr;
    hr = stream->QueryInterface(riid, ppvObj);
    stream->Release();
    return hr;
  }
  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** ppmkReduced) override {
    if (!ppmkReduced) return E_POINTER;
    *ppmkReduced = this;
    AddRef();
    return MK_S_REDUCED_TO_SELF;
  }
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) override {
    if (!ppmkComposite) return E_POINTER;
    *ppmkComposite = nullptr;
    return MK_E_NEEDGENERIC;
  }
  STDMETHODIMP Enum(BOOL, IEnumMoniker** ppenumMoniker) override {
    if (!ppenumMoniker) return E_POINTER;
    *ppenumMoniker = nullptr;
    return S_OK;
  }
  STDMETHODIMP IsEqual(IMoniker* other) override {
    if (!other) return E_INVALIDARG;
    DWORD sys = 0;
    // Works through the interface alone, so other need not be a CUrlMoniker. The names are
    // compared character by character, so a difference in case makes two URLs unequal.
    if (FAILED(other->IsSystemMoniker(&sys)) || sys != kMksysUrlMoniker) return S_FALSE;
    LPOLESTR name = nullptr;
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name) return S_FALSE;
    bool same = url_ == name;
    CoTaskMemFree(name);
    return same ? S_OK : S_FALSE;
  }
  STDMETHODIMP Hash(DWORD* pdwHash) override {
    if (!pdwHash) return E_POINTER;
    DWORD h = 0;
    // Wraps modulo 2^32. "ab" gives 97 * 31 + 98 = 3105. The hash covers the same text that
    // IsEqual compares, so equal URLs hash alike.
    for (char16_t c : url_) h = h * 31 + DWORD(c);
    *pdwHash = h;
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return MK_E_UNAVAILABLE; }
  STDMETHODIMP Inverse(IMoniker** ppmk) override {
    if (!ppmk) return E_POINTER;
    *ppmk = nullptr;
    return MK_E_NOINVERSE;
  }
  STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** ppmkPrefix) override {
    if (!ppmkPrefix) return E_POINTER;
    *ppmkPrefix = nullptr;
    return MK_E_NOPREFIX;
  }
  STDMETHODIMP RelativePathTo(IMoniker* pmkOther, IMoniker** ppmkRelPath) override {
    if (!ppmkRelPath) return E_POINTER;
    *ppmkRelPath = pmkOther;
    if (pmkOther) pmkOther->AddRef();
    return MK_S_HIM;
  }
  STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) override {
    if (!ppszDisplayName) return E_POINTER;
    *ppszDisplayName = TaskString(url_);
    return *ppszDisplayName ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* pchEaten, IMoniker** ppmkOut) override {
    if (pchEaten) *pchEaten = 0;
    if (ppmkOut) *ppmkOut = nullptr;
    return MK_E_SYNTAX;
  }
  STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override {
    if (!pdwMksys) return E_POINTER;
    *pdwMksys = kMksysUrlMoniker;
    return S_OK;
  }

 private:
  std::u16string url_;
};

// The URL resolved against the context's URL; empty when it cannot be parsed.
std::u16string Resolve(IMoniker* context, const std::u16string& url) {
  if (!context) return url;
  LPOLESTR base = nullptr;
  if (FAILED(context->GetDisplayName(nullptr, nullptr, &base)) || !base) return url;
  std::string b = Narrow(base);
  CoTaskMemFree(base);
  // The result for each failure below: a URL that cannot be parsed or joined is returned
  // unchanged.
  std::u16string result = url;
  if (CURLU* h = curl_url()) {
    char* joined = nullptr;
    // Setting a second URL on the same handle resolves it against the first: with a base path of
    // /a/b.html, "c.png" becomes /a/c.png. An absolute URL replaces the base.
    if (curl_url_set(h, CURLUPART_URL, b.c_str(), 0) == CURLUE_OK &&
        curl_url_set(h, CURLUPART_URL, Narrow(url.c_str(), url.size()).c_str(), 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_URL, &joined, 0) == CURLUE_OK && joined) {
      result = Widen(joined);
    }
    curl_free(joined);
    curl_url_cleanup(h);
  }
  return result;
}

}  // namespace
}  // namespace zrcom

void ZRSetUrlDownloadLimits(ULONGLONG maxBytes, DWORD stallSeconds) {
  // Zero restores the default, 536870912 bytes here and 30 seconds below.
  zrcom::g_maxBytes = maxBytes ? maxBytes : zrcom::kDefaultMaxBytes;
  zrcom::g_stallSeconds = stallSeconds ? stallSeconds : zrcom::kDefaultStallSeconds;
}

HRESULT CreateURLMoniker(IMoniker* pmkContext, LPCWSTR szURL, IMoniker** ppmk) {
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  if (!szURL || !*szURL) return E_INVALIDARG;
  // Comes before Resolve, which already uses libcurl. The context is needed only during this call;
  // the moniker is given the resolved text, not the context.
  zrcom::GlobalInit();
  *ppmk = new (std::nothrow) zrcom::CUrlMoniker(zrcom::Resolve(pmkContext, szURL));
  return *ppmk ? S_OK : E_OUTOFMEMORY;
}

HRESULT RegisterBindStatusCallback(IBindCtx* pbc, IBindStatusCallback* pbsc, IBindStatusCallback** ppbscPrevious,
                                   DWORD) {
  if (ppbscPrevious) *ppbscPrevious = nullptr;
  if (!pbc || !pbsc) return E_INVALIDARG;
  LPOLESTR key = const_cast<LPOLESTR>(SZ_BSCB_HOLDER);
  IUnknown* previous = nullptr;
  // Read before the registration below replaces it. The previous callback goes out with a
  // reference that the caller must release.
  if (SUCCEEDED(pbc->GetObjectParam(key, &previous)) && previous) {
    if (ppbscPrevious) previous->QueryInterface(IID_IBindStatusCallback, reinterpret_cast<void**>(ppbscPrevious));
    previous->Release();
  }
  return pbc->RegisterObjectParam(key, pbsc);
}

HRESULT CreateAsyncBindCtxEx(IBindCtx* pbc, DWORD, IBindStatusCallback* pbsc, IEnumFORMATETC*, IBindCtx** ppbc,
                             DWORD) {
  if (!ppbc) return E_POINTER;
  *ppbc = nullptr;
  IBindCtx* ctx = nullptr;
  HRESULT hr = CreateBindCtx(0, &ctx);
  if (FAILED(hr)) return hr;
  // Only the bind options carry over from pbc; its callback and other object parameters do not.
  if (pbc) {
    BIND_OPTS opts{};
    opts.cbStruct = sizeof(opts);
    if (SUCCEEDED(pbc->GetBindOptions(&opts))) ctx->SetBindOptions(&opts);
  }
  if (pbsc) {
    hr = RegisterBindStatusCallback(ctx, pbsc, nullptr, 0);
    if (FAILED(hr)) {
      ctx->Release();
      return hr;
    }
  }
  *ppbc = ctx;
  return S_OK;
}
