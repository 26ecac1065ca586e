// Real conversions through the converter facade and the converters cache with the device
// presets, the video processors and the target writers, checked with ffprobe: the library and
// the outside filters are registered for the suite as regsvr would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/converter.h"
#include "engine/converters_cache.h"
#include "engine/encoder_wrappers.h"
#include "engine/local_persistence.h"
#include "engine/memory_state.h"
#include "engine/mpeg2_proxy.h"
#include "engine/processor.h"
#include "engine/target_writers.h"
#include "engine/video_processors.h"
#include "engine_test_support.h"
#include "ff_support.h"
#include "object_test_modules.h"
#include "objects/convert_interfaces.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

using enginetest::Probe;

const char kH264[] = "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Encoder (4.0)";
const char kMpeg4[] = "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG4 Encoder (2.0)";
const char kH263[] = "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H263 Encoder (2.0)";
const char kMpeg2[] = "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG2 Encoder (3.0)";
const char kAac[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
const char kAmr[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}";

// Remembers the converter's end messages.
class EndWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override {
    int id = message->GetId();
    if (id == ZRMSG_CONVERTER_COMPLETE) complete = true;
    if (id == ZRMSG_CONVERTER_ERROR) {
      error = true;
      auto* e = static_cast<CZRErrorMessage*>(message);
      text = std::string(e->Text);
    }
    if (id == ZRMSG_CONVERTER_USER_ABORT) error = true;
  }
  bool complete = false, error = false;
  std::string text;
};

// The video stream's bit rate from its packets (the container's figure includes the headers).
double VideoBitRate(const std::string& path) {
  const std::string probe = "ffprobe -v error -select_streams v:0 -of csv=p=0 -show_entries ";
  std::string t = fftest::Run(probe + "packet=size '" + path + "'");
  double bytes = 0;
  for (size_t pos = 0; pos < t.size();) {
    size_t end = t.find('\n', pos);
    if (end == std::string::npos) end = t.size();
    bytes += std::atof(t.substr(pos, end - pos).c_str());
    pos = end + 1;
  }
  std::string d = fftest::Run(probe + "stream=duration '" + path + "'");
  double seconds = std::atof(d.c_str());
  return seconds > 0 ? bytes * 8 / seconds : 0;
}

class DeviceConversionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    {
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      dshowtest::RegisterForSuite(registry_, mapperCookie_);
    }
    objtest::ServeRuntimeDeviceEnumerator(&devenumCookie_);
    if (HasFatalFailure()) return;
    objtest::RegisterModules({ZRMM17_PATH, ZMMUX_PATH, ZMVPROC_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMMPG2ENC_PATH,
                              ZMAACENC_PATH, ZMH263ENC_PATH, ZMAMRENC_PATH, ZRSTILLWRITER_PATH},
                             &modules_);
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    // Noise keeps the encoders at their bit rates; 25 frames a second, 48 kHz stereo tone.
    source_ = dir_->file("source.mp4");
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=6,"
                              "noise=alls=24:allf=t -f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 "
                              "-c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -shortest '" +
                              source_ + "' && echo ok"));
    // Without noise: what the small encoders can hold to their rates.
    plain_ = dir_->file("plain.mp4");
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=3 "
                              "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
                              "-c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -shortest '" + plain_ + "' && echo ok"));
  }

  static void TearDownTestSuite() {
    CQVCONVConvertersCache::ReleaseInstance();
    objtest::UnregisterModules(&modules_);
    if (devenumCookie_) CoRevokeClassObject(devenumCookie_);
    devenumCookie_ = 0;
    delete dir_;
    dir_ = nullptr;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }

  void SetUp() override { Borrow(); }

  // A converter from the cache (the one given back before, reset).
  void Borrow() {
    converter_ = nullptr;
    entry_ = nullptr;
    entry_ = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
    ASSERT_FALSE(entry_.IsNull());
    converter_ = entry_->GetConverter();
  }
  void TearDown() override {
    converter_ = nullptr;
    entry_ = nullptr;
  }

  // Source, library target format and compressors; the caller then applies its presets.
  void Prepare(LONG format, const char* video, const char* audio, const std::string& source = source_) {
    converter_->SetSourceFile(source.c_str());
    converter_->SetTargetFormat(format);
    if (video) converter_->SelectVideoCompressor(video);
    if (audio) converter_->SelectAudioCompressor(audio);
  }

  // A wrapper of the converter, bound as the set-up binds it.
  template <class W, class... A>
  SmartPtr<W> Wrap(A... args) {
    SmartPtr<W> w(new W(args...));
    w->SetHost(converter_.Get());
    w->Rebind();
    return w;
  }

  void Resize(INT32 width, INT32 height) {
    Wrap<CQVCONVConverterFilterResize>()->ApplySize(true, width, height, 0, true, 2);
  }

  // Target file, start, and the message loop until the end; true when the conversion completed.
  bool Convert(const std::string& name, std::string* out) {
    try {
      return ConvertOrThrow(name, out);
    } catch (const CZRException& e) {
      ADD_FAILURE() << e.GetMessage();
      return false;
    }
  }
  bool ConvertOrThrow(const std::string& name, std::string* out) {
    *out = dir_->file(name);
    converter_->SetTargetFile(out->c_str());
    SmartPtr<EndWatcher> watcher(new EndWatcher);
    converter_->Attach(watcher.Get());
    converter_->StartConvert();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!watcher->complete && !watcher->error && std::chrono::steady_clock::now() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    converter_->Detach(watcher.Get());
    EXPECT_FALSE(watcher->error) << watcher->text;
    return watcher->complete;
  }

  static void ExpectNear(double expected, const std::string& actual, double tolerance, const char* what) {
    double v = std::atof(actual.c_str());
    EXPECT_NEAR(expected, v, expected * tolerance) << what << " " << actual;
  }

  static zrtest::RegistryScope* registry_;
  static DWORD mapperCookie_, devenumCookie_;
  static std::vector<HMODULE> modules_;
  static zrtest::TempDir* dir_;
  static std::string source_, plain_;
  SmartPtr<CQVCONVCacheableConverterRef> entry_;
  SmartPtr<CQVCONVConverter> converter_;
};

zrtest::RegistryScope* DeviceConversionTest::registry_ = nullptr;
DWORD DeviceConversionTest::mapperCookie_ = 0;
DWORD DeviceConversionTest::devenumCookie_ = 0;
std::vector<HMODULE> DeviceConversionTest::modules_;
zrtest::TempDir* DeviceConversionTest::dir_ = nullptr;
std::string DeviceConversionTest::source_;
std::string DeviceConversionTest::plain_;

constexpr LONG kIso = 20;
constexpr LONG kMpeg2Program = 15;
constexpr LONG kStillImages = 10;

struct H264Case {
  const char* name;
  int device;  // 0 iPod, 1 iPad, 2 PSP
  INT32 quality, width, height;
  const char* profile;
  double bitRate;
};

TEST_F(DeviceConversionTest, H264Devices) {
  const H264Case cases[] = {
      {"ipod.mp4", 0, 1, 320, 240, "Constrained Baseline", 450000},
      {"ipad.mp4", 1, 0, 640, 480, "Constrained Baseline", 2400000},
      {"psp.mp4", 2, 1, 480, 272, "Main", 765000},
  };
  for (const H264Case& c : cases) {
    SCOPED_TRACE(c.name);
    Borrow();
    Prepare(kIso, kH264, kAac);
    SmartPtr<CQVCONVConverterCompressorH264> h264 = Wrap<CQVCONVConverterCompressorH264>();
    if (c.device == 0) h264->ApplyIPodSettings(c.quality, c.width, c.height);
    if (c.device == 1) h264->ApplyIPadSettings(c.quality, c.width, c.height);
    if (c.device == 2) h264->ApplyPSPSettings(c.quality, c.width, c.height);
    h264 = nullptr;  // the encoder stays configured
    CQVCONVAACSettings aac;
    aac.BitRate = 128;
    Wrap<CQVCONVConverterCompressorAAC>()->ApplyCodecSettings(aac);
    Resize(c.width, c.height);
    Wrap<CQVCONVConverterISOWriter>()->ConfigureMultiplexer();
    std::string out;
    ASSERT_TRUE(Convert(c.name, &out));
    auto p = Probe(out);
    EXPECT_EQ("h264", p["video.codec_name"]);
    EXPECT_EQ(c.profile, p["video.profile"]);
    EXPECT_EQ(std::to_string(c.width), p["video.width"]);
    EXPECT_EQ(std::to_string(c.height), p["video.height"]);
    EXPECT_EQ("25/1", p["video.r_frame_rate"]);
    // x264's average rate over a clip of seconds overshoots by some percent, more or less from one
    // libx264 and FFmpeg release to the next; a preset that did not reach the encoder is far off.
    EXPECT_NEAR(c.bitRate, VideoBitRate(out), c.bitRate * 0.15);
    EXPECT_EQ("aac", p["audio.codec_name"]);
    EXPECT_EQ("48000", p["audio.sample_rate"]);
    EXPECT_EQ("2", p["audio.channels"]);
    ExpectNear(128000, p["audio.bit_rate"], 0.1, "audio bit rate");
    if (c.device == 2)
      EXPECT_NE("0", fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=has_b_frames "
                                 "-of csv=p=0 '" + out + "'").substr(0, 1));
  }
}

// A fixed target size keeps the picture's shape as shown (its pixels' shape applied): fitted
// inside and centred, the rest black (the bounding box of the picture's pixels in a decoded
// frame); unless asked to stretch.
TEST_F(DeviceConversionTest, FixedSizeKeepsThePictureShape) {
  struct Box {
    int left, top, right, bottom;
  };
  struct Case {
    const char* name;
    int sourceWidth, sourceHeight;
    bool keepAspect;
    Box picture;                  // in the 640 x 360 frame
    const char* pixels = "1/1";  // the source's pixel shape
  };
  const Case cases[] = {
      {"portrait.mp4", 360, 640, true, {218, 0, 420, 360}},
      {"four-three.mp4", 640, 480, true, {80, 0, 560, 360}},
      {"qcif.mp4", 176, 144, true, {100, 0, 540, 360}},
      {"stretched.mp4", 640, 480, false, {0, 0, 640, 360}},
      // PAL 16:9 and 4:3: stored 720 x 576 alike, shown at their own shapes.
      {"pal-wide.mp4", 720, 576, true, {0, 0, 640, 360}, "64/45"},
      {"pal-four-three.mp4", 720, 576, true, {80, 0, 560, 360}, "16/15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_->file(std::string("source-") + c.name);
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0xC8C8C8:size=" +
                              std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) +
                              ":rate=25:duration=1 -vf setsar=" + c.pixels +
                              " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + source + "' && echo ok"));
    Borrow();
    Prepare(kIso, kH264, nullptr, source);
    Wrap<CQVCONVConverterCompressorH264>()->ApplyIPadSettings(0, 640, 360);
    Wrap<CQVCONVConverterFilterResize>()->ApplySize(true, 640, 360, 0, c.keepAspect, 2);
    Wrap<CQVCONVConverterISOWriter>()->ConfigureMultiplexer();
    std::string out;
    ASSERT_TRUE(Convert(c.name, &out));
    auto p = Probe(out);
    EXPECT_EQ("640", p["video.width"]);
    EXPECT_EQ("360", p["video.height"]);
    // Square pixels: the frame shows at its own shape.
    const std::string sar = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio "
                                        "-of csv=p=0 '" + out + "'");
    EXPECT_TRUE(sar.rfind("1:1", 0) == 0 || sar.rfind("N/A", 0) == 0 || sar.empty()) << sar;
    // The twelfth frame as grey levels; the picture is what is brighter than the middle grey.
    const std::string frame = fftest::Run("ffmpeg -nostdin -v error -i '" + out +
                                          "' -vf 'select=eq(n\\,12)' -frames:v 1 -pix_fmt gray -f rawvideo -");
    ASSERT_EQ(640u * 360u, frame.size());
    Box box{640, 360, 0, 0};
    int darkOutside = 0, outside = 0;
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 640; ++x) {
        const int level = static_cast<unsigned char>(frame[size_t(y) * 640 + size_t(x)]);
        if (level > 100) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
        // Away from the edges the bars are black.
        if (x < c.picture.left - 4 || x >= c.picture.right + 4) {
          ++outside;
          if (level < 24) ++darkOutside;
        }
      }
    EXPECT_NEAR(c.picture.left, box.left, 3);
    EXPECT_NEAR(c.picture.right, box.right, 3);
    EXPECT_NEAR(c.picture.top, box.top, 3);
    EXPECT_NEAR(c.picture.bottom, box.bottom, 3);
    EXPECT_EQ(outside, darkOutside);
  }
}

TEST_F(DeviceConversionTest, Mpeg4Devices) {
  struct Case {
    const char* name;
    int preset;  // 0 iPod, 1 iPad, 2 ZEN, 3 SmartPhone, 4 PSP
    INT32 quality, width, height;
    const char* level;
    double bitRate;  // the preset's; 0: it writes none
    double frameRate;  // the frame-rate processor's; 0: the source's
  };
  const Case cases[] = {
      {"ipod4.mp4", 0, 0, 320, 240, "3", 0, 0},
      {"ipad4.mp4", 1, 0, 640, 480, "3", 2500000, 0},
      {"zen.mp4", 2, 0, 320, 240, "2", 0, 15},
      {"smartphone.mp4", 3, 2, 176, 144, "0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Borrow();
    Prepare(kIso, kMpeg4, kAac);
    SmartPtr<CQVCONVConverterCompressorMPEG4> mpeg4 = Wrap<CQVCONVConverterCompressorMPEG4>();
    if (c.preset == 0) mpeg4->ApplyIPodSettings(c.quality, c.width, c.height);
    if (c.preset == 1) mpeg4->ApplyIPadSettings(c.quality, c.width, c.height);
    if (c.preset == 2) mpeg4->ApplyZENSettings(c.quality);
    if (c.preset == 3) mpeg4->ApplySmartPhoneSettings(c.quality);
    mpeg4 = nullptr;
    CQVCONVAACSettings aac;
    aac.BitRate = 64;
    aac.SampleRate = 16000;
    Wrap<CQVCONVConverterCompressorAAC>()->ApplyCodecSettings(aac);
    Resize(c.width, c.height);
    if (c.frameRate) {
      SmartPtr<CQVCONVConverterFilterFrameRateCtrl> rate = Wrap<CQVCONVConverterFilterFrameRateCtrl>();
      rate->SetFrameRate(c.frameRate);
      rate->SetEnabled(true);
    }
    Wrap<CQVCONVConverterISOWriter>()->ConfigureMultiplexer();
    std::string out;
    ASSERT_TRUE(Convert(c.name, &out));
    auto p = Probe(out);
    EXPECT_EQ("mpeg4", p["video.codec_name"]);
    EXPECT_EQ("Simple Profile", p["video.profile"]);
    EXPECT_EQ(c.level, p["video.level"]);
    EXPECT_EQ(std::to_string(c.width), p["video.width"]);
    EXPECT_EQ(std::to_string(c.height), p["video.height"]);
    EXPECT_EQ(c.frameRate ? "15/1" : "25/1", p["video.avg_frame_rate"]);
    if (c.bitRate) EXPECT_NEAR(c.bitRate, VideoBitRate(out), c.bitRate * 0.1);
    EXPECT_EQ("16000", p["audio.sample_rate"]);
    ExpectNear(64000, p["audio.bit_rate"], 0.1, "audio bit rate");
  }
}

TEST_F(DeviceConversionTest, H263AndAmrPhone) {
  Prepare(kIso, kH263, kAmr, plain_);
  Wrap<CQVCONVConverterCompressorH263>()->ApplyCodecSettings(CQVCONVH263Settings());
  Wrap<CQVCONVConverterCompressorAMR>()->ApplyCodecSettings(CQVCONVAMRSettings());
  Resize(176, 144);
  SmartPtr<CQVCONVConverterFilterFrameRateCtrl> rate = Wrap<CQVCONVConverterFilterFrameRateCtrl>();
  rate->SetFrameRate(15);
  rate->SetEnabled(true);
  rate = nullptr;
  Wrap<CQVCONVConverterISOWriter>()->ConfigureMultiplexer();
  std::string out;
  ASSERT_TRUE(Convert("phone.3gp", &out));
  auto p = Probe(out);
  EXPECT_EQ("h263", p["video.codec_name"]);
  EXPECT_EQ("176", p["video.width"]);
  EXPECT_EQ("144", p["video.height"]);
  EXPECT_EQ("15/1", p["video.avg_frame_rate"]);
  EXPECT_NEAR(64000, VideoBitRate(out), 6400);
  EXPECT_EQ("amr_nb", p["audio.codec_name"]);
  EXPECT_EQ("8000", p["audio.sample_rate"]);
  EXPECT_EQ("1", p["audio.channels"]);
}

TEST_F(DeviceConversionTest, Mpeg2Defaults) {
  Prepare(kMpeg2Program, kMpeg2, nullptr);
  converter_->SetAllowedStreams(2);  // video only
  SmartPtr<CQVCONVConverterCompressorMPEG2OnlineProxy> proxy(new CQVCONVConverterCompressorMPEG2OnlineProxy);
  // As the target-format set-up does: attached without a host.
  proxy->Attach(converter_->GetVideoCompressorFilter());
  proxy->SetShowWarnings(false);
  proxy->ApplyDefaults();
  proxy->SetFrameRate(2);  // 25 fps, the source's: every frame is coded
  proxy->SetPFrames(4);    // the GOP follows: 16
  proxy->SetConstantBitRate(4000000);
  INT32 gop = 0;
  proxy->GetIFrames(gop);
  EXPECT_EQ(16, gop);
  proxy = nullptr;
  Resize(720, 480);
  std::string out;
  ASSERT_TRUE(Convert("dvd.mpg", &out));
  auto p = Probe(out);
  EXPECT_EQ("mpeg2video", p["video.codec_name"]);
  EXPECT_EQ("Main", p["video.profile"]);
  EXPECT_EQ("8", p["video.level"]);  // Main level
  EXPECT_EQ("25/1", p["video.r_frame_rate"]);
  EXPECT_EQ("720", p["video.width"]);
  EXPECT_NEAR(4000000, VideoBitRate(out), 400000);
  // Key frames every 16 frames (in file order the first group is shorter by its reordered B-frames).
  std::vector<int> keys;
  std::vector<fftest::ProbePacket> packets = fftest::ProbePackets(out);
  for (size_t i = 0; i < packets.size(); ++i)
    if (packets[i].key) keys.push_back(int(i));
  ASSERT_GE(keys.size(), 4u);
  for (size_t i = 2; i < keys.size(); ++i) EXPECT_EQ(16, keys[i] - keys[i - 1]) << i;
}

// Processors through the converter: selection by moniker, one entry after two binds, a second
// converter untouched until bound, the settings block carried from one filter to another.
TEST_F(DeviceConversionTest, ProcessorSelectionFollowsTheWrappers) {
  auto count = [](CQVCONVConverter* c) { return c->GetVideoProcessorCount(); };
  EXPECT_EQ(0, count(converter_.Get()));
  SmartPtr<CQVCONVConverterFilterResize> resize(new CQVCONVConverterFilterResize);
  resize->SetHost(converter_.Get());
  resize->Rebind();
  resize->Rebind();
  EXPECT_EQ(1, count(converter_.Get()));
  EXPECT_FALSE(resize->IsEnabled());  // reset, then disabled
  resize->ApplySize(true, 200, 100, 0, true, 2);
  EXPECT_TRUE(resize->IsEnabled());

  // The settings block travels to another converter's resize processor.
  SmartPtr<CQVCONVProcessor> settings(new CQVCONVProcessor);
  IUnknown* filter = converter_->GetSelectedVideoProcessor(0);
  IZMMCommon* common = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(__uuidof(IZMMCommon), reinterpret_cast<void**>(&common)));
  filter->Release();
  settings->ReadSettingsFromFilter(common);
  EXPECT_GT(settings->GetDataSize(), 0);

  SmartPtr<CQVCONVConverter> second(new CQVCONVConverter);
  resize->SetHost(second.Get());
  EXPECT_EQ(0, count(converter_.Get()));  // released from the first
  EXPECT_EQ(0, count(second.Get()));      // untouched until bound
  resize->Rebind();
  EXPECT_EQ(1, count(second.Get()));
  EXPECT_FALSE(resize->IsEnabled());
  filter = second->GetSelectedVideoProcessor(0);
  ASSERT_EQ(S_OK, filter->QueryInterface(__uuidof(IZMMCommon), reinterpret_cast<void**>(&common)));
  filter->Release();
  settings->ApplySettingsToFilter(common);
  EXPECT_TRUE(resize->IsEnabled());
  resize = nullptr;
  EXPECT_EQ(1, count(second.Get()));  // the processor stays selected
}

TEST_F(DeviceConversionTest, LocalPersistenceLoadsCodecSettings) {
  SmartPtr<CQVCONVConverterLocalPersistence> persistence(new CQVCONVConverterLocalPersistence);
  EXPECT_FALSE(persistence->CanLoadAudioCodecSettings());  // no host
  EXPECT_EQ(std::string(GetMessageText(125)), [&] {
    try {
      persistence->LoadVideoCodecSettings(nullptr);
    } catch (const CZRException& e) {
      return std::string(e.GetMessage());
    }
    return std::string();
  }());
  persistence->SetHost(converter_.Get());
  EXPECT_TRUE(persistence->CanLoadVideoCodecSettings());
  // The video compressor's selection saved by one converter is loaded into another.
  converter_->SelectVideoCompressor(kMpeg4);
  SmartPtr<CZRMemoryState> state(new CZRMemoryState);
  IzrmmConvert13* convert = converter_->GetConvertObject();
  IzrmmMemory* memory = state->GetMemory();
  ASSERT_EQ(S_OK, convert->SaveSettingsToStream(reinterpret_cast<IUnknown*>(memory), 32));
  convert->Release();
  SmartPtr<CQVCONVConverter> second(new CQVCONVConverter);
  persistence->SetHost(second.Get());
  persistence->LoadVideoCodecSettings(reinterpret_cast<IUnknown*>(state->GetMemory()));
  EXPECT_EQ(std::string(converter_->GetVideoCompressor()), std::string(second->GetVideoCompressor()));
  reinterpret_cast<IUnknown*>(memory)->Release();
}

// Still images: the writer's options as the target-format set-up writes them, its extension
// without the dot, and the numbered files of the conversion.
TEST_F(DeviceConversionTest, StillImagesThroughTheWriter) {
  Prepare(kStillImages, nullptr, nullptr, plain_);
  converter_->SetAllowedStreams(2);
  std::string target = dir_->file("shot.png");
  converter_->SetTargetFile(target.c_str());
  SmartPtr<CQVCONVConverterStillWriter> writer = Wrap<CQVCONVConverterStillWriter>();
  CQVCONVStillOptions options;
  options.useDefaults = 0;
  options.format = ZRStill_PNG;
  options.subFormat = 1;        // grey
  options.qualityFactor = 101;  // PNG takes none: not written, so not refused
  options.numberingDigits = 4;
  writer->ApplyStillOptions(options);
  EXPECT_EQ(ZRStill_PNG, writer->GetFormat());
  EXPECT_EQ("png", std::string(writer->GetExtension(writer->GetFormat())));
  EXPECT_EQ("tif", std::string(writer->GetExtension(ZRStill_TIFF)));
  EXPECT_EQ(3, writer->GetSubFormatCount(ZRStill_TIFF));
  writer->SetFormat(ZRStill_JPEG);
  EXPECT_EQ("Couldn't set the specified quality factor.", [&] {
    try {
      writer->SetQualityFactor(0);
    } catch (const CZRException& e) {
      return std::string(e.GetMessage());
    }
    return std::string();
  }());
  writer->ApplyStillOptions(options);
  writer = nullptr;
  std::string out;
  ASSERT_TRUE(Convert("shot.png", &out));
  auto p = Probe(dir_->file("shot0001.png"));
  EXPECT_EQ("png", p["video.codec_name"]);
  EXPECT_EQ("640", p["video.width"]);
  EXPECT_NE(std::string::npos, fftest::Run("ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 '" +
                                           dir_->file("shot0001.png") + "'").find("gray"));
}

}  // namespace
