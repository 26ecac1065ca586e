// libFuzzer target of the graph builder's source-name routing: the input as UTF-16 code units
// (byte pairs; ASCII bytes alone, so that schemes and suffixes are easy to reach).
#include <cstdint>
#include <string>
#include <string_view>

#include "graph/source_route.h"

namespace {

// The name ends with the ASCII suffix, in any case.
bool EndsWith(const std::u16string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  size_t at = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = name[at + i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != char16_t(suffix[i])) return false;
  }
  return true;
}

}  // namespace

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
  // The suffix routes (DVD folders and images, audio-CD tracks) are taken by their ending alone.
  bool dvd = EndsWith(name, "video_ts.ifo") || EndsWith(name, ".iso");
  bool cd = !dvd && EndsWith(name, ".cda");
  if ((route == SourceRoute::Dvd) != dvd) __builtin_trap();
  if ((route == SourceRoute::CdAudio) != cd) __builtin_trap();
  if ((dvd || cd) && start != 0) __builtin_trap();
  if ((route == SourceRoute::Url || route == SourceRoute::Network) && name.size() - start < 4) __builtin_trap();
  return 0;
}
