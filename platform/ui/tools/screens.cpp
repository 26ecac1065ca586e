// Writes pictures of the demo windows into a folder: screens <folder>.
#include <windows.h>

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
  HWND player = CreateWindowExW(0, u"ZrDemo", u"Video window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ok = ShowVideoWindowPicture(player, folder) && ok;
  DestroyWindow(player);
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
