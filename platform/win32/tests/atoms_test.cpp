/*
 * Checks the global and local atom tables through their public calls: reference counts, case
 * folding, integer atoms, length limits, truncated names and a full table. The tables outlive a
 * single test, so each test deletes the string atoms it adds. The capacity test depends on this,
 * since it expects every slot to be free. Failure codes are checked by clearing the last error
 * first and reading it right after the call.
 */
#include "win32/atoms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/errors.h"

namespace {

std::string NameOf(ATOM a) {
  // Large enough for the 255 letters of NameLengthLimits and the terminator. The returned length
  // excludes the terminator, so a failed lookup gives an empty string.
  char buf[300];
  UINT n = GlobalGetAtomNameA(a, buf, sizeof buf);
  return std::string(buf, n);
}

TEST(AtomsTest, StringAtomsAreCountedAndCaseBlind) {
  ATOM a = GlobalAddAtomA("QevalineMobile");
  // String atoms start at 0xC000; smaller values are integer atoms.
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(1, win32::GlobalAtomRefCount(a));
  EXPECT_EQ(a, GlobalAddAtomA("QEVALINEMOBILE"));
  EXPECT_EQ(a, GlobalAddAtomW(u"qevalinemobile"));
  EXPECT_EQ(3, win32::GlobalAtomRefCount(a));
  EXPECT_EQ(a, GlobalFindAtomA("qEvAlInEmObIlE"));
  EXPECT_EQ(3, win32::GlobalAtomRefCount(a));  // finding does not count
  EXPECT_EQ("QevalineMobile", NameOf(a));     // the first spelling is kept

  // Three adds need three deletes, and the name is still found after two. Success answers 0,
  // failure the atom itself.
  EXPECT_EQ(0, GlobalDeleteAtom(a));
  EXPECT_EQ(0, GlobalDeleteAtom(a));
  EXPECT_EQ(a, GlobalFindAtomA("QevalineMobile"));
  EXPECT_EQ(0, GlobalDeleteAtom(a));
  SetLastError(0);
  EXPECT_EQ(0, GlobalFindAtomA("QevalineMobile"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // Deleting once more fails and answers the atom.
  EXPECT_EQ(a, GlobalDeleteAtom(a));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(0u, GlobalGetAtomNameA(a, nullptr, 0));
}

TEST(AtomsTest, NonAsciiNamesFoldCase) {
  ATOM a = GlobalAddAtomA("système");
  ASSERT_NE(0, a);
  EXPECT_EQ(a, GlobalFindAtomA("SYSTÈME"));
  EXPECT_EQ(a, GlobalFindAtomW(u"SYSTÈME"));
  WCHAR w[32];
  // Counts UTF-16 units, so "è" is one here although it takes two bytes in the narrow string.
  EXPECT_EQ(7u, GlobalGetAtomNameW(a, w, 32));
  EXPECT_EQ(std::u16string(u"système"), std::u16string(w));
  EXPECT_EQ(0, GlobalDeleteAtom(a));
}

TEST(AtomsTest, IntegerAtoms) {
  // An expected value of 0 marks text that must be refused. 49151 is 0xBFFF, the last integer
  // atom; 49152 would be 0xC000, the first string atom.
  struct Case {
    const char* text;
    ATOM expected;
  } cases[] = {
      {"#1234", 1234}, {"#1", 1}, {"#49151", 0xBFFF}, {"#49152", 0}, {"#0", 0}, {"#99999999", 0},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.expected, GlobalAddAtomA(c.text)) << c.text;
    EXPECT_EQ(c.expected, GlobalFindAtomA(c.text)) << c.text;
    if (!c.expected) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << c.text;
    }
  }
  EXPECT_EQ(77, GlobalAddAtomA(MAKEINTATOM(77)));
  EXPECT_EQ(77, GlobalAddAtomW(MAKEINTATOMW(77)));
  EXPECT_EQ(0, GlobalAddAtomA(MAKEINTATOM(0xC000)));
  EXPECT_EQ(0, GlobalAddAtomA(nullptr));
  // Names of integer atoms are "#n"; deleting them always succeeds.
  EXPECT_EQ("#1234", NameOf(1234));
  // Integer atoms keep no count, so the name can still be read after the delete.
  EXPECT_EQ(0, GlobalDeleteAtom(1234));
  EXPECT_EQ("#1234", NameOf(1234));
  // "#" followed by something else is an ordinary string atom.
  ATOM s = GlobalAddAtomA("#12a");
  EXPECT_GE(s, 0xC000);
  EXPECT_EQ(0, GlobalDeleteAtom(s));
}

TEST(AtomsTest, NameLengthLimits) {
  std::string max(255, 'n');
  ATOM a = GlobalAddAtomA(max.c_str());
  ASSERT_NE(0, a);
  EXPECT_EQ(max, NameOf(a));
  SetLastError(0);
  // A name of 256 characters is refused, not cut to 255.
  EXPECT_EQ(0, GlobalAddAtomA((max + "n").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(0, GlobalAddAtomA(""));
  EXPECT_EQ(0, GlobalDeleteAtom(a));
}

TEST(AtomsTest, GetNameCutsToTheBuffer) {
  ATOM a = GlobalAddAtomA("abcdef");
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(3u, GlobalGetAtomNameA(a, buf, 4));
  EXPECT_STREQ("abc", buf);
  // A cut never splits a character: "é" takes two bytes.
  ATOM e = GlobalAddAtomA("aé");
  char two[3];
  // Three bytes leave room for two and the terminator. "a" and half of "é" would fit, so the
  // result stops after "a".
  EXPECT_EQ(1u, GlobalGetAtomNameA(e, two, 3));
  EXPECT_STREQ("a", two);
  SetLastError(0);
  EXPECT_EQ(0u, GlobalGetAtomNameA(a, buf, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(0, GlobalDeleteAtom(a));
  EXPECT_EQ(0, GlobalDeleteAtom(e));
}

TEST(AtomsTest, TableHoldsAtMost16384StringAtoms) {
  std::vector<ATOM> atoms;
  // 0x4000 is the number of values from 0xC000 to 0xFFFF. The loop stops at the first failure, so
  // a slot still in use shows up in the size check below.
  for (int i = 0; i < 0x4000; ++i) {
    ATOM a = GlobalAddAtomA(("fill" + std::to_string(i)).c_str());
    if (!a) break;
    atoms.push_back(a);
  }
  EXPECT_EQ(0x4000u, atoms.size());
  SetLastError(0);
  EXPECT_EQ(0, GlobalAddAtomA("one too many"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  for (ATOM a : atoms) EXPECT_EQ(0, GlobalDeleteAtom(a));
  ATOM again = GlobalAddAtomA("one too many");
  EXPECT_GE(again, 0xC000);
  EXPECT_EQ(0, GlobalDeleteAtom(again));
}

TEST(AtomsTest, LocalTableIsSeparate) {
  ATOM local = AddAtomA("OnlyLocal");
  ASSERT_GE(local, 0xC000);
  EXPECT_EQ(0, GlobalFindAtomA("OnlyLocal"));
  EXPECT_EQ(local, FindAtomA("ONLYLOCAL"));
  EXPECT_EQ(local, AddAtomW(u"onlylocal"));
  char buf[32];
  EXPECT_EQ(9u, GetAtomNameA(local, buf, sizeof buf));
  EXPECT_STREQ("OnlyLocal", buf);
  WCHAR w[32];
  EXPECT_EQ(9u, GetAtomNameW(local, w, 32));
  // AddAtomA and AddAtomW counted one reference each and the finds none, so two deletes empty the
  // entry.
  EXPECT_EQ(0, DeleteAtom(local));
  EXPECT_EQ(local, FindAtomW(u"OnlyLocal"));
  EXPECT_EQ(0, DeleteAtom(local));
  EXPECT_EQ(0, FindAtomA("OnlyLocal"));
  EXPECT_EQ(local, DeleteAtom(local));
  EXPECT_EQ(5, AddAtomA("#5"));
  // Both arguments are evaluated before the string copies buf, so it sees the new name whichever
  // comes first.
  EXPECT_EQ("#5", std::string(buf, GetAtomNameA(5, buf, sizeof buf)));
}

}  // namespace
