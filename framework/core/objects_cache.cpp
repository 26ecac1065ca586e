/*
 * Moves entries between a used and an idle list by looking at their reference counts, so a caller
 * returns an entry simply by letting go of it. Acquire and the 500 ms tick both make that check;
 * taking or parking an entry turns the ticks on, and a tick that finds both lists empty turns them
 * off.
 */
#include "core/objects_cache.h"

#include "core/exception.h"

BEGIN_ZRNOTIFY_MAP(CZRObjectsCache)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_500MS, OnTick)
END_ZRNOTIFY_MAP()

CZRObjectsCache::CZRObjectsCache(IZRCacheableObjectRefFactory* factory) : m_factory(factory) {}

CZRObjectsCache::~CZRObjectsCache() {
  m_used.RemoveAll();
  m_idle.RemoveAll();
  m_factory.Reset();
}

SmartPtr<IZRCacheableObjectRef> CZRObjectsCache::Acquire() {
  CollectUnused();
  if (m_idle.GetSize() == 0) {
    if (m_factory.IsNull()) throw CZRInternalException();
    SmartPtr<IZRCacheableObjectRef> fresh = m_factory->CreateRef();
    if (fresh.IsNull()) throw CZRInternalException();
    m_idle.Add(fresh);
  }
  TakeIdle(0);
  return m_used[m_used.GetSize() - 1];
}

void CZRObjectsCache::TakeIdle(int index) {
  SmartPtr<IZRCacheableObjectRef> entry = m_idle[index];
  m_idle.RemoveAt(index);
  m_used.Add(entry);
  EnableNotifications(TRUE);
}

void CZRObjectsCache::CollectUnused() {
  bool moved = false;
  for (INT_PTR i = m_used.GetSize(); i-- > 0;) {
    SmartPtr<IZRCacheableObjectRef> entry = m_used[i];
    // The cache's reference and this one: nobody else holds it.
    if (entry->GetRefCount() <= 2) {
      m_used.RemoveAt(i);
      entry->SetIdleSince(GetTickCount());
      m_idle.Add(entry);
      moved = true;
    }
  }
  if (moved) EnableNotifications(TRUE);
}

void CZRObjectsCache::EvictIdle() {
  DWORD now = GetTickCount();
  for (INT_PTR i = m_idle.GetSize(); i-- > 0;) {
    // Parked at 0xFFFFFF00 and checked at 0x100, an entry has been idle for 0x200, or 512 ms.
    DWORD idleFor = now - m_idle[i]->GetIdleSince();  // unsigned: survives the tick count's wrap
    if (idleFor >= m_dwTimeout) m_idle.RemoveAt(i);
  }
}

void CZRObjectsCache::OnTick(ISubject*, IMessage*) {
  if (m_used.GetSize() > 0 || m_idle.GetSize() > 0) {
    // Evicting before collecting keeps an entry parked on this tick from being dropped before the
    // next one, even with a timeout of 0.
    EvictIdle();
    CollectUnused();
  } else {
    EnableNotifications(FALSE);
  }
}
