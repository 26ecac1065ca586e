/*
 * Pins the message catalogue's contents: sample texts by number, the fallback for unknown numbers,
 * the exact set of numbers present, the two dash styles and the encoding. GetMessageText is
 * checked for what a caller sees, including the fallback, while Lookup on the table tells a
 * present number from a missing one.
 */
#include "text/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// UTF-8 form of U+2013, three bytes long.
const char kEnDash[] = "\xE2\x80\x93";

TEST(MessageCatalogue, TextsByNumber) {
  struct Case {
    INT32 number;
    const char* text;
  } cases[] = {
      {0, "(no error details provided)"},
      {1, "Failed to get sample start time"},
      {11, "Failed to select processor with code name = %s"},
      {19, "Error showing converter property page, code = %d"},
      {58, "Failed to enable preview "},
      {59, "Failed to disable preview "},
      {85, "Error occurred while configuring MPEG2 codec - profile"},
      {87, "Error occurred while configuring MPEG2 codec \xE2\x80\x93 video type"},
      {90, "Error occurred while reading MPEG2 codec - variable bit rate settings"},
      {121, "log file name or extension is too long"},
      {124, "Internal Error (index out of range)"},
      {128, "Internal Error (sort array doesn't match count)"},
      {133, "Can't allocate required resource(s)"},
      {137, "Operation Aborted"},
      {138, "Can't allocate required resource(s)"},
      {139, "Invalid argument specified"},
      {141, "Operation Aborted"},
      {148, "An internal error occurred"},
      {150, "Task/Job already running"},
      {152, "Failed to prepare source file"},
      {160, "Failed to allocate sample buffer, there might be not enough disk space"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(GetMessageText(c.number)), c.text) << c.number;
}

TEST(MessageCatalogue, UnknownNumbersGiveEntryZero) {
  // 151 is a gap inside the range and 161 is just past its end; the cast gives the most negative
  // INT32.
  for (INT32 number : {-1, 151, 161, 100000, static_cast<INT32>(0x80000000u)})
    EXPECT_EQ(std::string(GetMessageText(number)), "(no error details provided)") << number;
}

TEST(MessageCatalogue, HoldsEveryNumberFromZeroTo160But151) {
  CString text;
  int count = 0;
  // Runs past both ends to catch stray entries; 0 to 160 is 161 numbers, less the gap at 151 makes
  // 160.
  for (INT32 n = -5; n <= 200; ++n) {
    bool present = GetMessageCatalogue().Lookup(n, text);
    EXPECT_EQ(present, n >= 0 && n <= 160 && n != 151) << n;
    if (present) {
      ++count;
      EXPECT_FALSE(text.IsEmpty()) << n;
    }
  }
  EXPECT_EQ(count, 160);
}

TEST(MessageCatalogue, MpegTextsKeepTheirOwnSeparator) {
  for (INT32 n = 85; n <= 110; ++n) {
    std::string text(GetMessageText(n));
    // These three numbers use a spaced ASCII hyphen; the other 23 from 85 to 110 must hold the en
    // dash and no " - ".
    bool hyphen = n == 85 || n == 86 || n == 90;
    EXPECT_EQ(text.find(kEnDash) != std::string::npos, !hyphen) << n;
    EXPECT_EQ(text.find(" - ") != std::string::npos, hyphen) << n;
  }
}

TEST(MessageCatalogue, TextsAreUtf8) {
  CString text;
  for (INT32 n = 0; n <= 160; ++n) {
    if (!GetMessageCatalogue().Lookup(n, text)) continue;
    std::string s(text);
    // 0x96 is the en dash in code page 1252. Its UTF-8 form, E2 80 93, has no such byte, so
    // converted texts pass.
    EXPECT_EQ(s.find('\x96'), std::string::npos) << n;  // no code page 1252 byte left
  }
}

}  // namespace
