// The toolbar's buttons: finding, inserting, removing and replacing them, and their information.
#include <afxtoolbar.h>

// Keeps the list of buttons that a toolbar owns and answers questions about it by index. GetButton
// is the bounds check the other accessors rely on: a bad index gives null, which they turn into 0,
// -1, an empty value or no action. What goes in is a copy or a new object, attached to the bar if
// it has a window; what goes out is detached first and then deleted. Inserting, removing and
// replacing do not lay out the bar, so the caller follows them with AdjustLayout.
CMFCToolBarButton* CMFCToolBar::GetButton(int iIndex) const {
  return iIndex >= 0 && iIndex < GetCount() ? m_Buttons[static_cast<size_t>(iIndex)] : nullptr;
}

// Searches from iIndex on, with a negative start meaning 0, so passing the last result plus 1
// finds the next button with the same id.
int CMFCToolBar::CommandToIndex(UINT nIDFind, int iIndex) const {
  for (int i = iIndex < 0 ? 0 : iIndex; i < GetCount(); i++)
    if (m_Buttons[static_cast<size_t>(i)]->m_nID == nIDFind && !(m_Buttons[size_t(i)]->m_nStyle & TBBS_SEPARATOR))
      return i;
  return -1;
}

UINT CMFCToolBar::GetItemID(int nIndex) const {
  CMFCToolBarButton* b = GetButton(nIndex);
  return b != nullptr ? b->m_nID : 0;
}

void CMFCToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  CMFCToolBarButton* b = GetButton(nIndex);
  *lpRect = b != nullptr ? static_cast<RECT>(b->m_rect) : RECT{0, 0, 0, 0};
}

// Separators can be hit too, and the mouse handlers filter them out. PtInRect excludes the right
// and bottom edges, so with neighbours at 0 to 23 and 23 to 46 the point x = 23 belongs to the
// second alone.
int CMFCToolBar::HitTest(CPoint point) {
  for (int i = 0; i < GetCount(); i++) {
    CMFCToolBarButton* b = m_Buttons[static_cast<size_t>(i)];
    if (b->IsVisible() && !b->IsHidden() && b->m_rect.PtInRect(point)) return i;
  }
  return -1;
}

CMFCToolBarButton* CMFCToolBar::CopyButton(const CMFCToolBarButton& button) {
  // The object is made from its run-time class, so a menu button passed as a plain button
  // reference is copied as a menu button. The class must therefore support dynamic creation;
  // otherwise the result is null. The caller owns the copy.
  CRuntimeClass* cls = button.GetRuntimeClass();
  CObject* object = cls != nullptr ? cls->CreateObject() : nullptr;
  auto* copy = dynamic_cast<CMFCToolBarButton*>(object);
  if (copy == nullptr) {
    delete object;
    return nullptr;
  }
  copy->CopyFrom(button);
  return copy;
}

int CMFCToolBar::InsertButtonObject(CMFCToolBarButton* pButton, INT_PTR iInsertAt) {
  if (pButton == nullptr) return -1;
  // An index outside the list, including a negative one, means the end. The bar owns pButton from
  // the insertion on.
  if (iInsertAt < 0 || iInsertAt > GetCount()) iInsertAt = GetCount();
  m_Buttons.insert(m_Buttons.begin() + iInsertAt, pButton);
  if (m_hWnd != nullptr) pButton->OnChangeParentWnd(this);
  return static_cast<int>(iInsertAt);
}

int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, INT_PTR iInsertAt) {
  // A failed copy is passed on as null, which gives -1.
  return InsertButtonObject(CopyButton(button), iInsertAt);
}

int CMFCToolBar::InsertSeparator(INT_PTR iInsertAt) {
  auto* separator = new CMFCToolBarButton;
  separator->m_nStyle = TBBS_SEPARATOR;
  return InsertButtonObject(separator, iInsertAt);
}

BOOL CMFCToolBar::RemoveButton(int iIndex) {
  CMFCToolBarButton* b = GetButton(iIndex);
  if (b == nullptr) return FALSE;
  m_Buttons.erase(m_Buttons.begin() + iIndex);
  b->OnChangeParentWnd(nullptr);
  delete b;
  // No separator at either end, and never two in a row.
  auto isSeparator = [this](int i) {
    CMFCToolBarButton* s = GetButton(i);
    return s != nullptr && (s->m_nStyle & TBBS_SEPARATOR) != 0;
  };
  int drop = -1;
  // The next button has moved to iIndex. Removing B from A | B leaves the separator last at index
  // 1, and it goes. Removing B from A | B | C leaves separators at 1 and 2, and the second goes.
  if (iIndex == GetCount() && isSeparator(iIndex - 1)) drop = iIndex - 1;
  else if (iIndex == 0 && isSeparator(0)) drop = 0;
  else if (isSeparator(iIndex) && isSeparator(iIndex - 1)) drop = iIndex;
  if (drop >= 0) {
    delete m_Buttons[static_cast<size_t>(drop)];
    m_Buttons.erase(m_Buttons.begin() + drop);
  }
  if (m_iHighlighted >= GetCount()) m_iHighlighted = -1;
  // Indexes have shifted, so a click in progress is dropped: the coming button release finds no
  // captured index.
  m_iButtonCapture = -1;
  return TRUE;
}

// The stored indexes are reset along with the list, so no handler looks for a button that is gone.
void CMFCToolBar::RemoveAllButtons() {
  for (CMFCToolBarButton* b : m_Buttons) {
    b->OnChangeParentWnd(nullptr);
    delete b;
  }
  m_Buttons.clear();
  m_iHighlighted = -1;
  m_iButtonCapture = -1;
}

// Returns how many buttons were replaced. Each place gets a copy of its own, since the bar deletes
// its buttons one by one.
int CMFCToolBar::ReplaceButton(UINT uiCmd, const CMFCToolBarButton& button, BOOL bAll) {
  int replaced = 0;
  for (int i = 0; i < GetCount(); i++) {
    CMFCToolBarButton* old = m_Buttons[static_cast<size_t>(i)];
    if (old->m_nID != uiCmd || (old->m_nStyle & TBBS_SEPARATOR)) continue;
    CMFCToolBarButton* copy = CopyButton(button);
    // The copy is made before the old button is touched, so a failure leaves that button in place.
    if (copy == nullptr) break;
    old->OnChangeParentWnd(nullptr);
    delete old;
    m_Buttons[static_cast<size_t>(i)] = copy;
    if (m_hWnd != nullptr) copy->OnChangeParentWnd(this);
    replaced++;
    if (!bAll) break;
  }
  return replaced;
}

void CMFCToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const {
  CMFCToolBarButton* b = GetButton(nIndex);
  nID = b != nullptr ? b->m_nID : 0;
  nStyle = b != nullptr ? b->m_nStyle : 0;
  iImage = b != nullptr ? b->GetImage() : -1;
}

// Repaints but does not lay out, so a change that affects the button's size needs AdjustLayout
// afterwards.
void CMFCToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
  CMFCToolBarButton* b = GetButton(nIndex);
  if (b == nullptr) return;
  b->m_nID = nID;
  b->m_nStyle = nStyle;
  b->SetImage(iImage);
  InvalidateButton(nIndex);
}

UINT CMFCToolBar::GetButtonStyle(int nIndex) const {
  CMFCToolBarButton* b = GetButton(nIndex);
  return b != nullptr ? b->m_nStyle : 0;
}

void CMFCToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  CMFCToolBarButton* b = GetButton(nIndex);
  // The idle update calls this again and again with the same style; leaving early avoids a repaint
  // each time.
  if (b == nullptr || b->m_nStyle == nStyle) return;
  b->SetStyle(nStyle);
  InvalidateButton(nIndex);
}

CString CMFCToolBar::GetButtonText(int nIndex) const {
  CMFCToolBarButton* b = GetButton(nIndex);
  return b != nullptr ? b->m_strText : CString();
}

BOOL CMFCToolBar::SetButtonText(int nIndex, LPCTSTR lpszText) {
  CMFCToolBarButton* b = GetButton(nIndex);
  if (b == nullptr || lpszText == nullptr) return FALSE;
  b->m_strText = lpszText;
  // The width of a button can depend on its text, and the ones after it move along.
  AdjustLayout();
  return TRUE;
}

void CMFCToolBar::InvalidateButton(int iIndex) {
  CMFCToolBarButton* b = GetButton(iIndex);
  // An empty rectangle means the button is invisible or not laid out yet, so there is nothing to
  // repaint.
  if (m_hWnd != nullptr && b != nullptr && !b->m_rect.IsRectEmpty()) InvalidateRect(b->m_rect);
}
