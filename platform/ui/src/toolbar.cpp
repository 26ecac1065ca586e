// The toolbar: buttons laid out in a row (wrapping when asked), images from added bitmaps or
// image lists, text from the string pool or the button, clicks as WM_COMMAND, check groups,
// drop-down buttons (TBN_DROPDOWN) and hot tracking.
#include <QStyleOptionToolButton>

#include <algorithm>
#include <cstring>

#include "listview_internal.h"
#include "win32/toolbar.h"
#include "win32/tooltip.h"

namespace zr::ui::controls {

namespace {

// Applies when the separator's image field is 0 or negative.
constexpr int kTbSeparator = 8;    // width of a separator without its own
// Layout adds this width, OnArrow tests it and Paint draws in it, so all three must go by the same
// value.
constexpr int kTbArrow = 12;       // width of a drop-down arrow part
// Added once to the bitmap size, not once per side: a 16 by 15 bitmap gives a button of 23 by 22.
constexpr int kTbPadX = 7, kTbPadY = 7;

// One button or separator. For a separator the image field is not a picture but its width in
// pixels.
struct TbButton {
  int image = -1;
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = BTNS_BUTTON;
  DWORD_PTR data = 0;
  // Text from the pool is copied when the button is inserted, so the button keeps no link to its
  // pool index.
  std::u16string text;  // the button's own text, or the pool's
  int width = 0;        // TBIF_SIZE: a width of its own
};

// Keeps buttons_ and rects_ in step: they share indexes, so whatever adds, removes or moves
// buttons must call Layout before anything reads a rectangle. Layout also hands the new rectangles
// to the tooltip. Messages name a button by command or by index, and IndexOf turns the first into
// the second. A mouse press is held in pressed_ and in the button's state until the release, which
// ends in Click.
class Toolbar final : public Control {
 public:
  Toolbar(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs) {}
  ~Toolbar() override {
    // Only the list built from added bitmaps belongs to the toolbar; lists set by message stay
    // with the program.
    if (ownImages_) ImageList_Destroy(ownImages_);
  }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // A list set by the program takes precedence over the one made from added bitmaps.
  HIMAGELIST Images() const { return images_ ? images_ : ownImages_; }
  // The stored bitmap size counts only while there is no list at all.
  QSize BitmapSize() const { return Images() ? ImageListSize(Images()) : bitmapSize_; }
  bool HasText() const {
    return std::any_of(buttons_.begin(), buttons_.end(), [](const TbButton& b) { return !b.text.empty(); });
  }
  QSize ButtonSize() const;
  void Layout();
  // The first button with the command wins. Separators are passed over, so the command value of
  // one can't hide a real button.
  int IndexOf(int command) const {
    for (size_t k = 0; k < buttons_.size(); ++k)
      if (buttons_[k].command == command && !(buttons_[k].style & BTNS_SEP)) return int(k);
    return -1;
  }
  int HitTest(QPoint at) const;
  // Tells whether a click opens the drop-down instead of pressing the button. Without a separate
  // arrow part the whole button does. With one, only the right end counts: a button at x 0 with
  // width 35 has right() 34, so it starts at x 22. The index must be valid and laid out.
  bool OnArrow(int i, QPoint at) const {
    const TbButton& b = buttons_[size_t(i)];
    if (!(b.style & BTNS_DROPDOWN)) return false;
    if ((b.style & BTNS_WHOLEDROPDOWN) || !(exStyle_ & TBSTYLE_EX_DRAWDDARROWS)) return true;
    return at.x() >= rects_[size_t(i)].right() - kTbArrow;
  }
  LRESULT DropDown(int i);
  void Click(int i);
  void SetHot(int i, DWORD why);
  template <class T>
  LRESULT InsertButtons(int at, int n, const T* in);
  template <class T>
  LRESULT ButtonInfo(int id, T* info, bool set);
  void AutoSize();
  // TBSTYLE_TOOLTIPS: one tool per button, its text asked of the parent.
  void SyncTools();

  std::vector<TbButton> buttons_;
  // One entry per button; a null rectangle marks a hidden button, which hit tests and painting
  // then pass over.
  std::vector<QRect> rects_;
  std::vector<std::u16string> strings_;
  HIMAGELIST images_ = nullptr, hotImages_ = nullptr, disabledImages_ = nullptr;
  HIMAGELIST ownImages_ = nullptr;  // made from TB_ADDBITMAP
  QSize bitmapSize_{16, 15};
  // Invalid until the message arrives, and then a lower limit, not an exact size.
  QSize buttonSize_;  // TB_SETBUTTONSIZE
  DWORD exStyle_ = 0;
  int indent_ = 0;
  int hot_ = -1;
  // The button held down with the mouse, or -1. It stays set while the pointer is dragged off the
  // button.
  int pressed_ = -1;
  HWND tooltips_ = nullptr;
  // The window set by TB_SETPARENT; when null, commands go to the real parent.
  HWND notify_ = nullptr;
  std::vector<UINT_PTR> tools_;  // the ids of the tools given to the tooltip
};

// One size for all buttons, taken from the bitmap and the widest text, hidden buttons included.
// With a 16 by 15 bitmap, text 40 wide and a font 16 high, the list style gives 69 by 22, text
// beside the image; otherwise it is 46 by 38, text below.
QSize Toolbar::ButtonSize() const {
  QSize bm = BitmapSize();
  QSize s(bm.width() + kTbPadX, bm.height() + kTbPadY);
  if (HasText()) {
    QFontMetrics fm(Font());
    int widest = 0;
    for (const TbButton& b : buttons_) widest = std::max(widest, fm.horizontalAdvance(ToQString(b.text)));
    if (Style() & TBSTYLE_LIST)
      s.setWidth(s.width() + widest + 6);
    else {
      s.setWidth(std::max(s.width(), widest + 6));
      s.setHeight(s.height() + fm.height());
    }
  }
  // expandedTo takes the larger value in each direction, so a size set too small can't cut off the
  // image or text.
  if (buttonSize_.isValid()) s = s.expandedTo(buttonSize_);
  return s;
}

// Replaces the tooltip's tools with the present layout. Layout calls it at its end, when the
// rectangles are final.
void Toolbar::SyncTools() {
  if (!tooltips_ || !IsWindow(tooltips_)) return;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = hwnd();
  // The old tools are removed by the ids they were added with, since the commands in buttons_ may
  // have changed or gone since.
  for (UINT_PTR id : tools_) {
    ti.uId = id;
    SendMessageW(tooltips_, TTM_DELTOOLW, 0, LPARAM(&ti));
  }
  tools_.clear();
  for (size_t k = 0; k < buttons_.size() && k < rects_.size(); ++k) {
    // Separators and hidden buttons get no tool.
    if ((buttons_[k].style & BTNS_SEP) || rects_[k].isNull()) continue;
    ti.uId = UINT_PTR(buttons_[k].command);
    ti.rect = ToRect(rects_[k]);
    // The tooltip asks this window for the text when it needs it, and the WM_NOTIFY case passes
    // the question on.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    // Only tools the tooltip accepted are remembered for removal.
    if (SendMessageW(tooltips_, TTM_ADDTOOLW, 0, LPARAM(&ti))) tools_.push_back(ti.uId);
  }
}

// Places the buttons from left to right and starts new rows where needed. In a client 100 wide
// with wrapping, no indent and buttons of 40 by 22, the first two sit at x 0 and 40; the third
// would end at 120, so it goes to x 0, y 22.
void Toolbar::Layout() {
  // Every rectangle starts null, which is how the hidden buttons skipped below stay out of reach.
  rects_.assign(buttons_.size(), QRect());
  QSize bs = ButtonSize();
  int x = indent_, y = 0;
  int width = Client().width();
  for (size_t k = 0; k < buttons_.size(); ++k) {
    TbButton& b = buttons_[k];
    if (b.state & TBSTATE_HIDDEN) continue;
    int w = bs.width();
    // The width is settled in order: a separator's own or default width, then a width set through
    // TBIF_SIZE, then the common width with 12 more for a separate arrow. A button with its own
    // width gets nothing added for the arrow.
    if (b.style & BTNS_SEP) w = b.image > 0 ? b.image : kTbSeparator;
    else if (b.width > 0) w = b.width;
    else if ((b.style & BTNS_DROPDOWN) && (exStyle_ & TBSTYLE_EX_DRAWDDARROWS) && !(b.style & BTNS_WHOLEDROPDOWN))
      w += kTbArrow;
    // The test x > indent_ keeps a button wider than the row at the start of its row; without it
    // such a button would leave an empty row above it.
    if ((Style() & TBSTYLE_WRAPABLE) && x > indent_ && x + w > width) {
      x = indent_;
      y += bs.height();
    }
    rects_[k] = QRect(x, y, w, bs.height());
    x += w;
    // A forced break after this button, with or without the wrapping style. A hidden button never
    // gets here, so its wrap bit has no effect.
    if (b.state & TBSTATE_WRAP) {
      x = indent_;
      y += bs.height();
    }
  }
  SyncTools();
}

// Returns the index for a button and a negative number for the rest: the separator at index 2
// gives -3, and a miss among 5 buttons gives -6. Callers that want a button need only test for
// less than zero.
int Toolbar::HitTest(QPoint at) const {
  for (size_t k = 0; k < rects_.size(); ++k)
    if (rects_[k].contains(at)) return (buttons_[k].style & BTNS_SEP) ? -int(k) - 1 : int(k);
  return -int(buttons_.size()) - 1;
}

// Sizes the window to its rows and, unless told not to, places it along the top or bottom edge of
// the parent.
void Toolbar::AutoSize() {
  // The height is taken from the rectangles, so they must be current first.
  Layout();
  DWORD style = Style();
  if (style & CCS_NORESIZE) return;
  HWND parent = GetParent(hwnd());
  if (!parent) return;
  RECT pc;
  GetClientRect(parent, &pc);
  int h = 0;
  // QRect's bottom() is the last row inside, hence the 1. A null rectangle has bottom -1 and adds
  // nothing.
  for (const QRect& r : rects_) h = std::max(h, r.bottom() + 1);
  // An empty toolbar still gets the height of one button.
  h = std::max(h, ButtonSize().height());
  // Two pixels are kept for the divider: two rows of 22 give a height of 46, or 44 without it.
  h += (style & CCS_NODIVIDER) ? 0 : 2;
  if (style & CCS_NOPARENTALIGN) {
    RECT wr;
    GetWindowRect(hwnd(), &wr);
    // Only the height changes here; the position is left alone and the width is the window's
    // present one.
    SetWindowPos(hwnd(), nullptr, 0, 0, wr.right - wr.left, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // CCS_BOTTOM consists of more than one bit, and CCS_TOP shares one of them, so the whole value
  // must match.
  bool bottom = (style & CCS_BOTTOM) == CCS_BOTTOM;
  SetWindowPos(hwnd(), nullptr, 0, bottom ? pc.bottom - h : 0, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sends TBN_DROPDOWN with a copy of the button's data and its rectangle in client coordinates,
// where the parent can place a menu. The index must be valid.
LRESULT Toolbar::DropDown(int i) {
  const TbButton& b = buttons_[size_t(i)];
  NMTOOLBARW nm{};
  nm.iItem = b.command;
  nm.tbButton.iBitmap = b.image;
  nm.tbButton.idCommand = b.command;
  nm.tbButton.fsState = b.state;
  nm.tbButton.fsStyle = b.style;
  nm.tbButton.dwData = b.data;
  nm.rcButton = ToRect(rects_[size_t(i)]);
  return Notify(&nm.hdr, TBN_DROPDOWN);
}

// Carries out a completed click: first the check state changes, then the command goes out, so a
// handler that asks for the state sees the new one.
void Toolbar::Click(int i) {
  TbButton& b = buttons_[size_t(i)];
  // The check-group style is a combination of bits, so both must be present; a plain check button
  // has only one of them.
  if ((b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
    // The group: the run of check-group buttons around this one, without separators.
    size_t lo = size_t(i), hi = size_t(i);
    while (lo > 0 && (buttons_[lo - 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) --lo;
    while (hi + 1 < buttons_.size() && (buttons_[hi + 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) ++hi;
    // The whole run is cleared before this button is set, which leaves exactly one checked.
    // Clicking the checked button again leaves it checked.
    for (size_t k = lo; k <= hi; ++k) buttons_[k].state &= BYTE(~TBSTATE_CHECKED);
    b.state |= TBSTATE_CHECKED;
  } else if (b.style & BTNS_CHECK) {
    // A check button outside a group simply toggles.
    b.state ^= TBSTATE_CHECKED;
  }
  Invalidate();
  int id = b.command;
  HWND to = notify_ ? notify_ : GetParent(hwnd());
  // The command travels in the low 16 bits with a zero notification code, and lParam carries the
  // toolbar's handle.
  if (to) SendMessageW(to, WM_COMMAND, MAKEWPARAM(id & 0xFFFF, 0), reinterpret_cast<LPARAM>(hwnd()));
}

// Changes the hot button if the parent agrees. An index of -1 means none; any other must be valid,
// as the new command is read without a test.
void Toolbar::SetHot(int i, DWORD why) {
  if (i == hot_) return;
  NMTBHOTITEM nm{};
  nm.idOld = hot_ >= 0 && hot_ < int(buttons_.size()) ? buttons_[size_t(hot_)].command : 0;
  nm.idNew = i >= 0 ? buttons_[size_t(i)].command : 0;
  // Coming from no hot button marks entering, going to none marks leaving; a move from one button
  // to another sets neither flag.
  nm.dwFlags = why | (hot_ < 0 ? HICF_ENTERING : 0) | (i < 0 ? HICF_LEAVING : 0);
  // A nonzero answer refuses the change, and hot_ keeps its old value.
  if (Notify(&nm.hdr, TBN_HOTITEMCHANGE)) return;
  hot_ = i;
  Invalidate();
}

// Inserts n buttons in the order given. The position is clamped, so one past the end appends.
template <class T>
LRESULT Toolbar::InsertButtons(int at, int n, const T* in) {
  if (!in || n < 0) return FALSE;
  at = std::clamp(at, 0, int(buttons_.size()));
  for (int k = 0; k < n; ++k) {
    TbButton b;
    b.image = in[k].iBitmap;
    b.command = in[k].idCommand;
    b.state = in[k].fsState;
    b.style = in[k].fsStyle;
    b.data = in[k].dwData;
    // The field holds either a pool index or a pointer. With 3 strings in the pool, 2 takes the
    // third string, 5 gives no text, and a value above 0xFFFF is read as a pointer to text in the
    // character set of T.
    INT_PTR s = in[k].iString;
    if (s >= 0 && s < INT_PTR(strings_.size()))
      b.text = strings_[size_t(s)];
    else if (s > 0xFFFF)
      b.text = LvTextIn(reinterpret_cast<const typename T::Char*>(s));
    buttons_.insert(buttons_.begin() + at + k, b);
  }
  // Keeps the same button hot: with hot_ 1, two buttons inserted at 0 make it 3.
  if (hot_ >= at) hot_ += n;
  Layout();
  Invalidate();
  return TRUE;
}

// TBBUTTON read with the character set of the message (its iString may point at text).
struct TbButtonA : TBBUTTON {
  using Char = char;
};
// Adds a type name but no data, so it keeps the size of TBBUTTON and in[k] steps correctly through
// the caller's array.
struct TbButtonW : TBBUTTON {
  using Char = WCHAR;
};

// Reads or writes the fields named in dwMask. The id is a command unless TBIF_BYINDEX makes it an
// index, which is also the way to reach a separator. Reading returns the index, writing TRUE, and
// failure -1 in both cases.
template <class T>
LRESULT Toolbar::ButtonInfo(int id, T* info, bool set) {
  if (!info || info->cbSize < sizeof(T)) return -1;
  int i = (info->dwMask & TBIF_BYINDEX) ? id : IndexOf(id);
  if (i < 0 || i >= int(buttons_.size())) return -1;
  TbButton& b = buttons_[size_t(i)];
  if (set) {
    if (info->dwMask & TBIF_IMAGE) b.image = info->iImage;
    if (info->dwMask & TBIF_TEXT) b.text = LvTextIn(info->pszText);
    if (info->dwMask & TBIF_STATE) b.state = info->fsState;
    if (info->dwMask & TBIF_STYLE) b.style = info->fsStyle;
    if (info->dwMask & TBIF_LPARAM) b.data = info->lParam;
    if (info->dwMask & TBIF_COMMAND) b.command = info->idCommand;
    if (info->dwMask & TBIF_SIZE) b.width = info->cx;
    // Text, state, style and width can all move the buttons that follow.
    Layout();
    Invalidate();
    return TRUE;
  }
  if (info->dwMask & TBIF_IMAGE) info->iImage = b.image;
  if (info->dwMask & TBIF_TEXT) LvTextOut(b.text, info->pszText, info->cchText);
  if (info->dwMask & TBIF_STATE) info->fsState = b.state;
  if (info->dwMask & TBIF_STYLE) info->fsStyle = b.style;
  if (info->dwMask & TBIF_LPARAM) info->lParam = b.data;
  if (info->dwMask & TBIF_COMMAND) info->idCommand = b.command;
  // Reports the width as laid out, not the stored one, so a button without a width of its own
  // still gives its real size; a hidden one gives 0.
  if (info->dwMask & TBIF_SIZE) info->cx = WORD(rects_.size() > size_t(i) ? rects_[size_t(i)].width() : 0);
  return i;
}

LRESULT Toolbar::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Sets or clears one state bit of the button with this command; an unknown command gives FALSE.
  auto stateOf = [&](int id, BYTE bit, BOOL on) -> LRESULT {
    int i = IndexOf(id);
    if (i < 0) return FALSE;
    BYTE& s = buttons_[size_t(i)].state;
    s = on ? BYTE(s | bit) : BYTE(s & ~bit);
    // Of the bits passed in here, only the hidden one affects the positions.
    if (bit == TBSTATE_HIDDEN) Layout();
    Invalidate();
    return TRUE;
  };
  // Three answers: TRUE, FALSE, or -1 for an unknown command.
  auto isState = [&](int id, BYTE bit) -> LRESULT {
    int i = IndexOf(id);
    return i < 0 ? -1 : (buttons_[size_t(i)].state & bit) ? TRUE : FALSE;
  };
  switch (msg) {
    case WM_CREATE:
      if (Style() & TBSTYLE_TOOLTIPS) {
        // The tooltip's window class has to be registered before the window can be created.
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        tooltips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd(), nullptr,
                                    nullptr, nullptr);
      }
      // Comes after the tooltip is made, so that its tools can be added.
      Layout();
      return 0;
    case WM_NOTIFY: {
      // The tooltip asks for a button's text: the parent knows it.
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      HWND to = notify_ ? notify_ : GetParent(hwnd());
      // Only notices from this toolbar's own tooltip are passed on, and the parent's answer is
      // returned; others get 0.
      if (hdr && tooltips_ && hdr->hwndFrom == tooltips_ && to) return SendMessageW(to, WM_NOTIFY, wParam, lParam);
      return 0;
    }
    case WM_SIZE:
      Layout();
      Invalidate();
      return 0;
    case TB_ENABLEBUTTON: return stateOf(int(wParam), TBSTATE_ENABLED, LOWORD(lParam));
    case TB_CHECKBUTTON: return stateOf(int(wParam), TBSTATE_CHECKED, LOWORD(lParam));
    case TB_PRESSBUTTON: return stateOf(int(wParam), TBSTATE_PRESSED, LOWORD(lParam));
    case TB_HIDEBUTTON: return stateOf(int(wParam), TBSTATE_HIDDEN, LOWORD(lParam));
    case TB_INDETERMINATE: return stateOf(int(wParam), TBSTATE_INDETERMINATE, LOWORD(lParam));
    case TB_MARKBUTTON: return stateOf(int(wParam), TBSTATE_MARKED, LOWORD(lParam));
    case TB_ISBUTTONENABLED: return isState(int(wParam), TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return isState(int(wParam), TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return isState(int(wParam), TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN: return isState(int(wParam), TBSTATE_HIDDEN);
    case TB_ISBUTTONINDETERMINATE: return isState(int(wParam), TBSTATE_INDETERMINATE);
    case TB_ISBUTTONHIGHLIGHTED: return isState(int(wParam), TBSTATE_MARKED);
    case TB_SETSTATE: {
      int i = IndexOf(int(wParam));
      if (i < 0) return FALSE;
      // Replaces the whole state, including the hidden and wrap bits, so a new layout is needed.
      buttons_[size_t(i)].state = BYTE(LOWORD(lParam));
      Layout();
      Invalidate();
      return TRUE;
    }
    case TB_GETSTATE: {
      int i = IndexOf(int(wParam));
      return i < 0 ? -1 : buttons_[size_t(i)].state;
    }
    case TB_ADDBITMAP: {
      auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
      if (!add || add->hInst) return -1;  // only bitmaps by handle: no system bitmaps here
      QSize bm = bitmapSize_;
      // Built on the first bitmap, with the bitmap size in force at that moment.
      if (!ownImages_) ownImages_ = ImageList_Create(bm.width(), bm.height(), ILC_COLOR32 | ILC_MASK, 8, 8);
      // The count before adding is the index of the first new image: with 5 images already there,
      // the answer is 5.
      int first = ImageList_GetImageCount(ownImages_);
      // Light grey marks the transparent pixels of toolbar bitmaps.
      return ImageList_AddMasked(ownImages_, reinterpret_cast<HBITMAP>(add->nID), RGB(192, 192, 192)) < 0 ? -1 : first;
    }
    // The cast to TbButtonA or TbButtonW picks how a text pointer in iString is read; the rest is
    // the same for both.
    case TB_ADDBUTTONSA: return InsertButtons(int(buttons_.size()), int(wParam), static_cast<const TbButtonA*>(reinterpret_cast<const TBBUTTON*>(lParam)));
    case TB_ADDBUTTONSW: return InsertButtons(int(buttons_.size()), int(wParam), static_cast<const TbButtonW*>(reinterpret_cast<const TBBUTTON*>(lParam)));
    case TB_INSERTBUTTONA: return InsertButtons(int(wParam), 1, static_cast<const TbButtonA*>(reinterpret_cast<const TBBUTTON*>(lParam)));
    case TB_INSERTBUTTONW: return InsertButtons(int(wParam), 1, static_cast<const TbButtonW*>(reinterpret_cast<const TBBUTTON*>(lParam)));
    case TB_DELETEBUTTON: {
      int i = int(wParam);
      if (i < 0 || i >= int(buttons_.size())) return FALSE;
      NMTOOLBARW nm{};
      nm.iItem = buttons_[size_t(i)].command;
      // The parent is told while the button still exists.
      Notify(&nm.hdr, TBN_DELETINGBUTTON);
      // The handler may have removed buttons itself, so the index is checked again before the
      // erase.
      if (i >= int(buttons_.size())) return FALSE;
      buttons_.erase(buttons_.begin() + i);
      // The erase shifts the indexes, so the stored ones are dropped rather than adjusted.
      hot_ = pressed_ = -1;
      Layout();
      Invalidate();
      return TRUE;
    }
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lParam);
      int i = int(wParam);
      if (!out || i < 0 || i >= int(buttons_.size())) return FALSE;
      const TbButton& b = buttons_[size_t(i)];
      *out = TBBUTTON{};
      out->iBitmap = b.image;
      out->idCommand = b.command;
      out->fsState = b.state;
      out->fsStyle = b.style;
      out->dwData = b.data;
      // No pool index is kept after insertion, so none is reported.
      out->iString = -1;
      return TRUE;
    }
    case TB_BUTTONCOUNT: return LRESULT(buttons_.size());
    case TB_COMMANDTOINDEX: return IndexOf(int(wParam));
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      // TB_GETRECT names the button by command, TB_GETITEMRECT by index. A hidden button has a
      // null rectangle and gives FALSE.
      int i = msg == TB_GETRECT ? IndexOf(int(wParam)) : int(wParam);
      if (!r || i < 0 || i >= int(buttons_.size()) || rects_[size_t(i)].isNull()) return FALSE;
      *r = ToRect(rects_[size_t(i)]);
      return TRUE;
    }
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBUTTONSIZE:
      buttonSize_ = QSize(LOWORD(lParam), HIWORD(lParam));
      Layout();
      Invalidate();
      return TRUE;
    case TB_SETBITMAPSIZE:
      // Zero is raised to 1, so an image list is never asked for with an empty size.
      bitmapSize_ = QSize(std::max<int>(1, LOWORD(lParam)), std::max<int>(1, HIWORD(lParam)));
      if (ownImages_) ImageList_SetIconSize(ownImages_, bitmapSize_.width(), bitmapSize_.height());
      Layout();
      return TRUE;
    case TB_AUTOSIZE:
      AutoSize();
      return 0;
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case TB_SETTOOLTIPS: tooltips_ = reinterpret_cast<HWND>(wParam); return 0;
    case TB_SETPARENT: {
      // Read before notify_ changes, as the answer is the window that received the commands until
      // now.
      HWND old = notify_ ? notify_ : GetParent(hwnd());
      notify_ = reinterpret_cast<HWND>(wParam);
      // Tells the base class too: notify_ serves the messages sent directly from this class.
      SetNotifyWindow(notify_);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETROWS: {
      std::vector<int> tops;
      for (const QRect& r : rects_)
        if (!r.isNull() && std::find(tops.begin(), tops.end(), r.top()) == tops.end()) tops.push_back(r.top());
      return LRESULT(std::max<size_t>(1, tops.size()));
    }
    case TB_SETCMDID: {
      int i = int(wParam);
      if (i < 0 || i >= int(buttons_.size())) return FALSE;
      buttons_[size_t(i)].command = int(lParam);
      return TRUE;
    }
    case TB_CHANGEBITMAP: {
      int i = IndexOf(int(wParam));
      if (i < 0) return FALSE;
      buttons_[size_t(i)].image = int(lParam);
      Invalidate();
      return TRUE;
    }
    case TB_GETBITMAP: {
      int i = IndexOf(int(wParam));
      return i < 0 ? -1 : buttons_[size_t(i)].image;
    }
    case TB_SETINDENT:
      indent_ = int(wParam);
      Layout();
      Invalidate();
      return TRUE;
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: {
      // The reference lets one body serve all three lists; the old handle is returned and not
      // destroyed.
      HIMAGELIST& slot = msg == TB_SETIMAGELIST ? images_ : msg == TB_SETHOTIMAGELIST ? hotImages_ : disabledImages_;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      Layout();
      Invalidate();
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(Images());
    case TB_GETHOTIMAGELIST: return reinterpret_cast<LRESULT>(hotImages_);
    case TB_GETDISABLEDIMAGELIST: return reinterpret_cast<LRESULT>(disabledImages_);
    case TB_SETSTYLE:
      SetWindowLongPtrW(hwnd(), GWL_STYLE, LONG_PTR(lParam));
      Layout();
      return 0;
    case TB_GETSTYLE: return LRESULT(Style());
    case TB_GETBUTTONSIZE: {
      QSize s = ButtonSize();
      return MAKELONG(s.width(), s.height());
    }
    case TB_SETEXTENDEDSTYLE: {
      DWORD old = exStyle_;
      exStyle_ = DWORD(lParam);
      // Turning separate arrows on or off changes the width of drop-down buttons by 12.
      Layout();
      Invalidate();
      return LRESULT(old);
    }
    case TB_GETEXTENDEDSTYLE: return LRESULT(exStyle_);
    case TB_HITTEST: {
      auto* pt = reinterpret_cast<const POINT*>(lParam);
      return pt ? HitTest(QPoint(pt->x, pt->y)) : -1;
    }
    case TB_GETHOTITEM: return hot_;
    case TB_SETHOTITEM: {
      int old = hot_;
      // An index out of range clears the hot button. The parent may refuse the change, so hot_ can
      // still be the old value afterwards.
      SetHot(int(wParam) >= 0 && int(wParam) < int(buttons_.size()) ? int(wParam) : -1, HICF_OTHER);
      return old;
    }
    case TB_MOVEBUTTON: {
      int from = int(wParam), to = int(lParam);
      int n = int(buttons_.size());
      if (from < 0 || from >= n || to < 0 || to >= n) return FALSE;
      TbButton b = buttons_[size_t(from)];
      buttons_.erase(buttons_.begin() + from);
      // The target is an index in the list after the removal: moving 0 to 2 in A B C D gives B C A
      // D.
      buttons_.insert(buttons_.begin() + to, b);
      Layout();
      Invalidate();
      return TRUE;
    }
    // The extent is measured from the client origin, so the indent is included; hidden buttons
    // don't count.
    case TB_GETMAXSIZE: {
      auto* size = reinterpret_cast<SIZE*>(lParam);
      if (!size) return FALSE;
      int w = 0, h = 0;
      for (const QRect& r : rects_)
        if (!r.isNull()) {
          w = std::max(w, r.right() + 1);
          h = std::max(h, r.bottom() + 1);
        }
      *size = SIZE{w, h};
      return TRUE;
    }
    case TB_ADDSTRINGA:
    case TB_ADDSTRINGW: {
      if (wParam || !lParam) return -1;  // strings from resources come through the resource layer
      int first = int(strings_.size());
      if (msg == TB_ADDSTRINGA) {
        // The strings follow one another, each with its terminator, and an empty string ends the
        // list: "New" and "Open" add two entries. The index of the first comes back, and the
        // buttons refer to it through iString.
        for (auto* p = reinterpret_cast<const char*>(lParam); *p; p += std::strlen(p) + 1) strings_.push_back(LvTextIn(p));
      } else {
        for (auto* p = reinterpret_cast<LPCWSTR>(lParam); *p; p += std::char_traits<char16_t>::length(p) + 1)
          strings_.push_back(LvTextIn(p));
      }
      return first;
    }
    case TB_GETBUTTONTEXTA:
    case TB_GETBUTTONTEXTW: {
      int i = IndexOf(int(wParam));
      if (i < 0) return -1;
      const std::u16string& t = buttons_[size_t(i)].text;
      if (msg == TB_GETBUTTONTEXTW) {
        // The message carries no buffer size, so the buffer must hold the text and its terminator.
        // A null pointer just asks for the length.
        if (lParam) LvTextOut(t, reinterpret_cast<LPWSTR>(lParam), int(t.size()) + 1);
        return LRESULT(t.size());
      }
      // Room for three bytes per UTF-16 unit and a terminator: 4 units get 13 bytes. The length
      // returned is counted after the conversion.
      std::string bytes(t.size() * 3 + 1, '\0');
      LvTextOut(t, bytes.data(), int(bytes.size()));
      size_t n = std::strlen(bytes.c_str());
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), bytes.c_str(), n + 1);
      return LRESULT(n);
    }
    case TB_GETBUTTONINFOA: return ButtonInfo(int(wParam), reinterpret_cast<TBBUTTONINFOA*>(lParam), false);
    case TB_GETBUTTONINFOW: return ButtonInfo(int(wParam), reinterpret_cast<TBBUTTONINFOW*>(lParam), false);
    // The comparison turns the -1 of a failure into FALSE.
    case TB_SETBUTTONINFOA: return ButtonInfo(int(wParam), reinterpret_cast<TBBUTTONINFOA*>(lParam), true) >= 0;
    case TB_SETBUTTONINFOW: return ButtonInfo(int(wParam), reinterpret_cast<TBBUTTONINFOW*>(lParam), true) >= 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click is handled like the first, so fast clicking loses no
    // clicks.
    case WM_LBUTTONDBLCLK: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      int i = HitTest(at);
      // Separators and empty space are negative here, and disabled buttons ignore the press.
      if (i < 0 || !(buttons_[size_t(i)].state & TBSTATE_ENABLED)) return 0;
      if (OnArrow(i, at)) {
        // The button looks pressed for as long as the parent handles the notice, for instance
        // while a menu is open. No capture is taken and no command follows.
        buttons_[size_t(i)].state |= TBSTATE_PRESSED;
        Invalidate();
        DropDown(i);
        // The parent may have deleted buttons during the notice.
        if (i < int(buttons_.size())) buttons_[size_t(i)].state &= BYTE(~TBSTATE_PRESSED);
        Invalidate();
        return 0;
      }
      pressed_ = i;
      buttons_[size_t(i)].state |= TBSTATE_PRESSED;
      // With the capture, moves and the release arrive even when the pointer has left the window.
      SetCapture(hwnd());
      Invalidate();
      return 0;
    }
    case WM_MOUSEMOVE: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // The tooltip gets its mouse moves from here, as its tools are added without a flag that
      // makes it watch the window itself.
      if (tooltips_) {
        MSG m{};
        m.hwnd = hwnd();
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        SendMessageW(tooltips_, TTM_RELAYEVENT, 0, LPARAM(&m));
      }
      int i = HitTest(at);
      if (pressed_ >= 0) {
        // During a press the pressed bit follows the pointer: it goes off when the pointer leaves
        // the button and comes back when it returns. The release reads this bit to decide about
        // the click.
        bool over = i == pressed_;
        BYTE& s = buttons_[size_t(pressed_)].state;
        BYTE next = over ? BYTE(s | TBSTATE_PRESSED) : BYTE(s & ~TBSTATE_PRESSED);
        if (next != s) {
          s = next;
          Invalidate();
        }
      } else if (Style() & TBSTYLE_FLAT) {
        SetHot(i >= 0 && (buttons_[size_t(i)].state & TBSTATE_ENABLED) ? i : -1, HICF_MOUSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int i = pressed_;
      // Must be cleared before the capture is released: the release sends WM_CAPTURECHANGED, whose
      // handler would otherwise take the pressed bit off this button and the click would be lost.
      pressed_ = -1;
      if (GetCapture() == hwnd()) ReleaseCapture();
      if (i < 0 || i >= int(buttons_.size())) return 0;
      // The bit is read before it is cleared; it is set only if the pointer was last seen over the
      // button.
      bool inside = buttons_[size_t(i)].state & TBSTATE_PRESSED;
      buttons_[size_t(i)].state &= BYTE(~TBSTATE_PRESSED);
      Invalidate();
      NotifyCode(NM_CLICK);
      // The click notice comes first and may change the buttons, so the index is tested once more
      // before Click uses it.
      if (inside && i < int(buttons_.size())) Click(i);
      return 0;
    }
    case WM_RBUTTONUP:
      NotifyCode(NM_RCLICK);
      return 0;
    case WM_MOUSELEAVE:
      SetHot(-1, HICF_MOUSE);
      return 0;
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the press ends without a click.
      if (pressed_ >= 0 && pressed_ < int(buttons_.size())) buttons_[size_t(pressed_)].state &= BYTE(~TBSTATE_PRESSED);
      pressed_ = -1;
      Invalidate();
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

// Asks the parent first, then draws the background and each visible button with its panel, image,
// text and arrow.
void Toolbar::Paint(HDC hdc, const QRect& client) {
  bool transparent = Style() & TBSTYLE_TRANSPARENT;
  NMCUSTOMDRAW cd{};
  cd.hdc = hdc;
  cd.rc = ToRect(client);
  LRESULT answer = CustomDraw(cd, CDDS_PREPAINT);
  Draw(hdc, [&](QPainter& p) {
    if (!transparent) p.fillRect(client, ToQColor(GetSysColor(COLOR_BTNFACE)));
  });
  // The parent can replace the drawing of the buttons, but the background above is filled all the
  // same unless the toolbar is transparent.
  if (answer & CDRF_SKIPDEFAULT) return;
  bool flat = Style() & TBSTYLE_FLAT;
  QSize bm = BitmapSize();
  for (size_t k = 0; k < buttons_.size(); ++k) {
    const TbButton& b = buttons_[k];
    QRect r = k < rects_.size() ? rects_[k] : QRect();
    if (r.isNull()) continue;
    Draw(hdc, [&](QPainter& p) {
      // A separator is an etched line: a dark one with a light one just right of it.
      if (b.style & BTNS_SEP) {
        int x = r.center().x();
        p.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
        p.drawLine(x, r.top() + 2, x, r.bottom() - 2);
        p.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        p.drawLine(x + 1, r.top() + 2, x + 1, r.bottom() - 2);
        return;
      }
      bool enabled = b.state & TBSTATE_ENABLED;
      // A checked button is drawn sunken just like a pressed one.
      bool down = b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED);
      bool hot = int(k) == hot_;
      QStyleOptionToolButton opt;
      InitOption(opt, r);
      opt.state &= ~QStyle::State_HasFocus;
      if (!enabled) opt.state &= ~QStyle::State_Enabled;
      if (down) opt.state |= QStyle::State_Sunken;
      else opt.state |= QStyle::State_Raised;
      if (b.state & TBSTATE_CHECKED) opt.state |= QStyle::State_On;
      if (hot) opt.state |= QStyle::State_MouseOver;
      // Flat buttons show a panel only while down or hot; the others show it all the time.
      if (!flat || down || hot) QtStyle()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p);
      bool arrow = (b.style & BTNS_DROPDOWN) && (exStyle_ & TBSTYLE_EX_DRAWDDARROWS);
      // With a separate arrow, image and text are centred in what is left of it.
      QRect face = arrow && !(b.style & BTNS_WHOLEDROPDOWN) ? r.adjusted(0, 0, -kTbArrow, 0) : r;
      // The disabled list comes before the hot one; without a matching special list the normal
      // images are used.
      HIMAGELIST il = !enabled && disabledImages_ ? disabledImages_ : hot && hotImages_ ? hotImages_ : Images();
      bool list = Style() & TBSTYLE_LIST;
      QFontMetrics fm(Font());
      QPoint at = list ? QPoint(face.left() + kTbPadX / 2, face.center().y() - bm.height() / 2)
                       : QPoint(face.center().x() - bm.width() / 2 + 1, face.top() + kTbPadY / 2);
      // With no text below it, the image moves to the vertical middle.
      if (b.text.empty() && !list) at.setY(face.center().y() - bm.height() / 2);
      // The shift by one pixel makes the contents follow the press; the text rectangle is derived
      // from this point and its start moves too.
      if (down) at += QPoint(1, 1);
      if (il && b.image >= 0) {
        UINT style = ILD_TRANSPARENT;
        // Without a list for disabled buttons, the normal image is blended to look dimmed.
        if (!enabled && !disabledImages_) style |= ILD_BLEND50;
        PaintImageListImage(p, il, b.image, at, style, QColor(Qt::white));
      }
      if (!b.text.empty()) {
        p.setFont(Font());
        p.setPen(enabled ? Palette().color(QPalette::ButtonText) : ToQColor(GetSysColor(COLOR_GRAYTEXT)));
        // In the list style the text starts after the image and a gap of 3: with the face at x 0
        // and a bitmap 16 wide, at 3 + 16 + 3 = 22.
        QRect tr = list ? QRect(at.x() + bm.width() + 3, face.top(), face.right() - at.x() - bm.width() - 3, face.height())
                        : QRect(face.left(), at.y() + bm.height() + 1, face.width(), fm.height());
        DrawLabel(p, tr, ToQString(b.text), int(list ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignHCenter),
                  b.style & BTNS_NOPREFIX);
      }
      if (b.style & BTNS_DROPDOWN) {
        // A separate arrow gets its own 12 pixels to the right of the face; otherwise it is drawn
        // in the last 8 pixels of the button.
        QRect ar = arrow && !(b.style & BTNS_WHOLEDROPDOWN) ? QRect(face.right() + 1, r.top(), kTbArrow, r.height())
                                                            : QRect(r.right() - 8, r.top(), 8, r.height());
        QPolygon tri;
        int cx = ar.center().x(), cy = ar.center().y();
        // A small triangle pointing down, 6 pixels wide and 3 high, around the centre of the arrow
        // part.
        tri << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? Palette().color(QPalette::ButtonText) : ToQColor(GetSysColor(COLOR_GRAYTEXT)));
        p.drawPolygon(tri);
      }
    });
  }
  // Sent only if the parent asked for it in its first answer, and after the buttons, so that its
  // drawing lies on top.
  if (answer & CDRF_NOTIFYPOSTPAINT) CustomDraw(cd, CDDS_POSTPAINT);
}

}  // namespace

// Connects the window class to Toolbar, which is not visible outside this file.
LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<Toolbar>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
