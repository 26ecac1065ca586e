// Window DCs: BeginPaint/EndPaint, GetDC/ReleaseDC, and pictures of windows.
#include <QImage>

#include <algorithm>
#include <vector>

#include "controls.h"
#include "layered_internal.h"
#include "peer.h"
#include "win32/errors.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace zr::ui {

// The DC shares ownership of the surface, so the picture outlives the window's record for as long
// as the DC exists. Without a window it is a screen DC.
HDC NewWindowDC(HWND hwnd, std::shared_ptr<Surface> surface) {
  auto dc = std::make_shared<DeviceContext>();
  dc->kind = hwnd ? DeviceContext::kWindow : DeviceContext::kScreen;
  dc->hwnd = hwnd;
  dc->surface = std::move(surface);
  SelectDefaults(*dc);
  return win32::HandleNew<HDC>(std::move(dc));
}

// Window drawing lands in the surface and has to be brought to the screen by a repaint; drawing in
// a memory DC is handed to its bitmap object instead.
void DeviceContext::Drawn() {
  if (kind == kWindow && hwnd) Screen::Get().Dirty(hwnd);
  if (kind == kMemory && bitmapObject) bitmapObject->Store();
}

QWidget* PeerOf(HWND hwnd) { return Screen::Get().PeerOf(hwnd); }

HWND WindowOfPeer(const QWidget* widget) {
  auto* p = dynamic_cast<const WindowPeer*>(widget);
  return p ? p->hwnd() : nullptr;
}

// Gives the client picture alone, without frame or children, as a copy that later drawing does not
// change.
QImage BackingStore(HWND hwnd) {
  std::shared_ptr<Surface> s = IsWindow(hwnd) ? Screen::Get().SurfaceOf(hwnd) : nullptr;
  return s ? s->image.copy() : QImage();
}

namespace {

// The window (its frame, when it has one, around the client area) with its visible children
// drawn over the client area, bottom of the Z order first.
QImage compose(HWND hwnd) {
  std::shared_ptr<Surface> s = IsWindow(hwnd) ? Screen::Get().SurfaceOf(hwnd) : nullptr;
  if (!s) return QImage();
  // The message is sent only from the window's own thread; from another one the frame is taken as
  // it stands.
  if (s->frameDirty && !s->frame.isNull() && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    s->frameDirty = false;
    SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  }
  // Children are painted into copies, so the window's own surface stays without them.
  QImage image = s->image.copy();
  QImage frame = s->frame.copy();
  QPoint clientAt = s->clientAt;
  if (image.isNull()) return frame;
  std::vector<HWND> children;
  // This walk runs from the top of the Z order down, hence the reversed loop below. Children A, G,
  // B with G a group box become A, B, G and are drawn G, B, A.
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  // Group boxes lie under the controls they frame.
  std::stable_partition(children.begin(), children.end(), [](HWND c) { return !controls::DrawsBeneathSiblings(c); });
  QPainter p(&image);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    // A hidden child leaves out its whole subtree, since compose is not called for it.
    if (!IsWindowVisible(*it)) continue;
    RECT r;
    GetWindowRect(*it, &r);
    POINT at{r.left, r.top};
    ScreenToClient(hwnd, &at);
    QImage child = compose(*it);
    if (!child.isNull()) p.drawImage(at.x, at.y, child);
  }
  p.end();
  if (frame.isNull()) return image;
  QPainter f(&frame);
  f.drawImage(clientAt, image);
  return frame;
}

}  // namespace

bool SaveWindowImage(HWND hwnd, const char* pngPath) {
  if (!pngPath || !IsWindow(hwnd)) return false;
  // Only the window asked for passes through LayeredView; its children are drawn in as compose
  // returns them.
  QImage image = LayeredView(hwnd, compose(hwnd));
  return !image.isNull() && image.save(QString::fromUtf8(pngPath), "PNG");
}

}  // namespace zr::ui

using namespace zr::ui;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps || !IsWindow(hwnd)) {
    SetLastError(ps ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  RECT update;
  BOOL erase = FALSE;
  win32::TakeUpdateRect(hwnd, &update, &erase);
  std::shared_ptr<Surface> surface = Screen::Get().SurfaceOf(hwnd);
  if (surface && surface->frameDirty && !surface->frame.isNull()) {
    surface->frameDirty = false;
    SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  }
  HDC hdc = NewWindowDC(hwnd, std::move(surface));
  auto dc = DcOf(hdc);
  dc->fromBeginPaint = true;
  dc->clipped = true;
  // QRect includes its second corner, hence the - 1: an update from 10 to 30 covers pixels 10 to
  // 29. An empty update gives an empty clip.
  dc->clip = QRegion(QRect(QPoint(update.left, update.top), QPoint(update.right - 1, update.bottom - 1)));
  dc->systemClip = dc->clip;
  ps->hdc = hdc;
  ps->rcPaint = update;
  ps->fErase = FALSE;
  // fErase tells the procedure that the background still has to be erased.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  auto dc = DcOf(ps->hdc);
  // A DC from GetDC, or one begun for another window, is refused and stays open.
  if (!dc || !dc->fromBeginPaint || dc->hwnd != hwnd) return FALSE;
  return ReleaseDC(hwnd, ps->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    // Each screen DC gets a black picture of its own, one pixel in size; what is drawn there
    // reaches no window.
    auto screen = std::make_shared<Surface>();
    screen->image = QImage(1, 1, QImage::Format_RGB32);
    screen->image.fill(Qt::black);
    return NewWindowDC(nullptr, std::move(screen));
  }
  std::shared_ptr<Surface> s = Screen::Get().SurfaceOf(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return NewWindowDC(hwnd, std::move(s));
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto dc = win32::HandleGet<DeviceContext>(hdc);
  // Memory DCs are not released here, and the window must be the one the DC was made for: null for
  // a screen DC.
  if (!dc || dc->kind == DeviceContext::kMemory || dc->hwnd != hwnd) return 0;
  win32::HandleRemove(win32::HandleValue(hdc));
  // The window is marked for repaint even if nothing was drawn through the DC.
  if (hwnd) Screen::Get().Dirty(hwnd);
  return 1;
}
