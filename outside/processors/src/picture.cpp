// Video media types and pictures in sample buffers.
#include "picture.h"

#include <dvdmedia.h>

#include <cstddef>
#include <cstring>
#include <numeric>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zmv {

namespace {

// Turns DirectShow video types into buffer layouts, lays plane pointers over sample memory and
// builds output types from a layout. LayoutOfType matches the subtype against kFormats, checks the
// size and fills a VideoLayout. Finish then sets the image size with the same row arithmetic that
// MapPicture uses for its pointers, so the two must change together. The fill, copy and crop
// helpers see only a Picture, whose pointers and strides already settle row order and U/V order.
// No pixel memory is allocated or owned here.
struct Format {
  const GUID* subtype;
  AVPixelFormat pix;
  int bits;
  bool swapUV;
};

// YV12 shares a pixel format with I420 and IYUV and differs only in swapUV. The RGB subtypes store
// blue first in memory, hence the BGR formats.
const Format kFormats[] = {
    {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12, false}, {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 12, false},
    {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12, true},  {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, false},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16, false}, {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, false},
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, false},
};

// At this limit the largest picture takes 16384 * 16384 * 4 = 2^30 bytes, so an image size fits a
// DWORD and also the LONG that sample lengths use.
constexpr int kMaxSide = 16384;

// For 4:2:0 this is the luma row. RGB rows are padded to four bytes: 5 pixels of 24 bits are 120
// bits, rounded up to 128, so 16 bytes.
int RowBytes(const VideoLayout& l) {
  if (l.planar420) return l.width;
  if (l.pix == AV_PIX_FMT_YUYV422 || l.pix == AV_PIX_FMT_UYVY422) return l.width * 2;
  return ((l.width * l.bits + 31) & ~31) / 8;
}

// Must run again whenever width or height changes. Chroma sides round up, so a 5x3 4:2:0 picture
// takes 15 + 2 * 3 * 2 = 27 bytes.
void Finish(VideoLayout* l) {
  if (l->planar420) {
    DWORD cw = DWORD(l->width + 1) / 2, ch = DWORD(l->height + 1) / 2;
    l->imageSize = DWORD(l->width) * DWORD(l->height) + 2 * cw * ch;
  } else {
    l->imageSize = DWORD(RowBytes(*l)) * DWORD(l->height);
  }
}

// The result points into the format block of mt and is valid only as long as that block. The
// block's size is checked before each cast, and avg stays untouched when null is returned.
const BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE* mt, REFERENCE_TIME* avg) {
  if (!mt || !mt->pbFormat) return nullptr;
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    if (avg) *avg = v->AvgTimePerFrame;
    return &v->bmiHeader;
  }
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) && mt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
    if (avg) *avg = v->AvgTimePerFrame;
    return &v->bmiHeader;
  }
  return nullptr;
}

// Bytes per pixel of plane 0 of a packed format.
int PackedBytes(AVPixelFormat pix) {
  switch (pix) {
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422:
      return 2;
    case AV_PIX_FMT_BGR24:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

// 4:2:2 formats share one U/V pair between two neighbouring pixels but keep chroma for every row,
// so they count here and not in ChromaHalvesHeight.
bool ChromaHalvesWidth(AVPixelFormat pix) {
  return pix == AV_PIX_FMT_YUV420P || pix == AV_PIX_FMT_YUYV422 || pix == AV_PIX_FMT_UYVY422;
}
bool ChromaHalvesHeight(AVPixelFormat pix) { return pix == AV_PIX_FMT_YUV420P; }

HRESULT LayoutOfType(const AM_MEDIA_TYPE* mt, VideoLayout* out) {
  if (!mt || !IsEqualGUID(mt->majortype, MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* b = HeaderOf(mt, nullptr);
  if (!b) return VFW_E_TYPE_NOT_ACCEPTED;
  const Format* f = nullptr;
  for (const Format& c : kFormats)
    if (IsEqualGUID(mt->subtype, *c.subtype)) f = &c;
  if (!f) return VFW_E_TYPE_NOT_ACCEPTED;
  // Widened before the sign is flipped, because the most negative LONG has no positive LONG
  // counterpart.
  int64_t h = b->biHeight < 0 ? -int64_t(b->biHeight) : int64_t(b->biHeight);
  if (b->biWidth <= 0 || b->biWidth > kMaxSide || h <= 0 || h > kMaxSide) return VFW_E_TYPE_NOT_ACCEPTED;
  VideoLayout l;
  l.subtype = mt->subtype;
  l.pix = f->pix;
  l.bits = f->bits;
  l.swapUV = f->swapUV;
  l.planar420 = f->pix == AV_PIX_FMT_YUV420P;
  l.width = int(b->biWidth);
  l.height = int(h);
  // A positive biHeight means bottom-up rows for RGB only; the YUV formats are top-down whatever
  // the sign.
  l.bottomUp = b->biHeight > 0 && (f->pix == AV_PIX_FMT_BGR24 || f->pix == AV_PIX_FMT_BGR0);
  // Packed 4:2:2 needs whole pixel pairs.
  if ((f->pix == AV_PIX_FMT_YUYV422 || f->pix == AV_PIX_FMT_UYVY422) && (l.width & 1)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2)) {
    // The pixels' shape from the picture aspect: (aspect x * height) : (aspect y * width).
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
    if (v->dwPictAspectRatioX && v->dwPictAspectRatioY && v->dwPictAspectRatioX <= 0x7FFFFFFF &&
        v->dwPictAspectRatioY <= 0x7FFFFFFF) {
      // For 720x576 shown at 16:9, x = 16 * 576 = 9216 and y = 9 * 720 = 6480; divided by their
      // gcd 144 this gives pixels of 64:45.
      int64_t x = int64_t(v->dwPictAspectRatioX) * l.height, y = int64_t(v->dwPictAspectRatioY) * l.width;
      const int64_t g = std::gcd(x, y);
      x /= g;
      y /= g;
      // A ratio too fine for an int is taken as square; so is 1 : 1.
      if (x != y && x <= 0x7FFFFFFF && y <= 0x7FFFFFFF) {
        l.pixelX = int(x);
        l.pixelY = int(y);
      }
    }
  }
  Finish(&l);
  *out = l;
  return S_OK;
}

VideoLayout Resized(const VideoLayout& l, int width, int height) {
  VideoLayout r = l;
  r.width = width;
  r.height = height;
  // The copied imageSize still belongs to the old size until this recomputes it.
  Finish(&r);
  return r;
}

void DisplayShape(const VideoLayout& l, int64_t* width, int64_t* height) {
  // The reverse of the step in LayoutOfType: 720x576 with 64:45 pixels gives 46080:25920, which
  // reduces to 16:9. Square pixels (0:0) leave the plain size to be reduced.
  int64_t w = l.width, h = l.height;
  if (l.pixelX > 0 && l.pixelY > 0) {
    w *= l.pixelX;
    h *= l.pixelY;
  }
  const int64_t g = std::gcd(w, h);
  *width = g ? w / g : w;
  *height = g ? h / g : h;
}

REFERENCE_TIME FrameTimeOfType(const AM_MEDIA_TYPE* mt) {
  REFERENCE_TIME avg = 0;
  return HeaderOf(mt, &avg) ? avg : 0;
}

Picture MapPicture(const VideoLayout& l, BYTE* buf) {
  Picture p;
  p.pix = l.pix;
  p.width = l.width;
  p.height = l.height;
  if (l.planar420) {
    int cw = (l.width + 1) / 2, ch = (l.height + 1) / 2;
    // The planes follow each other without padding: in a 5x3 picture the second starts at byte 15
    // and the third at 15 + 6 = 21.
    uint8_t* u = buf + size_t(l.width) * size_t(l.height);
    uint8_t* v = u + size_t(cw) * size_t(ch);
    p.data[0] = buf;
    // Index 1 is U and index 2 is V for every 4:2:0 subtype, so later code need not know about
    // YV12.
    p.data[1] = l.swapUV ? v : u;
    p.data[2] = l.swapUV ? u : v;
    p.linesize[0] = l.width;
    p.linesize[1] = p.linesize[2] = cw;
  } else {
    int stride = RowBytes(l);
    if (l.bottomUp) {
      // Row 0 is the last one in memory and the negative stride walks back: with 3 rows of 16
      // bytes, data[0] is buf + 32 and row 2 lands on buf.
      p.data[0] = buf + size_t(stride) * size_t(l.height - 1);
      p.linesize[0] = -stride;
    } else {
      p.data[0] = buf;
      p.linesize[0] = stride;
    }
  }
  return p;
}

// Shares the memory of p and copies nothing; the caller keeps the rectangle inside the picture.
// The signed strides make the offsets right for bottom-up pictures too.
Picture SubPicture(const Picture& p, int x, int y, int w, int h) {
  Picture r = p;
  r.width = w;
  r.height = h;
  if (p.pix == AV_PIX_FMT_YUV420P) {
    r.data[0] = p.data[0] + ptrdiff_t(y) * p.linesize[0] + x;
    r.data[1] = p.data[1] + ptrdiff_t(y / 2) * p.linesize[1] + x / 2;
    r.data[2] = p.data[2] + ptrdiff_t(y / 2) * p.linesize[2] + x / 2;
  } else {
    r.data[0] = p.data[0] + ptrdiff_t(y) * p.linesize[0] + ptrdiff_t(x) * PackedBytes(p.pix);
  }
  return r;
}

void FillPicture(const Picture& p, uint32_t rgb) {
  int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
  // BT.601 video range.
  int y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
  // The weights of U and V each add up to zero, so any grey gives 128 for both; white gives Y =
  // 56228 / 256 + 16 = 235.
  int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
  int v = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
  if (p.pix == AV_PIX_FMT_YUV420P) {
    int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    for (int row = 0; row < p.height; ++row) std::memset(p.data[0] + ptrdiff_t(row) * p.linesize[0], y, size_t(p.width));
    for (int row = 0; row < ch; ++row) {
      std::memset(p.data[1] + ptrdiff_t(row) * p.linesize[1], u, size_t(cw));
      std::memset(p.data[2] + ptrdiff_t(row) * p.linesize[2], v, size_t(cw));
    }
    return;
  }
  uint8_t px[4];
  int n = PackedBytes(p.pix);
  switch (p.pix) {
    // A 4:2:2 unit is four bytes for two pixels, so n replaces the two bytes per pixel from
    // PackedBytes.
    case AV_PIX_FMT_YUYV422: px[0] = uint8_t(y), px[1] = uint8_t(u), px[2] = uint8_t(y), px[3] = uint8_t(v); n = 4; break;
    case AV_PIX_FMT_UYVY422: px[0] = uint8_t(u), px[1] = uint8_t(y), px[2] = uint8_t(v), px[3] = uint8_t(y); n = 4; break;
    default: px[0] = uint8_t(b), px[1] = uint8_t(g), px[2] = uint8_t(r), px[3] = 0; break;
  }
  // RGB32 also has n == 4 but covers one pixel, so the format has to be tested as well.
  int unitPixels = n == 4 && (p.pix == AV_PIX_FMT_YUYV422 || p.pix == AV_PIX_FMT_UYVY422) ? 2 : 1;
  for (int row = 0; row < p.height; ++row) {
    uint8_t* d = p.data[0] + ptrdiff_t(row) * p.linesize[0];
    for (int x = 0; x + unitPixels <= p.width; x += unitPixels, d += n) std::memcpy(d, px, size_t(n));
  }
}

// Copies the visible bytes of each row, not the stride, so the two pictures may differ in padding
// and row direction.
void CopyPicture(const Picture& dst, const Picture& src) {
  if (src.pix == AV_PIX_FMT_YUV420P) {
    int cw = (src.width + 1) / 2, ch = (src.height + 1) / 2;
    av_image_copy_plane(dst.data[0], dst.linesize[0], src.data[0], src.linesize[0], src.width, src.height);
    av_image_copy_plane(dst.data[1], dst.linesize[1], src.data[1], src.linesize[1], cw, ch);
    av_image_copy_plane(dst.data[2], dst.linesize[2], src.data[2], src.linesize[2], cw, ch);
    return;
  }
  av_image_copy_plane(dst.data[0], dst.linesize[0], src.data[0], src.linesize[0], src.width * PackedBytes(src.pix),
                      src.height);
}

HRESULT MakeVideoType(const AM_MEDIA_TYPE* in, const VideoLayout& l, REFERENCE_TIME avgTimePerFrame,
                      CMediaType* out, bool info2) {
  REFERENCE_TIME avg = 0;
  const BITMAPINFOHEADER* b = HeaderOf(in, &avg);
  if (!b) return VFW_E_TYPE_NOT_ACCEPTED;
  // Starts zeroed, so the source and target rectangles are empty rather than carried over from a
  // picture of another size.
  VIDEOINFOHEADER vih{};
  vih.AvgTimePerFrame = avgTimePerFrame > 0 ? avgTimePerFrame : avg;
  vih.bmiHeader = *b;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = l.width;
  // Keep the row order of the source.
  vih.bmiHeader.biHeight = b->biHeight < 0 ? -l.height : l.height;
  vih.bmiHeader.biSizeImage = l.imageSize;
  // Image bits times frames per second, in 100 ns units: 829440 bytes at 400000 per frame give
  // 165888000. The product is 64-bit and the result is capped to fit the DWORD; an unknown frame
  // time leaves the rate at 0.
  if (vih.AvgTimePerFrame > 0)
    vih.dwBitRate = DWORD(std::min<int64_t>(int64_t(l.imageSize) * 8 * 10000000 / vih.AvgTimePerFrame, 0xFFFFFFFF));
  out->InitMediaType();
  out->SetType(&MEDIATYPE_Video);
  out->SetSubtype(&in->subtype);
  if (info2) {
    // The two headers share their first 48 bytes.
    VIDEOINFOHEADER2 v2{};
    std::memcpy(&v2, &vih, offsetof(VIDEOINFOHEADER, bmiHeader));
    v2.bmiHeader = vih.bmiHeader;
    int64_t w = 0, h = 0;
    DisplayShape(l, &w, &h);
    // The reduced aspect can still exceed 31 bits, and LayoutOfType ignores such values when it
    // reads a type back.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return E_INVALIDARG;
    v2.dwPictAspectRatioX = DWORD(w);
    v2.dwPictAspectRatioY = DWORD(h);
    out->SetFormatType(&FORMAT_VideoInfo2);
    if (!out->SetFormat(reinterpret_cast<const BYTE*>(&v2), sizeof v2)) return E_OUTOFMEMORY;
  } else {
    out->SetFormatType(&FORMAT_VideoInfo);
    if (!out->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih)) return E_OUTOFMEMORY;
  }
  out->SetTemporalCompression(FALSE);
  out->SetSampleSize(l.imageSize);
  return S_OK;
}

}  // namespace zmv
