// The virtual capture devices: colour bars from a video "camera", a sine tone from a
// "microphone". Each pin is a source stream that answers its pin category through
// IKsPropertySet, as the capture graph builder asks, and its formats through IAMStreamConfig.
#include <dshow.h>
#include <ks.h>
#include <streams.h>
#include <streams/source.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_virtualcapture.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <vector>

#include "dshow_server.h"
#include "live_source.h"

namespace zrff {
namespace {

// One set of fields serves both kinds of device. For video, width and height are the picture in
// pixels and frameTime is the length of one frame. For audio, width is the sample rate, height the
// number of channels and frameTime the length of one buffer. Times are in 100 ns units, so UNITS /
// 10 is a tenth of a second. A frameLimit of 0 means no end.
struct Settings {
  GUID subtype;
  LONG width, height;
  LONGLONG frameTime;
  LONG frameLimit = 0;
};

// Bars: white, yellow, cyan, green, magenta, red, blue, black (B, G, R).
const BYTE kBars[8][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                          {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};

// Needs 0 <= x < width, which keeps the index within the eight bars. At width 160 each bar is 20
// pixels wide: x = 19 gives 152 / 160 = bar 0, x = 20 gives bar 1 and x = 159 gives bar 7.
void BarColour(LONG x, LONG width, BYTE bgr[3]) { std::memcpy(bgr, kBars[x * 8 / width], 3); }

// BT.601 limited range.
void ToYuv(const BYTE bgr[3], int* y, int* u, int* v) {
  // The input is in B, G, R order, as in kBars. The white bar (191 three times) gives Y = 16 +
  // 42148 / 256 = 180, and U = V = 128, because the chroma weights add up to zero for greys.
  int b = bgr[0], g = bgr[1], r = bgr[2];
  *y = 16 + (66 * r + 129 * g + 25 * b + 128) / 256;
  *u = 128 + (-38 * r - 74 * g + 112 * b + 128) / 256;
  *v = 128 + (112 * r - 94 * g - 18 * b + 128) / 256;
}

// bitCount is the average number of bits per pixel over all planes. The drawing code uses it to
// tell planar layouts (12 and 9) from packed ones, and compression to tell packed YUV from RGB.
struct VideoLayout {
  GUID subtype;
  WORD bitCount;
  DWORD compression;
};

// The position in this table is the capability index of GetStreamCaps, and its length is the count
// reported for video, so a new row is offered at once. DrawBars must know its byte order too: a
// packed YUV subtype it doesn't name is written as UYVY.
const VideoLayout kLayouts[] = {
    {MEDIASUBTYPE_RGB24, 24, BI_RGB},
    {MEDIASUBTYPE_RGB32, 32, BI_RGB},
    {MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB555, 16, BI_RGB},
    {MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2')},
    {MEDIASUBTYPE_UYVY, 16, MAKEFOURCC('U', 'Y', 'V', 'Y')},
    {MEDIASUBTYPE_YVYU, 16, MAKEFOURCC('Y', 'V', 'Y', 'U')},
    {MEDIASUBTYPE_I420, 12, MAKEFOURCC('I', '4', '2', '0')},
    {MEDIASUBTYPE_IYUV, 12, MAKEFOURCC('I', 'Y', 'U', 'V')},
    {MEDIASUBTYPE_YV12, 12, MAKEFOURCC('Y', 'V', '1', '2')},
    {MEDIASUBTYPE_YVU9, 9, MAKEFOURCC('Y', 'V', 'U', '9')},
};

const VideoLayout* FindLayout(const GUID& subtype) {
  for (const VideoLayout& l : kLayouts)
    if (IsEqualGUID(l.subtype, subtype)) return &l;
  // SetFormat refuses a video subtype that ends here. That is why Bytes, MakeMediaType and
  // FillBuffer can use the result without a null check.
  return nullptr;
}

// Rounds the row up to whole bytes and then to a multiple of four, as DIB rows need. Five pixels
// at 24 bits are 15 bytes, and (15 + 3) & ~3 makes 16.
LONG Stride(WORD bits, LONG width) { return ((bits * width + 7) / 8 + 3) & ~3; }

LONG ImageBytes(const VideoLayout& l, LONG w, LONG h) {
  // Planar frames have no row padding: a full Y plane plus two chroma planes of a quarter of its
  // size. 160 x 120 takes 19200 + 2 * 4800 = 28800 bytes.
  if (l.bitCount == 12) return w * h * 3 / 2;
  // Here each chroma plane has one sample for 4 x 4 pixels. 160 x 120 takes 19200 + 2 * 40 * 30 =
  // 21600 bytes.
  if (l.bitCount == 9) return w * h + 2 * (w / 4) * (h / 4);
  return Stride(l.bitCount, w) * h;
}

// The bars in the layout.
void DrawBars(const VideoLayout& l, LONG w, LONG h, BYTE* out) {
  const GUID& st = l.subtype;
  if (l.bitCount == 12 || l.bitCount == 9) {
    // The side of the pixel block that shares one chroma sample. Width and height must be
    // multiples of it, or the plane offsets below would not agree with ImageBytes; SetFormat sees
    // to that.
    int sub = l.bitCount == 12 ? 2 : 4;
    BYTE* yPlane = out;
    BYTE* first = out + w * h;
    BYTE* second = first + (w / sub) * (h / sub);
    // I420 and IYUV store U before V, while YV12 and YVU9 store V first. Only the order of the two
    // planes differs.
    bool vFirst = IsEqualGUID(st, MEDIASUBTYPE_YV12) || IsEqualGUID(st, MEDIASUBTYPE_YVU9);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        BYTE c[3];
        int Y, U, V;
        BarColour(x, w, c);
        ToYuv(c, &Y, &U, &V);
        yPlane[y * w + x] = BYTE(Y);
        // The top left pixel of each block supplies the chroma for the whole block; nothing is
        // averaged. With w = 160 and sub = 2, the pixel x = 4, y = 2 goes to i = 1 * 80 + 2 = 82.
        if (y % sub == 0 && x % sub == 0) {
          LONG i = (y / sub) * (w / sub) + x / sub;
          (vFirst ? first : second)[i] = BYTE(V);
          (vFirst ? second : first)[i] = BYTE(U);
        }
      }
    return;
  }
  LONG stride = Stride(l.bitCount, w);
  // A packed layout with any other compression carries a FOURCC, and in the table those are the
  // YUV ones.
  bool yuv = l.compression != BI_RGB && l.compression != BI_BITFIELDS;
  for (LONG y = 0; y < h; ++y) {
    BYTE* row = out + y * stride;  // the bars are the same on every row: order does not matter
    for (LONG x = 0; x < w; ++x) {
      BYTE c[3];
      BarColour(x, w, c);
      if (yuv) {
        int Y, U, V;
        ToYuv(c, &Y, &U, &V);
        // Two pixels share four bytes: each has its own Y, and both write the same U and V, so the
        // chroma of the odd pixel stays. At width 20 the first bar ends inside the pair x = 2, 3,
        // and that pair gets the chroma of the second bar.
        BYTE* pair = row + (x / 2) * 4;
        if (IsEqualGUID(st, MEDIASUBTYPE_YUY2)) {
          pair[(x & 1) ? 2 : 0] = BYTE(Y), pair[1] = BYTE(U), pair[3] = BYTE(V);
        } else if (IsEqualGUID(st, MEDIASUBTYPE_YVYU)) {
          pair[(x & 1) ? 2 : 0] = BYTE(Y), pair[1] = BYTE(V), pair[3] = BYTE(U);
        } else {  // UYVY
          pair[(x & 1) ? 3 : 1] = BYTE(Y), pair[0] = BYTE(U), pair[2] = BYTE(V);
        }
      } else if (l.bitCount == 24) {
        std::memcpy(row + 3 * x, c, 3);
      } else if (l.bitCount == 32) {
        std::memcpy(row + 4 * x, c, 3);
        // The fourth byte of RGB32 is not colour; it is set so that the whole frame has defined
        // contents.
        row[4 * x + 3] = 0;
      } else {
        // Cuts each colour to its top bits, with red highest. White (191) in RGB565 is 23 << 11 |
        // 47 << 5 | 23 = 0xBDF7. RGB555 keeps five bits of green as well and leaves the top bit
        // zero.
        WORD v = IsEqualGUID(st, MEDIASUBTYPE_RGB565) ? WORD((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3)
                                                      : WORD((c[2] >> 3) << 10 | (c[1] >> 3) << 5 | c[0] >> 3);
        // Low byte first, so 0xBDF7 is stored as F7 BD whatever the byte order of the host.
        row[2 * x] = BYTE(v), row[2 * x + 1] = BYTE(v >> 8);
      }
    }
  }
}

class VirtualDevice;

// The media type of the settings.
HRESULT MakeMediaType(const Settings& s, bool audio, CMediaType* pmt);

// An output pin of a VirtualDevice. It holds no format of its own: format calls and samples go
// through the device's settings, so SetFormat on one pin also changes what the other pin of the
// device offers.
class DeviceStream final : public LiveStream, public IKsPropertySet, public IAMStreamConfig {
 public:
  DeviceStream(HRESULT* phr, VirtualDevice* device, LPCWSTR name, const GUID& category, bool audio);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return LiveStream::NonDelegatingQueryInterface(riid, ppv);
  }
  // IAMStreamConfig: the device's settings as a media type. Video offers every layout at
  // 640 x 480, any size from 16 x 16 to 4096 x 4096 on a grid of 4 x 2; audio 16-bit PCM at
  // 11025 to 44100 Hz in steps of 11025, mono or stereo.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
  STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;
  // The one property known here, the pin category, is fixed at construction and can only be read.
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* got) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // A null or short buffer is refused before anything is copied. The instance data isn't looked
    // at, and got may be null.
    if (!data || cb < sizeof(GUID)) return E_UNEXPECTED;
    std::memcpy(data, &category_, sizeof(GUID));
    if (got) *got = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // Reports read access only, in line with Set above.
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

 protected:
  using CSourceStream::GetMediaType;
  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override {
    // Each start of streaming counts from zero again, so sample times, the phase of the tone and
    // the frame limit all begin anew.
    next_ = 0;
    return S_OK;
  }

 private:
  // The bytes of one sample in these settings.
  LONG Bytes(const Settings& s) const;
  // A plain pointer without a reference: the device is the filter this pin belongs to, and a
  // counted reference back to it would form a cycle.
  VirtualDevice* device_;
  GUID category_;
  bool audio_;
  // The number of the next sample. Its start time and the position of the tone are worked out from
  // it rather than added up.
  LONG next_ = 0;
  // The finished picture, kept between samples with the subtype and width it was drawn for (drawn_
  // and drawnWidth_). Used for video only.
  std::vector<BYTE> frame_;
  GUID drawn_ = GUID_NULL;
  LONG drawnWidth_ = 0;
};

// The filter behind both devices. It owns the settings its pins read, and audio_, fixed at
// construction, decides how they are understood. Changes of format come in here, either directly
// or from a pin's SetFormat.
class VirtualDevice final : public LiveSource, public IZrVirtualCapture {
 public:
  static CUnknown* CALLBACK CreateVideo(LPUNKNOWN outer, HRESULT* phr) { return Create(outer, phr, false); }
  static CUnknown* CALLBACK CreateAudio(LPUNKNOWN outer, HRESULT* phr) { return Create(outer, phr, true); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZrVirtualCapture)) return GetInterface(static_cast<IZrVirtualCapture*>(this), ppv);
    return LiveSource::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetFormat(REFGUID subtype, LONG width, LONG height, LONGLONG frameTime) override {
    CAutoLock lock(&m_cStateLock);
    // MakeMediaType divides by the frame time, so zero must never get into the settings.
    if (frameTime <= 0) return E_INVALIDARG;
    if (audio_) {
      // For audio, width is checked as the sample rate and height as the channel count. These
      // limits are wider than the range GetStreamCaps announces.
      if (!IsEqualGUID(subtype, MEDIASUBTYPE_PCM) || width < 8000 || width > 192000 || height < 1 || height > 8)
        return E_INVALIDARG;
    } else if (!FindLayout(subtype) || width < 16 || width > 4096 || width % 4 || height < 16 || height > 4096 ||
               (IsEqualGUID(subtype, MEDIASUBTYPE_YVU9) && height % 4) || height % 2) {
      return E_INVALIDARG;
    }
    // The pins share the settings, so a connection on either one blocks the change. The connected
    // side has agreed to a media type and a buffer size that the new settings might not fit.
    // frameLimit is left as it was.
    for (int i = 0; i < GetPinCount(); ++i)
      if (GetPin(i)->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    CAutoLock settingsLock(&settingsLock_);
    settings.subtype = subtype;
    settings.width = width;
    settings.height = height;
    settings.frameTime = frameTime;
    return S_OK;
  }
  // Takes the settings lock alone and works while connected or streaming; the next FillBuffer sees
  // the new value. Each pin counts its own samples against the limit, and 0 removes it.
  STDMETHODIMP SetFrameLimit(LONG frames) override {
    if (frames < 0) return E_INVALIDARG;
    CAutoLock lock(&settingsLock_);
    settings.frameLimit = frames;
    return S_OK;
  }

  // The settings as they are now. They have a lock of their own, taken after the state lock and
  // never before it: a stop holds the state lock while it waits for the streaming threads, which
  // read the settings for every sample.
  Settings Current() {
    CAutoLock lock(&settingsLock_);
    return settings;
  }

  // Read it through Current(), which copies it under settingsLock_. Writes after construction hold
  // the same lock.
  Settings settings;

 private:
  VirtualDevice(LPUNKNOWN outer, HRESULT* phr, bool audio)
      : LiveSource(NAME("Virtual capture device"), outer,
                   audio ? CLSID_ZrVirtualAudioCapture : CLSID_ZrVirtualVideoCapture, phr),
        audio_(audio) {
    // Audio starts as 44100 Hz stereo in buffers of a tenth of a second, video as 160 x 120 RGB24
    // at about 30 frames a second. Both would pass SetFormat's checks, which the later code relies
    // on.
    settings = audio ? Settings{MEDIASUBTYPE_PCM, 44100, 2, UNITS / 10} : Settings{MEDIASUBTYPE_RGB24, 160, 120, 333333};
  }
  static CUnknown* Create(LPUNKNOWN outer, HRESULT* phr, bool audio) {
    VirtualDevice* d = new (std::nothrow) VirtualDevice(outer, phr, audio);
    if (!d) {
      if (phr) *phr = E_OUTOFMEMORY;
      return nullptr;
    }
    // The pins add themselves to the filter.
    new (std::nothrow) DeviceStream(phr, d, u"Capture", PIN_CATEGORY_CAPTURE, audio);
    if (!audio) new (std::nothrow) DeviceStream(phr, d, u"Preview", PIN_CATEGORY_PREVIEW, audio);
    // The pointers from new are not kept, so a pin that could not be allocated shows only in the
    // pin count. An error already in *phr is left alone. The device is returned even then, and the
    // caller has to look at *phr.
    if (d->GetPinCount() != (audio ? 1 : 2) && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
    return d;
  }
  bool audio_;
  CCritSec settingsLock_;
};

DeviceStream::DeviceStream(HRESULT* phr, VirtualDevice* device, LPCWSTR name, const GUID& category, bool audio)
    : LiveStream(NAME("Virtual capture pin"), phr, device, name), device_(device), category_(category), audio_(audio) {}

STDMETHODIMP DeviceStream::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  if (audio_) {
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) ||
        !pmt->pbFormat || pmt->cbFormat < sizeof(WAVEFORMATEX))
      return VFW_E_INVALIDMEDIATYPE;
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    if (w->wBitsPerSample != 16) return VFW_E_INVALIDMEDIATYPE;
    // WAVEFORMATEX has no buffer length, so the present one is carried over.
    LONGLONG frameTime = device_->Current().frameTime;
    return device_->SetFormat(pmt->subtype, LONG(w->nSamplesPerSec), w->nChannels, frameTime);
  }
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) ||
      !pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER))
    return VFW_E_INVALIDMEDIATYPE;
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  LONGLONG frameTime = v->AvgTimePerFrame;
  // A type without a frame time keeps the present one instead of being refused.
  if (frameTime <= 0) frameTime = device_->Current().frameTime;
  // A negative height marks a top-down picture. Only the size is kept, so the type given out
  // afterwards has a positive height.
  LONG height = v->bmiHeader.biHeight < 0 ? -v->bmiHeader.biHeight : v->bmiHeader.biHeight;
  return device_->SetFormat(pmt->subtype, v->bmiHeader.biWidth, height, frameTime);
}

// On success the caller owns the media type and frees it with DeleteMediaType.
STDMETHODIMP DeviceStream::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CMediaType type;
  HRESULT hr = GetMediaType(&type);
  if (FAILED(hr)) return hr;
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// The size tells the caller how large a buffer GetStreamCaps fills: the audio and video structures
// differ. Video has one capability for each row of kLayouts.
STDMETHODIMP DeviceStream::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (!piCount || !piSize) return E_POINTER;
  *piCount = audio_ ? 1 : int(std::size(kLayouts));
  *piSize = audio_ ? int(sizeof(AUDIO_STREAM_CONFIG_CAPS)) : int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

STDMETHODIMP DeviceStream::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  if (!ppmt || !pSCC) return E_POINTER;
  *ppmt = nullptr;
  // An index out of range, negative ones included, gives S_FALSE with a null type. S_FALSE passes
  // SUCCEEDED, so a caller looping over the capabilities must compare with S_OK.
  if (iIndex < 0 || iIndex >= (audio_ ? 1 : int(std::size(kLayouts)))) return S_FALSE;
  Settings s = device_->Current();
  CMediaType type;
  if (audio_) {
    AUDIO_STREAM_CONFIG_CAPS caps{};
    caps.guid = MEDIATYPE_Audio;
    caps.MinimumChannels = 1;
    caps.MaximumChannels = 2;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = 16;
    caps.BitsPerSampleGranularity = 8;
    caps.MinimumSampleFrequency = 11025;
    caps.MaximumSampleFrequency = 44100;
    caps.SampleFrequencyGranularity = 11025;
    std::memcpy(pSCC, &caps, sizeof caps);
    // Audio has a single capability, and the type given with it is the one now set, not a fixed
    // example.
    HRESULT hr = GetMediaType(&type);
    if (FAILED(hr)) return hr;
  } else {
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = FORMAT_VideoInfo;
    caps.InputSize = {640, 480};
    caps.MinCroppingSize = caps.MinOutputSize = {16, 16};
    caps.MaxCroppingSize = caps.MaxOutputSize = {4096, 4096};
    caps.CropGranularityX = caps.OutputGranularityX = 4;
    caps.CropGranularityY = caps.OutputGranularityY = 2;
    // From a sixtieth of a second to one second. SetFormat itself asks only for a frame time above
    // zero.
    caps.MinFrameInterval = UNITS / 60;
    caps.MaxFrameInterval = UNITS;
    std::memcpy(pSCC, &caps, sizeof caps);
    // 640 and 480 both divide by four, so the size suits every layout in the table, YVU9 included.
    // The frame time is the device's present one.
    HRESULT hr = MakeMediaType(Settings{kLayouts[iIndex].subtype, 640, 480, s.frameTime, 0}, false, &type);
    if (FAILED(hr)) return hr;
  }
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

LONG DeviceStream::Bytes(const Settings& s) const {
  // Whole sample frames in one buffer, times channels, times two bytes. The default gives 44100 *
  // 1000000 / 10000000 = 4410 frames, and 4410 * 2 * 2 = 17640 bytes. The product is formed in 64
  // bits because it doesn't fit in 32.
  if (audio_) return LONG(LONGLONG(s.width) * s.frameTime / UNITS) * s.height * 2;
  return ImageBytes(*FindLayout(s.subtype), s.width, s.height);
}

// The pin offers just one type, the present settings, so a receiver that wants another needs
// SetFormat before connecting.
HRESULT DeviceStream::GetMediaType(CMediaType* pmt) {
  return MakeMediaType(device_->Current(), audio_, pmt);
}

// Fills the format block and the outer fields from the settings. A video subtype must be in
// kLayouts and frameTime must be above zero, as the device's SetFormat ensures.
HRESULT MakeMediaType(const Settings& s, bool audio, CMediaType* pmt) {
  if (audio) {
    auto* w = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!w) return E_OUTOFMEMORY;
    // Clears cbSize as well, which is not set below: plain PCM has no extra bytes after the
    // structure.
    std::memset(w, 0, sizeof *w);
    w->wFormatTag = WAVE_FORMAT_PCM;
    w->nChannels = WORD(s.height);
    w->nSamplesPerSec = DWORD(s.width);
    w->wBitsPerSample = 16;
    // One sample for each channel at two bytes, so stereo gives 4, and 44100 Hz gives 176400 bytes
    // a second.
    w->nBlockAlign = WORD(2 * s.height);
    w->nAvgBytesPerSec = w->nSamplesPerSec * w->nBlockAlign;
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetSampleSize(w->nBlockAlign);
    return S_OK;
  }
  const VideoLayout& l = *FindLayout(s.subtype);
  bool masks = l.compression == BI_BITFIELDS;
  // BI_BITFIELDS needs three DWORD colour masks straight after the header, so the block grows by
  // 12 bytes for RGB565.
  size_t size = sizeof(VIDEOINFOHEADER) + (masks ? 12 : 0);
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(ULONG(size)));
  if (!v) return E_OUTOFMEMORY;
  std::memset(v, 0, size);
  LONG bytes = ImageBytes(l, s.width, s.height);
  v->AvgTimePerFrame = s.frameTime;
  // Bits of one frame times frames per second. The default is 57600 * 8 * 10000000 / 333333 =
  // 13824013; the product needs 64 bits before the division.
  v->dwBitRate = DWORD(LONGLONG(bytes) * 8 * UNITS / s.frameTime);
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = s.width;
  v->bmiHeader.biHeight = s.height;
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = l.bitCount;
  v->bmiHeader.biCompression = l.compression;
  v->bmiHeader.biSizeImage = DWORD(bytes);
  if (masks) {
    // Red, green and blue, matching the shifts DrawBars uses for RGB565.
    DWORD m[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(reinterpret_cast<BYTE*>(v) + sizeof(VIDEOINFOHEADER), m, sizeof m);
  }
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&s.subtype);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(ULONG(bytes));
  return S_OK;
}

HRESULT DeviceStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want = *request, actual;
  const LONG bytes = Bytes(device_->Current());
  // Only raises what the other side asked for, never lowers it: at least four buffers, each large
  // enough for one whole sample.
  if (want.cBuffers < 4) want.cBuffers = 4;
  if (want.cbBuffer < bytes) want.cbBuffer = bytes;
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked, so the size it really gives is
  // checked.
  return actual.cbBuffer >= bytes ? S_OK : E_FAIL;
}

HRESULT DeviceStream::FillBuffer(IMediaSample* sample) {
  // One copy serves the whole sample, so its size, contents and times agree with each other.
  Settings s = device_->Current();
  // S_FALSE makes the base class's streaming loop send end of stream and stop filling. With a
  // limit of 3, samples 0, 1 and 2 go out and the fourth call ends the stream.
  if (s.frameLimit && next_ >= s.frameLimit) return S_FALSE;
  // Uses the same product as the start time set below, so pacing and time stamps cannot drift
  // apart.
  WaitForSampleTime(next_ * s.frameTime);
  BYTE* p = nullptr;
  HRESULT hr = sample->GetPointer(&p);
  if (FAILED(hr)) return hr;
  LONG bytes = Bytes(s);
  if (sample->GetSize() < bytes) return E_FAIL;
  if (audio_) {
    LONG frames = bytes / (2 * s.height);
    // Continues the tone from where the last buffer ended: with 4410 frames a buffer, sample 1
    // starts at frame 4410, or t = 0.1 s. Starting at zero each time could make a jump at the
    // joins.
    LONGLONG first = LONGLONG(next_) * frames;
    for (LONG i = 0; i < frames; ++i) {
      double t = double(first + i) / s.width;
      // A 1000 Hz sine at about half of full scale, which leaves room below the 16-bit limit.
      // Every channel gets the same value.
      auto v = SHORT(std::lround(16383.0 * std::sin(2 * 3.14159265358979323846 * 1000.0 * t)));
      for (LONG c = 0; c < s.height; ++c) {
        p[(i * s.height + c) * 2] = BYTE(v);
        p[(i * s.height + c) * 2 + 1] = BYTE(USHORT(v) >> 8);
      }
    }
  } else {
    // The bars don't move, so they are drawn once and copied for each frame. Size alone is not
    // enough to spot a change, as YUY2 and RGB565 frames are equally large. With subtype and width
    // equal, a different height shows in the byte count.
    if (LONG(frame_.size()) != bytes || !IsEqualGUID(drawn_, s.subtype) || drawnWidth_ != s.width) {
      drawn_ = s.subtype;
      drawnWidth_ = s.width;
      frame_.assign(size_t(bytes), 0);
      DrawBars(*FindLayout(s.subtype), s.width, s.height, frame_.data());
    }
    std::memcpy(p, frame_.data(), size_t(bytes));
  }
  // The buffer may be larger than the sample, so the receiver must be told how much of it is
  // filled.
  sample->SetActualDataLength(bytes);
  // Each sample stops where the next one starts: at 333333 units a frame, sample 1 runs from
  // 333333 to 666666.
  REFERENCE_TIME start = next_ * s.frameTime, stop = start + s.frameTime;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  // Reached only when the sample was filled; the error returns above leave the count alone.
  ++next_;
  return S_OK;
}

// Describes the two pins that Create adds for video. The tables are static so that they outlive
// the call, and GUID_NULL as the subtype stands for any video subtype.
zrdshow::SystemFilterPins VideoDevicePins() {
  static const REGPINTYPES kVideo = {&MEDIATYPE_Video, &GUID_NULL};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, &kVideo, 0, nullptr, &PIN_CATEGORY_CAPTURE},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kVideo, 0, nullptr, &PIN_CATEGORY_PREVIEW}};
  return {kPins, 2};
}

// Audio has the capture pin alone and names PCM, the one subtype SetFormat takes for it.
zrdshow::SystemFilterPins AudioDevicePins() {
  static const REGPINTYPES kAudio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, &kAudio, 0, nullptr, &PIN_CATEGORY_CAPTURE}};
  return {kPins, 1};
}

// Listed among the capture sources; never picked by intelligent connect.
const zrdshow::SystemClass g_videoDevice(CLSID_ZrVirtualVideoCapture, u"ZR Virtual Video Capture",
                                         zrdshow::CreateObject<VirtualDevice::CreateVideo>, MERIT_DO_NOT_USE,
                                         VideoDevicePins, &CLSID_VideoInputDeviceCategory);
// Created through CreateAudio, which sets audio_ for good: the two devices are one class under two
// class ids.
const zrdshow::SystemClass g_audioDevice(CLSID_ZrVirtualAudioCapture, u"ZR Virtual Audio Capture",
                                         zrdshow::CreateObject<VirtualDevice::CreateAudio>, MERIT_DO_NOT_USE,
                                         AudioDevicePins, &CLSID_AudioInputDeviceCategory);

}  // namespace
}  // namespace zrff
