// Playback through the library's playback object, created by its ProgID and driven through its
// public interface only, into a shown window (play.sh runs it pinned, on the offscreen platform).
//   mmobjects_play_bench register <module folder>
//   mmobjects_play_bench play <clip> [window width] [window height]
//   mmobjects_play_bench seek <clip> [window width] [window height]
//   mmobjects_play_bench open <clip> [runs]
// "register" is the installation step, once. "play" plays the clip through in real time and
// prints the video renderer's frames drawn and dropped (IQualProp), the audio renderer's late
// samples (IAMAudioRendererStats), the offset of each frame drawn from its time on the graph's
// clock (median, max) and the process's CPU seconds. "seek" plays the clip and puts
// CurrentPosition at ten points, each timed until a picture of the new position reaches the
// window, and prints the median and max. "open" starts the clip as the converter's Play Source
// does (auto start and still tap off, the source put, Run at once) into a 640x360 window, each run
// on a new playback object, with the graph built on the calling thread and in the background
// (IzrmmPlayOpening) by turns, and prints the medians of how long the calling
// thread was held inside the two calls and how long until the first picture reached the window.
//
// The window layer's video window class is wrapped so that the surface it gives the renderer
// is seen first: every frame handed to the window is noted with the clock's time on the way.
#include <dshow.h>
#include <evcode.h>
#include <zr_sysfilters.h>
#include <zr_videosurface.h>

#include <atlbase.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "objects/play_interfaces.h"
#include "zr_ui.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr UINT kNotify = WM_APP + 1;

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(hr));
  return false;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- what reaches the window ----

struct Recorder {
  std::mutex lock;
  IReferenceClock* clock = nullptr;  // the graph's
  bool recording = false;
  std::vector<double> arrivals;  // clock time less the frame's stream time, ms
  // Seeking: the first frame near `target` (or near 0, as times start again after a seek)
  // handed over after `since`, its first second (frames of the new position that come too
  // late are dropped: the first one seen may be later than the one sought).
  bool watching = false;
  double target = 0;
  Steady::time_point since, seen;
  double seenStart = 0;  // the stream time of the picture seen, s
  bool haveSeen = false;
} g_rec;

class RecordingSurface final : public IZrVideoSurface {
 public:
  explicit RecordingSurface(IZrVideoSurface* inner) : inner_(inner) { inner_->AddRef(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IZrVideoSurface))) {
      *ppv = static_cast<IZrVideoSurface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  STDMETHODIMP DrawFrame(const ZrVideoFrame* frame) override {
    Steady::time_point now = Steady::now();
    {
      std::lock_guard<std::mutex> g(g_rec.lock);
      REFERENCE_TIME t = 0;
      if (g_rec.recording && frame && g_rec.clock && SUCCEEDED(g_rec.clock->GetTime(&t)))
        g_rec.arrivals.push_back(double(t - frame->start) / 10000.0);
      if (g_rec.watching && !g_rec.haveSeen && frame) {
        double s = double(frame->start) / 1e7;
        // Frames from before the seek are at least 1.5 s into the stream (see Play).
        if (s < 1.0 || std::fabs(s - g_rec.target) < 1.0) {
          g_rec.seen = now;
          g_rec.seenStart = s;
          g_rec.haveSeen = true;
        }
      }
    }
    return inner_->DrawFrame(frame);
  }
  STDMETHODIMP WindowChanged(const ZrVideoWindowState* state) override { return inner_->WindowChanged(state); }

 private:
  ~RecordingSurface() { inner_->Release(); }
  IZrVideoSurface* inner_;
  std::atomic<ULONG> refs_{1};
};

// Stands for the renderer while the window layer's window procedure takes its surface.
class HostProxy final : public IZrVideoSurfaceHost {
 public:
  explicit HostProxy(IZrVideoSurfaceHost* real) : real_(real) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return real_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetSurface(IZrVideoSurface* surface) override {
    if (!surface) return real_->SetSurface(nullptr);
    auto* wrapped = new RecordingSurface(surface);
    HRESULT hr = real_->SetSurface(wrapped);
    wrapped->Release();
    return hr;
  }
  STDMETHODIMP GetWindowState(ZrVideoWindowState* state) override { return real_->GetWindowState(state); }
  STDMETHODIMP Repaint() override { return real_->Repaint(); }

 private:
  IZrVideoSurfaceHost* real_;
};

WNDPROC g_videoProc = nullptr;

LRESULT CALLBACK WrappedVideoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* real = static_cast<IZrVideoSurfaceHost*>(cs->lpCreateParams);
    if (real) {
      HostProxy proxy(real);
      cs->lpCreateParams = &proxy;
      LRESULT r = g_videoProc(hwnd, msg, wParam, lParam);
      cs->lpCreateParams = real;
      return r;
    }
  }
  return g_videoProc(hwnd, msg, wParam, lParam);
}

bool WrapVideoWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(nullptr, ZR_VIDEO_WINDOW_CLASS, &wc) || !wc.lpfnWndProc) return false;
  g_videoProc = wc.lpfnWndProc;
  UnregisterClassW(ZR_VIDEO_WINDOW_CLASS, nullptr);
  wc.lpfnWndProc = WrappedVideoProc;
  return RegisterClassExW(&wc) != 0;
}

// ---- the client ----

bool g_complete = false;
int g_drawn = -1, g_dropped = -1, g_avgSync = 0, g_devSync = 0;
DWORD g_breaks = 0;
bool g_haveBreaks = false;
IzrmmPlay* g_play = nullptr;

// The renderers' counters, read while the run's statistics still stand.
void ReadCounters() {
  CComPtr<IUnknown> video, audio;
  HRESULT hr = g_play->GetSubObject(zrmmPlay_Object_VideoRenderer, &video);
  if (FAILED(hr)) std::fprintf(stderr, "video renderer: 0x%08x\n", unsigned(hr));
  if (SUCCEEDED(hr)) {
    CComQIPtr<IQualProp> q(video);
    if (q) {
      q->get_FramesDrawn(&g_drawn);
      q->get_FramesDroppedInRenderer(&g_dropped);
      q->get_AvgSyncOffset(&g_avgSync);
      q->get_DevSyncOffset(&g_devSync);
    }
  }
  if (SUCCEEDED(g_play->GetSubObject(zrmmPlay_Object_AudioRenderer, &audio))) {
    CComQIPtr<IAMAudioRendererStats> stats(audio);
    DWORD unused = 0;
    g_haveBreaks = stats && SUCCEEDED(stats->GetStatParam(AM_AUDREND_STAT_PARAM_BREAK_COUNT, &g_breaks, &unused));
  }
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kNotify) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (wParam == zrmmPlay_Notify_MediaEvent && reinterpret_cast<zrmmMediaEvent*>(lParam)->lEventCode == EC_COMPLETE) {
    ReadCounters();
    g_complete = true;
    std::lock_guard<std::mutex> g(g_rec.lock);
    g_rec.recording = false;  // the rewind after the end cues a picture again
  }
  if (wParam == zrmmPlay_Notify_Error) std::fprintf(stderr, "error notification 0x%08x\n", unsigned(lParam));
  return 0;
}

void PumpFor(double seconds, bool (*done)() = nullptr) {
  auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  MSG msg;
  while (Steady::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done && done()) return;
    // Woken by any message; the bench's own loop must not spin (it is in the CPU figure).
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

bool RegisterRuntime(std::vector<DWORD>& cookies) {
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return false;
  // The runtime's classes, as an installed system has them registered.
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  if (!get) return false;
  for (const CLSID* clsid : {&CLSID_SystemDeviceEnum, &CLSID_FilterMapper2, &CLSID_CaptureGraphBuilder,
                             &CLSID_CaptureGraphBuilder2}) {
    IClassFactory* factory = nullptr;
    if (FAILED(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) continue;  // not this runtime's
    DWORD cookie = 0;
    CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    cookies.push_back(cookie);
    factory->Release();
  }
  return true;
}

// The runtime, the UI and the bench's window class, as every mode needs them.
bool StartRuntime(std::vector<DWORD>& cookies) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!RegisterRuntime(cookies)) return false;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!zr::ui::Initialize() || !WrapVideoWindowClass()) {
    std::fprintf(stderr, "no video window class\n");
    return false;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = u"PlayBench";
  RegisterClassW(&wc);
  return true;
}

int Play(const std::string& clip, bool seek, int width, int height) {
  std::vector<DWORD> cookies;
  if (!StartRuntime(cookies)) return 1;
  // The picture's room is the size asked for, as the peer's window is.
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowW(u"PlayBench", u"play", WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);

  CLSID clsid{};
  CComPtr<IzrmmPlay> play;
  if (!Check(CLSIDFromProgID(u"ZRMM.zrmmPlay", &clsid), "ProgID") || !Check(play.CoCreateInstance(clsid), "create"))
    return 1;
  g_play = play;
  play->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window)), kNotify);
  play->put_VideoWindowFrame(LONG(reinterpret_cast<intptr_t>(window)));
  play->put_AutoStart(VARIANT_FALSE);
  std::u16string source(clip.begin(), clip.end());
  if (!Check(play->put_sourcefile(CComBSTR(source.c_str())), "source")) return 1;
  LONG streams = 0;
  play->get_RenderedStreams(&streams);
  if ((streams & (zrmmPlay_Stream_Video | zrmmPlay_Stream_Audio)) != (zrmmPlay_Stream_Video | zrmmPlay_Stream_Audio)) {
    std::fprintf(stderr, "rendered streams %ld: not both audio and video\n", long(streams));
    return 1;
  }
  double duration = 0;
  play->get_Duration(&duration);
  {
    CComPtr<IUnknown> graph;
    play->GetSubObject(zrmmPlay_Object_FilterGraph, &graph);
    CComQIPtr<IMediaFilter> filter(graph);
    std::lock_guard<std::mutex> g(g_rec.lock);
    if (filter) filter->GetSyncSource(&g_rec.clock);
  }
  if (!g_rec.clock) std::fprintf(stderr, "the graph has no clock\n");
  PumpFor(0.2);

  if (!seek) {
    {
      std::lock_guard<std::mutex> g(g_rec.lock);
      g_rec.recording = true;
    }
    double cpu0 = CpuSeconds();
    auto t0 = Steady::now();
    if (!Check(play->Run(), "run")) return 1;
    PumpFor(duration + 30, [] { return g_complete; });
    double wall = std::chrono::duration<double>(Steady::now() - t0).count();
    double cpu = CpuSeconds() - cpu0;
    if (!g_complete) {
      std::fprintf(stderr, "no completion within %.0f s\n", duration + 30);
      ReadCounters();
    }
    std::vector<double> arrivals;
    {
      std::lock_guard<std::mutex> g(g_rec.lock);
      g_rec.recording = false;
      arrivals = g_rec.arrivals;
    }
    std::printf("duration %.2f s, played %.2f s wall, completed %s\n", duration, wall, g_complete ? "yes" : "no");
    std::printf("frames drawn %d, dropped %d\n", g_drawn, g_dropped);
    if (g_haveBreaks)
      std::printf("late audio samples %lu\n", static_cast<unsigned long>(g_breaks));
    else
      std::printf("late audio samples n/a\n");
    std::printf("renderer's sync offset: mean %d ms, deviation %d ms\n", g_avgSync, g_devSync);
    if (!arrivals.empty() && g_drawn > 0) {
      // The clock time of the stream's start is not exposed: the offsets are placed so that
      // their mean is the renderer's own mean sync offset.
      double mean = 0;
      for (double a : arrivals) mean += a;
      mean /= double(arrivals.size());
      std::vector<double> offsets;
      for (double a : arrivals) offsets.push_back(a - mean + g_avgSync);
      auto at = std::max_element(offsets.begin(), offsets.end());
      std::printf("A/V offset (frame handed to the window vs its time on the audio clock) median %.1f ms, max %.1f ms "
                  "over %zu frames\n",
                  Median(offsets), *at, offsets.size());
      if (std::getenv("ZR_BENCH_OFFSETS"))
        for (size_t i = 0; i < offsets.size(); ++i)
          if (std::fabs(offsets[i]) > 10 || i < 5) std::printf("offset of frame %zu: %.1f ms\n", i, offsets[i]);
    } else {
      std::printf("A/V offset n/a\n");
    }
    std::printf("process cpu during playback %.2f s\n", cpu);
  } else {
    play->Run();
    PumpFor(2.0);
    const double points[] = {12, 47, 5, 33, 55, 20, 40, 8, 28, 51};
    std::vector<double> latencies;
    int missed = 0;
    for (double p : points) {
      if (p > duration - 2) continue;
      {
        std::lock_guard<std::mutex> g(g_rec.lock);
        g_rec.target = p;
        g_rec.haveSeen = false;
        g_rec.since = Steady::now();
        g_rec.watching = true;
      }
      HRESULT hr = play->put_CurrentPosition(p);
      auto returned = Steady::now();
      PumpFor(3.0, [] {
        std::lock_guard<std::mutex> g(g_rec.lock);
        return g_rec.haveSeen;
      });
      bool seen;
      double ms, callMs, at;
      {
        std::lock_guard<std::mutex> g(g_rec.lock);
        g_rec.watching = false;
        seen = g_rec.haveSeen;
        at = g_rec.seenStart;
        ms = std::chrono::duration<double, std::milli>(g_rec.seen - g_rec.since).count();
        callMs = std::chrono::duration<double, std::milli>(returned - g_rec.since).count();
      }
      if (FAILED(hr) || !seen) {
        ++missed;
        std::printf("seek to %.0f s: hr 0x%08x, no picture within 3 s\n", p, unsigned(hr));
      } else {
        latencies.push_back(ms);
        std::printf("seek to %.0f s: picture after %.1f ms, stream time %.2f s (call returned after %.1f ms)\n", p, ms,
                    at, callMs);
      }
      PumpFor(1.5);
    }
    if (latencies.empty())
      std::printf("seek latency n/a\n");
    else
      std::printf("seek latency median %.1f ms, max %.1f ms over %zu seeks (%d without a picture)\n",
                  Median(latencies), *std::max_element(latencies.begin(), latencies.end()), latencies.size(), missed);
  }
  play->Stop();
  PumpFor(0.1);
  {
    std::lock_guard<std::mutex> g(g_rec.lock);
    if (g_rec.clock) g_rec.clock->Release();
    g_rec.clock = nullptr;
  }
  g_play = nullptr;
  play.Release();
  DestroyWindow(window);
  PumpFor(0.1);
  for (DWORD c : cookies) CoRevokeClassObject(c);
  return 0;
}

// One Play Source: the calling thread's time inside put_sourcefile and Run, and the time until
// the first picture reached the window (ms); false when none came.
bool StartOnce(HWND window, const std::u16string& source, bool background, double* heldMs, double* firstMs) {
  CLSID clsid{};
  CComPtr<IzrmmPlay> play;
  if (!Check(CLSIDFromProgID(u"ZRMM.zrmmPlay", &clsid), "ProgID") || !Check(play.CoCreateInstance(clsid), "create"))
    return false;
  play->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window)), kNotify);
  play->put_VideoWindowFrame(LONG(reinterpret_cast<intptr_t>(window)));
  play->put_AutoStart(VARIANT_FALSE);
  play->put_StillTap(zrmmPlay_StillTap_None);
  CComQIPtr<IzrmmPlayOpening> opening(play);
  if (opening) opening->put_OpenInBackground(background ? VARIANT_TRUE : VARIANT_FALSE);
  {
    std::lock_guard<std::mutex> g(g_rec.lock);
    g_rec.target = 0;
    g_rec.haveSeen = false;
    g_rec.since = Steady::now();
    g_rec.watching = true;
  }
  auto t0 = Steady::now();
  bool ok = Check(play->put_sourcefile(CComBSTR(source.c_str())), "source");
  auto t1 = Steady::now();
  ok = ok && Check(play->Run(), "run");
  auto t2 = Steady::now();
  static IzrmmPlayOpening* s_opening;
  static Steady::time_point s_built;
  s_opening = opening;
  s_built = t2;
  PumpFor(30.0, [] {
    VARIANT_BOOL busy = VARIANT_FALSE;
    if (s_opening && SUCCEEDED(s_opening->get_Opening(&busy)) && busy) s_built = Steady::now();
    std::lock_guard<std::mutex> g(g_rec.lock);
    return g_rec.haveSeen;
  });
  if (std::getenv("ZR_BENCH_BUILT"))
    std::printf("built after %.1f ms\n", std::chrono::duration<double, std::milli>(s_built - t0).count());
  bool seen;
  {
    std::lock_guard<std::mutex> g(g_rec.lock);
    g_rec.watching = false;
    seen = g_rec.haveSeen;
    *firstMs = std::chrono::duration<double, std::milli>(g_rec.seen - t0).count();
  }
  *heldMs = std::chrono::duration<double, std::milli>((t1 - t0) + (t2 - t1)).count();
  play->Stop();
  play->ResetSource();
  play.Release();
  PumpFor(0.2);
  return ok && seen;
}

int Open(const std::string& clip, int runs) {
  std::vector<DWORD> cookies;
  if (!StartRuntime(cookies)) return 1;
  HWND window = CreateWindowW(u"PlayBench", u"play", WS_OVERLAPPEDWINDOW, 0, 0, 640, 360, nullptr, nullptr, nullptr,
                              nullptr);
  ShowWindow(window, SW_SHOW);
  const std::u16string source(clip.begin(), clip.end());
  double held = 0, first = 0;
  StartOnce(window, source, false, &held, &first);  // loads the modules and warms the caches
  // The two ways take turns, so that both meet the same load.
  std::vector<double> helds[2], firsts[2];
  for (int i = 0; i < runs; ++i)
    for (int background : {0, 1}) {
      if (!StartOnce(window, source, background != 0, &held, &first)) {
        std::fprintf(stderr, "run %d: no picture\n", i);
        continue;
      }
      helds[background].push_back(held);
      firsts[background].push_back(first);
    }
  for (int background : {0, 1}) {
    const std::vector<double>& h = helds[background];
    const std::vector<double>& f = firsts[background];
    if (h.empty()) {
      std::printf("%s: n/a\n", background ? "background build" : "build on the calling thread");
      continue;
    }
    std::printf("%s: calling thread held median %.1f ms (max %.1f), first picture after median %.1f ms (max %.1f) "
                "over %zu runs\n",
                background ? "background build" : "build on the calling thread", Median(h),
                *std::max_element(h.begin(), h.end()), Median(f), *std::max_element(f.begin(), f.end()), h.size());
  }
  DestroyWindow(window);
  PumpFor(0.1);
  for (DWORD c : cookies) CoRevokeClassObject(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "register") {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
    for (const char* m : {"libZRMM17.so", "ZMMkvDmx.so", "ZDecVP8.so", "ZDecVorbis.so"}) {
      HMODULE h = LoadLibraryA((std::string(argv[2]) + "/" + m).c_str());
      auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
      if (!reg || !Check(reg(), m)) return 1;
    }
    // AMR-NB for 3GP sources, when built.
    if (HMODULE h = LoadLibraryA((std::string(argv[2]) + "/ZMAMRDec.so").c_str()))
      if (auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"))) reg();
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "open") return Open(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
  if (argc < 3 || (std::string(argv[1]) != "play" && std::string(argv[1]) != "seek")) {
    std::fprintf(stderr,
                 "usage: mmobjects_play_bench register <module folder> | play|seek <clip> [width height] | "
                 "open <clip> [runs]\n");
    return 2;
  }
  int width = argc > 3 ? std::atoi(argv[3]) : 1280, height = argc > 4 ? std::atoi(argv[4]) : 720;
  return Play(argv[2], std::string(argv[1]) == "seek", width, height);
}
