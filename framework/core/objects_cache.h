// A cache of expensive objects made by a factory: entries handed out are "used"; an entry that
// nobody outside the cache holds any more is parked as "idle" at the next 500 ms tick of the
// shared notification window, and dropped once it has been idle for the timeout. Acquire takes
// the oldest idle entry before making a new one.
#pragma once

#include <afx.h>

#include "core/notification_wnd.h"
#include "core/observer.h"
#include "core/refcount.h"

struct IZRCacheableObjectRef : IRefCount {
  // The entry's own reference count.
  virtual LONG GetRefCount() = 0;
  // Tick count (GetTickCount) at which the entry was parked.
  virtual DWORD GetIdleSince() = 0;
  virtual void SetIdleSince(DWORD ticks) = 0;
  virtual ~IZRCacheableObjectRef() = default;
};

// The base of cached entries; derived classes add the object they keep alive.
class CZRCacheableObjectRef : public CRefCountImpl<IZRCacheableObjectRef> {
 public:
  LONG GetRefCount() override { return m_nRefCount; }
  DWORD GetIdleSince() override { return m_dwIdleSince; }
  void SetIdleSince(DWORD ticks) override { m_dwIdleSince = ticks; }

 protected:
  DWORD m_dwIdleSince = 0;
};

struct IZRCacheableObjectRefFactory : IRefCount {
  virtual SmartPtr<IZRCacheableObjectRef> CreateRef() = 0;
  virtual ~IZRCacheableObjectRefFactory() = default;
};

typedef CArray<SmartPtr<IZRCacheableObjectRef>, const SmartPtr<IZRCacheableObjectRef>&> CZRCacheableObjectRefArray;

class CZRObjectsCache : public CZRBasicNotificationsImpl<CRefCountImpl<CZRObserverDispatcher>> {
 public:
  // Keeps a reference of the factory; timeout 60000 ms; not subscribed.
  explicit CZRObjectsCache(IZRCacheableObjectRefFactory* factory);
  ~CZRObjectsCache() override;

  void SetTimeout(DWORD milliseconds) { m_dwTimeout = milliseconds; }
  DWORD GetTimeout() const { return m_dwTimeout; }

  // An idle entry (the oldest) or a new one from the factory, moved to the used list; the
  // cache subscribes to the ticks. Factory failures pass out unchanged.
  SmartPtr<IZRCacheableObjectRef> Acquire();
  // The 500 ms work: drops expired idle entries and parks unused ones; unsubscribes when both
  // lists are empty.
  void OnTick(ISubject* subject, IMessage* message);

  int GetUsedCount() const { return static_cast<int>(m_used.GetSize()); }
  int GetIdleCount() const { return static_cast<int>(m_idle.GetSize()); }

  DECLARE_ZRNOTIFY_MAP()

 protected:
  // Parks every used entry that only the cache holds.
  void CollectUnused();
  // Drops every idle entry parked for the timeout or longer.
  void EvictIdle();
  // Moves the idle entry at the index to the end of the used list.
  void TakeIdle(int index);

  SmartPtr<IZRCacheableObjectRefFactory> m_factory;
  CZRCacheableObjectRefArray m_used;
  CZRCacheableObjectRefArray m_idle;
  DWORD m_dwTimeout = 60000;
};
