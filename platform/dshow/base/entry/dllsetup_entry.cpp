// The module's base-class entry routine and AMovieDllRegisterServer2 over its own g_Templates.
#include <streams.h>

HINSTANCE g_hInst = nullptr;

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
  // Other notifications leave g_hInst alone, yet they are still forwarded to AMovieEntryPoint.
  if (ulReason == DLL_PROCESS_ATTACH) g_hInst = hInstance;
  return AMovieEntryPoint(hInstance, ulReason, g_Templates, g_cTemplates);
}

extern "C" HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
  // g_hInst is null until DllEntryPoint has seen DLL_PROCESS_ATTACH, so a registration call
  // without that falls back to win32::ThisModule().
  HMODULE module = g_hInst ? g_hInst : win32::ThisModule();
  return AMovieRegisterTemplates(module, g_Templates, g_cTemplates, bRegister);
}

extern "C" HRESULT AMovieDllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
extern "C" HRESULT AMovieDllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
