// The media type of a coded stream from its codec parameters, through the system's FFmpeg
// mapping (which works on a stream: one of a format context made for the purpose).
#pragma once

#include <streams.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zmenc {

HRESULT MediaTypeOfParameters(const AVCodecParameters* par, AVRational frameRate, CMediaType* mt);

}  // namespace zmenc
