// The de-interlace processor (IZMVDeinterlace): libavfilter's yadif or bwdif.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "processors.h"
#include "proc_filter.h"
#include "settings_box.h"
#include "zmvproc.h"

namespace zmv {

namespace {

// Turns interlaced 4:2:0 pictures into progressive ones with a small libavfilter graph.
// FilterLibrary finds the library's functions at run time, FilterChain owns the graph, and
// Deinterlace connects it to the streaming calls. BeginStream takes a copy of the settings and
// builds the graph, ProcessPicture pushes a picture and delivers whatever is ready, and
// DrainStream ends the input to get the last pictures out. Output can lag behind input, so time
// stamps travel through the graph and a discontinuity waits for the next delivered picture.
constexpr AVRational kRefTime = {1, 10000000};

struct DeinterlaceSettings {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  LONG a = 0;  // 1: one frame per field
  LONG b = 0;  // 1: bwdif

  bool Valid() const { return (enabled == VARIANT_FALSE || enabled == VARIANT_TRUE) && (a == 0 || a == 1) && (b == 0 || b == 1); }

  HRESULT Exchange(CZRArchive& ar) {
    HRESULT hr = ar.Exchange("Enabled", enabled);
    if (SUCCEEDED(hr)) hr = ar.Exchange("SettingA", a);
    if (SUCCEEDED(hr)) hr = ar.Exchange("SettingB", b);
    return hr;
  }
};

// libavfilter and the many libraries under it load when a de-interlacer is first built, not with
// the module: the resize and crop processors never need them.
#define ZMV_FILTER_FUNCTIONS(X)   \
  X(avfilter_graph_alloc)         \
  X(avfilter_graph_create_filter) \
  X(avfilter_get_by_name)         \
  X(avfilter_link)                \
  X(avfilter_graph_config)        \
  X(avfilter_graph_free)          \
  X(av_buffersrc_add_frame)       \
  X(av_buffersink_get_frame)      \
  X(av_buffersink_get_time_base)

// One pointer for each function in the list above, typed from the libavfilter headers; a function
// added to the list is declared and looked up without further code.
struct FilterLibrary {
#define ZMV_FILTER_POINTER(f) decltype(&::f) f = nullptr;
  ZMV_FILTER_FUNCTIONS(ZMV_FILTER_POINTER)
#undef ZMV_FILTER_POINTER

  // The loaded library, or null when it or one of its functions is missing.
  static const FilterLibrary* Get() {
    // The initialiser runs once, even with several threads calling. A failure is kept as well: Get
    // then answers null for the rest of the process.
    static const FilterLibrary* lib = []() -> const FilterLibrary* {
      // The major version comes from the headers compiled against, so that the library loaded has
      // the matching binary interface. The handle is not closed, since the pointers must stay
      // valid.
      void* dl = dlopen("libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
      if (!dl) return nullptr;
      static FilterLibrary l;
      bool all = true;
#define ZMV_FILTER_LOOKUP(f)                            \
  l.f = reinterpret_cast<decltype(l.f)>(dlsym(dl, #f)); \
  all = all && l.f;
      ZMV_FILTER_FUNCTIONS(ZMV_FILTER_LOOKUP)
#undef ZMV_FILTER_LOOKUP
      return all ? &l : nullptr;
    }();
    return lib;
  }
};

// buffer -> yadif/bwdif -> buffersink.
class FilterChain {
 public:
  ~FilterChain() { Close(); }

  HRESULT Build(int w, int h, bool bwdif, bool perField) {
    // An earlier graph goes first, so Build also serves to start afresh with empty filter history.
    Close();
    av_ = FilterLibrary::Get();
    if (!av_) return E_FAIL;
    graph_ = av_->avfilter_graph_alloc();
    if (!graph_) return E_OUTOFMEMORY;
    // Has to be set before filters are added to the graph; it keeps the filtering on a single
    // thread.
    graph_->nb_threads = 1;
    char args[160];
    // The time base equals the 100 ns reference time, so start times go in as they are.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/10000000:pixel_aspect=1/1", w, h,
                  int(AV_PIX_FMT_YUV420P));
    char deintArgs[64];
    // deint=all treats every frame as interlaced, whatever its flags say. send_field gives a
    // picture for each field, send_frame one for each frame.
    std::snprintf(deintArgs, sizeof deintArgs, "mode=%s:parity=tff:deint=all", perField ? "send_field" : "send_frame");
    AVFilterContext* deint = nullptr;
    // The order matters: create the filters, link them, then configure the graph. The first
    // failure skips the rest, and Fail frees the graph together with the filters already in it.
    if (av_->avfilter_graph_create_filter(&src_, av_->avfilter_get_by_name("buffer"), "in", args, nullptr, graph_) <
            0 ||
        av_->avfilter_graph_create_filter(&sink_, av_->avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                          graph_) < 0 ||
        av_->avfilter_graph_create_filter(&deint, av_->avfilter_get_by_name(bwdif ? "bwdif" : "yadif"), "deint",
                                          deintArgs, nullptr, graph_) < 0 ||
        av_->avfilter_link(src_, 0, deint, 0) < 0 || av_->avfilter_link(deint, 0, sink_, 0) < 0 ||
        av_->avfilter_graph_config(graph_, nullptr) < 0)
      return Fail();
    width_ = w;
    height_ = h;
    return S_OK;
  }

  void Close() {
    // avfilter_graph_free also sets graph_ to null, which IsOpen relies on and which makes a
    // second Close harmless.
    if (graph_) av_->avfilter_graph_free(&graph_);
    src_ = sink_ = nullptr;
  }
  bool IsOpen() const { return graph_ != nullptr; }

  // Copies the picture into a frame of its own, because the filters keep neighbouring frames after
  // the call, when the caller's buffer may hold something else. Needs a successful Build first.
  HRESULT Push(const Picture& p, int64_t pts) {
    AVFrame* f = av_frame_alloc();
    if (!f) return E_OUTOFMEMORY;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width_;
    f->height = height_;
    f->pts = pts;
    f->interlaced_frame = 1;
    f->top_field_first = 1;
    HRESULT hr = S_OK;
    // Allocates from the format, width and height set above, so those must come first.
    if (av_frame_get_buffer(f, 0) < 0) {
      hr = E_OUTOFMEMORY;
    } else {
      av_image_copy(f->data, f->linesize, const_cast<const uint8_t**>(p.data), p.linesize, AV_PIX_FMT_YUV420P,
                    width_, height_);
      // On success the graph takes over the frame's buffer and leaves f empty; freeing f below
      // then releases only the shell.
      if (av_->av_buffersrc_add_frame(src_, f) < 0) hr = E_FAIL;
    }
    av_frame_free(&f);
    return hr;
  }

  // A null frame marks the end of input. The graph takes no more pictures after it until it is
  // built again.
  HRESULT PushEnd() { return av_->av_buffersrc_add_frame(src_, nullptr) < 0 ? E_FAIL : S_OK; }

  // S_OK with a frame, S_FALSE when none is ready.
  HRESULT Pull(AVFrame* f) {
    int r = av_->av_buffersink_get_frame(sink_, f);
    // Needing more input and having reached the end both just mean that there is nothing to
    // deliver now.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_FALSE;
    return r < 0 ? E_FAIL : S_OK;
  }

  // The output's time base may differ from the input's, so time stamps must be converted with this
  // one.
  AVRational TimeBase() const { return av_->av_buffersink_get_time_base(sink_); }

 private:
  HRESULT Fail() {
    Close();
    return E_FAIL;
  }

  const FilterLibrary* av_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  int width_ = 0, height_ = 0;
};

class Deinterlace final : public ProcFilter, public IZMVDeinterlace {
 public:
  explicit Deinterlace(LPUNKNOWN outer)
      : ProcFilter("Vorn Video Deinterlace", outer, CLSID_ZMVDeinterlace, u"Vorn Video Deinterlace"),
        box_(&m_csSettings) {}
  ~Deinterlace() override { av_frame_free(&frame_); }

  DECLARE_IUNKNOWN

  STDMETHODIMP get_Enabled(VARIANT_BOOL* p) override { return Get(p, &DeinterlaceSettings::enabled); }
  STDMETHODIMP put_Enabled(VARIANT_BOOL v) override {
    return Set(&DeinterlaceSettings::enabled, VARIANT_BOOL(v ? VARIANT_TRUE : VARIANT_FALSE));
  }
  STDMETHODIMP put_SettingA(LONG v) override { return Set(&DeinterlaceSettings::a, v); }
  STDMETHODIMP Reset() override { return box_.Reset(); }
  STDMETHODIMP put_SettingB(LONG v) override { return Set(&DeinterlaceSettings::b, v); }
  STDMETHODIMP get_SettingA(LONG* p) override { return Get(p, &DeinterlaceSettings::a); }
  STDMETHODIMP get_SettingB(LONG* p) override { return Get(p, &DeinterlaceSettings::b); }

  HRESULT Serialize(CZRArchive& ar) override { return box_.Serialize(ar); }

 protected:
  HRESULT QueryProcessorInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IZMVDeinterlace) return GetInterface(static_cast<IZMVDeinterlace*>(this), ppv);
    return E_NOINTERFACE;
  }

  // One picture per field halves the frame time: 400000 becomes 200000. The picture size stays the
  // same, and a disabled processor takes any layout.
  HRESULT OutputFor(const VideoLayout& in, REFERENCE_TIME inTime, VideoLayout* out, REFERENCE_TIME* outTime) override {
    DeinterlaceSettings s = box_.Committed();
    // The filters work on 4:2:0 pictures with whole lines of chroma.
    if (s.enabled && (!in.planar420 || in.height < 4)) return VFW_E_TYPE_NOT_ACCEPTED;
    *out = in;
    *outTime = s.enabled && s.a ? inTime / 2 : inTime;
    return S_OK;
  }

  HRESULT BeginStream(const VideoLayout& in, const VideoLayout&) override {
    // The copy keeps method and rate constant for the stream; later writes wait for the next
    // BeginStream.
    run_ = box_.Committed();
    if (!run_.enabled) return S_FALSE;
    frameTime_ = FrameTimeOfType(&m_pInput->CurrentMediaType());
    if (!frame_ && !(frame_ = av_frame_alloc())) return E_OUTOFMEMORY;
    return chain_.Build(in.width, in.height, run_.b == 1, run_.a == 1);
  }

  // Rebuilds the graph, since it still holds pictures from before the reset and, once drained,
  // would accept no new ones.
  void ResetStream() override {
    nextPts_ = AV_NOPTS_VALUE;
    if (chain_.IsOpen() && run_.enabled) {
      VideoLayout in;
      if (SUCCEEDED(LayoutOfType(&m_pInput->CurrentMediaType(), &in))) chain_.Build(in.width, in.height, run_.b == 1, run_.a == 1);
    }
  }

  HRESULT ProcessPicture(const Picture& in, const SampleTimes& t) override {
    // A picture without a start time follows on from the one before: after 800000 with a frame
    // time of 400000 it gets 1200000. The first one falls back to 0.
    int64_t pts = t.hasStart ? t.start : (nextPts_ != AV_NOPTS_VALUE ? nextPts_ : 0);
    // Without a known frame time the guess still moves on by 1, so that guessed times keep rising.
    nextPts_ = pts + (frameTime_ > 0 ? frameTime_ : 1);
    // Remembered until a picture comes out, as this input may not produce one yet.
    discontinuity_ = discontinuity_ || t.discontinuity;
    HRESULT hr = chain_.Push(in, pts);
    return FAILED(hr) ? hr : DeliverReady();
  }

  HRESULT DrainStream() override {
    if (!chain_.IsOpen()) return S_OK;
    HRESULT hr = chain_.PushEnd();
    if (SUCCEEDED(hr)) hr = DeliverReady();
    return hr;
  }

 private:
  // Empties the sink completely, since one push can yield no picture, one or several.
  HRESULT DeliverReady() {
    AVRational tb = chain_.TimeBase();
    REFERENCE_TIME step = run_.a ? frameTime_ / 2 : frameTime_;
    for (;;) {
      HRESULT hr = chain_.Pull(frame_);
      if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
      SampleTimes out;
      out.hasStart = frame_->pts != AV_NOPTS_VALUE;
      // For example, 800000 in a time base of 1/20000000 becomes 400000 in reference time.
      out.start = out.hasStart ? av_rescale_q(frame_->pts, tb, kRefTime) : 0;
      out.hasStop = out.hasStart && step > 0;
      out.stop = out.start + step;
      out.discontinuity = discontinuity_;
      // Only the first picture after the break carries the flag.
      discontinuity_ = false;
      hr = DeliverPicture(
          [&](const Picture& dst) {
            // Starts from the destination's description to inherit its format and size, then
            // points the planes at the filter's frame.
            Picture src = dst;
            for (int i = 0; i < 3; ++i) {
              src.data[i] = frame_->data[i];
              src.linesize[i] = frame_->linesize[i];
            }
            CopyPicture(dst, src);
            return S_OK;
          },
          out);
      // Released before the result is checked, so a failed delivery keeps no buffer and frame_ is
      // empty for the next Pull.
      av_frame_unref(frame_);
      if (FAILED(hr)) return hr;
    }
  }

  template <class T>
  HRESULT Set(T DeinterlaceSettings::*field, T v) {
    return box_.Put([&](DeinterlaceSettings& s) { s.*field = v; });
  }
  template <class T>
  HRESULT Get(T* p, T DeinterlaceSettings::*field) {
    if (!p) return E_POINTER;
    *p = box_.Current().*field;
    return S_OK;
  }

  SettingsBox<DeinterlaceSettings> box_;
  DeinterlaceSettings run_;
  FilterChain chain_;
  AVFrame* frame_ = nullptr;
  REFERENCE_TIME frameTime_ = 0;
  // Start time expected for the next picture; AV_NOPTS_VALUE means that none has arrived since the
  // reset.
  int64_t nextPts_ = AV_NOPTS_VALUE;
  bool discontinuity_ = false;
};

}  // namespace

CUnknown* CALLBACK CreateDeinterlace(LPUNKNOWN outer, HRESULT* phr) { return CreateProcessor<Deinterlace>(outer, phr); }

}  // namespace zmv
