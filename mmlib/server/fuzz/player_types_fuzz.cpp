// Fuzz target of the media player's type-list numbering: the input (UTF-16, NUL-separated) is a
// list of value names and texts as another program may have left them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "server/com_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> parts(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0) parts.emplace_back();
    else parts.back() += c;
  }
  std::vector<std::pair<std::u16string, std::u16string>> values;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) values.emplace_back(parts[i], parts[i + 1]);
  std::u16string slot = zrmm::PlayerTypeSlot(values);
  // A slot is a decimal number that no listed name already has.
  for (char16_t c : slot)
    if (c < u'0' || c > u'9') std::abort();
  for (const auto& v : values)
    if (!slot.empty() && v.first == slot) std::abort();
  return 0;
}
