// "Edit": single- and multi-line edit controls, password, read-only and number styles, the limit,
// selection and caret, undo, the clipboard, and their notifications.
#include "controls_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyleOption>

#include "win32/cursor.h"

namespace zr::ui::controls {

namespace {

constexpr UINT_PTR kCaretTimer = 0x9C01;

}  // namespace

EditControl::EditControl(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs), bars_(hwnd) {
  if (cs.style & ES_PASSWORD) password_ = u'*';
  // A value with nothing above its low 16 bits is a resource ordinal, not a pointer, and reading
  // it as a string would fault.
  if (cs.lpszName && (reinterpret_cast<ULONG_PTR>(cs.lpszName) >> 16) != 0) text_ = cs.lpszName;
}

void EditControl::RestartBlink() {
  caretShown_ = true;
  if (GetFocus() != hwnd() || !ShowsCaret()) return;
  // INFINITE means the user has turned blinking off: the timer stops and the caret stays shown.
  // Otherwise setting the timer again under the same id restarts the interval, so the caret stays
  // visible for a full period.
  UINT blink = GetCaretBlinkTime();
  if (blink == INFINITE) KillTimer(hwnd(), kCaretTimer);
  else SetTimer(hwnd(), kCaretTimer, blink, nullptr);
}

UINT EditControl::CtlColorMessage() const {
  return (ReadOnly() || !Enabled()) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
}

QColor EditControl::Background(const CtlColors& colors) const {
  QColor fallback = ToQColor(GetSysColor((ReadOnly() || !Enabled()) ? COLOR_BTNFACE : COLOR_WINDOW));
  return colors.BrushColor(fallback);
}

// Runs after each edit or undo. The line layout belongs to the old text, so it is marked stale
// before anything asks for positions. EN_UPDATE goes out before EN_CHANGE, and both are sent for
// edits by the program too; only the modified flag depends on byUser.
void EditControl::Changed(bool byUser) {
  laidOut_ = false;
  if (byUser) modified_ = true;
  ScrollToCaret();
  if (Wants(EN_UPDATE)) Command(EN_UPDATE);
  if (Wants(EN_CHANGE)) Command(EN_CHANGE);
}

// The anchor is the fixed end and the caret the moving one, so the anchor may be the larger. Both
// are held within the text: 0 and 100 in a text of 5 characters become 0 and 5.
void EditControl::SetSel(int anchor, int caret) {
  int n = int(text_.size());
  anchor_ = std::max(0, std::min(anchor, n));
  caret_ = std::max(0, std::min(caret, n));
  ScrollToCaret();
}

// Typing, pasting, deleting and EM_REPLACESEL all come through here, deletion being a replacement
// with empty text. The length limit and the width test bind only the user. False means the text
// and selection are as they were.
bool EditControl::ReplaceSelection(const std::u16string& input, bool byUser, bool canUndo) {
  std::u16string text = input;
  if (!Multi()) {
    // A single line takes the text up to its first line break.
    size_t cut = text.find_first_of(u"\r\n");
    if (cut != std::u16string::npos) text.resize(cut);
  }
  DWORD style = Style();
  // The case is changed before the length is checked because it can change the length: an
  // upper-cased "ß" becomes "SS".
  if (style & ES_UPPERCASE) text = ToU16(ToQString(text).toUpper());
  if (style & ES_LOWERCASE) text = ToU16(ToQString(text).toLower());
  int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  // The selected characters will go, so they count as free. With a limit of 10, 8 characters and 3
  // of them selected, there is room for 5. A text already past the limit gives a negative number,
  // which must become 0 before it is used as an unsigned size.
  int room = limit_ - (int(text_.size()) - (to - from));
  if (byUser && int(text.size()) > room) {
    text.resize(size_t(std::max(room, 0)));
    if (Wants(EN_MAXTEXT)) Command(EN_MAXTEXT);
    if (text.empty()) return false;
  }
  if (byUser && !Multi() && !(style & ES_AUTOHSCROLL) && !text.empty()) {
    // Without ES_AUTOHSCROLL a line takes only what fits in the control.
    std::u16string next = text_;
    next.replace(size_t(from), size_t(to - from), text);
    // A password is measured as its mask character, whose width can differ from that of the real
    // letters. Input that doesn't fit is refused whole, not shortened.
    if (password_) next.assign(next.size(), password_);
    if (Metrics().horizontalAdvance(ToQString(next)) > Format().width()) {
      if (Wants(EN_MAXTEXT)) Command(EN_MAXTEXT);
      return false;
    }
  }
  if (canUndo) {
    // The whole text is saved together with its selection, before the replacement, so undo goes
    // back exactly one edit and selects what was selected then.
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    canUndo_ = true;
  }
  text_.replace(size_t(from), size_t(to - from), text);
  anchor_ = caret_ = from + int(text.size());
  Changed(byUser);
  return true;
}

// Starts afresh: the caret and scrolling return to the beginning, and the modified flag and undo
// are dropped, so the user can't undo back into the earlier text.
void EditControl::SetText(const std::u16string& text, bool notify) {
  text_ = text;
  if (!Multi()) {
    size_t cut = text_.find_first_of(u"\r\n");
    if (cut != std::u16string::npos) text_.resize(cut);
  }
  anchor_ = caret_ = 0;
  firstLine_ = xOffset_ = 0;
  modified_ = false;
  canUndo_ = false;
  laidOut_ = false;
  ScrollToCaret();
  if (notify) {
    if (Wants(EN_UPDATE)) Command(EN_UPDATE);
    if (Wants(EN_CHANGE)) Command(EN_CHANGE);
  }
}

// Words are runs of letters and digits; anything else separates them. Backwards it stops at the
// start of a word, forwards at the start of the next one. In "foo bar", going back from 7 gives 4,
// and going forward from 0 also gives 4, past the space.
int EditControl::WordStart(int from, int dir) const {
  int n = int(text_.size());
  auto isWord = [&](int i) { return i >= 0 && i < n && QChar(text_[size_t(i)]).isLetterOrNumber(); };
  int i = from;
  if (dir < 0) {
    while (i > 0 && !isWord(i - 1)) --i;
    while (i > 0 && isWord(i - 1)) --i;
  } else {
    while (i < n && isWord(i)) ++i;
    while (i < n && !isWord(i)) ++i;
  }
  return i;
}

void EditControl::Copy(bool cut) {
  // Keeps a masked password off the clipboard. Cut goes the same way, so it doesn't delete either.
  if (password_) return;
  int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  if (from == to) return;
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(ToQString(text_.substr(size_t(from), size_t(to - from))));
  if (cut && !ReadOnly()) ReplaceSelection(std::u16string(), true, true);
}

void EditControl::Paste() {
  if (ReadOnly()) return;
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return;
  QString s = cb->text();
  // Pairs are reduced to a single "\n" first and then all are expanded. Expanding directly would
  // turn an existing "\r\n" into "\r\r\n".
  if (Multi()) s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
  std::u16string text = ToU16(s);
  // One character that isn't a digit refuses the whole paste: "12a" inserts nothing.
  if (Style() & ES_NUMBER)
    for (char16_t c : text)
      if (c < u'0' || c > u'9') return;
  ReplaceSelection(text, true, true);
}

// Only a single-line edit whose parent has the window class "ComboBox" counts as part of one. A
// longer class name is cut to 15 characters, which still can't equal the 8 compared here.
HWND EditControl::Combo() const {
  if (Multi()) return nullptr;
  HWND parent = GetParent(hwnd());
  char16_t cls[16] = {};
  return parent && GetClassNameW(parent, cls, 16) && std::u16string(cls) == u"ComboBox" ? parent : nullptr;
}

// Movement keys only work out a target in to, and the last line applies it: with Shift the anchor
// stays and the selection grows, without it both ends move. Keys that edit or do nothing return
// before that.
void EditControl::Key(WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  if (vk == VK_RETURN || vk == VK_ESCAPE) {
    // Return and Escape close a combo box's dropped list.
    if (HWND combo = Combo()) {
      SendMessageW(combo, WM_KEYDOWN, vk, 0);
      return;
    }
  }
  // lines_ is indexed below, so it must match the current text first.
  Layout();
  int to = caret_;
  int line = LineOf(caret_);
  switch (vk) {
    case VK_LEFT:
      // Without Shift, a selection collapses to its left end instead of moving the caret on.
      // Otherwise a "\r\n" pair is crossed in one step, since it is one line break to the user.
      if (!shift && anchor_ != caret_) to = std::min(anchor_, caret_);
      else to = ctrl ? WordStart(caret_, -1) : std::max(0, caret_ - (caret_ >= 2 && text_[size_t(caret_ - 1)] == u'\n' && text_[size_t(caret_ - 2)] == u'\r' ? 2 : 1));
      break;
    case VK_RIGHT:
      if (!shift && anchor_ != caret_) to = std::max(anchor_, caret_);
      else to = ctrl ? WordStart(caret_, 1) : std::min(int(text_.size()), caret_ + (caret_ + 1 < int(text_.size()) && text_[size_t(caret_)] == u'\r' && text_[size_t(caret_ + 1)] == u'\n' ? 2 : 1));
      break;
    case VK_HOME: to = ctrl ? 0 : lines_[size_t(line)].start; break;
    case VK_END: to = ctrl ? int(text_.size()) : lines_[size_t(line)].start + lines_[size_t(line)].length; break;
    case VK_F4:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!Multi()) {
        // The edit of a combo box leaves these keys to the combo box.
        if (HWND combo = Combo()) SendMessageW(combo, WM_KEYDOWN, vk, 0);
        return;
      }
      if (vk == VK_F4) return;
      // The number of whole lines that fit, at least one: a height of 100 with lines of 16 gives
      // 6. The inner maximum prevents a division by zero.
      int page = std::max(1, Format().height() / std::max(Metrics().height(), 1));
      int step = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -page : page;
      int target = std::max(0, std::min(line + step, int(lines_.size()) - 1));
      if (target == line) return;
      QPoint p = PosOf(caret_);
      to = IndexAt(QPoint(p.x(), p.y() + (target - line) * Metrics().height()));
      break;
    }
    case VK_DELETE:
      if (ReadOnly()) return;
      if (shift) {
        Copy(true);
        return;
      }
      // With nothing selected, the character after the caret is selected first, so that one path
      // handles the removal and the undo.
      if (anchor_ == caret_) {
        if (caret_ >= int(text_.size())) return;
        int n = (text_[size_t(caret_)] == u'\r' && caret_ + 1 < int(text_.size())) ? 2 : 1;
        anchor_ = caret_ + n;
      }
      ReplaceSelection(std::u16string(), true, true);
      return;
    case VK_INSERT:
      if (ctrl) Copy(false);
      else if (shift) Paste();
      return;
    default:
      return;
  }
  SetSel(shift ? anchor_ : to, to);
}

void EditControl::Char(char16_t ch) {
  switch (ch) {
    case 0x01: SetSel(0, int(text_.size())); return;  // Ctrl+A
    case 0x03: Copy(false); return;                    // Ctrl+C
    case 0x16: Paste(); return;                        // Ctrl+V
    case 0x18: Copy(true); return;                     // Ctrl+X
    case 0x1A: SendMessageW(hwnd(), EM_UNDO, 0, 0); return;
    default: break;
  }
  // Comes after the control codes, so select all and copy still work in a read-only edit.
  if (ReadOnly()) return;
  if (ch == 0x08) {
    if (anchor_ == caret_) {
      if (caret_ == 0) return;
      // A "\r\n" pair is removed whole, which keeps half a line break from staying behind.
      int n = (caret_ >= 2 && text_[size_t(caret_ - 1)] == u'\n' && text_[size_t(caret_ - 2)] == u'\r') ? 2 : 1;
      anchor_ = caret_ - n;
    }
    ReplaceSelection(std::u16string(), true, true);
    return;
  }
  if (ch == u'\r' || ch == u'\n') {
    if (Multi()) ReplaceSelection(u"\r\n", true, true);
    return;
  }
  if (ch == u'\t' && !Multi()) return;
  if (ch < 0x20 && ch != u'\t') return;
  if ((Style() & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(std::u16string(1, ch), true, true);
}

LRESULT EditControl::Scroll(int code) {
  Layout();
  int page = std::max(1, Format().height() / std::max(Metrics().height(), 1));
  int before = firstLine_;
  // The last position that still fills the view: 20 lines with 6 to a page stop at 14. A text
  // shorter than the page can't scroll.
  int last = std::max(0, int(lines_.size()) - page);
  switch (code) {
    case SB_LINEUP: firstLine_ -= 1; break;
    case SB_LINEDOWN: firstLine_ += 1; break;
    case SB_PAGEUP: firstLine_ -= page; break;
    case SB_PAGEDOWN: firstLine_ += page; break;
    case SB_TOP: firstLine_ = 0; break;
    case SB_BOTTOM: firstLine_ = last; break;
    default: return 0;
  }
  firstLine_ = std::max(0, std::min(firstLine_, last));
  if (ScrollState* s = ScrollStateOf(hwnd(), SB_VERT)) {
    s->pos = firstLine_;
    s->Clamp();
  }
  Invalidate();
  // The low word is the number of lines really moved, negative when scrolling up and 0 at either
  // end.
  return MAKELONG(firstLine_ - before, TRUE);
}

LRESULT EditControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  int n = int(text_.size());
  switch (msg) {
    case WM_NCCREATE: {
      LRESULT r = Control::Handle(msg, wParam, lParam);
      laidOut_ = false;
      return r;
    }
    case WM_SETTEXT:
      // A multi-line edit takes the new text without EN_UPDATE and EN_CHANGE; a single line sends
      // them.
      SetText(lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string(), !Multi());
      Default(msg, wParam, lParam);
      return TRUE;
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      size_t count = std::min(text_.size(), size_t(wParam) - 1);
      std::copy(text_.begin(), text_.begin() + std::ptrdiff_t(count), reinterpret_cast<char16_t*>(lParam));
      reinterpret_cast<char16_t*>(lParam)[count] = 0;
      return LRESULT(count);
    }
    case WM_GETTEXTLENGTH:
      return n;
    case WM_SIZE:
    case WM_SETFONT: {
      // The base class gets the new font first, because the caret is then scrolled into view by
      // that font's measurements.
      LRESULT r = msg == WM_SETFONT ? Control::Handle(msg, wParam, lParam) : 0;
      laidOut_ = false;
      ScrollToCaret();
      return r;
    }
    case WM_STYLECHANGED:
      laidOut_ = false;
      return Control::Handle(msg, wParam, lParam);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS | (Multi() ? DLGC_WANTALLKEYS : 0);
      // While its combo box's list is down, Return and Escape close the list, not the dialog.
      const MSG* m = reinterpret_cast<const MSG*>(lParam);
      // The combo box is looked up only for a Return or Escape key press. lParam may be null, when
      // a dialog asks in general and not about one message.
      HWND combo = m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE) ? Combo() : nullptr;
      if (combo && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case EM_GETSEL: {
      DWORD from = DWORD(std::min(anchor_, caret_)), to = DWORD(std::max(anchor_, caret_));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      // Each half of the result holds 16 bits, so a position of 70000 is reported as 65535; the
      // two pointers receive the full values.
      return MAKELONG(std::min<DWORD>(from, 0xFFFF), std::min<DWORD>(to, 0xFFFF));
    }
    case EM_SETSEL: {
      int start = int(wParam), end = int(lParam);
      // A start of -1 drops the selection and leaves the caret in place. A negative end means the
      // end of the text, so 0 and -1 select everything.
      if (start == -1) {
        SetSel(caret_, caret_);
        return 0;
      }
      if (end < 0) end = n;
      SetSel(start, end);
      return 0;
    }
    case EM_REPLACESEL:
      // Passing false for byUser lets the program go past the length limit and leaves the modified
      // flag alone.
      ReplaceSelection(ArgString(lParam), false, wParam != 0);
      return 0;
    case EM_GETMODIFY:
      return modified_ ? TRUE : FALSE;
    case EM_SETMODIFY:
      modified_ = wParam != 0;
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer is not cut.
      limit_ = wParam ? int(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return limit_;
    case EM_CANUNDO:
      return canUndo_ ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: {
      if (!canUndo_) return FALSE;
      // Undo is one step that can itself be undone.
      std::swap(text_, undoText_);
      // The selection is exchanged along with its own text, so its offsets fit that text without
      // clamping.
      std::swap(anchor_, undoAnchor_);
      std::swap(caret_, undoCaret_);
      Changed(true);
      return TRUE;
    }
    case EM_EMPTYUNDOBUFFER:
      canUndo_ = false;
      undoText_.clear();
      return 0;
    case EM_SETREADONLY: {
      LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
      SetWindowLongPtrW(hwnd(), GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~LONG_PTR(ES_READONLY)));
      Invalidate();
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      if (Multi()) return 0;
      // Zero ends the masking, and Copy then works again. The ES_PASSWORD style is changed in step
      // with it.
      password_ = char16_t(wParam);
      {
        LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
        SetWindowLongPtrW(hwnd(), GWL_STYLE, wParam ? (style | ES_PASSWORD) : (style & ~LONG_PTR(ES_PASSWORD)));
      }
      Invalidate();
      return 0;
    case EM_GETPASSWORDCHAR:
      return password_;
    case EM_GETLINECOUNT:
      Layout();
      return LRESULT(lines_.size());
    case EM_LINEINDEX: {
      Layout();
      int line = int(wParam) == -1 ? LineOf(caret_) : int(wParam);
      if (line < 0 || line >= int(lines_.size())) return -1;
      return lines_[size_t(line)].start;
    }
    case EM_LINEFROMCHAR:
      if (!Multi()) return 0;
      return LineOf(int(wParam) == -1 ? std::min(anchor_, caret_) : int(wParam));
    case EM_LINELENGTH: {
      Layout();
      // Minus one asks for the unselected characters on the lines the selection touches. In "hello
      // world" with 3 to 8 selected, that is 3 before and 11 - 8 = 3 after, 6 in all.
      if (int(wParam) == -1) {
        int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
        const EditLine& a = lines_[size_t(LineOf(from))];
        const EditLine& b = lines_[size_t(LineOf(to))];
        return (from - a.start) + (b.start + b.length - to);
      }
      if (int(wParam) < 0 || int(wParam) > n) return 0;
      return lines_[size_t(LineOf(int(wParam)))].length;
    }
    case EM_GETLINE: {
      Layout();
      int line = Multi() ? int(wParam) : 0;
      if (!lParam || line < 0 || line >= int(lines_.size())) return 0;
      // The caller passes the buffer's size in its first WORD, so it must be read before the text
      // overwrites it.
      WORD room = *reinterpret_cast<WORD*>(lParam);
      const EditLine& l = lines_[size_t(line)];
      // The line is copied without a terminator.
      return CopyString(text_.substr(size_t(l.start), size_t(l.length)), lParam, room, false);
    }
    case EM_GETFIRSTVISIBLELINE:
      if (Multi()) return firstLine_;
      // A single line has no line number to give, so the answer is the first visible character.
      return IndexAt(QPoint(Format().left(), Format().top()));
    case EM_LINESCROLL:
      if (!Multi()) return FALSE;
      Layout();
      // Allows the last line to become the top one, further than Scroll goes. The horizontal
      // amount counts average character widths.
      firstLine_ = std::max(0, std::min(firstLine_ + int(lParam), int(lines_.size()) - 1));
      xOffset_ = std::max(0, xOffset_ + int(wParam) * Metrics().averageCharWidth());
      Invalidate();
      return TRUE;
    case EM_SCROLL:
      if (!Multi()) return FALSE;
      return Scroll(int(wParam));
    case EM_SCROLLCARET:
      ScrollToCaret();
      return TRUE;
    case EM_SETMARGINS: {
      // The margin for EC_USEFONTINFO is half an average character: a width of 7 gives 3.
      int avg = Metrics().averageCharWidth() / 2;
      if (wParam & EC_LEFTMARGIN) leftMargin_ = LOWORD(lParam) == EC_USEFONTINFO ? avg : LOWORD(lParam);
      if (wParam & EC_RIGHTMARGIN) rightMargin_ = HIWORD(lParam) == EC_USEFONTINFO ? avg : HIWORD(lParam);
      laidOut_ = false;
      Invalidate();
      return 0;
    }
    case EM_GETMARGINS:
      return MAKELONG(leftMargin_, rightMargin_);
    case EM_POSFROMCHAR: {
      if (int(wParam) < 0 || int(wParam) > n) return -1;
      QPoint p = PosOf(int(wParam));
      // Positions scrolled out to the left or above are negative, and the casts keep their sign
      // for a caller that reads each half as a signed 16-bit value.
      return MAKELONG(WORD(SHORT(p.x())), WORD(SHORT(p.y())));
    }
    case EM_CHARFROMPOS: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      int i = IndexAt(at);
      return MAKELONG(WORD(i), WORD(LineOf(i)));
    }
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ToRect(Format());
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (!lParam) {
        formatSet_ = false;
      } else {
        formatSet_ = true;
        format_ = ToQRect(*reinterpret_cast<const RECT*>(lParam));
        formatClient_ = Client().size();
      }
      laidOut_ = false;
      if (msg == EM_SETRECT) Invalidate();
      return 0;
    case EM_SETCUEBANNER:
      cue_ = lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
      Invalidate();
      return TRUE;
    case EM_GETCUEBANNER: {
      if (!wParam || lParam <= 0) return FALSE;
      size_t count = std::min(cue_.size(), size_t(lParam) - 1);
      std::copy_n(cue_.begin(), count, reinterpret_cast<char16_t*>(wParam));
      reinterpret_cast<char16_t*>(wParam)[count] = 0;
      return TRUE;
    }
    case EM_GETTHUMB:
      return firstLine_;
    case WM_COPY:
      Copy(false);
      return 0;
    case WM_CUT:
      Copy(true);
      return 0;
    case WM_PASTE:
      Paste();
      return 0;
    case WM_CLEAR:
      if (!ReadOnly() && anchor_ != caret_) ReplaceSelection(std::u16string(), true, true);
      return 0;
    case WM_CHAR:
      Char(char16_t(wParam));
      return 0;
    case WM_KEYDOWN:
      Key(wParam);
      return 0;
    case WM_VSCROLL:
      // A thumb message carries the wanted line in its high word, so the view jumps there instead
      // of stepping through Scroll.
      if (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) {
        Layout();
        firstLine_ = std::max(0, std::min(int(HIWORD(wParam)), int(lines_.size()) - 1));
        if (ScrollState* s = ScrollStateOf(hwnd(), SB_VERT)) s->pos = firstLine_;
        Invalidate();
      } else {
        Scroll(LOWORD(wParam));
      }
      if (LOWORD(wParam) != SB_ENDSCROLL && Wants(EN_VSCROLL)) Command(EN_VSCROLL);
      return 0;
    case WM_MOUSEWHEEL:
      if (!Multi()) return 0;
      // Three lines for each full notch: a delta of 240 is two notches and scrolls 6 lines. Less
      // than one notch scrolls nothing.
      for (int i = 0; i < std::abs(SHORT(HIWORD(wParam))) / WHEEL_DELTA * 3; ++i)
        Scroll(SHORT(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The scroll bars get the click first, so using one neither moves the caret nor takes the
      // focus.
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      SetFocus(hwnd());
      int i = IndexAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      if (msg == WM_LBUTTONDBLCLK) {
        // The search back starts one past the click, or a click on a word's first letter would
        // find the word before it. In "foo bar" a double-click at 4 selects 4 to 7; one at 1
        // selects 0 to 4, the space included.
        SetSel(WordStart(std::min(i + 1, n), -1), WordStart(i, 1));
        return 0;
      }
      SetSel((wParam & MK_SHIFT) ? anchor_ : i, i);
      dragging_ = true;
      // Capture keeps the mouse messages coming when a drag leaves the control.
      SetCapture(hwnd());
      return 0;
    }
    case WM_MOUSEMOVE:
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      if (dragging_) SetSel(anchor_, IndexAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
      return 0;
    case WM_LBUTTONUP:
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      if (dragging_) {
        // Cleared before the release, which itself brings a WM_CAPTURECHANGED.
        dragging_ = false;
        if (GetCapture() == hwnd()) ReleaseCapture();
      }
      return 0;
    case WM_TIMER:
      if (wParam != kCaretTimer) return Control::Handle(msg, wParam, lParam);
      if (GetFocus() != hwnd()) {
        KillTimer(hwnd(), kCaretTimer);
        return 0;
      }
      caretShown_ = !caretShown_;
      Invalidate();
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window also ends the drag, as no button-up will arrive here.
      dragging_ = false;
      return 0;
    case WM_SETFOCUS:
      RestartBlink();
      Invalidate();
      if (Wants(EN_SETFOCUS)) Command(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      KillTimer(hwnd(), kCaretTimer);
      Invalidate();
      if (Wants(EN_KILLFOCUS)) Command(EN_KILLFOCUS);
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

namespace {

class PlainEdit final : public EditControl {
 public:
  using EditControl::EditControl;
};

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<PlainEdit>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
