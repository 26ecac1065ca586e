// The converter facade, the converters cache, the memory state and the Windows Media device
// profiles against the real library, reached through COM as the program reaches it: the facade's
// calls and their failures, the defaults a borrower gets, conversions of clips made by ffmpeg
// into the device families' formats checked with ffprobe, a progress handler that stops the
// conversion, the cache's reuse and eviction on the manual clock, the numbered logs, the memory
// state's stored bytes and the profiles' streams.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/tests/archive_util.h"
#include "engine/converters_cache.h"
#include "engine/encoder_wrappers.h"
#include "engine/memory_state.h"
#include "engine/wm_device_profiles.h"
#include "engine_test_support.h"
#include "media/media_type.h"
#include "media/memory_object.h"
#include "objects/convert_interfaces.h"
#include "objects/wm_profiles.h"
#include "text/message_catalogue.h"
#include "zmvproc.h"
#include "zr_test.h"

namespace {

using enginetest::ConverterWatcher;
using enginetest::Probe;
using enginetest::Pump;

// The two processor monikers share everything up to the backslash and differ in the last part, so
// the tests can tell them apart by name.
const char kResize[] = "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DCA5-38C5-11D5-91F6-00104BDB8FF9}";
const char kCrop[] = "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DE2B-38C5-11D5-91F6-00104BDB8FF9}";
// The same text as the default audio compressor in the format table, repeated because that
// constant is local to its own source file.
const char kAac[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";

using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;

// Starts the runtime and makes the clips once per suite, not per test. The static members are
// shared with derived fixtures, whose suites run the same set-up again, so the tear-down has to
// leave them ready for reuse.
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_.SetUp({ZRMM17_PATH, ZMMUX_PATH, ZMVPROC_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMAACENC_PATH,
                    ZMH263ENC_PATH, ZMAMRENC_PATH, ZMMP3ENC_PATH});
    // A fatal assertion inside SetUp returns from that call alone, so it is asked for here; dir_
    // then stays null, which the tear-down's delete accepts.
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    // With errors as its only output, ffmpeg prints nothing on success; the echoed "ok" is what
    // makes the result non-empty. The clip has 2 s at 25 frames, so 50 pictures of 176x144 with
    // stereo sound at 44100 Hz.
    ASSERT_TRUE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=2 -f lavfi "
                            "-i sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast "
                            "-pix_fmt yuv420p -c:a aac -ac 2 -shortest '" + dir_->file("clip.mp4") + "' && echo ok") != "");
    // Three times as long, 150 pictures, so that a conversion of it is still running when the
    // progress handler stops it.
    ASSERT_TRUE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=6 -f lavfi "
                            "-i sine=frequency=440:sample_rate=44100:duration=6 -c:v libx264 -preset ultrafast "
                            "-pix_fmt yuv420p -c:a aac -shortest '" + dir_->file("long.mp4") + "' && echo ok") != "");
  }
  static void TearDownTestSuite() {
    // The cache goes first because it ticks from the notification window and holds the converters.
    // The pump then handles messages still queued, and the runtime goes last, when no converter
    // needs COM any more.
    CQVCONVConvertersCache::ReleaseInstance();
    CZRNotificationTargetWnd::ReleaseShared();
    ReleaseBasicNotificationWnd();
    Pump();
    delete dir_;
    dir_ = nullptr;
    runtime_.TearDown();
  }
  void TearDown() override {
    // The logging settings are global; left on, they would make converters of later tests write
    // logs too.
    ResetLoggingSettings();
    Pump();
  }

  static std::string Clip(const char* name) { return dir_->file(name); }

  static enginetest::Runtime runtime_;
  static zrtest::TempDir* dir_;
};

enginetest::Runtime EngineTest::runtime_;
zrtest::TempDir* EngineTest::dir_ = nullptr;

// ---- the facade ----

TEST_F(EngineTest, ABorrowedConverterHasTheDefaults) {
  SmartPtr<CQVCONVConvertersCache> cache = CQVCONVConvertersCache::GetInstance();
  // The entry is the loan. While it is held the converter belongs to this test; once released, the
  // cache may reset the converter and hand it to the next borrower.
  SmartPtr<CQVCONVCacheableConverterRef> entry = cache->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  EXPECT_EQ(converter->GetDummyTargetFile().Find("Dummy_"), 0);
  // The GUID's fields are printed without zero padding: 12 characters at the least, one '-'.
  EXPECT_GE(converter->GetDummyTargetFile().GetLength(), 6 + 12);
  EXPECT_NE(converter->GetDummyTargetFile().Find('-'), -1);
  EXPECT_EQ(converter->GetDummyTargetFile().Find('/'), -1);  // a bare name
  EXPECT_EQ(converter->GetTargetFormat(), 0);
  EXPECT_EQ(converter->GetAllowedStreams(), 31);
  EXPECT_EQ(converter->GetVideoProcessorCount(), 0);
  EXPECT_STREQ(converter->GetTargetFile(), converter->GetDummyTargetFile());
  EXPECT_STREQ(converter->GetAudioCompressor(), CQVCONVConverter::kDefaultAudioCompressor);
  EXPECT_FALSE(converter->IsConverting());
  EXPECT_FALSE(converter->IsLogOpen());
  // Neither running nor paused: stopping and pausing do nothing.
  converter->StopConvert();
  converter->PauseConvert();
  EXPECT_FALSE(converter->IsRunning());
  EXPECT_FALSE(converter->IsDVDControlAvailable());
  CComPtr<IzrmmConvert13> object;
  // The getter returns a reference that the caller owns. Attach takes it over without adding
  // another, which a plain assignment would do and so leak one.
  object.Attach(converter->GetConvertObject());
  VARIANT_BOOL preview = VARIANT_FALSE, dvd = VARIANT_FALSE;
  EXPECT_EQ(S_OK, object->get_Preview(&preview));
  EXPECT_EQ(preview, VARIANT_TRUE);
  EXPECT_EQ(S_OK, object->get_UseDVDSource(&dvd));
  EXPECT_EQ(dvd, VARIANT_TRUE);
  CComPtr<IzrmmTargetFormat> format;
  format.Attach(converter->GetTargetFormatObject(1005));
  EXPECT_TRUE(format);
  // Stills have no bit rate to estimate.
  converter->SetTargetFormat(10);
  EXPECT_EQ(converter->EstimateOutputBitRate(), 0);
  // A target that is not a file has no file name.
  ASSERT_EQ(S_OK, object->put_TargetType(zrmmConvert_Target_None));
  EXPECT_STREQ(converter->GetTargetFile(), "");
  converter->ResetToDummyTarget();
  EXPECT_STREQ(converter->GetTargetFile(), converter->GetDummyTargetFile());
}

// The changed message follows the library format, not the id passed in: 1005 moves the converter
// from 0 to 20, then 20 and 1016 both resolve to 20 again, so three calls give one message.
TEST_F(EngineTest, TargetFormatAndCompressorMessages) {
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  SmartPtr<ConverterWatcher> watcher(new ConverterWatcher);
  converter->Attach(watcher);
  converter->SetTargetFormat(1005);  // a device id: library format 20
  EXPECT_EQ(converter->GetTargetFormat(), 20);
  converter->SetTargetFormat(20);    // already current
  converter->SetTargetFormat(1016);  // maps to 20 as well
  EXPECT_EQ(watcher->Count(ZRMSG_CONVERTER_TARGET_FORMAT_CHANGED), 1);

  converter->SelectAudioCompressor(kAac);
  EXPECT_STREQ(converter->GetAudioCompressor(), kAac);
  converter->SelectAudioCompressor("");
  EXPECT_STREQ(converter->GetAudioCompressor(), "");
  // A moniker that matches no compressor does not throw; it leaves the selection empty.
  converter->SelectAudioCompressor("@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\no such codec");
  EXPECT_STREQ(converter->GetAudioCompressor(), "");
  // One message for each of the three selections, even the last, which leaves the name empty as it
  // already was. Unlike the format message, it reports the call and not a difference.
  EXPECT_EQ(watcher->Count(ZRMSG_CONVERTER_AUDIO_COMPRESSOR_CHANGED), 3);
  converter->SelectVideoCompressor("");
  EXPECT_EQ(watcher->Count(ZRMSG_CONVERTER_VIDEO_COMPRESSOR_CHANGED), 1);

  CComPtr<IzrmmCompressors> video;
  video.Attach(converter->GetVideoCompressors());
  CStringArray names, friendly;
  // Fills two parallel arrays and returns their common length, so an index in one fits the other.
  int n = ReadCompressorNames(video, names, friendly);
  EXPECT_GT(n, 0);
  EXPECT_EQ(names.GetSize(), n);
  EXPECT_EQ(friendly.GetSize(), n);
  for (int i = 0; i < n; ++i) EXPECT_FALSE(names[i].IsEmpty());
  // The converter goes back to the cache and outlives this test, so the watcher is taken off while
  // both still exist.
  converter->Detach(watcher);
}

TEST_F(EngineTest, VideoProcessors) {
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  // True appends and false puts at the front; the result is the new index. Appending takes
  // duplicates, so the list is now resize, crop, resize.
  EXPECT_EQ(converter->InsertVideoProcessor(kResize, true), 0);
  EXPECT_EQ(converter->InsertVideoProcessor(kCrop, true), 1);
  EXPECT_EQ(converter->InsertVideoProcessor(kResize, true), 2);
  EXPECT_EQ(converter->GetVideoProcessorCount(), 3);
  CComPtr<IzrmmProcessor> p;
  p.Attach(converter->GetSelectedVideoProcessorAt(1));
  CComBSTR name;
  ASSERT_EQ(S_OK, p->get_Name(&name));
  EXPECT_STREQ(CString(name.m_str), kCrop);
  EXPECT_THROW(converter->GetSelectedVideoProcessorAt(-1), CZRInvalidArgumentException);
  EXPECT_THROW(converter->GetSelectedVideoProcessorAt(3), CZRInvalidArgumentException);
  // At the front: once more is refused.
  EXPECT_EQ(converter->InsertVideoProcessor(kCrop, false), 0);
  EXPECT_EQ(converter->GetVideoProcessorCount(), 4);
  // A try block instead of EXPECT_THROW, because the text is checked as well: message 11 with the
  // refused moniker filled in. ADD_FAILURE is reached only when nothing was thrown.
  try {
    converter->InsertVideoProcessor(kCrop, false);
    ADD_FAILURE();
  } catch (const CZRNoInterfaceException& e) {
    CString text;
    text.Format(GetMessageText(11), kCrop);
    EXPECT_STREQ(e.GetMessage(), text);
  }
  EXPECT_EQ(converter->GetVideoProcessorCount(), 4);
  EXPECT_THROW(converter->InsertVideoProcessor("@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{nothing}", true),
               CZRNoInterfaceException);
  try {
    converter->InsertVideoProcessor("", true);
    ADD_FAILURE();
  } catch (const CZRInvalidArgumentException& e) {
    EXPECT_STREQ(e.GetMessage(), GetMessageText(135));
  }
  // The first match only: crop, resize, crop, resize becomes crop, crop, resize.
  converter->RemoveVideoProcessor(kResize);
  EXPECT_EQ(converter->GetVideoProcessorCount(), 3);
  p.Release();
  p.Attach(converter->GetSelectedVideoProcessorAt(2));
  // get_Name writes a new string pointer through the address it gets, so the old string is freed
  // first.
  name.Empty();
  ASSERT_EQ(S_OK, p->get_Name(&name));
  EXPECT_STREQ(CString(name.m_str), kResize);
  // Removing a moniker that is not in the list is no error and leaves the three entries alone.
  converter->RemoveVideoProcessor("@device:sw:{nothing}");
  EXPECT_EQ(converter->GetVideoProcessorCount(), 3);
  CComPtr<IUnknown> filter;
  filter.Attach(converter->GetSelectedVideoProcessor(0));
  EXPECT_TRUE(filter);
  converter->RemoveAllVideoProcessors();
  EXPECT_EQ(converter->GetVideoProcessorCount(), 0);
  // No audio processor was inserted; the call has to get through an empty list without throwing.
  converter->RemoveAllAudioProcessors();
}

TEST_F(EngineTest, FailuresCarryTheirTexts) {
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  try {
    converter->SetSourceFile(dir_->file("missing.mp4").c_str());
    ENGINE_ASSERT_NO_THROW(converter->StartConvert());
    ADD_FAILURE() << "a missing source converted";
  } catch (const CZRHRFailedException& e) {
    // Find giving 0 means that the message begins with the catalogue text; more may follow it.
    // Either of the two beginnings is accepted.
    EXPECT_EQ(CString(e.GetMessage()).Find(GetMessageText(24)) == 0 || CString(e.GetMessage()).Find(GetMessageText(16)) == 0,
              true)
        << e.GetMessage();
  }
  // The target filter does not exist before a conversion runs.
  try {
    CComPtr<IUnknown> target;
    target.Attach(converter->GetTargetFilter());
  } catch (const CZRHRFailedException& e) {
    EXPECT_EQ(CString(e.GetMessage()).Find(GetMessageText(46)), 0) << e.GetMessage();
  }
  // Not a DV source.
  EXPECT_THROW(converter->SetDVDecoderResolution(0), CZRInvalidArgumentException);
}

// ---- conversions: the whole road of a device family, headless ----

// Configures one encoder of the converter through its wrapper, as the device set-up does: the
// wrapper lives for the one step, the encoder keeps the settings.
template <class W, class F>
void Configure(CQVCONVConverter* converter, F&& apply) {
  // The converter's compressor has to be selected before this runs, because the wrapper works on
  // the encoder the host holds. The host is set before Rebind for the same reason, and taken away
  // again before the wrapper goes.
  SmartPtr<W> wrapper(new W);
  wrapper->SetHost(converter);
  wrapper->Rebind();
  apply(*wrapper);
  wrapper->SetHost(nullptr);
}

// One row of the parameterised test. An empty video, audio or sampleRate skips that check, and
// null presets leave the encoders as they are.
struct DeviceCase {
  const char* family;
  INT32 format;
  const char* extension;
  const char* container;  // part of ffprobe's format_name
  const char* video;      // codec_name
  const char* audio;
  const char* sampleRate;  // what the audio preset asks
  void (*presets)(CQVCONVConverter*);
};

// Asks for 48000 Hz although the clip has 44100, so a probe that reads 48000 shows that the
// setting reached the encoder.
void AppleMpeg4(CQVCONVConverter* c) {
  Configure<CQVCONVConverterCompressorMPEG4>(c, [](auto& w) { w.ApplyIPodSettings(1, 176, 144); });
  CQVCONVAACSettings aac;
  aac.SampleRate = 48000;
  Configure<CQVCONVConverterCompressorAAC>(c, [&](auto& w) { w.ApplyCodecSettings(aac); });
}
// Keeps the clip's own 44100 Hz and sets an explicit bit rate.
void PhoneH264(CQVCONVConverter* c) {
  Configure<CQVCONVConverterCompressorH264>(c, [](auto& w) { w.ApplyIPodSettings(2, 176, 144); });
  CQVCONVAACSettings aac;
  aac.SampleRate = 44100;
  aac.BitRate = 96;
  Configure<CQVCONVConverterCompressorAAC>(c, [&](auto& w) { w.ApplyCodecSettings(aac); });
}
// Runs both encoders on default-constructed settings. The clip's 176x144 is one of the picture
// sizes H.263 defines, and the 8000 Hz expected in the table differs from the clip's 44100.
void Phone3gp(CQVCONVConverter* c) {
  Configure<CQVCONVConverterCompressorH263>(c, [](auto& w) { w.ApplyCodecSettings(CQVCONVH263Settings()); });
  Configure<CQVCONVConverterCompressorAMR>(c, [](auto& w) { w.ApplyCodecSettings(CQVCONVAMRSettings()); });
}

// The format column holds application ids, and the extensions are those of each record for video
// with audio. The AVI record has no default compressors, so its row selects none and names no
// codecs.
const DeviceCase kDevices[] = {
    {"iPod", 1005, "mp4", "mp4", "mpeg4", "aac", "48000", AppleMpeg4},
    {"WindowsPhone7H264", 1016, "mp4", "mp4", "h264", "aac", "44100", PhoneH264},
    {"SmartPhones3GP", 1004, "3gp", "3gp", "h263", "amr_nb", "8000", Phone3gp},
    {"AVI", 0, "avi", "avi", "", "", "", nullptr},
};

// EngineTest already derives from ::testing::Test, so the parameter interface is added alone;
// TestWithParam would bring in a second Test base.
class DeviceConversionTest : public EngineTest, public ::testing::WithParamInterface<DeviceCase> {};

// Takes the steps in the order they depend on each other: the format, its default compressors, the
// presets for those encoders, then the target file and the start. The result is judged twice, by
// the messages the watcher saw and by what ffprobe reads from the file.
TEST_P(DeviceConversionTest, ThroughTheFacadeAndTheCache) {
  const DeviceCase& c = GetParam();
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  SmartPtr<ConverterWatcher> watcher(new ConverterWatcher);
  converter->Attach(watcher);
  SmartPtr<CZRTargetFormat> format;
  // Reads the table and not the offered formats, so the record is found whether or not the id was
  // selected.
  ASSERT_TRUE(converter->GetTargetFormats()->LookupTable(c.format, format));
  std::string out = dir_->file(std::string(c.family) + "." + c.extension);
  converter->SetSourceFile(Clip("clip.mp4").c_str());
  converter->SetTargetFormat(c.format);
  if (!format->GetDefaultVideoCompressor().IsEmpty()) converter->SelectVideoCompressor(format->GetDefaultVideoCompressor());
  if (!format->GetDefaultAudioCompressor().IsEmpty()) converter->SelectAudioCompressor(format->GetDefaultAudioCompressor());
  if (c.presets) ENGINE_ASSERT_NO_THROW(c.presets(converter.Get()));
  converter->SetTargetFile(out.c_str());
  EXPECT_STREQ(converter->GetTargetFile(), out.c_str());
  ENGINE_ASSERT_NO_THROW(converter->StartConvert());
  // StartConvert returns while the conversion is under way; the file is probed only after the end
  // has been reported.
  ASSERT_TRUE(watcher->WaitForEnd());
  ASSERT_EQ(watcher->Count(ZRMSG_CONVERTER_ERROR), 0) << watcher->error;
  EXPECT_EQ(watcher->Count(ZRMSG_CONVERTER_STARTED), 1);
  // Finished comes right before complete.
  auto finished = std::find(watcher->ids.begin(), watcher->ids.end(), ZRMSG_CONVERTER_FINISHED);
  ASSERT_NE(finished, watcher->ids.end());
  ASSERT_NE(finished + 1, watcher->ids.end());
  EXPECT_EQ(*(finished + 1), ZRMSG_CONVERTER_COMPLETE);
  for (INT32 p : watcher->progress) {
    EXPECT_GE(p, 0);
    EXPECT_LE(p, 100);
  }
  EXPECT_NE(converter->GetLastActivity(), 0u);
  converter->Detach(watcher);

  auto probe = Probe(out);
  // For MP4 files ffprobe reports a list of related names in one string, so the expected name is
  // searched for, not compared.
  EXPECT_NE(probe["format.format_name"].find(c.container), std::string::npos) << probe["format.format_name"];
  if (*c.video) EXPECT_EQ(probe["video.codec_name"], c.video);
  if (*c.audio) EXPECT_EQ(probe["audio.codec_name"], c.audio);
  if (*c.sampleRate) EXPECT_EQ(probe["audio.sample_rate"], c.sampleRate);
  EXPECT_EQ(probe["video.width"], "176");
  EXPECT_EQ(probe["video.height"], "144");
  // Codec frames rarely fill 2 s exactly, so 1.7 to 2.3 passes. A missing duration reads as 0 and
  // fails.
  EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 2.0, 0.3);
}

// The family becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores; hence names such as WindowsPhone7H264.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceConversionTest, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.family); });

// The Windows Media devices: the device profile handed to the converter shapes the file.
TEST_F(EngineTest, ZuneThroughItsProfile) {
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  // Size and rate are set before GetProfile builds from them. 320x240 differs from the clip's
  // 176x144, so the size probed at the end can only come from the profile.
  SmartPtr<CZRWMProfile_Zune> zune(new CZRWMProfile_Zune);
  zune->m_nWidth = 320;
  zune->m_nHeight = 240;
  zune->m_dFrameRate = 25;
  CComPtr<IzrmmWMProfile> profile;
  profile.Attach(zune->GetProfile());
  ASSERT_TRUE(profile);
  SmartPtr<ConverterWatcher> watcher(new ConverterWatcher);
  converter->Attach(watcher);
  std::string out = dir_->file("zune.wmv");
  converter->SetSourceFile(Clip("clip.mp4").c_str());
  converter->SetTargetFormat(1014);
  EXPECT_EQ(converter->GetTargetFormat(), 8);
  // Detach hands the test's reference over to SetWMProfile and leaves the local pointer null.
  converter->SetWMProfile(profile.Detach());
  converter->SetTargetFile(out.c_str());
  ENGINE_ASSERT_NO_THROW(converter->StartConvert());
  ASSERT_TRUE(watcher->WaitForEnd());
  ASSERT_EQ(watcher->Count(ZRMSG_CONVERTER_ERROR), 0) << watcher->error;
  converter->Detach(watcher);
  auto probe = Probe(out);
  EXPECT_NE(probe["format.format_name"].find("asf"), std::string::npos);
  EXPECT_EQ(probe["video.width"], "320");
  EXPECT_EQ(probe["video.height"], "240");
  EXPECT_EQ(probe["audio.sample_rate"], "44100");
  EXPECT_EQ(probe["audio.channels"], "2");
}

// A progress handler that stops the conversion runs inside the library's notification: the
// conversion ends, nothing hangs, the converter serves the next borrower.
TEST_F(EngineTest, AProgressHandlerStopsTheConversion) {
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
  SmartPtr<ConverterWatcher> watcher(new ConverterWatcher);
  bool stopped = false;
  watcher->onMessage = [&](IMessage* m) {
    if (m->GetId() == ZRMSG_CONVERTER_PROGRESS && !stopped) {
      // Set before the call, because StopConvert may let further progress messages in; the handler
      // then no longer passes its own test and does not stop twice.
      stopped = true;
      converter->StopConvert();
    }
  };
  converter->Attach(watcher);
  std::string out = dir_->file("stopped.mp4");
  converter->SetSourceFile(Clip("long.mp4").c_str());
  converter->SetTargetFormat(1005);
  converter->SelectVideoCompressor("@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG4 Encoder (2.0)");
  converter->SelectAudioCompressor(kAac);
  converter->SetTargetFile(out.c_str());
  ENGINE_ASSERT_NO_THROW(converter->StartConvert());
  auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (!stopped && std::chrono::steady_clock::now() < deadline) {
    // Sleeps until a message arrives or 20 ms have passed, then dispatches what is queued. The
    // thread has to keep pumping for the progress to arrive; the hang guard bounds the wait.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  ASSERT_TRUE(stopped);
  // Stopping gets a deadline of its own, so a slow start does not use up its time.
  deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (converter->IsConverting() && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  EXPECT_FALSE(converter->IsConverting());
  converter->Detach(watcher);
  // The handler refers to local variables, and stopped is destroyed before the watcher, so the
  // handler is dropped while they all exist.
  watcher->onMessage = nullptr;
  // Brings the format back from 20 to the default 0, which shows that a stopped converter can
  // still be used.
  converter->Reset(false, false);
  EXPECT_EQ(converter->GetTargetFormat(), 0);
}

// ---- the cache ----

TEST_F(EngineTest, CacheReusesAndEvicts) {
  // The cache ticks from the framework's window: one made on the manual clock.
  CQVCONVConvertersCache::ReleaseInstance();
  ReleaseBasicNotificationWnd();
  Pump();
  // Has to exist before GetInstance makes the new cache, so that the cache's ticks and idle times
  // run on this clock.
  zrtest::ManualClockScope clock;
  SmartPtr<CQVCONVConvertersCache> cache = CQVCONVConvertersCache::GetInstance();
  EXPECT_EQ(cache->GetTimeout(), 3600000u);
  SmartPtr<CQVCONVCacheableConverterRef> a = cache->GetConverterRef();
  SmartPtr<CQVCONVCacheableConverterRef> b = cache->GetConverterRef();
  // Kept as a bare address for comparison, without a reference that would keep the converter in
  // use.
  CQVCONVConverter* first = a->GetConverter().Get();
  EXPECT_NE(first, b->GetConverter().Get());
  a->GetConverter()->SetTargetFormat(20);
  a.Reset();
  // The released entry serves the next borrower, reset.
  SmartPtr<CQVCONVCacheableConverterRef> c = cache->GetConverterRef();
  EXPECT_EQ(c->GetConverter().Get(), first);
  EXPECT_EQ(c->GetConverter()->GetTargetFormat(), 0);
  c.Reset();
  b.Reset();
  // Both entries were returned at time 0. At 500 ms both are idle, and at 500 + 3599000 = 3599500
  // they are still short of the 3600000 limit. One is then borrowed, and at 3600500 the other is
  // past the limit and gone, while the borrowed one counts as used.
  clock.Advance(500);
  Pump();
  EXPECT_EQ(cache->GetIdleCount(), 2);
  EXPECT_EQ(cache->GetUsedCount(), 0);
  // Just under an hour: still there.
  clock.Advance(3600000 - 1000);
  Pump();
  EXPECT_EQ(cache->GetIdleCount(), 2);
  SmartPtr<CQVCONVCacheableConverterRef> d = cache->GetConverterRef();
  EXPECT_EQ(cache->GetIdleCount(), 1);
  // The other one reaches the hour and goes.
  clock.Advance(1000);
  Pump();
  EXPECT_EQ(cache->GetIdleCount(), 0);
  EXPECT_EQ(cache->GetUsedCount(), 1);
  // The loan and the cache reference are dropped before the instance is released. Cache and window
  // then go while the manual clock still exists, so the next test makes new ones on the normal
  // clock.
  d.Reset();
  cache.Reset();
  CQVCONVConvertersCache::ReleaseInstance();
  ReleaseBasicNotificationWnd();
  Pump();
}

// ---- logs ----

TEST_F(EngineTest, EveryOpeningOfTheLogTakesANewFile) {
  zrtest::TempDir logs;
  SetLoggingOn(TRUE);
  SetLogFolder(logs.file("logs").c_str());
  // Made directly and not borrowed: a cached converter could date from before logging was switched
  // on. The constructor opens the log, as the next line checks.
  SmartPtr<CQVCONVConverter> converter(new CQVCONVConverter);
  EXPECT_TRUE(converter->IsLogOpen());
  converter->SetSourceFile(Clip("clip.mp4").c_str());
  converter->CloseLogFile();
  EXPECT_FALSE(converter->IsLogOpen());
  converter->OpenLogFile();
  EXPECT_TRUE(converter->IsLogOpen());
  // Ends the converter, and with it the second log, before the files are read.
  converter.Reset();
  std::ifstream first(logs.file("logs/log_0000.txt")), second(logs.file("logs/log_0001.txt"));
  EXPECT_TRUE(first.good());
  EXPECT_TRUE(second.good());
  // The first log keeps what the library wrote.
  std::string line;
  EXPECT_TRUE(static_cast<bool>(std::getline(first, line)));
}

// ---- memory state ----

TEST_F(EngineTest, MemoryStateRecords) {
  SmartPtr<CZRMemoryState> state(new CZRMemoryState);
  EXPECT_TRUE(state->IsEmpty());
  // The stored form is a 32-bit length, low byte first, followed by the bytes; an empty state is
  // the length 0 alone. Five bytes therefore start with 05000000.
  EXPECT_EQ(StoreBytes(*state), FromHex("00000000"));
  const BYTE bytes[] = {1, 2, 3, 0xFE, 0xFF};
  state->WriteData(5, bytes);
  EXPECT_EQ(state->GetSize(), 5);
  EXPECT_EQ(StoreBytes(*state), FromHex("05000000 010203FEFF"));
  CComPtr<IzrmmMemory> memory;
  memory.Attach(state->GetMemory());
  // The memory object offers IStream as a second interface, which is how its bytes are read back.
  CComQIPtr<IStream> stream(memory.p);
  ASSERT_TRUE(stream);
  BYTE first[2] = {};
  ULONG read = 0;
  EXPECT_EQ(S_OK, stream->Read(first, 2, &read));  // rewound
  EXPECT_EQ(first[0], 1);

  struct LoadCase {
    const char* hex;
    bool ok;
    LONG size;
  };
  // FFFFFFFF is -1 as a signed length and loads as empty. FFFFFF7F is 2147483647 with a single
  // byte behind it and has to fail. A failed load leaves size 0, not the earlier contents.
  const LoadCase cases[] = {
      {"03000000 AABBCC", true, 3},
      {"00000000", true, 0},
      {"FFFFFFFF", true, 0},
      {"06000000 AABBCC", false, 0},      // truncated
      {"FFFFFF7F AA", false, 0},          // a length far beyond the bytes
      {"0200", false, 0},                 // no whole length
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.hex);
    // Five bytes are put in before each load, so a size of 0 afterwards shows that the old
    // contents were dropped.
    state->WriteData(5, bytes);
    bool ok = true;
    try {
      LoadBytes(*state, FromHex(c.hex));
    } catch (CException* e) {
      // MFC throws its archive exceptions by pointer and leaves the deletion to the catcher; the
      // program's own are caught by reference.
      e->Delete();
      ok = false;
    } catch (const CZRException&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(state->GetSize(), c.size);
    // A loaded block is stored back byte for byte. Both empty cases store a zero length, so
    // FFFFFFFF does not come back as it was.
    if (ok)
      EXPECT_EQ(StoreBytes(*state), FromHex(c.hex).size() >= 4 && c.size > 0 ? FromHex(c.hex) : FromHex("00000000"));
  }
}

// ---- Windows Media device profiles ----

// The video stream's frame duration (100 ns) and bit rate, read back from the profile.
bool VideoStream(IzrmmWMProfile* profile, REFERENCE_TIME& frame, LONG& width, LONG& bitrate) {
  // Looks through the streams for the first one of the wanted major type and fills the outputs
  // from it. A stream whose configuration or type cannot be read is passed over; false means that
  // no stream matched or its format block was no byte array.
  LONG count = 0;
  profile->get_StreamCount(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IzrmmWMStreamConfig> config;
    CComPtr<IzrmmMediaTypeDisp> type;
    if (FAILED(profile->GetStream(i, &config)) || FAILED(config->GetMediaType(&type))) continue;
    CComBSTR major;
    type->get_Type(&major);
    if (CString(major.m_str).CompareNoCase("{73646976-0000-0010-8000-00AA00389B71}") != 0) continue;
    CComVariant data;
    if (FAILED(type->GetFormatData(-1, &data)) || data.vt != (VT_ARRAY | VT_UI1)) return false;
    VIDEOINFOHEADER vih{};
    void* p = nullptr;
    SafeArrayAccessData(data.parray, &p);
    std::memcpy(&vih, p, sizeof vih);
    // Unlocks the array after the copy; a locked one could not be destroyed when the variant goes.
    SafeArrayUnaccessData(data.parray);
    frame = vih.AvgTimePerFrame;
    width = vih.bmiHeader.biWidth;
    config->get_Bitrate(&bitrate);
    return true;
  }
  return false;
}

// A null profile counts as having no streams.
LONG StreamCount(IzrmmWMProfile* profile) {
  LONG n = 0;
  if (profile) profile->get_StreamCount(&n);
  return n;
}

TEST_F(EngineTest, DeviceProfiles) {
  struct Case {
    const char* name;
    // Each row's holder is taken over by a smart pointer in the loop, so a row can be used once.
    CZRWMProfile* holder;
    double rate;
    INT32 quality;
    bool built;
    REFERENCE_TIME frame;
    LONG bitrate;
  };
  // The duration is 10000000 / rate in 100 ns units: 29.97 gives 333667, 0.5 gives 20000000 and 30
  // gives 333333. Rate 0 has no duration, so that build has to fail. The bit rate follows the
  // quality level.
  const Case cases[] = {
      {"Zune 29.97", new CZRWMProfile_Zune, 29.97, 1, true, 333667, 600000},
      {"Zune 0.5", new CZRWMProfile_Zune, 0.5, 0, true, 20000000, 400000},
      {"Zune 0", new CZRWMProfile_Zune, 0, 2, false, 0, 0},
      {"WP7 level 2", new CZRWMProfile_WP7, 30, 2, true, 333333, 800000},
      {"WP7 level 3", new CZRWMProfile_WP7, 30, 3, true, 333333, 1200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<CZRWMProfile> holder(c.holder);
    holder->m_dFrameRate = c.rate;
    holder->m_nQuality = c.quality;
    EXPECT_EQ(holder->Build(), c.built);
    CComPtr<IzrmmWMProfile> profile;
    // Asks for the held profile, which is there even after a failed Build, so the failing row can
    // be inspected too.
    profile.Attach(holder->GetHeldProfile());
    ASSERT_TRUE(profile);  // made before a stream failed
    if (!c.built) {
      // The audio stream is added before the video stream, so it is already in place when the
      // video part fails.
      EXPECT_EQ(StreamCount(profile), 1);  // the audio stream only
      continue;
    }
    EXPECT_EQ(StreamCount(profile), 2);
    REFERENCE_TIME frame = 0;
    LONG width = 0, bitrate = 0;
    ASSERT_TRUE(VideoStream(profile, frame, width, bitrate));
    EXPECT_EQ(frame, c.frame);
    EXPECT_EQ(width, holder->m_nWidth);
    EXPECT_EQ(bitrate, c.bitrate);
  }

  SmartPtr<CZRWMProfile_SmartPhone> phone(new CZRWMProfile_SmartPhone);
  CComPtr<IzrmmWMProfile> built;
  built.Attach(phone->GetProfile());
  ASSERT_TRUE(built);
  CComBSTR name;
  built->get_Name(&name);
  EXPECT_STREQ(CString(name.m_str), "WMV For SmartPhones");
  if (phone->Build()) {
    REFERENCE_TIME frame = 0;
    LONG width = 0, bitrate = 0;
    ASSERT_TRUE(VideoStream(built, frame, width, bitrate));
    // 666667 units of 100 ns are 10000000 / 15, so 15 frames a second.
    EXPECT_EQ(frame, 666667);
    EXPECT_EQ(width, 160);
  }

  // ZEN: the three levels load their system profile at the holder's size; Low has none.
  for (INT32 level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    SmartPtr<CZRWMProfile_ZEN> zen(new CZRWMProfile_ZEN);
    zen->m_nQuality = level;
    zen->m_nWidth = 320;
    zen->m_nHeight = 240;
    CComPtr<IzrmmWMProfile> profile;
    profile.Attach(zen->GetProfile());
    if (level == 3) {
      // Level 3 is the one without a system profile: Build reports false and GetProfile has given
      // null, without an exception.
      EXPECT_FALSE(zen->Build());
      EXPECT_FALSE(profile);
      continue;
    }
    ASSERT_TRUE(profile);
    REFERENCE_TIME frame = 0;
    LONG width = 0, bitrate = 0;
    ASSERT_TRUE(VideoStream(profile, frame, width, bitrate));
    // The width is the holder's own, so the size of the loaded system profile has been replaced.
    EXPECT_EQ(width, 320);
  }

  CComPtr<IzrmmWMProfileManager> manager;
  manager.Attach(CreateWMProfileManager());
  EXPECT_TRUE(manager);
  // Text that is not well-formed is reported by an exception and not by a null profile.
  EXPECT_THROW(LoadWMProfileFromText("<profile broken"), CZRHRFailedException);
}

}  // namespace
