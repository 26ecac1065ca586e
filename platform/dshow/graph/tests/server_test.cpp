// The runtime and the system filters' libraries as COM servers: each registers its own classes
// under its own file, and COM reaches a class through the registry alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <olectl.h>
#include <streams.h>
#include <zr_sysfilters.h>

#include "registry_util.h"
#include "zr_test.h"

namespace {

struct Library {
  const char* file;
  const CLSID* clsid;  // one of its classes
};

const Library kLibraries[] = {
    {"libzr_dshow.so", &CLSID_FilterMapper2},
    {"libzr_dshow_filters.so", &CLSID_ZrFFmpegSplitter},
    {"libzr_dshow_capture.so", &CLSID_CaptureGraphBuilder2},
};

// The file name of the class's registered server; empty when it has none.
std::string ServerOf(REFCLSID clsid) {
  zrdshow::RegKey key;
  std::u16string path;
  if (key.Open(HKEY_CLASSES_ROOT, u"CLSID\\" + zrdshow::GuidText(clsid) + u"\\InprocServer32") != ERROR_SUCCESS ||
      key.ReadString(nullptr, &path) != ERROR_SUCCESS)
    return {};
  std::string file = zrdshow::Narrow(path);
  return file.substr(file.find_last_of('/') + 1);
}

HRESULT CallEntry(HMODULE module, const char* name) {
  auto entry = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(module, name));
  return entry ? entry() : E_NOINTERFACE;
}

TEST(SystemServers, EachLibraryRegistersItsOwnClassesUnderItsOwnFile) {
  zrtest::RegistryScope registry;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  std::string runtime = win32::ModulePath(GetModuleHandleA("zr_dshow"));
  ASSERT_FALSE(runtime.empty());
  std::string dir = runtime.substr(0, runtime.find_last_of('/') + 1);
  std::vector<HMODULE> modules;
  for (const Library& lib : kLibraries) {
    HMODULE m = LoadLibraryA((dir + lib.file).c_str());
    ASSERT_NE(nullptr, m) << lib.file;
    modules.push_back(m);
  }
  for (size_t i = 0; i < modules.size(); ++i) {
    EXPECT_EQ(S_OK, CallEntry(modules[i], "DllRegisterServer")) << kLibraries[i].file;
    // Registered so far: its own classes and those of the libraries before it, no others.
    for (size_t k = 0; k < modules.size(); ++k)
      EXPECT_EQ(k <= i ? kLibraries[k].file : "", ServerOf(*kLibraries[k].clsid)) << kLibraries[i].file;
  }
  // The splitter has no class object in the process: COM loads its library's server.
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrFFmpegSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&splitter)));
  splitter->Release();
  // Unregistering one library leaves the others registered.
  EXPECT_EQ(S_OK, CallEntry(modules[1], "DllUnregisterServer"));
  EXPECT_EQ("", ServerOf(CLSID_ZrFFmpegSplitter));
  EXPECT_EQ(kLibraries[0].file, ServerOf(*kLibraries[0].clsid));
  EXPECT_EQ(kLibraries[2].file, ServerOf(*kLibraries[2].clsid));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_ZrFFmpegSplitter, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IBaseFilter, reinterpret_cast<void**>(&splitter)));
  EXPECT_EQ(S_OK, CallEntry(modules[2], "DllUnregisterServer"));
  EXPECT_EQ(S_OK, CallEntry(modules[0], "DllUnregisterServer"));
  for (const Library& lib : kLibraries) EXPECT_EQ("", ServerOf(*lib.clsid)) << lib.file;
  for (HMODULE m : modules) FreeLibrary(m);
  CoUninitialize();
}

}  // namespace
