// A push button painted inside a task row of the thumbnails list: its rectangle in row
// coordinates (or measured from the row's right edge), its state under the mouse and the command
// a click posts.
#pragma once

#include <afxwin.h>

#include "core/refcount.h"

class CZRCustomButtonLogic : public CRefCountImpl<IRefCount> {
 public:
  enum { StateNormal = 0, StateHot = 1, StatePressed = 2, StateDisabled = 3 };

  // Right-aligned: left and right are distances from the row's right edge.
  CZRCustomButtonLogic(UINT command, int left, int top, int right, int bottom, LPCSTR text, BOOL rightAligned,
                       BOOL enabled, UINT normalIcon, UINT hotIcon);

  // The button in row coordinates for a row of that rectangle (only its width counts when the
  // button is right-aligned).
  CRect GetRect(const RECT& itemRect) const;
  // The bitmap id of the icon for the current state.
  UINT GetIcon() const { return m_nState == StateHot ? m_nHotIcon : m_nNormalIcon; }
  // A disabled button that is enabled again looks normal; disabling keeps the look.
  void SetEnabled(BOOL enabled);

  // The mouse at a row-relative point; each answers whether the state changed and does nothing
  // while the button is not enabled. ReleaseAt sets clicked when the press ended on the button.
  BOOL PressAt(POINT point, const RECT& itemRect);
  BOOL ReleaseAt(POINT point, const RECT& itemRect, BOOL& clicked);
  BOOL HoverAt(POINT point, const RECT& itemRect, UINT flags);

  UINT GetCommand() const { return m_nCommand; }
  int GetState() const { return m_nState; }
  BOOL IsEnabled() const { return m_bEnabled; }
  const CString& GetText() const { return m_strText; }

 protected:
  UINT m_nCommand;
  int m_nState;
  BOOL m_bEnabled;
  BOOL m_bRightAligned;
  int m_nLeft, m_nTop, m_nRight, m_nBottom;
  CString m_strText;
  UINT m_nNormalIcon;
  UINT m_nHotIcon;
};
