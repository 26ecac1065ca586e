// Fuzz target of the PID pass filter behind the packet dispatcher: random bytes cut into samples,
// up to five PIDs and an output buffer of random size. What comes out must be whole packets of the
// chosen PIDs that fit the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/transport_section_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::vector<uint32_t> pids;
  for (int i = 0; i < (data[0] % 6); ++i) pids.push_back(uint32_t(data[1] + (i << 8)) & 0x1FFF);
  LONG capacity = LONG(data[2]) * 47;
  size_t chunk = 1 + data[3] * 3;
  data += 4;
  size -= 4;
  cTransportStreamFilter filter;
  TransportPacketDispatcher dispatcher;
  filter.SetPids(pids);
  dispatcher.SetListeners(&filter, nullptr);
  std::vector<BYTE> out(size_t(capacity) + 1, 0xEE);
  LONGLONG total = 0;
  for (size_t i = 0; i < size; i += chunk) {
    filter.SetOutput(out.data(), capacity);
    dispatcher.Process(data + i, LONG(std::min(chunk, size - i)));
    LONG used = filter.Used();
    if (used < 0 || used > capacity || used % 188 || out[size_t(capacity)] != 0xEE) std::abort();
    if (filter.Bytes() - filter.SampleStart() != used) std::abort();
    for (LONG at = 0; at < used; at += 188) {
      uint32_t pid = uint32_t(((out[size_t(at) + 1] & 0x1F) << 8) | out[size_t(at) + 2]);
      bool chosen = pids.size() <= 4 && std::find(pids.begin(), pids.end(), pid) != pids.end();
      if (out[size_t(at)] != 0x47 || !chosen) std::abort();
    }
    total += used;
    filter.SetOutput(nullptr, 0);
  }
  if (total != filter.Bytes()) std::abort();
  return 0;
}
