/*
 * Runs observable timers on system timers that have no window. Their callback receives an
 * identifier but no object, so a map leads from one to the other; SetPeriod adds the entry and
 * Stop removes it, which keeps a late tick from reaching a destroyed timer. The map has no lock
 * and relies on a single thread.
 */
#include "core/timer.h"

#include <unordered_map>

int ZRMSG_TIMER_TICK = NextMessageId();
int ZRMSG_TIMER_PERIOD_CHANGED = NextMessageId();

namespace {

// Finds the timer object of an incoming tick.
struct TimerMap {
  TimerMap() { timers.rehash(17); }
  std::unordered_map<UINT, CZRTimer*> timers;
};
TimerMap g_timerMap;

// Source of the event number passed when a timer is started.
INT32 g_timerRequests = 0;

}  // namespace

CZRTimer::CZRTimer() { SetPeriod(1000); }

CZRTimer::~CZRTimer() {
  try {
    Stop();
  } catch (...) {
    // Destruction always completes.
  }
}

void CZRTimer::Stop() {
  if (m_nTimerId == 0) return;
  KillTimer(nullptr, m_nTimerId);
  g_timerMap.timers.erase(m_nTimerId);
  m_nTimerId = 0;
}

void CZRTimer::SetPeriod(UINT periodMs) {
  Stop();
  ++g_timerRequests;
  // Without a window the system picks the identifier, so the returned value is the map's key, not
  // the number requested.
  m_nTimerId = static_cast<UINT>(SetTimer(nullptr, static_cast<UINT_PTR>(g_timerRequests), periodMs, &CZRTimer::TimerProc));
  if (m_nTimerId != 0) g_timerMap.timers[m_nTimerId] = this;
  CZRMessage message(ZRMSG_TIMER_PERIOD_CHANGED);
  Notify(nullptr, &message);
}

void CZRTimer::OnTick() {
  CZRMessage message(ZRMSG_TIMER_TICK);
  Notify(nullptr, &message);
}

void CALLBACK CZRTimer::TimerProc(HWND, UINT, UINT_PTR idEvent, DWORD) {
  auto it = g_timerMap.timers.find(static_cast<UINT>(idEvent));
  if (it != g_timerMap.timers.end()) it->second->OnTick();
}
