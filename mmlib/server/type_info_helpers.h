// Small builders shared by the files that enter the library's types.
#pragma once

#include <zr_typeinfo.h>

namespace zrmm {

// A coclass that clients receive but cannot create, with its default interface.
inline zr::typeinfo::TypeDesc NonCreatableClass(const char16_t* name, const CLSID& clsid, const IID& defaultInterface) {
  zr::typeinfo::TypeDesc t = zr::typeinfo::CoClass(name, clsid).Implements(defaultInterface, IMPLTYPEFLAG_FDEFAULT);
  t.typeFlags &= WORD(~TYPEFLAG_FCANCREATE);
  return t;
}

}  // namespace zrmm
