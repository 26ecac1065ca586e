// Panes: style bits, the size a pane wants in its frame's layout, showing and hiding, and the idle
// update of its commands.
#include <afxbasepane.h>

// Gives panes their style bits, window creation, visibility, layout size and idle command update.
// The CBRS bits live in m_dwStyle and are kept out of the real window style. Showing or hiding a
// pane can make the surrounding frame recalculate its layout, and idle messages reach
// OnUpdateCmdUI only while the pane is visible.
IMPLEMENT_DYNAMIC(CBasePane, CWnd)
IMPLEMENT_DYNAMIC(CPane, CBasePane)

BEGIN_MESSAGE_MAP(CBasePane, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

BOOL CBasePane::CreatePaneWindow(DWORD dwStyleEx, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                                 const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle & CBRS_ALL;
  // CBRS bits left in here would be taken by Windows as window styles. WS_CHILD is added whatever
  // the caller passed.
  const DWORD windowStyle = (dwStyle & ~static_cast<DWORD>(CBRS_ALL)) | WS_CHILD;
  return CWnd::CreateEx(dwStyleEx, lpszClassName, lpszWindowName, windowStyle, rect, pParentWnd, nID);
}

BOOL CBasePane::PreCreateWindow(CREATESTRUCT& cs) {
  // Applies only when the creator named no class, as CMFCCaptionBar does. A system colour plus one
  // is the Windows convention for a class background brush.
  if (cs.lpszClass == nullptr)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
  return TRUE;
}

void CBasePane::SetPaneStyle(DWORD dwNewStyle) {
  if (m_dwStyle == dwNewStyle) return;
  m_dwStyle = dwNewStyle;
  // Only repaints; a style that changes the pane's size needs a layout call as well.
  if (m_hWnd != nullptr) Invalidate();
}

void CBasePane::SetPaneAlignment(DWORD dwAlignment) {
  // Replaces the alignment bits and keeps the others, without repainting or a new layout.
  m_dwStyle = (m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY)) | (dwAlignment & CBRS_ALIGN_ANY);
}

BOOL CBasePane::IsHorizontal() const {
  return (GetCurrentAlignment() & CBRS_ORIENT_VERT) == 0;
}

BOOL CBasePane::IsVisible() const {
  // Looks at the pane's own style bit, so a visible pane inside a hidden parent still counts as
  // visible.
  return m_hWnd != nullptr && (GetStyle() & WS_VISIBLE) != 0;
}

void CBasePane::ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate) {
  if (m_hWnd == nullptr) return;
  ShowWindow(bShow ? (bActivate ? SW_SHOW : SW_SHOWNOACTIVATE) : SW_HIDE);
  // With bDelay set the frame keeps its old layout, so the caller has to recalculate it
  // afterwards.
  if (!bDelay) AdjustDockingLayout();
}

CSize CBasePane::CalcFixedLayout(BOOL, BOOL) {
  CRect r;
  if (m_hWnd != nullptr) GetWindowRect(&r);
  return r.Size();
}

CFrameWnd* CBasePane::GetDockSiteFrameWnd() const {
  return m_hWnd != nullptr ? GetParentFrame() : nullptr;
}

void CBasePane::AdjustDockingLayout() {
  if (CFrameWnd* frame = GetDockSiteFrameWnd()) frame->RecalcLayout();
}

void CBasePane::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

LRESULT CBasePane::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!IsVisible()) return 0;
  // The owner routes the pane's commands when it is a frame; otherwise the frame around the pane.
  CWnd* owner = GetOwner();
  CFrameWnd* target = (owner != nullptr && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd))) ? static_cast<CFrameWnd*>(owner)
                                                                                      : GetParentFrame();
  if (target != nullptr) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
  return 0;
}

void CPane::SetBorders(int cxLeft, int cyTop, int cxRight, int cyBottom) {
  m_cxLeftBorder = cxLeft;
  m_cyTopBorder = cyTop;
  m_cxRightBorder = cxRight;
  m_cyBottomBorder = cyBottom;
}

void CPane::SetBorders(LPCRECT lpRect) {
  if (lpRect == nullptr) return;
  SetBorders(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

int CPane::GetGripperSize() const { return (m_dwStyle & CBRS_GRIPPER) ? 8 : 0; }

void CPane::CalcInsideRect(CRect& rect, BOOL bHorz) const {
  rect.left += m_cxLeftBorder;
  rect.top += m_cyTopBorder;
  rect.right -= m_cxRightBorder;
  rect.bottom -= m_cyBottomBorder;
  // The gripper sits at the left of a horizontal pane and at the top of a vertical one. With a
  // left border of 1 and a gripper, a horizontal rect starting at 0 begins at 9.
  if (bHorz) rect.left += GetGripperSize();
  else rect.top += GetGripperSize();
}
