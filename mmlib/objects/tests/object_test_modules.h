// Modules of the library objects' tests: loaded and registered for a suite as regsvr registers
// them, and unregistered in the reverse order.
#pragma once

#include <gtest/gtest.h>
#include <ole2.h>
#include <uuids.h>
#include <windows.h>

#include <vector>

namespace objtest {

inline void RegisterModules(const std::vector<const char*>& paths, std::vector<HMODULE>* loaded) {
  for (const char* path : paths) {
    HMODULE h = LoadLibraryA(path);
    ASSERT_NE(nullptr, h) << path;
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg) << path;
    ASSERT_EQ(S_OK, reg()) << path;
    loaded->push_back(h);
  }
}

inline void UnregisterModules(std::vector<HMODULE>* loaded) {
  for (auto it = loaded->rbegin(); it != loaded->rend(); ++it) {
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(*it, "DllUnregisterServer"));
    if (unreg) unreg();
  }
  loaded->clear();
}

// A class of the runtime served through COM, where the registry of an installed system would find
// it (the runtime's own entry point: the library exports one of the same name).
inline void ServeRuntimeClass(REFCLSID clsid, DWORD* cookie) {
  auto runtimeGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  ASSERT_NE(nullptr, runtimeGet);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, runtimeGet(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
  factory->Release();
  ASSERT_EQ(S_OK, hr);
}

inline void ServeRuntimeDeviceEnumerator(DWORD* cookie) { ServeRuntimeClass(CLSID_SystemDeviceEnum, cookie); }

}  // namespace objtest
