// Stand-ins for the source filters the builder routes names to: each records what it was asked
// to load. The live URL source reads its URL through the graph's binding host, as the library's
// live source does, and reports a media type from the first bytes it got.
#pragma once

#include <streams.h>
#include <urlmon.h>

#include <string>
#include <vector>

#include "graph/graph_ref.h"

namespace graphtest {

// These sources keep a process-wide record of what they were asked to load, which outlives the
// filters themselves. TestSource logs the class id and name, then returns the result it was built
// with; TestSourceFactory hands out such sources through COM. TestLiveSource does the same logging
// first, then walks from the graph to its site, to the bind host, to a stream, and reads that to
// the end. The load list grows until a caller clears it, while the live log is replaced by each
// live load that gets past the common part.
struct SourceLoad {
  CLSID clsid;
  std::u16string name;
};

// Every Load of every stand-in, in order.
inline std::vector<SourceLoad>& SourceLoads() {
  // A static inside an inline function is one object for the whole program and is created on first
  // use, so every file that includes this header sees the same list.
  static std::vector<SourceLoad> loads;
  return loads;
}

// What the live source saw of its download.
struct LiveSourceLog {
  std::string bytes;
  std::vector<ULONG> maxima;  // progress maxima while data flowed
  // Still E_UNEXPECTED after a load means that it ended before the bind was tried; otherwise this
  // is the bind's own result.
  HRESULT bind = E_UNEXPECTED;
};
inline LiveSourceLog& LiveLog() {
  static LiveSourceLog log;
  return log;
}

class TestSource : public CBaseFilter, public IFileSourceFilter {
 public:
  // A failing loadResult makes every Load fail, but the attempt is still recorded.
  TestSource(REFCLSID clsid, HRESULT loadResult) : CBaseFilter(TEXT("Test source"), nullptr, &lock_, clsid),
                                                   load_(loadResult) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IFileSourceFilter)) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // Without pins there is nothing to connect, so a graph gets no further than loading this filter.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    CLSID clsid;
    GetClassID(&clsid);
    // Recorded before the result is looked at, so failed attempts appear in the list too. A null
    // name is stored as an empty one.
    SourceLoads().push_back({clsid, name ? name : u""});
    // A failed load keeps the name of the last successful one, which GetCurFile goes on reporting.
    if (FAILED(load_)) return load_;
    name_ = name ? name : u"";
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override {
    if (!name) return E_POINTER;
    // The terminator is included: a 5-character name takes (5 + 1) * 2 = 12 bytes. Before any
    // successful load the caller gets an empty string and S_OK.
    size_t bytes = (name_.size() + 1) * sizeof(char16_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    memcpy(*name, name_.c_str(), bytes);
    if (mt) {
      *mt = AM_MEDIA_TYPE{};
      // The other fields are zero, so there is no format block for the caller to free.
      mt->majortype = MEDIATYPE_Stream;
      mt->subtype = subtype_;
    }
    return S_OK;
  }

 protected:
  CCritSec lock_;
  HRESULT load_;
  std::u16string name_;
  // TestLiveSource changes this once it has seen the first bytes of its data.
  GUID subtype_ = MEDIASUBTYPE_Avi;
};

// Makes stand-ins of one class through COM (CoRegisterClassObject).
class TestSourceFactory final : public IClassFactory {
 public:
  TestSourceFactory(REFCLSID clsid, HRESULT loadResult) : clsid_(clsid), load_(loadResult) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    // The object deletes itself, so it has to be created with new. The count is copied to n first
    // because refs_ must not be read after the delete.
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* source = new TestSource(clsid_, load_);
    // A new source has no references. This temporary one keeps it alive during the query: on
    // success the count goes 0, 1, 2, 1 and the caller keeps the last reference; on failure it
    // goes 0, 1, 0 and the source is deleted.
    source->NonDelegatingAddRef();
    HRESULT hr = source->NonDelegatingQueryInterface(riid, ppv);
    source->NonDelegatingRelease();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  CLSID clsid_;
  HRESULT load_;
  // The first reference belongs to whoever created the factory.
  ULONG refs_ = 1;
};

// Records the progress maxima the binding host passes on.
class ProgressRecorder final : public IBindStatusCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *ppv = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Only counts and does not delete, because the recorder is a local variable in
  // TestLiveSource::Load.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG, ULONG max, ULONG status, LPCWSTR) override {
    // Other notifications are skipped, so that the list holds only maxima reported along with
    // data.
    if (status == BINDSTATUS_DOWNLOADINGDATA) maxima.push_back(max);
    return S_OK;
  }
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO*) override {
    *flags = BINDF_ASYNCHRONOUS;
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }
  ULONG refs = 1;
  std::vector<ULONG> maxima;
};

// The live URL source: reads the URL through the binding host of the graph's site; "ZGRY" data
// reports the `ZGRY` subtype, "ASF " data no type, anything else an AVI stream.
class TestLiveSource final : public TestSource {
 public:
  static inline const CLSID kClsid = zr::detail::ParseGuid("5A52F002-0000-4000-8000-000000000001");
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN, HRESULT* phr) {
    *phr = S_OK;
    return new TestLiveSource;
  }
  TestLiveSource() : TestSource(kClsid, S_OK) {}

  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override {
    // The common part runs first, so the request is in SourceLoads even when the download cannot
    // start.
    HRESULT hr = TestSource::Load(name, mt);
    if (FAILED(hr)) return hr;
    LiveSourceLog& log = LiveLog();
    // Cleared before the first step that can fail, so a load that stops early does not show the
    // results of the one before.
    log = LiveSourceLog{};
    CGraphRef<IObjectWithSite> site;
    // m_pGraph is null until the filter has joined a graph, so the filter has to be added to the
    // graph before Load is called.
    if (!m_pGraph || FAILED(m_pGraph->QueryInterface(IID_IObjectWithSite, site.put_void()))) return E_NOINTERFACE;
    CGraphRef<IServiceProvider> services;
    hr = site->GetSite(IID_IServiceProvider, services.put_void());
    if (FAILED(hr)) return hr;
    CGraphRef<IBindHost> host;
    hr = services->QueryService(IID_IBindHost, IID_IBindHost, host.put_void());
    if (FAILED(hr)) return hr;
    std::u16string url(name);
    size_t start = url.find_first_not_of(u" \t");
    // Leading blanks are dropped for the download only; the recorded name keeps them. A name of
    // nothing but blanks becomes an empty URL, as substr would throw for npos.
    url = start == std::u16string::npos ? std::u16string() : url.substr(start);
    CGraphRef<IMoniker> moniker;
    hr = host->CreateMoniker(url.data(), nullptr, moniker.put(), 0);
    if (FAILED(hr)) return hr;
    ProgressRecorder progress;
    CGraphRef<IStream> stream;
    hr = host->MonikerBindToStorage(moniker.get(), nullptr, &progress, IID_IStream, stream.put_void());
    // Result and maxima are stored before the failure check, so that a failed bind can be examined
    // too. The maxima are copied here, so progress reported later, while the stream is read, is
    // not in the log.
    log.bind = hr;
    log.maxima = progress.maxima;
    if (FAILED(hr)) return hr;
    char buf[4096];
    // The loop below ends when a read fails or brings no bytes, not at the first short block. With
    // full blocks, 10000 bytes arrive as 4096, 4096 and 1808, and a fourth read that brings none
    // ends it.
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got) log.bytes.append(buf, got);
    // rfind with position 0 can match only at the very start, which makes it a prefix test. Data
    // with neither prefix leaves subtype_ alone, which is AVI in a new instance.
    if (log.bytes.rfind("ZGRY", 0) == 0)
      subtype_ = zr::detail::ParseGuid("5952475A-0000-0010-8000-00AA00389B71");
    else if (log.bytes.rfind("ASF ", 0) == 0)
      subtype_ = GUID_NULL;
    return S_OK;
  }
};

// The audio-CD reader.
class TestCddaReader final : public TestSource {
 public:
  static inline const CLSID kClsid = zr::detail::ParseGuid("5A52F002-0000-4000-8000-000000000002");
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN, HRESULT* phr) {
    *phr = S_OK;
    return new TestCddaReader;
  }
  // Load is inherited unchanged: it records the name and succeeds without touching a drive.
  TestCddaReader() : TestSource(kClsid, S_OK) {}
};

}  // namespace graphtest
