// What the library objects' tests share about outputs and the runtime: ffprobe's view of a file
// (fftest::Probe), and the runtime's classes that COM finds through the registry of an installed
// system.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <uuids.h>

#include <map>
#include <string>
#include <vector>

#include "ff_support.h"

namespace objtest {

using fftest::Probe;

// The device enumerator and the capture graph builders, served from the runtime's own entry point
// (the library exports one of the same name); the cookies go to the caller.
inline void RegisterRuntimeClasses(std::vector<DWORD>* cookies) {
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  ASSERT_NE(nullptr, get);
  for (const CLSID* clsid : {&CLSID_SystemDeviceEnum, &CLSID_CaptureGraphBuilder, &CLSID_CaptureGraphBuilder2}) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    cookies->push_back(cookie);
    factory->Release();
  }
}

}  // namespace objtest
