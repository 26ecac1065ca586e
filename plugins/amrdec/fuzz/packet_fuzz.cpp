// AMR input samples into the frame loop: each sample parsed on its own, the marker search of the
// framed form, every frame type, samples whose times give their frame count. Input: 1 byte of
// set-up (framed, discontinuities, counted frames), then samples, each a 16-bit little-endian
// length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "amr_frames.h"

namespace {

class Sink final : public CBaseAMRDecoder {
 protected:
  HRESULT GetOutputFrame(OutputFrame* frame) override {
    frame->data = buffer_;
    return S_OK;
  }
  HRESULT DeliverFrame(OutputFrame& frame, LONG bytes, REFERENCE_TIME start, REFERENCE_TIME stop) override {
    Delivery d{};
    if (SUCCEEDED(PlanDelivery(start, stop, ticksPerSample_, bytes, &d)) && d.keepBytes < bytes)
      std::memmove(frame.data, frame.data + (bytes - d.keepBytes), size_t(d.keepBytes));
    return S_OK;
  }
  void ReleaseFrame(OutputFrame&) override {}

 private:
  BYTE buffer_[kFrameBytes];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Sink d;
  d.framed_ = data[0] & 1;
  d.inFormat_.nSamplesPerSec = 8000;
  d.inFormat_.nAvgBytesPerSec = (data[0] & 2) ? 1 : 1525;  // a tiny declared rate: the least buffer
  d.outFormat_.nSamplesPerSec = 8000;
  d.ticksPerSample_ = 1250.0;
  if (FAILED(d.Init(d.framed_))) return 0;
  size_t pos = 1;
  REFERENCE_TIME t = (data[0] & 4) ? -100000 : 0;
  while (pos + 2 <= size) {
    size_t n = size_t(data[pos]) | (size_t(data[pos + 1]) << 8);
    pos += 2;
    if (n > size - pos) n = size - pos;
    bool discontinuity = (data[0] & 8) && (n & 1);
    // A stop time that tells 0 to 7 frames.
    REFERENCE_TIME stop = t + 200000 * REFERENCE_TIME(n & 7);
    int frames = (data[0] & 16) ? d.FramesOfSpan(t, stop, LONG(n)) : 0;
    d.ProcessSample(data + pos, LONG(n), t, discontinuity, frames);
    t += 200000;
    pos += n;
  }
  return 0;
}
