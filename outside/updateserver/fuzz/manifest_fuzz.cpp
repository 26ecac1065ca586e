// The update manifest as the network gives it: any bytes, read for a product and its link.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zr_update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZRUpdateEntry entry;
  if (ZRFindUpdateEntry(text, "{3D256750-26A0-4c16-8A11-25DF38D8DDEA}", entry)) ZRIsWebLink(entry.link);
  ZRIsWebLink(text);
  return 0;
}
