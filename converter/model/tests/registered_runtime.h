// The library and the outside encoders registered once for a whole process (fuzz targets and
// benchmarks, which have no test fixture): a registry folder of the run's own, the system filters,
// the filter mapper and device enumerator served through COM, and each module's registration.
#pragma once

#include <dshow.h>
#include <stdlib.h>
#include <zr_sysfilters.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/converters_cache.h"
#include "model/available_lists.h"

namespace qvruntime {

inline void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "runtime set-up failed: %s\n", what);
    std::abort();
  }
}

inline void RegisterModule(const char* path) {
  HMODULE module = LoadLibraryA(path);
  Require(module != nullptr, path);
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  Require(reg && reg() == S_OK, path);
}

inline void RegisterClass(LPFNGETCLASSOBJECT get, REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  DWORD cookie = 0;
  Require(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK, "class object");
  Require(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK,
          "class registration");
  factory->Release();
}

inline bool SetUp() {
  char folder[] = "/tmp/qvmodel.XXXXXX";
  Require(mkdtemp(folder) != nullptr, "registry folder");
  // Removed at exit, after whatever made later has gone.
  static std::string made = folder;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  setenv("ZR_REGISTRY_DIR", folder, 1);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Require(RegisterSystemFilters(TRUE) == S_OK, "system filters");
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  Require(get != nullptr, "runtime");
  RegisterClass(get, CLSID_FilterMapper2);
  RegisterClass(get, CLSID_SystemDeviceEnum);
  for (const char* path : {ZRMM17_PATH, ZMMUX_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMAACENC_PATH, ZMH263ENC_PATH,
                           ZMAMRENC_PATH, ZMMP3ENC_PATH})
    RegisterModule(path);
  return true;
}

// The process-wide converters go while the runtime is surely there (not at exit).
inline void ReleaseConverters() {
  ReleaseAvailableLists();
  CQVCONVConvertersCache::ReleaseInstance();
}

}  // namespace qvruntime
