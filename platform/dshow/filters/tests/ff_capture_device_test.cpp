// The machine's capture devices through libavdevice: the device filter over a generated input
// (libavfilter's sources stand in for a camera and a microphone), and the provider's entries as
// the system device enumerator lists them.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>
#include <zr_virtualcapture.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dshow_internal.h"
#include "dshow_server.h"
#include "ff_capture_device.h"
#include "ff_support.h"
#include "push_sink.h"
#include "renderer_test_source.h"
#include "test_filters.h"
#include "zr_test.h"

namespace {

using zrff::CaptureDeviceInfo;

IPin* FirstPin(IBaseFilter* f) {
  IEnumPins* e = nullptr;
  IPin* p = nullptr;
  if (SUCCEEDED(f->EnumPins(&e))) {
    e->Next(1, &p, nullptr);
    e->Release();
  }
  return p;
}

class CaptureDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // Runs the device into a sink until its input ends; the samples received.
  std::vector<dstest::Received> Record(IBaseFilter* device, CMediaType* type) {
    dshowtest::TestGraph graph;
    auto* sink = new dstest::SinkFilter;
    sink->AddRef();
    sink->keepBytes = true;
    device->JoinFilterGraph(&graph, u"Device");
    sink->JoinFilterGraph(&graph, u"Sink");
    IPin* out = FirstPin(device);
    EXPECT_EQ(S_OK, out->Connect(&sink->pin, nullptr));
    out->ConnectionMediaType(type);
    EXPECT_TRUE(SUCCEEDED(sink->Pause()));
    EXPECT_TRUE(SUCCEEDED(device->Pause()));
    EXPECT_EQ(S_OK, sink->Run(0));
    EXPECT_EQ(S_OK, device->Run(0));
    EXPECT_TRUE(sink->WaitEnd());
    device->Stop();
    sink->Stop();
    std::vector<dstest::Received> samples = sink->Samples();
    out->Disconnect();
    sink->pin.Disconnect();
    out->Release();
    device->JoinFilterGraph(nullptr, nullptr);
    sink->JoinFilterGraph(nullptr, nullptr);
    sink->Release();
    return samples;
  }
};

TEST_F(CaptureDeviceTest, VideoDeviceGivesRgbPicturesAtItsRate) {
  IBaseFilter* device = nullptr;
  ASSERT_EQ(S_OK, zrff::CreateCaptureDeviceFilter(false, "lavfi", "color=c=red:size=160x120:rate=25:duration=0.4",
                                                  &device));
  CMediaType type;
  std::vector<dstest::Received> samples = Record(device, &type);
  EXPECT_TRUE(IsEqualGUID(*type.Subtype(), MEDIASUBTYPE_RGB24));
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
  ASSERT_NE(nullptr, vih);
  EXPECT_EQ(160, vih->bmiHeader.biWidth);
  EXPECT_EQ(120, vih->bmiHeader.biHeight);
  EXPECT_EQ(400000, vih->AvgTimePerFrame);
  ASSERT_EQ(10u, samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(REFERENCE_TIME(i) * 400000, samples[i].start) << i;
    ASSERT_EQ(size_t(160 * 3 * 120), samples[i].bytes.size());
    // Red in BGR order, within the colour conversion's rounding.
    const BYTE* px = samples[i].bytes.data() + 3 * (60 * 160 + 80);
    EXPECT_LE(px[0], 4);
    EXPECT_LE(px[1], 4);
    EXPECT_GE(px[2], 250);
  }
  // The stream configuration tells the one format.
  IPin* pin = FirstPin(device);
  IAMStreamConfig* config = nullptr;
  ASSERT_EQ(S_OK, pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)));
  int count = 0, size = 0;
  EXPECT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  EXPECT_EQ(1, count);
  EXPECT_EQ(int(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
  config->Release();
  pin->Release();
  device->Release();
}

// Widths that are no multiple of 16, from 4:2:0 and 4:2:2 inputs: the first picture matches
// ffmpeg's own conversion of the same input, over the whole picture and its last 8 columns.
TEST_F(CaptureDeviceTest, OddWidthsKeepEveryColumn) {
  struct Case {
    int width;
    const char* format;
  } cases[] = {{180, "yuv420p"}, {170, "yuv420p"}, {90, "yuv422p"}, {182, "yuv422p"}};
  const int height = 48;
  for (const Case& c : cases) {
    std::string input = "testsrc2=size=" + std::to_string(c.width) + "x" + std::to_string(height) +
                        ":rate=25:duration=0.12,format=" + c.format;
    SCOPED_TRACE(input);
    std::string want = fftest::Run("ffmpeg -nostdin -v error -f lavfi -i '" + input +
                                   "' -frames:v 1 -sws_flags bilinear -f rawvideo -pix_fmt bgr24 -");
    ASSERT_EQ(size_t(c.width) * 3 * height, want.size());
    IBaseFilter* device = nullptr;
    ASSERT_EQ(S_OK, zrff::CreateCaptureDeviceFilter(false, "lavfi", input.c_str(), &device));
    CMediaType type;
    std::vector<dstest::Received> samples = Record(device, &type);
    device->Release();
    const int stride = (c.width * 3 + 3) & ~3;
    ASSERT_FALSE(samples.empty());
    ASSERT_EQ(size_t(stride) * height, samples[0].bytes.size());
    // The DIB is bottom up.
    const BYTE* top = samples[0].bytes.data() + size_t(stride) * (height - 1);
    const auto* ref = reinterpret_cast<const BYTE*>(want.data());
    EXPECT_GT(fftest::Psnr(top, -stride, ref, c.width * 3, height, 0, c.width, 3), 35.0);
    EXPECT_GT(fftest::Psnr(top, -stride, ref, c.width * 3, height, c.width - 8, c.width, 3), 35.0);
  }
}

TEST_F(CaptureDeviceTest, AudioDeviceGivesItsPcm) {
  IBaseFilter* device = nullptr;
  ASSERT_EQ(S_OK, zrff::CreateCaptureDeviceFilter(true, "lavfi", "sine=frequency=1000:sample_rate=44100:duration=0.5",
                                                  &device));
  CMediaType type;
  std::vector<dstest::Received> samples = Record(device, &type);
  const auto* w = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(44100u, w->nSamplesPerSec);
  EXPECT_EQ(1, w->nChannels);
  EXPECT_EQ(16, w->wBitsPerSample);
  size_t bytes = 0;
  for (const auto& s : samples) bytes += s.bytes.size();
  EXPECT_EQ(size_t(44100 / 2 * 2), bytes);
  device->Release();
}

// Audio is timed by its samples, whatever times the device puts on its packets: here they run
// at twice the rate of the samples, as a device without a clock runs ahead of real time.
TEST_F(CaptureDeviceTest, AudioIsTimedByItsSamples) {
  IBaseFilter* device = nullptr;
  ASSERT_EQ(S_OK, zrff::CreateCaptureDeviceFilter(
                      true, "lavfi", "sine=frequency=1000:sample_rate=48000:duration=0.5,asetpts=2*PTS", &device));
  CMediaType type;
  std::vector<dstest::Received> samples = Record(device, &type);
  ASSERT_FALSE(samples.empty());
  uint64_t frames = 0;
  for (const auto& s : samples) {
    ASSERT_TRUE(s.timed);
    EXPECT_EQ(REFERENCE_TIME(frames * 10000000 / 48000), s.start);
    frames += s.bytes.size() / 2;
    EXPECT_EQ(REFERENCE_TIME(frames * 10000000 / 48000), s.stop);
  }
  EXPECT_EQ(48000u / 2, frames);
  EXPECT_EQ(5000000, samples.back().stop);
  device->Release();
}

// A device that gives its samples as fast as they are read (a generator here, as ALSA's null
// plug-in is under any name) keeps to the capture's running time on the graph's clock: 20 s of
// capture give 20 s of audio (within the device's 0.2 s of slack and a packet), not the minute it
// could give. The clock is a step clock: each second of running time is one step.
TEST_F(CaptureDeviceTest, AudioKeepsToTheCaptureTimeWhateverTheDevice) {
  zrtest::ManualClockScope manual;
  rendertest::StepClock clock(manual);
  IBaseFilter* device = nullptr;
  ASSERT_EQ(S_OK, zrff::CreateCaptureDeviceFilter(true, "lavfi", "sine=frequency=1000:sample_rate=48000:duration=60",
                                                  &device));
  dshowtest::TestGraph graph;
  auto* sink = new dstest::SinkFilter;
  sink->AddRef();
  device->JoinFilterGraph(&graph, u"Device");
  sink->JoinFilterGraph(&graph, u"Sink");
  IPin* out = FirstPin(device);
  ASSERT_EQ(S_OK, out->Connect(&sink->pin, nullptr));
  ASSERT_EQ(S_OK, device->SetSyncSource(&clock));
  ASSERT_EQ(S_OK, sink->SetSyncSource(&clock));
  EXPECT_TRUE(SUCCEEDED(sink->Pause()));
  EXPECT_TRUE(SUCCEEDED(device->Pause()));
  REFERENCE_TIME start = 0;
  clock.GetTime(&start);
  EXPECT_EQ(S_OK, sink->Run(start));
  EXPECT_EQ(S_OK, device->Run(start));
  // The device waits on the clock once it is ahead: one advise pending.
  auto waiting = [&] {
    const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (clock.Pending() != 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  for (int second = 0; second < 20; ++second) {
    ASSERT_TRUE(waiting()) << "second " << second;
    clock.Advance(1000);
  }
  ASSERT_TRUE(waiting());
  device->Stop();
  sink->Stop();
  uint64_t bytes = 0;
  for (const auto& s : sink->Samples()) bytes += uint64_t(s.size);
  const double seconds = double(bytes) / (48000 * 2);
  EXPECT_GE(seconds, 20.0);
  EXPECT_LE(seconds, 20.2 + 4096.0 / 48000);
  out->Disconnect();
  sink->pin.Disconnect();
  out->Release();
  device->SetSyncSource(nullptr);
  sink->SetSyncSource(nullptr);
  device->JoinFilterGraph(nullptr, nullptr);
  sink->JoinFilterGraph(nullptr, nullptr);
  sink->Release();
  device->Release();
}

// ALSA's "null" device captures endless silence as fast as it is read: it is no microphone.
TEST_F(CaptureDeviceTest, AlsaNullIsNoInput) {
  for (const zrff::CaptureDeviceInfo& d : zrff::ListCaptureDevices("alsa")) EXPECT_NE("null", d.path);
}

TEST_F(CaptureDeviceTest, InputsThatCannotBeOpenedAreRefused) {
  IBaseFilter* device = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            zrff::CreateCaptureDeviceFilter(false, "video4linux2", "/dev/zr-no-such-camera", &device));
  EXPECT_EQ(nullptr, device);
  EXPECT_EQ(VFW_E_CANNOT_LOAD_SOURCE_FILTER, zrff::CreateCaptureDeviceFilter(false, "no-such-input", "x", &device));
  // Audio asked of a picture source has no stream to give.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES,
            zrff::CreateCaptureDeviceFilter(true, "lavfi", "color=size=32x32:duration=0.1", &device));
}

std::vector<std::u16string> ListedNames(REFCLSID category) {
  std::vector<std::u16string> names;
  ICreateDevEnum* devEnum = nullptr;
  EXPECT_EQ(S_OK, zrdshow::CreateDeviceEnumerator(IID_ICreateDevEnum, reinterpret_cast<void**>(&devEnum)));
  if (!devEnum) return names;
  IEnumMoniker* e = nullptr;
  if (devEnum->CreateClassEnumerator(category, &e, CDEF_DEVMON_PNP_DEVICE) == S_OK) {
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr))) names.push_back(v.bstrVal);
        VariantClear(&v);
        // The device is gone: binding fails rather than open something else.
        IBaseFilter* f = nullptr;
        EXPECT_TRUE(FAILED(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f))));
        bag->Release();
      }
      m->Release();
    }
    e->Release();
  }
  devEnum->Release();
  return names;
}

TEST_F(CaptureDeviceTest, ProviderEntersTheDevicesAndRemovesThoseGone) {
  zrtest::RegistryScope reg;
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  // The provider served in the process, as its library's class object serves it when installed.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, zrdshow::GetClassObject(CLSID_ZrCaptureDeviceProvider, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ZrCaptureDeviceProvider, factory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  IZrDeviceProvider* provider = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrCaptureDeviceProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IZrDeviceProvider,
                                   reinterpret_cast<void**>(&provider)));
  EXPECT_EQ(S_FALSE, provider->Refresh(CLSID_AudioCompressorCategory));
  provider->Release();
  zrdshow::RegKey providers;
  EXPECT_EQ(ERROR_SUCCESS, providers.Open(HKEY_LOCAL_MACHINE, u"Software\\ZR\\DirectShow\\DeviceProviders"));
  EXPECT_EQ(1u, providers.SubKeys().size());
  // The provider runs at each listing; this machine has no cameras.
  EXPECT_TRUE(zrff::ListCaptureDevices("video4linux2").empty());
  EXPECT_TRUE(ListedNames(CLSID_VideoInputDeviceCategory).empty());
  ASSERT_EQ(S_OK, zrff::EnterCaptureDevices(CLSID_VideoInputDeviceCategory, CLSID_ZrVideoCaptureDevice,
                                            "video4linux2",
                                            {{"/dev/zr-gone0", u"Gone Camera"}, {"/dev/zr-gone1", u"Other"}}));
  zrdshow::RegKey classKey;
  ASSERT_EQ(ERROR_SUCCESS, classKey.Open(HKEY_LOCAL_MACHINE, zrdshow::PnPCategoryPath(CLSID_VideoInputDeviceCategory)));
  EXPECT_EQ(2u, classKey.SubKeys().size());
  // Listing refreshes from the machine again, which has neither.
  EXPECT_TRUE(ListedNames(CLSID_VideoInputDeviceCategory).empty());
  EXPECT_TRUE(classKey.SubKeys().empty());
  // Without the provider, entries found in place list as hardware devices.
  ASSERT_EQ(S_OK, zrff::EnterCaptureDevices(CLSID_AudioInputDeviceCategory, CLSID_ZrAudioCaptureDevice, "alsa",
                                            {{"hw:9,0", u"Line In"}}));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\ZR\\DirectShow\\DeviceProviders");
  EXPECT_EQ(std::vector<std::u16string>{u"Line In"}, ListedNames(CLSID_AudioInputDeviceCategory));
  CoRevokeClassObject(cookie);
  factory->Release();
  EXPECT_EQ(S_OK, RegisterSystemFilters(FALSE));
}

}  // namespace
