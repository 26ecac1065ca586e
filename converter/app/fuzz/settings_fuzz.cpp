// libFuzzer target of the settings record as the registry value holds it: a record that loads
// stores to bytes that load and store again unchanged.
#include <cstddef>
#include <cstdint>

#include "app/settings.h"
#include "core/fuzz/fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmartPtr<CQVConvSettings> settings(new CQVConvSettings);
  if (!zrfuzz::Load(*settings, data, size)) return 0;
  const std::vector<BYTE> once = zrfuzz::Store(*settings);
  SmartPtr<CQVConvSettings> again(new CQVConvSettings);
  zrfuzz::Check(zrfuzz::Load(*again, once), "stored record loads");
  zrfuzz::Check(zrfuzz::Store(*again) == once, "stores unchanged");
  return 0;
}
