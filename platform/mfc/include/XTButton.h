// The toolkit's push button: drawn by itself (owner-drawn), flat or raised, with hot tracking,
// an icon, bitmap or text centred.
#pragma once

#include <afxcmn.h>
#include <XTGlobal.h>

// Button looks (SetXButtonStyle).
#define BS_XT_FLAT 0x0001           // no frame unless hot or pressed
#define BS_XT_SEMIFLAT 0x0002       // a thin frame always
#define BS_XT_SHOWFOCUS 0x0010      // a focus rectangle while focused
#define BS_XT_HILITEPRESSED 0x0020  // a pressed button is filled with the highlight colour

class CXTButton : public CButton {
  DECLARE_DYNAMIC(CXTButton)

 public:
  // Sets the looks and makes the button owner-drawn; answers the former looks.
  DWORD SetXButtonStyle(DWORD dwxStyle, BOOL bRedraw = TRUE);
  DWORD GetXButtonStyle() const { return m_dwxStyle; }
  bool IsHot() const { return m_bHot; }

  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

 protected:
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnCaptureChanged();
  // The content (image or text) centred in rc; pressed content moves one pixel.
  virtual void DrawButtonContent(CDC* pDC, CRect rc, UINT nState);

  DWORD m_dwxStyle = 0;
  bool m_bHot = false;

  DECLARE_MESSAGE_MAP()
};
