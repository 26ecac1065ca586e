// The application object, frame windows, views and documents, and the routing of commands
// between them: active view, its document, the frame, the application.
#pragma once

#include <afxcmdline.h>
#include <afxwin.h>
#include <afxwnd.h>
#include <htmlhelp.h>

// The help commands of menus and buttons.
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147
// Exit: the application closes its main window.
#define ID_APP_EXIT 0xE141

// What a frame needs to make its view.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  // The one application object of the process; it becomes the thread object of the thread
  // that constructs it.
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // Idle work: count 0 runs the update handlers of the main window and its descendants
  // (WM_IDLEUPDATECMDUI), count 1 frees the temporary objects. TRUE while more work is left.
  BOOL OnIdle(LONG lCount) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  // The application's message box, which AfxMessageBox reaches.
  virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);
  // Help requests: the help file (m_pszHelpFilePath) opens in the desktop's viewer, whatever the
  // topic asked for; when there is none or it does not open, the application's message box says
  // so. HELP_QUIT and HH_CLOSE_ALL do nothing.
  virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
  virtual void HtmlHelp(DWORD_PTR dwData, UINT nCmd = HH_HELP_CONTEXT);
  // Where the class library's own help requests go (F1, Help buttons, ID_HELP): WinHelp.
  void WinHelpInternal(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
  // ID_HELP: the window in front (the active window, then its owners and parents) names its help
  // with WM_COMMANDHELP; when none does, the help file's contents. ID_HELP_FINDER and
  // ID_HELP_INDEX: the contents.
  afx_msg void OnHelp();
  afx_msg void OnHelpFinder();
  afx_msg void OnHelpIndex();
  // ID_APP_EXIT: the main window is asked to close (WM_CLOSE), as its close button asks.
  afx_msg void OnAppExit();
  // A DDE execute string for the application; FALSE: not handled.
  virtual BOOL OnDDECommand(LPTSTR lpszCommand);
  // Names the application's registry key: HKEY_CURRENT_USER\Software\<key>\<profile name>.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  // The wait cursor's count: 1 shows it (remembering the cursor it replaces), -1 takes one
  // showing away (the remembered cursor comes back at 0), 0 shows it again while counted.
  virtual void DoWaitCursor(int nCode);
  // Feeds every argument after the program's name to rCmdInfo.ParseParam: a first '-' or '/'
  // marks a flag and is removed.
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);

  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  LPCTSTR m_pszHelpFilePath = nullptr;

  LPCTSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

 protected:
  CString m_strAppName;
  CString m_strRegistryKey;
  CString m_strProfileName;
  DECLARE_MESSAGE_MAP()
};

// The program's start on the user-interface thread: the user-interface layer, then the
// application object's InitInstance and Run (or ExitInstance when InitInstance fails).
int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);

CWinApp* AFXAPI AfxGetApp();
// The application's DoWaitCursor; without an application object the same counting for the process.
void AFXAPI AfxDoWaitCursor(int nCode);
// TRUE while the wait cursor is counted.
BOOL AFXAPI AfxIsWaitCursorShown();
CWnd* AFXAPI AfxGetMainWnd();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType = 0, UINT nIDHelp = 0);
// The text is the string resource nIDPrompt.
int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = 0, UINT nIDHelp = static_cast<UINT>(-1));

// The frame routing the current command on this thread (null when none), and the guard that
// makes a frame that frame for its lifetime (the previous one comes back after it).
CFrameWnd* AFXAPI AfxGetRoutingFrame();
class CPushRoutingFrame {
 public:
  explicit CPushRoutingFrame(CFrameWnd* pNewFrame);
  ~CPushRoutingFrame();
  CPushRoutingFrame(const CPushRoutingFrame&) = delete;
  CPushRoutingFrame& operator=(const CPushRoutingFrame&) = delete;

 private:
  CFrameWnd* m_pOldFrame;
};

// The wait cursor for the object's lifetime.
class CWaitCursor {
 public:
  CWaitCursor() { AfxDoWaitCursor(1); }
  ~CWaitCursor() { AfxDoWaitCursor(-1); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  // Shows it again, e.g. after a message box changed the cursor.
  void Restore() { AfxDoWaitCursor(0); }
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument() = default;
  ~CDocument() override;

  void AddView(CView* pView);
  void RemoveView(CView* pView);
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView* GetNextView(POSITION& rPosition) const { return static_cast<CView*>(m_viewList.GetNext(rPosition)); }
  // OnUpdate of every view but pSender.
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
  virtual BOOL OnNewDocument() { return TRUE; }

 protected:
  CPtrList m_viewList;
  CString m_strTitle;
  BOOL m_bModified = FALSE;
};

// Frame styles beyond the window's own: the document's name in the title, before the
// application's name.
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00040000L
#define FWS_SNAPTOBARS 0x00020000L

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW, CWnd* pParentWnd = nullptr,
                         CCreateContext* pContext = nullptr);
  // Makes the view of pContext (if any) as the frame's pane.
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
  // Lays the pane over the client area.
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  virtual CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  virtual CDocument* GetActiveDocument();
  void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  // Active view (and its document), then the frame, then the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  // The message line: the text of the status bar child (AFX_IDW_STATUS_BAR), if there is one.
  void SetMessageText(LPCTSTR lpszText);
  // The first line of string resource nID (empty when missing).
  void SetMessageText(UINT nID);

  // The frame's accelerator table (LoadFrame loads the one of its resource id, when there is
  // one); keys pressed in the frame or its descendants become its commands.
  BOOL LoadAccelTable(LPCTSTR lpszResourceName);
  HACCEL GetAccelTable() const { return m_hAccelTable; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

  static const CRect rectDefault;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  // Runs the update handlers of the popup's items (through this frame's routing).
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  afx_msg void OnClose();
  // Leaving, the frame keeps the window inside it that has the focus; the focus that comes back
  // to the frame goes on to that window (while it can take it), else to the active view.
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  // SC_KEYMENU (Alt or F10 alone, Alt with a mnemonic) goes to the frame's menu bar.
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  // WM_SETMESSAGESTRING: lParam a text, else wParam a string resource id.
  afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

  CView* m_pViewActive = nullptr;
  CCreateContext* m_pCreateContext = nullptr;
  HACCEL m_hAccelTable = nullptr;
  HWND m_hWndFocusKept = nullptr;
  DECLARE_MESSAGE_MAP()
};

class COleDataObject;
typedef DWORD DROPEFFECT;

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  CView() = default;
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  virtual void OnDraw(CDC* pDC) = 0;
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  virtual void OnPrepareDC(CDC*) {}
  virtual void OnActivateView(BOOL, CView*, CView*) {}
  // A drag over a view registered with a COleDropTarget (points in client coordinates); the
  // defaults refuse it.
  virtual DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) { return 0; }
  virtual DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) { return 0; }
  virtual void OnDragLeave() {}
  virtual BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
  // This view, then its document.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

  CDocument* m_pDocument = nullptr;
  // Set by views made from dialog templates: their creation data is not a CCreateContext.
  BOOL m_bCreatedAsDialog = FALSE;
  friend class CDocument;
  DECLARE_MESSAGE_MAP()
};
