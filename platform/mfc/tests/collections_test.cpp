/*
 * Checks arrays, lists and maps: their growth, editing, lookup and stored form. Items copies an
 * array for comparison as a whole, and InvalidArgThrown turns the exception for a bad index or
 * position into a number. The last tests send collections through a CArchive on a memory file,
 * where the storing archive must be finished before the bytes are examined and the reader must
 * take the collections in the order they were written.
 */
#include <afx.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<int> Items(const CArray<int, int>& a) {
  std::vector<int> r;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) r.push_back(a[i]);
  return r;
}

// Answers 1 when f throws CInvalidArgException and 0 when it returns normally; exceptions of other
// types pass on to the test.
template <class F>
int InvalidArgThrown(F f) {
  try {
    f();
  } catch (CInvalidArgException* e) {
    e->Delete();
    return 1;
  }
  return 0;
}

TEST(Array, GrowInsertRemove) {
  CArray<int, int> a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetUpperBound(), -1);
  // Add answers the index of the new element, which equals the size before the call.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Add(i * 10), i);
  EXPECT_EQ(Items(a), (std::vector<int>{0, 10, 20, 30, 40}));
  // Two copies of 5 go in at index 1, and the elements from there on move up by two.
  a.InsertAt(1, 5, 2);
  EXPECT_EQ(Items(a), (std::vector<int>{0, 5, 5, 10, 20, 30, 40}));
  a.RemoveAt(0, 3);
  EXPECT_EQ(Items(a), (std::vector<int>{10, 20, 30, 40}));
  // Index 6 lies beyond the four elements, so indexes 4 and 5 are filled with zeros.
  a.SetAtGrow(6, 7);
  EXPECT_EQ(Items(a), (std::vector<int>{10, 20, 30, 40, 0, 0, 7}));
  a.SetSize(2);
  EXPECT_EQ(a.GetCount(), 2);
  a.ElementAt(1) = 99;
  a[0] = 1;
  EXPECT_EQ(a.GetAt(1), 99);
  EXPECT_EQ(a.GetData()[0], 1);
  a.InsertAt(5, 3);  // past the end: the gap is default elements
  EXPECT_EQ(Items(a), (std::vector<int>{1, 99, 0, 0, 0, 3}));

  CArray<int, int> b;
  b.Add(-1);
  // Append answers the index of the first element added, which is the old size of 1; six more make
  // 7.
  EXPECT_EQ(b.Append(a), 1);
  EXPECT_EQ(b.GetSize(), 7);
  CArray<int, int> c;
  c.Copy(b);
  EXPECT_EQ(Items(c), Items(b));
  // This form inserts all six elements of a: 7 + 6 = 13, and c[1] is now the first of them.
  c.InsertAt(1, &a);
  EXPECT_EQ(c.GetSize(), 13);
  EXPECT_EQ(c[1], 1);
  c.RemoveAll();
  EXPECT_EQ(c.GetSize(), 0);

  // The array has six elements, so 6 is the first index outside. Removing five from index 4 would
  // reach past the end as well.
  EXPECT_EQ(InvalidArgThrown([&] { a.GetAt(6); }), 1);
  EXPECT_EQ(InvalidArgThrown([&] { a.ElementAt(-1); }), 1);
  EXPECT_EQ(InvalidArgThrown([&] { a.RemoveAt(4, 5); }), 1);
}

TEST(Array, HoldsClassElementsAndAliasingAdds) {
  CArray<CString, LPCSTR> names;
  names.Add("one");
  for (int i = 0; i < 100; ++i) names.Add(names[0]);  // an element of itself, across growth
  EXPECT_EQ(names.GetSize(), 101);
  EXPECT_EQ(names[100], "one");
  names.SetSize(1000, 16);
  EXPECT_TRUE(names[999].IsEmpty());
  // FreeExtra gives up spare room but keeps the elements, so the size stays 1000.
  names.FreeExtra();
  EXPECT_EQ(names.GetSize(), 1000);
}

TEST(List, PositionsWalkAndEdit) {
  CList<CString, LPCSTR> l;
  // A POSITION stays valid while other elements are added or removed; b and c are used again
  // further down.
  POSITION b = l.AddTail("b");
  l.AddHead("a");
  l.AddTail("d");
  POSITION c = l.InsertAfter(b, "c");
  l.InsertBefore(l.GetHeadPosition(), "start");
  std::vector<std::string> got;
  // GetNext answers the element at p and moves p on, which becomes null after the last one and
  // ends the loop.
  for (POSITION p = l.GetHeadPosition(); p;) got.push_back(l.GetNext(p).GetString());
  EXPECT_EQ(got, (std::vector<std::string>{"start", "a", "b", "c", "d"}));
  got.clear();
  for (POSITION p = l.GetTailPosition(); p;) got.push_back(l.GetPrev(p).GetString());
  EXPECT_EQ(got, (std::vector<std::string>{"d", "c", "b", "a", "start"}));
  EXPECT_EQ(l.GetAt(c), "c");
  l.SetAt(c, "C");
  EXPECT_EQ(l.Find("C"), c);
  // With a second argument the search begins behind that position, so the element at c is not
  // found again.
  EXPECT_EQ(l.Find("C", c), nullptr);
  EXPECT_EQ(l.Find("zzz"), nullptr);
  EXPECT_EQ(l.FindIndex(2), b);
  EXPECT_EQ(l.FindIndex(5), nullptr);
  l.RemoveAt(b);
  EXPECT_EQ(l.GetCount(), 4);
  EXPECT_EQ(l.RemoveHead(), "start");
  EXPECT_EQ(l.RemoveTail(), "d");
  EXPECT_EQ(l.GetHead(), "a");
  EXPECT_EQ(l.GetTail(), "C");
  CList<CString, LPCSTR> other;
  other.AddTail("x");
  // The list holds a and C here. Adding x at the tail and then at the head gives x, a, C, x.
  l.AddTail(&other);
  l.AddHead(&other);
  EXPECT_EQ(l.GetCount(), 4);
  EXPECT_EQ(l.GetHead(), "x");
  l.RemoveAll();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(InvalidArgThrown([&] { l.RemoveHead(); }), 1);
  EXPECT_EQ(InvalidArgThrown([&] { l.GetAt(nullptr); }), 1);
}

TEST(Map, LookupSetRemoveWalk) {
  CMap<int, int, CString, LPCSTR> m;
  CString v;
  EXPECT_FALSE(m.Lookup(1, v));
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  for (int i = 0; i < 100; ++i) {
    CString s;
    s.Format("v%d", i);
    m.SetAt(i, s);
  }
  EXPECT_EQ(m.GetCount(), 100);
  EXPECT_TRUE(m.Lookup(42, v));
  EXPECT_EQ(v, "v42");
  // Assigning through operator[] to a key already present replaces its value and leaves the count
  // at 100.
  m[42] = "answer";
  EXPECT_TRUE(m.Lookup(42, v));
  EXPECT_EQ(v, "answer");
  EXPECT_EQ(m.GetCount(), 100);
  EXPECT_TRUE(m[500].IsEmpty());  // operator[] adds
  EXPECT_EQ(m.GetCount(), 101);
  EXPECT_TRUE(m.RemoveKey(500));
  EXPECT_FALSE(m.RemoveKey(500));
  ASSERT_NE(m.PLookup(7), nullptr);
  EXPECT_EQ(m.PLookup(7)->value, "v7");

  std::set<int> seen;
  POSITION p = m.GetStartPosition();
  // The walk has no promised order, so the keys are gathered in a set. A key met twice fails the
  // insert check, and the size shows that none was missed.
  while (p) {
    int k;
    CString s;
    m.GetNextAssoc(p, k, s);
    EXPECT_TRUE(seen.insert(k).second);
  }
  EXPECT_EQ(seen.size(), 100u);

  m.InitHashTable(257);  // entries survive a new table size
  EXPECT_EQ(m.GetHashTableSize(), 257u);
  EXPECT_TRUE(m.Lookup(99, v));
  EXPECT_EQ(v, "v99");
  m.RemoveAll();
  EXPECT_TRUE(m.IsEmpty());
}

TEST(Map, StringKeysAndNamedCollections) {
  CMapStringToString ss;
  ss.SetAt("key", "value");
  ss["other"] = "x";
  CString v;
  EXPECT_TRUE(ss.Lookup("key", v));
  EXPECT_EQ(v, "value");
  EXPECT_FALSE(ss.Lookup("KEY", v));  // case counts
  CMapStringToPtr sp;
  int target = 3;
  sp.SetAt("p", &target);
  void* found = nullptr;
  EXPECT_TRUE(sp.Lookup("p", found));
  EXPECT_EQ(found, &target);
  CMapPtrToPtr pp;
  pp[&target] = &target;
  EXPECT_EQ(pp.GetCount(), 1);
  CMap<CString, const CString&, int, int> byRef;
  byRef[CString("a")] = 1;
  int n = 0;
  EXPECT_TRUE(byRef.Lookup(CString("a"), n));
  EXPECT_EQ(n, 1);
  // Text keys are hashed by their characters, not by their address.
  EXPECT_NE(HashKey<LPCSTR>("abc"), HashKey<LPCSTR>("abd"));
  // Both key types must give the same hash, or an entry stored under one would not be found with
  // the other.
  EXPECT_EQ(HashKey<LPCSTR>("abc"), HashKey<const CString&>(CString("abc")));

  CStringArray sa;
  sa.Add("x");
  sa.Add(CString("y"));
  EXPECT_EQ(sa.GetSize(), 2);
  EXPECT_TRUE(sa.IsKindOf(RUNTIME_CLASS(CObject)));
  CDWordArray dw;
  dw.Add(7);
  CStringList sl;
  sl.AddTail("l");
  EXPECT_EQ(sl.GetHead(), "l");
}

TEST(Collections, SerializeRoundTrip) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    CStringArray sa;
    sa.Add("a");
    sa.Add("bc");
    sa.Serialize(ar);
    CDWordArray dw;
    dw.Add(0x01020304);
    dw.Serialize(ar);
    CStringList sl;
    sl.AddTail("z");
    sl.Serialize(ar);
    CMapStringToString ms;
    ms["k"] = "v";
    // The end of the block closes the archive and flushes its buffer; the file's length is right
    // from then on.
    ms.Serialize(ar);
  }
  ULONGLONG n = file.GetLength();
  file.SeekToBegin();
  std::vector<BYTE> bytes(n);
  file.Read(bytes.data(), UINT(n));
  // Each collection starts with its count as a WORD, and strings have a one-byte length. No class
  // tags appear, because Serialize is called directly and not through operator<<.
  const BYTE expected[] = {0x02, 0x00, 0x01, 'a', 0x02, 'b', 'c',  // string array
                           0x01, 0x00, 0x04, 0x03, 0x02, 0x01,     // DWORD array
                           0x01, 0x00, 0x01, 'z',                  // string list
                           0x01, 0x00, 0x01, 'k', 0x01, 'v'};      // string map
  EXPECT_EQ(bytes, std::vector<BYTE>(expected, expected + sizeof(expected)));

  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CStringArray sa;
  // The bytes do not name the collections, so reading has to repeat the order used for storing.
  sa.Serialize(ar);
  CDWordArray dw;
  dw.Serialize(ar);
  CStringList sl;
  sl.Serialize(ar);
  CMapStringToString ms;
  ms.Serialize(ar);
  ASSERT_EQ(sa.GetSize(), 2);
  EXPECT_EQ(sa[1], "bc");
  EXPECT_EQ(dw[0], 0x01020304u);
  EXPECT_EQ(sl.GetTail(), "z");
  CString v;
  EXPECT_TRUE(ms.Lookup("k", v));
  EXPECT_EQ(v, "v");
}

TEST(Collections, DamagedCountRunsIntoEndOfData) {
  const BYTE bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x02};  // count 0x7FFFFFFF
  CMemFile file(const_cast<BYTE*>(bytes), sizeof(bytes));
  CArchive ar(&file, CArchive::load);
  CDWordArray dw;
  int cause = -1;
  try {
    // Two bytes follow the count, less than one DWORD. The read must end with endOfFile and not
    // with a failure to make room for the claimed elements.
    dw.Serialize(ar);
  } catch (CArchiveException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CArchiveException::endOfFile);
}

TEST(Collections, PlainPointersCannotBeStored) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  CPtrArray pa;
  int x;
  pa.Add(&x);
  bool thrown = false;
  try {
    // An address would mean nothing when read back, so storing raw pointers is refused with
    // CNotSupportedException.
    pa.Serialize(ar);
  } catch (CNotSupportedException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

}  // namespace
