// Pictures kept as plain 24-bit pixels (video thumbnails), stored in archives and drawn into any
// DC; and an MFC image list loaded from a bitmap resource as a masked strip.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include "core/refcount.h"
#include "core/serializable.h"

// Pixels in the layout of a 24-bit bottom-up DIB: rows from the bottom of the picture up, each
// pixel blue, green, red, each row padded to a multiple of 4 bytes.
class CZRRGBBitmap : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CZRRGBBitmap() = default;
  ~CZRRGBBitmap() override;
  CZRRGBBitmap(const CZRRGBBitmap&) = delete;
  CZRRGBBitmap& operator=(const CZRRGBBitmap&) = delete;

  // Replaces the pixels with a copy of byteCount bytes (0: the row size times the height).
  virtual void SetPixels(int width, int height, const BYTE* pixels, DWORD byteCount);
  // Draws the source part (null: all) into the destination (null: the picture's size at 0, 0),
  // stretched when the sizes differ. Nothing for an empty picture or a null DC.
  virtual void Draw(HDC hdc, const RECT* source, const RECT* destination);
  // Empty: no pixels, 0 x 0.
  virtual void Free();

  // Width, height, byte count, pixels (32-bit integers, then the bytes). Loading checks the
  // stored sizes against each other and throws CArchiveException for data that do not fit.
  void Serialize(CArchive& ar) override;

  bool IsEmpty() const { return m_pPixels == nullptr; }
  SIZE GetSize() const { return SIZE{m_nWidth, m_nHeight}; }
  const BYTE* GetPixels() const { return m_pPixels; }
  DWORD GetByteCount() const { return m_nByteCount; }

  // A 24-bit bottom-up BI_RGB header for width x height; left as it is for sizes not above 0.
  static void InitBitmapInfo(int width, int height, BITMAPINFOHEADER& header);
  // Bytes of one row of the layout above; 0 for widths not above 0.
  static DWORD RowBytes(int width);

 private:
  BYTE* m_pPixels = nullptr;
  INT32 m_nWidth = 0;
  INT32 m_nHeight = 0;
  DWORD m_nByteCount = 0;
};

class CZRImageList : public CImageList {
 public:
  ~CZRImageList() override;

  // Loads the bitmap resource of the resource module as a DIB section and makes it a list of
  // cx x cy images (flags | ILC_MASK, growth 0) with the mask colour transparent. True when the
  // images were added.
  bool LoadFromBitmap(UINT bitmapId, int cx, int cy, int initial, COLORREF mask, UINT flags);
};
