// The test server module: class ZRTest.Adder (aggregatable) and ZRTest.Plain (refuses
// aggregation), both implementing IZRAdder.
#pragma once

#include <objbase.h>

ZR_INTERFACE(IZRAdder, "3DFFA392-3A8B-4F44-A1E5-A4F49B688DD8") : public IUnknown {
  // sum = a + b; DISP_E_OVERFLOW with error information when it does not fit.
  STDMETHOD(Add)(LONG a, LONG b, LONG * sum) PURE;
};

DEFINE_GUID(CLSID_ZRTestAdder, 0xCFE75218, 0x2A97, 0x485A, 0x80, 0xB3, 0x85, 0x31, 0xEA, 0x26, 0x48, 0x7B);
DEFINE_GUID(CLSID_ZRTestPlain, 0x0BA2B36E, 0xD295, 0x49D6, 0x89, 0x6F, 0x22, 0xE2, 0x79, 0x73, 0x20, 0x69);

// When this environment variable names a file, the module's DllMain appends a line to it for
// each call: "attach <hinst>" or "detach <hinst>" (the handle's value in decimal).
#define ZRTEST_DLLMAIN_LOG "ZRTEST_DLLMAIN_LOG"
// When this environment variable is set, DllMain refuses DLL_PROCESS_ATTACH.
#define ZRTEST_DLLMAIN_FAIL "ZRTEST_DLLMAIN_FAIL"
