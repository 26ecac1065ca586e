// libFuzzer target of the splitter's demuxer over an IAsyncReader: open, read, seek to times the
// first byte picks (the start after reading, mid-stream, past the end, far beyond), read again.
// fuzz/seeds.sh makes clips to start from.
#include <strmif.h>
#include <streams/wxutil.h>

#include <cstdint>
#include <string>

#include "ff_demux.h"
#include "mem_reader.h"

namespace {

constexpr REFERENCE_TIME kTargets[] = {0, UNITS / 3, UNITS, 7 * UNITS / 4, 60 * UNITS, -UNITS, INT64_MAX, 1};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t plan = data[0];
  auto* reader = new fftest::MemReader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  {
    zrff::Demuxer dmx;
    if (dmx.Open(reader) == S_OK) {
      AVPacket* pkt = av_packet_alloc();
      for (int i = 0; i < 400 && dmx.ReadPacket(pkt) == S_OK; ++i) {
      }
      for (int k = 0; k < 3; ++k) {
        dmx.Seek(kTargets[(plan >> (3 * k)) & 7]);
        for (int i = 0; i < 100 && dmx.ReadPacket(pkt) == S_OK; ++i) {
        }
      }
      av_packet_free(&pkt);
    }
  }
  reader->Release();
  return 0;
}
