// Capture graphs on the virtual capture devices, the settings of multiplexers, sinks, the ASF
// writer and the DV decoder, and bit rates and output sizes; files checked with ffprobe.
#include <gtest/gtest.h>

#include <dshowasf.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wmsdk.h>
#include <zr_sysfilters.h>
#include <zr_virtualcapture.h>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <sstream>

#include "ff_support.h"
#include "graph/graph_walk.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/internal_filters.h"
#include "graph/maker_interfaces.h"
#include "graph_test_filters.h"
#include "graph_test_support.h"
#include "null_dest_test_filter.h"

namespace graphtest {
namespace {

using graphwalk::Peer;
using graphwalk::PinName;

// ffprobe's stream entries of a file, one call: "0.codec_name" -> "rawvideo".
std::map<std::string, std::string> ProbeStreams(const std::string& path) {
  // The flat format gives lines such as streams.stream.0.codec_name="rawvideo". The common prefix
  // is cut off and the rest is split at the first equals sign, so the key keeps the stream number:
  // "0.codec_name". Callers look keys up with operator[], so a file ffprobe cannot read gives
  // empty strings and a failed comparison, not a crash.
  std::map<std::string, std::string> out;
  std::istringstream lines(fftest::Run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,bit_rate,sample_rate,channels "
                                       "-of flat '" + path + "'"));
  std::string line;
  const std::string prefix = "streams.stream.";
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    // The prefix holds no equals sign, so once it matches, eq lies behind it and the length
    // computed for the key below cannot wrap around.
    if (line.compare(0, prefix.size(), prefix) != 0 || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // Texts come in quotes and numbers come bare. With the quotes stripped both compare alike:
    // "25/1" in quotes becomes 25/1, and 160 stays 160.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    out[line.substr(prefix.size(), eq - prefix.size())] = value;
  }
  return out;
}

// The AVI main header's flags (the word after the frame time, byte rate and padding).
DWORD AviHeaderFlags(const std::string& path) {
  // The found tag is followed by a 4-byte chunk size, so the header's data starts at +8. Three
  // 4-byte words come before the flags, which puts them at +20, and the file must reach at least
  // +24. A missing or cut header reads as 0, that is, with no flag set.
  std::string bytes = fftest::ReadFile(path);
  size_t at = bytes.find("avih");
  if (at == std::string::npos || at + 8 + 16 > bytes.size()) return 0;
  DWORD flags;
  std::memcpy(&flags, bytes.data() + at + 8 + 12, 4);
  return flags;
}

// A file that cannot be examined gives -1, which no real size equals, so a missing file cannot
// pass for an empty one.
LONGLONG FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? LONGLONG(st.st_size) : -1;
}

// Fixture for the tests here: each test gets a new graph from SetUp, and the helpers put devices
// and filters into it. Its suite hooks put a test null renderer into the shared table of internal
// filter creators.
class CaptureGraph : public GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    // The creator table is shared by all tests in the process, so the entry is set once for the
    // suite, after the base is ready, and cleared again before the base is torn down.
    GetInternalFilterCreators().nullDest = TestNullDest::CreateInstance;
  }
  static void TearDownTestSuite() {
    GetInternalFilterCreators().nullDest = nullptr;
    GraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    GraphTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use builder_
    // without checking that the graph exists.
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }

  // The device of the category named `name`, through the device enumerator, added to the graph.
  CGraphRef<IBaseFilter> AddDevice(REFCLSID category, const char16_t* name) {
    CGraphRef<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.put_void());
    CGraphRef<IEnumMoniker> monikers;
    // An empty category is answered with S_FALSE and no enumerator. The test is therefore for S_OK
    // itself; SUCCEEDED would let a null enumerator through to the loop.
    if (!devices || devices->CreateClassEnumerator(category, monikers.put(), 0) != S_OK) return {};
    CGraphRef<IMoniker> m;
    while (monikers->Next(1, m.put(), nullptr) == S_OK) {
      BSTR text = nullptr;
      builder_->GetMonikerFriendlyName(m.get(), &text);
      // The name may still be null after the call, so it is checked before a string is built from
      // it. The comparison is exact, including case. The text is freed right after, before the
      // loop can take either way out.
      bool match = text && std::u16string(text) == name;
      SysFreeString(text);
      if (!match) continue;
      CGraphRef<IBaseFilter> f;
      // If a device of the right name cannot be added, the search goes on with the next one. The
      // caller gets an empty reference when none is left, which the tests check before they use
      // the device.
      if (SUCCEEDED(builder_->AddFilterFromMoniker(m.get(), name, f.put(), nullptr))) return f;
    }
    return {};
  }
  // Gives an empty reference when the class cannot be created. The name may be null, as it is for
  // the null renderers behind the preview pins.
  CGraphRef<IBaseFilter> Add(REFCLSID clsid, const char16_t* name) {
    CGraphRef<IBaseFilter> f = CreateFilter(clsid);
    if (f) builder_->AddFilter(f.get(), name);
    return f;
  }
  // Sets how many frames a virtual device delivers before it ends its stream. The ASSERT macros
  // need a void function, and a failure here leaves this helper but not the calling test.
  static void Limit(IBaseFilter* device, LONG frames) {
    CGraphRef<IZrVirtualCapture> c;
    device->QueryInterface(IID_IZrVirtualCapture, c.put_void());
    ASSERT_TRUE(c);
    ASSERT_EQ(S_OK, c->SetFrameLimit(frames));
  }
  // Runs the graph until it reports completion, for at most 10 seconds. The capture devices must
  // have been given a frame limit first, since completion needs the end of every stream. The tests
  // look at the output file after this returns, when the graph has been stopped.
  void RunToCompletion() {
    RunWithoutClock();
    ASSERT_EQ(S_OK, builder_->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, builder_->WaitForGraphEvent(10000, &code, nullptr));
    EXPECT_EQ(EC_COMPLETE, code);
    builder_->Stop();
  }
};

// AddDevice gives a filter only if the category can be enumerated, the name is found and the
// filter joins the graph, so one check for each device covers all three steps.
TEST_F(CaptureGraph, DevicesAreListed) {
  EXPECT_TRUE(AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture"));
  EXPECT_TRUE(AddDevice(CLSID_AudioInputDeviceCategory, u"ZR Virtual Audio Capture"));
}

// Video and audio capture with preview into an AVI file: the master stream and interleaving as
// set, seen in the file.
struct AviCase {
  LONG master;         // SetAviMasterStream's argument
  LONG mode;           // interleaving mode
  LONG expectMaster;   // the multiplexer's master input afterwards
  // The frame rate as ffprobe writes it, a fraction: "25/1" for 25 frames/s.
  const char* videoRate;
  // Whether the file's main header should carry the interleaved flag, which follows from the
  // interleaving mode.
  bool interleavedFlag;
};

class CaptureToAvi : public CaptureGraph, public ::testing::WithParamInterface<AviCase> {};

// The graph is built from the devices onwards: the capture streams first, then multiplexer and
// writer, then the null renderers. The multiplexer's settings come after its inputs are connected,
// because the master stream and the stream count refer to connected inputs.
TEST_P(CaptureToAvi, PreviewAndFileSink) {
  const AviCase& c = GetParam();
  zrtest::TempDir dir;
  std::string path = dir.file("capture.avi");
  CGraphRef<IBaseFilter> video = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  CGraphRef<IBaseFilter> audio = AddDevice(CLSID_AudioInputDeviceCategory, u"ZR Virtual Audio Capture");
  ASSERT_TRUE(video && audio);
  CGraphRef<IZrVirtualCapture> format = video.query<IZrVirtualCapture>();
  // The last argument is the frame time in units of 100 ns: 400000 is 40 ms, or 25 frames/s. The
  // format is set before any pin is connected, since connecting settles the media type for the
  // rest of the chain.
  ASSERT_EQ(S_OK, format->SetFormat(MEDIASUBTYPE_RGB24, 160, 120, 400000));
  Limit(video.get(), 10);  // 0.4 s at 25 frames/s
  Limit(audio.get(), 5);   // 1/2 s

  CGraphRef<IPin> vMain, vPreview, vAfter1, vAfter2;
  ASSERT_EQ(S_OK, builder_->RenderCaptureStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &MEDIATYPE_Video,
                                                video.get(), nullptr, nullptr, vMain.put(), vPreview.put(),
                                                vAfter1.put(), vAfter2.put()));
  // The device has its own preview pin: no tee; no lists, no pins after them.
  EXPECT_EQ(u"Capture", PinName(vMain.get()));
  EXPECT_EQ(u"Preview", PinName(vPreview.get()));
  EXPECT_FALSE(vAfter1);
  EXPECT_FALSE(vAfter2);
  CGraphRef<IPin> aMain, aPreview;
  ASSERT_EQ(S_OK, builder_->RenderCaptureStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, &MEDIATYPE_Audio,
                                                audio.get(), nullptr, nullptr, aMain.put(), aPreview.put(), nullptr,
                                                nullptr));
  // Audio preview: an Infinite Pin Tee at the head; main and preview are two of its outputs.
  CGraphRef<IBaseFilter> aTee = graphwalk::Owner(aMain.get());
  CLSID cls{};
  aTee->GetClassID(&cls);
  EXPECT_TRUE(IsEqualCLSID(CLSID_InfTee, cls));
  EXPECT_TRUE(IsSameObject(aTee.get(), graphwalk::Owner(aPreview.get()).get()));
  EXPECT_FALSE(IsSameObject(aMain.get(), aPreview.get()));
  // Rendering leaves the main pin free. It has to be, because it is connected to the multiplexer
  // further down.
  EXPECT_FALSE(Peer(aMain.get()));
  EXPECT_EQ(3, FilterCount());  // two devices and the tee: the null renderers are gone

  CGraphRef<IBaseFilter> mux = Add(CLSID_AviDest, u"AVI Mux");
  CGraphRef<IBaseFilter> writer = Add(CLSID_FileWriter, u"File writer");
  ASSERT_EQ(S_OK, builder_->SetSinkFileName(writer.get(), Wide(path).c_str()));
  // The name comes back in COM task memory that belongs to the caller, hence the CoTaskMemFree
  // once it has been compared.
  LPWSTR name = nullptr;
  ASSERT_EQ(S_OK, GetSinkFileName(writer.get(), &name));
  EXPECT_EQ(Wide(path), std::u16string(name));
  CoTaskMemFree(name);
  // The order of these connections numbers the multiplexer's inputs: video becomes 0 and audio 1.
  // The master values of the test cases and the audio index expected below rest on it.
  ASSERT_EQ(S_OK, builder_->ConnectFilters(vMain.get(), nullptr, nullptr, mux.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(aMain.get(), nullptr, nullptr, mux.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(mux.get(), nullptr, nullptr, writer.get(), TRUE));
  // Each preview branch ends in its own null renderer. Completion is reported when all renderers
  // have seen the end of their stream, so these branches take part in the wait in RunToCompletion.
  for (IPin* preview : {vPreview.get(), aPreview.get()}) {
    CGraphRef<IBaseFilter> sink = Add(CLSID_NullRenderer, nullptr);
    ASSERT_EQ(S_OK, builder_->ConnectFilters(preview, nullptr, nullptr, sink.get(), FALSE));
  }

  LONG count = 0, index = 0;
  EXPECT_EQ(S_OK, builder_->CountAviMuxStreams(mux.get(), &count));
  EXPECT_EQ(2, count);  // the multiplexer's free third input is not counted
  EXPECT_EQ(S_OK, builder_->FindMuxInputIndex(mux.get(), MEDIATYPE_Audio, &index));
  EXPECT_EQ(1, index);
  // Not finding an input is S_FALSE, which is a success code. A caller has to compare with S_OK or
  // look for the index -1; SUCCEEDED alone would not tell the two apart.
  EXPECT_EQ(S_FALSE, builder_->FindMuxInputIndex(mux.get(), MEDIATYPE_Text, &index));
  EXPECT_EQ(-1, index);
  // A master outside the connected inputs is not an error: for 7, with two inputs, the call still
  // gives S_OK and the multiplexer ends up with -1, no master.
  ASSERT_EQ(S_OK, builder_->SetAviMasterStream(mux.get(), c.master));
  CGraphRef<IConfigAviMux> config = mux.query<IConfigAviMux>();
  // Starts at -2, which none of the cases expects, so a getter that leaves the variable alone
  // fails the comparison.
  LONG master = -2;
  config->GetMasterStream(&master);
  EXPECT_EQ(c.expectMaster, master);
  ASSERT_EQ(S_OK, builder_->SetInterleaveMode(mux.get(), c.mode));
  LONG mode = -1;
  ASSERT_EQ(S_OK, builder_->GetInterleaveMode(mux.get(), &mode));
  EXPECT_EQ(c.mode, mode);

  // Bits entering the multiplexer: 160 x 120 RGB24 at 25 frames/s and 44.1 kHz 16-bit stereo.
  LONGLONG rate = 0, audioRate = 0;
  // 160 x 120 x 3 is 57600 bytes a frame, or 460800 bits, and at 25 frames/s that makes 11520000
  // bits/s. With 1411200 for the audio the sum is 12931200. Rows of 480 bytes are already a
  // multiple of 4, so no padding enters into it.
  ASSERT_EQ(S_OK, builder_->EstimateBitRate(mux.get(), &rate));
  EXPECT_EQ(160LL * 120 * 3 * 8 * 25 + 1411200, rate);
  // The peer of the main audio pin is the multiplexer's input. Its rate is kept here and compared
  // with the one ffprobe reads from the finished file.
  ASSERT_EQ(S_OK, builder_->GetPinBitRate(Peer(aMain.get()).get(), &audioRate));

  RunToCompletion();
  LONGLONG written = 0;
  // The size is asked for after the run and must agree with the file system, byte for byte.
  ASSERT_EQ(S_OK, builder_->GetSinkOutputSize(writer.get(), &written));
  EXPECT_EQ(FileSize(path), written);
  std::map<std::string, std::string> probe = ProbeStreams(path);
  EXPECT_EQ("rawvideo", probe["0.codec_name"]);
  EXPECT_EQ("160", probe["0.width"]);
  EXPECT_EQ(c.videoRate, probe["0.r_frame_rate"]);
  EXPECT_EQ("pcm_s16le", probe["1.codec_name"]);
  EXPECT_EQ(std::to_string(audioRate), probe["1.bit_rate"]);
  EXPECT_EQ(c.interleavedFlag, (AviHeaderFlags(path) & 0x100) != 0);  // AVIF_ISINTERLEAVED
}

// The three cases cover a master on each input and one that does not exist, each with a different
// interleaving mode. Full and capture interleaving both set the header flag; no interleaving
// leaves it clear.
INSTANTIATE_TEST_SUITE_P(Avi, CaptureToAvi,
                         ::testing::Values(
                             // Audio master: the devices' clocks do not drift apart (the audio's
                             // samples fill its time stamps), so the video keeps its rate.
                             AviCase{1, INTERLEAVE_FULL, 1, "25/1", true},
                             // Video master, written as received.
                             AviCase{0, INTERLEAVE_NONE, 0, "25/1", false},
                             // No master for any other value.
                             AviCase{7, INTERLEAVE_CAPTURE, -1, "25/1", true}));

TEST_F(CaptureGraph, SmartTeeAndProcessorLists) {
  CGraphRef<IBaseFilter> video = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  ASSERT_TRUE(video);
  CGraphRef<IBaseFilter> grabber = CreateFilter(CLSID_SampleGrabber);
  // The processor lists are arrays that end with a null pointer, so an empty list is a single
  // null. The grabber is created but not added to the graph here; the count at the end includes it
  // because the builder adds it.
  IBaseFilter* first[] = {grabber.get(), nullptr};
  IBaseFilter* none[] = {nullptr};
  CGraphRef<IPin> main, preview, after1, after2;
  // No category: a Smart Tee at the head gives the preview; a tee after the first list gives
  // the pin after it; the empty second list gives none.
  ASSERT_EQ(S_OK, builder_->RenderCaptureStream(nullptr, &MEDIATYPE_Video, &MEDIATYPE_Video, video.get(), first,
                                                none, main.put(), preview.put(), after1.put(), after2.put()));
  ASSERT_TRUE(main && preview && after1);
  EXPECT_FALSE(after2);
  CLSID headClass{}, afterClass{};
  graphwalk::Owner(preview.get())->GetClassID(&headClass);
  graphwalk::Owner(after1.get())->GetClassID(&afterClass);
  EXPECT_TRUE(IsEqualCLSID(CLSID_SmartTee, headClass));
  EXPECT_TRUE(IsEqualCLSID(CLSID_SmartTee, afterClass));
  // The chain is device, head tee, grabber, second tee. The preview branches off before the
  // grabber, while the main pin and the pin after the list are two outputs of the second tee and
  // so carry what the grabber has passed on.
  EXPECT_TRUE(IsSameObject(graphwalk::Owner(main.get()).get(), graphwalk::Owner(after1.get()).get()));
  EXPECT_EQ(4, FilterCount());  // device, head tee, grabber, tee after the list
}

TEST_F(CaptureGraph, FailuresLeaveTheGraphAsItWas) {
  CGraphRef<IBaseFilter> video = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  ASSERT_TRUE(video);
  // The names are kept, not just their number, so a filter left behind or one exchanged for
  // another would both show.
  std::vector<std::string> before = FilterNames();
  CGraphRef<IPin> main, preview;
  // No audio on a video device.
  EXPECT_TRUE(FAILED(builder_->RenderCaptureStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, &MEDIATYPE_Audio,
                                                   video.get(), nullptr, nullptr, main.put(), preview.put(), nullptr,
                                                   nullptr)));
  EXPECT_FALSE(main || preview);
  EXPECT_EQ(before, FilterNames());
  // No closed-caption or VBI pin.
  CGraphRef<IBaseFilter> owner;
  EXPECT_TRUE(FAILED(builder_->RenderClosedCaptions(video.get(), owner.put(), nullptr)));
  EXPECT_FALSE(owner);
  EXPECT_EQ(before, FilterNames());
  // Nothing upstream of a device without inputs; no network provider on this system.
  EXPECT_EQ(S_OK, builder_->AddUpstreamDeviceFilters(video.get()));
  // This and the next call report their failure with fixed codes, so the codes themselves are
  // compared, where the rendering calls above are merely required to fail.
  EXPECT_EQ(E_FAIL, builder_->AddBdaNetworkProvider(video.get()));
  EXPECT_EQ(E_NOTIMPL, builder_->ReserveDeviceResources(video.get(), 0));
  // The call gives nothing that is checked here. For this device the point is that the list of
  // filters stays the same afterwards.
  builder_->RetuneTvTuner(video.get());
  EXPECT_EQ(before, FilterNames());
}

// A device with a closed-caption or only a VBI pin: the Line 21 stream reaches a null renderer
// that is gone afterwards, and the filter that fed it is handed out.
TEST_F(CaptureGraph, ClosedCaptionsFromTheCcOrVbiPin) {
  // One round for each pin category. Every round removes its device at the end, so the next starts
  // with an empty graph again and the expected count of one filter holds both times.
  for (const GUID* category : {&PIN_CATEGORY_CC, &PIN_CATEGORY_VBI}) {
    auto* device = new InspectFilter(u"tuner card");
    // The test's own reference, given back by Release at the end of the round. It keeps the device
    // usable after RemoveFilter has taken it out of the graph.
    device->AddRef();
    device->AddPin(PINDIR_OUTPUT, u"Line 21", {MEDIATYPE_AUXLine21Data}, category);
    ASSERT_EQ(S_OK, builder_->AddFilter(device, u"tuner card"));
    CGraphRef<IBaseFilter> owner;
    EXPECT_EQ(S_OK, builder_->RenderClosedCaptions(device, owner.put(), nullptr));
    EXPECT_TRUE(IsSameObject(static_cast<IBaseFilter*>(device), owner.get()));
    // One filter is left, the device itself: the null renderer used for rendering is gone, and the
    // check on the pin shows that its connection has gone with it.
    EXPECT_EQ(1, FilterCount());
    CGraphRef<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, device->pin(0)->ConnectedTo(peer.put()));
    builder_->RemoveFilter(device);
    device->Release();
  }
}

TEST_F(CaptureGraph, ConnectInputToFreeOutput) {
  CGraphRef<IBaseFilter> video = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  CGraphRef<IBaseFilter> mux = Add(CLSID_AviDest, u"AVI Mux");
  CGraphRef<IPin> in, out;
  ASSERT_EQ(S_OK, builder_->FindPin(mux.get(), PINDIR_INPUT, nullptr, nullptr, TRUE, 0, in.put()));
  ASSERT_EQ(S_OK, builder_->FindPin(video.get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, out.put()));
  // The refusals are told apart by code: a null pin is E_POINTER, while a pin that is no input or
  // is already connected is E_FAIL.
  EXPECT_EQ(E_POINTER, builder_->ConnectInputToFreeOutput(nullptr));
  EXPECT_EQ(E_FAIL, builder_->ConnectInputToFreeOutput(out.get()));  // not an input
  EXPECT_EQ(S_OK, builder_->ConnectInputToFreeOutput(in.get()));
  EXPECT_TRUE(Peer(in.get()));
  EXPECT_EQ(E_FAIL, builder_->ConnectInputToFreeOutput(in.get()));  // connected now
  // The multiplexer's feeding filter is upstream: the mux's own output may not feed it back.
  CGraphRef<IPin> second;
  // The same search as before now finds another input, because the multiplexer offers a new free
  // one once the last is taken. Had it returned the first pin again, the connection below would
  // fail as it did just above.
  ASSERT_EQ(S_OK, builder_->FindPin(mux.get(), PINDIR_INPUT, nullptr, nullptr, TRUE, 0, second.put()));
  EXPECT_EQ(S_OK, builder_->ConnectInputToFreeOutput(second.get()));  // the device's other pin
  CGraphRef<IPin> third;
  ASSERT_EQ(S_OK, builder_->FindPin(mux.get(), PINDIR_INPUT, nullptr, nullptr, TRUE, 0, third.put()));
  // The capture device has two outputs, capture and preview, and both are taken by now. The one
  // output still free belongs to the multiplexer itself, and using it would close a loop, so the
  // call has to fail.
  EXPECT_EQ(E_FAIL, builder_->ConnectInputToFreeOutput(third.get()));
}

// An analogue capture device fed by a crossbar already in the graph, which is fed by a tuner:
// both connections are made and kept; nothing is added.
TEST_F(CaptureGraph, CaptureUpstreamUsesFreeOutputs) {
  auto* capture = new InspectFilter(u"capture");
  auto* crossbar = new InspectFilter(u"crossbar");
  auto* tuner = new InspectFilter(u"tuner");
  // References held by the test, so that the three filters live until the loop at the end has
  // taken them out of the graph.
  for (InspectFilter* f : {capture, crossbar, tuner}) f->AddRef();
  // All the pins carry the same type, so by type alone the tuner could feed the capture filter
  // directly. The checks below expect the crossbar between the two.
  capture->AddPin(PINDIR_INPUT, u"Video In", {MEDIATYPE_AnalogVideo});
  crossbar->AddPin(PINDIR_INPUT, u"Tuner In", {MEDIATYPE_AnalogVideo});
  crossbar->AddPin(PINDIR_OUTPUT, u"Video Out", {MEDIATYPE_AnalogVideo});
  tuner->AddPin(PINDIR_OUTPUT, u"Analog Video", {MEDIATYPE_AnalogVideo});
  ASSERT_EQ(S_OK, builder_->AddFilter(capture, u"capture"));
  ASSERT_EQ(S_OK, builder_->AddFilter(crossbar, u"crossbar"));
  ASSERT_EQ(S_OK, builder_->AddFilter(tuner, u"tuner"));
  EXPECT_EQ(S_OK, builder_->AddUpstreamDeviceFilters(capture));
  CGraphRef<IPin> peer;
  ASSERT_EQ(S_OK, capture->pin(0)->ConnectedTo(peer.put()));
  EXPECT_EQ(u"Video Out", PinName(peer.get()));
  // The second connection is two steps upstream of the filter passed in, so this shows that the
  // search carries on from the crossbar to what feeds it.
  ASSERT_EQ(S_OK, crossbar->pin(0)->ConnectedTo(peer.put()));
  EXPECT_EQ(u"Analog Video", PinName(peer.get()));
  EXPECT_EQ(3, FilterCount());
  for (InspectFilter* f : {capture, crossbar, tuner}) {
    // Each filter is disconnected before it leaves the graph and its reference is dropped, so no
    // pin stays connected to a filter that is gone.
    builder_->DisconnectFilterPins(f, -1);
    builder_->RemoveFilter(f);
    f->Release();
  }
}

// ---- sinks ----

DEFINE_GUID(CLSID_TestStreamFormatSink, 0xE2B7DE05, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
// NameSink hands these ids to its base as its class, and the builder tells the sinks apart by
// them, so their values must not change. In the cases below this one goes with udp, tcp and rtp
// names and the one above with zrsf names.
DEFINE_GUID(CLSID_TestNetworkSink, 0xE2B7DF30, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);

// A filter of a given class with IFileSinkFilter2 that keeps the name and mode.
class NameSink : public InspectFilter, public IFileSinkFilter2 {
 public:
  explicit NameSink(CLSID clsid) : InspectFilter(u"sink", clsid) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // IFileSinkFilter2 derives from IFileSinkFilter, so one pointer serves both requests.
    // Everything else is left to the base filter.
    if (IsEqualIID(riid, IID_IFileSinkFilter) || IsEqualIID(riid, IID_IFileSinkFilter2)) {
      *ppv = static_cast<IFileSinkFilter2*>(this);
      AddRef();
      return S_OK;
    }
    return InspectFilter::QueryInterface(riid, ppv);
  }
  // Both bases bring in IUnknown. Forwarding its counting to InspectFilter keeps a single count
  // for the object, whichever interface a caller holds.
  STDMETHODIMP_(ULONG) AddRef() override { return InspectFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return InspectFilter::Release(); }
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    // Needs a name that is not null. When the builder is given null it passes on an empty string,
    // which the test below checks in name_.
    name_ = name;
    ++sets;
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* out, AM_MEDIA_TYPE* mt) override {
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(char16_t)));
    // The copy includes the terminating zero, hence the + 1 in both sizes. The memory is the
    // caller's to free with CoTaskMemFree.
    std::memcpy(*out, name_.c_str(), (name_.size() + 1) * sizeof(char16_t));
    if (mt) *mt = AM_MEDIA_TYPE{};
    return S_OK;
  }
  STDMETHODIMP SetMode(DWORD m) override {
    mode = m;
    return S_OK;
  }
  STDMETHODIMP GetMode(DWORD* m) override {
    *m = mode;
    return S_OK;
  }
  std::u16string name_;
  // Counts the names that arrived, which shows whether a refused name was stopped before it
  // reached the sink.
  int sets = 0;
  DWORD mode = 0;
};

TEST_F(CaptureGraph, SinkNamesMatchTheSink) {
  struct Case {
    const CLSID* sink;
    const char16_t* name;
    HRESULT expected;
  };
  const Case cases[] = {
      {&CLSID_TestNetworkSink, u"UDP://239.0.0.1:1234", S_OK},
      {&CLSID_TestStreamFormatSink, u"UDP://239.0.0.1:1234", E_FAIL},
      {&CLSID_TestNetworkSink, u"tcp://host:1", S_OK},
      {&CLSID_TestNetworkSink, u"Rtp://host:1", S_OK},
      {&CLSID_TestStreamFormatSink, u"ZRSF:stream", S_OK},
      {&CLSID_TestNetworkSink, u"zrsf:stream", E_FAIL},
      {&CLSID_TestNetworkSink, u"/tmp/out.avi", E_FAIL},
      {&CLSID_TestStreamFormatSink, u"/tmp/out.avi", E_FAIL},
      {&CLSID_TestNetworkSink, u"", S_OK},  // an empty name skips the check
      {&CLSID_FileWriter, u"/tmp/out.avi", S_OK},
      {&CLSID_FileWriter, u"udp://host:1", E_FAIL},
  };
  // Each case uses a new sink, so the count of names starts at 0. The scheme is matched without
  // regard to case: UDP, Rtp and ZRSF in capitals are accepted like tcp. A plain path fits the
  // file writer but neither of the network sinks.
  for (const Case& c : cases) {
    auto* sink = new NameSink(*c.sink);
    sink->AddRef();
    // The name is narrowed character by character for the failure message, which works because the
    // names in the table are plain ASCII.
    EXPECT_EQ(c.expected, builder_->SetSinkFileName(static_cast<IBaseFilter*>(sink), c.name))
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    // A refused name must not reach the sink at all, so the count stays 0; an accepted one arrives
    // exactly once.
    EXPECT_EQ(c.expected == S_OK ? 1 : 0, sink->sets);
    HRESULT isNetwork = builder_->IsNetworkSinkFilter(static_cast<IBaseFilter*>(sink));
    EXPECT_EQ(IsEqualCLSID(*c.sink, CLSID_FileWriter) ? S_FALSE : S_OK, isNetwork);
    sink->Release();
  }
  auto* sink = new NameSink(CLSID_FileWriter);
  sink->AddRef();
  EXPECT_EQ(S_OK, builder_->SetSinkFileName(static_cast<IBaseFilter*>(sink), nullptr));
  EXPECT_EQ(u"", sink->name_);
  EXPECT_EQ(S_OK, builder_->SetFileSinkMode(static_cast<IBaseFilter*>(sink), AM_FILE_OVERWRITE));
  EXPECT_EQ(DWORD(AM_FILE_OVERWRITE), sink->mode);
  sink->Release();
  EXPECT_EQ(E_POINTER, builder_->SetSinkFileName(nullptr, u"x"));
  // No filter simply counts as no network sink, S_FALSE, whereas setting a name without a filter
  // is the error E_POINTER.
  EXPECT_EQ(S_FALSE, builder_->IsNetworkSinkFilter(nullptr));
  LONGLONG size = 0;
  CGraphRef<IBaseFilter> writer = CreateFilter(CLSID_FileWriter);
  zrtest::TempDir dir;
  // This writer is not in the graph and has nothing but a name. The size query then answers
  // E_NOTIMPL and does not report a size of 0.
  ASSERT_EQ(S_OK, builder_->SetSinkFileName(writer.get(), Wide(dir.file("not-yet.avi")).c_str()));
  EXPECT_EQ(E_NOTIMPL, builder_->GetSinkFileSize(writer.get(), &size));
}

TEST_F(CaptureGraph, AviMasterWithOneInputIsNone) {
  CGraphRef<IBaseFilter> video = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  CGraphRef<IBaseFilter> mux = Add(CLSID_AviDest, u"AVI Mux");
  LONG count = -1;
  // With nothing connected the count is 0 and the result S_FALSE. The count starts at -1 to show
  // that it is written even then.
  EXPECT_EQ(S_FALSE, builder_->CountAviMuxStreams(mux.get(), &count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(S_OK, builder_->ConnectFilters(video.get(), &PIN_CATEGORY_CAPTURE, nullptr, mux.get(), TRUE));
  CGraphRef<IConfigAviMux> config = mux.query<IConfigAviMux>();
  // Sets input 0 as master past the builder, so the -1 read back shows that the builder itself
  // took the master away: one stream has nothing to be interleaved with.
  config->SetMasterStream(0);
  EXPECT_EQ(S_OK, builder_->SetAviMasterStream(mux.get(), 0));
  LONG master = 0;
  config->GetMasterStream(&master);
  EXPECT_EQ(-1, master);
  EXPECT_EQ(E_POINTER, builder_->SetAviMasterStream(nullptr, 0));
  // The capture device has no IConfigAviMux, which is reported differently from a null filter.
  EXPECT_EQ(E_NOINTERFACE, builder_->SetAviMasterStream(video.get(), 0));
}

// The stream writer's output stream: a memory stream that takes a byte array.
class ArrayStream : public IStream, public IzrmmArrayStream {
 public:
  // Cleared by the test to make the stream deny IzrmmArrayStream, which leads the builder to its
  // E_NOINTERFACE result.
  bool answersArray = true;
  SAFEARRAY* array = nullptr;
  // Neither TRUE nor FALSE at first, so the test can tell that the builder passed a value.
  BOOL own = -1;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream))
      *ppv = static_cast<IStream*>(this);
    else if (IsEqualIID(riid, IID_IzrmmArrayStream) && answersArray)
      *ppv = static_cast<IzrmmArrayStream*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // The stream is a member of StreamWriter and lives as long as that does, so the counts are fixed
  // values and no release can delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetArray(SAFEARRAY* a, BOOL o) override { return array = a, own = o, S_OK; }
  STDMETHODIMP GetArray(SAFEARRAY** a) override { return *a = array, S_OK; }
  STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
};

class StreamWriter : public InspectFilter, public IzrmmStreamWriter {
 public:
  StreamWriter() : InspectFilter(u"stream writer") {}
  ArrayStream stream;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IzrmmStreamWriter)) {
      *ppv = static_cast<IzrmmStreamWriter*>(this);
      AddRef();
      return S_OK;
    }
    return InspectFilter::QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InspectFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return InspectFilter::Release(); }
  STDMETHODIMP SetStream(IStream*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  // The member is handed out without AddRef. That works because ArrayStream does not count its
  // references; a stream that did would need one here.
  STDMETHODIMP GetStream(IStream** out, AM_MEDIA_TYPE* mt) override {
    if (mt) return E_INVALIDARG;  // the builder asks for no type
    *out = &stream;
    return S_OK;
  }
};

TEST_F(CaptureGraph, StreamWriterBorrowsTheNewArray) {
  auto* writer = new StreamWriter;
  writer->AddRef();
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 16);
  EXPECT_EQ(S_OK, builder_->SetStreamWriterArray(static_cast<IBaseFilter*>(writer), array));
  EXPECT_EQ(array, writer->stream.array);
  // FALSE leaves the array with the caller, which is why the test destroys it itself at the end.
  // With TRUE the stream would be told that it owns the array.
  EXPECT_EQ(FALSE, writer->stream.own);
  writer->stream.answersArray = false;
  EXPECT_EQ(E_NOINTERFACE, builder_->SetStreamWriterArray(static_cast<IBaseFilter*>(writer), array));
  EXPECT_EQ(E_POINTER, builder_->SetStreamWriterArray(nullptr, array));
  // The temporary filter lives until the end of the whole expression, so its pointer stays valid
  // during the call.
  EXPECT_EQ(E_NOINTERFACE, builder_->SetStreamWriterArray(CreateFilter(CLSID_NullRenderer).get(), array));
  SafeArrayDestroy(array);
  writer->Release();
}

// ---- the ASF writer ----

// A writer that refuses profile identifiers and records the last profile id asked for.
class RefusingAsfWriter : public InspectFilter, public IConfigAsfWriter {
 public:
  RefusingAsfWriter() : InspectFilter(u"writer") {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IConfigAsfWriter)) {
      *ppv = static_cast<IConfigAsfWriter*>(this);
      AddRef();
      return S_OK;
    }
    return InspectFilter::QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InspectFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return InspectFilter::Release(); }
  // Accepts any id and keeps it. Together with the refused GUIDs this leads the builder to the
  // last step of its fallback.
  STDMETHODIMP ConfigureFilterUsingProfileId(DWORD id) override {
    profileId = LONG(id);
    return S_OK;
  }
  STDMETHODIMP GetCurrentProfileId(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP ConfigureFilterUsingProfileGuid(REFGUID) override {
    ++guidsTried;
    return E_FAIL;
  }
  STDMETHODIMP GetCurrentProfileGuid(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile*) override { return E_NOTIMPL; }
  // S_FALSE with a null profile stands for a writer that has none. The builder's getter is
  // expected to pass on both the result and the empty pointer.
  STDMETHODIMP GetCurrentProfile(IWMProfile** p) override {
    *p = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP SetIndexMode(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetIndexMode(BOOL*) override { return E_NOTIMPL; }
  // Starts at -1 because 0 is the id the builder is expected to ask for.
  LONG profileId = -1;
  int guidsTried = 0;
};

TEST_F(CaptureGraph, AsfWriterIndexAndProfile) {
  CGraphRef<IBaseFilter> writer = CreateFilter(CLSID_WMAsfWriter);
  ASSERT_TRUE(writer);
  // Starts as the opposite of what is expected first, so the getter has to write it to pass.
  BOOL on = TRUE;
  ASSERT_EQ(S_OK, builder_->SetAsfIndexMode(writer.get(), FALSE));
  ASSERT_EQ(S_OK, builder_->GetAsfIndexMode(writer.get(), &on));
  EXPECT_FALSE(on);
  ASSERT_EQ(S_OK, builder_->SetAsfIndexMode(writer.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->GetAsfIndexMode(writer.get(), &on));
  EXPECT_TRUE(on);
  // Without a profile: the first fallback system profile.
  CGraphRef<IConfigAsfWriter> config = writer.query<IConfigAsfWriter>();
  // A profile other than the fallback is set first, so that finding the fallback afterwards proves
  // it was replaced.
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfileGuid(WMProfile_V70_256Video));
  ASSERT_EQ(S_OK, builder_->SetAsfWriterProfile(writer.get(), nullptr));
  GUID current = GUID_NULL;
  config->GetCurrentProfileGuid(&current);
  EXPECT_TRUE(IsEqualGUID(WMProfile_V80_256Video, current));
  CGraphRef<IUnknown> profile;
  EXPECT_EQ(S_OK, builder_->GetAsfWriterProfile(writer.get(), profile.put()));
  EXPECT_EQ(E_POINTER, builder_->GetAsfWriterProfile(writer.get(), nullptr));
  EXPECT_EQ(E_NOINTERFACE, builder_->SetAsfIndexMode(CreateFilter(CLSID_NullRenderer).get(), TRUE));

  auto* refusing = new RefusingAsfWriter;
  refusing->AddRef();
  EXPECT_EQ(S_OK, builder_->SetAsfWriterProfile(static_cast<IBaseFilter*>(refusing), nullptr));
  // Without a profile the builder tries three system profiles by GUID. When all are refused it
  // asks for profile id 0, and the call succeeds because this writer accepts that.
  EXPECT_EQ(3, refusing->guidsTried);
  EXPECT_EQ(0, refusing->profileId);
  CGraphRef<IUnknown> none;
  EXPECT_EQ(S_FALSE, builder_->GetAsfWriterProfile(static_cast<IBaseFilter*>(refusing), none.put()));
  EXPECT_FALSE(none);
  refusing->Release();
}

// The camera and the microphone into the ASF writer, its profile the fallback system profile
// (320 x 240 video, 44.1 kHz stereo audio) in place of the 176 x 144, 16 kHz mono one it had.
TEST_F(CaptureGraph, AsfCaptureWithTheFallbackProfile) {
  zrtest::TempDir dir;
  std::string path = dir.file("capture.wmv");
  CGraphRef<IBaseFilter> video = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  CGraphRef<IBaseFilter> audio = AddDevice(CLSID_AudioInputDeviceCategory, u"ZR Virtual Audio Capture");
  ASSERT_TRUE(video && audio);
  // The picture size is that of the fallback profile, so the size of the old profile, if seen in
  // the file, would mean that the profile had not been replaced.
  ASSERT_EQ(S_OK, video.query<IZrVirtualCapture>()->SetFormat(MEDIASUBTYPE_RGB24, 320, 240, 400000));
  Limit(video.get(), 5);
  Limit(audio.get(), 2);
  CGraphRef<IBaseFilter> writer = CreateFilter(CLSID_WMAsfWriter);
  ASSERT_TRUE(writer);
  // The profile is settled before the writer is connected, since the writer takes its input pins
  // from the profile's streams: one for video and one for audio.
  ASSERT_EQ(S_OK, writer.query<IConfigAsfWriter>()->ConfigureFilterUsingProfileGuid(WMProfile_V80_56Video));
  ASSERT_EQ(S_OK, builder_->SetAsfWriterProfile(writer.get(), nullptr));
  ASSERT_EQ(S_OK, builder_->SetAsfIndexMode(writer.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->AddFilter(writer.get(), u"WM ASF Writer"));
  ASSERT_EQ(S_OK, builder_->SetSinkFileName(writer.get(), Wide(path).c_str()));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(video.get(), &PIN_CATEGORY_CAPTURE, nullptr, writer.get(), FALSE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(audio.get(), nullptr, nullptr, writer.get(), FALSE));
  RunToCompletion();
  std::map<std::string, std::string> probe = ProbeStreams(path);
  std::string all;
  // The entries are joined into one text, for example "1.width=320 ", so the checks do not depend
  // on the order in which the streams are stored.
  for (auto& [k, v] : probe) all += k + "=" + v + " ";
  EXPECT_NE(std::string::npos, all.find("width=320")) << all;
  EXPECT_NE(std::string::npos, all.find("height=240")) << all;
  EXPECT_NE(std::string::npos, all.find("sample_rate=44100")) << all;
  EXPECT_NE(std::string::npos, all.find("channels=2")) << all;
  // The simple index object.
  const BYTE kIndex[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11, 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
  // The length is given explicitly because the bytes include zeros, at which a string built from
  // the pointer alone would end. Finding them shows that the index asked for above was written.
  EXPECT_NE(std::string::npos, fftest::ReadFile(path).find(std::string(reinterpret_cast<const char*>(kIndex), 16)));
}

// ---- bit rates ----

// An output pin with a connection type, optionally answering the encoder control interface
// (as if an encoder were upstream) and the multiplexer interface (as if one were downstream).
class RatePin : public IPin, public IZREncoderControl, public IZRMuxOutput {
 public:
  explicit RatePin(const AM_MEDIA_TYPE& mt, std::vector<BYTE> format) : mt_(mt), format_(std::move(format)) {}
  // These decide which interfaces QueryInterface admits to, so one pin can play a plain output,
  // one behind an encoder, or one that also leads to a multiplexer.
  bool encoder = false, mux = false;
  LONG bitRate = 0, frameRate = 0, gop = 0;
  LONG high = 0, low = 0;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin))
      *ppv = static_cast<IPin*>(this);
    else if (IsEqualIID(riid, IID_IZREncoderControl) && encoder)
      *ppv = static_cast<IZREncoderControl*>(this);
    else if (IsEqualIID(riid, IID_IZRMuxOutput) && mux)
      *ppv = static_cast<IZRMuxOutput*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // The pins are local variables of the test, so references are not counted and no release may
  // delete them.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin** pp) override { return *pp = nullptr, VFW_E_NOT_CONNECTED; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override {
    *pmt = mt_;
    // The format block is a new copy in COM task memory, which passes to the caller. The extra
    // byte keeps the allocation from being empty when there is no format; cbFormat still gives the
    // true length.
    pmt->cbFormat = ULONG(format_.size());
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(format_.size() + 1));
    if (!format_.empty()) std::memcpy(pmt->pbFormat, format_.data(), format_.size());
    return S_OK;
  }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* d) override { return *d = PINDIR_OUTPUT, S_OK; }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  // The encoder's queries.
  STDMETHODIMP get_VideoType(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_VideoType(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_Profile(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_Level(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_FrameRate(LONG* v) override { return *v = frameRate, S_OK; }
  STDMETHODIMP put_FrameRate(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_RateControl(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RateControl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_BitRate(LONG* v) override { return *v = bitRate, S_OK; }
  STDMETHODIMP put_BitRate(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_IFrames(LONG* v) override { return *v = gop, S_OK; }
  STDMETHODIMP GetOutputSize(LONG* h, LONG* l) override { return *h = high, *l = low, S_OK; }

 private:
  AM_MEDIA_TYPE mt_;
  std::vector<BYTE> format_;
};

template <class T>
void Put(std::vector<BYTE>& v, size_t at, T value) {
  // Copies the bytes, so the offset need not be aligned for the type. The block must already be
  // large enough: at plus the value's size may not exceed it.
  std::memcpy(v.data() + at, &value, sizeof value);
}

TEST_F(CaptureGraph, PinBitRates) {
  const GUID kByteRateFormat = {0x6BDDFA7E, 0x9F22, 0x46A9, {0xAB, 0x5E, 0x88, 0x4E, 0xFF, 0x29, 0x4D, 0x9F}};
  struct Case {
    const char* what;
    GUID major, format;
    size_t size;
    // Offset and value of the 4-byte fields to fill in; the rest of the block stays zero.
    std::vector<std::pair<size_t, DWORD>> dwords;
    LONGLONG frameTime;  // at offset 40
    LONGLONG expected;
  };
  // 115200 bytes are 921600 bits a frame, and at 400000 units of 100 ns, 25 frames/s, this makes
  // 23040000. A bit rate in the header, 777, goes before the computed one. Byte rates are
  // multiplied by 8: 176400 gives 1411200 and 16000 gives 128000. Blocks one byte short, 17 in
  // place of 18 and 111 in place of 112, give 0, as does a missing frame time.
  const Case cases[] = {
      {"PCM 44.1 kHz 16-bit stereo", MEDIATYPE_Audio, FORMAT_WaveFormatEx, 18, {{8, 176400}}, 0, 1411200},
      {"VIDEOINFOHEADER from image size", MEDIATYPE_Video, FORMAT_VideoInfo, 88, {{68, 115200}}, 400000, 23040000},
      {"VIDEOINFOHEADER bit rate", MEDIATYPE_Video, FORMAT_VideoInfo, 88, {{32, 777}, {68, 115200}}, 400000, 777},
      {"VIDEOINFOHEADER no frame time", MEDIATYPE_Video, FORMAT_VideoInfo, 88, {{68, 115200}}, 0, 0},
      {"VIDEOINFOHEADER2", MEDIATYPE_Video, FORMAT_VideoInfo2, 112, {{92, 115200}}, 400000, 23040000},
      {"MPEG2 short block", MEDIATYPE_Video, FORMAT_MPEG2Video, 111, {{92, 115200}}, 400000, 0},
      {"byte rate at 4", MEDIATYPE_Audio, kByteRateFormat, 24, {{4, 16000}}, 0, 128000},
      {"wave short block", MEDIATYPE_Audio, FORMAT_WaveFormatEx, 17, {{8, 176400}}, 0, 0},
      {"text", MEDIATYPE_Text, GUID_NULL, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = c.major;
    mt.formattype = c.format;
    std::vector<BYTE> format(c.size, 0);
    for (auto& [at, v] : c.dwords) Put(format, at, v);
    // The frame time takes 8 bytes from offset 40, so it is written just into blocks of 48 bytes
    // or more. The audio blocks of 17 to 24 bytes would be overrun.
    if (c.size >= 48) Put(format, 40, c.frameTime);
    RatePin pin(mt, format);
    // Starts at -1 so that an expected 0 has to be written by the call. A rate that cannot be
    // determined is still S_OK, with 0 as its value.
    LONGLONG rate = -1;
    EXPECT_EQ(S_OK, builder_->GetPinBitRate(&pin, &rate)) << c.what;
    EXPECT_EQ(c.expected, rate) << c.what;
  }
  // An encoder upstream and a pack multiplexer downstream: one 2048-byte pack per GOP.
  AM_MEDIA_TYPE mt{};
  RatePin pin(mt, {});
  // The media type is empty, so the rate can come from nothing but the encoder interface.
  pin.encoder = true;
  pin.bitRate = 4000000;
  pin.frameRate = 2;
  pin.gop = 12;
  LONGLONG rate = 0;
  EXPECT_EQ(S_OK, builder_->GetPinBitRate(&pin, &rate));
  EXPECT_EQ(4000000, rate);
  pin.mux = true;
  EXPECT_EQ(S_OK, builder_->GetPinBitRate(&pin, &rate));
  // A pack of 2048 bytes is 16384 bits. Once every 12 frames at 25 frames/s this adds 16384 x 25 /
  // 12 = 34133 bits/s, rounded down, to the encoder's 4000000.
  EXPECT_EQ(4034133, rate);
  pin.frameRate = 9;  // outside the table: no overhead, no fault
  EXPECT_EQ(S_OK, builder_->GetPinBitRate(&pin, &rate));
  EXPECT_EQ(4000000, rate);
  pin.frameRate = 2;
  // A GOP length of 0 would be a division by zero in that sum, so the overhead is left out and the
  // encoder's rate stands alone.
  pin.gop = 0;
  EXPECT_EQ(S_OK, builder_->GetPinBitRate(&pin, &rate));
  EXPECT_EQ(4000000, rate);
  EXPECT_EQ(E_POINTER, builder_->GetPinBitRate(nullptr, &rate));
  EXPECT_EQ(E_POINTER, builder_->EstimateBitRate(nullptr, &rate));
}

class SizeMux : public InspectFilter, public IZRMuxOutput, public IZRBitRate {
 public:
  SizeMux() : InspectFilter(u"mux") {}
  LONG rate = 0;
  // This object lives on the heap and is counted, so unlike RatePin it takes a reference for each
  // interface it hands out.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZRMuxOutput)) {
      *ppv = static_cast<IZRMuxOutput*>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualIID(riid, IID_IZRBitRate)) {
      *ppv = static_cast<IZRBitRate*>(this);
      AddRef();
      return S_OK;
    }
    return InspectFilter::QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(LONG) GetBitRate() override { return rate; }
  STDMETHODIMP_(ULONG) AddRef() override { return InspectFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return InspectFilter::Release(); }
  // The size comes in two halves, and the low one has its top bit set on purpose: 1 x 4294967296 +
  // 2147483648 = 6442450944. Were the low half taken as a signed number, the sum would come out as
  // 2147483648.
  STDMETHODIMP GetOutputSize(LONG* h, LONG* l) override { return *h = 1, *l = LONG(0x80000000u), S_OK; }
};

TEST_F(CaptureGraph, MuxOutputSize) {
  auto* mux = new SizeMux;
  mux->AddRef();
  LONGLONG bytes = 0;
  EXPECT_EQ(S_OK, GetMuxOutputSize(static_cast<IBaseFilter*>(mux), &bytes));
  EXPECT_EQ(6442450944LL, bytes);
  // Cleared, so the second call has to write the size itself. It shows that the builder's query
  // also reaches a sink that reports its size through IZRMuxOutput.
  bytes = 0;
  EXPECT_EQ(S_OK, builder_->GetSinkOutputSize(static_cast<IBaseFilter*>(mux), &bytes));
  EXPECT_EQ(6442450944LL, bytes);
  EXPECT_EQ(E_POINTER, GetMuxOutputSize(static_cast<IBaseFilter*>(mux), nullptr));
  // A filter that reports its own output bit rate: that, when above 0; else its inputs' (none).
  LONGLONG rate = -1;
  mux->rate = 1234567;
  EXPECT_EQ(S_OK, builder_->EstimateBitRate(static_cast<IBaseFilter*>(mux), &rate));
  EXPECT_EQ(1234567, rate);
  mux->rate = 0;
  EXPECT_EQ(S_OK, builder_->EstimateBitRate(static_cast<IBaseFilter*>(mux), &rate));
  EXPECT_EQ(0, rate);
  mux->Release();
}

// ---- the DV decoder ----

TEST_F(CaptureGraph, DVDecoderResolutionWithoutDecoder) {
  int before = FilterCount();
  CGraphRef<IBaseFilter> added;
  // With no decoder in the graph, 0 adds none and still succeeds, so a caller must be ready for
  // S_OK together with an empty reference.
  EXPECT_EQ(S_OK, builder_->SetDVDecoderResolution(u"DV", added.put(), 0));
  EXPECT_FALSE(added);
  EXPECT_EQ(before, FilterCount());
  LONG value = 1000;
  EXPECT_EQ(E_NOINTERFACE, builder_->GetDVDecoderResolution(&value));
}

TEST_F(CaptureGraph, DVDecoderResolutionAgainstTheDefault) {
  CGraphRef<IBaseFilter> added;
  ASSERT_EQ(S_OK, builder_->SetDVDecoderResolution(u"DV Decoder", added.put(), DVRESOLUTION_HALF));
  // A new decoder is at half already: nothing to set, and it is not kept.
  EXPECT_FALSE(added);
  EXPECT_EQ(0, FilterCount());
  // Full differs from the half a new decoder starts with, so this time the decoder stays in the
  // graph and is handed out.
  ASSERT_EQ(S_OK, builder_->SetDVDecoderResolution(u"DV Decoder", added.put(), DVRESOLUTION_FULL));
  ASSERT_TRUE(added);
  CGraphRef<IIPDVDec> dec = added.query<IIPDVDec>();
  // Set on the decoder directly, so that it stands at the default while the builder is asked about
  // another resolution.
  dec->put_IPDisplay(DVRESOLUTION_HALF);
  // No registry value: the default is half; the same as asked about is reported as it is.
  LONG value = DVRESOLUTION_FULL;
  // The value works both ways: the caller passes in the resolution it is asking about. The decoder
  // stands at half, which is not the full asked about but is the default, so 0 comes back. Asked
  // about half, the next call returns half itself.
  ASSERT_EQ(S_OK, builder_->GetDVDecoderResolution(&value));
  EXPECT_EQ(0, value);
  value = DVRESOLUTION_HALF;
  ASSERT_EQ(S_OK, builder_->GetDVDecoderResolution(&value));
  EXPECT_EQ(DVRESOLUTION_HALF, value);
  // The user's default from the registry; 0 sets it.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\DirectShow\\DVDecProperties", 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  DWORD quarter = DVRESOLUTION_QUARTER;
  // The stored value changes the default for all later calls in this test. The key is deleted near
  // the end, so that other tests find the built-in default again.
  RegSetValueExW(key, u"PropDisplay", 0, REG_DWORD, reinterpret_cast<BYTE*>(&quarter), sizeof quarter);
  RegCloseKey(key);
  CGraphRef<IBaseFilter> none;
  // The decoder is already in the graph and is changed in place. The returned reference is for a
  // decoder that had to be added, so it stays empty here.
  ASSERT_EQ(S_OK, builder_->SetDVDecoderResolution(u"DV Decoder", none.put(), 0));
  EXPECT_FALSE(none);
  int display = 0;
  dec->get_IPDisplay(&display);
  EXPECT_EQ(DVRESOLUTION_QUARTER, display);
  // Asked about half while the decoder stands at quarter, which is now the default, so the answer
  // is 0 again.
  value = DVRESOLUTION_HALF;
  ASSERT_EQ(S_OK, builder_->GetDVDecoderResolution(&value));
  EXPECT_EQ(0, value);
  RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Microsoft\\DirectShow\\DVDecProperties");
  // A value that is no resolution is refused.
  EXPECT_EQ(E_INVALIDARG, builder_->SetDVDecoderResolution(u"DV Decoder", nullptr, 77));
}

// The camera through the DV encoder and the DV decoder into an AVI file: the picture size in
// the file is the decoder's display resolution.
struct DvCase {
  // The display resolution to set. The sizes expected for it are kept as text because they are
  // compared with ffprobe's output.
  LONG value;
  const char* width;
  const char* height;
};

class DvResolution : public CaptureGraph, public ::testing::WithParamInterface<DvCase> {};

TEST_P(DvResolution, SeenInTheFile) {
  const DvCase& c = GetParam();
  zrtest::TempDir dir;
  std::string path = dir.file("dv.avi");
  CGraphRef<IBaseFilter> camera = AddDevice(CLSID_VideoInputDeviceCategory, u"ZR Virtual Video Capture");
  ASSERT_TRUE(camera);
  // 720 x 576 at 25 frames/s is the picture format of PAL DV, which the encoder takes as it is.
  ASSERT_EQ(S_OK, camera.query<IZrVirtualCapture>()->SetFormat(MEDIASUBTYPE_RGB24, 720, 576, 400000));
  Limit(camera.get(), 2);
  CGraphRef<IBaseFilter> encoder = Add(CLSID_DVVideoEnc, u"DV Video Encoder");
  CGraphRef<IBaseFilter> decoder;
  // Adds the decoder as well as setting it, and this comes before the connections, since the
  // decoder's output size is fixed when its output pin is connected to the multiplexer.
  ASSERT_EQ(S_OK, builder_->SetDVDecoderResolution(u"DV Video Decoder", decoder.put(), c.value));
  ASSERT_TRUE(decoder);
  CGraphRef<IBaseFilter> mux = Add(CLSID_AviDest, u"AVI Mux");
  CGraphRef<IBaseFilter> writer = Add(CLSID_FileWriter, u"File writer");
  ASSERT_EQ(S_OK, builder_->SetSinkFileName(writer.get(), Wide(path).c_str()));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(camera.get(), &PIN_CATEGORY_CAPTURE, nullptr, encoder.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(encoder.get(), nullptr, nullptr, decoder.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(decoder.get(), nullptr, nullptr, mux.get(), TRUE));
  ASSERT_EQ(S_OK, builder_->ConnectFilters(mux.get(), nullptr, nullptr, writer.get(), TRUE));
  // Passed in as the resolution asked about, so it comes back unchanged when the decoder really
  // stands at it.
  LONG value = c.value;
  ASSERT_EQ(S_OK, builder_->GetDVDecoderResolution(&value));
  EXPECT_EQ(c.value, value);
  RunToCompletion();
  std::map<std::string, std::string> probe = ProbeStreams(path);
  EXPECT_EQ(c.width, probe["0.width"]);
  EXPECT_EQ(c.height, probe["0.height"]);
}

// Quarter is 720 / 4 = 180 by 576 / 4 = 144. For DC the height is 576 / 8 = 72, but the width is
// 88, not the 90 that 720 / 8 would give. Half cannot be a case here: a new decoder already at the
// default is not kept, and the test needs the decoder handed out.
INSTANTIATE_TEST_SUITE_P(Dv, DvResolution,
                         ::testing::Values(DvCase{DVRESOLUTION_QUARTER, "180", "144"},
                                           DvCase{DVRESOLUTION_DC, "88", "72"}));

}  // namespace
}  // namespace graphtest
