// Decoded pictures as I420 equal ffmpeg's decode to yuv420p, byte for byte: video-range 4:2:0
// passes through, full-range (JPEG) pictures are mapped to video range as ffmpeg maps them.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

// Plays each clip of a small table through a graph and checks that the sink received the pictures
// that the probe of the same file gives. Both sides are reduced to one hash per picture and
// compared by position, so a wrong order fails as well as a wrong pixel.
struct PictureCase {
  const char* name;
  const char* codecs;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

const PictureCase kPictures[] = {
    {"mjpeg420.avi", "-c:v mjpeg -pix_fmt yuvj420p"},
    {"mjpeg444.avi", "-c:v mjpeg -pix_fmt yuvj444p"},
    {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p"},
    {"mpeg2.mpg", "-c:v mpeg2video -f vob"},
};

class DecodedPictures : public e2e::E2ETest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(DecodedPictures, EqualFfmpegsDecode) {
  const PictureCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, true, false, 0.4));
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  ASSERT_EQ(S_OK, p.control->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, p.events->WaitForCompletion(30000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  std::vector<e2e::Got> got = p.videoSamples.Samples();
  // One I420 picture of 176x144 takes 38016 bytes: 25344 of luma and two chroma planes of 6336.
  std::vector<uint64_t> want = e2e::ProbePictureHashes(path, 176 * 144 * 3 / 2);
  // An empty probe must fail here, or two empty lists would count as equal.
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(want[i], got[i].hash) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodedPictures, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureCase>& i) {
                           std::string n = i.param.name;
                           // Test names allow no dots, so mjpeg420.avi becomes mjpeg420_avi.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
