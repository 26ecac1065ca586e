// The observable model of one long task that runs inside a modal progress view on the
// user-interface thread: state, status text, abort request, and the messages that drive the
// view. Concrete tasks derive from it and put their work into Execute.
#pragma once

#include <afx.h>

#include "core/message.h"
#include "core/subject.h"
#include "text/string_depository.h"

// CZRMessage unless noted.
extern int ZRMSG_JOB_STATE_CHANGED;
extern int ZRMSG_JOB_STARTED;
extern int ZRMSG_JOB_PROGRESS;  // CZRJobModelProgressMessage
extern int ZRMSG_JOB_FINISHED;
extern int ZRMSG_JOB_EXECUTE;
extern int ZRMSG_JOB_PUMP_MESSAGES;
extern int ZRMSG_JOB_NOTE;  // CZRJobModelNoteMessage

// The texts of the states: 0 "Initializing...", 1 "Processing...", 2 "Done.".
const CZRStringDepository& GetJobStateTexts();

struct IZRJobModel : ISubject {
  virtual void Execute() = 0;
  virtual void RequestAbort() = 0;
  // A hook for derived models; nothing in the base.
  virtual void Hook() = 0;
  virtual void SetCanAbort(BOOL canAbort) = 0;
  virtual BOOL CanAbort() = 0;
  virtual void SetUserFlag(BOOL flag) = 0;
  virtual BOOL GetUserFlag() = 0;
  virtual void Start() = 0;
  // Nonzero when an abort was requested.
  virtual BOOL SetProgress(INT32 percent) = 0;
  virtual void Finish() = 0;
  virtual void GetStatusText(CString& text) = 0;
  virtual void PumpMessages() = 0;
  virtual void AddNote(LPCSTR note) = 0;
};

// Counted by CRefCountImpl<CZRJobModel> (or of the derived task).
class CZRJobModel : public ISubjectImpl, public IZRJobModel {
 public:
  enum State { StateInitializing = 0, StateProcessing = 1, StateDone = 2 };

  CZRJobModel();
  ~CZRJobModel() override;

  // The one subject behind both bases.
  bool QueryGuid(REFGUID guid, void** ppv) override { return ISubjectImpl::QueryGuid(guid, ppv); }
  void Attach(IObserver* observer) override { ISubjectImpl::Attach(observer); }
  void Detach(IObserver* observer) override { ISubjectImpl::Detach(observer); }
  void Notify(IObserver* except, IMessage* message) override { ISubjectImpl::Notify(except, message); }

  // Sends ZRMSG_JOB_EXECUTE, for tasks whose work an observer does.
  void Execute() override;
  // Sets the abort flag (under the mutex); sends nothing.
  void RequestAbort() override;
  void Hook() override {}
  void SetCanAbort(BOOL canAbort) override { m_bCanAbort = canAbort; }
  BOOL CanAbort() override { return m_bCanAbort; }
  void SetUserFlag(BOOL flag) override { m_bUserFlag = flag; }
  BOOL GetUserFlag() override { return m_bUserFlag; }
  // State 0, ZRMSG_JOB_STATE_CHANGED, abort flag cleared, ZRMSG_JOB_STARTED.
  void Start() override;
  // State 1, ZRMSG_JOB_STATE_CHANGED; nonzero without a progress message when an abort is
  // requested, else ZRMSG_JOB_PROGRESS with the percent as given and 0.
  BOOL SetProgress(INT32 percent) override;
  // State 2, ZRMSG_JOB_STATE_CHANGED, ZRMSG_JOB_FINISHED.
  void Finish() override;
  // Title, "title - detail", the state text, or "state text detail".
  void GetStatusText(CString& text) override;
  void PumpMessages() override;
  // ZRMSG_JOB_NOTE with a copy of the text.
  void AddNote(LPCSTR note) override;

  BOOL IsAbortRequested();
  // Always sends ZRMSG_JOB_STATE_CHANGED.
  void SetTitle(LPCSTR title);
  // Stores and sends ZRMSG_JOB_STATE_CHANGED only when the text differs (case-sensitive).
  void SetDetail(LPCSTR detail);
  INT32 GetState() const { return m_nState; }

 protected:
  void Send(int id);
  void SetState(INT32 state);

  INT32 m_bCanAbort = 1;
  INT32 m_bUserFlag = 1;
  INT32 m_bAbortRequested = 0;
  HANDLE m_hMutex = nullptr;
  INT32 m_nState = StateInitializing;
  CString m_strTitle;
  CString m_strDetail;
};
