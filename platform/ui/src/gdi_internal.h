// GDI objects and device contexts over QImage and QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

#include "win32/gdi.h"
#include "win32/handles.h"

namespace zr::ui {

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF ToColorRef(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

class GdiStockable : public win32::GdiObject {
 public:
  bool stock = false;
  bool OnDelete() override { return !stock; }
};

class GdiBrush final : public GdiStockable {
 public:
  QColor color;
  bool hollow = false;
  int style = BS_SOLID;  // BS_SOLID, BS_NULL, BS_HATCHED or BS_PATTERN
  int hatch = 0;
  QImage pattern;  // BS_PATTERN: the bitmap's pixels (monochrome ones take text and background colours)
  bool monoPattern = false;
  bool dcColor = false;  // DC_BRUSH: SetDCBrushColor's colour
  int Describe(int cb, void* pv) override;
};

class GdiPen final : public GdiStockable {
 public:
  int style = PS_SOLID;
  int width = 1;
  QColor color;
  DWORD extStyle = 0;  // ExtCreatePen: type, end cap and join bits
  bool extended = false;
  bool dcColor = false;  // DC_PEN: SetDCPenColor's colour
  QPen ToQPen() const;
  int Describe(int cb, void* pv) override;
};

class GdiFont final : public GdiStockable {
 public:
  QFont font;
  LOGFONTW logFont{};
  int Describe(int cb, void* pv) override;
};

class GdiBitmap final : public GdiStockable {
 public:
  QImage image;
  bool monochrome = false;  // CreateBitmap with 1 bit per pixel
  // A DIB section: the pixels live in its bits; image shares them (32-bit top-down) or mirrors
  // them between Pixels() and Store().
  std::optional<win32::DibView> dib;
  std::vector<BYTE> dibInfo;  // the section's header and colours, as a BITMAPINFO
  bool shared = false;
  // The pixels to draw on or read (a DIB section's bits are read in first).
  QImage* Pixels();
  // Writes what was drawn back to a DIB section's bits.
  void Store();
  int Describe(int cb, void* pv) override;
};

// The bitmap of a handle: a device bitmap, or a DIB section seen through a new GdiBitmap.
std::shared_ptr<GdiBitmap> BitmapOf(HGDIOBJ h);

class GdiRegion final : public win32::GdiObject {
 public:
  QRegion region;
};
std::shared_ptr<GdiRegion> RegionOf(HRGN h);
HRGN NewRegion(QRegion r);
int RegionKind(const QRegion& r);

// An icon or cursor: colour pixels with alpha (transparent where the mask was set), and the
// two bitmaps it was made from, for GetIconInfo.
class GdiIcon final : public win32::GdiObject {
 public:
  bool isIcon = true;
  QPoint hotspot;
  QImage image;  // ARGB32 premultiplied
  QImage mask;   // 1-bit AND mask as RGB32 (white: keep the target), same size as image
  QImage color;  // RGB32 colour (null for a monochrome icon, whose mask holds both halves)
  bool OnClose() override { return false; }
};
std::shared_ptr<GdiIcon> IconOf(HICON h);
HICON NewIcon(std::shared_ptr<GdiIcon> icon);
// The shared icon of a system icon's number (IDI_*), null for another number (gdi_sysicons.cpp).
HICON SystemIconOf(WORD id);

// DIB scanlines to and from images, in scanline order (a bottom-up DIB's first scanline is its
// bottom row: callers flip). ImageFromDib reads `rows` scanlines (-1: all) of a header of 1, 4, 8,
// 16, 24 or 32 bits (BI_RGB or BI_BITFIELDS) with its colours after it into an RGB32 image (the
// fourth byte of 32-bit pixels is kept); a null image for a header it cannot read.
QImage ImageFromDib(const BITMAPINFO* info, const void* bits, int rows = -1);
// Bytes of one scanline and of the whole DIB of a header (0 when unreadable or too large).
size_t DibStride(const BITMAPINFOHEADER& h);
size_t DibBytes(const BITMAPINFOHEADER& h);
// Writes the image's rows as scanlines of the header's format (width from the header); table holds
// its colours for palette formats and its masks for BI_BITFIELDS.
bool ImageToDib(const QImage& rows, const BITMAPINFOHEADER& h, const BYTE* table, size_t tableBytes, void* bits);

// Images in the file formats LoadImage reads (outside input: every size is checked). Null for
// data that is not a readable image.
HBITMAP BitmapFromFileData(const BYTE* data, size_t size, bool dibSection);
HICON IconFromFileData(const BYTE* data, size_t size, int width, int height, bool cursor);
// A bitmap resource's data: a packed DIB (header, colours, pixels), or a whole .bmp file.
HBITMAP BitmapFromResourceData(const BYTE* data, size_t size, bool dibSection);

// Drops a destroyed window's shape (SetWindowRgn).
void ForgetWindowShape(HWND hwnd);
// Masks the window's widget by its shape (user-interface thread; nothing without a shape).
void ApplyWindowShape(HWND hwnd);

// Whether fonts can be measured and drawn (the layer is started: Qt's font database needs its
// application object). Measuring and text functions fail with ERROR_NOT_READY before.
bool FontsAvailable();

// A font's QFont from a LOGFONTW.
QFont FontOfLogFont(const LOGFONTW& lf);
// The description of a font made from a QFont (pixel size, weight, italic, face).
LOGFONTW LogFontOf(const QFont& font);
LOGFONTW LogFontOfDefault();

// A window's client-area pixels, shared by its DCs and its widget.
struct Surface {
  QImage image;
  // A window with a non-client area: the whole window's picture (the client area inside it at
  // clientAt is drawn from image), and whether the frame awaits WM_NCPAINT. Null otherwise.
  QImage frame;
  QPoint clientAt;
  bool frameDirty = false;
};

// A DC: where it draws (a window's surface or a selected bitmap), the selected objects, the
// origin and the clip. Attributes grow here as more of GDI is built.
class DeviceContext final : public win32::GdiObject {
 public:
  enum Kind { kWindow, kMemory, kScreen };
  Kind kind = kMemory;
  HWND hwnd = nullptr;
  bool fromBeginPaint = false;
  std::shared_ptr<Surface> surface;  // kWindow
  bool wholeWindow = false;          // GetWindowDC: draws on the surface's frame picture
  HBITMAP bitmap = nullptr;          // kMemory: the selected bitmap
  std::shared_ptr<GdiBitmap> bitmapObject;
  HPEN pen = nullptr;
  std::shared_ptr<GdiPen> penObject;
  HBRUSH brush = nullptr;
  std::shared_ptr<GdiBrush> brushObject;
  HFONT font = nullptr;
  std::shared_ptr<GdiFont> fontObject;
  QPoint origin;  // device position of logical (0, 0)
  bool clipped = false;
  QRegion clip;  // in device coordinates, when clipped
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  QPoint position;  // MoveToEx/LineTo, logical
  QPoint windowOrg;  // logical point at the viewport origin; origin = viewport - windowOrg
  UINT textAlign = 0;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  QPoint brushOrg;  // device
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  // The painted area (BeginPaint's update area) and the application's clip, device units; the
  // clip above is their intersection.
  std::optional<QRegion> systemClip;
  std::optional<QRegion> appClip;
  struct Saved;
  std::vector<std::shared_ptr<Saved>> saved;  // SaveDC
  // Sets clip and clipped from the painted area and the application's clip.
  void UpdateClip();
  // Sets the painter's mixing for pens and brushes (SetROP2); false when nothing is to be drawn.
  bool MixPensAndBrushes(QPainter& p) const;
  // The brush as Qt paints it on this DC (hatch background, pattern colours, origin).
  QBrush BrushFor(const GdiBrush& b) const;
  QPen PenFor(const GdiPen& p) const;

  // DCs are freed by ReleaseDC, EndPaint or DeleteDC.
  bool OnDelete() override { return false; }
  QImage* Target();
  // Runs f with a painter set to the DC's origin and clip; false when there is nothing to draw on.
  template <class F>
  bool Paint(F&& f) {
    QImage* t = Target();
    if (!t || t->isNull()) return false;
    if (clipped && clip.isEmpty()) return true;
    {
      QPainter p(t);
      if (clipped) p.setClipRegion(clip);
      p.translate(origin);
      p.setBrushOrigin(brushOrg - origin);
      f(p);
    }
    Drawn();
    return true;
  }
  // Tells the window's widget that its pixels changed.
  void Drawn();
};

std::shared_ptr<DeviceContext> DcOf(HDC hdc);
// Combines src (the rectangle's size; null when the operation takes no source) into the DC's
// logical rectangle with a raster operation (BitBlt's codes), within its target and clip.
bool TransferRop(DeviceContext& dc, const QRect& target, const QImage* src, DWORD rop);
// The brush of a handle, including the COLOR_x + 1 values a class or FillRect may give.
std::shared_ptr<GdiBrush> BrushOfHandle(HBRUSH h);
// A GDI rectangle (right and bottom excluded) as a QRect.
inline QRect RectOf(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }
// A new window DC (hwnd null: the screen DC).
HDC NewWindowDC(HWND hwnd, std::shared_ptr<Surface> surface);
void SelectDefaults(DeviceContext& dc);
// The family drawn for the other system's dialog faces (MS Shell Dlg, Tahoma, Segoe UI...): its
// average character width keeps dialog units, and so dialog templates, at their intended size.
inline constexpr char16_t kDialogFace[] = u"DejaVu Sans Condensed";
// Pixels of a font size in points on the screen.
int PixelsOfPoints(int points);
// The default user-interface font (8 points of the dialog family; smoothed above 96 dots per
// inch, where there are pixels enough).
QFont DefaultFont();
// The screen's dots per inch: 96 at 100%, 192 at 200% (monitors.cpp).
int ScreenDpi();

}  // namespace zr::ui
