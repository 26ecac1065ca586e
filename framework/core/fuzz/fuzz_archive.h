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

namespace zrfuzz {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// Runs f; true when it returns, false when it throws what damaged input may throw.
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

inline bool Load(IZRSerializable& object, const BYTE* data, size_t size) {
  CMemFile file;
  if (size) file.Write(data, static_cast<UINT>(size));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  bool refused = Refused([&] {
    object.Serialize(ar);
    ar.Close();
  });
  if (refused) ar.Abort();
  return !refused;
}

inline bool Load(IZRSerializable& object, const std::vector<BYTE>& bytes) {
  return Load(object, bytes.data(), bytes.size());
}

inline std::vector<BYTE> Store(IZRSerializable& object) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
  }
  std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

}  // namespace zrfuzz
