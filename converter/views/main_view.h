// The main frame's only client: the launcher panel, the task list (details or thumbnails), the
// task toolbar, the preview player and the bottom panes. It follows the controller, the task
// list and every task, and handles the list's and the player's commands, its keys, context menus
// and files dropped from the shell.
#pragma once

#include <afxole.h>
#include <afxtoolbar.h>

#include <map>

#include "app/main_frame.h"
#include "core/observer.h"
#include "core/refcount.h"
#include "core/timer.h"
#include "ui/form_views.h"
#include "ui/items_list_ctrl.h"
#include "ui/panel_ctrl.h"
#include "views/player_ctrls.h"

class CZRDrawingItemsListCtrl;
struct IDropTargetHelper;

class CQVConvMainView : public CZRHelpFormNoActivateParentView, public IQVConvFrameClient {
 public:
  CQVConvMainView();
  ~CQVConvMainView() override;

  // Makes the window as the frame's first pane and sends it its first update.
  BOOL CreatePane(CWnd* frame);

  // ---- IQVConvFrameClient ----
  CWnd* GetClientWnd() override { return this; }
  CCmdTarget* GetSettingsPane() override { return m_pSettingsPane; }
  void LayoutPanelButtons() override;
  void EnableListCommands(BOOL enable) override;
  void SetListStyle(bool details) override;
  void ShowOutputFolder(LPCSTR folder) override;
  BOOL GetTaskTipAtCursor(UINT& id, CString& text) override;
  void RedrawTaskList() override;

  // ---- what the notifications and commands keep in step ----
  void ApplyListStyle();
  void UpdateForQueueState();
  void SyncPlayerWithSelection();
  void RefreshPlayerToolbar();
  void UpdateEditDVDButton();
  void UpdateMuteImage();
  void RefreshPanel();

  // ---- the commands (also what the tests call) ----
  void PlaySource(bool resume);
  void PlayTarget();
  // The task list dropped on: the names imported at the task under the point (client
  // coordinates of this view); FALSE while the queue works.
  BOOL DropFiles(const CStringArray& names, CPoint point);

  // ---- parts ----
  CZRStandardItemsListCtrl& GetDetailsList() { return m_details; }
  CZRDrawingItemsListCtrl* GetThumbnailsList() const { return m_pThumbnails; }
  CWnd* GetActiveList();
  CMFCToolBar& GetTaskBar() { return m_taskBar; }
  CMFCToolBar& GetPlayerBar() { return m_playerBar; }
  CMFCToolBar& GetSeekBar() { return m_seekBar; }
  CMFCToolBar& GetLauncher(int index);
  CWnd* GetInfoPane() const { return m_pInfoPane; }
  CQVCONVPlayerVideoWnd& GetVideoWnd() { return m_video; }
  CQVCONVPlayerStatusWnd& GetTimeWnd() { return m_time; }
  CZRPanelCtrl* GetPanelElement(int index) const;
  CRect GetPanelRect();
  BOOL AreListCommandsEnabled() const { return m_bListCommands; }
  BOOL IsPanelReady() const { return m_bPanelReady; }
  int GetColumnDefault(int what, int propertyId) const;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;

 protected:
  // The observer part: the controller, the task list, every task and the panel timer.
  class CReceiver : public CNoRefCountImpl<CZRObserverDispatcher> {
   public:
    explicit CReceiver(CQVConvMainView* view) : m_pView(view) {}
    void OnJobChanged(ISubject*, IMessage*);
    void OnItemsChanged(ISubject*, IMessage*);
    void OnSelectionChanged(ISubject*, IMessage*);
    void OnTimerTick(ISubject*, IMessage*);
    void OnPlayerOpenFailed(ISubject*, IMessage*);
    DECLARE_ZRNOTIFY_MAP()

   private:
    CQVConvMainView* m_pView;
  };

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;

  void CreateTaskBar();
  void BuildChildren();
  void CreateLauncher(CMFCToolBar& bar, UINT id, UINT toolbar, UINT hot, int top);
  CRect PlaceholderRect(UINT id);
  void ClearPanel();
  void AttachToModel();
  void DetachFromModel();
  void ShowMenu(UINT menu, CPoint point);
  void ClearDropMark();
  int TaskAt(CPoint viewPoint);
  void SetDVDPreviewCriteria(int index);
  bool IsIdle();

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnNcPaint();
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
  afx_msg void OnListDblClk(NMHDR* pNMHDR, LRESULT* pResult);

  afx_msg void OnSelectAll();
  afx_msg void OnUpdateSelectAll(CCmdUI* pCmdUI);
  afx_msg void OnInvertSelection();
  afx_msg void OnUpdateInvertSelection(CCmdUI* pCmdUI);
  afx_msg void OnRemove();
  afx_msg void OnUpdateRemove(CCmdUI* pCmdUI);
  afx_msg void OnMoveUp();
  afx_msg void OnUpdateMoveUp(CCmdUI* pCmdUI);
  afx_msg void OnMoveDown();
  afx_msg void OnUpdateMoveDown(CCmdUI* pCmdUI);
  afx_msg void OnMoveTop();
  afx_msg void OnMoveBottom();
  afx_msg void OnRename();
  afx_msg void OnUpdateOneSelected(CCmdUI* pCmdUI);
  afx_msg void OnPlaySource();
  afx_msg void OnPlayTarget();
  afx_msg void OnPlay();
  afx_msg void OnUpdatePlay(CCmdUI* pCmdUI);
  afx_msg void OnPause();
  afx_msg void OnUpdatePause(CCmdUI* pCmdUI);
  afx_msg void OnStop();
  afx_msg void OnUpdateStop(CCmdUI* pCmdUI);
  afx_msg void OnMute();
  afx_msg void OnUpdateMute(CCmdUI* pCmdUI);
  afx_msg void OnUpdateSeek(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

  CReceiver m_receiver;
  CZRStandardItemsListCtrl m_details;
  CZRDrawingItemsListCtrl* m_pThumbnails = nullptr;
  CMFCToolBar m_taskBar;
  CWnd* m_pSettingsPane = nullptr;
  CWnd* m_pInfoPane = nullptr;
  __CMFCToolBar m_launchFiles;
  __CMFCToolBar m_launchDVD;
  __CMFCToolBar m_launchFolder;
  int m_nEditDVDImage = -1;
  CImageList m_typeImages;
  CImageList m_statusImages;
  CStatic m_panel;
  CQVCONVPlayerStatusWnd m_time;
  CMFCToolBar m_playerBar;
  CMFCToolBar m_seekBar;
  CQVCONVPlayerVideoWnd m_video;
  int m_nSoundImage = -1;
  int m_nMutedImage = -1;
  std::map<int, int> m_columnVisible;
  std::map<int, int> m_columnWidth;
  std::map<int, int> m_columnAlwaysVisible;
  COleDropTarget m_dropTarget;
  IDropTargetHelper* m_pDropHelper = nullptr;
  SmartPtr<CZRTimer> m_panelTimer;
  CArray<SmartPtr<CZRPanelCtrl>, SmartPtr<CZRPanelCtrl>> m_panelElements;
  BOOL m_bPanelReady = FALSE;
  BOOL m_bInitialised = FALSE;
  BOOL m_bListCommands = TRUE;
  BOOL m_bAttached = FALSE;
  SmartPtr<CQVCONVPlayer> m_observedPlayer;  // the preview player the receiver hears
  CString m_strOutputFolder;
};

// Installs the main view as the frame's client (done when the module is linked).
void InstallMainView();
