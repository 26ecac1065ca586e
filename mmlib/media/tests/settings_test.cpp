// Settings texts: the bytes written for both versions, the tag reader's edge cases, the reading
// rules of whole texts, every back end, the parameter bag against test objects, and save -> load
// -> save round trips through the outside encoders' filters bound from their device monikers.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/graph_builder.h"
#include "media/settings_backends.h"
#include "media/settings_collections.h"
#include "media/settings_param_bag.h"
#include "enc_modules.h"
#include "zm_encoders.h"
#include "zr_test.h"

namespace {

using Bytes = std::string;

// Writes the low byte of each 16-bit unit first, whatever the byte order of the host, so u"<"
// becomes 3C 00. No terminator is added, and a surrogate pair simply goes out as two units.
Bytes Utf16(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}

// A null pointer gives an empty string, so attribute values and bag data that are absent can be
// logged without a check. Anything from 128 up becomes '?', which is why the expected strings show
// "a?b?c" for a name holding U+00A0 and U+3000.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(*text < 128 ? char(*text) : '?');
  return out;
}

// The loop variable is unsigned char on purpose: with a signed char, a byte such as 0xE9 would be
// negative and index outside the digit table.
std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The two success codes are spelt out because the tests depend on telling them apart; other codes
// come out as eight hex digits, E_FAIL as "80004005".
std::string Result(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == S_FALSE) return "S_FALSE";
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(hr));
  return text;
}

// A stream holding the bytes, at position 0.
IStream* StreamOf(const Bytes& bytes) {
  IStream* s = nullptr;
  // TRUE hands the memory block to the stream, so it is freed with the last reference. The caller
  // gets one reference and must release it. EXPECT is used because a function that returns a value
  // cannot contain ASSERT.
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
  ULONG written = 0;
  s->Write(bytes.data(), ULONG(bytes.size()), &written);
  return s;
}

// A reader over the bytes.
struct Reader : CSerializeStream {
  explicit Reader(const Bytes& bytes) {
    IStream* s = StreamOf(bytes);
    EXPECT_EQ(S_OK, Attach(s, TRUE));
    // Drops only the reference made by StreamOf. The tests go on reading after this, so they
    // depend on the reader holding a reference of its own from Attach.
    s->Release();
  }
};

// The image a writer produced.
Bytes Image(CSerializeString& s) {
  // The result is a plain byte copy, not text: a version 2 image mixes an 8-bit root line with
  // 16-bit characters, so it must be compared by length and bytes and never as a C string.
  std::vector<BYTE> bytes;
  EXPECT_EQ(S_OK, s.GetBytes(&bytes));
  return Bytes(bytes.begin(), bytes.end());
}

// This line is 27 bytes long and is written one byte a character. GoldenVersion2 relies on that
// length when it cuts out the first 33 bytes: the root line and three 16-bit characters.
const char kRootV2[] = "<ZRMMCONVERT version=\"2\">\r\n";
// The same class id appears as text, {11111111-2222-3333-4444-555555555555}, in the golden output
// and in the object_element case. Changing it here means changing it there.
const CLSID kTestClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// ---- test objects ----

class Object : public IPersistStream, public IPersistPropertyBag, public IDispatch {
 public:
  // Which interfaces answer.
  bool stream = false, bag = false, dispatch = false;
  // A value other than S_OK makes the matching method return it at once, before it touches the
  // pairs. Tests use this to force a fallback (E_NOTIMPL) or a real failure (E_ACCESSDENIED).
  HRESULT bagSave = S_OK, bagLoad = S_OK, invokeResult = S_OK;
  bool throwOnSave = false;
  // These four bytes encode to AQIDBA==, the text expected after "BASE64," in the golden output
  // and in the parameter bag test.
  Bytes saved = "\x01\x02\x03\x04";  // what Save writes
  Bytes loaded;                       // what Load read
  // The role depends on the call: Save writes these pairs to a bag, the bag's Load looks up the
  // names already here and fills in their values, and Invoke appends one pair for each property
  // put.
  std::vector<std::pair<std::u16string, std::u16string>> pairs;  // bag contents or properties put

  // The three flags decide which persistence routes the code under test finds; IUnknown answers
  // whatever they are. IPersist goes with the stream flag only. No reference is counted here,
  // since the object's lifetime belongs to the test.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IPersistStream*>(this);
    } else if (stream && (riid == IID_IPersistStream || riid == IID_IPersist)) {
      *ppv = static_cast<IPersistStream*>(this);
    } else if (bag && riid == IID_IPersistPropertyBag) {
      *ppv = static_cast<IPersistPropertyBag*>(this);
    } else if (dispatch && riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    }
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Three base classes each bring their own IUnknown, so a direct conversion would be ambiguous.
  // Going through IPersistStream also gives the same pointer that QueryInterface returns for
  // IID_IUnknown, which keeps COM identity intact.
  IUnknown* unk() { return static_cast<IPersistStream*>(this); }
  // The counts are constants because the objects are locals of the tests. Release never reaches
  // zero and never deletes.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = kTestClass;
    return S_OK;
  }
  // IPersistStream
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream* s) override {
    // Cleared first, so that one target can be loaded several times and show just the latest data.
    // Reading goes byte by byte until a read fails or delivers nothing, so the result also shows
    // where the stream ends.
    loaded.clear();
    char c;
    ULONG got = 0;
    while (s->Read(&c, 1, &got) == S_OK && got == 1) loaded.push_back(c);
    return S_OK;
  }
  STDMETHODIMP Save(IStream* s, BOOL) override {
    if (throwOnSave) throw std::runtime_error("broken object");
    ULONG written = 0;
    return s->Write(saved.data(), ULONG(saved.size()), &written);
  }
  // A saver cannot learn the needed size from this object; it has to cope with a stream that grows
  // while Save writes.
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  // IPersistPropertyBag
  STDMETHODIMP InitNew() override { return S_OK; }
  STDMETHODIMP Load(IPropertyBag* b, IErrorLog*) override {
    if (bagLoad != S_OK) return bagLoad;
    for (auto& p : pairs) {
      VARIANT v;
      VariantInit(&v);
      // The variant goes in as VT_EMPTY, for which the parameter bag returns a BSTR; that is what
      // makes reading bstrVal below valid. A name the bag cannot supply leaves its pair as it was.
      if (FAILED(b->Read(p.first.c_str(), &v, nullptr))) continue;
      p.second = v.bstrVal;
      VariantClear(&v);
    }
    return S_OK;
  }
  STDMETHODIMP Save(IPropertyBag* b, BOOL, BOOL) override {
    if (bagSave != S_OK) return bagSave;
    for (auto& p : pairs) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocString(p.second.c_str());
      b->Write(p.first.c_str(), &v);
      // Frees the string allocated for this round. The variant is set up anew for each pair, so
      // nothing carries over.
      VariantClear(&v);
    }
    return S_OK;
  }
  // IDispatch: properties "Width" (1) and "Title" (2).
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names are compared with case here, unlike in the bag. A name other than the two known ones
  // gives DISP_E_UNKNOWNNAME, which lets the tests check that such a pair is passed over.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    std::u16string n = names[0];
    if (n == u"Width") *ids = 1;
    else if (n == u"Title") *ids = 2;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (invokeResult != S_OK) return invokeResult;
    // Accepts only a well-formed property put: one argument, named DISPID_PROPERTYPUT, holding a
    // BSTR. Automation requires that named argument for a put, so a caller that leaves it out
    // fails here with E_INVALIDARG.
    if (flags != DISPATCH_PROPERTYPUT || p->cArgs != 1 || p->cNamedArgs != 1 ||
        p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || p->rgvarg[0].vt != VT_BSTR)
      return E_INVALIDARG;
    pairs.emplace_back(id == 1 ? u"Width" : u"Title", p->rgvarg[0].bstrVal);
    return S_OK;
  }
};

// ---- Base64 ----

TEST(SettingsBase64, Rfc4648Vectors) {
  const struct {
    const char* bytes;
    const char16_t* text;
  } cases[] = {{"", u""},         {"f", u"Zg=="},         {"fo", u"Zm8="},         {"foo", u"Zm9v"},
               {"foob", u"Zm9vYg=="}, {"fooba", u"Zm9vYmE="}, {"foobar", u"Zm9vYmFy"}, {"\xff\xfe\x00", u"//4A"}};
  CBase64 b64;
  for (const auto& c : cases) {
    // strlen stops at the zero byte of the last case, FF FE 00, and gives 2. That case is the one
    // whose text begins with '/', so the extra 1 restores its true count of 3.
    ULONG count = ULONG(std::strlen(c.bytes)) + (c.text[0] == u'/' ? 1 : 0);
    ULONG length = 0;
    // A null buffer asks for the size. The length counts whole groups of four characters and the
    // terminator: 1 byte needs (1 + 2) / 3 * 4 + 1 = 5, and no bytes need 1.
    ASSERT_EQ(S_OK, b64.Encode(nullptr, &length, reinterpret_cast<const BYTE*>(c.bytes), count));
    EXPECT_EQ((count + 2) / 3 * 4 + 1, length);
    std::u16string text(length, u'#');
    ASSERT_EQ(S_OK, b64.Encode(text.data(), &length, reinterpret_cast<const BYTE*>(c.bytes), count));
    EXPECT_EQ(std::u16string(c.text), std::u16string(text.c_str())) << c.bytes;
    BYTE back[16] = {};
    // Decode takes the capacity in this variable and returns the byte count through it, so it must
    // be set again before each call.
    ULONG n = sizeof back;
    ASSERT_EQ(S_OK, b64.Decode(back, &n, c.text));
    EXPECT_EQ(count, n);
    EXPECT_EQ(0, std::memcmp(back, c.bytes, count));
  }
}

TEST(SettingsBase64, DecodingRulesAndErrors) {
  CBase64 b64;
  BYTE out[8] = {};
  ULONG n = sizeof out;
  // The first "=" ends the text; what follows is not read.
  ASSERT_EQ(S_OK, b64.Decode(out, &n, u"Zg==Zm9v"));
  EXPECT_EQ(1u, n);
  // Characters outside the alphabet give no bits and do not break the group.
  n = sizeof out;
  // Line breaks, blanks and the Cyrillic letter drop out, which leaves "Zm9v" and so the three
  // bytes of "foo".
  ASSERT_EQ(S_OK, b64.Decode(out, &n, u"Zm\r\n9 v\u0416"));
  ASSERT_EQ(3u, n);
  EXPECT_EQ(0, std::memcmp(out, "foo", 3));
  // A lone character gives nothing; counting without a buffer.
  n = 0;
  // The first four characters give three bytes. The fifth carries six bits, too few for a byte, so
  // it is dropped without an error.
  EXPECT_EQ(S_OK, b64.Decode(nullptr, &n, u"Zm9vY"));
  EXPECT_EQ(3u, n);
  n = 0;
  // A null text counts as an empty one and succeeds with zero bytes, whereas a null count pointer,
  // tested below, is an error.
  EXPECT_EQ(S_OK, b64.Decode(nullptr, &n, nullptr));
  EXPECT_EQ(0u, n);
  n = 2;
  // Three bytes do not fit a capacity of two, and the call fails rather than cutting the data
  // short.
  EXPECT_EQ(E_INVALIDARG, b64.Decode(out, &n, u"Zm9v"));
  EXPECT_EQ(E_POINTER, b64.Decode(out, nullptr, u"Zm9v"));
  WCHAR text[4];
  ULONG length = 4;
  // "Zm9v" fills all four places and leaves none for the terminator. The call fails, yet reports
  // the five characters needed, so a caller can allocate and try again.
  EXPECT_EQ(E_INVALIDARG, b64.Encode(text, &length, reinterpret_cast<const BYTE*>("foo"), 3));
  EXPECT_EQ(5u, length);
  length = 8;
  EXPECT_EQ(E_POINTER, b64.Encode(reinterpret_cast<LPWSTR>(out), &length, nullptr, 3));
  EXPECT_EQ(E_POINTER, b64.Encode(text, nullptr, nullptr, 0));
}

// ---- the tag reader's edge table ----

struct TagCase {
  // Used as the test's name, so it must be unique in the table and hold only letters, digits and
  // underscores, as GoogleTest demands.
  const char* label;
  std::u16string text;
  bool wide;
  const char* result;
  // The numeric tag kind: 0 when no tag was read, 1 for a start tag, 2 for an end tag and 3 for an
  // empty element.
  int kind;
  const char* name;
  const char* attributes;  // name=value, name (no value), joined by '|'
};

// Keeps an attribute without a value apart from one with an empty value: <a b c=""> gives "b|c=".
// The order is that of the tag's list, which shows that a repeated attribute keeps its first
// place.
std::string Describe(const CSerializeTag& tag) {
  std::string out;
  for (const CSerializeAttribute& a : tag.Attributes()) {
    if (!out.empty()) out += "|";
    out += Narrow(a.Name());
    if (a.HasValue()) out += "=" + Narrow(a.Value());
  }
  return out;
}

class SettingsTagReader : public ::testing::TestWithParam<TagCase> {};

TEST_P(SettingsTagReader, ReadsOneTag) {
  const TagCase& c = GetParam();
  Bytes bytes;
  if (c.wide) {
    // The root and a first tag give the 16-bit width; the case's tag comes next.
    bytes = std::string("<R version=\"2\">") + Utf16(u"<Z>" + c.text);
  } else {
    // Each character is cut to one byte, so a case with wide set to false may use only characters
    // below 256.
    for (char16_t ch : c.text) bytes.push_back(char(ch));
  }
  Reader r(bytes);
  if (c.wide) {
    ASSERT_EQ(S_OK, r.BeginRead(u"R", 2));
  }
  CSerializeTag tag;
  // Gives the tag old content first. The rows that expect S_FALSE also expect an empty name and
  // kind 0, so they fail if ReadTag leaves anything of an earlier tag behind.
  ASSERT_TRUE(tag.SetName(u"stale"));
  HRESULT hr = r.ReadTag(&tag);
  EXPECT_EQ(c.result, Result(hr));
  EXPECT_EQ(c.kind, int(tag.GetKind()));
  EXPECT_EQ(c.name, Narrow(tag.Name()));
  EXPECT_EQ(c.attributes, Describe(tag));
}

// Names match without case: B="1" followed by b='3' leaves one attribute, with the later spelling
// and value in the first one's place. Quoted values are taken as they stand, including '&', '<'
// and '>'. The row with zero characters passes an explicit length, because a string built from the
// bare literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Edges, SettingsTagReader,
    ::testing::Values(
        TagCase{"start", u"<a b=\"1\" c='2'>", true, "S_OK", 1, "a", "b=1|c=2"},
        TagCase{"narrow", u"<a b=\"1\" c='2'>", false, "S_OK", 1, "a", "b=1|c=2"},
        TagCase{"spaces_around_equals", u"<a \t b \r\n= \"x y\" >", true, "S_OK", 1, "a", "b=x y"},
        TagCase{"no_space_between", u"<a b=\"1\"c=\"2\">", true, "S_OK", 1, "a", "b=1|c=2"},
        TagCase{"empty_element", u"<PARAM name=\"x\" value=\"y\"/>", true, "S_OK", 3, "PARAM", "name=x|value=y"},
        TagCase{"empty_element_spaced", u"<PARAM name=\"x\" / >", true, "S_OK", 3, "PARAM", "name=x"},
        TagCase{"slash_glued_to_name", u"<a/>", true, "S_OK", 1, "a/", ""},
        TagCase{"end_tag", u"</a>", true, "S_OK", 2, "a", ""},
        TagCase{"attribute_without_value", u"<a b c=\"\">", true, "S_OK", 1, "a", "b|c="},
        TagCase{"duplicate_replaces_in_place", u"<a B=\"1\" c=\"2\" b='3'>", true, "S_OK", 1, "a", "b=3|c=2"},
        TagCase{"nothing_escaped", u"<a v=\"&amp;<>\r\n\" w='\"'>", true, "S_OK", 1, "a", "v=&amp;<>\r\n|w=\""},
        TagCase{"nul_dropped", std::u16string(u"<a\0b c\0d=\"e\0f\">", 16), true, "S_OK", 1, "ab", "cd=ef"},
        TagCase{"xml_declaration", u"<?xml version=\"1.0\"?>", true, "S_OK", 1, "?xml", "version=1.0|?"},
        TagCase{"high_characters_not_space", u"<a\u00a0b\u3000c>", true, "S_OK", 1, "a?b?c", ""},
        TagCase{"text_between_ignored", u"junk > text <a>", true, "S_OK", 1, "a", ""},
        TagCase{"value_without_quote", u"<a b=c>", true, "S_FALSE", 0, "", ""},
        TagCase{"cut_in_value", u"<a b=\"1", true, "S_FALSE", 0, "", ""},
        TagCase{"cut_in_name", u"<abc", true, "S_FALSE", 0, "", ""},
        TagCase{"no_tag", u"just text", true, "S_FALSE", 0, "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- reading whole texts ----

// What an object's reading loop takes from a text: parameters as name=value; object elements
// "Obj" as obj[moniker,clsid,data,pairs]; then the loop's end.
std::string ReadAll(const Bytes& bytes, LONG highest = 2) {
  Reader r(bytes);
  // On success the first tag after the root is already the current one, so the loop below looks at
  // the current tag before it moves on. S_FALSE covers a missing root, a version above the highest
  // and a malformed first tag alike.
  HRESULT hr = r.BeginRead(u"R", highest);
  std::string log;
  if (hr != S_OK) return "begin " + Result(hr);
  for (;;) {
    const CSerializeTag& t = r.CurrentTag();
    if (t.Is(CSerializeTag::kEmpty, u"PARAM")) {
      const CSerializeAttribute* n = t.FindAttribute(u"name");
      LPWSTR value = nullptr;
      // ReadParam looks only at the current tag, so passing the tag's own name fetches its value.
      // A PARAM without a value does not give S_OK and leaves no trace in the log.
      if (n && r.ReadParam(n->Value(), &value) == S_OK) {
        log += Narrow(n->Value()) + "=" + Narrow(value) + ";";
        CoTaskMemFree(value);
      }
    }
    CParamBag bag;
    LPWSTR moniker = nullptr;
    // Tried on every tag; for a tag that is not an "Obj" start tag it does not return S_OK. When
    // it does, the element's own parameters are in the bag, nested elements have been skipped, and
    // reading goes on behind it, as "after=1" in the object_element case shows.
    hr = r.ReadObjectTag(u"Obj", &moniker, &bag);
    if (FAILED(hr)) return log + "obj " + Result(hr);
    if (hr == S_OK) {
      // A class id in text form takes 38 characters and a terminator, so 40 is enough. A zero id
      // stays an empty field in the log, which is how a clsid written without braces shows up.
      WCHAR clsid[40] = u"";
      if (!IsEqualGUID(bag.GetClassID(), GUID_NULL)) StringFromGUID2(bag.GetClassID(), clsid, 40);
      log += "obj[" + Narrow(moniker) + "," + Narrow(clsid) + "," + Narrow(bag.GetData());
      for (size_t i = 0; i < bag.Count(); ++i) log += "," + Narrow(bag.NameAt(i)) + "=" + Narrow(bag.ValueAt(i));
      log += "];";
      CoTaskMemFree(moniker);
    }
    // Elements that the loop does not take are skipped with all they contain. The root's end tag
    // still comes back as S_OK, and the next call returns S_FALSE. Data that stops early, or a
    // malformed tag, gives the same S_FALSE.
    hr = r.NextTag(u"R");
    if (hr != S_OK) return log + "end " + Result(hr);
  }
}

// Only the root line, with its line break, is in bytes; the body is 16-bit whatever version is
// named. That lets the cases pair odd version texts with a wide body, such as "abc", which is
// accepted, or "1", which is not.
Bytes V2(const std::u16string& body, const char* version = "2") {
  return std::string("<R version=\"") + version + "\">\r\n" + Utf16(body);
}

// The rows pin down a forgiving reader. A malformed tag ends the walk with success: "a" is kept,
// the good parameter after the bad tag is lost, and the caller cannot tell this from a proper end.
// A repeated parameter is reported twice, so the last one wins only if the caller stores it that
// way.
TEST(SettingsText, ReadingRules) {
  const struct {
    const char* label;
    Bytes text;
    const char* expected;
  } cases[] = {
      {"params", V2(u"<PARAM name=\"a\" value=\"1\"/>\r\n<PARAM name='b' value='x y'/>\r\n</R>\r\n"), "a=1;b=x y;end S_FALSE"},
      {"names_without_case", V2(u"<param NAME=\"a\" Value=\"1\"/></r>"), "a=1;end S_FALSE"},
      {"version_above_highest", V2(u"<PARAM name=\"a\" value=\"1\"/>", "3"), "begin S_FALSE"},
      {"version_zero_is_wide", V2(u"<PARAM name=\"a\" value=\"1\"/>", "0"), "a=1;end S_FALSE"},
      {"version_not_a_number_is_wide", V2(u"<PARAM name=\"a\" value=\"1\"/>", "abc"), "a=1;end S_FALSE"},
      {"version_spaced_signed", V2(u"<PARAM name=\"a\" value=\"1\"/>", " +2x"), "a=1;end S_FALSE"},
      {"version_1_with_wide_body", V2(u"<PARAM name=\"a\" value=\"1\"/>", "1"), "begin S_FALSE"},
      {"version_1", "<R version=\"1\">\r\n<PARAM name=\"a\" value=\"\xe9\"/>\r\n</R>\r\n", "a=?;end S_FALSE"},
      {"no_version", "<R>\r\n<PARAM name=\"a\" value=\"1\"/>", "begin S_FALSE"},
      {"version_without_value", "<R version>\r\n", "begin S_FALSE"},
      {"xml_declaration_hides_root", "<?xml version=\"1.0\"?>\r\n" + V2(u"<PARAM name=\"a\" value=\"1\"/>"),
       "begin S_FALSE"},
      {"other_elements_before_root", "<Other><R version=\"2\"></R></Other>" + V2(u"<PARAM name=\"a\" value=\"1\"/>"),
       "a=1;end S_FALSE"},
      {"unknown_elements_skipped_whole",
       V2(u"<X><Y><PARAM name=\"in\" value=\"1\"/></Y><X></X></X><PARAM name=\"out\" value=\"2\"/></R>"),
       "out=2;end S_FALSE"},
      {"param_with_end_tag_skipped", V2(u"<PARAM name=\"a\" value=\"1\"></PARAM><PARAM name=\"b\" value=\"2\"/>"),
       "b=2;end S_FALSE"},
      {"repeated_param", V2(u"<PARAM name=\"a\" value=\"1\"/><PARAM name=\"A\" value=\"2\"/>"), "a=1;A=2;end S_FALSE"},
      {"quote_in_value_ends_it", V2(u"<PARAM name=\"a\" value=\"x\"y\"/><PARAM name=\"b\" value=\"2\"/>"),
       "end S_FALSE"},
      {"malformed_stops_with_success",
       V2(u"<PARAM name=\"a\" value=\"1\"/><PARAM name=b value=\"2\"/><PARAM name=\"c\" value=\"3\"/>"),
       "a=1;end S_FALSE"},
      {"malformed_first_tag", V2(u"<PARAM name=b value=\"2\"/><PARAM name=\"c\" value=\"3\"/>"), "begin S_FALSE"},
      {"end_of_data_ends_loop", V2(u"<PARAM name=\"a\" value=\"1\"/>\r\n"), "a=1;end S_FALSE"},
      {"object_element",
       V2(u"<Obj clsid=\"{11111111-2222-3333-4444-555555555555}\" moniker=\"@device:x\" data=\"DATA:a\">\r\n"
          u"<PARAM name=\"k\" value=\"v\"/>\r\n<Junk><PARAM name=\"j\" value=\"1\"/></Junk>\r\n<PARAM name=\"k2\"/>\r\n"
          u"</Obj>\r\n<PARAM name=\"after\" value=\"1\"/>"),
       "obj[@device:x,{11111111-2222-3333-4444-555555555555},DATA:a,k=v];after=1;end S_FALSE"},
      {"object_bad_clsid", V2(u"<Obj clsid=\"11111111-2222-3333-4444-555555555555\" moniker=\"m\"></Obj>"),
       "obj[m,,];end S_FALSE"},
      {"object_cut_off", V2(u"<Obj moniker=\"m\"><PARAM name=\"k\" value=\"v\"/>"), "obj[m,,,k=v];end S_FALSE"},
      {"object_empty_element_not_read", V2(u"<Obj moniker=\"m\"/><PARAM name=\"a\" value=\"1\"/>"),
       "a=1;end S_FALSE"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ReadAll(c.text)) << c.label;
}

TEST(SettingsText, TypedReaders) {
  const struct {
    const char16_t* value;
    // Read with C prefixes, so "0x1F" is 31 and "010" is octal 8. Values out of range are clamped:
    // 99999999999 becomes 0x7FFFFFFF. Text that is no number gives 0, still with S_OK.
    LONG integer;
    // The words "yes" and "On" are true, and so is text whose decimal integer part is not zero.
    // Hence "010" is true, while "0x1F" and "-.5" are false although the integer or the real value
    // is not zero.
    BOOL flag;
    // Always decimal: "010" is 10 here but 8 as an integer, and "0x1F" stops after the 0. "inf" is
    // not accepted, while an overflowing "1e999" gives HUGE_VAL.
    double real;
  } cases[] = {
      {u"0x1F", 31, FALSE, 0},          {u"010", 8, TRUE, 10},           {u"abc", 0, FALSE, 0},
      {u" -12", -12, TRUE, -12},        {u"99999999999", 0x7FFFFFFF, TRUE, 99999999999.0},
      {u"-99999999999", LONG(0x80000000), TRUE, -99999999999.0},       {u"yes", 0, TRUE, 0},
      {u"On", 0, TRUE, 0},              {u"false", 0, FALSE, 0},         {u"2", 2, TRUE, 2},
      {u"1.5e3", 1, TRUE, 1500},        {u"-.5", 0, FALSE, -0.5},        {u"+7e", 7, TRUE, 7},
      {u"inf", 0, FALSE, 0},            {u"1e999", 1, TRUE, HUGE_VAL},
  };
  for (const auto& c : cases) {
    Reader r(V2(std::u16string(u"<PARAM name=\"v\" value=\"") + c.value + u"\"/>"));
    ASSERT_EQ(S_OK, r.BeginRead(u"R", 2));
    // The outputs start at -1, so an expected 0 or FALSE can only come from the reader having
    // written it.
    LONG integer = -1;
    BOOL flag = -1;
    double real = -1;
    BSTR text = nullptr;
    // "V" finds the parameter "v", as names ignore case. The four readers take the value from the
    // same current tag, so none of them may move on to the next one.
    EXPECT_EQ(S_OK, r.ReadParamInt(u"V", &integer));
    EXPECT_EQ(S_OK, r.ReadParamBool(u"v", &flag));
    EXPECT_EQ(S_OK, r.ReadParamDouble(u"v", &real));
    ASSERT_EQ(S_OK, r.ReadParamBSTR(u"v", &text));
    EXPECT_EQ(c.integer, integer) << Narrow(c.value);
    EXPECT_EQ(c.flag, flag) << Narrow(c.value);
    EXPECT_EQ(c.real, real) << Narrow(c.value);
    EXPECT_EQ(std::u16string(c.value), std::u16string(text));
    SysFreeString(text);
    // Another name, or no value: S_FALSE and the output untouched.
    integer = 5;
    EXPECT_EQ(S_FALSE, r.ReadParamInt(u"w", &integer));
    EXPECT_EQ(5, integer);
  }
  Reader r(V2(u"<PARAM name=\"v\"/>"));
  ASSERT_EQ(S_OK, r.BeginRead(u"R", 2));
  LPWSTR value = nullptr;
  // A PARAM without a value attribute counts as not found. The pointer stays null, so there is
  // nothing to free.
  EXPECT_EQ(S_FALSE, r.ReadParam(u"v", &value));
  EXPECT_EQ(nullptr, value);
}

// ---- writing: golden bytes ----

TEST(SettingsText, GoldenVersion2) {
  Object object;
  object.stream = true;
  CSerializeString s;
  ASSERT_EQ(S_OK, s.SetTextA(nullptr));
  ASSERT_EQ(S_OK, s.WriteStringA(kRootV2));
  // A BOOL of 7 is written as "true", so the number itself does not survive a round trip.
  ASSERT_EQ(S_OK, s.WriteParamBool(u"Audio", 7));
  ASSERT_EQ(S_OK, s.WriteParamInt(u"Width", -320));
  ASSERT_EQ(S_OK, s.WriteParamDouble(u"Rate", 29.97));
  // Reals are written with six significant digits: 1234567 becomes 1.23457e+06 and would read back
  // as 1234570. Values that need to be exact must not go through this writer.
  ASSERT_EQ(S_OK, s.WriteParamDouble(u"Big", 1234567.0));
  ASSERT_EQ(S_OK, s.WriteParamString(u"Name", u"a&b<\u00e9>"));
  // The object answers only to the stream interface, so its state goes into the data attribute and
  // the element has no parameters inside. The null object below gives an element with the moniker
  // alone.
  ASSERT_EQ(S_OK, s.WriteObjectTag(u"Obj", u"@device:x", object.unk()));
  ASSERT_EQ(S_OK, s.WriteObjectTag(u"Renderer", u"@device:y", nullptr));
  ASSERT_EQ(S_OK, s.WriteString(u"</ZRMMCONVERT>\r\n"));
  Bytes image = Image(s);
  // The root line in bytes, then UTF-16LE without byte-order mark.
  EXPECT_EQ("3C 5A 52 4D 4D 43 4F 4E 56 45 52 54 20 76 65 72 73 69 6F 6E 3D 22 32 22 3E 0D 0A 3C 00 50 00 41 00",
            Hex(image.substr(0, 33)));
  EXPECT_EQ(std::string(kRootV2) +
                Utf16(u"<PARAM name=\"Audio\" value=\"true\"/>\r\n"
                      u"<PARAM name=\"Width\" value=\"-320\"/>\r\n"
                      u"<PARAM name=\"Rate\" value=\"29.97\"/>\r\n"
                      u"<PARAM name=\"Big\" value=\"1.23457e+06\"/>\r\n"
                      u"<PARAM name=\"Name\" value=\"a&b<\u00e9>\"/>\r\n"
                      u"<Obj clsid=\"{11111111-2222-3333-4444-555555555555}\" moniker=\"@device:x\" "
                      u"data=\"DATA:application/x-oleobject;BASE64,AQIDBA==\">\r\n</Obj>\r\n"
                      u"<Renderer moniker=\"@device:y\">\r\n</Renderer>\r\n"
                      u"</ZRMMCONVERT>\r\n"),
            image);
}

TEST(SettingsText, GoldenVersion1) {
  const char text[] = "<ZRMMPLAY version=\"1\">\r\n<PARAM name=\"Volume\" value=\"-200\"/>\r\n</ZRMMPLAY>\r\n";
  CSerializeString s;
  ASSERT_EQ(S_OK, s.SetTextA(nullptr));
  ASSERT_EQ(S_OK, s.WriteStringA("<ZRMMPLAY version=\"1\">\r\n"));
  ASSERT_EQ(S_OK, s.WriteStringA("<PARAM name=\"Volume\" value=\"-200\"/>\r\n"));
  ASSERT_EQ(S_OK, s.WriteStringA("</ZRMMPLAY>\r\n"));
  Bytes image = Image(s);
  EXPECT_EQ(Bytes(text), image);
  // The root line takes 24 bytes here, and the three after it, 3C 50 41, are "<PA" at one byte a
  // character. In a version 2 text a zero byte would follow each of them.
  EXPECT_EQ("3C 5A 52 4D 4D 50 4C 41 59 20 76 65 72 73 69 6F 6E 3D 22 31 22 3E 0D 0A 3C 50 41", Hex(image.substr(0, 27)));
  Reader r(image);
  ASSERT_EQ(S_OK, r.BeginRead(u"ZRMMPLAY", 1));
  EXPECT_FALSE(r.WideCharacters());
  LONG volume = 0;
  EXPECT_EQ(S_OK, r.ReadParamInt(u"volume", &volume));
  EXPECT_EQ(-200, volume);
  // The root's end tag is read, then ends the walk.
  EXPECT_EQ(S_OK, r.NextTag(u"ZRMMPLAY"));
  EXPECT_EQ(S_FALSE, r.NextTag(u"ZRMMPLAY"));
}

TEST(SettingsText, WriterArgumentsAndFailures) {
  CSerializeString s;
  ASSERT_EQ(S_OK, s.SetTextA(nullptr));
  EXPECT_EQ(E_POINTER, s.WriteStringA(nullptr));
  EXPECT_EQ(E_POINTER, s.WriteString(nullptr));
  EXPECT_EQ(E_POINTER, s.WriteParam(nullptr, u"x"));
  EXPECT_EQ(E_POINTER, s.WriteParam(u"x", nullptr));
  EXPECT_EQ(E_POINTER, s.WriteObjectTag(nullptr, nullptr, nullptr));
  // An object whose Save throws: E_FAIL, nothing written.
  Object broken;
  broken.stream = true;
  broken.throwOnSave = true;
  // The exception must not get out of the writer. The empty image below shows that the opening of
  // the element is not left behind either, which would damage the text around it.
  EXPECT_EQ(E_FAIL, s.WriteObjectTag(u"Obj", u"m", broken.unk()));
  EXPECT_EQ(Bytes(), Image(s));
  // No medium.
  CSerializeStream none;
  EXPECT_EQ(E_UNEXPECTED, none.WriteStringA("x"));
  WCHAR ch;
  EXPECT_EQ(E_UNEXPECTED, none.ReadChar(&ch));
  EXPECT_EQ(E_POINTER, none.Attach(nullptr, TRUE));
}

// ---- BSTR hand-out ----

TEST(SettingsText, Version2TextSurvivesBstr) {
  CSerializeBSTR s;
  ASSERT_EQ(S_OK, s.SetTextA(nullptr));
  ASSERT_EQ(S_OK, s.WriteStringA("<R version=\"2\">\r\n"));
  ASSERT_EQ(S_OK, s.WriteParamInt(u"a", 1));
  ASSERT_EQ(S_OK, s.WriteParamString(u"b", u"\u00e9\u4e2d"));
  ASSERT_EQ(S_OK, s.WriteString(u"</R>\r\n"));
  ULONGLONG size = 0;
  ASSERT_EQ(S_OK, s.GetSize(&size));
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, s.GetBSTR(&text));
  // Characters: the 8-bit root line and the 16-bit body alike.
  const std::u16string characters(text, SysStringLen(text));
  // The root line has 17 characters in 17 bytes, and the rest takes two bytes a character, so
  // (size - 17) / 2 characters follow it. A plain byte copy into the BSTR would not give this
  // count.
  EXPECT_EQ(17 + (size - 17) / 2, characters.size());
  EXPECT_EQ(0u, characters.find(u"<R version=\"2\">\r\n<PARAM "));
  EXPECT_NE(std::u16string::npos, characters.find(u"\u00e9\u4e2d"));
  EXPECT_EQ(u"</R>\r\n", characters.substr(characters.size() - 6));
  CSerializeBSTR back;
  // Goes from characters back to a text that BeginRead accepts as version 2, so the body is again
  // read as 16-bit. The accented and the Chinese character below prove that none was narrowed on
  // the way.
  ASSERT_EQ(S_OK, back.SetBSTR(text));
  SysFreeString(text);
  EXPECT_EQ(S_OK, back.BeginRead(u"R", 2));
  LONG a = 0;
  EXPECT_EQ(S_OK, back.ReadParamInt(u"a", &a));
  EXPECT_EQ(1, a);
  ASSERT_EQ(S_OK, back.NextTag(u"R"));
  BSTR b = nullptr;
  ASSERT_EQ(S_OK, back.ReadParamBSTR(u"b", &b));
  EXPECT_EQ(std::u16string(u"\u00e9\u4e2d"), std::u16string(b));
  SysFreeString(b);
  EXPECT_EQ(S_OK, back.NextTag(u"R"));
  EXPECT_EQ(S_FALSE, back.NextTag(u"R"));
}

TEST(SettingsText, Version1TextIsAPlainBstr) {
  CSerializeBSTR s;
  ASSERT_EQ(S_OK, s.SetTextA("<R version=\"1\"><PARAM name=\"a\" value=\"caf\xc3\xa9\"/></R>"));
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, s.GetBSTR(&text));
  // The bytes C3 A9 are decoded as UTF-8 and become one character in the BSTR, unlike in the
  // reader below, which takes them one by one.
  EXPECT_EQ(std::u16string(u"<R version=\"1\"><PARAM name=\"a\" value=\"caf\u00e9\"/></R>"), std::u16string(text));
  CSerializeBSTR back;
  ASSERT_EQ(S_OK, back.SetBSTR(text));
  SysFreeString(text);
  ASSERT_EQ(S_OK, back.BeginRead(u"R", 2));
  LPWSTR value = nullptr;
  ASSERT_EQ(S_OK, back.ReadParam(u"a", &value));
  // One byte a character in a version 1 text: the UTF-8 bytes read as two characters.
  EXPECT_EQ(std::u16string(u"caf\u00c3\u00a9"), std::u16string(value));
  CoTaskMemFree(value);
  // GetText hands out the bytes with a terminator and leaves no text behind.
  CSerializeString t;
  ASSERT_EQ(S_OK, t.SetText(u"<x>\u00e9"));
  LPSTR narrow = nullptr;
  ASSERT_EQ(S_OK, t.GetText(&narrow));
  EXPECT_STREQ("<x>\xc3\xa9", narrow);
  CoTaskMemFree(narrow);
  // GetText gave the bytes away, so the writer is without a medium, and a further write fails
  // until a new text is set.
  EXPECT_EQ(E_UNEXPECTED, t.WriteStringA("x"));
}

// ---- media ----

TEST(SettingsMedia, FilesAndMemoryHandles) {
  zrtest::TempDir dir;
  std::string path8 = dir.file("settings.txt");
  // Widens byte by byte, which is right only as long as the temporary path is plain ASCII.
  std::u16string path(path8.begin(), path8.end());
  {
    // The inner block ends the writer's life before the file is opened again, so that everything
    // is written and the file closed by then.
    CSerializeFile f;
    ASSERT_EQ(S_OK, f.Create(path.c_str()));
    ASSERT_EQ(S_OK, f.WriteStringA(kRootV2));
    ASSERT_EQ(S_OK, f.WriteParamInt(u"x", 5));
  }
  {
    CSerializeFile f;
    ASSERT_EQ(S_OK, f.Open(path.c_str()));
    ASSERT_EQ(S_OK, f.BeginRead(u"ZRMMCONVERT", 2));
    LONG x = 0;
    EXPECT_EQ(S_OK, f.ReadParamInt(u"x", &x));
    EXPECT_EQ(5, x);
    EXPECT_EQ(S_FALSE, f.NextTag(u"ZRMMCONVERT"));  // end of the file: no error
  }
  CSerializeFile missing;
  // 0x80030002 is STG_E_FILENOTFOUND: the storage error is passed on rather than turned into a
  // general E_FAIL.
  EXPECT_EQ(HRESULT(0x80030002), missing.Open((path + u".none").c_str()));

  CSerializeHGlobal h;
  EXPECT_EQ(E_FAIL, h.SetHGlobal(nullptr));
  ULONGLONG size = 0;
  EXPECT_EQ(E_UNEXPECTED, h.GetSize(&size));
  EXPECT_EQ(E_POINTER, h.GetSize(nullptr));
  // The block starts with no bytes, so the write has to enlarge it. It must be movable for that,
  // as the handle then stays valid while the memory may move.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_EQ(S_OK, h.SetHGlobal(memory));
  ASSERT_EQ(S_OK, h.WriteStringA("12345"));
  ASSERT_EQ(S_OK, h.GetSize(&size));
  EXPECT_EQ(5u, size);
  h.Detach();
  // The handle stays the caller's, with the text in it.
  ASSERT_GE(GlobalSize(memory), 5u);
  EXPECT_EQ(0, std::memcmp(GlobalLock(memory), "12345", 5));
  GlobalUnlock(memory);
  EXPECT_EQ(nullptr, GlobalFree(memory));
}

// ---- the parameter bag ----

TEST(SettingsParamBag, PropertyBag) {
  CParamBag bag;
  // The bag starts with a count of zero, and Release back to zero does not delete it; otherwise a
  // bag living on the stack, as here, could not be passed to COM code.
  EXPECT_EQ(1u, bag.AddRef());
  EXPECT_EQ(0u, bag.Release());
  IPropertyBag* pb = nullptr;
  EXPECT_EQ(S_OK, bag.QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&pb)));
  EXPECT_EQ(E_NOINTERFACE, bag.QueryInterface(IID_IStream, reinterpret_cast<void**>(&pb)));
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 42;
  ASSERT_EQ(S_OK, bag.Write(u"Width", &v));
  // The integer was stored as text, and the lookup ignores case. The result is a position in the
  // list, so 0 means found and is not a failure.
  EXPECT_EQ(0, bag.FindIndex(u"WIDTH"));
  EXPECT_EQ(std::u16string(u"42"), std::u16string(bag.ValueAt(0)));
  // A differently spelt name replaces the pair and its spelling.
  ASSERT_TRUE(bag.SetValue(u"WIDTH", u"abc"));
  // A null value still takes a place in the list, hence a count of 2. Reading it back gives the
  // same E_INVALIDARG as a name that is missing.
  ASSERT_TRUE(bag.SetValue(u"Empty", nullptr));
  EXPECT_EQ(2u, bag.Count());
  EXPECT_EQ(std::u16string(u"WIDTH"), std::u16string(bag.NameAt(0)));
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  out.lVal = 9;
  // The type in the incoming variant is a request. "abc" cannot become an integer, so the read
  // fails and leaves type and value alone; a caller can thus put its default, here 9, in the
  // variant beforehand.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, bag.Read(u"width", &out, nullptr));
  EXPECT_EQ(VT_I4, out.vt);
  EXPECT_EQ(9, out.lVal);
  ASSERT_TRUE(bag.SetValue(u"width", u"77"));
  EXPECT_EQ(S_OK, bag.Read(u"width", &out, nullptr));
  EXPECT_EQ(VT_I4, out.vt);
  EXPECT_EQ(77, out.lVal);
  // With VT_EMPTY no type is asked for, and the value comes back as a BSTR that the caller has to
  // clear.
  VariantInit(&out);
  EXPECT_EQ(S_OK, bag.Read(u"width", &out, nullptr));
  EXPECT_EQ(VT_BSTR, out.vt);
  VariantClear(&out);
  EXPECT_EQ(E_INVALIDARG, bag.Read(u"missing", &out, nullptr));
  EXPECT_EQ(E_INVALIDARG, bag.Read(u"empty", &out, nullptr));
  EXPECT_EQ(E_POINTER, bag.Read(nullptr, &out, nullptr));
  EXPECT_EQ(E_POINTER, bag.Write(u"x", nullptr));
  bag.SetClassID(kTestClass);
  ASSERT_TRUE(bag.SetData(u"DATA:x"));
  bag.Clear();
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, bag.GetClassID()));
  EXPECT_EQ(nullptr, bag.GetData());
  EXPECT_EQ(0u, bag.Count());
}

TEST(SettingsParamBag, SaveAndLoadThroughEachInterface) {
  CParamBag bag;
  EXPECT_EQ(E_POINTER, bag.SaveFromObject(nullptr));
  EXPECT_EQ(E_POINTER, bag.LoadIntoObject(nullptr));
  // Nothing to persist through: an empty bag without class.
  Object plain;
  ASSERT_EQ(S_OK, bag.SaveFromObject(plain.unk()));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, bag.GetClassID()));
  EXPECT_EQ(S_FALSE, CanSaveObject(plain.unk()));
  EXPECT_EQ(E_POINTER, CanSaveObject(nullptr));

  // The property bag first; E_NOTIMPL falls back to the stream.
  Object both;
  both.stream = both.bag = true;
  both.pairs = {{u"Width", u"640"}, {u"Title", u"t"}};
  ASSERT_EQ(S_OK, bag.SaveFromObject(both.unk()));
  EXPECT_TRUE(IsEqualGUID(kTestClass, bag.GetClassID()));
  EXPECT_EQ(2u, bag.Count());
  // Null data shows that the property bag was used alone: the object offers both interfaces, and
  // its stream was not saved as well.
  EXPECT_EQ(nullptr, bag.GetData());
  EXPECT_EQ(S_OK, CanSaveObject(both.unk()));
  both.bagSave = E_NOTIMPL;
  ASSERT_EQ(S_OK, bag.SaveFromObject(both.unk()));
  EXPECT_EQ(std::u16string(u"DATA:application/x-oleobject;BASE64,AQIDBA=="), std::u16string(bag.GetData()));
  both.bagSave = E_ACCESSDENIED;
  // Only E_NOTIMPL leads on to the stream. Another failure goes back to the caller, even though
  // the stream would have worked.
  EXPECT_EQ(E_ACCESSDENIED, bag.SaveFromObject(both.unk()));

  // Data goes to the stream, prefix compared without case or missing.
  Object target;
  target.stream = true;
  for (const char16_t* data : {u"data:APPLICATION/X-OLEOBJECT;base64,aGVsbG8=", u"aGVsbG8="}) {
    ASSERT_TRUE(bag.SetData(data));
    ASSERT_EQ(S_OK, bag.LoadIntoObject(target.unk()));
    EXPECT_EQ("hello", target.loaded);
  }
  // Data decoding to no bytes has no block to go in.
  ASSERT_TRUE(bag.SetData(u"DATA:application/x-oleobject;BASE64,"));
  EXPECT_EQ(E_OUTOFMEMORY, bag.LoadIntoObject(target.unk()));
  // No stream interface: nothing applied, S_OK.
  EXPECT_EQ(S_OK, bag.LoadIntoObject(plain.unk()));

  // Pairs: the property bag, else the dispatch interface by name.
  bag.Clear();
  ASSERT_TRUE(bag.SetValue(u"Width", u"320"));
  ASSERT_TRUE(bag.SetValue(u"Unknown", u"x"));
  ASSERT_TRUE(bag.SetValue(u"Title", u"name"));
  Object viaBag;
  viaBag.bag = viaBag.dispatch = true;
  // The object asks only for "Width", so "Title" and "Unknown" go unused without an error. Had the
  // dispatch interface been used instead, a new pair would have been appended and this first one
  // would still be empty.
  viaBag.pairs = {{u"Width", u""}};
  ASSERT_EQ(S_OK, bag.LoadIntoObject(viaBag.unk()));
  EXPECT_EQ(std::u16string(u"320"), viaBag.pairs[0].second);
  Object viaDispatch;
  viaDispatch.bag = viaDispatch.dispatch = true;
  viaDispatch.bagLoad = E_NOTIMPL;
  ASSERT_EQ(S_OK, bag.LoadIntoObject(viaDispatch.unk()));
  // "Unknown" has no dispatch id and is passed over, and the walk goes on to "Title". The order of
  // the puts is that of the bag.
  ASSERT_EQ(2u, viaDispatch.pairs.size());
  EXPECT_EQ(std::u16string(u"Title"), viaDispatch.pairs[1].first);
  EXPECT_EQ(std::u16string(u"name"), viaDispatch.pairs[1].second);
  viaDispatch.invokeResult = DISP_E_TYPEMISMATCH;
  // A property that exists but refuses its value is an error for the whole load, unlike a name the
  // object does not know.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, bag.LoadIntoObject(viaDispatch.unk()));
  EXPECT_EQ(S_OK, bag.LoadIntoObject(plain.unk()));
}

// ---- real filters ----

// The encoders' device monikers: the video ones are registered under their names, the AAC
// encoder under its class id.
const std::u16string kH264 = std::u16string(u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\") + ZM_H264_ENCODER_NAME;
const std::u16string kMpeg4 = std::u16string(u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\") + ZM_MP42_ENCODER_NAME;
const std::u16string kH263 = std::u16string(u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\") + ZM_H263_ENCODER_NAME;
const std::u16string kMpeg2 = std::u16string(u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\") + ZM_MPG2_ENCODER_NAME;
const std::u16string kAac = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";

IMoniker* Parse(const std::u16string& name) {
  // Returns null after a failed parse, having already marked the test as failed, so callers check
  // the pointer. The reference belongs to the caller. Encoder names are used only within the
  // SettingsFilters suite, which registers the modules.
  IBindCtx* ctx = nullptr;
  EXPECT_EQ(S_OK, CreateBindCtx(0, &ctx));
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  EXPECT_EQ(S_OK, MkParseDisplayName(ctx, name.c_str(), &eaten, &m)) << Narrow(name.c_str());
  ctx->Release();
  return m;
}

IBaseFilter* Bind(IMoniker* m) {
  IBindCtx* ctx = nullptr;
  EXPECT_EQ(S_OK, CreateBindCtx(0, &ctx));
  IBaseFilter* f = nullptr;
  // A device moniker creates a new filter on each bind, so two calls give independent filters with
  // separate settings. The caller releases the result.
  EXPECT_EQ(S_OK, m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  ctx->Release();
  return f;
}

// The system filters and the encoder modules registered once for the suite, as regsvr does.
class SettingsFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { enctest::RegisterEncoderModules(modules_); }
  static void TearDownTestSuite() { enctest::UnregisterEncoderModules(modules_); }

  // A version 2 text with one element for the filter.
  static Bytes Save(IMoniker* m, IUnknown* filter) {
    CSerializeString s;
    EXPECT_EQ(S_OK, s.SetTextA(nullptr));
    EXPECT_EQ(S_OK, s.WriteStringA("<R version=\"2\">\r\n"));
    // The moniker names the element and the filter supplies class and state. The rest of the text
    // is fixed, so two filters with equal state and equal monikers give equal bytes, which is what
    // the round trips compare.
    EXPECT_EQ(S_OK, s.WriteMonikerObjectTag(u"Obj", m, filter));
    EXPECT_EQ(S_OK, s.WriteString(u"</R>\r\n"));
    return Image(s);
  }
  // The element of a text read back: its bag and moniker.
  static void Load(const Bytes& text, CParamBag* bag, IMoniker** m) {
    Reader r(text);
    // ASSERT leaves only this helper, not the test that called it. The moniker then stays as the
    // caller set it, so callers start with null and check it afterwards.
    ASSERT_EQ(S_OK, r.BeginRead(u"R", 2));
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, r.ReadObjectTag(u"Obj", &name, bag));
    ASSERT_NE(nullptr, name);
    *m = Parse(name);
    CoTaskMemFree(name);
  }

  static inline enctest::EncoderModules modules_;
};

TEST_F(SettingsFilters, EncodersRoundTrip) {
  const struct {
    const std::u16string& name;
    const CLSID* clsid;
  } encoders[] = {{kH264, &CLSID_ZMH264Encoder}, {kMpeg4, &CLSID_ZMMP42Encoder}, {kH263, &CLSID_ZMH263Encoder},
                  {kMpeg2, &CLSID_ZMMPG2Encoder}, {kAac, &CLSID_ZMAACEncoder}};
  for (const auto& e : encoders) {
    const std::u16string& name = e.name;
    SCOPED_TRACE(Narrow(name.c_str()));
    IMoniker* m = Parse(name);
    ASSERT_NE(nullptr, m);
    IBaseFilter* first = Bind(m);
    ASSERT_NE(nullptr, first);
    IZMH264Encoder* h264 = nullptr;
    // Encoders without this interface skip the block and go through the round trip with their
    // settings unchanged. The two values set here are looked for again in the filter made from the
    // bag.
    if (SUCCEEDED(first->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&h264)))) {
      EXPECT_EQ(S_OK, h264->put_BitRate(777000));
      EXPECT_EQ(S_OK, h264->put_SettingB(3));
      h264->Release();
    }
    EXPECT_EQ(S_OK, CanSaveObject(first));
    Bytes text = Save(m, first);
    CParamBag bag;
    IMoniker* read = nullptr;
    Load(text, &bag, &read);
    ASSERT_NE(nullptr, read);
    // The moniker read back is another object made from the text, so it is compared with IsEqual
    // and not by pointer.
    EXPECT_EQ(S_OK, read->IsEqual(m));
    EXPECT_TRUE(IsEqualGUID(*e.clsid, bag.GetClassID()));
    ASSERT_NE(nullptr, bag.GetData());
    // The bag makes the filter of its own class with the state applied ...
    IBaseFilter* second = nullptr;
    ASSERT_EQ(S_OK, bag.CreateObject(read, IID_IBaseFilter, reinterpret_cast<void**>(&second)));
    // Saving the restored filter must give the first text byte for byte. This covers the whole
    // persisted state, also for the encoders whose single settings are not checked below.
    EXPECT_EQ(text, Save(m, second));
    if (SUCCEEDED(second->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&h264)))) {
      LONG rate = 0, bframes = 0;
      h264->get_BitRate(&rate);
      h264->get_SettingB(&bframes);
      EXPECT_EQ(777000, rate);
      EXPECT_EQ(3, bframes);
      h264->Release();
    }
    // ... and applies it to a filter bound from the moniker as well.
    IBaseFilter* third = Bind(read);
    ASSERT_EQ(S_OK, bag.LoadIntoObject(third));
    EXPECT_EQ(text, Save(m, third));
    third->Release();
    second->Release();
    first->Release();
    read->Release();
    m->Release();
  }
}

TEST_F(SettingsFilters, ClassNamedByTextMustBeTheMonikers) {
  IMoniker* h264 = Parse(kH264);
  ASSERT_NE(nullptr, h264);
  CParamBag bag;
  IBaseFilter* f = nullptr;
  // Without a class id there is nothing for the bag to create, and S_FALSE says so without an
  // error; BindMonikerToFilter then binds the moniker itself.
  EXPECT_EQ(S_FALSE, bag.CreateObject(h264, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  // A text that pairs the H.264 encoder's moniker with another registered class: refused, and
  // nothing is created.
  for (const CLSID* other : {&CLSID_ZMAACEncoder, &CLSID_FileWriter, &CLSID_AsyncReader}) {
    bag.SetClassID(*other);
    // A pointer that is neither null nor valid, so the check below proves that a refusal clears
    // the output instead of leaving it alone.
    f = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(E_ACCESSDENIED, bag.CreateObject(h264, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    EXPECT_EQ(nullptr, f);
    // A class named without moniker is refused too.
    EXPECT_EQ(E_ACCESSDENIED, bag.CreateObject(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  }
  bag.SetClassID(CLSID_ZMH264Encoder);
  ASSERT_EQ(S_OK, bag.CreateObject(h264, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  f->Release();
  h264->Release();
}

TEST_F(SettingsFilters, GraphBindingAppliesTheBag) {
  IMoniker* h264 = Parse(kH264);
  ASSERT_NE(nullptr, h264);
  IBaseFilter* saved = Bind(h264);
  IZMH264Encoder* config = nullptr;
  ASSERT_EQ(S_OK, saved->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&config)));
  ASSERT_EQ(S_OK, config->put_BitRate(640000));
  config->Release();
  CParamBag bag;
  ASSERT_EQ(S_OK, bag.SaveFromObject(saved));
  saved->Release();
  const struct {
    const char* label;
    // The order of the rows matters: the first uses the class id from SaveFromObject, and a class
    // set by a later row stays in the bag from then on.
    const CLSID* clsid;  // none: the bag's own
    IMoniker* moniker;
    HRESULT result;
  } cases[] = {
      {"own_class", nullptr, h264, S_OK},
      {"no_class_binds_the_moniker", &GUID_NULL, h264, S_OK},
      {"other_class", &CLSID_FileWriter, h264, E_ACCESSDENIED},
      {"class_without_moniker", &CLSID_ZMH264Encoder, nullptr, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.clsid) bag.SetClassID(*c.clsid);
    IBaseFilter* f = nullptr;
    EXPECT_EQ(c.result, BindMonikerToFilter(c.moniker, &f, &bag));
    if (c.result != S_OK) {
      EXPECT_EQ(nullptr, f);
      continue;
    }
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&config)));
    LONG rate = 0;
    config->get_BitRate(&rate);
    // Checked for both successful rows, so the saved state is applied also when the bag names no
    // class and the moniker alone chose the filter.
    EXPECT_EQ(640000, rate);
    config->Release();
    f->Release();
  }
  h264->Release();
}

TEST_F(SettingsFilters, AsyncReaderOfASourceFilter) {
  zrtest::TempDir dir;
  const struct {
    Bytes text;
    const char* expected;
  } cases[] = {
      {V2(u"<PARAM name=\"a\" value=\"1\"/><PARAM name=\"b\" value=\"2\"/></R>"), "a=1;b=2;end S_FALSE"},
      // Without the root's end tag, the reader's end of data is a failure.
      {V2(u"<PARAM name=\"a\" value=\"1\"/>"), "a=1;end 80004005"},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("playlist.dvp");
    // Both rows use the same file name. Mode "wb" cuts off the longer text of the first row, whose
    // source filter has been released by then.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::fclose(f);
    IBaseFilter* source = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&source)));
    IFileSourceFilter* load = nullptr;
    ASSERT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load)));
    std::u16string wpath(path.begin(), path.end());
    // The file is loaded before the pins are enumerated; the first pin then serves as the medium
    // of the reader.
    ASSERT_EQ(S_OK, load->Load(wpath.c_str(), nullptr));
    load->Release();
    IEnumPins* pins = nullptr;
    ASSERT_EQ(S_OK, source->EnumPins(&pins));
    IPin* pin = nullptr;
    ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
    pins->Release();
    CSerializeAsyncReader r;
    EXPECT_EQ(E_POINTER, r.Attach(nullptr));
    ASSERT_EQ(S_OK, r.Attach(pin));
    // A pin can only be read from, so writing fails with E_FAIL although a medium is attached.
    EXPECT_EQ(E_FAIL, r.WriteStringA("x"));
    std::string log;
    HRESULT hr = r.BeginRead(u"R", 2);
    ASSERT_EQ(S_OK, hr);
    for (;;) {
      // The attribute is null on the root's end tag, so that round logs nothing, and the next call
      // to NextTag ends the loop.
      const CSerializeAttribute* n = r.CurrentTag().FindAttribute(u"name");
      LPWSTR value = nullptr;
      if (n && r.ReadParam(n->Value(), &value) == S_OK) {
        log += Narrow(n->Value()) + "=" + Narrow(value) + ";";
        CoTaskMemFree(value);
      }
      hr = r.NextTag(u"R");
      if (hr != S_OK) break;
    }
    EXPECT_EQ(c.expected, log + "end " + Result(hr));
    // The reader lets go of the pin before the test releases the pin and the filter that owns it.
    r.Detach();
    pin->Release();
    source->Release();
  }
}

// A collection of device monikers with the members the settings readers and writers use.
struct FakeItem {
  // A new item belongs to its creator with a count of 1. A collection that takes it in adds its
  // own reference, so the creator still has to release.
  ULONG refs = 1;
  IMoniker* moniker = nullptr;
  IUnknown* object = nullptr;
  CParamBag* bag = nullptr;
  ULONG AddRef() { return ++refs; }
  ULONG Release() {
    if (--refs) return refs;
    if (moniker) moniker->Release();
    if (object) object->Release();
    delete bag;
    delete this;
    return 0;
  }
  IMoniker* GetMoniker() {
    if (moniker) moniker->AddRef();
    return moniker;
  }
  // Falls back to the moniker when there is no filter, so an item made from a moniker alone still
  // gives the writers an object. The reference added here is the caller's.
  HRESULT GetWrappedObject(IUnknown** out) {
    *out = object ? object : moniker;
    if (!*out) return E_NOINTERFACE;
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) {
    LPOLESTR text = nullptr;
    HRESULT hr = moniker->GetDisplayName(nullptr, nullptr, &text);
    if (FAILED(hr)) return hr;
    *name = SysAllocString(text);
    CoTaskMemFree(text);
    return S_OK;
  }
  // Takes ownership: the bag must come from new, is deleted with the item, and replaces the one
  // set before.
  void SetParamBag(CParamBag* b) {
    delete bag;
    bag = b;
  }
};

struct FakeCollection {
  std::vector<FakeItem*> items;
  LONG selection = -1;
  // The full history rather than the last value, so the test can see that the selection was first
  // cleared to -1 and then set.
  std::vector<LONG> selections;  // every put_Selection
  int removeAlls = 0;
  ~FakeCollection() { RemoveAll(); }
  void Add(IMoniker* m, IUnknown* object = nullptr) {
    auto* item = new FakeItem;
    item->moniker = m;
    m->AddRef();
    item->object = object;
    if (object) object->AddRef();
    items.push_back(item);
  }
  HRESULT get_Count(LONG* n) {
    *n = LONG(items.size());
    return S_OK;
  }
  HRESULT get_Selection(LONG* s) {
    *s = selection;
    return S_OK;
  }
  HRESULT put_Selection(LONG s) {
    selection = s;
    selections.push_back(s);
    return S_OK;
  }
  // Compares parsed monikers and not strings, so equality is what the moniker says it is. Not
  // found is S_OK with an index of -1; callers have to look at the index.
  HRESULT Find(BSTR name, LONG* index) {
    *index = -1;
    IMoniker* m = Parse(name);
    for (size_t i = 0; m && i < items.size(); ++i)
      if (items[i]->moniker->IsEqual(m) == S_OK) {
        *index = LONG(i);
        break;
      }
    if (m) m->Release();
    return S_OK;
  }
  // Returns null outside the range, which also covers a selection of -1. Otherwise the caller gets
  // a reference that it must release.
  FakeItem* GetItemAt(LONG i) {
    if (i < 0 || i >= LONG(items.size())) return nullptr;
    items[i]->AddRef();
    return items[i];
  }
  HRESULT RemoveAll() {
    ++removeAlls;
    for (FakeItem* i : items) i->Release();
    items.clear();
    return S_OK;
  }
  HRESULT CreateItem(IMoniker* m, FakeItem** out) {
    *out = new FakeItem;
    (*out)->moniker = m;
    m->AddRef();
    return S_OK;
  }
  HRESULT InsertItemAt(FakeItem* item, LONG position) {
    // The collection's own reference; the one from CreateItem stays with the caller. The position
    // is not checked and must lie between 0 and the number of items.
    item->AddRef();
    items.insert(items.begin() + position, item);
    return S_OK;
  }
};

TEST_F(SettingsFilters, CollectionsSelectedItemAndChain) {
  IMoniker* monikers[] = {Parse(kH264),
                          Parse(kMpeg4),
                          Parse(kAac)};
  IBaseFilter* filter = Bind(monikers[0]);
  IZMH264Encoder* h264 = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&h264)));
  ASSERT_EQ(S_OK, h264->put_BitRate(555000));
  h264->Release();

  FakeCollection saved;
  saved.Add(monikers[1]);
  saved.Add(monikers[0], filter);
  saved.Add(monikers[2]);
  // Index 1 is the H.264 encoder, the one item here with a live filter behind it.
  saved.selection = 1;
  EXPECT_EQ(S_OK, CanSaveSelectedItem(&saved));
  EXPECT_EQ(S_OK, CanSaveAllItems(&saved));
  EXPECT_EQ(E_POINTER, CanSaveAllItems<FakeCollection>(nullptr));

  CSerializeString s;
  ASSERT_EQ(S_OK, s.SetTextA(nullptr));
  ASSERT_EQ(S_OK, s.WriteStringA("<R version=\"2\">\r\n"));
  // Writes one element, for the selected item. The list below writes one "Processor" element for
  // each of the three items, in their order.
  ASSERT_EQ(S_OK, s.WriteSelectedItem(u"VideoCompressor", &saved));
  ASSERT_EQ(S_OK, s.WriteItemList(u"Processor", &saved));
  ASSERT_EQ(S_OK, s.WriteString(u"</R>\r\n"));
  Bytes text = Image(s);

  FakeCollection compressors, registered, chain;
  for (IMoniker* m : monikers) {
    // The order differs from the saved collection: the H.264 encoder is at 0 here and was at 1
    // there. The selection must therefore be found through the moniker, and a stored index would
    // pick the wrong item.
    compressors.Add(m);
    registered.Add(m);
  }
  chain.Add(monikers[2]);  // replaced by what the text restores
  Reader r(text);
  ASSERT_EQ(S_OK, r.BeginRead(u"R", 2));
  // Lives across the whole loop, so ReadItemList can empty the chain at the first "Processor"
  // element and not again at the next ones, which would leave only the last item.
  BOOL cleared = FALSE;
  HRESULT hr;
  do {
    EXPECT_EQ(E_POINTER, r.ReadSelectedItem<FakeCollection>(u"VideoCompressor", nullptr));
    ASSERT_TRUE(SUCCEEDED(r.ReadSelectedItem(u"VideoCompressor", &compressors)));
    // Both readers see each tag and succeed without effect on elements that are not theirs, so
    // their order within the loop does not depend on the order of the text.
    ASSERT_TRUE(SUCCEEDED(r.ReadItemList(u"Processor", &registered, &chain, &cleared)));
    hr = r.NextTag(u"R");
  } while (hr == S_OK);
  EXPECT_EQ(S_FALSE, hr);
  // The selection was cleared and set again, and the item got the filter's state.
  EXPECT_EQ((std::vector<LONG>{-1, 0}), compressors.selections);
  ASSERT_NE(nullptr, compressors.items[0]->bag);
  EXPECT_TRUE(IsEqualGUID(CLSID_ZMH264Encoder, compressors.items[0]->bag->GetClassID()));
  IBaseFilter* restored = nullptr;
  ASSERT_EQ(S_OK, compressors.items[0]->bag->CreateObject(compressors.items[0]->moniker, IID_IBaseFilter,
                                                         reinterpret_cast<void**>(&restored)));
  ASSERT_EQ(S_OK, restored->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&h264)));
  LONG rate = 0;
  h264->get_BitRate(&rate);
  EXPECT_EQ(555000, rate);
  h264->Release();
  restored->Release();
  // The chain was emptied once and holds the three items in order, each with its own moniker.
  EXPECT_EQ(1, chain.removeAlls);
  ASSERT_EQ(3u, chain.items.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(S_OK, chain.items[i]->moniker->IsEqual(saved.items[i]->moniker));
    // Equal in meaning but not the same pointer: the restored items do not share the moniker
    // objects of the saved collection.
    EXPECT_NE(saved.items[i]->moniker, chain.items[i]->moniker);
    // Holds for the MPEG-4 and AAC items too, although they were saved without a filter behind
    // them.
    EXPECT_NE(nullptr, chain.items[i]->bag);
  }
  // An element naming no item of the collection: E_FAIL.
  Reader unknown(V2(u"<VideoCompressor moniker=\"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\x\">"
                    u"</VideoCompressor>"));
  ASSERT_EQ(S_OK, unknown.BeginRead(u"R", 2));
  FakeCollection empty;
  EXPECT_EQ(E_FAIL, unknown.ReadSelectedItem(u"VideoCompressor", &empty));
  chain.removeAlls = 0;
  filter->Release();
  // Releases the test's own references only. The collections hold theirs until their destructors
  // run at the end of the test.
  for (IMoniker* m : monikers) m->Release();
}

}  // namespace
