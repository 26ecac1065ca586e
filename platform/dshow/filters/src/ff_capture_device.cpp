// The machine's own capture devices through libavdevice. The provider lists the V4L2 cameras and
// ALSA inputs as hardware devices of the capture categories; a device's filter opens it when its
// moniker binds (IPersistPropertyBag: DevicePath) and delivers what it reads: video turned into
// RGB24 pictures, audio as the 16-bit PCM the device gives.
#include "ff_capture_device.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>
#include <dshow.h>
#include <ks.h>
#include <streams/source.h>
#include <zr_virtualcapture.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dshow_internal.h"
#include "dshow_server.h"
#include "ff_mediatype.h"
#include "ff_packed_scale.h"
#include "registry_util.h"

namespace zrff {
namespace {

// Both names serve twice: av_find_input_format looks them up, and EnterCaptureDevices builds them
// into its key prefix. Entries written under an old name would no longer be found and removed
// after a change here.
constexpr char kVideoFormat[] = "video4linux2";
constexpr char kAudioFormat[] = "alsa";
constexpr char16_t kProvidersKey[] = u"Software\\ZR\\DirectShow\\DeviceProviders";
// The provider's hardware entries begin so in their category.
constexpr char16_t kEntryPrefix[] = u"##?#ZR-DEVICE#";

// libavdevice and the libraries under it (libavfilter and its many) load only when a device is
// first listed or opened: a process that converts files never maps them.
struct DeviceLibrary {
  // decltype takes the signatures from the libavdevice header without referring to the functions
  // themselves, so nothing here needs the library at link time.
  decltype(&avdevice_register_all) registerAll = nullptr;
  decltype(&avdevice_list_input_sources) listInputSources = nullptr;
  decltype(&avdevice_free_list_devices) freeListDevices = nullptr;
};

// The library with its devices registered, or null when it cannot be loaded.
const DeviceLibrary* RegisterDevices() {
  // The static runs the loader once per process and keeps its result. A failed load is kept too,
  // so it is not tried again before the process ends.
  static const DeviceLibrary* lib = []() -> const DeviceLibrary* {
    // The name carries the major version of the headers compiled against, because the structures
    // passed to these functions must have the same layout. After a successful load the handle
    // stays open: the registered formats and the pointers in the table live in that library.
    void* dl = dlopen("libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!dl) return nullptr;
    static DeviceLibrary l;
    l.registerAll = reinterpret_cast<decltype(l.registerAll)>(dlsym(dl, "avdevice_register_all"));
    l.listInputSources = reinterpret_cast<decltype(l.listInputSources)>(dlsym(dl, "avdevice_list_input_sources"));
    l.freeListDevices = reinterpret_cast<decltype(l.freeListDevices)>(dlsym(dl, "avdevice_free_list_devices"));
    if (!l.registerAll || !l.listInputSources || !l.freeListDevices) return nullptr;
    // Until this has run, av_find_input_format does not know the device formats, so Open and
    // ListCaptureDevices both call RegisterDevices first.
    l.registerAll();
    return &l;
  }();
  return lib;
}

// A device path as a registry key name: separators replaced.
std::u16string KeyText(const std::string& path) {
  // "/dev/video0" becomes "_dev_video0". '#' is replaced as well because it separates the parts of
  // an entry's name. The path itself is kept unchanged in the entry's DevicePath value.
  std::u16string out;
  // The cast through unsigned char keeps a byte above 0x7F from being sign-extended into a 0xFFxx
  // character.
  for (char c : path) out += (c == '\\' || c == '/' || c == '#') ? u'_' : char16_t(static_cast<unsigned char>(c));
  return out;
}

class DeviceFilter;

// The filter's single output pin. It keeps only the timing of the current run; the device, the
// decoder and the media type belong to the filter, and FillBuffer uses them on the streaming
// thread that CSourceStream runs.
class DevicePin final : public CSourceStream, public IKsPropertySet, public IAMStreamConfig {
 public:
  DevicePin(HRESULT* phr, DeviceFilter* filter);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
  }
  // IKsPropertySet: the capture category.
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  // Graph builders ask for this property to tell a capture pin from a preview pin. The category is
  // the only property answered, and the caller's buffer must hold a whole GUID.
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* got) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data || cb < sizeof(GUID)) return E_UNEXPECTED;
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    if (got) *got = sizeof(GUID);
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // Reading only, in line with Set, which refuses everything.
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }
  // IAMStreamConfig: the one format the device was opened in.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
  STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

  HRESULT Inactive() override;

 protected:
  using CSourceStream::GetMediaType;
  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  // Runs on the streaming thread before the first FillBuffer of a run, so each run counts its
  // times from zero again, whatever time stamps the device has reached.
  HRESULT OnThreadStartPlay() override {
    first_ = AV_NOPTS_VALUE;
    samples_ = 0;
    return S_OK;
  }

 private:
  // Held without a reference: the pin is part of the filter and a counted pointer back would keep
  // both alive for good.
  DeviceFilter* filter_;
  // Time stamp of the run's first packet in the stream's time base; FillBuffer subtracts it from
  // the later ones.
  int64_t first_ = AV_NOPTS_VALUE;
  uint64_t samples_ = 0;  // audio samples delivered since the stream started
};

// Owns the opened device and all that is needed to read it. Load or CreateCaptureDeviceFilter
// calls Open, which fills type_ and the sizes; only then can the pin offer a type and be
// connected. The pin reads these members directly.
class DeviceFilter final : public CSource, public IPersistPropertyBag {
 public:
  static CUnknown* CALLBACK CreateVideo(LPUNKNOWN outer, HRESULT* phr) { return Create(outer, phr, false); }
  static CUnknown* CALLBACK CreateAudio(LPUNKNOWN outer, HRESULT* phr) { return Create(outer, phr, true); }
  static DeviceFilter* Create(LPUNKNOWN outer, HRESULT* phr, bool audio) {
    auto* f = new (std::nothrow) DeviceFilter(outer, phr, audio);
    if (!f) {
      if (phr) *phr = E_OUTOFMEMORY;
      return nullptr;
    }
    new (std::nothrow) DevicePin(phr, f);  // adds itself
    // The pin's constructor has entered it in the filter, so its pointer is not kept. If the
    // allocation failed the count is still 0, and that is how the failure is noticed.
    if (f->GetPinCount() != 1 && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
    return f;
  }
  ~DeviceFilter() override {
    Close();
    if (stop_) CloseHandle(stop_);
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPersistPropertyBag) || IsEqualIID(riid, IID_IPersist))
      return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
  }
  // Both CSource and IPersistPropertyBag inherit GetClassID from IPersist, and this one override
  // serves both.
  STDMETHODIMP GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
  STDMETHODIMP InitNew() override { return S_OK; }
  // The bag names the device; only the provider's own kinds of input are opened.
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog*) override {
    if (!bag) return E_POINTER;
    VARIANT v;
    VariantInit(&v);
    // The type set before the call asks the bag for a string.
    v.vt = VT_BSTR;
    HRESULT hr = bag->Read(u"DevicePath", &v, nullptr);
    if (FAILED(hr)) return hr;
    // Copied before VariantClear frees the string; a null BSTR counts as an empty one.
    std::string path = Narrow(v.bstrVal ? std::u16string(v.bstrVal) : std::u16string());
    VariantClear(&v);
    return Open(audio_ ? kAudioFormat : kVideoFormat, path.c_str());
  }
  STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

  HRESULT Open(const char* format, const char* url);
  void Close();
  // Waits on the graph's clock until the running time reaches `time` less the slack of a device's
  // own buffering: a device without a clock of its own (ALSA's null plug-in, whatever it is
  // called) gives samples as fast as they are read, and its audio would run past the capture
  // time. Without a clock there is nothing to wait for. False when a stop cut the wait short.
  bool WaitForRunningTime(REFERENCE_TIME time);

  bool audio_;
  // The one type the pin offers: built by Open, emptied by Close.
  CMediaType type_;
  AVFormatContext* input_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  SwsContext* scale_ = nullptr;
  std::vector<uint8_t> scaleScratch_;  // rows too tight for swscale
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  // Index of the chosen stream in input_, or -1 when nothing is open.
  int stream_ = -1;
  LONG width_ = 0, height_ = 0, imageBytes_ = 0;
  // Atomic because the thread that stops the filter writes it while the streaming thread reads it,
  // both in Interrupt and after a wait.
  std::atomic<bool> abort_{false};
  // Manual reset keeps the event set until Inactive clears it, so a wait that begins just after
  // the stop signal ends at once too.
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set while a stop ends the waits
  CCritSec* StateLock() { return &m_cStateLock; }

 private:
  DeviceFilter(LPUNKNOWN outer, HRESULT* phr, bool audio)
      : CSource(NAME("Capture device"), outer, audio ? CLSID_ZrAudioCaptureDevice : CLSID_ZrVideoCaptureDevice, phr),
        audio_(audio) {}
  static std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
  }
  // FFmpeg calls this during blocking operations; a result other than 0 tells it to give up.
  static int Interrupt(void* self) { return static_cast<DeviceFilter*>(self)->abort_.load() ? 1 : 0; }
};

// Replaces whatever was open. The checks run from the device to the stream to the codec, and S_OK
// is returned only once type_ describes what FillBuffer will deliver.
HRESULT DeviceFilter::Open(const char* format, const char* url) {
  Close();
  if (!RegisterDevices()) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  const AVInputFormat* fmt = av_find_input_format(format);
  if (!fmt) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  // Allocated here rather than by avformat_open_input, so that the interrupt callback is in place
  // during the open as well as the later reads.
  input_ = avformat_alloc_context();
  if (!input_) return E_OUTOFMEMORY;
  input_->interrupt_callback.callback = Interrupt;
  input_->interrupt_callback.opaque = this;
  if (avformat_open_input(&input_, url, fmt, nullptr) < 0) {
    input_ = nullptr;  // freed by the failed open
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (avformat_find_stream_info(input_, nullptr) < 0) {
    Close();
    return VFW_E_INVALID_FILE_FORMAT;
  }
  // The two -1 values ask for no particular stream and no related one. FillBuffer drops the
  // packets of all other streams.
  stream_ = av_find_best_stream(input_, audio_ ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream_ < 0) {
    Close();
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  const AVStream* st = input_->streams[stream_];
  const AVCodecParameters* par = st->codecpar;
  packet_ = av_packet_alloc();
  if (!packet_) return E_OUTOFMEMORY;
  type_.InitMediaType();
  if (audio_) {
    // The device's own 16-bit samples go out as they come.
    if (par->codec_id != AV_CODEC_ID_PCM_S16LE || par->ch_layout.nb_channels < 1 || par->sample_rate < 1) {
      Close();
      return VFW_E_UNSUPPORTED_AUDIO;
    }
    auto* w = reinterpret_cast<WAVEFORMATEX*>(type_.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!w) return E_OUTOFMEMORY;
    std::memset(w, 0, sizeof *w);
    w->wFormatTag = WAVE_FORMAT_PCM;
    w->nChannels = WORD(par->ch_layout.nb_channels);
    w->nSamplesPerSec = DWORD(par->sample_rate);
    w->wBitsPerSample = 16;
    // Two bytes for each channel's sample: stereo gives 4, and at 48000 Hz the next line gives
    // 192000 bytes a second.
    w->nBlockAlign = WORD(2 * w->nChannels);
    w->nAvgBytesPerSec = w->nSamplesPerSec * w->nBlockAlign;
    type_.SetType(&MEDIATYPE_Audio);
    type_.SetSubtype(&MEDIASUBTYPE_PCM);
    type_.SetFormatType(&FORMAT_WaveFormatEx);
    type_.SetSampleSize(w->nBlockAlign);
    return S_OK;
  }
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  // The upper bound also keeps the image size within a LONG: 8192 x 8192 at 3 bytes is 201326592.
  if (!codec || par->width < 2 || par->height < 2 || par->width > 8192 || par->height > 8192) {
    Close();
    return VFW_E_UNSUPPORTED_VIDEO;
  }
  decoder_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  if (!decoder_ || !frame_ || avcodec_parameters_to_context(decoder_, par) < 0 ||
      avcodec_open2(decoder_, codec, nullptr) < 0) {
    Close();
    return VFW_E_UNSUPPORTED_VIDEO;
  }
  width_ = par->width;
  height_ = par->height;
  // DIB rows are padded to a multiple of 4 bytes: a width of 642 needs 1926 bytes and gets 1928.
  // FillBuffer must compute the same stride.
  LONG stride = (width_ * 3 + 3) & ~3;
  imageBytes_ = stride * height_;
  // A device may not report an average rate; the stream's base rate then stands in for it.
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(type_.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!v) return E_OUTOFMEMORY;
  std::memset(v, 0, sizeof *v);
  // Frame time in units of 100 ns: 30000/1001 frames a second gives 333666. With no known rate, 30
  // frames a second are assumed.
  v->AvgTimePerFrame = rate.num > 0 ? REFERENCE_TIME(10000000LL * rate.den / rate.num) : 333333;
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = width_;
  // A positive height declares a bottom-up picture, which is the order FillBuffer writes its rows
  // in.
  v->bmiHeader.biHeight = height_;
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = 24;
  v->bmiHeader.biCompression = BI_RGB;
  v->bmiHeader.biSizeImage = DWORD(imageBytes_);
  type_.SetType(&MEDIATYPE_Video);
  type_.SetSubtype(&MEDIASUBTYPE_RGB24);
  type_.SetFormatType(&FORMAT_VideoInfo);
  type_.SetTemporalCompression(FALSE);
  type_.SetSampleSize(ULONG(imageBytes_));
  return S_OK;
}

// May be called at any time and repeatedly, even on a half-finished Open: the free functions
// accept null and clear the pointers they are given. Only sws_freeContext takes its pointer by
// value, so scale_ is cleared by hand.
void DeviceFilter::Close() {
  sws_freeContext(scale_);
  scale_ = nullptr;
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
  if (input_) avformat_close_input(&input_);
  stream_ = -1;
  type_.InitMediaType();
}

DevicePin::DevicePin(HRESULT* phr, DeviceFilter* filter)
    : CSourceStream(NAME("Capture device pin"), phr, filter, u"Capture"), filter_(filter) {}

HRESULT DevicePin::GetMediaType(CMediaType* pmt) {
  // The same lock as the filter's state changes, so the type is copied as a whole.
  CAutoLock lock(filter_->StateLock());
  if (!filter_->input_) return VFW_E_NOT_CONNECTED;
  *pmt = filter_->type_;
  return S_OK;
}

// With the slack of 0.2 s, audio that starts at 1 s is held until the running time is 0.8 s. Audio
// due within the first 0.2 s passes without a wait once the clock is running.
bool DeviceFilter::WaitForRunningTime(REFERENCE_TIME time) {
  constexpr REFERENCE_TIME kSlack = 2000000;  // 0.2 s
  IReferenceClock* clock = nullptr;
  REFERENCE_TIME base = 0;
  {
    // Held only while the clock and start time are copied. Keeping it through the wait would block
    // the state change that is meant to end the wait.
    CAutoLock lock(m_pLock);
    // Paused, the running time stands still and the device's samples wait downstream.
    if (m_State != State_Running || !m_pClock) return true;
    clock = m_pClock;
    // The graph may replace its clock once the lock is released; this reference keeps the copied
    // one alive until the end.
    clock->AddRef();
    base = m_tStart;
  }
  REFERENCE_TIME now = 0;
  // base is the clock's time at which the running time was zero, so now - base is the running
  // time.
  if (SUCCEEDED(clock->GetTime(&now)) && now - base < time - kSlack) {
    HANDLE due = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD_PTR cookie = 0;
    // The clock signals the event at base plus the second argument, which is the moment the
    // condition above tests for.
    if (due && SUCCEEDED(clock->AdviseTime(base, time - kSlack, HEVENT(due), &cookie))) {
      HANDLE ends[2] = {due, stop_};
      WaitForMultipleObjects(2, ends, FALSE, INFINITE);
      // After a stop the request may still be pending, so it is cancelled before its event is
      // closed.
      clock->Unadvise(cookie);
    }
    if (due) CloseHandle(due);
  }
  clock->Release();
  return !abort_;
}

HRESULT DevicePin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  // Audio: a buffer holds a second, more than any packet a device gives at once.
  LONG bytes = filter_->audio_ ? LONG(reinterpret_cast<WAVEFORMATEX*>(filter_->type_.Format())->nAvgBytesPerSec)
                               : filter_->imageBytes_;
  ALLOCATOR_PROPERTIES want = *request, actual;
  // Raises what the downstream pin asked for where it is too little, and never lowers it.
  if (want.cBuffers < 4) want.cBuffers = 4;
  if (want.cbBuffer < bytes) want.cbBuffer = bytes;
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than was asked. FillBuffer needs a whole picture to fit, so a
  // smaller buffer fails the connection.
  return actual.cbBuffer >= bytes ? S_OK : E_FAIL;
}

// The order matters: both stop signals are given first, then the base class waits for the
// streaming thread to end, and only then are they cleared for the next run. Cleared earlier, the
// thread could miss them and keep waiting.
HRESULT DevicePin::Inactive() {
  // A device that stopped delivering must not hold the stop.
  filter_->abort_ = true;
  SetEvent(filter_->stop_);
  HRESULT hr = CSourceStream::Inactive();
  filter_->abort_ = false;
  ResetEvent(filter_->stop_);
  return hr;
}

// Loops until one packet has become one sample. S_FALSE ends the stream in an orderly way, and a
// failure code ends it as an error.
HRESULT DevicePin::FillBuffer(IMediaSample* sample) {
  DeviceFilter* f = filter_;
  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  if (FAILED(hr)) return hr;
  for (;;) {
    // Frees the previous packet's data, including that of packets skipped by a continue.
    av_packet_unref(f->packet_);
    int err = av_read_frame(f->input_, f->packet_);
    // A read that fails because of a stop is no error and ends the stream like a real end of
    // input.
    if (err < 0) return err == AVERROR_EOF || f->abort_ ? S_FALSE : E_FAIL;
    if (f->packet_->stream_index != f->stream_) continue;
    const AVStream* st = f->input_->streams[f->stream_];
    // Packets without a presentation time fall back on their decoding time.
    int64_t pts = f->packet_->pts != AV_NOPTS_VALUE ? f->packet_->pts : f->packet_->dts;
    if (first_ == AV_NOPTS_VALUE) first_ = pts;
    REFERENCE_TIME start = pts != AV_NOPTS_VALUE ? ToRefTime(pts - first_, st->time_base) : 0;
    REFERENCE_TIME stop = start + ToRefTime(f->packet_->duration, st->time_base);
    if (f->audio_) {
      LONG n = std::min<LONG>(f->packet_->size, sample->GetSize());
      std::memcpy(out, f->packet_->data, size_t(n));
      sample->SetActualDataLength(n);
      // Audio is timed by its samples: a device's packet times may run ahead of what it gave
      // (one without a clock gives its samples as fast as they are read).
      const auto* w = reinterpret_cast<const WAVEFORMATEX*>(f->type_.Format());
      if (w && w->nSamplesPerSec && w->nBlockAlign) {
        // At 48000 Hz, 480 samples after 96000 run from 20000000 to 20100000. Both times come from
        // the running total, so rounding does not build up and each sample starts where the last
        // one stopped.
        start = REFERENCE_TIME(samples_ * 10000000 / w->nSamplesPerSec);
        samples_ += uint64_t(n / w->nBlockAlign);
        stop = REFERENCE_TIME(samples_ * 10000000 / w->nSamplesPerSec);
      }
      // Audio never runs ahead of the capture's running time.
      if (!f->WaitForRunningTime(start)) return S_FALSE;
    } else {
      // A packet the decoder refuses costs one picture, not the stream.
      if (avcodec_send_packet(f->decoder_, f->packet_) < 0) continue;
      // Also taken when the decoder needs more input before it can give a picture.
      if (avcodec_receive_frame(f->decoder_, f->frame_) < 0) continue;
      AVFrame* fr = f->frame_;
      if (fr->width != f->width_ || fr->height != f->height_) continue;  // the pin's size is fixed
      // Returns the same context while size and pixel format stay the same, and otherwise frees it
      // and makes a new one, so the result has to be stored back. BGR24 is right for
      // MEDIASUBTYPE_RGB24, whose bytes lie blue first.
      f->scale_ = sws_getCachedContext(f->scale_, fr->width, fr->height, AVPixelFormat(fr->format), f->width_,
                                       f->height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!f->scale_ || sample->GetSize() < f->imageBytes_) return E_FAIL;
      // A DIB is stored bottom up: write from the last row with a negative stride.
      int stride = (f->width_ * 3 + 3) & ~3;
      zrff::ScaleToPacked(f->scale_, fr->data, fr->linesize, fr->height, out + size_t(stride) * size_t(f->height_ - 1),
                          -stride, f->width_, f->height_, 3, &f->scaleScratch_);
      sample->SetActualDataLength(f->imageBytes_);
      // A packet without a duration would give an empty time span; the nominal frame time fills
      // it.
      if (stop <= start) stop = start + reinterpret_cast<VIDEOINFOHEADER*>(f->type_.Format())->AvgTimePerFrame;
    }
    sample->SetTime(&start, &stop);
    // Every sample is a whole picture or plain PCM and depends on no earlier one.
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }
}

STDMETHODIMP DevicePin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(filter_->StateLock());
  // Nothing is switched on the device: the type it already delivers is confirmed, any other is
  // refused.
  return CMediaType(*pmt) == filter_->type_ ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

// The caller owns the returned type and frees it with DeleteMediaType.
STDMETHODIMP DevicePin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CMediaType type;
  HRESULT hr = GetMediaType(&type);
  if (FAILED(hr)) return hr;
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// The count is 0 until a device is open. The size tells the caller how large a buffer
// GetStreamCaps will fill.
STDMETHODIMP DevicePin::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (!piCount || !piSize) return E_POINTER;
  *piCount = filter_->input_ ? 1 : 0;
  *piSize = filter_->audio_ ? int(sizeof(AUDIO_STREAM_CONFIG_CAPS)) : int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

STDMETHODIMP DevicePin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  if (!ppmt || !pSCC) return E_POINTER;
  *ppmt = nullptr;
  // S_FALSE tells a caller stepping through the indexes that there are no more.
  if (iIndex != 0 || !filter_->input_) return S_FALSE;
  CMediaType type;
  HRESULT hr = GetMediaType(&type);
  if (FAILED(hr)) return hr;
  if (filter_->audio_) {
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    AUDIO_STREAM_CONFIG_CAPS caps{};
    caps.guid = MEDIATYPE_Audio;
    // Here and in the video branch, minimum and maximum are equal because the format cannot be
    // changed.
    caps.MinimumChannels = caps.MaximumChannels = w->nChannels;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = 16;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = w->nSamplesPerSec;
    std::memcpy(pSCC, &caps, sizeof caps);
  } else {
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = FORMAT_VideoInfo;
    caps.InputSize = caps.MinOutputSize = caps.MaxOutputSize = {filter_->width_, filter_->height_};
    caps.MinCroppingSize = caps.MaxCroppingSize = caps.InputSize;
    caps.MinFrameInterval = caps.MaxFrameInterval = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->AvgTimePerFrame;
    std::memcpy(pSCC, &caps, sizeof caps);
  }
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// ---- the provider ----

class DeviceProvider final : public CUnknown, public IZrDeviceProvider {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* p = new (std::nothrow) DeviceProvider(outer);
    if (!p && phr) *phr = E_OUTOFMEMORY;
    return p;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZrDeviceProvider)) return GetInterface(static_cast<IZrDeviceProvider*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // Lists the devices afresh on each call and rewrites their registry entries, so the category
  // follows what is plugged in. S_FALSE means the category is not one of these two and nothing was
  // touched.
  STDMETHODIMP Refresh(REFCLSID category) override {
    if (IsEqualGUID(category, CLSID_VideoInputDeviceCategory))
      return EnterCaptureDevices(category, CLSID_ZrVideoCaptureDevice, kVideoFormat, ListCaptureDevices(kVideoFormat));
    if (IsEqualGUID(category, CLSID_AudioInputDeviceCategory))
      return EnterCaptureDevices(category, CLSID_ZrAudioCaptureDevice, kAudioFormat, ListCaptureDevices(kAudioFormat));
    return S_FALSE;
  }

 private:
  explicit DeviceProvider(LPUNKNOWN outer) : CUnknown(NAME("Capture device provider"), outer) {}
};

// The key's presence is the whole entry; no values are written. Removing it succeeds even if it
// was not there.
HRESULT RegisterProvider(BOOL reg) {
  std::u16string path = std::u16string(kProvidersKey) + u"\\" + zrdshow::GuidText(CLSID_ZrCaptureDeviceProvider);
  if (!reg) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    return S_OK;
  }
  zrdshow::RegKey key;
  return zrdshow::RegResult(key.Create(HKEY_LOCAL_MACHINE, path));
}

// This class and the next share DeviceFilter; the factory alone decides audio_, and with it the
// format Load opens.
const zrdshow::SystemClass g_videoDevice(CLSID_ZrVideoCaptureDevice, u"ZR Video Capture Device",
                                         zrdshow::CreateObject<DeviceFilter::CreateVideo>);
const zrdshow::SystemClass g_audioDevice(CLSID_ZrAudioCaptureDevice, u"ZR Audio Capture Device",
                                         zrdshow::CreateObject<DeviceFilter::CreateAudio>);
const zrdshow::SystemClass g_provider(CLSID_ZrCaptureDeviceProvider, u"ZR Capture Device Provider",
                                      zrdshow::CreateObject<DeviceProvider::CreateInstance>);
const zrdshow::SystemRegistration g_providerEntry(RegisterProvider);

}  // namespace

// A missing library, an unknown format and a failed listing all give an empty list, just as a
// machine without devices does. Refresh then removes the format's entries.
std::vector<CaptureDeviceInfo> ListCaptureDevices(const char* format) {
  std::vector<CaptureDeviceInfo> out;
  const DeviceLibrary* lib = RegisterDevices();
  if (!lib) return out;
  const AVInputFormat* fmt = av_find_input_format(format);
  AVDeviceInfoList* list = nullptr;
  if (!fmt || lib->listInputSources(fmt, nullptr, nullptr, &list) < 0 || !list) return out;
  for (int i = 0; i < list->nb_devices; ++i) {
    const AVDeviceInfo* d = list->devices[i];
    if (!d || !d->device_name) continue;
    // ALSA's "null" device is no input: it captures endless silence as fast as it is read.
    if (std::strcmp(format, "alsa") == 0 && std::strcmp(d->device_name, "null") == 0) continue;
    // The description is the name users see; the device name replaces it when it is missing or
    // empty.
    const char* text = d->device_description && *d->device_description ? d->device_description : d->device_name;
    std::u16string name;
    for (const char* p = text; *p; ++p) name += char16_t(static_cast<unsigned char>(*p));
    out.push_back({d->device_name, name});
  }
  lib->freeListDevices(&list);
  return out;
}

// Replaces all entries of one format in a category: the old ones go first, so unplugged devices
// disappear, then each listed device gets a key. The prefix contains the format, so other formats'
// entries stay.
HRESULT EnterCaptureDevices(REFCLSID category, const GUID& filterClass, const char* format,
                            const std::vector<CaptureDeviceInfo>& devices) {
  const std::u16string classPath = zrdshow::PnPCategoryPath(category);
  const std::u16string prefix = std::u16string(kEntryPrefix) + KeyText(format) + u"#";
  zrdshow::RegKey classKey;
  LONG err = classKey.Create(HKEY_LOCAL_MACHINE, classPath);
  if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
  for (const std::u16string& key : classKey.SubKeys())
    if (key.compare(0, prefix.size(), prefix) == 0) RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classPath + u"\\" + key).c_str());
  const std::u16string categoryText = zrdshow::GuidText(category);
  for (const CaptureDeviceInfo& d : devices) {
    // /dev/video0 gives "##?#ZR-DEVICE#video4linux2#_dev_video0#" followed by the category's text.
    const std::u16string instance = prefix + KeyText(d.path) + u"#" + categoryText;
    zrdshow::RegKey dev, bag;
    err = dev.Create(HKEY_LOCAL_MACHINE, classPath + u"\\" + instance);
    // substr(4) drops the leading "##?#", the spelling of "\\?\" that a key name allows, and the
    // real characters take its place.
    if (err == ERROR_SUCCESS) err = dev.WriteString(u"SymbolicLink", u"\\\\?\\" + instance.substr(4));
    if (err == ERROR_SUCCESS) err = bag.Create(HKEY_LOCAL_MACHINE, classPath + u"\\" + instance + u"\\Device Parameters");
    if (err == ERROR_SUCCESS) err = bag.WriteString(u"FriendlyName", d.friendlyName);
    if (err == ERROR_SUCCESS) err = bag.WriteString(u"CLSID", zrdshow::GuidText(filterClass));
    std::u16string path;
    for (char c : d.path) path += char16_t(static_cast<unsigned char>(c));
    // The path as the device list gave it, which Load reads back and hands to Open; the key's own
    // name has its separators replaced.
    if (err == ERROR_SUCCESS) err = bag.WriteString(u"DevicePath", path);
    // Each write above runs only if the one before succeeded. The first failure ends the work, and
    // devices already entered remain.
    if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
  }
  return S_OK;
}

// Opens a device directly, without a moniker or property bag, so the caller also chooses the
// format.
HRESULT CreateCaptureDeviceFilter(bool audio, const char* format, const char* url, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  HRESULT hr = S_OK;
  DeviceFilter* f = DeviceFilter::Create(nullptr, &hr, audio);
  if (!f) return hr;
  // A new object has no references. This temporary one keeps it alive through the calls below;
  // releasing it destroys the filter after a failure and leaves only the caller's reference after
  // success.
  f->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = f->Open(format, url);
  if (SUCCEEDED(hr)) hr = f->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
  f->NonDelegatingRelease();
  return hr;
}

}  // namespace zrff
