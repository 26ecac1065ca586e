// GDI objects and device contexts over QImage and QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>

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
};

class GdiPen final : public GdiStockable {
 public:
  int style = PS_SOLID;
  int width = 1;
  QColor color;
  QPen ToQPen() const;
};

class GdiFont final : public GdiStockable {
 public:
  QFont font;
};

class GdiBitmap final : public GdiStockable {
 public:
  QImage image;
};

// A window's client-area pixels, shared by its DCs and its widget.
struct Surface {
  QImage image;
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
      f(p);
    }
    Drawn();
    return true;
  }
  // Tells the window's widget that its pixels changed.
  void Drawn();
};

std::shared_ptr<DeviceContext> DcOf(HDC hdc);
// A new window DC (hwnd null: the screen DC).
HDC NewWindowDC(HWND hwnd, std::shared_ptr<Surface> surface);
void SelectDefaults(DeviceContext& dc);
// The default user-interface font.
QFont DefaultFont();

}  // namespace zr::ui
