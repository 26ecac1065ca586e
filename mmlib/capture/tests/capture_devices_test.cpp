// The capture device objects: the audio input lines over stand-in mixers, the video inputs over
// stand-in crossbars wired in a real graph, and the format collections over stand-in stream
// configurations and over the virtual capture devices.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <streams.h>
#include <zr_virtualcapture.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_device_kinds.h"
#include "capture/capture_formats.h"
#include "capture/capture_inputs.h"
#include "capture/capture_subobjects.h"
#include "capture/device_controls.h"
#include "capture_test_support.h"
#include "graph_test_support.h"

namespace {

using capturetest::SelectDevice;
using graphtest::GraphTest;

// Takes ownership of the string and frees it after copying. Null and empty both come back as an
// empty string, so a test that must tell them apart has to look at the BSTR itself.
std::u16string TakeBstr(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

// CreateInstance hands back an object with no reference. The returned pointer takes the first one,
// so the object lives as long as the test keeps that pointer. If creation fails, the expectation
// is recorded and the pointer is null.
template <class T>
CComPtr<CComObject<T>> MakeObject() {
  CComObject<T>* p = nullptr;
  EXPECT_EQ(S_OK, CComObject<T>::CreateInstance(&p));
  return CComPtr<CComObject<T>>(p);
}

// ---- stand-in filters ----

// A pin that connects on analog video (crossbars) or anything (mixers).
class StandInPin : public CBasePin {
 public:
  StandInPin(CBaseFilter* f, CCritSec* lock, LPCWSTR name, PIN_DIRECTION dir)
      : CBasePin(TEXT("stand-in pin"), f, lock, &hr_, name, dir) {}
  HRESULT CheckMediaType(const CMediaType* mt) override { return IsEqualGUID(*mt->Type(), major) ? S_OK : S_FALSE; }
  HRESULT GetMediaType(int i, CMediaType* mt) override {
    if (i < 0) return E_INVALIDARG;
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    mt->SetType(&major);
    mt->SetSubtype(&GUID_NULL);
    return S_OK;
  }
  // CBasePin leaves the two flush methods of IPin unimplemented, so they must be defined here for
  // the class to be instantiable.
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  // Public so that a test can change it after the pin is made; the device kind test does so for
  // its stream and video pins.
  GUID major = MEDIATYPE_AnalogVideo;

 private:
  HRESULT hr_ = S_OK;
};

class StandInFilter : public CBaseFilter {
 public:
  StandInFilter() : CBaseFilter(TEXT("stand-in"), nullptr, &lock_, GUID_NULL) {}
  int GetPinCount() override { return int(pins_.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[size_t(n)].get() : nullptr; }
  // Makes a pin of type P, which needs the constructor arguments of StandInPin. Pins are numbered
  // in the order they are added, which CrossbarFilter relies on to find its inputs and outputs.
  template <class P = StandInPin>
  P* AddPin(LPCWSTR name, PIN_DIRECTION dir) {
    pins_.push_back(std::make_unique<P>(this, &lock_, name, dir));
    return static_cast<P*>(pins_.back().get());
  }
  STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override {
    HRESULT hr = CBaseFilter::GetState(timeout, state);
    // The base call still fills in the state; just the result is replaced. This plays a filter in
    // the middle of a state change, which the audio input objects must answer with
    // VFW_E_WRONG_STATE.
    return settling ? VFW_S_STATE_INTERMEDIATE : hr;
  }
  bool settling = false;

 protected:
  CCritSec lock_;
  std::vector<std::unique_ptr<CBasePin>> pins_;
};

// An output pin of a pin category (told through IKsPropertySet) and a major type.
class CategoryPin : public StandInPin, public IKsPropertySet {
 public:
  using StandInPin::StandInPin;
  // Both bases bring in IUnknown, so its three methods are defined here once, forwarding to the
  // owner.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return StandInPin::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* got) override {
    // The pin category is the one property answered. A missing or short buffer gets the same
    // refusal as an unknown property.
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY || !data || cb < sizeof(GUID))
      return E_PROP_ID_UNSUPPORTED;
    memcpy(data, &category, sizeof(GUID));
    if (got) *got = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD* support) override {
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }
  // Set by the test after AddPin. GUID_NULL is itself a case in the device kind test, where a pin
  // named 656 has no category.
  GUID category = GUID_NULL;
};

// A mixer whose properties are each supported or not; an unsupported one answers E_NOTIMPL.
struct MixerValues {
  // A mask of kMix bits. The treble and bass ranges have no bits of their own and are readable
  // when treble or bass is.
  DWORD supported = kMixAllProperties;
  BOOL enable = TRUE, mono = FALSE, loudness = FALSE;
  double mixLevel = 1.0, pan = 0.0, treble = 0.0, bass = 0.0;
  double trebleRange = 10.0, bassRange = 10.0;
};

// Adds an audio mixer to a pin or to a whole filter. The IUnknown methods are written out with
// this-> because GetOwner belongs to a base that depends on the template parameter, where an
// unqualified name would not be found.
template <class Base>
class WithMixer : public Base, public IAMAudioInputMixer {
 public:
  using Base::Base;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return this->GetOwner()->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return this->GetOwner()->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return this->GetOwner()->Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IAMAudioInputMixer)) return GetInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
    return Base::NonDelegatingQueryInterface(riid, ppv);
  }
// Generates the put and get of one property. The value is stored as it comes, without a range
// check, so a test sees exactly what the collection wrote, including whether it limited the value
// first.
#define ZR_MIX(Name, Type, Bit, Field)                  \
  STDMETHODIMP put_##Name(Type v) override {            \
    if (!(mix.supported & Bit)) return E_NOTIMPL;       \
    mix.Field = v;                                      \
    return S_OK;                                        \
  }                                                     \
  STDMETHODIMP get_##Name(Type* v) override {           \
    if (!(mix.supported & Bit)) return E_NOTIMPL;       \
    *v = mix.Field;                                     \
    return S_OK;                                        \
  }
  ZR_MIX(Enable, BOOL, kMixEnable, enable)
  ZR_MIX(Mono, BOOL, kMixMono, mono)
  ZR_MIX(Loudness, BOOL, kMixLoudness, loudness)
  ZR_MIX(MixLevel, double, kMixLevel, mixLevel)
  ZR_MIX(Pan, double, kMixPan, pan)
  ZR_MIX(Treble, double, kMixTreble, treble)
  ZR_MIX(Bass, double, kMixBass, bass)
#undef ZR_MIX
  STDMETHODIMP get_TrebleRange(double* v) override {
    if (!(mix.supported & kMixTreble)) return E_NOTIMPL;
    *v = mix.trebleRange;
    return S_OK;
  }
  STDMETHODIMP get_BassRange(double* v) override {
    if (!(mix.supported & kMixBass)) return E_NOTIMPL;
    *v = mix.bassRange;
    return S_OK;
  }
  MixerValues mix;
};

using MixerPin = WithMixer<StandInPin>;

// An audio device with a mixer of its own and input lines with mixers.
class MixerFilter : public WithMixer<StandInFilter> {
 public:
  MixerFilter(DWORD own, std::vector<DWORD> lines) {
    mix.supported = own;
    int i = 0;
    for (DWORD s : lines) {
      std::u16string name = u"Line " + std::u16string(1, char16_t(u'1' + i++));
      MixerPin* p = AddPin<MixerPin>(name.c_str(), PINDIR_INPUT);
      p->mix.supported = s;
      lines_.push_back(p);
    }
    // Added last and not put into lines_, so Line(i) and the pin numbers of the inputs agree.
    AddPin(u"Capture", PINDIR_OUTPUT);
  }
  MixerValues& Line(size_t i) { return lines_[i]->mix; }

 private:
  std::vector<MixerPin*> lines_;
};

// A crossbar: its inputs, then its outputs, each with a connector type and a related pin.
class CrossbarFilter : public StandInFilter, public IAMCrossbar {
 public:
  // The type is a physical connector code, with audio from 0x1000 up. The related value is the
  // index of the pin on the same side that belongs with it, such as the audio of a tuner, or -1
  // for none.
  struct PinSpec {
    LONG type;
    LONG related;
  };
  // The inputs are added before the outputs. With three inputs, Output(0) is pin 3. Each output
  // starts with -1 in routed_, meaning that nothing is routed to it.
  CrossbarFilter(std::vector<PinSpec> inputs, std::vector<PinSpec> outputs)
      : inputs_(std::move(inputs)), outputs_(std::move(outputs)), routed_(outputs_.size(), -1) {
    for (size_t i = 0; i < inputs_.size(); ++i) AddPin(GetPhysicalConnectorName(inputs_[i].type), PINDIR_INPUT);
    for (size_t i = 0; i < outputs_.size(); ++i) AddPin(i ? u"Audio Out" : u"Video Out", PINDIR_OUTPUT);
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IAMCrossbar)) return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
    return StandInFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP get_PinCounts(LONG* outputs, LONG* inputs) override {
    *outputs = LONG(outputs_.size());
    *inputs = LONG(inputs_.size());
    return S_OK;
  }
  // Video outputs take video inputs, audio outputs audio inputs.
  STDMETHODIMP CanRoute(LONG out, LONG in) override {
    if (out < 0 || out >= LONG(outputs_.size()) || in < 0 || in >= LONG(inputs_.size())) return E_INVALIDARG;
    if (blocked.count({out, in})) return S_FALSE;
    // Both connectors must lie on the same side of 0x1000. Output 12 takes input 1, output 0x1009
    // takes input 0x1000, and output 12 with input 0x1000 gives S_FALSE.
    return (outputs_[size_t(out)].type >= 0x1000) == (inputs_[size_t(in)].type >= 0x1000) ? S_OK : S_FALSE;
  }
  STDMETHODIMP Route(LONG out, LONG in) override {
    // A route that is not possible gives S_FALSE, even for a bad index, and leaves neither a
    // changed routing nor a log entry.
    if (CanRoute(out, in) != S_OK) return S_FALSE;
    routed_[size_t(out)] = in;
    log.push_back({this, out, in});
    return S_OK;
  }
  STDMETHODIMP get_IsRoutedTo(LONG out, LONG* in) override {
    if (out < 0 || out >= LONG(outputs_.size())) return E_INVALIDARG;
    *in = routed_[size_t(out)];
    return S_OK;
  }
  STDMETHODIMP get_CrossbarPinInfo(BOOL input, LONG index, LONG* related, LONG* type) override {
    const auto& list = input ? inputs_ : outputs_;
    if (index < 0 || index >= LONG(list.size())) return E_INVALIDARG;
    *related = list[size_t(index)].related;
    *type = list[size_t(index)].type;
    return S_OK;
  }
  IPin* Input(int i) { return GetPin(i); }
  IPin* Output(int j) { return GetPin(int(inputs_.size()) + j); }

  struct Step {
    CrossbarFilter* crossbar;
    LONG out, in;
  };
  // Shared by all crossbars, so the log shows the order of switching between two of them. Being
  // static it outlives a test, and the fixture clears it in SetUp.
  static std::vector<Step> log;
  std::set<std::pair<LONG, LONG>> blocked;

 private:
  // Declared before routed_, whose initializer reads the size of outputs_; members are initialized
  // in the order of declaration.
  std::vector<PinSpec> inputs_, outputs_;
  std::vector<LONG> routed_;
};
std::vector<CrossbarFilter::Step> CrossbarFilter::log;

// The capture card: one analog video input.
class CardFilter : public StandInFilter {
 public:
  CardFilter() { input = AddPin(u"Analog Video In", PINDIR_INPUT); }
  IPin* input;
};

// ---- a stream configuration of given capabilities ----

class StandInConfig : public CUnknown, public IAMStreamConfig {
 public:
  // Plays a capture pin's stream configuration. Tests fill caps and current directly, and writing
  // current stands for a format change made by someone other than the collection under test.
  StandInConfig() : CUnknown(TEXT("stand-in config"), nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* mt) override {
    current = *mt;
    return S_OK;
  }
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** pp) override {
    // With no format set yet the call fails. Otherwise the caller gets a copy of its own to free.
    if (!current.IsValid()) return E_FAIL;
    *pp = CreateMediaType(&current);
    return S_OK;
  }
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override {
    *count = int(caps.size());
    *size = capsSize;
    return S_OK;
  }
  STDMETHODIMP GetStreamCaps(int i, AM_MEDIA_TYPE** pp, BYTE* scc) override {
    if (i < 0 || i >= int(caps.size())) return S_FALSE;
    // Copies the whole stored structure whatever capsSize says, so the caller's buffer must have
    // room for the real one.
    memcpy(scc, caps[size_t(i)].second.data(), caps[size_t(i)].second.size());
    *pp = CreateMediaType(&caps[size_t(i)].first);
    return S_OK;
  }
  // The structure is kept as bytes so that video and audio capabilities fit one list. Each call
  // sets capsSize, so one configuration should hold a single kind.
  void AddVideo(const CMediaType& mt, const VIDEO_STREAM_CONFIG_CAPS& c) {
    capsSize = sizeof(c);
    caps.push_back({mt, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&c), reinterpret_cast<const BYTE*>(&c + 1))});
  }
  void AddAudio(const CMediaType& mt, const AUDIO_STREAM_CONFIG_CAPS& c) {
    capsSize = sizeof(c);
    caps.push_back({mt, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&c), reinterpret_cast<const BYTE*>(&c + 1))});
  }
  CMediaType current;
  int capsSize = 0;
  std::vector<std::pair<CMediaType, std::vector<BYTE>>> caps;
};

// Builds an uncompressed-style video type in either header layout. The info2 flag matters because
// the bitmap header sits at a different offset in VIDEOINFOHEADER2, and readers must go by the
// format type to find it.
CMediaType VideoType(const GUID& subtype, LONG w, LONG h, bool info2 = false) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  BITMAPINFOHEADER* bih;
  if (info2) {
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    memset(v, 0, sizeof(*v));
    bih = &v->bmiHeader;
    mt.SetFormatType(&FORMAT_VideoInfo2);
  } else {
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    memset(v, 0, sizeof(*v));
    bih = &v->bmiHeader;
    mt.SetFormatType(&FORMAT_VideoInfo);
  }
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = w;
  bih->biHeight = h;
  // 16 bits whatever the subtype, and the compression is the first part of the subtype's GUID. For
  // YUY2 that is its four-character code, which the selection test reads back.
  bih->biBitCount = 16;
  bih->biCompression = subtype.Data1;
  return mt;
}

CMediaType AudioType(DWORD rate, WORD bits, WORD channels) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  memset(w, 0, sizeof(*w));
  w->wFormatTag = WAVE_FORMAT_PCM;
  w->nSamplesPerSec = rate;
  w->wBitsPerSample = bits;
  w->nChannels = channels;
  return mt;
}

// Only the output sizes and their steps are filled in; the remaining fields are 0. The identifier
// is FORMAT_VideoInfo even where a test pairs it with a VIDEOINFOHEADER2 type.
VIDEO_STREAM_CONFIG_CAPS VideoCaps(SIZE min, SIZE max, int gx, int gy) {
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  c.MinOutputSize = min;
  c.MaxOutputSize = max;
  c.OutputGranularityX = gx;
  c.OutputGranularityY = gy;
  return c;
}

// Records what the collections hand to their owner.
class RecordingOwner : public CzrmmCaptureFormatsOwner {
 public:
  HRESULT OnVideoFormatSelected(CzrmmVideoFormats*, CzrmmVideoFormat* f) override { return Note("video", f); }
  HRESULT OnAudioFormatSelected(CzrmmAudioFormats*, CzrmmAudioFormat* f) override { return Note("audio", f); }
  HRESULT OnSubTypeSelected(CzrmmCaptureSubTypes*, CzrmmCaptureSubType* f) override { return Note("subtype", f); }
  HRESULT OnSizeSelected(CzrmmCaptureSizes*, CzrmmCaptureSize* f) override { return Note("size", f); }
  // All four selection callbacks end here. The entry is kept as a bare address to compare, and the
  // pin's format is not touched, so a selection made through this owner does not become current by
  // itself.
  HRESULT Note(const char* what, void* entry) {
    calls.push_back({what, entry});
    return answer;
  }
  std::vector<std::pair<std::string, void*>> calls;
  // What the owner replies; a test sets a failure to see it come back to the client unchanged.
  HRESULT answer = S_OK;
};

// Reads the collection through its public members and keeps its order, so a comparison checks the
// sorting as well as the contents.
template <class C>
std::vector<std::pair<LONG, LONG>> Sizes(C* sizes) {
  std::vector<std::pair<LONG, LONG>> out;
  LONG n = 0;
  sizes->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    CComPtr<IzrmmCaptureSize> s;
    EXPECT_EQ(S_OK, sizes->Item(i, &s));
    LONG w = 0, h = 0;
    s->get_Width(&w);
    s->get_Height(&h);
    out.push_back({w, h});
  }
  return out;
}

class CaptureDevicesTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    CrossbarFilter::log.clear();
  }
  template <class F>
  F* Add(F* filter) {
    // The reference is taken before AddFilter, because a new filter has none and would be
    // destroyed if the graph took one and dropped it again on failure.
    held_.emplace_back(static_cast<IBaseFilter*>(filter));
    EXPECT_EQ(S_OK, builder_->AddFilter(filter, nullptr));
    return filter;
  }
  // With a null media type the two pins settle the type between themselves. The assertion leaves
  // this helper alone, not the calling test.
  void Connect(IPin* out, IPin* in) { ASSERT_EQ(S_OK, builder_->GetGraph()->ConnectDirect(out, in, nullptr)); }
  void TearDown() override {
    held_.clear();
    GraphTest::TearDown();
  }
  std::vector<CComPtr<IBaseFilter>> held_;
};


// ---- audio inputs ----

class AudioInputsTest : public CaptureDevicesTest {
 protected:
  // The filter is held but not put in a graph, so it stays stopped. Further changes to its mixer
  // values go through filter_, behind the collection's back.
  void Bind(DWORD own, std::vector<DWORD> lines) {
    filter_ = new MixerFilter(own, std::move(lines));
    held_.emplace_back(static_cast<IBaseFilter*>(filter_));
    ASSERT_EQ(S_OK, inputs_->SetFilter(filter_));
  }
  CComPtr<IzrmmAudioInput> Line(LONG i) {
    CComPtr<IzrmmAudioInput> line;
    EXPECT_EQ(S_OK, inputs_->Item(i, &line));
    return line;
  }
  CComPtr<CComObject<CzrmmAudioInputs>> inputs_ = MakeObject<CzrmmAudioInputs>();
  MixerFilter* filter_ = nullptr;
};

TEST_F(AudioInputsTest, EnableSpreadOverTheLinesKeepsEachLinesOwnSetting) {
  // The filter itself supports the mix level and nothing else, while the lines support everything.
  // What the filter lacks is spread over the lines, hence the expected flags of all properties
  // without the level.
  Bind(kMixLevel, {kMixAllProperties, kMixAllProperties, kMixAllProperties});
  // Set after binding, and still reported below as the line's own value, so the collection has to
  // read it from the mixer later than SetFilter.
  filter_->Line(1).enable = FALSE;
  EXPECT_EQ(DWORD(kMixAllProperties & ~kMixLevel), inputs_->EmulatedFlags());
  ASSERT_EQ(S_OK, inputs_->put_Enable(VARIANT_FALSE));
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(filter_->Line(i).enable) << i;
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(S_OK, Line(0)->get_Enable(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  EXPECT_EQ(S_OK, Line(1)->get_Enable(&b));
  EXPECT_EQ(VARIANT_FALSE, b);
  EXPECT_EQ(S_OK, inputs_->get_Enable(&b));
  EXPECT_EQ(VARIANT_FALSE, b);
  ASSERT_EQ(S_OK, inputs_->put_Enable(-5));  // any non-zero is TRUE
  EXPECT_TRUE(filter_->Line(0).enable);
  EXPECT_FALSE(filter_->Line(1).enable);
  EXPECT_TRUE(filter_->Line(2).enable);
  // The filter's own mix level is not emulated.
  ASSERT_EQ(S_OK, inputs_->put_MixLevel(0.25));
  EXPECT_EQ(0.25, filter_->mix.mixLevel);
}

TEST_F(AudioInputsTest, EnableWithoutAnyMixerIsImitatedByTheFiltersMixLevel) {
  // Neither the filter nor a line can be enabled here. The filter's level stands in: bass is
  // spread over the lines, and kMixEnableByLevel marks the imitation.
  Bind(kMixLevel, {kMixBass, kMixBass});
  EXPECT_EQ(DWORD(kMixBass | kMixEnableByLevel), inputs_->EmulatedFlags());
  filter_->mix.mixLevel = 0.7;
  // Disabling writes level 0 to the mixer and remembers 0.7, which get_MixLevel goes on reporting.
  ASSERT_EQ(S_OK, inputs_->put_Enable(VARIANT_FALSE));
  EXPECT_EQ(0.0, filter_->mix.mixLevel);
  double level = 0;
  EXPECT_EQ(S_OK, inputs_->get_MixLevel(&level));
  EXPECT_EQ(0.7, level);
  // While disabled, a new level is just remembered: the mixer stays at 0 until Enable writes 0.4.
  // The repeated disable in between must not replace the remembered 0.4 with the mixer's 0.
  ASSERT_EQ(S_OK, inputs_->put_MixLevel(0.4));
  EXPECT_EQ(0.0, filter_->mix.mixLevel);
  EXPECT_EQ(S_OK, inputs_->put_Enable(VARIANT_FALSE));  // no change
  ASSERT_EQ(S_OK, inputs_->put_Enable(VARIANT_TRUE));
  EXPECT_EQ(0.4, filter_->mix.mixLevel);
}

TEST_F(AudioInputsTest, CollectionValuesCombineWithTheLinesOwn) {
  Bind(0, {kMixAllProperties, kMixAllProperties});
  filter_->Line(0).pan = 0.8;
  filter_->Line(1).bass = -3;
  filter_->Line(0).bassRange = 6;
  filter_->Line(1).bassRange = 4;
  filter_->Line(0).mixLevel = 0.5;
  ASSERT_EQ(S_OK, inputs_->SetFilter(filter_));  // the ranges are read at binding
  ASSERT_EQ(S_OK, inputs_->put_Pan(0.5));
  EXPECT_EQ(1.0, filter_->Line(0).pan);
  EXPECT_EQ(0.5, filter_->Line(1).pan);
  double v = 0;
  EXPECT_EQ(S_OK, Line(0)->get_Pan(&v));
  EXPECT_EQ(0.8, v);
  EXPECT_EQ(S_OK, inputs_->get_Pan(&v));
  EXPECT_EQ(0.5, v);
  ASSERT_EQ(S_OK, inputs_->put_Bass(5));
  EXPECT_EQ(5, filter_->Line(0).bass);  // 0 + 5
  EXPECT_EQ(2, filter_->Line(1).bass);  // -3 + 5
  EXPECT_EQ(S_OK, inputs_->get_BassRange(&v));
  EXPECT_EQ(4, v);  // the smallest line range
  ASSERT_EQ(S_OK, inputs_->put_MixLevel(0.5));
  // Levels multiply where pan and bass add: 0.5 of the line times 0.5 of the collection.
  EXPECT_EQ(0.25, filter_->Line(0).mixLevel);
  // A line's own value is kept and combined; out of range is refused.
  EXPECT_EQ(E_INVALIDARG, Line(0)->put_Pan(1.5));
  // The collection's pan of 0.5 still applies, so the mixer gets -0.2 + 0.5.
  ASSERT_EQ(S_OK, Line(0)->put_Pan(-0.2));
  EXPECT_DOUBLE_EQ(0.3, filter_->Line(0).pan);
  EXPECT_EQ(E_INVALIDARG, Line(1)->put_Bass(4.5));
  ASSERT_EQ(S_OK, Line(1)->put_Bass(-4));
  EXPECT_EQ(1, filter_->Line(1).bass);  // -4 + 5
  EXPECT_EQ(S_OK, Line(1)->get_Bass(&v));
  EXPECT_EQ(-4, v);
}

TEST_F(AudioInputsTest, UnbindingGivesEachLineItsOwnSettingsBack) {
  Bind(0, {kMixAllProperties, kMixAllProperties});
  MixerValues before[2] = {filter_->Line(0), filter_->Line(1)};
  before[1].pan = -0.5;
  before[1].enable = FALSE;
  filter_->Line(1) = before[1];
  ASSERT_EQ(S_OK, inputs_->put_Bass(2));
  ASSERT_EQ(S_OK, inputs_->put_Treble(1));
  ASSERT_EQ(S_OK, inputs_->put_Pan(0.5));
  ASSERT_EQ(S_OK, inputs_->put_MixLevel(0.5));
  ASSERT_EQ(S_OK, inputs_->put_Loudness(VARIANT_TRUE));
  ASSERT_EQ(S_OK, inputs_->put_Mono(VARIANT_TRUE));
  ASSERT_EQ(S_OK, inputs_->put_Enable(VARIANT_FALSE));
  EXPECT_TRUE(filter_->Line(0).mono);
  EXPECT_FALSE(filter_->Line(0).enable);
  CComPtr<IzrmmAudioInput> kept = Line(0);
  ASSERT_EQ(S_OK, inputs_->SetFilter(nullptr));
  // The line a client still holds keeps its name but no longer reaches the mixer.
  EXPECT_EQ(u"Line 1", TakeBstr([&] { BSTR b = nullptr; kept->get_FriendlyName(&b); return b; }()));
  double v = 0;
  // The object stays valid for its holder, but members that need the mixer answer
  // VFW_E_WRONG_STATE.
  EXPECT_EQ(VFW_E_WRONG_STATE, kept->get_Pan(&v));
  kept.Release();
  for (int i = 0; i < 2; ++i) {
    const MixerValues& now = filter_->Line(size_t(i));
    EXPECT_EQ(before[i].bass, now.bass) << i;
    EXPECT_EQ(before[i].treble, now.treble) << i;
    EXPECT_EQ(before[i].pan, now.pan) << i;
    EXPECT_EQ(before[i].mixLevel, now.mixLevel) << i;
    EXPECT_EQ(before[i].loudness, now.loudness) << i;
    EXPECT_EQ(before[i].mono, now.mono) << i;
    EXPECT_EQ(before[i].enable, now.enable) << i;
  }
  LONG count = -1;
  EXPECT_EQ(S_OK, inputs_->get_Count(&count));
  EXPECT_EQ(0, count);
}

TEST_F(AudioInputsTest, FilterWithoutLinesUsesItsOwnMixerOnly) {
  Bind(kMixAllProperties, {});
  // With no lines there is nowhere to spread a property, so nothing is emulated and the bass goes
  // straight to the filter's mixer.
  EXPECT_EQ(0u, inputs_->EmulatedFlags());
  ASSERT_EQ(S_OK, inputs_->put_Bass(3));
  EXPECT_EQ(3, filter_->mix.bass);
  // A filter without a mixer of its own.
  CComPtr<IBaseFilter> plain = static_cast<IBaseFilter*>(new StandInFilter);
  // Three answers are kept apart here: E_NOTIMPL for a bound filter without a mixer, E_POINTER for
  // a null result pointer, and VFW_E_WRONG_STATE when no filter is bound.
  ASSERT_EQ(S_OK, inputs_->SetFilter(plain));
  double v = 0;
  EXPECT_EQ(E_NOTIMPL, inputs_->get_Bass(&v));
  EXPECT_EQ(E_NOTIMPL, inputs_->put_Pan(0.1));
  EXPECT_EQ(E_POINTER, inputs_->get_Bass(nullptr));
  ASSERT_EQ(S_OK, inputs_->SetFilter(nullptr));
  EXPECT_EQ(VFW_E_WRONG_STATE, inputs_->get_Bass(&v));
}

TEST_F(AudioInputsTest, MembersCheckTheFilterStateIndexesAndNames) {
  Bind(kMixAllProperties, {kMixAllProperties, kMixAllProperties});
  // Starts at -2 so that the -1 of a failed search can be told from a value never written. Not
  // finding a name is still S_OK.
  LONG index = -2;
  CComBSTR second(u"Line 2");
  EXPECT_EQ(S_OK, inputs_->Find(second, &index));
  EXPECT_EQ(1, index);
  CComBSTR lower(u"line 2");
  EXPECT_EQ(S_OK, inputs_->Find(lower, &index));
  EXPECT_EQ(-1, index);  // pin identifiers match exactly
  EXPECT_EQ(E_POINTER, inputs_->Find(nullptr, &index));
  CComPtr<IzrmmAudioInput> item;
  // There are two lines, so 2 is the first index past the end.
  EXPECT_EQ(DISP_E_BADINDEX, inputs_->Item(2, &item));
  CComPtr<IUnknown> e;
  EXPECT_EQ(E_NOTIMPL, inputs_->get__NewEnum(&e));
  // From here GetState reports an unfinished state change. The collection and its lines both
  // refuse until it settles, after which the same call reaches the mixer.
  filter_->settling = true;
  double v = 0;
  EXPECT_EQ(VFW_E_WRONG_STATE, inputs_->get_Treble(&v));
  EXPECT_EQ(VFW_E_WRONG_STATE, Line(0)->put_Treble(1));
  filter_->settling = false;
  EXPECT_EQ(S_OK, Line(0)->put_Treble(1));
  EXPECT_EQ(1, filter_->Line(0).treble);
  // Error information names the interface.
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(S_OK, inputs_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)));
  EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IzrmmAudioInputs));
  EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IzrmmAudioInput));
  CComPtr<IUnknown> wrapped;
  EXPECT_EQ(S_OK, inputs_->GetWrappedObject(&wrapped));
  EXPECT_TRUE(wrapped.IsEqualObject(static_cast<IBaseFilter*>(filter_)));
  // The wrapped object can be read but not set; binding goes through SetFilter.
  EXPECT_EQ(E_NOTIMPL, inputs_->SetWrappedObject(wrapped));
}

// ---- device kinds ----

TEST_F(CaptureDevicesTest, DeviceKindsByNameAndPins) {
  struct PinSpec {
    const GUID* category;
    const GUID* type;
    const char16_t* name;
  };
  const PinSpec kStream = {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Stream, u"Stream"};
  const PinSpec kVideo = {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, u"Video"};
  // A row gives the device name, its output pins, whether it is a BDA device, and the kind
  // expected. The same name lands in different kinds depending on the pins: the PVR USB2 is
  // generic with a video pin alone and a USB stream card once a stream pin joins it. With the BDA
  // flag set, it is a receiver instead. The row in capitals shows that case does not matter.
  struct Case {
    const char16_t* name;
    std::vector<PinSpec> pins;
    bool bda;
    LONG kind;
  } cases[] = {
      {u"Hauppauge WinTV PVR USB2", {kVideo}, false, CaptureDeviceKind_Generic},
      {u"Hauppauge WinTV PVR USB2", {kVideo, kStream}, false, CaptureDeviceKind_TVCardUsbStream},
      {u"HAUPPAUGE WINTV 150", {kStream}, false, CaptureDeviceKind_TVCardStream},
      {u"Hauppauge WinTV PVR PCI", {{&kCaptureDecoderPinCategory, &MEDIATYPE_Video, u"V"}}, false,
       CaptureDeviceKind_EncoderCard},
      {u"Hauppauge WinTV 88x", {kVideo, {&GUID_NULL, &MEDIATYPE_Video, u"656"}}, false, CaptureDeviceKind_Pin656},
      {u"Hauppauge WinTV 500", {{&kCaptureEncoderPinCategory, &MEDIATYPE_Video, u"V"}}, false,
       CaptureDeviceKind_EncoderPin},
      {u"Hauppauge WinTV", {kVideo}, false, CaptureDeviceKind_TVCard},
      {u"Compro VideoMate Live Source 2", {kVideo}, false, CaptureDeviceKind_InterleavedSource},
      {u"Cirrus Logic USB-DVR2 Source", {}, false, CaptureDeviceKind_UsbDvrSource},
      {u"Dazzle DVC 100", {{&kCaptureDvcPinCategory, &MEDIATYPE_Video, u"V"}}, false, CaptureDeviceKind_DvcSource},
      {u"Dazzle DVC 100", {kVideo}, false, CaptureDeviceKind_Generic},
      {u"Hauppauge WinTV PVR USB2", {kStream}, true, CaptureDeviceKind_BdaReceiver},
      {u"ZR Virtual Video Capture", {kVideo}, false, CaptureDeviceKind_Generic},
  };
  for (const Case& c : cases) {
    auto* device = new StandInFilter;
    // Takes the first reference before the classifier sees the device, so references it takes and
    // drops cannot destroy it.
    CComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(device));
    for (const PinSpec& p : c.pins) {
      auto* pin = device->AddPin<CategoryPin>(p.name, PINDIR_OUTPUT);
      pin->category = *p.category;
      pin->major = *p.type;
    }
    EXPECT_EQ(c.kind, ClassifyCaptureDevice(builder_, device, c.name, c.bda, &PIN_CATEGORY_CAPTURE))
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
  // Without a device the answer is None, even for a name that would match.
  EXPECT_EQ(CaptureDeviceKind_None, ClassifyCaptureDevice(builder_, nullptr, u"Hauppauge WinTV", false, nullptr));
}

TEST(CaptureDialogCaptions, EveryNumberedDialog) {
  const std::map<LONG, std::u16string> expected = {
      {4, u"Video Capture Filter"}, {5, u"Audio Capture Filter"}, {6, u"Video Capture Pin"},
      {7, u"Audio Capture Pin"},    {8, u"Video Preview Pin"},    {9, u"Audio Preview Pin"},
      {10, u"TV Tuner"},            {11, u"TV Audio"},            {12, u"Video Crossbar"},
      {13, u"Audio Crossbar"},      {14, u"Video Compressor"},    {15, u"Audio Compressor"},
      {16, u"Capture"},             {17, u"TV"},                  {18, u"Preview"},
      {21, u"Target Format"},       {22, u"Video Renderer"},      {23, u"Audio Renderer"},
      {24, u"Video Decompressor"},  {25, u"Audio Decompressor"},  {26, u"Splitter"}};
  // Runs well past both ends of the table, so the gaps at 0 to 3, 19 and 20 and the numbers above
  // 26 must all give null.
  for (LONG d = -1; d < 1100; ++d) {
    auto it = expected.find(d);
    const char16_t* caption = GetCaptureDialogCaption(d);
    if (it == expected.end())
      EXPECT_EQ(nullptr, caption) << d;
    else
      EXPECT_EQ(it->second, caption ? std::u16string(caption) : std::u16string()) << d;
  }
  EXPECT_EQ(std::u16string(u"@device:pnp:\\\\?\\root#system#0000#{07dad660-22f1-11d1-a9f4-00c04fbbde8f}"
                           u"\\{562370a8-f8dd-11d2-bc64-00a0c95ec22e}&global"),
            std::u16string(kCaptureVbiCodec));
}

// ---- video device controls ----

class ControlDevice : public CUnknown, public IAMVideoProcAmp, public IAMAnalogVideoDecoder {
 public:
  ControlDevice() : CUnknown(TEXT("controls"), nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IAMVideoProcAmp)) return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMAnalogVideoDecoder))
      return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetRange(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) override {
    // Knows the properties 0 to 9, so the test's 42 is refused by the device and the error must
    // come through the wrapper.
    if (p > 9) return E_PROP_ID_UNSUPPORTED;
    *min = -10, *max = 10, *step = 1, *def = 0, *caps = 2;
    return S_OK;
  }
  STDMETHODIMP Set(LONG p, LONG v, LONG f) override {
    if (p > 9) return E_PROP_ID_UNSUPPORTED;
    values[p] = {v, f};
    return S_OK;
  }
  STDMETHODIMP Get(LONG p, LONG* v, LONG* f) override {
    if (p > 9) return E_PROP_ID_UNSUPPORTED;
    *v = values[p].first, *f = values[p].second;
    return S_OK;
  }
  // The comma expression stores the value first and then returns S_OK.
  STDMETHODIMP get_AvailableTVFormats(LONG* v) override { return *v = 0x11, S_OK; }
  STDMETHODIMP put_TVFormat(LONG v) override { return format = v, S_OK; }
  STDMETHODIMP get_TVFormat(LONG* v) override { return *v = format, S_OK; }
  // A plain 1, while the wrapper has to hand its client VARIANT_TRUE, which is -1. In the other
  // direction VARIANT_TRUE must arrive at the device as 1.
  STDMETHODIMP get_HorizontalLocked(LONG* v) override { return *v = 1, S_OK; }
  STDMETHODIMP put_VCRHorizontalLocking(LONG v) override { return vcr = v, S_OK; }
  STDMETHODIMP get_VCRHorizontalLocking(LONG* v) override { return *v = vcr, S_OK; }
  STDMETHODIMP get_NumberOfLines(LONG* v) override { return *v = 525, S_OK; }
  STDMETHODIMP put_OutputEnable(LONG v) override { return output = v, S_OK; }
  STDMETHODIMP get_OutputEnable(LONG* v) override { return *v = output, S_OK; }
  std::map<LONG, std::pair<LONG, LONG>> values;
  LONG format = 1, vcr = 0, output = 0;
};

TEST_F(CaptureDevicesTest, ControlObjectsForwardToTheirDeviceUntilUnbound) {
  auto* device = new ControlDevice;
  // The device inherits two COM interfaces, so the cast names the one whose IUnknown is meant.
  CComPtr<IUnknown> hold(static_cast<IAMVideoProcAmp*>(device));
  auto amp = MakeObject<CzrmmVideoProcAmp>();
  auto decoder = MakeObject<CzrmmAnalogVideoDecoder>();
  auto camera = MakeObject<CzrmmCameraControl>();
  LONG v = 0, f = 0, min, max, step, def, caps;
  EXPECT_EQ(E_NOINTERFACE, amp->Set(zrmmVideoProcAmp_Gain, 3, zrmmVideoProcAmp_Flags_Manual));
  ASSERT_EQ(S_OK, amp->SetWrappedObject(hold));
  ASSERT_EQ(S_OK, decoder->SetWrappedObject(hold));
  // A failed bind leaves the camera object unbound, as the next call shows with the same error as
  // an object never bound.
  EXPECT_EQ(E_NOINTERFACE, camera->SetWrappedObject(hold));  // no camera control on this device
  EXPECT_EQ(E_NOINTERFACE, camera->Get(zrmmCameraControl_Zoom, &v, &f));
  ASSERT_EQ(S_OK, amp->Set(zrmmVideoProcAmp_Gain, 3, zrmmVideoProcAmp_Flags_Manual));
  // Gain is property 9 and the manual flag is 2; both reach the device unchanged.
  EXPECT_EQ((std::pair<LONG, LONG>(3, 2)), device->values[9]);
  EXPECT_EQ(S_OK, amp->Get(zrmmVideoProcAmp_Gain, &v, &f));
  EXPECT_EQ(3, v);
  EXPECT_EQ(S_OK, amp->GetRange(zrmmVideoProcAmp_Brightness, &min, &max, &step, &def, &caps));
  EXPECT_EQ(-10, min);
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, amp->Set(42, 0, 0));
  VARIANT_BOOL b = 0;
  EXPECT_EQ(S_OK, decoder->get_HorizontalLocked(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  EXPECT_EQ(S_OK, decoder->put_VCRHorizontalLocking(VARIANT_TRUE));
  EXPECT_EQ(1, device->vcr);
  EXPECT_EQ(S_OK, decoder->put_TVFormat(zrmmAnalogVideo_PAL_B));
  EXPECT_EQ(0x10, device->format);
  EXPECT_EQ(E_POINTER, decoder->get_NumberOfLines(nullptr));
  CComPtr<IUnknown> wrapped;
  EXPECT_EQ(S_OK, amp->GetWrappedObject(&wrapped));
  EXPECT_TRUE(wrapped.IsEqualObject(hold));
  // Unbound at a teardown: every member answers E_NOINTERFACE.
  ASSERT_EQ(S_OK, amp->SetWrappedObject(nullptr));
  EXPECT_EQ(E_NOINTERFACE, amp->Get(zrmmVideoProcAmp_Gain, &v, &f));
  // Emptied first because CComPtr's address operator expects a null pointer.
  wrapped.Release();
  EXPECT_EQ(E_NOINTERFACE, amp->GetWrappedObject(&wrapped));
}

// ---- video inputs ----

using Pin = CrossbarFilter::PinSpec;

// Lists the names through the public collection. Each get_Name result is freed by TakeBstr.
std::vector<std::u16string> Names(IzrmmCaptureInputs* inputs) {
  std::vector<std::u16string> names;
  LONG n = 0;
  inputs->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    CComPtr<IzrmmCaptureInput> input;
    EXPECT_EQ(S_OK, inputs->Item(i, &input));
    BSTR b = nullptr;
    EXPECT_EQ(S_OK, input->get_Name(&b));
    names.push_back(TakeBstr(b));
  }
  return names;
}

TEST_F(CaptureDevicesTest, OneCrossbarGivesItsVideoConnectorsAndAudioFollows) {
  // Tuner and its audio, composite and s-video with the line audio; one video and one audio out.
  auto* xbar = Add(new CrossbarFilter({{1, 3}, {2, 4}, {3, 4}, {0x1000, 0}, {0x1001, 1}}, {{12, 1}, {0x1009, 0}}));
  auto* card = Add(new CardFilter);
  Connect(xbar->Output(0), card->input);
  auto inputs = MakeObject<CzrmmCaptureInputs>();
  ASSERT_EQ(S_OK, inputs->BindToPin(card->input));
  // The two audio connectors are left out of the list; they take part only as partners of the
  // video ones. The index in this list equals the crossbar's input index here because the video
  // inputs come first.
  EXPECT_EQ((std::vector<std::u16string>{u"Video Tuner", u"Video Composite", u"Video SVideo"}), Names(inputs));
  LONG sel = 0;
  EXPECT_EQ(S_OK, inputs->get_Selection(&sel));
  EXPECT_EQ(-1, sel);
  ASSERT_EQ(S_OK, inputs->put_Selection(1));
  // Selecting composite routes video output 0 to input 1. The audio follows through the related
  // pins: output 0 is paired with output 1, and input 1 with input 4.
  ASSERT_EQ(2u, CrossbarFilter::log.size());
  EXPECT_EQ(0, CrossbarFilter::log[0].out);
  EXPECT_EQ(1, CrossbarFilter::log[0].in);
  EXPECT_EQ(1, CrossbarFilter::log[1].out);
  EXPECT_EQ(4, CrossbarFilter::log[1].in);
  EXPECT_EQ(S_OK, inputs->get_Selection(&sel));
  EXPECT_EQ(1, sel);
  CComPtr<IzrmmCaptureInput> composite;
  ASSERT_EQ(S_OK, inputs->Item(1, &composite));
  VARIANT_BOOL b = 0;
  EXPECT_EQ(S_OK, composite->get_Selected(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  // Only the audio switched elsewhere: no selection, the nearest is still composite.
  xbar->Route(1, 3);
  // Output 1 now carries the tuner's audio, input 3, instead of 4. The exact selection requires
  // video and audio to match; the nearest one settles for the video.
  EXPECT_EQ(S_OK, inputs->get_Selection(&sel));
  EXPECT_EQ(-1, sel);
  EXPECT_EQ(S_OK, inputs->get_NearestSelection(&sel));
  EXPECT_EQ(1, sel);
  // Out-of-range selections change nothing.
  CrossbarFilter::log.clear();
  EXPECT_EQ(S_OK, inputs->put_Selection(3));
  EXPECT_EQ(S_OK, inputs->put_Selection(-1));
  EXPECT_TRUE(CrossbarFilter::log.empty());
  LONG index = -2;
  // The search ignores case here, unlike the one over the audio input lines.
  EXPECT_EQ(S_OK, inputs->Find(CComBSTR(u"VIDEO composite"), &index));
  EXPECT_EQ(1, index);
  EXPECT_EQ(S_OK, inputs->Find(CComBSTR(u"Video RGB"), &index));
  EXPECT_EQ(-1, index);
  CComPtr<IzrmmCaptureInput> none;
  EXPECT_EQ(DISP_E_BADINDEX, inputs->Item(3, &none));
  // A rebuild detaches the inputs a client holds.
  ASSERT_EQ(S_OK, inputs->BindToPin(nullptr));
  // A non-null start value proves that get_Name really writes null. TakeBstr would hide the
  // difference.
  BSTR name = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(S_OK, composite->get_Name(&name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(S_OK, composite->get_Selected(&b));
  EXPECT_EQ(VARIANT_FALSE, b);
  EXPECT_EQ(S_OK, composite->put_Selected(VARIANT_TRUE));
}

TEST_F(CaptureDevicesTest, SubObjectsBoundThroughTheCaptureObjectsSeam) {
  // With no related pins, a selection concerns the video route alone.
  auto* xbar = Add(new CrossbarFilter({{2, -1}, {3, -1}}, {{12, -1}}));
  auto* card = Add(new CardFilter);
  Connect(xbar->Output(0), card->input);
  CComPtr<IDispatch> inputs;
  ASSERT_EQ(S_OK, CreateCaptureSubObject(CaptureSubObject::VideoInputs, nullptr, &inputs));
  ASSERT_EQ(S_OK, BindCaptureSubObject(CaptureSubObject::VideoInputs, inputs, card->input));
  // Nothing routed yet: the nearest (none either) leaves it; once the video is routed it stays.
  EXPECT_EQ(-1, MakeCaptureInputsSelectionConsistent(inputs));
  // Routed on the crossbar directly, behind the collection. Input 1 is then an exact selection, so
  // there is nothing to correct and the answer is -1 again.
  xbar->Route(0, 1);
  EXPECT_EQ(-1, MakeCaptureInputsSelectionConsistent(inputs));  // already selected
  CComQIPtr<IzrmmCaptureInputs> typed(inputs);
  LONG sel = -1;
  typed->get_Selection(&sel);
  EXPECT_EQ(1, sel);
  // Binding to null succeeds and empties the collection, though the client still holds the object.
  ASSERT_EQ(S_OK, BindCaptureSubObject(CaptureSubObject::VideoInputs, inputs, nullptr));
  LONG n = -1;
  typed->get_Count(&n);
  EXPECT_EQ(0, n);

  CComPtr<IBaseFilter> mic;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrVirtualAudioCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&mic)));
  CComPtr<IEnumPins> pins;
  mic->EnumPins(&pins);
  CComPtr<IPin> pin;
  ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
  CComPtr<IDispatch> formats, audioInputs, amp;
  ASSERT_EQ(S_OK, CreateCaptureSubObject(CaptureSubObject::AudioCaptureFormats, nullptr, &formats));
  // The formats need an object with a stream configuration, which is the pin. The filter lacks it,
  // so the bind fails; the pin right after succeeds.
  EXPECT_EQ(E_NOINTERFACE, BindCaptureSubObject(CaptureSubObject::AudioCaptureFormats, formats, mic));
  ASSERT_EQ(S_OK, BindCaptureSubObject(CaptureSubObject::AudioCaptureFormats, formats, pin));
  CComQIPtr<IzrmmAudioFormats>(formats)->get_Count(&n);
  EXPECT_EQ(8, n);
  ASSERT_EQ(S_OK, CreateCaptureSubObject(CaptureSubObject::AudioInputs, nullptr, &audioInputs));
  ASSERT_EQ(S_OK, BindCaptureSubObject(CaptureSubObject::AudioInputs, audioInputs, mic));
  CComQIPtr<IzrmmAudioInputs>(audioInputs)->get_Count(&n);
  EXPECT_EQ(0, n);  // the virtual microphone has no input lines
  ASSERT_EQ(S_OK, CreateCaptureSubObject(CaptureSubObject::VideoProcAmp, nullptr, &amp));
  EXPECT_EQ(E_NOINTERFACE, BindCaptureSubObject(CaptureSubObject::VideoProcAmp, amp, mic));
  CComPtr<IDispatch> tuner;
  ASSERT_EQ(S_OK, CreateCaptureSubObject(CaptureSubObject::TVTuner, nullptr, &tuner));
  // The microphone has no tuner, just as it has no video controls above. The sub-object itself is
  // created before anything is known about the device, and the bind reports the lack.
  EXPECT_EQ(E_NOINTERFACE, BindCaptureSubObject(CaptureSubObject::TVTuner, tuner, mic));
  DetachCaptureSubObject(CaptureSubObject::AudioCaptureFormats, formats);
}

TEST_F(CaptureDevicesTest, TwoCrossbarsInARowSwitchTheUpstreamOneFirst) {
  // The upstream video output feeds input 0 of the downstream crossbar, so that input is replaced
  // in the list by the two upstream connectors. The downstream S-Video input follows as the third.
  auto* upstream = Add(new CrossbarFilter({{1, -1}, {2, -1}}, {{12, -1}}));
  auto* downstream = Add(new CrossbarFilter({{12, -1}, {3, -1}}, {{12, -1}}));
  auto* card = Add(new CardFilter);
  Connect(upstream->Output(0), downstream->Input(0));
  Connect(downstream->Output(0), card->input);
  auto inputs = MakeObject<CzrmmCaptureInputs>();
  ASSERT_EQ(S_OK, inputs->BindToPin(card->input));
  EXPECT_EQ((std::vector<std::u16string>{u"Video Tuner", u"Video Composite", u"Video SVideo"}), Names(inputs));
  const CzrmmCaptureInput* composite = inputs->InputAt(1);
  // A route is a chain that starts at the crossbar with the connector and leads down to the card.
  // Composite passes two crossbars, so it has one further link and a depth of 1.
  ASSERT_NE(nullptr, composite->Route()->Downstream);
  EXPECT_EQ(nullptr, composite->Route()->Downstream->Downstream);
  EXPECT_EQ(1, composite->Route()->Depth);
  ASSERT_EQ(S_OK, inputs->put_Selection(1));
  // Switching runs along the chain: upstream to its input 1, then downstream to its input 0.
  ASSERT_EQ(2u, CrossbarFilter::log.size());
  EXPECT_EQ(upstream, CrossbarFilter::log[0].crossbar);
  EXPECT_EQ(1, CrossbarFilter::log[0].in);
  EXPECT_EQ(downstream, CrossbarFilter::log[1].crossbar);
  EXPECT_EQ(0, CrossbarFilter::log[1].in);
  LONG sel = -1;
  EXPECT_EQ(S_OK, inputs->get_Selection(&sel));
  EXPECT_EQ(1, sel);
  // S-Video sits on the downstream crossbar. The upstream one may stay on composite; that input no
  // longer counts as selected because its chain is broken further down.
  ASSERT_EQ(S_OK, inputs->put_Selection(2));
  EXPECT_EQ(S_OK, inputs->get_Selection(&sel));
  EXPECT_EQ(2, sel);
}

TEST_F(CaptureDevicesTest, CaptureFilterThatIsItselfACrossbar) {
  struct Case {
    std::vector<Pin> inputs, outputs;
    size_t expected;
  } cases[] = {
      {{{2, -1}, {3, -1}, {0x1001, -1}}, {{12, -1}}, 2},
      {{{2, -1}, {3, -1}, {0x1001, -1}}, {{12, -1}, {0x1009, -1}}, 0},  // the audio output takes no video
      {{{2, -1}, {0x1001, -1}}, {}, 0},
  };
  for (const Case& c : cases) {
    // Here the capture filter is its own crossbar, so no graph and no connection are needed. A
    // filter without outputs gives an empty list and not an error.
    CComPtr<IBaseFilter> xbar(static_cast<IBaseFilter*>(new CrossbarFilter(c.inputs, c.outputs)));
    auto inputs = MakeObject<CzrmmCaptureInputs>();
    ASSERT_EQ(S_OK, inputs->BindToFilter(xbar));
    EXPECT_EQ(c.expected, Names(inputs).size());
  }
  // More routes than one growth step of the item array.
  std::vector<Pin> many(300, Pin{2, -1});
  // One tuner in front of 299 composites makes a shift of the entries visible: the names and
  // stored indexes at both ends must still be right.
  many[0] = {1, -1};
  CComPtr<IBaseFilter> big(static_cast<IBaseFilter*>(new CrossbarFilter(many, {{12, -1}})));
  auto inputs = MakeObject<CzrmmCaptureInputs>();
  ASSERT_EQ(S_OK, inputs->BindToFilter(big));
  std::vector<std::u16string> names = Names(inputs);
  ASSERT_EQ(300u, names.size());
  EXPECT_EQ(u"Video Tuner", names[0]);
  EXPECT_EQ(u"Video Composite", names[299]);
  EXPECT_EQ(0, inputs->InputAt(0)->Index());
  EXPECT_EQ(299, inputs->InputAt(299)->Index());
  EXPECT_EQ(u"Unknown", std::u16string(GetPhysicalConnectorName(99)));
  EXPECT_EQ(u"Audio Decoder", std::u16string(GetPhysicalConnectorName(0x1009)));
}

TEST_F(CaptureDevicesTest, DeviceWithoutCrossbarsHasNoInputs) {
  auto* card = Add(new CardFilter);
  auto inputs = MakeObject<CzrmmCaptureInputs>();
  // Having no crossbar is a normal device, not a failure: both ways of binding return S_OK with an
  // empty list and a selection of -1.
  EXPECT_EQ(S_OK, inputs->BindToPin(card->input));
  LONG n = -1, sel = 0;
  EXPECT_EQ(S_OK, inputs->get_Count(&n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(S_OK, inputs->get_Selection(&sel));
  EXPECT_EQ(-1, sel);
  EXPECT_EQ(S_OK, inputs->BindToFilter(card));
  EXPECT_EQ(S_OK, inputs->get_Count(&n));
  EXPECT_EQ(0, n);
}

// ---- format collections ----

class FormatsTest : public CaptureDevicesTest {
 protected:
  void SetUp() override {
    CaptureDevicesTest::SetUp();
    config_ = new StandInConfig;
    hold_ = static_cast<IAMStreamConfig*>(config_);
  }
  StandInConfig* config_ = nullptr;
  CComPtr<IAMStreamConfig> hold_;
};

TEST_F(FormatsTest, SizesFollowTheCapabilityGridAndTable) {
  // The result is the table sizes that lie between the smallest and the largest output size and on
  // its steps, in order of width and then height. In the first case 176x144 is one step of 16
  // wider and three steps of 8 higher than 160x120, so it is listed.
  struct Case {
    SIZE capSize, min, max;
    int gx, gy;
    std::vector<std::pair<LONG, LONG>> expected;
  } cases[] = {
      {{640, 480}, {160, 120}, {640, 480}, 16, 8,
       {{160, 120}, {176, 144}, {192, 144}, {240, 176}, {320, 240}, {320, 480}, {352, 240}, {352, 288},
        {352, 480}, {384, 288}, {480, 480}, {528, 480}, {544, 480}, {640, 240}, {640, 288}, {640, 480}}},
      // Granularity 0 counts as 1.
      {{352, 288}, {320, 240}, {352, 288}, 0, 0, {{320, 240}, {352, 240}, {352, 288}}},
  };
  for (const Case& c : cases) {
    config_->caps.clear();
    config_->current = VideoType(MEDIASUBTYPE_YUY2, c.capSize.cx, c.capSize.cy);
    config_->AddVideo(VideoType(MEDIASUBTYPE_YUY2, c.capSize.cx, c.capSize.cy), VideoCaps(c.min, c.max, c.gx, c.gy));
    // The current format is YUY2, so the RGB24 capability must not bring 720x576 into the list.
    config_->AddVideo(VideoType(MEDIASUBTYPE_RGB24, 720, 576), VideoCaps({720, 576}, {720, 576}, 1, 1));  // other subtype
    auto sizes = MakeObject<CzrmmCaptureSizes>();
    ASSERT_EQ(S_OK, sizes->SetStreamConfig(hold_));
    EXPECT_EQ(c.expected, Sizes(sizes.p));
  }
}

TEST_F(FormatsTest, AudioRangesExpandInOrder) {
  config_->current = AudioType(44100, 16, 2);
  AUDIO_STREAM_CONFIG_CAPS caps{};
  // Four rates, two depths and two channel counts give 16 formats. The channel step of 0 counts as
  // 1, or the second channel count would never be reached.
  caps.MinimumSampleFrequency = 11025, caps.MaximumSampleFrequency = 44100, caps.SampleFrequencyGranularity = 11025;
  caps.MinimumBitsPerSample = 8, caps.MaximumBitsPerSample = 16, caps.BitsPerSampleGranularity = 8;
  caps.MinimumChannels = 1, caps.MaximumChannels = 2, caps.ChannelsGranularity = 0;
  config_->AddAudio(AudioType(44100, 16, 2), caps);
  auto formats = MakeObject<CzrmmAudioFormats>();
  ASSERT_EQ(S_OK, formats->SetStreamConfig(hold_));
  LONG n = 0;
  formats->get_Count(&n);
  ASSERT_EQ(16, n);
  std::vector<std::tuple<LONG, LONG, LONG>> got;
  for (LONG i = 0; i < n; ++i) {
    CComPtr<IzrmmAudioFormat> f;
    ASSERT_EQ(S_OK, formats->Item(i, &f));
    LONG r, b, ch;
    f->get_SampleFrequency(&r), f->get_BitsPerSample(&b), f->get_Channels(&ch);
    got.emplace_back(r, b, ch);
  }
  std::vector<std::tuple<LONG, LONG, LONG>> expected;
  for (LONG r : {11025, 22050, 33075, 44100})
    for (LONG b : {8, 16})
      for (LONG ch : {1, 2}) expected.emplace_back(r, b, ch);
  EXPECT_EQ(expected, got);
  LONG sel = -1;
  EXPECT_EQ(S_OK, formats->get_Selection(&sel));
  // The channels vary fastest and the rate slowest, so an index is rate * 4 + depth * 2 +
  // channels. The current 44100/16/2 is 3 * 4 + 1 * 2 + 1 = 15, and 22050/8/2 below is 1 * 4 + 0 +
  // 1 = 5.
  EXPECT_EQ(15, sel);
  EXPECT_EQ(S_OK, formats->Find(22050, 8, 2, &sel));
  EXPECT_EQ(5, sel);
}

TEST_F(FormatsTest, WideAudioRangesListInLinearTimeAndAreBounded) {
  config_->current = AudioType(48000, 16, 2);
  AUDIO_STREAM_CONFIG_CAPS every{};
  // 100000 rates in steps of 1, one depth and two channel counts: 200000 formats, still within
  // what the collection lists.
  every.MinimumSampleFrequency = 8000, every.MaximumSampleFrequency = 107999, every.SampleFrequencyGranularity = 1;
  every.MinimumBitsPerSample = every.MaximumBitsPerSample = 16;
  every.MinimumChannels = 1, every.MaximumChannels = 2, every.ChannelsGranularity = 1;
  config_->AddAudio(AudioType(48000, 16, 2), every);
  // The same range again adds nothing new.
  config_->AddAudio(AudioType(48000, 16, 2), every);
  // A range of billions of combinations is not expanded.
  AUDIO_STREAM_CONFIG_CAPS huge = every;
  // Over four billion rates times two channel counts. The capability is dropped whole instead of
  // being cut short, as the final count shows.
  huge.MinimumSampleFrequency = 1, huge.MaximumSampleFrequency = 0xFFFFFFFF;
  config_->AddAudio(AudioType(48000, 16, 2), huge);
  // Nor are the others walked when one range is empty, nor when the count overflows 64 bits.
  AUDIO_STREAM_CONFIG_CAPS empty = huge;
  // The smallest depth is above the largest, so there are no formats at all. This has to be
  // noticed before the huge rate range is walked.
  empty.MinimumBitsPerSample = 16, empty.MaximumBitsPerSample = 8;
  config_->AddAudio(AudioType(48000, 16, 2), empty);
  AUDIO_STREAM_CONFIG_CAPS wraps = huge;
  // The count is (2^32 - 1) * 2^32 * 2^32. Multiplied in 64 bits it wraps to exactly 0, so a plain
  // comparison of the product with a limit would let it through.
  wraps.MinimumBitsPerSample = 0, wraps.MaximumBitsPerSample = 0xFFFFFFFF, wraps.BitsPerSampleGranularity = 1;
  wraps.MinimumChannels = 0, wraps.MaximumChannels = 0xFFFFFFFF, wraps.ChannelsGranularity = 1;
  config_->AddAudio(AudioType(48000, 16, 2), wraps);
  auto formats = MakeObject<CzrmmAudioFormats>();
  ASSERT_EQ(S_OK, formats->SetStreamConfig(hold_));
  LONG n = 0, sel = -1;
  formats->get_Count(&n);
  EXPECT_EQ(200000, n);
  EXPECT_EQ(S_OK, formats->get_Selection(&sel));
  EXPECT_EQ((48000 - 8000) * 2 + 1, sel);
}

TEST_F(FormatsTest, SubTypesSortByTheirClassTextWithoutCase) {
  config_->current = VideoType(MEDIASUBTYPE_YUY2, 320, 240);
  // YUY2 appears twice and must be listed once.
  for (const GUID* g : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_MJPG, &MEDIASUBTYPE_I420,
                        &MEDIASUBTYPE_YUY2})
    config_->AddVideo(VideoType(*g, 320, 240), VideoCaps({320, 240}, {320, 240}, 1, 1));
  auto subtypes = MakeObject<CzrmmCaptureSubTypes>();
  ASSERT_EQ(S_OK, subtypes->SetStreamConfig(hold_));
  std::vector<std::u16string> names;
  LONG n = 0;
  subtypes->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    CComPtr<IzrmmCaptureSubType> s;
    ASSERT_EQ(S_OK, subtypes->Item(i, &s));
    BSTR b = nullptr;
    s->get_FriendlyName(&b);
    names.push_back(TakeBstr(b));
  }
  // The order follows the text of the class identifiers, not the names: 30323449 for I420,
  // 32595559 for YUY2, 47504A4D for MJPG and E436EB7D for RGB24.
  EXPECT_EQ((std::vector<std::u16string>{u"I420", u"YUY2", u"MJPG", u"RGB24"}), names);
  LONG sel = -1;
  EXPECT_EQ(S_OK, subtypes->get_Selection(&sel));
  EXPECT_EQ(1, sel);
  EXPECT_EQ(S_OK, subtypes->Find(CComBSTR(u"{e436eb7d-524f-11ce-9f53-0020af0ba770}"), &sel));
  EXPECT_EQ(3, sel);
}

TEST_F(FormatsTest, SelectionGoesThroughTheOwnerAndFollowsThePin) {
  config_->current = VideoType(MEDIASUBTYPE_YUY2, 320, 240, true);
  // Steps as large as the smallest size leave two widths and two heights, hence four formats.
  config_->AddVideo(VideoType(MEDIASUBTYPE_YUY2, 640, 480, true), VideoCaps({320, 240}, {640, 480}, 320, 240));
  auto formats = MakeObject<CzrmmVideoFormats>();
  RecordingOwner owner;
  formats->SetOwner(&owner);
  ASSERT_EQ(S_OK, formats->SetStreamConfig(hold_));
  // 640x480 itself and the table sizes on its grid.
  LONG n = 0, sel = -1;
  formats->get_Count(&n);
  ASSERT_EQ(4, n);  // 320x240, 320x480, 640x240, 640x480
  EXPECT_EQ(S_OK, formats->get_Selection(&sel));
  EXPECT_EQ(0, sel);
  // A format set on the pin by other means shows at the next read.
  config_->current = VideoType(MEDIASUBTYPE_YUY2, 640, 480, true);
  // The selection is read from the pin at each call and not remembered, so the change made behind
  // the collection's back shows as index 3.
  EXPECT_EQ(S_OK, formats->get_Selection(&sel));
  EXPECT_EQ(3, sel);
  EXPECT_EQ(S_OK, formats->put_Selection(3));  // already current
  EXPECT_TRUE(owner.calls.empty());
  CComPtr<IzrmmVideoFormat> first;
  ASSERT_EQ(S_OK, formats->Item(0, &first));
  owner.answer = E_ACCESSDENIED;
  // The entry passes the request to the owner even with VARIANT_FALSE, and the owner's refusal
  // reaches the client as it is.
  EXPECT_EQ(E_ACCESSDENIED, first->put_Selected(VARIANT_FALSE));
  ASSERT_EQ(1u, owner.calls.size());
  EXPECT_EQ("video", owner.calls[0].first);
  // The owner receives the collection's own entry, the same object the client holds.
  EXPECT_EQ(static_cast<void*>(formats->EntryAt(0)), owner.calls[0].second);
  // No current entry: -1 is the same and does nothing; Count is out of range.
  config_->current = VideoType(MEDIASUBTYPE_YUY2, 100, 100, true);
  owner.calls.clear();
  // The current 100x100 is not in the list, so the selection is already -1 and the owner is not
  // asked.
  EXPECT_EQ(S_OK, formats->put_Selection(-1));
  EXPECT_TRUE(owner.calls.empty());
  EXPECT_EQ(DISP_E_BADINDEX, formats->put_Selection(n));
  LONG value = -1;
  EXPECT_EQ(S_OK, first->get_Compression(&value));
  EXPECT_EQ(LONG(MEDIASUBTYPE_YUY2.Data1), value);
  EXPECT_EQ(S_OK, first->get_BitCount(&value));
  EXPECT_EQ(16, value);
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, first->get_SubTypeName(&text));
  EXPECT_EQ(u"{32595559-0000-0010-8000-00AA00389B71}", TakeBstr(text));
  // Find wants a braced class text.
  EXPECT_TRUE(FAILED(formats->Find(CComBSTR(u"32595559-0000-0010-8000-00AA00389B71"), 640, 480, &sel)));
  EXPECT_EQ(S_OK, formats->Find(CComBSTR(u"{32595559-0000-0010-8000-00AA00389B71}"), 640, 480, &sel));
  EXPECT_EQ(3, sel);
  // A well-formed class that is not listed is not an error: S_OK with -1, whereas a text without
  // braces fails.
  EXPECT_EQ(S_OK, formats->Find(CComBSTR(u"{E436EB7D-524F-11CE-9F53-0020AF0BA770}"), 640, 480, &sel));
  EXPECT_EQ(-1, sel);
  // Rebinding detaches the entries a client holds.
  ASSERT_EQ(S_OK, formats->SetStreamConfig(nullptr));
  VARIANT_BOOL b = VARIANT_TRUE;
  // A detached entry keeps its copy of the format, so the width can still be read. It is no longer
  // selected, and selecting it fails because there is no collection to pass the request on.
  EXPECT_EQ(S_OK, first->get_Selected(&b));
  EXPECT_EQ(VARIANT_FALSE, b);
  EXPECT_EQ(E_FAIL, first->put_Selected(VARIANT_TRUE));
  EXPECT_EQ(S_OK, first->get_Width(&value));
  EXPECT_EQ(320, value);
  // owner is declared after formats and so is destroyed first; the collection must not keep a
  // pointer to it.
  formats->SetOwner(nullptr);
  // An entry without a video format block has no header.
  auto* bare = new CzrmmVideoFormat;
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, bare->get_BitCount(&value));
  EXPECT_EQ(0, value);
  bare->Release();
}

TEST_F(FormatsTest, WrongCapabilityStructureSizeListsNothing) {
  config_->current = VideoType(MEDIASUBTYPE_YUY2, 320, 240);
  config_->AddVideo(VideoType(MEDIASUBTYPE_YUY2, 320, 240), VideoCaps({160, 120}, {640, 480}, 1, 1));
  // This does not match the structure added above. The bind still succeeds, but no capability is
  // read, not even the current format's own size.
  config_->capsSize = 100;
  auto sizes = MakeObject<CzrmmCaptureSizes>();
  ASSERT_EQ(S_OK, sizes->SetStreamConfig(hold_));
  EXPECT_TRUE(Sizes(sizes.p).empty());
  // Audio formats of a non-audio current format stay empty too.
  auto audio = MakeObject<CzrmmAudioFormats>();
  ASSERT_EQ(S_OK, audio->SetStreamConfig(hold_));
  LONG n = -1;
  audio->get_Count(&n);
  EXPECT_EQ(0, n);
}

// ---- the virtual devices in a graph ----

IPin* CapturePin(IBaseFilter* f) {
  CComPtr<IEnumPins> pins;
  f->EnumPins(&pins);
  // p is released at the end of each round because the next call to Next needs an empty pointer.
  for (CComPtr<IPin> p; pins->Next(1, &p, nullptr) == S_OK; p.Release()) {
    PIN_INFO info{};
    p->QueryPinInfo(&info);
    // QueryPinInfo returns the filter with a reference that belongs to the caller.
    if (info.pFilter) info.pFilter->Release();
    // Detach passes the reference on to the caller, who takes it over with Attach; assigning the
    // result to a CComPtr would add a second one.
    if (std::u16string(info.achName) == u"Capture") return p.Detach();
  }
  return nullptr;
}

TEST_F(CaptureDevicesTest, VirtualCameraFormatsAndTheConnectionTheyGive) {
  CComPtr<IBaseFilter> camera;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrVirtualVideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&camera)));
  ASSERT_EQ(S_OK, builder_->AddFilter(camera, u"Camera"));
  CComPtr<IPin> pin;
  pin.Attach(CapturePin(camera));
  ASSERT_NE(nullptr, pin.p);
  CComQIPtr<IAMStreamConfig> config(pin);
  ASSERT_NE(nullptr, config.p);
  auto subtypes = MakeObject<CzrmmCaptureSubTypes>();
  auto sizes = MakeObject<CzrmmCaptureSizes>();
  auto formats = MakeObject<CzrmmVideoFormats>();
  ASSERT_EQ(S_OK, subtypes->SetStreamConfig(config));
  ASSERT_EQ(S_OK, sizes->SetStreamConfig(config));
  ASSERT_EQ(S_OK, formats->SetStreamConfig(config));
  LONG n = 0, sel = -1;
  subtypes->get_Count(&n);
  EXPECT_EQ(11, n);
  subtypes->get_Selection(&sel);
  CComPtr<IzrmmCaptureSubType> current;
  ASSERT_EQ(S_OK, subtypes->Item(sel, &current));
  BSTR b = nullptr;
  current->get_FriendlyName(&b);
  EXPECT_EQ(u"RGB24", TakeBstr(b));
  // Every row of the table fits the camera's grid.
  EXPECT_EQ(size_t(kStandardCaptureSizes), Sizes(sizes.p).size());
  formats->get_Count(&n);
  EXPECT_EQ(11 * kStandardFormatSizes, n);
  // n now holds the index of 160x120, which must equal the selection: that is the camera's size
  // before anything is set.
  ASSERT_EQ(S_OK, sizes->Find(160, 120, &n));
  EXPECT_EQ(S_OK, sizes->get_Selection(&sel));
  EXPECT_EQ(n, sel);
  // The pin set to another size: the selection follows, and the graph connects at that size.
  CComPtr<IzrmmVideoFormat> vga;
  ASSERT_EQ(S_OK, formats->Find(CComBSTR(u"{E436EB7D-524F-11CE-9F53-0020AF0BA770}"), 320, 240, &n));
  // vga is the 320x240 RGB24 entry. It is fetched before the pin changes, to show that an entry
  // already held also follows the pin.
  ASSERT_EQ(S_OK, formats->Item(n, &vga));
  CComPtr<IzrmmCaptureSubType> rgb;
  AM_MEDIA_TYPE* type = nullptr;
  // GetFormat returns an allocated copy. The size is edited in place, SetFormat hands it back, and
  // DeleteMediaType frees both the block and the structure.
  ASSERT_EQ(S_OK, config->GetFormat(&type));
  reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth = 320;
  reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biHeight = 240;
  ASSERT_EQ(S_OK, config->SetFormat(type));
  DeleteMediaType(type);
  VARIANT_BOOL selected = VARIANT_FALSE;
  EXPECT_EQ(S_OK, vga->get_Selected(&selected));
  EXPECT_EQ(VARIANT_TRUE, selected);
  CGraphRef<IBaseFilter> null = CreateFilter(CLSID_NullRenderer);
  ASSERT_EQ(S_OK, builder_->AddFilter(null.get(), u"Null"));
  CComPtr<IEnumPins> nullPins;
  null->EnumPins(&nullPins);
  CComPtr<IPin> nullIn;
  ASSERT_EQ(S_OK, nullPins->Next(1, &nullIn, nullptr));
  ASSERT_EQ(S_OK, builder_->GetGraph()->ConnectDirect(pin, nullIn, nullptr));
  AM_MEDIA_TYPE mt{};
  // mt is a local structure, so FreeMediaType is used for it; that frees the format block alone.
  ASSERT_EQ(S_OK, pin->ConnectionMediaType(&mt));
  LONG w = 0, h = 0;
  EXPECT_TRUE(GetCaptureFormatSize(mt, &w, &h));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  FreeMediaType(mt);
  // Connected, the device keeps its format.
  ASSERT_EQ(S_OK, config->GetFormat(&type));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, config->SetFormat(type));
  DeleteMediaType(type);
}

TEST_F(CaptureDevicesTest, VirtualMicrophoneFormats) {
  CComPtr<IBaseFilter> mic;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrVirtualAudioCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&mic)));
  CComPtr<IPin> pin;
  pin.Attach(CapturePin(mic));
  CComQIPtr<IAMStreamConfig> config(pin);
  ASSERT_NE(nullptr, config.p);
  auto formats = MakeObject<CzrmmAudioFormats>();
  ASSERT_EQ(S_OK, formats->SetStreamConfig(config));
  LONG n = 0, sel = -1, index = -1;
  formats->get_Count(&n);
  EXPECT_EQ(8, n);  // four rates, mono and stereo, 16 bits
  EXPECT_EQ(S_OK, formats->get_Selection(&sel));
  EXPECT_EQ(S_OK, formats->Find(44100, 16, 2, &index));
  // The microphone starts at 44100 Hz, 16 bits, stereo.
  EXPECT_EQ(index, sel);
  CMediaType mono = AudioType(22050, 16, 1);
  ASSERT_EQ(S_OK, config->SetFormat(&mono));
  EXPECT_EQ(S_OK, formats->get_Selection(&sel));
  EXPECT_EQ(S_OK, formats->Find(22050, 16, 1, &index));
  EXPECT_EQ(index, sel);
  // With a single depth, each rate takes two places, mono before stereo. 22050 is the second rate,
  // so its mono format has index 2.
  EXPECT_EQ(2, index);
}

// ---- through the capture object ----

TEST_F(CaptureDevicesTest, CaptureObjectHandsOutTheDeviceObjectsOfTheVirtualDevices) {
  CComObject<CzrmmCapture>* raw = nullptr;
  ASSERT_EQ(S_OK, CComObject<CzrmmCapture>::CreateInstance(&raw));
  // Takes the first reference. raw stays in use beside it for GetVideoDeviceKind, which the test
  // calls on the class itself, and is good as long as capture is held.
  CComPtr<IzrmmCapture> capture(raw);
  CComPtr<IzrmmDevices> videoDevices, audioDevices;
  ASSERT_EQ(S_OK, capture->get_VideoDevices(&videoDevices));
  ASSERT_EQ(S_OK, capture->get_AudioDevices(&audioDevices));
  SelectDevice(videoDevices, u"ZR Virtual Video Capture");
  SelectDevice(audioDevices, u"ZR Virtual Audio Capture");
  EXPECT_EQ(CaptureDeviceKind_Generic, raw->GetVideoDeviceKind());

  CComPtr<IDispatch> disp;
  ASSERT_EQ(S_OK, capture->get_VideoCaptureSizes(&disp));
  CComQIPtr<IzrmmCaptureSizes> sizes(disp);
  ASSERT_NE(nullptr, sizes.p);
  LONG n = 0, sel = -1, qvga = -1, small = -1;
  sizes->get_Count(&n);
  EXPECT_EQ(kStandardCaptureSizes, n);
  ASSERT_EQ(S_OK, sizes->Find(160, 120, &small));
  ASSERT_EQ(S_OK, sizes->Find(320, 240, &qvga));
  EXPECT_EQ(S_OK, sizes->get_Selection(&sel));
  // The selection starts at the camera's own size, so choosing 320x240 next is a real change.
  EXPECT_EQ(small, sel);
  // The choice goes through the capture object, which sets the pin.
  ASSERT_EQ(S_OK, sizes->put_Selection(qvga));
  EXPECT_EQ(S_OK, sizes->get_Selection(&sel));
  EXPECT_EQ(qvga, sel);

  // disp is used for one sub-object after another and must be empty before its address is passed
  // again. The typed pointers hold their own references, so sizes stays usable and is read again
  // after the subtype change.
  disp.Release();
  ASSERT_EQ(S_OK, capture->get_VideoCaptureSubTypes(&disp));
  CComQIPtr<IzrmmCaptureSubTypes> subtypes(disp);
  ASSERT_NE(nullptr, subtypes.p);
  subtypes->get_Count(&n);
  EXPECT_EQ(11, n);
  LONG yuy2 = -1;
  ASSERT_EQ(S_OK, subtypes->Find(CComBSTR(u"{32595559-0000-0010-8000-00AA00389B71}"), &yuy2));
  ASSERT_EQ(S_OK, subtypes->put_Selection(yuy2));
  EXPECT_EQ(S_OK, subtypes->get_Selection(&sel));
  EXPECT_EQ(yuy2, sel);
  EXPECT_EQ(S_OK, sizes->get_Selection(&sel));
  EXPECT_EQ(qvga, sel);  // the size is kept through a subtype change

  disp.Release();
  ASSERT_EQ(S_OK, capture->get_AudioCaptureFormats(&disp));
  CComQIPtr<IzrmmAudioFormats> audio(disp);
  ASSERT_NE(nullptr, audio.p);
  audio->get_Count(&n);
  EXPECT_EQ(8, n);
  LONG mono = -1;
  ASSERT_EQ(S_OK, audio->Find(22050, 16, 1, &mono));
  // The same path as for video: the collection asks the capture object, which sets the pin, and
  // the selection is then read back from the pin.
  ASSERT_EQ(S_OK, audio->put_Selection(mono));
  EXPECT_EQ(S_OK, audio->get_Selection(&sel));
  EXPECT_EQ(mono, sel);

  disp.Release();
  ASSERT_EQ(S_OK, capture->get_VideoInputs(&disp));
  CComQIPtr<IzrmmCaptureInputs> inputs(disp);
  ASSERT_NE(nullptr, inputs.p);
  inputs->get_Count(&n);
  EXPECT_EQ(0, n);  // no crossbar in front of the virtual camera

  // Dialogs: no target yet; a dialog the device does not offer does nothing.
  EXPECT_EQ(VFW_E_WRONG_STATE, capture->ShowDialog(zrmmCapture_Dlg_TargetFormat, 0));
  // The virtual camera has neither a tuner nor a source dialog. Asking for one is S_OK without
  // effect, while the missing target above is a failure.
  EXPECT_EQ(S_OK, capture->ShowDialog(zrmmCapture_Dlg_TVTuner, 0));
  EXPECT_EQ(S_OK, capture->ShowDialog(zrmmCapture_Dlg_VideoSource, 0));
  // Starts as TRUE so that the FALSE below is known to have been written.
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(S_OK, capture->HasDialog(zrmmCapture_Dlg_VideoCrossbar, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
}

}  // namespace
