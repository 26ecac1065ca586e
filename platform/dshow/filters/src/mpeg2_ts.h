// MPEG-2 transport stream reading for the demultiplexer: 188-byte packets gathered from
// arbitrary chunks, packet headers, PES packets and PSI sections. Plain code without COM, so that
// it can be fuzzed alone. Every length read from the stream is checked against the bytes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zrts {

constexpr int kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr uint32_t kMaxPid = 0x1FFF;
// A PSI section is at most 4096 bytes with its 3-byte header (private sections).
constexpr size_t kMaxSection = 4096;
// A PES packet larger than this is taken for damage and dropped.
constexpr size_t kMaxPes = size_t(8) << 20;

// One packet's header fields and payload (after the adaptation field).
struct Packet {
  const uint8_t* bytes = nullptr;  // the whole 188 bytes
  uint32_t pid = 0;
  bool transportError = false;
  bool unitStart = false;
  bool discontinuity = false;  // adaptation field's discontinuity indicator
  int continuity = 0;
  const uint8_t* payload = nullptr;
  int payloadSize = 0;
};

// Reads a packet's header; false when it does not start with the sync byte or its adaptation
// field runs past the packet.
bool ParsePacket(const uint8_t* bytes, Packet* out);

// Cuts a byte stream into whole packets: bytes are kept across calls, and after lost sync the
// stream is searched for a sync byte that repeats one packet later.
class PacketSplitter {
 public:
  void Push(const uint8_t* data, size_t size, const std::function<void(const uint8_t*)>& packet);
  void Reset() { carry_.clear(); }
  uint64_t skippedBytes() const { return skipped_; }

 private:
  std::vector<uint8_t> carry_;
  uint64_t skipped_ = 0;
};

// The fixed and optional header of a PES packet.
struct PesHeader {
  uint8_t streamId = 0;
  bool hasPts = false, hasDts = false;
  int64_t pts = 0, dts = 0;  // 33-bit, 90 kHz
  size_t payloadOffset = 0;  // where the elementary stream starts
  size_t payloadEnd = 0;     // end of the packet (its length field, or the bytes there)
};

// Reads a PES header from a whole PES packet; false when it is damaged or cut short.
bool ParsePesHeader(const uint8_t* data, size_t size, PesHeader* out);

// The continuity check of one PID: false for a repeated packet (to be skipped); *lost is set
// when packets were missing.
class Continuity {
 public:
  bool Next(const Packet& p, bool* lost);
  void Reset() { last_ = -1; }

 private:
  int last_ = -1;
};

// Gathers the PES packets of one PID and hands out each complete one's elementary stream bytes
// with its time stamps. A PES packet with lost transport packets is dropped.
class PesAssembler {
 public:
  using Sink = std::function<void(const uint8_t* es, size_t size, const PesHeader& header)>;
  void Push(const Packet& p, const Sink& sink);
  // Hands out the PES packet in progress (at the end of the stream).
  void Flush(const Sink& sink);
  void Reset();

 private:
  void Emit(const Sink& sink);
  std::vector<uint8_t> buffer_;
  bool started_ = false;
  Continuity cc_;
};

// Gathers the PSI sections of one PID and hands out each complete section (header, body and
// CRC as the stream carries them). Sections cut by a lost packet are dropped.
class SectionAssembler {
 public:
  using Sink = std::function<void(const uint8_t* section, size_t size)>;
  void Push(const Packet& p, const Sink& sink);
  void Reset();

 private:
  void Feed(const uint8_t* data, size_t size, const Sink& sink);
  std::vector<uint8_t> buffer_;
  bool started_ = false;
  Continuity cc_;
};

// The CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, no reflection); over a whole section
// with its CRC it gives 0.
uint32_t SectionCrc(const uint8_t* data, size_t size);

// 90 kHz ticks b - a across the 33-bit wrap, as a signed difference.
int64_t PtsDelta(int64_t a, int64_t b);

}  // namespace zrts
