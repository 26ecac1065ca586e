// Many quick stop/run/pause cycles with seeks in between, on a played file: nothing hangs or
// crashes, and the graph plays the whole file correctly afterwards. Run under ThreadSanitizer
// by the test script.
#include "e2e_support.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Ends the process when a test body hangs (a real-time safety net, never reached otherwise).
class Watchdog {
 public:
  explicit Watchdog(int seconds) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> l(m_);
      if (!cv_.wait_for(l, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "hung: no progress for %d s\n", seconds);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> l(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// A fixed pseudo-random sequence.
struct Lcg {
  uint32_t x;
  uint32_t Next(uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  }
};

struct CycleClip {
  const char* name;
  const char* codecs;
  size_t frames;
};

const CycleClip kCycleClips[] = {
    {"c.avi", "-c:v mpeg4 -g 10 -c:a libmp3lame", 50},
    {"c.mp4", "-c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac", 50},
};

class E2ECycles : public e2e::E2ETest, public ::testing::WithParamInterface<CycleClip> {
 protected:
  // The operations, in a fixed random order: state changes, seeks with and without a stop,
  // state queries, reading events.
  void Churn(e2e::Playback& p, uint32_t seed, int steps, zrtest::ManualClockScope* clock) {
    Lcg rng{seed};
    for (int i = 0; i < steps; ++i) {
      switch (rng.Next(7)) {
        case 0:
          ASSERT_TRUE(SUCCEEDED(p.control->Run())) << i;
          break;
        case 1:
          ASSERT_TRUE(SUCCEEDED(p.control->Pause())) << i;
          break;
        case 2:
          ASSERT_TRUE(SUCCEEDED(p.control->Stop())) << i;
          break;
        case 3: {
          LONGLONG cur = LONGLONG(rng.Next(20)) * 1000000;
          ASSERT_EQ(S_OK, p.seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning))
              << i;
          break;
        }
        case 4: {
          LONGLONG cur = LONGLONG(rng.Next(10)) * 1000000, stop = cur + LONGLONG(1 + rng.Next(10)) * 1000000;
          ASSERT_EQ(S_OK, p.seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop,
                                                  AM_SEEKING_AbsolutePositioning))
              << i;
          break;
        }
        case 5: {
          OAFilterState s;
          HRESULT hr = p.control->GetState(0, &s);
          ASSERT_TRUE(SUCCEEDED(hr) || hr == VFW_S_STATE_INTERMEDIATE) << i;
          break;
        }
        default:
          p.DrainEvents();
          if (clock) clock->Advance(rng.Next(80));
          break;
      }
    }
  }
};

TEST_P(E2ECycles, ManyQuickCyclesThenAWholeRun) {
  const CycleClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, true, true));
  Watchdog watchdog(240);
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  Churn(p, 20261214u, 300, nullptr);

  // Afterwards the whole file plays as it should.
  ASSERT_TRUE(SUCCEEDED(p.control->Stop()));
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, p.seeking->GetDuration(&duration));
  LONGLONG zero = 0;
  ASSERT_EQ(S_OK, p.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &duration,
                                          AM_SEEKING_AbsolutePositioning));
  p.DrainEvents();
  p.videoSamples.Take();
  p.audioSamples.Take();
  ASSERT_EQ(S_OK, p.control->Run());
  ASSERT_EQ(EC_COMPLETE, p.WaitEnd());
  EXPECT_EQ(c.frames, p.videoSamples.Samples().size());
  EXPECT_FALSE(p.audioSamples.Samples().empty());
  ASSERT_TRUE(SUCCEEDED(p.control->Stop()));
}

// With the graph's clock (the system clock on the manual clock), renderers wait for sample times
// that come only as the test moves the clock: state changes meet streaming threads blocked in
// those waits and in full allocators.
TEST_P(E2ECycles, CyclesWhileRenderersWaitOnTheClock) {
  const CycleClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, true, true));
  Watchdog watchdog(240);
  zrtest::ManualClockScope clock;
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  IMediaFilter* mf = nullptr;
  ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
  IFilterGraph* fg = nullptr;
  ASSERT_EQ(S_OK, p.graph->QueryInterface(IID_IFilterGraph, reinterpret_cast<void**>(&fg)));
  ASSERT_EQ(S_OK, fg->SetDefaultSyncSource());
  fg->Release();
  IReferenceClock* rc = nullptr;
  ASSERT_EQ(S_OK, mf->GetSyncSource(&rc));
  ASSERT_NE(nullptr, rc);
  rc->Release();
  mf->Release();
  Churn(p, 7u, 200, &clock);

  // A whole run, the clock moved on in steps until the end.
  ASSERT_TRUE(SUCCEEDED(p.control->Stop()));
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, p.seeking->GetDuration(&duration));
  LONGLONG zero = 0;
  ASSERT_EQ(S_OK, p.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &duration,
                                          AM_SEEKING_AbsolutePositioning));
  p.DrainEvents();
  p.videoSamples.Take();
  ASSERT_EQ(S_OK, p.control->Run());
  // Past the end of the file in steps; then whatever is still on its way renders at once.
  for (LONGLONG t = 0; t < duration + UNITS; t += 400000) {
    clock.Advance(40);
    std::this_thread::yield();
  }
  LONG code = 0;
  ASSERT_EQ(S_OK, p.events->WaitForCompletion(-1, &code));
  bool complete = code == EC_COMPLETE;
  ASSERT_TRUE(complete);
  EXPECT_EQ(c.frames, p.videoSamples.Samples().size());
  ASSERT_TRUE(SUCCEEDED(p.control->Stop()));
}

INSTANTIATE_TEST_SUITE_P(Clips, E2ECycles, ::testing::ValuesIn(kCycleClips),
                         [](const ::testing::TestParamInfo<CycleClip>& i) {
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

}  // namespace
