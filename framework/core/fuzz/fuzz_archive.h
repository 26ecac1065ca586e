// Helpers of the framework's fuzz targets: load an object from the input through a loading
// archive (false when it refuses the bytes with one of the exceptions a damaged input may raise),
// store an object into bytes, and stop the run when a check fails.
#pragma once

#include <afx.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/exception.h"
#include "core/serializable.h"
#include "core/tests/archive_util.h"

namespace zrfuzz {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// Runs f; false when it returns, true when it throws what damaged input may throw.
template <class F>
bool Refused(F&& f) {
  try {
    f();
    return false;
  } catch (CException* e) {
    e->Delete();
  } catch (const CZRException&) {
  }
  return true;
}

inline bool Load(IZRSerializable& object, const std::vector<BYTE>& bytes) {
  return !Refused([&] { fwtest::LoadBytes(object, bytes); });
}

inline bool Load(IZRSerializable& object, const BYTE* data, size_t size) {
  return Load(object, std::vector<BYTE>(data, data + size));
}

inline std::vector<BYTE> Store(IZRSerializable& object) { return fwtest::StoreBytes(object); }

}  // namespace zrfuzz
