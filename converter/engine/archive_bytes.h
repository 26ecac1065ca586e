// Counted byte blocks in archives: a block is read in pieces, so that a size read from a damaged
// file can ask for no more memory than the bytes the file still holds.
#pragma once

#include <afx.h>

#include <cstddef>
#include <vector>

// Reads exactly count bytes; CArchiveException (endOfFile) when the archive ends first.
template <class Byte>
void ZRReadArchiveBytes(CArchive& ar, size_t count, std::vector<Byte>& bytes) {
  static_assert(sizeof(Byte) == 1);
  constexpr size_t kPiece = 1 << 16;
  bytes.clear();
  while (bytes.size() < count) {
    size_t at = bytes.size(), n = count - at < kPiece ? count - at : kPiece;
    bytes.resize(at + n);
    if (ar.Read(bytes.data() + at, UINT(n)) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
  }
}
