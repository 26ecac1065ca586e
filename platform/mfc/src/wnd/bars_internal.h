// Shared by the bars: the drawing of their common parts and their font.
#pragma once

#include <afxwin.h>

class CBasePane;
class CMFCToolBarButton;

namespace afxbars {

enum class ButtonLook { Regular, Highlighted, Pressed };

// The bars' font (the default GUI font).
HFONT BarFont();
// Fills a bar's background.
void FillBarBackground(CDC* pDC, CBasePane* pBar, const CRect& rect);
// Interior and border of a toolbar button in a state other than regular.
void DrawButtonFrame(CDC* pDC, CMFCToolBarButton* pButton, const CRect& rect, ButtonLook look);
COLORREF ButtonTextColour(CMFCToolBarButton* pButton, BOOL bDisabled);
// A small downward triangle centred in rect.
void DrawDropArrow(CDC* pDC, const CRect& rect, COLORREF colour);
// The string resource nID, empty when missing.
CString LoadResourceString(UINT nID);

}  // namespace afxbars
