// Error texts of the library: zrmmGetErrorText (exported) and the error-information base of the
// library's COM classes.
#pragma once

#include <oleauto.h>

#include "win32/types.h"

// "ZRMM Error: <DirectShow's text>" or "ZRMM Error: Internal error 0x%.8X" as a new BSTR that the
// caller frees; null only when the allocation fails.
extern "C" __attribute__((visibility("default"))) BSTR STDAPICALLTYPE zrmmGetErrorText(HRESULT hr);

// Sets the calling thread's COM error information: the class as source, the text of
// zrmmGetErrorText(hr) as description, no help, the interface whose method failed. Returns hr.
HRESULT zrmmReportError(REFCLSID clsid, REFIID iid, HRESULT hr);
// The same with the cause in words in place of the code's text: "ZRMM Error: <cause>".
HRESULT zrmmReportErrorCause(REFCLSID clsid, REFIID iid, HRESULT hr, const char16_t* cause);

// Base of the library's COM classes: a failing method returns Error(hr).
template <const CLSID& Clsid, const IID& Iid>
class CzrmmError {
 public:
  static HRESULT Error(HRESULT hr) { return zrmmReportError(Clsid, Iid, hr); }
  static HRESULT Error(HRESULT hr, const char16_t* cause) { return zrmmReportErrorCause(Clsid, Iid, hr, cause); }
};
