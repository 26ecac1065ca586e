// Inside the still-image encoder: the per-call state and the stages the entry runs (quality and
// quantisation, colour conversion, forward DCT, entropy coding, stream output, CMP).
#pragma once

#include <cstddef>
#include <cstdint>

#include "stillimage/still_image.h"

namespace zrstill {

// ---- sampling modes and input formats ----
enum SamplingMode : int {
  kModeGrey = 0,
  kMode422 = 1,  // luminance 2x1
  kMode444 = 2,
  kMode420 = 3,  // luminance 2x2
  kModeGrey12 = 8,
  kModeLosslessGrey8 = 9,
  kModeLosslessGrey12 = 10,
  kModeLosslessGrey16 = 11,
  kModeLosslessColour = 12,
};
constexpr int kSamplingModeCount = 15;

struct SamplingRow {
  int comps;  // 0: row not used
  uint8_t h[4];
  uint8_t v[4];
};
extern const SamplingRow kSamplingModes[kSamplingModeCount];

enum InputFormat : int {
  kFormatGrey8 = 0,
  kFormatBgr = 2,
  kFormatBgrx = 3,
  kFormatGrey12 = 6,
  kFormatGrey16 = 7,
  kFormatLosslessColour = 8,
  kFormatYuy2 = 9,
  kFormatUyvy = 10,
};
constexpr int kInputFormatCount = 11;

// Bytes-per-pixel codes: the byte count, or these two for the packed layouts.
constexpr int kBppPackedYuv = 2;  // two bytes per pixel, four per pixel pair
constexpr int kBppGrey12 = 11;    // three bytes per two pixels

struct InputFormatRow {
  int comps;  // 0: row not used
  uint8_t bits[4];
  uint8_t pad[4];
  int bppCode;
};
extern const InputFormatRow kInputFormats[kInputFormatCount];

enum class StreamKind { kJpeg, kCmp };

// ---- tables ----
extern const uint8_t kZigZagToNatural[64];  // zig-zag position -> natural index
extern const uint8_t kNaturalToZigZag[64];  // natural index -> zig-zag position
extern const uint8_t kLuminanceBase[64];    // natural order
extern const uint8_t kChrominanceBase[64];

// Threshold (low 16 bits) and multiplier (high 16 bits) of one coefficient.
using QuantPair = uint32_t;
inline QuantPair MakeQuantPair(uint32_t multiplier, uint32_t threshold) { return (multiplier << 16) | threshold; }

// A QuantPair per coefficient, and for the SIMD levels the 16-bit multipliers in zig-zag order.
struct alignas(32) QuantMultipliers {
  QuantPair pairs[64];
  int16_t zz16[64];
};

// A Huffman table in the DHT form: 16 counts of code lengths 1..16, then the symbols.
struct HuffmanTable {
  const uint8_t* bits;
  const uint8_t* values;
  int count;
};
extern const HuffmanTable kDcLuminance;       // T.81 K.3
extern const HuffmanTable kDcChrominance;     // T.81 K.4
extern const HuffmanTable kAcLuminance;       // T.81 K.5
extern const HuffmanTable kAcChrominance;     // T.81 K.6
extern const HuffmanTable kDcLossless8;
extern const HuffmanTable kDcLossless12;
extern const HuffmanTable kDcExtended;
extern const HuffmanTable kAcExtended;

// Code and length per symbol; length 0: no code.
struct HuffmanCodes {
  uint32_t code[256];
  uint8_t size[256];
};

// ---- output ----
// The caller's buffer and the bit buffer. Writes never pass `cap`: a byte that does not fit
// sets `failed` and nothing is written afterwards.
struct BitWriter {
  uint8_t* buf;
  size_t cap;
  size_t pos;
  uint64_t acc;  // pending bits in the low end
  int pending;   // 0..31
  bool stuffing;
  bool failed;
};

// ---- the per-call state ----
struct StillEncoderState;
struct SimdKernels;  // still_simd.h
using ConvertRowsToYCbCrFn = void (*)(const StillEncoderState& state, const uint8_t* const* rows,
                                 void* blocks);

struct alignas(32) StillEncoderState {
  // picture
  int width;
  int encodedHeight;
  int fullHeight;
  int tileWidth;   // the whole picture in whole MCUs
  int tileHeight;
  int mcuRows;     // bands: one MCU row each
  int densityUnit;
  int xDensity;
  int yDensity;
  // coding set-up
  int mode;
  int comps;
  uint8_t h[4];
  uint8_t v[4];
  int mcuWidth;
  int mcuHeight;
  int blocksPerMcu;
  uint8_t blockComp[10];  // component of each block of an MCU
  int format;
  uint8_t compBits[4];
  uint8_t compPad[4];
  int bppCode;
  int factor;
  bool field;
  bool lossless;
  StreamKind kind;
  int simd;
  int precision;
  // tables
  const uint8_t* quantBase[4];
  const HuffmanTable* dcSpec[4];
  const HuffmanTable* acSpec[4];
  uint8_t quantId[4];
  uint8_t dcId[4];
  uint8_t acId[4];
  int quantCount;
  int dcCount;
  int acCount;
  uint32_t scaled[4][64];  // zig-zag order
  QuantMultipliers mult[4];
  const HuffmanTable* dcTables[4];
  const HuffmanTable* acTables[4];
  HuffmanCodes dcCodes[4];
  HuffmanCodes acCodes[4];
  // scan
  int ss;
  int se;
  int ahal;
  int32_t pred[4];
  int32_t rowFirst[4];  // lossless: first sample of the previous row per component
  // output
  BitWriter out;
  size_t maskStart;  // CMP: first masked byte
  bool started;
  bool badSymbol;  // a symbol without a code came up
  // colour conversion
  ConvertRowsToYCbCrFn convertRowsToYCbCr;
  bool converter16;  // the converter writes 16-bit samples
  const SimdKernels* kernels;  // the vector routines of the SIMD level (simd > 0)
  // row addresses, top row first; encodedHeight entries
  const uint8_t** rowTable;
  // work areas
  alignas(32) uint8_t padRows[32][128];
  alignas(32) uint8_t blocks[6 * 64 * 4];  // McuBlockArea: 32-bit or 16-bit samples
  alignas(32) int32_t coefs[64];
};

// ---- quality and quantisation ----
int MapStillQuality(int type, int bits, int* quality, int* mode, int* fieldFlag);
int ScaleQuantTable(int factor, const uint8_t* base, uint32_t* dest);
void BuildQuantMultipliers(const uint32_t* scaled, int simdLevel, QuantMultipliers* out);

// ---- forward DCT and quantiser ----
void QuantizeBlock(const int32_t* work, const QuantMultipliers& m, int32_t* coefs);
void QuantizeBlock12(const int32_t* work, const QuantMultipliers& m, int32_t* coefs);
void ForwardDct(const QuantMultipliers& m, const int32_t* block, int32_t* coefs, bool twelveBit);
void ForwardDctMmx(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit);
void ForwardDctSse(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit);

// ---- colour conversion ----
struct YCbCrEntry {
  int16_t y, cb, cr, zero;
};
struct YCbCrTableSet {
  YCbCrEntry t[3][256];  // red, green, blue; indexed by the colour value
};
extern const YCbCrTableSet YCbCrTables;
// kernels: the vector routines of the SIMD level, or null for the portable ones.
ConvertRowsToYCbCrFn SelectColourConverter(int mode, int format, int simdLevel, bool* writes16,
                                           const SimdKernels* kernels = nullptr);
void PackMcuTo16(void* blocks, int sampleCount);

// ---- entropy coding and output ----
int BuildHuffmanCodes(const HuffmanTable& table, HuffmanCodes* codes);
void BitWriterInit(BitWriter& w, uint8_t* buf, size_t cap);
void WriteBytes(BitWriter& w, const uint8_t* bytes, size_t n);
void FlushBits(BitWriter& w);
void WriteMarker(BitWriter& w, uint8_t code);
void EncodeBlockHuffman(StillEncoderState& s, int32_t& pred, const HuffmanCodes& ac,
                        const int32_t* zz, const HuffmanCodes& dc);
void EncodeBlockHuffman(StillEncoderState& s, int32_t& pred, const HuffmanCodes& ac,
                        const int16_t* zz, const HuffmanCodes& dc);
void EncodeLosslessRgb(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow);
void EncodeLosslessGrey8(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow);
void EncodeLosslessGrey12(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow);
void EncodeLosslessGrey16(StillEncoderState& s, int pixels, const uint8_t* row, bool firstRow);
// Result of the writer: 0, or kErrOutputFull once a byte did not fit.
inline int WriterResult(const BitWriter& w) { return w.failed ? kErrOutputFull : 0; }

// Segments of the JPEG stream.
int WriteJfifHeader(StillEncoderState& s);
int WriteQuantSegment(StillEncoderState& s);
int WriteHuffmanSegment(StillEncoderState& s);
int WriteFrameHeader(StillEncoderState& s);
int WriteScanHeader(StillEncoderState& s);

// ---- CMP ----
int WriteCmpHeader(StillEncoderState& s);
int WriteCmpTables(StillEncoderState& s);
int FinishCmp(StillEncoderState& s);
void ApplyCmpMask(StillEncoderState& s);

// ---- processor ----
int DetectSimdSupport();
// Forces the SIMD level for tests and benchmarks; -1 returns to the detected level.
void OverrideSimdLevel(int level);

// 12-bit samples packed two in three bytes.
inline int Grey12Sample(const uint8_t* row, int i) {
  const uint8_t* b = row + 3 * (i >> 1);
  return (i & 1) ? ((b[1] | (b[2] << 8)) >> 4) : ((b[0] | (b[1] << 8)) & 0xFFF);
}

}  // namespace zrstill
