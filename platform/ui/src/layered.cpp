// Layered windows: per-pixel alpha pictures and constant alpha / colour key attributes.
#include "win32/layered.h"

#include <map>
#include <mutex>

#include "layered_internal.h"
#include "peer.h"
#include "win32/errors.h"

namespace zr::ui {

namespace {

// Gives top-level layered windows their transparency in two ways that replace each other.
// SetLayeredWindowAttributes stores a colour key and constant alpha in a process-wide table keyed
// by window, and LayeredView applies them to a copy of the surface each time it is asked for.
// UpdateLayeredWindow drops that entry and puts a finished premultiplied picture into the window's
// surface, which LayeredView then returns unchanged. The table is read and written under its
// mutex, while the widget is touched just when the caller runs on the UI thread.
struct LayeredAttributes {
  COLORREF key = 0;
  BYTE alpha = 255;
  DWORD flags = 0;
};

struct LayeredTable {
  std::mutex lock;
  std::map<HWND, LayeredAttributes> attributes;  // SetLayeredWindowAttributes
};

LayeredTable& layered() {
  static LayeredTable* t = new LayeredTable;  // lives as long as the process
  return *t;
}

// Callers check for the UI thread first, because Qt widgets may not be touched from another one. A
// window without a peer is left alone.
void layeredTranslucent(HWND hwnd) {
  if (WindowPeer* p = Screen::Get().PeerOf(hwnd)) {
    if (!p->testAttribute(Qt::WA_TranslucentBackground)) p->setAttribute(Qt::WA_TranslucentBackground);
    p->update();
  }
}

}  // namespace

bool IsLayeredWindow(HWND hwnd) {
  return hwnd && (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
         !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD);
}

QImage LayeredView(HWND hwnd, const QImage& surface) {
  if (!IsLayeredWindow(hwnd)) return surface;
  LayeredAttributes a;
  {
    LayeredTable& t = layered();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.attributes.find(hwnd);
    if (it == t.attributes.end()) return surface;
    a = it->second;
  }
  // The conversion may share pixels with the surface, but the non-const scanLine() below detaches,
  // so the surface itself keeps its contents.
  QImage out = surface.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // COLORREF holds red in its low byte and QRgb holds blue there, so the key is rebuilt:
  // 0x000000FF (red) becomes 0xFFFF0000.
  QRgb key = qRgb(GetRValue(a.key), GetGValue(a.key), GetBValue(a.key));
  int k = (a.flags & LWA_ALPHA) ? a.alpha : 255;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // A translucent pixel never matches the key, since its premultiplied colour is darker than
      // the colour it stands for.
      if ((a.flags & LWA_COLORKEY) && (row[x] | 0xFF000000) == (key | 0xFF000000) && qAlpha(row[x]) == 255) {
        row[x] = 0;
      } else if (k != 255) {
        QRgb p = row[x];
        // Premultiplied pixels need all four channels scaled alike: with k = 128, opaque red (255,
        // 0, 0, 255) becomes (128, 0, 0, 128).
        row[x] = qRgba(qRed(p) * k / 255, qGreen(p) * k / 255, qBlue(p) * k / 255, qAlpha(p) * k / 255);
      }
    }
  }
  return out;
}

void ForgetLayered(HWND hwnd) {
  LayeredTable& t = layered();
  std::lock_guard<std::mutex> g(t.lock);
  t.attributes.erase(hwnd);
}

}  // namespace zr::ui

using namespace zr::ui;

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* dstPos, SIZE* size, HDC hdcSrc, POINT* srcPos, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!IsLayeredWindow(hwnd) || (size && (size->cx <= 0 || size->cy <= 0))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    LayeredTable& t = layered();
    std::lock_guard<std::mutex> g(t.lock);
    t.attributes.erase(hwnd);  // the two ways exclude each other
  }
  // Moving and sizing come before the picture is built, because GetClientRect below must already
  // give the new size.
  if (dstPos || size) {
    RECT r;
    GetWindowRect(hwnd, &r);
    UINT swp = SWP_NOZORDER | SWP_NOACTIVATE | (dstPos ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
    SetWindowPos(hwnd, nullptr, dstPos ? dstPos->x : r.left, dstPos ? dstPos->y : r.top, size ? size->cx : 0,
                 size ? size->cy : 0, swp);
  }
  if (!hdcSrc) return TRUE;  // moved only
  auto src = DcOf(hdcSrc);
  QImage* from = src ? src->Target() : nullptr;
  if (!from || from->isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT c;
  GetClientRect(hwnd, &c);
  QPoint at = (srcPos ? QPoint(srcPos->x, srcPos->y) : QPoint()) + src->origin;
  QRect part(at, QSize(c.right, c.bottom));
  // A 32-bit source carries premultiplied alpha in its fourth byte whatever its format says.
  QImage bits = from->depth() == 32 ? QImage(from->constBits(), from->width(), from->height(), from->bytesPerLine(),
                                             QImage::Format_ARGB32_Premultiplied)
                                    : from->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage picture(part.size(), QImage::Format_ARGB32_Premultiplied);
  // Areas of the client rectangle that the source does not cover stay transparent.
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), bits, part);
  }
  const BYTE* b = reinterpret_cast<const BYTE*>(blend);  // BlendOp, BlendFlags, constant alpha, format
  bool perPixel = (flags & ULW_ALPHA) && b && (b[3] & 0x01);
  int k = (flags & ULW_ALPHA) && b ? b[2] : 255;
  QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      QRgb p = row[x];
      // Without per-pixel alpha the fourth byte means nothing, so the pixel is made opaque before
      // the key test and the constant alpha.
      if (!perPixel || (flags & ULW_OPAQUE)) p |= 0xFF000000;
      if ((flags & ULW_COLORKEY) && (p & 0xFFFFFF) == keyRgb) p = 0;
      if (k != 255) p = qRgba(qRed(p) * k / 255, qGreen(p) * k / 255, qBlue(p) * k / 255, qAlpha(p) * k / 255);
      row[x] = p;
    }
  }
  if (std::shared_ptr<Surface> s = Screen::Get().SurfaceOf(hwnd)) s->image = picture;
  if (GetCurrentThreadId() == Screen::Get().uiThread) layeredTranslucent(hwnd);
  Screen::Get().Dirty(hwnd);
  return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!IsLayeredWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    LayeredTable& t = layered();
    std::lock_guard<std::mutex> g(t.lock);
    // The whole entry is replaced, so a key or alpha from an earlier call does not survive.
    t.attributes[hwnd] = LayeredAttributes{key, alpha, flags};
  }
  if (GetCurrentThreadId() == Screen::Get().uiThread) layeredTranslucent(hwnd);
  Screen::Get().Dirty(hwnd);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  LayeredTable& t = layered();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.attributes.find(hwnd);
  if (!IsLayeredWindow(hwnd) || it == t.attributes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (key) *key = it->second.key;
  if (alpha) *alpha = it->second.alpha;
  if (flags) *flags = it->second.flags;
  return TRUE;
}
