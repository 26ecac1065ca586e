// The feature-pack tooltip control and the application's tooltip manager.
#include <afxtooltipmanager.h>
#include <afxtoolbar.h>
#include <afxvisualmanager.h>

#include <algorithm>
#include <vector>

// Shows tooltips sized for an icon beside their text, and creates tooltip controls by type. The
// manager keeps a class and optional parameters for each type; CreateToolTip looks them up through
// this global pointer, builds the control and hands it the parameters. The control then refits
// itself when shown, resized or painted: FitToContent finds the toolbar button under the tip,
// measures text and icon, and resizes the window. Painting uses the same icon size as measuring,
// so the two agree on the room needed.
CTooltipManager* afxTooltipManager = nullptr;

namespace {

// Room around the tip's text and between the icon and the text.
constexpr int kTipMarginX = 4;
constexpr int kTipMarginY = 3;
constexpr int kTipIconGap = 4;

// The slot of a single AFX_TOOLTIP_TYPE_* bit, or -1.
int TooltipTypeSlot(UINT nType) {
  // Only an exact single bit matches: 2 gives slot 1, while 0 or a combination such as 3 gives -1.
  for (int i = 0; i < AFX_TOOLTIP_TYPES; ++i)
    if (nType == (1u << i)) return i;
  return -1;
}

}  // namespace

// CreateToolTip makes its controls through CRuntimeClass::CreateObject, which needs this dynamic
// creation support.
IMPLEMENT_DYNCREATE(CMFCToolTipCtrl, CToolTipCtrl)

BEGIN_MESSAGE_MAP(CMFCToolTipCtrl, CToolTipCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CMFCToolTipCtrl::CMFCToolTipCtrl(CMFCToolTipInfo* pParams) { SetParams(pParams); }

// The control owns m_hIcon. The toolbar images it may point to are borrowed and are left alone.
CMFCToolTipCtrl::~CMFCToolTipCtrl() {
  if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
}

// The parameters are copied, so the caller's structure need not outlive the call. Null brings back
// the defaults.
void CMFCToolTipCtrl::SetParams(CMFCToolTipInfo* pParams) { m_Params = pParams != nullptr ? *pParams : CMFCToolTipInfo(); }

// Takes ownership of hIcon: it is destroyed when replaced, when the control goes, or at once when
// there is no button to show it for. Handing in the icon already held does not destroy it first.
void CMFCToolTipCtrl::SetHotButton(CMFCToolBarButton* pButton, CSize sizeImage, HICON hIcon) {
  if (m_hIcon != nullptr && m_hIcon != hIcon) ::DestroyIcon(m_hIcon);
  m_pHotButton = pButton;
  m_sizeImage = pButton != nullptr ? sizeImage : CSize(0, 0);
  m_hIcon = pButton != nullptr ? hIcon : nullptr;
  // An image taken earlier from a toolbar is forgotten, so the tip shows the icon given here.
  m_pToolBarImages = nullptr;
  m_iToolBarImage = -1;
  if (pButton == nullptr && hIcon != nullptr) ::DestroyIcon(hIcon);
  if (m_hWnd != nullptr && IsWindowVisible()) {
    // A tip on show takes the new look at once.
    FitToContent();
    Invalidate();
  }
}

// A size of (0, 0) means that no icon is shown. CalcTipSize and DrawTip both test for it, which
// keeps the measured and the drawn layout alike.
CSize CMFCToolTipCtrl::GetIconSize() {
  const bool hasImage = m_hIcon != nullptr || (m_pToolBarImages != nullptr && m_iToolBarImage >= 0);
  if (m_pHotButton == nullptr || !hasImage || !m_Params.m_bDrawIcon) return CSize(0, 0);
  return m_sizeImage;
}

// Asks the control which tool it is showing and, when that tool belongs to a CMFCToolBar, takes
// the picture from the bar's highlighted button. In other cases it returns early and leaves what
// SetHotButton stored.
void CMFCToolTipCtrl::FindToolBarButton() {
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  if (m_hWnd == nullptr || !SendMessage(TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&ti))) return;
  // FromHandlePermanent finds only windows with a lasting CWnd object and makes no temporary one,
  // so IsKindOf tests the real class.
  CWnd* owner = CWnd::FromHandlePermanent(ti.hwnd);
  if (owner == nullptr || !owner->IsKindOf(RUNTIME_CLASS(CMFCToolBar))) return;
  auto* bar = static_cast<CMFCToolBar*>(owner);
  CMFCToolBarButton* button = bar->GetButton(bar->GetHighlightedButton());
  // From here on the toolbar decides the picture, so the old icon and button are dropped even if
  // the new button has no image.
  if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  m_pHotButton = nullptr;
  m_sizeImage = CSize(0, 0);
  m_pToolBarImages = nullptr;
  m_iToolBarImage = -1;
  if (button == nullptr || button->GetImage() < 0) return;
  m_pHotButton = button;
  m_sizeImage = bar->GetImageSize();
  m_pToolBarImages = bar->GetImages();
  m_iToolBarImage = button->GetImage();
}

CString CMFCToolTipCtrl::GetCurrentText() {
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  if (m_hWnd == nullptr || !SendMessage(TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&ti))) return CString();
  // The buffer bounds the text at 1024 bytes with its terminator; starting zeroed, it reads as an
  // empty string if nothing is written.
  std::vector<char> buffer(1024, '\0');
  // The first message filled ti with the owner and id of the tool, which TTM_GETTEXTA uses to find
  // it. Only the text pointer has to be set.
  ti.lpszText = buffer.data();
  SendMessage(TTM_GETTEXTA, buffer.size(), reinterpret_cast<LPARAM>(&ti));
  return CString(buffer.data());
}

// Fills the background and also chooses the text and line colours, which DrawTip uses for what it
// draws next.
void CMFCToolTipCtrl::OnFillBackground(CDC* pDC, CRect rect, COLORREF& clrText, COLORREF& clrLine) {
  if (m_Params.m_bVislManagerTheme) {
    CMFCVisualManager::GetInstance()->OnFillToolTip(pDC, this, rect, clrText, clrLine);
    return;
  }
  // A colour of -1 stands for "not set" and is replaced by the system's tooltip colour.
  const COLORREF fill = m_Params.m_clrFill == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_INFOBK) : m_Params.m_clrFill;
  pDC->FillSolidRect(&rect, fill);
  clrText = m_Params.m_clrText == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_INFOTEXT) : m_Params.m_clrText;
  clrLine = m_Params.m_clrBorder == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_WINDOWFRAME) : m_Params.m_clrBorder;
}

// Right and bottom lie just outside the rectangle, so those edges are drawn one pixel further in.
void CMFCToolTipCtrl::OnDrawBorder(CDC* pDC, CRect rect, COLORREF clrLine) {
  pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, clrLine);
  pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, clrLine);
  pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), clrLine);
  pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), clrLine);
}

// An own icon comes before the toolbar image. FALSE means nothing was drawn, and DrawTip then
// starts the text at the left margin.
BOOL CMFCToolTipCtrl::OnDrawIcon(CDC* pDC, CRect rectImage) {
  if (m_hIcon == nullptr && m_pToolBarImages != nullptr && m_iToolBarImage >= 0)
    return m_pToolBarImages->Draw(pDC, rectImage.left, rectImage.top, m_iToolBarImage);
  if (m_hIcon == nullptr) return FALSE;
  return ::DrawIconEx(pDC->GetSafeHdc(), rectImage.left, rectImage.top, m_hIcon, rectImage.Width(), rectImage.Height(), 0,
                      nullptr, DI_NORMAL);
}

CSize CMFCToolTipCtrl::OnDrawLabel(CDC* pDC, CRect rect, BOOL bCalcOnly) {
  const CString text = GetCurrentText();
  // DT_CALCRECT overwrites the rectangle with the size of the text, so measuring works on a copy
  // and drawing still gets the full area.
  CRect r = rect;
  ::DrawText(pDC->GetSafeHdc(), text, text.GetLength(), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  if (!bCalcOnly) {
    CRect at = rect;
    ::DrawText(pDC->GetSafeHdc(), text, text.GetLength(), &at, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  return CSize(r.Width(), r.Height());
}

// A label of 100x13 with a 16x16 icon needs 100 + 8 + 16 + 4 = 128 by max(13 + 6, 16 + 6) = 22.
// Without an icon it is 108 by 19.
CSize CMFCToolTipCtrl::CalcTipSize(CDC* pDC) {
  // A fresh DC does not carry the control's font, and measuring with another one would give a
  // wrong width.
  HGDIOBJ oldFont = ::SelectObject(pDC->GetSafeHdc(), reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  const CSize label = OnDrawLabel(pDC, CRect(0, 0, 4000, 4000), TRUE);
  ::SelectObject(pDC->GetSafeHdc(), oldFont);
  const CSize icon = GetIconSize();
  int cx = label.cx + 2 * kTipMarginX;
  int cy = label.cy + 2 * kTipMarginY;
  if (icon.cx > 0 && icon.cy > 0) {
    cx += icon.cx + kTipIconGap;
    cy = std::max(cy, static_cast<int>(icon.cy) + 2 * kTipMarginY);
  }
  return CSize(cx, cy);
}

void CMFCToolTipCtrl::DrawTip(CDC* pDC, const CRect& rect) {
  COLORREF clrText = ::GetSysColor(COLOR_INFOTEXT);
  COLORREF clrLine = ::GetSysColor(COLOR_WINDOWFRAME);
  // The background comes first, because it covers the whole rectangle and sets both colours.
  OnFillBackground(pDC, rect, clrText, clrLine);
  OnDrawBorder(pDC, rect, clrLine);
  CRect content = rect;
  content.DeflateRect(kTipMarginX, kTipMarginY);
  const CSize icon = GetIconSize();
  if (icon.cx > 0 && icon.cy > 0) {
    // The icon is centred vertically: in a tip 30 high the content is 24 high and starts at 3, so
    // a 16-pixel icon starts at 3 + 4 = 7.
    const int top = content.top + (content.Height() - icon.cy) / 2;
    if (OnDrawIcon(pDC, CRect(content.left, top, content.left + icon.cx, top + icon.cy)))
      content.left += icon.cx + kTipIconGap;
  }
  HDC hdc = pDC->GetSafeHdc();
  HGDIOBJ oldFont = ::SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  // Transparent mode lets the fill, which may be a gradient, show behind the letters.
  const int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  const COLORREF oldColor = ::SetTextColor(hdc, clrText);
  OnDrawLabel(pDC, content, FALSE);
  ::SetTextColor(hdc, oldColor);
  ::SetBkMode(hdc, oldMode);
  ::SelectObject(hdc, oldFont);
}

void CMFCToolTipCtrl::OnPaint() {
  // Fitting before the paint DC is made lets the client rectangle read below have the final size.
  FitToContent();
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  DrawTip(&dc, client);
}

void CMFCToolTipCtrl::OnSize(UINT nType, int cx, int cy) {
  CToolTipCtrl::OnSize(nType, cx, cy);
  FitToContent();
}

void CMFCToolTipCtrl::OnShowWindow(BOOL bShow, UINT nStatus) {
  CToolTipCtrl::OnShowWindow(bShow, nStatus);
  if (bShow) FitToContent();
}

void CMFCToolTipCtrl::FitToContent() {
  // SetWindowPos below sends WM_SIZE before it returns, and OnSize calls this method again.
  // m_bSizing stops that inner call.
  if (m_bSizing || m_hWnd == nullptr) return;
  FindToolBarButton();
  // The control measures its text alone; the tip needs room for the icon too.
  CClientDC dc(this);
  const CSize size = CalcTipSize(&dc);
  CRect client;
  GetClientRect(&client);
  if (client.Size() == size) return;
  m_bSizing = TRUE;
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bSizing = FALSE;
}

// ---- the manager ----

CTooltipManager::CTooltipManager() {
  for (CRuntimeClass*& c : m_classes) c = RUNTIME_CLASS(CMFCToolTipCtrl);
}

CTooltipManager::~CTooltipManager() {
  // Another manager may have been installed since, so the global is cleared only if it still
  // points here.
  if (afxTooltipManager == this) afxTooltipManager = nullptr;
}

// nTypes is a mask: 3 sets slots 0 and 1 together. A class not derived from CToolTipCtrl rejects
// the whole call, while a null class restores CMFCToolTipCtrl.
void CTooltipManager::SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC, CMFCToolTipInfo* pParams) {
  if (pRTC != nullptr && !pRTC->IsDerivedFrom(RUNTIME_CLASS(CToolTipCtrl))) return;
  for (int i = 0; i < AFX_TOOLTIP_TYPES; ++i) {
    if (!(nTypes & (1u << i))) continue;
    m_classes[i] = pRTC != nullptr ? pRTC : RUNTIME_CLASS(CMFCToolTipCtrl);
    m_params[i] = pParams != nullptr ? *pParams : CMFCToolTipInfo();
    // Remembers whether parameters were given, so GetTooltipParams can answer null instead of a
    // default structure.
    m_hasParams[i] = pParams != nullptr;
  }
}

CRuntimeClass* CTooltipManager::GetTooltipClass(UINT nType) const {
  const int slot = TooltipTypeSlot(nType);
  return slot < 0 ? nullptr : m_classes[slot];
}

// The result points into the manager's own array: it lasts as long as the manager, and a later
// SetTooltipParams changes what it shows.
const CMFCToolTipInfo* CTooltipManager::GetTooltipParams(UINT nType) const {
  const int slot = TooltipTypeSlot(nType);
  return slot < 0 || !m_hasParams[slot] ? nullptr : &m_params[slot];
}

// Without a global manager, or for a type that is not a single known bit, a plain CToolTipCtrl is
// made. pToolTip is set only on success, and DeleteToolTip is its counterpart.
BOOL CTooltipManager::CreateToolTip(CToolTipCtrl*& pToolTip, CWnd* pWndParent, UINT nType) {
  pToolTip = nullptr;
  CToolTipCtrl* tip = nullptr;
  CRuntimeClass* rtc = afxTooltipManager != nullptr ? afxTooltipManager->GetTooltipClass(nType) : nullptr;
  if (rtc != nullptr) {
    CObject* made = rtc->CreateObject();
    if (made == nullptr) return FALSE;
    // The cast holds because SetTooltipParams admits only classes derived from CToolTipCtrl.
    tip = static_cast<CToolTipCtrl*>(made);
    if (tip->IsKindOf(RUNTIME_CLASS(CMFCToolTipCtrl)))
      static_cast<CMFCToolTipCtrl*>(tip)->SetParams(const_cast<CMFCToolTipInfo*>(afxTooltipManager->GetTooltipParams(nType)));
  } else {
    tip = new CToolTipCtrl;
  }
  if (!tip->Create(pWndParent, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
    delete tip;
    return FALSE;
  }
  pToolTip = tip;
  return TRUE;
}

void CTooltipManager::DeleteToolTip(CToolTipCtrl*& pToolTip) {
  if (pToolTip == nullptr) return;
  // The window is destroyed while the object is still whole, so its message handlers can run. The
  // reference is then cleared, which makes a second call do nothing.
  if (pToolTip->GetSafeHwnd() != nullptr) pToolTip->DestroyWindow();
  delete pToolTip;
  pToolTip = nullptr;
}
