// BSTR layout and lengths.
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads the 32-bit count stored in the four bytes just before the first character. memcpy does
// this without any assumption about alignment or aliasing.
uint32_t Prefix(BSTR b) {
  uint32_t n;
  std::memcpy(&n, reinterpret_cast<const BYTE*>(b) - 4, 4);
  return n;
}

TEST(Bstr, WindowsLayoutByteLengthBeforeTheCharacters) {
  BSTR b = SysAllocString(u"Hello");
  ASSERT_NE(b, nullptr);
  // Five characters of two bytes each; the terminator is not counted in the prefix.
  EXPECT_EQ(Prefix(b), 10u);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(SysStringByteLen(b), 10u);
  EXPECT_EQ(b[5], u'\0');
  EXPECT_EQ(std::u16string(b), u"Hello");
  SysFreeString(b);
}

// Lengths count UTF-16 code units: U+1F600 needs a surrogate pair, so it has length 2 and byte
// length 4.
TEST(Bstr, LengthsTable) {
  struct Case {
    const char16_t* text;
    UINT chars;
  } cases[] = {{u"", 0}, {u"a", 1}, {u"\u00e9t\u00e9", 3}, {u"\U0001F600", 2}};
  for (const Case& c : cases) {
    BSTR b = SysAllocString(c.text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), c.chars);
    EXPECT_EQ(SysStringByteLen(b), c.chars * 2);
    EXPECT_EQ(Prefix(b), c.chars * 2);
    SysFreeString(b);
  }
}

TEST(Bstr, EmbeddedZerosCountAndNullSourcesGiveZeros) {
  const OLECHAR text[] = {u'a', 0, u'b'};
  BSTR b = SysAllocStringLen(text, 3);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], u'b');
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);

  BSTR z = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(z), 4u);
  // Index 4 is included to cover the terminator after the four zeroed characters.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(z[i], 0);
  SysFreeString(z);
}

TEST(Bstr, ByteLengthStringsKeepOddLengths) {
  BSTR b = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  // Three bytes hold one whole character, as 3 / 2 rounds down.
  EXPECT_EQ(SysStringLen(b), 1u);
  EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(b)[3], 0);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(b)[4], 0);
  SysFreeString(b);
  BSTR e = SysAllocStringByteLen(nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(SysStringLen(e), 0u);
  SysFreeString(e);
}

TEST(Bstr, NullIsAnEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, ReallocationCopiesBeforeFreeing) {
  BSTR b = SysAllocString(u"abcdef");
  // The new text lies inside the old string.
  ASSERT_TRUE(SysReAllocString(&b, b + 2));
  EXPECT_EQ(std::u16string(b), u"cdef");
  // b is now "cdef", so b + 1 with length 2 takes "de".
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 2));
  EXPECT_EQ(std::u16string(b), u"de");
  EXPECT_EQ(SysStringLen(b), 2u);
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 3));
  EXPECT_EQ(SysStringLen(b), 3u);
  SysFreeString(b);
  // Without a BSTR variable there is nowhere to store a result, so the call reports FALSE.
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}
}  // namespace
