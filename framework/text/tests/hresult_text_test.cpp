/*
 * Checks GetHResultText against its three sources: the DirectShow table, the system's message
 * table and the default sentence. Expected system texts are either read back through
 * FormatMessageA or supplied by SystemTexts, which swaps the message source for one scope. That
 * swap makes exact lengths and wordings testable.
 */
#include "text/hresult_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Stands for a system whose message table has other texts for some ids, for one scope.
class SystemTexts {
 public:
  explicit SystemTexts(std::map<DWORD, std::string> texts) : texts_(std::move(texts)) {
    // The callback captures this and returns pointers into texts_, so the object must stay in
    // place, with its map unchanged, while it is installed.
    previous_ = win32::SetSystemMessageSource([this](DWORD id) -> const char* {
      auto it = texts_.find(id);
      return it == texts_.end() ? nullptr : it->second.c_str();
    });
  }
  // Puts back the source that was active before, so nested scopes unwind correctly and later tests
  // see the usual texts.
  ~SystemTexts() { win32::SetSystemMessageSource(std::move(previous_)); }

 private:
  std::map<DWORD, std::string> texts_;
  win32::SystemMessageSource previous_;
};

std::string SystemText(DWORD id) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, 0, buf, sizeof buf, nullptr);
  // Built from the returned length, so a failed call gives an empty string. The line end is kept,
  // and the tests rely on that.
  return std::string(buf, n);
}

TEST(HResultText, DirectShowCodesComeFromTheTableUnchanged) {
  struct Case {
    DWORD hr;
    const char* text;
  } cases[] = {
      {0x80040200, "Specified media type is invalid."},
      {0x80040216, "An object or name was not found."},
      {0x8004022E, "A time-out has expired."},
      {0x80040259, "Cannot play back the video stream: format 'RPZA' is not supported."},
      {0x80040273,
       "Either Microsoft\xC2\xAE DirectDraw\xC2\xAE has not been installed or the video card capabilities are not "
       "suitable. Make sure the display is not in 16-color mode."},
      {0x800403F2, "A registry entry is corrupt."},
      {0x0004022D, "An attempt to add a filter with a duplicate name succeeded with a modified name."},
      {0x00040237, "The state transition is not complete."},
      {0x00040270,
       "The sample had a start time but not a stop time. In this case, the stop time that is returned is set to the "
       "start time plus one."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(GetHResultText(static_cast<HRESULT>(c.hr), TRUE)), c.text) << std::hex << c.hr;
    // The flag must make no difference for a code found in the table.
    EXPECT_EQ(std::string(GetHResultText(static_cast<HRESULT>(c.hr), FALSE)), c.text) << std::hex << c.hr;
  }
}

TEST(HResultText, TableHoldsTheDirectShowCodes) {
  int count = 0;
  CString text;
  // The range reaches 0x03FF because the highest code, 0x03F2, lies far from the rest. Both
  // severities are tried for each low word.
  for (DWORD code = 0x0200; code <= 0x03FF; ++code) {
    if (GetHResultTextTable().Lookup(static_cast<INT32>(0x80040000u | code), text)) ++count;
    if (GetHResultTextTable().Lookup(static_cast<INT32>(0x00040000u | code), text)) ++count;
  }
  EXPECT_EQ(count, 114);
  EXPECT_EQ(GetHResultDefaultTextTable().GetString(0), "Unknown error occurred.");
}

TEST(HResultText, Win32FacilityCodesGoToTheSystemWhole) {
  std::string text(GetHResultText(static_cast<HRESULT>(0x80070002), TRUE));
  std::string system = SystemText(0x80070002);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(system.substr(0, text.size()), text);
  // What the function dropped must be exactly the line end, so a text cut or trimmed too far fails
  // here.
  EXPECT_EQ(system.substr(text.size()), "\r\n");  // only the line end dropped

  // Asked for the HRESULT, not for its Win32 code: a system that words them apart shows it.
  SystemTexts other({{2, "Code two.\r\n"}, {0x80070002, "HRESULT 0x80070002.\r\n"}});
  // The two ids get different wordings, which shows that 0x80070002 is not reduced to its Win32
  // code 2 before the system is asked.
  EXPECT_EQ(std::string(GetHResultText(static_cast<HRESULT>(0x80070002), TRUE)), "HRESULT 0x80070002.");
  EXPECT_EQ(std::string(GetHResultText(2, TRUE)), "Code two.");
}

// The system's text goes through a 400-byte buffer: a longer one is cut to the whole characters
// that fit (399 bytes and the terminator), never written past it.
TEST(HResultText, SystemTextLongerThanTheBufferIsCut) {
  const std::string e = "\xC3\xA9";  // two bytes
  struct Case {
    std::string text;      // the system's, line end included
    std::string expected;
  } cases[] = {
      {std::string(397, 'a') + "\r\n", std::string(397, 'a')},   // 399 bytes: fits
      {std::string(398, 'a') + "\r\n", std::string(398, 'a')},   // cut before the line end
      {std::string(2000, 'b') + "\r\n", std::string(399, 'b')},
      {std::string(398, 'c') + e + "\r\n", std::string(398, 'c')},  // the character is not split
      {std::string(397, 'c') + e + "\r\n", std::string(397, 'c') + e},
      {std::string(390, ' ') + std::string(100, 'd'), std::string(9, 'd')},  // then trimmed
  };
  for (const Case& c : cases) {
    // This code is not in the DirectShow table, so the lookup reaches the substituted source. The
    // object lives for one pass of the loop.
    SystemTexts system({{0x80041234, c.text}});
    const std::string text(GetHResultText(static_cast<HRESULT>(0x80041234), TRUE));
    EXPECT_EQ(text, c.expected) << c.text.size();
    EXPECT_EQ(std::string(GetHResultText(static_cast<HRESULT>(0x80041234), FALSE)), c.expected);
  }
}

TEST(HResultText, SystemTextsAreTrimmed) {
  // The last value, 0, is the success code; it must get the system's text, not the default
  // sentence stored under key 0.
  for (DWORD hr : {0x80004001u, 0x80004002u, 0x80070005u, 0x80040154u, 0x80030002u, 0u}) {
    std::string text(GetHResultText(static_cast<HRESULT>(hr), TRUE));
    ASSERT_FALSE(text.empty()) << std::hex << hr;
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_NE(text.back(), ' ');
    EXPECT_NE(text.front(), ' ');
    EXPECT_EQ(text + "\r\n", SystemText(hr));
  }
}

TEST(HResultText, EFailDependsOnTheDefaultFlag) {
  EXPECT_EQ(std::string(GetHResultText(E_FAIL, TRUE)) + "\r\n", SystemText(0x80004005));
  EXPECT_EQ(std::string(GetHResultText(E_FAIL, TRUE)), "Unspecified failure.");
  // The system knows this code, as the lines above show, so the empty text comes from the flag
  // alone.
  EXPECT_TRUE(GetHResultText(E_FAIL, FALSE).IsEmpty());
}

TEST(HResultText, UnknownCodes) {
  // None of these has a table entry or a system text, so the flag alone decides the result.
  for (DWORD hr : {0x12345678u, 0x80041234u, 0x8007FFFEu}) {
    EXPECT_EQ(std::string(GetHResultText(static_cast<HRESULT>(hr), TRUE)), "Unknown error occurred.");
    EXPECT_TRUE(GetHResultText(static_cast<HRESULT>(hr), FALSE).IsEmpty());
  }
  // A system text that needs insert arguments is not available either.
  EXPECT_EQ(std::string(GetHResultText(HRESULT_FROM_WIN32(ERROR_MR_MID_NOT_FOUND), TRUE)), "Unknown error occurred.");
}

}  // namespace
