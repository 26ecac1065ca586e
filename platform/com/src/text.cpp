/*
 * Copies UTF-16 strings into task memory that the caller frees with CoTaskMemFree, and does the
 * counting that deletes RefCounted objects.
 */
#include "com_internal.h"

namespace zrcom {

LPOLESTR TaskString(const std::u16string& s) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (p) {
    std::memcpy(p, s.data(), s.size() * sizeof(OLECHAR));
    p[s.size()] = 0;
  }
  return p;
}

ULONG RefCounted::AddRefImpl() { return ++refs_; }

ULONG RefCounted::ReleaseImpl() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

}  // namespace zrcom
