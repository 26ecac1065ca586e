// Registration of filter modules: COM server keys and filter registrations with the mapper.
#include <dshow.h>
#include <streams.h>

#include "registry_util.h"

// Writes the registry entries through which COM finds a module's classes, and enters the module's
// filters with the filter mapper. AMovieRegisterTemplates runs the whole from a table of
// templates: it writes server keys first and mapper entries second, and removes them in the
// opposite order. The mapper functions share CreateMapper and join a COM apartment for the length
// of the call when they have to get a mapper themselves. Removing something that is not there
// counts as success, so unregistering can be repeated.
HRESULT WINAPI AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                         LPCWSTR szThreadingModel, LPCWSTR szServerType) {
  if (!szFileName || !szServerType) return E_POINTER;
  std::u16string path = u"CLSID\\" + zrdshow::GuidText(clsServer);
  zrdshow::RegKey cls;
  LONG err = cls.Create(HKEY_CLASSES_ROOT, path);
  // A null description still writes the key's default value, as an empty string.
  if (err == ERROR_SUCCESS) err = cls.WriteString(nullptr, szDescription ? szDescription : u"");
  if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
  zrdshow::RegKey server;
  // The server type names a subkey of the class key, such as InprocServer32, and the module's file
  // name becomes that subkey's default value.
  err = server.Create(HKEY_CLASSES_ROOT, path + u"\\" + szServerType);
  if (err == ERROR_SUCCESS) err = server.WriteString(nullptr, szFileName);
  // ThreadingModel is optional: with a null model the value is not written at all.
  if (err == ERROR_SUCCESS && szThreadingModel) err = server.WriteString(u"ThreadingModel", szThreadingModel);
  return zrdshow::RegResult(err);
}

// Deletes the class key with everything below it, so the server type need not be given. A key that
// is already missing gives S_OK.
HRESULT WINAPI AMovieSetupUnregisterServer(CLSID clsServer) {
  std::u16string path = u"CLSID\\" + zrdshow::GuidText(clsServer);
  LONG err = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  return err == ERROR_FILE_NOT_FOUND ? S_OK : zrdshow::RegResult(err);
}

namespace {

// The filter mapper through COM; when COM does not know the class, from the DirectShow runtime's
// class server if the runtime is in the process all the same (a program linking it).
HRESULT CreateMapper(IFilterMapper2** mapper) {
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(mapper));
  // Success and every failure but an unregistered class go back unchanged; only
  // REGDB_E_CLASSNOTREG leads on to the runtime's class object.
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  // GetModuleHandleW finds the runtime only if it is already loaded and takes no reference on it.
  HMODULE runtime = GetModuleHandleW(u"zr_dshow");
  auto getClassObject =
      runtime ? reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(runtime, "DllGetClassObject")) : nullptr;
  IClassFactory* factory = nullptr;
  // If there is no entry point or no factory, hr still holds REGDB_E_CLASSNOTREG from the first
  // attempt, and the caller gets that.
  if (!getClassObject ||
      FAILED(getClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return hr;
  hr = factory->CreateInstance(nullptr, IID_IFilterMapper2, reinterpret_cast<void**>(mapper));
  factory->Release();
  return hr;
}

}  // namespace

HRESULT WINAPI AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                          BOOL bRegister) {
  if (!psetupdata || !psetupdata->clsID) return E_POINTER;
  IFilterMapper2* mapper = pIFM2;
  // Without a mapper of the caller's, the runtime's; a caller outside any apartment joins one for
  // the moment.
  HRESULT init = E_FAIL;
  if (mapper) {
    // This reference balances the Release at the end, which therefore serves a caller's mapper and
    // a created one alike.
    mapper->AddRef();
  } else {
    // On a thread already in a single-threaded apartment this fails and the work goes on in that
    // apartment. init remembers the outcome, because only a successful call, S_FALSE included, may
    // be matched by CoUninitialize.
    init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) {
      if (SUCCEEDED(init)) CoUninitialize();
      return hr;
    }
  }
  HRESULT hr;
  if (bRegister) {
    REGFILTER2 rf2{};
    // The version tells the mapper which half of the union to read: 1 means cPins and rgPins, 2
    // means cPins2 and rgPins2.
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    hr = mapper->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr, &CLSID_LegacyAmFilterCategory,
                                nullptr, &rf2);
  } else {
    hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *psetupdata->clsID);
    // Not registered is as good as removed.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
  }
  // The mapper has to be released before CoUninitialize, while COM is still up on this thread.
  mapper->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

// Does the same work as AMovieSetupRegisterFilter2, but with the newer pin description, a category
// and instance name of the caller's choice, and a mapper it always gets for itself.
HRESULT WINAPI AMovieSetupRegisterFilterIn(REFCLSID clsid, LPCWSTR name, DWORD merit, ULONG nPins,
                                           const REGFILTERPINS2* pins, REFCLSID category, LPCWSTR instance,
                                           BOOL bRegister) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CreateMapper(&mapper);
  if (SUCCEEDED(hr)) {
    if (bRegister) {
      REGFILTER2 rf2{};
      rf2.dwVersion = 2;
      rf2.dwMerit = merit;
      rf2.cPins2 = nPins;
      rf2.rgPins2 = pins;
      hr = mapper->RegisterFilter(clsid, name, nullptr, &category, instance, &rf2);
    } else {
      hr = mapper->UnregisterFilter(&category, instance, clsid);
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
    }
    mapper->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

HRESULT AMovieRegisterTemplates(HMODULE hModule, const CFactoryTemplate* templates, int count, BOOL bRegister) {
  char16_t path[4096];
  DWORD n = GetModuleFileNameW(hModule, path, 4096);
  // On a cut-off path GetModuleFileNameW returns the buffer size, so 4096 is a failure and 4095
  // characters is the longest path accepted.
  if (n == 0 || n >= 4096) return E_FAIL;
  return win32::RegisterInBatch([&] {
    HRESULT hr = S_OK;
    if (bRegister) {
      // Both loops test hr, so the first failure ends the registration and no mapper entry is
      // attempted after a failed server key.
      for (int i = 0; i < count && SUCCEEDED(hr); ++i)
        hr = AMovieSetupRegisterServer(*templates[i].m_ClsID, templates[i].m_Name, path, u"Both", u"InprocServer32");
      for (int i = 0; i < count && SUCCEEDED(hr); ++i)
        if (templates[i].m_pAMovieSetup_Filter)
          hr = AMovieSetupRegisterFilter2(templates[i].m_pAMovieSetup_Filter, nullptr, TRUE);
    } else {
      // Mapper entries go while the server keys still exist; a failure here leaves the keys in
      // place.
      for (int i = 0; i < count && SUCCEEDED(hr); ++i)
        if (templates[i].m_pAMovieSetup_Filter)
          hr = AMovieSetupRegisterFilter2(templates[i].m_pAMovieSetup_Filter, nullptr, FALSE);
      for (int i = 0; i < count && SUCCEEDED(hr); ++i) hr = AMovieSetupUnregisterServer(*templates[i].m_ClsID);
    }
    return hr;
  });
}
