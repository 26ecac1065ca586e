// Stored records in memory for the model's tests and benchmark: the bytes a storing archive
// writes, a loading archive over bytes, and an independent writer of the archive's forms for
// golden bytes.
#pragma once

#include <afx.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace modeltest {

// The bytes a storing archive writes through fn.
template <class F>
std::vector<BYTE> Store(F&& fn) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    fn(ar);
    ar.Close();
  }
  const ULONGLONG size = file.GetLength();
  BYTE* data = file.Detach();
  std::vector<BYTE> bytes(data, data + size);
  free(data);
  return bytes;
}

// Runs fn over a loading archive of the bytes.
template <class F>
void Load(const std::vector<BYTE>& bytes, F&& fn) {
  std::vector<BYTE> copy(bytes);
  CMemFile file(copy.data(), UINT(copy.size()));
  CArchive ar(&file, CArchive::load);
  fn(ar);
}

// An independent writer of the archive's forms, for expected bytes.
struct Bytes {
  std::vector<BYTE> b;
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
    return *this;
  }
  Bytes& u16(uint16_t v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
    return *this;
  }
  Bytes& u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(BYTE(v >> (8 * i)));
    return *this;
  }
  Bytes& f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return u64(v);
  }
  Bytes& str(const std::string& s) {
    if (s.size() < 255) {
      b.push_back(BYTE(s.size()));
    } else {
      b.push_back(0xFF);
      b.push_back(BYTE(s.size()));
      b.push_back(BYTE(s.size() >> 8));
    }
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& append(const std::vector<BYTE>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

}  // namespace modeltest
