// The module's debug trace: silent until bit 0x08 of its flags word is set.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zvorbis {

constexpr unsigned kTraceOn = 0x08;
extern unsigned g_traceFlags;

inline bool Tracing() { return (g_traceFlags & kTraceOn) != 0; }
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns hr unchanged.
HRESULT TraceHResult(HRESULT hr, int line, const char* file);
void TraceError(const char* text, int line, const char* file);
// "%d.%03ds" from a second up, else "%dms"; from one of 8 rotating buffers.
const char* FormatMilliseconds(int64_t ms);
// A media time (100 ns) as milliseconds text, or "MAX_INT64" / "MIN_INT64".
const char* TimeText(int64_t t);

}  // namespace zvorbis

#define ZV_TRACE_HR(hr) ::zvorbis::TraceHResult((hr), __LINE__, "dec_Vorbis")
#define ZV_TRACE_ERROR(text) ::zvorbis::TraceError((text), __LINE__, "dec_Vorbis")
