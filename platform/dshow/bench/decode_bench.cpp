// Decoding speed of the DirectShow graph beside the ffmpeg program on the same clip:
//   dshow_decode_bench <clip> [threads] [runs]
// Our graph: File Source (Async) -> splitter -> video decoder -> Null Renderer, no sync source,
// the decoder on `threads` threads; ffmpeg: `ffmpeg -threads N -i clip -map 0:v:0 -f null -`.
// Each side runs `runs` times (default 3); the best time of each and their ratio are printed.
#include <streams.h>
#include <evcode.h>
#include <uuids.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ff_decoders.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08X\n", what, unsigned(hr));
  return false;
}

// The first unconnected pin of a direction (the clip has one stream: video).
IPin* FindPin(IBaseFilter* f, PIN_DIRECTION dir) {
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return nullptr;
  IPin* p = nullptr;
  IPin* found = nullptr;
  while (!found && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    IPin* peer = nullptr;
    bool free = p->ConnectedTo(&peer) != S_OK;
    if (peer) peer->Release();
    if (d == dir && free) found = p;
    else p->Release();
  }
  e->Release();
  return found;
}

// One decode of the clip through the graph; seconds, or a negative number on failure.
double RunGraph(const std::string& clip) {
  double t0 = Now();
  IGraphBuilder* graph = nullptr;
  IClassFactory* factory = nullptr;
  if (!Check(DllGetClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&factory)), "graph class"))
    return -1;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
  factory->Release();
  if (!Check(hr, "graph")) return -1;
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
    IPin* out = FindPin(filters[i], PINDIR_OUTPUT);
    IPin* in = FindPin(filters[i + 1], PINDIR_INPUT);
    ok = out && in && Check(graph->ConnectDirect(out, in, nullptr), "connect");
    if (out) out->Release();
    if (in) in->Release();
  }
  double seconds = -1;
  if (ok) {
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    LONG code = 0;
    if (Check(control->Run(), "run") && Check(events->WaitForCompletion(-1, &code), "wait") && code == EC_COMPLETE)
      seconds = Now() - t0;
    control->Stop();
    control->Release();
    events->Release();
  }
  for (IBaseFilter* f : filters)
    if (f) f->Release();
  graph->Release();
  return seconds;
}

double RunFfmpeg(const std::string& clip, int threads) {
  std::string cmd = "ffmpeg -nostdin -v error -threads " + std::to_string(threads) + " -i '" + clip +
                    "' -map 0:v:0 -f null - 2>&1";
  double t0 = Now();
  int rc = std::system(cmd.c_str());
  double t = Now() - t0;
  return rc == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <clip> [threads] [runs]\n", argv[0]);
    return 2;
  }
  std::string clip = argv[1];
  int threads = argc > 2 ? std::atoi(argv[2]) : 1;
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  zrff::SetVideoDecoderThreads(threads);
  double ours = 1e9, theirs = 1e9;
  for (int i = 0; i < runs; ++i) {
    double g = RunGraph(clip);
    double f = RunFfmpeg(clip, threads);
    if (g < 0 || f < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    ours = std::min(ours, g);
    theirs = std::min(theirs, f);
  }
  std::printf("threads %d, best of %d\n", threads, runs);
  std::printf("graph  (File Source -> splitter -> decoder -> Null Renderer): %.3f s\n", ours);
  std::printf("ffmpeg (-threads %d -f null):                                 %.3f s\n", threads, theirs);
  std::printf("ratio graph/ffmpeg: %.3f\n", ours / theirs);
  CoUninitialize();
  return 0;
}
