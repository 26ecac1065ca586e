/*
 * Numbers the messages and routes each one an observer receives to the first entry for it in that
 * observer's notify map.
 */
#include "core/message.h"

#include "core/observer.h"

namespace {
// Constant-initialised, so it is 0 before any start-up initialiser asks for a number.
int g_nextMessageId = 0;
}  // namespace

int NextMessageId() { return g_nextMessageId++; }

void CZRObserverDispatcher::OnNotify(ISubject* subject, IMessage* message) {
  if (m_bNotifyDisabled) return;
  if (!message) return;
  DispatchNotify(subject, message);
}

void CZRObserverDispatcher::DispatchNotify(ISubject* subject, IMessage* message) {
  const ZRNotifyMapEntry* entry = GetNotifyMap();
  if (!entry) return;
  int id = message->GetId();
  for (; entry->message || entry->handler; ++entry) {
    // Entries point to the number variables, so numbers assigned during start-up are read only
    // here, at dispatch.
    if (!entry->message || *entry->message != id) continue;
    if (entry->handler) entry->handler(this, subject, message);
    return;
  }
}
