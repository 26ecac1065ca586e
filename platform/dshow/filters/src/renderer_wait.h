// Shared by the audio and video renderers: waiting without locks for a stream time.
#pragma once

#include <strmif.h>

namespace zrrender {

// Asks `clock` to set `event` at base + streamTime; a time already reached sets it at once
// (cookie 0) without a round trip through the clock's thread.
inline HRESULT AdviseOrSignal(IReferenceClock* clock, REFERENCE_TIME base, REFERENCE_TIME streamTime, HANDLE event,
                              DWORD_PTR* cookie) {
  *cookie = 0;
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  if (now >= base + streamTime) {
    SetEvent(event);
    return S_OK;
  }
  return clock->AdviseTime(base, streamTime, HEVENT(reinterpret_cast<uintptr_t>(event)), cookie);
}

// Waits until `clock` reaches base + streamTime (at once when it has), setting and waiting on
// `event`; false when `abort` was set first.
inline bool WaitForStreamTime(IReferenceClock* clock, REFERENCE_TIME base, REFERENCE_TIME streamTime, HANDLE abort,
                              HANDLE event) {
  if (!clock) return true;
  DWORD_PTR cookie = 0;
  ResetEvent(event);
  if (FAILED(AdviseOrSignal(clock, base, streamTime, event, &cookie))) return true;
  HANDLE waits[2] = {abort, event};
  DWORD r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (cookie) clock->Unadvise(cookie);
  return r != WAIT_OBJECT_0;
}

}  // namespace zrrender
