// The still-image writer module: its class and its registration as a DirectShow filter.
#include <dshow.h>
#include <streams.h>

#include "still_writer.h"

namespace {

const AMOVIESETUP_MEDIATYPE kVideo = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kVideo},
};
// Chosen by the target format, never by intelligent connect.
const AMOVIESETUP_FILTER kSetup = {&CLSID_ZRStillImageWriter, u"Still Images Writer Filter", MERIT_DO_NOT_USE, 1, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Still Images Writer Filter", &CLSID_ZRStillImageWriter, zrstill::StillWriter::CreateInstance, nullptr, &kSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
