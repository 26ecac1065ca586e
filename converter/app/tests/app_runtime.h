// The program's runtime for a suite of the application object, on a single-threaded apartment as
// the program's application object makes it: a registry of the suite's own with the runtime's
// filters, its filter mapper, device enumerator and media detector served, the library and the
// outside filters registered as regsvr registers them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/converters_cache.h"
#include "engine/tests/engine_test_support.h"
#include "model/available_lists.h"

namespace apptest {

class AppRuntime {
 public:
  // A failed step fails the suite's set-up (fatally).
  void Start() {
    {
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      registry_ = new zrtest::RegistryScope;
    }
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
    const CLSID* served[] = {&CLSID_FilterMapper2, &CLSID_SystemDeviceEnum, &CLSID_MediaDet};
    for (const CLSID* clsid : served) {
      IClassFactory* factory = nullptr;
      ASSERT_EQ(S_OK, DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      factory->Release();
      cookies_.push_back(cookie);
    }
    objtest::RegisterModules({ZRMM17_PATH, ZMMUX_PATH, ZMVPROC_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMMPG2ENC_PATH,
                              ZMAACENC_PATH, ZMH263ENC_PATH, ZMMP3ENC_PATH, ZMAMRENC_PATH, ZRSTILLWRITER_PATH},
                             &modules_);
  }

  // The program's objects of the library go first; nothing when it was not started.
  void Stop() {
    if (registry_ == nullptr) return;
    CQVCONVConvertersCache::ReleaseInstance();
    ReleaseAvailableLists();
    zrtest::PumpMessages();
    objtest::UnregisterModules(&modules_);
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    RegisterSystemFilters(FALSE);
    CoUninitialize();
    delete registry_;
    registry_ = nullptr;
  }

 private:
  zrtest::RegistryScope* registry_ = nullptr;
  std::vector<DWORD> cookies_;
  std::vector<HMODULE> modules_;
};

}  // namespace apptest
