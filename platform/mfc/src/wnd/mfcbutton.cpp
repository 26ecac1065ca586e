// The feature-pack push button.
#include <afxbutton.h>
#include <afxtooltipmanager.h>
#include <afxvisualmanager.h>

#include <algorithm>

namespace {

// Checks whether the mouse has left a lit button.
constexpr UINT_PTR kMfcButtonHoverTimer = 0xE0F1;
// In milliseconds: the light goes out about a tenth of a second after the mouse has left.
constexpr UINT kMfcButtonHoverPeriod = 100;
// Room between the image and the text, and inside the border.
constexpr int kMfcButtonGap = 4;
// OnDrawBorder shrinks the content area by this much on each side and SizeToContent adds it back,
// so both must use the same value.
constexpr int kMfcButtonBorder = 3;

// A null or unreadable bitmap counts as 0 by 0, which the layout code treats as no image. The
// height is made positive because a bitmap's sign may only tell its row order.
CSize MfcButtonBitmapSize(HBITMAP hBitmap) {
  BITMAP bm{};
  if (hBitmap == nullptr || ::GetObject(hBitmap, sizeof bm, &bm) == 0) return CSize(0, 0);
  return CSize(bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight);
}

void MfcButtonDrawBitmap(HDC hdc, HBITMAP hBitmap, int x, int y, CSize size) {
  BITMAP bm{};
  if (::GetObject(hBitmap, sizeof bm, &bm) == 0) return;
  HDC mem = ::CreateCompatibleDC(hdc);
  HGDIOBJ old = ::SelectObject(mem, hBitmap);
  // Pictures with 32 bits a pixel are blended by their own alpha, which AlphaBlend expects to be
  // premultiplied into the colours. Others are copied as opaque rectangles. Nothing is scaled,
  // since source and target have the same size.
  if (bm.bmBitsPixel == 32) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hdc, x, y, size.cx, size.cy, mem, 0, 0, size.cx, size.cy, blend);
  } else {
    ::BitBlt(hdc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

}  // namespace

IMPLEMENT_DYNCREATE(CMFCButton, CButton)

BEGIN_MESSAGE_MAP(CMFCButton, CButton)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMFCButton::CMFCButton() = default;

CMFCButton::~CMFCButton() {
  CTooltipManager::DeleteToolTip(m_pToolTip);
  ClearImages();
}

void CMFCButton::ClearImages() {
  // The handles are deleted only when the button owns them, but they are forgotten in either case.
  if (m_bAutoDestroyImage) {
    for (HBITMAP h : {m_hBitmap, m_hBitmapHot, m_hBitmapDisabled})
      if (h != nullptr) ::DeleteObject(h);
  }
  m_hBitmap = m_hBitmapHot = m_hBitmapDisabled = nullptr;
  m_sizeImage = CSize(0, 0);
}

void CMFCButton::SetImage(UINT uiBmpResId, UINT uiBmpHotResId, UINT uiBmpDsblResId) {
  auto load = [](UINT id) -> HBITMAP {
    if (id == 0) return nullptr;
    HBITMAP bitmap =
        static_cast<HBITMAP>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, 0));
    // The resource's pictures are made for a 96-dpi screen: they grow with the screen's DPI.
    const int dpi = static_cast<int>(::GetDpiForSystem());
    BITMAP info{};
    if (bitmap == nullptr || dpi <= 96 || ::GetObject(bitmap, sizeof info, &info) == 0) return bitmap;
    // At 144 dpi a picture 16 pixels wide becomes 24. CopyImage leaves its source alive, so the
    // original is deleted once the larger copy exists; if the copy fails, the original is used at
    // its own size.
    HBITMAP grown = static_cast<HBITMAP>(
        ::CopyImage(bitmap, IMAGE_BITMAP, ::MulDiv(info.bmWidth, dpi, 96), ::MulDiv(info.bmHeight, dpi, 96), 0));
    if (grown == nullptr) return bitmap;
    ::DeleteObject(bitmap);
    return grown;
  };
  // These bitmaps were made here and nobody else holds them, so the button is told to destroy
  // them.
  SetImage(load(uiBmpResId), TRUE, load(uiBmpHotResId), TRUE, load(uiBmpDsblResId));
}

void CMFCButton::SetImage(HBITMAP hBitmap, BOOL bAutoDestroy, HBITMAP hBitmapHot, BOOL, HBITMAP hBitmapDisabled) {
  // Must come before the new values are stored, while m_bAutoDestroyImage still says who owns the
  // old handles.
  ClearImages();
  m_hBitmap = hBitmap;
  m_hBitmapHot = hBitmapHot;
  m_hBitmapDisabled = hBitmapDisabled;
  // One flag covers all three pictures; the second BOOL parameter is ignored.
  m_bAutoDestroyImage = bAutoDestroy;
  // The size comes from the normal picture alone, and the hot and disabled ones are drawn at that
  // size, so all three should match.
  m_sizeImage = MfcButtonBitmapSize(hBitmap);
  if (m_hWnd != nullptr) Invalidate();
}

// Returns the size that image, text and margins need, and also resizes the window unless bCalcOnly
// is set. Without a window the text counts as empty.
CSize CMFCButton::SizeToContent(BOOL bCalcOnly) {
  CString text;
  if (m_hWnd != nullptr) GetWindowText(text);
  CSize textSize(0, 0);
  if (!text.IsEmpty() && m_hWnd != nullptr) {
    CClientDC dc(this);
    // The text is measured in the button's own font, as OnDraw does; a fresh DC has another font
    // selected and would give a different width.
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    CRect r(0, 0, 4000, 4000);
    ::DrawText(dc.GetSafeHdc(), text, text.GetLength(), &r, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc.GetSafeHdc(), old);
    textSize = CSize(r.Width(), r.Height());
  }
  const int border = m_nFlatStyle == BUTTONSTYLE_NOBORDERS ? 0 : kMfcButtonBorder;
  int cx = m_sizeImage.cx + textSize.cx + (m_sizeImage.cx > 0 && textSize.cx > 0 ? kMfcButtonGap : 0);
  int cy = std::max(m_sizeImage.cy, textSize.cy);
  // A 16 by 16 image with a 40 by 13 text is 60 wide with the gap. A bordered button adds 2 * (3 +
  // 4) across and 2 * (3 + 2) down, giving 74 by 26. An image alone without borders gets no
  // margin.
  if (m_nFlatStyle != BUTTONSTYLE_NOBORDERS || textSize.cx > 0) {
    cx += 2 * (border + kMfcButtonGap);
    cy += 2 * (border + kMfcButtonGap / 2);
  }
  CSize size(cx, cy);
  if (!bCalcOnly && m_hWnd != nullptr)
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return size;
}

// Needs an existing window and does nothing before that. An empty text removes the tooltip, the
// first real text creates it, and later ones only replace its text.
void CMFCButton::SetTooltip(LPCTSTR lpszToolTipText) {
  if (m_hWnd == nullptr) return;
  const bool empty = lpszToolTipText == nullptr || *lpszToolTipText == '\0';
  if (empty) {
    CTooltipManager::DeleteToolTip(m_pToolTip);
    return;
  }
  if (m_pToolTip == nullptr) {
    if (!CTooltipManager::CreateToolTip(m_pToolTip, this, AFX_TOOLTIP_TYPE_BUTTON)) return;
    m_pToolTip->AddTool(this, lpszToolTipText);
    m_pToolTip->Activate(TRUE);
  } else {
    m_pToolTip->UpdateTipText(lpszToolTipText, this);
  }
}

void CMFCButton::SetFaceColor(COLORREF crFace, BOOL bRedraw) {
  m_clrFace = crFace;
  if (bRedraw && m_hWnd != nullptr) Invalidate();
}

BOOL CMFCButton::IsPressed() const { return m_hWnd != nullptr && (GetState() & BST_PUSHED) != 0; }

void CMFCButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS == nullptr) return;
  // Owner drawing and OnPaint both end in OnDraw. Here the system supplies the state bits.
  OnDraw(CDC::FromHandle(lpDIS->hDC), CRect(lpDIS->rcItem), lpDIS->itemState);
}

void CMFCButton::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // WM_PAINT carries no state, so the same ODS_ bits that DrawItem receives are gathered from the
  // window itself.
  UINT state = 0;
  if (IsPressed()) state |= ODS_SELECTED;
  if (!IsWindowEnabled()) state |= ODS_DISABLED;
  if (::GetFocus() == m_hWnd) state |= ODS_FOCUS;
  OnDraw(&dc, client, state);
}

void CMFCButton::DrawParentBackground(CDC* pDC) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent == nullptr) return;
  POINT at{0, 0};
  ::ClientToScreen(m_hWnd, &at);
  ::ScreenToClient(parent, &at);
  // The parent erases in its own coordinates, so the origin is moved to line them up. For a button
  // at (20, 30) it shifts by (-20, -30), and the parent's point (20, 30) lands on the button's
  // corner. The old origin is put back for the drawing that follows.
  POINT oldOrigin{};
  ::OffsetViewportOrgEx(pDC->GetSafeHdc(), -at.x, -at.y, &oldOrigin);
  ::SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(pDC->GetSafeHdc()), 0);
  ::SetViewportOrgEx(pDC->GetSafeHdc(), oldOrigin.x, oldOrigin.y, nullptr);
}

void CMFCButton::OnFillBackground(CDC* pDC, const CRect& rectClient) {
  if (m_bTransparent) {
    DrawParentBackground(pDC);
    return;
  }
  // A face colour of -1 means that none was set, and the system's button colour is used.
  pDC->FillSolidRect(&rectClient, m_clrFace != static_cast<COLORREF>(-1) ? m_clrFace : ::GetSysColor(COLOR_BTNFACE));
}

void CMFCButton::OnDrawBorder(CDC* pDC, CRect& rectClient, UINT uiState) {
  const bool pressed = (uiState & ODS_SELECTED) != 0;
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  switch (m_nFlatStyle) {
    case BUTTONSTYLE_NOBORDERS:
      return;
    case BUTTONSTYLE_FLAT:
    case BUTTONSTYLE_SEMIFLAT:
      // A flat button shows its border only while pressed or lit, a semi-flat one at all times.
      if (pressed || m_bHighlighted || m_nFlatStyle == BUTTONSTYLE_SEMIFLAT)
        vm->OnDrawButtonBorder(pDC, nullptr, rectClient,
                               pressed ? CMFCVisualManager::ButtonsIsPressed : CMFCVisualManager::ButtonsIsHighlighted);
      break;
    default: {
      const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
      const COLORREF dark = ::GetSysColor(COLOR_3DDKSHADOW);
      // Swapping the light and dark edges when pressed makes the button look sunken.
      const COLORREF tl = pressed ? dark : light;
      const COLORREF br = pressed ? light : dark;
      pDC->FillSolidRect(rectClient.left, rectClient.top, rectClient.Width(), 1, tl);
      pDC->FillSolidRect(rectClient.left, rectClient.top, 1, rectClient.Height(), tl);
      pDC->FillSolidRect(rectClient.left, rectClient.bottom - 1, rectClient.Width(), 1, br);
      pDC->FillSolidRect(rectClient.right - 1, rectClient.top, 1, rectClient.Height(), br);
      break;
    }
  }
  // Done even when a flat button drew no border, so that its content does not jump when the mouse
  // lights it.
  rectClient.DeflateRect(kMfcButtonBorder, kMfcButtonBorder);
}

void CMFCButton::OnDrawFocusRect(CDC* pDC, const CRect& rectClient) {
  CRect r = rectClient;
  r.DeflateRect(1, 1);
  ::DrawFocusRect(pDC->GetSafeHdc(), &r);
}

void CMFCButton::OnDrawText(CDC* pDC, const CRect& rect, const CString& strText, UINT uiDTFlags, UINT uiState) {
  HDC hdc = pDC->GetSafeHdc();
  COLORREF color = m_clrText != static_cast<COLORREF>(-1) ? m_clrText : ::GetSysColor(COLOR_BTNTEXT);
  // Comes last, so the grey of a disabled button wins over a text colour that was set.
  if (uiState & ODS_DISABLED) color = ::GetSysColor(COLOR_GRAYTEXT);
  const COLORREF oldColor = ::SetTextColor(hdc, color);
  const int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  CRect r = rect;
  ::DrawText(hdc, strText, strText.GetLength(), &r, uiDTFlags);
  ::SetBkMode(hdc, oldMode);
  ::SetTextColor(hdc, oldColor);
}

// Paints from back to front: background, hot or pressed interior, border, picture, text, focus
// rectangle. OnDrawBorder shrinks r, and the content is laid out in what it leaves.
void CMFCButton::OnDraw(CDC* pDC, const CRect& rect, UINT uiState) {
  CRect r = rect;
  OnFillBackground(pDC, r);
  const bool pressed = (uiState & ODS_SELECTED) != 0;
  if (!m_bTransparent && (m_nFlatStyle == BUTTONSTYLE_FLAT || m_nFlatStyle == BUTTONSTYLE_SEMIFLAT) &&
      (pressed || m_bHighlighted)) {
    CMFCVisualManager::GetInstance()->OnFillButtonInterior(
        pDC, nullptr, r, pressed ? CMFCVisualManager::ButtonsIsPressed : CMFCVisualManager::ButtonsIsHighlighted);
  }
  OnDrawBorder(pDC, r, uiState);
  if (pressed && m_nFlatStyle != BUTTONSTYLE_NOBORDERS) r.OffsetRect(1, 1);

  CString text;
  GetWindowText(text);
  HDC hdc = pDC->GetSafeHdc();
  HGDIOBJ oldFont = ::SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  CSize textSize(0, 0);
  if (!text.IsEmpty()) {
    CRect calc(0, 0, 4000, 4000);
    ::DrawText(hdc, text, text.GetLength(), &calc, DT_CALCRECT | DT_SINGLELINE);
    textSize = CSize(calc.Width(), calc.Height());
  }
  const int gap = m_sizeImage.cx > 0 && textSize.cx > 0 ? kMfcButtonGap : 0;
  // Picture, gap and text are placed as one block. In an area 100 wide, a block of 60 starts 20
  // from the left when centred and 40 when aligned right.
  const int contentWidth = m_sizeImage.cx + gap + textSize.cx;
  int x = r.left;
  if (m_nAlignStyle == ALIGN_CENTER) x = r.left + (r.Width() - contentWidth) / 2;
  if (m_nAlignStyle == ALIGN_RIGHT) x = r.right - contentWidth;

  HBITMAP image = m_hBitmap;
  // A disabled button without a picture for that state falls back to the hot one if lit, otherwise
  // to the normal one.
  if ((uiState & ODS_DISABLED) && m_hBitmapDisabled != nullptr) image = m_hBitmapDisabled;
  else if (m_bHighlighted && m_hBitmapHot != nullptr) image = m_hBitmapHot;
  if (image != nullptr) {
    MfcButtonDrawBitmap(hdc, image, x, r.top + (r.Height() - m_sizeImage.cy) / 2, m_sizeImage);
    x += m_sizeImage.cx + gap;
  }
  if (!text.IsEmpty())
    OnDrawText(pDC, CRect(x, r.top, x + textSize.cx, r.bottom), text, DT_SINGLELINE | DT_VCENTER | DT_LEFT, uiState);
  ::SelectObject(hdc, oldFont);
  // Uses rect and not r, so the focus rectangle follows the button's edge and ignores both the
  // border and the pressed shift.
  if ((uiState & ODS_FOCUS) && m_bDrawFocus) OnDrawFocusRect(pDC, rect);
}

void CMFCButton::OnMouseMove(UINT nFlags, CPoint point) {
  // Only the first move onto the button starts the timer and repaints; later moves find it lit
  // already.
  if (!m_bHighlighted) {
    m_bHighlighted = TRUE;
    Invalidate();
    SetTimer(kMfcButtonHoverTimer, kMfcButtonHoverPeriod, nullptr);
  }
  CButton::OnMouseMove(nFlags, point);
}

void CMFCButton::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kMfcButtonHoverTimer) {
    CButton::OnTimer(nIDEvent);
    return;
  }
  POINT cursor{};
  ::GetCursorPos(&cursor);
  CRect window;
  GetWindowRect(&window);
  // Mouse moves outside the button no longer arrive, so the cursor is polled. While the button
  // holds the capture, as during a press, it stays lit even with the cursor outside.
  if (!window.PtInRect(cursor) && ::GetCapture() != m_hWnd) {
    KillTimer(kMfcButtonHoverTimer);
    m_bHighlighted = FALSE;
    Invalidate();
  }
}

void CMFCButton::OnDestroy() {
  KillTimer(kMfcButtonHoverTimer);
  CTooltipManager::DeleteToolTip(m_pToolTip);
  CButton::OnDestroy();
}
