// The media type and media sample objects: the native face, the portable byte form (golden
// bytes, damaged sizes), the scripting face through IDispatch by names, and samples of the base
// classes' memory allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/media_sample.h"
#include "media/media_type.h"
#include "collections/filter_enum.h"
#include "media/portable_media_type.h"
#include "server/com_module.h"

namespace {

// Turns hex text into bytes, skipping spaces between pairs. Digits must come in pairs, since two
// characters are consumed per byte: "7D" gives 7 and 13, so 7 << 4 | 13 = 0x7D.
std::vector<BYTE> Hex(const char* text) {
  std::vector<BYTE> out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // Setting bit 0x20 folds upper-case letters to lower case, so 'D' and 'd' both give 13.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    out.push_back(BYTE(nibble(p[0]) << 4 | nibble(p[1])));
    p += 2;
  }
  return out;
}

// A video type (RGB24, fixed-size samples of 57600 bytes, a 4-byte format) in the byte form,
// written out by hand.
const char* const kGoldenVideo =
    "76696473 0000 1000 800000AA00389B71"  // MEDIATYPE_Video
    "7DEB36E4 4F52 CE11 9F530020AF0BA770"  // MEDIASUBTYPE_RGB24
    "01000000 00000000 00E10000"           // fixed size, no temporal compression, 57600
    "809F5805 56C3 CE11 BF0100AA0055595A"  // FORMAT_VideoInfo
    "00000000 04000000"                    // reserved, format size
    "DEADBEEF";

// Fixture with one fresh media type object seen through two interfaces: type_ is the native face
// and disp_ the scripting face. A change made through one is therefore visible through the other,
// which many tests rely on.
class MediaObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED rather than S_OK, because CoInitializeEx answers S_FALSE when the thread is
    // already initialized. That case needs its CoUninitialize as well.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, CzrmmMediaType::CreateObject(IID_IzrmmMediaType, reinterpret_cast<void**>(&type_)));
    ASSERT_EQ(S_OK, type_->QueryInterface(IID_IzrmmMediaTypeDisp, reinterpret_cast<void**>(&disp_)));
  }
  void TearDown() override {
    // The pointers are released by hand because the fixture's members are destroyed after
    // TearDown, and COM objects must be gone before CoUninitialize.
    type_.Release();
    disp_.Release();
    CoUninitialize();
  }

  // Fills the object with the very values written out in kGoldenVideo; change both together. The
  // tests also count on its format being exactly the four bytes DE AD BE EF.
  void MakeVideoType() {
    ASSERT_EQ(S_OK, type_->SetType(&MEDIATYPE_Video));
    ASSERT_EQ(S_OK, type_->SetSubtype(&MEDIASUBTYPE_RGB24));
    ASSERT_EQ(S_OK, type_->SetFixedSize(TRUE));
    ASSERT_EQ(S_OK, type_->SetTemporalCompression(FALSE));
    ASSERT_EQ(S_OK, type_->SetSampleSize(57600));
    ASSERT_EQ(S_OK, type_->SetFormatType(&FORMAT_VideoInfo));
    const BYTE format[] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(S_OK, type_->SetFormat(format, 4));
  }

  // Uses the two-call pattern: a null buffer asks for the size, and the second call fills a buffer
  // of that size. EXPECT is used since gtest's ASSERT macros need a function that returns void.
  std::vector<BYTE> Portable() {
    ULONG size = 0;
    EXPECT_EQ(S_OK, type_->GetPortableMediaType(nullptr, &size));
    std::vector<BYTE> out(size);
    EXPECT_EQ(S_OK, type_->GetPortableMediaType(out.data(), &size));
    return out;
  }

  // The error description the last failing scripting call left.
  static std::u16string LastErrorText() {
    CComPtr<IErrorInfo> info;
    // GetErrorInfo takes the error object off the thread, so a second call without a new failure
    // finds nothing. Tests call SetErrorInfo(0, nullptr) before the failing call so that an older
    // error can't be mistaken for the new one.
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    CComBSTR text;
    info->GetDescription(&text);
    return text ? std::u16string(text) : u"";
  }

  CComPtr<IzrmmMediaType> type_;
  CComPtr<IzrmmMediaTypeDisp> disp_;
};

TEST_F(MediaObjects, NewTypeAndNativeFace) {
  // A new type is not all zeros: it counts as fixed size with samples of 1 byte, while its format
  // is empty and its major type is the null GUID.
  EXPECT_EQ(S_OK, type_->IsFixedSize());
  EXPECT_EQ(S_FALSE, type_->IsTemporalCompressed());
  ULONG n = 0;
  EXPECT_EQ(S_OK, type_->GetSampleSize(&n));
  EXPECT_EQ(1u, n);
  EXPECT_EQ(S_OK, type_->GetFormatSize(&n));
  EXPECT_EQ(0u, n);
  CComBSTR text;
  EXPECT_EQ(S_OK, disp_->get_Type(&text));
  EXPECT_EQ(u"{00000000-0000-0000-0000-000000000000}", std::u16string(text));

  MakeVideoType();
  AM_MEDIA_TYPE* copy = nullptr;
  // The caller owns the returned structure together with its format block; DeleteMediaType frees
  // both.
  ASSERT_EQ(S_OK, type_->GetMediaType(&copy));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, copy->subtype));
  ASSERT_EQ(4u, copy->cbFormat);
  BYTE* inside = nullptr;
  ASSERT_EQ(S_OK, type_->GetFormatPointer(&inside));
  EXPECT_NE(inside, copy->pbFormat);  // a deep copy
  EXPECT_EQ(0, std::memcmp(inside, copy->pbFormat, 4));
  DeleteMediaType(copy);

  // GetFormat copies the smaller count; SetFormatSize keeps the first bytes and zero-fills.
  BYTE two[2] = {};
  // The count is in and out: it goes in as the room in the buffer and comes back as the number of
  // bytes copied. Here 2 of the 4 format bytes are taken.
  n = 2;
  EXPECT_EQ(S_OK, type_->GetFormat(two, &n));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(0xAD, two[1]);
  // Growing from 4 to 6 bytes keeps DE AD BE EF and appends two zeros. The block may move, so the
  // pointer is fetched again.
  EXPECT_EQ(S_OK, type_->SetFormatSize(6));
  ASSERT_EQ(S_OK, type_->GetFormatPointer(&inside));
  EXPECT_EQ(0, std::memcmp(inside, "\xDE\xAD\xBE\xEF\0\0", 6));
  // Size 0 drops the block altogether, and the pointer is then null with S_OK, not an error.
  EXPECT_EQ(S_OK, type_->SetFormatSize(0));
  EXPECT_EQ(S_OK, type_->GetFormatPointer(&inside));
  EXPECT_EQ(nullptr, inside);
  // A null source with a non-zero count is refused, whereas a null media type below is accepted.
  EXPECT_EQ(E_POINTER, type_->SetFormat(nullptr, 3));
  EXPECT_EQ(E_POINTER, type_->GetFormat(nullptr, nullptr));
  EXPECT_EQ(S_OK, type_->SetMediaType(nullptr));

  // Reset brings back the state of a new object, so fixed size is true again and the subtype is
  // the null GUID.
  EXPECT_EQ(S_OK, type_->ResetMediaType());
  EXPECT_EQ(S_OK, type_->IsFixedSize());
  GUID g;
  EXPECT_EQ(S_OK, type_->GetSubtype(&g));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, g));
}

TEST_F(MediaObjects, PortableFormGoldenAndRoundTrip) {
  MakeVideoType();
  // The comparison pins field order and byte order. GUIDs are stored as in little-endian memory,
  // so the major type that reads 73646976 as text starts with 76 69 64 73, and 57600 = 0xE100
  // becomes 00 E1 00 00. The header takes 68 bytes and the format 4, which makes 72.
  EXPECT_EQ(Hex(kGoldenVideo), Portable());

  // Read back into a fresh object: the same type, and the same bytes out again.
  CComPtr<IzrmmMediaType> other;
  ASSERT_EQ(S_OK, CzrmmMediaType::CreateObject(IID_IzrmmMediaType, reinterpret_cast<void**>(&other)));
  std::vector<BYTE> golden = Hex(kGoldenVideo);
  ASSERT_EQ(S_OK, other->SetPortableMediaType(golden.data(), ULONG(golden.size())));
  AM_MEDIA_TYPE *a = nullptr, *b = nullptr;
  ASSERT_EQ(S_OK, type_->GetMediaType(&a));
  ASSERT_EQ(S_OK, other->GetMediaType(&b));
  // Fields are compared one by one, since the two structures hold different format pointers and a
  // comparison of the raw structures would fail.
  EXPECT_TRUE(IsEqualGUID(a->majortype, b->majortype) && IsEqualGUID(a->subtype, b->subtype) &&
              IsEqualGUID(a->formattype, b->formattype));
  EXPECT_EQ(a->lSampleSize, b->lSampleSize);
  EXPECT_EQ(a->bFixedSizeSamples, b->bFixedSizeSamples);
  ASSERT_EQ(a->cbFormat, b->cbFormat);
  EXPECT_EQ(0, std::memcmp(a->pbFormat, b->pbFormat, a->cbFormat));
  DeleteMediaType(a);
  DeleteMediaType(b);

  // A type of an 88-byte format needs 156 bytes; a 100-byte buffer is refused with the need.
  std::vector<BYTE> format(88, 0x5A);
  ASSERT_EQ(S_OK, type_->SetFormat(format.data(), 88));
  BYTE small[100];
  ULONG size = sizeof(small);
  // The needed size is written even though the call fails, so a caller can allocate and retry: 68
  // header bytes + 88 format bytes = 156.
  EXPECT_EQ(E_INVALIDARG, type_->GetPortableMediaType(small, &size));
  EXPECT_EQ(156u, size);
  EXPECT_EQ(E_POINTER, type_->GetPortableMediaType(small, nullptr));
}

// Sizes in the byte form come from outside: every short or overlong form is refused, and a
// refused form leaves the type as it was.
TEST_F(MediaObjects, PortableFormBadSizes) {
  // A filled type is the starting point, so that a refused form that had overwritten even part of
  // it would show up against this snapshot.
  MakeVideoType();
  std::vector<BYTE> before = Portable();
  // Builds an otherwise zero form of the given total length with the format size in little-endian
  // order at offset 64, the last 4 bytes of the 68-byte header. For cb = 10, byte 64 is 0x0A and
  // the next three are 0. The total must be at least 68, or the writes would leave the vector.
  auto WithFormatSize = [](uint32_t cb, size_t total) {
    std::vector<BYTE> bytes(total, 0);
    for (int i = 0; i < 4; ++i) bytes[64 + i] = BYTE(cb >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* label;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"67 bytes", std::vector<BYTE>(67, 0)},
      {"0 bytes", {}},
      {"format size 10 in 70 bytes", WithFormatSize(10, 70)},
      {"format size 1 in 68 bytes", WithFormatSize(1, 68)},
      // 68 + these wrap to 0, 4 and 67 in 32 bits.
      {"format size 2^32-68", WithFormatSize(0xFFFFFFBCu, 68)},
      {"format size 2^32-64", WithFormatSize(0xFFFFFFC0u, 72)},
      {"format size 2^32-1", WithFormatSize(0xFFFFFFFFu, 200)},
  };
  // The last three cases matter for a check done in 32 bits: 68 + 0xFFFFFFC0 wraps to 4, which
  // would seem to fit in 72 bytes although the claimed format is almost 4 GB.
  for (const Case& c : cases) {
    // data() of an empty vector may be null, and a null pointer is a separate case with E_POINTER
    // below. The literal supplies a non-null address so that the length of 0 is what gets tested.
    const BYTE* data = c.bytes.empty() ? reinterpret_cast<const BYTE*>("") : c.bytes.data();
    EXPECT_EQ(E_INVALIDARG, type_->SetPortableMediaType(data, ULONG(c.bytes.size()))) << c.label;
    EXPECT_EQ(before, Portable()) << c.label;

    VARIANT v;
    // The same bytes go through the scripting face as a byte array, which must refuse them with
    // the same code.
    ASSERT_EQ(S_OK, CreateByteArrayVariant(data, ULONG(c.bytes.size()), &v));
    EXPECT_EQ(E_INVALIDARG, disp_->SetPortableType(v)) << c.label;
    VariantClear(&v);
  }
  EXPECT_EQ(E_POINTER, type_->SetPortableMediaType(nullptr, 100));
  // Exactly the header and its format is fine; bytes after it are ignored.
  std::vector<BYTE> exact = WithFormatSize(2, 70);
  // The form is 68 + 2 = 70 bytes long, and the extra 0xEE makes it 71. The format size read back
  // must stay 2.
  exact[68] = 7;
  exact[69] = 9;
  exact.push_back(0xEE);
  ASSERT_EQ(S_OK, type_->SetPortableMediaType(exact.data(), ULONG(exact.size())));
  ULONG cb = 0;
  EXPECT_EQ(S_OK, type_->GetFormatSize(&cb));
  EXPECT_EQ(2u, cb);
  // A format size of 0 frees the format.
  std::vector<BYTE> none = WithFormatSize(0, 68);
  // The type still holds the 2-byte format from the step before, so a size of 0 here shows that
  // the old format was dropped.
  ASSERT_EQ(S_OK, type_->SetPortableMediaType(none.data(), 68));
  EXPECT_EQ(S_OK, type_->GetFormatSize(&cb));
  EXPECT_EQ(0u, cb);
}

TEST_F(MediaObjects, ScriptingFace) {
  MakeVideoType();
  VARIANT_BOOL flag = 0;
  // Scripts may pass any non-zero number as true. The value is normalized: 2 goes in and
  // VARIANT_TRUE, which is -1, comes out.
  EXPECT_EQ(S_OK, disp_->put_FixedSizeSamples(2));
  EXPECT_EQ(S_OK, disp_->get_FixedSizeSamples(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, type_->IsFixedSize());
  EXPECT_EQ(S_OK, disp_->put_TemporalCompression(0));
  EXPECT_EQ(S_FALSE, type_->IsTemporalCompressed());

  CComBSTR text;
  EXPECT_EQ(S_OK, disp_->get_SubType(&text));
  EXPECT_EQ(u"{E436EB7D-524F-11CE-9F53-0020AF0BA770}", std::u16string(text));
  // GUID text is accepted in lower case as well; the getter above returns it in upper case with
  // braces.
  EXPECT_EQ(S_OK, disp_->put_formattype(CComBSTR(u"{05589f81-c356-11ce-bf01-00aa0055595a}")));
  GUID g;
  EXPECT_EQ(S_OK, type_->GetFormatType(&g));
  EXPECT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, g));
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(FAILED(disp_->put_Type(CComBSTR(u"not a guid"))));
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with this prefix.
  EXPECT_EQ(0u, LastErrorText().rfind(u"ZRMM Error: ", 0));
  EXPECT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, g));

  // Format data: a shorter count copies less; VT_EMPTY frees; other types are refused.
  VARIANT bytes;
  const BYTE five[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(S_OK, CreateByteArrayVariant(five, 5, &bytes));
  // The count limits how much of the array is used: 3 of the 5 bytes become the format.
  EXPECT_EQ(S_OK, disp_->SetFormatData(3, bytes));
  LONG size = 0;
  EXPECT_EQ(S_OK, disp_->get_FormatSize(&size));
  EXPECT_EQ(3, size);
  EXPECT_EQ(S_OK, disp_->SetFormatData(-1, bytes));  // taken as unsigned: the whole array
  EXPECT_EQ(S_OK, disp_->get_FormatSize(&size));
  EXPECT_EQ(5, size);
  VariantClear(&bytes);
  VARIANT out;
  // The count works the same way when reading: 2 of the 5 format bytes come back in a new array
  // that the caller must clear.
  EXPECT_EQ(S_OK, disp_->GetFormatData(2, &out));
  ASSERT_EQ(VT_ARRAY | VT_UI1, out.vt);
  EXPECT_EQ(2u, out.parray->rgsabound[0].cElements);
  VariantClear(&out);
  CComVariant str(u"text");
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(E_INVALIDARG, disp_->SetFormatData(5, str));
  EXPECT_FALSE(LastErrorText().empty());
  CComVariant empty;
  EXPECT_EQ(S_OK, disp_->SetFormatData(5, empty));
  EXPECT_EQ(S_OK, disp_->get_FormatSize(&size));
  EXPECT_EQ(0, size);

  CComQIPtr<ISupportErrorInfo> support(disp_.p);
  ASSERT_TRUE(support);
  // Rich error information is announced for the scripting interface alone; callers of the native
  // one have just the HRESULT.
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IzrmmMediaTypeDisp));
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IzrmmMediaType));
}

// What a script reads of the format is its own: it outlives a change of the format and the
// object itself.
TEST_F(MediaObjects, FormatReadOutlivesTheType) {
  MakeVideoType();
  VARIANT view;
  ASSERT_EQ(S_OK, disp_->get_Format(&view));
  ASSERT_EQ(VT_ARRAY | VT_UI1, view.vt);
  std::vector<BYTE> big(4096, 0x11);
  // The format is first replaced by a much larger one, then freed, and finally the object is let
  // go. An array that pointed into the object's own block would not keep the four old bytes
  // through all this.
  ASSERT_EQ(S_OK, type_->SetFormat(big.data(), ULONG(big.size())));
  ASSERT_EQ(S_OK, type_->ResetFormat());
  // Both pointers refer to the same object, so both must go for it to be destroyed. TearDown's
  // later Release on the empty pointers does nothing.
  type_.Release();
  disp_.Release();
  ASSERT_EQ(4u, view.parray->rgsabound[0].cElements);
  EXPECT_EQ(0, std::memcmp(view.parray->pvData, "\xDE\xAD\xBE\xEF", 4));
  EXPECT_EQ(S_OK, VariantClear(&view));
}

// Adds a real allocator and one of its samples to the fixture. raw_ is the native sample and
// sample_ the scripting object that wraps it, so tests write through one and check through the
// other.
class Samples : public MediaObjects {
 protected:
  void SetUp() override {
    MediaObjects::SetUp();
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator(TEXT("samples"), nullptr, &hr);
    ASSERT_EQ(S_OK, hr);
    // The base-class allocator starts with a reference count of zero; this query takes the first
    // reference, which alloc_ then owns.
    ASSERT_EQ(S_OK, allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc_)));
    // The fields are buffer count, buffer size, alignment and prefix: two buffers of 64 bytes,
    // alignment 1, no prefix. The 64 is what the size checks in the tests below expect.
    ALLOCATOR_PROPERTIES want = {2, 64, 1, 0}, got = {};
    ASSERT_EQ(S_OK, alloc_->SetProperties(&want, &got));
    // Memory is allocated on Commit, and GetBuffer fails before it.
    ASSERT_EQ(S_OK, alloc_->Commit());
    ASSERT_EQ(S_OK, alloc_->GetBuffer(&raw_, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, CzrmmMediaSample::CreateObject(IID_IzrmmMediaSampleDisp, reinterpret_cast<void**>(&sample_)));
    CComQIPtr<IzrmmObjectWrapper> wrapper(sample_.p);
    ASSERT_TRUE(wrapper);
    ASSERT_EQ(S_OK, wrapper->SetWrappedObject(raw_));
  }
  void TearDown() override {
    // The wrapper goes before the raw sample because it holds a reference to it. The allocator can
    // free its memory only when its samples are back, and all of this must happen before the base
    // TearDown closes COM.
    sample_.Release();
    raw_.Release();
    // The pointer can already be empty: BufferReadOutlivesTheSample releases the allocator itself.
    if (alloc_) alloc_->Decommit();
    alloc_.Release();
    MediaObjects::TearDown();
  }

  CComPtr<IMemAllocator> alloc_;
  CComPtr<IMediaSample> raw_;
  CComPtr<IzrmmMediaSampleDisp> sample_;
};

TEST_F(Samples, DataTimesAndFlags) {
  LONG n = 0;
  EXPECT_EQ(S_OK, sample_->get_BufferSize(&n));
  EXPECT_EQ(64, n);

  std::vector<BYTE> hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = BYTE(i);
  VARIANT data;
  ASSERT_EQ(S_OK, CreateByteArrayVariant(hundred.data(), 100, &data));
  // 100 bytes are offered to a 64-byte buffer: the call succeeds, copies what fits and sets the
  // length to 64.
  EXPECT_EQ(S_OK, sample_->SetData(100, data));
  EXPECT_EQ(64, raw_->GetActualDataLength());
  EXPECT_EQ(S_OK, sample_->SetData(10, data));
  EXPECT_EQ(10, raw_->GetActualDataLength());
  VariantClear(&data);
  BYTE* buffer = nullptr;
  ASSERT_EQ(S_OK, raw_->GetPointer(&buffer));
  // The second SetData wrote 10 bytes and shortened the length, but left the rest of the buffer
  // alone, so byte 63 still holds 63 from the first call.
  EXPECT_EQ(63, buffer[63]);

  VARIANT out;
  // A negative count is not clipped like 1000 below but fails. The result is still set to
  // VT_EMPTY, although out was not initialized before the call.
  EXPECT_EQ(E_OUTOFMEMORY, sample_->GetData(-1, &out));
  EXPECT_EQ(VT_EMPTY, out.vt);
  ASSERT_EQ(S_OK, sample_->GetData(1000, &out));  // at most the buffer
  EXPECT_EQ(64u, out.parray->rgsabound[0].cElements);
  VariantClear(&out);
  CComVariant str(u"x");
  EXPECT_EQ(E_INVALIDARG, sample_->SetData(1, str));

  // Each time is passed as a high and a low 32-bit half, start first. In units of 100 ns these are
  // 1 s and 2 s.
  EXPECT_EQ(S_OK, sample_->SetTime(0, 10000000, 0, 20000000));
  REFERENCE_TIME start = 0, stop = 0;
  ASSERT_EQ(S_OK, raw_->GetTime(&start, &stop));
  EXPECT_EQ(10000000, start);
  EXPECT_EQ(20000000, stop);
  // The low half is unsigned; the high half carries the sign.
  EXPECT_EQ(S_OK, sample_->SetTime(1, -1, -1, -2));
  ASSERT_EQ(S_OK, raw_->GetTime(&start, &stop));
  // High 1 and low -1 give 1 << 32 | 0xFFFFFFFF = 0x1FFFFFFFF. High -1 and low -2 give
  // 0xFFFFFFFFFFFFFFFE, which is -2. Sign-extending the low half would have turned the first into
  // -1.
  EXPECT_EQ(0x1FFFFFFFFLL, start);
  EXPECT_EQ(-2, stop);
  LONG h1 = 0, l1 = 0, h2 = 0, l2 = 0;
  EXPECT_EQ(S_OK, sample_->GetTime(&h1, &l1, &h2, &l2));
  EXPECT_EQ(1, h1);
  EXPECT_EQ(-1, l1);
  EXPECT_EQ(-1, h2);
  EXPECT_EQ(-2, l2);
  EXPECT_EQ(E_POINTER, sample_->GetTime(&h1, nullptr, &h2, &l2));
  EXPECT_EQ(S_OK, sample_->ResetTime());
  // A sample without times makes the getter fail; it doesn't report zeros.
  EXPECT_TRUE(FAILED(sample_->GetTime(&h1, &l1, &h2, &l2)));
  EXPECT_EQ(S_OK, sample_->SetMediaTime(0, 5, 0, 6));
  LONGLONG m1 = 0, m2 = 0;
  ASSERT_EQ(S_OK, raw_->GetMediaTime(&m1, &m2));
  EXPECT_EQ(5, m1);
  EXPECT_EQ(6, m2);
  EXPECT_EQ(S_OK, sample_->ResetMediaTime());
  EXPECT_TRUE(FAILED(raw_->GetMediaTime(&m1, &m2)));

  // Pairs each scripting setter with the native query for the same flag, so that one loop checks
  // all three. A new flag needs just another row.
  struct Flag {
    HRESULT (IzrmmMediaSampleDisp::*put)(VARIANT_BOOL);
    HRESULT (IMediaSample::*is)();
  } flags[] = {{&IzrmmMediaSampleDisp::put_SyncPoint, &IMediaSample::IsSyncPoint},
               {&IzrmmMediaSampleDisp::put_Preroll, &IMediaSample::IsPreroll},
               {&IzrmmMediaSampleDisp::put_Discontinuity, &IMediaSample::IsDiscontinuity}};
  for (const Flag& f : flags) {
    EXPECT_EQ(S_OK, (sample_.p->*f.put)(2));  // any non-zero low half is true
    EXPECT_EQ(S_OK, (raw_.p->*f.is)());
    EXPECT_EQ(S_OK, (sample_.p->*f.put)(VARIANT_FALSE));
    EXPECT_EQ(S_FALSE, (raw_.p->*f.is)());
  }
  VARIANT_BOOL on = 0;
  // The other direction: a flag set on the native sample shows through the wrapper.
  raw_->SetSyncPoint(TRUE);
  EXPECT_EQ(S_OK, sample_->get_SyncPoint(&on));
  EXPECT_EQ(VARIANT_TRUE, on);
}

TEST_F(Samples, MediaTypeAndWrapper) {
  CComPtr<IzrmmMediaTypeDisp> none;
  // A sample that carries no type of its own is a success with a null object, so scripts must test
  // the object.
  EXPECT_EQ(S_OK, sample_->GetMediaType(&none));
  EXPECT_EQ(nullptr, none.p);

  MakeVideoType();
  EXPECT_EQ(S_OK, sample_->SetMediaType(disp_));
  AM_MEDIA_TYPE* carried = nullptr;
  ASSERT_EQ(S_OK, raw_->GetMediaType(&carried));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, carried->subtype));
  DeleteMediaType(carried);
  CComPtr<IzrmmMediaTypeDisp> back;
  ASSERT_EQ(S_OK, sample_->GetMediaType(&back));
  ASSERT_TRUE(back);
  CComBSTR text;
  EXPECT_EQ(S_OK, back->get_SubType(&text));
  EXPECT_EQ(u"{E436EB7D-524F-11CE-9F53-0020AF0BA770}", std::u16string(text));
  // Null removes the type from the sample; the native getter then answers S_FALSE and there is
  // nothing to free.
  EXPECT_EQ(S_OK, sample_->SetMediaType(nullptr));
  EXPECT_EQ(S_FALSE, raw_->GetMediaType(&carried));

  CComQIPtr<IzrmmObjectWrapper> wrapper(sample_.p);
  CComPtr<IUnknown> inner;
  ASSERT_EQ(S_OK, wrapper->GetWrappedObject(&inner));
  // Compares COM identity, since the IUnknown pointer returned and raw_ may differ in value for
  // the same object.
  EXPECT_TRUE(raw_.IsEqualObject(inner));
  EXPECT_EQ(E_NOINTERFACE, wrapper->SetWrappedObject(disp_));  // not a sample: nothing changes
  // Null detaches the sample. From here on calls that need it fail with E_NOINTERFACE and, as
  // checked below, leave an error description.
  EXPECT_EQ(S_OK, wrapper->SetWrappedObject(nullptr));
  // CComPtr's address operator expects an empty pointer, so the old reference is dropped before
  // the reuse.
  inner.Release();
  EXPECT_EQ(E_NOINTERFACE, wrapper->GetWrappedObject(&inner));
  LONG n = 0;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(E_NOINTERFACE, sample_->get_BufferSize(&n));
  EXPECT_FALSE(LastErrorText().empty());
  VARIANT v;
  EXPECT_EQ(E_NOINTERFACE, sample_->get_Buffer(&v));
}

// The buffer a script reads is a copy: it stays valid after the sample went back to its
// allocator and the allocator freed its memory.
TEST_F(Samples, BufferReadOutlivesTheSample) {
  BYTE* buffer = nullptr;
  ASSERT_EQ(S_OK, raw_->GetPointer(&buffer));
  // Gives each byte its own value, 0xC0 up to 0xFF, so that a shifted or partial copy would be
  // noticed.
  for (int i = 0; i < 64; ++i) buffer[i] = BYTE(0xC0 + i);
  VARIANT view;
  ASSERT_EQ(S_OK, sample_->get_Buffer(&view));
  ASSERT_EQ(VT_ARRAY | VT_UI1, view.vt);
  // The order matters: with wrapper and raw pointer gone the sample is back in its allocator, and
  // Decommit can then really free the buffer while the array is still held.
  sample_.Release();
  raw_.Release();
  alloc_->Decommit();
  alloc_.Release();
  ASSERT_EQ(64u, view.parray->rgsabound[0].cElements);
  const BYTE* bytes = static_cast<const BYTE*>(view.parray->pvData);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(BYTE(0xC0 + i), bytes[i]);
  EXPECT_EQ(S_OK, VariantClear(&view));
}

// A script's view: every call by name through IDispatch, arguments as VARIANTs.
class Script {
 public:
  // The pointer is borrowed without a reference; whoever creates a Script must keep the object
  // alive as long as it is used.
  explicit Script(IDispatch* d) : d_(d) {}
  DISPID Id(const char16_t* name) {
    LPOLESTR n = const_cast<LPOLESTR>(name);
    DISPID id = DISPID_UNKNOWN;
    // The failure message shows the first three characters of the name, so names passed here must
    // have at least three.
    EXPECT_EQ(S_OK, d_->GetIDsOfNames(IID_NULL, &n, 1, 0, &id)) << std::string(name, name + 3);
    return id;
  }
  // args in the order a script writes them.
  HRESULT Call(const char16_t* name, WORD kind, std::vector<VARIANT> args, VARIANT* result = nullptr) {
    // IDispatch expects arguments last to first, so SetTime(a, b, c, d) is sent as d, c, b, a. The
    // copies are shallow: strings, arrays and objects still belong to the caller, and nothing is
    // cleared here.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its value argument DISPID_PROPERTYPUT; gets and method calls pass
    // no named argument.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp = {reversed.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                     kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    // Overwrites the result without freeing it. A variant that is used again must be cleared by
    // the caller first, which is why the test below calls got.Clear() between calls.
    if (result) VariantInit(result);
    return d_->Invoke(Id(name), IID_NULL, 0, kind, &dp, result, nullptr, nullptr);
  }

 private:
  IDispatch* d_;
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

TEST_F(Samples, DrivenByNames) {
  CComQIPtr<IDispatch> typeDisp(disp_.p);
  Script type(typeDisp);
  CComVariant video(u"{73646976-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(S_OK, type.Call(u"Type", DISPATCH_PROPERTYPUT, {video}));
  EXPECT_EQ(S_OK, type.Call(u"SampleSize", DISPATCH_PROPERTYPUT, {I4(57600)}));
  EXPECT_EQ(S_OK, type.Call(u"FixedSizeSamples", DISPATCH_PROPERTYPUT, {I4(2)}));
  CComVariant got;
  EXPECT_EQ(S_OK, type.Call(u"FixedSizeSamples", DISPATCH_PROPERTYGET, {}, &got));
  EXPECT_EQ(VT_BOOL, got.vt);
  EXPECT_EQ(VARIANT_TRUE, got.boolVal);
  got.Clear();
  EXPECT_EQ(S_OK, type.Call(u"Type", DISPATCH_PROPERTYGET, {}, &got));
  EXPECT_EQ(u"{73646976-0000-0010-8000-00AA00389B71}", std::u16string(got.bstrVal));

  // A portable type read by one object and set into another, all by name.
  CComVariant portable;
  ASSERT_EQ(S_OK, type.Call(u"GetPortableType", DISPATCH_METHOD, {}, &portable));
  ASSERT_EQ(VT_ARRAY | VT_UI1, portable.vt);
  // No format has been set, so the portable form is just the 68-byte header.
  EXPECT_EQ(68u, portable.parray->rgsabound[0].cElements);
  CComPtr<IDispatch> second;
  ASSERT_EQ(S_OK, CzrmmMediaType::CreateObject(IID_IDispatch, reinterpret_cast<void**>(&second)));
  Script other(second);
  EXPECT_EQ(S_OK, other.Call(u"SetPortableType", DISPATCH_METHOD, {portable}));
  got.Clear();
  EXPECT_EQ(S_OK, other.Call(u"SampleSize", DISPATCH_PROPERTYGET, {}, &got));
  EXPECT_EQ(57600, got.lVal);
  // Any byte array will do as format data; here the first 2 bytes of the 68-byte portable form are
  // taken.
  EXPECT_EQ(S_OK, other.Call(u"SetFormatData", DISPATCH_METHOD, {I4(2), portable}));
  got.Clear();
  EXPECT_EQ(S_OK, other.Call(u"FormatSize", DISPATCH_PROPERTYGET, {}, &got));
  EXPECT_EQ(2, got.lVal);
  got.Clear();
  EXPECT_EQ(S_OK, other.Call(u"Format", DISPATCH_PROPERTYGET, {}, &got));
  EXPECT_EQ(2u, got.parray->rgsabound[0].cElements);
  CComVariant text(u"x");
  EXPECT_EQ(E_INVALIDARG, other.Call(u"SetPortableType", DISPATCH_METHOD, {text}));

  // The sample: its type set from the object, times through by-reference arguments.
  CComQIPtr<IDispatch> sampleDisp(sample_.p);
  Script sample(sampleDisp);
  // Wraps the object as VT_DISPATCH, the way a script passes one; the sample must find the media
  // type interface from it.
  CComVariant object(second.p);
  EXPECT_EQ(S_OK, sample.Call(u"SetMediaType", DISPATCH_METHOD, {object}));
  AM_MEDIA_TYPE* carried = nullptr;
  ASSERT_EQ(S_OK, raw_->GetMediaType(&carried));
  EXPECT_EQ(57600u, carried->lSampleSize);
  DeleteMediaType(carried);
  EXPECT_EQ(S_OK, sample.Call(u"SetTime", DISPATCH_METHOD, {I4(0), I4(10000000), I4(0), I4(20000000)}));
  // Starting from 7 shows that the zeros for the high halves were really written by the call.
  LONG halves[4] = {7, 7, 7, 7};
  std::vector<VARIANT> refs(4);
  for (int i = 0; i < 4; ++i) {
    VariantInit(&refs[size_t(i)]);
    // Out parameters travel as references to the caller's LONGs. Call reverses the variants, but
    // each keeps its pointer, so halves[0] still receives the first argument, the high half of the
    // start.
    refs[size_t(i)].vt = VT_I4 | VT_BYREF;
    refs[size_t(i)].plVal = &halves[i];
  }
  EXPECT_EQ(S_OK, sample.Call(u"GetTime", DISPATCH_METHOD, refs));
  EXPECT_EQ(0, halves[0]);
  EXPECT_EQ(10000000, halves[1]);
  EXPECT_EQ(0, halves[2]);
  EXPECT_EQ(20000000, halves[3]);
  got.Clear();
  EXPECT_EQ(S_OK, sample.Call(u"GetMediaType", DISPATCH_METHOD, {}, &got));
  // The method's out parameter becomes the result of the call, here an object that a script can go
  // on using.
  EXPECT_EQ(VT_DISPATCH, got.vt);
  got.Clear();
  EXPECT_EQ(S_OK, sample.Call(u"Buffer", DISPATCH_PROPERTYGET, {}, &got));
  EXPECT_EQ(64u, got.parray->rgsabound[0].cElements);
}

// The library's type library holds the three classes and their dual interfaces, each class
// with its dual interface as default.
TEST(TypeLibrary, ClassesAndInterfaces) {
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(S_OK, zr::typeinfo::CreateTypeLib(&zrmm::TypeLibrary(), &lib));
  struct Entry {
    const GUID* clsid;
    const GUID* iid;
    const char16_t* name;
    UINT members;  // property accessors and methods
  } entries[] = {
      {&CLSID_zrmmMediaType, &IID_IzrmmMediaTypeDisp, u"IzrmmMediaTypeDisp", 21},
      {&CLSID_zrmmMediaSample, &IID_IzrmmMediaSampleDisp, u"IzrmmMediaSampleDisp", 20},
      {&CLSID_zrmmFilterEnum, &IID_IzrmmFilterEnum, u"IzrmmFilterEnum", 4},
  };
  for (const Entry& e : entries) {
    CComPtr<ITypeInfo> coclass, dual, viaClass;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*e.clsid, &coclass));
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*e.iid, &dual));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attr));
    EXPECT_EQ(TKIND_COCLASS, attr->typekind);
    coclass->ReleaseTypeAttr(attr);
    HREFTYPE ref = 0;
    // Entry 0 is the first interface the class lists. Its reference is resolved to a type
    // description whose GUID must be that of the dual interface.
    ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(0, &ref));
    ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, &viaClass));
    ASSERT_EQ(S_OK, viaClass->GetTypeAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(*e.iid, attr->guid));
    viaClass->ReleaseTypeAttr(attr);
    ASSERT_EQ(S_OK, dual->GetTypeAttr(&attr));
    // A dual interface looked up by its GUID is described as a dispatch interface.
    EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
    // Readable and writable properties count twice, once for get and once for put. Adding a member
    // to an interface means changing the number in the table.
    EXPECT_EQ(e.members, attr->cFuncs) << std::string(e.name, e.name + 8);
    dual->ReleaseTypeAttr(attr);
    CComBSTR name;
    ASSERT_EQ(S_OK, dual->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::u16string(e.name), std::u16string(name));
  }
}

}  // namespace
