// The ZDecVP8 module: its class table, registration and entry points.
#include <uuids.h>

#include "vp8_about.h"
#include "vp8dec.h"
#include "zr_aboutpicture.h"

namespace {

// These tables feed the base-class factory and registration code: g_Templates ties each CLSID to
// its CreateInstance, and the filter's entry leads through kFilter to the pins and their media
// types. The About page's dialog, bitmap and title are built in code as resources, under the ids
// the page looks them up by.
const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_VP80}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}, {&MEDIATYPE_Video, &MEDIASUBTYPE_I420}};

// The 1 and 2 before the type arrays are their lengths and must change with them.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kOutputTypes},
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_ZMVP8Decoder, u"Vorn VP8 Decoder", 0x00600001, 2, kPins};

// The About page's dialog and title.
const DLGITEMTEMPLATE kAboutItems[] = {
    {.style = WS_VISIBLE | SS_BITMAP, .x = 7, .y = 7, .cx = 48, .cy = 48, .id = WORD(-1), .windowClass = "Static",
     .title = MAKEINTRESOURCEA(kVp8AboutBitmap)},
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 7, .cx = 200, .cy = 60, .id = kVp8AboutText, .windowClass = "Static",
     .title = "Vorn VP8 Decoder\nCopyright (c) %d Vorn Technologies, Inc.\n%s\nVersion %ld.%ld.%ld.%ld"}};
// .cdit has to equal the number of entries in kAboutItems.
const DLGTEMPLATE kAboutDialog = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 2, .cx = 270, .cy = 80,
                                  .pointsize = 8, .typeface = "MS Sans Serif", .items = kAboutItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kVp8AboutDialog, kAboutDialog),
                                          AboutBitmapResource(kVp8AboutBitmap)};
const win32::StringItem kStrings[] = {{kVp8AboutTitle, "VP8 Decoder About"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace

// The base-class library finds this array and g_cTemplates by name. The page has no filter setup
// data, so it is registered as a COM class but not as a filter.
CFactoryTemplate g_Templates[] = {
    {u"Vorn VP8 Decoder", &CLSID_ZMVP8Decoder, CZDecVP8::CreateInstance, nullptr, &kFilter},
    {u"Vorn VP8 Decoder Control About", &CLSID_ZMVP8DecoderAbout, CZDecVP8PropAboutPage::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
