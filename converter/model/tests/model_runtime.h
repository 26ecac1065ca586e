// The runtime a converter-model test suite needs: a registry of its own, the system filters, the
// library and the outside filters registered as regsvr registers them, clips made by the ffmpeg
// program, and a clean set of the process-wide converter objects for each test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/converters_cache.h"
#include "ff_support.h"
#include "model/available_lists.h"
#include "object_test_modules.h"
#include "system_objects.h"
#include "zr_test.h"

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
    {
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      dshowtest::RegisterForSuite(registry_, mapperCookie_);
    }
    auto runtimeGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
    ASSERT_NE(nullptr, runtimeGet);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, runtimeGet(CLSID_SystemDeviceEnum, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_SystemDeviceEnum, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &devenumCookie_));
    factory->Release();
    // The media detector behind the library's media information, as the runtime serves it.
    factory = nullptr;
    ASSERT_EQ(S_OK, runtimeGet(CLSID_MediaDet, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_MediaDet, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &detCookie_));
    factory->Release();
    objtest::RegisterModules({ZRMM17_PATH, ZMMUX_PATH, ZMVPROC_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMMPG2ENC_PATH,
                              ZMAACENC_PATH, ZMH263ENC_PATH, ZMMP3ENC_PATH, ZMAMRENC_PATH, ZRSTILLWRITER_PATH},
                             &modules_);
    dir_ = new zrtest::TempDir;
  }

  static void TearDownTestSuite() {
    ReleaseAvailableLists();
    CQVCONVConvertersCache::ReleaseInstance();
    objtest::UnregisterModules(&modules_);
    if (devenumCookie_) CoRevokeClassObject(devenumCookie_);
    if (detCookie_) CoRevokeClassObject(detCookie_);
    devenumCookie_ = detCookie_ = 0;
    delete dir_;
    dir_ = nullptr;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }

  void TearDown() override { Pump(); }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // A clip made once per suite: 10 frames a second for a second, a sine tone.
  static std::string Clip(const std::string& name, const std::string& codecs, bool video = true, bool audio = true,
                          const std::string& size = "64x48") {
    const std::string path = dir_->file(name);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    std::string cmd = "ffmpeg -nostdin -v error -y";
    if (video) cmd += " -f lavfi -i testsrc=size=" + size + ":rate=10:duration=1";
    if (audio) cmd += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1";
    cmd += " " + codecs + " '" + path + "' 2>&1 && echo ok";
    EXPECT_NE(std::string::npos, fftest::Run(cmd).find("ok")) << name;
    return path;
  }

  static std::string Out(const std::string& name) { return dir_->file(name); }

  static zrtest::RegistryScope* registry_;
  static DWORD mapperCookie_;
  static DWORD devenumCookie_;
  static DWORD detCookie_;
  static std::vector<HMODULE> modules_;
  static zrtest::TempDir* dir_;
};

inline zrtest::RegistryScope* ModelRuntimeTest::registry_ = nullptr;
inline DWORD ModelRuntimeTest::mapperCookie_ = 0;
inline DWORD ModelRuntimeTest::devenumCookie_ = 0;
inline DWORD ModelRuntimeTest::detCookie_ = 0;
inline std::vector<HMODULE> ModelRuntimeTest::modules_;
inline zrtest::TempDir* ModelRuntimeTest::dir_ = nullptr;

}  // namespace modeltest
