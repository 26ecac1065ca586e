// DV Mux: one DV video input (dvsd) and one 16-bit PCM audio input (48, 44.1 or 32 kHz, stereo)
// in, DV frames with the audio in their audio blocks out, one timed sample per
// frame (MEDIATYPE_Interleaved / dvsd, or as video for writers that take only audio and video).
// The audio input is optional.
#pragma once

#include "ff_mux.h"

namespace zrdshow {

class DVMux final : public FFMux {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  DVMux(LPUNKNOWN pUnk, HRESULT* phr);

 protected:
  HRESULT AcceptCodec(const zrff::CodecSetup& codec) override;
  void Configure(AVFormatContext* ctx, AVDictionary** options, bool readBack) override;
};

}  // namespace zrdshow
