/*
 * Holds one GDI+ bitmap and moves it between resources, files, device contexts and archives. The
 * loaders, Attach and the reading half of Serialize first free the picture held, so a failed load
 * leaves the object empty. ScaleToFit instead builds its replacement first and swaps it in through
 * Attach. The flat GDI+ calls work on the raw handle, while Draw borrows it through a wrapper
 * class.
 */
#include "ui/gdip_bmp.h"

#include <gdiplus.h>

#include <vector>

#include <afxwin.h>

#include "core/exception.h"
#include "core/utility.h"
#include "storage/stream_block.h"

using namespace Gdiplus;

namespace {

bool FindPngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
  // The size is in bytes and also covers the strings that the entries point to, so the buffer must
  // outlive the MimeType comparison below.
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

GpBitmap* LoadPngResource(UINT id) {
  HMODULE module = AfxGetResourceHandle();
  HRSRC info = FindResource(module, MAKEINTRESOURCE(id), RT_RCDATA);
  if (!info) return nullptr;
  HGLOBAL data = LoadResource(module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  DWORD size = SizeofResource(module, info);
  if (!bytes || size == 0) return nullptr;
  IStream* stream = nullptr;
  // TRUE makes the stream free its memory with its last release.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
  ULARGE_INTEGER length;
  length.QuadPart = size;
  ULONG written = 0;
  GpBitmap* decoded = nullptr;
  GpBitmap* copy = nullptr;
  // A short write counts as a failure, so a truncated picture never reaches the decoder.
  if (SUCCEEDED(stream->SetSize(length)) && SUCCEEDED(stream->Write(bytes, size, &written)) && written == size &&
      GdipCreateBitmapFromStream(stream, &decoded) == Ok) {
    // A copy of the whole picture in its own format, so that the stream can go.
    UINT width = 0, height = 0;
    PixelFormat format = PixelFormat32bppARGB;
    GdipGetImageWidth(decoded, &width);
    GdipGetImageHeight(decoded, &height);
    GdipGetImagePixelFormat(decoded, &format);
    if (GdipCloneBitmapAreaI(0, 0, INT(width), INT(height), format, decoded, &copy) != Ok) copy = nullptr;
    GdipDisposeImage(decoded);
  }
  // The decoded bitmap reads from the stream, so it is disposed of before this release.
  stream->Release();
  FreeResource(data);
  return copy;
}

CZRGDIPBmp::~CZRGDIPBmp() { Free(); }

void CZRGDIPBmp::LoadPng(UINT id) {
  Free();
  m_pBitmap = LoadPngResource(id);
}

void CZRGDIPBmp::LoadBitmap(UINT id) {
  Free();
  HBITMAP handle = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  if (!handle) return;
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromHBITMAP(handle, nullptr, &bitmap) == Ok) m_pBitmap = bitmap;
  // GDI+ has made its own bitmap from the handle, so the handle goes whether or not that worked.
  DeleteObject(handle);
}

Status CZRGDIPBmp::Draw(Graphics* graphics, const Rect* source, const Rect* destination) {
  if (!m_pBitmap || !graphics) return GenericError;
  SIZE size = GetSize();
  Rect whole(0, 0, size.cx, size.cy);
  // Each null rectangle falls back on its own: for a 200 x 100 picture, a null source with a given
  // destination stretches all 200 x 100 pixels into it.
  const Rect& from = source ? *source : whole;
  const Rect& to = destination ? *destination : whole;
  // Both modes stay set on the caller's graphics after the call.
  graphics->SetSmoothingMode(SmoothingModeNone);
  graphics->SetInterpolationMode(InterpolationModeDefault);
  CZRBorrowedImage image(m_pBitmap);
  return graphics->DrawImage(&image, to, from.X, from.Y, from.Width, from.Height, UnitPixel);
}

void CZRGDIPBmp::DrawScaled(HDC dc, const Rect* source, const Rect* destination) {
  if (!m_pBitmap || !dc) return;
  Graphics graphics(dc);
  Draw(&graphics, source, destination);
}

void CZRGDIPBmp::Free() {
  if (m_pBitmap) GdipDisposeImage(m_pBitmap);
  m_pBitmap = nullptr;
}

// The bitmap passed must not be the one already held, because Free disposes of that first.
void CZRGDIPBmp::Attach(GpBitmap* bitmap) {
  Free();
  m_pBitmap = bitmap;
}

void CZRGDIPBmp::Load(LPCSTR path) {
  Free();
  // GDI+ takes wide file names only, so the path is converted.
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
  // The target starts as the box and is cut to the picture's proportions: 400 x 200 into 100 x 100
  // gives 100 x 50.
  FitSizeToAspect(target, picture);
  PixelFormat format = PixelFormat32bppARGB;
  GdipGetImagePixelFormat(m_pBitmap, &format);
  GpBitmap* scaled = nullptr;
  if (GdipCreateBitmapFromScan0(target.cx, target.cy, 0, format, nullptr, &scaled) != Ok) return;
  GpGraphics* graphics = nullptr;
  // Some formats, such as the indexed ones, give no graphics to draw with; the picture then keeps
  // its old size.
  if (GdipGetImageGraphicsContext(scaled, &graphics) != Ok) {
    GdipDisposeImage(scaled);
    return;
  }
  GdipSetSmoothingMode(graphics, SmoothingModeNone);
  GdipSetInterpolationMode(graphics, InterpolationModeDefault);
  GdipDrawImageRectI(graphics, m_pBitmap, 0, 0, target.cx, target.cy);
  GdipDeleteGraphics(graphics);
  // Attach disposes of the old bitmap, so it must come after the drawing that reads from it.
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
    // Encoding goes to memory first, so a failure throws before anything is written to the
    // archive.
    if (GdipSaveImageToStream(m_pBitmap, stream, &png, nullptr) != Ok) {
      stream->Release();
      throw CZRHRFailedException(E_FAIL);
    }
    // The flag takes four bytes; the stream block after it puts the first PNG byte, 0x89, at
    // offset 12.
    ar << static_cast<DWORD>(0);
    try {
      WriteStreamToArchive(ar, stream);
    } catch (...) {
      // Writing to the archive can throw, and the stream has no owner that would release it.
      stream->Release();
      throw;
    }
    stream->Release();
    return;
  }
  Free();
  DWORD flag = 1;
  ar >> flag;
  // Any flag other than 0 counts as an empty picture, and no block is read after it.
  if (flag != 0) return;
  IStream* stream = ReadStreamFromArchive(ar);
  if (!stream) return;
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromStream(stream, &bitmap) == Ok) m_pBitmap = bitmap;
  stream->Release();
}
