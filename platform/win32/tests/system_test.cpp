/*
 * Exercises message formatting, message boxes, debugger output, MulDiv, locale names and the
 * command line text. FormatA and FormatW turn trailing arguments into the va_list that
 * FormatMessage takes, and SystemText fetches a system message as a string, so many tests come
 * down to one comparison. Wide results are often converted to UTF-8 and compared with the narrow
 * ones. Tests that replace the message source, the message box handler, the process arguments or
 * ZR_DEBUG_OUTPUT put the former state back, because these outlive a single call.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Formats text given by the caller; FORMAT_MESSAGE_FROM_STRING is added here, so flags holds only
// the extras. FormatMessageA wants the address of the va_list, hence &ap. The result is the length
// without the terminator, or 0 on failure.
DWORD FormatA(DWORD flags, const char* text, char* buf, DWORD size, ...) {
  va_list ap;
  va_start(ap, size);
  DWORD n = FormatMessageA(flags | FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buf, size, &ap);
  va_end(ap);
  return n;
}

// Wide twin of FormatA: size counts char16_t units, and a plain %1 takes a wide string.
DWORD FormatW(DWORD flags, const char16_t* text, char16_t* buf, DWORD size, ...) {
  va_list ap;
  va_start(ap, size);
  DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buf, size, &ap);
  va_end(ap);
  return n;
}

// Returns an empty string when the lookup fails, so tests can compare with "" for a missing
// message. No arguments are passed, so a text that contains inserts needs
// FORMAT_MESSAGE_IGNORE_INSERTS in flags.
std::string SystemText(DWORD id, DWORD flags = 0) {
  char buf[512] = "untouched";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | flags, nullptr, id, 0, buf, sizeof buf, nullptr);
  return n ? std::string(buf, n) : std::string();
}

TEST(FormatMessage, SystemTextsEndWithALineBreak) {
  std::string fail = SystemText(0x80004005);
  ASSERT_FALSE(fail.empty());
  EXPECT_EQ(fail.substr(fail.size() - 2), "\r\n");
  for (DWORD id : {0u, 2u, 5u, 87u, 0x80004001u, 0x80040154u, 0x80030002u, 0x80020003u}) {
    std::string text = SystemText(id);
    // The line break takes two characters, so more than 4 means there are words in front of it.
    EXPECT_GT(text.size(), 4u) << id;
  }
}

// An HRESULT of the form 0x8007xxxx carries a Win32 code in its low 16 bits: 0x80070002 answers as
// 2, and E_INVALIDARG, 0x80070057, as 87.
TEST(FormatMessage, Win32FacilityHResultsAnswerTheirCodesText) {
  EXPECT_EQ(SystemText(0x80070002), SystemText(2));
  EXPECT_EQ(SystemText(E_INVALIDARG), SystemText(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SystemText(E_OUTOFMEMORY), SystemText(ERROR_OUTOFMEMORY));
  EXPECT_EQ(SystemText(E_ACCESSDENIED), SystemText(ERROR_ACCESS_DENIED));
  // Guards against a lookup that gives one text for every id, which would satisfy the comparisons
  // above.
  EXPECT_NE(SystemText(2), SystemText(3));
}

TEST(FormatMessage, ASourceStandsInFrontOfTheSystemTable) {
  const std::string two = SystemText(2);
  // The source is asked before the table, and null passes the id on. It sees the id before any
  // reduction to a Win32 code: 0x80070002 gets the new words while plain 2 keeps the table's text.
  win32::SystemMessageSource previous = win32::SetSystemMessageSource([](DWORD id) -> const char* {
    return id == 0x80070002 ? "Other words for %1.\r\n" : id == 0x12345678 ? "New.\r\n" : nullptr;
  });
  EXPECT_EQ(SystemText(0x80070002, FORMAT_MESSAGE_IGNORE_INSERTS), "Other words for %1.\r\n");
  EXPECT_EQ(SystemText(0x12345678), "New.\r\n");
  EXPECT_EQ(SystemText(2), two);  // left to the table
  char small[4] = "abc";
  SetLastError(0);
  // Text from a source obeys the same size rule: "New.\r\n" needs 7 bytes with its terminator and
  // the buffer has 4.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345678, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  win32::SetSystemMessageSource(previous);
  // With the former source back in place the id is unknown again.
  EXPECT_EQ(SystemText(0x12345678), "");
}

TEST(FormatMessage, UnknownMessageFailsWithMidNotFound) {
  char buf[64] = "untouched";
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345678, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_STREQ(buf, "untouched");
}

TEST(FormatMessage, EnglishAndNeutralLanguagesOnly) {
  char buf[256];
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           buf, sizeof buf, nullptr), 0u);
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf,
                           sizeof buf, nullptr), 0u);
  // This makes 0x0407, German (Germany) in the locale table further down; the call fails instead
  // of falling back to English.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, MAKELANGID(0x07, 0x01), buf, sizeof buf,
                           nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST(FormatMessage, IgnoreInsertsPassesThemThrough) {
  std::string text = SystemText(ERROR_MR_MID_NOT_FOUND, FORMAT_MESSAGE_IGNORE_INSERTS);
  EXPECT_NE(text.find("0x%1"), std::string::npos);
  EXPECT_NE(text.find("%2"), std::string::npos);
  char buf[64];
  // Only the numbered inserts stay as they are, format part included; other escapes are still
  // handled, so %% becomes a single percent sign.
  EXPECT_EQ(FormatA(FORMAT_MESSAGE_IGNORE_INSERTS, "a %1!d! b %2 %% c", buf, sizeof buf), strlen("a %1!d! b %2 % c"));
  EXPECT_STREQ(buf, "a %1!d! b %2 % c");
}

// The same message that can be read with FORMAT_MESSAGE_IGNORE_INSERTS fails here, since its %1
// and %2 have no arguments to draw on.
TEST(FormatMessage, InsertsWithoutArgumentsFail) {
  char buf[256];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_MR_MID_NOT_FOUND, 0, buf, sizeof buf, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, AllocatedBufferIsFreedWithLocalFree) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer
  // that receives the new block, hence the cast. The caller owns the block and must release it
  // with LocalFree, which returns null on success.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004005, 0,
                           reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(n, std::string(text).size());
  EXPECT_EQ(std::string(text), SystemText(0x80004005));
  EXPECT_EQ(LocalFree(text), nullptr);

  // nSize is the least number of units allocated.
  char* big = nullptr;
  n = FormatA(FORMAT_MESSAGE_ALLOCATE_BUFFER, "x", reinterpret_cast<LPSTR>(&big), 300);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(n, 1u);
  // "x" needs only 2 bytes, so a block of at least 300 shows that the minimum was honoured.
  EXPECT_GE(LocalSize(big), 300u);
  LocalFree(big);

  char16_t* wide = nullptr;
  n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0,
                     reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string_view(wide, n)), SystemText(2));
  LocalFree(wide);
}

TEST(FormatMessage, TooSmallBufferFailsWithoutWriting) {
  char buf[8] = "keep";
  // Eight characters and a terminator need 9 bytes, one more than there are; the seven characters
  // tried below fill the buffer exactly.
  EXPECT_EQ(FormatA(0, "12345678", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(FormatA(0, "1234567", buf, sizeof buf), 7u);
  EXPECT_STREQ(buf, "1234567");
}

// A call must name a source that fits its flags: two sources at once, a string source without a
// string, or no source at all are invalid parameters. A null module alone fails differently,
// because no message table is found in it.
TEST(FormatMessage, BadFlagCombinationsFail) {
  char buf[64];
  struct Case {
    DWORD flags;
    const void* source;
    DWORD error;
  } cases[] = {
      {FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_SYSTEM, "x", ERROR_INVALID_PARAMETER},
      {FORMAT_MESSAGE_FROM_STRING, nullptr, ERROR_INVALID_PARAMETER},
      {0, nullptr, ERROR_INVALID_PARAMETER},
      {FORMAT_MESSAGE_FROM_HMODULE, nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(c.flags, c.source, 2, 0, buf, sizeof buf, nullptr), 0u) << c.flags;
    EXPECT_EQ(GetLastError(), c.error) << c.flags;
  }
  // Without FORMAT_MESSAGE_ALLOCATE_BUFFER a null buffer is refused, whatever size is claimed for
  // it.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, nullptr, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A module falls back to the system table.
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buf, sizeof buf,
                           nullptr), 0u);
  // Floating point is not supported.
  EXPECT_EQ(FormatA(0, "%1!f!", buf, sizeof buf, 1.5), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, InsertsFromAVaList) {
  char buf[256];
  // The FormatA call is an argument of check, so buf is already filled when the body compares it.
  auto check = [&](DWORD n, const char* expected) {
    EXPECT_EQ(n, strlen(expected)) << expected;
    EXPECT_STREQ(buf, expected);
  };
  check(FormatA(0, "%1 and %2", buf, sizeof buf, "cats", "dogs"), "cats and dogs");
  check(FormatA(0, "%2 before %1", buf, sizeof buf, "one", "two"), "two before one");
  check(FormatA(0, "%1%1", buf, sizeof buf, "ab"), "abab");
  check(FormatA(0, "%1!d! of %2!u!", buf, sizeof buf, -4, 5u), "-4 of 5");
  // Printf rules apply between the exclamation marks: 5 pads on the left, -5 pads on the right, .2
  // cuts to two characters.
  check(FormatA(0, "[%1!5s!][%2!-5s!][%3!.2s!]", buf, sizeof buf, "ab", "cd", "efgh"), "[   ab][cd   ][ef]");
  // Each star takes an int from the list ahead of the string: width 6 and precision 3 turn
  // "abcdef" into three blanks and "abc".
  check(FormatA(0, "[%1!*.*s!]", buf, sizeof buf, 6, 3, "abcdef"), "[   abc]");
  // The 64-bit prefixes are needed to read a whole argument; these values do not fit in 32 bits.
  check(FormatA(0, "%1!I64d! %2!lld!", buf, sizeof buf, -9000000000LL, 9000000000LL), "-9000000000 9000000000");
  check(FormatA(0, "%1!x! %2!08X! %3!ld!", buf, sizeof buf, 255, 0xBEEF, -7), "ff 0000BEEF -7");
  // In the narrow form S means a wide string, which is written as UTF-8: U+00E9 becomes the bytes
  // C3 A9.
  check(FormatA(0, "%1!c!%2!S!", buf, sizeof buf, 'Z', u"w\u00e9"), "Zw\xC3\xA9");
  check(FormatA(0, "%1", buf, sizeof buf, static_cast<const char*>(nullptr)), "(null)");
}

// %n gives a full CR LF, %r a CR, %t a tab and %b a blank. A percent sign before a dot, an
// exclamation mark or a blank just drops out, which leaves two blanks in ".  !  x"-like text such
// as the fourth case. %0 ends the message on the spot, and a lone percent at the very end is kept.
TEST(FormatMessage, EscapeSequences) {
  char buf[128];
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"100%% sure", "100% sure"},
      {"a%nb", "a\r\nb"},
      {"a%rb%tc%bd", "a\rb\tc d"},
      {"%. %! % x", ". !  x"},
      {"stop%0here", "stop"},
      {"end%", "end%"},
      {"line one\r\nline two", "line one\r\nline two"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatA(FORMAT_MESSAGE_IGNORE_INSERTS, c.text, buf, sizeof buf), strlen(c.expected)) << c.text;
    EXPECT_STREQ(buf, c.expected) << c.text;
  }
}

// The low byte of the flags is the line width: 0 keeps the text's own breaks, 0xFF only turns them
// into blanks, and other values wrap.
TEST(FormatMessage, LineWidth) {
  char buf[128];
  // 0xFF: line breaks of the text become blanks; %n stays a line break.
  FormatA(FORMAT_MESSAGE_MAX_WIDTH_MASK, "one\r\ntwo%nthree\n", buf, sizeof buf);
  EXPECT_STREQ(buf, "one two\r\nthree ");
  // A width wraps at blanks.
  FormatA(10, "the quick brown fox jumps", buf, sizeof buf);
  // "the quick" has 9 characters and " brown" would pass the limit of 10, so the line breaks there
  // and the blank is dropped.
  EXPECT_STREQ(buf, "the quick\r\nbrown fox\r\njumps");
  // A word longer than the width is cut: ten letters at width 4 give 4, 4 and 2.
  FormatA(4, "abcdefghij", buf, sizeof buf);
  EXPECT_STREQ(buf, "abcd\r\nefgh\r\nij");
  // The system texts with 0xFF end in a blank instead of the line break.
  std::string text = SystemText(2, FORMAT_MESSAGE_MAX_WIDTH_MASK);
  EXPECT_EQ(text.back(), ' ');
}

TEST(FormatMessage, ArgumentArray) {
  char buf[128];
  // Each insert takes one pointer-sized slot: strings go in as addresses, the number as its own
  // value. The cast to va_list* below only satisfies the parameter type;
  // FORMAT_MESSAGE_ARGUMENT_ARRAY tells the call to read an array.
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("first"), 42, reinterpret_cast<DWORD_PTR>("third")};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%3/%2!d!/%1", 0, 0, buf,
                           sizeof buf, reinterpret_cast<va_list*>(args));
  EXPECT_EQ(n, 14u);
  EXPECT_STREQ(buf, "third/42/first");
}

TEST(FormatMessage, WideForm) {
  char16_t buf[128];
  // S is the opposite width again, so in the wide form it takes a narrow string.
  DWORD n = FormatW(0, u"%1 \u00fc %2!S! %3!d!", buf, 128, u"wide", "narrow", 3);
  EXPECT_EQ(std::u16string(buf, n), u"wide \u00fc narrow 3");
  // Three units hold "abc" but not its terminator.
  EXPECT_EQ(FormatW(0, u"abc", buf, 3), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80070002, 0, buf, 128, nullptr);
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string_view(buf, n)), SystemText(2));
}

// ---- message boxes ----

struct BoxCall {
  HWND owner = nullptr;
  std::string text, caption;
  UINT type = 0;
  int calls = 0;
};

TEST(MessageBox, HandlerSeesTheBoxAndChoosesTheAnswer) {
  BoxCall seen;
  // The handler refers to the local variable seen, so it has to be taken out before the test
  // returns.
  auto previous = win32::SetMessageBoxHandler([&](HWND owner, const char* text, const char* caption, UINT type) {
    seen.owner = owner;
    seen.text = text;
    seen.caption = caption;
    seen.type = type;
    ++seen.calls;
    // Differs from IDYES, the default for MB_YESNO, so the answer must come from the handler.
    return IDNO;
  });
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x44));
  EXPECT_EQ(MessageBoxA(owner, "Delete it?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(seen.text, "Delete it?");
  EXPECT_EQ(seen.caption, "Question");
  EXPECT_EQ(seen.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // Null caption and text; the wide form.
  MessageBox(nullptr, nullptr, nullptr, MB_OK);
  // A null caption arrives as "Error" and a null text as an empty string, so the handler can build
  // strings from both.
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text, "");
  MessageBoxW(nullptr, u"gr\u00fc\u00df", u"W", MB_OK);
  EXPECT_EQ(seen.text, "gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(seen.caption, "W");
  EXPECT_EQ(seen.calls, 3);
  // Setting a handler returns the one it replaces; a non-empty result shows that the test's own
  // was still installed.
  auto mine = win32::SetMessageBoxHandler(previous);
  EXPECT_TRUE(static_cast<bool>(mine));
}

TEST(MessageBox, WithoutHandlerWritesToStandardErrorAndAnswersTheDefault) {
  auto previous = win32::SetMessageBoxHandler(nullptr);
  testing::internal::CaptureStderr();
  // The second button of an OK/Cancel box is Cancel, so this expects IDCANCEL and not merely the
  // first button.
  int answer = MessageBoxA(nullptr, "Disk is full", "Converter", MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONERROR);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_NE(err.find("Converter"), std::string::npos);
  EXPECT_NE(err.find("Disk is full"), std::string::npos);
  win32::SetMessageBoxHandler(previous);
}

// The MB_DEFBUTTON bits choose a position within the button set. A position past the last button
// falls back to the first: MB_YESNO with MB_DEFBUTTON4 gives IDYES. Help, icon and topmost bits do
// not affect the choice.
TEST(MessageBox, DefaultButtons) {
  struct Case {
    UINT type;
    int button;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON3, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_YESNO | MB_HELP | MB_ICONWARNING | MB_TOPMOST, IDYES},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::MessageBoxDefaultButton(c.type), c.button) << std::hex << c.type;
}

// ---- debugger output and beeps ----

TEST(OutputDebugString, ReachesStandardErrorOnlyWhenEnabled) {
  const char* saved = std::getenv("ZR_DEBUG_OUTPUT");
  // A copy is needed because setenv may invalidate the pointer from getenv; afterwards saved is
  // only tested for null.
  std::string keep = saved ? saved : "";

  unsetenv("ZR_DEBUG_OUTPUT");
  testing::internal::CaptureStderr();
  OutputDebugStringA("hidden\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The value "0" counts as off, just like an unset variable.
  setenv("ZR_DEBUG_OUTPUT", "0", 1);
  testing::internal::CaptureStderr();
  OutputDebugString("hidden\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Takes effect after earlier calls ran with output off, so the setting cannot be fixed at first
  // use.
  setenv("ZR_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  OutputDebugStringA("shown\n");
  OutputDebugStringW(u"wide \u00e9\n");
  // Null writes nothing, as the captured text below shows.
  OutputDebugStringA(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\nwide \xC3\xA9\n");

  if (saved) setenv("ZR_DEBUG_OUTPUT", keep.c_str(), 1);
  else unsetenv("ZR_DEBUG_OUTPUT");
}


}  // namespace

// Halves move away from zero: -3 * 1 / 2 is -1.5 and gives -2, while 1/3 gives 0 and 2/3 gives 1.
// The product needs more than 32 bits, as 100000 * 100000 shows. A zero denominator or a quotient
// outside int gives -1, which 5 * -1 / 5 would also give, so -1 alone does not prove a failure.
TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsOutsideInt) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  const Case cases[] = {
      {300, 2, 3, 200},        {150, 50, 100, 75},   {3, 1, 2, 2},        {-3, 1, 2, -2},
      {5, 1, -2, -3},          {-5, -1, 2, 3},       {1, 1, 3, 0},        {2, 1, 3, 1},
      {0, 5, 7, 0},            {7, 5, 0, -1},        {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
      {0x7FFFFFFF, 3, 2, -1},  {100000, 100000, 100000, 100000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, MulDiv(c.number, c.numerator, c.denominator))
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(GetLocaleInfo, LanguageNamesOfLocaleIdentifiers) {
  struct Case {
    LCID locale;
    LCTYPE type;
    const char* expected;  // null: fails
  };
  // An identifier without a country part, such as 0x0013, yields the bare language name.
  // LOCALE_SENGLANGUAGE leaves the country out even when the identifier has one.
  const Case cases[] = {
      {0x0409, LOCALE_SLANGUAGE, "English (United States)"},
      {0x0407, LOCALE_SLANGUAGE, "German (Germany)"},
      {0x0013, LOCALE_SLANGUAGE, "Dutch"},
      {0x040C, LOCALE_SENGLANGUAGE, "French"},
      {0x0411, LOCALE_SISO639LANGNAME, "ja"},
      {LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, "en"},
      {0x007F, LOCALE_SLANGUAGE, nullptr},
      {0x0409, 0x7777, nullptr},
  };
  for (const Case& c : cases) {
    char buf[260] = "untouched";
    int n = GetLocaleInfoA(c.locale, c.type, buf, 260);
    if (c.expected == nullptr) {
      EXPECT_EQ(0, n) << std::hex << c.locale;
      EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
      continue;
    }
    EXPECT_EQ(std::string(c.expected), std::string(buf));
    EXPECT_EQ(int(std::strlen(c.expected)) + 1, n);
    // A null buffer with size 0 asks for the room needed, and the answer equals the count of a
    // successful copy, terminator included.
    EXPECT_EQ(n, GetLocaleInfoA(c.locale, c.type, nullptr, 0));
  }
  char small[4];
  EXPECT_EQ(0, GetLocaleInfoA(0x0409, LOCALE_SENGLANGUAGE, small, 4));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  char16_t wide[32];
  // "English" has 7 letters, 8 units with the terminator; that is also why the 4-byte buffer above
  // is too small.
  ASSERT_EQ(8, GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, wide, 32));
  EXPECT_EQ(std::u16string(u"English"), std::u16string(wide));
}

TEST(CommandLine, ArgumentsAreQuotedWhereNeeded) {
  // Kept for comparison at the end, once the made-up arguments are gone.
  const std::vector<std::string> real = win32::ProcessArguments();
  ASSERT_FALSE(real.empty());
  EXPECT_NE(real[0].find("win32_system"), std::string::npos) << "the program's own path first";
  win32::SetProcessArguments({"/bin/prog", "plain", "two words", "say \"hi\"", "end\\", "", "tail\\ 1\\"});
  EXPECT_STREQ(GetCommandLineA(), "/bin/prog plain \"two words\" \"say \\\"hi\\\"\" end\\ \"\" \"tail\\ 1\\\\\"");
  EXPECT_EQ(std::u16string(GetCommandLineW()), win32::Utf8ToUtf16(GetCommandLineA()));
  // An empty list does not mean no arguments: it brings the real ones back.
  win32::SetProcessArguments({});
  EXPECT_EQ(win32::ProcessArguments(), real);
}
