// Writes pictures of the demo windows into a folder: screens <folder>.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <gdiplus.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <uuids.h>
#include <zr_videosurface.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zr_propframe.h"
#include "zr_ui.h"

namespace {

// Pixels on the screen for n pixels at 96 dots per inch: the windows are laid out at the
// screen's scale.
int Px(int n) { return MulDiv(n, int(GetDpiForSystem()), 96); }
// Each edge is scaled on its own, so two rectangles that share a coordinate still meet after
// rounding. At 144 dpi PxRect(10, 46, 26, 62) gives 15, 69, 39, 93.
RECT PxRect(int l, int t, int r, int b) { return RECT{Px(l), Px(t), Px(r), Px(b)}; }
// The same factor as Px but unrounded, 1.5 at 144 dpi, for the world transform of a GDI+ Graphics.
// Code drawing under that transform passes unscaled numbers; running them through Px as well would
// scale them twice.
float Scale() { return float(GetDpiForSystem()) / 96.0f; }

// Window procedure of the "ZrDemo" class, which main and framesDemo both use. It paints from the
// client rectangle and the window's own title, so one procedure serves windows of different sizes
// and captions.
LRESULT CALLBACK demoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region. Without it the window would stay due for painting
  // and the PeekMessageW loops that wait for an empty queue would keep getting WM_PAINT.
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  // A system colour brush belongs to the system, so unlike pen and fill below it is not deleted.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &c, face);
  HPEN pen = CreatePen(PS_SOLID, Px(1), RGB(0, 90, 180));
  HBRUSH fill = CreateSolidBrush(RGB(210, 230, 250));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fill);
  Rectangle(dc, Px(8), Px(8), c.right - Px(8), Px(40));
  // The old pen and brush go back first because a GDI object must not be deleted while it is
  // selected into a device context.
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(fill);
  SetBkMode(dc, TRANSPARENT);
  WCHAR text[128];
  int n = GetWindowTextW(h, text, 128);
  TextOutW(dc, Px(14), Px(18), text, n);
  pen = CreatePen(PS_SOLID, Px(1), RGB(0, 0, 0));
  op = SelectObject(dc, pen);
  // x counts unscaled pixels and is scaled where it is used. The heights (x * 7) % 30 run 26, 8,
  // 20, 2, 14 for x = 8, 14, 20, 26, 32 and then start again at 26, which gives a ragged but
  // repeatable row of ticks.
  for (int x = 8; Px(x) < c.right - Px(8); x += 6) {
    MoveToEx(dc, Px(x), c.bottom - Px(8), nullptr);
    LineTo(dc, Px(x), c.bottom - Px(8) - Px((x * 7) % 30));
  }
  SelectObject(dc, op);
  DeleteObject(pen);
  EndPaint(h, &ps);
  return 0;
}

// ---- GDI+, visual styles and a layered window ----

LRESULT CALLBACK gdiplusDemoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  using namespace Gdiplus;
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  {
    // The inner block ends the life of g and of the other GDI+ objects before EndPaint gives the
    // device context back.
    Graphics g(dc);
    g.ScaleTransform(Scale(), Scale());  // drawn in pixels at 96 dpi, fonts in pixels too
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    LinearGradientBrush back(Rect(0, 0, 360, 220), Color(0xFF2F2F2F), Color(0xFF5A6470), LinearGradientModeVertical);
    g.FillRectangle(&back, 0, 0, 360, 220);
    // A glowing round button.
    GraphicsPath glow;
    glow.AddEllipse(20, 20, 90, 90);
    PathGradientBrush halo(&glow);
    halo.SetCenterColor(Color(200, 255, 255, 255));
    // White with alpha 0 rather than plain zero: the colour channels match the centre colour, so
    // the halo fades out without turning dark on the way.
    Color rim(0x00FFFFFF);
    // SetSurroundColors takes the count by pointer and writes back how many colours it used, so it
    // has to be a variable.
    INT one = 1;
    halo.SetSurroundColors(&rim, &one);
    // With the focus at 0.2 the centre colour is strongest a fifth of the way in from the edge and
    // falls off again towards the middle, so the glow is a ring near the rim.
    halo.SetBlendTriangularShape(0.2f, 1.0f);
    g.FillPath(&halo, &glow);
    // A rounded panel drawn from arcs.
    GraphicsPath panel;
    // Each arc is a quarter turn in a 20 by 20 box, clockwise from the left side of the top left
    // corner. The path joins one arc to the next with a straight line, and CloseFigure adds the
    // last side on the left.
    panel.AddArc(130, 20, 20, 20, 180, 90);
    panel.AddArc(320, 20, 20, 20, 270, 90);
    panel.AddArc(320, 90, 20, 20, 0, 90);
    panel.AddArc(130, 90, 20, 20, 90, 90);
    panel.CloseFigure();
    SolidBrush panelFill(Color(0xC0E8EEF3));
    g.FillPath(&panelFill, &panel);
    Pen edge(Color(0xFF4C4C4C), 1.5f);
    g.DrawPath(&edge, &panel);
    FontFamily family(u"DejaVu Sans");
    // Point sizes are turned into pixels at 96 dpi, 14 points being about 18.7 pixels. The unit is
    // UnitPixel so that the transform on g does the rest of the scaling; a font in points would
    // bring in the device's dpi as well.
    Font title(&family, 14 * 96 / 72.0f, FontStyleBold, UnitPixel);
    Font small(FontFamily::GenericSansSerif(), 8 * 96 / 72.0f, FontStyleRegular, UnitPixel);
    SolidBrush ink(Color(0xFF202020));
    StringFormat noWrap(StringFormatFlagsNoWrap);
    // Together with NoWrap this cuts the title at the last character that fits in its 190 pixels
    // and puts an ellipsis there.
    noWrap.SetTrimming(StringTrimmingEllipsisCharacter);
    noWrap.SetLineAlignment(StringAlignmentCenter);
    g.DrawString(u"Converter profile with a long name", -1, &title, RectF(140, 24, 190, 30), &noWrap, &ink);
    StringFormat wrap;
    g.DrawString(u"The second text wraps inside its box and shows how lines break.", -1, &small,
                 RectF(140, 56, 190, 50), &wrap, &ink);
    // A progress bar: track, bar, gloss and a two-coloured percentage.
    RectF track(20, 140, 320, 24);
    SolidBrush trackFill(Color(0xC83C3C3C));
    // The track is inset by 3 pixels above and below, so it is 18 tall, from y = 143 to 161. The
    // gloss below reaches 2 pixels past the 24 pixel rectangle on both sides, from 138 to 166.
    g.FillRectangle(&trackFill, track.X, track.Y + 3, track.Width, track.Height - 6);
    // 320 * 0.62 = 198.4, so the bar ends at x = 218.4. The two clips for the percentage split at
    // the same place.
    REAL bar = track.Width * 0.62f;
    SolidBrush gold(Color(0xFFFFD700));
    g.FillRectangle(&gold, track.X, track.Y + 3, bar, track.Height - 6);
    // The two colours given here are placeholders that SetInterpolationColors replaces. The brush
    // has the same rectangle as the fill, so the gradient runs once from top to bottom and does
    // not start to repeat.
    LinearGradientBrush gloss(RectF(track.X, track.Y - 2, bar, track.Height + 4), Color(0), Color(0),
                              LinearGradientModeVertical);
    // Positions must start at 0 and end at 1, with one colour for each. Alpha goes 0, 0x32, 0, so
    // the shine is strongest at half height and vanishes at both edges.
    Color preset[] = {Color(0x00FFFA0F), Color(0x32FF960F), Color(0x00FFFA0F)};
    REAL at[] = {0, 0.5f, 1};
    gloss.SetInterpolationColors(preset, at, 3);
    g.FillRectangle(&gloss, RectF(track.X, track.Y - 2, bar, track.Height + 4));
    Font pct(FontFamily::GenericMonospace(), 12 * 96 / 72.0f, FontStyleBold, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    SolidBrush white(Color(0xFFFFFFFF)), orange(Color(0xFFFF4500));
    // The text is drawn twice at the same place under opposite clips: white where the bar does not
    // reach, then orange where it does. A digit lying across the end of the bar would change
    // colour inside its shape.
    GraphicsState s = g.Save();
    g.ExcludeClip(RectF(track.X, track.Y, bar, track.Height));
    g.DrawString(u"62%", -1, &pct, track, &centred, &white);
    // The first exclusion has to be undone here. Exclusions add up, and the second one on top of
    // the first would leave nothing of the track to draw on.
    g.Restore(s);
    s = g.Save();
    g.ExcludeClip(RectF(track.X + bar, track.Y, track.Width - bar, track.Height));
    g.DrawString(u"62%", -1, &pct, track, &centred, &orange);
    g.Restore(s);
    // A picture drawn faint through a colour matrix.
    Bitmap tile(Px(24), Px(24), PixelFormat32bppARGB);
    {
      // A second Graphics in its own block draws the tile and is gone before the tile serves as a
      // source. The tile has Px(24) real pixels, so it is drawn at the screen's resolution and not
      // enlarged from 24.
      Graphics tg(&tile);
      tg.ScaleTransform(Scale(), Scale());
      SolidBrush red(Color(0xFFE04040));
      tg.FillEllipse(&red, 0, 0, 24, 24);
    }
    // Identity except for the alpha row, which keeps three tenths of each pixel's alpha; the
    // colours stay as they are.
    ColorMatrix faint = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.3f, 0}, {0, 0, 0, 0, 1}}};
    ImageAttributes attrs;
    attrs.SetColorMatrix(&faint);
    // The source rectangle is in the tile's own pixels, hence Px(24), while the target is in
    // unscaled units under the transform. The two sizes come out equal on the screen.
    g.DrawImage(&tile, Rect(20, 180, 24, 24), 0, 0, Px(24), Px(24), UnitPixel);
    g.DrawImage(&tile, Rect(50, 180, 24, 24), 0, 0, Px(24), Px(24), UnitPixel, &attrs);
  }
  EndPaint(h, &ps);
  return 0;
}

// Draws themed parts without creating the controls they belong to. A theme handle is opened for
// one class name, used for that class's parts and closed before the next is opened.
LRESULT CALLBACK themeDemoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  HTHEME button = OpenThemeData(h, u"BUTTON");
  const char16_t* names[] = {u"Normal", u"Hot", u"Pressed", u"Disabled", u"Default"};
  // Part states count from 1 and the names from 0, hence names[s - 1]. The buttons are 64 wide at
  // a step of 70, so their left edges are 10, 80, 150, 220 and 290.
  for (int s = 1; s <= 5; ++s) {
    RECT r = PxRect(10 + (s - 1) * 70, 10, 10 + (s - 1) * 70 + 64, 36);
    DrawThemeBackground(button, dc, BP_PUSHBUTTON, s, &r, nullptr);
    DrawThemeText(button, dc, BP_PUSHBUTTON, s, names[s - 1], -1, 0x25, 0, &r);
  }
  // s takes the values 1, 5 and 9, and s / 4 turns them into columns 0, 1 and 2, with left edges
  // 10, 40 and 70.
  for (int s = 1; s <= 12; s += 4) {
    RECT r = PxRect(10 + (s / 4) * 30, 46, 10 + (s / 4) * 30 + 16, 62);
    DrawThemeBackground(button, dc, BP_CHECKBOX, s + 0, &r, nullptr);
  }
  CloseThemeData(button);
  HTHEME progress = OpenThemeData(h, u"PROGRESS");
  RECT bar = PxRect(10, 72, 340, 92);
  DrawThemeBackground(progress, dc, PP_BAR, 0, &bar, nullptr);
  // The chunk lies one pixel inside the bar. At 96 dpi the bar is 330 wide, 328 remain inside, and
  // 328 * 60 / 100 gives 196. The multiplication must come first, since 60 / 100 is 0 in integers.
  RECT chunk{bar.left + 1, bar.top + 1, bar.left + 1 + (bar.right - bar.left - 2) * 60 / 100, bar.bottom - 1};
  DrawThemeBackground(progress, dc, PP_CHUNK, 0, &chunk, nullptr);
  DrawThemeText(progress, dc, PP_BAR, 0, u"60%", -1, 0x25, 0, &bar);
  CloseThemeData(progress);
  HTHEME combo = OpenThemeData(h, u"Combobox");
  for (int s = 1; s <= 4; ++s) {
    RECT r = PxRect(10 + (s - 1) * 28, 102, 10 + (s - 1) * 28 + 22, 124);
    RECT inner;
    // The edge is drawn first because the call also fills inner with what is left inside it, and
    // the background on the next line is drawn into that rectangle.
    DrawThemeEdge(combo, dc, CP_DROPDOWNBUTTON, 1, &r, 0x5, 0xF | 0x4000, &inner);
    DrawThemeBackground(combo, dc, CP_DROPDOWNBUTTON, s, &inner, nullptr);
  }
  CloseThemeData(combo);
  HTHEME tip = OpenThemeData(h, u"tooltip");
  RECT t = PxRect(140, 102, 340, 132);
  DrawThemeBackground(tip, dc, TTP_STANDARD, TSS_NORMAL, &t, nullptr);
  DrawThemeText(tip, dc, TTP_STANDARD, TSS_NORMAL, u"A themed tip", -1, 0x25, 0, &t);
  CloseThemeData(tip);
  EndPaint(h, &ps);
  return 0;
}

// Pictures of the GDI+ window, the themed parts and a layered window with per-pixel alpha.
bool drawingScreens(const std::string& folder) {
  using namespace Gdiplus;
  ULONG_PTR token = 0;
  GdiplusStartupInput in;
  // GDI+ must be started before the first of its objects is made. On failure the function leaves
  // before it has registered a class or created a window.
  if (GdiplusStartup(&token, &in, nullptr) != Ok) return false;
  // One structure is filled again for three classes. That works because RegisterClassW takes over
  // the values during the call.
  WNDCLASSW wc = {};
  wc.lpfnWndProc = gdiplusDemoProc;
  wc.lpszClassName = u"ZrGdiplusDemo";
  RegisterClassW(&wc);
  wc.lpfnWndProc = themeDemoProc;
  wc.lpszClassName = u"ZrThemeDemo";
  RegisterClassW(&wc);
  // The layered window has no paint code: its picture comes from UpdateLayeredWindow below, so the
  // default procedure is enough.
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZrLayeredDemo";
  RegisterClassW(&wc);
  HWND gp = CreateWindowExW(0, u"ZrGdiplusDemo", u"GDI+", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(60), Px(60), Px(360),
                            Px(250), nullptr, nullptr, nullptr, nullptr);
  HWND th = CreateWindowExW(0, u"ZrThemeDemo", u"Visual styles", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(80), Px(80),
                            Px(380), Px(180), nullptr, nullptr, nullptr, nullptr);
  // WS_EX_LAYERED is what lets UpdateLayeredWindow set the picture and its alpha. The size must
  // stay equal to that of the art bitmap and of the size variable below.
  HWND glass = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, u"ZrLayeredDemo", u"", WS_POPUP | WS_VISIBLE, Px(100),
                               Px(100), Px(200), Px(120), nullptr, nullptr, nullptr, nullptr);
  // The layered window's picture: a soft glass panel with a shadowed caption.
  Bitmap art(Px(200), Px(120), PixelFormat32bppARGB);
  {
    // The block ends the Graphics, and with it the drawing, before GetHBITMAP reads the picture
    // out.
    Graphics g(&art);
    g.ScaleTransform(Scale(), Scale());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    GraphicsPath shape;
    // The corner boxes run from 4 to 196 and from 4 to 116 in a 200 by 120 picture. The margin of
    // 4 leaves room for the 2 pixel rim and its smoothed edge.
    shape.AddArc(4, 4, 30, 30, 180, 90);
    shape.AddArc(166, 4, 30, 30, 270, 90);
    shape.AddArc(166, 86, 30, 30, 0, 90);
    shape.AddArc(4, 86, 30, 30, 90, 90);
    shape.CloseFigure();
    LinearGradientBrush fill(Rect(0, 0, 200, 120), Color(0xB0FFFFFF), Color(0x603070B0), LinearGradientModeVertical);
    g.FillPath(&fill, &shape);
    Pen rim(Color(0xC0FFFFFF), 2);
    g.DrawPath(&rim, &shape);
    Font font(FontFamily::GenericSansSerif(), 16 * 96 / 72.0f, FontStyleBold, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    SolidBrush shadow(Color(0x80000000)), text(Color(0xFFFFFFFF));
    // The shadow is the same text moved by 2 pixels each way. It is drawn first so that the white
    // caption covers it.
    g.DrawString(u"Glass", -1, &font, RectF(2, 2, 200, 120), &centred, &shadow);
    g.DrawString(u"Glass", -1, &font, RectF(0, 0, 200, 120), &centred, &text);
  }
  HBITMAP hbm = nullptr;
  // This makes a new bitmap, separate from art, which the function deletes itself after the window
  // has taken the picture.
  art.GetHBITMAP(Color(0), &hbm);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, hbm);
  // The bytes follow the order of BLENDFUNCTION: operation, flags, constant alpha, alpha format. A
  // constant alpha of 255 adds no fading, and the final 1 is AC_SRC_ALPHA, which makes each
  // pixel's own alpha count.
  BYTE blend[4] = {0, 0, 255, 1};
  SIZE size{Px(200), Px(120)};
  POINT from{0, 0};
  // The null position leaves the window where it was created. The pixels are copied from mem
  // starting at 0, 0.
  UpdateLayeredWindow(glass, nullptr, nullptr, &size, mem, &from, 0, reinterpret_cast<BLENDFUNCTION*>(blend), ULW_ALPHA);
  // The bitmap has to leave the memory context before either of them is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(hbm);
  // The loop handles what is queued and ends when nothing is left, so it does not wait for input.
  // It lets the new windows receive WM_PAINT before their pictures are taken; the other demos do
  // the same.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = true;
  // A picture that cannot be written clears ok but does not end the loop, so the remaining windows
  // are still saved and destroyed.
  for (auto [hwnd, name] : {std::pair{gp, "gdiplus.png"}, {th, "themes.png"}, {glass, "layered.png"}}) {
    std::string file = folder + "/" + name;
    bool saved = zr::ui::SaveWindowImage(hwnd, file.c_str());
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.c_str());
    ok = ok && saved;
    DestroyWindow(hwnd);
  }
  GdiplusShutdown(token);
  return ok;
}

// Takes the surface the video window hands over, as a renderer would.
class ScreensVideoHost final : public IZrVideoSurfaceHost {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the host is a local variable of ShowVideoWindowPicture.
  // References do not keep it alive, so it must outlast the video window that holds its pointer.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Takes a reference on the new surface before dropping the old one, so being handed the same
  // surface again cannot free it in between. Null just lets go of the current surface.
  STDMETHODIMP SetSurface(IZrVideoSurface* s) override {
    if (s) s->AddRef();
    if (surface) surface->Release();
    surface = s;
    return S_OK;
  }
  STDMETHODIMP GetWindowState(ZrVideoWindowState*) override { return E_NOTIMPL; }
  STDMETHODIMP Repaint() override { return S_FALSE; }
  // Holds one counted reference while it is not null. ShowVideoWindowPicture gives it back through
  // SetSurface(nullptr).
  IZrVideoSurface* surface = nullptr;
};

// A video window showing a 64x32 I420 picture of eight colour bars, scaled into 240x120 with
// a grey border.
bool ShowVideoWindowPicture(HWND owner, const std::string& folder) {
  ScreensVideoHost host;
  // The host travels as the creation parameter. The cast to the interface comes first because the
  // pointer passes through a void*, which forgets the type, and the receiver must get an exact
  // IZrVideoSurfaceHost pointer.
  HWND video = CreateWindowExW(0, ZR_VIDEO_WINDOW_CLASS, u"video", WS_CHILD, 0, 0, 10, 10, owner, nullptr, nullptr,
                               static_cast<IZrVideoSurfaceHost*>(&host));
  // The surface is expected to have arrived through SetSurface by the time CreateWindowExW
  // returns. Without it there is nothing to draw on.
  if (!video || !host.surface) return false;
  const int w = 64, h = 32;
  // I420 stores a full size Y plane followed by U and V planes of half the width and height: 2048
  // + 512 + 512 = 3072 bytes for 64 by 32.
  std::vector<BYTE> frame(w * h * 3 / 2);
  // Entry i of the three tables together makes the colour of bar i, so the tables must stay equal
  // in length and order.
  const BYTE ys[8] = {235, 210, 170, 145, 106, 81, 41, 16}, us[8] = {128, 16, 166, 54, 202, 90, 240, 128},
             vs[8] = {128, 146, 16, 34, 222, 240, 110, 128};
  // x * 8 / w maps 64 columns to 8 bars of 8 pixels; x = 9 gives 72 / 64 = 1, the second bar.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame[y * w + x] = ys[x * 8 / w];
  // The colour planes have 32 columns, so a bar is 4 samples wide there and the factor is 16: x =
  // 5 gives 80 / 64 = 1, the same bar as in the Y plane.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      // The U plane starts at w * h = 2048 and the V plane a quarter of that later, at w * h * 5 /
      // 4 = 2560. Rows in both are w / 2 bytes long.
      frame[w * h + y * (w / 2) + x] = us[x * 16 / w];
      frame[w * h * 5 / 4 + y * (w / 2) + x] = vs[x * 16 / w];
    }
  // Describes where the video belongs, as a renderer would. The picture takes 240 by 120 of a 260
  // by 130 window, so 10 pixels at the sides and 5 above and below are left for the border colour.
  ZrVideoWindowState state{};
  state.owner = reinterpret_cast<OAHWND>(owner);
  state.windowStyle = LONG(WS_CHILD);
  state.left = Px(20);
  state.top = Px(20);
  state.width = Px(260);
  state.height = Px(130);
  state.visible = TRUE;
  state.borderColor = LONG(RGB(128, 128, 128));
  state.source = RECT{0, 0, w, h};
  state.destination = PxRect(10, 5, 250, 125);
  // The state goes before the frame: the window was created 10 by 10 and without WS_VISIBLE, and
  // its real place, size and visibility are given here.
  host.surface->WindowChanged(&state);
  // The frame structure points into the vector and does not own the bytes, so the vector must live
  // until DrawFrame has returned.
  ZrVideoFrame f{MEDIASUBTYPE_I420, w, h, FALSE, w, frame.data(), DWORD(frame.size()), 0, nullptr};
  host.surface->DrawFrame(&f);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  // The owner is saved, not the video window, so the picture shows the video at its place inside
  // its parent.
  bool ok = zr::ui::SaveWindowImage(owner, (folder + "/video_window.png").c_str());
  std::printf("%s %s/video_window.png\n", ok ? "wrote" : "could not write", folder.c_str());
  // The window goes first, while the host it was given still exists; then the host gives up its
  // surface. SetSurface checks for null, so it does not matter whether the window has already
  // cleared the surface.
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
// Positions and sizes are in dialog units, which follow the font, so they do not go through Px.
// The item count comes from the array and stays right when controls are added. There is no
// WS_VISIBLE, so the creator has to show the dialog.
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

// FALSE tells the dialog manager that a message was not handled here. TRUE for WM_INITDIALOG lets
// it choose the first focus, which goes to the first control with WS_TABSTOP, the file name field.
INT_PTR CALLBACK demoDialogProc(HWND dlg, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  // Checks 104 and clears the rest of the range 103 to 104, so exactly one of the two radio
  // buttons is on.
  CheckRadioButton(dlg, 103, 104, 104);
  CheckDlgButton(dlg, 105, BST_CHECKED);
  return TRUE;
}

// The dialog is modeless, so creating it returns at once and the picture can be taken here. For
// the same reason it is ended with DestroyWindow and not EndDialog.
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
  // y is unscaled and grows by 20 for each font: 8, 28, 48 and 68. The first text box starts at
  // 92, so a fifth font would run into it.
  int y = 8;
  for (const auto& f : fonts) {
    // A negative height asks for the height of the characters; a positive one would mean the whole
    // line cell and give smaller letters.
    HFONT font = CreateFontW(-Px(14), 0, 0, 0, f.weight, f.italic, f.underline, 0, DEFAULT_CHARSET, 0, 0,
                             ANTIALIASED_QUALITY, 0, f.face);
    HGDIOBJ old = SelectObject(dc, font);
    TextOutW(dc, Px(10), Px(y), f.text, int(std::char_traits<char16_t>::length(f.text)));
    SelectObject(dc, old);
    DeleteObject(font);
    y += 20;
  }
  RECT box = PxRect(10, 92, 170, 112);
  // Stock brushes are shared by the system and need no DeleteObject, unlike the brushes created
  // further down.
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  // DT_VCENTER works only together with DT_SINGLELINE. The ellipsis replaces the end of the text
  // if it is wider than the box.
  DrawTextW(dc, u"A long line shortened at its end", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  box = PxRect(10, 116, 170, 136);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  // DT_PATH_ELLIPSIS shortens the middle of the path and keeps as much as it can of what follows
  // the last backslash, so the file name stays readable.
  DrawTextW(dc, u"C:\\Videos\\Holidays\\2026\\beach.mp4", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS);
  box = PxRect(10, 140, 170, 190);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  // Without DT_NOPREFIX the ampersand is not printed and underlines the letter after it.
  DrawTextW(dc, u"Words wrap inside the box, centred; &Prefix underlines P.", -1, &box, DT_WORDBREAK | DT_CENTER);
  // Shapes with pens and brushes.
  HPEN pen = CreatePen(PS_SOLID, Px(2), RGB(0, 90, 180));
  HBRUSH blue = CreateSolidBrush(RGB(150, 200, 250));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 60, 0));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, blue);
  Ellipse(dc, Px(190), Px(8), Px(250), Px(58));
  RoundRect(dc, Px(260), Px(8), Px(330), Px(58), Px(16), Px(16));
  SelectObject(dc, hatch);
  // The gaps of a hatch brush are filled with the background colour only in OPAQUE mode. The
  // TRANSPARENT mode set for the text above would let the window show through.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 240, 200));
  // The corners are visited two apart, so the sides cross each other. WINDING fills the middle of
  // the star as well; the default mode would leave a hole there.
  POINT star[] = {{Px(370), Px(8)}, {Px(382), Px(50)}, {Px(345), Px(24)}, {Px(395), Px(24)}, {Px(358), Px(50)}};
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  SelectObject(dc, blue);
  // The ellipse is centred at 220, 96. The two end points lie right of and above the centre, and
  // the arc runs anticlockwise between them by default, so the top right quarter is drawn.
  Pie(dc, Px(190), Px(66), Px(250), Px(126), Px(250), Px(96), Px(220), Px(66));
  // This puts back the context's first pen and brush, not the ones selected in between, so the
  // three created objects are free to be deleted.
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(blue);
  DeleteObject(hatch);
  // Gradients: a horizontal band and a triangle.
  TRIVERTEX v[] = {{Px(260), Px(70), 0xFF00, 0x8000, 0, 0},
                   {Px(400), Px(90), 0, 0x4000, 0xFF00, 0},
                   {Px(260), Px(100), 0xFF00, 0, 0, 0},
                   {Px(400), Px(100), 0, 0xFF00, 0, 0},
                   {Px(330), Px(140), 0, 0, 0xFF00, 0}};
  // The band runs between vertices 0 and 1, its upper left and lower right corners. Colour
  // channels are 16 bits wide, so full strength is written 0xFF00.
  GRADIENT_RECT band{0, 1};
  GradientFill(dc, v, 5, &band, 1, GRADIENT_FILL_RECT_H);
  // Vertices 2, 3 and 4 are the red, green and blue corners. Both calls pass the same five
  // vertices, and the mesh picks the ones it uses.
  GRADIENT_TRIANGLE tri{2, 3, 4};
  GradientFill(dc, v, 5, &tri, 1, GRADIENT_FILL_TRIANGLE);
  // Alpha blending: a red square at three constant alphas over a stripe.
  RECT stripe = PxRect(190, 150, 400, 160);
  FillRect(dc, &stripe, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HDC mem = CreateCompatibleDC(dc);
  const int side = Px(30);
  // The bitmap is made to match dc and not mem: a fresh memory context holds a one bit bitmap, and
  // matching that would give a black and white square.
  HBITMAP bm = CreateCompatibleBitmap(dc, side, side);
  HGDIOBJ oldBm = SelectObject(mem, bm);
  RECT all{0, 0, side, side};
  HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
  FillRect(mem, &all, red);
  DeleteObject(red);
  for (int i = 0; i < 3; ++i) {
    // The alphas are 80, 160 and 240 for squares at x = 190, 230 and 270. A fourth step would be
    // 320, which no longer fits a BYTE and would wrap to 64.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(80 + 80 * i), 0};
    // The squares span y = 140 to 170 and the black stripe 150 to 160, so the stripe shows through
    // less and less from left to right.
    AlphaBlend(dc, Px(190 + 40 * i), Px(140), side, side, mem, 0, 0, side, side, bf);
  }
  SelectObject(mem, oldBm);
  DeleteObject(bm);
  DeleteDC(mem);
  // The 3-D look.
  RECT edge = PxRect(320, 150, 400, 170);
  // BF_RECT draws the four sides and BF_MIDDLE fills the inside.
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  RECT button = PxRect(320, 176, 400, 198);
  DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH);
  RECT check = PxRect(190, 178, 203, 191);
  DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  RECT radio = PxRect(210, 178, 223, 191);
  DrawFrameControl(dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  RECT focus = PxRect(235, 176, 305, 196);
  // The focus rectangle is drawn by inverting, so a second call at the same place would erase it.
  // Here the background has been filled again by the same paint.
  DrawFocusRect(dc, &focus);
  EndPaint(h, &ps);
  return 0;
}

bool gdiDemo(const std::string& folder) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = gdiDemoProc;
  wc.lpszClassName = u"ZrGdiDemo";
  RegisterClassW(&wc);
  // A popup without border or caption has a client area as large as the window, so the coordinates
  // in gdiDemoProc can count on 410 by 206 pixels.
  HWND top = CreateWindowExW(0, u"ZrGdiDemo", u"Drawing", WS_POPUP | WS_VISIBLE, Px(40), Px(40), Px(410), Px(206),
                             nullptr, nullptr, nullptr, nullptr);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/gdi.png").c_str());
  std::printf("%s %s/gdi.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(top);
  return ok;
}

// Every standard and common control of the layer in one window.
bool controlsDemo(const std::string& folder) {
  // Registers the common control classes, which must happen before windows of those classes are
  // created below.
  InitCommonControls();
  // The "ZrPlain" class is registered in main, so this and the other demos that use it depend on
  // main having run that part first.
  HWND top = CreateWindowExW(0, u"ZrPlain", u"Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(40), Px(40),
                             Px(520), Px(400), nullptr, nullptr, nullptr, nullptr);
  // Takes unscaled positions and sizes and scales them in one place. For a child window the menu
  // argument carries the control's id, which is why the number is cast to HMENU.
  auto add = [&](LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id = 0) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, Px(x), Px(y), Px(w), Px(h), top,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  };
  add(u"Button", u"Options", BS_GROUPBOX, 8, 4, 240, 130);
  add(u"Button", u"&Default", BS_DEFPUSHBUTTON, 18, 24, 100, 26, 1);
  add(u"Button", u"Push", BS_PUSHBUTTON, 128, 24, 100, 26, 2);
  HWND check = add(u"Button", u"Ultra &high quality", BS_AUTOCHECKBOX, 18, 56, 200, 20, 3);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  // WS_GROUP starts a radio group here, and the next button joins it by not having the style.
  // Clicking one then clears the other, while BM_SETCHECK below changes just the button it is sent
  // to.
  HWND radio = add(u"Button", u"&Overwrite", BS_AUTORADIOBUTTON | WS_GROUP, 18, 80, 100, 20, 4);
  add(u"Button", u"&Rename", BS_AUTORADIOBUTTON, 128, 80, 100, 20, 5);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  add(u"Button", u"Three states", BS_AUTO3STATE, 18, 104, 200, 20, 6);
  add(u"Static", u"&Name:", SS_LEFT, 260, 10, 60, 18);
  HWND edit = add(u"Edit", u"holiday.mp4", WS_BORDER | ES_AUTOHSCROLL, 320, 8, 180, 22, 7);
  // Selects characters 0 up to but not including 7, the word "holiday", and leaves the extension
  // out.
  SendMessageW(edit, EM_SETSEL, 0, 7);
  add(u"Static", u"A very long path C:\\Videos\\2026\\summer\\holiday.mp4", SS_LEFT | SS_PATHELLIPSIS, 260, 36, 240, 18);
  add(u"Static", u"", SS_ETCHEDHORZ, 260, 60, 240, 2);
  HWND list = add(u"ListBox", u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 260, 68, 120, 80, 8);
  for (const char16_t* s : {u"MPEG-4", u"H.264", u"Windows Media", u"DV", u"AVI", u"MKV", u"WebM"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Indexes count from 0 and the list has no LBS_SORT, so entry 1 is the second string added,
  // "H.264".
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  // The height of 120 includes the list that drops down, not just the closed box.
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
  // The range is 0 to 100 with a page of 20 and the position at 30. The thumb's size follows the
  // page, and the highest position it can reach is 100 - 20 + 1 = 81.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 30, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  add(u"Edit", u"12", WS_BORDER | ES_NUMBER, 260, 160, 60, 22, 15);
  // UDS_AUTOBUDDY attaches the arrows to the window just before them in Z order, so this line must
  // directly follow the edit field with id 15. UDS_ALIGNRIGHT then places them at its right edge,
  // which is why the position is 0, 0.
  HWND spin = add(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 22, 16);
  SendMessageW(spin, UDM_SETRANGE32, 0, 99);
  SendMessageW(spin, UDM_SETPOS32, 0, 12);
  HWND date = add(DATETIMEPICK_CLASSW, u"", DTS_LONGDATEFORMAT, 260, 190, 240, 24, 17);
  HWND time = add(DATETIMEPICK_CLASSW, u"", DTS_TIMEFORMAT, 330, 160, 170, 24, 18);
  // A fixed date and time keeps the picture independent of the clock. Both controls get the same
  // structure, and each shows the part its style asks for.
  SYSTEMTIME st{2026, 12, 0, 15, 8, 30, 0, 0};
  SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SendMessageW(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  HWND rich = add(MSFTEDIT_CLASS, u"", ES_READONLY | ES_MULTILINE, 8, 300, 492, 40, 19);
  SendMessageW(rich, EM_SETBKGNDCOLOR, 0, LPARAM(GetSysColor(COLOR_BTNFACE)));
  // Link detection is switched on before the text is set, so the address is recognised as the text
  // goes in.
  SendMessageW(rich, EM_AUTOURLDETECT, AURL_ENABLEURL, 0);
  SetWindowTextW(rich, u"A read-only rich edit control with a link: https://example.com/help and plain text that wraps.");
  HWND multi = add(u"Edit", u"Multi-line edit\r\nsecond line\r\nthird line", WS_BORDER | ES_MULTILINE | WS_VSCROLL, 260, 220, 240, 70, 20);
  (void)multi;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // With TTF_IDISHWND the uId field is read as a window handle, here the check box, and not as a
  // number chosen by the caller.
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = top;
  ti.uId = reinterpret_cast<UINT_PTR>(check);
  ti.lpszText = const_cast<LPWSTR>(u"Resize videos with ultra high quality (slower)");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(u"Quality"));
  // Shows the tip at once, since no mouse rests over the check box while the program runs.
  SendMessageW(tip, TTM_POPUP, 0, 0);
  // An edit field hides its selection while it lacks the focus, so the focus is needed for the
  // selected word to show.
  SetFocus(edit);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  // The tip is a window of its own and gets its own file. It is saved only if the first picture
  // was written, and the one printed line stands for both.
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/controls.png").c_str()) &&
            zr::ui::SaveWindowImage(tip, (folder + "/controls_tooltip.png").c_str());
  std::printf("%s %s/controls.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(tip);
  DestroyWindow(top);
  return ok;
}

// A 24-bit strip of n w x h images: coloured squares on light grey (the toolbar's mask colour).
HBITMAP demoStrip(int n, int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = n * w;
  // A negative height makes row 0 the top row, so the loop below can address rows from the top
  // down.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // bits is meaningful only when the section was created, so the check must come before the pixels
  // are written.
  if (!bm) return nullptr;
  const COLORREF colours[] = {RGB(200, 60, 40), RGB(40, 140, 60), RGB(40, 90, 200), RGB(220, 170, 30)};
  // Bitmap rows are padded to a multiple of 4 bytes. One image 17 pixels wide needs 51 bytes, and
  // (51 + 3) & ~3 gives 52.
  int stride = (n * w * 3 + 3) & ~3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < n * w; ++x) {
      int cx = x % w;
      // Leaves a margin of 2 pixels round each image: with w = 16 the coloured columns are 2 to
      // 13.
      bool inside = cx > 1 && cx < w - 2 && y > 1 && y < h - 2;
      // x / w is the image's number, and after four images the colours repeat. The grey must equal
      // the mask colour passed to ImageList_AddMasked, or the margins would stay visible.
      COLORREF c = inside ? colours[(x / w) % 4] : RGB(192, 192, 192);
      BYTE* p = static_cast<BYTE*>(bits) + y * stride + x * 3;
      // 24-bit bitmaps store blue first, then green, then red.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return bm;
}

// The common controls together: toolbar, tabs with a tree, a report list and a status bar.
bool saveCommonControlsDemo(const std::string& folder) {
  InitCommonControls();
  HWND top = CreateWindowExW(0, u"ZrPlain", u"Common controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(40), Px(40),
                             Px(640), Px(400), nullptr, nullptr, nullptr, nullptr);
  HBITMAP strip = demoStrip(4, Px(16), Px(16));
  HIMAGELIST small = ImageList_Create(Px(16), Px(16), ILC_COLOR24 | ILC_MASK, 4, 0);
  // Cuts the strip into images of the list's width and makes the grey pixels transparent. The
  // strip remains the caller's and is deleted at the end.
  ImageList_AddMasked(small, strip, RGB(192, 192, 192));

  HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 0, 0, top,
                            nullptr, nullptr, nullptr);
  // Without this style a BTNS_DROPDOWN button shows no separate arrow.
  SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  SendMessageW(tb, TB_SETIMAGELIST, 0, LPARAM(small));
  // The first number is the image and the second the command. The last button has state 0, without
  // TBSTATE_ENABLED, so it is drawn disabled. The 5 in the message below must match the length of
  // this array.
  TBBUTTON buttons[] = {{0, 1, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1},
                        {1, 2, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 0, -1},
                        {0, 0, 0, BTNS_SEP, {}, 0, -1},
                        {2, 3, TBSTATE_ENABLED, BTNS_DROPDOWN, {}, 0, -1},
                        {3, 4, 0, BTNS_BUTTON, {}, 0, -1}};
  SendMessageW(tb, TB_ADDBUTTONSW, 5, LPARAM(buttons));
  SendMessageW(tb, TB_AUTOSIZE, 0, 0);
  RECT tr;
  GetWindowRect(tb, &tr);
  // The toolbar was created with size 0 and gets its height from TB_AUTOSIZE, so it is measured
  // only now. Taking the difference of the screen coordinates makes the window's position drop
  // out.
  int y0 = tr.bottom - tr.top + Px(2);

  // The height Px(320) - y0 keeps the lower edge at Px(320) however tall the toolbar is. The
  // report list uses the same formula, so both end on one line.
  HWND tab = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE, Px(4), y0, Px(200), Px(320) - y0, top,
                             nullptr, nullptr, nullptr);
  const char16_t* pages[] = {u"DVD Contents", u"DVD Features"};
  for (int i = 0; i < 2; ++i) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(pages[i]);
    SendMessageW(tab, TCM_INSERTITEMW, i, LPARAM(&it));
  }
  RECT area{0, 0, Px(200), Px(320) - y0};
  // Shrinks the tab control's outer rectangle to the area below its tabs. The tree is a child of
  // the tab control, so the result serves directly as the tree's position.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&area));
  HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, nullptr,
                              WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES |
                                  TVS_SHOWSELALWAYS,
                              area.left, area.top, area.right - area.left, area.bottom - area.top, tab, nullptr, nullptr,
                              nullptr);
  // Returns the handle of the new item so that it can be the parent of later ones. TVI_LAST keeps
  // the order of the calls. The cast drops const because the structure is also used for reading
  // text back.
  auto insert = [&](HTREEITEM parent, const char16_t* text) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&ins)));
  };
  HTREEITEM root = insert(TVI_ROOT, u"Disc");
  HTREEITEM t1 = insert(root, u"Title 1 (1:42:10)");
  for (const char16_t* c : {u"Chapter 1", u"Chapter 2", u"Chapter 3"}) insert(t1, c);
  HTREEITEM t2 = insert(root, u"Title 2 (0:03:05)");
  insert(t2, u"Chapter 1");
  // Expanding comes after the children have been added, since an item without children has nothing
  // to expand.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(root));
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(t1));
  TreeView_SetCheckState(tree, t1, TRUE);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(t1));

  HWND lv =
      CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                      Px(210), y0, Px(420), Px(320) - y0, top, nullptr, nullptr, nullptr);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
  // A list view without LVS_SHAREIMAGELISTS destroys its image list along with itself. The
  // duplicate leaves small to the toolbar and to the ImageList_Destroy below, so nothing is freed
  // twice.
  SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(ImageList_Duplicate(small)));
  const char16_t* titles[] = {u"Source", u"Target", u"Status", u"Time Left"};
  const int widths[] = {130, 120, 80, 70};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = c == 3 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = Px(widths[c]);
    col.pszText = const_cast<LPWSTR>(titles[c]);
    SendMessageW(lv, LVM_INSERTCOLUMNW, c, LPARAM(&col));
  }
  HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
  HDITEMW hd{};
  hd.mask = HDI_FORMAT;
  // The format is replaced as a whole, so HDF_STRING has to be given again beside the sort arrow
  // to keep the column's text. The item index is 0, the "Source" column.
  hd.fmt = HDF_STRING | HDF_SORTUP;
  SendMessageW(header, HDM_SETITEMW, 0, LPARAM(&hd));
  const char16_t* rows[][4] = {{u"holiday.mp4", u"holiday.avi", u"Done", u"0:00"},
                               {u"concert.mkv", u"concert.wmv", u"42%", u"3:10"},
                               {u"lecture.avi", u"lecture.mp4", u"Waiting", u""},
                               {u"clip.mov", u"clip.3gp", u"Waiting", u""}};
  // A row must exist before its other cells can be set. LVM_INSERTITEMW fills column 0, and
  // LVM_SETITEMTEXTW then fills columns 1 to 3 of row r.
  for (int r = 0; r < 4; ++r) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = r;
    it.iImage = r;
    it.pszText = const_cast<LPWSTR>(rows[r][0]);
    SendMessageW(lv, LVM_INSERTITEMW, 0, LPARAM(&it));
    for (int c = 1; c < 4; ++c) {
      LVITEMW sub{};
      sub.iSubItem = c;
      sub.pszText = const_cast<LPWSTR>(rows[r][c]);
      SendMessageW(lv, LVM_SETITEMTEXTW, r, LPARAM(&sub));
    }
  }
  // The check boxes exist because LVS_EX_CHECKBOXES was set on the list above; the state set here
  // is drawn through them.
  ListView_SetCheckState(lv, 0, TRUE);
  ListView_SetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(lv);

  HWND sb = CreateWindowExW(0, STATUSCLASSNAMEW, u"Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, top,
                            nullptr, nullptr, nullptr);
  RECT cr;
  GetClientRect(top, &cr);
  // The numbers are the right edges of the parts, not widths. In a client area 620 wide at 96 dpi
  // the first part ends at 370, and -1 stretches the second to the right edge.
  int parts[] = {int(cr.right) - Px(250), -1};
  SendMessageW(sb, SB_SETPARTS, 2, LPARAM(parts));
  // The leading tab is not printed; it centres the text in its part.
  SendMessageW(sb, SB_SETTEXTW, 1, LPARAM(u"\tConverting 2 of 4"));

  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/commoncontrols.png").c_str());
  std::printf("%s %s/commoncontrols.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(top);
  // The toolbar uses this list without owning it, so it is destroyed after the window.
  ImageList_Destroy(small);
  DeleteObject(strip);
  return ok;
}

// ---- the property frame with a settings page ----

const DLGITEMTEMPLATE kDemoPageItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 9, .cx = 60, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "&Quality:"},
    {.style = WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, .x = 70, .y = 7, .cx = 60, .cy = 12, .id = 100,
     .windowClass = "Edit", .title = "85"},
    {.style = WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, .x = 7, .y = 26, .cx = 120, .cy = 10, .id = 101,
     .windowClass = "Button", .title = "&Index the file"}};
// The count of 3 is written out and must follow the item array. No position is given because
// DemoPage::Move places the page after it has been created.
const DLGTEMPLATE kDemoPage = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 3, .cx = 200, .cy = 60,
                               .pointsize = 8, .typeface = "MS Sans Serif", .items = kDemoPageItems};

// A property page that shows kDemoPage and holds no settings. It lives on the heap, counts its
// references and deletes itself on the last Release; the private destructor keeps other code from
// deleting it. Activate must come before Show, Move and Deactivate, which work on the window it
// creates.
class DemoPage final : public IPropertyPage {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The out pointer is cleared when the interface is unknown, as COM callers expect, and no
    // reference is added in that case.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyPage)) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
    if (site_) site_->Release();
    site_ = site;
    if (site_) site_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Activate(HWND parent, LPCRECT r, BOOL) override {
    // The dialog procedure answers FALSE to everything, so the controls behave by default. A
    // failed creation leaves hwnd_ null and is reported as E_FAIL.
    hwnd_ = CreateDialogIndirectParamW(nullptr, &kDemoPage, parent,
                                       [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    return hwnd_ ? Move(r) : E_FAIL;
  }
  STDMETHODIMP Deactivate() override {
    DestroyWindow(hwnd_);
    // Cleared so that no call works on the destroyed window; a later Activate creates a new one.
    hwnd_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    const char16_t title[] = u"Settings";
    // The caller frees the title with CoTaskMemFree, so it must come from CoTaskMemAlloc and
    // cannot point at the local array. The 9 characters copied next are the 8 letters and the
    // closing zero.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof title));
    std::copy(title, title + 9, info->pszTitle);
    info->size = SIZE{Px(300), Px(120)};
    info->pszDocString = info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
  }
  STDMETHODIMP SetObjects(ULONG, IUnknown**) override { return S_OK; }
  STDMETHODIMP Show(UINT cmd) override { return ShowWindow(hwnd_, int(cmd)), S_OK; }
  STDMETHODIMP Move(LPCRECT r) override {
    MoveWindow(hwnd_, r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE);
    return S_OK;
  }
  // S_FALSE reports that nothing has changed, which agrees with Apply having nothing to store.
  STDMETHODIMP IsPageDirty() override { return S_FALSE; }
  STDMETHODIMP Apply() override { return S_OK; }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

 private:
  ~DemoPage() {
    if (site_) site_->Release();
  }
  // Starts at 1 for the code that creates the page. DemoPageFactory::CreateInstance drops that
  // reference again.
  ULONG refs_ = 1;
  IPropertyPageSite* site_ = nullptr;
  HWND hwnd_ = nullptr;
};

// Creates a DemoPage for each request. The factory is a static object in savePropertyFrame, so its
// reference counts are constants and it is not deleted through them.
class DemoPageFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = this, S_OK; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    auto* p = new DemoPage;
    // On success the count goes from 1 to 2 and the Release below brings it back to 1, the
    // caller's reference. If the interface is refused, the same Release frees the page, so both
    // ways need no further clean-up.
    HRESULT hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// These two carry the folder into frameDriverProc and the result out of it, since the posted
// message brings neither.
std::string g_frameFolder;
bool g_frameSaved = false;
// Takes the picture of the property frame from inside its modal loop. savePropertyFrame posts
// WM_USER to the owner window, and the message is handled here while DoModal is running and the
// frame is open.
LRESULT CALLBACK frameDriverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_USER) return DefWindowProcW(h, m, w, l);
  HWND frame = GetWindow(h, GW_ENABLEDPOPUP);
  if (!frame) return 0;
  // The frame may still have paint messages waiting, so they are handled before the picture is
  // taken.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  g_frameSaved = zr::ui::SaveWindowImage(frame, (g_frameFolder + "/propertyframe.png").c_str());
  // Acts like a press on Cancel and ends the modal loop, so that DoModal returns to
  // savePropertyFrame.
  SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

bool savePropertyFrame(const std::string& folder) {
  const CLSID page = {0x5d1c7a10, 0x4e2b, 0x4c8a, {0x9f, 0x31, 0x6a, 0x0e, 0x2b, 0x7d, 0x44, 0x01}};
  static DemoPageFactory factory;
  DWORD cookie = 0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Makes the page's class known inside this process, so the frame can create it by its class id
  // without an entry in the registry. It must happen before the frame creates its pages.
  CoRegisterClassObject(page, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = frameDriverProc;
  wc.lpszClassName = u"ZrFrameDriver";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"ZrFrameDriver", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(40), Px(40), Px(200),
                               Px(100), nullptr, nullptr, nullptr, nullptr);
  g_frameFolder = folder;
  auto* frame = new zr::ui::PropertyFrame();
  // The page needs an object to work on, and the frame itself stands in for one;
  // DemoPage::SetObjects accepts it without using it.
  IUnknown* object = frame;
  frame->SetTitle(u"Encoder Properties");
  frame->AddPage(object, page);
  // The message is posted and not sent: it waits in the queue until the loop in DoModal picks it
  // up. Sent, it would be handled here, before there is a frame to photograph.
  PostMessageW(owner, WM_USER, 0, 0);
  frame->DoModal(zr::ui::PropertyFrame::DefaultTemplate(), owner);
  // The pages are let go before the frame's own reference, and both before the class is revoked.
  frame->ReleasePages();
  frame->Release();
  DestroyWindow(owner);
  CoRevokeClassObject(cookie);
  std::printf("%s %s/propertyframe.png\n", g_frameSaved ? "wrote" : "could not write", folder.c_str());
  return g_frameSaved;
}

// Frames of child and popup windows: borders, captions, edges and the windows' own scroll bars.
bool framesDemo(const std::string& folder) {
  HWND host = CreateWindowExW(0, u"ZrPlain", u"Frames", WS_POPUP | WS_VISIBLE, Px(40), Px(40), Px(430), Px(250),
                              nullptr, nullptr, nullptr, nullptr);
  struct {
    const char16_t* title;
    DWORD style, exStyle;
    int x, y;
  } const frames[] = {
      {u"Caption", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 10, 10},
      {u"Sizing, edge", WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_CLIENTEDGE, 220, 10},
      {u"Border", WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, 10, 130},
      {u"Static edge", WS_VSCROLL, WS_EX_STATICEDGE, 220, 130},
  };
  for (const auto& f : frames) {
    // These windows use "ZrDemo", so demoProc fills what the borders and scroll bars leave of the
    // client area and the picture shows where the frame ends.
    HWND w = CreateWindowExW(f.exStyle, u"ZrDemo", f.title, WS_CHILD | WS_VISIBLE | f.style, Px(f.x), Px(f.y), Px(200),
                             Px(110), host, nullptr, nullptr, nullptr);
    // The page of 25 in a range of 0 to 99 makes the thumb a quarter of its track. The values are
    // set only where the style has a bar, since SetScrollInfo can make one appear on a window
    // without it.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 25, 30, 0};
    if (f.style & WS_VSCROLL) SetScrollInfo(w, SB_VERT, &si, TRUE);
    if (f.style & WS_HSCROLL) SetScrollInfo(w, SB_HORZ, &si, TRUE);
  }
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  bool ok = zr::ui::SaveWindowImage(host, (folder + "/frames.png").c_str());
  std::printf("%s %s/frames.png\n", ok ? "wrote" : "could not write", folder.c_str());
  DestroyWindow(host);
  return ok;
}

}  // namespace

// Exit codes: 2 for wrong arguments, 1 if the window layer does not start or a picture fails, 0 if
// everything was written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // The window layer must be up before the first class is registered, and Shutdown comes after the
  // last window has been destroyed.
  if (!zr::ui::Initialize()) return 1;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = demoProc;
  // A system colour number may stand in for a brush handle. One is added because colour 0 would
  // otherwise look like no brush at all.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
  wc.lpszClassName = u"ZrDemo";
  RegisterClassW(&wc);
  // Hosts that draw nothing of their own.
  wc.lpfnWndProc = DefWindowProcW;
  // With the default procedure the background brush is all these windows paint, so it gives the
  // area behind the controls its colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
  wc.lpszClassName = u"ZrPlain";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"ZrDemo", u"Window layer demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(40), Px(40),
                             Px(320), Px(220), nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"ZrDemo", u"Child window", WS_CHILD | WS_VISIBLE, Px(20), Px(56), Px(180), Px(84), top, nullptr,
                  nullptr, nullptr);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  std::string folder = argv[1];
  bool ok = zr::ui::SaveWindowImage(top, (folder + "/demo.png").c_str());
  std::printf("%s %s/demo.png\n", ok ? "wrote" : "could not write", folder.c_str());
  // The call stands before ok so that it always runs. Written as ok && saveDialog(folder), one
  // failed picture would skip the ones after it. The lines below keep the same order.
  ok = saveDialog(folder) && ok;
  DestroyWindow(top);
  ok = gdiDemo(folder) && ok;
  ok = controlsDemo(folder) && ok;
  ok = saveCommonControlsDemo(folder) && ok;
  ok = drawingScreens(folder) && ok;
  ok = savePropertyFrame(folder) && ok;
  ok = framesDemo(folder) && ok;
  HWND player = CreateWindowExW(0, u"ZrPlain", u"Video window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(40), Px(40),
                                Px(300), Px(200), nullptr, nullptr, nullptr, nullptr);
  // The player window is the parent of the video window and stays main's to destroy;
  // ShowVideoWindowPicture removes just its own child.
  ok = ShowVideoWindowPicture(player, folder) && ok;
  DestroyWindow(player);
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
