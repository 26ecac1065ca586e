// H.264 sequence parameter set, read as far as its bitstream restriction.
#include "h264_sps.h"

#include <vector>

namespace zrdshow {

namespace {

// Exp-Golomb reading of an RBSP; a read past the end sets `bad` and gives 0.
class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& b) : b_(b) {}
  // Takes bits from the highest down: position 10 is byte 1, shifted right by 5. `bad` is never
  // reset, so callers may read several fields and test it once.
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos_ >= b_.size() * 8) {
        bad = true;
        return 0;
      }
      v = v << 1 | ((b_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1);
      ++pos_;
    }
    return v;
  }
  // Counts zeros up to the first 1, then reads as many bits again: 00101 has two zeros, giving 4 -
  // 1 + 1 = 4. More than 31 zeros would not fit 32 bits and counts as bad.
  uint32_t Ue() {
    int zeros = 0;
    while (!bad && U(1) == 0)
      if (++zeros > 31) bad = true;
    if (bad) return 0;
    return (uint32_t(1) << zeros) - 1 + U(zeros);
  }
  int32_t Se() {
    const uint32_t v = Ue();
    // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2.
    return v & 1 ? int32_t((v + 1) / 2) : -int32_t(v / 2);
  }
  bool bad = false;

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

// The first SPS NAL unit (header byte included) of avcC or Annex-B data.
bool FindSps(const uint8_t* d, size_t n, const uint8_t** sps, size_t* len) {
  // Annex-B data begins with a zero byte, so a leading 1 marks avcC. The SPS count is in the low
  // five bits of byte 5, and a 16-bit length precedes the unit at byte 8.
  if (n >= 8 && d[0] == 1) {
    if ((d[5] & 0x1F) == 0) return false;
    const size_t l = size_t(d[6]) << 8 | d[7];
    if (l == 0 || 8 + l > n) return false;
    *sps = d + 8;
    *len = l;
    return true;
  }
  for (size_t i = 0; i + 3 < n; ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || (d[i + 3] & 0x1F) != 7) continue;
    size_t end = i + 3;
    while (end + 2 < n && !(d[end] == 0 && d[end + 1] == 0 && (d[end + 2] == 1 || d[end + 2] == 0))) ++end;
    // No further start code was found, so the unit runs to the end of the data.
    if (end + 2 >= n) end = n;
    *sps = d + i + 3;
    *len = end - (i + 3);
    return true;
  }
  return false;
}

void SkipHrd(Bits& r) {
  const uint32_t count = r.Ue() + 1;
  r.U(8);
  for (uint32_t i = 0; i < count && i < 32 && !r.bad; ++i) {
    r.Ue();
    r.Ue();
    r.U(1);
  }
  r.U(20);
}

}  // namespace

// Walks the SPS field by field, since each position depends on the fields before it, and returns
// the reorder depth or -1 when it is absent or unreadable.
int H264ReorderFrames(const uint8_t* data, size_t size) {
  const uint8_t* sps = nullptr;
  size_t len = 0;
  if (!data || !FindSps(data, size, &sps, &len) || len < 4) return -1;
  std::vector<uint8_t> rbsp;
  rbsp.reserve(len);
  for (size_t i = 1; i < len; ++i) {
    // Removes the emulation prevention byte: 00 00 03 01 becomes 00 00 01. Starting at 1 skips the
    // NAL header.
    if (i + 2 < len && sps[i] == 0 && sps[i + 1] == 0 && sps[i + 2] == 3) {
      rbsp.push_back(0);
      rbsp.push_back(0);
      i += 2;
      continue;
    }
    rbsp.push_back(sps[i]);
  }
  Bits r(rbsp);
  const uint32_t profile = r.U(8);
  r.U(16);
  r.Ue();
  switch (profile) {
    // These profiles carry chroma format, bit depths and scaling lists here; the others go
    // straight on.
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: {
      const uint32_t chroma = r.Ue();
      if (chroma == 3) r.U(1);
      r.Ue();
      r.Ue();
      r.U(1);
      if (r.U(1)) {
        for (int i = 0; i < (chroma == 3 ? 12 : 8) && !r.bad; ++i) {
          if (!r.U(1)) continue;
          int last = 8, next = 8;
          for (int j = 0; j < (i < 6 ? 16 : 64) && !r.bad; ++j) {
            // A next scale of 0 ends the coded deltas: from last 8, a delta of -8 gives 256 % 256
            // = 0, and the remaining entries read no bits.
            if (next != 0) next = (last + r.Se() + 256) % 256;
            if (next != 0) last = next;
          }
        }
      }
      break;
    }
    default: break;
  }
  r.Ue();
  const uint32_t pocType = r.Ue();
  if (pocType == 0) {
    r.Ue();
  } else if (pocType == 1) {
    r.U(1);
    r.Se();
    r.Se();
    const uint32_t cycle = r.Ue();
    for (uint32_t i = 0; i < cycle && i < 256 && !r.bad; ++i) r.Se();
  }
  r.Ue();
  r.U(1);
  r.Ue();
  r.Ue();
  if (!r.U(1)) r.U(1);
  r.U(1);
  if (r.U(1)) {
    r.Ue();
    r.Ue();
    r.Ue();
    r.Ue();
  }
  if (r.bad || !r.U(1)) return -1;  // no VUI
  // Value 255 means an explicit aspect ratio, two 16-bit numbers.
  if (r.U(1) && r.U(8) == 255) r.U(32);
  if (r.U(1)) r.U(1);
  if (r.U(1)) {
    r.U(4);
    if (r.U(1)) r.U(24);
  }
  if (r.U(1)) {
    r.Ue();
    r.Ue();
  }
  if (r.U(1)) {
    r.U(32);
    r.U(32);
    r.U(1);
  }
  const bool nal = r.U(1);
  if (nal) SkipHrd(r);
  const bool vcl = r.U(1);
  if (vcl) SkipHrd(r);
  // This flag is present only if at least one HRD was.
  if (nal || vcl) r.U(1);
  r.U(1);
  if (r.bad || !r.U(1)) return -1;  // no bitstream restriction
  r.U(1);
  // Four limits on sizes and motion vectors precede the reorder depth.
  for (int i = 0; i < 4; ++i) r.Ue();
  const uint32_t reorder = r.Ue();
  if (r.bad || reorder > 16) return -1;
  return int(reorder);
}

}  // namespace zrdshow
