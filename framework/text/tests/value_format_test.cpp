/*
 * Compares each formatter's output with exact strings, using tables of value and text. The values
 * sit mostly on the borders where a formatter changes its unit, its plural or its grouping, since
 * a wrong comparison shows there first. The last test reads the unit-format table directly.
 */
#include "text/value_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// V is the formatter's own parameter type, so the values reach it without conversion.
template <class V>
struct Case {
  V value;
  const char* text;
};

TEST(ValueFormat, ElapsedMilliseconds) {
  // Tenths are cut, not rounded: 1999 gives 1.9. The plural starts at two whole seconds, so 1999
  // is still "sec".
  Case<LONGLONG> cases[] = {
      {0, "0.0 sec"},          {999, "0.9 sec"},           {1999, "1.9 sec"},
      {2000, "2.0 secs"},      {59999, "59.9 secs"},       {60000, "01:00.0 minutes"},
      {3599999, "59:59.9 minutes"}, {3600000, "1:00:00.0 hours"}, {3723456, "1:02:03.4 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatElapsedMs(c.value)), c.text) << c.value;
}

TEST(ValueFormat, DurationSeconds) {
  Case<LONGLONG> cases[] = {
      {0, "0 sec"},   {1, "1 sec"},   {2, "2 secs"},         {59, "59 secs"},
      {60, "01:00 minutes"}, {3599, "59:59 minutes"}, {3600, "1:00:00 hours"}, {90061, "25:01:01 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatDurationSecs(c.value)), c.text) << c.value;
}

TEST(ValueFormat, DurationSecondsWithFraction) {
  // Below one second the value is rounded by "%.1f", so 0.96 shows as 1.0; from 1.0 on the
  // fraction is dropped and two digits are used, giving "01 sec".
  Case<double> cases[] = {
      {0.0, "0.0 sec"}, {0.4, "0.4 sec"},     {0.96, "1.0 sec"},    {1.0, "01 sec"},
      {7.9, "07 sec"},  {59.99, "59 sec"},    {60.5, "01:00 min"}, {3661.9, "1:01:01 h"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatDurationSecsF(c.value)), c.text) << c.value;
}

TEST(ValueFormat, TimeHoursMinutesSeconds) {
  Case<LONGLONG> cases[] = {{0, "00:00:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {59, "00:00:59"}};
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatTimeHMS(c.value)), c.text) << c.value;
}

TEST(ValueFormat, ThousandSeparators) {
  // 1001 and 1000001 need zeros filled in within the lower groups; the last value is the largest
  // 64-bit unsigned number.
  Case<ULONGLONG> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1001, "1,001"},
      {1000001, "1,000,001"},
      {123456789, "123,456,789"},
      {18446744073709551615ULL, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatWithThousandSeparators(c.value)), c.text) << c.value;
}

TEST(ValueFormat, ByteSize) {
  // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, still KB, and prints as
  // 1024.00.
  Case<LONGLONG> cases[] = {
      {0, "0 Bytes"},
      {1023, "1,023 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {5368709120LL, "5.00 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatByteSize(c.value)), c.text) << c.value;
}

TEST(ValueFormat, ByteSizeDetailed) {
  Case<ULONGLONG> cases[] = {
      {1536, "1.50 KB (1,536) Bytes"},
      {512, "512 Bytes (512) Bytes"},
      {1048576, "1.00 MB (1,048,576) Bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(FormatByteSizeDetailed(c.value)), c.text) << c.value;
}

TEST(ValueFormat, UnitTableEntries) {
  EXPECT_EQ(GetUnitFormatTable().GetString(10), " Bytes");
  EXPECT_EQ(GetUnitFormatTable().GetString(26), "%.1f sec");
  CString text;
  // Identifier 5 lies in a gap of the table's numbering.
  EXPECT_FALSE(GetUnitFormatTable().Lookup(5, text));
}

}  // namespace
