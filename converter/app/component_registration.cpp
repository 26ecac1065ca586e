/*
 * Checks whether the converter class is registered and, if not, registers the program's modules
 * from a folder. The check follows the class from its ProgID to its CLSID and on to the module
 * path in the registry. Registration first collects the full list of paths, then loads, registers
 * and frees each module in turn, stopping with an exception at the first failure.
 */
#include "app/component_registration.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include "core/exception.h"
#include "win32/module.h"

namespace {

// The runtimes and the library, in the order they are registered.
const char* const kRuntimeModules[] = {"libzr_dshow.so", "libzr_dshow_filters.so", "libzr_dshow_capture.so",
                                       "libzr_wmf.so", "libZRMM17.so"};

// stat follows symbolic links, so a link to a regular file counts; a folder does not.
bool IsFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The loadable servers of the folder ("Z*.so"), by name.
std::vector<std::string> ServerModules(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, not an error.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Needs at least one character between "Z" and ".so": "ZA.so" passes, "Z.so" does not. The
      // runtimes begin with "lib" and so are not listed twice.
      if (name.size() > 4 && name[0] == 'Z' && name.compare(name.size() - 3, 3, ".so") == 0) names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting keeps the registration order the same on each start.
  std::sort(names.begin(), names.end());
  return names;
}

CZRException RegistrationFailure(const std::string& folder, const std::string& why) {
  const std::string text = "The program's components in " + folder + " could not be registered for this user: " +
                           why + ".\nRegister them with scripts/register.sh " + folder + ", then start the program again.";
  return CZRException(text.c_str());
}

}  // namespace

bool AreComponentsRegistered() {
  CLSID clsid{};
  if (FAILED(::CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid))) return false;
  OLECHAR text[64] = {};
  if (::StringFromGUID2(clsid, text, 64) == 0) return false;
  std::string key = "CLSID\\";
  // The text of a GUID is plain ASCII, so narrowing each character loses nothing.
  for (const OLECHAR* c = text; *c != 0; ++c) key += static_cast<char>(*c);
  key += "\\InprocServer32";
  HKEY server = nullptr;
  if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS) return false;
  char path[4096] = {};
  // One byte is held back so that the zeroed buffer stays terminated even if the stored value is
  // not.
  DWORD size = sizeof path - 1;
  DWORD type = 0;
  const LONG read = ::RegQueryValueExA(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  ::RegCloseKey(server);
  // An entry whose module file has gone counts as unregistered, which makes
  // EnsureComponentsRegistered register again.
  return read == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && IsFile(path);
}

void RegisterComponents(LPCSTR folder) {
  std::string dir = folder != nullptr ? folder : "";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::vector<std::string> modules;
  for (const char* name : kRuntimeModules) {
    const std::string path = dir + "/" + name;
    // Each runtime is checked before the first module is loaded, so a missing one throws with
    // nothing registered yet.
    if (!IsFile(path)) throw RegistrationFailure(dir, std::string(name) + " is missing");
    modules.push_back(path);
  }
  for (const std::string& name : ServerModules(dir)) modules.push_back(dir + "/" + name);
  for (const std::string& path : modules) {
    const std::string name = path.substr(path.rfind('/') + 1);
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) throw RegistrationFailure(dir, name + " does not load (" + win32::LastModuleError() + ")");
    auto entry = reinterpret_cast<LPFNDLLREGISTERSERVER>(::GetProcAddress(module, "DllRegisterServer"));
    // A module without the entry point counts as a refusal, with code 0x80004001.
    const HRESULT hr = entry != nullptr ? entry() : E_NOTIMPL;
    ::FreeLibrary(module);
    // Tested only after the module is freed, so the throw does not leave it loaded.
    if (FAILED(hr)) {
      char code[16] = {};
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
      throw RegistrationFailure(dir, name + " refused its registration (" + code + ")");
    }
  }
}

void EnsureComponentsRegistered(LPCSTR folder) {
  if (!AreComponentsRegistered()) RegisterComponents(folder);
}
