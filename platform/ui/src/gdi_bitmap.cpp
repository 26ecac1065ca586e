// Device bitmaps and DIBs: pixels to and from DIB scanlines, DIB sections drawn on, GetDIBits/SetDIBits.
#include <cstring>
#include <unordered_map>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace {

// Converts between DIB scanlines and the 32-bit images that drawing works on. ImageFromDib and
// ImageToDib handle rows in memory order and do not flip them; their callers account for bottom-up
// DIBs, by mirroring in Pixels and Store and by mapping scanlines in GetDIBits and SetDIBits. A
// device bitmap lives in its image alone. A DIB section either shares its memory with the image,
// or has to be read by Pixels before drawing and written back by Store afterwards. Header limits
// are checked in one place, and DibStride and DibBytes report a refused header as 0.
constexpr LONG kDibMaxSide = 65535;
// A cap of 1 GiB on the pixel data, applied in DibBytes. The side limit alone would still admit
// about 17 GB at 32 bits per pixel.
constexpr size_t kDibMaxBytes = size_t(1) << 30;

// Later code relies on these limits: the height fits an int and can be negated, masks occur just
// with 16 and 32 bits, and a palette has no more entries than its depth can index. Compressed
// formats are refused.
bool dibReadableHeader(const BITMAPINFOHEADER& h) {
  WORD b = h.biBitCount;
  bool known = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
  bool masks = h.biCompression == BI_BITFIELDS;
  return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biWidth <= kDibMaxSide && h.biHeight != 0 &&
         h.biHeight >= -kDibMaxSide && h.biHeight <= kDibMaxSide && known &&
         (h.biCompression == BI_RGB || (masks && (b == 16 || b == 32))) && (b > 8 || h.biClrUsed <= (1u << b));
}

int dibTableEntries(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  // A biClrUsed of 0 stands for a full table, so 4 bits per pixel then means 16 entries.
  return int(h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount);
}

// One channel of a masked pixel, scaled to 8 bits.
struct DibMaskChannel {
  DWORD mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds the lowest run of set bits: 0x03E0 gives shift 5 and 5 bits. An empty mask returns
  // early, since the search for a set bit would not end, and leaves bits at 0, for which Get and
  // Put return 0. The bound of 32 prevents a shift by the full width of the type, which is
  // undefined.
  explicit DibMaskChannel(DWORD m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // Masks from a file may have gaps: bits above the first run are dropped.
  int Get(DWORD v) const {
    if (!bits) return 0;
    // Scales with rounding: a 5-bit value of 16 becomes (16 * 255 + 15) / 31 = 132. The arithmetic
    // is 64 bits wide because a mask may cover all 32 bits, and the product with 255 would then
    // overflow.
    uint64_t max = (uint64_t(1) << bits) - 1;
    uint64_t c = (uint64_t(v & mask) >> shift) & max;
    return int((c * 255 + max / 2) / max);
  }
  DWORD Put(int c) const {
    if (!bits) return 0;
    uint64_t max = (uint64_t(1) << bits) - 1;
    // The reverse of Get: 132 becomes (132 * 31 + 127) / 255 = 16 for a 5-bit channel, so that
    // value survives a round trip.
    return DWORD((((uint64_t(c) * max + 127) / 255) << shift) & mask);
  }
};

struct DibMasks {
  DWORD r, g, b;
};

// The pointer is read for BI_BITFIELDS alone, so it may be null for other formats. It must then
// give 12 readable bytes: the red, green and blue masks in that order. They are copied out because
// the address need not be aligned.
DibMasks dibMasksOf(const BITMAPINFOHEADER& h, const BYTE* afterHeader40) {
  if (h.biCompression == BI_BITFIELDS) {
    DWORD m[3];
    std::memcpy(m, afterHeader40, sizeof m);
    return DibMasks{m[0], m[1], m[2]};
  }
  // Without masks, 16-bit pixels are 5-5-5 with the top bit unused.
  if (h.biBitCount == 16) return DibMasks{0x7C00, 0x03E0, 0x001F};
  return DibMasks{0xFF0000, 0x00FF00, 0x0000FF};
}

// With these masks a 32-bit DIB pixel has the same layout as a QRgb and can be copied whole.
bool dibStandardMasks(const DibMasks& m) { return m.r == 0xFF0000 && m.g == 0x00FF00 && m.b == 0x0000FF; }

// The nearest colour of a table, remembered per colour.
class DibNearestEntry {
 public:
  // The table is borrowed, not copied, and must outlive this object. Its entries must not change
  // in use either, as remembered answers would go stale.
  DibNearestEntry(const BYTE* table, int entries) : table_(table), entries_(entries) {}
  int Of(QRgb c) {
    // Alpha takes no part in the match, so it is dropped first and colours that differ in alpha
    // alone share one remembered answer.
    c &= 0xFFFFFF;
    auto it = seen_.find(c);
    if (it != seen_.end()) return it->second;
    // The largest possible distance is 3 * 255 * 255 = 195075, well below the starting value, so
    // the first entry is always accepted. The strict comparison below keeps the lowest index among
    // equal matches.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < entries_; ++i) {
      const BYTE* q = table_ + 4 * i;
      int db = q[0] - qBlue(c), dg = q[1] - qGreen(c), dr = q[2] - qRed(c);
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    seen_.emplace(c, best);
    return best;
  }

 private:
  const BYTE* table_;
  int entries_;
  std::unordered_map<QRgb, int> seen_;
};

}  // namespace

namespace zr::ui {

size_t DibStride(const BITMAPINFOHEADER& h) {
  if (!dibReadableHeader(h)) return 0;
  // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes.
  return size_t(((uint64_t(h.biBitCount) * uint64_t(h.biWidth) + 31) / 32) * 4);
}

size_t DibBytes(const BITMAPINFOHEADER& h) {
  size_t stride = DibStride(h);
  // The height is widened before negation because this line runs even for a refused header, and
  // the lowest LONG has no positive counterpart.
  uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  uint64_t total = uint64_t(stride) * rows;
  return stride && total <= kDibMaxBytes ? size_t(total) : 0;
}

// Returns the rows in the order they lie in memory and a null image on failure. A negative or too
// large row count means the full height. The caller must supply rows times stride bytes, as the
// buffer's size cannot be checked here.
QImage ImageFromDib(const BITMAPINFO* info, const void* bits, int rows) {
  if (!info || !bits) return QImage();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (!DibBytes(h)) return QImage();
  int height = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (rows < 0 || rows > height) rows = height;
  const BYTE* base = reinterpret_cast<const BYTE*>(info);
  // The colour table follows the whole header, whose size varies, while the masks are read at the
  // fixed offset of 40 bytes, where the longer header versions keep them too.
  const BYTE* table = base + h.biSize;
  int entries = dibTableEntries(h);
  DibMasks m = dibMasksOf(h, base + sizeof(BITMAPINFOHEADER));
  DibMaskChannel mr(m.r), mg(m.g), mb(m.b);
  size_t stride = DibStride(h);
  // The common layouts in one conversion each.
  if (h.biCompression == BI_RGB && h.biBitCount == 32)
    return QImage(static_cast<const uchar*>(bits), int(h.biWidth), rows, qsizetype(stride), QImage::Format_RGB32).copy();
  // BGR888 matches the blue-first byte order of DIBs. The conversion makes new pixels, whereas the
  // 32-bit case above needs an explicit copy so that the image does not keep pointing into the
  // caller's buffer.
  if (h.biCompression == BI_RGB && h.biBitCount == 24)
    return QImage(static_cast<const uchar*>(bits), int(h.biWidth), rows, qsizetype(stride), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
  QImage out(int(h.biWidth), rows, QImage::Format_RGB32);
  if (out.isNull()) return out;
  auto colour = [&](int index) -> QRgb {
    // A pixel may index past a shortened table: with 10 entries used in an 8-bit DIB, index 200
    // gives black instead of a read beyond the table.
    if (index >= entries) return qRgb(0, 0, 0);
    const BYTE* q = table + 4 * index;
    return qRgb(q[2], q[1], q[0]);
  };
  for (int y = 0; y < rows; ++y) {
    const BYTE* src = static_cast<const BYTE*>(bits) + size_t(y) * stride;
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < h.biWidth; ++x) {
      switch (h.biBitCount) {
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1 and shifts by 5. With 4
        // bits, even pixels are in the high half of the byte.
        case 1: dst[x] = colour((src[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: dst[x] = colour((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
        case 8: dst[x] = colour(src[x]); break;
        case 16: {
          DWORD v = DWORD(src[2 * x]) | DWORD(src[2 * x + 1]) << 8;
          dst[x] = qRgb(mr.Get(v), mg.Get(v), mb.Get(v));
          break;
        }
        case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        default: {
          DWORD v;
          std::memcpy(&v, src + 4 * x, 4);
          if (h.biCompression == BI_BITFIELDS && !dibStandardMasks(m))
            dst[x] = qRgb(mr.Get(v), mg.Get(v), mb.Get(v));
          else
            dst[x] = v;  // the fourth byte stays, for blending by alpha
          break;
        }
      }
    }
  }
  return out;
}

// Writes all rows of the image from the start of bits, in memory order. The header's height does
// not limit them, so the buffer must hold the image's height times the stride. The header's width
// does clip wider images; with narrower ones the rest of a row is cleared below 8 bits and left as
// it was otherwise.
bool ImageToDib(const QImage& rowsImage, const BITMAPINFOHEADER& h, const BYTE* table, size_t tableBytes,
                void* bits) {
  size_t stride = DibStride(h);
  if (!stride || !bits) return false;
  // Both 32-bit formats pass unconverted, so the fourth byte reaches a 32-bit DIB unchanged.
  QImage img = rowsImage.format() == QImage::Format_RGB32 || rowsImage.format() == QImage::Format_ARGB32
                   ? rowsImage
                   : rowsImage.convertToFormat(QImage::Format_RGB32);
  int entries = dibTableEntries(h);
  // The table serves two purposes: colours for palette formats and masks for BI_BITFIELDS. It is
  // checked for presence and length before either use, and nothing has been written to the buffer
  // when the check fails.
  if (h.biBitCount <= 8 && (!table || tableBytes < size_t(entries) * 4)) return false;
  if (h.biCompression == BI_BITFIELDS && (!table || tableBytes < 12)) return false;
  DibMasks m = h.biCompression == BI_BITFIELDS ? dibMasksOf(h, table) : dibMasksOf(h, nullptr);
  DibMaskChannel mr(m.r), mg(m.g), mb(m.b);
  DibNearestEntry nearest(table, entries);
  int width = std::min(int(h.biWidth), img.width());
  for (int y = 0; y < img.height(); ++y) {
    BYTE* dst = static_cast<BYTE*>(bits) + size_t(y) * stride;
    const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // Pixels smaller than a byte are OR-ed into place, so old bits in the row have to be cleared
    // first.
    if (h.biBitCount < 8) std::memset(dst, 0, stride);
    for (int x = 0; x < width; ++x) {
      QRgb c = src[x];
      switch (h.biBitCount) {
        case 1: dst[x >> 3] = BYTE(dst[x >> 3] | (nearest.Of(c) & 1) << (7 - (x & 7))); break;
        case 4: dst[x >> 1] = BYTE(dst[x >> 1] | (nearest.Of(c) & 15) << ((x & 1) ? 0 : 4)); break;
        case 8: dst[x] = BYTE(nearest.Of(c)); break;
        case 16: {
          DWORD v = mr.Put(qRed(c)) | mg.Put(qGreen(c)) | mb.Put(qBlue(c));
          dst[2 * x] = BYTE(v);
          dst[2 * x + 1] = BYTE(v >> 8);
          break;
        }
        case 24:
          dst[3 * x] = BYTE(qBlue(c));
          dst[3 * x + 1] = BYTE(qGreen(c));
          dst[3 * x + 2] = BYTE(qRed(c));
          break;
        default: {
          DWORD v = h.biCompression == BI_BITFIELDS && !dibStandardMasks(m)
                        ? mr.Put(qRed(c)) | mg.Put(qGreen(c)) | mb.Put(qBlue(c))
                        : DWORD(c);
          std::memcpy(dst + 4 * x, &v, 4);
          break;
        }
      }
    }
  }
  return true;
}

// Device bitmaps and shared sections return their image as it stands. For other DIB sections the
// image is decoded again on each call, picking up what the program wrote to the section's memory
// itself; drawing has to be followed by Store before the next call, or it is overwritten.
QImage* GdiBitmap::Pixels() {
  if (!dib || shared) return &image;
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(dibInfo.data());
  QImage rows = ImageFromDib(info, dib->bits);
  // A positive height means the bottom row comes first in memory, so the rows are flipped to put
  // the top row first in the image.
  image = dib->info.dsBmih.biHeight > 0 ? rows.mirrored(false, true) : rows;
  return &image;
}

// The counterpart of Pixels, flipping the rows back before encoding them. A shared section needs
// no copy because its image already lies on the section's memory.
void GdiBitmap::Store() {
  if (!dib || shared || image.isNull()) return;
  const BITMAPINFOHEADER& h = dib->info.dsBmih;
  QImage rows = h.biHeight > 0 ? image.mirrored(false, true) : image;
  ImageToDib(rows, h, dib->table, dib->tableBytes, dib->bits);
}

int GdiBitmap::Describe(int cb, void* pv) {
  if (!pv) return int(sizeof(BITMAP));
  if (cb < int(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmWidth = image.width();
  bm.bmHeight = image.height();
  bm.bmPlanes = 1;
  bm.bmBitsPixel = monochrome ? 1 : 32;
  // BITMAP rows are padded to 16 bits, not to the 32 of a DIB: a monochrome width of 17 gives (17
  // + 15) / 16 * 2 = 4 bytes. The depth reported is 1 or 32, although the image itself has 32 bits
  // in both cases.
  bm.bmWidthBytes = ((bm.bmWidth * bm.bmBitsPixel + 15) / 16) * 2;
  std::memcpy(pv, &bm, sizeof bm);
  return int(sizeof bm);
}

// Each call for a DIB section builds a new wrapper, so changes to one wrapper's image are not seen
// through another until they reach the section's memory. A device bitmap comes back as the same
// object each time.
std::shared_ptr<GdiBitmap> BitmapOf(HGDIOBJ h) {
  if (auto bm = win32::HandleGet<GdiBitmap>(h)) return bm;
  win32::DibView view;
  if (!win32::GetDibView(h, &view)) return nullptr;
  auto bm = std::make_shared<GdiBitmap>();
  const BITMAPINFOHEADER& hd = view.info.dsBmih;
  // Header and table go into one block because ImageFromDib looks for the table relative to the
  // header's address.
  bm->dibInfo.resize(sizeof(BITMAPINFOHEADER) + view.tableBytes);
  std::memcpy(bm->dibInfo.data(), &hd, sizeof hd);
  if (view.tableBytes) std::memcpy(bm->dibInfo.data() + sizeof hd, view.table, view.tableBytes);
  DibMasks m = dibMasksOf(hd, view.table);
  // Sharing needs a section whose memory is laid out just like an RGB32 image: 32 bits, top row
  // first, standard masks. The image is then placed over that memory without a copy, and drawing
  // appears in it at once.
  bm->shared = hd.biBitCount == 32 && hd.biHeight < 0 && dibStandardMasks(m);
  if (bm->shared)
    bm->image = QImage(view.bits, int(hd.biWidth), int(-hd.biHeight), int(view.info.dsBm.bmWidthBytes),
                       QImage::Format_RGB32);
  // The view is moved last, since hd refers into it and is still needed above.
  bm->dib = std::move(view);
  return bm;
}

}  // namespace zr::ui

// ---- device bitmaps ----

namespace {

HBITMAP newDeviceBitmap(int width, int height, bool mono) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bm = std::make_shared<GdiBitmap>();
  bm->image = QImage(width, height, QImage::Format_RGB32);
  if (bm->image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Qt leaves the pixels of a new image uninitialised, so they are cleared here.
  bm->image.fill(Qt::black);
  // A monochrome bitmap also has a 32-bit image; this flag tells the other functions to treat it
  // as black and white.
  bm->monochrome = mono;
  return win32::HandleNew<HBITMAP>(std::move(bm));
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return newDeviceBitmap(width, height, false); }

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  // The depth affects how the source bits are read. Apart from 1, which sets the monochrome flag,
  // it is not kept, so a bitmap made with 16 bits reports 32 later.
  if (planes != 1 || (bitCount != 1 && bitCount != 16 && bitCount != 24 && bitCount != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP h = newDeviceBitmap(width, height, bitCount == 1);
  if (!h || !bits) return h;
  auto bm = win32::HandleGet<GdiBitmap>(h);
  // Rows padded to 16 bits, top row first: a top-down DIB of the same depth, with a word stride.
  size_t stride = ((size_t(bitCount) * size_t(width) + 15) / 16) * 2;
  // Describes one top-down row, so each pass of the loop decodes a single line and no flip is
  // needed.
  BITMAPINFOHEADER hd{sizeof(BITMAPINFOHEADER), width, -1, 1, WORD(bitCount), BI_RGB, 0, 0, 0, 0, 0};
  // The two colours after the header act as the palette for 1-bit sources: bit 0 is black, bit 1
  // white. Other depths do not look at them.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } info{hd, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  for (int y = 0; y < height; ++y) {
    // One row at a time: the DIB reader wants rows padded to 32 bits.
    std::vector<BYTE> row(DibStride(hd), 0);
    // The word stride never exceeds the DIB stride, so the row fits: 10 monochrome pixels take 2
    // bytes here and 4 in the DIB row, whose remaining bytes stay zero.
    std::memcpy(row.data(), static_cast<const BYTE*>(bits) + size_t(y) * stride, stride);
    QImage line = ImageFromDib(reinterpret_cast<const BITMAPINFO*>(&info), row.data(), 1);
    std::memcpy(bm->image.scanLine(y), line.constScanLine(0), size_t(width) * 4);
  }
  return h;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  // The bmWidthBytes field is not consulted; CreateBitmap works out the stride from width and
  // depth.
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  auto bm = BitmapOf(bitmap);
  if (!bm || size < 0) return 0;
  QImage* img = bm->Pixels();
  int bpp = bm->dib ? bm->dib->info.dsBm.bmBitsPixel : bm->monochrome ? 1 : 32;
  size_t stride = ((size_t(bpp) * size_t(img->width()) + 15) / 16) * 2;
  size_t total = stride * size_t(img->height());
  // A null buffer asks for the full size; otherwise the copy is cut to the size the caller gives.
  if (!bits) return LONG(total);
  size_t n = std::min(total, size_t(size));
  // Rows that already have the word stride are copied straight from the section's memory, in the
  // order they lie there and without conversion.
  if (bm->dib && bm->dib->info.dsBm.bmWidthBytes == LONG(stride)) {
    std::memcpy(bits, bm->dib->bits, n);
    return LONG(n);
  }
  BITMAPINFOHEADER hd{sizeof(BITMAPINFOHEADER), img->width(), -1, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
  const BYTE mono[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<BYTE> row(DibStride(hd));
  size_t done = 0;
  for (int y = 0; y < img->height() && done < n; ++y) {
    if (bpp != 1 && bpp != 32) break;  // other depths come only from DIB sections, copied above
    ImageToDib(img->copy(0, y, img->width(), 1), hd, mono, sizeof mono, row.data());
    // The last row may be cut: 10 monochrome pixels by 3 rows are 6 bytes, and for a size of 5 the
    // parts are 2, 2 and 1.
    size_t part = std::min(stride, n - done);
    std::memcpy(static_cast<BYTE*>(bits) + done, row.data(), part);
    done += part;
  }
  return LONG(done);
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) {
  if (!BitmapOf(bitmap) || !size) return FALSE;
  *size = SIZE{0, 0};  // no physical size was set
  return TRUE;
}

// ---- DIB scanlines ----

namespace {

// Colour tables GetDIBits answers for palette formats.
void dibDefaultTable(int bits, RGBQUAD* out) {
  if (bits == 1) {
    out[0] = RGBQUAD{0, 0, 0, 0};
    out[1] = RGBQUAD{255, 255, 255, 0};
  } else if (bits == 4) {
    static const BYTE vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // The list above is in red, green, blue order, while RGBQUAD begins with blue, hence the
    // reversed indices.
    for (int i = 0; i < 16; ++i) out[i] = RGBQUAD{vga[i][2], vga[i][1], vga[i][0], 0};
  } else {
    // A 6x6x6 cube, then greys between its own (every entry differs from the others).
    int i = 0;
    // Steps of 51 reach from 0 to 255, and the entry for r, g, b is at 36r + 6g + b.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) out[i++] = RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0};
    for (; i < 256; ++i) {
      // The 40 remaining entries run from 8 at index 216 to 242 at index 255.
      BYTE v = BYTE(8 + (i - 216) * 6);
      out[i] = RGBQUAD{v, v, v, 0};
    }
  }
}

// The image row of DIB scanline s for a DIB of `height` rows.
int dibRowOfScanline(const BITMAPINFOHEADER& h, int height, int s) { return h.biHeight > 0 ? height - 1 - s : s; }

}  // namespace

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  auto bm = BitmapOf(bitmap);
  if (!DcOf(hdc) || !bm || !info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  QImage* img = bm->Pixels();
  int width = img->width(), height = img->height();
  // A depth of 0 asks for a description: the header is overwritten and no colour table is filled
  // in. The height is given as positive, so a caller who passes the header back gets bottom-up
  // rows.
  if (h.biBitCount == 0) {
    // Only the bitmap's description.
    WORD depth = bm->dib ? bm->dib->info.dsBm.bmBitsPixel : bm->monochrome ? 1 : 32;
    h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, depth, BI_RGB, 0, 0, 0, 0, 0};
    h.biSizeImage = DWORD(DibBytes(h));
    return 1;
  }
  if (h.biWidth <= 0) h.biWidth = width;
  if (h.biHeight == 0) h.biHeight = height;
  if (h.biCompression == BI_RGB && h.biBitCount <= 8) {
    // Clearing biClrUsed makes the header agree with the full table written next, which ImageToDib
    // then uses to match colours.
    h.biClrUsed = 0;
    dibDefaultTable(h.biBitCount, info->bmiColors);
  }
  if (!dibReadableHeader(h)) return 0;
  h.biSizeImage = DWORD(DibBytes(h));
  // Without a buffer, the call ends after completing the header and any colour table.
  if (!bits) return 1;
  int dibHeight = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (start >= UINT(dibHeight)) return 0;
  // Cuts the request at the end of the DIB: start 90 with 20 lines of a 100-row DIB gives 10.
  int count = int(std::min<UINT>(lines, UINT(dibHeight) - start));
  QImage rows(int(h.biWidth), count, QImage::Format_RGB32);
  rows.fill(Qt::black);
  for (int i = 0; i < count; ++i) {
    // Scanlines are numbered from the bottom for a positive height. If the header asks for 120
    // rows of a 100-row bitmap, scanline 0 is row 119, which does not exist and stays black from
    // the fill above.
    int y = dibRowOfScanline(h, dibHeight, int(start) + i);
    if (y < height)
      std::memcpy(rows.scanLine(i), img->constScanLine(y), size_t(std::min(width, int(h.biWidth))) * 4);
  }
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
  size_t tableBytes = h.biCompression == BI_BITFIELDS ? 12 : size_t(dibTableEntries(h)) * 4;
  // Masks are found right after the first 40 bytes, even when the header is longer, so the pointer
  // set above is replaced for this format.
  if (h.biCompression == BI_BITFIELDS) table = reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER);
  return ImageToDib(rows, h, table, tableBytes, bits) ? count : 0;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  auto bm = BitmapOf(bitmap);
  if (!bm || !info || !bits || usage != DIB_RGB_COLORS || !DibBytes(info->bmiHeader)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int dibHeight = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (start >= UINT(dibHeight)) return 0;
  int count = int(std::min<UINT>(lines, UINT(dibHeight) - start));
  // The buffer begins with scanline `start`, not with scanline 0, so decoding starts at its first
  // byte and the offset is applied to the target row alone.
  QImage rows = ImageFromDib(info, bits, count);
  if (rows.isNull()) return 0;
  QImage* img = bm->Pixels();
  int width = std::min(img->width(), rows.width());
  for (int i = 0; i < count; ++i) {
    int y = dibRowOfScanline(h, dibHeight, int(start) + i);
    // Scanlines beyond the bitmap are skipped but still counted in the result.
    if (y >= img->height()) continue;
    auto* dst = reinterpret_cast<QRgb*>(img->scanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(rows.constScanLine(i));
    // A monochrome bitmap must hold pure black and white, so incoming colours are split at a grey
    // value of 128.
    for (int x = 0; x < width; ++x)
      dst[x] = bm->monochrome ? (qGray(src[x]) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) : src[x];
  }
  // Sends the changed rows to the section's memory when the bitmap is an unshared DIB section, and
  // does nothing for the others.
  bm->Store();
  return count;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || !DibBytes(*header)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The size comes from header, while the pixels below are described by info; the two may differ,
  // and SetDIBits clips to the bitmap.
  HBITMAP h = newDeviceBitmap(int(header->biWidth), int(header->biHeight < 0 ? -header->biHeight : header->biHeight),
                              false);
  if (!h || !(init & CBM_INIT)) return h;
  if (!bits || !info || !SetDIBits(hdc, h, 0, UINT(std::abs(info->bmiHeader.biHeight)), bits, info, usage)) {
    // The caller gets no handle on failure, so the new bitmap has to be deleted here or it would
    // leak.
    DeleteObject(h);
    return nullptr;
  }
  return h;
}
