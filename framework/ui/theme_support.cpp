/*
 * Binds the visual-styles functions at run time and offers wrappers that give a fallback result
 * when a function is missing, so callers need no check of their own. A static object detects the
 * common controls' version and fills the table of addresses at start-up, then empties it at exit.
 * The wrappers find their function by its position in the name list, so names, slots and index
 * constants must stay in step. The bitmap helpers at the end don't use the table; they work pixel
 * by pixel on memory copies with a key colour for transparency.
 */
#include "ui/theme_support.h"

#include <commctrl.h>
#include <win32/dllversion.h>

#include <algorithm>

namespace {

// The visual-styles functions in the order they are bound.
const char* const kThemeNames[] = {
    "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeText", "GetThemeBackgroundContentRect",
    "GetThemeBackgroundExtent", "GetThemePartSize", "GetThemeTextExtent", "GetThemeTextMetrics",
    "GetThemeBackgroundRegion", "HitTestThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "IsThemePartDefined",
    "IsThemeBackgroundPartiallyTransparent", "GetThemeColor", "GetThemeMetric", "GetThemeString", "GetThemeBool",
    "GetThemeInt", "GetThemeEnumValue", "GetThemePosition", "GetThemeFont", "GetThemeRect", "GetThemeMargins",
    "GetThemeIntList", "GetThemePropertyOrigin", "SetWindowTheme", "GetThemeFilename", "GetThemeSysColor",
    "GetThemeSysColorBrush", "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont", "GetThemeSysString",
    "GetThemeSysInt", "IsThemeActive", "IsAppThemed", "GetWindowTheme", "EnableThemeDialogTexture",
    "IsThemeDialogTextureEnabled", "GetThemeAppProperties", "SetThemeAppProperties", "GetCurrentThemeName",
    "GetThemeDocumentationProperty", "DrawThemeParentBackground", "EnableTheming"};
constexpr int kThemeCount = int(sizeof kThemeNames / sizeof kThemeNames[0]);
// Stops the build when a name is added or removed, but not when names are reordered; the index
// constants below must then be adjusted by hand.
static_assert(kThemeCount == 47);
// Positions in kThemeNames of the functions that have a wrapper here: entry 11, for example, is
// "DrawThemeEdge".
enum { kOpen = 0, kClose = 1, kBackground = 2, kText = 3, kEdge = 11, kActive = 36, kAppThemed = 37 };

// Parallel to kThemeNames. An entry is null before binding, after unbinding, and when the library
// doesn't export that name.
FARPROC g_themeSlots[kThemeCount] = {};
FARPROC g_trackMouseEvent = nullptr;
HMODULE g_hThemeLib = nullptr;
HMODULE g_hUserLib = nullptr;
bool g_bCommonControls6 = false;

// The compiler can't check the cast, so Fn must match the real signature of the function at that
// index. An unbound slot comes back as a null pointer.
template <class Fn>
Fn Slot(int index) {
  return reinterpret_cast<Fn>(g_themeSlots[index]);
}

// Binds at start-up and unbinds at exit.
const struct ThemeLibraryBinding {
  // Runs during static initialisation. A wrapper called earlier, from another static object, finds
  // null slots and returns its fallback.
  ThemeLibraryBinding() {
    DetectCommonControls6();
    BindThemeLibrary();
  }
  ~ThemeLibraryBinding() { UnbindThemeLibrary(); }
} g_themeLibraryBinding;

// The colour the device stores for key: written over pixel (0, 0) and read back.
COLORREF MapKeyColor(HDC dc, COLORREF key) {
  // A surface with fewer colours may store the key as a near one, and comparing pixels with the
  // original value would then find no match. Pixel (0, 0) belongs to the picture, so its colour is
  // put back.
  COLORREF saved = GetPixel(dc, 0, 0);
  SetPixelV(dc, 0, 0, key);
  COLORREF mapped = GetPixel(dc, 0, 0);
  SetPixelV(dc, 0, 0, saved);
  return mapped;
}

// Brightness in whole numbers: the factors add up to 256, so a grey of value v weighs v * 256,
// from 0 for black to 65280 for white.
int Weight(COLORREF c) { return 77 * GetRValue(c) + 153 * GetGValue(c) + 26 * GetBValue(c); }

}  // namespace

void DetectCommonControls6() {
  // The major version sits in the high word. Version 5.0 is assumed when the library, its
  // DllGetVersion or the call fails.
  DWORD version = MAKELONG(0, 5);
  if (HMODULE comctl = LoadLibraryA("COMCTL32.DLL")) {
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(comctl, "DllGetVersion"));
    DLLVERSIONINFO info{};
    // The size must be set before the call, because DllGetVersion uses it to tell which structure
    // it was given; 20 bytes are the five DWORDs of the basic one.
    info.cbSize = 20;
    if (getVersion && SUCCEEDED(getVersion(&info))) version = info.dwMajorVersion * 65536 + info.dwMinorVersion;
    FreeLibrary(comctl);
  }
  // The limit is the highest possible 5.x value, 5 * 65536 + 65535 = 393215. Version 6.0 gives
  // 393216 and passes, 5.82 gives 327762 and doesn't.
  g_bCommonControls6 = version > MAKELONG(65535, 5);
}

bool IsCommonControls6() { return g_bCommonControls6; }

// Can be called repeatedly: a library already loaded is kept, and one that failed to load is tried
// again. The result is true even if a library is missing, so use the Is...Bound functions to learn
// what is available.
bool BindThemeLibrary() {
  if (g_hThemeLib && g_hUserLib) return true;
  InitCommonControls();
  if (!g_hThemeLib) {
    g_hThemeLib = LoadLibraryA("UXTHEME.DLL");
    if (g_hThemeLib)
      for (int i = 0; i < kThemeCount; ++i) g_themeSlots[i] = GetProcAddress(g_hThemeLib, kThemeNames[i]);
  }
  if (!g_hUserLib) {
    g_hUserLib = LoadLibraryA("USER32.DLL");
    if (g_hUserLib) g_trackMouseEvent = GetProcAddress(g_hUserLib, "TrackMouseEvent");
  }
  return true;
}

bool UnbindThemeLibrary() {
  if (!g_hThemeLib && !g_hUserLib) return true;
  // The addresses are cleared before the libraries are released, so no wrapper can call into an
  // unloaded one. Afterwards the wrappers give their fallbacks, and BindThemeLibrary can fill the
  // table again.
  std::fill(std::begin(g_themeSlots), std::end(g_themeSlots), nullptr);
  g_trackMouseEvent = nullptr;
  if (g_hThemeLib) FreeLibrary(g_hThemeLib);
  if (g_hUserLib) FreeLibrary(g_hUserLib);
  g_hThemeLib = g_hUserLib = nullptr;
  return true;
}

int GetThemeFunctionCount() { return kThemeCount; }
const char* GetThemeFunctionName(int index) { return index >= 0 && index < kThemeCount ? kThemeNames[index] : nullptr; }
bool IsThemeFunctionBound(int index) { return index >= 0 && index < kThemeCount && g_themeSlots[index]; }
bool IsTrackMouseEventBound() { return g_trackMouseEvent != nullptr; }

// A null handle is also what the real function returns when there is no matching theme, so callers
// handle both cases alike.
HTHEME OpenThemeDataSafe(HWND hwnd, LPCWSTR classList) {
  auto fn = Slot<HTHEME (*)(HWND, LPCWSTR)>(kOpen);
  return fn ? fn(hwnd, classList) : nullptr;
}

// Without the function the result is E_FAIL, as in the drawing wrappers below, so a caller can
// test it with FAILED and draw the classic way.
HRESULT CloseThemeDataSafe(HTHEME theme) {
  auto fn = Slot<HRESULT (*)(HTHEME)>(kClose);
  return fn ? fn(theme) : E_FAIL;
}

HRESULT DrawThemeBackgroundSafe(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) {
  auto fn = Slot<HRESULT (*)(HTHEME, HDC, int, int, LPCRECT, LPCRECT)>(kBackground);
  return fn ? fn(theme, dc, part, state, rect, clip) : E_FAIL;
}

HRESULT DrawThemeTextSafe(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags,
                          DWORD flags2, const RECT* rect) {
  auto fn = Slot<HRESULT (*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT)>(kText);
  return fn ? fn(theme, dc, part, state, text, length, flags, flags2, rect) : E_FAIL;
}

HRESULT DrawThemeEdgeSafe(HTHEME theme, HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags,
                          RECT* contentRect) {
  auto fn = Slot<HRESULT (*)(HTHEME, HDC, int, int, LPCRECT, UINT, UINT, LPRECT)>(kEdge);
  return fn ? fn(theme, dc, part, state, rect, edge, flags, contentRect) : E_FAIL;
}

BOOL IsThemeActiveSafe() {
  auto fn = Slot<BOOL (*)()>(kActive);
  // Needs version 6 of the common controls as well as the bound function; IsAppThemedSafe asks for
  // the function alone.
  return g_bCommonControls6 && fn ? fn() : FALSE;
}

BOOL IsAppThemedSafe() {
  auto fn = Slot<BOOL (*)()>(kAppThemed);
  return fn ? fn() : FALSE;
}

// Each channel stops at its limit and doesn't wrap: 250 + 32 gives 255, and a negative amount
// darkens down to 0.
COLORREF BrightenColor(COLORREF color, int amount) {
  auto add = [amount](int v) { return BYTE(std::clamp(v + amount, 0, 255)); };
  return RGB(add(GetRValue(color)), add(GetGValue(color)), add(GetBValue(color)));
}

// The picture is put together on a copy of the destination, so pixels in the key colour leave the
// background as it was, and the result reaches dest in a single copy.
void DrawTransparentBitmap(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, COLORREF key,
                           BOOL bleach) {
  HDC destCopy = CreateCompatibleDC(dest), sourceCopy = CreateCompatibleDC(dest);
  HBITMAP destBitmap = CreateCompatibleBitmap(dest, width, height);
  HBITMAP sourceBitmap = CreateCompatibleBitmap(dest, width, height);
  HGDIOBJ oldDest = SelectObject(destCopy, destBitmap), oldSource = SelectObject(sourceCopy, sourceBitmap);
  BitBlt(destCopy, 0, 0, width, height, dest, x, y, SRCCOPY);
  BitBlt(sourceCopy, 0, 0, width, height, source, sx, sy, SRCCOPY);
  COLORREF mapped = MapKeyColor(sourceCopy, key);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      COLORREF c = GetPixel(sourceCopy, col, row);
      if (c == mapped) continue;
      if (bleach) {
        int w = Weight(c);
        // The limits are 253 * 256 and 100 * 256: greys above 253 turn black and greys below 100
        // turn white. The brightening that follows makes that black (32, 32, 32), leaves white at
        // 255 and lifts a grey of 150 to 182.
        if (w > 64768)
          c = RGB(0, 0, 0);
        else if (w < 25600)
          c = RGB(255, 255, 255);
        c = BrightenColor(c, 32);
      }
      SetPixelV(destCopy, col, row, c);
    }
  BitBlt(dest, x, y, width, height, destCopy, 0, 0, SRCCOPY);
  // A bitmap can't be deleted while it is selected into a DC, so the old ones go back first.
  SelectObject(destCopy, oldDest);
  SelectObject(sourceCopy, oldSource);
  DeleteObject(destBitmap);
  DeleteObject(sourceBitmap);
  DeleteDC(destCopy);
  DeleteDC(sourceCopy);
}

// Reduces the picture to a mask and paints its dark parts in the face colour. Light pixels and
// those in the key colour leave the destination unchanged.
void DrawDisabledBitmap(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, COLORREF key,
                        COLORREF face) {
  HDC work = CreateCompatibleDC(dest), sourceCopy = CreateCompatibleDC(dest), mono = CreateCompatibleDC(dest);
  HBITMAP workBitmap = CreateCompatibleBitmap(dest, width, height);
  HBITMAP sourceBitmap = CreateCompatibleBitmap(dest, width, height);
  HBITMAP monoBitmap = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ oldWork = SelectObject(work, workBitmap), oldSource = SelectObject(sourceCopy, sourceBitmap),
          oldMono = SelectObject(mono, monoBitmap);
  BitBlt(sourceCopy, 0, 0, width, height, source, sx, sy, SRCCOPY);
  COLORREF mapped = MapKeyColor(sourceCopy, key);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      COLORREF c = GetPixel(sourceCopy, col, row);
      if (c == mapped)
        SetPixelV(work, col, row, RGB(255, 255, 255));
      else if (c != RGB(0, 0, 0))
        SetPixelV(work, col, row, Weight(c) < 46081 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
  // Colour to mask: the work's background colour (white) becomes 1, everything else 0.
  HGDIOBJ oldMonoBrush = SelectObject(mono, GetStockObject(BLACK_BRUSH));
  SetBkColor(work, RGB(255, 255, 255));
  BitBlt(mono, 0, 0, width, height, work, 0, 0, SRCCOPY);
  SelectObject(mono, oldMonoBrush);

  HBRUSH faceBrush = CreateSolidBrush(face);
  HGDIOBJ oldBrush = SelectObject(dest, faceBrush);
  // When a one-bit bitmap is copied to a colour DC, its 0 bits take the text colour and its 1 bits
  // the background colour. Dark pixels thus arrive as white, which lets the brush through, and
  // light ones as black, which keeps the destination.
  COLORREF oldText = SetTextColor(dest, RGB(255, 255, 255));
  COLORREF oldBack = SetBkColor(dest, RGB(0, 0, 0));
  // The brush where the mask is black, the destination where it is white.
  BitBlt(dest, x, y, width, height, mono, 0, 0, 0xE20746);
  // The caller's DC gets its brush and colours back, and the face brush must be out of the DC
  // before it is deleted.
  SelectObject(dest, oldBrush);
  SetTextColor(dest, oldText);
  SetBkColor(dest, oldBack);
  DeleteObject(faceBrush);
  SelectObject(work, oldWork);
  SelectObject(sourceCopy, oldSource);
  SelectObject(mono, oldMono);
  DeleteObject(workBitmap);
  DeleteObject(sourceBitmap);
  DeleteObject(monoBitmap);
  DeleteDC(work);
  DeleteDC(sourceCopy);
  DeleteDC(mono);
}
