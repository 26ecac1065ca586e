// Audio encoder filters' common part.
#include "audio_encoder.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zmenc {

// Turns PCM of many formats into the 16-bit blocks a derived encoder wants and delivers its
// packets with timestamps. StartStreaming opens the codec and the resampler; then Receive passes
// each sample to Convert, which appends to pending_, and EncodePending cuts pending_ into frames
// for the derived EncodeFrame, which sends packets through Emit. Output times come from the count
// of coded samples, coded_, added to base_, the first input time. EndOfStream drains each stage in
// that same order, and EndFlush discards what they hold. ParsePcmInput decides which input is
// accepted, at connection and when the format changes midstream.
HRESULT ParsePcmInput(const AM_MEDIA_TYPE* mt, PcmInput* in) {
  if (!mt || !in) return E_POINTER;
  *in = PcmInput();
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) ||
      !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX))
    return VFW_E_TYPE_NOT_ACCEPTED;
  auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  WORD tag = w->wFormatTag;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (w->cbSize < 22 || mt->cbFormat < sizeof(WAVEFORMATEX) + 22) return VFW_E_TYPE_NOT_ACCEPTED;
    GUID sub;
    // The subformat GUID follows 2 bytes of valid bits and 4 bytes of channel mask, hence the 6;
    // copying it avoids an unaligned read.
    std::memcpy(&sub, mt->pbFormat + sizeof(WAVEFORMATEX) + 6, sizeof(GUID));
    if (IsEqualGUID(sub, KSDATAFORMAT_SUBTYPE_PCM)) tag = WAVE_FORMAT_PCM;
    else if (IsEqualGUID(sub, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)) tag = WAVE_FORMAT_IEEE_FLOAT;
    else return VFW_E_TYPE_NOT_ACCEPTED;
  }
  int bits = w->wBitsPerSample;
  if (tag == WAVE_FORMAT_PCM) {
    switch (bits) {
      case 8: in->format = AV_SAMPLE_FMT_U8; break;
      case 16: in->format = AV_SAMPLE_FMT_S16; break;
      // FFmpeg has no packed 24-bit sample format, so Receive widens these samples to 32 bits
      // first.
      case 24: in->format = AV_SAMPLE_FMT_S32; in->packed24 = true; break;
      case 32: in->format = AV_SAMPLE_FMT_S32; break;
      default: return VFW_E_TYPE_NOT_ACCEPTED;
    }
  } else if (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 32) {
    in->format = AV_SAMPLE_FMT_FLT;
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The block size must match exactly, for example 2 channels * 16 / 8 = 4. This also keeps it
  // above zero, which Receive relies on when dividing by it.
  if (w->nChannels < 1 || w->nChannels > 8 || w->nSamplesPerSec < 1000 || w->nSamplesPerSec > 384000 ||
      w->nBlockAlign != w->nChannels * bits / 8)
    return VFW_E_TYPE_NOT_ACCEPTED;
  in->rate = int(w->nSamplesPerSec);
  in->channels = w->nChannels;
  in->blockAlign = w->nBlockAlign;
  return S_OK;
}

AudioEncoder::AudioEncoder(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, Settings* settings)
    : EncoderFilter(name, outer, clsid, settings) {}

// Only the resampler is freed here. CloseCodec is virtual and the derived part is already gone, so
// each derived class must close its own codec.
AudioEncoder::~AudioEncoder() { swr_free(&swr_); }

HRESULT AudioEncoder::CheckInputType(const CMediaType* mtIn) {
  PcmInput in;
  return ParsePcmInput(mtIn, &in);
}

HRESULT AudioEncoder::MakeOutputType(CMediaType* mt) {
  PcmInput in;
  HRESULT hr = ParsePcmInput(&m_pInput->CurrentMediaType(), &in);
  if (FAILED(hr)) return hr;
  // A running codec must not be disturbed: the lines below replace target_ and close the codec.
  if (open_) return VFW_E_WRONG_STATE;
  std::vector<double> s = settings_->Snapshot();
  target_ = TargetOf(s, in);
  // The codec is opened just to learn the output type and is closed again. CloseCodec also runs
  // after a failed open, so it has to cope with that.
  hr = OpenCodec(s, target_);
  if (SUCCEEDED(hr)) hr = OutputType(mt);
  CloseCodec();
  return hr;
}

HRESULT AudioEncoder::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  return SetBuffers(alloc, prop, MaxPacket(), 8);
}

HRESULT AudioEncoder::OpenResampler() {
  swr_free(&swr_);
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, in_.channels);
  av_channel_layout_default(&outLayout, target_.channels);
  int err = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, target_.rate, &inLayout, in_.format, in_.rate,
                                0, nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (err < 0 || !swr_) return E_OUTOFMEMORY;
  // Mono from stereo as the average, no clipping from remixing.
  av_opt_set_double(swr_, "clev", 1.0, 0);
  av_opt_set_int(swr_, "clip_protection", 1, 0);
  return swr_init(swr_) < 0 ? E_FAIL : S_OK;
}

HRESULT AudioEncoder::StartStreaming() {
  CAutoLock l(&m_csReceive);
  failed_ = S_OK;
  timed_ = false;
  coded_ = 0;
  discontinuity_ = true;
  typeChanged_ = false;
  pending_.clear();
  HRESULT hr = ParsePcmInput(&m_pInput->CurrentMediaType(), &in_);
  if (FAILED(hr)) return hr;
  std::vector<double> s = settings_->Snapshot();
  uint64_t gen = settings_->Generation();
  target_ = TargetOf(s, in_);
  hr = OpenCodec(s, target_);
  if (FAILED(hr)) return hr;
  open_ = true;
  // Settings may have changed since the pins were connected, so the type is worked out again from
  // the open codec. If it differs, the peer must accept it, and the first packet carries it
  // downstream.
  CMediaType now;
  hr = OutputType(&now);
  if (FAILED(hr)) return hr;
  if (!(now == m_pOutput->CurrentMediaType())) {
    // GetConnected adds no reference, so there is nothing to release.
    IPin* peer = m_pOutput->GetConnected();
    if (!peer || peer->QueryAccept(&now) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    hr = m_pOutput->SetMediaType(&now);
    if (FAILED(hr)) return hr;
    typeChanged_ = true;
  }
  KeepOutputType(now, gen);
  return OpenResampler();
}

HRESULT AudioEncoder::StopStreaming() {
  CAutoLock l(&m_csReceive);
  if (open_) CloseCodec();
  open_ = false;
  swr_free(&swr_);
  return S_OK;
}

HRESULT AudioEncoder::Emit(const uint8_t* data, int size, int64_t pts, int64_t duration) {
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* dst = nullptr;
  out->GetPointer(&dst);
  // Every exit from here on must release the sample, or the allocator runs out of buffers.
  if (size < 0 || size > out->GetSize()) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  if (size) std::memcpy(dst, data, size_t(size));
  out->SetActualDataLength(size);
  // Both times are rescaled from the total sample count, so rounding never adds up and one
  // packet's stop is the next one's start. At 48000 Hz, pts 1024 becomes 213333 units of 100 ns.
  REFERENCE_TIME start = base_ + av_rescale(pts, 10000000, target_.rate);
  REFERENCE_TIME stop = base_ + av_rescale(pts + duration, 10000000, target_.rate);
  out->SetTime(&start, &stop);
  out->SetSyncPoint(TRUE);
  out->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
  discontinuity_ = false;
  if (typeChanged_) {
    CMediaType mt(m_pOutput->CurrentMediaType());
    // The flag stays set if attaching the type fails, so the next packet tries again.
    if (SUCCEEDED(out->SetMediaType(&mt))) typeChanged_ = false;
  }
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

// Codes whole frames and keeps the rest for the next call; with last set, the rest goes out as a
// short frame. With 1024-sample stereo frames, 5000 values give two frames of 2048 values and
// leave 904, which is 452 samples per channel. FrameSize must be positive, or the loop would not
// end.
HRESULT AudioEncoder::EncodePending(bool last) {
  int frame = FrameSize();
  size_t per = size_t(frame) * size_t(target_.channels);
  size_t at = 0;
  HRESULT hr = S_OK;
  // Comparing with S_OK also stops on S_FALSE, with which a downstream filter says it wants no
  // more data.
  while (hr == S_OK && pending_.size() - at >= per) {
    hr = EncodeFrame(pending_.data() + at, frame, coded_);
    coded_ += frame;
    at += per;
  }
  if (hr == S_OK && last && pending_.size() > at) {
    int left = int((pending_.size() - at) / size_t(target_.channels));
    hr = EncodeFrame(pending_.data() + at, left, coded_);
    coded_ += left;
    at = pending_.size();
  }
  // Frames already handed over are removed even after an error, so none is coded twice.
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(at));
  return hr;
}

// Appends converted samples to pending_. Null data with 0 frames drains what the resampler still
// holds. The vector is grown to the resampler's upper estimate and then cut to the count really
// produced, or back to its old size on failure.
HRESULT AudioEncoder::Convert(const uint8_t* data, int frames) {
  int room = swr_get_out_samples(swr_, frames);
  if (room < 0) return E_FAIL;
  size_t old = pending_.size();
  pending_.resize(old + size_t(room) * size_t(target_.channels));
  uint8_t* outp = reinterpret_cast<uint8_t*>(pending_.data() + old);
  const uint8_t* inp = data;
  int got = swr_convert(swr_, &outp, room, data ? &inp : nullptr, frames);
  if (got < 0) {
    pending_.resize(old);
    return E_FAIL;
  }
  pending_.resize(old + size_t(got) * size_t(target_.channels));
  return S_OK;
}

HRESULT AudioEncoder::Receive(IMediaSample* sample) {
  if (!open_) return VFW_E_WRONG_STATE;
  // Once an error is recorded, later samples get the same result until StartStreaming clears it.
  if (failed_ != S_OK) return failed_;
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    PcmInput next;
    HRESULT hr = ParsePcmInput(changed, &next);
    DeleteMediaType(changed);
    if (FAILED(hr)) return Abort(VFW_E_TYPE_NOT_ACCEPTED);
    // What the old format left in the resampler is coded first.
    hr = Convert(nullptr, 0);
    in_ = next;
    if (SUCCEEDED(hr)) hr = OpenResampler();
    if (FAILED(hr)) return Abort(hr);
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG n = sample->GetActualDataLength();
  if (n < 0 || (n && !data) || n % in_.blockAlign) return Abort(VFW_E_BUFFER_UNDERFLOW);
  if (n == 0) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  // Only the first timed sample sets the base. Later input times are not read, so a gap in them
  // does not shift the output.
  if (!timed_ && SUCCEEDED(sample->GetTime(&start, &stop))) {
    base_ = start;
    timed_ = true;
  }
  if (sample->IsDiscontinuity() == S_OK) discontinuity_ = true;
  int frames = int(n / in_.blockAlign);
  const uint8_t* src = data;
  if (in_.packed24) {
    size_t count = size_t(frames) * size_t(in_.channels);
    widened_.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = data + i * 3;
      // The three bytes fill the top of a 32-bit value, which keeps the sign: 56 34 12 becomes
      // 0x12345600, and -1 becomes 0xFFFFFF00, or -256.
      uint32_t v = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
      std::memcpy(&widened_[i * 4], &v, 4);
    }
    src = widened_.data();
  }
  HRESULT hr = Convert(src, frames);
  if (SUCCEEDED(hr)) hr = EncodePending(false);
  if (FAILED(hr)) return Abort(hr);
  return hr;
}

HRESULT AudioEncoder::EndOfStream() {
  {
    CAutoLock l(&m_csReceive);
    if (failed_ != S_OK) return S_OK;
    if (open_) {
      // The order matters: the resampler's tail goes to pending_, then the short last frame is
      // coded, and then the null frame asks the codec for packets it held back.
      HRESULT hr = Convert(nullptr, 0);
      if (SUCCEEDED(hr)) hr = EncodePending(true);
      if (SUCCEEDED(hr)) hr = EncodeFrame(nullptr, 0, coded_);
      if (FAILED(hr)) {
        Abort(hr);
        return S_OK;
      }
    }
  }
  return CTransformFilter::EndOfStream();
}

HRESULT AudioEncoder::EndFlush() {
  {
    CAutoLock l(&m_csReceive);
    if (open_) {
      // The codec is reopened because it may still hold audio from before the flush. target_ is
      // kept, so the resampler needs only a restart.
      CloseCodec();
      open_ = SUCCEEDED(OpenCodec(settings_->Snapshot(), target_));
      if (!open_) Abort(E_FAIL);
      if (swr_) swr_init(swr_);
    }
    pending_.clear();
    // The next timed sample sets a new base, and counting restarts from zero to match it.
    timed_ = false;
    coded_ = 0;
    discontinuity_ = true;
  }
  return CTransformFilter::EndFlush();
}

}  // namespace zmenc
