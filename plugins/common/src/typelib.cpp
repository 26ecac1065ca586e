// Type-library registration helpers of the filter modules.
#include "zr_typelib.h"

#include <string>
#include <vector>

#include "graph/trace.h"

namespace {

void ShowFailure(LPCWSTR fileName) {
  char name[260] = {};
  WideCharToMultiByte(CP_ACP, 0, fileName, -1, name, int(sizeof name), nullptr, nullptr);
  // A name that does not fit in 260 bytes is converted without a terminating zero, so the last
  // byte is set by hand before the text is used.
  name[sizeof name - 1] = 0;
  std::string text = std::string("Failed to register type library: ") + name;
  MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
}

}  // namespace

HRESULT Z_RegisterTypeLibrary(LPCWSTR fileName, BOOL showErrors) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(fileName, &lib);
  if (FAILED(hr)) {
    Trace("\nZ_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", unsigned(hr));
    if (showErrors) ShowFailure(fileName);
    // No library was loaded here, so there is nothing to release. After a successful load both
    // outcomes of RegisterTypeLib reach the Release below.
    return hr;
  }
  hr = RegisterTypeLib(lib, fileName, nullptr);
  if (FAILED(hr)) {
    Trace("\nZ_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x", unsigned(hr));
    if (showErrors) ShowFailure(fileName);
  }
  lib->Release();
  return hr;
}

HRESULT RegisterModuleTypeLibrary(HMODULE module, BOOL showErrors) {
  // Paths here may be longer than MAX_PATH.
  std::vector<char> path(4096);
  DWORD n = GetModuleFileNameA(module, path.data(), DWORD(path.size()));
  // GetModuleFileNameA returns the buffer size when it had to cut the path, so n == 4096 means
  // truncated.
  if (n == 0 || n >= path.size()) return HRESULT_FROM_WIN32(GetLastError());
  // The -1 length makes the count include the terminating zero: a 7-character path gives wide = 8.
  int wide = MultiByteToWideChar(CP_ACP, 0, path.data(), -1, nullptr, 0);
  if (wide <= 0) return HRESULT_FROM_WIN32(GetLastError());
  std::u16string w(size_t(wide), u'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), -1, w.data(), wide);
  return Z_RegisterTypeLibrary(w.c_str(), showErrors);
}

// Removes the registration of version 1.0 with neutral locale only.
HRESULT Z_UnRegisterTypeLibrary(REFGUID libid) { return UnRegisterTypeLib(libid, 1, 0, 0, SYS_WIN32); }
