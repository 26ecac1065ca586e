// Apartments, class objects in the process and in the registry, task memory, error information.
#include <ole2.h>

#include <gtest/gtest.h>

#include <thread>

#include "adder.h"
#include "zr_test.h"

namespace {

// Checks the COM runtime from within one process: initialisation counts per thread, the search for
// a class, task memory and error objects. A factory on the test's stack is registered under the
// class id below, and its public counters show how many references the runtime holds and how many
// objects were requested. Other tests leave the class unregistered or write registry keys for it,
// and read from the error code how far the search got. Tests on the fixture enter a
// single-threaded apartment before the body and leave it after the body's locals are gone; the
// Apartments tests balance their own calls.
DEFINE_GUID(CLSID_Local, 0x5E0C7D1A, 0x0B4E, 0x4C71, 0x9F, 0x33, 0x21, 0x6A, 0x8B, 0x40, 0xC5, 0x11);

// A class object registered in the process; its objects answer IUnknown and IPersist.
class Thing final : public IPersist {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPersist) {
      *ppv = static_cast<IPersist*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    // The object lives on the heap and deletes itself at zero; n is a local, so it can still be
    // returned afterwards.
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP GetClassID(CLSID* c) override {
    *c = CLSID_Local;
    return S_OK;
  }

 private:
  // Starts with the creator's reference, which ThingFactory::CreateInstance drops once the caller
  // has its own.
  ULONG refs_ = 1;
};

class ThingFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Counts without deleting, because the factory is a local variable of the test. A registration
  // must be revoked before that variable goes out of scope.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Counted before the interface is asked for, so a request that ends in E_NOINTERFACE counts
    // too.
    ++created;
    auto* t = new Thing;
    HRESULT hr = t->QueryInterface(riid, ppv);
    // On success the count goes 1, 2, 1 and the caller owns the object. On failure it goes from 1
    // to 0, and the object is deleted here.
    t->Release();
    return hr;
  }
  // Nothing to keep loaded: the factory lives as long as the test's scope, whatever the lock
  // count.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  ULONG refs = 1;
  int created = 0;
};

class ComThread : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

TEST(Apartments, InitialisationIsCountedPerThread) {
  zrtest::RegistryScope registry;
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // A refused call does not count and must not be paired with CoUninitialize. The two successful
  // calls above, less the one CoUninitialize below, leave 2 - 1 = 1.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  // S_OK although COM is already initialised on this thread: OLE keeps a count of its own, and its
  // second call gives S_FALSE.
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
  CoUninitialize();
  // Still initialised once: creating objects is allowed.
  IUnknown* unk = nullptr;
  // The class is registered nowhere, so this call still fails; the check is that the reason is not
  // missing initialisation.
  EXPECT_NE(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unk)),
            CO_E_NOTINITIALIZED);
  // Another thread has its own state.
  std::thread([] {
    IUnknown* u = nullptr;
    // The main thread's single-threaded apartment does not extend to this thread.
    EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&u)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
  }).join();
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unk)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(unk, nullptr);
  CoUninitialize();  // one too many: harmless
  // S_OK shows that the surplus call did not push the count below zero; otherwise this call would
  // not count as the first.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(Apartments, ThreadsJoinAMultithreadedApartmentThatExists) {
  zrtest::RegistryScope registry;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  std::thread([] {
    // Never initialised, but the process has a multithreaded apartment.
    IUnknown* u = nullptr;
    // "Not registered" instead of "not initialised" proves that the search for the class took
    // place.
    EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&u)),
              REGDB_E_CLASSNOTREG);
  }).join();
  // Must come after the join, since this thread's initialisation is what keeps the multithreaded
  // apartment in being.
  CoUninitialize();
}

TEST_F(ComThread, RegisteredClassObjectsComeFirst) {
  zrtest::RegistryScope registry;
  ThingFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_Local, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // One reference is the test's own and one belongs to the registration.
  EXPECT_EQ(factory.refs, 2u);
  IPersist* p = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&p)), S_OK);
  CLSID c;
  p->GetClassID(&c);
  EXPECT_EQ(c, CLSID_Local);
  p->Release();
  IStream* wrong = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&wrong)), E_NOINTERFACE);
  EXPECT_EQ(wrong, nullptr);
  // The class object itself.
  IClassFactory* cf = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_Local, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&cf)), S_OK);
  // The very pointer that was registered comes back, with no wrapper around it.
  EXPECT_EQ(cf, &factory);
  cf->Release();
  // Only for the contexts it was registered for.
  EXPECT_EQ(CoGetClassObject(CLSID_Local, CLSCTX_LOCAL_SERVER, nullptr, IID_PPV_ARGS(&cf)), REGDB_E_CLASSNOTREG);
  // Several interfaces at once.
  MULTI_QI mqi[3] = {{&IID_IPersist, nullptr, 0}, {&IID_IUnknown, nullptr, 0}, {&IID_IStream, nullptr, 0}};
  // CO_S_NOTALLINTERFACES is a success code, so the hr of each entry has to be checked before its
  // pointer is used.
  EXPECT_EQ(CoCreateInstanceEx(CLSID_Local, nullptr, CLSCTX_ALL, nullptr, 3, mqi), CO_S_NOTALLINTERFACES);
  EXPECT_EQ(mqi[0].hr, S_OK);
  EXPECT_EQ(mqi[1].hr, S_OK);
  EXPECT_EQ(mqi[2].hr, E_NOINTERFACE);
  EXPECT_EQ(mqi[2].pItf, nullptr);
  // Each filled entry carries its own reference to the one object behind them.
  mqi[0].pItf->Release();
  mqi[1].pItf->Release();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs, 1u);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&p)), REGDB_E_CLASSNOTREG);
  // The three are the IPersist request, the failed IStream request and the single object behind
  // all three MULTI_QI entries. The call after the revocation never reached the factory.
  EXPECT_EQ(factory.created, 3);  // the request for IStream made an object too
}

TEST_F(ComThread, SingleUseAndSuspendedRegistrations) {
  zrtest::RegistryScope registry;
  ThingFactory factory;
  DWORD once = 0, later = 0;
  // The first creation uses this registration up, so the second finds no class. The cookie stays
  // valid and still has to be revoked.
  ASSERT_EQ(CoRegisterClassObject(CLSID_Local, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &once), S_OK);
  IPersist* p = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p)), S_OK);
  p->Release();
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p)), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoRevokeClassObject(once), S_OK);

  ASSERT_EQ(CoRegisterClassObject(CLSID_Local, &factory, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &later),
            S_OK);
  // A suspended registration is treated as absent until CoResumeClassObjects.
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p)), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoResumeClassObjects(), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p)), S_OK);
  p->Release();
  ASSERT_EQ(CoRevokeClassObject(later), S_OK);
  EXPECT_EQ(factory.refs, 1u);
}

// Creates the key if needed and writes a REG_SZ value; a null name sets the key's default value.
void SetValue(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY hk;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6.
  ASSERT_EQ(RegSetValueExW(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(hk);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Each step adds or replaces one registry value, so the search gets one stage further before it
// fails. The order of the steps matters, as each builds on the keys written before.
TEST_F(ComThread, RegistryFailuresHaveTheirDocumentedCodes) {
  zrtest::RegistryScope registry;
  zrtest::TempDir temp;
  // The text form of CLSID_Local; the two must be changed together.
  const std::u16string key = u"CLSID\\{5E0C7D1A-0B4E-4C71-9F33-216A8B40C511}";
  IUnknown* u = nullptr;
  // Captures u by reference, so the null check further down covers what the calls before it wrote.
  auto create = [&u] {
    return CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&u));
  };
  EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);  // no key at all
  SetValue(key, nullptr, u"A class without a server");
  EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);  // no InprocServer32
  SetValue(key + u"\\InprocServer32", nullptr, Wide(temp.file("missing.so")));
  EXPECT_EQ(create(), CO_E_DLLNOTFOUND);
  std::string adder = ZR_ADDER_MODULE_PATH;
  std::string platform = adder.substr(0, adder.find_last_of('/')) + "/libzr_win32.so";
  // This library loads, so the failure moves from finding the file to finding its entry point.
  SetValue(key + u"\\InprocServer32", nullptr, Wide(platform));
  EXPECT_EQ(create(), CO_E_ERRORINDLL);  // no DllGetClassObject
  SetValue(key + u"\\InprocServer32", nullptr, Wide(adder));
  EXPECT_EQ(create(), CLASS_E_CLASSNOTAVAILABLE);  // the module does not know the class
  EXPECT_EQ(u, nullptr);
  // A local server is never started.
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&u)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComThread, ServerFoundThroughAnExpandableValue) {
  zrtest::RegistryScope registry;
  std::string adder = ZR_ADDER_MODULE_PATH;
  std::string dir = adder.substr(0, adder.find_last_of('/'));
  zrtest::EnvVarScope env("ZRTEST_MODULE_DIR", dir.c_str());
  // With /m/adder.so the directory is /m and the rest is /adder.so, so the value becomes
  // %ZRTEST_MODULE_DIR%/adder.so.
  std::u16string value = u"%ZRTEST_MODULE_DIR%" + Wide(adder.substr(dir.size()));
  HKEY hk;
  // The class id is spelled out here and must match CLSID_ZRTestAdder, which the creation below
  // looks up.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{CFE75218-2A97-485A-80B3-8531EA26487B}\\InprocServer32", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  // The REG_EXPAND_SZ type marks the value for expansion. SetValue writes REG_SZ, so it does not
  // serve here.
  ASSERT_EQ(RegSetValueExW(hk, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(hk);
  IZRAdder* a = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&a)), S_OK);
  LONG sum = 0;
  EXPECT_EQ(a->Add(20, 22, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  a->Release();
}

TEST(TaskMemory, AllocReallocFreeAndTheAllocator) {
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(10));
  ASSERT_NE(p, nullptr);
  std::memset(p, 7, 10);
  IMalloc* m = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
  EXPECT_EQ(m->GetSize(p), 10u);
  EXPECT_EQ(m->DidAlloc(p), 1);
  int local = 0;
  EXPECT_EQ(m->DidAlloc(&local), 0);
  // The block may move, so the old pointer is replaced at once. p[9], the last byte filled above,
  // shows that the contents came along.
  p = static_cast<BYTE*>(CoTaskMemRealloc(p, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 7);
  EXPECT_EQ(m->GetSize(p), 1000u);
  // Size zero releases the block, so no CoTaskMemFree follows for p.
  EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // freed
  // A request for zero bytes still gives a real pointer, which has to be freed like any other.
  void* q = m->Alloc(0);
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(m->GetSize(q), 0u);
  m->Free(q);
  CoTaskMemFree(nullptr);
  m->Release();
  EXPECT_EQ(CoGetMalloc(MEMCTX_SHARED, &m), E_INVALIDARG);
}

TEST(ErrorInfo, PerThreadAndClearedWhenRead) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  EXPECT_EQ(create->SetGUID(IID_IStream), S_OK);
  EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(u"Source")), S_OK);
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(u"What went wrong")), S_OK);
  EXPECT_EQ(create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm")), S_OK);
  EXPECT_EQ(create->SetHelpContext(17), S_OK);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
  ICreateErrorInfo* again = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_PPV_ARGS(&again)), S_OK);
  // One object carries both interfaces: ICreateErrorInfo to fill it in and IErrorInfo to read it.
  EXPECT_EQ(again, create);
  again->Release();
  create->Release();

  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  info->Release();  // the thread holds its own reference
  std::thread([] {
    // Starts as a non-null marker to show that the call writes null when the thread has no error.
    IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
  }).join();

  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  GUID g;
  BSTR source, description, help;
  DWORD context = 0;
  EXPECT_EQ(got->GetGUID(&g), S_OK);
  EXPECT_EQ(got->GetSource(&source), S_OK);
  EXPECT_EQ(got->GetDescription(&description), S_OK);
  EXPECT_EQ(got->GetHelpFile(&help), S_OK);
  EXPECT_EQ(got->GetHelpContext(&context), S_OK);
  EXPECT_EQ(g, IID_IStream);
  EXPECT_EQ(std::u16string(source), u"Source");
  EXPECT_EQ(std::u16string(description), u"What went wrong");
  EXPECT_EQ(std::u16string(help), u"help.chm");
  EXPECT_EQ(context, 17u);
  // The getters hand out strings that belong to the caller.
  SysFreeString(source);
  SysFreeString(description);
  SysFreeString(help);
  // GetErrorInfo passes on the thread's reference instead of adding one, so this release is the
  // last.
  EXPECT_EQ(got->Release(), 0u);
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);

  // Setting null clears; an error left at thread end is released with the thread.
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->QueryInterface(IID_PPV_ARGS(&info));
  create->Release();
  SetErrorInfo(0, info);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  // The count went 1, 2 with SetErrorInfo and 1 again with the null call, so zero proves that
  // clearing released the object.
  EXPECT_EQ(info->Release(), 0u);
  std::thread([] {
    ICreateErrorInfo* c = nullptr;
    CreateErrorInfo(&c);
    IErrorInfo* e = nullptr;
    c->QueryInterface(IID_PPV_ARGS(&e));
    c->Release();
    // The thread ends without reading or clearing this error; after the release below, the
    // thread's own reference is the last one.
    SetErrorInfo(0, e);
    e->Release();
  }).join();
}

}  // namespace
