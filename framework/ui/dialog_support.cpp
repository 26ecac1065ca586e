/*
 * Measures a dialog's font-based units in pixels, and creates a rich edit whose width is then
 * found by a binary search over its size requests.
 */
#include "ui/dialog_support.h"

#include <richedit.h>

CSize ZRGetDialogScale(const CWnd& dialog) {
  CRect r(0, 0, 1000, 1000);
  ::MapDialogRect(dialog.m_hWnd, &r);
  return CSize(r.Width(), r.Height());
}

BOOL ZRCreateMessageText(CRichEditCtrl& edit, CWnd* dialog, LPCSTR text, UINT id) {
  if (!edit.Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE, CRect(0, 0, 0, 0), dialog, id)) return FALSE;
  edit.SetBackgroundColor(FALSE, ::GetSysColor(COLOR_BTNFACE));
  edit.SetFont(dialog->GetFont());
  // Rich edit accepts a change of text mode only while it is empty, so this precedes the text.
  edit.SetTextMode(TM_PLAINTEXT);
  edit.SetWindowText(text);
  edit.SetEventMask(edit.GetEventMask() | ENM_REQUESTRESIZE);
  return TRUE;
}

void ZRFitMessageText(CRichEditCtrl& edit, const int& requestedHeight) {
  int lo = 0;
  int hi = ::GetSystemMetrics(SM_CXFULLSCREEN);
  int reference = -1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    edit.SetWindowPos(nullptr, 0, 0, mid, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect format(0, 0, mid, 1);
    edit.SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
    edit.RequestResize();
    // RequestResize makes the control notify its parent before returning, so requestedHeight
    // changes under this const reference during the loop.
    if (reference < 0) reference = requestedHeight;
    if (requestedHeight > reference) lo = mid + 1;
    else hi = mid - 1;
  }
}
