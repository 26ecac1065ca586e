// Registration of the library's creatable classes.
//
// A creatable class puts one line in its declaration:
//
//   class CzrmmMemory : public CComObjectRootEx<...>, public CComCoClass<CzrmmMemory, &CLSID_zrmmMemory>, ... {
//    public:
//     DECLARE_ZRMM_REGISTRY(zrmmMemory)
//     ...
//   };
//   OBJECT_ENTRY_AUTO(CLSID_zrmmMemory, CzrmmMemory)
//
// The coclass name selects the class's row in the library's class table (class_registration.cpp):
// its class identifier, which registry script it gets (plain object, safe-for-scripting object,
// ActiveX control) and, for controls, the toolbox bitmap, icon and status bits. Every class gets
// the ProgIDs "ZRMM.<coclass>.170" and "ZRMM.<coclass>", the class name "<coclass> Class", an
// in-process server entry with the threading model "Both" and the type library ZRMMLib.
#pragma once

#include <atlbase.h>

namespace zrmm {

// Registry scripts of the module (resource numbers).
enum : UINT {
  kScriptObject = 101,         // plain object
  kScriptSafeObject = 209,     // object marked safe for scripting and initialising
  kScriptControl = 210,        // ActiveX control marked safe for scripting and initialising
  kScriptPlainControl = 211,   // ActiveX control without the safety marks
};

// One row of the class table.
struct ClassRegistration {
  const char16_t* coclass;  // "zrmmConvert"
  CLSID clsid;
  UINT script;
  // Controls only: resource numbers of the toolbox bitmap and icon, OLEMISC bits, version.
  const char16_t* bitmap;
  const char16_t* icon;
  const char16_t* miscStatus;
  const char16_t* version;
};

// The class table in object-map order; nullptr when the name is not in it.
const ClassRegistration* FindClassRegistration(const char16_t* coclass);
const ClassRegistration* ClassRegistrations(size_t* count);

// Runs the class's registry script (register or unregister). E_UNEXPECTED when the coclass is
// not in the class table or its class identifier is not clsid.
HRESULT UpdateClassRegistry(REFCLSID clsid, const char16_t* coclass, BOOL bRegister);

// Puts the module's object map into the class table's order (registration, unregistration and
// class-object lookup follow it); entries the table does not name keep their order at the end.
void OrderObjectMap();

}  // namespace zrmm

// The class's registration (see above); the class derives from CComCoClass.
#define DECLARE_ZRMM_REGISTRY(coclass)                                            \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                          \
    return zrmm::UpdateClassRegistry(GetObjectCLSID(), u"" #coclass, bRegister); \
  }
