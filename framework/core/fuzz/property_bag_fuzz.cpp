// libFuzzer target of the property bag's loader: the input is a stored bag. A bag that loads
// finds each of its properties by name at its place, and stores to bytes that load and store
// again unchanged.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "core/property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZRPropertyBag bag;
  if (!zrfuzz::Load(bag, data, size)) return 0;
  for (int i = 0; i < bag.GetCount(); ++i) zrfuzz::Check(bag.Find(bag.GetAt(i)->GetName()) == i, "find at its place");
  std::vector<BYTE> once;
  if (zrfuzz::Refused([&] { once = zrfuzz::Store(bag); })) return 0;  // a value without a text form
  CZRPropertyBag again;
  zrfuzz::Check(zrfuzz::Load(again, once), "stored bag loads");
  zrfuzz::Check(again.GetCount() == bag.GetCount(), "same count");
  zrfuzz::Check(zrfuzz::Store(again) == once, "stores unchanged");
  return 0;
}
