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

// A dialog made from a template with the standard controls: dialog.png.
const DLGITEMTEMPLATE kDemoDialogItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 9, .cx = 50, .cy = 8, .id = 100, .windowClass = "Static",
     .title = "&File name:"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, .x = 60, .y = 7, .cx = 130, .cy = 12, .id = 101,
     .windowClass = "Edit", .title = "clip.mp4"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, .x = 14, .y = 36, .cx = 60, .cy = 10,
     .id = 103, .windowClass = "Button", .title = "&Normal"},
    {.style = WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 14, .y = 48, .cx = 60, .cy = 10, .id = 104,
     .windowClass = "Button", .title = "&High"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, .x = 7, .y = 70, .cx = 120, .cy = 10, .id = 105,
     .windowClass = "Button", .title = "&Open the folder when done"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, .x = 86, .y = 88, .cx = 50, .cy = 14,
     .id = IDOK, .windowClass = "Button", .title = "OK"},
    {.style = WS_VISIBLE | WS_TABSTOP, .x = 140, .y = 88, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
    // Last: the bottom of the Z order, under the radio buttons it frames.
    {.style = WS_VISIBLE | WS_GROUP | BS_GROUPBOX, .x = 7, .y = 24, .cx = 183, .cy = 40, .id = 102,
     .windowClass = "Button", .title = "Quality"},
};
const DLGTEMPLATE kDemoDialog = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT,
                                 .cdit = std::size(kDemoDialogItems),
                                 .x = 40,
                                 .y = 40,
                                 .cx = 197,
                                 .cy = 109,
                                 .title = "Convert",
                                 .pointsize = 8,
                                 .typeface = "MS Shell Dlg",
                                 .items = kDemoDialogItems};

INT_PTR CALLBACK demoDialogProc(HWND dlg, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  CheckRadioButton(dlg, 103, 104, 104);
  CheckDlgButton(dlg, 105, BST_CHECKED);
  return TRUE;
}

bool saveDialog(const std::string& folder) {
  HWND dlg = CreateDialogIndirectParamW(nullptr, &kDemoDialog, nullptr, demoDialogProc, 0);
  if (!dlg) return false;
  ShowWindow(dlg, SW_SHOW);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(dlg, (folder + "/dialog.png").c_str());
  std::printf("%s %s/dialog.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(dlg);
  return ok;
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
  ok = saveDialog(folder) && ok;
  DestroyWindow(top);
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
