#include "ui/gdip_bmp.h"

#include <gdiplus.h>

#include <vector>

#include "core/exception.h"
#include "core/utility.h"
#include "storage/stream_block.h"

using namespace Gdiplus;

namespace {

bool FindPngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (GdipGetImageEncoders(count, size, codecs) != Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && std::u16string_view(reinterpret_cast<const char16_t*>(codecs[i].MimeType)) == u"image/png") {
      clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

CZRGDIPBmp::~CZRGDIPBmp() { Free(); }

void CZRGDIPBmp::Free() {
  if (m_pBitmap) GdipDisposeImage(m_pBitmap);
  m_pBitmap = nullptr;
}

void CZRGDIPBmp::Attach(GpBitmap* bitmap) {
  Free();
  m_pBitmap = bitmap;
}

void CZRGDIPBmp::Load(LPCSTR path) {
  Free();
  CStringW wide(path);
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromFile(wide.GetString(), &bitmap) == Ok) m_pBitmap = bitmap;
}

SIZE CZRGDIPBmp::GetSize() const {
  UINT width = 0, height = 0;
  if (m_pBitmap) {
    GdipGetImageWidth(m_pBitmap, &width);
    GdipGetImageHeight(m_pBitmap, &height);
  }
  return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
}

void CZRGDIPBmp::ScaleToFit(int width, int height) {
  if (!m_pBitmap) return;
  SIZE picture = GetSize();
  if (picture.cx <= 0 || picture.cy <= 0) return;
  SIZE target{width, height};
  FitSizeToAspect(target, picture);
  PixelFormat format = PixelFormat32bppARGB;
  GdipGetImagePixelFormat(m_pBitmap, &format);
  GpBitmap* scaled = nullptr;
  if (GdipCreateBitmapFromScan0(target.cx, target.cy, 0, format, nullptr, &scaled) != Ok) return;
  GpGraphics* graphics = nullptr;
  if (GdipGetImageGraphicsContext(scaled, &graphics) != Ok) {
    GdipDisposeImage(scaled);
    return;
  }
  GdipSetSmoothingMode(graphics, SmoothingModeNone);
  GdipSetInterpolationMode(graphics, InterpolationModeDefault);
  GdipDrawImageRectI(graphics, m_pBitmap, 0, 0, target.cx, target.cy);
  GdipDeleteGraphics(graphics);
  Attach(scaled);
}

void CZRGDIPBmp::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    if (!m_pBitmap) {
      ar << static_cast<DWORD>(1);
      return;
    }
    CLSID png;
    if (!FindPngEncoder(png)) throw CZRHRFailedException(E_FAIL);
    IStream* stream = CreateMemoryStream();
    if (GdipSaveImageToStream(m_pBitmap, stream, &png, nullptr) != Ok) {
      stream->Release();
      throw CZRHRFailedException(E_FAIL);
    }
    ar << static_cast<DWORD>(0);
    try {
      WriteStreamToArchive(ar, stream);
    } catch (...) {
      stream->Release();
      throw;
    }
    stream->Release();
    return;
  }
  Free();
  DWORD flag = 1;
  ar >> flag;
  if (flag != 0) return;
  IStream* stream = ReadStreamFromArchive(ar);
  if (!stream) return;
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromStream(stream, &bitmap) == Ok) m_pBitmap = bitmap;
  stream->Release();
}
