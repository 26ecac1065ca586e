// The bit writer's inner routines, inline for the entropy coders.
#pragma once

#include <cstring>

#include "still_internal.h"

namespace zrstill {

// One byte, checked against the capacity.
inline void EmitByte(BitWriter& w, uint8_t b) {
  if (w.pos >= w.cap) {
    w.failed = true;
    return;
  }
  w.buf[w.pos++] = b;
}

inline void EmitStuffedByte(BitWriter& w, uint8_t b) {
  EmitByte(w, b);
  if (b == 0xFF && w.stuffing) EmitByte(w, 0);
}

// Four bytes, most significant first, each 0xFF followed by 0x00 while stuffing is on.
inline void WriteStuffedWord(BitWriter& w, uint32_t word) {
  if (w.cap - w.pos >= 8) {
    uint8_t* p = w.buf + w.pos;
    const uint32_t inv = ~word;
    const bool hasFF = ((inv - 0x01010101u) & ~inv & 0x80808080u) != 0;
    if (!hasFF) {
      const uint32_t be = __builtin_bswap32(word);
      std::memcpy(p, &be, 4);
      w.pos += 4;
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      const uint8_t b = uint8_t(word >> shift);
      *p++ = b;
      if (b == 0xFF && w.stuffing) *p++ = 0;
    }
    w.pos = size_t(p - w.buf);
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8) EmitStuffedByte(w, uint8_t(word >> shift));
}

// n (1..32) bits of value; value must have no bits above n.
inline void PutBits(BitWriter& w, int n, uint32_t value) {
  w.acc = (w.acc << n) | value;
  w.pending += n;
  if (w.pending >= 32) {
    w.pending -= 32;
    WriteStuffedWord(w, uint32_t(w.acc >> w.pending));
  }
}

inline uint32_t LowBits(int32_t v, int n) {
  return n >= 32 ? uint32_t(v) : uint32_t(v) & ((1u << n) - 1u);
}

}  // namespace zrstill
