// Image files (.bmp, .ico, .cur) read by LoadImage, and CopyImage.
#include <QFile>

#include <cstring>
#include <vector>

#include "gdi_internal.h"
#include "win32/errors.h"
#include "win32/resource.h"

using namespace zr::ui;

namespace {

// Decodes bitmap and icon data from files or resources into GDI handles, and copies or resizes
// existing ones. LoadImageW obtains the bytes and passes them to BitmapFromFileData,
// BitmapFromResourceData or IconFromFileData; the Load functions for bitmaps and icons are thin
// calls to it. DIB data goes through imageReadDib, which checks the header, colour table and pixel
// range against the bytes present before anything is decoded. IconFromFileData picks one directory
// entry, builds a mask and a colour image, and lets CreateIconIndirect compose them. Resizing is
// left to CopyImage.
constexpr qint64 kMaxImageFileBytes = 64 << 20;

// Reads byte by byte, so the pointer needs no alignment: 0x34 0x12 gives 0x1234.
uint16_t imageLe16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
// The bytes are widened before shifting, because a top byte of 0x80 or more would otherwise shift
// into an int's sign bit.
uint32_t imageLe32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The colour-table bytes that follow a header (masks of BI_BITFIELDS included).
size_t imageTableBytes(const BITMAPINFOHEADER& h) {
  // A biClrUsed of 0 means the full palette: 8 bits give 256 colours, 1024 bytes, and 4 bits give
  // 64 bytes.
  size_t bytes = h.biBitCount <= 8 ? 4 * size_t(h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) bytes += 12;
  return bytes;
}

// A DIB (header, colours, pixels) checked against the bytes there are; false when it does not fit.
struct ImageDibParts {
  std::vector<BYTE> info;  // header + colours, as a BITMAPINFO (header cut to 40 bytes)
  // Points into the caller's data and is not a copy, so that data must outlive this struct.
  const BYTE* bits = nullptr;
};

// The pixels start at bitsOffset, counted from data, when separateBits is set, and otherwise right
// after the header and table. A nonzero heightOverride replaces the header's height. On false, out
// is left untouched.
bool imageReadDib(const BYTE* data, size_t size, size_t bitsOffset, bool separateBits, LONG heightOverride, ImageDibParts* out) {
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biPlanes != 1) return false;
  // Bounds the table by the depth: a 4-bit image claiming 17 colours is refused.
  if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) return false;
  size_t table = imageTableBytes(h);
  size_t headerEnd = h.biSize;
  // Masks kept inside a longer header sit right after the first 40 bytes.
  const BYTE* tableAt = data + headerEnd;
  if (h.biCompression == BI_BITFIELDS && h.biSize > sizeof(BITMAPINFOHEADER)) {
    // Three 4-byte masks must fit behind the first 40 bytes, so the header needs at least 52.
    if (h.biSize < sizeof(BITMAPINFOHEADER) + 12) return false;
    tableAt = data + sizeof(BITMAPINFOHEADER);
    table = 12;
    headerEnd = h.biSize;
  }
  // Masks inside a longer header are already counted in headerEnd; a table after the header is
  // added here.
  if (headerEnd + (tableAt == data + headerEnd ? table : 0) > size) return false;
  // Must precede DibBytes, so that an icon's size check covers just its colour rows.
  if (heightOverride) h.biHeight = heightOverride;
  // The stored copy puts the table right behind 40 header bytes, whatever length the source header
  // had, so the size field has to say 40.
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biClrUsed = h.biBitCount <= 8 ? DWORD(h.biBitCount <= 8 && h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  size_t need = DibBytes(h);
  if (!need) return false;
  size_t bitsAt = separateBits ? bitsOffset : headerEnd + (tableAt == data + headerEnd ? table : 0);
  // Comparing with what remains after bitsAt avoids a sum that could overflow. With 1000 bytes and
  // pixels at 62, a need of 900 passes, as 938 remain.
  if (bitsAt > size || size - bitsAt < need) return false;
  out->info.resize(sizeof h + table);
  std::memcpy(out->info.data(), &h, sizeof h);
  if (table) std::memcpy(out->info.data() + sizeof h, tableAt, table);
  out->bits = data + bitsAt;
  return true;
}

QImage imageTopDownOf(const ImageDibParts& d) {
  auto* info = reinterpret_cast<const BITMAPINFO*>(d.info.data());
  QImage rows = ImageFromDib(info, d.bits);
  // A positive height means the first scanline is the bottom row, so the rows are flipped; a
  // negative height is top-down already.
  return info->bmiHeader.biHeight > 0 ? rows.mirrored(false, true) : rows;
}

bool readImageFile(const QString& path, QByteArray* bytes) {
  QFile f(path);
  // The size is tested before reading, so an oversized file is not pulled into memory. Exactly 64
  // MiB still passes.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxImageFileBytes) return false;
  *bytes = f.readAll();
  return true;
}

}  // namespace

namespace zr::ui {

// A bitmap of checked DIB parts.
HBITMAP BitmapFromDibParts(const ImageDibParts& d, bool dibSection) {
  auto* info = reinterpret_cast<const BITMAPINFO*>(d.info.data());
  if (dibSection) {
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The section has its own storage for the same header, and imageReadDib has checked that
    // d.bits holds this many bytes.
    if (h) std::memcpy(bits, d.bits, DibBytes(info->bmiHeader));
    return h;
  }
  return CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, d.bits, info, DIB_RGB_COLORS);
}

HBITMAP BitmapFromFileData(const BYTE* data, size_t size, bool dibSection) {
  if (!data || size < 14 || data[0] != 'B' || data[1] != 'M') return nullptr;
  uint32_t offBits = imageLe32(data + 10);
  ImageDibParts d;
  // The pixel offset counts from the file's start, while the DIB starts after the 14-byte file
  // header: 54 becomes 40, right behind a plain header. The conditional keeps an offset below 14
  // from wrapping round before it is refused.
  if (!imageReadDib(data + 14, size - 14, offBits >= 14 ? offBits - 14 : 0, true, 0, &d) || offBits < 14) return nullptr;
  return BitmapFromDibParts(d, dibSection);
}

HBITMAP BitmapFromResourceData(const BYTE* data, size_t size, bool dibSection) {
  // A packed DIB begins with its header size, for example 40 (0x28), so the letters BM tell a
  // whole file apart.
  if (data && size >= 2 && data[0] == 'B' && data[1] == 'M') return BitmapFromFileData(data, size, dibSection);
  ImageDibParts d;
  if (!data || !imageReadDib(data, size, 0, false, 0, &d)) return nullptr;
  return BitmapFromDibParts(d, dibSection);
}

HICON IconFromFileData(const BYTE* data, size_t size, int width, int height, bool cursor) {
  if (!data || size < 6 || imageLe16(data) != 0 || (imageLe16(data + 2) != 1 && imageLe16(data + 2) != 2)) return nullptr;
  int count = imageLe16(data + 4);
  // Covers the whole directory, so entries can be read without further checks; a count of 0 is
  // refused because the first entry supplies the default size.
  if (count == 0 || size < 6 + 16 * size_t(count)) return nullptr;
  bool isCursor = imageLe16(data + 2) == 2;
  // The entry nearest the size asked (the first entry's size when none), deepest colour first.
  const BYTE* chosen = nullptr;
  long bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const BYTE* e = data + 6 + 16 * size_t(i);
    // The size fields are single bytes, where 0 stands for 256.
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    int wantW = width > 0 ? width : (data[6] ? data[6] : 256), wantH = height > 0 ? height : (data[7] ? data[7] : 256);
    // In a cursor entry these two bytes hold the hot spot's y, not a depth, so a constant keeps
    // them out of the choice.
    int depth = isCursor ? 32 : imageLe16(e + 6);
    // One pixel of difference weighs 100 and depth at most 32, so depth decides between equally
    // near sizes only. Asked for 32x32, a 32x32 entry scores -8 at 8 bits and -32 at 32 bits,
    // while 48x48 at 32 bits scores 3168; the lowest wins, and the earlier entry on a tie.
    long score = long(std::abs(w - wantW) + std::abs(h - wantH)) * 100 - std::min(depth, 32);
    if (!chosen || score < bestScore) {
      chosen = e;
      bestScore = score;
    }
  }
  uint32_t bytes = imageLe32(chosen + 8), offset = imageLe32(chosen + 12);
  // The offset is tested first so that the subtraction cannot wrap; the minimum of 8 bytes covers
  // the signature comparison below.
  if (offset > size || bytes > size - offset || bytes < 8) return nullptr;
  const BYTE* image = data + offset;
  auto icon = std::make_shared<GdiIcon>();
  icon->isIcon = !isCursor && !cursor;
  if (std::memcmp(image, "\x89PNG", 4) == 0) {
    QImage png = QImage::fromData(image, int(bytes), "PNG");
    if (png.isNull()) return nullptr;
    icon->color = png.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_RGB32);
    // RGB32 keeps the premultiplied bytes: copy them over with their alpha.
    QImage pre = png.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pre.height(); ++y)
      std::memcpy(icon->color.scanLine(y), pre.constScanLine(y), size_t(pre.width()) * 4);
    icon->mask = QImage(pre.size(), QImage::Format_RGB32);
    for (int y = 0; y < pre.height(); ++y) {
      const auto* src = reinterpret_cast<const QRgb*>(pre.constScanLine(y));
      auto* dst = reinterpret_cast<QRgb*>(icon->mask.scanLine(y));
      // The mask is derived from the alpha: fully transparent pixels turn white and keep the
      // target, all others, even at alpha 1, turn black.
      for (int x = 0; x < pre.width(); ++x) dst[x] = qAlpha(src[x]) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
  } else {
    // A DIB of twice the height: the colour rows, then a 1-bit mask.
    if (bytes < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, image, sizeof h);
    // The height counts colour and mask rows together, so it must be positive and even; 64 stands
    // for a 32-row picture.
    if (h.biHeight <= 0 || h.biHeight % 2) return nullptr;
    LONG half = h.biHeight / 2;
    ImageDibParts colour;
    if (!imageReadDib(image, bytes, 0, false, half, &colour)) return nullptr;
    const auto* ci = reinterpret_cast<const BITMAPINFO*>(colour.info.data());
    size_t colourBytes = DibBytes(ci->bmiHeader);
    // Header and colours lie next to each other, as ImageFromDib expects. Bit 0 maps to black
    // (shown) and bit 1 to white (keep the target).
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } maskInfo{{sizeof(BITMAPINFOHEADER), h.biWidth, half, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
               {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    // The mask follows the colour rows directly. For 32x32 at 32 bits behind a 40-byte header, the
    // colour takes 4096 bytes and the mask starts at 4136.
    size_t maskAt = size_t(colour.bits - image) + colourBytes;
    size_t maskBytes = DibBytes(maskInfo.h);
    QImage maskRows;
    if (maskBytes && maskAt <= bytes && bytes - maskAt >= maskBytes) {
      // The height here is positive, so the mask rows are bottom-up and need the flip.
      maskRows = ImageFromDib(reinterpret_cast<const BITMAPINFO*>(&maskInfo), image + maskAt).mirrored(false, true);
    } else {
      maskRows = QImage(int(h.biWidth), int(half), QImage::Format_RGB32);  // no mask: all shown
      maskRows.fill(Qt::black);
    }
    icon->color = imageTopDownOf(colour);
    icon->mask = maskRows;
    if (icon->color.isNull() || icon->mask.isNull()) return nullptr;
  }
  // Compose as CreateIconIndirect does.
  HBITMAP m = nullptr, c = nullptr;
  {
    // CreateIconIndirect takes handles, so the two images are wrapped in temporary bitmaps.
    auto mb = std::make_shared<GdiBitmap>();
    mb->image = icon->mask;
    mb->monochrome = true;
    m = win32::HandleNew<HBITMAP>(std::move(mb));
    auto cb = std::make_shared<GdiBitmap>();
    cb->image = icon->color;
    c = win32::HandleNew<HBITMAP>(std::move(cb));
  }
  // For a cursor entry these fields hold the hot spot; when fIcon is set, CreateIconIndirect
  // ignores them and uses the centre.
  ICONINFO ii{icon->isIcon ? TRUE : FALSE, DWORD(imageLe16(chosen + 4)), DWORD(imageLe16(chosen + 6)), m, c};
  HICON made = CreateIconIndirect(&ii);
  // The new icon has its own copies of the pixels, so the temporaries can go whether or not it was
  // made.
  DeleteObject(m);
  DeleteObject(c);
  if (made && (width > 0 || height > 0)) {
    // Without LR_COPYRETURNORG a successful copy is a new handle even at equal size, so destroying
    // the first icon does not touch the result.
    HICON scaled = static_cast<HICON>(CopyImage(made, IMAGE_ICON, width, height, 0));
    DestroyIcon(made);
    made = scaled;
  }
  return made;
}

}  // namespace zr::ui

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  const bool fromFile = flags & LR_LOADFROMFILE;
  // A file needs a real name, not a resource number; a size of 0 is allowed and means none was
  // asked for.
  if (!name || (fromFile && IS_INTRESOURCE(name)) || type > IMAGE_CURSOR || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Owns the file's bytes that data points into, so it has to live until decoding is done.
  QByteArray bytes;
  const BYTE* data = nullptr;
  size_t size = 0;
  if (fromFile) {
    // Backslashes become slashes for Qt: images\logo.bmp is opened as images/logo.bmp. A file over
    // the size limit also ends in ERROR_FILE_NOT_FOUND.
    if (!readImageFile(QString::fromUtf16(name).replace(QLatin1Char('\\'), QLatin1Char('/')), &bytes)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    data = reinterpret_cast<const BYTE*>(bytes.constData());
    size = size_t(bytes.size());
  } else {
    LPCWSTR kind = type == IMAGE_BITMAP ? MAKEINTRESOURCEW(2) : type == IMAGE_ICON ? MAKEINTRESOURCEW(14) : MAKEINTRESOURCEW(12);
    HRSRC found = FindResourceW(instance, name, kind);
    // Each step runs only if the one before succeeded, so the single test of data below covers all
    // three.
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    size = SizeofResource(instance, found);
  }
  HANDLE out = nullptr;
  if (type == IMAGE_BITMAP) {
    HBITMAP bm = fromFile ? BitmapFromFileData(data, size, flags & LR_CREATEDIBSECTION)
                          : BitmapFromResourceData(data, size, flags & LR_CREATEDIBSECTION);
    if (bm && (width || height)) {
      // The unscaled bitmap is released once the copy exists. The section flag is passed on, since
      // the copy would otherwise be a device bitmap.
      out = CopyImage(bm, IMAGE_BITMAP, width, height, LR_COPYDELETEORG | (flags & LR_CREATEDIBSECTION));
    } else {
      out = bm;
    }
  } else {
    // An explicit size wins, then 32 under LR_DEFAULTSIZE; 0 lets IconFromFileData go by the first
    // entry's size.
    int w = width ? width : (flags & LR_DEFAULTSIZE) ? 32 : 0;
    int h = height ? height : (flags & LR_DEFAULTSIZE) ? 32 : 0;
    out = IconFromFileData(data, size, w, h, type == IMAGE_CURSOR);
  }
  if (!out) SetLastError(ERROR_INVALID_DATA);
  return out;
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
  // A resource number is not text and must not be converted; null is passed on so that LoadImageW
  // reports the error.
  if (!name || IS_INTRESOURCE(name))
    return LoadImageW(instance, reinterpret_cast<LPCWSTR>(name), type, width, height, flags);
  // Held in a local because the pointer passed on must stay valid throughout the call.
  std::u16string w = QString::fromLocal8Bit(name).toStdU16String();
  return LoadImageW(instance, w.c_str(), type, width, height, flags);
}

HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags) {
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE out = nullptr;
  if (type == IMAGE_BITMAP) {
    auto bm = BitmapOf(image);
    if (!bm) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    QImage src = bm->Pixels()->copy();
    // A zero width or height keeps the source's own, each on its own: 0 by 20 from a 16x16 bitmap
    // gives 16x20.
    QSize size(width ? width : src.width(), height ? height : src.height());
    if ((flags & LR_COPYRETURNORG) && size == src.size()) return image;
    QImage scaled = size == src.size() ? src : src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (flags & LR_CREATEDIBSECTION) {
      BITMAPINFO info{};
      // The negative height makes the section top-down, matching QImage's row order, so no flip is
      // needed.
      info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size.width(), -size.height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP h = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (h) ImageToDib(scaled, info.bmiHeader, nullptr, 0, bits);
      out = h;
    } else {
      auto copy = std::make_shared<GdiBitmap>();
      copy->image = scaled.convertToFormat(QImage::Format_RGB32);
      copy->monochrome = bm->monochrome;
      out = win32::HandleNew<HBITMAP>(std::move(copy));
    }
  } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    auto icon = IconOf(static_cast<HICON>(image));
    if (!icon) return nullptr;
    QSize size(width ? width : icon->image.width(), height ? height : icon->image.height());
    // The same handle comes back, with no new object for the caller to free.
    if ((flags & LR_COPYRETURNORG) && size == icon->image.size()) return image;
    auto copy = std::make_shared<GdiIcon>(*icon);
    if (size != icon->image.size()) {
      copy->image = icon->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (!icon->color.isNull()) {
        copy->color = icon->color.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Fast scaling keeps the mask pure black and white; smoothing would add greys along the
        // edges.
        copy->mask = icon->mask.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
      } else {
        // The mask holds both halves here, so a 48x48 copy needs a 48x96 mask.
        copy->mask = icon->mask.scaled(QSize(size.width(), size.height() * 2), Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
      }
      // Multiplying before dividing keeps the fraction: x 10 going from 32 to 48 wide becomes 15,
      // where 48 / 32 first would leave 10. The max guards against dividing by zero.
      copy->hotspot = QPoint(icon->hotspot.x() * size.width() / std::max(1, icon->image.width()),
                             icon->hotspot.y() * size.height() / std::max(1, icon->image.height()));
    }
    out = NewIcon(std::move(copy));
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The original goes only after a copy exists, so a failed copy leaves the caller's handle
  // usable.
  if (out && (flags & LR_COPYDELETEORG) && out != image) {
    if (type == IMAGE_BITMAP)
      DeleteObject(image);
    else
      DestroyIcon(static_cast<HICON>(image));
  }
  return out;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  // No size and no flags: the bitmap keeps its stored dimensions and is not made a DIB section.
  return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  return static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  // LR_DEFAULTSIZE with zero sizes makes this a 32x32 icon, scaled if no entry has that size.
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}
