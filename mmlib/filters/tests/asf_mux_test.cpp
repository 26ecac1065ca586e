// The ASF multiplexers in real graphs: decoded streams encoded by a profile, compressed streams
// stored as they are, an input that ends early, a disk that fills up, and a profile set on
// connected inputs.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "filters/asf_mux.h"
#include "wm_test_support.h"
#include "win32/text.h"
#include "zr_test.h"

namespace {

using wmtest::Ptr;

class AsfMuxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dshowtest::RegisterForSuite(registry_, mapperCookie_); }
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(registry_, mapperCookie_); }
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;

  // clip -> (RenderFile into the multiplexer already in the graph) -> File Writer(out); runs to
  // the end. The event code that ended the run; *kept holds the stopped graph when asked for.
  LONG Run(LPFNNewCOMObject create, const std::string& clip, const std::string& out, IConfigAsfWriter** config = nullptr,
           IGraphBuilder** kept = nullptr) {
    Ptr<IGraphBuilder> graph;
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    HRESULT hr = S_OK;
    CUnknown* obj = create(nullptr, &hr);
    EXPECT_EQ(S_OK, hr);
    Ptr<IBaseFilter> mux;
    EXPECT_EQ(S_OK, obj->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&mux)));
    EXPECT_EQ(S_OK, graph->AddFilter(mux, u"ASF"));
    if (config) mux->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(config));
    // The multiplexer's output goes to the writer first: RenderFile then finds its inputs free and
    // its output taken.
    Ptr<IBaseFilter> writer;
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FileWriter, IID_IBaseFilter, reinterpret_cast<void**>(&writer)));
    Ptr<IFileSinkFilter> sink;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    std::u16string name = win32::Utf8ToUtf16(out);
    EXPECT_EQ(S_OK, sink->SetFileName(reinterpret_cast<LPCOLESTR>(name.c_str()), nullptr));
    EXPECT_EQ(S_OK, graph->AddFilter(writer, u"Writer"));
    // The multiplexer's output (its last pin) into the writer.
    Ptr<IEnumPins> pins;
    mux->EnumPins(&pins);
    IPin* pin = nullptr;
    IPin* last = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK) {
      if (last) last->Release();
      last = pin;
    }
    Ptr<IEnumPins> wpins;
    writer->EnumPins(&wpins);
    Ptr<IPin> in;
    wpins->Next(1, &in, &got);
    EXPECT_EQ(S_OK, graph->ConnectDirect(last, in, nullptr));
    last->Release();
    std::u16string src = win32::Utf8ToUtf16(clip);
    hr = graph->RenderFile(reinterpret_cast<LPCWSTR>(src.c_str()), nullptr);
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    Ptr<IMediaFilter> mf;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    Ptr<IMediaControl> control;
    Ptr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    LONG code = 0;
    hr = control->Run();
    EXPECT_EQ(S_OK, hr) << std::hex << hr;
    if (SUCCEEDED(hr)) {
      hr = events->WaitForCompletion(zrtest::kHangGuardMs, &code);
      EXPECT_EQ(S_OK, hr) << std::hex << hr;
    }
    control->Stop();
    if (kept) {
      *kept = graph;
      graph->AddRef();
    }
    return code;
  }
  zrtest::TempDir dir_;
};

TEST_F(AsfMuxTest, EncodesDecodedStreamsByTheProfile) {
  std::string clip = dir_.file("clip.mp4");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v libx264 -preset ultrafast -c:a aac", true, true, 1.0));
  std::string out = dir_.file("out.wmv");
  Ptr<IConfigAsfWriter> config;
  EXPECT_EQ(EC_COMPLETE, Run(CreateASFMuxFilter, clip, out, &config));
  GUID id = GUID_NULL;
  config->GetCurrentProfileGuid(&id);
  EXPECT_EQ(WMProfile_V80_256Video, id);
  std::string probe = wmtest::Probe(out);
  EXPECT_NE(std::string::npos, probe.find("codec_name=wmav2")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=wmv2\nwidth=320\nheight=240")) << probe;
  EXPECT_NEAR(1.0, wmtest::ProbeDuration(out), 0.1) << probe;
  EXPECT_EQ(25, wmtest::ProbeFrames(out));
}

// A profile set while the inputs are connected makes new inputs; the old ones' connections are
// broken through the graph, outside the multiplexer's lock.
TEST_F(AsfMuxTest, AProfileSetOnConnectedInputsDisconnectsThem) {
  std::string clip = dir_.file("clip.mp4");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v libx264 -preset ultrafast -c:a aac", true, true, 0.4));
  Ptr<IConfigAsfWriter> config;
  Ptr<IGraphBuilder> graph;
  ASSERT_EQ(EC_COMPLETE, Run(CreateASFMuxFilter, clip, dir_.file("out.wmv"), &config, &graph));
  Ptr<IBaseFilter> mux;
  ASSERT_EQ(S_OK, config->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&mux)));
  // The upstream pins that fed it.
  std::vector<IPin*> before = fftest::Pins(mux), upstream;
  for (IPin* p : before) {
    PIN_DIRECTION dir;
    p->QueryDirection(&dir);
    IPin* peer = nullptr;
    if (dir == PINDIR_INPUT && p->ConnectedTo(&peer) == S_OK) upstream.push_back(peer);
    p->Release();
  }
  ASSERT_EQ(2u, upstream.size());

  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfileGuid(WMProfile_V80_256Video));
  for (IPin* peer : upstream) {
    IPin* now = nullptr;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, peer->ConnectedTo(&now));
    peer->Release();
  }
  std::vector<IPin*> after = fftest::Pins(mux);
  EXPECT_EQ(before.size(), after.size());
  for (IPin* p : after) {
    PIN_DIRECTION dir;
    p->QueryDirection(&dir);
    IPin* peer = nullptr;
    if (dir == PINDIR_INPUT) {
      EXPECT_EQ(VFW_E_NOT_CONNECTED, p->ConnectedTo(&peer));
    }
    p->Release();
  }
}

TEST_F(AsfMuxTest, RawVariantStoresCompressedStreams) {
  std::string clip = dir_.file("clip.avi");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v mpeg4 -vtag XVID -c:a libmp3lame", true, true, 1.0));
  std::string out = dir_.file("out.asf");
  EXPECT_EQ(EC_COMPLETE, Run(CreateRawASFMuxFilter, clip, out));
  std::string probe = wmtest::Probe(out);
  EXPECT_NE(std::string::npos, probe.find("codec_name=mp3")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=mpeg4\nwidth=176\nheight=144")) << probe;
  EXPECT_EQ(25, wmtest::ProbeFrames(out));
  // The raw variant has no profile of its own.
  HRESULT hr = S_OK;
  CUnknown* obj = CreateRawASFMuxFilter(nullptr, &hr);
  Ptr<IConfigAsfWriter> config;
  ASSERT_EQ(S_OK, obj->NonDelegatingQueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config)));
  EXPECT_EQ(E_NOTIMPL, config->ConfigureFilterUsingProfileGuid(WMProfile_V80_256Video));
  BOOL raw = FALSE;
  Ptr<IzrmmAsfMux> mux;
  ASSERT_EQ(S_OK, config->QueryInterface(IID_IzrmmAsfMux, reinterpret_cast<void**>(&mux)));
  mux->IsRaw(&raw);
  EXPECT_TRUE(raw);
}

// Audio that ends after a fifth of the video: the video goes on to its end (an ended input holds
// nobody back, and the inputs' queues are bounded).
TEST_F(AsfMuxTest, AnInputThatEndsEarlyDoesNotHoldTheOthers) {
  std::string clip = dir_.file("short_audio.mp4");
  ASSERT_NE(std::string::npos,
            wmtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=2 -f lavfi -i "
                        "sine=duration=0.4 -c:v libx264 -preset ultrafast -c:a aac '" + clip + "' && echo ok").find("ok"));
  std::string out = dir_.file("short_audio.wmv");
  EXPECT_EQ(EC_COMPLETE, Run(CreateASFMuxFilter, clip, out));
  EXPECT_EQ(50, wmtest::ProbeFrames(out));
  EXPECT_NEAR(2.0, wmtest::ProbeDuration(out), 0.15);
}

TEST_F(AsfMuxTest, AFullDiskEndsTheRunInError) {
  std::string clip = dir_.file("clip.mp4");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v libx264 -preset ultrafast -c:a aac", true, true, 1.0));
  LONG code = Run(CreateASFMuxFilter, clip, "/dev/full");
  EXPECT_EQ(EC_ERRORABORT, code);
}

}  // namespace
