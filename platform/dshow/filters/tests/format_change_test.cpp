// A format that changes mid-stream (segments of different picture size or sample rate joined
// end to end): the decoders send the new format downstream with the first sample in it, every
// frame and sample arrives as ffmpeg decodes it, and a downstream filter that cannot take the
// change (a mux) stops the graph with an error instead of losing the rest.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "mux_support.h"
#include "zr_test.h"

namespace {

// Segments made one by one and joined with `cat`; each later one starts where the one before
// ends, so that times run on across the joins.
bool MakeJoined(const std::string& path, const std::vector<std::string>& segments) {
  std::string parts;
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string part = path + ".part" + std::to_string(i);
    std::string cmd = "ffmpeg -nostdin -v error -y " + segments[i] + " -f " +
                      (path.ends_with(".mp3") ? std::string("mp3") : std::string("mpegts")) + " '" + part +
                      "' 2>&1 && echo ok";
    if (fftest::Run(cmd).find("ok") == std::string::npos) return false;
    parts += " '" + part + "'";
  }
  return fftest::Run("cat" + parts + " > '" + path + "' && echo ok").find("ok") != std::string::npos;
}

// ffmpeg's pictures of the first video stream as I420 at their own size (no scaling to the
// first one), one hash each.
std::vector<uint64_t> PictureHashes(const std::string& path) {
  std::string sizes = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=width,height -of csv=p=0 '" +
                                  path + "'");
  std::string raw = fftest::Run("ffmpeg -nostdin -v error -i '" + path +
                                "' -map 0:v:0 -autoscale 0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
  std::vector<uint64_t> out;
  std::istringstream in(sizes);
  std::string line;
  size_t at = 0;
  while (std::getline(in, line)) {
    int w = 0, h = 0;
    if (std::sscanf(line.c_str(), "%d,%d", &w, &h) != 2) continue;
    size_t bytes = size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
    if (at + bytes > raw.size()) break;
    out.push_back(e2e::Hash(reinterpret_cast<const BYTE*>(raw.data()) + at, bytes));
    at += bytes;
  }
  return out;
}

struct JoinCase {
  const char* name;
  std::vector<std::string> segments;
  bool video, audio;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

const std::string kTone = "-f lavfi -i sine=frequency=440:duration=1:sample_rate=";
const std::string kPattern = "-f lavfi -i testsrc=rate=25:duration=1:size=";

const JoinCase kJoins[] = {
    {"h264-size.ts",
     {kPattern + "176x144 -c:v libx264 -pix_fmt yuv420p -g 10",
      kPattern + "320x240 -c:v libx264 -pix_fmt yuv420p -g 10 -output_ts_offset 1"},
     true, false},
    {"mpeg2-size.ts",
     {kPattern + "320x240 -c:v mpeg2video", kPattern + "160x120 -c:v mpeg2video -output_ts_offset 1"},
     true, false},
    {"mp2-rate.ts",
     {kTone + "44100 -ac 2 -c:a mp2", kTone + "48000 -ac 2 -c:a mp2 -output_ts_offset 1"},
     false, true},
    {"rate.mp3",
     {kTone + "44100 -ac 2 -c:a libmp3lame -write_xing 0", kTone + "22050 -ac 1 -c:a libmp3lame -write_xing 0"},
     false, true},
};

class FormatChange : public e2e::E2ETest, public ::testing::WithParamInterface<JoinCase> {};

// Played into Sample Grabber -> Null Renderer: every picture as ffmpeg decodes it, every sample.
TEST_P(FormatChange, EveryFrameAndSampleAcrossTheChange) {
  const JoinCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(MakeJoined(path, c.segments));
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  ASSERT_EQ(S_OK, p.control->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, p.events->WaitForCompletion(zrtest::kHangGuardMs, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  if (c.video) {
    std::vector<e2e::Got> got = p.videoSamples.Samples();
    std::vector<uint64_t> want = PictureHashes(path);
    ASSERT_EQ(fftest::ProbeFrames(path, "v:0"), int(want.size()));
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(want[i], got[i].hash) << "picture " << i;
  }
  if (c.audio) {
    // Channels change in the MP3 case: each sample counts in its own block size, known from
    // the sizes ffprobe gives per frame.
    std::string frames = fftest::Run("ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples,channels "
                                     "-of csv=p=0 '" + path + "'");
    long samples = 0;
    long bytes = 0;
    std::istringstream in(frames);
    std::string line;
    while (std::getline(in, line)) {
      int n = 0, ch = 0;
      if (std::sscanf(line.c_str(), "%d,%d", &n, &ch) != 2) continue;
      samples += n;
      bytes += long(n) * ch * 2;
    }
    long got = 0;
    for (const e2e::Got& g : p.audioSamples.Samples()) got += g.size;
    EXPECT_GT(samples, 0);
    EXPECT_EQ(bytes, got);
  }
}

INSTANTIATE_TEST_SUITE_P(Joined, FormatChange, ::testing::ValuesIn(kJoins),
                         [](const ::testing::TestParamInfo<JoinCase>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A file holds one format per stream: the muxes refuse the change and the graph stops with it.
struct RefuseCase {
  const char* name;
  int join;  // in kJoins
  const CLSID* mux;
  bool video;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

const RefuseCase kRefusals[] = {
    {"AviMuxRefusesANewPictureSize", 0, &CLSID_AviDest, true},
    {"WavDestRefusesANewRate", 2, &CLSID_ZrWavDest, false},
};

class FormatChangeRefused : public e2e::E2ETest, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(FormatChangeRefused, EndsWithAnError) {
  const RefuseCase& c = GetParam();
  std::string path = dir_.file(kJoins[c.join].name);
  ASSERT_TRUE(MakeJoined(path, kJoins[c.join].segments));
  muxtest::Graph g;
  IBaseFilter* source = nullptr;
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(S_OK, g.gb->AddSourceFilter(name.c_str(), u"source", &source));
  g.held.push_back(source);
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  ASSERT_EQ(S_OK, g.Add(splitter, u"splitter"));
  splitter->Release();
  ASSERT_EQ(S_OK, g.Connect(source, splitter));
  IBaseFilter* decoder = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(c.video ? CLSID_ZrFFmpegVideoDecoder : CLSID_ZrFFmpegAudioDecoder, &decoder));
  ASSERT_EQ(S_OK, g.Add(decoder, u"decoder"));
  decoder->Release();
  ASSERT_EQ(S_OK, g.Connect(splitter, decoder));
  IBaseFilter* mux = muxtest::AddWithWriter(g, *c.mux, u"mux", dir_.file("out.bin"));
  ASSERT_EQ(S_OK, g.Connect(decoder, mux));
  ASSERT_EQ(S_OK, g.control->Run());
  LONG_PTR p1 = 0;
  EXPECT_EQ(EC_ERRORABORT, g.WaitEnd(&p1));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, HRESULT(p1));
}

INSTANTIATE_TEST_SUITE_P(Muxes, FormatChangeRefused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefuseCase>& i) { return std::string(i.param.name); });

}  // namespace
