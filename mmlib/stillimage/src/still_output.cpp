// The output writer and the marker segments of the JPEG stream.
#include "still_bits.h"

namespace zrstill {

void BitWriterInit(BitWriter& w, uint8_t* buf, size_t cap) {
  w.buf = buf;
  w.cap = cap;
  w.pos = 0;
  w.acc = 0;
  w.pending = 0;
  w.stuffing = false;
  w.failed = false;
}

// Copies raw bytes without looking at acc, so bits still pending would end up after them:
// FlushBits has to come first once bits have been put. Input that is too long is cut at cap, for
// example to 4 of 10 bytes when 4 are free.
void WriteBytes(BitWriter& w, const uint8_t* bytes, size_t n) {
  if (w.failed) return;
  const size_t room = w.cap - w.pos;
  const size_t take = n < room ? n : room;
  std::memcpy(w.buf + w.pos, bytes, take);
  w.pos += take;
  if (take < n) w.failed = true;
}

// Pads the last byte with 1-bits and writes out every pending byte.
void FlushBits(BitWriter& w) {
  if (w.pending % 8) {
    const int n = 8 - w.pending % 8;
    // With 13 bits pending, three 1-bits complete the second byte.
    PutBits(w, n, (1u << n) - 1u);
  }
  while (w.pending >= 8) {
    // Lowering pending first makes the shift land on the oldest 8 bits.
    w.pending -= 8;
    EmitStuffedByte(w, uint8_t(w.acc >> w.pending));
  }
}

// The flush puts the marker on a byte boundary. Its 0xFF goes through EmitByte because a stuffed 0
// after it would make it coded data.
void WriteMarker(BitWriter& w, uint8_t code) {
  FlushBits(w);
  EmitByte(w, 0xFF);
  EmitByte(w, code);
}

namespace {

// A marker segment assembled in memory, then written in one piece.
class Segment {
 public:
  explicit Segment(uint8_t marker) {
    bytes_[0] = 0xFF;
    bytes_[1] = marker;
    size_ = 4;  // marker and length
  }
  void Byte(int b) { bytes_[size_++] = uint8_t(b); }
  void Word(int v) {
    Byte(v >> 8);
    Byte(v & 0xFF);
  }
  void Bytes(const uint8_t* p, int n) {
    std::memcpy(bytes_ + size_, p, size_t(n));
    size_ += size_t(n);
  }
  int Write(BitWriter& w) {
    // Counts its own two bytes but not the marker: a one-component scan header has size_ 10 and
    // length 8.
    const size_t length = size_ - 2;
    bytes_[2] = uint8_t(length >> 8);
    bytes_[3] = uint8_t(length & 0xFF);
    WriteBytes(w, bytes_, size_);
    return WriterResult(w);
  }

 private:
  // Room for four DC and four AC tables, each with one class byte, 16 counts and up to 256
  // symbols. The append methods don't check it, so a larger segment needs a larger array.
  uint8_t bytes_[4 + 8 * (17 + 256)];
  size_t size_;
};

constexpr char kComment[] = "Vorn Technologies Inc. V1.01";  // written with its 0 byte

}  // namespace

int WriteJfifHeader(StillEncoderState& s) {
  const uint8_t soi[2] = {0xFF, 0xD8};
  WriteBytes(s.out, soi, 2);
  Segment app0(0xE0);
  const uint8_t jfif[7] = {'J', 'F', 'I', 'F', 0, 1, 2};
  app0.Bytes(jfif, 7);
  app0.Byte(s.densityUnit);
  app0.Word(s.xDensity);
  app0.Word(s.yDensity);
  app0.Byte(0);
  app0.Byte(0);
  if (int rc = app0.Write(s.out)) return rc;
  Segment com(0xFE);
  com.Bytes(reinterpret_cast<const uint8_t*>(kComment), int(sizeof(kComment)));
  return com.Write(s.out);
}

int WriteQuantSegment(StillEncoderState& s) {
  Segment dqt(0xDB);
  for (int id = 0; id < s.quantCount; ++id) {
    dqt.Byte(id);  // precision 0: 8-bit entries
    // Without the clamp, the cast in Byte would turn 256 into 0.
    for (int i = 0; i < 64; ++i) dqt.Byte(s.scaled[id][i] > 255 ? 255 : int(s.scaled[id][i]));
  }
  return dqt.Write(s.out);
}

int WriteHuffmanSegment(StillEncoderState& s) {
  Segment dht(0xC4);
  auto table = [&dht](int classId, const HuffmanTable& t) {
    dht.Byte(classId);
    dht.Bytes(t.bits, 16);
    dht.Bytes(t.values, t.count);
  };
  // Tables are numbered by loop index, which is what dcId and acId refer to in the scan header.
  for (int id = 0; id < s.dcCount; ++id) table(id, *s.dcTables[id]);
  for (int id = 0; id < s.acCount; ++id) table(0x10 | id, *s.acTables[id]);
  return dht.Write(s.out);
}

int WriteFrameHeader(StillEncoderState& s) {
  Segment sof(s.lossless ? 0xC3 : (s.precision > 8 ? 0xC1 : 0xC0));
  sof.Byte(s.precision);
  sof.Word(s.encodedHeight);
  sof.Word(s.width);
  sof.Byte(s.comps);
  for (int c = 0; c < s.comps; ++c) {
    sof.Byte(c + 1);
    sof.Byte((s.h[c] << 4) | s.v[c]);
    sof.Byte(s.lossless ? 0 : s.quantId[c]);
  }
  return sof.Write(s.out);
}

int WriteScanHeader(StillEncoderState& s) {
  Segment sos(0xDA);
  sos.Byte(s.comps);
  for (int c = 0; c < s.comps; ++c) {
    sos.Byte(c + 1);
    sos.Byte((s.dcId[c] << 4) | (s.lossless ? 0 : s.acId[c]));
  }
  // In a lossless scan ss names the predictor, and the row coders use the left neighbour, which is
  // number 1.
  sos.Byte(s.ss);
  sos.Byte(s.se);
  sos.Byte(s.ahal);
  return sos.Write(s.out);
}

}  // namespace zrstill
