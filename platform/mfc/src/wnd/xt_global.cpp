// The list-and-tips toolkit's shared colours and fonts, and its memory device context.
#include <XTGlobal.h>
#include <XTMemDC.h>

COLORREF AFXAPI GetXtremeColor(int nIndex) { return ::GetSysColor(nIndex); }

HFONT AFXAPI XTCreateFontVariant(HFONT hFont, int nWeight, BOOL bUnderline) {
  LOGFONTA lf{};
  HGDIOBJ from = hFont != nullptr ? static_cast<HGDIOBJ>(hFont) : ::GetStockObject(DEFAULT_GUI_FONT);
  if (::GetObjectA(from, sizeof lf, &lf) == 0) return nullptr;
  if (nWeight != FW_DONTCARE) lf.lfWeight = nWeight;
  lf.lfUnderline = bUnderline ? 1 : 0;
  return ::CreateFontIndirectA(&lf);
}

CXTAuxData::CXTAuxData() {
  font.Attach(XTCreateFontVariant(nullptr, FW_DONTCARE, FALSE));
  fontBold.Attach(XTCreateFontVariant(nullptr, FW_BOLD, FALSE));
}

CXTAuxData& AFXAPI XTAuxData() {
  // Kept to the end of the process: the fonts must not be deleted after the drawing layer.
  static CXTAuxData* data = new CXTAuxData;
  return *data;
}

CXTMemDC::CXTMemDC(CDC* pDC, const CRect& rect, COLORREF clrColor) : m_pDC(pDC), m_rc(rect) {
  if (m_pDC == nullptr || m_rc.IsRectEmpty()) return;
  if (!CreateCompatibleDC(m_pDC)) return;
  if (!m_bitmap.CreateCompatibleBitmap(m_pDC, m_rc.Width(), m_rc.Height())) {
    DeleteDC();
    return;
  }
  m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
  // The bitmap's top-left pixel is the rectangle's top-left corner.
  ::SetViewportOrgEx(m_hDC, -m_rc.left, -m_rc.top, nullptr);
  FillSolidRect(&m_rc, clrColor);
  m_bValid = TRUE;
}

CXTMemDC::~CXTMemDC() {
  if (m_hDC == nullptr) return;
  if (m_bValid) {
    m_pDC->BitBlt(m_rc.left, m_rc.top, m_rc.Width(), m_rc.Height(), this, m_rc.left, m_rc.top, SRCCOPY);
  }
  ::SelectObject(m_hDC, m_hOldBitmap);
  DeleteDC();
}
