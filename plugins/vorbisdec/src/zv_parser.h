// The "ZV" packet framing: sync word 0xFF88, a 16-bit frame size (the 6 header bytes after the
// sync word counted with the payload), a 32-bit order number, then one Vorbis packet; fields
// big-endian. Frames may be split across input samples; the parser keeps its state between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvorbis {

struct ZVPacket {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t order = 0;  // position of the packet's first sample / 32
};

class CZVPacketParser {
 public:
  static constexpr size_t kBufferSize = 102400;
  CZVPacketParser();

  void Reset();
  // The next input sample's bytes; they must stay valid while GetNextPacket is called.
  void SetInput(const uint8_t* data, size_t size);
  // True with the next complete packet; false when the input ran out (state kept).
  bool GetNextPacket(ZVPacket* packet);

 private:
  const uint8_t* read_ = nullptr;
  const uint8_t* end_ = nullptr;
  int state_ = 0;
  size_t wanted_ = 0;
  uint16_t sync_ = 0;
  uint16_t size_ = 0;
  uint32_t order_ = 0;
  size_t written_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace zvorbis
