// Filter registration for modules: the setup records of a filter (pins and media types), the
// registration of COM servers, and AMovieDllRegisterServer2 over the module's g_Templates.
#pragma once

#include <strmif.h>

#include "combase.h"

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE, *PAMOVIESETUP_MEDIATYPE, *LPAMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN, *PAMOVIESETUP_PIN, *LPAMOVIESETUP_PIN;

typedef struct AMOVIESETUP_FILTER_ {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER, *PAMOVIESETUP_FILTER, *LPAMOVIESETUP_FILTER;

// Registers (or removes) a filter with the filter mapper in the DirectShow filters category
// (CLSID_LegacyAmFilterCategory) as a version-1 registration; pIFM2 may be null (the platform's
// mapper is used). Removing a filter that is not registered succeeds.
HRESULT WINAPI AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                          BOOL bRegister);

// Registers (or removes) a filter with the filter mapper in `category` (a compressor category,
// say) as a version-2 registration under the instance key `instance` (the class text when
// null), so that the device enumerator lists it as "@device:sw:{category}\instance".
HRESULT WINAPI AMovieSetupRegisterFilterIn(REFCLSID clsid, LPCWSTR name, DWORD merit, ULONG nPins,
                                           const REGFILTERPINS2* pins, REFCLSID category, LPCWSTR instance,
                                           BOOL bRegister);

// HKEY_CLASSES_ROOT\CLSID\{clsid}: the description as default value, the server key with the
// module path and the threading model.
HRESULT WINAPI AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                         LPCWSTR szThreadingModel = u"Both",
                                         LPCWSTR szServerType = u"InprocServer32");
HRESULT WINAPI AMovieSetupUnregisterServer(CLSID clsServer);

// Registers or removes every class of a template table: the COM servers (with the module's
// path) and, for templates with setup data, the filters. Unregistration removes the filters
// first.
HRESULT AMovieRegisterTemplates(HMODULE hModule, const CFactoryTemplate* templates, int count, BOOL bRegister);

// The module entry points over the module's own g_Templates (link the zr_dshow_setup object
// library, and zr_dshow_entry for DllGetClassObject / DllCanUnloadNow).
extern "C" __attribute__((visibility("hidden"))) HRESULT AMovieDllRegisterServer2(BOOL bRegister);
extern "C" __attribute__((visibility("hidden"))) HRESULT AMovieDllRegisterServer();
extern "C" __attribute__((visibility("hidden"))) HRESULT AMovieDllUnregisterServer();
// The base classes' module entry routine: call it from DllMain.
extern "C" __attribute__((visibility("hidden"))) BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason,
                                                                          LPVOID pv);
