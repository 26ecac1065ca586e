// The module ZMVSubMix: its class table and entry points. The mixer registers with no pins and a
// low merit, so that only a client naming it inserts it.
#include "submix.h"

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_ZMVSubMix, ZMV_SUBMIX_NAME, 0x00200000, 0, nullptr};

}  // namespace

CFactoryTemplate g_Templates[] = {{ZMV_SUBMIX_NAME, &CLSID_ZMVSubMix, CZMVSubMix::CreateInstance, nullptr, &kSetup}};
int g_cTemplates = 1;

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
