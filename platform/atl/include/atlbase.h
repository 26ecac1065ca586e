// The ATL subset: critical sections, threading models, the object root with its interface map,
// the module (object map, class objects, registration, lock count) and the registrar.
//
// Everything here is compiled into each module that includes it. What must exist once per
// module (the module pointer, the object and script tables, the type information caches) has
// hidden visibility, so that a program and the modules it loads each keep their own.
#pragma once

#include <ole2.h>
#include <olectl.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "atlcomcli.h"
#include "win32/module.h"
#include "win32/text.h"
#include "statreg.h"
#include "zr_typeinfo.h"

#define ATL_MODULE_LOCAL __attribute__((visibility("hidden")))
#define ATL_NO_VTABLE
// The argument is dropped unevaluated, so an expression with a side effect must not stand inside
// it.
#define ATLASSERT(x) ((void)0)
#define ATL_CONCAT_(a, b) a##b
#define ATL_CONCAT(a, b) ATL_CONCAT_(a, b)

namespace ATL {

// ---- critical sections ----

class CComCriticalSection {
 public:
  CComCriticalSection() = default;
  HRESULT Init() {
    ::InitializeCriticalSection(&m_sec);
    m_init = true;
    return S_OK;
  }
  HRESULT Term() {
    // The flag makes Term repeatable: a section that was not initialised, or was already deleted,
    // is left alone.
    if (m_init) ::DeleteCriticalSection(&m_sec);
    m_init = false;
    return S_OK;
  }
  HRESULT Lock() {
    ::EnterCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Unlock() {
    ::LeaveCriticalSection(&m_sec);
    return S_OK;
  }
  CRITICAL_SECTION m_sec{};

 private:
  bool m_init = false;
};

class CComAutoCriticalSection : public CComCriticalSection {
 public:
  CComAutoCriticalSection() { Init(); }
  ~CComAutoCriticalSection() { Term(); }
  CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
  CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;
};

class CComSafeDeleteCriticalSection : public CComCriticalSection {
 public:
  ~CComSafeDeleteCriticalSection() { Term(); }
};

class CComAutoDeleteCriticalSection : public CComSafeDeleteCriticalSection {};

// Has the same methods as the real section but does nothing, so code written against a threading
// model compiles unchanged when no lock is wanted.
class CComFakeCriticalSection {
 public:
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
};

template <class T>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(T& cs, bool initialLock = true) : m_cs(cs) {
    if (initialLock) Lock();
  }
  ~CComCritSecLock() {
    if (m_locked) Unlock();
  }
  HRESULT Lock() {
    HRESULT hr = m_cs.Lock();
    // Set only on success, so the destructor does not leave a section that was not entered.
    m_locked = SUCCEEDED(hr);
    return hr;
  }
  // Clearing the flag lets a caller unlock before the end of the scope without the destructor
  // leaving the section a second time; CComTypeInfoHolder::Load does this.
  void Unlock() {
    m_cs.Unlock();
    m_locked = false;
  }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;

 private:
  T& m_cs;
  bool m_locked = false;
};

// ---- threading models ----

class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) { return ULONG(++(*p)); }
  static ULONG Decrement(LONG* p) { return ULONG(--(*p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

// Counts with interlocked operations but supplies fake sections. CComAggObject uses it: its count
// is shared between threads, while locking is left to the contained object.
class CComMultiThreadModelNoCS {
 public:
  static ULONG Increment(LONG* p) { return ULONG(::InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) { return ULONG(::InterlockedDecrement(p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) { return ULONG(::InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) { return ULONG(::InterlockedDecrement(p)); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComAutoDeleteCriticalSection AutoDeleteCriticalSection;
  typedef CComCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Objects of a module registered "Both" are called from any thread.
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// ---- interface maps ----

// One row of an interface map. A row with piid answers that interface through pFunc; a row
// without (a chain or blind entry) is asked for every interface and may answer E_NOINTERFACE.
typedef HRESULT(WINAPI* _ATL_MAPFUNC)(void* pThis, REFIID riid, void** ppv, DWORD_PTR dw);
typedef void*(WINAPI* _ATL_CASTFUNC)(void* pThis);
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  DWORD_PTR dw;
  _ATL_MAPFUNC pFunc;  // rows that do more than a cast
  _ATL_CASTFUNC pCast;  // rows that cast: the first one gives the object's identity (IUnknown)
};

// pThis must point to the very class the entries were written for, because _AtlCast starts from
// the void pointer with a static_cast to that class. That is why a chain row converts to the base
// class before it passes the base's map.
HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** ppv);

// Goes from void* to the full class and then to the base I, so the compiler can add the base's
// offset; under multiple inheritance two interfaces of one object have different addresses.
template <class T, class I>
void* WINAPI _AtlCast(void* pThis) {
  return static_cast<IUnknown*>(static_cast<I*>(static_cast<T*>(pThis)));
}

// For an interface that T inherits along several paths: Via names the one to take. With two dual
// interfaces IA and IB, a direct cast to IDispatch would be ambiguous, while one through IA
// compiles and gives IA's IDispatch part.
template <class T, class I, class Via>
void* WINAPI _AtlCast2(void* pThis) {
  return static_cast<IUnknown*>(static_cast<I*>(static_cast<Via*>(static_cast<T*>(pThis))));
}

// ---- the object root ----

class CComObjectRootBase {
 public:
  // A new object has no references; the QueryInterface at the end of CComCreator::CreateInstance
  // takes the first one.
  CComObjectRootBase() : m_dwRef(0) {}
  // The hooks from here on are not virtual. The creators and the object templates call them on the
  // full type, so a class replaces one by declaring its own with the same signature.
  HRESULT FinalConstruct() { return S_OK; }
  HRESULT _AtlFinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void _AtlFinalRelease() {}
  // The creators call this pair around FinalConstruct. Empty as they are here, the count stays 0
  // meanwhile, and a FinalConstruct that lets others take and release a reference to the object
  // would bring it back to 0 and delete it; such a class has to declare a pair that counts.
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  static void WINAPI ObjectMain(bool) {}
  static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                               void** ppv) {
    return AtlInternalQueryInterface(pThis, entries, iid, ppv);
  }
  // Aggregated objects: the outer unknown.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppv) { return m_pOuterUnknown->QueryInterface(iid, ppv); }
  void SetVoid(void*) {}

  // One storage for two uses. An object that counts for itself uses m_dwRef; CComContainedObject
  // stores its outer unknown here instead, so InternalAddRef and InternalRelease must not be
  // called on a contained object, as they would alter the pointer.
  union {
    LONG m_dwRef;
    IUnknown* m_pOuterUnknown;
  };
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef typename ThreadModel::AutoCriticalSection _CritSec;
  typedef typename ThreadModel::AutoDeleteCriticalSection _AutoDelCritSec;
  typedef CComObjectRootEx<ThreadModel> _ThreadModelNoCSBase;

  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  // Deletes nothing at 0; the wrapper's Release does that with the value returned. This lets
  // CComAggObject drop its construction count to 0 and live on.
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  _AutoDelCritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

template <class Base>
class CComObjectLockT {
 public:
  explicit CComObjectLockT(Base* p) : m_p(p) {
    if (m_p) m_p->Lock();
  }
  ~CComObjectLockT() {
    if (m_p) m_p->Unlock();
  }
  CComObjectLockT(const CComObjectLockT&) = delete;
  CComObjectLockT& operator=(const CComObjectLockT&) = delete;

 private:
  Base* m_p;
};

// ---- the module ----

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef const OLECHAR*(WINAPI _ATL_DESCRIPTIONFUNC)();
struct _ATL_CATMAP_ENTRY {
  int iType;
  const GUID* pcatid;
};

// One class of the module. The rows are written to at run time (pCF), so the maps are not const. A
// null pclsid ends a map.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;
  // Handed to pfnGetClassObject as its pv argument, from where it reaches the class factory's
  // SetVoid.
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;
  DWORD dwRegister;
  _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
  const _ATL_CATMAP_ENTRY* (*pfnGetCategoryMap)();
  void(WINAPI* pfnObjectMain)(bool bStarting);
};

// Replacement values for a registry script.
struct _ATL_REGMAP_ENTRY {
  std::u16string szKey;
  std::u16string szData;
};

// The registry scripts of this module, by resource number.
struct _ATL_REGISTRY_SCRIPT {
  UINT nID;
  const char16_t* szScript;
};
// (Plain arrays: they must outlive every static destructor of the module.)
template <class T, size_t N>
struct _AtlStaticList {
  T items[N];
  size_t count;
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  // Refuses an item when the array is full: with N at 256, the 257th is not stored and the answer
  // is false.
  bool Add(const T& t) {
    if (count >= N) return false;
    items[count++] = t;
    return true;
  }
};
ATL_MODULE_LOCAL inline _AtlStaticList<_ATL_REGISTRY_SCRIPT, 256>& _AtlRegistryScripts() {
  static _AtlStaticList<_ATL_REGISTRY_SCRIPT, 256> scripts;
  return scripts;
}
// Objects entered with OBJECT_ENTRY_AUTO, in the order their definitions ran.
ATL_MODULE_LOCAL inline _AtlStaticList<_ATL_OBJMAP_ENTRY*, 256>& _AtlAutoObjectMap() {
  static _AtlStaticList<_ATL_OBJMAP_ENTRY*, 256> entries;
  return entries;
}

struct _AtlRegistryScriptAuto {
  // Runs during static initialisation. The list is reached through a function, so it does not
  // matter which source file's objects are initialised first. The script text is kept as a pointer
  // and has to outlive its use by the module.
  _AtlRegistryScriptAuto(UINT id, const char16_t* script) { _AtlRegistryScripts().Add({id, script}); }
};
struct _AtlObjectEntryAuto {
  // Stores the address, not a copy: GetClassObject writes pCF back into the entry, so the entry
  // must have static lifetime.
  explicit _AtlObjectEntryAuto(_ATL_OBJMAP_ENTRY* e) { _AtlAutoObjectMap().Add(e); }
};

class CAtlModule;
// The module of the code that includes this header.
ATL_MODULE_LOCAL inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
 public:
  CAtlModule() {
    m_csStaticDataInitAndTypeInfo.Init();
    // Published after the section is ready, because code that finds the module through this
    // pointer may lock it at once.
    _pAtlModule = this;
  }
  virtual ~CAtlModule() {
    // By now the derived part is gone, so this calls CAtlModule::Term even for a CComModule; a
    // second run finds no functions and no library. The section is deleted afterwards because Term
    // locks it.
    Term();
    m_csStaticDataInitAndTypeInfo.Term();
    if (_pAtlModule == this) _pAtlModule = nullptr;
  }
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  virtual LONG Lock() { return ::InterlockedIncrement(&m_nLockCnt); }
  virtual LONG Unlock() { return ::InterlockedDecrement(&m_nLockCnt); }
  virtual LONG GetLockCount() { return m_nLockCnt; }

  // Runs one registry script of this module (ZR_REGISTRY_SCRIPT) with the replacement values
  // given, plus "Module" (the module's path, single quotes doubled) and "Module_Raw".
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, const _ATL_REGMAP_ENTRY* pMapEntries = nullptr,
                                     size_t nEntries = 0) {
    const char16_t* script = nullptr;
    // The loop runs to the end, so with two scripts under one number the one added last is used.
    for (const _ATL_REGISTRY_SCRIPT& s : _AtlRegistryScripts())
      if (s.nID == nResID) script = s.szScript;
    if (!script) return E_INVALIDARG;
    return UpdateRegistryFromScript(script, bRegister, pMapEntries, nEntries);
  }
  HRESULT UpdateRegistryFromScript(const char16_t* script, BOOL bRegister, const _ATL_REGMAP_ENTRY* pMapEntries,
                                   size_t nEntries) {
    zr::atl::Replacements r;
    std::u16string path = GetModulePath();
    // A path /opt/it's/x.so becomes /opt/it''s/x.so here, so that it can stand inside a quoted
    // script string; Module_Raw is for places without quotes.
    r.push_back({u"Module", zr::atl::QuoteForScript(path)});
    r.push_back({u"Module_Raw", path});
    for (size_t i = 0; pMapEntries && i < nEntries; ++i) r.push_back({pMapEntries[i].szKey, pMapEntries[i].szData});
    AddCommonReplacements(r);
    return zr::atl::RunRegistryScript(script, bRegister != FALSE, r);
  }
  // Modules may add replacement values of their own (APPID, ...).
  virtual void AddCommonReplacements(zr::atl::Replacements&) {}

  // The module's type library from its own tables (ZR_EXPORT_TYPELIB); one reference for the
  // caller.
  HRESULT GetTypeLib(ITypeLib** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
    if (!m_pTypeLib) {
      // Looks for the table among this module's own exports. A module that exports none gets
      // TYPE_E_CANTLOADLIBRARY, and as nothing is cached on failure the next call tries again.
      auto get = reinterpret_cast<ZRGETTYPELIBRARY>(::GetProcAddress(GetModuleInstance(), ZR_TYPELIB_EXPORT_NAME));
      const zr::typeinfo::LibraryDesc* desc = get ? get() : nullptr;
      if (!desc) return TYPE_E_CANTLOADLIBRARY;
      HRESULT hr = zr::typeinfo::CreateTypeLib(desc, &m_pTypeLib);
      if (FAILED(hr)) return hr;
    }
    *pp = m_pTypeLib;
    m_pTypeLib->AddRef();
    return S_OK;
  }
  HRESULT RegisterTypeLib() {
    CComPtr<ITypeLib> lib;
    HRESULT hr = GetTypeLib(&lib);
    if (FAILED(hr)) return hr;
    std::u16string path = GetModulePath();
    return ::RegisterTypeLib(lib, path.c_str(), nullptr);
  }
  HRESULT UnRegisterTypeLib() {
    CComPtr<ITypeLib> lib;
    HRESULT hr = GetTypeLib(&lib);
    if (FAILED(hr)) return hr;
    TLIBATTR* a = nullptr;
    hr = lib->GetLibAttr(&a);
    if (FAILED(hr)) return hr;
    hr = ::UnRegisterTypeLib(a->guid, a->wMajorVerNum, a->wMinorVerNum, a->lcid, a->syskind);
    lib->ReleaseTLibAttr(a);
    return hr;
  }

  // Called at Term, last added first.
  HRESULT AddTermFunc(void (*func)(void*), void* dw) {
    CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
    m_termFuncs.push_back({func, dw});
    return S_OK;
  }
  virtual void Term() {
    std::vector<std::pair<void (*)(void*), void*>> funcs;
    {
      CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
      // The list is taken out under the lock and run outside it, so a function may use the module
      // again. One added meanwhile lands in the emptied member list and waits for the next Term.
      funcs.swap(m_termFuncs);
    }
    // Functions added as A, B, C run as C, B, A, so a later one can still rely on what an earlier
    // one cleans up.
    for (auto it = funcs.rbegin(); it != funcs.rend(); ++it) it->first(it->second);
    // Comes after the functions, because the type information holders release their part of the
    // library through them.
    if (m_pTypeLib) {
      m_pTypeLib->Release();
      m_pTypeLib = nullptr;
    }
  }

  HINSTANCE GetModuleInstance() const { return m_hInst ? m_hInst : win32::ThisModule(); }
  HINSTANCE GetResourceInstance() const { return GetModuleInstance(); }
  std::u16string GetModulePath() const { return win32::Utf8ToUtf16(win32::ModulePath(GetModuleInstance())); }

  GUID m_libid = GUID_NULL;
  // Set by Init; found from the code's address when asked before (not during static
  // initialisation: the loader must see the module's first load itself).
  HINSTANCE m_hInst = nullptr;
  LONG m_nLockCnt = 0;
  // Guards the cached type library, the termination list, the creation of class objects and the
  // loading of type information. Load calls GetTypeLib while holding it, which works because a
  // critical section may be entered again by the thread that owns it.
  CComCriticalSection m_csStaticDataInitAndTypeInfo;

 private:
  ITypeLib* m_pTypeLib = nullptr;
  std::vector<std::pair<void (*)(void*), void*>> m_termFuncs;
};

// The module of an in-process server: an object map, class objects cached per entry, and the
// exported entry points' work.
class CComModule : public CAtlModule {
 public:
  // Needed here although the base destructor calls Term too: that call would no longer reach the
  // override below, and the class objects would stay unreleased.
  ~CComModule() override { Term(); }
  // p may be null when the classes are entered with OBJECT_ENTRY_AUTO. A null h or plibid keeps
  // the value already set, such as the LIBID from CAtlDllModuleT's constructor.
  HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr) {
    m_pObjMap = p;
    if (h) m_hInst = h;
    if (plibid) m_libid = *plibid;
    ForEachEntry([](_ATL_OBJMAP_ENTRY* e) {
      if (e->pfnObjectMain) e->pfnObjectMain(true);
      return S_OK;
    });
    return S_OK;
  }
  void Term() override {
    // DllMain and the destructor may both come here; the second call must not send
    // ObjectMain(false) again.
    if (m_terminated) return;
    m_terminated = true;
    ForEachEntry([](_ATL_OBJMAP_ENTRY* e) {
      if (e->pCF) e->pCF->Release();
      e->pCF = nullptr;
      if (e->pfnObjectMain) e->pfnObjectMain(false);
      return S_OK;
    });
    CAtlModule::Term();
  }

  // The entry's class object, created on first use under the module's lock.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    _ATL_OBJMAP_ENTRY* entry = Find(rclsid);
    if (!entry || !entry->pfnGetClassObject) return CLASS_E_CLASSNOTAVAILABLE;
    {
      CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
      // Tested under the lock, or two threads could each create a class object and one would be
      // lost with its reference.
      if (!entry->pCF) {
        // The creator function travels as pv into CComCreator, which passes it to SetVoid of the
        // new factory. Asking for IID_IUnknown leaves the factory with the cache's one reference,
        // a count at which CComObjectCached does not lock the module.
        HRESULT hr = entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), IID_IUnknown,
                                              reinterpret_cast<void**>(&entry->pCF));
        if (FAILED(hr)) return hr;
      }
    }
    // For the first client this takes a factory made with CComObjectCached from 1 to 2 references,
    // which locks the module.
    return entry->pCF->QueryInterface(riid, ppv);
  }

  // Every entry (or the one of pCLSID) in map order, then the type library.
  HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
    return win32::RegisterInBatch([&] {
      HRESULT hr = ForEachEntry([pCLSID](_ATL_OBJMAP_ENTRY* e) {
        if (pCLSID && *pCLSID != *e->pclsid) return S_OK;
        return e->pfnUpdateRegistry ? e->pfnUpdateRegistry(TRUE) : S_OK;
      });
      if (SUCCEEDED(hr) && bRegTypeLib) hr = RegisterTypeLib();
      return hr;
    });
  }
  HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
    return win32::RegisterInBatch([&] {
      HRESULT hr = ForEachEntry([pCLSID](_ATL_OBJMAP_ENTRY* e) {
        if (pCLSID && *pCLSID != *e->pclsid) return S_OK;
        return e->pfnUpdateRegistry ? e->pfnUpdateRegistry(FALSE) : S_OK;
      });
      if (SUCCEEDED(hr) && bUnRegTypeLib) {
        HRESULT tl = UnRegisterTypeLib();
        // A library whose registry entries cannot be reached does not make unregistering fail;
        // another error becomes the result.
        if (FAILED(tl) && tl != TYPE_E_REGISTRYACCESS) hr = tl;
      }
      return hr;
    });
  }

  _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;

 private:
  _ATL_OBJMAP_ENTRY* Find(REFCLSID clsid) {
    _ATL_OBJMAP_ENTRY* found = nullptr;
    ForEachEntry([&](_ATL_OBJMAP_ENTRY* e) {
      // The walk cannot be stopped without reporting an error, so found keeps the first match;
      // entries of m_pObjMap come before the automatic ones.
      if (!found && *e->pclsid == clsid) found = e;
      return S_OK;
    });
    return found;
  }
  template <class F>
  HRESULT ForEachEntry(F f) {
    // A map ends at its null pclsid, so a row for a class without a CLSID must point to CLSID_NULL
    // instead. A null m_pObjMap is skipped.
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; ++e) {
      HRESULT hr = f(e);
      if (FAILED(hr)) return hr;
    }
    for (_ATL_OBJMAP_ENTRY* e : _AtlAutoObjectMap()) {
      HRESULT hr = f(e);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  bool m_terminated = false;
};

// The module class of a DLL server; T may declare its LIBID with DECLARE_LIBID.
template <class T>
class CAtlDllModuleT : public CComModule {
 public:
  // GetLibID is looked up in T, so a DECLARE_LIBID there hides the GUID_NULL version below. It has
  // to be static, because T itself is not constructed yet at this point.
  CAtlDllModuleT() { m_libid = T::GetLibID(); }
  static GUID GetLibID() { return GUID_NULL; }

  BOOL WINAPI DllMain(DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_DETACH) Term();
    return TRUE;
  }
  HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return GetClassObject(rclsid, riid, ppv); }
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return RegisterServer(bRegTypeLib); }
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) { return UnregisterServer(bUnRegTypeLib); }
};

#define DECLARE_LIBID(libid) \
  static GUID GetLibID() { return libid; }

// ---- object map ----

#define BEGIN_OBJECT_MAP(x) static ATL::_ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                   \
  {&clsid,       class::UpdateRegistry,        class::_ClassFactoryCreatorClass::CreateInstance,   \
   class::_CreatorClass::CreateInstance, nullptr, 0, class::GetObjectDescription, class::GetCategoryMap, \
   class::ObjectMain},
// Takes part in registration and ObjectMain but cannot be created, since its pfnGetClassObject is
// null. The address of CLSID_NULL is not a null pointer, so the row does not end the map.
#define OBJECT_ENTRY_NON_CREATEABLE(class) \
  {&CLSID_NULL, class::UpdateRegistry, nullptr, nullptr, nullptr, 0, nullptr, class::GetCategoryMap, class::ObjectMain},
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};

// The class name is pasted into the variable names, so it must be a plain identifier: CFoo gives
// __objMapEntry_CFoo and __objMapAuto_CFoo. The second object's constructor enters the first one's
// address in the automatic map.
#define OBJECT_ENTRY_AUTO(clsid, class)                                                                      \
  static ATL::_ATL_OBJMAP_ENTRY ATL_CONCAT(__objMapEntry_, class) = {                                        \
      &clsid, class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance,                    \
      class ::_CreatorClass::CreateInstance, nullptr, 0, class ::GetObjectDescription, class ::GetCategoryMap, \
      class ::ObjectMain};                                                                                   \
  static ATL::_AtlObjectEntryAuto ATL_CONCAT(__objMapAuto_, class)(&ATL_CONCAT(__objMapEntry_, class))

// A registry script of this module under a resource number (what DECLARE_REGISTRY_RESOURCEID
// names).
#define ZR_REGISTRY_SCRIPT(id, text) \
  static ATL::_AtlRegistryScriptAuto ATL_CONCAT(__atlRegScript_, __LINE__)((id), (text))

#define DECLARE_REGISTRY_RESOURCEID(id)                                \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {               \
    return ATL::_pAtlModule->UpdateRegistryFromResource(id, bRegister); \
  }
#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

// A replacement map for the class's script: BEGIN_REGMAP(x) REGMAP_ENTRY(name, value)...
// END_REGMAP() with DECLARE_REGISTRY_RESOURCEID_EX(id).
#define BEGIN_REGMAP(x)                                                \
  static const std::vector<ATL::_ATL_REGMAP_ENTRY>& _GetRegMapEntries() { \
    static const std::vector<ATL::_ATL_REGMAP_ENTRY> _entries = {
#define REGMAP_ENTRY(key, data) {key, data},
#define REGMAP_UUID(key, clsid) {key, ATL::_AtlGuidText(clsid)},
#define END_REGMAP() \
  };                 \
  return _entries;   \
  }
#define DECLARE_REGISTRY_RESOURCEID_EX(id)                                                                  \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                                   \
    const auto& e = _GetRegMapEntries();                                                                   \
    return ATL::_pAtlModule->UpdateRegistryFromResource(id, bRegister, e.data(), e.size());                \
  }

inline std::u16string _AtlGuidText(REFGUID g) {
  // StringFromGUID2 writes 38 characters (36 and two braces) and a terminator, so 39 places are
  // needed.
  OLECHAR buf[40];
  ::StringFromGUID2(g, buf, 40);
  return buf;
}

// ---- errors ----

// Sets the thread's error information (source: the class's ProgID, when it has one) and
// answers hRes, or DISP_E_EXCEPTION when it is 0.
HRESULT WINAPI AtlSetErrorInfo(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                               const IID& iid, HRESULT hRes);
inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL,
                                     HRESULT hRes = 0) {
  return AtlSetErrorInfo(clsid, lpszDesc, 0, nullptr, iid, hRes);
}

// ---- interface map macros ----

#define BEGIN_COM_MAP(x)                                                                          \
 public:                                                                                          \
  typedef x _ComMapClass;                                                                         \
  IUnknown* _GetRawUnknown() { return static_cast<IUnknown*>(_GetEntries()[0].pCast(this)); }     \
  IUnknown* GetUnknown() { return _GetRawUnknown(); }                                             \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppv) {                                       \
    return this->InternalQueryInterface(this, _GetEntries(), iid, ppv);                           \
  }                                                                                               \
  static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                     \
    static const ATL::_ATL_INTMAP_ENTRY _entries[] = {

// A row that casts has to come first in a map: _GetRawUnknown calls pCast of row 0, which is null
// in the function rows.
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), 0, nullptr, &ATL::_AtlCast<_ComMapClass, x>},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, 0, nullptr, &ATL::_AtlCast<_ComMapClass, x>},
// x reached through its derived interface x2 (IDispatch through a dual interface).
#define COM_INTERFACE_ENTRY2(x, x2) {&__uuidof(x), 0, nullptr, &ATL::_AtlCast2<_ComMapClass, x, x2>},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&iid, 0, nullptr, &ATL::_AtlCast2<_ComMapClass, x, x2>},
// An interface of an aggregated inner object held in the IUnknown* member punk.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                                                  \
  {&iid, 0,                                                                                       \
   [](void* pThis, REFIID riid, void** ppv, DWORD_PTR) -> HRESULT {                               \
     IUnknown* inner = static_cast<_ComMapClass*>(pThis)->punk;                                   \
     return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;                             \
   },                                                                                             \
   nullptr},
// Put it below the class's own interfaces, since it passes on whatever request comes to it. While
// punk is null it answers E_NOINTERFACE, so the outer object can be queried before the inner one
// exists.
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk)                                                 \
  {nullptr, 0,                                                                                    \
   [](void* pThis, REFIID riid, void** ppv, DWORD_PTR) -> HRESULT {                               \
     IUnknown* inner = static_cast<_ComMapClass*>(pThis)->punk;                                   \
     return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;                             \
   },                                                                                             \
   nullptr},
// func(void* pThis, REFIID, void** ppv, DWORD_PTR dw); E_NOINTERFACE goes on to the next row.
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&iid, dw, func, nullptr},
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, dw, func, nullptr},
#define COM_INTERFACE_ENTRY_NOINTERFACE(x) \
  {&__uuidof(x), 0, [](void*, REFIID, void** ppv, DWORD_PTR) -> HRESULT { *ppv = nullptr; return E_NOINTERFACE; }, nullptr},
// The interface map of a base class.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                                      \
  {nullptr, 0,                                                                                    \
   [](void* pThis, REFIID riid, void** ppv, DWORD_PTR) -> HRESULT {                               \
     classname* base = static_cast<classname*>(static_cast<_ComMapClass*>(pThis));                \
     return ATL::AtlInternalQueryInterface(base, classname::_GetEntries(), riid, ppv);            \
   },                                                                                             \
   nullptr},

// The last row differs from a blind row by having no pFunc either. Declaring the IUnknown methods
// again as pure gives the class one set for its several interface bases and leaves it abstract, so
// objects are made of a wrapper such as CComObject that implements them.
#define END_COM_MAP()                 \
  {nullptr, 0, nullptr, nullptr}};    \
  return _entries;                    \
  }                                   \
  ULONG STDMETHODCALLTYPE AddRef() override = 0;  \
  ULONG STDMETHODCALLTYPE Release() override = 0; \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override = 0;

}  // namespace ATL

using namespace ATL;
