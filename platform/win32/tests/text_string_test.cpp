/*
 * Checks the Windows string helpers: the lstr family, the Char functions for case and stepping,
 * the wide C functions on 16-bit units, and the underscore names for 8-bit text. The 8-bit
 * functions are expected to treat their input as UTF-8, so many inputs hold characters of several
 * bytes, where counting bytes and counting characters differ. Most calls work in place or in a
 * local buffer, and later checks in a test often use what earlier ones left there.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <tchar.h>

#include <string>

namespace {

TEST(LstrFunctions, CopyConcatLength) {
  char buf[16];
  EXPECT_EQ(lstrcpyA(buf, "abc"), buf);
  EXPECT_EQ(lstrlenA(buf), 3);
  // A null string counts as empty instead of failing.
  EXPECT_EQ(lstrlenA(nullptr), 0);
  lstrcatA(buf, "def");
  EXPECT_STREQ(buf, "abcdef");
  std::memset(buf, 'X', sizeof(buf));
  // The count of 4 includes the terminator, so three characters are copied; the X filling proves
  // that the terminator was written.
  lstrcpynA(buf, "abcdef", 4);
  EXPECT_STREQ(buf, "abc");
  WCHAR w[16];
  lstrcpyW(w, u"ab");
  lstrcatW(w, u"cd");
  EXPECT_EQ(lstrlenW(w), 4);
  lstrcpynW(w, u"xyz", 2);
  EXPECT_EQ(std::u16string(w), u"x");
}

TEST(LstrFunctions, Comparisons) {
  // The results are exactly -1, 0 or 1. The order is that of words, not bytes: apple comes before
  // Banana although the byte B is smaller than a, and lower case precedes upper case when nothing
  // else differs.
  struct {
    const char* a;
    const char* b;
    int cmp, cmpi;
  } const cases[] = {
      {"abc", "abc", 0, 0},   {"abc", "ABC", -1, 0},  {"apple", "Banana", -1, -1},
      {"b", "a", 1, 1},       {"ab", "abc", -1, -1},  {"\xc3\xa4", "\xc3\x84", -1, 0},
      {"", nullptr, 0, 0},    {"x", "", 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cmp) << c.a << " " << (c.b ? c.b : "(null)");
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.cmpi) << c.a;
    // The wide calls get an empty string in place of null, so the null case is tried on the 8-bit
    // functions alone.
    std::u16string wa = win32::Utf8ToUtf16(c.a), wb = win32::Utf8ToUtf16(c.b ? c.b : "");
    EXPECT_EQ(lstrcmpW(wa.c_str(), wb.c_str()), c.cmp) << c.a;
    EXPECT_EQ(lstrcmpiW(wa.c_str(), wb.c_str()), c.cmpi) << c.a;
  }
}

TEST(CharFunctions, CaseMapping) {
  // The sharp s has no single upper-case letter here and stays as it is; the other letters keep
  // their byte length, which lets the mapping work in place.
  char s[] = "abc \xc3\xa4\xc3\xb6 \xc3\x9f xyz";
  EXPECT_EQ(CharUpperA(s), s);
  EXPECT_STREQ(s, "ABC \xc3\x84\xc3\x96 \xc3\x9f XYZ");
  CharLowerA(s);
  EXPECT_STREQ(s, "abc \xc3\xa4\xc3\xb6 \xc3\x9f xyz");
  // A single character in the pointer's low word.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t('q')))), uintptr_t('Q'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t(0xC9)))), uintptr_t(0xE9));
  char part[] = "abcd";
  // The count limits the change to the first two of four letters.
  EXPECT_EQ(CharUpperBuffA(part, 2), 2u);
  EXPECT_STREQ(part, "ABcd");
  // A UTF-8 character cut by the count stays as it is.
  char cut[] = "\xc3\xa4";
  CharUpperBuffA(cut, 1);
  EXPECT_STREQ(cut, "\xc3\xa4");
  // One letter each from accented Latin, Greek, Cyrillic and ASCII, so a mapping limited to ASCII
  // would fail.
  WCHAR w[] = u"\u00e9\u03b1\u0436z";
  CharUpperBuffW(w, 4);
  EXPECT_EQ(std::u16string(w), u"\u00c9\u0391\u0416Z");
  CharLowerW(w);
  EXPECT_EQ(std::u16string(w), u"\u00e9\u03b1\u0436z");
  char16_t up[] = u"mixed \u00fc";
  EXPECT_EQ(std::u16string(_wcsupr(up)), u"MIXED \u00dc");
  EXPECT_EQ(std::u16string(_wcslwr(up)), u"mixed \u00fc");
  char eight[] = "Mixed \xc3\x9c";
  EXPECT_STREQ(_strlwr(eight), "mixed \xc3\xbc");
  EXPECT_STREQ(_strupr(eight), "MIXED \xc3\x9c");
}

TEST(CharFunctions, StepsAndClasses) {
  // The characters start at bytes 0, 1 and 3, and the terminator is at 6; the steps below have to
  // land on these offsets.
  const char* s = "a\xc3\xa9\xe2\x82\xac";
  const char* p = CharNextA(s);
  EXPECT_EQ(p, s + 1);
  p = CharNextA(p);
  EXPECT_EQ(p, s + 3);
  p = CharNextA(p);
  EXPECT_EQ(p, s + 6);
  EXPECT_EQ(CharNextA(p), p);  // at the terminator
  EXPECT_EQ(CharPrevA(s, s + 6), s + 3);
  EXPECT_EQ(CharPrevA(s, s + 3), s + 1);
  // Stepping back from the start stays there, so a backward loop needs its own end test.
  EXPECT_EQ(CharPrevA(s, s), s);
  const char16_t* w = u"x\U0001F600y";
  // The emoji fills units 1 and 2, so a step in either direction crosses both surrogates at once.
  EXPECT_EQ(CharNextW(w + 1), w + 3);
  EXPECT_EQ(CharPrevW(w, w + 3), w + 1);

  EXPECT_TRUE(IsCharAlphaA('q'));
  EXPECT_FALSE(IsCharAlphaA('1'));
  // 0xC3 alone is the first byte of a UTF-8 sequence and not a letter.
  EXPECT_FALSE(IsCharAlphaA(char(0xC3)));
  EXPECT_TRUE(IsCharAlphaNumericA('1'));
  EXPECT_TRUE(IsCharAlphaW(u'\u00e9'));
  EXPECT_TRUE(IsCharAlphaW(u'\u4e00'));
  EXPECT_FALSE(IsCharAlphaW(u'-'));
  EXPECT_TRUE(IsCharAlphaNumericW(u'7'));
  EXPECT_TRUE(IsCharUpperA('Q'));
  EXPECT_FALSE(IsCharUpperA('q'));
  EXPECT_TRUE(IsCharLowerW(u'\u00e9'));
  EXPECT_TRUE(IsCharUpperW(u'\u00c9'));
}

TEST(WideFunctions, OnChar16) {
  char16_t buf[32];
  wcscpy(buf, u"hello");
  EXPECT_EQ(wcslen(buf), 5u);
  wcscat(buf, u" world");
  EXPECT_EQ(std::u16string(buf), u"hello world");
  EXPECT_EQ(wcscmp(buf, u"hello world"), 0);
  EXPECT_LT(wcscmp(u"a", u"b"), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(_wcsicmp(u"HeLLo", u"hello"), 0);
  // The strings differ at the sixth unit, so a count of 5 finds them equal and 6 does not.
  EXPECT_EQ(_wcsnicmp(u"HeLLoX", u"helloY", 5), 0);
  EXPECT_NE(_wcsnicmp(u"HeLLoX", u"helloY", 6), 0);
  EXPECT_EQ(wcschr(buf, u'o'), buf + 4);
  EXPECT_EQ(wcsrchr(buf, u'o'), buf + 7);
  EXPECT_EQ(wcschr(buf, u'z'), nullptr);
  EXPECT_EQ(wcsstr(buf, u"wor"), buf + 6);
  EXPECT_EQ(wcsstr(buf, u"xyz"), nullptr);
  wcsncpy(buf, u"ab", 4);
  // Units 2 and 3 held letters of hello; wcsncpy fills the rest of its count with zeros.
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);
  char16_t* d = _wcsdup(u"dup");
  EXPECT_EQ(std::u16string(d), u"dup");
  // The copy belongs to the caller and is released with free.
  free(d);
}

TEST(WideFunctions, NumbersSaturateAt32Bits) {
  EXPECT_EQ(_wtoi(u"  -123xyz"), -123);
  EXPECT_EQ(_wtoi(u"99999999999"), INT_MAX);
  // The result is a 32-bit LONG, so a value beyond the range stops at the limit and does not wrap.
  EXPECT_EQ(_wtol(u"-99999999999"), INT32_MIN);
  EXPECT_EQ(_wtoi64(u"123456789012"), 123456789012LL);
  char16_t* end = nullptr;
  const char16_t* src = u"0x1fG";
  EXPECT_EQ(wcstol(src, &end, 16), 31);
  // Parsing stops at G, after the four units of 0x1f.
  EXPECT_EQ(end, src + 4);
  // Base 0 takes the base from the prefix: a leading zero means octal, and 7 * 8 + 7 is 63.
  EXPECT_EQ(wcstol(u"077", nullptr, 0), 63);
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295u);
  const char16_t* none = u"abc";
  EXPECT_EQ(wcstol(none, &end, 10), 0);
  // With no digits to read, the end pointer goes back to the start, which tells a failed parse
  // from a real 0.
  EXPECT_EQ(end, none);
}

TEST(EightBitHelpers, WindowsNames) {
  EXPECT_EQ(_stricmp("ABC", "abc"), 0);
  // Case is ignored before ordering, so c against d decides; by bytes, a would come after A and
  // the sign would flip.
  EXPECT_LT(_stricmp("abc", "ABD"), 0);
  EXPECT_EQ(_strnicmp("ABCx", "abcy", 3), 0);
  char buf[72];
  EXPECT_STREQ(_itoa(-42, buf, 10), "-42");
  // In base 16 the value is shown as its 32-bit pattern, without a minus sign.
  EXPECT_STREQ(_itoa(-1, buf, 16), "ffffffff");
  EXPECT_STREQ(_ltoa(255, buf, 2), "11111111");
  EXPECT_STREQ(_ultoa(4294967295u, buf, 10), "4294967295");
  EXPECT_STREQ(_i64toa(-9000000000LL, buf, 10), "-9000000000");
  EXPECT_STREQ(_ui64toa(0xFFFFFFFFFFFFFFFFull, buf, 16), "ffffffffffffffff");
  EXPECT_EQ(_atoi64("-9000000000"), -9000000000LL);
  char* d = _strdup("copy");
  EXPECT_STREQ(d, "copy");
  free(d);
  EXPECT_EQ(_tcsicmp(_T("X"), _T("x")), 0);
  EXPECT_EQ(lstrlen(_T("four")), 4);
}

}  // namespace
