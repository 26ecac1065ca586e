// Huffman tables, block coding, byte stuffing and the output writer's bounds.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "still_bits.h"
#include "still_internal.h"
#include "still_test_support.h"

// The platform's INT32 is the 32-bit int; keep libjpeg from declaring its own.
#define XMD_H
#include <cstdio>
#include <jpeglib.h>

using namespace zrstill;

namespace {

// The T.81 tables are those libjpeg fills in by default.
TEST(HuffmanTables, StandardTablesEqualLibjpegDefaults) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  const HuffmanTable* ours[4] = {&kDcLuminance, &kDcChrominance, &kAcLuminance, &kAcChrominance};
  JHUFF_TBL* theirs[4] = {cinfo.dc_huff_tbl_ptrs[0], cinfo.dc_huff_tbl_ptrs[1],
                          cinfo.ac_huff_tbl_ptrs[0], cinfo.ac_huff_tbl_ptrs[1]};
  for (int t = 0; t < 4; ++t) {
    ASSERT_NE(theirs[t], nullptr);
    int count = 0;
    for (int len = 1; len <= 16; ++len) {
      EXPECT_EQ(ours[t]->bits[len - 1], theirs[t]->bits[len]) << "table " << t << " length " << len;
      count += theirs[t]->bits[len];
    }
    ASSERT_EQ(ours[t]->count, count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(ours[t]->values[i], theirs[t]->huffval[i]) << t;
  }
  jpeg_destroy_compress(&cinfo);
}

// Every table builds a prefix code without the all-ones code, holding the symbols its modes need.
TEST(HuffmanTables, OwnTablesArePrefixCodesWithTheNeededSymbols) {
  struct Case {
    const HuffmanTable* table;
    std::vector<int> needed;
  };
  std::vector<int> dc17, dc9, dc13, ac;
  for (int i = 0; i <= 16; ++i) dc17.push_back(i);
  for (int i = 0; i <= 8; ++i) dc9.push_back(i);
  for (int i = 0; i <= 12; ++i) dc13.push_back(i);
  ac = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run) {
    for (int size = 1; size <= 14; ++size) ac.push_back(run * 16 + size);
  }
  const Case cases[] = {{&kDcExtended, dc17}, {&kDcLossless8, dc9}, {&kDcLossless12, dc13},
                        {&kAcExtended, ac}};
  for (const Case& c : cases) {
    auto codes = std::make_unique<HuffmanCodes>();
    ASSERT_EQ(BuildHuffmanCodes(*c.table, codes.get()), 0);
    std::vector<std::string> words;
    for (int s = 0; s < 256; ++s) {
      if (!codes->size[s]) continue;
      std::string w;
      for (int b = codes->size[s] - 1; b >= 0; --b) w += ((codes->code[s] >> b) & 1) ? '1' : '0';
      EXPECT_NE(w, std::string(size_t(codes->size[s]), '1')) << "all-ones code";
      words.push_back(w);
    }
    for (size_t i = 0; i < words.size(); ++i) {
      for (size_t j = 0; j < words.size(); ++j) {
        if (i == j) continue;
        ASSERT_NE(words[j].rfind(words[i], 0), 0u) << words[i] << " prefixes " << words[j];
      }
    }
    for (int s : c.needed) EXPECT_GT(codes->size[s], 0) << "symbol " << s;
  }
}

// A state with the baseline codes and a writer on a buffer.
struct Coder {
  std::unique_ptr<StillEncoderState> s = std::make_unique<StillEncoderState>();
  std::vector<uint8_t> buf;
  HuffmanCodes dc[2], ac[2];
  explicit Coder(size_t capacity = 1024) : buf(capacity + 8, 0xEE) {
    BuildHuffmanCodes(kDcLuminance, &dc[0]);
    BuildHuffmanCodes(kDcChrominance, &dc[1]);
    BuildHuffmanCodes(kAcLuminance, &ac[0]);
    BuildHuffmanCodes(kAcChrominance, &ac[1]);
    BitWriterInit(s->out, buf.data(), capacity);
    s->out.stuffing = true;
  }
  std::vector<uint8_t> Bytes() const { return {buf.begin(), buf.begin() + long(s->out.pos)}; }
  bool UntouchedPastCapacity() const {
    for (size_t i = s->out.cap; i < buf.size(); ++i) {
      if (buf[i] != 0xEE) return false;
    }
    return true;
  }
};

struct BlockCase {
  const char* name;
  int32_t pred;
  std::vector<std::pair<int, int32_t>> coefficients;  // zig-zag position, value
  int table;                                          // 0 luminance, 1 chrominance
  const char* expected;                               // after FlushBits
};

const BlockCase kBlockCases[] = {
    {"all zero after the same DC", 5, {{0, 5}}, 0, "2B"},
    {"last coefficient ends without EOB", 0, {{63, 1}}, 0, "3F CF F9 FF 00 3F FD 7F"},
    {"17 zeros then 1: ZRL and 0x11", 0, {{18, 1}}, 0, "3F CE 6B"},
    {"32 zeros then -1: two ZRL and 0x01", 0, {{33, -1}}, 0, "3F CF F9 15"},
    {"DC of category 11 makes a stuffed FF", 0, {{0, -2047}}, 0, "FF 00 00 0A"},
    {"chrominance mix",
     4,
     {{0, -3}, {1, 1023}, {2, -1023}, {5, 7}, {40, -1}},
     1,
     "C3 FD 3F FF 00 F4 00 3F 7F FD 7F 5A 1F"},
};

TEST(EncodeBlockHuffman, KnownBlocks) {
  for (const BlockCase& c : kBlockCases) {
    for (bool sixteen : {false, true}) {
      Coder k;
      int32_t zz32[64] = {};
      int16_t zz16[64] = {};
      for (auto [pos, v] : c.coefficients) {
        zz32[pos] = v;
        zz16[pos] = int16_t(v);
      }
      int32_t pred = c.pred;
      if (sixteen) EncodeBlockHuffman(*k.s, pred, k.ac[c.table], zz16, k.dc[c.table]);
      else EncodeBlockHuffman(*k.s, pred, k.ac[c.table], zz32, k.dc[c.table]);
      FlushBits(k.s->out);
      EXPECT_EQ(pred, zz32[0]) << c.name;
      EXPECT_EQ(stilltest::ToHex(k.Bytes()), stilltest::ToHex(stilltest::FromHex(c.expected)))
          << c.name << (sixteen ? " (16-bit)" : " (32-bit)");
      EXPECT_FALSE(k.s->badSymbol);
    }
  }
}

// The 16-bit coder visits only the nonzero coefficients; it writes what the 32-bit coder writes
// for blocks of every density, runs of every length and values of every category.
TEST(EncodeBlockHuffman, SixteenBitCoderWritesTheThirtyTwoBitCodes) {
  uint32_t seed = 31;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    const int table = round % 2;
    Coder a, b;
    int32_t zz32[64] = {};
    int16_t zz16[64] = {};
    const uint32_t density = next() % 65;  // out of 64
    for (int k = 0; k < 64; ++k) {
      if (next() % 64 >= density) continue;
      const int cat = int(next() % 11);  // DC differences and AC values within the baseline tables
      int32_t v = cat == 0 ? 1 : int32_t((1u << cat) | (next() & ((1u << cat) - 1)));
      if (v > 1023) v = 1023;
      if (next() & 1) v = -v;
      zz32[k] = v;
      zz16[k] = int16_t(v);
    }
    int32_t predA = int32_t(next() % 2047) - 1023, predB = predA;
    EncodeBlockHuffman(*a.s, predA, a.ac[table], zz32, a.dc[table]);
    EncodeBlockHuffman(*b.s, predB, b.ac[table], zz16, b.dc[table]);
    FlushBits(a.s->out);
    FlushBits(b.s->out);
    ASSERT_FALSE(a.s->badSymbol) << round;
    ASSERT_FALSE(b.s->badSymbol) << round;
    ASSERT_EQ(predA, predB);
    ASSERT_EQ(stilltest::ToHex(b.Bytes()), stilltest::ToHex(a.Bytes())) << "round " << round;
  }
}

// A category without a code is reported, never written as a code of length 0.
TEST(EncodeBlockHuffman, SymbolWithoutCodeIsReported) {
  Coder k;
  int32_t zz[64] = {};
  zz[1] = 1 << 14;  // category 15: not in the baseline AC table
  int32_t pred = 0;
  EncodeBlockHuffman(*k.s, pred, k.ac[0], zz, k.dc[0]);
  EXPECT_TRUE(k.s->badSymbol);
}

TEST(BitWriter, PaddingStuffingAndMarkers) {
  {
    Coder k;
    PutBits(k.s->out, 3, 0);
    WriteMarker(k.s->out, 0xD9);  // 000 padded with 1s, then the marker unstuffed
    EXPECT_EQ(stilltest::ToHex(k.Bytes()), "1F FF D9");
  }
  {
    Coder k;
    PutBits(k.s->out, 8, 0xFF);
    WriteMarker(k.s->out, 0xD9);
    EXPECT_EQ(stilltest::ToHex(k.Bytes()), "FF 00 FF D9");
  }
  {
    Coder k;
    k.s->out.stuffing = false;
    PutBits(k.s->out, 16, 0xFFFF);
    FlushBits(k.s->out);
    EXPECT_EQ(stilltest::ToHex(k.Bytes()), "FF FF");
  }
  {
    // Whole words with several FF bytes.
    Coder k;
    PutBits(k.s->out, 32, 0xFF12FFFFu);
    PutBits(k.s->out, 32, 0x00FF0001u);
    FlushBits(k.s->out);
    EXPECT_EQ(stilltest::ToHex(k.Bytes()), "FF 00 12 FF 00 FF 00 00 FF 00 00 01");
  }
}

// Every capacity from 0 up: the writer fills the buffer exactly as far as the stream goes and
// never past its end; it succeeds exactly when the whole stream fits.
TEST(BitWriter, NeverWritesPastTheCapacity) {
  Coder full;
  int32_t zz[64] = {};
  for (int i = 0; i < 64; ++i) zz[i] = (i % 3 == 0) ? 0 : ((i * 37) % 200 - 100);
  zz[0] = 700;
  int32_t pred = 0;
  EncodeBlockHuffman(*full.s, pred, full.ac[0], zz, full.dc[0]);
  WriteMarker(full.s->out, 0xD9);
  ASSERT_FALSE(full.s->out.failed);
  const std::vector<uint8_t> stream = full.Bytes();
  for (size_t cap = 0; cap <= stream.size() + 2; ++cap) {
    Coder k(cap);
    int32_t p = 0;
    EncodeBlockHuffman(*k.s, p, k.ac[0], zz, k.dc[0]);
    WriteMarker(k.s->out, 0xD9);
    EXPECT_EQ(k.s->out.failed, cap < stream.size()) << cap;
    EXPECT_LE(k.s->out.pos, cap);
    EXPECT_TRUE(k.UntouchedPastCapacity()) << cap;
    const std::vector<uint8_t> got = k.Bytes();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin())) << cap;
  }
}

TEST(BitWriter, WriteBytesStopsAtTheCapacity) {
  Coder k(5);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteBytes(k.s->out, bytes, 3);
  EXPECT_FALSE(k.s->out.failed);
  WriteBytes(k.s->out, bytes, 3);
  EXPECT_TRUE(k.s->out.failed);
  EXPECT_EQ(k.s->out.pos, 5u);
  EXPECT_TRUE(k.UntouchedPastCapacity());
  EXPECT_EQ(WriterResult(k.s->out), kErrOutputFull);
}

}  // namespace
