// zrmmGetErrorText and the error information the library's classes set.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <dshow.h>

#include <string>

#include "server/error_text.h"

namespace {

// Checks the text zrmmGetErrorText gives for DirectShow, system and unknown codes, its lookup by
// name at run time, and the error information a failing method leaves behind. Returned strings go
// through Take, which copies and frees the BSTR and turns null into an empty string, so a BSTR
// must not be used after that call.
std::u16string Take(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

TEST(ErrorText, DirectShowCodesGetTheRuntimesText) {
  WCHAR expected[MAX_ERROR_TEXT_LEN];
  ASSERT_GT(AMGetErrorTextW(VFW_E_NOT_FOUND, expected, MAX_ERROR_TEXT_LEN), 0u);
  EXPECT_EQ(u"ZRMM Error: " + std::u16string(expected), Take(zrmmGetErrorText(VFW_E_NOT_FOUND)));
}

// Win32 errors carried in an HRESULT read as the system says them (before: "Internal error").
TEST(ErrorText, SystemCodesGetTheSystemsText) {
  // The low 16 bits carry the Win32 code: 0x80070070 holds 0x70, which is 112, disk full.
  const struct {
    HRESULT hr;
    const char16_t* text;
  } cases[] = {
      {HRESULT(0x80070002), u"ZRMM Error: The file could not be found."},
      {HRESULT(0x80070070), u"ZRMM Error: There is not enough space left on the disk."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Take(zrmmGetErrorText(c.hr)));
}

TEST(ErrorText, UnknownCodesAreShownByNumber) {
  EXPECT_EQ(u"ZRMM Error: Internal error 0x80050013", Take(zrmmGetErrorText(HRESULT(0x80050013))));
  // Short values are padded to eight uppercase hex digits, and a code without the failure bit
  // still gets the error wording.
  EXPECT_EQ(u"ZRMM Error: Internal error 0x0000ABCD", Take(zrmmGetErrorText(0xABCD)));
}

TEST(ErrorText, ExportedByName) {
  // A null name opens the main program itself, so the lookup needs the symbol exported dynamically
  // and unmangled.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(nullptr, self);
  EXPECT_NE(nullptr, dlsym(self, "zrmmGetErrorText"));
  dlclose(self);
}

DEFINE_GUID(CLSID_Probe, 0x00171099, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(IID_IProbe, 0x0017109A, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// A small object of the library's kind: its failing method reports through CzrmmError.
class Probe : public CzrmmError<CLSID_Probe, IID_IProbe> {
 public:
  HRESULT GetValue(LONG* out) {
    if (!out) return Error(E_POINTER);
    *out = 1;
    return S_OK;
  }
};

TEST(ErrorText, FailingMethodSetsTheErrorInformation) {
  // Error information is kept per thread; clearing it stops a leftover object from satisfying the
  // check below.
  SetErrorInfo(0, nullptr);
  Probe probe;
  EXPECT_EQ(E_POINTER, probe.GetValue(nullptr));
  IErrorInfo* info = nullptr;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  ASSERT_NE(nullptr, info);
  GUID iid;
  EXPECT_EQ(S_OK, info->GetGUID(&iid));
  EXPECT_EQ(IID_IProbe, iid);
  BSTR description = nullptr;
  EXPECT_EQ(S_OK, info->GetDescription(&description));
  EXPECT_EQ(Take(zrmmGetErrorText(E_POINTER)), Take(description));
  // Starts nonzero so that the final zero shows GetHelpContext wrote it.
  DWORD context = 1;
  EXPECT_EQ(S_OK, info->GetHelpContext(&context));
  EXPECT_EQ(0u, context);
  info->Release();
}

}  // namespace
