// The COM server entry points of a DirectShow system library (the runtime, the system filters,
// the capture builders): the runtime's class server, registering this library's own classes.
#include "dshow_server.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return zrdshow::GetClassObject(rclsid, riid, ppv); }

STDAPI DllCanUnloadNow(void) { return zrdshow::CanUnloadNow(); }

STDAPI DllRegisterServer(void) {
  return win32::RegisterInBatch([] { return zrdshow::RegisterServer(win32::ThisModule(), TRUE); });
}

STDAPI DllUnregisterServer(void) {
  return win32::RegisterInBatch([] { return zrdshow::RegisterServer(win32::ThisModule(), FALSE); });
}
