// The YUV to 24-bit converters against the conversion formula over a table of formats, sizes and
// strides; the sample corrector and the gate in real graphs; the conversion preview tee.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filters/yuv_to_rgb.h"

namespace {

// ---- YUV to RGB24 ----

// The formula, worked with floor division so that it does not lean on the converters' shifts.
void Reference(int Y, int U, int V, BYTE* bgr) {
  const int y = (Y - 16) * 149, u = U - 128, v = V - 128;
  auto clamp = [](int x) {
    const int q = int(std::floor(x / 128.0));
    return BYTE(std::clamp(q, 0, 255));
  };
  bgr[0] = clamp(y + 255 * u);
  bgr[1] = clamp(y - 50 * u - 104 * v);
  bgr[2] = clamp(y + 204 * v);
}

enum class Fmt { YUY2, YVYU, UYVY, IUYV, IYU2, IYU1, Y41P, IY41, YVU9, YV12, I420 };

struct FmtInfo {
  const char* name;
  int groupPixels;  // packed: pixels per group; planar: chroma subsampling
  int groupBytes;   // packed only
  bool planar, interlaced;
};

FmtInfo Info(Fmt f) {
  switch (f) {
    case Fmt::YUY2: return {"YUY2", 2, 4, false, false};
    case Fmt::YVYU: return {"YVYU", 2, 4, false, false};
    case Fmt::UYVY: return {"UYVY", 2, 4, false, false};
    case Fmt::IUYV: return {"IUYV", 2, 4, false, true};
    case Fmt::IYU2: return {"IYU2", 1, 3, false, false};
    case Fmt::IYU1: return {"IYU1", 4, 6, false, false};
    case Fmt::Y41P: return {"Y41P", 8, 12, false, false};
    case Fmt::IY41: return {"IY41", 8, 12, false, true};
    case Fmt::YVU9: return {"YVU9", 4, 0, true, false};
    case Fmt::YV12: return {"YV12", 2, 0, true, false};
    case Fmt::I420: return {"I420", 2, 0, true, false};
  }
  return {};
}

std::unique_ptr<CBase_to_RGB24> Make(Fmt f) {
  switch (f) {
    case Fmt::YUY2: return std::make_unique<YUY2_to_RGB24>();
    case Fmt::YVYU: return std::make_unique<YVYU_to_RGB24>();
    case Fmt::UYVY: return std::make_unique<UYVY_to_RGB24>();
    case Fmt::IUYV: return std::make_unique<IUYV_to_RGB24>();
    case Fmt::IYU2: return std::make_unique<IYU2_to_RGB24>();
    case Fmt::IYU1: return std::make_unique<IYU1_to_RGB24>();
    case Fmt::Y41P: return std::make_unique<Y41P_to_RGB24>();
    case Fmt::IY41: return std::make_unique<IY41_to_RGB24>();
    case Fmt::YVU9: return std::make_unique<YVU9_to_RGB24>();
    case Fmt::YV12: return std::make_unique<YV12_to_RGB24>();
    case Fmt::I420: return std::make_unique<I420_to_RGB24>();
  }
  return nullptr;
}

// A frame in one format, filled with pseudo-random bytes, and where each pixel's Y, U and V lie.
struct Frame {
  Fmt fmt;
  int width, height, srcStride;
  std::vector<BYTE> src, u, v;
  int chromaStride = 0;

  Frame(Fmt f, int w, int h, int stride) : fmt(f), width(w), height(h), srcStride(stride) {
    src.resize(size_t(stride) * h);
    unsigned seed = unsigned(w * 7919 + h * 31 + stride);
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return BYTE(seed >> 16);
    };
    for (BYTE& b : src) b = next();
    const FmtInfo in = Info(f);
    if (in.planar) {
      const int s = in.groupPixels;
      chromaStride = (stride + s - 1) / s;
      const size_t rows = size_t((h + s - 1) / s);
      u.resize(chromaStride * rows);
      v.resize(chromaStride * rows);
      for (BYTE& b : u) b = next();
      for (BYTE& b : v) b = next();
    }
  }

  // The source row that holds picture row `row`.
  int SourceRow(int row) const {
    if (!Info(fmt).interlaced) return row;
    return (row & 1) ? (height + 1) / 2 + row / 2 : row / 2;
  }

  void Yuv(int x, int row, int& Y, int& U, int& V) const {
    const FmtInfo in = Info(fmt);
    if (in.planar) {
      const int s = in.groupPixels;
      Y = src[size_t(row) * srcStride + x];
      const size_t c = size_t(row / s) * chromaStride + x / s;
      U = u[c];
      V = v[c];
      return;
    }
    const BYTE* g = src.data() + size_t(SourceRow(row)) * srcStride + size_t(x / in.groupPixels) * in.groupBytes;
    const int i = x % in.groupPixels;
    switch (fmt) {
      case Fmt::YUY2: Y = g[2 * i], U = g[1], V = g[3]; break;
      case Fmt::YVYU: Y = g[2 * i], U = g[3], V = g[1]; break;
      case Fmt::UYVY:
      case Fmt::IUYV: Y = g[1 + 2 * i], U = g[0], V = g[2]; break;
      case Fmt::IYU2: Y = g[1], U = g[0], V = g[2]; break;
      case Fmt::IYU1: {
        static const int ys[] = {1, 2, 4, 5};
        Y = g[ys[i]], U = g[0], V = g[3];
        break;
      }
      default: {  // Y41P, IY41
        static const int ys[] = {1, 3, 5, 7, 8, 9, 10, 11};
        Y = g[ys[i]], U = g[i < 4 ? 0 : 4], V = g[i < 4 ? 2 : 6];
        break;
      }
    }
  }
};

// Converts into a destination of rows |dstStride| apart, bottom-up for a negative stride, and
// checks every pixel against the formula and every byte outside the picture for being untouched.
void CheckConversion(Fmt fmt, int width, int height, int srcPad, int dstStride) {
  const FmtInfo in = Info(fmt);
  const int srcStride = in.planar ? width + srcPad : (width + in.groupPixels - 1) / in.groupPixels * in.groupBytes + srcPad;
  SCOPED_TRACE(std::string(in.name) + " " + std::to_string(width) + "x" + std::to_string(height) + " src stride " +
               std::to_string(srcStride) + " dst stride " + std::to_string(dstStride));
  Frame frame(fmt, width, height, srcStride);
  const int rowBytes = std::abs(dstStride);
  ASSERT_GE(rowBytes, width * 3);
  constexpr BYTE kUntouched = 0xCD;
  std::vector<BYTE> dst(size_t(rowBytes) * height, kUntouched);
  BYTE* first = dstStride < 0 ? dst.data() + size_t(rowBytes) * (height - 1) : dst.data();
  std::unique_ptr<CBase_to_RGB24> conv = Make(fmt);
  if (in.planar) conv->SetPlanes(frame.u.data(), frame.v.data());
  conv->Convert(frame.src.data(), first, width, height, srcStride, dstStride);
  // packed formats convert whole groups only
  const int converted = in.planar ? width : width / in.groupPixels * in.groupPixels;
  int bad = 0;
  for (int row = 0; row < height && bad < 5; ++row) {
    const BYTE* d = first + ptrdiff_t(row) * dstStride;
    for (int x = 0; x < rowBytes / 3 * 3 && bad < 5; x += 3) {
      BYTE want[3] = {kUntouched, kUntouched, kUntouched};
      if (x / 3 < converted) {
        int Y, U, V;
        frame.Yuv(x / 3, row, Y, U, V);
        Reference(Y, U, V, want);
      }
      if (std::memcmp(want, d + x, 3) != 0) {
        ++bad;
        ADD_FAILURE() << "pixel " << x / 3 << " row " << row << ": " << int(d[x]) << "," << int(d[x + 1]) << ","
                      << int(d[x + 2]) << " want " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
      }
    }
    for (int x = rowBytes / 3 * 3; x < rowBytes; ++x)
      if (d[x] != kUntouched) ++bad, ADD_FAILURE() << "padding byte " << x << " of row " << row << " written";
  }
}

TEST(YuvToRgb24, PixelsEqualTheFormulaOverSizesAndStrides) {
  struct Size {
    int width, height;
  };
  // odd widths and heights, widths whose 24-bit row is not a multiple of 4 bytes
  const Size sizes[] = {{1, 1}, {2, 1}, {5, 3}, {8, 4}, {15, 9}, {16, 8}, {33, 17}, {64, 5}};
  const Fmt fmts[] = {Fmt::YUY2, Fmt::YVYU, Fmt::UYVY, Fmt::IUYV, Fmt::IYU2, Fmt::IYU1,
                      Fmt::Y41P, Fmt::IY41, Fmt::YVU9, Fmt::YV12, Fmt::I420};
  for (Fmt fmt : fmts)
    for (const Size& s : sizes) {
      const int row = s.width * 3;
      const int padded = (row + 3) & ~3;
      for (int dstStride : {row, padded, padded + 8, -padded}) {
        CheckConversion(fmt, s.width, s.height, 0, dstStride);
        if (Info(fmt).planar) continue;
        CheckConversion(fmt, s.width, s.height, 4, dstStride);
      }
    }
}

TEST(YuvToRgb24, KnownColours) {
  struct Case {
    BYTE Y, U, V;
    BYTE b, g, r;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0}, {235, 128, 128, 254, 254, 254}, {81, 90, 240, 0, 0, 254}, {41, 240, 110, 252, 0, 0}};
  for (const Case& c : cases) {
    const BYTE src[3] = {c.U, c.Y, c.V};  // one IYU2 pixel
    BYTE dst[3] = {};
    IYU2_to_RGB24().Convert(src, dst, 1, 1, 3, 3);
    EXPECT_EQ(c.b, dst[0]);
    EXPECT_EQ(c.g, dst[1]);
    EXPECT_EQ(c.r, dst[2]);
  }
  const BYTE yuy2[4] = {16, 128, 235, 128};
  BYTE two[6] = {};
  YUY2_to_RGB24().Convert(yuy2, two, 2, 1, 4, 6);
  EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 254, 254, 254}), std::vector<BYTE>(two, two + 6));
}

// Row k of an interlaced frame of height 4 comes from source rows 0, 2, 1, 3; of height 5 from
// 0, 3, 1, 4, 2.
TEST(YuvToRgb24, InterlacedRowOrder) {
  for (int height : {4, 5}) {
    std::vector<BYTE> src(size_t(4) * height);
    for (int r = 0; r < height; ++r) {
      const BYTE row[4] = {128, BYTE(16 + 20 * r), 128, BYTE(16 + 20 * r)};
      std::memcpy(&src[size_t(r) * 4], row, 4);
    }
    std::vector<BYTE> dst(size_t(6) * height);
    IUYV_to_RGB24().Convert(src.data(), dst.data(), 2, height, 4, 6);
    const std::vector<int> want = height == 4 ? std::vector<int>{0, 2, 1, 3} : std::vector<int>{0, 3, 1, 4, 2};
    for (int k = 0; k < height; ++k) {
      BYTE expect[3];
      Reference(16 + 20 * want[k], 128, 128, expect);
      EXPECT_EQ(expect[0], dst[size_t(k) * 6]) << "row " << k;
    }
  }
}

}  // namespace
