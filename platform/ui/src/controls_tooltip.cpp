// The tooltip control: tools, relayed or subclassed mouse input, the show and pop delays,
// tracking tips, titles, colours, margins and the text asked for through TTN_GETDISPINFO.
#include <QFontMetrics>

#include <cstring>

#include "controls.h"
#include "win32/tooltip.h"

namespace zr::ui::controls {

namespace {

constexpr UINT_PTR kTipShowTimer = 1;
constexpr UINT_PTR kTipPopTimer = 2;
// These properties sit on each subclassed window. They are how tipSubclassProc, which has no
// object of its own, finds the tooltip and the window's former procedure.
const char16_t kTipOwnerProp[] = u"zr.tooltip.owner";
const char16_t kTipOldProcProp[] = u"zr.tooltip.proc";

// One registered area. The pair of hwnd and id is its identity, as Find compares nothing else.
struct Tool {
  UINT flags = 0;
  // Receives the tool's notifications, and for a rectangle tool it is the window whose client
  // coordinates rect uses.
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  // Set when the text pointer was -1: text is then empty, and TextOf asks the owner.
  bool callback = false;
  std::u16string text;
  LPARAM lParam = 0;
  // The window the tool covers: the id itself for TTF_IDISHWND.
  HWND Window() const { return (flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(id) : hwnd; }
};

std::u16string fromUtf8(const char* s) { return s ? ToU16(QString::fromUtf8(s)) : std::u16string(); }

LRESULT CALLBACK tipSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Keeps the list of tools and shows one tip for the current one. Mouse messages reach Relay
// through TTM_RELAYEVENT or tipSubclassProc; it picks the tool and starts the show timer, whose
// tick calls Show, and the autopop timer later calls Pop. A tracked tip skips Relay and both
// timers, and is placed by TTM_TRACKPOSITION. Pop notifies the tool in current_, so it has to run
// before current_ changes.
class Tooltip final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;
  void Relay(const MSG& m);

 private:
  // TOOLINFOA and TOOLINFOW share their layout but for the text.
  template <class Info>
  bool Read(const Info* info, Tool* out, bool wide) const;
  template <class Info>
  void Write(const Tool& t, Info* info, bool wide) const;
  int Find(HWND hwnd, UINT_PTR id) const;
  int ToolAt(HWND hwnd, QPoint clientPoint) const;
  std::u16string TextOf(int index);
  void Subclass(const Tool& t, bool on);
  void Show(bool atCursor);
  void Pop();
  QSize Measure(const std::u16string& text) const;
  LRESULT NotifyTool(const Tool& t, NMHDR* hdr, UINT code);
  LRESULT ToolMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool wide);

  std::vector<Tool> tools_;
  // An index into tools_, with -1 for none, so deleting an earlier tool has to shift it.
  int current_ = -1;  // the tool under the mouse or tracked
  bool shown_ = false;
  bool active_ = true;
  // While set, relayed mouse input is ignored, trackAt_ decides the place, and no autopop timer is
  // started.
  bool tracking_ = false;
  POINT trackAt_{};
  POINT cursor_{};  // screen position of the last relayed mouse message
  // Milliseconds, indexed by the TTDT_ values 0 to 3.
  int delays_[4] = {500, 100, 5000, 500};  // automatic, reshow, autopop, initial
  // CLR_DEFAULT is resolved to the system colour at each use, so a tip without its own colours
  // follows a theme change.
  COLORREF back_ = CLR_DEFAULT, text_ = CLR_DEFAULT;
  RECT margin_{};
  // Negative means one line, with line breaks turned into spaces; zero or more wraps the text at
  // that width.
  int maxWidth_ = -1;
  std::u16string title_;
  WPARAM titleIcon_ = TTI_NONE;  // TTI_ value or an HICON
  // The text that Show fetched and measured. Paint uses it again, so what is drawn fits the window
  // and the owner is not asked at each repaint.
  std::u16string shownText_;

  // A titled tip: its icon and title on the first row, the text below, all inside wider margins.
  struct TitleRow {
    HICON icon = nullptr;
    int iconSize = 0;
    int height = 0;  // of the row
    int textAt = 0;  // the title's left, from the row's left
  };
  TitleRow ArrangeTitle() const;
};

constexpr int kTitledPad = 6;  // around a titled tip's content, inside the border
constexpr int kTitleGap = 4;   // between the title row and the text
constexpr int kIconGap = 6;    // between the icon and the title

// Measure and Paint both lay the title out from this result, so a change here reaches the size and
// the drawing together.
Tooltip::TitleRow Tooltip::ArrangeTitle() const {
  TitleRow row;
  QFont bold = Font();
  bold.setBold(true);
  row.height = QFontMetrics(bold).height();
  if (titleIcon_ == TTI_NONE) return row;
  static const LPCSTR kIcons[] = {IDI_INFORMATION, IDI_WARNING, IDI_ERROR};
  if (titleIcon_ <= TTI_ERROR_LARGE) {
    // The large icon values follow the small ones in the same order: TTI_WARNING_LARGE is 5, (5 -
    // 1) % 3 is 1, which picks IDI_WARNING, and being above TTI_ERROR it gets 32 pixels.
    row.icon = LoadIconA(nullptr, kIcons[(titleIcon_ - 1) % 3]);
    row.iconSize = titleIcon_ > TTI_ERROR ? 32 : 16;
  } else {
    row.icon = reinterpret_cast<HICON>(titleIcon_);
    row.iconSize = 16;
  }
  row.height = std::max(row.height, row.iconSize);
  // A small icon puts the title 16 + 6 = 22 pixels from the row's left.
  row.textAt = row.iconSize + kIconGap;
  return row;
}

template <class Info>
bool Tooltip::Read(const Info* info, Tool* out, bool wide) const {
  // The record may come from a caller with an older, shorter layout. Everything before lParam is
  // required; lParam is read only when cbSize covers it.
  if (!info || info->cbSize < offsetof(Info, lParam)) return false;
  out->flags = info->uFlags;
  out->hwnd = info->hwnd;
  out->id = info->uId;
  out->rect = info->rect;
  out->hinst = info->hinst;
  out->lParam = info->cbSize >= offsetof(Info, lpReserved) ? info->lParam : 0;
  auto raw = reinterpret_cast<intptr_t>(info->lpszText);
  out->callback = raw == -1;
  out->text.clear();
  // A value below 65536 is a resource number and not an address, so it must not be read as a
  // string.
  if (!out->callback && info->lpszText && (uintptr_t(raw) >> 16) != 0) {
    if (wide) out->text = reinterpret_cast<const char16_t*>(info->lpszText);
    else out->text = fromUtf8(reinterpret_cast<const char*>(info->lpszText));
  }
  return true;
}

template <class Info>
void Tooltip::Write(const Tool& t, Info* info, bool wide) const {
  info->uFlags = t.flags;
  info->hwnd = t.hwnd;
  info->uId = t.id;
  info->rect = t.rect;
  info->hinst = t.hinst;
  // Writing lParam into a shorter record would overrun the caller's memory.
  if (info->cbSize >= offsetof(Info, lpReserved)) info->lParam = t.lParam;
  if (t.callback) {
    // Hands back the same -1 marker that Read recognises, so a record read and set again stays a
    // callback tool.
    info->lpszText = reinterpret_cast<decltype(info->lpszText)>(intptr_t(-1));
  } else if (info->lpszText && (reinterpret_cast<uintptr_t>(info->lpszText) >> 16) != 0) {
    // The caller's buffer takes the text (80 characters, as the system's).
    if (wide) {
      size_t n = std::min<size_t>(t.text.size(), 79);
      std::copy_n(t.text.begin(), n, reinterpret_cast<char16_t*>(info->lpszText));
      reinterpret_cast<char16_t*>(info->lpszText)[n] = 0;
    } else {
      // The limit counts UTF-8 bytes here, so text outside ASCII gets fewer than 79 characters.
      QByteArray a = ToQString(t.text).toUtf8().left(79);
      std::memcpy(info->lpszText, a.constData(), size_t(a.size()));
      reinterpret_cast<char*>(info->lpszText)[a.size()] = 0;
    }
  }
}

int Tooltip::Find(HWND hwnd, UINT_PTR id) const {
  for (size_t i = 0; i < tools_.size(); ++i)
    if (tools_[i].hwnd == hwnd && tools_[i].id == id) return int(i);
  return -1;
}

// Finds the tool at a point given in hwnd's client coordinates. The first match in the list wins
// where rectangles overlap, and tracking tools are skipped because their owner shows them
// explicitly.
int Tooltip::ToolAt(HWND hwnd, QPoint at) const {
  for (size_t i = 0; i < tools_.size(); ++i) {
    const Tool& t = tools_[i];
    if (t.flags & TTF_TRACK) continue;
    if (t.flags & TTF_IDISHWND) {
      // Such a tool covers its whole window, so the point does not matter.
      if (reinterpret_cast<HWND>(t.id) == hwnd) return int(i);
    } else if (t.hwnd == hwnd && ToQRect(t.rect).contains(at)) {
      return int(i);
    }
  }
  return -1;
}

// Fills in the header and sends it. Callers pass the header that begins a larger structure, so the
// receiver can read and write the rest. The parent stands in for a tool without a window, and with
// neither the answer is 0.
LRESULT Tooltip::NotifyTool(const Tool& t, NMHDR* hdr, UINT code) {
  hdr->hwndFrom = hwnd();
  hdr->idFrom = t.id;
  hdr->code = code;
  HWND to = t.hwnd ? t.hwnd : GetParent(hwnd());
  return to ? SendMessageW(to, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(hdr)) : 0;
}

// Gives the tool's stored text or asks its owner for it, in the character format that the owner
// reports.
std::u16string Tooltip::TextOf(int index) {
  Tool& t = tools_[size_t(index)];
  if (!t.callback) return t.text;
  HWND to = t.hwnd ? t.hwnd : GetParent(hwnd());
  bool wide = !to || SendMessageW(to, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd()), NF_QUERY) != NFR_ANSI;
  std::u16string text;
  if (wide) {
    NMTTDISPINFOW di{};
    di.uFlags = t.flags;
    di.lParam = t.lParam;
    // The owner may fill szText or point lpszText at its own string; starting at szText makes both
    // work.
    di.lpszText = di.szText;
    NotifyTool(t, &di.hdr, TTN_GETDISPINFOW);
    // Null, a resource number and the callback marker are all not readable strings, and each
    // leaves the text empty.
    if (di.lpszText && (reinterpret_cast<uintptr_t>(di.lpszText) >> 16) != 0 && reinterpret_cast<intptr_t>(di.lpszText) != -1)
      text = reinterpret_cast<const char16_t*>(di.lpszText);
    // The owner asks for its answer to be kept, so later calls return the stored text without a
    // notification.
    if (di.uFlags & TTF_DI_SETITEM) {
      t.text = text;
      t.callback = false;
    }
  } else {
    NMTTDISPINFOA di{};
    di.uFlags = t.flags;
    di.lParam = t.lParam;
    di.lpszText = di.szText;
    NotifyTool(t, &di.hdr, TTN_GETDISPINFOA);
    if (di.lpszText && (reinterpret_cast<uintptr_t>(di.lpszText) >> 16) != 0 && reinterpret_cast<intptr_t>(di.lpszText) != -1)
      text = fromUtf8(di.lpszText);
    if (di.uFlags & TTF_DI_SETITEM) {
      t.text = text;
      t.callback = false;
    }
  }
  return text;
}

// Gives the window size for a text, using the same insets as Paint; the two must change together.
// With no margins, a text of 100 by 15 needs 108 by 19. Under a title row 16 high and no wider
// than the text it needs 100 + 14 by 15 + 16 + 4 + 14, so 114 by 49.
QSize Tooltip::Measure(const std::u16string& text) const {
  QFontMetrics fm(Font());
  QString s = ToQString(text);
  QRect r;
  // The height is in effect unlimited so that only the width wraps, and a width of 0 is raised to
  // 1.
  if (maxWidth_ >= 0) r = fm.boundingRect(QRect(0, 0, std::max(maxWidth_, 1), 100000), Qt::TextWordWrap, s);
  else r = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, s.split(u'\n').join(u' '));
  int w = r.width(), h = r.height();
  if (!title_.empty()) {
    QFont bold = Font();
    bold.setBold(true);
    TitleRow row = ArrangeTitle();
    // The wider of the text and the title row decides the width.
    w = std::max(w, row.textAt + QFontMetrics(bold).horizontalAdvance(ToQString(title_)));
    h += row.height + kTitleGap;
    return QSize(w + 2 * (kTitledPad + 1) + margin_.left + margin_.right,
                 h + 2 * (kTitledPad + 1) + margin_.top + margin_.bottom);
  }
  return QSize(w + 8 + margin_.left + margin_.right, h + 4 + margin_.top + margin_.bottom);
}

// Fetches the text, sizes and places the window, notifies the owner and then makes the tip
// visible. It is also the way to refresh a visible tip, so it may run many times before one Pop.
void Tooltip::Show(bool atCursor) {
  if (current_ < 0 || current_ >= int(tools_.size())) return;
  KillTimer(hwnd(), kTipShowTimer);
  // A copy, so t stays usable when an owner adds or deletes tools while it handles a notification.
  Tool t = tools_[size_t(current_)];
  shownText_ = TextOf(current_);
  // An empty answer hides the tip instead of showing an empty box.
  if (shownText_.empty()) {
    Pop();
    return;
  }
  QSize size = Measure(shownText_);
  POINT at = cursor_;
  // Tracking takes precedence over centring, and centring over the pointer.
  if (tracking_) {
    at = trackAt_;
  } else if (t.flags & TTF_CENTERTIP) {
    RECT r = t.rect;
    HWND w = t.Window();
    // A tool that is a whole window is centred on its client area and not on the rectangle in its
    // record.
    if (t.flags & TTF_IDISHWND) GetClientRect(w, &r);
    POINT tl{r.left, r.bottom};
    ClientToScreen(w, &tl);
    // For a tool from 100 to 200 on screen and a tip 60 wide, x is 100 + 50 - 30 = 120; the tip
    // hangs 2 pixels below the tool.
    at = POINT{tl.x + (r.right - r.left) / 2 - size.width() / 2, tl.y + 2};
  } else if (atCursor) {
    at.y += 20;  // below the pointer
  }
  SetWindowPos(hwnd(), HWND_TOPMOST, at.x, at.y, size.width(), size.height(), SWP_NOACTIVATE);
  NMHDR hdr{};
  // Sent after the placement, so the owner's position is not overwritten, and before a hidden
  // window appears, so the tip does not jump.
  NotifyTool(t, &hdr, TTN_SHOW);  // the owner may move the tip
  bool was = shown_;
  shown_ = true;
  if (!was) ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
  Invalidate();
  // Each Show restarts the full autopop time; a tracked tip stays until it is deactivated or
  // popped.
  if (!tracking_) SetTimer(hwnd(), kTipPopTimer, UINT(delays_[TTDT_AUTOPOP]), nullptr);
}

void Tooltip::Pop() {
  // The timers are stopped even when nothing is visible, which is how a show that is still pending
  // gets cancelled.
  KillTimer(hwnd(), kTipShowTimer);
  KillTimer(hwnd(), kTipPopTimer);
  if (!shown_) return;
  // Cleared before the owner hears of it, so a Pop from within the TTN_POP handler returns early.
  shown_ = false;
  ShowWindow(hwnd(), SW_HIDE);
  if (current_ >= 0 && current_ < int(tools_.size())) {
    NMHDR hdr{};
    NotifyTool(tools_[size_t(current_)], &hdr, TTN_POP);
  }
}

void Tooltip::Relay(const MSG& m) {
  if (tracking_) return;
  switch (m.message) {
    case WM_MOUSEMOVE: {
      QPoint at(GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
      POINT screen{at.x(), at.y()};
      ClientToScreen(m.hwnd, &screen);
      cursor_ = screen;
      int tool = ToolAt(m.hwnd, at);
      // Moving inside one tool leaves its timers alone. It also means that a tip hidden by autopop
      // stays hidden until the mouse leaves the tool.
      if (tool == current_) return;
      // Has to be read before Pop clears shown_, or the reshow delay would not be used.
      bool wasShown = shown_;
      Pop();
      current_ = tool;
      if (tool < 0 || !active_) return;
      // Moving from one shown tip to the next tool uses the shorter reshow delay.
      SetTimer(hwnd(), kTipShowTimer, UINT(wasShown ? delays_[TTDT_RESHOW] : delays_[TTDT_INITIAL]), nullptr);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSELEAVE:
      Pop();
      // With no current tool, the next move over the same tool counts as entering it and starts
      // the initial delay again.
      current_ = -1;
      return;
    default:
      return;
  }
}

// Adds or removes the mouse hook on the tool's window; tools without TTF_SUBCLASS rely on
// TTM_RELAYEVENT. For removal the caller must already have taken the tool out of tools_, because
// an entry left there would count as still using the window.
void Tooltip::Subclass(const Tool& t, bool on) {
  if (!(t.flags & TTF_SUBCLASS)) return;
  HWND w = t.Window();
  if (!IsWindow(w)) return;
  if (on) {
    // Hooking a window twice would store tipSubclassProc as its own predecessor, and it would then
    // call itself without end.
    if (GetPropW(w, reinterpret_cast<LPCWSTR>(kTipOwnerProp))) return;
    SetPropW(w, reinterpret_cast<LPCWSTR>(kTipOwnerProp), hwnd());
    auto old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tipSubclassProc));
    SetPropW(w, reinterpret_cast<LPCWSTR>(kTipOldProcProp), reinterpret_cast<HANDLE>(old));
    return;
  }
  if (GetPropW(w, reinterpret_cast<LPCWSTR>(kTipOwnerProp)) != hwnd()) return;
  // Several tools can lie in one window and share one hook, so the last of them to go removes it.
  for (const Tool& other : tools_)
    if (&other != &t && (other.flags & TTF_SUBCLASS) && other.Window() == w) return;  // still in use
  auto old = reinterpret_cast<LONG_PTR>(GetPropW(w, reinterpret_cast<LPCWSTR>(kTipOldProcProp)));
  if (GetWindowLongPtrW(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(tipSubclassProc))
    SetWindowLongPtrW(w, GWLP_WNDPROC, old);
  RemovePropW(w, reinterpret_cast<LPCWSTR>(kTipOwnerProp));
  RemovePropW(w, reinterpret_cast<LPCWSTR>(kTipOldProcProp));
}

LRESULT Tooltip::ToolMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
  // The A and W messages carry different records; these two helpers hide that from the cases
  // below.
  auto read = [&](Tool* t) {
    return wide ? Read(reinterpret_cast<const TTTOOLINFOW*>(lParam), t, true)
                : Read(reinterpret_cast<const TTTOOLINFOA*>(lParam), t, false);
  };
  auto write = [&](const Tool& t, LPARAM where) {
    if (wide) Write(t, reinterpret_cast<TTTOOLINFOW*>(where), true);
    else Write(t, reinterpret_cast<TTTOOLINFOA*>(where), false);
  };
  Tool in;
  switch (msg) {
    case TTM_ADDTOOLA:
    case TTM_ADDTOOLW: {
      if (!read(&in)) return FALSE;
      int i = Find(in.hwnd, in.id);
      // Adding a tool with a known hwnd and id replaces it, which keeps the pair unique in the
      // list.
      if (i >= 0) tools_[size_t(i)] = in;
      else tools_.push_back(in);
      Subclass(in, true);
      return TRUE;
    }
    case TTM_DELTOOLA:
    case TTM_DELTOOLW: {
      if (!read(&in)) return 0;
      int i = Find(in.hwnd, in.id);
      if (i < 0) return 0;
      if (i == current_) {
        // Pop comes while the tool is still in the list, so that its owner gets TTN_POP.
        Pop();
        current_ = -1;
        tracking_ = false;
      } else if (current_ > i) {
        // Keeps pointing at the same tool: with current_ at 3, deleting tool 1 moves it to 2.
        --current_;
      }
      // Subclass needs the tool's data after the entry is erased, hence the copy.
      Tool gone = tools_[size_t(i)];
      tools_.erase(tools_.begin() + i);
      Subclass(gone, false);
      return 0;
    }
    case TTM_NEWTOOLRECTA:
    case TTM_NEWTOOLRECTW: {
      if (!read(&in)) return 0;
      int i = Find(in.hwnd, in.id);
      if (i >= 0) tools_[size_t(i)].rect = in.rect;
      return 0;
    }
    case TTM_GETTOOLINFOA:
    case TTM_GETTOOLINFOW: {
      if (!read(&in)) return FALSE;
      int i = Find(in.hwnd, in.id);
      if (i < 0) return FALSE;
      write(tools_[size_t(i)], lParam);
      return TRUE;
    }
    case TTM_SETTOOLINFOA:
    case TTM_SETTOOLINFOW: {
      if (!read(&in)) return 0;
      int i = Find(in.hwnd, in.id);
      if (i >= 0) tools_[size_t(i)] = in;
      // A visible tip is sized and drawn again at once; a hidden one picks up the change at its
      // next Show.
      if (i == current_ && shown_) Show(false);
      return 0;
    }
    case TTM_UPDATETIPTEXTA:
    case TTM_UPDATETIPTEXTW: {
      if (!read(&in)) return 0;
      int i = Find(in.hwnd, in.id);
      if (i < 0) return 0;
      // Only the text changes; the flags, rectangle and lParam of the stored tool stay.
      tools_[size_t(i)].text = in.text;
      tools_[size_t(i)].callback = in.callback;
      if (i == current_ && shown_) Show(false);
      return 0;
    }
    case TTM_GETTEXTA:
    case TTM_GETTEXTW: {
      if (!read(&in)) return 0;
      int i = Find(in.hwnd, in.id);
      if (i < 0) return 0;
      Tool copy = tools_[size_t(i)];
      copy.callback = false;
      // The owner of a callback tool is not asked here; the caller gets an empty string.
      copy.text = tools_[size_t(i)].callback ? std::u16string() : tools_[size_t(i)].text;
      // wParam: the buffer's size in characters (0: the system's 80).
      size_t room = wParam ? size_t(wParam) : 80;
      // Leaves space for the terminator: a buffer of 10 gets at most 9 characters.
      if (copy.text.size() >= room) copy.text.resize(room - 1);
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      if (!info->lpszText) return 0;
      if (wide) {
        std::copy(copy.text.begin(), copy.text.end(), reinterpret_cast<char16_t*>(info->lpszText));
        reinterpret_cast<char16_t*>(info->lpszText)[copy.text.size()] = 0;
      } else {
        QByteArray a = ToQString(copy.text).toUtf8().left(qsizetype(room - 1));
        auto* out = reinterpret_cast<char*>(reinterpret_cast<TTTOOLINFOA*>(lParam)->lpszText);
        std::memcpy(out, a.constData(), size_t(a.size()));
        out[a.size()] = 0;
      }
      return LRESULT(copy.text.size());
    }
    case TTM_ENUMTOOLSA:
    case TTM_ENUMTOOLSW:
      // Here wParam is a position in the list and not an id, so deletions change what it refers
      // to.
      if (wParam >= tools_.size() || !lParam) return FALSE;
      write(tools_[wParam], lParam);
      return TRUE;
    case TTM_GETCURRENTTOOLA:
    case TTM_GETCURRENTTOOLW:
      // A tool whose show delay is still running does not count as current.
      if (current_ < 0 || !shown_) return FALSE;
      if (lParam) write(tools_[size_t(current_)], lParam);
      return TRUE;
    case TTM_HITTESTA:
    case TTM_HITTESTW: {
      if (!lParam) return FALSE;
      auto* hit = reinterpret_cast<TTHITTESTINFOW*>(lParam);
      int i = ToolAt(hit->hwnd, QPoint(hit->pt.x, hit->pt.y));
      if (i < 0) return FALSE;
      if (wide) Write(tools_[size_t(i)], &hit->ti, true);
      else Write(tools_[size_t(i)], &reinterpret_cast<TTHITTESTINFOA*>(lParam)->ti, false);
      return TRUE;
    }
    case TTM_TRACKACTIVATE: {
      if (!wParam) {
        tracking_ = false;
        Pop();
        return 0;
      }
      // The record only names the tool: its text field is not the caller's to fill here.
      const auto* which = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      if (!which || which->cbSize < offsetof(TTTOOLINFOW, rect)) return 0;
      int i = Find(which->hwnd, which->uId);
      if (i < 0) return 0;
      current_ = i;
      tracking_ = true;
      // Uses the last TTM_TRACKPOSITION, including one sent before tracking began.
      Show(false);
      return 0;
    }
    case TTM_SETTITLEA:
    case TTM_SETTITLEW:
      titleIcon_ = wParam;
      title_ = !lParam ? std::u16string()
               : wide  ? std::u16string(reinterpret_cast<const char16_t*>(lParam))
                       : fromUtf8(reinterpret_cast<const char*>(lParam));
      if (shown_) Show(false);
      return TRUE;
    default:
      return 0;
  }
}

LRESULT Tooltip::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TTM_ADDTOOLA: case TTM_DELTOOLA: case TTM_NEWTOOLRECTA: case TTM_GETTOOLINFOA: case TTM_SETTOOLINFOA:
    case TTM_HITTESTA: case TTM_GETTEXTA: case TTM_UPDATETIPTEXTA: case TTM_ENUMTOOLSA: case TTM_GETCURRENTTOOLA:
    case TTM_SETTITLEA:
      return ToolMessage(msg, wParam, lParam, false);
    case TTM_ADDTOOLW: case TTM_DELTOOLW: case TTM_NEWTOOLRECTW: case TTM_GETTOOLINFOW: case TTM_SETTOOLINFOW:
    case TTM_HITTESTW: case TTM_GETTEXTW: case TTM_UPDATETIPTEXTW: case TTM_ENUMTOOLSW: case TTM_GETCURRENTTOOLW:
    // This message has no A and W pair; its case reads only fields that come before the text.
    case TTM_SETTITLEW: case TTM_TRACKACTIVATE:
      return ToolMessage(msg, wParam, lParam, true);
    case TTM_GETTITLE: {
      auto* t = reinterpret_cast<TTGETTITLE*>(lParam);
      if (!t || !t->pszTitle || !t->cch) return 0;
      t->uTitleBitmap = UINT(titleIcon_);
      // cch includes the terminator, so one character fewer is copied.
      size_t n = std::min<size_t>(title_.size(), t->cch - 1);
      std::copy_n(title_.begin(), n, reinterpret_cast<char16_t*>(t->pszTitle));
      t->pszTitle[n] = 0;
      return 0;
    }
    case TTM_ACTIVATE:
      active_ = wParam != 0;
      // Also cancels a tip whose show delay is still running. The tools stay registered.
      if (!active_) Pop();
      return 0;
    case TTM_RELAYEVENT:
      if (lParam) Relay(*reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_GETTOOLCOUNT: return LRESULT(tools_.size());
    case TTM_TRACKPOSITION:
      trackAt_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (tracking_ && shown_) Show(false);
      return 0;
    case TTM_SETDELAYTIME: {
      // The low word is read as signed, so -1 arrives as negative and restores the default.
      int v = SHORT(LOWORD(lParam));
      switch (wParam) {
        case TTDT_AUTOMATIC:
          // The other delays follow from one value: 500 gives 500 initial, 5000 autopop and 100
          // reshow, the same as the defaults.
          delays_[TTDT_INITIAL] = v < 0 ? 500 : v;
          delays_[TTDT_AUTOPOP] = v < 0 ? 5000 : v * 10;
          delays_[TTDT_RESHOW] = v < 0 ? 100 : v / 5;
          break;
        case TTDT_RESHOW: delays_[TTDT_RESHOW] = v < 0 ? 100 : v; break;
        case TTDT_AUTOPOP: delays_[TTDT_AUTOPOP] = v < 0 ? 5000 : v; break;
        case TTDT_INITIAL: delays_[TTDT_INITIAL] = v < 0 ? 500 : v; break;
        default: break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: return wParam <= TTDT_INITIAL ? delays_[wParam] : 0;
    case TTM_SETTIPBKCOLOR:
      back_ = COLORREF(wParam);
      Invalidate();
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      text_ = COLORREF(wParam);
      Invalidate();
      return 0;
    case TTM_GETTIPBKCOLOR: return back_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : back_;
    case TTM_GETTIPTEXTCOLOR: return text_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : text_;
    case TTM_SETMAXTIPWIDTH: {
      int old = maxWidth_;
      maxWidth_ = int(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return maxWidth_;
    case TTM_SETMARGIN:
      if (lParam) margin_ = *reinterpret_cast<const RECT*>(lParam);
      return 0;
    case TTM_GETMARGIN:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = margin_;
      return 0;
    case TTM_POP:
      tracking_ = false;
      Pop();
      return 0;
    case TTM_POPUP:
      // Without a current tool, the first one in the list is shown.
      if (current_ < 0 && !tools_.empty()) current_ = 0;
      Show(true);
      return 0;
    case TTM_UPDATE:
      if (shown_) Show(false);
      return 0;
    case TTM_GETBUBBLESIZE: {
      Tool t;
      if (!Read(reinterpret_cast<const TTTOOLINFOW*>(lParam), &t, true)) return 0;
      int i = Find(t.hwnd, t.id);
      if (i < 0) return 0;
      // For a callback tool this asks the owner, just as showing the tip would.
      QSize s = Measure(TextOf(i));
      return MAKELONG(s.width(), s.height());
    }
    case TTM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      // Converts between the text area and the window with the insets of an untitled tip. With no
      // margins and wParam set, 0, 0, 100, 20 becomes -4, -2, 104, 22; with wParam 0 the steps are
      // reversed.
      int dx = 4 + margin_.left, dy = 2 + margin_.top;
      if (wParam) *r = RECT{r->left - dx, r->top - dy, r->right + 4 + margin_.right, r->bottom + 2 + margin_.bottom};
      else *r = RECT{r->left + dx, r->top + dy, r->right - 4 - margin_.right, r->bottom - 2 - margin_.bottom};
      return TRUE;
    }
    case WM_GETFONT:
      // A tip that was given no font reports the default GUI font instead of null.
      if (LRESULT f = Control::Handle(msg, wParam, lParam)) return f;
      return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    case WM_TIMER:
      if (wParam == kTipShowTimer) {
        Show(true);
        return 0;
      }
      if (wParam == kTipPopTimer) {
        Pop();
        return 0;
      }
      return Control::Handle(msg, wParam, lParam);
    case WM_NCHITTEST:
      // The mouse passes through to the window beneath, so a tip that appears under the pointer
      // does not take the moves away from its tool.
      return HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      Pop();
      return 0;
    case WM_DESTROY:
      // Walks a copy because the loop empties tools_. Each tool is erased before Subclass sees it,
      // so the last tool of a window restores its procedure. The search finds an entry because
      // each hwnd and id pair is in the list once.
      for (const Tool& t : std::vector<Tool>(tools_)) {
        auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& x) { return x.hwnd == t.hwnd && x.id == t.id; });
        Tool gone = *it;
        tools_.erase(it);
        Subclass(gone, false);
      }
      return Control::Handle(msg, wParam, lParam);
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

// Draws the background, border, title and text, with NM_CUSTOMDRAW giving the tool's owner a say
// before and, on request, after.
void Tooltip::Paint(HDC hdc, const QRect& client) {
  NMCUSTOMDRAW cd{};
  cd.hdc = hdc;
  cd.rc = ToRect(client);
  LRESULT answer = CDRF_DODEFAULT;
  if (current_ >= 0 && current_ < int(tools_.size())) {
    cd.dwDrawStage = CDDS_PREPAINT;
    answer = NotifyTool(tools_[size_t(current_)], &cd.hdr, NM_CUSTOMDRAW);
  }
  // The owner has painted the tip itself; no post-paint notification follows either.
  if (answer & CDRF_SKIPDEFAULT) return;
  QColor back = back_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_INFOBK)) : ToQColor(back_);
  QColor fore = text_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_INFOTEXT)) : ToQColor(text_);
  // An empty title leaves row.icon null, so an icon set without a title is not drawn.
  TitleRow row = title_.empty() ? TitleRow{} : ArrangeTitle();
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, back);
    p.setPen(ToQColor(GetSysColor(COLOR_WINDOWFRAME)));
    if (Style() & TTS_BALLOON) {
      p.setRenderHint(QPainter::Antialiasing, true);
      // The half-pixel inset centres the one-pixel line on whole pixels, which keeps it sharp
      // under antialiasing.
      p.drawRoundedRect(QRectF(client).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      p.setRenderHint(QPainter::Antialiasing, false);
    } else {
      p.drawRect(client.adjusted(0, 0, -1, -1));
    }
    // These are the insets that Measure adds for a tip without a title; the titled case replaces
    // them below.
    QRect r = client.adjusted(4 + margin_.left, 2 + margin_.top, -4 - margin_.right, -2 - margin_.bottom);
    p.setPen(fore);
    if (!title_.empty()) {
      r = client.adjusted(kTitledPad + 1 + margin_.left, kTitledPad + 1 + margin_.top, -kTitledPad - 1 - margin_.right,
                          -kTitledPad - 1 - margin_.bottom);
      QFont bold = Font();
      bold.setBold(true);
      p.setFont(bold);
      QFontMetrics bm(bold);
      // drawText takes a baseline. With a row of 32, a font height of 16 and an ascent of 13, it
      // lies 8 + 13 = 21 pixels below the row's top.
      p.drawText(r.left() + row.textAt, r.top() + (row.height - bm.height()) / 2 + bm.ascent(), ToQString(title_));
      r.setTop(r.top() + row.height + kTitleGap);
    }
    p.setFont(Font());
    QString s = ToQString(shownText_);
    // The same replacement as in Measure, or the text would take more lines than the window was
    // sized for.
    if (maxWidth_ < 0) s = s.split(u'\n').join(u' ');
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | (maxWidth_ >= 0 ? Qt::TextWordWrap : 0), s);
  });
  // Drawn after the painter is done, as the background fill would otherwise cover it.
  if (row.icon) {
    int at = kTitledPad + 1;
    DrawIconEx(hdc, at + margin_.left, at + margin_.top + (row.height - row.iconSize) / 2, row.icon, row.iconSize,
               row.iconSize, 0, nullptr, DI_NORMAL);
  }
  // Without a current tool answer stays CDRF_DODEFAULT, so this is reached only after a tool's
  // owner was asked.
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    cd.dwDrawStage = CDDS_POSTPAINT;
    NotifyTool(tools_[size_t(current_)], &cd.hdr, NM_CUSTOMDRAW);
  }
}

// Stands in for the procedure of a hooked window: it shows mouse messages to the tooltip and then
// passes each message on, so the window behaves as before.
LRESULT CALLBACK tipSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto tip = static_cast<HWND>(GetPropW(hwnd, reinterpret_cast<LPCWSTR>(kTipOwnerProp)));
  // Read before Relay, whose notifications may lead the owner to delete the tool and so remove the
  // property.
  auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, reinterpret_cast<LPCWSTR>(kTipOldProcProp)));
  // WM_MOUSELEAVE lies outside the range from WM_MOUSEFIRST to WM_MOUSELAST and has to be named.
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
    if (Tooltip* t = ControlAs<Tooltip>(tip)) {
      MSG m{hwnd, msg, wParam, lParam, 0, {}, 0};
      t->Relay(m);
    }
  }
  return old ? CallWindowProcW(old, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<Tooltip>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
