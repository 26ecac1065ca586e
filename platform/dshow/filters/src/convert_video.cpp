// Color Space Converter over libswscale.
#include "convert_video.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "dshow_server.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zrconv {
namespace {

// Converts video pictures between RGB and YUV layouts with libswscale, cropping, scaling or
// padding as the media types ask. LayoutOfType turns a media type into plane offsets, strides and
// rectangles, and Rectangles pairs two such layouts; negotiation and streaming both go through
// these two, so they judge a pair alike. Transform first takes up type changes, then lets Prepare
// build the swscale context if prepared_ is false, converts, and paints the area outside the
// picture black. Setting a type, disconnecting and stopping just clear prepared_, which defers the
// rebuild to the next picture.
enum class Family { Rgb, Packed422, Planar420, SemiPlanar420 };

// One row of the table below. Rows live as long as the program, so code compares pointers to them
// to tell whether two types are the same. alpha makes FillBlack write opaque pixels.
struct Kind {
  const GUID* subtype;
  AVPixelFormat pix;
  WORD bits;
  Family family;
  bool swapUV;  // YV12: V plane before U
  bool alpha;
};

// In the order the output types are offered (RGB, then YUV).
const Kind kKinds[] = {
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, Family::Rgb, false, false},
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, Family::Rgb, false, false},
    {&MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 16, Family::Rgb, false, false},
    {&MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 16, Family::Rgb, false, false},
    {&MEDIASUBTYPE_ARGB32, AV_PIX_FMT_BGRA, 32, Family::Rgb, false, true},
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, Family::Packed422, false, false},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16, Family::Packed422, false, false},
    {&MEDIASUBTYPE_YVYU, AV_PIX_FMT_YVYU422, 16, Family::Packed422, false, false},
    {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12, Family::Planar420, false, false},
    {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 12, Family::Planar420, false, false},
    {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12, Family::Planar420, true, false},
    {&MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, 12, Family::SemiPlanar420, false, false},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];
// The largest picture, 16384 by 16384 at 4 bytes a pixel, takes 2^30 bytes, so offsets and sizes
// fit a LONG.
constexpr LONG kMaxSide = 16384;

// Null for an unknown subtype.
const Kind* KindOf(const GUID& subtype) {
  for (const Kind& k : kKinds)
    if (IsEqualGUID(*k.subtype, subtype)) return &k;
  return nullptr;
}

// Also true for a rectangle turned inside out.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// In a video header an all-zero rectangle means that none was given.
bool AllZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// A common view of the two header forms. The pointers lead into the media type's format block and
// are good only as long as that block is.
struct VideoHeader {
  const RECT* source;
  const RECT* target;
  REFERENCE_TIME avgTimePerFrame;
  const BITMAPINFOHEADER* bmi;
};

// The size is checked against the full header before the cast, so the members can be read without
// a further check.
bool HeaderOf(const AM_MEDIA_TYPE* mt, VideoHeader* h) {
  if (!mt || !mt->pbFormat) return false;
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    *h = {&v->rcSource, &v->rcTarget, v->AvgTimePerFrame, &v->bmiHeader};
    return true;
  }
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) && mt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
    *h = {&v->rcSource, &v->rcTarget, v->AvgTimePerFrame, &v->bmiHeader};
    return true;
  }
  return false;
}

// Whether an x (and for 4:2:0 a y) offset keeps the chroma samples whole.
bool Aligned(Family f, LONG x, LONG y) {
  // Packed 4:2:2 shares chroma between two columns, and 4:2:0 between two rows as well. A
  // rectangle starting at x = 3 would begin in the middle of a pair.
  switch (f) {
    case Family::Rgb: return true;
    case Family::Packed422: return (x & 1) == 0;
    default: return (x & 1) == 0 && (y & 1) == 0;
  }
}

// Relies on the subtype coming from LayoutOfType, as an unknown one would give a null pointer
// here.
Family FamilyOf(const PictureLayout& l) { return KindOf(*l.subtype)->family; }

// A rectangle of the picture (rows from the top) in the buffer's own row order.
RECT BufferRect(const PictureLayout& l, RECT r) {
  // In a bottom-up bitmap 480 rows high, picture rows 0 to 100 are buffer rows 380 to 480.
  // Applying it twice gives back the original rectangle.
  if (l.bottomUp) {
    LONG top = l.height - r.bottom;
    r.bottom = l.height - r.top;
    r.top = top;
  }
  return r;
}

// Where the point (x, y) of the bitmap lies in plane p, y counted in buffer rows.
BYTE* PlanePointer(BYTE* base, const PictureLayout& l, int p, LONG x, LONG y) {
  // For I420 640 pixels wide, the point (10, 4) in plane 1 is the plane's offset plus 2 * 320 + 5,
  // since both shifts are 1 and the stride is 320.
  return base + l.offset[p] + LONG(y >> l.shiftY[p]) * l.stride[p] + LONG(x >> l.shiftX[p]) * l.bytesPerPixel[p];
}

// The rectangle of the input picture to take and where it goes in the output bitmap.
bool Rectangles(const PictureLayout& in, const PictureLayout& out, RECT* from, RECT* to) {
  const RECT& pic = in.picture;
  // The output type's source rectangle is counted from the corner of the input's picture, not of
  // its bitmap, and must lie within that picture.
  if (out.sourceGiven) {
    const RECT& s = out.source;
    if (s.left < 0 || s.top < 0 || s.right > Width(pic) || s.bottom > Height(pic)) return false;
    *from = RECT{pic.left + s.left, pic.top + s.top, pic.left + s.right, pic.top + s.bottom};
  } else {
    *from = pic;
  }
  // With a 640x480 input and no rectangles given, a 656x480 output gets the picture unscaled in
  // its left 640 columns, while an 800x600 output gets it scaled to the full bitmap.
  if (out.targetGiven)
    *to = out.picture;
  else if (out.height == Height(*from) && out.width >= Width(*from))
    *to = RECT{0, 0, Width(*from), Height(*from)};  // a wider buffer: padded rows
  else
    *to = RECT{0, 0, out.width, out.height};
  return Aligned(FamilyOf(in), from->left, from->top) && Aligned(FamilyOf(out), to->left, to->top);
}

// Paints a rectangle of the picture black (YUV: Y 16, chroma 128).
void FillBlack(BYTE* base, const PictureLayout& l, RECT r) {
  // Transform passes the strips on all four sides, and those that have no area end here.
  if (Empty(r)) return;
  r = BufferRect(l, r);
  const Kind* k = KindOf(*l.subtype);
  switch (k->family) {
    case Family::Rgb: {
      for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* p = PlanePointer(base, l, 0, r.left, y);
        size_t n = size_t(Width(r)) * size_t(l.bytesPerPixel[0]);
        std::memset(p, 0, n);
        if (k->alpha)
          for (size_t i = 3; i < n; i += 4) p[i] = 0xFF;
      }
      break;
    }
    case Family::Packed422: {
      // A pixel pair shared with the picture is left to it.
      r.left = (r.left + 1) & ~1;
      // An odd width is rounded up to a whole pair. Width 7 needs 4 pairs or 16 bytes, which is
      // exactly the stride once rounded to 4 bytes.
      r.right = std::min<LONG>(l.width + (l.width & 1), (r.right + 1) & ~1);
      // UYVY has chroma in the even bytes; YUY2 and YVYU have luma there. U and V are both 128 for
      // black, so their order does not matter.
      bool uyvy = IsEqualGUID(*l.subtype, MEDIASUBTYPE_UYVY);
      for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* p = PlanePointer(base, l, 0, r.left, y);
        for (LONG x = r.left; x < r.right; x += 2, p += 4) {
          p[0] = p[2] = uyvy ? 128 : 16;
          p[1] = p[3] = uyvy ? 16 : 128;
        }
      }
      break;
    }
    case Family::Planar420:
    case Family::SemiPlanar420: {
      for (LONG y = r.top; y < r.bottom; ++y) std::memset(PlanePointer(base, l, 0, r.left, y), 16, size_t(Width(r)));
      // Chroma samples shared with the picture are left to it.
      RECT c{(r.left + 1) >> 1, (r.top + 1) >> 1, (r.right + 1) >> 1, (r.bottom + 1) >> 1};
      for (int p = 1; p < l.planes; ++p) {
        size_t n = size_t(Width(c)) * size_t(l.bytesPerPixel[p]);
        // c is already in chroma units, so the address is worked out here; PlanePointer would
        // halve the coordinates a second time.
        for (LONG y = c.top; y < c.bottom; ++y)
          std::memset(base + l.offset[p] + y * l.stride[p] + c.left * l.bytesPerPixel[p], 128, n);
      }
      break;
    }
  }
}

}  // namespace

// The subtype alone picks the pixel format, and biCompression is not consulted. *layout is written
// only when everything has passed.
bool LayoutOfType(const AM_MEDIA_TYPE* mt, PictureLayout* layout) {
  if (!mt || !layout || !IsEqualGUID(mt->majortype, MEDIATYPE_Video)) return false;
  const Kind* k = KindOf(mt->subtype);
  VideoHeader h{};
  if (!k || !HeaderOf(mt, &h)) return false;
  const BITMAPINFOHEADER& b = *h.bmi;
  // The lower limit on biHeight also makes the negation below free of overflow.
  if (b.biWidth <= 0 || b.biWidth > kMaxSide || b.biHeight == 0 || b.biHeight < -kMaxSide ||
      b.biHeight > kMaxSide || b.biBitCount != k->bits)
    return false;
  PictureLayout l;
  l.subtype = k->subtype;
  l.pixelFormat = k->pix;
  l.width = b.biWidth;
  l.height = b.biHeight < 0 ? -b.biHeight : b.biHeight;
  // Only RGB follows the DIB rule that a positive height means bottom-up. YUV is taken as top-down
  // whatever the sign.
  l.bottomUp = k->family == Family::Rgb && b.biHeight > 0;
  const LONG w = l.width, hgt = l.height;
  // Rounded up so that an odd last column or row has chroma too: a 5x5 picture has 3x3 chroma
  // samples.
  const LONG cw = (w + 1) / 2, ch = (hgt + 1) / 2;
  int64_t size = 0;
  switch (k->family) {
    case Family::Rgb:
    case Family::Packed422: {
      // Rows are padded to 4 bytes: five 24-bit pixels take 120 bits, rounded to 128, so the
      // stride is 16.
      LONG stride = LONG(((int64_t(w) * k->bits + 31) & ~int64_t(31)) / 8);
      l.stride[0] = stride;
      l.bytesPerPixel[0] = k->bits / 8;
      size = int64_t(stride) * hgt;
      break;
    }
    case Family::Planar420: {
      l.planes = 3;
      l.stride[0] = w;
      l.stride[1] = l.stride[2] = cw;
      l.bytesPerPixel[0] = l.bytesPerPixel[1] = l.bytesPerPixel[2] = 1;
      l.shiftX[1] = l.shiftY[1] = l.shiftX[2] = l.shiftY[2] = 1;
      // At 640x480 the chroma planes start at 307200 and 384000. Planes 1 and 2 stay U and V for
      // swscale; for YV12 only their offsets change places.
      LONG first = w * hgt, second = first + cw * ch;
      l.offset[1] = k->swapUV ? second : first;  // U
      l.offset[2] = k->swapUV ? first : second;  // V
      size = int64_t(w) * hgt + 2 * int64_t(cw) * ch;
      break;
    }
    case Family::SemiPlanar420: {
      l.planes = 2;
      l.stride[0] = w;
      // For an odd width the chroma rows are longer than the luma rows: width 5 gives strides of 5
      // and 6.
      l.stride[1] = cw * 2;
      l.bytesPerPixel[0] = 1;
      l.bytesPerPixel[1] = 2;
      l.shiftX[1] = l.shiftY[1] = 1;
      l.offset[1] = w * hgt;
      size = int64_t(w) * hgt + int64_t(cw) * 2 * ch;
      break;
    }
  }
  if (size <= 0 || size > 0x7FFFFFFF) return false;
  l.imageSize = DWORD(size);
  l.picture = RECT{0, 0, w, hgt};
  const RECT& t = *h.target;
  // The target rectangle is where the picture sits in this bitmap, so it has to lie inside it.
  // Without one, the whole bitmap is the picture.
  if (!AllZero(t)) {
    if (Empty(t) || t.left < 0 || t.top < 0 || t.right > w || t.bottom > hgt) return false;
    l.picture = t;
    l.targetGiven = true;
  }
  const RECT& s = *h.source;
  // There is no upper limit here because the rectangle refers to the other side's picture, whose
  // size is unknown at this point; Rectangles checks it.
  if (!AllZero(s)) {
    if (Empty(s) || s.left < 0 || s.top < 0) return false;
    l.source = s;
    l.sourceGiven = true;
  }
  *layout = l;
  return true;
}

// ---- the filter ----

CUnknown* CALLBACK ColourConverter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* f = new (std::nothrow) ColourConverter(outer, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

ColourConverter::ColourConverter(LPUNKNOWN outer, HRESULT*)
    : CTransformFilter("Color Space Converter", outer, CLSID_Colour) {}

ColourConverter::~ColourConverter() { sws_freeContext(sws_); }

HRESULT ColourConverter::CheckInputType(const CMediaType* mtIn) {
  PictureLayout l;
  return LayoutOfType(mtIn, &l) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Runs the same steps as Prepare short of making the swscale context, so a pair whose rectangles
// do not work out is refused at connection time.
HRESULT ColourConverter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  PictureLayout in, out;
  RECT from, to;
  if (!LayoutOfType(mtIn, &in) || !LayoutOfType(mtOut, &out) || !Rectangles(in, out, &from, &to))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// For NV12 input the order is YUY2, the five RGB kinds, NV12, then UYVY, YVYU, I420, IYUV and
// YV12. For RGB32 it is RGB32, the other RGB kinds, then the YUV ones.
HRESULT ColourConverter::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const CMediaType& inMt = m_pInput->CurrentMediaType();
  PictureLayout in;
  VideoHeader h{};
  if (!LayoutOfType(&inMt, &in) || !HeaderOf(&inMt, &h)) return E_UNEXPECTED;
  const Kind* own = KindOf(inMt.subtype);
  // An RGB input is offered unchanged first; a YUV input leads the YUV subtypes. A 4:2:0 input
  // offers YUY2 before anything else: repeating its chroma rows is a plain copy, where RGB
  // costs a filtered conversion here and a slow one again in whatever scales it for display.
  const Kind* yuy2 = KindOf(MEDIASUBTYPE_YUY2);
  const bool yuy2First = own->family == Family::Planar420 || own->family == Family::SemiPlanar420;
  // Each kind goes in exactly once, so the array cannot overflow.
  const Kind* order[kKindCount];
  size_t n = 0;
  if (yuy2First) order[n++] = yuy2;
  if (own->family == Family::Rgb) order[n++] = own;
  for (const Kind& k : kKinds)
    if (k.family == Family::Rgb && &k != own) order[n++] = &k;
  if (own->family != Family::Rgb) order[n++] = own;
  for (const Kind& k : kKinds)
    if (k.family != Family::Rgb && &k != own && !(yuy2First && &k == yuy2)) order[n++] = &k;
  if (size_t(position) >= n) return VFW_S_NO_MORE_ITEMS;
  const Kind& k = *order[position];

  // The size offered is that of the input's picture, not its bitmap, so padding columns in the
  // input do not carry over.
  LONG w = Width(in.picture), hgt = Height(in.picture);
  bool sameType = &k == own;
  // The second header form, with its interlace and aspect fields, is kept only when the input's
  // own subtype is offered.
  bool info2 = sameType && IsEqualGUID(inMt.formattype, FORMAT_VideoInfo2);
  bool masks = IsEqualGUID(*k.subtype, MEDIASUBTYPE_RGB565);
  ULONG size = info2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER) + (masks ? SIZE_MASKS : 0);
  BYTE* block = mt->AllocFormatBuffer(size);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, size);
  BITMAPINFOHEADER* b;
  RECT* rects;
  if (info2) {
    auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    *v2 = *reinterpret_cast<const VIDEOINFOHEADER2*>(inMt.pbFormat);
    rects = &v2->rcSource;
    b = &v2->bmiHeader;
    v2->AvgTimePerFrame = h.avgTimePerFrame;
  } else {
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
    rects = &v->rcSource;
    b = &v->bmiHeader;
    v->AvgTimePerFrame = h.avgTimePerFrame;
  }
  // rcTarget directly follows rcSource in both header forms, so one pointer reaches both.
  rects[0] = rects[1] = RECT{0, 0, w, hgt};
  b->biSize = sizeof(BITMAPINFOHEADER);
  b->biWidth = w;
  // Top-down RGB stays so when passed through; other outputs are bottom-up DIBs.
  b->biHeight = (sameType && h.bmi->biHeight < 0) ? -hgt : hgt;
  b->biPlanes = 1;
  b->biBitCount = k.bits;
  // BI_RGB at 16 bits means 5-5-5, so 5-6-5 has to be marked BI_BITFIELDS. A YUV subtype carries
  // its FOURCC in the first field of its GUID.
  b->biCompression = k.family == Family::Rgb ? (masks ? BI_BITFIELDS : BI_RGB) : k.subtype->Data1;
  if (masks) {
    DWORD* m = reinterpret_cast<DWORD*>(block + sizeof(VIDEOINFOHEADER));
    m[0] = 0xF800;
    m[1] = 0x07E0;
    m[2] = 0x001F;
  }
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(k.subtype);
  mt->SetFormatType(info2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  PictureLayout out;
  // Measures the type just built, so subtype, format type, dimensions and bit count have to be in
  // place by now; only the sizes that follow from them are filled in afterwards.
  if (!LayoutOfType(mt, &out)) return E_UNEXPECTED;
  b->biSizeImage = out.imageSize;
  // Whole frames a second: 400000 units a frame gives 25, and 333667 gives 29. An unknown frame
  // time makes the bit rate 0.
  int64_t rate = h.avgTimePerFrame > 0 ? UNITS / h.avgTimePerFrame : 0;
  DWORD bitRate = DWORD(std::min<int64_t>(int64_t(out.imageSize) * 8 * rate, 0xFFFFFFFFLL));
  if (info2)
    reinterpret_cast<VIDEOINFOHEADER2*>(block)->dwBitRate = bitRate;
  else
    reinterpret_cast<VIDEOINFOHEADER*>(block)->dwBitRate = bitRate;
  mt->SetTemporalCompression(FALSE);
  mt->SetSampleSize(out.imageSize);
  return S_OK;
}

HRESULT ColourConverter::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  PictureLayout out;
  if (!LayoutOfType(&m_pOutput->CurrentMediaType(), &out)) return E_UNEXPECTED;
  LONG need = LONG(out.imageSize);
  if (prop->cbBuffer < need) prop->cbBuffer = need;
  if (prop->cBuffers < 2) prop->cBuffers = 2;
  if (prop->cbAlign <= 0) prop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(prop, &actual);
  if (FAILED(hr)) return hr;
  // A picture is written into one buffer in a single piece, so a smaller buffer than asked for
  // cannot be used.
  return actual.cbBuffer < need ? E_FAIL : S_OK;
}

// Reached through the pins whenever either type is set, including the changes Transform makes in
// mid-stream. The context itself stays until Prepare replaces it.
HRESULT ColourConverter::SetMediaType(PIN_DIRECTION, const CMediaType*) {
  prepared_ = false;
  return S_OK;
}

HRESULT ColourConverter::BreakConnect(PIN_DIRECTION) {
  prepared_ = false;
  return S_OK;
}

HRESULT ColourConverter::StopStreaming() {
  prepared_ = false;
  return S_OK;
}

// Does its work once per pair of types; while prepared_ holds, in_, out_, from_ and to_ match the
// context in sws_.
HRESULT ColourConverter::Prepare() {
  if (prepared_) return S_OK;
  if (!LayoutOfType(&m_pInput->CurrentMediaType(), &in_) || !LayoutOfType(&m_pOutput->CurrentMediaType(), &out_) ||
      !Rectangles(in_, out_, &from_, &to_))
    return VFW_E_TYPE_NOT_ACCEPTED;
  bool scaled = Width(from_) != Width(to_) || Height(from_) != Height(to_);
  // The flags depend on the pair: bicubic when the size changes, bilinear otherwise, with the
  // exceptions below overriding that.
  bool rgbToRgb = FamilyOf(in_) == Family::Rgb && FamilyOf(out_) == Family::Rgb;
  int flags = (scaled ? SWS_BICUBIC : SWS_BILINEAR) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;
  // RGB to RGB of one size goes pixel by pixel (the general path would pass through 4:2:2).
  if (rgbToRgb && !scaled) flags = SWS_POINT;
  // Full chroma interpolation, where swscale has it (not for 16-bit RGB).
  if (out_.pixelFormat != AV_PIX_FMT_RGB565LE && out_.pixelFormat != AV_PIX_FMT_RGB555LE) flags |= SWS_FULL_CHR_H_INT;
  // 4:2:0 to YUY2 of one size repeats each chroma row: swscale's direct path, a plain copy.
  const Family inFamily = FamilyOf(in_);
  if (!scaled && out_.pixelFormat == AV_PIX_FMT_YUYV422 &&
      (inFamily == Family::Planar420 || inFamily == Family::SemiPlanar420))
    flags = SWS_POINT;
  // Built anew rather than altered, since the options have to be set before sws_init_context.
  sws_freeContext(sws_);
  sws_ = sws_alloc_context();
  if (!sws_) return E_OUTOFMEMORY;
  av_opt_set_int(sws_, "srcw", Width(from_), 0);
  av_opt_set_int(sws_, "srch", Height(from_), 0);
  av_opt_set_int(sws_, "src_format", in_.pixelFormat, 0);
  av_opt_set_int(sws_, "dstw", Width(to_), 0);
  av_opt_set_int(sws_, "dsth", Height(to_), 0);
  av_opt_set_int(sws_, "dst_format", out_.pixelFormat, 0);
  av_opt_set_int(sws_, "sws_flags", flags, 0);
  // Plain rounding to the 16-bit RGB formats: the same colour gives the same pixel.
  av_opt_set(sws_, "sws_dither", "none", 0);
  // swscale's direct paths between YUV layouts mishandle odd sizes (a last chroma row left
  // unwritten, reads past the planes); a neutral vertical filter sends those through the
  // general path.
  SwsFilter* filter = nullptr;
  bool yuvToYuv = FamilyOf(in_) != Family::Rgb && FamilyOf(out_) != Family::Rgb;
  // The OR has its lowest bit set if either side is odd, as with 641x480.
  if (!scaled && yuvToYuv && ((Width(to_) | Height(to_)) & 1)) {
    filter = static_cast<SwsFilter*>(av_mallocz(sizeof(SwsFilter)));
    SwsVector* v = sws_allocVec(3);
    // One allocation may have succeeded, and both release calls accept null. prepared_ is still
    // false, so the next attempt frees sws_ and starts over.
    if (!filter || !v) {
      av_free(filter);
      sws_freeVec(v);
      return E_OUTOFMEMORY;
    }
    // The weights 0, 1, 0 give each row back as it was, so the picture itself is not changed.
    v->coeff[0] = v->coeff[2] = 0.0;
    v->coeff[1] = 1.0;
    filter->lumV = v;
  }
  int init = sws_init_context(sws_, filter, nullptr);
  // The filter is needed only while the context is being set up.
  if (filter) {
    sws_freeVec(filter->lumV);
    av_free(filter);
  }
  if (init < 0) {
    sws_freeContext(sws_);
    sws_ = nullptr;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // True when the picture leaves part of the output bitmap uncovered, such as columns 640 to 656
  // of a padded row.
  fillOutside_ = to_.left != 0 || to_.top != 0 || to_.right != out_.width || to_.bottom != out_.height;
  prepared_ = true;
  return S_OK;
}

// The input's type change is handled before the output's, so a type asked for downstream is
// checked against the new input. Both go through the pins, which clear prepared_, and Prepare then
// works from the final pair.
HRESULT ColourConverter::Transform(IMediaSample* in, IMediaSample* out) {
  // A new input type travels with its first sample (already checked by the input pin).
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
    CMediaType mt;
    HRESULT hr = mt.Set(*props->pMediaType);
    if (FAILED(hr)) return hr;
    hr = m_pInput->SetMediaType(&mt);
    if (FAILED(hr)) return hr;
  }
  // A downstream pin asks for a new output type on the buffer it hands out.
  AM_MEDIA_TYPE* asked = nullptr;
  if (out->GetMediaType(&asked) == S_OK && asked) {
    CMediaType mt;
    HRESULT hr = mt.Set(*asked);
    // The caller owns the type it got from the sample, and mt now has its own copy.
    DeleteMediaType(asked);
    if (FAILED(hr)) return hr;
    // A buffer that repeats the current type does not cost a new context.
    if (mt != m_pOutput->CurrentMediaType()) {
      if (CheckTransform(&m_pInput->CurrentMediaType(), &mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
      hr = m_pOutput->SetMediaType(&mt);
      if (FAILED(hr)) return hr;
    }
  }
  HRESULT hr = Prepare();
  if (FAILED(hr)) return hr;
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  in->GetPointer(&src);
  out->GetPointer(&dst);
  if (!src || !dst) return E_POINTER;
  // A picture cut short is dropped rather than read past its end.
  if (in->GetActualDataLength() < LONG(in_.imageSize)) return S_FALSE;
  // Checked against the current output type, which may have just grown through a change on this
  // very buffer.
  if (out->GetSize() < LONG(out_.imageSize)) return VFW_E_BUFFER_OVERFLOW;

  // swscale is given rows from the top with positive strides only: both pictures in their own
  // buffer order when the orders agree, else the RGB side's rows reversed through a scratch copy.
  RECT srcRect = BufferRect(in_, from_), dstRect = BufferRect(out_, to_);
  const uint8_t* srcPlanes[4] = {};
  int srcStrides[4] = {};
  uint8_t* dstPlanes[4] = {};
  int dstStrides[4] = {};
  for (int p = 0; p < in_.planes; ++p) {
    srcPlanes[p] = PlanePointer(src, in_, p, srcRect.left, srcRect.top);
    srcStrides[p] = in_.stride[p];
  }
  for (int p = 0; p < out_.planes; ++p) {
    dstPlanes[p] = PlanePointer(dst, out_, p, dstRect.left, dstRect.top);
    dstStrides[p] = out_.stride[p];
  }
  const LONG rows = Height(from_);
  // When both are bottom-up, both are handed over last row first. The two reversals cancel out,
  // and the picture lands the right way up without a copy.
  if (in_.bottomUp == out_.bottomUp) {
    sws_scale(sws_, srcPlanes, srcStrides, 0, rows, dstPlanes, dstStrides);
  } else if (out_.bottomUp) {
    // Only RGB can be bottom-up, so one plane is enough. Rows are converted top-down into the
    // scratch buffer and then copied in reverse.
    size_t rowBytes = size_t(Width(to_)) * out_.bytesPerPixel[0];
    // Scratch rows start 32 bytes apart or a multiple of that: three 24-bit pixels take 9 bytes
    // and a pitch of 32. The buffer only grows, so a steady stream allocates once.
    int pitch = int((rowBytes + 31) & ~size_t(31));
    size_t need = size_t(pitch) * size_t(Height(to_)) + 64;
    if (scratch_.size() < need) scratch_.resize(need);
    uint8_t* tmp[4] = {scratch_.data()};
    int tmpStrides[4] = {pitch};
    sws_scale(sws_, srcPlanes, srcStrides, 0, rows, tmp, tmpStrides);
    // For a 480-row output filled by the picture, row 0 goes to buffer row 479, which a bottom-up
    // bitmap shows at the top.
    for (LONG i = 0; i < Height(to_); ++i)
      std::memcpy(PlanePointer(dst, out_, 0, dstRect.left, dstRect.bottom - 1 - i), scratch_.data() + size_t(i) * pitch, rowBytes);
  } else {
    size_t rowBytes = size_t(Width(from_)) * in_.bytesPerPixel[0];
    int pitch = int((rowBytes + 31) & ~size_t(31));
    size_t need = size_t(pitch) * size_t(rows) + 64;
    if (scratch_.size() < need) scratch_.resize(need);
    // The same reversal on the input side, done before the conversion, so swscale sees the picture
    // from its top row.
    for (LONG i = 0; i < rows; ++i)
      std::memcpy(scratch_.data() + size_t(i) * pitch, PlanePointer(src, in_, 0, srcRect.left, srcRect.bottom - 1 - i), rowBytes);
    const uint8_t* tmp[4] = {scratch_.data()};
    int tmpStrides[4] = {pitch};
    sws_scale(sws_, tmp, tmpStrides, 0, rows, dstPlanes, dstStrides);
  }
  // After the conversion: swscale may write past the rows' width into a wider pitch.
  if (fillOutside_) {
    // Strips above and below span the full width; those at the sides cover only the picture's own
    // rows, so no corner is painted twice. The coordinates are picture rows, which FillBlack turns
    // into buffer rows.
    const LONG W = out_.width, H = out_.height;
    FillBlack(dst, out_, RECT{0, 0, W, to_.top});
    FillBlack(dst, out_, RECT{0, to_.bottom, W, H});
    FillBlack(dst, out_, RECT{0, to_.top, to_.left, to_.bottom});
    FillBlack(dst, out_, RECT{to_.right, to_.top, W, to_.bottom});
  }
  out->SetActualDataLength(LONG(out_.imageSize));
  return S_OK;
}

// ---- registration ----

namespace {

zrdshow::SystemFilterPins ColourPins() {
  static REGPINTYPES types[kKindCount];
  static REGFILTERPINS2 pins[2];
  // Filled once, on the first call, from kKinds, so a kind added to that table shows up on both
  // pins. The arrays are static because the result points to them.
  static const bool made = [] {
    for (size_t i = 0; i < kKindCount; ++i) types[i] = {&MEDIATYPE_Video, kKinds[i].subtype};
    pins[0] = {0, 1, UINT(kKindCount), types, 0, nullptr, &GUID_NULL};
    pins[1] = {REG_PINFLAG_B_OUTPUT, 1, UINT(kKindCount), types, 0, nullptr, &GUID_NULL};
    return true;
  }();
  (void)made;
  return {pins, 2};
}

const zrdshow::SystemClass g_colour(CLSID_Colour, u"Color Space Converter",
                                    zrdshow::CreateObject<ColourConverter::CreateInstance>, MERIT_UNLIKELY,
                                    ColourPins);

}  // namespace
}  // namespace zrconv
