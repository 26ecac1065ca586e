/*
 * Holds a picture as one owned block of 24-bit rows and carries it between archives and device
 * contexts. Loading checks the stored size against the byte count, gathers the bytes in a vector
 * and hands them to SetPixels, which makes the owned copy; Draw copies that block into a temporary
 * DIB section and lets GDI transfer it. Row sizes come from RowBytes throughout, so storing,
 * checking and drawing agree on the padding. The image list at the end is independent of the
 * picture class.
 */
#include "storage/rgb_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Larger pictures than any thumbnail or frame the program keeps are taken as damaged data.
constexpr LONGLONG kMaxRgbBitmapSide = 32768;

// 0 means the size is refused. The side limit also keeps the product inside a DWORD: at 32768 x
// 32768 a row takes 98304 bytes and the whole picture 3221225472.
DWORD RgbBitmapBytes(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxRgbBitmapSide || height > kMaxRgbBitmapSide) return 0;
  return CZRRGBBitmap::RowBytes(width) * static_cast<DWORD>(height);
}

}  // namespace

CZRRGBBitmap::~CZRRGBBitmap() { delete[] m_pPixels; }

DWORD CZRRGBBitmap::RowBytes(int width) {
  if (width <= 0) return 0;
  // Rounds up to 4 bytes, in 64 bits so that width * 24 cannot overflow: width 3 gives (72 + 31) /
  // 8 = 12, for 9 bytes of pixels.
  return static_cast<DWORD>(((static_cast<ULONGLONG>(width) * 24 + 31) / 8) & ~ULONGLONG(3));
}

void CZRRGBBitmap::InitBitmapInfo(int width, int height, BITMAPINFOHEADER& header) {
  if (width <= 0 || height <= 0) return;
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
}

void CZRRGBBitmap::Free() {
  delete[] m_pPixels;
  m_pPixels = nullptr;
  m_nWidth = m_nHeight = 0;
  m_nByteCount = 0;
}

void CZRRGBBitmap::SetPixels(int width, int height, const BYTE* pixels, DWORD byteCount) {
  // The old block goes first, so pixels must not point into it. If the allocation or the argument
  // check throws, Free leaves an empty picture instead of a size without pixels.
  delete[] m_pPixels;
  m_pPixels = nullptr;
  m_nWidth = width;
  m_nHeight = height;
  m_nByteCount = byteCount != 0 ? byteCount : RowBytes(width) * static_cast<DWORD>(std::max(height, 0));
  try {
    m_pPixels = new BYTE[m_nByteCount];
    if (m_nByteCount != 0) {
      if (pixels == nullptr) AfxThrowInvalidArgException();
      std::memcpy(m_pPixels, pixels, m_nByteCount);
    }
  } catch (...) {
    Free();
    throw;
  }
}

void CZRRGBBitmap::Draw(HDC hdc, const RECT* source, const RECT* destination) {
  if (IsEmpty() || hdc == nullptr) return;
  const RECT whole{0, 0, m_nWidth, m_nHeight};
  const RECT src = source != nullptr ? *source : whole;
  const RECT dst = destination != nullptr ? *destination : whole;
  BITMAPINFO info{};
  InitBitmapInfo(m_nWidth, m_nHeight, info.bmiHeader);
  // InitBitmapInfo leaves the zeroed header alone for a size not above 0, which shows here as
  // biSize 0.
  if (info.bmiHeader.biSize == 0) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (mem == nullptr) return;
  const int saved = SaveDC(mem);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib != nullptr && bits != nullptr) {
    // The DIB holds exactly the picture's rows: never more than that is copied.
    const DWORD dibBytes = RowBytes(m_nWidth) * static_cast<DWORD>(m_nHeight);
    std::memcpy(bits, m_pPixels, std::min(m_nByteCount, dibBytes));
    SelectObject(mem, dib);
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (sw == dw && sh == dh)
      BitBlt(hdc, dst.left, dst.top, dw, dh, mem, src.left, src.top, SRCCOPY);
    else
      StretchBlt(hdc, dst.left, dst.top, dw, dh, mem, src.left, src.top, sw, sh, SRCCOPY);
  }
  // Takes the DIB out of the memory DC again; GDI does not delete a bitmap that is still selected.
  RestoreDC(mem, saved);
  if (dib != nullptr) DeleteObject(dib);
  DeleteDC(mem);
}

void CZRRGBBitmap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nWidth << m_nHeight << m_nByteCount;
    if (m_nByteCount != 0 && m_pPixels != nullptr) ar.Write(m_pPixels, m_nByteCount);
    return;
  }
  // Emptied before reading, and the sizes go to locals first, so a load that throws leaves an
  // empty 0 x 0 picture.
  Free();
  INT32 width = 0, height = 0;
  DWORD count = 0;
  ar >> width >> height >> count;
  // A size without pixels is accepted as stored; IsEmpty stays true and Draw does nothing.
  if (count == 0) {
    m_nWidth = width;
    m_nHeight = height;
    return;
  }
  // Stored pixels must cover the stored size; the bytes are read in pieces, so that a damaged
  // count runs into the end of the data before much is allocated.
  const DWORD need = RgbBitmapBytes(width, height);
  if (need == 0 || count < need) AfxThrowArchiveException(CArchiveException::badIndex);
  std::vector<BYTE> bytes;
  for (DWORD done = 0; done < count;) {
    const UINT step = static_cast<UINT>(std::min<DWORD>(count - done, 65536));
    bytes.resize(done + step);
    if (ar.Read(bytes.data() + done, step) != step) AfxThrowArchiveException(CArchiveException::endOfFile);
    done += step;
  }
  SetPixels(width, height, bytes.data(), count);
}

CZRImageList::~CZRImageList() = default;

bool CZRImageList::LoadFromBitmap(UINT bitmapId, int cx, int cy, int initial, COLORREF mask, UINT flags) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return false;
  bool added = false;
  if (Create(cx, cy, flags | ILC_MASK, initial, 0)) added = ImageList_AddMasked(m_hImageList, bitmap, mask) >= 0;
  // The image list keeps its own copy of the images, so the bitmap is released whether or not they
  // were added.
  DeleteObject(bitmap);
  return added;
}
