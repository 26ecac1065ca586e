// The ZDecVP8 module: its class table, registration and entry points.
#include <uuids.h>

#include "vp8dec.h"

namespace {

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_VP80}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}, {&MEDIATYPE_Video, &MEDIASUBTYPE_I420}};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kOutputTypes},
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_ZMVP8Decoder, u"Vorn VP8 Decoder", 0x00600001, 2, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Vorn VP8 Decoder", &CLSID_ZMVP8Decoder, CZDecVP8::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
