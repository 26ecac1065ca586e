// HDROP blocks come from whatever program a drag started in: every name and the point are read
// within the block's bounds, whatever its header says.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return 0;
  if (size) {
    void* p = GlobalLock(h);
    std::memcpy(p, data, size);
    GlobalUnlock(h);
  }
  auto drop = reinterpret_cast<HDROP>(h);
  UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i <= n && i < 64; ++i) {
    WCHAR wide[8];
    char narrow[8];
    UINT len = DragQueryFileW(drop, i, nullptr, 0);
    (void)len;
    DragQueryFileW(drop, i, wide, 8);
    DragQueryFileA(drop, i, narrow, 8);
  }
  POINT pt;
  DragQueryPoint(drop, &pt);
  DragFinish(drop);
  return 0;
}
