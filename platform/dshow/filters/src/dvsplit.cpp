// DV Splitter (CLSID_DVSplitter): interleaved DV25 (MEDIATYPE_Interleaved / dvsd, FORMAT_DvInfo)
// in; the frames as DV video (MEDIATYPE_Video / dvsd, 720x480 or 720x576) on "DVVidOut0" and the
// sound of their audio blocks as 16-bit PCM on "AudOut00", with the input sample's times. The
// picture size and the audio rate come from the DVINFO packs (48 kHz stereo without them); the
// audio is read from each frame by libavformat's DV reader. A frame it cannot read gives no
// audio and still passes as video.
#include <dshow.h>
#include <mmreg.h>
#include <streams.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dshow_server.h"
#include "dv_frame_audio.h"

namespace zrff {
namespace {

// Splits a stream of interleaved DV frames into a video pin and a sound pin. When the input
// connects, TakeFormat reads the picture system and audio rate from which the outputs build their
// media types, so the input has to be connected first. For a sample, DvSplitter::Receive copies
// the whole frame to the video pin, then extracts its sound into pcm_ and copies that to the audio
// pin. End of stream, flushes and new segments are passed to the connected outputs on the calling
// thread.
constexpr DWORD kNtscFrameBytes = 120000, kPalFrameBytes = 144000;

class DvSplitter;

// Applies the base pin's state checks, then hands over to the filter. filter_ is a plain back
// pointer without a reference, valid because the pin is a member of the filter.
class DvSplitterInput final : public CBaseInputPin {
 public:
  DvSplitterInput(DvSplitter* f, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* pin) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  DvSplitter* filter_;
};

// One class serves both outputs, with video_ choosing the pin name, the media type and the buffer
// sizes.
class DvSplitterOutput final : public CBaseOutputPin {
 public:
  DvSplitterOutput(DvSplitter* f, CCritSec* lock, bool video, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
  // A copy of the bytes in a new sample of this pin, with the times given.
  HRESULT Send(const BYTE* data, size_t size, REFERENCE_TIME* start, REFERENCE_TIME* stop, bool discontinuity);

 private:
  DvSplitter* filter_;
  bool video_;
};

class DvSplitter final : public CBaseFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* f = new (std::nothrow) DvSplitter(outer, phr);
    if (!f && phr) *phr = E_OUTOFMEMORY;
    return f;
  }
  int GetPinCount() override { return 3; }
  // The numbering matters inside the filter too: the outputs ask pin 0 whether the input is
  // connected.
  CBasePin* GetPin(int n) override {
    switch (n) {
      case 0: return &input_;
      case 1: return &video_;
      case 2: return &audio_;
      default: return nullptr;
    }
  }

  // The stream's geometry, from the input's DVINFO.
  bool Pal() const { return pal_; }
  DWORD AudioRate() const { return audioRate_; }
  void TakeFormat(const CMediaType& mt) {
    // Defaults are set first, so a reconnection without a DVINFO does not keep the previous
    // stream's values.
    pal_ = false;
    audioRate_ = 48000;
    if (IsEqualGUID(*mt.FormatType(), FORMAT_DvInfo) && mt.Format() && mt.FormatLength() >= sizeof(DVINFO)) {
      const auto* info = reinterpret_cast<const DVINFO*>(mt.Format());
      pal_ = (info->dwDVVAuxSrc & 0x00200000) != 0;
      // The AAUX source pack's SMP field: 48, 44.1 or 32 kHz.
      switch ((info->dwDVAAuxSrc >> 27) & 7) {
        // The field is three bits wide from bit 27: 0x08000000 gives 1 and so 44100, 0x10000000
        // gives 2 and so 32000.
        case 1: audioRate_ = 44100; break;
        case 2: audioRate_ = 32000; break;
        default: audioRate_ = 48000; break;
      }
    }
  }

  HRESULT Receive(IMediaSample* sample) {
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    size_t size = size_t(std::max<LONG>(sample->GetActualDataLength(), 0));
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    bool discontinuity = sample->IsDiscontinuity() == S_OK;
    if (video_.IsConnected()) {
      // Missing times are passed as null pointers, which SetTime takes as no times, so an untimed
      // input sample gives untimed outputs.
      hr = video_.Send(data, size, timed ? &start : nullptr, timed ? &stop : nullptr, discontinuity);
      if (FAILED(hr)) return hr;
    }
    if (audio_.IsConnected()) {
      pcm_.clear();
      if (ReadDvFrameAudio(data, size, pcm_) && !pcm_.empty()) {
        hr = audio_.Send(pcm_.data(), pcm_.size(), timed ? &start : nullptr, timed ? &stop : nullptr, discontinuity);
        if (FAILED(hr)) return hr;
      }
    }
    return S_OK;
  }
  // Takes a pointer to member so that end of stream and both halves of a flush share one loop. The
  // results of the calls are not looked at, so one output cannot keep the other from being told.
  void ForEachOutput(HRESULT (CBaseOutputPin::*call)()) {
    for (DvSplitterOutput* pin : {&video_, &audio_})
      if (pin->IsConnected()) (pin->*call)();
  }
  void NewSegmentOut(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    for (DvSplitterOutput* pin : {&video_, &audio_})
      if (pin->IsConnected()) pin->DeliverNewSegment(start, stop, rate);
  }

 private:
  DvSplitter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseFilter(TEXT("DV Splitter"), outer, &lock_, CLSID_DVSplitter),
        input_(this, &lock_, phr),
        video_(this, &lock_, true, phr),
        audio_(this, &lock_, false, phr) {}

  // Declared ahead of the pins, which are given its address: members are destroyed in reverse
  // order, so the lock outlives them.
  CCritSec lock_;
  DvSplitterInput input_;
  DvSplitterOutput video_, audio_;
  bool pal_ = false;
  DWORD audioRate_ = 48000;
  std::vector<BYTE> pcm_;
};

// ---- input ----

DvSplitterInput::DvSplitterInput(DvSplitter* f, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(NAME("DV Splitter input"), f, lock, phr, u"Input"), filter_(f) {}

HRESULT DvSplitterInput::CheckMediaType(const CMediaType* mt) {
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Interleaved) || !IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_dvsd))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // A DVINFO block too short to read is refused, while another format type is let in and gets
  // TakeFormat's defaults, 480 lines and 48 kHz.
  if (IsEqualGUID(*mt->FormatType(), FORMAT_DvInfo) && mt->FormatLength() < sizeof(DVINFO))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT DvSplitterInput::CompleteConnect(IPin* pin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pin);
  // m_mt holds the agreed type by now, and a failed connection leaves the earlier values alone.
  if (SUCCEEDED(hr)) filter_->TakeFormat(m_mt);
  return hr;
}

STDMETHODIMP DvSplitterInput::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Any answer but S_OK, including S_FALSE during a flush, means that the sample must not go
  // further.
  if (hr != S_OK) return hr;
  return filter_->Receive(sample);
}

STDMETHODIMP DvSplitterInput::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  filter_->ForEachOutput(&CBaseOutputPin::DeliverEndOfStream);
  return S_OK;
}

STDMETHODIMP DvSplitterInput::BeginFlush() {
  // The input is marked as flushing first, so new samples are refused before the outputs are told.
  // EndFlush runs the other way round, so that no sample enters until downstream has left the
  // flush.
  HRESULT hr = CBaseInputPin::BeginFlush();
  filter_->ForEachOutput(&CBaseOutputPin::DeliverBeginFlush);
  return hr;
}

STDMETHODIMP DvSplitterInput::EndFlush() {
  filter_->ForEachOutput(&CBaseOutputPin::DeliverEndFlush);
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP DvSplitterInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBaseInputPin::NewSegment(start, stop, rate);
  filter_->NewSegmentOut(start, stop, rate);
  return S_OK;
}

// ---- outputs ----

DvSplitterOutput::DvSplitterOutput(DvSplitter* f, CCritSec* lock, bool video, HRESULT* phr)
    : CBaseOutputPin(NAME("DV Splitter output"), f, lock, phr, video ? u"DVVidOut0" : u"AudOut00"),
      filter_(f),
      video_(video) {}

HRESULT DvSplitterOutput::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!filter_->GetPin(0)->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (video_) {
    bool pal = filter_->Pal();
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    // Zeroed in full because CheckMediaType compares format blocks byte by byte.
    std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
    // In units of 100 ns, 1/25 s is 400000 and 1001/30000 s rounds to 333667.
    vih->AvgTimePerFrame = pal ? 400000 : 333667;
    BITMAPINFOHEADER& b = vih->bmiHeader;
    b.biSize = sizeof(BITMAPINFOHEADER);
    b.biWidth = 720;
    b.biHeight = pal ? 576 : 480;
    b.biPlanes = 1;
    b.biBitCount = 24;
    b.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
    b.biSizeImage = pal ? kPalFrameBytes : kNtscFrameBytes;
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetSampleSize(b.biSizeImage);
    mt->SetTemporalCompression(FALSE);
    return S_OK;
  }
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wf) return E_OUTOFMEMORY;
  std::memset(wf, 0, sizeof(WAVEFORMATEX));
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = 2;
  wf->nSamplesPerSec = filter_->AudioRate();
  wf->wBitsPerSample = 16;
  // Two channels of two bytes each, so 48000 Hz makes 192000 bytes a second.
  wf->nBlockAlign = 4;
  wf->nAvgBytesPerSec = wf->nSamplesPerSec * 4;
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  mt->SetSampleSize(4);
  return S_OK;
}

HRESULT DvSplitterOutput::CheckMediaType(const CMediaType* mt) {
  CMediaType mine;
  if (GetMediaType(0, &mine) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  // The comparison covers the GUIDs and the whole format block, so a peer has to take the offered
  // type as it stands.
  return *mt == mine ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvSplitterOutput::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  // A frame's picture; a frame's sound (at most 1620 stereo samples at 48 kHz) with room.
  props->cBuffers = std::max<long>(props->cBuffers, video_ ? 4 : 8);
  // 1620 stereo samples take 6480 bytes, well inside 16384. Video asks for the PAL size in both
  // systems, and larger values already in props are kept.
  props->cbBuffer = std::max<long>(props->cbBuffer, video_ ? long(kPalFrameBytes) : 16384);
  props->cbAlign = std::max<long>(props->cbAlign, 1);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT DvSplitterOutput::Send(const BYTE* data, size_t size, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                               bool discontinuity) {
  IMediaSample* out = nullptr;
  HRESULT hr = GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* dst = nullptr;
  out->GetPointer(&dst);
  // A frame longer than the buffer is cut to fit instead of overrunning it: 150000 bytes into a
  // 144000 byte buffer leaves 144000.
  size_t n = std::min(size, size_t(std::max<LONG>(out->GetSize(), 0)));
  std::memcpy(dst, data, n);
  out->SetActualDataLength(LONG(n));
  out->SetTime(start, stop);
  out->SetSyncPoint(TRUE);
  out->SetDiscontinuity(discontinuity);
  hr = Deliver(out);
  // A receiver that keeps the sample holds its own reference, so this one is dropped whether or
  // not delivery succeeded.
  out->Release();
  return hr;
}

zrdshow::SystemFilterPins DvSplitterPins() {
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd}};
  static const REGPINTYPES kOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  // The entries follow the order of GetPin: input, video, audio. The arrays are static because the
  // returned structure points into them.
  static const REGFILTERPINS2 kPins[] = {{0, 1, 1, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kOut[0], 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kOut[1], 0, nullptr, &GUID_NULL}};
  return {kPins, 3};
}

// MERIT_NORMAL lets intelligent connect consider this filter when it looks for one that takes
// interleaved DV.
const zrdshow::SystemClass g_dvSplitter(CLSID_DVSplitter, u"DV Splitter",
                                        zrdshow::CreateObject<DvSplitter::CreateInstance>, MERIT_NORMAL,
                                        DvSplitterPins);

}  // namespace
}  // namespace zrff
