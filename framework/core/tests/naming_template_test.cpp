/*
 * Runs the counters, the tag parser and the name template processor on fixed inputs and compares
 * the exact names they give. Settings reach the processor through ApplySettings, which also
 * restarts its three counters; Expand then builds a name from a template and a source name and
 * advances the counters afterwards, so the order of the calls within a test decides the expected
 * numbers. A manual clock fixes the dates, times and elapsed time. The last tests set the held
 * keys first and read them back as text or through a tag.
 */
#include "core/naming_template.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "core/exception.h"
#include "zr_test.h"

namespace {

// The unit is 100 ns counted from 1601, as in a FILETIME: 155228 days * 86400 s * 10000000.
const int64_t kJan1 = 134116992000000000LL;  // 2026-01-01 00:00:00 UTC, a Thursday
// A time of day on that date in the same unit: At(14, 5, 9) lies 50709 s, or 507090000000 units,
// after midnight.
int64_t At(int hours, int minutes, int seconds = 0) {
  return kJan1 + (int64_t(hours) * 3600 + minutes * 60 + seconds) * 10000000LL;
}

TEST(NumberingGeneratorTest, Letters) {
  CZRNumberingGenerator g(CZRNumberingGenerator::letters);
  // The first letter stands for zero, as in plain base 26. So 26 = 1 * 26 + 0 gives "ba" and not
  // "aa", and 26 * 26 gives "baa".
  struct Case {
    INT32 counter;
    const char* text;
  } cases[] = {{0, "a"}, {25, "z"}, {26, "ba"}, {27, "bb"}, {26 * 26, "baa"}};
  for (const auto& c : cases) {
    g.SetCounter(c.counter);
    EXPECT_STREQ(g.Generate(), c.text) << c.counter;
  }
  // A range of one letter has no base to divide by, so the counter sets the length instead:
  // counter n gives n + 1 letters, here three for 2.
  g.m_chFirstLetter = g.m_chLastLetter = 'x';
  g.SetCounter(2);
  EXPECT_STREQ(g.Generate(), "xxx");
  g.m_chFirstLetter = 'z';  // a reversed range starts from the lower letter
  g.m_chLastLetter = 'a';
  g.m_bUpperCase = 1;
  // 27 = 1 * 26 + 1 selects the second letter twice, and the upper case flag turns "bb" into "BB".
  g.SetCounter(27);
  EXPECT_STREQ(g.Generate(), "BB");
}

TEST(NumberingGeneratorTest, DigitsAndLetters) {
  CZRNumberingGenerator g(CZRNumberingGenerator::digitsAndLetters);
  // The digits come before the letters in one alphabet of 36 signs: 9 is the last digit, 10 the
  // first letter, and 36 needs a second place.
  struct Case {
    INT32 counter;
    const char* text;
  } cases[] = {{0, "0"}, {9, "9"}, {10, "a"}, {35, "z"}, {36, "10"}, {36 * 36 - 1, "zz"}};
  for (const auto& c : cases) {
    g.SetCounter(c.counter);
    EXPECT_STREQ(g.Generate(), c.text) << c.counter;
  }
  g.m_chFirstDigit = '0';
  g.m_chLastDigit = '1';
  g.m_chFirstLetter = 'a';
  g.m_chLastLetter = 'b';
  g.m_bUpperCase = 1;
  g.SetCounter(4 + 2);  // base 4: 6 = "12" -> digit 1, digit 2 = 'A'
  EXPECT_STREQ(g.Generate(), "1A");
}

// Counters at their ends and alphabets of one letter stay within a file name's 255 bytes.
TEST(NumberingGeneratorTest, ExtremeCountersAndLongPadding) {
  const std::string xs(255, 'x');
  // INT_MIN needs care, as its magnitude 2147483648 does not fit an INT32: the letters end in "yy"
  // where INT_MAX ends in "yx". With one letter, counter 254 reaches 255 bytes and larger counters
  // stay there; a minus sign takes one of those bytes and leaves 254 letters. The same limit holds
  // for padding: 245 zeros and the ten digits of INT_MAX make 255.
  struct Case {
    int mode;
    char first, last;  // the letter range
    INT32 counter;
    const char* padding;
    INT32 keepLonger;
    std::string text;
  } cases[] = {
      {CZRNumberingGenerator::decimal, 'a', 'z', INT_MAX, "", 0, "2147483647"},
      {CZRNumberingGenerator::decimal, 'a', 'z', INT_MIN, "", 0, "-2147483648"},
      {CZRNumberingGenerator::letters, 'a', 'z', INT_MAX, "", 0, "gytisyx"},
      {CZRNumberingGenerator::letters, 'a', 'z', INT_MIN, "", 0, "-gytisyy"},
      {CZRNumberingGenerator::digitsAndLetters, 'a', 'z', INT_MAX, "", 0, "zik0zj"},
      {CZRNumberingGenerator::digitsAndLetters, 'a', 'z', INT_MIN, "", 0, "-zik0zk"},
      {CZRNumberingGenerator::letters, 'x', 'x', 253, "", 0, xs.substr(1)},
      {CZRNumberingGenerator::letters, 'x', 'x', 254, "", 0, xs},
      {CZRNumberingGenerator::letters, 'x', 'x', 255, "", 0, xs},
      {CZRNumberingGenerator::letters, 'x', 'x', 100000000, "", 0, xs},
      {CZRNumberingGenerator::letters, 'x', 'x', INT_MAX, "", 0, xs},
      {CZRNumberingGenerator::letters, 'x', 'x', INT_MIN, "", 0, "-" + xs.substr(1)},
      {CZRNumberingGenerator::letters, 'x', 'x', INT_MAX, "0000", 0, "xxxx"},
      {CZRNumberingGenerator::decimal, 'a', 'z', 7, nullptr, 0, std::string(254, '0') + "7"},
      {CZRNumberingGenerator::decimal, 'a', 'z', 7, nullptr, 1, std::string(254, '0') + "7"},
      {CZRNumberingGenerator::decimal, 'a', 'z', INT_MAX, nullptr, 0, std::string(245, '0') + "2147483647"},
  };
  const std::string longPadding(100000, '0');
  for (const auto& c : cases) {
    CZRNumberingGenerator g(c.mode);
    g.m_chFirstLetter = c.first;
    g.m_chLastLetter = c.last;
    g.SetCounter(c.counter);
    // A null padding in the table stands for the long template of 100000 zeros.
    g.m_strPadding = c.padding ? c.padding : longPadding.c_str();
    g.m_bKeepLonger = c.keepLonger;
    EXPECT_EQ(std::string(g.Generate()), c.text) << c.mode << " " << c.counter;
  }
}

TEST(NumberingGeneratorTest, DecimalPaddingAndAdvance) {
  CZRNumberingGenerator g;
  // The padding template gives the width, and the number covers its right end: 42 over "abcd"
  // leaves "ab42". A number longer than the template loses its last characters, 12345 becoming
  // "1234", unless m_bKeepLonger is set. An empty template neither pads nor cuts.
  struct Case {
    INT32 counter;
    const char* padding;
    INT32 keepLonger;
    const char* text;
  } cases[] = {{7, "0000", 0, "0007"},   {12345, "0000", 0, "1234"}, {12345, "0000", 1, "12345"},
               {7, "", 0, "7"},          {-3, "", 0, "-3"},          {42, "abcd", 0, "ab42"},
               {1234, "0000", 1, "1234"}};
  for (const auto& c : cases) {
    g.SetCounter(c.counter);
    g.m_strPadding = c.padding;
    g.m_bKeepLonger = c.keepLonger;
    EXPECT_STREQ(g.Generate(), c.text) << c.counter << " " << c.padding;
  }
  // The last row left "0000" in place, which would turn the "8" below into "0008".
  g.m_strPadding.Empty();
  g.SetCounter(5);
  g.m_nStep = 3;
  // Advance adds the step to the counter, 5 + 3, and Generate then reads the new value.
  EXPECT_TRUE(g.Advance());
  EXPECT_STREQ(g.Generate(), "8");
}

TEST(TagParserTest, Tokens) {
  CZRTagParser p;
  EXPECT_TRUE(p.AddTag("<NUM>", 0));
  EXPECT_TRUE(p.AddTag("<SRC>", 5));
  EXPECT_TRUE(p.AddTag("<src>", 7));  // replaces the number
  EXPECT_EQ(p.FindTag("<Num>"), 0);
  EXPECT_EQ(p.FindTag("<SRC>"), 7);
  EXPECT_EQ(p.FindTag("<X>"), -1);
  // Kind 1 is literal text, 2 a known tag and 0 the end. "<<X>" runs from the first '<' to the
  // next '>' and matches no tag, so it comes back as a literal token of its own, apart from "b"
  // and "c". "<NUM" has no '>' and is literal too.
  p.SetText("a<num>b<<X>c<NUM");
  struct Token {
    int kind;
    const char* text;
    int number;
  } expected[] = {{1, "a", -1}, {2, "<num>", 0}, {1, "b", -1}, {1, "<<X>", -1}, {1, "c", -1}, {1, "<NUM", -1}};
  CString text;
  int number;
  for (const auto& e : expected) {
    ASSERT_EQ(p.NextToken(text, number), e.kind) << e.text;
    // The token keeps the spelling of the text, "<num>", although the tag was added as "<NUM>".
    EXPECT_STREQ(text, e.text);
    EXPECT_EQ(number, e.number);
  }
  EXPECT_EQ(p.NextToken(text, number), 0);
}

class NamingTest : public ::testing::Test {
 protected:
  // Members are constructed in the order of their declaration, so the manual clock already stands
  // at 14:05:09 when the processor is constructed, and it is destroyed after the processor.
  NamingTest() : clock_(At(14, 5, 9)) {}
  zrtest::ManualClockScope clock_;
  CZRNamingTemplateProcessor proc_;
  CZRNamingSettings settings_;
};

TEST_F(NamingTest, CountersAdvanceAfterEachExpansion) {
  settings_.numStart = 1;
  settings_.numPadding = 1;
  settings_.numPaddingTemplate = "000";
  ASSERT_TRUE(proc_.ApplySettings(settings_));
  // Both tags show the same number, because the counters move once per expansion and not once per
  // tag.
  EXPECT_STREQ(proc_.Expand("<NUM>_<num>", "x"), "001_001");
  EXPECT_STREQ(proc_.Expand("clip<NUM>", "x"), "clip002");
  EXPECT_STREQ(proc_.Expand("plain", "x"), "plain");  // still advances all three
  // Three expansions came before this one, so the number went from 1 to 4 and the other two
  // counters from 0 to 3, which is "d" in letters and "3" in digits.
  EXPECT_STREQ(proc_.Expand("<NUM><ALPHA><ALPHANUM>", "x"), "004d3");
  EXPECT_STREQ(proc_.Expand("", "x"), "");  // nothing happens
  // The number is 5 and not 6, since the empty template advanced no counter.
  EXPECT_STREQ(proc_.Expand("<NUM>", "x"), "005");
  // Applying the settings restarts the counters.
  proc_.ApplySettings(settings_);
  EXPECT_STREQ(proc_.Expand("<NUM>", "x"), "001");
}

TEST_F(NamingTest, MaskAndLiteralTags) {
  proc_.ApplySettings(settings_);
  // A tag whose bit is not in the mask stays in the name as it was written. The default mask
  // covers the source but not these other four.
  EXPECT_STREQ(proc_.Expand("<SRC>-<USER>-<COMPUTER>-<TIMER>-<KEY>", "Movie"),
               "Movie-<USER>-<COMPUTER>-<TIMER>-<KEY>");
  EXPECT_STREQ(proc_.Expand("a<SRC", "Movie"), "a<SRC");
  EXPECT_STREQ(proc_.Expand("<FOO><SRC>", "m"), "<FOO>m");
  // Sets the ten lowest bits. Each tag has the bit 1 << its number, as ZR_TAG_SRC shows below.
  proc_.SetTagMask(0x3FF);
  // 2500 ms must show as "2.0 secs": the half second is dropped, not rounded.
  clock_.Advance(2500);
  CString user = CZRNamingTemplateProcessor::GetCachedUserName();
  CString computer = CZRNamingTemplateProcessor::GetCachedComputerName();
  EXPECT_FALSE(user.IsEmpty());
  EXPECT_FALSE(computer.IsEmpty());
  // 15 characters is the Windows limit for a NetBIOS computer name.
  EXPECT_LE(computer.GetLength(), 15);
  // The two names depend on the machine, so the expected text is built from the same cached
  // values.
  EXPECT_STREQ(proc_.Expand("<USER>|<COMPUTER>|<TIMER>", "m"), user + "|" + computer + "|2.0 secs");
  proc_.SetTagMask(1u << ZR_TAG_SRC);
  EXPECT_STREQ(proc_.Expand("<NUM><SRC>", "m"), "<NUM>m");
}

TEST_F(NamingTest, CaseOptions) {
  // 0 keeps the case, 1 makes it upper, 2 lower, and 3 swaps it letter by letter. The accented
  // letters must follow as well, so a mapping of ASCII alone would fail here.
  struct Case {
    INT32 option;
    const char* text;
  } cases[] = {{0, "Movie1-Été"}, {1, "MOVIE1-ÉTÉ"}, {2, "movie1-été"}, {3, "mOVIE1-éTÉ"}};
  for (const auto& c : cases) {
    settings_.caseOption = c.option;
    proc_.ApplySettings(settings_);
    EXPECT_STREQ(proc_.Expand("<SRC>", "Movie1-Été"), c.text) << c.option;
  }
  settings_.caseOption = 4;
  proc_.ApplySettings(settings_);  // stored; refused when used
  proc_.ApplySettings(settings_);
  try {
    proc_.Expand("<NUM>", "x");
    ADD_FAILURE() << "no exception";
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Internal Error (option not implemented)");
  }
  // A start other than 0 makes the check below tell something: had the throwing expansion advanced
  // the counter, it would read 10.
  settings_.numStart = 9;
  proc_.ApplySettings(settings_);
  EXPECT_THROW(proc_.Expand("<NUM>", "x"), CZRException);
  // A throwing expansion advances nothing.
  EXPECT_EQ(proc_.Num().GetCounter(), 9);
  EXPECT_EQ(proc_.Alpha().GetCounter(), 0);
}

TEST_F(NamingTest, SourceCannotLeaveTheFolder) {
  proc_.ApplySettings(settings_);
  // Both kinds of slash turn into '_', so the source stays within one path component. The dots may
  // remain, as without a separator they no longer name a parent folder.
  EXPECT_STREQ(proc_.Expand("<SRC>.mp4", "..\\..\\etc/passwd"), ".._.._etc_passwd.mp4");
}

TEST_F(NamingTest, DatesAndTimes) {
  // Date format 0 writes names and year in full and 1 shortens them. Time formats 0 and 1 use 24
  // hours, 2 and 3 use 12 hours with AM or PM; the odd ones leave out the seconds. '-' separates
  // the parts, as Windows file names cannot hold ':'.
  struct Case {
    INT32 dateFormat, timeFormat;
    const char* text;
  } cases[] = {
      {0, 0, "Thursday, January 01, 2026 14-05-09"},
      {1, 1, "Thu, Jan 01, 26 14-05"},
      {0, 2, "Thursday, January 01, 2026 2-05-09 PM"},
      {1, 3, "Thu, Jan 01, 26 2-05 PM"},
  };
  for (const auto& c : cases) {
    settings_.dateFormat = c.dateFormat;
    settings_.timeFormat = c.timeFormat;
    ASSERT_TRUE(proc_.ApplySettings(settings_));
    EXPECT_STREQ(proc_.Expand("<DATE> <TIME>", "x"), c.text);
  }
  // The settings of the last row still hold. The clock alone changes, so Expand must read it on
  // each call rather than when the settings are applied.
  clock_.clock().SetSystemTime100ns(At(9, 7, 3));
  EXPECT_STREQ(proc_.Expand("<TIME>", "x"), "9-07 AM");
  // These are the values next to the valid ranges, 0 to 1 for dates and 0 to 3 for times. Unlike a
  // bad case option, a bad format is refused by ApplySettings itself.
  for (auto [d, t] : {std::pair{2, 0}, std::pair{0, 4}, std::pair{-1, 0}, std::pair{0, -1}}) {
    settings_.dateFormat = d;
    settings_.timeFormat = t;
    try {
      proc_.ApplySettings(settings_);
      ADD_FAILURE() << d << " " << t;
    } catch (const CZRException& e) {
      EXPECT_STREQ(e.GetMessage(), "Internal Error (option not implemented)");
    }
  }
}

TEST_F(NamingTest, GeneratorSettingsApplied) {
  settings_.alphaStart = 26;
  settings_.alphaUpperCase = 1;
  settings_.alphaStep = 2;
  settings_.alphaPadding = 1;
  settings_.alphaPaddingTemplate = "___";
  settings_.alphaNumStart = 36;
  settings_.alphaNumFirstDigit = '0';
  settings_.alphaNumLastDigit = '9';
  settings_.alphaNumFirstLetter = 'a';
  settings_.alphaNumLastLetter = 'z';
  settings_.numPadding = 0;
  settings_.numPaddingTemplate = "0000";  // padding off: not used
  settings_.numKeepLonger = 1;
  ASSERT_TRUE(proc_.ApplySettings(settings_));
  // 26 gives "BA", which fills the right end of "___"; a step of 2 then gives 28, "BC". 36 gives
  // "10" in the alphabet of 36 signs.
  EXPECT_STREQ(proc_.Expand("<ALPHA>.<ALPHANUM>.<NUM>", "x"), "_BA.10.0");
  EXPECT_STREQ(proc_.Expand("<ALPHA>.<ALPHANUM>.<NUM>", "x"), "_BC.11.1");
  // The setting was 1, but with padding off it does not reach the generator.
  EXPECT_EQ(proc_.Num().m_bKeepLonger, 0);
}

// A name longer than a file system takes is cut at its limits, and what is left is a name the
// file system takes.
TEST_F(NamingTest, NamesKeepWithinFileSystemLimits) {
  // With one letter and a huge counter, <ALPHA> alone fills a whole component of 255 bytes.
  settings_.alphaFirstLetter = settings_.alphaLastLetter = 'x';
  settings_.alphaStart = 100000000;
  ASSERT_TRUE(proc_.ApplySettings(settings_));
  const std::string a300(300, 'a'), a255(255, 'a'), e = "\xC3\xA9";  // e: two bytes
  const std::string component(255, 'c');
  std::string deep, deepCut;
  for (int i = 0; i < 20; ++i) deep += component + "/";
  // The last '/' within 4095 bytes is at index 3839, after 15 components of 256 bytes each. The
  // expected name therefore ends with 4095 - 3839 - 1 = 255 letters, a full sixteenth component.
  deepCut = deep.substr(0, 4095);  // 16 components and their '/' make 4096
  deepCut.erase(deepCut.size() - 1);
  // The limit is 255 bytes per component, counted in bytes and not characters, so "clip" leaves
  // room for 251 letters. An extension goes with the rest of an overlong component, but the
  // components after it are kept. The rows share one processor, so their order decides the value
  // of <NUM>.
  struct Case {
    std::string templ, source, name;
  } cases[] = {
      {"<ALPHA>.mp4", "x", std::string(255, 'x')},
      {"clip<ALPHA>", "x", "clip" + std::string(251, 'x')},
      {a300 + ".mp4", "x", a255},
      {"dir/" + a300 + "/<NUM>", "x", "dir/" + a255 + "/3"},  // the fourth expansion
      {std::string(254, 'a') + e, "x", std::string(254, 'a')},  // the character is not split
      {std::string(253, 'a') + e, "x", std::string(253, 'a') + e},
      {"<SRC><SRC><SRC>", std::string(100, 's'), std::string(255, 's')},
      {"<SRC>" + std::string(10000, '<') + ">", "s", "s" + std::string(254, '<')},
      {deep, "x", deepCut.substr(0, deepCut.rfind('/') + 1) + std::string(4095 - deepCut.rfind('/') - 1, 'c')},
  };
  for (const Case& c : cases) {
    std::string name(proc_.Expand(c.templ.c_str(), c.source.c_str()));
    EXPECT_EQ(name.size(), c.name.size()) << c.templ.substr(0, 40);
    EXPECT_EQ(name, c.name) << c.templ.substr(0, 40);
    EXPECT_LE(name.size(), 4095u);
  }

  // The file system takes the longest component, and not one byte more.
  zrtest::TempDir dir;
  std::string name(proc_.Expand("<ALPHA>", "x"));
  int fd = ::open(dir.file(name).c_str(), O_CREAT | O_WRONLY, 0600);
  EXPECT_GE(fd, 0) << errno;
  if (fd >= 0) ::close(fd);
  // One more byte makes 256, which the system call refuses, so no file is created and no
  // descriptor has to be closed.
  EXPECT_EQ(::open(dir.file(name + "x").c_str(), O_CREAT | O_WRONLY, 0600), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// The held keys as the keyboard state reports them.
class HeldKeysTest : public NamingTest {
 protected:
  // The keyboard state lives outside the fixture, so it is cleared on both sides of a test to keep
  // held keys from passing into the next one.
  HeldKeysTest() { win32::ResetKeyboardState(); }
  ~HeldKeysTest() override { win32::ResetKeyboardState(); }
  static void Hold(std::initializer_list<UINT> keys) {
    // Without the reset, the keys of the previous call would still count as held.
    win32::ResetKeyboardState();
    for (UINT vk : keys) win32::SetKeyDown(vk, true);
  }
};

TEST_F(HeldKeysTest, NamesModifiersThenOtherKeys) {
  // The modifiers come first in the fixed order Ctrl, Shift, Alt, without left or right, and are
  // joined by '+'. The other keys follow, separated by commas. In the last row the codes 0x0D,
  // 0x37 and 0xBD decide the order, not the list.
  struct Case {
    std::initializer_list<UINT> keys;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{VK_LCONTROL}, "Ctrl"},
      {{VK_RCONTROL, VK_LSHIFT, 'A', VK_F5}, "Ctrl+Shift+A,F5"},
      {{VK_LMENU, VK_RSHIFT}, "Shift+Alt"},
      {{'A', VK_SPACE}, "Space,A"},  // in the order of the virtual-key codes
      {{VK_LEFT, VK_NUMPAD4}, "Left,Num 4"},
      {{VK_RETURN, VK_OEM_MINUS, '7'}, "Enter,7,-"},
  };
  for (const Case& c : cases) {
    Hold(c.keys);
    EXPECT_STREQ(GetHeldKeysText(), c.text);
  }
}

TEST_F(HeldKeysTest, KeyTagExpandsWhenEnabled) {
  proc_.ApplySettings(settings_);
  Hold({VK_LCONTROL, 'Q'});
  EXPECT_STREQ(proc_.Expand("<KEY>", "m"), "<KEY>");  // not in the default mask
  // SetTagMask replaces the whole mask, so the six low bits are given again to keep <SRC> working.
  proc_.SetTagMask(63 | 1u << ZR_TAG_KEY);
  EXPECT_STREQ(proc_.Expand("<SRC>_<key>", "m"), "m_Ctrl+Q");
  // With no key held an enabled tag expands to nothing, while a disabled one would stay as text.
  Hold({});
  EXPECT_STREQ(proc_.Expand("<SRC>_<KEY>", "m"), "m_");
}

}  // namespace
