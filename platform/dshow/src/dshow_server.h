// The COM classes this library serves itself (DllGetClassObject, DllRegisterServer).
#pragma once

#include <vector>

#include <strmif.h>

namespace zrdshow {

// Creates an object of a system class (no aggregation unless the class allows it) and queries
// it for riid.
typedef HRESULT (*SystemClassCreator)(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// A class of this library, entered into the library's class table by a static object:
//   static zrdshow::SystemClass entry(CLSID_X, u"Name", CreateX);
class SystemClass {
 public:
  SystemClass(const CLSID& clsid, const char16_t* name, SystemClassCreator create);
  const CLSID& clsid;
  const char16_t* name;
  SystemClassCreator create;
};

// The classes entered so far.
const std::vector<const SystemClass*>& SystemClasses();

}  // namespace zrdshow
