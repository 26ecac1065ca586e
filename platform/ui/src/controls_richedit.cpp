// The rich edit control: the edit control with an event mask, a background colour, size
// requests and detected links, showing plain text.
#include <QRegularExpression>

#include "controls_edit.h"
#include "win32/richedit.h"

namespace zr::ui::controls {

namespace {

// Adds the rich edit messages to EditControl for plain text. Handle answers them from the
// inherited text, anchor and caret, or rewrites them as ordinary edit messages and hands them to
// the base class. Links are kept as character offsets into the text, so FindLinks has to run after
// the text has changed, not before. Mouse messages over a link are offered to the parent first,
// and the event mask decides whether the link, selection and other masked notifications go out.
class RichEdit final : public EditControl {
 public:
  RichEdit(HWND hwnd, const CREATESTRUCTW& cs) : EditControl(hwnd, cs) { limit_ = 32767; }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  bool Wants(UINT code) const override;
  UINT CtlColorMessage() const override { return 0; }
  // The colours passed in are ignored: the background is the one set with EM_SETBKGNDCOLOR, or the
  // system's window colour.
  QColor Background(const CtlColors&) const override {
    return back_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_WINDOW)) : ToQColor(back_);
  }
  // FindLinks fills links_ even while detection is off, so the switch is applied here and again in
  // the mouse handling.
  std::vector<std::pair<int, int>> Links() const override { return urls_ ? links_ : std::vector<std::pair<int, int>>{}; }
  bool ShowsCaret() const override { return !ReadOnly(); }
  bool FormatFollowsSize() const override { return true; }

 private:
  void FindLinks();
  void RequestResize();
  int LinkAt(int index) const;
  void SelChange();

  // Starts empty, so change, update, scroll, selection and link notifications stay silent until
  // the program sets a mask.
  DWORD mask_ = ENM_NONE;
  COLORREF back_ = CLR_DEFAULT;
  bool urls_ = false;
  int textMode_ = TM_RICHTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE;
  std::vector<std::pair<int, int>> links_;
};

// Filters just the codes that have a mask bit here and lets the others through. The bits for
// selection changes and links are tested where those notifications are built.
bool RichEdit::Wants(UINT code) const {
  switch (code) {
    case EN_CHANGE: return (mask_ & ENM_CHANGE) != 0;
    case EN_UPDATE: return (mask_ & ENM_UPDATE) != 0;
    case EN_HSCROLL:
    case EN_VSCROLL: return (mask_ & ENM_SCROLL) != 0;
    default: return true;
  }
}

void RichEdit::FindLinks() {
  links_.clear();
  static const QRegularExpression kUrl(
      QStringLiteral(R"((?:https?://|ftp://|file:|mailto:|www\.)[^\s<>"]+[^\s<>".,;:!?)\]])"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = ToQString(text_);
  for (auto it = kUrl.globalMatch(text); it.hasNext();) {
    auto m = it.next();
    links_.emplace_back(int(m.capturedStart()), int(m.capturedEnd()));
  }
}

// Returns an index into links_, or -1 when the character belongs to no link. The end offset itself
// no longer counts as part of the link.
int RichEdit::LinkAt(int index) const {
  for (size_t i = 0; i < links_.size(); ++i)
    if (index >= links_[i].first && index < links_[i].second) return int(i);
  return -1;
}

void RichEdit::RequestResize() {
  // The size the text needs at the formatting width: the control's width, the text's height.
  QRect c = Client();
  QRect f = Format();
  int frame = c.height() - f.height();
  // Here the height difference would be nearly the whole control, so the side margins stand in for
  // it. With a client area of 200 by 60 and a formatting rectangle of 190 by 1, the frame is 10
  // and not 59.
  if (f.height() <= 1) frame = (c.width() - f.width());  // a squeezed formatting rectangle
  REQRESIZE rr{};
  rr.rc = RECT{c.left(), c.top(), c.left() + c.width(), c.top() + ContentHeight() + std::max(frame, 0)};
  Notify(&rr.nmhdr, EN_REQUESTRESIZE);
}

void RichEdit::SelChange() {
  if (!(mask_ & ENM_SELCHANGE)) return;
  SELCHANGE sc{};
  // The anchor lies after the caret when the user selects backwards, so the two are put in order
  // for the parent.
  sc.chrg.cpMin = std::min(anchor_, caret_);
  sc.chrg.cpMax = std::max(anchor_, caret_);
  sc.seltyp = sc.chrg.cpMin == sc.chrg.cpMax ? SEL_EMPTY : SEL_TEXT;
  Notify(&sc.nmhdr, EN_SELCHANGE);
}

LRESULT RichEdit::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_SETEVENTMASK: {
      DWORD old = mask_;
      mask_ = DWORD(lParam);
      return old;
    }
    case EM_GETEVENTMASK: return mask_;
    case EM_SETBKGNDCOLOR: {
      // Reports the real window colour when none was set, so the caller does not see the
      // CLR_DEFAULT marker. A nonzero wParam goes back to the system colour and lParam is then
      // ignored.
      COLORREF old = back_ == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : back_;
      back_ = wParam ? CLR_DEFAULT : COLORREF(lParam);
      Invalidate();
      return old;
    }
    case EM_REQUESTRESIZE:
      RequestResize();
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (wParam == 1 && lParam) {
        // Offsets to each edge of the current rectangle.
        const RECT& d = *reinterpret_cast<const RECT*>(lParam);
        RECT r = ToRect(Format());
        // Offsets of 10, 0, -10, 0 on a rectangle of 5, 5, 195, 95 give 15, 5, 185, 95. The result
        // is passed on with wParam 0, as an absolute rectangle.
        r = RECT{r.left + d.left, r.top + d.top, r.right + d.right, r.bottom + d.bottom};
        return EditControl::Handle(msg, 0, reinterpret_cast<LPARAM>(&r));
      }
      return EditControl::Handle(msg, 0, lParam);
    case EM_SETTEXTMODE:
      if (!text_.empty()) return 1;  // only while the control is empty
      textMode_ = int(wParam);
      return 0;
    case EM_GETTEXTMODE: return textMode_;
    case EM_AUTOURLDETECT:
      urls_ = (wParam & AURL_ENABLEURL) != 0;
      // Text already in the control gets its links at once, without waiting for the next edit.
      FindLinks();
      Invalidate();
      return 0;
    case EM_GETAUTOURLDETECT: return urls_ ? TRUE : FALSE;
    case EM_EXLIMITTEXT:
      // Zero stands for 65536 characters; large values are cut to one below the highest int.
      limit_ = lParam ? int(std::min<LPARAM>(lParam, 0x7FFFFFFE)) : 65536;
      return 0;
    case EM_EXGETSEL:
      if (lParam) {
        auto* r = reinterpret_cast<CHARRANGE*>(lParam);
        r->cpMin = std::min(anchor_, caret_);
        r->cpMax = std::max(anchor_, caret_);
      }
      return 0;
    case EM_EXSETSEL: {
      if (!lParam) return 0;
      auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
      LRESULT res = EditControl::Handle(EM_SETSEL, WPARAM(r->cpMin), LPARAM(r->cpMax));
      // Sent after the base class has moved the selection, as SelChange reads the new anchor and
      // caret.
      SelChange();
      return res;
    }
    // This message has the character index in lParam, while the ordinary one expects it in wParam.
    case EM_EXLINEFROMCHAR: return EditControl::Handle(EM_LINEFROMCHAR, WPARAM(lParam), 0);
    case EM_GETSELTEXT: {
      int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
      std::u16string sel = text_.substr(size_t(from), size_t(to - from));
      // The message carries no buffer size, so the caller must provide enough room; with no buffer
      // the answer comes from StringLength.
      return lParam ? CopyString(sel, lParam) : StringLength(sel);
    }
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEW*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
      int n = int(text_.size());
      int from = std::max(0, std::min<int>(tr->chrg.cpMin, n));
      // A negative end means the end of the text: 4 to -1 in ten characters copies 4 to 10. A
      // reversed range such as 8 to 3 becomes empty, so the length below cannot be negative.
      int to = tr->chrg.cpMax < 0 ? n : std::max(from, std::min<int>(tr->chrg.cpMax, n));
      return CopyString(text_.substr(size_t(from), size_t(to - from)), reinterpret_cast<LPARAM>(tr->lpstrText));
    }
    case EM_HIDESELECTION: return 0;
    case EM_CANPASTE: return ReadOnly() ? FALSE : TRUE;
    case EM_SETTARGETDEVICE:
      // A line width of 1 means no wrapping; 0 wraps at the window.
      return TRUE;
    case WM_SETTEXT: {
      // A null pointer empties the control.
      std::u16string t = lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
      SetText(t, false);
      FindLinks();
      return TRUE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      if (urls_ && (mask_ & ENM_LINK)) {
        int i = IndexAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        int link = LinkAt(i);
        // The character must be under the pointer, not merely the nearest one.
        if (link >= 0 && PosOf(i).x() <= GET_X_LPARAM(lParam) + Metrics().averageCharWidth()) {
          ENLINK en{};
          // The parent gets the original message with its parameters, so it can tell a click from
          // a mere move. A nonzero answer keeps the message from the edit control, and the click
          // then leaves caret and selection alone.
          en.msg = msg;
          en.wParam = wParam;
          en.lParam = lParam;
          en.chrg.cpMin = links_[size_t(link)].first;
          en.chrg.cpMax = links_[size_t(link)].second;
          if (Notify(&en.nmhdr, EN_LINK)) return 0;  // the parent took it
        }
      }
      int before = std::min(anchor_, caret_) * 65536 + std::max(anchor_, caret_);
      LRESULT r = EditControl::Handle(msg, wParam, lParam);
      if (before != std::min(anchor_, caret_) * 65536 + std::max(anchor_, caret_)) SelChange();
      return r;
    }
    default: {
      LRESULT r = EditControl::Handle(msg, wParam, lParam);
      // The base class has changed the text by now; link offsets found earlier could point at the
      // wrong characters.
      if (msg == WM_CHAR || msg == EM_REPLACESEL || msg == WM_PASTE || msg == WM_CUT || msg == EM_UNDO) FindLinks();
      return r;
    }
  }
}

}  // namespace

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<RichEdit>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
