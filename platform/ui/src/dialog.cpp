// The dialog manager: dialogs from templates, DefDlgProc, the modal loop and dialog units.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <mutex>
#include <unordered_map>

#include "dialog_internal.h"
#include "gdi_internal.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/system.h"
#include "win32/text.h"

namespace zr::ui {
namespace {

// Builds dialogs from templates, runs them modally or modeless, and supplies their default message
// handling. CreateDialogFromTemplate makes the window, files a shared DialogState under its
// handle, makes the controls and sends WM_INITDIALOG; RunModalDialog wraps it in a message loop
// that ends once EndDialog marks the state. Messages reach DefDlg, which asks the dialog procedure
// first and passes what it declines to DefaultDialogHandling. WM_NCDESTROY removes the state from
// the map, while holders of the shared pointer can still read the result. The lock guards the map
// alone, not the fields of a state.
constexpr UINT kDlgBmSetStyle = 0x00F4;
constexpr UINT kDlgEmSetSel = 0x00B1;
constexpr LONG kDlgPushButton = 0x0;
constexpr LONG kDlgDefPushButton = 0x1;
constexpr char16_t kDialogClassName[] = u"#32770";

std::mutex& DialogLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::unordered_map<HWND, std::shared_ptr<DialogState>>& Dialogs() {
  static auto* d = new std::unordered_map<HWND, std::shared_ptr<DialogState>>;
  return *d;
}

void ForgetDialog(HWND dlg) {
  std::lock_guard<std::mutex> g(DialogLock());
  Dialogs().erase(dlg);
}

LRESULT CALLBACK DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProcW(h, m, w, l); }

// The class is registered once per process, before the first dialog is made. CS_GLOBALCLASS lets
// windows created with another module's instance find it.
void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogClassProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
    wc.lpszClassName = kDialogClassName;
    RegisterClassExW(&wc);
  });
}

// Faces of the other system's dialog fonts stand for the user-interface family here.
bool IsSystemDialogFace(const std::string& face) {
  static const char* const kFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Microsoft Sans Serif",
                                       "Tahoma", "Segoe UI", "System"};
  for (const char* f : kFaces)
    if (win32::CompareNoCase(face, f) == 0) return true;
  // An empty face counts as a system one, so a template without a typeface keeps the default
  // family.
  return face.empty();
}

QFont DialogTemplateFont(const DLGTEMPLATE& t) {
  QFont f = DefaultFont();
  std::string face = t.typeface ? t.typeface : "";
  if (!IsSystemDialogFace(face)) f.setFamily(QString::fromStdString(face));
  if (t.pointsize) f.setPixelSize(PixelsOfPoints(int(t.pointsize)));
  if (t.weight) f.setWeight(QFont::Weight(std::clamp(int(t.weight), 1, 1000)));
  f.setItalic(t.italic != 0);
  return f;
}

// The base units are those of the font on a 96-dpi screen grown by the screen's DPI, so that a
// template grows exactly as the screen's fixed pixels do: the font's own metrics at 192 dpi
// (a 21-pixel 8-point font is 25 pixels high, not 26) would make it a few percent smaller.
void DialogBaseUnitsOf(const QFont& font, int points, int* x, int* y) {
  // Font metrics need a QGuiApplication, so without one fixed units are given.
  if (!QGuiApplication::instance()) {
    *x = 6;
    *y = 13;
    return;
  }
  const int dpi = ScreenDpi();
  QFont at96 = font;
  // Points to pixels at 96 dpi, rounded: 8 points give (768 + 36) / 72 = 11.
  if (points > 0) at96.setPixelSize(std::max(1, (points * 96 + 36) / 72));
  if (dpi != 96) at96.setStyleStrategy(QFont::NoAntialias);
  QFontMetrics fm(at96);
  // The average width of the 52 letters, rounded to the nearest pixel: a width of 310 gives (310 +
  // 26) / 52 = 6, and on a 192-dpi screen the horizontal unit becomes 12.
  int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  *x = std::max(1, MulDiv((width + 26) / 52, dpi, 96));
  *y = std::max(1, MulDiv(fm.height(), dpi, 96));
}

// Scales and rounds to the nearest pixel, halves away from zero, so that negative offsets mirror
// positive ones: 7 units with base 6 and divisor 4 are 42 / 4 = 10.5, which gives 11, and -7 gives
// -11. The product is taken in 64 bits to avoid overflow.
int DialogUnitsToPixels(int v, int base, int div) {
  long long n = (long long)v * base;
  return int(n >= 0 ? (n + div / 2) / div : -((-n + div / 2) / div));
}

INT_PTR CallDialogProc(DLGPROC proc, HWND h, UINT m, WPARAM w, LPARAM l) { return proc ? proc(h, m, w, l) : 0; }

// The window slot wins over the state, so a procedure stored later in DWLP_DLGPROC takes effect.
// During window creation neither is set yet, so messages such as WM_CREATE get only the default
// handling.
DLGPROC DialogProcOf(HWND dlg, const std::shared_ptr<DialogState>& st) {
  LONG_PTR p = GetWindowLongPtrW(dlg, DWLP_DLGPROC);
  if (p) return reinterpret_cast<DLGPROC>(p);
  return st ? st->proc : nullptr;
}

// For these messages the dialog procedure's own return value is the answer; for others a nonzero
// return only means handled, and the answer is in DWLP_MSGRESULT.
bool DialogReturnsDirectly(UINT m) {
  return (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) || m == WM_COMPAREITEM || m == WM_VKEYTOITEM ||
         m == WM_CHARTOITEM || m == WM_QUERYDRAGICON || m == WM_INITDIALOG;
}

UINT DlgCodeOf(HWND h) { return h ? UINT(SendMessageW(h, WM_GETDLGCODE, 0, 0)) : 0; }

// Moves the default look from the old id's button to the new one's. The dialog code is asked first
// because BM_SETSTYLE would turn a control that is not a push button, such as a check box, into
// one.
void SetDefaultId(HWND dlg, DialogState& st, WORD id) {
  if (st.defId && st.defId != id) {
    HWND old = GetDlgItem(dlg, st.defId);
    if (old && (DlgCodeOf(old) & DLGC_DEFPUSHBUTTON)) SendMessageW(old, kDlgBmSetStyle, kDlgPushButton, TRUE);
  }
  st.defId = id;
  HWND now = id ? GetDlgItem(dlg, id) : nullptr;
  if (now && (DlgCodeOf(now) & DLGC_UNDEFPUSHBUTTON)) SendMessageW(now, kDlgBmSetStyle, kDlgDefPushButton, TRUE);
}

LRESULT DefaultDialogHandling(HWND dlg, UINT m, WPARAM w, LPARAM l, bool unicode) {
  std::shared_ptr<DialogState> st = DialogStateOf(dlg);
  switch (m) {
    case WM_SETFONT:
      if (st) st->font = reinterpret_cast<HFONT>(w);
      return 0;
    case WM_GETFONT:
      return st ? reinterpret_cast<LRESULT>(st->font) : 0;
    case DM_GETDEFID:
      // The high word tells an id from no default button, which answers plain 0.
      return st && st->defId ? MAKELRESULT(st->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (st) SetDefaultId(dlg, *st, WORD(w));
      return TRUE;
    case DM_REPOSITION:
      return 0;
    case WM_CLOSE: {
      // A disabled Cancel button blocks closing. Otherwise the close becomes an IDCANCEL command,
      // posted even when there is no such button (the handle is then null), and the dialog
      // procedure decides whether to end the dialog.
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      HWND target;
      // With a nonzero low word w is the control itself; otherwise w picks the direction, nonzero
      // for the previous control. The search starts at the focus, or at the remembered control
      // when the focus is outside the dialog.
      if (LOWORD(l)) {
        target = reinterpret_cast<HWND>(w);
      } else {
        HWND cur = GetFocus();
        if (cur && !IsChild(dlg, cur)) cur = nullptr;
        if (!cur && st) cur = st->focus;
        target = GetNextDlgTabItem(dlg, cur, w != 0);
      }
      if (target) SetDialogFocus(dlg, target);
      return 0;
    }
    case WM_SETFOCUS: {
      // Focus given to the dialog itself is passed on to the control that had it last, or to the
      // first tab stop if that control is gone.
      HWND target = st && IsWindow(st->focus) && IsChild(dlg, st->focus) ? st->focus : nullptr;
      if (!target) target = GetNextDlgTabItem(dlg, nullptr, FALSE);
      if (target) SetDialogFocus(dlg, target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE && st) {
        HWND f = GetFocus();
        if (f && IsChild(dlg, f)) st->focus = f;
      }
      break;
    case WM_NCDESTROY:
      if (st && st->ownsFont && st->font) DeleteObject(st->font);
      if (st)
        for (auto [type, picture] : st->pictures) {
          if (type == IMAGE_ICON)
            DestroyIcon(static_cast<HICON>(picture));
          else
            DeleteObject(picture);
        }
      ForgetDialog(dlg);
      break;
    default:
      break;
  }
  return unicode ? DefWindowProcW(dlg, m, w, l) : DefWindowProcA(dlg, m, w, l);
}

LRESULT DefDlg(HWND dlg, UINT m, WPARAM w, LPARAM l, bool unicode) {
  std::shared_ptr<DialogState> st = DialogStateOf(dlg);
  if (DLGPROC proc = DialogProcOf(dlg, st)) {
    // Cleared first so that a procedure that returns TRUE without setting a result answers 0 and
    // not the value left by an earlier message.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = CallDialogProc(proc, dlg, m, w, l);
    if (r) {
      if (DialogReturnsDirectly(m)) return r;
      // The procedure may have destroyed the window, so its slots are read, and the default
      // handling run, only while it exists.
      return IsWindow(dlg) ? GetWindowLongPtrW(dlg, DWLP_MSGRESULT) : 0;
    }
    if (!IsWindow(dlg)) return 0;
  }
  return DefaultDialogHandling(dlg, m, w, l, unicode);
}

// Makes the dialog and its controls and sends WM_INITDIALOG.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DLGTEMPLATE* t, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal, std::shared_ptr<DialogState>* stateOut) {
  if (!t || (t->cdit && !t->items)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RegisterDialogClass();
  auto st = std::make_shared<DialogState>();
  st->proc = proc;
  st->modal = modal;
  QFont font = DefaultFont();
  if (t->style & DS_SETFONT) {
    font = DialogTemplateFont(*t);
    auto f = std::make_shared<GdiFont>();
    f->font = font;
    f->logFont = LogFontOf(font);  // GetObject answers it: copies of the font keep its size and face
    st->font = win32::HandleNew<HFONT>(f);
    st->ownsFont = true;
  }
  // Without a template font size the units are those of an 8-point font.
  DialogBaseUnitsOf(font, (t->style & DS_SETFONT) && t->pointsize ? int(t->pointsize) : 8, &st->baseX, &st->baseY);

  // Visibility is held back until the controls exist and WM_INITDIALOG has run; the template's
  // WS_VISIBLE is honoured at the end.
  DWORD style = t->style & ~DWORD(WS_VISIBLE);
  DWORD exStyle = t->dwExtendedStyle;
  if (t->style & DS_CONTROL) {
    style &= ~DWORD(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  if (t->style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  bool child = (style & WS_CHILD) != 0;
  // An owner must be a top-level window, so a control passed as parent is replaced by its root.
  if (!child && parent) parent = GetAncestor(parent, GA_ROOT);

  // Horizontal units are quarters of the base width and vertical ones eighths of the base height:
  // with 6 by 13 units, a size of 200 by 100 becomes 300 by 163 pixels.
  int x = DialogUnitsToPixels(t->x, st->baseX, 4), y = DialogUnitsToPixels(t->y, st->baseY, 8);
  int cx = DialogUnitsToPixels(t->cx, st->baseX, 4), cy = DialogUnitsToPixels(t->cy, st->baseY, 8);
  if (!child && parent && !(t->style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    x += origin.x;
    y += origin.y;
  }
  if (!child && (t->style & (DS_CENTER | DS_CENTERMOUSE))) {
    QRect area;
    if (parent) {
      RECT pr;
      GetWindowRect(parent, &pr);
      area = QRect(pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top);
    } else if (QGuiApplication::instance() && QGuiApplication::primaryScreen()) {
      area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    if (area.isValid()) {
      x = area.x() + (area.width() - cx) / 2;
      y = area.y() + (area.height() - cy) / 2;
    }
  }

  HWND dlg;
  if (t->windowClass)
    dlg = CreateWindowExA(exStyle, t->windowClass, t->title, style, x, y, cx, cy, parent, nullptr, instance,
                          reinterpret_cast<LPVOID>(param));
  else
    dlg = CreateWindowExW(exStyle, kDialogClassName, win32::Utf8ToUtf16(t->title ? t->title : "").c_str(), style,
                          x, y, cx, cy, parent, nullptr, instance, reinterpret_cast<LPVOID>(param));
  if (!dlg) {
    // The state is not in the map yet, so the WM_NCDESTROY cleanup would not find the font.
    if (st->ownsFont) DeleteObject(st->font);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(DialogLock());
    Dialogs()[dlg] = st;
  }
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // A frame drawn around the client area leaves the template's size to the client area.
  RECT client;
  // Widens the window by what the client area lacks: for cx = 300, a window 300 wide with a client
  // area of 290 becomes 310 wide.
  if (GetClientRect(dlg, &client) && (client.right != cx || client.bottom != cy)) {
    RECT wr;
    GetWindowRect(dlg, &wr);
    SetWindowPos(dlg, nullptr, 0, 0, (wr.right - wr.left) + cx - client.right,
                 (wr.bottom - wr.top) + cy - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (st->font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(st->font), FALSE);

  for (WORD i = 0; i < t->cdit; ++i) {
    const DLGITEMTEMPLATE& it = t->items[i];
    const char* cls = PredefinedControlClass(it.windowClass);
    if (!cls) cls = it.windowClass;
    LPCSTR title = it.title && !IS_INTRESOURCE(it.title) ? it.title : "";
    HWND c = cls ? CreateWindowExA(it.dwExtendedStyle | WS_EX_NOPARENTNOTIFY, cls, title, it.style | WS_CHILD,
                                   DialogUnitsToPixels(it.x, st->baseX, 4), DialogUnitsToPixels(it.y, st->baseY, 8), DialogUnitsToPixels(it.cx, st->baseX, 4),
                                   DialogUnitsToPixels(it.cy, st->baseY, 8), dlg,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)), instance,
                                   const_cast<void*>(it.creationData))
                 : nullptr;
    if (!c) {
      // DS_NOFAILCREATE skips a control that cannot be made; without it the whole dialog is given
      // up. The error is set after DestroyWindow, whose messages could overwrite it.
      if (t->style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (st->font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(st->font), FALSE);
    // A picture static names its icon or bitmap in the dialog's module.
    DWORD kind = it.style & SS_TYPEMASK;
    if (it.title && IS_INTRESOURCE(it.title) && (kind == SS_ICON || kind == SS_BITMAP) &&
        DlgCodeOf(c) == DLGC_STATIC) {
      UINT type = kind == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP;
      if (HANDLE picture = LoadImageA(instance, it.title, type, 0, 0, 0)) {
        st->pictures.emplace_back(type, picture);
        SendMessageW(c, STM_SETIMAGE, type, reinterpret_cast<LPARAM>(picture));
      }
    }
    if (!st->defId && (DlgCodeOf(c) & DLGC_DEFPUSHBUTTON)) st->defId = it.id;
  }

  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // Handed out before WM_INITDIALOG, whose handler may call EndDialog or destroy the dialog;
  // RunModalDialog then still gets the result.
  if (stateOut) *stateOut = st;
  // TRUE asks for the focus on the first tab stop; FALSE means the procedure has placed it. Child
  // dialogs never take the focus here. The first control is checked again because the handler may
  // have destroyed it.
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg) && !child) {
    HWND target = IsWindow(first) ? first : GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (target) SetDialogFocus(dlg, target);
  }
  if (!IsWindow(dlg)) return nullptr;
  if ((t->style & WS_VISIBLE) && !st->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

const DLGTEMPLATE* DialogTemplateOf(HINSTANCE instance, HRSRC res) {
  if (!res) return nullptr;
  if (SizeofResource(instance, res) < sizeof(DLGTEMPLATE)) return nullptr;
  return static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(instance, res)));
}

// Returns EndDialog's result, -1 if the dialog could not be made, or 0 if the loop stopped without
// EndDialog.
INT_PTR RunModalDialog(HINSTANCE instance, const DLGTEMPLATE* t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) return -1;
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  bool disabledOwner = owner && IsWindowEnabled(owner);
  // The owner is disabled before WM_INITDIALOG, as the dialog procedure expects.
  if (disabledOwner) EnableWindow(owner, FALSE);
  std::shared_ptr<DialogState> st;
  HWND dlg = CreateDialogFromTemplate(instance, t, owner ? owner : parent, proc, param, true, &st);
  if (!dlg) {
    if (disabledOwner) EnableWindow(owner, TRUE);
    // A state that has ended means WM_INITDIALOG's handler called EndDialog and the window is
    // already gone; its result still counts.
    return st && st->ended ? st->result : -1;
  }
  // A modal dialog is shown even if its template lacks WS_VISIBLE, since a hidden one would block
  // its owner with no way out.
  if (!st->ended && !IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
  bool quit = false;
  WPARAM quitCode = 0;
  MSG msg;
  while (!st->ended && IsWindow(dlg)) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r <= 0) {
      quit = r == 0;
      quitCode = msg.wParam;
      break;
    }
    if (!IsDialogMessageW(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The owner is enabled before the dialog is destroyed; otherwise the system would activate
  // another window, as a disabled one cannot be activated.
  if (disabledOwner) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // The loop has consumed WM_QUIT, so it is posted again for the enclosing loop.
  if (quit) PostQuitMessage(int(quitCode));
  return st->ended ? st->result : 0;
}

}  // namespace

std::shared_ptr<DialogState> DialogStateOf(HWND dlg) {
  std::lock_guard<std::mutex> g(DialogLock());
  auto it = Dialogs().find(dlg);
  return it == Dialogs().end() ? nullptr : it->second;
}

void SetDialogFocus(HWND dlg, HWND control) {
  if (!IsWindow(control)) return;
  // The focused push button shows as the default one; elsewhere the default id's button does.
  auto st = DialogStateOf(dlg);
  HWND old = GetFocus();
  UINT code = DlgCodeOf(control);
  HWND def = st && st->defId ? GetDlgItem(dlg, st->defId) : nullptr;
  if (old && old != control && old != def && IsChild(dlg, old) && (DlgCodeOf(old) & DLGC_DEFPUSHBUTTON))
    SendMessageW(old, kDlgBmSetStyle, kDlgPushButton, TRUE);
  // With OK as the default id, moving the focus from OK to Cancel takes the default look from OK
  // and gives it to Cancel; moving on to an edit control takes it from Cancel above and gives it
  // back to OK below.
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    if (def && def != control && (DlgCodeOf(def) & DLGC_DEFPUSHBUTTON))
      SendMessageW(def, kDlgBmSetStyle, kDlgPushButton, TRUE);
    if (code & DLGC_UNDEFPUSHBUTTON) SendMessageW(control, kDlgBmSetStyle, kDlgDefPushButton, TRUE);
  } else if (def && (DlgCodeOf(def) & DLGC_UNDEFPUSHBUTTON)) {
    SendMessageW(def, kDlgBmSetStyle, kDlgDefPushButton, TRUE);
  }
  SetFocus(control);
  if (code & DLGC_HASSETSEL) SendMessageW(control, kDlgEmSetSel, 0, -1);
  if (st) st->focus = control;
}

// Maps atoms by position: 0x82 is entry 2, "Static". Null, names and other atoms give null.
const char* PredefinedControlClass(LPCSTR cls) {
  if (!cls || !IS_INTRESOURCE(cls)) return nullptr;
  static const char* const kNames[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
  ULONG_PTR atom = reinterpret_cast<ULONG_PTR>(cls);
  return atom >= 0x80 && atom <= 0x85 ? kNames[atom - 0x80] : nullptr;
}

}  // namespace zr::ui

using zr::ui::DialogStateOf;

HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return zr::ui::CreateDialogFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam, false, nullptr);
}

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return zr::ui::CreateDialogFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam, false, nullptr);
}

HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  const DLGTEMPLATE* t = zr::ui::DialogTemplateOf(hInstance, FindResourceA(hInstance, lpTemplateName, RT_DIALOG));
  return t ? CreateDialogIndirectParamA(hInstance, t, hWndParent, lpDialogFunc, dwInitParam) : nullptr;
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  const DLGTEMPLATE* t =
      zr::ui::DialogTemplateOf(hInstance, FindResourceW(hInstance, lpTemplateName, MAKEINTRESOURCEW(5)));
  return t ? CreateDialogIndirectParamW(hInstance, t, hWndParent, lpDialogFunc, dwInitParam) : nullptr;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return zr::ui::RunModalDialog(hInstance, hDialogTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return zr::ui::RunModalDialog(hInstance, hDialogTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  const DLGTEMPLATE* t = zr::ui::DialogTemplateOf(hInstance, FindResourceA(hInstance, lpTemplateName, RT_DIALOG));
  return zr::ui::RunModalDialog(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  const DLGTEMPLATE* t =
      zr::ui::DialogTemplateOf(hInstance, FindResourceW(hInstance, lpTemplateName, MAKEINTRESOURCEW(5)));
  return zr::ui::RunModalDialog(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
  auto st = DialogStateOf(hDlg);
  if (!st) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The dialog is only marked and hidden here; RunModalDialog destroys it after its loop sees the
  // mark, so the procedure can return from the current message first.
  st->ended = true;
  st->result = nResult;
  if (st->modal) {
    HWND owner = GetWindow(hDlg, GW_OWNER);
    if (owner) EnableWindow(owner, TRUE);
  }
  ShowWindow(hDlg, SW_HIDE);
  PostMessageW(hDlg, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return zr::ui::DefDlg(hDlg, Msg, wParam, lParam, false);
}

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return zr::ui::DefDlg(hDlg, Msg, wParam, lParam, true);
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
  auto st = DialogStateOf(hDlg);
  if (!st || !lpRect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Edges are converted each on its own with this dialog's units: (4, 8) with 6 by 13 units
  // becomes (6, 13).
  lpRect->left = zr::ui::DialogUnitsToPixels(lpRect->left, st->baseX, 4);
  lpRect->right = zr::ui::DialogUnitsToPixels(lpRect->right, st->baseX, 4);
  lpRect->top = zr::ui::DialogUnitsToPixels(lpRect->top, st->baseY, 8);
  lpRect->bottom = zr::ui::DialogUnitsToPixels(lpRect->bottom, st->baseY, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  int x = 6, y = 13;
  // Units of the default font at 8 points, not of a particular dialog; the width goes in the low
  // word and the height in the high one.
  zr::ui::DialogBaseUnitsOf(zr::ui::DefaultFont(), 8, &x, &y);
  return MAKELONG(x, y);
}
