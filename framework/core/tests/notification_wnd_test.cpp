/*
 * Checks a hidden window that turns timers into 100, 500 and 5000 ms ticks for its subscribers,
 * and an objects cache that does its housekeeping on those ticks. Time passes through a manual
 * clock whose steps are followed by a pump of the message queue, so the tick counts are exact.
 * Subscribers keep the window alive by references, and one shared window also has a global
 * reference that must be released. The cache subscribes when an object is acquired, parks released
 * objects, drops them after a timeout and unsubscribes once it is empty.
 */
#include "core/notification_wnd.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/exception.h"
#include "core/objects_cache.h"
#include "zr_test.h"
#include "message_pump.h"

namespace {

// Counts the ticks of each length. The map routes each message to its handler, and on100 lets a
// test run code in the middle of a tick.
class TickObserver : public CZRBasicNotificationsImpl<CRefCountImpl<CZRObserverDispatcher>> {
 public:
  DECLARE_ZRNOTIFY_MAP()
  void On100(ISubject* s, IMessage*) {
    ++ticks100;
    EXPECT_EQ(s, nullptr);
    if (on100) on100();
  }
  void On500(ISubject*, IMessage*) { ++ticks500; }
  void On5000(ISubject*, IMessage*) { ++ticks5000; }
  int ticks100 = 0, ticks500 = 0, ticks5000 = 0;
  std::function<void()> on100;
};

BEGIN_ZRNOTIFY_MAP(TickObserver)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_100MS, On100)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_500MS, On500)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_5000MS, On5000)
END_ZRNOTIFY_MAP()

class NotificationWndTest : public testing::Test {
 protected:
  // The global reference outlives a test, so it is dropped here and the remaining messages are
  // pumped. This body runs before clock_ is destroyed, so the manual clock is still in force.
  ~NotificationWndTest() override {
    ReleaseBasicNotificationWnd();
    zrtest::PumpMessages();
  }
  // Moves the manual clock in 100 ms steps, pumping after each.
  void Run(uint64_t ms) {
    // A step equals the shortest timer period. In a longer step several due ticks could merge into
    // one timer message and the counts would fall short.
    for (uint64_t done = 0; done < ms; done += 100) {
      clock_.Advance(100);
      zrtest::PumpMessages();
    }
  }
  zrtest::ManualClockScope clock_;
};

TEST_F(NotificationWndTest, SharedWindowTicks) {
  SmartPtr<TickObserver> observer(new TickObserver);
  observer->EnableNotifications(TRUE);
  CZRBasicNotificationWnd* wnd = observer->GetNotificationWnd();
  ASSERT_NE(wnd, nullptr);
  HWND hwnd = wnd->GetSafeHwnd();
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // WS_POPUP is the top bit, which makes the signed result of GetWindowLong negative; the casts
  // compare both sides as unsigned.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  char cls[64] = {};
  GetClassName(hwnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "ZRBASICNOTIFICATIONTARGETWND");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wnd->GetTimerId(i), static_cast<UINT_PTR>(i + 1));
  // 5000 ms hold 50, 10 and 1 periods of the three timers.
  Run(5000);
  EXPECT_EQ(observer->ticks100, 50);
  EXPECT_EQ(observer->ticks500, 10);
  EXPECT_EQ(observer->ticks5000, 1);
  // The same window for everyone.
  EXPECT_EQ(GetBasicNotificationWnd().Get(), wnd);
  // The window takes no reference on its observers, so an observer has to leave before it is
  // destroyed.
  observer->EnableNotifications(FALSE);
}

TEST_F(NotificationWndTest, SubscriptionsAndReferences) {
  SmartPtr<CZRBasicNotificationWnd> wnd = GetBasicNotificationWnd();
  ASSERT_FALSE(wnd.IsNull());
  LONG base = wnd->GetRefCount();  // the global and ours
  EXPECT_EQ(base, 2);
  SmartPtr<TickObserver> a(new TickObserver);
  // Each distinct subscriber adds one reference to the window. The second call for the same
  // observer adds neither an entry nor a reference, so a single Unsubscribe undoes both calls.
  wnd->Subscribe(a);
  wnd->Subscribe(a);
  EXPECT_EQ(wnd->GetSubscriberCount(), 1);
  EXPECT_EQ(wnd->GetRefCount(), base + 1);
  EXPECT_EQ(a->AddRef(), 2);  // the observer is not counted
  a->Release();
  SmartPtr<TickObserver> b(new TickObserver);
  // b was not subscribed, so removing it must not give back a reference that belongs to a.
  wnd->Unsubscribe(b);
  EXPECT_EQ(wnd->GetRefCount(), base + 1);
  wnd->Unsubscribe(a);
  EXPECT_EQ(wnd->GetRefCount(), base);
  EXPECT_EQ(wnd->GetSubscriberCount(), 0);
}

TEST_F(NotificationWndTest, GlobalReferenceKeepsTheWindowUntilCleanUp) {
  HWND hwnd;
  {
    SmartPtr<TickObserver> observer(new TickObserver);
    observer->EnableNotifications(TRUE);
    hwnd = observer->GetNotificationWnd()->GetSafeHwnd();
    observer->EnableNotifications(FALSE);
    // The observer still holds the window reference.
    EXPECT_NE(observer->GetNotificationWnd(), nullptr);
  }
  EXPECT_TRUE(IsWindow(hwnd));
  Run(500);
  // Without subscribers the global reference is the last one, so the window is destroyed within
  // this call.
  ReleaseBasicNotificationWnd();
  EXPECT_FALSE(IsWindow(hwnd));
  // Pumps on after the window is gone, so that a timer left running would show itself.
  Run(500);
}

TEST_F(NotificationWndTest, LastSubscriberDestroysAPrivateWindow) {
  SmartPtr<CZRBasicNotificationWnd> wnd = CreateBasicNotificationWnd();
  ASSERT_FALSE(wnd.IsNull());
  HWND hwnd = wnd->GetSafeHwnd();
  SmartPtr<TickObserver> observer(new TickObserver);
  // The plain pointer adds no reference. It is valid until the last Unsubscribe, after which the
  // test looks at the handle and the observer alone.
  CZRBasicNotificationWnd* raw = wnd.Get();
  raw->Subscribe(observer);
  wnd.Reset();
  EXPECT_TRUE(IsWindow(hwnd));
  Run(100);
  EXPECT_EQ(observer->ticks100, 1);
  raw->Unsubscribe(observer);  // the last reference
  EXPECT_FALSE(IsWindow(hwnd));
  Run(1000);
  EXPECT_EQ(observer->ticks100, 1);
}

TEST_F(NotificationWndTest, SubscriberMayLeaveDuringATick) {
  SmartPtr<CZRBasicNotificationWnd> wnd = CreateBasicNotificationWnd();
  ASSERT_FALSE(wnd.IsNull());
  CZRBasicNotificationWnd* raw = wnd.Get();
  HWND hwnd = raw->GetSafeHwnd();
  SmartPtr<TickObserver> a(new TickObserver), b(new TickObserver);
  raw->Subscribe(a);
  raw->Subscribe(b);
  wnd.Reset();
  // a leaves and b leaves during the first tick: the window loses its last reference inside
  // its own timer message.
  a->on100 = [&] {
    // The hook captures the smart pointers by reference, so a does not hold a count on itself. The
    // first call leaves the reference taken for b; the second drops the last one while the tick is
    // still being delivered.
    raw->Unsubscribe(a);
    raw->Unsubscribe(b);
  };
  Run(100);
  EXPECT_EQ(a->ticks100, 1);
  EXPECT_EQ(b->ticks100, 1);  // notified over the copy of the list
  EXPECT_FALSE(IsWindow(hwnd));
}

// ---- the objects cache ----

int g_entriesAlive = 0;

// Numbered in the order of creation, so a test can tell a reused entry from a new one, and counted
// while alive, so it can tell a parked entry from a destroyed one.
class Entry : public CZRCacheableObjectRef {
 public:
  explicit Entry(int n) : number(n) { ++g_entriesAlive; }
  ~Entry() override { --g_entriesAlive; }
  int number;
};

class EntryFactory : public CRefCountImpl<IZRCacheableObjectRefFactory> {
 public:
  SmartPtr<IZRCacheableObjectRef> CreateRef() override {
    // Throws before made is raised, so a failed call uses up no number.
    if (fail) throw CZRException("no more objects");
    return new Entry(++made);
  }
  int made = 0;
  bool fail = false;
};

class ObjectsCacheTest : public NotificationWndTest {
 protected:
  ObjectsCacheTest() : factory(new EntryFactory), cache(new CZRObjectsCache(factory)) { g_entriesAlive = 0; }
  ~ObjectsCacheTest() override {
    // This body runs before the base destructor, so the cache and its entries are gone before the
    // shared window is released.
    cache.Reset();
    EXPECT_EQ(g_entriesAlive, 0);
  }
  static int NumberOf(const SmartPtr<IZRCacheableObjectRef>& e) { return dynamic_cast<Entry*>(e.Get())->number; }
  bool Subscribed() {
    CZRBasicNotificationWnd* w = cache->GetNotificationWnd();
    if (!w) return false;
    SmartPtr<CZRBasicNotificationWnd> shared = GetBasicNotificationWnd();
    // The count covers any subscriber of the shared window; in these tests the cache is the one
    // that can be there.
    return w == shared.Get() && w->GetSubscriberCount() > 0;
  }
  SmartPtr<EntryFactory> factory;
  SmartPtr<CZRObjectsCache> cache;
};

TEST_F(ObjectsCacheTest, NewCache) {
  EXPECT_EQ(cache->GetTimeout(), 60000u);
  EXPECT_EQ(cache->GetUsedCount(), 0);
  EXPECT_EQ(cache->GetIdleCount(), 0);
  EXPECT_EQ(cache->GetNotificationWnd(), nullptr);
  EXPECT_EQ(factory->AddRef(), 3);  // the test, the cache and this one
  factory->Release();
}

TEST_F(ObjectsCacheTest, ReleasedEntryIsParkedThenDropped) {
  {
    SmartPtr<IZRCacheableObjectRef> e = cache->Acquire();
    EXPECT_EQ(NumberOf(e), 1);
    EXPECT_EQ(cache->GetUsedCount(), 1);
    EXPECT_TRUE(Subscribed());
  }
  EXPECT_EQ(g_entriesAlive, 1);
  // Releasing the entry does not move it at once; it counts as used until a 500 ms tick finds it
  // free.
  Run(400);
  EXPECT_EQ(cache->GetUsedCount(), 1);
  Run(100);  // the first 500 ms tick
  EXPECT_EQ(cache->GetUsedCount(), 0);
  EXPECT_EQ(cache->GetIdleCount(), 1);
  // Parked at 500 ms, the entry is 59500 ms idle at the tick of 60000 and stays. The tick at 60500
  // finds it 60000 ms idle, the full timeout, and drops it.
  Run(59900);
  EXPECT_EQ(cache->GetIdleCount(), 1);
  Run(100);  // 60000 ms idle
  EXPECT_EQ(cache->GetIdleCount(), 0);
  EXPECT_EQ(g_entriesAlive, 0);
  // Both lists empty: the next tick unsubscribes, the next Acquire subscribes again.
  EXPECT_TRUE(Subscribed());
  Run(500);
  EXPECT_FALSE(Subscribed());
  SmartPtr<IZRCacheableObjectRef> again = cache->Acquire();
  EXPECT_TRUE(Subscribed());
  EXPECT_EQ(NumberOf(again), 2);
}

TEST_F(ObjectsCacheTest, AcquireReusesTheOldestIdleEntry) {
  SmartPtr<IZRCacheableObjectRef> a = cache->Acquire();
  SmartPtr<IZRCacheableObjectRef> b = cache->Acquire();
  EXPECT_EQ(NumberOf(b), 2);
  // Entry 2 is released and parked one tick before entry 1, which puts it first in line.
  b = nullptr;
  Run(500);
  a = nullptr;
  Run(500);
  EXPECT_EQ(cache->GetIdleCount(), 2);
  SmartPtr<IZRCacheableObjectRef> c = cache->Acquire();
  EXPECT_EQ(NumberOf(c), 2);  // parked first
  EXPECT_EQ(factory->made, 2);
  // Acquire collects unused entries itself, without waiting for a tick.
  c = nullptr;
  SmartPtr<IZRCacheableObjectRef> d = cache->Acquire();
  EXPECT_EQ(factory->made, 2);
  EXPECT_EQ(NumberOf(d), 1);
}

TEST_F(ObjectsCacheTest, HeldEntryIsNeverParked) {
  SmartPtr<IZRCacheableObjectRef> held = cache->Acquire();
  // 10000 ms is ten times this timeout, yet the time does not count while someone holds the entry.
  cache->SetTimeout(1000);
  Run(10000);
  EXPECT_EQ(cache->GetUsedCount(), 1);
  EXPECT_EQ(cache->GetIdleCount(), 0);
  EXPECT_EQ(g_entriesAlive, 1);
}

TEST_F(ObjectsCacheTest, IdleTimeSurvivesTheTickCountWrap) {
  clock_.Advance(0xFFFFFFFFull - 20000);  // the 32-bit tick count wraps in 20 s
  zrtest::PumpMessages();
  SmartPtr<IZRCacheableObjectRef> e = cache->Acquire();
  e = nullptr;
  Run(500);
  ASSERT_EQ(cache->GetIdleCount(), 1);
  // The idle time must be an unsigned 32-bit difference to stay right over the wrap: from
  // 0xFFFFFF9C to 100 it is 200. A stored end time compared with the tick count would go wrong
  // here.
  Run(59500);
  EXPECT_EQ(cache->GetIdleCount(), 1);
  Run(500);
  EXPECT_EQ(cache->GetIdleCount(), 0);
  EXPECT_LT(GetTickCount(), 60000u);  // wrapped
}

TEST_F(ObjectsCacheTest, FactoryFailurePassesOut) {
  SmartPtr<IZRCacheableObjectRef> a = cache->Acquire();
  a = nullptr;
  factory->fail = true;
  // The unused entry is collected and handed out again: no factory call.
  SmartPtr<IZRCacheableObjectRef> b = cache->Acquire();
  EXPECT_EQ(NumberOf(b), 1);
  // The single entry is in use, so the cache has to call the factory. Its exception passes through
  // and leaves both lists as they were.
  EXPECT_THROW(cache->Acquire(), CZRException);
  EXPECT_EQ(cache->GetUsedCount(), 1);
  EXPECT_EQ(cache->GetIdleCount(), 0);
}

}  // namespace
