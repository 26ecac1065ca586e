// The COM module of ZRMM17: its ATL module object and its type library ZRMMLib.
//
// Each object file enters the types it owns (dual interfaces, dispinterfaces, enumerations,
// coclasses, modules) with ZRMM_TYPE; the types and the library are made from them at first use,
// so that IDispatchImpl, LoadTypeLib and registration all see one library, and a process that
// never asks for type information never builds any.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <zr_typeinfo.h>

// {00171000-B1BA-11CE-ABC6-F5B2E79D9E3F}
extern const GUID LIBID_ZRMMLib;

namespace zrmm {

// The type library of the module: every entered type, sorted by name.
const zr::typeinfo::LibraryDesc& TypeLibrary();

// Enters one type of the library (a static object of the file that owns the type): the function
// that makes it at first use.
struct TypeInfoEntry {
  explicit TypeInfoEntry(const zr::typeinfo::TypeDesc& (*type)());
};

}  // namespace zrmm

// Defines name() as the type the following body returns, made once at first use, and enters it:
//   ZRMM_TYPE(kIzrmmThing) { return zr::typeinfo::Dual<IzrmmThing>(u"IzrmmThing")...; }
#define ZRMM_TYPE(name)                                                 \
  zr::typeinfo::TypeDesc name##Make();                                  \
  const zr::typeinfo::TypeDesc& name() {                                \
    static const zr::typeinfo::TypeDesc type = name##Make();            \
    return type;                                                        \
  }                                                                     \
  [[maybe_unused]] static const zrmm::TypeInfoEntry name##Entry(&name); \
  zr::typeinfo::TypeDesc name##Make()

class CZRMM17Module : public ATL::CAtlDllModuleT<CZRMM17Module> {
 public:
  DECLARE_LIBID(LIBID_ZRMMLib)
};

extern CZRMM17Module _AtlModule;
