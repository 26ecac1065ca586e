// The VP8 decoder module: registered as regsvr does, picked by RenderFile for AVI files through
// the system splitter, its pictures equal to ffmpeg's libvpx decode byte for byte; streams that
// change size, begin with an inter frame or carry damaged frames, pushed straight into it.
#include <gtest/gtest.h>

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "modal_driver.h"
#include "e2e_support.h"
#include "plug_support.h"
#include "vp8_picture.h"
#include "zm_vp8dec.h"
#include "zr_ui.h"

#include <commctrl.h>
#include <functional>
#include <olectl.h>

namespace {

struct Clip {
  const char* name;
  int width, height;
  const char* options = "";  // more of the encoder's
};

// The clips of the suite: AVI files for the system splitter (one of odd size, one in four token
// partitions, which the decoder's threads take row by row), and two IVF streams of different
// sizes whose frames the tests push themselves.
const Clip kClips[] = {{"clip.avi", 176, 144}, {"odd.avi", 175, 143}, {"parts.avi", 352, 288, "-slices 4"}};
const Clip kSmall = {"small.ivf", 176, 144};
const Clip kLarge = {"large.ivf", 352, 288};
// Several groups of pictures, for damage.
const Clip kGop = {"gop.ivf", 64, 48};

std::string EncodeCommand(const std::string& path, int w, int h, double seconds, const std::string& options = "") {
  return "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) +
         ":rate=25:duration=" + std::to_string(seconds) +
         " -c:v libvpx -deadline realtime -cpu-used 8 -b:v 300k -g 10 -pix_fmt yuv420p " + options + " '" + path + "'";
}

// ffmpeg's libvpx decode, I420, each picture at its own size.
std::string Reference(const std::string& path) {
  return fftest::Run("ffmpeg -nostdin -v error -c:v libvpx -i '" + path +
                     "' -map 0:v:0 -autoscale 0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
}

size_t PictureBytes(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }

// One I420 picture laid out as the filter delivers it: cropped or padded to w x h, YV12 with
// V first.
std::string Layout(const char* i420, int pw, int ph, int w, int h, bool yv12) {
  std::string out(PictureBytes(w, h), '\0');
  const char* planes[3] = {i420, i420 + size_t(pw) * ph, i420 + size_t(pw) * ph + size_t((pw + 1) / 2) * ((ph + 1) / 2)};
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    int plane = yv12 && k > 0 ? 3 - k : k;
    int sw = k ? (pw + 1) / 2 : pw, sh = k ? (ph + 1) / 2 : ph;
    int dw = k ? (w + 1) / 2 : w, dh = k ? (h + 1) / 2 : h;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        out[at + size_t(y) * dw + x] = y < sh && x < sw ? planes[plane][size_t(y) * sw + x] : char(k ? 128 : 16);
    at += size_t(dw) * dh;
  }
  return out;
}

CMediaType Vp8Type(int w, int h, ULONG formatBytes = sizeof(VIDEOINFOHEADER), const GUID& format = FORMAT_VideoInfo) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_VP80);
  mt.SetFormatType(&format);
  mt.SetTemporalCompression(TRUE);
  mt.SetVariableSize();
  BYTE* p = mt.AllocFormatBuffer(std::max<ULONG>(formatBytes, 1));
  std::memset(p, 0, std::max<ULONG>(formatBytes, 1));
  if (formatBytes >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(p);
    v->AvgTimePerFrame = UNITS / 25;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = w;
    v->bmiHeader.biHeight = h;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 24;
    v->bmiHeader.biCompression = MEDIASUBTYPE_VP80.Data1;
  }
  return mt;
}

class Vp8Dec : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plugtest::RegisterModules(modules_, {ZM_MODULE_ZDecVP8});
    dir_ = new zrtest::TempDir;
    // The clips are made side by side.
    std::string cmd;
    for (const Clip& c : kClips) cmd += EncodeCommand(Path(c), c.width, c.height, 0.6, c.options) + " & ";
    cmd += EncodeCommand(Path(kSmall), kSmall.width, kSmall.height, 0.3) + " & ";
    cmd += EncodeCommand(Path(kLarge), kLarge.width, kLarge.height, 0.3) + " & ";
    cmd += EncodeCommand(Path(kGop), kGop.width, kGop.height, 1.6) + " & wait; echo done";
    fftest::Run(cmd);
    for (const Clip& c : {kClips[0], kClips[1], kClips[2], kSmall, kLarge, kGop})
      ASSERT_FALSE(fftest::ReadFile(Path(c)).empty()) << c.name;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    plugtest::UnregisterModules(modules_);
  }
  static std::string Path(const Clip& c) { return dir_->file(c.name); }

  static inline plugtest::Modules modules_;
  static inline zrtest::TempDir* dir_ = nullptr;
};

class Vp8Render : public Vp8Dec, public ::testing::WithParamInterface<Clip> {};

// RenderFile picks the module's decoder by its registration; every picture equals ffmpeg's.
TEST_P(Vp8Render, PicturesEqualLibvpxDecode) {
  const Clip& c = GetParam();
  e2e::Playback p;
  ASSERT_EQ(S_OK, p.Render(Path(c)));
  IBaseFilter* ours = plugtest::FindByClass(p.graph, CLSID_ZMVP8Decoder);
  ASSERT_NE(nullptr, ours) << "the graph does not hold the VP8 plug-in";
  CMediaType out;
  ASSERT_TRUE(plugtest::ConnectionType(ours, PINDIR_OUTPUT, &out));
  ours->Release();
  bool yv12 = IsEqualGUID(*out.Subtype(), MEDIASUBTYPE_YV12);
  ASSERT_EQ(S_OK, p.control->Run());
  EXPECT_EQ(EC_COMPLETE, p.WaitEnd());
  std::vector<e2e::Got> got = p.videoSamples.Samples();

  std::string ref = Reference(Path(c));
  size_t bytes = PictureBytes(c.width, c.height);
  ASSERT_EQ(ref.size() % bytes, 0u);
  ASSERT_EQ(got.size(), ref.size() / bytes);
  for (size_t i = 0; i < got.size(); ++i) {
    std::string want = Layout(ref.data() + i * bytes, c.width, c.height, c.width, c.height, yv12);
    EXPECT_EQ(got[i].size, LONG(want.size())) << "picture " << i;
    EXPECT_EQ(got[i].hash, e2e::Hash(reinterpret_cast<const BYTE*>(want.data()), want.size())) << "picture " << i;
    EXPECT_EQ(got[i].start, LONGLONG(i) * UNITS / 25) << "picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, Vp8Render, ::testing::ValuesIn(kClips),
                         [](const auto& info) { std::string n = info.param.name;
                           return n.substr(0, n.find('.')); });

// A stream that grows at a key frame keeps the negotiated size: the larger pictures are cropped
// to it, never written past the buffer.
TEST_F(Vp8Dec, LargerPicturesAreCroppedToTheFormat) {
  std::vector<std::string> frames = plugtest::IvfFrames(fftest::ReadFile(Path(kSmall)));
  std::vector<std::string> large = plugtest::IvfFrames(fftest::ReadFile(Path(kLarge)));
  size_t smallCount = frames.size();
  ASSERT_GT(smallCount, 0u);
  ASSERT_GT(large.size(), 0u);
  frames.insert(frames.end(), large.begin(), large.end());

  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMVP8Decoder);
  ASSERT_NE(nullptr, f);
  {
    plugtest::Chain chain(f, Vp8Type(176, 144), MEDIATYPE_Video);
    chain.sink->subtype = MEDIASUBTYPE_I420;
    ASSERT_EQ(S_OK, chain.Connect());
    ASSERT_EQ(S_OK, chain.control->Run());
    for (size_t i = 0; i < frames.size(); ++i) {
      REFERENCE_TIME start = REFERENCE_TIME(i) * UNITS / 25, stop = start + UNITS / 25;
      EXPECT_EQ(S_OK, chain.source->Push(frames[i], start, stop)) << i;
    }
    chain.source->End();
    ASSERT_TRUE(chain.sink->WaitEnd());
    std::vector<dstest::Received> got = chain.sink->Samples();
    std::string smallRef = Reference(Path(kSmall)), largeRef = Reference(Path(kLarge));
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
      std::string want = i < smallCount
                             ? Layout(smallRef.data() + i * PictureBytes(176, 144), 176, 144, 176, 144, false)
                             : Layout(largeRef.data() + (i - smallCount) * PictureBytes(352, 288), 352, 288, 176, 144,
                                      false);
      ASSERT_EQ(got[i].bytes.size(), want.size()) << i;
      EXPECT_TRUE(std::memcmp(got[i].bytes.data(), want.data(), want.size()) == 0) << "picture " << i;
    }
  }
  f->Release();
}

// An IVF stream of the frames given, with the header of `like`.
std::string IvfOf(const std::string& like, const std::vector<std::string>& frames) {
  std::string out = like.substr(0, 32);
  for (size_t i = 0; i < frames.size(); ++i) {
    std::string head(12, '\0');
    for (int k = 0; k < 4; ++k) head[size_t(k)] = char(frames[i].size() >> (8 * k));
    for (int k = 0; k < 8; ++k) head[size_t(4 + k)] = char(uint64_t(i) >> (8 * k));
    out += head + frames[i];
  }
  return out;
}

// A frame that does not decode (here a first partition longer than the frame) is one frame
// lost, not the end of the video: the frames after it are decoded on what the decoder kept, as
// ffmpeg's libvpx decode of the same damaged stream shows them. Each run of frames that do not
// decode is reported once as a stream error while playing; the stream never stops for it.
TEST_F(Vp8Dec, DamagedFrameLosesOnlyItself) {
  std::string ivf = fftest::ReadFile(Path(kGop));
  std::vector<std::string> frames = plugtest::IvfFrames(ivf);
  std::vector<size_t> keys;
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].size() >= 10 && !(frames[i][0] & 1)) keys.push_back(i);
  ASSERT_GE(keys.size(), 3u);
  ASSERT_EQ(0u, keys[0]);
  size_t bytes = PictureBytes(kGop.width, kGop.height);
  struct Case {
    const char* name;
    size_t first;   // the first frame pushed
    size_t damage;  // the frame damaged (SIZE_MAX: none)
  };
  const size_t last = frames.size() - 1;
  const Case cases[] = {
      {"inside_first_gop", 0, keys[0] + 2},
      {"key_frame", 0, keys[1]},
      {"inter_frame_first", 1, SIZE_MAX},
      {"last_gop", 0, std::max(keys.back() + 1, last - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> pushed;
    for (size_t i = c.first; i < frames.size(); ++i) {
      std::string frame = frames[i];
      if (i == c.damage) {
        frame[0] = char(frame[0] | 0xE0);
        frame[1] = frame[2] = char(0xFF);
      }
      pushed.push_back(frame);
    }
    std::string damaged = dir_->file((std::string(c.name) + ".ivf").c_str());
    fftest::WriteFile(damaged, IvfOf(ivf, pushed));
    std::string ref = Reference(damaged);
    ASSERT_EQ(0u, ref.size() % bytes);
    size_t pictures = ref.size() / bytes;
    // ffmpeg loses the damaged frame only; a stream that begins with inter frames starts at its
    // first key frame.
    size_t lostFrom = c.damage != SIZE_MAX ? c.damage : c.first;
    size_t lostTo = lostFrom + 1;
    if (c.damage == SIZE_MAX)
      while (lostTo < frames.size() && std::find(keys.begin(), keys.end(), lostTo) == keys.end()) ++lostTo;
    EXPECT_EQ(pushed.size() - (lostTo - lostFrom), pictures);
    IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMVP8Decoder);
    ASSERT_NE(nullptr, f);
    {
      plugtest::Chain chain(f, Vp8Type(kGop.width, kGop.height), MEDIATYPE_Video);
      chain.sink->subtype = MEDIASUBTYPE_I420;
      ASSERT_EQ(S_OK, chain.Connect());
      ASSERT_EQ(S_OK, chain.control->Run());
      for (size_t j = 0; j < pushed.size(); ++j) {
        REFERENCE_TIME start = REFERENCE_TIME(c.first + j) * UNITS / 25;
        EXPECT_EQ(S_OK, chain.source->Push(pushed[j], start, start + UNITS / 25)) << j;
      }
      chain.source->End();
      ASSERT_TRUE(chain.sink->WaitEnd());
      std::vector<dstest::Received> got = chain.sink->Samples();
      ASSERT_EQ(pictures, got.size());
      for (size_t j = 0; j < got.size(); ++j) {
        size_t i = c.first + j + (c.first + j >= lostFrom ? lostTo - lostFrom : 0);
        EXPECT_EQ(REFERENCE_TIME(i) * UNITS / 25, got[j].start) << j;
        std::string pic = Layout(ref.data() + j * bytes, kGop.width, kGop.height, kGop.width, kGop.height, false);
        ASSERT_EQ(pic.size(), got[j].bytes.size());
        EXPECT_TRUE(std::memcmp(pic.data(), got[j].bytes.data(), pic.size()) == 0) << "picture " << i;
      }
      std::vector<LONG> codes = chain.Events();
      EXPECT_EQ(1, std::count(codes.begin(), codes.end(), EC_STREAM_ERROR_STILLPLAYING));
      EXPECT_EQ(0, std::count(codes.begin(), codes.end(), EC_STREAM_ERROR_STOPPED));
    }
    f->Release();
  }
}

// Damaged, truncated and empty frames never crash the filter or overrun a buffer.
TEST_F(Vp8Dec, DamagedFramesNeverCrash) {
  std::vector<std::string> frames = plugtest::IvfFrames(fftest::ReadFile(Path(kLarge)));
  ASSERT_GT(frames.size(), 2u);
  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMVP8Decoder);
  ASSERT_NE(nullptr, f);
  {
    plugtest::Chain chain(f, Vp8Type(64, 48), MEDIATYPE_Video);
    ASSERT_EQ(S_OK, chain.Connect());
    ASSERT_EQ(S_OK, chain.control->Run());
    for (int round = 0; round < 4; ++round) {
      for (size_t i = 0; i < frames.size(); ++i) {
        std::string bad = frames[i];
        if (round == 0) bad = bad.substr(0, bad.size() / 3);
        if (round == 1)
          for (size_t k = 10; k < bad.size(); k += 7) bad[k] = char(bad[k] ^ 0x5A);
        if (round == 2) bad.clear();
        if (round == 3 && i == 0) bad.resize(bad.size() + 64, '\xFF');
        HRESULT hr = chain.source->Push(bad, LONGLONG(i) * 400000, LONGLONG(i + 1) * 400000);
        EXPECT_TRUE(hr == S_OK || hr == VFW_E_SAMPLE_REJECTED || hr == VFW_E_SAMPLE_REJECTED_EOS) << std::hex << hr;
      }
      chain.source->pin.DeliverBeginFlush();
      chain.source->pin.DeliverEndFlush();
    }
    for (const dstest::Received& r : chain.sink->Samples()) EXPECT_EQ(r.bytes.size(), PictureBytes(64, 48));
  }
  f->Release();
}

// A downstream filter that asks, with the type of a delivery buffer, for a wider row pitch gets
// its rows at that pitch; a preroll sample is decoded and not delivered.
TEST_F(Vp8Dec, WiderPitchAskedDownstreamAndPreroll) {
  std::vector<std::string> frames = plugtest::IvfFrames(fftest::ReadFile(Path(kSmall)));
  ASSERT_GT(frames.size(), 3u);
  std::string ref = Reference(Path(kSmall));
  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMVP8Decoder);
  ASSERT_NE(nullptr, f);
  plugtest::TypeAllocator allocator;
  allocator.minBuffer = LONG(PictureBytes(192, 144));
  {
    plugtest::Chain chain(f, Vp8Type(176, 144), MEDIATYPE_Video);
    chain.sink->subtype = MEDIASUBTYPE_I420;
    chain.sink->followTypes = true;
    chain.sink->allocator = &allocator;
    ASSERT_EQ(S_OK, chain.Connect());
    CMediaType wide;
    ASSERT_TRUE(plugtest::ConnectionType(f, PINDIR_OUTPUT, &wide));
    reinterpret_cast<VIDEOINFOHEADER*>(wide.Format())->bmiHeader.biWidth = 192;
    allocator.next = wide;
    ASSERT_EQ(S_OK, chain.control->Run());
    // The first frame as preroll: decoded (the next frames need it) but not delivered.
    IMediaSample* s = nullptr;
    ASSERT_EQ(S_OK, chain.source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::memcpy(p, frames[0].data(), frames[0].size());
    s->SetActualDataLength(LONG(frames[0].size()));
    s->SetPreroll(TRUE);
    EXPECT_EQ(S_OK, chain.source->pin.Deliver(s));
    s->Release();
    EXPECT_TRUE(chain.sink->Samples().empty());
    allocator.pending = true;
    for (size_t i = 1; i < 3; ++i) EXPECT_EQ(S_OK, chain.source->Push(frames[i], LONGLONG(i) * 400000, LONGLONG(i + 1) * 400000));
    std::vector<dstest::Received> got = chain.sink->Samples();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < got.size(); ++i) {
      std::string want = Layout(ref.data() + (i + 1) * PictureBytes(176, 144), 176, 144, 192, 144, false);
      ASSERT_EQ(got[i].bytes.size(), want.size()) << i;
      EXPECT_TRUE(std::memcmp(got[i].bytes.data(), want.data(), want.size()) == 0) << "picture " << i;
    }
  }
  f->Release();
}

struct TypeCase {
  const char* name;
  CMediaType type;
  bool accepted;
};

// Input types: VideoInfo with a 40-byte header, positive sizes and the VP80 code only.
TEST_F(Vp8Dec, InputTypesAndBufferSizes) {
  CMediaType negative = Vp8Type(176, -144);
  const TypeCase cases[] = {
      {"vp8", Vp8Type(176, 144), true},
      {"videoinfo2", Vp8Type(176, 144, sizeof(VIDEOINFOHEADER2), FORMAT_VideoInfo2), false},
      {"negative height", negative, false},
      {"87 bytes", Vp8Type(176, 144, 87), false},
  };
  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMVP8Decoder);
  ASSERT_NE(nullptr, f);
  IPin* in = plugtest::Chain::PinOf(f, PINDIR_INPUT);
  ASSERT_NE(nullptr, in);
  for (const TypeCase& c : cases) EXPECT_EQ(c.accepted ? S_OK : S_FALSE, in->QueryAccept(&c.type)) << c.name;
  PIN_INFO info{};
  in->QueryPinInfo(&info);
  EXPECT_EQ(std::u16string(info.achName), u"XForm in");
  if (info.pFilter) info.pFilter->Release();
  in->Release();
  f->Release();

  const struct {
    LONG w, h;
    DWORD size;
  } sizes[] = {{176, 144, 38104}, {640, 480, 461120}, {4, 2, 14}, {175, 143, 25025 + 2 * 6336}};
  for (const auto& s : sizes) EXPECT_EQ(s.size, zvp8::BufferSize(s.w, s.h)) << s.w << "x" << s.h;
}

// The About page, made by its class from the module's registration, in the system's frame:
// the notice filled in, the help file named, F1 hooked on the frame, commands marking it dirty.
std::function<void(HWND)>& g_aboutDrive = zrtest::ModalDrive();

TEST_F(Vp8Dec, AboutPageShowsInAPropertyFrame) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(zr::ui::Initialize());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = zrtest::ModalDriverProc;
  wc.lpszClassName = u"Vp8AboutDriver";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"Vp8AboutDriver", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  IBaseFilter* f = plugtest::CreateFilter(CLSID_ZMVP8Decoder);
  ASSERT_NE(nullptr, f);
  std::string text;
  std::u16string tab;
  bool help = false, hooked = false, applyBefore = true, applyAfter = false;
  SIZE picture{0, 0};
  g_aboutDrive = [&](HWND frame) {
    HWND tabs = GetDlgItem(frame, 12320);
    WCHAR t[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = t;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, 0, LPARAM(&item));
    tab = t;
    HWND page = nullptr;
    for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      WCHAR cls[16] = {};
      GetClassNameW(c, cls, 16);
      if (IsWindowVisible(c) && std::u16string(cls) == u"#32770") page = c;
    }
    ASSERT_NE(page, nullptr);
    char buf[512] = {};
    GetDlgItemTextA(page, 1001, buf, 512);
    text = buf;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) picture = plugtest::StaticPictureSize(c, IMAGE_BITMAP);
    help = IsWindowEnabled(GetDlgItem(frame, 104));
    hooked = GetWindowLongPtrW(frame, GWLP_USERDATA) != 0;
    applyBefore = IsWindowEnabled(GetDlgItem(frame, 101));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), 0);
    applyAfter = IsWindowEnabled(GetDlgItem(frame, 101));
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  IUnknown* object = f;
  EXPECT_EQ(S_OK, OleCreatePropertyFrame(owner, 0, 0, u"VP8", 1, &object, 0, nullptr, 0, 0, nullptr));
  g_aboutDrive = nullptr;
  EXPECT_EQ(tab, u"VP8 Decoder About");
  EXPECT_NE(text.find("2010"), std::string::npos) << text;
  EXPECT_NE(text.find("/sdk/multimedia/codecs.htm"), std::string::npos) << text;
  EXPECT_NE(text.find("1.0.0.188"), std::string::npos) << text;
  EXPECT_EQ(text.find('%'), std::string::npos) << text;
  EXPECT_TRUE(help);
  EXPECT_TRUE(hooked);
  EXPECT_EQ(picture.cx, 48) << "the page's bitmap";
  EXPECT_EQ(picture.cy, 48);
  EXPECT_FALSE(applyBefore);
  EXPECT_TRUE(applyAfter);
  f->Release();
  DestroyWindow(owner);
  UnregisterClassW(u"Vp8AboutDriver", nullptr);
  zr::ui::Shutdown();
}

}  // namespace
