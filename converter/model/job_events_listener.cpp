// The job's events listener.
#include "model/job_events_listener.h"

// Keeps the listener on the process-wide hookable subject link from construction to destruction
// and hands each message it receives to its client, if one is set.
CQVCONVJobEventsListener::CQVCONVJobEventsListener() {
  CZRHookableSubjectLink::GetInstance()->Attach(static_cast<IObserver*>(this));
}

CQVCONVJobEventsListener::~CQVCONVJobEventsListener() {
  try {
    CZRHookableSubjectLink::GetInstance()->Detach(static_cast<IObserver*>(this));
  } catch (...) {
  }
}

void CQVCONVJobEventsListener::OnNotify(ISubject* subject, IMessage* message) {
  if (m_pClient) m_pClient->OnJobEvent(subject, message);
}
