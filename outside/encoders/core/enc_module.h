// What every encoder module does to register: its COM classes (g_Templates), each filter with
// the filter mapper in its category under its device name, and codec-manager entries.
#pragma once

#include <streams.h>

#include <new>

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

// A module of one encoder filter: its name (the class's and the filter's), class id and creator;
// its compressor category and whether its device name there is the name (else the class id's
// text); its pins as EncoderPins has them. The graph never picks it on its own.
struct EncoderModule {
  const WCHAR* name;
  const CLSID* clsid;
  LPFNNewCOMObject create;
  const CLSID* category;
  bool listedByName;
  const GUID* major;
  const GUID* inSubtype;
  const GUID* outSubtype;
  const GUID* isoSubtype;
};

HRESULT RegisterEncoderModule(const EncoderModule& module, BOOL reg);

// The creator of the encoder filter T, made from its outer unknown.
template <class T>
CUnknown* CALLBACK CreateEncoder(LPUNKNOWN outer, HRESULT* phr) {
  auto* f = new (std::nothrow) T(outer);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

}  // namespace zmenc

// The module's entry points, registering through registerFn(BOOL reg).
#define ZMENC_MODULE_ENTRY(registerFn)                                                              \
  extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID p) {                             \
    return DllEntryPoint(h, reason, p);                                                             \
  }                                                                                                 \
  STDAPI DllRegisterServer() { return win32::RegisterInBatch([] { return registerFn(TRUE); }); }   \
  STDAPI DllUnregisterServer() { return win32::RegisterInBatch([] { return registerFn(FALSE); }); }

// The class table and entry points of the module of one encoder, `module` (an EncoderModule).
#define ZMENC_ENCODER_MODULE(module)                                                                      \
  CFactoryTemplate g_Templates[] = {{(module).name, (module).clsid, (module).create, nullptr, nullptr}}; \
  int g_cTemplates = 1;                                                                                   \
  ZMENC_MODULE_ENTRY([](BOOL reg) { return zmenc::RegisterEncoderModule(module, reg); })
