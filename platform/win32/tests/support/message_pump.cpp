/*
 * Drains the calling thread's message queue without blocking and counts the dispatched messages.
 */
#include "message_pump.h"

#include <windows.h>

namespace zrtest {

int PumpMessages() {
  int n = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++n;
  }
  return n;
}

}  // namespace zrtest
