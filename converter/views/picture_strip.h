// Toolbar pictures drawn by the code: a strip of images as a bottom-up 24-bit DIB.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace qvviews {

using SetPixel = std::function<void(int x, int y, COLORREF c)>;
using StripPainter = std::function<void(int image, const SetPixel& set)>;

// A strip of count images of cx x cy filled with the background; the painter sets pixels of image
// i at (x, y) from the top left (pixels outside the image are dropped).
inline std::vector<BYTE> MakeStrip(int count, int cx, int cy, COLORREF background, const StripPainter& paint) {
  const int width = count * cx, stride = (width * 3 + 3) & ~3;
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + size_t(stride) * size_t(cy));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = cy;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  BYTE* bits = dib.data() + sizeof(BITMAPINFOHEADER);
  auto put = [&](int x, int y, COLORREF c) {
    if (x < 0 || x >= width || y < 0 || y >= cy) return;
    BYTE* p = bits + size_t(cy - 1 - y) * size_t(stride) + size_t(x) * 3;
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
  };
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < width; ++x) put(x, y, background);
  for (int i = 0; i < count; ++i) paint(i, [&](int x, int y, COLORREF c) {
      if (x >= 0 && x < cx) put(i * cx + x, y, c);
    });
  return dib;
}

}  // namespace qvviews
