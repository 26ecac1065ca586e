#include <cstdlib>

#include "com_internal.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kMaxBytes = 0x7FFFFFF0u;  // the length must fit the 32-bit prefix

// A string of `bytes` bytes, terminated by a zero character; the bytes come from src (may be null).
BSTR Allocate(const void* src, size_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // The prefix, the bytes, a zero character, and one more byte so that an odd length still
  // ends on a whole zero character.
  auto* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  uint32_t len = uint32_t(bytes);
  std::memcpy(block, &len, kPrefix);
  if (src)
    std::memcpy(block + kPrefix, src, bytes);
  else
    std::memset(block + kPrefix, 0, bytes);
  std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

BYTE* BlockOf(BSTR b) { return reinterpret_cast<BYTE*>(b) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return Allocate(psz, zrcom::WLen(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return Allocate(strIn, size_t(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return Allocate(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  BSTR fresh = nullptr;
  if (psz) {
    fresh = SysAllocString(psz);
    if (!fresh) return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);  // copied before the old string goes
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(BlockOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t len;
  std::memcpy(&len, BlockOf(bstr), kPrefix);
  return len;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
