// The process-wide handle table. Every kernel, window and GDI object is reached through a
// small number from this table, never through a raw pointer.
#pragma once

#include <memory>

#include "win32/types.h"

namespace win32 {

// Base of every object kept in the handle table.
class HandleObject {
 public:
  virtual ~HandleObject();
  // Called by CloseHandle; answering false refuses the close (a pseudo or predefined handle).
  virtual bool OnClose() { return true; }
};

// Enters the object and returns its new value: a multiple of 4, never 0, below 2^31.
uint32_t HandleInsert(std::shared_ptr<HandleObject> object);
// The object of a value, or null when the value is not in the table.
std::shared_ptr<HandleObject> HandleLookup(uint32_t value);
// Removes the value; false when it was not in the table.
bool HandleRemove(uint32_t value);
// How many values are in the table (leak checks in tests).
size_t HandleCount();

inline uint32_t HandleValue(const void* h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
template <class H>
inline H HandleFromValue(uint32_t v) { return reinterpret_cast<H>(static_cast<uintptr_t>(v)); }

// The object of a handle when it is of type T, otherwise null.
template <class T, class H>
std::shared_ptr<T> HandleGet(H h) {
  return std::dynamic_pointer_cast<T>(HandleLookup(HandleValue(h)));
}

// Enters an object and returns it as a handle of type H.
template <class H = HANDLE>
H HandleNew(std::shared_ptr<HandleObject> object) {
  return HandleFromValue<H>(HandleInsert(std::move(object)));
}

}  // namespace win32

// Closes a kernel handle: removes it from the table; the object lives on while others hold it.
BOOL CloseHandle(HANDLE h);
