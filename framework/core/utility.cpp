#include "core/utility.h"

#include <afxwin.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

namespace {

// a × b / c rounded to nearest (halves away from zero); -1 for a zero divisor or a result
// beyond 32 bits, as the system's multiply-divide answers.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  LONGLONG p = LONGLONG(a) * b;
  bool negative = (p < 0) != (c < 0);
  ULONGLONG up = ULONGLONG(p < 0 ? -p : p);
  ULONGLONG uc = ULONGLONG(c < 0 ? -LONGLONG(c) : LONGLONG(c));
  ULONGLONG q = (up + uc / 2) / uc;
  if (q > 0x7FFFFFFFull) return -1;
  return negative ? -int(q) : int(q);
}

}  // namespace

bool IsKeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
bool IsCtrlDown() { return IsKeyDown(VK_CONTROL); }
bool IsShiftDown() { return IsKeyDown(VK_SHIFT); }

bool ShutdownWindows() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges = {};
  LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (error != ERROR_SUCCESS) return false;
  return ExitWindowsEx(EWX_SHUTDOWN, 0) != FALSE;
}

void PumpWaitingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    CWinThread* thread = AfxGetThread();
    if (!thread) return;
    if (!thread->PumpMessage()) {
      // The pump took the quit message: give it back to the loop that has to end.
      if (thread->m_msgCur.message == WM_QUIT) PostQuitMessage(int(thread->m_msgCur.wParam));
      return;
    }
  }
}

void FitSizeToAspect(SIZE& size, const SIZE& ratio) {
  if (ratio.cx < ratio.cy) {
    int w = MulDivRound(size.cy, ratio.cx, ratio.cy);
    size.cx = w <= 0 ? 1 : w;
  } else {
    int h = MulDivRound(size.cx, ratio.cy, ratio.cx);
    size.cy = h <= 0 ? 1 : h;
  }
}

int FindBestAspectSize(const std::vector<SmartPtr<CZRGeneral::CZRVideoSize>>& sizes, UINT a, UINT b) {
  if (a == 0) a = 1;
  if (b == 0) b = 1;
  const UINT ab = a * b;
  UINT bestScore = 0;
  int bestIndex = -1;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const UINT w = UINT(sizes[i]->m_nWidth);
    const UINT h = UINT(sizes[i]->m_nHeight);
    if (w == 0 || h == 0) continue;  // not a size: nothing can fit
    UINT fw = w;
    UINT fh = w * b / a;
    if (fh > h) {
      fh = h;
      fw = h * a / b;
    }
    const UINT area = fw * fh;
    // In 64 bits: area × 1000 leaves 32 bits from about 2070 × 2070 pixels on.
    const UINT closeness =
        UINT(area <= ab ? ULONGLONG(area) * 1000 / ab : ULONGLONG(ab) * 1000 / area);
    const UINT coverage = UINT(ULONGLONG(area) * 1000 / (ULONGLONG(w) * h));
    const UINT score = (closeness + coverage) / 2;
    if (score > bestScore) {
      bestScore = score;
      bestIndex = int(i);
    }
  }
  return bestIndex < 0 ? 0 : bestIndex;
}

SIZE GetTextExtentInWnd(HWND hwnd, LPCSTR text) {
  SIZE size{0, 0};
  HDC dc = GetDC(hwnd);
  if (!dc) return size;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  if (!GetTextExtentPoint32A(dc, text ? text : "", text ? int(std::strlen(text)) : 0, &size)) size = SIZE{0, 0};
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size;
}

namespace {

// The bitmap stretched, pixel for pixel so that its mask colour stays exact, to the height of the
// images asked for (a picture drawn for a 96-dpi screen shown on a screen of another DPI); the
// bitmap itself when it has that height already or cannot be stretched.
HBITMAP StretchToHeight(HBITMAP bitmap, int cy) {
  BITMAP bm{};
  if (GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmHeight <= 0 || bm.bmHeight == cy || cy <= 0) return bitmap;
  const int cx = MulDiv(bm.bmWidth, cy, bm.bmHeight);
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HBITMAP stretched = CreateCompatibleBitmap(screen, cx, cy);
  ReleaseDC(nullptr, screen);
  bool done = false;
  if (from != nullptr && to != nullptr && stretched != nullptr) {
    HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, stretched);
    SetStretchBltMode(to, COLORONCOLOR);
    done = StretchBlt(to, 0, 0, cx, cy, from, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY) != FALSE;
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (from != nullptr) DeleteDC(from);
  if (to != nullptr) DeleteDC(to);
  if (!done) {
    if (stretched != nullptr) DeleteObject(stretched);
    return bitmap;
  }
  DeleteObject(bitmap);
  return stretched;
}

}  // namespace

HICON LoadBitmapIcon(UINT bitmapId, int cx, int cy, COLORREF mask) {
  HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId));
  if (bitmap == nullptr) return nullptr;
  bitmap = StretchToHeight(bitmap, cy);
  HICON icon = nullptr;
  if (HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 1, 1)) {
    if (ImageList_AddMasked(list, bitmap, mask) >= 0) icon = ImageList_GetIcon(list, 0, ILD_NORMAL);
    ImageList_Destroy(list);
  }
  DeleteObject(bitmap);
  return icon;
}

CZRSimpleTimeEst::CZRSimpleTimeEst() { Reset(); }
CZRSimpleTimeEst::~CZRSimpleTimeEst() = default;

void CZRSimpleTimeEst::Reset() {
  m_nPercent = 0;
  m_nStart = _time64(nullptr);
  m_nElapsed = 0;
}

LONGLONG CZRSimpleTimeEst::Update(int percent) {
  if (percent == 0) Reset();
  m_nPercent = percent;
  m_nElapsed = _time64(nullptr) - m_nStart;
  return m_nElapsed;
}

LONGLONG CZRSimpleTimeEst::GetRemaining() const {
  if (m_nPercent <= 0) return 0;
  return m_nElapsed * 100 / m_nPercent - m_nElapsed;
}
