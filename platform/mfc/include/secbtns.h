// The owner-drawn button classes of the button toolkit: a button that draws itself in steps
// (face, label, focus) and a menu button that drops a popup menu whose commands go to its parent.
#pragma once

#include <afxcmn.h>

class SECOwnerDrawButton : public CButton {
  DECLARE_DYNAMIC(SECOwnerDrawButton)

 public:
  // Makes an existing button of the dialog (nID in pParent) this object, owner-drawn.
  BOOL AttachButton(int nID, CWnd* pParent);
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

 protected:
  // The drawing steps, in this order.
  virtual void DrawFace(CDC* pDC, const CRect& rc, UINT nState);
  virtual void DrawLabel(CDC* pDC, const CRect& rc, UINT nState);
  virtual void DrawFocus(CDC* pDC, const CRect& rc, UINT nState);
  // Hot (mouse over) state, drawn by DrawFace.
  bool m_bHot = false;
};

class SECMenuButton : public SECOwnerDrawButton {
  DECLARE_DYNAMIC(SECMenuButton)

 public:
  // Attaches to the dialog's button nID with its drop-down menu (not owned; its commands go to
  // pParent). FALSE when there is no such button.
  BOOL AttachButton(int nID, CWnd* pParent, CMenu* pMenu);
  void SetMenu(CMenu* pMenu) { m_pMenu = pMenu; }
  CMenu* GetMenu() const { return m_pMenu; }
  // The menu opens at the button's top-right corner (TRUE) or bottom-left corner (FALSE, the
  // default).
  void SetMenuRight(BOOL bRight) { m_bMenuRight = bRight != FALSE; }
  BOOL IsMenuRight() const { return m_bMenuRight; }
  // Flat buttons show a frame only while the mouse is over them.
  void SetFlat(BOOL bFlat) { m_bFlat = bFlat != FALSE; }
  BOOL IsFlat() const { return m_bFlat; }
  BOOL IsMenuShowing() const { return m_bMenuShowing; }
  bool IsHot() const { return m_bHot; }
  BOOL IsPushed() const { return (GetState() & BST_PUSHED) != 0; }

  // Drops the menu below the button (or to its right) and tracks it; commands go to the parent.
  virtual void ShowMenu();

 protected:
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnCaptureChanged();
  void DrawFace(CDC* pDC, const CRect& rc, UINT nState) override;
  void DrawLabel(CDC* pDC, const CRect& rc, UINT nState) override;

  CMenu* m_pMenu = nullptr;
  bool m_bMenuRight = false;
  bool m_bFlat = false;
  bool m_bMenuShowing = false;

  DECLARE_MESSAGE_MAP()
};
