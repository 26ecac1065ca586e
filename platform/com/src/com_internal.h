// Helpers shared by the COM runtime's sources.
#pragma once

#include "win32/text.h"

#include <atomic>
#include <string>

#include <oleauto.h>

namespace zrcom {

inline size_t WLen(const OLECHAR* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// UTF-16 <-> UTF-8 (unpaired surrogates and bad bytes become U+FFFD).
inline std::string Narrow(const OLECHAR* s, size_t n) { return win32::Utf16ToUtf8(std::u16string_view(s, n)); }
inline std::string Narrow(const OLECHAR* s) { return Narrow(s, WLen(s)); }
inline std::u16string Widen(const std::string& s) { return win32::Utf8ToUtf16(s); }

// A copy of the text in task memory (CoTaskMemAlloc); null when out of memory.
LPOLESTR TaskString(const std::u16string& s);

// The GUID in registry form "{XXXXXXXX-...}".
std::u16string GuidText(REFGUID g);
// Parses exactly the braced registry form; false for anything else.
bool ParseGuidText(const OLECHAR* s, size_t n, GUID* out);

// A reference-counting base for the runtime's own objects.
class RefCounted {
 public:
  virtual ~RefCounted() = default;
  ULONG AddRefImpl();
  ULONG ReleaseImpl();

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace zrcom
