// The library's own COM classes reached without registration: straight from its class table.
#pragma once

#include <olectl.h>
#include <streams.h>

namespace dshowtest {

inline HRESULT CreateSystemObject(REFCLSID clsid, REFIID riid, void** ppv) {
  IClassFactory* factory = nullptr;
  HRESULT hr = DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  return hr;
}

}  // namespace dshowtest
