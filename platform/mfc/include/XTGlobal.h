// Shared pieces of the list-and-tips toolkit: its colours and its dialog fonts.
#pragma once

#include <afxwin.h>

// The toolkit's colour of a system colour index (COLOR_WINDOW, COLOR_3DFACE...).
COLORREF AFXAPI GetXtremeColor(int nIndex);

// Fonts the toolkit's controls share: the dialog font and a bold copy, made from the default
// GUI font on first use.
class CXTAuxData {
 public:
  CXTAuxData();
  CXTAuxData(const CXTAuxData&) = delete;
  CXTAuxData& operator=(const CXTAuxData&) = delete;

  CFont font;
  CFont fontBold;
};

// The toolkit's shared data of the process.
CXTAuxData& AFXAPI XTAuxData();

// A copy of a font with another weight and underline (FW_DONTCARE keeps the weight); null
// copies the default GUI font.
HFONT AFXAPI XTCreateFontVariant(HFONT hFont, int nWeight, BOOL bUnderline);
