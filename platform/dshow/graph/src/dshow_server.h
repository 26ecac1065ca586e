// The runtime's class table: the COM classes it serves (DllGetClassObject, DllRegisterServer),
// entered by its own sources and by the system filters' libraries, and the system filters among
// them (RegisterSystemFilters, CreateSystemFilter).
#pragma once

#include <vector>

#include <streams.h>

namespace zrdshow {

// Creates an object of a system class (no aggregation unless the class allows it) and queries
// it for riid.
typedef HRESULT (*SystemClassCreator)(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// The pins a system filter is listed with by the filter mapper.
struct SystemFilterPins {
  const REGFILTERPINS2* pins;
  ULONG count;
};
typedef SystemFilterPins (*SystemFilterPinsFn)();

// A class of the runtime or of a system filters' library, entered into the class table by a
// static object (DllRegisterServer names the library holding the object as its server):
//   static const zrdshow::SystemClass entry(CLSID_X, u"Name", CreateX);
// A system filter names its merit and pins too: RegisterSystemFilters gives it a class object
// in the process and lists it with the filter mapper in the DirectShow filters category (and
// in `extraCategory` when given):
//   static const zrdshow::SystemClass entry(CLSID_X, u"Name", CreateX, MERIT_NORMAL, XPins);
class SystemClass {
 public:
  SystemClass(const CLSID& clsid, const char16_t* name, SystemClassCreator create);
  SystemClass(const CLSID& clsid, const char16_t* name, SystemClassCreator create, DWORD merit,
              SystemFilterPinsFn pins, const CLSID* extraCategory = nullptr);
  ~SystemClass();
  SystemClass(const SystemClass&) = delete;
  SystemClass& operator=(const SystemClass&) = delete;
  const CLSID& clsid;
  const char16_t* name;
  SystemClassCreator create;
  bool isFilter = false;
  DWORD merit = 0;
  SystemFilterPinsFn pins = nullptr;
  const CLSID* extraCategory = nullptr;
};

// Pins of a filter listed as taking any type in and giving any type out.
SystemFilterPins AnyInAnyOutPins();

// The class factory over a creator (the one class object of every class in the table), queried
// for riid.
HRESULT CreateClassFactory(SystemClassCreator create, REFIID riid, void** ppv);

// The classes entered so far.
std::vector<const SystemClass*> SystemClasses();

// Registry entries of its own a system filter needs besides its class and mapper entry (e.g. a
// codec entry of the device enumerator), written and removed by RegisterSystemFilters:
//   static const zrdshow::SystemRegistration entry(RegisterMyEntries);  // HRESULT (BOOL reg)
class SystemRegistration {
 public:
  explicit SystemRegistration(HRESULT (*run)(BOOL bRegister));
  ~SystemRegistration();
  SystemRegistration(const SystemRegistration&) = delete;
  SystemRegistration& operator=(const SystemRegistration&) = delete;
  HRESULT (*run)(BOOL bRegister);
};
std::vector<const SystemRegistration*> SystemRegistrations();

// The COM server entry points of the runtime and the system filters' libraries (see
// entry/server_entry.cpp): each serves every class of the table, and registers the classes,
// filters and registrations of its own library (the runtime also the device moniker's ProgID
// and the standard categories).
HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT CanUnloadNow();
HRESULT RegisterServer(HMODULE module, BOOL bRegister);

// A SystemClassCreator over a class's usual static CreateInstance:
//   zrdshow::CreateObject<CMyFilter::CreateInstance>
// Aggregation only asks for IUnknown.
template <CUnknown* (*Make)(LPUNKNOWN, HRESULT*)>
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  CUnknown* object = Make(outer, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

}  // namespace zrdshow
