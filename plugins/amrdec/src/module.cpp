// The ZMAMRDec module: its class table, registration and entry points.
#include <uuids.h>

#include <string>

#include "amrdec.h"
#include "zr_aboutpage.h"
#include "zr_aboutpicture.h"

namespace {

// Equal to DirectShow's MERIT_PREFERRED and above MERIT_NORMAL (0x00600000), so graph building
// tries this filter before those of normal merit. kFilter and the REGFILTER2 below both take it,
// which keeps the two registrations in step.
constexpr DWORD kMerit = 0x00800000;

const REGPINTYPES kInputTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_samr},         {&MEDIATYPE_Audio, &MEDIASUBTYPE_samrIso},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_GSM_AMR_CBR}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_GSM_AMR_VBR},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_AMRVendor},   {&MEDIATYPE_Audio, &MEDIASUBTYPE_AMRFramed},
};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

// The counts 6 and 1 are the lengths of kInputTypes and kOutputTypes, written by hand: a type
// added to either array is not registered until its count grows too.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 6, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, 1, kOutputTypes},
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_ZMAMRDecoder, ZM_AMR_DECODER_NAME, kMerit, 2, kPins};

// The About page's dialog and title.
const DLGITEMTEMPLATE kAboutItems[] = {
    {.style = WS_VISIBLE | SS_ICON, .x = 7, .y = 7, .cx = 20, .cy = 20, .id = kAboutIcon, .windowClass = "Static",
     .title = MAKEINTRESOURCEA(kAboutIcon)},
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 7, .cx = 200, .cy = 10, .id = kAboutProductLine, .windowClass = "Static"},
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 20, .cx = 200, .cy = 30, .id = kAboutNotice, .windowClass = "Static",
     .title = "Copyright (c) %d Vorn Technologies, Inc. All rights reserved."},
    {.style = WS_VISIBLE | SS_LEFT | SS_NOTIFY, .x = 62, .y = 54, .cx = 200, .cy = 10, .id = kAboutWebLink, .windowClass = "Static",
     .title = "www.vorn.example"}};
// cdit must equal the number of entries in kAboutItems.
const DLGTEMPLATE kAboutDialog = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 4, .cx = 270, .cy = 80,
                                  .pointsize = 8, .typeface = "MS Sans Serif", .items = kAboutItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kAmrAboutDialog, kAboutDialog),
                                          AboutIconResource(kAboutIcon)};
const win32::StringItem kStrings[] = {{kAboutTitleString, "About"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// A GUID's text is 38 characters with its braces, 39 with the terminating null, so 40 is enough.
std::u16string ClassText() {
  OLECHAR text[40];
  StringFromGUID2(CLSID_ZMAMRDecoder, text, 40);
  return text;
}

std::u16string FilterKey() { return u"Filter\\" + ClassText(); }

}  // namespace

// The DirectShow base classes look up this array and g_cTemplates by name, for class creation and
// for registration. The About page has no filter setup data, so it is registered as a COM class
// only.
CFactoryTemplate g_Templates[] = {
    {ZM_AMR_DECODER_NAME, &CLSID_ZMAMRDecoder, CAMRDecode::CreateInstance, nullptr, &kFilter},
    {u"Vorn About Page", &CLSID_ZMAMRDecoderAbout, CAboutProperties::CreateAmrPage, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() {
  return win32::RegisterInBatch([] {
    HKEY key = nullptr;
    // The key is only created, and a failure here does not stop the registration.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, FilterKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS)
      RegCloseKey(key);
    // Obtained before the class table is registered, so that a missing filter mapper ends the call
    // before any class is written.
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    hr = AMovieDllRegisterServer2(TRUE);
    if (SUCCEEDED(hr)) {
      // Version 1 of the structure is the one that takes its pins from cPins and rgPins; cPins
      // must match kPins.
      REGFILTER2 rf{};
      rf.dwVersion = 1;
      rf.dwMerit = kMerit;
      rf.cPins = 2;
      rf.rgPins = kPins;
      // Starts as null so that the mapper hands back a new moniker, which is released here whether
      // or not the call succeeded.
      IMoniker* moniker = nullptr;
      std::u16string instance = ClassText();
      HRESULT reg = mapper->RegisterFilter(CLSID_ZMAMRDecoder, ZM_AMR_DECODER_NAME, &moniker,
                                           &CLSID_LegacyAmFilterCategory, instance.c_str(), &rf);
      if (moniker) moniker->Release();
      if (FAILED(reg)) {
        mapper->Release();
        return reg;
      }
    }
    mapper->Release();
    return hr;
  });
}

STDAPI DllUnregisterServer() {
  return win32::RegisterInBatch([] {
    // The result is ignored, so an absent key does not keep the classes from being unregistered.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, FilterKey().c_str());
    HRESULT hr = AMovieDllRegisterServer2(FALSE);
    if (SUCCEEDED(hr)) {
      IFilterMapper2* mapper = nullptr;
      // Only the class table's result is returned: a failure to get the mapper or to remove its
      // entry still reports success.
      if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void**>(&mapper)))) {
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_ZMAMRDecoder);
        mapper->Release();
      }
    }
    return hr;
  });
}
