// The WM ASF Writer filter in a graph: a decoded clip written with a profile, unconnected inputs
// dropped, and a file that cannot be written failing the run.
#include <dshowasf.h>

#include "e2e_support.h"
#include "wm_test_support.h"
#include "win32/text.h"
#include "zr_test.h"

namespace {

using wmtest::Ptr;

// One registry with the system filters for the whole suite.
class AsfWriterTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share one registration and must not
  // leave changes in it that a later test would trip over.
  static void SetUpTestSuite() { dshowtest::RegisterForSuite(registry_, mapperCookie_); }
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(registry_, mapperCookie_); }
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
  // GoogleTest builds a new fixture object for each test, so files such as tone.wav, used by two
  // tests, do not collide.
  zrtest::TempDir dir_;

  // Source clip -> WM ASF Writer through RenderFile (which takes filters already in the graph
  // first); runs to completion. The result of the run (S_OK when EC_COMPLETE came).
  HRESULT Convert(const std::string& clip, const std::string& out, const GUID& profile, LONG* code) {
    Ptr<IGraphBuilder> graph;
    HRESULT hr = dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) return hr;
    Ptr<IBaseFilter> writer;
    hr = CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&writer));
    if (FAILED(hr)) return hr;
    Ptr<IConfigAsfWriter> config;
    writer->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config));
    // The profile comes first because the writer's input pins follow from its streams, and
    // RenderFile needs those pins to connect to.
    hr = config->ConfigureFilterUsingProfileGuid(profile);
    if (FAILED(hr)) return hr;
    Ptr<IFileSinkFilter> sink;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    std::u16string name = win32::Utf8ToUtf16(out);
    hr = sink->SetFileName(reinterpret_cast<LPCOLESTR>(name.c_str()), nullptr);
    if (FAILED(hr)) return hr;
    // Must precede RenderFile: a writer not yet in the graph would not be tried, and the clip
    // would go to ordinary renderers.
    hr = graph->AddFilter(writer, u"WM ASF Writer");
    if (FAILED(hr)) return hr;
    std::u16string src = win32::Utf8ToUtf16(clip);
    hr = graph->RenderFile(reinterpret_cast<LPCWSTR>(src.c_str()), nullptr);
    if (FAILED(hr)) return hr;
    Ptr<IMediaFilter> mf;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    // Without a clock the graph runs as fast as the data can be processed instead of in real time.
    // It is set while the graph is still stopped.
    mf->SetSyncSource(nullptr);
    Ptr<IMediaControl> control;
    Ptr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    // Run may return S_FALSE while filters are still changing state; FAILED lets that through, and
    // the wait below covers the rest.
    hr = control->Run();
    if (FAILED(hr)) return hr;
    // The only place that passes code on to be written: after any earlier return it keeps the
    // caller's value. If the guard time runs out, hr is a failure, so a hung graph fails the test
    // instead of blocking it.
    hr = events->WaitForCompletion(zrtest::kHangGuardMs, code);
    // Stops the graph after a timeout too; hr still holds the result of the wait.
    control->Stop();
    return hr;
  }
};

TEST_F(AsfWriterTest, WritesTheProfilesStreamsFromADecodedClip) {
  std::string clip = dir_.file("clip.mp4");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v libx264 -preset ultrafast -c:a aac", true, true, 1.0));
  std::string out = dir_.file("out.wmv");
  LONG code = 0;
  ASSERT_EQ(S_OK, Convert(clip, out, WMProfile_V80_256Video, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  std::string probe = wmtest::Probe(out);
  // The string spans line breaks, so the three fields must stand together in this order, which
  // ties the rate and channel count to the wmav2 stream.
  EXPECT_NE(std::string::npos, probe.find("codec_name=wmav2\nsample_rate=44100\nchannels=2")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=wmv2\nwidth=320\nheight=240")) << probe;
  EXPECT_NEAR(1.0, wmtest::ProbeDuration(out), 0.1) << probe;
  // One second of video with 25 frames means 25 frames per second, with none lost at the start or
  // in the final drain.
  EXPECT_EQ(25, wmtest::ProbeFrames(out));
}

TEST_F(AsfWriterTest, AudioOnlyClipDropsTheVideoStream) {
  std::string clip = dir_.file("tone.wav");
  ASSERT_TRUE(e2e::MakeClip(clip, "", false, true, 1.0));
  std::string out = dir_.file("tone.wma");
  LONG code = 0;
  // Uses the same profile as the test above, so the missing video stream comes from the clip and
  // not from the profile.
  ASSERT_EQ(S_OK, Convert(clip, out, WMProfile_V80_256Video, &code));
  std::string probe = wmtest::Probe(out);
  EXPECT_NE(std::string::npos, probe.find("codec_name=wmav2")) << probe;
  EXPECT_EQ(std::string::npos, probe.find("wmv2")) << probe;
  EXPECT_NEAR(1.0, wmtest::ProbeDuration(out), 0.1) << probe;
}

TEST_F(AsfWriterTest, ProfileIdsAndAFileThatCannotBeWritten) {
  Ptr<IBaseFilter> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&writer)));
  Ptr<IConfigAsfWriter> config;
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config)));
  EXPECT_EQ(E_INVALIDARG, config->ConfigureFilterUsingProfileGuid(GUID_NULL));
  // Sets the profile by index and reads it back, so the id has to survive the round trip.
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfileId(3));
  DWORD id = 0;
  ASSERT_EQ(S_OK, config->GetCurrentProfileId(&id));
  EXPECT_EQ(3u, id);
  // A profile that is no system profile has no id.
  Ptr<IWMProfileManager> mgr;
  ASSERT_EQ(S_OK, WMCreateProfileManager(&mgr));
  Ptr<IWMProfile> empty;
  ASSERT_EQ(S_OK, mgr->CreateEmptyProfile(WMT_VER_9_0, &empty));
  Ptr<IWMStreamConfig> sc;
  ASSERT_EQ(S_OK, empty->CreateNewStream(MEDIATYPE_Audio, &sc));
  Ptr<IWMCodecInfo> info;
  ASSERT_EQ(S_OK, mgr->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&info)));
  Ptr<IWMStreamConfig> fmt;
  ASSERT_EQ(S_OK, info->GetCodecFormat(MEDIATYPE_Audio, 0, 3, &fmt));
  // The format from the codec list gets a stream number before AddStream; valid ASF numbers start
  // at 1.
  ASSERT_EQ(S_OK, fmt->SetStreamNumber(1));
  ASSERT_EQ(S_OK, empty->AddStream(fmt));
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfile(empty));
  // id still holds 3 from the earlier call, so the check below also proves that this call writes
  // it.
  ASSERT_EQ(S_OK, config->GetCurrentProfileId(&id));
  EXPECT_EQ(DWORD(-1), id);
  Ptr<IEnumPins> pins;
  ASSERT_EQ(S_OK, writer->EnumPins(&pins));
  Ptr<IPin> pin;
  ULONG got = 0;
  // S_OK from Next means the full count asked for, here one pin, was delivered; the profile's
  // single audio stream provides it.
  ASSERT_EQ(S_OK, pins->Next(1, &pin, &got));
  LPWSTR pinName = nullptr;
  ASSERT_EQ(S_OK, pin->QueryId(&pinName));
  EXPECT_EQ(u"Audio", std::u16string(reinterpret_cast<const char16_t*>(pinName)));
  // QueryId hands over a string allocated for the caller, who must free it once the comparison is
  // done.
  CoTaskMemFree(pinName);

  // A disk that is full: the run does not start, and nothing says it completed.
  std::string clip = dir_.file("tone.wav");
  ASSERT_TRUE(e2e::MakeClip(clip, "", false, true, 0.5));
  LONG code = 0;
  // On Linux /dev/full opens normally but every write to it fails with "no space left", so the
  // error arises in writing and not in finding the file. Convert returns it before the wait, which
  // leaves code at 0.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), Convert(clip, "/dev/full", WMProfile_V80_128StereoAudio, &code));
  EXPECT_NE(EC_COMPLETE, code);
}

}  // namespace
