// libFuzzer target of the task records that need no library: the first byte chooses the reader
// (source info, streams, resize, crop, overwrite settings), the rest is the record. A record that loads stores to
// bytes that load and store again unchanged.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "model/overwrite_settings.h"
#include "model/processing_options.h"
#include "model/source_info.h"

namespace {

template <class T>
void RoundTrip(T* object, T* again, const uint8_t* data, size_t size) {
  SmartPtr<T> hold(object), holdAgain(again);
  if (!zrfuzz::Load(*object, data, size)) return;
  const std::vector<BYTE> once = zrfuzz::Store(*object);
  zrfuzz::Check(zrfuzz::Load(*again, once), "stored record loads");
  zrfuzz::Check(zrfuzz::Store(*again) == once, "stores unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 5;
  ++data;
  --size;
  switch (kind) {
    case 0:
      RoundTrip(new CQVCONVSourceInfo, new CQVCONVSourceInfo, data, size);
      break;
    case 1:
      RoundTrip(new CQVCONVStreamsInfo(31), new CQVCONVStreamsInfo(31), data, size);
      break;
    case 2:
      RoundTrip(new CQVCONVResizeInfo(320, 240), new CQVCONVResizeInfo(320, 240), data, size);
      break;
    case 3:
      RoundTrip(new CQVCONVCropInfo, new CQVCONVCropInfo, data, size);
      break;
    default:
      RoundTrip(new CQVCONVJobOverwriteSettings, new CQVCONVJobOverwriteSettings, data, size);
      break;
  }
  return 0;
}
