/*
 * Renders a media time as trace text, clamping the millisecond count to the 32-bit range before
 * the LONG cast.
 */
#include "vorbis_trace.h"

#include <limits>

namespace zvorbis {

const char* TimeText(int64_t t) {
  if (t == std::numeric_limits<int64_t>::max()) return "MAX_INT64";
  if (t == std::numeric_limits<int64_t>::min()) return "MIN_INT64";
  int64_t ms = t / 10000;
  if (ms > INT32_MAX) ms = INT32_MAX;
  if (ms < INT32_MIN) ms = INT32_MIN;
  return FormatMilliseconds(LONG(ms));
}

}  // namespace zvorbis
