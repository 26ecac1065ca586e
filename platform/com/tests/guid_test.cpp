// GUID text forms, random GUIDs and ProgID lookups.
#include <objbase.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zr_test.h"

namespace {

// Data1 to Data3 print as numbers, while Data4 prints byte by byte: FE DC forms the fourth group
// of the text and the other six bytes form the fifth.
constexpr GUID kSample = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

TEST(GuidText, RegistryFormInUpperCase) {
  // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminator.
  OLECHAR buf[39];
  // The returned count includes the terminator; 0 means that the buffer is too small.
  EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);  // no room for the terminator
  EXPECT_EQ(StringFromGUID2(GUID_NULL, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00000000-0000-0000-0000-000000000000}");

  LPOLESTR s = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
  // The string was allocated for the caller, who must free it with the COM task allocator.
  CoTaskMemFree(s);
  ASSERT_EQ(StringFromIID(IID_IUnknown, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"{00000000-0000-0000-C000-000000000046}");
  CoTaskMemFree(s);
}

TEST(GuidText, RoundTrips) {
  for (int i = 0; i < 50; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    OLECHAR buf[39];
    ASSERT_EQ(StringFromGUID2(g, buf, 39), 39);
    CLSID c;
    IID iid;
    ASSERT_EQ(CLSIDFromString(buf, &c), S_OK);
    ASSERT_EQ(IIDFromString(buf, &iid), S_OK);
    EXPECT_EQ(c, g);
    EXPECT_EQ(iid, g);
  }
  // Hexadecimal digits are read without regard to case, though the output is in upper case.
  CLSID lower;
  ASSERT_EQ(CLSIDFromString(u"{0123abcd-4567-89ef-fedc-ba9876543210}", &lower), S_OK);
  EXPECT_EQ(lower, kSample);
}

TEST(GuidText, MalformedTextsAreRejected) {
  const char16_t* bad[] = {
      u"",
      u"{}",
      u"0123ABCD-4567-89EF-FEDC-BA9876543210",      // no braces
      u"{0123ABCD-4567-89EF-FEDC-BA9876543210",     // no closing brace
      u"{0123ABCD-4567-89EF-FEDC-BA9876543210}x",   // trailing text
      u"{0123ABCD-4567-89EF-FEDCBA9876543210}",     // missing hyphen
      u"{0123ABCD-4567-89EF-FEDC-BA987654321}",     // one digit short
      u"{0123ABCG-4567-89EF-FEDC-BA9876543210}",    // not hexadecimal
      u"{0123ABCD_4567-89EF-FEDC-BA9876543210}",    // wrong separator
      u"{ 123ABCD-4567-89EF-FEDC-BA9876543210}",    // blank
      u"{+123ABCD-4567-89EF-FEDC-BA9876543210}",    // sign
  };
  for (const char16_t* text : bad) {
    std::u16string t(text);
    // Starting from a value other than GUID_NULL lets the check below prove that a failed parse
    // clears the output.
    CLSID c = kSample;
    IID i = kSample;
    EXPECT_EQ(IIDFromString(text, &i), E_INVALIDARG) << std::string(t.begin(), t.end());
    // CLSIDFromString also accepts ProgIDs, so text without an opening brace could lead to a
    // registry lookup instead of a parse. Only the braced and empty texts are tried with it here.
    if (text[0] == u'{' || text[0] == 0) {
      EXPECT_EQ(CLSIDFromString(text, &c), CO_E_CLASSSTRING) << std::string(t.begin(), t.end());
      EXPECT_EQ(c, GUID_NULL);
    }
  }
  CLSID c;
  // A null text succeeds and means GUID_NULL, whereas the empty text in the table above is an
  // error.
  EXPECT_EQ(CLSIDFromString(nullptr, &c), S_OK);
  EXPECT_EQ(c, GUID_NULL);
  IID i;
  EXPECT_EQ(IIDFromString(nullptr, &i), S_OK);
  EXPECT_EQ(i, GUID_NULL);
  EXPECT_EQ(CLSIDFromString(u"{}", nullptr), E_INVALIDARG);
}

TEST(Guid, RandomGuidsAreVersion4AndDistinct) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The version number is in the top four bits of Data3.
    EXPECT_EQ(g.Data3 >> 12, 4);
    // The top two bits of this byte hold the variant and must be binary 10, so its value lies
    // between 0x80 and 0xBF.
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    OLECHAR buf[39];
    StringFromGUID2(g, buf, 39);
    // insert reports false in second when the text is already in the set, so a repeated GUID fails
    // here.
    EXPECT_TRUE(seen.insert(buf).second);
  }
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

// Creates the key if needed and sets its unnamed value. The function returns void because the
// ASSERT macros need that; a failed one leaves only this helper, and the calling test goes on.
void SetDefault(const std::u16string& key, const std::u16string& value) {
  HKEY hk;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: a 38-character CLSID text is stored as 78
  // bytes.
  ASSERT_EQ(RegSetValueExW(hk, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(hk);
}

TEST(ProgId, LookupsThroughTheRegistry) {
  zrtest::RegistryScope registry;
  const std::u16string clsid = u"{0123ABCD-4567-89EF-FEDC-BA9876543210}";
  const std::u16string other = u"{11111111-2222-3333-4444-555555555555}";
  SetDefault(u"Test.Direct\\CLSID", clsid);
  SetDefault(u"Test.Thing.2\\CLSID", clsid);
  SetDefault(u"Test.Thing\\CurVer", u"Test.Thing.2");       // only through CurVer
  SetDefault(u"Test.Both\\CLSID", other);                   // CurVer wins over a stale CLSID
  SetDefault(u"Test.Both\\CurVer", u"Test.Thing.2");
  SetDefault(u"Test.Dangling\\CurVer", u"Test.Missing");    // falls back to its own CLSID
  SetDefault(u"Test.Dangling\\CLSID", other);
  // These two keys name each other through CurVer, so the lookup has to give up with an error
  // instead of following them for ever.
  SetDefault(u"Test.Loop\\CurVer", u"Test.Loop2");
  SetDefault(u"Test.Loop2\\CurVer", u"Test.Loop");
  SetDefault(u"Test.BadText\\CLSID", u"not a guid");
  SetDefault(u"Test.NoClass", u"a ProgID without a class");
  // Only this entry serves the reverse lookup. It also makes the key CLSID\{...} exist, yet the
  // last table row expects that path to be refused as a ProgID.
  SetDefault(u"CLSID\\" + clsid + u"\\ProgID", u"Test.Thing.2");

  CLSID c;
  const GUID want = kSample;
  // The same value as the text in other, written field by field.
  const GUID want2 = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  struct Case {
    const char16_t* progid;
    HRESULT hr;
    const GUID* expected;
  } cases[] = {
      {u"Test.Direct", S_OK, &want},   {u"test.direct", S_OK, &want},  // names ignore case
      {u"Test.Thing", S_OK, &want},    {u"Test.Thing.2", S_OK, &want},
      {u"Test.Both", S_OK, &want},     {u"Test.Dangling", S_OK, &want2},
      {u"Test.Loop", CO_E_CLASSSTRING, nullptr},  {u"Test.BadText", CO_E_CLASSSTRING, nullptr},
      {u"Test.NoClass", CO_E_CLASSSTRING, nullptr}, {u"Test.Unknown", CO_E_CLASSSTRING, nullptr},
      {u"", CO_E_CLASSSTRING, nullptr}, {u"CLSID\\" u"{0123ABCD-4567-89EF-FEDC-BA9876543210}", CO_E_CLASSSTRING, nullptr},
  };
  // Test.Both shows the order: its CurVer leads to Test.Thing.2 and so to want, although its own
  // CLSID says want2. Test.Dangling has a CurVer that leads nowhere, so its own CLSID counts and
  // gives want2.
  for (const Case& k : cases) {
    std::u16string p(k.progid);
    EXPECT_EQ(CLSIDFromProgID(k.progid, &c), k.hr) << std::string(p.begin(), p.end());
    // The output is compared only where the lookup should succeed; rows with a null expected value
    // check just the error code.
    if (k.expected) {
      EXPECT_EQ(c, *k.expected) << std::string(p.begin(), p.end());
    }
  }
  EXPECT_EQ(CLSIDFromProgID(nullptr, &c), E_INVALIDARG);
  // CLSIDFromString takes ProgIDs too.
  ASSERT_EQ(CLSIDFromString(u"Test.Thing", &c), S_OK);
  EXPECT_EQ(c, want);
  EXPECT_EQ(CLSIDFromString(u"Test.Unknown", &c), CO_E_CLASSSTRING);

  LPOLESTR progid = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(want, &progid), S_OK);
  EXPECT_EQ(std::u16string(progid), u"Test.Thing.2");
  CoTaskMemFree(progid);
  // want2 appears above only as a value and has no key of its own under CLSID. The pointer still
  // holds the address freed just before, so the next check proves that a failure resets it to
  // null.
  EXPECT_EQ(ProgIDFromCLSID(want2, &progid), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progid, nullptr);
}

}  // namespace
