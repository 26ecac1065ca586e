// File Source (URL): a MEDIATYPE_Stream source over the data a moniker names. The moniker is
// bound to storage with a bind-status callback in the bind context (as a download would be), and
// the stream it gives is read on request. The graph uses it for monikers that bind to data
// rather than to a filter.
#include <urlmon.h>

#include <new>
#include <string>

#include "dshow_server.h"
#include "ff_filesource.h"

namespace zrdshow {

namespace {

// Reads an IStream for the asynchronous reader.
class StreamReader final : public CAsyncStream {
 public:
  ~StreamReader() override {
    if (stream_) stream_->Release();
  }
  // Takes its own reference and measures the data by seeking to the end. If that seek fails, size_
  // stays 0 and reads give no bytes.
  void SetStream(IStream* stream) {
    CAutoLock lock(&lock_);
    if (stream_) stream_->Release();
    stream_ = stream;
    if (stream_) stream_->AddRef();
    size_ = 0;
    position_ = 0;
    if (stream_) {
      LARGE_INTEGER zero = {};
      ULARGE_INTEGER end = {};
      if (SUCCEEDED(stream_->Seek(zero, STREAM_SEEK_END, &end))) size_ = LONGLONG(end.QuadPart);
      stream_->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
  }
  HRESULT SetPointer(LONGLONG pos) override {
    CAutoLock lock(&lock_);
    // A position equal to size_ is allowed: a read there returns S_OK with no bytes.
    if (pos < 0 || pos > size_) return E_INVALIDARG;
    position_ = pos;
    return S_OK;
  }
  HRESULT Read(PBYTE buffer, DWORD count, BOOL, LPDWORD read) override {
    CAutoLock lock(&lock_);
    *read = 0;
    if (!stream_) return E_UNEXPECTED;
    if (position_ >= size_) return S_OK;
    LARGE_INTEGER at;
    at.QuadPart = position_;
    // Seeking before each read makes position_ alone decide what is read, wherever the stream's
    // own pointer was left.
    HRESULT hr = stream_->Seek(at, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    LONGLONG left = size_ - position_;
    // Compared in 64 bits, and the result fits a ULONG because it is at most count. Example: size
    // 10000, position 8192 and count 4096 leave 1808 bytes to ask for.
    ULONG want = ULONG(LONGLONG(count) < left ? count : left);
    ULONG got = 0;
    hr = stream_->Read(buffer, want, &got);
    if (FAILED(hr)) return hr;
    position_ += got;
    *read = got;
    return S_OK;
  }
  LONGLONG Size(LONGLONG* available) override {
    CAutoLock lock(&lock_);
    if (available) *available = size_;
    return size_;
  }
  DWORD Alignment() override { return 1; }
  // Lets a caller join SetPointer and Read into one step. A critical section can be entered again
  // by the thread that owns it, so the locks inside those methods do not block.
  void Lock() override { lock_.Lock(); }
  void Unlock() override { lock_.Unlock(); }

 private:
  CCritSec lock_;
  IStream* stream_ = nullptr;
  LONGLONG size_ = 0, position_ = 0;
};

// Takes part in the bind: asks for the data whole, and keeps nothing.
class BindCallback final : public IBindStatusCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
      *ppv = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  // Keeps the outcome for Load, which fails on an error here even when BindToStorage succeeded.
  STDMETHODIMP OnStopBinding(HRESULT hr, LPCWSTR) override {
    result = hr;
    return S_OK;
  }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO*) override {
    if (flags) *flags = BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  HRESULT result = S_OK;

 private:
  LONG refs_ = 1;
};

// A base class rather than a member of UrlReader: bases are built in order, so reader exists
// before CAsyncReader is given its address, and it is destroyed after it.
struct ReaderStreamHolder {
  StreamReader reader;
};

// Both Load methods end in the moniker one, which binds to an IStream, gives it to reader and sets
// m_mt from the first bytes. CAsyncReader then serves the output pin from reader.
class UrlReader final : private ReaderStreamHolder,
                        public CAsyncReader,
                        public IPersistMoniker,
                        public IFileSourceFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* f = new (std::nothrow) UrlReader(outer, phr);
    if (!f && phr) *phr = E_OUTOFMEMORY;
    return f;
  }
  ~UrlReader() override {
    if (moniker_) moniker_->Release();
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPersistMoniker) return GetInterface(static_cast<IPersistMoniker*>(this), ppv);
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CAsyncReader::NonDelegatingQueryInterface(riid, ppv);
  }

  // IPersistMoniker (GetClassID is the filter's).
  STDMETHODIMP GetClassID(CLSID* pClassID) override { return CBaseFilter::GetClassID(pClassID); }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(BOOL, IMoniker* moniker, IBindCtx* ctx, DWORD) override {
    if (!moniker) return E_POINTER;
    CAutoLock lock(&m_csFilter);
    // A connected pin has agreed on the current media type, so the data cannot be exchanged under
    // it.
    if (m_OutputPin.IsConnected()) return VFW_E_ALREADY_CONNECTED;
    IBindCtx* own = nullptr;
    if (!ctx) {
      HRESULT hr = CreateBindCtx(0, &own);
      if (FAILED(hr)) return hr;
      ctx = own;
    }
    auto* callback = new (std::nothrow) BindCallback;
    if (!callback) {
      if (own) own->Release();
      return E_OUTOFMEMORY;
    }
    IBindStatusCallback* previous = nullptr;
    // Our callback takes the place of the one the context had, which comes back in previous with a
    // reference that must be released.
    HRESULT hr = RegisterBindStatusCallback(ctx, callback, &previous, 0);
    IStream* stream = nullptr;
    if (SUCCEEDED(hr)) hr = moniker->BindToStorage(ctx, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
    if (SUCCEEDED(hr) && FAILED(callback->result)) hr = callback->result;
    // The bind context goes back to the callback it had.
    ctx->RevokeObjectParam(const_cast<LPOLESTR>(SZ_BSCB_HOLDER));
    if (previous) {
      RegisterBindStatusCallback(ctx, previous, nullptr, 0);
      previous->Release();
    }
    callback->Release();
    if (own) own->Release();
    // Nothing in the filter has changed up to here, so a failed bind leaves the earlier stream,
    // type and moniker in use.
    if (FAILED(hr)) {
      if (stream) stream->Release();
      return hr;
    }
    if (!stream) return E_UNEXPECTED;
    reader.SetStream(stream);
    // Up to 4096 bytes from the start decide the subtype, and got limits the check to the bytes
    // really read. The pointer then goes back to 0.
    BYTE head[4096];
    DWORD got = 0;
    reader.SetPointer(0);
    reader.Read(head, sizeof(head), FALSE, &got);
    reader.SetPointer(0);
    // reader holds its own reference by now, so the one from BindToStorage is given up.
    stream->Release();
    m_mt.InitMediaType();
    m_mt.SetType(&MEDIATYPE_Stream);
    GUID sub = zrff::DetectStreamSubtype(head, got);
    m_mt.SetSubtype(&sub);
    if (moniker_) moniker_->Release();
    moniker_ = moniker;
    moniker_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Save(IMoniker*, IBindCtx*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SaveCompleted(IMoniker*, IBindCtx*) override { return E_NOTIMPL; }
  // The caller gets a reference of its own to release. Before a first successful Load the result
  // is null with E_FAIL.
  STDMETHODIMP GetCurMoniker(IMoniker** ppMoniker) override {
    if (!ppMoniker) return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *ppMoniker = moniker_;
    if (moniker_) moniker_->AddRef();
    return moniker_ ? S_OK : E_FAIL;
  }

  // IFileSourceFilter: a URL, bound through a URL moniker.
  STDMETHODIMP Load(LPCOLESTR url, const AM_MEDIA_TYPE*) override {
    if (!url) return E_POINTER;
    IMoniker* moniker = nullptr;
    HRESULT hr = CreateURLMoniker(nullptr, url, &moniker);
    if (FAILED(hr)) return hr;
    // Resolves to the moniker overload, which makes a bind context in place of the null one and
    // keeps its own reference to the moniker.
    hr = Load(TRUE, moniker, nullptr, STGM_READ);
    moniker->Release();
    // Stored only after success, so a failed load leaves GetCurFile with the former name.
    if (SUCCEEDED(hr)) url_ = url;
    return hr;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* ppName, AM_MEDIA_TYPE* pmt) override {
    if (!ppName) return E_POINTER;
    *ppName = nullptr;
    if (!url_.empty()) {
      // The terminator is counted: 20 characters take 21 * 2 = 42 bytes, which the caller frees
      // with CoTaskMemFree. With no URL stored, the name stays null and the call still returns
      // S_OK.
      size_t bytes = (url_.size() + 1) * sizeof(char16_t);
      *ppName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (!*ppName) return E_OUTOFMEMORY;
      std::char_traits<char16_t>::copy(*ppName, url_.c_str(), url_.size() + 1);
    }
    if (pmt) CopyMediaType(pmt, &m_mt);
    return S_OK;
  }

 private:
  UrlReader(LPUNKNOWN outer, HRESULT* phr)
      : CAsyncReader(NAME("File Source (URL)"), outer, &reader, phr, CLSID_URLReader) {}

  IMoniker* moniker_ = nullptr;
  std::u16string url_;
};

// The tables are static because pointers to them outlive the call. They describe one output pin of
// MEDIATYPE_Stream with the subtype left open, and no input pin.
SystemFilterPins UrlReaderPins() {
  static const REGPINTYPES kStreamAny = {&MEDIATYPE_Stream, &GUID_NULL};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, &kStreamAny, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

const SystemClass g_urlReader(CLSID_URLReader, u"File Source (URL)", CreateObject<UrlReader::CreateInstance>,
                              MERIT_UNLIKELY, UrlReaderPins);

}  // namespace

}  // namespace zrdshow
