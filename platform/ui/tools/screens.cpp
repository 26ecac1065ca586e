// Writes pictures of the demo windows into a folder: screens <folder>.
#include <windows.h>

#include <cstdio>
#include <string>

#include "zr_ui.h"

namespace {

LRESULT CALLBACK demoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &c, face);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 90, 180));
  HBRUSH fill = CreateSolidBrush(RGB(210, 230, 250));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fill);
  Rectangle(dc, 8, 8, c.right - 8, 40);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(fill);
  SetBkMode(dc, TRANSPARENT);
  WCHAR text[128];
  int n = GetWindowTextW(h, text, 128);
  TextOutW(dc, 14, 18, text, n);
  for (int x = 8; x < c.right - 8; x += 6) {
    MoveToEx(dc, x, c.bottom - 8, nullptr);
    LineTo(dc, x, c.bottom - 8 - (x * 7) % 30);
  }
  EndPaint(h, &ps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  if (!zr::ui::Initialize()) return 1;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = demoProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
  wc.lpszClassName = u"ZrDemo";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"ZrDemo", u"Window layer demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200,
                             nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"ZrDemo", u"Child window", WS_CHILD | WS_VISIBLE, 20, 60, 180, 90, top, nullptr, nullptr,
                  nullptr);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  std::string folder = argv[1];
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/demo.png").c_str());
  std::printf("%s %s/demo.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(top);
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
