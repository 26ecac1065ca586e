// Helpers of the encoder tests: the system filters and the encoder modules registered in a
// registry of the suite's own, encoders made from their device monikers, graphs of file source,
// splitter, decoders, encoders and a mux, and ffprobe's view of the results.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ff_support.h"
#include "lavf_mux.h"
#include "mux_support.h"
#include "system_objects.h"
#include "zm_encoders.h"
#include "zr_test.h"

namespace enctest {

inline const std::vector<std::string>& ModulePaths() {
  static const std::vector<std::string> paths = {
      ZM_MODULE_ZMH264Enc, ZM_MODULE_ZMMP4Enc, ZM_MODULE_ZMH263Enc, ZM_MODULE_ZMMPG2Enc, ZM_MODULE_ZMAACEnc,
#ifdef ZM_MODULE_ZMAMREnc
      ZM_MODULE_ZMAMREnc,
#endif
#ifdef ZM_MODULE_ZMMP3Enc
      ZM_MODULE_ZMMP3Enc,
#endif
  };
  return paths;
}

const char16_t kVideoCat[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\";
const char16_t kAudioCat[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\";

// Every test of a suite of this fixture runs with the system filters and the encoder modules
// registered (as regsvr does) in the suite's registry.
class EncoderSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(reg_, cookie_);
    for (const std::string& p : ModulePaths()) {
      HMODULE h = LoadLibraryA(p.c_str());
      ASSERT_NE(nullptr, h) << p;
      auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
      ASSERT_NE(nullptr, reg);
      ASSERT_EQ(S_OK, reg()) << p;
      modules_.push_back(h);
    }
  }
  static void TearDownTestSuite() {
    for (HMODULE h : modules_) {
      auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllUnregisterServer"));
      if (unreg) unreg();
      FreeLibrary(h);
    }
    modules_.clear();
    dshowtest::UnregisterForSuite(reg_, cookie_);
  }

  // The filter a device moniker names, bound as the converter binds it.
  static HRESULT FromMoniker(const std::u16string& name, IBaseFilter** f) {
    *f = nullptr;
    IBindCtx* ctx = nullptr;
    HRESULT hr = CreateBindCtx(0, &ctx);
    if (FAILED(hr)) return hr;
    IMoniker* m = nullptr;
    ULONG eaten = 0;
    hr = MkParseDisplayName(ctx, name.c_str(), &eaten, &m);
    if (SUCCEEDED(hr)) {
      hr = m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f));
      m->Release();
    }
    ctx->Release();
    return hr;
  }
  template <class I>
  static I* Query(IUnknown* u) {
    I* i = nullptr;
    u->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&i));
    return i;
  }

  zrtest::TempDir dir_;

 private:
  static inline zrtest::RegistryScope* reg_ = nullptr;
  static inline DWORD cookie_ = 0;
  static inline std::vector<HMODULE> modules_;
};

// ffprobe's field of a stream ("v:0", "a:0") or of the format (stream empty).
inline std::string Probe(const std::string& path, const std::string& stream, const std::string& field) {
  std::string cmd = stream.empty()
                        ? "ffprobe -v error -show_entries format=" + field + " -of csv=p=0 '" + path + "'"
                        : "ffprobe -v error -select_streams " + stream + " -show_entries stream=" + field +
                              " -of csv=p=0 '" + path + "'";
  std::string t = fftest::Run(cmd);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ',')) t.pop_back();
  return t;
}

// The average PSNR (dB) of a video against a reference, both decoded by ffmpeg; -1 when it fails.
inline double Psnr(const std::string& path, const std::string& reference, int width, int height) {
  std::string cmd = "ffmpeg -nostdin -v info -i '" + path + "' -i '" + reference +
                    "' -lavfi \"[0:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                    "[a];[a][1:v]psnr\" -f null - 2>&1";
  std::string t = fftest::Run(cmd);
  size_t at = t.find("average:");
  return at == std::string::npos ? -1 : std::atof(t.c_str() + at + 8);
}

// Bits per second of a stream over `seconds`: the bytes of its packets.
inline double StreamBitRate(const std::string& path, const std::string& stream, double seconds) {
  std::string t = fftest::Run("ffprobe -v error -select_streams " + stream + " -show_entries packet=size -of csv=p=0 '" +
                              path + "'");
  std::istringstream in(t);
  std::string line;
  double bytes = 0;
  while (std::getline(in, line)) bytes += std::atof(line.c_str());
  return bytes * 8 / seconds;
}

}  // namespace enctest
