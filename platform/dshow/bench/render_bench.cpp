// A clip played in real time by RenderFile's renderers on the graph's own clock (the audio
// renderer's, silent):
//   dshow_render_bench <clip> [runs]
// Each run plays the whole clip and prints the frames the video renderer drew and dropped, the
// audio samples that came after their time (breaks), the frames' lateness (mean and deviation of
// the drawing time behind the frame's time, ms) and the wall time against the clip's length.
// Run it beside a busy machine to see how the playing stands up to load.
#include "bench_support.h"

#include <streams.h>
#include <evcode.h>
#include <uuids.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

using dsbench::Check;
using dsbench::Now;

namespace {

// The reference that Next gave for the match passes to the caller, who must release it; filters
// passed over are released here. Null when none has the class.
IBaseFilter* FindByClass(IGraphBuilder* graph, const CLSID& clsid) {
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e))) return nullptr;
  IBaseFilter* f = nullptr;
  IBaseFilter* found = nullptr;
  while (!found && e->Next(1, &f, nullptr) == S_OK) {
    CLSID c{};
    if (SUCCEEDED(f->GetClassID(&c)) && IsEqualCLSID(c, clsid)) found = f;
    else f->Release();
  }
  e->Release();
  return found;
}

// The -1 and ~0u defaults mean that a renderer gave no figure, as distinct from a count of 0.
// Lateness is in milliseconds, wall and length in seconds.
struct Figures {
  int drawn = -1, dropped = -1, lateMean = 0, lateDev = 0;
  DWORD breaks = ~0u;
  double wall = 0, length = 0;
};

// Once the graph exists, a failed step clears ok and the steps after it are skipped, but control
// still reaches the releases at the end. True means the clip played to EC_COMPLETE.
bool PlayOnce(const std::string& clip, Figures* out) {
  IClassFactory* factory = nullptr;
  if (!Check(DllGetClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&factory)), "graph class"))
    return false;
  IGraphBuilder* graph = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
  factory->Release();
  if (!Check(hr, "graph")) return false;
  std::u16string name(clip.begin(), clip.end());
  bool ok = Check(graph->RenderFile(name.c_str(), nullptr), "render file");
  IFilterGraph* fg = nullptr;
  graph->QueryInterface(IID_IFilterGraph, reinterpret_cast<void**>(&fg));
  ok = ok && Check(fg->SetDefaultSyncSource(), "sync source");
  fg->Release();
  IBaseFilter* audio = ok ? FindByClass(graph, CLSID_DSoundRender) : nullptr;
  IBaseFilter* video = ok ? FindByClass(graph, CLSID_VideoRenderer) : nullptr;
  if (ok && (!audio || !video)) {
    std::fprintf(stderr, "the clip needs a video and an audio stream\n");
    ok = false;
  }
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  IMediaSeeking* seeking = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  LONGLONG duration = 0;
  if (ok) seeking->GetDuration(&duration);
  // UNITS is the 10,000,000 reference-time units in a second: a duration of 50,000,000 gives 5 s.
  out->length = double(duration) / UNITS;
  // Paused first, so that the run starts with both renderers holding their first sample.
  if (ok) {
    ok = Check(control->Pause(), "pause");
    OAFilterState st;
    // Pause may return while the change of state is still under way, which Check counts as
    // success, so GetState waits for it to finish.
    ok = ok && Check(control->GetState(INFINITE, &st), "paused");
  }
  if (ok) {
    double t0 = Now();
    LONG code = 0;
    // Waits without a time limit. An abort also ends the wait, so the event code must be
    // EC_COMPLETE. The clock starts just before Run and leaves out the time spent pausing.
    ok = Check(control->Run(), "run") && Check(events->WaitForCompletion(-1, &code), "wait") && code == EC_COMPLETE;
    out->wall = Now() - t0;
  }
  if (ok) {
    IQualProp* q = nullptr;
    // The figures are read before the graph is stopped. A renderer without the interface leaves
    // the defaults and does not fail the run.
    if (SUCCEEDED(video->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&q)))) {
      q->get_FramesDrawn(&out->drawn);
      q->get_FramesDroppedInRenderer(&out->dropped);
      q->get_AvgSyncOffset(&out->lateMean);
      q->get_DevSyncOffset(&out->lateDev);
      q->Release();
    }
    IAMAudioRendererStats* stats = nullptr;
    if (SUCCEEDED(audio->QueryInterface(IID_IAMAudioRendererStats, reinterpret_cast<void**>(&stats)))) {
      DWORD unused = 0;
      stats->GetStatParam(AM_AUDREND_STAT_PARAM_BREAK_COUNT, &out->breaks, &unused);
      stats->Release();
    }
  }
  control->Stop();
  control->Release();
  events->Release();
  seeking->Release();
  if (audio) audio->Release();
  if (video) video->Release();
  graph->Release();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <clip> [runs]\n", argv[0]);
    return 2;
  }
  std::string clip = argv[1];
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // The last argument, 0, keeps a value already in the environment. This comes before any filter
  // is created.
  setenv("ZR_AUDIO_SILENT", "1", 0);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
  IClassFactory* mapper = nullptr;
  DWORD cookie = 0;
  if (!Check(DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapper)), "mapper"))
    return 1;
  // COM holds its own reference to the factory from here on, so mapper can be released; the cookie
  // is what ends the registration below.
  CoRegisterClassObject(CLSID_FilterMapper2, mapper, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  mapper->Release();
  int status = 0, totalDropped = 0, totalFrames = 0, worstLate = 0;
  DWORD totalBreaks = 0;
  std::printf("run  drawn  dropped  audio breaks  late ms (mean/dev)  wall s (clip s)\n");
  for (int i = 0; i < runs; ++i) {
    Figures f;
    // The first failed run ends the loop; the summary then covers the runs before it, and the exit
    // status is 1.
    if (!PlayOnce(clip, &f)) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      status = 1;
      break;
    }
    std::printf("%3d  %5d  %7d  %12u  %8d %8d  %7.3f (%.3f)\n", i + 1, f.drawn, f.dropped, unsigned(f.breaks), f.lateMean,
                f.lateDev, f.wall, f.length);
    totalDropped += f.dropped;
    totalFrames += f.drawn + f.dropped;
    totalBreaks += f.breaks;
    // Starts at 0, so if the frames of every run were early on average (a negative mean), the
    // summary shows 0.
    worstLate = std::max(worstLate, f.lateMean);
  }
  std::printf("dropped %d of %d frames, %u audio breaks, worst mean lateness %d ms\n", totalDropped, totalFrames,
              unsigned(totalBreaks), worstLate);
  CoRevokeClassObject(cookie);
  RegisterSystemFilters(FALSE);
  CoUninitialize();
  return status;
}
