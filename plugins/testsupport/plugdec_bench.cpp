// Decoding speed of a decoder plug-in in a graph beside the ffmpeg program on the same clip:
//   plugdec_bench <module> <filter clsid> <video|audio> <clip> <runs> -- <ffmpeg decoder options...>
// Our graph: File Source (Async) -> system splitter -> the module's filter (made from the module's
// own class factory) -> Null Renderer, no sync source; ffmpeg: `ffmpeg <options> -i clip -map 0:v:0
// (or 0:a:0) -f null -`. Both run as whole processes (this program runs itself with --graph), one
// after the other, `runs` pairs, the order switched every pair. Printed: each pair's wall and CPU
// times, and the medians of the paired ratios.
// The AMR benchmark pairs the graph with the decoder in a plain loop over the same frames instead:
//   plugdec_bench <module> <clsid> audio <clip.3gp> <runs> -- --amr-loop <clip.amr>
// A second form renders a file through registered modules:
//   plugdec_bench --render <clip> <runs> <module> <clsid> [<module> <clsid>...] -- <ffmpeg options...>
// Our graph: the modules registered (DllRegisterServer, in the registry of $ZR_REGISTRY_DIR),
// RenderFile on the clip, each renderer it chose replaced by a Null Renderer, no sync source; every
// given class must be in the graph. ffmpeg: `ffmpeg <options> -i clip -f null -` (every stream).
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
#include <cstring>
#include <string>
#include <vector>

#ifdef ZM_BENCH_AMR_ENCODER
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#endif

using dsbench::Check;
using dsbench::FindPin;
using dsbench::Median;
using dsbench::Now;
using dsbench::RunProcess;
using dsbench::Timing;

namespace {

HRESULT FromModule(const std::string& module, REFCLSID clsid, IBaseFilter** f) {
  HMODULE h = LoadLibraryA(module.c_str());
  if (!h) return E_FAIL;
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(h, "DllGetClassObject"));
  if (!get) return E_FAIL;
  IClassFactory* factory = nullptr;
  HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f));
  factory->Release();
  return hr;
}

// One decode of the clip through the graph; true when it completed.
bool RunGraph(const std::string& module, REFCLSID clsid, const GUID& major, const std::string& clip) {
  IGraphBuilder* graph = nullptr;
  if (!Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph)),
             "graph"))
    return false;
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();

  IBaseFilter* filters[4] = {};
  bool ok = Check(CreateSystemFilter(CLSID_AsyncReader, &filters[0]), "source") &&
            Check(CreateSystemFilter(CLSID_ZrFFmpegSplitter, &filters[1]), "splitter") &&
            Check(FromModule(module, clsid, &filters[2]), "plug-in") &&
            Check(CreateSystemFilter(CLSID_NullRenderer, &filters[3]), "renderer");
  for (int i = 0; i < 4 && ok; ++i) ok = Check(graph->AddFilter(filters[i], nullptr), "add");
  if (ok) {
    IFileSourceFilter* fs = nullptr;
    filters[0]->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
    std::u16string name(clip.begin(), clip.end());
    ok = Check(fs->Load(name.c_str(), nullptr), "load");
    fs->Release();
  }
  for (int i = 0; i + 1 < 4 && ok; ++i) {
    IPin* out = FindPin(filters[i], PINDIR_OUTPUT, i == 1 ? &major : nullptr);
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

// The graph's filter of class `clsid` (with a reference), or null.
IBaseFilter* FindByClass(IGraphBuilder* graph, REFCLSID clsid) {
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e))) return nullptr;
  IBaseFilter* f = nullptr;
  IBaseFilter* found = nullptr;
  while (!found && e->Next(1, &f, nullptr) == S_OK) {
    CLSID id{};
    f->GetClassID(&id);
    if (IsEqualGUID(id, clsid))
      found = f;
    else
      f->Release();
  }
  e->Release();
  return found;
}

// Replaces every filter without output pins (the renderers RenderFile chose) by a Null Renderer
// connected to the same upstream pin.
bool NullRenderers(IGraphBuilder* graph) {
  std::vector<IBaseFilter*> renderers;
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e))) return false;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) {
    IPin* out = FindPin(f, PINDIR_OUTPUT);
    IEnumPins* pins = nullptr;
    bool hasOutput = out != nullptr;
    if (out) out->Release();
    // FindPin looks at free pins only: a connected output pin also makes it no renderer.
    if (!hasOutput && SUCCEEDED(f->EnumPins(&pins))) {
      IPin* p = nullptr;
      while (!hasOutput && pins->Next(1, &p, nullptr) == S_OK) {
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        hasOutput = d == PINDIR_OUTPUT;
        p->Release();
      }
      pins->Release();
    }
    if (hasOutput)
      f->Release();
    else
      renderers.push_back(f);
  }
  e->Release();
  bool ok = true;
  for (IBaseFilter* r : renderers) {
    std::vector<IPin*> upstream;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(r->EnumPins(&pins))) {
      IPin* p = nullptr;
      while (pins->Next(1, &p, nullptr) == S_OK) {
        IPin* peer = nullptr;
        if (p->ConnectedTo(&peer) == S_OK) upstream.push_back(peer);
        p->Release();
      }
      pins->Release();
    }
    ok = ok && Check(graph->RemoveFilter(r), "remove renderer");
    r->Release();
    for (IPin* out : upstream) {
      IBaseFilter* null = nullptr;
      IPin* in = nullptr;
      ok = ok && Check(CreateSystemFilter(CLSID_NullRenderer, &null), "null renderer") &&
           Check(graph->AddFilter(null, nullptr), "add") && (in = FindPin(null, PINDIR_INPUT)) != nullptr &&
           Check(graph->ConnectDirect(out, in, nullptr), "connect null renderer");
      if (in) in->Release();
      if (null) null->Release();
      out->Release();
    }
  }
  return ok;
}

// RenderFile of the clip with the modules registered; true when the decode completed with every
// class of `classes` in the graph.
bool RenderGraph(const std::vector<std::string>& modules, const std::vector<CLSID>& classes, const std::string& clip) {
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return false;
  IClassFactory* mapper = nullptr;
  DWORD cookie = 0;
  if (!Check(DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapper)), "mapper") ||
      !Check(CoRegisterClassObject(CLSID_FilterMapper2, mapper, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
             "mapper class"))
    return false;
  for (const std::string& m : modules) {
    HMODULE h = LoadLibraryA(m.c_str());
    auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
    if (!reg || !Check(reg(), m.c_str())) return false;
  }
  IGraphBuilder* graph = nullptr;
  if (!Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph)),
             "graph"))
    return false;
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();
  std::u16string name(clip.begin(), clip.end());
  bool ok = Check(graph->RenderFile(name.c_str(), nullptr), "RenderFile") && NullRenderers(graph);
  for (const CLSID& c : classes) {
    IBaseFilter* f = ok ? FindByClass(graph, c) : nullptr;
    if (ok && !f) std::fprintf(stderr, "a filter of the given modules is not in the graph\n");
    ok = f != nullptr;
    if (f) f->Release();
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
  graph->Release();
  CoRevokeClassObject(cookie);
  mapper->Release();
  return done;
}

bool ParseClsid(const std::string& text, CLSID* clsid) {
  std::u16string w(text.begin(), text.end());
  return SUCCEEDED(CLSIDFromString(w.c_str(), clsid));
}

// Runs the two programs `runs` times each, paired, the order switched every pair; prints each
// pair and the medians of the paired ratios.
int Compare(const std::vector<std::string>& graph, const std::vector<std::string>& ffmpeg, int runs) {
  std::vector<double> wallRatios, cpuRatios, graphWall, ffmpegWall, graphCpu, ffmpegCpu;
  std::printf("%d pairs\n", runs);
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
    graphWall.push_back(g.wall);
    graphCpu.push_back(g.cpu);
    ffmpegWall.push_back(f.wall);
    ffmpegCpu.push_back(f.cpu);
    wallRatios.push_back(g.wall / f.wall);
    cpuRatios.push_back(f.cpu > 0 ? g.cpu / f.cpu : 0);
    std::printf("%4d  %7.3f %7.3f     %7.3f %7.3f     %6.3f %6.3f\n", i + 1, g.wall, g.cpu, f.wall, f.cpu,
                wallRatios.back(), cpuRatios.back());
  }
  std::printf("median graph: wall %.3f s, cpu %.3f s; ffmpeg: wall %.3f s, cpu %.3f s\n", Median(graphWall),
              Median(graphCpu), Median(ffmpegWall), Median(ffmpegCpu));
  std::printf("median ratio graph/ffmpeg: wall %.3f, cpu %.3f\n", Median(wallRatios), Median(cpuRatios));
  return 0;
}

#ifdef ZM_BENCH_AMR_ENCODER
// 8 kHz mono 16-bit PCM into an AMR-NB storage file (mode 7), for the clip of the AMR benchmark.
int EncodeAmr(const char* pcmPath, const char* amrPath) {
  FILE* in = std::fopen(pcmPath, "rb");
  FILE* out = std::fopen(amrPath, "wb");
  if (!in || !out) return 1;
  std::fwrite("#!AMR\n", 1, 6, out);
  void* enc = Encoder_Interface_init(0);
  short pcm[160];
  unsigned char frame[64];
  while (std::fread(pcm, 2, 160, in) == 160) {
    int n = Encoder_Interface_Encode(enc, MR122, pcm, frame, 0);
    if (n > 0) std::fwrite(frame, 1, size_t(n), out);
  }
  Encoder_Interface_exit(enc);
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}

// The same decoder called in a plain loop over the frames of an AMR-NB storage file, each into a
// frame of PCM: the reference that the filter's path is measured against.
int DecodeAmrLoop(const char* amrPath) {
  static const int kLengths[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
  FILE* in = std::fopen(amrPath, "rb");
  if (!in) return 1;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "#!AMR\n", 6) != 0) return 1;
  void* dec = Decoder_Interface_init();
  short pcm[160];
  unsigned sum = 0;
  for (size_t at = 6; at < bytes.size();) {
    int len = kLengths[(bytes[at] >> 3) & 0x0F];
    if (size_t(len) > bytes.size() - at) break;
    unsigned char frame[64] = {};
    std::memcpy(frame, bytes.data() + at, size_t(len));
    Decoder_Interface_Decode(dec, frame, pcm, 0);
    sum += unsigned(pcm[0]);
    at += size_t(len);
  }
  Decoder_Interface_exit(dec);
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef ZM_BENCH_AMR_ENCODER
  if (argc == 4 && std::string(argv[1]) == "--encode-amr") return EncodeAmr(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--amr-loop") return DecodeAmrLoop(argv[2]);
#endif
  if (argc >= 6 && std::string(argv[1]) == "--graph") {
    CLSID clsid;
    if (!ParseClsid(argv[3], &clsid)) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = RunGraph(argv[2], clsid, std::string(argv[4]) == "video" ? MEDIATYPE_Video : MEDIATYPE_Audio, argv[5]);
    CoUninitialize();
    return ok ? 0 : 1;
  }
  if (argc >= 2 && std::string(argv[1]) == "--render-graph") {
    // --render-graph <clip> <module> <clsid>...
    std::vector<std::string> modules;
    std::vector<CLSID> classes;
    for (int i = 3; i + 1 < argc; i += 2) {
      CLSID c;
      if (!ParseClsid(argv[i + 1], &c)) return 2;
      modules.push_back(argv[i]);
      classes.push_back(c);
    }
    if (argc < 5) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = RenderGraph(modules, classes, argv[2]);
    CoUninitialize();
    return ok ? 0 : 1;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string me = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
  std::vector<std::string> graph, ffmpeg = {"ffmpeg", "-nostdin", "-v", "error"};
  std::string clip;
  if (argc >= 2 && std::string(argv[1]) == "--render") {
    int dash = 4;
    while (dash < argc && std::string(argv[dash]) != "--") ++dash;
    if (argc < 7 || dash == argc || (dash - 4) % 2 != 0) {
      std::fprintf(stderr, "usage: %s --render <clip> <runs> <module> <clsid>... -- <ffmpeg options>\n", argv[0]);
      return 2;
    }
    clip = argv[2];
    graph = {me, "--render-graph", clip};
    for (int i = 4; i < dash; ++i) graph.push_back(argv[i]);
    for (int i = dash + 1; i < argc; ++i) ffmpeg.push_back(argv[i]);
    for (const char* a : {"-i", clip.c_str(), "-f", "null", "-"}) ffmpeg.push_back(a);
    return Compare(graph, ffmpeg, std::max(1, std::atoi(argv[3])));
  }
  if (argc < 7 || std::string(argv[6]) != "--") {
    std::fprintf(stderr, "usage: %s <module> <clsid> <video|audio> <clip> <runs> -- <ffmpeg options>\n", argv[0]);
    return 2;
  }
  std::string module = argv[1], clsid = argv[2], kind = argv[3];
  clip = argv[4];
  graph = {me, "--graph", module, clsid, kind, clip};
#ifdef ZM_BENCH_AMR_ENCODER
  // `-- --amr-loop <file.amr>`: paired with the plain decoding loop instead of ffmpeg.
  if (argc == 9 && std::string(argv[7]) == "--amr-loop") return Compare(graph, {me, "--amr-loop", argv[8]}, std::max(1, std::atoi(argv[5])));
#endif
  for (int i = 7; i < argc; ++i) ffmpeg.push_back(argv[i]);
  for (const char* a : {"-i", clip.c_str(), "-map", kind == "video" ? "0:v:0" : "0:a:0", "-f", "null", "-"})
    ffmpeg.push_back(a);
  return Compare(graph, ffmpeg, std::max(1, std::atoi(argv[5])));
}
