// A file played by RenderFile with the renderers it picks kept: the audio renderer (silent) is
// the graph's clock, and the clock is the manual one, so playing takes manual time only.
#include "e2e_support.h"

#include <cstring>
#include <mutex>

#include "audio_out_alsa.h"

#include <chrono>
#include <thread>

#include "renderer_test_source.h"
#include "win32/sync.h"
#include "zr_test.h"

namespace {

constexpr int kStepMs = 10;

bool TakeComplete(IMediaEvent* events) {
  bool complete = false;
  LONG code;
  LONG_PTR p1, p2;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    complete = complete || code == EC_COMPLETE;
    events->FreeEventParams(code, p1, p2);
  }
  return complete;
}

// Moves the manual clock on in steps until EC_COMPLETE; the manual milliseconds that took, or -1
// after 30 s of real time. Each step first lets a streaming thread settle into its wait on the
// clock (briefly: once everything has ended nobody waits). The steps do not wait for decoding,
// so the clock may run ahead of the streams: the end comes at the clip's end or later.
long long PlayUntilComplete(zrtest::ManualClockScope& clock, IMediaEvent* events) {
  long long elapsed = 0;
  auto giveUp = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  for (;;) {
    if (TakeComplete(events)) return elapsed;
    win32::WaitForTimedWaiters(1, 100);
    if (TakeComplete(events)) return elapsed;
    if (std::chrono::steady_clock::now() > giveUp) return -1;
    clock.Advance(kStepMs);
    elapsed += kStepMs;
  }
}

// Moves the step clock on in 10 ms steps until EC_COMPLETE; false after 60 s of real time. A
// step is taken only once both renderers wait for a time on it, or (after an end, when one has
// nothing to wait for) once every other thread of the process waits: the clock never runs ahead
// of decoding, however busy the machine. At `jumpAt` ms after the start (when >= 0) the clock
// jumps a second ahead at once, as a stalled machine would see it.
bool StepWhileWaiting(rendertest::StepClock& clock, IMediaEvent* events, int jumpAt) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int elapsed = 0;
  while (std::chrono::steady_clock::now() < giveUp) {
    while (clock.Pending() < 2 && std::chrono::steady_clock::now() < giveUp && !zrtest::WaitForProcessIdle(2))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (TakeComplete(events)) return true;
    int step = jumpAt >= 0 && elapsed >= jumpAt ? 1000 : kStepMs;
    if (step == 1000) jumpAt = -1;
    clock.Advance(uint64_t(step));
    elapsed += step;
  }
  return false;
}

class E2ERenderers : public e2e::E2ETest {
 protected:
  IBaseFilter* Find(IGraphBuilder* graph, const CLSID& clsid) {
    IEnumFilters* e = nullptr;
    if (FAILED(graph->EnumFilters(&e))) return nullptr;
    IBaseFilter* f = nullptr;
    IBaseFilter* found = nullptr;
    while (!found && e->Next(1, &f, nullptr) == S_OK) {
      if (IsEqualCLSID(e2e::Playback::ClassOf(f), clsid)) found = f;
      else f->Release();
    }
    e->Release();
    return found;
  }
  // Frames the video renderer drew and dropped since it last started.
  struct Counts {
    int drawn = -1, dropped = -1;
  };
  static Counts FrameCounts(IBaseFilter* video) {
    Counts c;
    IQualProp* q = nullptr;
    if (FAILED(video->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&q)))) return c;
    q->get_FramesDrawn(&c.drawn);
    q->get_FramesDroppedInRenderer(&c.dropped);
    q->Release();
    return c;
  }
  static int Frames(IBaseFilter* video) {
    Counts c = FrameCounts(video);
    return c.drawn + c.dropped;
  }
  // Audio samples that reached the audio renderer after their time since it last started.
  static DWORD Breaks(IBaseFilter* audio) {
    IAMAudioRendererStats* stats = nullptr;
    if (FAILED(audio->QueryInterface(IID_IAMAudioRendererStats, reinterpret_cast<void**>(&stats)))) return ~0u;
    DWORD breaks = ~0u, unused = 0;
    stats->GetStatParam(AM_AUDREND_STAT_PARAM_BREAK_COUNT, &breaks, &unused);
    stats->Release();
    return breaks;
  }
  // A 320x240 test pattern with a stereo tone, made by ffmpeg.
  static bool MakeLightClip(const std::string& path, const char* codecs, double seconds) {
    std::string d = std::to_string(seconds);
    return fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=" + d +
                       " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + d + " -ac 2 " + codecs +
                       " '" + path + "' 2>&1 && echo ok")
               .find("ok") != std::string::npos;
  }

  zrtest::EnvVarScope silent_{"ZR_AUDIO_SILENT", "1"};
};

TEST_F(E2ERenderers, PlaysOnTheAudioRenderersClockAndSeeks) {
  std::string path = dir_.file("r.mp4");
  ASSERT_TRUE(e2e::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac", true, true));
  zrtest::ManualClockScope clock;
  e2e::Playback p;
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(S_OK, p.graph->RenderFile(name.c_str(), nullptr));
  // The graph's own choice of clock, made now that the renderers are in.
  IFilterGraph* fg = nullptr;
  ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IFilterGraph, reinterpret_cast<void**>(&fg)));
  ASSERT_EQ(S_OK, fg->SetDefaultSyncSource());
  fg->Release();
  IBaseFilter* audio = Find(p.graph, CLSID_DSoundRender);
  IBaseFilter* video = Find(p.graph, CLSID_VideoRenderer);
  ASSERT_NE(nullptr, audio);
  ASSERT_NE(nullptr, video);

  ASSERT_TRUE(SUCCEEDED(p.control->Pause()));
  IMediaFilter* mf = nullptr;
  ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
  IReferenceClock* chosen = nullptr;
  IReferenceClock* own = nullptr;
  ASSERT_EQ(S_OK, mf->GetSyncSource(&chosen));
  ASSERT_EQ(S_OK, audio->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&own)));
  EXPECT_EQ(own, chosen);
  if (chosen) chosen->Release();
  own->Release();
  mf->Release();

  // The whole clip: 2 s of manual time, every frame drawn or dropped.
  ASSERT_EQ(S_OK, p.control->Run());
  long long took = PlayUntilComplete(clock, p.events);
  EXPECT_GE(took, 2000);
  EXPECT_EQ(50, Frames(video));

  // From 1.0 s to 1.5 s: half a second, the frames between.
  ASSERT_EQ(S_OK, p.control->Stop());
  LONGLONG cur = 10000000, stop = 15000000;
  ASSERT_EQ(S_OK, p.seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
  TakeComplete(p.events);
  ASSERT_EQ(S_OK, p.control->Run());
  took = PlayUntilComplete(clock, p.events);
  EXPECT_GE(took, 500);
  EXPECT_EQ(13, Frames(video));  // 1.00 .. 1.48
  LONGLONG now = 0;
  EXPECT_EQ(S_OK, p.seeking->GetCurrentPosition(&now));
  EXPECT_EQ(15000000, now);

  // Paused in the middle, the position stands still while the clock moves.
  ASSERT_EQ(S_OK, p.control->Stop());
  cur = 0;
  stop = 20000000;
  ASSERT_EQ(S_OK, p.seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
  ASSERT_EQ(S_OK, p.control->Run());
  for (int i = 0; i < 50; ++i) {
    win32::WaitForTimedWaiters(1, 100);
    clock.Advance(kStepMs);
  }
  ASSERT_TRUE(SUCCEEDED(p.control->Pause()));
  LONGLONG paused = 0, later = 0;
  EXPECT_EQ(S_OK, p.seeking->GetCurrentPosition(&paused));
  EXPECT_NEAR(5000000, paused, 1000000);
  clock.Advance(1000);
  EXPECT_EQ(S_OK, p.seeking->GetCurrentPosition(&later));
  EXPECT_EQ(paused, later);
  ASSERT_EQ(S_OK, p.control->Run());
  took = PlayUntilComplete(clock, p.events);
  EXPECT_GE(took, 1400);
  ASSERT_EQ(S_OK, p.control->Stop());
  audio->Release();
  video->Release();
}

struct LightClip {
  const char* name;
  const char* codecs;
};

const LightClip kLightClips[] = {
    {"l.ts", "-c:v mpeg2video -c:a mp2 -f mpegts"},
    {"l.mpg", "-c:v mpeg2video -c:a mp2 -f vob"},
    {"l.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
};

class E2ERenderersClips : public E2ERenderers, public ::testing::WithParamInterface<LightClip> {};

// On a clock that moves on only while both renderers wait for a time on it, every frame is drawn
// on time and every audio sample comes before its time: no stream holds up the other.
TEST_P(E2ERenderersClips, EveryFrameDrawnAndNoAudioLate) {
  const LightClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(MakeLightClip(path, c.codecs, 3.0));
  zrtest::ManualClockScope manual;
  rendertest::StepClock clock(manual);
  {
    e2e::Playback p;
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, p.graph->RenderFile(name.c_str(), nullptr));
    IBaseFilter* audio = Find(p.graph, CLSID_DSoundRender);
    IBaseFilter* video = Find(p.graph, CLSID_VideoRenderer);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, video);
    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    ASSERT_EQ(S_OK, mf->SetSyncSource(&clock));
    mf->Release();

    // Paused, each renderer gets its first sample.
    ASSERT_TRUE(SUCCEEDED(p.control->Pause()));
    OAFilterState st = -1;
    EXPECT_EQ(S_OK, p.control->GetState(INFINITE, &st)) << c.name;
    EXPECT_EQ(State_Paused, st);

    ASSERT_EQ(S_OK, p.control->Run());
    ASSERT_TRUE(StepWhileWaiting(clock, p.events, -1)) << c.name;
    Counts counts = FrameCounts(video);
    EXPECT_EQ(fftest::ProbeFrames(path, "v:0"), counts.drawn) << c.name;
    EXPECT_EQ(0, counts.dropped) << c.name;
    EXPECT_EQ(0u, Breaks(audio)) << c.name;
    ASSERT_EQ(S_OK, p.control->Stop());
    audio->Release();
    video->Release();
  }
}

// The same graph on a clock that jumps a second ahead after the first second, as a machine that
// stalled would see it: the video renderer drops the frames whose time went by (all but the
// next one due), every frame is counted as drawn or dropped, and the audio that came after its
// time is counted as breaks. (The real-time figures are platform/dshow/bench/render.sh's.)
TEST_F(E2ERenderers, AClockJumpDropsTheFramesItPassedAndCountsLateAudio) {
  std::string path = dir_.file("j.ts");
  ASSERT_TRUE(MakeLightClip(path, kLightClips[0].codecs, 3.0));
  zrtest::ManualClockScope manual;
  rendertest::StepClock clock(manual);
  {
    e2e::Playback p;
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, p.graph->RenderFile(name.c_str(), nullptr));
    IBaseFilter* audio = Find(p.graph, CLSID_DSoundRender);
    IBaseFilter* video = Find(p.graph, CLSID_VideoRenderer);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, video);
    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    ASSERT_EQ(S_OK, mf->SetSyncSource(&clock));
    mf->Release();
    ASSERT_TRUE(SUCCEEDED(p.control->Pause()));
    OAFilterState st = -1;
    EXPECT_EQ(S_OK, p.control->GetState(INFINITE, &st));
    ASSERT_EQ(S_OK, p.control->Run());
    ASSERT_TRUE(StepWhileWaiting(clock, p.events, 1000));
    Counts counts = FrameCounts(video);
    EXPECT_EQ(fftest::ProbeFrames(path, "v:0"), counts.drawn + counts.dropped);
    // The frames between 1.04 s and 1.92 s: their end had passed when they came.
    EXPECT_GE(counts.dropped, 20);
    EXPECT_LE(counts.dropped, 26);
    EXPECT_GE(Breaks(audio), 1u);
    EXPECT_NE(~0u, Breaks(audio));
    ASSERT_EQ(S_OK, p.control->Stop());
    audio->Release();
    video->Release();
  }
}

// What a stand-in sound device was given.
std::mutex g_heardLock;
std::vector<int16_t> g_heard;

// Takes everything at once (nothing waits on it) and keeps it; 16-bit samples only.
class CaptureDevice final : public zraudio::AudioOutput {
 public:
  explicit CaptureDevice(const zraudio::PcmFormat& f) : format_(f) {}
  DWORD Write(const BYTE* data, DWORD frames) override {
    std::lock_guard<std::mutex> g(g_heardLock);
    const size_t values = size_t(frames) * format_.channels;
    const size_t at = g_heard.size();
    g_heard.resize(at + values);
    std::memcpy(g_heard.data() + at, data, values * 2);
    return frames;
  }
  bool WaitForRoom(DWORD) override { return true; }
  DWORD Delay() override { return 0; }
  void SetPaused(bool) override {}
  void Reset() override {}
  DWORD BufferFrames() const override { return format_.rate; }

 private:
  zraudio::PcmFormat format_;
};

std::unique_ptr<zraudio::AudioOutput> OpenCapture(const zraudio::PcmFormat& f) {
  return std::unique_ptr<zraudio::AudioOutput>(new CaptureDevice(f));
}

// Played through a sound device (a stand-in keeping what it is given), cued paused first as the
// playback object does: the device gets the whole sound from its first sample, as ffmpeg decodes
// it.
TEST_P(E2ERenderersClips, TheDeviceGetsTheSoundFromItsFirstSample) {
  const LightClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(MakeLightClip(path, c.codecs, 1.0));
  const std::string raw =
      fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -vn -f s16le -ac 2 -ar 44100 -");
  std::vector<int16_t> decoded(raw.size() / 2);
  std::memcpy(decoded.data(), raw.data(), decoded.size() * 2);
  ASSERT_GT(decoded.size(), 44100u);
  {
    std::lock_guard<std::mutex> g(g_heardLock);
    g_heard.clear();
  }
  zraudio::SetAudioOutputOpener(OpenCapture);
  zrtest::ManualClockScope manual;
  rendertest::StepClock clock(manual);
  {
    e2e::Playback p;
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, p.graph->RenderFile(name.c_str(), nullptr));
    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    ASSERT_EQ(S_OK, mf->SetSyncSource(&clock));
    mf->Release();
    ASSERT_TRUE(SUCCEEDED(p.control->Pause()));
    OAFilterState st = -1;
    EXPECT_EQ(S_OK, p.control->GetState(INFINITE, &st)) << c.name;
    ASSERT_EQ(S_OK, p.control->Run());
    ASSERT_TRUE(StepWhileWaiting(clock, p.events, -1)) << c.name;
    ASSERT_EQ(S_OK, p.control->Stop());
  }
  zraudio::SetAudioOutputOpener(nullptr);
  std::lock_guard<std::mutex> g(g_heardLock);
  ASSERT_GE(g_heard.size(), 4410u) << c.name;
  // The first 10 ms the device got are ffmpeg's first 10 ms.
  size_t same = 0;
  for (size_t i = 0; i < 882; ++i) same += std::abs(int(g_heard[i]) - int(decoded[i])) <= 2;
  EXPECT_EQ(882u, same) << c.name << ": the device's first sample is not the stream's";
  EXPECT_NEAR(double(decoded.size()), double(g_heard.size()), 2 * 1152) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Clips, E2ERenderersClips, ::testing::ValuesIn(kLightClips),
                         [](const ::testing::TestParamInfo<LightClip>& i) {
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

}  // namespace
