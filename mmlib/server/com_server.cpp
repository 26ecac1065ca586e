/*
 * Provides the DLL's entry points and joins two class systems behind them: the DirectShow
 * templates in g_Templates and the ATL object map. A template counts as served once
 * SetTemplateCreator has given it a creator; until then class lookup and registration pass over
 * it. Lookup tries the templates first and then ATL, and unloading needs both to be idle.
 * Registration writes the templates, the ATL classes and then the type library, whose locale is
 * changed to neutral on the way by a small wrapper.
 */
#include "server/com_server.h"

#include <uuids.h>

#include <vector>

#include "server/class_registration.h"
#include "server/com_module.h"

namespace zrmm {

const CLSID CLSID_ASFMuxPropertyPage = {0xC8F79FF7, 0x2E6D, 0x4F8F, {0xA3, 0x8D, 0x81, 0xD2, 0xC0, 0xBD, 0x51, 0x12}};
const CLSID CLSID_zrmmDVDPlaylistParser = {0x001710B3, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};
const CLSID CLSID_NetworkProviderPropertyPage = {0xE2B7DF7D, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
const GUID MEDIASUBTYPE_zrmmDVDPlaylist = {0x2D614658, 0x5862, 0x42BB, {0xB8, 0xBA, 0x5B, 0x30, 0xCE, 0x10, 0x98, 0xD6}};

namespace {

const GUID kMpegAudio = {0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

const REGPINTYPES kParserInput = {&MEDIATYPE_Stream, &MEDIASUBTYPE_zrmmDVDPlaylist};
const REGPINTYPES kParserAudio = {&MEDIATYPE_Audio, &kMpegAudio};
const REGPINTYPES kParserVideo = {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO};

// After the name come the flags rendered, output, zero and many. The second one alone differs: it
// is FALSE for the input pin and TRUE for the two outputs.
const AMOVIESETUP_PIN kParserPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kParserInput},
    {const_cast<LPWSTR>(u"Audio"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kParserAudio},
    {const_cast<LPWSTR>(u"Video"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kParserVideo},
};

// The merit 0x600000 is DirectShow's MERIT_NORMAL, so the graph builder may pick the filter by
// itself. The 3 must match the number of entries in kParserPins.
const AMOVIESETUP_FILTER kParserSetup = {&CLSID_zrmmDVDPlaylistParser, u"Vorn DVD Playlist Parser", 0x600000, 3,
                                         kParserPins};

}  // namespace
}  // namespace zrmm

// The module's DirectShow classes; a creator is filled in by the file that builds the class.
CFactoryTemplate g_Templates[] = {
    {u"Vorn ASF Multiplexer Property Page", &zrmm::CLSID_ASFMuxPropertyPage, nullptr, nullptr, nullptr},
    {u"Vorn DVD Playlist Parser", &zrmm::CLSID_zrmmDVDPlaylistParser, nullptr, nullptr, &zrmm::kParserSetup},
    {u"Digital Capture Property Page", &zrmm::CLSID_NetworkProviderPropertyPage, nullptr, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace zrmm {
namespace {

// The copies serve registration only. Class factories need an address that lasts, so
// DllGetClassObject passes an element of the table itself.
std::vector<CFactoryTemplate> ServedTemplates() {
  std::vector<CFactoryTemplate> out;
  for (int i = 0; i < g_cTemplates; ++i)
    if (g_Templates[i].m_lpfnNew) out.push_back(g_Templates[i]);
  return out;
}

HMODULE ThisServer() { return _AtlModule.GetModuleInstance(); }

bool ServesPlaylistParser() {
  for (int i = 0; i < g_cTemplates; ++i)
    if (g_Templates[i].IsClassID(CLSID_zrmmDVDPlaylistParser)) return g_Templates[i].m_lpfnNew != nullptr;
  return false;
}

}  // namespace

// Returns false when the table has no template for clsid. Passing a null creator makes the
// template unserved again.
bool SetTemplateCreator(REFCLSID clsid, LPFNNewCOMObject creator) {
  for (int i = 0; i < g_cTemplates; ++i)
    if (g_Templates[i].IsClassID(clsid)) {
      g_Templates[i].m_lpfnNew = creator;
      return true;
    }
  return false;
}

}  // namespace zrmm

extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DllEntryPoint(hinst, reason, reserved);
    // The map is put in order before Init, so the module starts out with the class table's order.
    zrmm::OrderObjectMap();
    _AtlModule.Init(nullptr, hinst, &LIBID_ZRMMLib);
  } else if (reason == DLL_PROCESS_DETACH) {
    DllEntryPoint(hinst, reason, reserved);
    _AtlModule.DllMain(reason, reserved);
  }
  return TRUE;
}

extern "C" ZR_EXPORT(HRESULT, DllGetClassObject)(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The DirectShow templates first (a template's address must stay valid: the table itself).
  for (int i = 0; i < g_cTemplates; ++i)
    if (g_Templates[i].m_lpfnNew && g_Templates[i].IsClassID(rclsid)) {
      // One element is passed as a table of length 1, which confines the search to the template
      // already found.
      HRESULT hr = AMovieGetClassObject(&g_Templates[i], 1, rclsid, riid, ppv);
      // A failure here is not final: the output is cleared and the ATL module gets its turn with
      // the same class.
      if (SUCCEEDED(hr)) return hr;
      *ppv = nullptr;
      break;
    }
  HRESULT hr = _AtlModule.DllGetClassObject(rclsid, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

extern "C" ZR_EXPORT(HRESULT, DllCanUnloadNow)() {
  // Objects from the templates are counted by the DirectShow base classes and the others by the
  // ATL module, so both counts must be zero before the DLL may go.
  if (AMovieCanUnloadNow() != S_OK) return S_FALSE;
  return _AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

namespace {

// The type library is registered for the neutral locale (the library itself says US English).
class NeutralLocaleTypeLib final : public ITypeLib {
 public:
  // The pointer is borrowed without AddRef, so the caller must keep the inner library alive for as
  // long as the wrapper is used.
  explicit NeutralLocaleTypeLib(ITypeLib* inner) : inner_(inner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Other interfaces are refused and not passed on to the inner library, since a caller that got
    // one from there would see the original locale.
    if (riid == IID_IUnknown || riid == __uuidof(ITypeLib)) {
      *ppv = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The wrapper lives on the stack of RegisterTypeLibrary, so the counts are constants and Release
  // never deletes it.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(UINT) GetTypeInfoCount() override { return inner_->GetTypeInfoCount(); }
  STDMETHODIMP GetTypeInfo(UINT i, ITypeInfo** pp) override { return inner_->GetTypeInfo(i, pp); }
  STDMETHODIMP GetTypeInfoType(UINT i, TYPEKIND* k) override { return inner_->GetTypeInfoType(i, k); }
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID g, ITypeInfo** pp) override { return inner_->GetTypeInfoOfGuid(g, pp); }
  // Hands out a copy with the locale set to 0. The inner library's own structure stays unchanged
  // and is given back at once, so the caller's pointer depends on this wrapper alone.
  STDMETHODIMP GetLibAttr(TLIBATTR** pp) override {
    if (!pp) return E_INVALIDARG;
    TLIBATTR* a = nullptr;
    HRESULT hr = inner_->GetLibAttr(&a);
    if (FAILED(hr)) return hr;
    *pp = new TLIBATTR(*a);
    inner_->ReleaseTLibAttr(a);
    (*pp)->lcid = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeComp(ITypeComp** pp) override { return inner_->GetTypeComp(pp); }
  STDMETHODIMP GetDocumentation(INT i, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
    return inner_->GetDocumentation(i, name, doc, ctx, file);
  }
  STDMETHODIMP IsName(LPOLESTR n, ULONG h, BOOL* f) override { return inner_->IsName(n, h, f); }
  STDMETHODIMP FindName(LPOLESTR n, ULONG h, ITypeInfo** pp, MEMBERID* ids, USHORT* found) override {
    return inner_->FindName(n, h, pp, ids, found);
  }
  // Frees the copy made by GetLibAttr. Passing it to the inner library would be wrong, as that
  // never allocated it.
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* a) override { delete a; }

 private:
  ITypeLib* inner_;
};

HRESULT RegisterTypeLibrary() {
  CComPtr<ITypeLib> lib;
  HRESULT hr = _AtlModule.GetTypeLib(&lib);
  if (FAILED(hr)) return hr;
  // RegisterTypeLib takes the locale for its registry key from GetLibAttr, so going through the
  // wrapper files the library under 0 instead of 0x409.
  NeutralLocaleTypeLib neutral(lib);
  return RegisterTypeLib(&neutral, _AtlModule.GetModulePath().c_str(), nullptr);
}

}  // namespace

// The steps run in order and the first failure ends them with its code. The object map is sorted
// again first, which costs little and does not rely on what happened at load time.
extern "C" ZR_EXPORT(HRESULT, DllRegisterServer)() {
  return win32::RegisterInBatch([] {
    zrmm::OrderObjectMap();
    std::vector<CFactoryTemplate> served = zrmm::ServedTemplates();
    HRESULT hr = AMovieRegisterTemplates(zrmm::ThisServer(), served.data(), int(served.size()), TRUE);
    if (FAILED(hr)) return hr;
    // A .dvp file must not lead to a parser that is not there.
    if (zrmm::ServesPlaylistParser()) {
      hr = zrmm::RegisterDvpType();
      if (FAILED(hr)) return hr;
    }
    // FALSE keeps ATL from registering the type library as well; RegisterTypeLibrary does that
    // with the neutral locale.
    hr = _AtlModule.RegisterServer(FALSE);
    if (FAILED(hr)) return hr;
    return RegisterTypeLibrary();
  });
}

extern "C" ZR_EXPORT(HRESULT, DllUnregisterServer)() {
  return win32::RegisterInBatch([] {
    zrmm::OrderObjectMap();
    // The results of this call and of the template loop are not looked at, so one missing key does
    // not stop the rest from being removed.
    zrmm::UnregisterDvpType();
    // Every template's keys, served or not: they are the module's own.
    for (int i = 0; i < g_cTemplates; ++i) {
      // The filter entry is removed just for a template with a creator, matching what registration
      // wrote, while the class keys below are removed for each template.
      if (g_Templates[i].m_pAMovieSetup_Filter && g_Templates[i].m_lpfnNew)
        AMovieSetupRegisterFilter2(g_Templates[i].m_pAMovieSetup_Filter, nullptr, FALSE);
      AMovieSetupUnregisterServer(*g_Templates[i].m_ClsID);
    }
    HRESULT hr = _AtlModule.UnregisterServer(FALSE);
    if (FAILED(hr)) return hr;
    // Version 1.0 and locale 0 must match the numbers in TypeLibrary and the wrapper's locale, or
    // the key would not be found.
    hr = UnRegisterTypeLib(LIBID_ZRMMLib, 1, 0, 0, SYS_WIN32);
    // TYPE_E_REGISTRYACCESS counts as success, so unregistering a library whose keys are already
    // gone does not fail.
    return hr == TYPE_E_REGISTRYACCESS ? S_OK : hr;
  });
}
