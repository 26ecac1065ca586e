// libFuzzer target of the graph builder's source-name routing: the input as UTF-16 code units
// (byte pairs; ASCII bytes alone, so that schemes and suffixes are easy to reach).
#include <cstdint>
#include <string>

#include "graph/source_route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string name;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80 || i + 1 == size) {
      name.push_back(char16_t(data[i]));
    } else {
      name.push_back(char16_t(data[i] << 8 | data[i + 1]));
      ++i;
    }
  }
  size_t start = 99;
  SourceRoute route = RouteSourceName(name, &start);
  // The scheme starts inside the name, after blanks only; suffix routes need their suffix.
  if (start > name.size()) __builtin_trap();
  for (size_t i = 0; i < start; ++i)
    if (name[i] != u' ' && (name[i] < u'\t' || name[i] > u'\r')) __builtin_trap();
  if (route == SourceRoute::Dvd && name.size() < 12) __builtin_trap();
  if (route == SourceRoute::CdAudio && name.size() < 4) __builtin_trap();
  if ((route == SourceRoute::Url || route == SourceRoute::Network) && name.size() - start < 4) __builtin_trap();
  return 0;
}
