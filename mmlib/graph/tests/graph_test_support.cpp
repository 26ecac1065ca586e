#include "graph_test_support.h"

#include <zr_sysfilters.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "ff_support.h"
#include "system_objects.h"


namespace graphtest {

namespace {

// The clips of this test program, made once, removed when it ends.
struct ClipStore {
  zrtest::TempDir dir;
  std::map<Clip, std::string> made;
};

ClipStore& Store() {
  static ClipStore* store = new ClipStore;  // lives to the end of the program
  return *store;
}

struct ClipRecipe {
  Clip clip;
  const char* name;
  const char* codecs;
  bool video, audio;
};

const ClipRecipe kRecipes[] = {
    {Clip::Mp4H264Aac, "clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest", true,
     true},
    {Clip::MpegPs, "clip.mpg", "-c:v mpeg2video -c:a mp2 -f vob -shortest", true, true},
    {Clip::Wav, "clip.wav", "-c:a pcm_s16le", false, true},
    {Clip::Mp4Video, "video.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", true, false},
};

}  // namespace

std::string ClipPath(Clip clip) {
  ClipStore& s = Store();
  auto it = s.made.find(clip);
  if (it != s.made.end()) return it->second;
  for (const ClipRecipe& r : kRecipes) {
    if (r.clip != clip) continue;
    std::string path = s.dir.file(r.name);
    if (!fftest::MakeClip(path, r.codecs, r.video, r.audio, 1.0)) path.clear();
    s.made[clip] = path;
    return path;
  }
  return std::string();
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  std::string path = Store().dir.file(name);
  fftest::WriteFile(path, bytes);
  return path;
}

// ---- the container ----

HRESULT RecordingContainer::OnEventsBegin(LONG* state) {
  calls.push_back({"begin"});
  *state = 0;
  return beginResult;
}

HRESULT RecordingContainer::OnMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2, LONG*) {
  calls.push_back({"event", code, p1, p2});
  if (onEvent) onEvent(code);
  return eventResult;
}

HRESULT RecordingContainer::OnEventsEnd(LONG*) {
  calls.push_back({"end"});
  return S_OK;
}

HRESULT RecordingContainer::OnTimer(UINT_PTR id) {
  calls.push_back({"timer", LONG(id)});
  return S_OK;
}

// ---- the fixture ----

namespace {

zrtest::RegistryScope* g_registry = nullptr;
DWORD g_mapperCookie = 0;
std::vector<DWORD> g_cookies;

}  // namespace

void GraphTest::SetUpTestSuite() {
  dshowtest::RegisterForSuite(g_registry, g_mapperCookie);
  // The runtime's classes that COM would find through the registry.
  const CLSID* classes[] = {&CLSID_FilterGraph, &CLSID_SystemDeviceEnum, &CLSID_CaptureGraphBuilder,
                            &CLSID_CaptureGraphBuilder2};
  for (const CLSID* c : classes) {
    IClassFactory* factory = nullptr;
    if (FAILED(DllGetClassObject(*c, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) continue;
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(*c, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
      g_cookies.push_back(cookie);
    factory->Release();
  }
}

void GraphTest::TearDownTestSuite() {
  for (DWORD c : g_cookies) CoRevokeClassObject(c);
  g_cookies.clear();
  dshowtest::UnregisterForSuite(g_registry, g_mapperCookie);
}

void GraphTest::SetUp() {
  builder_ = new CGraphBuilder;
  builder_->AddRef();
}

void GraphTest::TearDown() {
  if (builder_) {
    builder_->Stop();
    builder_->SetContainerEventSink(nullptr);
    builder_->Release();
    builder_ = nullptr;
  }
  PumpMessages();
}

int GraphTest::PumpMessages() {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

int GraphTest::FilterCount() {
  CFilterArray filters;
  if (FAILED(builder_->GetFilters(filters))) return -1;
  return filters.GetCount() - 1;
}

std::vector<std::string> GraphTest::FilterNames() {
  std::vector<std::string> names;
  CFilterArray filters;
  builder_->GetFilters(filters);
  for (int i = 0; i < filters.GetCount() && filters[i]; ++i) {
    FILTER_INFO info{};
    filters[i]->QueryFilterInfo(&info);
    std::u16string n(info.achName);
    names.emplace_back(n.begin(), n.end());
    if (info.pGraph) info.pGraph->Release();
  }
  std::sort(names.begin(), names.end());
  return names;
}

HRESULT GraphTest::RenderFile(const std::string& path, IBaseFilter** source) {
  IGraphBuilder* graph = builder_->GetGraph();
  if (!graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> src;
  std::u16string w = Wide(path);
  HRESULT hr = graph->AddSourceFilter(w.c_str(), u"Source", src.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IEnumPins> pins;
  src->EnumPins(pins.put());
  std::vector<CGraphRef<IPin>> outs;
  CGraphRef<IPin> pin;
  while (pins->Next(1, pin.put(), nullptr) == S_OK) outs.push_back(pin);
  for (auto& p : outs) {
    CGraphRef<IBaseFilter> sink = CreateFilter(CLSID_NullRenderer);
    if (!sink) return E_FAIL;
    hr = graph->AddFilter(sink.get(), u"Null Renderer");
    if (FAILED(hr)) return hr;
    CGraphRef<IEnumPins> sinkPins;
    sink->EnumPins(sinkPins.put());
    CGraphRef<IPin> in;
    if (sinkPins->Next(1, in.put(), nullptr) != S_OK) return E_FAIL;
    hr = graph->Connect(p.get(), in.get());
    if (FAILED(hr)) return hr;
  }
  if (source) *source = src.detach();
  return S_OK;
}

void GraphTest::RunWithoutClock() { builder_->SetSyncSource(nullptr); }

CGraphRef<IBaseFilter> GraphTest::CreateFilter(REFCLSID clsid) {
  CGraphRef<IBaseFilter> f;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, f.put_void());
  return f;
}

}  // namespace graphtest
