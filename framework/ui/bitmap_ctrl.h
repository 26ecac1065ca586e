// Static windows drawn with GDI+: a picture centred and shrunk to fit, and a label with a large
// title line, an optional small second text and a tooltip repeating both.
#pragma once

#include <XTTipWindow.h>
#include <afxwin.h>
#include <gdiplus.h>

#include <memory>

#include "core/refcount.h"
#include "ui/gdip_bmp.h"

class CZRBitmapCtrl : public CStatic {
 public:
  CZRBitmapCtrl();

  // Takes a reference, releases the old picture and repaints at once.
  void SetBitmap(CZRGDIPBmp* picture);
  // Puts a new empty picture in place and returns the old one.
  SmartPtr<CZRGDIPBmp> ClearBitmap();
  SmartPtr<CZRGDIPBmp> GetPicture() const { return m_pBitmap; }
  void SetBackColor(COLORREF color);
  // Where the picture goes in a client area of width x height: its own size centred when it is
  // smaller both ways, else a square of the shorter side fitted to its proportions, centred.
  static RECT PlacePicture(SIZE picture, int width, int height);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

  SmartPtr<CZRGDIPBmp> m_pBitmap;
  COLORREF m_clrBack;
};

class CZRGDIPLabelCtrl : public CStatic {
 public:
  CZRGDIPLabelCtrl();
  ~CZRGDIPLabelCtrl() override;

  // When either differs: stores both, gives them to the tooltip and repaints at once.
  void SetText(LPCTSTR text, LPCTSTR secondText);
  // When either is not empty: empties both and repaints (the tooltip keeps its texts).
  void ClearText();
  void SetBackColor(COLORREF color);
  const CString& GetText() const { return m_strText; }
  const CString& GetSecondText() const { return m_strSecondText; }
  CXTTipWindow& GetTooltip() { return m_tooltip; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()
  // Makes the tooltip the first time the window is used.
  void EnsureTooltip();
  void Repaint();

  CString m_strText;
  CString m_strSecondText;
  COLORREF m_clrBack;
  CXTTipWindow m_tooltip;
  std::unique_ptr<Gdiplus::Font> m_pLargeFont;
  std::unique_ptr<Gdiplus::Font> m_pSmallFont;
};
