// Icons and cursors as GDI objects: made from a mask and a colour bitmap, drawn by alpha or by mask.
#include <cstring>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace zr::ui {

// Turns a mask bitmap and an optional colour bitmap into an icon object, gives its parts back and
// draws it. CreateIconIndirect copies the pixels out of both bitmaps and composeIcon merges them
// into one premultiplied picture; the icon keeps mask and colour beside it, because GetIconInfo
// and the masked drawing in DrawIconEx need them. A monochrome icon has a null colour, and its
// mask is then twice the picture's height, AND rows above XOR rows. Icon handles are resolved
// through IconOf, which sets ERROR_INVALID_HANDLE when it finds no icon.
std::shared_ptr<GdiIcon> IconOf(HICON h) {
  auto icon = win32::HandleGet<GdiIcon>(h);
  if (!icon) SetLastError(ERROR_INVALID_HANDLE);
  return icon;
}

HICON NewIcon(std::shared_ptr<GdiIcon> icon) { return win32::HandleNew<HICON>(std::move(icon)); }

}  // namespace zr::ui

namespace {

// Whether 32-bit colour carries alpha: some but not all of its alpha bytes differ from 255 and 0
// (GDI draws with alpha 0, Qt with 255; either alone means no alpha).
bool iconCarriesAlpha(const QImage& colour) {
  bool opaque = false, clear = false, partial = false;
  for (int y = 0; y < colour.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(colour.constScanLine(y));
    for (int x = 0; x < colour.width(); ++x) {
      int a = qAlpha(row[x]);
      if (a == 255)
        opaque = true;
      else if (a == 0)
        clear = true;
      else
        partial = true;
    }
  }
  // Alpha bytes of 0 and 255 together, or a single 128, give true; all 0 or all 255 gives false,
  // and the mask then decides what shows.
  return partial || (opaque && clear);
}

// The picture of an icon: colour with alpha, transparent where the mask keeps the target.
QImage composeIcon(const QImage& mask, const QImage& colour) {
  // Without colour the mask holds two halves, so a 32x64 mask makes a 32x32 picture.
  QImage out(mask.width(), colour.isNull() ? mask.height() / 2 : mask.height(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  bool alpha = !colour.isNull() && iconCarriesAlpha(colour);
  for (int y = 0; y < out.height(); ++y) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* and_ = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    const QRgb* xor_ = colour.isNull() ? reinterpret_cast<const QRgb*>(mask.constScanLine(y + out.height()))
                                       : reinterpret_cast<const QRgb*>(colour.constScanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if (alpha) {
        dst[x] = xor_[x];  // premultiplied as stored
        continue;
      }
      bool keep = (and_[x] & 0xFFFFFF) != 0;
      // A kept pixel becomes fully transparent; the others get alpha 255, since the stored fourth
      // byte may be 0 and would hide them.
      dst[x] = keep ? 0 : (0xFF000000u | xor_[x]);
    }
  }
  return out;
}

QImage iconBitmapPixels(HBITMAP h, bool* mono) {
  auto bm = BitmapOf(h);
  if (!bm) return QImage();
  if (mono) *mono = bm->monochrome || (bm->dib && bm->dib->info.dsBm.bmBitsPixel == 1);
  QImage* p = bm->Pixels();
  // The deep copy detaches the icon from the bitmap, which the caller may then draw on or delete.
  return p ? p->copy() : QImage();
}

// A new device bitmap holding the image's pixels.
HBITMAP iconBitmapOfImage(const QImage& image, bool mono) {
  if (image.isNull()) return nullptr;
  auto bm = std::make_shared<GdiBitmap>();
  bm->image = image.convertToFormat(QImage::Format_RGB32);
  bm->monochrome = mono;
  return win32::HandleNew<HBITMAP>(std::move(bm));
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_shared<GdiIcon>();
  icon->isIcon = info->fIcon != FALSE;
  QImage mask = iconBitmapPixels(info->hbmMask, nullptr);
  if (mask.isNull()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (info->hbmColor) {
    icon->color = iconBitmapPixels(info->hbmColor, nullptr);
    if (icon->color.isNull()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // composeIcon walks both images with the same x and y, so the mask must have the colour's
    // size. The default fast scaling adds no greys to it.
    if (mask.size() != icon->color.size()) mask = mask.scaled(icon->color.size());
  } else if (mask.height() < 2) {
    // Each half needs at least one row; a height of 1 would halve to an empty picture.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // composeIcon reads the mask as 32-bit pixels, so this conversion has to come first.
  icon->mask = mask.convertToFormat(QImage::Format_RGB32);
  icon->image = composeIcon(icon->mask, icon->color);
  // An icon's hot spot is its centre.
  icon->hotspot = icon->isIcon ? QPoint(icon->image.width() / 2, icon->image.height() / 2)
                               : QPoint(int(info->xHotspot), int(info->yHotspot));
  return NewIcon(std::move(icon));
}

BOOL GetIconInfo(HICON h, PICONINFO info) {
  auto icon = IconOf(h);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = DWORD(icon->hotspot.x());
  info->yHotspot = DWORD(icon->hotspot.y());
  // Both bitmaps are new and belong to the caller, who deletes them. For a monochrome icon the
  // mask comes back with both halves.
  info->hbmMask = iconBitmapOfImage(icon->mask, true);
  info->hbmColor = icon->color.isNull() ? nullptr : iconBitmapOfImage(icon->color, false);
  return info->hbmMask ? TRUE : FALSE;
}

BOOL DestroyIcon(HICON h) {
  // Checked first so that a handle of another kind is not removed here.
  if (!IconOf(h)) return FALSE;
  return win32::HandleRemove(win32::HandleValue(h)) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

HICON CopyIcon(HICON h) {
  auto icon = IconOf(h);
  if (!icon) return nullptr;
  // The QImage members share their pixels until one side writes, so the copy is cheap yet
  // independent.
  return NewIcon(std::make_shared<GdiIcon>(*icon));
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int width, int height, UINT, HBRUSH, UINT flags) {
  auto dc = DcOf(hdc);
  auto icon = IconOf(h);
  if (!dc || !icon || !(flags & DI_NORMAL)) return FALSE;
  QSize size(width > 0 ? width : icon->image.width(), height > 0 ? height : icon->image.height());
  QRect target(QPoint(x, y), size);
  // The test reads the colour, not the composed image, whose alpha can come from the mask alone.
  bool alpha = !icon->color.isNull() && iconCarriesAlpha(icon->color);
  auto fit = [&](const QImage& img) { return img.size() == size ? img : img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); };
  // The top part is the AND mask; for a monochrome icon the next line takes the XOR rows just
  // below it.
  QImage andMask = fit(icon->mask.copy(0, 0, icon->image.width(), icon->image.height()));
  QImage xorPart = icon->color.isNull() ? fit(icon->mask.copy(0, icon->image.height(), icon->image.width(), icon->image.height()))
                                        : fit(icon->color);
  if ((flags & DI_NORMAL) == DI_NORMAL && alpha)
    return dc->Paint([&](QPainter& p) { p.drawImage(target, fit(icon->image)); }) ? TRUE : FALSE;
  // Without alpha: the mask clears what the icon covers, the colour is then mixed in.
  QImage colour = xorPart.convertToFormat(QImage::Format_RGB32);
  QImage keep = andMask.convertToFormat(QImage::Format_RGB32);
  bool ok = true;
  if (flags & DI_MASK) ok = TransferRop(*dc, target, &keep, SRCAND);
  // Where the mask is black, SRCAND has left 0 and the XOR yields the colour itself; where it is
  // white, black colour leaves the target as it was and white inverts it. With no mask step
  // nothing was cleared, so the colour is copied.
  if (ok && (flags & DI_IMAGE)) ok = TransferRop(*dc, target, &colour, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  return ok ? TRUE : FALSE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  // Zero width and height make DrawIconEx use the icon's own size.
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
