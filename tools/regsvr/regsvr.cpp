// regsvr: registers or unregisters a COM server module.
//
//   regsvr [/u] [/s] <module>
//
// Loads the module and calls its DllRegisterServer (with /u: DllUnregisterServer). /s leaves out
// the message on success. Exit codes: 0 done, 1 bad arguments, 3 the module does not load,
// 4 it lacks the entry point, 5 the entry point failed.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <ole2.h>
#include <olectl.h>

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: regsvr [/u] [/s] <module>\n"
               "  /u  unregister (call DllUnregisterServer)\n"
               "  /s  silent: no message on success\n");
}

// "/u", "-u", "/U", ...
bool IsOption(const std::string& a, char letter) {
  return a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] | 0x20) == letter;
}

// A module named by an existing file is loaded by its absolute path, not searched for.
std::string ResolvePath(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return name;
  char* full = ::realpath(name.c_str(), nullptr);
  if (!full) return name;
  std::string r = full;
  std::free(full);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  std::string module;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (IsOption(a, 'u')) {
      unregister = true;
    } else if (IsOption(a, 's')) {
      silent = true;
    } else if (module.empty() && !a.empty() && !(a.size() == 2 && (a[0] == '/' || a[0] == '-'))) {
      module = a;
    } else {
      Usage();
      return 1;
    }
  }
  if (module.empty()) {
    Usage();
    return 1;
  }

  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::string path = ResolvePath(module);
  HRESULT init = OleInitialize(nullptr);
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) {
    std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path.c_str(), win32::LastModuleError().c_str());
    if (SUCCEEDED(init)) OleUninitialize();
    return 3;
  }
  auto fn = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(h, entry));
  if (!fn) {
    std::fprintf(stderr, "regsvr: %s has no entry point %s\n", path.c_str(), entry);
    FreeLibrary(h);
    if (SUCCEEDED(init)) OleUninitialize();
    return 4;
  }
  HRESULT hr = fn();
  FreeLibrary(h);
  if (SUCCEEDED(init)) OleUninitialize();
  if (FAILED(hr)) {
    std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X\n", entry, path.c_str(), unsigned(hr));
    return 5;
  }
  if (!silent) std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
  return 0;
}
