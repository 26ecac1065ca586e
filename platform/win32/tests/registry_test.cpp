/*
 * Exercises the registry calls, narrow and wide, against a folder of text hives that each test
 * gets through its fixture, and checks answers, handle counts and the hive text itself. Values are
 * usually set through a key handle, read back from memory, and then read again after
 * RegistryResetCache so that the file alone must supply them. Tests about sharing fork a child
 * that changes or locks the same folder, and pipes or exit codes fix the order of the two
 * processes. The last part covers batches, where changes stay in memory until the outermost End
 * saves each changed hive.
 */
#include <windows.h>
#include <shlwapi.h>
#include <winreg.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zr_test.h"

namespace {

// Binary mode keeps line ends and odd bytes as they are, so results can be compared byte for byte.
// A file that cannot be opened gives an empty text, which then fails the comparison instead of
// throwing.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file. The folder must exist already, since ofstream makes none. The stream
// closes on return, so a registry call right after this sees the full text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Takes ints because a braced list of BYTE would refuse signed or too large values as narrowing,
// while here each number is cut to its low eight bits.
std::vector<BYTE> Bytes(std::initializer_list<int> b) {
  std::vector<BYTE> v;
  for (int x : b) v.push_back(static_cast<BYTE>(x));
  return v;
}

// Low byte first, the order wide text has in memory here: U+20AC becomes AC 20. A terminator is
// part of the result just when the view spans it, so callers count it into the view's length.
std::vector<BYTE> Utf16Bytes(std::u16string_view s) {
  std::vector<BYTE> v;
  for (char16_t c : s) {
    v.push_back(static_cast<BYTE>(c & 0xFF));
    v.push_back(static_cast<BYTE>(c >> 8));
  }
  return v;
}

// Opens the key if it is there already, so tests also use this to get a second handle. The caller
// owns the handle and must close it. A failure is reported with the path but does not end the
// test, since a function with a result cannot use ASSERT.
HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &k, nullptr), ERROR_SUCCESS) << path;
  return k;
}

// Runs fn in a child process and answers its pid.
pid_t Spawn(const std::function<void()>& fn) {
  // The child starts with a copy of this process's memory, open handles and cached hives included.
  // That is what makes the sharing tests meaningful: each side holds its own cache and learns of
  // the other's changes through the files.
  pid_t pid = fork();
  if (pid == 0) {
    fn();
    // _exit skips destructors of static objects and the rest of the test run, which belong to the
    // parent. A child that gets here answers 0; the functions passed in call _exit with small
    // numbers to tell which step failed.
    _exit(0);
  }
  return pid;
}

// Exit codes lie between 0 and 255, so -1 for a child ended by a signal cannot be mistaken for
// one, and a comparison with 0 fails for both kinds of trouble.
int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test its own registry folder and checks that it closes what it opens. TearDown runs
// after the test body's locals are gone but before the members are destroyed, so handles must be
// closed inside the body.
class Registry : public ::testing::Test {
 protected:
  zrtest::RegistryScope reg;
  // Declared after reg, so it is counted once the scope is set up. Swapping the two would count
  // handles before that set-up.
  size_t handlesAtStart = win32::HandleCount();
  void TearDown() override { EXPECT_EQ(win32::HandleCount(), handlesAtStart) << "a key handle was left open"; }
  // Builds the path without touching the disk, so it also serves to place a hive by hand or to
  // check that one exists. The name is the predefined key's, such as HKEY_CURRENT_USER.
  std::string Hive(const char* name) const { return reg.dir() + "/" + name + ".reg"; }
};

// ---- values ----

struct TypedCase {
  const char* name;
  // A plain number, since a type without a REG_ name, such as 0x1234, must be kept as well.
  DWORD type;
  // The bytes as they lie in memory: 2A 00 00 80 for a REG_DWORD is 0x8000002A.
  std::vector<BYTE> data;
};

// Data must come back with the same type and length even when the two do not fit together, such as
// three bytes stored as a REG_DWORD, or no bytes at all.
TEST_F(Registry, EveryTypeRoundTripsThroughBothWidthsAndTheFile) {
  const std::vector<TypedCase> cases = {
      {"none", REG_NONE, Bytes({1, 2})},
      {"none-empty", REG_NONE, {}},
      {"binary", REG_BINARY, Bytes({0, 0xFF, 0x10, 0x0A})},
      {"dword", REG_DWORD, Bytes({0x2A, 0, 0, 0x80})},
      {"dword_be", REG_DWORD_BIG_ENDIAN, Bytes({0x12, 0x34, 0x56, 0x78})},
      {"qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 0x88})},
      {"odd-dword", REG_DWORD, Bytes({1, 2, 3})},
      {"unknown-type", 0x1234, Bytes({9})},
  };
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Types");
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueExA(k, c.name, 0, c.type, c.data.data(), (DWORD)c.data.size()), ERROR_SUCCESS) << c.name;
  RegCloseKey(k);

  // The first pass may be answered from memory. The second starts with an empty cache, so a type
  // or length lost in the text form shows up there.
  for (int pass = 0; pass < 2; ++pass) {
    // Second pass: from the file alone.
    if (pass == 1) win32::RegistryResetCache();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Types", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (const auto& c : cases) {
      BYTE buf[64] = {};
      // 99 is the type of none of the cases. Starting from 0 would hide a call that leaves the
      // type unset, because REG_NONE is 0.
      DWORD type = 99, size = sizeof buf;
      ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS) << c.name;
      EXPECT_EQ(type, c.type) << c.name;
      EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.data) << c.name;
      // Non-text data is the same through the wide function.
      std::u16string wname(c.name, c.name + strlen(c.name));
      // The narrow query wrote the data's length here, so the full capacity must be put back or
      // the next call would see a buffer of just that length.
      size = sizeof buf;
      ASSERT_EQ(RegQueryValueExW(k, (LPCWSTR)wname.c_str(), nullptr, &type, buf, &size), ERROR_SUCCESS);
      EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.data) << c.name;
    }
    RegCloseKey(k);
  }
}

// Text is written through one width and read through the other, so characters beyond ASCII, the
// terminators and the byte counts must all be converted.
TEST_F(Registry, TextsConvertBetweenUtf8AndUtf16) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Texts");
  // The literal is split before the e because a hex escape takes all hex digits that follow, and
  // "\x9Fe" would be read as one number. The array has 12 bytes: 11 for the seven characters and
  // one terminator.
  const char utf8[] = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";  // "Grüße €"
  ASSERT_EQ(RegSetValueExA(k, "a", 0, REG_SZ, (const BYTE*)utf8, sizeof utf8), ERROR_SUCCESS);
  const char16_t wide[] = u"Gr\u00FC\u00DFe \u20AC";
  ASSERT_EQ(RegSetValueExW(k, u"w", 0, REG_EXPAND_SZ, (const BYTE*)wide, sizeof wide), ERROR_SUCCESS);
  const char multi[] = "one\0two\0";  // with the array's own zero: the final terminator
  ASSERT_EQ(RegSetValueExA(k, "m", 0, REG_MULTI_SZ, (const BYTE*)multi, sizeof multi), ERROR_SUCCESS);

  BYTE buf[64];
  DWORD type, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"a", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // Eight units are the seven characters and the terminator, so 16 bytes are expected for the 12
  // that were stored through the narrow call.
  EXPECT_EQ(std::vector<BYTE>(buf, buf + size), Utf16Bytes(std::u16string_view(wide, 8)));
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "w", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
  EXPECT_EQ(size, sizeof utf8);
  // Built with an explicit length so that the final zero is compared too; a string made from the
  // pointer alone would stop before it.
  EXPECT_EQ(std::string((char*)buf, size), std::string(utf8, sizeof utf8));
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"m", nullptr, &type, buf, &size), ERROR_SUCCESS);
  // Nine units: "one", zero, "two", zero and the zero that ends the list. The explicit length is
  // needed because the text has zeros inside.
  EXPECT_EQ(std::vector<BYTE>(buf, buf + size), Utf16Bytes(std::u16string_view(u"one\0two\0\0", 9)));
  RegCloseKey(k);
}

// The size variable goes in as the buffer's capacity and comes out as the data's length, also when
// the buffer is missing or too small. It is therefore set anew before each call that has a buffer.
TEST_F(Registry, SizeQueriesAndMoreData) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Sizes");
  ASSERT_EQ(RegSetValueExA(k, "s", 0, REG_SZ, (const BYTE*)"hello", 6), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "bare", 0, REG_SZ, (const BYTE*)"abc", 3), ERROR_SUCCESS);  // no terminator

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "s", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(RegQueryValueExA(k, "s", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS) << "existence check";

  // Three bytes cannot hold the six of "hello" with its terminator. The call must fail and still
  // report 6, so that a caller can allocate and ask again.
  char small[3] = {'x', 'x', 'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(k, "s", nullptr, &type, (BYTE*)small, &size), (LSTATUS)ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  char exact[6];
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueExA(k, "s", nullptr, &type, (BYTE*)exact, &size), ERROR_SUCCESS);
  EXPECT_STREQ(exact, "hello");
  // A buffer without a size is refused because the call could not know its capacity. Leaving out
  // both, as in the existence check above, is allowed.
  EXPECT_EQ(RegQueryValueExA(k, "s", nullptr, &type, (BYTE*)exact, nullptr), (LSTATUS)ERROR_INVALID_PARAMETER);

  // Data stored without terminator: the size is the stored one; a zero is added when there is room.
  char room[8];
  // Filled with x so that the zero after "abc" must come from the call. Without it the text
  // comparison would run on into the x bytes.
  memset(room, 'x', sizeof room);
  size = sizeof room;
  EXPECT_EQ(RegQueryValueExA(k, "bare", nullptr, &type, (BYTE*)room, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(room, "abc");
  // Exactly as large as the stored data. The call succeeds with no zero added, so a caller of
  // RegQueryValueEx cannot count on a terminator; the next test shows that RegGetValue adds one.
  char tight[3];
  size = sizeof tight;
  EXPECT_EQ(RegQueryValueExA(k, "bare", nullptr, &type, (BYTE*)tight, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);

  // The wide size counts UTF-16 bytes.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"s", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // Six UTF-16 units, the terminator included, at two bytes each.
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(RegQueryValueExA(k, "missing", nullptr, nullptr, nullptr, &size), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

// RegGetValue differs from RegQueryValueEx in three ways checked here: the flags limit which types
// are accepted, texts always end in a zero that is counted in the size, and expandable texts have
// their variables replaced.
TEST_F(Registry, GetValueRestrictsTypesAndTerminatesTexts) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Get");
  DWORD dw = 7;
  RegSetValueExA(k, "dw", 0, REG_DWORD, (const BYTE*)&dw, 4);
  RegSetValueExA(k, "bin4", 0, REG_BINARY, (const BYTE*)&dw, 4);
  RegSetValueExA(k, "bin3", 0, REG_BINARY, (const BYTE*)&dw, 3);
  RegSetValueExA(k, "bare", 0, REG_SZ, (const BYTE*)"abc", 3);
  const char exp[] = "%ZR_TEST_VAR%/x %NOT_SET_ZR%";
  RegSetValueExA(k, "exp", 0, REG_EXPAND_SZ, (const BYTE*)exp, sizeof exp);
  RegSetValueExA(k, "multi", 0, REG_MULTI_SZ, (const BYTE*)"a\0b", 3);
  zrtest::EnvVarScope var("ZR_TEST_VAR", "/opt/zr");
  // A variable that is not set must stay in the text with its percent signs, so the process must
  // not have inherited this one from outside.
  unsetenv("NOT_SET_ZR");

  DWORD out = 0, size = sizeof out, type = 0;
  EXPECT_EQ(RegGetValueA(k, nullptr, "dw", RRF_RT_REG_DWORD, &type, &out, &size), ERROR_SUCCESS);
  EXPECT_EQ(out, 7u);
  size = sizeof out;
  // RRF_RT_DWORD accepts REG_BINARY as well as REG_DWORD, but with four bytes of data. The type
  // reported is still the stored one. The three bytes of "bin3" are refused further down as an
  // unsupported type.
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Get", "bin4", RRF_RT_DWORD, &type, &out, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_BINARY);
  size = sizeof out;
  EXPECT_EQ(RegGetValueA(k, nullptr, "bin3", RRF_RT_DWORD, &type, &out, &size), (LSTATUS)ERROR_UNSUPPORTED_TYPE);
  char text[64];
  // Gives the buffer a known non-zero content, so that the zero found after the failed call proves
  // that RRF_ZEROONFAILURE wrote it.
  memset(text, 'x', sizeof text);
  size = sizeof text;
  EXPECT_EQ(RegGetValueA(k, nullptr, "dw", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, &type, text, &size),
            (LSTATUS)ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(text[0], 0) << "RRF_ZEROONFAILURE clears the buffer";

  size = 0;
  EXPECT_EQ(RegGetValueA(k, nullptr, "bare", RRF_RT_REG_SZ, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u) << "the terminator is counted";
  size = sizeof text;
  EXPECT_EQ(RegGetValueA(k, nullptr, "bare", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "abc");

  size = sizeof text;
  // Asking for REG_SZ accepts a REG_EXPAND_SZ value, because expansion turns it into plain text;
  // the type is reported as REG_SZ to match.
  EXPECT_EQ(RegGetValueA(k, nullptr, "exp", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_STREQ(text, "/opt/zr/x %NOT_SET_ZR%");
  size = sizeof text;
  EXPECT_EQ(RegGetValueA(k, nullptr, "exp", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "%ZR_TEST_VAR%/x %NOT_SET_ZR%");
  // Without RRF_NOEXPAND the result would be expanded text, which is no longer REG_EXPAND_SZ, so
  // asking for that type alone contradicts itself and is refused.
  EXPECT_EQ(RegGetValueA(k, nullptr, "exp", RRF_RT_REG_EXPAND_SZ, &type, text, &size), (LSTATUS)ERROR_INVALID_PARAMETER);

  char16_t wtext[8];
  size = sizeof wtext;
  EXPECT_EQ(RegGetValueW(k, nullptr, u"multi", RRF_RT_REG_MULTI_SZ, &type, wtext, &size), ERROR_SUCCESS);
  // Stored are three bytes, "a", zero and "b". The result needs a zero after "b" and another to
  // end the list, which makes five units or 10 bytes.
  EXPECT_EQ(size, 10u) << "both terminators added";
  EXPECT_EQ(std::u16string(wtext, 5), std::u16string(u"a\0b\0\0", 5));
  // Even a buffer that is far too small must learn the full size, with both added terminators, and
  // not the stored length.
  size = 2;
  EXPECT_EQ(RegGetValueW(k, nullptr, u"multi", RRF_RT_ANY, &type, wtext, &size), (LSTATUS)ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(RegGetValueA(k, nullptr, "none", RRF_RT_ANY, &type, nullptr, nullptr), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(Registry, DefaultValuesOfTheOldCalls) {
  // The set call makes the missing keys of the path, and CLSID\{X} is used below as such a key in
  // between. A length of 0 is passed, yet the whole text is stored, so its end is found by its
  // terminator.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", REG_SZ, "/lib/x.so", 0), ERROR_SUCCESS);
  char buf[64];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "/lib/x.so");
  // Nine characters and the terminator. The old query counts the terminator, which is also why an
  // empty text has size 1 below.
  EXPECT_EQ(size, 10);
  // A key without default value gives an empty text.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{X}", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(size, 1);
  size = 3;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", buf, &size), (LSTATUS)ERROR_MORE_DATA);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{Y}", buf, &size), (LSTATUS)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "x", REG_DWORD, "1", 0), (LSTATUS)ERROR_INVALID_PARAMETER);

  // The default value is the value with the empty (or null) name.
  HKEY k;
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", &k), ERROR_SUCCESS);
  DWORD dsize = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, nullptr, (BYTE*)buf, &dsize), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "/lib/x.so");
  dsize = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, "", nullptr, nullptr, (BYTE*)buf, &dsize), ERROR_SUCCESS);
  RegCloseKey(k);
}

// ---- keys ----

TEST_F(Registry, KeysCompareWithoutCaseAndKeepTheirCase) {
  HKEY a = Create(HKEY_CURRENT_USER, "Software\\Qeva Solutions, Inc.\\\xC3\x84rger");  // Ärger
  DWORD v = 5;
  RegSetValueExA(a, "MixedCase", 0, REG_DWORD, (const BYTE*)&v, 4);
  RegCloseKey(a);

  HKEY b;
  DWORD disposition = 0;
  // The path differs in case from the one created above, also in the letter beyond ASCII. The
  // disposition checked below tells that the same key was found and no second one made.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\qeva solutions, inc.\\\xC3\xA4RGER", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &b, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
  DWORD got = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(b, "MIXEDCASE", nullptr, nullptr, (BYTE*)&got, &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 5u);
  // Setting through another case replaces the value and keeps the first spelling.
  v = 6;
  RegSetValueExA(b, "mixedcase", 0, REG_DWORD, (const BYTE*)&v, 4);
  char name[32];
  DWORD cch = sizeof name;
  ASSERT_EQ(RegEnumValueA(b, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "MixedCase");
  // Index 1 must not exist: had the differently spelled name added a value, it would be found
  // here.
  EXPECT_EQ(RegEnumValueA(b, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), (LSTATUS)ERROR_NO_MORE_ITEMS);
  RegCloseKey(b);

  HKEY parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\QEVA SOLUTIONS, INC.", 0, KEY_READ, &parent), ERROR_SUCCESS);
  char16_t wname[32];
  // Counted in characters, not bytes. On return it holds the length without the terminator, which
  // is how the comparison below uses it.
  cch = 32;
  ASSERT_EQ(RegEnumKeyExW(parent, 0, wname, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wname, cch), u"\u00C4rger");
  RegCloseKey(parent);
}

// Sub-keys come back sorted by name without regard to case, while values come back in the order
// they were first set. Both lists are created unsorted so that one order cannot pass for the
// other.
TEST_F(Registry, EnumerationOrderAndInfo) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Order");
  for (const char* n : {"gamma", "Alpha", "beta", "Delta"}) RegCloseKey(Create(k, n));
  for (const char* n : {"z", "a", "m"}) RegSetValueExA(k, n, 0, REG_SZ, (const BYTE*)"12345", 6);
  RegSetValueExA(k, "a", 0, REG_SZ, (const BYTE*)"1", 2);  // replacing keeps the place

  std::vector<std::string> keys, values;
  char name[32];
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof name;
    LSTATUS rc = RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // Also what ends the loop on an unexpected answer; the loop has no other bound than
    // ERROR_NO_MORE_ITEMS.
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(cch, strlen(name));
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof name, type = 0;
    BYTE data[16];
    DWORD size = sizeof data;
    LSTATUS rc = RegEnumValueA(k, i, name, &cch, nullptr, &type, data, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    values.push_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));

  // Too small buffers.
  DWORD cch = 5;
  // "Alpha" has five characters and needs a sixth for the terminator, so 5 is refused here and 6
  // is enough in the next call.
  EXPECT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), (LSTATUS)ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyA(k, 0, name, 6), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  BYTE data[2];
  DWORD size = sizeof data;
  cch = sizeof name;
  EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, data, &size), (LSTATUS)ERROR_MORE_DATA);
  // The first value is "z" with "12345" and its terminator. The size needed is reported although
  // the data did not fit.
  EXPECT_EQ(size, 6u);

  DWORD subKeys = 0, maxSub = 0, nValues = 0, maxName = 0, maxData = 0;
  FILETIME ft{};
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &nValues, &maxName, &maxData,
                             nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 4u);
  // Name lengths leave out the terminator, as "Alpha", "Delta" and "gamma" have five characters.
  // The largest data size is in bytes and counts the one stored with the text, so it is 6.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(nValues, 3u);
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 6u);
  // The high half of a FILETIME counts steps of about 429 seconds since 1601, so a real time of
  // last change cannot have 0 there.
  EXPECT_NE(ft.dwHighDateTime, 0u);
  RegCloseKey(k);
}

// Covers what may be deleted by which call. RegDeleteKey takes a key without sub-keys,
// RegDeleteTree a key with all below it or, given no name, just the contents, and SHDeleteKey a
// whole key with its sub-keys.
TEST_F(Registry, DeleteRules) {
  HKEY k = Create(HKEY_CLASSES_ROOT, "Media Type\\{A}\\{B}");
  RegSetValueExA(k, "0", 0, REG_SZ, (const BYTE*)"1,4,,5a445650", 14);
  HKEY b = Create(HKEY_CLASSES_ROOT, "Media Type\\{A}");

  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Media Type\\{A}"), (LSTATUS)ERROR_ACCESS_DENIED) << "has sub-keys";
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Media Type\\{nothing}"), (LSTATUS)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(b, "{b}"), ERROR_SUCCESS) << "a leaf goes, values and all";
  // The handle was open when its key was deleted. It must answer ERROR_KEY_DELETED for reads and
  // writes instead of reaching a key that is gone, and it still has to be closed.
  EXPECT_EQ(RegSetValueExA(k, "x", 0, REG_SZ, (const BYTE*)"", 1), (LSTATUS)ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExA(k, "0", nullptr, nullptr, nullptr, nullptr), (LSTATUS)ERROR_KEY_DELETED);
  RegCloseKey(k);

  RegCloseKey(Create(b, "one\\two\\three"));
  RegSetValueExA(b, "kept", 0, REG_SZ, (const BYTE*)"", 1);
  EXPECT_EQ(RegDeleteTreeA(b, nullptr), ERROR_SUCCESS) << "empties the key";
  // Started at 9 so that the zeros checked below must have been written by the query. The handle
  // is still good here because the null name emptied the key without deleting it.
  DWORD subKeys = 9, values = 9;
  RegQueryInfoKeyA(b, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(b);

  RegCloseKey(Create(HKEY_CLASSES_ROOT, "Tree\\a\\b\\c"));
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "tree\\A"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Tree\\a", 0, KEY_READ, &k), (LSTATUS)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Tree\\a"), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "Tree\\x\\y"));
  EXPECT_EQ(SHDeleteKeyA(HKEY_CLASSES_ROOT, "Tree"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Tree", 0, KEY_READ, &k), (LSTATUS)ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), (LSTATUS)ERROR_ACCESS_DENIED) << "a hive's root stays";
  HKEY v = Create(HKEY_CLASSES_ROOT, "V");
  EXPECT_EQ(RegDeleteValueA(v, "missing"), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegSetValueExA(v, "there", 0, REG_SZ, (const BYTE*)"", 1);
  EXPECT_EQ(RegDeleteValueA(v, "THERE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(v, "there"), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(v);
}

// Covers which handle an open answers, which paths are refused and what the access mask of a
// handle allows. It closes each handle it was newly given, since TearDown counts them.
TEST_F(Registry, HandlesPathsAndAccess) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(k, HKEY_CURRENT_USER) << "a predefined key opened with no sub-key is itself";
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, &k), (LSTATUS)ERROR_FILE_NOT_FOUND);
  // The variable still held HKEY_CURRENT_USER from the first open, so the null shows that a failed
  // open clears it. A caller that closes the handle whenever it is not null relies on that.
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Leading", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            (LSTATUS)ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExA(HKEY_DYN_DATA, "x", 0, KEY_READ, &k), (LSTATUS)ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(win32::HandleFromValue<HKEY>(0x7FFFFFF0)), (LSTATUS)ERROR_INVALID_HANDLE);

  // A trailing separator is ignored; the old open gives back the handle for no sub-key.
  HKEY a = Create(HKEY_CURRENT_USER, "Software\\Paths\\");
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyA(a, nullptr, &same), ERROR_SUCCESS);
  // The old call hands back the very handle it was given, so the test closes it once, through a.
  // Closing both names would close it twice.
  EXPECT_EQ(same, a);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExA(a, "", 0, KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_NE(again, a) << "RegOpenKeyEx gives a new handle";
  RegCloseKey(again);

  // Rights of the handle.
  HKEY ro;
  // Rights belong to the handle and not to the key: this one cannot write, while a, open on the
  // same key, still can.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Paths", 0, KEY_READ, &ro), ERROR_SUCCESS);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExA(ro, "v", 0, REG_DWORD, (const BYTE*)&v, 4), (LSTATUS)ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(ro, "sub", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr), (LSTATUS)ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(a, "v", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  HKEY wo;
  // KEY_SET_VALUE alone does not include reading, so even a query for mere existence is refused.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Paths", 0, KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(wo, "v", nullptr, nullptr, nullptr, nullptr), (LSTATUS)ERROR_ACCESS_DENIED);
  RegCloseKey(wo);
  RegCloseKey(ro);
  RegCloseKey(a);

  // The hives are separate files.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\M"));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_TRUE(std::filesystem::exists(Hive("HKEY_CURRENT_USER")));
  EXPECT_TRUE(std::filesystem::exists(Hive("HKEY_LOCAL_MACHINE")));
  EXPECT_TRUE(std::filesystem::exists(Hive("HKEY_CLASSES_ROOT")));
  // SOFTWARE\M was made under HKEY_LOCAL_MACHINE. Looking for it under another root must fail, or
  // the hives would be mixed up.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M", 0, KEY_READ, &k), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(Create(HKEY_USERS, ".DEFAULT"));
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, ".default", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(Registry, WideNamesAndDisposition) {
  HKEY k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{1}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
  const char16_t both[] = u"Both";
  ASSERT_EQ(RegSetValueExW(k, u"ThreadingModel", 0, REG_SZ, (const BYTE*)both, sizeof both), ERROR_SUCCESS);
  RegCloseKey(k);
  char buf[16];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, "clsid\\{1}", "threadingmodel", RRF_RT_REG_SZ, nullptr, buf, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "Both");
  // The wide call stored ten bytes for "Both" and its terminator; the narrow read counts the same
  // text as five.
  EXPECT_EQ(size, 5u);
}

// ---- the file ----

TEST_F(Registry, TextFormatWithEscapes) {
  // Key names escape with percent signs, so "%" becomes %25 and the line break %0A, while value
  // names and texts use backslashes. The = needs no escape inside the brackets. Each level of the
  // path gets a section of its own.
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Odd=%Name\\Line\nBreak");
  const char twoLines[] = "two\nlines\ttab\\";
  RegSetValueExA(k, "back\\slash=\"quoted\"", 0, REG_SZ, (const BYTE*)twoLines, sizeof twoLines);
  RegSetValueExA(k, nullptr, 0, REG_SZ, (const BYTE*)"d", 2);
  const char multi[] = "a\0b c\0";
  RegSetValueExA(k, "multi", 0, REG_MULTI_SZ, (const BYTE*)multi, sizeof multi);
  // A single zero is an empty list. It is written with no strings after the type and must come
  // back as one byte.
  RegSetValueExA(k, "emptymulti", 0, REG_MULTI_SZ, (const BYTE*)"", 1);
  // The quoted form stands for a text with its terminator. Stored without one, the data is written
  // as hex, and those are the UTF-16 bytes: 61 00 62 00 for "ab".
  RegSetValueExA(k, "bare", 0, REG_SZ, (const BYTE*)"ab", 2);
  RegSetValueExA(k, "ctl", 0, REG_EXPAND_SZ, (const BYTE*)"\x01\x7f\0z", 5);
  const char16_t lone[] = {u'x', 0xD800, 0};
  RegSetValueExW(k, u"lone", 0, REG_SZ, (const BYTE*)lone, sizeof lone);
  RegSetValueExA(k, "utf8", 0, REG_SZ, (const BYTE*)"\xC3\xA9", 3);
  DWORD dw = 0x2A;
  RegSetValueExA(k, "dw", 0, REG_DWORD, (const BYTE*)&dw, 4);
  const BYTE be[] = {0x12, 0x34, 0x56, 0x78};
  RegSetValueExA(k, "be", 0, REG_DWORD_BIG_ENDIAN, be, 4);
  ULONGLONG q = 0x0102030405060708ull;
  RegSetValueExA(k, "q", 0, REG_QWORD, (const BYTE*)&q, 8);
  RegSetValueExA(k, "bin", 0, REG_BINARY, (const BYTE*)"\x00\xff\x10", 3);
  RegSetValueExA(k, "emptybin", 0, REG_BINARY, nullptr, 0);
  // Two bytes do not make a dword number. The type is kept and the bytes follow as hex, so nothing
  // is padded or cut.
  RegSetValueExA(k, "short", 0, REG_DWORD, (const BYTE*)"\x01\x02", 2);
  // REG_LINK has the number 6, and the text gives the type by that number, as type(6), followed by
  // the bytes.
  RegSetValueExA(k, "link", 0, REG_LINK, (const BYTE*)"\x05", 1);
  RegCloseKey(k);

  // The whole file must match, so this also fixes the header, the blank line before each section
  // and the order of the values, which is the order they were set in.
  const std::string expected =
      "QEVALINE REGISTRY 1\n"
      "# HKEY_CURRENT_USER\n"
      "\n[Software]\n"
      "\n[Software\\Odd=%25Name]\n"
      "\n[Software\\Odd=%25Name\\Line%0ABreak]\n"
      "\"back\\\\slash=\\\"quoted\\\"\" = sz \"two\\nlines\\ttab\\\\\"\n"
      "@ = sz \"d\"\n"
      "\"multi\" = multi_sz \"a\" \"b c\"\n"
      "\"emptymulti\" = multi_sz\n"
      "\"bare\" = sz hex: 61 00 62 00\n"
      "\"ctl\" = expand_sz \"\\x01\\x7f\\0z\"\n"
      "\"lone\" = sz \"x\\ud800\"\n"
      "\"utf8\" = sz \"\xC3\xA9\"\n"
      "\"dw\" = dword 0x0000002a\n"
      "\"be\" = dword_be 0x12345678\n"
      "\"q\" = qword 0x0102030405060708\n"
      "\"bin\" = binary 00 ff 10\n"
      "\"emptybin\" = binary\n"
      "\"short\" = dword hex: 01 02\n"
      "\"link\" = type(6) 05\n";
  EXPECT_EQ(ReadText(Hive("HKEY_CURRENT_USER")), expected);

  // Read back from the text alone, every value the same.
  win32::RegistryResetCache();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Odd=%Name\\Line\nBreak", 0, KEY_READ, &k), ERROR_SUCCESS);
  char buf[32];
  DWORD size = sizeof buf, type;
  ASSERT_EQ(RegQueryValueExA(k, "back\\slash=\"quoted\"", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), std::string(twoLines, sizeof twoLines));
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "ctl", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), std::string("\x01\x7f\0z", 5));
  EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"lone", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  // Three units: the x, the lone half pair and the terminator.
  EXPECT_EQ(std::vector<BYTE>(buf, buf + size), Utf16Bytes(std::u16string_view(lone, 3)));
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "emptymulti", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "link", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_LINK);
  RegCloseKey(k);
  // Writing it again gives the same text.
  k = Create(HKEY_CURRENT_USER, "Software\\Odd=%Name\\Line\nBreak");
  // Sets the value it already has, then another, then the first again. The contents end up as they
  // began, but now come from what was parsed, so a loss on reading or a changed spelling on
  // writing would alter the file.
  RegSetValueExA(k, "dw", 0, REG_DWORD, (const BYTE*)&dw, 4);
  dw = 0x2B;
  RegSetValueExA(k, "dw", 0, REG_DWORD, (const BYTE*)&dw, 4);
  dw = 0x2A;
  RegSetValueExA(k, "dw", 0, REG_DWORD, (const BYTE*)&dw, 4);
  RegCloseKey(k);
  EXPECT_EQ(ReadText(Hive("HKEY_CURRENT_USER")), expected);
}

TEST_F(Registry, HandWrittenHiveWithDamagedLines) {
  // No registry call has written yet, and WriteText does not make folders.
  std::filesystem::create_directories(reg.dir());
  // Mixes lines that must be taken with lines that must be skipped. Taken are a CRLF line end, a
  // comment, blanks around a section line and a short hex number; skipped are a text without its
  // closing quote and a dword without 0x. One bad line must not cost the good ones after it.
  WriteText(Hive("HKEY_LOCAL_MACHINE"),
            "QEVALINE REGISTRY 1\r\n"
            "# written by hand\n"
            "\n"
            "  [SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Help]  \n"
            "\"Path\" = sz \"/usr/share/help;/opt/help;\"\n"
            "\"Broken\" = sz \"no end\n"
            "\"Count\" = dword 0x2a\n"
            "\"Bad\" = dword 42\n"
            "[Unclosed\n"
            "\"Orphan\" = sz \"x\"\n"
            "[root values are kept]\n"
            "@ = binary 0a 0B\n");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Help", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  char buf[64];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "Path", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "/usr/share/help;/opt/help;");
  DWORD n = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExA(k, "Count", nullptr, nullptr, (BYTE*)&n, &size), ERROR_SUCCESS);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(RegQueryValueExA(k, "Broken", nullptr, nullptr, nullptr, nullptr), (LSTATUS)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(k, "Bad", nullptr, nullptr, nullptr, nullptr), (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "root values are kept", 0, KEY_READ, &k), ERROR_SUCCESS);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, "", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
  // The bytes 0a and 0B, so hex digits are read in both cases.
  EXPECT_EQ(size, 2u);
  RegCloseKey(k);

  // The first write keeps the damaged original beside the hive.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\New"));
  int kept = 0;
  // The name of the copy goes on after "damaged-" with something the test does not fix, so it
  // matches the beginning alone and counts.
  for (const auto& e : std::filesystem::directory_iterator(reg.dir()))
    if (e.path().filename().string().rfind("HKEY_LOCAL_MACHINE.reg.damaged-", 0) == 0) ++kept;
  EXPECT_EQ(kept, 1);
  // The hive is written from what was parsed, so the skipped line is gone from it; the copy
  // counted above is where the original text remains.
  EXPECT_EQ(ReadText(Hive("HKEY_LOCAL_MACHINE")).find("Broken"), std::string::npos);
}

// ---- other processes ----

TEST_F(Registry, ChangesOfAnotherProcessAreSeen) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Shared");
  DWORD v = 1;
  RegSetValueExA(k, "v", 0, REG_DWORD, (const BYTE*)&v, 4);
  DWORD got = 0, size = 4;
  // Puts the value 1 into this process's memory before the child changes it, so that the later
  // read has something outdated to get wrong.
  ASSERT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)&got, &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 1u);

  pid_t child = Spawn([&] {
    DWORD two = 2;
    HKEY c;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) _exit(1);
    if (RegSetValueExA(c, "v", 0, REG_DWORD, (const BYTE*)&two, 4) != ERROR_SUCCESS) _exit(2);
    if (RegSetValueExA(c, "fromChild", 0, REG_SZ, (const BYTE*)"yes", 4) != ERROR_SUCCESS) _exit(3);
    RegCloseKey(c);
    HKEY n;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Shared\\Sub", &n) != ERROR_SUCCESS) _exit(4);
    RegCloseKey(n);
  });
  // The child must have finished before the next read, and a code other than 0 names the call that
  // failed in it.
  ASSERT_EQ(WaitExit(child), 0);

  size = 4;
  ASSERT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)&got, &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 2u);
  char buf[8];
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "fromChild", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "yes");
  DWORD subKeys = 0;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(subKeys, 1u);
  RegCloseKey(k);
}

// Inside a snapshot a thread keeps seeing the hive as it first looked at it, even when another
// process saves a change. A write of its own still begins with a fresh read, and other threads are
// not held to the snapshot.
TEST_F(Registry, ASnapshotLooksAtTheFilesOnceAndAChangeStillStartsFromThem) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Snap");
  auto set = [](HKEY key, const char* name, DWORD v) {
    return RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&v, 4);
  };
  // Answers DWORD(-1) when the query fails, a number none of the writes here use, so a missing
  // value cannot look like an old one.
  auto get = [&](const char* name) {
    DWORD got = 0, size = 4;
    return RegQueryValueExA(k, name, nullptr, nullptr, (BYTE*)&got, &size) == ERROR_SUCCESS ? got : DWORD(-1);
  };
  // Another process sets "v".
  auto setInChild = [&](DWORD v) {
    return WaitExit(Spawn([&] {
      HKEY c;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Snap", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) _exit(1);
      if (set(c, "v", v) != ERROR_SUCCESS) _exit(2);
      RegCloseKey(c);
    }));
  };
  ASSERT_EQ(set(k, "v", 1), ERROR_SUCCESS);
  {
    win32::RegistrySnapshot outer;
    EXPECT_EQ(get("v"), 1u);
    ASSERT_EQ(setInChild(2), 0);
    {
      win32::RegistrySnapshot inner;  // nested: the outer one's version holds
      EXPECT_EQ(get("v"), 1u);
    }
    // The end of the inner snapshot must not release the outer one, or the child's 2 would appear
    // here.
    EXPECT_EQ(get("v"), 1u);
    // This process's own change is seen at once (written over the other's, which it reads first).
    ASSERT_EQ(set(k, "own", 3), ERROR_SUCCESS);
    EXPECT_EQ(get("own"), 3u);
    // Setting "own" read the file again, which already held the child's 2. Had the write started
    // from the snapshot's copy, it would have put the old 1 back over the child's change.
    EXPECT_EQ(get("v"), 2u);
  }
  // Another thread, in no snapshot, looks at the file.
  win32::RegistrySnapshot again;
  // This first look inside the new snapshot fixes the version it keeps, so the child's 4 is not
  // seen by this thread below.
  EXPECT_EQ(get("v"), 2u);
  ASSERT_EQ(setInChild(4), 0);
  EXPECT_EQ(get("v"), 2u);
  DWORD fromThread = 0;
  std::thread([&] {
    DWORD size = 4;
    RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)&fromThread, &size);
  }).join();
  // The same handle gives 4 on the other thread while this thread has just been given 2, so a
  // snapshot belongs to the thread that made it and not to the key or the process.
  EXPECT_EQ(fromThread, 4u);
  RegCloseKey(k);
}

// Three processes set 20 values each in the same key under different names. A save replaces the
// hive's text, so a writer that started from an outdated copy would drop values of the others, and
// the count would fall below 60.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Race"));
  const int kEach = 20;
  auto writer = [&](const char* prefix) {
    return Spawn([=] {
      HKEY c;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) _exit(1);
      for (int i = 0; i < kEach; ++i) {
        std::string name = prefix + std::to_string(i);
        DWORD v = i;
        if (RegSetValueExA(c, name.c_str(), 0, REG_DWORD, (const BYTE*)&v, 4) != ERROR_SUCCESS) _exit(2);
      }
      RegCloseKey(c);
    });
  };
  pid_t a = writer("a"), b = writer("b");
  // This process writes too, meanwhile.
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Race");
  for (int i = 0; i < kEach; ++i) {
    std::string name = "p" + std::to_string(i);
    DWORD v = i;
    ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  }
  // Both children must be done before the count, or values still to come would look lost.
  ASSERT_EQ(WaitExit(a), 0);
  ASSERT_EQ(WaitExit(b), 0);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 3u * kEach);
  RegCloseKey(k);
}

TEST_F(Registry, AKilledWriterLeavesAReadableHive) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Crash"));
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = Spawn([&] {
    // With the parent's end as the only one left to read from, the child's write fails once the
    // parent closes it, so the endless loop cannot outlive the test.
    close(pipefd[0]);
    HKEY c;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) _exit(1);
    // Makes the hive grow by some 2000 bytes a round, so saves take longer and the kill is more
    // likely to fall into one.
    std::string filler(2000, 'f');
    for (DWORD i = 0;; ++i) {
      std::string name = "v" + std::to_string(i);
      RegSetValueExA(c, name.c_str(), 0, REG_SZ, (const BYTE*)filler.c_str(), (DWORD)filler.size() + 1);
      // Set after v<i> and before the byte goes to the parent. This order gives the limits below:
      // whatever "last" says, the values up to that number were saved before it.
      RegSetValueExA(c, "last", 0, REG_DWORD, (const BYTE*)&i, 4);
      char one = 1;
      if (write(pipefd[1], &one, 1) != 1) _exit(2);
    }
  });
  // Without closing its own copy of the write end, the parent would wait forever if the child died
  // early. Now read answers 0 and the assertion ends the test.
  close(pipefd[1]);
  char got[5];
  size_t have = 0;
  while (have < sizeof got) {
    // A read may bring fewer bytes than asked for, so it goes on until it has five. Five bytes
    // mean that rounds 0 to 4 are complete, hence "last" is at least 4.
    ssize_t n = read(pipefd[0], got + have, sizeof got - have);
    ASSERT_GT(n, 0);
    have += n;
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipefd[0]);

  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD last = 0, size = 4, values = 0;
  ASSERT_EQ(RegQueryValueExA(k, "last", nullptr, nullptr, (BYTE*)&last, &size), ERROR_SUCCESS);
  EXPECT_GE(last, 4u);
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  // With last at 4 there are v0 to v4 and "last", which is 6 or last + 2. If the kill came after
  // v5 was saved but before "last" was, there are 7.
  EXPECT_GE(values, last + 2);  // v0..v<last> and "last"
  EXPECT_LE(values, last + 3);  // and perhaps the next v written before the kill
  // The next write proceeds (the dead writer's lock went with it) and clears its leftovers.
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExA(k, "after", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  RegCloseKey(k);
  for (const auto& e : std::filesystem::directory_iterator(reg.dir()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(Registry, LeftoverTemporaryFilesAreIgnoredAndCleared) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tmp");
  DWORD v = 1;
  RegSetValueExA(k, "v", 0, REG_DWORD, (const BYTE*)&v, 4);
  // Looks like a save by another process that stopped in the middle of a value. If it were read in
  // place of the hive, "v" would be missing.
  WriteText(Hive("HKEY_CURRENT_USER") + ".tmp-99999", "QEVALINE REGISTRY 1\n[Software\\Tmp]\n\"v\" = dwo");
  win32::RegistryResetCache();
  DWORD got = 0, size = 4;
  // The handle was opened before the cache was dropped and must still find its key after the hive
  // is read again.
  ASSERT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)&got, &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 1u);
  v = 2;
  ASSERT_EQ(RegSetValueExA(k, "v", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(Hive("HKEY_CURRENT_USER") + ".tmp-99999"));
  RegCloseKey(k);
}

// ---- batches ----

// What changes whenever the file is written anew.
std::string FileStamp(const std::string& path) {
  // Joins inode, size and times, since a new save can have the same length as the old file. A file
  // that is not there gives "missing", so its creation counts as a change too.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ctim.tv_nsec);
}

// Answers 0 after reporting a failed query, so a test that expects another number fails twice but
// goes on. The handle needs the right to read values.
DWORD ReadDword(HKEY k, const char* name) {
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(k, name, nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS) << name;
  return v;
}

// Whether the process waits for a flock (a blocked request in /proc/locks).
bool WaitsForLock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  // The blanks on both sides keep process 12 from matching a line about process 123.
  std::string pidField = " " + std::to_string(pid) + " ";
  while (std::getline(locks, line))
    if (line.find("-> FLOCK") != std::string::npos && line.find(pidField) != std::string::npos) return true;
  return false;
}

TEST_F(Registry, ABatchSavesEachChangedHiveOnceAtItsOutermostEnd) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Batch"));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "Batch"));
  const std::string user = Hive("HKEY_CURRENT_USER"), classes = Hive("HKEY_CLASSES_ROOT");
  // Taken after both hives have been saved once, so a later difference means a new save and not
  // the first one.
  const std::string userBefore = FileStamp(user), classesBefore = FileStamp(classes);
  const int kValues = 200;
  {
    win32::RegistryBatch outer;
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Batch\\Many");
    for (int i = 0; i < kValues; ++i) {
      DWORD v = i;
      std::string name = "v" + std::to_string(i);
      ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegDeleteValueA(k, "v0"), ERROR_SUCCESS);
    {
      win32::RegistryBatch inner;
      // Changes a second hive, so that the outer End has two files to save. Ending the inner batch
      // answers success but must leave both files alone.
      ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "Batch\\Inner", REG_SZ, "in", 0), ERROR_SUCCESS);
      EXPECT_EQ(inner.End(), ERROR_SUCCESS);
      EXPECT_EQ(inner.End(), ERROR_SUCCESS);  // once only
    }
    // Another thread writes into the same batch (and does not wait for its lock).
    std::thread([] {
      HKEY t;
      ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Batch\\Thread", &t), ERROR_SUCCESS);
      RegCloseKey(t);
    }).join();
    // Nothing reached the files; this process reads its changes.
    EXPECT_EQ(FileStamp(user), userBefore);
    // By now some 200 changes to one hive and one to the other have been made, and neither stamp
    // may differ. The reads below must find those changes all the same.
    EXPECT_EQ(FileStamp(classes), classesBefore);
    EXPECT_EQ(ReadDword(k, "v199"), 199u);
    EXPECT_EQ(RegQueryValueExA(k, "v0", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    char text[8];
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Batch\\Inner", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "in");
    HKEY t;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Batch\\Thread", &t), ERROR_SUCCESS);
    RegCloseKey(t);
    RegCloseKey(k);
    // The outermost end, where both hives are saved. The result is checked here because a
    // destructor could not hand back an error.
    EXPECT_EQ(outer.End(), ERROR_SUCCESS);
  }
  EXPECT_NE(FileStamp(user), userBefore);
  EXPECT_NE(FileStamp(classes), classesBefore);
  // The files hold every change (read anew from them).
  win32::RegistryResetCache();
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Batch\\Many", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  // 200 values were set and "v0" was deleted again within the batch, so 199 must be in the file.
  EXPECT_EQ(values, DWORD(kValues - 1));
  EXPECT_EQ(ReadDword(k, "v1"), 1u);
  EXPECT_EQ(ReadDword(k, "v199"), 199u);
  RegCloseKey(k);
  EXPECT_NE(ReadText(classes).find("Inner"), std::string::npos);
  EXPECT_NE(ReadText(user).find("Thread"), std::string::npos);
  // Without a batch, every change is saved at once again.
  std::string now = FileStamp(user);
  ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Batch", REG_SZ, "after", 0), ERROR_SUCCESS);
  EXPECT_NE(FileStamp(user), now);
}

// A batch holds the hive's lock from its first change to its end. The child is forked before the
// batch begins, so it has no part in it, and waits at the pipe until the parent has the lock.
TEST_F(Registry, AnotherProcessWaitsForTheBatchAndKeepsItsChange) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Shared");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = Spawn([&] {
    char c;
    if (read(go[0], &c, 1) != 1) _exit(1);
    HKEY ck;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &ck) != ERROR_SUCCESS) _exit(2);
    DWORD v = 2;
    if (RegSetValueExA(ck, "child", 0, REG_DWORD, (const BYTE*)&v, 4) != ERROR_SUCCESS) _exit(3);
    RegCloseKey(ck);
  });
  close(go[0]);
  const std::string before = ReadText(Hive("HKEY_CURRENT_USER"));
  {
    win32::RegistryBatch batch;
    DWORD v = 1;
    ASSERT_EQ(RegSetValueExA(k, "parent", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
    // Sent after the parent's change, when the batch already has the lock. Sent earlier, the child
    // might write first and would not have to wait.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // The child's write waits for the batch's lock.
    bool waiting = false;
    while (!(waiting = WaitsForLock(child)) && waitpid(child, nullptr, WNOHANG) == 0) std::this_thread::yield();
    // The loop also ends when the child has exited, and then waiting is false. So a child that got
    // past the lock fails the test here instead of leaving the loop running.
    ASSERT_TRUE(waiting) << "the child did not wait for the lock";
    EXPECT_EQ(ReadText(Hive("HKEY_CURRENT_USER")), before);
    // Saves the change and lets the child go on. It has to come before the wait for the child's
    // exit, since the child cannot finish while the lock is held.
    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
  }
  close(go[1]);
  ASSERT_EQ(WaitExit(child), 0);
  // Both changes are kept: the child read the batch's file before writing its own.
  EXPECT_EQ(ReadDword(k, "parent"), 1u);
  EXPECT_EQ(ReadDword(k, "child"), 2u);
  RegCloseKey(k);
}

TEST_F(Registry, AProcessKilledInABatchLeavesTheFilesAsTheyWere) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Crash");
  DWORD v = 7;
  ASSERT_EQ(RegSetValueExA(k, "old", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  const std::string before = ReadText(Hive("HKEY_CURRENT_USER"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = Spawn([&] {
    close(ready[0]);
    win32::RegistryBatch batch;
    HKEY ck;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_ALL_ACCESS, &ck) != ERROR_SUCCESS) _exit(1);
    for (DWORD i = 0; i < 50; ++i) {
      std::string name = "new" + std::to_string(i);
      if (RegSetValueExA(ck, name.c_str(), 0, REG_DWORD, (const BYTE*)&i, 4) != ERROR_SUCCESS) _exit(2);
    }
    RegDeleteValueA(ck, "old");
    // Tells the parent that all 50 values and the deletion are made but not yet saved, so the kill
    // falls inside an open batch.
    if (write(ready[1], "r", 1) != 1) _exit(3);
    // Stays in the batch's scope until the kill; returning from here would leave that scope.
    for (;;) pause();
  });
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Not one of the changes may show, neither the new values nor the missing "old".
  EXPECT_EQ(ReadText(Hive("HKEY_CURRENT_USER")), before);
  EXPECT_EQ(ReadDword(k, "old"), 7u);
  EXPECT_EQ(RegQueryValueExA(k, "new0", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // Its lock went with it.
  EXPECT_EQ(RegSetValueExA(k, "after", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(Registry, AFailedSaveAtTheBatchsEndIsReported) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Fail");
  // A folder where the temporary file goes makes the save fail.
  const std::string blocker = Hive("HKEY_CURRENT_USER") + ".tmp-" + std::to_string(getpid());
  {
    win32::RegistryBatch batch;
    DWORD v = 1;
    ASSERT_EQ(RegSetValueExA(k, "lost", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
    // Made after the value is set: within a batch the set itself succeeds, and the trouble shows
    // up at the end.
    std::filesystem::create_directory(blocker);
    EXPECT_EQ(batch.End(), ERROR_REGISTRY_IO_FAILED);
  }
  // The cache is read again from the file, which never had the change.
  EXPECT_EQ(RegQueryValueExA(k, "lost", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

  // Makes a registration function that sets a value and gives back the chosen answer. The answer
  // is copied into it because this call has returned by the time it runs, while k lives on in the
  // test.
  auto setValue = [&](HRESULT answer) {
    return [&k, answer] {
      DWORD v = 2;
      RegSetValueExA(k, "v", 0, REG_DWORD, (const BYTE*)&v, 4);
      return answer;
    };
  };
  // The function reports S_OK, but its change could not be saved, so the caller must get the
  // save's error as an HRESULT.
  EXPECT_EQ(win32::RegisterInBatch(setValue(S_OK)), HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED));
  EXPECT_EQ(win32::RegisterInBatch(setValue(E_FAIL)), E_FAIL);  // the registration's own failure first
  std::filesystem::remove(blocker);
  // With the folder gone the save works, and a success other than S_OK must pass through
  // unchanged.
  EXPECT_EQ(win32::RegisterInBatch(setValue(S_FALSE)), S_FALSE);
  win32::RegistryResetCache();
  EXPECT_EQ(ReadDword(k, "v"), 2u);
  RegCloseKey(k);
}

TEST_F(Registry, DefaultFolderFollowsXdg) {
  // Declared first and so destroyed last: the variables get their old values back before the
  // folder they point to is removed.
  zrtest::TempDir home;
  // A null value takes the variable away for this test, so that the folder is worked out from
  // XDG_CONFIG_HOME or, without that, from HOME.
  zrtest::EnvVarScope noDir("ZR_REGISTRY_DIR", nullptr);
  zrtest::EnvVarScope h("HOME", home.path().c_str());
  {
    // In a block of its own, so that this setting is undone before XDG_CONFIG_HOME is given a path
    // below.
    zrtest::EnvVarScope x("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(win32::RegistryDirectory(), home.path() + "/.config/qevaline/registry");
  }
  zrtest::EnvVarScope x("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str());
  EXPECT_EQ(win32::RegistryDirectory(), home.path() + "/cfg/qevaline/registry");
  // Nothing has made the cfg folder yet, so the first save must create the whole path. It also
  // shows that the calls really use the folder that RegistryDirectory names.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Here"));
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/cfg/qevaline/registry/HKEY_CURRENT_USER.reg"));
}

}  // namespace
