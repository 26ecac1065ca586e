// The module's use of the shared debug trace (its own copy and flags word, off by default).
#pragma once

#include <cstdint>

#include "graph/trace.h"

namespace zvorbis {

inline bool Tracing() { return (TraceFlags & TRACE_ON) != 0; }
// A media time (100 ns) as milliseconds text, or "MAX_INT64" / "MIN_INT64".
const char* TimeText(int64_t t);

}  // namespace zvorbis

#define ZV_TRACE_HR(hr) TraceHResult((hr), __LINE__, "dec_Vorbis")
#define ZV_TRACE_ERROR(text) TraceError((text), __LINE__, "dec_Vorbis")
