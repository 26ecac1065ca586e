// Transport streams come from receivers and files: the packet, PES and section readers stay
// inside the bytes they are given. The first byte picks the size of the chunks the stream
// arrives in, so packets are also cut across chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "mpeg2_ts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = size_t(data[0]) * 7 + 1;
  ++data;
  --size;
  zrts::PacketSplitter splitter;
  std::map<uint32_t, zrts::PesAssembler> pes;
  std::map<uint32_t, zrts::SectionAssembler> sections;
  auto onPes = [](const uint8_t* es, size_t n, const zrts::PesHeader& h) {
    if (!es || n == 0 || h.payloadEnd <= h.payloadOffset) std::abort();
    volatile uint8_t last = es[n - 1];
    (void)last;
  };
  auto onSection = [](const uint8_t* s, size_t n) {
    if (n < 3 || n > zrts::kMaxSection || n != 3 + ((size_t(s[1] & 0x0F) << 8) | s[2])) std::abort();
    (void)zrts::SectionCrc(s, n);
  };
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    splitter.Push(data + at, n, [&](const uint8_t* bytes) {
      zrts::Packet p;
      if (!zrts::ParsePacket(bytes, &p)) return;
      if (p.payload && (p.payload < bytes || p.payload + p.payloadSize > bytes + zrts::kPacketSize)) std::abort();
      // Every PID read both ways, as pins mapped for either would.
      pes[p.pid].Push(p, onPes);
      sections[p.pid].Push(p, onSection);
    });
  }
  for (auto& [pid, a] : pes) a.Flush(onPes);
  // A PES header straight from the bytes.
  zrts::PesHeader h;
  if (zrts::ParsePesHeader(data, size, &h) && (h.payloadOffset > h.payloadEnd || h.payloadEnd > size)) std::abort();
  return 0;
}
