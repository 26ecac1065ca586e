// The demuxer over an IAsyncReader: packets and times against ffprobe, and bad input.
#include <gtest/gtest.h>

#include <streams/wxutil.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "ff_demux.h"
#include "ff_support.h"

namespace {

struct DemuxCase {
  const char* name;
  const char* codecs;
  bool video, audio;
  const char* format;
};

const DemuxCase kCases[] = {
    {"a.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true, "mov,mp4,m4a,3gp,3g2,mj2"},
    {"b.avi", "-c:v mpeg4 -c:a libmp3lame", true, true, "avi"},
    {"c.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true, true, "mpeg"},
    {"d.ts", "-c:v mpeg2video -c:a mp2", true, true, "mpegts"},
    {"e.wav", "-c:a pcm_s16le", false, true, "wav"},
    {"f.mp3", "-c:a libmp3lame", false, true, "mp3"},
};

class FFDemuxClips : public ::testing::TestWithParam<DemuxCase> {
 protected:
  zrtest::TempDir dir_;
};

TEST_P(FFDemuxClips, PacketsAndTimesMatchFfprobe) {
  const DemuxCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(fftest::MakeClip(path, c.codecs, c.video, c.audio));
  std::vector<fftest::ProbePacket> probe = fftest::ProbePackets(path);
  ASSERT_FALSE(probe.empty());

  auto* reader = new fftest::MemReader(fftest::ReadFile(path));
  zrff::Demuxer dmx;
  ASSERT_EQ(S_OK, dmx.Open(reader));
  reader->Release();
  EXPECT_EQ(c.format, dmx.FormatName());
  EXPECT_NEAR(1.0, double(dmx.Duration()) / UNITS, 0.15) << c.name;

  std::map<int, int> counts;
  std::map<int, double> firstPts;
  AVPacket* pkt = av_packet_alloc();
  HRESULT hr;
  while ((hr = dmx.ReadPacket(pkt)) == S_OK) {
    ++counts[pkt->stream_index];
    int64_t t = dmx.SampleTime(pkt->stream_index, pkt->pts);
    if (!firstPts.count(pkt->stream_index) && t != AV_NOPTS_VALUE) firstPts[pkt->stream_index] = double(t) / UNITS;
  }
  EXPECT_EQ(S_FALSE, hr);
  av_packet_free(&pkt);
  EXPECT_EQ(fftest::CountByStream(probe), counts) << c.name;

  // Sample times start where the file starts (ffprobe's first time minus the start offset).
  double start = double(dmx.StartOffset()) / UNITS;
  for (auto& [stream, t] : firstPts) {
    double probeFirst = 1e9;
    for (auto& p : probe)
      if (p.stream == stream && p.hasPts) probeFirst = std::min(probeFirst, p.pts);
    EXPECT_NEAR(probeFirst - start, t, 0.002) << c.name << " stream " << stream;
    EXPECT_LT(t, 0.2) << c.name;
  }

  // After a seek to the start every packet comes again.
  ASSERT_EQ(S_OK, dmx.Seek(0));
  pkt = av_packet_alloc();
  int again = 0;
  while (dmx.ReadPacket(pkt) == S_OK) ++again;
  av_packet_free(&pkt);
  EXPECT_EQ(int(probe.size()), again) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Clips, FFDemuxClips, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DemuxCase>& i) {
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

// A seek lands on the last key frame at or before its target, or on one within the slack after
// it (where a frame position turned into a media time lands): never a group of pictures early.
TEST(FFDemux, SeekLandsOnTheKeyFrameOfTheTarget) {
  zrtest::TempDir dir;
  std::string path = dir.file("gop.mp4");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p -g 5 -keyint_min 5 -sc_threshold 0 -bf 2", true,
                               false, 2.0));
  std::vector<double> keys;
  for (const fftest::ProbePacket& p : fftest::ProbePackets(path))
    if (p.key && p.hasPts) keys.push_back(p.pts);
  std::sort(keys.begin(), keys.end());
  ASSERT_GE(keys.size(), 3u);
  auto* reader = new fftest::MemReader(fftest::ReadFile(path));
  zrff::Demuxer dmx;
  ASSERT_EQ(S_OK, dmx.Open(reader));
  reader->Release();
  const double start = double(dmx.StartOffset()) / UNITS;
  AVPacket* pkt = av_packet_alloc();
  for (size_t k = 1; k < keys.size(); ++k) {
    const REFERENCE_TIME at = REFERENCE_TIME(std::llround((keys[k] - start) * UNITS));
    struct {
      REFERENCE_TIME target;
      double key;
    } cases[] = {{at, keys[k]}, {at - zrff::kFrameSlack, keys[k]}, {at - 2 * zrff::kFrameSlack, keys[k - 1]}};
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "seek to " << c.target);
      ASSERT_EQ(S_OK, dmx.Seek(c.target));
      ASSERT_EQ(S_OK, dmx.ReadPacket(pkt));
      EXPECT_TRUE(pkt->flags & AV_PKT_FLAG_KEY);
      EXPECT_NEAR(c.key - start, double(dmx.SampleTime(pkt->stream_index, pkt->pts)) / UNITS, 0.0005);
    }
  }
  av_packet_free(&pkt);
}

// After a seek into a file that FFmpeg seeks by its index, the packets read are those of the
// file from the key frame on, each once, and the other streams start about where the key frame
// does (not a group of pictures earlier, which would hold the video back behind their packets).
TEST(FFDemux, SeekByIndexReadsOnFromTheKeyFrame) {
  zrtest::TempDir dir;
  std::string path = dir.file("av.mp4");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p -g 20 -keyint_min 20 -sc_threshold 0 -bf 2 -c:a aac",
                               true, true, 6.0));
  const std::vector<fftest::ProbePacket> probe = fftest::ProbePackets(path);
  std::vector<double> keys;
  for (const fftest::ProbePacket& p : probe)
    if (p.stream == 0 && p.key && p.hasPts) keys.push_back(p.pts);
  std::sort(keys.begin(), keys.end());
  ASSERT_GE(keys.size(), 3u);
  // ffprobe's packets of a stream in file order, from the first with time `from` on.
  auto run = [&](int stream, double from, size_t n) {
    std::vector<double> out;
    for (const fftest::ProbePacket& p : probe) {
      if (p.stream != stream || !p.hasPts || (out.empty() && std::fabs(p.pts - from) > 0.0005)) continue;
      if (out.size() < n) out.push_back(p.pts);
    }
    return out;
  };
  auto* reader = new fftest::MemReader(fftest::ReadFile(path));
  zrff::Demuxer dmx;
  ASSERT_EQ(S_OK, dmx.Open(reader));
  reader->Release();
  const double start = double(dmx.StartOffset()) / UNITS;
  AVPacket* pkt = av_packet_alloc();
  for (size_t k = 1; k < keys.size(); ++k) {
    for (double into : {0.0, 1.0}) {
      SCOPED_TRACE(::testing::Message() << "key " << keys[k] << " + " << into);
      ASSERT_EQ(S_OK, dmx.Seek(REFERENCE_TIME(std::llround((keys[k] + into - start) * UNITS))));
      std::map<int, std::vector<double>> read;
      while (read[0].size() < 15 && dmx.ReadPacket(pkt) == S_OK) {
        int64_t t = dmx.SampleTime(pkt->stream_index, pkt->pts);
        if (t != AV_NOPTS_VALUE) read[pkt->stream_index].push_back(double(t) / UNITS + start);
      }
      ASSERT_EQ(15u, read[0].size());
      ASSERT_FALSE(read[1].empty());
      std::vector<double> video = run(0, keys[k], 15), audio = run(1, read[1].front(), read[1].size());
      ASSERT_EQ(video.size(), read[0].size());
      for (size_t i = 0; i < video.size(); ++i) EXPECT_NEAR(video[i], read[0][i], 0.0005) << "video packet " << i;
      ASSERT_EQ(audio.size(), read[1].size());
      for (size_t i = 0; i < audio.size(); ++i) EXPECT_NEAR(audio[i], read[1][i], 0.0005) << "audio packet " << i;
      EXPECT_NEAR(keys[k], read[1].front(), 0.5);
    }
  }
  av_packet_free(&pkt);
}

TEST(FFDemux, BadInputGivesErrorsNotCrashes) {
  zrtest::TempDir dir;
  std::string path = dir.file("ok.mp4");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true));
  std::string good = fftest::ReadFile(path);
  std::string garbage(20000, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 2654435761u) >> 13);

  struct Bad {
    std::string bytes;
    HRESULT expected;
  } const cases[] = {
      {"", VFW_E_FILE_TOO_SHORT},
      {garbage, VFW_E_INVALID_FILE_FORMAT},
      {good.substr(0, 100), VFW_E_INVALID_FILE_FORMAT},
  };
  for (const Bad& b : cases) {
    auto* r = new fftest::MemReader(b.bytes);
    zrff::Demuxer dmx;
    EXPECT_EQ(b.expected, dmx.Open(r)) << b.bytes.size();
    EXPECT_FALSE(dmx.IsOpen());
    r->Release();
  }
}

TEST(FFDemux, TruncatedAndFailingSourcesEndOrFail) {
  zrtest::TempDir dir;
  std::string path = dir.file("t.avi");
  // PCM audio makes the file large enough that its second half is read packet by packet.
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v mpeg4 -c:a pcm_s16le", true, true, 3.0));
  std::string good = fftest::ReadFile(path);
  ASSERT_GT(good.size(), 200000u);
  size_t total = fftest::ProbePackets(path).size();

  // Cut in the middle of the data: fewer packets, then a clean end.
  {
    auto* r = new fftest::MemReader(good.substr(0, good.size() / 2));
    zrff::Demuxer dmx;
    ASSERT_EQ(S_OK, dmx.Open(r));
    r->Release();
    AVPacket* pkt = av_packet_alloc();
    size_t n = 0;
    HRESULT hr;
    while ((hr = dmx.ReadPacket(pkt)) == S_OK) ++n;
    av_packet_free(&pkt);
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, total);
  }
  // A source whose reads fail half way: the read error comes back.
  {
    auto* r = new fftest::MemReader(good);
    r->FailFrom(LONGLONG(good.size() / 2));
    zrff::Demuxer dmx;
    ASSERT_EQ(S_OK, dmx.Open(r));
    r->Release();
    AVPacket* pkt = av_packet_alloc();
    HRESULT hr;
    while ((hr = dmx.ReadPacket(pkt)) == S_OK) {
    }
    av_packet_free(&pkt);
    EXPECT_EQ(HRESULT(0x8007001E), hr);
  }
}

TEST(FFDemux, MatroskaIsLeftToItsOwnSplitter) {
  zrtest::TempDir dir;
  std::string path = dir.file("m.mkv");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v mpeg4", true, false));
  auto* r = new fftest::MemReader(fftest::ReadFile(path));
  zrff::Demuxer dmx;
  EXPECT_EQ(VFW_E_UNSUPPORTED_STREAM, dmx.Open(r));
  r->Release();
}

}  // namespace
