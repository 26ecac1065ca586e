// Scrolling a 10,000-row owner-data report list view one page at a time at 1920x1080 with 8 columns,
// one of them a custom-drawn progress cell: the median time from the scroll request until the page
// is painted into the window's backing store and shown.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "zr_ui.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 8;
constexpr int kProgressColumn = 3;

// The list is a child of this window and sends its notifications here. With LVS_OWNERDATA it
// stores no cell text, so it asks for the text of each cell it needs, and scrolling time includes
// these answers.
LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_GETDISPINFOW) {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(l);
    if (di->item.mask & LVIF_TEXT) {
      char text[64];
      int n = std::snprintf(text, sizeof text, "row %d cell %d", di->item.iItem, di->item.iSubItem);
      // The text is plain ASCII, so widening each char is enough. k <= n copies the terminating
      // zero as well; the longest text, "row 9999 cell 7", has 15 characters.
      for (int k = 0; k <= n && k < di->item.cchTextMax; ++k) di->item.pszText[k] = char16_t(text[k]);
    }
    return 0;
  }
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == NM_CUSTOMDRAW) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
    // Custom drawing goes down in stages, and each return value requests the next: whole list,
    // row, then cell. Without these two answers the cell stage below would not be reached.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == kProgressColumn) {
      // The progress cell: a themed bar, its fill and the percentage.
      static HTHEME theme = OpenThemeData(h, u"PROGRESS");
      RECT r = cd->nmcd.rc;
      InflateRect(&r, -2, -2);
      DrawThemeBackground(theme, cd->nmcd.hdc, PP_BAR, 0, &r, nullptr);
      // dwItemSpec is the row, so the percentage runs from 0 to 100 and starts over: row 150 shows
      // 49%.
      int percent = int(cd->nmcd.dwItemSpec % 101);
      // The fill stays one pixel inside the bar. For a bar 226 wide at 49%, that is 224 * 49 / 100
      // = 109 pixels. Multiplying before dividing keeps the integer result from becoming 0.
      RECT fill{r.left + 1, r.top + 1, r.left + 1 + (r.right - r.left - 2) * percent / 100, r.bottom - 1};
      DrawThemeBackground(theme, cd->nmcd.hdc, PP_FILL, PBFS_NORMAL, &fill, nullptr);
      char16_t text[8];
      int n = 0;
      for (char c : std::to_string(percent) + "%") text[n++] = char16_t(c);
      DrawTextW(cd->nmcd.hdc, text, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      // Keeps the list from drawing its own cell text over the bar.
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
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
  HWND top = CreateWindowExW(0, u"ZrLvBench", u"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1920, 1080, nullptr,
                             nullptr, nullptr, nullptr);
  HWND lv = CreateWindowExW(0, WC_LISTVIEWW, nullptr,
                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0, 1900, 1040, top,
                            nullptr, nullptr, nullptr);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int c = 0; c < kColumns; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 230;
    col.pszText = const_cast<LPWSTR>(u"Column");
    SendMessageW(lv, LVM_INSERTCOLUMNW, c, LPARAM(&col));
  }
  SendMessageW(lv, LVM_SETITEMCOUNT, kRows, 0);
  // The first full painting happens here, outside the timed loop.
  UpdateWindow(lv);
  pump();
  int perPage = int(SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  std::vector<double> ms;
  for (int page = 0; page < 300; ++page) {
    auto t0 = std::chrono::steady_clock::now();
    // Every hundredth request jumps back to the top. With up to 100 rows per page, 99 pages down
    // stay within the 10,000 rows, so each request has somewhere to scroll.
    SendMessageW(lv, WM_VSCROLL, page % 100 == 99 ? SB_TOP : SB_PAGEDOWN, 0);
    // Paints at once instead of waiting for a queued WM_PAINT, so the work falls between t0 and
    // t1.
    UpdateWindow(lv);
    pump();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // The printed figures are positions in the sorted times: of 300, index 150 is the median and 270
  // the 90th percentile.
  std::sort(ms.begin(), ms.end());
  std::printf("list view, %d owner-data rows, %d per page, %d columns: median %.3f ms per page (p90 %.3f ms, target < 8 ms)\n",
              kRows, perPage, kColumns, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
  DestroyWindow(top);
  zr::ui::Shutdown();
  return 0;
}
