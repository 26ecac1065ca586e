// The smart types: CComBSTR, CComPtr/CComQIPtr and CComVariant with its stream form (golden
// bytes, round trips, damaged streams); the object templates' counting, interface maps and
// aggregation.
#include <atlcom.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the smart types and object templates by what they leave visible: bytes, pointers, return
// codes and counts. The two helpers turn an in-memory stream into a byte vector and back, so the
// variant tests can compare output with literal bytes and feed hand-made bytes to the reader. The
// object tests run CThing on the heap, on the stack and aggregated in COuter, and see its end
// through a global counter that FinalRelease raises and both tests first set to zero.
std::vector<BYTE> StreamBytes(IStream* s) {
  HGLOBAL h = nullptr;
  GetHGlobalFromStream(s, &h);
  STATSTG st{};
  // Stat gives the written length; the memory block behind the stream can be larger.
  s->Stat(&st, STATFLAG_NONAME);
  std::vector<BYTE> out(size_t(st.cbSize.QuadPart));
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  std::copy(p, p + out.size(), out.begin());
  GlobalUnlock(h);
  return out;
}

CComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) {
  CComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ULONG n = 0;
  if (!bytes.empty()) s->Write(bytes.data(), ULONG(bytes.size()), &n);
  LARGE_INTEGER zero{};
  // Write leaves the position at the end, where a reader would find no data.
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

TEST(CComBSTRTest, OwnsAndAppends) {
  CComBSTR a(u"abc");
  CComBSTR b = a;
  EXPECT_NE(a.m_str, b.m_str);
  EXPECT_TRUE(a == b);
  b.Append(u"def");
  EXPECT_TRUE(b == u"abcdef");
  EXPECT_EQ(6u, b.Length());
  // Six bytes but four characters: the last two take two bytes each in UTF-8.
  CComBSTR utf8("gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(4u, utf8.Length());
  EXPECT_EQ("gr\xC3\xBC\xC3\x9F", utf8.ToUtf8());
  BSTR raw = b.Detach();
  EXPECT_FALSE(b);
  b.Attach(raw);
  EXPECT_TRUE(b == u"abcdef");
  CComBSTR empty;
  EXPECT_TRUE(empty == nullptr);
  EXPECT_TRUE(empty == u"");
}

// Runs every row both ways, value to bytes and the same literal bytes to a value. Two bytes of
// little-endian VARTYPE come first; a string then has a 32-bit byte count that includes the
// terminator, so Hi gives 2 * 2 + 2 = 6.
TEST(CComVariantTest, StreamFormGoldenBytes) {
  struct Case {
    const char* label;
    CComVariant value;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"empty", CComVariant(), {0x00, 0x00}},
      {"long", CComVariant(0x12345678), {0x03, 0x00, 0x78, 0x56, 0x34, 0x12}},
      {"short", CComVariant(SHORT(-2)), {0x02, 0x00, 0xFE, 0xFF}},
      {"bool", CComVariant(true), {0x0B, 0x00, 0xFF, 0xFF}},
      {"byte", CComVariant(BYTE(7)), {0x11, 0x00, 0x07}},
      {"double", CComVariant(1.0), {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"string", CComVariant(u"Hi"), {0x08, 0x00, 0x06, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}},
      {"empty string", CComVariant(u""), {0x08, 0x00, 0x02, 0, 0, 0, 0, 0}},
  };
  for (Case& c : cases) {
    CComPtr<IStream> s = StreamOf({});
    ASSERT_EQ(S_OK, c.value.WriteToStream(s)) << c.label;
    EXPECT_EQ(c.bytes, StreamBytes(s)) << c.label;
    ULARGE_INTEGER size{};
    c.value.GetSizeMax(&size);
    EXPECT_EQ(c.bytes.size(), size.QuadPart) << c.label;
    CComVariant back;
    CComPtr<IStream> in = StreamOf(c.bytes);
    ASSERT_EQ(S_OK, back.ReadFromStream(in)) << c.label;
    EXPECT_TRUE(back == c.value) << c.label;
  }
  // A null string is written with a zero count and read back as an empty one.
  CComVariant nullString;
  // Built by hand, as a variant made from an empty literal holds a real string and is written with
  // a count of 2.
  nullString.vt = VT_BSTR;
  nullString.bstrVal = nullptr;
  CComPtr<IStream> s = StreamOf({});
  ASSERT_EQ(S_OK, nullString.WriteToStream(s));
  EXPECT_EQ(std::vector<BYTE>({0x08, 0x00, 0, 0, 0, 0}), StreamBytes(s));
  // Other types travel as their text and come back as their type.
  CComVariant date(45000.5, VT_DATE);
  s = StreamOf({});
  ASSERT_EQ(S_OK, date.WriteToStream(s));
  CComVariant back;
  ASSERT_EQ(S_OK, back.ReadFromStream(StreamOf(StreamBytes(s))));
  EXPECT_TRUE(back == date);
}

// The rows cut the stream short or give an impossible count: 1 cannot hold the two-byte
// terminator, 3 is not a whole number of UTF-16 units, and 02 00 10 00 is 0x100002, just above 1
// MiB.
TEST(CComVariantTest, DamagedStreamsAreRefused) {
  struct Case {
    const char* label;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"no type", {0x03}},
      {"short value", {0x03, 0x00, 0x01, 0x02}},
      {"count of one", {0x08, 0x00, 0x01, 0, 0, 0, 0}},
      {"odd count", {0x08, 0x00, 0x03, 0, 0, 0, 'a', 0, 0}},
      {"count over the limit", {0x08, 0x00, 0x02, 0x00, 0x10, 0x00}},
      {"count beyond the data", {0x08, 0x00, 0x10, 0, 0, 0, 'a', 0}},
  };
  for (const Case& c : cases) {
    CComVariant v(5);
    EXPECT_TRUE(FAILED(v.ReadFromStream(StreamOf(c.bytes)))) << c.label;
    EXPECT_TRUE(v == CComVariant(5)) << c.label;  // left as it was
  }
}

ZR_INTERFACE(IZRThing, "1F9E0C51-0B8E-4A57-9C3B-7D6A2E4F8B01") : public IUnknown {
  STDMETHOD(Value)(LONG * v) PURE;
};
ZR_INTERFACE(IZRExtra, "1F9E0C52-0B8E-4A57-9C3B-7D6A2E4F8B01") : public IUnknown {
  STDMETHOD(Twice)(LONG * v) PURE;
};

int g_finalReleases = 0;

// Reaches IUnknown through two bases, so the map has to settle on one pointer for the identity
// test to pass. The wrapper template around it supplies the reference counting.
class ATL_NO_VTABLE CThing : public CComObjectRootEx<CComMultiThreadModel>, public IZRThing, public IZRExtra {
 public:
  BEGIN_COM_MAP(CThing)
  COM_INTERFACE_ENTRY(IZRThing)
  COM_INTERFACE_ENTRY(IZRExtra)
  END_COM_MAP()
  HRESULT FinalConstruct() {
    // Set here rather than in the member's initializer, so that reading 21 proves FinalConstruct
    // ran.
    value_ = 21;
    return S_OK;
  }
  void FinalRelease() { ++g_finalReleases; }
  STDMETHODIMP Value(LONG* v) override {
    *v = value_;
    return S_OK;
  }
  STDMETHODIMP Twice(LONG* v) override {
    *v = 2 * value_;
    return S_OK;
  }
  LONG value_ = 0;
};

// An outer object whose map hands IZRExtra to the aggregated inner one.
class ATL_NO_VTABLE COuter : public CComObjectRootEx<CComSingleThreadModel>, public IPersist {
 public:
  BEGIN_COM_MAP(COuter)
  COM_INTERFACE_ENTRY(IPersist)
  COM_INTERFACE_ENTRY_AGGREGATE(__uuidof(IZRExtra), inner_)
  END_COM_MAP()
  HRESULT FinalConstruct() {
    // An aggregate must be created with IID_IUnknown: that yields the inner object's own unknown,
    // while its other interfaces count and query through the outer object.
    return CComCreator<CComAggObject<CThing>>::CreateInstance(GetUnknown(), IID_IUnknown,
                                                               reinterpret_cast<void**>(&inner_));
  }
  void FinalRelease() {
    if (inner_) inner_->Release();
  }
  STDMETHODIMP GetClassID(CLSID* id) override {
    *id = GUID_NULL;
    return S_OK;
  }
  // Holds one counted reference as a raw pointer, so FinalRelease must give it back; null when the
  // creation failed.
  IUnknown* inner_ = nullptr;
};

TEST(ObjectTemplatesTest, CountInterfaceMapAndFinalRelease) {
  g_finalReleases = 0;
  CComObject<CThing>* raw = nullptr;
  ASSERT_EQ(S_OK, CComObject<CThing>::CreateInstance(&raw));
  CComPtr<IZRThing> thing;
  // CreateInstance leaves the count at zero, so this query takes the first reference and raw needs
  // no Release.
  ASSERT_EQ(S_OK, raw->QueryInterface(&thing));
  LONG v = 0;
  thing->Value(&v);
  EXPECT_EQ(21, v);
  CComQIPtr<IZRExtra> extra(thing.p);
  ASSERT_TRUE(extra);
  CComQIPtr<IUnknown> a(thing.p), b(extra.p);
  EXPECT_EQ(a.p, b.p);  // one identity
  CComQIPtr<IPersist> none(thing.p);
  EXPECT_FALSE(none);
  a.Release();
  b.Release();
  extra.Release();
  thing.Release();
  EXPECT_EQ(1, g_finalReleases);

  {
    CComObjectStack<CThing> onStack;
    EXPECT_EQ(S_OK, onStack.m_hResFinalConstruct);
    // The scope ends a stack object, not its count, so both calls answer 0.
    EXPECT_EQ(0u, onStack.AddRef());
    EXPECT_EQ(0u, onStack.Release());
  }
  EXPECT_EQ(2, g_finalReleases);
}

TEST(ObjectTemplatesTest, AggregatedObjectAnswersForItsOuterObject) {
  g_finalReleases = 0;
  CComPtr<IPersist> outer;
  ASSERT_EQ(S_OK, CComCreator<CComObject<COuter>>::CreateInstance(nullptr, IID_IPersist,
                                                                  reinterpret_cast<void**>(&outer)));
  CComQIPtr<IZRExtra> extra(outer.p);
  ASSERT_TRUE(extra);
  LONG v = 0;
  extra->Twice(&v);
  EXPECT_EQ(42, v);
  CComQIPtr<IPersist> back(extra.p);  // through the inner object, back to the outer one
  EXPECT_EQ(outer.p, back.p);
  CComQIPtr<IZRThing> hidden(outer.p);  // not in the outer map
  EXPECT_FALSE(hidden);
  back.Release();
  extra.Release();
  outer.Release();
  EXPECT_EQ(1, g_finalReleases);  // the inner object went with the outer one
}

TEST(CComPtrTest, CountsAndQueries) {
  CComPtr<IStream> s;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
  CComQIPtr<ISequentialStream> seq(s.p);
  EXPECT_TRUE(seq);
  CComQIPtr<IPropertyBag> none(s.p);
  EXPECT_FALSE(none);
  EXPECT_TRUE(s.IsEqualObject(seq));
  CComPtr<IStream> copy = s;
  // Detach passes copy's reference to raw without a Release, so three are held until the next
  // line.
  IStream* raw = copy.Detach();
  EXPECT_EQ(2u, raw->Release());  // s and seq still hold it
}

}  // namespace
