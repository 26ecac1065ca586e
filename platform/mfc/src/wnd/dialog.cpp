// Dialogs over the dialog manager: templates by id, name or table, the modal loop, OK and
// Cancel with data exchange, and views made from dialog templates.
#include <afxwin.h>

#include "wnd_internal.h"

// Creates dialog windows from templates, tied to their objects by a creation hook, and runs them
// modally or modeless. DoModal disables the parent, creates the dialog with the modeless API, and
// pumps messages in RunModalLoop until EndDialog clears m_bContinueModal. AfxDlgProc calls
// OnInitDialog, which loads the controls, and OnOK reads them back before closing. Form views use
// the same template lookup and hook, but become child windows of a frame and are filled in
// OnInitialUpdate.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)
IMPLEMENT_DYNAMIC(CFormView, CView)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// The template named by an id ("#123" or MAKEINTRESOURCE) or a name in the resource module.
LPCDLGTEMPLATE DialogTemplateByName(LPCTSTR name) {
  if (name == nullptr) return nullptr;
  HINSTANCE hInst = AfxGetResourceHandle();
  HRSRC res = ::FindResource(hInst, name, RT_DIALOG);
  // A template missing from the resource module is looked up again under a null module, and hInst
  // follows so that LoadResource uses the module where it was found.
  if (res == nullptr && hInst != nullptr) {
    hInst = nullptr;  // the program's own tables
    res = ::FindResource(nullptr, name, RT_DIALOG);
  }
  if (res == nullptr) return nullptr;
  return static_cast<LPCDLGTEMPLATE>(::LockResource(::LoadResource(hInst, res)));
}

// Creates the dialog window from the template, attached to pWnd from its first message.
HWND DialogCreateAttached(CWnd* pWnd, LPCDLGTEMPLATE tmpl, HWND hWndParent) {
  // The hook is set just before creation and removed right after it, so that it is there for the
  // window's first messages but not for windows created later.
  AfxHookWindowCreate(pWnd);
  HWND h = ::CreateDialogIndirectParam(AfxGetResourceHandle(), tmpl, hWndParent, &AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  if (h != nullptr && pWnd->m_hWnd != h) {
    // Never attached (no WM_NCCREATE came through the hook): not usable as this object's.
    ::DestroyWindow(h);
    return nullptr;
  }
  return h;
}

}  // namespace

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  // FALSE for every other message leaves it to the dialog manager's default handling.
  if (message != WM_INITDIALOG) return FALSE;
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  // Form views are created with this procedure too but are no CDialog, so they stop here and load
  // their data in OnInitialUpdate.
  if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CDialog))) return FALSE;
  // Position and visibility are noted before OnInitDialog runs, to tell afterwards whether it
  // placed or showed the dialog itself.
  CRect before;
  ::GetWindowRect(hWnd, &before);
  const bool shownBefore = ::IsWindowVisible(hWnd) != FALSE;
  const INT_PTR result = static_cast<CDialog*>(pWnd)->OnInitDialog();
  // A top-level dialog that its initialisation neither showed nor moved opens centred over its
  // owner (a form view or a page is a child and stays where it is).
  CRect after;
  // OnInitDialog may have destroyed the window, so it is tested again before use.
  if (::IsWindow(hWnd) && !shownBefore && (::GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD) == 0 &&
      ::GetWindowRect(hWnd, &after) && after.left == before.left && after.top == before.top)
    pWnd->CenterWindow();
  return result;
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The dialog's own handlers come first. After them only commands and their updates go further:
  // ids from 0x8000 up to 0xEFFF to the owner and then the application, smaller ones straight to
  // the application.
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if ((nCode != CN_COMMAND && nCode != static_cast<int>(CN_UPDATE_COMMAND_UI)) || nID == 0 || nID >= 0xF000)
    return FALSE;
  // A command (not a control's id) goes on to the owner, whose frame routes it (a Help button).
  if (nID >= 0x8000) {
    HWND owner = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
    CWnd* pOwner = owner != nullptr ? CWnd::FromHandlePermanent(owner) : nullptr;
    if (pOwner != nullptr && pOwner != this && pOwner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  }
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam) {
  // Without a context from the sender, the template's id supplies one. A dialog with a template
  // name has m_nIDHelp unset here, and if no context results the answer is FALSE.
  if (lParam == 0 && m_nIDHelp != 0) lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
  CWinApp* app = AfxGetApp();
  if (lParam == 0 || app == nullptr) return FALSE;
  app->WinHelpInternal(static_cast<DWORD_PTR>(lParam));
  return TRUE;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
  SetTemplateName(lpszTemplateName);
}

void CDialog::SetTemplateName(LPCTSTR lpszTemplateName) {
  if (IS_INTRESOURCE(lpszTemplateName)) {
    m_lpszTemplateName = lpszTemplateName;
    m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
  } else {
    // A name is copied and the pointer aimed at the copy, so the caller's string need not outlive
    // the call. A numeric id is no address and is stored as it is.
    m_strTemplateName = lpszTemplateName;
    m_lpszTemplateName = m_strTemplateName;
  }
}

CDialog::~CDialog() {
  // Derived parts of the object are already gone at this point, so handlers overridden there don't
  // run; a class that needs them must destroy its window earlier.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
  // Only the pointer is kept, so the template must stay valid until DoModal has created the
  // window. It takes precedence over a template name.
  m_lpDialogTemplate = lpDialogTemplate;
  m_pParentWnd = pParentWnd;
  return lpDialogTemplate != nullptr;
}

LPCDLGTEMPLATE CDialog::FindDialogTemplate() const {
  if (m_lpDialogTemplate != nullptr) return m_lpDialogTemplate;
  return DialogTemplateByName(m_lpszTemplateName);
}

BOOL CDialog::PreCreateWindow(CREATESTRUCT& cs) { return cs.lpszClass == nullptr || CWnd::PreCreateWindow(cs); }

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, HWND hWndParent) {
  // One object holds one window at a time; a second creation is refused while the first window
  // exists.
  if (lpDialogTemplate == nullptr || m_hWnd != nullptr) return FALSE;
  return DialogCreateAttached(this, lpDialogTemplate, hWndParent) != nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd); }

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  m_pParentWnd = pParentWnd;
  return CreateIndirect(DialogTemplateByName(lpszTemplateName), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
  m_bModal = FALSE;
  return CreateDlgIndirect(lpDialogTemplate, pParentWnd ? pParentWnd->m_hWnd : nullptr);
}

// Falls back to the main window when no parent was given. A child window is replaced by its
// top-level ancestor, because that is the window to be disabled while the dialog runs.
HWND CDialog::PreModal() {
  HWND hParent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (hParent == nullptr) {
    CWnd* pMain = AfxGetMainWnd();
    hParent = pMain != nullptr ? pMain->m_hWnd : nullptr;
  }
  if (hParent != nullptr && (::GetWindowLong(hParent, GWL_STYLE) & WS_CHILD) != 0)
    hParent = ::GetAncestor(hParent, GA_ROOT);
  return hParent;
}

INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATE tmpl = FindDialogTemplate();
  if (tmpl == nullptr) return -1;
  HWND hParent = PreModal();
  // Only a parent that was enabled is enabled again at the end. If an outer dialog had disabled it
  // already, it must stay disabled.
  const bool reenableParent = hParent != nullptr && ::IsWindowEnabled(hParent);
  if (reenableParent) ::EnableWindow(hParent, FALSE);
  // The result and the flags are set before creation because OnInitDialog runs inside it and may
  // call EndDialog; m_bContinueModal is then already false and the loop is skipped. If creation
  // fails, -1 is returned.
  m_nModalResult = -1;
  m_bModal = TRUE;
  m_bContinueModal = TRUE;
  if (CreateDlgIndirect(tmpl, hParent)) {
    if (m_bContinueModal) {
      // A template without WS_VISIBLE would otherwise leave the user facing a disabled parent and
      // no dialog.
      if ((GetStyle() & WS_VISIBLE) == 0) ShowWindow(SW_SHOW);
      RunModalLoop();
    }
  } else {
    m_bContinueModal = FALSE;
  }
  if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
  if (reenableParent) ::EnableWindow(hParent, TRUE);
  // Hidden while its parent was still disabled, the dialog left no window active: the parent
  // becomes active again (and its focus comes back).
  if (hParent != nullptr && ::IsWindowVisible(hParent)) {
    const HWND active = ::GetActiveWindow();
    if (active == nullptr || active == m_hWnd) ::SetActiveWindow(hParent);
  }
  // Destroyed only after the parent is enabled and active again, so that activation doesn't pass
  // to some other window.
  if (m_hWnd != nullptr) DestroyWindow();
  m_bModal = FALSE;
  return m_nModalResult;
}

INT_PTR CDialog::RunModalLoop() {
  BOOL bIdle = TRUE;
  LONG idleCount = 0;
  MSG msg{};
  // The window is tested too, as a handler may destroy it without calling EndDialog.
  while (m_bContinueModal && m_hWnd != nullptr) {
    // Idle work of the dialog until it asks for no more, then wait for a message.
    while (bIdle && m_bContinueModal && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // A nonzero answer to WM_KICKIDLE asks for another round, with the count going up from 0;
      // zero ends idle work until a message starts it again.
      if (!SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, idleCount++)) bIdle = FALSE;
    }
    if (!m_bContinueModal) break;
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // the application's loop ends too
      break;
    }
    CWinThread* thread = AfxGetThread();
    // The thread's filter comes first, with the dialog's own PreTranslateMessage as a second
    // chance for its keys. A message taken by either is not dispatched.
    const BOOL handled = thread != nullptr ? thread->PreTranslateMessage(&msg)
                                           : CWnd::WalkPreTranslateTree(m_hWnd, &msg);
    if (!handled && !PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    // Only messages that count as activity restart idle work; otherwise each mouse move could set
    // it off again.
    if (thread == nullptr || thread->IsIdleMessage(&msg)) {
      bIdle = TRUE;
      idleCount = 0;
    }
  }
  return m_nModalResult;
}

// Stores the result and stops the loop, but doesn't destroy the window, which DoModal does
// afterwards. A dialog made with Create has no such step, so its class has to override OnOK and
// OnCancel and call DestroyWindow.
void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bContinueModal = FALSE;
  if (m_hWnd != nullptr) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // On rejected input the dialog stays open, with the focus already on the field concerned.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (m_hWnd == nullptr || pMsg->hwnd == nullptr) return FALSE;
  const bool ours = pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd);
  // Only keyboard messages are offered to IsDialogMessage, which handles Tab, arrows, Enter and
  // Escape and dispatches what it takes.
  const bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST);
  return ours && input && ::IsDialogMessage(m_hWnd, pMsg);
}

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL bRepaint) {
  // The old brush must go first, since the object can hold only one handle.
  m_brBkgr.DeleteObject();
  m_brBkgr.CreateSolidBrush(color);
  if (bRepaint && m_hWnd != nullptr) Invalidate();
}

HBRUSH CDialogEx::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // Only the dialog's own surface gets the colour; controls keep the answer of the base class.
  if (nCtlColor == CTLCOLOR_DLG && m_brBkgr.m_hObject != nullptr) return m_brBkgr;
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

// ---- form views ----

CFormView::CFormView(UINT nIDTemplate) : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)) {
  m_bCreatedAsDialog = TRUE;
}

CFormView::CFormView(LPCTSTR lpszTemplateName) {
  m_bCreatedAsDialog = TRUE;
  if (IS_INTRESOURCE(lpszTemplateName)) {
    m_lpszTemplateName = lpszTemplateName;
  } else {
    m_strTemplateName = lpszTemplateName;
    m_lpszTemplateName = m_strTemplateName;
  }
}

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       CCreateContext* pContext) {
  LPCDLGTEMPLATE tmpl = DialogTemplateByName(m_lpszTemplateName);
  if (tmpl == nullptr || pParentWnd == nullptr) return FALSE;
  // A child of the frame, whatever the template says about frames and captions.
  DLGTEMPLATE child = *tmpl;
  child.style = (tmpl->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
                WS_CHILD;
  if (DialogCreateAttached(this, &child, pParentWnd->m_hWnd) == nullptr) return FALSE;
  // The dialog creation call takes no id, so it is set on the finished window.
  SetDlgCtrlID(static_cast<int>(nID));
  MoveWindow(&rect, FALSE);
  if (pContext != nullptr && pContext->m_pCurrentDoc != nullptr) pContext->m_pCurrentDoc->AddView(this);
  // The template's own WS_VISIBLE was removed above, so the view appears only now, sized and
  // joined to its document.
  if ((dwStyle & WS_VISIBLE) != 0) ShowWindow(SW_SHOW);
  return TRUE;
}

void CFormView::OnInitialUpdate() {
  UpdateData(FALSE);
  CView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg) {
  if (CView::PreTranslateMessage(pMsg)) return TRUE;
  if (m_hWnd == nullptr || pMsg->hwnd == nullptr) return FALSE;
  // Other messages need no dialog handling and skip the walk through the frames.
  if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
  // The frames' accelerators come before the dialog keys, which would take them.
  for (CFrameWnd* frame = GetParentFrame(); frame != nullptr; frame = frame->GetParentFrame())
    if (frame->PreTranslateMessage(pMsg)) return TRUE;
  const bool ours = pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd);
  return ours && ::IsDialogMessage(m_hWnd, pMsg);
}
