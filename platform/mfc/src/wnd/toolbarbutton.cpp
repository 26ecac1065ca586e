// Toolbar buttons: copying, storing, measuring and drawing; drop-down menu buttons.
#include <afxarchive.h>
#include <afxpopupmenu.h>
#include <afxtoolbar.h>
#include <afxvisualmanager.h>

#include "bars_internal.h"

// Gives toolbar buttons their data, size and look, and adds buttons that drop down a menu. The bar
// asks a button for its size first and later has it draw into the rectangle that came of it, so
// the margins used in measuring and drawing must agree. The visual manager supplies frames and
// colours through the small helpers in afxbars. A menu button builds on the plain one, reserving
// an arrow strip at its end and keeping a menu handle that it destroys itself.
IMPLEMENT_SERIAL(CMFCToolBarButton, CObject, 1)
IMPLEMENT_SERIAL(CMFCToolBarMenuButton, CMFCToolBarButton, 1)

namespace afxbars {

// A stock object belongs to the system, so callers need not delete it.
HFONT BarFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

void FillBarBackground(CDC* pDC, CBasePane* pBar, const CRect& rect) {
  CMFCVisualManager::GetInstance()->OnFillBarBackground(pDC, pBar, rect, rect);
}

void DrawButtonFrame(CDC* pDC, CMFCToolBarButton* pButton, const CRect& rect, ButtonLook look) {
  // A regular button draws no frame, which lets the bar's background show through.
  if (look == ButtonLook::Regular) return;
  const auto state = look == ButtonLook::Pressed ? CMFCVisualManager::ButtonsIsPressed
                                                 : CMFCVisualManager::ButtonsIsHighlighted;
  CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
  manager->OnFillButtonInterior(pDC, pButton, rect, state);
  manager->OnDrawButtonBorder(pDC, pButton, rect, state);
}

COLORREF ButtonTextColour(CMFCToolBarButton* pButton, BOOL bDisabled) {
  CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
  return bDisabled ? manager->GetToolbarDisabledTextColor()
                   : manager->GetToolbarButtonTextColor(pButton, CMFCVisualManager::ButtonsIsRegular);
}

// Draws three centred rows 5, 3 and 1 pixels wide. In a rectangle 11 x 22 at the origin they start
// at (3, 10), (4, 11) and (5, 12).
void DrawDropArrow(CDC* pDC, const CRect& rect, COLORREF colour) {
  const int cx = rect.left + rect.Width() / 2;
  const int cy = rect.top + rect.Height() / 2 - 1;
  for (int i = 0; i < 3; i++) pDC->FillSolidRect(cx - 2 + i, cy + i, 5 - 2 * i, 1, colour);
}

CString LoadResourceString(UINT nID) {
  char buffer[1024];
  // Text that does not fit the buffer is cut off, and an id without a string gives an empty
  // result.
  const int n = ::LoadString(AfxGetResourceHandle(), nID, buffer, sizeof buffer);
  return n > 0 ? CString(buffer, n) : CString();
}

}  // namespace afxbars

// ---- CMFCToolBarButton ----

CMFCToolBarButton::CMFCToolBarButton() = default;

CMFCToolBarButton::CMFCToolBarButton(UINT uiID, int iImage, LPCTSTR lpszText, BOOL bUserButton, BOOL bLocked)
    : m_nID(uiID), m_bUserButton(bUserButton), m_iImage(iImage), m_bLocked(bLocked) {
  if (lpszText != nullptr) m_strText = lpszText;
}

CMFCToolBarButton::~CMFCToolBarButton() = default;

// Copies what describes the button. Its rectangle, hidden flag and parent are left out because
// they belong to the bar it sits in; insertion and layout set them.
void CMFCToolBarButton::CopyFrom(const CMFCToolBarButton& src) {
  m_nID = src.m_nID;
  m_nStyle = src.m_nStyle;
  m_strText = src.m_strText;
  m_bText = src.m_bText;
  m_bImage = src.m_bImage;
  m_bUserButton = src.m_bUserButton;
  m_bDragFromCollection = src.m_bDragFromCollection;
  m_iImage = src.m_iImage;
  m_bLocked = src.m_bLocked;
  m_bVisible = src.m_bVisible;
}

// Both branches must list the same fields in the same order, since the archive holds bare values;
// a change here makes stored buttons unreadable unless it is versioned.
void CMFCToolBarButton::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nID << m_nStyle << m_iImage << m_strText << m_bText << m_bImage << m_bUserButton << m_bVisible;
  } else {
    ar >> m_nID >> m_nStyle >> m_iImage >> m_strText >> m_bText >> m_bImage >> m_bUserButton >> m_bVisible;
  }
}

void CMFCToolBarButton::SetImage(int iImage) { m_iImage = iImage; }

// Called with the bar on insertion or window creation and with null on removal. The frame is
// looked up only when the parent has a window.
void CMFCToolBarButton::OnChangeParentWnd(CWnd* pWndParent) {
  m_pWndParent = pWndParent;
  m_pWndParentFrame = pWndParent != nullptr && pWndParent->m_hWnd != nullptr ? pWndParent->GetTopLevelFrame() : nullptr;
}

// Measures with the font that is selected in pDC, so the caller must select the bar's font first.
int CMFCToolBarButton::TextWidth(CDC* pDC) const {
  if (pDC == nullptr || m_strText.IsEmpty()) return 0;
  CRect r(0, 0, 0, 0);
  ::DrawText(pDC->m_hDC, m_strText, m_strText.GetLength(), &r, DT_SINGLELINE | DT_CALCRECT);
  return r.Width();
}

// Text widens a button on a horizontal bar only. With a default width of 23 and text 40 wide, the
// padded text is 52: a button with an image becomes 23 + 52 - 6 = 69 wide, and one without becomes
// 52. Text 8 wide pads to 20, so the default 23 stays.
SIZE CMFCToolBarButton::OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz) {
  if (!m_bVisible) return CSize(0, 0);
  if (m_nStyle & TBBS_SEPARATOR) return bHorz ? CSize(8, sizeDefault.cy) : CSize(sizeDefault.cx, 8);
  CSize size = sizeDefault;
  const bool image = m_bImage && m_iImage >= 0;
  // A button without an image shows its text even when m_bText is off, so that it is not blank.
  if ((m_bText || !image) && !m_strText.IsEmpty()) {
    const int text = TextWidth(pDC) + 12;
    if (bHorz) size.cx = image ? sizeDefault.cx + text - 6 : (text > sizeDefault.cx ? text : sizeDefault.cx);
  }
  return size;
}

void CMFCToolBarButton::DrawContent(CDC* pDC, const CRect& rect, CMFCToolBarImages* pImages, BOOL bHighlight,
                                    BOOL bDisabled) {
  // An index beyond the loaded images counts as no image, and the text is drawn instead.
  const bool image = m_bImage && m_iImage >= 0 && pImages != nullptr && m_iImage < pImages->GetCount();
  const bool text = (m_bText || !image) && !m_strText.IsEmpty();
  CRect textRect = rect;
  if (image) {
    const CSize sz = pImages->GetImageSize();
    // Beside text the image starts 4 pixels in; alone it is centred. In a button 69 wide with an
    // image 16 wide, the text starts at 4 + 16 + 2 = 22, leaving 47 pixels.
    const int x = text ? rect.left + 4 : rect.left + (rect.Width() - sz.cx) / 2;
    const int y = rect.top + (rect.Height() - sz.cy) / 2;
    // A pressed button shifts its image by one pixel right and down; the text stays where it is.
    const int offset = (m_nStyle & TBBS_PRESSED) ? 1 : 0;
    pImages->Draw(pDC, x + offset, y + offset, m_iImage, bHighlight, bDisabled);
    textRect.left = x + sz.cx + 2;
  }
  if (text) {
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = pDC->SetTextColor(afxbars::ButtonTextColour(this, bDisabled));
    // The 6 pixels on each side are the 12 that OnCalculateSize added.
    if (!image) textRect.DeflateRect(6, 0);
    ::DrawText(pDC->m_hDC, m_strText, m_strText.GetLength(), &textRect,
               DT_SINGLELINE | DT_VCENTER | (image ? DT_LEFT : DT_CENTER) | DT_END_ELLIPSIS |
                   ((m_nStyle & TBBS_NOPREFIX) ? DT_NOPREFIX : 0));
    // Colour and mode are restored because the same device context goes on to the next button.
    pDC->SetTextColor(oldColour);
    pDC->SetBkMode(oldMode);
  }
}

void CMFCToolBarButton::OnDraw(CDC* pDC, const CRect& rect, CMFCToolBarImages* pImages, BOOL, BOOL, BOOL bHighlight,
                               BOOL bDrawBorder, BOOL bGrayDisabledButtons) {
  const BOOL disabled = (m_nStyle & TBBS_DISABLED) != 0;
  if (bDrawBorder) {
    afxbars::ButtonLook look = afxbars::ButtonLook::Regular;
    // Pressed and checked buttons share one look, which wins over the highlight. A disabled button
    // gets no frame here, even if checked.
    if ((m_nStyle & (TBBS_PRESSED | TBBS_CHECKED)) && !disabled) look = afxbars::ButtonLook::Pressed;
    else if (bHighlight && !disabled) look = afxbars::ButtonLook::Highlighted;
    afxbars::DrawButtonFrame(pDC, this, rect, look);
  }
  DrawContent(pDC, rect, pImages, bHighlight, disabled && bGrayDisabledButtons);
}

BOOL CMFCToolBarButton::OnUpdateToolTip(CWnd*, int, CString& strTipText) {
  strTipText.Empty();
  if (m_nID != 0 && m_nID != static_cast<UINT>(-1)) {
    const CString full = afxbars::LoadResourceString(m_nID);
    // The string holds a prompt and a tip parted by a newline, and just the part after it is used.
    // Without a newline the tip is empty and the button's own text takes over.
    const int nl = full.Find('\n');
    strTipText = nl >= 0 ? full.Mid(nl + 1) : CString();
  }
  if (strTipText.IsEmpty()) {
    strTipText = m_strText;
    // The mnemonic mark is of no use in a tip: "&Open" becomes "Open".
    strTipText.Remove('&');
  }
  // FALSE means there is no tip, and UpdateTooltips then adds no tool for the button.
  return !strTipText.IsEmpty();
}

// ---- CMFCToolBarMenuButton ----

CMFCToolBarMenuButton::CMFCToolBarMenuButton() = default;

CMFCToolBarMenuButton::CMFCToolBarMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCTSTR lpszText, BOOL bUserButton)
    : CMFCToolBarButton(uiID, iImage, lpszText, bUserButton) {
  CreateFromMenu(hMenu);
}

CMFCToolBarMenuButton::~CMFCToolBarMenuButton() {
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
}

// The button destroys m_hMenu itself, so it keeps the result of CopyMenu and not the caller's
// handle. The old menu goes first, so hMenu must not be this button's own m_hMenu.
void CMFCToolBarMenuButton::CreateFromMenu(HMENU hMenu) {
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
  m_hMenu = CMFCPopupMenu::CopyMenu(hMenu);
}

// A source that is a plain button sets just the common fields; the menu and its flags stay as they
// were.
void CMFCToolBarMenuButton::CopyFrom(const CMFCToolBarButton& src) {
  CMFCToolBarButton::CopyFrom(src);
  if (const auto* menuButton = dynamic_cast<const CMFCToolBarMenuButton*>(&src)) {
    CreateFromMenu(menuButton->m_hMenu);
    m_bMenuOnly = menuButton->m_bMenuOnly;
    m_bMenuBarItem = menuButton->m_bMenuBarItem;
  }
}

// After loading, CreateFromMenu has to supply the menu again; until then a button without one
// opens nothing.
void CMFCToolBarMenuButton::Serialize(CArchive& ar) {
  // The menu itself is not stored: the program makes it again.
  CMFCToolBarButton::Serialize(ar);
  if (ar.IsStoring()) ar << m_bMenuOnly;
  else ar >> m_bMenuOnly;
}

CRect CMFCToolBarMenuButton::GetArrowRect() const {
  // The empty rectangle contains no point, so OnLButtonDown needs its separate test for buttons
  // that are menu only.
  if (IsMenuOnly() || m_bMenuBarItem) return CRect();
  const auto* bar = dynamic_cast<const CBasePane*>(m_pWndParent);
  // The arrow sits at the bottom on a vertical bar and at the right otherwise, including when the
  // parent is no bar. OnDraw places it by the same rule.
  if (bar != nullptr && !bar->IsHorizontal())
    return CRect(m_rect.left, m_rect.bottom - kArrowWidth, m_rect.right, m_rect.bottom);
  return CRect(m_rect.right - kArrowWidth, m_rect.top, m_rect.right, m_rect.bottom);
}

SIZE CMFCToolBarMenuButton::OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz) {
  if (!m_bVisible) return CSize(0, 0);
  // A menu bar item is sized by its text alone, with 6 pixels on each side and no arrow strip.
  if (m_bMenuBarItem) {
    CSize size = sizeDefault;
    if (bHorz) size.cx = TextWidth(pDC) + 12;
    return size;
  }
  CSize size = CMFCToolBarButton::OnCalculateSize(pDC, sizeDefault, bHorz);
  // OnDraw takes the same kArrowWidth off again before it draws the content.
  if (bHorz) size.cx += kArrowWidth;
  else size.cy += kArrowWidth;
  return size;
}

void CMFCToolBarMenuButton::OnDraw(CDC* pDC, const CRect& rect, CMFCToolBarImages* pImages, BOOL bHorz,
                                   BOOL bCustomizeMode, BOOL bHighlight, BOOL bDrawBorder, BOOL bGrayDisabledButtons) {
  const BOOL disabled = (m_nStyle & TBBS_DISABLED) != 0;
  if (m_bMenuBarItem) {
    afxbars::DrawButtonFrame(pDC, this, rect,
                             m_bDroppedDown ? afxbars::ButtonLook::Pressed
                             : bHighlight   ? afxbars::ButtonLook::Highlighted
                                            : afxbars::ButtonLook::Regular);
    // Passing no images makes DrawContent show the text alone.
    DrawContent(pDC, rect, nullptr, bHighlight, disabled);
    return;
  }
  CRect content = rect;
  if (bHorz) content.right -= kArrowWidth;
  else content.bottom -= kArrowWidth;
  // The frame goes around content and arrow together. The base class is then told not to draw a
  // border, as it would frame just the content part.
  if (bDrawBorder && (bHighlight || m_bDroppedDown) && !disabled)
    afxbars::DrawButtonFrame(pDC, this, rect,
                             m_bDroppedDown ? afxbars::ButtonLook::Pressed : afxbars::ButtonLook::Highlighted);
  CMFCToolBarButton::OnDraw(pDC, content, pImages, bHorz, bCustomizeMode, bHighlight && !m_bDroppedDown, FALSE,
                            bGrayDisabledButtons);
  CRect arrow = bHorz ? CRect(rect.right - kArrowWidth, rect.top, rect.right, rect.bottom)
                      : CRect(rect.left, rect.bottom - kArrowWidth, rect.right, rect.bottom);
  afxbars::DrawDropArrow(pDC, arrow, afxbars::ButtonTextColour(this, disabled));
}

BOOL CMFCToolBarMenuButton::OnUpdateToolTip(CWnd* pWndParent, int iButtonIndex, CString& strTipText) {
  if (m_bMenuBarItem) {
    strTipText.Empty();
    return FALSE;
  }
  return CMFCToolBarButton::OnUpdateToolTip(pWndParent, iButtonIndex, strTipText);
}

BOOL CMFCToolBarMenuButton::OnClick(CWnd* pWnd, BOOL) {
  // FALSE makes OnLButtonUp send the button's command.
  if (!IsMenuOnly() && !m_bClickedOnMenu) return FALSE;  // the button's own command
  // The flag holds for one click; left set, the next click beside the arrow would open the menu
  // too.
  m_bClickedOnMenu = FALSE;
  OpenPopupMenu(pWnd);
  return TRUE;
}

// Returns FALSE when there is no menu or no window to open it from. The menu is placed at the
// button's lower left corner, converted to screen coordinates.
BOOL CMFCToolBarMenuButton::OpenPopupMenu(CWnd* pWnd) {
  if (m_hMenu == nullptr || pWnd == nullptr || pWnd->m_hWnd == nullptr) return FALSE;
  CPoint pt(m_rect.left, m_rect.bottom);
  pWnd->ClientToScreen(&pt);
  CWnd* target = pWnd;
  // May be null when the bar has no owner; the bar itself then takes the command.
  if (auto* bar = dynamic_cast<CMFCToolBar*>(pWnd)) target = bar->GetCommandTarget();
  // Set before the repaint and cleared after Create, so the button looks pressed in between.
  m_bDroppedDown = TRUE;
  pWnd->InvalidateRect(m_rect);
  // The chosen command goes to the bar's owner; the frame hears of the menu first.
  CMFCPopupMenu popup;
  popup.Create(target != nullptr ? target : pWnd, pt.x, pt.y, m_hMenu, FALSE, TRUE);
  m_bDroppedDown = FALSE;
  // The window is checked again because it may have been destroyed during Create.
  if (pWnd->m_hWnd != nullptr) pWnd->InvalidateRect(m_rect);
  return TRUE;
}
