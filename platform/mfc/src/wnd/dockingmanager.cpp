// The layout of a frame's docked panes.
#include <afxdockingmanager.h>

#include <algorithm>

namespace {

// Splits a frame's client area among its panes and keeps the remainder for the view. Panes join
// through AddPane or DockPane and are held as window handles: m_panes has the whole layout,
// m_docked those that docked. AdjustDockingLayout walks them in GetPanes order, cuts a strip off
// the free rectangle for a visible pane with a side, and stores what is left in
// m_rectClientAreaBounds. It also records the visibility it saw, which IsLayoutStale compares
// later. Create must supply the parent first, as no layout is done without one.
AFX_DOCK_TYPE g_dockingMode = DT_IMMEDIATE;

// Turns a stored handle back into a pane, or null when the window is gone or is not a CBasePane.
// Keeping handles rather than pointers lets the lists outlive a destroyed pane without touching
// freed memory.
CBasePane* DockedPaneOf(HWND hWnd) {
  if (hWnd == nullptr || !::IsWindow(hWnd)) return nullptr;
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  return pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CBasePane)) ? static_cast<CBasePane*>(pWnd) : nullptr;
}

}  // namespace

void CDockingManager::SetDockingMode(AFX_DOCK_TYPE dockMode, AFX_SMARTDOCK_THEME) { g_dockingMode = dockMode; }

AFX_DOCK_TYPE CDockingManager::GetDockingMode() { return g_dockingMode; }

BOOL CDockingManager::Create(CFrameWnd* pParentWnd) {
  if (pParentWnd == nullptr) return FALSE;
  m_pParentWnd = pParentWnd;
  return TRUE;
}

BOOL CDockingManager::EnableDocking(DWORD dwDockStyle) {
  // Sides add up over several calls, and bits outside the four alignments are dropped.
  m_dwEnabledAlignment |= dwDockStyle & CBRS_ALIGN_ANY;
  return TRUE;
}

DWORD CDockingManager::AlignmentOfDockBar(UINT nDockBarID) {
  switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    default: return 0;
  }
}

// The order decides who gets the frame's edge, because a pane laid out earlier takes its strip
// from a larger rectangle. Dead windows are skipped here but stay in the lists until the next
// AdjustDockingLayout.
std::vector<CBasePane*> CDockingManager::GetPanes() const {
  // Panes that joined without docking at the bottom (status bars) span the whole frame below
  // everything; the docked panes come next, in docking order; the other panes that joined
  // without docking (a caption bar) sit right next to the view.
  std::vector<CBasePane*> outer, docked, inner;
  for (HWND h : m_panes) {
    CBasePane* pane = DockedPaneOf(h);
    if (pane == nullptr) continue;
    if (std::find(m_docked.begin(), m_docked.end(), h) != m_docked.end())
      docked.push_back(pane);
    else if (pane->GetCurrentAlignment() & CBRS_ALIGN_BOTTOM)
      outer.push_back(pane);
    else
      inner.push_back(pane);
  }
  outer.insert(outer.end(), docked.begin(), docked.end());
  outer.insert(outer.end(), inner.begin(), inner.end());
  return outer;
}

BOOL CDockingManager::IsPaneInLayout(const CBasePane* pWnd) const {
  if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr) return FALSE;
  return std::find(m_panes.begin(), m_panes.end(), pWnd->GetSafeHwnd()) != m_panes.end();
}

BOOL CDockingManager::AddPane(CBasePane* pWnd, BOOL, BOOL bTail) {
  // A handle may be in m_panes once; a second entry would cut two strips for the same pane.
  if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr || IsPaneInLayout(pWnd)) return FALSE;
  if (bTail)
    m_panes.push_back(pWnd->GetSafeHwnd());
  else
    m_panes.insert(m_panes.begin(), pWnd->GetSafeHwnd());
  return TRUE;
}

// The side comes from the dock bar ID, else from the pane's present alignment, else from the sides
// allowed. With a frame enabling left and right and a pane naming none, allowed becomes left and
// right, and the loop picks left.
void CDockingManager::DockPane(CBasePane* pBar, UINT nDockBarID, LPCRECT) {
  if (pBar == nullptr || pBar->GetSafeHwnd() == nullptr) return;
  DWORD side = AlignmentOfDockBar(nDockBarID);
  if (side == 0) side = pBar->GetCurrentAlignment();
  if (side == 0) {
    // The first side both the frame and the pane allow (a pane that names none allows all).
    DWORD allowed = pBar->GetEnabledAlignment() != 0 ? pBar->GetEnabledAlignment() : static_cast<DWORD>(CBRS_ALIGN_ANY);
    if (m_dwEnabledAlignment != 0) allowed &= m_dwEnabledAlignment;
    for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT}) {
      if (allowed & s) {
        side = s;
        break;
      }
    }
  }
  // Reached when the frame and the pane have no side in common.
  if (side == 0) side = CBRS_ALIGN_TOP;
  pBar->SetPaneAlignment(side);
  // Removing first makes docking again a move to the end of both lists, without duplicates. The
  // alignment must be set before the layout below, which reads it from the pane.
  RemovePaneFromDockManager(pBar);
  m_panes.push_back(pBar->GetSafeHwnd());
  m_docked.push_back(pBar->GetSafeHwnd());
  AdjustDockingLayout();
}

// Takes the pane out of both lists but does not lay out again; the other panes keep their places
// until AdjustDockingLayout runs.
void CDockingManager::RemovePaneFromDockManager(CBasePane* pWnd) {
  if (pWnd == nullptr) return;
  m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pWnd->GetSafeHwnd()), m_panes.end());
  m_docked.erase(std::remove(m_docked.begin(), m_docked.end(), pWnd->GetSafeHwnd()), m_docked.end());
}

CBasePane* CDockingManager::FindPaneByID(UINT uBarID) const {
  for (CBasePane* pane : GetPanes())
    if (static_cast<UINT>(pane->GetDlgCtrlID()) == uBarID) return pane;
  return nullptr;
}

BOOL CDockingManager::IsLayoutStale() const {
  const std::vector<CBasePane*> panes = GetPanes();
  // A pane added, removed or destroyed since the last layout shows up as a different count.
  // Changes in a pane's wanted size are not noticed here.
  if (panes.size() != m_laidOutVisible.size()) return TRUE;
  for (size_t i = 0; i < panes.size(); ++i)
    if ((panes[i]->IsVisible() != FALSE) != m_laidOutVisible[i]) return TRUE;
  return FALSE;
}

void CDockingManager::AdjustDockingLayout() {
  // Cleared before the early return, so a layout that could not be done still counts as stale once
  // there is a pane.
  m_laidOutVisible.clear();
  if (m_pParentWnd == nullptr || m_pParentWnd->GetSafeHwnd() == nullptr) return;
  // Windows of panes destroyed meanwhile leave the layout.
  auto gone = [](HWND h) { return DockedPaneOf(h) == nullptr; };
  m_panes.erase(std::remove_if(m_panes.begin(), m_panes.end(), gone), m_panes.end());
  m_docked.erase(std::remove_if(m_docked.begin(), m_docked.end(), gone), m_docked.end());
  CRect rest;
  m_pParentWnd->GetClientRect(&rest);
  // With a client area of 800 by 600, a top pane 30 high gets 0 to 30 and a left pane 200 wide
  // then gets the area from y 30 to 600. The rest is left 200, top 30, right 800, bottom 600.
  for (CBasePane* pane : GetPanes()) {
    const bool visible = pane->IsVisible() != FALSE;
    // Recorded ahead of the skip below, so the entries match GetPanes one for one.
    m_laidOutVisible.push_back(visible);
    const DWORD side = pane->GetCurrentAlignment();
    if (!visible || side == 0) continue;
    const BOOL horz = (side & CBRS_ORIENT_HORZ) != 0;
    const CSize want = pane->CalcFixedLayout(TRUE, horz);
    CRect r = rest;
    if (side & CBRS_ALIGN_TOP) {
      // Clamped to the free area: a pane wanting more than is left gets what there is, and rest
      // never turns inside out.
      r.bottom = std::min(rest.bottom, rest.top + static_cast<int>(want.cy));
      rest.top = r.bottom;
    } else if (side & CBRS_ALIGN_BOTTOM) {
      r.top = std::max(rest.top, rest.bottom - static_cast<int>(want.cy));
      rest.bottom = r.top;
    } else if (side & CBRS_ALIGN_LEFT) {
      r.right = std::min(rest.right, rest.left + static_cast<int>(want.cx));
      rest.left = r.right;
    } else {
      r.left = std::max(rest.left, rest.right - static_cast<int>(want.cx));
      rest.right = r.left;
    }
    pane->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_rectClientAreaBounds = rest;
}
