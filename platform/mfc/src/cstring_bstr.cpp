// CString to BSTR, on the COM module's string allocator.
#include <afx.h>
#include <oleauto.h>

// Copies strings of either width into newly allocated BSTRs, which the caller must free with
// SysFreeString; narrow text is widened first, and a failed allocation throws.
[[noreturn]] void AfxThrowMemoryException();

namespace {

BSTR Alloc(const CStringW& w) {
  BSTR b = SysAllocStringLen(w.GetString(), UINT(w.GetLength()));
  if (!b) AfxThrowMemoryException();
  return b;
}

}  // namespace

template <>
BSTR CStringT<char>::AllocSysString() const {
  return Alloc(CStringW(*this));
}
template <>
BSTR CStringT<char16_t>::AllocSysString() const {
  return Alloc(*this);
}
template <>
BSTR CStringT<char>::SetSysString(BSTR* bstr) const {
  if (!bstr) AfxThrowInvalidArgException();
  // Allocated before the old string is freed, so a throw leaves *bstr untouched.
  BSTR fresh = AllocSysString();
  SysFreeString(*bstr);
  *bstr = fresh;
  return fresh;
}
template <>
BSTR CStringT<char16_t>::SetSysString(BSTR* bstr) const {
  if (!bstr) AfxThrowInvalidArgException();
  BSTR fresh = AllocSysString();
  SysFreeString(*bstr);
  *bstr = fresh;
  return fresh;
}
