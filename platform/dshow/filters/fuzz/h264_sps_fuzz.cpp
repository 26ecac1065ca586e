// H.264 private data comes from source files: the parameter-set reader stays inside it.
#include <cstddef>
#include <cstdint>

#include "h264_sps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zrdshow::H264ReorderFrames(data, size);
  return 0;
}
