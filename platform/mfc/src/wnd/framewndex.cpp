// The feature-pack frame: panes laid out by its docking manager, the view in what remains.
#include <afxframewndex.h>

#include <algorithm>
#include <vector>

// Runs a frame window whose docking manager places the panes and whose view fills the rest.
// Adding, docking, showing or removing a pane changes the pane or the manager first and then leads
// to RecalcLayout, which picks up new child panes, lets the manager place everything and moves the
// first pane window into the bounds left over. A delayed change only sets a flag, and the next
// idle update does the layout.
IMPLEMENT_DYNCREATE(CFrameWndEx, CFrameWnd)

BEGIN_MESSAGE_MAP(CFrameWndEx, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CFrameWndEx::CFrameWndEx() { m_dockManager.Create(this); }

CFrameWndEx::~CFrameWndEx() {
  // LoadFrame passes no menu name to Create, so no window owns this menu and the frame has to
  // destroy it itself.
  if (m_hMenuDefault != nullptr) ::DestroyMenu(m_hMenuDefault);
}

BOOL CFrameWndEx::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  char buffer[512] = {};
  CString title;
  const int n = ::LoadString(AfxGetResourceHandle(), nIDResource, buffer, sizeof buffer);
  if (n > 0) {
    title = CString(buffer, n);
    // Only the part before the first line feed becomes the title: "Editor\nDoc" gives "Editor".
    const int lineEnd = title.Find('\n');
    if (lineEnd >= 0) title = title.Left(lineEnd);
  } else if (AfxGetApp() != nullptr && AfxGetApp()->m_pszAppName != nullptr) {
    title = AfxGetApp()->m_pszAppName;
  }
  // Loaded before Create, so that a menu bar made while the frame handles WM_CREATE can already
  // ask for the default menu. Handles set earlier are kept.
  if (m_hMenuDefault == nullptr) m_hMenuDefault = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
  if (m_hAccelTable == nullptr) LoadAccelTable(MAKEINTRESOURCE(nIDResource));
  return Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, nullptr, 0, pContext);
}

int CFrameWndEx::OnCreate(LPCREATESTRUCT lpcs) { return CFrameWnd::OnCreate(lpcs); }

void CFrameWndEx::OnDestroy() {
  for (CBasePane* pane : m_dockManager.GetPanes()) m_dockManager.RemovePaneFromDockManager(pane);
  CFrameWnd::OnDestroy();
}

void CFrameWndEx::DockPane(CBasePane* pBar, UINT nDockBarID, LPCRECT lpRect) {
  m_dockManager.DockPane(pBar, nDockBarID, lpRect);
  RecalcLayout();
}

BOOL CFrameWndEx::AddPane(CBasePane* pControlBar, BOOL bTail) {
  if (!m_dockManager.AddPane(pControlBar, TRUE, bTail)) return FALSE;
  RecalcLayout();
  return TRUE;
}

void CFrameWndEx::RemovePaneFromDockManager(CBasePane* pControlBar) {
  if (pControlBar == nullptr) return;
  m_dockManager.RemovePaneFromDockManager(pControlBar);
  // The child window still exists and may keep its side, so without this record the RecalcLayout
  // below would let AddNewChildPanes put the pane straight back.
  if (pControlBar->GetSafeHwnd() != nullptr) m_removedPanes.push_back(pControlBar->GetSafeHwnd());
  RecalcLayout();
}

void CFrameWndEx::ShowPane(CBasePane* pBar, BOOL bShow, BOOL bDelay, BOOL bActivate) {
  if (pBar == nullptr || pBar->GetSafeHwnd() == nullptr) return;
  pBar->ShowPane(bShow, TRUE, bActivate);
  if (bDelay)
    m_bDelayedLayout = TRUE;
  else
    RecalcLayout();
}

void CFrameWndEx::AddNewChildPanes() {
  // Panes made as children of the frame with a side (the status bar, say) join the layout by
  // themselves, in the order of their windows.
  m_removedPanes.erase(std::remove_if(m_removedPanes.begin(), m_removedPanes.end(), [](HWND h) { return !::IsWindow(h); }),
                       m_removedPanes.end());
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
    CWnd* pWnd = CWnd::FromHandlePermanent(h);
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CBasePane))) continue;
    CBasePane* pane = static_cast<CBasePane*>(pWnd);
    if (pane->GetCurrentAlignment() == 0 || m_dockManager.IsPaneInLayout(pane)) continue;
    if (std::find(m_removedPanes.begin(), m_removedPanes.end(), h) != m_removedPanes.end()) continue;
    m_dockManager.AddPane(pane);
  }
}

void CFrameWndEx::RecalcLayout(BOOL) {
  if (m_hWnd == nullptr) return;
  // Cleared before the work, so a delay requested while the layout runs is kept for the next idle
  // time.
  m_bDelayedLayout = FALSE;
  AddNewChildPanes();
  m_dockManager.AdjustDockingLayout();
  // Read after the panes are placed. Bounds from (0, 30) to (800, 580) put the view at 0, 30 with
  // a size of 800 by 550.
  const CRect rest = m_dockManager.GetClientAreaBounds();
  HWND hPane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
  if (hPane != nullptr)
    ::SetWindowPos(hPane, nullptr, rest.left, rest.top, rest.Width(), rest.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CFrameWndEx::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam) {
  CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
  if (m_bDelayedLayout || m_dockManager.IsLayoutStale()) RecalcLayout();
  return 0;
}

BOOL CFrameWndEx::OnShowPopupMenu(CMFCPopupMenu*) { return TRUE; }

void CFrameWndEx::OnClosePopupMenu(CMFCPopupMenu*) {}
