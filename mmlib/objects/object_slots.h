// Small helpers shared by the library's objects: interface slots held by raw pointer, automation
// booleans and the object's address as written in the log.
#pragma once

#include <cstdint>

#include <oleauto.h>

namespace zrmm {

template <class T>
void ReleaseSlot(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

template <class T>
void HoldSlot(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

inline VARIANT_BOOL Bool(BOOL b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// The low 32 bits of an object's address, as log lines show it.
inline unsigned Self(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

}  // namespace zrmm
