// The toolkit's hyperlink: a static text drawn as a link (its colour changes when the mouse is
// over it and once it was followed), with a hand cursor and a tooltip. A click opens its address
// with ShellExecute when it has one, and the parent hears the click (STN_CLICKED) either way.
#pragma once

#include <afxcmn.h>
#include <XTGlobal.h>

class CXTHyperLink : public CStatic {
  DECLARE_DYNAMIC(CXTHyperLink)

 public:
  CXTHyperLink();
  ~CXTHyperLink() override;

  void SetURL(LPCTSTR lpszLink) { m_strLink = lpszLink != nullptr ? lpszLink : ""; }
  const CString& GetURL() const { return m_strLink; }
  // Colours of the link, of a followed link and under the mouse.
  void SetColors(COLORREF clrLink, COLORREF clrVisited, COLORREF clrHover);
  void SetLinkColor(COLORREF clr) { SetColors(clr, m_clrVisited, m_clrHover); }
  void SetVisitedColor(COLORREF clr) { SetColors(m_clrLink, clr, m_clrHover); }
  void SetHoverColor(COLORREF clr) { SetColors(m_clrLink, m_clrVisited, clr); }
  // The fill behind the text; CLR_DEFAULT: the button face colour.
  void SetBackColor(COLORREF clr);
  void SetUnderline(bool bUnderline = true);
  bool GetUnderline() const { return m_bUnderline; }
  void SetVisited(bool bVisited = true);
  bool IsVisited() const { return m_bVisited; }
  bool IsHovering() const { return m_bHover; }
  // Whether a click opens the address (on by default).
  void EnableShellExecute(bool bEnable) { m_bShellExec = bEnable; }
  // The tooltip shown over the link (empty: none).
  void SetTipText(LPCTSTR lpszTipText);
  const CString& GetTipText() const { return m_strTipText; }
  // Opens the address with the shell; TRUE when the shell took it (the link is then visited).
  virtual BOOL GotoURL(LPCTSTR lpszLink = nullptr);
  // The colour the text is drawn in now.
  COLORREF GetCurrentColor() const;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg LRESULT OnNcHitTest(WPARAM, LPARAM) { return HTCLIENT; }
  afx_msg void OnCaptureChanged();
  void UpdateTipTool();

  CString m_strLink;
  CString m_strTipText;
  COLORREF m_clrLink;
  COLORREF m_clrVisited;
  COLORREF m_clrHover;
  COLORREF m_clrBack = CLR_DEFAULT;
  bool m_bUnderline = true;
  bool m_bVisited = false;
  bool m_bHover = false;
  bool m_bPressed = false;
  bool m_bShellExec = true;
  CToolTipCtrl m_toolTip;

  DECLARE_MESSAGE_MAP()
};
