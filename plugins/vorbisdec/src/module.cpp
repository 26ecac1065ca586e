// The ZDecVorbis module: its class table, registration and entry points.
#include <streams.h>

#include "vorbis_decoder.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_Vorbis},
                                             {&MEDIATYPE_Audio, &MEDIASUBTYPE_VorbisFramed},
                                             {&MEDIATYPE_Audio, &MEDIASUBTYPE_VorbisHeaders}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes}};

const AMOVIESETUP_FILTER kFilter = {&CLSID_VornVorbisDecoder, ZV_VORBIS_DECODER_NAME, 0x00600001, 2, kPins};

const char16_t kSettingsKey[] = u"SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Codecs\\ZVorbisDecoder";

}  // namespace

CFactoryTemplate g_Templates[] = {
    {ZV_VORBIS_DECODER_NAME, &CLSID_VornVorbisDecoder, zvorbis::CVorbisDecoder::CreateInstance, nullptr, &kFilter}};
int g_cTemplates = 1;

extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) { return DllEntryPoint(h, reason, p); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(FALSE);
  if (SUCCEEDED(hr)) RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  return hr;
}
