/*
 * Checks the printf-style formatter with Windows size prefixes, in its 8-bit and its wide form.
 * The ROW macro runs one format and one set of arguments through both and compares the wide result
 * after narrowing it to UTF-8. Strings and characters are mostly written out by hand, because %s
 * and %S swap their meaning between the two forms. The later tests cover the C and Win32 entry
 * points, which differ in their return values and in how they end a full buffer.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string expected;
  std::string got;
};

// Brings wide results to UTF-8 so that ROW can compare both engines with one expected string.
std::string Narrow(const std::u16string& s) { return win32::Utf16ToUtf8(s); }

// Each row formats the same values through the 8-bit and the wide engine.
#define ROW(expected, fmt, ...)                                                      \
  do {                                                                               \
    EXPECT_EQ(win32::Format(fmt, ##__VA_ARGS__), expected) << fmt;                   \
    EXPECT_EQ(Narrow(win32::Format(u##fmt, ##__VA_ARGS__)), expected) << "wide " fmt; \
  } while (0)

TEST(Format, IntegersWithWindowsSizes) {
  DWORD dw = 0xFFFFFFFFu;
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not be
  // an int expression.
  LONG l = -2147483647 - 1;
  ROW("42", "%d", 42);
  ROW("-42", "%i", -42);
  ROW("4294967295", "%lu", dw);
  ROW("-2147483648", "%ld", l);
  ROW("ffffffff", "%lx", dw);
  ROW("FFFFFFFF", "%lX", dw);
  ROW("-1", "%I32d", -1);
  ROW("-9223372036854775808", "%I64d", LONGLONG(INT64_MIN));
  ROW("18446744073709551615", "%I64u", ~ULONGLONG(0));
  ROW("123456789ABCDEF0", "%I64X", ULONGLONG(0x123456789ABCDEF0ull));
  ROW("fedcba9876543210", "%I64x", ULONGLONG(0xFEDCBA9876543210ull));
  ROW("1099511627776", "%lld", (long long)1 << 40);
  ROW("18446744073709551615", "%Iu", SIZE_T(~SIZE_T(0)));
  ROW("-3", "%Id", INT_PTR(-3));
  ROW("65535", "%hu", 65535);
  // The h prefix keeps the low 16 bits: 65535 is 0xFFFF, which reads as -1 when signed.
  ROW("-1", "%hd", 65535);
  ROW("0000BEEF", "%.8X", 0xBEEFu);
  ROW("0x1f", "%#x", 31);
  ROW("0X1F", "%#X", 31);
  ROW("017", "%#o", 15);
  ROW("   42", "%5d", 42);
  ROW("42   |", "%-5d|", 42);
  ROW("00042", "%05d", 42);
  ROW("-0042", "%05d", -42);
  // A precision switches the 0 flag off: three digits give 042, and spaces fill the width of 5.
  ROW("  042", "%05.3d", 42);
  ROW("+42", "%+d", 42);
  ROW(" 42", "% d", 42);
  // Zero with a precision of zero prints no digits.
  ROW("", "%.0d", 0);
  ROW("    7", "%*d", 5, 7);
  // A negative width taken from the arguments means left alignment in its absolute value, so -5
  // pads on the right.
  ROW("7    |", "%*d|", -5, 7);
  ROW("007", "%.*d", 3, 7);
  ROW("1:02:03.4 hours", "%d:%.2d:%.2d.%d hours", 1, 2, 3, 4);
  ROW("5%", "%d%%", 5);
}

TEST(Format, FloatingPointAsTheCLibrary) {
  ROW("3.140000", "%f", 3.14);
  ROW("3.1", "%.1f", 3.14);
  ROW("1.500000e+00", "%e", 1.5);
  ROW("0.0001", "%g", 0.0001);
  ROW("1e+20", "%g", 1e20);
  ROW("  2.50", "%6.2f", 2.5);
  ROW("12.5 Kb/second", "%g Kb/second", 12.5);
}

TEST(Format, StringsAndCharacters) {
  // 8-bit functions: %s 8-bit, %S wide; wide functions: the reverse. %hs/%ls are explicit.
  EXPECT_EQ(win32::Format("%s|%S|%hs|%ls|%ws", "a", u"\u00e9", "h", u"l", u"w"), "a|\xc3\xa9|h|l|w");
  EXPECT_EQ(win32::Format(u"%s|%S|%hs|%ls", u"\u00e9", "n\xc3\xa4", "h", u"l"), u"\u00e9|n\u00e4|h|l");
  EXPECT_EQ(win32::Format("%c%C%hc%lc", 'a', u'\u00e9', 'h', u'l'), "a\xc3\xa9hl");
  EXPECT_EQ(win32::Format(u"%c%C%hc%lc", u'\u00e9', 'n', 'h', u'l'), u"\u00e9nhl");
  // The cast gives the null a pointer type. The same 8-bit pointer can go to the wide engine too,
  // since there is no text to read behind it.
  ROW("(null)", "%s", static_cast<const char*>(nullptr));
  EXPECT_EQ(win32::Format("%S", static_cast<const char16_t*>(nullptr)), "(null)");
  // Width pads and precision cuts: %.2s takes ab out of abcdef.
  EXPECT_EQ(win32::Format("[%5s][%-5s][%.2s]", "ab", "ab", "abcdef"), "[   ab][ab   ][ab]");
  EXPECT_EQ(win32::Format(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcdef"), u"[   ab][ab   ][ab]");
  // The precision bounds the reading of the argument: no terminator needed.
  const char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_EQ(win32::Format("%.3s", unterminated), "xyz");
}

TEST(Format, Pointers) {
  void* p = reinterpret_cast<void*>(uintptr_t(0xABCDEF));
  // Pointers print as 16 uppercase digits without a prefix: six digits of value after ten zeros.
  EXPECT_EQ(win32::Format("%p", p), "0000000000ABCDEF");
  EXPECT_EQ(win32::Format(u"%p", p), u"0000000000ABCDEF");
}

TEST(Format, EntryPointConventions) {
  char buf[8];
  // The X filling shows which bytes a call wrote and whether it added a terminator.
  std::memset(buf, 'X', sizeof(buf));
  EXPECT_EQ(_snprintf(buf, 8, "%s", "abc"), 3);
  EXPECT_STREQ(buf, "abc");
  std::memset(buf, 'X', sizeof(buf));
  EXPECT_EQ(_snprintf(buf, 3, "%s", "abc"), 3);  // fits exactly: no terminator
  EXPECT_EQ(std::string(buf, 4), "abcX");
  std::memset(buf, 'X', sizeof(buf));
  EXPECT_EQ(_snprintf(buf, 2, "%d", 12345), -1);  // truncated
  EXPECT_EQ(std::string(buf, 3), "12X");
  // A null buffer with size 0 measures: 5 characters for 12345, without a terminator.
  EXPECT_EQ(_snprintf(nullptr, 0, "%d", 12345), 5);

  char16_t wbuf[8];
  EXPECT_EQ(_snwprintf(wbuf, 8, u"%d-%s", 7, u"w"), 3);
  EXPECT_EQ(std::u16string(wbuf), u"7-w");
  // The wide form also answers -1 on truncation, not the length it would have needed.
  EXPECT_EQ(_snwprintf(wbuf, 2, u"%d", 12345), -1);

  EXPECT_EQ(_scprintf("%d %s", 100, "xyz"), 7);
  EXPECT_EQ(_scwprintf(u"%d %s", 100, u"xyz"), 7);

  // Larger than the 1024 bytes that wsprintf can fill, so the limit tested below is the function's
  // and not the buffer's.
  char out[1100];
  EXPECT_EQ(wsprintfA(out, "%s=%lu", "k", DWORD(7)), 3);
  EXPECT_STREQ(out, "k=7");
  WCHAR wout[1100];
  EXPECT_EQ(wsprintfW(wout, u"%s=%d", u"k", 7), 3);
  EXPECT_EQ(std::u16string(wout), u"k=7");
  // wsprintf stops at 1023 units and a terminator.
  std::string longText(2000, 'a');
  EXPECT_EQ(wsprintfA(out, "%s", longText.c_str()), 1023);
  EXPECT_EQ(std::strlen(out), 1023u);
  EXPECT_EQ(wsprintf(out, "%d", 5), 1);
}

TEST(Format, UnknownAndWriteBackConversions) {
  int n = 123;
  EXPECT_EQ(win32::Format("a%nb", &n), "ab");
  EXPECT_EQ(n, 123);  // %n writes nothing
  // An unknown conversion loses its percent sign and keeps its letter; a percent sign at the very
  // end disappears.
  EXPECT_EQ(win32::Format("%y"), "y");
  EXPECT_EQ(win32::Format("end%"), "end");
}

}  // namespace
