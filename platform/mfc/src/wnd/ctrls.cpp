// The standard control wrappers: texts of list items and owner-draw messages handed back.
#include <afxwin.h>

// Routes owner-draw messages that come back from the parent to the control object's own
// overridables, and reads item texts into strings. Each OnChildNotify answers the messages it
// knows and leaves the others to CWnd. List boxes and combo boxes share one template for this and
// one helper for texts, because they differ only in the message numbers.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  // pResult carries the value the parent's window procedure is to return; the function's own TRUE
  // only says that the message was dealt with.
  if (pResult != nullptr) *pResult = TRUE;
  return TRUE;
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (pResult != nullptr) *pResult = TRUE;
  return TRUE;
}

namespace {

// The owner-draw messages of a list box or combo box, handed to its overridables.
template <class T>
BOOL CtrlsOwnerDrawNotify(T* self, UINT message, LPARAM lParam, LRESULT* pResult) {
  // TRUE is the answer for every message except WM_COMPAREITEM, whose reply is the sort order that
  // CompareItem returns.
  LRESULT r = TRUE;
  switch (message) {
    case WM_DRAWITEM: self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    case WM_COMPAREITEM: r = self->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)); break;
    case WM_DELETEITEM: self->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); break;
    // FALSE makes the callers go on to CWnd::OnChildNotify, and pResult is left untouched for it.
    default: return FALSE;
  }
  if (pResult != nullptr) *pResult = r;
  return TRUE;
}

// Asks for the length first and then has the control write into the string's own buffer. A bad
// index gives a length of -1 and, like an empty item, yields an empty string.
CString CtrlsItemText(const CWnd* w, UINT lenMsg, UINT textMsg, int nIndex) {
  CString s;
  const int n = static_cast<int>(w->SendMessage(lenMsg, static_cast<WPARAM>(nIndex)));
  if (n <= 0) return s;
  // The control also writes a terminating null, for which GetBufferSetLength(n) leaves room beyond
  // the n characters.
  w->SendMessage(textMsg, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(s.GetBufferSetLength(n)));
  s.ReleaseBuffer();
  return s;
}

}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return CtrlsOwnerDrawNotify(this, message, lParam, pResult) ||
         CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return CtrlsOwnerDrawNotify(this, message, lParam, pResult) ||
         CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CListBox::GetText(int nIndex, CString& rString) const {
  rString = CtrlsItemText(this, LB_GETTEXTLEN, LB_GETTEXT, nIndex);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  rString = CtrlsItemText(this, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex);
}
