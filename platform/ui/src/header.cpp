// The header control: items in an order of their own, clicks, divider tracking, drag and drop of
// items, sort arrows, images and owner-drawn items.
#include <QStyleOptionHeader>

#include <algorithm>
#include <cstdlib>

#include "listview_internal.h"

namespace zr::ui::controls {

namespace {

// Implements a header control drawn with Qt's style: HeaderProc passes window messages to Handle,
// which edits the items, follows the mouse and sends notifications, and Paint draws the sections.
// items_ holds the sections by index, and order_ lists those indices from left to right; it must
// stay a permutation of 0 to Count() - 1, so inserting and deleting update both. A mouse gesture
// lives in tracking_, pressed_ and dragging_, with -1 for none: a press sets one, moves act on it,
// and release or loss of capture clears it.
constexpr int kHdDividerZone = 4;  // pixels each side of a divider that grab it
// A press must move this many pixels before it becomes a drag, so a slightly shaky click still
// counts as a click.
constexpr int kHdDragDistance = 4;

// Copies just the fields named in the mask, for the narrow and the wide structure alike. The rest
// of `out` keeps its value, which lets hdSet change one field of an existing item. HDI_ORDER is
// left to the callers, since the position lives in order_ and not in the item.
template <class T>
void hdRead(const T& in, HdItem& out) {
  if (in.mask & HDI_WIDTH) out.cxy = std::max(0, in.cxy);
  if (in.mask & HDI_TEXT) {
    out.textCallback = LvIsCallback(in.pszText);
    out.text = LvTextIn(in.pszText);
  }
  if (in.mask & HDI_FORMAT) out.fmt = in.fmt;
  if (in.mask & HDI_LPARAM) out.lParam = in.lParam;
  if (in.mask & HDI_IMAGE) out.image = in.iImage;
  if (in.mask & HDI_BITMAP) out.bitmap = in.hbm;
}

// The index must be valid, which the caller checks. Text goes into the caller's own buffer, within
// cchTextMax.
template <class T>
void hdWrite(const Header& h, int index, T& out) {
  const HdItem& it = h.items_[size_t(index)];
  if (out.mask & HDI_WIDTH) out.cxy = it.cxy;
  if (out.mask & HDI_TEXT) LvTextOut(it.text, out.pszText, out.cchTextMax);
  if (out.mask & HDI_FORMAT) out.fmt = it.fmt;
  if (out.mask & HDI_LPARAM) out.lParam = it.lParam;
  if (out.mask & HDI_IMAGE) out.iImage = it.image;
  if (out.mask & HDI_BITMAP) out.hbm = it.bitmap;
  if (out.mask & HDI_ORDER) {
    // The position is searched for because items do not store it: with order_ {2, 0, 1}, item 0
    // reports order 1.
    auto at = std::find(h.order_.begin(), h.order_.end(), index);
    out.iOrder = int(at - h.order_.begin());
  }
}

}  // namespace

Header::Header(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs) {}

int Header::Height() const {
  if (Style() & HDS_HIDDEN) return 0;
  int h = QFontMetrics(Font()).height() + 8;
  // An image may raise the height but not lower it: a font 16 high gives 24, and images 32 high
  // make it 38.
  if (images_) h = std::max(h, ImageListSize(images_).height() + 6);
  return h;
}

// Adds up the widths of the items placed before this one. With order_ {1, 0} and widths of 50 for
// item 0 and 80 for item 1, item 0 starts at x = 80. An index not in order_ gives an empty
// rectangle. Note that QRect::right() is the last pixel inside, so callers add 1 to reach the
// edge.
QRect Header::ItemRect(int item) const {
  int x = 0;
  int h = std::max(Height(), Client().height());
  for (int k : order_) {
    int w = items_[size_t(k)].cxy;
    if (k == item) return QRect(x, 0, w, h);
    x += w;
  }
  return QRect();
}

int Header::HitTest(QPoint at, UINT* flags) const {
  *flags = 0;
  QRect c = Client();
  if (at.y() < 0) *flags |= HHT_ABOVE;
  if (at.y() > c.bottom()) *flags |= HHT_BELOW;
  if (at.x() < 0) *flags |= HHT_TOLEFT;
  if (at.x() > c.right()) *flags |= HHT_TORIGHT;
  // Points outside the control can carry two flags, such as above and to the left, and hit no
  // item.
  if (*flags) return -1;
  // Dividers first: the right edge of each item, the last one found winning (zero-width items).
  int x = 0, found = -1;
  for (int k : order_) {
    x += items_[size_t(k)].cxy;
    // Zero-width items share an edge with the item before them, and the side of the cursor
    // decides. With widths 50 and 0 both edges are at 50: at x = 48 the loop stops at the first
    // item, which is then resized, while at x = 52 it goes on to the hidden item and answers
    // HHT_ONDIVOPEN, so that one can be pulled open.
    if (std::abs(at.x() - x) <= kHdDividerZone) {
      found = k;
      *flags = items_[size_t(k)].cxy == 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
      if (at.x() < x) break;
    }
  }
  if (found >= 0) return found;
  for (int k : order_)
    if (ItemRect(k).contains(at)) {
      *flags = HHT_ONHEADER;
      return k;
    }
  *flags = HHT_NOWHERE;
  return -1;
}

// Fills both the narrow and the wide item and sends the one the receiver expects. Without `values`
// the notification carries no item. The text pointers lead into `values` and a local buffer, so
// they hold only during the call. The receiver's answer is returned, and callers that ask
// permission take nonzero as a refusal.
LRESULT Header::NotifyHeader(UINT codeA, UINT codeW, int item, int button, UINT mask, const HdItem* values) {
  bool wide = NotifyUnicode();
  HDITEMW w{};
  HDITEMA a{};
  std::string bytes;
  if (values) {
    w.mask = a.mask = mask;
    w.cxy = a.cxy = values->cxy;
    w.fmt = a.fmt = values->fmt;
    w.lParam = a.lParam = values->lParam;
    w.iImage = a.iImage = values->image;
    w.hbm = a.hbm = values->bitmap;
    w.pszText = const_cast<LPWSTR>(values->text.c_str());
    w.cchTextMax = int(values->text.size());
    // Room for three bytes per wide character and the terminator, as the narrow text can be longer
    // than the wide one.
    bytes.assign(values->text.size() * 3 + 1, '\0');
    LvTextOut(values->text, bytes.data(), int(bytes.size()));
    a.pszText = bytes.data();
    a.cchTextMax = int(bytes.size());
    auto at = std::find(order_.begin(), order_.end(), item);
    w.iOrder = a.iOrder = int(at - order_.begin());
  }
  if (wide) {
    NMHEADERW nm{};
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = values ? &w : nullptr;
    return Notify(&nm.hdr, codeW);
  }
  NMHEADERA nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = values ? &a : nullptr;
  return Notify(&nm.hdr, codeA);
}

bool Header::SetWidth(int item, int cxy, bool notify) {
  if (item < 0 || item >= Count()) return false;
  // The new width is put into a copy, so the receiver sees the proposed value while the item still
  // has the old one.
  HdItem next = items_[size_t(item)];
  next.cxy = std::max(0, cxy);
  if (notify && NotifyHeader(HDN_ITEMCHANGINGA, HDN_ITEMCHANGINGW, item, 0, HDI_WIDTH, &next)) return false;
  // The receiver may have deleted items while it was being asked, so the index is checked again
  // before it is used.
  if (item >= Count()) return false;
  items_[size_t(item)].cxy = next.cxy;
  if (notify) NotifyHeader(HDN_ITEMCHANGEDA, HDN_ITEMCHANGEDW, item, 0, HDI_WIDTH, &next);
  Invalidate();
  return true;
}

template <class T>
static LRESULT hdInsert(Header& h, int index, const T* in) {
  if (!in) return -1;
  // An index past the end appends, and a negative one inserts at the front.
  int at = std::clamp(index, 0, h.Count());
  HdItem it;
  hdRead(*in, it);
  h.items_.insert(h.items_.begin() + at, it);
  // Items at or after the new index have moved up by one, so their entries in order_ must follow.
  // Inserting at index 1 into {1, 0} first gives {2, 0}; then 1 goes in at its position, by
  // default the same number, for {2, 1, 0}.
  for (int& k : h.order_)
    if (k >= at) ++k;
  int pos = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, int(h.order_.size())) : at;
  pos = std::min(pos, int(h.order_.size()));
  h.order_.insert(h.order_.begin() + pos, at);
  h.Invalidate();
  return at;
}

template <class T>
static LRESULT hdSet(Header& h, int index, const T* in) {
  if (!in || index < 0 || index >= h.Count()) return FALSE;
  // Changes are collected in a copy and stored only once the receiver has agreed, so a refusal
  // leaves the item and its position as they were.
  HdItem next = h.items_[size_t(index)];
  hdRead(*in, next);
  if (h.NotifyHeader(HDN_ITEMCHANGINGA, HDN_ITEMCHANGINGW, index, 0, in->mask, &next)) return FALSE;
  // Checked again because the notification may have led to items being deleted.
  if (index >= h.Count()) return FALSE;
  h.items_[size_t(index)] = next;
  if (in->mask & HDI_ORDER) {
    auto at = std::find(h.order_.begin(), h.order_.end(), index);
    if (at != h.order_.end()) h.order_.erase(at);
    // The position is limited after the item has been taken out, so it counts the others only:
    // with three items, a requested order of 5 becomes 2, the last place.
    int pos = std::clamp(in->iOrder, 0, int(h.order_.size()));
    h.order_.insert(h.order_.begin() + pos, index);
  }
  h.NotifyHeader(HDN_ITEMCHANGEDA, HDN_ITEMCHANGEDW, index, 0, in->mask, &next);
  h.Invalidate();
  return TRUE;
}

LRESULT Header::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case HDM_GETITEMCOUNT: return Count();
    case HDM_INSERTITEMA: return hdInsert(*this, int(wParam), reinterpret_cast<const HDITEMA*>(lParam));
    case HDM_INSERTITEMW: return hdInsert(*this, int(wParam), reinterpret_cast<const HDITEMW*>(lParam));
    case HDM_DELETEITEM: {
      int i = int(wParam);
      if (i < 0 || i >= Count()) return FALSE;
      items_.erase(items_.begin() + i);
      // The entry is removed and higher indices drop by one to match items_: deleting item 0 from
      // {2, 0, 1} leaves {2, 1}, then {1, 0}.
      order_.erase(std::remove(order_.begin(), order_.end(), i), order_.end());
      for (int& k : order_)
        if (k > i) --k;
      // These hold item indices, which may now name another item or none, so any gesture in
      // progress ends.
      hot_ = pressed_ = tracking_ = dragging_ = -1;
      Invalidate();
      return TRUE;
    }
    case HDM_GETITEMA:
    case HDM_GETITEMW: {
      int i = int(wParam);
      if (!lParam || i < 0 || i >= Count()) return FALSE;
      if (msg == HDM_GETITEMA)
        hdWrite(*this, i, *reinterpret_cast<HDITEMA*>(lParam));
      else
        hdWrite(*this, i, *reinterpret_cast<HDITEMW*>(lParam));
      return TRUE;
    }
    case HDM_SETITEMA: return hdSet(*this, int(wParam), reinterpret_cast<const HDITEMA*>(lParam));
    case HDM_SETITEMW: return hdSet(*this, int(wParam), reinterpret_cast<const HDITEMW*>(lParam));
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      // Only computes the layout; the caller moves the window. The header gets the top strip of
      // the rectangle and the rectangle shrinks to the rest: with a height of 24, a top of 0
      // becomes 24.
      int h = Height();
      RECT& r = *layout->prc;
      *layout->pwpos = WINDOWPOS{hwnd(), nullptr, r.left, r.top, r.right - r.left, h, SWP_NOZORDER};
      r.top += h;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!info) return -1;
      info->iItem = HitTest(QPoint(info->pt.x, info->pt.y), &info->flags);
      return info->iItem;
    }
    case HDM_GETITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      int i = int(wParam);
      if (!r || i < 0 || i >= Count()) return FALSE;
      *r = ToRect(ItemRect(i));
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = images_;
      images_ = reinterpret_cast<HIMAGELIST>(lParam);
      Invalidate();
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
    case HDM_ORDERTOINDEX: {
      int pos = int(wParam);
      return pos >= 0 && pos < int(order_.size()) ? order_[size_t(pos)] : pos;
    }
    case HDM_GETORDERARRAY: {
      int* out = reinterpret_cast<int*>(lParam);
      // The count is all that tells how many integers the buffer holds, so it must match exactly
      // before anything is copied.
      if (!out || int(wParam) != Count()) return FALSE;
      std::copy(order_.begin(), order_.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      const int* in = reinterpret_cast<const int*>(lParam);
      if (!in || int(wParam) != Count()) return FALSE;
      std::vector<int> next(in, in + wParam);
      std::vector<int> sorted = next;
      // Sorted, a valid order reads 0, 1, 2 and so on: {2, 0, 1} passes, while {0, 0, 2} fails at
      // 1. A repeated or foreign index in order_ would break the lookups into items_, so order_ is
      // replaced only after the test.
      std::sort(sorted.begin(), sorted.end());
      for (int k = 0; k < Count(); ++k)
        if (sorted[size_t(k)] != k) return FALSE;  // not a permutation
      order_ = next;
      Invalidate();
      if (HWND parent = GetParent(hwnd())) InvalidateRect(parent, nullptr, TRUE);
      return TRUE;
    }
    case HDM_SETHOTDIVIDER: {
      int old = hotDivider_;
      hotDivider_ = wParam ? -1 : int(lParam);
      Invalidate();
      return old;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      UINT flags;
      int item = HitTest(at, &flags);
      // A double click just notifies and sets no press, so the button release that follows finds
      // pressed_ at -1 and sends no further click.
      if (msg == WM_LBUTTONDBLCLK) {
        if (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))
          NotifyHeader(HDN_DIVIDERDBLCLICKA, HDN_DIVIDERDBLCLICKW, item, 0, 0, nullptr);
        else if (item >= 0)
          NotifyHeader(HDN_ITEMDBLCLICKA, HDN_ITEMDBLCLICKW, item, 0, 0, nullptr);
        return 0;
      }
      pressAt_ = at;
      dragStarted_ = false;
      if (item >= 0 && (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))) {
        HdItem v = items_[size_t(item)];
        // The receiver can forbid resizing by a nonzero answer; no tracking starts and the mouse
        // is not captured.
        if (NotifyHeader(HDN_BEGINTRACKA, HDN_BEGINTRACKW, item, 0, HDI_WIDTH, &v)) return 0;
        tracking_ = item;
        // Remembers how far from the edge the divider was grabbed, so that it does not jump at the
        // first move. For an item from 0 with width 100, right() is 99, and a press at 102 gives
        // 102 - 99 - 1 = 2.
        trackOffset_ = at.x() - ItemRect(item).right() - 1;
        SetCapture(hwnd());
      } else if (item >= 0 && (Style() & (HDS_BUTTONS | HDS_DRAGDROP))) {
        pressed_ = item;
        SetCapture(hwnd());
        Invalidate();
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (tracking_ >= 0) {
        // Takes the grab offset off again: moving to 150 with an offset of 2 makes an item
        // starting at 0 148 wide. Left of the item the result is negative and is raised to 0.
        int w = at.x() - trackOffset_ - ItemRect(tracking_).left();
        HdItem v = items_[size_t(tracking_)];
        v.cxy = std::max(0, w);
        // A nonzero answer skips this one step, but tracking goes on with the next move. SetWidth
        // then asks once more through HDN_ITEMCHANGING and refuses an index that a handler has
        // reset to -1.
        if (NotifyHeader(HDN_TRACKA, HDN_TRACKW, tracking_, 0, HDI_WIDTH, &v)) return 0;
        SetWidth(tracking_, w, true);
        if (HWND parent = GetParent(hwnd())) InvalidateRect(parent, nullptr, TRUE);
        return 0;
      }
      if (pressed_ >= 0 && (Style() & HDS_DRAGDROP) && !dragStarted_ &&
          (std::abs(at.x() - pressAt_.x()) >= kHdDragDistance || std::abs(at.y() - pressAt_.y()) >= kHdDragDistance)) {
        // Set even when the receiver refuses the drag, so it is asked once per press and the
        // release does not count as a click.
        dragStarted_ = true;
        if (!NotifyHeader(HDN_BEGINDRAG, HDN_BEGINDRAG, pressed_, 0, 0, nullptr)) dragging_ = pressed_;
        return 0;
      }
      if (Style() & HDS_HOTTRACK) {
        UINT flags;
        int item = HitTest(at, &flags);
        if (!(flags & HHT_ONHEADER)) item = -1;
        // Repaints only when the item under the cursor changes, not on every move.
        if (item != hot_) {
          hot_ = item;
          Invalidate();
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (tracking_ >= 0) {
        // The item is kept in a local because tracking_ is cleared before the capture is released.
        // The width needs no update here, as each move has already applied it.
        int item = tracking_;
        tracking_ = -1;
        if (GetCapture() == hwnd()) ReleaseCapture();
        HdItem v = items_[size_t(item)];
        NotifyHeader(HDN_ENDTRACKA, HDN_ENDTRACKW, item, 0, HDI_WIDTH, &v);
        return 0;
      }
      int item = pressed_;
      bool dropped = dragging_ >= 0;
      pressed_ = dragging_ = -1;
      // Releasing the capture clears the press; what it was is kept above.
      if (GetCapture() == hwnd()) ReleaseCapture();
      Invalidate();
      if (item < 0) return 0;
      if (dropped) {
        // The position under the cursor becomes the item's new place in the order.
        int pos = 0, x = 0;
        for (size_t k = 0; k < order_.size(); ++k) {
          int w = items_[size_t(order_[k])].cxy;
          // Passing the middle of a section puts the drop after it.
          if (at.x() >= x + w / 2) pos = int(k) + 1;
          x += w;
        }
        auto was = std::find(order_.begin(), order_.end(), item);
        int from = int(was - order_.begin());
        // Positions to the right of the item shift left once it is taken out. With three items 100
        // wide, dropping the first at x = 160 passes the middles at 50 and 150, so pos is 2 and
        // then 1, and the order becomes {1, 0, 2}.
        if (pos > from) --pos;
        pos = std::clamp(pos, 0, std::max(0, Count() - 1));
        // Built by hand because NotifyHeader would fill in the item's current position, while the
        // receiver must see the proposed one.
        HDITEMW w{};
        HDITEMA a{};
        w.mask = a.mask = HDI_ORDER;
        w.iOrder = a.iOrder = pos;
        LRESULT refused;
        if (NotifyUnicode()) {
          NMHEADERW nm{};
          nm.iItem = item;
          nm.pitem = &w;
          refused = Notify(&nm.hdr, HDN_ENDDRAG);
        } else {
          NMHEADERA nm{};
          nm.iItem = item;
          nm.pitem = &a;
          refused = Notify(&nm.hdr, HDN_ENDDRAG);
        }
        // order_ changes only if the receiver agrees and the item still exists after the
        // notification.
        if (!refused && item < Count()) {
          order_.erase(std::find(order_.begin(), order_.end(), item));
          order_.insert(order_.begin() + std::min(pos, int(order_.size())), item);
          Invalidate();
          if (HWND parent = GetParent(hwnd())) InvalidateRect(parent, nullptr, TRUE);
        }
        return 0;
      }
      // A click needs a release on the same section with no drag attempted since the press.
      if (!dragStarted_ && ItemRect(item).contains(at)) NotifyHeader(HDN_ITEMCLICKA, HDN_ITEMCLICKW, item, 0, 0, nullptr);
      return 0;
    }
    case WM_RBUTTONUP:
      NotifyCode(NM_RCLICK);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse, so the gesture is dropped without a click or a move. A
      // width already changed by tracking stays.
      if (reinterpret_cast<HWND>(lParam) != hwnd()) {
        tracking_ = pressed_ = dragging_ = -1;
        Invalidate();
      }
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

// Paints the background, then each section from left to right, then the frame of a dragged item.
// Custom draw is asked before the whole, and its answer decides whether each item and the end are
// announced too.
void Header::Paint(HDC hdc, const QRect& client) {
  QColor face = ToQColor(GetSysColor(COLOR_BTNFACE));
  NMCUSTOMDRAW cd{};
  cd.hdc = hdc;
  cd.rc = ToRect(client);
  LRESULT answer = CustomDraw(cd, CDDS_PREPAINT);
  int right = 0;
  // right() is the last pixel inside, so 1 is added to find where the empty part begins.
  for (int k : order_) right = std::max(right, ItemRect(k).right() + 1);
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, face);
    // The empty part after the last item looks like a section.
    QStyleOptionHeader opt;
    InitOption(opt, QRect(right, 0, std::max(0, client.width() - right), client.height()));
    if (opt.rect.width() > 0) QtStyle()->drawControl(QStyle::CE_HeaderSection, &opt, &p);
  });
  // The background is already filled at this point; a receiver that draws everything itself skips
  // the sections, the drag frame and the final notification.
  if (answer & CDRF_SKIPDEFAULT) return;
  for (int k : order_) {
    const HdItem& it = items_[size_t(k)];
    QRect r = ItemRect(k);
    // Sections outside the client area and those of zero width get neither drawing nor item
    // notifications.
    if (r.right() < client.left() || r.left() > client.right() || r.width() <= 0) continue;
    LRESULT itemAnswer = 0;
    if (answer & CDRF_NOTIFYITEMDRAW) {
      cd.dwItemSpec = DWORD_PTR(k);
      cd.rc = ToRect(r);
      cd.uItemState = (k == pressed_ ? CDIS_SELECTED : 0) | (k == hot_ ? CDIS_HOT : 0);
      cd.lItemlParam = it.lParam;
      itemAnswer = CustomDraw(cd, CDDS_ITEMPREPAINT);
      if (itemAnswer & CDRF_SKIPDEFAULT) continue;
      if (k >= Count()) break;
    }
    Draw(hdc, [&](QPainter& p) {
      QStyleOptionHeader opt;
      InitOption(opt, r);
      // The sunken look ends once a drag is under way, when the frame drawn at the end marks the
      // item instead.
      if (k == pressed_ && dragging_ < 0) opt.state |= QStyle::State_Sunken;
      else opt.state |= QStyle::State_Raised;
      if (k == hot_) opt.state |= QStyle::State_MouseOver;
      QtStyle()->drawControl(QStyle::CE_HeaderSection, &opt, &p);
    });
    // The owner draws over the section background painted above and takes the place of the image,
    // text and arrow code.
    if (it.fmt & HDF_OWNERDRAW) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_HEADER;
      dis.CtlID = Id();
      dis.itemID = UINT(k);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = k == pressed_ ? ODS_SELECTED : 0;
      dis.hwndItem = hwnd();
      dis.hDC = hdc;
      dis.rcItem = ToRect(r);
      dis.itemData = ULONG_PTR(it.lParam);
      if (HWND to = NotifyWindow()) SendMessageW(to, WM_DRAWITEM, WPARAM(Id()), LPARAM(&dis));
    } else {
      Draw(hdc, [&](QPainter& p) {
        // `in` is the room still free and shrinks with each part, so the order counts: arrow at
        // the right end, then image, then text in what is left. A section 100 wide from 0 gives 6
        // to 93; the arrow takes 85 to 93, and `in` then ends at 81.
        QRect in = r.adjusted(6, 0, -6, 0);
        if (k == pressed_ && dragging_ < 0) in.translate(1, 1);
        bool arrow = it.fmt & (HDF_SORTUP | HDF_SORTDOWN);
        QRect arrowRect;
        if (arrow) {
          arrowRect = QRect(in.right() - 8, r.center().y() - 2, 9, 5);
          in.setRight(arrowRect.left() - 4);
        }
        if ((it.fmt & HDF_IMAGE) && images_ && it.image >= 0) {
          QSize sz = ImageListSize(images_);
          bool onRight = it.fmt & HDF_BITMAP_ON_RIGHT;
          // The 1 makes up for right() being the last pixel inside: a 16 pixel image with `in`
          // ending at 81 covers 66 to 81, and the text then ends at 63.
          QPoint at(onRight ? in.right() - sz.width() + 1 : in.left(), r.top() + (r.height() - sz.height()) / 2);
          PaintImageListImage(p, images_, it.image, at, ILD_TRANSPARENT);
          if (onRight) in.setRight(at.x() - 3);
          else in.setLeft(at.x() + sz.width() + 3);
        }
        p.setFont(Font());
        p.setPen(Palette().color(QPalette::ButtonText));
        Qt::Alignment align = Qt::AlignVCenter;
        switch (it.fmt & HDF_JUSTIFYMASK) {
          case HDF_RIGHT: align |= Qt::AlignRight; break;
          case HDF_CENTER: align |= Qt::AlignHCenter; break;
          default: align |= Qt::AlignLeft; break;
        }
        QFontMetrics fm(p.font());
        // Text is drawn when asked for by HDF_STRING, and also when the format names no picture,
        // so an item with no format flags still shows its text.
        if (it.fmt & HDF_STRING || !(it.fmt & (HDF_BITMAP | HDF_IMAGE)))
          p.drawText(in, int(align), fm.elidedText(ToQString(it.text), Qt::ElideRight, std::max(0, in.width())));
        if (arrow) {
          // A small filled triangle: up for ascending, down for descending.
          bool up = it.fmt & HDF_SORTUP;
          QPolygon tri;
          int l = arrowRect.left(), t = arrowRect.top(), w = arrowRect.width(), h = arrowRect.height();
          if (up)
            tri << QPoint(l, t + h - 1) << QPoint(l + w - 1, t + h - 1) << QPoint(l + w / 2, t);
          else
            tri << QPoint(l, t) << QPoint(l + w - 1, t) << QPoint(l + w / 2, t + h - 1);
          p.setPen(Qt::NoPen);
          p.setBrush(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
          p.drawPolygon(tri);
        }
      });
    }
    if (itemAnswer & CDRF_NOTIFYPOSTPAINT) CustomDraw(cd, CDDS_ITEMPOSTPAINT);
  }
  // Drawn after all sections so that none covers it. The rectangle is one pixel smaller because a
  // pen outline reaches one pixel past the width and height.
  if (dragging_ >= 0) {
    Draw(hdc, [&](QPainter& p) {
      p.setPen(ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
      QRect r = ItemRect(dragging_);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    });
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    // The item notifications overwrote the rectangle, so it is set back to the whole client area.
    cd.rc = ToRect(client);
    CustomDraw(cd, CDDS_POSTPAINT);
  }
}

}  // namespace zr::ui::controls

LRESULT CALLBACK zr::ui::controls::HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<Header>(hwnd, msg, wParam, lParam);
}
