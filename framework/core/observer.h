// The observer interface and the observer that routes messages to handlers through a
// notification map of its class.
#pragma once

#include "core/message.h"
#include "core/refcount.h"

struct ISubject;
class CZRObserverDispatcher;

// A handler of a notification map: calls a member function of the observer's class (see
// ZRNOTIFY_HANDLER) on the observer whose dispatcher part it receives.
typedef void (*ZRNotifyHandler)(CZRObserverDispatcher* observer, ISubject* subject, IMessage* message);

// One entry of a notification map. The message is named by the address of its number variable,
// read when a message arrives. The map ends with an entry whose two fields are null.
struct ZRNotifyMapEntry {
  const int* message;
  ZRNotifyHandler handler;
};

struct IObserver : IQueryGuid, IRefCount {
  virtual bool QueryGuid(REFGUID guid, void** ppv) override = 0;
  virtual void OnNotify(ISubject* subject, IMessage* message) = 0;
  virtual const ZRNotifyMapEntry* GetNotifyMap() = 0;
};

// Implements IObserver; counting is left to CRefCountImpl, CNoRefCountImpl or a joining class.
class CZRObserverDispatcher : public IObserver {
 public:
  CZRObserverDispatcher() = default;
  CZRObserverDispatcher(const CZRObserverDispatcher&) = default;
  CZRObserverDispatcher& operator=(const CZRObserverDispatcher&) = default;
  virtual ~CZRObserverDispatcher() = default;

  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  // Ignores everything while disabled or without a message; otherwise dispatches. Exceptions of
  // a handler pass through.
  void OnNotify(ISubject* subject, IMessage* message) override;
  // No map: every message is ignored.
  const ZRNotifyMapEntry* GetNotifyMap() override { return nullptr; }

  // Runs the handler of the first map entry whose number equals the message's.
  void DispatchNotify(ISubject* subject, IMessage* message);

  void SetNotifyDisabled(BOOL disabled) { m_bNotifyDisabled = disabled ? 1 : 0; }
  BOOL IsNotifyDisabled() const { return m_bNotifyDisabled != 0; }

 protected:
  INT32 m_bNotifyDisabled = 0;
};

// Calls the member function F, taking (subject, message), of the class T on the observer.
template <class T, auto F>
void ZRNotifyCall(CZRObserverDispatcher* observer, ISubject* subject, IMessage* message) {
  (static_cast<T*>(observer)->*F)(subject, message);
}

// Notification maps. In the class:      DECLARE_ZRNOTIFY_MAP()
// In one source file:                    BEGIN_ZRNOTIFY_MAP(CMyView)
//                                          ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnTick)
//                                          ZRNOTIFY_IGNORE(ZRMSG_TIMER_PERIOD_CHANGED)
//                                        END_ZRNOTIFY_MAP()
// A map serves its own class only; it does not continue into a base class's map.
#define DECLARE_ZRNOTIFY_MAP() const ZRNotifyMapEntry* GetNotifyMap() override;

#define BEGIN_ZRNOTIFY_MAP(theClass)                      \
  const ZRNotifyMapEntry* theClass::GetNotifyMap() {      \
    using ZRNotifyMapClass [[maybe_unused]] = theClass;   \
    static const ZRNotifyMapEntry s_zrNotifyMap[] = {

#define ZRNOTIFY_HANDLER(messageVar, memberFunction) \
  {&(messageVar), &ZRNotifyCall<ZRNotifyMapClass, &ZRNotifyMapClass::memberFunction>},

#define ZRNOTIFY_IGNORE(messageVar) {&(messageVar), nullptr},

#define END_ZRNOTIFY_MAP() \
  {nullptr, nullptr}       \
  }                        \
  ;                        \
  return s_zrNotifyMap;    \
  }
