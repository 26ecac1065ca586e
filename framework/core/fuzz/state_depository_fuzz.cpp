// libFuzzer target of the state depository's loader: the input is a stored depository (length,
// then the snapshot). A snapshot that loads is restored into a property bag, the object kind
// whose states the converter keeps.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "core/property.h"
#include "core/state_depository.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmartPtr<CZRStateDepository> depository(new CZRStateDepository(nullptr));
  if (!zrfuzz::Load(*depository, data, size)) return 0;
  CZRPropertyBag bag;
  zrfuzz::Refused([&] { depository->RestoreState(&bag); });
  std::vector<BYTE> again = zrfuzz::Store(*depository);
  zrfuzz::Check(again.size() >= 4 && std::equal(again.begin(), again.end(), data), "stores the bytes it loaded");
  return 0;
}
