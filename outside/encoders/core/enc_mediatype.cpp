/*
 * Builds a temporary format context with one stream, copies the codec parameters and frame rate
 * into it, has zrff::StreamToMediaType fill the media type, and frees the context on success and
 * failure alike.
 */
#include "enc_mediatype.h"

#include "ff_mediatype.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zmenc {

HRESULT MediaTypeOfParameters(const AVCodecParameters* par, AVRational frameRate, CMediaType* mt) {
  AVFormatContext* fc = avformat_alloc_context();
  if (!fc) return E_OUTOFMEMORY;
  AVStream* st = avformat_new_stream(fc, nullptr);
  HRESULT hr = st ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && avcodec_parameters_copy(st->codecpar, par) < 0) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) {
    st->avg_frame_rate = frameRate;
    st->r_frame_rate = frameRate;
    hr = zrff::StreamToMediaType(st, mt);
  }
  avformat_free_context(fc);
  return hr;
}

}  // namespace zmenc
