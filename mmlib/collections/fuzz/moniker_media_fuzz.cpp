// Fuzz target of the collections' media test: the input's first byte chooses the media filter,
// the rest is a filter's "FilterData" registration as the registry holds it.
#include <cstddef>
#include <cstdint>

#include "collections/moniker_collection.h"

// The runtime's class objects (the filter mapper parses the registration).
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

bool RegisterMapper() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IClassFactory* factory = nullptr;
  if (FAILED(DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return false;
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_FilterMapper2, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  factory->Release();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = RegisterMapper();
  if (!ready || size < 1) return 0;
  zrmm::monikers::FilterDataPassesMediaTest(data + 1, ULONG(size - 1), data[0] & 7);
  return 0;
}
