// FFmpeg's own messages and those of the codec libraries it drives (libx264, libvpx, LAME, ...):
// errors go to the debugger output like the runtime's other diagnostics, the rest is dropped, so
// that nothing reaches the terminal of the program that converts. In force while the layer is
// loaded; silent after.
#include <streams.h>

#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

namespace zrff {
namespace {

void ToDebugOutput(void* object, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[1024];
  int prefix = 1;
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(object, level, format, copy, line, sizeof line, &prefix);
  va_end(copy);
  OutputDebugStringA(line);
}

struct LogRoute {
  LogRoute() { av_log_set_callback(ToDebugOutput); }
  ~LogRoute() {
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(av_log_default_callback);
  }
};

const LogRoute g_logRoute;

}  // namespace
}  // namespace zrff
