// libFuzzer target of the target-format record (with its codec settings, meta options, tags and
// still options), read by a target format of the real library: the library and the outside
// encoders are registered once, in a registry folder of the run's own. A record that loads stores
// to bytes that load and store again unchanged.
#include <dshow.h>
#include <stdlib.h>
#include <zr_sysfilters.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fuzz/fuzz_archive.h"
#include "engine/converters_cache.h"
#include "model/available_lists.h"
#include "model/target_format.h"

namespace {

void RegisterModule(const char* path) {
  HMODULE module = LoadLibraryA(path);
  zrfuzz::Check(module != nullptr, path);
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  zrfuzz::Check(reg && reg() == S_OK, path);
}

void RegisterClass(LPFNGETCLASSOBJECT get, REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  DWORD cookie = 0;
  zrfuzz::Check(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK, "class object");
  zrfuzz::Check(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK,
                "class registration");
  factory->Release();
}

// The process-wide converters go after each input, while the runtime is surely there.
void ReleaseConverters() {
  ReleaseAvailableLists();
  CQVCONVConvertersCache::ReleaseInstance();
}

bool SetUpRuntime() {
  char folder[] = "/tmp/qvmodelfuzz.XXXXXX";
  zrfuzz::Check(mkdtemp(folder) != nullptr, "registry folder");
  setenv("ZR_REGISTRY_DIR", folder, 1);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  zrfuzz::Check(RegisterSystemFilters(TRUE) == S_OK, "system filters");
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  zrfuzz::Check(get != nullptr, "runtime");
  RegisterClass(get, CLSID_FilterMapper2);
  RegisterClass(get, CLSID_SystemDeviceEnum);
  for (const char* path : {ZRMM17_PATH, ZMMUX_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMAACENC_PATH, ZMH263ENC_PATH,
                           ZMAMRENC_PATH, ZMMP3ENC_PATH})
    RegisterModule(path);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpRuntime();
  (void)ready;
  {
    SmartPtr<CQVCONVTargetFormat> format = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
    if (zrfuzz::Load(*format, data, size)) {
      const std::vector<BYTE> once = zrfuzz::Store(*format);
      SmartPtr<CQVCONVTargetFormat> again = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
      zrfuzz::Check(zrfuzz::Load(*again, once), "stored record loads");
      zrfuzz::Check(zrfuzz::Store(*again) == once, "stores unchanged");
    }
  }
  ReleaseConverters();
  return 0;
}
