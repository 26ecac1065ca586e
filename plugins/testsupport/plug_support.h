// Helpers of the plug-in tests: the system filters and plug-in modules registered for a suite
// (as regsvr registers them) in a registry of the suite's own, filters made by class id, a
// pushed chain source -> filter -> sink inside a graph, and IVF files read frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>
#include <streams.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ff_support.h"
#include "push_sink.h"
#include "system_objects.h"
#include "zr_test.h"

namespace plugtest {

struct Modules {
  zrtest::RegistryScope* reg = nullptr;
  DWORD cookie = 0;
  std::vector<HMODULE> handles;
};

inline void RegisterModules(Modules& m, const std::vector<std::string>& paths) {
  dshowtest::RegisterForSuite(m.reg, m.cookie);
  for (const std::string& p : paths) {
    HMODULE h = LoadLibraryA(p.c_str());
    ASSERT_NE(nullptr, h) << p;
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg()) << p;
    m.handles.push_back(h);
  }
}

inline void UnregisterModules(Modules& m) {
  for (HMODULE h : m.handles) {
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllUnregisterServer"));
    if (unreg) {
      EXPECT_EQ(S_OK, unreg());
    }
    FreeLibrary(h);
  }
  m.handles.clear();
  dshowtest::UnregisterForSuite(m.reg, m.cookie);
}

inline IBaseFilter* CreateFilter(REFCLSID clsid) {
  IBaseFilter* f = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f));
  return f;
}

// The graph's filter of class `clsid` (with a reference), or null.
inline IBaseFilter* FindByClass(IGraphBuilder* graph, REFCLSID clsid) {
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e))) return nullptr;
  IBaseFilter* f = nullptr;
  IBaseFilter* found = nullptr;
  while (!found && e->Next(1, &f, nullptr) == S_OK) {
    CLSID id = GUID_NULL;
    f->GetClassID(&id);
    if (IsEqualGUID(id, clsid))
      found = f;
    else
      f->Release();
  }
  e->Release();
  return found;
}

// The media type of a filter's connected pin in a direction.
inline bool ConnectionType(IBaseFilter* f, PIN_DIRECTION dir, CMediaType* mt) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  bool ok = false;
  while (!ok && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    AM_MEDIA_TYPE t{};
    if (d == dir && p->ConnectionMediaType(&t) == S_OK) {
      *mt = t;
      FreeMediaType(t);
      ok = true;
    }
    p->Release();
  }
  e->Release();
  return ok;
}

// Push source -> filter -> sink (keeping bytes) in a graph without a clock, so that the filter's
// events reach the graph.
class Chain {
 public:
  Chain(IBaseFilter* filter, const CMediaType& in, const GUID& outMajor) : filter_(filter) {
    dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
    source = new dstest::PushSource(in, 2, 1 << 20);
    sink = new dstest::SinkFilter(outMajor);
    source->NonDelegatingAddRef();
    sink->NonDelegatingAddRef();
    sink->keepBytes = true;
    graph->AddFilter(source, u"source");
    graph->AddFilter(filter_, u"filter");
    graph->AddFilter(sink, u"sink");
  }
  ~Chain() {
    control->Stop();
    graph->RemoveFilter(source);
    graph->RemoveFilter(filter_);
    graph->RemoveFilter(sink);
    events->Release();
    control->Release();
    graph->Release();
    source->NonDelegatingRelease();
    sink->NonDelegatingRelease();
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  HRESULT Connect() {
    IPin* in = PinOf(filter_, PINDIR_INPUT);
    IPin* out = PinOf(filter_, PINDIR_OUTPUT);
    HRESULT hr = in && out ? graph->ConnectDirect(&source->pin, in, nullptr) : E_FAIL;
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(out, &sink->pin, nullptr);
    if (in) in->Release();
    if (out) out->Release();
    return hr;
  }
  // The event codes queued so far.
  std::vector<LONG> Events() {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR a, b;
    while (events->GetEvent(&code, &a, &b, 0) == S_OK) {
      codes.push_back(code);
      events->FreeEventParams(code, a, b);
    }
    return codes;
  }
  static IPin* PinOf(IBaseFilter* f, PIN_DIRECTION dir) {
    IEnumPins* e = nullptr;
    f->EnumPins(&e);
    IPin* p = nullptr;
    IPin* found = nullptr;
    while (!found && e->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      if (d == dir)
        found = p;
      else
        p->Release();
    }
    e->Release();
    return found;
  }

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  dstest::PushSource* source = nullptr;
  dstest::SinkFilter* sink = nullptr;

 private:
  IBaseFilter* filter_;
};

// An allocator whose next buffer carries a media type, as a downstream filter hands one out to
// change the format while running; its buffers are at least `minBuffer` bytes.
class TypeAllocator final : public IMemAllocator {
 public:
  TypeAllocator() {
    HRESULT hr = S_OK;
    inner_ = new CMemAllocator("inner", nullptr, &hr);
    inner_->NonDelegatingAddRef();
  }
  ~TypeAllocator() { inner_->NonDelegatingRelease(); }
  TypeAllocator(const TypeAllocator&) = delete;
  TypeAllocator& operator=(const TypeAllocator&) = delete;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMemAllocator)) {
      *ppv = static_cast<IMemAllocator*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* r, ALLOCATOR_PROPERTIES* a) override {
    ALLOCATOR_PROPERTIES want = *r;
    if (want.cbBuffer < minBuffer) want.cbBuffer = minBuffer;
    return inner_->SetProperties(&want, a);
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* p) override { return inner_->GetProperties(p); }
  STDMETHODIMP Commit() override { return inner_->Commit(); }
  STDMETHODIMP Decommit() override { return inner_->Decommit(); }
  STDMETHODIMP GetBuffer(IMediaSample** s, REFERENCE_TIME* a, REFERENCE_TIME* b, DWORD f) override {
    HRESULT hr = inner_->GetBuffer(s, a, b, f);
    if (SUCCEEDED(hr) && pending) {
      (*s)->SetMediaType(&next);
      pending = false;
    }
    return hr;
  }
  STDMETHODIMP ReleaseBuffer(IMediaSample* s) override { return inner_->ReleaseBuffer(s); }

  CMediaType next;
  bool pending = false;
  LONG minBuffer = 0;

 private:
  CMemAllocator* inner_;
};

// The frames of an IVF file (32-byte header, then a 12-byte header before each frame).
inline std::vector<std::string> IvfFrames(const std::string& bytes) {
  std::vector<std::string> frames;
  if (bytes.size() < 32 || bytes.compare(0, 4, "DKIF") != 0) return frames;
  size_t at = 32;
  while (at + 12 <= bytes.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    size_t n = size_t(p[0]) | (size_t(p[1]) << 8) | (size_t(p[2]) << 16) | (size_t(p[3]) << 24);
    at += 12;
    if (n > bytes.size() - at) break;
    frames.push_back(bytes.substr(at, n));
    at += n;
  }
  return frames;
}

// The size of the picture a static control shows (type IMAGE_BITMAP or IMAGE_ICON); 0 x 0 when
// it has none.
inline SIZE StaticPictureSize(HWND control, UINT type) {
  HANDLE picture = reinterpret_cast<HANDLE>(SendMessageW(control, STM_GETIMAGE, type, 0));
  if (!picture) return SIZE{0, 0};
  BITMAP bm{};
  if (type == IMAGE_BITMAP) {
    GetObjectW(picture, sizeof bm, &bm);
  } else {
    ICONINFO ii{};
    if (!GetIconInfo(static_cast<HICON>(picture), &ii)) return SIZE{0, 0};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
  }
  return SIZE{bm.bmWidth, bm.bmHeight};
}

}  // namespace plugtest
