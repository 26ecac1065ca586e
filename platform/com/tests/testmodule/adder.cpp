// The test server module (see adder.h).
#include "adder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <ole2.h>
#include <olectl.h>

namespace {

// Implements an in-process COM server whose two class IDs share one object type and differ in
// whether their factory accepts aggregation. DllGetClassObject hands out a static factory, whose
// CreateInstance builds an Adder and returns the requested interface. The two counters here decide
// whether the module may unload: one follows living objects, the other follows factory references
// and server locks, and DllCanUnloadNow agrees when both are zero. The registration functions
// write and remove the registry keys through which the classes are found, and DllMain can log its
// calls or refuse to attach, as the environment directs.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// The object has two IUnknown implementations. The interface methods here forward to outer_, while
// Inner holds the real count and finds the interfaces. When aggregated, the object thus shares the
// identity and lifetime of its outer object.
class Adder final : public IZRAdder, public ISupportErrorInfo {
 public:
  // With no outer object, outer_ points at inner_ and forwarded calls end in the object's own
  // count. A given outer is stored without AddRef: it owns this object, and a counted pointer back
  // would keep both alive for good.
  explicit Adder(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) { ++g_objects; }
  ~Adder() { --g_objects; }

  IUnknown* NonDelegating() { return &inner_; }

  // Delegating IUnknown: the controlling unknown answers.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

  STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    // Added in 64 bits so that the overflow can be seen: 2147483647 + 1 gives 2147483648, which is
    // above INT32_MAX.
    int64_t s = int64_t(a) + int64_t(b);
    if (s < INT32_MIN || s > INT32_MAX) {
      // The error object is extra detail. If creating it fails, the caller still gets
      // DISP_E_OVERFLOW, and *sum is left untouched either way.
      ICreateErrorInfo* create = nullptr;
      if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetGUID(IID_IZRAdder);
        create->SetSource(const_cast<LPOLESTR>(u"ZRTest.Adder"));
        create->SetDescription(const_cast<LPOLESTR>(u"The sum does not fit in 32 bits."));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
          SetErrorInfo(0, info);
          // SetErrorInfo keeps its own reference for the thread, so the local one is dropped.
          info->Release();
        }
        create->Release();
      }
      return DISP_E_OVERFLOW;
    }
    *sum = LONG(s);
    return S_OK;
  }

  // Callers ask this before they attribute the thread's error object to a failed call on the
  // interface.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IZRAdder ? S_OK : S_FALSE; }

 private:
  // The non-delegating unknown: owns the reference count.
  struct Inner final : IUnknown {
    explicit Inner(Adder* o) : owner(o) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      // IID_IUnknown must yield this inner object, not the forwarding one, or an outer object
      // could never reach the real count.
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
      } else if (riid == IID_IZRAdder) {
        *ppv = static_cast<IZRAdder*>(owner);
      } else if (riid == IID_ISupportErrorInfo) {
        *ppv = static_cast<ISupportErrorInfo*>(owner);
      } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      // AddRef goes through the pointer being returned, so the right count rises: the inner one
      // for IUnknown, the controlling one for the other interfaces.
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
      // The count is kept in a local because deleting owner also destroys this Inner, which is a
      // member of it.
      ULONG n = --refs;
      if (n == 0) delete owner;
      return n;
    }
    Adder* owner;
    // Starts at 1 for the creator; CreateInstance gives that reference up.
    std::atomic<ULONG> refs{1};
  };

  Inner inner_;
  IUnknown* outer_;
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(bool aggregatable) : aggregatable_(aggregatable) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Static objects: their references keep the module from unloading.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++g_locks); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--g_locks); }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An outer object must ask for IUnknown, since that is the one interface here that does not
    // forward back to it.
    if (outer && (!aggregatable_ || riid != IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) Adder(outer);
    if (!object) return E_OUTOFMEMORY;
    // The count goes from 1 to 2 on success and back to 1 with the Release below. If the interface
    // is unknown, the count stays at 1 and that same Release deletes the object.
    HRESULT hr = object->NonDelegating()->QueryInterface(riid, ppv);
    object->NonDelegating()->Release();  // the creation reference
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }

 private:
  bool aggregatable_;
};

Factory g_adderFactory(true);
Factory g_plainFactory(false);

// Does nothing unless the environment names a file. Opening and closing it for each line leaves no
// handle open between calls and gets every line written out at once.
void Log(const char* line) {
  const char* path = std::getenv(ZRTEST_DLLMAIN_LOG);
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

std::u16string Text(REFGUID g) {
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

// A null name sets the key's default value.
LONG SetString(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY hk = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr);
  if (r != ERROR_SUCCESS) return r;
  // The size is in bytes and includes the terminator: "Both" is (4 + 1) * 2 = 10.
  r = RegSetValueExW(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hk);
  return r;
}

LONG RegisterClass(REFCLSID clsid, const std::u16string& name, const std::u16string& path) {
  std::u16string key = u"CLSID\\" + Text(clsid);
  LONG r = SetString(key, nullptr, name);
  if (r == ERROR_SUCCESS) r = SetString(key + u"\\InprocServer32", nullptr, path);
  if (r == ERROR_SUCCESS) r = SetString(key + u"\\InprocServer32", u"ThreadingModel", u"Both");
  return r;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  std::string line = reason == DLL_PROCESS_ATTACH ? "attach " : reason == DLL_PROCESS_DETACH ? "detach " : "other ";
  Log((line + std::to_string(reinterpret_cast<uintptr_t>(hinst))).c_str());
  // Logged before this refusal, so a failed load still leaves its "attach" line.
  if (reason == DLL_PROCESS_ATTACH && std::getenv(ZRTEST_DLLMAIN_FAIL)) return FALSE;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The factory's QueryInterface adds a reference to g_locks, so the module stays loaded while a
  // client holds the factory.
  if (rclsid == CLSID_ZRTestAdder) return g_adderFactory.QueryInterface(riid, ppv);
  if (rclsid == CLSID_ZRTestPlain) return g_plainFactory.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow(void) { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer(void) {
  WCHAR path[4096];
  DWORD n = GetModuleFileNameW(win32::ThisModule(), path, 4096);
  // A path that does not fit comes back cut off with the buffer size as its length, so 4096 counts
  // as failure too.
  if (n == 0 || n >= 4096) return SELFREG_E_CLASS;
  std::u16string adder = Text(CLSID_ZRTestAdder);
  // Each step runs only if those before it succeeded. After a failure the keys already written
  // stay; DllUnregisterServer copes with such a partial set.
  LONG r = RegisterClass(CLSID_ZRTestAdder, u"ZRTest Adder", path);
  if (r == ERROR_SUCCESS) r = SetString(u"CLSID\\" + adder + u"\\ProgID", nullptr, u"ZRTest.Adder.1");
  if (r == ERROR_SUCCESS) r = SetString(u"CLSID\\" + adder + u"\\VersionIndependentProgID", nullptr, u"ZRTest.Adder");
  if (r == ERROR_SUCCESS) r = SetString(u"ZRTest.Adder.1", nullptr, u"ZRTest Adder");
  if (r == ERROR_SUCCESS) r = SetString(u"ZRTest.Adder.1\\CLSID", nullptr, adder);
  // The version-independent ProgID reaches the class only through CurVer.
  if (r == ERROR_SUCCESS) r = SetString(u"ZRTest.Adder", nullptr, u"ZRTest Adder");
  if (r == ERROR_SUCCESS) r = SetString(u"ZRTest.Adder\\CurVer", nullptr, u"ZRTest.Adder.1");
  if (r == ERROR_SUCCESS) r = RegisterClass(CLSID_ZRTestPlain, u"ZRTest Plain", path);
  return r == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer(void) {
  HRESULT hr = S_OK;
  for (const std::u16string& key : {u"CLSID\\" + Text(CLSID_ZRTestAdder), u"CLSID\\" + Text(CLSID_ZRTestPlain),
                                     std::u16string(u"ZRTest.Adder.1"), std::u16string(u"ZRTest.Adder")}) {
    LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (r == ERROR_SUCCESS) r = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds. Other errors
    // are remembered while the loop goes on to the remaining keys.
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) hr = SELFREG_E_CLASS;
  }
  return hr;
}
