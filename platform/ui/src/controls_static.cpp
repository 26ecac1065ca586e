// "Static": text, frames and rectangles, pictures (SS_BITMAP, SS_ICON) and owner-drawn statics.
#include <QStyleOption>

#include "controls.h"

namespace zr::ui::controls {

namespace {

// Shows text, a picture, or a plain shape, chosen by the type bits of the window style, or leaves
// the drawing to the parent. Handle stores the picture and its type through SetImage, which may
// also resize the window, and Paint reads both back. Paint takes the parent's colours first and
// then draws by kind, with PaintText serving the kinds that have no case of their own. Mouse and
// enable notifications go to the parent only under SS_NOTIFY.
class StaticControl final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // The kinds are numbers within the masked field and not separate bits, so they must be compared
  // whole.
  DWORD Kind() const { return Style() & SS_TYPEMASK; }
  HANDLE SetImage(UINT type, HANDLE image);
  void PaintText(QPainter& p, const QRect& client, const CtlColors& colors);

  // This class does not destroy the handle; SetImage hands the previous one back to the sender.
  HANDLE image_ = nullptr;
  // Tells how image_ must be read; STM_GETIMAGE answers 0 when asked for a different type.
  UINT imageType_ = IMAGE_BITMAP;
};

HANDLE StaticControl::SetImage(UINT type, HANDLE image) {
  HANDLE old = image_;
  image_ = image;
  imageType_ = type;
  // A picture static without SS_REALSIZECONTROL takes the picture's size.
  QImage img = ImageOfHandle(image, type);
  // SS_CENTERIMAGE keeps the window's size as well, since the picture is centred within it. A null
  // image leaves the size alone.
  if (!img.isNull() && !(Style() & (SS_REALSIZECONTROL | SS_CENTERIMAGE)))
    SetWindowPos(hwnd(), nullptr, 0, 0, img.width(), img.height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate();
  return old;
}

LRESULT StaticControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST:
      // HTTRANSPARENT passes the mouse on to the window beneath in the same thread, so a label
      // without SS_NOTIFY does not block clicks.
      return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (Style() & SS_NOTIFY) Command(STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style() & SS_NOTIFY) Command(STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (Style() & SS_NOTIFY) Command(wParam ? STN_ENABLE : STN_DISABLE);
      return Control::Handle(msg, wParam, lParam);
    case STM_SETIMAGE:
      // An unknown type is refused before SetImage, so the stored picture survives.
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON && wParam != IMAGE_CURSOR) return 0;
      return reinterpret_cast<LRESULT>(SetImage(UINT(wParam), reinterpret_cast<HANDLE>(lParam)));
    case STM_GETIMAGE:
      return wParam == imageType_ ? reinterpret_cast<LRESULT>(image_) : 0;
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(SetImage(IMAGE_ICON, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETICON:
      return imageType_ == IMAGE_ICON ? reinterpret_cast<LRESULT>(image_) : 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void StaticControl::PaintText(QPainter& p, const QRect& client, const CtlColors& colors) {
  DWORD style = Style();
  DWORD kind = Kind();
  // SS_LEFT, SS_SIMPLE and SS_LEFTNOWORDWRAP all end up left-aligned.
  int align = kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  align |= (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
  DWORD ellipsis = style & SS_ELLIPSISMASK;
  // An ellipsis style needs the text on one line, so it turns wrapping off.
  if (kind != SS_SIMPLE && kind != SS_LEFTNOWORDWRAP && !ellipsis) align |= Qt::TextWordWrap;
  // A path is shortened in the middle to keep its start and file name; the other ellipsis styles
  // cut the end.
  Qt::TextElideMode elide = ellipsis == SS_PATHELLIPSIS ? Qt::ElideMiddle : ellipsis ? Qt::ElideRight : Qt::ElideNone;
  p.setFont(Font());
  // The parent's text colour counts only when a brush came with it, and a disabled control is grey
  // whatever the parent chose.
  p.setPen(Enabled() ? (colors.brush ? colors.text : ToQColor(GetSysColor(COLOR_WINDOWTEXT)))
                     : ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  DrawLabel(p, client, Text(), align, (style & SS_NOPREFIX) != 0, elide);
}

void StaticControl::Paint(HDC hdc, const QRect& client) {
  DWORD kind = Kind();
  // Returns before CtlColor and Draw: the parent paints the whole item through the DRAWITEMSTRUCT.
  if (kind == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = Enabled() ? 0 : ODS_DISABLED;
    dis.rcItem = ToRect(client);
    SendDrawItem(*this, dis, ODT_STATIC, hdc);
    return;
  }
  CtlColors colors = CtlColor(WM_CTLCOLORSTATIC, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_BTNFACE)));
  // imageType_ and not the style decides how the handle is read, so an icon set on an SS_BITMAP
  // static is converted as an icon.
  QImage image = (kind == SS_BITMAP || kind == SS_ICON) ? ImageOfHandle(image_, imageType_) : QImage();
  Draw(hdc, [&](QPainter& p) {
    auto frame = [&](int sys) {
      p.setPen(ToQColor(GetSysColor(sys)));
      p.setBrush(Qt::NoBrush);
      // A one-pixel outline covers one pixel more than its rectangle: for a client 100 wide, a
      // width of 99 paints columns 0 to 99 and keeps the right edge visible.
      p.drawRect(client.adjusted(0, 0, -1, -1));
    };
    switch (kind) {
      case SS_BLACKRECT: p.fillRect(client, ToQColor(GetSysColor(COLOR_WINDOWFRAME))); break;
      case SS_GRAYRECT: p.fillRect(client, ToQColor(GetSysColor(COLOR_BTNSHADOW))); break;
      case SS_WHITERECT: p.fillRect(client, ToQColor(GetSysColor(COLOR_WINDOW))); break;
      case SS_BLACKFRAME: if (back.isValid()) p.fillRect(client, back); frame(COLOR_WINDOWFRAME); break;
      case SS_GRAYFRAME: if (back.isValid()) p.fillRect(client, back); frame(COLOR_BTNSHADOW); break;
      case SS_WHITEFRAME: if (back.isValid()) p.fillRect(client, back); frame(COLOR_WINDOW); break;
      case SS_ETCHEDHORZ:
      case SS_ETCHEDVERT:
      case SS_ETCHEDFRAME: {
        if (back.isValid()) p.fillRect(client, back);
        QColor dark = ToQColor(GetSysColor(COLOR_BTNSHADOW)), light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        if (kind == SS_ETCHEDHORZ) {
          // A dark line with a light one a pixel below it reads as a groove.
          p.setPen(dark);
          p.drawLine(client.left(), client.top(), client.right(), client.top());
          p.setPen(light);
          p.drawLine(client.left(), client.top() + 1, client.right(), client.top() + 1);
        } else if (kind == SS_ETCHEDVERT) {
          p.setPen(dark);
          p.drawLine(client.left(), client.top(), client.left(), client.bottom());
          p.setPen(light);
          p.drawLine(client.left() + 1, client.top(), client.left() + 1, client.bottom());
        } else {
          p.setPen(dark);
          // The two outlines are one pixel apart: in a client 100 wide the dark one spans columns
          // 0 to 98 and the light one 1 to 99.
          p.drawRect(client.adjusted(0, 0, -2, -2));
          p.setPen(light);
          p.drawRect(client.adjusted(1, 1, -1, -1));
        }
        break;
      }
      case SS_BITMAP:
      case SS_ICON: {
        if (back.isValid()) p.fillRect(client, back);
        // Without a picture only the background is painted.
        if (image.isNull()) break;
        QRect r = image.rect();
        // Centring lets a picture larger than the client overhang evenly on opposite sides;
        // otherwise it starts at the top left corner.
        if (Style() & SS_CENTERIMAGE) r.moveCenter(client.center());
        p.drawImage(r, image);
        break;
      }
      default:
        if (back.isValid()) p.fillRect(client, back);
        PaintText(p, client, colors);
        break;
    }
    // Drawn last so that the edge lies over whatever the kind painted.
    if (Style() & SS_SUNKEN) {
      p.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
      p.drawLine(client.topLeft(), client.topRight());
      p.drawLine(client.topLeft(), client.bottomLeft());
      p.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
      p.drawLine(client.bottomLeft(), client.bottomRight());
      p.drawLine(client.topRight(), client.bottomRight());
    }
  });
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<StaticControl>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
