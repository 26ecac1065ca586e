// An audio encoder filter over a libavcodec audio encoder: the 16-bit frames of the common part
// are turned into the codec's sample format; its packets go out with their own times.
#pragma once

#include "audio_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zmenc {

class FfAudioEncoder : public AudioEncoder {
 public:
  ~FfAudioEncoder() override;

 protected:
  using AudioEncoder::AudioEncoder;
  virtual const char* EncoderName() const = 0;
  // Codec context fields and private options from the settings.
  virtual HRESULT Configure(const std::vector<double>& s, AVCodecContext* ctx, AVDictionary** opts) const = 0;
  // The packet as it goes out (e.g. with a header); the default copies it.
  virtual void Frame(const AVPacket* pkt, std::vector<uint8_t>* out) const;
  // Adjusts the parameters the output type is made from.
  virtual void AdjustParameters(AVCodecParameters*) const {}

  HRESULT OpenCodec(const std::vector<double>& s, const Target& t) override;
  int FrameSize() const override;
  HRESULT OutputType(CMediaType* mt) override;
  HRESULT EncodeFrame(const int16_t* pcm, int samples, int64_t pts) override;
  void CloseCodec() override;

  AVCodecContext* ctx_ = nullptr;

 private:
  HRESULT Drain();
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> framed_;
};

}  // namespace zmenc
