// Scheduled conversion: the dialog that picks the start (date, time, overwrite choice, turn off
// when done), and the small window that waits until the queue has started or the user gives up.
#pragma once

#include <afxcmn.h>
#include <afxtime.h>
#include <afxwin.h>

#include "app/dialogs_resource.h"
#include "core/view.h"
#include "model/jobs_collection.h"
#include "model/jobs_scheduler.h"

class CQVCONVScheduleDlg : public CDialog {
 public:
  // overwrite: 1 replace existing target files, 0 rename; turnOff: turn the computer off when
  // done. The template follows the overwrite-options edition switch.
  CQVCONVScheduleDlg(INT32 overwrite, INT32 turnOff, CWnd* parent = nullptr);
  ~CQVCONVScheduleDlg() override;

  // After IDOK.
  CTime GetStartTime() const { return m_startTime; }
  INT32 GetOverwrite() const { return m_nOverwrite; }
  INT32 GetTurnOff() const { return m_nTurnOff; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  BOOL HasOverwriteChoice() const { return m_nTemplateId == IDD_SCHEDULE; }

  UINT m_nTemplateId;
  CDateTimeCtrl m_time;
  CDateTimeCtrl m_date;
  CButton m_overwrite;
  CButton m_rename;
  CButton m_turnOff;
  CTime m_startTime;
  INT32 m_nOverwrite;
  INT32 m_nTurnOff;
};

// Ends with IDOK once a task of the attached collection is queued or running, with IDCANCEL on
// "&Cancel". Shows when the scheduler will start, once a second.
class CQVCONVJobsStartWaitingDlg : public CDialog, public CZRSmartModelView<CQVCONVJobsCollection> {
 public:
  explicit CQVCONVJobsStartWaitingDlg(CQVCONVJobsScheduler* scheduler, CWnd* parent = nullptr);
  ~CQVCONVJobsStartWaitingDlg() override;

  // "Conversion starts " and the scheduler's schedule text.
  CString GetStartText() const;
  BOOL IsEndRequested() const { return m_bEndRequested; }

  void OnModelChanged() override;
  void OnModelChanging() override;

  DECLARE_ZRNOTIFY_MAP()

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void OnJobChanged(ISubject* subject, IMessage* message);
  // Ends now when the window exists, else as soon as it opens.
  void RequestEnd();
  void ShowStartText();

  SmartPtr<CQVCONVJobsScheduler> m_scheduler;
  CStatic m_text;
  BOOL m_bEndRequested = FALSE;
  UINT_PTR m_nTimer = 0;
};
