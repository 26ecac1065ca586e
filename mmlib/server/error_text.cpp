// zrmmGetErrorText and the library's error reporting (see error_text.h).
#include "server/error_text.h"

extern "C" BSTR STDAPICALLTYPE zrmmGetErrorText(HRESULT) { return nullptr; }
HRESULT zrmmReportError(REFCLSID, REFIID, HRESULT hr) { return hr; }
