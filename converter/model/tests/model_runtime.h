// The runtime a converter-model test suite needs: the engine tests' registered library and outside
// filters, the media detector, clips made by the ffmpeg program, a clean set of the process-wide
// converter objects for each suite, and the archive forms for golden bytes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/converters_cache.h"
#include "engine/tests/engine_test_support.h"
#include "engine/video_processors.h"
#include "model/available_lists.h"
#include "model/processing_options.h"
#include "model/target_format.h"
#include "model/tests/record_bytes.h"
#include "zr_test.h"

namespace modeltest {

class ModelRuntimeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_ = new enginetest::Runtime;
    runtime_->SetUp({ZRMM17_PATH, ZMMUX_PATH, ZMVPROC_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMMPG2ENC_PATH,
                     ZMAACENC_PATH, ZMH263ENC_PATH, ZMMP3ENC_PATH, ZMAMRENC_PATH, ZRSTILLWRITER_PATH});
    // The media detector behind the library's media information, as the runtime serves it.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_MediaDet, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_MediaDet, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &detCookie_));
    factory->Release();
    dir_ = new zrtest::TempDir;
  }

  static void TearDownTestSuite() {
    ReleaseAvailableLists();
    CQVCONVConvertersCache::ReleaseInstance();
    if (detCookie_) CoRevokeClassObject(detCookie_);
    detCookie_ = 0;
    delete dir_;
    dir_ = nullptr;
    runtime_->TearDown();
    delete runtime_;
    runtime_ = nullptr;
  }

  void TearDown() override { Pump(); }

  static void Pump() { enginetest::Pump(); }

  // A clip made once per suite: 10 frames a second for a second, a sine tone.
  static std::string Clip(const std::string& name, const std::string& codecs, bool video = true, bool audio = true) {
    const std::string path = dir_->file(name);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    EXPECT_TRUE(fftest::MakeClip(path, codecs, video, audio)) << name;
    return path;
  }

  static std::string Out(const std::string& name) { return dir_->file(name); }

  // Converts src into out with the format applied as a task applies it: for video the resize
  // option and the frame size its options produce, otherwise the audio stream alone. Waits for the
  // end; label names the case in failures.
  static void ConvertWithFormat(CQVCONVTargetFormat* format, const std::string& src, const std::string& out,
                                CSize frame, bool video, bool preview, const char* label) {
    SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
    SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
    try {
      if (!preview) converter->SetPreviewSupport(false);
      converter->SetSourceFile(src.c_str());
      converter->SetTargetFormat(format->GetFormatId());
      converter->SetTargetFile(out.c_str());
      converter->SelectVideoCompressor(format->UsesVideoCompressor() ? format->GetVideoCompressor() : CString());
      converter->SelectAudioCompressor(format->UsesAudioCompressor() ? format->GetAudioCompressor() : CString());
      if (video) {
        SmartPtr<CQVCONVResizeInfo> resize = new CQVCONVResizeInfo(frame.cx, frame.cy);
        resize->SetEnabled(1);
        resize->SetResizeParam(2);
        resize->ApplyToConverter(converter);
        SmartPtr<CQVCONVConverterFilterResize> size = new CQVCONVConverterFilterResize;
        size->Attach(converter->GetSelectedVideoProcessor(0));
        size->ApplySize(true, frame.cx, frame.cy, 0, false, resize->GetResizeQuality());
      } else {
        converter->SetAllowedStreams(1);
      }
      format->ApplyToConverter(converter, frame.cx, frame.cy, 10.0);
      format->ApplyAudioCodecSettings(converter);
      format->ApplyVideoCodecSettings(converter);
      converter->StartConvert();
    } catch (const CZRException& e) {
      FAIL() << label << ": " << e.GetMessage();
    }
    const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (converter->IsConverting() && std::chrono::steady_clock::now() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      Pump();
    }
    ASSERT_FALSE(converter->IsConverting()) << "watchdog";
  }

  static enginetest::Runtime* runtime_;
  static DWORD detCookie_;
  static zrtest::TempDir* dir_;
};

inline enginetest::Runtime* ModelRuntimeTest::runtime_ = nullptr;
inline DWORD ModelRuntimeTest::detCookie_ = 0;
inline zrtest::TempDir* ModelRuntimeTest::dir_ = nullptr;

}  // namespace modeltest
