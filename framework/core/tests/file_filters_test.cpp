/*
 * Tests helpers for file dialog filters, which are lists of NUL-ended strings taken in pairs of
 * display text and pattern. One group counts the pairs and fetches one by index, the other splits
 * a pattern such as "*.mpg;*.mpeg" into bare extensions.
 */
#include "core/file_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The last written \0 ends the final pattern; the literal's own NUL then forms the empty string
// that ends the list.
const char kList[] =
    "AVI Files (*.avi)\0*.avi\0MPEG Files (*.mpg;*.mpeg;*.m2v)\0*.mpg;*.mpeg;*.m2v\0";  // + final NUL

TEST(FileFiltersTest, CountAndPairs) {
  EXPECT_EQ(CountMultiSzPairs(kList), 2);
  CString text, pattern;
  ASSERT_TRUE(GetMultiSzPair(1, kList, text, pattern));
  EXPECT_STREQ(text, "MPEG Files (*.mpg;*.mpeg;*.m2v)");
  EXPECT_STREQ(pattern, "*.mpg;*.mpeg;*.m2v");
  ASSERT_TRUE(GetMultiSzPair(0, kList, text, pattern));
  EXPECT_STREQ(text, "AVI Files (*.avi)");
  EXPECT_STREQ(pattern, "*.avi");
  // A failed lookup, past the end or negative, must leave both outputs untouched.
  text = "keep";
  pattern = "keep";
  EXPECT_FALSE(GetMultiSzPair(2, kList, text, pattern));
  EXPECT_FALSE(GetMultiSzPair(-1, kList, text, pattern));
  EXPECT_STREQ(text, "keep");
  EXPECT_STREQ(pattern, "keep");
}

TEST(FileFiltersTest, EmptyList) {
  const char empty[] = "";
  EXPECT_EQ(CountMultiSzPairs(empty), 0);
  CString text, pattern;
  EXPECT_FALSE(GetMultiSzPair(0, empty, text, pattern));
}

TEST(FileFiltersTest, Extensions) {
  // An extension is what follows "*." in a piece between semicolons. Pieces without that start add
  // nothing, while "*." adds an empty extension.
  struct Case {
    const char* pattern;
    std::vector<std::string> extensions;
    bool result;
  } cases[] = {
      {"*.mpg;*.mpeg;*.m2v", {"mpg", "mpeg", "m2v"}, true},
      {"*.mp4", {"mp4"}, true},
      {"*.*", {"*"}, true},
      {"*", {}, false},
      {".avi", {}, false},
      {"*.MKV;*.", {"MKV", ""}, true},
  };
  for (const auto& c : cases) {
    CStringArray list;
    EXPECT_EQ(ParseFilterExtensions(c.pattern, list), c.result) << c.pattern;
    ASSERT_EQ(size_t(list.GetSize()), c.extensions.size()) << c.pattern;
    for (size_t i = 0; i < c.extensions.size(); ++i) EXPECT_STREQ(list[INT_PTR(i)], c.extensions[i].c_str());
  }
}

TEST(FileFiltersTest, ExtensionsAppendAndEmptyPattern) {
  CStringArray list;
  list.Add("avi");
  // An empty pattern gives false although the list already holds an entry, unlike "*" below.
  EXPECT_FALSE(ParseFilterExtensions("", list));
  EXPECT_EQ(list.GetSize(), 1);
  EXPECT_TRUE(ParseFilterExtensions("*", list));  // nothing added, but the list is not empty
  EXPECT_TRUE(ParseFilterExtensions("*.mp4", list));
  ASSERT_EQ(list.GetSize(), 2);
  EXPECT_STREQ(list[1], "mp4");
}

}  // namespace
