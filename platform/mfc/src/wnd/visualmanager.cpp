// The visual manager in force and the drawing of the parts every feature-pack window shares.
#include <afxvisualmanager.h>

#include <algorithm>

namespace {

// The one manager that draws for the application. GetInstance and SetDefaultManager set it,
// DestroyInstance and the destructor clear it; drawing code asks GetInstance each time and so
// follows a change.
CMFCVisualManager* g_visualManager = nullptr;
// The style is kept apart from the manager, so SetStyle works before a 2007 manager exists and a
// later one picks it up in its constructor.
CMFCVisualManagerOffice2007::Style g_office2007Style = CMFCVisualManagerOffice2007::Office2007_LunaBlue;

// Mixes each channel with integer arithmetic, percentOfA running from 0 (all b) to 100 (all a).
// With 200 and 255 at 60 the result is (200 * 60 + 255 * 40) / 100 = 222.
COLORREF VmBlend(COLORREF a, COLORREF b, int percentOfA) {
  auto mix = [&](int ca, int cb) { return (ca * percentOfA + cb * (100 - percentOfA)) / 100; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// Colours of one 2007 scheme.
struct Office2007Scheme {
  // The rows of the table below are filled by position, so a change of order here must be made in
  // each row too.
  COLORREF barLight, barDark, barBorder, barText, menuFace, menuBorder, menuText, statusText, tipFace, tipGradient;
};

// ApplyStyle uses the Style value as the index, so the rows must stand in the order of that
// enumeration.
const Office2007Scheme kOffice2007Schemes[] = {
    // blue
    {RGB(227, 239, 255), RGB(173, 209, 255), RGB(101, 147, 207), RGB(21, 66, 139), RGB(250, 250, 250),
     RGB(134, 134, 134), RGB(0, 0, 0), RGB(21, 66, 139), RGB(255, 255, 255), RGB(228, 229, 240)},
    // black
    {RGB(83, 83, 83), RGB(40, 40, 40), RGB(20, 20, 20), RGB(255, 255, 255), RGB(250, 250, 250),
     RGB(134, 134, 134), RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(228, 229, 240)},
    // aqua
    {RGB(232, 242, 244), RGB(184, 215, 222), RGB(122, 158, 170), RGB(39, 82, 96), RGB(250, 250, 250),
     RGB(134, 134, 134), RGB(0, 0, 0), RGB(39, 82, 96), RGB(255, 255, 255), RGB(228, 229, 240)},
    // silver
    {RGB(242, 244, 247), RGB(203, 208, 218), RGB(143, 151, 166), RGB(76, 83, 92), RGB(250, 250, 250),
     RGB(134, 134, 134), RGB(0, 0, 0), RGB(76, 83, 92), RGB(255, 255, 255), RGB(228, 229, 240)},
};

}  // namespace

// Dynamic creation lets SetDefaultManager build a manager from its class alone. The class data
// also serves the IsKindOf test in SetStyle.
IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007, CMFCVisualManager)

CMFCVisualManager::CMFCVisualManager() {
  // The system colours are read once here and kept in the members that the drawing methods use. A
  // derived class can then replace them in its own constructor, which runs after this one.
  m_clrBarFace = ::GetSysColor(COLOR_BTNFACE);
  // Moves the face colour 40 percent of the way to white: a channel of 240 becomes (240 * 60 + 255
  // * 40) / 100 = 246.
  m_clrBarGradientLight = VmBlend(m_clrBarFace, RGB(255, 255, 255), 60);
  m_clrBarGradientDark = m_clrBarFace;
  m_clrBarShadow = ::GetSysColor(COLOR_BTNSHADOW);
  m_clrBarHilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  m_clrBarText = ::GetSysColor(COLOR_BTNTEXT);
  m_clrHighlight = VmBlend(::GetSysColor(COLOR_HIGHLIGHT), RGB(255, 255, 255), 30);
  m_clrHighlightDark = VmBlend(::GetSysColor(COLOR_HIGHLIGHT), RGB(255, 255, 255), 50);
  m_clrHighlightBorder = ::GetSysColor(COLOR_HIGHLIGHT);
  // Copied from a member set above, as are several others here, so the order of these assignments
  // matters.
  m_clrPressed = m_clrHighlightDark;
  m_clrGrayedText = ::GetSysColor(COLOR_GRAYTEXT);
  m_clrMenuFace = ::GetSysColor(COLOR_MENU);
  m_clrMenuBorder = m_clrBarShadow;
  m_clrMenuText = ::GetSysColor(COLOR_MENUTEXT);
  m_clrMenuHighlightText = m_clrMenuText;
  m_clrStatusText = m_clrBarText;
  m_clrToolTipFace = ::GetSysColor(COLOR_INFOBK);
  m_clrToolTipGradient = m_clrToolTipFace;
  m_clrToolTipText = ::GetSysColor(COLOR_INFOTEXT);
  m_clrToolTipBorder = ::GetSysColor(COLOR_WINDOWFRAME);
}

CMFCVisualManager::~CMFCVisualManager() {
  // A manager deleted directly takes itself out of the global. One that is no longer in force
  // leaves its successor alone.
  if (g_visualManager == this) g_visualManager = nullptr;
}

// Makes a default manager on first use, so callers get a usable object without a null test.
CMFCVisualManager* CMFCVisualManager::GetInstance() {
  if (g_visualManager == nullptr) {
    g_visualManager = new CMFCVisualManager;
    g_visualManager->m_bAutoDestroy = TRUE;
  }
  return g_visualManager;
}

void CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI) {
  if (pRTI == nullptr || !pRTI->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) return;
  // The new manager is made before the old one goes, so a failed creation leaves the old one in
  // force.
  CObject* made = pRTI->CreateObject();
  if (made == nullptr) return;
  // This must come before the assignment, because DestroyInstance deletes whatever the global
  // points to.
  DestroyInstance();
  g_visualManager = static_cast<CMFCVisualManager*>(made);
  g_visualManager->m_bAutoDestroy = TRUE;
}

void CMFCVisualManager::DestroyInstance(BOOL bAutoDestroyOnly) {
  if (g_visualManager == nullptr) return;
  // With bAutoDestroyOnly set, a manager whose m_bAutoDestroy is off survives the call.
  if (bAutoDestroyOnly && !g_visualManager->m_bAutoDestroy) return;
  CMFCVisualManager* gone = g_visualManager;
  // The global is cleared before the delete, so code running during destruction does not get the
  // dying object from it.
  g_visualManager = nullptr;
  delete gone;
}

void CMFCVisualManager::FillGradient(CDC* pDC, const CRect& rect, COLORREF clrTop, COLORREF clrBottom) {
  if (pDC == nullptr || rect.IsRectEmpty()) return;
  TRIVERTEX v[2] = {};
  v[0].x = rect.left;
  v[0].y = rect.top;
  // TRIVERTEX channels are 16 bits wide, so the 8-bit value goes into the high byte: 255 becomes
  // 0xFF00.
  v[0].Red = static_cast<COLOR16>(GetRValue(clrTop) << 8);
  v[0].Green = static_cast<COLOR16>(GetGValue(clrTop) << 8);
  v[0].Blue = static_cast<COLOR16>(GetBValue(clrTop) << 8);
  v[1].x = rect.right;
  v[1].y = rect.bottom;
  v[1].Red = static_cast<COLOR16>(GetRValue(clrBottom) << 8);
  v[1].Green = static_cast<COLOR16>(GetGValue(clrBottom) << 8);
  v[1].Blue = static_cast<COLOR16>(GetBValue(clrBottom) << 8);
  // The mesh names the two vertices by index: v[0] is the upper left corner and v[1] the lower
  // right.
  GRADIENT_RECT mesh{0, 1};
  ::GradientFill(pDC->GetSafeHdc(), v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

// Draws a one-pixel frame inside the rectangle. For left 0 and right 10 the right edge is column
// 9, since right itself lies outside.
void CMFCVisualManager::FrameRect(CDC* pDC, const CRect& rect, COLORREF clr) {
  if (pDC == nullptr || rect.IsRectEmpty()) return;
  pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, clr);
  pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, clr);
  pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), clr);
  pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), clr);
}

void CMFCVisualManager::OnFillBarBackground(CDC* pDC, CBasePane*, CRect rectClient, CRect rectClip, BOOL) {
  CRect r = rectClient;
  // An empty clip rectangle means that the whole bar is filled.
  if (!rectClip.IsRectEmpty()) r.IntersectRect(rectClient, rectClip);
  // Equal gradient ends mean a flat bar, which takes the plain face colour.
  if (m_clrBarGradientLight == m_clrBarGradientDark) {
    pDC->FillSolidRect(&r, m_clrBarFace);
    return;
  }
  // The gradient runs over the whole bar, so a part filled alone matches its neighbours.
  const int h = std::max(1, static_cast<int>(rectClient.Height()));
  // Gives the colour at height y as the share of the dark end. In a bar 40 high, a part from 10 to
  // 20 below the top runs from 25 to 50 percent dark.
  auto at = [&](int y) { return VmBlend(m_clrBarGradientDark, m_clrBarGradientLight, (y - rectClient.top) * 100 / h); };
  FillGradient(pDC, r, at(r.top), at(r.bottom));
}

void CMFCVisualManager::OnDrawBarGripper(CDC* pDC, CRect rect, BOOL bHorz, CBasePane*) {
  // A column (horizontal bar) or row of small dots.
  for (int i = 0;; ++i) {
    // Dots are 2 pixels wide and start every 4 pixels, from 2 pixels inside the edge; across the
    // bar they are centred.
    const int x = bHorz ? rect.CenterPoint().x - 1 : rect.left + 2 + i * 4;
    const int y = bHorz ? rect.top + 2 + i * 4 : rect.CenterPoint().y - 1;
    // This is the loop's only way out: it stops at the first dot that would pass the end. With top
    // 0 and bottom 22, dots stand at 2, 6, 10, 14 and 18, and the one at 22 is dropped.
    if (bHorz ? y + 2 > rect.bottom : x + 2 > rect.right) break;
    // The light square is drawn first, one pixel down and to the right, so the dark one covers
    // part of it and the dot looks raised.
    pDC->FillSolidRect(x + 1, y + 1, 2, 2, m_clrBarHilite);
    pDC->FillSolidRect(x, y, 2, 2, m_clrBarShadow);
  }
}

void CMFCVisualManager::OnDrawSeparator(CDC* pDC, CBasePane*, CRect rect, BOOL bIsHoriz) {
  // The flag gives the direction of the bar, not of the line: a horizontal bar gets a vertical
  // line, a dark one with a light one beside it.
  if (bIsHoriz) {
    const int x = rect.CenterPoint().x;
    pDC->FillSolidRect(x, rect.top + 2, 1, rect.Height() - 4, m_clrBarShadow);
    pDC->FillSolidRect(x + 1, rect.top + 2, 1, rect.Height() - 4, m_clrBarHilite);
  } else {
    const int y = rect.CenterPoint().y;
    pDC->FillSolidRect(rect.left + 2, y, rect.Width() - 4, 1, m_clrBarShadow);
    pDC->FillSolidRect(rect.left + 2, y + 1, rect.Width() - 4, 1, m_clrBarHilite);
  }
}

void CMFCVisualManager::OnFillButtonInterior(CDC* pDC, CMFCToolBarButton*, CRect rect, AFX_BUTTON_STATE state) {
  // A regular button gets no fill, so the bar's background shows through. Any state other than
  // pressed counts as highlighted.
  if (state == ButtonsIsRegular) return;
  pDC->FillSolidRect(&rect, state == ButtonsIsPressed ? m_clrPressed : m_clrHighlight);
}

void CMFCVisualManager::OnDrawButtonBorder(CDC* pDC, CMFCToolBarButton*, CRect rect, AFX_BUTTON_STATE state) {
  if (state == ButtonsIsRegular) return;
  FrameRect(pDC, rect, m_clrHighlightBorder);
}

COLORREF CMFCVisualManager::GetToolbarButtonTextColor(CMFCToolBarButton*, AFX_BUTTON_STATE) { return m_clrBarText; }

void CMFCVisualManager::OnDrawHeaderCtrlBorder(CMFCHeaderCtrl*, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL) {
  // Light at the top left and dark at the bottom right look raised; swapping them when pressed
  // looks sunken. The bottom and right edges are drawn last and so take the corners they share
  // with the others.
  const COLORREF tl = bIsPressed ? m_clrBarShadow : m_clrBarHilite;
  const COLORREF br = bIsPressed ? m_clrBarHilite : m_clrBarShadow;
  pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, tl);
  pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), tl);
  pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, br);
  pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), br);
}

void CMFCVisualManager::OnDrawStatusBarPaneBorder(CDC* pDC, CMFCStatusBar*, CRect rectPane, UINT, UINT nStyle) {
  if (nStyle & 0x0100 /*SBPS_NOBORDERS*/) return;
  // A line between panes, at the pane's right edge.
  pDC->FillSolidRect(rectPane.right - 1, rectPane.top + 2, 1, rectPane.Height() - 4, m_clrBarShadow);
}

COLORREF CMFCVisualManager::GetStatusBarPaneTextColor(CMFCStatusBar*, CMFCStatusBarPaneInfo*) { return m_clrStatusText; }

void CMFCVisualManager::OnDrawCaptionBarBorder(CDC* pDC, CMFCCaptionBar*, CRect rect, COLORREF clrBarBorder,
                                               BOOL bFlatBorder) {
  // A border colour of -1 selects the manager's own shadow colour.
  const COLORREF line = clrBarBorder == static_cast<COLORREF>(-1) ? m_clrBarShadow : clrBarBorder;
  FrameRect(pDC, rect, line);
  if (!bFlatBorder) {
    // The inner light frame lies one pixel inside the outer one. rect is a copy, so the caller's
    // rectangle does not change.
    rect.DeflateRect(1, 1);
    FrameRect(pDC, rect, m_clrBarHilite);
  }
}

COLORREF CMFCVisualManager::GetCaptionBarTextColor(CMFCCaptionBar*) { return m_clrBarText; }

void CMFCVisualManager::OnFillPopupMenuBackground(CDC* pDC, CRect rect) { pDC->FillSolidRect(&rect, m_clrMenuFace); }

void CMFCVisualManager::OnDrawMenuBorder(CDC* pDC, CMFCPopupMenu*, CRect rect) { FrameRect(pDC, rect, m_clrMenuBorder); }

// Besides drawing, this hands back the colour for the item's text, so the text suits the highlight
// behind it.
void CMFCVisualManager::OnHighlightMenuItem(CDC* pDC, CMFCToolBarMenuButton*, CRect rect, COLORREF& clrText) {
  pDC->FillSolidRect(&rect, m_clrHighlight);
  FrameRect(pDC, rect, m_clrHighlightBorder);
  clrText = m_clrMenuHighlightText;
}

COLORREF CMFCVisualManager::GetMenuItemTextColor(CMFCToolBarMenuButton*, BOOL bHighlighted, BOOL bDisabled) {
  // Disabled is tested first, so a highlighted item that is disabled still gets grey text.
  if (bDisabled) return m_clrGrayedText;
  return bHighlighted ? m_clrMenuHighlightText : m_clrMenuText;
}

void CMFCVisualManager::OnDrawMenuSeparator(CDC* pDC, CRect rect) {
  const int y = rect.CenterPoint().y;
  pDC->FillSolidRect(rect.left + 2, y, rect.Width() - 4, 1, m_clrMenuBorder);
}

void CMFCVisualManager::OnFillToolTip(CDC* pDC, CMFCToolTipCtrl*, CRect rect, COLORREF& clrText, COLORREF& clrLine) {
  // The base constructor sets both ends to the same colour, which gives a flat tip; the 2007
  // schemes give them different colours.
  FillGradient(pDC, rect, m_clrToolTipFace, m_clrToolTipGradient);
  // The two colours go back to the tooltip control, which draws its border and text with them.
  clrText = m_clrToolTipText;
  clrLine = m_clrToolTipBorder;
}

// ---- 2007 office look ----

CMFCVisualManagerOffice2007::CMFCVisualManagerOffice2007() { ApplyStyle(); }

// The range check protects the table lookup in ApplyStyle, and a value outside leaves the style as
// it was. A 2007 manager already in force takes the new colours at once, but no window is
// repainted here.
BOOL CMFCVisualManagerOffice2007::SetStyle(Style style, LPCTSTR) {
  if (style < Office2007_LunaBlue || style > Office2007_Silver) return FALSE;
  g_office2007Style = style;
  if (g_visualManager != nullptr && g_visualManager->IsKindOf(RUNTIME_CLASS(CMFCVisualManagerOffice2007)))
    static_cast<CMFCVisualManagerOffice2007*>(g_visualManager)->ApplyStyle();
  return TRUE;
}

CMFCVisualManagerOffice2007::Style CMFCVisualManagerOffice2007::GetStyle() { return g_office2007Style; }

// Resets the stored style only. A manager already in force keeps its colours until ApplyStyle runs
// again.
void CMFCVisualManagerOffice2007::CleanStyle() { g_office2007Style = Office2007_LunaBlue; }

// Sets every colour that the base constructor set, so a change of style leaves nothing behind from
// the system colours or the previous scheme.
void CMFCVisualManagerOffice2007::ApplyStyle() {
  const Office2007Scheme& s = kOffice2007Schemes[g_office2007Style];
  m_clrBarGradientLight = s.barLight;
  m_clrBarGradientDark = s.barDark;
  // The flat face colour lies midway between the gradient ends: for silver, red is (242 * 50 + 203
  // * 50) / 100 = 222.
  m_clrBarFace = VmBlend(s.barLight, s.barDark, 50);
  m_clrBarShadow = s.barBorder;
  m_clrBarHilite = VmBlend(s.barLight, RGB(255, 255, 255), 50);
  m_clrBarText = s.barText;
  m_clrStatusText = s.statusText;
  // The highlight colours from here to m_clrPressed are the same in all four schemes, as are the
  // grey text and the tooltip's text and border.
  m_clrHighlight = RGB(255, 231, 162);
  m_clrHighlightDark = RGB(255, 200, 92);
  m_clrHighlightBorder = RGB(219, 206, 153);
  m_clrPressed = RGB(251, 171, 95);
  m_clrMenuFace = s.menuFace;
  m_clrMenuBorder = s.menuBorder;
  m_clrMenuText = s.menuText;
  m_clrMenuHighlightText = s.menuText;
  m_clrGrayedText = RGB(141, 141, 141);
  m_clrToolTipFace = s.tipFace;
  m_clrToolTipGradient = s.tipGradient;
  m_clrToolTipText = RGB(76, 76, 76);
  m_clrToolTipBorder = RGB(118, 118, 118);
}

void CMFCVisualManagerOffice2007::OnFillButtonInterior(CDC* pDC, CMFCToolBarButton*, CRect rect, AFX_BUTTON_STATE state) {
  // As in the base class, a regular button is left unfilled; the other states get a vertical
  // gradient instead of one flat colour.
  if (state == ButtonsIsRegular) return;
  if (state == ButtonsIsPressed)
    FillGradient(pDC, rect, m_clrPressed, m_clrHighlightDark);
  else
    FillGradient(pDC, rect, RGB(255, 252, 228), m_clrHighlight);
}

void CMFCVisualManagerOffice2007::OnDrawButtonBorder(CDC* pDC, CMFCToolBarButton*, CRect rect, AFX_BUTTON_STATE state) {
  if (state == ButtonsIsRegular) return;
  // A pressed button gets a darker frame than a highlighted one.
  FrameRect(pDC, rect, state == ButtonsIsPressed ? RGB(142, 129, 101) : m_clrHighlightBorder);
}

void CMFCVisualManagerOffice2007::OnFillPopupMenuBackground(CDC* pDC, CRect rect) {
  // The whole menu is filled first and the column then painted over it. The column is 26 pixels
  // wide, or the full width of a narrower rectangle.
  pDC->FillSolidRect(&rect, m_clrMenuFace);
  // The image column at the left.
  pDC->FillSolidRect(rect.left, rect.top, std::min(26, static_cast<int>(rect.Width())), rect.Height(),
                     RGB(233, 238, 238));
}

void CMFCVisualManagerOffice2007::OnHighlightMenuItem(CDC* pDC, CMFCToolBarMenuButton*, CRect rect, COLORREF& clrText) {
  // The same gradient and frame as for a highlighted toolbar button, so menus and toolbars match.
  FillGradient(pDC, rect, RGB(255, 252, 228), m_clrHighlight);
  FrameRect(pDC, rect, m_clrHighlightBorder);
  clrText = m_clrMenuHighlightText;
}
