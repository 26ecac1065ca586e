// The EBML reader and the Matroska file model on outside bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/mkv_memreader.h"
#include "mkv_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* reader = new CMkvMemoryReader(std::vector<uint8_t>(data, data + size));
  {
    CMkvFile file(reader, true);
    file.Open();
  }
  reader->Release();
  return 0;
}
