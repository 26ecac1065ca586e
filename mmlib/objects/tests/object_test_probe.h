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

}  // namespace objtest
