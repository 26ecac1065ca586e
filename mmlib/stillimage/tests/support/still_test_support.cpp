/*
 * Makes synthetic pictures, packs them into the bitmap layouts the encoder accepts, runs the
 * encoder and measures how close the decoded result is to the source. Encode surrounds the call
 * with a check for writes past the buffer. Its streams can be read back by libjpeg or by
 * DecodeStream, a strict floating-point decoder that also handles lossless frames and rejects
 * streams of an unexpected structure. ReferenceYcc computes the ideal planes from the source
 * picture, and the PSNR functions compare planes or pixels. The makers are deterministic, so equal
 * arguments give equal pictures.
 */
#include "still_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csetjmp>
#include <cstring>

// The platform's INT32 is the 32-bit int; keep libjpeg from declaring its own.
#define XMD_H
#include <jpeglib.h>

namespace stilltest {

namespace {

// Xorshift generator that advances the caller's state. Zero would map to zero for ever, so the
// callers replace a zero seed by 1.
uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Rounds first and clamps before narrowing: 255.6 becomes 256 and then 255, where a bare cast to a
// byte would wrap to 0.
uint8_t Clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Rgb MakeGradient(int width, int height) {
  Rgb p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.at(x, y);
      // Red rises from left to right, green downwards and blue along the diagonal. Multiplying
      // before dividing keeps the steps: x = 2 in a width of 5 gives 510 / 4 = 127. A side of one
      // pixel would divide by zero and gets 128 instead.
      q[0] = uint8_t(width > 1 ? x * 255 / (width - 1) : 128);
      q[1] = uint8_t(height > 1 ? y * 255 / (height - 1) : 128);
      q[2] = uint8_t((width + height > 2) ? (x + y) * 255 / (width + height - 2) : 128);
    }
  }
  return p;
}

Rgb MakeEdges(int width, int height) {
  Rgb p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.at(x, y);
      if (y < height / 2) {
        // vertical colour bars, 5 pixels wide
        static const uint8_t bars[6][3] = {{255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                           {0, 0, 255},     {255, 255, 0}, {0, 0, 0}};
        // The bars repeat every 30 pixels. As 5 does not divide 8, the colour edges fall at
        // different positions inside the 8x8 blocks.
        const uint8_t* c = bars[(x / 5) % 6];
        q[0] = c[0];
        q[1] = c[1];
        q[2] = c[2];
      } else {
        // Checkerboard of 3x3 squares: x = 4, y = 32 gives 1 + 10 = 11, which is odd, so 230. A
        // picture one row high has height / 2 = 0 and consists of this part alone.
        const uint8_t v = ((x / 3 + y / 3) & 1) ? 230 : 20;
        q[0] = q[1] = q[2] = v;
      }
    }
  }
  return p;
}

Rgb MakeNoise(int width, int height, uint32_t seed) {
  Rgb p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  uint32_t s = seed ? seed : 1;
  // Takes the top byte of each 32-bit state.
  for (auto& b : p.px) b = uint8_t(NextRandom(s) >> 24);
  return p;
}

Rgb MakeFlat(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  Rgb p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (size_t i = 0; i < p.px.size(); i += 3) {
    p.px[i] = r;
    p.px[i + 1] = g;
    p.px[i + 2] = b;
  }
  return p;
}

Grey MakeGreyGradient(int width, int height, int bits) {
  Grey g{width, height, bits, std::vector<int>(size_t(width) * height)};
  const int peak = (1 << bits) - 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // 64-bit arithmetic is needed: with 16-bit samples x * peak passes the int range from x =
      // 32769 on.
      const int64_t num = int64_t(x) * (width > 1 ? 1 : 0) * peak / std::max(1, width - 1);
      // The horizontal ramp counts three times as much as the vertical one. With 12 bits the top
      // right corner is 4095 * 3 / 4 = 3071, and the bottom right corner reaches the full 4095.
      const int64_t v = (num * 3 + int64_t(y) * peak / std::max(1, height - 1)) / 4;
      g.px[size_t(y) * width + x] = int(v);
    }
  }
  return g;
}

Grey MakeGreyNoise(int width, int height, int bits, uint32_t seed) {
  Grey g{width, height, bits, std::vector<int>(size_t(width) * height)};
  uint32_t s = seed ? seed : 1;
  // Keeping the top bits gives values from 0 to 2^bits - 1. bits must be at least 1, as shifting a
  // 32-bit value by 32 is undefined.
  for (auto& v : g.px) v = int(NextRandom(s) >> (32 - bits));
  return g;
}

// Bytes per row, rounded up to a multiple of four as DIB rows require. 45 pixels of 24 bits are
// 1080 bits: (1080 + 31) / 32 = 34 words, or 136 bytes, one more than the pixels fill.
size_t Stride(int width, int bitCount) { return size_t((int64_t(bitCount) * width + 31) / 32 * 4); }

Bitmap ToBgr(const Rgb& rgb, int bitCount, bool bottomUp) {
  Bitmap b;
  b.header.biSize = sizeof(BITMAPINFOHEADER);
  b.header.biWidth = rgb.width;
  // In a BI_RGB header a positive height means that the bottom row comes first in memory, a
  // negative one that the top row does.
  b.header.biHeight = bottomUp ? rgb.height : -rgb.height;
  b.header.biPlanes = 1;
  b.header.biBitCount = WORD(bitCount);
  b.header.biCompression = BI_RGB;
  const size_t stride = Stride(rgb.width, bitCount);
  // The row padding keeps a non-zero filler, so an encoder that took padding for pixels would give
  // a visibly different picture.
  b.data.assign(stride * rgb.height, 0x5A);
  const int bpp = bitCount / 8;
  for (int y = 0; y < rgb.height; ++y) {
    uint8_t* row = &b.data[stride * size_t(bottomUp ? rgb.height - 1 - y : y)];
    for (int x = 0; x < rgb.width; ++x) {
      const uint8_t* p = rgb.at(x, y);
      row[x * bpp] = p[2];
      row[x * bpp + 1] = p[1];
      row[x * bpp + 2] = p[0];
      // The fourth byte varies from pixel to pixel, so using it by mistake would alter the output.
      if (bpp == 4) row[x * bpp + 3] = uint8_t(x * 37 + y);  // ignored byte
    }
  }
  return b;
}

Bitmap ToGrey(const Grey& grey, bool zgry, bool bottomUp) {
  Bitmap b;
  b.header.biSize = sizeof(BITMAPINFOHEADER);
  b.header.biWidth = grey.width;
  // BI_RGB: positive = bottom-up; 'ZGRY': positive = top-down.
  b.header.biHeight = (bottomUp != zgry) ? grey.height : -grey.height;
  b.header.biPlanes = 1;
  b.header.biBitCount = WORD(grey.bits);
  b.header.biCompression = zgry ? zrstill::kFourccGrey : BI_RGB;
  const size_t stride = Stride(grey.width, grey.bits);
  b.data.assign(stride * grey.height, 0xA5);
  for (int y = 0; y < grey.height; ++y) {
    // The order of the rows in memory depends on bottomUp alone; zgry changes just the sign that
    // announces it in the header.
    uint8_t* row = &b.data[stride * size_t(bottomUp ? grey.height - 1 - y : y)];
    for (int x = 0; x < grey.width; ++x) {
      const int v = grey.at(x, y);
      if (grey.bits == 8) {
        row[x] = uint8_t(v);
      } else if (grey.bits == 16) {
        // 16-bit samples are stored low byte first.
        row[2 * x] = uint8_t(v & 0xFF);
        row[2 * x + 1] = uint8_t(v >> 8);
      } else {
        // Two 12-bit samples share three bytes. 0xABC followed by 0x123 is stored as BC 3A 12: the
        // middle byte holds the top four bits of the first sample below the low four bits of the
        // second.
        uint8_t* q = row + 3 * (x / 2);
        if ((x & 1) == 0) {
          q[0] = uint8_t(v & 0xFF);
          // Each half of the shared byte is merged in without touching the other. After an odd
          // last pixel the upper half therefore keeps the filler.
          q[1] = uint8_t((q[1] & 0xF0) | (v >> 8));
        } else {
          q[1] = uint8_t((q[1] & 0x0F) | ((v & 0x0F) << 4));
          q[2] = uint8_t(v >> 4);
        }
      }
    }
  }
  return b;
}

// The Rgb structure carries Y, U and V in its three channels here. A fourcc other than YUY2 gets
// the byte order U Y V Y.
Bitmap ToPackedYuv(const Rgb& yuv, uint32_t fourcc, bool bottomUp) {
  Bitmap b;
  b.header.biSize = sizeof(BITMAPINFOHEADER);
  b.header.biWidth = yuv.width;
  // The sign works the other way round from BI_RGB: a positive height means top row first.
  b.header.biHeight = bottomUp ? -yuv.height : yuv.height;
  b.header.biPlanes = 1;
  b.header.biBitCount = 16;
  b.header.biCompression = fourcc;
  const size_t stride = Stride(yuv.width, 16);
  b.data.assign(stride * yuv.height, 0x33);
  const bool yuy2 = fourcc == zrstill::kFourccYuy2;
  for (int y = 0; y < yuv.height; ++y) {
    uint8_t* row = &b.data[stride * size_t(bottomUp ? yuv.height - 1 - y : y)];
    // Each pair takes its chrominance from the left pixel; that of the right one is dropped. With
    // an odd width the last pair still fits, because the stride is rounded up to four bytes.
    for (int x = 0; x < yuv.width; x += 2) {
      uint8_t* q = row + 2 * x;
      // an odd last pixel has its pair to itself; the second luminance byte is padding
      const uint8_t y0 = yuv.at(x, y)[0], y1 = x + 1 < yuv.width ? yuv.at(x + 1, y)[0] : 0x33;
      const uint8_t u = yuv.at(x, y)[1], v = yuv.at(x, y)[2];
      if (yuy2) {
        q[0] = y0, q[1] = u, q[2] = y1, q[3] = v;
      } else {
        q[0] = u, q[1] = y0, q[2] = v, q[3] = y1;
      }
    }
  }
  return b;
}

// A capacity of 0 asks for a default of 8 bytes per pixel plus 4096. On success bytes holds
// exactly the stream, on failure the whole buffer up to the capacity, so a test can see what was
// written.
Encoded Encode(const Bitmap& bmp, LONG quality, LONG type, size_t capacity) {
  if (capacity == 0) {
    // Widened before negating, since the most negative 32-bit height has no positive counterpart
    // in 32 bits.
    const int64_t h = bmp.header.biHeight < 0 ? -int64_t(bmp.header.biHeight) : bmp.header.biHeight;
    capacity = size_t(bmp.header.biWidth) * size_t(h) * 8 + 4096;
  }
  std::vector<uint8_t> out(capacity + 16, 0xEE);
  Encoded e;
  // Goes in as the capacity and, on success, comes back as the length of the stream.
  e.size = DWORD(capacity);
  e.result = CompressStillImage(bmp.data.data(), &bmp.header, out.data(), &e.size, quality, 0, type,
                                nullptr, 0);
  // Nothing beyond the capacity may be touched.
  for (size_t i = capacity; i < out.size(); ++i) {
    if (out[i] != 0xEE) {
      // Marks a write into the 16 guard bytes. It replaces the encoder's own result, so even a
      // reported success fails the test, and bytes stays empty.
      e.result = -1000;
      return e;
    }
  }
  if (e.result == zrstill::kOk) out.resize(e.size);
  else out.resize(capacity);
  e.bytes = std::move(out);
  return e;
}

// ---- libjpeg ----
namespace {

// pub has to stay the first member: libjpeg hands back a pointer to it, which OnError casts to the
// whole structure.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // The error_exit hook must not return to libjpeg, and the default one ends the process. The jump
  // lands in the setjmp branch of the decode function that installed it.
  longjmp(err->jump, 1);
}

}  // namespace

// Decodes to RGB for three components and to grey otherwise, and fills whichever of the two
// targets fits. If that target is null the result is false, even though the stream itself decoded.
bool LibjpegDecode(const std::vector<uint8_t>& jpeg, Rgb* rgb, Grey* grey, std::string* error) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  // The error manager must be in place before jpeg_create_decompress, which may already report an
  // error through it.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    if (error) *error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from this memory, so the vector has to outlive the decoding.
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool colour = cinfo.num_components == 3;
  cinfo.out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  const int w = int(cinfo.output_width), h = int(cinfo.output_height);
  const int n = cinfo.output_components;
  std::vector<uint8_t> pixels(size_t(w) * h * n);
  // jpeg_read_scanlines moves output_scanline on, which both ends the loop and selects the next
  // row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &pixels[size_t(cinfo.output_scanline) * w * n];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (colour && rgb) {
    rgb->width = w;
    rgb->height = h;
    rgb->px = std::move(pixels);
  } else if (!colour && grey) {
    grey->width = w;
    grey->height = h;
    grey->bits = 8;
    grey->px.assign(pixels.begin(), pixels.end());
  } else {
    if (error) *error = "unexpected component count";
    return false;
  }
  return true;
}

bool LibjpegDecodeYcc(const std::vector<uint8_t>& jpeg, std::vector<std::vector<int>>* planes,
                      std::string* error) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    if (error) *error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.num_components != 3) {
    // This return does not pass through the error branch, so the decompressor has to be released
    // here.
    jpeg_destroy_decompress(&cinfo);
    if (error) *error = "not a colour stream";
    return false;
  }
  cinfo.out_color_space = JCS_YCbCr;
  // Plain repetition of the chrominance samples instead of smoothing, so that the planes can be
  // compared with ReferenceYcc, which gives one mean to a whole group of pixels.
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  const int w = int(cinfo.output_width), h = int(cinfo.output_height);
  std::vector<uint8_t> pixels(size_t(w) * h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &pixels[size_t(cinfo.output_scanline) * w * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  planes->assign(3, std::vector<int>(size_t(w) * h));
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    for (int c = 0; c < 3; ++c) (*planes)[size_t(c)][i] = pixels[3 * i + size_t(c)];
  }
  return true;
}

// Full-range YCbCr in double precision, without rounding. Luminance is kept as it is; each
// chrominance value is replaced by the mean of its h x v group, so the planes keep the picture's
// size.
std::vector<std::vector<double>> ReferenceYcc(const Rgb& rgb, int h, int v) {
  const int w = rgb.width, ht = rgb.height;
  std::vector<std::vector<double>> full(3, std::vector<double>(size_t(w) * ht));
  for (int y = 0; y < ht; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgb.at(x, y);
      const size_t i = size_t(y) * w + x;
      full[0][i] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      full[1][i] = -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2] + 128;
      full[2][i] = 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2] + 128;
    }
  }
  std::vector<std::vector<double>> out = full;
  for (int c = 1; c < 3; ++c) {
    for (int y = 0; y < ht; ++y) {
      for (int x = 0; x < w; ++x) {
        // Integer division finds the corner of the group: with h = 2, x = 5 gives 4.
        const int x0 = x / h * h, y0 = y / v * v;
        double sum = 0;
        for (int dy = 0; dy < v; ++dy) {
          for (int dx = 0; dx < h; ++dx) {
            // Groups over the edge repeat the last column or row. With a width of 45 and h = 2,
            // the group at 44 counts column 44 twice, so the divisor stays h * v.
            const int sx = std::min(x0 + dx, w - 1), sy = std::min(y0 + dy, ht - 1);
            sum += full[size_t(c)][size_t(sy) * w + sx];
          }
        }
        out[size_t(c)][size_t(y) * w + x] = sum / (h * v);
      }
    }
  }
  return out;
}

// The error is summed over the planes before the logarithm, so this is no average of per-plane
// figures. A mean square error of 1 gives about 48.1 dB. Differing sizes give -1, and identical
// planes give 99 in place of infinity.
double PlanePsnr(const std::vector<std::vector<double>>& ref, const std::vector<std::vector<int>>& got) {
  if (ref.size() != got.size()) return -1;
  double se = 0;
  size_t n = 0;
  for (size_t c = 0; c < ref.size(); ++c) {
    if (ref[c].size() != got[c].size()) return -1;
    for (size_t i = 0; i < ref[c].size(); ++i) {
      const double d = ref[c][i] - got[c][i];
      se += d * d;
    }
    n += ref[c].size();
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

// ---- our decoder ----
namespace {

// Maps the position in the stream to row * 8 + column: entry 2 is 8, so the third coefficient
// belongs to row 1, column 0.
const int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Canonical Huffman table, indexed by code length from 1 to 16. For each length it holds the first
// code, the last code (-1 if there is none) and the index in values of the first code's symbol.
// The arrays are filled when a DHT segment is read, so present has to be checked before decoding.
struct Huffman {
  bool present = false;
  int maxcode[18];
  int valptr[17];
  int mincode[17];
  std::vector<uint8_t> values;
};

// The id, the sampling factors h and v and the quantiser index tq come from the frame header; the
// DC and AC table indices td and ta are set later by the scan header.
struct Component {
  int id, h, v, tq, td, ta;
};

// Reads the scan's bits from the highest bit of each byte down. At the end of the data or at a
// marker it stops advancing, sets overrun and supplies ones, so callers can finish a step and
// check the flag afterwards.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t n, size_t pos) : p_(p), n_(n), pos_(pos) {}
  int Bit() {
    if (count_ == 0) {
      if (pos_ >= n_) {
        overrun_ = true;
        return 1;
      }
      uint8_t b = p_[pos_];
      if (b == 0xFF) {
        if (pos_ + 1 < n_ && p_[pos_ + 1] == 0x00) {
          // FF 00 stands for a data byte FF; the stuffed zero is skipped with it. FF followed by
          // another value is a marker and stays unread.
          pos_ += 2;
        } else {
          overrun_ = true;  // a marker inside the data
          return 1;
        }
      } else {
        ++pos_;
      }
      byte_ = b;
      count_ = 8;
    }
    --count_;
    return (byte_ >> count_) & 1;
  }
  int Bits(int n) {
    int v = 0;
    // For n = 0 nothing is read and the result is 0, as needed for a zero difference.
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // The padding bits of the last byte must be 1s.
  bool PaddingOnes() const { return count_ == 0 || (byte_ & ((1 << count_) - 1)) == (1 << count_) - 1; }
  // Bit steps past a byte as soon as it loads it, so after the last code this is the index of the
  // following marker.
  size_t pos() const { return pos_; }
  bool overrun() const { return overrun_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_;
  int byte_ = 0;
  int count_ = 0;
  bool overrun_ = false;
};

// Lengthens the code bit by bit until it lies within the range of its length. Take codes 00, 01
// and 100: for the input 100, 1 has no range, 10 exceeds the last 2-bit code 01, and 100 matches,
// giving values[2 + 4 - 4]. Returns -1 if 16 bits match nothing.
int Decode(BitReader& br, const Huffman& h) {
  int code = 0;
  for (int len = 1; len <= 16; ++len) {
    code = (code << 1) | br.Bit();
    if (h.maxcode[len] >= 0 && code <= h.maxcode[len]) {
      return h.values[size_t(h.valptr[len] + code - h.mincode[len])];
    }
  }
  return -1;
}

// C(u) / 2 x cos((2x + 1) u pi / 16)
double Basis(int u, int x) {
  // Computed once, on the first call, because the inverse transform asks for these values in its
  // innermost loops.
  static const auto table = [] {
    std::vector<double> t(64);
    for (int k = 0; k < 8; ++k) {
      for (int i = 0; i < 8; ++i) {
        t[size_t(k * 8 + i)] = (k ? 1.0 : std::sqrt(0.5)) / 2 * std::cos((2 * i + 1) * k * M_PI / 16);
      }
    }
    return t;
  }();
  return table[size_t(u * 8 + x)];
}

// Turns t raw bits into a signed difference. Values with a leading 0 are the negative half: for t
// = 3, 5 stays 5, while 2 becomes 2 - 8 + 1 = -5. t = 0 is handled first, as t - 1 would be an
// invalid shift.
int Extend(int v, int t) { return (t == 0) ? 0 : (v < (1 << (t - 1)) ? v - (1 << t) + 1 : v); }

}  // namespace

// Walks through the marker segments, collecting tables and the frame description, and decodes the
// samples when the scan header arrives. On false, out may already be partly filled and error, if
// given, holds the reason.
bool DecodeStream(const uint8_t* data, size_t size, Decoded* out, std::string* error) {
  auto fail = [error](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  int quant[4][64] = {};
  Huffman dcTables[4], acTables[4];
  std::vector<Component> comps;
  size_t pos = 0;
  bool sawFrame = false, sawScan = false;
  // The start marker is skipped if present but not demanded, so a stream that begins directly with
  // a segment is parsed too.
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) pos = 2;
  // A segment needs four bytes for its marker and length. The two-byte end marker at the very end
  // therefore leaves the loop here and is checked after it.
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return fail("marker expected");
    const int marker = data[pos + 1];
    if (marker == 0xD9) break;
    // The length counts its own two bytes but not the marker: 00 43 means 67, that is 65 bytes of
    // content.
    const size_t len = size_t(data[pos + 2] << 8 | data[pos + 3]);
    if (len < 2 || pos + 2 + len > size) return fail("bad segment length");
    const uint8_t* seg = data + pos + 4;
    const size_t segLen = len - 2;
    if (marker == 0xDB) {
      size_t i = 0;
      // One segment may hold several tables of 1 + 64 bytes. Only 8-bit entries are accepted, and
      // they stay in zigzag order.
      while (i < segLen) {
        const int pq = seg[i] >> 4, tq = seg[i] & 15;
        if (pq != 0 || tq > 3 || i + 65 > segLen) return fail("bad DQT");
        for (int k = 0; k < 64; ++k) quant[tq][k] = seg[i + 1 + k];
        i += 65;
      }
    } else if (marker == 0xC4) {
      size_t i = 0;
      while (i < segLen) {
        const int tc = seg[i] >> 4, th = seg[i] & 15;
        if (tc > 1 || th > 3 || i + 17 > segLen) return fail("bad DHT");
        Huffman& h = tc == 0 ? dcTables[th] : acTables[th];
        // A repeated definition replaces the old table completely.
        h = Huffman();
        h.present = true;
        int total = 0;
        for (int k = 0; k < 16; ++k) total += seg[i + 1 + k];
        // The sum of the 16 counts is checked before that many symbols are copied.
        if (i + 17 + size_t(total) > segLen || total > 256) return fail("bad DHT counts");
        h.values.assign(seg + i + 17, seg + i + 17 + total);
        int code = 0, k = 0;
        // Codes of one length are consecutive, and the next length starts at the following code
        // with a zero appended. Counts 0, 2, 1 give the 2-bit codes 0 and 1 and then the 3-bit
        // code 4.
        for (int len = 1; len <= 16; ++len) {
          const int n = seg[i + len];
          h.valptr[len] = k;
          h.mincode[len] = code;
          code += n;
          k += n;
          h.maxcode[len] = n ? code - 1 : -1;
          code <<= 1;
        }
        h.maxcode[17] = 0x7FFFFFFF;
        i += 17 + size_t(total);
      }
    } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC3) {
      out->frameMarker = marker;
      // C3 is a lossless frame; C0 and C1 are sequential DCT frames.
      out->lossless = marker == 0xC3;
      out->precision = seg[0];
      // Sizes are stored high byte first: 00 25 is 37.
      out->height = seg[1] << 8 | seg[2];
      out->width = seg[3] << 8 | seg[4];
      const int nf = seg[5];
      comps.clear();
      for (int c = 0; c < nf; ++c) {
        comps.push_back(Component{seg[6 + 3 * c], seg[7 + 3 * c] >> 4, seg[7 + 3 * c] & 15,
                                  seg[8 + 3 * c], 0, 0});
      }
      sawFrame = true;
    } else if (marker == 0xDA) {
      if (!sawFrame) return fail("scan before frame");
      const int ns = seg[0];
      // One interleaved scan with all components in frame order is the only arrangement accepted.
      if (ns != int(comps.size())) return fail("scan must hold every component");
      for (int c = 0; c < ns; ++c) {
        if (seg[1 + 2 * c] != comps[size_t(c)].id) return fail("component order");
        comps[size_t(c)].td = seg[2 + 2 * c] >> 4;
        comps[size_t(c)].ta = seg[2 + 2 * c] & 15;
      }
      const int ss = seg[1 + 2 * ns], se = seg[2 + 2 * ns], ahal = seg[3 + 2 * ns];
      // The reader may run to the end of the whole stream, since the length of the coded data is
      // written nowhere; it finds the end by meeting a marker.
      BitReader br(data, size, pos + 2 + len);
      const int w = out->width, h = out->height, p = out->precision;
      out->planes.assign(comps.size(), std::vector<int>(size_t(w) * h));
      if (out->lossless) {
        if (ss != 1 || se != 0 || ahal != 0) return fail("lossless scan parameters");
        for (const auto& c : comps) {
          if (!dcTables[c.td].present) return fail("missing table");
        }
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            for (size_t c = 0; c < comps.size(); ++c) {
              const int t = Decode(br, dcTables[comps[c].td]);
              if (t < 0 || t > 16) return fail("bad lossless code");
              // Category 16 has no extra bits and stands for 32768; the other categories are
              // followed by t bits.
              const int diff = t == 16 ? 32768 : Extend(br.Bits(t), t);
              std::vector<int>& pl = out->planes[c];
              int pred;
              // The first sample is predicted as half the range (128 for 8 bits), the rest of the
              // first column from the sample above, all others from the left neighbour. This is
              // predictor 1, which the scan header was checked for.
              if (x == 0 && y == 0) pred = 1 << (p - 1);
              else if (x == 0) pred = pl[size_t(y - 1) * w];
              else pred = pl[size_t(y) * w + x - 1];
              // Sums are taken modulo 65536: a prediction of 65535 plus a difference of 1 gives 0.
              pl[size_t(y) * w + x] = (pred + diff) & 0xFFFF;
            }
          }
        }
      } else {
        if (ss != 0 || se != 63 || ahal != 0) return fail("sequential scan parameters");
        int hmax = 1, vmax = 1;
        for (const auto& c : comps) {
          hmax = std::max(hmax, c.h);
          vmax = std::max(vmax, c.v);
          if (!dcTables[c.td].present || !acTables[c.ta].present) return fail("missing table");
        }
        // Counts of MCUs, rounded up: 45 pixels with hmax = 2 need (45 + 15) / 16 = 3, which cover
        // 48 columns.
        const int mcusX = (w + 8 * hmax - 1) / (8 * hmax), mcusY = (h + 8 * vmax - 1) / (8 * vmax);
        std::vector<std::vector<int>> full(comps.size());
        std::vector<int> pw(comps.size());
        for (size_t c = 0; c < comps.size(); ++c) {
          // Decoded at the component's own resolution and padded to whole MCUs, so the blocks over
          // the edge have room.
          pw[c] = mcusX * 8 * comps[c].h;
          full[c].assign(size_t(pw[c]) * mcusY * 8 * comps[c].v, 0);
        }
        // DC values are coded as differences from the previous block of the same component, so
        // these sums run on through the entire scan.
        std::vector<int> pred(comps.size(), 0);
        const double shift = double(1 << (p - 1));
        const int peak = (1 << p) - 1;
        for (int my = 0; my < mcusY; ++my) {
          for (int mx = 0; mx < mcusX; ++mx) {
            for (size_t c = 0; c < comps.size(); ++c) {
              for (int by = 0; by < comps[c].v; ++by) {
                for (int bx = 0; bx < comps[c].h; ++bx) {
                  double coef[64] = {};
                  const int t = Decode(br, dcTables[comps[c].td]);
                  if (t < 0 || t > 16) return fail("bad DC code");
                  pred[c] += Extend(br.Bits(t), t);
                  coef[0] = double(pred[c]) * quant[comps[c].tq][0];
                  // k moves by varying steps, so the loop advances it itself.
                  for (int k = 1; k < 64;) {
                    const int rs = Decode(br, acTables[comps[c].ta]);
                    if (rs < 0) return fail("bad AC code");
                    const int r = rs >> 4, s = rs & 15;
                    if (s == 0) {
                      // Run 15 with size 0 means sixteen zeros and the block goes on; any other
                      // code of size 0 ends the block, leaving the remaining coefficients zero.
                      if (r == 15) {
                        k += 16;
                        continue;
                      }
                      break;
                    }
                    // For rs = 0x23 two zeros are skipped and three bits follow: from k = 1 this
                    // reaches k = 3, which is row 2, column 0.
                    k += r;
                    if (k > 63) return fail("AC run past the block");
                    // The quantiser is indexed in zigzag order, the coefficient in row order.
                    coef[kZigZag[k]] = double(Extend(br.Bits(s), s)) * quant[comps[c].tq][k];
                    ++k;
                  }
                  // Checked after each block, as the ones supplied after an overrun could still
                  // decode to plausible symbols.
                  if (br.overrun()) return fail("scan data ended early");
                  const int x0 = (mx * comps[c].h + bx) * 8, y0 = (my * comps[c].v + by) * 8;
                  // separable inverse DCT: columns, then rows
                  double tmp[64];
                  for (int x = 0; x < 8; ++x) {
                    for (int y = 0; y < 8; ++y) {
                      double sum = 0;
                      for (int v = 0; v < 8; ++v) sum += Basis(v, y) * coef[v * 8 + x];
                      tmp[y * 8 + x] = sum;
                    }
                  }
                  for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                      double sum = 0;
                      for (int u = 0; u < 8; ++u) sum += Basis(u, x) * tmp[y * 8 + u];
                      // Samples were centred on zero for the transform, so half the range is added
                      // back. A sum of 130.2 with 8 bits gives 258 and is clamped to 255.
                      const int val = int(std::clamp(std::lround(sum + shift), 0L, long(peak)));
                      full[c][size_t(y0 + y) * pw[c] + x0 + x] = val;
                    }
                  }
                }
              }
            }
          }
        }
        for (size_t c = 0; c < comps.size(); ++c) {
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              // Brings smaller planes to picture size by repetition and cuts off the padding: with
              // h = 1 and hmax = 2, x = 5 reads column 2.
              const int sx = x * comps[c].h / hmax, sy = y * comps[c].v / vmax;
              out->planes[c][size_t(y) * w + x] = full[c][size_t(sy) * pw[c] + sx];
            }
          }
        }
      }
      if (br.overrun()) return fail("scan data ended early");
      if (!br.PaddingOnes()) return fail("padding bits are not ones");
      // Goes on at the marker after the coded data. The continue skips the step at the end of the
      // loop, which would add the scan header's length again.
      pos = br.pos();
      sawScan = true;
      continue;
    } else if ((marker & 0xF0) == 0xE0 || marker == 0xFE) {
      // APPn, COM: skipped
    } else {
      char buf[32];
      std::snprintf(buf, sizeof(buf), "unexpected marker %02X", marker);
      return fail(buf);
    }
    pos += 2 + len;
  }
  if (!sawScan) return fail("no scan");
  // The size test comes first, so the two bytes read afterwards lie inside the stream. Anything
  // after the end marker is an error.
  if (pos + 2 != size || data[pos] != 0xFF || data[pos + 1] != 0xD9) return fail("EOI expected at the end");
  return true;
}

Rgb DecodedToRgb(const Decoded& d) {
  Rgb out{d.width, d.height, std::vector<uint8_t>(size_t(d.width) * d.height * 3)};
  for (size_t i = 0; i < size_t(d.width) * d.height; ++i) {
    // Inverse of the conversion in ReferenceYcc, with chrominance centred on 128. It needs three
    // planes of 8-bit samples; at 128 in both chrominance planes the result is the grey y.
    const double y = d.planes[0][i], cb = d.planes[1][i] - 128.0, cr = d.planes[2][i] - 128.0;
    out.px[3 * i] = Clamp8(y + 1.402 * cr);
    out.px[3 * i + 1] = Clamp8(y - 0.344136 * cb - 0.714136 * cr);
    out.px[3 * i + 2] = Clamp8(y + 1.772 * cb);
  }
  return out;
}

std::vector<uint8_t> UnmaskCmp(const std::vector<uint8_t>& cmp) {
  std::vector<uint8_t> out;
  // Drops the first 46 bytes and undoes the mask; XOR with the same byte restores the original
  // value. Input of 46 bytes or fewer gives an empty result.
  for (size_t i = 46; i < cmp.size(); ++i) out.push_back(cmp[i] ^ zrstill::kCmpMaskByte);
  return out;
}

double Psnr(const Rgb& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  double se = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const double d = double(a.px[i]) - double(b.px[i]);
    se += d * d;
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.px.size()) / se);
}

// The peak follows the sample depth, 4095 for 12 bits, so figures for different depths are on the
// same relative scale. Just the number of samples is compared, as b has no width or height.
double Psnr(const Grey& a, const std::vector<int>& b) {
  if (a.px.size() != b.size()) return -1;
  double se = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double d = double(a.px[i]) - double(b[i]);
    se += d * d;
  }
  const double peak = double((1 << a.bits) - 1);
  if (se == 0) return 99;
  return 10 * std::log10(peak * peak * double(b.size()) / se);
}

// Characters that are not hex digits are skipped, even between the two digits of a byte, and an
// odd last digit is dropped. A 0x prefix would contribute its 0 as a digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(uint8_t(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof(buf), "%02X", bytes[i]);
    s += buf;
    // Sixteen bytes a line with no separator after the last, so a mismatch between two streams
    // shows as a few differing lines. FromHex reads this format back.
    if (i + 1 < bytes.size()) s += (i % 16 == 15) ? "\n" : " ";
  }
  return s;
}

}  // namespace stilltest
