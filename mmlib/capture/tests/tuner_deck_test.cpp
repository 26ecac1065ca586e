// The tape transport control on the DV deck model (commands, properties, timecode seeks at 625/50
// and 525/60), the TV tuner on the analog tuner model, and the mapping of a digital program onto
// the demultiplexer's taps.
#include <dshow.h>
#include <edevdefs.h>
#include <gtest/gtest.h>
#include <streams.h>
#include <streams/renbase.h>
#include <zr_virtualcapture.h>

#include <set>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/tv_tuner.h"
#include "capture/vcr_control.h"
#include "graph_test_support.h"

namespace {

using graphtest::GraphTest;

// CreateInstance hands back an object with a reference count of zero, so the CComPtr built from it
// takes the first reference. The pointer keeps the concrete class, which lets the tests call
// methods such as SetWrappedObject next to the interface ones.
template <class T>
CComPtr<CComObject<T>> MakeObject() {
  CComObject<T>* p = nullptr;
  EXPECT_EQ(S_OK, CComObject<T>::CreateInstance(&p));
  return CComPtr<CComObject<T>>(p);
}

// A failed creation is only recorded here and yields a null pointer; callers that would
// dereference it need their own ASSERT.
template <class T>
CComPtr<T> Create(REFCLSID clsid) {
  CComPtr<T> p;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p)));
  return p;
}

class DeviceTest : public GraphTest {};

// ---- tape transport ----

TEST_F(DeviceTest, TransportCommandsSetTheirModes) {
  CComPtr<IBaseFilter> deck = Create<IBaseFilter>(CLSID_ZrVirtualTapeDeck);
  ASSERT_TRUE(deck);
  auto vcr = MakeObject<CzrmmVCRControl>();
  using Command = HRESULT (STDMETHODCALLTYPE IzrmmVCRControl::*)();
  // The order of the rows matters: get_Mode is expected to return the row's position counted from
  // 1, while the transport itself reports the number in the row. Rewind, at index 4, puts the
  // transport in 4301 and reads back as 5.
  const struct {
    Command command;
    LONG mode;
  } commands[] = {{&IzrmmVCRControl::Play, 4296},           {&IzrmmVCRControl::Stop, 4297},
                  {&IzrmmVCRControl::Pause, 4298},          {&IzrmmVCRControl::FastForward, 4300},
                  {&IzrmmVCRControl::Rewind, 4301},         {&IzrmmVCRControl::Record, 4302},
                  {&IzrmmVCRControl::PauseRecording, 4904}, {&IzrmmVCRControl::StepForward, 4304},
                  {&IzrmmVCRControl::StepBackward, 4905},   {&IzrmmVCRControl::FastestForward, 5029},
                  {&IzrmmVCRControl::SlowestForward, 5030}, {&IzrmmVCRControl::FastestReverse, 5031},
                  {&IzrmmVCRControl::SlowestReverse, 5032}};
  IzrmmVCRControl* control = vcr;
  // Unwrapped: no transport, nothing present.
  EXPECT_EQ(E_NOINTERFACE, control->Play());
  // Starts at -1 so that the zero expected below can only come from the call having written it.
  LONG value = -1;
  EXPECT_EQ(S_OK, control->get_Mode(&value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(S_OK, control->get_DeviceType(&value));
  EXPECT_EQ(0, value);
  // The null out pointer is reported even though nothing is wrapped yet.
  EXPECT_EQ(E_POINTER, control->get_MediaType(nullptr));
  EXPECT_EQ(S_OK, vcr->SetWrappedObject(deck));
  CComQIPtr<IAMExtTransport> transport(deck);
  for (size_t i = 0; i < std::size(commands); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(S_OK, (control->*commands[i].command)());
    // The result of the transport's get_Mode is not checked; a failure would leave 0, which
    // matches no row.
    LONG mode = 0;
    transport->get_Mode(&mode);
    EXPECT_EQ(commands[i].mode, mode);
    EXPECT_EQ(S_OK, control->get_Mode(&value));
    EXPECT_EQ(LONG(i + 1), value);
  }
  transport->put_Mode(ED_MODE_SHUTTLE);  // outside the table
  EXPECT_EQ(S_OK, control->get_Mode(&value));
  EXPECT_EQ(0, value);

  CComQIPtr<IZrVirtualTapeDeck> model(deck);
  // The first three columns set up the model, the rest is what the control must report. The third
  // row shows that the device type is still reported with no tape in, and that the SDL variant of
  // 625/50 counts as PAL too.
  const struct {
    LONG media, deviceType, signal;
    LONG mediaType, type;
    BOOL pal;
  } devices[] = {
      {ED_MEDIA_DVC, ED_DEVTYPE_VCR, ED_TRANSBASIC_SIGNAL_625_50_SD, 3, 4, TRUE},
      {ED_MEDIA_VHS, ED_DEVTYPE_CAMERA, ED_TRANSBASIC_SIGNAL_525_60_SD, 2, 2, FALSE},
      {ED_MEDIA_NOT_PRESENT, ED_DEVTYPE_DVHS, ED_TRANSBASIC_SIGNAL_625_50_SDL, 0, 3, TRUE},
      {ED_MEDIA_HI8, ED_DEVTYPE_TUNER, ED_TRANSBASIC_SIGNAL_525_60_SD, 1, 1, FALSE},
  };
  for (const auto& d : devices) {
    SCOPED_TRACE(d.media);
    // SetTape takes the signal before the device type, the reverse of the order in the table. The
    // values are all LONG, so a swap would still compile.
    model->SetTape(d.media, d.signal, d.deviceType, 0);
    EXPECT_EQ(S_OK, control->get_MediaType(&value));
    EXPECT_EQ(d.mediaType, value);
    EXPECT_EQ(S_OK, control->get_DeviceType(&value));
    EXPECT_EQ(d.type, value);
    EXPECT_EQ(d.pal, vcr->IsPalDevice());
  }
  CComPtr<IUnknown> wrapped;
  EXPECT_EQ(S_OK, vcr->GetWrappedObject(&wrapped));
  // IsEqualObject compares the IUnknown identities, so it holds whichever interface of the deck is
  // returned.
  EXPECT_TRUE(wrapped.IsEqualObject(deck));
  // The pointer must be empty before its address is passed again further down, since CComPtr's
  // operator& does not release what it holds.
  wrapped.Release();
  // Null is a valid argument here and detaches the deck, after which the control answers as it did
  // before wrapping.
  EXPECT_EQ(S_OK, vcr->SetWrappedObject(nullptr));
  EXPECT_EQ(E_NOINTERFACE, control->Play());
  EXPECT_EQ(E_NOINTERFACE, control->ReadTimecode(&value));
  EXPECT_EQ(E_NOINTERFACE, vcr->GetWrappedObject(&wrapped));
}

// The expected track numbers follow from the frame count: 12 tracks a frame at 625/50 and 10 at
// 525/60, then doubled. 1:02:03.04 at 25 is 3723 * 25 + 4 = 93079 frames, times 24 is 2233896 or
// 0x221628, sent low byte first as 28 16 22.
TEST_F(DeviceTest, TimecodeSeeksAt625And525Lines) {
  CComPtr<IBaseFilter> deck = Create<IBaseFilter>(CLSID_ZrVirtualTapeDeck);
  auto vcr = MakeObject<CzrmmVCRControl>();
  ASSERT_EQ(S_OK, vcr->SetWrappedObject(deck));
  CComQIPtr<IZrVirtualTapeDeck> model(deck);
  // At 525/60 the count is drop-frame: two frame numbers are skipped each minute except each
  // tenth. 1:02:03;04 is 3723 * 30 + 4 = 111694, less 2 * (62 - 6) = 112, giving 111582 frames;
  // times 20 that is 0x220D58. Ten minutes are 18000 - 18 = 17982 frames, or 0x057CD8.
  constexpr LONG k625 = ED_TRANSBASIC_SIGNAL_625_50_SD, k525 = ED_TRANSBASIC_SIGNAL_525_60_SD;
  struct Case {
    const char* name;
    LONG media, signal;
    // Packed decimal, two digits each for hours, minutes, seconds and frames from the high byte
    // down: 0x01020304 is 1:02:03.04. A hex digit such as the A in 0x0A000000 is therefore
    // invalid, and the frames must stay below 25 or 30 depending on the signal.
    DWORD timecode;
    // A timecode that is malformed or too far along gives E_INVALIDARG; a good timecode with a VHS
    // tape or no tape gives E_FAIL.
    HRESULT result;
    // Bytes 4 to 6 hold the doubled track number, so it must stay below 0x1000000. 7:46 at 25 is
    // 699000 frames and gives 0xFFFB40, which fits; 7:47 is 700500 frames and gives 0x10087E0,
    // which does not.
    std::vector<BYTE> command;  // empty: none sent
  } cases[] = {
      {"1:02:03.04 at 25", ED_MEDIA_DVC, k625, 0x01020304, S_OK, {0x00, 0x20, 0x52, 0x20, 0x28, 0x16, 0x22, 0xFF}},
      {"1:02:03;04 at 30 drop-frame",
       ED_MEDIA_DVC,
       k525,
       0x01020304,
       S_OK,
       {0x00, 0x20, 0x52, 0x20, 0x58, 0x0D, 0x22, 0xFF}},
      {"625-line SDL",
       ED_MEDIA_DVC,
       ED_TRANSBASIC_SIGNAL_625_50_SDL,
       0x00000024,
       S_OK,
       {0x00, 0x20, 0x52, 0x20, 0x40, 0x02, 0x00, 0xFF}},
      {"start of tape", ED_MEDIA_DVC, k525, 0x00000000, S_OK, {0x00, 0x20, 0x52, 0x20, 0x00, 0x00, 0x00, 0xFF}},
      {"first minute kept in drop-frame",
       ED_MEDIA_DVC,
       k525,
       0x00010002,
       S_OK,
       {0x00, 0x20, 0x52, 0x20, 0xA0, 0x8C, 0x00, 0xFF}},
      {"tenth minute keeps its frames",
       ED_MEDIA_DVC,
       k525,
       0x00100000,
       S_OK,
       {0x00, 0x20, 0x52, 0x20, 0xD8, 0x7C, 0x05, 0xFF}},
      {"last frame at 25", ED_MEDIA_DVC, k625, 0x00595924, S_OK, {0x00, 0x20, 0x52, 0x20, 0x68, 0xF5, 0x20, 0xFF}},
      {"frames 25 at 25", ED_MEDIA_DVC, k625, 0x00000025, E_INVALIDARG, {}},
      {"frames 30 at 30", ED_MEDIA_DVC, k525, 0x00000030, E_INVALIDARG, {}},
      {"minutes 60", ED_MEDIA_DVC, k625, 0x00600000, E_INVALIDARG, {}},
      {"seconds 60", ED_MEDIA_DVC, k525, 0x00006000, E_INVALIDARG, {}},
      {"hex digit in the frames", ED_MEDIA_DVC, k625, 0x0000001A, E_INVALIDARG, {}},
      {"hex digit in the hours", ED_MEDIA_DVC, k525, 0x0A000000, E_INVALIDARG, {}},
      {"7:46 at 25 still fits", ED_MEDIA_DVC, k625, 0x07460000, S_OK, {0x00, 0x20, 0x52, 0x20, 0x40, 0xFB, 0xFF, 0xFF}},
      // Past the 24-bit track number the command would wind to near the start (E0 87 00).
      {"7:47 at 25 does not", ED_MEDIA_DVC, k625, 0x07470000, E_INVALIDARG, {}},
      {"7:46 at 30 still fits", ED_MEDIA_DVC, k525, 0x07460002, S_OK, {0x00, 0x20, 0x52, 0x20, 0xC8, 0xB9, 0xFF, 0xFF}},
      {"7:47 at 30 does not", ED_MEDIA_DVC, k525, 0x07470002, E_INVALIDARG, {}},
      {"99 hours", ED_MEDIA_DVC, k625, 0x99000000, E_INVALIDARG, {}},
      {"VHS tape", ED_MEDIA_VHS, k625, 0x00000001, E_FAIL, {}},
      {"no tape", ED_MEDIA_NOT_PRESENT, k625, 0x00000001, E_FAIL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rejected cases expect a command length of 0 even right after a case that sent one, so the
    // check depends on SetTape clearing the last command.
    ASSERT_EQ(S_OK, model->SetTape(c.media, c.signal, ED_DEVTYPE_VCR, 4321));
    EXPECT_EQ(c.result, vcr->SeekTimecode(LONG(c.timecode)));
    BYTE sent[16] = {};
    LONG length = 0;
    model->GetLastCommand(sent, sizeof sent, &length);
    // Comparing the whole vector checks the length as well, and for a refused seek proves that
    // nothing reached the deck.
    EXPECT_EQ(c.command, std::vector<BYTE>(sent, sent + length));
    if (c.result == S_OK) {
      // The deck wound to the frame the command named: its timecode reads back the same.
      LONG read = 0;
      EXPECT_EQ(S_OK, vcr->ReadTimecode(&read));
      // Compared as DWORD because a packed timecode uses all 32 bits, and as a LONG the high ones
      // would be negative.
      EXPECT_EQ(c.timecode, DWORD(read));
    }
  }
}

// ---- analog tuner ----

class Container final : public CzrmmTVTunerContainer {
 public:
  // Counts notifications so that the test can tell a channel that was set from one that was
  // refused.
  HRESULT OnTunerChannelChanged() override {
    ++channelChanges;
    return S_OK;
  }
  HRESULT FindTunerService(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // An analog tuner has no digital program to announce, so a call here answers with a failure.
  HRESULT OnTunerProgramChanged(const TransportProgram&) override { return E_UNEXPECTED; }
  // Runs the operation at once on the calling thread and passes its result straight back.
  HRESULT RunTunerOperation(IChangeModulation* operation, LONG argument) override {
    return operation->ChangeModulation(argument);
  }
  int channelChanges = 0;
};

TEST_F(DeviceTest, AnalogChannelsAndAutoTune) {
  CComPtr<IBaseFilter> model = Create<IBaseFilter>(CLSID_ZrVirtualTVTuner);
  ASSERT_TRUE(model);
  // Only channels 5 and 9 carry a signal; the expectations for 6 and 12 below rest on the others
  // having none.
  CComQIPtr<IZrVirtualTuner>(model)->SetSignal(5, TRUE);
  CComQIPtr<IZrVirtualTuner>(model)->SetSignal(9, TRUE);
  auto object = MakeObject<CzrmmTVTuner>();
  IzrmmTVTuner* tuner = object;
  Container container;
  object->SetContainer(&container);
  LONG value = 0;
  EXPECT_EQ(E_NOINTERFACE, tuner->SetChannel(5, -1, -1));
  EXPECT_EQ(E_NOINTERFACE, tuner->get_ChannelMin(&value));
  // Unlike the tape control, the tuner refuses null here; it is detached through
  // BindCaptureSubObject at the end of the test.
  EXPECT_EQ(E_POINTER, object->SetWrappedObject(nullptr));
  // A tape deck is a valid COM object but no tuner, so wrapping it fails and the real tuner can
  // still be wrapped afterwards.
  EXPECT_EQ(E_NOINTERFACE, object->SetWrappedObject(CComPtr<IUnknown>(Create<IUnknown>(CLSID_ZrVirtualTapeDeck))));
  ASSERT_EQ(S_OK, object->SetWrappedObject(model));
  // The signal column describes the channel tuned after the call, not the one asked for. Channels
  // 70 and 1 lie outside 2 to 69 and are refused, so the tuner stays on 9 and still reports a
  // signal.
  struct Case {
    LONG channel, video, audio;
    HRESULT result;
    LONG signal;
  } cases[] = {{5, -1, -1, S_OK, 1},
               {6, 2, 3, S_OK, 0},
               {9, 0, 0, S_OK, 1},
               {70, -1, -1, E_INVALIDARG, 1},
               {1, 0, 0, E_INVALIDARG, 1}};
  // Advances only for accepted channels and reaches 3 after the five cases; a notification for a
  // refused channel would make the counts differ.
  int changes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(c.result, tuner->SetChannel(c.channel, c.video, c.audio));
    if (c.result == S_OK) {
      ++changes;
      LONG channel = 0, video = 0, audio = 0;
      EXPECT_EQ(S_OK, tuner->get_Channel(&channel));
      EXPECT_EQ(S_OK, tuner->get_VideoSubChannel(&video));
      EXPECT_EQ(S_OK, tuner->get_AudioSubChannel(&audio));
      EXPECT_EQ(c.channel, channel);
      // Sub-channels read back exactly as given, -1 included.
      EXPECT_EQ(c.video, video);
      EXPECT_EQ(c.audio, audio);
    }
    EXPECT_EQ(changes, container.channelChanges);
    EXPECT_EQ(S_OK, tuner->get_SignalPresent(&value));
    EXPECT_EQ(c.signal, value);
  }
  LONG min = 0, max = 0;
  EXPECT_EQ(S_OK, tuner->get_ChannelMin(&min));
  EXPECT_EQ(S_OK, tuner->get_ChannelMax(&max));
  EXPECT_EQ(2, min);
  EXPECT_EQ(69, max);
  // The model has no auto-tune of its own: the channel is set with sub-channels 0 and 0 and the
  // signal decides.
  for (auto [channel, found] : {std::pair{9L, 1L}, std::pair{12L, 0L}}) {
    // Both start at -1 so that a written 0 differs from a value left alone.
    LONG result = -1, video = -1;
    // Finding no signal is not an error: channel 12 returns S_OK with a result of 0.
    EXPECT_EQ(S_OK, tuner->AutoTune(channel, &result));
    EXPECT_EQ(found, result);
    tuner->get_VideoSubChannel(&video);
    EXPECT_EQ(0, video);
  }
  EXPECT_EQ(E_NOTIMPL, tuner->get_VideoSubChannelCount(&value));
  EXPECT_EQ(E_NOTIMPL, tuner->get_AudioSubChannelCount(&value));
  BSTR info = nullptr;
  EXPECT_EQ(E_NOTIMPL, tuner->ChannelInformation(0, 0, &info));
  EXPECT_EQ(S_OK, tuner->SetInputType(0, zrmmTunerInputAntenna));
  EXPECT_EQ(S_OK, tuner->GetInputType(0, &value));
  EXPECT_EQ(zrmmTunerInputAntenna, value);
  CAUUID pages = {};
  EXPECT_EQ(S_OK, CComQIPtr<ISpecifyPropertyPages>(tuner)->GetPages(&pages));
  EXPECT_EQ(0u, pages.cElems);
  // Released by the capture object: the members find no tuner.
  ASSERT_EQ(S_OK, BindCaptureSubObject(CaptureSubObject::TVTuner, tuner, nullptr));
  EXPECT_EQ(E_NOINTERFACE, tuner->SetChannel(5, -1, -1));
  EXPECT_EQ(E_NOINTERFACE, tuner->get_Channel(&value));
  // The container lives on the stack, is not reference counted and is destroyed before the tuner
  // object, which was declared earlier; detaching it leaves the tuner no dangling pointer.
  object->SetContainer(nullptr);
}

// ---- a program onto the demultiplexer ----

class StandInDemux;

// An output pin of the stand-in demultiplexer with the PIDs mapped onto it.
class MapPin final : public CBaseOutputPin, public IMPEG2PIDMap {
 public:
  // Defined after StandInDemux, because passing the demultiplexer to the base class as a
  // CBaseFilter needs the complete type.
  MapPin(StandInDemux* demux, CCritSec* lock, LPCWSTR name, const CMediaType& type);
  // Settles the IUnknown methods inherited through both the pin and IMPEG2PIDMap by sending them
  // to the pin's owner.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IMPEG2PIDMap)) return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  // Only the exact type the pin was created with connects, so a tap that is made again must be
  // given the same type to reconnect.
  HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == type_ ? S_OK : E_INVALIDARG; }
  HRESULT GetMediaType(int i, CMediaType* mt) override {
    if (i != 0) return VFW_S_NO_MORE_ITEMS;
    *mt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    // One small buffer is enough for the connection to complete; the test checks mappings and
    // pushes no samples.
    props->cBuffers = 1, props->cbBuffer = 1024;
    ALLOCATOR_PROPERTIES actual;
    return alloc->SetProperties(props, &actual);
  }
  STDMETHODIMP MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT) override {
    // A deleted pin still accepts the call and counts it, which exposes a caller that keeps using
    // an old pointer.
    if (deleted) ++mapsAfterDelete;
    mapped.insert(pids, pids + count);
    return S_OK;
  }
  STDMETHODIMP UnmapPID(ULONG count, ULONG* pids) override {
    // Erasing a PID that is not mapped does nothing, so unmapping twice is harmless.
    for (ULONG i = 0; i < count; ++i) mapped.erase(pids[i]);
    return S_OK;
  }
  // Defined below PidEnum, which it creates.
  STDMETHODIMP EnumPIDMap(IEnumPIDMap** out) override;

  std::set<ULONG> mapped;
  bool deleted = false;
  int mapsAfterDelete = 0;

 private:
  HRESULT hr_ = S_OK;
  CMediaType type_;
};

// Walks a copy of the PIDs taken at creation, so a caller may unmap them from the pin during the
// enumeration without disturbing it.
class PidEnum final : public CUnknown, public IEnumPIDMap {
 public:
  explicit PidEnum(std::vector<ULONG> pids) : CUnknown(NAME("PID enum"), nullptr), pids_(std::move(pids)) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IEnumPIDMap)) return GetInterface(static_cast<IEnumPIDMap*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // Returns S_FALSE when fewer than n entries are left, as COM enumerators do. With three PIDs,
  // Next(2) fills two and returns S_OK, the following Next(2) fills one and returns S_FALSE. The
  // count pointer may be null.
  STDMETHODIMP Next(ULONG n, PID_MAP* out, ULONG* got) override {
    ULONG k = 0;
    for (; k < n && at_ < pids_.size(); ++k, ++at_) out[k] = {pids_[at_], MEDIA_ELEMENTARY_STREAM};
    if (got) *got = k;
    return k == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    at_ += n;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPIDMap**) override { return E_NOTIMPL; }

 private:
  std::vector<ULONG> pids_;
  size_t at_ = 0;
};

STDMETHODIMP MapPin::EnumPIDMap(IEnumPIDMap** out) {
  auto* e = new PidEnum(std::vector<ULONG>(mapped.begin(), mapped.end()));
  // The new enumerator has a reference count of zero; this query adds the one reference that the
  // caller must release.
  return e->NonDelegatingQueryInterface(IID_IEnumPIDMap, reinterpret_cast<void**>(out));
}

const GUID kStandInDemux = {0x5e1f0a21, 0x7c3d, 0x4b8e, {0x9a, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// Output pins made and deleted by name; a deleted pin lives on (unlisted) so that a late call
// through it shows.
class StandInDemux final : public CBaseFilter, public IMpeg2Demultiplexer {
 public:
  StandInDemux() : CBaseFilter(NAME("Stand-in demultiplexer"), nullptr, &lock_, kStandInDemux) {}
  // The filter owns its pins, deleted ones included. A base class pin forwards its reference count
  // to the filter, so releasing a pin does not free it, and the filter cannot go while a pin is
  // still referenced.
  ~StandInDemux() override {
    for (MapPin* p : live_) delete p;
    for (MapPin* p : dead_) delete p;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IMpeg2Demultiplexer)) return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return int(live_.size()); }
  // Null past the end tells the base class enumerator that there are no more pins; deleted pins
  // are not listed.
  CBasePin* GetPin(int n) override { return n >= 0 && n < int(live_.size()) ? live_[size_t(n)] : nullptr; }
  STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) override {
    auto* p = new MapPin(this, &lock_, name, CMediaType(*type));
    // New pins go to the back, and the test relies on this to find the pin created last.
    live_.push_back(p);
    // Marks existing pin enumerators as out of date, here and on deletion, so that they do not
    // walk a changed list.
    IncrementPinVersion();
    return p->QueryInterface(IID_IPin, reinterpret_cast<void**>(pin));
  }
  STDMETHODIMP SetOutputPinMediaType(LPWSTR, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteOutputPin(LPWSTR name) override {
    for (auto it = live_.begin(); it != live_.end(); ++it)
      if (std::u16string((*it)->Name()) == std::u16string(name)) {
        (*it)->deleted = true;
        dead_.push_back(*it);
        // The erase invalidates the iterator, which is why the function returns from inside the
        // loop.
        live_.erase(it);
        IncrementPinVersion();
        return S_OK;
      }
    return VFW_E_NOT_FOUND;
  }
  // Public so that the test can look at the pins directly, without going through COM.
  std::vector<MapPin*> live_, dead_;

 private:
  CCritSec lock_;
};

MapPin::MapPin(StandInDemux* demux, CCritSec* lock, LPCWSTR name, const CMediaType& type)
    : CBaseOutputPin(NAME("Map pin"), demux, lock, &hr_, name), type_(type) {}

// A renderer that takes whatever type is offered and drops the samples; it only gives the video
// tap something to connect to.
class AnySink final : public CBaseRenderer {
 public:
  explicit AnySink(HRESULT* phr) : CBaseRenderer(GUID_NULL, NAME("Sink"), nullptr, phr) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

TEST_F(DeviceTest, ProgramChangeMapsOnlyTheNewProgram) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  auto* demux = new StandInDemux;
  CComPtr<IBaseFilter> demuxFilter;
  // The filter starts with a reference count of zero, so this query takes the first reference and
  // the smart pointer then owns it. The raw pointer stays usable for as long as that reference is
  // held.
  demux->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&demuxFilter));
  HRESULT hr = S_OK;
  auto* sink = new AnySink(&hr);
  CComPtr<IBaseFilter> sinkFilter;
  sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
  ASSERT_EQ(S_OK, builder_->AddFilter(demuxFilter, u"Tunning"));
  ASSERT_EQ(S_OK, builder_->AddFilter(sinkFilter, u"Sink"));
  CMediaType video;
  video.SetType(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  CMediaType audio;
  audio.SetType(&MEDIATYPE_Audio);
  // The video tap: a demultiplexer pin connected to the sink, mapping the old program's PID.
  IPin* videoTap = nullptr;
  ASSERT_EQ(S_OK, demux->CreateOutputPin(&video, const_cast<LPWSTR>(u"Video"), &videoTap));
  ULONG old = 0x100;
  CComQIPtr<IMPEG2PIDMap>(videoTap)->MapPID(1, &old, MEDIA_ELEMENTARY_STREAM);
  CComPtr<IPin> sinkIn;
  sinkFilter->FindPin(u"In", &sinkIn);
  ASSERT_EQ(S_OK, builder_->ConnectDirect(videoTap, sinkIn, &video));
  // The audio tap: a pin of the demultiplexer not connected (its type unknown), holding PIDs of
  // earlier programs, high ones among them.
  IPin* audioTap = nullptr;
  ASSERT_EQ(S_OK, demux->CreateOutputPin(&audio, const_cast<LPWSTR>(u"Audio"), &audioTap));
  MapPin* audioPin = demux->live_.back();
  // All three values are above 255, so an unmapping that covered only low PIDs would leave them
  // behind and fail the last check.
  std::vector<ULONG> stale = {0x101, 0x300, 0x1FF0};
  audioPin->MapPID(ULONG(stale.size()), stale.data(), MEDIA_ELEMENTARY_STREAM);
  // Taken before the mapping, which moves this pin to the deleted list.
  MapPin* oldVideo = demux->live_.front();

  TransportProgram program = {};
  // The PMT PID differs from the video and audio PIDs, so the exact set comparisons below would
  // also show it being mapped onto a tap by mistake.
  program.programNumber = 7, program.pmtPid = 0x1001, program.videoPid = 0x102, program.audioCount = 1;
  program.audioPids[0] = 0x103;
  EXPECT_EQ(S_OK, MapTransportProgram(builder_, nullptr, &videoTap, &audioTap, program));

  // The video tap was made again; the new pin carries the new PID and nothing went through the
  // deleted one; the connection was restored.
  ASSERT_EQ(2u, demux->live_.size());
  MapPin* newVideo = demux->live_.back();
  // The old pin is still allocated, so a new pin cannot share its address and the comparison is
  // reliable.
  EXPECT_NE(oldVideo, newVideo);
  // The caller's pointer must have been switched to the new pin, or later calls would go to the
  // deleted one.
  EXPECT_EQ(static_cast<IPin*>(newVideo), videoTap);
  EXPECT_EQ(std::set<ULONG>{0x102}, newVideo->mapped);
  EXPECT_EQ(0, oldVideo->mapsAfterDelete);
  EXPECT_EQ(S_OK, builder_->IsPinConnected(videoTap));
  // The unconnected audio tap lost every PID of before, not only those below 256.
  EXPECT_EQ(std::set<ULONG>{0x103}, audioPin->mapped);
  builder_->Stop();
  // These references count on the demultiplexer itself; without both releases it would not be
  // destroyed.
  videoTap->Release();
  audioTap->Release();
}

}  // namespace
