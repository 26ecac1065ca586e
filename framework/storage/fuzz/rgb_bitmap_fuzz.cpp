// libFuzzer target of the 24-bit bitmap's loader: the input is its stored form. A bitmap that
// loads has pixels enough for its size, draws, and stores back as the bytes it was read from.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "storage/rgb_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZRRGBBitmap bitmap;
  if (!zrfuzz::Load(bitmap, data, size)) return 0;
  if (!bitmap.IsEmpty()) {
    const SIZE s = bitmap.GetSize();
    zrfuzz::Check(bitmap.GetByteCount() >= CZRRGBBitmap::RowBytes(s.cx) * DWORD(s.cy), "pixels for the size");
    // Small pictures are drawn too (the drawing layer needs no window for a memory DC).
    if (s.cx <= 64 && s.cy <= 64) {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP target = CreateCompatibleBitmap(dc, 32, 32);
      HGDIOBJ old = SelectObject(dc, target);
      const RECT half{0, 0, 16, 16};
      bitmap.Draw(dc, nullptr, nullptr);
      bitmap.Draw(dc, nullptr, &half);
      SelectObject(dc, old);
      DeleteObject(target);
      DeleteDC(dc);
    }
  }
  std::vector<BYTE> again = zrfuzz::Store(bitmap);
  zrfuzz::Check(again.size() <= size && std::equal(again.begin(), again.end(), data), "stores the bytes it read");
  return 0;
}
