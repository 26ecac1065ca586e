/*
 * Supplies what the graph tests share: clips made on demand, a container that logs its calls,
 * class registration for the suite, and a builder for each test. The suite setup registers the
 * system classes and keeps their cookies in a list that ClassOverride edits and the suite teardown
 * empties. Each test then gets a new builder, which is stopped, detached and released afterwards
 * before the remaining messages are pumped. RenderFile lets the graph build itself and then swaps
 * the renderers it chose for Null Renderers.
 */
#include "graph_test_support.h"

#include <zr_sysfilters.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

// Being a local static, the store and its folder come into being at the first use, not at program
// start.
ClipStore& Store() {
  static ClipStore store;
  return store;
}

// One row per clip: the encoder arguments and which streams to generate. The file names must
// differ, since all clips land in the same folder.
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
    // A failure is stored too, as an empty path, so a failed clip is not attempted again by each
    // later test.
    s.made[clip] = path;
    return path;
  }
  return std::string();
}

// Shares the folder with the clips, so a name from the recipe table would collide with that clip.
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
  // The call is already recorded when the hook runs, and eventResult is read after it, so the hook
  // can inspect the log and still change the result.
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
// Class objects registered for the suite and not yet revoked. ClassOverride removes an entry while
// it replaces a class and adds a new one when it ends.
std::vector<std::pair<CLSID, DWORD>> g_cookies;

HRESULT RegisterRuntimeClass(REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  HRESULT hr = DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  DWORD cookie = 0;
  hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (SUCCEEDED(hr)) g_cookies.emplace_back(clsid, cookie);
  // Registration holds its own reference to the factory, so this one is dropped whether or not it
  // succeeded.
  factory->Release();
  return hr;
}

}  // namespace

void GraphTest::SetUpTestSuite() {
  {
    // Registering writes (and syncs) the registry's files hundreds of times: in memory when the
    // machine has a memory file system, the suite's registry costs milliseconds instead of
    // seconds.
    bool shm = access("/dev/shm", W_OK) == 0;
    // Only the registration below runs with this TMPDIR, because the block ends the scope object.
    // Without a writable /dev/shm the present value is passed again.
    zrtest::EnvVarScope tmp("TMPDIR", shm ? "/dev/shm" : std::getenv("TMPDIR"));
    dshowtest::RegisterForSuite(g_registry, g_mapperCookie);
  }
  // The runtime's classes that COM would find through the registry (the filter graph manager
  // registers itself when its library loads).
  const CLSID* classes[] = {&CLSID_SystemDeviceEnum, &CLSID_CaptureGraphBuilder,
                            &CLSID_CaptureGraphBuilder2};
  for (const CLSID* c : classes) RegisterRuntimeClass(*c);
}

void GraphTest::TearDownTestSuite() {
  for (auto& [clsid, c] : g_cookies) CoRevokeClassObject(c);
  // Emptied so that the next suite in the same program does not revoke stale cookies.
  g_cookies.clear();
  dshowtest::UnregisterForSuite(g_registry, g_mapperCookie);
}

void GraphTest::SetUp() {
  builder_ = new CGraphBuilder;
  // This is the fixture's own reference. TearDown gives it back, or a test that releases the
  // builder itself does.
  builder_->AddRef();
}

void GraphTest::TearDown() {
  // Null when the test has already released the builder.
  if (builder_) {
    builder_->Stop();
    // Detached before the graph goes, so the release runs with no container attached.
    builder_->SetContainerEventSink(nullptr);
    builder_->ReleaseGraph();
    builder_->Release();
    builder_ = nullptr;
  }
  // Empties the queue so that messages left by this test are not dispatched in the next one.
  PumpMessages();
}

ClassOverride::ClassOverride(REFCLSID clsid, IClassFactory* factory) : clsid_(clsid) {
  for (auto it = g_cookies.begin(); it != g_cookies.end(); ++it) {
    if (IsEqualCLSID(it->first, clsid)) {
      // A class from the suite's own list is simply revoked and its entry erased; the flag tells
      // the destructor to register it again.
      CoRevokeClassObject(it->second);
      g_cookies.erase(it);
      reregister_ = true;
      break;
    }
  }
  // A class the runtime registered itself at load time: every other class object is
  // suspended (passed over) meanwhile.
  if (!reregister_) CoSuspendClassObjects();
  // Comes after the suspension, so that the replacement is not among the suspended objects.
  CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

// Undoes the constructor along the path it took. Registering again yields a new cookie, which goes
// into the list for the suite teardown to revoke.
ClassOverride::~ClassOverride() {
  CoRevokeClassObject(cookie_);
  if (reregister_)
    RegisterRuntimeClass(clsid_);
  else
    CoResumeClassObjects();
}

int GraphTest::PumpMessages() {
  int n = 0;
  MSG msg;
  // Runs until the queue is empty, so messages posted by the handlers are dispatched and counted
  // as well.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

int GraphTest::FilterCount() {
  CFilterArray filters;
  if (FAILED(builder_->GetFilters(filters))) return -1;
  // The array has one slot more than there are filters, ending in a null entry: a count of 4 means
  // 3 filters. A result of -1 means the list could not be read.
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
    // Narrows character by character, which keeps only ASCII names intact.
    names.emplace_back(n.begin(), n.end());
    if (info.pGraph) info.pGraph->Release();
  }
  std::sort(names.begin(), names.end());
  return names;
}

HRESULT GraphTest::RenderFile(const std::string& path, IBaseFilter** source) {
  IGraphBuilder* graph = builder_->GetGraph();
  if (!graph) return E_NOINTERFACE;
  // A snapshot from before rendering; filters in it are left alone, so a renderer the test added
  // itself survives.
  CFilterArray before;
  builder_->GetFilters(before);
  std::u16string w = Wide(path);
  HRESULT hr = graph->RenderFile(w.c_str(), nullptr);
  if (FAILED(hr)) return hr;
  // Each renderer the graph chose (a new filter with a connected input and no outputs) gives
  // way to a Null Renderer on the same media type.
  CFilterArray after;
  builder_->GetFilters(after);
  for (int i = 0; i < after.GetCount() && after[i]; ++i) {
    IBaseFilter* f = after[i];
    bool old = false;
    for (int j = 0; j < before.GetCount() && before[j]; ++j) old = old || before[j] == f;
    if (old) continue;
    CGraphRef<IEnumPins> pins;
    f->EnumPins(pins.put());
    CGraphRef<IPin> pin, upstream;
    bool outputs = false, inputs = false;
    while (pins->Next(1, pin.put(), nullptr) == S_OK) {
      PIN_DIRECTION d;
      pin->QueryDirection(&d);
      if (d == PINDIR_OUTPUT) {
        outputs = true;
      } else {
        inputs = true;
        // Keeps the first connected input's peer; an unconnected input leaves upstream empty and
        // the next one is tried.
        if (!upstream) pin->ConnectedTo(upstream.put());
      }
    }
    // A new filter without inputs is taken as the source. Only the first is returned, counted, and
    // the caller's pointer must start out null.
    if (!inputs && source && !*source) {
      f->AddRef();
      *source = f;
    }
    if (outputs || !upstream) continue;
    AM_MEDIA_TYPE mt{};
    // The type has to be read before RemoveFilter, which breaks the connection it belongs to.
    if (FAILED(upstream->ConnectionMediaType(&mt))) return E_FAIL;
    graph->RemoveFilter(f);
    CGraphRef<IBaseFilter> sink = CreateFilter(CLSID_NullRenderer);
    hr = sink ? graph->AddFilter(sink.get(), u"Null Renderer") : E_FAIL;
    CGraphRef<IEnumPins> sinkPins;
    CGraphRef<IPin> in;
    if (SUCCEEDED(hr)) sink->EnumPins(sinkPins.put());
    if (SUCCEEDED(hr) && sinkPins->Next(1, in.put(), nullptr) != S_OK) hr = E_FAIL;
    // A direct connection with the old type keeps the graph from inserting other filters in
    // between.
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(upstream.get(), in.get(), &mt);
    // The format block and pUnk came from ConnectionMediaType and are ours to free, on the failing
    // path as well, hence before the return.
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// With no reference clock, renderers do not wait for a sample's presentation time, so a clip plays
// as fast as it can be processed.
void GraphTest::RunWithoutClock() { builder_->SetSyncSource(nullptr); }

// The error code is dropped; a failed creation shows as an empty reference, which callers must
// test.
CGraphRef<IBaseFilter> GraphTest::CreateFilter(REFCLSID clsid) {
  CGraphRef<IBaseFilter> f;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, f.put_void());
  return f;
}

}  // namespace graphtest
