// GDI objects and the drawing functions of DCs.
#include <QFontDatabase>
#include <QFontMetrics>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include "gdi_internal.h"
#include "win32/errors.h"
#include "win32/text.h"
#include <cstring>

using namespace zr::ui;

namespace zr::ui {

// Turns pens, brushes and fonts into their Qt counterparts and draws with them on device contexts.
// A call resolves its handle with DcOf, reads the objects and colours kept in the DC, and hands a
// drawing lambda to the DC's Paint; SetPixel and GetPixel go to the target image directly instead.
// SelectObject and SelectDefaults store a handle together with its object, and drawing uses the
// stored object. MoveToEx and LineTo share the DC's current position. Stock objects and system
// colour brushes are built on first use and then shared by all DCs.
QPen GdiPen::ToQPen() const {
  if (style == PS_NULL) return QPen(Qt::NoPen);
  QPen p(color);
  p.setWidth(width <= 1 ? 0 : width);  // width 0: a cosmetic one-pixel pen
  // A geometric pen must keep a real width of at least 1, so this undoes the cosmetic 0 set above.
  // Caps and joins are set for this type alone.
  if (extended && (extStyle & PS_TYPE_MASK) == PS_GEOMETRIC) {
    p.setWidth(std::max(1, width));
    switch (extStyle & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: p.setCapStyle(Qt::SquareCap); break;
      case PS_ENDCAP_FLAT: p.setCapStyle(Qt::FlatCap); break;
      default: p.setCapStyle(Qt::RoundCap); break;
    }
    switch (extStyle & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: p.setJoinStyle(Qt::BevelJoin); break;
      case PS_JOIN_MITER: p.setJoinStyle(Qt::MiterJoin); break;
      default: p.setJoinStyle(Qt::RoundJoin); break;
    }
  }
  // PS_SOLID and PS_INSIDEFRAME both land in the default case and draw as solid lines. PS_NULL has
  // already returned at the top.
  switch (style) {
    case PS_DASH: p.setStyle(Qt::DashLine); break;
    case PS_DOT: p.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  return p;
}

// A memory DC draws on its selected bitmap, other DCs on their surface; null means there is
// nothing to draw on, and callers must check for it. For a DIB section whose memory is not shared,
// the call decodes the pixels again, so changes to the image that were not stored are lost at the
// next call.
QImage* DeviceContext::Target() {
  if (kind != kMemory) return surface ? (wholeWindow ? &surface->frame : &surface->image) : nullptr;
  return bitmapObject ? bitmapObject->Pixels() : nullptr;
}

// The returned shared pointer keeps the DC alive for the length of the caller's work, even if its
// handle is removed meanwhile. Callers need not set an error for a bad handle, as it is set here.
std::shared_ptr<DeviceContext> DcOf(HDC hdc) {
  auto dc = win32::HandleGet<DeviceContext>(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Adding 36, half of 72, rounds to the nearest pixel: 8 points at 96 dpi give (768 + 36) / 72 =
// 11. The floor of 1 keeps tiny sizes from becoming 0, which Qt does not accept as a pixel size.
int PixelsOfPoints(int points) { return std::max(1, (points * ScreenDpi() + 36) / 72); }

QFont DefaultFont() {
  QFont f(QString::fromUtf16(kDialogFace));
  f.setPixelSize(PixelsOfPoints(8));
  f.setStyleStrategy(ScreenDpi() > 96 ? QFont::PreferAntialias : QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);  // whole-pixel advances, as GDI measures
  return f;
}

// A null buffer asks for the size needed; a buffer that is too small gets 0 and is left untouched.
// A hollow brush reports BS_NULL whatever its style field holds.
int GdiBrush::Describe(int cb, void* pv) {
  if (!pv) return int(sizeof(LOGBRUSH));
  if (cb < int(sizeof(LOGBRUSH))) return 0;
  LOGBRUSH lb{UINT(hollow ? BS_NULL : style), RGB(color.red(), color.green(), color.blue()), ULONG_PTR(hatch)};
  std::memcpy(pv, &lb, sizeof lb);
  return int(sizeof lb);
}

int GdiPen::Describe(int cb, void* pv) {
  COLORREF c = RGB(color.red(), color.green(), color.blue());
  if (extended) {
    if (!pv) return int(sizeof(EXTLOGPEN));
    if (cb < int(sizeof(EXTLOGPEN))) return 0;
    EXTLOGPEN e{};
    // The type, cap and join bits sit in extStyle and the dash style in style, so the two are
    // joined here into the single word that callers expect.
    e.elpPenStyle = extStyle | DWORD(style);
    e.elpWidth = DWORD(width);
    e.elpBrushStyle = BS_SOLID;
    e.elpColor = c;
    std::memcpy(pv, &e, sizeof e);
    return int(sizeof e);
  }
  if (!pv) return int(sizeof(LOGPEN));
  if (cb < int(sizeof(LOGPEN))) return 0;
  // LOGPEN keeps its width in a POINT of which just x counts, so y is 0.
  LOGPEN lp{UINT(style), POINT{width, 0}, c};
  std::memcpy(pv, &lp, sizeof lp);
  return int(sizeof lp);
}

QBrush DeviceContext::BrushFor(const GdiBrush& b) const {
  QColor c = b.color;
  // The colour is looked up at painting time, so the one shared DC_BRUSH object shows a different
  // colour in each DC.
  if (b.dcColor) c = ToQColor(dcBrushColor);
  switch (b.style) {
    case BS_HATCHED: {
      static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // A hatch index outside 0 to 5 would read past the table, so it falls back to a solid fill.
      return QBrush(c, b.hatch >= 0 && b.hatch < 6 ? kHatches[b.hatch] : Qt::SolidPattern);
    }
    case BS_PATTERN: {
      if (!b.monoPattern) return QBrush(b.pattern);
      // A monochrome pattern takes the text colour for its 0 bits, the background for its 1 bits.
      QImage colored = b.pattern.copy();
      // The colours belong to the DC, so the recolouring works on a copy and leaves the shared
      // brush as it was. The loop reads pixels as QRgb, which requires a 32-bit pattern image; a
      // grey value of 128 or more counts as a 1 bit.
      QRgb fore = ToQColor(textColor).rgb(), back = ToQColor(bkColor).rgb();
      for (int y = 0; y < colored.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(colored.scanLine(y));
        for (int x = 0; x < colored.width(); ++x) row[x] = qGray(row[x]) >= 128 ? back : fore;
      }
      return QBrush(colored);
    }
    default:
      return QBrush(c);
  }
}

}  // namespace zr::ui

namespace {

template <class T>
HGDIOBJ makeStock(std::shared_ptr<T> o) {
  // The flag has to be set before the move, which leaves o empty.
  o->stock = true;
  return win32::HandleNew<HGDIOBJ>(std::move(o));
}

HGDIOBJ stockBrush(QColor c, bool hollow = false, bool dcColor = false) {
  auto b = std::make_shared<GdiBrush>();
  b->color = c;
  b->hollow = hollow;
  b->style = hollow ? BS_NULL : BS_SOLID;
  b->dcColor = dcColor;
  return makeStock(b);
}

HGDIOBJ stockPen(int style, QColor c, bool dcColor = false) {
  auto p = std::make_shared<GdiPen>();
  p->style = style;
  p->color = c;
  p->dcColor = dcColor;
  return makeStock(p);
}

HGDIOBJ stockFont(const char16_t* face, int height, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  // Copying stops one short of LF_FACESIZE, so the zero from the initialiser remains as the
  // terminator however long the face name is.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  auto font = std::make_shared<GdiFont>();
  font->logFont = lf;
  font->font = FontOfLogFont(lf);
  return makeStock(font);
}

struct Stock {
  // Indexed by the GDI stock constants, the highest being DC_PEN at 19. A slot that the
  // constructor does not fill, such as DEFAULT_PALETTE, stays null and GetStockObject returns it
  // as null.
  std::array<HGDIOBJ, 20> objects{};
  HGDIOBJ oneByOne = nullptr;  // the bitmap of a new memory DC
  Stock() {
    objects[WHITE_BRUSH] = stockBrush(Qt::white);
    objects[LTGRAY_BRUSH] = stockBrush(QColor(192, 192, 192));
    objects[GRAY_BRUSH] = stockBrush(QColor(128, 128, 128));
    objects[DKGRAY_BRUSH] = stockBrush(QColor(64, 64, 64));
    objects[BLACK_BRUSH] = stockBrush(Qt::black);
    objects[NULL_BRUSH] = stockBrush(Qt::black, true);
    objects[WHITE_PEN] = stockPen(PS_SOLID, Qt::white);
    objects[BLACK_PEN] = stockPen(PS_SOLID, Qt::black);
    objects[NULL_PEN] = stockPen(PS_NULL, Qt::black);
    auto font = std::make_shared<GdiFont>();
    font->font = DefaultFont();
    font->logFont = LogFontOfDefault();
    objects[DEFAULT_GUI_FONT] = makeStock(font);
    // These names share one handle, so comparing the handles of SYSTEM_FONT and DEFAULT_GUI_FONT
    // finds them equal. The source slot must be filled before it is copied.
    objects[SYSTEM_FONT] = objects[DEFAULT_GUI_FONT];
    objects[ANSI_VAR_FONT] = objects[DEFAULT_GUI_FONT];
    objects[DEVICE_DEFAULT_FONT] = objects[DEFAULT_GUI_FONT];
    // By GDI convention a negative height gives the character height rather than the cell height.
    objects[OEM_FIXED_FONT] = stockFont(u"DejaVu Sans Mono", -12, false);
    objects[ANSI_FIXED_FONT] = objects[OEM_FIXED_FONT];
    objects[SYSTEM_FIXED_FONT] = objects[OEM_FIXED_FONT];
    objects[DC_BRUSH] = stockBrush(Qt::white, false, true);
    objects[DC_PEN] = stockPen(PS_SOLID, Qt::black, true);
    auto bm = std::make_shared<GdiBitmap>();
    bm->image = QImage(1, 1, QImage::Format_RGB32);
    bm->image.fill(Qt::black);
    oneByOne = makeStock(bm);
  }
};

Stock& stock() {
  // The language runs this initialiser once, on the first call, even with several threads. The
  // Stock constructor must therefore not call stock() itself, directly or through a helper.
  static Stock* s = new Stock;  // stock objects live as long as the process
  return *s;
}

constexpr int kSysColors = 31;
// The position in the table is the COLOR_ constant: entry 5, COLOR_WINDOW, is white. Adding an
// entry means raising kSysColors, which also bounds the index checks and the small handle values
// in BrushOfHandle.
const COLORREF kSysColorTable[kSysColors] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};

std::shared_ptr<GdiBrush> brushOf(HBRUSH h) { return BrushOfHandle(h); }

QRect rectOf(int l, int t, int r, int b) { return RectOf(l, t, r, b); }

}  // namespace

namespace zr::ui {

std::shared_ptr<GdiBrush> BrushOfHandle(HBRUSH h) {
  // Windows lets callers pass a colour index plus one in place of a brush. COLOR_WINDOW + 1
  // arrives as 6 and becomes GetSysColorBrush(5), the white brush. Values from 1 to 31 are thus
  // taken as colours and cannot serve as real brush handles here.
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v >= 1 && v <= uintptr_t(kSysColors)) h = GetSysColorBrush(int(v - 1));
  return win32::HandleGet<GdiBrush>(h);
}

}  // namespace zr::ui

namespace zr::ui {

// The handle and the object of each kind are set as a pair and must stay in step: the handle is
// what SelectObject later returns, the object is what drawing uses.
void SelectDefaults(DeviceContext& dc) {
  Stock& s = stock();
  dc.pen = static_cast<HPEN>(s.objects[BLACK_PEN]);
  dc.penObject = win32::HandleGet<GdiPen>(dc.pen);
  dc.brush = static_cast<HBRUSH>(s.objects[WHITE_BRUSH]);
  dc.brushObject = win32::HandleGet<GdiBrush>(dc.brush);
  dc.font = static_cast<HFONT>(s.objects[DEFAULT_GUI_FONT]);
  dc.fontObject = win32::HandleGet<GdiFont>(dc.font);
  // The kind must be set before this function is called, or a new memory DC would have no bitmap
  // and Target would return null.
  if (dc.kind == DeviceContext::kMemory) {
    dc.bitmap = static_cast<HBITMAP>(s.oneByOne);
    dc.bitmapObject = win32::HandleGet<GdiBitmap>(dc.bitmap);
  }
}

}  // namespace zr::ui

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DeviceContext>();
  dc->kind = DeviceContext::kMemory;
  SelectDefaults(*dc);
  return win32::HandleNew<HDC>(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  auto dc = DcOf(hdc);
  // DCs of other kinds are refused here. Removing the handle drops the table's reference, and the
  // DC itself goes once nobody else holds it.
  if (!dc || dc->kind != DeviceContext::kMemory) return FALSE;
  return win32::HandleRemove(win32::HandleValue(hdc)) ? TRUE : FALSE;
}


HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object >= int(stock().objects.size())) return nullptr;
  return stock().objects[size_t(object)];
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<GdiBrush>();
  b->color = ToQColor(color);
  return win32::HandleNew<HBRUSH>(std::move(b));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<GdiPen>();
  p->style = style;
  // Widths below 1 are stored as 1, which ToQPen then turns into Qt's cosmetic width 0. A
  // requested width of 0 therefore draws one pixel wide.
  p->width = width < 1 ? 1 : width;
  p->color = ToQColor(color);
  return win32::HandleNew<HPEN>(std::move(p));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  stock();
  if (!hdc || !object) return nullptr;
  auto dc = DcOf(hdc);
  if (!dc) return nullptr;
  // The object's run-time type decides which slot of the DC it replaces. The DC keeps a shared
  // pointer, so a selected object outlives the removal of its handle, and the old handle goes back
  // to the caller for restoring later.
  auto o = win32::HandleGet<win32::GdiObject>(object);
  if (auto b = std::dynamic_pointer_cast<GdiBrush>(o)) {
    HGDIOBJ old = dc->brush;
    dc->brush = static_cast<HBRUSH>(object);
    dc->brushObject = b;
    return old;
  }
  if (auto p = std::dynamic_pointer_cast<GdiPen>(o)) {
    HGDIOBJ old = dc->pen;
    dc->pen = static_cast<HPEN>(object);
    dc->penObject = p;
    return old;
  }
  if (auto f = std::dynamic_pointer_cast<GdiFont>(o)) {
    HGDIOBJ old = dc->font;
    dc->font = static_cast<HFONT>(object);
    dc->fontObject = f;
    return old;
  }
  // A region has no previous handle to return; the result is the integer from SelectClipRgn, cast
  // to the return type.
  if (std::dynamic_pointer_cast<GdiRegion>(o)) return HGDIOBJ(intptr_t(SelectClipRgn(hdc, static_cast<HRGN>(object))));
  // BitmapOf is used rather than another cast because it also wraps DIB section handles, which are
  // not GdiBitmap objects.
  if (auto bm = BitmapOf(object)) {
    if (dc->kind != DeviceContext::kMemory) return nullptr;  // only memory DCs hold bitmaps
    HGDIOBJ old = dc->bitmap;
    dc->bitmap = static_cast<HBITMAP>(object);
    dc->bitmapObject = bm;
    return old;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// An index out of range gives 0, which a caller cannot tell from black.
DWORD GetSysColor(int index) { return index >= 0 && index < kSysColors ? kSysColorTable[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  // The brushes are made once, so repeated calls for an index return the same handle and callers
  // have nothing to free.
  static std::array<HGDIOBJ, kSysColors>* brushes = [] {
    auto* a = new std::array<HGDIOBJ, kSysColors>;  // lives as long as the process
    for (int i = 0; i < kSysColors; ++i) (*a)[size_t(i)] = stockBrush(ToQColor(kSysColorTable[i]));
    return a;
  }();
  return index >= 0 && index < kSysColors ? static_cast<HBRUSH>((*brushes)[size_t(index)]) : nullptr;
}

// Expands to a setter that returns the old value and a getter, both giving `bad` for an invalid
// DC. That value must be one the attribute cannot hold; CLR_INVALID has bits above the 24 of a
// colour.
#define DC_ATTRIBUTE(Set, Get, Type, field, bad)  \
  Type Set(HDC hdc, Type value) {                 \
    auto dc = DcOf(hdc);                          \
    if (!dc) return bad;                          \
    Type old = dc->field;                         \
    dc->field = value;                            \
    return old;                                   \
  }                                               \
  Type Get(HDC hdc) {                             \
    auto dc = DcOf(hdc);                          \
    return dc ? dc->field : bad;                  \
  }
DC_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
DC_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
#undef DC_ATTRIBUTE

int SetBkMode(HDC hdc, int mode) {
  auto dc = DcOf(hdc);
  // Zero is neither TRANSPARENT nor OPAQUE, so it signals failure without ambiguity; the mode
  // stays unchanged then.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  auto dc = DcOf(hdc);
  return dc ? dc->bkMode : 0;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = DcOf(hdc);
  auto b = brushOf(brush);
  if (!dc || !rect || !b) return 0;
  // With nothing to fill, the call still counts as a success. A rectangle with swapped edges is
  // treated as empty here, whereas Rectangle puts its edges in order.
  if (b->hollow || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  return dc->Paint([&](QPainter& p) {
    QRect r = rectOf(rect->left, rect->top, rect->right, rect->bottom);
    // A Qt hatch brush paints its lines and leaves the gaps alone, so in OPAQUE mode the
    // background has to go down first.
    if (b->style == BS_HATCHED && dc->bkMode == OPAQUE) p.fillRect(r, ToQColor(dc->bkColor));
    p.fillRect(r, dc->BrushFor(*b));
  }) ? 1 : 0;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = POINT{dc->position.x(), dc->position.y()};
  dc->position = QPoint(x, y);
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  QPoint from = dc->position, to(x, y);
  // The position moves before any test, so the next line starts at the right place even if this
  // one has no length, uses a null pen or fails to paint.
  dc->position = to;
  if (from == to || !dc->penObject || dc->penObject->style == PS_NULL) return TRUE;
  // The last point is not drawn: stop one step short along the longer axis.
  int dx = to.x() - from.x(), dy = to.y() - from.y();
  // From (0,0) to (10,4) there are 10 steps; nine tenths of the way is (9, 3.6), which rounds to
  // (9,4). Equal points have already returned, so steps is at least 1 and the division is defined.
  int steps = std::max(std::abs(dx), std::abs(dy));
  QPointF last(from.x() + double(dx) * (steps - 1) / steps, from.y() + double(dy) * (steps - 1) / steps);
  QPoint end(int(std::lround(last.x())), int(std::lround(last.y())));
  QPen pen = dc->PenFor(*dc->penObject);
  return dc->Paint([&](QPainter& p) {
    if (!dc->MixPensAndBrushes(p)) return;
    p.setPen(pen);
    // A line of a single step ends where it began: (0,0) to (1,0) gives an end of (0,0), and one
    // point is drawn.
    if (end == from)
      p.drawPoint(from);
    else
      p.drawLine(from, end);
  }) ? TRUE : FALSE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // Narrower than two pixels in either direction draws nothing, yet reports success.
  if (right - left < 2 || bottom - top < 2) return TRUE;
  bool outline = dc->penObject && dc->penObject->style != PS_NULL;
  return dc->Paint([&](QPainter& p) {
    if (!dc->MixPensAndBrushes(p)) return;
    QRect all = rectOf(left, top, right, bottom);
    if (dc->brushObject && !dc->brushObject->hollow) {
      // The fill stays one pixel inside the outline on every side, so it does not show through
      // gaps in a dashed border.
      QRect inside = outline ? all.adjusted(1, 1, -1, -1) : all;
      if (dc->brushObject->style == BS_HATCHED && dc->bkMode == OPAQUE) p.fillRect(inside, ToQColor(dc->bkColor));
      p.fillRect(inside, dc->BrushFor(*dc->brushObject));
    }
    if (outline) {
      p.setPen(dc->PenFor(*dc->penObject));
      p.setBrush(Qt::NoBrush);
      // Qt's drawRect with a one-pixel pen covers one column and row more than the rectangle's
      // size. For left 0 and right 10 the width passed is 9, which paints columns 0 to 9 and
      // leaves column 10 out, as GDI does.
      p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
  }) ? TRUE : FALSE;
}

namespace {

// The device pixel of a logical point inside the DC's target and clip, or false.
bool devicePixel(DeviceContext& dc, int x, int y, QPoint* at) {
  QImage* t = dc.Target();
  if (!t || t->isNull()) return false;
  // The clip and the image bounds are both tested in device coordinates, so the DC's origin is
  // added first.
  QPoint p = QPoint(x, y) + dc.origin;
  if (!t->rect().contains(p) || (dc.clipped && !dc.clip.contains(p))) return false;
  *at = p;
  return true;
}

}  // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = DcOf(hdc);
  QPoint at;
  if (!dc || !devicePixel(*dc, x, y, &at)) return CLR_INVALID;
  // This writes to the image without going through Paint, so Drawn must follow to tell the DC that
  // its pixels changed.
  dc->Target()->setPixel(at, ToQColor(color).rgb());
  dc->Drawn();
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = DcOf(hdc);
  QPoint at;
  if (!dc || !devicePixel(*dc, x, y, &at)) return CLR_INVALID;
  // CLR_INVALID is returned above for points outside the target or the clip, so it stays distinct
  // from real pixel colours.
  return ToColorRef(dc->Target()->pixel(at));
}
