// CWnd members over the window functions: text, styles, relations, geometry, descendants, and
// the update handlers of a window's controls.
#include <afxwin.h>

#include <cstdlib>

// These CWnd members work on the window handle in m_hWnd. Walks over parents and children step
// from handle to handle and turn a handle into a CWnd either by FromHandlePermanent, which finds
// only objects already attached, or by FromHandle, which may make a temporary one that must not be
// kept. GetDlgItemInt reads through GetDlgItemText, which reads through GetWindowText, and both
// style changers share WndModifyStyle.
CWnd* CWnd::GetOwner() const {
  if (m_hWndOwner != nullptr) return FromHandle(m_hWndOwner);
  return GetParent();
}

CFrameWnd* CWnd::GetParentFrame() const {
  // The walk starts at the parent, so a frame does not find itself. A window without a permanent
  // CWnd is passed over and does not end the search.
  for (HWND h = ::GetParent(m_hWnd); h != nullptr; h = ::GetParent(h)) {
    CWnd* p = FromHandlePermanent(h);
    if (p != nullptr && p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
  }
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this))
                                                        : GetParentFrame();
  // Climbs until no frame lies above: from a view in a child frame it goes to the child frame,
  // then to the main frame. Stays null if there was no frame to start from.
  while (frame != nullptr) {
    CFrameWnd* up = frame->GetParentFrame();
    if (up == nullptr) break;
    frame = up;
  }
  return frame;
}

void CWnd::GetWindowText(CString& rString) const {
  const int n = ::GetWindowTextLength(m_hWnd);
  ::GetWindowText(m_hWnd, rString.GetBufferSetLength(n), n + 1);
  // The length Windows reports may be larger than the text, so the string's length is taken again
  // from the terminator.
  rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so that a missing control gives an empty string and a length of 0.
  rString.Empty();
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (h != nullptr) FromHandle(h)->GetWindowText(rString);
  return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  CString s;
  if (bSigned) s.Format("%d", static_cast<int>(nValue));
  else s.Format("%u", nValue);
  ::SetDlgItemText(m_hWnd, nID, s);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  CString s;
  GetDlgItemText(nID, s);
  s.Trim();
  const char* text = s;
  char* end = nullptr;
  // Numbers too large for 64 bits saturate and then fail the range test below. strtoull also
  // accepts a minus sign and wraps the value, so "-18446744073709551615" would come out as 1; the
  // test on text[0] refuses it.
  long long v = bSigned ? std::strtoll(text, &end, 10) : static_cast<long long>(std::strtoull(text, &end, 10));
  const bool ok = !s.IsEmpty() && end != nullptr && *end == '\0' && (bSigned || text[0] != '-') &&
                  v >= (bSigned ? -2147483648LL : 0LL) && v <= (bSigned ? 2147483647LL : 4294967295LL);
  if (lpTrans != nullptr) *lpTrans = ok;
  // A failure also returns 0, so only lpTrans tells it from a real 0. A signed "-1" comes back as
  // 4294967295 and must be cast to int by the caller.
  return ok ? static_cast<UINT>(v) : 0;
}

namespace {

BOOL WndModifyStyle(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  const DWORD style = static_cast<DWORD>(::GetWindowLong(hWnd, nStyleOffset));
  // Removal comes first, so a bit in both masks ends up set: style 5, remove 3, add 1 gives 4,
  // then 5, which counts as unchanged.
  const DWORD newStyle = (style & ~dwRemove) | dwAdd;
  if (style == newStyle) return FALSE;
  ::SetWindowLong(hWnd, nStyleOffset, static_cast<LONG>(newStyle));
  // Windows caches frame data, so a change to border styles needs SWP_FRAMECHANGED in nFlags to
  // show.
  if (nFlags != 0)
    ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return WndModifyStyle(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return WndModifyStyle(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

// A RECT is laid out as two POINTs, left-top and right-bottom, and each is converted in place.
void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  CRect area;
  HWND hCenter = pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
  ::GetWindowRect(hCenter != nullptr ? hCenter : ::GetDesktopWindow(), &area);
  // No owner and a desktop window without extent: the screen.
  if (hCenter == nullptr && area.IsRectEmpty())
    area = CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  CRect me;
  ::GetWindowRect(m_hWnd, &me);
  // With an area from 100 to 500 and a window 200 wide, x is 100 + (400 - 200) / 2 = 200. A window
  // wider than the area sticks out evenly on both sides.
  int x = area.left + (area.Width() - me.Width()) / 2;
  int y = area.top + (area.Height() - me.Height()) / 2;
  // The rectangles are in screen coordinates, but a child is positioned in its parent's client
  // coordinates.
  if ((GetStyle() & WS_CHILD) != 0) {
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (!bOnlyPerm) {
      ::SendMessage(h, message, wParam, lParam);
    } else if (CWnd* p = FromHandlePermanent(h)) {
      p->SendMessage(message, wParam, lParam);
    }
    // The descent also enters children that have no permanent CWnd, so with bOnlyPerm their own
    // attached descendants are still reached.
    if (bDeep && ::GetWindow(h, GW_CHILD) != nullptr) {
      CWnd* child = FromHandle(h);
      child->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
    }
  }
}

namespace {

bool WndIsButtonClass(HWND h) {
  // A longer class name is cut to 15 characters, which still cannot equal "Button".
  char name[16] = {};
  ::GetClassName(h, name, sizeof name);
  return CString(name).CompareNoCase("Button") == 0;
}

}  // namespace

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  CCmdUI state;
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(h);
    if (id == 0) continue;
    // One CCmdUI serves all the controls, so both fields must be set again before each DoUpdate.
    state.m_pOther = FromHandle(h);
    state.m_nID = static_cast<UINT>(id);
    // Only buttons are disabled for lack of a handler: other controls have no command.
    state.DoUpdate(pTarget, bDisableIfNoHndler && WndIsButtonClass(h));
  }
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  if (lpszCaption == nullptr && AfxGetApp() != nullptr) lpszCaption = AfxGetApp()->m_pszAppName;
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}
