// libFuzzer target of the DVD navigator's pack splitter: the input as one pack (as the navigation
// library hands packs out, but of any length), its payloads joined into frames as the DVD decoders
// join them, and the bytes searched for a sequence header.
#include <cstdint>
#include <vector>

#include "dvd_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<zrdvd::PackPayload> out;
  zrdvd::ParsePack(data, size, &out);
  // Every payload lies inside the input.
  for (const zrdvd::PackPayload& p : out)
    if (p.data < data || p.size > size || p.data + p.size > data + size) __builtin_trap();
  for (const zrdvd::PackPayload& p : out) {
    zrdvd::FrameSplitter splitter;
    splitter.Reset(zrdvd::CodecOfStream(p.kind));
    auto frame = [](const uint8_t* d, size_t n, int64_t) { return d && n ? 0 : 1; };
    if (splitter.Feed(p.data, p.size, p.hasPts ? p.pts : zrdvd::FrameSplitter::kNoTime, frame) != 0 ||
        splitter.Feed(nullptr, 0, zrdvd::FrameSplitter::kNoTime, frame) != 0)
      __builtin_trap();
  }
  int w = 0, h = 0;
  if (zrdvd::FindSequenceSize(data, size, &w, &h) && (w <= 0 || h <= 0 || w > 4095 || h > 4095)) __builtin_trap();
  return 0;
}
