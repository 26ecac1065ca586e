// The capture object's graphs for the device kinds that need their own steps, and for DV devices:
// stand-in devices (their pins as the kinds have them) and stand-ins of the vendors' splitters,
// decoders, encoders and VBI codecs, registered under their display names in the test's own
// registry; the graph the object builds is read back through its filter graph, connection by
// connection. A DV camera stand-in delivers real DV frames (made by ffmpeg) in real time, which
// the object records directly, and as split streams when a compressor is chosen.
#include <gtest/gtest.h>
#include <evcode.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_device_kinds.h"
#include "ff_support.h"
#include "live_source.h"
#include "object_test_modules.h"
#include "object_test_probe.h"
#include "object_test_text.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

using objtest::Narrow;
using objtest::Wide;

// ---- stand-in filters, described by tables ----

struct PinDef {
  // Shown after the colon in the strings PinLabel makes, so the expected connections of the tests
  // depend on its exact spelling.
  const char16_t* name;
  bool output;
  const GUID* category;  // output pins: told through IKsPropertySet
  // Never null: TypeOf and StandInInput both dereference it.
  const GUID* major;     // GUID_NULL: an input that takes anything
  // May be null, which leaves GUID_NULL as the subtype. For video and audio pins it has no effect,
  // because TypeOf puts RGB24 or PCM in its place.
  const GUID* subtype;
  bool mpegConfig = false;  // the pin's IAMStreamConfig reports MPEG-2 video as its format
};

struct ClassDef {
  CLSID clsid;
  const char16_t* label;
  std::vector<PinDef> pins;
};

// The category of an output pin that has none: StandInOutput::Get refuses the category query for
// it. Output pins need this rather than a null pointer, since their constructor dereferences the
// category.
const GUID kNone = GUID_NULL;

CMediaType TypeOf(const PinDef& p) {
  CMediaType mt;
  mt.SetType(p.major);
  mt.SetSubtype(p.subtype ? p.subtype : &GUID_NULL);
  if (IsEqualGUID(*p.major, MEDIATYPE_Video)) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
    // In units of 100 ns, so 333333 is about 30 frames per second.
    vih->AvgTimePerFrame = 333333;
    // A row is 160 * 3 = 480 bytes, already a multiple of four, so the rows need no padding and
    // the image is 480 * 120 = 57600 bytes.
    vih->bmiHeader = {sizeof(BITMAPINFOHEADER), 160, 120, 1, 24, BI_RGB, 160 * 120 * 3, 0, 0, 0, 0};
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetSampleSize(160 * 120 * 3);
  } else if (IsEqualGUID(*p.major, MEDIATYPE_Audio)) {
    // 16-bit stereo at 44100 Hz: a sample of both channels takes 2 * 2 = 4 bytes, which gives the
    // block size 4 and 44100 * 4 = 176400 bytes per second.
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wf = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(4);
  }
  return mt;
}

// An output pin that connects but has no code to deliver samples, which is enough for tests that
// build a graph without running it. It tells its category through IKsPropertySet as a capture
// driver's pin does, and answers IAMStreamConfig only where the table asks for it.
class StandInOutput final : public CBaseOutputPin, public IKsPropertySet, public IAMStreamConfig {
 public:
  StandInOutput(CBaseFilter* f, CCritSec* lock, const PinDef& def, HRESULT* phr)
      : CBaseOutputPin(NAME("stand-in output"), f, lock, phr, def.name),
        type_(TypeOf(def)),
        category_(*def.category),
        mpegConfig_(def.mpegConfig) {}
  // The pin inherits IUnknown through several bases; the macro gives them one set of methods that
  // delegate to the owner, and the interfaces of this class are then added in
  // NonDelegatingQueryInterface.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    // Without the flag the request falls through to the base class, so the pin looks like one
    // whose format cannot be configured.
    if (mpegConfig_ && IsEqualIID(riid, IID_IAMStreamConfig))
      return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE*) override { return S_OK; }
  // Reports MPEG-2 video although type_, which the pin offers for connection, stays RGB24. The
  // code that asks the configuration interface thus sees an MPEG device, while the connection
  // itself still works with plain video. The caller owns the returned type and has to free it.
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** out) override {
    CMediaType mpeg = type_;
    mpeg.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    *out = CreateMediaType(&mpeg);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // A count of zero goes with GetStreamCaps, which fails for any index.
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override {
    *count = 0;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  STDMETHODIMP GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) override { return E_INVALIDARG; }
  // Compares the major type alone, so a peer may propose another subtype or size: video of 320x240
  // passes here as well as the 160x120 of type_.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), *type_.Type()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // There is one type, at index 0. Index 1 and above end the enumeration, and a negative index is
  // an error.
  HRESULT GetMediaType(int i, CMediaType* mt) override {
    if (i < 0) return E_INVALIDARG;
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    // Raises the request to the minimum but keeps a larger one. 65536 bytes hold the 57600-byte
    // image of TypeOf.
    props->cBuffers = std::max<long>(props->cBuffers, 1);
    props->cbBuffer = std::max<long>(props->cbBuffer, 65536);
    ALLOCATOR_PROPERTIES actual;
    return alloc->SetProperties(props, &actual);
  }
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* got) override {
    // Answers just the pin category, and needs room for a whole GUID. A pin marked kNone gives the
    // same refusal as an unknown property, so a search by category passes over it.
    if (IsEqualGUID(category_, GUID_NULL) || !IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY ||
        !data || cb < sizeof(GUID))
      return E_PROP_ID_UNSUPPORTED;
    std::memcpy(data, &category_, sizeof(GUID));
    if (got) *got = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD* support) override {
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }
  CMediaType type_;

 private:
  GUID category_;
  bool mpegConfig_;
};

class StandInInput final : public CBaseInputPin {
 public:
  StandInInput(CBaseFilter* f, CCritSec* lock, const PinDef& def, HRESULT* phr)
      : CBaseInputPin(NAME("stand-in input"), f, lock, phr, def.name), major_(*def.major) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return IsEqualGUID(major_, GUID_NULL) || IsEqualGUID(*mt->Type(), major_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Takes the sample and drops it; success keeps the upstream filter delivering.
  STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }

 private:
  GUID major_;
};

// A filter whose pins come entirely from its ClassDef row. The pins live as long as the filter,
// because the base classes pass a pin's references on to its filter.
class StandInFilter final : public CBaseFilter {
 public:
  explicit StandInFilter(const ClassDef& def) : CBaseFilter(NAME("stand-in"), nullptr, &lock_, def.clsid) {
    HRESULT hr = S_OK;
    for (const PinDef& p : def.pins) {
      if (p.output) pins_.push_back(std::make_unique<StandInOutput>(this, &lock_, p, &hr));
      else pins_.push_back(std::make_unique<StandInInput>(this, &lock_, p, &hr));
    }
  }
  int GetPinCount() override { return int(pins_.size()); }
  // Hands out the pointer without a reference. A number outside the range yields null.
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[size_t(n)].get() : nullptr; }
 private:
  // Declared before pins_, which hold its address, so that it is destroyed after them.
  CCritSec lock_;
  std::vector<std::unique_ptr<CBasePin>> pins_;
};

// The class object for one row of Classes(). It keeps the row's address and not a copy, so the row
// has to stay in place while the factory is registered.
class StandInFactory final : public IClassFactory {
 public:
  explicit StandInFactory(const ClassDef* def) : def_(def) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  // The filter starts with a count of zero. The extra reference holds it during the query: on
  // success the count goes 1, 2, then back to 1 for the caller; when the interface is refused it
  // goes 1, 0 and the filter is deleted.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* f = new StandInFilter(*def_);
    f->NonDelegatingAddRef();
    HRESULT hr = f->NonDelegatingQueryInterface(riid, ppv);
    f->NonDelegatingRelease();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  const ClassDef* def_;
  // The first reference belongs to the code that made the factory, which releases it once the
  // registration holds its own.
  ULONG refs_ = 1;
};

// ---- the DV camera: DV frames of a file made by ffmpeg, on the clock like a live device ----

const CLSID kDvCamera = {0x7a6b0d11, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
// The size of one NTSC DV frame: 10 sequences of 150 blocks of 80 bytes, with the sound inside.
// FillBuffer steps through g_dvFrames by this amount.
constexpr LONG kNtscFrameBytes = 120000;
// 1001/30000 of a second in units of 100 ns, rounded up from 333666.67.
constexpr REFERENCE_TIME kNtscFrameTime = 333667;
// Filled once by CaptureDvTest::SetUpTestSuite before a camera streams; after that the streaming
// threads just read it, so it needs no lock.
std::vector<BYTE> g_dvFrames;  // whole frames, looped
// Atomic because the streaming thread adds to it while the test's thread resets and reads it.
std::atomic<LONG> g_dvDropped{0};  // frames the capture pin lost while the graph was behind

class DvCamera;

// One pin of the camera. LiveStream runs the streaming, and this class supplies the type, the
// buffers, the frames and the pin's category. Both pins of a camera read the same frames but keep
// their own position.
class DvStream final : public zrff::LiveStream, public IKsPropertySet {
 public:
  DvStream(HRESULT* phr, zrff::LiveSource* source, LPCWSTR name, const GUID& category)
      : LiveStream(NAME("DV out"), phr, source, name), category_(category) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return LiveStream::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* got) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY || !data || cb < sizeof(GUID))
      return E_PROP_ID_UNSUPPORTED;
    std::memcpy(data, &category_, sizeof(GUID));
    if (got) *got = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD* support) override {
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

 protected:
  HRESULT GetMediaType(CMediaType* mt) override {
    // Interleaved DV: video and sound travel in the same sample. That is what makes the capture
    // object choose between recording the stream as it is and splitting it.
    mt->SetType(&MEDIATYPE_Interleaved);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_DvInfo);
    BYTE* info = mt->AllocFormatBuffer(sizeof(DVINFO));
    if (!info) return E_OUTOFMEMORY;
    std::memset(info, 0, sizeof(DVINFO));  // 48 kHz audio, 525 lines
    mt->SetSampleSize(kNtscFrameBytes);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = std::max<long>(props->cBuffers, 4);
    props->cbBuffer = std::max<long>(props->cbBuffer, kNtscFrameBytes);
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = alloc->SetProperties(props, &actual);
    // FillBuffer copies a whole frame without looking at the buffer's size, so an allocator that
    // settles for less than 120000 bytes has to be refused here.
    return FAILED(hr) ? hr : actual.cbBuffer < kNtscFrameBytes ? E_FAIL : S_OK;
  }
  HRESULT OnThreadStartPlay() override {
    // Stream time begins at zero again with a new run, and next_ is compared with it, so the frame
    // numbers have to begin again too.
    next_ = 0;
    return S_OK;
  }
  // Waits until the next frame is due, skips the frames that are already past, then copies one and
  // stamps it with its place on the camera's clock.
  HRESULT FillBuffer(IMediaSample* sample) override {
    size_t count = g_dvFrames.size() / kNtscFrameBytes;
    // Without a whole frame in memory there is nothing to deliver, and the modulo below would
    // divide by zero.
    if (!count) return S_FALSE;
    WaitForSampleTime(next_ * kNtscFrameTime);
    // A camera keeps to its clock: the frames whose time passed while the graph was busy are lost.
    REFERENCE_TIME now = 0;
    // Example: next_ is 10 and the stream time is 4200000. 4200000 / 333667 is 12, so frames 10
    // and 11 are counted as lost and frame 12 is sent. When no stream time is available, no frame
    // is skipped.
    if (StreamTime(&now) && now / kNtscFrameTime > next_) {
      // Losses on the preview pin are left out, since the count is added to the number of frames
      // found in the recorded file.
      if (IsEqualGUID(category_, PIN_CATEGORY_CAPTURE)) g_dvDropped += LONG(now / kNtscFrameTime - next_);
      next_ = now / kNtscFrameTime;
    }
    BYTE* p = nullptr;
    HRESULT hr = sample->GetPointer(&p);
    if (FAILED(hr)) return hr;
    // The picture loops while the number goes on rising: with 60 frames in memory, frame 61 copies
    // the picture of frame 1 but keeps the time of frame 61.
    std::memcpy(p, g_dvFrames.data() + size_t(next_ % LONGLONG(count)) * kNtscFrameBytes, kNtscFrameBytes);
    sample->SetActualDataLength(kNtscFrameBytes);
    // The stop time equals the start of the next number, so frames sent without a loss follow each
    // other without a gap. A skipped frame shows as a jump in the start time.
    REFERENCE_TIME start = next_ * kNtscFrameTime, stop = start + kNtscFrameTime;
    sample->SetTime(&start, &stop);
    // DV frames are coded independently, so each one is a valid starting point.
    sample->SetSyncPoint(TRUE);
    ++next_;
    return S_OK;
  }

 private:
  GUID category_;
  LONGLONG next_ = 0;
};

// The live source with two pins, as a DV camera that can preview while it captures.
class DvCamera final : public zrff::LiveSource {
 public:
  static CUnknown* CALLBACK Create(LPUNKNOWN outer, HRESULT* phr) { return new DvCamera(outer, phr); }
  DvCamera(LPUNKNOWN outer, HRESULT* phr) : LiveSource(NAME("DV camera"), outer, kDvCamera, phr) {
    // The pointers are not kept here; the streams are tied to the camera through the source
    // argument. Failures of either are reported through phr, which DvCameraFactory checks.
    new DvStream(phr, this, u"DV A/V Out", PIN_CATEGORY_CAPTURE);
    new DvStream(phr, this, u"Preview", PIN_CATEGORY_PREVIEW);
  }
};

// The class object of the camera. Unlike StandInFactory it passes the outer object on, and it
// takes account of an error the constructor reported.
class DvCameraFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    HRESULT hr = S_OK;
    CUnknown* f = DvCamera::Create(outer, &hr);
    f->NonDelegatingAddRef();
    // After a failed construction the query is skipped, and the release below frees the half-made
    // camera.
    if (SUCCEEDED(hr)) hr = f->NonDelegatingQueryInterface(riid, ppv);
    f->NonDelegatingRelease();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  ULONG refs_ = 1;
};

// ---- the classes ----

const CLSID kEncoderCardDevice = {0x7a6b0d01, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kStreamCardDevice = {0x7a6b0d02, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID k656Device = {0x7a6b0d03, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kEncoderPinDevice = {0x7a6b0d04, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kInterleavedDevice = {0x7a6b0d05, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kUsbStreamDevice = {0x7a6b0d06, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kDvcDevice = {0x7a6b0d07, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kReceiverDevice = {0x7a6b0d08, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kEncoderClass = {0x7a6b0d09, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kVbiCodecClass = {0x7a6b0d0a, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
const CLSID kTransportInfoClass = {0x7a6b0d0b, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
// The vendors' filters by the class in their display names.
const CLSID kInterleavedSplitter = {0xE1F8F7BD, 0x7DDD, 0x470F, {0xBB, 0x66, 0x4A, 0x9C, 0xFC, 0xEE, 0xB4, 0xB3}};
// These ids have to match what the capture object looks for: InstallOptional builds the registry
// instance name from them.
const CLSID kStreamSplitter = {0x23D1F3A5, 0x6B65, 0x417C, {0xA6, 0xAA, 0xCE, 0x9F, 0x89, 0xD2, 0x11, 0xF5}};
const CLSID kCardDecoder = {0x89B7EC37, 0xC81D, 0x492C, {0x90, 0xFF, 0x07, 0xAA, 0x6D, 0xC9, 0x5B, 0x7F}};
const CLSID kPreviewDecoder = {0x32EDFAC2, 0x2540, 0x11D6, {0x91, 0x9F, 0x00, 0xA0, 0xCC, 0xA0, 0xF7, 0xC6}};
const CLSID kDvcMpegDevice = {0x7a6b0d0c, 0x5c2e, 0x4f3a, {0x8e, 0x41, 0x0c, 0x9d, 0x2b, 0x61, 0x73, 0x05}};
// The MPEG-2 program multiplexer of the target formats' table.
const CLSID kProgramMux = {0xE2B7DDF9, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
const GUID kTransportInfoCategory = {0xA2E3074F, 0x6C3D, 0x11D3, {0xB6, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0x49, 0x8E}};
const GUID kVbiCategory = {0x07dad660, 0x22f1, 0x11d1, {0xa9, 0xf4, 0x00, 0xc0, 0x4f, 0xbb, 0xde, 0x8f}};

// References, so that &kCap in the table is the address of the category itself.
const GUID& kCap = PIN_CATEGORY_CAPTURE;
const GUID& kPrev = PIN_CATEGORY_PREVIEW;

// Built at the first call and never changed afterwards, because the factories keep the addresses
// of its rows. Inputs carry a null category, which is read for output pins only.
const std::vector<ClassDef>& Classes() {
  static const std::vector<ClassDef> classes = {
      {kEncoderCardDevice, u"PVR PCI",
       {{u"MPEG", true, &kCaptureDecoderPinCategory, &MEDIATYPE_Video, nullptr},
        {u"Capture", true, &kCap, &MEDIATYPE_Video, nullptr},
        {u"Audio", true, &kCap, &MEDIATYPE_Audio, nullptr}}},
      {kStreamCardDevice, u"WinTV 150",
       {{u"Stream", true, &kCap, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
        {u"Preview", true, &kPrev, &MEDIATYPE_Video, nullptr},
        {u"VBI", true, &PIN_CATEGORY_VBI, &MEDIATYPE_VBI, nullptr},
        {u"Audio Preview", true, &kPrev, &MEDIATYPE_Audio, nullptr}}},
      {k656Device, u"WinTV 88x",
       {{u"Capture", true, &kCap, &MEDIATYPE_Video, nullptr},
        {u"656", true, &kNone, &MEDIATYPE_Video, nullptr},
        {u"Audio", true, &kNone, &MEDIATYPE_Audio, nullptr}}},
      {kEncoderPinDevice, u"WinTV 500",
       {{u"Enc", true, &kCaptureEncoderPinCategory, &MEDIATYPE_Video, nullptr},
        {u"Analog Audio", true, &kCap, &MEDIATYPE_AnalogAudio, nullptr}}},
      {kInterleavedDevice, u"Live Source", {{u"AV", true, &kNone, &MEDIATYPE_Interleaved, nullptr}}},
      {kUsbStreamDevice, u"USB-DVR2", {{u"Stream", true, &kNone, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}}},
      {kDvcDevice, u"DVC",
       {{u"DVC", true, &kCaptureDvcPinCategory, &MEDIATYPE_Video, nullptr},
        {u"Capture", true, &kCap, &MEDIATYPE_Video, nullptr},
        {u"Preview", true, &kPrev, &MEDIATYPE_Video, nullptr},
        {u"Audio", true, &kCap, &MEDIATYPE_Audio, nullptr}}},
      {kDvcMpegDevice, u"DVC MPEG",
       {{u"DVC", true, &kCaptureDvcPinCategory, &MEDIATYPE_Video, nullptr},
        {u"Capture", true, &kCap, &MEDIATYPE_Video, nullptr, true},
        {u"Audio", true, &kCap, &MEDIATYPE_Audio, nullptr}}},
      {kProgramMux, u"Program Mux",
       {{u"Video", false, nullptr, &MEDIATYPE_Video, nullptr},
        {u"Audio", false, nullptr, &MEDIATYPE_Audio, nullptr},
        {u"Out", true, &kNone, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}}},
      {kReceiverDevice, u"Receiver",
       {{u"MPEG2 Transport", true, &kNone, &MEDIATYPE_Stream, &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT}}},
      {kInterleavedSplitter, u"Interleaved Splitter",
       {{u"In", false, nullptr, &MEDIATYPE_Interleaved, nullptr},
        {u"Video Preview", true, &kNone, &MEDIATYPE_Video, nullptr},
        {u"Audio Preview", true, &kNone, &MEDIATYPE_Audio, nullptr}}},
      {kStreamSplitter, u"Stream Splitter",
       {{u"In", false, nullptr, &MEDIATYPE_Stream, nullptr},
        {u"Video Preview", true, &kNone, &MEDIATYPE_Video, nullptr},
        {u"Audio Preview", true, &kNone, &MEDIATYPE_Audio, nullptr}}},
      {kCardDecoder, u"Card Decoder",
       {{u"In", false, nullptr, &MEDIATYPE_Video, nullptr}, {u"Out", true, &kNone, &MEDIATYPE_Video, nullptr}}},
      {kPreviewDecoder, u"Preview Decoder",
       {{u"In", false, nullptr, &MEDIATYPE_Video, nullptr}, {u"Out", true, &kNone, &MEDIATYPE_Video, nullptr}}},
      {kEncoderClass, u"Encoder",
       {{u"In", false, nullptr, &MEDIATYPE_Video, nullptr},
        {u"Audio In", false, nullptr, &MEDIATYPE_AnalogAudio, nullptr},
        {u"Out", true, &kNone, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}}},
      {kVbiCodecClass, u"VBI Codec",
       {{u"In", false, nullptr, &MEDIATYPE_VBI, nullptr}, {u"Out", true, &kNone, &MEDIATYPE_AUXLine21Data, nullptr}}},
      {CLSID_Line21Decoder, u"Line 21",
       {{u"In", false, nullptr, &MEDIATYPE_AUXLine21Data, nullptr}, {u"Out", true, &kNone, &MEDIATYPE_Video, nullptr}}},
      {kTransportInfoClass, u"Transport Information",
       {{u"In", false, nullptr, &MEDIATYPE_MPEG2_SECTIONS, nullptr}}},
  };
  return classes;
}

// Goes by class first, since the capture object gives filters names of its own in the graph; the
// receiver's demultiplexer, for one, is found there as "Tunning". A class that is not known here,
// such as the gate filter, is shown by its graph name.
std::string Label(IBaseFilter* f) {
  CLSID clsid = GUID_NULL;
  f->GetClassID(&clsid);
  for (const ClassDef& c : Classes())
    if (IsEqualGUID(c.clsid, clsid)) return Narrow(c.label);
  if (IsEqualGUID(clsid, CLSID_InfTee)) return "Infinite Pin Tee";
  if (IsEqualGUID(clsid, CLSID_MPEG2Demultiplexer)) return "Demux";
  if (IsEqualGUID(clsid, CLSID_Mpeg2Data)) return "Sections";
  if (IsEqualGUID(clsid, kDvCamera)) return "DV camera";
  if (IsEqualGUID(clsid, CLSID_Colour)) return "Color Space Converter";
  if (IsEqualGUID(clsid, CLSID_DVSplitter)) return "DV Splitter";
  if (IsEqualGUID(clsid, CLSID_AviDest)) return "AVI Mux";
  FILTER_INFO info{};
  f->QueryFilterInfo(&info);
  // QueryFilterInfo returns the graph with a reference. Keeping it would hold the graph alive
  // after the capture object has let go of it. It is null for a filter outside a graph.
  if (info.pGraph) info.pGraph->Release();
  return Narrow(info.achName);
}

// Gives "filter:pin", for example "WinTV 150:VBI", the form used in the tables of expected
// connections.
std::string PinLabel(IPin* pin) {
  PIN_INFO info{};
  pin->QueryPinInfo(&info);
  std::string s = Label(info.pFilter) + ":" + Narrow(info.achName);
  // The filter in PIN_INFO also comes with a reference, given back once Label has used it.
  info.pFilter->Release();
  return s;
}

// ---- registry entries of the devices ----

void SetString(HKEY key, const char16_t* name, const std::u16string& value) {
  // The size is in bytes and includes the terminating null: "DVC" is stored as 4 characters, 8
  // bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(char16_t)));
}

std::u16string GuidText(REFGUID g) {
  // A GUID in text form has 38 characters with its braces, so 40 leave room for the null.
  OLECHAR text[40] = {};
  StringFromGUID2(g, text, 40);
  return text;
}

// A software device of the category, under an instance name.
void AddSoftwareDevice(REFGUID category, const std::u16string& instance, const std::u16string& name, REFCLSID clsid) {
  // The place where the system's device enumerator looks for software devices. The instance name
  // ends up in the display name, as in "@device:sw:{category}\instance", so a lookup by display
  // name depends on it.
  std::u16string path = u"CLSID\\" + GuidText(category) + u"\\Instance\\" + instance;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  SetString(key, u"FriendlyName", name);
  SetString(key, u"CLSID", GuidText(clsid));
  RegCloseKey(key);
}

// The result is ignored: InstallOptional also calls this for entries that were never added.
void RemoveSoftwareDevice(REFGUID category, const std::u16string& instance) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidText(category) + u"\\Instance\\" + instance).c_str());
}

// A hardware device whose display name is "@device:pnp:" and the link.
const char16_t kPnpClasses[] = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";

// Writes a device in two places: the link on the key itself, and the friendly name and class in
// its "Device Parameters" subkey. The key name is just a handle for RemovePnpDevice; the display
// name comes from the link.
void AddPnpDevice(REFGUID category, const std::u16string& key, const std::u16string& link, const std::u16string& name,
                  REFCLSID clsid) {
  std::u16string path = kPnpClasses + GuidText(category) + u"\\" + key;
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  SetString(k, u"SymbolicLink", link);
  RegCloseKey(k);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path + u"\\Device Parameters").c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &k, nullptr));
  SetString(k, u"FriendlyName", name);
  SetString(k, u"CLSID", GuidText(clsid));
  RegCloseKey(k);
}

void RemovePnpDevice(REFGUID category, const std::u16string& key) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kPnpClasses + GuidText(category) + u"\\" + key).c_str());
}

// Drops the 12 characters of "@device:pnp:" and leaves the link. A shorter name would make substr
// throw.
std::u16string PnpLink(const char16_t* displayName) { return std::u16string(displayName).substr(12); }

// The outside filters a case has installed.
enum Optional : unsigned {
  // Stands for both splitters, the one for interleaved streams and the one for program streams.
  kWithSplitters = 1,
  kWithCardDecoder = 2,
  kWithPreviewDecoder = 4,
  kWithVbiCodec = 8,
  kWithHardwareEncoder = 16,   // the second of the table
  kWithNamedEncoder = 32,      // "Hauppauge WinTV 418 Encoder" in the encoder category
  kWithAnyEncoder = 64,        // an encoder of another name in the category
};

// Makes the installed filters exactly the given set: a bit that is set adds its entry and a clear
// one removes it. The outcome therefore does not depend on the previous case, and 0 removes them
// all.
void InstallOptional(unsigned set) {
  // The instance name is the class id as text, so adding and removing reach the same key and the
  // display name identifies the filter by its class.
  auto legacy = [](REFCLSID clsid, const char16_t* name, bool on) {
    if (on) AddSoftwareDevice(CLSID_LegacyAmFilterCategory, GuidText(clsid), name, clsid);
    else RemoveSoftwareDevice(CLSID_LegacyAmFilterCategory, GuidText(clsid));
  };
  legacy(kInterleavedSplitter, u"Interleaved Splitter", set & kWithSplitters);
  legacy(kStreamSplitter, u"Stream Splitter", set & kWithSplitters);
  legacy(kCardDecoder, u"Card Decoder", set & kWithCardDecoder);
  legacy(kPreviewDecoder, u"Preview Decoder", set & kWithPreviewDecoder);
  // The link is cut from the capture code's own constant, so the device answers to the very
  // display name the object searches for. The hardware encoder below is done the same way.
  if (set & kWithVbiCodec)
    AddPnpDevice(kVbiCategory, u"vbi", PnpLink(kCaptureVbiCodecFallback), u"VBI Codec", kVbiCodecClass);
  else
    RemovePnpDevice(kVbiCategory, u"vbi");
  if (set & kWithHardwareEncoder)
    AddPnpDevice(kCaptureEncoderCategory, u"hw", PnpLink(kCaptureHardwareEncoders[1]), u"PVR Encoder", kEncoderClass);
  else
    RemovePnpDevice(kCaptureEncoderCategory, u"hw");
  // The three encoder entries all make kEncoderClass; what differs is the way the device is
  // registered and named.
  if (set & kWithNamedEncoder)
    AddSoftwareDevice(kCaptureEncoderCategory, u"named", kCaptureEncoderNames[1], kEncoderClass);
  else
    RemoveSoftwareDevice(kCaptureEncoderCategory, u"named");
  if (set & kWithAnyEncoder)
    AddSoftwareDevice(kCaptureEncoderCategory, u"any", u"Some Encoder", kEncoderClass);
  else
    RemoveSoftwareDevice(kCaptureEncoderCategory, u"any");
}

// ---- the fixture ----


class CaptureKindsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_.Start({ZRMM17_PATH, ZMH264ENC_PATH});
    // A failed assertion inside Start returns from Start alone, so the failure has to be checked
    // here before anything is registered.
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    for (const ClassDef& c : Classes()) {
      DWORD cookie = 0;
      auto* factory = new StandInFactory(&c);
      ASSERT_EQ(S_OK, CoRegisterClassObject(c.clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      // The registration holds its own reference, so this gives up the creator's and leaves the
      // factory's life to the registration.
      factory->Release();
      runtime_.cookies.push_back(cookie);
    }
    DWORD cookie = 0;
    auto* camera = new DvCameraFactory;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kDvCamera, camera, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    camera->Release();
    runtime_.cookies.push_back(cookie);
    // Installed for the whole suite. The names are repeated in kKindCases and in the calls of
    // SelectVideoDevice, which compares them exactly. The receiver is in a category of its own,
    // yet it is selected from the same video device list.
    const struct {
      const GUID* category;
      const char16_t* name;
      const CLSID* clsid;
    } devices[] = {
        {&CLSID_VideoInputDeviceCategory, u"Hauppauge WinTV PVR PCI", &kEncoderCardDevice},
        {&CLSID_VideoInputDeviceCategory, u"Hauppauge WinTV 150", &kStreamCardDevice},
        {&CLSID_VideoInputDeviceCategory, u"Hauppauge WinTV 88x", &k656Device},
        {&CLSID_VideoInputDeviceCategory, u"Hauppauge WinTV 500", &kEncoderPinDevice},
        {&CLSID_VideoInputDeviceCategory, u"Compro VideoMate Live Source", &kInterleavedDevice},
        {&CLSID_VideoInputDeviceCategory, u"Cirrus Logic USB-DVR2 Source", &kUsbStreamDevice},
        {&CLSID_VideoInputDeviceCategory, u"Dazzle DVC 100", &kDvcDevice},
        {&CLSID_VideoInputDeviceCategory, u"ZR Test DV Camera", &kDvCamera},
        {&CLSID_VideoInputDeviceCategory, u"Dazzle DVC 200 MPEG", &kDvcMpegDevice},
        {&kBdaReceiverComponentCategory, u"ZR Test Receiver", &kReceiverDevice},
        {&kTransportInfoCategory, u"BDA MPEG2 Transport Information Filter", &kTransportInfoClass},
    };
    // The friendly name serves as the instance name too, so it has to be unique within its
    // category.
    for (auto& d : devices) AddSoftwareDevice(*d.category, d.name, d.name, *d.clsid);
    // Added here and not through InstallOptional, so the multiplexer is present in all cases,
    // whatever optional filters they ask for.
    AddSoftwareDevice(CLSID_LegacyAmFilterCategory, GuidText(kProgramMux), u"Program Mux", kProgramMux);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CaptureKindsClient";
    RegisterClassW(&wc);
  }

  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    runtime_.Stop();
  }

  void SetUp() override {
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmCapture", &clsid));
    // A new object for each test, so no selection, target or state carries over. The reference is
    // held in a plain pointer and given back in TearDown.
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmCapture),
                                     reinterpret_cast<void**>(&capture_)));
    window_ = CreateWindowW(u"CaptureKindsClient", u"client", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }

  // The object goes first, then the messages it left behind are dispatched. The optional filters
  // are removed last, when no graph is using them any more.
  void TearDown() override {
    if (capture_) capture_->Release();
    capture_ = nullptr;
    Pump();
    if (window_) DestroyWindow(window_);
    InstallOptional(0);
  }

  // Handles what is queued for this thread now and returns without waiting.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Dispatches messages until the condition holds or the time is up. A condition that is always
  // false turns it into a pause that keeps messages flowing.
  static bool PumpFor(double seconds, const std::function<bool()>& until) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LONG(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
      if (until()) return true;
      // Waits for a message, but no longer than 10 ms, so that a condition changed by another
      // thread without a message is noticed as well.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
    // Asks once more after the deadline, so a change brought about by the last round of messages
    // still counts.
    return until();
  }

  // Reaches members the interface does not offer, such as GetVideoDeviceKind. The cast holds
  // because the object was created in process, so the pointer is its own interface and not a
  // proxy.
  CzrmmCapture* Object() { return static_cast<CzrmmCapture*>(capture_); }

  void SelectVideoDevice(const char16_t* name) {
    CComPtr<IzrmmDevices> devices;
    ASSERT_EQ(S_OK, capture_->get_VideoDevices(&devices));
    LONG count = 0;
    ASSERT_EQ(S_OK, devices->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IzrmmDevice> item;
      ASSERT_EQ(S_OK, devices->Item(i, &item));
      CComBSTR friendly;
      item->get_FriendlyName(&friendly);
      // The null test comes first, since a u16string cannot be made from a null pointer. The first
      // device with exactly this name is taken.
      if (friendly && std::u16string(friendly) == name) {
        ASSERT_EQ(S_OK, devices->put_Selection(i));
        return;
      }
    }
    FAIL() << "no device " << Narrow(name);
  }

  // Asks the capture object for the filter graph it wraps. The result is null when it has none, so
  // callers that use it directly need a graph to have been built before.
  CComPtr<IFilterGraph> Graph() {
    CComQIPtr<IzrmmObjectWrapper> wrapper(capture_);
    CComPtr<IUnknown> graph;
    if (wrapper) wrapper->GetWrappedObject(&graph);
    return CComQIPtr<IFilterGraph>(graph);
  }

  // Every connection of the graph, "filter:pin -> filter:pin", and every pin as "filter:pin".
  void ReadGraph(std::set<std::string>* connections, std::set<std::string>* pins) {
    CComPtr<IEnumFilters> filters;
    ASSERT_EQ(S_OK, Graph()->EnumFilters(&filters));
    CComPtr<IBaseFilter> f;
    while (filters->Next(1, &f, nullptr) == S_OK) {
      CComPtr<IEnumPins> list;
      f->EnumPins(&list);
      CComPtr<IPin> pin;
      while (list && list->Next(1, &pin, nullptr) == S_OK) {
        if (pins) pins->insert(PinLabel(pin));
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        CComPtr<IPin> peer;
        // Looked up from the output side only, so a connection is met once. The results are sets:
        // two connections with the same text appear as one.
        if (dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer)) && peer)
          connections->insert(PinLabel(pin) + " -> " + PinLabel(peer));
        // Next writes a new reference into the pointer, so the old one has to be released first or
        // it would leak. The same goes for f below.
        pin.Release();
      }
      f.Release();
    }
  }

  static std::string Dump(const std::set<std::string>& set) {
    std::string s;
    for (const std::string& c : set) s += "  " + c + "\n";
    return s;
  }

  // Shared by the suites derived from this class. Each suite runs the start and stop above for
  // itself.
  static objtest::SuiteRuntime runtime_;
  static zrtest::TempDir* dir_;
  IzrmmCapture* capture_ = nullptr;
  HWND window_ = nullptr;
};

objtest::SuiteRuntime CaptureKindsTest::runtime_;
zrtest::TempDir* CaptureKindsTest::dir_ = nullptr;

// ---- the kinds' graphs ----

struct KindCase {
  // Becomes the test's name and the name of its target file, so it has to be unique and made of
  // letters and digits.
  const char* label;
  const char16_t* device;
  LONG kind;
  // Bits of Optional, handed to InstallOptional before the graph is built.
  unsigned installed;
  LONG targetFormat;
  LONG mode;
  bool ready;                        // whether ReadyCapture succeeds
  std::vector<std::string> present;  // connections; one ending in "-> " stands for any peer
  std::vector<std::string> absent;   // pins or filters (as "filter:") that must not be there
};

// The texts are searched for as parts of a connection, so an entry that ends in a colon, like "->
// Tuner:", fits any pin of that filter. The search minds the case: the forbidden "Encoder:" does
// not hit "Card Decoder:".
const KindCase kKindCases[] = {
    {"StreamCardWithVendorFilters", u"Hauppauge WinTV 150", CaptureDeviceKind_TVCardStream,
     kWithPreviewDecoder | kWithVbiCodec, zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"WinTV 150:Preview -> Preview Decoder:In", "WinTV 150:VBI -> VBI Codec:In", "VBI Codec:Out -> Line 21:In",
      "WinTV 150:Stream -> "},
     {"Color Space Converter:"}},
    {"StreamCardFallsBackToTheConverter", u"Hauppauge WinTV 150", CaptureDeviceKind_TVCardStream, 0,
     zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"WinTV 150:Preview -> Color Space Converter:", "WinTV 150:Stream -> "},
     {"Line 21:", "VBI Codec:", "Preview Decoder:"}},
    {"EncoderCardTakesTheHardwareEncoder", u"Hauppauge WinTV PVR PCI", CaptureDeviceKind_EncoderCard,
     kWithCardDecoder | kWithHardwareEncoder | kWithNamedEncoder, zrmmConvert_TargetFormat_Stream,
     zrmmCapture_Mode_VideoOrAudio, true,
     {"PVR PCI:Capture -> Card Decoder:In", "PVR PCI:MPEG -> Encoder:In", "Encoder:Out -> "},
     {}},
    {"EncoderCardTakesTheNamedEncoder", u"Hauppauge WinTV PVR PCI", CaptureDeviceKind_EncoderCard,
     kWithNamedEncoder | kWithAnyEncoder, zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"PVR PCI:MPEG -> Encoder:In", "Encoder:Out -> "},
     {"Card Decoder:"}},
    {"EncoderCardWithoutEncoderFails", u"Hauppauge WinTV PVR PCI", CaptureDeviceKind_EncoderCard, kWithCardDecoder,
     zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, false,
     {"PVR PCI:Capture -> Card Decoder:In"},
     {"Encoder:"}},
    {"Pin656RecordsThroughAnEncoder", u"Hauppauge WinTV 88x", CaptureDeviceKind_Pin656, kWithAnyEncoder,
     zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"WinTV 88x:656 -> Encoder:In", "Encoder:Out -> "},
     {"ZRMM Gate Filter:"}},
    {"EncoderPinGivesItsAudioToTheEncoder", u"Hauppauge WinTV 500", CaptureDeviceKind_EncoderPin, kWithAnyEncoder,
     zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"WinTV 500:Enc -> Encoder:In", "WinTV 500:Analog Audio -> Encoder:Audio In", "Encoder:Out -> "},
     {}},
    {"InterleavedSourceThroughTeeAndSplitter", u"Compro VideoMate Live Source", CaptureDeviceKind_InterleavedSource,
     kWithSplitters, zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoAndAudio, true,
     {"Live Source:AV -> Infinite Pin Tee:", "-> Interleaved Splitter:In"},
     {}},
    {"InterleavedSourceWithoutSplitterRecordsTheDevicePin", u"Compro VideoMate Live Source",
     CaptureDeviceKind_InterleavedSource, 0, zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoAndAudio, true,
     {"Live Source:AV -> "},
     {"Infinite Pin Tee:", "Interleaved Splitter:"}},
    {"UsbStreamSourceThroughTeeAndSplitter", u"Cirrus Logic USB-DVR2 Source", CaptureDeviceKind_UsbDvrSource,
     kWithSplitters, zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"USB-DVR2:Stream -> Infinite Pin Tee:", "-> Stream Splitter:In"},
     {}},
    {"DvcSourceThroughTheGate", u"Dazzle DVC 100", CaptureDeviceKind_DvcSource, 0, zrmmConvert_TargetFormat_Avi,
     zrmmCapture_Mode_VideoAndAudio, true,
     {"DVC:Capture -> ZRMM Gate Filter:", "DVC:Audio -> "},
     {}},
    {"DvcMpegCaptureTakesTheProgramRowsMultiplexer", u"Dazzle DVC 200 MPEG", CaptureDeviceKind_DvcSource, 0,
     zrmmConvert_TargetFormat_Avi, zrmmCapture_Mode_VideoAndAudio, true,
     {"DVC MPEG:Capture -> ZRMM Gate Filter:", "-> Program Mux:Video", "-> Program Mux:Audio", "Program Mux:Out -> "},
     {"AVI Mux:"}},
    {"ReceiverThroughDemultiplexerAndTuner", u"ZR Test Receiver", CaptureDeviceKind_BdaReceiver, 0,
     zrmmConvert_TargetFormat_Stream, zrmmCapture_Mode_VideoOrAudio, true,
     {"Receiver:MPEG2 Transport -> Infinite Pin Tee:", "-> Demux:MPEG-2 Stream", "-> Tuner:",
      "Demux:PSI -> Sections:In", "Demux:PSIP -> Transport Information:In", "Tuner:"},
     {}},
};

class CaptureKindGraphTest : public CaptureKindsTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CaptureKindGraphTest, BuildsTheKindsGraph) {
  const KindCase& c = GetParam();
  // Has to come before ReadyCapture, which looks for the outside filters while it builds the
  // graph.
  InstallOptional(c.installed);
  SelectVideoDevice(c.device);
  // Stops the test when the device is taken for another kind, since the connections below would
  // then mean nothing.
  ASSERT_EQ(c.kind, Object()->GetVideoDeviceKind());
  ASSERT_EQ(S_OK, capture_->put_TargetFormat(c.targetFormat));
  std::string out = dir_->file(std::string(c.label) + ".out");
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(out).c_str())));
  HRESULT hr = capture_->ReadyCapture(c.mode | zrmmCapture_Mode_InhibitRun);
  EXPECT_EQ(c.ready, SUCCEEDED(hr)) << std::hex << hr;
  std::set<std::string> connections, pins;
  // Read after a failure as well: the case without an encoder still expects the preview branch to
  // be in the graph.
  ReadGraph(&connections, &pins);
  for (const std::string& want : c.present) {
    bool found = false;
    for (const std::string& have : connections) found = found || have.find(want) != std::string::npos;
    EXPECT_TRUE(found) << want << "\nin\n" << Dump(connections);
  }
  // Checked against the pins and not the connections, so a filter that was added but left
  // unconnected is found too.
  for (const std::string& gone : c.absent)
    for (const std::string& have : pins) EXPECT_EQ(std::string::npos, have.find(gone)) << have;
  if (c.ready) {
    LONG state = 0;
    capture_->get_State(&state);
    EXPECT_EQ(zrmmCapture_State_Pending, state);
    EXPECT_EQ(S_OK, capture_->StopCapture());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaptureKindGraphTest, ::testing::ValuesIn(kKindCases),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

// The encoder pin's device gives its audio to the encoder: none reaches the target beside it.
TEST_F(CaptureKindsTest, EncoderPinDeviceRecordsNoSeparateAudio) {
  InstallOptional(kWithAnyEncoder);
  SelectVideoDevice(u"Hauppauge WinTV 500");
  ASSERT_EQ(S_OK, capture_->put_TargetFormat(zrmmConvert_TargetFormat_Stream));
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(dir_->file("enc.out")).c_str())));
  ASSERT_EQ(S_OK, capture_->ReadyCapture(zrmmCapture_Mode_VideoOrAudio | zrmmCapture_Mode_InhibitRun));
  std::set<std::string> connections;
  ReadGraph(&connections, nullptr);
  int intoEncoder = 0, fromDevice = 0;
  for (const std::string& c : connections) {
    // The comparisons add 0 or 1. The second one, with rfind at position 0, is a test for the
    // prefix.
    intoEncoder += c.find("-> Encoder:") != std::string::npos;
    fromDevice += c.rfind("WinTV 500:", 0) == 0;
  }
  // The device has two connectable pins, Enc and Analog Audio. Both have to be in use, and two
  // connections have to arrive at the encoder, one for its video input and one for its audio
  // input.
  EXPECT_EQ(2, intoEncoder) << Dump(connections);
  EXPECT_EQ(2, fromDevice) << Dump(connections);
}

// A receiver's preview shows the demultiplexer's video pin; the video size event reaches that pin
// while previewing, and not when the size is too small.
TEST_F(CaptureKindsTest, ReceiverVideoSizeEventChangesTheDemultiplexersVideoPin) {
  SelectVideoDevice(u"ZR Test Receiver");
  ASSERT_EQ(S_OK, capture_->put_PreviewSource(zrmmCapture_Preview_Video));
  ASSERT_EQ(S_OK, capture_->put_Preview(VARIANT_TRUE));
  LONG state = 0;
  capture_->get_State(&state);
  ASSERT_EQ(zrmmCapture_State_Previewing, state);
  CComPtr<IBaseFilter> demux;
  // The name the capture object gives the demultiplexer in its graph; the spelling has to stay as
  // it is for the lookup to succeed.
  ASSERT_EQ(S_OK, Graph()->FindFilterByName(u"Tunning", &demux));
  CComPtr<IPin> video;
  ASSERT_EQ(S_OK, demux->FindPin(u"Video", &video));
  // Reads the size from the type the pin is connected with at this moment. It gives {-1, -1} while
  // the pin is unconnected, which can happen during a change, or when the format is not one of
  // these four.
  auto size = [&] {
    CMediaType mt;
    if (FAILED(video->ConnectionMediaType(&mt))) return std::pair<LONG, LONG>{-1, -1};
    const BITMAPINFOHEADER* bmi = nullptr;
    // The MPEG-2 format block begins with a VIDEOINFOHEADER2 and the MPEG-1 block with a
    // VIDEOINFOHEADER, so one cast serves each pair.
    if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2) || IsEqualGUID(*mt.FormatType(), FORMAT_MPEG2Video))
      bmi = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format())->bmiHeader;
    else if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo) || IsEqualGUID(*mt.FormatType(), FORMAT_MPEGVideo))
      bmi = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
    return bmi ? std::pair<LONG, LONG>{bmi->biWidth, bmi->biHeight} : std::pair<LONG, LONG>{-1, -1};
  };
  const std::pair<LONG, LONG> before = size();
  ASSERT_EQ(720, before.first);
  // The starting size has to differ from 720x576, or the last check would pass without any change.
  ASSERT_NE(576, before.second);
  CComQIPtr<IMediaEventSink> sink(Graph());
  ASSERT_TRUE(sink);
  ASSERT_EQ(S_OK, sink->Notify(0xB000, 200, 576));
  // The event is handled after Notify has returned, so half a second of messages gives the object
  // the chance to act before the size is compared. The width of 200 is the one to be ignored.
  PumpFor(0.5, [] { return false; });
  EXPECT_EQ(before, size());
  ASSERT_EQ(S_OK, sink->Notify(0xB000, 720, 576));
  // Ends as soon as the new size shows on the connection; the 5 seconds are just the limit.
  EXPECT_TRUE(PumpFor(5, [&] { return size() == std::pair<LONG, LONG>{720, 576}; }));
  capture_->get_State(&state);
  EXPECT_EQ(zrmmCapture_State_Previewing, state);
}

// ---- DV ----

class CaptureDvTest : public CaptureKindsTest {
 protected:
  static void SetUpTestSuite() {
    CaptureKindsTest::SetUpTestSuite();
    // The frames stay in memory after the temporary directory is gone, so a repeated setup does
    // not run ffmpeg again.
    if (HasFatalFailure() || !g_dvFrames.empty()) return;
    // Two seconds of NTSC DV with 48 kHz stereo sound, looped by the camera.
    std::string dv = dir_->file("camera.dv");
    fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=720x480:rate=30000/1001 -f lavfi -i "
                "sine=frequency=1000:sample_rate=48000 -t 2 -ac 2 -target ntsc-dv '" + dv + "'");
    std::ifstream in(dv, std::ios::binary);
    g_dvFrames.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Two seconds hold about 60 frames. At least 30 are asked for, 3600000 bytes, which shows that
    // ffmpeg wrote a usable stream.
    ASSERT_GE(g_dvFrames.size(), size_t(kNtscFrameBytes) * 30);
  }

  // Records for the time and hands back ffprobe's view of the file.
  std::map<std::string, std::string> Record(const std::string& name, double seconds) {
    // The checks here are EXPECT and not ASSERT, because the function returns a value. After a
    // failure it goes on and returns what the probe can find.
    std::string out = dir_->file(name);
    EXPECT_EQ(S_OK, capture_->put_TargetFormat(zrmmConvert_TargetFormat_Avi));
    EXPECT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(out).c_str())));
    EXPECT_EQ(S_OK, capture_->put_UseTimeLimit(VARIANT_TRUE));
    EXPECT_EQ(S_OK, capture_->put_TimeLimit(seconds));
    // Reset before the start, so the count covers this recording alone.
    g_dvDropped = 0;
    EXPECT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_VideoAndAudio));
    // The time limit set above ends the recording, not this loop. The 10 extra seconds are for
    // building the graph and closing the file.
    EXPECT_TRUE(PumpFor(seconds + 10, [this] {
      LONG state = 0;
      capture_->get_State(&state);
      return state == zrmmCapture_State_Stopped || state == zrmmCapture_State_NotReady;
    }));
    // With -count_frames the frames are decoded and counted instead of being taken from the
    // header. The tests read the result by keys such as "video.codec_name"; a missing key reads as
    // an empty string, or as 0 frames.
    return fftest::Probe(out,
                         "format=format_name,nb_streams:stream=codec_type,codec_name,width,height,nb_read_frames,"
                         "sample_rate,duration",
                         "-count_frames");
  }
};

TEST_F(CaptureDvTest, DvStreamsAreSplitAndTheInterleavedStreamKeptForDirectRecording) {
  SelectVideoDevice(u"ZR Test DV Camera");
  ASSERT_EQ(S_OK, capture_->put_TargetFormat(zrmmConvert_TargetFormat_Avi));
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(dir_->file("graph.avi")).c_str())));
  ASSERT_EQ(S_OK, capture_->ReadyCapture(zrmmCapture_Mode_VideoAndAudio | zrmmCapture_Mode_InhibitRun));
  std::set<std::string> connections, pins;
  ReadGraph(&connections, &pins);
  auto has = [&](const std::string& want) {
    for (const std::string& c : connections)
      if (c.find(want) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("DV camera:DV A/V Out -> Infinite Pin Tee:")) << Dump(connections);
  EXPECT_TRUE(has("-> DV Splitter:Input")) << Dump(connections);
  EXPECT_TRUE(has("DV Splitter:DVVidOut0 -> ")) << Dump(connections);
  EXPECT_TRUE(has("DV Splitter:AudOut00 -> ")) << Dump(connections);
  // Direct recording: the gate after the tee feeds the multiplexer, the split streams do not.
  EXPECT_TRUE(has("ZRMM Gate Filter:") && has("-> AVI Mux:")) << Dump(connections);
  int intoMux = 0;
  // One input of the multiplexer in use means that the interleaved stream alone is recorded. Its
  // frames already hold the sound, so a second connection would store it twice.
  for (const std::string& c : connections) intoMux += c.find("-> AVI Mux:") != std::string::npos;
  EXPECT_EQ(1, intoMux) << Dump(connections);
  EXPECT_EQ(S_OK, capture_->StopCapture());
}

TEST_F(CaptureDvTest, DirectRecordingIsTheCamerasDvWithItsSound) {
  SelectVideoDevice(u"ZR Test DV Camera");
  auto p = Record("direct.avi", 1.0);
  EXPECT_EQ("avi", p["format.format_name"]);
  EXPECT_EQ("dvvideo", p["video.codec_name"]);
  EXPECT_EQ("720x480", p["video.width"] + "x" + p["video.height"]);
  // This sound comes out of the DV frames themselves, as the header check below finds no separate
  // audio stream.
  EXPECT_EQ("pcm_s16le", p["audio.codec_name"]);
  EXPECT_EQ("48000", p["audio.sample_rate"]);
  // A second of frames: in the file, or lost by the camera while the machine was too busy.
  double frames = std::atof(p["video.nb_read_frames"].c_str());
  // One second is about 30 frames, with a margin of 4 either way. Frames the camera lost count
  // towards the lower limit: 24 in the file and 5 lost make 29, which passes.
  EXPECT_LE(frames, 34);
  EXPECT_GE(frames + g_dvDropped, 26) << g_dvDropped << " dropped";
  // One interleaved DV stream, as the camera gave it.
  std::string bytes = zrtest::ReadFileBytes(dir_->file("direct.avi"));
  // Keeps the headers in front of the frame data. The stream types searched for below could occur
  // by chance among the bytes of the frames.
  bytes = bytes.substr(0, bytes.find("movi"));
  EXPECT_NE(std::string::npos, bytes.find("iavs"));
  EXPECT_EQ(std::string::npos, bytes.find("auds"));
}

TEST_F(CaptureDvTest, WithACompressorTheSplitStreamsAreRecorded) {
  SelectVideoDevice(u"ZR Test DV Camera");
  CComPtr<IzrmmCompressors> list;
  ASSERT_EQ(S_OK, capture_->get_VideoCompressors(&list));
  LONG index = -1;
  // The display name of a software device: the category's class id and the instance name. Find
  // turns it into an index of the list, and the -1 set before shows when nothing was found.
  ASSERT_EQ(S_OK, list->Find(CComBSTR(u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\DV Video Encoder"), &index));
  ASSERT_GE(index, 0);
  ASSERT_EQ(S_OK, list->put_Selection(index));
  auto p = Record("split.avi", 1.0);
  EXPECT_EQ("avi", p["format.format_name"]);
  EXPECT_EQ("dvvideo", p["video.codec_name"]);
  EXPECT_EQ("pcm_s16le", p["audio.codec_name"]);
  EXPECT_EQ("48000", p["audio.sample_rate"]);
  // Decoded and encoded again in real time: on a busy machine fewer frames get through the second.
  double frames = std::atof(p["video.nb_read_frames"].c_str());
  // The camera's losses are not added here, because frames can also be lost while they are decoded
  // and encoded. So one frame is enough, and only the upper limit is the same as for direct
  // recording.
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 34);
  // A video and an audio stream of their own, no interleaved one.
  std::string bytes = zrtest::ReadFileBytes(dir_->file("split.avi"));
  bytes = bytes.substr(0, bytes.find("movi"));
  EXPECT_NE(std::string::npos, bytes.find("vids"));
  EXPECT_NE(std::string::npos, bytes.find("auds"));
  EXPECT_EQ(std::string::npos, bytes.find("iavs"));
}

}  // namespace
