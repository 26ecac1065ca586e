// The conversion information pane: shown instead of the output settings pane while the queue
// runs. The live preview of the task being converted, that task's statistics, the state of the
// whole queue and the Stop, Pause and Resume buttons. It refreshes itself only from the jobs
// collection's and the jobs' messages. Also the main frame's caption bar class.
#pragma once

#include <afxcaptionbar.h>
#include <afxtoolbar.h>
#include <afxwin.h>

#include "core/utility.h"
#include "core/view.h"
#include "model/jobs_collection.h"
#include "ui/form_views.h"
#include "views/panes_resource.h"

class CQVConvConvertingInfoView : public CZRHelpFormNoActivateParentView,
                                  public CZRSmartModelView<CQVCONVJobsCollection> {
  DECLARE_DYNCREATE(CQVConvConvertingInfoView)

 public:
  // Also tells the converter that a conversion preview pane exists.
  CQVConvConvertingInfoView();
  ~CQVConvConvertingInfoView() override;

  // CZRView: after a model is attached / before it changes.
  void OnModelChanged() override { OnModelAttached(); }
  void OnModelChanging() override;
  void OnModelAttached();

  // Notification handlers.
  void OnJobStateChanged(ISubject*, IMessage*) { RefreshAll(); }
  void OnTasksChanged(ISubject*, IMessage*);
  void OnJobProgress(ISubject*, IMessage*) { UpdateQueueEta(); }
  void OnJobPreviewChanged(ISubject*, IMessage*) { UpdatePreviewText(); }
  void OnJobPropertiesChanged(ISubject*, IMessage*);
  DECLARE_ZRNOTIFY_MAP()

  void RefreshAll();
  void UpdateFileMode();
  void UpdateLayout();
  void UpdateBars();
  void UpdateQueueStatus();
  void UpdateCurrentStats();
  void UpdateQueueEta();
  void BindPreviewWindow();
  void UpdatePreviewText();
  // The current task's "percentage" as 0..100.
  int GetCurrentPercent();

  BOOL IsSingleFile() const { return m_bSingleFile; }
  CStatic& GetPreview() { return m_preview; }
  CMFCToolBar& GetStopBar() { return m_stopBar; }
  CMFCToolBar& GetPauseBar() { return m_pauseBar; }
  CMFCToolBar& GetResumeBar() { return m_resumeBar; }
  CZRSimpleTimeEst& GetEstimator() { return m_estimator; }
  // The window text of one of the pane's controls.
  CString GetItemText(int id);

 protected:
  void OnInitialUpdate() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // A job property by name as text: text as it is, integers "%d", doubles "%f", else empty.
  static CString JobPropertyText(CQVCONVJob* job, int id);
  SmartPtr<CQVCONVJob> CurrentJob();

  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

  CStatic m_preview;
  CStatic m_file, m_succeeded, m_failed, m_queueEta, m_currentHeader;
  CStatic m_elapsed, m_size, m_bitrate, m_eta;
  CMFCToolBar m_stopBar;
  CMFCToolBar m_pauseBar;
  CMFCToolBar m_resumeBar;
  CZRSimpleTimeEst m_estimator;
  CBrush m_darkBrush;   // RGB(207, 210, 214)
  CBrush m_lightBrush;  // RGB(247, 250, 254)
  CBrush m_headerBrush; // RGB(83, 83, 83)
  BOOL m_bSingleFile = TRUE;
  bool m_bBound = false;
  bool m_bObservingJobs = false;
};

// The main frame's caption bar: the base behaviour, no settings of its own.
class CQVConvMFCCaption : public CMFCCaptionBar {
 public:
  CQVConvMFCCaption() = default;
};
