// The start-up splash: a borderless picture centred on the screen with one status line near its
// bottom, painted at once whenever the line changes (no message loop runs while loading).
#pragma once

#include <afxwin.h>

#include "core/refcount.h"
#include "ui/gdip_bmp.h"

class CZRGDIPSplashWnd : public CWnd {
 public:
  CZRGDIPSplashWnd();

  // Loads the PNG resource and shows the window; false when it could not be created.
  BOOL Create(UINT pngId, LPCTSTR statusText);
  // Replaces the status line and repaints at once.
  void SetStatusText(LPCTSTR text);
  // Closes the window, which deletes the object.
  void Close();
  const CString& GetStatusText() const { return m_strStatus; }
  SmartPtr<CZRGDIPBmp> GetPicture() const { return m_pBitmap; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  afx_msg void OnPaint();
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

  SmartPtr<CZRGDIPBmp> m_pBitmap;
  CString m_strStatus;
};
