// libFuzzer target of the stream block's reader: the input is an archive holding one stream
// block. A block that reads gives a stream of its stored length, which writes back as the same
// bytes.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "storage/stream_block.h"

namespace {

struct Block : IZRSerializable {
  IStream* stream = nullptr;
  ~Block() {
    if (stream) stream->Release();
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      if (stream) WriteStreamToArchive(ar, stream);
      else ar << ULONGLONG(0);
    } else {
      stream = ReadStreamFromArchive(ar);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Block block;
  if (!zrfuzz::Load(block, data, size)) return 0;
  ULONGLONG stored = 0;
  for (int i = 0; i < 8; ++i) stored |= ULONGLONG(data[i]) << (8 * i);
  zrfuzz::Check((block.stream ? GetStreamSize(block.stream) : 0) == stored, "stream of the stored length");
  std::vector<BYTE> again = zrfuzz::Store(block);
  zrfuzz::Check(again.size() == 8 + stored && std::equal(again.begin(), again.end(), data), "writes the same bytes");
  return 0;
}
