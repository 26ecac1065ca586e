// Remuxing speed of the ISO multiplexer beside the ffmpeg program on the same clip:
//   zm_mux_bench <clip> <out-folder> [runs]
// Ours: File Source (Async) -> splitter -> ISO mux (MP4, moov first) -> File Writer, no sync
// source; ffmpeg: `ffmpeg -i clip -c copy -movflags +faststart out.mp4` (the same layout) and,
// for reference, plain `-c copy`. Each run is a whole process (this program runs itself with
// --graph), in turn; printed: each run's wall time and the medians, with ours over ffmpeg's.
#include <streams.h>
#include <evcode.h>
#include <uuids.h>
#include <zr_sysfilters.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "muxes.h"

// One program plays two parts. As the parent it starts child processes one at a time, takes a
// negative time as failure, and prints medians once all runs have succeeded. As a child it builds
// and runs a single filter graph and answers through its exit code. Order matters in the graph:
// the source needs its file before it can be connected, and the splitter has streams to offer only
// after that connection.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
extern char** environ;

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08X\n", what, unsigned(hr));
  return false;
}

// Gives the first unconnected pin of that direction, or null. The reference from Next passes to
// the caller, who must release it; the pins passed over are released here.
IPin* FreePin(IBaseFilter* f, PIN_DIRECTION dir) {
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

// Joins the first free pair without inserting other filters. A missing pin counts as failure,
// which is how the stream loop in RunGraph comes to its end.
bool Connect(IGraphBuilder* g, IBaseFilter* from, IBaseFilter* to) {
  IPin* o = FreePin(from, PINDIR_OUTPUT);
  IPin* i = FreePin(to, PINDIR_INPUT);
  HRESULT hr = o && i ? g->ConnectDirect(o, i, nullptr) : E_FAIL;
  if (o) o->Release();
  if (i) i->Release();
  return SUCCEEDED(hr);
}

bool RunGraph(const std::string& clip, const std::string& out) {
  IClassFactory* factory = nullptr;
  IGraphBuilder* g = nullptr;
  if (!Check(DllGetClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&factory)), "graph class"))
    return false;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&g));
  factory->Release();
  if (!Check(hr, "graph")) return false;
  IMediaFilter* mf = nullptr;
  g->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  // Without a clock no filter waits for a sample's presentation time, so the graph runs as fast as
  // the data moves.
  mf->SetSyncSource(nullptr);
  mf->Release();
  IBaseFilter *reader = nullptr, *splitter = nullptr, *writer = nullptr, *mux = nullptr;
  if (!Check(CreateSystemFilter(CLSID_AsyncReader, &reader), "source") ||
      !Check(CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter), "splitter") ||
      !Check(CreateSystemFilter(CLSID_FileWriter, &writer), "writer"))
    return false;
  hr = S_OK;
  auto* iso = new zmmux::IsoMux(nullptr, &hr);
  // A new object built on the base classes starts with a count of zero; this query takes the first
  // reference, and releasing mux later destroys it.
  iso->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&mux));
  g->AddFilter(reader, u"source");
  g->AddFilter(splitter, u"splitter");
  g->AddFilter(mux, u"iso");
  g->AddFilter(writer, u"writer");
  IFileSourceFilter* fs = nullptr;
  reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(clip.begin(), clip.end()), file(out.begin(), out.end());
  if (!Check(fs->Load(name.c_str(), nullptr), "load")) return false;
  fs->Release();
  IFileSinkFilter2* sink = nullptr;
  writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
  sink->SetFileName(file.c_str(), nullptr);
  // Replaces the file of the run before; otherwise a longer old file could leave its tail behind
  // the new data.
  sink->SetMode(AM_FILE_OVERWRITE);
  sink->Release();
  if (!Connect(g, reader, splitter) || !Connect(g, mux, writer)) return false;
  // Each turn joins one stream, and the loop stops when no free pair is left or a connection is
  // refused.
  while (Connect(g, splitter, mux)) {
  }
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  g->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  if (!Check(control->Run(), "run")) return false;
  LONG code = 0;
  events->WaitForCompletion(INFINITE, &code);
  control->Stop();
  // The wait also ends on an abort or an error, so only EC_COMPLETE counts as success.
  bool ok = code == EC_COMPLETE;
  events->Release();
  control->Release();
  for (IBaseFilter* f : {reader, splitter, mux, writer}) {
    g->RemoveFilter(f);
    f->Release();
  }
  g->Release();
  return ok;
}

// Wall time of one process, or a negative value when it failed.
double Time(std::vector<std::string> args) {
  // argv points into the strings of args, which is a copy of its own and lives until the child has
  // ended. The list must close with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double t0 = Now();
  pid_t pid = 0;
  // A name without a slash, such as ffmpeg, is looked up in PATH.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double t = Now() - t0;
  // A child killed by a signal has no exit code and counts as failed too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// Needs at least one value. An even count gives the upper of the middle two: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--graph") {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = RunGraph(argv[2], argv[3]);
    CoUninitialize();
    return ok ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: zm_mux_bench <clip> <out-folder> [runs]\n");
    return 2;
  }
  std::string clip = argv[1], dir = argv[2];
  // atoi turns text that is no number into 0, which is raised to 1, so the medians have a value to
  // work on.
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::string self = argv[0];
  std::vector<double> ours, faststart, plain;
  for (int i = 0; i < runs; ++i) {
    // The three commands alternate within a run, so a slow spell of the machine does not fall on
    // one of them alone.
    double a = Time({self, "--graph", clip, dir + "/ours.mp4"});
    double b = Time({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, "-map", "0", "-c", "copy", "-movflags",
                     "+faststart", dir + "/ffmpeg-faststart.mp4"});
    double c = Time({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, "-map", "0", "-c", "copy", dir + "/ffmpeg.mp4"});
    if (a < 0 || b < 0 || c < 0) {
      std::fprintf(stderr, "run %d failed (ours %.3f, ffmpeg %.3f / %.3f)\n", i + 1, a, b, c);
      return 1;
    }
    std::printf("run %d: ISO mux %.3f s, ffmpeg -c copy +faststart %.3f s, ffmpeg -c copy %.3f s\n", i + 1, a, b, c);
    ours.push_back(a);
    faststart.push_back(b);
    plain.push_back(c);
  }
  // A ratio below 1 means the ISO mux was faster: 0.5 s against 1.0 s prints 0.50.
  double o = Median(ours), f = Median(faststart), p = Median(plain);
  std::printf("median: ISO mux %.3f s; ffmpeg -c copy +faststart %.3f s (ratio %.2f); ffmpeg -c copy %.3f s (ratio %.2f)\n",
              o, f, o / f, p, o / p);
  return 0;
}
