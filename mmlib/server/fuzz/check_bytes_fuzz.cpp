// Fuzz target of the check-bytes entries and the URL split of the source detection: the input's
// first half (as UTF-16) is the entry or URL, the rest the file's first bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t textBytes = (data[0] % 128) * 2;
  ++data;
  --size;
  if (textBytes > size) textBytes = size & ~size_t(1);
  std::u16string text;
  for (size_t i = 0; i + 1 < textBytes; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  const uint8_t* bytes = data + textBytes;
  LONG cb = LONG(size - textBytes);
  CheckBytesMatch(text.c_str(), bytes, cb);
  std::u16string extension;
  GetUrlExtension(text.c_str(), &extension);
  return 0;
}
