// The main view: its children, their layout, the launcher panel, and how it follows the queue,
// the selection and the preview player.
#include "views/main_view.h"

#include <gdiplus.h>
#include <win32/dragimage.h>

#include "app/app.h"
#include "app/app_ctrl.h"
#include "app/command_handler.h"
#include "app/frame_resource.h"
#include "app/settings.h"
#include "core/exception.h"
#include "core/verprobe.h"
#include "engine/player.h"
#include "model/jobs_collection.h"
#include "ui/drawing_items_list.h"
#include "ui/panel_button.h"
#include "views/list_columns.h"
#include "views/main_view_panes.h"
#include "views/mainview_resource.h"

namespace {

constexpr COLORREF kListBackground = RGB(238, 241, 242);
constexpr Gdiplus::ARGB kPanelFill = 0xFF2F2F2F;
// Both ends of the glow are white and differ only in the top byte, the alpha: 0x0A is 10 of 255,
// about 4 percent opaque, and 0xFF is solid. The gradient therefore fades in and out over the
// panel's fill without changing hue.
constexpr Gdiplus::ARGB kGlowFaint = 0x0AFFFFFF;
constexpr Gdiplus::ARGB kGlowFull = 0xFFFFFFFF;
constexpr DWORD kBarStyle = 0x40402834;
constexpr DWORD kLauncherStyle = 0x40002034;

IQVConvFrameClient* MakeMainView(CQVConvMainFrame* frame, CCreateContext*) {
  CQVConvMainView* view = new CQVConvMainView;
  // A failed window deletes its view.
  return view->CreatePane(frame) ? view : nullptr;
}

// The comma expression runs the registration while the module's globals are initialised, so the
// factory is in place without a call from elsewhere. The bool itself carries no information.
const bool g_installed = (InstallMainView(), true);

}  // namespace

void InstallMainView() { InstallMainViewFactory(&MakeMainView); }

// ---- notifications ----

BEGIN_ZRNOTIFY_MAP(CQVConvMainView::CReceiver)
  ZRNOTIFY_HANDLER(CQVCONVJob::JobChanged, OnJobChanged)
  ZRNOTIFY_HANDLER(ZRMSG_JOBS_CHANGED, OnJobChanged)
  ZRNOTIFY_HANDLER(ZRMSG_COLLECTION_CHANGED, OnItemsChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEMS_ADDED, OnItemsChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEMS_REMOVED, OnItemsChanged)
  ZRNOTIFY_HANDLER(ZRMSG_SELECTION_CHANGED, OnSelectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_ITEM_SELECTION_CHANGED, OnSelectionChanged)
  ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnTimerTick)
  ZRNOTIFY_HANDLER(ZRMSG_PLAYER_OPEN_FAILED, OnPlayerOpenFailed)
END_ZRNOTIFY_MAP()

void CQVConvMainView::CReceiver::OnJobChanged(ISubject*, IMessage*) {
  CQVConvMainView* view = m_pView;
  // The panes and command states are switched first, then the player and the Edit DVD button
  // follow the same queue state. Each of the three calls checks for the windows it needs, so a
  // notice that comes before the children exist does no harm.
  view->UpdateForQueueState();
  view->SyncPlayerWithSelection();
  view->UpdateEditDVDButton();
  if (view->m_hWnd == nullptr) return;
  // UpdateWindow paints at once what is already invalid, instead of waiting until the message
  // queue runs empty. That keeps the progress moving on screen while job notices follow each other
  // closely.
  view->UpdateWindow();
  if (view->m_pSettingsPane != nullptr && view->m_pSettingsPane->m_hWnd != nullptr) view->m_pSettingsPane->UpdateWindow();
  if (view->m_pInfoPane != nullptr && view->m_pInfoPane->m_hWnd != nullptr) view->m_pInfoPane->UpdateWindow();
}

// Jobs that came with the change do not have the receiver yet, while the others do. It is taken
// off the jobs and attached afresh, so that attaching starts from the same state for old and new
// jobs alike.
void CQVConvMainView::CReceiver::OnItemsChanged(ISubject*, IMessage*) {
  SmartPtr<CQVCONVJobsCollection> jobs = GetAppCtrl()->GetJobsCollection();
  jobs->DetachObserverFromJobs(this);
  jobs->AttachObserverToJobs(this);
  m_pView->SyncPlayerWithSelection();
  m_pView->UpdateEditDVDButton();
}

void CQVConvMainView::CReceiver::OnSelectionChanged(ISubject*, IMessage*) {
  m_pView->SyncPlayerWithSelection();
  m_pView->UpdateEditDVDButton();
}

// Panel elements are attached to the same timer and get the tick themselves; the view's share is
// to repaint those that report a change.
void CQVConvMainView::CReceiver::OnTimerTick(ISubject*, IMessage*) { m_pView->RefreshPanel(); }

// Play Source or Play Target on a file whose graph could not be built: told as the command
// tells a source the player refuses at once.
void CQVConvMainView::CReceiver::OnPlayerOpenFailed(ISubject*, IMessage* message) {
  if (message == nullptr) return;
  // The cast relies on the open-failed notice carrying a CZRErrorMessage; whoever sends this
  // message id must keep to that type. The exception object is built only to be reported and is
  // not thrown, so nothing unwinds through the notifier.
  const auto* error = static_cast<CZRErrorMessage*>(message);
  CZRHRFailedException e(static_cast<HRESULT>(error->Code), error->Text, TRUE);
  ReportException(&e);
}

// ---- life ----

CQVConvMainView::CQVConvMainView()
    : CZRHelpFormNoActivateParentView(IDD_QV_MAIN_VIEW), m_receiver(this), m_panelTimer(new CZRTimer) {
  // The defaults are kept in three maps keyed by property id, which GetColumnDefault reads. They
  // are the built-in values and do not follow what the user later does with the list's columns.
  int count = 0;
  const QVTaskColumnDefault* defaults = GetTaskColumnDefaults(&count);
  for (int i = 0; i < count; ++i) {
    m_columnVisible[defaults[i].propertyId] = defaults[i].visible;
    m_columnWidth[defaults[i].propertyId] = defaults[i].width;
    m_columnAlwaysVisible[defaults[i].propertyId] = defaults[i].alwaysVisible;
  }
  m_panelTimer->SetPeriod(30);
  m_panelTimer->Attach(&m_receiver);
}

// Each step has its own try block, so a failure in one neither skips the later ones nor leaves the
// destructor as an exception. The order matters as well: the timer and the model must let go of
// the receiver, a member of this view, before the members are destroyed.
CQVConvMainView::~CQVConvMainView() {
  try {
    ClearPanel();
  } catch (...) {
  }
  try {
    // This has to come after ClearPanel, which empties the timer's observers but then attaches the
    // receiver again.
    m_panelTimer->Detach(&m_receiver);
  } catch (...) {
  }
  try {
    DetachFromModel();
  } catch (...) {
  }
  try {
    // OnDestroy has normally saved the layout already, with the widths read from the live window.
    // When the window is gone, SaveTaskListColumns leaves out that reading and stores the columns
    // as the list object holds them.
    if (m_bInitialised) SaveTaskListColumns(m_details);
  } catch (...) {
  }
  if (m_pDropHelper != nullptr) m_pDropHelper->Release();
  m_pDropHelper = nullptr;
  // The thumbnails list's window is gone with this view's; its object is ours.
  if (m_pThumbnails != nullptr && m_pThumbnails->m_hWnd != nullptr) m_pThumbnails->DestroyWindow();
  delete m_pThumbnails;
  m_pThumbnails = nullptr;
}

// Selector 0 reads the visibility, 1 the width and any other value the always-visible flag. For
// example, (1, 9) gives 330 and (0, 2) gives 0, while (1, 13) gives -1 because property 13 is not
// a default column. The stored values are not negative, so -1 is unambiguous.
int CQVConvMainView::GetColumnDefault(int what, int propertyId) const {
  const std::map<int, int>& map = what == 0 ? m_columnVisible : (what == 1 ? m_columnWidth : m_columnAlwaysVisible);
  auto found = map.find(propertyId);
  return found == map.end() ? -1 : found->second;
}

BOOL CQVConvMainView::CreatePane(CWnd* frame) {
  if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST,
              nullptr))
    return FALSE;
  try {
    // The message is sent from here so that an exception while the children are built can be
    // turned into a FALSE result. A second WM_INITIALUPDATE is ignored, because OnInitialUpdate
    // returns once m_bInitialised is set.
    SendMessage(WM_INITIALUPDATE);
  } catch (...) {
    // After this call the object no longer exists: no member may be used below it, and the caller
    // must not delete the view.
    DestroyWindow();  // the window deletes its view
    return FALSE;
  }
  return TRUE;
}

// The class has no background brush because OnEraseBkgnd does the painting, and a change of size
// repaints the whole view. WS_CLIPCHILDREN keeps that painting off the lists, panes and toolbars,
// which would flicker otherwise.
BOOL CQVConvMainView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
  cs.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  return CZRHelpFormNoActivateParentView::PreCreateWindow(cs);
}

// The base class's OnInitialUpdate reaches this through UpdateData. The controls are bound a
// single time, and the flag is set only after the last one, so elsewhere it means that m_details
// and the other controls are attached to their windows.
void CQVConvMainView::DoDataExchange(CDataExchange* pDX) {
  if (m_bInitialised) return;
  CZRHelpFormNoActivateParentView::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_QV_MAIN_LIST, m_details);
  DDX_Control(pDX, IDC_QV_MAIN_VIDEO, m_video);
  DDX_Control(pDX, IDC_QV_MAIN_TIME, m_time);
  DDX_Control(pDX, IDC_QV_MAIN_PANEL, m_panel);
  m_bInitialised = TRUE;
}

// The base call binds the dialog's controls, on which everything after it depends. The receiver is
// attached before the children exist, which the update methods allow for with their null checks.
// ApplyListStyle needs both lists and UpdateForQueueState both panes, so they follow
// BuildChildren. m_bPanelReady comes last: until then RefreshPanel does nothing and SetListStyle
// merely stores the setting.
void CQVConvMainView::OnInitialUpdate() {
  if (m_bInitialised) return;
  CZRHelpFormNoActivateParentView::OnInitialUpdate();
  AttachToModel();
  if (m_dropTarget.Register(this)) {
    void* helper = nullptr;
    // The shell's drag image helper is optional. If it cannot be created the pointer stays null
    // and start-up goes on; if it can, the reference obtained here is released in the destructor.
    if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                   &helper)))
      m_pDropHelper = static_cast<IDropTargetHelper*>(helper);
  }
  CreateTaskBar();
  BuildChildren();
  ApplyListStyle();
  m_taskBar.ShowWindow(SW_SHOW);
  m_time.ShowWindow(SW_SHOW);
  m_seekBar.ShowWindow(SW_SHOW);
  m_playerBar.ShowWindow(SW_SHOW);
  m_video.ShowWindow(SW_SHOW);
  UpdateForQueueState();
  SyncPlayerWithSelection();
  m_bPanelReady = TRUE;
}

// The receiver observes four sources: the application controller, the collection, the jobs in it
// and the preview player. The player is kept in m_observedPlayer so that DetachFromModel detaches
// from the very object attached to here.
void CQVConvMainView::AttachToModel() {
  if (m_bAttached) return;
  SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
  SmartPtr<CQVCONVJobsCollection> jobs = ctrl->GetJobsCollection();
  ctrl->Attach(&m_receiver);
  jobs->Attach(&m_receiver);
  jobs->AttachObserverToJobs(&m_receiver);
  m_observedPlayer = GetPreviewPlayer();
  m_observedPlayer->Attach(&m_receiver);
  m_bAttached = TRUE;
}

void CQVConvMainView::DetachFromModel() {
  if (!m_bAttached) return;
  // Cleared before the work, so that a second call returns at once even if a step below throws.
  m_bAttached = FALSE;
  SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
  SmartPtr<CQVCONVJobsCollection> jobs = ctrl->GetJobsCollection();
  ctrl->Detach(&m_receiver);
  jobs->Detach(&m_receiver);
  jobs->DetachObserverFromJobs(&m_receiver);
  if (!m_observedPlayer.IsNull()) m_observedPlayer->Detach(&m_receiver);
  m_observedPlayer.Reset();
}

// The dialog template holds controls that only mark where a child belongs. The result is in the
// view's client coordinates, as SetWindowPos needs for a child window; an id without a control
// gives an empty rectangle.
CRect CQVConvMainView::PlaceholderRect(UINT id) {
  CRect rect(0, 0, 0, 0);
  if (CWnd* holder = GetDlgItem(id)) {
    holder->GetWindowRect(&rect);
    ScreenToClient(&rect);
  }
  return rect;
}

CRect CQVConvMainView::GetPanelRect() {
  CRect rect(0, 0, 0, 0);
  if (m_panel.m_hWnd != nullptr) {
    m_panel.GetWindowRect(&rect);
    ScreenToClient(&rect);
  }
  return rect;
}

void CQVConvMainView::CreateTaskBar() {
  if (!m_taskBar.CreateEx(this, TBSTYLE_FLAT, kBarStyle & ~WS_VISIBLE, CRect(1, 1, 1, 1), AFX_IDW_PANE_FIRST) ||
      !m_taskBar.LoadToolBar(IDR_QV_TASK_BAR, 0, 0, TRUE))
    return;
  const int index = m_taskBar.CommandToIndex(ID_QVCONV_EDIT_DVD_PLAYLIST);
  // The picture's index must be noted before UpdateEditDVDButton runs, because that call may
  // remove the button. Without the index the button could not be inserted again when a DVD task is
  // selected.
  if (index >= 0) m_nEditDVDImage = m_taskBar.GetButton(index)->GetImage();
  UpdateEditDVDButton();
  m_taskBar.AdjustLayout();
  m_taskBar.Invalidate();
  // With the top-level frame as owner, the toolbar's commands are sent to the frame and routed
  // from there, though the bar is a child of this view.
  m_taskBar.SetOwner(GetTopLevelFrame());
  const CRect place = PlaceholderRect(IDC_QV_MAIN_TASKBAR_PLACE);
  m_taskBar.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CQVConvMainView::CreateLauncher(CMFCToolBar& bar, UINT id, UINT toolbar, UINT hot, int top) {
  const CRect panel = GetPanelRect();
  if (!bar.CreateEx(this, TBSTYLE_TRANSPARENT, kLauncherStyle, CRect(1, 1, 1, 1), id)) return;
  bar.LoadToolBar(toolbar, toolbar, 0, TRUE, 0, 0, hot);
  bar.SetPaneStyle((bar.GetPaneStyle() & ~0x400F00u) | CBRS_SIZE_DYNAMIC);
  bar.SetBorders(0, 0, 0, 0);
  bar.AdjustLayout();
  bar.Invalidate();
  bar.SetOwner(GetTopLevelFrame());
  bar.ShowWindow(SW_SHOW);
  const CSize button = bar.GetButtonSize();
  // The bar is made a little larger than its single button and centred in the panel. With a panel
  // at 10 that is 140 wide, a button 100 wide and a margin of 8, cx is 108 and the left edge is 10
  // + 70 - 54 = 26.
  const int cx = button.cx + QVScreenPixels(8), cy = button.cy + QVScreenPixels(8);
  bar.SetWindowPos(nullptr, panel.left + panel.Width() / 2 - cx / 2, top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CQVConvMainView::BuildChildren() {
  // The panel's web-site button.
  SmartPtr<CZRPanelCtrl> visit(new CZRPanelButton(this, GetTopLevelFrame(), ID_QVCONV_VISIT_ONLINE,
                                                  IDB_QV_PANEL_VISIT, 0, false, false, true, "",
                                                  "click to visit us online", true, kPanelFill));
  m_panelElements.Add(visit);
  // The timer drives the element's ticks. ClearPanel undoes this before the element is released.
  m_panelTimer->Attach(visit.Get());
  LayoutPanelButtons();

  // The launchers, one under the other.
  const CRect panel = GetPanelRect();
  CreateLauncher(m_launchFiles, IDW_QV_LAUNCH_FILES, IDR_QV_LAUNCH_FILES, IDR_QV_LAUNCH_FILES_HOT,
                 panel.top + QVScreenPixels(5));
  // Each launcher's height includes the same margin that CreateLauncher adds, which leaves equal
  // gaps. With unscaled pixels and buttons 40 high, h1 and h2 are 48: the first bar covers 5 to 53
  // below the panel's top, the second starts at 58 and ends at 106, and the third starts at 111.
  const int h1 = m_launchFiles.GetButtonSize().cy + QVScreenPixels(8);
  CreateLauncher(m_launchFolder, IDW_QV_LAUNCH_FOLDER, IDR_QV_LAUNCH_FOLDER, IDR_QV_LAUNCH_FOLDER_HOT,
                 panel.top + h1 + QVScreenPixels(10));
  const int h2 = m_launchFolder.GetButtonSize().cy + QVScreenPixels(8);
  CreateLauncher(m_launchDVD, IDW_QV_LAUNCH_FOLDER, IDR_QV_LAUNCH_DVD, IDR_QV_LAUNCH_DVD_HOT,
                 panel.top + h1 + h2 + QVScreenPixels(15));

  // The thumbnails list over the details list's place.
  m_pThumbnails = new CZRDrawingItemsListCtrl;
  // The pointer is cleared before the throw because the view's destructor deletes it as well. The
  // exception ends in CreatePane, which destroys the window and returns FALSE.
  if (!m_pThumbnails->CreateList(this, PlaceholderRect(IDC_QV_MAIN_THUMBS_PLACE), AFX_IDW_PANE_FIRST)) {
    delete m_pThumbnails;
    m_pThumbnails = nullptr;
    throw CZRException("");
  }
  // EnableListCommands may have been called before this list existed; the value it kept is applied
  // now.
  m_pThumbnails->EnableItemCommands(m_bListCommands);

  // The details list.
  m_details.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
  m_details.SetExtendedStyle(m_details.GetExtendedStyle() | 0x421);
  // With this mask the list view does not store the state images but asks for them whenever it
  // draws an item, so a task's status picture is taken from its current state.
  m_details.SendMessage(LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
  m_details.SetBkColor(kListBackground);
  m_details.SetTextBkColor(kListBackground);
  m_details.SetColors(0, kListBackground);
  m_details.SetEmptyListText("<no conversion tasks available>", kListBackground, GetSysColor(COLOR_WINDOWTEXT));
  if (m_typeImages.m_hImageList == nullptr)
    m_typeImages.Create(IDB_QV_TASK_TYPES, 20, 0, RGB(192, 192, 192));
  if (m_statusImages.m_hImageList == nullptr)
    m_statusImages.Create(IDB_QV_TASK_STATES, 20, 0, RGB(192, 192, 192));
  m_details.SetImageList(&m_typeImages, LVSIL_SMALL);
  m_details.SetImageList(&m_statusImages, LVSIL_STATE);
  // The list's window must exist by now: the Status column is measured in the list's font, and on
  // a first start the default widths are fitted to the client area.
  SetUpTaskListColumns(m_details);
  m_details.UpdateViewMode();

  // The two bottom panes in one place; the information pane hidden until the queue works.
  const CRect panes = PlaceholderRect(IDC_QV_MAIN_PANES_PLACE);
  m_pSettingsPane = CreateMainViewSettingsPane(this, panes);
  if (m_pSettingsPane == nullptr) throw CZRException("");
  SmartPtr<CQVCONVJobsCollection> jobs = GetAppCtrl()->GetJobsCollection();
  m_pInfoPane = CreateMainViewInfoPane(this, panes, jobs.Get());
  if (m_pInfoPane == nullptr) throw CZRException("");
  m_pInfoPane->ShowWindow(SW_HIDE);

  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  // The player toolbar: play (with its source/target menu), pause, stop, mute, volume.
  if (!m_playerBar.CreateEx(this, TBSTYLE_FLAT, kBarStyle & ~WS_VISIBLE, CRect(1, 1, 1, 1), IDW_QV_PLAYER_BAR) ||
      !m_playerBar.LoadToolBar(IDR_QV_PLAYER_BAR, 0, 0, TRUE))
    throw CZRException("");
  int index = m_playerBar.CommandToIndex(ID_QV_PLAYER_MUTE);
  m_nSoundImage = index >= 0 ? m_playerBar.GetButton(index)->GetImage() : -1;
  // The toolbar resource has an extra button whose only use here is its picture. Its image index
  // is noted and the button removed, so that UpdateMuteImage can switch the mute button between
  // the two pictures. An index of -1 means the resource lacks the button.
  index = m_playerBar.CommandToIndex(ID_QV_PLAYER_MUTED_IMAGE);
  m_nMutedImage = index >= 0 ? m_playerBar.GetButton(index)->GetImage() : -1;
  if (index >= 0) m_playerBar.RemoveButton(index);
  // ReplaceButton puts a copy into the toolbar, not this local object, so the model is set before
  // the call. Afterwards the local button lets go of the player, since it is destroyed at the end
  // of this method.
  CPlayerVolumeSliderButton volume(ID_QV_PLAYER_VOLUME, -1, 0, 0);
  volume.SetModel(player.Get());
  m_playerBar.ReplaceButton(ID_QV_PLAYER_VOLUME, volume);
  volume.SetModel(nullptr);
  CMenu playMenu;
  playMenu.CreatePopupMenu();
  playMenu.AppendMenu(MF_STRING, ID_QVCONV_PLAY_SOURCE, "&Source");
  playMenu.AppendMenu(MF_STRING, ID_QVCONV_PLAY_TARGET, "&Target");
  index = m_playerBar.CommandToIndex(ID_QV_PLAYER_PLAY);
  const int playImage = index >= 0 ? m_playerBar.GetButton(index)->GetImage() : -1;
  CMFCToolBarMenuButton play(ID_QV_PLAYER_PLAY, playMenu.GetSafeHmenu(), playImage);
  m_playerBar.ReplaceButton(ID_QV_PLAYER_PLAY, play);
  // The menu button has built its own command list from the menu in its constructor, so the handle
  // is no longer needed and is freed here.
  playMenu.DestroyMenu();
  m_playerBar.AdjustLayout();
  m_playerBar.Invalidate();
  m_playerBar.SetOwner(GetTopLevelFrame());
  CRect place = PlaceholderRect(IDC_QV_MAIN_PLAYERBAR_PLACE);
  m_playerBar.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);

  // The seek toolbar: one slider nearly as wide as its place.
  if (!m_seekBar.CreateEx(this, TBSTYLE_FLAT, kBarStyle & ~WS_VISIBLE, CRect(1, 1, 1, 1), IDW_QV_SEEK_BAR) ||
      !m_seekBar.LoadToolBar(IDR_QV_SEEK_BAR, 0, 0, TRUE))
    throw CZRException("");
  place = PlaceholderRect(IDC_QV_MAIN_SEEK_PLACE);
  // The slider's width is fixed when the button is made: a place 300 wide gives a slider of 282.
  // The model is handed over and cleared as for the volume button.
  CPlayerSliderButton seek(ID_QV_PLAYER_SEEK, -1, 0, place.Width() - 18);
  seek.SetModel(player.Get());
  m_seekBar.ReplaceButton(ID_QV_PLAYER_SEEK, seek);
  seek.SetModel(nullptr);
  m_seekBar.AdjustLayout();
  m_seekBar.Invalidate();
  m_seekBar.SetOwner(GetTopLevelFrame());
  m_seekBar.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);

  m_video.SetModel(player.Get());
  m_time.SetModel(player.Get());
}

// Index 0 is the files launcher and 1 the folder launcher; any other value gives the DVD launcher,
// so there is no failure result.
CMFCToolBar& CQVConvMainView::GetLauncher(int index) {
  return index == 0 ? static_cast<CMFCToolBar&>(m_launchFiles)
                    : (index == 1 ? static_cast<CMFCToolBar&>(m_launchFolder) : m_launchDVD);
}

CZRPanelCtrl* CQVConvMainView::GetPanelElement(int index) const {
  return index >= 0 && index < m_panelElements.GetSize() ? m_panelElements[index].Get() : nullptr;
}

void CQVConvMainView::LayoutPanelButtons() {
  if (m_hWnd == nullptr || m_panelElements.GetSize() == 0) return;
  const CRect panel = GetPanelRect();
  CZRPanelCtrl* button = m_panelElements[0].Get();
  const SIZE size = button->GetSize();
  // The button is centred in the panel and stands a small margin above its bottom. In a panel 160
  // wide starting at 0 with its bottom at 400, a button of 100 x 30 with a margin of 10 goes to
  // (30, 360).
  button->SetPosition(panel.left + (panel.Width() - size.cx) / 2, panel.bottom - size.cy - QVScreenPixels(10));
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The timer lets go of the elements before the array releases them, so that it cannot tick one
// that is gone. DetachAll also drops the view's receiver, which is therefore attached again. Even
// if the timer part throws, the elements are removed.
void CQVConvMainView::ClearPanel() {
  try {
    m_panelTimer->DetachAll();
    m_panelTimer->Attach(&m_receiver);
  } catch (...) {
  }
  m_panelElements.RemoveAll();
}

// ---- queue state, selection and player ----

bool CQVConvMainView::IsIdle() { return GetAppCtrl()->GetJobsCollection()->IsIdle() != 0; }

CWnd* CQVConvMainView::GetActiveList() {
  if (GetAppSettings()->GetThumbnailsView() != 0 && m_pThumbnails != nullptr) return m_pThumbnails;
  return &m_details;
}

// Just one list has the collection as its model at a time. The hidden one gets a null model, so it
// does not follow a queue nobody sees in it. Without a thumbnails list the details list is used
// whatever the setting says.
void CQVConvMainView::ApplyListStyle() {
  SmartPtr<CQVCONVJobsCollection> jobs = GetAppCtrl()->GetJobsCollection();
  const bool details = GetAppSettings()->GetThumbnailsView() == 0 || m_pThumbnails == nullptr;
  if (details) {
    if (m_pThumbnails != nullptr) {
      m_pThumbnails->ShowWindow(SW_HIDE);
      m_pThumbnails->SetModel(nullptr);
    }
    m_details.ShowWindow(SW_SHOW);
    m_details.SetModel(jobs.Get());
  } else {
    m_details.ShowWindow(SW_HIDE);
    m_details.SetModel(nullptr);
    m_pThumbnails->ShowWindow(SW_SHOW);
    m_pThumbnails->SetModel(jobs.Get());
  }
}

void CQVConvMainView::SetListStyle(bool details) {
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  const INT32 wanted = details ? 0 : 1;
  if (settings->GetThumbnailsView() == wanted) return;
  settings->SetThumbnailsView(wanted);
  // Before the view is ready only the setting is changed; OnInitialUpdate applies it once both
  // lists exist.
  if (m_bPanelReady) ApplyListStyle();
}

void CQVConvMainView::EnableListCommands(BOOL enable) {
  m_bListCommands = enable;
  if (m_pThumbnails != nullptr) m_pThumbnails->EnableItemCommands(enable);
}

void CQVConvMainView::ShowOutputFolder(LPCSTR folder) {
  m_strOutputFolder = folder != nullptr ? folder : "";
  ShowMainViewOutputFolder(m_pSettingsPane, m_strOutputFolder);
}

BOOL CQVConvMainView::GetTaskTipAtCursor(UINT& id, CString& text) {
  if (m_pThumbnails != nullptr && m_pThumbnails->IsWindowVisible()) return m_pThumbnails->GetTipAtCursor(id, text);
  // The details list: why a task failed, which its Notes column may cut off.
  if (m_details.GetSafeHwnd() != nullptr && m_details.IsWindowVisible()) return m_details.GetTipAtCursor(id, text);
  return FALSE;
}

void CQVConvMainView::RedrawTaskList() {
  CWnd* list = GetActiveList();
  if (list != nullptr && list->m_hWnd != nullptr)
    list->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CQVConvMainView::UpdateForQueueState() {
  // Notices can arrive from AttachToModel on, before BuildChildren has made the panes.
  if (!m_bInitialised || m_pSettingsPane == nullptr || m_pInfoPane == nullptr) return;
  SmartPtr<CQVCONVJobsCollection> jobs = GetAppCtrl()->GetJobsCollection();
  if (jobs->IsIdle()) {
    m_pInfoPane->ShowWindow(SW_HIDE);
    m_pInfoPane->EnableWindow(FALSE);
    m_pSettingsPane->ShowWindow(SW_SHOW);
    m_pSettingsPane->EnableWindow(TRUE);
    if (m_taskBar.m_hWnd != nullptr) m_taskBar.EnableWindow(TRUE);
    if (!m_details.AreItemCommandsEnabled()) m_details.EnableItemCommands(TRUE);
    if (m_pThumbnails != nullptr && !m_pThumbnails->AreItemCommandsEnabled()) m_pThumbnails->EnableItemCommands(TRUE);
    return;
  }
  // While the queue works, the settings pane is disabled as well as hidden, so that it takes no
  // input, and the task bar and the row commands are locked. The idle branch above reverses each
  // of these steps.
  m_pSettingsPane->ShowWindow(SW_HIDE);
  m_pSettingsPane->EnableWindow(FALSE);
  m_pInfoPane->ShowWindow(SW_SHOW);
  m_pInfoPane->EnableWindow(TRUE);
  if (m_taskBar.m_hWnd != nullptr) m_taskBar.EnableWindow(FALSE);
  if (m_details.AreItemCommandsEnabled()) m_details.EnableItemCommands(FALSE);
  if (m_pThumbnails != nullptr && m_pThumbnails->AreItemCommandsEnabled()) m_pThumbnails->EnableItemCommands(FALSE);
  // Scrolls both lists to the task being converted, using the job's index as the row's. The search
  // ends at the first job in the working state; if that one is not running at the moment, the
  // lists stay where the user left them.
  const int count = jobs->GetCount();
  for (int i = 0; i < count; ++i) {
    SmartPtr<CQVCONVJob> job = jobs->GetJob(i);
    if (job.IsNull() || job->GetState() != CQVCONVJob::StateWorking) continue;
    if (job->GetWorkingState() == CQVCONVJob::WorkingRunning) {
      if (m_pThumbnails != nullptr && m_pThumbnails->m_hWnd != nullptr) m_pThumbnails->EnsureVisible(i, FALSE);
      if (m_details.m_hWnd != nullptr) m_details.EnsureVisible(i, FALSE);
    }
    break;
  }
}

// The player is closed on every call, even when the selection is unchanged, so a job notice also
// ends a preview. The video and time displays get the player only when the queue is idle and
// exactly one task is selected; otherwise they are disconnected. The toolbar is refreshed last, to
// show the resulting state.
void CQVConvMainView::SyncPlayerWithSelection() {
  if (m_hWnd == nullptr) return;
  SmartPtr<CQVCONVJobsCollection> jobs = GetAppCtrl()->GetJobsCollection();
  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  player->GetCtrl()->Close();
  if (jobs->IsIdle() && jobs->GetSelectedCount() == 1 && jobs->GetFirstSelected() >= 0) {
    m_video.SetModel(player.Get());
    m_time.SetModel(player.Get());
  } else {
    m_video.SetModel(nullptr);
    m_time.SetModel(nullptr);
  }
  RefreshPlayerToolbar();
}

void CQVConvMainView::RefreshPlayerToolbar() {
  if (m_hWnd == nullptr) return;
  if (m_playerBar.m_hWnd != nullptr && GetAppCtrl()->GetJobsCollection()->GetSelectedCount() > 0)
    m_playerBar.OnUpdateCmdUI(reinterpret_cast<CFrameWnd*>(this), TRUE);
  UpdateMuteImage();
}

void CQVConvMainView::UpdateMuteImage() {
  if (m_playerBar.m_hWnd == nullptr) return;
  const int index = m_playerBar.CommandToIndex(ID_QV_PLAYER_MUTE);
  if (index < 0) return;
  UINT id = 0, style = 0;
  int image = -1;
  // The id and style are read so that they can be written back unchanged with the new image. The
  // button is touched only when its picture is the wrong one, which spares a repaint at each
  // refresh.
  m_playerBar.GetButtonInfo(index, id, style, image);
  const bool muted = GetPreviewPlayer()->IsMuted();
  if (muted && image != m_nMutedImage) {
    m_playerBar.SetButtonInfo(index, id, style, m_nMutedImage);
  } else if (!muted && image != m_nSoundImage) {
    m_playerBar.SetButtonInfo(index, id, style, m_nSoundImage);
  }
}

void CQVConvMainView::UpdateEditDVDButton() {
  if (m_taskBar.m_hWnd == nullptr) return;
  SmartPtr<CQVCONVJobsCollection> jobs = GetAppCtrl()->GetJobsCollection();
  bool show = false;
  if (jobs->IsIdle() && jobs->GetSelectedCount() == 1) {
    const int first = jobs->GetFirstSelected();
    SmartPtr<CQVCONVJob> job = first >= 0 ? jobs->GetJob(first) : SmartPtr<CQVCONVJob>();
    show = !job.IsNull() && IsDVDConversionJob(job.Get());
  }
  // The wanted state is compared with the button's presence. The button is inserted or removed
  // only when they differ; otherwise the method returns before the layout and repaint below. This
  // matters because it runs on every job notice.
  const int index = m_taskBar.CommandToIndex(ID_QVCONV_EDIT_DVD_PLAYLIST);
  if (show && index < 0 && m_nEditDVDImage >= 0) {
    m_taskBar.InsertSeparator();
    CMFCToolBarButton button(ID_QVCONV_EDIT_DVD_PLAYLIST, m_nEditDVDImage, "Edit DVD...", FALSE, TRUE);
    button.m_bText = TRUE;
    const int added = m_taskBar.InsertButton(button);
    if (added >= 0) m_taskBar.SetButtonText(added, "Edit DVD...");
  } else if (!show && index >= 0) {
    m_taskBar.RemoveButton(index);
  } else {
    return;
  }
  m_taskBar.AdjustLayout();
  m_taskBar.Invalidate();
  const CRect place = PlaceholderRect(IDC_QV_MAIN_TASKBAR_PLACE);
  m_taskBar.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- window messages ----

BEGIN_MESSAGE_MAP(CQVConvMainView, CZRHelpFormNoActivateParentView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KILLFOCUS()
ON_WM_SETCURSOR()
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
ON_WM_CONTEXTMENU()
ON_NOTIFY(NM_DBLCLK, IDC_QV_MAIN_LIST, OnListDblClk)
ON_COMMAND(ID_QV_SELECT_ALL, OnSelectAll)
ON_UPDATE_COMMAND_UI(ID_QV_SELECT_ALL, OnUpdateSelectAll)
ON_COMMAND(ID_QV_INVERT_SELECTION, OnInvertSelection)
ON_UPDATE_COMMAND_UI(ID_QV_INVERT_SELECTION, OnUpdateInvertSelection)
ON_COMMAND(ID_QV_REMOVE, OnRemove)
ON_UPDATE_COMMAND_UI(ID_QV_REMOVE, OnUpdateRemove)
ON_COMMAND(ID_QVCONV_TASK_REMOVE, OnRemove)
ON_UPDATE_COMMAND_UI(ID_QVCONV_TASK_REMOVE, OnUpdateRemove)
ON_COMMAND(ID_QV_MOVE_UP, OnMoveUp)
ON_UPDATE_COMMAND_UI(ID_QV_MOVE_UP, OnUpdateMoveUp)
ON_COMMAND(ID_QV_MOVE_DOWN, OnMoveDown)
ON_UPDATE_COMMAND_UI(ID_QV_MOVE_DOWN, OnUpdateMoveDown)
ON_COMMAND(ID_QV_MOVE_TOP, OnMoveTop)
ON_UPDATE_COMMAND_UI(ID_QV_MOVE_TOP, OnUpdateMoveUp)
ON_COMMAND(ID_QV_MOVE_BOTTOM, OnMoveBottom)
ON_UPDATE_COMMAND_UI(ID_QV_MOVE_BOTTOM, OnUpdateMoveDown)
ON_COMMAND(ID_QV_RENAME, OnRename)
ON_UPDATE_COMMAND_UI(ID_QV_RENAME, OnUpdateOneSelected)
ON_COMMAND(ID_QVCONV_TASK_RENAME, OnRename)
ON_UPDATE_COMMAND_UI(ID_QVCONV_TASK_RENAME, OnUpdateOneSelected)
ON_COMMAND(ID_QVCONV_PLAY_SOURCE, OnPlaySource)
ON_UPDATE_COMMAND_UI(ID_QVCONV_PLAY_SOURCE, OnUpdateOneSelected)
ON_COMMAND(ID_QVCONV_TASK_PLAY_SOURCE, OnPlaySource)
ON_UPDATE_COMMAND_UI(ID_QVCONV_TASK_PLAY_SOURCE, OnUpdateOneSelected)
ON_COMMAND(ID_QV_PLAYER_PLAY_SOURCE, OnPlaySource)
ON_COMMAND(ID_QVCONV_PLAY_TARGET, OnPlayTarget)
ON_UPDATE_COMMAND_UI(ID_QVCONV_PLAY_TARGET, OnUpdateOneSelected)
ON_COMMAND(ID_QVCONV_TASK_PLAY_TARGET, OnPlayTarget)
ON_UPDATE_COMMAND_UI(ID_QVCONV_TASK_PLAY_TARGET, OnUpdateOneSelected)
ON_COMMAND(ID_QV_PLAYER_PLAY, OnPlay)
ON_UPDATE_COMMAND_UI(ID_QV_PLAYER_PLAY, OnUpdatePlay)
ON_COMMAND(ID_QV_PLAYER_PAUSE, OnPause)
ON_UPDATE_COMMAND_UI(ID_QV_PLAYER_PAUSE, OnUpdatePause)
ON_COMMAND(ID_QV_PLAYER_STOP, OnStop)
ON_UPDATE_COMMAND_UI(ID_QV_PLAYER_STOP, OnUpdateStop)
ON_COMMAND(ID_QV_PLAYER_MUTE, OnMute)
ON_UPDATE_COMMAND_UI(ID_QV_PLAYER_MUTE, OnUpdateMute)
ON_UPDATE_COMMAND_UI(ID_QV_PLAYER_VOLUME, OnUpdateOneSelected)
ON_UPDATE_COMMAND_UI(ID_QV_PLAYER_SEEK, OnUpdateSeek)
END_MESSAGE_MAP()

int CQVConvMainView::OnCreate(LPCREATESTRUCT lpcs) { return CZRHelpFormNoActivateParentView::OnCreate(lpcs); }

// The flag is cleared first, so a late timer tick no longer repaints the panel. The columns are
// saved while the list's window still exists, because its widths can be read only then; the child
// windows are destroyed after this handler.
void CQVConvMainView::OnDestroy() {
  m_bPanelReady = FALSE;
  try {
    ClearPanel();
  } catch (...) {
  }
  try {
    if (m_bInitialised) SaveTaskListColumns(m_details);
  } catch (...) {
  }
  CZRHelpFormNoActivateParentView::OnDestroy();
}

void CQVConvMainView::OnSize(UINT nType, int cx, int cy) {
  CZRHelpFormNoActivateParentView::OnSize(nType, cx, cy);
}

void CQVConvMainView::RefreshPanel() {
  if (!m_bPanelReady || m_hWnd == nullptr) return;
  bool any = false;
  for (INT_PTR i = 0; i < m_panelElements.GetSize(); ++i) {
    CZRPanelCtrl* element = m_panelElements[i].Get();
    // The hover state is updated before the dirty check, so a change it causes is painted in the
    // same tick. Dirty rectangles are only invalidated inside the loop and painted together by the
    // one UpdateWindow at the end.
    element->UpdateHover();
    if (element->IsDirty()) {
      RECT rect;
      element->GetRect(&rect);
      InvalidateRect(&rect, TRUE);
      any = true;
    }
  }
  if (any) UpdateWindow();
}

void CQVConvMainView::OnLButtonDown(UINT nFlags, CPoint point) {
  for (INT_PTR i = 0; i < m_panelElements.GetSize(); ++i) {
    m_panelElements[i]->OnLButtonDown(point.x, point.y);
    // An element in state 4 after the press takes the mouse capture, so that the release reaches
    // OnLButtonUp even when the mouse has left the window. The loop then stops and later elements
    // do not see the press.
    if (m_panelElements[i]->GetState() == 4) {
      SetCapture();
      break;
    }
  }
  RefreshPanel();
  CZRHelpFormNoActivateParentView::OnLButtonDown(nFlags, point);
}

void CQVConvMainView::OnLButtonUp(UINT nFlags, CPoint point) {
  ReleaseCapture();
  for (INT_PTR i = 0; i < m_panelElements.GetSize(); ++i) m_panelElements[i]->OnLButtonUp(point.x, point.y);
  RefreshPanel();
  CZRHelpFormNoActivateParentView::OnLButtonUp(nFlags, point);
}

void CQVConvMainView::OnMouseMove(UINT nFlags, CPoint point) {
  for (INT_PTR i = 0; i < m_panelElements.GetSize(); ++i) m_panelElements[i]->OnMouseMove(point.x, point.y);
  CZRHelpFormNoActivateParentView::OnMouseMove(nFlags, point);
}

// Once the focus is lost the matching button release may never arrive. The capture is given up and
// the elements are told that the mouse left, so none stays highlighted or pressed.
void CQVConvMainView::OnKillFocus(CWnd* pNewWnd) {
  ReleaseCapture();
  for (INT_PTR i = 0; i < m_panelElements.GetSize(); ++i) m_panelElements[i]->OnMouseLeave();
  CZRHelpFormNoActivateParentView::OnKillFocus(pNewWnd);
}

BOOL CQVConvMainView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (nHitTest == HTCLIENT && m_panelElements.GetSize() > 0 && m_panelElements[0]->GetState() != 0) {
    const DWORD pos = GetMessagePos();
    // The position is in screen coordinates packed into two words. The casts to short keep the
    // sign on a monitor left of or above the primary one: 0xFF38 must become -200, not 65336.
    CPoint point(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&point);
    if (m_panelElements[0]->HitTest(point.x, point.y)) {
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return TRUE;
    }
  }
  return CZRHelpFormNoActivateParentView::OnSetCursor(pWnd, nHitTest, message);
}

void CQVConvMainView::OnDraw(CDC* pDC) {
  for (INT_PTR i = 0; i < m_panelElements.GetSize(); ++i) m_panelElements[i]->Draw(pDC);
}

BOOL CQVConvMainView::OnEraseBkgnd(CDC* pDC) {
  const CRect panel = GetPanelRect();
  const int saved = pDC->SaveDC();
  // The button's rectangle is cut out of the clip region, as the element paints itself in OnDraw;
  // filling behind it first would make it flicker. RestoreDC brings the clip region back.
  if (m_panelElements.GetSize() > 0) {
    RECT button;
    m_panelElements[0]->GetRect(&button);
    ::ExcludeClipRect(pDC->GetSafeHdc(), button.left, button.top, button.right, button.bottom);
  }
  {
    // The Graphics object lives in an inner block so that it is destroyed, and its drawing
    // finished, before RestoreDC changes the device context under it.
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeDefault);
    Gdiplus::SolidBrush fill{Gdiplus::Color(kPanelFill)};
    graphics.FillRectangle(&fill, 0, 0, panel.Width(), panel.Height());
    // The glow is a strip 3 pixels wide that starts 5 pixels inside the panel's right edge and is
    // brightest at half height. For a panel 150 wide at 0 and 400 high, x is 145; the upper part
    // covers 0 to 200 and the lower 199 to 400. The one-pixel overlap avoids a seam in the middle.
    const float x = static_cast<float>(panel.left + panel.Width() - 5);
    const float half = static_cast<float>(panel.Height()) / 2.0f;
    Gdiplus::LinearGradientBrush top(Gdiplus::PointF(x, 0.0f), Gdiplus::PointF(x, half), Gdiplus::Color(kGlowFaint),
                                     Gdiplus::Color(kGlowFull));
    top.SetWrapMode(Gdiplus::WrapModeTile);
    graphics.FillRectangle(&top, x, 0.0f, 3.0f, half);
    Gdiplus::LinearGradientBrush bottom(Gdiplus::PointF(x, half - 1.0f),
                                        Gdiplus::PointF(x, static_cast<float>(panel.Height())),
                                        Gdiplus::Color(kGlowFull), Gdiplus::Color(kGlowFaint));
    bottom.SetWrapMode(Gdiplus::WrapModeTile);
    graphics.FillRectangle(&bottom, x, half - 1.0f, 3.0f, half + 1.0f);
  }
  pDC->RestoreDC(saved);
  return TRUE;
}

// The base class is not called, so these black bands take the place of the standard border. Both
// thicknesses stay at 4 when no version object is available.
void CQVConvMainView::OnNcPaint() {
  int dx = 4, dy = 4;
  if (SmartPtr<CZRVerprobe> version = GetOSVersion(); !version.IsNull() && version->IsWinXPOrEarlier()) {
    dx = GetSystemMetrics(SM_CXFRAME);
    dy = GetSystemMetrics(SM_CYFRAME);
  }
  CRect rect;
  GetWindowRect(&rect);
  // The rectangle is in client coordinates, but the window DC counts from the window's corner.
  // With a one-pixel border and a window 800 wide, left is -1 and right is 799: the right band
  // begins on the last column, and what lies beyond the window is clipped.
  ScreenToClient(&rect);
  HDC hdc = ::GetWindowDC(m_hWnd);
  if (hdc == nullptr) return;
  const RECT bands[] = {{rect.left, rect.top, rect.right, rect.top + dy},
                        {rect.left, rect.bottom, rect.right, rect.bottom + dy},
                        {rect.left, rect.top, rect.left + dx, rect.bottom},
                        {rect.right, rect.top, rect.right + dx, rect.bottom + 2}};
  HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  for (const RECT& band : bands) ::FillRect(hdc, &band, black);
  ::ReleaseDC(m_hWnd, hdc);
}
