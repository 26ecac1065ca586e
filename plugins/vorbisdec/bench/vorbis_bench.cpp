// Decoding speed of our graph (file source, splitter, our Vorbis decoder picked by RenderFile,
// a null renderer, no clock) on a clip; prints the wall and process CPU seconds of the best run
// (from Run to the end of the stream).
// run.sh measures the ffmpeg program beside it. Usage: zv_vorbis_bench <clip> <ZDecVorbis module> [runs]
#include <dshow.h>
#include <streams.h>
#include <zr_sysfilters.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorbis_types.h"

namespace {

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(hr));
  return false;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One run: seconds from Run to the end of the stream (and the CPU seconds in `cpu`), as ffmpeg's
// -benchmark counts from after opening its input; negative on failure.
double Run(IClassFactory* graphs, const std::u16string& clip, double* cpu) {
  IGraphBuilder* graph = nullptr;
  if (!Check(graphs->CreateInstance(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), "graph"))
    return -1;
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();
  auto start = std::chrono::steady_clock::now();
  double cpuStart = 0;
  double seconds = -1;
  if (Check(graph->RenderFile(clip.c_str(), nullptr), "RenderFile")) {
    // The audio renderer RenderFile chose gives way to a null renderer.
    IEnumFilters* e = nullptr;
    graph->EnumFilters(&e);
    IBaseFilter* f = nullptr;
    IBaseFilter* decoder = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      CLSID id;
      f->GetClassID(&id);
      if (IsEqualGUID(id, CLSID_VornVorbisDecoder)) decoder = f;
      else f->Release();
    }
    e->Release();
    IPin* out = nullptr;
    IPin* peer = nullptr;
    if (decoder && SUCCEEDED(decoder->FindPin(u"Out", &out)) && out->ConnectedTo(&peer) == S_OK) {
      PIN_INFO info{};
      peer->QueryPinInfo(&info);
      peer->Release();
      graph->RemoveFilter(info.pFilter);
      info.pFilter->Release();
      IBaseFilter* null = nullptr;
      IPin* in = nullptr;
      if (Check(CreateSystemFilter(CLSID_NullRenderer, &null), "null renderer") &&
          Check(graph->AddFilter(null, u"null"), "add") && Check(null->FindPin(u"In", &in), "pin") &&
          Check(graph->Connect(out, in), "connect")) {
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        LONG code = 0;
        start = std::chrono::steady_clock::now();
        cpuStart = CpuSeconds();
        if (Check(control->Run(), "run") && events->WaitForCompletion(600000, &code) == S_OK && code == EC_COMPLETE)
        {
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          *cpu = CpuSeconds() - cpuStart;
        }
        control->Stop();
        events->Release();
        control->Release();
      }
      if (in) in->Release();
      if (null) null->Release();
    } else {
      std::fprintf(stderr, "our decoder is not in the graph\n");
    }
    if (out) out->Release();
    if (decoder) decoder->Release();
  }
  graph->Release();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <clip> <ZDecVorbis module> [runs]\n", argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
  IClassFactory* mapper = nullptr;
  DWORD cookie = 0;
  if (!Check(DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapper)), "mapper") ||
      !Check(CoRegisterClassObject(CLSID_FilterMapper2, mapper, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
             "mapper class"))
    return 1;
  HMODULE module = LoadLibraryA(argv[2]);
  auto reg = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
  if (!reg || !Check(reg(), "module registration")) return 1;
  IClassFactory* graphs = nullptr;
  if (!Check(DllGetClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&graphs)), "graph"))
    return 1;
  std::string path = argv[1];
  std::u16string clip(path.begin(), path.end());
  double best = -1, bestCpu = -1;
  for (int i = 0; i < runs; ++i) {
    double cpu = 0;
    double s = Run(graphs, clip, &cpu);
    if (s < 0) return 1;
    if (best < 0 || s < best) best = s;
    if (bestCpu < 0 || cpu < bestCpu) bestCpu = cpu;
  }
  std::printf("%.3f %.3f\n", best, bestCpu);
  graphs->Release();
  auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
  if (unreg) unreg();
  CoRevokeClassObject(cookie);
  mapper->Release();
  RegisterSystemFilters(FALSE);
  return 0;
}
