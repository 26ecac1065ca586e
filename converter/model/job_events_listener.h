// The observer every job owns: whatever reaches it, from any subject it is attached to, goes on
// unfiltered to its client, the job. It also sits on the process-wide hookable subject link.
#pragma once

#include "core/subject.h"

struct IQVCONVJobEventsListenerClient {
  virtual void OnJobEvent(ISubject* subject, IMessage* message) = 0;
  virtual ~IQVCONVJobEventsListenerClient() = default;
};

// Not counted: the job that holds it as a member decides its life.
class CQVCONVJobEventsListener : public CNoRefCountImpl<CZRSubjectObserver> {
 public:
  // Attaches to the hookable subject link (made on first use).
  CQVCONVJobEventsListener();
  // Leaves the link; a failure there is ignored.
  ~CQVCONVJobEventsListener() override;
  CQVCONVJobEventsListener(const CQVCONVJobEventsListener&) = delete;
  CQVCONVJobEventsListener& operator=(const CQVCONVJobEventsListener&) = delete;

  void SetClient(IQVCONVJobEventsListenerClient* client) { m_pClient = client; }
  IQVCONVJobEventsListenerClient* GetClient() const { return m_pClient; }

  // To the client's OnJobEvent when there is one.
  void OnNotify(ISubject* subject, IMessage* message) override;

 protected:
  IQVCONVJobEventsListenerClient* m_pClient = nullptr;
};
