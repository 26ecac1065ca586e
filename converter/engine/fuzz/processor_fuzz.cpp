// libFuzzer target of a video processor's stored record (moniker, name, settings size and block,
// inside a task's options): a record that loads holds no more bytes than the input had, and
// what it stores loads back to the same processor.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "engine/processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmartPtr<CQVCONVProcessor> processor(new CQVCONVProcessor);
  if (!zrfuzz::Load(*processor, data, size)) {
    zrfuzz::Check(!processor->HasData() && processor->GetDataSize() == 0, "a refused record keeps no block");
    return 0;
  }
  zrfuzz::Check(size_t(processor->GetDataSize()) + 4 <= size || !processor->HasData(), "no more bytes than the input");
  std::vector<BYTE> stored = zrfuzz::Store(*processor);
  SmartPtr<CQVCONVProcessor> again(new CQVCONVProcessor);
  zrfuzz::Check(zrfuzz::Load(*again, stored), "loads what it stored");
  zrfuzz::Check(again->GetMoniker() == processor->GetMoniker() && again->GetName() == processor->GetName(), "texts");
  zrfuzz::Check(again->GetDataSize() == processor->GetDataSize() &&
                    (processor->GetDataSize() == 0 ||
                     std::equal(again->GetData(), again->GetData() + again->GetDataSize(), processor->GetData())),
                "block");
  return 0;
}
