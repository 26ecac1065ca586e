// Self-registration of server modules (called by the regsvr tool).
#pragma once

#include "objbase.h"
#include "ocidl.h"

STDAPI DllRegisterServer(void);
STDAPI DllUnregisterServer(void);
typedef HRESULT(STDAPICALLTYPE* LPFNDLLREGISTERSERVER)(void);
typedef HRESULT(STDAPICALLTYPE* LPFNDLLUNREGISTERSERVER)(void);
