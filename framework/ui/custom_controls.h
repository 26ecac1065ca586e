// Push buttons, progress bars and icons painted inside owner-drawn cells (the task thumbnails'
// item buttons), in the visual style when one is active, else in the classic look.
#pragma once

#include <afxwin.h>

#include "core/refcount.h"

// Button states; any other value draws the default button.
enum ZRCustomButtonState {
  ZRCustomButtonNormal = 0,
  ZRCustomButtonHot = 1,
  ZRCustomButtonPressed = 2,
  ZRCustomButtonDisabled = 3,
};

class CZRCustomControlsSupport : public CRefCountImpl<IRefCount> {
 public:
  virtual BOOL DrawProgress(CDC* dc, const RECT& cell, int percent) = 0;
  virtual BOOL DrawButton(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon, int iconWidth,
                          int iconHeight) = 0;
  virtual BOOL DrawFrame(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon) = 0;
  // At least 10 and at most 1000 pixels wide (narrowed symmetrically), deflated by 2 and 3.
  virtual RECT& GetProgressRect(RECT& out, const RECT& cell);
  virtual RECT& GetButtonRect(RECT& out, const RECT& cell);
  // The icon centred in the button rectangle; greyed in state disabled.
  virtual BOOL DrawIcon(CDC* dc, const RECT& cell, int state, HICON icon, int width, int height);

 protected:
  static POINT CenteredIcon(const RECT& r, int width, int height);
};

// Paints with the visual-style classes "BUTTON" and "PROGRESS".
class CZRThemedCustomControlsSupport : public CZRCustomControlsSupport {
 public:
  BOOL DrawProgress(CDC* dc, const RECT& cell, int percent) override;
  BOOL DrawButton(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon, int iconWidth,
                  int iconHeight) override;
  BOOL DrawFrame(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon) override;
};

// Paints classic GDI controls.
class CZRNonThemedCustomControlsSupport : public CZRCustomControlsSupport {
 public:
  CZRNonThemedCustomControlsSupport();
  BOOL DrawProgress(CDC* dc, const RECT& cell, int percent) override;
  BOOL DrawButton(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon, int iconWidth,
                  int iconHeight) override;
  BOOL DrawFrame(CDC* dc, const RECT& cell, int state, LPCTSTR caption, HICON icon) override;

 protected:
  COLORREF m_clrShadow;
  COLORREF m_clrHighlight;
};

// The process-wide instance, made at the first call: themed when the application is themed and
// a theme is active at that moment, classic otherwise; never replaced.
SmartPtr<CZRCustomControlsSupport> GetCustomControlsSupport();
