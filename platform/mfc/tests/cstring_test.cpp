/*
 * Exercises the narrow and wide CString types from construction to conversion into BSTR, comparing
 * results with literals. Narrow text is treated as UTF-8 and wide text as UTF-16, so many cases
 * use letters of more than one byte. CString itself is the narrow type here. The tests share no
 * state: each builds its own strings, and those that change a string in place check it step by
 * step, so the order of lines within a test matters.
 */
#include <afx.h>

#include <gtest/gtest.h>

#include <map>

// GoogleTest finds PrintTo by argument-dependent lookup when it prints a failed comparison, so
// both overloads stand outside the unnamed namespace. Wide text is converted because the stream
// takes bytes.
static void PrintTo(const CStringW& s, std::ostream* os) { *os << win32::Utf16ToUtf8(s.GetString()); }
static void PrintTo(const CStringA& s, std::ostream* os) { *os << '"' << s.GetString() << '"'; }

namespace {

TEST(CString, ConstructsFromEitherWidth) {
  CStringA a(u"Gr\u00fc\u00dfe \u20ac");
  // The literal is split because a hex escape takes in all hex digits that follow it; unsplit, the
  // 'e' would become part of the escape for the sharp s.
  EXPECT_STREQ(a, "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac");
  CStringW w("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac");
  EXPECT_EQ(w, CStringW(u"Gr\u00fc\u00dfe \u20ac"));
  EXPECT_EQ(CStringA(w), a);
  EXPECT_EQ(CStringW(a), w);
  CStringA fromPart("abcdef", 3);
  EXPECT_EQ(fromPart, "abc");
  EXPECT_EQ(CStringA('x', 3), "xxx");
  EXPECT_TRUE(CStringA(static_cast<const char*>(nullptr)).IsEmpty());
  CString t;
  t = u"wide";
  EXPECT_EQ(t, "wide");
  CStringW tw;
  tw = "narrow";
  EXPECT_EQ(tw, u"narrow");
}

TEST(CString, FormatUsesWindowsRules) {
  CString s;
  DWORD big = 0xFFFFFFFFu;
  LONG neg = -5;
  // DWORD and LONG have 32 bits, so %lu and %ld must read 32 bits even where the platform's own
  // long has 64. %S takes text of the other width. 2.25 is an exact tie and rounds to the even
  // digit, giving 2.2 padded to five places.
  s.Format("%s|%S|%lu|%ld|%I64d|%.8X|%5.1f", "a", u"\u00e9", big, neg, LONGLONG(1) << 40, 0xBEEFu, 2.25);
  EXPECT_EQ(s, "a|\xc3\xa9|4294967295|-5|1099511627776|0000BEEF|  2.2");
  CString name("job");
  s.Format("[%s] %d%%", name, 42);  // string objects pass as their text
  EXPECT_EQ(s, "[job] 42%");
  s.AppendFormat(" +%c", 'z');
  EXPECT_EQ(s, "[job] 42% +z");

  CStringW w;
  CStringA narrow("n\xc3\xa4");
  // In a wide format %s means wide and %S narrow, the reverse of the narrow case; %hs and %ls name
  // the width themselves.
  w.Format(u"%s-%S-%hs-%ls-%c", u"wide", narrow, "h", u"l", u'\u00e9');
  EXPECT_EQ(w, u"wide-n\u00e4-h-l-\u00e9");
}

TEST(CString, Parts) {
  CString s("Hello, World");
  EXPECT_EQ(s.Left(5), "Hello");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Left(100), s);
  EXPECT_EQ(s.Right(5), "World");
  EXPECT_EQ(s.Mid(7), "World");
  EXPECT_EQ(s.Mid(7, 2), "Wo");
  // The negative start becomes 0 while the count stays 2, hence "He" and not an empty string.
  EXPECT_EQ(s.Mid(-3, 2), "He");
  EXPECT_EQ(s.Mid(50, 2), "");
  EXPECT_EQ(s.Mid(10, 50), "ld");
  EXPECT_EQ(s.SpanIncluding("HeloW"), "Hello");
  EXPECT_EQ(s.SpanExcluding(",!"), "Hello");
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_EQ(s.GetAt(4), 'o');
  EXPECT_EQ(s[0], 'H');
  EXPECT_EQ(s[size_t(1)], 'e');
  // Index 12 equals the length and reads the terminator; reading there is allowed, though writing
  // there throws.
  EXPECT_EQ(s.GetAt(12), '\0');
}

TEST(CString, Searching) {
  CString s("a.b.c");
  EXPECT_EQ(s.Find('.'), 1);
  EXPECT_EQ(s.Find('.', 2), 3);
  EXPECT_EQ(s.Find('.', 5), -1);
  EXPECT_EQ(s.Find("b.c"), 2);
  EXPECT_EQ(s.Find("b", 3), -1);
  EXPECT_EQ(s.Find(""), 0);
  EXPECT_EQ(s.ReverseFind('.'), 3);
  EXPECT_EQ(s.ReverseFind('x'), -1);
  // The lowest position wins, not the order of the set: 'b' is at 2 and 'c' at 4.
  EXPECT_EQ(s.FindOneOf("cb"), 2);
  EXPECT_EQ(s.FindOneOf("xyz"), -1);
}

TEST(CString, Changing) {
  CString s("one two one");
  EXPECT_EQ(s.Replace("one", "three"), 2);
  EXPECT_EQ(s, "three two three");
  // An empty search text matches nothing, so the string is left alone.
  EXPECT_EQ(s.Replace("", "x"), 0);
  EXPECT_EQ(s.Replace('t', 'T'), 3);
  EXPECT_EQ(s, "Three Two Three");
  EXPECT_EQ(s.Remove('e'), 4);
  EXPECT_EQ(s, "Thr Two Thr");
  // Insert and Delete return the new length: 11 + 2 = 13 here. An index past the end appends, and
  // a count past the end is cut.
  EXPECT_EQ(s.Insert(3, "ee"), 13);
  EXPECT_EQ(s.Insert(100, '!'), 14);
  EXPECT_EQ(s, "Three Two Thr!");
  EXPECT_EQ(s.Delete(5, 4), 10);
  EXPECT_EQ(s, "Three Thr!");
  EXPECT_EQ(s.Delete(8, 100), 8);
  EXPECT_EQ(s, "Three Th");

  CString t("  \t padded \r\n");
  EXPECT_EQ(CString(t).Trim(), "padded");
  EXPECT_EQ(CString(t).TrimLeft(), "padded \r\n");
  EXPECT_EQ(CString(t).TrimRight(), "  \t padded");
  EXPECT_EQ(CString("xxaxx").Trim('x'), "a");
  EXPECT_EQ(CString("-+a+-").TrimLeft("+-"), "a+-");
  EXPECT_EQ(CString("-+a+-").TrimRight("+-"), "-+a");

  CString u("stra\xc3\x9f" "e \xc3\xa4\xc3\xb6\xc3\xbc");
  EXPECT_EQ(CString(u).MakeUpper(), "STRA\xc3\x9f" "E \xc3\x84\xc3\x96\xc3\x9c");
  EXPECT_EQ(CString("MiXeD \xc3\x84").MakeLower(), "mixed \xc3\xa4");
  // Reversal goes by character, keeping the two bytes of the umlaut in order; the next line asks
  // the same of a surrogate pair.
  EXPECT_EQ(CString("ab\xc3\xa4z").MakeReverse(), "z\xc3\xa4" "ba");
  EXPECT_EQ(CStringW(u"a\U0001F600b").MakeReverse(), CStringW(u"b\U0001F600a"));
  EXPECT_EQ(CStringW(u"\u00e9t\u00e9").MakeUpper(), CStringW(u"\u00c9T\u00c9"));

  CString v("abc");
  v.SetAt(1, 'X');
  EXPECT_EQ(v, "aXc");
  v.Empty();
  EXPECT_TRUE(v.IsEmpty());
}

TEST(CString, CompareAndOperators) {
  CString a("apple"), b("Banana");
  EXPECT_GT(a.Compare(b), 0);  // ordinal: 'a' after 'B'
  EXPECT_LT(a.CompareNoCase(b), 0);
  EXPECT_EQ(CString("\xc3\xa4pfel").CompareNoCase("\xc3\x84PFEL"), 0);
  EXPECT_EQ(a.Collate("apple"), 0);
  EXPECT_TRUE(a == "apple");
  EXPECT_TRUE("apple" == a);
  EXPECT_FALSE("apple" != a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(b < a);
  EXPECT_TRUE("Zebra" < a);
  EXPECT_TRUE(a >= "apple");
  CString c = a + ", " + b + '!';
  EXPECT_EQ(c, "apple, Banana!");
  EXPECT_EQ("<" + a, "<apple");
  EXPECT_EQ('>' + a, ">apple");
  c += 'x';
  c += "yz";
  c += CString("!");
  EXPECT_EQ(c, "apple, Banana!xyz!");
  const char* p = a;
  EXPECT_STREQ(p, "apple");
  std::map<CString, int> m{{"b", 2}, {"a", 1}};
  EXPECT_EQ(m.begin()->first, "a");
}

TEST(CString, Buffers) {
  CString s("ab");
  char* p = s.GetBuffer(10);
  std::strcpy(p, "hello");
  // With no argument the length is found from the terminator, so the text written must end in one.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(s.GetLength(), 5);
  // Asking for less room than the text needs does not shorten it: "hello" is still there, and
  // ReleaseBuffer(3) does the cutting.
  p = s.GetBuffer(2);
  p[0] = 'j';
  s.ReleaseBuffer(3);
  EXPECT_EQ(s, "jel");
  p = s.GetBufferSetLength(4);
  p[3] = 'l';
  s.ReleaseBuffer(4);
  EXPECT_EQ(s, "jell");
  s.Truncate(2);
  EXPECT_EQ(s, "je");
  CStringW w;
  wcscpy(w.GetBuffer(8), u"wide");
  w.ReleaseBuffer();
  EXPECT_EQ(w.GetLength(), 4);
}

TEST(CString, Tokenize) {
  CString s("%First Second#Third");
  std::vector<std::string> tokens;
  int pos = 0;
  // Tokenize skips leading delimiters, returns the run after them and moves pos on. When no token
  // is left it returns an empty string and sets pos to -1, which ends the loop.
  CString tok = s.Tokenize("% #", pos);
  while (!tok.IsEmpty()) {
    tokens.push_back(tok.GetString());
    tok = s.Tokenize("% #", pos);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(pos, -1);
  int p2 = 0;
  EXPECT_EQ(CString(",,,").Tokenize(",", p2), "");
  EXPECT_EQ(p2, -1);
}

TEST(CString, BadIndexThrows) {
  CString s("abc");
  bool thrown = false;
  try {
    s.SetAt(3, 'x');
  } catch (CInvalidArgException* e) {
    thrown = true;
    char text[100];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof(text)));
    // MFC exceptions are caught by pointer, and the handler that ends one must Delete it.
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  thrown = false;
  try {
    s.GetAt(-1);
  } catch (CException* e) {  // caught as the base class
    thrown = true;
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CInvalidArgException)));
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

}  // namespace

#include <oleauto.h>

namespace {

TEST(CString, SysStrings) {
  BSTR b = CString("gr\xc3\xbc\xc3\x9f").AllocSysString();
  ASSERT_NE(b, nullptr);
  // Six UTF-8 bytes become four UTF-16 units.
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(std::u16string(b), u"gr\u00fc\u00df");
  // The old string is replaced through the pointer, so just the new one is left to free.
  CStringW(u"next").SetSysString(&b);
  EXPECT_EQ(std::u16string(b), u"next");
  SysFreeString(b);
}

}  // namespace
