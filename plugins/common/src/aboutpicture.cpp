// The About pages' pictures: a sound wave over a round badge, drawn pixel by pixel into a bitmap
// resource and an icon resource of the module.
#include "zr_aboutpicture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct AboutRgba {
  BYTE r, g, b, a;
};

// The badge at (x, y) of a size x size picture: a blue disc ringed in dark blue with a white
// wave across it; outside the disc transparent.
AboutRgba AboutBadgePixel(int x, int y, int size) {
  const double c = (size - 1) / 2.0;
  const double dx = x - c, dy = y - c;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double outer = size / 2.0 - 0.5;
  if (r > outer) return {0, 0, 0, 0};
  if (r > outer - size / 16.0) return {16, 40, 110, 255};
  const double wave = c + std::sin((x - c) / size * 4.0 * M_PI) * size / 6.0;
  if (std::fabs(y - wave) < size / 20.0 + 0.5) return {255, 255, 255, 255};
  const BYTE shade = BYTE(150 + 80 * (1.0 - double(y) / size));
  return {40, BYTE(shade / 2), shade, 255};
}

void AboutPutLE(std::vector<BYTE>& b, size_t at, DWORD v, int n) {
  for (int i = 0; i < n; ++i) b[at + size_t(i)] = BYTE((v >> (8 * i)) & 0xFF);
}

void AboutPutInfoHeader(std::vector<BYTE>& b, size_t at, int width, int height, int bits, DWORD imageBytes) {
  AboutPutLE(b, at, 40, 4);
  AboutPutLE(b, at + 4, DWORD(width), 4);
  AboutPutLE(b, at + 8, DWORD(height), 4);
  AboutPutLE(b, at + 12, 1, 2);
  AboutPutLE(b, at + 14, DWORD(bits), 2);
  AboutPutLE(b, at + 20, imageBytes, 4);
}

// BITMAPINFOHEADER and 24-bit rows bottom-up, the badge on the dialog's grey.
std::vector<BYTE> MakeAboutBitmap() {
  const int n = kAboutBitmapSize;
  const size_t row = size_t((n * 3 + 3) / 4 * 4);
  std::vector<BYTE> b(40 + row * size_t(n), 0);
  AboutPutInfoHeader(b, 0, n, n, 24, DWORD(row * size_t(n)));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      AboutRgba p = AboutBadgePixel(x, y, n);
      if (p.a == 0) p = {240, 240, 240, 255};
      BYTE* px = b.data() + 40 + size_t(n - 1 - y) * row + size_t(x) * 3;
      px[0] = p.b;
      px[1] = p.g;
      px[2] = p.r;
    }
  return b;
}

// ICONDIR, one ICONDIRENTRY, then the image: BITMAPINFOHEADER of twice the height, 32-bit colour
// rows and the 1-bit mask rows (set where transparent), both bottom-up.
std::vector<BYTE> MakeAboutIcon() {
  const int n = kAboutIconSize;
  const size_t colourBytes = size_t(n) * size_t(n) * 4;
  const size_t maskRow = size_t((n + 31) / 32 * 4);
  const size_t imageBytes = 40 + colourBytes + maskRow * size_t(n);
  std::vector<BYTE> b(6 + 16 + imageBytes, 0);
  AboutPutLE(b, 2, 1, 2);  // an icon
  AboutPutLE(b, 4, 1, 2);  // one image
  b[6] = BYTE(n);
  b[7] = BYTE(n);
  AboutPutLE(b, 10, 1, 2);
  AboutPutLE(b, 12, 32, 2);
  AboutPutLE(b, 14, DWORD(imageBytes), 4);
  AboutPutLE(b, 18, 22, 4);
  AboutPutInfoHeader(b, 22, n, 2 * n, 32, DWORD(colourBytes + maskRow * size_t(n)));
  BYTE* colour = b.data() + 22 + 40;
  BYTE* mask = colour + colourBytes;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const AboutRgba p = AboutBadgePixel(x, y, n);
      BYTE* px = colour + (size_t(n - 1 - y) * size_t(n) + size_t(x)) * 4;
      px[0] = p.b;
      px[1] = p.g;
      px[2] = p.r;
      px[3] = p.a;
      if (p.a == 0) mask[size_t(n - 1 - y) * maskRow + size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
    }
  return b;
}

}  // namespace

win32::ResourceItem AboutBitmapResource(UINT id) {
  static const std::vector<BYTE> bitmap = MakeAboutBitmap();
  return {RT_BITMAP, MAKEINTRESOURCEA(id), bitmap.data(), DWORD(bitmap.size())};
}

win32::ResourceItem AboutIconResource(UINT id) {
  static const std::vector<BYTE> icon = MakeAboutIcon();
  return {RT_GROUP_ICON, MAKEINTRESOURCEA(id), icon.data(), DWORD(icon.size())};
}
