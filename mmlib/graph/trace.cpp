// The library's debug trace (see trace.h).
#include "graph/trace.h"

DWORD TraceFlags = TRACE_GROUPING;
void Trace(const char*, ...) {}
