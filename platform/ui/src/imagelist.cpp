// Image lists: images kept as ARGB pixels with an optional mask, drawn through QPainter.
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"
#include "imagelist_internal.h"
#include "win32/dib.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace zr::ui {

// A null handle gives an empty pointer without a table lookup. The returned shared_ptr keeps the
// object alive for as long as the caller holds it, even if the handle is removed meanwhile.
std::shared_ptr<ImageListObject> ImageListOf(HIMAGELIST list) {
  return list ? win32::HandleGet<ImageListObject>(list) : nullptr;
}

QSize ImageListSize(HIMAGELIST list) {
  auto il = ImageListOf(list);
  return il ? QSize(il->cx, il->cy) : QSize(0, 0);
}

// Tries the drawing layer's own bitmap first, then decodes a DIB section by hand into top-down
// rows. Failure is a null QImage, which callers detect with isNull().
QImage ImageOfBitmap(HBITMAP bitmap) {
  if (auto bm = win32::HandleGet<GdiBitmap>(bitmap)) return bm->image.convertToFormat(QImage::Format_ARGB32);
  DIBSECTION ds{};
  // GetObjectW returns the number of bytes it filled in, so only a result of the full DIBSECTION
  // size shows that the header fields read below are set.
  if (GetObjectW(bitmap, sizeof(ds), &ds) != int(sizeof(ds)) || !ds.dsBm.bmBits) return QImage();
  int w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight, bpp = ds.dsBm.bmBitsPixel;
  if (w <= 0 || h <= 0 || (bpp != 1 && bpp != 24 && bpp != 32)) return QImage();
  // A positive biHeight means the bottom row comes first in memory: with h = 3, output row 0 is
  // read from stored row 2.
  bool bottomUp = ds.dsBmih.biHeight > 0;
  QImage out(w, h, QImage::Format_ARGB32);
  const BYTE* bits = static_cast<const BYTE*>(ds.dsBm.bmBits);
  bool anyAlpha = false;
  // This scan must finish before any pixel is converted, because a single non-zero alpha byte
  // decides how the whole bitmap is read. Other depths skip the loop.
  for (int y = 0; y < h && bpp == 32; ++y) {
    const BYTE* row = bits + size_t(bottomUp ? h - 1 - y : y) * size_t(ds.dsBm.bmWidthBytes);
    for (int x = 0; x < w && !anyAlpha; ++x) anyAlpha = row[x * 4 + 3] != 0;
  }
  for (int y = 0; y < h; ++y) {
    const BYTE* row = bits + size_t(bottomUp ? h - 1 - y : y) * size_t(ds.dsBm.bmWidthBytes);
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if (bpp == 1) {
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 with mask 0x80 >> 2 =
        // 0x20.
        bool set = row[x / 8] & (0x80 >> (x % 8));
        line[x] = set ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      } else if (bpp == 24) {
        // DIB pixels are stored blue, green, red, hence the reversed offsets.
        line[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
      } else {
        // 32-bit pixels without any alpha are opaque.
        line[x] = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], anyAlpha ? row[x * 4 + 3] : 255);
      }
    }
  }
  return out;
}

// Paints in layers: background, then the image (blended if asked), then the overlay. ILD_MASK
// returns early, so it gets none of the other layers.
bool PaintImageListImage(QPainter& p, HIMAGELIST list, int index, QPoint at, UINT style, QColor blend) {
  auto il = ImageListOf(list);
  if (!il || !il->Valid(index)) return false;
  const QImage& img = il->images[size_t(index)];
  if (style & ILD_MASK) {
    // The mask alone: black where the image is, white where it is transparent.
    QImage m(il->cx, il->cy, QImage::Format_RGB32);
    for (int y = 0; y < il->cy; ++y)
      for (int x = 0; x < il->cx; ++x) m.setPixel(x, y, qAlpha(img.pixel(x, y)) >= 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    p.drawImage(at, m);
    return true;
  }
  // The background is filled only when the list has a mask and a colour and the style does not ask
  // for transparency.
  bool transparent = (style & ILD_TRANSPARENT) || il->bkColor == CLR_NONE || !il->HasMask();
  if (!transparent) p.fillRect(QRect(at, QSize(il->cx, il->cy)), ToQColor(il->bkColor));
  if (style & (ILD_BLEND25 | ILD_BLEND50)) {
    QColor c = blend.isValid() ? blend : ToQColor(GetSysColor(COLOR_HIGHLIGHT));
    // The copy shares its pixels with the list until the non-const scanLine() detaches it, so
    // blending never alters the stored image.
    QImage mixed = img;
    // The blend colour's share is counted in 256ths, and ILD_BLEND50 wins if both flags are set.
    // At 64, a channel of 200 mixed with 0 becomes 200 * 192 / 256 = 150. Alpha is kept, so
    // transparent pixels stay transparent.
    int share = (style & ILD_BLEND50) ? 128 : 64;
    for (int y = 0; y < mixed.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(mixed.scanLine(y));
      for (int x = 0; x < mixed.width(); ++x) {
        QRgb s = line[x];
        auto mix = [&](int a, int b) { return (a * (256 - share) + b * share) / 256; };
        line[x] = qRgba(mix(qRed(s), c.red()), mix(qGreen(s), c.green()), mix(qBlue(s), c.blue()), qAlpha(s));
      }
    }
    p.drawImage(at, mixed);
  } else {
    p.drawImage(at, img);
  }
  // The overlay number sits above the low eight bits: style 0x0300 selects slot 3. Zero means no
  // overlay, and a slot still holding -1 fails Valid() and draws nothing.
  int overlay = int((style & ILD_OVERLAYMASK) >> 8);
  if (overlay > 0 && overlay < 16 && il->Valid(il->overlays[overlay])) p.drawImage(at, il->images[size_t(il->overlays[overlay])]);
  return true;
}

}  // namespace zr::ui

namespace {

// One image cut from a strip, with the mask applied (mask image, or the mask colour).
void cutImage(const ImageListObject& il, const QImage& strip, const QImage& maskStrip, bool useColor, QRgb maskColor,
              int i, QImage* image, QImage* mask) {
  *image = QImage(il.cx, il.cy, QImage::Format_ARGB32);
  // A QImage built from a size starts with undefined pixels. The loops skip what lies beyond the
  // strip, so these fills define the rest of a cell when the strip is too short.
  image->fill(Qt::transparent);
  *mask = QImage(il.cx, il.cy, QImage::Format_Grayscale8);
  mask->fill(0);
  for (int y = 0; y < il.cy && y < strip.height(); ++y) {
    for (int x = 0; x < il.cx; ++x) {
      // Cells lie side by side in the strip: with cx = 16, column 3 of image 2 is strip column 35.
      int sx = i * il.cx + x;
      if (sx >= strip.width()) break;
      QRgb px = strip.pixel(sx, y);
      bool hidden = false;
      if (il.HasMask()) {
        // The colour key takes precedence over a mask strip and ignores alpha. Pixels outside the
        // mask strip stay visible.
        if (useColor)
          hidden = (px & 0xFFFFFF) == (maskColor & 0xFFFFFF);
        else if (!maskStrip.isNull() && sx < maskStrip.width() && y < maskStrip.height())
          hidden = qGray(maskStrip.pixel(sx, y)) >= 128;
      }
      // 0xFE drops the ILC_MASK bit and leaves the colour depth. This must come before the hidden
      // test, which resets masked pixels to fully transparent.
      if ((il.flags & 0xFE) != ILC_COLOR32) px |= 0xFF000000u;  // only 32-bit lists keep alpha
      if (hidden) {
        mask->setPixel(x, y, 255);
        px = 0;
      }
      image->setPixel(x, y, px);
    }
  }
}

int addStrip(ImageListObject& il, const QImage& strip, const QImage& maskStrip, bool useColor, QRgb maskColor) {
  // Only whole cells count: a strip 50 pixels wide with cx = 16 yields 3 images and its last 2
  // columns are dropped.
  int n = strip.width() / il.cx;
  if (n <= 0) return -1;
  int first = int(il.images.size());
  for (int i = 0; i < n; ++i) {
    QImage img, mask;
    cutImage(il, strip, maskStrip, useColor, maskColor, i, &img, &mask);
    // Images and masks are parallel vectors sharing one index, so each change must touch both.
    il.images.push_back(img);
    il.masks.push_back(mask);
  }
  return first;
}

QImage blankImage(const ImageListObject& il) {
  QImage img(il.cx, il.cy, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0 || grow < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto il = std::make_shared<ImageListObject>();
  il->cx = cx;
  il->cy = cy;
  il->flags = flags;
  // Only capacity is reserved, so the list still starts with no images. The cap keeps a huge
  // request from allocating up front.
  il->images.reserve(size_t(std::min(initial, 1024)));
  return win32::HandleNew<HIMAGELIST>(std::move(il));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!ImageListOf(list)) return FALSE;
  return win32::HandleRemove(win32::HandleValue(list)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  auto il = ImageListOf(list);
  return il ? int(il->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  auto il = ImageListOf(list);
  if (!il || count > 100000) return FALSE;
  // Growing appends blank images whose masks are fully hidden (255). Shrinking drops images from
  // the end, and the remaining ones keep their index.
  il->images.resize(count, blankImage(*il));
  QImage none(il->cx, il->cy, QImage::Format_Grayscale8);
  none.fill(255);
  il->masks.resize(count, none);
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  auto il = ImageListOf(list);
  if (!il || !cx || !cy) return FALSE;
  *cx = il->cx;
  *cy = il->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
  auto il = ImageListOf(list);
  if (!il || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  il->cx = cx;
  il->cy = cy;
  // Stored images have the old dimensions, while drawing reads cx by cy pixels from each, so a
  // size change has to empty the list.
  il->images.clear();
  il->masks.clear();
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  auto il = ImageListOf(list);
  if (!il) return -1;
  QImage strip = ImageOfBitmap(image);
  if (strip.isNull()) return -1;
  // The mask is optional: a null strip makes cutImage leave every pixel visible.
  QImage maskStrip = mask ? ImageOfBitmap(mask) : QImage();
  return addStrip(*il, strip, maskStrip, false, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  auto il = ImageListOf(list);
  if (!il) return -1;
  QImage strip = ImageOfBitmap(image);
  if (strip.isNull()) return -1;
  if (!il->HasMask()) return addStrip(*il, strip, QImage(), false, 0);
  // CLR_NONE switches the colour key off. ToQColor(...).rgb() puts the channels in QRgb order, as
  // cutImage compares them with strip pixels, whereas a COLORREF keeps red in the lowest byte.
  return addStrip(*il, strip, QImage(), mask != CLR_NONE, ToQColor(mask).rgb());
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  auto il = ImageListOf(list);
  if (!il || !il->Valid(index)) return FALSE;
  QImage strip = ImageOfBitmap(image);
  if (strip.isNull() || strip.width() < il->cx) return FALSE;
  QImage maskStrip = mask ? ImageOfBitmap(mask) : QImage();
  // Cell 0 is cut straight into the existing slot, so a wider strip contributes only its first
  // image and the count does not change.
  cutImage(*il, strip, maskStrip, false, 0, 0, &il->images[size_t(index)], &il->masks[size_t(index)]);
  return TRUE;
}

// An index of -1 appends the icon, and a valid index overwrites that slot. Either way the result
// is the index used, or -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  auto il = ImageListOf(list);
  auto ic = IconOf(icon);
  if (!il || !ic || ic->image.isNull() || (index != -1 && !il->Valid(index))) return -1;
  QImage pixels = ic->image.convertToFormat(QImage::Format_ARGB32);
  if (pixels.size() != QSize(il->cx, il->cy))
    pixels = pixels.scaled(il->cx, il->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage image(il->cx, il->cy, QImage::Format_ARGB32), mask(il->cx, il->cy, QImage::Format_Grayscale8);
  mask.fill(0);
  const bool keepAlpha = (il->flags & 0xFE) == ILC_COLOR32;
  for (int y = 0; y < il->cy; ++y) {
    for (int x = 0; x < il->cx; ++x) {
      QRgb px = pixels.pixel(x, y);
      // Only alpha 0 is masked out. Without 32-bit colour everything else turns opaque, so alpha
      // 100 becomes 255, and so does alpha 0 when the list has no mask.
      if (qAlpha(px) == 0 && il->HasMask()) {
        mask.setPixel(x, y, 255);
        px = 0;
      } else if (!keepAlpha) {
        px |= 0xFF000000u;
      }
      image.setPixel(x, y, px);
    }
  }
  if (index == -1) {
    il->images.push_back(image);
    il->masks.push_back(mask);
    return int(il->images.size()) - 1;
  }
  il->images[size_t(index)] = image;
  il->masks[size_t(index)] = mask;
  return index;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  auto il = ImageListOf(list);
  if (!il || !il->Valid(index)) return nullptr;
  const QImage& image = il->images[size_t(index)];
  const QImage& hidden = il->masks[size_t(index)];
  auto icon = std::make_shared<GdiIcon>();
  // This must be set before icon->color, which wraps these very bytes as RGB32 and then takes a
  // deep copy, so the two images do not share a buffer.
  icon->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The AND mask keeps the target (white) where the image is transparent.
  icon->mask = QImage(il->cx, il->cy, QImage::Format_RGB32);
  for (int y = 0; y < il->cy; ++y)
    for (int x = 0; x < il->cx; ++x) {
      bool keep = qAlpha(image.pixel(x, y)) == 0 || (il->HasMask() && qGray(hidden.pixel(x, y)) >= 128);
      icon->mask.setPixel(x, y, keep ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
  // The colour bitmap carries the premultiplied pixels with their alpha in the fourth byte.
  icon->color = QImage(icon->image.constBits(), icon->image.width(), icon->image.height(),
                       icon->image.bytesPerLine(), QImage::Format_RGB32)
                    .copy();
  icon->hotspot = QPoint(il->cx / 2, il->cy / 2);
  return NewIcon(std::move(icon));
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  auto il = ImageListOf(list);
  if (!il) return FALSE;
  if (index == -1) {
    il->images.clear();
    il->masks.clear();
    return TRUE;
  }
  if (!il->Valid(index)) return FALSE;
  // Later images move down by one, so indexes a caller holds above this one change.
  il->images.erase(il->images.begin() + index);
  il->masks.erase(il->masks.begin() + index);
  return TRUE;
}

// Returns the previous colour. CLR_NONE comes back both for a bad handle and for a list that had
// no background.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  auto il = ImageListOf(list);
  if (!il) return CLR_NONE;
  COLORREF old = il->bkColor;
  il->bkColor = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  auto il = ImageListOf(list);
  return il ? il->bkColor : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay) {
  auto il = ImageListOf(list);
  if (!il || overlay < 1 || overlay > 15 || !il->Valid(image)) return FALSE;
  // The slot stores an index rather than a copy, so the overlay shows whatever image is at that
  // index when drawing happens.
  il->overlays[overlay] = image;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
  // Zero extents select the full image size, and CLR_DEFAULT keeps the list's own background and
  // the highlight colour for blending.
  return ImageList_DrawEx(list, index, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style) {
  auto il = ImageListOf(list);
  auto dc = DcOf(hdc);
  if (!il || !dc || !il->Valid(index)) return FALSE;
  // A zero or negative extent means the full size, and a larger one is clamped. The image is
  // clipped, not scaled: dx = 8 on a 16-pixel image shows its left half.
  int w = dx > 0 ? std::min(dx, il->cx) : il->cx;
  int h = dy > 0 ? std::min(dy, il->cy) : il->cy;
  COLORREF saved = il->bkColor;
  // PaintImageListImage reads the background from the list itself, so an override is placed there
  // for the call and must be restored after Paint returns.
  if (bk != CLR_DEFAULT) il->bkColor = bk;
  // An invalid QColor tells PaintImageListImage to blend with the system highlight colour.
  QColor blend = fg == CLR_DEFAULT || fg == CLR_NONE ? QColor() : ToQColor(fg);
  bool ok = dc->Paint([&](QPainter& p) {
    p.setClipRect(QRect(x, y, w, h), Qt::IntersectClip);
    PaintImageListImage(p, list, index, QPoint(x, y), style, blend);
  });
  il->bkColor = saved;
  return ok ? TRUE : FALSE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
  auto il = ImageListOf(list);
  if (!il || !info || !il->Valid(index)) return FALSE;
  std::memset(info, 0, sizeof(*info));
  // The rectangle describes a horizontal strip, although images are stored separately: index 2
  // with cx = 16 gives 32 to 48.
  info->rcImage = RECT{index * il->cx, 0, (index + 1) * il->cx, il->cy};
  return TRUE;
}

BOOL ImageList_Copy(HIMAGELIST dest, int destIndex, HIMAGELIST source, int sourceIndex, UINT flags) {
  auto d = ImageListOf(dest);
  auto s = ImageListOf(source);
  // Both handles must resolve to the same object, so copying between two lists is refused.
  if (!d || !s || d != s || !d->Valid(destIndex) || !s->Valid(sourceIndex)) return FALSE;
  size_t a = size_t(destIndex), b = size_t(sourceIndex);
  if (flags & ILCF_SWAP) {
    std::swap(d->images[a], d->images[b]);
    std::swap(d->masks[a], d->masks[b]);
  } else {
    d->images[a] = s->images[b];
    d->masks[a] = s->masks[b];
    s->images[b] = blankImage(*s);
  }
  return TRUE;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST list) {
  auto il = ImageListOf(list);
  if (!il) return nullptr;
  // The QImages are shared until one side writes to its pixels, so the copy is cheap and later
  // changes stay separate.
  auto copy = std::make_shared<ImageListObject>(*il);
  return win32::HandleNew<HIMAGELIST>(std::move(copy));
}

HIMAGELIST ImageList_Merge(HIMAGELIST a, int indexA, HIMAGELIST b, int indexB, int dx, int dy) {
  auto la = ImageListOf(a);
  auto lb = ImageListOf(b);
  if (!la || !lb || !la->Valid(indexA) || !lb->Valid(indexB)) return nullptr;
  // A negative offset moves the origin so both images fit. Two 16x16 images with dx = -4, dy = 8
  // give left = -4, top = 0 and a 20x24 canvas, with the first drawn at (4, 0) and the second at
  // (0, 8).
  int left = std::min(0, dx), top = std::min(0, dy);
  int w = std::max(la->cx, dx + lb->cx) - left, h = std::max(la->cy, dy + lb->cy) - top;
  HIMAGELIST out = ImageList_Create(w, h, ILC_MASK | ILC_COLOR32, 1, 0);
  auto lo = ImageListOf(out);
  // Also reached when the merged size exceeds the 4096 limit in ImageList_Create.
  if (!lo) return nullptr;
  QImage img = blankImage(*lo);
  {
    // The inner scope ends the painter before the mask loop reads the finished pixels.
    QPainter p(&img);
    p.drawImage(QPoint(-left, -top), la->images[size_t(indexA)]);
    p.drawImage(QPoint(dx - left, dy - top), lb->images[size_t(indexB)]);
  }
  QImage mask(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask.setPixel(x, y, qAlpha(img.pixel(x, y)) ? 0 : 255);
  lo->images.push_back(img);
  lo->masks.push_back(mask);
  return out;
}
