// A top-level window's menu and its keyboard access (DefWindowProc's SC_KEYMENU).
#include <cctype>
#include <mutex>

#include "window_internal.h"
#include "win32/errors.h"
#include "win32/menu.h"
#include "win32/window.h"

namespace zr_menukeys {
namespace {

// The position of the top-level item whose mnemonic ('&' letter) is ch, or -1.
int ItemOfMnemonic(HMENU bar, WPARAM ch) {
  const int n = GetMenuItemCount(bar);
  for (int i = 0; i < n; ++i) {
    // Zeroed for each item because GetMenuStringA can return without writing, for a separator for
    // instance; the scan then sees an empty text.
    char text[256] = {};
    GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
    // Needs a character after the current one, so a lone '&' at the end of the text is no
    // mnemonic.
    for (const char* p = text; p[0] && p[1]; ++p) {
      if (p[0] != '&') continue;
      if (p[1] == '&') {
        // A doubled '&' is a literal one. Together with the loop's own step this passes both, so
        // "R&&D &Tools" answers to T and not to D.
        ++p;
        continue;
      }
      if (std::tolower(static_cast<unsigned char>(p[1])) == std::tolower(static_cast<int>(ch & 0xFF))) return i;
      // Only the first mnemonic of an item counts; the search goes on with the next item.
      break;
    }
  }
  return -1;
}

bool ItemUsable(HMENU bar, int i) {
  const UINT state = GetMenuState(bar, UINT(i), MF_BYPOSITION);
  return state != UINT(-1) && !(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

int NextItem(HMENU bar, int from, int step) {
  const int n = GetMenuItemCount(bar);
  for (int k = 1; k <= n; ++k) {
    // Wraps at both ends; the added n is needed because % keeps the sign in C++. With n = 4, going
    // left from 0 gives (-1 + 4) % 4 = 3, and going right from -1 gives 0.
    const int i = ((from + step * k) % n + n) % n;
    if (!(GetMenuState(bar, UINT(i), MF_BYPOSITION) & MF_SEPARATOR)) return i;
  }
  return -1;
}

// Only tells the window about the selection; the menu's stored state is not changed. WM_MENUSELECT
// names an item with a sub-menu by position and a command by id.
void SelectItem(HWND hwnd, HMENU bar, int i) {
  const UINT flags = MF_HILITE | (GetSubMenu(bar, i) ? MF_POPUP : 0);
  const UINT item = GetSubMenu(bar, i) ? UINT(i) : GetMenuItemID(bar, i);
  SendMessageW(hwnd, WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(bar));
}

// Drops the item's popup below the window's top left corner, or sends the item's command.
void OpenItem(HWND hwnd, HMENU bar, int i) {
  if (i < 0 || !ItemUsable(bar, i)) return;
  if (HMENU sub = GetSubMenu(bar, i)) {
    SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, FALSE));
    // The handler of WM_INITMENUPOPUP has run by now and may have destroyed the window or the
    // popup.
    if (!IsWindow(hwnd) || !IsMenu(sub)) return;
    POINT at{0, 0};
    ClientToScreen(hwnd, &at);
    TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, hwnd, nullptr);
    return;
  }
  // Posted rather than sent, so the command runs from the message queue after this call has
  // returned.
  PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(GetMenuItemID(bar, i), 0), 0);
}

bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

}  // namespace
}  // namespace zr_menukeys

namespace win32::detail {

// With a character it goes straight to the item having that mnemonic. Without one it runs its own
// message loop, in which the arrow keys move the selection, and opens the chosen item only after
// that loop has ended.
void KeyMenu(HWND hwnd, WPARAM ch) {
  using namespace zr_menukeys;
  HMENU bar = GetMenu(hwnd);
  // Covers both a bar without items and a handle that is no longer a menu, for which the count is
  // -1.
  if (!bar || GetMenuItemCount(bar) <= 0) return;
  if (ch) {
    const int i = ItemOfMnemonic(bar, ch);
    if (i < 0) return;
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    OpenItem(hwnd, bar, i);
    return;
  }
  int selected = NextItem(bar, -1, 1);
  if (selected < 0) return;
  // The keys steer the selection until an item opens or the menu is left.
  SendMessageW(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  SelectItem(hwnd, bar, selected);
  int open = -1;
  bool done = false;
  MSG m;
  // Both are tested on each pass because a dispatched message can destroy the window or the menu.
  while (!done && IsWindow(hwnd) && IsMenu(bar)) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessageW has already taken WM_QUIT off the queue, so it is posted again with its exit
      // code. An error result of -1 just ends the loop.
      if (got == 0) PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MOUSELAST && m.message != WM_MOUSEMOVE) {
      done = true;  // a click elsewhere leaves the menu; the click itself goes on
      DispatchMessageW(&m);
      break;
    }
    // Painting, timers and the like go on as usual while the menu is active; key messages are kept
    // from the windows.
    if (!IsKey(m.message)) {
      DispatchMessageW(&m);
      continue;
    }
    switch (m.message) {
      case WM_KEYDOWN:
        switch (m.wParam) {
          case VK_LEFT:
          case VK_RIGHT: {
            const int next = NextItem(bar, selected, m.wParam == VK_RIGHT ? 1 : -1);
            // With a single selectable item the search comes back to where it began, and the
            // window is not told again.
            if (next >= 0 && next != selected) {
              selected = next;
              SelectItem(hwnd, bar, selected);
            }
            break;
          }
          case VK_RETURN:
          case VK_DOWN:
            open = selected;
            done = true;
            break;
          case VK_ESCAPE:
            done = true;
            break;
          default:
            TranslateMessage(&m);  // a letter comes as WM_CHAR
            break;
        }
        break;
      case WM_SYSKEYDOWN:
        // Pressing Alt or F10 again leaves the menu with nothing opened.
        if (m.wParam == VK_MENU || m.wParam == VK_F10) done = true;
        else TranslateMessage(&m);
        break;
      case WM_CHAR:
      case WM_SYSCHAR: {
        const int i = ItemOfMnemonic(bar, m.wParam);
        // A character that matches no item is ignored and the loop goes on.
        if (i >= 0) {
          open = i;
          done = true;
        }
        break;
      }
      default:
        break;  // key releases and the rest are the menu's
    }
  }
  if (!IsWindow(hwnd)) return;
  // 0xFFFF as flags together with a null menu is how Win32 tells a window that the menu has
  // closed.
  SendMessageW(hwnd, WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0xFFFF), 0);
  SendMessageW(hwnd, WM_EXITMENULOOP, FALSE, 0);
  // The release of the key that left is the menu's too.
  while (PeekMessageW(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE) || PeekMessageW(&m, nullptr, WM_SYSKEYUP, WM_SYSKEYUP, PM_REMOVE)) {
  }
  // Opened after the loop's closing messages, since a popup runs its own tracking. The menu is
  // tested again because the handlers of those messages may have destroyed it.
  if (open >= 0 && IsMenu(bar)) OpenItem(hwnd, bar, open);
}

}  // namespace win32::detail

using win32::detail::WindowOf;
using win32::detail::WindowsLock;

HMENU GetMenu(HWND hWnd) {
  auto w = WindowOf(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  // The id field has two uses: a child window's identifier, or the menu handle of any other
  // window. Without this test a child's number would be returned as a menu.
  if (w->style & WS_CHILD) return nullptr;
  return reinterpret_cast<HMENU>(w->id);
}

BOOL SetMenu(HWND hWnd, HMENU hMenu) {
  auto w = WindowOf(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (hMenu && !IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  if (w->style & WS_CHILD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Null takes the menu off. The previous menu is not destroyed, so it remains the caller's to
  // deal with.
  w->id = reinterpret_cast<LONG_PTR>(hMenu);
  return TRUE;
}

// The system menu is built on first request and kept with the window. With bRevert the kept one is
// destroyed and null returned, so that the next plain call builds a fresh one.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
  auto w = WindowOf(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HMENU dropped = nullptr;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    if ((w->style & WS_CHILD) || !(w->style & WS_SYSMENU)) return nullptr;
    if (!bRevert && w->systemMenu) return w->systemMenu;
    // Taken out under the lock, so two threads reverting at once cannot both get the same handle
    // to destroy.
    std::swap(dropped, w->systemMenu);
  }
  if (dropped) DestroyMenu(dropped);
  if (bRevert) return nullptr;
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  std::lock_guard<std::mutex> g(WindowsLock());
  // The menu was built without the lock. If another thread stored one meanwhile, or the window has
  // begun to be destroyed, the new menu is discarded and whatever the window holds is returned,
  // which may be null.
  if (w->state >= win32::detail::WindowObject::kDestroying || w->systemMenu) {
    DestroyMenu(menu);
    return w->systemMenu;
  }
  w->systemMenu = menu;
  return menu;
}

BOOL DrawMenuBar(HWND hWnd) { return IsWindow(hWnd) ? TRUE : FALSE; }
