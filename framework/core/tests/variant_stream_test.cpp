/*
 * Pins the exact bytes of stored VARIANTs and of stream blocks in archives. A VARIANT is written
 * as a two-byte type, low byte first, followed by its value; the tests compare those bytes with
 * hex tables, rewind the stream and read the value back. Malformed input must fail and leave the
 * target VARIANT as it was. The archive tests store a stream behind an eight-byte length and load
 * it again.
 */
#include "core/variant_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_util.h"
#include "storage/stream_block.h"

using fwtest::FromHex;
using fwtest::ToHex;

namespace {

// Reads the whole stream wherever it stood and leaves it at the end, so a caller that wants to
// read a value next has to rewind first.
std::vector<BYTE> StreamBytes(IStream* s) {
  ULONGLONG size = GetStreamSize(s);
  SeekToBegin(s);
  std::vector<BYTE> out(static_cast<size_t>(size));
  ULONG read = 0;
  if (size) s->Read(out.data(), static_cast<ULONG>(size), &read);
  return out;
}

IStream* StreamOf(const std::vector<BYTE>& bytes) {
  IStream* s = CreateMemoryStream();
  ULONG written = 0;
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // Writing left the position behind the last byte; without the rewind the first read would find
  // no data.
  SeekToBegin(s);
  return s;
}

struct Case {
  VARTYPE vt;
  ULONGLONG data;  // the first bytes of the value
  const char* hex;
};

TEST(VariantStreamTest, FixedSizeTypesGolden) {
  const Case cases[] = {
      {VT_EMPTY, 0, "00 00"},
      {VT_NULL, 0, "01 00"},
      {VT_I1, 0xFE, "10 00 FE"},
      {VT_UI1, 0x7F, "11 00 7F"},
      {VT_I2, 0xFFFE, "02 00 FE FF"},
      {VT_UI2, 0x1234, "12 00 34 12"},
      {VT_BOOL, 0xFFFF, "0B 00 FF FF"},
      {VT_I4, 0x80000001, "03 00 01 00 00 80"},
      {VT_UI4, 0x01020304, "13 00 04 03 02 01"},
      {VT_R4, 0x3FC00000, "04 00 00 00 C0 3F"},
      {VT_INT, 320, "16 00 40 01 00 00"},
      {VT_UINT, 7, "17 00 07 00 00 00"},
      {VT_ERROR, 0x80004005, "0A 00 05 40 00 80"},
      {VT_I8, 0x0102030405060708ull, "14 00 08 07 06 05 04 03 02 01"},
      {VT_UI8, 1, "15 00 01 00 00 00 00 00 00 00"},
      {VT_R8, 0x4004000000000000ull, "05 00 00 00 00 00 00 00 04 40"},
      {VT_CY, 25000, "06 00 A8 61 00 00 00 00 00 00"},
      {VT_DATE, 0x40E5F4C000000000ull, "07 00 00 00 00 00 C0 F4 E5 40"},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    // The value members of the union start at the same address, so the low bytes of data land in
    // whichever member the type uses: 320 is 0x140 and gives 40 01 00 00 in the hex column.
    std::memcpy(&v.bVal, &c.data, 8);
    IStream* s = CreateMemoryStream();
    ASSERT_EQ(ZRWriteVariantToStream(s, v), S_OK) << c.vt;
    std::vector<BYTE> bytes = StreamBytes(s);
    EXPECT_EQ(ToHex(bytes), ToHex(FromHex(c.hex))) << c.vt;
    SeekToBegin(s);
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(ZRReadVariantFromStream(s, &back), S_OK) << c.vt;
    EXPECT_EQ(back.vt, c.vt);
    // Everything after the two type bytes is value: VT_I4 with 6 bytes compares 4, VT_EMPTY with 2
    // compares none.
    EXPECT_EQ(std::memcmp(&back.bVal, &v.bVal, bytes.size() - 2), 0) << c.vt;
    s->Release();
  }
}

// The count after the type is in bytes and includes the two-byte terminator: "Ab" gives 3 × 2 = 6.
// An empty string therefore counts 2 and a null string 0, which lets the reader tell them apart.
TEST(VariantStreamTest, Strings) {
  struct StringCase {
    const char16_t* text;  // null: a null string
    const char* hex;
  } cases[] = {
      {nullptr, "08 00 00 00 00 00"},
      {u"", "08 00 02 00 00 00 00 00"},
      {u"Ab", "08 00 06 00 00 00 41 00 62 00 00 00"},
      {u"é", "08 00 04 00 00 00 E9 00 00 00"},
  };
  for (const StringCase& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = c.text ? SysAllocString(c.text) : nullptr;
    IStream* s = CreateMemoryStream();
    ASSERT_EQ(ZRWriteVariantToStream(s, v), S_OK);
    EXPECT_EQ(ToHex(StreamBytes(s)), ToHex(FromHex(c.hex)));
    SeekToBegin(s);
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(ZRReadVariantFromStream(s, &back), S_OK);
    EXPECT_EQ(back.vt, VT_BSTR);
    // A u16string cannot be built from a null pointer, so the null case compares the pointer
    // itself.
    if (c.text) EXPECT_EQ(std::u16string(back.bstrVal), std::u16string(c.text));
    else EXPECT_EQ(back.bstrVal, nullptr);
    VariantClear(&back);
    VariantClear(&v);
    s->Release();
  }
}

TEST(VariantStreamTest, RefusedAndShortData) {
  const char* bad[] = {
      "",                          // no type
      "16",                        // half a type
      "16 00 01 02",               // VT_INT cut short
      "08 00 01 00 00 00 41",      // byte count 1
      "08 00 01 00 10 00",         // byte count above 1048576
      "08 00 06 00 00 00 41 00",   // fewer characters than counted
      "0E 00 06 00 00 00 78 00 00 00",  // "x" is no VT_DECIMAL
  };
  for (const char* hex : bad) {
    IStream* s = StreamOf(FromHex(hex));
    VARIANT v;
    VariantInit(&v);
    // A known value put in beforehand makes a partial store visible. VT_I4 owns no memory, so
    // nothing has to be cleared afterwards.
    v.vt = VT_I4;
    v.lVal = 9;
    EXPECT_TRUE(FAILED(ZRReadVariantFromStream(s, &v))) << hex;
    EXPECT_EQ(v.vt, VT_I4) << hex;  // left as it was
    EXPECT_EQ(v.lVal, 9) << hex;
    s->Release();
  }
  // The largest accepted string.
  std::vector<BYTE> big = FromHex("08 00 00 00 10 00");
  // The count 00 00 10 00 is 0x100000 = 1048576, the limit itself. The last two bytes become the
  // terminator, which leaves 1048576 / 2 - 1 = 524287 characters.
  big.resize(big.size() + 1048576, 0x41);
  big[big.size() - 1] = 0;
  big[big.size() - 2] = 0;
  IStream* s = StreamOf(big);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(ZRReadVariantFromStream(s, &v), S_OK);
  EXPECT_EQ(SysStringLen(v.bstrVal), 1048576u / 2 - 1);
  VariantClear(&v);
  s->Release();
}

TEST(VariantStreamTest, OddByteCountKeepsATerminator) {
  // Three bytes: one character byte and the terminator's two, the last not zero.
  IStream* s = StreamOf(FromHex("08 00 03 00 00 00 41 42 43"));
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(ZRReadVariantFromStream(s, &v), S_OK);
  // Measured in bytes, because SysStringLen would halve the 1 and report 0.
  EXPECT_EQ(SysStringByteLen(v.bstrVal), 1u);
  VariantClear(&v);
  s->Release();
}

TEST(StreamBlockTest, EmptyStreamIsEightZeroBytes) {
  IStream* empty = CreateMemoryStream();
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    WriteStreamToArchive(ar, empty);
    // Closing flushes the archive's buffer into the file, whose length is checked next.
    ar.Close();
  }
  empty->Release();
  EXPECT_EQ(file.GetLength(), 8u);
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  // A zero length comes back as null, not as an empty stream.
  EXPECT_EQ(ReadStreamFromArchive(ar), nullptr);
}

TEST(StreamBlockTest, RoundTripAndShortData) {
  IStream* s = StreamOf(FromHex("01 02 03"));
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    WriteStreamToArchive(ar, s);
    ar.Close();
  }
  s->Release();
  std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  EXPECT_EQ(ToHex(bytes), "03 00 00 00 00 00 00 00 01 02 03");
  file.SeekToBegin();
  {
    CArchive ar(&file, CArchive::load);
    IStream* back = ReadStreamFromArchive(ar);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ToHex(StreamBytes(back)), "01 02 03");
    back->Release();
  }
  // A length beyond the data: the archive's end of file, after no large allocation.
  CMemFile cut;
  // The length reads 0xFF00000000, low byte first. Its lower 32 bits are zero, so a reader that
  // kept just those would take the block for empty and not throw.
  std::vector<BYTE> damaged = FromHex("00 00 00 00 FF 00 00 00 01 02");
  cut.Write(damaged.data(), static_cast<UINT>(damaged.size()));
  cut.SeekToBegin();
  CArchive ar(&cut, CArchive::load);
  EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>([&] { ReadStreamFromArchive(ar); }));
  ar.Abort();
}

}  // namespace
