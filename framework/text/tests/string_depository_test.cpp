/*
 * Checks the table that maps INT32 identifiers to texts, and its single entries. The cases cover
 * the two ways to look up, GetString which throws on an unknown identifier and Lookup which
 * returns false, then duplicates, empty tables and the reverse search from text to identifier.
 */
#include "text/string_depository.h"

#include <gtest/gtest.h>

#include "core/exception.h"

namespace {

TEST(StringDepositoryEntry, KeepsIdentifierTextAndSignature) {
  CZRStringDepositoryEntry entry(-7, "seven");
  EXPECT_EQ(entry.GetId(), -7);
  EXPECT_EQ(entry.GetText(), "seven");
  EXPECT_TRUE(entry.IsValid());
  // A null text is stored as an empty string and the entry still counts as valid.
  CZRStringDepositoryEntry empty(3, nullptr);
  EXPECT_TRUE(empty.GetText().IsEmpty());
  EXPECT_TRUE(empty.IsValid());
}

TEST(StringDepository, AnswersCopiesByIdentifier) {
  // Zero, negative numbers and values with the top bit set are ordinary identifiers, and an empty
  // text is a real entry, not a missing one.
  CZRStringDepository table{{1, "one"}, {0, ""}, {-1, "minus one"}, {static_cast<INT32>(0x80040200u), "media type"}};
  EXPECT_EQ(table.GetString(1), "one");
  EXPECT_EQ(table.GetString(0), "");
  EXPECT_EQ(table.GetString(-1), "minus one");
  EXPECT_EQ(table.GetString(static_cast<INT32>(0x80040200u)), "media type");
  CString copy = table.GetString(1);
  copy += "!";
  EXPECT_EQ(table.GetString(1), "one");
}

TEST(StringDepository, UnknownIdentifierThrowsOrReportsFalse) {
  CZRStringDepository table{{1, "one"}};
  // Caught by hand so that the message can be compared too; FAIL covers the case where nothing is
  // thrown.
  try {
    table.GetString(2);
    FAIL() << "no exception";
  } catch (const CZRInvalidArgumentException& e) {
    EXPECT_STREQ(e.GetMessage(), "Invalid argument specified");
  }
  // The preset value shows that a failed Lookup leaves its output alone.
  CString out = "untouched";
  EXPECT_FALSE(table.Lookup(2, out));
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(table.Lookup(1, out));
  EXPECT_EQ(out, "one");
}

TEST(StringDepository, LaterEntryOfAnIdentifierWins) {
  CZRStringDepository table{{5, "first"}, {6, "other"}, {5, "second"}};
  EXPECT_EQ(table.GetString(5), "second");
  EXPECT_EQ(table.GetString(6), "other");
}

TEST(StringDepository, OneEntryBuildsAndNoEntryFails) {
  CZRStringDepository one{{42, "answer"}};
  EXPECT_EQ(one.GetString(42), "answer");
  EXPECT_THROW((CZRStringDepository{}), CZRInvalidArgumentException);
  CZRStringDepositoryEntry entries[] = {{1, "a"}, {2, "b"}};
  EXPECT_THROW(CZRStringDepository(0, entries), CZRInvalidArgumentException);
  EXPECT_THROW(CZRStringDepository(-1, entries), CZRInvalidArgumentException);
  CZRStringDepository two(2, entries);
  EXPECT_EQ(two.GetString(2), "b");
  // Catches by the base class to read the message; the EXPECT_THROW above already proves that a
  // count of 0 throws.
  try {
    CZRStringDepository none(0, entries);
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Invalid argument specified");
  }
}

TEST(StringDepository, FindIdByTextIsCaseSensitive) {
  // The accented pair differs only in its last byte, A9 against 89, so case counts outside ASCII
  // too.
  CZRStringDepository table{{1, "Alpha"}, {2, "Beta"}, {3, "caf\xC3\xA9"}};
  struct Case {
    const char* text;
    INT32 expected;
  } cases[] = {
      {"Alpha", 1}, {"Beta", 2}, {"caf\xC3\xA9", 3}, {"alpha", -1}, {"BETA", -1}, {"CAF\xC3\x89", -1}, {"", -1},
      {"Alph", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(table.FindIdByText(c.text, -1), c.expected) << c.text;
  // The second argument is the answer for "not found"; 99 shows that the caller's value comes
  // back, not a fixed -1.
  EXPECT_EQ(table.FindIdByText(nullptr, 99), 99);
}

}  // namespace
