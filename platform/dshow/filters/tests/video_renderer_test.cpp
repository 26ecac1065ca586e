// The video renderer: frames drawn at their times on the manual clock, late ones dropped and
// counted, the kept frame as a packed DIB, IBasicVideo, the headless IVideoWindow, the surface
// hook, and a file rendered by the graph to both renderers with the audio renderer's clock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <zr_sysfilters.h>
#include <zr_videosurface.h>

#include "ff_support.h"
#include "renderer_test_source.h"
#include "system_objects.h"
#include "video_renderer.h"
#include "zr_test.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

using rendertest::SourceConfig;
using rendertest::TestSourceFilter;

constexpr REFERENCE_TIME kMs = 10000;

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD compression = BI_RGB) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = 100 * kMs;
  v.dwBitRate = 123456;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = bits;
  v.bmiHeader.biCompression = compression;
  mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
  return mt;
}

// 8x4 RGB32 frames, 100 ms each; every byte of frame k is k * 16 + its row.
SourceConfig Rgb32Frames(int count) {
  SourceConfig c;
  c.type = VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32);
  c.count = count;
  c.duration = 100 * kMs;
  c.sampleBytes = 8 * 4 * 4;
  c.fill = [](int k, BYTE* p, LONG n) {
    for (LONG i = 0; i < n; ++i) p[i] = BYTE(k * 16 + i / 32);
  };
  return c;
}

// A window layer stand-in: keeps the start time of every frame drawn and the last window state.
class FakeSurface final : public IZrVideoSurface {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IZrVideoSurface)) {
      *ppv = static_cast<IZrVideoSurface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack
  STDMETHODIMP DrawFrame(const ZrVideoFrame* f) override {
    std::lock_guard<std::mutex> g(lock_);
    starts.push_back(f->start);
    lastBytes.assign(f->data, f->data + f->size);
    if (holdFrames && f->keeper) {
      f->keeper->AddRef();
      held.push_back({f->keeper, f->data, lastBytes});
    }
    cv_.notify_all();
    return S_OK;
  }
  STDMETHODIMP WindowChanged(const ZrVideoWindowState* s) override {
    std::lock_guard<std::mutex> g(lock_);
    state = *s;
    ++changes;
    return S_OK;
  }
  // Waits (real time, a safety net only) for n frames.
  bool WaitFrames(size_t n) {
    std::unique_lock<std::mutex> l(lock_);
    return cv_.wait_for(l, zrtest::kHangGuard, [&] { return starts.size() >= n; });
  }
  std::vector<REFERENCE_TIME> Starts() {
    std::lock_guard<std::mutex> g(lock_);
    return starts;
  }
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<REFERENCE_TIME> starts;
  std::vector<BYTE> lastBytes;
  // With holdFrames, every frame's keeper is held, with its bytes as they were given.
  struct Held {
    IUnknown* keeper;
    const BYTE* data;
    std::vector<BYTE> bytes;
  };
  bool holdFrames = false;
  std::vector<Held> held;
  ZrVideoWindowState state{};
  int changes = 0;
  std::atomic<ULONG> refs_{1};
};

class VideoRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(&graph_)));
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_));
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_VideoRenderer, &renderer_));
    renderer_->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&qual_));
    renderer_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic_));
    renderer_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window_));
    renderer_->QueryInterface(IID_IZrVideoSurfaceHost, reinterpret_cast<void**>(&host_));
    ASSERT_TRUE(qual_ && basic_ && window_ && host_);
  }
  void TearDown() override {
    if (control_) control_->Stop();
    if (host_) host_->SetSurface(nullptr);
    for (IUnknown* u : std::initializer_list<IUnknown*>{control_, events_, qual_, basic_, window_, host_})
      if (u) u->Release();
    if (graph_) graph_->Release();
    if (source_) source_->Release();
    if (renderer_) renderer_->Release();
    CoUninitialize();
  }

  void Build(SourceConfig config) {
    rendertest::AddSourceAndRenderer(graph_, renderer_, u"Video Renderer", std::move(config), &source_, &stream_);
  }

  int Drawn() {
    int n = -1;
    qual_->get_FramesDrawn(&n);
    return n;
  }
  int Dropped() {
    int n = -1;
    qual_->get_FramesDroppedInRenderer(&n);
    return n;
  }

  zrtest::ManualClockScope clock_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEvent* events_ = nullptr;
  IBaseFilter* renderer_ = nullptr;
  IQualProp* qual_ = nullptr;
  IBasicVideo* basic_ = nullptr;
  IVideoWindow* window_ = nullptr;
  IZrVideoSurfaceHost* host_ = nullptr;
  IBaseFilter* source_ = nullptr;
  rendertest::TestStream* stream_ = nullptr;
  FakeSurface surface_;
};

// Five frames of 100 ms on the system clock: each drawn at its time, not before; EC_COMPLETE
// when the last one's time is over.
TEST_F(VideoRendererTest, DrawsEachFrameAtItsTime) {
  Build(Rgb32Frames(5));
  ASSERT_EQ(S_OK, host_->SetSurface(&surface_));
  // Paused, the first frame is shown at once.
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control_->GetState(INFINITE, &st));
  ASSERT_TRUE(surface_.WaitFrames(1));
  EXPECT_EQ(0, Drawn());
  uint64_t t0 = GetTickCount64();
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  for (int k = 0; k < 5; ++k) {
    // The clock's thread has fired the last frame: it waits for the next one first.
    if (k > 0) {
      ASSERT_TRUE(clock_.WaitForWaiters(1));
    }
    clock_.Advance(k == 0 ? 9 : 99);
    ASSERT_TRUE(clock_.WaitForWaiters(1));
    EXPECT_EQ(k, Drawn());
    clock_.Advance(1);
    ASSERT_TRUE(surface_.WaitFrames(size_t(k) + 2));  // the paused first frame, then each one
  }
  EXPECT_EQ(5, Drawn());
  // EC_COMPLETE when the last frame's time is over.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(99);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_FALSE(rendertest::TakeComplete(events_));
  clock_.Advance(1);
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(510u, GetTickCount64() - t0);
  EXPECT_EQ((std::vector<REFERENCE_TIME>{0, 0, 100 * kMs, 200 * kMs, 300 * kMs, 400 * kMs}), surface_.Starts());
  int v = -1;
  EXPECT_EQ(0, Dropped());
  EXPECT_EQ(S_OK, qual_->get_AvgFrameRate(&v));
  EXPECT_EQ(1000, v);  // 10 frames a second
  EXPECT_EQ(S_OK, qual_->get_Jitter(&v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(S_OK, qual_->get_AvgSyncOffset(&v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(S_OK, qual_->get_DevSyncOffset(&v));
  EXPECT_EQ(0, v);
}

// The source stalls for half a second after the first frame: the frames whose time is over
// when they come are dropped, the one due now is drawn, the rest at their times.
TEST_F(VideoRendererTest, DropsLateFramesAndCountsThem) {
  SourceConfig c = Rgb32Frames(10);
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  c.gate = gate;
  c.gateAt = 1;
  Build(c);
  ASSERT_EQ(S_OK, host_->SetSurface(&surface_));
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control_->GetState(INFINITE, &st));
  ASSERT_TRUE(surface_.WaitFrames(1));
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(10);
  ASSERT_TRUE(surface_.WaitFrames(2));
  clock_.Advance(500);
  SetEvent(gate);
  ASSERT_TRUE(surface_.WaitFrames(3));
  ASSERT_TRUE(clock_.WaitForWaiters(1));  // frame 6 waits for its time
  EXPECT_EQ(2, Drawn());
  EXPECT_EQ(4, Dropped());
  for (size_t k = 6; k < 10; ++k) {
    clock_.Advance(100);
    ASSERT_TRUE(surface_.WaitFrames(k - 2));
    ASSERT_TRUE(clock_.WaitForWaiters(1));
  }
  clock_.Advance(100);
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(6, Drawn());
  EXPECT_EQ(4, Dropped());
  EXPECT_EQ((std::vector<REFERENCE_TIME>{0, 0, 500 * kMs, 600 * kMs, 700 * kMs, 800 * kMs, 900 * kMs}),
            surface_.Starts());
  int offset = -1;
  qual_->get_AvgSyncOffset(&offset);
  EXPECT_EQ(0, offset);
  CloseHandle(gate);
}

// The source stalls after the first frame until the graph's clock stands at a stream time; then
// the frames come as fast as the renderer takes them. A frame more than 30 ms behind its start
// whose end has passed is dropped, unless a second of stream time has gone since the last frame
// drawn; a late frame kept is drawn at once. The clock fires its advises from the test's thread
// and moves only while the renderer waits for a frame's time, so every decision is made at a
// known time.
struct LateCase {
  const char* name;
  int frameMs;  // each frame's length
  int count;
  int stallTo;  // stream time (ms) at which the frames after the first come
  std::vector<int> drawn;  // start times (ms) of the frames drawn while running
  int dropped;
  int avgLateMs;  // the mean of the drawn frames' lateness
};

class VideoRendererLateTest : public VideoRendererTest, public ::testing::WithParamInterface<LateCase> {
 protected:
  // Waits (real time, a safety net only) until an advise is pending or the graph completed.
  bool WaitPendingOrComplete(bool* complete) {
    auto giveUp = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (std::chrono::steady_clock::now() < giveUp) {
      if (step_.Pending() > 0) return true;
      if (rendertest::TakeComplete(events_)) {
        *complete = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  rendertest::StepClock step_{clock_};
};

TEST_P(VideoRendererLateTest, DropsAndDrawsByTheClock) {
  const LateCase& lc = GetParam();
  SourceConfig c = Rgb32Frames(lc.count);
  c.duration = lc.frameMs * kMs;
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  c.gate = gate;
  c.gateAt = 1;
  Build(c);
  IMediaFilter* mf = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
  ASSERT_EQ(S_OK, mf->SetSyncSource(&step_));
  mf->Release();
  ASSERT_EQ(S_OK, host_->SetSurface(&surface_));
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control_->GetState(INFINITE, &st));
  ASSERT_TRUE(surface_.WaitFrames(1));
  // Stream time 0 is 10 ms after Run.
  uint64_t zero = GetTickCount64() + 10;
  ASSERT_EQ(S_OK, control_->Run());
  bool complete = false;
  ASSERT_TRUE(WaitPendingOrComplete(&complete));  // the first frame waits for stream time 0
  step_.Advance(10);
  ASSERT_TRUE(surface_.WaitFrames(2));
  step_.Advance(uint64_t(lc.stallTo));
  ASSERT_EQ(zero + uint64_t(lc.stallTo), GetTickCount64());
  SetEvent(gate);
  // Each step moves the clock on only while a frame (or the end) waits for its time.
  while (!complete) {
    ASSERT_TRUE(WaitPendingOrComplete(&complete)) << lc.name;
    if (!complete) step_.Advance(1);
  }
  std::vector<REFERENCE_TIME> starts = surface_.Starts();
  ASSERT_GE(starts.size(), 1u);
  std::vector<int> drawn;
  for (size_t i = 1; i < starts.size(); ++i) drawn.push_back(int(starts[i] / kMs));
  EXPECT_EQ(lc.drawn, drawn) << lc.name;
  EXPECT_EQ(int(lc.drawn.size()), Drawn()) << lc.name;
  EXPECT_EQ(lc.dropped, Dropped()) << lc.name;
  EXPECT_EQ(lc.count, Drawn() + Dropped()) << lc.name;
  int late = -1;
  EXPECT_EQ(S_OK, qual_->get_AvgSyncOffset(&late));
  EXPECT_EQ(lc.avgLateMs, late) << lc.name;
  ASSERT_EQ(S_OK, control_->Stop());
  CloseHandle(gate);
}

const LateCase kLateCases[] = {
    // 30 ms late, its end not come: drawn at once.
    {"ThirtyMsLateInItsTime", 100, 10, 130, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, 0, 3},
    // At its end: dropped; the next one is due and drawn.
    {"AtItsEnd", 100, 10, 200, {0, 200, 300, 400, 500, 600, 700, 800, 900}, 1, 0},
    // Short frames: 30 ms behind with its end passed is still drawn, 31 ms is not.
    {"ShortFrameThirtyMsLate", 20, 10, 50, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180}, 0, 4},
    {"ShortFrameThirtyOneMsLate", 20, 10, 51, {0, 40, 60, 80, 100, 120, 140, 160, 180}, 1, 1},
    // A long stall: everything late is dropped but one frame a second of stream time.
    {"OneFrameASecond", 100, 15, 1250, {0, 1000, 1200, 1300, 1400}, 10, 60},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoRendererLateTest, ::testing::ValuesIn(kLateCases),
                         [](const ::testing::TestParamInfo<LateCase>& i) { return std::string(i.param.name); });

TEST_F(VideoRendererTest, CurrentImageIsTheLastFrameAsAPackedDib) {
  LONG size = 0;
  EXPECT_EQ(E_UNEXPECTED, basic_->GetCurrentImage(&size, nullptr));
  Build(Rgb32Frames(3));
  IMediaFilter* mf = nullptr;
  graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  ASSERT_EQ(S_OK, mf->SetSyncSource(nullptr));  // as fast as the frames come
  mf->Release();
  // Paused, the first frame is shown.
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control_->GetState(INFINITE, &st));
  ASSERT_EQ(S_OK, basic_->GetCurrentImage(&size, nullptr));
  ASSERT_EQ(40 + 128, size);
  std::vector<BYTE> dib(static_cast<size_t>(size));
  ASSERT_EQ(S_OK, basic_->GetCurrentImage(&size, reinterpret_cast<LONG*>(dib.data())));
  EXPECT_EQ(0x00, dib[40]);
  ASSERT_EQ(S_OK, control_->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  LONG small = size - 1;
  EXPECT_EQ(E_OUTOFMEMORY, basic_->GetCurrentImage(&small, reinterpret_cast<LONG*>(dib.data())));
  ASSERT_EQ(S_OK, basic_->GetCurrentImage(&size, reinterpret_cast<LONG*>(dib.data())));
  EXPECT_EQ(168, size);
  // BITMAPINFOHEADER: 40, 8 x 4, 1 plane, 32 bits, BI_RGB, 128 bytes of image.
  const BYTE header[40] = {0x28, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                           0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(header, dib.data(), 40));
  std::vector<BYTE> last(128);
  for (size_t i = 0; i < last.size(); ++i) last[i] = BYTE(2 * 16 + i / 32);
  EXPECT_EQ(last, std::vector<BYTE>(dib.begin() + 40, dib.end()));
}

// Every accepted format as a DIB: RGB kept (top-down rows turned), YUV as 32-bit RGB.
TEST(VideoRendererDib, ConvertsEveryFormat) {
  // Pure red in BT.601 video range: Y 81, U 90, V 240.
  const std::vector<BYTE> red4 = {0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0};
  struct Case {
    const char* name;
    CMediaType type;
    std::vector<BYTE> frame;
    std::vector<BYTE> dib;  // after the 40-byte header (and the masks)
    WORD bits;
  };
  const Case cases[] = {
      {"I420", VideoType(MEDIASUBTYPE_I420, 2, 2, 12, MAKEFOURCC('I', '4', '2', '0')), {81, 81, 81, 81, 90, 240},
       red4, 32},
      {"YV12", VideoType(MEDIASUBTYPE_YV12, 2, 2, 12, MAKEFOURCC('Y', 'V', '1', '2')), {81, 81, 81, 81, 240, 90},
       red4, 32},
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 2, 2, 16, MAKEFOURCC('Y', 'U', 'Y', '2')),
       {81, 90, 81, 240, 81, 90, 81, 240}, red4, 32},
      {"UYVY", VideoType(MEDIASUBTYPE_UYVY, 2, 2, 16, MAKEFOURCC('U', 'Y', 'V', 'Y')),
       {90, 81, 240, 81, 90, 81, 240, 81}, red4, 32},
      // A top-down RGB24 frame: rows come out bottom-up, each padded to 4 bytes.
      {"RGB24 top-down", VideoType(MEDIASUBTYPE_RGB24, 1, -2, 24), {1, 2, 3, 0, 4, 5, 6, 0}, {4, 5, 6, 0, 1, 2, 3, 0},
       24},
      {"RGB555", VideoType(MEDIASUBTYPE_RGB555, 2, 1, 16), {0x1F, 0x00, 0xE0, 0x03}, {0x1F, 0x00, 0xE0, 0x03}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zrrender::VideoFormat f;
    ASSERT_EQ(S_OK, zrrender::ParseVideoType(&c.type, &f));
    ASSERT_EQ(c.frame.size(), f.imageSize);
    DWORD size = zrrender::PackedDibSize(f);
    ASSERT_EQ(40 + c.dib.size(), size);
    std::vector<BYTE> out(size);
    zrrender::WritePackedDib(f, c.frame.data(), out.data());
    BITMAPINFOHEADER h;
    std::memcpy(&h, out.data(), sizeof h);
    EXPECT_EQ(c.bits, h.biBitCount);
    EXPECT_GT(h.biHeight, 0);
    EXPECT_EQ(c.dib, std::vector<BYTE>(out.begin() + 40, out.end()));
  }
  // RGB565 carries its masks after the header.
  CMediaType t565 = VideoType(MEDIASUBTYPE_RGB565, 2, 1, 16, BI_BITFIELDS);
  zrrender::VideoFormat f;
  ASSERT_EQ(S_OK, zrrender::ParseVideoType(&t565, &f));
  std::vector<BYTE> frame = {0x00, 0xF8, 0x1F, 0x00};
  std::vector<BYTE> out(zrrender::PackedDibSize(f));
  ASSERT_EQ(56u, out.size());
  zrrender::WritePackedDib(f, frame.data(), out.data());
  const BYTE tail[16] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00};
  EXPECT_EQ(0, std::memcmp(tail, out.data() + 40, 16));
  EXPECT_EQ(DWORD(BI_BITFIELDS), reinterpret_cast<BITMAPINFOHEADER*>(out.data())->biCompression);
}

TEST(VideoRendererDib, TakesTheListedFormatsOnly) {
  struct Case {
    const char* name;
    CMediaType type;
    bool accepted;
  };
  CMediaType vih2 = VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32);
  {
    VIDEOINFOHEADER2 v{};
    v.bmiHeader = reinterpret_cast<VIDEOINFOHEADER*>(vih2.Format())->bmiHeader;
    v.dwPictAspectRatioX = 16;
    v.dwPictAspectRatioY = 9;
    vih2.SetFormatType(&FORMAT_VideoInfo2);
    vih2.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
  }
  CMediaType shortFormat = VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32);
  shortFormat.cbFormat = 40;
  const Case cases[] = {
      {"RGB32", VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32), true},
      {"RGB24", VideoType(MEDIASUBTYPE_RGB24, 7, 3, 24), true},
      {"RGB565", VideoType(MEDIASUBTYPE_RGB565, 8, 4, 16, BI_BITFIELDS), true},
      {"RGB555", VideoType(MEDIASUBTYPE_RGB555, 8, 4, 16), true},
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, MAKEFOURCC('Y', 'U', 'Y', '2')), true},
      {"UYVY", VideoType(MEDIASUBTYPE_UYVY, 8, 4, 16, MAKEFOURCC('U', 'Y', 'V', 'Y')), true},
      {"I420", VideoType(MEDIASUBTYPE_I420, 7, 5, 12, MAKEFOURCC('I', '4', '2', '0')), true},
      {"YV12", VideoType(MEDIASUBTYPE_YV12, 8, 4, 12, MAKEFOURCC('Y', 'V', '1', '2')), true},
      {"VIDEOINFOHEADER2", vih2, true},
      {"bit count not the subtype's", VideoType(MEDIASUBTYPE_RGB32, 8, 4, 24), false},
      {"no width", VideoType(MEDIASUBTYPE_RGB32, 0, 4, 32), false},
      {"no height", VideoType(MEDIASUBTYPE_RGB32, 8, 0, 32), false},
      {"too wide", VideoType(MEDIASUBTYPE_RGB32, 100000, 4, 32), false},
      {"odd YUY2", VideoType(MEDIASUBTYPE_YUY2, 7, 4, 16, MAKEFOURCC('Y', 'U', 'Y', '2')), false},
      {"compressed RGB", VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32, 1), false},
      {"MJPG", VideoType(MEDIASUBTYPE_MJPG, 8, 4, 24), false},
      {"short format", shortFormat, false},
  };
  for (const Case& c : cases) {
    zrrender::VideoFormat f;
    EXPECT_EQ(c.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, zrrender::ParseVideoType(&c.type, &f)) << c.name;
  }
  zrrender::VideoFormat f;
  ASSERT_EQ(S_OK, zrrender::ParseVideoType(&vih2, &f));
  EXPECT_EQ(16, f.aspectX);
  EXPECT_EQ(9, f.aspectY);
}

TEST_F(VideoRendererTest, BasicVideoReportsAndChecksRectangles) {
  LONG w = 0, h = 0;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, basic_->GetVideoSize(&w, &h));
  Build(Rgb32Frames(1));
  ASSERT_EQ(S_OK, basic_->GetVideoSize(&w, &h));
  EXPECT_EQ(8, w);
  EXPECT_EQ(4, h);
  REFTIME avg = 0;
  EXPECT_EQ(S_OK, basic_->get_AvgTimePerFrame(&avg));
  EXPECT_DOUBLE_EQ(0.1, avg);
  LONG rate = 0;
  EXPECT_EQ(S_OK, basic_->get_BitRate(&rate));
  EXPECT_EQ(123456, rate);
  EXPECT_EQ(S_OK, basic_->IsUsingDefaultSource());
  struct Case {
    const char* name;
    LONG l, t, w, h;
    HRESULT hr;
  };
  const Case sources[] = {{"inside", 2, 1, 4, 2, S_OK},
                          {"whole", 0, 0, 8, 4, S_OK},
                          {"past the right", 5, 0, 4, 4, E_INVALIDARG},
                          {"negative", -1, 0, 4, 4, E_INVALIDARG},
                          {"empty", 0, 0, 0, 4, E_INVALIDARG},
                          {"overflow", 0x7FFFFFFF, 0, 2, 4, E_INVALIDARG}};
  for (const Case& c : sources) EXPECT_EQ(c.hr, basic_->SetSourcePosition(c.l, c.t, c.w, c.h)) << c.name;
  EXPECT_EQ(S_OK, basic_->SetSourcePosition(2, 1, 4, 2));
  EXPECT_EQ(S_FALSE, basic_->IsUsingDefaultSource());
  EXPECT_EQ(E_INVALIDARG, basic_->put_SourceLeft(5));  // 5 + 4 > 8
  EXPECT_EQ(S_OK, basic_->put_SourceWidth(6));
  LONG l, t;
  ASSERT_EQ(S_OK, basic_->GetSourcePosition(&l, &t, &w, &h));
  EXPECT_EQ((std::vector<LONG>{2, 1, 6, 2}), (std::vector<LONG>{l, t, w, h}));
  EXPECT_EQ(S_OK, basic_->SetDefaultSourcePosition());
  EXPECT_EQ(S_OK, basic_->IsUsingDefaultSource());
  // The destination defaults to the window and may lie anywhere, but not be empty.
  ASSERT_EQ(S_OK, basic_->GetDestinationPosition(&l, &t, &w, &h));
  EXPECT_EQ((std::vector<LONG>{0, 0, 8, 4}), (std::vector<LONG>{l, t, w, h}));
  EXPECT_EQ(S_OK, basic_->SetDestinationPosition(-10, 5, 100, 50));
  EXPECT_EQ(E_INVALIDARG, basic_->put_DestinationHeight(0));
  EXPECT_EQ(S_OK, basic_->get_DestinationTop(&t));
  EXPECT_EQ(5, t);
  EXPECT_EQ(S_FALSE, basic_->IsUsingDefaultDestination());
  LONG got = 1;
  EXPECT_EQ(VFW_E_NO_PALETTE_AVAILABLE, basic_->GetVideoPaletteEntries(0, 1, &got, &got));
  // Through the graph.
  IBasicVideo* graphVideo = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&graphVideo)));
  EXPECT_EQ(S_OK, graphVideo->get_VideoWidth(&w));
  EXPECT_EQ(8, w);
  graphVideo->Release();
}

TEST_F(VideoRendererTest, VideoWindowKeepsItsPropertiesHeadless) {
  ASSERT_EQ(S_OK, host_->SetSurface(&surface_));
  struct Case {
    const char* name;
    HRESULT (STDMETHODCALLTYPE IVideoWindow::*put)(LONG);
    HRESULT (STDMETHODCALLTYPE IVideoWindow::*get)(LONG*);
    LONG value;
    HRESULT hr;
  };
  const Case cases[] = {
      {"left", &IVideoWindow::put_Left, &IVideoWindow::get_Left, -20, S_OK},
      {"top", &IVideoWindow::put_Top, &IVideoWindow::get_Top, 30, S_OK},
      {"width", &IVideoWindow::put_Width, &IVideoWindow::get_Width, 320, S_OK},
      {"height", &IVideoWindow::put_Height, &IVideoWindow::get_Height, 200, S_OK},
      {"width 0", &IVideoWindow::put_Width, &IVideoWindow::get_Width, 0, E_INVALIDARG},
      {"style", &IVideoWindow::put_WindowStyle, &IVideoWindow::get_WindowStyle, 0x46000000, S_OK},
      {"disabled style", &IVideoWindow::put_WindowStyle, &IVideoWindow::get_WindowStyle, 0x08000000, E_INVALIDARG},
      {"style ex", &IVideoWindow::put_WindowStyleEx, &IVideoWindow::get_WindowStyleEx, 0x80, S_OK},
      {"visible", &IVideoWindow::put_Visible, &IVideoWindow::get_Visible, -1, S_OK},
      {"visible 2", &IVideoWindow::put_Visible, &IVideoWindow::get_Visible, 2, E_INVALIDARG},
      {"border", &IVideoWindow::put_BorderColor, &IVideoWindow::get_BorderColor, 0x00FF00, S_OK},
      {"full screen", &IVideoWindow::put_FullScreenMode, &IVideoWindow::get_FullScreenMode, -1, S_OK},
      {"windowed", &IVideoWindow::put_FullScreenMode, &IVideoWindow::get_FullScreenMode, 0, S_OK},
      {"auto show off", &IVideoWindow::put_AutoShow, &IVideoWindow::get_AutoShow, 0, S_OK},
      {"cursor", &IVideoWindow::HideCursor, &IVideoWindow::IsCursorHidden, -1, S_OK},
  };
  for (const Case& c : cases) {
    LONG before = 0;
    (window_->*c.get)(&before);
    EXPECT_EQ(c.hr, (window_->*c.put)(c.value)) << c.name;
    LONG now = 0;
    EXPECT_EQ(S_OK, (window_->*c.get)(&now)) << c.name;
    EXPECT_EQ(c.hr == S_OK ? c.value : before, now) << c.name;
  }
  EXPECT_EQ(S_OK, window_->put_Owner(OAHWND(42)));
  EXPECT_EQ(S_OK, window_->put_MessageDrain(OAHWND(43)));
  OAHWND owner = 0, drain = 0;
  EXPECT_EQ(S_OK, window_->get_Owner(&owner));
  EXPECT_EQ(S_OK, window_->get_MessageDrain(&drain));
  EXPECT_EQ(OAHWND(42), owner);
  EXPECT_EQ(OAHWND(43), drain);
  EXPECT_EQ(S_OK, window_->SetWindowPosition(1, 2, 30, 40));
  LONG l, t, w, h;
  EXPECT_EQ(S_OK, window_->GetWindowPosition(&l, &t, &w, &h));
  EXPECT_EQ((std::vector<LONG>{1, 2, 30, 40}), (std::vector<LONG>{l, t, w, h}));
  EXPECT_EQ(S_OK, window_->NotifyOwnerMessage(owner, WM_PALETTECHANGED, 0, 0));
  EXPECT_EQ(S_OK, window_->put_WindowState(SW_HIDE));
  LONG visible = -1;
  window_->get_Visible(&visible);
  EXPECT_EQ(0, visible);
  BSTR caption = SysAllocString(u"Preview");
  EXPECT_EQ(S_OK, window_->put_Caption(caption));
  SysFreeString(caption);
  caption = nullptr;
  EXPECT_EQ(S_OK, window_->get_Caption(&caption));
  EXPECT_EQ(std::u16string(u"Preview"), std::u16string(caption));
  SysFreeString(caption);
  // The surface saw every change.
  {
    std::lock_guard<std::mutex> g(surface_.lock_);
    EXPECT_EQ(OAHWND(42), surface_.state.owner);
    EXPECT_EQ(30, surface_.state.width);
    EXPECT_FALSE(surface_.state.visible);
    EXPECT_LE(15, surface_.changes);
  }
  // Through the graph, and AutoShow shows the window when the graph pauses.
  Build(Rgb32Frames(1));
  IVideoWindow* graphWindow = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&graphWindow)));
  EXPECT_EQ(S_OK, graphWindow->put_AutoShow(-1));
  EXPECT_EQ(S_OK, graphWindow->get_Owner(&owner));
  EXPECT_EQ(OAHWND(42), owner);
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  EXPECT_EQ(S_OK, graphWindow->get_Visible(&visible));
  EXPECT_EQ(-1, visible);
  graphWindow->Release();
}

TEST_F(VideoRendererTest, ASurfaceGivenLateGetsTheCurrentFrame) {
  Build(Rgb32Frames(2));
  IMediaFilter* mf = nullptr;
  graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  ASSERT_EQ(S_OK, mf->SetSyncSource(nullptr));
  mf->Release();
  EXPECT_EQ(S_FALSE, host_->Repaint());
  ASSERT_EQ(S_OK, control_->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  ASSERT_EQ(S_OK, host_->SetSurface(&surface_));
  ASSERT_TRUE(surface_.WaitFrames(1));
  EXPECT_EQ((std::vector<REFERENCE_TIME>{100 * kMs}), surface_.Starts());
  EXPECT_EQ(BYTE(16), surface_.lastBytes.at(0));
  EXPECT_EQ(S_OK, host_->Repaint());
  EXPECT_EQ(2u, surface_.Starts().size());
  ZrVideoWindowState state{};
  EXPECT_EQ(S_OK, host_->GetWindowState(&state));
  EXPECT_EQ(8, state.width);  // sized to the video on connection
  EXPECT_EQ(8, state.source.right);
}

// RenderFile on a clip with video and sound: the registered renderers are picked, the audio
// renderer is the graph's clock, and the graph runs to EC_COMPLETE on the manual clock.
// A surface may hold the frames it was given instead of copying them: the renderer writes
// later frames elsewhere, so each held frame keeps its bytes, and its current image stays right.
TEST_F(VideoRendererTest, FramesASurfaceHoldsStayAsTheyWere) {
  Build(Rgb32Frames(5));
  IMediaFilter* mf = nullptr;
  graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  ASSERT_EQ(S_OK, mf->SetSyncSource(nullptr));
  mf->Release();
  surface_.holdFrames = true;
  ASSERT_EQ(S_OK, host_->SetSurface(&surface_));
  ASSERT_EQ(S_OK, control_->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  ASSERT_TRUE(surface_.WaitFrames(5));
  std::lock_guard<std::mutex> g(surface_.lock_);
  ASSERT_GE(surface_.held.size(), 5u);
  for (size_t i = 0; i < surface_.held.size(); ++i) {
    const auto& h = surface_.held[i];
    EXPECT_EQ(0, std::memcmp(h.data, h.bytes.data(), h.bytes.size())) << "frame " << i;
    if (i > 0) {
      EXPECT_NE(surface_.held[i - 1].data, h.data) << "frame " << i;
    }
  }
  LONG size = 0;
  ASSERT_EQ(S_OK, basic_->GetCurrentImage(&size, nullptr));
  std::vector<BYTE> dib(static_cast<size_t>(size));
  ASSERT_EQ(S_OK, basic_->GetCurrentImage(&size, reinterpret_cast<LONG*>(dib.data())));
  EXPECT_EQ(surface_.held.back().bytes, std::vector<BYTE>(dib.begin() + 40, dib.end()));
  for (auto& h : surface_.held) h.keeper->Release();
  surface_.held.clear();
}

TEST(Renderers, RenderFilePicksBothRenderersAndRunsOnTheAudioClock) {
  zrtest::EnvVarScope silent("ZR_AUDIO_SILENT", "1");
  zrtest::RegistryScope registry;
  zrtest::TempDir dir;
  std::string path = dir.file("clip.avi");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v mpeg4 -c:a libmp3lame", true, true, 1.0));
  int frames = fftest::ProbeFrames(path, "v:0");
  ASSERT_GT(frames, 0);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  IClassFactory* mapperFactory = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapperFactory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, mapperFactory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  zrtest::ManualClockScope clock;
  {
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(&graph)));
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, graph->RenderFile(name.c_str(), nullptr));

    IBaseFilter* audio = nullptr;
    IBaseFilter* video = nullptr;
    IEnumFilters* e = nullptr;
    ASSERT_EQ(S_OK, graph->EnumFilters(&e));
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      CLSID id{};
      f->GetClassID(&id);
      if (IsEqualCLSID(id, CLSID_DSoundRender) && !audio) {
        audio = f;
        audio->AddRef();
      }
      if (IsEqualCLSID(id, CLSID_VideoRenderer) && !video) {
        video = f;
        video->AddRef();
      }
      f->Release();
    }
    e->Release();
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, video);
    for (IBaseFilter* r : {audio, video}) {
      IPin* in = nullptr;
      ASSERT_EQ(S_OK, r->FindPin(u"In", &in));
      IPin* peer = nullptr;
      EXPECT_EQ(S_OK, in->ConnectedTo(&peer));
      if (peer) peer->Release();
      in->Release();
    }

    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    IReferenceClock* chosen = nullptr;
    IReferenceClock* own = nullptr;
    ASSERT_EQ(S_OK, mf->GetSyncSource(&chosen));
    ASSERT_EQ(S_OK, audio->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&own)));
    EXPECT_EQ(own, chosen);
    if (chosen) chosen->Release();
    own->Release();

    ASSERT_EQ(S_OK, control->Run());
    long long took = rendertest::StepUntilComplete(clock, events, 10);
    EXPECT_GE(took, 1000);  // not before the clip has played
    IQualProp* qual = nullptr;
    ASSERT_EQ(S_OK, video->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&qual)));
    int drawn = 0, dropped = 0;
    qual->get_FramesDrawn(&drawn);
    qual->get_FramesDroppedInRenderer(&dropped);
    EXPECT_GE(drawn, 1);
    EXPECT_EQ(frames, drawn + dropped);
    qual->Release();
    EXPECT_EQ(S_OK, control->Stop());
    control->Release();
    events->Release();
    mf->Release();
    audio->Release();
    video->Release();
    graph->Release();
  }
  CoRevokeClassObject(cookie);
  mapperFactory->Release();
  RegisterSystemFilters(FALSE);
  CoUninitialize();
}

}  // namespace
