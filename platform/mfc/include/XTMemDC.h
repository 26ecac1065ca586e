// The toolkit's memory device context: drawing goes to a bitmap the size of a rectangle of the
// target, cleared with a colour first, and is copied onto the target when the object goes.
#pragma once

#include <XTGlobal.h>

class CXTMemDC : public CDC {
 public:
  // rect in the target's coordinates; the memory DC takes the same coordinates.
  CXTMemDC(CDC* pDC, const CRect& rect, COLORREF clrColor = GetXtremeColor(COLOR_3DFACE));
  ~CXTMemDC() override;
  CXTMemDC(const CXTMemDC&) = delete;
  CXTMemDC& operator=(const CXTMemDC&) = delete;

  // Leaves the target as it is when the object goes.
  void Discard() { m_bValid = FALSE; }
  // The target the drawing is copied to.
  CDC* GetDestinationDC() const { return m_pDC; }
  // FALSE when no bitmap could be made (the drawing then goes nowhere).
  BOOL IsValid() const { return m_bValid; }

 protected:
  CDC* m_pDC;
  CRect m_rc;
  CBitmap m_bitmap;
  HGDIOBJ m_hOldBitmap = nullptr;
  BOOL m_bValid = FALSE;
};
