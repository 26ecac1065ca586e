// Stream rendering: clips made by ffmpeg rendered through RenderStreams for conversion (chains of
// stand-in synchronisation filters into a multiplexer or sink) and for playback (renderers), with
// the allowed masks and preferred filters steering what is rendered; bad files fail cleanly.
#include "graph_test_support.h"

#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <string>

#include "ff_support.h"
#include "graph/internal_filters.h"
#include "render_test_filters.h"

using namespace graphtest;

namespace {

// Filters whose name is the name, or the name with the number the graph adds to a repeated name.
int Count(const std::vector<std::string>& names, const std::string& name) {
  // The rfind with position 0 is a prefix test, and what follows the space must be digits only.
  // For "Test Gate", "Test Gate 0002" counts and "Test Gate X" does not.
  return int(std::count_if(names.begin(), names.end(), [&](const std::string& n) {
    return n == name || (n.rfind(name + " ", 0) == 0 && n.find_first_not_of("0123456789", name.size() + 1) == std::string::npos);
  }));
}

class Render : public GraphTest {
 protected:
  void SetUp() override {
    // The base class is set up first because builder_ comes from it. A fatal failure here makes
    // the test framework skip the test body.
    GraphTest::SetUp();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }

  CGraphRef<IBaseFilter> Open(const std::string& path) {
    CGraphRef<IBaseFilter> source;
    EXPECT_EQ(S_OK, builder_->AddSourceFilter(Wide(path).c_str(), u"Source", source.put())) << path;
    return source;
  }

  // A sink already in the graph, as the conversion object has it.
  CGraphRef<IBaseFilter> AddSink(REFCLSID clsid, const char16_t* name) {
    CGraphRef<IBaseFilter> sink = CreateFilter(clsid);
    EXPECT_TRUE(sink);
    if (sink) {
      EXPECT_EQ(S_OK, builder_->AddFilter(sink.get(), name));
    }
    return sink;
  }

  // A clip of one second with two audio streams.
  static std::string TwoAudioClip() {
    // A static local runs this lambda once, so ffmpeg makes the clip for the first caller and
    // later callers get the same path.
    static std::string path = [] {
      std::string p = WriteTempFile("two_audio.mp4", "");
      // Both inputs are mapped explicitly, since ffmpeg by default would keep only one audio
      // stream. The word ok is printed only when ffmpeg exits with success; otherwise the path
      // returned is empty, which the caller must check.
      std::string out = fftest::Run(
          "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 -f lavfi -i "
          "sine=frequency=880:duration=1 -map 0 -map 1 -c:a aac -b:a 48k '" +
          p + "' 2>&1 && echo ok");
      return out.find("ok") != std::string::npos ? p : std::string();
    }();
    return path;
  }

  // Constructed before SetUp and destroyed after TearDown, so it covers everything a test renders.
  TestPassFilter::Scope stand_ins_;
};

TEST_F(Render, ConversionIntoTheAviMuxAsSink) {
  CGraphRef<IBaseFilter> source = Open(ClipPath(Clip::Mp4H264Aac));
  ASSERT_TRUE(source);
  CGraphRef<IBaseFilter> sink = AddSink(CLSID_AviDest, u"AVI Mux");
  DWORD rendered = 0, available = 0;
  GUID video = GUID_NULL, audio = GUID_NULL;
  ASSERT_EQ(S_OK, builder_->RenderStreams(source.get(), nullptr, nullptr, sink.get(), &rendered, &available, nullptr,
                                          0, 0xFFFFFFFFu, &video, &audio, 1));
  // The masks use 1 for audio and 2 for video, so 3 means both were rendered. The second mask
  // reports what was left over, here nothing.
  EXPECT_EQ(3u, rendered);
  EXPECT_EQ(0u, available);
  EXPECT_NE(GUID_NULL, video);
  EXPECT_NE(GUID_NULL, audio);
  // Each chain: generic sync, gate, and the sample corrector in front of the AVI Mux.
  std::vector<std::string> names = FilterNames();
  // One filter of each kind per stream. The second of a kind gets a number added to its name by
  // the graph, which Count allows for.
  EXPECT_EQ(2, Count(names, "Test Generic Sync"));
  EXPECT_EQ(2, Count(names, "Test Gate"));
  EXPECT_EQ(2, Count(names, "Test Corrector"));
  EXPECT_EQ(2, TestPassFilter::holds);
  EXPECT_EQ(0, TestPassFilter::flagsSet);
}

TEST_F(Render, ConversionThroughAMultiplexerAddedOnce) {
  CGraphRef<IBaseFilter> source = Open(ClipPath(Clip::Mp4H264Aac));
  ASSERT_TRUE(source);
  CGraphRef<IBaseFilter> sink = AddSink(CLSID_FileWriter, u"File Writer");
  CGraphRef<IFileSinkFilter> file = sink.query<IFileSinkFilter>();
  ASSERT_TRUE(file);
  std::string target = WriteTempFile("converted.avi", "");
  ASSERT_EQ(S_OK, file->SetFileName(Wide(target).c_str(), nullptr));
  // The multiplexer is created but not added to the graph here; RenderStreams receives it and has
  // to add it, once for both streams.
  CGraphRef<IBaseFilter> mux = CreateFilter(CLSID_AviDest);
  DWORD rendered = 0, available = 0;
  // Options 2 and 4: the audio and video synchronisation filters start the chains; 0x40 reaches
  // generic synchronisation filters only.
  ASSERT_EQ(S_OK, builder_->RenderStreams(source.get(), nullptr, nullptr, sink.get(), &rendered, &available, mux.get(),
                                          2 | 4 | 0x40, 0xFFFFFFFFu, nullptr, nullptr, 1));
  EXPECT_EQ(3u, rendered);
  std::vector<std::string> names = FilterNames();
  CFilterArray filters;
  ASSERT_EQ(S_OK, builder_->GetFilters(filters));
  int muxes = 0;
  // The array yields a null entry after the last filter, which ends the loop. Filters are compared
  // by class because the name RenderStreams gives the multiplexer is not known here.
  for (int i = 0; filters[i]; ++i) {
    CLSID clsid;
    if (SUCCEEDED(filters[i]->GetClassID(&clsid)) && IsEqualCLSID(clsid, CLSID_AviDest)) ++muxes;
  }
  EXPECT_EQ(1, muxes);
  EXPECT_EQ(1, Count(names, "Test Video Sync"));
  EXPECT_EQ(1, Count(names, "Test Audio Sync"));
  EXPECT_EQ(2, Count(names, "Test Corrector"));
  // The multiplexer feeds the sink.
  CGraphRef<IPin> muxOut;
  // FALSE lets the search return a pin that is already connected, which this one should be.
  ASSERT_EQ(S_OK, builder_->FindPin(mux.get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, muxOut.put()));
  CGraphRef<IPin> peer;
  EXPECT_EQ(S_OK, muxOut->ConnectedTo(peer.put()));
}

TEST_F(Render, AllowedMasks) {
  struct Case {
    const char* label;
    // The clip offers audio (1) and video (2), and what is available is 3 without the rendered
    // bits: video only gives 2 and leaves 1. Bit 4 allows captions, which the clip lacks, so that
    // row fails just like a mask of 0.
    DWORD allowed;
    HRESULT result;
    DWORD rendered, available;
  } cases[] = {
      {"video only", 2, S_OK, 2, 1},
      {"audio only", 1, S_OK, 1, 2},
      {"nothing", 0, VFW_E_CANNOT_RENDER, 0, 3},
      {"captions only", 4, VFW_E_CANNOT_RENDER, 0, 3},
  };
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  for (const Case& c : cases) {
    // Each row needs a new graph, because a successful row leaves its chains and a connected sink
    // behind.
    builder_->ReleaseGraph();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    CGraphRef<IBaseFilter> source = Open(clip);
    CGraphRef<IBaseFilter> sink = AddSink(CLSID_AviDest, u"AVI Mux");
    int before = FilterCount();
    // 99 is no valid outcome, so the checks show that both masks are written even when the call
    // fails.
    DWORD rendered = 99, available = 99;
    EXPECT_EQ(c.result, builder_->RenderStreams(source.get(), nullptr, nullptr, sink.get(), &rendered, &available,
                                                nullptr, 0, c.allowed, nullptr, nullptr, 1))
        << c.label;
    EXPECT_EQ(c.rendered, rendered) << c.label;
    EXPECT_EQ(c.available, available) << c.label;
    if (FAILED(c.result)) {
      // The count was taken with source and sink already added, so both stay and only the filters
      // added during the failed attempt go.
      EXPECT_EQ(before, FilterCount()) << c.label;  // back to the snapshot
    }
  }
}

TEST_F(Render, OnlyTheFirstOfTwoAudioStreams) {
  std::string clip = TwoAudioClip();
  ASSERT_FALSE(clip.empty());
  CGraphRef<IBaseFilter> source = Open(clip);
  CGraphRef<IBaseFilter> sink = AddSink(CLSID_AviDest, u"AVI Mux");
  DWORD rendered = 0, available = 0;
  ASSERT_EQ(S_OK, builder_->RenderStreams(source.get(), nullptr, nullptr, sink.get(), &rendered, &available, nullptr,
                                          0, 0xFFFFFFFFu, nullptr, nullptr, 1));
  // The masks name kinds of stream, not single streams. With one of two audio streams rendered,
  // bit 1 is set in both, so the two masks may overlap.
  EXPECT_EQ(1u, rendered);
  EXPECT_EQ(1u, available);  // the second audio stream stays available
  EXPECT_EQ(1, Count(FilterNames(), "Test Gate"));
}

TEST_F(Render, MissingInternalFiltersRenderNothing) {
  // Each chain needs the gate, so without its creator neither stream can be rendered, though both
  // are still reported as available.
  GetInternalFilterCreators().sampleGate = nullptr;
  CGraphRef<IBaseFilter> source = Open(ClipPath(Clip::Mp4H264Aac));
  CGraphRef<IBaseFilter> sink = AddSink(CLSID_AviDest, u"AVI Mux");
  int before = FilterCount();
  DWORD rendered = 0, available = 0;
  EXPECT_EQ(VFW_E_CANNOT_RENDER, builder_->RenderStreams(source.get(), nullptr, nullptr, sink.get(), &rendered,
                                                         &available, nullptr, 0, 0xFFFFFFFFu, nullptr, nullptr, 1));
  EXPECT_EQ(3u, available);
  EXPECT_EQ(before, FilterCount());
  EXPECT_EQ(E_POINTER, builder_->RenderStreams(nullptr, nullptr, nullptr, sink.get(), &rendered, &available, nullptr,
                                               0, 3, nullptr, nullptr, 1));
}

// Playback: audio to the owner's audio renderer, video through the decoder that intelligent
// connect may use by the preferred H.264 slot.
TEST_F(Render, PlaybackSteeredByThePreferredDecoder) {
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  CGraphRef<IBaseFilter> audioOut = CreateFilter(CLSID_NullRenderer);
  ASSERT_EQ(S_OK, builder_->SetRendererFilter(audioOut.get()));
  // A null slot5 leaves the preference unset. With a decoder that is not installed, video cannot
  // be rendered but audio still is, so the mask is 1 and the call still returns S_OK; callers must
  // read the mask to notice the lost stream.
  struct Case {
    const char* label;
    const char16_t* slot5;
    DWORD rendered;
  } cases[] = {
      {"no preference", nullptr, 3},
      {"a decoder not installed", u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2B7DF25-38C5-11D5-91F6-00104BDB8FF9}",
       1},
      {"the system decoder", u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{016D9B23-21BD-4CCC-B30C-DAD8484543C6}",
       3},
  };
  for (const Case& c : cases) {
    builder_->ReleaseGraph();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    builder_->SetPreferredFilter(0, u"don't care");
    if (c.slot5) {
      ASSERT_EQ(S_OK, builder_->SetPreferredFilter(5, c.slot5));
    }
    CGraphRef<IBaseFilter> source = Open(clip);
    DWORD rendered = 0, available = 0;
    // No sink is passed, which is what selects playback.
    EXPECT_EQ(S_OK, builder_->RenderStreams(source.get(), nullptr, nullptr, nullptr, &rendered, &available, nullptr,
                                            0, 0xFFFFFFFFu, nullptr, nullptr, 1))
        << c.label;
    EXPECT_EQ(c.rendered, rendered) << c.label;
    // What was not rendered must be reported as available: 3 & ~1 gives 2 for the row without
    // video, 3 & ~3 gives 0 for the others.
    EXPECT_EQ(3u & ~c.rendered, available) << c.label;
  }
}

TEST_F(Render, BadFilesFailCleanly) {
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  std::string bytes = fftest::ReadFile(clip);
  // The size makes the cases below meaningful: cutting at 700 bytes really shortens the clip, and
  // the 400 bytes overwritten from one third on stay inside it.
  ASSERT_GT(bytes.size(), 2000u);
  std::string damaged = bytes;
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 400; ++i) damaged[i] = char(0xA5);
  struct Case {
    const char* name;
    // Contents may hold zero bytes. The WAV row passes its length of 16 explicitly, because a
    // string built from the literal alone would end at the first zero, after five characters.
    std::string bytes;
  } cases[] = {
      {"empty.mp4", ""},
      {"truncated.mp4", bytes.substr(0, 700)},
      {"unknown.xyz", std::string(4096, 'q')},
      {"damaged.mp4", damaged},
      {"header_only.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)},
  };
  CGraphRef<IBaseFilter> sink = AddSink(CLSID_AviDest, u"AVI Mux");
  for (const Case& c : cases) {
    std::string path = WriteTempFile(c.name, c.bytes);
    int before = FilterCount();
    CGraphRef<IBaseFilter> source;
    HRESULT hr = builder_->AddSourceFilter(Wide(path).c_str(), nullptr, source.put());
    // A bad file may be refused on opening or only on rendering; both are accepted as long as the
    // graph is left as it was.
    if (FAILED(hr)) {
      EXPECT_EQ(before, FilterCount()) << c.name;
      continue;
    }
    DWORD rendered = 0, available = 0;
    hr = builder_->RenderStreams(source.get(), nullptr, nullptr, sink.get(), &rendered, &available, nullptr, 0,
                                 0xFFFFFFFFu, nullptr, nullptr, 1);
    if (FAILED(hr)) {
      EXPECT_EQ(0u, rendered) << c.name;
      EXPECT_EQ(before + 1, FilterCount()) << c.name;  // the source stays, nothing else
    }
    // The sink is shared by all rows, so the source is taken out before the next file is opened.
    builder_->RemoveFilter(source.get());
  }
}

}  // namespace
