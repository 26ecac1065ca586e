// zrmmGetErrorText, DirectShow's error texts bound at run time, and the library's error reporting.
#include "server/error_text.h"

#include <windows.h>
#include <objbase.h>

#include <mutex>
#include <string>

namespace {

// AMGetErrorText of the DirectShow runtime, looked up in the runtime's module on first use (the
// runtime is a layer above the base classes the library links).
typedef DWORD (*AMGetErrorTextWFn)(HRESULT, WCHAR*, DWORD);
typedef DWORD (*AMGetErrorTextAFn)(HRESULT, char*, DWORD);
struct DirectShowTexts {
  AMGetErrorTextWFn wide = nullptr;
  AMGetErrorTextAFn narrow = nullptr;
};

const DirectShowTexts& BindDirectShow() {
  static DirectShowTexts texts;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = LoadLibraryA("zr_dshow");
    if (!module) return;
    // The runtime's functions carry C++ linkage: DWORD(HRESULT, WCHAR*, DWORD) and (HRESULT, char*, DWORD).
    texts.wide = reinterpret_cast<AMGetErrorTextWFn>(GetProcAddress(module, "_Z15AMGetErrorTextWiPDsj"));
    texts.narrow = reinterpret_cast<AMGetErrorTextAFn>(GetProcAddress(module, "_Z15AMGetErrorTextAiPcj"));
  });
  return texts;
}

}  // namespace

DWORD DirectShowErrorTextW(HRESULT hr, WCHAR* buffer, DWORD maxLen) {
  if (!buffer || maxLen == 0) return 0;
  buffer[0] = 0;
  const DirectShowTexts& texts = BindDirectShow();
  return texts.wide ? texts.wide(hr, buffer, maxLen) : 0;
}

DWORD DirectShowErrorTextA(HRESULT hr, char* buffer, DWORD maxLen) {
  if (!buffer || maxLen == 0) return 0;
  buffer[0] = 0;
  const DirectShowTexts& texts = BindDirectShow();
  return texts.narrow ? texts.narrow(hr, buffer, maxLen) : 0;
}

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

HRESULT zrmmReportError(REFCLSID clsid, REFIID iid, HRESULT hr) {
  BSTR description = zrmmGetErrorText(hr);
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
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  SysFreeString(description);
  return hr;
}
