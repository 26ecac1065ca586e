// The system filters and the encoder modules registered for a test suite, as regsvr registers
// them, in a registry of the suite's own. The modules' paths come from the build
// (ZM_MODULE_<module> definitions).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system_objects.h"
#include "zr_test.h"

namespace enctest {

inline const std::vector<std::string>& ModulePaths() {
  static const std::vector<std::string> paths = {
      ZM_MODULE_ZMH264Enc, ZM_MODULE_ZMMP4Enc, ZM_MODULE_ZMH263Enc, ZM_MODULE_ZMMPG2Enc, ZM_MODULE_ZMAACEnc,
      ZM_MODULE_ZMMPAEnc,  ZM_MODULE_ZMVorbisEnc, ZM_MODULE_ZMVP8Enc,
#ifdef ZM_MODULE_ZMAMREnc
      ZM_MODULE_ZMAMREnc,
#endif
#ifdef ZM_MODULE_ZMMP3Enc
      ZM_MODULE_ZMMP3Enc,
#endif
  };
  return paths;
}

struct EncoderModules {
  zrtest::RegistryScope* reg = nullptr;
  DWORD cookie = 0;
  std::vector<HMODULE> modules;
};

inline void RegisterEncoderModules(EncoderModules& m) {
  dshowtest::RegisterForSuite(m.reg, m.cookie);
  for (const std::string& p : ModulePaths()) {
    HMODULE h = LoadLibraryA(p.c_str());
    ASSERT_NE(nullptr, h) << p;
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg()) << p;
    m.modules.push_back(h);
  }
}

inline void UnregisterEncoderModules(EncoderModules& m) {
  for (HMODULE h : m.modules) {
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllUnregisterServer"));
    if (unreg) unreg();
    FreeLibrary(h);
  }
  m.modules.clear();
  dshowtest::UnregisterForSuite(m.reg, m.cookie);
}

}  // namespace enctest
