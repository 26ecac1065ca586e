// Huffman tables, code construction, block coding (sequential) and the lossless row coders.
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "still_bits.h"

namespace zrstill {

namespace {

// Entry i is the number of codes of length i + 1, and the 16 entries must add up to the count
// given in the HuffmanTable below: here 1 + 5 + 6 = 12.
const uint8_t kDcLuminanceBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChrominanceBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcLossless8Bits[16] = {0, 1, 5, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcLossless12Bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
const uint8_t kDcExtendedBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
// Symbols are difference categories 0 to 16 in plain order, so the DC tables share this array and
// each uses a prefix of it.
const uint8_t kDcValues[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const uint8_t kAcLuminanceBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
const uint8_t kAcChrominanceBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcExtendedBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 2, 3, 2, 0, 0, 191};

// The luminance AC symbols, then (extended table only) run 0..15 with sizes 11..14.
const uint8_t kAcLuminanceValues[162 + 64] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52,
    0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
    0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3,
    0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
    0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
    // extended
    0x0B, 0x0C, 0x0D, 0x0E, 0x1B, 0x1C, 0x1D, 0x1E, 0x2B, 0x2C, 0x2D, 0x2E, 0x3B, 0x3C, 0x3D,
    0x3E, 0x4B, 0x4C, 0x4D, 0x4E, 0x5B, 0x5C, 0x5D, 0x5E, 0x6B, 0x6C, 0x6D, 0x6E, 0x7B, 0x7C,
    0x7D, 0x7E, 0x8B, 0x8C, 0x8D, 0x8E, 0x9B, 0x9C, 0x9D, 0x9E, 0xAB, 0xAC, 0xAD, 0xAE, 0xBB,
    0xBC, 0xBD, 0xBE, 0xCB, 0xCC, 0xCD, 0xCE, 0xDB, 0xDC, 0xDD, 0xDE, 0xEB, 0xEC, 0xED, 0xEE,
    0xFB, 0xFC, 0xFD, 0xFE,
};

const uint8_t kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33,
    0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18,
    0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4,
    0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
    0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

}  // namespace

const HuffmanTable kDcLuminance = {kDcLuminanceBits, kDcValues, 12};
const HuffmanTable kDcChrominance = {kDcChrominanceBits, kDcValues, 12};
const HuffmanTable kAcLuminance = {kAcLuminanceBits, kAcLuminanceValues, 162};
const HuffmanTable kAcChrominance = {kAcChrominanceBits, kAcChrominanceValues, 162};
const HuffmanTable kDcLossless8 = {kDcLossless8Bits, kDcValues, 9};
const HuffmanTable kDcLossless12 = {kDcLossless12Bits, kDcValues, 13};
const HuffmanTable kDcExtended = {kDcExtendedBits, kDcValues, 17};
const HuffmanTable kAcExtended = {kAcExtendedBits, kAcLuminanceValues, 226};

// Code lengths in symbol order, codes counting up and shifting left at each longer length,
// filed under the symbol's value.
int BuildHuffmanCodes(const HuffmanTable& table, HuffmanCodes* codes) {
  // Size 0 marks a symbol without a code, and the block and row coders rely on that to detect
  // values the table can't express.
  std::memset(codes, 0, sizeof(*codes));
  uint32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < table.bits[len - 1]; ++i, ++k) {
      if (k >= table.count) return kErrLayout;
      // With kDcLuminance, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets
      // 1110: after 110 the counter is 7, and the shift makes it 14.
      codes->code[table.values[k]] = code++;
      codes->size[table.values[k]] = uint8_t(len);
    }
    code <<= 1;
  }
  // Fewer codes than symbols is an error too. On either error the codes filed so far stay in
  // place, so the caller must not use them.
  return k == table.count ? 0 : kErrLayout;
}

namespace {

inline int Category(uint32_t magnitude) { return std::bit_width(magnitude); }

// Bit k set: coefficient k is not 0.
inline uint64_t NonzeroMask(const int16_t* zz) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zz + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zz + k + 8));
    // Each zero coefficient compares to 0xFFFF, which is -1 and survives the signed saturation as
    // 0xFF, so movemask yields one bit per coefficient in order; the inversion below turns zero
    // flags into nonzero flags.
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    mask |= uint64_t(~uint32_t(_mm_movemask_epi8(zeros)) & 0xFFFFu) << k;
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= uint64_t(zz[k] != 0) << k;
  return mask;
#endif
}

// Codes one zig-zag block: the first value as a difference from pred, the others as zero runs plus
// values. On a value without a code it sets badSymbol and returns, leaving the bits already put
// and the updated pred in place, so the flag is the only sign of the failure.
template <typename Coef>
inline void EncodeBlock(StillEncoderState& s, int32_t& pred, const HuffmanCodes& ac,
                        const Coef* zz, const HuffmanCodes& dc) {
  BitWriter& w = s.out;
  const int32_t v0 = zz[0];
  const int32_t diff = v0 - pred;
  pred = v0;
  const uint32_t magnitude = diff < 0 ? uint32_t(0) - uint32_t(diff) : uint32_t(diff);
  int cat = Category(magnitude);
  if (cat > 16 || dc.size[cat] == 0) {
    s.badSymbol = true;
    return;
  }
  // A negative value is sent as the low bits of value - 1, so its first bit is 0. For diff -3, cat
  // is 2 and -4 ends in 00; with kDcLuminance the code is 011, giving 01100, while +3 gives 01111.
  PutBits(w, dc.size[cat] + cat, (dc.code[cat] << cat) | LowBits(diff < 0 ? diff - 1 : diff, cat));

  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = zz[k];
    if (v == 0) {
      ++run;
      continue;
    }
    // A symbol has four bits for the run, so longer runs are split with 0xF0, which stands for 16
    // zeros: a run of 35 sends it twice and leaves 3.
    while (run >= 16) {
      PutBits(w, ac.size[0xF0], ac.code[0xF0]);
      run -= 16;
    }
    const uint32_t a = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
    cat = Category(a);
    const int symbol = run * 16 + cat;
    // A category above 15 would spill into the run bits. Within range, the table decides:
    // kAcLuminance stops at category 10, so a value of 1024 (category 11) needs kAcExtended.
    if (cat > 15 || ac.size[symbol] == 0) {
      s.badSymbol = true;
      return;
    }
    PutBits(w, ac.size[symbol] + cat, (ac.code[symbol] << cat) | LowBits(v < 0 ? v - 1 : v, cat));
    run = 0;
  }
  // When coefficient 63 is nonzero the block is already full and no end-of-block code may follow.
  if (run > 0) PutBits(w, ac.size[0x00], ac.code[0x00]);
}

// One lossless difference: the code of its category, then its low bits (none for 16).
inline void EncodeDifference(StillEncoderState& s, const HuffmanCodes& dc, int32_t sample,
                             int32_t prediction) {
  // Differences are taken modulo 65536, so 16-bit samples fit too: 65535 after 0 becomes -1,
  // category 1.
  const int16_t d = int16_t(sample - prediction);
  const uint32_t magnitude = d < 0 ? uint32_t(-int32_t(d)) : uint32_t(d);
  const int cat = Category(magnitude);
  if (dc.size[cat] == 0) {
    s.badSymbol = true;
    return;
  }
  // Only -32768 has category 16, so its code alone identifies it and no extra bits follow.
  if (cat == 16) {
    PutBits(s.out, dc.size[16], dc.code[16]);
  } else {
    PutBits(s.out, dc.size[cat] + cat,
            (dc.code[cat] << cat) | LowBits(d < 0 ? int32_t(d) - 1 : int32_t(d), cat));
  }
}

// Predicts each sample from its left neighbour, and the first of a row from the first sample of
// the row above, or from half the range in the first row (128 at precision 8). Rows must therefore
// come in order, top to bottom, with at least one pixel each.
template <typename Read>
inline void EncodeLosslessGrey(StillEncoderState& s, int pixels, const uint8_t* row,
                               bool firstRow, Read read) {
  const HuffmanCodes& dc = s.dcCodes[s.dcId[0]];
  int32_t prev = read(row, 0);
  EncodeDifference(s, dc, prev, firstRow ? (1 << (s.precision - 1)) : s.rowFirst[0]);
  s.rowFirst[0] = prev;
  for (int x = 1; x < pixels; ++x) {
    const int32_t v = read(row, x);
    EncodeDifference(s, dc, v, prev);
    prev = v;
  }
}

}  // namespace

// Must produce the same bits as the 16-bit overload, so a change to the coding rules belongs in
// both.
void EncodeBlockHuffman(StillEncoderState& s, int32_t& pred, const HuffmanCodes& ac,
                        const int32_t* zz, const HuffmanCodes& dc) {
  EncodeBlock(s, pred, ac, zz, dc);
}

void EncodeBlockHuffman(StillEncoderState& s, int32_t& pred, const HuffmanCodes& ac,
                        const int16_t* zz, const HuffmanCodes& dc) {
  // The same codes as EncodeBlock, visiting only the nonzero coefficients.
  BitWriter& w = s.out;
  const int32_t v0 = zz[0];
  const int32_t diff = v0 - pred;
  pred = v0;
  const uint32_t magnitude = diff < 0 ? uint32_t(0) - uint32_t(diff) : uint32_t(diff);
  int cat = Category(magnitude);
  if (cat > 16 || dc.size[cat] == 0) {
    s.badSymbol = true;
    return;
  }
  PutBits(w, dc.size[cat] + cat, (dc.code[cat] << cat) | LowBits(diff < 0 ? diff - 1 : diff, cat));

  uint64_t nonzero = NonzeroMask(zz) & ~uint64_t(1);
  int last = 0;
  while (nonzero) {
    const int k = std::countr_zero(nonzero);
    nonzero &= nonzero - 1;
    // Nonzero values at positions 1 and 5 give runs 0 and 3; last starts at 0, the DC position.
    int run = k - last - 1;
    last = k;
    while (run >= 16) {
      PutBits(w, ac.size[0xF0], ac.code[0xF0]);
      run -= 16;
    }
    const int32_t v = zz[k];
    const uint32_t a = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
    cat = Category(a);
    const int symbol = run * 16 + cat;
    if (cat > 15 || ac.size[symbol] == 0) {
      s.badSymbol = true;
      return;
    }
    PutBits(w, ac.size[symbol] + cat, (ac.code[symbol] << cat) | LowBits(v < 0 ? v - 1 : v, cat));
  }
  // Covers blocks with no nonzero AC value as well, since last is then still 0.
  if (last != 63) PutBits(w, ac.size[0x00], ac.code[0x00]);
}

void EncodeLosslessGrey8(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow) {
  EncodeLosslessGrey(s, pixels, row, firstRow,
                     [](const uint8_t* r, int x) { return int32_t(r[x]); });
}

// Two samples share three bytes: 0x34 0x12 0xAB holds 0x234 and then 0xAB1.
void EncodeLosslessGrey12(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow) {
  EncodeLosslessGrey(s, pixels, row, firstRow,
                     [](const uint8_t* r, int x) { return int32_t(Grey12Sample(r, x)); });
}

void EncodeLosslessGrey16(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow) {
  EncodeLosslessGrey(s, pixels, row, firstRow, [](const uint8_t* r, int x) {
    return int32_t(r[2 * x] | (r[2 * x + 1] << 8));
  });
}

// R (byte 2), G (byte 1), B (byte 0) of each pixel, interleaved in that order.
void EncodeLosslessRgb(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow) {
  // Used directly as the pixel stride, so it has to be a plain byte count here; at 4 the extra
  // byte is skipped.
  const int bpp = s.bppCode;
  int32_t prev[3];
  for (int c = 0; c < 3; ++c) {
    const HuffmanCodes& dc = s.dcCodes[s.dcId[c]];
    prev[c] = row[2 - c];
    // rowFirst still holds the previous row's sample here, so it may only be replaced after this
    // call.
    EncodeDifference(s, dc, prev[c], firstRow ? (1 << (s.precision - 1)) : s.rowFirst[c]);
    s.rowFirst[c] = prev[c];
  }
  const uint8_t* p = row + bpp;
  for (int x = 1; x < pixels; ++x, p += bpp) {
    for (int c = 0; c < 3; ++c) {
      const int32_t v = p[2 - c];
      EncodeDifference(s, s.dcCodes[s.dcId[c]], v, prev[c]);
      prev[c] = v;
    }
  }
}

}  // namespace zrstill
