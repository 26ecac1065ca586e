// The subpicture mixer: the resize engine's arithmetic, and the filter blending subpictures into
// video in a real graph, created from its registration.
#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <streams.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dvd_disc.h"
#include "push_sink.h"
#include "resize_engine.h"
#include "subpicture_resizer.h"
#include "submix.h"
#include "system_objects.h"
#include "zr_sysfilters.h"
#include "zr_test.h"

namespace {

// ---- resize engine ----

struct Context {
  ResizeContext* c = nullptr;
  ~Context() {
    if (c) FreeResizeContext(c);
  }
};

TEST(ResizeEngine, RefusesBadArguments) {
  Context ctx;
  EXPECT_EQ(-13, CreateResizeContext(&ctx.c, 0, 10, 32, 10, 10, 40, 0, 0, 1));
  EXPECT_EQ(nullptr, ctx.c);
  EXPECT_EQ(-13, CreateResizeContext(&ctx.c, 10, -1, 32, 10, 10, 40, 40, 0, 1));
  uint8_t buffer[64] = {};
  EXPECT_EQ(-814, ResizeFrame(buffer, nullptr, nullptr));
  EXPECT_EQ(-814, FreeResizeContext(nullptr));
  // An unknown mode: the context comes back but cannot resize.
  EXPECT_EQ(-13, CreateResizeContext(&ctx.c, 4, 4, 32, 8, 8, 32, 16, 0, 3));
  ASSERT_NE(nullptr, ctx.c);
  EXPECT_EQ(-814, ResizeFrame(buffer, buffer, ctx.c));
}

TEST(ResizeEngine, EqualSizesCopyRows) {
  // Four rows of 6 bytes, read bottom-up (negative stride) into rows of 8 bytes.
  std::vector<uint8_t> src(24), dst(32, 0xEE);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i);
  Context ctx;
  ASSERT_EQ(1, CreateResizeContext(&ctx.c, 2, 4, 24, 2, 4, -6, 8, 0, 1));
  ASSERT_EQ(1, ResizeFrame(dst.data(), src.data() + 18, ctx.c));
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(src[size_t((3 - r) * 6 + k)], dst[size_t(r * 8 + k)]) << r;
    EXPECT_EQ(0xEE, dst[size_t(r * 8 + 6)]);  // only min(|source stride|, |destination stride|) bytes
  }
}

// Rows of the source that destination rows come from: floor(i * n / m).
TEST(ResizeEngine, ReducingRowsPickNearest) {
  for (int mode : {0, 1}) {
    const int w = 4, sh = 576, dh = 480;
    std::vector<uint8_t> src(size_t(w) * sh), dst(size_t(w) * dh);
    for (int r = 0; r < sh; ++r) std::memset(&src[size_t(r) * w], r & 0xFF, w);
    Context ctx;
    ASSERT_EQ(1, CreateResizeContext(&ctx.c, w, dh, 8, w, sh, w, w, 0, mode));
    ASSERT_EQ(1, ResizeFrame(dst.data(), src.data(), ctx.c));
    for (int i = 0; i < dh; ++i)
      for (int k = 0; k < w; ++k) ASSERT_EQ(uint8_t((i * sh / dh) & 0xFF), dst[size_t(i) * w + k]) << mode << " " << i;
  }
}

TEST(ResizeEngine, FastEnlargesWithMeans) {
  // One row a, b to four samples: a, (a + b) >> 1, b, b; each byte of AYUV on its own.
  const uint8_t a[4] = {10, 20, 30, 255}, b[4] = {21, 41, 61, 0};
  std::vector<uint8_t> src(8), dst(16);
  std::memcpy(&src[0], a, 4);
  std::memcpy(&src[4], b, 4);
  Context ctx;
  ASSERT_EQ(1, CreateResizeContext(&ctx.c, 4, 1, 32, 2, 1, 8, 16, 0, 1));
  ASSERT_EQ(1, ResizeFrame(dst.data(), src.data(), ctx.c));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(a[k], dst[size_t(k)]);
    EXPECT_EQ((a[k] + b[k]) >> 1, dst[size_t(4 + k)]);
    EXPECT_EQ(b[k], dst[size_t(8 + k)]);
    EXPECT_EQ(b[k], dst[size_t(12 + k)]);
  }
  // A source one row high: every destination row is that row resized across.
  Context tall;
  std::vector<uint8_t> grown(16 * 5);
  ASSERT_EQ(1, CreateResizeContext(&tall.c, 4, 5, 32, 2, 1, 8, 16, 0, 1));
  ASSERT_EQ(1, ResizeFrame(grown.data(), src.data(), tall.c));
  for (int r = 1; r < 5; ++r) EXPECT_EQ(0, std::memcmp(grown.data(), grown.data() + r * 16, 16)) << r;
}

TEST(ResizeEngine, FastYuy2PairsAreResampledAsTriples) {
  // Two pairs (Y0 U Y1 V) enlarged from 4 to 8 pixels across, one row.
  const uint8_t src[8] = {10, 100, 20, 200, 30, 110, 40, 210};
  uint8_t dst[16] = {};
  Context ctx;
  ASSERT_EQ(1, CreateResizeContext(&ctx.c, 8, 1, 16, 4, 1, 8, 16, kResizeFormatYuy2, 1));
  ASSERT_EQ(1, ResizeFrame(dst, src, ctx.c));
  // Triples (U, Y, V): 100/10/200, 100/20/200, 110/30/210, 110/40/210 enlarged by 2 gives
  // t0, mean(t0, t1), t1, mean(t1, t2), t2, mean(t2, t3), t3, t3.
  const int Y[8] = {10, 15, 20, 25, 30, 35, 40, 40};
  const int U[8] = {100, 100, 100, 105, 110, 110, 110, 110};
  const int V[8] = {200, 200, 200, 205, 210, 210, 210, 210};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Y[2 * p], dst[p * 4 + 0]) << p;
    EXPECT_EQ((U[2 * p] + U[2 * p + 1]) >> 1, dst[p * 4 + 1]) << p;
    EXPECT_EQ(Y[2 * p + 1], dst[p * 4 + 2]) << p;
    EXPECT_EQ((V[2 * p] + V[2 * p + 1]) >> 1, dst[p * 4 + 3]) << p;
  }
}

TEST(ResizeEngine, NearestPicksBitsAndNibbles) {
  // 1 bit: 8 pixels 10110010 halved across takes pixels 0, 2, 4, 6: 1, 1, 0, 1.
  const uint8_t bits[1] = {0xB2};
  uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  Context one;
  ASSERT_EQ(1, CreateResizeContext(&one.c, 4, 1, 1, 8, 1, 4, 4, 0, 0));
  ASSERT_EQ(1, ResizeFrame(out, bits, one.c));
  EXPECT_EQ(0xD0, out[0]);
  EXPECT_EQ(0, out[1]);  // the destination row is cleared first
  // 4 bits: nibbles 1 2 3 4 doubled across: 1 1 2 2 3 3 4 4.
  const uint8_t nibbles[2] = {0x12, 0x34};
  uint8_t wide[4] = {};
  Context four;
  ASSERT_EQ(1, CreateResizeContext(&four.c, 8, 1, 4, 4, 1, 2, 4, 0, 0));
  ASSERT_EQ(1, ResizeFrame(wide, nibbles, four.c));
  EXPECT_EQ(0x11, wide[0]);
  EXPECT_EQ(0x22, wide[1]);
  EXPECT_EQ(0x33, wide[2]);
  EXPECT_EQ(0x44, wide[3]);
}

TEST(SubpictureResizer, PlanarPlanesAndRefusals) {
  // 16x12 to 16x8, strides 16: planes found one after the other, chroma at halved sizes.
  std::vector<uint8_t> src(16 * 12 * 3 / 2), dst(16 * 8 * 3 / 2, 0);
  std::memset(src.data(), 10, 16 * 12);
  std::memset(src.data() + 16 * 12, 20, 16 * 12 / 4);
  std::memset(src.data() + 16 * 12 * 5 / 4, 30, 16 * 12 / 4);
  CSubpictureResizer r;
  r.SetDstWidth(16), r.SetDstHeight(8), r.SetSrcWidth(16), r.SetSrcHeight(12), r.SetBitsPerPixel(12);
  r.SetSrcStride(16), r.SetDstStride(16), r.SetFormat(14), r.SetMode(1);
  ASSERT_EQ(S_OK, r.Resize(src.data(), dst.data()));
  for (size_t i = 0; i < dst.size(); ++i) {
    const int want = i < 128 ? 10 : i < 160 ? 20 : 30;
    ASSERT_EQ(want, dst[i]) << i;
  }
  r.SetSrcHeight(11);  // odd planar height
  EXPECT_EQ(E_INVALIDARG, r.Resize(src.data(), dst.data()));
  r.SetSrcHeight(12);
  r.SetFormat(12), r.SetBitsPerPixel(16), r.SetDstWidth(15);  // YUY2 needs even widths
  EXPECT_EQ(E_INVALIDARG, r.Resize(src.data(), dst.data()));
  r.SetDstWidth(16);
  r.SetMode(3);
  EXPECT_EQ(E_INVALIDARG, r.Resize(src.data(), dst.data()));
}

// ---- the mixer in a graph ----

std::vector<BYTE> Yuy2Frame(int w, int h, BYTE y, BYTE u, BYTE v) {
  std::vector<BYTE> f(size_t(w) * 2 * h);
  for (size_t i = 0; i < f.size(); i += 4) f[i] = y, f[i + 1] = u, f[i + 2] = y, f[i + 3] = v;
  return f;
}

CMediaType VideoType(const GUID& subtype, int w, int h, int bits, RECT target, bool info2 = false) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  BITMAPINFOHEADER* bmi;
  if (info2) {
    mt.SetFormatType(&FORMAT_VideoInfo2);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    std::memset(vih, 0, sizeof(*vih));
    vih->rcTarget = target;
    bmi = &vih->bmiHeader;
  } else {
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(vih, 0, sizeof(*vih));
    vih->rcTarget = target;
    bmi = &vih->bmiHeader;
  }
  bmi->biSize = sizeof(BITMAPINFOHEADER);
  bmi->biWidth = w;
  bmi->biHeight = h;
  bmi->biBitCount = WORD(bits);
  bmi->biPlanes = 1;
  bmi->biSizeImage = DWORD(w * h * bits / 8);
  mt.SetSampleSize(bmi->biSizeImage);
  return mt;
}

// The pin of that name (QueryPinInfo), with a reference.
IPin* PinOf(IBaseFilter* f, const char16_t* name) {
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  while (!found && e->Next(1, &pin, nullptr) == S_OK) {
    PIN_INFO info;
    pin->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    if (std::u16string(info.achName) == name)
      found = pin;
    else
      pin->Release();
  }
  e->Release();
  return found;
}

class SubMix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(reg_, cookie_);
    module_ = LoadLibraryA(ZM_MODULE_ZMVSubMix);
    ASSERT_NE(nullptr, module_);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
  }
  static void TearDownTestSuite() {
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllUnregisterServer"));
    if (unreg) {
      EXPECT_EQ(S_OK, unreg());
    }
    FreeLibrary(module_);
    dshowtest::UnregisterForSuite(reg_, cookie_);
  }

  // A graph: video -> mixer -> sink, subpicture source -> mixer's "Subpicture", paused.
  void Build(const CMediaType& video, const CMediaType& sub, LONG subBuffer = 0) {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZMVSubMix, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&mixer_)));
    videoSrc_ = new dstest::PushSource(video, 1, LONG(video.GetSampleSize()));
    subSrc_ = new dstest::PushSource(sub, 1, subBuffer ? subBuffer : LONG(sub.GetSampleSize()));
    sink_ = new dstest::SinkFilter(MEDIATYPE_Video);
    sink_->keepBytes = true;
    for (CBaseFilter* f : {static_cast<CBaseFilter*>(videoSrc_), static_cast<CBaseFilter*>(subSrc_),
                           static_cast<CBaseFilter*>(sink_)})
      f->AddRef();
    ASSERT_EQ(S_OK, graph_->AddFilter(videoSrc_, u"video"));
    ASSERT_EQ(S_OK, graph_->AddFilter(subSrc_, u"subpicture"));
    ASSERT_EQ(S_OK, graph_->AddFilter(mixer_, u"mixer"));
    ASSERT_EQ(S_OK, graph_->AddFilter(sink_, u"sink"));
    IPin* in = PinOf(mixer_, u"Input");
    IPin* out = PinOf(mixer_, u"Output");
    subPin_ = PinOf(mixer_, u"Subpicture");
    ASSERT_TRUE(in && out && subPin_);
    ASSERT_EQ(S_OK, graph_->ConnectDirect(&videoSrc_->pin, in, nullptr));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(out, &sink_->pin, nullptr));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(&subSrc_->pin, subPin_, nullptr));
    in->Release();
    out->Release();
    ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)));
  }
  void SetActive(BOOL on) {
    IVMRVideoStreamControl9* stream = nullptr;
    ASSERT_EQ(S_OK, subPin_->QueryInterface(IID_IVMRVideoStreamControl9, reinterpret_cast<void**>(&stream)));
    ASSERT_EQ(S_OK, stream->SetStreamActiveState(on));
    BOOL got = !on;
    EXPECT_EQ(S_OK, stream->GetStreamActiveState(&got));
    EXPECT_EQ(on, got);
    stream->Release();
  }
  void Pause() {
    ASSERT_TRUE(SUCCEEDED(control_->Pause()));
    OAFilterState s;
    ASSERT_EQ(S_OK, control_->GetState(2000, &s));
  }
  // The frame as the sink got it after pushing `frame`.
  std::vector<BYTE> Pass(const std::vector<BYTE>& frame) {
    sink_->Clear();
    EXPECT_EQ(S_OK, videoSrc_->pin.PushFrame(frame, 0));
    auto got = sink_->Samples();
    return got.empty() ? std::vector<BYTE>() : got.back().bytes;
  }
  void TearDown() override {
    if (control_) {
      control_->Stop();
      control_->Release();
    }
    if (subPin_) subPin_->Release();
    if (graph_) graph_->Release();
    if (mixer_) mixer_->Release();
    for (CBaseFilter* f : {static_cast<CBaseFilter*>(videoSrc_), static_cast<CBaseFilter*>(subSrc_),
                           static_cast<CBaseFilter*>(sink_)}) {
      if (f) f->Release();
    }
  }

  static zrtest::RegistryScope* reg_;
  static DWORD cookie_;
  static HMODULE module_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IBaseFilter* mixer_ = nullptr;
  IPin* subPin_ = nullptr;
  dstest::PushSource *videoSrc_ = nullptr, *subSrc_ = nullptr;
  dstest::SinkFilter* sink_ = nullptr;
};
zrtest::RegistryScope* SubMix::reg_ = nullptr;
DWORD SubMix::cookie_ = 0;
HMODULE SubMix::module_ = nullptr;

// AYUV pixels (V U Y A) of a w x h subpicture, all transparent but those set.
struct Ayuv {
  int w, h;
  std::vector<BYTE> bytes;
  Ayuv(int w, int h) : w(w), h(h), bytes(size_t(w) * 4 * h, 0) {}
  void Set(int x, int y, BYTE v, BYTE u, BYTE luma, BYTE a) {
    BYTE* p = &bytes[(size_t(y) * w + x) * 4];
    p[0] = v, p[1] = u, p[2] = luma, p[3] = a;
  }
};

struct BlendCase {
  const char* name;
  std::function<void(Ayuv&)> draw;
  BYTE videoY;
  // Expected Y0, U, Y1, V of the first pair.
  BYTE y0, u, y1, v;
};

class SubMixBlend : public SubMix, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(SubMixBlend, FirstPair) {
  const BlendCase& c = GetParam();
  Build(VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {0, 0, 8, 4}), VideoType(MEDIASUBTYPE_AYUV, 8, 4, 32, {0, 0, 8, 4}));
  SetActive(TRUE);
  Pause();
  Ayuv sub(8, 4);
  c.draw(sub);
  ASSERT_EQ(S_OK, subSrc_->pin.Push(sub.bytes, nullptr, nullptr));
  auto out = Pass(Yuy2Frame(8, 4, c.videoY, 60, 70));
  ASSERT_EQ(64u, out.size());
  EXPECT_EQ(c.y0, out[0]);
  EXPECT_EQ(c.u, out[1]);
  EXPECT_EQ(c.y1, out[2]);
  EXPECT_EQ(c.v, out[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubMixBlend,
    ::testing::Values(
        BlendCase{"OpaqueWhiteEven", [](Ayuv& s) { s.Set(0, 0, 128, 128, 235, 255); }, 16, 235, 128, 16, 128},
        BlendCase{"OpaqueWhiteOdd", [](Ayuv& s) { s.Set(1, 0, 128, 128, 235, 255); }, 16, 16, 60, 235, 70},
        // (200 x 128 + 100 x 127) / 255 = 150, the remainder dropped.
        BlendCase{"HalfAlpha", [](Ayuv& s) { s.Set(0, 0, 70, 60, 200, 128); }, 100, 150, 60, 100, 70},
        BlendCase{"EvenTransparentKeepsChroma",
                  [](Ayuv& s) {
                    s.Set(0, 0, 0, 0, 200, 0);
                    s.Set(1, 0, 10, 10, 200, 255);
                  },
                  100, 100, 60, 200, 70}),
    [](const ::testing::TestParamInfo<BlendCase>& i) { return std::string(i.param.name); });

TEST_F(SubMix, InactiveStreamAndEmptyTargetPassFramesUnchanged) {
  Build(VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {0, 0, 8, 4}), VideoType(MEDIASUBTYPE_AYUV, 8, 4, 32, {0, 0, 0, 0}));
  Pause();
  Ayuv sub(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) sub.Set(x, y, 1, 2, 3, 255);
  ASSERT_EQ(S_OK, subSrc_->pin.Push(sub.bytes, nullptr, nullptr));
  const auto frame = Yuy2Frame(8, 4, 50, 60, 70);
  EXPECT_EQ(frame, Pass(frame));  // never switched on
  SetActive(TRUE);
  EXPECT_EQ(frame, Pass(frame));  // the subpicture's placement rectangle is empty
}

TEST_F(SubMix, TallerSubpictureBlendsRowsInsideTheVideo) {
  // 8x4 video, 8x6 subpicture whose extra rows are transparent: stored as received; rows 0-3.
  Build(VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {0, 0, 8, 4}), VideoType(MEDIASUBTYPE_AYUV, 8, 6, 32, {0, 0, 8, 6}));
  SetActive(TRUE);
  Pause();
  Ayuv sub(8, 6);
  for (int y = 0; y < 4; ++y) sub.Set(0, y, 128, 128, BYTE(100 + y), 255);
  ASSERT_EQ(S_OK, subSrc_->pin.Push(sub.bytes, nullptr, nullptr));
  auto out = Pass(Yuy2Frame(8, 4, 16, 60, 70));
  ASSERT_EQ(64u, out.size());
  for (int y = 0; y < 4; ++y) EXPECT_EQ(100 + y, out[size_t(y) * 16]) << y;
}

TEST_F(SubMix, VisiblePixelBelowTheVideoShrinksTheSubpicture) {
  // 8x4 video; the 8x8 subpicture arrives with its type (so a resizer is made) and a visible pixel
  // in row 6: it is shrunk to 8x4, its row 6 landing on row 3.
  const CMediaType subType = VideoType(MEDIASUBTYPE_AYUV, 8, 8, 32, {0, 0, 8, 8});
  Build(VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {0, 0, 8, 4}), subType);
  SetActive(TRUE);
  Pause();
  Ayuv sub(8, 8);
  sub.Set(0, 6, 128, 128, 200, 255);
  ASSERT_EQ(S_OK, subSrc_->pin.Push(sub.bytes.data(), sub.bytes.size(), nullptr, nullptr, &subType));
  auto out = Pass(Yuy2Frame(8, 4, 16, 60, 70));
  ASSERT_EQ(64u, out.size());
  EXPECT_EQ(200, out[3 * 16]);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(16, out[size_t(y) * 16]) << y;
}

TEST_F(SubMix, PlacementPastTheRealPicturesIsClipped) {
  // Both placement rectangles claim 64x64 while the pictures are 8x4 and the subpicture's sample
  // holds only two rows: the blend stays inside both.
  Build(VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {0, 0, 64, 64}), VideoType(MEDIASUBTYPE_AYUV, 8, 4, 32, {0, 0, 64, 64}),
        8 * 4 * 2);
  SetActive(TRUE);
  Pause();
  Ayuv sub(8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) sub.Set(x, y, 128, 128, 99, 255);
  ASSERT_EQ(S_OK, subSrc_->pin.Push(sub.bytes, nullptr, nullptr));
  auto out = Pass(Yuy2Frame(8, 4, 16, 60, 70));
  ASSERT_EQ(64u, out.size());
  EXPECT_EQ(99, out[16]);      // row 1 blended
  EXPECT_EQ(16, out[2 * 16]);  // row 2: past the stored rows
}

TEST_F(SubMix, ActivationForgetsTheSubpicture) {
  Build(VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {0, 0, 8, 4}), VideoType(MEDIASUBTYPE_AYUV, 8, 4, 32, {0, 0, 8, 4}));
  SetActive(TRUE);
  Pause();
  Ayuv sub(8, 4);
  sub.Set(0, 0, 128, 128, 235, 255);
  ASSERT_EQ(S_OK, subSrc_->pin.Push(sub.bytes, nullptr, nullptr));
  const auto frame = Yuy2Frame(8, 4, 16, 60, 70);
  EXPECT_EQ(235, Pass(frame)[0]);
  EXPECT_EQ(235, Pass(frame)[0]);  // kept for every following frame
  ASSERT_EQ(S_OK, control_->Stop());
  Pause();
  EXPECT_EQ(frame, Pass(frame));
}

TEST_F(SubMix, RefusesOtherTypes) {
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZMVSubMix, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&mixer_)));
  IEnumPins* pins = nullptr;
  ASSERT_EQ(S_OK, mixer_->EnumPins(&pins));
  IPin* all[4] = {};
  ULONG n = 0;
  pins->Next(4, all, &n);
  pins->Release();
  ASSERT_EQ(3u, n);
  const char16_t* names[3] = {u"Input", u"Subpicture", u"Output"};
  for (ULONG i = 0; i < n; ++i) {
    PIN_INFO info;
    all[i]->QueryPinInfo(&info);
    EXPECT_EQ(std::u16string(names[i]), std::u16string(info.achName));
    if (info.pFilter) info.pFilter->Release();
    // FindPin knows each pin by its name.
    IPin* found = nullptr;
    EXPECT_EQ(S_OK, mixer_->FindPin(names[i], &found)) << i;
    EXPECT_EQ(all[i], found) << i;
    if (found) found->Release();
  }
  IPin* none = nullptr;
  EXPECT_EQ(VFW_E_NOT_FOUND, mixer_->FindPin(u"Subpictures", &none));
  // RGB video at "Input", YUY2 at "Subpicture".
  const CMediaType rgb = VideoType(MEDIASUBTYPE_RGB24, 8, 4, 24, {});
  const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, {}, true);
  const CMediaType ayuv = VideoType(MEDIASUBTYPE_AYUV, 8, 4, 32, {});
  EXPECT_EQ(S_FALSE, all[0]->QueryAccept(&rgb));
  EXPECT_EQ(S_OK, all[0]->QueryAccept(&yuy2));
  EXPECT_EQ(S_FALSE, all[1]->QueryAccept(&yuy2));
  EXPECT_EQ(S_OK, all[1]->QueryAccept(&ayuv));
  for (ULONG i = 0; i < n; ++i) all[i]->Release();
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(S_OK, mixer_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  UINT count = 0;
  EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  dispatch->Release();
}

}  // namespace

namespace {

// A disc's subtitle through the system's DVD navigator and DVD video decoder into the mixer: the
// decoder switches the mixer's stream on, and the mixed frames show the white box while the
// subtitle is due and nowhere else, and none of it before or after.
TEST_F(SubMix, MixesTheDvdDecodersSubtitles) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeSubtitledDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph_)));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZMVSubMix, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&mixer_)));
  IBaseFilter *nav = nullptr, *decoder = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DVDNavigator, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&nav)));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrFFmpegDvdVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&decoder)));
  struct Held {
    IBaseFilter *nav, *decoder;
    ~Held() {
      nav->Release();
      decoder->Release();
    }
  } held{nav, decoder};
  sink_ = new dstest::SinkFilter(MEDIATYPE_Video);
  sink_->AddRef();
  sink_->keepBytes = true;
  IDvdControl2* control = nullptr;
  ASSERT_EQ(S_OK, nav->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control)));
  const std::u16string path(folder.begin(), folder.end());
  EXPECT_EQ(S_OK, control->SetDVDDirectory(path.c_str()));
  ASSERT_EQ(S_OK, graph_->AddFilter(nav, u"DVD"));
  ASSERT_EQ(S_OK, graph_->AddFilter(decoder, u"decoder"));
  ASSERT_EQ(S_OK, graph_->AddFilter(mixer_, u"mixer"));
  ASSERT_EQ(S_OK, graph_->AddFilter(sink_, u"sink"));
  IPin *navVideo = PinOf(nav, u"Video"), *navSub = PinOf(nav, u"SubPicture");
  IPin *decIn = PinOf(decoder, u"XForm In"), *decSub = PinOf(decoder, u"SubPicture");
  IPin *decOut = PinOf(decoder, u"XForm Out"), *decSubOut = PinOf(decoder, u"Subpicture Out");
  IPin *in = PinOf(mixer_, u"Input"), *out = PinOf(mixer_, u"Output");
  subPin_ = PinOf(mixer_, u"Subpicture");
  std::vector<IPin*> pins = {navVideo, navSub, decIn, decSub, decOut, decSubOut, in, out};
  for (IPin* p : pins) ASSERT_TRUE(p);
  ASSERT_TRUE(subPin_);
  EXPECT_EQ(S_OK, graph_->ConnectDirect(navVideo, decIn, nullptr));
  EXPECT_EQ(S_OK, graph_->ConnectDirect(navSub, decSub, nullptr));
  EXPECT_EQ(S_OK, graph_->ConnectDirect(decOut, in, nullptr));
  EXPECT_EQ(S_OK, graph_->ConnectDirect(out, &sink_->pin, nullptr));
  EXPECT_EQ(S_OK, graph_->ConnectDirect(decSubOut, subPin_, nullptr));
  for (IPin* p : pins) p->Release();
  BOOL active = FALSE;
  IVMRVideoStreamControl9* stream = nullptr;
  ASSERT_EQ(S_OK, subPin_->QueryInterface(IID_IVMRVideoStreamControl9, reinterpret_cast<void**>(&stream)));
  EXPECT_EQ(S_OK, stream->GetStreamActiveState(&active));
  stream->Release();
  EXPECT_TRUE(active);

  IMediaFilter* timing = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&timing)));
  EXPECT_EQ(S_OK, timing->SetSyncSource(nullptr));
  timing->Release();
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)));
  EXPECT_EQ(S_OK, control->PlayTitle(1, 0, nullptr));
  control->Release();
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  ASSERT_TRUE(sink_->WaitEnd());
  control_->Stop();

  // YUY2 frames of 352x288: luma of the box's pixels and of the rest. Nothing runs against a
  // clock, and each frame waits for the subpictures of its time: the box is on exactly the
  // frames from its start to its end, however the threads ran.
  std::vector<dstest::Received> frames = sink_->Samples();
  ASSERT_EQ(75u, frames.size());
  int withBox = 0;
  for (const dstest::Received& f : frames) {
    ASSERT_EQ(size_t(352 * 288 * 2), f.bytes.size());
    const double t = double(f.start) / UNITS;
    int lit = 0, litOutside = 0;
    for (int y = 0; y < 288; ++y)
      for (int x = 0; x < 352; ++x) {
        const bool box = x >= dvdtest::kBoxX && x < dvdtest::kBoxX + dvdtest::kBoxWidth && y >= dvdtest::kBoxY &&
                         y < dvdtest::kBoxY + dvdtest::kBoxHeight;
        const bool bright = f.bytes[(size_t(y) * 352 + x) * 2] > 200;
        lit += box && bright;
        litOutside += !box && bright;
      }
    EXPECT_EQ(0, litOutside) << t;
    const bool shown = t > dvdtest::kBoxFrom - 0.01 && t < dvdtest::kBoxTo - 0.01;
    EXPECT_EQ(shown ? dvdtest::kBoxWidth * dvdtest::kBoxHeight : 0, lit) << t;
    withBox += lit > 0;
  }
  EXPECT_EQ(45, withBox);
}

}  // namespace
