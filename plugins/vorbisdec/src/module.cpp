// The ZDecVorbis module: its class table, registration and entry points.
#include <streams.h>

#include "vorbis_decoder.h"
#include "zr_aboutpage.h"
#include "zr_aboutpicture.h"

namespace {

// The subtypes are the ones CheckInputType accepts. kPins states their count as a literal 3, so a
// new entry here needs that count raised as well.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_Vorbis},
                                             {&MEDIATYPE_Audio, &MEDIASUBTYPE_VorbisFramed},
                                             {&MEDIATYPE_Audio, &MEDIASUBTYPE_VorbisHeaders}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

// The four flags stand for rendered, output, zero instances and many instances; only the output
// flag is set, and only on the second pin. The number before each type array must match its
// length.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes}};

// The merit is one above MERIT_NORMAL (0x00600000), so automatic graph building tries this decoder
// before filters of normal merit. The 2 is the number of pins in kPins.
const AMOVIESETUP_FILTER kFilter = {&CLSID_VornVorbisDecoder, ZV_VORBIS_DECODER_NAME, 0x00600001, 2, kPins};

// The About page's dialog and title.
const DLGITEMTEMPLATE kAboutItems[] = {
    {.style = WS_VISIBLE | SS_BITMAP, .x = 7, .y = 7, .cx = 48, .cy = 48, .id = WORD(-1), .windowClass = "Static",
     .title = MAKEINTRESOURCEA(kVorbisAboutBitmap)},
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 7, .cx = 200, .cy = 10, .id = kAboutProductLine, .windowClass = "Static"},
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 20, .cx = 200, .cy = 30, .id = kAboutNotice, .windowClass = "Static",
     .title = "Copyright (c) %d Vorn Technologies, Inc. All rights reserved."},
    {.style = WS_VISIBLE | SS_LEFT | SS_NOTIFY, .x = 62, .y = 54, .cx = 200, .cy = 10, .id = kAboutWebLink, .windowClass = "Static",
     .title = "www.vorn.example"}};
// The cdit value must equal the number of entries in kAboutItems.
const DLGTEMPLATE kAboutDialog = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 4, .cx = 270, .cy = 80,
                                  .pointsize = 8, .typeface = "MS Sans Serif", .items = kAboutItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kVorbisAboutDialog, kAboutDialog),
                                          AboutBitmapResource(kVorbisAboutBitmap)};
const win32::StringItem kStrings[] = {{kAboutTitleString, "About"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

const char16_t kSettingsKey[] = u"SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Codecs\\ZVorbisDecoder";

}  // namespace

// The DirectShow base classes look up g_Templates and g_cTemplates by these exact names. Only the
// first entry carries filter setup data; the About page has none and is registered as a plain COM
// class.
CFactoryTemplate g_Templates[] = {
    {ZV_VORBIS_DECODER_NAME, &CLSID_VornVorbisDecoder, zvorbis::CVorbisDecoder::CreateInstance, nullptr, &kFilter},
    {u"Vorn About Page", &CLSID_VornVorbisAboutPage, CAboutProperties::CreateVorbisPage, nullptr, nullptr}};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() {
  return win32::RegisterInBatch([] {
    HRESULT hr = AMovieDllRegisterServer2(FALSE);
    // The settings go only after unregistration has succeeded, and only those of the current user.
    // The result is ignored, so a key that was never written does not make the unregistration
    // fail.
    if (SUCCEEDED(hr)) RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    return hr;
  });
}
