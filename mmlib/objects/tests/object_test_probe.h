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
#include "object_test_modules.h"
#include "system_objects.h"

namespace objtest {

using fftest::Probe;

// The device enumerator and the capture graph builders, served from the runtime's own entry point;
// the cookies go to the caller.
inline void RegisterRuntimeClasses(std::vector<DWORD>* cookies) {
  for (const CLSID* clsid : {&CLSID_SystemDeviceEnum, &CLSID_CaptureGraphBuilder, &CLSID_CaptureGraphBuilder2}) {
    DWORD cookie = 0;
    ServeRuntimeClass(*clsid, &cookie);
    if (::testing::Test::HasFatalFailure()) return;
    cookies->push_back(cookie);
  }
}

// What a suite of the library's objects stands on: the platform's objects in a registry of the
// suite's own (its temporary files on /dev/shm), the runtime's classes served through COM and the
// modules registered. Stop undoes it all.
struct SuiteRuntime {
  zrtest::RegistryScope* registry = nullptr;
  DWORD mapperCookie = 0;
  std::vector<DWORD> cookies;
  std::vector<HMODULE> modules;

  void Start(const std::vector<const char*>& paths) {
    {
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      dshowtest::RegisterForSuite(registry, mapperCookie);
    }
    RegisterRuntimeClasses(&cookies);
    if (::testing::Test::HasFatalFailure()) return;
    RegisterModules(paths, &modules);
  }
  void Stop() {
    UnregisterModules(&modules);
    for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
    cookies.clear();
    dshowtest::UnregisterForSuite(registry, mapperCookie);
  }
};

}  // namespace objtest
