// Keyboard navigation of dialogs: tab order, groups, default and cancel buttons, mnemonics.
#include <string>
#include <vector>

#include "dialog_internal.h"
#include "win32/keyboard.h"
#include "win32/system.h"

namespace {

// Gives keystrokes their dialog meaning before the controls see them. IsDialogMsg hands key
// presses to HandleDialogKey and characters to HandleDialogMnemonic; when these decline, the
// message is translated and dispatched as usual. Controls steer this through WM_GETDLGCODE, which
// is asked afresh each time, so no state is kept between messages. Mnemonics and GetNextDlgTabItem
// share the order built by CollectDialogControls, whereas the arrow keys move among direct
// siblings bounded by WS_GROUP.
constexpr UINT kNavBmClick = 0x00F5;

LONG NavStyleOf(HWND h) { return GetWindowLongW(h, GWL_STYLE); }
bool NavShownAndEnabled(HWND h) {
  LONG s = NavStyleOf(h);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The dialog's controls in order, looking into children that are control parents.
void CollectDialogControls(HWND parent, std::vector<HWND>* out, int depth) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // A control parent is replaced by its children; a hidden or disabled one drops out with
    // everything in it. At depth 16 the descent stops and the container is listed like a plain
    // control.
    if ((GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && depth < 16) {
      if (NavShownAndEnabled(c)) CollectDialogControls(c, out, depth + 1);
    } else {
      out->push_back(c);
    }
  }
}

// With a message the control answers for that very key; with null it reports its general kind,
// such as button or label. A null window gives 0, which claims no keys.
UINT NavDlgCode(HWND h, const MSG* msg) {
  return h ? UINT(SendMessageW(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg))) : 0;
}

// The character marked with '&' in a control's text (0: none), upper case.
char16_t DialogMnemonicOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  if (n <= 0) return 0;
  std::u16string text(size_t(n) + 1, u'\0');
  GetWindowTextW(h, text.data(), n + 1);
  for (size_t i = 0; i + 1 < text.size() && text[i]; ++i) {
    if (text[i] != u'&') continue;
    // A doubled ampersand is a literal one, so both are skipped: "A && &Bc" gives B.
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    // An ampersand at the very end yields the terminator, 0, and so no mnemonic.
    char16_t c = text[i + 1];
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
  }
  return 0;
}

// Presses the control whose mnemonic is ch; false when there is none.
bool HandleDialogMnemonic(HWND dlg, WPARAM ch) {
  char16_t want = char16_t(ch);
  if (want >= u'a' && want <= u'z') want = char16_t(want - u'a' + u'A');
  if (!want) return false;
  std::vector<HWND> all;
  CollectDialogControls(dlg, &all, 0);
  if (all.empty()) return false;
  HWND focus = GetFocus();
  // The search begins after the focused control and comes to it last, so controls that share a
  // letter and take the focus are reached in turn. With the focus on index 2 of 5 the order is 3,
  // 4, 0, 1, 2.
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == focus) start = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND c = all[(start + k) % all.size()];
    if (!NavShownAndEnabled(c) || DialogMnemonicOf(c) != want) continue;
    UINT code = NavDlgCode(c, nullptr);
    if (code & DLGC_STATIC) {
      // A label gives the focus to the control after it.
      HWND next = GetNextDlgTabItem(dlg, c, FALSE);
      if (next) zr::ui::SetDialogFocus(dlg, next);
    } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      // A push button is clicked without giving it the focus here; other buttons get the focus
      // first.
      SendMessageW(c, kNavBmClick, 0, 0);
    } else if (code & DLGC_BUTTON) {
      zr::ui::SetDialogFocus(dlg, c);
      SendMessageW(c, kNavBmClick, 0, 0);
    } else {
      zr::ui::SetDialogFocus(dlg, c);
    }
    return true;
  }
  return false;
}

// Sends the dialog the command of a button, unless the button is there and disabled.
void PressDialogButton(HWND dlg, WORD id) {
  HWND b = GetDlgItem(dlg, id);
  // A missing button still sends the command, with a null control handle, so Enter and Escape also
  // reach a dialog that has no such button.
  if (b && !IsWindowEnabled(b)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(b));
}

bool HandleDialogKey(HWND dlg, const MSG* msg) {
  HWND from = msg->hwnd;
  UINT code = NavDlgCode(from, msg);
  // Returning false lets IsDialogMsg dispatch the key to the control.
  if (code & DLGC_WANTMESSAGE) return false;
  switch (msg->wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      SendMessageW(dlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      HWND focus = GetFocus();
      if (!focus || !IsChild(dlg, focus)) return true;
      HWND next = GetNextDlgGroupItem(dlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
      if (next && next != focus) {
        zr::ui::SetDialogFocus(dlg, next);
        // Arriving on a radio button by arrow key also selects it, hence the click.
        if (NavDlgCode(next, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, kNavBmClick, 0, 0);
      }
      return true;
    }
    case VK_RETURN: {
      HWND focus = GetFocus();
      if (focus && IsChild(dlg, focus) && (NavDlgCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        PressDialogButton(dlg, WORD(GetDlgCtrlID(focus)));
        return true;
      }
      // Without a focused push button, Enter goes to the dialog's default id, or to IDOK when it
      // reports none.
      LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
      PressDialogButton(dlg, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : WORD(IDOK));
      return true;
    }
    case VK_ESCAPE:
      PressDialogButton(dlg, IDCANCEL);
      return true;
    default:
      return false;
  }
}

BOOL IsDialogMsg(HWND dlg, LPMSG msg, bool unicode) {
  if (!dlg || !msg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  // A message taken by a filter hook ends here, with neither navigation nor dispatch.
  if (unicode ? CallMsgFilterW(msg, MSGF_DIALOGBOX) : CallMsgFilterA(msg, MSGF_DIALOGBOX)) return TRUE;
  switch (msg->message) {
    case WM_KEYDOWN:
      if (HandleDialogKey(dlg, msg)) return TRUE;
      break;
    case WM_SYSCHAR:
      if (HandleDialogMnemonic(dlg, msg->wParam)) return TRUE;
      break;
    case WM_CHAR: {
      UINT code = NavDlgCode(msg->hwnd, msg);
      // Plain characters act as mnemonics only where the control does not take typing; space and
      // control characters are left to the control.
      if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) && msg->wParam > u' ' && HandleDialogMnemonic(dlg, msg->wParam))
        return TRUE;
      break;
    }
    default:
      break;
  }
  TranslateMessage(msg);
  if (unicode)
    DispatchMessageW(msg);
  else
    DispatchMessageA(msg);
  return TRUE;
}

}  // namespace

BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg) { return IsDialogMsg(hDlg, lpMsg, false); }
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) { return IsDialogMsg(hDlg, lpMsg, true); }

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) return nullptr;
  std::vector<HWND> all;
  CollectDialogControls(hDlg, &all, 0);
  size_t n = all.size();
  if (!n) return nullptr;
  size_t at = n;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == hCtl) at = i;
  // k runs up to n, so the last candidate is hCtl itself. With n = 4 and at = 1, forwards tries 2,
  // 3, 0, 1 and backwards 0, 3, 2, 1. If hCtl is not listed, at stays n and the scan starts at the
  // first or last control.
  for (size_t k = 1; k <= n; ++k) {
    size_t i;
    if (at == n)
      i = bPrevious ? n - k : k - 1;
    else
      i = bPrevious ? (at + n - k) % n : (at + k) % n;
    HWND c = all[i];
    if ((NavStyleOf(c) & WS_TABSTOP) && NavShownAndEnabled(c)) return c;
  }
  return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) return nullptr;
  if (!hCtl) return GetNextDlgTabItem(hDlg, nullptr, bPrevious);
  HWND parent = GetParent(hCtl);
  if (!parent) return hCtl;
  std::vector<HWND> siblings;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
  size_t n = siblings.size(), at = n;
  for (size_t i = 0; i < n; ++i)
    if (siblings[i] == hCtl) at = i;
  if (at == n) return hCtl;
  // The group runs from the nearest WS_GROUP at or before hCtl up to the next one. With WS_GROUP
  // on siblings 2 and 5 and hCtl at 3, begin is 2 and end is 5; forwards tries 4 then 2, backwards
  // 2 then 4.
  size_t begin = at;
  while (begin > 0 && !(NavStyleOf(siblings[begin]) & WS_GROUP)) --begin;
  size_t end = at + 1;
  while (end < n && !(NavStyleOf(siblings[end]) & WS_GROUP)) ++end;
  size_t size = end - begin;
  for (size_t k = 1; k < size; ++k) {
    size_t off = at - begin;
    size_t i = begin + (bPrevious ? (off + size - k) % size : (off + k) % size);
    if (NavShownAndEnabled(siblings[i])) return siblings[i];
  }
  return hCtl;
}
