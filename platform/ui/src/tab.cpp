// The tab control: tabs in one row over a display area, selection by click and keys with the
// changing/changed notices, item data, images and owner-drawn tabs.
#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>

#include "listview_internal.h"
#include "win32/tab.h"

namespace zr::ui::controls {

namespace {

// Horizontal inset used twice: TabRect adds it on both sides of the text and Paint takes it off
// again, so a text 40 pixels wide makes a tab of 52.
constexpr int kTabPad = 6;     // text inset on each side of a tab
constexpr int kTabFrame = 4;   // border between the frame and the display area

// One tab. An image of -1 means none, and lParam is the program's own value, which owner drawing
// hands back as itemData.
struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM lParam = 0;
  DWORD state = 0;
};

// Holds the tabs and answers the tab messages. No geometry is stored: painting, hit tests and
// rectangle queries go through TabRect, so a change to a text, image or size needs only an
// Invalidate. User input and TCM_SETCURFOCUS change the selection through SelectByUser, which
// sends the notices; TCM_SETCURSEL writes the indexes directly.
class TabControl final : public Control {
 public:
  TabControl(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // A height set by TCM_SETITEMSIZE wins. Otherwise a font 16 pixels high gives 24, and an image
  // list with images 24 high raises that to 30, even when no tab shows an image.
  int TabHeight() const {
    if (itemSize_.height() > 0) return itemSize_.height();
    int h = QFontMetrics(Font()).height() + 8;
    if (images_) h = std::max(h, ImageListSize(images_).height() + 6);
    return h;
  }
  bool Bottom() const { return Style() & TCS_BOTTOM; }
  QRect TabRect(int i) const;
  int HitTest(QPoint at, UINT* flags) const;
  bool SelectByUser(int i);
  template <class T>
  LRESULT Insert(int at, const T* in);
  template <class T>
  LRESULT Get(int i, T* out) const;
  template <class T>
  LRESULT Set(int i, const T* in);

  std::vector<TabItem> items_;
  // An index into items_, or -1 when nothing is selected; Insert and TCM_DELETEITEM move it along
  // with its tab.
  int cur_ = -1;
  // Kept like cur_, but the automatic selection of the first tab leaves it at -1 until something
  // is selected by a message, click or key.
  int focus_ = -1;
  // The program's list: it is only borrowed, and nothing here destroys it.
  HIMAGELIST images_ = nullptr;
  QSize itemSize_;
  // -1, or any negative value, means no minimum.
  int minWidth_ = -1;
  HWND tooltips_ = nullptr;
};

// Adds up the widths of the tabs before this one, starting at x = 2. With text widths 40 and 30
// and no images, tab 0 is at x 2 with width 52 and tab 1 at x 54 with width 42. An index out of
// range gives a null rectangle, which callers use as the sign of failure.
QRect TabControl::TabRect(int i) const {
  if (i < 0 || i >= int(items_.size())) return QRect();
  QFontMetrics fm(Font());
  int x = 2;
  int h = TabHeight();
  // Bottom tabs leave 2 pixels below them: in a client 200 high, tabs 24 high start at 174.
  int y = Bottom() ? Client().height() - h - 2 : 2;
  for (int k = 0; k <= i; ++k) {
    int w;
    // The fixed width needs both the style and a positive width; otherwise each tab is measured by
    // its text.
    if ((Style() & TCS_FIXEDWIDTH) && itemSize_.width() > 0) {
      w = itemSize_.width();
    } else {
      w = fm.horizontalAdvance(ToQString(items_[size_t(k)].text)) + 2 * kTabPad;
      // The 3 pixels separate image and text, and Paint uses the same gap, so the two must change
      // together.
      if (images_ && items_[size_t(k)].image >= 0) w += ImageListSize(images_).width() + 3;
      w = std::max(w, minWidth_ >= 0 ? minWidth_ : 0);
    }
    if (k == i) return QRect(x, y, w, h);
    x += w;
  }
  return QRect();
}

// Returns the tab under the point or -1. The flags are written in both cases, so the pointer must
// not be null. The whole tab counts as the label, its image and padding included.
int TabControl::HitTest(QPoint at, UINT* flags) const {
  for (int i = 0; i < int(items_.size()); ++i)
    if (TabRect(i).contains(at)) {
      *flags = TCHT_ONITEMLABEL;
      return i;
    }
  *flags = TCHT_NOWHERE;
  return -1;
}

// Selection with notices. Returns false when the index is bad, the tab is already current or the
// parent refuses; in those cases neither the indexes nor the picture change.
bool TabControl::SelectByUser(int i) {
  if (i < 0 || i >= int(items_.size()) || i == cur_) return false;
  // A nonzero answer to the changing notice is a veto, so it must be asked before cur_ is touched.
  if (NotifyCode(TCN_SELCHANGING)) return false;
  // The parent may have deleted tabs while it handled the notice, so the index is tested again.
  if (i >= int(items_.size())) return false;
  // The new index is stored before TCN_SELCHANGE, so a parent that asks for the selection there
  // gets the new tab.
  cur_ = focus_ = i;
  Invalidate();
  NotifyCode(TCN_SELCHANGE);
  return true;
}

// A position past the end appends, a negative one fails with -1. Fields not named in the mask keep
// the defaults of TabItem.
template <class T>
LRESULT TabControl::Insert(int at, const T* in) {
  if (!in || at < 0) return -1;
  at = std::min(at, int(items_.size()));
  TabItem it;
  if (in->mask & TCIF_TEXT) it.text = LvTextIn(in->pszText);
  if (in->mask & TCIF_IMAGE) it.image = in->iImage;
  if (in->mask & TCIF_PARAM) it.lParam = in->lParam;
  if (in->mask & TCIF_STATE) it.state = in->dwState & in->dwStateMask;
  items_.insert(items_.begin() + at, it);
  // Keeps the same tab selected: with cur_ 1, an insert at 0 makes it 2, while an insert at 2
  // leaves it. An index of -1 stays -1, since the position is never negative here.
  if (cur_ >= at) ++cur_;
  if (items_.size() == 1) cur_ = 0;  // the first tab is selected
  if (focus_ >= at) ++focus_;
  Invalidate();
  return at;
}

// Fills only the fields named in the mask; the text is written within cchTextMax.
template <class T>
LRESULT TabControl::Get(int i, T* out) const {
  if (!out || i < 0 || i >= int(items_.size())) return FALSE;
  const TabItem& it = items_[size_t(i)];
  if (out->mask & TCIF_TEXT) LvTextOut(it.text, out->pszText, out->cchTextMax);
  if (out->mask & TCIF_IMAGE) out->iImage = it.image;
  if (out->mask & TCIF_PARAM) out->lParam = it.lParam;
  // Only the state bits the caller asked for are reported.
  if (out->mask & TCIF_STATE) out->dwState = it.state & out->dwStateMask;
  return TRUE;
}

// Changes only the fields named in the mask and leaves the others as they were.
template <class T>
LRESULT TabControl::Set(int i, const T* in) {
  if (!in || i < 0 || i >= int(items_.size())) return FALSE;
  TabItem& it = items_[size_t(i)];
  if (in->mask & TCIF_TEXT) it.text = LvTextIn(in->pszText);
  if (in->mask & TCIF_IMAGE) it.image = in->iImage;
  if (in->mask & TCIF_PARAM) it.lParam = in->lParam;
  // Bits outside the mask survive: state 3 with mask 1 and new value 0 becomes 2.
  if (in->mask & TCIF_STATE) it.state = (it.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
  Invalidate();
  return TRUE;
}

LRESULT TabControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = images_;
      images_ = reinterpret_cast<HIMAGELIST>(lParam);
      Invalidate();
      // The previous list goes back to the caller, who remains responsible for it.
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMCOUNT: return LRESULT(items_.size());
    case TCM_GETITEMA: return Get(int(wParam), reinterpret_cast<TCITEMA*>(lParam));
    case TCM_GETITEMW: return Get(int(wParam), reinterpret_cast<TCITEMW*>(lParam));
    case TCM_SETITEMA: return Set(int(wParam), reinterpret_cast<const TCITEMA*>(lParam));
    case TCM_SETITEMW: return Set(int(wParam), reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_INSERTITEMA: return Insert(int(wParam), reinterpret_cast<const TCITEMA*>(lParam));
    case TCM_INSERTITEMW: return Insert(int(wParam), reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_DELETEITEM: {
      int i = int(wParam);
      if (i < 0 || i >= int(items_.size())) return FALSE;
      items_.erase(items_.begin() + i);
      // Deleting the selected tab leaves no selection and sends no notice. A later selection moves
      // down: cur_ 3 becomes 2 when tab 1 goes.
      if (cur_ == i) cur_ = -1;
      else if (cur_ > i) --cur_;
      if (focus_ == i) focus_ = -1;
      else if (focus_ > i) --focus_;
      Invalidate();
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      items_.clear();
      cur_ = focus_ = -1;
      Invalidate();
      return TRUE;
    case TCM_GETITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      QRect q = TabRect(int(wParam));
      if (!r || q.isNull()) return FALSE;
      *r = ToRect(q);
      return TRUE;
    }
    case TCM_GETCURSEL: return cur_;
    case TCM_SETCURSEL: {
      int old = cur_;
      int i = int(wParam);
      // A bad index leaves the selection alone; the -1 returned is also what a valid call gives
      // when nothing was selected.
      if (i < 0 || i >= int(items_.size())) return -1;
      cur_ = focus_ = i;  // no notices when the program selects
      Invalidate();
      return old;
    }
    case TCM_GETCURFOCUS: return focus_;
    case TCM_SETCURFOCUS:
      // Takes the same way as a click, so the parent gets both notices and can refuse.
      SelectByUser(int(wParam));
      return 0;
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!info) return -1;
      return HitTest(QPoint(info->pt.x, info->pt.y), &info->flags);
    }
    // Converts between the window's rectangle and the display area. With tabs 24 high on top,
    // 0,0,200,100 becomes 4,30,196,96, the top being 4 for the frame and 26 for the row. A nonzero
    // wParam turns the signs round and gives the first rectangle back.
    case TCM_ADJUSTRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      int tabs = items_.empty() ? 0 : TabHeight() + 2;
      int sign = wParam ? -1 : 1;  // TRUE: from a display area to the window
      r->left += sign * kTabFrame;
      r->right -= sign * kTabFrame;
      if (Bottom()) {
        r->top += sign * kTabFrame;
        r->bottom -= sign * (kTabFrame + tabs);
      } else {
        r->top += sign * (kTabFrame + tabs);
        r->bottom -= sign * kTabFrame;
      }
      return 0;
    }
    case TCM_SETITEMSIZE: {
      // The old size must be read before itemSize_ is overwritten. Without tabs the old width is
      // 0, from the null rectangle.
      QSize old(TabRect(0).width(), TabHeight());
      // A zero width or height brings back the measured value for that direction.
      itemSize_ = QSize(LOWORD(lParam), HIWORD(lParam));
      Invalidate();
      return MAKELONG(old.width(), old.height());
    }
    case TCM_SETMINTABWIDTH: {
      int old = minWidth_;
      minWidth_ = int(lParam);
      Invalidate();
      return old;
    }
    case TCM_GETROWCOUNT: return items_.empty() ? 0 : 1;
    case TCM_SETTOOLTIPS:
      tooltips_ = reinterpret_cast<HWND>(wParam);
      return 0;
    case TCM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case TCM_HIGHLIGHTITEM: {
      int i = int(wParam);
      if (i < 0 || i >= int(items_.size())) return FALSE;
      items_[size_t(i)].state = LOWORD(lParam) ? (items_[size_t(i)].state | TCIS_HIGHLIGHTED)
                                               : (items_[size_t(i)].state & ~DWORD(TCIS_HIGHLIGHTED));
      Invalidate();
      return TRUE;
    }
    case TCM_DESELECTALL:
    case TCM_SETEXTENDEDSTYLE:
    case TCM_GETEXTENDEDSTYLE:
    case TCM_SETPADDING:
    case TCM_REMOVEIMAGE:
    case TCM_SETITEMEXTRA:
      return 0;
    case WM_GETDLGCODE:
      // Without this a dialog would take the arrow keys for moving between controls, and
      // WM_KEYDOWN would not see them.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus rectangle is drawn only while the control has the focus, so both changes need a
      // repaint.
      Invalidate();
      return 0;
    case WM_LBUTTONDOWN: {
      UINT flags;
      int i = HitTest(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), &flags);
      if (i >= 0) {
        // Focus moves before the selection, so the control already has it when the parent gets the
        // notices.
        if (!(Style() & TCS_FOCUSNEVER) && GetFocus() != hwnd()) SetFocus(hwnd());
        SelectByUser(i);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      NotifyCode(NM_CLICK);
      return 0;
    case WM_RBUTTONUP:
      NotifyCode(NM_RCLICK);
      return 0;
    case WM_KEYDOWN: {
      NMTCKEYDOWN kd{};
      kd.wVKey = WORD(wParam);
      Notify(&kd.hdr, TCN_KEYDOWN);
      // Counted after the key notice, because its handler may have added or removed tabs.
      int n = int(items_.size());
      if (n == 0) return 0;
      // The clamping makes a key at either end select the current tab again, which SelectByUser
      // ignores. With no selection, Left and Right both lead to tab 0.
      if (wParam == VK_LEFT) SelectByUser(std::max(0, cur_ - 1));
      else if (wParam == VK_RIGHT) SelectByUser(std::min(n - 1, cur_ + 1));
      else if (wParam == VK_HOME) SelectByUser(0);
      else if (wParam == VK_END) SelectByUser(n - 1);
      return 0;
    }
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

// Draws the background and frame first, then the tabs over them from left to right.
void TabControl::Paint(HDC hdc, const QRect& client) {
  RECT pane = ToRect(client);
  int tabs = items_.empty() ? 0 : TabHeight() + 2;
  if (Bottom()) pane.bottom -= tabs; else pane.top += tabs;
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, ToQColor(GetSysColor(COLOR_BTNFACE)));
    QStyleOptionTabWidgetFrame frame;
    InitOption(frame, ToQRect(pane));
    frame.shape = Bottom() ? QTabBar::RoundedSouth : QTabBar::RoundedNorth;
    QtStyle()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p);
  });
  bool focused = Focused();
  for (int i = 0; i < int(items_.size()); ++i) {
    QRect r = TabRect(i);
    // The parent draws the whole tab, so the built-in shape, image, text and focus rectangle are
    // skipped.
    if (Style() & TCS_OWNERDRAWFIXED) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_TAB;
      dis.CtlID = Id();
      dis.itemID = UINT(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = i == cur_ ? ODS_SELECTED : 0;
      dis.hwndItem = hwnd();
      dis.hDC = hdc;
      dis.rcItem = ToRect(r);
      dis.itemData = ULONG_PTR(items_[size_t(i)].lParam);
      if (HWND to = NotifyWindow()) SendMessageW(to, WM_DRAWITEM, WPARAM(Id()), LPARAM(&dis));
      continue;
    }
    const TabItem& it = items_[size_t(i)];
    Draw(hdc, [&](QPainter& p) {
      QStyleOptionTab opt;
      // The selected tab is drawn 2 pixels larger at both sides and on the edge away from the
      // pane, so it stands out. Its rectangle for hit tests stays as TabRect gives it.
      InitOption(opt, i == cur_ ? r.adjusted(-2, Bottom() ? 0 : -2, 2, Bottom() ? 2 : 0) : r);
      opt.shape = Bottom() ? QTabBar::RoundedSouth : QTabBar::RoundedNorth;
      opt.position = items_.size() == 1 ? QStyleOptionTab::OnlyOneTab
                     : i == 0           ? QStyleOptionTab::Beginning
                     : i + 1 == int(items_.size()) ? QStyleOptionTab::End
                                                   : QStyleOptionTab::Middle;
      if (i == cur_) opt.state |= QStyle::State_Selected;
      // The focus look is kept for one tab at most: the one at focus_, while the control has the
      // focus.
      if (!(focused && i == focus_)) opt.state &= ~QStyle::State_HasFocus;
      QtStyle()->drawControl(QStyle::CE_TabBarTabShape, &opt, &p);
      QRect in = r.adjusted(kTabPad, 0, -kTabPad, 0);
      if (images_ && it.image >= 0) {
        QSize sz = ImageListSize(images_);
        PaintImageListImage(p, images_, it.image, QPoint(in.left(), r.center().y() - sz.height() / 2), ILD_TRANSPARENT);
        // The text is centred in what remains to the right of the image.
        in.setLeft(in.left() + sz.width() + 3);
      }
      p.setFont(Font());
      p.setPen(Palette().color((it.state & TCIS_HIGHLIGHTED) ? QPalette::Highlight : QPalette::ButtonText));
      DrawLabel(p, in, ToQString(it.text), int(Qt::AlignCenter), false);
      if (focused && i == focus_) {
        QStyleOptionFocusRect fo;
        InitOption(fo, r.adjusted(3, 3, -3, -3));
        QtStyle()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, &p);
      }
    });
  }
}

}  // namespace

// TabControl is local to this file, so this procedure is the way in for the code that registers
// the window class.
LRESULT CALLBACK TabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<TabControl>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
