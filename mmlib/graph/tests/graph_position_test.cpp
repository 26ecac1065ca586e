// Positions, durations, stop times, rates, volume and the video window's layout through the
// builder, on real clips played into the system's video and audio renderers, on the manual
// clock.
#include <cmath>
#include <functional>

#include "ff_support.h"
#include "graph_test_support.h"
#include "sync_test_filters.h"

using namespace graphtest;

namespace {

// A video-only clip of the given size (two frames), made once per program.
std::string SizedClip(int width, int height) {
  // Static, so the clips of all calls share one directory and stay there between tests: the
  // 320x240 clip made for one test is found again by the next.
  static zrtest::TempDir dir;  // removed when the program ends
  std::string path = dir.file("v" + std::to_string(width) + "x" + std::to_string(height) + ".avi");
  if (fftest::ReadFile(path).empty()) {
    // At 10 frames per second, 0.2 seconds give the two frames. The shell prints ok after ffmpeg
    // has ended with success, so the word stands for a finished clip.
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                      std::to_string(height) + ":rate=10:duration=0.2 -c:v mpeg4 '" + path + "' 2>&1 && echo ok";
    if (fftest::Run(cmd).find("ok") == std::string::npos) return std::string();
  }
  return path;
}

// ffprobe's duration of a file in seconds.
double ProbeDuration(const std::string& path) {
  std::string t = fftest::Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
  // No output becomes NAN rather than 0: EXPECT_NEAR fails against NAN whatever the graph says, so
  // a probe that did not work cannot pass as a match.
  return t.empty() ? NAN : std::atof(t.c_str());
}

// RECT has no equality operator, so rectangles are compared as vectors. The last two numbers are
// edges, not sizes: {80, 0, 560, 360} is 480 wide.
std::vector<LONG> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A renderer that reports a video size of its own, whatever it is, through IBasicVideo.
class SizedVideoRenderer final : public OnePinFilter, public IBasicVideo {
 public:
  SizedVideoRenderer(LONG width, LONG height)
      : OnePinFilter(TEXT("Sized video"), GUID_NULL), width_(width), height_(height) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IBasicVideo)) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
    return OnePinFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // The native size can come from here alone: get_VideoWidth and get_VideoHeight answer E_NOTIMPL
  // like the rest, so a layout that works with this renderer must ask for both sides in one call.
  STDMETHODIMP GetVideoSize(LONG* width, LONG* height) override {
    *width = width_;
    *height = height_;
    return S_OK;
  }
#define ZR_NOT_HERE(name, params) \
  STDMETHODIMP name params override { return E_NOTIMPL; }
  ZR_NOT_HERE(GetTypeInfoCount, (UINT*))
  ZR_NOT_HERE(GetTypeInfo, (UINT, LCID, ITypeInfo**))
  ZR_NOT_HERE(GetIDsOfNames, (REFIID, LPOLESTR*, UINT, LCID, DISPID*))
  ZR_NOT_HERE(Invoke, (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
  ZR_NOT_HERE(get_AvgTimePerFrame, (REFTIME*))
  ZR_NOT_HERE(get_BitRate, (LONG*))
  ZR_NOT_HERE(get_BitErrorRate, (LONG*))
  ZR_NOT_HERE(get_VideoWidth, (LONG*))
  ZR_NOT_HERE(get_VideoHeight, (LONG*))
  ZR_NOT_HERE(put_SourceLeft, (LONG))
  ZR_NOT_HERE(get_SourceLeft, (LONG*))
  ZR_NOT_HERE(put_SourceWidth, (LONG))
  ZR_NOT_HERE(get_SourceWidth, (LONG*))
  ZR_NOT_HERE(put_SourceTop, (LONG))
  ZR_NOT_HERE(get_SourceTop, (LONG*))
  ZR_NOT_HERE(put_SourceHeight, (LONG))
  ZR_NOT_HERE(get_SourceHeight, (LONG*))
  ZR_NOT_HERE(put_DestinationLeft, (LONG))
  ZR_NOT_HERE(get_DestinationLeft, (LONG*))
  ZR_NOT_HERE(put_DestinationWidth, (LONG))
  ZR_NOT_HERE(get_DestinationWidth, (LONG*))
  ZR_NOT_HERE(put_DestinationTop, (LONG))
  ZR_NOT_HERE(get_DestinationTop, (LONG*))
  ZR_NOT_HERE(put_DestinationHeight, (LONG))
  ZR_NOT_HERE(get_DestinationHeight, (LONG*))
  ZR_NOT_HERE(SetSourcePosition, (LONG, LONG, LONG, LONG))
  ZR_NOT_HERE(GetSourcePosition, (LONG*, LONG*, LONG*, LONG*))
  ZR_NOT_HERE(SetDefaultSourcePosition, ())
  ZR_NOT_HERE(SetDestinationPosition, (LONG, LONG, LONG, LONG))
  ZR_NOT_HERE(GetDestinationPosition, (LONG*, LONG*, LONG*, LONG*))
  ZR_NOT_HERE(SetDefaultDestinationPosition, ())
  ZR_NOT_HERE(GetVideoPaletteEntries, (LONG, LONG, LONG*, LONG*))
  ZR_NOT_HERE(GetCurrentImage, (LONG*, LONG*))
  ZR_NOT_HERE(IsUsingDefaultSource, ())
  ZR_NOT_HERE(IsUsingDefaultDestination, ())
#undef ZR_NOT_HERE

 private:
  LONG width_, height_;
};

// Starts each test with an empty graph and with time under the test's control. A test then renders
// a clip or adds a filter of its own; where a different graph is needed it calls ReleaseGraph and
// CreateGraph again.
class GraphPosition : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  void TearDown() override {
    // Stops the graph while the builder still exists, so a test that left early through an ASSERT
    // does not carry a running graph into the base class's teardown.
    if (builder_) builder_->Stop();
    GraphTest::TearDown();
  }
  // The file rendered by the graph's own choice of renderers.
  void Render(const std::string& path) {
    // The ASSERTs here leave Render, not the test that called it. The test goes on after a failed
    // render, so it has to check for itself what it depends on.
    ASSERT_FALSE(path.empty());
    HRESULT hr = builder_->GetGraph()->RenderFile(Wide(path).c_str(), nullptr);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  }
  template <class I>
  CGraphRef<I> GraphInterface() {
    CGraphRef<I> i;
    builder_->GetGraph()->QueryInterface(__uuidof(I), i.put_void());
    return i;
  }

  // As a member it is in place before SetUp creates the graph and lasts until TearDown has stopped
  // it.
  zrtest::ManualClockScope clock_;
};

TEST_F(GraphPosition, WithoutAGraphEveryOperationGivesNoInterface) {
  ASSERT_EQ(S_OK, builder_->ReleaseGraph());
  GraphPositionInfo info{};
  double d = 0;
  LONGLONG ll = 0;
  LONG l = 0;
  DWORD caps = AM_SEEKING_CanSeekAbsolute;
  GUID format = GUID_NULL;
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"GetCurrentPosition", [&] { return builder_->GetCurrentPosition(&info); }},
      {"SetCurrentPosition", [&] { return builder_->SetCurrentPosition(1); }},
      {"GetDuration", [&] { return builder_->GetDuration(&d); }},
      {"GetStopTime", [&] { return builder_->GetStopTime(&d); }},
      {"SetStopTime", [&] { return builder_->SetStopTime(1); }},
      {"GetRate", [&] { return builder_->GetRate(&d); }},
      {"SetRate", [&] { return builder_->SetRate(1); }},
      {"CanSeekForward", [&] { return builder_->CanSeekForward(); }},
      {"CanSeekBackward", [&] { return builder_->CanSeekBackward(); }},
      {"SetPositions", [&] { return builder_->SetPositions(&ll, AM_SEEKING_AbsolutePositioning, nullptr, 0); }},
      {"CheckCapabilities", [&] { return builder_->CheckCapabilities(&caps); }},
      {"GetTimeFormat", [&] { return builder_->GetTimeFormat(&format); }},
      {"SetTimeFormat", [&] { return builder_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME); }},
      {"IsUsingTimeFormat", [&] { return builder_->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME); }},
      {"GetSeekingPosition", [&] { return builder_->GetSeekingPosition(&ll); }},
      {"GetSeekingDuration", [&] { return builder_->GetSeekingDuration(&ll); }},
      {"ConvertTimeFormat", [&] { return builder_->ConvertTimeFormat(&ll, nullptr, 0, nullptr); }},
      {"SetVolume", [&] { return builder_->SetVolume(0); }},
      {"SetBalance", [&] { return builder_->SetBalance(0); }},
      {"GetVideoSize", [&] { return builder_->GetVideoSize(&l, &l); }},
      {"GetVideoWidth", [&] { return builder_->GetVideoWidth(&l); }},
      {"GetVideoHeight", [&] { return builder_->GetVideoHeight(&l); }},
      {"GetMediaTimeDuration", [&] { return builder_->GetMediaTimeDuration(&ll); }},
      {"GetMediaPosition", [&] { return builder_->GetMediaPosition(&info); }},
      {"SetMediaPosition", [&] { return builder_->SetMediaPosition(1, FALSE); }},
      {"GetMediaDuration", [&] { return builder_->GetMediaDuration(&info); }},
      {"LayoutVideoWindow", [&] { return builder_->LayoutVideoWindow(); }},
      {"SetVideoWindowPos", [&] { return builder_->SetVideoWindowPos(0, 0, 10, 10); }},
      {"GetVideoWindowWidth", [&] { return builder_->GetVideoWindowWidth(&l); }},
      {"GetVideoWindowLeft", [&] { return builder_->GetVideoWindowLeft(&l); }},
      {"VideoToFramePoints", [&] { return builder_->VideoToFramePoints(nullptr, 0); }},
  };
  // The code has to be E_NOINTERFACE exactly. With a graph but no frame window, LayoutVideoWindow
  // and GetVideoWindowWidth give E_FAIL instead, so callers can tell the two states apart.
  for (const Case& c : cases) EXPECT_EQ(E_NOINTERFACE, c.call()) << c.name;
  // The frame-based reads answer E_NOTIMPL for a graph that cannot count.
  EXPECT_EQ(E_NOTIMPL, builder_->GetCurrentFrame(&ll));
  EXPECT_EQ(E_NOTIMPL, builder_->GetFrameDuration(&ll));
}

TEST_F(GraphPosition, DurationPositionsStopTimeAndRateOfAClip) {
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  Render(clip);
  double duration = 0;
  ASSERT_EQ(S_OK, builder_->GetDuration(&duration));
  EXPECT_NEAR(ProbeDuration(clip), duration, 0.05);

  GraphPositionInfo info{};
  // -1 is no valid duration, so the comparison below shows that the field was written and not just
  // left alone.
  info.duration = -1;
  EXPECT_EQ(S_OK, builder_->GetMediaDuration(&info));
  EXPECT_EQ(duration, info.duration);
  EXPECT_EQ(0.0, info.position) << "an ordinary graph fills the duration only";
  EXPECT_EQ(0, info.dvrValue0);
  EXPECT_EQ(0.0, info.rangeStart);

  LONGLONG units = 0, seeking = 0;
  EXPECT_EQ(S_OK, builder_->GetMediaTimeDuration(&units));
  EXPECT_EQ(S_OK, builder_->GetSeekingDuration(&seeking));
  EXPECT_EQ(seeking, units);
  EXPECT_NEAR(duration, units / 1e7, 1e-6);

  // Media time counts units of 100 nanoseconds, so 0.4 seconds are 0.4 x 10,000,000 = 4,000,000.
  // The frame read must give the same number as the seeking position as long as the graph's format
  // is media time.
  EXPECT_EQ(S_OK, builder_->SetMediaPosition(0.4, FALSE));
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&info));
  EXPECT_NEAR(0.4, info.position, 1e-6);
  EXPECT_EQ(S_OK, builder_->GetSeekingPosition(&seeking));
  EXPECT_EQ(4000000, seeking);
  EXPECT_EQ(S_OK, builder_->GetCurrentFrame(&seeking)) << "media time when not counting frames";
  EXPECT_EQ(4000000, seeking);

  double stop = 0;
  EXPECT_EQ(S_OK, builder_->SetStopTime(0.7));
  EXPECT_EQ(S_OK, builder_->GetStopTime(&stop));
  EXPECT_NEAR(0.7, stop, 1e-6);

  double rate = 0;
  EXPECT_EQ(S_OK, builder_->SetRate(2.0));
  EXPECT_EQ(S_OK, builder_->GetRate(&rate));
  EXPECT_EQ(2.0, rate);
  EXPECT_EQ(E_INVALIDARG, builder_->SetRate(0)) << "the graph's own answer";
  EXPECT_EQ(S_OK, builder_->GetRate(&rate));
  EXPECT_EQ(2.0, rate);

  EXPECT_EQ(S_OK, builder_->CanSeekForward());
  EXPECT_EQ(S_OK, builder_->CanSeekBackward());
  DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
  EXPECT_EQ(S_OK, builder_->CheckCapabilities(&caps));

  // Running on the manual clock: the position moves with the clock at the rate, up to the stop.
  CGraphRef<IReferenceClock> systemClock;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   systemClock.put_void()));
  // Set before Run and named explicitly: a graph left to itself may choose another clock, such as
  // the audio renderer's, and the arithmetic below assumes this one.
  ASSERT_EQ(S_OK, builder_->SetSyncSource(systemClock.get()));
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  // Of the 110 ms, 10 pass before the stream starts and 100 are played. At rate 2.0 they cover 0.2
  // seconds of media, so the position is 0.4 + 0.2 = 0.6.
  clock_.Advance(10 + 100);  // the run starts 10 ms after it is asked for
  EXPECT_EQ(S_OK, builder_->GetCurrentPosition(&info));
  EXPECT_NEAR(0.4 + 2 * 0.1, info.position, 1e-6);
  // Another 500 ms at rate 2.0 would lead to 0.6 + 1.0 = 1.6 seconds, beyond the stop time of 0.7,
  // which is reached after the first 50 ms.
  clock_.Advance(500);
  EXPECT_EQ(S_OK, builder_->GetCurrentPosition(&info));
  EXPECT_NEAR(0.7, info.position, 1e-6) << "held at the stop time";
  EXPECT_EQ(S_OK, builder_->Stop());
}

TEST_F(GraphPosition, TimeFormatsAndFrameCounts) {
  Render(ClipPath(Clip::Mp4H264Aac));
  GUID format = GUID_NULL;
  EXPECT_EQ(S_OK, builder_->GetTimeFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
  EXPECT_EQ(S_OK, builder_->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(S_FALSE, builder_->IsUsingTimeFormat(&TIME_FORMAT_FRAME));
  // The splitter counts the video's frames; the graph goes back to media time after.
  LONGLONG frames = 0;
  EXPECT_EQ(S_OK, builder_->GetFrameDuration(&frames));
  EXPECT_EQ(fftest::ProbeFrames(ClipPath(Clip::Mp4H264Aac), "v:0"), frames);
  EXPECT_EQ(S_OK, builder_->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  LONGLONG converted = 0;
  // The null source format stands for the current one, media time here, so both ends have the same
  // format and 1234 comes out unchanged.
  EXPECT_EQ(S_OK, builder_->ConvertTimeFormat(&converted, &TIME_FORMAT_MEDIA_TIME, 1234, nullptr));
  EXPECT_EQ(1234, converted);
  LONGLONG current = 3000000, stop = 6000000;
  EXPECT_EQ(S_OK, builder_->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                         AM_SEEKING_AbsolutePositioning));
  EXPECT_EQ(S_OK, builder_->GetSeekingPosition(&current));
  EXPECT_EQ(3000000, current);
}

TEST_F(GraphPosition, AGraphThatCountsFramesGivesTheDurationInFramesAndKeepsItsFormat) {
  CGraphRef<IBaseFilter> sink(new TestDvrSink(false));  // a renderer that counts frames at 25 per second
  ASSERT_EQ(S_OK, builder_->AddFilter(sink.get(), u"Frames"));
  auto* frames = static_cast<TestDvrSink*>(sink.get());
  frames->duration = 2 * TestDvrSink::kUnits;
  LONGLONG count = 0;
  EXPECT_EQ(S_OK, builder_->GetFrameDuration(&count));
  EXPECT_EQ(50, count);
  // The recorded calls show how the count is obtained: the builder switches the graph to frames,
  // reads the duration and switches back. Without the second switch, later position reads would be
  // in frames.
  EXPECT_EQ((std::vector<GUID>{TIME_FORMAT_FRAME, TIME_FORMAT_MEDIA_TIME}), frames->formatsSet);
  EXPECT_EQ(S_OK, builder_->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));

  // Already counting frames: the duration as it stands.
  ASSERT_EQ(S_OK, builder_->SetTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_OK, builder_->GetFrameDuration(&count));
  EXPECT_EQ(50, count);
  // The media-time duration switches the graph back first.
  EXPECT_EQ(S_OK, builder_->GetMediaTimeDuration(&count));
  EXPECT_EQ(2 * TestDvrSink::kUnits, count);
  EXPECT_EQ(S_OK, builder_->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
}

TEST_F(GraphPosition, VolumeAndBalanceReachTheAudioRendererWithinTheirRanges) {
  Render(ClipPath(Clip::Mp4H264Aac));
  CGraphRef<IBasicAudio> audio = GraphInterface<IBasicAudio>();
  ASSERT_TRUE(audio);
  LONG v = 1;
  // IBasicAudio counts volume in hundredths of a decibel from -10000 to 0, so this is 25 dB below
  // full volume. Balance runs from -10000 to 10000, and the refused values further down lie one
  // step outside these ranges.
  EXPECT_EQ(S_OK, builder_->SetVolume(-2500));
  EXPECT_EQ(S_OK, audio->get_Volume(&v));
  EXPECT_EQ(-2500, v);
  EXPECT_EQ(S_OK, builder_->SetBalance(-10000));
  EXPECT_EQ(S_OK, audio->get_Balance(&v));
  EXPECT_EQ(-10000, v);
  EXPECT_EQ(E_INVALIDARG, builder_->SetVolume(1));
  EXPECT_EQ(E_INVALIDARG, builder_->SetVolume(-10001));
  EXPECT_EQ(E_INVALIDARG, builder_->SetBalance(10001));
  EXPECT_EQ(S_OK, audio->get_Volume(&v));
  EXPECT_EQ(-2500, v) << "a refused value changes nothing";
}

TEST_F(GraphPosition, AGraphWithoutAudioOrVideoHasNoSuchInterfaceToAnswer) {
  Render(ClipPath(Clip::Wav));
  LONG w = 0, h = 0;
  EXPECT_TRUE(FAILED(builder_->GetVideoSize(&w, &h)));
  RECT r{};
  // Succeeds although GetVideoSize has just failed: a missing native size counts as zero by zero,
  // and the client's left and top, 10 and 20, become both corners.
  EXPECT_EQ(S_OK, builder_->ComputeVideoRect(&r, RECT{10, 20, 330, 260}, 319));
  EXPECT_EQ((std::vector<LONG>{10, 20, 10, 20}), Corners(r)) << "no native size: empty at the corner";
}

// In the first row 320x240 is scaled to the client height of 360, the width follows as 360 x 4 / 3
// = 480, and the rest is split: (640 - 480) / 2 = 80. The sixth row is the same layout moved by
// the client's corner at 10, 20. With 0x30 nothing is scaled and centring gives (100 - 640) / 2 =
// -270, so a result may reach outside the client. In the last row the width of 200 x 4 / 3 =
// 266.67 is cut to 266.
TEST_F(GraphPosition, TheVideoRectangleFollowsTheSizeBits) {
  struct Case {
    int width, height;  // native
    RECT client;
    DWORD bits;
    double zoom;
    std::vector<LONG> expected;
  } cases[] = {
      {320, 240, {0, 0, 640, 360}, 319, 1.0, {80, 0, 560, 360}},
      {320, 240, {0, 0, 640, 480}, 15, 1.0, {0, 0, 640, 480}},
      {640, 480, {0, 0, 320, 480}, 0x103, 1.0, {0, 0, 320, 240}},
      {320, 240, {0, 0, 1000, 1000}, 0x40, 1.5, {0, 0, 480, 240}},
      {320, 240, {0, 0, 1000, 1000}, 0xC0, 0.5, {0, 0, 160, 120}},
      {320, 240, {10, 20, 650, 380}, 319, 1.0, {90, 20, 570, 380}},
      {320, 240, {0, 0, 640, 360}, 0x10C, 1.0, {0, 0, 640, 480}},
      {320, 240, {0, 0, 640, 360}, 0x10E, 1.0, {0, 0, 480, 360}},
      {640, 480, {0, 0, 320, 100}, 0x101, 1.0, {0, 0, 320, 240}},
      {640, 480, {0, 0, 100, 100}, 0x30, 1.0, {-270, -190, 370, 290}},
      {640, 480, {0, 0, 320, 200}, 0x10A, 1.0, {0, 0, 266, 200}},
  };
  // The width stands for the whole clip, which works while each width in the table goes with one
  // height (320 with 240, 640 with 480). A row that gives a known width another height would need
  // a wider key.
  int loaded = 0;
  for (const Case& c : cases) {
    if (loaded != c.width) {
      ASSERT_EQ(S_OK, builder_->ReleaseGraph());
      ASSERT_EQ(S_OK, builder_->CreateGraph());
      Render(SizedClip(c.width, c.height));
      loaded = c.width;
      LONG w = 0, h = 0;
      ASSERT_EQ(S_OK, builder_->GetVideoSize(&w, &h));
      ASSERT_EQ(c.width, w);
      ASSERT_EQ(c.height, h);
      EXPECT_EQ(S_OK, builder_->GetVideoWidth(&w));
      EXPECT_EQ(S_OK, builder_->GetVideoHeight(&h));
      EXPECT_EQ(c.width, w);
      EXPECT_EQ(c.height, h);
    }
    // The builder keeps its zoom between calls, so each row sets its own, also 1.0, and does not
    // depend on the row before.
    ASSERT_EQ(S_OK, builder_->SetVideoScale(c.zoom, FALSE));
    RECT r{};
    EXPECT_EQ(S_OK, builder_->ComputeVideoRect(&r, c.client, c.bits));
    EXPECT_EQ(c.expected, Corners(r)) << c.width << "x" << c.height << " bits 0x" << std::hex << c.bits;
  }
}

// With a side of zero there is no aspect ratio to keep. Bits 319 gave 480x360 for a 320x240
// picture in a client of this size, but 0x240 and 320x0 are stretched to the full 640x360. In the
// third row the size stays zero by zero and lands on the centre, 640 / 2 and 360 / 2. In the last
// row the width stays 0 while the height of 480 is cut to 360.
TEST_F(GraphPosition, ANativeSizeOfZeroFitsEachSideOnItsOwn) {
  struct Case {
    LONG width, height;
    DWORD bits;
    std::vector<LONG> expected;
  } cases[] = {
      {0, 240, 319, {0, 0, 640, 360}},
      {320, 0, 319, {0, 0, 640, 360}},
      {0, 0, 0x130, {320, 180, 320, 180}},
      {0, 480, 0x103, {0, 0, 0, 360}},
  };
  for (const Case& c : cases) {
    // The renderer of the row before has to go with its graph, or two filters could answer for the
    // native size.
    ASSERT_EQ(S_OK, builder_->ReleaseGraph());
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    CGraphRef<IBaseFilter> video(new SizedVideoRenderer(c.width, c.height));
    ASSERT_EQ(S_OK, builder_->AddFilter(video.get(), u"Video"));
    RECT r{};
    EXPECT_EQ(S_OK, builder_->ComputeVideoRect(&r, RECT{0, 0, 640, 360}, c.bits));
    EXPECT_EQ(c.expected, Corners(r)) << c.width << "x" << c.height;
  }
}

TEST_F(GraphPosition, ZoomSizeBitsAndAutoSizeSettings) {
  Render(SizedClip(320, 240));
  RECT r{};
  // A layout by itself fails without a frame window (LayoutVideoWindow gives E_FAIL), but here the
  // zoom is stored all the same and the call succeeds.
  ASSERT_EQ(S_OK, builder_->SetVideoScale(1.5, TRUE)) << "relayout without frame window is not an error";
  EXPECT_EQ(E_INVALIDARG, builder_->SetVideoScale(-1, TRUE));
  EXPECT_EQ(S_OK, builder_->SetVideoScale(1.5, TRUE)) << "the same zoom";
  EXPECT_EQ(S_OK, builder_->ComputeVideoRect(&r, RECT{0, 0, 1000, 1000}, 0x40));
  EXPECT_EQ((std::vector<LONG>{0, 0, 480, 240}), Corners(r)) << "the refused zoom left 1.5 in place";
  EXPECT_EQ(S_OK, builder_->SetVideoScale(0, FALSE)) << "zero is not negative";
  EXPECT_EQ(S_OK, builder_->ComputeVideoRect(&r, RECT{0, 0, 1000, 1000}, 0x40));
  EXPECT_EQ((std::vector<LONG>{0, 0, 0, 240}), Corners(r));

  // A zoom that is no number is refused; a huge one is held to the layout's range.
  EXPECT_EQ(E_INVALIDARG, builder_->SetVideoScale(NAN, FALSE));
  EXPECT_EQ(E_INVALIDARG, builder_->SetVideoScale(INFINITY, FALSE));
  EXPECT_EQ(S_OK, builder_->SetVideoScale(1e300, FALSE));
  // The width of 320 x 1e300 is held to 1 << 24 = 16,777,216 and centred, with its left edge at
  // (1000 - 16777216) / 2 = -8388108. The height stays 240, from 380 to 620. Without the limit the
  // product would not fit in a LONG.
  EXPECT_EQ(S_OK, builder_->ComputeVideoRect(&r, RECT{0, 0, 1000, 1000}, 0x70));
  EXPECT_EQ((std::vector<LONG>{(1000 - (1 << 24)) / 2, 380, (1000 - (1 << 24)) / 2 + (1 << 24), 620}), Corners(r));

  EXPECT_EQ(S_OK, builder_->SetVideoSizeFlags(15, TRUE));

  SHORT autoSize = -1;
  EXPECT_EQ(E_POINTER, builder_->GetAutoSize(nullptr));
  EXPECT_EQ(S_OK, builder_->GetAutoSize(&autoSize));
  EXPECT_EQ(0, autoSize);
  EXPECT_EQ(S_OK, builder_->SetAutoSize(1));
  // Both 1 and -1 are true, -1 being VARIANT_TRUE. This call changes no truth value, so the 1
  // stored before is what can be read back.
  EXPECT_EQ(S_OK, builder_->SetAutoSize(-1));
  EXPECT_EQ(S_OK, builder_->GetAutoSize(&autoSize));
  EXPECT_EQ(1, autoSize) << "the same truth value keeps the stored one";
  EXPECT_EQ(S_OK, builder_->SetAutoSize(0));
  EXPECT_EQ(S_OK, builder_->GetAutoSize(&autoSize));
  EXPECT_EQ(0, autoSize);
  EXPECT_EQ(S_OK, builder_->ApplyAutoSize()) << "auto size off does nothing";
  EXPECT_EQ(S_OK, builder_->SetAutoSize(1));
  EXPECT_EQ(E_FAIL, builder_->ApplyAutoSize()) << "no frame window";
}

TEST_F(GraphPosition, TheVideoWindowWithoutAFrameWindow) {
  Render(SizedClip(320, 240));
  CGraphRef<IVideoWindow> window = GraphInterface<IVideoWindow>();
  ASSERT_TRUE(window);
  // The arguments are left, top, width and height, not two corners, as the window's own answer
  // confirms.
  EXPECT_EQ(S_OK, builder_->SetVideoWindowPos(1, 2, 30, 40));
  LONG l = 0, t = 0, w = 0, h = 0;
  EXPECT_EQ(S_OK, window->GetWindowPosition(&l, &t, &w, &h));
  EXPECT_EQ((std::vector<LONG>{1, 2, 30, 40}), (std::vector<LONG>{l, t, w, h}));
  EXPECT_EQ(E_INVALIDARG, builder_->SetVideoWindowPos(0, 0, 0, 10)) << "the renderer's own answer";

  // The graph and its renderer exist, so what is missing is the frame window alone; hence E_FAIL
  // and not the E_NOINTERFACE of a builder without a graph.
  EXPECT_EQ(E_FAIL, builder_->LayoutVideoWindow());
  EXPECT_EQ(E_FAIL, builder_->GetVideoWindowWidth(&w));
  EXPECT_EQ(E_FAIL, builder_->GetVideoWindowHeight(&h));
  EXPECT_EQ(E_FAIL, builder_->GetVideoWindowLeft(&l));
  EXPECT_EQ(E_FAIL, builder_->GetVideoWindowTop(&t));
  POINT p{5, 5};
  EXPECT_EQ(E_FAIL, builder_->VideoToFramePoints(&p, 1));
  EXPECT_EQ(E_FAIL, builder_->FrameToVideoPoints(&p, 1));
  EXPECT_EQ(5, p.x);
  // The null pointer is noticed before the missing frame window, or the answer would be E_FAIL as
  // above.
  EXPECT_EQ(E_POINTER, builder_->GetVideoWindowHandle(nullptr));
  EXPECT_EQ(E_POINTER, builder_->GetVideoWindowWidth(nullptr));
}

}  // namespace
