// DrawState: an icon, bitmap, text or callback drawing shown normal, disabled (embossed), in one
// colour or dithered.
#include <cstring>
#include <string>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace {

// An item drawn on a scratch 32-bit bitmap of the item's size.
class StateScratch {
 public:
  StateScratch(int w, int h) {
    BITMAPINFO info{};
    // The negative height makes the rows run from top to bottom, as Pixels expects. At 32 bits a
    // pixel the rows need no padding.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    // A null old_ tells the destructor that nothing was selected.
    old_ = bm_ ? SelectObject(dc_, bm_) : nullptr;
    w_ = w;
    h_ = h;
  }
  ~StateScratch() {
    // The bitmap must be out of the DC before it is deleted, as GDI does not delete a selected
    // bitmap.
    if (old_) SelectObject(dc_, old_);
    if (bm_) DeleteObject(bm_);
    DeleteDC(dc_);
  }
  // To be checked before Pixels, since bits_ has no memory behind it when the bitmap could not be
  // made.
  bool ok() const { return bm_ != nullptr; }
  HDC dc() const { return dc_; }
  void Fill(COLORREF c) {
    RECT r{0, 0, w_, h_};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // The QImage only wraps the bitmap's memory, so copy() is needed for the result to outlive this
  // object.
  QImage Pixels() const { return QImage(reinterpret_cast<const uchar*>(bits_), w_, h_, QImage::Format_RGB32).copy(); }

 private:
  HDC dc_ = nullptr;
  HBITMAP bm_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
  int w_ = 0, h_ = 0;
};

// One drawing request, passed unchanged to each pass. The kind decides how data is read: an icon
// or bitmap handle, or a value for proc. For text without a proc, text holds the characters
// instead. The target supplies the font.
struct StateItem {
  UINT kind;
  HDC target;
  DRAWSTATEPROC proc;
  LPARAM data;
  WPARAM wData;
  std::u16string text;
  UINT textFlags;
};

// Draws the item at (0, 0) of dc, cx x cy.
bool drawStateItem(const StateItem& item, HDC dc, int cx, int cy) {
  switch (item.kind) {
    case DST_ICON:
      return DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(item.data), cx, cy, 0, nullptr, DI_NORMAL);
    case DST_BITMAP: {
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(src, reinterpret_cast<HBITMAP>(item.data));
      // SelectObject returns null if data is not a usable bitmap, and then the copy is skipped and
      // the item fails.
      bool ok = old && BitBlt(dc, 0, 0, cx, cy, src, 0, 0, SRCCOPY);
      if (old) SelectObject(src, old);
      DeleteDC(src);
      return ok;
    }
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      if (item.proc) return item.proc(dc, item.data, item.wData, cx, cy);
      RECT r{0, 0, cx, cy};
      // A scratch DC starts with the default font, so the target's font is selected to give the
      // text the right shape and size.
      SelectObject(dc, GetCurrentObject(item.target, OBJ_FONT));
      // Empty text counts as drawn even if DrawTextW returns 0 for it.
      return DrawTextW(dc, item.text.c_str(), int(item.text.size()), &r, item.textFlags) != 0 || item.text.empty();
    }
    // A callback item succeeds only if there is a proc and it returns nonzero.
    default:
      return item.proc && item.proc(dc, item.data, item.wData, cx, cy);
  }
}

// How much of each pixel the item covers (0..255): drawn over black and over white, a covered
// pixel comes out the same. Text is drawn white on black and covers by its brightness.
QImage stateCoverage(const StateItem& item, int cx, int cy) {
  QImage cover(cx, cy, QImage::Format_Grayscale8);
  cover.fill(0);
  StateScratch onBlack(cx, cy), onWhite(cx, cy);
  if (!onBlack.ok() || !onWhite.ok()) return QImage();
  bool text = item.kind == DST_TEXT || item.kind == DST_PREFIXTEXT;
  onBlack.Fill(RGB(0, 0, 0));
  onWhite.Fill(RGB(255, 255, 255));
  if (text) {
    // White on black makes each pixel's brightness its coverage, so smoothed edges keep their
    // partial values.
    SetBkMode(onBlack.dc(), TRANSPARENT);
    SetTextColor(onBlack.dc(), RGB(255, 255, 255));
  }
  drawStateItem(item, onBlack.dc(), cx, cy);
  if (!text) drawStateItem(item, onWhite.dc(), cx, cy);
  QImage b = onBlack.Pixels(), w = onWhite.Pixels();
  for (int y = 0; y < cy; ++y) {
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    const auto* pw = reinterpret_cast<const QRgb*>(w.constScanLine(y));
    uchar* out = cover.scanLine(y);
    for (int x = 0; x < cx; ++x) {
      if (text) {
        out[x] = uchar(qGray(pb[x]));
      } else if (item.kind == DST_BITMAP) {
        // For bitmaps, white is the background and any other colour belongs to the shape. The mask
        // drops the top byte, which holds no colour.
        out[x] = (pb[x] & 0xFFFFFF) == 0xFFFFFF ? 0 : 255;
      } else {
        // An untouched pixel is 0 on black and 255 on white: spread 255, coverage 0. An opaque red
        // one is equal on both: spread 0, coverage 255. A half-covered black one gives 0 and 127,
        // so 128. The largest channel difference decides.
        int spread = std::max({qRed(pw[x]) - qRed(pb[x]), qGreen(pw[x]) - qGreen(pb[x]), qBlue(pw[x]) - qBlue(pb[x])});
        out[x] = uchar(255 - std::clamp(spread, 0, 255));
      }
    }
  }
  return cover;
}

// The shape filled with one colour, as an image with alpha.
QImage stateShape(const QImage& cover, QColor colour) {
  // The format is not premultiplied: each pixel holds the full colour, with the coverage as its
  // alpha.
  QImage out(cover.size(), QImage::Format_ARGB32);
  for (int y = 0; y < cover.height(); ++y) {
    const uchar* in = cover.constScanLine(y);
    auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < cover.width(); ++x) px[x] = qRgba(colour.red(), colour.green(), colour.blue(), in[x]);
  }
  return out;
}

BOOL drawStateOf(HDC hdc, HBRUSH fore, const StateItem& item, int x, int y, int cx, int cy, UINT flags) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  // The item's own size when none is given.
  if (cx <= 0 || cy <= 0) {
    SIZE own{0, 0};
    if (item.kind == DST_ICON) {
      auto icon = IconOf(reinterpret_cast<HICON>(item.data));
      if (icon) own = SIZE{icon->image.width(), icon->image.height()};
    } else if (item.kind == DST_BITMAP) {
      auto bm = BitmapOf(reinterpret_cast<HGDIOBJ>(item.data));
      if (bm) own = SIZE{bm->Pixels()->width(), bm->Pixels()->height()};
    } else if (item.kind == DST_TEXT || item.kind == DST_PREFIXTEXT) {
      RECT r{0, 0, 0, 0};
      DrawTextW(hdc, item.text.c_str(), int(item.text.size()), &r, item.textFlags | DT_CALCRECT);
      own = SIZE{r.right, r.bottom};
    }
    // Width and height are filled in separately, so a caller may give just one. A callback item
    // has no size of its own, so a missing one is refused below.
    if (cx <= 0) cx = own.cx;
    if (cy <= 0) cy = own.cy;
  }
  // The upper limit bounds the scratch bitmaps: 4096 x 4096 at 4 bytes is 64 MB each, and a state
  // drawing makes two.
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UINT state = flags & (DSS_UNION | DSS_DISABLED | DSS_MONO);
  if (state == DSS_NORMAL) {
    // Straight onto the target, in its own colours.
    POINT old;
    // Moving the origin makes the item's (0, 0) land on (x, y). The old origin is put back even if
    // the drawing fails.
    OffsetViewportOrgEx(hdc, x, y, &old);
    BOOL ok = drawStateItem(item, hdc, cx, cy) ? TRUE : FALSE;
    SetViewportOrgEx(hdc, old.x, old.y, nullptr);
    return ok;
  }
  QImage cover = stateCoverage(item, cx, cy);
  if (cover.isNull()) return FALSE;
  // Used for DSS_MONO only: the brush's colour, or the DC's text colour when fore is not a valid
  // brush.
  QColor mono = ToQColor(dc->textColor);
  if (auto b = BrushOfHandle(fore)) mono = b->color;
  return dc->Paint([&](QPainter& p) {
    QPoint at(x, y);
    // If several states are set, disabled wins over mono, and mono over union. The highlight goes
    // down first, one pixel right and down, so that the shadow on top leaves just its lower right
    // edge showing.
    if (state & DSS_DISABLED) {
      p.drawImage(at + QPoint(1, 1), stateShape(cover, ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT))));
      p.drawImage(at, stateShape(cover, ToQColor(GetSysColor(COLOR_BTNSHADOW))));
    } else if (state & DSS_MONO) {
      p.drawImage(at, stateShape(cover, mono));
    } else {
      // DSS_UNION: the item's shape, every other pixel in the selection colour.
      QImage dither = stateShape(cover, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
      // Clears the pixels where x + y is odd: (0, 0) stays, (1, 0) and (0, 1) become transparent
      // and let the target show through.
      for (int yy = 0; yy < dither.height(); ++yy) {
        auto* px = reinterpret_cast<QRgb*>(dither.scanLine(yy));
        for (int xx = 0; xx < dither.width(); ++xx)
          if ((xx + yy) % 2) px[xx] = 0;
      }
      p.drawImage(at, dither);
    }
  }) ? TRUE : FALSE;
}

}  // namespace

BOOL DrawStateW(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags) {
  UINT kind = flags & 0x000F;
  // The low four bits can hold kinds beyond the last known one, and those are refused. A complex
  // item is nothing but its callback, so it needs one.
  if (kind > DST_BITMAP || (kind == DST_COMPLEX && !proc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StateItem item{kind, hdc, proc, data, wData, {}, DT_SINGLELINE | DT_NOCLIP};
  if (kind == DST_TEXT || kind == DST_PREFIXTEXT) {
    // Plain text shows an ampersand as it is; prefix text treats it as the mark for an underlined
    // letter.
    if (kind == DST_TEXT) item.textFlags |= DT_NOPREFIX;
    if (flags & DSS_HIDEPREFIX) item.textFlags |= DT_HIDEPREFIX;
    if (flags & DSS_PREFIXONLY) item.textFlags |= DT_PREFIXONLY;
    if (!proc) {
      const auto* text = reinterpret_cast<const char16_t*>(data);
      if (!text) return FALSE;
      // A zero wData means the text ends at its terminator; otherwise it is the length in UTF-16
      // units.
      size_t n = wData ? size_t(wData) : std::char_traits<char16_t>::length(text);
      item.text.assign(text, n);
    }
  }
  return drawStateOf(hdc, fore, item, x, y, cx, cy, flags);
}

BOOL DrawStateA(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags) {
  UINT kind = flags & 0x000F;
  if ((kind == DST_TEXT || kind == DST_PREFIXTEXT) && !proc) {
    const char* text = reinterpret_cast<const char*>(data);
    if (!text) return FALSE;
    int n = wData ? int(wData) : int(std::strlen(text));
    std::u16string w = QString::fromLocal8Bit(text, n).toStdU16String();
    // The length passed on is that of the converted text, which can differ from the byte count.
    // The string w lives until the call returns. Empty text passes 0, so DrawStateW measures it
    // and finds the terminator at once.
    return DrawStateW(hdc, fore, nullptr, reinterpret_cast<LPARAM>(w.c_str()), WPARAM(w.size()), x, y, cx, cy, flags);
  }
  return DrawStateW(hdc, fore, proc, data, wData, x, y, cx, cy, flags);
}
