// Small pieces of the user interface: a tip window painted in the current visual style, a static
// text with its own colours and a bold font, an edit whose browse button starts at its text, and
// a drop-down menu button with hot tracking.
#pragma once

#include <afxwin.h>
#include <afxeditbrowsectrl.h>
#include <XTTipWindow.h>
#include <secbtns.h>

class CZRThemedTooltip : public CXTTipWindow {
 protected:
  // With visual styles on a system newer than XP: the style's tooltip background, the title in
  // the bold tip font and the lines below; otherwise the kit's own painting.
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CZRStaticEx : public CStatic {
 public:
  // Set by the owner before the control paints.
  void SetColors(HBRUSH background, COLORREF text) {
    m_hBackground = background;
    m_clrText = text;
  }
  CFont& GetNormalFont() { return m_fontNormal; }
  CFont& GetBoldFont() { return m_fontBold; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

  HBRUSH m_hBackground = nullptr;
  COLORREF m_clrText = RGB(0, 0, 0);
  CFont m_fontNormal;
  CFont m_fontBold;
};

class CZRMFCBrowseEditCtrl : public CMFCEditBrowseCtrl {
 public:
  // The folder browser's title and its BIF_ flags.
  void SetBrowseTitle(LPCSTR title, UINT flags) {
    m_strBrowseTitle = title;
    m_nBrowseFlags = flags;
  }
  // Folder mode: the shell's folder browser starting at the edit's text; file mode: the open
  // dialog with the expanded text. A new choice becomes the edit's text (modified, after-update
  // notice); the edit gets the focus back either way.
  void OnBrowse() override;

 protected:
  CString m_strBrowseTitle;
  UINT m_nBrowseFlags = BIF_RETURNONLYFSDIRS;
};

class CZRMenuButton : public SECMenuButton {
 public:
  // When the value changes: stored and repainted at once. While false the button draws nothing.
  void SetState(bool drawEnabled);
  bool GetDrawState() const { return m_bDrawEnabled; }
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

 protected:
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

  // With the visual style of the application active.
  static bool Themed();

  bool m_bDrawEnabled = true;
};
