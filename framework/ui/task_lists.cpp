// The drag cursor of the task lists, drawn in code.
#include "ui/task_lists.h"

#include "core/items_collection.h"

#include <cstring>
#include <vector>

namespace {

// An arrow with a white body and a dark outline, carrying three stacked rows below-right of it.
HCURSOR MakeDragCursor() {
  constexpr int kSize = 32;
  std::vector<DWORD> argb(kSize * kSize, 0);
  // Points outside the 32 x 32 square are dropped, so the shapes below need no clipping of their
  // own.
  auto put = [&](int x, int y, DWORD c) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) argb[static_cast<size_t>(y * kSize + x)] = c;
  };
  const DWORD outline = 0xFF1F2A33, body = 0xFFFFFFFF, row = 0xFF3A7BD5, rowEdge = 0xFF1D4F91;
  // The arrow: rows 0..15, width growing by one a row, then the tail.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x <= y && x < 11; ++x) put(x, y, (x == 0 || x == y || y == 15 || x == 10) ? outline : body);
  // The tail moves one pixel right every two rows: its outlines are at x = 4 and 7 in row 12, and
  // at 7 and 10 in row 19.
  for (int y = 12; y < 20; ++y) {
    put(4 + (y - 12) / 2, y, outline);
    put(7 + (y - 12) / 2, y, outline);
    for (int x = 5 + (y - 12) / 2; x < 7 + (y - 12) / 2; ++x) put(x, y, body);
  }
  // Three rows, each a framed bar.
  for (int k = 0; k < 3; ++k) {
    // Each bar starts four rows lower and one pixel further right. The last (k = 2) covers rows 26
    // to 28 from x = 16, still inside the square.
    const int top = 18 + k * 4, left = 14 + k, right = 30;
    for (int y = top; y < top + 3; ++y)
      for (int x = left; x <= right; ++x)
        put(x, y, (y == top || y == top + 2 || x == left || x == right) ? rowEdge : row);
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kSize;
  // A negative height makes the bitmap top-down, so its rows match the order of argb and one
  // memcpy is enough.
  bi.bmiHeader.biHeight = -kSize;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP color = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (color == nullptr) return ::LoadCursor(nullptr, IDC_ARROW);
  std::memcpy(bits, argb.data(), argb.size() * sizeof(DWORD));
  HBITMAP mask = ::CreateBitmap(kSize, kSize, 1, 1, nullptr);
  ICONINFO info{};
  // FALSE asks for a cursor; the hot spot stays at the zeroed (0, 0), the arrow's tip.
  info.fIcon = FALSE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HCURSOR cursor = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  // CreateIconIndirect copies both bitmaps, so they are still ours to delete.
  if (mask != nullptr) ::DeleteObject(mask);
  return cursor != nullptr ? cursor : ::LoadCursor(nullptr, IDC_ARROW);
}

}  // namespace

HCURSOR ZRGetDragItemsCursor() {
  // Made on the first call and shared by later callers, who must not destroy it.
  static HCURSOR cursor = MakeDragCursor();
  return cursor;
}

BOOL ZRTaskListCommonCommand(CWnd* list, IZREnumeratedItemsCollection* model, UINT id) {
  if (id == ID_ZR_ITEMS_SELECT_ALL) {
    list->SetFocus();
    // Without a usable model the command still counts as handled and the list keeps the focus.
    if (model != nullptr && model->CanSelectAll()) model->SelectAll();
    return TRUE;
  }
  if (id == ID_ZR_REDRAW_FRAME) {
    list->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return TRUE;
  }
  return FALSE;
}
