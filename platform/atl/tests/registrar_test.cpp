// The registrar: scripts applied to a per-test registry (what registering and unregistering leave)
// and scripts it refuses.
#include <atlbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr_test.h"

namespace {

// Keys and values under a root as "path" and "path|name=value" lines, sorted as enumerated.
void Walk(HKEY key, const std::string& path, std::vector<std::string>* out) {
  // The key's own line goes in before its values and subkeys, so an empty key still shows up and
  // an empty root yields exactly one line.
  out->push_back(path);
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // The lengths are declared inside the loop because RegEnumValueW overwrites them with what it
    // found; each turn must start from the full capacity again.
    DWORD n = 256, type = 0;
    BYTE data[1024];
    DWORD size = sizeof data;
    // Any error ends the listing, not only the end of the values, so test data has to fit 255
    // characters of name and 1024 bytes of data.
    if (RegEnumValueW(key, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::string value;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The size counts bytes and includes the terminator: "old" gives 8 bytes, 4 units. Going
      // through c_str() stops at the null, which keeps it out of the line.
      value = win32::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2).c_str());
    } else if (type == REG_DWORD) {
      // The bytes are put together least significant first, so 10 00 00 00 prints as "dword 16".
      // The top byte is made unsigned before the shift so that it cannot run into a sign bit.
      value = "dword " + std::to_string(data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24);
    } else {
      // Other types show only number and length: the binary '00ff10' becomes "type 3 size 3", so a
      // wrong byte of the right count would not be noticed.
      value = "type " + std::to_string(type) + " size " + std::to_string(size);
    }
    out->push_back(path + "|" + win32::Utf16ToUtf8(std::u16string(name, n)) + "=" + value);
  }
  std::vector<std::u16string> subs;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name, n);
  }
  for (const std::u16string& s : subs) {
    HKEY sub = nullptr;
    // A subkey that cannot be opened is skipped with everything below it.
    if (RegOpenKeyExW(key, s.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    Walk(sub, path + "\\" + win32::Utf16ToUtf8(s), out);
    RegCloseKey(sub);
  }
}

std::vector<std::string> Snapshot(HKEY root, const char* name) {
  std::vector<std::string> out;
  Walk(root, name, &out);
  return out;
}

// A null value creates the key alone, and an empty one sets the key's default value. A failed
// assertion leaves only this helper; the calling test runs on.
void Seed(HKEY root, const char16_t* key, const char16_t* value = nullptr, const char16_t* data = u"old") {
  HKEY hk = nullptr;
  // Missing parents are created too, so seeding Things\Keep\Stale also makes Keep.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(root, key, &hk));
  if (value) RegSetValueExW(hk, *value ? value : nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                            DWORD((std::char_traits<char16_t>::length(data) + 1) * 2));
  RegCloseKey(hk);
}

class RegistrarTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so each gets its own scope and can compare
  // whole roots.
  zrtest::RegistryScope registry_;
};

TEST_F(RegistrarTest, ScriptsRegisterAndUnregister) {
  const std::vector<std::string> seed = {"HKCR", "HKCR\\Things", "HKCR\\Things|=old", "HKCR\\Things\\Keep",
                                         "HKCR\\Things\\Keep\\Stale"};
  // Each pair of lists is the complete tree, so a leftover key fails as surely as a missing one.
  // In the first case '%%PATH%%' stands for a literal %PATH%, and '0x10' reads as 16.
  struct Case {
    const char* label;
    const char16_t* script;
    std::vector<std::string> registered;    // HKCR after registering over the seed
    std::vector<std::string> unregistered;  // and after unregistering again
  } cases[] = {
      {"plain keys and values",
       uR"(HKCR { NoRemove Things { 'My Thing' = s 'A thing' { val Size = d '0x10' val Data = b '00ff10' Sub = e '%%PATH%%' } } })",
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old", "HKCR\\Things\\Keep", "HKCR\\Things\\Keep\\Stale",
        "HKCR\\Things\\My Thing", "HKCR\\Things\\My Thing|=A thing", "HKCR\\Things\\My Thing|Size=dword 16",
        "HKCR\\Things\\My Thing|Data=type 3 size 3", "HKCR\\Things\\My Thing\\Sub",
        "HKCR\\Things\\My Thing\\Sub|=%PATH%"},
       seed},
      {"force remove clears stale keys",
       u"HKCR\n{\n  NoRemove Things\n  {\n    ForceRemove Keep = s 'new'\n  }\n}\n",
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old", "HKCR\\Things\\Keep", "HKCR\\Things\\Keep|=new"},
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old"}},
      {"delete removes at registration only",
       u"HKCR { NoRemove Things { Delete Keep } }",
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old"},
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old"}},
      {"values of kept keys",
       u"hkey_classes_root { NoRemove Things { val Extra = s 'x' } }",
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old", "HKCR\\Things|Extra=x", "HKCR\\Things\\Keep",
        "HKCR\\Things\\Keep\\Stale"},
       seed},
      {"a removable key keeps what is marked to stay",
       u"HKCR { Things { NoRemove Keep { New } } }",
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old", "HKCR\\Things\\Keep", "HKCR\\Things\\Keep\\New",
        "HKCR\\Things\\Keep\\Stale"},
       {"HKCR", "HKCR\\Things", "HKCR\\Things|=old", "HKCR\\Things\\Keep", "HKCR\\Things\\Keep\\Stale"}},
  };
  for (const Case& c : cases) {
    // The cases share one registry. A null subkey empties the root without deleting the root
    // itself.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, nullptr);
    Seed(HKEY_CLASSES_ROOT, u"Things", u"", u"old");
    Seed(HKEY_CLASSES_ROOT, u"Things\\Keep\\Stale");
    // This checks the starting point, so a later mismatch can be blamed on the script.
    ASSERT_EQ(seed, Snapshot(HKEY_CLASSES_ROOT, "HKCR"));
    ASSERT_EQ(S_OK, zr::atl::RunRegistryScript(c.script, true, {})) << c.label;
    EXPECT_EQ(c.registered, Snapshot(HKEY_CLASSES_ROOT, "HKCR")) << c.label;
    // The same text is run backwards here: the flag alone selects unregistering.
    ASSERT_EQ(S_OK, zr::atl::RunRegistryScript(c.script, false, {})) << c.label;
    EXPECT_EQ(c.unregistered, Snapshot(HKEY_CLASSES_ROOT, "HKCR")) << c.label;
  }
}

TEST_F(RegistrarTest, ReplacementsAndTheModulePath) {
  // The path contains an apostrophe, which also ends a script string, so it has to be quoted
  // before it is substituted. The script writes %clsid% and %MODULE% in another case than these
  // names, so the lookup must ignore case.
  zr::atl::Replacements r = {{u"CLSID", u"{12345678-1234-1234-1234-123456789ABC}"},
                             {u"Module", zr::atl::QuoteForScript(u"/opt/it's here/lib.so")}};
  const char16_t* script = uR"(HKLM { NoRemove Software { ForceRemove %clsid% { InprocServer32 = s '%MODULE%' } } })";
  ASSERT_EQ(S_OK, zr::atl::RunRegistryScript(script, true, r));
  HKEY hk = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                         u"Software\\{12345678-1234-1234-1234-123456789ABC}\\InprocServer32", 0,
                                         KEY_READ, &hk));
  WCHAR buf[256] = {};
  DWORD size = sizeof buf;
  // A null name reads the default value. The size is in bytes, and the zeroed buffer keeps the
  // text terminated.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(hk, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
  RegCloseKey(hk);
  EXPECT_EQ(std::u16string(u"/opt/it's here/lib.so"), buf);
  ASSERT_EQ(S_OK, zr::atl::RunRegistryScript(script, false, r));
  // Software survives because it is marked NoRemove; the CLSID key below it goes with its subkey.
  EXPECT_EQ(std::vector<std::string>({"HKLM", "HKLM\\Software"}), Snapshot(HKEY_LOCAL_MACHINE, "HKLM"));

  // The registrar object of the ATL interface.
  CRegObject reg;
  // The replacement stays with the object and serves both calls below.
  reg.AddReplacement(u"NAME", u"Thing");
  EXPECT_EQ(S_OK, reg.StringRegister(u"HKCU { %NAME% = s 'x' }"));
  EXPECT_EQ(S_OK, reg.StringUnregister(u"HKCU { %NAME% = s 'x' }"));
  EXPECT_EQ(std::vector<std::string>({"HKCU"}), Snapshot(HKEY_CURRENT_USER, "HKCU"));
}

TEST_F(RegistrarTest, RefusesBrokenScriptsAndWritesNothing) {
  // The braces balance, so nesting is the only thing wrong with this script, and it has an error
  // code of its own.
  std::u16string deep = u"HKCR {";
  for (int i = 0; i < 70; ++i) deep += u" k {";
  for (int i = 0; i < 70; ++i) deep += u" }";
  deep += u" }";
  struct Case {
    const char* label;
    std::u16string script;
    HRESULT want;
  } cases[] = {
      {"unknown replacement", u"HKCR { %NOPE% }", DISP_E_EXCEPTION},
      {"unterminated replacement", u"HKCR { %CLSID }", DISP_E_EXCEPTION},
      {"unterminated quote", u"HKCR { 'abc }", DISP_E_EXCEPTION},
      {"unknown root", u"HKXX { a }", DISP_E_EXCEPTION},
      {"missing brace", u"HKCR { a = s 'x' ", DISP_E_EXCEPTION},
      {"value at the root", u"HKCR { val a = s 'x' }", DISP_E_EXCEPTION},
      {"unknown type", u"HKCR { a = q 'x' }", DISP_E_EXCEPTION},
      {"dword out of range", u"HKCR { a = d '4294967296' }", DISP_E_EXCEPTION},
      {"odd binary", u"HKCR { a = b '123' }", DISP_E_EXCEPTION},
      {"backslash in a name", u"HKCR { 'a\\b' }", DISP_E_EXCEPTION},
      {"modifier without a key", u"HKCR { ForceRemove }", DISP_E_EXCEPTION},
      {"too deep", deep, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // CLSID is defined for every case, so '%CLSID }' can fail only for its missing percent sign.
    EXPECT_EQ(c.want, zr::atl::RunRegistryScript(c.script.c_str(), true, {{u"CLSID", u"{x}"}})) << c.label;
  }
  // Nothing is cleaned between the cases, so one look at the end covers them all. "Missing brace"
  // holds a complete key before its error, which shows that nothing is written until the whole
  // script has been accepted.
  EXPECT_EQ(std::vector<std::string>({"HKCR"}), Snapshot(HKEY_CLASSES_ROOT, "HKCR"));
}

}  // namespace
