// The settings persistence: memory image bytes, each storage place, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zr_persist.h"
#include "zr_test.h"

namespace {

// A text, a 32-bit value, and optionally a double, a bool and a binary block.
struct Fields final : IZRSerializable {
  // Room for 7 characters and the terminating zero. In the memory image the text takes a 4-byte
  // count and its characters without the zero, so the default fields make 4 + 2 + 4 = 10 bytes.
  char text[8] = "ab";
  LONG value = 5;
  // Adds the double and the bool to the exchange. Storing and loading objects must agree on this,
  // as the memory image holds no field names.
  bool more = false;
  double rate = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  std::vector<uint8_t> blob;
  HRESULT failStoreWith = S_OK;

  HRESULT Serialize(CZRArchive& ar) override {
    HRESULT hr = ar.ExchangeText("Text", text, sizeof text);
    if (SUCCEEDED(hr)) hr = ar.Exchange("Value", value);
    if (SUCCEEDED(hr) && more) hr = ar.Exchange("Rate", rate);
    if (SUCCEEDED(hr) && more) hr = ar.Exchange("Flag", flag);
    if (SUCCEEDED(hr) && !blob.empty()) hr = ar.ExchangeBinary("Blob", blob.data(), DWORD(blob.size()));
    // Fails only after all fields were stored, so the tests see whether the result of Serialize
    // itself is passed on, not just that of a single field.
    if (SUCCEEDED(hr) && ar.IsStoring() && FAILED(failStoreWith)) return failStoreWith;
    return hr;
  }
};

// Serializes twice, once to count the bytes and once to write them, so the fields must not change
// in between.
std::vector<uint8_t> Image(Fields& f) {
  CZRPersistenceImpl p;
  std::vector<uint8_t> bytes(size_t(p.GetImageSize(&f)));
  EXPECT_EQ(p.SaveToMemory(bytes.data(), &f), S_OK);
  return bytes;
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps line feeds and byte counts exactly as they are on disk.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Persist, MemoryImageIsCountedTextThenValue) {
  Fields f;
  EXPECT_EQ(Image(f), (std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b', 5, 0, 0, 0}));
  CZRPersistenceImpl p;
  EXPECT_EQ(p.GetImageSize(&f), 10u);
  EXPECT_EQ(p.SaveToMemory(nullptr, &f), E_INVALIDARG);
}

TEST(Persist, MemoryImageLoadsBack) {
  const uint8_t image[] = {0, 0, 0, 0, 7, 0, 0, 0, 3, 0};
  Fields f;
  CZRPersistenceImpl p;
  // The current image is 10 bytes; an empty text and 7 use only 8 of them.
  EXPECT_EQ(p.LoadFromMemory(image, &f), E_FAIL);
  Fields g;
  std::strcpy(g.text, "");
  // LoadFromMemory is given no length, so the image has to use exactly as many bytes as the
  // target's own current image. With no characters in g.text that is 4 + 0 + 4 = 8.
  const uint8_t exact[] = {0, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(p.LoadFromMemory(exact, &g), S_OK);
  EXPECT_STREQ(g.text, "");
  EXPECT_EQ(g.value, 7);
  EXPECT_EQ(p.LoadFromMemory(nullptr, &g), E_INVALIDARG);
}

TEST(Persist, TextCountBeyondTheFieldIsRefused) {
  // Image count 8 for a text field of 8 bytes: no room for the terminating zero.
  Fields f;
  std::strcpy(f.text, "abcdefg");
  std::vector<uint8_t> image = Image(f);
  // 4 + 7 + 4 bytes. g gets the same text below, so its image size agrees and only the altered
  // count can cause the refusal.
  ASSERT_EQ(image.size(), 15u);
  image[0] = 8;
  Fields g;
  std::strcpy(g.text, "abcdefg");
  CZRPersistenceImpl p;
  EXPECT_EQ(p.LoadFromMemory(image.data(), &g), E_FAIL);
  // A count far past the image.
  image[0] = 0xFF;
  image[3] = 0x7F;
  EXPECT_EQ(p.LoadFromMemory(image.data(), &g), E_FAIL);
  EXPECT_STREQ(g.text, "abcdefg");
}

TEST(Persist, StoreFailureOfSerializeIsReported) {
  Fields f;
  f.failStoreWith = E_NOTIMPL;
  CZRPersistenceImpl p;
  // Larger than the 10-byte image, so the failure cannot be for lack of room.
  uint8_t buf[16];
  // The size call has no way to return an error code, so a failing Serialize shows as 0.
  EXPECT_EQ(p.GetImageSize(&f), 0u);
  EXPECT_EQ(p.SaveToMemory(buf, &f), E_NOTIMPL);
  zrtest::TempDir dir;
  std::u16string wide;
  for (char c : dir.file("s.bin")) wide.push_back(char16_t(c));
  EXPECT_EQ(p.SaveToFile(wide.c_str(), &f), E_NOTIMPL);
  zrtest::RegistryScope reg;
  EXPECT_EQ(p.SaveToRegistryValue(HKEY_CURRENT_USER, "Software\\T", "Image", &f), E_NOTIMPL);
}

TEST(Persist, BinaryFileRoundTripAndOtherSize) {
  zrtest::TempDir dir;
  std::u16string wide;
  for (char c : dir.file("s.bin")) wide.push_back(char16_t(c));
  Fields f;
  f.blob.assign(1490, 0x5A);  // a 1500-byte image: read in steps of 1024 and 476
  f.value = 9;
  CZRPersistenceImpl p;
  ASSERT_EQ(p.SaveToFile(wide.c_str(), &f), S_OK);
  EXPECT_EQ(ReadAll(dir.file("s.bin")).size(), 1500u);
  Fields g;
  // A binary field is loaded into storage of fixed size, so the blob must have its full length
  // before the load.
  g.blob.assign(1490, 0);
  g.value = 0;
  ASSERT_EQ(p.LoadFromFile(wide.c_str(), &g), S_OK);
  EXPECT_EQ(g.value, 9);
  EXPECT_EQ(g.blob, f.blob);
  // An image of another size is not this filter's.
  WriteAll(dir.file("s.bin"), ReadAll(dir.file("s.bin")) + "x");
  // A marker that shows the refused 1501-byte file changed nothing.
  g.value = 1;
  EXPECT_EQ(p.LoadFromFile(wide.c_str(), &g), E_FAIL);
  EXPECT_EQ(g.value, 1);
}

TEST(Persist, RegistryValueOfAnotherSizeIsRefused) {
  zrtest::RegistryScope reg;
  Fields f;
  f.value = 42;
  CZRPersistenceImpl p;
  ASSERT_EQ(p.SaveToRegistryValue(HKEY_CURRENT_USER, "Software\\T", "Image", &f), S_OK);
  Fields g;
  g.value = 1;
  ASSERT_EQ(p.LoadFromRegistryValue(HKEY_CURRENT_USER, "Software\\T", "Image", &g), S_OK);
  EXPECT_EQ(g.value, 42);
  // 11 bytes against the 10 that the target expects. The extra one must lead to a refusal, not be
  // ignored.
  std::vector<uint8_t> longer = Image(f);
  longer.push_back(0);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, "Image", 0, REG_BINARY, longer.data(), DWORD(longer.size()));
  RegCloseKey(k);
  g.value = 1;
  EXPECT_EQ(p.LoadFromRegistryValue(HKEY_CURRENT_USER, "Software\\T", "Image", &g), E_FAIL);
  EXPECT_EQ(g.value, 1);
}

TEST(Persist, RegistryKeyOneValuePerField) {
  zrtest::RegistryScope reg;
  Fields f;
  f.more = true;
  f.rate = 29.97;
  f.flag = VARIANT_TRUE;
  f.blob = {1, 2, 3};
  CZRPersistenceImpl p;
  ASSERT_EQ(p.SaveToRegistry(HKEY_CURRENT_USER, "Software\\T\\Key", &f), S_OK);
  // The optional fields and the blob size are prepared as in f, while the values differ, so each
  // match below proves a read.
  Fields g;
  g.more = true;
  g.blob = {0, 0, 0};
  std::strcpy(g.text, "zz");
  ASSERT_EQ(p.LoadFromRegistry(HKEY_CURRENT_USER, "Software\\T\\Key", &g), S_OK);
  EXPECT_STREQ(g.text, "ab");
  EXPECT_EQ(g.value, 5);
  EXPECT_DOUBLE_EQ(g.rate, 29.97);
  EXPECT_EQ(g.flag, VARIANT_TRUE);
  EXPECT_EQ(g.blob, f.blob);
  // A binary value longer than the field is refused.
  Fields h;
  // more stays false, so Rate and Flag are not asked for; the load fails on the 3 stored bytes of
  // Blob, which do not fit in 2.
  h.blob = {0, 0};
  EXPECT_EQ(p.LoadFromRegistry(HKEY_CURRENT_USER, "Software\\T\\Key", &h), E_FAIL);
}

TEST(Persist, IniSectionIsReplacedAndMissingKeys) {
  zrtest::TempDir dir;
  std::string ini = dir.file("s.ini");
  // Foreign belongs to no field and must vanish, because saving replaces the whole section. The
  // section Other must survive.
  WriteAll(ini, "[Flt]\nForeign=1\n[Other]\nKeep=2\n");
  Fields f;
  f.more = true;
  f.rate = 2.5;
  CZRPersistenceImpl p;
  ASSERT_EQ(p.SaveToIniFile(ini.c_str(), "Flt", &f), S_OK);
  char buf[64];
  EXPECT_EQ(GetPrivateProfileStringA("Flt", "Foreign", "", buf, sizeof buf, ini.c_str()), 0u);
  EXPECT_GT(GetPrivateProfileStringA("Other", "Keep", "", buf, sizeof buf, ini.c_str()), 0u);
  Fields g;
  g.more = true;
  ASSERT_EQ(p.LoadFromIniFile(ini.c_str(), "Flt", &g), S_OK);
  EXPECT_EQ(g.value, 5);
  EXPECT_DOUBLE_EQ(g.rate, 2.5);
  // Missing: a typed value fails, a text reads empty.
  WriteAll(ini, "[Flt]\nValue=3\n");
  // Its text starts as "ab", so reading it empty shows that a missing key clears the field instead
  // of keeping the old text.
  Fields h;
  EXPECT_EQ(p.LoadFromIniFile(ini.c_str(), "Flt", &h), S_OK);
  EXPECT_STREQ(h.text, "");
  EXPECT_EQ(h.value, 3);
  // Now Value is the missing key. A number has no empty form, so the load fails.
  WriteAll(ini, "[Flt]\nText=x\n");
  EXPECT_EQ(p.LoadFromIniFile(ini.c_str(), "Flt", &h), E_FAIL);
  // A text longer than its field.
  WriteAll(ini, "[Flt]\nText=abcdefghij\nValue=3\n");
  EXPECT_EQ(p.LoadFromIniFile(ini.c_str(), "Flt", &h), E_FAIL);
  // Binary fields have no INI form.
  Fields b;
  b.blob = {1};
  EXPECT_EQ(p.SaveToIniFile(ini.c_str(), "Flt", &b), E_NOTIMPL);
  EXPECT_EQ(p.LoadFromIniFile(ini.c_str(), "Flt", &b), E_NOTIMPL);
}

TEST(Persist, XmlFileForm) {
  zrtest::TempDir dir;
  std::string xml = dir.file("a/b/s.xml");  // the folder chain is made
  Fields f;
  f.blob.resize(100);
  // The multiplication wraps at 256, which spreads the bytes over low and high values, zero
  // included.
  for (size_t i = 0; i < f.blob.size(); ++i) f.blob[i] = uint8_t(i * 7);
  CZRPersistenceImpl p;
  ASSERT_EQ(p.SaveToXMLFile(xml.c_str(), "My Filter", &f), S_OK);
  std::string text = ReadAll(xml);
  EXPECT_NE(text.find("title=\"My Filter\""), std::string::npos);
  EXPECT_NE(text.find("<PARAMETERS>"), std::string::npos);
  size_t open = text.find("<Blob>"), close = text.find("</Blob>");
  ASSERT_NE(open, std::string::npos);
  // 6 is the length of "<Blob>". The 100 bytes make 34 groups of 4 characters, the last one
  // padded, which gives the 136 counted below.
  std::string b64 = text.substr(open + 6, close - open - 6);
  ASSERT_EQ(b64.size(), 137u);  // 136 characters, one line feed after the 72nd
  EXPECT_EQ(b64[72], '\n');
  Fields g;
  g.blob.assign(100, 0);
  ASSERT_EQ(p.LoadFromXMLFile(xml.c_str(), "", &g), S_OK);
  EXPECT_EQ(g.blob, f.blob);
  // Keys match without regard to case.
  WriteAll(xml, "<?xml version='1.0'?><doc title='x'><PARAMETERS><TEXT>q</TEXT><vALUE>8</vALUE></PARAMETERS></doc>");
  Fields h;
  ASSERT_EQ(p.LoadFromXMLFile(xml.c_str(), "", &h), S_OK);
  EXPECT_STREQ(h.text, "q");
  EXPECT_EQ(h.value, 8);
  // A title that breaks the template: the first field fails, no file.
  std::string bad = dir.file("bad.xml");
  EXPECT_EQ(p.SaveToXMLFile(bad.c_str(), "it's", &f), E_FAIL);
  EXPECT_EQ(p.SaveToXMLFile(bad.c_str(), "a&b", &f), E_FAIL);
  // The failed saves must not leave an empty or partial file behind.
  EXPECT_FALSE(std::ifstream(bad).good());
}

TEST(Persist, Base64) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    CZRBase64Encoder e;
    std::string t;
    // Encode turns full groups of 3 bytes into text; Finish writes the 1 or 2 bytes left over with
    // their padding. Without it "f" would give nothing instead of "Zg==".
    e.Encode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), t);
    e.Finish(t);
    EXPECT_EQ(t, c.out) << c.in;
    uint8_t back[16];
    ptrdiff_t n = CZRBase64Encoder::Decode(t.data(), t.size(), back, sizeof back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size_t(n)), c.in);
  }
  // 54 bytes end on a line feed; a short destination is refused.
  std::vector<uint8_t> bytes(54, 1);
  CZRBase64Encoder e;
  std::string t;
  e.Encode(bytes.data(), bytes.size(), t);
  e.Finish(t);
  // 54 bytes make 18 groups, or 72 characters, and a full line gets its line feed even when no
  // data follows.
  EXPECT_EQ(t.size(), 73u);
  EXPECT_EQ(t.back(), '\n');
  uint8_t small[10];
  // The 54 decoded bytes do not fit in 10. The result is -1 rather than a partial count.
  EXPECT_EQ(CZRBase64Encoder::Decode(t.data(), t.size(), small, sizeof small), -1);
  // Wide text goes through the ANSI code page.
  CZRBase64Encoder w;
  std::string wt;
  w.EncodeWide(u"fo", 2, wt);
  w.Finish(wt);
  EXPECT_EQ(wt, "Zm8=");
  uint8_t back[4];
  // Returns the number of bytes decoded, 2, not the size of the 4-byte buffer.
  EXPECT_EQ(CZRBase64Encoder::DecodeWide(u"Zm8=", 4, back, sizeof back), 2);
  EXPECT_EQ(back[1], 'o');
}

}  // namespace
