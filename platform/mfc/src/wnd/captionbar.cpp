// The feature-pack caption bar: image, text and a command button in a strip of the frame.
#include <afxcaptionbar.h>
#include <afxvisualmanager.h>

#include <algorithm>

#include "bars_internal.h"

// Shows an image, a text, a command button and, in message-bar mode, a close cross in one strip.
// The content setters store their values and call AdjustLayout, which computes one rectangle for
// each part; painting and mouse handling then rely on those rectangles, and an empty one means the
// part is neither drawn nor clickable. Content may be set before the window exists, since OnSize
// runs the layout again later. Releasing the mouse over the pressed button posts its command to
// the owner, and over the cross hides the pane.
IMPLEMENT_DYNCREATE(CMFCCaptionBar, CPane)

BEGIN_MESSAGE_MAP(CMFCCaptionBar, CPane)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {

constexpr int kCaptionCloseSize = 16;
// Used both to widen the button in AdjustLayout and to place the arrow in OnDrawButton, so the two
// stay in step.
constexpr int kCaptionArrowWidth = 10;

// The caller must have selected the bar's font into dc: DT_CALCRECT measures with the current font
// and draws nothing.
int CaptionTextWidth(HDC dc, const CString& text) {
  if (text.IsEmpty()) return 0;
  CRect r(0, 0, 0, 0);
  ::DrawText(dc, text, text.GetLength(), &r, DT_SINGLELINE | DT_CALCRECT);
  return r.Width();
}

}  // namespace

CMFCCaptionBar::CMFCCaptionBar() {
  // The layout here uses m_nBorderSize and m_nMargin instead of the borders of CPane.
  m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
}

CMFCCaptionBar::~CMFCCaptionBar() {
  // The icon is the bar's own copy, made in SetIcon.
  if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
}

BOOL CMFCCaptionBar::Create(DWORD dwStyle, CWnd* pParentWnd, UINT uID, int nHeight, BOOL bIsMessageBarMode) {
  if (pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr) return FALSE;
  // Stored before the window is created, because creation can already send WM_SIZE and
  // AdjustLayout reads the mode. A height of zero or less makes CalcFixedLayout work it out from
  // the font and image.
  m_nDefaultHeight = nHeight;
  m_bIsMessageBarMode = bIsMessageBarMode;
  if ((dwStyle & CBRS_ALIGN_ANY) == 0) dwStyle |= CBRS_TOP;
  return CreatePaneWindow(0, nullptr, nullptr, dwStyle | WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pParentWnd,
                          uID);
}

HFONT CMFCCaptionBar::BarFont() const { return afxbars::BarFont(); }

void CMFCCaptionBar::SetText(const CString& strText, BarElementAlignment textAlignment) {
  m_strText = strText;
  m_textAlignment = textAlignment;
  AdjustLayout();
}

void CMFCCaptionBar::SetButton(LPCTSTR lpszLabel, UINT uiCmdUI, BarElementAlignment btnAlignment,
                               BOOL bHasDropDownArrow) {
  // An empty label means no button at all, as AdjustLayout then gives it no width. A label with
  // command 0 is drawn but cannot be pressed.
  m_strBtnText = lpszLabel != nullptr ? lpszLabel : "";
  m_uiBtnID = uiCmdUI;
  m_btnAlignment = btnAlignment;
  m_bBtnHasDropDownArrow = bHasDropDownArrow;
  AdjustLayout();
}

void CMFCCaptionBar::RemoveButton() {
  m_strBtnText.Empty();
  m_uiBtnID = 0;
  AdjustLayout();
}

void CMFCCaptionBar::EnableButton(BOOL bEnable) {
  m_bBtnEnabled = bEnable;
  // The button keeps its size when enabled or disabled, so a repaint of its rectangle is enough.
  if (m_hWnd != nullptr && !m_rectButton.IsRectEmpty()) InvalidateRect(m_rectButton);
}

void CMFCCaptionBar::SetButtonToolTip(LPCTSTR lpszToolTip, LPCTSTR) {
  m_strButtonToolTip = lpszToolTip != nullptr ? lpszToolTip : "";
}

void CMFCCaptionBar::SetIcon(HICON hIcon, BarElementAlignment iconAlignment) {
  // Icon and bitmap exclude each other, so setting either one drops both old images first. A null
  // icon just removes the image.
  if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  m_pBitmap.reset();
  m_sizeImage = CSize(0, 0);
  if (hIcon != nullptr) {
    // Copied so that the caller keeps ownership of the handle passed in.
    m_hIcon = ::CopyIcon(hIcon);
    ICONINFO info{};
    BITMAP bm{};
    if (::GetIconInfo(hIcon, &info)) {
      // A monochrome icon has no colour bitmap, and its mask holds two images stacked, hence the
      // halved height below: a 32 by 64 mask means a 32 by 32 icon.
      HBITMAP sized = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
      if (sized != nullptr && ::GetObject(sized, sizeof bm, &bm))
        m_sizeImage = CSize(bm.bmWidth, info.hbmColor != nullptr ? bm.bmHeight : bm.bmHeight / 2);
      // GetIconInfo creates these bitmaps for the caller, so they would leak if not deleted.
      if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
      if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
    }
  }
  m_imageAlignment = iconAlignment;
  AdjustLayout();
}

void CMFCCaptionBar::SetBitmap(HBITMAP hBitmap, COLORREF clrTransparent, BOOL bStretch,
                               BarElementAlignment bmpAlignment) {
  if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  m_pBitmap.reset();
  m_sizeImage = CSize(0, 0);
  BITMAP bm{};
  // A null or unreadable bitmap leaves the size at zero, and the layout then reserves no room for
  // an image.
  if (hBitmap != nullptr && ::GetObject(hBitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
    auto images = std::make_unique<CMFCToolBarImages>();
    images->SetImageSize(CSize(bm.bmWidth, bm.bmHeight));
    images->SetTransparentColor(clrTransparent);
    // Picture and size are set together only after the image was added, so the layout never
    // reserves room for a missing picture.
    if (images->AddImage(hBitmap) >= 0) {
      m_pBitmap = std::move(images);
      m_sizeImage = CSize(bm.bmWidth, bm.bmHeight);
    }
  }
  m_bStretchImage = bStretch;
  m_imageAlignment = bmpAlignment;
  AdjustLayout();
}

CSize CMFCCaptionBar::CalcFixedLayout(BOOL, BOOL bHorz) {
  int height = m_nDefaultHeight;
  // For a font 16 high and an image 32 high the height is max(16 + 8, 32) = 32, plus the margin
  // and border on both sides: with 4 and 1 that makes 42.
  if (height <= 0) {
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ oldFont = ::SelectObject(dc, BarFont());
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    height = tm.tmHeight + 8;  // the button's text with its frame
    if (m_sizeImage.cy > height) height = m_sizeImage.cy;
    height += 2 * (m_nMargin + m_nBorderSize);
  }
  return bHorz ? CSize(32767, height) : CSize(height, 32767);
}

void CMFCCaptionBar::AdjustLayout() {
  // Cleared first, so that a part skipped below, or a bar without a window, keeps no old rectangle
  // that could be painted or clicked.
  m_rectButton.SetRectEmpty();
  m_rectText.SetRectEmpty();
  m_rectImage.SetRectEmpty();
  m_rectClose.SetRectEmpty();
  if (m_hWnd == nullptr) return;
  CRect inside;
  GetClientRect(&inside);
  inside.DeflateRect(m_nBorderSize + m_nMargin, m_nBorderSize);
  const int midY = inside.top + inside.Height() / 2;
  // The free span between left and right shrinks as parts claim their room: close box, image,
  // right-hand button, then text and a button that follows it. Changing this order changes which
  // part gives way in a narrow bar.
  int left = inside.left, right = inside.right;
  if (m_bIsMessageBarMode) {
    m_rectClose.SetRect(right - kCaptionCloseSize, midY - kCaptionCloseSize / 2, right, midY + kCaptionCloseSize / 2);
    right = m_rectClose.left - m_nMargin;
  }
  if (m_sizeImage.cx > 0) {
    // Stretching fits the image to the inner height and keeps its proportions: 32 by 16 in a
    // height of 24 becomes 48 by 24. The max avoids a division by zero.
    const CSize sz = m_bStretchImage ? CSize(m_sizeImage.cx * inside.Height() / std::max(1, int(m_sizeImage.cy)),
                                             inside.Height())
                                     : m_sizeImage;
    if (m_imageAlignment == ALIGN_RIGHT) {
      // The bottom is the top plus the full height, which keeps odd sizes whole: height 15 around
      // 20 runs from 13 to 28, while 20 + 15 / 2 would lose a row.
      m_rectImage.SetRect(right - sz.cx, midY - sz.cy / 2, right, midY - sz.cy / 2 + sz.cy);
      right = m_rectImage.left - m_nMargin;
    } else {
      m_rectImage.SetRect(left, midY - sz.cy / 2, left + sz.cx, midY - sz.cy / 2 + sz.cy);
      left = m_rectImage.right + m_nMargin;
    }
  }
  HDC dc = ::GetDC(m_hWnd);
  // Measured with the font that OnPaint selects; another font would give wrong widths.
  HGDIOBJ oldFont = ::SelectObject(dc, BarFont());
  const int textWidth = CaptionTextWidth(dc, m_strText);
  // The 16 is room around the label, so a label 50 wide with an arrow takes 50 + 16 + 10 = 76.
  const int buttonWidth = m_strBtnText.IsEmpty() ? 0
                                                 : CaptionTextWidth(dc, m_strBtnText) + 16 +
                                                       (m_bBtnHasDropDownArrow ? kCaptionArrowWidth : 0);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  if (buttonWidth > 0 && m_btnAlignment == ALIGN_RIGHT) {
    m_rectButton.SetRect(right - buttonWidth, inside.top, right, inside.bottom);
    right = m_rectButton.left - m_nMargin;
  }
  // The text gets its own width or whatever is left; when cut short, OnDrawText ends it with an
  // ellipsis.
  m_rectText.SetRect(left, inside.top, std::min(right, left + textWidth), inside.bottom);
  // Any alignment other than right puts the button directly after the text, or at the left end
  // when there is no text.
  if (buttonWidth > 0 && m_btnAlignment != ALIGN_RIGHT) {
    const int x = m_strText.IsEmpty() ? left : m_rectText.right + m_nMargin;
    m_rectButton.SetRect(x, inside.top, std::min(right, x + buttonWidth), inside.bottom);
  }
  Invalidate();
}

void CMFCCaptionBar::OnSize(UINT nType, int cx, int cy) {
  CPane::OnSize(nType, cx, cy);
  AdjustLayout();
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
BOOL CMFCCaptionBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CMFCCaptionBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The background covers the whole client area and has to come before the parts drawn over it.
  OnDrawBackground(&dc, client);
  OnDrawBorder(&dc, client);
  HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, BarFont());
  if (!m_rectImage.IsRectEmpty()) OnDrawImage(&dc, m_rectImage);
  if (!m_rectText.IsRectEmpty()) OnDrawText(&dc, m_rectText, m_strText);
  if (!m_rectButton.IsRectEmpty()) OnDrawButton(&dc, m_rectButton, m_strBtnText, m_bBtnEnabled);
  if (!m_rectClose.IsRectEmpty()) {
    // A cross.
    const COLORREF colour = CMFCVisualManager::GetInstance()->GetCaptionBarTextColor(this);
    CRect r = m_rectClose;
    r.DeflateRect(4, 4);
    // Draws both diagonals pixel by pixel: the 16-pixel box less 4 on each side gives 8 steps.
    for (int i = 0; i < r.Width(); i++) {
      dc.FillSolidRect(r.left + i, r.top + i, 1, 1, colour);
      dc.FillSolidRect(r.right - 1 - i, r.top + i, 1, 1, colour);
    }
  }
  ::SelectObject(dc.m_hDC, oldFont);
}

void CMFCCaptionBar::OnDrawBackground(CDC* pDC, CRect rect) {
  CMFCVisualManager::GetInstance()->OnFillBarBackground(pDC, this, rect, rect);
}

void CMFCCaptionBar::OnDrawBorder(CDC* pDC, CRect rect) {
  if (m_nBorderSize <= 0) return;
  CMFCVisualManager::GetInstance()->OnDrawCaptionBarBorder(pDC, this, rect, static_cast<COLORREF>(-1), m_bFlatBorder);
}

// DT_NOPREFIX shows an ampersand in the text as it is, while the button's label is drawn without
// that flag and treats it as a mnemonic mark.
void CMFCCaptionBar::OnDrawText(CDC* pDC, CRect rect, const CString& strText) {
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(CMFCVisualManager::GetInstance()->GetCaptionBarTextColor(this));
  ::DrawText(pDC->m_hDC, strText, strText.GetLength(), &rect,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                 (m_textAlignment == ALIGN_CENTER ? DT_CENTER : m_textAlignment == ALIGN_RIGHT ? DT_RIGHT : DT_LEFT));
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
}

void CMFCCaptionBar::OnDrawImage(CDC* pDC, CRect rect) {
  if (m_hIcon != nullptr)
    ::DrawIconEx(pDC->m_hDC, rect.left, rect.top, m_hIcon, rect.Width(), rect.Height(), 0, nullptr, DI_NORMAL);
  else if (m_pBitmap != nullptr)
    m_pBitmap->Draw(pDC, rect.left, rect.top, 0);
}

void CMFCCaptionBar::OnDrawButton(CDC* pDC, CRect rect, const CString& strButton, BOOL bEnabled) {
  CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
  // There is no regular look: the button is framed as highlighted at rest, and being disabled
  // changes only the colour of its label and arrow.
  const auto state = m_bBtnPressed ? CMFCVisualManager::ButtonsIsPressed : CMFCVisualManager::ButtonsIsHighlighted;
  manager->OnFillButtonInterior(pDC, nullptr, rect, state);
  manager->OnDrawButtonBorder(pDC, nullptr, rect, state);
  CRect text = rect;
  if (m_bBtnHasDropDownArrow) {
    CRect arrow(rect.right - kCaptionArrowWidth - 2, rect.top, rect.right - 2, rect.bottom);
    afxbars::DrawDropArrow(pDC, arrow, bEnabled ? manager->GetCaptionBarTextColor(this)
                                                : manager->GetToolbarDisabledTextColor());
    // Keeps the centred label clear of the arrow.
    text.right = arrow.left;
  }
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(bEnabled ? manager->GetCaptionBarTextColor(this)
                                                        : manager->GetToolbarDisabledTextColor());
  ::DrawText(pDC->m_hDC, strButton, strButton.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
}

void CMFCCaptionBar::OnLButtonDown(UINT, CPoint point) {
  // A disabled button, or one without a command, does not react to the press.
  if (m_rectButton.PtInRect(point) && m_bBtnEnabled && m_uiBtnID != 0) {
    m_bBtnPressed = TRUE;
    InvalidateRect(m_rectButton);
    // Capture makes sure that a release outside the bar still reaches OnLButtonUp, which clears
    // the pressed state.
    SetCapture();
  } else if (m_rectClose.PtInRect(point)) {
    m_bClosePressed = TRUE;
    SetCapture();
  }
}

void CMFCCaptionBar::OnLButtonUp(UINT, CPoint point) {
  // The flags are copied and cleared before the calls below, so messages caused by releasing the
  // capture or hiding the pane find no press in progress.
  const BOOL button = m_bBtnPressed, close = m_bClosePressed;
  m_bBtnPressed = m_bClosePressed = FALSE;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (button) {
    InvalidateRect(m_rectButton);
    // Dragging off the button before letting go cancels the click.
    if (m_rectButton.PtInRect(point)) {
      CWnd* target = GetOwner();
      // Posted rather than sent, so the command runs after this handler has returned and may
      // change or destroy the bar.
      if (target != nullptr) target->PostMessage(WM_COMMAND, m_uiBtnID, 0);
    }
  } else if (close && m_rectClose.PtInRect(point)) {
    // With bDelay FALSE the frame is laid out at once and takes back the bar's room.
    ShowPane(FALSE, FALSE, FALSE);
  }
}
