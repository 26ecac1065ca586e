// Video frames as pictures: bitmap descriptions, DIBs, BMP and still files. The media type and
// the sample come from a graph: every size taken from them is checked before pixels are read.
#include "server/frame_capture.h"

#include <uuids.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "filters/bitmap_resample.h"
#include "filters/yuv_to_rgb.h"
#include "server/com_module.h"
#include "zr_picture.h"
#include "stillimage/still_image.h"

namespace {

namespace ti = zr::typeinfo;

// The quality presets of the still formats, as the type library names them.
ZRMM_TYPE(kzrmmStillQuality) {
  return ti::Enum(u"zrmmStillQuality")
      .Const(u"zrmmStillQuality_MC", LONG(zrmmStillQuality_MC))
      .Const(u"zrmmStillQuality_MCQ", LONG(zrmmStillQuality_MCQ))
      .Const(u"zrmmStillQuality_SQT", LONG(zrmmStillQuality_SQT))
      .Const(u"zrmmStillQuality_SQS", LONG(zrmmStillQuality_SQS))
      .Const(u"zrmmStillQuality_QS", LONG(zrmmStillQuality_QS))
      .Const(u"zrmmStillQuality_QMS", LONG(zrmmStillQuality_QMS))
      .Const(u"zrmmStillQuality_QFS", LONG(zrmmStillQuality_QFS))
      .Const(u"zrmmStillQuality_PQ2", LONG(zrmmStillQuality_PQ2))
      .Const(u"zrmmStillQuality_PQ1", LONG(zrmmStillQuality_PQ1));
}

// The characters fill Data1 with the first in the low byte; the rest is the fixed tail that such
// subtypes share. 'I', 'Y', 'U', '2' gives Data1 0x32555949.
constexpr GUID FourCC(char a, char b, char c, char d) {
  return {DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24,
          0x0000,
          0x0010,
          {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The kind picks the path in FrameToDib: RGB rows are copied or expanded there, both YUV kinds go
// through a converter. Planar pictures also have their own size formula in PictureBytes.
enum class Kind { Rgb, PackedYuv, PlanarYuv };

// A supported subtype: its bit count, kind and converter.
struct Format {
  GUID subtype;
  WORD bitCount;  // 0: the format's own (RGB)
  Kind kind;
  // Null for the RGB entries. ConvertYuv calls it without a test, so it must be given a YUV format
  // only.
  CBase_to_RGB24* (*make)();
  int sx = 1, sy = 1;           // chroma subsampling of the planar formats
  bool crFirst = false;         // planar: the Cr plane precedes the Cb plane
  int groupPixels = 1, groupBytes = 0;  // packed: pixels and bytes of one chroma group
};

// A failed allocation comes back as null, which ConvertYuv turns into E_OUTOFMEMORY.
template <class T>
CBase_to_RGB24* Make() {
  return new (std::nothrow) T;
}

// ParseType accepts a type only if its subtype is listed here and its header has the same bit
// count. The group figures must agree with the converter's layout: YUY2 holds 2 pixels in 4 bytes,
// Y41P 8 pixels in 12. YV12 and I420 differ only in which chroma plane comes first.
const Format kFormats[] = {
    {MEDIASUBTYPE_RGB1, 1, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_RGB4, 4, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_RGB8, 8, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_RGB565, 16, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_RGB555, 16, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_RGB24, 24, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_RGB32, 32, Kind::Rgb, nullptr},
    {MEDIASUBTYPE_YUY2, 16, Kind::PackedYuv, Make<YUY2_to_RGB24>, 1, 1, false, 2, 4},
    {MEDIASUBTYPE_YVYU, 16, Kind::PackedYuv, Make<YVYU_to_RGB24>, 1, 1, false, 2, 4},
    {FourCC('I', 'Y', 'U', '2'), 24, Kind::PackedYuv, Make<IYU2_to_RGB24>, 1, 1, false, 1, 3},
    {FourCC('I', 'Y', 'U', '1'), 12, Kind::PackedYuv, Make<IYU1_to_RGB24>, 1, 1, false, 4, 6},
    {MEDIASUBTYPE_UYVY, 16, Kind::PackedYuv, Make<UYVY_to_RGB24>, 1, 1, false, 2, 4},
    {MEDIASUBTYPE_Y41P, 12, Kind::PackedYuv, Make<Y41P_to_RGB24>, 1, 1, false, 8, 12},
    {MEDIASUBTYPE_YVU9, 9, Kind::PlanarYuv, Make<YVU9_to_RGB24>, 4, 4, true},
    {FourCC('I', 'Y', '4', '1'), 12, Kind::PackedYuv, Make<IY41_to_RGB24>, 1, 1, false, 8, 12},
    {FourCC('I', 'U', 'Y', 'V'), 16, Kind::PackedYuv, Make<IUYV_to_RGB24>, 1, 1, false, 2, 4},
    {MEDIASUBTYPE_YV12, 12, Kind::PlanarYuv, Make<YV12_to_RGB24>, 2, 2, true},
    {MEDIASUBTYPE_I420, 12, Kind::PlanarYuv, Make<I420_to_RGB24>, 2, 2, false},
    {MEDIASUBTYPE_IYUV, 12, Kind::PlanarYuv, Make<I420_to_RGB24>, 2, 2, false},
};

// Largest picture side taken from a media type.
constexpr LONG kMaxSide = 16384;

// The picture a media type describes, checked.
struct Source {
  const Format* format = nullptr;
  BITMAPINFOHEADER bih{};     // the format's header
  // Points into the media type's own block, so a Source must not outlive the type it was parsed
  // from.
  const BYTE* header = nullptr;  // the format's header in the type's block
  size_t headerRoom = 0;         // bytes from there to the block's end
  LONG left = 0, top = 0, width = 0, height = 0;  // the picture: rectangle or whole bitmap
  bool whole = true;
  LONG stride = 0;               // the source rows
  LONG Height() const { return bih.biHeight < 0 ? -bih.biHeight : bih.biHeight; }
  bool Rgb() const { return format->kind == Kind::Rgb; }
};

// Fills src from the type and refuses whatever the later steps could not handle. Describe,
// PictureBytes and the row converters do their arithmetic without further range checks, so they
// must only see a Source for which this succeeded.
HRESULT ParseType(const AM_MEDIA_TYPE* pmt, Source* src) {
  if (!pmt) return E_POINTER;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !pmt->pbFormat) return E_INVALIDARG;
  size_t headerOffset;
  // The bitmap header starts 48 bytes into a VIDEOINFOHEADER and 72 bytes into a VIDEOINFOHEADER2,
  // which has 24 more bytes of fields before it.
  if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo))
    headerOffset = 48;
  else if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2))
    headerOffset = 72;
  else
    return E_INVALIDARG;
  if (pmt->cbFormat < headerOffset + sizeof(BITMAPINFOHEADER)) return E_INVALIDARG;
  for (const Format& f : kFormats)
    if (IsEqualGUID(f.subtype, pmt->subtype)) src->format = &f;
  if (!src->format) return E_INVALIDARG;
  src->header = pmt->pbFormat + headerOffset;
  src->headerRoom = pmt->cbFormat - headerOffset;
  std::memcpy(&src->bih, src->header, sizeof src->bih);
  const BITMAPINFOHEADER& b = src->bih;
  if (b.biSize < sizeof(BITMAPINFOHEADER) || b.biSize > src->headerRoom) return E_INVALIDARG;
  // A negative height means top-down rows. The limit lets Height() negate it without overflow and
  // keeps frame sizes within 32 bits: 16384 x 16384 at 32 bits a pixel is 2^30 bytes.
  if (b.biWidth <= 0 || b.biWidth > kMaxSide || b.biHeight == 0 || b.biHeight < -kMaxSide || b.biHeight > kMaxSide)
    return E_INVALIDARG;
  if (b.biBitCount != src->format->bitCount) return E_INVALIDARG;
  // Caps the colour table at 1024 bytes, so the sizes computed from it stay small.
  if (b.biClrUsed > 256) return E_INVALIDARG;
  // Chroma is shared by whole groups of pixels and rows: the picture must hold whole groups.
  const Format& f = *src->format;
  if (f.kind == Kind::PlanarYuv && (b.biWidth % f.sx || src->Height() % f.sy)) return E_INVALIDARG;
  // A row must have room for its last, possibly partial, group. A Y41P picture 4 pixels wide needs
  // one group of 12 bytes, but 4 pixels at 12 bits are 6 bytes, or 8 when rounded to DWORDs, so it
  // is refused.
  if (f.kind == Kind::PackedYuv &&
      LONGLONG(b.biWidth + f.groupPixels - 1) / f.groupPixels * f.groupBytes > DibStride(b.biBitCount, b.biWidth))
    return E_INVALIDARG;
  RECT r;
  // In both format blocks the target rectangle lies at byte 16, after the source rectangle.
  std::memcpy(&r, pmt->pbFormat + 16, sizeof r);
  src->width = b.biWidth;
  src->height = src->Height();
  // An empty or inverted rectangle selects the whole bitmap, as set just above. Any other must lie
  // inside the bitmap, since its edges become offsets into the sample.
  if (r.right > r.left && r.bottom > r.top) {
    if (r.left < 0 || r.top < 0 || r.right > b.biWidth || r.bottom > src->Height()) return E_INVALIDARG;
    src->whole = r.left == 0 && r.top == 0 && r.right == b.biWidth && r.bottom == src->Height();
    src->left = r.left;
    src->top = r.top;
    src->width = r.right - r.left;
    src->height = r.bottom - r.top;
  }
  src->stride = DibStride(b.biBitCount, b.biWidth);
  return S_OK;
}

// Colour-table entries of a header.
DWORD TableEntries(const BITMAPINFOHEADER& b) {
  // A count of 0 stands for the full table at 8 bits or fewer, for example 256 entries at 8 bits,
  // and for no table at greater depths.
  if (b.biClrUsed) return b.biClrUsed;
  return b.biBitCount <= 8 ? 1u << b.biBitCount : 0;
}

DWORD TableBytes(const BITMAPINFOHEADER& b) {
  // BI_BITFIELDS adds three DWORD colour masks to the table's bytes.
  return 4 * TableEntries(b) + (b.biCompression == BI_BITFIELDS ? 12 : 0);
}

// The description FrameToDib produces.
HRESULT Describe(const Source& src, BOOL toRGB24, BITMAPINFOHEADER* out) {
  BITMAPINFOHEADER b = src.bih;
  b.biSize = sizeof(BITMAPINFOHEADER);
  b.biWidth = src.width;
  // The sign is kept because RGB rows are written in the order they have in memory; only the size
  // shrinks to the rectangle.
  b.biHeight = src.bih.biHeight < 0 ? -src.height : src.height;
  const GUID& st = src.format->subtype;
  // At 1 or 4 bits a rectangle's left edge can fall inside a byte, where a copy by bytes cannot
  // start. The rectangle is refused even when the output would be 24-bit.
  if ((IsEqualGUID(st, MEDIASUBTYPE_RGB1) || IsEqualGUID(st, MEDIASUBTYPE_RGB4)) && !src.whole) return E_INVALIDARG;
  // YUV becomes 24-bit RGB whatever the caller asks. An RGB24 source is left as it is, including
  // any colour count in its header.
  bool to24 = !src.Rgb() || (toRGB24 && !IsEqualGUID(st, MEDIASUBTYPE_RGB24));
  if (to24) {
    b.biPlanes = 1;
    b.biBitCount = 24;
    b.biCompression = BI_RGB;
    b.biClrUsed = 0;
    b.biClrImportant = 0;
    // ConvertYuv writes the top row first, which a DIB expresses with a negative height.
    if (!src.Rgb()) b.biHeight = -src.height;
  }
  b.biSizeImage = DWORD(src.height) * DWORD(DibStride(b.biBitCount, b.biWidth));
  *out = b;
  return S_OK;
}

// The source's bytes: the whole picture, in the layout of its kind.
LONGLONG PictureBytes(const Source& src) {
  LONGLONG w = src.bih.biWidth, h = src.Height();
  // Planar rows have no padding. YV12 at 16 x 16 takes 256 bytes of luma and two chroma planes of
  // 64, 384 in all.
  if (src.format->kind == Kind::PlanarYuv) {
    LONGLONG chroma = (w / src.format->sx) * (h / src.format->sy);
    return w * h + 2 * chroma;
  }
  return h * src.stride;
}

// Memory row of the picture's row i.
LONG SourceRow(const Source& src, LONG i) {
  // In a bottom-up bitmap the rectangle's last row comes first in memory. With height 240, top 20
  // and 100 rows, row 0 is memory row 240 - 120 = 120, the lowest row of the rectangle.
  return src.bih.biHeight < 0 ? src.top + i : src.Height() - (src.top + src.height) + i;
}

// Expands one source row to blue, green, red bytes. The row pointer is the start of the full
// source row; the rectangle's left edge is added here, pixel by pixel. The table may be null above
// 8 bits, where it is not read.
void ConvertRgbRow(const Source& src, const BYTE* table, DWORD entries, const BYTE* row, BYTE* out) {
  const GUID& st = src.format->subtype;
  auto entry = [&](DWORD index, BYTE* px) {
    // A pixel may hold an index beyond a short table, such as 200 with 16 entries. It becomes
    // black instead of reading past the table.
    if (index < entries) {
      std::memcpy(px, table + 4 * index, 3);
    } else {
      px[0] = px[1] = px[2] = 0;
    }
  };
  for (LONG x = 0; x < src.width; ++x, out += 3) {
    LONG sx = src.left + x;
    if (IsEqualGUID(st, MEDIASUBTYPE_RGB1)) {
      // The leftmost pixel is the highest bit of its byte; in the 4-bit case below it is the high
      // half.
      entry((row[sx / 8] >> (7 - sx % 8)) & 1, out);
    } else if (IsEqualGUID(st, MEDIASUBTYPE_RGB4)) {
      entry((sx & 1) ? row[sx / 2] & 0x0F : row[sx / 2] >> 4, out);
    } else if (IsEqualGUID(st, MEDIASUBTYPE_RGB8)) {
      entry(row[sx], out);
    } else if (IsEqualGUID(st, MEDIASUBTYPE_RGB565) || IsEqualGUID(st, MEDIASUBTYPE_RGB555)) {
      BYTE lo = row[2 * sx], hi = row[2 * sx + 1];
      WORD w = WORD(lo | hi << 8);
      // The multiplication pushes green's bits out of the byte and leaves blue's five at the top.
      // Each colour keeps its upper five bits with the low three zero, so white, 0xFFFF, becomes
      // 248, 248, 248.
      out[0] = BYTE(lo * 8);
      if (IsEqualGUID(st, MEDIASUBTYPE_RGB565)) {
        out[1] = BYTE((w >> 3) & 0xF8);
        out[2] = BYTE(hi & 0xF8);
      } else {
        out[1] = BYTE((w >> 2) & 0xF8);
        out[2] = BYTE((w >> 7) & 0xF8);
      }
    } else {  // RGB32
      std::memcpy(out, row + 4 * sx, 3);
    }
  }
}

// Converts the rectangle to top-down RGB24 rows in bits. The sample's length must have been
// checked against PictureBytes, since the plane and row positions are computed from the header
// alone.
HRESULT ConvertYuv(const Source& src, const BYTE* data, BYTE* bits) {
  const Format& f = *src.format;
  std::unique_ptr<CBase_to_RGB24> converter(f.make());
  if (!converter) return E_OUTOFMEMORY;
  LONG dstStride = DibStride(24, src.width);
  const BYTE* start;
  LONG srcStride;
  if (f.kind == Kind::PlanarYuv) {
    LONG w = src.bih.biWidth, h = src.Height();
    LONG chromaStride = w / f.sx;
    // The chroma planes follow the luma directly. For a 640 x 480 YV12 picture the first starts at
    // 307200 and the second, 320 x 240 bytes later, at 384000.
    const BYTE* first = data + LONG_PTR(w) * h;
    const BYTE* second = first + LONG_PTR(chromaStride) * (h / f.sy);
    LONG_PTR chromaOffset = LONG_PTR(src.top / f.sy) * chromaStride + src.left / f.sx;
    // The Cb plane is passed first, so the two swap for formats that store Cr first. Both take the
    // same offset, the rectangle's corner divided by the subsampling.
    converter->SetPlanes((f.crFirst ? second : first) + chromaOffset, (f.crFirst ? first : second) + chromaOffset);
    srcStride = w;
    start = data + LONG_PTR(src.top) * w + src.left;
  } else {
    srcStride = src.stride;
    // Packed data can only be entered at a group's start, so the left edge is rounded down: left 5
    // in YUY2 starts at group 2, byte 8, which is pixel 4.
    start = data + LONG_PTR(src.top) * srcStride + LONG_PTR(src.left / f.groupPixels) * f.groupBytes;
  }
  converter->Convert(start, bits, src.width, src.height, srcStride, dstStride);
  return S_OK;
}

// A file written whole: created (replacing, not shared), then each block checked.
class OutFile {
 public:
  // Any failure to open is reported as an invalid name. Write must follow only a successful
  // Create; the destructor closes the handle.
  HRESULT Create(LPCWSTR name) {
    // A symbolic link at the name is refused, never written through.
    h_ = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
    return h_ == INVALID_HANDLE_VALUE ? STG_E_INVALIDNAME : S_OK;
  }
  HRESULT Write(const void* data, DWORD bytes) {
    DWORD written = 0;
    if (!WriteFile(h_, data, bytes, &written, nullptr)) return STG_E_WRITEFAULT;
    // A write that succeeds but falls short is taken as a full disk.
    return written < bytes ? STG_E_MEDIUMFULL : S_OK;
  }
  ~OutFile() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

void PutLE(BYTE* p, DWORD v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = BYTE(v >> (8 * i));
}

// Frame buffers come from malloc because ResizeFrame frees the one it is given and returns another
// with std::free's family.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<BYTE, FreeDeleter>;

// Asks for at least one byte, so that null means failure and not an empty request.
Buffer Allocate(size_t bytes) { return Buffer(static_cast<BYTE*>(std::malloc(bytes ? bytes : 1))); }

}  // namespace

// Meant to be called twice: with info null to learn the size of header and table, then with a
// block of that size. An 8-bit picture with a full table needs 40 + 1024 = 1064 bytes. The block's
// size is not checked here.
HRESULT MediaTypeToBitmapInfo(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* info, LONG* pSize, BOOL toRGB24) {
  Source src;
  HRESULT hr = ParseType(pmt, &src);
  if (FAILED(hr)) return hr;
  BITMAPINFOHEADER b;
  hr = Describe(src, toRGB24, &b);
  if (FAILED(hr)) return hr;
  DWORD table = TableBytes(b);
  // The table follows the format's own header inside the type's block.
  if (table && src.bih.biSize + table > src.headerRoom) return E_INVALIDARG;
  if (pSize) *pSize = LONG(b.biSize + table);
  if (info) {
    std::memcpy(info, &b, sizeof b);
    if (table) std::memcpy(reinterpret_cast<BYTE*>(info) + b.biSize, src.header + src.bih.biSize, table);
  }
  return S_OK;
}

// The bits buffer must hold the biSizeImage that MediaTypeToBitmapInfo reports for the same
// toRGB24 value, because both get their layout from Describe.
HRESULT FrameToDib(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, BYTE* bits, BOOL toRGB24) {
  if (!pmt || !sample) return E_POINTER;
  Source src;
  HRESULT hr = ParseType(pmt, &src);
  if (FAILED(hr)) return hr;
  BITMAPINFOHEADER out;
  hr = Describe(src, toRGB24, &out);
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_INVALIDARG;
  LONG length = sample->GetActualDataLength();
  // The sample must hold the whole bitmap even when only a rectangle is wanted; this bounds all
  // the reads that follow.
  if (length <= 0 || LONGLONG(length) < PictureBytes(src)) return E_INVALIDARG;
  if (!bits) return E_POINTER;

  if (!src.Rgb()) return ConvertYuv(src, data, bits);

  LONG dstStride = DibStride(out.biBitCount, out.biWidth);
  if (out.biBitCount == 24 && src.bih.biBitCount != 24) {
    DWORD entries = TableEntries(src.bih);
    const BYTE* table = nullptr;
    if (src.bih.biBitCount <= 8) {
      // The colour table is read from the type's block, so it must end within it.
      if (src.bih.biSize + 4 * entries > src.headerRoom) return E_INVALIDARG;
      table = src.header + src.bih.biSize;
    }
    for (LONG i = 0; i < src.height; ++i)
      ConvertRgbRow(src, table, entries, data + LONG_PTR(SourceRow(src, i)) * src.stride, bits + LONG_PTR(i) * dstStride);
    return S_OK;
  }
  if (src.whole) {
    // Source and output have the same stride here, so rows and padding go over in one block.
    std::memcpy(bits, data, size_t(src.Height()) * size_t(src.stride));
    return S_OK;
  }
  // Only depths of 8 bits and more get here, as Describe refuses rectangles at 1 and 4 bits, so
  // the left offset falls on a whole byte.
  size_t rowBytes = (size_t(src.width) * src.bih.biBitCount + 7) / 8;
  size_t offset = size_t(src.left) * src.bih.biBitCount / 8;
  for (LONG i = 0; i < src.height; ++i)
    std::memcpy(bits + LONG_PTR(i) * dstStride, data + LONG_PTR(SourceRow(src, i)) * src.stride + offset, rowBytes);
  return S_OK;
}

// Produces one movable global block with header, table and pixels in a row. On success the caller
// owns it; on failure it is freed and *phDib stays null.
HRESULT SampleToDIB(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, HGLOBAL* phDib) {
  if (!pmt || !sample || !phDib) return E_POINTER;
  *phDib = nullptr;
  LONG size = 0;
  HRESULT hr = MediaTypeToBitmapInfo(pmt, nullptr, &size, FALSE);
  if (FAILED(hr)) return hr;
  BITMAPINFOHEADER head;
  Source src;
  hr = ParseType(pmt, &src);
  if (SUCCEEDED(hr)) hr = Describe(src, FALSE, &head);
  if (FAILED(hr)) return hr;
  // size covers header and table, so the pixels start at p + size below.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(size) + head.biSizeImage);
  if (!block) return E_OUTOFMEMORY;
  BYTE* p = static_cast<BYTE*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  hr = MediaTypeToBitmapInfo(pmt, reinterpret_cast<BITMAPINFOHEADER*>(p), &size, FALSE);
  if (SUCCEEDED(hr)) hr = FrameToDib(pmt, sample, p + size, FALSE);
  GlobalUnlock(block);
  if (FAILED(hr)) {
    GlobalFree(block);
    return hr;
  }
  *phDib = block;
  return S_OK;
}

// Decodes straight into the memory of a DIB section and wraps that bitmap in an OLE picture.
HRESULT SampleToBitmap(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, IPictureDisp** ppPicture) {
  if (!pmt || !sample || !ppPicture) return E_POINTER;
  *ppPicture = nullptr;
  LONG size = 0;
  HRESULT hr = MediaTypeToBitmapInfo(pmt, nullptr, &size, FALSE);
  if (FAILED(hr)) return hr;
  // BITMAPINFO with room for the largest table.
  Buffer info = Allocate(size_t(size) + sizeof(RGBQUAD));
  if (!info) return E_OUTOFMEMORY;
  hr = MediaTypeToBitmapInfo(pmt, reinterpret_cast<BITMAPINFOHEADER*>(info.get()), &size, FALSE);
  if (FAILED(hr)) return hr;
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.get()), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return E_OUTOFMEMORY;
  hr = FrameToDib(pmt, sample, static_cast<BYTE*>(bits), FALSE);
  if (SUCCEEDED(hr)) {
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    // TRUE makes the picture own the bitmap, so it is deleted below only when something failed.
    hr = OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(ppPicture));
  }
  if (FAILED(hr)) DeleteObject(bitmap);
  return hr;
}

HRESULT SaveSampleAsBmp(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, LPCWSTR fileName) {
  if (!pmt || !sample || !fileName) return E_POINTER;
  LONG size = 0;
  HRESULT hr = MediaTypeToBitmapInfo(pmt, nullptr, &size, FALSE);
  if (FAILED(hr)) return hr;
  Buffer info = Allocate(size_t(size));
  if (!info) return E_OUTOFMEMORY;
  auto* head = reinterpret_cast<BITMAPINFOHEADER*>(info.get());
  hr = MediaTypeToBitmapInfo(pmt, head, &size, FALSE);
  if (FAILED(hr)) return hr;
  Buffer bits = Allocate(head->biSizeImage);
  if (!bits) return E_OUTOFMEMORY;
  hr = FrameToDib(pmt, sample, bits.get(), FALSE);
  if (FAILED(hr)) return hr;
  // The file is opened only after the frame has been converted, so a bad type or sample leaves an
  // existing file untouched.
  OutFile file;
  hr = file.Create(fileName);
  if (FAILED(hr)) return hr;
  BYTE fileHeader[14] = {'B', 'M'};
  // The file header holds the total size at byte 2 and the offset of the pixels at byte 10. For
  // 320 x 240 RGB24 without a table these are 54 + 230400 = 230454 and 54.
  PutLE(fileHeader + 2, 14 + DWORD(size) + head->biSizeImage, 4);
  PutLE(fileHeader + 10, 14 + DWORD(size), 4);
  hr = file.Write(fileHeader, sizeof fileHeader);
  if (SUCCEEDED(hr)) hr = file.Write(info.get(), DWORD(size));
  if (SUCCEEDED(hr)) hr = file.Write(bits.get(), head->biSizeImage);
  return hr;
}

HRESULT SaveSampleAsStill(const AM_MEDIA_TYPE* pmt, IMediaSample* sample, LPCWSTR fileName, LONG format,
                          LONG quality, DWORD flags) {
  if (!fileName || !sample || !pmt) return E_POINTER;
  if (format < kStillBmp || format > kStillThumbnail) return E_INVALIDARG;
  // The bitmap path keeps the source's depth and ignores quality and flags; the other formats take
  // 24-bit pixels and need flags of 0.
  if (format == kStillBmp) return SaveSampleAsBmp(pmt, sample, fileName);
  if (flags != 0) return E_INVALIDARG;
  // Indexed by the format number, so the order must follow the format values. The first place is
  // not used, as bitmaps have already returned.
  static const LONG kTypes[] = {0, zrstill::kTypeCmp, zrstill::kTypeJpeg444, zrstill::kTypeJpeg422,
                                zrstill::kTypeJpeg411, zrstill::kTypeJpeg422};
  BITMAPINFOHEADER head;
  LONG size = 0;
  HRESULT hr = MediaTypeToBitmapInfo(pmt, nullptr, &size, TRUE);
  if (FAILED(hr)) return hr;
  // An RGB24 type may still carry a colour count, which makes size more than 40. It is refused
  // before the next call, as head has room for the header alone.
  if (size != LONG(sizeof head)) return E_INVALIDARG;  // 24-bit: no table
  MediaTypeToBitmapInfo(pmt, &head, &size, TRUE);
  BYTE* raw = static_cast<BYTE*>(std::malloc(head.biSizeImage ? head.biSizeImage : 1));
  if (!raw) return E_OUTOFMEMORY;
  Buffer bits(raw);
  hr = FrameToDib(pmt, sample, bits.get(), TRUE);
  if (FAILED(hr)) return hr;
  if (format == kStillThumbnail) {
    // ResizeFrame frees the old buffer on success and leaves it in p on failure. Ownership is
    // therefore given up first and taken back before hr is tested, so either buffer is freed once.
    BYTE* p = bits.release();
    hr = ResizeFrame(&head, &p, 160, 120);
    bits.reset(p);
    if (FAILED(hr)) return hr;
  }
  LONG height = head.biHeight < 0 ? -head.biHeight : head.biHeight;
  // Eight bytes a pixel; at the largest side, 16384 x 16384, this is 2^31, which still fits the
  // DWORD below.
  size_t capacity = size_t(height) * size_t(head.biWidth) * 8;
  Buffer output = Allocate(capacity);
  if (!output) return E_OUTOFMEMORY;
  OutFile file;
  hr = file.Create(fileName);
  if (FAILED(hr)) return hr;
  // Goes in as the buffer's capacity and is used afterwards as the number of bytes to write.
  DWORD produced = DWORD(capacity);
  LONG result = CompressStillImage(bits.get(), &head, output.get(), &produced, quality, 0, kTypes[format], nullptr, 0);
  if (result <= 0) return E_FAIL;
  return file.Write(output.get(), produced);
}

// Scales a frame to fit the new size with its proportions kept and centres it on a zeroed frame.
// *pBits must come from malloc, as it is freed and replaced on success; info and *pBits are
// assigned only once nothing more can fail. A side of -1 keeps the current one.
HRESULT ResizeFrame(BITMAPINFOHEADER* info, BYTE** pBits, LONG width, LONG height) {
  if (!info || !pBits || !*pBits) return E_POINTER;
  LONG oldWidth = info->biWidth, oldHeight = info->biHeight < 0 ? -info->biHeight : info->biHeight;
  if (width == -1) width = oldWidth;
  if (height == -1) height = oldHeight;
  if (width == oldWidth && height == oldHeight) return S_OK;
  if (width <= 0 || height <= 0 || oldWidth <= 0 || oldHeight <= 0) return E_INVALIDARG;
  LONG stride = DibStride(info->biBitCount, width);
  size_t frameBytes = size_t(height) * size_t(stride);
  BYTE* frame = static_cast<BYTE*>(std::calloc(frameBytes ? frameBytes : 1, 1));
  if (!frame) return E_OUTOFMEMORY;
  // Fits the width first, then the height if that is too tall. For 160 x 120, a 720 x 480 frame
  // becomes 160 x 106 with 7 rows above, and a 240 x 320 frame becomes 90 x 120 with 35 columns at
  // the left.
  LONG fitWidth = width, fitHeight = LONG(LONGLONG(oldHeight) * width / oldWidth);
  if (fitHeight > height) {
    fitHeight = height;
    fitWidth = LONG(LONGLONG(oldWidth) * height / oldHeight);
  }
  LONG fitStride = DibStride(info->biBitCount, fitWidth);
  BYTE* fitted = static_cast<BYTE*>(std::malloc(size_t(fitHeight) * fitStride + 1));
  if (!fitted) {
    std::free(frame);
    return E_OUTOFMEMORY;
  }
  HRESULT hr = ResampleBitmap(*pBits, oldWidth, oldHeight, info, DibStride(info->biBitCount, oldWidth), fitted,
                              fitWidth, fitHeight, RESAMPLE_SMOOTH);
  if (FAILED(hr)) {
    std::free(fitted);
    std::free(frame);
    return hr;
  }
  // Rows are placed by whole bytes per pixel, so the depth must be a multiple of 8.
  LONG bytesPerPixel = info->biBitCount / 8;
  LONG down = (height - fitHeight) / 2, across = (width - fitWidth) / 2;
  for (LONG y = 0; y < fitHeight; ++y)
    std::memcpy(frame + LONG_PTR(y + down) * stride + LONG_PTR(across) * bytesPerPixel,
                fitted + LONG_PTR(y) * fitStride, size_t(fitWidth) * bytesPerPixel);
  std::free(fitted);
  info->biWidth = width;
  info->biHeight = info->biHeight < 0 ? -height : height;
  info->biSizeImage = DWORD(frameBytes);
  std::free(*pBits);
  *pBits = frame;
  return S_OK;
}
