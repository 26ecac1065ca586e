/*
 * Provides the Windows module functions on top of dlopen and dlsym. Load turns a name into
 * candidate files and opens one, and EntryFor gives each opened object a single Module whose
 * handle-table value is the HMODULE. Objects that Load brings in get DllMain calls when they
 * attach and when the last reference goes; objects that were already in the process are tracked
 * but not unloaded. Provided modules have no file and answer GetProcAddress from a table of their
 * own. All of this state sits in one Loader behind a recursive lock.
 */
#include "win32/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/text.h"

namespace {

std::string Narrow(const WCHAR* w) { return w ? win32::Utf16ToUtf8(w) : std::string(); }
std::u16string Widen(const std::string& s) { return win32::Utf8ToUtf16(s); }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Only s is lowered, so the suffix must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && Lower(s.substr(s.size() - n)) == suffix;
}

std::string BaseName(const std::string& p) {
  size_t k = p.find_last_of('/');
  return k == std::string::npos ? p : p.substr(k + 1);
}

std::string DirName(const std::string& p) {
  size_t k = p.find_last_of('/');
  return k == std::string::npos ? std::string() : p.substr(0, k);
}

// The file names a module name may stand for on this platform.
std::vector<std::string> NameVariants(const std::string& name) {
  std::vector<std::string> v{name};
  std::string base = BaseName(name);
  // The folder part keeps its slash: "plugins/Foo.dll" yields itself, "plugins/Foo.so" and
  // "plugins/libFoo.so". A name with another extension, such as "foo.bin", yields only itself.
  std::string dir = name.substr(0, name.size() - base.size());
  std::string stem;
  if (EndsWithNoCase(base, ".dll")) {
    stem = base.substr(0, base.size() - 4);
  } else if (base.find('.') == std::string::npos) {
    stem = base;
  }
  if (!stem.empty()) {
    v.push_back(dir + stem + ".so");
    v.push_back(dir + "lib" + stem + ".so");
  }
  return v;
}

// A file in the folder whose name matches without regard to case (the exact name first).
std::string FindInFolder(const std::string& dir, const std::string& name) {
  if (dir.empty()) return {};
  std::string exact = dir + "/" + name;
  struct stat st;
  // The exact name saves reading the folder. The scan below ignores ASCII case and takes the first
  // match in the order the folder lists its entries.
  if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string want = Lower(name), found;
  while (dirent* e = ::readdir(d)) {
    if (Lower(e->d_name) == want) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length it returns sets the end of the string.
  return std::string(buf, size_t(n));
}

std::string Absolute(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  // A path that cannot be resolved, such as one to a deleted file, is kept as it was given.
  return p;
}

link_map* LinkMapOf(void* dl) {
  link_map* lm = nullptr;
  if (::dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

// ---- the module table ----

struct Module : win32::HandleObject {
  bool OnClose() override { return false; }  // modules are freed with FreeLibrary
  void* dl = nullptr;      // our own dlopen reference
  std::string path;        // absolute
  uint32_t value = 0;      // handle-table value
  int refs = 0;            // LoadLibrary references
  bool loadedByUs = false; // LoadLibrary brought it into the process: detached and closed at 0
  bool attached = false;   // DllMain saw DLL_PROCESS_ATTACH
  // The executable itself: its references are not counted and it is not unloaded.
  bool program = false;
  // FreeLibrary still counts down but does not unload the module.
  bool pinned = false;
  bool provided = false;                   // the platform's own (AddProvidedModuleExport)
  bool absent = false;                     // a provided module hidden by SetProvidedModuleAbsent
  std::map<std::string, FARPROC> exports;  // of a provided module
};

struct Loader {
  std::recursive_mutex lock;  // the loader lock: DllMain runs under it and may call back
  // dlopen returns the same pointer for an object that is already open, so the pointer identifies
  // the module.
  std::map<void*, std::shared_ptr<Module>> byDl;
  std::shared_ptr<Module> program;
  // Objects LoadLibrary brought in. One that glibc keeps mapped after its last FreeLibrary (C++
  // unique symbols make an object undeletable) is still ours when it is loaded again.
  std::set<void*> ours;
  std::map<std::string, std::shared_ptr<Module>> provided;  // by lower-case stem
  std::map<std::string, void (*)()> delayed;                // loaders of provided modules, by stem
};

Loader& loader() {
  static Loader* l = new Loader;  // never destroyed: modules outlive static destructors
  return *l;
}

thread_local std::string t_loadError;

HMODULE ToHandle(const Module& m) { return win32::HandleFromValue<HMODULE>(m.value); }

// Caller holds the loader lock.
std::shared_ptr<Module> ProgramModule(Loader& l) {
  if (!l.program) {
    auto m = std::make_shared<Module>();
    // A null name gives a handle for the main program.
    m->dl = ::dlopen(nullptr, RTLD_NOW);
    m->path = ProgramPath();
    m->program = true;
    m->value = win32::HandleInsert(m);
    l.program = m;
  }
  return l.program;
}

// The entry of an object already open with dl (takes over that reference). Caller holds the lock.
std::shared_ptr<Module> EntryFor(Loader& l, void* dl, bool loadedByUs, bool& isNew) {
  // Each dlopen adds a reference. For a known object the extra one is given back, so an entry
  // holds exactly one however often the module is loaded.
  auto it = l.byDl.find(dl);
  if (it != l.byDl.end()) {
    ::dlclose(dl);  // the entry keeps its own reference
    isNew = false;
    return it->second;
  }
  link_map* lm = LinkMapOf(dl);
  // The main program appears in the link map with an empty name, so it is sent to its own entry
  // instead of getting a second one.
  if (lm && (!lm->l_name || !*lm->l_name)) {
    ::dlclose(dl);
    isNew = false;
    return ProgramModule(l);
  }
  auto m = std::make_shared<Module>();
  m->dl = dl;
  m->path = lm && lm->l_name ? Absolute(lm->l_name) : std::string();
  // Fixed when the entry is made: an object first met through FindLoaded or FromAddress stays
  // marked as not ours.
  m->loadedByUs = loadedByUs;
  m->value = win32::HandleInsert(m);
  l.byDl[dl] = m;
  isNew = true;
  return m;
}

std::shared_ptr<Module> ModuleOf(HMODULE h) {
  // A null handle stands for the program, as in GetModuleFileName. FreeLibrary tests for null
  // before it calls this.
  if (!h) {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    return ProgramModule(l);
  }
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Handle-table values have 32 bits, so a larger number cannot be one.
  if (v > 0xFFFFFFFFu) return nullptr;
  return win32::HandleGet<Module>(h);
}

// A symbol defined by the module itself, not by one of the objects it depends on.
void* OwnSymbol(const Module& m, const char* name) {
  // dlsym also searches the objects this one depends on. Comparing link maps drops such finds;
  // otherwise a module without a DllMain could end up running that of a library it uses.
  void* sym = ::dlsym(m.dl, name);
  if (!sym) return nullptr;
  Dl_info info;
  link_map* where = nullptr;
  if (!::dladdr1(sym, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP)) return nullptr;
  return where == LinkMapOf(m.dl) ? sym : nullptr;
}

typedef BOOL (*DllMainFn)(HINSTANCE, DWORD, LPVOID);

DllMainFn FindDllMain(const Module& m) {
  // The plain C name is tried first, then two C++ manglings whose first parameter is HINSTANCE__*
  // or void*.
  for (const char* name : {"DllMain", "_Z7DllMainP11HINSTANCE__jPv", "_Z7DllMainPvjPv"}) {
    if (void* p = OwnSymbol(m, name)) return reinterpret_cast<DllMainFn>(p);
  }
  return nullptr;
}

// Removes a module that LoadLibrary brought in. Caller holds the lock.
void Unload(Loader& l, const std::shared_ptr<Module>& m) {
  // DllMain must run while the code is still mapped and the handle still resolves, so the detach
  // call comes before everything else.
  if (m->attached) {
    if (DllMainFn fn = FindDllMain(*m)) fn(ToHandle(*m), DLL_PROCESS_DETACH, nullptr);
    m->attached = false;
  }
  l.byDl.erase(m->dl);
  win32::HandleRemove(m->value);
  ::dlclose(m->dl);
  // Still mapped (undeletable): a later load finds the same object and attaches it again.
  if (void* again = ::dlopen(m->path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    ::dlclose(again);
  else
    l.ours.erase(m->dl);
  // Anyone still holding this Module sees a null dl, which the public functions answer with
  // ERROR_INVALID_HANDLE.
  m->dl = nullptr;
}

std::vector<std::string> Candidates(const std::string& name, const void* caller) {
  std::vector<std::string> out;
  std::vector<std::string> variants = NameVariants(name);
  // A name with a folder is tried just as it stands, without searching other folders.
  if (name.find('/') != std::string::npos) return variants;
  // The program's folder comes first, then the folder of the calling module if it is another one.
  // The bare names go last and leave the search to dlopen.
  std::vector<std::string> dirs{DirName(ProgramPath())};
  Dl_info info;
  if (caller && ::dladdr(caller, &info) && info.dli_fname && *info.dli_fname) {
    std::string d = DirName(Absolute(info.dli_fname));
    if (d != dirs[0]) dirs.push_back(d);
  }
  for (const std::string& d : dirs)
    for (const std::string& v : variants) {
      std::string f = FindInFolder(d, v);
      if (!f.empty()) out.push_back(f);
    }
  for (const std::string& v : variants) out.push_back(v);
  return out;
}

// The provided module of a bare name ("uxtheme", "UXTHEME.DLL"). Caller holds the lock.
std::shared_ptr<Module> ProvidedByName(Loader& l, const std::string& name) {
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return nullptr;
  std::string stem = Lower(name);
  if (EndsWithNoCase(stem, ".dll")) stem.resize(stem.size() - 4);
  auto it = l.provided.find(stem);
  if (it == l.provided.end()) {
    // The module that provides the name adds its exports when it loads.
    auto d = l.delayed.find(stem);
    if (d == l.delayed.end()) return nullptr;
    void (*load)() = d->second;
    // Removed before the call, so a lookup of the same name from inside the loader function does
    // not start it again. The recursive lock lets that function add its exports.
    l.delayed.erase(d);
    load();
    it = l.provided.find(stem);
    if (it == l.provided.end()) return nullptr;
  }
  // A module marked absent is treated as not provided, and Load then goes on to look for a file of
  // that name.
  return it->second->absent ? nullptr : it->second;
}

HMODULE Load(const std::string& rawName, DWORD flags, const void* caller) {
  if (rawName.empty()) {
    t_loadError = "empty module name";
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = rawName;
  for (char& c : name)
    if (c == '\\') c = '/';

  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (auto p = ProvidedByName(l, rawName)) {
    ++p->refs;
    return ToHandle(*p);
  }
  void* dl = nullptr;
  bool already = false;
  std::string firstError;
  bool foundFile = false;
  for (const std::string& cand : Candidates(name, caller)) {
    // RTLD_NOLOAD succeeds only for an object already in the process. That decides below whether
    // this load brought it in and so whether DllMain is to be called.
    dl = ::dlopen(cand.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl) {
      already = true;
      break;
    }
    dl = ::dlopen(cand.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl) break;
    const char* e = ::dlerror();
    struct stat st;
    bool exists = cand.find('/') != std::string::npos && ::stat(cand.c_str(), &st) == 0;
    // The loader's message about a file that exists says most; else the first message.
    if ((exists && !foundFile) || firstError.empty()) firstError = e ? e : "cannot load " + cand;
    foundFile = foundFile || exists;
  }
  if (!dl) {
    t_loadError = firstError.empty() ? "cannot load " + rawName : firstError;
    // If a candidate file existed but could not be loaded, the file is reported as bad; if no
    // candidate existed, the module is reported as not found.
    SetLastError(foundFile ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // An object that stayed mapped after its last FreeLibrary looks as if it were already loaded,
  // but the set still marks it as ours, so it is attached again.
  bool ours = !already || l.ours.count(dl);
  if (ours) l.ours.insert(dl);
  bool isNew = false;
  std::shared_ptr<Module> m = EntryFor(l, dl, ours, isNew);
  if (m->program) return ToHandle(*m);
  ++m->refs;
  bool noInit = flags & (DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                         LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // An object the process had opened by other means gets no DllMain call. A load with one of the
  // noInit flags leaves attached false, so a later ordinary load still runs it.
  if (m->loadedByUs && !m->attached && !noInit) {
    if (DllMainFn fn = FindDllMain(*m)) {
      // Set before the call: if DllMain loads its own module again, the nested Load sees the mark
      // and does not run it a second time.
      m->attached = true;
      if (!fn(ToHandle(*m), DLL_PROCESS_ATTACH, nullptr)) {
        t_loadError = "DllMain of " + m->path + " failed";
        // With no other reference the module is unloaded, and since attached is still set, Unload
        // sends DLL_PROCESS_DETACH first. If an earlier noInit load still holds it, the module
        // stays and the mark is cleared, so a later load tries again.
        if (--m->refs == 0) {
          Unload(l, m);
        } else {
          m->attached = false;
        }
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
      }
    }
  }
  return ToHandle(*m);
}

// A module already in the process whose file matches the name. Caller holds the lock.
std::shared_ptr<Module> FindLoaded(Loader& l, const std::string& rawName) {
  std::string name = rawName;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::vector<std::string> variants = NameVariants(name);
  bool byPath = name.find('/') != std::string::npos;
  std::vector<std::string> wanted;
  // With a folder, full resolved paths are compared; without one, only lower-case file names.
  // "Foo" thus finds an object loaded from any folder as libfoo.so.
  for (const std::string& v : variants) wanted.push_back(byPath ? Absolute(v) : Lower(BaseName(v)));

  struct Search {
    const std::vector<std::string>* wanted;
    bool byPath;
    std::string found;
  } search{&wanted, byPath, {}};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        // Entries without a name, such as the main program, cannot match.
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        std::string n = info->dlpi_name;
        std::string key = s->byPath ? Absolute(n) : Lower(BaseName(n));
        for (const std::string& w : *s->wanted)
          if (w == key) {
            s->found = n;
            return 1;
          }
        return 0;
      },
      &search);
  if (search.found.empty()) return nullptr;
  // Takes a reference without loading anything; EntryFor then keeps it or gives it back.
  void* dl = ::dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!dl) return nullptr;
  bool isNew = false;
  return EntryFor(l, dl, false, isNew);
}

std::shared_ptr<Module> FromAddress(Loader& l, const void* address) {
  Dl_info info;
  link_map* lm = nullptr;
  // The address may be any code or data inside a loaded object. The link map gives the name under
  // which that object can be opened again.
  if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) return nullptr;
  if (!lm->l_name || !*lm->l_name) return ProgramModule(l);
  void* dl = ::dlopen(lm->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (!dl) return nullptr;
  bool isNew = false;
  return EntryFor(l, dl, false, isNew);
}

DWORD CopyOut(const std::string& path, LPSTR buf, DWORD n) {
  if (!buf || n == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Equal length is already too long because of the terminator. A path of 10 characters with n =
  // 10 copies 9, ends with a zero and returns 10; with n = 11 it fits, and the result is also 10,
  // so the last error tells the two apart.
  if (path.size() >= n) {
    std::memcpy(buf, path.data(), n - 1);
    buf[n - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return n;
  }
  std::memcpy(buf, path.c_str(), path.size() + 1);
  SetLastError(NO_ERROR);
  return DWORD(path.size());
}

DWORD CopyOut(const std::u16string& path, LPWSTR buf, DWORD n) {
  if (!buf || n == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= n) {
    // n counts characters, not bytes, hence the factor.
    std::memcpy(buf, path.data(), (n - 1) * sizeof(WCHAR));
    buf[n - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return n;
  }
  std::memcpy(buf, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  SetLastError(NO_ERROR);
  return DWORD(path.size());
}

HMODULE HandleByName(const std::string* name) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  // Provided modules are asked before files, and this may start a delayed one. No reference is
  // added, so the caller has nothing to free.
  std::shared_ptr<Module> m = name ? ProvidedByName(l, *name) : nullptr;
  if (!m) m = name ? FindLoaded(l, *name) : ProgramModule(l);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ToHandle(*m);
}

BOOL HandleEx(DWORD flags, const std::string* name, const void* address, HMODULE* ph) {
  if (!ph) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ph = nullptr;
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  std::shared_ptr<Module> m;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
    m = FromAddress(l, address);
  else
    m = name ? FindLoaded(l, *name) : ProgramModule(l);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) m->pinned = true;
  // By default the caller gets a reference and must give it back with FreeLibrary.
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && !m->program) ++m->refs;
  *ph = ToHandle(*m);
  return TRUE;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  // The return address must be taken in the exported function itself. Taken in a shared helper, it
  // would point into this module, and Load would search the wrong folder for the caller's
  // neighbours.
  return Load(lpLibFileName ? lpLibFileName : "", 0, __builtin_return_address(0));
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return Load(Narrow(lpLibFileName), 0, __builtin_return_address(0)); }

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD dwFlags) {
  return Load(lpLibFileName ? lpLibFileName : "", dwFlags, __builtin_return_address(0));
}

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD dwFlags) {
  return Load(Narrow(lpLibFileName), dwFlags, __builtin_return_address(0));
}

BOOL FreeLibrary(HMODULE hLibModule) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  // Null is refused here, although ModuleOf would read it as the program.
  auto m = hLibModule ? ModuleOf(hLibModule) : nullptr;
  if (m && m->provided) {
    if (m->refs > 0) --m->refs;
    return TRUE;
  }
  if (!m || !m->dl) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->program) return TRUE;
  if (m->refs > 0) --m->refs;
  // A count of 0 is not enough to unload: the module must also have been brought in by Load and
  // not be pinned.
  if (m->refs == 0 && m->loadedByUs && !m->pinned) Unload(l, m);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  // Values below 0x10000 are ordinals and not pointers to a name. They are refused before anything
  // reads them as a string.
  if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  auto m = ModuleOf(hModule);
  if (m && m->provided) {
    auto it = m->exports.find(lpProcName);
    if (it != m->exports.end()) return it->second;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!m || !m->dl) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* p = OwnSymbol(*m, lpProcName);
  // The exact name wins; the prefixed one is tried only when the module does not define it.
  if (!p) p = OwnSymbol(*m, (std::string(ZR_EXPORT_PREFIX) + lpProcName).c_str());
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return HandleByName(nullptr);
  std::string n = lpModuleName;
  return HandleByName(&n);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return HandleByName(nullptr);
  std::string n = Narrow(lpModuleName);
  return HandleByName(&n);
}

BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  // With this flag the name parameter is an address inside a module and must not be read as text.
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) return HandleEx(dwFlags, nullptr, lpModuleName, phModule);
  if (!lpModuleName) return HandleEx(dwFlags, nullptr, nullptr, phModule);
  std::string n = lpModuleName;
  return HandleEx(dwFlags, &n, nullptr, phModule);
}

BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) return HandleEx(dwFlags, nullptr, lpModuleName, phModule);
  if (!lpModuleName) return HandleEx(dwFlags, nullptr, nullptr, phModule);
  std::string n = Narrow(lpModuleName);
  return HandleEx(dwFlags, &n, nullptr, phModule);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  auto m = ModuleOf(hModule);
  // The program and provided modules pass without a dl check, because a provided module has none.
  // Its path is just the name with ".dll".
  if (!m || (!m->program && !m->provided && !m->dl)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return CopyOut(m->path, lpFilename, nSize);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  auto m = ModuleOf(hModule);
  if (!m || (!m->program && !m->provided && !m->dl)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return CopyOut(Widen(m->path), lpFilename, nSize);
}

// This loader sends no thread notifications to DllMain, so there is nothing to switch off.
BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

namespace win32 {

// Adds no reference, so the handle is good only as long as something else keeps the module loaded.
HMODULE ModuleFromAddress(const void* address) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  auto m = FromAddress(l, address);
  return m ? ToHandle(*m) : nullptr;
}

std::string ModulePath(HMODULE module) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  auto m = ModuleOf(module);
  return m && (m->program || m->provided || m->dl) ? m->path : std::string();
}

// The text of the last failed load on this thread. A later success does not clear it.
std::string LastModuleError() { return t_loadError; }

void AddProvidedModuleExport(const char* moduleName, const char* exportName, FARPROC function) {
  if (!moduleName || !exportName) return;
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  std::string stem = Lower(moduleName);
  if (EndsWithNoCase(stem, ".dll")) stem.resize(stem.size() - 4);
  // The first export creates the module. Names are stored in lower case without ".dll", the same
  // form ProvidedByName looks up, so "UXTHEME.DLL" and "uxtheme" share one entry.
  std::shared_ptr<Module>& m = l.provided[stem];
  if (!m) {
    m = std::make_shared<Module>();
    m->provided = true;
    m->pinned = true;
    m->path = stem + ".dll";
    m->value = win32::HandleInsert(m);
  }
  // Adding the same name again replaces the earlier function.
  m->exports[exportName] = function;
}

void AddDelayedProvidedModule(const char* moduleName, void (*load)()) {
  if (!moduleName || !load) return;
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  std::string stem = Lower(moduleName);
  if (EndsWithNoCase(stem, ".dll")) stem.resize(stem.size() - 4);
  // Ignored when the module already exists, and a second loader for the same name does not replace
  // the first.
  if (!l.provided.count(stem)) l.delayed.emplace(stem, load);
}

void SetProvidedModuleAbsent(const char* moduleName, bool absent) {
  if (!moduleName) return;
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  std::string stem = Lower(moduleName);
  if (EndsWithNoCase(stem, ".dll")) stem.resize(stem.size() - 4);
  auto it = l.provided.find(stem);
  // Hides the module from lookups by name; handles given out earlier still resolve.
  if (it != l.provided.end()) it->second->absent = absent;
}

}  // namespace win32
