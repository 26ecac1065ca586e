// Whole streams of tiny pictures, byte for byte: markers, headers, tables and scan data of every
// mode. The scan data of flat pictures is the DC code of category 0 (or one known DC value) and
// EOB, so the same bytes come out at every SIMD level.
#include <gtest/gtest.h>

#include <functional>

#include "still_internal.h"
#include "still_test_support.h"

using namespace stilltest;

namespace {

// Each case pairs a tiny picture with the whole stream the encoder must write for it. The
// constants hold marker segments as hex text, Cat joins them, and FromHex turns the joined text
// into bytes; for the CMP cases Masked also XORs what follows the header. The parameterised test
// takes one row of kCases and one SIMD level, encodes the picture and compares the streams as hex.
// The level is a process-wide override, so the fixture resets it after each test. A last test
// decodes one flat picture with libjpeg.
const char kSoi[] = "FF D8";
const char kEoi[] = "FF D9";
const char kApp0Density0[] = "FF E0 00 10 4A 46 49 46 00 01 02 01 00 00 00 00 00 00";
// The density is 00 60 = 96 dots per inch in both directions, which a bitmap of 3780 pixels per
// metre gives: 3780 x 0.0254 = 96.01.
const char kApp0Density96[] = "FF E0 00 10 4A 46 49 46 00 01 02 01 00 60 00 60 00 00";
// "Vorn Technologies Inc. V1.01" and its 0 byte
const char kCom[] =
    "FF FE 00 1F 56 6F 72 6E 20 54 65 63 68 6E 6F 6C 6F 67 69 65 73 20 49 6E 63 2E 20 56 31 2E"
    "30 31 00";

// Luminance and chrominance base tables in zig-zag order (factor 50).
const char kLum50[] =
    "0A 0A 0A 10 0B 10 19 0F 0F 19 19 12 12 12 19 1B 18 18 18 18 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B"
    "1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B"
    "1B 1B 1B 1B";
const char kChr50[] =
    "0B 10 10 14 0F 14 18 0F 0F 18 1B 18 14 18 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B"
    "1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B 1B"
    "1B 1B 1B 1B";
// Factor 93: the luminance table x 93 / 50.
const char kLum93[] =
    "12 12 12 1D 14 1D 2E 1B 1B 2E 2E 21 21 21 2E 32 2C 2C 2C 2C 32 32 32 32 32 32 32 32 32 32"
    "32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32 32"
    "32 32 32 32";

// T.81 K.3, K.4 (DC) and K.5, K.6 (AC): class/id byte, 16 counts, symbols.
const char kK3[] = "00 00 01 05 01 01 01 01 01 01 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B";
// Three codes of length 2 come first, so category 0 is 00, the same bits as in K.3.
const char kK4[] = "01 00 03 01 01 01 01 01 01 01 01 01 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B";
// Kept apart from its counts because the baseline and the extended AC table both begin with these
// 162 symbols.
const char kK5Values[] =
    "01 02 03 00 04 11 05 12 21 31 41 06 13 51 61 07 22 71 14 32 81 91 A1 08 23 42 B1 C1 15 52"
    "D1 F0 24 33 62 72 82 09 0A 16 17 18 19 1A 25 26 27 28 29 2A 34 35 36 37 38 39 3A 43 44 45"
    "46 47 48 49 4A 53 54 55 56 57 58 59 5A 63 64 65 66 67 68 69 6A 73 74 75 76 77 78 79 7A 83"
    "84 85 86 87 88 89 8A 92 93 94 95 96 97 98 99 9A A2 A3 A4 A5 A6 A7 A8 A9 AA B2 B3 B4 B5 B6"
    "B7 B8 B9 BA C2 C3 C4 C5 C6 C7 C8 C9 CA D2 D3 D4 D5 D6 D7 D8 D9 DA E1 E2 E3 E4 E5 E6 E7 E8"
    "E9 EA F1 F2 F3 F4 F5 F6 F7 F8 F9 FA";
// The counts add up to 162, the last being 7D = 125 codes of length 16. Symbol 00 (EOB) is the
// first code of length 4, 1010, which ends each luminance and grey block in the DCT cases below.
const char kK5Head[] = "10 00 02 01 03 03 02 04 03 05 05 04 04 00 00 01 7D";
// Counts and symbols in one string. EOB is the first code of length 2 here, so a flat chrominance
// block is 00 for the DC and 00 for EOB.
const char kK6[] =
    "11 00 02 01 02 04 04 03 04 07 05 04 04 00 01 02 77"
    "00 01 02 03 11 04 05 21 31 06 12 41 51 07 61 71 13 22 32 81 08 14 42 91 A1 B1 C1 09 23 33"
    "52 F0 15 62 72 D1 0A 16 24 34 E1 25 F1 17 18 19 1A 26 27 28 29 2A 35 36 37 38 39 3A 43 44"
    "45 46 47 48 49 4A 53 54 55 56 57 58 59 5A 63 64 65 66 67 68 69 6A 73 74 75 76 77 78 79 7A"
    "82 83 84 85 86 87 88 89 8A 92 93 94 95 96 97 98 99 9A A2 A3 A4 A5 A6 A7 A8 A9 AA B2 B3 B4"
    "B5 B6 B7 B8 B9 BA C2 C3 C4 C5 C6 C7 C8 C9 CA D2 D3 D4 D5 D6 D7 D8 D9 DA E2 E3 E4 E5 E6 E7"
    "E8 E9 EA F2 F3 F4 F5 F6 F7 F8 F9 FA";
// The encoder's own tables.
const char kExtendedDc[] =
    "00 00 01 05 01 01 01 01 01 01 01 01 01 01 01 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C"
    "0D 0E 0F 10";
// The first ten counts equal those of K.5, so the short codes, EOB = 1010 among them, stay the
// same. The total is 226 = 162 + 64 symbols, with BF = 191 of them at length 16.
const char kExtendedAcHead[] = "10 00 02 01 03 03 02 04 03 05 05 02 03 02 00 00 BF";
// Sizes 11 to 14 for each of the 16 runs, which 12-bit samples can need and K.5 lacks.
const char kExtendedAcMore[] =
    "0B 0C 0D 0E 1B 1C 1D 1E 2B 2C 2D 2E 3B 3C 3D 3E 4B 4C 4D 4E 5B 5C 5D 5E 6B 6C 6D 6E 7B 7C"
    "7D 7E 8B 8C 8D 8E 9B 9C 9D 9E AB AC AD AE BB BC BD BE CB CC CD CE DB DC DD DE EB EC ED EE"
    "FB FC FD FE";
// Nine symbols, categories 0 to 8: differences of 8-bit samples taken modulo 256 need no more.
const char kLossless8[] = "00 00 01 05 01 01 01 00 00 00 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08";
const char kLossless12[] =
    "00 00 01 05 01 01 01 01 01 01 01 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C";

// The space after each part keeps neighbouring parts apart. String literals that are split over
// lines join without one ("2E" and "30" become "2E30"), so FromHex has to read digit pairs with or
// without a space.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += p + " ";
  return s;
}

// Segment lengths count their own two bytes: 00 84 = 132 = 2 + 2 x (1 + 64), the 1 being the table
// id byte.
const std::string kDqtColour50 = Cat({"FF DB 00 84 00", kLum50, "01", kChr50});
const std::string kDqtGrey50 = Cat({"FF DB 00 43 00", kLum50});
// 01 A2 = 418 = 2 + 29 + 29 + 179 + 179: two DC tables of 17 + 12 bytes and two AC tables of 17 +
// 162. Adding or dropping a symbol means changing this length too.
const std::string kDhtColour = Cat({"FF C4 01 A2", kK3, kK4, kK5Head, kK5Values, kK6});
const std::string kDhtGrey = Cat({"FF C4 00 D2", kK3, kK5Head, kK5Values});
// 01 17 = 279 = 2 + 34 + 17 + 226.
const std::string kDhtExtended =
    Cat({"FF C4 01 17", kExtendedDc, kExtendedAcHead, kK5Values, kExtendedAcMore});
const std::string kJfif0 = Cat({kSoi, kApp0Density0, kCom});
// Component 1 uses DC and AC table 0, components 2 and 3 use table 1 (11), so the chrominance
// blocks get the K.4 and K.6 codes.
const std::string kSosColour = "FF DA 00 0C 03 01 00 02 11 03 11 00 3F 00";
const std::string kSosGrey = "FF DA 00 08 01 01 00 00 3F 00";
// In a lossless scan the byte 01 after the component list selects predictor 1, the pixel to the
// left.
const std::string kSosLosslessGrey = "FF DA 00 08 01 01 00 01 00 00";

// XOR with one byte is its own inverse, so the same call would also unmask. Only the part after
// the CMP header goes through it.
std::vector<uint8_t> Masked(const std::string& hex) {
  std::vector<uint8_t> b = FromHex(hex);
  for (auto& x : b) x ^= zrstill::kCmpMaskByte;
  return b;
}

// One row of the golden table. Picture and expected bytes are functions, so they are built when a
// test runs, after the string constants they use have been initialised. The name becomes part of
// the test name and has to be unique.
struct GoldenCase {
  const char* name;
  std::function<Bitmap()> picture;
  LONG quality;
  LONG type;
  std::function<std::vector<uint8_t>()> expected;
};

// Takes the bitmap by value and returns the changed copy. Cases that skip this call expect density
// 0 in the stream.
Bitmap WithDensity(Bitmap b, LONG x, LONG y) {
  b.header.biXPelsPerMeter = x;
  b.header.biYPelsPerMeter = y;
  return b;
}

// The samples are listed row by row from the top, w x h of them; the bottom-up flag of ToGrey
// concerns only the layout in memory.
Grey GreyOf(int w, int h, int bits, std::vector<int> px) { return Grey{w, h, bits, std::move(px)}; }

const GoldenCase kCases[] = {
    {"jpeg444_bgr_mid",
     [] { return WithDensity(ToBgr(MakeFlat(8, 8, 128, 128, 128), 24, true), 3780, 3780); }, 50,
     zrstill::kTypeJpeg444,
     [] {
       // Y is 00 1010, Cb and Cr are 00 00 each: 00101000 000000, padded with two 1 bits to 28 03.
       return FromHex(Cat({kSoi, kApp0Density96, kCom, kDqtColour50, kDhtColour,
                           "FF C0 00 11 08 00 08 00 08 03 01 11 00 02 11 01 03 11 01", kSosColour,
                           "28 03", kEoi}));
     }},
    {"jpeg422_bgrx_mid", [] { return ToBgr(MakeFlat(16, 8, 128, 128, 128), 32, true); }, 50,
     zrstill::kTypeJpeg422,
     [] {
       // Sampling 21 puts two Y blocks into the MCU: 001010 twice, eight 0 bits for the
       // chrominance, then four padding bits give 28 A0 0F.
       return FromHex(Cat({kJfif0, kDqtColour50, kDhtColour,
                           "FF C0 00 11 08 00 08 00 10 03 01 21 00 02 11 01 03 11 01", kSosColour,
                           "28 A0 0F", kEoi}));
     }},
    {"jpeg420_bgr_topdown_mid", [] { return ToBgr(MakeFlat(16, 16, 128, 128, 128), 24, false); },
     50, zrstill::kTypeJpeg411,
     [] {
       // The type named 411 codes 2 x 2 sampling (22), so four Y blocks precede Cb and Cr. The 4 x
       // 6 + 8 = 32 bits fill whole bytes and need no padding.
       return FromHex(Cat({kJfif0, kDqtColour50, kDhtColour,
                           "FF C0 00 11 08 00 10 00 10 03 01 22 00 02 11 01 03 11 01", kSosColour,
                           "28 A2 8A 00", kEoi}));
     }},
    // DC = 2 x 16256 quantised by 102 / 32768 gives 101: category 7, then EOB.
    {"grey8_white", [] { return ToGrey(GreyOf(8, 8, 8, std::vector<int>(64, 255)), false, true); },
     50, zrstill::kTypeJpeg444,
     [] {
       // Category 7 is 11110, 101 is 1100101 and EOB is 1010: 11110110 01011010 = F6 5A.
       return FromHex(Cat({kJfif0, kDqtGrey50, kDhtGrey, "FF C0 00 0B 08 00 08 00 08 01 01 11 00",
                           kSosGrey, "F6 5A", kEoi}));
     }},
    // 12-bit: DC = 2 x 16376 quantised with shift 11 gives 1631 (category 11); FF is stuffed.
    {"grey12_white_zgry",
     [] { return ToGrey(GreyOf(8, 8, 12, std::vector<int>(64, 4095)), true, false); }, 50,
     zrstill::kTypeJpeg411,
     [] {
       // Category 11 is 111111110, 1631 is 11001011111, then 1010. The first eight bits form FF,
       // hence the 00 after it. The frame marker is C1 with precision 0C because baseline C0
       // allows only 8 bits.
       return FromHex(Cat({kJfif0, kDqtGrey50, kDhtExtended,
                           "FF C1 00 0B 0C 00 08 00 08 01 01 11 00", kSosGrey, "FF 00 65 FA", kEoi}));
     }},
    {"lossless8_2x2", [] { return ToGrey(GreyOf(2, 2, 8, {130, 127, 129, 131}), false, true); }, 0,
     zrstill::kTypeJpeg444,
     [] {
       // The first pixel is predicted as 128, the first of row two from the pixel above:
       // differences 2, -3, -1, 2. Their codes 01110 01100 0100 01110 and five padding bits give
       // 73 11 DF.
       return FromHex(Cat({kJfif0, "FF C4 00 1C", kLossless8,
                           "FF C3 00 0B 08 00 02 00 02 01 01 11 00", kSosLosslessGrey, "73 11 DF",
                           kEoi}));
     }},
    // Differences of -32768: category 16, no further bits.
    {"lossless16_2x1", [] { return ToGrey(GreyOf(2, 1, 16, {0, 32768}), false, true); }, 0,
     zrstill::kTypeJpeg422,
     [] {
       // 0 - 32768 is -32768, and 32768 - 0 is the same value modulo 65536. Each becomes thirteen
       // 1 bits and a 0; four padding bits complete the last byte.
       return FromHex(Cat({kJfif0, "FF C4 00 24", kExtendedDc,
                           "FF C3 00 0B 10 00 01 00 02 01 01 11 00", kSosLosslessGrey,
                           "FF 00 FB FF 00 EF", kEoi}));
     }},
    // One pixel wide: the second row is predicted from the pixel above.
    {"lossless12_1x2_zgry", [] { return ToGrey(GreyOf(1, 2, 12, {4095, 0}), true, false); }, 0,
     zrstill::kTypeJpeg411,
     [] {
       // 4095 - 2048 = 2047 is category 11 with eleven 1 bits; 0 - 4095 is category 12 with twelve
       // 0 bits. Six padding bits make the last byte 3F.
       return FromHex(Cat({kJfif0, "FF C4 00 20", kLossless12,
                           "FF C3 00 0B 0C 00 02 00 01 01 01 11 00", kSosLosslessGrey,
                           "FF 00 7F FF 00 F8 00 3F", kEoi}));
     }},
    // R, G, B as they are, one shared table; the padding byte FF is stuffed.
    {"lossless_rgb_bgrx_1x1",
     [] {
       Rgb p = MakeFlat(1, 1, 0xF0, 0x80, 0x10);
       return ToBgr(p, 32, true);
     },
     0, zrstill::kTypeJpeg444,
     [] {
       // Each component starts from 128: 112, 0 and -112 give 11110 1110000, 00 and 11110 0001111.
       // The last two bits are 1s, so six padding bits complete an FF.
       return FromHex(Cat({kJfif0, "FF C4 00 1C", kLossless8,
                           "FF C3 00 11 08 00 01 00 01 03 01 11 00 02 11 00 03 11 00",
                           "FF DA 00 0C 03 01 00 02 00 03 00 01 00 00", "F7 03 C3 FF 00", kEoi}));
     }},
    {"cmp_pq1_bgr_mid",
     [] { return WithDensity(ToBgr(MakeFlat(8, 8, 128, 128, 128), 24, true), 3780, 3780); },
     zrmmStillQuality_PQ1, zrstill::kTypeCmp,
     [] {
       // The header stays unmasked; its multi-byte numbers have the low byte first, unlike those
       // in the JPEG segments.
       std::vector<uint8_t> out = FromHex(
           "56 6F 72 6E 00 00 20 60 00 60 00 00 00 00 00 00 08 00 08 00 18 20 05 00"
           "08 00 00 00 00 00 00 00 00 00 2E 00 00 00 00 00 00 00 00 00 00 00");
       // At factor 5 each table entry comes out as 1 or 2 and is raised to at least 2, so both
       // tables consist of 2s.
       std::string twos;
       for (int i = 0; i < 64; ++i) twos += "02 ";
       // The masked part starts at the Huffman tables, which come before the quantisation tables
       // here, without SOI, APP0 or COM.
       const std::vector<uint8_t> body = Masked(Cat(
           {kDhtColour, "FF DB 00 84 00", twos, "01", twos,
            "FF C0 00 11 08 00 08 00 08 03 01 11 00 02 11 01 03 11 01", kSosColour, "28 03", kEoi}));
       out.insert(out.end(), body.begin(), body.end());
       return out;
     }},
    // Field mode: rows 0, 2, 4, 6, 8 are coded; the header keeps the full height of 10.
    {"cmp_mc_grey_field",
     [] { return ToGrey(GreyOf(8, 10, 8, std::vector<int>(80, 128)), false, true); },
     zrmmStillQuality_MC, zrstill::kTypeCmp,
     [] {
       std::vector<uint8_t> out = FromHex(
           "56 6F 72 6E 00 00 E0 00 00 00 00 00 00 00 00 00 08 00 0A 00 08 20 5D 00"
           "08 00 00 00 00 00 00 00 00 00 2E 00 00 00 00 00 00 00 00 00 00 00");
       // The frame header says 00 05 rows, against 0A 00 in the CMP header. Five rows still make
       // one block: 00 1010 and two padding bits are 2B.
       const std::vector<uint8_t> body =
           Masked(Cat({kDhtGrey, "FF DB 00 43 00", kLum93, "FF C0 00 0B 08 00 05 00 08 01 01 11 00",
                       kSosGrey, "2B", kEoi}));
       out.insert(out.end(), body.begin(), body.end());
       return out;
     }},
};

class Golden : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  // GoogleTest runs this even when ASSERT_EQ leaves the test early, so a forced level cannot leak
  // into later tests.
  void TearDown() override { zrstill::OverrideSimdLevel(-1); }
};

// A failed encode stops the test before the comparison; comparing hex text makes a mismatch
// readable.
TEST_P(Golden, StreamMatchesByteForByte) {
  const GoldenCase& c = kCases[std::get<0>(GetParam())];
  zrstill::OverrideSimdLevel(std::get<1>(GetParam()));
  const Encoded e = Encode(c.picture(), c.quality, c.type);
  ASSERT_EQ(e.result, zrstill::kOk) << c.name;
  const std::vector<uint8_t> expected = c.expected();
  EXPECT_EQ(ToHex(e.bytes), ToHex(expected)) << c.name;
}

// The range follows the size of kCases, so a new row is picked up at all three levels without a
// change here.
INSTANTIATE_TEST_SUITE_P(EveryMode, Golden,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCases))),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names.
                           return std::string(kCases[std::get<0>(info.param)].name) + "_simd" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The stream decodes: the golden flat pictures come back flat.
TEST(Golden, FlatPicturesDecodeToTheirValue) {
  // Samples of 128 become 0 after the level shift, so no quantisation error arises and the decoded
  // value can be checked exactly.
  const Encoded e = Encode(ToBgr(MakeFlat(16, 16, 128, 128, 128), 24, true), 50,
                           zrstill::kTypeJpeg411);
  ASSERT_EQ(e.result, zrstill::kOk);
  Rgb d;
  std::string err;
  ASSERT_TRUE(LibjpegDecode(e.bytes, &d, nullptr, &err)) << err;
  for (uint8_t v : d.px) EXPECT_EQ(v, 128);
}

}  // namespace
