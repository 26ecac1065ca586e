// zrmmGetErrorText and the library's error reporting.
#include "server/error_text.h"

#include "graph/trace.h"

#include <windows.h>
#include <objbase.h>

#include <string>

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
