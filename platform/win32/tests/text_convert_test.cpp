/*
 * Checks conversion between 8-bit text and UTF-16 through MultiByteToWideChar and
 * WideCharToMultiByte, on a platform whose ANSI code page is UTF-8. The two helpers measure and
 * then convert, and their results are compared with literal bytes and units. Other tests call the
 * API directly where the subject is the return value, the last error or a flag. The last error is
 * set to 0 before such a call, so that an older code cannot satisfy the check.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Measures with a null buffer first and then converts into a string of that size. A count of 0,
// from empty input or from a refused call, gives an empty string, so callers cannot tell the two
// apart here.
std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, s.data(), int(s.size()), nullptr, 0);
  std::u16string out(size_t(n), u'\0');
  if (n) {
    // The measured count is also the capacity, so the second call has to fill exactly what the
    // first one promised.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), int(s.size()), out.data(), n), n);
  }
  return out;
}

// Mirror of ToWide. usedDefault has to stay null for CP_UTF8, which refuses that argument, as
// SizeQueriesAndTerminators shows; the 1252 tests pass it.
std::string ToNarrow(UINT cp, const std::u16string& s, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, s.data(), int(s.size()), nullptr, 0, nullptr, usedDefault);
  std::string out(size_t(n), '\0');
  if (n) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), int(s.size()), out.data(), n, nullptr, usedDefault), n);
  }
  return out;
}

TEST(CodePages, AnsiIsUtf8) {
  EXPECT_EQ(GetACP(), 65001u);
  // Characters of one, two, three and four bytes: 10 bytes become 5 units, because U+1F600 needs a
  // surrogate pair.
  EXPECT_EQ(ToWide(CP_ACP, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), std::u16string(u"a\u00e9\u20ac\U0001F600"));
  EXPECT_EQ(ToNarrow(CP_UTF8, u"a\u00e9\u20ac\U0001F600"), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_FALSE(IsValidCodePage(437));
}

TEST(CodePages, LeadBytesOfDoubleByteCodePages) {
  struct Case {
    UINT codePage;
    BYTE byte;
    BOOL lead;
  } cases[] = {{932, 0x81, TRUE},  {932, 0x9F, TRUE},  {932, 0xA0, FALSE}, {932, 0xE0, TRUE}, {932, 0xFD, FALSE},
               {936, 0x81, TRUE},  {949, 0xFE, TRUE},  {950, 0x80, FALSE}, {950, 0xFF, FALSE}, {1252, 0x81, FALSE},
               {CP_UTF8, 0xC3, FALSE}, {CP_ACP, 0xE3, FALSE}};
  // The comparison is with exactly TRUE or FALSE, so a nonzero answer other than 1 would fail.
  for (const Case& c : cases) EXPECT_EQ(c.lead, IsDBCSLeadByteEx(c.codePage, c.byte)) << c.codePage << " " << int(c.byte);
  EXPECT_FALSE(IsDBCSLeadByte(0x82)) << "the ANSI code page is UTF-8";
}

TEST(CodePages, Table1252RoundTrip) {
  // Every byte maps to one UTF-16 unit and back to itself.
  std::string all;
  // Starts at 1, so byte b sits at index b - 1; the lookup in the table loop below depends on that
  // offset.
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  std::u16string wide = ToWide(1252, all);
  ASSERT_EQ(wide.size(), all.size());
  // Starts as TRUE so that FALSE afterwards proves the call wrote it.
  BOOL used = TRUE;
  EXPECT_EQ(ToNarrow(1252, wide, &used), all);
  EXPECT_FALSE(used);
  struct {
    unsigned char byte;
    char16_t unit;
  } const cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152},
                     {0x91, 0x2018}, {0x92, 0x2019}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122},
                     {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x41, 0x0041}};
  for (const auto& c : cases) {
    EXPECT_EQ(wide[c.byte - 1], c.unit) << std::hex << int(c.byte);
  }
}

TEST(CodePages, Unmapped1252BecomesDefaultChar) {
  BOOL used = FALSE;
  // The surrogate pair of U+1F600 gives one question mark, not two, while U+2013 has a place in
  // the table at 0x96.
  EXPECT_EQ(ToNarrow(1252, u"a\u4e00b\U0001F600\u2013", &used), "a?b?\x96");
  EXPECT_TRUE(used);
  char buf[8] = {};
  used = FALSE;
  // The explicit length of 2 converts no terminator; the zeroed buffer supplies the one that the
  // string comparison needs.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"x\u0400", 2, buf, sizeof(buf), "#", &used), 2);
  EXPECT_STREQ(buf, "x#");
  EXPECT_TRUE(used);
}

TEST(CodePages, SizeQueriesAndTerminators) {
  // -1 converts the terminator too and counts it.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  WCHAR w[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(std::u16string(w), u"abc");
  // U+00E9 takes two bytes in UTF-8, and the terminator makes three.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);

  SetLastError(0);
  // Four units are needed, terminator included, so a capacity of 3 fails instead of returning a
  // shortened text.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char n[2];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", 1, n, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  SetLastError(0);
  // A source length of 0 is an error, not an empty conversion.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, w, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", 3, w, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  BOOL used;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 2, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, InvalidUtf8) {
  // A truncated but well-begun sequence gives one U+FFFD, as E2 82 does before x. Bytes that
  // cannot continue the one before them count singly: A0 may not follow ED, so ED A0 80 gives
  // three.
  struct {
    const char* in;
    const char16_t* out;
  } const cases[] = {
      {"a\x80" "b", u"a\uFFFDb"},                 // stray continuation byte
      {"\xc3", u"\uFFFD"},                        // truncated at the end
      {"\xc0\xaf", u"\uFFFD\uFFFD"},              // overlong form
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xe2\x82" "x", u"\uFFFDx"},               // truncated in the middle
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xff", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWide(CP_UTF8, c.in), std::u16string(c.out)) << c.in;
    WCHAR buf[16];
    SetLastError(0);
    // Sixteen units are ample for these rows, so the failure comes from the bad bytes and not from
    // the buffer size.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in, -1, buf, 16), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  }
  // A lone surrogate becomes U+FFFD, or fails on request.
  EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
  char buf[8];
  SetLastError(0);
  const char16_t lone[] = {0xDC00, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, buf, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, Helpers) {
  // Starts as true, so the first check shows that a good conversion clears the flag.
  bool bad = true;
  EXPECT_EQ(win32::Utf8ToUtf16("\xc3\xa4", &bad), u"\u00e4");
  EXPECT_FALSE(bad);
  EXPECT_EQ(win32::Utf16ToUtf8(u"\U0001F600", &bad), "\xf0\x9f\x98\x80");
  EXPECT_FALSE(bad);
  win32::Utf8ToUtf16("\x80", &bad);
  EXPECT_TRUE(bad);
}

}  // namespace
