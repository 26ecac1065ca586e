/*
 * Checks the bytes that CArchive writes, what it reads back and which errors it raises, then how
 * runtime classes are found and created. Most tests pass a lambda to Store, which returns the
 * bytes written to a memory file, or to Load, which runs a reader over given bytes and turns a
 * CArchiveException into its cause. Expected data is written as hex text, so the format is pinned
 * byte by byte and not just by a round trip. The object tests use three small classes whose names
 * and schema numbers are part of the expected bytes.
 */
#include <afx.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Test classes at namespace scope, as IMPLEMENT_SERIAL is used in the code.
class CTestPoint : public CObject {
  DECLARE_SERIAL(CTestPoint)
 public:
  CTestPoint() = default;
  CTestPoint(LONG x, LONG y) : x(x), y(y) {}
  // The order x, y is the stored format: two LONGs, eight bytes. Changing it would break the hex
  // strings of the object tests.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << x << y;
    else ar >> x >> y;
  }
  // The zeros matter for the label test, which sets x alone and expects y to be stored as
  // 00000000.
  LONG x = 0, y = 0;
};
// Schema 1 is written behind the new-class tag as "0100"; ObjectErrors offers a 2 in its place to
// get badSchema.
IMPLEMENT_SERIAL(CTestPoint, CObject, 1)

class CTestLabel : public CTestPoint {
  DECLARE_SERIAL(CTestLabel)
 public:
  void Serialize(CArchive& ar) override {
    // The base part goes first in both directions, so a label is stored as x, y and then the text.
    CTestPoint::Serialize(ar);
    if (ar.IsStoring()) ar << text;
    else ar >> text;
  }
  CString text;
};
IMPLEMENT_SERIAL(CTestLabel, CTestPoint, 2)

class CTestPlain : public CObject {
  // DECLARE_DYNCREATE allows creation by class but gives no schema, so the class can be created
  // yet not stored.
  DECLARE_DYNCREATE(CTestPlain)
};
IMPLEMENT_DYNCREATE(CTestPlain, CObject)

namespace {

std::string Hex(const std::vector<BYTE>& bytes) {
  std::string r;
  // Two digits and the final zero need three of the four bytes.
  char b[4];
  for (BYTE v : bytes) {
    std::snprintf(b, sizeof(b), "%02X", v);
    r += b;
  }
  return r;
}

std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> r;
  // Each pair of digits makes one byte: "3412" gives 0x34, 0x12. A single digit left at the end is
  // ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) r.push_back(BYTE(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return r;
}

std::string Repeat(const char* unitHex, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += unitHex;
  return r;
}

// The bytes that a storing archive writes.
std::vector<BYTE> Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  // Closing flushes the archive's buffer into the file. Without it the length below could miss
  // bytes still waiting there.
  ar.Close();
  ULONGLONG n = file.GetLength();
  // Detach hands the memory block to the caller, so it is copied and then released with free.
  BYTE* block = file.Detach();
  std::vector<BYTE> r(block, block + n);
  std::free(block);
  return r;
}

// Runs read over a loading archive on the bytes; answers the cause of a CArchiveException
// (-1 when none was thrown).
int Load(std::vector<BYTE> bytes, const std::function<void(CArchive&)>& read) {
  // The file works directly on the bytes of this function's own copy, which outlives both file and
  // archive.
  CMemFile file(bytes.data(), UINT(bytes.size()));
  CArchive ar(&file, CArchive::load);
  try {
    read(ar);
  } catch (CArchiveException* e) {
    int cause = e->m_cause;
    // MFC exceptions are thrown as pointers, and the catcher releases them with Delete. Exceptions
    // of other types pass through to the test.
    e->Delete();
    return cause;
  }
  return -1;
}

TEST(Archive, IntegersAreLittleEndian) {
  struct Row {
    const char* name;
    std::function<void(CArchive&)> write;
    const char* hex;
  };
  // The lowest byte comes first, so WORD 0x1234 is stored as 34 12. A count up to 0xFFFE takes one
  // WORD; 0xFFFF announces a DWORD, so 0x10000 becomes FFFF followed by 00000100.
  const Row rows[] = {
      {"BYTE", [](CArchive& ar) { ar << BYTE(0x12); }, "12"},
      {"char", [](CArchive& ar) { ar << 'A'; }, "41"},
      {"bool", [](CArchive& ar) { ar << true << false; }, "0100"},
      {"WORD", [](CArchive& ar) { ar << WORD(0x1234); }, "3412"},
      {"short", [](CArchive& ar) { ar << short(-2); }, "FEFF"},
      {"WCHAR", [](CArchive& ar) { ar << u'\u00e9'; }, "E900"},
      {"int", [](CArchive& ar) { ar << int(-2); }, "FEFFFFFF"},
      {"LONG", [](CArchive& ar) { ar << LONG(0x01020304); }, "04030201"},
      {"DWORD", [](CArchive& ar) { ar << DWORD(0xA1B2C3D4u); }, "D4C3B2A1"},
      {"UINT", [](CArchive& ar) { ar << UINT(7); }, "07000000"},
      {"BOOL", [](CArchive& ar) { ar << BOOL(TRUE); }, "01000000"},
      {"LONGLONG", [](CArchive& ar) { ar << LONGLONG(0x0102030405060708LL); }, "0807060504030201"},
      {"ULONGLONG", [](CArchive& ar) { ar << ULONGLONG(1) << ULONGLONG(~0ull); }, "0100000000000000FFFFFFFFFFFFFFFF"},
      {"float", [](CArchive& ar) { ar << 1.0f; }, "0000803F"},
      {"double", [](CArchive& ar) { ar << 1.0 << -2.5; }, "000000000000F03F00000000000004C0"},
      {"count small", [](CArchive& ar) { ar.WriteCount(5); }, "0500"},
      {"count 0xFFFE", [](CArchive& ar) { ar.WriteCount(0xFFFE); }, "FEFF"},
      {"count large", [](CArchive& ar) { ar.WriteCount(0x10000); }, "FFFF00000100"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Hex(Store(r.write)), r.hex) << r.name;
  }
}

TEST(Archive, IntegersRoundTrip) {
  auto bytes = Store([](CArchive& ar) {
    // Several values lie beyond the signed range of their size, such as 200, 60000 and 4000000000,
    // and would come back negative if a sign crept in. The count of 70000 needs the long form.
    ar << BYTE(200) << 'x' << true << WORD(60000) << short(-300) << int(-5) << DWORD(4000000000u)
       << LONGLONG(-1234567890123LL) << ULONGLONG(98765432109876ull) << 0.25f << 3.5;
    ar.WriteCount(70000);
  });
  BYTE b;
  char c;
  bool f;
  WORD w;
  short s;
  int i;
  DWORD d;
  LONGLONG ll;
  ULONGLONG ull;
  float fl;
  double db;
  DWORD_PTR count = 0;
  EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
              // The stream holds no type marks for these values, so they must be read in the order
              // and with the types used for writing.
              ar >> b >> c >> f >> w >> s >> i >> d >> ll >> ull >> fl >> db;
              count = ar.ReadCount();
            }),
            -1);
  EXPECT_EQ(b, 200);
  EXPECT_EQ(c, 'x');
  EXPECT_TRUE(f);
  EXPECT_EQ(w, 60000);
  EXPECT_EQ(s, -300);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(d, 4000000000u);
  EXPECT_EQ(ll, -1234567890123LL);
  EXPECT_EQ(ull, 98765432109876ull);
  // 0.25 and 3.5 are exact in binary, which makes a plain comparison valid.
  EXPECT_EQ(fl, 0.25f);
  EXPECT_EQ(db, 3.5);
  EXPECT_EQ(count, 70000u);
}

TEST(Archive, CountedStrings) {
  struct Row {
    size_t length;
    const char* prefix;
  };
  // The rows sit on the borders of the length prefix: one byte up to 254, then FF and a WORD up to
  // 0xFFFD, then FF FFFF and a DWORD. 0xFFFE cannot be a WORD length because it marks UTF-16 text.
  // 70000 is 0x11170, stored as 70110100.
  const Row rows[] = {
      {0, "00"},
      {3, "03"},
      {254, "FE"},
      {255, "FFFF00"},
      {0xFFFD, "FFFDFF"},
      {0xFFFE, "FFFFFFFEFF0000"},
      {70000, "FFFFFF70110100"},
  };
  for (const Row& r : rows) {
    CString text(std::string(r.length, 'a').c_str());
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { ar << text; });
    // The text consists of 'a', byte 61, so the expected data is the prefix and that byte
    // repeated.
    EXPECT_EQ(Hex(bytes), std::string(r.prefix) + Repeat("61", r.length)) << r.length;
    CString back;
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> back; }), -1);
    EXPECT_EQ(back.GetLength(), int(r.length));
    EXPECT_EQ(back, text);
  }
  // 8-bit texts are their UTF-8 bytes; a literal is written as a counted string too.
  EXPECT_EQ(Hex(Store([](CArchive& ar) { ar << CString("\xc3\xa9") << "ab"; })), "02C3A9026162");
}

TEST(Archive, WideStringsCarryTheUtf16Marker) {
  // FF FEFF is the marker. The length 02 counts UTF-16 units, not bytes, so four bytes follow.
  EXPECT_EQ(Hex(Store([](CArchive& ar) { ar << CStringW(u"A\u00e9"); })), "FFFEFF024100E900");
  // After the marker the usual length rules apply: 300 is over 254 and is written as FF and the
  // WORD 0x012C.
  EXPECT_EQ(Hex(Store([](CArchive& ar) { ar << CStringW(std::u16string(300, u'x').c_str()); })),
            "FFFEFF" "FF2C01" + Repeat("7800", 300));
  // Even an empty wide string carries the marker in front of its zero length.
  EXPECT_EQ(Hex(Store([](CArchive& ar) { ar << CStringW(); })), "FFFEFF00");
}

TEST(Archive, Utf16MarkerOnReading) {
  // A text stored as UTF-16 is read into an 8-bit string converted to UTF-8, and the other way.
  CString narrow;
  // Three units are read: A, e acute and the euro sign. They become one, two and three bytes of
  // UTF-8.
  EXPECT_EQ(Load(FromHex("FFFEFF034100E900AC20"), [&](CArchive& ar) { ar >> narrow; }), -1);
  EXPECT_EQ(narrow, "A\xc3\xa9\xe2\x82\xac");
  CString longer;
  // The length of 256 uses the WORD form, FF 0001, behind the marker.
  EXPECT_EQ(Load(FromHex("FFFEFF" "FF0001" + Repeat("4100", 256)), [&](CArchive& ar) { ar >> longer; }), -1);
  EXPECT_EQ(longer, CString(std::string(256, 'A').c_str()));
  CStringW wide;
  EXPECT_EQ(Load(FromHex("02C3A9"), [&](CArchive& ar) { ar >> wide; }), -1);
  EXPECT_EQ(wide, CStringW(u"\u00e9"));
  // Two markers in a row are refused.
  EXPECT_EQ(Load(FromHex("FFFEFFFFFEFF01410000"), [&](CArchive& ar) { ar >> narrow; }),
            CArchiveException::genericException);
}

TEST(Archive, TruncatedDataRaisesEndOfFile) {
  struct Row {
    const char* name;
    const char* hex;
    std::function<void(CArchive&)> read;
  };
  // Each row stops short at another place: "string body" promises five bytes and has three,
  // "count" ends inside the DWORD after FFFF. "huge length" claims 0x7FFFFFFF bytes with two
  // present, and must report the end of the data like the others.
  const Row rows[] = {
      {"string body", "05616263", [](CArchive& ar) { CString s; ar >> s; }},
      {"string length", "FFFF", [](CArchive& ar) { CString s; ar >> s; }},
      {"huge length", "FFFFFFFFFFFF7F6162", [](CArchive& ar) { CString s; ar >> s; }},
      {"wide body", "FFFEFF024100", [](CArchive& ar) { CStringW s; ar >> s; }},
      {"DWORD", "010203", [](CArchive& ar) { DWORD d; ar >> d; }},
      {"double", "00000000", [](CArchive& ar) { double d; ar >> d; }},
      {"empty", "", [](CArchive& ar) { BYTE b; ar >> b; }},
      {"count", "FFFF01", [](CArchive& ar) { ar.ReadCount(); }},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Load(FromHex(r.hex), r.read), CArchiveException::endOfFile) << r.name;
  }
  // Raw reads answer what they could read without throwing.
  char buf[8];
  // The 99 shows that the lambda really set the result.
  UINT got = 99;
  EXPECT_EQ(Load(FromHex("6162"), [&](CArchive& ar) { got = ar.Read(buf, 8); }), -1);
  EXPECT_EQ(got, 2u);
}

TEST(Archive, BytesLeftCountBufferedAndUnreadBytes) {
  std::vector<BYTE> bytes(10000, 0x5A);
  // 99 is a value the last check cannot accept, so it fails if the lambda never gets that far.
  ULONGLONG before = 0, after = 0, atEnd = 99;
  EXPECT_EQ(Load(bytes,
                 [&](CArchive& ar) {
                   before = ar.GetBytesLeft();
                   DWORD d;
                   ar >> d;
                   after = ar.GetBytesLeft();
                   // 10000 bytes less the four of the DWORD leave 9996, read here in one go.
                   std::vector<BYTE> rest(9996);
                   ar.Read(rest.data(), 9996);
                   atEnd = ar.GetBytesLeft();
                 }),
            -1);
  EXPECT_EQ(before, 10000u);
  EXPECT_EQ(after, 9996u) << "four bytes taken from the read-ahead buffer";
  EXPECT_EQ(atEnd, 0u);
}

TEST(Archive, WrongDirectionThrows) {
  CMemFile file;
  {
    // Load opens archives for reading, so this case builds a storing archive itself. The inner
    // block ends the archive before its file.
    CArchive ar(&file, CArchive::store);
    int cause = -1;
    try {
      DWORD d;
      ar >> d;
    } catch (CArchiveException* e) {
      cause = e->m_cause;
      e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::writeOnly);
  }
  EXPECT_EQ(Load(FromHex("00"), [](CArchive& ar) { ar << DWORD(1); }), CArchiveException::readOnly);
}

TEST(Archive, BufferingLargeWritesAndGivingBackReadAhead) {
  std::vector<BYTE> big(10000);
  // The pattern runs through all 256 byte values before it repeats, so a shifted or lost piece
  // shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i * 7);
  auto bytes = Store([&](CArchive& ar) {
    ar << DWORD(1);
    // The block lies between two small values, which checks that buffered and large writes keep
    // their order: 4 + 10000 + 4 = 10008 bytes.
    ar.Write(big.data(), UINT(big.size()));
    ar << DWORD(2);
  });
  ASSERT_EQ(bytes.size(), 10008u);
  EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 4, bytes.end() - 4), big);

  // A loading archive reads ahead; closing it puts the file position where reading stopped.
  CMemFile file(bytes.data(), UINT(bytes.size()));
  {
    CArchive ar(&file, CArchive::load, 256);
    DWORD d;
    ar >> d;
    EXPECT_EQ(d, 1u);
    // Four bytes were used, but the 256-byte buffer may have taken more from the file. Close gives
    // the rest back, so the position is 4.
    ar.Close();
  }
  EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(Archive, Lines) {
  auto bytes = Store([](CArchive& ar) {
    // WriteString stores the bare characters: no length in front and no line end of its own.
    ar.WriteString("first\r\n");
    ar.WriteString("second\n");
    ar.WriteString("last");
  });
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\r\nsecond\nlast");
  std::vector<std::string> lines;
  // Reading strips "\n" as well as "\r\n", and the last line counts although no line end follows
  // it.
  Load(bytes, [&](CArchive& ar) {
    CString line;
    while (ar.ReadString(line)) lines.push_back(line.GetString());
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "last"}));
  char buf[4];
  // A buffer of four has room for three characters and the final zero, so the line is cut to
  // "fir".
  Load(bytes, [&](CArchive& ar) { EXPECT_STREQ(ar.ReadString(buf, 4), "fir"); });
}


TEST(Archive, ObjectsWithClassTags) {
  CTestPoint a(1, 2), b(3, 4);
  CTestLabel l;
  l.x = 5;
  l.text = "hi";
  auto bytes = Store([&](CArchive& ar) {
    // Writing the same pointer twice and a null in between exercises every kind of tag: new class,
    // known class, known object and null.
    ar << &a << &a << &b << static_cast<CObject*>(nullptr) << &l;
  });
  // Classes and objects share one numbering: CTestPoint is 1, a is 2, b is 3. A known object is
  // stored as its number. A known class has the high bit set, so class 1 is 0x8001, in bytes 0180.
  EXPECT_EQ(Hex(bytes),
            "FFFF" "0100" "0A00" "4354657374506F696E74" "01000000" "02000000"  // new class, object 2
            "0200"                                                         // object 2 again
            "0180" "03000000" "04000000"                                   // class 1, object 3
            "0000"                                                         // null
            "FFFF" "0200" "0A00" "43546573744C6162656C" "05000000" "00000000" "026869");

  CObject *r1 = nullptr, *r2 = nullptr, *r3 = nullptr, *r4 = nullptr, *r5 = nullptr;
  EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> r1 >> r2 >> r3 >> r4 >> r5; }), -1);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1, r2);  // the same object read once
  EXPECT_TRUE(r1->IsKindOf(RUNTIME_CLASS(CTestPoint)));
  EXPECT_EQ(static_cast<CTestPoint*>(r1)->y, 2);
  EXPECT_EQ(static_cast<CTestPoint*>(r3)->x, 3);
  EXPECT_EQ(r4, nullptr);
  ASSERT_TRUE(r5 && r5->IsKindOf(RUNTIME_CLASS(CTestLabel)));
  EXPECT_EQ(static_cast<CTestLabel*>(r5)->text, "hi");
  // r2 is the same object as r1 and r4 is null, so three deletes free everything that was read.
  delete r1;
  delete r3;
  delete r5;

  // The typed extraction of IMPLEMENT_SERIAL checks the class.
  CTestLabel* typed = nullptr;
  // The first object in the bytes is a CTestPoint, which is not a CTestLabel, so the read fails
  // and the pointer stays null.
  EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> typed; }), CArchiveException::badClass);
  EXPECT_EQ(typed, nullptr);
}

TEST(Archive, ObjectErrors) {
  // Stored schema 2 against the class's schema 1.
  EXPECT_EQ(Load(FromHex("FFFF" "0200" "0A00" "4354657374506F696E74" "0100000002000000"),
                 [](CArchive& ar) { CObject* o; ar >> o; }),
            CArchiveException::badSchema);
  // A class nobody knows.
  EXPECT_EQ(Load(FromHex("FFFF" "0100" "0300" "58595A"), [](CArchive& ar) { CObject* o; ar >> o; }),
            CArchiveException::badClass);
  // Object and class indexes that were never given.
  EXPECT_EQ(Load(FromHex("0500"), [](CArchive& ar) { CObject* o; ar >> o; }), CArchiveException::badIndex);
  // 0x8003 has the class bit set and asks for class 3, though no class has been read.
  EXPECT_EQ(Load(FromHex("0380"), [](CArchive& ar) { CObject* o; ar >> o; }), CArchiveException::badIndex);
  // A truncated object body: the half-read object is not leaked.
  EXPECT_EQ(Load(FromHex("FFFF" "0100" "0A00" "4354657374506F696E74" "0100"), [](CArchive& ar) { CObject* o; ar >> o; }),
            CArchiveException::endOfFile);
  // A class without a schema cannot be stored.
  CTestPlain plain;
  bool notSupported = false;
  try {
    // Store catches nothing, so the exception reaches this test. It is not a CArchiveException,
    // which is why it has its own handler.
    Store([&](CArchive& ar) { ar << &plain; });
  } catch (CNotSupportedException* e) {
    notSupported = true;
    e->Delete();
  }
  EXPECT_TRUE(notSupported);
}

// Bytes of `depth` CObArrays, each the only element of the one before.
std::vector<BYTE> NestedArrays(size_t depth) {
  std::string hex = "FFFF" "0000" "0800" "434F624172726179";  // new class CObArray, schema 0
  // The innermost array ends the chain with a count of zero.
  if (depth == 1) return FromHex(hex + "0000");
  // The depth must be at least 1. For 3 the header is followed by count 1, then class 1 with count
  // 1, then class 1 with count 0.
  return FromHex(hex + "0100" + Repeat("0180" "0100", depth - 2) + "0180" "0000");  // class 1 again
}

// Frees such a chain one array at a time.
void FreeNested(CObject* o) {
  // CObArray does not delete its elements. The next array is fetched before its holder is deleted,
  // and the loop needs no deep call stack even for 100000 levels. Null does nothing.
  while (o) {
    auto* a = static_cast<CObArray*>(o);
    o = a->GetSize() ? a->GetAt(0) : nullptr;
    delete a;
  }
}

TEST(Archive, ObjectNestingIsCapped) {
  const UINT cap = CArchive::kMaxObjectDepth;
  const struct {
    size_t depth;
    int cause;  // -1: none
  } cases[] = {{1, -1}, {cap, -1}, {cap + 1, CArchiveException::badSchema}, {100000, CArchiveException::badSchema}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::vector<BYTE> bytes = NestedArrays(c.depth);
    CObject* loaded = nullptr;
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> loaded; }), c.cause);
    if (c.cause < 0) {
      size_t depth = 0;
      for (CObject* o = loaded; o; o = static_cast<CObArray*>(o)->GetSize() ? static_cast<CObArray*>(o)->GetAt(0) : nullptr)
        ++depth;
      EXPECT_EQ(depth, c.depth);
    } else {
      // A refused read leaves the caller's pointer null, so the FreeNested call below has nothing
      // to do.
      EXPECT_EQ(loaded, nullptr);
    }
    FreeNested(loaded);

    // Storing stops at the same depth, before anything of the deeper object is written.
    CObArray* top = new CObArray;
    CObArray* last = top;
    // The top array is level 1 already, so the loop adds depth - 1 more.
    for (size_t i = 1; i < c.depth; ++i) {
      auto* inner = new CObArray;
      last->Add(inner);
      last = inner;
    }
    int cause = -1;
    std::vector<BYTE> stored;
    try {
      // When the cap is hit, the exception leaves Store before anything is assigned, and stored
      // stays empty.
      stored = Store([&](CArchive& ar) { ar << top; });
    } catch (CArchiveException* e) {
      cause = e->m_cause;
      e->Delete();
    }
    EXPECT_EQ(cause, c.cause);
    if (c.cause < 0) {
      // The archive must produce the very bytes built by hand. Comparing inside EXPECT_TRUE keeps
      // a failure from printing both long vectors.
      EXPECT_TRUE(stored == bytes);
    }
    FreeNested(top);
  }
}

// A reference to an object already on its way is a tag, not another level.
TEST(Archive, BackReferencesDoNotNest) {
  CObArray* self = new CObArray;
  // The array is its own first element. FreeNested would follow that element to memory already
  // deleted, so this test deletes the array directly.
  self->Add(self);
  self->Add(nullptr);
  std::vector<BYTE> bytes = Store([&](CArchive& ar) { ar << self; });
  // The class is number 1 and the array number 2. After the count of 2 come the tag for object 2,
  // the array itself, and a null.
  EXPECT_EQ(Hex(bytes), "FFFF" "0000" "0800" "434F624172726179" "0200" "0200" "0000");
  delete self;
  CObject* loaded = nullptr;
  EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> loaded; }), -1);
  ASSERT_NE(loaded, nullptr);
  // The loaded array must hold its own address, so it has to be registered before its elements are
  // read.
  EXPECT_EQ(static_cast<CObArray*>(loaded)->GetAt(0), loaded);
  delete loaded;
}

TEST(RuntimeClass, NamesKindsAndCreation) {
  EXPECT_EQ(CRuntimeClass::FromName("CTestLabel"), RUNTIME_CLASS(CTestLabel));
  EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
  // The object is created from the class name alone; the kind checks then walk up from CTestLabel
  // through CTestPoint to CObject.
  CObject* o = CRuntimeClass::CreateObject("CTestLabel");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CTestPoint)));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_TRUE(o->IsSerializable());
  EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "CTestLabel");
  delete o;
  CObject* p = RUNTIME_CLASS(CTestPlain)->CreateObject();
  ASSERT_NE(p, nullptr);
  // A class without a schema can be created but answers that it is not serializable, matching the
  // refusal in ObjectErrors.
  EXPECT_FALSE(p->IsSerializable());
  delete p;
  EXPECT_EQ(RUNTIME_CLASS(CException)->CreateObject(), nullptr);  // not creatable
  EXPECT_TRUE(RUNTIME_CLASS(CFileException)->IsDerivedFrom(RUNTIME_CLASS(CException)));
}

}  // namespace
