// DllGetClassObject and DllCanUnloadNow of a module that serves only its g_Templates.
#include <streams.h>

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
  return AMovieGetClassObject(g_Templates, g_cTemplates, rClsID, riid, pv);
}

STDAPI DllCanUnloadNow() { return AMovieCanUnloadNow(); }
