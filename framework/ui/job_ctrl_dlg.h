// The job-progress dialog: a view of a job model run on the user-interface thread. It shows the
// model's status text as caption, its progress and notes, offers Cancel, runs the model's work
// once it is on screen and pumps window messages whenever the model reports. And the modeless
// "Please Wait..." box.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include "core/job_model.h"
#include "core/view.h"

// A dialog whose modal run is a modeless window under a disabled owner, the work running
// inside (RunModel) and the messages pumped by the work's reports.
class CZRJobCtrlDlg : public CDialog {
 public:
  explicit CZRJobCtrlDlg(UINT nIDTemplate, CWnd* pParent = nullptr);

  // The value the dialog was ended with; -1 without a template or on a class-library exception.
  INT_PTR DoModal() override;
  // Handles one message (waiting for it), then more while thread messages (without a window)
  // wait. 0 when the application quits (the quit is posted again) or the dialog was ended; else
  // whether a message is waiting.
  virtual int PumpMessages(MSG* pMsg = nullptr);
  virtual int RunModel() { return 0; }

  BOOL IsRunning() const { return m_bContinueModal; }

 protected:
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()
};

class CZRJobCtrlDlgImpl : public CZRJobCtrlDlg, public CZRView<IZRJobModel> {
 public:
  explicit CZRJobCtrlDlgImpl(CWnd* pParent = nullptr);
  ~CZRJobCtrlDlgImpl() override;

  int RunModel() override;
  void UpdateCaption();

  // The observer part's notification entry (the window's one is CWnd::OnNotify).
  using CZRView<IZRJobModel>::OnNotify;
  using CZRJobCtrlDlg::OnNotify;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void OnJobStarted(ISubject*, IMessage*);
  void OnJobProgress(ISubject*, IMessage* message);
  void OnJobFinished(ISubject*, IMessage*);
  void OnJobKeepAlive(ISubject*, IMessage*);
  void OnJobStateChanged(ISubject*, IMessage*);
  void OnJobNote(ISubject*, IMessage* message);
  DECLARE_ZRNOTIFY_MAP()

  CProgressCtrl m_progress;
  CAnimateCtrl m_animation;
  CStatic m_note;
  INT32 m_bAnimation = 0;
  UINT m_nAnimationId = 0;
  INT32 m_bCompact = 0;
};

class CZRWaitDlg : public CDialog {
 public:
  CZRWaitDlg();
  // Makes the window under the parent when it does not exist yet (0 when that fails), in the
  // topmost band with topmost, and shows and paints it without activating it; answers 1.
  BOOL ShowModeless(CWnd* pParent, BOOL topmost);
};
