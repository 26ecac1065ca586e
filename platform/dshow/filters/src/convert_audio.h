// ACM Wrapper (CLSID_ACMWrapper): converts PCM to PCM with libswresample: sample rate, channel
// count (mono to both stereo sides at its level, stereo to mono as the average, more channels
// mixed down or up without going beyond full scale) and sample format.
//
// Formats, in and out: WAVE_FORMAT_PCM of 8 (unsigned), 16, 24 or 32 bits, WAVE_FORMAT_IEEE_FLOAT
// of 32 bits, and WAVE_FORMAT_EXTENSIBLE with KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT (its
// channel mask gives the speaker layout; plain formats of more than two channels take the usual
// layout of their count). Up to 8 channels, 1000 to 768000 samples per second.
//
// Output types offered: 16-bit PCM at the input's rate and channels first, 16-bit stereo and
// mono at the input rate, the input format itself, 16-bit 48000 Hz at the input's channels (two
// for more), then 48000, 44100, 22050, 11025 and 8000 Hz in stereo and mono, 16 and 8 bits. Any PCM output a downstream pin proposes, or a caller gives
// to ConnectDirect, is accepted; while running the output type stays fixed.
//
// Time stamps: output times come from a running count of output samples from the first time
// stamp after a start, flush or gap (a jump of more than 10 ms against the input's own count),
// so they stay sample-accurate over any rate change. End of stream drains what the resampler
// holds; a flush or a gap starts it afresh.
#pragma once

#include <streams.h>
#include <streams/transfrm.h>

#include <cstdint>
#include <vector>

struct SwrContext;

namespace zrconv {

// A PCM format as the converter handles it.
struct PcmFormat {
  int rate = 0;
  int channels = 0;
  int bytes = 0;         // container bytes of one sample: 1, 2, 3 or 4
  bool floating = false;
  uint64_t channelMask = 0;  // speaker bits; 0 for the usual layout of the count
  int blockAlign = 0;
};

// The PCM format of an audio media type; false for any other type or a malformed block.
bool PcmFormatOfType(const AM_MEDIA_TYPE* mt, PcmFormat* format);

class AudioConverter final : public CTransformFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~AudioConverter() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 private:
  AudioConverter(LPUNKNOWN outer, HRESULT* phr);
  // (Re)makes the resampler for the current types; forgets the time line.
  HRESULT Open();
  // Converts frames of input (none: drains) and delivers the result.
  HRESULT Convert(const BYTE* data, int frames);
  HRESULT Deliver(const BYTE* data, int frames);

  SwrContext* swr_ = nullptr;
  PcmFormat in_, out_;
  std::vector<uint8_t> unpacked_;  // 24-bit input widened to 32 bits, reused
  std::vector<uint8_t> converted_;  // resampler output, reused
  // The time line: output times are base_ + outFrames_ / out rate.
  bool timed_ = false;
  REFERENCE_TIME base_ = 0;
  int64_t inFrames_ = 0, outFrames_ = 0;
  bool discontinuity_ = true;
  bool preroll_ = false;
};

}  // namespace zrconv
