// libFuzzer target of the file-URL reading of the graph's source selection: the input as UTF-16
// code units (byte pairs; ASCII bytes alone, so that escapes are easy to reach) after "file:"
// and "file://" prefixes.
#include <cstdint>
#include <string>

#include "graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80 || i + 1 == size) {
      text.push_back(char16_t(data[i]));
    } else {
      text.push_back(char16_t(data[i] << 8 | data[i + 1]));
      ++i;
    }
  }
  for (const char16_t* prefix : {u"", u"file:", u"file://", u"file:///", u"FILE://localhost"}) {
    std::u16string path;
    // A path it gives is absolute and holds no NUL.
    if (SUCCEEDED(zrgraph::FileUrlToPath(prefix + text, &path)) &&
        (path.empty() || path[0] != u'/' || path.find(u'\0') != std::u16string::npos))
      __builtin_trap();
  }
  return 0;
}
