// The entry: validation, set-up of the per-call state, the headers, the MCU and lossless row
// loops, and the end of the stream.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "still_bits.h"
#include "still_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zrstill {

// Each row gives the component count, the horizontal factors and the vertical factors. Rows with a
// count of 0 are placeholders, which SetDefaults replaces with mode 1.
const SamplingRow kSamplingModes[kSamplingModeCount] = {
    {1, {1, 0, 0, 0}, {1, 0, 0, 0}},  // 0 grey
    {3, {2, 1, 1, 0}, {1, 1, 1, 0}},  // 1 luminance 2x1
    {3, {1, 1, 1, 0}, {1, 1, 1, 0}},  // 2 4:4:4
    {3, {2, 1, 1, 0}, {2, 1, 1, 0}},  // 3 luminance 2x2
    {}, {}, {}, {},                   // 4..7: modes no caller selects
    {1, {1, 0, 0, 0}, {1, 0, 0, 0}},  // 8 12-bit grey
    {1, {1, 0, 0, 0}, {1, 0, 0, 0}},  // 9 lossless grey 8
    {1, {1, 0, 0, 0}, {1, 0, 0, 0}},  // 10 lossless grey 12
    {1, {1, 0, 0, 0}, {1, 0, 0, 0}},  // 11 lossless grey 16
    {3, {1, 1, 1, 0}, {1, 1, 1, 0}},  // 12 lossless colour
    {}, {},
};

// Each row gives the component count, bits per component, padding bits after each component and
// the bytes-per-pixel code. Rows 2, 8, 9 and 10 have the same bits and padding, so a search by
// layout ends at row 2; the others have to be chosen explicitly.
const InputFormatRow kInputFormats[kInputFormatCount] = {
    {1, {8, 0, 0, 0}, {0, 0, 0, 0}, 1},              // 0 grey 8
    {},                                              // 1
    {3, {8, 8, 8, 0}, {0, 0, 0, 0}, 3},              // 2 BGR
    {3, {8, 8, 8, 0}, {0, 0, 8, 0}, 4},              // 3 BGRx
    {}, {},                                          // 4, 5
    {1, {12, 0, 0, 0}, {0, 0, 0, 0}, kBppGrey12},    // 6 grey 12
    {1, {16, 0, 0, 0}, {0, 0, 0, 0}, 2},             // 7 grey 16, lossless only
    {3, {8, 8, 8, 0}, {0, 0, 0, 0}, 3},              // 8 lossless colour (4 from 32-bit input)
    {3, {8, 8, 8, 0}, {0, 0, 0, 0}, kBppPackedYuv},  // 9 YUY2
    {3, {8, 8, 8, 0}, {0, 0, 0, 0}, kBppPackedYuv},  // 10 UYVY
};

// ---- processor ----
namespace {

// -1 means the processor has not been asked yet.
std::atomic<int> g_simdLevel{-1};
// -1 means no override is in force.
std::atomic<int> g_simdOverride{-1};

int ReadSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  // In EDX of CPUID leaf 1, bit 26 reports SSE2, bit 25 SSE and bit 23 MMX. Either of the first
  // two gives level 2, MMX alone gives level 1.
  if (d & ((1u << 26) | (1u << 25))) return 2;
  if (d & (1u << 23)) return 1;
#endif
  // Level 0 selects the plain 32-bit converters and transform.
  return 0;
}

}  // namespace

int DetectSimdSupport() {
  const int forced = g_simdOverride.load(std::memory_order_relaxed);
  if (forced >= 0) return forced;
  int level = g_simdLevel.load(std::memory_order_relaxed);
  // Two threads may both get here; they store the same value and nothing else is published with
  // it, so relaxed ordering is enough.
  if (level < 0) {
    level = ReadSimdLevel();
    g_simdLevel.store(level, std::memory_order_relaxed);
  }
  return level;
}

void OverrideSimdLevel(int level) {
  // A negative level removes the override and levels above 2 are capped. A call already running
  // keeps the level it read at its start.
  g_simdOverride.store(level < 0 ? -1 : std::min(level, 2), std::memory_order_relaxed);
}

namespace {

struct StateDeleter {
  void operator()(StillEncoderState* s) const {
    // The row table is a separate allocation of BuildRowTable and has to go before the state that
    // points to it. It may still be null when a call ends early.
    if (s) delete[] s->rowTable;
    delete s;
  }
};

// Mode -> input format and component count; modes without a row become mode 1.
void SetDefaults(StillEncoderState& s, int mode) {
  // An unknown mode is replaced before it is used as an index.
  if (mode < 0 || mode >= kSamplingModeCount || kSamplingModes[mode].comps == 0) mode = kMode422;
  s.mode = mode;
  s.densityUnit = 1;
  switch (mode) {
    case kModeGrey:
    case kModeLosslessGrey8:
      s.format = kFormatGrey8;
      break;
    case kModeLosslessGrey12:
      s.format = kFormatGrey12;
      break;
    case kModeLosslessGrey16:
      s.format = kFormatGrey16;
      break;
    case kModeLosslessColour:
      s.format = kFormatLosslessColour;
      break;
    default:
      // Provisional for lossy modes: StartCompress looks the format up again from the component
      // layout, except for packed YUV.
      s.format = kFormatBgr;
      break;
  }
  const SamplingRow& row = kSamplingModes[mode];
  s.comps = row.comps;
  for (int c = 0; c < 4; ++c) {
    s.h[c] = row.h[c];
    s.v[c] = row.v[c];
  }
  const InputFormatRow& f = kInputFormats[s.format];
  for (int c = 0; c < 4; ++c) {
    s.compBits[c] = f.bits[c];
    s.compPad[c] = f.pad[c];
  }
  s.bppCode = f.bppCode;
}

// Input format of lossy coding: the first row of the table whose layout (bits and padding of
// each component) is the picture's.
int MatchLossyFormat(const StillEncoderState& s) {
  for (int f = 0; f < kInputFormatCount; ++f) {
    const InputFormatRow& row = kInputFormats[f];
    // Empty rows have all-zero bits and padding and would otherwise match an empty layout.
    if (row.comps == 0) continue;
    bool same = true;
    for (int c = 0; c < 4 && same; ++c) {
      same = row.bits[c] == s.compBits[c] && row.pad[c] == s.compPad[c];
    }
    if (same) return f;
  }
  return -1;
}

// Byte offset of pixel x (a multiple of 8 for grey 12) inside a row.
inline size_t PixelOffset(const StillEncoderState& s, int x) {
  // Two 12-bit pixels share three bytes, so x = 8 gives offset 12. The other codes are multiplied
  // directly and therefore have to be byte counts.
  if (s.bppCode == kBppGrey12) return size_t(x) / 2 * 3;
  return size_t(x) * size_t(s.bppCode);
}

// Each component's table gets the id of the first earlier component with the same table
// (same address or same content), else the next new id; -1 for more components than tables.
template <typename T, typename Same, size_t N>
int AssignTableIds(int comps, T* const (&tables)[N], uint8_t (&ids)[N], T* (&distinct)[N], Same same) {
  // Base tables luminance, chrominance, chrominance give ids 0, 1, 1 and a count of 2, so the
  // shared table is written and prepared once. distinct[id] is the table behind an id.
  if (comps < 0 || comps > int(N)) return -1;
  int count = 0;
  for (int c = 0; c < comps; ++c) {
    int id = -1;
    for (int e = 0; e < c && id < 0; ++e) {
      // The address comparison comes first and spares the content comparison for the usual shared
      // tables.
      if (tables[e] == tables[c] || same(*tables[e], *tables[c])) id = ids[e];
    }
    if (id < 0) {
      id = count;
      distinct[count++] = tables[c];
    }
    ids[c] = uint8_t(id);
  }
  return count;
}

bool SameHuffman(const HuffmanTable& a, const HuffmanTable& b) {
  // The counts are compared first, so the last memcmp covers a length valid for both tables.
  return a.count == b.count && std::memcmp(a.bits, b.bits, 16) == 0 &&
         std::memcmp(a.values, b.values, size_t(a.count)) == 0;
}

// Tiles and bands: the picture is one tile of whole MCUs, coded one MCU row (band) at a time.
int ComputeBands(StillEncoderState& s) {
  // The MCU size must already be set. In lossless mode it is the picture width by 1, so a band is
  // a single row.
  if (s.width == 0 || s.encodedHeight == 0) return kErrSize;
  // Rounds up to whole MCUs: width 100 with 16-pixel MCUs gives 112. EncodeMcuRow fills the extra
  // columns.
  s.tileWidth = (s.width + s.mcuWidth - 1) / s.mcuWidth * s.mcuWidth;
  s.tileHeight = (s.encodedHeight + s.mcuHeight - 1) / s.mcuHeight * s.mcuHeight;
  s.mcuRows = s.tileHeight / s.mcuHeight;
  return 0;
}

// Completes the state in dependent steps: format, MCU size, tables, converter, then headers.
// s.simd, the layout, the sizes and the writer must be set beforehand. An error leaves the state
// half built, and the caller discards it.
int StartCompress(StillEncoderState& s) {
  if (s.started) return kErrStarted;
  if (!s.out.buf) return kErrNoOutput;

  // MCU size from the sampling factors.
  int maxH = 0, maxV = 0, maxHV = 0, sum = 0;
  for (int c = 0; c < s.comps; ++c) {
    if (s.h[c] < 1 || s.h[c] > 4 || s.v[c] < 1 || s.v[c] > 4) return kErrFactors;
    maxH = std::max(maxH, int(s.h[c]));
    maxV = std::max(maxV, int(s.v[c]));
    maxHV = std::max(maxHV, s.h[c] * s.v[c]);
    sum += s.h[c] * s.v[c];
  }
  // One component must have both the largest horizontal and the largest vertical factor. Factors
  // 2x1 and 1x2 together give 2 against 2 x 2 = 4 and are refused.
  if (sum > 64 || maxHV != maxH * maxV) return kErrFactors;

  // Input layout.
  if (s.lossless) {
    s.format = s.mode == kModeLosslessGrey8    ? kFormatGrey8
               : s.mode == kModeLosslessGrey12 ? kFormatGrey12
               : s.mode == kModeLosslessGrey16 ? kFormatGrey16
                                               : kFormatLosslessColour;
    s.bppCode = kInputFormats[s.format].bppCode;
    // Padding after the third component marks 32-bit input, whose pixels are four bytes apart
    // although three are coded.
    if (s.format == kFormatLosslessColour && s.compPad[2] == 8) s.bppCode = 4;
  } else if (s.format != kFormatYuy2 && s.format != kFormatUyvy) {
    int bits = 0;
    for (int c = 0; c < 4; ++c) bits += s.compBits[c] + s.compPad[c];
    if (bits == 0) return kErrLayout;
    // YUY2 and UYVY bypass this search because their layout would match the BGR row.
    const int format = MatchLossyFormat(s);
    if (format < 0) return kErrLayout;
    s.format = format;
    s.bppCode = kInputFormats[format].bppCode;
    // Has to precede the choice of precision, default tables and converter, all of which depend on
    // the 12-bit format or mode.
    if (s.format == kFormatGrey12 && s.mode == kModeGrey) s.mode = kModeGrey12;
  }
  if (s.lossless) {
    // Treating a whole row as one MCU makes the tile exactly the picture, with no padding.
    s.mcuWidth = s.width;
    s.mcuHeight = 1;
  } else {
    s.mcuWidth = 8 * maxH;
    s.mcuHeight = 8 * maxV;
  }
  s.precision = s.format == kFormatGrey12 ? 12 : (s.format == kFormatGrey16 ? 16 : 8);

  if (int rc = ComputeBands(s)) return rc;

  // Default tables of the mode.
  for (int c = 0; c < s.comps; ++c) {
    s.quantBase[c] = c == 0 ? kLuminanceBase : kChrominanceBase;
    switch (s.mode) {
      case kModeGrey12:
        s.dcSpec[c] = &kDcExtended;
        s.acSpec[c] = &kAcExtended;
        break;
      case kModeLosslessGrey8:
      case kModeLosslessColour:
        // Lossless modes set no AC table; acCount then stays 0 and the AC loop further down does
        // nothing.
        s.dcSpec[c] = &kDcLossless8;
        break;
      case kModeLosslessGrey12:
        s.dcSpec[c] = &kDcLossless12;
        break;
      case kModeLosslessGrey16:
        s.dcSpec[c] = &kDcExtended;
        break;
      default:
        s.dcSpec[c] = c == 0 ? &kDcLuminance : &kDcChrominance;
        s.acSpec[c] = c == 0 ? &kAcLuminance : &kAcChrominance;
        break;
    }
  }

  const uint8_t* quantDistinct[4] = {};
  if (!s.lossless) {
    s.quantCount = AssignTableIds(s.comps, s.quantBase, s.quantId, quantDistinct,
                                  [](const uint8_t& a, const uint8_t& b) {
                                    // a and b name just the first byte of each table, so their
                                    // addresses stand for the 64 entries.
                                    return std::memcmp(&a, &b, 64) == 0;
                                  });
    if (s.quantCount < 0) return kErrLayout;
  }
  s.dcCount = AssignTableIds(s.comps, s.dcSpec, s.dcId, s.dcTables, SameHuffman);
  if (s.dcCount < 0) return kErrDcTables;
  if (!s.lossless) {
    s.acCount = AssignTableIds(s.comps, s.acSpec, s.acId, s.acTables, SameHuffman);
    if (s.acCount < 0) return kErrAcTables;
  }
  for (int id = 0; id < s.quantCount; ++id) {
    if (int rc = ScaleQuantTable(s.factor, quantDistinct[id], s.scaled[id])) return rc;
    // The multipliers are built for one SIMD level, so s.simd must not change between here and the
    // transforms.
    BuildQuantMultipliers(s.scaled[id], s.simd, &s.mult[id]);
  }
  for (int id = 0; id < s.dcCount; ++id) {
    if (int rc = BuildHuffmanCodes(*s.dcTables[id], &s.dcCodes[id])) return rc;
  }
  for (int id = 0; id < s.acCount; ++id) {
    if (int rc = BuildHuffmanCodes(*s.acTables[id], &s.acCodes[id])) return rc;
  }

  // Blocks of an MCU, component after component, and the colour converter.
  if (!s.lossless) {
    int n = 0;
    for (int c = 0; c < s.comps; ++c) {
      // Records the component of each block in coding order: 4:2:0 gives 0 0 0 0 1 2, the same
      // order in which the converters lay out their blocks.
      for (int b = 0; b < s.h[c] * s.v[c]; ++b) s.blockComp[n++] = uint8_t(c);
    }
    s.blocksPerMcu = n;
    s.kernels = s.simd ? SimdKernelsOf(ActiveSimdImpl()) : nullptr;
    // Also sets s.converter16, by which EncodeMcuRow decides whether the samples still need
    // narrowing.
    s.convertRowsToYCbCr = SelectColourConverter(s.mode, s.format, s.simd, &s.converter16, s.kernels);
    if (!s.convertRowsToYCbCr) return kErrLayout;
  }

  // Scan descriptor.
  s.ss = s.lossless ? 1 : 0;  // lossless: predictor 1
  // Lossy coding covers the coefficients 0 to 63 in a single scan.
  s.se = s.lossless ? 0 : 63;
  s.ahal = 0;

  // Headers.
  s.out.stuffing = false;
  // Byte stuffing is off while headers are written, since the 0xFF of a marker must not be
  // followed by an inserted zero. It is switched on below for the entropy-coded data.
  if (s.kind == StreamKind::kCmp) {
    if (int rc = WriteCmpHeader(s)) return rc;
  } else {
    if (int rc = WriteJfifHeader(s)) return rc;
    if (!s.lossless) {
      if (int rc = WriteQuantSegment(s)) return rc;
    }
    if (int rc = WriteHuffmanSegment(s)) return rc;
    if (int rc = WriteFrameHeader(s)) return rc;
    if (int rc = WriteScanHeader(s)) return rc;
  }
  s.out.stuffing = true;
  // Lossless prediction starts at mid-range, 128 for 8 bits, 2048 for 12 and 32768 for 16; the DC
  // prediction of lossy coding starts at 0.
  for (int c = 0; c < 4; ++c) s.pred[c] = s.lossless ? (1 << (s.precision - 1)) : 0;
  s.started = true;
  return 0;
}

// Copies the available pixels of the MCU's rows into the row buffers and repeats the last one
// up to the MCU width. Packed layouts are padded by whole samples, never by partial bytes.
void PadEdgeMcu(StillEncoderState& s, const uint8_t* const* rows, int x0, int avail) {
  const int width = s.mcuWidth;
  for (int i = 0; i < s.mcuHeight; ++i) {
    uint8_t* dst = s.padRows[i];
    // Below the last picture row EncodeMcuRow repeats the same row pointer, so the row padded just
    // before can be copied.
    if (i > 0 && rows[i] == rows[i - 1]) {
      std::memcpy(dst, s.padRows[i - 1], sizeof(s.padRows[i]));
      continue;
    }
    const uint8_t* src = rows[i] + PixelOffset(s, x0);
    if (s.bppCode == kBppGrey12) {
      for (int k = 0; k < width / 2; ++k) {
        // avail is at least 1, because an MCU starts inside the picture. With avail = 3 the second
        // pair becomes pixel 2 twice.
        const int s0 = Grey12Sample(src, std::min(2 * k, avail - 1));
        const int s1 = Grey12Sample(src, std::min(2 * k + 1, avail - 1));
        // Low byte of the first sample, then its high nibble under the low nibble of the second,
        // then the rest of the second: 0xABC and 0x123 become BC 3A 12.
        dst[3 * k] = uint8_t(s0 & 0xFF);
        dst[3 * k + 1] = uint8_t((s0 >> 8) | ((s1 & 0x0F) << 4));
        dst[3 * k + 2] = uint8_t(s1 >> 4);
      }
    } else if (s.format == kFormatYuy2 || s.format == kFormatUyvy) {
      const bool yuy2 = s.format == kFormatYuy2;
      const int y0 = yuy2 ? 0 : 1, u = yuy2 ? 1 : 0, y1 = yuy2 ? 2 : 3, v = yuy2 ? 3 : 2;
      const int fullPairs = avail / 2;
      std::memcpy(dst, src, size_t(fullPairs) * 4);
      int pair = fullPairs;
      uint8_t lastY, lastU, lastV;
      if (avail & 1) {
        // The last pixel has no partner, but its pair's U and V are inside the row (the row
        // is DWORD-aligned): only its luminance is repeated.
        const uint8_t* p = src + size_t(fullPairs) * 4;
        lastY = p[y0];
        lastU = p[u];
        lastV = p[v];
      } else {
        // avail is even and at least 1 here, so there is at least one full pair. Its second
        // luminance value is the last pixel.
        const uint8_t* p = src + size_t(fullPairs - 1) * 4;
        lastY = p[y1];
        lastU = p[u];
        lastV = p[v];
      }
      // With an odd avail this starts at the half-used pair: avail = 5 rewrites pair 2 with pixel
      // 4 twice, then repeats it.
      for (; pair < width / 2; ++pair) {
        uint8_t* q = dst + 4 * pair;
        q[y0] = q[y1] = lastY;
        q[u] = lastU;
        q[v] = lastV;
      }
    } else {
      const size_t bpp = size_t(s.bppCode);
      std::memcpy(dst, src, size_t(avail) * bpp);
      const uint8_t* last = dst + size_t(avail - 1) * bpp;
      for (int p = avail; p < width; ++p) std::memcpy(dst + size_t(p) * bpp, last, bpp);
    }
  }
}

int EncodeMcuRow(StillEncoderState& s, int mcuRow) {
  // Sixteen rows suffice for the sampling table, whose largest vertical factor is 2.
  const uint8_t* rows[16];
  for (int i = 0; i < s.mcuHeight; ++i) {
    // Rows past the bottom repeat the last one: 10 coded rows in MCUs of 8 give 8, 9, 9, 9 and so
    // on for the second band.
    const int y = std::min(mcuRow * s.mcuHeight + i, s.encodedHeight - 1);
    rows[i] = s.rowTable[y];
  }
  const uint8_t* src[16];
  const bool twelveBit = s.mode == kModeGrey12;
  const int mcus = s.tileWidth / s.mcuWidth;
  alignas(32) int16_t coefs16[64];
  for (int mx = 0; mx < mcus; ++mx) {
    const int x0 = mx * s.mcuWidth;
    // An MCU wholly inside the picture is read in place; one that crosses the right edge goes
    // through the padded copy, so no converter reads beyond the row.
    if (x0 + s.mcuWidth <= s.width) {
      const size_t offset = PixelOffset(s, x0);
      for (int i = 0; i < s.mcuHeight; ++i) src[i] = rows[i] + offset;
    } else {
      PadEdgeMcu(s, rows, x0, s.width - x0);
      for (int i = 0; i < s.mcuHeight; ++i) src[i] = s.padRows[i];
    }
    s.convertRowsToYCbCr(s, src, s.blocks);
    if (s.simd) {
      // Applies to 12-bit grey, whose converter writes 32-bit samples at every level.
      if (!s.converter16) PackMcuTo16(s.blocks, s.blocksPerMcu * 64);
      int16_t* blocks = reinterpret_cast<int16_t*>(s.blocks);
      for (int b = 0; b < s.blocksPerMcu; ++b) {
        const int c = s.blockComp[b];
        const ForwardDct16Fn dct = s.simd == 1 ? s.kernels->dctMmx : s.kernels->dctSse;
        dct(s.mult[s.quantId[c]], blocks + 64 * b, coefs16, twelveBit);
        // pred belongs to the component and carries its DC prediction on from block to block,
        // across MCUs and bands.
        EncodeBlockHuffman(s, s.pred[c], s.acCodes[s.acId[c]], coefs16, s.dcCodes[s.dcId[c]]);
      }
    } else {
      const int32_t* blocks = reinterpret_cast<const int32_t*>(s.blocks);
      for (int b = 0; b < s.blocksPerMcu; ++b) {
        const int c = s.blockComp[b];
        ForwardDct(s.mult[s.quantId[c]], blocks + 64 * b, s.coefs, twelveBit);
        EncodeBlockHuffman(s, s.pred[c], s.acCodes[s.acId[c]], s.coefs, s.dcCodes[s.dcId[c]]);
      }
    }
    // Both flags are looked at once per MCU, after its blocks have been coded.
    if (s.badSymbol) return kErrLayout;
    if (s.out.failed) return kErrOutputFull;
  }
  return 0;
}

int CompressRows(StillEncoderState& s) {
  if (s.lossless) {
    // The row coder is chosen once. Its last argument marks the first row, which has no row above
    // to predict from.
    void (*encode)(StillEncoderState&, int, const uint8_t*, bool) =
        s.mode == kModeLosslessGrey8    ? &EncodeLosslessGrey8
        : s.mode == kModeLosslessGrey12 ? &EncodeLosslessGrey12
        : s.mode == kModeLosslessGrey16 ? &EncodeLosslessGrey16
                                        : &EncodeLosslessRgb;
    for (int y = 0; y < s.encodedHeight; ++y) {
      encode(s, s.width, s.rowTable[y], y == 0);
      if (s.badSymbol) return kErrLayout;
      if (s.out.failed) return kErrOutputFull;
    }
  } else {
    for (int r = 0; r < s.mcuRows; ++r) {
      if (int rc = EncodeMcuRow(s, r)) return rc;
    }
  }
  // FinishCmp writes the end marker itself and then masks what follows the header.
  if (s.kind == StreamKind::kCmp) return FinishCmp(s);
  WriteMarker(s.out, 0xD9);
  return WriterResult(s.out);
}

// One address per coded row, top row first: every row, or rows 0, 2, 4 ... in field mode.
int BuildRowTable(StillEncoderState& s, const BYTE* pixels, int bitsPerPixel, bool bottomUp) {
  // Rows are padded to 32 bits: width 5 at 24 bits is 120 bits, which gives 16 bytes. The 64-bit
  // type keeps the product and the offsets below from overflowing.
  const int64_t stride = (int64_t(bitsPerPixel) * s.width + 31) / 32 * 4;
  s.rowTable = new (std::nothrow) const uint8_t*[size_t(s.encodedHeight)];
  if (!s.rowTable) return kErrMemory;
  // In a bottom-up picture the top row is the last one in memory, and the step is negative.
  const uint8_t* row = bottomUp ? pixels + stride * (s.fullHeight - 1) : pixels;
  const int64_t step = (bottomUp ? -stride : stride) * (s.field ? 2 : 1);
  for (int y = 0; y < s.encodedHeight; ++y) {
    s.rowTable[y] = row;
    // No step is taken after the last row, so the pointer does not leave the pixel array.
    if (y + 1 < s.encodedHeight) row += step;
  }
  return 0;
}

int Density(LONG pelsPerMeter) {
  // Dots per inch are dots per metre x 0.0254, rounded to nearest: 2835 gives 725090 / 10000 = 72.
  // The clamp below fits the result to a 16-bit field and turns negative values into 0.
  const int64_t dpi = (int64_t(pelsPerMeter) * 254 + 5000) / 10000;
  return int(std::clamp<int64_t>(dpi, 0, 65535));
}

}  // namespace

}  // namespace zrstill

using namespace zrstill;

// Validates the request, fills a fresh state, then runs StartCompress and CompressRows. On entry
// *size is the capacity of output, on success the length written; on an error it keeps its old
// value although output may already hold data.
LONG CompressStillImage(const BYTE* pixels, const BITMAPINFOHEADER* header, BYTE* output,
                        DWORD* size, LONG quality, DWORD options, LONG type,
                        const BYTE* const* rowSource, LONG rowCount) {
  (void)options;  // no option bits are defined
  (void)rowSource;  // rows always come from the pixel array
  (void)rowCount;
  if (!pixels || !header || !output || !size) return kErrNullArgument;

  // Effective bit count and row order.
  const DWORD compression = header->biCompression;
  const bool packedYuv = compression == kFourccYuy2 || compression == kFourccUyvy;
  // Packed YUV counts as 24-bit colour for the quality mapping and component layout; its real row
  // size is handled at BuildRowTable.
  const int bits = packedYuv ? 24 : int(header->biBitCount);
  const bool reversed = packedYuv || compression == kFourccGrey;
  // For packed YUV and the grey code a positive height means top row first, the reverse of the
  // usual bitmap rule.
  const bool bottomUp = reversed ? header->biHeight <= 0 : header->biHeight > 0;
  // 16-bit samples are accepted with quality 0 alone.
  if (bits == 16 && quality != 0) return kErrQuality;
  if (bits != 8 && bits != 12 && bits != 16 && bits != 24 && bits != 32) return kErrBitCount;

  std::unique_ptr<StillEncoderState, StateDeleter> state(new (std::nothrow) StillEncoderState());
  if (!state) return kErrMemory;
  StillEncoderState& s = *state;
  // Read once per call so that multipliers, converter and transform agree on the level.
  s.simd = DetectSimdSupport();

  // Widened before the negation, since the most negative LONG has no positive counterpart.
  const int64_t fullHeight = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
  int factor = quality;
  int mode = 0;
  int field = 0;
  // Turns the caller's quality into the factor and mode used from here on. Field mode can be
  // chosen just for pictures of more than 8 rows.
  if (int rc = MapStillQuality(type, bits, &factor, &mode, fullHeight > 8 ? &field : nullptr)) {
    return rc;
  }
  // Packed YUV has no lossless form: lossless colour reads three bytes per pixel.
  if (packedYuv && factor == 0) return kErrQuality;

  SetDefaults(s, mode);
  // Comes after SetDefaults, which would overwrite the format, and before StartCompress, which
  // relies on it to skip the layout search.
  if (compression == kFourccYuy2) s.format = kFormatYuy2;
  if (compression == kFourccUyvy) s.format = kFormatUyvy;
  if (s.format == kFormatYuy2 || s.format == kFormatUyvy) s.bppCode = kBppPackedYuv;
  s.kind = type == kTypeCmp ? StreamKind::kCmp : StreamKind::kJpeg;
  s.lossless = factor == 0;
  s.factor = factor;
  s.field = field != 0;

  // Picture.
  if (header->biWidth <= 0 || header->biWidth > kMaxDimension || fullHeight == 0 ||
      fullHeight > kMaxDimension) {
    return kErrSize;
  }
  s.xDensity = Density(header->biXPelsPerMeter);
  s.yDensity = Density(header->biYPelsPerMeter);
  s.width = int(header->biWidth);
  s.fullHeight = int(fullHeight);
  // Field mode codes every second row, rounded up: 9 rows give 5, namely 0, 2, 4, 6 and 8.
  s.encodedHeight = s.field ? (s.fullHeight + 1) / 2 : s.fullHeight;

  // Component layout by bit count.
  for (int c = 0; c < 4; ++c) s.compBits[c] = s.compPad[c] = 0;
  if (bits == 24 || bits == 32) {
    s.compBits[0] = s.compBits[1] = s.compBits[2] = 8;
    if (bits == 32) s.compPad[2] = 8;
  } else {
    s.compBits[0] = uint8_t(bits);
  }

  // Packed YUV rows hold two bytes per pixel whatever the header's bit count says.
  if (int rc = BuildRowTable(s, pixels, packedYuv ? 16 : bits, bottomUp)) return rc;

  BitWriterInit(s.out, output, *size);
  int rc = StartCompress(s);
  if (rc == 0) rc = CompressRows(s);
  if (rc != 0) {
    // maskStart is nonzero once the CMP header has been written, so this masks whatever followed
    // it and leaves the header as it is.
    if (s.kind == StreamKind::kCmp && s.maskStart) ApplyCmpMask(s);
    return rc;
  }
  *size = DWORD(s.out.pos);
  return kOk;
}
