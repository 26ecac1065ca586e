// The library's own COM classes reached without registration, straight from its class table; and
// the registration a test suite needs for intelligent connect.
#pragma once

#include <gtest/gtest.h>
#include <olectl.h>
#include <streams.h>
#include <zr_sysfilters.h>

#include "zr_test.h"

namespace dshowtest {

inline HRESULT CreateSystemObject(REFCLSID clsid, REFIID riid, void** ppv) {
  IClassFactory* factory = nullptr;
  HRESULT hr = DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  return hr;
}

// For a whole test suite: a registry of its own, COM, the library's filters registered and the
// filter mapper served through COM (intelligent connect asks it there).
inline void RegisterForSuite(zrtest::RegistryScope*& reg, DWORD& mapperCookie) {
  reg = new zrtest::RegistryScope;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &mapperCookie));
  factory->Release();
}

// Undoes RegisterForSuite.
inline void UnregisterForSuite(zrtest::RegistryScope*& reg, DWORD& mapperCookie) {
  if (mapperCookie) CoRevokeClassObject(mapperCookie);
  mapperCookie = 0;
  RegisterSystemFilters(FALSE);
  CoUninitialize();
  delete reg;
  reg = nullptr;
}

// A fixture for each test: a registry of its own, COM, the library's filters registered and the
// filter mapper served through COM.
class RegisteredFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapper_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, mapper_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    if (mapper_) mapper_->Release();
    RegisterSystemFilters(FALSE);
    CoUninitialize();
  }
  zrtest::RegistryScope registry_;
  IClassFactory* mapper_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace dshowtest
