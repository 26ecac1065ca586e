// Writes pictures of the demo windows into a folder: screens <folder>.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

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

// Every standard and common control of the layer in one window.
bool controlsDemo(const std::string& folder) {
  InitCommonControls();
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
  wc.lpszClassName = u"ZrControlsDemo";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"ZrControlsDemo", u"Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 520, 400, nullptr, nullptr,
                             nullptr, nullptr);
  auto add = [&](LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id = 0) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  };
  add(u"Button", u"Options", BS_GROUPBOX, 8, 4, 240, 130);
  add(u"Button", u"&Default", BS_DEFPUSHBUTTON, 18, 24, 100, 26, 1);
  add(u"Button", u"Push", BS_PUSHBUTTON, 128, 24, 100, 26, 2);
  HWND check = add(u"Button", u"Ultra &high quality", BS_AUTOCHECKBOX, 18, 56, 200, 20, 3);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  HWND radio = add(u"Button", u"&Overwrite", BS_AUTORADIOBUTTON | WS_GROUP, 18, 80, 100, 20, 4);
  add(u"Button", u"&Rename", BS_AUTORADIOBUTTON, 128, 80, 100, 20, 5);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  add(u"Button", u"Three states", BS_AUTO3STATE, 18, 104, 200, 20, 6);
  add(u"Static", u"&Name:", SS_LEFT, 260, 10, 60, 18);
  HWND edit = add(u"Edit", u"holiday.mp4", WS_BORDER | ES_AUTOHSCROLL, 320, 8, 180, 22, 7);
  SendMessageW(edit, EM_SETSEL, 0, 7);
  add(u"Static", u"A very long path C:\\Videos\\2026\\summer\\holiday.mp4", SS_LEFT | SS_PATHELLIPSIS, 260, 36, 240, 18);
  add(u"Static", u"", SS_ETCHEDHORZ, 260, 60, 240, 2);
  HWND list = add(u"ListBox", u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 260, 68, 120, 80, 8);
  for (const char16_t* s : {u"MPEG-4", u"H.264", u"Windows Media", u"DV", u"AVI", u"MKV", u"WebM"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  HWND combo = add(u"ComboBox", u"", CBS_DROPDOWNLIST, 390, 68, 110, 120, 9);
  for (const char16_t* s : {u"25 fps", u"30 fps", u"50 fps"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  HWND dropdown = add(u"ComboBox", u"", CBS_DROPDOWN, 390, 100, 110, 120, 10);
  SetWindowTextW(dropdown, u"640x480");
  HWND track = add(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS, 8, 140, 240, 32, 11);
  SendMessageW(track, TBM_SETTICFREQ, 10, 0);
  SendMessageW(track, TBM_SETPOS, TRUE, 40);
  HWND progress = add(PROGRESS_CLASSW, u"", 0, 8, 180, 240, 18, 12);
  SendMessageW(progress, PBM_SETPOS, 65, 0);
  HWND failed = add(PROGRESS_CLASSW, u"", 0, 8, 204, 240, 18, 13);
  SendMessageW(failed, PBM_SETPOS, 30, 0);
  SendMessageW(failed, PBM_SETSTATE, PBST_ERROR, 0);
  HWND bar = add(u"ScrollBar", u"", SBS_HORZ, 8, 230, 240, 17, 14);
  add(u"Static", u"", SS_BLACKFRAME, 8, 256, 60, 34);
  HWND owner = add(u"Button", u"Owner", BS_PUSHBUTTON | BS_FLAT, 80, 256, 80, 34, 21);
  (void)owner;
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 30, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  add(u"Edit", u"12", WS_BORDER | ES_NUMBER, 260, 160, 60, 22, 15);
  HWND spin = add(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 22, 16);
  SendMessageW(spin, UDM_SETRANGE32, 0, 99);
  SendMessageW(spin, UDM_SETPOS32, 0, 12);
  HWND date = add(DATETIMEPICK_CLASSW, u"", DTS_LONGDATEFORMAT, 260, 190, 240, 24, 17);
  HWND time = add(DATETIMEPICK_CLASSW, u"", DTS_TIMEFORMAT, 330, 160, 170, 24, 18);
  SYSTEMTIME st{2026, 12, 0, 15, 8, 30, 0, 0};
  SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SendMessageW(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  HWND rich = add(MSFTEDIT_CLASS, u"", ES_READONLY | ES_MULTILINE, 8, 300, 492, 40, 19);
  SendMessageW(rich, EM_SETBKGNDCOLOR, 0, LPARAM(GetSysColor(COLOR_BTNFACE)));
  SendMessageW(rich, EM_AUTOURLDETECT, AURL_ENABLEURL, 0);
  SetWindowTextW(rich, u"A read-only rich edit control with a link: https://example.com/help and plain text that wraps.");
  HWND multi = add(u"Edit", u"Multi-line edit\r\nsecond line\r\nthird line", WS_BORDER | ES_MULTILINE | WS_VSCROLL, 260, 220, 240, 70, 20);
  (void)multi;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = top;
  ti.uId = reinterpret_cast<UINT_PTR>(check);
  ti.lpszText = const_cast<LPWSTR>(u"Resize videos with ultra high quality (slower)");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(u"Quality"));
  SendMessageW(tip, TTM_POPUP, 0, 0);
  SetFocus(edit);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/controls.png").c_str()) &&
            zr::ui::SaveWindowImage(tip, (folder + "/controls_tooltip.png").c_str());
  std::printf("%s %s/controls.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(tip);
  DestroyWindow(top);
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
  ok = controlsDemo(folder) && ok;
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
