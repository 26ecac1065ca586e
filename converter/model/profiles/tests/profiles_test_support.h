// The shared fixture of the profile tests: a registry of the suite's own with the library's COM
// server registered (a target format keeps its codec settings in library memory objects), COM,
// GDI+ for the pictures, and a temporary folder per test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <gdiplus.h>

#include <memory>

#include "engine/converters_cache.h"
#include "model/profiles/profiles_storage.h"
#include "zr_test.h"

namespace proftest {

class ProfilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = new zrtest::RegistryScope;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    library_ = LoadLibraryA(ZRMM17_PATH);
    ASSERT_NE(library_, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
  }
  static void TearDownTestSuite() {
    Gdiplus::GdiplusShutdown(gdiplus_);
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    CoUninitialize();
    delete registry_;
    registry_ = nullptr;
  }
  void SetUp() override { dir_ = std::make_unique<zrtest::TempDir>(); }
  void TearDown() override {
    ReleaseProfilesStorage();
    // The converters the target formats borrowed go while the library is loaded.
    CQVCONVConvertersCache::ReleaseInstance();
    dir_.reset();
  }

  std::string File(const char* name) const { return dir_->file(name); }

  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline HMODULE library_ = nullptr;
  static inline ULONG_PTR gdiplus_ = 0;
  std::unique_ptr<zrtest::TempDir> dir_;
};

}  // namespace proftest
