// Video frames as pictures: descriptions and strides of every input format, pictures taken from
// a running graph of the virtual camera (BMP files read back by ffmpeg, JPEG stills decoded with
// libjpeg), the thumbnail frame, and media types and samples that do not add up.
#include <gtest/gtest.h>

#include <dshow.h>
// The platform's INT32 is the 32-bit int; keep libjpeg from declaring its own.
#define XMD_H
#include <jpeglib.h>
#include <qedit.h>
#include <uuids.h>
#include <zr_sysfilters.h>
#include <zr_virtualcapture.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/frame_capture.h"
#include "filters/yuv_to_rgb.h"
#include "zr_picture.h"
#include "zr_test.h"

namespace {

// Packs the first character into the lowest byte, so FourCC("IYU2") gives Data1 = 0x32555949,
// followed by the fixed tail that video subtypes share. The cast to BYTE comes before the
// widening, so a negative char cannot spread sign bits into the other characters. The argument
// must hold at least four characters.
constexpr GUID FourCC(const char* c) {
  return {DWORD(BYTE(c[0])) | DWORD(BYTE(c[1])) << 8 | DWORD(BYTE(c[2])) << 16 | DWORD(BYTE(c[3])) << 24,
          0x0000,
          0x0010,
          {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// A sample over bytes of its own.
class Sample final : public IMediaSample {
 public:
  // The sample owns the vector passed in, so a test may hand over a temporary. The data length
  // starts as the whole buffer.
  explicit Sample(std::vector<BYTE> bytes) : bytes_(std::move(bytes)), length_(LONG(bytes_.size())) {}
  bool noBuffer = false;
  // Sets *ppv on both paths, as COM callers expect, and skips AddRef because the count of this
  // class is a constant.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample)) return *ppv = this, S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  // Reference counting is inert: samples live on the stack or in statics and their scope ends
  // them. Code under test that kept the pointer after the call would be left with a dangling one,
  // whatever AddRef had returned.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // With noBuffer set the call fails, while GetSize and GetActualDataLength still report the full
  // size. A caller that looks at the lengths alone would therefore accept the sample, and the
  // failure has to be noticed here.
  STDMETHODIMP GetPointer(BYTE** p) override {
    *p = noBuffer ? nullptr : bytes_.data();
    return noBuffer ? E_POINTER : S_OK;
  }
  STDMETHODIMP_(LONG) GetSize() override { return LONG(bytes_.size()); }
  STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
  STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  STDMETHODIMP IsSyncPoint() override { return S_OK; }
  STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
  STDMETHODIMP IsPreroll() override { return S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return length_; }
  // Stores the length unchecked: it may exceed the buffer or be negative, and GetSize does not
  // follow it.
  STDMETHODIMP SetActualDataLength(LONG n) override { return length_ = n, S_OK; }
  // S_FALSE with a null type is the DirectShow answer for a sample whose format has not changed,
  // so the code under test has to work from the media type passed beside the sample.
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** p) override { return *p = nullptr, S_FALSE; }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  // Must stay declared before length_. Members are initialised in declaration order, and length_
  // is read from bytes_.size() after the vector has been moved in; swapped, it would read a vector
  // that does not exist yet.
  std::vector<BYTE> bytes_;
  LONG length_;
};

// A video media type with its format block.
struct Type {
  AM_MEDIA_TYPE mt{};
  // Storage behind mt.pbFormat. A copied Type would keep pointing into the block of its source, so
  // pass it by reference.
  std::vector<BYTE> block;
  // Lays out the format block as the structures do in memory: 48 bytes of VIDEOINFOHEADER (72 of
  // VIDEOINFOHEADER2) before the bitmap header, then the 40-byte header, then `extra` zeroed bytes
  // for a colour table or bit masks. An RGB8 type with a full table has 48 + 40 + 1024 = 1112
  // bytes. Both rectangles stay zero, which stands for the whole picture.
  Type(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD compression = BI_RGB, size_t extra = 0,
       bool info2 = false) {
    size_t header = info2 ? 72 : 48;
    block.assign(header + sizeof(BITMAPINFOHEADER) + extra, 0);
    BITMAPINFOHEADER b{};
    b.biSize = sizeof b;
    b.biWidth = width;
    b.biHeight = height;
    b.biPlanes = 1;
    b.biBitCount = bits;
    b.biCompression = compression;
    std::memcpy(block.data() + header, &b, sizeof b);
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = info2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    Sync();
  }
  // Finds the header by the current format type, so changing mt.formattype can move the result.
  // The pointer goes stale once the block is resized.
  BITMAPINFOHEADER* header() {
    return reinterpret_cast<BITMAPINFOHEADER*>(block.data() + (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) ? 72 : 48));
  }
  // Offset 16 skips the source rectangle, a RECT of four LONGs. Both video format structures begin
  // with the same two rectangles, so the offset holds for either. Right and bottom are exclusive.
  void SetTarget(LONG l, LONG t, LONG r, LONG b) {
    RECT rc{l, t, r, b};
    std::memcpy(block.data() + 16, &rc, sizeof rc);
  }
  // Has to follow a resize of the block: the vector may have moved, and mt would otherwise keep
  // the old address and size.
  void Sync() {
    mt.cbFormat = ULONG(block.size());
    mt.pbFormat = block.data();
  }
};

struct Description {
  LONG size = 0;
  std::vector<BYTE> bytes;
  // Valid once Describe has succeeded; before that the vector is empty and there is no header to
  // point to.
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
};

// Asks twice: without a buffer for the size, then with a zeroed buffer of that size. Both calls
// need the same to24, because it changes the answer: the RGB8 description takes 1064 bytes when
// kept and 40 when turned into 24 bits. If the first call fails, the bytes of `d` are left as they
// were.
HRESULT Describe(const AM_MEDIA_TYPE& mt, BOOL to24, Description* d) {
  HRESULT hr = MediaTypeToBitmapInfo(&mt, nullptr, &d->size, to24);
  if (FAILED(hr)) return hr;
  d->bytes.assign(size_t(d->size), 0);
  return MediaTypeToBitmapInfo(&mt, d->header(), &d->size, to24);
}

// ---- descriptions of every format ----

struct FormatCase {
  const char* name;
  GUID subtype;
  WORD bits;
  LONG width, height;
  BOOL to24;
  // A negative height means that the top row comes first. The stride counts bytes per row rounded
  // up to a multiple of 4, and the description is the header plus its colour table.
  LONG expectHeight, expectStride, expectDescription;
  WORD expectBits;
};

// Examples of the rounding: 174 pixels of 24 bits are 522 bytes, stored as 524; 63 pixels of 16
// bits are 126, stored as 128; 63 pixels of 1 bit need 8. Colour tables add 4 bytes an entry: 40 +
// 256 x 4 = 1064, 40 + 16 x 4 = 104, 40 + 2 x 4 = 48. The YUV rows expect 24 bits and a negative
// height whatever to24 says.
const FormatCase kFormatCases[] = {
    {"YUY2 320x240", MEDIASUBTYPE_YUY2, 16, 320, 240, FALSE, -240, 960, 40, 24},
    {"YUY2 174 wide", MEDIASUBTYPE_YUY2, 16, 174, 10, FALSE, -10, 524, 40, 24},
    {"YVYU", MEDIASUBTYPE_YVYU, 16, 64, 48, TRUE, -48, 192, 40, 24},
    {"UYVY", MEDIASUBTYPE_UYVY, 16, 64, 48, FALSE, -48, 192, 40, 24},
    {"IUYV", FourCC("IUYV"), 16, 64, 48, FALSE, -48, 192, 40, 24},
    {"IYU2", FourCC("IYU2"), 24, 64, 48, FALSE, -48, 192, 40, 24},
    {"IYU1", FourCC("IYU1"), 12, 64, 48, FALSE, -48, 192, 40, 24},
    {"Y41P", MEDIASUBTYPE_Y41P, 12, 64, 48, FALSE, -48, 192, 40, 24},
    {"IY41", FourCC("IY41"), 12, 64, 48, FALSE, -48, 192, 40, 24},
    {"YVU9", MEDIASUBTYPE_YVU9, 9, 64, 48, FALSE, -48, 192, 40, 24},
    {"YV12", MEDIASUBTYPE_YV12, 12, 64, 48, FALSE, -48, 192, 40, 24},
    {"I420", MEDIASUBTYPE_I420, 12, 64, 48, FALSE, -48, 192, 40, 24},
    {"IYUV", MEDIASUBTYPE_IYUV, 12, 62, 48, FALSE, -48, 188, 40, 24},
    {"RGB24 bottom-up", MEDIASUBTYPE_RGB24, 24, 62, 48, FALSE, 48, 188, 40, 24},
    {"RGB24 top-down", MEDIASUBTYPE_RGB24, 24, 62, -48, TRUE, -48, 188, 40, 24},
    {"RGB32 kept", MEDIASUBTYPE_RGB32, 32, 64, 48, FALSE, 48, 256, 40, 32},
    {"RGB32 to 24", MEDIASUBTYPE_RGB32, 32, 64, 48, TRUE, 48, 192, 40, 24},
    {"RGB555 kept", MEDIASUBTYPE_RGB555, 16, 63, 48, FALSE, 48, 128, 40, 16},
    {"RGB8 kept", MEDIASUBTYPE_RGB8, 8, 63, 48, FALSE, 48, 64, 1064, 8},
    {"RGB8 to 24", MEDIASUBTYPE_RGB8, 8, 63, 48, TRUE, 48, 192, 40, 24},
    {"RGB4 kept", MEDIASUBTYPE_RGB4, 4, 63, 48, FALSE, 48, 32, 104, 4},
    {"RGB1 kept", MEDIASUBTYPE_RGB1, 1, 63, 48, FALSE, 48, 8, 48, 1},
};

TEST(FrameCapture, DescriptionsOfEveryFormat) {
  for (const FormatCase& c : kFormatCases) {
    // 4 bytes for each of 2^bits colours: 1024, 64 and 8 bytes for 8, 4 and 1 bits. YVU9 with its
    // 9 bits falls outside the condition and gets no table.
    size_t table = c.bits <= 8 ? (size_t(4) << c.bits) : 0;
    Type t(c.subtype, c.width, c.height, c.bits, BI_RGB, table);
    Description d;
    ASSERT_EQ(S_OK, Describe(t.mt, c.to24, &d)) << c.name;
    EXPECT_EQ(c.expectDescription, d.size) << c.name;
    EXPECT_EQ(c.expectHeight, d.header()->biHeight) << c.name;
    EXPECT_EQ(c.expectBits, d.header()->biBitCount) << c.name;
    EXPECT_EQ(c.width, d.header()->biWidth) << c.name;
    // The image size uses the height without its sign: the top-down RGB24 case gives 188 x 48 =
    // 9024.
    EXPECT_EQ(DWORD(c.expectStride * (c.height < 0 ? -c.height : c.height)), d.header()->biSizeImage) << c.name;
    EXPECT_EQ(c.expectStride, DibStride(c.expectBits, c.width)) << c.name;
  }
  // RGB565 with bit masks: kept (52 bytes), or made 24-bit without them.
  Type masks(MEDIASUBTYPE_RGB565, 64, 48, 16, BI_BITFIELDS, 12);
  Description kept, plain;
  ASSERT_EQ(S_OK, Describe(masks.mt, FALSE, &kept));
  EXPECT_EQ(52, kept.size);
  // The three masks of 4 bytes follow the 40-byte header in both places; in the format block that
  // header itself starts at 48.
  EXPECT_EQ(0, std::memcmp(kept.bytes.data() + 40, masks.block.data() + 48 + 40, 12));
  ASSERT_EQ(S_OK, Describe(masks.mt, TRUE, &plain));
  EXPECT_EQ(40, plain.size);
  EXPECT_EQ(DWORD(BI_RGB), plain.header()->biCompression);
  // A target rectangle is the picture; negative height kept.
  Type rect(MEDIASUBTYPE_RGB24, 64, -48, 24);
  // 40 - 8 = 32 columns and 36 - 4 = 32 rows. The rectangle has no sign of its own, so the
  // direction of the rows must come from the -48 of the header.
  rect.SetTarget(8, 4, 40, 36);
  Description r;
  ASSERT_EQ(S_OK, Describe(rect.mt, FALSE, &r));
  EXPECT_EQ(32, r.header()->biWidth);
  EXPECT_EQ(-32, r.header()->biHeight);
}

// ---- conversions ----

// The 24-bit picture of a sample (flag true).
std::vector<BYTE> ToDib(const AM_MEDIA_TYPE& mt, IMediaSample* sample, Description* d) {
  std::vector<BYTE> bits;
  if (FAILED(Describe(mt, TRUE, d))) return bits;
  // The description is needed first, since it gives the buffer size. The 0xEE filling makes bytes
  // that the conversion did not write recognisable. An empty result means that one of the two
  // steps failed.
  bits.assign(d->header()->biSizeImage, 0xEE);
  if (FAILED(FrameToDib(&mt, sample, bits.data(), TRUE))) bits.clear();
  return bits;
}

TEST(FrameCapture, UniformPlanarFramesGiveOneColour) {
  const LONG w = 32, h = 16;
  // Y 120, Cb 90, Cr 200: I420 holds U then V, YV12 V then U.
  std::vector<BYTE> i420(w * h * 3 / 2), yv12(w * h * 3 / 2);
  std::memset(i420.data(), 120, w * h);
  std::memset(yv12.data(), 120, w * h);
  // With w * h = 512, chroma planes of 128 bytes start at 512 and at 512 x 5 / 4 = 640, and the
  // frame ends at 768.
  std::memset(i420.data() + w * h, 90, w * h / 4);
  std::memset(i420.data() + w * h * 5 / 4, 200, w * h / 4);
  std::memset(yv12.data() + w * h, 200, w * h / 4);
  std::memset(yv12.data() + w * h * 5 / 4, 90, w * h / 4);
  Sample a(i420), b(yv12);
  Type ta(MEDIASUBTYPE_I420, w, h, 12), tb(MEDIASUBTYPE_YV12, w, h, 12);
  Description da, db;
  std::vector<BYTE> pa = ToDib(ta.mt, &a, &da), pb = ToDib(tb.mt, &b, &db);
  ASSERT_FALSE(pa.empty());
  // Equal pictures show that the two plane orders are told apart; reading one format as the other
  // would exchange 90 and 200 and change the colour.
  EXPECT_EQ(pa, pb);
  // BT.601 limited range by hand, each sum shifted right by 7 (rounding down): Y' = 104 x 149,
  // B = Y' - 38 x 255, G = Y' + 38 x 50 - 72 x 104, R = Y' + 72 x 204.
  EXPECT_EQ(45, pa[0]);
  // Here 38 is 128 - 90, 72 is 200 - 128, and Y' is 15496. Blue is 5806 / 128 = 45.4, green 9908 /
  // 128 = 77.4, red 30184 / 128 = 235.8. Red is the one that tells rounding down from rounding to
  // nearest, which would give 236.
  EXPECT_EQ(77, pa[1]);
  EXPECT_EQ(235, pa[2]);
  // Stepping by 3 through the whole buffer works because 32 pixels take 96 bytes, a multiple of 4,
  // so the rows have no padding.
  for (size_t i = 0; i < pa.size(); i += 3) ASSERT_EQ(0, std::memcmp(pa.data(), pa.data() + i, 3));
}

TEST(FrameCapture, RowsOfAnOddWidthFrameStartAtTheStride) {
  const LONG w = 174, h = 4;
  // The source row is 348 bytes and needs no padding, while the 24-bit row has 522 bytes of pixels
  // in a stride of 524. An output written without gaps would drift by 2 bytes a row.
  std::vector<BYTE> yuy2(size_t(DibStride(16, w)) * h, 0);
  for (size_t i = 0; i < yuy2.size(); i += 2) yuy2[i] = 235, yuy2[i + 1] = 128;  // white
  Sample s(yuy2);
  Type t(MEDIASUBTYPE_YUY2, w, h, 16);
  Description d;
  std::vector<BYTE> out = ToDib(t.mt, &s, &d);
  ASSERT_EQ(size_t(524 * 4), out.size());
  for (LONG y = 0; y < h; ++y) {
    EXPECT_EQ(254, out[size_t(y) * 524 + 521]);      // last byte of the row's pixels (219 x 149 >> 7)
    EXPECT_EQ(0xEE, out[size_t(y) * 524 + 522]);     // padding untouched
  }
}

TEST(FrameCapture, RgbToRgb24) {
  // 4 x 2 RGB565 and RGB555, bottom-up; the palette formats through their tables.
  Type t565(MEDIASUBTYPE_RGB565, 4, 2, 16);
  // Little-endian words 0x001F, 0x07E0, 0xF800 and 0xFFFF: full blue, green, red and white. A row
  // takes 8 bytes, and the second one is black.
  std::vector<BYTE> px565 = {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  Sample s565(px565);
  Description d;
  std::vector<BYTE> out = ToDib(t565.mt, &s565, &d);
  ASSERT_EQ(size_t(12 * 2), out.size());
  // A full 5-bit component, 31, becomes 31 x 8 = 0xF8: the low bits are expected as zeros and not
  // filled up to 0xFF. Green has 6 bits in this format and is expected as 0xF8 too, without its
  // lowest bit.
  const BYTE expect565[] = {0xF8, 0, 0, 0, 0xF8, 0, 0, 0, 0xF8, 0xF8, 0xF8, 0xF8};
  EXPECT_EQ(0, std::memcmp(out.data(), expect565, 12));
  Type t8(MEDIASUBTYPE_RGB8, 4, 1, 8, BI_RGB, 1024);
  // The table follows the 48 bytes of the format structure and the 40 of the bitmap header.
  // Entries are four bytes in the order blue, green, red, reserved, so entry 3 starts at byte 12.
  BYTE* table = t8.block.data() + 48 + 40;
  table[4 * 3 + 0] = 10, table[4 * 3 + 1] = 20, table[4 * 3 + 2] = 30;
  std::vector<BYTE> px8 = {3, 0, 3, 0};
  Sample s8(px8);
  out = ToDib(t8.mt, &s8, &d);
  ASSERT_EQ(size_t(12), out.size());
  const BYTE expect8[] = {10, 20, 30, 0, 0, 0, 10, 20, 30, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(out.data(), expect8, 12));
  Type t1(MEDIASUBTYPE_RGB1, 8, 1, 1, BI_RGB, 8);
  BYTE* t1table = t1.block.data() + 48 + 40;
  t1table[4] = 1, t1table[5] = 2, t1table[6] = 3;
  // 0xA0 is 1010 0000 in binary and the highest bit is the leftmost pixel, so pixels 0 and 2 take
  // entry 1 and pixel 1 takes entry 0. The row is padded to 4 bytes.
  std::vector<BYTE> px1 = {0xA0, 0, 0, 0};
  Sample s1(px1);
  out = ToDib(t1.mt, &s1, &d);
  ASSERT_EQ(size_t(24), out.size());
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(0, out[3]);
  EXPECT_EQ(1, out[6]);
}

// The picture object owns a DIB section of the picture in its source format.
TEST(FrameCapture, SampleToBitmap) {
  struct Case {
    GUID subtype;
    WORD bits;
    LONG expectHeight;
    WORD expectBits;
  } cases[] = {{MEDIASUBTYPE_RGB24, 24, 6, 24}, {MEDIASUBTYPE_YUY2, 16, 6, 24}, {MEDIASUBTYPE_RGB555, 16, 6, 16}};
  for (const Case& c : cases) {
    Type t(c.subtype, 8, 6, c.bits);
    std::vector<BYTE> bytes(size_t(DibStride(c.bits, 8)) * 6);
    // A pattern that changes from byte to byte, wrapping at 256, so that shifted or exchanged rows
    // do not compare equal by chance.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i * 7 + 16);
    Sample s(bytes);
    IPictureDisp* disp = nullptr;
    ASSERT_EQ(S_OK, SampleToBitmap(&t.mt, &s, &disp));
    IPicture* picture = nullptr;
    // This is a second reference to the same object. Both must be released before the check below
    // that the bitmap is gone.
    ASSERT_EQ(S_OK, disp->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture)));
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    picture->get_Type(&type);
    picture->get_Handle(&handle);
    EXPECT_EQ(PICTYPE_BITMAP, type);
    // OLE_HANDLE is a 32-bit integer; going through uintptr_t widens it before it becomes a
    // pointer-sized handle.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(uintptr_t(handle));
    DIBSECTION ds{};
    // GetObjectW fills a whole DIBSECTION for a DIB section alone; another kind of bitmap would
    // return the smaller size of BITMAP.
    ASSERT_EQ(int(sizeof ds), GetObjectW(bitmap, sizeof ds, &ds));
    EXPECT_EQ(8, ds.dsBm.bmWidth);
    EXPECT_EQ(c.expectBits, ds.dsBm.bmBitsPixel);
    Description d;
    ASSERT_EQ(S_OK, Describe(t.mt, FALSE, &d));
    std::vector<BYTE> expect(d.header()->biSizeImage);
    ASSERT_EQ(S_OK, FrameToDib(&t.mt, &s, expect.data(), FALSE));
    // Compares with what FrameToDib makes of the same sample, so this shows that the two paths
    // agree; the colours themselves are checked in the conversion tests. The bits belong to the
    // bitmap and have to be read before the picture is released.
    EXPECT_EQ(0, std::memcmp(ds.dsBm.bmBits, expect.data(), expect.size()));
    // Scripts read the size in HIMETRIC (96 pixels per inch).
    DISPPARAMS none{};
    VARIANT width;
    VariantInit(&width);
    EXPECT_EQ(S_OK, disp->Invoke(DISPID_PICT_WIDTH, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &width, nullptr, nullptr));
    // Integer arithmetic: 20320 / 96 = 211.67, expected as 211.
    EXPECT_EQ(8 * 2540 / 96, width.lVal);
    picture->Release();
    disp->Release();
    EXPECT_EQ(0, GetObjectW(bitmap, sizeof ds, &ds));  // the picture deleted it
  }
  Type bad(MEDIASUBTYPE_RGB24, 8, 6, 24);
  Sample empty(std::vector<BYTE>{});
  IPictureDisp* disp = nullptr;
  EXPECT_EQ(E_INVALIDARG, SampleToBitmap(&bad.mt, &empty, &disp));
  EXPECT_EQ(nullptr, disp);
  // The sample is just as bad as in the call before, so E_POINTER also shows that the output
  // argument is examined ahead of the sample.
  EXPECT_EQ(E_POINTER, SampleToBitmap(&bad.mt, &empty, nullptr));
}

// ---- media types and samples that do not add up ----

TEST(FrameCapture, RefusesTypesAndSamplesThatDoNotAddUp) {
  struct Case {
    const char* what;
    // Damages the type in place or points the sample at a different one. A plain function pointer
    // accepts lambdas that capture nothing.
    void (*spoil)(Type&, Sample*&);
  };
  // Static because the lambdas below cannot capture locals. The good frame needs 192 x 48 = 9216
  // bytes, against 100 here.
  static std::vector<BYTE> small(100), empty;
  static Sample smallSample(small), emptySample(empty), nobuffer(std::vector<BYTE>(64 * 48 * 3));
  nobuffer.noBuffer = true;
  // Where the numbers come from: a height of 0x40000000 times 192 bytes overflows 32 bits, the
  // most negative LONG has no positive counterpart, a right edge of 65 is one past the width, and
  // 80 bytes cut off the bitmap header, which ends at 88.
  const Case cases[] = {
      {"sample smaller than height x stride", [](Type&, Sample*& s) { s = &smallSample; }},
      {"empty sample", [](Type&, Sample*& s) { s = &emptySample; }},
      {"sample without buffer", [](Type&, Sample*& s) { s = &nobuffer; }},
      {"zero width", [](Type& t, Sample*&) { t.header()->biWidth = 0; }},
      {"zero height", [](Type& t, Sample*&) { t.header()->biHeight = 0; }},
      {"huge height", [](Type& t, Sample*&) { t.header()->biHeight = 0x40000000; }},
      {"most negative height", [](Type& t, Sample*&) { t.header()->biHeight = LONG(0x80000000u); }},
      {"bit count not the subtype's", [](Type& t, Sample*&) { t.header()->biBitCount = 8; }},
      {"header size too small", [](Type& t, Sample*&) { t.header()->biSize = 12; }},
      {"rectangle outside", [](Type& t, Sample*&) { t.SetTarget(0, 0, 65, 48); }},
      {"format block short", [](Type& t, Sample*&) { t.block.resize(80), t.Sync(); }},
      {"not video", [](Type& t, Sample*&) { t.mt.majortype = MEDIATYPE_Audio; }},
      {"unknown subtype", [](Type& t, Sample*&) { t.mt.subtype = MEDIASUBTYPE_MJPG; }},
      {"wave format", [](Type& t, Sample*&) { t.mt.formattype = FORMAT_WaveFormatEx; }},
  };
  for (const Case& c : cases) {
    Type t(MEDIASUBTYPE_RGB24, 64, 48, 24);
    // Type and sample are made anew for each case, so a refusal can be put down to the single
    // thing that `spoil` changed.
    Sample good(std::vector<BYTE>(64 * 48 * 3));
    Sample* s = &good;
    c.spoil(t, s);
    std::vector<BYTE> bits(64 * 48 * 4);
    EXPECT_EQ(E_INVALIDARG, FrameToDib(&t.mt, s, bits.data(), FALSE)) << c.what;
    EXPECT_EQ(E_INVALIDARG, FrameToDib(&t.mt, s, bits.data(), TRUE)) << c.what;
  }
  // A planar picture needs its chroma planes too; a colour table must lie inside the block.
  Type yv12(MEDIASUBTYPE_YV12, 64, 48, 12);
  // 3072 bytes cover the luma plane; the full picture needs 4608.
  Sample lumaOnly(std::vector<BYTE>(64 * 48));
  std::vector<BYTE> bits(64 * 48 * 3);
  EXPECT_EQ(E_INVALIDARG, FrameToDib(&yv12.mt, &lumaOnly, bits.data(), TRUE));
  // Chroma of whole pixel groups and rows only: an odd planar picture, a 4-pixel Y41P row
  // (whose one group of 12 bytes is wider than the 8-byte row).
  Type oddPlanar(MEDIASUBTYPE_YV12, 63, 47, 12);
  // 6144 bytes are more than either picture below needs, so the refusals come from the shape of
  // the picture and not from a short sample.
  Sample plenty(std::vector<BYTE>(64 * 48 * 2));
  EXPECT_EQ(E_INVALIDARG, FrameToDib(&oddPlanar.mt, &plenty, bits.data(), TRUE));
  Type narrowY41P(MEDIASUBTYPE_Y41P, 4, 2, 12);
  EXPECT_EQ(E_INVALIDARG, FrameToDib(&narrowY41P.mt, &plenty, bits.data(), TRUE));
  // Without a stated colour count an 8-bit format stands for 256 entries, or 1024 bytes, and the
  // block holds 16.
  Type rgb8(MEDIASUBTYPE_RGB8, 64, 48, 8, BI_RGB, 16);
  LONG size = 0;
  EXPECT_EQ(E_INVALIDARG, MediaTypeToBitmapInfo(&rgb8.mt, nullptr, &size, FALSE));
  // 300 colours exceed both the 256 that 8 bits can index and the 4 that fit in the block. With
  // to24 set the table is not part of the description, yet the count is still refused.
  rgb8.header()->biClrUsed = 300;
  EXPECT_EQ(E_INVALIDARG, MediaTypeToBitmapInfo(&rgb8.mt, nullptr, &size, TRUE));
  EXPECT_EQ(E_POINTER, MediaTypeToBitmapInfo(nullptr, nullptr, &size, TRUE));
  Type ok(MEDIASUBTYPE_RGB24, 64, 48, 24);
  EXPECT_EQ(E_POINTER, FrameToDib(&ok.mt, nullptr, bits.data(), TRUE));
  // RGB4 cut by a rectangle.
  Type rgb4(MEDIASUBTYPE_RGB4, 64, 48, 4, BI_RGB, 64);
  // Two pixels share a byte, so a left edge of 2 even falls on a byte boundary, and the cut is
  // refused all the same.
  rgb4.SetTarget(2, 0, 64, 48);
  EXPECT_EQ(E_INVALIDARG, MediaTypeToBitmapInfo(&rgb4.mt, nullptr, &size, FALSE));
}

// ---- the thumbnail frame ----

TEST(FrameCapture, ResizeFrameFitsAndCentres) {
  // The expected boxes keep the proportions. 720 x 576 is limited by the height: 120 x 720 / 576 =
  // 150 wide, leaving (160 - 150) / 2 = 5 at the left. 720 x 480 is limited by the width: 160 x
  // 480 / 720 = 106 rounded down, leaving (120 - 106) / 2 = 7 at the top.
  struct Case {
    LONG w, h;
    LONG left, top, fitW, fitH;
  } cases[] = {{720, 576, 5, 0, 150, 120}, {720, 480, 0, 7, 160, 106}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER b{};
    b.biSize = 40;
    b.biWidth = c.w;
    b.biHeight = -c.h;
    b.biBitCount = 24;
    b.biPlanes = 1;
    size_t bytes = size_t(DibStride(24, c.w)) * c.h;
    // ResizeFrame takes the address of the pointer and may put another buffer there. What it
    // leaves in p is released with free, so the buffer comes from malloc.
    BYTE* p = static_cast<BYTE*>(std::malloc(bytes));
    // One uniform value survives averaging of neighbouring pixels, so the test does not depend on
    // the scaling method, but blending with the black border would show.
    std::memset(p, 200, bytes);
    ASSERT_EQ(S_OK, ResizeFrame(&b, &p, 160, 120));
    EXPECT_EQ(160, b.biWidth);
    EXPECT_EQ(-120, b.biHeight);
    EXPECT_EQ(DWORD(480 * 120), b.biSizeImage);
    for (LONG y = 0; y < 120; ++y)
      for (LONG x = 0; x < 160; ++x) {
        bool inside = x >= c.left && x < c.left + c.fitW && y >= c.top && y < c.top + c.fitH;
        // Checks the first component of each pixel; the row stride is 160 x 3 = 480 without
        // padding.
        ASSERT_EQ(inside ? 200 : 0, p[y * 480 + x * 3]) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    std::free(p);
  }
}

// ---- pictures from a running graph ----

HRESULT CreateObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

// Releases its interface at the end of the scope, which covers the early returns of Grab. Copying
// is not blocked but would release twice.
template <class T>
struct Ptr {
  T* p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  // For an empty Ptr: the old pointer is overwritten without being released.
  void** out() { return reinterpret_cast<void**>(&p); }
};

// A frame of the virtual camera in the given format: the connection's type and the bytes.
struct Grabbed {
  AM_MEDIA_TYPE mt{};
  std::vector<BYTE> bytes;
  // The format block comes from GetConnectedMediaType and belongs to the caller. A copy of this
  // struct would free it twice.
  ~Grabbed() {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  }
};

// Connects camera, sample grabber and null renderer, runs the graph until it completes and then
// takes the frame that the grabber kept. False means that some step failed; `out` may then be
// partly filled, and its destructor still cleans up.
bool Grab(const GUID& subtype, LONG w, LONG h, Grabbed* out) {
  Ptr<IGraphBuilder> graph;
  Ptr<IBaseFilter> camera, grabber, sink;
  if (FAILED(CreateObject(CLSID_FilterGraph, IID_IGraphBuilder, graph.out()))) return false;
  if (FAILED(CreateSystemFilter(CLSID_ZrVirtualVideoCapture, &camera.p)) ||
      FAILED(CreateSystemFilter(CLSID_SampleGrabber, &grabber.p)) ||
      FAILED(CreateSystemFilter(CLSID_NullRenderer, &sink.p)))
    return false;
  Ptr<IZrVirtualCapture> config;
  camera->QueryInterface(IID_IZrVirtualCapture, config.out());
  // Set before the pins are connected, because the connection settles the media type. The frame
  // limit keeps the run short, so that the graph can complete.
  if (!config.p || FAILED(config->SetFormat(subtype, w, h, 400000)) || FAILED(config->SetFrameLimit(2))) return false;
  graph->AddFilter(camera.p, u"Camera");
  graph->AddFilter(grabber.p, u"Grabber");
  graph->AddFilter(sink.p, u"Sink");
  Ptr<ISampleGrabber> sg;
  grabber->QueryInterface(IID_ISampleGrabber, sg.out());
  // Has to be on before the graph runs; without buffering, GetCurrentBuffer would have nothing to
  // return.
  sg->SetBufferSamples(TRUE);
  // Returns the first pin of the wanted direction with a reference that the caller releases. `p`
  // goes back to null after each unsuitable pin, so running out of pins gives null and not a
  // released pointer.
  auto pin = [](IBaseFilter* f, PIN_DIRECTION want) {
    IEnumPins* e = nullptr;
    IPin* p = nullptr;
    f->EnumPins(&e);
    while (e->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      if (d == want) break;
      p->Release();
      p = nullptr;
    }
    e->Release();
    return p;
  };
  IPin* camOut = pin(camera.p, PINDIR_OUTPUT);
  IPin* grabIn = pin(grabber.p, PINDIR_INPUT);
  IPin* grabOut = pin(grabber.p, PINDIR_OUTPUT);
  IPin* sinkIn = pin(sink.p, PINDIR_INPUT);
  HRESULT hr = graph->ConnectDirect(camOut, grabIn, nullptr);
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(grabOut, sinkIn, nullptr);
  // Done before hr is examined, so the references go on failure too; connected pins hold
  // references of their own.
  for (IPin* p : {camOut, grabIn, grabOut, sinkIn}) p->Release();
  if (FAILED(hr)) return false;
  Ptr<IMediaFilter> mf;
  graph->QueryInterface(IID_IMediaFilter, mf.out());
  // Without a clock nothing waits for presentation times and the frames pass as fast as they are
  // made.
  mf->SetSyncSource(nullptr);
  Ptr<IMediaControl> control;
  Ptr<IMediaEvent> events;
  graph->QueryInterface(IID_IMediaControl, control.out());
  graph->QueryInterface(IID_IMediaEvent, events.out());
  control->Run();
  LONG code = 0;
  // The result is not examined: if the wait runs out, the buffer checks after Stop decide whether
  // there is a frame.
  events->WaitForCompletion(zrtest::kHangGuardMs, &code);
  control->Stop();
  LONG size = 0;
  // A null buffer asks for the size; the second call copies into a vector of that size.
  if (FAILED(sg->GetCurrentBuffer(&size, nullptr)) || size <= 0) return false;
  out->bytes.resize(size_t(size));
  if (FAILED(sg->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(out->bytes.data())))) return false;
  return SUCCEEDED(sg->GetConnectedMediaType(&out->mt));
}

// The bars the camera draws (B, G, R), left to right.
const BYTE kBars[8][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                          {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};

// Each bar's centre on row `row` of a B, G, R picture, within the tolerance.
void ExpectBars(const BYTE* rgb, LONG width, int tolerance, const std::string& what) {
  for (int bar = 0; bar < 8; ++bar) {
    // The middle of a bar that is width / 8 wide: for 64 pixels x is 4, 12, up to 60. Sampling
    // there keeps clear of the edges, where subsampled chroma and JPEG mix neighbours. `rgb` must
    // point to the start of the row.
    LONG x = (2 * bar + 1) * width / 16;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(kBars[bar][c], rgb[x * 3 + c], tolerance) << what << " bar " << bar << " component " << c;
  }
}

// Returns rows from the top in B, G, R order without padding. An unreadable or empty file gives an
// empty vector and leaves *w and *h untouched, so callers set them to 0 first.
std::vector<BYTE> DecodeJpeg(const std::string& path, int* w, int* h) {
  std::ifstream f(path, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<BYTE> rgb;
  if (bytes.empty()) return rgb;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // libjpeg reads from this memory without copying it, so `bytes` must live until decoding ends.
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return rgb;
  }
  // Must stand between jpeg_read_header, which sets the default colour space, and
  // jpeg_start_decompress, which uses it. The order then matches kBars.
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  *w = int(cinfo.output_width);
  *h = int(cinfo.output_height);
  rgb.resize(size_t(*w) * *h * 3);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the next
  // row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * *w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

// Collects standard output and drops the exit status, so callers have to judge a command by what
// it leaves behind.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Widens byte by byte, which is right for ASCII paths but does not decode UTF-8.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class RunningGraph : public ::testing::Test {
 protected:
  // COM is started once for the suite, while the temporary folder is new for each test.
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }
  zrtest::TempDir dir_;
};

struct CameraCase {
  const char* name;
  GUID subtype;
  LONG expectHeight, expectStride;  // of the BMP's picture (source format kept)
  WORD expectBits;
  int tolerance;  // of colours through the format (YUV: the camera's and the converter's rounding)
};

TEST_F(RunningGraph, StillsOfEveryCameraFormat) {
  // Bars of 8 pixels span whole chroma blocks, even the 4 x 4 ones of YVU9, so no chroma sample
  // covers two bars.
  const LONG w = 64, h = 32;
  // The tolerance of 8 covers 5-bit components: 191 is stored as 23 and returns as 184, which is 7
  // off.
  const CameraCase cases[] = {
      {"RGB24", MEDIASUBTYPE_RGB24, 32, 192, 24, 0},   {"RGB32", MEDIASUBTYPE_RGB32, 32, 256, 32, 0},
      {"RGB565", MEDIASUBTYPE_RGB565, 32, 128, 16, 8}, {"RGB555", MEDIASUBTYPE_RGB555, 32, 128, 16, 8},
      {"YUY2", MEDIASUBTYPE_YUY2, -32, 192, 24, 5},    {"UYVY", MEDIASUBTYPE_UYVY, -32, 192, 24, 5},
      {"YVYU", MEDIASUBTYPE_YVYU, -32, 192, 24, 5},    {"I420", MEDIASUBTYPE_I420, -32, 192, 24, 5},
      {"IYUV", MEDIASUBTYPE_IYUV, -32, 192, 24, 5},    {"YV12", MEDIASUBTYPE_YV12, -32, 192, 24, 5},
      {"YVU9", MEDIASUBTYPE_YVU9, -32, 192, 24, 5},
  };
  std::ostringstream table;
  table << "format  height stride bits image description\n";
  std::string ffmpegArgs, rawOutputs;
  std::vector<std::string> bmps;
  for (const CameraCase& c : cases) {
    Grabbed g;
    ASSERT_TRUE(Grab(c.subtype, w, h, &g)) << c.name;
    Sample s(g.bytes);
    Description d;
    ASSERT_EQ(S_OK, Describe(g.mt, FALSE, &d)) << c.name;
    EXPECT_EQ(c.expectHeight, d.header()->biHeight) << c.name;
    EXPECT_EQ(c.expectBits, d.header()->biBitCount) << c.name;
    EXPECT_EQ(DWORD(c.expectStride * h), d.header()->biSizeImage) << c.name;
    table << c.name << "  " << d.header()->biHeight << " " << c.expectStride << " " << d.header()->biBitCount << " "
          << d.header()->biSizeImage << " " << d.size << "\n";

    // The 24-bit picture: the camera's bars.
    Description d24;
    std::vector<BYTE> rgb = ToDib(g.mt, &s, &d24);
    ASSERT_FALSE(rgb.empty()) << c.name;
    // Passes the first row in memory, which is the bottom one for the bottom-up formats. The bars
    // are vertical, so both rows look alike.
    ExpectBars(rgb.data(), w, c.tolerance, c.name);

    // The packed DIB in global memory: description then pixels.
    HGLOBAL dib = nullptr;
    // The caller owns the memory. Pixels start right after the description, at offset d.size.
    ASSERT_EQ(S_OK, SampleToDIB(&g.mt, &s, &dib)) << c.name;
    BYTE* p = static_cast<BYTE*>(GlobalLock(dib));
    EXPECT_EQ(0, std::memcmp(p, d.bytes.data(), size_t(d.size))) << c.name;
    std::vector<BYTE> kept(d.header()->biSizeImage);
    ASSERT_EQ(S_OK, FrameToDib(&g.mt, &s, kept.data(), FALSE));
    EXPECT_EQ(0, std::memcmp(p + d.size, kept.data(), kept.size())) << c.name;
    GlobalUnlock(dib);
    GlobalFree(dib);

    // BMP, read back by ffmpeg below; JPEG 4:4:4 decoded by libjpeg.
    std::string bmp = dir_.file(std::string(c.name) + ".bmp");
    ASSERT_EQ(S_OK, SaveSampleAsBmp(&g.mt, &s, Wide(bmp).c_str())) << c.name;
    bmps.push_back(bmp);
    std::string jpg = dir_.file(std::string(c.name) + ".jpg");
    ASSERT_EQ(S_OK, SaveSampleAsStill(&g.mt, &s, Wide(jpg).c_str(), kStillJpeg444, 90, 0)) << c.name;
    int jw = 0, jh = 0;
    std::vector<BYTE> decoded = DecodeJpeg(jpg, &jw, &jh);
    ASSERT_EQ(w, jw) << c.name;
    ASSERT_EQ(h, jh) << c.name;
    // The middle row, at 16 x 64 x 3 = 3072 bytes. The 12 added to the tolerance allow for JPEG
    // loss.
    ExpectBars(decoded.data() + size_t(h / 2) * w * 3, w, c.tolerance + 12, std::string(c.name) + " JPEG");
  }
  std::printf("%s", table.str().c_str());

  // Every BMP through ffmpeg in one run: the bars, top row first.
  std::string cmd = "ffmpeg -nostdin -v error";
  // The quotes keep the shell from splitting paths, and -nostdin keeps ffmpeg from reading the
  // test's input.
  for (const std::string& b : bmps) cmd += " -i '" + b + "'";
  for (size_t i = 0; i < bmps.size(); ++i)
    cmd += " -map " + std::to_string(i) + " -f rawvideo -pix_fmt bgr24 '" + bmps[i] + ".raw'";
  RunCommand(cmd);
  for (size_t i = 0; i < bmps.size(); ++i) {
    std::ifstream f(bmps[i] + ".raw", std::ios::binary);
    std::vector<BYTE> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 6144 bytes, tightly packed. If ffmpeg failed, the file is absent or short and the test stops
    // here, before ExpectBars reads the row.
    ASSERT_EQ(size_t(w * h * 3), raw.size()) << bmps[i];
    // The index fits both lists because the loop above adds one name per case and ends the test on
    // a failed save.
    ExpectBars(raw.data(), w, cases[i].tolerance, bmps[i]);
  }
}

TEST_F(RunningGraph, StillFormatsAndFlags) {
  Grabbed g;
  ASSERT_TRUE(Grab(MEDIASUBTYPE_YUY2, 320, 240, &g));
  Sample s(g.bytes);
  struct Case {
    LONG format;
    DWORD flags;
    HRESULT expected;
    int width, height;  // of the decoded JPEG (0: not a JPEG)
  } cases[] = {
      {kStillBmp, 1, S_OK, 0, 0},           {kStillCmp, 0, S_OK, 0, 0},
      {kStillJpeg444, 0, S_OK, 320, 240},   {kStillJpeg422, 0, S_OK, 320, 240},
      {kStillJpeg411, 0, S_OK, 320, 240},   {kStillThumbnail, 0, S_OK, 160, 120},
      {kStillJpeg444, 1, E_INVALIDARG, 0, 0}, {6, 0, E_INVALIDARG, 0, 0},
      {-1, 0, E_INVALIDARG, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case, so an existing file can come from this call alone.
    std::string path = dir_.file("still" + std::to_string(n++));
    EXPECT_EQ(c.expected, SaveSampleAsStill(&g.mt, &s, Wide(path).c_str(), c.format, 80, c.flags)) << c.format;
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    // Refused formats and flags must leave no file behind, which means they are checked before the
    // file is created.
    EXPECT_EQ(c.expected == S_OK, exists) << c.format;
    if (c.expected == S_OK) {
      EXPECT_GT(st.st_size, 0) << c.format;
    }
    if (c.width) {
      int jw = 0, jh = 0;
      std::vector<BYTE> rgb = DecodeJpeg(path, &jw, &jh);
      EXPECT_EQ(c.width, jw) << c.format;
      EXPECT_EQ(c.height, jh) << c.format;
    }
  }
  // A JPEG quality the encoder refuses: the file stays, empty.
  std::string refused = dir_.file("refused.jpg");
  // Unlike the refusals above, this error arises after the file has been created, so callers can
  // meet an empty file along with E_FAIL.
  EXPECT_EQ(E_FAIL, SaveSampleAsStill(&g.mt, &s, Wide(refused).c_str(), kStillJpeg444, -5, 0));
  struct stat st {};
  ASSERT_EQ(0, stat(refused.c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  // No folder: the name is refused; a bad sample creates no file.
  EXPECT_EQ(STG_E_INVALIDNAME,
            SaveSampleAsStill(&g.mt, &s, Wide(dir_.file("none/x.jpg")).c_str(), kStillJpeg444, 80, 0));
  Sample empty(std::vector<BYTE>{});
  std::string bad = dir_.file("bad.bmp");
  EXPECT_EQ(E_INVALIDARG, SaveSampleAsBmp(&g.mt, &empty, Wide(bad).c_str()));
  EXPECT_NE(0, stat(bad.c_str(), &st));
  EXPECT_EQ(E_POINTER, SaveSampleAsStill(&g.mt, &s, nullptr, kStillJpeg444, 80, 0));
}

}  // namespace
