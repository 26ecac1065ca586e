// Files played through the graph manager: RenderFile with the system filters registered, the
// renderers it picks replaced by Sample Grabber + Null Renderer, no sync source. What reaches them
// is checked against ffprobe's view of the same files.
#include "e2e_support.h"
#include "ff_decoders.h"

#include "win32/window.h"

namespace {

using e2e::Got;

struct Clip {
  const char* name;
  const char* codecs;
  bool video, audio;
};

// The MP3 file's gapless header gives the encoder's delay and padding: both are left out, as
// ffprobe leaves them out.
const Clip kClips[] = {
    {"a.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true},
    {"b.avi", "-c:v mpeg4 -c:a libmp3lame", true, true},
    {"c.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true, true},
    {"d.wav", "-c:a pcm_s16le", false, true},
    {"e.mp3", "-c:a libmp3lame", false, true},
};

constexpr REFERENCE_TIME kMs = 10000;

class E2EPlayback : public e2e::E2ETest, public ::testing::WithParamInterface<Clip> {};

TEST_P(E2EPlayback, EveryFrameAndSampleReachesTheRenderers) {
  const Clip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, c.video, c.audio));
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  ASSERT_EQ(S_OK, p.control->Run());
  ASSERT_EQ(EC_COMPLETE, p.WaitEnd()) << c.name;
  double fileStart = e2e::ProbeStart(path);

  std::vector<Got> v = p.videoSamples.Samples();
  if (c.video) {
    ASSERT_EQ(size_t(fftest::ProbeFrames(path, "v:0")), v.size()) << c.name;
    std::vector<double> times = e2e::ProbeFrameTimes(path, "v:0");
    ASSERT_EQ(times.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      ASSERT_TRUE(v[i].timed) << c.name << " frame " << i;
      EXPECT_NEAR(e2e::Units(times[i] - fileStart), v[i].start, kMs) << c.name << " frame " << i;
      if (i > 0) {
        EXPECT_GT(v[i].start, v[i - 1].start);
      }
    }
    EXPECT_TRUE(v[0].discontinuity);
    // The pictures are ffmpeg's, byte for byte.
    const size_t picture = 176 * 144 * 3 / 2;
    std::vector<uint64_t> hashes = e2e::ProbePictureHashes(path, picture);
    ASSERT_EQ(v.size(), hashes.size()) << c.name;
    for (size_t i = 0; i < v.size(); ++i) {
      ASSERT_EQ(LONG(picture), v[i].size);
      EXPECT_EQ(hashes[i], v[i].hash) << c.name << " picture " << i;
    }
    double duration = e2e::ProbeStreamValue(path, "v:0", "duration");
    EXPECT_NEAR(e2e::Units(duration), v.back().stop - v.front().start, kMs) << c.name;
  } else {
    EXPECT_TRUE(v.empty());
  }

  std::vector<Got> a = p.audioSamples.Samples();
  ASSERT_EQ(c.audio, !a.empty()) << c.name;
  if (c.audio) {
    WAVEFORMATEX w = p.AudioFormat();
    ASSERT_EQ(44100u, w.nSamplesPerSec);
    ASSERT_EQ(2, w.nChannels);
    ASSERT_EQ(16, w.wBitsPerSample);
    long samples = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(0, a[i].size % w.nBlockAlign);
      long n = a[i].size / w.nBlockAlign;
      samples += n;
      ASSERT_TRUE(a[i].timed);
      // Each buffer's times cover its samples, and the next one starts where it stops (MPEG
      // program streams time their packets at 90 kHz: a tick apart).
      EXPECT_NEAR(double(n) * UNITS / w.nSamplesPerSec, double(a[i].stop - a[i].start), 1.0);
      if (i > 0) {
        EXPECT_NEAR(a[i - 1].stop, a[i].start, UNITS / 90000 + 1) << c.name << " buffer " << i;
      }
    }
    EXPECT_EQ(fftest::ProbeAudioSamples(path), samples) << c.name;
    // The first sample plays at the start of the stream (the codec's delay is left out).
    double audioStart = e2e::ProbeStreamValue(path, "a:0", "start_time");
    EXPECT_NEAR(e2e::Units(std::max(0.0, audioStart - fileStart)), a.front().start, kMs) << c.name;
    EXPECT_NEAR(double(samples) * UNITS / w.nSamplesPerSec, double(a.back().stop - a.front().start), double(kMs));
  }

  // The graph's duration is the longest stream's.
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, p.seeking->GetDuration(&duration));
  double longest = 0;
  if (c.video) longest = std::max(longest, e2e::ProbeStreamValue(path, "v:0", "duration"));
  longest = std::max(longest, e2e::ProbeStreamValue(path, "a:0", "duration"));
  EXPECT_NEAR(e2e::Units(longest), duration, 30 * kMs) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Clips, E2EPlayback, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& i) {
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

// Streams without a container: raw DV (with its sound), MPEG-2 and H.264 (with B-frames)
// elementary streams. RenderFile opens them by their extension and, named otherwise, by their
// first bytes; every frame (and for DV every sound sample) reaches the renderers.
struct RawClip {
  const char* name;
  const char* codecs;
  bool audio;
};

const RawClip kRawClips[] = {
    {"r.dv", "-s 720x576 -r 25 -pix_fmt yuv420p -c:v dvvideo -ar 48000 -c:a pcm_s16le -f dv", true},
    {"r.m2v", "-c:v mpeg2video -bf 2 -f mpeg2video", false},
    {"r.264", "-c:v libx264 -pix_fmt yuv420p -bf 2 -f h264", false},
};

void PrintTo(const RawClip& c, std::ostream* os) { *os << c.name; }

class E2ERawStreams : public e2e::E2ETest, public ::testing::WithParamInterface<RawClip> {};

TEST_P(E2ERawStreams, OpenByExtensionOrBytesAndPlayEveryFrame) {
  const RawClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, true, c.audio, 1.0));
  std::string unnamed = dir_.file(std::string(c.name) + ".bin");
  ASSERT_EQ("ok\n", fftest::Run("cp '" + path + "' '" + unnamed + "' && echo ok"));
  for (const std::string& file : {path, unnamed}) {
    SCOPED_TRACE(file);
    e2e::Playback p;
    ASSERT_EQ(S_OK, p.Render(file));
    ASSERT_EQ(S_OK, p.control->Run());
    ASSERT_EQ(EC_COMPLETE, p.WaitEnd());
    std::vector<Got> v = p.videoSamples.Samples();
    EXPECT_EQ(size_t(fftest::ProbeFrames(path, "v:0")), v.size());
    long samples = 0;
    for (const Got& g : p.audioSamples.Samples()) samples += g.size / 4;
    if (c.audio) {
      EXPECT_EQ(fftest::ProbeAudioSamples(path), samples);
    } else {
      EXPECT_EQ(0, samples);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, E2ERawStreams, ::testing::ValuesIn(kRawClips),
                         [](const ::testing::TestParamInfo<RawClip>& i) {
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

// Seeking through the graph's IMediaSeeking: a new start and a stop, on clips with a key frame
// every 0.4 s (the H.264 one with B-frames, so frames are decoded out of order).
struct SeekClip {
  const char* name;
  const char* codecs;
};

const SeekClip kSeekClips[] = {
    {"s.mp4", "-c:v libx264 -pix_fmt yuv420p -g 10 -keyint_min 10 -sc_threshold 0 -x264-params b-adapt=0:bframes=2 "
              "-c:a aac"},
    {"s.avi", "-c:v mpeg4 -g 10 -c:a libmp3lame"},
    {"s.mpg", "-c:v mpeg2video -g 10 -c:a mp2 -f vob"},
};

class E2ESeek : public e2e::E2ETest, public ::testing::WithParamInterface<SeekClip> {};

TEST_P(E2ESeek, StartsAtTheKeyFrameBeforeAndEndsAtTheStop) {
  const SeekClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, true, true));
  double fileStart = e2e::ProbeStart(path);
  std::vector<double> frames = e2e::ProbeFrameTimes(path, "v:0");
  for (double& f : frames) f -= fileStart;
  ASSERT_EQ(50u, frames.size());  // 2 s at 25 fps
  std::vector<double> keys = e2e::ProbeKeyTimes(path);
  ASSERT_GE(keys.size(), 4u);

  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  DWORD caps = 0;
  ASSERT_EQ(S_OK, p.seeking->GetCapabilities(&caps));
  EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);

  struct Range {
    double start, stop;
  } const ranges[] = {{1.0, 1.7}, {0.0, 0.2}, {0.5, 0.61}, {1.3, 1.45}, {0.9, 2.5}};
  for (const Range& r : ranges) {
    ASSERT_TRUE(SUCCEEDED(p.control->Stop()));
    p.videoSamples.Take();
    p.audioSamples.Take();
    LONGLONG cur = e2e::Units(r.start), stop = e2e::Units(r.stop);
    ASSERT_EQ(S_OK, p.seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                            AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(e2e::Units(r.start), cur);
    ASSERT_EQ(S_OK, p.control->Run());
    ASSERT_EQ(EC_COMPLETE, p.WaitEnd()) << c.name << " " << r.start << "-" << r.stop;
    std::string what = std::string(c.name) + " " + std::to_string(r.start) + "-" + std::to_string(r.stop);

    // Video: the frames from the new start to the stop, times from the new start. Decoding
    // began at the key frame before; the frames before the start are not shown.
    size_t expected = 0;
    double first = -1;
    for (double f : frames)
      if (f >= r.start - 1e-4 && f < r.stop - 1e-4) {
        if (first < 0) first = f;
        ++expected;
      }
    std::vector<Got> v = p.videoSamples.Samples();
    ASSERT_EQ(expected, v.size()) << what;
    EXPECT_TRUE(v.front().discontinuity) << what;
    EXPECT_NEAR(e2e::Units(first - r.start), v.front().start, kMs) << what;
    double key = 0;
    for (double k : keys)
      if (k <= r.start + 1e-4) key = k;
    EXPECT_LE(key, r.start);
    for (const Got& g : v) {
      EXPECT_GE(g.start, -kMs) << what;
      EXPECT_LT(g.start, e2e::Units(r.stop - r.start)) << what;
    }

    // Audio: from the new start (within a millisecond) to the stop (within one codec frame).
    std::vector<Got> a = p.audioSamples.Samples();
    ASSERT_FALSE(a.empty()) << what;
    EXPECT_NEAR(0, a.front().start, kMs) << what;
    EXPECT_TRUE(a.front().discontinuity) << what;
    double audioEnd = e2e::ProbeStreamValue(path, "a:0", "start_time") +
                      e2e::ProbeStreamValue(path, "a:0", "duration") - fileStart;
    REFERENCE_TIME span = e2e::Units(std::min(r.stop, audioEnd) - r.start);
    EXPECT_GE(a.back().stop, span - 30 * kMs) << what;
    EXPECT_LE(a.back().stop, span + 30 * kMs) << what;

    LONGLONG now = 0, stopNow = 0;
    EXPECT_EQ(S_OK, p.seeking->GetPositions(&now, &stopNow));
    EXPECT_EQ(e2e::Units(r.stop), stopNow);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, E2ESeek, ::testing::ValuesIn(kSeekClips),
                         [](const ::testing::TestParamInfo<SeekClip>& i) {
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

// H.264 with B-frames as ffmpeg makes it by default (B-pyramid, one key frame in the clip, so
// decoding starts far before the seek point), in MP4 and MPEG-TS, on one thread and on several,
// and MPEG-2 with B-frames: after a seek to the middle, stopped or while playing, every frame
// from that point on comes once, with ffmpeg's picture (the frames before it that nothing refers
// to are not decoded at all).
struct BFrameSeek {
  const char* name;
  int threads;
  bool playing;
  const char* codec = "-c:v libx264 -pix_fmt yuv420p -c:a aac";
};

const BFrameSeek kBFrameSeeks[] = {
    {"b.mp4", 4, true},
    {"b.ts", 1, false},
    {"b2.ts", 2, true, "-c:v mpeg2video -bf 2 -g 300 -c:a mp2"},
};

void PrintTo(const BFrameSeek& c, std::ostream* os) {
  *os << c.name << " threads " << c.threads << (c.playing ? " playing" : " stopped");
}

class E2EBFrameSeek : public e2e::E2ETest, public ::testing::WithParamInterface<BFrameSeek> {};

TEST_P(E2EBFrameSeek, EveryFrameFromTheSeekPointComes) {
  const BFrameSeek& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codec, true, true, 3.0));
  ASSERT_EQ(1u, e2e::ProbeKeyTimes(path).size());
  double fileStart = e2e::ProbeStart(path);
  std::vector<double> frames = e2e::ProbeFrameTimes(path, "v:0");
  std::vector<uint64_t> hashes = e2e::ProbePictureHashes(path, 176 * 144 * 3 / 2);
  ASSERT_EQ(frames.size(), hashes.size());
  zrff::SetVideoDecoderThreads(c.threads);
  struct Reset {
    ~Reset() { zrff::SetVideoDecoderThreads(1); }
  } reset;
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  if (c.playing) {
    ASSERT_EQ(S_OK, p.control->Run());
    ASSERT_EQ(EC_COMPLETE, p.WaitEnd());
  }
  for (double at : {1.5, 0.52, 2.1}) {
    SCOPED_TRACE(at);
    p.videoSamples.Take();
    LONGLONG cur = e2e::Units(at);
    ASSERT_EQ(S_OK, p.seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    if (!c.playing) {
      ASSERT_EQ(S_OK, p.control->Run());
    }
    ASSERT_EQ(EC_COMPLETE, p.WaitEnd());
    if (!c.playing) {
      ASSERT_TRUE(SUCCEEDED(p.control->Stop()));
    }
    std::vector<Got> v = p.videoSamples.Samples();
    size_t first = 0;
    while (first < frames.size() && frames[first] - fileStart < at - 1e-4) ++first;
    ASSERT_EQ(frames.size() - first, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(e2e::Units(frames[first + i] - fileStart - at), v[i].start, kMs) << "frame " << i;
      EXPECT_EQ(hashes[first + i], v[i].hash) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, E2EBFrameSeek, ::testing::ValuesIn(kBFrameSeeks));

// Events reach a window as posted messages; the window's procedure reads them from the graph
// and ends the message loop at EC_COMPLETE.
constexpr UINT kGraphNotify = WM_APP + 7;

struct WindowState {
  IMediaEventEx* events = nullptr;
  std::vector<LONG> codes;
  int notifications = 0;
  bool timedOut = false;
};

WindowState* g_window = nullptr;

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kGraphNotify && g_window) {
    ++g_window->notifications;
    EXPECT_EQ(0x1234, lp);
    LONG code;
    LONG_PTR p1, p2;
    while (g_window->events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      g_window->codes.push_back(code);
      g_window->events->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) PostQuitMessage(0);
    }
    return 0;
  }
  if (msg == WM_TIMER && g_window) {
    g_window->timedOut = true;
    PostQuitMessage(1);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class E2EWindow : public e2e::E2ETest {};

TEST_F(E2EWindow, EventsArePostedToTheNotifyWindow) {
  std::string path = dir_.file("w.avi");
  ASSERT_TRUE(e2e::MakeClip(path, "-c:v mpeg4 -c:a libmp3lame", true, true, 1.0));
  WNDCLASSW wc{};
  wc.lpfnWndProc = NotifyProc;
  wc.lpszClassName = u"E2ENotifyWindow";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, u"E2ENotifyWindow", u"player", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, hwnd);

  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  p.DrainEvents();
  WindowState state;
  state.events = p.events;
  g_window = &state;
  ASSERT_EQ(S_OK, p.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 0x1234));
  // A safety net only: the loop ends at EC_COMPLETE long before.
  SetTimer(hwnd, 1, 60000, nullptr);
  ASSERT_EQ(S_OK, p.control->Run());
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(hwnd, 1);
  EXPECT_FALSE(state.timedOut);
  EXPECT_GE(state.notifications, 1);
  ASSERT_FALSE(state.codes.empty());
  EXPECT_EQ(EC_COMPLETE, state.codes.back());
  EXPECT_EQ(1, std::count(state.codes.begin(), state.codes.end(), EC_COMPLETE));
  EXPECT_EQ(25u, p.videoSamples.Samples().size());

  // Seek back and play again: a new completion arrives the same way.
  ASSERT_EQ(S_OK, p.control->Stop());
  LONGLONG zero = 0;
  ASSERT_EQ(S_OK, p.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  state.codes.clear();
  ASSERT_EQ(S_OK, p.control->Run());
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(EC_COMPLETE, state.codes.empty() ? 0 : state.codes.back());
  EXPECT_EQ(50u, p.videoSamples.Samples().size());

  EXPECT_EQ(S_OK, p.events->SetNotifyWindow(0, 0, 0));
  g_window = nullptr;
  DestroyWindow(hwnd);
}

// A file URL plays as the file it names: escapes decoded, the system source loading the path.
class E2EFileUrl : public e2e::E2ETest {};

TEST_F(E2EFileUrl, RenderFileTakesAFileUrl) {
  std::string path = dir_.file("a b%.avi");
  ASSERT_TRUE(e2e::MakeClip(path, "-c:v mpeg4 -c:a libmp3lame", true, true, 1.0));
  std::string url = "file://";
  for (char c : path) url += c == ' ' ? std::string("%20") : c == '%' ? std::string("%25") : std::string(1, c);
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(url));
  ASSERT_EQ(S_OK, p.control->Run());
  ASSERT_EQ(EC_COMPLETE, p.WaitEnd());
  EXPECT_EQ(25u, p.videoSamples.Samples().size());
  EXPECT_FALSE(p.audioSamples.Samples().empty());
}

}  // namespace
