// ScrollWindow(Ex): the backing store's pixels move; what they uncover is invalidated.
#include <QPainter>

#include "peer.h"
#include "win32/errors.h"
#include "win32/scrollwindow.h"

namespace {

// ScrollWindowEx works out where the surviving pixels land, moves them within the window's
// surface, optionally shifts child windows, and then reports and invalidates the strip left
// uncovered. ScrollWindow is the same call with fixed flags. Win32 rectangles exclude their right
// and bottom edges while QRect includes them, so one is subtracted here and added back on the way
// out.
QRect QRectOfWin(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, LPRECT updateRect,
                   UINT flags) {
  RECT c;
  if (!GetClientRect(hwnd, &c)) return 0;
  QRect client = QRectOfWin(c);
  QRect area = scroll ? QRectOfWin(*scroll) & client : client;
  QRect limit = clip ? QRectOfWin(*clip) & client : client;
  // Pixels come from the scrolled area and land inside it and the clip.
  QRect target = area.translated(dx, dy) & area & limit;
  // With a 100 by 100 area and dy = -10, the target is rows 0 to 89 and the uncovered part is rows
  // 90 to 99.
  QRegion uncovered = QRegion(area & limit) - QRegion(target);
  if (std::shared_ptr<zr::ui::Surface> s = zr::ui::Screen::Get().SurfaceOf(hwnd); s && !target.isEmpty()) {
    // Source and destination overlap in the same image, so the pixels are copied out before
    // painting starts.
    QImage from = s->image.copy(target.translated(-dx, -dy));
    {
      QPainter p(&s->image);
      // Source mode replaces the pixels, alpha included, instead of blending over the old ones.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(target.topLeft(), from);
    }
    zr::ui::Screen::Get().Dirty(hwnd);
  }
  if (flags & SW_SCROLLCHILDREN) {
    // The list is complete before the first move, since moving a window can run code that changes
    // the sibling chain.
    std::vector<HWND> children;
    for (HWND ch = GetWindow(hwnd, GW_CHILD); ch; ch = GetWindow(ch, GW_HWNDNEXT)) children.push_back(ch);
    for (HWND ch : children) {
      RECT r;
      GetWindowRect(ch, &r);
      POINT at{r.left, r.top};
      ScreenToClient(hwnd, &at);
      QRect place(at.x, at.y, r.right - r.left, r.bottom - r.top);
      if (scroll && !place.intersects(area)) continue;
      SetWindowPos(ch, nullptr, at.x + dx, at.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  QRect bounds = uncovered.boundingRect();
  if (updateRect) {
    *updateRect = bounds.isEmpty() ? RECT{0, 0, 0, 0}
                                   : RECT{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
  }
  if (flags & SW_INVALIDATE)
    for (const QRect& r : uncovered) {
      RECT w{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      InvalidateRect(hwnd, &w, (flags & SW_ERASE) ? TRUE : FALSE);
    }
  if (uncovered.isEmpty()) return 1;
  // The results match the Win32 region codes: 1 empty, 2 a single rectangle, 3 several.
  return uncovered.rectCount() == 1 ? 2 : 3;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != 0;
}
