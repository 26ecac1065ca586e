/*
 * Tracks which threads have initialised COM and turns class ids into objects. A creation request
 * asks for the class object, which comes first from those registered in the process and then from
 * a module named in the registry, loaded once and cached. ProgIDs are resolved through the same
 * registry helpers. Apartment state is kept per thread, with a shared count of multithreaded ones,
 * while the class table and the module cache are process-wide, each behind its own lock.
 * Registering or getting a class object requires an initialised apartment.
 */
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <ole2.h>

#include "com_internal.h"

namespace {

// ---- apartments ----

struct ThreadApartment {
  int count = 0;       // CoInitialize(Ex) calls not yet undone
  bool multi = false;  // the multithreaded apartment
  int oleCount = 0;    // OleInitialize calls not yet undone
  ~ThreadApartment();
};

std::atomic<int> g_multiThreads{0};  // threads in the multithreaded apartment

// Each thread has its own counts, and its destructor runs when the thread ends.
thread_local ThreadApartment t_apartment;

ThreadApartment::~ThreadApartment() {
  // A thread that ends without CoUninitialize leaves its apartment.
  if (count > 0 && multi) --g_multiThreads;
}

// A thread that never initialised COM still passes while some other thread is in the multithreaded
// apartment, which it then joins implicitly.
bool ThreadInApartment() { return t_apartment.count > 0 || g_multiThreads.load() > 0; }

// ---- class objects registered in the process ----

struct Registration {
  CLSID clsid;
  // One reference, taken by CoRegisterClassObject and dropped by CoRevokeClassObject.
  IUnknown* object;
  DWORD context;
  DWORD flags;
  DWORD cookie;
  bool suspended;
  bool used;  // REGCLS_SINGLEUSE: handed out once already
};

struct ClassTable {
  std::mutex lock;
  std::vector<Registration> entries;
  DWORD nextCookie = 1;
};

ClassTable& classTable() {
  static ClassTable* t = new ClassTable;  // never destroyed: objects may be revoked late
  return *t;
}

// The registered class object for the class, with a reference; null when there is none.
IUnknown* RegisteredObject(REFCLSID clsid, DWORD context) {
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (Registration& r : t.entries) {
    // One shared context bit is enough to match. Suspended and used-up entries are passed over, so
    // a later registration of the same class can still answer.
    if (r.clsid != clsid || !(r.context & context) || r.suspended || r.used) continue;
    // REGCLS_SINGLEUSE is zero and cannot be tested as a bit, so it is recognised by the absence
    // of both multiple-use flags. The entry is marked under the lock, so two threads cannot both
    // get it, and it stays in the table until revoked.
    if ((r.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) r.used = true;
    r.object->AddRef();
    return r.object;
  }
  return nullptr;
}

// ---- registry ----

// A string value (REG_SZ, or REG_EXPAND_SZ with %VARIABLES% expanded); false when missing.
bool ReadString(const std::u16string& key, const OLECHAR* name, std::u16string* out) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  // The first query asks for the type and size alone, so other value types are refused before
  // anything is read.
  if (RegQueryValueExW(hk, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // One extra character leaves room beyond the reported size. A stored "abc" with its terminator
    // is 8 bytes, so the buffer has 5 characters, the read returns 4 and the loop below strips the
    // terminator to leave 3.
    std::u16string buf(size / sizeof(OLECHAR) + 1, u'\0');
    DWORD got = DWORD(buf.size() * sizeof(OLECHAR));
    if (RegQueryValueExW(hk, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS) {
      buf.resize(got / sizeof(OLECHAR));
      while (!buf.empty() && buf.back() == 0) buf.pop_back();
      if (type == REG_EXPAND_SZ) {
        std::string text = zrcom::Narrow(buf.c_str(), buf.size()), expanded;
        for (size_t i = 0; i < text.size(); ++i) {
          // An opening percent sign needs a closing one. If there is none, the character is copied
          // as it stands.
          size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
          if (end == std::string::npos) {
            expanded += text[i];
            continue;
          }
          const char* v = std::getenv(text.substr(i + 1, end - i - 1).c_str());
          // An unset variable keeps its text, percent signs included. For "%ROOT%/a", i is 0 and
          // end is 5, the name is "ROOT", and the result is either its value or "%ROOT%", followed
          // by "/a".
          expanded += v ? std::string(v) : text.substr(i, end - i + 1);
          // Moves to the closing percent sign, and the loop's own increment then steps past it.
          i = end;
        }
        buf = zrcom::Widen(expanded);
      }
      *out = buf;
      ok = true;
    }
  }
  RegCloseKey(hk);
  return ok;
}

bool KeyExists(const std::u16string& key) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
  RegCloseKey(hk);
  return true;
}

// ---- server modules ----

struct Server {
  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  // Null when the module does not export it, in which case CoFreeUnusedLibraries leaves the module
  // loaded.
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

// Several paths may lead to one module, but byModule has one entry for it and the cache holds one
// load reference. Each handle in byPath must also be in byModule, since LoadServer looks it up
// there without checking.
struct ServerCache {
  std::recursive_mutex lock;  // loading runs module code that may create objects itself
  std::map<std::u16string, HMODULE> byPath;
  std::map<HMODULE, Server> byModule;
};

ServerCache& servers() {
  static ServerCache* c = new ServerCache;  // never destroyed: modules stay loaded to the end
  return *c;
}

HRESULT LoadServer(const std::u16string& path, Server* out) {
  ServerCache& c = servers();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  auto known = c.byPath.find(path);
  if (known != c.byPath.end()) {
    *out = c.byModule[known->second];
    return S_OK;
  }
  // With this flag the module's own dependencies are searched for from its directory, not from
  // that of the program.
  HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h) return CO_E_DLLNOTFOUND;
  auto same = c.byModule.find(h);
  if (same != c.byModule.end()) {  // the same module under another spelling
    // Loading added a second reference to a module already in the cache. It is given back, so a
    // single FreeLibrary later is enough to unload it.
    FreeLibrary(h);
    c.byPath[path] = h;
    *out = same->second;
    return S_OK;
  }
  Server s;
  s.module = h;
  s.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(h, "DllGetClassObject"));
  s.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(h, "DllCanUnloadNow"));
  // A module without DllGetClassObject cannot serve classes. It is unloaded and not cached, so a
  // later request tries again.
  if (!s.getClassObject) {
    FreeLibrary(h);
    return CO_E_ERRORINDLL;
  }
  c.byPath[path] = h;
  c.byModule[h] = s;
  *out = s;
  return S_OK;
}

HRESULT ClassObjectFromRegistry(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  std::u16string key = u"CLSID\\" + zrcom::GuidText(rclsid);
  std::u16string path;
  if (!ReadString(key + u"\\InprocServer32", nullptr, &path) || path.empty()) return REGDB_E_CLASSNOTREG;
  Server s;
  HRESULT hr = LoadServer(path, &s);
  if (FAILED(hr)) return hr;
  hr = s.getClassObject(rclsid, riid, ppv);
  // The module may have left something in the output on failure, and callers are to see null.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT ResolveProgID(const std::u16string& progid, int depth, CLSID* out) {
  // The name becomes part of a key path, so a backslash would reach into a subkey. The depth limit
  // ends chains of CurVer entries that lead back to themselves.
  if (progid.empty() || progid.find(u'\\') != std::u16string::npos || depth > 8) return CO_E_CLASSSTRING;
  if (!KeyExists(progid)) return CO_E_CLASSSTRING;
  // A version-independent ProgID names its current version.
  std::u16string current;
  // A name whose CurVer is missing, names itself or cannot be resolved falls through to its own
  // CLSID key. "App.Doc" with CurVer "App.Doc.2" takes the class of "App.Doc.2" if that resolves,
  // and its own otherwise.
  if (ReadString(progid + u"\\CurVer", nullptr, &current) && !current.empty() && current != progid &&
      SUCCEEDED(ResolveProgID(current, depth + 1, out)))
    return S_OK;
  std::u16string text;
  GUID g;
  if (ReadString(progid + u"\\CLSID", nullptr, &text) && zrcom::ParseGuidText(text.c_str(), text.size(), &g)) {
    *out = g;
    return S_OK;
  }
  return CO_E_CLASSSTRING;
}

}  // namespace

// ---- apartments ----

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
  if (dwCoInit & ~DWORD(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY))
    return E_INVALIDARG;
  // The multithreaded mode is the value zero, so it shows as the absence of the apartment-threaded
  // bit.
  bool multi = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  ThreadApartment& a = t_apartment;
  if (a.count > 0) {
    // The mode is fixed by the first call. A refused call is not counted, so it must not be paired
    // with CoUninitialize.
    if (a.multi != multi) return RPC_E_CHANGED_MODE;
    // S_FALSE is still a success and is counted, so this call needs its own CoUninitialize.
    ++a.count;
    return S_FALSE;
  }
  a.count = 1;
  a.multi = multi;
  // Counts threads, not calls, so it is raised on the first call of a thread and lowered on its
  // last CoUninitialize.
  if (multi) ++g_multiThreads;
  return S_OK;
}

void CoUninitialize() {
  ThreadApartment& a = t_apartment;
  // Surplus calls are ignored, which keeps the count from going negative.
  if (a.count == 0) return;
  if (--a.count == 0 && a.multi) --g_multiThreads;
}

HRESULT OleInitialize(LPVOID pvReserved) {
  // OLE needs a single-threaded apartment, so a thread already in the multithreaded one gets
  // RPC_E_CHANGED_MODE and oleCount stays as it was.
  HRESULT hr = CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  // Judged by the OLE count alone: the first call returns S_OK even if CoInitialize ran earlier on
  // this thread.
  return ++t_apartment.oleCount == 1 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  // Without this check, an unmatched call would undo a CoInitialize made by someone else on the
  // thread.
  if (t_apartment.oleCount == 0) return;
  --t_apartment.oleCount;
  CoUninitialize();
}

// ---- classes ----

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (!ThreadInApartment()) return CO_E_NOTINITIALIZED;
  // The table's own reference, taken before the entry can be seen by other threads.
  pUnk->AddRef();
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> g(t.lock);
  Registration r{rclsid, pUnk, dwClsContext, flags, t.nextCookie++, (flags & REGCLS_SUSPENDED) != 0, false};
  // Skips zero after a wrap, since zero is what a failed registration leaves in lpdwRegister.
  if (t.nextCookie == 0) t.nextCookie = 1;
  t.entries.push_back(r);
  *lpdwRegister = r.cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    ClassTable& t = classTable();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        t.entries.erase(it);
        break;
      }
    }
  }
  if (!object) return E_INVALIDARG;
  // Released after the lock is gone, because the object's destructor may call back into the class
  // table.
  object->Release();
  return S_OK;
}

HRESULT CoResumeClassObjects() {
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> g(t.lock);
  // Applies to all entries in the process, whichever thread registered them, including those
  // registered with REGCLS_SUSPENDED.
  for (Registration& r : t.entries) r.suspended = false;
  return S_OK;
}

HRESULT CoSuspendClassObjects() {
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> g(t.lock);
  // Touches existing entries only. A class registered afterwards is available unless its own flags
  // suspend it.
  for (Registration& r : t.entries) r.suspended = true;
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!ThreadInApartment()) return CO_E_NOTINITIALIZED;
  // A registered object takes precedence over the registry. If it lacks the requested interface,
  // that error is returned and the registry is not tried.
  if (IUnknown* object = RegisteredObject(rclsid, dwClsContext)) {
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  return ClassObjectFromRegistry(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object must first be asked for IUnknown, because the outer object needs the
  // inner one's own IUnknown to control its lifetime.
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The class object is needed just for the creation, and the new instance has its own reference.
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO*, DWORD dwCount,
                           MULTI_QI* pResults) {
  if (dwCount == 0 || !pResults) return E_INVALIDARG;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (!pResults[i].pIID) return E_INVALIDARG;
    pResults[i].pItf = nullptr;
    // Gives each result a defined state before any creation is tried. An entry without an
    // interface id ends the call before an object exists.
    pResults[i].hr = E_NOINTERFACE;
  }
  IUnknown* first = nullptr;
  // The object is created with the first interface asked for, and the remaining ones are queried
  // from it. A failure here is copied to all results.
  HRESULT hr = CoCreateInstance(rclsid, punkOuter, dwClsCtx, *pResults[0].pIID, reinterpret_cast<void**>(&first));
  if (FAILED(hr)) {
    for (DWORD i = 0; i < dwCount; ++i) pResults[i].hr = hr;
    return hr;
  }
  // The creation reference passes to the caller through the first result, so it is not released
  // here.
  pResults[0].pItf = first;
  pResults[0].hr = S_OK;
  DWORD got = 1;
  for (DWORD i = 1; i < dwCount; ++i) {
    pResults[i].hr = first->QueryInterface(*pResults[i].pIID, reinterpret_cast<void**>(&pResults[i].pItf));
    if (SUCCEEDED(pResults[i].hr)) ++got;
  }
  // A partial result is still a success code. With 3 interfaces asked for and 1 missing, got is 2
  // and the caller has to check the hr of each result.
  return got == dwCount ? S_OK : CO_S_NOTALLINTERFACES;
}

void CoFreeUnusedLibraries() {
  ServerCache& c = servers();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  // Candidates are gathered first, because erasing from byModule inside the loop over it would
  // invalidate the iteration.
  std::vector<HMODULE> unused;
  for (auto& [module, s] : c.byModule)
    if (s.canUnloadNow && s.canUnloadNow() == S_OK) unused.push_back(module);
  for (HMODULE h : unused) {
    c.byModule.erase(h);
    // Removes all spellings that lead to this module, otherwise LoadServer would find a path whose
    // module is no longer in the cache.
    for (auto it = c.byPath.begin(); it != c.byPath.end();) it = it->second == h ? c.byPath.erase(it) : std::next(it);
    FreeLibrary(h);
  }
}

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }

// ---- ProgIDs ----

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  CLSID clsid;
  // The result goes to a local first, so the caller gets either the resolved class or GUID_NULL,
  // not a partial value.
  HRESULT hr = ResolveProgID(lpszProgID, 0, &clsid);
  *lpclsid = SUCCEEDED(hr) ? clsid : GUID_NULL;
  return hr;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::u16string progid;
  // A missing and an empty ProgID value are treated alike. On success the caller owns the returned
  // string and frees it with CoTaskMemFree.
  if (!ReadString(u"CLSID\\" + zrcom::GuidText(clsid) + u"\\ProgID", nullptr, &progid) || progid.empty())
    return REGDB_E_CLASSNOTREG;
  *lplpszProgID = zrcom::TaskString(progid);
  return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}
