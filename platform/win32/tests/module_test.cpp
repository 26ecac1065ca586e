// Modules: loading, search, reference counts, exports, file names.
#include <windows.h>

#include <limits.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zr_test.h"

namespace {

// Follows the /proc/self/exe link to the absolute path of the running program. An empty string
// means realpath failed. The buffer has PATH_MAX bytes because realpath writes up to that many
// without being told a size.
std::string ProgramPath() {
  char buf[PATH_MAX];
  return realpath("/proc/self/exe", buf) ? buf : "";
}

// The text before the last slash, without the slash: "/opt/t/prog" gives "/opt/t". With no slash
// the search returns npos and the whole text comes back.
std::string Folder(const std::string& p) { return p.substr(0, p.find_last_of('/')); }

TEST(Modules, TheProgramIsAModuleToo) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), self);
  // A value below 2^31 survives a trip through a 32-bit integer, even a signed one.
  EXPECT_LT(reinterpret_cast<uintptr_t>(self), 0x80000000u);
  char path[PATH_MAX];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // The string is built from the returned length, not from the NUL, so a count that is off by one
  // shows up here.
  EXPECT_EQ(std::string(path, n), ProgramPath());
  EXPECT_EQ(GetModuleFileNameA(self, path, sizeof path), n);
  WCHAR wide[PATH_MAX];
  // UTF-16 units and UTF-8 bytes agree in number only while the program path is plain ASCII, which
  // this comparison relies on.
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, PATH_MAX), n);
  EXPECT_EQ(std::u16string(wide).size(), n);
  // Too small: cut and terminated, the buffer size returned.
  char small[8];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 8u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Eight bytes hold seven characters and the NUL, so the first seven characters of the path must
  // remain.
  EXPECT_EQ(std::string(small), ProgramPath().substr(0, 7));
  EXPECT_EQ(win32::ModulePath(nullptr), ProgramPath());
  // Code of the test program belongs to the program.
  EXPECT_EQ(win32::ThisModule(), self);
  EXPECT_TRUE(FreeLibrary(self));  // the program stays
  EXPECT_EQ(GetModuleHandleA(nullptr), self);
  EXPECT_TRUE(DisableThreadLibraryCalls(self));
}

TEST(Modules, BareNamesAreFoundBesideTheProgram) {
  // The platform library sits beside the test program.
  HMODULE a = LoadLibraryA("libzr_win32.so");
  ASSERT_NE(a, nullptr) << win32::LastModuleError();
  EXPECT_EQ(win32::ModulePath(a), Folder(ProgramPath()) + "/libzr_win32.so");
  // Windows-style names: no extension, ".dll", other case.
  EXPECT_EQ(LoadLibraryA("zr_win32"), a);
  EXPECT_EQ(LoadLibraryA("ZR_WIN32.DLL"), a);
  EXPECT_EQ(LoadLibraryW(u"libzr_win32.so"), a);
  // This is the fifth successful load of the same module. Each spelling has to lead to the one
  // handle instead of a second copy.
  EXPECT_EQ(LoadLibraryA(win32::ModulePath(a).c_str()), a);  // by its path
  EXPECT_EQ(GetModuleHandleA("libzr_win32.so"), a);
  EXPECT_EQ(GetModuleHandleA("ZR_WIN32.dll"), a);
  // Already part of the process: freeing never unloads it.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(FreeLibrary(a));
  // Five loads were followed by six frees, so one free had no load to match it, and the handle
  // must still be found.
  EXPECT_EQ(GetModuleHandleA("libzr_win32.so"), a);
  // Its functions are where the program calls them.
  EXPECT_EQ(win32::ModuleFromAddress(reinterpret_cast<const void*>(&GetTickCount)), a);
  HMODULE viaEx = nullptr;
  // With the FROM_ADDRESS flag the name argument is taken as an address inside the module, hence
  // the cast of a function pointer to a string type.
  EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&GetTickCount), &viaEx));
  EXPECT_EQ(viaEx, a);
  int onTheStack = 0;
  EXPECT_EQ(win32::ModuleFromAddress(&onTheStack), nullptr);
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&onTheStack),
                                  &viaEx));
  // viaEx still held the handle from the successful call, so the failing call has to clear it.
  EXPECT_EQ(viaEx, nullptr);
}

TEST(Modules, LoadedModulesAreCountedAndUnloadedWithTheLastReference) {
  // zlib is not part of the test program; dlopen's own search finds it.
  ASSERT_EQ(GetModuleHandleA("libz.so.1"), nullptr);
  // First reference. The load on the next lines takes a second one, while GetModuleHandleA takes
  // none, so exactly two frees are due below.
  HMODULE z = LoadLibraryA("libz.so.1");
  ASSERT_NE(z, nullptr) << win32::LastModuleError();
  EXPECT_EQ(LoadLibraryA("libz.so.1"), z);
  EXPECT_EQ(GetModuleHandleA("libz.so.1"), z);
  typedef const char* (*VersionFn)();
  auto version = reinterpret_cast<VersionFn>(GetProcAddress(z, "zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  // Only the module's own exports, not those of the libraries it uses.
  EXPECT_EQ(GetProcAddress(z, "malloc"), nullptr);
  // The C library is a dependency of zlib and dlsym on a handle searches dependencies too, so a
  // plain dlsym would find malloc. The lookup has to check which module owns the result.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(z, "no_such_function"), nullptr);
  // An ordinal is a small number in place of the name pointer. It has to be refused before
  // anything reads it as text.
  EXPECT_EQ(GetProcAddress(z, reinterpret_cast<LPCSTR>(uintptr_t(1))), nullptr);  // ordinals
  EXPECT_EQ(win32::ModuleFromAddress(reinterpret_cast<const void*>(version)), z);

  EXPECT_TRUE(FreeLibrary(z));
  EXPECT_EQ(GetModuleHandleA("libz.so.1"), z);
  EXPECT_TRUE(FreeLibrary(z));
  EXPECT_EQ(GetModuleHandleA("libz.so.1"), nullptr);
  // The second free unloaded the module, so z is now a stale value. This and the calls below must
  // report failure for it.
  EXPECT_FALSE(FreeLibrary(z));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(z, "zlibVersion"), nullptr);
  char path[PATH_MAX];
  EXPECT_EQ(GetModuleFileNameA(z, path, sizeof path), 0u);
}

TEST(Modules, FailuresSayWhy) {
  zrtest::TempDir temp;
  // Clears the code left by earlier calls, so the next check sees what this load has set.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("no-such-module-anywhere"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(win32::LastModuleError().empty());
  EXPECT_EQ(LoadLibraryA(temp.file("missing.so").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  std::string junk = temp.file("junk.so");
  std::ofstream(junk) << "this is not an object file";
  EXPECT_EQ(LoadLibraryA(junk.c_str()), nullptr);
  // The file exists but cannot be loaded, which gets a different code from a file that is missing.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  EXPECT_NE(win32::LastModuleError().find("junk.so"), std::string::npos) << win32::LastModuleError();
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA("no-such-module-anywhere"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(uintptr_t(0x7FFFFFF0))));
}

// Four threads load and free the same library 50 times each. The count can drop to zero at any
// moment, so real unloads run against loads from other threads.
TEST(Modules, LoadingFromSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        HMODULE z = LoadLibraryA("libz.so.1");
        // A failing ASSERT returns from the lambda only, so it ends this thread's loop and not the
        // test.
        ASSERT_NE(z, nullptr);
        EXPECT_NE(GetProcAddress(z, "zlibVersion"), nullptr);
        EXPECT_TRUE(FreeLibrary(z));
      }
    });
  for (auto& t : threads) t.join();
  // 200 loads and 200 frees cancel out, so one lost update of the count would leave the library
  // loaded or make a free fail.
  EXPECT_EQ(GetModuleHandleA("libz.so.1"), nullptr);
}

int providedAnswer() { return 42; }

TEST(Modules, ProvidedModulesAnswerByName) {
  win32::AddProvidedModuleExport("ZRPROVIDED.DLL", "Answer", reinterpret_cast<FARPROC>(&providedAnswer));
  // Two nulls would compare equal as well, so the load that follows is what proves the module
  // exists.
  EXPECT_EQ(GetModuleHandleA("zrprovided.dll"), GetModuleHandleA("ZRPROVIDED"));
  HMODULE m = LoadLibraryA("ZrProvided.dll");
  ASSERT_NE(m, nullptr);
  // Second reference to the module, matched by the two frees further down.
  EXPECT_EQ(LoadLibraryA("zrprovided"), m);
  using AnswerFn = int (*)();
  auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(m, "Answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(m, "Question"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  char path[PATH_MAX];
  EXPECT_GT(GetModuleFileNameA(m, path, sizeof path), 0u);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_NE(GetModuleHandleA("zrprovided.dll"), nullptr) << "provided modules stay";
  EXPECT_EQ(LoadLibraryA("./zrprovided.dll"), nullptr) << "a path names a file, not the provided module";

  // Marking the module absent hides it from both load and lookup. The name is given here without
  // extension and below with one, and both must reach the same module.
  win32::SetProvidedModuleAbsent("zrprovided", true);
  EXPECT_EQ(LoadLibraryA("ZRPROVIDED.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleA("zrprovided"), nullptr);
  win32::SetProvidedModuleAbsent("ZRPROVIDED.DLL", false);
  EXPECT_EQ(LoadLibraryA("zrprovided"), m) << "back again as the same module";
  // Gives back the reference taken by the load just above.
  FreeLibrary(m);
}

}  // namespace
