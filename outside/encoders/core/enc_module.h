// What every encoder module does to register: its COM classes (g_Templates), each filter with
// the filter mapper in its category under its device name, and codec-manager entries.
#pragma once

#include <streams.h>

namespace zmenc {

struct FilterEntry {
  const CLSID* clsid;
  const WCHAR* name;       // FriendlyName
  const CLSID* category;   // CLSID_VideoCompressorCategory, ...
  const WCHAR* instance;   // the device name; null: the class text
  DWORD merit;
  const REGFILTERPINS2* pins;
  ULONG pinCount;
};

// The module's servers and its filters' entries (removal in the reverse order).
HRESULT RegisterModule(const FilterEntry* entries, int count, BOOL reg);

// An entry of the device enumerator's codec-manager list ("@device:cm:{category}\instance")
// served by the filter class `clsid`.
HRESULT RegisterCodecEntry(REFCLSID clsid, REFCLSID category, const WCHAR* instance, const WCHAR* friendlyName,
                           BOOL reg);

// Pins of an encoder: the media type `in` in, `outSubtype` of `out` out, and with `isoSubtype`
// also the form an ISO multiplexer stores the stream in.
struct EncoderPins {
  REGPINTYPES in, out[2];
  REGFILTERPINS2 pins[2];
  EncoderPins(const GUID* major, const GUID* inSubtype, const GUID* outSubtype, const GUID* isoSubtype = nullptr);
};

}  // namespace zmenc

// The module's entry points over g_Templates and its filter entries.
#define ZMENC_MODULE_ENTRY(entries)                                                                       \
  extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) {                                   \
    return DllEntryPoint(h, reason, p);                                                                   \
  }                                                                                                       \
  STDAPI DllRegisterServer() {                                                                            \
    return win32::RegisterInBatch(                                                                        \
        [] { return zmenc::RegisterModule(entries, int(sizeof(entries) / sizeof(entries[0])), TRUE); });  \
  }                                                                                                       \
  STDAPI DllUnregisterServer() {                                                                          \
    return win32::RegisterInBatch(                                                                        \
        [] { return zmenc::RegisterModule(entries, int(sizeof(entries) / sizeof(entries[0])), FALSE); }); \
  }
