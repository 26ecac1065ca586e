// The system DVD navigator over a folder made by dvdauthor: opening and refusing folders, title
// and chapter navigation, positions, and playback through the FFmpeg decoders compared with
// ffprobe's view of the titles' streams. The pack splitter's edge cases as hand-made packs.
#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <mmreg.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "dvd_disc.h"
#include "dvd_pack.h"
#include "e2e_support.h"
#include "push_sink.h"
#include "system_objects.h"
#include "zr_sysfilters.h"

namespace {

using zrdvd::PackPayload;
using zrdvd::PackStream;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string& Folder() {
  static std::string folder;
  return folder;
}

// The suite shares one registry with the system filters (registering is slow), in memory when
// the machine has a memory file system.
class DvdNavigatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    {
      bool shm = access("/dev/shm", W_OK) == 0;
      zrtest::EnvVarScope tmp("TMPDIR", shm ? "/dev/shm" : std::getenv("TMPDIR"));
      dshowtest::RegisterForSuite(registry_, mapperCookie_);
    }
    static zrtest::TempDir dir;
    Folder() = dvdtest::MakeDvdFolder(dir.path());
  }
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(registry_, mapperCookie_); }

  void SetUp() override {
    ASSERT_FALSE(Folder().empty()) << "ffmpeg or dvdauthor failed";
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_DVDNavigator, &nav_));
    ASSERT_EQ(S_OK, nav_->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control_)));
    ASSERT_EQ(S_OK, nav_->QueryInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&info_)));
  }
  void TearDown() override {
    if (info_) info_->Release();
    if (control_) control_->Release();
    if (nav_) nav_->Release();
  }

  HRESULT Open() { return control_->SetDVDDirectory(Wide(Folder()).c_str()); }

  // Title, chapter and seconds of the navigator's location.
  struct Where {
    ULONG title = 0, chapter = 0;
    double seconds = -1;
  };
  Where Location() {
    DVD_PLAYBACK_LOCATION2 loc{};
    Where w;
    if (info_->GetCurrentLocation(&loc) != S_OK) return w;
    EXPECT_EQ(ULONG(DVD_TC_FLAG_25fps), loc.TimeCodeFlags);
    w.title = loc.TitleNum;
    w.chapter = loc.ChapterNum;
    w.seconds = loc.TimeCode.bHours * 3600 + loc.TimeCode.bMinutes * 60 + loc.TimeCode.bSeconds +
                loc.TimeCode.bFrames / 25.0;
    return w;
  }

  void PlaySubtitledTitle(bool composing, bool forced);

  IBaseFilter* nav_ = nullptr;
  IDvdControl2* control_ = nullptr;
  IDvdInfo2* info_ = nullptr;
  zrtest::TempDir dir_;
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
};

TEST_F(DvdNavigatorTest, OpensTheFolderAndDescribesIt) {
  ASSERT_EQ(S_OK, Open());
  ULONG volumes = 0, volume = 0, titles = 0;
  DVD_DISC_SIDE side{};
  EXPECT_EQ(S_OK, info_->GetDVDVolumeInfo(&volumes, &volume, &side, &titles));
  EXPECT_EQ(2u, titles);
  ULONG chapters = 0;
  EXPECT_EQ(S_OK, info_->GetNumberOfChapters(1, &chapters));
  EXPECT_EQ(2u, chapters);
  EXPECT_EQ(S_OK, info_->GetNumberOfChapters(2, &chapters));
  EXPECT_EQ(3u, chapters);
  EXPECT_EQ(E_INVALIDARG, info_->GetNumberOfChapters(3, &chapters));
  WCHAR path[260];
  ULONG size = 0;
  EXPECT_EQ(S_OK, info_->GetDVDDirectory(path, 260, &size));
  EXPECT_EQ(Wide(Folder()), std::u16string(path));
  // The folder's control file names it too.
  EXPECT_EQ(S_OK, control_->SetDVDDirectory(Wide(Folder() + "/VIDEO_TS.IFO").c_str()));
  EXPECT_EQ(S_OK, info_->GetDVDDirectory(path, 260, &size));
  EXPECT_EQ(Wide(Folder()), std::u16string(path));

  // The pins' types: MPEG-2 video of the disc's size, AC-3 audio, subpictures.
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(3u, pins.size());
  IEnumMediaTypes* types = nullptr;
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, pins[0]->EnumMediaTypes(&types));
  ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG2_VIDEO, mt->subtype));
  auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(mt->pbFormat);
  EXPECT_EQ(352, v->hdr.bmiHeader.biWidth);
  EXPECT_EQ(288, v->hdr.bmiHeader.biHeight);
  DeleteMediaType(mt);
  types->Release();
  ASSERT_EQ(S_OK, pins[1]->EnumMediaTypes(&types));
  ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DOLBY_AC3, mt->subtype));
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
  EXPECT_EQ(48000u, w->nSamplesPerSec);
  EXPECT_EQ(2, w->nChannels);
  DeleteMediaType(mt);
  types->Release();
  for (IPin* p : pins) p->Release();
}

TEST_F(DvdNavigatorTest, NavigatesTitlesAndChapters) {
  ASSERT_EQ(S_OK, Open());
  struct Step {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT result;
    ULONG title, chapter;
    double seconds;
  };
  DVD_HMSF_TIMECODE two{0, 0, 2, 0};
  DVD_HMSF_TIMECODE late{0, 0, 9, 0};
  const Step steps[] = {
      {"title 2", [&] { return control_->PlayTitle(2, 0, nullptr); }, S_OK, 2, 1, 0},
      {"chapter 3", [&] { return control_->PlayChapter(3, 0, nullptr); }, S_OK, 2, 3, 1.6},
      {"previous", [&] { return control_->PlayPrevChapter(0, nullptr); }, S_OK, 2, 2, 0.8},
      {"next", [&] { return control_->PlayNextChapter(0, nullptr); }, S_OK, 2, 3, 1.6},
      {"past the last", [&] { return control_->PlayNextChapter(0, nullptr); }, VFW_E_DVD_OPERATION_INHIBITED, 2, 3, 1.6},
      {"title 1 chapter 2", [&] { return control_->PlayChapterInTitle(1, 2, 0, nullptr); }, S_OK, 1, 2, 1.2},
      {"previous", [&] { return control_->PlayPrevChapter(0, nullptr); }, S_OK, 1, 1, 0},
      {"before the first", [&] { return control_->PlayPrevChapter(0, nullptr); }, VFW_E_DVD_OPERATION_INHIBITED, 1, 1, 0},
      {"at 2 s", [&] { return control_->PlayAtTime(&two, 0, nullptr); }, S_OK, 1, 2, 2.0},
      {"past the end", [&] { return control_->PlayAtTime(&late, 0, nullptr); }, E_INVALIDARG, 1, 2, 2.0},
      {"no title 3", [&] { return control_->PlayTitle(3, 0, nullptr); }, E_INVALIDARG, 1, 2, 2.0},
      {"no chapter 4", [&] { return control_->PlayChapter(4, 0, nullptr); }, E_INVALIDARG, 1, 2, 2.0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.result, s.call());
    Where w = Location();
    EXPECT_EQ(s.title, w.title);
    EXPECT_EQ(s.chapter, w.chapter);
    EXPECT_NEAR(s.seconds, w.seconds, 0.25);
  }
  DVD_HMSF_TIMECODE total{};
  ULONG flags = 0;
  EXPECT_EQ(S_OK, info_->GetTotalTitleTime(&total, &flags));
  EXPECT_EQ(ULONG(DVD_TC_FLAG_25fps), flags);
  EXPECT_NEAR(dvdtest::kTitleSeconds, total.bSeconds + total.bFrames / 25.0, 0.2);
  DVD_DOMAIN domain{};
  EXPECT_EQ(S_OK, info_->GetCurrentDomain(&domain));
  EXPECT_EQ(DVD_DOMAIN_Title, domain);
}

// Folders the navigator must refuse, each a copy of the good one with one fault.
TEST_F(DvdNavigatorTest, RefusesDamagedFolders) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& folder)> damage;
  };
  const Case cases[] = {
      {"missing", [](const std::string& f) { return fftest::Run("rm -r '" + f + "' && echo ok") == "ok\n"; }},
      {"empty", [](const std::string& f) { return fftest::Run("rm '" + f + "'/* && echo ok") == "ok\n"; }},
      {"truncated VIDEO_TS.IFO",
       [](const std::string& f) {
         return dvdtest::Truncate(f + "/VIDEO_TS.IFO", 100) && dvdtest::Truncate(f + "/VIDEO_TS.BUP", 100);
       }},
      {"zeroed VIDEO_TS.IFO",
       [](const std::string& f) {
         return fftest::Run("dd if=/dev/zero of='" + f + "/VIDEO_TS.IFO' bs=2048 count=3 2>/dev/null && cp '" + f +
                            "/VIDEO_TS.IFO' '" + f + "/VIDEO_TS.BUP' && echo ok") == "ok\n";
       }},
      {"truncated title set",
       [](const std::string& f) {
         return dvdtest::Truncate(f + "/VTS_01_0.IFO", 300) && dvdtest::Truncate(f + "/VTS_01_0.BUP", 300);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string copy = dir_.file("damaged" + std::to_string(n++) + "/VIDEO_TS");
    ASSERT_TRUE(dvdtest::CopyDvdFolder(Folder(), copy));
    ASSERT_TRUE(c.damage(copy));
    EXPECT_TRUE(FAILED(control_->SetDVDDirectory(Wide(copy).c_str())));
    // Nothing is open: commands and questions say so.
    ULONG titles = 0;
    EXPECT_EQ(VFW_E_DVD_GRAPHNOTREADY, control_->PlayTitle(1, 0, nullptr));
    EXPECT_EQ(VFW_E_DVD_GRAPHNOTREADY, info_->GetDVDVolumeInfo(nullptr, nullptr, nullptr, &titles));
  }
}

// A title set whose video file ends early plays what there is and ends.
TEST_F(DvdNavigatorTest, TruncatedVideoEndsTheStream) {
  std::string copy = dir_.file("short/VIDEO_TS");
  ASSERT_TRUE(dvdtest::CopyDvdFolder(Folder(), copy));
  ASSERT_TRUE(dvdtest::Truncate(copy + "/VTS_01_1.VOB", 2048 * 40 + 100));
  ASSERT_EQ(S_OK, control_->SetDVDDirectory(Wide(copy).c_str()));
  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(S_OK, play.graph->Render(pins[0]));
  for (IPin* p : pins) p->Release();
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  ASSERT_EQ(S_OK, control_->PlayTitle(2, 0, nullptr));
  ASSERT_EQ(S_OK, play.control->Run());
  LONG code = play.WaitEnd();
  EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << code;
  EXPECT_LT(play.videoSamples.Samples().size(), 60u);
}

// Title 1 played through the system decoders: as many pictures as ffprobe finds in the stream
// it was made of, times from 0 rising, and a jump to title 2 while running that ends the
// stream after title 2's pictures.
TEST_F(DvdNavigatorTest, PlaysATitleAndJumpsWhileRunning) {
  ASSERT_EQ(S_OK, Open());
  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(S_OK, play.graph->Render(pins[0]));
  ASSERT_EQ(S_OK, play.graph->Render(pins[1]));
  for (IPin* p : pins) p->Release();
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  ASSERT_EQ(S_OK, control_->PlayTitle(1, 0, nullptr));
  ASSERT_EQ(S_OK, play.control->Run());
  EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
  std::string t1 = Folder() + "/../../t1.mpg";
  int frames = std::atoi(fftest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + t1 + "'").c_str());
  std::vector<e2e::Got> video = play.videoSamples.Take();
  EXPECT_EQ(size_t(frames), video.size());
  ASSERT_FALSE(video.empty());
  EXPECT_LT(video.front().start, e2e::Units(0.1));
  EXPECT_GT(video.back().start, e2e::Units(2.0));
  EXPECT_FALSE(play.audioSamples.Take().empty());
  // The graph heard of the title and its two chapters, then of the stop.
  std::vector<LONG> events = play.DrainEvents();
  std::vector<LONG> dvd;
  for (LONG e : events)
    if (e >= EC_DVD_DOMAIN_CHANGE && e <= EC_DVD_CHAPTER_START) dvd.push_back(e);
  const std::vector<LONG> expected = {EC_DVD_DOMAIN_CHANGE, EC_DVD_TITLE_CHANGE, EC_DVD_CHAPTER_START,
                                      EC_DVD_CHAPTER_START, EC_DVD_DOMAIN_CHANGE};
  EXPECT_EQ(expected, dvd);
  // After the end the navigator is stopped.
  DVD_DOMAIN domain{};
  EXPECT_EQ(S_OK, info_->GetCurrentDomain(&domain));
  EXPECT_EQ(DVD_DOMAIN_Stop, domain);
  EXPECT_EQ(S_OK, play.control->Stop());

  // A jump while the navigator streams (the graph paused): the pins flush and title 2 plays
  // from its second chapter.
  ASSERT_EQ(S_OK, control_->PlayTitle(1, 0, nullptr));
  ASSERT_TRUE(SUCCEEDED(play.control->Pause()));  // S_FALSE: renderers wait for their first sample
  ASSERT_EQ(S_OK, control_->PlayChapterInTitle(2, 2, 0, nullptr));
  ASSERT_EQ(S_OK, play.control->Run());
  EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
  size_t rest = play.videoSamples.Take().size();
  EXPECT_GT(rest, 20u);
  EXPECT_LT(rest, size_t(frames) - 10);
  EXPECT_EQ(S_OK, play.control->Stop());
}

// Forward speeds are the rate the pins' seeking reports: the title's pictures and sound come
// at twice their times at speed 2 (the last picture at half its time); backwards is refused.
TEST_F(DvdNavigatorTest, PlaysForwardsAtTheSpeedAskedFor) {
  ASSERT_EQ(S_OK, Open());
  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(S_OK, play.graph->Render(pins[0]));
  ASSERT_EQ(S_OK, play.graph->Render(pins[1]));
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(S_OK, pins[0]->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  for (IPin* p : pins) p->Release();
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  for (double speed : {0.0, -1.0}) EXPECT_EQ(VFW_E_DVD_WRONG_SPEED, control_->PlayForwards(speed, 0, nullptr));
  EXPECT_EQ(VFW_E_DVD_WRONG_SPEED, control_->PlayBackwards(2.0, 0, nullptr));
  EXPECT_EQ(E_INVALIDARG, seeking->SetRate(-1.0));
  DWORD caps = AM_SEEKING_CanSeekAbsolute;
  EXPECT_EQ(E_FAIL, seeking->CheckCapabilities(&caps));
  ASSERT_EQ(S_OK, control_->PlayForwards(2.0, 0, nullptr));
  double rate = 0;
  EXPECT_EQ(S_OK, seeking->GetRate(&rate));
  EXPECT_EQ(2.0, rate);
  seeking->Release();
  ASSERT_EQ(S_OK, control_->PlayTitle(1, 0, nullptr));
  ASSERT_EQ(S_OK, play.control->Run());
  EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
  std::vector<e2e::Got> video = play.videoSamples.Take();
  std::vector<e2e::Got> audio = play.audioSamples.Take();
  ASSERT_EQ(60u, video.size());
  ASSERT_FALSE(audio.empty());
  // Picture n at n / 50 s, the sound up to the title's half length.
  for (size_t n = 0; n < video.size(); n += 7) EXPECT_NEAR(double(n) / 50, double(video[n].start) / UNITS, 0.011) << n;
  EXPECT_NEAR(dvdtest::kTitleSeconds / 2, double(audio.back().start) / UNITS, 0.1);
  EXPECT_EQ(S_OK, play.control->Stop());
}

// A time search starts the pictures at the one asked for: those of its unit of pictures before
// it are decoded but not shown (as many pictures come as ffprobe counts from there to the end),
// the sound starts with the first picture (within a frame: the sound of the picture's time lies
// in the disc before its unit), and the place reads the time asked for. Each search comes after
// the title was played to its end and the graph stopped: a title played again gives its pictures.
TEST_F(DvdNavigatorTest, TimeSearchStartsAtThePictureAskedFor) {
  const std::string t1 = Folder() + "/../../t1.mpg";
  const int frames = std::atoi(fftest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 '" + t1 + "'").c_str());
  ASSERT_GT(frames, 50);
  ASSERT_EQ(S_OK, Open());
  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(S_OK, play.graph->Render(pins[0]));
  ASSERT_EQ(S_OK, play.graph->Render(pins[1]));
  for (IPin* p : pins) p->Release();
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  // Frames within the first unit, within later ones, and the last unit's.
  for (int n : {5, 13, 23, 34, 47, 24}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(S_OK, control_->PlayTitle(1, 0, nullptr));
    DVD_HMSF_TIMECODE at{0, 0, BYTE(n / 25), BYTE(n % 25)};
    ASSERT_EQ(S_OK, control_->PlayAtTime(&at, DVD_CMD_FLAG_Flush, nullptr));
    DVD_PLAYBACK_LOCATION2 loc{};
    ASSERT_EQ(S_OK, info_->GetCurrentLocation(&loc));
    EXPECT_EQ(n / 25, loc.TimeCode.bSeconds);
    EXPECT_EQ(n % 25, loc.TimeCode.bFrames);
    ASSERT_EQ(S_OK, play.control->Run());
    EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
    std::vector<e2e::Got> video = play.videoSamples.Take();
    EXPECT_EQ(size_t(frames - n), video.size());
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(0, video.front().start);
    std::vector<e2e::Got> audio = play.audioSamples.Take();
    ASSERT_FALSE(audio.empty());
    std::printf("search %d: first sound at %+.1f ms of the first picture\n", n,
                double(audio.front().start - video.front().start) / 10000.0);
    EXPECT_GE(audio.front().start, video.front().start - e2e::Units(0.02));
    EXPECT_LE(audio.front().start, video.front().start + e2e::Units(0.04));
    EXPECT_EQ(S_OK, play.control->Stop());
  }
}

// Title 2 streamed into sinks of the test, which keep every picture: reading stalls within the
// title once the video pin's buffers are all held (the sound goes on to its sink). Returns when
// the streaming thread waits for a buffer.
class DvdNavigatorStall : public DvdNavigatorTest {
 protected:
  void SetUp() override {
    DvdNavigatorTest::SetUp();
    video_->subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    video_->holdSamples = true;
    for (dstest::SinkFilter* sink : {video_, audio_}) sink->AddRef();
    ASSERT_EQ(S_OK, Open());
    ASSERT_EQ(S_OK, play_.graph->AddFilter(nav_, u"DVD"));
    ASSERT_EQ(S_OK, play_.graph->AddFilter(video_, u"video sink"));
    ASSERT_EQ(S_OK, play_.graph->AddFilter(audio_, u"audio sink"));
    std::vector<IPin*> pins = fftest::Pins(nav_);
    HRESULT v = play_.graph->ConnectDirect(pins[0], &video_->pin, nullptr);
    HRESULT a = play_.graph->ConnectDirect(pins[1], &audio_->pin, nullptr);
    for (IPin* p : pins) p->Release();
    ASSERT_EQ(S_OK, v);
    ASSERT_EQ(S_OK, a);
    ASSERT_EQ(S_OK, control_->PlayTitle(2, 0, nullptr));
    ASSERT_EQ(S_OK, play_.control->Run());
    ASSERT_TRUE(zrtest::WaitForProcessIdle(20000));
    ASSERT_EQ(DVD_DOMAIN_Title, Domain());
    ASSERT_FALSE(video_->Samples().empty());
  }
  void TearDown() override {
    video_->onBeginFlush = nullptr;
    video_->onStop = nullptr;
    play_.control->Stop();
    for (dstest::SinkFilter* sink : {video_, audio_}) {
      sink->ReleaseHeld();
      sink->Release();
    }
    DvdNavigatorTest::TearDown();
  }
  DVD_DOMAIN Domain() {
    DVD_DOMAIN domain{};
    EXPECT_EQ(S_OK, info_->GetCurrentDomain(&domain));
    return domain;
  }

  e2e::Playback play_;
  dstest::SinkFilter* video_ = new dstest::SinkFilter(MEDIATYPE_Video);
  dstest::SinkFilter* audio_ = new dstest::SinkFilter(MEDIATYPE_Audio);
};

// A command while the pins flush: the flushing peers refuse the samples, and the streaming
// thread stops there instead of reading on to the title's end, so the seek finds the title. (The
// flush waits until every other thread sleeps, giving a thread that reads on the time to reach
// the end.)
TEST_F(DvdNavigatorStall, ACommandsFlushDoesNotLetReadingRunOn) {
  video_->onBeginFlush = [&] {
    video_->ReleaseHeld();
    EXPECT_TRUE(zrtest::WaitForProcessIdle(20000));
    control_->Pause(TRUE);  // the place the command leaves stays put
  };
  DVD_HMSF_TIMECODE at{0, 0, 0, 15};
  ASSERT_EQ(S_OK, control_->PlayAtTime(&at, DVD_CMD_FLAG_Flush, nullptr));
  Where w = Location();
  EXPECT_EQ(2u, w.title);
  EXPECT_NEAR(0.6, w.seconds, 0.05);
  EXPECT_EQ(1, video_->flushes);
}

// The graph stops its filters downstream first: once the video sink has stopped and let go of a
// picture, the streaming thread's next picture is refused and it reads no further, so the
// navigator stays in the title where reading stalled.
TEST_F(DvdNavigatorStall, AGraphStopLeavesThePlaceWhereReadingStalled) {
  const Where before = Location();
  ASSERT_EQ(2u, before.title);
  video_->onStop = [&] {
    video_->ReleaseHeld(1);
    EXPECT_TRUE(zrtest::WaitForProcessIdle(20000));
  };
  ASSERT_EQ(S_OK, play_.control->Stop());
  EXPECT_EQ(DVD_DOMAIN_Title, Domain());
  Where after = Location();
  EXPECT_EQ(2u, after.title);
  EXPECT_NEAR(before.seconds, after.seconds, 0.5);  // at most the next unit of the disc
  EXPECT_LT(after.seconds, dvdtest::kTitleSeconds - 0.2);
}

// A disc with LPCM sound: the audio pin offers DVD LPCM, and the system decoder makes as much
// sound of it as ffmpeg does of the stream the disc was made of.
// Delivering titles only (a conversion), titles that play in a circle give each title once, on
// one time line, and the streams end where the first title is entered again.
TEST_F(DvdNavigatorTest, TitlesOnlyEndsWhereATitleComesAgain) {
  const std::string folder = dvdtest::MakeCircleDvdFolder(dir_.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  ASSERT_EQ(S_OK, control_->SetDVDDirectory(Wide(folder).c_str()));
  ASSERT_EQ(S_OK, control_->SetOption(DVD_ZrTitlesOnly, TRUE));
  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(S_OK, play.graph->Render(pins[0]));
  ASSERT_EQ(S_OK, play.graph->Render(pins[1]));
  for (IPin* p : pins) p->Release();
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  ASSERT_EQ(S_OK, play.control->Run());
  EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
  std::vector<e2e::Got> video = play.videoSamples.Take();
  EXPECT_EQ(60u, video.size());
  ASSERT_FALSE(video.empty());
  EXPECT_LT(video.front().start, e2e::Units(0.1));
  EXPECT_GT(video.back().start, e2e::Units(2.3));
  EXPECT_LT(video.back().start, e2e::Units(2.4));
  ULONG title = 0;
  DVD_PLAYBACK_LOCATION2 loc{};
  if (info_->GetCurrentLocation(&loc) == S_OK) title = loc.TitleNum;
  EXPECT_EQ(1u, title);
}

TEST_F(DvdNavigatorTest, DecodesLpcmSound) {
  std::string folder = dvdtest::MakeLpcmDvdFolder(dir_.path());
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(S_OK, control_->SetDVDDirectory(Wide(folder).c_str()));
  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> pins = fftest::Pins(nav_);
  AM_MEDIA_TYPE* mt = nullptr;
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(S_OK, pins[1]->EnumMediaTypes(&types));
  ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DVD_LPCM_AUDIO, mt->subtype));
  DeleteMediaType(mt);
  types->Release();
  ASSERT_EQ(S_OK, play.graph->Render(pins[1]));
  for (IPin* p : pins) p->Release();
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  ASSERT_EQ(S_OK, play.control->Run());
  EXPECT_EQ(EC_COMPLETE, play.WaitEnd());
  long bytes = 0;
  for (const e2e::Got& g : play.audioSamples.Take()) bytes += g.size;
  long samples = std::atol(fftest::Run("ffmpeg -nostdin -v quiet -i '" + dir_.path() +
                                       "/lpcm.mpg' -map 0:a:0 -f s16le -ac 1 - | wc -c").c_str()) / 2;
  WAVEFORMATEX w = play.AudioFormat();
  ASSERT_EQ(2, w.nChannels);
  EXPECT_GT(samples, 48000);
  EXPECT_NEAR(double(samples), double(bytes / 4), 48000 * 0.05);
}

// A disc with a subtitle (a white box put in by spumux): the DVD video decoder sends it on
// "Subpicture Out" as an AYUV picture in the disc's colours, opaque on the box and clear
// everywhere else, and a clear picture when its time is over.
// With `composing` false the subtitles are switched off through the navigator before the run: the
// decoder clears the picture once and sends no subtitle, unless it is a forced one, which shows
// even so.
void DvdNavigatorTest::PlaySubtitledTitle(bool composing, bool forced) {
  const std::string folder = dvdtest::MakeSubtitledDvdFolder(dir_.path(), forced);
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  ASSERT_EQ(S_OK, control_->SetDVDDirectory(Wide(folder).c_str()));

  e2e::Playback play;
  ASSERT_EQ(S_OK, play.graph->AddFilter(nav_, u"DVD"));
  std::vector<IPin*> navPins = fftest::Pins(nav_);
  ASSERT_EQ(3u, navPins.size());
  ASSERT_EQ(S_OK, play.graph->Render(navPins[1]));  // the sound to a grabber, unchecked
  for (IBaseFilter* r : play.Renderers()) {
    EXPECT_EQ(S_OK, play.Replace(r));
    r->Release();
  }
  IBaseFilter* decoder = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegDvdVideoDecoder, &decoder));
  auto* video = new dstest::SinkFilter(MEDIATYPE_Video);
  auto* sub = new dstest::SinkFilter(MEDIATYPE_Video);
  video->NonDelegatingAddRef();
  sub->NonDelegatingAddRef();
  struct Held {
    IBaseFilter* decoder;
    dstest::SinkFilter *video, *sub;
    ~Held() {
      video->NonDelegatingRelease();
      sub->NonDelegatingRelease();
      decoder->Release();
    }
  } held{decoder, video, sub};
  ASSERT_EQ(S_OK, play.graph->AddFilter(decoder, u"DVD video decoder"));
  video->subtype = MEDIASUBTYPE_YUY2;
  sub->keepBytes = true;
  ASSERT_EQ(S_OK, play.graph->AddFilter(video, u"video"));
  ASSERT_EQ(S_OK, play.graph->AddFilter(sub, u"subpictures"));
  std::vector<IPin*> decPins = fftest::Pins(decoder);
  ASSERT_EQ(5u, decPins.size());
  for (auto [pin, name] : {std::pair{decPins[3], u"Subpicture Out"}, std::pair{decPins[4], u"Line21 Out"}}) {
    PIN_INFO info{};
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    EXPECT_EQ(std::u16string(name), std::u16string(info.achName));
    if (info.pFilter) info.pFilter->Release();
  }
  // Nothing to send before the video's size is known.
  EXPECT_NE(S_OK, play.graph->ConnectDirect(decPins[3], &sub->pin, nullptr));
  ASSERT_EQ(S_OK, play.graph->ConnectDirect(navPins[0], decPins[0], nullptr));
  ASSERT_EQ(S_OK, play.graph->ConnectDirect(navPins[2], decPins[2], nullptr));
  ASSERT_EQ(S_OK, play.graph->ConnectDirect(decPins[1], &video->pin, nullptr));
  ASSERT_EQ(S_OK, play.graph->ConnectDirect(decPins[3], &sub->pin, nullptr));
  if (!composing) ASSERT_EQ(S_OK, control_->SetSubpictureState(FALSE, 0, nullptr));
  for (IPin* p : navPins) p->Release();
  for (IPin* p : decPins) p->Release();

  ASSERT_EQ(S_OK, control_->PlayTitle(1, 0, nullptr));
  ASSERT_EQ(S_OK, play.control->Run());
  EXPECT_TRUE(video->WaitEnd());
  EXPECT_TRUE(sub->WaitEnd());
  EXPECT_EQ(S_OK, play.control->Stop());

  std::vector<dstest::Received> pictures = sub->Samples();
  EXPECT_EQ(75u, video->Samples().size());
  const size_t bytes = 352 * 288 * 4;
  if (!composing) {
    // The picture cleared when the subtitles went off.
    ASSERT_GE(pictures.size(), 1u);
    EXPECT_FALSE(pictures[0].timed);
    EXPECT_EQ(std::vector<BYTE>(bytes, 0), pictures[0].bytes);
    pictures.erase(pictures.begin());
    if (!forced) {
      EXPECT_TRUE(pictures.empty());
      return;
    }
  }
  // Each with the time it is due at: the subtitle's start and end on the title's clock.
  ASSERT_EQ(2u, pictures.size());
  EXPECT_TRUE(pictures[0].timed);
  EXPECT_NEAR(double(pictures[0].start), e2e::Units(dvdtest::kBoxFrom), e2e::Units(0.04));
  EXPECT_NEAR(double(pictures[1].start), e2e::Units(dvdtest::kBoxTo), e2e::Units(0.04));
  ASSERT_EQ(bytes, pictures[0].bytes.size());
  int inside = 0, outside = 0;
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 352; ++x) {
      const BYTE* p = &pictures[0].bytes[(size_t(y) * 352 + x) * 4];
      if (x >= dvdtest::kBoxX && x < dvdtest::kBoxX + dvdtest::kBoxWidth && y >= dvdtest::kBoxY &&
          y < dvdtest::kBoxY + dvdtest::kBoxHeight) {
        inside += p[3] == 255;
        // White in the disc's table: high luma, no colour.
        ASSERT_GT(p[2], 200) << x << "," << y;
        ASSERT_NEAR(p[1], 128, 8);
        ASSERT_NEAR(p[0], 128, 8);
      } else {
        outside += p[3] != 0;
      }
    }
  EXPECT_EQ(dvdtest::kBoxWidth * dvdtest::kBoxHeight, inside);
  EXPECT_EQ(0, outside);
  // Then cleared.
  ASSERT_EQ(bytes, pictures[1].bytes.size());
  EXPECT_EQ(std::vector<BYTE>(bytes, 0), pictures[1].bytes);
}

TEST_F(DvdNavigatorTest, DecoderSendsTheSubpicturesInTheDiscsColours) { PlaySubtitledTitle(true, true); }

TEST_F(DvdNavigatorTest, DecoderComposesNoSubpictureWhileSwitchedOff) { PlaySubtitledTitle(false, false); }

TEST_F(DvdNavigatorTest, ForcedSubpicturesShowWhileSwitchedOff) { PlaySubtitledTitle(false, true); }

// Packs as the navigation library hands them out, and broken ones.
// The clock reference of an MPEG-2 pack header: '01', bits 32..30, marker, 29..15, marker,
// 14..0, marker, then the extension; MPEG-1 and short headers have none read.
TEST(DvdPack, ReadsThePacksClock) {
  auto header = [](int64_t scr) {
    const uint64_t v = uint64_t(scr);
    std::vector<uint8_t> p = {0, 0, 1, 0xBA};
    p.push_back(uint8_t(0x40 | ((v >> 27) & 0x38) | 0x04 | ((v >> 28) & 0x03)));
    p.push_back(uint8_t(v >> 20));
    p.push_back(uint8_t(((v >> 12) & 0xF8) | 0x04 | ((v >> 13) & 0x03)));
    p.push_back(uint8_t(v >> 5));
    p.push_back(uint8_t(((v & 0x1F) << 3) | 0x04 | 0x03));
    p.insert(p.end(), {0xFF, 0x01, 0x89, 0xC3, 0xF8});
    return p;
  };
  for (int64_t scr : {int64_t(0), int64_t(90000), int64_t(282345), (int64_t(1) << 33) - 1, int64_t(0x1A5A5A5A5)}) {
    const std::vector<uint8_t> p = header(scr);
    int64_t got = -1;
    ASSERT_TRUE(zrdvd::PackClock(p.data(), p.size(), &got)) << scr;
    EXPECT_EQ(scr, got);
    EXPECT_FALSE(zrdvd::PackClock(p.data(), 13, &got));
  }
  const uint8_t mpeg1[] = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1, 0, 0};
  int64_t got = 0;
  EXPECT_FALSE(zrdvd::PackClock(mpeg1, sizeof mpeg1, &got));
  const uint8_t video[] = {0, 0, 1, 0xE0, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
  EXPECT_FALSE(zrdvd::PackClock(video, sizeof video, &got));
}

TEST(DvdPack, SplitsPacksIntoPayloads) {
  // Pack header (MPEG-2, no stuffing), then the packets.
  auto pack = [](std::initializer_list<std::vector<uint8_t>> packets) {
    std::vector<uint8_t> p = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    for (const auto& q : packets) p.insert(p.end(), q.begin(), q.end());
    return p;
  };
  auto pes = [](uint8_t id, std::vector<uint8_t> body, bool pts) {
    std::vector<uint8_t> h = {0x80, uint8_t(pts ? 0x80 : 0), uint8_t(pts ? 5 : 0)};
    // PTS 90000 (one second): '0010', bits 32..30, marker, 29..15, marker, 14..0, marker.
    if (pts) h.insert(h.end(), {0x21, 0x00, 0x05, 0xBF, 0x21});
    h.insert(h.end(), body.begin(), body.end());
    std::vector<uint8_t> p = {0, 0, 1, id, uint8_t(h.size() >> 8), uint8_t(h.size())};
    p.insert(p.end(), h.begin(), h.end());
    return p;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    std::vector<std::pair<PackStream, int>> streams;  // kind and index of each payload
    size_t firstSize;
  };
  std::vector<uint8_t> padding = {0, 0, 1, 0xBE, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> truncated = pes(0xE0, {1, 2, 3}, false);
  truncated[5] += 10;  // longer than the pack
  const Case cases[] = {
      {"video with a time", pack({pes(0xE0, {0, 0, 1, 0xB3}, true)}), true, {{PackStream::Video, 0}}, 4},
      {"AC-3 stream 1 after padding", pack({padding, pes(0xBD, {0x81, 1, 0, 1, 0x0B, 0x77}, false)}), true,
       {{PackStream::Ac3, 1}}, 2},
      {"LPCM keeps its audio header", pack({pes(0xBD, {0xA0, 1, 0, 1, 0x00, 0x01, 0x80, 9, 9}, false)}), true,
       {{PackStream::Lpcm, 0}}, 5},
      {"subpicture 3", pack({pes(0xBD, {0x23, 7, 7}, false)}), true, {{PackStream::Subpicture, 3}}, 2},
      {"MPEG audio and video", pack({pes(0xC2, {0xFF, 0xFD}, true), pes(0xE0, {5}, false)}), true,
       {{PackStream::Mpeg, 2}, {PackStream::Video, 0}}, 2},
      {"navigation only", pack({pes(0xBF, {0, 1, 2}, false)}), true, {}, 0},
      {"packet past the end", pack({pes(0xE0, {1}, false), truncated}), false, {{PackStream::Video, 0}}, 1},
      {"no pack header", {0, 0, 1, 0xE0, 0, 0}, false, {}, 0},
      {"short", {0, 0, 1}, false, {}, 0},
      {"private stream without its byte", pack({pes(0xBD, {}, false)}), false, {}, 0},
      {"time flag without room", pack({{0, 0, 1, 0xE0, 0, 3, 0x80, 0x80, 0}}), false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackPayload> out;
    EXPECT_EQ(c.ok, zrdvd::ParsePack(c.bytes.data(), c.bytes.size(), &out));
    ASSERT_EQ(c.streams.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(c.streams[i].first, out[i].kind);
      EXPECT_EQ(c.streams[i].second, out[i].index);
    }
    if (!out.empty()) {
      EXPECT_EQ(c.firstSize, out[0].size);
    }
  }
  std::vector<PackPayload> out;
  std::vector<uint8_t> timed = pack({pes(0xE0, {1}, true)});
  ASSERT_TRUE(zrdvd::ParsePack(timed.data(), timed.size(), &out));
  ASSERT_EQ(1u, out.size());
  EXPECT_TRUE(out[0].hasPts);
  EXPECT_EQ(90000, out[0].pts);
  // Where the first audio frame starts: the private stream's first access unit pointer (counted
  // from its own last byte), the first valid MPEG audio header of a timed packet; else unknown.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t unit;
  } units[] = {
      {"AC-3 pointer", pack({pes(0xBD, {0x80, 1, 0, 3, 0xAA, 0xBB, 0x0B, 0x77}, true)}), 2},
      {"AC-3 without a frame", pack({pes(0xBD, {0x80, 0, 0, 0, 0xAA, 0xBB}, true)}), -1},
      {"AC-3 pointer past the payload", pack({pes(0xBD, {0x80, 1, 0, 9, 0xAA, 0xBB}, true)}), -1},
      {"MPEG audio after a false sync", pack({pes(0xC0, {0x12, 0xFF, 0xFD, 0xF4, 0, 0xFF, 0xFD, 0x84, 0, 0, 0}, true)}),
       5},
      {"MPEG audio without a time", pack({pes(0xC0, {0xFF, 0xFD, 0x84, 0, 0, 0}, false)}), -1},
  };
  for (const auto& u : units) {
    SCOPED_TRACE(u.what);
    out.clear();
    ASSERT_TRUE(zrdvd::ParsePack(u.bytes.data(), u.bytes.size(), &out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(u.unit, out[0].unit);
  }
  int w = 0, h = 0;
  const uint8_t seq[] = {9, 0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13};
  EXPECT_TRUE(zrdvd::FindSequenceSize(seq, sizeof seq, &w, &h));
  EXPECT_EQ(352, w);
  EXPECT_EQ(288, h);
  EXPECT_FALSE(zrdvd::FindSequenceSize(seq, 6, &w, &h));
}


// A payload's time belongs to the first frame that starts in it, whatever the cut of the stream
// into payloads: an elementary AC-3 and MPEG audio stream made by ffmpeg, cut into payloads of
// several sizes, against the frames' places as ffprobe finds them. With the place of the first
// frame given (a private stream's first access unit pointer, an MPEG audio header) a payload
// that starts within a frame, as after a jump, times that frame, and the tail before it goes.
TEST(DvdPack, EachTimeGoesToTheFrameThatStartsInItsPayload) {
  zrtest::TempDir dir;
  struct Stream {
    const char* name;
    const char* codec;
    int id;
  } const streams[] = {{"AC-3", "ac3", zrdvd::CodecOfStream(PackStream::Ac3)},
                       {"MPEG audio", "mp2", zrdvd::CodecOfStream(PackStream::Mpeg)}};
  for (const Stream& st : streams) {
    SCOPED_TRACE(st.name);
    const std::string path = dir.file(std::string("tone.") + st.codec);
    ASSERT_NE(std::string::npos, fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate="
                                             "48000:duration=2 -c:a " + std::string(st.codec) + " -b:a 192k -f " +
                                             st.codec + " '" + path + "' && echo ok").find("ok"));
    const std::string bytes = fftest::ReadFile(path);
    std::vector<size_t> starts;  // where ffprobe finds each frame
    std::istringstream probe(fftest::Run("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + path + "'"));
    for (std::string line; std::getline(probe, line);)
      if (!line.empty()) starts.push_back(size_t(std::atoll(line.c_str())));
    ASSERT_GT(starts.size(), 60u);
    // 90 kHz: AC-3 frames of 1536 samples, MPEG audio frames of 1152.
    const int64_t first = 900000, frame = st.codec[1] == 'c' ? 2880 : 2160;
    // The cut sizes: whole packs, a frame and a byte, a few bytes.
    for (size_t cut : {size_t(2015), size_t(769), size_t(577), size_t(1000), size_t(7)}) {
      for (size_t from : {size_t(0), starts[3] + 100}) {
        for (bool pointer : {false, true}) {
          if (from && !pointer) continue;  // a jump into a frame needs the pointer
          SCOPED_TRACE("cut " + std::to_string(cut) + " from " + std::to_string(from) + (pointer ? " pointer" : ""));
          zrdvd::FrameSplitter splitter;
          splitter.Reset(st.id);
          std::map<size_t, int64_t> due;  // where each payload's first frame starts: its time
          size_t next = 0, placed = 0, timed = 0;
          while (next < starts.size() && starts[next] < from) ++next;
          const size_t firstWhole = next, whole = starts.size() - next;
          size_t at = from;  // where the next frame given out starts
          auto take = [&](const uint8_t* data, size_t size, int64_t t) {
            // Where the frame lies: right after the last one, or past a tail left out.
            size_t pos = at;
            while (pos + size <= bytes.size() && std::memcmp(bytes.data() + pos, data, size) != 0) ++pos;
            EXPECT_LE(pos + size, bytes.size());
            EXPECT_TRUE(pos == at || pos == starts[firstWhole]) << "frame at " << pos;
            const auto it = due.find(pos);
            EXPECT_EQ(it != due.end() ? it->second : zrdvd::FrameSplitter::kNoTime, t) << "frame at " << pos;
            placed += std::binary_search(starts.begin(), starts.end(), pos);
            timed += t != zrdvd::FrameSplitter::kNoTime;
            at = pos + size;
            return 0;
          };
          for (size_t p = from; p < bytes.size(); p += cut) {
            const size_t n = std::min(cut, bytes.size() - p);
            int64_t pts = zrdvd::FrameSplitter::kNoTime, unit = -1;
            if (next < starts.size() && starts[next] < p + n) {
              pts = first + int64_t(next) * frame;
              due[starts[next]] = pts;
              if (pointer) unit = int64_t(starts[next] - p);
              while (next < starts.size() && starts[next] < p + n) ++next;
            }
            splitter.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + p, n, pts, take, unit);
          }
          splitter.Feed(nullptr, 0, zrdvd::FrameSplitter::kNoTime, take);
          EXPECT_EQ(bytes.size(), at);
          // Every frame is given out on its own, each due time on its frame.
          EXPECT_EQ(whole, placed);
          EXPECT_EQ(due.size(), timed);
        }
      }
    }
  }
}

}  // namespace
