// The video-processor module: its classes, and their registration in the video-processor
// category (device moniker "@device:sw:{category}\{class id}") with merit and pins.
#include <dshow.h>
#include <streams.h>

#include "processors.h"
#include "zmvproc.h"

namespace {

const AMOVIESETUP_MEDIATYPE kVideo = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kVideo},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kVideo},
};

// Never picked by intelligent connect: a processor goes into a graph only when asked for.
constexpr DWORD kMerit = MERIT_DO_NOT_USE;

const AMOVIESETUP_FILTER kResize = {&CLSID_ZMVResize, u"Vorn Video Resize", kMerit, 2, kPins};
const AMOVIESETUP_FILTER kCrop = {&CLSID_ZMVCrop, u"Vorn Video Crop", kMerit, 2, kPins};
const AMOVIESETUP_FILTER kDeinterlace = {&CLSID_ZMVDeinterlace, u"Vorn Video Deinterlace", kMerit, 2, kPins};
const AMOVIESETUP_FILTER kFrameRate = {&CLSID_ZMVFrameRateCtrl, u"Vorn Frame Rate Controller", kMerit, 2, kPins};
const AMOVIESETUP_FILTER* const kSetups[] = {&kResize, &kCrop, &kDeinterlace, &kFrameRate};

// The filter mapper through COM, or from the DirectShow runtime when it is loaded but not
// registered (a program that links it).
HRESULT Mapper(IFilterMapper2** out) {
  HRESULT hr =
      CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, reinterpret_cast<void**>(out));
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  HMODULE runtime = GetModuleHandleW(u"zr_dshow");
  auto get = runtime ? reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(runtime, "DllGetClassObject")) : nullptr;
  IClassFactory* factory = nullptr;
  if (!get || FAILED(get(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return hr;
  hr = factory->CreateInstance(nullptr, IID_IFilterMapper2, reinterpret_cast<void**>(out));
  factory->Release();
  return hr;
}

HRESULT RegisterInCategory(BOOL reg) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = Mapper(&mapper);
  if (SUCCEEDED(hr) && reg)
    hr = mapper->CreateCategory(CLSID_ZMVProcessorCategory, MERIT_DO_NOT_USE, u"Vorn Video Processors");
  for (const AMOVIESETUP_FILTER* f : kSetups) {
    if (FAILED(hr)) break;
    if (reg) {
      REGFILTER2 rf2{};
      rf2.dwVersion = 1;
      rf2.dwMerit = f->dwMerit;
      rf2.cPins = f->nPins;
      rf2.rgPins = f->lpPin;
      hr = mapper->RegisterFilter(*f->clsID, f->strName, nullptr, &CLSID_ZMVProcessorCategory, nullptr, &rf2);
    } else {
      hr = mapper->UnregisterFilter(&CLSID_ZMVProcessorCategory, nullptr, *f->clsID);
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
    }
  }
  if (mapper) mapper->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

}  // namespace

// The COM servers only: the filters go into the processor category, not the DirectShow one.
CFactoryTemplate g_Templates[] = {
    {u"Vorn Video Resize", &CLSID_ZMVResize, zmv::CreateResize, nullptr, nullptr},
    {u"Vorn Video Crop", &CLSID_ZMVCrop, zmv::CreateCrop, nullptr, nullptr},
    {u"Vorn Video Deinterlace", &CLSID_ZMVDeinterlace, zmv::CreateDeinterlace, nullptr, nullptr},
    {u"Vorn Frame Rate Controller", &CLSID_ZMVFrameRateCtrl, zmv::CreateFrameRateCtrl, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return win32::RegisterInBatch([] {
    HRESULT hr = AMovieRegisterTemplates(win32::ThisModule(), g_Templates, g_cTemplates, TRUE);
    return FAILED(hr) ? hr : RegisterInCategory(TRUE);
  });
}

STDAPI DllUnregisterServer() {
  return win32::RegisterInBatch([] {
    HRESULT hr = RegisterInCategory(FALSE);
    HRESULT servers = AMovieRegisterTemplates(win32::ThisModule(), g_Templates, g_cTemplates, FALSE);
    return FAILED(hr) ? hr : servers;
  });
}
