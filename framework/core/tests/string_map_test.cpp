// The string-keyed map against the class library's CMap with the same key: the same entries in
// the same order after any mix of insertions, replacements and removals; and the fold that keys
// its index against the comparison it stands for.
#include "core/string_map.h"

#include <afxtempl.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Uses the same key type as the map under test, so both follow the same rules for equal keys and
// can be compared entry by entry.
typedef CMap<CZRStringMapKey, const CZRStringMapKey&, CString, LPCSTR> ReferenceMap;

std::vector<std::pair<std::string, std::string>> Walk(const CZRStringMap<CString>& map) {
  std::vector<std::pair<std::string, std::string>> out;
  map.ForEach([&](const auto& e) {
    // The key's length is passed on its own so that characters behind an inner NUL take part in
    // the comparison.
    out.emplace_back(std::string(e.key.m_strKey, e.key.m_strKey.GetLength()), std::string(e.value));
  });
  return out;
}

std::vector<std::pair<std::string, std::string>> Walk(const ReferenceMap& map) {
  std::vector<std::pair<std::string, std::string>> out;
  POSITION pos = map.GetStartPosition();
  while (pos) {
    CZRStringMapKey key;
    CString value;
    // Moves pos on to the next entry and sets it to null after the last one, which ends the loop.
    map.GetNextAssoc(pos, key, value);
    out.emplace_back(std::string(key.m_strKey, key.m_strKey.GetLength()), std::string(value));
  }
  return out;
}

// Keys of many lengths (so of many buckets, 272 characters wrapping round to the first), in
// several spellings, some with a NUL inside (the comparison stops there, the length does not).
std::vector<CString> SampleKeys() {
  std::vector<CString> keys;
  const char* stems[] = {"phone", "PHONE", "Phone", "player", "Größe", "GRÖSSE", "\xe2\x84\xaa", "k", "\xff", "\xfe"};
  for (const char* stem : stems) keys.push_back(stem);
  for (int len : {0, 1, 15, 16, 17, 31, 32, 100, 271, 272, 273, 289}) {
    // For each length, the "a" and "A" texts are one key in two spellings, while the "b" text is a
    // different key of equal length. At length 0 all three are the same empty key.
    keys.push_back(CString(std::string(size_t(len), 'a').c_str()));
    keys.push_back(CString(std::string(size_t(len), 'A').c_str()));
    keys.push_back(CString(std::string(size_t(len), 'b').c_str()));
  }
  std::string withNul = std::string("k") + '\0' + std::string(300, 'z');
  // The length must be given, since a plain C string would end at the NUL. This key compares equal
  // to "k" although it is 302 characters long.
  keys.push_back(CString(withNul.data(), int(withNul.size())));
  std::string shortNul = std::string("k") + '\0' + "x";
  keys.push_back(CString(shortNul.data(), int(shortNul.size())));
  return keys;
}

TEST(StringMapTest, WalksAndFindsAsTheHashMapDoes) {
  std::vector<CString> keys = SampleKeys();
  CZRStringMap<CString> map;
  ReferenceMap reference;
  // A fixed seed repeats the same steps on each run, so a failing step number can be reproduced.
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a short period, so they are shifted out before
    // the remainders are taken.
    return (seed >> 8) & 0xFFFF;
  };
  for (int step = 0; step < 1500; ++step) {
    const CString& key = keys[next() % keys.size()];
    CString value;
    value.Format("v%d", step);
    // About half the steps set a value and a quarter remove one. The rest mostly do nothing, and
    // one in eight of those clears both maps, which leaves time for them to fill up in between.
    switch (next() % 4) {
      case 0:
        EXPECT_EQ(reference.RemoveKey(CZRStringMapKey(key)) != FALSE, map.RemoveKey(CZRStringMapKey(key))) << step;
        break;
      case 1:
        if (next() % 8 == 0) {
          reference.RemoveAll();
          map.RemoveAll();
        }
        break;
      default:
        reference.SetAt(CZRStringMapKey(key), value);
        map.SetAt(CZRStringMapKey(key), value);
        break;
    }
    ASSERT_EQ(reference.GetCount(), map.GetCount()) << step;
    // Each key is looked up after each step, including absent ones, so an error shows at the step
    // that caused it.
    for (const CString& probe : keys) {
      CString a, b;
      bool inReference = reference.Lookup(CZRStringMapKey(probe), a) != FALSE;
      ASSERT_EQ(inReference, map.Lookup(CZRStringMapKey(probe), b)) << step;
      EXPECT_EQ(std::string(a), std::string(b)) << step;
    }
    // The complete order is compared at every 25th step and once more after the loop.
    if (step % 25 == 0) {
      ASSERT_EQ(Walk(reference), Walk(map)) << step;
    }
  }
  EXPECT_EQ(Walk(reference), Walk(map));
}

TEST(StringMapTest, AReplacedValueKeepsTheFirstSpellingAndPlace) {
  CZRStringMap<CString> map;
  map.SetAt(CZRStringMapKey("Phone"), "1");
  map.SetAt(CZRStringMapKey("player"), "2");
  const auto& entry = map.SetAt(CZRStringMapKey("PHONE"), "3");
  EXPECT_STREQ(entry.key.m_strKey, "Phone");
  // The walk does not follow insertion order: "player" was set second but comes first.
  std::vector<std::pair<std::string, std::string>> expected = {{"player", "2"}, {"Phone", "3"}};
  EXPECT_EQ(expected, Walk(map));
}

TEST(StringMapTest, FoldsAreEqualExactlyWhenTextsCompareEqual) {
  const char* texts[] = {"phone", "PHONE", "Phone ", "Größe", "GRÖSSE", "grösse", "\xe2\x84\xaa" /* KELVIN SIGN */,
                         "k", "K", "\xc3\x9f", "ss", "\xff", "\xfe", "a\xc3", "a\xc4", "\xc4\xb0", "i",
                         "\xc7\x85", "\xc7\x86", "\xce\xa3", "\xcf\x82", "\xcf\x83", "\xf0\x90\x90\x80",
                         "\xf0\x90\x90\xa8", "\xed\xa0\x80", "", "a"};
  // Pairs each text with all of them, itself included. A fold that joined different texts would
  // mix up their entries, and one that separated equal texts would miss a stored key.
  for (const char* a : texts)
    for (const char* b : texts)
      EXPECT_EQ(CString(a).CompareNoCase(b) == 0, ZRFoldText(a) == ZRFoldText(b)) << a << " / " << b;
}

}  // namespace
