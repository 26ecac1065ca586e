// Dialog data exchange: DoDataExchange moves values between members and controls (DDX_*) and
// checks them (DDV_*). A failed check tells the user, puts the focus on the control and stops
// the exchange (UpdateData answers FALSE, the dialog stays open).
#pragma once

#include <afxwnd.h>

// Thrown by CDataExchange::Fail; UpdateData catches it.
class CUserException : public CSimpleException {
  DECLARE_DYNAMIC(CUserException)

 public:
  CUserException() = default;

 protected:
  const char* Description() const override { return "the user was told of an error"; }
};
[[noreturn]] void AFXAPI AfxThrowUserException();

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  // The control about to be exchanged (the one that gets the focus when a check fails).
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Focus on the last prepared control (its text selected for an edit), then AfxThrowUserException.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, float& value);
// A check box: 0, 1 or 2 (indeterminate).
void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The group of radio buttons that starts with nIDC: the index of the checked one, -1 for none.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Saving: the selected item's text (the edit text of a drop-down). Loading: selects the first
// item that starts with the text, or (with an edit field) sets the text.
void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
// Loading and saving: selects the item whose text is exactly value.
void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
// Subclasses the control with the object (once).
void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal);
void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
