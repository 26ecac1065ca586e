// DV Video Encoder (CLSID_DVVideoEnc): uncompressed video (I420, YUY2, UYVY, RGB24, RGB32) to
// DV25 ('dvsd') with libavcodec's dvvideo. DV has two picture sizes: 720x480 at 29.97 frames a
// second (NTSC, 4:1:1) and 720x576 at 25 (PAL, 4:2:0); other sizes are refused at connection.
// Frames go on the grid of the system's rate by their start times (a frame whose place is
// taken is dropped). A sample too short for its picture, or a format change mid-stream to
// another size, ends the stream with EC_ERRORABORT. Listed as "DV Video Encoder" in the video
// compressors ("@device:sw:{33D9A760-...}\DV Video Encoder").
#pragma once

#include <streams.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SwsContext;

namespace zrff {

class DvEncoder final : public CTransformFilter, public IDVEnc {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~DvEncoder() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // IDVEnc: DV25 ('dvsd') at full size only. The video format chosen (NTSC or PAL) is the
  // picture size the input must have from then on (720x480 or 720x576); before a choice the
  // input decides. Another format or resolution: E_INVALIDARG. No DV info is kept.
  STDMETHODIMP get_IFormatResolution(int* VideoFormat, int* DVFormat, int* Resolution, BYTE fDVInfo,
                                     DVINFO* sDVInfo) override;
  STDMETHODIMP put_IFormatResolution(int VideoFormat, int DVFormat, int Resolution, BYTE fDVInfo,
                                     DVINFO* sDVInfo) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

 private:
  DvEncoder(LPUNKNOWN outer);
  // The picture of an input type: its FFmpeg format, size, stride and bytes; false for others.
  struct Input {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0, stride = 0;
    bool bottomUp = false;
    size_t size = 0;
    bool wide = false;  // shown at 16:9
  };
  static bool ParseInput(const AM_MEDIA_TYPE* mt, Input* in);
  HRESULT Open(const Input& in, AVCodecContext** out) const;
  HRESULT Abort(HRESULT hr);
  HRESULT Drain(bool end);

  Input in_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int64_t lastPts_ = AV_NOPTS_VALUE;
  HRESULT failed_ = S_OK;
  int videoFormat_ = 0;  // DVENCODERVIDEOFORMAT_*, 0 before a choice
};

}  // namespace zrff
