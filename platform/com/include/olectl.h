// Self-registration of server modules (called by the regsvr tool).
#pragma once

#include "objbase.h"
#include "ocidl.h"

STDAPI DllRegisterServer(void);
STDAPI DllUnregisterServer(void);
typedef HRESULT(STDAPICALLTYPE* LPFNDLLREGISTERSERVER)(void);
typedef HRESULT(STDAPICALLTYPE* LPFNDLLUNREGISTERSERVER)(void);

// The property frame comes with the window layer.
#if __has_include("win32/propframe.h")
#include "win32/propframe.h"
#endif
