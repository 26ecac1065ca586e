// Decoded pictures as I420 equal ffmpeg's decode to yuv420p, byte for byte: video-range 4:2:0
// passes through, full-range (JPEG) pictures are mapped to video range as ffmpeg maps them, and
// pictures decoded straight into output samples (sizes whose rows meet FFmpeg's alignment, on
// one thread, on several and on the machine's default) are the same, as are pictures whose height
// is not a whole number of the codec's blocks.
#include <gtest/gtest.h>

#include <dirent.h>

#include "e2e_support.h"
#include "ff_decoders.h"
#include "zr_test.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace {

struct PictureCase {
  const char* name;
  const char* codecs;
  int width = 176, height = 144;
  int threads = 0;  // the decoder's default: as many as the machine has
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

const PictureCase kPictures[] = {
    {"mjpeg420.avi", "-c:v mjpeg -pix_fmt yuvj420p"},
    {"mjpeg444.avi", "-c:v mjpeg -pix_fmt yuvj444p"},
    {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p"},
    {"mpeg2.mpg", "-c:v mpeg2video -f vob"},
    {"h264-256.mp4", "-s 256x144 -c:v libx264 -pix_fmt yuv420p -bf 2 -refs 4", 256, 144, 1},
    {"h264-256-threads.mp4", "-s 256x144 -c:v libx264 -pix_fmt yuv420p -bf 2 -refs 4", 256, 144, 4},
    {"mpeg2-256-threads.mpg", "-s 256x144 -c:v mpeg2video -bf 2 -f vob", 256, 144, 4},
    {"mpeg4-256.avi", "-s 256x144 -c:v mpeg4 -bf 1", 256, 144, 1},
    // Coded with 8 more rows than shown: decoded aside in the same layout, then copied.
    {"h264-256x136-threads.mp4", "-s 256x136 -c:v libx264 -pix_fmt yuv420p -bf 2", 256, 136, 4},
    // Heights that are not a multiple of 16: these decoders write whole 16-row (interlaced
    // MPEG-2: 32-row) blocks below the picture, which must not reach its chroma.
    {"mpeg2-256x120-interlaced.mpg", "-s 256x120 -c:v mpeg2video -flags +ildct+ilme -top 1 -f vob", 256, 120, 1},
    {"mpeg4-256x120.avi", "-s 256x120 -c:v mpeg4 -bf 1", 256, 120, 1},
    {"flv1-256x120.flv", "-s 256x120 -c:v flv1", 256, 120, 1},
    {"wmv2-256x120.asf", "-s 256x120 -c:v wmv2", 256, 120, 1},
    {"mpeg4-640x360-threads.avi", "-s 640x360 -c:v mpeg4", 640, 360, 4},
    {"mpeg2-1920x1080.mpg", "-s 1920x1080 -c:v mpeg2video -f vob", 1920, 1080, 1},
};

class DecodedPictures : public e2e::E2ETest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(DecodedPictures, EqualFfmpegsDecode) {
  const PictureCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(e2e::MakeClip(path, c.codecs, true, false, 0.6));
  zrff::SetVideoDecoderThreads(c.threads);
  struct Reset {
    ~Reset() { zrff::SetVideoDecoderThreads(0); }
  } reset;
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(path));
  ASSERT_EQ(S_OK, p.control->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, p.events->WaitForCompletion(zrtest::kHangGuardMs, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  std::vector<e2e::Got> got = p.videoSamples.Samples();
  std::vector<uint64_t> want = e2e::ProbePictureHashes(path, size_t(c.width) * c.height * 3 / 2);
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(want[i], got[i].hash) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodedPictures, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureCase>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The threads of this process.
size_t ProcessThreads() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

class DecoderThreads : public e2e::E2ETest {
 protected:
  // The threads of the process while a playback of `path` is paused, the video decoder's
  // threads set to `setting` (-1: as they are by default).
  size_t WhilePaused(const std::string& path, int setting) {
    if (setting >= 0) zrff::SetVideoDecoderThreads(setting);
    e2e::Playback p;
    EXPECT_EQ(S_OK, p.Render(path));
    p.control->Pause();
    OAFilterState state = State_Stopped;
    EXPECT_EQ(S_OK, p.control->GetState(10000, &state));
    size_t n = ProcessThreads();
    p.control->Stop();
    zrff::SetVideoDecoderThreads(0);  // the default again
    return n;
  }
};

// Left to itself a decoder takes the processors the process may run on: more threads than
// with one set (FFmpeg gives a frame-threaded decoder one more than the processors).
TEST_F(DecoderThreads, DefaultTakesTheMachinesProcessors) {
  int cpus = av_cpu_count();
  if (cpus < 2) GTEST_SKIP() << "one processor";
  std::string path = dir_.file("h264.mp4");
  ASSERT_TRUE(e2e::MakeClip(path, "-s 256x144 -c:v libx264 -pix_fmt yuv420p", true, false, 0.6));
  size_t byDefault = WhilePaused(path, -1);
  size_t one = WhilePaused(path, 1);
  EXPECT_GE(byDefault, one + size_t(std::min(cpus, 3))) << cpus << " processors";
}

}  // namespace
