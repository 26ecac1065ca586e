// The runtime a converter-model test suite needs: the engine tests' registered library and outside
// filters, the media detector, clips made by the ffmpeg program, a clean set of the process-wide
// converter objects for each suite, and the archive forms for golden bytes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/converters_cache.h"
#include "engine/tests/engine_test_support.h"
#include "model/available_lists.h"

namespace modeltest {

// The bytes a storing archive writes through fn.
template <class F>
std::vector<BYTE> Store(F&& fn) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    fn(ar);
    ar.Close();
  }
  const ULONGLONG size = file.GetLength();
  BYTE* data = file.Detach();
  std::vector<BYTE> bytes(data, data + size);
  free(data);
  return bytes;
}

// Runs fn over a loading archive of the bytes.
template <class F>
void Load(const std::vector<BYTE>& bytes, F&& fn) {
  std::vector<BYTE> copy(bytes);
  CMemFile file(copy.data(), UINT(copy.size()));
  CArchive ar(&file, CArchive::load);
  fn(ar);
}

// An independent writer of the archive's forms, for expected bytes.
struct Bytes {
  std::vector<BYTE> b;
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
    return *this;
  }
  Bytes& u16(uint16_t v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
    return *this;
  }
  Bytes& u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(BYTE(v >> (8 * i)));
    return *this;
  }
  Bytes& f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return u64(v);
  }
  Bytes& str(const std::string& s) {
    if (s.size() < 255) {
      b.push_back(BYTE(s.size()));
    } else {
      b.push_back(0xFF);
      b.push_back(BYTE(s.size()));
      b.push_back(BYTE(s.size() >> 8));
    }
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& append(const std::vector<BYTE>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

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
