// Fuzz target of the transport section reader: the input is a transport stream as a receiver
// delivers it. With the first byte odd, each 188-byte packet's section gets its right CRC, so the
// PAT and PMT parsers see bodies the CRC check would otherwise turn away.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/transport_section_reader.h"

namespace {

class Sink final : public iTransportEventSink {
 public:
  void OnTransportEvent(int) override { ++events; }
  int events = 0;
};

void FixCrcs(std::vector<BYTE>& bytes) {
  for (size_t i = 0; i + 188 <= bytes.size(); i += 188) {
    BYTE* p = &bytes[i];
    p[0] = 0x47;
    int length = ((p[6] & 0x0F) << 8) | p[7];
    if (length < 9 || length > 177) continue;
    DWORD crc = Crc32Mpeg2(p + 5, size_t(length - 1));
    BYTE* at = p + 5 + 3 + length - 4;
    at[0] = BYTE(crc >> 24), at[1] = BYTE(crc >> 16), at[2] = BYTE(crc >> 8), at[3] = BYTE(crc);
    if (!CheckSection(((p[1] & 0x1F) << 8) | p[2], p) && p[5] == 0 && (p[6] & 0x80)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<BYTE> bytes(data + 1, data + size);
  if (data[0] & 1) FixCrcs(bytes);
  size_t chunk = 1 + (data[0] >> 1) * 37;
  cTransportStreamParser parser;
  TransportPacketDispatcher dispatcher;
  Sink sink;
  {
    std::lock_guard lock(*parser.Lock());
    parser.Transponder().StartScan(&sink);
  }
  dispatcher.SetListeners(nullptr, &parser);
  for (size_t i = 0; i < bytes.size(); i += chunk)
    dispatcher.Process(bytes.data() + i, LONG(std::min(chunk, bytes.size() - i)));
  cTransponder& t = parser.Transponder();
  for (auto& p : t.Programs()) {
    if (p->audioCount < 0 || p->audioCount > kTransportMaxAudioPids) std::abort();
    if (!p->usable && !t.Scanning()) std::abort();  // pruned at the end of every scan
  }
  t.DumpPrograms();
  return 0;
}
