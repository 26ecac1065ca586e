// The feature-pack toolbar: buttons from toolbar resources, layout, drawing, clicks that send
// commands, the idle update of the buttons and their tooltips.
#include <afxtoolbar.h>
#include <afxtooltipmanager.h>
#include <afxvisualmanager.h>
#include <commctrl.h>

#include <cstring>

#include "bars_internal.h"

// Runs a toolbar pane from resource to command. LoadToolBar checks the resource and SetButtons
// turns its ids into button objects that the bar owns. AdjustLayout then gives the buttons their
// rectangles, which painting, hit testing and tooltips read, so a change of buttons needs a new
// layout. The mouse handlers share two indexes, the highlighted button and the one holding the
// capture, with -1 for none. A completed click goes to the button's OnClick first and is posted as
// WM_COMMAND if that declines. OnUpdateCmdUI brings the target's command state back into the
// button styles.
IMPLEMENT_DYNCREATE(CMFCToolBar, CPane)

BEGIN_MESSAGE_MAP(CMFCToolBar, CPane)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
  ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChanged)
  ON_MESSAGE(WM_SETFONT, OnSetFontMessage)
  ON_MESSAGE(WM_GETFONT, OnGetFontMessage)
END_MESSAGE_MAP()

CSize CMFCToolBar::s_sizeButton(23, 22);
CSize CMFCToolBar::s_sizeImage(16, 15);
CSize CMFCToolBar::s_sizeMenuButton(23, 22);
CSize CMFCToolBar::s_sizeMenuImage(16, 15);

namespace {

// What an update handler sets on a toolbar button.
class ToolBarButtonCmdUI : public CCmdUI {
 public:
  // One object serves a whole update pass: OnUpdateCmdUI moves m_nIndex and m_nID from button to
  // button, and the overrides look the button up by that index.
  explicit ToolBarButtonCmdUI(CMFCToolBar* bar) : bar_(bar) {}

  void Enable(BOOL bOn) override {
    // DoUpdate reads this flag to learn whether a handler has decided the enabled state; left
    // unset, its automatic disabling of commands without a handler could override that decision.
    m_bEnableChanged = TRUE;
    CMFCToolBarButton* button = bar_->GetButton(static_cast<int>(m_nIndex));
    if (button == nullptr) return;
    // Just the disabled bit is rebuilt, so that checked, pressed and the other style bits survive
    // the update.
    UINT style = button->m_nStyle & ~static_cast<UINT>(TBBS_DISABLED);
    if (!bOn) style |= TBBS_DISABLED;
    if (HWND hosted = button->GetHwnd()) {
      // The negations reduce both sides to 0 or 1, since a BOOL may hold another nonzero value,
      // and the hosted window is touched only when its state differs.
      if (!::IsWindowEnabled(hosted) != !bOn) ::EnableWindow(hosted, bOn);
    }
    bar_->SetButtonStyle(static_cast<int>(m_nIndex), style);
  }
  void SetCheck(int nCheck) override {
    CMFCToolBarButton* button = bar_->GetButton(static_cast<int>(m_nIndex));
    if (button == nullptr) return;
    // Both bits are cleared first because they exclude each other: going from 2 to 1 must not
    // leave the indeterminate bit behind. Values other than 1 and 2 mean unchecked.
    UINT style = button->m_nStyle & ~static_cast<UINT>(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (nCheck == 1) style |= TBBS_CHECKED;
    else if (nCheck == 2) style |= TBBS_INDETERMINATE;
    bar_->SetButtonStyle(static_cast<int>(m_nIndex), style);
  }
  void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
  void SetText(LPCTSTR lpszText) override {
    CMFCToolBarButton* button = bar_->GetButton(static_cast<int>(m_nIndex));
    // SetButtonText lays out the whole bar again, so text that is unchanged, or not shown because
    // m_bText is off, is dropped here rather than costing a layout on each idle pass.
    if (button == nullptr || lpszText == nullptr || !button->m_bText || button->m_strText == lpszText) return;
    bar_->SetButtonText(static_cast<int>(m_nIndex), lpszText);
  }

 private:
  CMFCToolBar* bar_;
};

}  // namespace

// The shared sizes are copied, so a later SetSizes does not change the locked sizes of a bar that
// already exists.
CMFCToolBar::CMFCToolBar() {
  m_sizeButtonLocked = s_sizeButton;
  m_sizeImageLocked = s_sizeImage;
}

CMFCToolBar::~CMFCToolBar() {
  // The window goes first, while the buttons can still take their windows down.
  if (m_hWnd != nullptr) DestroyWindow();
  CTooltipManager::DeleteToolTip(m_pToolTip);
  // m_Buttons holds plain owning pointers, so whatever takes a button out of it must also delete
  // the button.
  for (CMFCToolBarButton* b : m_Buttons) delete b;
  m_Buttons.clear();
}

BOOL CMFCToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(1, 1, 1, 1), nID);
}

BOOL CMFCToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
  if (pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr) return FALSE;
  // Stored before the window exists because FillBackground reads the transparent bit as soon as
  // the bar paints.
  m_dwCtrlStyle = dwCtrlStyle;
  SetBorders(&rcBorders);
  return CreatePaneWindow(0, nullptr, nullptr, dwStyle | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pParentWnd, nID);
}

int CMFCToolBar::OnCreate(LPCREATESTRUCT lpcs) {
  if (CPane::OnCreate(lpcs) == -1) return -1;
  // Buttons may be inserted before the bar has a window. InsertButtonObject tells them nothing
  // then, so they learn of their parent here.
  for (CMFCToolBarButton* b : m_Buttons) b->OnChangeParentWnd(this);
  return 0;
}

void CMFCToolBar::OnDestroy() {
  // The buttons are detached before the base class handles the message, while the bar's window
  // handle is still valid. They stay in m_Buttons and are attached again if the window is created
  // anew.
  for (CMFCToolBarButton* b : m_Buttons) b->OnChangeParentWnd(nullptr);
  CTooltipManager::DeleteToolTip(m_pToolTip);
  CPane::OnDestroy();
}

// Reads four header words (version, image width, image height, item count) followed by one word
// for each item, where 0 marks a separator. The data is checked before anything is changed, so a
// missing or malformed resource returns FALSE and leaves the bar as it was.
BOOL CMFCToolBar::LoadToolBar(UINT uiResID, UINT uiColdResID, UINT, BOOL bLocked, UINT uiDisabledResID, UINT,
                              UINT uiHotResID) {
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC res = ::FindResource(inst, MAKEINTRESOURCE(uiResID), RT_TOOLBAR);
  if (res == nullptr) return FALSE;
  const DWORD size = ::SizeofResource(inst, res);
  const BYTE* data = static_cast<const BYTE*>(::LockResource(::LoadResource(inst, res)));
  if (data == nullptr || size < 4 * sizeof(WORD)) return FALSE;
  WORD header[4];
  // Copied out rather than read through a WORD pointer, so the code does not depend on the
  // alignment of the resource data.
  std::memcpy(header, data, sizeof header);
  const WORD version = header[0], cx = header[1], cy = header[2], count = header[3];
  // The size test keeps the id loop inside the resource: 3 items need 8 + 3 * 2 = 14 bytes. The
  // count is widened to DWORD before it is multiplied.
  if (version != 1 || cx == 0 || cy == 0 || cx > 1024 || cy > 1024 ||
      size < sizeof header + static_cast<DWORD>(count) * sizeof(WORD))
    return FALSE;
  std::vector<UINT> ids(count);
  for (WORD i = 0; i < count; i++) {
    WORD id;
    std::memcpy(&id, data + sizeof header + i * sizeof(WORD), sizeof id);
    ids[i] = id;
  }
  m_bLocked = bLocked;
  // A button is 7 pixels larger than its image each way before scaling, so 16 x 15 images give 23
  // x 22 buttons.
  SetLockedSizes(CSize(cx + 7, cy + 7), CSize(cx, cy));
  m_Images.Load(uiResID);
  if (uiColdResID != 0) m_ColdImages.Load(uiColdResID);
  if (uiHotResID != 0) m_HotImages.Load(uiHotResID);
  if (uiDisabledResID != 0) m_DisabledImages.Load(uiDisabledResID);
  return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

// Sizes are taken as 96 dpi values unless bDontScale is set. The four image sets get the same
// size, so a button keeps its image size when ImagesFor switches between them.
void CMFCToolBar::SetLockedSizes(SIZE sizeButton, SIZE sizeImage, BOOL bDontScale) {
  m_sizeButtonLocked = bDontScale ? CSize(sizeButton) : ScaleToScreen(sizeButton);
  m_sizeImageLocked = bDontScale ? CSize(sizeImage) : ScaleToScreen(sizeImage);
  for (CMFCToolBarImages* images : {&m_Images, &m_ColdImages, &m_HotImages, &m_DisabledImages})
    images->SetImageSize(m_sizeImageLocked);
}

// Scales up but never down. MulDiv rounds to the nearest whole number: at 144 dpi, 16 x 15 becomes
// 24 x 23, the height being 22.5 before rounding.
CSize CMFCToolBar::ScaleToScreen(CSize size) {
  const int dpi = static_cast<int>(::GetDpiForSystem());
  if (dpi <= 96) return size;
  return CSize(::MulDiv(size.cx, dpi, 96), ::MulDiv(size.cy, dpi, 96));
}

// Changes the values shared by all toolbars; nothing here lays out or repaints the bars that
// exist.
void CMFCToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  s_sizeButton = sizeButton;
  s_sizeImage = sizeImage;
}

void CMFCToolBar::SetMenuSizes(SIZE sizeButton, SIZE sizeImage) {
  s_sizeMenuButton = sizeButton;
  s_sizeMenuImage = sizeImage;
}

// Removal comes before the array check, so a null array with a positive count still empties the
// bar when bRemoveExisting is set, and then returns FALSE. A null array with a count of 0 is a
// valid way to clear it.
BOOL CMFCToolBar::SetButtons(const UINT* lpIDArray, int nIDCount, BOOL bRemoveExisting) {
  if (bRemoveExisting) RemoveAllButtons();
  if (lpIDArray == nullptr && nIDCount > 0) return FALSE;
  int image = 0;
  for (int i = 0; i < nIDCount; i++) {
    if (lpIDArray[i] == 0) {
      InsertSeparator();
    } else {
      // Separators use up no image: the ids 10, 0, 11 give images 0 and 1 to the two buttons.
      // InsertButton stores a copy, so this local may go out of scope.
      CMFCToolBarButton button(lpIDArray[i], image++, nullptr, FALSE, m_bLocked);
      InsertButton(button);
    }
  }
  // Inserting does not place the buttons, so one layout is made after the last of them.
  AdjustLayout();
  return TRUE;
}

// The owner receives the commands, and it is looked up just while the bar has a window; callers
// must be ready for null.
CWnd* CMFCToolBar::GetCommandTarget() const { return m_hWnd != nullptr ? GetOwner() : nullptr; }

// ---- layout ----

CSize CMFCToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  // The bar's font has to be selected before the loop, because the buttons measure their text with
  // whatever font the device context holds.
  CClientDC dc(this);
  HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, m_hFont != nullptr ? m_hFont : afxbars::BarFont());
  const CSize sizeDefault = GetButtonSize();
  int along = 0, across = 0;
  for (CMFCToolBarButton* b : m_Buttons) {
    // Invisible buttons are asked too (they answer 0 x 0 and may hide what they host).
    const CSize s = b->OnCalculateSize(&dc, sizeDefault, bHorz);
    if (!b->IsVisible()) continue;
    // Lengths add up along the bar and the largest cross size wins. Three 23 x 22 buttons and one
    // separator 8 wide give 77 by 22 on a horizontal bar, before borders and gripper.
    along += bHorz ? s.cx : s.cy;
    const int cross = bHorz ? s.cy : s.cx;
    if (cross > across) across = cross;
  }
  ::SelectObject(dc.m_hDC, oldFont);
  // A bar with no visible button still keeps the thickness of one default button.
  if (across == 0) across = bHorz ? sizeDefault.cy : sizeDefault.cx;
  const int gripper = GetGripperSize();
  if (bHorz) {
    const int cx = bStretch ? 32767 : along + m_cxLeftBorder + m_cxRightBorder + gripper;
    return CSize(cx, across + m_cyTopBorder + m_cyBottomBorder);
  }
  const int cy = bStretch ? 32767 : along + m_cyTopBorder + m_cyBottomBorder + gripper;
  return CSize(across + m_cxLeftBorder + m_cxRightBorder, cy);
}

// Places the buttons one after another from the start of the inside rectangle. It works from the
// current client size, so OnSize calls it again, and without a window it does nothing.
void CMFCToolBar::AdjustLayout() {
  if (m_hWnd == nullptr) return;
  // Kept for painting, so that separators, gripper and buttons are drawn in the direction they
  // were laid out in.
  m_bHorzLayout = IsHorizontal();
  CRect inside;
  GetClientRect(&inside);
  CalcInsideRect(inside, m_bHorzLayout);
  CClientDC dc(this);
  HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, m_hFont != nullptr ? m_hFont : afxbars::BarFont());
  const CSize sizeDefault = GetButtonSize();
  int pos = m_bHorzLayout ? inside.left : inside.top;
  for (CMFCToolBarButton* b : m_Buttons) {
    const CSize s = b->OnCalculateSize(&dc, sizeDefault, m_bHorzLayout);
    if (!b->IsVisible()) {
      // The empty rectangle keeps the button out of tooltips and repaints until it is visible
      // again.
      b->m_rect.SetRectEmpty();
      continue;
    }
    const CRect old = b->m_rect;
    if (m_bHorzLayout) b->m_rect.SetRect(pos, inside.top, pos + s.cx, inside.top + s.cy);
    else b->m_rect.SetRect(inside.left, pos, inside.left + s.cx, pos + s.cy);
    // The position advances past a button that does not fit as well, so the buttons after it do
    // not slide into the gap.
    pos += m_bHorzLayout ? s.cx : s.cy;
    // A button that does not fit is left out until the bar grows.
    const bool hidden = m_bHorzLayout ? (b->m_rect.right > inside.right && inside.right > inside.left)
                                      : (b->m_rect.bottom > inside.bottom && inside.bottom > inside.top);
    // With 100 pixels inside and buttons 23 wide, the fourth ends at 92 and stays while the fifth
    // would end at 115 and is hidden. An inside rectangle without extent hides nothing. OnShow is
    // called on a change only.
    if (hidden != static_cast<bool>(b->m_bHidden)) {
      b->m_bHidden = hidden;
      b->OnShow(!hidden);
    }
    if (old != b->m_rect && !hidden) b->OnMove();
  }
  ::SelectObject(dc.m_hDC, oldFont);
  // Comes after the loop because the tools are built from the new rectangles and hidden flags.
  UpdateTooltips();
  Invalidate();
}

void CMFCToolBar::OnSize(UINT nType, int cx, int cy) {
  CPane::OnSize(nType, cx, cy);
  AdjustLayout();
}

// ---- tooltips ----

HWND CMFCToolBar::GetToolTipHwnd() const { return m_pToolTip != nullptr ? m_pToolTip->GetSafeHwnd() : nullptr; }

// Rebuilds the tip's tools from the current layout. Must follow any change of rectangles, since a
// tool keeps the rectangle it was added with.
void CMFCToolBar::UpdateTooltips() {
  if (m_hWnd == nullptr) return;
  if (!(m_dwStyle & CBRS_TOOLTIPS)) {
    CTooltipManager::DeleteToolTip(m_pToolTip);
    return;
  }
  // The application's tooltip manager picks the class and look of a toolbar's tip.
  if (m_pToolTip == nullptr && !CTooltipManager::CreateToolTip(m_pToolTip, this, AFX_TOOLTIP_TYPE_TOOLBAR)) return;
  const HWND tipHwnd = m_pToolTip->GetSafeHwnd();
  // Tools are numbered by button index + 1; all are made again.
  const int existing = static_cast<int>(::SendMessage(tipHwnd, TTM_GETTOOLCOUNT, 0, 0));
  // Counting down keeps the remaining indexes valid while tools are deleted.
  for (int i = existing; i > 0; i--) {
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // The enumeration fills in the window and id by which the delete message finds the tool.
    if (!::SendMessage(tipHwnd, TTM_ENUMTOOLSA, static_cast<WPARAM>(i - 1), reinterpret_cast<LPARAM>(&ti))) continue;
    ::SendMessage(tipHwnd, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  for (int i = 0; i < GetCount(); i++) {
    CMFCToolBarButton* b = m_Buttons[static_cast<size_t>(i)];
    // Buttons that cannot be pointed at get no tool; the numbering still follows the button index,
    // so ids may have gaps.
    if (!b->IsVisible() || b->IsHidden() || (b->m_nStyle & TBBS_SEPARATOR) || b->m_rect.IsRectEmpty()) continue;
    CString tip;
    if (!b->OnUpdateToolTip(this, i, tip)) continue;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = static_cast<UINT_PTR>(i + 1);
    ti.rect = b->m_rect;
    ti.lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(tip));
    ::SendMessage(tipHwnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

LRESULT CMFCToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND tipHwnd = GetToolTipHwnd();
  // The tools are added without the subclassing flag, so the tip sees the mouse only through these
  // relayed messages. WM_MOUSELEAVE lies outside the WM_MOUSEFIRST to WM_MOUSELAST range and needs
  // its own test.
  if (tipHwnd != nullptr && ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE)) {
    MSG msg{};
    msg.hwnd = m_hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    ::SendMessage(tipHwnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  return CPane::WindowProc(message, wParam, lParam);
}

// ---- drawing ----

BOOL CMFCToolBar::OnEraseBkgnd(CDC*) { return TRUE; }

// OnEraseBkgnd reports the background as done without drawing, so DoPaint has to fill it itself.
void CMFCToolBar::OnPaint() {
  CPaintDC dc(this);
  DoPaint(&dc);
}

void CMFCToolBar::FillBackground(CDC* pDC, const CRect& rect) {
  CWnd* parent = GetParent();
  if ((m_dwCtrlStyle & TBSTYLE_TRANSPARENT) && parent != nullptr) {
    // The parent's background, as if the bar were not there.
    CRect mine;
    GetWindowRect(&mine);
    parent->ScreenToClient(&mine);
    // The origin is shifted so that the parent's coordinates fit the bar's surface: for a bar at
    // (10, 5) in the parent, the parent's point (10, 5) lands on (0, 0). The old origin is put
    // back afterwards, as the buttons are drawn in bar coordinates.
    POINT old;
    ::OffsetViewportOrgEx(pDC->m_hDC, -mine.left, -mine.top, &old);
    parent->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(pDC->m_hDC), 0);
    ::SetViewportOrgEx(pDC->m_hDC, old.x, old.y, nullptr);
    return;
  }
  afxbars::FillBarBackground(pDC, this, rect);
}

// Paints from back to front: background, border lines, gripper, then the buttons in the rectangles
// the last layout gave them.
void CMFCToolBar::DoPaint(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  FillBackground(pDC, client);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  if (m_dwStyle & CBRS_BORDER_TOP) pDC->FillSolidRect(client.left, client.top, client.Width(), 1, shadow);
  if (m_dwStyle & CBRS_BORDER_BOTTOM) pDC->FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, shadow);
  if (m_dwStyle & CBRS_BORDER_LEFT) pDC->FillSolidRect(client.left, client.top, 1, client.Height(), shadow);
  if (m_dwStyle & CBRS_BORDER_RIGHT) pDC->FillSolidRect(client.right - 1, client.top, 1, client.Height(), shadow);
  if (m_dwStyle & CBRS_GRIPPER) {
    CRect inside = client;
    CalcInsideRect(inside, m_bHorzLayout);
    // CalcInsideRect has already left room for the gripper, so its strip lies just before the
    // inside rectangle, to the left on a horizontal bar and above on a vertical one.
    CRect gripper = inside;
    if (m_bHorzLayout) gripper.SetRect(inside.left - GetGripperSize(), inside.top, inside.left, inside.bottom);
    else gripper.SetRect(inside.left, inside.top - GetGripperSize(), inside.right, inside.top);
    CMFCVisualManager::GetInstance()->OnDrawBarGripper(pDC, gripper, m_bHorzLayout, this);
  }
  HGDIOBJ oldFont = ::SelectObject(pDC->m_hDC, m_hFont != nullptr ? m_hFont : afxbars::BarFont());
  for (int i = 0; i < GetCount(); i++) {
    CMFCToolBarButton* b = m_Buttons[static_cast<size_t>(i)];
    if (!b->IsVisible() || b->IsHidden() || b->m_rect.IsRectEmpty()) continue;
    if (b->m_nStyle & TBBS_SEPARATOR) DrawSeparator(pDC, b->m_rect, m_bHorzLayout);
    else DrawButton(pDC, b, i, i == m_iHighlighted);
  }
  ::SelectObject(pDC->m_hDC, oldFont);
}

// Picks the most specific set that is loaded and falls back to the normal images. The cold set is
// for buttons that are not highlighted.
CMFCToolBarImages* CMFCToolBar::ImagesFor(const CMFCToolBarButton*, BOOL bHighlighted, BOOL bDisabled) {
  if (bDisabled && m_DisabledImages.IsValid()) return &m_DisabledImages;
  if (bHighlighted && m_HotImages.IsValid()) return &m_HotImages;
  if (!bHighlighted && m_ColdImages.IsValid()) return &m_ColdImages;
  return &m_Images;
}

void CMFCToolBar::DrawButton(CDC* pDC, CMFCToolBarButton* pButton, int, BOOL bHighlighted) {
  const BOOL disabled = (pButton->m_nStyle & TBBS_DISABLED) != 0;
  // A disabled button never gets the hot images. If the disabled set was chosen, the last argument
  // of OnDraw is FALSE, so those images are not greyed a second time.
  CMFCToolBarImages* images = ImagesFor(pButton, bHighlighted && !disabled, disabled);
  pButton->OnDraw(pDC, pButton->m_rect, images, m_bHorzLayout, FALSE, bHighlighted, TRUE,
                  images != &m_DisabledImages);
}

void CMFCToolBar::DrawSeparator(CDC* pDC, const CRect& rect, BOOL bHorz) {
  CMFCVisualManager::GetInstance()->OnDrawSeparator(pDC, this, rect, bHorz);
}

// ---- mouse ----

void CMFCToolBar::SetHighlighted(int iButton) {
  // Returning early on an unchanged index avoids a repaint and a status message on each mouse
  // move.
  if (iButton == m_iHighlighted) return;
  InvalidateButton(m_iHighlighted);
  m_iHighlighted = iButton;
  InvalidateButton(m_iHighlighted);
  if (m_dwStyle & CBRS_FLYBY) {
    // The status line shows the prompt of the button under the mouse.
    CMFCToolBarButton* b = GetButton(iButton);
    CFrameWnd* frame = GetTopLevelFrame();
    if (frame != nullptr)
      frame->SendMessage(WM_SETMESSAGESTRING, b != nullptr && !(b->m_nStyle & TBBS_SEPARATOR) ? b->m_nID : 0xE001, 0);
  }
}

void CMFCToolBar::OnMouseMove(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  // While the mouse is captured, moves also arrive from outside the client area; they count as
  // hitting nothing.
  const int hit = client.PtInRect(point) ? HitTest(point) : -1;
  if (m_iButtonCapture >= 0) {
    CMFCToolBarButton* b = GetButton(m_iButtonCapture);
    if (b == nullptr) return;
    // During a capture the pressed look follows the mouse: it goes when the mouse leaves the
    // button and returns when it comes back. The highlight is left alone meanwhile.
    UINT style = b->m_nStyle & ~static_cast<UINT>(TBBS_PRESSED);
    if (hit == m_iButtonCapture) style |= TBBS_PRESSED;
    if (style != b->m_nStyle) {
      b->m_nStyle = style;
      InvalidateButton(m_iButtonCapture);
    }
    return;
  }
  CMFCToolBarButton* b = GetButton(hit);
  const int hot = b != nullptr && !(b->m_nStyle & TBBS_SEPARATOR) ? hit : -1;
  if (hot >= 0) {
    // The hot button is cleared on WM_MOUSELEAVE (asked again on each move: a leave during a
    // button's capture ended the last request).
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, m_hWnd, HOVER_DEFAULT};
    ::TrackMouseEvent(&leave);
  }
  SetHighlighted(hot);
}

void CMFCToolBar::OnLButtonDown(UINT, CPoint point) {
  const int hit = HitTest(point);
  CMFCToolBarButton* b = GetButton(hit);
  // A button that hosts a window is left out here, as are separators and disabled buttons.
  if (b == nullptr || (b->m_nStyle & (TBBS_SEPARATOR | TBBS_DISABLED)) || b->GetHwnd() != nullptr) return;
  if (auto* menuButton = dynamic_cast<CMFCToolBarMenuButton*>(b)) {
    // Menus open on the press and take no capture. The flag tells OnClick that the arrow was
    // meant; a press on the rest of the button goes on as an ordinary click.
    if (menuButton->IsMenuOnly() || menuButton->GetArrowRect().PtInRect(point)) {
      menuButton->SetClickedOnMenu(TRUE);
      SetHighlighted(-1);
      menuButton->OnClick(this, FALSE);
      return;
    }
  }
  m_iButtonCapture = hit;
  b->m_nStyle |= TBBS_PRESSED;
  InvalidateButton(hit);
  // The capture makes sure the release reaches the bar even when the mouse is outside it.
  SetCapture();
}

void CMFCToolBar::OnLButtonUp(UINT, CPoint point) {
  const int index = m_iButtonCapture;
  if (index < 0) return;
  // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED at
  // once; with the index still set, that handler would remove the pressed bit before it is read
  // below.
  m_iButtonCapture = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  CMFCToolBarButton* b = GetButton(index);
  if (b == nullptr) return;
  const bool pressed = (b->m_nStyle & TBBS_PRESSED) != 0;
  b->m_nStyle &= ~static_cast<UINT>(TBBS_PRESSED);
  InvalidateButton(index);
  // Letting go elsewhere cancels the click, before any check state changes.
  if (!pressed || HitTest(point) != index) return;
  if (b->m_nStyle & TBBS_CHECKBOX) {
    // TBBS_CHECKGROUP consists of more than one bit, so the whole mask is compared. A group button
    // stays checked when clicked again, while a plain check box toggles.
    if ((b->m_nStyle & TBBS_CHECKGROUP) == TBBS_CHECKGROUP) {
      for (CMFCToolBarButton* other : m_Buttons)
        if (other != b && (other->m_nStyle & TBBS_CHECKGROUP) == TBBS_CHECKGROUP) other->m_nStyle &= ~TBBS_CHECKED;
      b->m_nStyle |= TBBS_CHECKED;
    } else {
      b->m_nStyle ^= TBBS_CHECKED;
    }
    Invalidate();
  }
  // OnClick returning TRUE means the button has dealt with the click, as a menu button does after
  // opening its menu; otherwise the command is sent.
  if (!b->OnClick(this, FALSE)) OnSendCommand(b);
}

// Ids 0 and -1 stand for no command and are refused, as is a bar without a target.
BOOL CMFCToolBar::OnSendCommand(const CMFCToolBarButton* pButton) {
  if (pButton == nullptr || pButton->m_nID == 0 || pButton->m_nID == static_cast<UINT>(-1)) return FALSE;
  CWnd* target = GetCommandTarget();
  if (target == nullptr) return FALSE;
  // Like a menu command: the receiver checks the update handler before it acts.
  target->PostMessage(WM_COMMAND, pButton->m_nID, 0);
  return TRUE;
}

LRESULT CMFCToolBar::OnMouseLeave(WPARAM, LPARAM) {
  // A pressed button keeps its highlight when the mouse leaves, since the click is still under
  // way.
  if (m_iButtonCapture < 0) SetHighlighted(-1);
  return 0;
}

LRESULT CMFCToolBar::OnCaptureChanged(WPARAM, LPARAM) {
  // Losing the capture to another window ends the click without a command. After a normal release
  // the index is already -1, so no button is found and nothing happens.
  if (CMFCToolBarButton* b = GetButton(m_iButtonCapture)) {
    b->m_nStyle &= ~static_cast<UINT>(TBBS_PRESSED);
    InvalidateButton(m_iButtonCapture);
  }
  m_iButtonCapture = -1;
  return 0;
}

LRESULT CMFCToolBar::OnSetFontMessage(WPARAM wParam, LPARAM lParam) {
  // Just the handle is stored and nothing here deletes it, so the font must stay valid while the
  // bar uses it.
  m_hFont = reinterpret_cast<HFONT>(wParam);
  AdjustLayout();
  // AdjustLayout has marked the bar for repainting; a nonzero lParam asks for that paint now.
  if (lParam) UpdateWindow();
  return 0;
}

LRESULT CMFCToolBar::OnGetFontMessage(WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(m_hFont != nullptr ? m_hFont : afxbars::BarFont());
}

// ---- commands ----

void CMFCToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  if (pTarget == nullptr) return;
  ToolBarButtonCmdUI state(this);
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); i++) {
    CMFCToolBarButton* b = m_Buttons[static_cast<size_t>(i)];
    // Separators and buttons without a command id have no handler to ask.
    if ((b->m_nStyle & TBBS_SEPARATOR) || b->m_nID == 0 || b->m_nID == static_cast<UINT>(-1)) continue;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = b->m_nID;
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}
