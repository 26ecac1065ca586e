// Drawing speed of the video renderer's window: a 1080p60 picture sequence played through the
// system video renderer into a shown window (offscreen platform), on the system clock. Prints
// the frames drawn and dropped, the drawing (streaming) thread's CPU time beside the playing
// time, and the user-interface thread's.
//   video_bench <frames.yuv> [frames to play] [window width] [window height]
// frames.yuv: raw 1920x1080 I420 pictures (run.sh makes them with ffmpeg); they are played in a
// loop.
#include <windows.h>

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "renderer_test_source.h"
#include "system_objects.h"
#include "zr_ui.h"

namespace {

const LONG kW = 1920, kH = 1080;
// I420 has a full-size brightness plane and two colour planes of a quarter size each, or 1.5 bytes
// per pixel: 3,110,400 bytes per picture.
const size_t kFrameBytes = size_t(kW) * kH * 3 / 2;
// Reference time counts units of 100 ns, so 166667 is about 16.67 ms.
const REFERENCE_TIME kFrameTime = 166667;  // 60 frames a second

double ThreadSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

CMediaType I420Type() {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_I420);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = kFrameTime;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = kW;
  v.bmiHeader.biHeight = kH;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 12;
  v.bmiHeader.biCompression = MAKEFOURCC('I', '4', '2', '0');
  v.bmiHeader.biSizeImage = DWORD(kFrameBytes);
  // SetFormat copies the block into the media type, so the local v may go out of scope.
  mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
  mt.SetSampleSize(DWORD(kFrameBytes));
  return mt;
}

// The streaming thread, seen from inside the source's fill: its CPU clock, and the CPU time the
// fill itself took (copying the picture in is the source's work, not drawing).
struct StreamingThread {
  pthread_t thread{};
  // thread holds a real id only once this is true.
  bool known = false;
  double fillSeconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s frames.yuv [frames] [width] [height]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The whole file is loaded before playing starts, so reading from disk does not enter the
  // measured times. The division below drops an incomplete picture at the end.
  std::string pictures((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t count = pictures.size() / kFrameBytes;
  if (count == 0) {
    std::fprintf(stderr, "no 1080p I420 pictures in %s\n", argv[1]);
    return 1;
  }
  // At 60 frames a second, the default of 300 plays for about five seconds.
  const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
  const int width = argc > 3 ? std::atoi(argv[3]) : 1280, height = argc > 4 ? std::atoi(argv[4]) : 720;

  // Done before Initialize, and only when the environment does not already name a platform, so a
  // caller can still choose a real screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zr::ui::Initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZrVideoBench";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"ZrVideoBench", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                               nullptr, nullptr, nullptr);

  IGraphBuilder* graph = nullptr;
  IBaseFilter* renderer = nullptr;
  dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
  CreateSystemFilter(CLSID_VideoRenderer, &renderer);
  if (!graph || !renderer) {
    std::fprintf(stderr, "no graph or renderer\n");
    return 1;
  }
  StreamingThread streaming;
  rendertest::SourceConfig c;
  c.type = I420Type();
  c.count = frames;
  c.duration = kFrameTime;
  c.sampleBytes = LONG(kFrameBytes);
  // Called on the streaming thread. It captures locals of main by reference, so they must outlive
  // the playing. k % count loops the pictures: with 60 in the file, frame 61 uses picture 1.
  c.fill = [&](int k, BYTE* p, LONG n) {
    if (!streaming.known) {
      streaming.thread = pthread_self();
      streaming.known = true;
    }
    // The thread's own CPU clock leaves out time spent waiting, so fillSeconds can be subtracted
    // from the thread's total CPU time later.
    double t0 = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::memcpy(p, pictures.data() + (size_t(k) % count) * kFrameBytes, size_t(n));
    streaming.fillSeconds += ThreadSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
  };
  IBaseFilter* source = nullptr;
  rendertest::TestStream* stream = nullptr;
  // c is moved from here and must not be used afterwards.
  rendertest::AddSourceAndRenderer(graph, renderer, u"Video Renderer", std::move(c), &source, &stream);
  IVideoWindow* window = nullptr;
  IQualProp* qual = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
  renderer->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&qual));
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  // The renderer's window becomes a child of owner, so the position set below is relative to
  // owner's client area and fills it.
  window->put_Owner(reinterpret_cast<OAHWND>(owner));
  window->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS));
  window->SetWindowPosition(0, 0, width, height);
  window->put_Visible(OATRUE);

  clockid_t uiClock;
  pthread_getcpuclockid(pthread_self(), &uiClock);
  // The starting value, subtracted later so that the set-up work on this thread is not counted.
  const double ui0 = ThreadSeconds(uiClock);
  const ULONGLONG wall0 = GetTickCount64();
  control->Run();
  double streamingSeconds = 0;
  bool done = false;
  // This thread owns the windows, so it must keep dispatching messages while the graph plays.
  // GetEvent therefore gets a timeout of 0, and the loop ends on completion or an abort.
  while (!done) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      if (code == EC_COMPLETE || code == EC_ERRORABORT) done = true;
      // Each event fetched must be given back, as its parameters may hold allocated data.
      events->FreeEventParams(code, p1, p2);
    }
    // The clock of a thread can be read only while the thread exists, so it is sampled on each
    // turn and the last good value is kept.
    if (streaming.known) {
      clockid_t cid;
      if (pthread_getcpuclockid(streaming.thread, &cid) == 0) streamingSeconds = ThreadSeconds(cid);
    }
    // A short pause keeps the loop from spinning, which would add to the user-interface thread's
    // CPU time.
    if (!done) Sleep(2);
  }
  const double wall = double(GetTickCount64() - wall0) / 1000.0;
  const double uiSeconds = ThreadSeconds(uiClock) - ui0;
  int drawn = 0, dropped = 0;
  qual->get_FramesDrawn(&drawn);
  qual->get_FramesDroppedInRenderer(&dropped);
  control->Stop();
  // Copying the pictures ran on the same thread, so its time is taken out to leave the drawing
  // alone.
  const double drawing = streamingSeconds - streaming.fillSeconds;
  std::printf("1080p60 I420 into a %dx%d window: %d frames played in %.2f s\n", width, height, frames, wall);
  std::printf("frames drawn %d, dropped %d\n", drawn, dropped);
  // The share is CPU time over playing time: 0.5 s of CPU in 5 s is 10% of a core.
  std::printf("drawing thread: %.3f s CPU (%.1f%% of a core); source fill on it %.3f s (not counted)\n", drawing,
              100.0 * drawing / wall, streaming.fillSeconds);
  std::printf("user-interface thread (conversion, scaling, painting): %.3f s CPU (%.1f%% of a core)\n", uiSeconds,
              100.0 * uiSeconds / wall);
  // The interfaces obtained from the graph and renderer are released before the two objects
  // themselves, and the graph goes last. Null entries are skipped.
  for (IUnknown* u : std::initializer_list<IUnknown*>{window, qual, control, events, source, renderer, graph})
    if (u) u->Release();
  DestroyWindow(owner);
  CoUninitialize();
  zr::ui::Shutdown();
  return 0;
}
