// libFuzzer target of the image-file readers behind LoadImage: .bmp bytes as a device bitmap and
// as a DIB section, .ico/.cur bytes as icons at the size asked (first input byte) and drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gdi_internal.h"
#include "zr_ui.h"

// Fontconfig keeps its caches to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return zr::ui::Initialize();  // fonts and stock objects need the application object
  }();
  if (!started || size < 1) return 0;
  int want = data[0] % 40;
  const BYTE* body = data + 1;
  size_t n = size - 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 48, 48);
  HGDIOBJ old = SelectObject(dc, target);
  for (bool section : {false, true}) {
    if (HBITMAP bm = zr::ui::BitmapFromFileData(body, n, section)) {
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ o = SelectObject(src, bm);
      StretchBlt(dc, 0, 0, 48, 48, src, 0, 0, 7, 5, SRCCOPY);
      SelectObject(src, o);
      DeleteDC(src);
      DeleteObject(bm);
    }
  }
  if (HICON icon = zr::ui::IconFromFileData(body, n, want, want, false)) {
    DrawIconEx(dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
