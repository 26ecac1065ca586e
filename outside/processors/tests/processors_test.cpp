// The video processors: registration and monikers, their interfaces and memory images, and
// graphs whose pictures are checked against the ffmpeg program's filters.
#include <gtest/gtest.h>
#include <dvdmedia.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "push_sink.h"
#include "zmmcommon.h"
#include "zmvproc.h"

namespace {

// Runs the four processors as COM filters and compares their pictures with what the ffmpeg program
// makes of the same raw clip. The suite set-up registers the module and writes one 25-picture
// clip, kept both as a file for ffmpeg and in memory for pushing. Most picture tests create a
// processor, write its settings, send the clip with Through, and compare Bytes with Reference.
// Crop, de-interlace and frame rate results must be equal byte for byte, while scaled ones are
// judged by Psnr. The ffmpeg program must be able to run on the test machine.
constexpr int kW = 176, kH = 144;
// UNITS is one second in steps of 100 ns, so a picture lasts 10000000 / 25 = 400000, or 40 ms.
constexpr REFERENCE_TIME kFrame = UNITS / 25;

using Pictures = std::vector<std::vector<BYTE>>;

// Drops an incomplete last picture: 100 bytes cut by 40 give two pictures. The size must be above
// zero, or the loop never moves on.
Pictures Split(const std::string& raw, size_t size) {
  Pictures out;
  for (size_t at = 0; at + size <= raw.size(); at += size) out.emplace_back(raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + size));
  return out;
}

// Chroma sides round up for odd sizes. 176x144 takes 25344 luma bytes and 2 * 88 * 72 = 12672
// chroma bytes, 38016 in all.
size_t I420Size(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }

// The ffmpeg program's output, as I420 pictures, for the raw clip (of inW x inH) through `filter`.
Pictures Reference(const std::string& raw, const std::string& filter, int w, int h, int inW = kW, int inH = kH) {
  // Here w and h must be the size that the filter puts out, because the output is a bare byte
  // stream cut by that size. The passthrough mode stops ffmpeg from repeating or dropping pictures
  // on its own, so the picture count is the filter's.
  std::string cmd = "ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s " + std::to_string(inW) + "x" +
                    std::to_string(inH) + " -r 25 -i '" + raw + "'" + (filter.empty() ? "" : " -vf '" + filter + "'") +
                    " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -";
  // No output gives no pictures, which the callers then see as a wrong count or an unequal list.
  return Split(fftest::Run(cmd), I420Size(w, h));
}

// Builds a plain VIDEOINFOHEADER type. A depth of 12 stands for I420 here; other depths are
// described as uncompressed RGB.
CMediaType VideoType(const GUID& subtype, int w, int h, int bits, REFERENCE_TIME avg = kFrame) {
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = avg;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = w;
  v.bmiHeader.biHeight = h;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = WORD(bits);
  v.bmiHeader.biCompression = bits == 12 ? MAKEFOURCC('I', '4', '2', '0') : 0;
  // RGB rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, rounded up to 256, so 32
  // bytes a row. I420 is counted without row padding.
  v.bmiHeader.biSizeImage = DWORD(bits == 12 ? I420Size(w, h) : size_t(((w * bits + 31) & ~31) / 8) * h);
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  // SetFormat copies the block, so the local header may go out of scope afterwards.
  mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
  mt.SetSampleSize(v.bmiHeader.biSizeImage);
  return mt;
}

// Mean error in decibels, higher being closer. Different sizes or empty pictures give 0, which
// fails the callers' limits, and equal pictures give 99 in place of a division by zero. If every
// byte is off by one the result is about 48.1.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}


// One registry, COM, the system filters and this module registered, and the raw clip, for the
// whole suite.
class ProcessorsTest : public ::testing::Test {
 protected:
  // The order matters: the registry scope comes first, then COM, then the filter mapper's class
  // object, because the module's DllRegisterServer looks for the mapper through COM. The clip is
  // made last.
  static void SetUpTestSuite() {
    // COM and the mapper served through it (the module registers with it); the system filters
    // only where a test needs intelligent connect.
    registry_ = new zrtest::RegistryScope;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &mapperCookie_));
    // COM holds its own reference to the registered class object until it is revoked, so this one
    // can go.
    factory->Release();
    dir_ = new zrtest::TempDir;
    module_ = LoadLibraryA(ZMVPROC_MODULE_PATH);
    ASSERT_NE(module_, nullptr);
    auto reg = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    raw_ = dir_->file("clip.yuv");
    // ffmpeg writes to the file and prints nothing here, so the echoed word is the sign that it
    // succeeded.
    ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=1 "
                             "-f rawvideo -pix_fmt yuv420p '" + raw_ + "' && echo ok")
                     .empty());
    std::ifstream in(raw_, std::ios::binary);
    input_ = Split(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), I420Size(kW, kH));
    // One second at 25 pictures a second. Later tests index the clip and count on this number.
    ASSERT_EQ(input_.size(), 25u);
  }
  // Undoes the set-up backwards: the module unregisters while the mapper, COM and the registry
  // scope still exist. The checks for null and zero cover a set-up that stopped early.
  static void TearDownTestSuite() {
    if (module_) {
      auto unreg = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(module_, "DllUnregisterServer"));
      if (unreg) {
        EXPECT_EQ(unreg(), S_OK);
      }
    }
    delete dir_;
    dir_ = nullptr;
    if (mapperCookie_) CoRevokeClassObject(mapperCookie_);
    mapperCookie_ = 0;
    CoUninitialize();
    delete registry_;
    registry_ = nullptr;
  }
  static const zrtest::TempDir& Dir() { return *dir_; }

  // A failure is recorded but does not stop the test, and null comes back, so callers check the
  // pointer before use.
  template <class I>
  I* Create(const CLSID& clsid, const IID& iid) {
    I* p = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }

  // push source -> processor -> sink, with the pictures pushed 25 a second; the sink's samples.
  struct Run {
    // The connect field holds the first connection that failed, or the last one's success; push
    // holds the first failed push. With a failed connection nothing is sent, so out stays empty
    // and push stays S_OK.
    HRESULT connect = E_FAIL, push = S_OK;
    std::vector<dstest::Received> out;
    CMediaType outType;
  };
  // A type given as `changeTo` travels with the second picture.
  Run Through(IBaseFilter* proc, const CMediaType& type, const Pictures& pictures,
              const AM_MEDIA_TYPE* changeTo = nullptr) {
    // Builds a fresh graph for each call, so one processor can be sent through several times with
    // other settings or input. The caller keeps its own reference to the processor.
    Run r;
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    // A type without a sample size gets buffers of 1 MiB.
    auto* src = new dstest::PushSource(type, 2, LONG(type.lSampleSize ? type.lSampleSize : 1 << 20));
    auto* sink = new dstest::SinkFilter(MEDIATYPE_Video);
    // These references are the test's own, so both objects outlive their removal from the graph,
    // until the releases at the end.
    src->AddRef();
    sink->AddRef();
    sink->keepBytes = true;
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    // Without a clock the samples are not held back until their start times, so a second of video
    // runs as fast as it can be processed.
    mf->SetSyncSource(nullptr);
    mf->Release();
    graph->AddFilter(src, u"src");
    graph->AddFilter(proc, u"proc");
    graph->AddFilter(sink, u"sink");
    // The input pin is expected first and the output pin second.
    std::vector<IPin*> pins = fftest::Pins(proc);
    r.connect = graph->ConnectDirect(&src->pin, pins[0], nullptr);
    // The output is tried only once the input is connected, since its type follows from the
    // input's. A refusal on either side ends up in connect.
    if (SUCCEEDED(r.connect)) r.connect = graph->ConnectDirect(pins[1], &sink->pin, nullptr);
    for (IPin* p : pins) p->Release();
    if (SUCCEEDED(r.connect)) {
      sink->pin.ConnectionMediaType(&r.outType);
      IMediaControl* control = nullptr;
      graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
      EXPECT_EQ(control->Run(), S_OK);
      // Stops at the first failed push, so the pictures after it are not sent and its error is the
      // one kept.
      for (size_t i = 0; i < pictures.size() && SUCCEEDED(r.push); ++i) {
        REFERENCE_TIME start = REFERENCE_TIME(i) * kFrame, stop = start + kFrame;
        r.push = src->pin.Push(pictures[i].data(), pictures[i].size(), &start, &stop, i == 1 ? changeTo : nullptr);
      }
      // Sent even after a failed push, because WaitEnd below waits for the end of the stream.
      src->End();
      EXPECT_TRUE(sink->WaitEnd());
      control->Stop();
      control->Release();
      r.out = sink->Samples();
    }
    // Removing a filter breaks its connections, which leaves the processor unconnected and ready
    // for another call.
    graph->RemoveFilter(src);
    graph->RemoveFilter(proc);
    graph->RemoveFilter(sink);
    graph->Release();
    src->Release();
    sink->Release();
    return r;
  }

  // The sample bytes without their times, in the order received, ready to compare with Reference.
  static Pictures Bytes(const Run& r) {
    Pictures p;
    for (const auto& s : r.out) p.push_back(s.bytes);
    return p;
  }

  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline HMODULE module_ = nullptr;
  // The path of the clip; input_ holds the same pictures in memory. A test that pushes one and
  // gives ffmpeg the other needs both to stay unchanged.
  static inline std::string raw_;
  static inline Pictures input_;
};

// Checks registration two ways: each processor must bind from its written moniker name, and the
// category must list exactly these filters.
TEST_F(ProcessorsTest, RegisteredInTheProcessorCategory) {
  ICreateDevEnum* devenum = nullptr;
  ASSERT_EQ(dshowtest::CreateSystemObject(CLSID_SystemDeviceEnum, IID_ICreateDevEnum, reinterpret_cast<void**>(&devenum)),
            S_OK);
  // A software device's display name is this prefix with the category's id, followed by the
  // filter's class id.
  const std::u16string prefix = u"@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\";
  struct Case {
    const char16_t* clsid;
    const IID* iid;
  } cases[] = {{u"{E2B7DCA5-38C5-11D5-91F6-00104BDB8FF9}", &IID_IZMVResize},
               {u"{E2B7DE2B-38C5-11D5-91F6-00104BDB8FF9}", &IID_IZMVCrop},
               {u"{E2B7DD90-38C5-11D5-91F6-00104BDB8FF9}", &IID_IZMVDeinterlace},
               {u"{E2B7DD97-38C5-11D5-91F6-00104BDB8FF9}", &IID_IZMVFrameRateCtrl}};
  for (const Case& c : cases) {
    std::u16string name = prefix + c.clsid;
    IBindCtx* bc = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
    IMoniker* m = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(MkParseDisplayName(bc, name.c_str(), &eaten, &m), S_OK);
    IBaseFilter* f = nullptr;
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)), S_OK);
    // Every processor must offer its own settings interface and both common ones on the filter
    // object itself.
    for (const IID* iid : {c.iid, &IID_IZMMCommon, &IID_IZMMCommon1}) {
      IUnknown* u = nullptr;
      EXPECT_EQ(f->QueryInterface(*iid, reinterpret_cast<void**>(&u)), S_OK);
      if (u) u->Release();
    }
    f->Release();
    m->Release();
    bc->Release();
  }
  IEnumMoniker* e = nullptr;
  // An empty category would give S_FALSE and no enumerator, so asking for S_OK also makes the loop
  // below valid.
  ASSERT_EQ(devenum->CreateClassEnumerator(CLSID_ZMVProcessorCategory, &e, 0), S_OK);
  int n = 0;
  IMoniker* m = nullptr;
  while (e->Next(1, &m, nullptr) == S_OK) {
    ++n;
    m->Release();
  }
  // A missing, doubled or extra entry all change this count.
  EXPECT_EQ(n, 4);
  e->Release();
  devenum->Release();
}

// One setting: its write, its read, a value to write, a value refused, its default.
template <class I, class T>
struct Setting {
  // The name appears only in failure messages. The good value must differ from the initial one, or
  // a write that does nothing would pass.
  const char* name;
  std::function<HRESULT(I*, T)> put;
  std::function<HRESULT(I*, T*)> get;
  T good, bad, initial;
};

template <class I, class T>
void CheckSettings(I* p, const std::vector<Setting<I, T>>& table) {
  // Works down the table without resetting between rows, so each good value must also be valid
  // together with the good values above it.
  for (const auto& s : table) {
    T v{};
    ASSERT_EQ(s.get(p, &v), S_OK) << s.name;
    EXPECT_EQ(v, s.initial) << s.name;
    EXPECT_EQ(s.put(p, s.good), S_OK) << s.name;
    EXPECT_EQ(s.get(p, &v), S_OK);
    EXPECT_EQ(v, s.good) << s.name;
    EXPECT_EQ(s.put(p, s.bad), E_INVALIDARG) << s.name;
    EXPECT_EQ(s.get(p, &v), S_OK);
    EXPECT_EQ(v, s.good) << s.name << " changed by a refused value";
  }
  // Called after every row has been changed, so one Reset has to restore all of them at once.
  EXPECT_EQ(p->Reset(), S_OK);
  for (const auto& s : table) {
    T v{};
    s.get(p, &v);
    EXPECT_EQ(v, s.initial) << s.name << " after Reset";
  }
}

// Builds the put_ and get_ method names from one word, and turns that word into the text shown on
// failure.
#define ZMV_SETTING(I, T, name, good, bad, initial) \
  Setting<I, T> { #name, [](I* p, T v) { return p->put_##name(v); }, [](I* p, T* v) { return p->get_##name(v); }, good, bad, initial }

TEST_F(ProcessorsTest, SettingsWriteReadRefuseAndReset) {
  IZMVResize* resize = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  ASSERT_NE(resize, nullptr);
  // The refused sizes lie outside both ends of the range: 4 and 7 are below 8, -1 is negative and
  // 9000 is above 8192. Mode 3 falls in the gap between 2 and 4.
  CheckSettings<IZMVResize, LONG>(
      resize, {ZMV_SETTING(IZMVResize, LONG, OutputWidth, 320, 4, 0), ZMV_SETTING(IZMVResize, LONG, OutputHeight, 240, 9000, 0),
               ZMV_SETTING(IZMVResize, LONG, FrameWidth, 352, -1, 0), ZMV_SETTING(IZMVResize, LONG, FrameHeight, 288, 7, 0),
               ZMV_SETTING(IZMVResize, LONG, ResizeMode, 4, 3, 1), ZMV_SETTING(IZMVResize, LONG, SettingA, 1, 2, 0),
               ZMV_SETTING(IZMVResize, LONG, SettingB, 0x102030, 0x1000000, 0), ZMV_SETTING(IZMVResize, LONG, SettingC, 0, 5, 1),
               ZMV_SETTING(IZMVResize, LONG, SettingD, 16, 3, 2), ZMV_SETTING(IZMVResize, LONG, SettingE, 5, 11, 3),
               ZMV_SETTING(IZMVResize, LONG, SettingF, 3, 4, 0), ZMV_SETTING(IZMVResize, LONG, SettingG, 0, -1, 1)});
  // An empty table has no rows to check, so this just calls Reset and leaves the defaults for the
  // steps below.
  CheckSettings<IZMVResize, VARIANT_BOOL>(resize, {});
  VARIANT_BOOL on = 0;
  EXPECT_EQ(resize->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(resize->get_Enabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  // A group of writes takes effect at its end, or not at all.
  LONG w = 0, h = 0;
  EXPECT_EQ(resize->BeginUpdate(), S_OK);
  resize->put_OutputWidth(320);
  resize->put_OutputHeight(240);
  // A non-zero argument drops the group. The width stays 0 because the filter is not connected and
  // no size is set.
  EXPECT_EQ(resize->EndUpdate(1), S_OK);
  resize->GetOutputWidth(&w);
  EXPECT_EQ(w, 0);
  // Unconnected, the reported size comes from the settings alone, and the frame size is looked at
  // first: 320x240 here although the output size is still 0.
  EXPECT_EQ(resize->BeginUpdate(), S_OK);
  resize->put_FrameWidth(320);
  resize->put_FrameHeight(240);
  EXPECT_EQ(resize->EndUpdate(0), S_OK);
  resize->GetOutputWidth(&w);
  resize->GetOutputHeight(&h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // One End too many must be refused, so that the count of open updates cannot go below zero.
  EXPECT_EQ(resize->EndUpdate(0), E_UNEXPECTED);
  resize->Release();

  IZMVCrop* crop = Create<IZMVCrop>(CLSID_ZMVCrop, IID_IZMVCrop);
  ASSERT_NE(crop, nullptr);
  CheckSettings<IZMVCrop, LONG>(crop, {ZMV_SETTING(IZMVCrop, LONG, Left, 10, -1, 0), ZMV_SETTING(IZMVCrop, LONG, Top, 20, 16385, 0),
                                       ZMV_SETTING(IZMVCrop, LONG, Right, 110, -5, 0), ZMV_SETTING(IZMVCrop, LONG, Bottom, 28, 99999, 0)});
  crop->Release();

  IZMVDeinterlace* deint = Create<IZMVDeinterlace>(CLSID_ZMVDeinterlace, IID_IZMVDeinterlace);
  ASSERT_NE(deint, nullptr);
  CheckSettings<IZMVDeinterlace, LONG>(
      deint, {ZMV_SETTING(IZMVDeinterlace, LONG, SettingA, 1, 2, 0), ZMV_SETTING(IZMVDeinterlace, LONG, SettingB, 1, -1, 0)});
  deint->Release();

  IZMVFrameRateCtrl* fps = Create<IZMVFrameRateCtrl>(CLSID_ZMVFrameRateCtrl, IID_IZMVFrameRateCtrl);
  ASSERT_NE(fps, nullptr);
  CheckSettings<IZMVFrameRateCtrl, double>(fps, {ZMV_SETTING(IZMVFrameRateCtrl, double, FrameRate, 29.97, 0.0, 25.0)});
  // NaN needs its own check because each ordered comparison with it is false, so a range test
  // written the wrong way round would accept it. It cannot go in the table, where values are
  // compared for equality.
  EXPECT_EQ(fps->put_FrameRate(NAN), E_INVALIDARG);
  EXPECT_EQ(fps->put_FrameRate(121), E_INVALIDARG);
  CheckSettings<IZMVFrameRateCtrl, VARIANT_BOOL>(fps, {});
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(fps->put_SettingA(VARIANT_TRUE), S_OK);
  EXPECT_EQ(fps->get_SettingA(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  fps->Release();
}

TEST_F(ProcessorsTest, MemoryImageRoundTrip) {
  IZMVResize* a = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  IZMVResize* b = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  ASSERT_TRUE(a && b);
  // Changes four settings from their defaults, spread over the image, so that a shift in the field
  // order would show.
  a->put_Enabled(VARIANT_TRUE);
  a->put_OutputWidth(320);
  a->put_ResizeMode(2);
  a->put_SettingB(0x804020);
  IZMMCommon* ca = nullptr;
  IZMMCommon* cb = nullptr;
  a->QueryInterface(IID_IZMMCommon, reinterpret_cast<void**>(&ca));
  b->QueryInterface(IID_IZMMCommon, reinterpret_cast<void**>(&cb));
  LONG size = 0;
  // With no buffer the call reports only the size, which is then used to allocate the image.
  ASSERT_EQ(ca->WriteToMemory(nullptr, &size), S_OK);
  // A two-byte VARIANT_BOOL and twelve four-byte LONGs, with no padding: 50 bytes.
  EXPECT_EQ(size, 2 + 12 * 4);
  std::vector<signed char> image(static_cast<size_t>(size));
  ASSERT_EQ(ca->WriteToMemory(image.data(), nullptr), S_OK);
  ASSERT_EQ(cb->LoadFromMemory(image.data()), S_OK);
  VARIANT_BOOL on = 0;
  LONG v = 0;
  b->get_Enabled(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  b->get_OutputWidth(&v);
  EXPECT_EQ(v, 320);
  b->get_ResizeMode(&v);
  EXPECT_EQ(v, 2);
  b->get_SettingB(&v);
  EXPECT_EQ(v, 0x804020);
  // An image with a value out of range is refused and changes nothing.
  std::vector<signed char> bad = image;
  // ResizeMode is the fifth LONG, so its low byte is at 2 + 4 * 4 = 18. The value 3 is not a valid
  // mode.
  bad[2 + 4 * 4] = 3;  // ResizeMode
  // 320 is 0x140, and clearing the low byte leaves 0x100, a width that is valid by itself. If the
  // load took fields one at a time, the width would change even though the mode is refused.
  bad[2] = 0;          // OutputWidth low byte: 320 -> 256
  EXPECT_EQ(cb->LoadFromMemory(bad.data()), E_INVALIDARG);
  b->get_OutputWidth(&v);
  EXPECT_EQ(v, 320);
  EXPECT_EQ(cb->LoadFromMemory(nullptr), E_INVALIDARG);
  EXPECT_EQ(ca->WriteToMemory(nullptr, nullptr), E_INVALIDARG);
  // Settings files of the common layer.
  std::string xml = Dir().file("resize.xml");
  std::u16string wide(xml.begin(), xml.end());
  BSTR name = SysAllocString(wide.c_str());
  EXPECT_EQ(ca->ExportSettings(name), S_OK);
  // Puts b back to mode 1 first, so the 2 read below can only come from the file.
  b->Reset();
  EXPECT_EQ(cb->ImportSettings(name), S_OK);
  b->get_ResizeMode(&v);
  EXPECT_EQ(v, 2);
  SysFreeString(name);
  BSTR filterName = nullptr;
  EXPECT_EQ(ca->get_FilterName(&filterName), S_OK);
  EXPECT_EQ(std::u16string(filterName), u"Vorn Video Resize");
  SysFreeString(filterName);
  ca->Release();
  cb->Release();
  a->Release();
  b->Release();

  // The other three: a changed setting survives a round trip.
  struct Other {
    // The two functions get the processor's own interface pointer as IUnknown and cast it straight
    // back, so they work only on a pointer created with the matching interface id.
    const CLSID* clsid;
    std::function<void(IUnknown*)> change;
    std::function<bool(IUnknown*)> changed;
  } others[] = {
      {&CLSID_ZMVCrop, [](IUnknown* u) { static_cast<IZMVCrop*>(u)->put_Left(12); },
       [](IUnknown* u) { LONG v = 0; static_cast<IZMVCrop*>(u)->get_Left(&v); return v == 12; }},
      {&CLSID_ZMVDeinterlace, [](IUnknown* u) { static_cast<IZMVDeinterlace*>(u)->put_SettingB(1); },
       [](IUnknown* u) { LONG v = 0; static_cast<IZMVDeinterlace*>(u)->get_SettingB(&v); return v == 1; }},
      {&CLSID_ZMVFrameRateCtrl, [](IUnknown* u) { static_cast<IZMVFrameRateCtrl*>(u)->put_FrameRate(12.5); },
       [](IUnknown* u) { double v = 0; static_cast<IZMVFrameRateCtrl*>(u)->get_FrameRate(&v); return v == 12.5; }},
  };
  // Must stay in the same order as the table above, because the casts there rely on the pointer
  // being of this interface.
  const IID* iids[] = {&IID_IZMVCrop, &IID_IZMVDeinterlace, &IID_IZMVFrameRateCtrl};
  for (size_t i = 0; i < 3; ++i) {
    IUnknown* x = Create<IUnknown>(*others[i].clsid, *iids[i]);
    IUnknown* y = Create<IUnknown>(*others[i].clsid, *iids[i]);
    ASSERT_TRUE(x && y);
    others[i].change(x);
    IZMMCommon* cx = nullptr;
    IZMMCommon* cy = nullptr;
    x->QueryInterface(IID_IZMMCommon, reinterpret_cast<void**>(&cx));
    y->QueryInterface(IID_IZMMCommon, reinterpret_cast<void**>(&cy));
    LONG n = 0;
    ASSERT_EQ(cx->WriteToMemory(nullptr, &n), S_OK);
    std::vector<signed char> img(static_cast<size_t>(n));
    ASSERT_EQ(cx->WriteToMemory(img.data(), &n), S_OK);
    // Shows that the second object starts without the changed value, so the check after the load
    // proves that the image carried it.
    EXPECT_FALSE(others[i].changed(y));
    ASSERT_EQ(cy->LoadFromMemory(img.data()), S_OK);
    EXPECT_TRUE(others[i].changed(y)) << i;
    for (IUnknown* u : {static_cast<IUnknown*>(cx), static_cast<IUnknown*>(cy), x, y}) u->Release();
  }
}

// Nothing is set on the filters, so this also checks that all four start out disabled.
TEST_F(ProcessorsTest, DisabledPassesThroughUntouched) {
  const CLSID* all[] = {&CLSID_ZMVResize, &CLSID_ZMVCrop, &CLSID_ZMVDeinterlace, &CLSID_ZMVFrameRateCtrl};
  for (const CLSID* clsid : all) {
    IBaseFilter* f = Create<IBaseFilter>(*clsid, IID_IBaseFilter);
    ASSERT_NE(f, nullptr);
    Run r = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
    ASSERT_EQ(r.connect, S_OK);
    // Compares the number of pictures as well as each byte.
    EXPECT_EQ(Bytes(r), input_);
    for (size_t i = 0; i < r.out.size(); ++i) EXPECT_EQ(r.out[i].start, REFERENCE_TIME(i) * kFrame);
    f->Release();
  }
}

TEST_F(ProcessorsTest, ResizeMatchesFfmpegScale) {
  // The fifth case sets both bits of SettingF and so names both groups of swscale flags. 640x360
  // is exactly the 230400 pixels at which the processor starts to use threads, and 704x576 is
  // above it.
  struct Case {
    LONG mode, f;
    int w, h;
    const char* flags;
  } cases[] = {{4, 0, 96, 80, "bicubic"}, {2, 0, 352, 288, "lanczos"}, {1, 0, 88, 72, "fast_bilinear"},
               {0, 0, 64, 48, "neighbor"}, {4, 3, 120, 90, "bicubic+accurate_rnd+full_chroma_int+full_chroma_inp"},
               // Large enough to be scaled on slice threads.
               {4, 0, 640, 360, "bicubic"}, {2, 0, 704, 576, "lanczos"}};
  for (const Case& c : cases) {
    IZMVResize* r = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
    ASSERT_NE(r, nullptr);
    r->put_Enabled(VARIANT_TRUE);
    r->put_OutputWidth(c.w);
    r->put_OutputHeight(c.h);
    r->put_ResizeMode(c.mode);
    r->put_SettingF(c.f);
    IBaseFilter* f = nullptr;
    r->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
    Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
    ASSERT_EQ(run.connect, S_OK);
    // Reads the type the sink was connected with, so the size is the one really agreed with the
    // next filter.
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(run.outType.Format());
    EXPECT_EQ(v->bmiHeader.biWidth, c.w);
    // The sign of a bitmap height gives only the row order, so it is ignored.
    EXPECT_EQ(std::abs(v->bmiHeader.biHeight), c.h);
    Pictures ref = Reference(raw_, "scale=" + std::to_string(c.w) + ":" + std::to_string(c.h) + ":flags=" + c.flags, c.w, c.h);
    Pictures got = Bytes(run);
    ASSERT_EQ(got.size(), ref.size()) << c.flags;
    // Leaves room for a few rounding differences, but an error of one step in every byte, about
    // 48.1, would already fail.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_GT(Psnr(got[i], ref[i]), 50) << c.flags << " picture " << i;
    f->Release();
    r->Release();
  }
}

// A large picture scaled down small runs on slice threads too, with the same pictures.
TEST_F(ProcessorsTest, ResizeOfALargePictureMatchesFfmpegScale) {
  // The input has 921600 pixels and the 176x144 output only 25344, so it is the input's size that
  // brings in the threads here.
  constexpr int kBigW = 1280, kBigH = 720;
  const std::string raw = Dir().file("big.yuv");
  ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.2 "
                           "-f rawvideo -pix_fmt yuv420p '" + raw + "' && echo ok")
                   .empty());
  std::ifstream in(raw, std::ios::binary);
  Pictures big = Split(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                       I420Size(kBigW, kBigH));
  // A clip of 0.2 seconds at 25 pictures a second.
  ASSERT_EQ(big.size(), 5u);
  IZMVResize* r = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  ASSERT_NE(r, nullptr);
  r->put_Enabled(VARIANT_TRUE);
  r->put_OutputWidth(176);
  r->put_OutputHeight(144);
  r->put_ResizeMode(4);
  IBaseFilter* f = nullptr;
  r->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kBigW, kBigH, 12), big);
  ASSERT_EQ(run.connect, S_OK);
  Pictures ref = Reference(raw, "scale=176:144:flags=bicubic", 176, 144, kBigW, kBigH);
  Pictures got = Bytes(run);
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_GT(Psnr(got[i], ref[i]), 50) << "picture " << i;
  f->Release();
  r->Release();
}

TEST_F(ProcessorsTest, ResizeKeepsAspectInAFrame) {
  IZMVResize* r = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  ASSERT_NE(r, nullptr);
  // 176x144 into 160x160 keeping its shape: 160x130 centred (rows 15..144), black bars.
  r->put_Enabled(VARIANT_TRUE);
  r->put_OutputWidth(160);
  r->put_OutputHeight(160);
  r->put_SettingA(1);
  r->put_ResizeMode(4);
  IBaseFilter* f = nullptr;
  r->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
  ASSERT_EQ(run.connect, S_OK);
  // The fitted height is 160 * 144 / 176, cut to 130. The 30 free rows would put the top at 15,
  // which goes down to 14 to stay on a whole chroma row.
  Pictures ref = Reference(raw_, "scale=160:130:flags=bicubic,pad=160:160:0:14:black", 160, 160);
  Pictures got = Bytes(run);
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_GT(Psnr(got[i], ref[i]), 45) << i;
  EXPECT_EQ(got[0][0], 16);  // black, video range
  LONG w = 0, h = 0;
  // The filter has left its graph by now, so these sizes come from the settings and not from a
  // connection.
  r->GetOutputWidth(&w);
  r->GetOutputHeight(&h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 160);
  f->Release();
  r->Release();
}

// Pixels that are not square (a VIDEOINFOHEADER2's display aspect): the resize processor fits the
// picture by the shape it shows at, into square pixels; the crop keeps the pixels' shape, and its
// type states the rectangle's display aspect.
TEST_F(ProcessorsTest, ResizeAndCropKeepTheDisplayAspect) {
  CMediaType wide = VideoType(MEDIASUBTYPE_I420, kW, kH, 12);
  {
    // The header is built completely before SetFormat, because v points into the block that
    // SetFormat replaces.
    VIDEOINFOHEADER2 v2{};
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(wide.Format());
    v2.AvgTimePerFrame = v->AvgTimePerFrame;
    v2.bmiHeader = v->bmiHeader;
    v2.dwPictAspectRatioX = 16;
    v2.dwPictAspectRatioY = 9;
    wide.SetFormatType(&FORMAT_VideoInfo2);
    wide.SetFormat(reinterpret_cast<BYTE*>(&v2), sizeof v2);
  }
  IZMVResize* r = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  ASSERT_NE(r, nullptr);
  // 176x144 shown at 16:9 into 160x160: 160x90 centred (rows 34..123).
  r->put_Enabled(VARIANT_TRUE);
  r->put_OutputWidth(160);
  r->put_OutputHeight(160);
  r->put_SettingA(1);
  r->put_ResizeMode(4);
  IBaseFilter* f = nullptr;
  r->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  Run run = Through(f, wide, input_);
  ASSERT_EQ(run.connect, S_OK);
  // Fitting has already applied the pixels' shape, so the output has square pixels and needs no
  // header with an aspect ratio.
  EXPECT_EQ(*run.outType.FormatType(), FORMAT_VideoInfo);
  // 160 * 9 / 16 gives 90 rows. Half of the 70 free rows is 35, taken down to the even 34.
  Pictures ref = Reference(raw_, "scale=160:90:flags=bicubic,pad=160:160:0:34:black", 160, 160);
  Pictures got = Bytes(run);
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_GT(Psnr(got[i], ref[i]), 45) << i;
  f->Release();
  r->Release();

  // Pixels of 16:11: 100x80 of them show at 20:11.
  IZMVCrop* c = Create<IZMVCrop>(CLSID_ZMVCrop, IID_IZMVCrop);
  ASSERT_NE(c, nullptr);
  c->put_Enabled(VARIANT_TRUE);
  c->put_Left(10);
  c->put_Top(20);
  c->put_Right(110);
  c->put_Bottom(100);
  c->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  Run cropped = Through(f, wide, input_);
  ASSERT_EQ(cropped.connect, S_OK);
  ASSERT_EQ(*cropped.outType.FormatType(), FORMAT_VideoInfo2);
  const auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(cropped.outType.Format());
  EXPECT_EQ(v2->bmiHeader.biWidth, 100);
  // 100 pixels of width 16 against 80 of height 11 make 1600 to 880, which reduces to 20:11.
  EXPECT_EQ(v2->dwPictAspectRatioX, 20u);
  EXPECT_EQ(v2->dwPictAspectRatioY, 11u);
  EXPECT_EQ(Bytes(cropped), Reference(raw_, "crop=100:80:10:20", 100, 80));
  f->Release();
  c->Release();
}

TEST_F(ProcessorsTest, CropMatchesFfmpegCrop) {
  IZMVCrop* c = Create<IZMVCrop>(CLSID_ZMVCrop, IID_IZMVCrop);
  ASSERT_NE(c, nullptr);
  c->put_Enabled(VARIANT_TRUE);
  // Right and bottom are one past the last pixel taken: 110 - 10 = 100 columns and 100 - 20 = 80
  // rows. The even offsets fall on whole chroma samples.
  c->put_Left(10);
  c->put_Top(20);
  c->put_Right(110);
  c->put_Bottom(100);
  IBaseFilter* f = nullptr;
  c->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
  ASSERT_EQ(run.connect, S_OK);
  // Cropping only moves bytes, so the result must be exactly equal.
  EXPECT_EQ(Bytes(run), Reference(raw_, "crop=100:80:10:20", 100, 80));
  IZMMCommon* common = nullptr;
  c->QueryInterface(IID_IZMMCommon, reinterpret_cast<void**>(&common));
  LONG v = 0;
  // Index 0 is a valid input that is no longer connected once Through has returned, while index 1
  // does not exist, so the two errors differ.
  EXPECT_EQ(common->get_InWidth(0, &v), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(common->get_InWidth(1, &v), E_INVALIDARG);
  common->Release();
  // A rectangle with no pixel of the picture refuses the connection.
  c->put_Left(500);
  // Columns 500 to 600 lie wholly to the right of a picture 176 wide.
  c->put_Right(600);
  Run none = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
  EXPECT_TRUE(FAILED(none.connect));
  f->Release();
  c->Release();
}

TEST_F(ProcessorsTest, DeinterlaceMatchesFfmpeg) {
  struct Case {
    // SettingA chooses one picture per frame or one per field, which doubles 25 to 50; the filter
    // name changes with SettingB. Both cases treat every frame as interlaced with the top field
    // first.
    LONG a, b;
    const char* filter;
    size_t count;
  } cases[] = {{0, 0, "yadif=mode=send_frame:parity=tff:deint=all", 25}, {1, 1, "bwdif=mode=send_field:parity=tff:deint=all", 50}};
  for (const Case& c : cases) {
    IZMVDeinterlace* d = Create<IZMVDeinterlace>(CLSID_ZMVDeinterlace, IID_IZMVDeinterlace);
    ASSERT_NE(d, nullptr);
    d->put_Enabled(VARIANT_TRUE);
    d->put_SettingA(c.a);
    d->put_SettingB(c.b);
    IBaseFilter* f = nullptr;
    d->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
    Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
    ASSERT_EQ(run.connect, S_OK);
    Pictures got = Bytes(run);
    EXPECT_EQ(got.size(), c.count);
    EXPECT_EQ(got, Reference(raw_, c.filter, kW, kH)) << c.filter;
    // With a picture per field the starts are 200000 apart, half of the 400000 of a frame.
    REFERENCE_TIME step = c.a ? kFrame / 2 : kFrame;
    for (size_t i = 0; i < run.out.size(); ++i) EXPECT_EQ(run.out[i].start, REFERENCE_TIME(i) * step) << i;
    // Packed RGB is not de-interlaced: the connection is refused.
    Run rgb = Through(f, VideoType(MEDIASUBTYPE_RGB32, kW, kH, 32), {});
    EXPECT_TRUE(FAILED(rgb.connect));
    f->Release();
    d->Release();
  }
}

TEST_F(ProcessorsTest, FrameRateControl) {
  // Dropping alone cannot add pictures, so asking for 50 still gives 25. At 12.5 every second
  // picture stays, numbers 0, 2 and so on to 24, which makes 13.
  struct Case {
    double rate;
    bool dropOnly;
    size_t count;
  } cases[] = {{10, false, 10}, {50, false, 50}, {50, true, 25}, {12.5, true, 13}};
  for (const Case& c : cases) {
    IZMVFrameRateCtrl* r = Create<IZMVFrameRateCtrl>(CLSID_ZMVFrameRateCtrl, IID_IZMVFrameRateCtrl);
    ASSERT_NE(r, nullptr);
    r->put_Enabled(VARIANT_TRUE);
    r->put_FrameRate(c.rate);
    r->put_SettingA(c.dropOnly ? VARIANT_TRUE : VARIANT_FALSE);
    IBaseFilter* f = nullptr;
    r->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
    Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), input_);
    ASSERT_EQ(run.connect, S_OK);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(run.outType.Format());
    // The type states the time per picture at the asked rate, in 100 ns steps: 1000000 at 10 a
    // second and 800000 at 12.5. This holds in drop-only mode too.
    EXPECT_EQ(v->AvgTimePerFrame, REFERENCE_TIME(std::llround(1e7 / c.rate)));
    EXPECT_EQ(run.out.size(), c.count) << c.rate;
    Pictures got = Bytes(run);
    if (!c.dropOnly) {
      // ffmpeg's fps filter repeats pictures as well as dropping them, so it is a reference only
      // where the processor may do both.
      EXPECT_EQ(got, Reference(raw_, "fps=" + std::to_string(c.rate), kW, kH)) << c.rate;
      for (size_t i = 0; i < run.out.size(); ++i)
        EXPECT_EQ(run.out[i].start, REFERENCE_TIME(std::llround(double(i) * 1e7 / c.rate)));
    }
    // Never a picture twice when only dropping.
    for (size_t i = 1; c.dropOnly && i < got.size(); ++i) EXPECT_NE(got[i], got[i - 1]);
    f->Release();
    r->Release();
  }
}

TEST_F(ProcessorsTest, DamagedInputGivesAnError) {
  IZMVResize* r = Create<IZMVResize>(CLSID_ZMVResize, IID_IZMVResize);
  ASSERT_NE(r, nullptr);
  r->put_Enabled(VARIANT_TRUE);
  r->put_OutputWidth(64);
  r->put_OutputHeight(48);
  IBaseFilter* f = nullptr;
  r->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  // A short picture, then an empty one: refused, nothing delivered.
  Pictures damaged = {std::vector<BYTE>(100, 0x80), std::vector<BYTE>()};
  // The type itself is sound, so the connection must succeed and only the data be refused: 100
  // bytes arrive where a picture needs 38016.
  Run run = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), damaged);
  ASSERT_EQ(run.connect, S_OK);
  // Sending stops at the first failure, so the empty picture is reached only if the short one was
  // accepted.
  EXPECT_TRUE(FAILED(run.push));
  EXPECT_TRUE(run.out.empty());
  // A change of picture size in the stream is refused after the first picture.
  CMediaType smaller = VideoType(MEDIASUBTYPE_I420, 64, 48, 12);
  Run changed = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), {input_[0], input_[1], input_[2]}, &smaller);
  ASSERT_EQ(changed.connect, S_OK);
  EXPECT_TRUE(FAILED(changed.push));
  // The first picture goes through before the new type arrives with the second, and the third is
  // not sent after the failure.
  EXPECT_EQ(changed.out.size(), 1u);
  // End of stream with nothing sent.
  Run empty = Through(f, VideoType(MEDIASUBTYPE_I420, kW, kH, 12), {});
  // Through also checks that the end of the stream reaches the sink when no picture came before
  // it.
  EXPECT_EQ(empty.connect, S_OK);
  EXPECT_TRUE(empty.out.empty());
  f->Release();
  r->Release();
}

// A real conversion chain: file source, splitter and decoder, then the processor.
TEST_F(ProcessorsTest, FileGraphThroughResize) {
  std::string clip = Dir().file("clip.avi");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v mpeg4 -q:v 2", true, false, 1.0));
  // The splitter and decoder must be registered for the graph to find them by itself. Registration
  // is undone at the end of the test.
  ASSERT_EQ(RegisterSystemFilters(TRUE), S_OK);
  // The output size is written in both rounds, so the disabled round also shows that it is ignored
  // while the processor is off.
  for (bool enabled : {false, true}) {
    IBaseFilter* f = Create<IBaseFilter>(CLSID_ZMVResize, IID_IBaseFilter);
    ASSERT_NE(f, nullptr);
    IZMVResize* r = nullptr;
    f->QueryInterface(IID_IZMVResize, reinterpret_cast<void**>(&r));
    r->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
    r->put_OutputWidth(96);
    r->put_OutputHeight(80);
    e2e::Playback play;
    ASSERT_EQ(play.graph->AddFilter(f, u"resize"), S_OK);
    IBaseFilter* src = nullptr;
    std::u16string name(clip.begin(), clip.end());
    ASSERT_EQ(play.graph->AddSourceFilter(name.c_str(), u"src", &src), S_OK);
    std::vector<IPin*> srcPins = fftest::Pins(src);
    std::vector<IPin*> pins = fftest::Pins(f);
    // Unlike ConnectDirect, this lets the graph insert the filters needed between the file source
    // and the processor. Render then completes the way from the output pin to a renderer.
    ASSERT_EQ(play.graph->Connect(srcPins[0], pins[0]), S_OK);
    ASSERT_EQ(play.graph->Render(pins[1]), S_OK);
    for (IBaseFilter* rend : play.Renderers()) {
      // Done before Run, as the samples checked below are read from play.videoSamples.
      EXPECT_EQ(play.Replace(rend), S_OK);
      rend->Release();
    }
    ASSERT_EQ(play.control->Run(), S_OK);
    EXPECT_EQ(play.WaitEnd(), EC_COMPLETE);
    std::vector<e2e::Got> got = play.videoSamples.Samples();
    ASSERT_EQ(got.size(), 25u);
    if (!enabled) {
      // When disabled, the fourth decoded picture must have the same hash as the one probed from
      // the clip directly.
      EXPECT_EQ(got[3].hash, e2e::ProbePictureHashes(clip, I420Size(kW, kH))[3]);
    } else {
      // 96x80 in I420 takes 7680 + 2 * 48 * 40 = 11520 bytes.
      EXPECT_EQ(got[0].size, LONG(I420Size(96, 80)));
    }
    for (IPin* p : srcPins) p->Release();
    for (IPin* p : pins) p->Release();
    play.control->Stop();
    src->Release();
    r->Release();
    f->Release();
  }
  RegisterSystemFilters(FALSE);
}

}  // namespace
