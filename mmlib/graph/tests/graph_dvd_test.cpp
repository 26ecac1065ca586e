// DVD graphs of the graph builder: the system navigator over a folder made by dvdauthor,
// decoded by the system decoders (compared with ffprobe's view of the titles), title and chapter
// navigation and positions through the builder; the time-code arithmetic against a stand-in
// navigator.
#include <gtest/gtest.h>

#include <evcode.h>
#include <qedit.h>
#include <zr_sysfilters.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>

#include "dvd_disc.h"
#include "dvd_test_filters.h"
#include "graph/internal_filters.h"
#include "graph_test_support.h"
#include "null_dest_test_filter.h"

namespace graphtest {
namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// Counts what passes a Sample Grabber.
class SampleCounter final : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample* s) override {
    ++samples;
    bytes += s->GetActualDataLength();
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }
  std::atomic<int> samples{0};
  std::atomic<long> bytes{0};
};

CLSID ClassOfPinOwner(IPin* pin) {
  CLSID clsid = GUID_NULL;
  PIN_INFO info{};
  if (pin && SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) {
    info.pFilter->GetClassID(&clsid);
    info.pFilter->Release();
  }
  return clsid;
}

class DvdGraph : public GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    static zrtest::TempDir dir;
    Folder() = dvdtest::MakeDvdFolder(dir.path());
  }
  void SetUp() override {
    GraphTest::SetUp();
    GetInternalFilterCreators().nullDest = TestNullDest::CreateInstance;
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  void TearDown() override {
    GraphTest::TearDown();
    GetInternalFilterCreators().nullDest = nullptr;
  }

  // The system navigator on the test folder, added through the source selection.
  CGraphRef<IBaseFilter> AddNavigator() {
    CGraphRef<IBaseFilter> nav;
    EXPECT_FALSE(Folder().empty()) << "ffmpeg or dvdauthor failed";
    EXPECT_EQ(S_OK, builder_->AddSourceFilter(Wide(Folder() + "/VIDEO_TS.IFO").c_str(), u"DVD", nav.put()));
    return nav;
  }

  // A stand-in navigator of the class in the graph.
  FakeNavigator* AddFake(REFCLSID clsid = GUID_NULL) {
    auto* fake = new FakeNavigator(clsid);
    fake->AddRef();
    EXPECT_EQ(S_OK, builder_->AddFilter(fake, u"Fake navigator"));
    fake->Release();  // the graph holds it
    return fake;
  }
};

TEST_F(DvdGraph, SystemDecodersDecodeTheDisc) {
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  std::string log = Folder() + "/../graph.log";
  ASSERT_EQ(S_OK, builder_->OpenLogFile(Wide(log).c_str(), zrmmLogFile_GraphBuilder));

  // No decoder pair of the table is installed: the generic decoders (the system ones) serve.
  CGraphRef<IPin> video, audio;
  ASSERT_EQ(S_OK, builder_->CreateDVDStreams(nav.get(), video.put(), nullptr, audio.put(), TRUE, nullptr));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegVideoDecoder, ClassOfPinOwner(video.get())));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegAudioDecoder, ClassOfPinOwner(audio.get())));
  builder_->CloseLogFile();
  std::ifstream in(log, std::ios::binary);
  std::string text, bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char c : bytes)
    if (c) text.push_back(c);  // the log's 16-bit characters, ASCII here
  EXPECT_NE(std::string::npos, text.find("CreateGenericDecoders returned 0x00000000"));

  // Title 2 played to the end through null renderers: its pictures and sound, as ffprobe sees
  // the stream it was made of.
  SampleCounter videoCount, audioCount;
  for (auto [pin, counter] : {std::pair{video.get(), &videoCount}, std::pair{audio.get(), &audioCount}}) {
    CGraphRef<IBaseFilter> grabber = CreateFilter(CLSID_SampleGrabber), out = CreateFilter(CLSID_NullRenderer);
    ASSERT_TRUE(grabber && out);
    ASSERT_EQ(S_OK, builder_->AddFilter(grabber.get(), nullptr));
    ASSERT_EQ(S_OK, builder_->AddFilter(out.get(), nullptr));
    grabber.query<ISampleGrabber>()->SetCallback(counter, 0);
    ASSERT_EQ(S_OK, builder_->ConnectFilters(pin, nullptr, nullptr, grabber.get(), FALSE));
    ASSERT_EQ(S_OK, builder_->ConnectFilters(grabber.get(), nullptr, nullptr, out.get(), FALSE));
  }
  RunWithoutClock();
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(2));
  ASSERT_EQ(S_OK, builder_->PlayGraph());
  LONG code = 0;
  EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(20000, &code, nullptr));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(S_OK, builder_->StopGraph());
  std::string t2 = Folder() + "/../../t2.mpg";
  int frames = std::atoi(fftest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + t2 + "'").c_str());
  long samples = std::atol(fftest::Run("ffmpeg -nostdin -v error -i '" + t2 +
                                       "' -map 0:a:0 -f s16le -ac 1 - | wc -c").c_str()) / 2;
  EXPECT_GT(frames, 50);
  EXPECT_EQ(frames, videoCount.samples);
  // 16-bit stereo from the decoder: within one AC-3 frame of ffmpeg's count.
  EXPECT_NEAR(double(samples), double(audioCount.bytes / 4), 1536.0);
}

TEST_F(DvdGraph, PlaybackAsksForClosedCaptionsTheSystemDecodersDoNotHave) {
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  int before = FilterCount();
  CGraphRef<IPin> video, caption, audio;
  EXPECT_TRUE(FAILED(builder_->CreateDVDStreams(nav.get(), video.put(), caption.put(), audio.put(), FALSE, nullptr)));
  EXPECT_FALSE(video);
  EXPECT_EQ(before, FilterCount());  // the decoders left again
}

TEST_F(DvdGraph, NavigatesThroughTheBuilder) {
  CGraphRef<IBaseFilter> nav = AddNavigator();
  ASSERT_TRUE(nav);
  CGraphRef<IDvdControl2> control = nav.query<IDvdControl2>();
  ULONG title = 0, chapter = 0;
  GraphPositionInfo pos{};
  LONGLONG frame = 0;
  ASSERT_EQ(S_OK, builder_->DvdPlayTitle(2));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, title);
  EXPECT_EQ(1u, chapter);
  ASSERT_EQ(S_OK, control->PlayChapter(3, 0, nullptr));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(3u, chapter);
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&pos));
  EXPECT_NEAR(1.6, pos.position, 0.25);  // chapters start on a group of pictures
  EXPECT_EQ(S_OK, builder_->GetCurrentFrame(&frame));
  EXPECT_NEAR(40, frame, 6);
  pos.duration = -1;
  EXPECT_EQ(S_OK, builder_->GetMediaDuration(&pos));
  EXPECT_NEAR(dvdtest::kTitleSeconds, pos.duration, 0.1);
  // Next and previous chapters, and seeking by frame.
  ASSERT_EQ(S_OK, control->PlayPrevChapter(0, nullptr));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, chapter);
  ASSERT_EQ(S_OK, control->PlayNextChapter(0, nullptr));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(3u, chapter);
  ASSERT_EQ(S_OK, builder_->SetCurrentFrame(25));
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentLocation(&title, &chapter));
  EXPECT_EQ(2u, chapter);
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&pos));
  EXPECT_NEAR(1.0, pos.position, 0.05);

  DVD_DOMAIN domain{};
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentDomain(&domain));
  EXPECT_EQ(DVD_DOMAIN_Title, domain);
  ULONG button = 7, uops = 0;
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentButton(&button));
  EXPECT_EQ(0u, button);
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentUOPS(&uops));
  EXPECT_EQ(E_POINTER, builder_->DvdGetCurrentUOPS(nullptr));
  EXPECT_EQ(E_POINTER, builder_->DvdGetCurrentLocation(nullptr, &chapter));
  EXPECT_EQ(S_OK, builder_->CheckDvdDirectory());
  // A position in seconds plays from there and leaves the graph stopped as it was.
  EXPECT_EQ(S_OK, builder_->SetMediaPosition(2.0, FALSE));
  OAFilterState state = State_Running;
  EXPECT_EQ(S_OK, builder_->GetState(1000, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(DvdGraph, WithoutNavigatorTheWrappersFindNone) {
  ULONG title, chapter, value;
  GraphPositionInfo pos{};
  LONGLONG frame;
  DVD_DOMAIN domain;
  const HRESULT results[] = {builder_->DvdActivateButton(),
                             builder_->DvdPlayTitle(1),
                             builder_->DvdStillOff(),
                             builder_->DvdGetCurrentDomain(&domain),
                             builder_->DvdGetCurrentLocation(&title, &chapter),
                             builder_->DvdGetCurrentButton(&value),
                             builder_->DvdGetCurrentUOPS(&value),
                             builder_->CheckDvdDirectory(),
                             builder_->DvdGetCurrentPosition(&pos),
                             builder_->DvdGetDuration(&pos),
                             builder_->DvdGetCurrentFrame(&frame),
                             builder_->SetCloseCaptioning(TRUE),
                             builder_->DvdPause(),
                             builder_->DvdPlay(),
                             builder_->DvdStop(),
                             builder_->DvdSeekToFrame(1),
                             builder_->SetDvdPosition(1.0)};
  for (HRESULT hr : results) EXPECT_EQ(E_NOINTERFACE, hr);
  EXPECT_EQ(S_FALSE, builder_->IsOwnDvdSource(nullptr));
  // Without a navigator the graph itself runs and stops.
  EXPECT_EQ(S_OK, builder_->PlayGraph());
  EXPECT_EQ(S_OK, builder_->StopGraph());
}

// Time codes of each rate flag, both ways.
TEST_F(DvdGraph, TimeCodeArithmetic) {
  struct Case {
    const char* what;
    ULONG flags;
    DVD_HMSF_TIMECODE at;
    double seconds;       // the position the builder reports
    LONGLONG frame;       // the frame it reports (-1: E_NOTIMPL)
    LONGLONG seekFrame;   // a frame to seek to
    const char* seekTo;   // the time code of that seek
  };
  const Case cases[] = {
      {"25 fps", DVD_TC_FLAG_25fps, {0, 1, 23, 12}, 83.48, 83 * 25 + 12, 2097, "0:1:23:22 0"},
      {"30 fps", DVD_TC_FLAG_30fps, {1, 0, 0, 15}, 3600.5, 3600 * 30 + 15, 95, "0:0:3:5 0"},
      {"29.97 fps", DVD_TC_FLAG_DropFrame, {0, 0, 10, 0}, 10.0, 299, 2997, "0:1:40:0 0"},
      {"no rate", 0, {0, 0, 10, 5}, 10.0, -1, 10, ""},
  };
  FakeNavigator* fake = AddFake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake->dvd.calls.clear();
    fake->dvd.location.TimeCode = c.at;
    fake->dvd.location.TimeCodeFlags = c.flags;
    fake->dvd.total = c.at;
    fake->dvd.totalFlags = c.flags;
    GraphPositionInfo pos{};
    EXPECT_EQ(S_OK, builder_->DvdGetCurrentPosition(&pos));
    EXPECT_NEAR(c.seconds, pos.position, 0.01);
    EXPECT_EQ(S_OK, builder_->DvdGetDuration(&pos));
    EXPECT_NEAR(c.seconds, pos.duration, 0.01);
    LONGLONG frame = 0;
    EXPECT_EQ(c.frame < 0 ? E_NOTIMPL : S_OK, builder_->DvdGetCurrentFrame(&frame));
    if (c.frame >= 0) {
      EXPECT_EQ(c.frame, frame);
    }
    EXPECT_EQ(c.frame < 0 ? E_NOTIMPL : S_OK, builder_->DvdSeekToFrame(c.seekFrame));
    if (*c.seekTo) {
      ASSERT_EQ(1u, fake->dvd.calls.size());
      EXPECT_EQ(std::string("PlayAtTime ") + c.seekTo, fake->dvd.calls[0]);
    }
  }
}

TEST_F(DvdGraph, SetPositionPlaysThereAndRestoresTheState) {
  FakeNavigator* fake = AddFake();
  fake->dvd.totalFlags = DVD_TC_FLAG_25fps;
  EXPECT_EQ(S_OK, builder_->SetDvdPosition(83.5));
  // Stopped before: played (navigator resumed), seeking with flush and block, stopped again.
  const std::vector<std::string> stopped = {"Pause 0", "PlayAtTime 0:1:23:12 5", "Pause 0"};
  EXPECT_EQ(stopped, fake->dvd.calls);
  OAFilterState state = State_Running;
  EXPECT_EQ(S_OK, builder_->GetState(1000, &state));
  EXPECT_EQ(State_Stopped, state);
  fake->dvd.calls.clear();
  ASSERT_EQ(S_OK, builder_->Pause());
  EXPECT_EQ(S_OK, builder_->SetDvdPosition(1.04));
  const std::vector<std::string> paused = {"Pause 0", "PlayAtTime 0:0:1:1 5", "Pause 1"};
  EXPECT_EQ(paused, fake->dvd.calls);
  EXPECT_EQ(S_OK, builder_->GetState(1000, &state));
  EXPECT_EQ(State_Paused, state);
  // The graph's pause, play and stop go through the navigator.
  fake->dvd.calls.clear();
  EXPECT_EQ(S_OK, builder_->PlayGraph());
  EXPECT_EQ(S_OK, builder_->PauseGraph());
  EXPECT_EQ(S_OK, builder_->StopGraph());
  const std::vector<std::string> control = {"Pause 0", "Pause 1", "Pause 0"};
  EXPECT_EQ(control, fake->dvd.calls);
  // The other wrappers pass the navigator's answers on.
  ULONG button = 0, uops = 0;
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentButton(&button));
  EXPECT_EQ(2u, button);
  EXPECT_EQ(S_OK, builder_->DvdGetCurrentUOPS(&uops));
  EXPECT_EQ(ULONG(UOP_FLAG_Play_Backwards), uops);
  EXPECT_EQ(S_OK, builder_->CheckDvdDirectory());
  fake->dvd.directory = u"/nothing/here";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), builder_->CheckDvdDirectory());
}

}  // namespace
}  // namespace graphtest
