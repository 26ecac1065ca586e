// The common control wrappers' run-time classes.
#include <afxwin.h>
#include <afxcmn.h>

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL AFXAPI AfxInitCommonControl(DWORD dwIcc) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), dwIcc};
  return ::InitCommonControlsEx(&icc);
}
