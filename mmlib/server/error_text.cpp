// zrmmGetErrorText and the library's error reporting.
#include "server/error_text.h"

#include "graph/trace.h"

#include <windows.h>
#include <objbase.h>

#include <string>

// Builds the library's error texts and publishes them as the calling thread's COM error
// information. Both reporting functions make a BSTR, one from the code and one from a cause in
// words, and pass it to Report, which returns the failing code unchanged so that a method can
// return the call itself. Texts are cut to 2047 characters.
extern "C" BSTR STDAPICALLTYPE zrmmGetErrorText(HRESULT hr) {
  WCHAR text[1024];
  std::u16string out;
  if (DirectShowErrorTextW(hr, text, 1024) > 0)
    out = win32::Format(u"ZRMM Error: %s", text);
  else
    out = win32::Format(u"ZRMM Error: Internal error 0x%.8X", unsigned(hr));
  if (out.size() > 2047) out.resize(2047);
  return SysAllocStringLen(out.data(), UINT(out.size()));
}

namespace {

HRESULT Report(REFCLSID clsid, REFIID iid, HRESULT hr, BSTR description) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
      create->SetSource(progId);
      CoTaskMemFree(progId);
    }
    create->SetDescription(description);
    create->SetHelpContext(0);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      // SetErrorInfo keeps its own reference, so this one is released right after.
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  // Report owns the description: it is freed even when no error object could be made.
  SysFreeString(description);
  return hr;
}

}  // namespace

HRESULT zrmmReportError(REFCLSID clsid, REFIID iid, HRESULT hr) {
  return Report(clsid, iid, hr, zrmmGetErrorText(hr));
}

HRESULT zrmmReportErrorCause(REFCLSID clsid, REFIID iid, HRESULT hr, const char16_t* cause) {
  if (!cause || !*cause) return zrmmReportError(clsid, iid, hr);
  std::u16string out = u"ZRMM Error: ";
  out += cause;
  if (out.size() > 2047) out.resize(2047);
  return Report(clsid, iid, hr, SysAllocStringLen(out.data(), UINT(out.size())));
}
