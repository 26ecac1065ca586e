// The CMP stream: a 46-byte header, then DHT, DQT, SOF, SOS, the scan and EOI, every byte of
// which is combined with kCmpMaskByte. The mask value is this encoder's own constant; the
// format fixes only that one byte is used for every file.
#include "still_bits.h"

namespace zrstill {

namespace {

constexpr size_t kCmpHeaderSize = 46;

void PutLe16(uint8_t* p, int v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

int PictureFlags(const StillEncoderState& s) {
  int flags = 0x60;  // grey
  if (s.comps == 3) flags = s.mode == kMode444 ? 0x20 : (s.mode == kMode420 ? 0x10 : 0x00);
  if (s.field) flags |= 0x80;
  return flags;
}

}  // namespace

int WriteCmpHeader(StillEncoderState& s) {
  uint8_t first[24] = {'V', 'o', 'r', 'n'};
  first[6] = uint8_t(PictureFlags(s));
  PutLe16(first + 7, s.xDensity);
  PutLe16(first + 9, s.yDensity);
  PutLe16(first + 16, s.width);
  PutLe16(first + 18, s.fullHeight);
  first[20] = s.comps == 1 ? 8 : 24;
  first[21] = 0x20;
  PutLe16(first + 22, s.factor);
  uint8_t second[22] = {};
  PutLe32(second + 0, 8);  // sequential coding
  PutLe32(second + 10, uint32_t(kCmpHeaderSize));
  WriteBytes(s.out, first, sizeof(first));
  WriteBytes(s.out, second, sizeof(second));
  if (int rc = WriterResult(s.out)) return rc;
  s.maskStart = kCmpHeaderSize;
  return WriteCmpTables(s);
}

// The segments of the masked stream before the scan, in the CMP order.
int WriteCmpTables(StillEncoderState& s) {
  if (int rc = WriteHuffmanSegment(s)) return rc;
  if (int rc = WriteQuantSegment(s)) return rc;
  if (int rc = WriteFrameHeader(s)) return rc;
  return WriteScanHeader(s);
}

void ApplyCmpMask(StillEncoderState& s) {
  for (size_t i = s.maskStart; i < s.out.pos; ++i) s.out.buf[i] ^= kCmpMaskByte;
  s.maskStart = s.out.pos;
}

int FinishCmp(StillEncoderState& s) {
  WriteMarker(s.out, 0xD9);
  FlushBits(s.out);
  ApplyCmpMask(s);
  return WriterResult(s.out);
}

}  // namespace zrstill
