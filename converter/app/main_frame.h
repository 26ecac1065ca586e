// The converter's one top-level window: menu bar, two-pane status bar with the queue's overall
// progress, the themed tooltip, the main view as its client, the command routing (command
// handler, routed views, frame, application), the queue's end-of-run message and sound, device
// changes and the shut-down client.
#pragma once

#include <afxframewndex.h>
#include <afxmenubar.h>
#include <afxstatusbar.h>
#include <afxtoolbar.h>

#include <memory>

#include "core/observer.h"
#include "core/timer.h"
#include "model/shutdown_agent.h"
#include "ui/small_controls.h"

class CZRProgress;
class CQVCONVPlayer;
class CQVConvMainFrame;

// The status bar of the frame: a pane with a progress range draws the progress widget.
class __CMFCStatusBar : public CMFCStatusBar {
 public:
  __CMFCStatusBar();
  ~__CMFCStatusBar() override;
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CZRProgress* GetProgressWidget() const { return m_progress.get(); }

 protected:
  void OnDrawPane(CDC* pDC, CMFCStatusBarPaneInfo* pPane) override;
  std::shared_ptr<CZRProgress> m_progress;
};

// Pixels of a 96-dpi screen (the fixed sizes of the frame and its views) on the screen in use.
inline int QVScreenPixels(int pixels) { return ::MulDiv(pixels, static_cast<int>(::GetDpiForSystem()), 96); }

// The main view's toolbar: never wider than 158 pixels (of a 96-dpi screen).
class __CMFCToolBar : public CMFCToolBar {
 protected:
  afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
  // The window layer reports size changes as WM_SIZE alone: the same rule there.
  afx_msg void OnSize(UINT nType, int cx, int cy);
  void KeepNarrow();
  DECLARE_MESSAGE_MAP()
};

// What the frame asks of its client, the main view.
class IQVConvFrameClient {
 public:
  virtual CWnd* GetClientWnd() = 0;
  // The output settings pane, routed after the view (null when none).
  virtual CCmdTarget* GetSettingsPane() = 0;
  virtual void LayoutPanelButtons() = 0;
  // The task lists' keyboard item commands (off while a popup menu is open).
  virtual void EnableListCommands(BOOL enable) = 0;
  // true: details, false: thumbnails; the view keeps the choice in the settings.
  virtual void SetListStyle(bool details) = 0;
  virtual void ShowOutputFolder(LPCSTR folder) = 0;
  // The tip of the task under the cursor in the list shown.
  virtual BOOL GetTaskTipAtCursor(UINT& id, CString& text) = 0;
  // Invalidates, erases and updates the task list at once.
  virtual void RedrawTaskList() = 0;
  virtual ~IQVConvFrameClient() = default;
};

// Makes the main view as the frame's first pane (its window deletes it when destroyed); null
// on failure. The views install theirs; until then a plain placeholder view.
typedef IQVConvFrameClient* (*QVConvMainViewFactory)(CQVConvMainFrame* frame, CCreateContext* context);
void InstallMainViewFactory(QVConvMainViewFactory factory);

class CQVConvMainFrame : public CFrameWndEx, public CNoRefCountImpl<CZRObserverDispatcher>, public IQVCONVShutdownClient {
  DECLARE_DYNAMIC(CQVConvMainFrame)

 public:
  explicit CQVConvMainFrame(UINT iconId = 128);
  ~CQVConvMainFrame() override;

  // ---- routed views ----
  virtual POSITION GetFirstRoutedViewPosition();
  virtual CCmdTarget* GetNextRoutedView(POSITION& pos);
  virtual void AddRoutedView(CCmdTarget* view);
  virtual void RemoveRoutedView(CCmdTarget* view);
  virtual void HandleDeviceChange(UINT event, DWORD_PTR data);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW, CWnd* pParentWnd = nullptr,
                 CCreateContext* pContext = nullptr) override;
  BOOL OnShowPopupMenu(CMFCPopupMenu* pMenuPopup) override;
  void OnClosePopupMenu(CMFCPopupMenu* pMenuPopup) override;

  // IQVCONVShutdownClient.
  int IsReadyForShutdown() override { return CanShutDown(); }
  int ConfirmShutdown() override { return RunShutdownCountDown(); }
  int SaveBeforeShutdown() override;
  BOOL CanShutDown();
  BOOL RunShutdownCountDown();

  // True when no task is queued or running; else asks (with ask) shell message 24.
  BOOL CanClose(BOOL ask);
  // Files and folders named elsewhere (shell DDE): expanded and appended to the task list.
  void AddFiles(const CStringArray& paths);

  IQVConvFrameClient* GetMainView() const { return m_pMainView; }
  __CMFCStatusBar& GetStatusBar() { return m_wndStatusBar; }
  CMFCMenuBar& GetMenuBar() { return m_wndMenuBar; }
  CZRThemedTooltip& GetToolTip() { return m_toolTip; }

  // ---- status-bar progress and the result message ----
  int GetOverallPercent();
  void UpdateStatusProgress();
  void ShowQueueResult();
  void UpdateResultMessage();
  void PlayCompletionSound();
  void UpdateToolTip();
  // Fixed frame size (process-wide).
  static CSize GetFixedFrameSize();
  static void SetFixedFrameSize(CSize size);
  // What the tests look at.
  BOOL IsResultReady() const { return m_bResultReady; }
  BOOL HasListChanged() const { return m_bListChanged; }
  BOOL WasConverting() const { return m_bWasConverting; }
  BOOL IsClosing() const { return m_bClosing; }
  int GetOpenPopupMenus() const { return m_nOpenPopupMenus; }
  const CString& GetShownResultText() const { return m_strShownResult; }
  const CString& GetPendingResultText() const { return m_strPendingResult; }
  UINT GetLastToolTipId() const { return m_nLastToolTipId; }

  DECLARE_ZRNOTIFY_MAP()

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

  afx_msg void OnClose();
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
  afx_msg void OnConvert();
  afx_msg void OnUpdateConvert(CCmdUI* pCmdUI);
  afx_msg void OnEditDVDPlaylist();
  afx_msg void OnUpdateEditDVDPlaylist(CCmdUI* pCmdUI);
  afx_msg void OnListStyleDetails();
  afx_msg void OnListStyleThumbnails();
  afx_msg void OnUpdateListStyle(CCmdUI* pCmdUI);
  afx_msg void OnHelpContents();
  // F1 (ID_HELP): the help of the window with the keyboard.
  afx_msg void OnHelp();
  // Shift+F1 (ID_CONTEXT_HELP): the "What's This" mode.
  afx_msg void OnContextHelp();
  // The help context of the frame's window at a screen point (WM_HELPHITTEST up its parents), 0
  // when none answers.
  DWORD HelpContextAt(POINT screen) const;
  afx_msg void OnUpdateProgressPane(CCmdUI* pCmdUI);

  void OnJobStateChanged(ISubject* subject, IMessage* message);
  void OnJobProgress(ISubject* subject, IMessage* message);
  void OnTasksChanged(ISubject* subject, IMessage* message);
  void OnTasksAddedOrRemoved(ISubject* subject, IMessage* message);
  void OnAnimationTick(ISubject* subject, IMessage* message);
  void OnProfileChanged(ISubject* subject, IMessage* message);

  // Detaches the observer from every job and attaches it again.
  void ReattachToJobs();
  void DetachFromModel();

  UINT m_nIconId;
  CMFCMenuBar m_wndMenuBar;
  __CMFCStatusBar m_wndStatusBar;
  BOOL m_bProgressShown = FALSE;
  CString m_strShownResult;
  CString m_strPendingResult;
  UINT m_nPendingResultBitmap = 0;
  COLORREF m_clrPendingResult = 0;
  IQVConvFrameClient* m_pMainView = nullptr;
  BOOL m_bWasConverting = FALSE;
  BOOL m_bResultReady = FALSE;
  BOOL m_bListChanged = TRUE;
  int m_nOpenPopupMenus = 0;
  BOOL m_bClosing = FALSE;
  CList<CCmdTarget*, CCmdTarget*> m_routedViews;
  SmartPtr<CZRTimer> m_animationTimer;
  CZRThemedTooltip m_toolTip;
  UINT m_nLastToolTipId = 0;
  UINT_PTR m_nToolTipTimer = 0;
  BOOL m_bObserving = FALSE;
  // Set true when the frame is deleted (while CreateMainFrame waits on its window).
  bool* m_pDeleted = nullptr;
  friend CFrameWnd* CreateMainFrame();
  BOOL m_bSized = FALSE;

  DECLARE_MESSAGE_MAP()
};

// The process-wide preview player, made on the first call (a new reference).
SmartPtr<CQVCONVPlayer> GetPreviewPlayer();
void ReleasePreviewPlayer();
// Plays the program's resource of type "sound" synchronously; nothing when it is missing.
void PlaySoundResource(LPCSTR name);
// The tooltip class the tooltip manager makes for every kind (the icon-sized tooltip; null: the
// class library's own). Its module defines it.
CRuntimeClass* GetIconSizedToolTipClass();
// The main frame of the program (the main window), or null.
CQVConvMainFrame* GetMainFrame();
