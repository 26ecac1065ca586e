// The common control wrappers' run-time classes.
#include <afxwin.h>
#include <afxcmn.h>

// Gives tooltips, image lists and date pickers their longer operations, on top of the run-time
// class entries. The tooltip members share FillInToolInfo, so that adding, updating and deleting a
// tool all identify it the same way. CImageList::Create cuts a bitmap resource into equal images,
// and the date members convert between CTime and SYSTEMTIME around the control's messages.
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNCREATE(CImageList, CObject)

BOOL AFXAPI AfxInitCommonControl(DWORD dwIcc) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), dwIcc};
  return ::InitCommonControlsEx(&icc);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  // The tooltip window class has to be registered before CreateEx can use it.
  AfxInitCommonControl(ICC_WIN95_CLASSES);
  return CWnd::CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
}

// A tool is identified by hwnd and uId together, so DelTool and UpdateTipText must get the same
// pWnd and nIDTool as AddTool did. With nIDTool 0 the id is the window's own handle and hwnd its
// parent; otherwise hwnd is pWnd and the id is the caller's number.
void CToolTipCtrl::FillInToolInfo(TTTOOLINFOA& ti, CWnd* pWnd, UINT_PTR nIDTool) {
  ti = TTTOOLINFOA{};
  ti.cbSize = sizeof ti;
  if (nIDTool == 0) {
    // The whole window is the tool.
    ti.hwnd = pWnd != nullptr ? ::GetParent(pWnd->m_hWnd) : nullptr;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd != nullptr ? pWnd->m_hWnd : nullptr);
  } else {
    ti.hwnd = pWnd != nullptr ? pWnd->m_hWnd : nullptr;
    ti.uId = nIDTool;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TTTOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  // The rectangle matters only for a tool with an id; a tool that is a whole window uses that
  // window's area.
  if (lpRectTool != nullptr) ti.rect = *lpRectTool;
  // With this flag the tooltip subclasses the tool's window and sees its mouse messages itself, so
  // nobody has to relay them.
  ti.uFlags |= TTF_SUBCLASS;
  ti.lpszText = const_cast<LPSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TTTOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  TTTOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.lpszText = const_cast<LPSTR>(lpszText);
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
  // An object that already holds a list is refused, so its handle is never overwritten and lost.
  if (m_hImageList != nullptr || cx <= 0) return FALSE;
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(lpszBitmapID)) return FALSE;
  BITMAP bm{};
  if (bitmap.GetBitmap(&bm) == 0 || bm.bmWidth < cx) return FALSE;
  const UINT flags = ILC_COLOR24 | (crMask != CLR_NONE ? ILC_MASK : 0);
  // The bitmap is a strip of images cx wide and as high as the bitmap: 64 pixels at cx 16 make
  // room for 4 images. The width check above guarantees at least one.
  if (!Create(cx, bm.bmHeight, flags, bm.bmWidth / cx, nGrow)) return FALSE;
  const int first = crMask != CLR_NONE ? Add(&bitmap, crMask) : Add(&bitmap, static_cast<CBitmap*>(nullptr));
  if (first < 0) {
    // Without this the object would keep an empty list, and a second Create on it would be
    // refused.
    DeleteImageList();
    return FALSE;
  }
  return TRUE;
}

DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const {
  SYSTEMTIME st{};
  const DWORD result = GetTime(&st);
  // When the control is set to no date, timeDest keeps its old value, so callers must look at the
  // result before using it.
  if (result == GDT_VALID) timeDest = CTime(st);
  return result;
}

BOOL CDateTimeCtrl::SetTime(const CTime* pTimeNew) {
  // Null means "no date". The cast selects the SYSTEMTIME overload, as this one would call itself.
  if (pTimeNew == nullptr) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
  SYSTEMTIME st{};
  if (!pTimeNew->GetAsSystemTime(st)) return FALSE;
  return SetTime(&st);
}

DWORD CDateTimeCtrl::GetRange(CTime* pMinTime, CTime* pMaxTime) const {
  SYSTEMTIME range[2]{};
  const DWORD set = static_cast<DWORD>(SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
  // A limit the control doesn't have comes back as a default CTime; the returned bits tell which
  // ones are real.
  if (pMinTime != nullptr) *pMinTime = (set & GDTR_MIN) ? CTime(range[0]) : CTime();
  if (pMaxTime != nullptr) *pMaxTime = (set & GDTR_MAX) ? CTime(range[1]) : CTime();
  return set;
}

BOOL CDateTimeCtrl::SetRange(const CTime* pMinTime, const CTime* pMaxTime) {
  SYSTEMTIME range[2]{};
  WPARAM which = 0;
  // A limit is flagged only if it was given and could be converted, so a zeroed entry of the array
  // is never passed as a real date.
  if (pMinTime != nullptr && pMinTime->GetAsSystemTime(range[0])) which |= GDTR_MIN;
  if (pMaxTime != nullptr && pMaxTime->GetAsSystemTime(range[1])) which |= GDTR_MAX;
  return static_cast<BOOL>(SendMessage(DTM_SETRANGE, which, reinterpret_cast<LPARAM>(range)));
}
