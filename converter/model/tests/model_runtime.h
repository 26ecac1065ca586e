// The runtime a converter-model test suite needs: the engine tests' registered library and outside
// filters, the media detector, clips made by the ffmpeg program, a clean set of the process-wide
// converter objects for each suite, and the archive forms for golden bytes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <string>
#include <vector>

#include "engine/converters_cache.h"
#include "engine/tests/engine_test_support.h"
#include "model/available_lists.h"
#include "model/tests/record_bytes.h"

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

  static enginetest::Runtime* runtime_;
  static DWORD detCookie_;
  static zrtest::TempDir* dir_;
};

inline enginetest::Runtime* ModelRuntimeTest::runtime_ = nullptr;
inline DWORD ModelRuntimeTest::detCookie_ = 0;
inline zrtest::TempDir* ModelRuntimeTest::dir_ = nullptr;

}  // namespace modeltest
