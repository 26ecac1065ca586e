// Decoding speed of the DirectShow graph beside the ffmpeg program on the same clip:
//   dshow_decode_bench <clip> [runs]
// Our graph: File Source (Async) -> splitter -> video decoder -> Null Renderer, no sync source,
// the decoder on the threads it takes by default, the splitter's video pin chosen by its media
// type; ffmpeg: `ffmpeg -i clip -map 0:v:0 -f null -`, on its default threads. Both run as
// whole processes (this program runs itself with --graph), one after the other, `runs` pairs
// (default 5), the order switched every pair. Printed: each pair's wall and CPU times, and the medians of the paired ratios.
#include "bench_support.h"

#include <streams.h>
#include <evcode.h>
#include <uuids.h>
#include <zr_sysfilters.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

using dsbench::Check;
using dsbench::FindPin;
using dsbench::Median;
using dsbench::Now;
using dsbench::RunProcess;
using dsbench::Timing;

namespace {

// One decode of the clip through the graph; true when it completed.
bool RunGraph(const std::string& clip) {
  IGraphBuilder* graph = nullptr;
  IClassFactory* factory = nullptr;
  if (!Check(DllGetClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&factory)), "graph class"))
    return false;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
  factory->Release();
  if (!Check(hr, "graph")) return false;
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();

  const CLSID* chain[] = {&CLSID_AsyncReader, &CLSID_ZrFFmpegSplitter, &CLSID_ZrFFmpegVideoDecoder, &CLSID_NullRenderer};
  IBaseFilter* filters[4] = {};
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) {
    ok = Check(CreateSystemFilter(*chain[i], &filters[i]), "filter") && Check(graph->AddFilter(filters[i], nullptr), "add");
    if (ok && i == 0) {
      IFileSourceFilter* fs = nullptr;
      filters[0]->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
      std::u16string name(clip.begin(), clip.end());
      ok = Check(fs->Load(name.c_str(), nullptr), "load");
      fs->Release();
    }
  }
  for (int i = 0; i + 1 < 4 && ok; ++i) {
    IPin* out = FindPin(filters[i], PINDIR_OUTPUT, i == 1 ? &MEDIATYPE_Video : nullptr);
    IPin* in = FindPin(filters[i + 1], PINDIR_INPUT);
    ok = out && in && Check(graph->ConnectDirect(out, in, nullptr), "connect");
    if (out) out->Release();
    if (in) in->Release();
  }
  bool done = false;
  if (ok) {
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    LONG code = 0;
    if (Check(control->Run(), "run") && Check(events->WaitForCompletion(-1, &code), "wait") && code == EC_COMPLETE)
      done = true;
    control->Stop();
    control->Release();
    events->Release();
  }
  for (IBaseFilter* f : filters)
    if (f) f->Release();
  graph->Release();
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--graph") {
    // One decode, as a process of its own.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = RunGraph(argv[2]);
    CoUninitialize();
    return ok ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <clip> [runs]\n", argv[0]);
    return 2;
  }
  std::string clip = argv[1];
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> graph = {"/proc/self/exe", "--graph", clip};
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) graph[0] = std::string(self, size_t(n));
  std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-map", "0:v:0", "-f", "null", "-"};
  std::vector<double> wallRatios, cpuRatios;
  std::printf("default threads, %d pairs\n", runs);
  std::printf("pair  graph wall/cpu s   ffmpeg wall/cpu s   ratio wall/cpu\n");
  for (int i = 0; i < runs; ++i) {
    Timing g, f;
    if (i % 2 == 0) {
      g = RunProcess(graph);
      f = RunProcess(ffmpeg);
    } else {
      f = RunProcess(ffmpeg);
      g = RunProcess(graph);
    }
    if (g.wall < 0 || f.wall < 0) {
      std::fprintf(stderr, "a run failed (%s)\n", g.wall < 0 ? "graph" : "ffmpeg");
      return 1;
    }
    wallRatios.push_back(g.wall / f.wall);
    cpuRatios.push_back(f.cpu > 0 ? g.cpu / f.cpu : 0);
    std::printf("%4d  %7.3f %7.3f     %7.3f %7.3f     %6.3f %6.3f\n", i + 1, g.wall, g.cpu, f.wall, f.cpu,
                wallRatios.back(), cpuRatios.back());
  }
  std::printf("median ratio graph/ffmpeg: wall %.3f, cpu %.3f\n", Median(wallRatios), Median(cpuRatios));
  return 0;
}
