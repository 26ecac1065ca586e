// Color Space Converter: every pair of subtypes on a known picture (both RGB row orders, odd
// sizes), strides and rectangles, the output types offered, refusals, type changes while
// running, and intelligent connect inserting it in a real graph.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <qedit.h>
#include <streams.h>
#include <zr_sysfilters.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "convert_video.h"
#include "ff_filters.h"
#include "ff_support.h"
#include "push_sink.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

// ---- a picture of known colours, written and read in any of the subtypes ----

struct Rgb {
  int r, g, b;
};

// Moderate colours, all inside the YUV gamut.
const Rgb kPalette[8] = {{200, 40, 40},  {40, 200, 40},   {40, 40, 200},  {220, 220, 60},
                         {128, 128, 128}, {24, 24, 24}, {235, 235, 235}, {90, 160, 210}};
constexpr int kBlock = 8;

Rgb PictureAt(int x, int y) { return kPalette[((x / kBlock) * 3 + (y / kBlock) * 5) % 8]; }

// Away from the edges between blocks, where chroma interpolation leaves the colours alone (the
// picture's own borders are checked).
bool NearEdge(int v) {
  int b = v % kBlock;
  return (b <= 1 && v >= kBlock) || b >= kBlock - 3;
}
bool Interior(int x, int y) { return !NearEdge(x) && !NearEdge(y); }

int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(std::lround(v)); }

// BT.601, limited range.
void ToYuv(const Rgb& c, int* y, int* u, int* v) {
  *y = Clamp(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255);
  *u = Clamp(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255);
  *v = Clamp(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255);
}

Rgb FromYuv(int y, int u, int v) {
  double c = 1.164383 * (y - 16);
  return {Clamp(c + 1.596027 * (v - 128)), Clamp(c - 0.391762 * (u - 128) - 0.812968 * (v - 128)),
          Clamp(c + 2.017232 * (u - 128))};
}

struct Sub {
  const GUID* subtype;
  const char* name;
  int bits;
  bool rgb;
};

const Sub kSubs[] = {
    {&MEDIASUBTYPE_RGB24, "RGB24", 24, true},  {&MEDIASUBTYPE_RGB32, "RGB32", 32, true},
    {&MEDIASUBTYPE_RGB565, "RGB565", 16, true}, {&MEDIASUBTYPE_RGB555, "RGB555", 16, true},
    {&MEDIASUBTYPE_ARGB32, "ARGB32", 32, true}, {&MEDIASUBTYPE_YUY2, "YUY2", 16, false},
    {&MEDIASUBTYPE_UYVY, "UYVY", 16, false},    {&MEDIASUBTYPE_YVYU, "YVYU", 16, false},
    {&MEDIASUBTYPE_I420, "I420", 12, false},    {&MEDIASUBTYPE_IYUV, "IYUV", 12, false},
    {&MEDIASUBTYPE_YV12, "YV12", 12, false},    {&MEDIASUBTYPE_NV12, "NV12", 12, false},
};

const Sub& SubOf(const GUID& g) {
  for (const Sub& s : kSubs)
    if (IsEqualGUID(*s.subtype, g)) return s;
  return kSubs[0];
}

// A bitmap description: subtype, biWidth (the row pitch in pixels), |biHeight|, row order and
// where the picture lies in it.
struct Frame {
  const Sub* sub;
  int biWidth, height;
  bool topDown;
  RECT target;  // empty: the whole bitmap
};

bool Planar(const Sub& s) { return s.bits == 12; }

int PackedStride(const Frame& f) { return ((f.biWidth * f.sub->bits + 31) & ~31) / 8; }

size_t FrameSize(const Frame& f) {
  int cw = (f.biWidth + 1) / 2, ch = (f.height + 1) / 2;
  if (!Planar(*f.sub)) return size_t(PackedStride(f)) * f.height;
  if (IsEqualGUID(*f.sub->subtype, MEDIASUBTYPE_NV12)) return size_t(f.biWidth) * f.height + size_t(cw) * 2 * ch;
  return size_t(f.biWidth) * f.height + 2 * size_t(cw) * ch;
}

// Byte offset of row y (from the top) of a packed bitmap.
size_t RowOffset(const Frame& f, int y) {
  int row = (f.sub->rgb && !f.topDown) ? f.height - 1 - y : y;
  return size_t(row) * PackedStride(f);
}

// Planes of a planar frame: Y, U, V offsets and strides.
void PlaneOffsets(const Frame& f, size_t* u, size_t* v, int* cstride) {
  int cw = (f.biWidth + 1) / 2, ch = (f.height + 1) / 2;
  size_t luma = size_t(f.biWidth) * f.height;
  if (IsEqualGUID(*f.sub->subtype, MEDIASUBTYPE_NV12)) {
    *u = luma;
    *v = luma + 1;
    *cstride = cw * 2;
  } else if (IsEqualGUID(*f.sub->subtype, MEDIASUBTYPE_YV12)) {
    *v = luma;
    *u = luma + size_t(cw) * ch;
    *cstride = cw;
  } else {
    *u = luma;
    *v = luma + size_t(cw) * ch;
    *cstride = cw;
  }
}

using Pixels = std::vector<Rgb>;  // w x h, rows from the top

// Writes the picture (w x h of `pixels`) into the frame at its target's top-left corner.
void WriteFrame(const Frame& f, const Pixels& pixels, int w, int h, std::vector<BYTE>* out) {
  out->assign(FrameSize(f), 0);
  BYTE* b = out->data();
  int ox = f.target.left, oy = f.target.top;
  const std::string name = f.sub->name;
  auto at = [&](int x, int y) { return pixels[size_t(y) * w + x]; };
  if (f.sub->rgb) {
    for (int y = 0; y < h; ++y) {
      BYTE* row = b + RowOffset(f, y + oy);
      for (int x = 0; x < w; ++x) {
        Rgb c = at(x, y);
        int X = x + ox;
        if (name == "RGB24") {
          BYTE* p = row + X * 3;
          p[0] = BYTE(c.b), p[1] = BYTE(c.g), p[2] = BYTE(c.r);
        } else if (name == "RGB32" || name == "ARGB32") {
          BYTE* p = row + X * 4;
          p[0] = BYTE(c.b), p[1] = BYTE(c.g), p[2] = BYTE(c.r), p[3] = name == "ARGB32" ? 255 : 0;
        } else {
          int word = name == "RGB565" ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                                      : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
          row[X * 2] = BYTE(word & 0xFF);
          row[X * 2 + 1] = BYTE(word >> 8);
        }
      }
    }
    return;
  }
  if (!Planar(*f.sub)) {
    for (int y = 0; y < h; ++y) {
      BYTE* row = b + RowOffset(f, y + oy);
      for (int x = 0; x < w; x += 2) {
        int y0, u, v, y1, u1, v1;
        ToYuv(at(x, y), &y0, &u, &v);
        ToYuv(at(x + 1 < w ? x + 1 : x, y), &y1, &u1, &v1);
        BYTE* p = row + (x + ox) * 2;
        if (name == "YUY2") p[0] = BYTE(y0), p[1] = BYTE(u), p[2] = BYTE(y1), p[3] = BYTE(v);
        if (name == "UYVY") p[0] = BYTE(u), p[1] = BYTE(y0), p[2] = BYTE(v), p[3] = BYTE(y1);
        if (name == "YVYU") p[0] = BYTE(y0), p[1] = BYTE(v), p[2] = BYTE(y1), p[3] = BYTE(u);
      }
    }
    return;
  }
  size_t uo, vo;
  int cs;
  PlaneOffsets(f, &uo, &vo, &cs);
  int step = IsEqualGUID(*f.sub->subtype, MEDIASUBTYPE_NV12) ? 2 : 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int Y, u, v;
      ToYuv(at(x, y), &Y, &u, &v);
      b[size_t(y + oy) * f.biWidth + x + ox] = BYTE(Y);
      if ((x % 2) == 0 && (y % 2) == 0) {
        size_t c = size_t((y + oy) / 2) * cs + size_t((x + ox) / 2) * step;
        b[uo + c] = BYTE(u);
        b[vo + c] = BYTE(v);
      }
    }
}

// Reads the w x h picture at (ox, oy) of the frame back as RGB.
Pixels ReadFrame(const Frame& f, const BYTE* b, int ox, int oy, int w, int h) {
  Pixels px(size_t(w) * h);
  const std::string name = f.sub->name;
  size_t uo = 0, vo = 0;
  int cs = 0;
  if (Planar(*f.sub)) PlaneOffsets(f, &uo, &vo, &cs);
  int step = IsEqualGUID(*f.sub->subtype, MEDIASUBTYPE_NV12) ? 2 : 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int X = x + ox, Y = y + oy;
      Rgb c{};
      if (f.sub->rgb) {
        const BYTE* row = b + RowOffset(f, Y);
        if (name == "RGB24") {
          c = {row[X * 3 + 2], row[X * 3 + 1], row[X * 3]};
        } else if (name == "RGB32" || name == "ARGB32") {
          c = {row[X * 4 + 2], row[X * 4 + 1], row[X * 4]};
        } else {
          int word = row[X * 2] | (row[X * 2 + 1] << 8);
          if (name == "RGB565")
            c = {((word >> 11) & 31) << 3 | ((word >> 13) & 7), ((word >> 5) & 63) << 2 | ((word >> 9) & 3),
                 (word & 31) << 3 | ((word >> 2) & 7)};
          else
            c = {((word >> 10) & 31) << 3 | ((word >> 12) & 7), ((word >> 5) & 31) << 3 | ((word >> 7) & 7),
                 (word & 31) << 3 | ((word >> 2) & 7)};
        }
      } else if (!Planar(*f.sub)) {
        const BYTE* p = b + RowOffset(f, Y) + (X & ~1) * 2;
        int yy, u, v;
        if (name == "YUY2") yy = (X & 1) ? p[2] : p[0], u = p[1], v = p[3];
        else if (name == "UYVY") yy = (X & 1) ? p[3] : p[1], u = p[0], v = p[2];
        else yy = (X & 1) ? p[2] : p[0], u = p[3], v = p[1];
        c = FromYuv(yy, u, v);
      } else {
        size_t ci = size_t(Y / 2) * cs + size_t(X / 2) * step;
        c = FromYuv(b[size_t(Y) * f.biWidth + X], b[uo + ci], b[vo + ci]);
      }
      px[size_t(y) * w + x] = c;
    }
  return px;
}

CMediaType VideoType(const Frame& f, const RECT& source = RECT{}, bool info2 = false) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(f.sub->subtype);
  BITMAPINFOHEADER* b;
  if (info2) {
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    v->rcSource = source;
    v->rcTarget = f.target;
    v->AvgTimePerFrame = UNITS / 10;
    v->dwPictAspectRatioX = 4;
    v->dwPictAspectRatioY = 3;
    b = &v->bmiHeader;
    mt.SetFormatType(&FORMAT_VideoInfo2);
  } else {
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    v->rcSource = source;
    v->rcTarget = f.target;
    v->AvgTimePerFrame = UNITS / 10;
    b = &v->bmiHeader;
    mt.SetFormatType(&FORMAT_VideoInfo);
  }
  b->biSize = sizeof(BITMAPINFOHEADER);
  b->biWidth = f.biWidth;
  b->biHeight = f.topDown ? -f.height : f.height;
  b->biPlanes = 1;
  b->biBitCount = WORD(f.sub->bits);
  b->biCompression = f.sub->rgb ? BI_RGB : f.sub->subtype->Data1;
  b->biSizeImage = DWORD(FrameSize(f));
  mt.SetSampleSize(b->biSizeImage);
  return mt;
}

// ---- filters around the converter ----

using dstest::PushSource;
using dstest::SinkFilter;

// An allocator that hands out its next buffer with a media type attached, as a renderer does to
// change the format while running.
class TypeAllocator final : public IMemAllocator {
 public:
  TypeAllocator() {
    HRESULT hr = S_OK;
    inner_ = new CMemAllocator("inner", nullptr, &hr);
    inner_->NonDelegatingAddRef();
  }
  ~TypeAllocator() { inner_->NonDelegatingRelease(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMemAllocator)) {
      *ppv = static_cast<IMemAllocator*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* r, ALLOCATOR_PROPERTIES* a) override { return inner_->SetProperties(r, a); }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* p) override { return inner_->GetProperties(p); }
  STDMETHODIMP Commit() override { return inner_->Commit(); }
  STDMETHODIMP Decommit() override { return inner_->Decommit(); }
  STDMETHODIMP GetBuffer(IMediaSample** s, REFERENCE_TIME* a, REFERENCE_TIME* b, DWORD f) override {
    HRESULT hr = inner_->GetBuffer(s, a, b, f);
    if (SUCCEEDED(hr) && pending) {
      (*s)->SetMediaType(&next);
      pending = false;
    }
    return hr;
  }
  STDMETHODIMP ReleaseBuffer(IMediaSample* s) override { return inner_->ReleaseBuffer(s); }
  CMediaType next;
  bool pending = false;

 private:
  CMemAllocator* inner_;
};

// Takes video, proposes the types given, and keeps every sample's bytes with the type in force
// for it.
SinkFilter* NewSink() {
  auto* sink = new SinkFilter(MEDIATYPE_Video);
  sink->keepBytes = true;
  sink->followTypes = true;
  return sink;
}

// Source -> converter -> sink, connected with the types given (none: negotiated).
struct Chain {
  explicit Chain(const CMediaType& in) : source(new PushSource(in)), sink(NewSink()) {
    source->NonDelegatingAddRef();
    sink->NonDelegatingAddRef();
    HRESULT hr = CreateSystemFilter(CLSID_Colour, &conv);
    EXPECT_EQ(S_OK, hr);
    conv->FindPin(u"In", &convIn);
    conv->FindPin(u"Out", &convOut);
  }
  ~Chain() {
    Stop();
    convOut->Disconnect();
    sink->pin.Disconnect();
    source->pin.Disconnect();
    convIn->Disconnect();
    convIn->Release();
    convOut->Release();
    conv->Release();
    source->NonDelegatingRelease();
    sink->NonDelegatingRelease();
  }
  HRESULT ConnectIn() { return source->pin.Connect(convIn, nullptr); }
  HRESULT ConnectOut(const AM_MEDIA_TYPE* mt = nullptr) { return convOut->Connect(&sink->pin, mt); }
  void Pause() {
    sink->Pause();
    conv->Pause();
    source->Pause();
  }
  void Stop() {
    source->Stop();
    conv->Stop();
    sink->Stop();
  }
  PushSource* source;
  SinkFilter* sink;
  TypeAllocator allocator;  // offered by the sink when set on it
  IBaseFilter* conv = nullptr;
  IPin* convIn = nullptr;
  IPin* convOut = nullptr;
};

Pixels Picture(int w, int h) {
  Pixels p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = PictureAt(x, y);
  return p;
}

int Tolerance(const Sub& a, const Sub& b) {
  bool coarse = a.bits == 16 && a.rgb;
  coarse = coarse || (b.bits == 16 && b.rgb);
  bool yuv = !a.rgb || !b.rgb;
  if (coarse) return yuv ? 14 : 8;  // swscale dithers YUV into 16-bit RGB
  return yuv ? 6 : 0;
}

// Compares the picture with what came out, where chroma is not blended at block edges.
void ExpectPicture(const Pixels& want, const Pixels& got, int w, int h, int tolerance, bool interiorOnly,
                   const std::string& what) {
  int bad = 0;
  for (int y = 0; y < h && bad < 5; ++y)
    for (int x = 0; x < w && bad < 5; ++x) {
      if (interiorOnly && !Interior(x, y)) continue;
      const Rgb& a = want[size_t(y) * w + x];
      const Rgb& b = got[size_t(y) * w + x];
      if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance || std::abs(a.b - b.b) > tolerance) {
        ADD_FAILURE() << what << " at (" << x << "," << y << "): want " << a.r << "," << a.g << "," << a.b << " got "
                      << b.r << "," << b.g << "," << b.b;
        ++bad;
      }
    }
}

// ---- every pair of subtypes ----

struct PairCase {
  int in, out;
  bool inTopDown, outTopDown;
};

std::vector<PairCase> AllPairs() {
  std::vector<PairCase> v;
  const int n = int(sizeof kSubs / sizeof kSubs[0]);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      for (int ta = 0; ta < 2; ++ta)
        for (int tb = 0; tb < 2; ++tb) v.push_back({a, b, ta == 1, tb == 1});
  return v;
}

// A 37 x 21 picture (odd both ways) in each subtype comes out in each other with the same
// colours in the same places; a negative biHeight turns RGB rows top-down and leaves YUV as it is.
// One test walks the whole table (576 conversions), each case named in its failures.
TEST(ColourConverter, ConvertsAKnownPictureBetweenEveryPairOfSubtypes) {
  const int w = 37, h = 21;
  Pixels pic = Picture(w, h);
  for (const PairCase& c : AllPairs()) {
    std::string name = std::string(kSubs[c.in].name) + (c.inTopDown ? "(td)" : "") + "->" + kSubs[c.out].name +
                       (c.outTopDown ? "(td)" : "");
    SCOPED_TRACE(name);
    Frame in{&kSubs[c.in], w, h, c.inTopDown, RECT{}};
    Frame out{&kSubs[c.out], w, h, c.outTopDown, RECT{}};
    std::vector<BYTE> bytes;
    WriteFrame(in, pic, w, h, &bytes);
    Chain chain(VideoType(in));
    ASSERT_EQ(S_OK, chain.ConnectIn());
    CMediaType outType = VideoType(out);
    ASSERT_EQ(S_OK, chain.ConnectOut(&outType));
    chain.Pause();
    ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 0));
    ASSERT_EQ(1u, chain.sink->samples.size());
    ASSERT_EQ(FrameSize(out), chain.sink->samples[0].bytes.size());
    Pixels got = ReadFrame(out, chain.sink->samples[0].bytes.data(), 0, 0, w, h);
    bool chroma = !kSubs[c.in].rgb || !kSubs[c.out].rgb;
    ExpectPicture(pic, got, w, h, Tolerance(kSubs[c.in], kSubs[c.out]), chroma, name);
    if (IsEqualGUID(*kSubs[c.out].subtype, MEDIASUBTYPE_ARGB32)) {
      // Opaque: the alpha byte is full.
      EXPECT_EQ(255, chain.sink->samples[0].bytes[3]);
    }
  }
}

// ---- strides and rectangles ----

struct StrideCase {
  const char* name;
  const GUID* in;
  const GUID* out;
  int outBiWidth;
  bool withTarget;  // rcTarget names the picture; else the wider bitmap only pads the rows
};

class Strides : public ::testing::TestWithParam<StrideCase> {};

// A downstream pin asks for a wider bitmap: the picture keeps its size at the left, every row
// at the wider pitch, and the padding is black.
TEST_P(Strides, WiderBitmapPadsTheRows) {
  const StrideCase& c = GetParam();
  const int w = 30, h = 18;
  Frame in{&SubOf(*c.in), w, h, false, RECT{}};
  Frame out{&SubOf(*c.out), c.outBiWidth, h, false, c.withTarget ? RECT{0, 0, w, h} : RECT{}};
  Pixels pic = Picture(w, h);
  std::vector<BYTE> bytes;
  WriteFrame(in, pic, w, h, &bytes);
  Chain chain(VideoType(in));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType outType = VideoType(out);
  ASSERT_EQ(S_OK, chain.ConnectOut(&outType));
  chain.Pause();
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 0));
  ASSERT_EQ(1u, chain.sink->samples.size());
  ASSERT_EQ(FrameSize(out), chain.sink->samples[0].bytes.size());
  const BYTE* b = chain.sink->samples[0].bytes.data();
  ExpectPicture(pic, ReadFrame(out, b, 0, 0, w, h), w, h, Tolerance(*in.sub, *out.sub), true, c.name);
  Pixels pad = ReadFrame(out, b, w, 0, c.outBiWidth - w, h);
  for (const Rgb& p : pad) ASSERT_TRUE(p.r < 8 && p.g < 8 && p.b < 8) << c.name << " padding " << p.r << "," << p.g << "," << p.b;
}

INSTANTIATE_TEST_SUITE_P(All, Strides,
                         ::testing::Values(StrideCase{"rgb32_pitch", &MEDIASUBTYPE_I420, &MEDIASUBTYPE_RGB32, 48, true},
                                           StrideCase{"rgb24_pad", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, 40, false},
                                           StrideCase{"rgb565_pitch", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB565, 33, true},
                                           StrideCase{"i420_pitch", &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_I420, 64, true},
                                           StrideCase{"nv12_pad", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_NV12, 36, false},
                                           StrideCase{"yuy2_pitch", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2, 40, true}),
                         [](const ::testing::TestParamInfo<StrideCase>& i) { return std::string(i.param.name); });

// The picture inside a larger input buffer (input rcTarget), a part of it chosen by the output
// rcSource and placed at the output rcTarget; outside it the output is black.
TEST(ColourConverter, SourceAndTargetRectangles) {
  const int inW = 48, inH = 32;
  // The input picture sits at (8, 4) in its buffer.
  Frame in{&SubOf(MEDIASUBTYPE_RGB24), inW, inH, false, RECT{8, 4, 40, 28}};
  Pixels pic = Picture(32, 24);
  std::vector<BYTE> bytes;
  WriteFrame(in, pic, 32, 24, &bytes);
  // Take 16 x 16 from (8, 8) of the picture; put it at (16, 8) of a 40 x 30 RGB32 bitmap.
  Frame out{&SubOf(MEDIASUBTYPE_RGB32), 40, 30, false, RECT{16, 8, 32, 24}};
  Chain chain(VideoType(in));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType outType = VideoType(out, RECT{8, 8, 24, 24});
  ASSERT_EQ(S_OK, chain.ConnectOut(&outType));
  chain.Pause();
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 0));
  ASSERT_EQ(1u, chain.sink->samples.size());
  const BYTE* b = chain.sink->samples[0].bytes.data();
  Pixels got = ReadFrame(out, b, 16, 8, 16, 16);
  Pixels want(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) want[size_t(y) * 16 + x] = pic[size_t(y + 8) * 32 + x + 8];
  ExpectPicture(want, got, 16, 16, 0, false, "crop");
  Pixels all = ReadFrame(out, b, 0, 0, 40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      if (x >= 16 && x < 32 && y >= 8 && y < 24) continue;
      const Rgb& p = all[size_t(y) * 40 + x];
      ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 0) << "outside at " << x << "," << y;
    }
}

// Different source and target sizes scale: a solid picture stays solid at twice the size.
TEST(ColourConverter, ScalesToTheTargetRectangle) {
  const int w = 20, h = 14;
  Frame in{&SubOf(MEDIASUBTYPE_YUY2), w, h, false, RECT{}};
  Pixels pic(size_t(w) * h, Rgb{90, 160, 210});
  std::vector<BYTE> bytes;
  WriteFrame(in, pic, w, h, &bytes);
  Frame out{&SubOf(MEDIASUBTYPE_RGB24), 2 * w, 2 * h, true, RECT{}};
  Chain chain(VideoType(in));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType outType = VideoType(out);
  ASSERT_EQ(S_OK, chain.ConnectOut(&outType));
  chain.Pause();
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 0));
  ASSERT_EQ(1u, chain.sink->samples.size());
  Pixels got = ReadFrame(out, chain.sink->samples[0].bytes.data(), 0, 0, 2 * w, 2 * h);
  ExpectPicture(Pixels(got.size(), Rgb{90, 160, 210}), got, 2 * w, 2 * h, 6, false, "scaled");
}

// ---- types offered and refused ----

std::vector<GUID> OfferedSubtypes(IPin* pin) {
  std::vector<GUID> subs;
  IEnumMediaTypes* e = nullptr;
  if (FAILED(pin->EnumMediaTypes(&e))) return subs;
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG got = 0;
  while (e->Next(1, &mt, &got) == S_OK && got == 1) {
    subs.push_back(mt->subtype);
    EXPECT_EQ(S_OK, pin->QueryAccept(mt));  // everything offered is accepted
    DeleteMediaType(mt);
  }
  e->Release();
  return subs;
}

TEST(ColourConverter, OffersRgbInputAsItIsThenTheOthers) {
  Frame in{&SubOf(MEDIASUBTYPE_RGB565), 16, 8, true, RECT{}};
  Chain chain(VideoType(in));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  std::vector<GUID> subs = OfferedSubtypes(chain.convOut);
  ASSERT_EQ(12u, subs.size());
  EXPECT_EQ(MEDIASUBTYPE_RGB565, subs[0]);
  EXPECT_EQ(MEDIASUBTYPE_RGB24, subs[1]);
  EXPECT_EQ(MEDIASUBTYPE_RGB32, subs[2]);
  EXPECT_EQ(MEDIASUBTYPE_NV12, subs[11]);
  // The pass-through type keeps the top-down rows; the 565 masks are there.
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, chain.convOut->EnumMediaTypes(&e));
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG got = 0;
  ASSERT_EQ(S_OK, e->Next(1, &mt, &got));
  ASSERT_GE(mt->cbFormat, sizeof(VIDEOINFOHEADER) + 12);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  EXPECT_EQ(-8, v->bmiHeader.biHeight);
  EXPECT_EQ(DWORD(BI_BITFIELDS), v->bmiHeader.biCompression);
  const DWORD* masks = reinterpret_cast<const DWORD*>(mt->pbFormat + sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(0xF800u, masks[0]);
  EXPECT_EQ(0x07E0u, masks[1]);
  EXPECT_EQ(0x001Fu, masks[2]);
  EXPECT_EQ(UNITS / 10, v->AvgTimePerFrame);
  DeleteMediaType(mt);
  e->Release();
}

// A 4:2:0 input offers YUY2 first (a copy of its chroma rows), then RGB, then its own type and
// the other YUV subtypes; other YUV inputs offer RGB first.
TEST(ColourConverter, OffersYuy2FirstFor420InputElseRgb) {
  struct Case {
    const GUID* in;
    std::vector<const GUID*> first;  // the subtypes offered first, in order
    const GUID* taken;               // what a sink without a type of its own takes
  };
  const Case cases[] = {
      {&MEDIASUBTYPE_YV12,
       {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555,
        &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_YV12},
       &MEDIASUBTYPE_YUY2},
      {&MEDIASUBTYPE_I420, {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24}, &MEDIASUBTYPE_YUY2},
      {&MEDIASUBTYPE_NV12, {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24}, &MEDIASUBTYPE_YUY2},
      {&MEDIASUBTYPE_UYVY, {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32}, &MEDIASUBTYPE_RGB24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SubOf(*c.in).name);
    Frame in{&SubOf(*c.in), 16, 8, false, RECT{}};
    Chain chain(VideoType(in, RECT{}, true));
    ASSERT_EQ(S_OK, chain.ConnectIn());
    std::vector<GUID> subs = OfferedSubtypes(chain.convOut);
    ASSERT_EQ(12u, subs.size());
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(*c.first[i], subs[i]) << "position " << i;
    // Each subtype once.
    for (size_t i = 0; i < subs.size(); ++i)
      for (size_t j = i + 1; j < subs.size(); ++j) EXPECT_FALSE(IsEqualGUID(subs[i], subs[j]));
    ASSERT_EQ(S_OK, chain.ConnectOut());
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(S_OK, chain.convOut->ConnectionMediaType(&mt));
    EXPECT_EQ(*c.taken, mt.subtype);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(16, v->bmiHeader.biWidth);
    EXPECT_EQ(8, v->bmiHeader.biHeight);
    EXPECT_EQ(DWORD(16 * 8 * SubOf(*c.taken).bits / 8), v->bmiHeader.biSizeImage);
    FreeMediaType(mt);
  }
}

// 4:2:0 to YUY2 keeps every sample: the luma as it is, each chroma row repeated for the two
// picture rows it covers (no filtering), so that a return to 4:2:0 gets the chroma back.
TEST(ColourConverter, Yuy2From420RepeatsTheChromaRows) {
  const int w = 16, h = 8, cw = w / 2, ch = h / 2;
  Frame in{&SubOf(MEDIASUBTYPE_I420), w, h, false, RECT{}};
  std::vector<BYTE> bytes(size_t(w) * h + 2 * size_t(cw) * ch);
  BYTE* yp = bytes.data();
  BYTE* up = yp + w * h;
  BYTE* vp = up + cw * ch;
  for (int i = 0; i < w * h; ++i) yp[i] = BYTE(16 + (i * 37) % 220);
  for (int i = 0; i < cw * ch; ++i) {
    up[i] = BYTE(20 + (i * 53) % 215);
    vp[i] = BYTE(30 + (i * 71) % 200);
  }
  Chain chain(VideoType(in));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType outType = VideoType(Frame{&SubOf(MEDIASUBTYPE_YUY2), w, h, false, RECT{}});
  ASSERT_EQ(S_OK, chain.ConnectOut(&outType));
  chain.Pause();
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 0));
  ASSERT_EQ(1u, chain.sink->samples.size());
  const std::vector<BYTE>& got = chain.sink->samples[0].bytes;
  ASSERT_EQ(size_t(w) * h * 2, got.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      const BYTE* p = &got[size_t(y) * w * 2 + size_t(x) * 2];
      SCOPED_TRACE(::testing::Message() << "(" << x << "," << y << ")");
      EXPECT_EQ(yp[y * w + x], p[0]);
      EXPECT_EQ(yp[y * w + x + 1], p[2]);
      EXPECT_EQ(up[(y / 2) * cw + x / 2], p[1]);
      EXPECT_EQ(vp[(y / 2) * cw + x / 2], p[3]);
    }
}

TEST(ColourConverter, RefusesWhatItCannotConvert) {
  Frame good{&SubOf(MEDIASUBTYPE_YUY2), 16, 8, false, RECT{}};
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_Colour, &f));
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, f->FindPin(u"In", &in));
  CMediaType goodType = VideoType(good);
  EXPECT_EQ(S_OK, in->QueryAccept(&goodType));
  CMediaType mjpg = VideoType(good);
  mjpg.SetSubtype(&MEDIASUBTYPE_MJPG);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&mjpg));
  auto bad = [&](void (*edit)(VIDEOINFOHEADER*)) {
    CMediaType mt = VideoType(good);
    edit(reinterpret_cast<VIDEOINFOHEADER*>(mt.Format()));
    return in->QueryAccept(&mt);
  };
  EXPECT_EQ(S_FALSE, bad([](VIDEOINFOHEADER* v) { v->bmiHeader.biWidth = 0; }));
  EXPECT_EQ(S_FALSE, bad([](VIDEOINFOHEADER* v) { v->bmiHeader.biHeight = 0; }));
  EXPECT_EQ(S_FALSE, bad([](VIDEOINFOHEADER* v) { v->bmiHeader.biWidth = 1 << 30; }));
  EXPECT_EQ(S_FALSE, bad([](VIDEOINFOHEADER* v) { v->bmiHeader.biBitCount = 24; }));
  EXPECT_EQ(S_FALSE, bad([](VIDEOINFOHEADER* v) { v->rcTarget = RECT{0, 0, 17, 8}; }));
  CMediaType shortBlock = VideoType(good);
  shortBlock.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 4);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&shortBlock));
  CMediaType audio(&MEDIATYPE_Audio);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&audio));
  in->Release();
  f->Release();

  // An output rectangle at an odd column would split YUY2's pixel pairs.
  Chain chain(VideoType(Frame{&SubOf(MEDIASUBTYPE_RGB24), 16, 8, false, RECT{}}));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType odd = VideoType(Frame{&SubOf(MEDIASUBTYPE_YUY2), 20, 8, false, RECT{1, 0, 17, 8}});
  EXPECT_EQ(S_FALSE, chain.convOut->QueryAccept(&odd));
  CMediaType even = VideoType(Frame{&SubOf(MEDIASUBTYPE_YUY2), 20, 8, false, RECT{2, 0, 18, 8}});
  EXPECT_EQ(S_OK, chain.convOut->QueryAccept(&even));
  CMediaType source = VideoType(Frame{&SubOf(MEDIASUBTYPE_RGB32), 16, 8, false, RECT{}}, RECT{0, 0, 17, 8});
  EXPECT_EQ(S_FALSE, chain.convOut->QueryAccept(&source));  // beyond the input picture
}

// A sample shorter than its picture is dropped, not read past its end.
TEST(ColourConverter, DropsAPictureCutShort) {
  Frame in{&SubOf(MEDIASUBTYPE_I420), 16, 8, false, RECT{}};
  Chain chain(VideoType(in));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  ASSERT_EQ(S_OK, chain.ConnectOut());
  chain.Pause();
  std::vector<BYTE> part(FrameSize(in) - 1, 16);
  EXPECT_EQ(S_OK, chain.source->pin.PushFrame(part, 0));
  EXPECT_TRUE(chain.sink->samples.empty());
  std::vector<BYTE> whole;
  WriteFrame(in, Picture(16, 8), 16, 8, &whole);
  EXPECT_EQ(S_OK, chain.source->pin.PushFrame(whole, UNITS / 10));
  EXPECT_EQ(1u, chain.sink->samples.size());
}

// ---- type changes while running ----

// The sink accepts a wider bitmap through QueryAccept and hands out a buffer carrying it; the
// next pictures come at the new pitch.
TEST(ColourConverter, FollowsAnOutputTypeChangeWhileRunning) {
  const int w = 24, h = 16;
  Frame in{&SubOf(MEDIASUBTYPE_I420), w, h, false, RECT{}};
  Frame first{&SubOf(MEDIASUBTYPE_RGB32), w, h, false, RECT{}};
  Frame wider{&SubOf(MEDIASUBTYPE_RGB32), 32, h, true, RECT{0, 0, w, h}};
  Pixels pic = Picture(w, h);
  std::vector<BYTE> bytes;
  WriteFrame(in, pic, w, h, &bytes);
  Chain chain(VideoType(in));
  chain.sink->allocator = &chain.allocator;
  chain.sink->minBuffer = LONG(FrameSize(wider));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType firstType = VideoType(first);
  ASSERT_EQ(S_OK, chain.ConnectOut(&firstType));
  chain.Pause();
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 0));
  CMediaType widerType = VideoType(wider);
  ASSERT_EQ(S_OK, chain.convOut->QueryAccept(&widerType));
  chain.allocator.next = widerType;
  chain.allocator.pending = true;
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, UNITS / 10));
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(bytes, 2 * UNITS / 10));
  ASSERT_EQ(3u, chain.sink->samples.size());
  EXPECT_EQ(FrameSize(first), chain.sink->samples[0].bytes.size());
  ExpectPicture(pic, ReadFrame(first, chain.sink->samples[0].bytes.data(), 0, 0, w, h), w, h, 6, true, "before");
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(chain.sink->samples[size_t(i)].type == widerType);
    ASSERT_EQ(FrameSize(wider), chain.sink->samples[size_t(i)].bytes.size());
    ExpectPicture(pic, ReadFrame(wider, chain.sink->samples[size_t(i)].bytes.data(), 0, 0, w, h), w, h, 6, true, "after");
  }
}

// A sample carrying a new input type (another subtype and size) is converted by it.
TEST(ColourConverter, FollowsAnInputTypeChange) {
  Frame a{&SubOf(MEDIASUBTYPE_RGB24), 16, 16, false, RECT{}};
  Frame b{&SubOf(MEDIASUBTYPE_YUY2), 16, 16, false, RECT{}};
  Frame out{&SubOf(MEDIASUBTYPE_RGB32), 16, 16, false, RECT{}};
  Pixels pic = Picture(16, 16);
  std::vector<BYTE> first, second;
  WriteFrame(a, pic, 16, 16, &first);
  WriteFrame(b, pic, 16, 16, &second);
  Chain chain(VideoType(a));
  ASSERT_EQ(S_OK, chain.ConnectIn());
  CMediaType outType = VideoType(out);
  ASSERT_EQ(S_OK, chain.ConnectOut(&outType));
  chain.Pause();
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(first, 0));
  CMediaType changed = VideoType(b);
  ASSERT_EQ(S_OK, chain.source->pin.PushFrame(second, UNITS / 10, &changed));
  ASSERT_EQ(2u, chain.sink->samples.size());
  ExpectPicture(pic, ReadFrame(out, chain.sink->samples[0].bytes.data(), 0, 0, 16, 16), 16, 16, 0, false, "rgb24");
  ExpectPicture(pic, ReadFrame(out, chain.sink->samples[1].bytes.data(), 0, 0, 16, 16), 16, 16, 6, true, "yuy2");
  AM_MEDIA_TYPE now{};
  ASSERT_EQ(S_OK, chain.convIn->ConnectionMediaType(&now));
  EXPECT_EQ(MEDIASUBTYPE_YUY2, now.subtype);
  FreeMediaType(now);
}

// ---- in a graph ----

class GraphTest : public dshowtest::RegisteredFiltersTest {};

// Upstream of the grabber, filter by filter, as class identifiers.
std::vector<CLSID> ChainAbove(IPin* in) {
  std::vector<CLSID> chain;
  IPin* at = in;
  at->AddRef();
  while (at) {
    IPin* up = nullptr;
    if (at->ConnectedTo(&up) != S_OK) break;
    at->Release();
    at = nullptr;
    PIN_INFO info{};
    up->QueryPinInfo(&info);
    up->Release();
    CLSID id{};
    info.pFilter->GetClassID(&id);
    chain.push_back(id);
    for (IPin* p : fftest::Pins(info.pFilter)) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      if (d == PINDIR_INPUT && !at) {
        at = p;
        at->AddRef();
      }
      p->Release();
    }
    info.pFilter->Release();
  }
  if (at) at->Release();
  return chain;
}

// Runs clip -> ... -> grabber (wanting `subtype`) -> null renderer; returns the chain above the
// grabber and the last frame.
void RunGrab(const std::string& clip, const GUID& subtype, std::vector<CLSID>* chain, std::vector<BYTE>* last,
             LONG* frames) {
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
  IBaseFilter* source = nullptr;
  std::u16string name(clip.begin(), clip.end());
  ASSERT_EQ(S_OK, graph->AddSourceFilter(name.c_str(), u"source", &source));
  IBaseFilter* grabber = nullptr;
  IBaseFilter* null = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_SampleGrabber, &grabber));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_NullRenderer, &null));
  ISampleGrabber* sg = nullptr;
  ASSERT_EQ(S_OK, grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg)));
  AM_MEDIA_TYPE want{};
  want.majortype = MEDIATYPE_Video;
  want.subtype = subtype;
  ASSERT_EQ(S_OK, sg->SetMediaType(&want));
  ASSERT_EQ(S_OK, sg->SetBufferSamples(TRUE));
  ASSERT_EQ(S_OK, graph->AddFilter(grabber, u"grabber"));
  ASSERT_EQ(S_OK, graph->AddFilter(null, u"null"));
  IPin* out = nullptr;
  IPin* gin = nullptr;
  IPin* gout = nullptr;
  IPin* nin = nullptr;
  ASSERT_EQ(S_OK, source->FindPin(u"Output", &out));
  grabber->FindPin(u"In", &gin);
  grabber->FindPin(u"Out", &gout);
  null->FindPin(u"In", &nin);
  ASSERT_EQ(S_OK, graph->Connect(out, gin));
  ASSERT_EQ(S_OK, graph->Connect(gout, nin));
  *chain = ChainAbove(gin);
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();
  IMediaControl* mc = nullptr;
  IMediaEvent* me = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&me));
  ASSERT_TRUE(SUCCEEDED(mc->Run()));
  LONG code = 0;
  EXPECT_EQ(S_OK, me->WaitForCompletion(zrtest::kHangGuardMs, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  mc->Stop();
  LONG size = 0;
  ASSERT_EQ(S_OK, sg->GetCurrentBuffer(&size, nullptr));
  std::vector<LONG> buf(size_t(size) / sizeof(LONG) + 1);
  ASSERT_EQ(S_OK, sg->GetCurrentBuffer(&size, buf.data()));
  last->assign(reinterpret_cast<BYTE*>(buf.data()), reinterpret_cast<BYTE*>(buf.data()) + size);
  *frames = size;
  for (IPin* p : {out, gin, gout, nin}) p->Release();
  mc->Release();
  me->Release();
  sg->Release();
  grabber->Release();
  null->Release();
  source->Release();
  graph->Release();
}

// A grabber wanting RGB565 (which the decoder does not give) gets the converter put in front of
// it; one wanting RGB24 connects to the decoder itself. Both see the same picture.
TEST_F(GraphTest, IntelligentConnectInsertsTheConverterWhenNeeded) {
  zrtest::TempDir dir;
  std::string clip = dir.file("v.avi");
  ASSERT_TRUE(fftest::MakeClip(clip, "-c:v mpeg4 -q:v 2", true, false));
  std::vector<CLSID> direct, converted;
  std::vector<BYTE> rgb24, rgb565;
  LONG n24 = 0, n565 = 0;
  RunGrab(clip, MEDIASUBTYPE_RGB24, &direct, &rgb24, &n24);
  RunGrab(clip, MEDIASUBTYPE_RGB565, &converted, &rgb565, &n565);
  ASSERT_GE(direct.size(), 1u);
  EXPECT_EQ(CLSID_ZrFFmpegVideoDecoder, direct[0]);
  ASSERT_GE(converted.size(), 2u);
  EXPECT_EQ(CLSID_Colour, converted[0]);
  EXPECT_EQ(CLSID_ZrFFmpegVideoDecoder, converted[1]);
  ASSERT_EQ(size_t(64 * 48 * 3), rgb24.size());
  ASSERT_EQ(size_t(64 * 48 * 2), rgb565.size());
  Frame f24{&SubOf(MEDIASUBTYPE_RGB24), 64, 48, false, RECT{}};
  Frame f565{&SubOf(MEDIASUBTYPE_RGB565), 64, 48, false, RECT{}};
  Pixels a = ReadFrame(f24, rgb24.data(), 0, 0, 64, 48);
  Pixels b = ReadFrame(f565, rgb565.data(), 0, 0, 64, 48);
  // The decoder's RGB24 and the converter's RGB565 of the same I420 frame: the same picture
  // within 565 steps and the two paths' chroma rounding.
  double diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b);
  EXPECT_LT(diff / (3.0 * a.size()), 6.0);
}

// The display name the callers bind gives this filter.
TEST_F(GraphTest, BindsByItsDeviceMoniker) {
  IBindCtx* ctx = nullptr;
  ASSERT_EQ(S_OK, CreateBindCtx(0, &ctx));
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(S_OK, MkParseDisplayName(
                      ctx, u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{1643E180-90F5-11CE-97D5-00AA0055595A}",
                      &eaten, &m));
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  CLSID id{};
  f->GetClassID(&id);
  EXPECT_EQ(CLSID_Colour, id);
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(S_OK, m->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(S_OK, bag->Read(u"FriendlyName", &v, nullptr));
  EXPECT_EQ(std::u16string(u"Color Space Converter"), std::u16string(v.bstrVal));
  VariantClear(&v);
  bag->Release();
  f->Release();
  m->Release();
  ctx->Release();
}

}  // namespace
