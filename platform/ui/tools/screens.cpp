// Writes pictures of the demo windows into a folder: screens <folder>.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <uuids.h>
#include <zr_videosurface.h>

#include <cstdio>
#include <string>
#include <vector>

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

// Takes the surface the video window hands over, as a renderer would.
class ScreensVideoHost final : public IZrVideoSurfaceHost {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetSurface(IZrVideoSurface* s) override {
    if (s) s->AddRef();
    if (surface) surface->Release();
    surface = s;
    return S_OK;
  }
  STDMETHODIMP GetWindowState(ZrVideoWindowState*) override { return E_NOTIMPL; }
  STDMETHODIMP Repaint() override { return S_FALSE; }
  IZrVideoSurface* surface = nullptr;
};

// A video window showing a 64x32 I420 picture of eight colour bars, scaled into 240x120 with
// a grey border.
bool ShowVideoWindowPicture(HWND owner, const std::string& folder) {
  ScreensVideoHost host;
  HWND video = CreateWindowExW(0, ZR_VIDEO_WINDOW_CLASS, u"video", WS_CHILD, 0, 0, 10, 10, owner, nullptr, nullptr,
                               static_cast<IZrVideoSurfaceHost*>(&host));
  if (!video || !host.surface) return false;
  const int w = 64, h = 32;
  std::vector<BYTE> frame(w * h * 3 / 2);
  const BYTE ys[8] = {235, 210, 170, 145, 106, 81, 41, 16}, us[8] = {128, 16, 166, 54, 202, 90, 240, 128},
             vs[8] = {128, 146, 16, 34, 222, 240, 110, 128};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame[y * w + x] = ys[x * 8 / w];
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      frame[w * h + y * (w / 2) + x] = us[x * 16 / w];
      frame[w * h * 5 / 4 + y * (w / 2) + x] = vs[x * 16 / w];
    }
  ZrVideoWindowState state{};
  state.owner = reinterpret_cast<OAHWND>(owner);
  state.windowStyle = LONG(WS_CHILD);
  state.left = 20;
  state.top = 50;
  state.width = 260;
  state.height = 130;
  state.visible = TRUE;
  state.borderColor = LONG(RGB(128, 128, 128));
  state.source = RECT{0, 0, w, h};
  state.destination = RECT{10, 5, 250, 125};
  host.surface->WindowChanged(&state);
  ZrVideoFrame f{MEDIASUBTYPE_I420, w, h, FALSE, w, frame.data(), DWORD(frame.size()), 0};
  host.surface->DrawFrame(&f);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(owner, (folder + "/video_window.png").c_str());
  std::printf("%s %s/video_window.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(video);
  host.SetSurface(nullptr);
  return ok;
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

// Drawing: fonts and DrawText, shapes, hatches, gradients, alpha blending and the 3-D look.
LRESULT CALLBACK gdiDemoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
  // Text in four fonts and DrawText's layouts.
  const struct {
    int weight;
    BOOL italic, underline;
    const char16_t* face;
    const char16_t* text;
  } fonts[] = {{FW_NORMAL, FALSE, FALSE, u"Tahoma", u"Normal 14 px"},
               {FW_BOLD, FALSE, FALSE, u"Tahoma", u"Bold 14 px"},
               {FW_NORMAL, TRUE, FALSE, u"Times New Roman", u"Italic serif"},
               {FW_NORMAL, FALSE, TRUE, u"Courier New", u"Underlined mono"}};
  SetBkMode(dc, TRANSPARENT);
  int y = 8;
  for (const auto& f : fonts) {
    HFONT font = CreateFontW(-14, 0, 0, 0, f.weight, f.italic, f.underline, 0, DEFAULT_CHARSET, 0, 0,
                             ANTIALIASED_QUALITY, 0, f.face);
    HGDIOBJ old = SelectObject(dc, font);
    TextOutW(dc, 10, y, f.text, int(std::char_traits<char16_t>::length(f.text)));
    SelectObject(dc, old);
    DeleteObject(font);
    y += 20;
  }
  RECT box{10, 92, 170, 112};
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  DrawTextW(dc, u"A long line shortened at its end", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  box = RECT{10, 116, 170, 136};
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  DrawTextW(dc, u"C:\\Videos\\Holidays\\2026\\beach.mp4", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS);
  box = RECT{10, 140, 170, 190};
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  DrawTextW(dc, u"Words wrap inside the box, centred; &Prefix underlines P.", -1, &box, DT_WORDBREAK | DT_CENTER);
  // Shapes with pens and brushes.
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 90, 180));
  HBRUSH blue = CreateSolidBrush(RGB(150, 200, 250));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 60, 0));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, blue);
  Ellipse(dc, 190, 8, 250, 58);
  RoundRect(dc, 260, 8, 330, 58, 16, 16);
  SelectObject(dc, hatch);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 240, 200));
  POINT star[] = {{370, 8}, {382, 50}, {345, 24}, {395, 24}, {358, 50}};
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  SelectObject(dc, blue);
  Pie(dc, 190, 66, 250, 126, 250, 96, 220, 66);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(blue);
  DeleteObject(hatch);
  // Gradients: a horizontal band and a triangle.
  TRIVERTEX v[] = {{260, 70, 0xFF00, 0x8000, 0, 0}, {400, 90, 0, 0x4000, 0xFF00, 0},
                   {260, 100, 0xFF00, 0, 0, 0},     {400, 100, 0, 0xFF00, 0, 0}, {330, 140, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT band{0, 1};
  GradientFill(dc, v, 5, &band, 1, GRADIENT_FILL_RECT_H);
  GRADIENT_TRIANGLE tri{2, 3, 4};
  GradientFill(dc, v, 5, &tri, 1, GRADIENT_FILL_TRIANGLE);
  // Alpha blending: a red square at three constant alphas over a stripe.
  RECT stripe{190, 150, 400, 160};
  FillRect(dc, &stripe, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 30, 30);
  HGDIOBJ oldBm = SelectObject(mem, bm);
  RECT all{0, 0, 30, 30};
  HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
  FillRect(mem, &all, red);
  DeleteObject(red);
  for (int i = 0; i < 3; ++i) {
    BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(80 + 80 * i), 0};
    AlphaBlend(dc, 190 + 40 * i, 140, 30, 30, mem, 0, 0, 30, 30, bf);
  }
  SelectObject(mem, oldBm);
  DeleteObject(bm);
  DeleteDC(mem);
  // The 3-D look.
  RECT edge{320, 150, 400, 170};
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  RECT button{320, 176, 400, 198};
  DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH);
  RECT check{190, 178, 203, 191};
  DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  RECT radio{210, 178, 223, 191};
  DrawFrameControl(dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  RECT focus{235, 176, 305, 196};
  DrawFocusRect(dc, &focus);
  EndPaint(h, &ps);
  return 0;
}

bool gdiDemo(const std::string& folder) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = gdiDemoProc;
  wc.lpszClassName = u"ZrGdiDemo";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"ZrGdiDemo", u"Drawing", WS_POPUP | WS_VISIBLE, 40, 40, 410, 206, nullptr, nullptr,
                             nullptr, nullptr);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/gdi.png").c_str());
  std::printf("%s %s/gdi.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(top);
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
  ok = gdiDemo(folder) && ok;
  ok = controlsDemo(folder) && ok;
  HWND player = CreateWindowExW(0, u"ZrDemo", u"Video window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ok = ShowVideoWindowPicture(player, folder) && ok;
  DestroyWindow(player);
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
