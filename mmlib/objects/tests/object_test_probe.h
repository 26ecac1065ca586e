// What the library objects' tests share about outputs and the runtime: ffprobe's view of a file,
// and the runtime's classes that COM finds through the registry of an installed system.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <uuids.h>

#include <map>
#include <string>
#include <vector>

#include "ff_support.h"

namespace objtest {

// ffprobe's view of a file in one run: "format.<key>" and, for the first stream of each type,
// "video.<key>" and "audio.<key>". entries: ffprobe's -show_entries; options go before them.
inline std::map<std::string, std::string> Probe(const std::string& path, const std::string& entries,
                                                const std::string& options = "") {
  std::string t = fftest::Run("ffprobe -v error " + options + " -show_entries " + entries + " -of flat '" + path + "'");
  std::map<std::string, std::string> flat, out;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t end = t.find('\n', pos);
    if (end == std::string::npos) end = t.size();
    std::string line = t.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    flat[line.substr(0, eq)] = value;
  }
  for (auto& [key, value] : flat) {
    if (key.rfind("format.", 0) == 0) out[key] = value;
    if (key.rfind("streams.stream.", 0) != 0 || key.find(".codec_type") == std::string::npos) continue;
    std::string prefix = key.substr(0, key.size() - std::string(".codec_type").size());  // "streams.stream.N"
    if (out.count(value + ".codec_type")) continue;
    for (auto& [k2, v2] : flat)
      if (k2.rfind(prefix + ".", 0) == 0) out[value + k2.substr(prefix.size())] = v2;
  }
  return out;
}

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
