// The YUV to 24-bit converters against the conversion formula over a table of formats, sizes and
// strides; the sample corrector and the gate in real graphs; the conversion preview tee.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dvdmedia.h>

#include <climits>

#include "e2e_support.h"
#include "filters/convert_filters.h"
#include "filters/yuv_to_rgb.h"
#include "push_sink.h"
#include "server/utility.h"
#include "system_objects.h"

namespace {

// ---- YUV to RGB24 ----

// The formula, worked with floor division so that it does not lean on the converters' shifts.
void Reference(int Y, int U, int V, BYTE* bgr) {
  // Y is scaled by 149/128 after 16 is taken off and no rounding is added, so white falls just
  // short of 255: Y 235 gives 219 * 149 = 32631, and 32631 / 128 floors to 254.
  const int y = (Y - 16) * 149, u = U - 128, v = V - 128;
  auto clamp = [](int x) {
    const int q = int(std::floor(x / 128.0));
    return BYTE(std::clamp(q, 0, 255));
  };
  // The bytes come out blue, green, red, as in a 24-bit DIB. For Y 81, U 90, V 240 blue is 9685 -
  // 9690 = -5, which floors to -1 and clamps to 0, while red is 9685 + 22848 = 32533 and gives
  // 254.
  bgr[0] = clamp(y + 255 * u);
  bgr[1] = clamp(y - 50 * u - 104 * v);
  bgr[2] = clamp(y + 204 * v);
}

// A format added here needs a case in Info and Make, an entry in the fmts table of the size test,
// and a branch in Frame::Yuv if it is packed; otherwise Yuv's default branch reads it with the
// 8-pixel layout.
enum class Fmt { YUY2, YVYU, UYVY, IUYV, IYU2, IYU1, Y41P, IY41, YVU9, YV12, I420 };

// A group is the smallest run of a packed row that carries its own U and V. For a planar format
// groupPixels is the chroma divisor in both directions, and groupBytes stays 0 because only the
// packed paths read it.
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

// Gives the caller a fresh converter behind the common base class, so that CheckConversion can
// drive each format through the same SetPlanes and Convert calls.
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

  // The seed comes from the dimensions and the stride alone, so a failing case gets the same bytes
  // on each run and can be repeated.
  Frame(Fmt f, int w, int h, int stride) : fmt(f), width(w), height(h), srcStride(stride) {
    src.resize(size_t(stride) * h);
    unsigned seed = unsigned(w * 7919 + h * 31 + stride);
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      // The upper bits are taken because the low bits of a linear congruential generator repeat
      // after very few steps.
      return BYTE(seed >> 16);
    };
    for (BYTE& b : src) b = next();
    const FmtInfo in = Info(f);
    if (in.planar) {
      const int s = in.groupPixels;
      // Convert is handed no chroma stride, only the luma one, so this rounding up has to match
      // what the converter derives for itself. A luma stride of 5 with 2:1 chroma gives 3 bytes
      // per chroma row, and a height of 3 gives 2 chroma rows.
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
    // An interlaced frame stores the even picture rows first and the odd ones after them, and the
    // first half is the larger when the height is odd. At height 5, row 1 lies at 3 + 0 = 3, row 3
    // at 3 + 1 = 4 and row 4 at 2.
    if (!Info(fmt).interlaced) return row;
    return (row & 1) ? (height + 1) / 2 + row / 2 : row / 2;
  }

  // Finds the three components of one picture pixel by the layout of the format, independently of
  // the converter under test. The row is the picture row; SourceRow maps it to storage for the
  // packed formats.
  void Yuv(int x, int row, int& Y, int& U, int& V) const {
    const FmtInfo in = Info(fmt);
    if (in.planar) {
      const int s = in.groupPixels;
      Y = src[size_t(row) * srcStride + x];
      // Each chroma sample serves a whole s by s block with no interpolation. In YVU9, pixel 5 of
      // row 6 takes column 1 of chroma row 1, as does every other pixel of that 4 x 4 block.
      const size_t c = size_t(row / s) * chromaStride + x / s;
      U = u[c];
      V = v[c];
      return;
    }
    // First the group that holds x, then the pixel's place i inside it. For IYU1, x = 6 is in
    // group 1, which starts at byte 6, with i = 2, so Y is at byte 6 + 4 = 10, U at byte 6 and V
    // at byte 9.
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
        // The 8 pixels share two chroma pairs: the first four use bytes 0 and 2, the last four
        // bytes 4 and 6. Pixel 5 therefore reads Y from byte 9, U from byte 4 and V from byte 6.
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
  // A packed row is rounded up to whole groups, so that a last group that is only partly used
  // still lies inside the buffer: IYU1 at width 5 needs 2 groups, 12 bytes, before the extra
  // padding.
  const int srcStride = in.planar ? width + srcPad : (width + in.groupPixels - 1) / in.groupPixels * in.groupBytes + srcPad;
  SCOPED_TRACE(std::string(in.name) + " " + std::to_string(width) + "x" + std::to_string(height) + " src stride " +
               std::to_string(srcStride) + " dst stride " + std::to_string(dstStride));
  Frame frame(fmt, width, height, srcStride);
  const int rowBytes = std::abs(dstStride);
  // Each destination row must hold the full picture width, or neighbouring rows would overlap and
  // the untouched-byte check would mean nothing.
  ASSERT_GE(rowBytes, width * 3);
  constexpr BYTE kUntouched = 0xCD;
  std::vector<BYTE> dst(size_t(rowBytes) * height, kUntouched);
  // With a negative stride the first picture row is the last one in memory, and each further row
  // steps back. For a stride of -16 and height 3 it starts at byte 32, so row 2 ends up at byte 0.
  BYTE* first = dstStride < 0 ? dst.data() + size_t(rowBytes) * (height - 1) : dst.data();
  std::unique_ptr<CBase_to_RGB24> conv = Make(fmt);
  if (in.planar) conv->SetPlanes(frame.u.data(), frame.v.data());
  conv->Convert(frame.src.data(), first, width, height, srcStride, dstStride);
  // packed formats convert whole groups only
  const int converted = in.planar ? width : width / in.groupPixels * in.groupPixels;
  // Counts mismatches and stops the scan at five, since one wrong coefficient would otherwise
  // report nearly every pixel of the frame.
  int bad = 0;
  for (int row = 0; row < height && bad < 5; ++row) {
    const BYTE* d = first + ptrdiff_t(row) * dstStride;
    // The scan covers every whole 3-byte cell of the row, not just the picture. Cells from
    // `converted` on must still hold the fill value: YUY2 at width 5 converts 4 pixels, so pixel 4
    // is expected untouched.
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
    // The one or two bytes left over when the row length is not a multiple of 3. At width 5 with a
    // 16-byte row the loop above ends at byte 15, and this one checks byte 15 itself.
    for (int x = rowBytes / 3 * 3; x < rowBytes; ++x)
      if (d[x] != kUntouched) ++bad, ADD_FAILURE() << "padding byte " << x << " of row " << row << " written";
  }
}

TEST(YuvToRgb24, PixelsEqualTheFormulaOverSizesAndStrides) {
  struct Size {
    int width, height;
  };
  // odd widths and heights, widths whose 24-bit row is not a multiple of 4 bytes
  const Size sizes[] = {{1, 1}, {2, 1}, {5, 3}, {8, 4}, {15, 9}, {16, 8}, {33, 17}, {64, 5}, {95, 7}};
  const Fmt fmts[] = {Fmt::YUY2, Fmt::YVYU, Fmt::UYVY, Fmt::IUYV, Fmt::IYU2, Fmt::IYU1,
                      Fmt::Y41P, Fmt::IY41, Fmt::YVU9, Fmt::YV12, Fmt::I420};
  // The full format table runs only at the highest level; the two lower levels are run for I420
  // alone.
  for (YuvSimd level : {YuvSimd::kNone, YuvSimd::kSse2, YuvSimd::kBest})
  for (Fmt fmt : fmts)
    for (const Size& s : sizes) {
      if (level != YuvSimd::kBest && fmt != Fmt::I420) continue;
      LimitYuvSimd(level);
      const int row = s.width * 3;
      const int padded = (row + 3) & ~3;
      // Rows packed tight, rows padded to 4 bytes as in a DIB, rows with 8 spare bytes, and a
      // bottom-up picture. Width 5 gives 15, 16, 24 and -16; when the width is a multiple of 4 the
      // first two are the same.
      for (int dstStride : {row, padded, padded + 8, -padded}) {
        CheckConversion(fmt, s.width, s.height, 0, dstStride);
        // Planar frames are tried without source padding only. Packed ones run a second time with
        // 4 extra bytes per row, which catches a converter that steps by the picture width instead
        // of the stride.
        if (Info(fmt).planar) continue;
        CheckConversion(fmt, s.width, s.height, 4, dstStride);
      }
    }
  // The limit is set by a free function and not on one converter, so it is put back to the best
  // level for the conversions that follow.
  LimitYuvSimd(YuvSimd::kBest);
}

// Every Y, U, V triplet through the 4:2:0 converter at each level of vector code: per U a frame
// whose chroma rows run through every V and whose 2 x 2 pixel blocks, row pair by row pair, run
// through every Y.
TEST(YuvToRgb24, EveryTripletOfThePlanarConverter) {
  // The sizes are chosen so that one frame covers each Y and V pair exactly once for its U: 256
  // chroma columns for V, and 64 row pairs of 4 luma values for Y, which makes 256 * 256 = 512 *
  // 128 pixels.
  constexpr int kWidth = 512, kHeight = 128, kChroma = kWidth / 2;
  std::vector<BYTE> y(size_t(kWidth) * kHeight), u(size_t(kChroma) * kHeight / 2), v(u.size());
  // Each 2 x 2 block holds four consecutive values. Row 5, x 7 gives 2 * 4 + 2 + 1 = 11, and the
  // last row pair ends at 63 * 4 + 3 = 255, so the cast loses nothing.
  for (int row = 0; row < kHeight; ++row)
    for (int x = 0; x < kWidth; ++x) y[size_t(row) * kWidth + x] = BYTE((row / 2) * 4 + (row & 1) * 2 + (x & 1));
  for (size_t i = 0; i < v.size(); ++i) v[i] = BYTE(i % kChroma);
  std::vector<BYTE> want(y.size() * 3), got(want.size());
  I420_to_RGB24 conv;
  for (int U = 0; U < 256; ++U) {
    // U is constant over the frame, so the expected picture is worked out once per U and then
    // compared at all three levels.
    std::fill(u.begin(), u.end(), BYTE(U));
    for (int row = 0; row < kHeight; ++row)
      for (int x = 0; x < kWidth; ++x) {
        const size_t i = size_t(row) * kWidth + x;
        Reference(y[i], U, v[size_t(row / 2) * kChroma + x / 2], &want[i * 3]);
      }
    for (YuvSimd level : {YuvSimd::kNone, YuvSimd::kSse2, YuvSimd::kBest}) {
      LimitYuvSimd(level);
      conv.SetPlanes(u.data(), v.data());
      conv.Convert(y.data(), got.data(), kWidth, kHeight, kWidth, kWidth * 3);
      ASSERT_TRUE(want == got) << "U " << U << " level " << int(level);
    }
  }
  LimitYuvSimd(YuvSimd::kBest);
}

TEST(YuvToRgb24, KnownColours) {
  struct Case {
    BYTE Y, U, V;
    BYTE b, g, r;
  };
  // Black, white, and saturated red and blue in video-range YUV. The 254 and 252 are what the
  // formula yields, not rounding slack: blue from Y 41, U 240 is 3725 + 28560 = 32285, which is
  // 252 after the division.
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
  // The same black and white as two luma values of one YUY2 group, which shows that both pixels
  // take the shared neutral chroma and come out in order.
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
      // Each source row gets its own grey, so an output row tells which source row it came from.
      // Rows 0 to 4 become 0, 23, 46, 69 and 93, and because neutral chroma makes the three
      // channels equal, checking blue is enough.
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

// ---- the corrector and the gate between a push source and a sink ----

using dstest::PushSource;
using dstest::Received;
using dstest::SinkFilter;

// One second in the 100-nanosecond units of REFERENCE_TIME.
constexpr LONGLONG kSec = 10000000;
// Stands for "no time stamp" both in what Push is given and in what Times returns. Zero could not
// serve, since it is a valid start time.
constexpr LONGLONG kNoTime = LLONG_MIN;

// A 4 x 4 picture of 4 bytes per pixel, hence 64 bytes, at 400000 units or 40 ms per frame. The
// gate, corrector and tee tests share it as their plain accepted type.
CMediaType Rgb32Type() {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vi{};
  vi.AvgTimePerFrame = 400000;
  vi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vi.bmiHeader.biWidth = 4;
  vi.bmiHeader.biHeight = 4;
  vi.bmiHeader.biPlanes = 1;
  vi.bmiHeader.biBitCount = 32;
  vi.bmiHeader.biSizeImage = 64;
  mt.SetFormat(reinterpret_cast<BYTE*>(&vi), sizeof vi);
  mt.SetSampleSize(64);
  return mt;
}

// Returns the n-th pin in enumeration order, for n from 0 to 2, or null when the filter has fewer.
// The reference is dropped before returning, so the pointer is borrowed: it must not be released
// and is good only while the filter lives.
IPin* PinOf(IBaseFilter* f, int n) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* pins[3] = {};
  ULONG got = 0;
  e->Next(3, pins, &got);
  e->Release();
  for (ULONG i = 0; i < got; ++i) pins[i]->Release();  // the filter keeps its pins
  return int(got) > n ? pins[n] : nullptr;
}

// Builds source, filter under test and sink in a real filter graph without a clock, so samples
// move as fast as they are pushed. Construction does not stop a test on failure; a test must check
// `connected` before it runs the graph.
class Chain {
 public:
  Chain(LPFNNewCOMObject create, const CMediaType& in) {
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    source = new PushSource(in, 4, 1 << 16);
    // The chain holds its own reference to the source and the sink besides the graph's, so tests
    // can read them directly until the destructor lets go.
    source->AddRef();
    sink = new SinkFilter;
    sink->AddRef();
    EXPECT_EQ(S_OK, CreateInternalFilter(create, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    EXPECT_EQ(S_OK, graph->AddFilter(source, u"source"));
    EXPECT_EQ(S_OK, graph->AddFilter(filter, nullptr));
    EXPECT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
    // Input first, and the output only if that worked, so `connected` keeps the first failure
    // instead of a later one that merely follows from it.
    connected = graph->ConnectDirect(&source->pin, PinOf(filter, 0), &in);
    if (connected == S_OK) connected = graph->ConnectDirect(PinOf(filter, 1), &sink->pin, nullptr);
  }
  ~Chain() {
    // Streaming ends before anything is released. The source and sink go last, so they outlive the
    // graph that still refers to them while it is torn down.
    control->Stop();
    control->Release();
    filter->Release();
    graph->Release();
    source->Release();
    sink->Release();
  }
  // Asks the filter for an interface and hands it back without a reference, or null if it has
  // none. Callers must not release it or use it after the chain is gone.
  template <class I>
  I* Query(REFIID iid) {
    I* p = nullptr;
    filter->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (p) p->Release();  // the chain keeps the filter
    return p;
  }
  // Sends one 4-byte sample on the caller's thread and returns what the delivery returned. With
  // kNoTime as start the sample goes out without a time stamp and `stop` is ignored.
  HRESULT Push(REFERENCE_TIME start, REFERENCE_TIME stop, const LONGLONG* media = nullptr) {
    IMediaSample* s = nullptr;
    HRESULT hr = source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    s->SetActualDataLength(4);
    if (start != kNoTime) s->SetTime(&start, &stop);
    if (media) s->SetMediaTime(const_cast<LONGLONG*>(&media[0]), const_cast<LONGLONG*>(&media[1]));
    hr = source->pin.Deliver(s);
    s->Release();
    return hr;
  }
  std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> Times() {
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> t;
    // An untimed sample shows kNoTime as its start, so it cannot be mistaken for one that begins
    // at 0.
    for (const Received& r : sink->Samples()) t.emplace_back(r.timed ? r.start : kNoTime, r.stop);
    return t;
  }

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  PushSource* source = nullptr;
  SinkFilter* sink = nullptr;
  IBaseFilter* filter = nullptr;
  HRESULT connected = E_FAIL;
};

// Registration and the clip are made once for the whole suite, as encoding a clip for each test
// would be slow. A failed encode is only recorded in clipMade_, so the tests that need no clip
// still run.
class ConvertFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(registry_, mapperCookie_);
    dir_ = new zrtest::TempDir;
    clip_ = dir_->file("clip.avi");
    clipMade_ = e2e::MakeClip(clip_, "-c:v mjpeg -pix_fmt yuvj420p -s 64x48 -r 25", true, false, 1.0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline std::string clip_;
  static inline bool clipMade_ = false;
};

TEST_F(ConvertFilters, EachFilterFollowsTheConventions) {
  struct Case {
    LPFNNewCOMObject create;
    const char16_t* name;
    CLSID clsid;
  };
  const Case cases[] = {
      {CreateSampleCorrectorFilter, u"ZRMM Sample Corrector", CLSID_zrmmSampleCorrectorFilter},
      {CreateSampleGateFilter, u"ZRMM Gate Filter", CLSID_zrmmSampleGateFilter},
  };
  for (const Case& c : cases) {
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, CreateInternalFilter(c.create, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    IzrmmFilterInfo* info = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IzrmmFilterInfo, reinterpret_cast<void**>(&info)));
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, info->GetName(&name));
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
    // The name is allocated for the caller with the COM task allocator, which is why it is freed
    // this way and not with delete.
    CoTaskMemFree(name);
    info->Release();
    CLSID clsid{};
    EXPECT_EQ(S_OK, f->GetClassID(&clsid));
    EXPECT_EQ(c.clsid, clsid);
    for (const IID* iid : {&IID_IMediaSeeking, &IID_IMediaPosition}) {
      IUnknown* u = nullptr;
      EXPECT_EQ(S_OK, f->QueryInterface(*iid, reinterpret_cast<void**>(&u)));
      if (u) u->Release();
    }
    IUnknown* gate = nullptr;
    // The stepping and gating interface belongs to the gate alone; the corrector has to refuse it.
    EXPECT_EQ(c.create == CreateSampleGateFilter ? S_OK : E_NOINTERFACE,
              f->QueryInterface(IID_IzrmmSampleGate, reinterpret_cast<void**>(&gate)));
    if (gate) gate->Release();
    // A count of zero shows that each query above was balanced by a release and that the filter
    // keeps no reference to itself.
    EXPECT_EQ(0u, f->Release());
  }
  EXPECT_EQ(CreateSampleGateFilter, GetInternalFilterCreators().sampleGate);
  EXPECT_EQ(CreateSampleCorrectorFilter, GetInternalFilterCreators().sampleCorrector);
}

TEST_F(ConvertFilters, CorrectorMakesTimesMonotonic) {
  Chain chain(CreateSampleCorrectorFilter, Rgb32Type());
  ASSERT_EQ(S_OK, chain.connected);
  ASSERT_EQ(S_OK, chain.control->Run());
  const REFERENCE_TIME in[][2] = {{0, 40}, {kNoTime, 0}, {30, 70}, {70, 110}, {20, 60}, {120, 130}};
  for (const auto& t : in) ASSERT_EQ(S_OK, chain.Push(t[0], t[1]));
  // No start lies before the previous stop. The untimed sample becomes an empty one at 40; {30,
  // 70} has its start raised to 40; {20, 60} lies wholly in the past and collapses to {110, 110}.
  // The gap from 110 to 120 is left alone.
  const std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> want = {{0, 40},   {40, 40},  {40, 70},
                                                                       {70, 110}, {110, 110}, {120, 130}};
  EXPECT_EQ(want, chain.Times());
}

TEST_F(ConvertFilters, CorrectorTypes) {
  // VIDEOINFOHEADER2 with a 40-byte tail leaves as VIDEOINFOHEADER with the same bitmap header
  CMediaType v2;
  v2.SetType(&MEDIATYPE_Video);
  v2.SetSubtype(&MEDIASUBTYPE_RGB32);
  v2.SetFormatType(&FORMAT_VideoInfo2);
  std::vector<BYTE> block(112 + 40);
  // Each byte holds its own index, so a field copied from the wrong offset shows up in the
  // comparisons below.
  for (size_t i = 0; i < block.size(); ++i) block[i] = BYTE(i);
  v2.SetFormat(block.data(), ULONG(block.size()));
  Chain chain(CreateSampleCorrectorFilter, v2);
  ASSERT_EQ(S_OK, chain.connected);
  const CMediaType& out = chain.sink->pin.CurrentMediaType();
  ASSERT_EQ(FORMAT_VideoInfo, *out.FormatType());
  ASSERT_EQ(88u + 40u, out.FormatLength());
  // The two headers agree in their first 48 bytes. VIDEOINFOHEADER2 then has 24 bytes of its own,
  // which are dropped, so its bitmap header moves from offset 72 to 48. The 80 bytes compared are
  // the 40-byte bitmap header and the 40-byte tail.
  EXPECT_EQ(0, std::memcmp(out.Format(), block.data(), 48));
  EXPECT_EQ(0, std::memcmp(out.Format() + 48, block.data() + 72, 80));

  // MPEG audio becomes byte-granular; an MPEG-1 layer 3 payload, Y41P and short blocks are refused
  CMediaType audio;
  audio.SetType(&MEDIATYPE_Audio);
  audio.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
  audio.SetFormatType(&FORMAT_WaveFormatEx);
  std::vector<BYTE> mpeg(40);
  WAVEFORMATEX wf{};
  wf.wFormatTag = 0x50;
  wf.nChannels = 2;
  wf.nBlockAlign = 4;
  std::memcpy(mpeg.data(), &wf, sizeof wf);
  // Byte 18 is the first one behind WAVEFORMATEX and starts the MPEG layer field: 2 is layer II
  // here, and the 4 written further down is layer III.
  mpeg[18] = 2;
  audio.SetFormat(mpeg.data(), ULONG(mpeg.size()));
  audio.SetSampleSize(4);
  Chain a(CreateSampleCorrectorFilter, audio);
  ASSERT_EQ(S_OK, a.connected);
  const CMediaType& aout = a.sink->pin.CurrentMediaType();
  // Sample size and block alignment both go from 4 to 1, and they must agree for the type to be
  // consistent.
  EXPECT_EQ(1u, aout.GetSampleSize());
  EXPECT_EQ(1, reinterpret_cast<const WAVEFORMATEX*>(aout.Format())->nBlockAlign);
  IPin* in = PinOf(a.filter, 0);
  // SetFormat copied the block, so changing the buffer now alters only the types built from it
  // below; `audio` and the connection made with it keep layer II.
  mpeg[18] = 4;
  CMediaType layer3 = audio;
  layer3.SetFormat(mpeg.data(), ULONG(mpeg.size()));
  CMediaType y41p = Rgb32Type();
  y41p.SetSubtype(&MEDIASUBTYPE_Y41P);
  CMediaType shortWave = audio;
  // 10 bytes are fewer than a WAVEFORMATEX, and the 80 bytes given to shortV2 are fewer than the
  // 112 of a VIDEOINFOHEADER2. Both must be refused by length before any field is read.
  shortWave.SetFormat(mpeg.data(), 10);
  CMediaType shortV2 = v2;
  shortV2.SetFormat(block.data(), 80);
  CMediaType text;
  text.SetType(&MEDIATYPE_Text);
  for (const CMediaType* refused : {&layer3, &y41p, &shortWave, &shortV2, &text})
    EXPECT_NE(S_OK, in->QueryAccept(refused));
}

TEST_F(ConvertFilters, GateClosesAndReopensOnAContinuousTimeLine) {
  Chain chain(CreateSampleGateFilter, Rgb32Type());
  ASSERT_EQ(S_OK, chain.connected);
  IzrmmSampleGate* gate = chain.Query<IzrmmSampleGate>(IID_IzrmmSampleGate);
  ASSERT_EQ(S_OK, chain.control->Run());
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, chain.Push(i * kSec, (i + 1) * kSec));
  EXPECT_EQ(S_OK, gate->SetOpen(FALSE));
  for (int i = 10; i < 15; ++i) ASSERT_EQ(S_OK, chain.Push(i * kSec, (i + 1) * kSec));  // dropped
  EXPECT_EQ(S_OK, gate->SetOpen(TRUE));
  ASSERT_EQ(S_OK, chain.Push(15 * kSec, 16 * kSec));
  ASSERT_EQ(S_OK, chain.Push(5, 3));  // stop before start: stop becomes start + 1, then re-based
  std::vector<Received> got = chain.sink->Samples();
  // Ten samples from before the gate closed and two from after it opened; the five in between were
  // accepted with S_OK but never reached the sink.
  ASSERT_EQ(12u, got.size());
  // The first sample after reopening carries on where the stream stopped: 15 s becomes 10 s, a
  // shift of 5 s that stays in force for the next sample too. It is marked as a discontinuity
  // because content is missing before it.
  EXPECT_EQ(10 * kSec, got[10].start);
  EXPECT_EQ(11 * kSec, got[10].stop);
  EXPECT_TRUE(got[10].discontinuity);
  EXPECT_FALSE(got[9].discontinuity);
  // Pushed as {5, 3}, repaired to {5, 6}, then moved back by the same 5 s, so both times turn
  // negative.
  EXPECT_EQ(5 - 5 * kSec, got[11].start);
  EXPECT_EQ(6 - 5 * kSec, got[11].stop);
  LONG passed = 0;
  EXPECT_EQ(S_OK, gate->GetPassedCount(&passed));
  EXPECT_EQ(12, passed);
  LONGLONG maxStart = 0;
  EXPECT_EQ(S_OK, gate->GetMaxStartTime(&maxStart));
  // The maximum is taken over the re-based times and does not drop back when the last sample
  // arrives with a smaller start.
  EXPECT_EQ(10 * kSec, maxStart);
  EXPECT_EQ(E_POINTER, gate->GetPassedCount(nullptr));
  // end of stream goes downstream once
  EXPECT_EQ(S_OK, gate->EndStream());
  chain.source->End();
  EXPECT_EQ(1, chain.sink->ends);
  // After the end a sample is still accepted without an error but goes nowhere: the sink stays at
  // 12.
  EXPECT_EQ(S_OK, chain.Push(20 * kSec, 21 * kSec));
  EXPECT_EQ(12u, chain.sink->Samples().size());
}

TEST_F(ConvertFilters, GateStepsOneSampleAtATime) {
  Chain chain(CreateSampleGateFilter, Rgb32Type());
  ASSERT_EQ(S_OK, chain.connected);
  IzrmmSampleGate* gate = chain.Query<IzrmmSampleGate>(IID_IzrmmSampleGate);
  // Both ways of asking for a step fail until step mode is on.
  EXPECT_EQ(E_FAIL, gate->Step(0));
  EXPECT_EQ(E_FAIL, gate->RequestStep());
  EXPECT_EQ(S_OK, gate->SetStepMode(TRUE));
  EXPECT_EQ(S_OK, gate->SetRestampSteps(TRUE));
  ASSERT_EQ(S_OK, chain.control->Run());
  ASSERT_EQ(S_OK, chain.Push(0, kSec));  // no step asked for: dropped
  // a step with no sample coming runs out and is withdrawn: the next sample is dropped again
  EXPECT_EQ(VFW_E_TIMEOUT, gate->Step(0));
  ASSERT_EQ(S_OK, chain.Push(kSec, 2 * kSec));
  EXPECT_TRUE(chain.sink->Samples().empty());
  // a step from another thread lets exactly one sample through, restamped [0, 1)
  HRESULT stepped = E_FAIL;
  // Step blocks until a sample has gone through, so it needs a thread of its own while this one
  // pushes.
  std::thread stepper([&] { stepped = gate->Step(INFINITE); });
  while (true) {  // the stepper's request is open once a pushed sample is taken
    // Nothing tells this thread when the request has been made, so it keeps pushing. Samples that
    // come too early are dropped, and the first one after the request reaches the sink and ends
    // the loop.
    ASSERT_EQ(S_OK, chain.Push(2 * kSec, 3 * kSec));
    if (!chain.sink->Samples().empty()) break;
    std::this_thread::yield();
  }
  stepper.join();
  EXPECT_EQ(S_OK, stepped);
  // The same step in two halves. Push delivers on this thread, so by the time it returns the step
  // is complete and a wait of 0 is enough.
  ASSERT_EQ(S_OK, gate->RequestStep());
  ASSERT_EQ(S_OK, chain.Push(5 * kSec, 6 * kSec));
  EXPECT_EQ(S_OK, gate->WaitForStep(0));
  std::vector<Received> got = chain.sink->Samples();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(0, got[0].start);
  EXPECT_EQ(1, got[0].stop);
  // Restamped steps are numbered from 0 one unit apart, so the second starts at 1 although it was
  // pushed at 5 s.
  EXPECT_EQ(1, got[1].start);
  LONG dropped = 0, passed = 0;
  gate->GetDroppedCount(&dropped);
  gate->GetPassedCount(&passed);
  EXPECT_EQ(2, passed);
  // Only a lower bound holds: two samples are dropped for certain before the stepper starts, and
  // the loop above may lose any number more.
  EXPECT_LE(2, dropped);
}

// A real graph over a clip made by ffmpeg: the gate holds the decoded stream while paused, then
// steps one frame, then lets the rest run to the end (frames that came in step mode without a
// step asked for are dropped and counted).
TEST_F(ConvertFilters, GateHoldsAndStepsAClip) {
  ASSERT_TRUE(clipMade_);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();
  IBaseFilter* source = nullptr;
  std::u16string name(clip_.begin(), clip_.end());
  ASSERT_EQ(S_OK, graph->AddSourceFilter(name.c_str(), u"source", &source));
  IBaseFilter* gateFilter = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateSampleGateFilter, IID_IBaseFilter, reinterpret_cast<void**>(&gateFilter)));
  auto* sink = new SinkFilter(MEDIATYPE_Video);
  sink->AddRef();
  ASSERT_EQ(S_OK, graph->AddFilter(gateFilter, nullptr));
  ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
  IPin* out = nullptr;
  // Each pin in the list comes with a reference. The first output keeps its own until it has been
  // connected, and the others are released here.
  for (IPin* p : fftest::Pins(source)) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    if (d == PINDIR_OUTPUT && !out) out = p;
    else p->Release();
  }
  ASSERT_NE(nullptr, out);
  // the splitter and decoder come in on the way to the sink; the gate goes in behind them
  ASSERT_EQ(S_OK, graph->Connect(out, &sink->pin));
  out->Release();
  IPin* decoded = nullptr;
  ASSERT_EQ(S_OK, sink->pin.ConnectedTo(&decoded));
  // Disconnect undoes one side only, so it is called for the decoder's pin and for the sink's
  // before the gate goes between them.
  ASSERT_EQ(S_OK, graph->Disconnect(decoded));
  ASSERT_EQ(S_OK, graph->Disconnect(&sink->pin));
  ASSERT_EQ(S_OK, graph->ConnectDirect(decoded, PinOf(gateFilter, 0), nullptr));
  decoded->Release();
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(gateFilter, 1), &sink->pin, nullptr));
  IzrmmSampleGate* gate = nullptr;
  ASSERT_EQ(S_OK, gateFilter->QueryInterface(IID_IzrmmSampleGate, reinterpret_cast<void**>(&gate)));
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));

  // Holding and step mode are set before the graph pauses, because the decoder starts to deliver
  // during Pause and the first frame must already find the gate held.
  EXPECT_EQ(S_OK, gate->SetHoldInPause(TRUE));
  EXPECT_EQ(S_OK, gate->SetStepMode(TRUE));
  control->Pause();
  // the decoded stream waits at the gate; a step asked for now takes its first frame
  EXPECT_EQ(S_OK, gate->RequestStep());
  LONG passed = -1;
  EXPECT_EQ(S_OK, gate->GetPassedCount(&passed));
  // The request alone lets nothing through while the gate holds. It has to be made before the hold
  // ends, since in step mode a frame that finds no request is dropped.
  EXPECT_EQ(0, passed);
  EXPECT_TRUE(sink->Samples().empty());
  EXPECT_EQ(S_OK, gate->SetHoldInPause(FALSE));  // releases the held stream
  EXPECT_EQ(S_OK, gate->WaitForStep(10000));
  EXPECT_EQ(S_OK, gate->GetPassedCount(&passed));
  EXPECT_EQ(1, passed);
  // Frames that come between the finished step and this call are dropped, and how many depends on
  // timing, which is why the final check adds the two counts.
  EXPECT_EQ(S_OK, gate->SetStepMode(FALSE));
  ASSERT_EQ(S_OK, control->Run());
  ASSERT_TRUE(sink->WaitEnd());
  std::vector<Received> got = sink->Samples();
  ASSERT_GE(got.size(), 1u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1].start, got[i].start);
  LONG dropped = -1;
  gate->GetDroppedCount(&dropped);
  const size_t frames = size_t(e2e::ProbeStreamValue(clip_, "v:0", "nb_frames"));
  // Each frame of the clip was either received or counted as dropped; none is lost silently or
  // delivered twice.
  EXPECT_EQ(frames, got.size() + size_t(dropped));
  control->Stop();
  control->Release();
  gate->Release();
  gateFilter->Release();
  source->Release();
  graph->Release();
  sink->Release();
}

// ---- the conversion preview tee: push source -> tee -> main sink, and a preview sink ----

TEST_F(ConvertFilters, PreviewTeePassesEverySampleAndOffersThePreviewAtItsPeriod) {
  // Replaces real time, so preview ticks come only when the test advances the clock. Being
  // declared before the chain, it is destroyed after the chain has stopped the graph.
  zrtest::ManualClockScope manual;
  const CMediaType type = Rgb32Type();
  Chain chain(CreateConvertPreviewTeeFilter, type);
  ASSERT_EQ(S_OK, chain.connected);
  chain.sink->keepBytes = true;
  auto* preview = new SinkFilter;
  preview->AddRef();
  preview->keepBytes = true;
  ASSERT_EQ(S_OK, chain.graph->AddFilter(preview, u"preview"));
  IPin* previewPin = PinOf(chain.filter, 2);
  ASSERT_NE(nullptr, previewPin);
  PIN_INFO info{};
  previewPin->QueryPinInfo(&info);
  // QueryPinInfo adds a reference to the filter it reports, which has to be given back.
  if (info.pFilter) info.pFilter->Release();
  EXPECT_EQ(std::u16string(u"Preview"), std::u16string(info.achName));
  // only the input's exact type
  CMediaType other = type;
  other.SetSubtype(&MEDIASUBTYPE_RGB24);
  EXPECT_NE(S_OK, previewPin->QueryAccept(&other));
  EXPECT_EQ(S_OK, previewPin->QueryAccept(&type));
  ASSERT_EQ(S_OK, chain.graph->ConnectDirect(previewPin, &preview->pin, nullptr));

  auto previewCount = [&] { return preview->Samples().size(); };
  ASSERT_EQ(S_OK, chain.control->Run());
  // before the first frame: black, once per period
  ASSERT_TRUE(manual.WaitForWaiters(1));
  // A waiter on the clock means that the preview has sent its frame and gone to sleep, so the
  // count can be read without a race. Each Advance below is followed by the same wait for that
  // reason.
  EXPECT_EQ(1u, previewCount());
  manual.Advance(200);
  ASSERT_TRUE(manual.WaitForWaiters(1));
  EXPECT_EQ(2u, previewCount());
  // every main-stream sample passes unchanged; the preview takes one of them at the next tick
  for (int i = 0; i < 3; ++i) {
    IMediaSample* s = nullptr;
    ASSERT_EQ(S_OK, chain.source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    s->GetPointer(&p);
    // Each frame is filled with its own value, 0x10 to 0x12, so that both sinks can tell which
    // frame they were given.
    std::memset(p, 0x10 + i, 64);
    s->SetActualDataLength(64);
    REFERENCE_TIME start = i * 400000, stop = start + 400000;
    s->SetTime(&start, &stop);
    ASSERT_EQ(S_OK, chain.source->pin.Deliver(s));
    s->Release();
  }
  std::vector<Received> main = chain.sink->Samples();
  ASSERT_EQ(3u, main.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::vector<BYTE>(64, BYTE(0x10 + i)), main[i].bytes);
    EXPECT_EQ(i * 400000, main[i].start);
  }
  // The clock has stood still during the three pushes, so this tick is the first chance for the
  // preview to show any of them.
  manual.Advance(200);
  ASSERT_TRUE(manual.WaitForWaiters(1));
  manual.Advance(200);  // no new frame: the last one again
  ASSERT_TRUE(manual.WaitForWaiters(1));
  std::vector<Received> shown = preview->Samples();
  ASSERT_EQ(4u, shown.size());
  // untimed, so that a renderer draws each as it comes instead of dropping them as late
  for (const Received& r : shown) EXPECT_FALSE(r.timed);
  for (BYTE b : shown[0].bytes) ASSERT_EQ(0, b);
  // The four previews so far are black, black, 0x10 and 0x10. Frames 0x11 and 0x12 came while one
  // was already waiting for the tick, so only the main output has them.
  EXPECT_EQ(std::vector<BYTE>(64, 0x10), shown[2].bytes);  // the first frame after the tick
  EXPECT_EQ(shown[2].bytes, shown[3].bytes);
  // A frame that comes after the last tick is shown before the end: a conversion shorter than
  // the period does not leave the preview on black.
  {
    // The clock is not advanced after this frame, so only the end of the stream can bring it to
    // the preview.
    IMediaSample* s = nullptr;
    ASSERT_EQ(S_OK, chain.source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::memset(p, 0x40, 64);
    s->SetActualDataLength(64);
    ASSERT_EQ(S_OK, chain.source->pin.Deliver(s));
    s->Release();
  }
  // the end reaches both outputs
  ASSERT_EQ(S_OK, chain.source->End());
  EXPECT_EQ(1, chain.sink->ends);
  // The main sink has its end by the time End returns, while the preview's is waited for.
  EXPECT_TRUE(preview->WaitEnd());
  shown = preview->Samples();
  ASSERT_EQ(5u, shown.size());
  EXPECT_EQ(std::vector<BYTE>(64, 0x40), shown[4].bytes);
  chain.control->Stop();
  preview->Release();
}

TEST_F(ConvertFilters, PreviewTeeConventionsAndTypes) {
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateConvertPreviewTeeFilter, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  IzrmmFilterInfo* info = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IzrmmFilterInfo, reinterpret_cast<void**>(&info)));
  LPWSTR name = nullptr;
  ASSERT_EQ(S_OK, info->GetName(&name));
  EXPECT_EQ(std::u16string(u"ZRMM Convert Preview Tee"), std::u16string(name));
  CoTaskMemFree(name);
  info->Release();
  CLSID clsid{};
  f->GetClassID(&clsid);
  EXPECT_EQ(CLSID_zrmmConvertPreviewTeeFilter, clsid);
  // The tee offers its own interface and, like the other two filters, both seeking interfaces.
  for (const IID* iid : {&IID_IzrmmConvertPreviewTee, &IID_IMediaSeeking, &IID_IMediaPosition}) {
    IUnknown* u = nullptr;
    EXPECT_EQ(S_OK, f->QueryInterface(*iid, reinterpret_cast<void**>(&u)));
    if (u) u->Release();
  }
  // A borrowed pin, valid until the last release of the filter below.
  IPin* in = PinOf(f, 0);
  CMediaType yuy2 = Rgb32Type();
  yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
  CMediaType i420 = Rgb32Type();
  i420.SetSubtype(&MEDIASUBTYPE_IYUV);
  CMediaType audio;
  audio.SetType(&MEDIATYPE_Audio);
  // Packed YUY2 is taken, while planar 4:2:0 is refused even with an otherwise identical video
  // format. The audio type is refused by its major type.
  EXPECT_EQ(S_OK, in->QueryAccept(&yuy2));
  EXPECT_NE(S_OK, in->QueryAccept(&i420));
  EXPECT_NE(S_OK, in->QueryAccept(&audio));
  EXPECT_EQ(0u, f->Release());
}

}  // namespace
