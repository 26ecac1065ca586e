// MPEG-2 transport stream reading: packets, PES packets and PSI sections.
#include "mpeg2_ts.h"

#include <cstring>

namespace zrts {

bool ParsePacket(const uint8_t* b, Packet* out) {
  if (b[0] != kSyncByte) return false;
  Packet p;
  p.bytes = b;
  p.transportError = (b[1] & 0x80) != 0;
  p.unitStart = (b[1] & 0x40) != 0;
  p.pid = uint32_t(((b[1] & 0x1F) << 8) | b[2]);
  p.continuity = b[3] & 0x0F;
  int control = (b[3] >> 4) & 3;
  int at = 4;
  if (control & 2) {
    int length = b[4];
    // With a payload after it the field leaves room for one byte at least.
    if (length > kPacketSize - 5 - ((control & 1) ? 1 : 0)) return false;
    if (length > 0) p.discontinuity = (b[5] & 0x80) != 0;
    at = 5 + length;
  }
  if (control & 1) {
    p.payload = b + at;
    p.payloadSize = kPacketSize - at;
  }
  *out = p;
  return true;
}

void PacketSplitter::Push(const uint8_t* data, size_t size, const std::function<void(const uint8_t*)>& packet) {
  // Whole packets straight from the caller's bytes while in sync and nothing is carried.
  while (carry_.empty() && size >= kPacketSize && data[0] == kSyncByte) {
    packet(data);
    data += kPacketSize;
    size -= kPacketSize;
  }
  if (!size) return;
  carry_.insert(carry_.end(), data, data + size);
  size_t at = 0;
  while (carry_.size() - at >= kPacketSize) {
    if (carry_[at] != kSyncByte) {
      // Lost sync: the next sync byte that repeats a packet later (or is the last one seen).
      size_t next = at + 1;
      while (next < carry_.size()) {
        if (carry_[next] == kSyncByte &&
            (next + kPacketSize >= carry_.size() || carry_[next + kPacketSize] == kSyncByte))
          break;
        ++next;
      }
      skipped_ += next - at;
      at = next;
      continue;
    }
    packet(carry_.data() + at);
    at += kPacketSize;
  }
  carry_.erase(carry_.begin(), carry_.begin() + std::ptrdiff_t(at));  // a partial packet at most
}

namespace {

int64_t ReadTimestamp(const uint8_t* t) {
  return (int64_t(t[0] & 0x0E) << 29) | (int64_t(t[1]) << 22) | (int64_t(t[2] & 0xFE) << 14) |
         (int64_t(t[3]) << 7) | (int64_t(t[4]) >> 1);
}

// Stream ids whose PES packets have no optional header.
bool HasNoOptionalHeader(uint8_t id) {
  return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xFF || id == 0xF2 ||
         id == 0xF8;
}

}  // namespace

bool ParsePesHeader(const uint8_t* d, size_t n, PesHeader* out) {
  if (n < 6 || d[0] != 0 || d[1] != 0 || d[2] != 1) return false;
  PesHeader h;
  h.streamId = d[3];
  size_t length = size_t(d[4]) << 8 | d[5];
  h.payloadEnd = length ? 6 + length : n;
  if (h.payloadEnd > n) h.payloadEnd = n;  // cut short: what is there
  if (HasNoOptionalHeader(h.streamId)) {
    h.payloadOffset = 6;
  } else {
    if (n < 9 || (d[6] & 0xC0) != 0x80) return false;
    size_t headerLength = d[8];
    h.payloadOffset = 9 + headerLength;
    if (h.payloadOffset > h.payloadEnd) return false;
    int flags = d[7] >> 6;
    size_t need = flags == 3 ? 10 : flags == 2 ? 5 : 0;
    if (flags == 1 || need > headerLength) return false;
    if (flags & 2) {
      h.hasPts = true;
      h.pts = ReadTimestamp(d + 9);
    }
    if (flags == 3) {
      h.hasDts = true;
      h.dts = ReadTimestamp(d + 14);
    }
  }
  *out = h;
  return true;
}

bool Continuity::Next(const Packet& p, bool* lost) {
  *lost = false;
  if (!p.payload) return true;  // the counter only counts packets with a payload
  if (last_ >= 0 && !p.discontinuity) {
    if (p.continuity == last_) return false;  // a repeated packet
    if (p.continuity != ((last_ + 1) & 0x0F)) *lost = true;
  }
  last_ = p.continuity;
  return true;
}

// ---- PES ----

void PesAssembler::Reset() {
  buffer_.clear();
  started_ = false;
  cc_.Reset();
}

void PesAssembler::Emit(const Sink& sink) {
  PesHeader h;
  if (started_ && ParsePesHeader(buffer_.data(), buffer_.size(), &h) && h.payloadEnd > h.payloadOffset)
    sink(buffer_.data() + h.payloadOffset, h.payloadEnd - h.payloadOffset, h);
  buffer_.clear();
  started_ = false;
}

void PesAssembler::Push(const Packet& p, const Sink& sink) {
  bool lost = false;
  if (!cc_.Next(p, &lost)) return;
  if (p.transportError) lost = true;
  if (lost) {
    // Packets were lost: the PES packet in progress is damaged.
    buffer_.clear();
    started_ = false;
    if (p.transportError) return;
  }
  if (!p.payload || p.payloadSize <= 0) return;
  if (p.unitStart) {
    if (started_) Emit(sink);
    started_ = true;
  }
  if (!started_) return;  // the middle of a packet whose start was not seen
  if (buffer_.size() + size_t(p.payloadSize) > kMaxPes) {
    buffer_.clear();
    started_ = false;
    return;
  }
  buffer_.insert(buffer_.end(), p.payload, p.payload + p.payloadSize);
  // A packet of known length is complete once all its bytes are here.
  if (buffer_.size() >= 6) {
    size_t length = size_t(buffer_[4]) << 8 | buffer_[5];
    if (length && buffer_.size() >= 6 + length) Emit(sink);
  }
}

void PesAssembler::Flush(const Sink& sink) {
  if (started_) Emit(sink);
}

// ---- sections ----

void SectionAssembler::Reset() {
  buffer_.clear();
  started_ = false;
  cc_.Reset();
}

void SectionAssembler::Feed(const uint8_t* data, size_t size, const Sink& sink) {
  while (size > 0) {
    if (!started_) {
      if (data[0] == 0xFF) return;  // stuffing up to the end of the packet
      started_ = true;
      buffer_.clear();
    }
    size_t need = 3;
    if (buffer_.size() >= 3) need = 3 + ((size_t(buffer_[1] & 0x0F) << 8) | buffer_[2]);
    size_t take = need > buffer_.size() ? need - buffer_.size() : 0;
    if (take > size) take = size;
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    size -= take;
    if (buffer_.size() < 3) continue;
    size_t total = 3 + ((size_t(buffer_[1] & 0x0F) << 8) | buffer_[2]);
    if (total > kMaxSection) {
      started_ = false;  // damaged: wait for the next section start
      buffer_.clear();
      return;
    }
    if (buffer_.size() == total) {
      sink(buffer_.data(), buffer_.size());
      buffer_.clear();
      started_ = false;
    }
  }
}

void SectionAssembler::Push(const Packet& p, const Sink& sink) {
  bool lost = false;
  if (!cc_.Next(p, &lost)) return;
  if (lost || p.transportError) {
    buffer_.clear();
    started_ = false;
    if (p.transportError) return;
  }
  if (!p.payload || p.payloadSize <= 0) return;
  const uint8_t* d = p.payload;
  size_t n = size_t(p.payloadSize);
  if (!p.unitStart) {
    if (started_) Feed(d, n, sink);
    return;
  }
  size_t pointer = d[0];
  if (1 + pointer > n) {
    buffer_.clear();
    started_ = false;
    return;
  }
  // The end of the section in progress, then the sections that start here.
  if (started_) {
    Feed(d + 1, pointer, sink);
    if (started_) {  // not finished where the next one begins: damaged
      buffer_.clear();
      started_ = false;
    }
  }
  Feed(d + 1 + pointer, n - 1 - pointer, sink);
}

uint32_t SectionCrc(const uint8_t* data, size_t size) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

int64_t PtsDelta(int64_t a, int64_t b) {
  constexpr int64_t kWrap = int64_t(1) << 33;
  int64_t d = (b - a) % kWrap;
  if (d < 0) d += kWrap;
  if (d >= kWrap / 2) d -= kWrap;
  return d;
}

}  // namespace zrts
