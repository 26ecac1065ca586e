// GDI+ pictures: decoding and encoding (PNG, JPEG, BMP through Qt's readers and writers), pixel
// formats, locked bits, pixels, clones, thumbnails, HBITMAP exchange and image attributes.
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdiplus_internal.h"
#include "win32/files.h"

namespace Gdiplus {

// Format_Invalid marks a pixel format this layer can't hold. GdipCreateBitmapFromScan0,
// GdipCloneBitmapAreaI and GdipBitmapLockBits use it as their test for support, so a new case here
// opens that format in them too.
QImage::Format QtFormatOf(PixelFormat f) {
  switch (f) {
    case PixelFormat32bppARGB:
      return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB:
      return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat32bppRGB:
      return QImage::Format_RGB32;
    // GDI+ stores 24-bit pixels as blue, green, red in memory, which is Qt's BGR888. Format_RGB888
    // would swap red and blue wherever rows are copied byte for byte.
    case PixelFormat24bppRGB:
      return QImage::Format_BGR888;
    case PixelFormat16bppRGB565:
      return QImage::Format_RGB16;
    case PixelFormat16bppRGB555:
      return QImage::Format_RGB555;
    default:
      return QImage::Format_Invalid;
  }
}

// Picks the GDI+ format from the decoded alpha and file type, then converts the pixels to match
// it. The caller owns the returned image. Here `format` and the QImage's own format must agree,
// because later code picks one by the other.
GpImage* NewImageFromDecoded(QImage decoded, const GUID& raw) {
  auto* img = new GpImage;
  img->raw = raw;
  if (decoded.hasAlphaChannel()) {
    img->format = PixelFormat32bppARGB;
  } else if (IsEqualGUID(raw, ImageFormatJPEG) || IsEqualGUID(raw, ImageFormatPNG)) {
    img->format = PixelFormat24bppRGB;
  } else {
    img->format = PixelFormat32bppRGB;
  }
  // Qt gives dots per metre and an inch is 0.0254 m, so 3780 becomes about 96.01 dpi. A picture
  // without a resolution reports 0 and keeps the default of GpImage.
  if (decoded.dotsPerMeterX() > 0) img->dpiX = REAL(decoded.dotsPerMeterX() * 0.0254);
  if (decoded.dotsPerMeterY() > 0) img->dpiY = REAL(decoded.dotsPerMeterY() * 0.0254);
  img->image = decoded.convertToFormat(QtFormatOf(img->format));
  return img;
}

// Runs each pixel through the colour key, then the matrix, then gamma, each stage working on the
// result of the one before. With nothing switched on the source comes back in its own format;
// otherwise the result is ARGB32.
QImage ApplyColorAdjust(const QImage& source, const ColorAdjust& a) {
  if (!a.Any()) return source;
  // ARGB32 holds colours not multiplied by alpha, which the key comparison and the matrix need.
  // Its 32-bit pixels also make the QRgb cast of the scan line below valid.
  QImage out = source.convertToFormat(QImage::Format_ARGB32);
  const ColorMatrix& m = a.matrix;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      QRgb p = row[x];
      int r = qRed(p), g = qGreen(p), b = qBlue(p), al = qAlpha(p);
      if (a.keyOn) {
        auto in = [](int v, ARGB lo, ARGB hi, int shift) {
          return v >= int((lo >> shift) & 0xFF) && v <= int((hi >> shift) & 0xFF);
        };
        // A pixel is keyed out when red, green and blue each lie within the bounds, ends included;
        // alpha is not compared. With low 0xFF00F000 and high 0xFF10FF10, the pixel (8, 250, 4)
        // matches 0..16, 240..255 and 0..16 and turns fully transparent.
        if (in(r, a.keyLow, a.keyHigh, 16) && in(g, a.keyLow, a.keyHigh, 8) && in(b, a.keyLow, a.keyHigh, 0)) {
          row[x] = 0;
          continue;
        }
      }
      double v[4] = {r / 255.0, g / 255.0, b / 255.0, al / 255.0};
      // With the skip-grays flag, pixels whose three channels are equal bypass the matrix but
      // still go through gamma.
      if (a.matrixOn && !(a.matrixFlags == ColorMatrixFlagsSkipGrays && r == g && g == b)) {
        double o[4];
        for (int j = 0; j < 4; ++j) {
          // The colour is a row vector, so column j gives output channel j and row 4 is the
          // constant added to it. With an identity matrix and m[4][0] = 0.2, red 100 becomes 0.392
          // + 0.2 = 0.592, stored as 151.
          o[j] = m.m[4][j];
          for (int i = 0; i < 4; ++i) o[j] += v[i] * m.m[i][j];
        }
        // The results are gathered in a separate array because each output channel needs all four
        // original inputs.
        std::copy(o, o + 4, v);
      }
      // Matrix output can leave 0..1, and pow of a negative base with a fractional exponent gives
      // NaN, hence the clamp first. Alpha is left alone. With gamma 2, a channel of 128 becomes
      // 0.502 squared, or 64.
      if (a.gammaOn)
        for (int i = 0; i < 3; ++i) v[i] = std::pow(std::clamp(v[i], 0.0, 1.0), double(a.gamma));
      // Clamps before rounding, so matrix results below 0 or above 1 saturate instead of wrapping
      // into a neighbouring channel.
      auto q = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
      row[x] = qRgba(q(v[0]), q(v[1]), q(v[2]), q(v[3]));
    }
  }
  return out;
}

}  // namespace Gdiplus

using namespace Gdiplus;

namespace {

// The codecs: what Qt reads, and the three formats written.
struct GpCodec {
  CLSID clsid;
  GUID format;
  const char16_t* name;
  const char16_t* extensions;
  const char16_t* mime;
  const char16_t* description;
  // Must be upper case: gpDecode compares it with the reader's format name after toUpper().
  // gpEncode passes the same string to QImageWriter.
  const char* qtFormat;
  // False means decode only: gpEncoder then won't return the codec, and the encoder lists leave it
  // out.
  bool encoder;
  const char* signature;
  // Length of the signature in bytes, given by hand. The codec records reserve it twice, once for
  // the pattern and once for the mask.
  DWORD signatureSize;
};

constexpr GUID kGpBmpClsid = {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID kGpJpegClsid = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID kGpGifClsid = {0x557cf402, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID kGpPngClsid = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// The order of this table is the order of the records handed to callers. Four entries are listed
// as decoders, and the three with the encoder flag as encoders.
const GpCodec kGpCodecs[] = {
    {kGpBmpClsid, ImageFormatBMP, u"Built-in BMP Codec", u"*.BMP;*.DIB;*.RLE", u"image/bmp", u"BMP", "BMP", true, "BM",
     2},
    {kGpJpegClsid, ImageFormatJPEG, u"Built-in JPEG Codec", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", u"JPEG",
     "JPEG", true, "\xFF\xD8", 2},
    {kGpGifClsid, ImageFormatGIF, u"Built-in GIF Codec", u"*.GIF", u"image/gif", u"GIF", "GIF", false, "GIF8", 4},
    {kGpPngClsid, ImageFormatPNG, u"Built-in PNG Codec", u"*.PNG", u"image/png", u"PNG", "PNG", true,
     "\x89PNG\r\n\x1A\n", 8},
};

// Counts UTF-16 units without the terminator, so callers add 1 before turning the result into
// bytes.
size_t gpLen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The byte size and count of the codec records GdipGetImageEncoders/Decoders fill.
void gpCodecSize(bool encoders, UINT* count, UINT* size) {
  *count = 0;
  *size = 0;
  for (const GpCodec& c : kGpCodecs) {
    if (encoders && !c.encoder) continue;
    ++*count;
    *size += UINT(sizeof(ImageCodecInfo));
    // Each string takes two bytes per unit plus its terminator. For the BMP entry that is 38 + 36
    // + 20 + 8 = 102 bytes, and the signature pair adds 4, so it needs 106 bytes beyond its
    // ImageCodecInfo.
    for (const char16_t* s : {c.name, c.extensions, c.mime, c.description}) *size += UINT((gpLen(s) + 1) * 2);
    *size += 2 * c.signatureSize;  // pattern and mask
  }
}

// Lays out one block: the array of records first, then the strings and signatures they point to.
// What is written per codec must add up to what gpCodecSize counts, so change the two together.
// The pointers in the records stay valid only as long as the caller's block does.
GpStatus gpFillCodecs(bool encoders, UINT count, UINT size, ImageCodecInfo* out) {
  UINT need = 0, needSize = 0;
  gpCodecSize(encoders, &need, &needSize);
  GP_CHECK(out);
  // The count must match exactly, while a larger buffer is accepted. Callers get both numbers from
  // the matching Size function first.
  if (count != need || size < needSize) return GenericError;
  auto* tail = reinterpret_cast<BYTE*>(out) + sizeof(ImageCodecInfo) * need;
  // Copies a string with its terminator to the tail, moves the tail on and returns where the copy
  // begins. Pattern and mask together take an even number of bytes, so the strings of the next
  // codec stay aligned for 16-bit units.
  auto text = [&](const char16_t* s) {
    size_t n = (gpLen(s) + 1) * 2;
    std::memcpy(tail, s, n);
    auto* at = reinterpret_cast<const WCHAR*>(tail);
    tail += n;
    return at;
  };
  UINT i = 0;
  for (const GpCodec& c : kGpCodecs) {
    if (encoders && !c.encoder) continue;
    ImageCodecInfo& info = out[i++];
    info = ImageCodecInfo{};
    info.Clsid = c.clsid;
    info.FormatID = c.format;
    info.CodecName = text(c.name);
    info.DllName = nullptr;
    info.FormatDescription = text(c.description);
    info.FilenameExtension = text(c.extensions);
    info.MimeType = text(c.mime);
    info.Flags = ImageCodecFlagsBuiltin | ImageCodecFlagsSupportBitmap | ImageCodecFlagsDecoder |
                 (c.encoder ? ImageCodecFlagsEncoder : 0);
    info.Version = 1;
    info.SigCount = 1;
    info.SigSize = c.signatureSize;
    std::memcpy(tail, c.signature, c.signatureSize);
    info.SigPattern = tail;
    tail += c.signatureSize;
    // A mask of 0xFF bytes means that each bit of the pattern counts when a file header is
    // compared.
    std::memset(tail, 0xFF, c.signatureSize);
    info.SigMask = tail;
    tail += c.signatureSize;
  }
  return Ok;
}

// Finds a writable codec by its class id. A null id, an unknown one or that of a decode-only codec
// gives nullptr, which the save functions report as FileNotFound.
const GpCodec* gpEncoder(const CLSID* clsid) {
  if (!clsid) return nullptr;
  for (const GpCodec& c : kGpCodecs)
    if (c.encoder && IsEqualGUID(c.clsid, *clsid)) return &c;
  return nullptr;
}

// Decodes a picture; UnknownImageFormat when no reader takes the bytes.
GpStatus gpDecode(const QByteArray& bytes, GpImage** image) {
  GP_CHECK(image);
  *image = nullptr;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format is asked for before read(), while the buffer still stands at the header the reader
  // detects it from.
  QByteArray kind = reader.format().toUpper();
  QImage decoded = reader.read();
  if (decoded.isNull()) return UnknownImageFormat;
  // Pictures that Qt can read but the codec table doesn't list keep this raw format.
  GUID raw = ImageFormatMemoryBMP;
  for (const GpCodec& c : kGpCodecs)
    if (kind == c.qtFormat) raw = c.format;
  *image = NewImageFromDecoded(std::move(decoded), raw);
  return Ok;
}

// Encodes into memory, so the file and stream savers share it and can check the result before they
// write anything. `out` must outlive the call's QBuffer, which writes straight into it.
GpStatus gpEncode(const GpImage* image, const GpCodec& codec, const EncoderParameters* params, QByteArray* out) {
  QBuffer buffer(out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, codec.qtFormat);
  if (params)
    for (UINT i = 0; i < params->Count; ++i) {
      const EncoderParameter& p = params->Parameter[i];
      // Parameters other than a quality given as a long are passed over without an error. A
      // quality above 100 is cut to 100.
      if (IsEqualGUID(p.Guid, EncoderQuality) && p.NumberOfValues >= 1 && p.Type == EncoderParameterValueTypeLong &&
          p.Value)
        writer.setQuality(int(std::min<ULONG>(*static_cast<const ULONG*>(p.Value), 100)));
    }
  // The QImage copy shares its pixels until changed, so the conversion and the resolution set
  // below leave the caller's image as it was.
  QImage picture = image->image;
  // JPEG and BMP keep no alpha here: what is transparent shows black, as with GDI+.
  if (!IsEqualGUID(codec.format, ImageFormatPNG)) picture = picture.convertToFormat(QImage::Format_RGB32);
  // The reverse of the conversion in NewImageFromDecoded: 96 dpi / 0.0254 = 3779.5, written as
  // 3780 dots per metre.
  picture.setDotsPerMeterX(int(std::lround(image->dpiX / 0.0254)));
  picture.setDotsPerMeterY(int(std::lround(image->dpiY / 0.0254)));
  return writer.write(picture) ? Ok : Win32Error;
}

// Reads a whole stream from its current position, in pieces (no size is trusted).
bool gpReadStream(IStream* stream, QByteArray* out) {
  const ULONG kPiece = 64 * 1024;
  const qsizetype kMost = qsizetype(512) * 1024 * 1024;
  for (;;) {
    qsizetype at = out->size();
    // The limit is tested before each piece, so the buffer can pass 512 MiB by at most one piece
    // before the read is given up.
    if (at > kMost) return false;
    out->resize(at + kPiece);
    ULONG got = 0;
    HRESULT hr = stream->Read(out->data() + at, kPiece, &got);
    // Cuts the buffer back to the bytes that really arrived, so the next piece follows without a
    // gap. If the first read gives 100 bytes, the second one starts at offset 100.
    out->resize(at + got);
    if (FAILED(hr)) return false;
    // A short read is not the end of the stream; a successful read of zero bytes is.
    if (got == 0) return true;
  }
}

// Sets *status on each path, so the caller can return it as it stands when the result is false.
// After a read error `out` may hold the part read so far.
bool gpReadFile(const WCHAR* name, QByteArray* out, GpStatus* status) {
  HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *status = FileNotFound;
    return false;
  }
  *status = Ok;
  char buf[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      *status = Win32Error;
      // Leaves the loop rather than the function, so that the handle is still closed below.
      break;
    }
    if (got == 0) break;
    out->append(buf, qsizetype(got));
  }
  CloseHandle(h);
  return *status == Ok;
}

// Returns nullptr when Qt can't allocate the pixels, which the callers turn into OutOfMemory. The
// caller owns the result.
GpImage* gpNewBlank(INT width, INT height, PixelFormat format) {
  auto* img = new GpImage;
  img->format = format;
  img->image = QImage(width, height, QtFormatOf(format));
  if (img->image.isNull()) {
    delete img;
    return nullptr;
  }
  // A new QImage has undefined contents. Zero gives transparent black in the formats with alpha.
  img->image.fill(0);
  return img;
}

// Exact for the formats QtFormatOf accepts, as they take 16, 24 or 32 bits: 2, 3 or 4 bytes.
int gpBytesPerPixel(PixelFormat f) { return int(GetPixelFormatSize(f) / 8); }

}  // namespace

namespace Gdiplus::DllExports {

// ---- making pictures ----
GpStatus WINAPI GdipLoadImageFromFile(const WCHAR* filename, GpImage** image) {
  GP_CHECK(filename && image);
  *image = nullptr;
  QByteArray bytes;
  GpStatus s;
  if (!gpReadFile(filename, &bytes, &s)) return s;
  return gpDecode(bytes, image);
}
// GpBitmap and GpImage are one type here, which is why the pointer passes through without a cast.
GpStatus WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap) {
  return GdipLoadImageFromFile(filename, bitmap);
}
GpStatus WINAPI GdipLoadImageFromStream(IStream* stream, GpImage** image) {
  GP_CHECK(stream && image);
  *image = nullptr;
  QByteArray bytes;
  if (!gpReadStream(stream, &bytes)) return Win32Error;
  return gpDecode(bytes, image);
}
GpStatus WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) {
  return GdipLoadImageFromStream(stream, bitmap);
}
// The pixels are converted into a new image, while the HBITMAP stays with the caller. The palette
// argument is ignored.
GpStatus WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap) {
  GP_CHECK(hbm && bitmap);
  *bitmap = nullptr;
  auto bm = win32::HandleGet<zr::ui::GdiBitmap>(hbm);
  GP_CHECK(bm && !bm->image.isNull());
  auto* img = new GpImage;
  img->format = PixelFormat32bppRGB;  // a device bitmap's alpha is not used
  img->image = bm->image.convertToFormat(QImage::Format_RGB32);
  *bitmap = img;
  return Ok;
}
// Has three cases: no memory given makes a blank picture, a positive stride wraps the caller's
// memory, and a negative stride copies the rows.
GpStatus WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                          GpBitmap** bitmap) {
  GP_CHECK(bitmap && width > 0 && height > 0 && QtFormatOf(format) != QImage::Format_Invalid);
  *bitmap = nullptr;
  if (!scan0) {
    *bitmap = gpNewBlank(width, height, format);
    return *bitmap ? Ok : OutOfMemory;
  }
  int rowBytes = width * gpBytesPerPixel(format);
  // For 3 pixels at 24 bits a row holds 9 bytes, so strides of 12 and -12 pass, while 9 fails
  // because it is not a multiple of 4.
  GP_CHECK(stride % 4 == 0 && std::abs(stride) >= rowBytes);
  auto* img = new GpImage;
  img->format = format;
  // In the wrapping case QImage neither copies nor frees the memory, so the caller must keep it
  // alive until the image is disposed of.
  if (stride > 0) {
    // The caller's memory is the picture, as GDI+ does it.
    img->image = QImage(scan0, width, height, stride, QtFormatOf(format));
  } else {
    img->image = QImage(width, height, QtFormatOf(format));
    // With a negative stride scan0 points at the top row and later rows lie at lower addresses: at
    // -12, row 2 is read from scan0 - 24. Copying turns them into an ordinary top-down image.
    for (int y = 0; y < height && !img->image.isNull(); ++y)
      std::memcpy(img->image.scanLine(y), scan0 + qptrdiff(y) * stride, size_t(rowBytes));
  }
  if (img->image.isNull()) {
    delete img;
    return OutOfMemory;
  }
  *bitmap = img;
  return Ok;
}
// The target is only checked for null; neither its contents nor its resolution is taken over.
GpStatus WINAPI GdipCreateBitmapFromGraphics(INT width, INT height, GpGraphics* target, GpBitmap** bitmap) {
  GP_CHECK(target && bitmap && width > 0 && height > 0);
  *bitmap = gpNewBlank(width, height, PixelFormat32bppPARGB);
  return *bitmap ? Ok : OutOfMemory;
}
GpStatus WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* out, ARGB background) {
  GP_CHECK(bitmap && out && !bitmap->Empty());
  auto bm = std::make_shared<zr::ui::GdiBitmap>();
  bm->image = QImage(bitmap->image.size(), QImage::Format_ARGB32_Premultiplied);
  // The background goes in first and the picture is drawn over it, so it shows through wherever
  // the picture is transparent.
  bm->image.fill(QColorOf(background));
  {
    // The inner block ends the painter before the bitmap is moved into the handle table, as a
    // QPainter must not outlive its work on the image.
    QPainter p(&bm->image);
    p.drawImage(0, 0, bitmap->image);
  }
  *out = win32::HandleNew<HBITMAP>(std::move(bm));
  return Ok;
}
GpStatus WINAPI GdipCloneImage(GpImage* image, GpImage** clone) {
  // A locked image is refused. The copy below is deep, so the clone of a picture that wraps caller
  // memory has pixels of its own.
  GP_CHECK(image && clone && !image->locked);
  auto* c = new GpImage;
  c->image = image->image.copy();
  c->format = image->format;
  c->raw = image->raw;
  c->dpiX = image->dpiX;
  c->dpiY = image->dpiY;
  *clone = c;
  return Ok;
}
GpStatus WINAPI GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format, GpBitmap* src,
                                     GpBitmap** dst) {
  GP_CHECK(src && dst && !src->Empty() && width > 0 && height > 0);
  // The whole area must lie inside the source, because QImage::copy would fill anything beyond the
  // edge with blank pixels instead of failing.
  GP_CHECK(QRect(0, 0, src->image.width(), src->image.height()).contains(QRect(x, y, width, height)));
  if (format == PixelFormatDontCare) format = src->format;
  GP_CHECK(QtFormatOf(format) != QImage::Format_Invalid);
  auto* c = new GpImage;
  c->format = format;
  c->raw = src->raw;
  c->dpiX = src->dpiX;
  c->dpiY = src->dpiY;
  c->image = src->image.copy(x, y, width, height).convertToFormat(QtFormatOf(format));
  *dst = c;
  return Ok;
}
GpStatus WINAPI GdipCloneBitmapArea(REAL x, REAL y, REAL width, REAL height, PixelFormat format, GpBitmap* src,
                                    GpBitmap** dst) {
  // Each value is rounded by itself, halves away from zero, and the bounds are checked after that:
  // x 0.4 with width 9.6 becomes 0 and 10.
  return GdipCloneBitmapAreaI(INT(std::lround(x)), INT(std::lround(y)), INT(std::lround(width)),
                              INT(std::lround(height)), format, src, dst);
}
GpStatus WINAPI GdipDisposeImage(GpImage* image) {
  GP_CHECK(image);
  delete image;
  return Ok;
}

GpStatus WINAPI GdipCreateBitmapFromHICON(HICON hicon, GpBitmap** bitmap) {
  GP_CHECK(hicon && bitmap);
  *bitmap = nullptr;
  auto icon = win32::HandleGet<zr::ui::GdiIcon>(hicon);
  GP_CHECK(icon && !icon->image.isNull());
  auto* img = new GpImage;
  img->format = PixelFormat32bppARGB;
  img->image = icon->image.convertToFormat(QImage::Format_ARGB32);
  *bitmap = img;
  return Ok;
}

// ---- what a picture is ----
GpStatus WINAPI GdipGetImageWidth(GpImage* image, UINT* width) {
  GP_CHECK(image && width);
  *width = UINT(image->image.width());
  return Ok;
}
GpStatus WINAPI GdipGetImageHeight(GpImage* image, UINT* height) {
  GP_CHECK(image && height);
  *height = UINT(image->image.height());
  return Ok;
}
GpStatus WINAPI GdipGetImageDimension(GpImage* image, REAL* width, REAL* height) {
  GP_CHECK(image && width && height);
  *width = REAL(image->image.width());
  *height = REAL(image->image.height());
  return Ok;
}
GpStatus WINAPI GdipGetImageBounds(GpImage* image, GpRectF* rect, Unit* unit) {
  GP_CHECK(image && rect && unit);
  *rect = RectF(0, 0, REAL(image->image.width()), REAL(image->image.height()));
  *unit = UnitPixel;
  return Ok;
}
GpStatus WINAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  GP_CHECK(image && format);
  *format = image->format;
  return Ok;
}
GpStatus WINAPI GdipGetImageRawFormat(GpImage* image, GUID* format) {
  GP_CHECK(image && format);
  *format = image->raw;
  return Ok;
}
GpStatus WINAPI GdipGetImageType(GpImage* image, ImageType* type) {
  GP_CHECK(image && type);
  *type = ImageTypeBitmap;
  return Ok;
}
GpStatus WINAPI GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution) {
  GP_CHECK(image && resolution);
  *resolution = image->dpiX;
  return Ok;
}
GpStatus WINAPI GdipGetImageVerticalResolution(GpImage* image, REAL* resolution) {
  GP_CHECK(image && resolution);
  *resolution = image->dpiY;
  return Ok;
}
// Changes the stored resolution without resampling the pixels. gpEncode writes the new values into
// saved pictures.
GpStatus WINAPI GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi) {
  GP_CHECK(bitmap && xdpi > 0 && ydpi > 0);
  bitmap->dpiX = xdpi;
  bitmap->dpiY = ydpi;
  return Ok;
}
GpStatus WINAPI GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** thumb, GetThumbnailImageAbort,
                                      void*) {
  GP_CHECK(image && thumb && !image->Empty());
  // Both sizes zero asks for the default of 120 by 120; a single zero fails the next check. The
  // picture is stretched to the given size without keeping its proportions.
  if (width == 0 && height == 0) width = height = 120;
  GP_CHECK(width > 0 && height > 0 && width <= 32767 && height <= 32767);
  auto* t = new GpImage;
  t->format = PixelFormat32bppPARGB;
  t->image = image->image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  *thumb = t;
  return Ok;
}

// ---- pixels ----
GpStatus WINAPI GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                   BitmapData* data) {
  GP_CHECK(bitmap && data && !bitmap->Empty());
  // One lock at a time: the lock fields of the bitmap describe a single rectangle, which
  // GdipBitmapUnlockBits needs unchanged.
  if (bitmap->locked) return WrongState;
  QRect r = rect ? QRect(rect->X, rect->Y, rect->Width, rect->Height) : bitmap->image.rect();
  GP_CHECK(r.width() > 0 && r.height() > 0 && bitmap->image.rect().contains(r));
  QImage::Format qf = QtFormatOf(format);
  GP_CHECK(qf != QImage::Format_Invalid);
  int bpp = gpBytesPerPixel(format);
  BYTE* scan0;
  INT stride;
  if (flags & ImageLockModeUserInputBuf) {
    GP_CHECK(data->Scan0 && std::abs(data->Stride) >= r.width() * bpp);
    scan0 = static_cast<BYTE*>(data->Scan0);
    stride = data->Stride;
  } else {
    // Rounds the row up to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3)
    // & ~3 gives 16.
    stride = ((r.width() * bpp) + 3) & ~3;
    // The buffer starts as zeros. Without the read flag the current pixels are not copied in, so
    // after a write-only lock whatever the caller left untouched is written back as zero.
    bitmap->lockBuffer.assign(size_t(stride) * size_t(r.height()), 0);
    scan0 = bitmap->lockBuffer.data();
  }
  if (flags & ImageLockModeRead) {
    // Converts just the locked part to the format asked for, which may differ from the bitmap's
    // own.
    QImage part = bitmap->image.copy(r).convertToFormat(qf);
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(scan0 + qptrdiff(y) * stride, part.constScanLine(y), size_t(r.width() * bpp));
  }
  // Keeps its own record of the lock, since unlocking works from these fields and not from the
  // BitmapData the caller could have changed.
  bitmap->locked = true;
  bitmap->lockFlags = flags;
  bitmap->lockRect = r;
  bitmap->lockFormat = format;
  bitmap->lockScan0 = scan0;
  bitmap->lockStride = stride;
  data->Width = UINT(r.width());
  data->Height = UINT(r.height());
  data->Stride = stride;
  data->PixelFormat = format;
  data->Scan0 = scan0;
  data->Reserved = 0;
  return Ok;
}
// With the write flag, copies the rows back in two steps: from the lock layout into an image of
// the lock format, then converted to the bitmap's format. Without that flag, changes made in the
// buffer are dropped.
GpStatus WINAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data) {
  GP_CHECK(bitmap && data);
  if (!bitmap->locked) return WrongState;
  bitmap->locked = false;
  if (bitmap->lockFlags & ImageLockModeWrite) {
    // The rows as they were handed out (a caller's buffer may run bottom-up).
    const QRect& r = bitmap->lockRect;
    QImage written(r.size(), QtFormatOf(bitmap->lockFormat));
    int rowBytes = r.width() * gpBytesPerPixel(bitmap->lockFormat);
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(written.scanLine(y), bitmap->lockScan0 + qptrdiff(y) * bitmap->lockStride, size_t(rowBytes));
    QImage same = written.convertToFormat(bitmap->image.format());
    // Counted from the bitmap's own format, not the lock format, because both the offset and the
    // rows now refer to the bitmap's pixels.
    int bpp = same.depth() / 8;
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(bitmap->image.scanLine(r.y() + y) + r.x() * bpp, same.constScanLine(y), size_t(r.width() * bpp));
  }
  // Frees the memory behind the Scan0 handed out, so that pointer is dead after unlocking. A
  // buffer supplied by the caller is not touched.
  bitmap->lockBuffer.clear();
  bitmap->lockBuffer.shrink_to_fit();
  return Ok;
}
GpStatus WINAPI GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color) {
  GP_CHECK(bitmap && color && bitmap->image.rect().contains(x, y));
  // Refused during a lock, as the locked buffer may hold changes that haven't reached the image
  // yet.
  if (bitmap->locked) return WrongState;
  *color = ArgbOf(bitmap->image.pixelColor(x, y));
  return Ok;
}
GpStatus WINAPI GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color) {
  GP_CHECK(bitmap && bitmap->image.rect().contains(x, y));
  if (bitmap->locked) return WrongState;
  bitmap->image.setPixelColor(x, y, QColorOf(color));
  return Ok;
}

// ---- saving and codecs ----
GpStatus WINAPI GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* clsid,
                                    const EncoderParameters* params) {
  GP_CHECK(image && filename && clsid && !image->Empty());
  const GpCodec* codec = gpEncoder(clsid);
  if (!codec) return FileNotFound;  // no such encoder
  QByteArray bytes;
  // Encoding comes before the file is opened: CREATE_ALWAYS empties an existing file, so a failed
  // encode leaves the old one intact.
  GpStatus s = gpEncode(image, *codec, params, &bytes);
  if (s != Ok) return s;
  HANDLE h = CreateFileW(filename, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Win32Error;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == DWORD(bytes.size()) ? Ok : Win32Error;
}
GpStatus WINAPI GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* clsid,
                                      const EncoderParameters* params) {
  GP_CHECK(image && stream && clsid && !image->Empty());
  const GpCodec* codec = gpEncoder(clsid);
  if (!codec) return FileNotFound;
  QByteArray bytes;
  GpStatus s = gpEncode(image, *codec, params, &bytes);
  if (s != Ok) return s;
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.constData(), ULONG(bytes.size()), &written);
  // A stream that takes fewer bytes than offered counts as a failure, even if its HRESULT says
  // success.
  return SUCCEEDED(hr) && written == ULONG(bytes.size()) ? Ok : Win32Error;
}
GpStatus WINAPI GdipGetImageEncodersSize(UINT* count, UINT* size) {
  GP_CHECK(count && size);
  gpCodecSize(true, count, size);
  return Ok;
}
GpStatus WINAPI GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
  return gpFillCodecs(true, count, size, encoders);
}
GpStatus WINAPI GdipGetImageDecodersSize(UINT* count, UINT* size) {
  GP_CHECK(count && size);
  gpCodecSize(false, count, size);
  return Ok;
}
GpStatus WINAPI GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders) {
  return gpFillCodecs(false, count, size, decoders);
}

// ---- image attributes ----
GpStatus WINAPI GdipCreateImageAttributes(GpImageAttributes** attributes) {
  GP_CHECK(attributes);
  *attributes = new GpImageAttributes;
  return Ok;
}
GpStatus WINAPI GdipCloneImageAttributes(const GpImageAttributes* attributes, GpImageAttributes** clone) {
  GP_CHECK(attributes && clone);
  *clone = new GpImageAttributes(*attributes);
  return Ok;
}
GpStatus WINAPI GdipDisposeImageAttributes(GpImageAttributes* attributes) {
  GP_CHECK(attributes);
  delete attributes;
  return Ok;
}

namespace {

// Returns the settings slot for one category, or nullptr for a null object or a type out of range.
// It also marks the category as set, even when the caller is about to switch a setting off;
// GdipResetImageAttributes clears the mark.
ColorAdjust* gpAdjust(GpImageAttributes* a, ColorAdjustType type) {
  if (!a || type < ColorAdjustTypeDefault || type >= ColorAdjustTypeCount) return nullptr;
  a->set[type] = true;
  return &a->adjust[type];
}

}  // namespace

GpStatus WINAPI GdipResetImageAttributes(GpImageAttributes* attributes, ColorAdjustType type) {
  GP_CHECK(attributes && type >= ColorAdjustTypeDefault && type < ColorAdjustTypeCount);
  attributes->adjust[type] = ColorAdjust{};
  attributes->set[type] = false;
  return Ok;
}
GpStatus WINAPI GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                                  const ColorMatrix* matrix, const ColorMatrix*,
                                                  ColorMatrixFlags flags) {
  ColorAdjust* a = gpAdjust(attributes, type);
  GP_CHECK(a && (!enable || matrix));
  a->matrixOn = enable != FALSE;
  // Switching the matrix off with a null pointer keeps the earlier values. The second matrix,
  // meant for grays, is ignored.
  if (matrix) a->matrix = *matrix;
  a->matrixFlags = flags;
  return Ok;
}
GpStatus WINAPI GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                                ARGB low, ARGB high) {
  ColorAdjust* a = gpAdjust(attributes, type);
  GP_CHECK(a);
  a->keyOn = enable != FALSE;
  a->keyLow = low;
  a->keyHigh = high;
  return Ok;
}
GpStatus WINAPI GdipSetImageAttributesGamma(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                            REAL gamma) {
  ColorAdjust* a = gpAdjust(attributes, type);
  // Gamma has to be positive only when it is being enabled. When disabled, the stored value has no
  // effect, as ApplyColorAdjust reads it only if gammaOn is set.
  GP_CHECK(a && (!enable || gamma > 0));
  a->gammaOn = enable != FALSE;
  a->gamma = gamma;
  return Ok;
}
// Wrapping belongs to the whole attributes object and not to one colour category. The last
// argument is ignored.
GpStatus WINAPI GdipSetImageAttributesWrapMode(GpImageAttributes* attributes, WrapMode wrap, ARGB argb, BOOL) {
  GP_CHECK(attributes);
  attributes->wrap = wrap;
  attributes->wrapColor = argb;
  return Ok;
}

}  // namespace Gdiplus::DllExports
