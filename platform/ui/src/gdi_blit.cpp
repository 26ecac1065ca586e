// Block transfers: BitBlt and StretchBlt with raster operations, DIBs to devices, transparent and
// alpha blending, gradients.
#include <cmath>
#include <cstring>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace {

// Both mono tests in matchBlitDepth go through here. A DC that isn't a memory DC, or a memory DC
// with no bitmap selected, counts as colour.
bool isMonoDc(const DeviceContext& dc) {
  return dc.kind == DeviceContext::kMemory && dc.bitmapObject && dc.bitmapObject->monochrome;
}

// Whether the operation's result depends on the pattern, the source.
bool ropUsesPattern(DWORD rop) {
  BYTE r = BYTE(rop >> 16);
  return ((r >> 4) & 0x0F) != (r & 0x0F);
}
// The same idea for S: bits 2, 3, 6 and 7 are the results for S = 1, and shifting by two lays them
// over those for S = 0. DSTINVERT's 0x55 gives 0x11 both ways, so it needs no source; SRCCOPY's
// 0xCC gives 0x33 against 0, so it does.
bool ropUsesSource(DWORD rop) {
  BYTE r = BYTE(rop >> 16);
  return ((r >> 2) & 0x33) != (r & 0x33);
}

// One raster operation on 24-bit colours: each result bit is the table bit of its (P, S, D) bits.
inline DWORD ternaryRop(BYTE table, DWORD p, DWORD s, DWORD d) {
  DWORD out = 0;
  // Each set table bit adds the colour bits where P, S and D have exactly that combination.
  // SRCAND's 0x88 has bits 3 and 7, that is S and D set with P either way, so the result is S & D.
  // The inverted operands also set the top byte, which the final mask removes.
  for (int i = 0; i < 8; ++i)
    if (table & (1 << i)) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return out & 0xFFFFFF;
}

// The pixels of a logical rectangle of a DC's target (outside the target: black).
QImage grabDcPixels(DeviceContext& dc, const QRect& logical) {
  QImage* t = dc.Target();
  if (!t || t->isNull()) return QImage();
  return t->copy(logical.translated(dc.origin));
}

// Source pixels as the destination takes them: a monochrome source gives the destination's text
// colour for black and background colour for white; a colour source into a monochrome
// destination gives white where it has the source's background colour, black elsewhere.
void matchBlitDepth(QImage& img, const DeviceContext& source, const DeviceContext& dest) {
  // Equal depths leave the image untouched. Otherwise the text and background colours come from
  // the destination, but the key colour that turns white comes from the source DC. Comparisons use
  // the low 24 bits only, so the top byte of a stored pixel can't spoil a match.
  bool fromMono = isMonoDc(source), toMono = isMonoDc(dest);
  if (fromMono == toMono) return;
  QRgb fore = ToQColor(dest.textColor).rgb(), back = ToQColor(dest.bkColor).rgb();
  QRgb key = ToQColor(source.bkColor).rgb() & 0xFFFFFF;
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if (fromMono)
        row[x] = (row[x] & 0xFFFFFF) ? back : fore;
      else
        row[x] = (row[x] & 0xFFFFFF) == key ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
  }
}

// The source scaled (and mirrored for sizes of opposite signs) to the destination's size.
QImage fitBlitSource(QImage src, int swidth, int sheight, int width, int height, bool smooth) {
  // Only signs that differ mirror the image; two negative sizes cancel out. A source width of 10
  // with a destination width of -20 is flipped, then scaled to 20. Callers place the result in a
  // rectangle with positive sizes.
  bool mirrorX = (swidth < 0) != (width < 0), mirrorY = (sheight < 0) != (height < 0);
  if (mirrorX || mirrorY) src = src.mirrored(mirrorX, mirrorY);
  QSize size(std::abs(width), std::abs(height));
  if (src.size() != size)
    src = src.scaled(size, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
  return src;
}

// How each destination pixel is made from its source pixel and itself.
enum class BlitMix { kRop, kSkipColour, kAlpha };
// Each mix reads its own field: rop for kRop, skip for kSkipColour, blend for kAlpha. The defaults
// describe a plain SRCCOPY, which SetDIBitsToDevice relies on when it passes the struct unchanged.
struct BlitParams {
  BlitMix mix = BlitMix::kRop;
  DWORD rop = SRCCOPY;
  QRgb skip = 0;  // kSkipColour
  BLENDFUNCTION blend{};
};

// Combines src (the destination rectangle's size, may be null when the operation needs none)
// into the destination's logical rectangle, within its target and clip.
bool transferPixels(DeviceContext& d, const QRect& target, const QImage* src, const BlitParams& m) {
  QImage* t = d.Target();
  if (!t || t->isNull()) return false;
  // From here on coordinates are those of the target image. Cutting to the image's bounds and then
  // to the clip lets the loops below index rows and columns without further checks.
  QRect dev = target.translated(d.origin) & t->rect();
  if (dev.isEmpty()) return true;
  QRegion area(dev);
  if (d.clipped) area &= d.clip;
  if (m.mix == BlitMix::kRop && m.rop == SRCCOPY && src) {
    // A plain copy: Qt's own blit, within the clip.
    return d.Paint([&](QPainter& p) {
      // Source mode replaces the destination pixels, so the source's alpha byte is not used to
      // blend. The position stays logical here, unlike dev above.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(target.topLeft(), *src);
    });
  }
  // The brush is painted once into an image that covers only the visible rectangle, so the pixel
  // loop can read P like a second source. With no brush or a hollow one the pattern stays black,
  // that is P = 0.
  QImage pattern;
  if (m.mix == BlitMix::kRop && ropUsesPattern(m.rop)) {
    pattern = QImage(dev.size(), QImage::Format_RGB32);
    pattern.fill(Qt::black);
    if (d.brushObject && !d.brushObject->hollow) {
      QPainter p(&pattern);
      // Pixel (0, 0) of the pattern image stands for dev's top left corner, so the brush origin
      // shifts by that much to keep the tiling fixed to the device. With brushOrg (0, 0) and dev
      // at (10, 5) the origin becomes (-10, -5), however the target was cut.
      p.setBrushOrigin(d.brushOrg - dev.topLeft());
      // The hatch is drawn over the DC's background colour, so the gaps between its lines take
      // that colour instead of the black fill above.
      if (d.brushObject->style == BS_HATCHED) p.fillRect(pattern.rect(), ToQColor(d.bkColor));
      p.fillRect(pattern.rect(), d.BrushFor(*d.brushObject));
    }
  }
  BYTE table = BYTE(m.rop >> 16);
  // Taken from the uncut target, not from dev, so a target that starts off the image still lines
  // up. With the target's left at device x = -5 the offset is 5, and device pixel 0 reads source
  // pixel 5.
  QPoint srcOffset = -(target.topLeft() + d.origin);
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(t->scanLine(y));
      const QRgb* in = src ? reinterpret_cast<const QRgb*>(src->constScanLine(y + srcOffset.y())) : nullptr;
      const QRgb* pat = pattern.isNull() ? nullptr : reinterpret_cast<const QRgb*>(pattern.constScanLine(y - dev.top()));
      for (int x = r.left(); x <= r.right(); ++x) {
        // An operation that needs no source may come with a null src; S is then 0, which can't
        // change its result.
        QRgb s = in ? in[x + srcOffset.x()] : 0;
        switch (m.mix) {
          case BlitMix::kRop: {
            DWORD p = pat ? pat[x - dev.left()] : 0;
            // ternaryRop returns 24 bits, so the top byte is set again to keep the pixel opaque.
            out[x] = 0xFF000000u | ternaryRop(table, p, s, out[x]);
            break;
          }
          case BlitMix::kSkipColour:
            // skip must have its top byte clear, as TransparentBlt prepares it, or no pixel would
            // ever match.
            if ((s & 0xFFFFFF) != m.skip) out[x] = 0xFF000000u | s;
            break;
          case BlitMix::kAlpha: {
            // The source colours are taken as already multiplied by their alpha, so they are
            // scaled by the constant alpha k alone, while the destination keeps 255 - fa. Without
            // AC_SRC_ALPHA, sa is 255: for k = 128, source 200 and destination 100, fa is 128 and
            // the channel is (25600 + 12700 + 127) / 255 = 150.
            int k = m.blend.SourceConstantAlpha;
            int sa = (m.blend.AlphaFormat & AC_SRC_ALPHA) ? int(qAlpha(s)) : 255;
            int fa = (sa * k + 127) / 255;  // how much of the destination the source covers
            QRgb dv = out[x];
            // Adding 127 rounds the division to the nearest value. The cap matters for pixels
            // whose colour is larger than their alpha, where the sum can pass 255 and would spill
            // into the next channel.
            auto ch = [&](int sc, int dc) { return std::min(255, (sc * k + dc * (255 - fa) + 127) / 255); };
            out[x] = qRgba(ch(qRed(s), qRed(dv)), ch(qGreen(s), qGreen(dv)), ch(qBlue(s), qBlue(dv)),
                           ch(sa, qAlpha(dv)));
            break;
          }
        }
      }
    }
  }
  // The loop wrote straight into the image instead of going through Paint, so Drawn is called
  // here, once after the last pixel. GradientFill does the same.
  d.Drawn();
  return true;
}

// With the two flag bits removed, what decides is a zero top byte, which the named codes have as
// well. A code with anything else in that byte is refused; the low word is not looked at.
bool knownBlitRop(DWORD rop) {
  switch (rop & ~(CAPTUREBLT | NOMIRRORBITMAP)) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case SRCERASE: case NOTSRCCOPY: case NOTSRCERASE:
    case MERGECOPY: case MERGEPAINT: case PATCOPY: case PATPAINT: case PATINVERT: case DSTINVERT: case BLACKNESS:
    case WHITENESS:
      return true;
    default:
      // Any other ternaryRop operation with a consistent low word is taken by its table byte.
      return (rop & 0xFF000000) == 0;
  }
}

}  // namespace

namespace zr::ui {

// Gives code outside this file the kRop path of transferPixels. It neither checks the operation
// nor scales or converts the source, so src must already have the target's size, or be null when
// the operation needs none.
bool TransferRop(DeviceContext& dc, const QRect& target, const QImage* src, DWORD rop) {
  BlitParams m;
  m.rop = rop;
  return transferPixels(dc, target, src, m);
}

}  // namespace zr::ui

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
  auto d = DcOf(dest);
  if (!d) return FALSE;
  // The flags go first, because transferPixels compares the whole code with SRCCOPY to choose its
  // plain copy.
  rop &= ~(CAPTUREBLT | NOMIRRORBITMAP);
  if (!knownBlitRop(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (width == 0 || height == 0) return TRUE;
  // Negative sizes extend to the left or upwards: x = 10 with width = -4 covers pixels 6 to 9. The
  // signs themselves are kept for fitBlitSource, which decides on mirroring.
  QRect target(std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height));
  BlitParams m;
  m.rop = rop;
  // Operations without a source return before the source handle is looked up, so a null source is
  // fine for PATCOPY or BLACKNESS.
  if (!ropUsesSource(rop)) return transferPixels(*d, target, nullptr, m) ? TRUE : FALSE;
  auto s = DcOf(source);
  if (!s || swidth == 0 || sheight == 0) return FALSE;
  QRect from(std::min(sx, sx + swidth), std::min(sy, sy + sheight), std::abs(swidth), std::abs(sheight));
  QImage img = grabDcPixels(*s, from);
  if (img.isNull()) return FALSE;
  // Depth is matched before scaling because the match needs exact colours. Smooth scaling first
  // would mix pixels next to the source's background colour, and they would no longer equal the
  // key.
  matchBlitDepth(img, *s, *d);
  img = fitBlitSource(img, swidth, sheight, width, height, d->stretchMode == HALFTONE);
  return transferPixels(*d, target, &img, m) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  // Passing the same size for both sides keeps the signs equal and the scale at one, so
  // fitBlitSource returns the pixels unchanged.
  return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

int SetStretchBltMode(HDC hdc, int mode) {
  auto dc = DcOf(hdc);
  // Zero reports failure, which is unambiguous because the accepted modes start at BLACKONWHITE,
  // which is 1. In the transfers here only HALFTONE changes anything: it selects smooth scaling.
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->stretchMode;
  dc->stretchMode = mode;
  return old;
}

int GetStretchBltMode(HDC hdc) {
  auto dc = DcOf(hdc);
  return dc ? dc->stretchMode : 0;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth,
                    int sheight, UINT transparent) {
  auto d = DcOf(dest);
  auto s = DcOf(source);
  // Unlike StretchBlt, zero and negative sizes are refused here, so the rectangles need no
  // normalising and fitBlitSource never mirrors.
  if (!d || !s || width <= 0 || height <= 0 || swidth <= 0 || sheight <= 0) return FALSE;
  QImage img = grabDcPixels(*s, QRect(sx, sy, swidth, sheight));
  if (img.isNull()) return FALSE;
  // Scaling takes the nearest pixel, never a mix. Smooth scaling would blend the transparent
  // colour into its neighbours, and those pixels would then be drawn as a coloured fringe.
  img = fitBlitSource(img, swidth, sheight, width, height, false);
  BlitParams m;
  m.mix = BlitMix::kSkipColour;
  // A COLORREF has red in its low byte and a QRgb has blue there, so the key is converted before
  // it is compared with pixels.
  m.skip = ToQColor(transparent).rgb() & 0xFFFFFF;
  return transferPixels(*d, QRect(x, y, width, height), &img, m) ? TRUE : FALSE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                BLENDFUNCTION blend) {
  auto d = DcOf(dest);
  auto s = DcOf(source);
  if (!d || !s || blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || swidth < 0 || sheight < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QImage* st = s->Target();
  if (!st) return FALSE;
  // The DC's origin is added here because the containment test and the copy below both work in
  // image coordinates.
  QRect from(QPoint(sx, sy) + s->origin, QSize(swidth, sheight));
  if (!st->rect().contains(from)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the source rectangle must lie inside the source
    return FALSE;
  }
  if (width == 0 || height == 0) return TRUE;
  // The source's bytes as premultiplied colour with alpha, the alpha byte as stored.
  QImage raw = st->copy(from);
  // This views raw's bytes under another format rather than converting them, so the stored alpha
  // byte reaches the blend as it is. The view owns no memory and depends on raw.
  QImage img(raw.constBits(), raw.width(), raw.height(), raw.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  // The copy gives the image its own memory before it is scaled or passed on.
  img = fitBlitSource(img.copy(), swidth, sheight, width, height, false);
  BlitParams m;
  m.mix = BlitMix::kAlpha;
  m.blend = blend;
  return transferPixels(*d, QRect(x, y, width, height), &img, m) ? TRUE : FALSE;
}

// ---- DIBs to devices ----

namespace {

// The top row (in top-down terms) of a source rectangle of a DIB: a bottom-up DIB counts its y
// from the bottom.
int dibTop(const BITMAPINFOHEADER& h, int sy, int rows) {
  int height = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  return h.biHeight > 0 ? height - sy - rows : sy;
}

// The image comes back in the order the rows have in memory, so a bottom-up DIB is flipped. Both
// callers then work in top-down rows only. info must not be null.
QImage dibRowsTopDown(const BITMAPINFO* info, const void* bits, int scanlines) {
  QImage rows = ImageFromDib(info, bits, scanlines);
  return info->bmiHeader.biHeight > 0 ? rows.mirrored(false, true) : rows;
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  auto d = DcOf(hdc);
  // The upper limits on width and height matter because both are cast to int below.
  if (!d || !info || !bits || usage != DIB_RGB_COLORS || !DibBytes(info->bmiHeader) || width > 0x7FFFFFFF ||
      height > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int dibHeight = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (start >= UINT(dibHeight)) return 0;
  // bits holds only a band of the DIB, and the count is cut to the scanlines left after start.
  // This count is also the return value, even when none of the band falls inside the source
  // rectangle.
  int count = int(std::min<UINT>(lines, UINT(dibHeight) - start));
  // The scanlines given, placed in the whole DIB (top-down rows [first, first + count)).
  QImage given = dibRowsTopDown(info, bits, count);
  if (given.isNull()) return 0;
  // In a bottom-up DIB scanline 0 is the lowest row of the picture. With height 100, start 0 and
  // 25 lines, first is 75, so the band covers rows 75 to 99.
  int first = h.biHeight > 0 ? dibHeight - int(start) - count : int(start);
  QRect from(sx, dibTop(h, sy, int(height)), int(width), int(height));
  // Only rows both asked for and supplied can be drawn. With the band at 75 to 99 and a request
  // for rows 70 to 89, avail is rows 75 to 89.
  QRect avail = from & QRect(0, first, int(h.biWidth), count);
  if (avail.isEmpty()) return count;
  // Row 0 of given is row first of the DIB, hence the shift.
  QImage part = given.copy(avail.translated(0, -first));
  // The target moves by as much as was cut from the source's top left, so each band lands in its
  // own place when a picture is sent in several calls. In the example above the 15 rows start at y
  // + 5.
  QRect target(QPoint(x, y) + (avail.topLeft() - from.topLeft()), avail.size());
  BlitParams m;
  return transferPixels(*d, target, &part, m) ? count : 0;
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int swidth, int sheight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto d = DcOf(hdc);
  rop &= ~(CAPTUREBLT | NOMIRRORBITMAP);
  if (!d || !info || !bits || usage != DIB_RGB_COLORS || !DibBytes(info->bmiHeader) || !knownBlitRop(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int dibHeight = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  // An empty source or destination draws nothing but still reports the DIB's full height, as a
  // finished transfer does.
  if (width == 0 || height == 0 || swidth == 0 || sheight == 0) return dibHeight;
  QImage whole = dibRowsTopDown(info, bits, -1);
  if (whole.isNull()) return 0;
  // The source rectangle is normalised before dibTop counts it from the bottom; negative sizes
  // only have their effect later, as mirroring in fitBlitSource.
  QRect from(std::min(sx, sx + swidth), dibTop(h, std::min(sy, sy + sheight), std::abs(sheight)), std::abs(swidth),
             std::abs(sheight));
  QImage img = whole.copy(from);
  img = fitBlitSource(img, swidth, sheight, width, height, d->stretchMode == HALFTONE);
  QRect target(std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height));
  BlitParams m;
  m.rop = rop;
  return transferPixels(*d, target, ropUsesSource(rop) ? &img : nullptr, m) ? dibHeight : 0;
}

// ---- gradients ----

namespace {

// Vertex channels are 16 bits wide with the 8-bit value in the high byte: 0xFF00 becomes 255.
int gradientChannel8(COLOR16 c) { return c >> 8; }

}  // namespace

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode) {
  auto d = DcOf(hdc);
  if (!d || !vertices || !mesh || mode > GRADIENT_FILL_TRIANGLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QImage* t = d->Target();
  if (!t || t->isNull()) return FALSE;
  QRegion visible(t->rect());
  if (d->clipped) visible &= d->clip;
  // Coordinates arrive logical and are shifted by the DC's origin before the clip test. The
  // colours must lie within 0 to 255; both callers interpolate between 8-bit values, which keeps
  // them there.
  auto put = [&](int lx, int ly, double r, double g, double b) {
    QPoint at = QPoint(lx, ly) + d->origin;
    if (!visible.contains(at)) return;
    t->setPixel(at, qRgb(int(std::lround(r)), int(std::lround(g)), int(std::lround(b))));
  };
  for (ULONG i = 0; i < meshCount; ++i) {
    if (mode == GRADIENT_FILL_TRIANGLE) {
      const auto& tri = static_cast<const GRADIENT_TRIANGLE*>(mesh)[i];
      if (tri.Vertex1 >= vertexCount || tri.Vertex2 >= vertexCount || tri.Vertex3 >= vertexCount) return FALSE;
      const TRIVERTEX* v[3] = {&vertices[tri.Vertex1], &vertices[tri.Vertex2], &vertices[tri.Vertex3]};
      double x0 = v[0]->x, y0 = v[0]->y, x1 = v[1]->x, y1 = v[1]->y, x2 = v[2]->x, y2 = v[2]->y;
      // Twice the signed area, negative for one of the two winding orders. Dividing by it below
      // makes the weights positive inside the triangle for either order. Vertices on one line give
      // 0 and are skipped, which avoids dividing by zero.
      double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
      if (area == 0) continue;
      int minX = int(std::min({x0, x1, x2})), maxX = int(std::max({x0, x1, x2}));
      int minY = int(std::min({y0, y1, y2})), maxY = int(std::max({y0, y1, y2}));
      for (int py = minY; py < maxY; ++py)
        for (int px = minX; px < maxX; ++px) {
          // The weights are taken at the pixel's centre and add up to 1. For (0,0), (10,0), (0,10)
          // the area is 100, and pixel (2,3) has its centre at (2.5, 3.5), giving w0 = 0.40, w1 =
          // 0.25 and w2 = 0.35.
          double cx = px + 0.5, cy = py + 0.5;
          double w0 = ((x1 - cx) * (y2 - cy) - (x2 - cx) * (y1 - cy)) / area;
          double w1 = ((x2 - cx) * (y0 - cy) - (x0 - cx) * (y2 - cy)) / area;
          double w2 = 1 - w0 - w1;
          // A negative weight means the centre lies beyond one of the edges. A centre exactly on
          // an edge is drawn, so of two triangles sharing it the later one wins.
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          auto mixc = [&](COLOR16 TRIVERTEX::*c) {
            return w0 * gradientChannel8(v[0]->*c) + w1 * gradientChannel8(v[1]->*c) + w2 * gradientChannel8(v[2]->*c);
          };
          put(px, py, mixc(&TRIVERTEX::Red), mixc(&TRIVERTEX::Green), mixc(&TRIVERTEX::Blue));
        }
    } else {
      const auto& rect = static_cast<const GRADIENT_RECT*>(mesh)[i];
      if (rect.UpperLeft >= vertexCount || rect.LowerRight >= vertexCount) return FALSE;
      const TRIVERTEX& a = vertices[rect.UpperLeft];
      const TRIVERTEX& b = vertices[rect.LowerRight];
      int left = int(std::min(a.x, b.x)), right = int(std::max(a.x, b.x));
      int top = int(std::min(a.y, b.y)), bottom = int(std::max(a.y, b.y));
      // The first vertex's colour is at its own edge.
      bool horizontal = mode == GRADIENT_FILL_RECT_H;
      // The vertices may come in either order; from is the one at the left or top edge, so the
      // ramp below can always count upwards.
      const TRIVERTEX& from = horizontal ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
      const TRIVERTEX& to = &from == &a ? b : a;
      int span = horizontal ? right - left : bottom - top;
      for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
          // The fraction starts at 0 and stops one step short of 1, so the far colour itself is
          // not reached. A span of 4 from 0 to 255 gives 0, 64, 128 and 191.
          double f = span > 0 ? double(horizontal ? px - left : py - top) / span : 0;
          auto lerp = [&](COLOR16 p, COLOR16 q) { return gradientChannel8(p) + (gradientChannel8(q) - gradientChannel8(p)) * f; };
          put(px, py, lerp(from.Red, to.Red), lerp(from.Green, to.Green), lerp(from.Blue, to.Blue));
        }
    }
  }
  d->Drawn();
  return TRUE;
}
