// LoadLibrary and FreeLibrary call the module's DllMain (with the test server module).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "adder.h"
#include "zr_test.h"

namespace {

// Reopens the file on each call, so it sees lines added since the last one. A file that does not
// exist gives an empty vector, not an error.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The handle as decimal text, in the form that follows "attach " and "detach " in the log.
std::string Value(HMODULE h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }

TEST(DllMain, AttachOnFirstLoadDetachOnLastFree) {
  zrtest::TempDir temp;
  std::string log = temp.file("log");
  zrtest::EnvVarScope env(ZRTEST_DLLMAIN_LOG, log.c_str());

  HMODULE a = LoadLibraryA(ZR_ADDER_MODULE_PATH);
  ASSERT_NE(a, nullptr) << win32::LastModuleError();
  HMODULE b = LoadLibraryA(ZR_ADDER_MODULE_PATH);
  EXPECT_EQ(a, b);
  // The second load only added a reference, so there is still a single line.
  EXPECT_EQ(Lines(log), std::vector<std::string>{"attach " + Value(a)});
  // The module finds itself.
  char path[4096];
  ASSERT_GT(GetModuleFileNameA(a, path, sizeof path), 0u);
  char real[4096];
  // The module reports its resolved path, so the build path goes through realpath before the
  // comparison.
  ASSERT_NE(realpath(ZR_ADDER_MODULE_PATH, real), nullptr);
  EXPECT_STREQ(path, real);
  EXPECT_NE(GetProcAddress(a, "DllGetClassObject"), nullptr);
  EXPECT_EQ(GetModuleHandleA("libzrtest_adder.so"), a);

  EXPECT_TRUE(FreeLibrary(a));
  // One of the two references remains, so no detach has been logged yet.
  EXPECT_EQ(Lines(log).size(), 1u);
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"attach " + Value(a), "detach " + Value(a)}));
  // The handle is gone with the last reference.
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetModuleFileNameA(a, path, sizeof path), 0u);

  // Loading it again attaches it again.
  HMODULE c = LoadLibraryA(ZR_ADDER_MODULE_PATH);
  ASSERT_NE(c, nullptr);
  // The log now holds attach, detach, attach; the last free adds a fourth line. The new handle may
  // differ from the old one, hence Value(c).
  auto lines = Lines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "attach " + Value(c));
  EXPECT_TRUE(FreeLibrary(c));
  EXPECT_EQ(Lines(log).size(), 4u);
}

TEST(DllMain, ARefusedAttachFailsTheLoad) {
  zrtest::TempDir temp;
  std::string log = temp.file("log");
  zrtest::EnvVarScope env(ZRTEST_DLLMAIN_LOG, log.c_str());
  {
    // The inner scope confines the refusal to this load; the load after it must succeed in the
    // same process.
    zrtest::EnvVarScope fail(ZRTEST_DLLMAIN_FAIL, "1");
    EXPECT_EQ(LoadLibraryA(ZR_ADDER_MODULE_PATH), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 7), "attach ");
    // The failed load returned no handle, so its value is taken from the attach line, after the
    // seven characters of "attach ".
    EXPECT_EQ(lines[1], "detach " + lines[0].substr(7));
  }
  HMODULE h = LoadLibraryA(ZR_ADDER_MODULE_PATH);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(DllMain, LoadsWithoutInitialisationSkipIt) {
  zrtest::TempDir temp;
  std::string log = temp.file("log");
  zrtest::EnvVarScope env(ZRTEST_DLLMAIN_LOG, log.c_str());
  HMODULE h = LoadLibraryExA(ZR_ADDER_MODULE_PATH, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Lines(log).empty());
  EXPECT_TRUE(FreeLibrary(h));
  // A module that was never attached must not be told to detach either.
  EXPECT_TRUE(Lines(log).empty());
}

}  // namespace
