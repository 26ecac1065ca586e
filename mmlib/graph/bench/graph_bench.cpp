// Build-to-running time of a graph for an H.264 + AAC MP4 clip:
//   mmgraph_bench <clip> [runs]
// Ours: a CGraphBuilder creates the graph, renders the file and runs it until the graph reports
// running. Peer: the same steps on a bare filter graph manager without the builder. Both without
// a sync source; the runs alternate, `runs` pairs (default 20). Printed: the medians in
// milliseconds and their ratio.
#include <streams.h>
#include <zr_sysfilters.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "graph/graph_builder.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Renders the file, runs the graph and waits until it runs; false on a failure.
bool RenderAndRun(IGraphBuilder* graph, const std::u16string& clip) {
  if (FAILED(graph->RenderFile(clip.c_str(), nullptr))) return false;
  CGraphRef<IMediaFilter> mf;
  graph->QueryInterface(IID_IMediaFilter, mf.put_void());
  if (mf) mf->SetSyncSource(nullptr);
  CGraphRef<IMediaControl> control;
  if (FAILED(graph->QueryInterface(IID_IMediaControl, control.put_void()))) return false;
  if (FAILED(control->Run())) return false;
  OAFilterState state = State_Stopped;
  if (control->GetState(5000, &state) != S_OK || state != State_Running) return false;
  control->Stop();
  return true;
}

double Ours(const std::u16string& clip) {
  double start = NowMs();
  CGraphBuilder* builder = new CGraphBuilder;
  builder->AddRef();
  bool ok = SUCCEEDED(builder->CreateGraph()) && RenderAndRun(builder->GetGraph(), clip);
  double end = NowMs();
  builder->ReleaseGraph();
  builder->Release();
  return ok ? end - start : -1;
}

double Peer(const std::u16string& clip) {
  double start = NowMs();
  CGraphRef<IGraphBuilder> graph;
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       graph.put_void())) &&
            RenderAndRun(graph.get(), clip);
  double end = NowMs();
  return ok ? end - start : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <clip> [runs]\n", argv[0]);
    return 2;
  }
  std::string path = argv[1];
  int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
  std::u16string clip(path.begin(), path.end());
  // A registry of its own with the system filters registered.
  char dir[] = "/tmp/zr-graph-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("ZR_REGISTRY_DIR", dir, 1);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(RegisterSystemFilters(TRUE))) return 1;
  IClassFactory* mapper = nullptr;
  DWORD cookie = 0;
  if (SUCCEEDED(DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapper))))
    CoRegisterClassObject(CLSID_FilterMapper2, mapper, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  Ours(clip);  // warm-up: libraries, codecs
  Peer(clip);
  std::vector<double> ours, peer;
  for (int i = 0; i < runs; ++i) {
    double a = i % 2 ? Peer(clip) : Ours(clip);
    double b = i % 2 ? Ours(clip) : Peer(clip);
    if (i % 2) std::swap(a, b);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    ours.push_back(a);
    peer.push_back(b);
  }
  double mo = Median(ours), mp = Median(peer);
  std::printf("build-to-running, median of %d: ours %.2f ms, peer (bare graph) %.2f ms, ratio %.2f\n", runs, mo, mp,
              mp > 0 ? mo / mp : 0);
  if (cookie) CoRevokeClassObject(cookie);
  if (mapper) mapper->Release();
  RegisterSystemFilters(FALSE);
  CoUninitialize();
  std::string rm = std::string("rm -rf '") + dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 0;
}
