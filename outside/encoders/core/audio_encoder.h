// The common part of the audio encoder filters: PCM in (8, 16, 24 or 32-bit integer or 32-bit
// float, plain or extensible, 1 to 8 channels), resampled and remixed by libswresample to the
// rate and channels the encoder's settings ask for, cut into the codec's frames and handed to
// the codec binding of the subclass; compressed audio out.
//
// Output times count the samples from the first input time after a start or flush. The end
// of the stream codes what is left (a short last frame) and drains the codec. A sample whose
// length is not a whole number of blocks, or a format change to anything but PCM, stops the
// stream with EC_ERRORABORT.
#pragma once

#include <streams.h>

#include <cstdint>
#include <vector>

#include "enc_settings.h"
#include "encoder_filter.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace zmenc {

// The PCM an input media type describes.
struct PcmInput {
  int rate = 0, channels = 0;
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  int blockAlign = 0;
  bool packed24 = false;  // 3-byte samples, widened to 32 bits before conversion
};

// The PCM of an audio type; VFW_E_TYPE_NOT_ACCEPTED for any other.
HRESULT ParsePcmInput(const AM_MEDIA_TYPE* mt, PcmInput* in);

class AudioEncoder : public EncoderFilter {
 public:
  ~AudioEncoder() override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;
  HRESULT MakeOutputType(CMediaType* mt) override;

 protected:
  AudioEncoder(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, Settings* settings);

  // The codec binding. Open, OutputType and Close also run at connection time for the type.
  struct Target {
    int rate = 0, channels = 0;
  };
  virtual Target TargetOf(const std::vector<double>& s, const PcmInput& in) const = 0;
  // Opens the codec for interleaved 16-bit samples of `t`.
  virtual HRESULT OpenCodec(const std::vector<double>& s, const Target& t) = 0;
  // Samples per channel of one frame of the open codec.
  virtual int FrameSize() const = 0;
  virtual HRESULT OutputType(CMediaType* mt) = 0;
  // One frame of `samples` (at most FrameSize(); fewer only at the end) of interleaved 16-bit
  // samples, or null to drain; each coded packet goes out through Emit.
  virtual HRESULT EncodeFrame(const int16_t* pcm, int samples, int64_t pts) = 0;
  virtual void CloseCodec() = 0;
  // Delivers one coded packet; pts and duration in samples of the target rate.
  HRESULT Emit(const uint8_t* data, int size, int64_t pts, int64_t duration);
  // Largest packet the codec makes.
  virtual LONG MaxPacket() const { return 65536; }

  Target target_;

 private:
  HRESULT Convert(const uint8_t* data, int frames);
  HRESULT EncodePending(bool last);
  HRESULT OpenResampler();

  // Streaming state, under m_csReceive.
  bool open_ = false;
  PcmInput in_;
  SwrContext* swr_ = nullptr;
  std::vector<int16_t> pending_;  // converted, not yet coded
  std::vector<uint8_t> widened_;
  int64_t coded_ = 0;             // samples handed to the codec since the time base
  REFERENCE_TIME base_ = 0;
  bool timed_ = false;
  bool discontinuity_ = true;
  bool typeChanged_ = false;
};

}  // namespace zmenc
