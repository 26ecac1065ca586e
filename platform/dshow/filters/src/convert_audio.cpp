// ACM Wrapper: PCM to PCM over libswresample.
#include "convert_audio.h"

#include <ksmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "dshow_internal.h"
#include "dshow_server.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zrconv {
namespace {

// A jump of the input's time stamps beyond this starts a new time line.
constexpr REFERENCE_TIME kGapTolerance = 10 * (UNITS / 1000);
constexpr int kMaxChannels = 8;
// At the upper limits, 768000 frames of 8 channels and 4 bytes make 24576000 bytes a second, well
// within the 32-bit fields of a wave format.
constexpr int kMinRate = 1000, kMaxRate = 768000;

// All of these are packed formats with the channels interleaved, which is why Convert hands the
// resampler a single plane for input and for output.
AVSampleFormat SampleFormatOf(const PcmFormat& f) {
  switch (f.bytes) {
    case 1: return AV_SAMPLE_FMT_U8;
    case 2: return AV_SAMPLE_FMT_S16;
    case 3: return AV_SAMPLE_FMT_S32;  // carried widened to 32 bits
    default: return f.floating ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S32;
  }
}

// Bytes of one sample as the resampler sees it.
int ResamplerBytes(const PcmFormat& f) { return f.bytes == 3 ? 4 : f.bytes; }

// The mask wins when libavutil can make a layout of it; otherwise the default for the channel
// count is used. The layout must come in zeroed, and the caller releases it with
// av_channel_layout_uninit.
void LayoutOf(const PcmFormat& f, AVChannelLayout* layout) {
  if (f.channelMask == 0 || av_channel_layout_from_mask(layout, f.channelMask) < 0)
    av_channel_layout_default(layout, f.channels);
}

// An integer PCM format that GetMediaType may offer. Floating point has no place here; a float
// input is offered as a copy of its own type instead.
struct Proposal {
  int rate, channels, bits;
};

// A PCM media type; WAVEFORMATEXTENSIBLE for more than two channels.
HRESULT MakePcmType(const Proposal& p, uint64_t mask, CMediaType* mt) {
  bool ext = p.channels > 2;
  ULONG size = ext ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
  // The block belongs to mt from here on, so the function has nothing to free.
  BYTE* block = mt->AllocFormatBuffer(size);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, size);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(block);
  w->wFormatTag = ext ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
  w->nChannels = WORD(p.channels);
  w->nSamplesPerSec = DWORD(p.rate);
  w->wBitsPerSample = WORD(p.bits);
  // Six channels of 16 bits give 6 * 16 / 8 = 12 bytes a frame, and 576000 bytes a second at 48000
  // Hz.
  w->nBlockAlign = WORD(p.channels * p.bits / 8);
  w->nAvgBytesPerSec = w->nSamplesPerSec * w->nBlockAlign;
  if (ext) {
    auto* x = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(block);
    w->cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    x->Samples.wValidBitsPerSample = WORD(p.bits);
    // Without a mask from the input, the speakers come from libavutil's default layout for the
    // count. A default that is not in native order has no mask, and 0 is written.
    if (!mask) {
      AVChannelLayout l{};
      av_channel_layout_default(&l, p.channels);
      mask = l.order == AV_CHANNEL_ORDER_NATIVE ? l.u.mask : 0;
      av_channel_layout_uninit(&l);
    }
    x->dwChannelMask = DWORD(mask);
    x->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  }
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  mt->SetTemporalCompression(FALSE);
  mt->SetSampleSize(w->nBlockAlign);
  return S_OK;
}

}  // namespace

// Used for both pins and for type changes in mid-stream, so a format that passes here is one Open
// can describe to the resampler. *format is written only on success.
bool PcmFormatOfType(const AM_MEDIA_TYPE* mt, PcmFormat* format) {
  if (!mt || !format || !IsEqualGUID(mt->majortype, MEDIATYPE_Audio) ||
      !IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) || !mt->pbFormat || mt->cbFormat < 16)
    return false;
  // Copying into a zeroed local takes care of unaligned blocks and of the 16-byte form, which ends
  // before cbSize.
  WAVEFORMATEX w{};
  std::memcpy(&w, mt->pbFormat, std::min<size_t>(mt->cbFormat, sizeof w));
  // A 17-byte block would have brought in half of cbSize.
  if (mt->cbFormat < sizeof w) w.cbSize = 0;
  PcmFormat f;
  // The clamp keeps a huge rate from turning negative as an int; the range check below then
  // rejects it.
  f.rate = int(std::min<DWORD>(w.nSamplesPerSec, 0x7FFFFFFF));
  f.channels = w.nChannels;
  int bits = w.wBitsPerSample;
  switch (w.wFormatTag) {
    case WAVE_FORMAT_PCM:
      break;
    case WAVE_FORMAT_IEEE_FLOAT:
      f.floating = true;
      break;
    case WAVE_FORMAT_EXTENSIBLE: {
      // 22 bytes are what WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX.
      if (mt->cbFormat < sizeof(WAVEFORMATEXTENSIBLE) || w.cbSize < 22) return false;
      WAVEFORMATEXTENSIBLE x;
      std::memcpy(&x, mt->pbFormat, sizeof x);
      if (IsEqualGUID(x.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT))
        f.floating = true;
      else if (!IsEqualGUID(x.SubFormat, KSDATAFORMAT_SUBTYPE_PCM))
        return false;
      // Fewer valid bits than the container are accepted, such as 20 in 24, and the sample is then
      // handled at its full container width.
      if (x.Samples.wValidBitsPerSample > bits) return false;
      f.channelMask = x.dwChannelMask;
      break;
    }
    default:
      return false;
  }
  // The subtype must agree with the format tag: a float tag under the PCM subtype, or the reverse,
  // is refused.
  if (!IsEqualGUID(mt->subtype, f.floating ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM)) return false;
  if (f.floating ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
  if (f.channels < 1 || f.channels > kMaxChannels || f.rate < kMinRate || f.rate > kMaxRate) return false;
  f.bytes = bits / 8;
  f.blockAlign = f.channels * f.bytes;
  // Later code steps through samples with blockAlign, so frames with padding cannot be taken.
  // Stereo at 24 bits must say 6.
  if (w.nBlockAlign != f.blockAlign) return false;
  // A mask that does not name one speaker per channel is not used.
  if ((f.channelMask & ~uint64_t(0x3FFFF)) || std::popcount(f.channelMask) != f.channels) f.channelMask = 0;
  *format = f;
  return true;
}

// ---- the filter ----

CUnknown* CALLBACK AudioConverter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* f = new (std::nothrow) AudioConverter(outer, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

AudioConverter::AudioConverter(LPUNKNOWN outer, HRESULT*) : CTransformFilter("ACM Wrapper", outer, CLSID_ACMWrapper) {}

AudioConverter::~AudioConverter() { swr_free(&swr_); }

HRESULT AudioConverter::CheckInputType(const CMediaType* mtIn) {
  PcmFormat f;
  return PcmFormatOfType(mtIn, &f) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Any two formats that parse can be converted into each other, so the pair is not compared.
HRESULT AudioConverter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  PcmFormat in, out;
  if (!PcmFormatOfType(mtIn, &in) || !PcmFormatOfType(mtOut, &out)) return VFW_E_TYPE_NOT_ACCEPTED;
  // While running the output format stays as it is.
  if (m_State != State_Stopped && m_pOutput && m_pOutput->IsConnected() && *mtOut != m_pOutput->CurrentMediaType())
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// The list is rebuilt from the connected input on every call, with duplicates dropped. For 16-bit
// stereo at 44100 Hz it holds 20 entries: 44100 stereo and mono, 48000 stereo, then the remaining
// rate, channel and bit combinations. Position 20 therefore ends the enumeration.
HRESULT AudioConverter::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const CMediaType& inMt = m_pInput->CurrentMediaType();
  PcmFormat in;
  if (!PcmFormatOfType(&inMt, &in)) return E_UNEXPECTED;
  // Room for every add call below even if none is a duplicate: 3 + 1 + 20 = 24. The input's own
  // type is not stored here, as a Proposal could not hold it in full.
  Proposal list[3 + 1 + 5 * 2 * 2];
  int n = 0;
  auto add = [&](Proposal p) {
    for (int i = 0; i < n; ++i)
      if (list[i].rate == p.rate && list[i].channels == p.channels && list[i].bits == p.bits) return;
    list[n++] = p;
  };
  add({in.rate, in.channels, 16});
  add({in.rate, 2, 16});
  add({in.rate, 1, 16});
  // The input itself comes next, unless it is the first proposal.
  bool inputIsFirst = !in.floating && in.bytes == 2 && (in.channels <= 2 || in.channelMask != 0);
  // The input's type takes a position without an entry in list. For float stereo at 44100 Hz, n is
  // 2 here, so position 2 is the input itself and position 3 maps back to list[2], 48000 Hz
  // stereo.
  int inputAt = inputIsFirst ? -1 : n;
  // 48 kHz (what broadcast formats take) at the input's channels, then the usual rates.
  add({48000, std::min(in.channels, 2), 16});
  for (int rate : {48000, 44100, 22050, 11025, 8000})
    for (int channels : {2, 1})
      for (int bits : {16, 8}) add({rate, channels, bits});
  int count = n + (inputAt >= 0 ? 1 : 0);
  if (position >= count) return VFW_S_NO_MORE_ITEMS;
  if (position == inputAt) {
    *mt = inMt;
    return mt->IsValid() ? S_OK : E_OUTOFMEMORY;
  }
  int index = (inputAt >= 0 && position > inputAt) ? position - 1 : position;
  const Proposal& p = list[index];
  // The input's speaker mask fits only a proposal with the same number of channels.
  return MakePcmType(p, p.channels == in.channels ? in.channelMask : 0, mt);
}

HRESULT AudioConverter::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  PcmFormat out;
  if (!PcmFormatOfType(&m_pOutput->CurrentMediaType(), &out)) return E_UNEXPECTED;
  // About a tenth of a second per buffer, in whole sample frames.
  LONG need = std::max<LONG>(LONG(int64_t(out.rate) * out.blockAlign / 10), 4096);
  // Rounding down to whole frames: six channels of 16 bits at 8000 Hz need 9600 bytes, already a
  // multiple of 12, while 4096 bytes of 6-byte frames become 4092.
  need -= need % out.blockAlign;
  if (need < out.blockAlign) need = out.blockAlign;
  if (prop->cbBuffer < need) prop->cbBuffer = need;
  if (prop->cBuffers < 4) prop->cBuffers = 4;
  if (prop->cbAlign <= 0) prop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(prop, &actual);
  if (FAILED(hr)) return hr;
  // An allocator that grants less than asked is accepted as long as one frame fits, because
  // Deliver spreads its data over as many buffers as it takes.
  return actual.cbBuffer < out.blockAlign ? E_FAIL : S_OK;
}

HRESULT AudioConverter::Open() {
  // swr_alloc_set_opts2 would reuse an existing context, so the old one goes first, together with
  // its matrix and buffered samples.
  swr_free(&swr_);
  AVChannelLayout inLayout{}, outLayout{};
  LayoutOf(in_, &inLayout);
  LayoutOf(out_, &outLayout);
  int err = swr_alloc_set_opts2(&swr_, &outLayout, SampleFormatOf(out_), out_.rate, &inLayout, SampleFormatOf(in_),
                                in_.rate, 0, nullptr);
  // The context keeps its own copies of the layouts.
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (err < 0 || !swr_) return E_OUTOFMEMORY;
  // Mixing never goes beyond full scale, for integer and float output alike.
  av_opt_set_double(swr_, "rematrix_maxval", 1.0, 0);
  // Mono goes to both sides at its own level; stereo to mono is the average of the two.
  static const double kMonoToStereo[2] = {1.0, 1.0};
  static const double kStereoToMono[2] = {0.5, 0.5};
  // A matrix has one row per output channel, and the last argument is the distance between rows,
  // here the number of input channels. It has to be set before swr_init, which builds the mixing
  // from it.
  if (in_.channels == 1 && out_.channels == 2) swr_set_matrix(swr_, kMonoToStereo, 1);
  if (in_.channels == 2 && out_.channels == 1) swr_set_matrix(swr_, kStereoToMono, 2);
  if (swr_init(swr_) < 0) {
    swr_free(&swr_);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The next valid time stamp sets a new base_, and the next buffer delivered is marked as a
  // discontinuity.
  timed_ = false;
  inFrames_ = outFrames_ = 0;
  discontinuity_ = true;
  return S_OK;
}

// Both formats are read afresh at each start, so whatever was negotiated while stopped takes
// effect here.
HRESULT AudioConverter::StartStreaming() {
  if (!PcmFormatOfType(&m_pInput->CurrentMediaType(), &in_) || !PcmFormatOfType(&m_pOutput->CurrentMediaType(), &out_))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return Open();
}

// With swr_ null, Receive and Convert answer VFW_E_WRONG_STATE until the next start.
HRESULT AudioConverter::StopStreaming() {
  swr_free(&swr_);
  return S_OK;
}

// Takes frames in the resampler's output format and splits them over as many downstream buffers as
// needed. With buffers of 4410 frames, 10000 frames go out as 4410, 4410 and 1180. Zero frames
// take no buffer at all.
HRESULT AudioConverter::Deliver(const BYTE* data, int frames) {
  const int channels = out_.channels;
  int done = 0;
  while (done < frames) {
    IMediaSample* s = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    // Only whole frames count as room.
    int room = p ? s->GetSize() / out_.blockAlign : 0;
    if (room <= 0) {
      s->Release();
      return VFW_E_BUFFER_OVERFLOW;
    }
    int n = std::min(room, frames - done);
    if (out_.bytes == 3) {
      // The top three bytes of each 32-bit sample.
      const BYTE* q = data + size_t(done) * channels * 4;
      for (size_t i = 0, count = size_t(n) * channels; i < count; ++i, q += 4, p += 3) {
        p[0] = q[1];
        p[1] = q[2];
        p[2] = q[3];
      }
    } else {
      std::memcpy(p, data + size_t(done) * out_.blockAlign, size_t(n) * out_.blockAlign);
    }
    s->SetActualDataLength(n * out_.blockAlign);
    if (timed_) {
      // Computed from the total count rather than added up per buffer, so rounding does not build
      // up and one buffer's stop is the next one's start. At 44100 Hz, frame 4410 lies 1000000
      // units, a tenth of a second, after base_.
      REFERENCE_TIME start = base_ + outFrames_ * UNITS / out_.rate;
      REFERENCE_TIME stop = base_ + (outFrames_ + n) * UNITS / out_.rate;
      s->SetTime(&start, &stop);
    } else {
      s->SetTime(nullptr, nullptr);
    }
    outFrames_ += n;
    s->SetSyncPoint(TRUE);
    s->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
    s->SetPreroll(preroll_ ? TRUE : FALSE);
    // Only the first buffer after a break carries the mark.
    discontinuity_ = false;
    hr = m_pOutput->Deliver(s);
    s->Release();
    // S_FALSE from downstream ends the loop too, and the remaining frames are dropped.
    if (hr != S_OK) return hr;
    done += n;
  }
  return S_OK;
}

// After a drain (data null) the resampler takes no more input until it is initialised again, so
// each caller that goes on feeding it follows up with swr_init or Open.
HRESULT AudioConverter::Convert(const BYTE* data, int frames) {
  if (!swr_) return VFW_E_WRONG_STATE;
  const uint8_t* in = data;
  if (data && in_.bytes == 3) {
    // 24-bit samples go to the resampler as the top bytes of 32-bit ones.
    size_t count = size_t(frames) * in_.channels;
    if (unpacked_.size() < count * 4) unpacked_.resize(count * 4);
    uint8_t* q = unpacked_.data();
    for (size_t i = 0; i < count; ++i, data += 3, q += 4) {
      q[0] = 0;
      q[1] = data[0];
      q[2] = data[1];
      q[3] = data[2];
    }
    in = unpacked_.data();
  }
  // An upper bound on the output, counting what the resampler already holds, so the conversion
  // below cannot run out of room and leave samples behind.
  int room = swr_get_out_samples(swr_, in ? frames : 0);
  if (room < 0) return E_FAIL;
  if (room == 0) return S_OK;
  size_t bytes = size_t(room) * out_.channels * ResamplerBytes(out_);
  if (converted_.size() < bytes) converted_.resize(bytes);
  uint8_t* outPlanes[1] = {converted_.data()};
  const uint8_t* inPlanes[1] = {in};
  int got = swr_convert(swr_, outPlanes, room, in ? inPlanes : nullptr, in ? frames : 0);
  if (got < 0) return E_FAIL;
  return Deliver(converted_.data(), got);
}

// Replaces the base class's one-buffer-in, one-buffer-out Receive, since a rate change makes the
// output length vary. The order matters: type change, then time line, then data.
HRESULT AudioConverter::Receive(IMediaSample* sample) {
  // Filled in by the input pin's own Receive before it calls the filter.
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  if (!swr_) return VFW_E_WRONG_STATE;
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
    // The old format's tail goes out first; then the converter starts on the new one.
    HRESULT hr = Convert(nullptr, 0);
    if (FAILED(hr)) return hr;
    CMediaType mt;
    hr = mt.Set(*props->pMediaType);
    if (FAILED(hr)) return hr;
    PcmFormat f;
    if (!PcmFormatOfType(&mt, &f)) return VFW_E_TYPE_NOT_ACCEPTED;
    hr = m_pInput->SetMediaType(&mt);
    if (FAILED(hr)) return hr;
    in_ = f;
    // Also clears timed_, so this sample's time stamp becomes the new base.
    hr = Open();
    if (FAILED(hr)) return hr;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG length = sample->GetActualDataLength();
  if (!data || length < 0) return E_POINTER;
  int frames = int(std::min<LONG>(length, sample->GetSize()) / in_.blockAlign);  // a partial frame is left out
  preroll_ = (props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0;
  // Only ever set here; Deliver clears it once a buffer has carried it, so the mark survives
  // samples that yield no output.
  if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) discontinuity_ = true;
  if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) {
    REFERENCE_TIME t = props->tStart;
    if (timed_) {
      // With base_ 0 and 44100 frames taken at 44100 Hz, 10000000 is expected. A stamp of 10050000
      // is 5 ms off and is ignored in favour of the count; 10200000 is 20 ms off and starts a new
      // time line.
      REFERENCE_TIME expected = base_ + inFrames_ * UNITS / in_.rate;
      if (t - expected > kGapTolerance || expected - t > kGapTolerance) {
        // A gap: what the resampler holds belongs before it.
        HRESULT hr = Convert(nullptr, 0);
        if (FAILED(hr)) return hr;
        // Keeps the options and matrix but empties the buffers, and makes the drained resampler
        // usable again.
        if (swr_init(swr_) < 0) return E_FAIL;
        timed_ = false;
        discontinuity_ = true;
      }
    }
    if (!timed_) {
      timed_ = true;
      base_ = t;
      inFrames_ = outFrames_ = 0;
    }
  }
  // An empty sample has still had its say on time stamps and discontinuity.
  if (frames == 0) return S_OK;
  inFrames_ += frames;
  return Convert(data, frames);
}

HRESULT AudioConverter::EndOfStream() {
  // The input pin holds the receive lock.
  if (swr_) {
    // A failure to deliver the tail is not reported, so the end of stream is passed on regardless.
    Convert(nullptr, 0);
    swr_init(swr_);
    timed_ = false;
    discontinuity_ = true;
  }
  return CTransformFilter::EndOfStream();
}

HRESULT AudioConverter::EndFlush() {
  {
    // Keeps the reset from running while Receive is inside the resampler. What is buffered is
    // thrown away here rather than delivered.
    CAutoLock l(&m_csReceive);
    if (swr_) swr_init(swr_);
    timed_ = false;
    inFrames_ = outFrames_ = 0;
    discontinuity_ = true;
  }
  return CTransformFilter::EndFlush();
}

// ---- registration ----

namespace {

// The output lists integer PCM alone, although CheckTransform takes float output as well.
zrdshow::SystemFilterPins AcmPins() {
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_IEEE_FLOAT}};
  static const REGPINTYPES kOut[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  static const REGFILTERPINS2 kPins[] = {{0, 1, 2, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, kOut, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

const zrdshow::SystemClass g_acm(CLSID_ACMWrapper, u"ACM Wrapper", zrdshow::CreateObject<AudioConverter::CreateInstance>,
                                 MERIT_NORMAL, AcmPins);

// The PCM codec of the audio compressors as the device enumerator lists codecs
// ("@device:cm:{audio compressors}\1PCM": the format tag, then the name), served by this filter.
HRESULT RegisterPcmCodec(BOOL reg) {
  std::u16string path = zrdshow::CodecCategoryPath(CLSID_AudioCompressorCategory) + u"\\1PCM";
  if (!reg) {
    // The result is ignored, so removing a missing key counts as success.
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    return S_OK;
  }
  zrdshow::SystemFilterPins pins = AcmPins();
  REGFILTER2 rf2{};
  rf2.dwVersion = 2;
  rf2.dwMerit = MERIT_NORMAL;
  rf2.cPins2 = pins.count;
  rf2.rgPins2 = pins.pins;
  std::basic_string<BYTE> data;
  HRESULT hr = zrdshow::BuildFilterData(&rf2, &data);
  if (FAILED(hr)) return hr;
  zrdshow::RegKey key;
  // Each write runs only if the one before succeeded, so err holds the first failure.
  LONG err = key.Create(HKEY_CURRENT_USER, path);
  if (err == ERROR_SUCCESS) err = key.WriteString(u"FriendlyName", u"PCM");
  if (err == ERROR_SUCCESS) err = key.WriteString(u"CLSID", zrdshow::GuidText(CLSID_ACMWrapper));
  if (err == ERROR_SUCCESS) err = key.WriteRaw(u"FilterData", REG_BINARY, data.data(), DWORD(data.size()));
  return err == ERROR_SUCCESS ? S_OK : zrdshow::RegResult(err);
}

const zrdshow::SystemRegistration g_pcmCodec(RegisterPcmCodec);

}  // namespace
}  // namespace zrconv
