// libFuzzer target of the target-format record (with its codec settings, meta options, tags and
// still options), read by a target format of the real library: the library and the outside
// encoders are registered once, in a registry folder of the run's own. A record that loads stores
// to bytes that load and store again unchanged.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "model/target_format.h"
#include "model/tests/registered_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qvruntime::SetUp();
  (void)ready;
  {
    SmartPtr<CQVCONVTargetFormat> format = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
    if (zrfuzz::Load(*format, data, size)) {
      const std::vector<BYTE> once = zrfuzz::Store(*format);
      SmartPtr<CQVCONVTargetFormat> again = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
      zrfuzz::Check(zrfuzz::Load(*again, once), "stored record loads");
      zrfuzz::Check(zrfuzz::Store(*again) == once, "stores unchanged");
    }
  }
  qvruntime::ReleaseConverters();
  return 0;
}
