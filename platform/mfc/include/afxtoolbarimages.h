// The pictures of a toolbar: one bitmap strip of equal-sized images, loaded from a bitmap
// resource (a packed DIB: BITMAPINFOHEADER, colour table, pixels) and drawn by index. Pixels of
// the transparent colour (RGB(192, 192, 192) unless set) are left out of images without alpha.
#pragma once

#include <afxwin.h>

class CMFCToolBarImages : public CObject {
 public:
  CMFCToolBarImages() = default;
  ~CMFCToolBarImages() override { Clear(); }
  CMFCToolBarImages(const CMFCToolBarImages&) = delete;
  CMFCToolBarImages& operator=(const CMFCToolBarImages&) = delete;

  // Loads bitmap resource uiResID (RT_BITMAP) as the strip, or appends its images with bAdd.
  // The image size must be set first (its height is the strip's height).
  BOOL Load(UINT uiResID, HINSTANCE hinstRes = nullptr, BOOL bAdd = FALSE);
  // Appends the images of a bitmap (copied; the caller keeps hbmp). The index of its first
  // image, -1 on failure.
  int AddImage(HBITMAP hbmp);
  void Clear();

  // The colour left out of images added from now on (CLR_NONE: none).
  void SetTransparentColor(COLORREF clrTransparent) { m_clrTransparent = clrTransparent; }
  COLORREF GetTransparentColor() const { return m_clrTransparent; }
  void SetImageSize(SIZE sizeImage) { m_sizeImage = sizeImage; }
  CSize GetImageSize() const { return m_sizeImage; }
  int GetCount() const { return m_iCount; }
  BOOL IsValid() const { return m_hbmImageWell != nullptr; }
  HBITMAP GetImageWell() const { return m_hbmImageWell; }
  // The colour of an image's pixel (x, y inside the image), CLR_INVALID outside.
  COLORREF GetPixel(int iImage, int x, int y) const;

  // Draws image iImage with its top-left corner at (x, y); a disabled image is drawn greyed.
  BOOL Draw(CDC* pDC, int x, int y, int iImage, BOOL bHilite = FALSE, BOOL bDisabled = FALSE);

 private:
  HBITMAP m_hbmImageWell = nullptr;  // 32-bit top-down DIB section, premultiplied alpha
  DWORD* m_pBits = nullptr;
  CSize m_sizeImage{16, 15};
  int m_iCount = 0;
  int m_cxWell = 0;
  COLORREF m_clrTransparent = RGB(192, 192, 192);
};
