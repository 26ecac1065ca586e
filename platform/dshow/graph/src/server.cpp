// The DirectShow runtime as an in-process COM server: the filter mapper, the system device
// enumerator, the device moniker class, the memory allocator and the seeking pass-through, plus
// whatever other sources (of this library or of the system filters' libraries loaded with it)
// enter into the class table; the one class factory over the table's creators; registration of
// the classes, the standard categories and the system filters.
#include <mutex>
#include <new>

#include <dshow.h>
#include <olectl.h>
#include <streams.h>

#include "dshow_internal.h"
#include "dshow_server.h"
#include "zr_sysfilters.h"

namespace zrdshow {

namespace {

// The classes and registrations entered by the libraries in the process; an entry leaves with
// its library.
struct ClassTable {
  // Guards both lists, since libraries may load or leave on one thread while another is searching.
  std::mutex lock;
  // Borrowed pointers: each entry takes itself out in its destructor.
  std::vector<const SystemClass*> classes;
  std::vector<const SystemRegistration*> registrations;
};

// The table is built on first use. Entries are static objects in several sources, whose order of
// construction is not fixed, so a plain global could be used before it exists.
ClassTable& Table() {
  static ClassTable* table = new ClassTable;  // never destroyed: libraries leave after it
  return *table;
}

template <class T>
void Enter(std::vector<const T*>& list, const T* entry) {
  std::lock_guard<std::mutex> l(Table().lock);
  list.push_back(entry);
}

// Erases by address, so another entry for the same class stays.
template <class T>
void Leave(std::vector<const T*>& list, const T* entry) {
  std::lock_guard<std::mutex> l(Table().lock);
  std::erase(list, entry);
}

// Null: every library.
bool InModule(const void* entry, HMODULE module) { return !module || win32::ModuleFromAddress(entry) == module; }

// A class factory over a creator.
class CSystemClassFactory final : public IClassFactory {
 public:
  // The factory starts with one reference, which CreateClassFactory gives up after its query.
  explicit CSystemClassFactory(SystemClassCreator create) : create_(create) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&ref_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&ref_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // COM allows an aggregated object to be asked only for IUnknown at creation, because the outer
    // object needs the inner one's own IUnknown to control it. Whether a class can be aggregated
    // at all is left to its creator.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return create_(pUnkOuter, riid, ppv);
  }
  // The count is shared by the factories of all classes, so a lock taken through one keeps the
  // whole server loaded, even after that factory is released.
  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock)
      InterlockedIncrement(&locks_);
    else
      InterlockedDecrement(&locks_);
    return S_OK;
  }
  static LONG locks_;

 private:
  LONG ref_ = 1;
  SystemClassCreator create_;
};

LONG CSystemClassFactory::locks_ = 0;

// Guards g_cookies, and is held through a whole round of registering or revoking so that two
// callers cannot mix their rounds.
std::mutex g_classLock;
std::vector<DWORD> g_cookies;  // class objects of the system filters registered in the process

HRESULT CreateMapperObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return CreateFilterMapper(riid, ppv);
}

HRESULT CreateDevEnumObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return CreateDeviceEnumerator(riid, ppv);
}

// Goes through the moniker's own class object, so there is one way of making a device moniker. The
// factory is needed for this one call and released at once.
HRESULT CreateDeviceMonikerObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = GetDeviceMonikerClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  return hr;
}

// Objects of the base classes (CUnknown) made through a template-style creator.
HRESULT CreateFromUnknown(CUnknown* (*make)(LPUNKNOWN, HRESULT*), IUnknown* outer, REFIID riid, void** ppv) {
  // The creator reports through hr as well as through its result: it may return an object and a
  // failure together. A null object without a failure code is taken as lack of memory.
  HRESULT hr = S_OK;
  CUnknown* object = make(outer, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  // A fresh CUnknown has no references yet, so it is deleted directly and not released.
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  // With an outer object the plain AddRef and Release would act on that object, hence the
  // non-delegating ones. The count goes 0, 1, then 2 on a successful query and back to 1 for the
  // caller. If the query fails, the release takes it to 0 and the object deletes itself.
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

HRESULT CreateMemAllocatorObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateFromUnknown(CMemAllocator::CreateInstance, outer, riid, ppv);
}

HRESULT CreateSeekingPassThruObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateFromUnknown(CSeekingPassThru::CreateInstance, outer, riid, ppv);
}

// Constructing these static objects is what enters the classes into the table. They use the short
// constructor, without merit or pins, and so are not entered with the filter mapper as filters.
const SystemClass g_mapper(CLSID_FilterMapper2, u"Filter Mapper2", CreateMapperObject);
const SystemClass g_devenum(CLSID_SystemDeviceEnum, u"System Device Enum", CreateDevEnumObject);
const SystemClass g_moniker(CLSID_CDeviceMoniker, u"Device Moniker", CreateDeviceMonikerObject);
const SystemClass g_allocator(CLSID_MemoryAllocator, u"Memory Allocator", CreateMemAllocatorObject);
const SystemClass g_passthru(CLSID_SeekingPassThru, u"Seeking", CreateSeekingPassThruObject);

// The standard categories with their names and merits.
struct Category {
  const GUID* clsid;
  const char16_t* name;
  DWORD merit;
};

// RegisterServer creates these through CreateCategory. The merit decides which searches reach a
// category: EnumMatchingFilters leaves those at MERIT_DO_NOT_USE out when it is asked for a merit
// above that value.
const Category kCategories[] = {
    {&CLSID_LegacyAmFilterCategory, u"DirectShow Filters", MERIT_NORMAL},
    {&CLSID_AudioRendererCategory, u"Audio Renderers", MERIT_NORMAL},
    {&CLSID_MidiRendererCategory, u"Midi Renderers", MERIT_NORMAL},
    {&CLSID_VideoInputDeviceCategory, u"Video Capture Sources", MERIT_DO_NOT_USE},
    {&CLSID_AudioInputDeviceCategory, u"Audio Capture Sources", MERIT_DO_NOT_USE},
    {&CLSID_VideoCompressorCategory, u"Video Compressors", MERIT_DO_NOT_USE},
    {&CLSID_AudioCompressorCategory, u"Audio Compressors", MERIT_DO_NOT_USE},
    {&CLSID_DeviceControlCategory, u"Device Control Filters", MERIT_DO_NOT_USE},
    {&CLSID_TransmitCategory, u"External Renderers", MERIT_DO_NOT_USE},
    {&CLSID_MediaEncoderCategory, u"Encoders", MERIT_DO_NOT_USE},
    {&CLSID_MediaMultiplexerCategory, u"Multiplexers", MERIT_DO_NOT_USE},
    {&AM_KSCATEGORY_CAPTURE, u"WDM Streaming Capture Devices", MERIT_DO_NOT_USE},
    {&AM_KSCATEGORY_RENDER, u"WDM Streaming Rendering Devices", MERIT_DO_NOT_USE},
    {&AM_KSCATEGORY_CROSSBAR, u"WDM Streaming Crossbar Devices", MERIT_DO_NOT_USE},
    {&AM_KSCATEGORY_TVTUNER, u"WDM Streaming TVTuner Devices", MERIT_DO_NOT_USE},
    {&AM_KSCATEGORY_TVAUDIO, u"WDM Streaming TVAudio Devices", MERIT_DO_NOT_USE},
    {&AM_KSCATEGORY_VBICODEC, u"WDM Streaming VBI Codecs", MERIT_DO_NOT_USE},
    {&KSCATEGORY_BDA_RECEIVER_COMPONENT, u"BDA Receiver Components", MERIT_DO_NOT_USE},
    {&KSCATEGORY_BDA_NETWORK_TUNER, u"BDA Source Filters", MERIT_DO_NOT_USE},
    {&KSCATEGORY_BDA_NETWORK_PROVIDER, u"BDA Network Providers", MERIT_DO_NOT_USE},
    {&DMOCATEGORY_AUDIO_EFFECT, u"DMO Audio Effects", MERIT_DO_NOT_USE},
    {&DMOCATEGORY_VIDEO_EFFECT, u"DMO Video Effects", MERIT_DO_NOT_USE},
};

}  // namespace

// The entry joins the table in the constructor body, after its fields are set, so a search on
// another thread does not meet a half-filled one.
SystemClass::SystemClass(const CLSID& c, const char16_t* n, SystemClassCreator f) : clsid(c), name(n), create(f) {
  Enter(Table().classes, this);
}

// This form marks the class as a system filter. RegisterClassObjects, RegisterMapper and
// CreateSystemFilter skip entries without that mark. The extra category may be null.
SystemClass::SystemClass(const CLSID& c, const char16_t* n, SystemClassCreator f, DWORD m, SystemFilterPinsFn p,
                         const CLSID* extra)
    : clsid(c), name(n), create(f), isFilter(true), merit(m), pins(p), extraCategory(extra) {
  Enter(Table().classes, this);
}

SystemClass::~SystemClass() { Leave(Table().classes, this); }

// Returns a copy, so callers can walk it and run creators without holding the lock; a creator that
// led to another entry joining would otherwise deadlock. The pointers in it are good only while
// the entries' libraries stay loaded.
std::vector<const SystemClass*> SystemClasses() {
  std::lock_guard<std::mutex> l(Table().lock);
  return Table().classes;
}

SystemRegistration::SystemRegistration(HRESULT (*r)(BOOL)) : run(r) { Enter(Table().registrations, this); }

SystemRegistration::~SystemRegistration() { Leave(Table().registrations, this); }

std::vector<const SystemRegistration*> SystemRegistrations() {
  std::lock_guard<std::mutex> l(Table().lock);
  return Table().registrations;
}

// Pins for a filter with one input and one output that state no particular type: GUID_NULL matches
// any type except in an exact search. The arrays are static because the result only points to
// them.
SystemFilterPins AnyInAnyOutPins() {
  static const REGPINTYPES kAny = {&GUID_NULL, &GUID_NULL};
  static const REGFILTERPINS2 kPins[] = {{0, 1, 1, &kAny, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kAny, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

// The query adds the caller's reference and the release drops the first one, so a failed query
// also deletes the factory.
HRESULT CreateClassFactory(SystemClassCreator create, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CSystemClassFactory* f = new (std::nothrow) CSystemClassFactory(create);
  if (!f) return E_OUTOFMEMORY;
  HRESULT hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

namespace {

// The system filters' class objects in the process: one per filter class, until revoked.
HRESULT RegisterClassObjects(BOOL bRegister) {
  std::lock_guard<std::mutex> l(g_classLock);
  if (!bRegister) {
    for (DWORD k : g_cookies) CoRevokeClassObject(k);
    g_cookies.clear();
    return S_OK;
  }
  // Cookies are present only after a complete round, so a repeated call registers nothing twice.
  if (!g_cookies.empty()) return S_OK;
  for (const SystemClass* c : SystemClasses()) {
    if (!c->isFilter) continue;
    IClassFactory* factory = nullptr;
    HRESULT hr = CreateClassFactory(c->create, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) {
      hr = CoRegisterClassObject(c->clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      // COM holds its own reference to a registered class object, so this one can go whether or
      // not the call succeeded.
      factory->Release();
    }
    // Takes back what this round has registered. If some cookies stayed, the next call would find
    // the list filled and report success for an incomplete set.
    if (FAILED(hr)) {
      for (DWORD k : g_cookies) CoRevokeClassObject(k);
      g_cookies.clear();
      return hr;
    }
    g_cookies.push_back(cookie);
  }
  return S_OK;
}

// The system filters' entries with the filter mapper.
HRESULT RegisterMapper(IFilterMapper2* mapper, BOOL reg, HMODULE module) {
  for (const SystemClass* c : SystemClasses()) {
    // The entry is a static object of its library, so its address tells which module it belongs
    // to.
    if (!c->isFilter || !InModule(c, module)) continue;
    // A filter has one entry under the DirectShow filters and, if it names an extra category, a
    // second one there.
    const CLSID* categories[2] = {&CLSID_LegacyAmFilterCategory, c->extraCategory};
    for (const CLSID* category : categories) {
      if (!category) continue;
      HRESULT hr;
      if (reg) {
        // A filter without a pin function is registered with no pins, so a search that sets any
        // pin condition passes it over.
        SystemFilterPins pins = c->pins ? c->pins() : SystemFilterPins{nullptr, 0};
        REGFILTER2 rf2{};
        rf2.dwVersion = 2;
        rf2.dwMerit = c->merit;
        rf2.cPins2 = pins.count;
        rf2.rgPins2 = pins.pins;
        // The null instance makes the class text the key name. The unregistering call passes null
        // too and so reaches the same key.
        hr = mapper->RegisterFilter(c->clsid, c->name, nullptr, category, nullptr, &rf2);
      } else {
        hr = mapper->UnregisterFilter(category, nullptr, c->clsid);
        if (FAILED(hr)) hr = S_OK;  // not registered
      }
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// The system filters of one library (null: of all, with class objects in the process) with the
// filter mapper, and their registry entries of their own.
HRESULT RegisterFilters(BOOL bRegister, HMODULE module) {
  HRESULT hr = S_OK;
  // Class objects belong to the process and not to one library, so they are touched only when no
  // module is named.
  if (!module) hr = RegisterClassObjects(bRegister);
  if (FAILED(hr)) return hr;
  IFilterMapper2* mapper = nullptr;
  // The mapper is made directly and not through COM, so this works before the mapper class itself
  // is in the registry.
  hr = CreateFilterMapper(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  hr = RegisterMapper(mapper, bRegister, module);
  mapper->Release();
  for (const SystemRegistration* r : SystemRegistrations()) {
    if (!InModule(r, module)) continue;
    // Registering stops at the first failure. Unregistering runs the remaining entries all the
    // same, to remove as much as it can, and returns the first error met.
    if (FAILED(hr) && bRegister) break;
    HRESULT h = r->run(bRegister);
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
  }
  return hr;
}

}  // namespace

}  // namespace zrdshow

HRESULT WINAPI RegisterSystemFilters(BOOL bRegister) {
  // Class registration needs an apartment; a caller without one joins one for the moment.
  HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HRESULT hr = win32::RegisterInBatch([&] { return zrdshow::RegisterFilters(bRegister, nullptr); });
  // Only a successful join is undone. S_FALSE, for a thread already in such an apartment, is a
  // success too and needs its matching call. A thread in an apartment of the other kind makes the
  // join fail, and its own apartment is used and left alone.
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

// Makes the filter straight from the class table, with no need for registry entries or class
// objects. Classes in the table that are not filters are reported as not available.
HRESULT WINAPI CreateSystemFilter(REFCLSID clsid, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  for (const zrdshow::SystemClass* c : zrdshow::SystemClasses())
    if (c->isFilter && IsEqualCLSID(c->clsid, clsid))
      return c->create(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
  return CLASS_E_CLASSNOTAVAILABLE;
}

namespace zrdshow {

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The device moniker's class object also parses display names.
  if (IsEqualCLSID(rclsid, CLSID_CDeviceMoniker)) return GetDeviceMonikerClassObject(riid, ppv);
  // Unlike CreateSystemFilter, this serves each class in the table, filter or not.
  for (const SystemClass* c : SystemClasses())
    if (IsEqualCLSID(c->clsid, rclsid)) return CreateClassFactory(c->create, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() {
  // Other modules' filters stand on these libraries: they stay while anything of them is alive.
  return (CSystemClassFactory::locks_ > 0 || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK;
}

// Works on the classes of one module. The module that holds this code also owns the shared parts:
// the "device" ProgID and the standard categories.
HRESULT RegisterServer(HMODULE module, BOOL bRegister) {
  char16_t path[4096];
  DWORD n = GetModuleFileNameW(module, path, 4096);
  // A result of 0 is a failure, and one equal to the buffer size means the path was cut. Either
  // way nothing is written, since a cut path would register a file that does not exist.
  if (n == 0 || n >= 4096) return E_FAIL;
  const bool runtime = module == win32::ThisModule();
  if (!bRegister) {
    // Removal is best effort: results are ignored, so one missing entry does not keep the others
    // in place, and the answer is S_OK.
    RegisterFilters(FALSE, module);
    for (const SystemClass* c : SystemClasses())
      if (InModule(c, module)) AMovieSetupUnregisterServer(c->clsid);
    if (runtime) RegDeleteTreeW(HKEY_CLASSES_ROOT, u"device");
    return S_OK;
  }
  for (const SystemClass* c : SystemClasses()) {
    if (!InModule(c, module)) continue;
    HRESULT hr = AMovieSetupRegisterServer(c->clsid, c->name, path, u"Both", u"InprocServer32");
    if (FAILED(hr)) return hr;
  }
  if (runtime) {
    // "@device:..." display names: the ProgID "device" names the device moniker class.
    RegKey progid;
    LONG err = progid.Create(HKEY_CLASSES_ROOT, u"device\\CLSID");
    if (err != ERROR_SUCCESS) return RegResult(err);
    // The null name means the key's default value, which is where COM looks for the class of a
    // ProgID.
    err = progid.WriteString(nullptr, GuidText(CLSID_CDeviceMoniker));
    if (err != ERROR_SUCCESS) return RegResult(err);
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CreateFilterMapper(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    // The categories are created before the filters are entered into them below. A failure leaves
    // the loop without returning, so that the mapper is released first.
    for (const Category& c : kCategories) {
      hr = mapper->CreateCategory(*c.clsid, c.merit, c.name);
      if (FAILED(hr)) break;
    }
    mapper->Release();
    if (FAILED(hr)) return hr;
  }
  // The library's system filters: mapper entries and their own registry entries.
  return RegisterFilters(TRUE, module);
}

}  // namespace zrdshow
