// Scrolling a 10,000-row owner-data report list view one page at a time: the median time from the
// scroll request until the page is painted into the window's backing store and shown.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "zr_ui.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 5;

LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_GETDISPINFOW) {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(l);
    if (di->item.mask & LVIF_TEXT) {
      char text[64];
      int n = std::snprintf(text, sizeof text, "row %d cell %d", di->item.iItem, di->item.iSubItem);
      for (int k = 0; k <= n && k < di->item.cchTextMax; ++k) di->item.pszText[k] = char16_t(text[k]);
    }
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

}  // namespace

int main() {
  if (!zr::ui::Initialize()) return 1;
  InitCommonControls();
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ownerProc;
  wc.lpszClassName = u"ZrLvBench";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"ZrLvBench", u"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 820, 620, nullptr,
                             nullptr, nullptr, nullptr);
  HWND lv = CreateWindowExW(0, WC_LISTVIEWW, nullptr,
                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0, 800, 600, top,
                            nullptr, nullptr, nullptr);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int c = 0; c < kColumns; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 150;
    col.pszText = const_cast<LPWSTR>(u"Column");
    SendMessageW(lv, LVM_INSERTCOLUMNW, c, LPARAM(&col));
  }
  SendMessageW(lv, LVM_SETITEMCOUNT, kRows, 0);
  UpdateWindow(lv);
  pump();
  int perPage = int(SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  std::vector<double> ms;
  for (int page = 0; page < 300; ++page) {
    auto t0 = std::chrono::steady_clock::now();
    SendMessageW(lv, WM_VSCROLL, page % 100 == 99 ? SB_TOP : SB_PAGEDOWN, 0);
    UpdateWindow(lv);
    pump();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("list view, %d owner-data rows, %d per page, %d columns: median %.3f ms per page (p90 %.3f ms, target < 16 ms)\n",
              kRows, perPage, kColumns, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
  DestroyWindow(top);
  zr::ui::Shutdown();
  return 0;
}
