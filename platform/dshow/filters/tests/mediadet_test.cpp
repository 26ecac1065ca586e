// The media detector on clips made by ffmpeg: stream information against ffprobe's, frames at
// given times as 24-bit DIBs, .bmp files, and bad input.
#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <qedit.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <cmath>
#include <sstream>

#include "ff_support.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

// Widens each byte to one UTF-16 unit without decoding UTF-8, so it gives the right text for ASCII
// paths. The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, where a
// signed char would give 0xFFE9.
std::u16string U16(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(char16_t(static_cast<unsigned char>(c)));
  return out;
}

// Owns one BSTR for as long as it is in scope. Keep it as a local and don't copy it: a copy would
// hold the same pointer, and both destructors would free it.
struct Bstr {
  explicit Bstr(const std::string& s) : b(SysAllocString(U16(s).c_str())) {}
  ~Bstr() { SysFreeString(b); }
  BSTR b;
};

// One stream as ffprobe reports it. fps stays 0 when the line has no rate or its denominator is 0.
struct ProbeStream {
  std::string type;
  double fps = 0;
};

// Reads one stream per output line, in ffprobe's order, which the tests use as the stream index. A
// line "video,30000/1001" gives type "video" and fps 29.97; "audio,0/0" gives fps 0 instead of a
// division by zero.
std::vector<ProbeStream> ProbeStreams(const std::string& path) {
  std::vector<ProbeStream> out;
  std::istringstream in(fftest::Run("ffprobe -v error -show_entries stream=codec_type,avg_frame_rate -of csv=p=0 '" +
                                    path + "'"));
  std::string line;
  while (std::getline(in, line)) {
    ProbeStream s;
    size_t comma = line.find(',');
    s.type = line.substr(0, comma);
    if (comma != std::string::npos) {
      std::string rate = line.substr(comma + 1);
      size_t slash = rate.find('/');
      // atof stops at the slash, so the whole string serves for the numerator. A rate without a
      // slash gets the denominator 1.
      double num = std::atof(rate.c_str()), den = slash == std::string::npos ? 1 : std::atof(rate.c_str() + slash + 1);
      s.fps = den > 0 ? num / den : 0;
    }
    out.push_back(s);
  }
  return out;
}

// The length of the whole container in seconds, not of one stream. If ffprobe prints no number,
// atof makes it 0.
double ProbeDuration(const std::string& path) {
  return std::atof(fftest::Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
}

// Three seconds of solid colour, one per second: red, green, blue (64x48, 10 fps).
bool MakeColourClip(const std::string& path, const std::string& codecs) {
  // The green second uses "lime" because that name is full green (0, 255, 0) in ffmpeg, while
  // "green" is only half as bright and would miss the 255 the tests expect. The codec options
  // stand right before the output path, so they apply to the output and not to the generated
  // inputs.
  std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=64x48:r=10:d=1 -f lavfi -i color=c=lime:s=64x48:r=10:d=1 "
      "-f lavfi -i color=c=blue:s=64x48:r=10:d=1 -filter_complex '[0][1][2]concat=n=3:v=1:a=0' " +
      codecs + " '" + path + "' 2>&1 && echo ok";
  // The shell reaches the echo only if ffmpeg exits with success, so "ok" in the output stands for
  // a clip that was written.
  return fftest::Run(cmd).find("ok") != std::string::npos;
}

// Each test gets its own detector and temporary directory, while the registration is shared by the
// suite. TearDown runs before the members are destroyed, so the detector is released before the
// directory object goes away.
class MediaDetTest : public ::testing::Test {
 protected:
  // Registration writes the registry many times over: once for all the tests here.
  static void SetUpTestSuite() { dshowtest::RegisterForSuite(reg, mapperCookie); }
  // Takes the same two statics that SetUpTestSuite filled, so the pair must stay matched.
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(reg, mapperCookie); }
  void SetUp() override {
    // A failure here makes gtest skip the test body but still run TearDown, which is why TearDown
    // checks det for null.
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_MediaDet, IID_IMediaDet, reinterpret_cast<void**>(&det)));
  }
  void TearDown() override {
    if (det) det->Release();
  }
  // Hands back the plain HRESULT rather than asserting, so that the bad-input tests can use it
  // too. The string lives until put_Filename has returned.
  HRESULT Open(const std::string& path) {
    Bstr name(path);
    return det->put_Filename(name.b);
  }
  // The BGR pixel at (x, y) from the top of a DIB made by GetBitmapBits.
  static const BYTE* Pixel(const std::vector<char>& dib, int x, int y) {
    // Needs a DIB with a whole header, a positive biHeight and x, y inside the picture; nothing is
    // checked here.
    auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    // DIB rows are padded to a multiple of 4 bytes: 64 pixels take 192 bytes as they are, 30
    // pixels take 90 and are padded to 92.
    LONG stride = ((h->biWidth * 3) + 3) & ~3;
    // Rows are stored bottom-up, so y = 0 of a picture 48 high is stored row 47.
    size_t row = size_t(h->biHeight - 1 - y);
    return reinterpret_cast<const BYTE*>(dib.data()) + sizeof(BITMAPINFOHEADER) + row * size_t(stride) + size_t(x) * 3;
  }
  // Works in two calls: a null buffer asks for the size, then the buffer of that size is filled.
  // Failures are only EXPECTs, so the vector may come back empty or partly filled; callers assert
  // its size before they read it.
  std::vector<char> Grab(double t, LONG w, LONG h) {
    LONG size = 0;
    EXPECT_EQ(S_OK, det->GetBitmapBits(t, &size, nullptr, w, h));
    // The 0x55 fill makes bytes the detector leaves unwritten visible, such as row padding, which
    // must be zero.
    std::vector<char> buf(size_t(size), 0x55);
    EXPECT_EQ(S_OK, det->GetBitmapBits(t, nullptr, buf.data(), w, h));
    return buf;
  }

  // Static because gtest builds a new fixture object for each test, while the registration has to
  // outlast them all.
  static inline zrtest::RegistryScope* reg = nullptr;
  static inline DWORD mapperCookie = 0;
  zrtest::TempDir dir;
  IMediaDet* det = nullptr;
};

// Runs over files with both streams, audio only and video only, and compares each answer of the
// detector with ffprobe's for the stream at the same index.
TEST_F(MediaDetTest, StreamInformationMatchesFfprobe) {
  struct Case {
    const char* file;
    const char* codecs;
    bool video, audio;
  } cases[] = {
      {"a.avi", "-c:v mpeg4 -c:a libmp3lame", true, true},
      {"b.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true},
      {"c.wav", "-c:a pcm_s16le", false, true},
      {"d.mov", "-c:v mjpeg", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = dir.path() + "/" + c.file;
    ASSERT_TRUE(fftest::MakeClip(path, c.codecs, c.video, c.audio, 2.0));
    std::vector<ProbeStream> probe = ProbeStreams(path);
    double duration = ProbeDuration(path);
    ASSERT_EQ(S_OK, Open(path));
    // Starts at -1 so that a call that succeeds without writing the count is caught: cast to
    // size_t it becomes a huge number that cannot equal the probe's size.
    LONG n = -1;
    ASSERT_EQ(S_OK, det->get_OutputStreams(&n));
    ASSERT_EQ(size_t(n), probe.size());
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, det->get_Filename(&name));
    EXPECT_EQ(U16(path), std::u16string(name));
    SysFreeString(name);
    for (LONG i = 0; i < n; ++i) {
      // The getters below have no index argument; they answer for the stream selected here, so
      // this must come first in each round.
      ASSERT_EQ(S_OK, det->put_CurrentStream(i));
      LONG cur = -1;
      EXPECT_EQ(S_OK, det->get_CurrentStream(&cur));
      EXPECT_EQ(i, cur);
      GUID type{};
      ASSERT_EQ(S_OK, det->get_StreamType(&type));
      bool video = probe[size_t(i)].type == "video";
      EXPECT_TRUE(IsEqualGUID(type, video ? MEDIATYPE_Video : MEDIATYPE_Audio));
      BSTR typeText = nullptr;
      ASSERT_EQ(S_OK, det->get_StreamTypeB(&typeText));
      // The text form must name the same type as the GUID above. The comparison is exact, so
      // braces and upper-case digits count.
      EXPECT_EQ(std::u16string(video ? u"{73646976-0000-0010-8000-00AA00389B71}" : u"{73647561-0000-0010-8000-00AA00389B71}"),
                std::u16string(typeText));
      SysFreeString(typeText);
      double length = 0;
      ASSERT_EQ(S_OK, det->get_StreamLength(&length));
      // Each stream is held against the container's duration, and audio and video seldom end at
      // exactly the same moment, hence the 0.05 s of slack.
      EXPECT_NEAR(duration, length, 0.05);
      AM_MEDIA_TYPE mt{};
      ASSERT_EQ(S_OK, det->get_StreamMediaType(&mt));
      EXPECT_TRUE(IsEqualGUID(mt.majortype, type));
      double fps = -1;
      if (video) {
        ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo));
        // The block must be large enough before pbFormat is read as a VIDEOINFOHEADER.
        ASSERT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER));
        auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        EXPECT_EQ(64, v->bmiHeader.biWidth);
        // A negative biHeight marks a top-down picture, so only the magnitude is compared.
        EXPECT_EQ(48, std::abs(v->bmiHeader.biHeight));
        EXPECT_EQ(S_OK, det->get_FrameRate(&fps));
        EXPECT_NEAR(probe[size_t(i)].fps, fps, 0.01);
      } else {
        ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx));
        // The last two bytes of WAVEFORMATEX are cbSize, which a plain PCM format may leave out. A
        // block of 16 bytes is therefore enough, and nSamplesPerSec lies well within it.
        ASSERT_GE(mt.cbFormat, sizeof(WAVEFORMATEX) - 2);
        EXPECT_EQ(44100u, reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec);
        EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, det->get_FrameRate(&fps));
      }
      // The caller owns the format block, so it is freed in every round.
      FreeMediaType(mt);
    }
    // Valid indexes run from 0 to n - 1; these two are the nearest values outside.
    EXPECT_EQ(E_INVALIDARG, det->put_CurrentStream(n));
    EXPECT_EQ(E_INVALIDARG, det->put_CurrentStream(-1));
  }
}

TEST_F(MediaDetTest, BitmapBitsShowTheFrameAtEachTime) {
  struct Clip {
    const char* file;
    const char* codecs;
  } clips[] = {
      {"colours.avi", "-c:v mpeg4 -q:v 2 -g 7"},
      {"colours.mp4", "-c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"},
  };
  // The colour follows from the whole second: 0.95 is still red, 1.0 is already green. Times
  // outside the three seconds clamp to the nearest end, so -1.0 shows red and 25.0 blue. 1e300 is
  // far beyond what a 64-bit count of 100 ns units can hold and must clamp too rather than
  // overflow.
  struct Case {
    double time;
    int colour;  // 0 red, 1 green, 2 blue
  } cases[] = {{0.0, 0}, {0.55, 0}, {0.95, 0}, {1.0, 1}, {1.45, 1}, {2.05, 2}, {0.3, 0}, {2.95, 2}, {25.0, 2}, {-1.0, 0}, {1e300, 2}};
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.file);
    std::string path = dir.path() + "/" + clip.file;
    ASSERT_TRUE(MakeColourClip(path, clip.codecs));
    ASSERT_EQ(S_OK, Open(path));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.time);
      std::vector<char> dib = Grab(c.time, 64, 48);
      // 40 bytes of header and 48 rows of 192 bytes make 9256; a row of 64 pixels needs no
      // padding.
      ASSERT_EQ(size_t(40 + 64 * 3 * 48), dib.size());
      auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
      EXPECT_EQ(40u, h->biSize);
      EXPECT_EQ(64, h->biWidth);
      EXPECT_EQ(48, h->biHeight);
      EXPECT_EQ(24, h->biBitCount);
      EXPECT_EQ(DWORD(BI_RGB), h->biCompression);
      // Two opposite corners and the centre, so that a shifted or partly filled picture shows up
      // as well as a wrong colour.
      for (auto [x, y] : {std::pair{2, 2}, std::pair{32, 24}, std::pair{61, 45}}) {
        const BYTE* p = Pixel(dib, x, y);  // B, G, R
        for (int ch = 0; ch < 3; ++ch) {
          // Bytes run B, G, R while the colours count red, green, blue, so 2 - ch turns one into
          // the other: for red (0) only ch 2 expects 255. The tolerance of 24 covers lossy coding
          // and the trip through YUV.
          int want = (2 - ch) == c.colour ? 255 : 0;
          EXPECT_NEAR(want, p[ch], 24) << "channel " << ch << " at " << x << "," << y;
        }
      }
    }
  }
}

// Widths that are no multiple of 16 keep their right-hand columns: the first frame against
// ffmpeg's own decode of it, over the whole picture and over its last 8 columns.
TEST_F(MediaDetTest, OddWidthsKeepTheirLastColumns) {
  struct Case {
    const char* file;
    int width;
    const char* codecs;
  } cases[] = {
      {"w180.mp4", 180, "-c:v libx264 -pix_fmt yuv420p"}, {"w182.mp4", 182, "-c:v libx264 -pix_fmt yuv420p"},
      {"w170.mp4", 170, "-c:v libx264 -pix_fmt yuv420p"}, {"w90.mp4", 90, "-c:v libx264 -pix_fmt yuv420p"},
      {"w180.avi", 180, "-c:v mpeg4 -q:v 2"},             {"w100.avi", 100, "-c:v mpeg4 -q:v 2"},
      {"w180j.avi", 180, "-c:v mjpeg -q:v 2"},           {"w36j.avi", 36, "-c:v mjpeg -q:v 2"},
  };
  const int height = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = dir.path() + "/" + c.file;
    std::string size = std::to_string(c.width) + "x" + std::to_string(height);
    // 0.4 s at 25 frames per second is ten frames, of which only the first is compared. The moving
    // test pattern has detail up to the right edge, which a flat colour would not show.
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -t 0.4 " +
                              c.codecs + " '" + path + "' && echo ok"));
    std::string want = fftest::Run("ffmpeg -nostdin -v error -i '" + path +
                                   "' -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
    // ffmpeg's raw rows carry no padding, so its row length is width * 3, unlike the DIB's stride
    // below.
    ASSERT_EQ(size_t(c.width) * 3 * height, want.size());
    ASSERT_EQ(S_OK, Open(path));
    std::vector<char> dib = Grab(0.0, c.width, height);
    // Some widths need padding and some don't: 182 pixels are 546 bytes and become 548, 180 pixels
    // are 540 and stay so.
    LONG stride = (c.width * 3 + 3) & ~3;
    ASSERT_EQ(size_t(40 + stride * height), dib.size());
    // The DIB is bottom-up: its top row is the last one stored, read with a negative stride.
    auto* top = reinterpret_cast<const BYTE*>(dib.data()) + 40 + size_t(stride) * (height - 1);
    auto* ref = reinterpret_cast<const BYTE*>(want.data());
    EXPECT_GT(fftest::Psnr(top, -stride, ref, c.width * 3, height, 0, c.width, 3), 35.0);
    // Measured apart because damage in 8 columns of 180 could be averaged away in the figure for
    // the whole picture.
    EXPECT_GT(fftest::Psnr(top, -stride, ref, c.width * 3, height, c.width - 8, c.width, 3), 35.0);
  }
}

// Grabs in any order show the picture of their own time (after a grab at 1.0 s, one at 0 is red
// again), where FFmpeg seeks by timestamp (MPEG-TS and -PS, one key frame only) as elsewhere.
TEST_F(MediaDetTest, GrabsInAnyOrderShowTheirOwnTime) {
  // The clips vary container and key frame spacing. With keyint=1000 and no scene cuts, the 30
  // frames of single.ts hold one key frame, so a later picture can only be reached by decoding
  // from the start.
  struct Clip {
    const char* file;
    const char* codecs;
  } clips[] = {
      {"h264.ts", "-c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"},
      {"single.ts", "-c:v libx264 -pix_fmt yuv420p -x264-params keyint=1000:scenecut=0"},
      {"mpeg2.ts", "-c:v mpeg2video -q:v 2 -g 7"},
      {"mpeg2.mpg", "-c:v mpeg2video -q:v 2 -g 7 -f vob"},
      {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"},
  };
  // The order jumps back as well as forward (1.0 to 0.0, 2.5 to 0.5), and time 0 comes up three
  // times, each time expected red.
  struct Step {
    double time;
    int colour;  // 0 red, 1 green, 2 blue
  } steps[] = {{0.0, 0}, {1.0, 1}, {0.0, 0}, {2.5, 2}, {0.5, 0}, {1.5, 1}, {0.0, 0}, {2.0, 2}};
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.file);
    std::string path = dir.path() + "/" + clip.file;
    ASSERT_TRUE(MakeColourClip(path, clip.codecs));
    ASSERT_EQ(S_OK, Open(path));
    // All steps use one detector and one open file, so a position or picture left over from the
    // step before would show as a wrong colour.
    for (const Step& g : steps) {
      SCOPED_TRACE(g.time);
      std::vector<char> dib = Grab(g.time, 64, 48);
      ASSERT_EQ(size_t(40 + 64 * 3 * 48), dib.size());
      const BYTE* p = Pixel(dib, 32, 24);  // B, G, R
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR((2 - ch) == g.colour ? 255 : 0, p[ch], 24) << "channel " << ch;
    }
  }
}

TEST_F(MediaDetTest, BitmapSizeAndStrideFollowTheAskedSize) {
  std::string path = dir.path() + "/colours.avi";
  ASSERT_TRUE(MakeColourClip(path, "-c:v mpeg4 -q:v 2"));
  ASSERT_EQ(S_OK, Open(path));
  // Strides are width * 3 rounded up to a multiple of 4: 30 gives 90 and so 92, 1 gives 3 and so
  // 4, 160 gives 480 exactly, 7 gives 21 and so 24. The sizes differ from the clip's 64x48, so the
  // picture has to be scaled.
  struct Case {
    LONG w, h, stride;
  } cases[] = {{30, 20, 92}, {1, 1, 4}, {160, 120, 480}, {7, 90, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    LONG size = 0;
    ASSERT_EQ(S_OK, det->GetBitmapBits(1.5, &size, nullptr, c.w, c.h));
    // For 30x20 this is 40 + 92 * 20 = 1880 bytes.
    EXPECT_EQ(40 + c.stride * c.h, size);
    std::vector<char> dib = Grab(1.5, c.w, c.h);
    ASSERT_EQ(size_t(size), dib.size());
    auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    EXPECT_EQ(c.w, h->biWidth);
    EXPECT_EQ(c.h, h->biHeight);
    EXPECT_EQ(DWORD(c.stride * c.h), h->biSizeImage);
    for (LONG y = 0; y < c.h; ++y) {
      const BYTE* row = reinterpret_cast<const BYTE*>(dib.data()) + 40 + size_t(y) * size_t(c.stride);
      // 1.5 s lies in the green second, so byte 1 of each BGR pixel is near 255. As the picture is
      // one flat colour, neither scaling nor the bottom-up row order matters here.
      for (LONG x = 0; x < c.w; ++x) EXPECT_NEAR(255, row[x * 3 + 1], 24);
      // Grab filled the buffer with 0x55, so a zero here shows that the detector wrote the padding
      // itself.
      for (LONG pad = c.w * 3; pad < c.stride; ++pad) EXPECT_EQ(0, row[pad]);
    }
  }
  LONG size = 0;
  EXPECT_EQ(E_INVALIDARG, det->GetBitmapBits(0, &size, nullptr, 0, 10));
  EXPECT_EQ(E_INVALIDARG, det->GetBitmapBits(0, &size, nullptr, 10, -3));
  // With neither a size pointer nor a buffer there is nowhere to put a result.
  EXPECT_EQ(E_POINTER, det->GetBitmapBits(0, nullptr, nullptr, 10, 10));
  // Large enough for 2x2, which takes 40 + 8 * 2 = 56 bytes, so the time that is not a number is
  // the only thing wrong with the call.
  std::vector<char> buf(64);
  EXPECT_EQ(E_INVALIDARG, det->GetBitmapBits(std::nan(""), nullptr, buf.data(), 2, 2));
  EXPECT_EQ(E_INVALIDARG, det->EnterBitmapGrabMode(std::nan("")));
}

TEST_F(MediaDetTest, WriteBitmapBitsMakesABmpFile) {
  std::string path = dir.path() + "/colours.avi";
  ASSERT_TRUE(MakeColourClip(path, "-c:v mpeg4 -q:v 2"));
  ASSERT_EQ(S_OK, Open(path));
  std::string bmp = dir.path() + "/frame.bmp";
  Bstr out(bmp);
  // 2.5 s lies in the blue second, which the pixel check below relies on.
  ASSERT_EQ(S_OK, det->WriteBitmapBits(2.5, 6, 2, out.b));
  std::string bytes = fftest::ReadFile(bmp);
  // 14 bytes of file header and 40 of picture header make 54; 6 pixels are 18 bytes, padded to 20,
  // and there are two rows, 94 bytes in all.
  ASSERT_EQ(size_t(54 + 20 * 2), bytes.size());
  const unsigned char header[54] = {
      0x42, 0x4D, 0x5E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file header
      0x28, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,  // size, w, h, planes
      0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // bits, BI_RGB, image
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(0, std::memcmp(header, bytes.data(), 54));
  // Blue: B high, G and R low.
  EXPECT_NEAR(255, static_cast<unsigned char>(bytes[54]), 24);
  EXPECT_NEAR(0, static_cast<unsigned char>(bytes[55]), 24);
  EXPECT_NEAR(0, static_cast<unsigned char>(bytes[56]), 24);
  // ffmpeg reads the file back as a 6x2 picture.
  std::string probe = fftest::Run("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + bmp + "'");
  // Only the first three characters are compared, which leaves out the line end ffprobe adds.
  EXPECT_EQ("6,2", probe.substr(0, 3));
  // The directory does not exist, so the file cannot be created and the call has to report that.
  Bstr bad(dir.path() + "/missing/dir/x.bmp");
  EXPECT_TRUE(FAILED(det->WriteBitmapBits(0, 6, 2, bad.b)));
}

TEST_F(MediaDetTest, GrabModeHidesInformationUntilTheNextFile) {
  std::string path = dir.path() + "/av.avi";
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v mpeg4 -c:a pcm_s16le", true, true, 1.0));
  ASSERT_EQ(S_OK, Open(path));
  ISampleGrabber* sg = nullptr;
  // The grabber can be had only in grab mode; before that the call fails and leaves the pointer
  // null.
  EXPECT_EQ(E_NOINTERFACE, det->GetSampleGrabber(&sg));
  EXPECT_EQ(nullptr, sg);
  // The current stream is audio: grab mode takes the video stream.
  LONG n = 0;
  ASSERT_EQ(S_OK, det->get_OutputStreams(&n));
  ASSERT_EQ(2, n);
  GUID t{};
  LONG audio = 0;
  // Finds the audio stream by its type, so the test does not depend on the order of the streams in
  // the file.
  for (LONG i = 0; i < n; ++i) {
    det->put_CurrentStream(i);
    det->get_StreamType(&t);
    if (IsEqualGUID(t, MEDIATYPE_Audio)) audio = i;
  }
  ASSERT_EQ(S_OK, det->put_CurrentStream(audio));
  ASSERT_EQ(S_OK, det->EnterBitmapGrabMode(0.5));
  ASSERT_EQ(S_OK, det->GetSampleGrabber(&sg));
  ASSERT_NE(nullptr, sg);
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, sg->GetConnectedMediaType(&mt));
  // In grab mode the grabber is connected with 24-bit RGB, the format in which GetBitmapBits hands
  // out its pictures.
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
  FreeMediaType(mt);
  sg->Release();
  double d = 0;
  // The stream getters that work on an open file all refuse while grab mode lasts, though the file
  // is still set.
  EXPECT_EQ(E_INVALIDARG, det->get_StreamType(&t));
  EXPECT_EQ(E_INVALIDARG, det->get_StreamLength(&d));
  EXPECT_EQ(E_INVALIDARG, det->get_StreamMediaType(&mt));
  EXPECT_EQ(E_INVALIDARG, det->get_FrameRate(&d));
  // A new file (or none) ends grab mode.
  ASSERT_EQ(S_OK, Open(path));
  EXPECT_EQ(S_OK, det->get_StreamType(&t));
  EXPECT_EQ(E_NOINTERFACE, det->GetSampleGrabber(&sg));
  Bstr empty("");
  EXPECT_EQ(S_OK, det->put_Filename(empty.b));
  // Starts as a non-null dummy, so the null check below proves that get_Filter wrote the pointer.
  IUnknown* f = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(S_OK, det->get_Filter(&f));
  EXPECT_EQ(nullptr, f);
  EXPECT_TRUE(FAILED(det->get_OutputStreams(&n)));
}

TEST_F(MediaDetTest, PutFilterUsesTheGivenSource) {
  std::string path = dir.path() + "/v.mp4";
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p", true, false, 1.0));
  IBaseFilter* source = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source));
  IFileSourceFilter* fs = nullptr;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs)));
  // The file is loaded before the filter is handed over, as the detector gets no file name of its
  // own in this test.
  ASSERT_EQ(S_OK, fs->Load(U16(path).c_str(), nullptr));
  fs->Release();
  ASSERT_EQ(S_OK, det->put_Filter(source));
  IUnknown* held = nullptr;
  ASSERT_EQ(S_OK, det->get_Filter(&held));
  IUnknown* id = nullptr;
  // COM promises a stable pointer only for IUnknown, so both sides are compared through that
  // interface to tell whether they are the same object.
  source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id));
  EXPECT_EQ(id, held);
  id->Release();
  held->Release();
  LONG n = 0;
  ASSERT_EQ(S_OK, det->get_OutputStreams(&n));
  EXPECT_EQ(1, n);
  // The filter sits in the detector's graph next to the renderer named "MediaDet".
  FILTER_INFO info{};
  // QueryFilterInfo adds a reference to the graph it returns, which is released once the pins have
  // been looked at.
  ASSERT_EQ(S_OK, source->QueryFilterInfo(&info));
  ASSERT_NE(nullptr, info.pGraph);
  IBaseFilter* named = nullptr;
  EXPECT_EQ(S_OK, info.pGraph->FindFilterByName(u"MediaDet", &named));
  if (named) {
    IEnumPins* pins = nullptr;
    named->EnumPins(&pins);
    IPin* p = nullptr;
    int count = 0;
    // Walks the pins of the renderer: there must be exactly one, and it must be connected. Each
    // pin and its peer come with a reference that is given back within the round.
    while (pins->Next(1, &p, nullptr) == S_OK) {
      IPin* peer = nullptr;
      EXPECT_EQ(S_OK, p->ConnectedTo(&peer));
      if (peer) peer->Release();
      p->Release();
      ++count;
    }
    pins->Release();
    EXPECT_EQ(1, count);
    named->Release();
  }
  info.pGraph->Release();
  EXPECT_EQ(E_POINTER, det->put_Filter(nullptr));
  source->Release();
}

TEST_F(MediaDetTest, BadInputGivesErrors) {
  std::string garbage = dir.path() + "/garbage.mp4";
  fftest::WriteFile(garbage, std::string(5000, '\x5a'));
  std::string empty = dir.path() + "/empty.avi";
  fftest::WriteFile(empty, "");
  std::string good = dir.path() + "/good.mp4";
  ASSERT_TRUE(fftest::MakeClip(good, "-c:v libx264 -pix_fmt yuv420p", true, false, 1.0));
  std::string whole = fftest::ReadFile(good);
  std::string cut = dir.path() + "/cut.mp4";
  fftest::WriteFile(cut, whole.substr(0, whole.size() / 3));
  for (const std::string& p : {dir.path() + "/missing.avi", garbage, empty}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(FAILED(Open(p)));
    // Starts at 7 so that the 0 expected below shows that the failing call reset the count.
    LONG n = 7;
    EXPECT_TRUE(FAILED(det->get_OutputStreams(&n)));
    EXPECT_EQ(0, n);
    LONG size = 0;
    EXPECT_TRUE(FAILED(det->GetBitmapBits(0, &size, nullptr, 10, 10)));
    // A 1x1 picture needs 40 + 4 = 44 bytes, so the buffer is large enough and the failure must
    // come from the file.
    char buf[64];
    EXPECT_TRUE(FAILED(det->GetBitmapBits(0, nullptr, buf, 1, 1)));
  }
  // A clip cut short opens or fails, but a frame request never crashes.
  if (SUCCEEDED(Open(cut))) {
    LONG size = 0;
    // 0.9 s is near the end of a one-second clip of which only the first third of the bytes is
    // left. Either result is accepted, and the buffer is allocated only when a size came back.
    if (SUCCEEDED(det->GetBitmapBits(0.9, &size, nullptr, 8, 8))) {
      std::vector<char> buf(static_cast<size_t>(size));
      // The result is left unchecked on purpose: the call only has to return.
      det->GetBitmapBits(0.9, nullptr, buf.data(), 8, 8);
    }
  }
  // Audio only: no frames.
  std::string wav = dir.path() + "/a.wav";
  ASSERT_TRUE(fftest::MakeClip(wav, "-c:a pcm_s16le", false, true, 0.5));
  ASSERT_EQ(S_OK, Open(wav));
  LONG size = 0;
  // The file itself opens, so the error names the missing video stream rather than a bad file.
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, det->GetBitmapBits(0, &size, nullptr, 10, 10));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, det->EnterBitmapGrabMode(0));
  // A good file is open and has a stream, so the null pointer is the only reason to fail.
  EXPECT_EQ(E_POINTER, det->get_StreamType(nullptr));
}

}  // namespace
