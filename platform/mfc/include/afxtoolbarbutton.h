// Buttons of the feature-pack toolbars: a command with an image and a text, drawn and measured by
// the bar; derived kinds host a window (a slider) or drop a menu down. A bar keeps copies of the
// buttons handed to it, made through the button's run-time class and CopyFrom.
#pragma once

#include <afxwin.h>

class CMFCToolBar;
class CMFCToolBarImages;
class CArchive;

// Button styles: the TBSTYLE_ kind in the low word, the TBSTATE_ state in the high word.
#define TBBS_BUTTON 0x00000000L
#define TBBS_SEPARATOR 0x00000001L
#define TBBS_CHECKBOX 0x00000002L
#define TBBS_GROUP 0x00000004L
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_DROPDOWN 0x00000008L
#define TBBS_AUTOSIZE 0x00000010L
#define TBBS_NOPREFIX 0x00000020L
#define TBBS_CHECKED 0x00010000L
#define TBBS_PRESSED 0x00020000L
#define TBBS_DISABLED 0x00040000L
#define TBBS_HIDDEN 0x00080000L
#define TBBS_INDETERMINATE 0x00100000L
#define TBBS_WRAPPED 0x00200000L
#define TBBS_ELLIPSES 0x00400000L
#define TBBS_MARKED 0x00800000L

class CMFCToolBarButton : public CObject {
  DECLARE_SERIAL(CMFCToolBarButton)

 public:
  CMFCToolBarButton();
  CMFCToolBarButton(UINT uiID, int iImage, LPCTSTR lpszText = nullptr, BOOL bUserButton = FALSE,
                    BOOL bLocked = FALSE);
  ~CMFCToolBarButton() override;

  // ---- copying and storing ----
  virtual void CopyFrom(const CMFCToolBarButton& src);
  // Command id, style, image, text and the text and image flags.
  void Serialize(CArchive& ar) override;

  // ---- state ----
  int GetImage() const { return m_iImage; }
  virtual void SetImage(int iImage);
  BOOL IsVisible() const { return m_bVisible; }
  void SetVisible(BOOL bShow = TRUE) { m_bVisible = bShow; }
  // Left out of the layout by the bar (no room); the button is not drawn.
  BOOL IsHidden() const { return m_bHidden; }
  BOOL IsLocked() const { return m_bLocked; }
  virtual void SetStyle(UINT nStyle) { m_nStyle = nStyle; }
  virtual BOOL IsDroppedDown() const { return FALSE; }
  // The window the button hosts (null: the bar draws the button itself).
  virtual HWND GetHwnd() { return nullptr; }
  virtual BOOL CanBeStretched() const { return FALSE; }
  // The bar the button sits on, or null.
  CWnd* GetParentWnd() const { return m_pWndParent; }

  // ---- layout and drawing (called by the bar) ----
  // The size of the button on a horizontal or vertical bar whose buttons are sizeDefault.
  virtual SIZE OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz);
  virtual void OnDraw(CDC* pDC, const CRect& rect, CMFCToolBarImages* pImages, BOOL bHorz = TRUE,
                      BOOL bCustomizeMode = FALSE, BOOL bHighlight = FALSE, BOOL bDrawBorder = TRUE,
                      BOOL bGrayDisabledButtons = TRUE);
  // The button was put on another bar (null: taken off).
  virtual void OnChangeParentWnd(CWnd* pWndParent);
  // The button's rectangle moved (m_rect holds the new one).
  virtual void OnMove() {}
  // The bar stretched the button to iSize.
  virtual void OnSize(int /*iSize*/) {}
  virtual void OnShow(BOOL /*bShow*/) {}
  // A click on the button; TRUE when the button acted itself (no command is sent).
  virtual BOOL OnClick(CWnd* /*pWnd*/, BOOL /*bDelay*/ = TRUE) { return FALSE; }
  // The text of the button's tooltip: the part after '\n' of its string resource, else its text.
  virtual BOOL OnUpdateToolTip(CWnd* pWndParent, int iButtonIndex, CString& strTipText);

  UINT m_nID = 0;
  UINT m_nStyle = TBBS_BUTTON;
  CString m_strText;
  BOOL m_bText = FALSE;
  BOOL m_bImage = TRUE;
  BOOL m_bUserButton = FALSE;
  BOOL m_bDragFromCollection = FALSE;
  CRect m_rect;
  // The frame the bar's commands go to (set by the bar and by hosting buttons).
  CWnd* m_pWndParentFrame = nullptr;

 protected:
  // Draws the image and the text in rect (no background, no border).
  void DrawContent(CDC* pDC, const CRect& rect, CMFCToolBarImages* pImages, BOOL bHighlight, BOOL bDisabled);
  // The width of m_strText in the bar's font.
  int TextWidth(CDC* pDC) const;

  int m_iImage = -1;
  BOOL m_bLocked = FALSE;
  BOOL m_bVisible = TRUE;
  BOOL m_bHidden = FALSE;
  CWnd* m_pWndParent = nullptr;
  friend class CMFCToolBar;
};

// A button that drops a menu down: the menu bar's items, and toolbar buttons with an arrow. A
// click on the arrow (or anywhere, for a button without a command) opens the menu; a command
// chosen in it goes to the bar's owner.
class CMFCToolBarMenuButton : public CMFCToolBarButton {
  DECLARE_SERIAL(CMFCToolBarMenuButton)

 public:
  CMFCToolBarMenuButton();
  // The button keeps a copy of hMenu.
  CMFCToolBarMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCTSTR lpszText = nullptr, BOOL bUserButton = FALSE);
  ~CMFCToolBarMenuButton() override;

  void CopyFrom(const CMFCToolBarButton& src) override;
  void Serialize(CArchive& ar) override;
  SIZE OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz) override;
  void OnDraw(CDC* pDC, const CRect& rect, CMFCToolBarImages* pImages, BOOL bHorz = TRUE, BOOL bCustomizeMode = FALSE,
              BOOL bHighlight = FALSE, BOOL bDrawBorder = TRUE, BOOL bGrayDisabledButtons = TRUE) override;
  BOOL OnClick(CWnd* pWnd, BOOL bDelay = TRUE) override;
  BOOL IsDroppedDown() const override { return m_bDroppedDown; }
  // The menu bar's items have no tooltip.
  BOOL OnUpdateToolTip(CWnd* pWndParent, int iButtonIndex, CString& strTipText) override;

  // The menu shown (the button's copy), null when it has none.
  HMENU GetMenu() const { return m_hMenu; }
  void CreateFromMenu(HMENU hMenu);
  // Only the menu, no command of the button's own (the menu bar's items).
  void SetMenuOnly(BOOL bMenuOnly) { m_bMenuOnly = bMenuOnly; }
  BOOL IsMenuOnly() const { return m_bMenuOnly || m_nID == 0 || m_nID == static_cast<UINT>(-1); }
  // Whether the last click was on the arrow part.
  void SetClickedOnMenu(BOOL b) { m_bClickedOnMenu = b; }
  // The arrow part of a toolbar button (empty for a menu-only button).
  CRect GetArrowRect() const;
  // Shows the menu under the button; the chosen command goes to the bar's owner.
  virtual BOOL OpenPopupMenu(CWnd* pWnd);

  static constexpr int kArrowWidth = 12;

 protected:
  HMENU m_hMenu = nullptr;
  BOOL m_bMenuOnly = FALSE;
  BOOL m_bClickedOnMenu = FALSE;
  BOOL m_bDroppedDown = FALSE;
  // Set by the menu bar: no arrow, the text is the item's.
  BOOL m_bMenuBarItem = FALSE;
  friend class CMFCMenuBar;
};
