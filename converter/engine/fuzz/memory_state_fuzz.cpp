// libFuzzer target of the memory state's stored record (a settings block of an encoder or a
// processor in the tasks file): a record that loads stores to the same bytes it was read from,
// up to the record's end.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "engine/memory_state.h"

namespace {

// The record without the library's memory object behind it.
struct Record : IZRSerializable {
  std::vector<BYTE> data;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      CZRMemoryState::WriteRecord(ar, data);
    else
      CZRMemoryState::ReadRecord(ar, data);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Record record;
  if (!zrfuzz::Load(record, data, size)) return 0;
  zrfuzz::Check(record.data.size() + 4 <= size || record.data.empty(), "no more bytes than the input");
  std::vector<BYTE> stored = zrfuzz::Store(record);
  if (!record.data.empty())
    zrfuzz::Check(std::equal(stored.begin(), stored.end(), data), "stores the bytes it read");
  Record again;
  zrfuzz::Check(zrfuzz::Load(again, stored), "a stored record loads");
  zrfuzz::Check(again.data == record.data, "same bytes");
  return 0;
}
