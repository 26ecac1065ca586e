/*
 * Runs the converter's top-level window and ties the task queue to what the window shows. Creation
 * goes from CreateMainFrame through OnCreateClient, which makes the client view, to OnCreate,
 * which attaches the observers and then adds the bars, the size and two timers. Job notifications
 * drive the progress pane and note the end of a run. ShowQueueResult then composes a message that
 * the animation tick puts up or takes down. The flags m_bWasConverting, m_bResultReady and
 * m_bListChanged carry this state between notifications and ticks. The other timer polls for the
 * tooltip under the cursor.
 */
#include "app/main_frame.h"

#include <afxtooltipmanager.h>
#include <afxvisualmanager.h>
#include <dbt.h>

#include "app/app.h"
#include "app/command_handler.h"
#include "app/frame_resource.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "core/items_collection.h"
#include "engine/player.h"
#include "model/jobs_collection.h"
#include "model/jobs_dispatcher.h"
#include "ui/count_down_dlg.h"
#include "ui/message_box_ex.h"
#include "ui/progress.h"
#include "views/player_ctrls.h"
#include "win32/desktop.h"
#include "win32/drives.h"
#include "win32/files.h"

namespace {

// The width here leaves out the sizing borders until the frame's constructor adds them.
// GetFixedFrameSize falls back to this value while g_frameShownSize is still zero, which is the
// case for size queries that arrive before OnCreate has done the scaling.
CSize g_frameSize(810, 592);
// The size the frame keeps on this screen: the fixed size grown with the screen's DPI.
CSize g_frameShownSize(0, 0);
// The id is zero, so success has to be read from what SetTimer returns and not from the id itself.
// m_nToolTipTimer keeps that result for OnDestroy.
constexpr UINT kToolTipTimer = 0;
constexpr COLORREF kFramePaneColour = RGB(238, 241, 242);

// The client until the views install the main view: an empty pane of the pane colour.
class CQVConvPlaceholderView : public CView, public IQVConvFrameClient {
 public:
  void OnDraw(CDC* pDC) override {
    CRect rect;
    GetClientRect(&rect);
    pDC->FillSolidRect(&rect, kFramePaneColour);
  }
  CWnd* GetClientWnd() override { return this; }
  CCmdTarget* GetSettingsPane() override { return nullptr; }
  void LayoutPanelButtons() override {}
  void EnableListCommands(BOOL enable) override { m_bListCommands = enable; }
  // Stores 1 for thumbnails and 0 for details, the same setting OnUpdateListStyle reads to mark
  // the menu, so the choice shows there even with this view.
  void SetListStyle(bool details) override { GetAppSettings()->SetThumbnailsView(details ? 0 : 1); }
  void ShowOutputFolder(LPCSTR folder) override { m_strOutputFolder = folder; }
  BOOL GetTaskTipAtCursor(UINT&, CString&) override { return FALSE; }
  void RedrawTaskList() override { RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

  BOOL m_bListCommands = TRUE;
  CString m_strOutputFolder;
};

IQVConvFrameClient* CreatePlaceholderView(CQVConvMainFrame* frame, CCreateContext*) {
  CQVConvPlaceholderView* view = new CQVConvPlaceholderView;
  // The empty rectangle is enough, because the frame's layout stretches the child with the id
  // AFX_IDW_PANE_FIRST over the area the bars leave free.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST)) {
    delete view;
    return nullptr;
  }
  return view;
}

QVConvMainViewFactory g_frameMainViewFactory = &CreatePlaceholderView;

// A function-local static is built on first use. It is returned by reference so that
// GetPreviewPlayer and ReleasePreviewPlayer change the one shared pointer and not a copy.
SmartPtr<CQVCONVPlayer>& PreviewPlayerGlobal() {
  static SmartPtr<CQVCONVPlayer> player;
  return player;
}

// The preview player's controls on or off.
void EnablePreviewControls(bool enable) {
  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  if (SmartPtr<CQVCONVPlayerStates> states = player->GetStates()) states->SetEnabled(enable);
}

}  // namespace

// Null puts the placeholder back, so the pointer is never null and OnCreateClient can call it
// without a test. A factory has to be installed before CreateMainFrame to have an effect on that
// frame.
void InstallMainViewFactory(QVConvMainViewFactory factory) {
  g_frameMainViewFactory = factory != nullptr ? factory : &CreatePlaceholderView;
}

SmartPtr<CQVCONVPlayer> GetPreviewPlayer() {
  SmartPtr<CQVCONVPlayer>& player = PreviewPlayerGlobal();
  if (!player) {
    player = new CQVCONVPlayer;
    // Play Source and Play Target keep the window answering while the graph is built.
    player->SetOpenInBackground(true);
  }
  return player;
}

// Drops only the shared reference. Holders of another reference keep the old player, and a later
// GetPreviewPlayer makes a new one.
void ReleasePreviewPlayer() { PreviewPlayerGlobal() = nullptr; }

void PlaySoundResource(LPCSTR name) {
  HMODULE module = AfxGetResourceHandle();
  HRSRC found = ::FindResource(module, name, "sound");
  if (found == nullptr) return;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (loaded == nullptr) return;
  // Without SND_ASYNC the call returns after the sound has ended, so the resource memory is still
  // there for as long as it is being read. The caller's thread waits for that time.
  if (LPCSTR data = static_cast<LPCSTR>(::LockResource(loaded))) ::sndPlaySound(data, SND_MEMORY | SND_NODEFAULT);
  ::FreeResource(loaded);
}

CQVConvMainFrame* GetMainFrame() { return dynamic_cast<CQVConvMainFrame*>(AfxGetMainWnd()); }

CFrameWnd* CreateMainFrame() {
  CQVConvMainFrame* frame = new CQVConvMainFrame(IDR_QVCONV_MAINFRAME);
  // A window that was made and then failed to create is destroyed, and the frame with it
  // (PostNcDestroy): only a frame that never had a window is left to delete here.
  bool deleted = false;
  // The destructor sets this flag through the pointer. After a failed LoadFrame it is the one way
  // to tell whether the frame object still exists, since reading a member of a deleted frame would
  // be invalid.
  frame->m_pDeleted = &deleted;
  if (!frame->LoadFrame(IDR_QVCONV_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) {
    if (!deleted) {
      if (frame->GetSafeHwnd() != nullptr) frame->DestroyWindow();
      else delete frame;
    }
    return nullptr;
  }
  // The flag lives on this function's stack, so the pointer has to be cleared before returning.
  // Otherwise the destructor would later write into a dead stack slot.
  frame->m_pDeleted = nullptr;
  return frame;
}

void MainFrameAddFiles(CWnd* mainWnd, const CStringArray& files) {
  if (CQVConvMainFrame* frame = dynamic_cast<CQVConvMainFrame*>(mainWnd)) frame->AddFiles(files);
}

// ---- status bar and toolbar ----

__CMFCStatusBar::__CMFCStatusBar() : m_progress(std::make_shared<CZRProgress>(250, 16)) {}
__CMFCStatusBar::~__CMFCStatusBar() = default;

CSize __CMFCStatusBar::CalcFixedLayout(BOOL, BOOL) {
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont = ::SelectObject(dc, BarFont());
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  // The width 32767 asks for all the room there is. Only the borders and the 4 pixels of padding
  // are scaled, as the text height is already measured in device pixels. With borders of 1 and 1
  // at 144 dpi, the 6 pixels become 9, and a text height of 20 gives a bar of 29.
  return CSize(32767, QVScreenPixels(m_cyTopBorder + m_cyBottomBorder + 4) + tm.tmHeight);
}

// Panes without a progress range go straight to the base class. For the others, the range and the
// text are taken out of the pane while the base draws it and put back right after, so the pane's
// data is unchanged for the next paint.
void __CMFCStatusBar::OnDrawPane(CDC* pDC, CMFCStatusBarPaneInfo* pPane) {
  if (pPane->nProgressTotal <= 0) {
    CMFCStatusBar::OnDrawPane(pDC, pPane);
    return;
  }
  // The pane as the base draws it without its progress, then the widget over its text area.
  const long total = pPane->nProgressTotal;
  const CString text = pPane->strText;
  pPane->nProgressTotal = -1;
  pPane->strText.Empty();
  CMFCStatusBar::OnDrawPane(pDC, pPane);
  pPane->nProgressTotal = total;
  pPane->strText = text;
  CRect area = PaneTextRect(pPane);
  area.DeflateRect(1, 0);
  // The widget takes a percentage, whatever the pane's range is: 50 of 200 becomes 25.
  m_progress->SetPos(total > 0 ? static_cast<int>(pPane->nProgressCurr * 100 / total) : 0);
  m_progress->SetTextSize(10);
  m_progress->SetBounds(area.left, area.top, area.Width(), area.Height());
  m_progress->Draw(pDC);
}

BEGIN_MESSAGE_MAP(__CMFCToolBar, CMFCToolBar)
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_SIZE()
END_MESSAGE_MAP()

void __CMFCToolBar::OnWindowPosChanged(WINDOWPOS* lpwndpos) {
  CMFCToolBar::OnWindowPosChanged(lpwndpos);
  KeepNarrow();
}

void __CMFCToolBar::OnSize(UINT nType, int cx, int cy) {
  CMFCToolBar::OnSize(nType, cx, cy);
  KeepNarrow();
}

// Reached from both size messages. The SetWindowPos below raises them again, but by then the width
// equals the limit and the test fails, so the recursion ends after one round. At 144 dpi the limit
// is 237 pixels.
void __CMFCToolBar::KeepNarrow() {
  CRect rect;
  GetWindowRect(&rect);
  const int widest = QVScreenPixels(158);
  if (rect.Width() > widest)
    SetWindowPos(nullptr, 0, 0, widest, rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- the frame ----

IMPLEMENT_DYNAMIC(CQVConvMainFrame, CFrameWndEx)

BEGIN_MESSAGE_MAP(CQVConvMainFrame, CFrameWndEx)
  ON_WM_CLOSE()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SYSCOMMAND()
  ON_WM_DEVICECHANGE()
  ON_WM_GETMINMAXINFO()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
  ON_COMMAND(ID_QVCONV_CONVERT, OnConvert)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_CONVERT, OnUpdateConvert)
  ON_COMMAND(ID_QVCONV_TASK_EDIT_DVD, OnEditDVDPlaylist)
  ON_COMMAND(ID_QVCONV_EDIT_DVD_PLAYLIST, OnEditDVDPlaylist)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_TASK_EDIT_DVD, OnUpdateEditDVDPlaylist)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_EDIT_DVD_PLAYLIST, OnUpdateEditDVDPlaylist)
  ON_COMMAND(ID_QVCONV_LIST_DETAILS, OnListStyleDetails)
  ON_COMMAND(ID_QVCONV_LIST_THUMBNAILS, OnListStyleThumbnails)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_LIST_DETAILS, OnUpdateListStyle)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_LIST_THUMBNAILS, OnUpdateListStyle)
  ON_COMMAND(ID_QVCONV_HELP, OnHelp)
  ON_COMMAND(ID_QVCONV_CONTEXT_HELP, OnContextHelp)
  ON_COMMAND(ID_QVCONV_HELP_CONTENTS, OnHelpContents)
  ON_COMMAND(ID_QVCONV_DEFAULT_HELP, OnHelpContents)
  ON_UPDATE_COMMAND_UI(ID_QVCONV_PROGRESS_PANE, OnUpdateProgressPane)
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVConvMainFrame)
  ZRNOTIFY_HANDLER(CQVCONVJob::JobStateChanging, OnJobProgress)
  ZRNOTIFY_HANDLER(ZRMSG_JOBS_CHANGED, OnJobStateChanged)
  ZRNOTIFY_HANDLER(CQVCONVJob::JobChanged, OnJobStateChanged)
  ZRNOTIFY_HANDLER(CQVCONVJob::JobProgress, OnJobProgress)
  ZRNOTIFY_HANDLER(ZRMSG_COLLECTION_CHANGED, OnTasksChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEMS_ADDED, OnTasksAddedOrRemoved)
  ZRNOTIFY_HANDLER(ZRMSG_ITEMS_REMOVED, OnTasksAddedOrRemoved)
  ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnAnimationTick)
  ZRNOTIFY_HANDLER(ZRMSG_APPCTRL_PROFILE_CHANGED, OnProfileChanged)
END_ZRNOTIFY_MAP()

CSize CQVConvMainFrame::GetFixedFrameSize() { return g_frameShownSize.cx > 0 ? g_frameShownSize : g_frameSize; }
// Changes only the size the later size checks compare with. The window itself takes it at its next
// WM_SIZE.
void CQVConvMainFrame::SetFixedFrameSize(CSize size) { g_frameShownSize = size; }

CQVConvMainFrame::CQVConvMainFrame(UINT iconId) : m_nIconId(iconId) {
  // The players' video windows show the program's icon while nothing plays.
  CQVCONVPlayerVideoWnd::SetIdleIcon(iconId, 48, 48);
  // The agent holds a plain pointer to this frame, so the destructor has to take it back.
  GetShutdownAgent()->SetClient(this);
  g_frameSize.cx += 2 * ::GetSystemMetrics(SM_CXFRAME);
}

CQVConvMainFrame::~CQVConvMainFrame() {
  if (m_pDeleted != nullptr) *m_pDeleted = true;
  GetShutdownAgent()->SetClient(nullptr);
  DetachFromModel();
}

// Undoes the three attachments made in OnCreate. m_bObserving lets it run at any time: it does
// nothing for a frame that never attached or has already detached. The controller is asked for
// only if it exists, as the frame may outlive it.
void CQVConvMainFrame::DetachFromModel() {
  if (!m_bObserving) return;
  m_bObserving = FALSE;
  if (!IsAppCtrlCreated()) return;
  SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
  ctrl->Detach(this);
  if (SmartPtr<CQVCONVJobsCollection> jobs = ctrl->GetJobsCollection()) {
    jobs->Detach(this);
    jobs->DetachObserverFromJobs(this);
  }
}

POSITION CQVConvMainFrame::GetFirstRoutedViewPosition() { return m_routedViews.GetHeadPosition(); }

CCmdTarget* CQVConvMainFrame::GetNextRoutedView(POSITION& pos) {
  // GetNext sets the position to null after the last entry, so the call after that returns null
  // and ends the caller's loop.
  if (pos == nullptr) return nullptr;
  return m_routedViews.GetNext(pos);
}

void CQVConvMainFrame::AddRoutedView(CCmdTarget* view) {
  // Null is dropped here because GetNextRoutedView uses null to mean the end of the list. A stored
  // null would cut off the routing of the targets after it. A client without a settings pane hands
  // in such a null.
  if (view != nullptr) m_routedViews.AddTail(view);
}

void CQVConvMainFrame::RemoveRoutedView(CCmdTarget* view) {
  if (POSITION pos = m_routedViews.Find(view)) m_routedViews.RemoveAt(pos);
}

BOOL CQVConvMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIconId));
  cs.lpszClass = AfxRegisterWndClass(0, nullptr, nullptr, icon);
  // The frame has one fixed size, so it gets no maximize box. Without FWS_ADDTOTITLE the class
  // library does not put a document name in the title.
  cs.style &= ~(WS_MAXIMIZEBOX | FWS_ADDTOTITLE);
  cs.style |= WS_CLIPCHILDREN;
  return CFrameWndEx::PreCreateWindow(cs);
}

BOOL CQVConvMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  return CFrameWndEx::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

// The first target that handles a command ends the search, so the order decides who wins: the
// command handler, the routed views in the order they were added, the frame's own message map,
// then the application. CCmdTarget's version is called for the frame instead of the frame class's,
// which would start its own routing through the active view.
BOOL CQVConvMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  CPushRoutingFrame push(this);
  if (GetCommandHandler()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  POSITION pos = GetFirstRoutedViewPosition();
  while (CCmdTarget* view = GetNextRoutedView(pos))
    if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

int CQVConvMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // The base class calls OnCreateClient in here, so m_pMainView and the routed views are set for
  // the rest of this method.
  if (CFrameWndEx::OnCreate(lpCreateStruct) == -1) return -1;

  SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
  ctrl->Attach(this);
  SmartPtr<CQVCONVJobsCollection> jobs = ctrl->GetJobsCollection();
  jobs->Attach(this);
  jobs->AttachObserverToJobs(this);
  // Set before the first of the later exits with -1, so that the destructor still detaches the
  // observers if a bar cannot be created.
  m_bObserving = TRUE;

  CDockingManager::SetDockingMode(DT_SMART);
  EnableDocking(CBRS_ALIGN_ANY);

  if (!m_wndStatusBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
  static const UINT kIndicators[] = {ID_SEPARATOR, ID_QVCONV_PROGRESS_PANE};
  m_wndStatusBar.SetIndicators(kIndicators, 2);
  m_wndStatusBar.SetPaneWidth(1, QVScreenPixels(250));

  if (!m_wndMenuBar.Create(this, 0x50402808, AFX_IDW_MENUBAR)) return -1;
  m_wndMenuBar.SetPaneStyle(m_wndMenuBar.GetPaneStyle() | CBRS_SIZE_DYNAMIC | CBRS_TOOLTIPS | CBRS_FLYBY);
  CMFCPopupMenu::SetForceMenuFocus(FALSE);
  CMFCToolBar::SetMenuSizes(CSize(22, 22), CSize(16, 16));
  m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
  DockPane(&m_wndMenuBar);

  if (m_pMainView != nullptr) m_pMainView->LayoutPanelButtons();

  // The fixed size is one of a 96-dpi screen; the content is laid out in dialog units and grows
  // with the screen's DPI, so the frame grows with it (the sizing borders already do).
  CSize size = g_frameSize;
  HDC screen = ::GetDC(nullptr);
  const int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX), dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  const int borders = 2 * ::GetSystemMetrics(SM_CXFRAME);
  // The borders are taken off before scaling and added back after it, because the system already
  // reports them for this screen. With borders of 16 in all at 144 dpi, 826 becomes 810 * 1.5 + 16
  // = 1231, and the height 592 becomes 888.
  if (dpiX > 96) size.cx = ::MulDiv(size.cx - borders, dpiX, 96) + borders;
  if (dpiY > 96) size.cy = ::MulDiv(size.cy, dpiY, 96);
  // Has to be stored before SetWindowPos, because OnGetMinMaxInfo limits the window to this size
  // and would otherwise hold it at the unscaled one.
  g_frameShownSize = size;
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  // From here on OnSize enforces the fixed size. Earlier WM_SIZE messages come from the creation
  // itself and are left alone.
  m_bSized = TRUE;

  m_toolTip.SetMargins(CSize(2, 2));
  m_toolTip.SetLineSpace(1);
  m_toolTip.SetTipColors(RGB(235, 238, 243), RGB(76, 76, 76));
  if (m_toolTip.Create(this)) m_toolTip.ShowWindow(SW_HIDE);
  if (afxTooltipManager != nullptr) {
    CMFCToolTipInfo params;
    params.m_bVislManagerTheme = TRUE;
    afxTooltipManager->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, GetIconSizedToolTipClass(), &params);
  }

  // Each tick of this timer reaches OnAnimationTick through the notification map and from there
  // UpdateResultMessage, which polls the status bar text.
  m_animationTimer = new CZRTimer;
  m_animationTimer->SetPeriod(25);
  m_animationTimer->Attach(this);

  m_nToolTipTimer = SetTimer(kToolTipTimer, 500, nullptr);
  return 0;
}

BOOL CQVConvMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // An exception from the factory is turned into FALSE, which makes the creation of the frame fail
  // in the normal way, and CreateMainFrame returns null.
  try {
    m_pMainView = g_frameMainViewFactory(this, pContext);
    if (m_pMainView == nullptr) return FALSE;
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    // The view is added before the settings pane and so sees each command first.
    AddRoutedView(m_pMainView->GetClientWnd());
    AddRoutedView(m_pMainView->GetSettingsPane());
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

void CQVConvMainFrame::OnDestroy() {
  // Both timers are stopped before the base class handles the message, so that no tick works on a
  // status bar or tooltip that is being torn down.
  if (m_animationTimer) m_animationTimer->DetachAll();
  if (m_nToolTipTimer != 0) KillTimer(kToolTipTimer);
  m_nToolTipTimer = 0;
  CFrameWndEx::OnDestroy();
  m_routedViews.RemoveAll();
  // The view's window deletes the view, so the pointer is cleared here. The methods that use it
  // test for null.
  m_pMainView = nullptr;
}

void CQVConvMainFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
  // The smallest and the largest tracking size are the same, which leaves a drag of the border no
  // room to change anything.
  const CSize fixed = GetFixedFrameSize();
  const POINT size{fixed.cx, fixed.cy};
  lpMMI->ptMaxSize = size;
  lpMMI->ptMinTrackSize = size;
  lpMMI->ptMaxTrackSize = size;
  CFrameWndEx::OnGetMinMaxInfo(lpMMI);
}

void CQVConvMainFrame::OnSize(UINT nType, int cx, int cy) {
  CFrameWndEx::OnSize(nType, cx, cy);
  if (nType == SIZE_MINIMIZED || !m_bSized) return;
  // A size the window manager gave it (a drag of its border) goes back to the fixed one.
  CRect rect;
  GetWindowRect(&rect);
  const CSize fixed = GetFixedFrameSize();
  // The size is set only when it differs. The WM_SIZE caused by this call then finds the sizes
  // equal, which stops the recursion.
  if (rect.Width() != fixed.cx || rect.Height() != fixed.cy)
    SetWindowPos(nullptr, 0, 0, fixed.cx, fixed.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CQVConvMainFrame::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  // The hit codes from HTLEFT to HTBOTTOMRIGHT are the borders and corners. They show the plain
  // arrow, as the sizing cursors would promise a resize that the fixed size does not allow.
  if (nHitTest >= HTLEFT && nHitTest <= HTBOTTOMRIGHT) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
  }
  return CFrameWndEx::OnSetCursor(pWnd, nHitTest, message);
}

LRESULT CQVConvMainFrame::OnPowerBroadcast(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = Default();
  (void)lParam;
  // The visual-style entry points are bound for the process's life here: nothing to rebind.
  if (wParam == PBT_APMRESUMESUSPEND && CMFCVisualManager::GetInstance() != nullptr) RedrawWindow();
  return result;
}

void CQVConvMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
  // Windows uses the low four bits of the command for itself, so they are masked off before
  // comparing.
  const UINT command = nID & 0xFFF0;
  if (command == SC_SCREENSAVE) {
    // Returning without the base class keeps the screen saver from starting. This needs both the
    // setting and a running task.
    if (GetAppSettings()->GetDisableScreenSaver() && QVGetJobs()->HasActiveJob()) return;
  } else if (command == SC_CLOSE) {
    // Set before StopAll so that the end of the run it causes is already seen as part of closing.
    // A cancelled question sets it back.
    m_bClosing = TRUE;
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    if (jobs->HasActiveJob()) {
      SmartPtr<CQVConvSettings> settings = GetAppSettings();
      if (settings->GetShowWarnings()) {
        BOOL dontShow = FALSE;
        const int answer = GetCommandUI().askWithCheckBox(GetShellMessageText(25), &dontShow, AfxGetMainWnd());
        // The check box is kept whichever button was pressed, so a user who cancels the close can
        // still turn the warning off. With warnings off, the running tasks are stopped without a
        // question.
        settings->SetShowWarnings(dontShow ? 0 : 1);
        if (answer == 101 || answer == 102) {
          m_bClosing = FALSE;
          return;
        }
      }
      jobs->StopAll();
    }
  }
  // For SC_CLOSE the base class goes on to WM_CLOSE, so OnClose runs next and makes its own check
  // with CanClose.
  CFrameWndEx::OnSysCommand(nID, lParam);
}

BOOL CQVConvMainFrame::CanClose(BOOL ask) {
  if (QVGetJobs()->IsIdle()) return TRUE;
  // With ask off this is a silent test, as CanShutDown needs: it must not open a message box while
  // a shutdown is being considered.
  if (!ask) return FALSE;
  return AfxMessageBox(GetShellMessageText(24), MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void CQVConvMainFrame::OnClose() {
  m_bClosing = TRUE;
  if (!CanClose(TRUE)) {
    m_bClosing = FALSE;
    return;
  }
  // The dispatcher is turned off only once the close is certain, and before the base class
  // destroys the window.
  if (SmartPtr<CQVCONVJobsDispatcher> dispatcher = GetAppCtrl()->GetJobsDispatcher()) dispatcher->SetEnabled(0);
  CFrameWndEx::OnClose();
}

// A frame that is disabled, as it is behind a modal dialog, or hidden counts as not ready.
BOOL CQVConvMainFrame::CanShutDown() { return CanClose(FALSE) && IsWindowVisible() && IsWindowEnabled(); }

BOOL CQVConvMainFrame::RunShutdownCountDown() {
  CString title = QVLoadString(57344);
  if (title.IsEmpty()) title = g_szProductName;
  const CString caption = GetShellMessageText(23) + " - " + title;
  CZRCountDownDlg dialog(caption, this);
  dialog.SetDuration(20);
  return dialog.DoModal() == 0;
}

int CQVConvMainFrame::SaveBeforeShutdown() {
  CQVConvApp* app = GetConvApp();
  // Without an application object there is nothing to save, and that counts as success.
  return app == nullptr || app->SaveSettingsAndTasks();
}

void CQVConvMainFrame::AddFiles(const CStringArray& paths) {
  CWaitCursor wait;
  // Errors are reported here and not passed on, so a caller such as MainFrameAddFiles needs no
  // handling of its own.
  try {
    CStringArray files;
    ExpandFilesAndFolders(files, paths, GetAppSettings()->GetIncludeSubFolders() != 0, nullptr, false);
    QVGetJobs()->Import(files, -1, nullptr, FALSE);
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
}

// ---- popup menus ----

BOOL CQVConvMainFrame::OnShowPopupMenu(CMFCPopupMenu* pMenuPopup) {
  CFrameWndEx::OnShowPopupMenu(pMenuPopup);
  if (pMenuPopup == nullptr) return TRUE;
  CMFCPopupMenuBar* bar = pMenuPopup->GetMenuBar();
  // CommandToIndex gives a negative index when the menu does not have the command, so menus
  // without these entries pass through unchanged.
  const int iTunes = bar->CommandToIndex(ID_QVCONV_INSERT_COMPLETED_ITUNES);
  if (iTunes >= 0 && !IsITunesIntegrationEnabled()) bar->RemoveButton(iTunes);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  const int convert = bar->CommandToIndex(ID_QVCONV_CONVERT);
  if (convert >= 0) {
    // Convert and Resume share one place in the menu. Whichever is there is replaced at the same
    // index when it does not fit the queue: Resume if a task is paused, Convert if none is.
    if (jobs->HasPausedJob()) {
      bar->RemoveButton(convert);
      bar->InsertButton(CMFCToolBarMenuButton(ID_QVCONV_RESUME, nullptr, -1, "&Resume"), convert);
    }
  } else {
    const int resume = bar->CommandToIndex(ID_QVCONV_RESUME);
    if (resume >= 0 && !jobs->HasPausedJob()) {
      bar->RemoveButton(resume);
      bar->InsertButton(CMFCToolBarMenuButton(ID_QVCONV_CONVERT, nullptr, -1, "&Convert\tCtrl+Shift+S"), resume);
    }
  }
  // Submenus are counted too. Opening a menu and then its submenu gives 2, and closing the submenu
  // gives 1. The list commands come back only at 0, when OnClosePopupMenu has seen the last one
  // close.
  ++m_nOpenPopupMenus;
  if (m_pMainView != nullptr) m_pMainView->EnableListCommands(m_nOpenPopupMenus < 1);
  return TRUE;
}

void CQVConvMainFrame::OnClosePopupMenu(CMFCPopupMenu* pMenuPopup) {
  CFrameWndEx::OnClosePopupMenu(pMenuPopup);
  --m_nOpenPopupMenus;
  if (m_nOpenPopupMenus <= 0 && m_pMainView != nullptr) m_pMainView->EnableListCommands(TRUE);
}

// ---- notifications ----

void CQVConvMainFrame::ReattachToJobs() {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  // Detaching first keeps a task that is already observed from being attached twice, which would
  // deliver its notifications twice. Attaching again also takes in tasks that are new to the list.
  jobs->DetachObserverFromJobs(this);
  jobs->AttachObserverToJobs(this);
}

void CQVConvMainFrame::OnJobStateChanged(ISubject*, IMessage*) {
  UpdateStatusProgress();
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  if (jobs->HasActiveJob()) {
    if (jobs->AreAllJobsActive()) {
      // Remembers that a run took place, so that the branch below runs once at its end and not on
      // each later change of an idle queue.
      m_bWasConverting = TRUE;
      // The result message is shown only while the list is unchanged since the run, so the mark is
      // cleared as the run starts.
      m_bListChanged = FALSE;
      SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
      // The preview is closed and its controls are disabled for the length of the run. The end of
      // the run enables them again.
      if (SmartPtr<CQVCONVPlayerCtrl> control = player->GetCtrl()) control->Close();
      EnablePreviewControls(false);
    }
  } else if (m_bWasConverting) {
    m_bWasConverting = FALSE;
    EnablePreviewControls(true);
    ShowQueueResult();
    if (jobs->GetSucceededCount() > 0 && GetAppSettings()->GetAutoInsertIntoITunes())
      PostMessage(WM_COMMAND, ID_QVCONV_AUTO_INSERT_ITUNES, 0);
    // Comes last because the sound holds up this thread until it has ended. By then the result
    // text is composed and the iTunes command, when wanted, is waiting in the message queue.
    PlayCompletionSound();
  }
}

void CQVConvMainFrame::OnJobProgress(ISubject*, IMessage*) { UpdateStatusProgress(); }

// The collection itself changed, so the set of tasks to observe may have changed with it.
void CQVConvMainFrame::OnTasksChanged(ISubject*, IMessage*) { ReattachToJobs(); }

// Makes the next tick take down a result message that no longer describes the list.
void CQVConvMainFrame::OnTasksAddedOrRemoved(ISubject*, IMessage*) { m_bListChanged = TRUE; }

void CQVConvMainFrame::OnAnimationTick(ISubject*, IMessage*) { UpdateResultMessage(); }

void CQVConvMainFrame::OnProfileChanged(ISubject*, IMessage*) {
  m_bListChanged = TRUE;
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  for (int i = 0; i < jobs->GetCount(); ++i) {
    SmartPtr<CQVCONVJob> job = jobs->GetJob(i);
    // Only tasks that are not active are told. Their observers get the notice that the properties
    // have changed, while an active task is left undisturbed.
    if (!job->IsNotActive()) continue;
    CZRMessage changed(CQVCONVJob::JobPropertiesChanged);
    job->Notify(nullptr, &changed);
  }
}

// ---- progress and result ----

int CQVConvMainFrame::GetOverallPercent() {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  const int n = jobs->GetCount();
  if (n == 0 || !jobs->HasActiveJob()) return 0;
  int percent = 0;
  if (SmartPtr<CQVCONVJob> current = jobs->GetCurrentJob()) percent = current->GetPercent();
  // Finished tasks count in full and the current one by its share of the list. With 4 tasks, 1
  // completed and the current one at 60 percent, this is 25 + 15 = 40. MulDiv rounds each part to
  // the nearest whole number.
  return ::MulDiv(100, jobs->GetCompletedCount(), n) + ::MulDiv(1, percent, n);
}

void CQVConvMainFrame::UpdateStatusProgress() {
  // The pane has a progress range only after OnUpdateProgressPane has switched it on, so earlier
  // notifications are ignored.
  if (!m_bProgressShown || m_wndStatusBar.GetSafeHwnd() == nullptr) return;
  const int percent = GetOverallPercent();
  if (percent > 0) m_wndStatusBar.SetPaneProgress(1, percent, TRUE);
}

void CQVConvMainFrame::OnHelpContents() {
  if (CWinApp* app = AfxGetApp()) app->OnHelpFinder();
}

void CQVConvMainFrame::OnHelp() {
  // The window with the keyboard, or the nearest of its parents inside the frame that answers
  // WM_COMMANDHELP (the main view and its panes), names the help; else the class library's help
  // of the active window (a dialog's own), else the contents.
  for (HWND h = ::GetFocus(); h != nullptr && h != m_hWnd && ::IsChild(m_hWnd, h); h = ::GetParent(h))
    if (::SendMessage(h, WM_COMMANDHELP, 0, 0)) return;
  if (CWinApp* app = AfxGetApp()) app->OnHelp();
}

DWORD CQVConvMainFrame::HelpContextAt(POINT screen) const {
  for (HWND h = ::WindowFromPoint(screen); h != nullptr && (h == m_hWnd || ::IsChild(m_hWnd, h)); h = ::GetParent(h)) {
    POINT client = screen;
    ::ScreenToClient(h, &client);
    // Each window expects the point in its own client coordinates, so it is converted again from
    // the screen point at every level. The first answer other than 0 wins.
    if (const LRESULT context = ::SendMessage(h, WM_HELPHITTEST, 0, MAKELPARAM(client.x, client.y)))
      return static_cast<DWORD>(context);
    // The frame is the last window asked. The climb must not go on to windows outside it.
    if (h == m_hWnd) break;
  }
  return 0;
}

void CQVConvMainFrame::OnContextHelp() {
  // "What's This": the help cursor until the next click or key. A left click inside the frame
  // opens the help of what was clicked (the window there or the nearest of its parents that
  // answers WM_HELPHITTEST, else the contents); any other click or key ends the mode.
  if (m_hWnd == nullptr || ::GetCapture() != nullptr) return;
  HCURSOR helpCursor = ::LoadCursor(nullptr, IDC_HELP);
  ::SetCapture(m_hWnd);
  ::SetCursor(helpCursor);
  bool chosen = false;
  DWORD context = 0;
  MSG msg{};
  // The loop also ends when another window takes the capture, since the mode can then no longer
  // see every click.
  while (::GetCapture() == m_hWnd) {
    // GetMessage returns 0 for WM_QUIT and has removed it from the queue. It is posted again so
    // that the program's main loop sees it and ends too.
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) {
      POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      // A click in a client area carries client coordinates, while a non-client click already
      // carries screen coordinates. Both have to be screen points for the test against the frame.
      if (msg.message == WM_LBUTTONDOWN) ::ClientToScreen(msg.hwnd, &at);
      CRect frame;
      GetWindowRect(&frame);
      chosen = frame.PtInRect(at) != FALSE;
      if (chosen) context = HelpContextAt(at);
      break;
    }
    // Key releases are left out because letting go of the Shift+F1 that started the mode would
    // otherwise end it at once.
    if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.message != WM_KEYUP &&
         msg.message != WM_SYSKEYUP) ||
        msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN)
      break;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE || msg.message == WM_SETCURSOR) {
      ::SetCursor(helpCursor);
      continue;
    }
    // The remaining mouse messages and the key releases are swallowed, so the windows below do not
    // react to them during the mode.
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) || msg.message == WM_KEYUP ||
        msg.message == WM_SYSKEYUP)
      continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  // Released only if the frame still holds it, so that a capture taken by another window is not
  // broken.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (!chosen) return;
  if (CWinApp* app = AfxGetApp()) app->WinHelp(context, context != 0 ? HELP_CONTEXT : HELP_FINDER);
}

void CQVConvMainFrame::OnUpdateProgressPane(CCmdUI*) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  if (jobs->GetCount() == 0 || !jobs->HasActiveJob()) {
    // Repeated updates are harmless here. Switching the bar on, however, is guarded by
    // m_bProgressShown, so that a running bar is not set up again at each update.
    m_wndStatusBar.EnablePaneProgressBar(1, -1);
    m_bProgressShown = FALSE;
  } else if (!m_bProgressShown) {
    m_wndStatusBar.EnablePaneProgressBar(1, 100, TRUE);
    m_bProgressShown = TRUE;
  }
}

void CQVConvMainFrame::ShowQueueResult() {
  // Stays FALSE for an empty list, so no message appears then. Otherwise it turns TRUE only when
  // text, colour and bitmap are all set.
  m_bResultReady = FALSE;
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  if (jobs->GetCount() == 0) return;
  m_strPendingResult = GetShellMessageText(32) + " ";
  if (jobs->GetUnsuccessfulCount() > 0) {
    m_strPendingResult += GetShellMessageText(33);
    // Why: the first failed task's reason, after its name.
    for (int i = 0; i < jobs->GetCount(); ++i) {
      SmartPtr<CQVCONVJob> job = jobs->GetJob(i);
      if (!job->IsUnsuccessful()) continue;
      const CString reason = job->GetPropertyText(CQVCONVJob::PropNotes);
      // A failed task without a note is passed over in favour of the next one that has a note. The
      // message then ends like ": clip.avi - reason", or stops after the general text if no failed
      // task has a note.
      if (reason.IsEmpty()) continue;
      m_strPendingResult += ": " + ExtractFileName(job->GetPropertyText(CQVCONVJob::PropName)) + " - " + reason;
      break;
    }
    m_clrPendingResult = RGB(255, 170, 170);
    m_nPendingResultBitmap = IDB_QVCONV_RESULT_FAILED;
  } else {
    m_strPendingResult += GetShellMessageText(34);
    m_clrPendingResult = RGB(255, 255, 0);
    m_nPendingResultBitmap = IDB_QVCONV_RESULT_OK;
  }
  m_bResultReady = TRUE;
}

void CQVConvMainFrame::UpdateResultMessage() {
  if (m_wndStatusBar.GetSafeHwnd() == nullptr) return;
  const CString paneText = m_wndStatusBar.GetPaneText(0);
  if (paneText.IsEmpty()) {
    // The message goes up only in an empty pane, so it does not overwrite a menu prompt. It also
    // needs a finished run, an unchanged list and an idle queue.
    if (m_bResultReady && !m_bListChanged && QVGetJobs()->IsIdle()) {
      m_wndStatusBar.SetPaneText(0, m_strPendingResult);
      // Kept so that later ticks can tell this message from a text somebody else has put in the
      // pane.
      m_strShownResult = m_strPendingResult;
      m_wndStatusBar.SetPaneTextColor(0, m_clrPendingResult);
      if (HBITMAP bitmap = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nPendingResultBitmap))) {
        m_wndStatusBar.SetPaneIcon(0, bitmap);
        ::DeleteObject(bitmap);
      }
    }
  } else if (!m_strShownResult.IsEmpty()) {
    const bool replaced = paneText.CompareNoCase(m_strShownResult) != 0;
    if (replaced || !m_bResultReady || m_bListChanged || QVGetJobs()->HasActiveJob()) {
      // Replaced by another text (a menu prompt): it stays down until the next queue ends.
      if (replaced) m_bResultReady = FALSE;
      m_wndStatusBar.SetPaneIcon(0, static_cast<HICON>(nullptr));
      m_wndStatusBar.SetPaneTextColor(0);
      // Only the frame's own message is cleared. A text that has replaced it stays, while the icon
      // and colour of the result are removed in both cases.
      if (paneText == m_strShownResult) m_wndStatusBar.SetPaneText(0, "");
      m_strShownResult.Empty();
      m_wndStatusBar.InvalidatePaneContent(0);
    }
  }
}

void CQVConvMainFrame::PlayCompletionSound() {
  // A run that ends because the window is closing stays silent, which also avoids waiting for the
  // sound.
  if (m_bClosing) return;
  if (GetAppSettings()->GetPlaySound()) PlaySoundResource(MAKEINTRESOURCE(IDR_QVCONV_COMPLETION_SOUND));
}

// ---- tooltips ----

void CQVConvMainFrame::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kToolTipTimer) {
    UpdateToolTip();
    return;
  }
  CFrameWndEx::OnTimer(nIDEvent);
}

void CQVConvMainFrame::UpdateToolTip() {
  UINT id = 0;
  CString text;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // Windows are searched for a tip only while the left button is up and the frame is enabled, so
  // not during a drag or behind a modal dialog.
  if ((::GetKeyState(VK_LBUTTON) & 0x8000) == 0 && IsWindowEnabled()) {
    HWND under = ::WindowFromPoint(cursor);
    if (under != nullptr && (under == m_hWnd || ::IsChild(m_hWnd, under))) {
      char className[32] = {};
      ::GetClassNameA(under, className, sizeof className);
      // A combo box with its list open gets no window tip, which would cover the list.
      const bool droppedCombo =
          lstrcmpiA(className, "ComboBox") == 0 && ::SendMessage(under, CB_GETDROPPEDSTATE, 0, 0) != 0;
      // Climbs from the window under the cursor to the nearest one with a help context id, and no
      // higher than the frame. The same id serves below as the number of the tip's string.
      for (HWND w = under; !droppedCombo && w != nullptr && id == 0; w = ::GetParent(w)) {
        id = static_cast<UINT>(::GetWindowContextHelpId(w));
        if (w == m_hWnd) break;
      }
    }
  }
  // No window had a tip, so the view is asked for one about the task under the cursor. An id of 0
  // or an empty text counts as none.
  if (id == 0 && m_pMainView != nullptr) {
    UINT tipId = 0;
    CString tipText;
    if (m_pMainView->GetTaskTipAtCursor(tipId, tipText) && tipId != 0 && !tipText.IsEmpty()) {
      id = tipId;
      text = tipText;
    }
  }
  if (id == 0) {
    if (m_toolTip.GetSafeHwnd() != nullptr) m_toolTip.HideTipWindow();
    m_nLastToolTipId = 0;
    return;
  }
  // The cursor is still on the same item, so the tip is left as it is. Without this test each
  // timer tick would hide it and show it again.
  if (id == m_nLastToolTipId) return;
  if (text.IsEmpty()) text = QVLoadString(id);
  if (m_toolTip.GetSafeHwnd() == nullptr) return;
  m_toolTip.HideTipWindow();
  // The id is not recorded here, so an item without text is looked up again at the next tick.
  if (text.IsEmpty()) return;
  CString title, body = text;
  // The part before the first line break is the body and the rest is the title: "Starts the
  // queue\nConvert" gives the body "Starts the queue" and the title "Convert". With a break at the
  // very start or end, the whole text is the body.
  const int nl = text.Find('\n');
  if (nl > 0 && nl < text.GetLength() - 1) {
    body = text.Left(nl);
    title = text.Mid(nl + 1);
  }
  m_toolTip.SetTipText(title, body);
  m_toolTip.ShowTipWindow(CPoint(cursor.x, cursor.y + 25), 6, 1000, 5000);
  m_nLastToolTipId = id;
}

// ---- device changes ----

BOOL CQVConvMainFrame::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) {
  HandleDeviceChange(nEventType, dwData);
  return TRUE;
}

void CQVConvMainFrame::HandleDeviceChange(UINT event, DWORD_PTR data) {
  if (!GetAppSettings()->GetAutoRespondToDVD() || !QVGetJobs()->IsIdle()) return;
  const DEV_BROADCAST_HDR* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  // Some device events come without data, so the pointer is tested before the header is read. The
  // cast below is valid only for the volume type.
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  const DEV_BROADCAST_VOLUME* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
  // This flag marks a change of the disc in a drive, as opposed to a drive being added or removed.
  if ((volume->dbcv_flags & DBTF_MEDIA) == 0) return;
  if (event == DBT_DEVICEARRIVAL && ::GetActiveWindow() == m_hWnd) {
    // The drives in the order of their bits of GetLogicalDrives.
    for (const win32::Volume& drive : win32::ListDrives()) {
      const int letter = win32::DriveBit(drive.root);
      // Bit 0 of the mask stands for A:, so a disc in E: is reported as bit 4, the value 16.
      // Drives without a letter or outside the event are skipped.
      if (letter < 0 || letter >= 26 || (volume->dbcv_unitmask & (1u << letter)) == 0) continue;
      const CString root(drive.root.c_str());
      if (::GetDriveType(root) != DRIVE_CDROM) continue;
      // This file is part of every DVD-Video disc, so its absence rules out data and audio discs.
      if (::GetFileAttributes(root + "VIDEO_TS/VIDEO_TS.IFO") == INVALID_FILE_ATTRIBUTES) continue;
      // Posted, so that the device notification can return before the command starts. The loop
      // stops at the first match, so one event adds at most one command.
      PostMessage(WM_COMMAND, ID_QVCONV_ADD_DVD, 0);
      break;
    }
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    // Unlike an arrival, a removal is handled even when the frame is not the active window, as the
    // tasks of a disc that is gone should not stay in the list.
    QVGetJobs()->RemoveVanishedDVDJobs();
  }
}

// ---- list style ----

void CQVConvMainFrame::OnListStyleDetails() {
  if (m_pMainView != nullptr) m_pMainView->SetListStyle(true);
}

void CQVConvMainFrame::OnListStyleThumbnails() {
  if (m_pMainView != nullptr) m_pMainView->SetListStyle(false);
}

// Serves both commands, and the id tells which one is being updated. The two results are
// opposites, so exactly one of the entries carries the mark.
void CQVConvMainFrame::OnUpdateListStyle(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  const bool thumbnails = GetAppSettings()->GetThumbnailsView() != 0;
  pCmdUI->SetRadio(pCmdUI->m_nID == ID_QVCONV_LIST_THUMBNAILS ? thumbnails : !thumbnails);
}
