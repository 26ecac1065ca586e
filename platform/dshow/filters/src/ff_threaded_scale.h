// swscale on slice threads: a context made with swscale's "threads" option scales whole pictures
// through sws_scale_frame, each thread writing its own band of rows. The caller's planes are
// wrapped in frames without a copy. The pictures equal those of a context on one thread.
#pragma once

#include <algorithm>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zrff {

struct ScaleShape {
  int width = 0, height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool operator==(const ScaleShape&) const = default;
};

// Slice threads for a large picture: one per processor the process may run on (as FFmpeg counts
// them), at most `most`.
inline int ScaleThreads(int most) { return std::clamp(av_cpu_count(), 1, std::max(1, most)); }

// A context for `threads` slice threads (1: the calling thread only); null when refused.
inline SwsContext* MakeThreadedScaler(const ScaleShape& in, const ScaleShape& out, int flags, const double* param,
                                      int threads) {
  SwsContext* c = sws_alloc_context();
  if (!c) return nullptr;
  bool ok = av_opt_set_int(c, "srcw", in.width, 0) >= 0 && av_opt_set_int(c, "srch", in.height, 0) >= 0 &&
            av_opt_set_int(c, "src_format", in.format, 0) >= 0 && av_opt_set_int(c, "dstw", out.width, 0) >= 0 &&
            av_opt_set_int(c, "dsth", out.height, 0) >= 0 && av_opt_set_int(c, "dst_format", out.format, 0) >= 0 &&
            av_opt_set_int(c, "sws_flags", flags, 0) >= 0 && av_opt_set_int(c, "threads", threads, 0) >= 0;
  if (ok && param) ok = av_opt_set_double(c, "param0", param[0], 0) >= 0 && av_opt_set_double(c, "param1", param[1], 0) >= 0;
  if (!ok || sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  return c;
}

namespace threaded_scale_detail {
inline void KeepPlanes(void*, uint8_t*) {}
// A frame over the caller's planes: a buffer that frees nothing, so that swscale refers to the
// planes instead of copying them.
inline AVFrame* WrapPlanes(const ScaleShape& s, const uint8_t* const data[4], const int stride[4]) {
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  f->width = s.width;
  f->height = s.height;
  f->format = s.format;
  for (int i = 0; i < 4; ++i) {
    f->data[i] = const_cast<uint8_t*>(data[i]);
    f->linesize[i] = stride[i];
  }
  f->buf[0] = av_buffer_create(f->data[0], 1, KeepPlanes, nullptr, 0);
  if (!f->buf[0]) av_frame_free(&f);
  return f;
}
}  // namespace threaded_scale_detail

// Scales one whole picture with a context of MakeThreadedScaler; a negative AVERROR on failure.
inline int ScaleThreaded(SwsContext* c, const ScaleShape& in, const uint8_t* const src[4], const int srcStride[4],
                         const ScaleShape& out, uint8_t* const dst[4], const int dstStride[4]) {
  AVFrame* s = threaded_scale_detail::WrapPlanes(in, src, srcStride);
  AVFrame* d = threaded_scale_detail::WrapPlanes(out, dst, dstStride);
  int r = s && d ? sws_scale_frame(c, d, s) : AVERROR(ENOMEM);
  av_frame_free(&s);
  av_frame_free(&d);
  return r;
}

}  // namespace zrff
