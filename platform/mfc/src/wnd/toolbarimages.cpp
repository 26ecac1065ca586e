// Toolbar image strips: bitmap resources copied into one 32-bit strip with alpha, drawn by index
// (greyed when disabled).
#include <afxtoolbarimages.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A 32-bit top-down DIB section of the size; its bits in *bits.
HBITMAP CreateStripSection(int cx, int cy, DWORD** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = cx;
  // The negative height makes the section top-down, so row y starts at y * cx in the bits.
  // AddImage, GetPixel and Draw all index the strip that way.
  info.bmiHeader.biHeight = -cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  // The pixel memory belongs to the section and goes when the bitmap is deleted, so *bits must not
  // be used after DeleteObject. On failure both the handle and *bits are null.
  HBITMAP h = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<DWORD*>(p);
  return h;
}

// The pixels of a bitmap as 32-bit top-down rows, with premultiplied alpha: images without alpha
// are opaque except for the transparent colour.
bool ReadStripPixels(HBITMAP hbmp, COLORREF transparent, int* cx, int* cy, std::vector<DWORD>* out) {
  BITMAP bm{};
  if (hbmp == nullptr || ::GetObject(hbmp, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so a plain width * height vector matches what GetDIBits
  // writes.
  out->assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
  HDC screen = ::GetDC(nullptr);
  // GetDIBits converts a source of another colour depth to the 32-bit layout asked for in info. It
  // returns the number of rows copied, 0 on failure.
  const int lines = ::GetDIBits(screen, hbmp, 0, static_cast<UINT>(bm.bmHeight), out->data(), &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  if (lines <= 0) return false;
  // Alpha counts when it varies or is partial; all 0 or all 255 means an image without it.
  bool allZero = true, allOpaque = true;
  for (DWORD px : *out) {
    allZero = allZero && (px >> 24) == 0;
    allOpaque = allOpaque && (px >> 24) == 0xFF;
  }
  // A source of less than 32 bits has no alpha of its own, so its high byte is ignored.
  const bool hasAlpha = bm.bmBitsPixel == 32 && !allZero && !allOpaque;
  for (DWORD& px : *out) {
    if (!hasAlpha) {
      // A DIB pixel holds red in bits 16 to 23, a COLORREF holds it in bits 0 to 7. The channels
      // are therefore reordered before the comparison: pixel 0x00C0A080 becomes COLORREF
      // 0x0080A0C0.
      const COLORREF rgb = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
      px = rgb == transparent ? 0 : (px | 0xFF000000u);
    } else {
      const DWORD a = px >> 24;
      // Premultiplying scales each channel by its alpha: red 200 at alpha 128 is stored as 200 *
      // 128 / 255 = 100. AlphaBlend in Draw expects this form.
      const DWORD r = ((px >> 16) & 0xFF) * a / 255, g = ((px >> 8) & 0xFF) * a / 255, b = (px & 0xFF) * a / 255;
      px = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  *cx = bm.bmWidth;
  *cy = bm.bmHeight;
  return true;
}

// A strip resampled to another size, bilinear on premultiplied pixels: the pictures of a
// 96-dpi strip drawn at the screen's DPI.
std::vector<DWORD> ResampleStrip(const std::vector<DWORD>& src, int cx, int cy, int toCx, int toCy) {
  std::vector<DWORD> out(static_cast<size_t>(toCx) * static_cast<size_t>(toCy));
  for (int y = 0; y < toCy; y++) {
    // Pixel centres are mapped onto each other, then clamped to the source. Going from 16 rows to
    // 24, y = 0 gives -0.17, clamped to 0, and y = 1 gives 0.5, an equal mix of rows 0 and 1.
    const double fy = std::clamp((y + 0.5) * cy / toCy - 0.5, 0.0, double(cy - 1));
    const int y0 = int(fy), y1 = std::min(y0 + 1, cy - 1);
    const double wy = fy - y0;
    for (int x = 0; x < toCx; x++) {
      const double fx = std::clamp((x + 0.5) * cx / toCx - 0.5, 0.0, double(cx - 1));
      const int x0 = int(fx), x1 = std::min(x0 + 1, cx - 1);
      const double wx = fx - x0;
      auto at = [&](int px, int py) { return src[static_cast<size_t>(py) * static_cast<size_t>(cx) + size_t(px)]; };
      const DWORD p00 = at(x0, y0), p10 = at(x1, y0), p01 = at(x0, y1), p11 = at(x1, y1);
      DWORD value = 0;
      // The four bytes, alpha included, are weighted alike. As the colours are premultiplied,
      // fully transparent neighbours add no colour of their own to an edge.
      for (int shift = 0; shift < 32; shift += 8) {
        auto c = [shift](DWORD p) { return double((p >> shift) & 0xFF); };
        const double v = (c(p00) * (1 - wx) + c(p10) * wx) * (1 - wy) + (c(p01) * (1 - wx) + c(p11) * wx) * wy;
        value |= DWORD(std::lround(std::clamp(v, 0.0, 255.0))) << shift;
      }
      out[static_cast<size_t>(y) * static_cast<size_t>(toCx) + size_t(x)] = value;
    }
  }
  return out;
}

}  // namespace

// Drops the strip and its images but keeps m_sizeImage and m_clrTransparent, which the next
// AddImage reads. m_pBits is only cleared, because its memory goes with the bitmap.
void CMFCToolBarImages::Clear() {
  if (m_hbmImageWell != nullptr) ::DeleteObject(m_hbmImageWell);
  m_hbmImageWell = nullptr;
  m_pBits = nullptr;
  m_iCount = 0;
  m_cxWell = 0;
}

// Returns TRUE when at least one image was added. With bAdd FALSE the old strip is dropped only
// once the resource has loaded, so a missing resource leaves the old images in place.
BOOL CMFCToolBarImages::Load(UINT uiResID, HINSTANCE hinstRes, BOOL bAdd) {
  if (hinstRes == nullptr) hinstRes = AfxGetResourceHandle();
  HBITMAP hbmp = static_cast<HBITMAP>(::LoadImage(hinstRes, MAKEINTRESOURCE(uiResID), IMAGE_BITMAP, 0, 0, 0));
  if (hbmp == nullptr) return FALSE;
  if (!bAdd) Clear();
  // AddImage copies the pixels, so the loaded bitmap can be deleted straight after.
  const int first = AddImage(hbmp);
  ::DeleteObject(hbmp);
  return first >= 0;
}

// Builds a new, wider strip holding the old images and then the new ones, and returns the index of
// the first new image, or -1. The members change only after everything has succeeded, so a failure
// leaves the present strip as it was. The caller keeps ownership of hbmp.
int CMFCToolBarImages::AddImage(HBITMAP hbmp) {
  int cx = 0, cy = 0;
  std::vector<DWORD> pixels;
  if (m_sizeImage.cx <= 0 || m_sizeImage.cy <= 0 || !ReadStripPixels(hbmp, m_clrTransparent, &cx, &cy, &pixels)) return -1;
  // A strip of another height is fitted to the image height (a bar's images grown with the DPI).
  if (cy != m_sizeImage.cy && cx > 0 && cy > 0) {
    // The width follows the height in proportion, rounded: a 64x16 strip fitted to height 24 gets
    // (64 * 24 + 8) / 16 = 96 columns. The 64-bit product avoids overflow.
    const int toCx = std::max(1, int((int64_t(cx) * m_sizeImage.cy + cy / 2) / cy));
    // Refuses a result above 2^26 pixels before memory for it is allocated.
    if (int64_t(toCx) * m_sizeImage.cy > (int64_t(1) << 26)) return -1;
    pixels = ResampleStrip(pixels, cx, cy, toCx, m_sizeImage.cy);
    cx = toCx;
    cy = m_sizeImage.cy;
  }
  // Only whole images count: a strip 100 wide with 16-pixel images adds 6, and the last 4 columns
  // are left out.
  const int added = cx / m_sizeImage.cx;
  if (added <= 0) return -1;
  const int newWidth = (m_iCount + added) * m_sizeImage.cx;
  DWORD* bits = nullptr;
  HBITMAP well = CreateStripSection(newWidth, m_sizeImage.cy, &bits);
  if (well == nullptr || bits == nullptr) {
    if (well != nullptr) ::DeleteObject(well);
    return -1;
  }
  std::memset(bits, 0, sizeof(DWORD) * static_cast<size_t>(newWidth) * static_cast<size_t>(m_sizeImage.cy));
  for (int y = 0; y < m_sizeImage.cy; y++) {
    DWORD* row = bits + static_cast<size_t>(y) * static_cast<size_t>(newWidth);
    // The old images keep their place at the left, so indexes returned earlier stay valid.
    if (m_pBits != nullptr)
      std::memcpy(row, m_pBits + static_cast<size_t>(y) * static_cast<size_t>(m_cxWell), sizeof(DWORD) * size_t(m_cxWell));
    if (y < cy)
      std::memcpy(row + m_cxWell, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(cx),
                  sizeof(DWORD) * static_cast<size_t>(added * m_sizeImage.cx));
  }
  const int first = m_iCount;
  // The old bitmap may go only now, since the loop above still read its bits through m_pBits.
  if (m_hbmImageWell != nullptr) ::DeleteObject(m_hbmImageWell);
  m_hbmImageWell = well;
  m_pBits = bits;
  m_cxWell = newWidth;
  m_iCount += added;
  return first;
}

// Returns the stored premultiplied colour without its alpha, so a fully transparent pixel reads as
// black. An index or position out of range gives CLR_INVALID.
COLORREF CMFCToolBarImages::GetPixel(int iImage, int x, int y) const {
  if (m_pBits == nullptr || iImage < 0 || iImage >= m_iCount || x < 0 || y < 0 || x >= m_sizeImage.cx ||
      y >= m_sizeImage.cy)
    return CLR_INVALID;
  const DWORD px = m_pBits[static_cast<size_t>(y) * static_cast<size_t>(m_cxWell) + size_t(iImage * m_sizeImage.cx + x)];
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

BOOL CMFCToolBarImages::Draw(CDC* pDC, int x, int y, int iImage, BOOL, BOOL bDisabled) {
  if (pDC == nullptr || m_hbmImageWell == nullptr || iImage < 0 || iImage >= m_iCount) return FALSE;
  const int cx = m_sizeImage.cx, cy = m_sizeImage.cy;
  HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
  HBITMAP grey = nullptr;
  HGDIOBJ old;
  int sx = iImage * cx;
  if (bDisabled) {
    // A lighter grey copy of the image, alpha kept.
    DWORD* bits = nullptr;
    // The grey version goes into a section of its own, one image in size, so the shared strip
    // keeps its colours.
    grey = CreateStripSection(cx, cy, &bits);
    if (grey != nullptr && bits != nullptr) {
      for (int row = 0; row < cy; row++)
        for (int col = 0; col < cx; col++) {
          const DWORD px = m_pBits[static_cast<size_t>(row) * static_cast<size_t>(m_cxWell) + size_t(sx + col)];
          const DWORD a = px >> 24;
          // The weights 77, 150 and 29 add up to 256, so the shift by 8 brings the sum back to
          // 0..255.
          const DWORD lum = (((px >> 16) & 0xFF) * 77 + ((px >> 8) & 0xFF) * 150 + (px & 0xFF) * 29) >> 8;
          // Opaque black gives 0 + 102 = 102 and opaque white 127 + 102 = 229, so contrast
          // shrinks. The result stays at or below a, as premultiplied colour must.
          const DWORD c = lum / 2 + a * 2 / 5;  // premultiplied, lightened towards grey
          bits[row * cx + col] = (a << 24) | (c << 16) | (c << 8) | c;
        }
      // The grey bitmap holds this image alone, so the source starts at column 0. When it could
      // not be made, sx still points into the strip and the coloured image is drawn.
      sx = 0;
    }
    old = ::SelectObject(mem, grey != nullptr ? grey : m_hbmImageWell);
  } else {
    old = ::SelectObject(mem, m_hbmImageWell);
  }
  // A constant alpha of 255 leaves the blending to the alpha of each pixel.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const BOOL ok = ::AlphaBlend(pDC->m_hDC, x, y, cx, cy, mem, sx, 0, cx, cy, blend);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  // GDI does not delete a bitmap still selected into a DC, so this comes after the old one is
  // selected back.
  if (grey != nullptr) ::DeleteObject(grey);
  return ok;
}
