// libFuzzer target of the registry's hive reader: any text is read; what is read is written, and
// that text must read back clean and write again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  win32::reg::Key first;
  win32::reg::ParseHive(input, first);
  const std::string text = win32::reg::FormatHive(first, "HKEY_CURRENT_USER");
  // One key line makes at most kMaxKeyDepth keys, each written with its whole path, a byte of
  // which takes up to 3 (%XX); a value's line grows less than 4 times.
  if (text.size() > 64 + size * 4 * (win32::reg::kMaxKeyDepth + 2)) std::abort();
  win32::reg::Key second;
  if (!win32::reg::ParseHive(text, second)) {
    std::fprintf(stderr, "written hive does not read back clean:\n%s\n", text.c_str());
    std::abort();
  }
  if (win32::reg::FormatHive(second, "HKEY_CURRENT_USER") != text) {
    std::fprintf(stderr, "written hive reads back different:\n%s\n", text.c_str());
    std::abort();
  }
  return 0;
}
