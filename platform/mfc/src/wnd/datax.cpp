// Dialog data exchange and validation.
#include <afxwin.h>
#include <commctrl.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

// Moves values between dialog controls and variables, in the direction given by
// m_bSaveAndValidate, and checks them on the way back. UpdateData builds the CDataExchange and
// calls DoDataExchange, whose DDX calls look up a control through PrepareCtrl or PrepareEditCtrl
// and whose DDV calls test the value just read. The exchange remembers the last control prepared,
// so a DDV call belongs directly after the DDX call for its field. A rejected value shows a
// message, then Fail puts the focus on that control and throws a CUserException, which UpdateData
// turns into FALSE.
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)

void AFXAPI AfxThrowUserException() { throw new CUserException(); }

namespace {


// Never returns, since Fail always throws. Callers rely on that: the assignments after a failed
// parse are not reached, so the variable keeps its old value.
[[noreturn]] void DdxFailWith(CDataExchange* pDX, const CString& text) {
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  pDX->Fail();
}

CString DdxWindowText(HWND h) {
  CString s;
  CWnd::FromHandle(h)->GetWindowText(s);
  return s;
}

// Whole text as a signed or unsigned 32-bit number; false when it is not one.
bool DdxParseInteger(CString text, bool isSigned, long long& out) {
  text.Trim();
  if (text.IsEmpty()) return false;
  const char* p = text;
  // The range test below would catch -5 but not "-0", which parses as 0.
  if (!isSigned && p[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  // The whole text must be used up: "12x" stops at the x and is refused, and so is a number too
  // large for long long, which sets errno.
  if (errno != 0 || end == p || *end != '\0') return false;
  // Parsing in 64 bits lets both 32-bit ranges be tested without wrapping: 4294967295 passes as
  // unsigned and fails as signed.
  if (isSigned ? (v < -2147483648LL || v > 2147483647LL) : (v < 0 || v > 4294967295LL)) return false;
  out = v;
  return true;
}

bool DdxParseDouble(CString text, double& out) {
  text.Trim();
  if (text.IsEmpty()) return false;
  const char* p = text;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(p, &end);
  // strtod also reads "inf" and "nan" as numbers, which isfinite turns away; 1e999 is already
  // caught through errno.
  if (errno != 0 || end == p || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

template <class T>
void DdxTextInteger(CDataExchange* pDX, int nIDC, T& value, bool isSigned) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!DdxParseInteger(DdxWindowText(h), isSigned, v)) DdxFailWith(pDX, "Please enter an integer.");
    value = static_cast<T>(v);
  } else {
    CString s;
    if (isSigned) s.Format("%lld", static_cast<long long>(value));
    else s.Format("%llu", static_cast<unsigned long long>(value));
    ::SetWindowText(h, s);
  }
}

void DdxTextFloating(CDataExchange* pDX, int nIDC, double& value, int digits) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!DdxParseDouble(DdxWindowText(h), v)) DdxFailWith(pDX, "Please enter a number.");
    value = v;
  } else {
    CString s;
    // digits counts significant digits, not decimals. A float shown with the 15 digits of a double
    // would turn 0.1 into 0.100000001490116; with 6 it stays 0.1.
    s.Format("%.*g", digits, value);
    ::SetWindowText(h, s);
  }
}

CString DdxComboItemText(HWND h, int index) {
  CString s;
  const int n = static_cast<int>(::SendMessage(h, CB_GETLBTEXTLEN, index, 0));
  if (n <= 0) return s;
  ::SendMessage(h, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(s.GetBufferSetLength(n)));
  s.ReleaseBuffer();
  return s;
}

bool DdxIsRadio(HWND h) {
  // The button type is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  const DWORD type = static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

// Records the control so that a later Fail knows where to put the focus. The edit mark is cleared
// here, or it would carry over from the field before.
HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  // Has to come after PrepareCtrl, which clears the mark.
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) AfxThrowUserException();  // loading has nothing to show
  if (m_hWndLastControl != nullptr) {
    ::SetFocus(m_hWndLastControl);
    // Selects the whole text, so that typing replaces the rejected entry.
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = DdxWindowText(h);
  else ::SetWindowText(h, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value) { DdxTextInteger(pDX, nIDC, value, true); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { DdxTextInteger(pDX, nIDC, value, false); }

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value) { DdxTextFloating(pDX, nIDC, value, DBL_DIG); }

// Goes through a double in both directions; when loading, value itself isn't touched.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
  double d = value;
  DdxTextFloating(pDX, nIDC, d, FLT_DIG);
  if (pDX->m_bSaveAndValidate) {
    // 1e39 is a valid double but beyond a float's range, so it is refused before the cast.
    if (std::fabs(d) > FLT_MAX) DdxFailWith(pDX, "Please enter a number.");
    value = static_cast<float>(d);
  }
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // A three-state box gives 2 for its undetermined state, so value isn't limited to 0 and 1.
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
  else ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// nIDC names the first button of the group, and value is the position of the checked one, counted
// from 0. Saving gives -1 when none is checked; loading -1, or a value past the last button,
// clears them all.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (h == nullptr) return;
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  // The group runs from the first button to the next control with WS_GROUP.
  for (HWND b = h; b != nullptr; b = ::GetWindow(b, GW_HWNDNEXT)) {
    // The first button normally carries WS_GROUP itself, so it is left out of the test; otherwise
    // the loop would end at once.
    if (b != h && (::GetWindowLong(b, GWL_STYLE) & WS_GROUP) != 0) break;
    // Other controls inside the group don't use up an index: with radio, label, radio, the second
    // radio is 1.
    if (!DdxIsRadio(b)) continue;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessage(b, BM_GETCHECK, 0, 0) != 0) value = index;
    } else {
      ::SendMessage(b, BM_SETCHECK, index == value ? 1 : 0, 0);
    }
    ++index;
  }
}

void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // No selection reads as -1, and loading -1 clears the selection.
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
  else ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // CBS_DROPDOWNLIST consists of the bits of the two other combo styles, so testing for any bit
  // would match those as well; all of its bits must be set.
  const bool hasEdit = (::GetWindowLong(h, GWL_STYLE) & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST;
  if (pDX->m_bSaveAndValidate) {
    const int sel = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    // A combo with an edit part may hold typed text that matches no item, so there the window text
    // is what counts, even with a selection.
    if (sel >= 0 && !hasEdit) value = DdxComboItemText(h, sel);
    else value = DdxWindowText(h);
  } else {
    const LRESULT found =
        ::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
    if (found < 0 && hasEdit) ::SetWindowText(h, value);
  }
}

void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // Reading is the same for both functions; only the search when loading differs.
    DDX_CBString(pDX, nIDC, value);
    return;
  }
  // Matches only an item equal to the whole text, apart from case; -1 starts the search at the top
  // of the list.
  const LRESULT i =
      ::SendMessage(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
  if (i >= 0) ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  else ::SetWindowText(h, value);
}

void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
  else ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(h, TBM_GETPOS, 0, 0));
  else ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // Only the first exchange attaches the object; later UpdateData calls find it attached and leave
  // it alone.
  if (rControl.m_hWnd != nullptr) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  // This isn't a user's mistake but a wrong id or a failed attachment, so the exception differs
  // from the one UpdateData catches and passes on to its caller.
  if (h == nullptr || !rControl.SubclassWindow(h)) AfxThrowNotSupportedException();
}

namespace {

template <class T>
void DdvRange(CDataExchange* pDX, T value, T minVal, T maxVal, const char* fmt, bool integer) {
  // Both limits are allowed values, and nothing is checked while loading.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString text;
  // The arguments are widened to what the format expects: %lld takes a long long, which also holds
  // every UINT and DWORD limit.
  if (integer) text.Format(fmt, static_cast<long long>(minVal), static_cast<long long>(maxVal));
  else text.Format(fmt, static_cast<double>(minVal), static_cast<double>(maxVal));
  DdxFailWith(pDX, text);
}

}  // namespace

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  DdvRange(pDX, value, minVal, maxVal, "Please enter an integer between %lld and %lld.", true);
}
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  DdvRange(pDX, value, minVal, maxVal, "Please enter an integer between %lld and %lld.", true);
}
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal) {
  DdvRange(pDX, value, minVal, maxVal, "Please enter an integer between %lld and %lld.", true);
}
void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
  DdvRange(pDX, value, minVal, maxVal, "Please enter an integer between %lld and %lld.", true);
}
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
  DdvRange(pDX, value, minVal, maxVal, "Please enter a number between %g and %g.", false);
}

void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (!pDX->m_bSaveAndValidate || value.GetLength() <= nChars) return;
  CString text;
  text.Format("Please enter no more than %d characters.", nChars);
  DdxFailWith(pDX, text);
}

// ---- CWnd's part ----

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  // Values exchanged before a failure are not rolled back: if the third field is refused, the
  // first two variables already hold their new values.
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}
