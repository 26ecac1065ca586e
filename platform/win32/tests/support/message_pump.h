// Runs the calling thread's message loop until nothing is pending.
#pragma once

namespace zrtest {

// Dispatches every message waiting in this thread's queue; answers how many there were.
int PumpMessages();

}  // namespace zrtest
