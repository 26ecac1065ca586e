#include "vorbis_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace zvorbis {

unsigned g_traceFlags = 0;

void Trace(const char* format, ...) {
  if (!Tracing()) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  OutputDebugStringA(buffer);
}

HRESULT TraceHResult(HRESULT hr, int line, const char* file) {
  if (Tracing()) Trace("\n %s(%d): Vorn Erorr: 0x%08X \n", file, line, unsigned(hr));
  return hr;
}

void TraceError(const char* text, int line, const char* file) {
  if (Tracing()) Trace("\n %s(%d): Erorr: %s \n", file, line, text);
}

const char* FormatMilliseconds(int64_t ms) {
  static char buffers[8][30];
  static std::atomic<unsigned> next{0};
  char* b = buffers[next++ % 8];
  if (ms >= 1000 || ms <= -1000) {
    int64_t part = ms % 1000;
    std::snprintf(b, 30, "%lld.%03llds", static_cast<long long>(ms / 1000),
                  static_cast<long long>(part < 0 ? -part : part));
  } else {
    std::snprintf(b, 30, "%lldms", static_cast<long long>(ms));
  }
  return b;
}

const char* TimeText(int64_t t) {
  if (t == std::numeric_limits<int64_t>::max()) return "MAX_INT64";
  if (t == std::numeric_limits<int64_t>::min()) return "MIN_INT64";
  return FormatMilliseconds(t / 10000);
}

}  // namespace zvorbis
