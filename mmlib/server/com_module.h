// The COM module of ZRMM17: its ATL module object and its type library ZRMMLib.
//
// Each object file enters the types it owns (dual interfaces, dispinterfaces, enumerations,
// coclasses, modules) with ZRMM_TYPE_INFO; the library is put together from them at first use,
// so that IDispatchImpl, LoadTypeLib and registration all see one library.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <zr_typeinfo.h>

// {00171000-B1BA-11CE-ABC6-F5B2E79D9E3F}
extern const GUID LIBID_ZRMMLib;

namespace zrmm {

// The type library of the module: every entered type, sorted by name.
const zr::typeinfo::LibraryDesc& TypeLibrary();

// Enters one type of the library (a static object of the file that owns the type).
struct TypeInfoEntry {
  explicit TypeInfoEntry(const zr::typeinfo::TypeDesc& type);
};

}  // namespace zrmm

#define ZRMM_TYPE_INFO_CONCAT2(a, b) a##b
#define ZRMM_TYPE_INFO_CONCAT(a, b) ZRMM_TYPE_INFO_CONCAT2(a, b)
#define ZRMM_TYPE_INFO(desc) \
  static const zrmm::TypeInfoEntry ZRMM_TYPE_INFO_CONCAT(zrmmTypeInfoEntry_, __COUNTER__)(desc)

class CZRMM17Module : public ATL::CAtlDllModuleT<CZRMM17Module> {
 public:
  DECLARE_LIBID(LIBID_ZRMMLib)
};

extern CZRMM17Module _AtlModule;
