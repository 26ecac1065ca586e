// The feature-pack status bar: panes with texts, colours, icons and progress bars; idle update
// of the panes that have commands.
#include <afxstatusbar.h>
#include <afxvisualmanager.h>

#include <algorithm>
#include <cstring>

#include "bars_internal.h"

// Keeps a row of panes in m_panes and does the layout and painting for them. SetIndicators builds
// the panes; the setters then change one pane and either call AdjustLayout, when widths may
// change, or InvalidatePaneContent, when only its look does. AdjustLayout writes each pane's rect,
// and both OnPaint and the invalidation rely on it. On idle, OnUpdateCmdUI takes the panes that
// have commands through StatusPaneCmdUI, whose changes come back through the same setters.
IMPLEMENT_DYNCREATE(CMFCStatusBar, CPane)

BEGIN_MESSAGE_MAP(CMFCStatusBar, CPane)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_MESSAGE(WM_SETTEXT, OnSetTextMessage)
  ON_MESSAGE(WM_GETTEXT, OnGetTextMessage)
  ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLengthMessage)
  ON_MESSAGE(WM_SETFONT, OnSetFontMessage)
  ON_MESSAGE(WM_GETFONT, OnGetFontMessage)
END_MESSAGE_MAP()

namespace {

// What an update handler sets on a pane.
class StatusPaneCmdUI : public CCmdUI {
 public:
  // Holds the bar without owning it; m_nIndex, set by OnUpdateCmdUI before each DoUpdate, picks
  // the pane the overrides change.
  explicit StatusPaneCmdUI(CMFCStatusBar* bar) : bar_(bar) {}
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    const UINT style = bar_->GetPaneStyle(static_cast<int>(m_nIndex));
    const UINT next = bOn ? (style & ~static_cast<UINT>(SBPS_DISABLED)) : (style | SBPS_DISABLED);
    if (next != style) bar_->SetPaneStyle(static_cast<int>(m_nIndex), next);
  }
  void SetCheck(int nCheck) override {
    const UINT style = bar_->GetPaneStyle(static_cast<int>(m_nIndex));
    // A checked pane carries SBPS_POPOUT; SetRadio sets the same bit, so check and radio look
    // alike.
    const UINT next = nCheck ? (style | SBPS_POPOUT) : (style & ~static_cast<UINT>(SBPS_POPOUT));
    if (next != style) bar_->SetPaneStyle(static_cast<int>(m_nIndex), next);
  }
  void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
  void SetText(LPCTSTR lpszText) override {
    if (lpszText != nullptr && bar_->GetPaneText(static_cast<int>(m_nIndex)) != lpszText)
      bar_->SetPaneText(static_cast<int>(m_nIndex), lpszText);
  }

 private:
  CMFCStatusBar* bar_;
};

}  // namespace

CMFCStatusBar::CMFCStatusBar() {
  m_cxLeftBorder = 4;
  m_cxRightBorder = 0;
  m_cyTopBorder = 2;
  m_cyBottomBorder = 0;
}

CMFCStatusBar::~CMFCStatusBar() {
  // The bar owns the icon handles, as SetPaneIcon stores a copy; the bitmap images are freed
  // through their shared pointer.
  for (auto& pane : m_panes)
    if (pane->hIcon != nullptr) ::DestroyIcon(pane->hIcon);
}

BOOL CMFCStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, SBARS_SIZEGRIP, dwStyle, nID);
}

BOOL CMFCStatusBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
  if (pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr) return FALSE;
  // The bar's own style bits go with the window's; the pane bits are kept apart.
  const DWORD paneBits = dwStyle & CBRS_ALL;
  if (!CreatePaneWindow(0, nullptr, nullptr, (dwStyle & ~static_cast<DWORD>(CBRS_ALL)) | WS_CLIPSIBLINGS,
                        CRect(0, 0, 0, 0), pParentWnd, nID))
    return FALSE;
  m_dwStyle = paneBits;
  // The CBRS_ALL mask also strips SBARS_SIZEGRIP from dwStyle, so the grip bit is added here, on
  // the finished window, where HasSizeGrip reads it.
  if (dwCtrlStyle & SBARS_SIZEGRIP) ModifyStyle(0, SBARS_SIZEGRIP);
  return TRUE;
}

BOOL CMFCStatusBar::HasSizeGrip() const {
  if (m_hWnd == nullptr || !(GetStyle() & SBARS_SIZEGRIP)) return FALSE;
  CWnd* top = GetTopLevelParent();
  // A maximised top-level window is not sized by its corner, so the grip goes, and AdjustLayout
  // then leaves its room to the panes.
  return top == nullptr || !top->IsZoomed();
}

HFONT CMFCStatusBar::BarFont() const { return m_hFont != nullptr ? m_hFont : afxbars::BarFont(); }

BOOL CMFCStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  // Checked before the old panes are cleared, so bad arguments leave the bar as it was. A count of
  // 0 is allowed and empties it.
  if (nIDCount < 0 || (lpIDArray == nullptr && nIDCount > 0)) return FALSE;
  for (auto& pane : m_panes)
    if (pane->hIcon != nullptr) ::DestroyIcon(pane->hIcon);
  m_panes.clear();
  // With no window yet, m_hWnd is null and GetDC gives the screen's context, so the texts can
  // still be measured; AdjustLayout then returns without placing the panes.
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont = ::SelectObject(dc, BarFont());
  for (int i = 0; i < nIDCount; i++) {
    auto pane = std::make_unique<CMFCStatusBarPaneInfo>();
    pane->nID = lpIDArray[i];
    if (pane->nID == ID_SEPARATOR) {
      pane->nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
    } else {
      CString text = afxbars::LoadResourceString(pane->nID);
      // Only the part before the first newline becomes the pane text: a string of CAP, a newline
      // and a longer description gives CAP.
      const int nl = text.Find('\n');
      if (nl >= 0) text = text.Left(nl);
      pane->strText = text;
      SIZE size{0, 0};
      if (!text.IsEmpty()) ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
      // The width is measured once here. SetPaneText leaves it alone, so a longer text set later
      // may be cut with an ellipsis until SetPaneWidth or SetPaneInfo widens the pane.
      pane->cxText = size.cx;
    }
    m_panes.push_back(std::move(pane));
  }
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  AdjustLayout();
  return TRUE;
}

// The range check that the indexed getters and setters rest on: null stands for a bad index, and
// they turn it into a default value or do nothing. The pointer belongs to m_panes and dies when
// SetIndicators rebuilds the list.
CMFCStatusBarPaneInfo* CMFCStatusBar::GetPane(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].get() : nullptr;
}

int CMFCStatusBar::CommandToIndex(UINT nIDFind) const {
  for (int i = 0; i < GetCount(); i++)
    if (m_panes[static_cast<size_t>(i)]->nID == nIDFind) return i;
  return -1;
}

UINT CMFCStatusBar::GetItemID(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->nID : 0;
}

void CMFCStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  *lpRect = pane != nullptr ? static_cast<RECT>(pane->rect) : RECT{0, 0, 0, 0};
}

void CMFCStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  nID = pane != nullptr ? pane->nID : 0;
  nStyle = pane != nullptr ? pane->nStyle : 0;
  cxWidth = pane != nullptr ? pane->cxText : 0;
}

void CMFCStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return;
  pane->nID = nID;
  pane->nStyle = nStyle;
  // cxText is the room for the text alone; AdjustLayout adds the margins and any icon.
  pane->cxText = cxWidth;
  AdjustLayout();
}

UINT CMFCStatusBar::GetPaneStyle(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->nStyle : 0;
}

void CMFCStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr || pane->nStyle == nStyle) return;
  // XOR leaves the bits that differ. Only a change of SBPS_STRETCH alters the widths; turning
  // SBPS_DISABLED on, for one, just repaints this pane.
  const bool relayout = (pane->nStyle ^ nStyle) & SBPS_STRETCH;
  pane->nStyle = nStyle;
  if (relayout) AdjustLayout();
  else InvalidatePaneContent(nIndex);
}

int CMFCStatusBar::GetPaneWidth(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->cxText : 0;
}

void CMFCStatusBar::SetPaneWidth(int nIndex, int cx) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr || cx < 0) return;
  pane->cxText = cx;
  AdjustLayout();
}

CString CMFCStatusBar::GetPaneText(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->strText : CString();
}

BOOL CMFCStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return FALSE;
  const CString text = lpszNewText != nullptr ? CString(lpszNewText) : CString();
  // An unchanged text counts as success and causes no repaint, which matters for handlers that set
  // it on each idle pass.
  if (pane->strText == text) return TRUE;
  pane->strText = text;
  if (bUpdate) InvalidatePaneContent(nIndex);
  return TRUE;
}

void CMFCStatusBar::SetPaneTextColor(int nIndex, COLORREF clrText, BOOL bUpdate) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return;
  // The value -1 means no colour of its own: OnDrawPane then asks the visual manager.
  pane->clrText = clrText;
  if (bUpdate) InvalidatePaneContent(nIndex);
}

COLORREF CMFCStatusBar::GetPaneTextColor(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->clrText : static_cast<COLORREF>(-1);
}

void CMFCStatusBar::SetPaneBackgroundColor(int nIndex, COLORREF clrBackground, BOOL bUpdate) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return;
  pane->clrBackground = clrBackground;
  if (bUpdate) InvalidatePaneContent(nIndex);
}

void CMFCStatusBar::SetPaneIcon(int nIndex, HICON hIcon, BOOL bUpdate) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return;
  if (pane->hIcon != nullptr) ::DestroyIcon(pane->hIcon);
  pane->hIcon = nullptr;
  pane->pBitmapIcon.reset();
  pane->cxIcon = pane->cyIcon = 0;
  if (hIcon != nullptr) {
    ICONINFO info{};
    BITMAP bm{};
    if (::GetIconInfo(hIcon, &info)) {
      // A black-and-white icon has no colour bitmap, and its mask holds two images one above the
      // other, so a 16 by 32 mask means a 16 by 16 icon.
      HBITMAP sized = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
      if (sized != nullptr && ::GetObject(sized, sizeof bm, &bm)) {
        pane->cxIcon = bm.bmWidth;
        pane->cyIcon = info.hbmColor != nullptr ? bm.bmHeight : bm.bmHeight / 2;
      }
      // GetIconInfo creates both bitmaps for the caller, so they would leak if not deleted here.
      if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
      if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
    }
    // The pane keeps its own copy; the caller still owns the handle passed in.
    pane->hIcon = ::CopyIcon(hIcon);
  }
  AdjustLayout();
  if (bUpdate) InvalidatePaneContent(nIndex);
}

void CMFCStatusBar::SetPaneIcon(int nIndex, HBITMAP hBmp, COLORREF clrTransparent, BOOL bUpdate) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return;
  if (pane->hIcon != nullptr) ::DestroyIcon(pane->hIcon);
  pane->hIcon = nullptr;
  pane->pBitmapIcon.reset();
  pane->cxIcon = pane->cyIcon = 0;
  BITMAP bm{};
  if (hBmp != nullptr && ::GetObject(hBmp, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
    auto images = std::make_shared<CMFCToolBarImages>();
    images->SetImageSize(CSize(bm.bmWidth, bm.bmHeight));
    images->SetTransparentColor(clrTransparent);
    // Images and size are set together and only on success; a failed add leaves cxIcon at 0, which
    // layout and drawing take as no icon.
    if (images->AddImage(hBmp) >= 0) {
      pane->pBitmapIcon = images;
      pane->cxIcon = bm.bmWidth;
      pane->cyIcon = bm.bmHeight;
    }
  }
  AdjustLayout();
  if (bUpdate) InvalidatePaneContent(nIndex);
}

void CMFCStatusBar::SetTipText(int nIndex, LPCTSTR pszTipText) {
  if (CMFCStatusBarPaneInfo* pane = GetPane(nIndex)) pane->strToolTip = pszTipText != nullptr ? pszTipText : "";
}

CString CMFCStatusBar::GetTipText(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->strToolTip : CString();
}

void CMFCStatusBar::EnablePaneProgressBar(int nIndex, long nTotal, BOOL bDisplayText, COLORREF clrBar,
                                          COLORREF clrBarDest, COLORREF clrProgressText) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr) return;
  // Programs call this from their idle update handlers: the same state again draws nothing.
  const bool same = pane->nProgressTotal == nTotal && pane->nProgressCurr == 0 && pane->bProgressText == bDisplayText &&
                    pane->clrProgressBar == clrBar && pane->clrProgressBarDest == clrBarDest &&
                    pane->clrProgressText == clrProgressText;
  // The current value had to be 0 as well: the same call in mid-progress is a restart and sets it
  // back to 0. A total of 0 or less turns the bar off, and OnDrawPane goes back to the text.
  if (same) return;
  pane->nProgressTotal = nTotal;
  pane->nProgressCurr = 0;
  pane->bProgressText = bDisplayText;
  pane->clrProgressBar = clrBar;
  pane->clrProgressBarDest = clrBarDest;
  pane->clrProgressText = clrProgressText;
  InvalidatePaneContent(nIndex);
}

void CMFCStatusBar::SetPaneProgress(int nIndex, long nCurr, BOOL bUpdate) {
  CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (pane == nullptr || pane->nProgressTotal <= 0) return;
  // Held between 0 and the total, so DrawProgress does not fill past its frame: with a total of
  // 50, 70 becomes 50 and -3 becomes 0.
  if (nCurr < 0) nCurr = 0;
  if (nCurr > pane->nProgressTotal) nCurr = pane->nProgressTotal;
  if (pane->nProgressCurr == nCurr) return;
  pane->nProgressCurr = nCurr;
  if (bUpdate) InvalidatePaneContent(nIndex);
}

long CMFCStatusBar::GetPaneProgress(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->nProgressCurr : 0;
}

long CMFCStatusBar::GetPaneProgressTotal(int nIndex) const {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  return pane != nullptr ? pane->nProgressTotal : -1;
}

void CMFCStatusBar::InvalidatePaneContent(int nIndex) {
  const CMFCStatusBarPaneInfo* pane = GetPane(nIndex);
  if (m_hWnd != nullptr && pane != nullptr && !pane->rect.IsRectEmpty()) InvalidateRect(pane->rect, FALSE);
}

// ---- layout ----

CSize CMFCStatusBar::CalcFixedLayout(BOOL bStretch, BOOL) {
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont = ::SelectObject(dc, BarFont());
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  int height = tm.tmHeight;
  for (const auto& pane : m_panes)
    if (pane->cyIcon > height) height = pane->cyIcon;
  // The padding and borders are 96-dpi pixels that grow with the screen, as the font does.
  height += ::MulDiv(4 + m_cyTopBorder + m_cyBottomBorder, static_cast<int>(::GetDpiForSystem()), 96);
  int width = 32767;
  if (!bStretch) {
    width = m_cxLeftBorder + m_cxRightBorder;
    for (const auto& pane : m_panes) width += pane->cxText + pane->cxIcon + 3 * kPaneMargin;
  }
  return CSize(width, height);
}

void CMFCStatusBar::AdjustLayout() {
  if (m_hWnd == nullptr) return;
  CRect inside;
  GetClientRect(&inside);
  // The grip takes a square as wide as the client area is high, and the panes are kept out of it.
  const int gripWidth = HasSizeGrip() ? inside.Height() : 0;
  inside.left += m_cxLeftBorder;
  inside.right -= m_cxRightBorder + gripWidth;
  inside.top += m_cyTopBorder;
  inside.bottom -= m_cyBottomBorder;
  // Fixed panes take their widths; stretching ones share what is left.
  auto widthOf = [](const CMFCStatusBarPaneInfo& p) {
    // The margins counted here must match PaneTextRect: one on each side, and one more after an
    // icon. If they differ, a fixed pane's text no longer gets exactly its cxText.
    return p.cxText + 2 * kPaneMargin + (p.cxIcon > 0 ? p.cxIcon + kPaneMargin : 0);
  };
  int fixed = 0, stretching = 0;
  for (const auto& pane : m_panes) {
    if (pane->nStyle & SBPS_STRETCH) stretching++;
    else fixed += widthOf(*pane);
  }
  int spare = inside.Width() - fixed;
  int x = inside.left;
  for (const auto& pane : m_panes) {
    int w = widthOf(*pane);
    if (pane->nStyle & SBPS_STRETCH) {
      // The share is worked out afresh for each stretching pane from what is still left. With 301
      // spare and two such panes, the first gets 150 and the second 151; if the first needs 200
      // for its own content, it takes 200 and the second gets 101. With no room left, a pane falls
      // back to its own width and the row may run past the right edge.
      const int share = stretching > 0 && spare > 0 ? spare / stretching : 0;
      w = share > w ? share : w;
      spare -= w;
      stretching--;
    }
    pane->rect.SetRect(x, inside.top, x + w, inside.bottom);
    x += w;
  }
  Invalidate();
}

void CMFCStatusBar::OnSize(UINT nType, int cx, int cy) {
  CPane::OnSize(nType, cx, cy);
  AdjustLayout();
}

// ---- drawing ----

BOOL CMFCStatusBar::OnEraseBkgnd(CDC*) { return TRUE; }

CRect CMFCStatusBar::PaneTextRect(const CMFCStatusBarPaneInfo* pPane) const {
  CRect r = pPane->rect;
  r.DeflateRect(kPaneMargin, 1);
  if (pPane->cxIcon > 0) r.left += pPane->cxIcon + kPaneMargin;
  return r;
}

void CMFCStatusBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  afxbars::FillBarBackground(&dc, this, client);
  // Selected once for the whole pass; OnDrawPane and DrawProgress draw with it and set no font
  // themselves.
  HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, BarFont());
  for (auto& pane : m_panes) {
    if (pane->rect.IsRectEmpty()) continue;
    OnDrawPane(&dc, pane.get());
  }
  ::SelectObject(dc.m_hDC, oldFont);
  if (HasSizeGrip()) {
    // Three diagonal ridges in the bottom-right corner.
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j <= i; j++) {
        // Dots sit 4 pixels apart on diagonals of one, two and three: for i = 1 they are at (right
        // - 8, bottom - 4) and (right - 4, bottom - 8).
        const int x = client.right - 4 - 4 * (i - j), y = client.bottom - 4 - 4 * j;
        dc.FillSolidRect(x - 1, y - 1, 2, 2, shadow);
        dc.FillSolidRect(x, y, 1, 1, light);
      }
  }
}

void CMFCStatusBar::OnDrawPane(CDC* pDC, CMFCStatusBarPaneInfo* pPane) {
  if (pDC == nullptr || pPane == nullptr) return;
  CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
  const CRect rect = pPane->rect;
  // The order is the stacking: the pane's own background, the manager's border, the icon, then
  // progress or text.
  if (pPane->clrBackground != static_cast<COLORREF>(-1)) pDC->FillSolidRect(rect, pPane->clrBackground);
  manager->OnDrawStatusBarPaneBorder(pDC, this, rect, pPane->nID, pPane->nStyle);
  if (pPane->cxIcon > 0) {
    const int x = rect.left + kPaneMargin;
    const int y = rect.top + (rect.Height() - pPane->cyIcon) / 2;
    if (pPane->hIcon != nullptr)
      ::DrawIconEx(pDC->m_hDC, x, y, pPane->hIcon, pPane->cxIcon, pPane->cyIcon, 0, nullptr, DI_NORMAL);
    else if (pPane->pBitmapIcon != nullptr)
      pPane->pBitmapIcon->Draw(pDC, x, y, 0, FALSE, (pPane->nStyle & SBPS_DISABLED) != 0);
  }
  const CRect textRect = PaneTextRect(pPane);
  // Progress takes the place of the text, and as it comes before the disabled check, a disabled
  // pane still shows its bar.
  if (pPane->nProgressTotal > 0) {
    DrawProgress(pDC, pPane, textRect);
    return;
  }
  // A disabled pane shows no text at all, though its icon has been drawn above.
  if ((pPane->nStyle & SBPS_DISABLED) || pPane->strText.IsEmpty()) return;
  const COLORREF colour = pPane->clrText != static_cast<COLORREF>(-1) ? pPane->clrText
                                                                      : manager->GetStatusBarPaneTextColor(this, pPane);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(colour);
  CRect r = textRect;
  ::DrawText(pDC->m_hDC, pPane->strText, pPane->strText.GetLength(), &r,
             DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
}

// Expects a total above 0, which OnDrawPane has checked, since the total is a divisor here.
void CMFCStatusBar::DrawProgress(CDC* pDC, CMFCStatusBarPaneInfo* pPane, const CRect& rect) {
  const COLORREF bar = pPane->clrProgressBar != static_cast<COLORREF>(-1) ? pPane->clrProgressBar
                                                                         : ::GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF frame = ::GetSysColor(COLOR_BTNSHADOW);
  CRect inner = rect;
  pDC->FillSolidRect(inner.left, inner.top, inner.Width(), 1, frame);
  pDC->FillSolidRect(inner.left, inner.bottom - 1, inner.Width(), 1, frame);
  pDC->FillSolidRect(inner.left, inner.top, 1, inner.Height(), frame);
  pDC->FillSolidRect(inner.right - 1, inner.top, 1, inner.Height(), frame);
  inner.DeflateRect(1, 1);
  // Widened to 64 bits because width times progress could overflow a 32-bit long. An inner width
  // of 98 at 25 of 100 gives 24, rounded down; at the full total the whole width is filled.
  const long long done = static_cast<long long>(inner.Width()) * pPane->nProgressCurr / pPane->nProgressTotal;
  CRect filled = inner;
  filled.right = inner.left + static_cast<int>(done);
  if (!filled.IsRectEmpty()) pDC->FillSolidRect(filled, bar);
  if (pPane->bProgressText) {
    CString text;
    text.Format("%ld%%", pPane->nProgressCurr * 100 / pPane->nProgressTotal);
    const COLORREF colour = pPane->clrProgressText != static_cast<COLORREF>(-1)
                                ? pPane->clrProgressText
                                : CMFCVisualManager::GetInstance()->GetStatusBarPaneTextColor(this, pPane);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = pDC->SetTextColor(colour);
    ::DrawText(pDC->m_hDC, text, text.GetLength(), &inner, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    pDC->SetTextColor(oldColour);
    pDC->SetBkMode(oldMode);
  }
}

// ---- messages ----

LRESULT CMFCStatusBar::OnSetTextMessage(WPARAM, LPARAM lParam) {
  // The window text is the first pane's.
  return SetPaneText(0, reinterpret_cast<LPCTSTR>(lParam));
}

LRESULT CMFCStatusBar::OnGetTextMessage(WPARAM wParam, LPARAM lParam) {
  char* buffer = reinterpret_cast<char*>(lParam);
  if (buffer == nullptr || wParam == 0) return 0;
  const CString text = GetPaneText(0);
  // wParam counts the closing null as well, so at most wParam - 1 characters are copied: a text of
  // ten with a size of 5 gives 4 plus the null, and 4 is returned. The zero size refused above
  // would wrap around here.
  const size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(wParam) - 1);
  std::memcpy(buffer, static_cast<LPCSTR>(text), n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT CMFCStatusBar::OnGetTextLengthMessage(WPARAM, LPARAM) { return GetPaneText(0).GetLength(); }

LRESULT CMFCStatusBar::OnSetFontMessage(WPARAM wParam, LPARAM lParam) {
  // Only the handle is kept and the bar does not delete it, so the sender must keep the font alive
  // while it is in use. Null brings back the default one through BarFont.
  m_hFont = reinterpret_cast<HFONT>(wParam);
  AdjustLayout();
  if (lParam) UpdateWindow();
  return 0;
}

LRESULT CMFCStatusBar::OnGetFontMessage(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(BarFont()); }

void CMFCStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
  if (pTarget == nullptr) return;
  StatusPaneCmdUI state(this);
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); i++) {
    const UINT id = m_panes[static_cast<size_t>(i)]->nID;
    if (id == ID_SEPARATOR) continue;
    // Index and ID go together: DoUpdate finds the handler by m_nID, and the handler's calls reach
    // the pane by m_nIndex.
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = id;
    // A pane without an update handler keeps its state.
    state.DoUpdate(pTarget, FALSE);
  }
}
