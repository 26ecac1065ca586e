// Fuzz target of the transport packet dispatcher and the content sniffing of memory streams: the
// first byte picks the buffer lengths, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <objbase.h>
#include <urlmon.h>

#include "media/packet_dispatcher.h"

namespace {

class CheckingListener : public iTransportStreamProcessor {
 public:
  void BeginSample() override {}
  void ProcessPacket(WORD pid, const BYTE* packet) override {
    // Every packet starts with the sync byte and carries its own identifier.
    if (packet[0] != TransportPacketDispatcher::kSyncByte || pid > 0x1FFF ||
        pid != WORD(((packet[1] << 8) | packet[2]) & 0x1FFF))
      std::abort();
    sum += packet[TransportPacketDispatcher::kPacketSize - 1];
  }
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t step = size_t(data[0]) * 3 + 1;
  ++data;
  --size;
  TransportPacketDispatcher dispatcher;
  CheckingListener a, b;
  dispatcher.SetListeners(&a, &b);
  for (size_t pos = 0; pos < size; pos += step) {
    size_t n = size - pos < step ? size - pos : step;
    dispatcher.Process(data + pos, LONG(n));
    if (dispatcher.Pending() < 0 || dispatcher.Pending() >= TransportPacketDispatcher::kPacketSize) std::abort();
  }
  LPWSTR mime = nullptr;
  if (SUCCEEDED(FindMimeFromData(nullptr, nullptr, const_cast<uint8_t*>(data), DWORD(size), nullptr, 0, &mime, 0)))
    CoTaskMemFree(mime);
  return 0;
}
