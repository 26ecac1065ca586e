// Texts in the library objects' tests: narrow and wide copies of ASCII names, and the calling
// thread's error information.
#pragma once

#include <atlbase.h>
#include <oleauto.h>

#include <string>

namespace objtest {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(char(*s));
  return out;
}

// The description of the calling thread's error information ("" without one); takes it.
inline std::string ErrorInfoText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return "";
  CComBSTR text;
  info->GetDescription(&text);
  return Narrow(text);
}

}  // namespace objtest
