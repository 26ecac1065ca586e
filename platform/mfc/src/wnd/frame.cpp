// Frame windows: the view pane, the active view, command routing (view, document, frame,
// application) and the update handlers of popup menus.
#include <afxwin.h>
#include <afxmenubar.h>

// Creates a frame window with its view, keeps the two the same size and sends commands and menu
// updates to whoever handles them. LoadFrame leads to Create, whose window creation brings
// OnCreate, then OnCreateClient and CreateView, then the first RecalcLayout; InitialUpdateFrame
// picks the active view and shows the frame. m_pViewActive steers both command routing and the
// focus. The end of the file keeps a routing frame for each thread.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_INITMENUPOPUP()
  ON_WM_CLOSE()
  ON_WM_ACTIVATE()
  ON_WM_SETFOCUS()
  ON_WM_SYSCOMMAND()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR, DWORD dwExStyle, CCreateContext* pContext) {
  // rectDefault (left CW_USEDEFAULT) leaves position and size to the system.
  int cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
  if (rect.left != CW_USEDEFAULT) {
    cx = rect.right - rect.left;
    cy = rect.bottom - rect.top;
  }
  m_pCreateContext = pContext;
  // A frame whose window failed to create is gone (PostNcDestroy): nothing of it is touched then.
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, cx, cy,
                pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, pContext))
    return FALSE;
  m_pCreateContext = nullptr;
  return TRUE;
}

// The frame owns its accelerator table, and LoadAccelTable refuses to replace one already loaded,
// so a single handle is freed here.
CFrameWnd::~CFrameWnd() {
  if (m_hAccelTable != nullptr) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName) {
  if (m_hAccelTable != nullptr) return FALSE;
  m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), lpszResourceName);
  return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  // Accelerators are tried before the default translation; TRUE tells the message loop that the
  // key has been used up.
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable != nullptr && m_hWnd != nullptr &&
      ::TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg))
    return TRUE;
  return CWnd::PreTranslateMessage(pMsg);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  // The same ID names the accelerator table. A failed load does not stop the frame, which then
  // simply has no shortcuts.
  if (m_hAccelTable == nullptr) LoadAccelTable(MAKEINTRESOURCE(nIDResource));
  return Create(nullptr, AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr, dwDefaultStyle, rectDefault, pParentWnd,
                nullptr, 0, pContext);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // A class name given by the caller is kept. The default class has no CS_HREDRAW or CS_VREDRAW,
  // so resizing does not repaint the whole frame.
  if (cs.lpszClass == nullptr)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  return TRUE;
}

// The object ends with its window, so a frame must be allocated with new, and no pointer to it may
// be used after the window is destroyed.
void CFrameWnd::PostNcDestroy() { delete this; }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // This is the context that Create passed to CreateEx, and it may be null.
  CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
  // The view must exist before RecalcLayout can size it. Returning -1 makes the window creation
  // fail as a whole.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) return CreateView(pContext) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  CObject* object = pContext->m_pNewViewClass->CreateObject();
  if (object == nullptr) return nullptr;
  // The cast is unchecked: the view class has to derive from CWnd.
  CWnd* pView = static_cast<CWnd*>(object);
  // Created with an empty rectangle, since RecalcLayout gives the size. That works for a view
  // whose nID is AFX_IDW_PANE_FIRST, the ID looked up there.
  if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
  return pView;
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  HWND hPane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
  if (hPane != nullptr) ::MoveWindow(hPane, client.left, client.top, client.Width(), client.Height(), TRUE);
}

void CFrameWnd::OnSize(UINT nType, int, int) {
  // A minimized frame has no useful client area, so the pane keeps its size until the frame is
  // restored.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() {
  // The application's main window ends the application when it closes.
  DestroyWindow();
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  if (nState == WA_INACTIVE) {
    const HWND focus = ::GetFocus();
    // Remembered on losing activation, and just for a window inside this frame, so that OnSetFocus
    // can give the focus back.
    if (focus != nullptr && ::IsChild(m_hWnd, focus)) m_hWndFocusKept = focus;
  }
  // The default handling of an activation sets the focus to the frame, which runs OnSetFocus. The
  // kept handle must therefore still be there and is cleared afterwards.
  CWnd::OnActivate(nState, pWndOther, bMinimized);
  // Active again, the focus is inside (given back, or put there by whoever activated the frame).
  if (nState != WA_INACTIVE) m_hWndFocusKept = nullptr;
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  const HWND back = m_hWndFocusKept;
  // Forgotten before the focus moves, so one kept handle is used at most once.
  m_hWndFocusKept = nullptr;
  // Shown and enabled inside the frame (whether the frame itself is shown yet or not).
  bool usable = back != nullptr && ::IsChild(m_hWnd, back);
  // Each parent up to the frame is checked too: an edit box in a hidden or disabled panel cannot
  // take the focus, even if its own style looks right. In that case the active view gets it.
  for (HWND w = back; usable && w != m_hWnd; w = ::GetParent(w))
    usable = (::GetWindowLong(w, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
  if (usable) {
    ::SetFocus(back);
  } else if (m_pViewActive != nullptr && ::IsWindow(m_pViewActive->m_hWnd)) {
    m_pViewActive->SetFocus();
  } else {
    CWnd::OnSetFocus(pOldWnd);
  }
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* pViewOld = m_pViewActive;
  if (pViewNew == pViewOld) return;
  // Stored before the notifications, so both views already find the new one active. The old view
  // hears first, then the new one; setting the same view again does nothing.
  m_pViewActive = pViewNew;
  if (bNotify && pViewOld != nullptr) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
  if (bNotify && pViewNew != nullptr) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* pView = GetActiveView();
  return pView != nullptr ? pView->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
  if (GetActiveView() == nullptr) {
    CWnd* pane = FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
    // Without notification: the view has not had its initial update yet.
    if (pane != nullptr && pane->IsKindOf(RUNTIME_CLASS(CView))) SetActiveView(static_cast<CView*>(pane), FALSE);
  }
  // Sent before the frame is shown, so the views can prepare their content before the first
  // painting.
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (bMakeVisible) {
    ShowWindow(SW_SHOW);
    UpdateWindow();
  }
}

// The first target to return TRUE ends the search, so a view can take a command away from the
// frame, and the frame from the application.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  CView* pView = GetActiveView();
  if (pView != nullptr && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu) {
  // The items of the system menu are not commands of the application.
  if (bSysMenu || pMenu == nullptr) return;
  CCmdUI state;
  state.m_pMenu = pMenu;
  state.m_nIndexMax = pMenu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;  // separator or popup
    state.m_pSubMenu = nullptr;
    // Routes the update through OnCmdMsg like a command. TRUE disables an item for which no
    // handler is found.
    state.DoUpdate(this, TRUE);
    // A handler may have removed or added items.
    state.m_nIndexMax = pMenu->GetMenuItemCount();
  }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) { return 0; }

void CFrameWnd::SetMessageText(LPCTSTR lpszText) {
  HWND bar = m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR) : nullptr;
  // Null clears the status bar text; a frame without a status bar ignores the call.
  if (bar != nullptr) ::SetWindowText(bar, lpszText != nullptr ? lpszText : "");
}

void CFrameWnd::SetMessageText(UINT nID) {
  char buffer[512];
  // ID 0 and a string that cannot be loaded both give an empty text, which clears the bar.
  const int n = nID != 0 ? ::LoadString(AfxGetResourceHandle(), nID, buffer, sizeof buffer) : 0;
  CString text = n > 0 ? CString(buffer, n) : CString();
  const int lineEnd = text.Find('\n');
  // Such strings can hold the status text and a tooltip: "Open a file\nOpen" shows "Open a file".
  if (lineEnd >= 0) text = text.Left(lineEnd);
  SetMessageText(text);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  // A text in lParam takes precedence over a string ID in wParam.
  if (lParam != 0) SetMessageText(reinterpret_cast<LPCTSTR>(lParam));
  else SetMessageText(static_cast<UINT>(wParam));
  return 0;
}

void CFrameWnd::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of the command itself, so they are masked off: 0xF102 also
  // counts as 0xF100, SC_KEYMENU.
  if ((nID & 0xFFF0) == SC_KEYMENU) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      // Looks at direct children and takes the first visible menu bar. With none, the key falls
      // through to Default, which serves an ordinary window menu.
      auto* bar = dynamic_cast<CMFCMenuBar*>(CWnd::FromHandlePermanent(child));
      if (bar != nullptr && bar->IsWindowVisible()) {
        bar->OnMenuKey(static_cast<UINT>(lParam));
        return;
      }
    }
  }
  Default();
}

namespace {
// One value for each thread, so frames on different threads do not disturb one another.
thread_local CFrameWnd* t_routingFrame = nullptr;
}  // namespace

CFrameWnd* AFXAPI AfxGetRoutingFrame() { return t_routingFrame; }

// Sets the routing frame for the lifetime of the object and keeps the previous one. Nested objects
// must end in reverse order, as locals do, for the right frame to come back.
CPushRoutingFrame::CPushRoutingFrame(CFrameWnd* pNewFrame) : m_pOldFrame(t_routingFrame) { t_routingFrame = pNewFrame; }

CPushRoutingFrame::~CPushRoutingFrame() { t_routingFrame = m_pOldFrame; }
