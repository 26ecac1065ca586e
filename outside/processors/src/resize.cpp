// The resize processor (IZMVResize): swscale into a picture placed in a frame.
#include <algorithm>
#include <cstdint>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "ff_threaded_scale.h"
#include "processors.h"
#include "proc_filter.h"
#include "settings_box.h"
#include "zmvproc.h"

namespace zmv {

namespace {

// Scales or copies pictures into a rectangle inside an output frame, with the rest of the frame
// filled. Settings live in a lock-guarded box, and MakePlan turns them and an input layout into
// the frame size and the rectangle. OutputFor, BeginStream and OutputSize share that function, so
// the offered type, the stream and the size getters follow the same rules. BeginStream must
// succeed before ProcessPicture: it takes the snapshot, plan, scaler and scratch picture that each
// picture then uses. Settings written later do not reach a running stream.
constexpr LONG kMaxSize = 8192;
// Scales from or to pictures of this area up run on up to kMaxScaleThreads slice threads.
constexpr int64_t kThreadedArea = 640 * 360;
constexpr int kMaxScaleThreads = 4;

// Zero is allowed because MakePlan reads it as "take the size from elsewhere". So 0, 8 and 8192
// pass, while 4, -1 and 9000 are refused.
bool SizeOk(LONG v) { return v == 0 || (v >= 8 && v <= kMaxSize); }

struct ResizeSettings {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  LONG outWidth = 0, outHeight = 0, frameWidth = 0, frameHeight = 0;
  LONG mode = 1;
  LONG a = 0, b = 0, c = 1, d = 2, e = 3, f = 0, g = 1;

  // Tested on a copy before that copy replaces the stored settings. MakePlan depends on it: d is a
  // divisor there and must not be zero.
  bool Valid() const {
    return (enabled == VARIANT_FALSE || enabled == VARIANT_TRUE) && SizeOk(outWidth) && SizeOk(outHeight) &&
           SizeOk(frameWidth) && SizeOk(frameHeight) && (mode == 0 || mode == 1 || mode == 2 || mode == 4) &&
           (a == 0 || a == 1) && b >= 0 && b <= 0xFFFFFF && (c == 0 || c == 1) &&
           (d == 1 || d == 2 || d == 4 || d == 8 || d == 16) && e >= 1 && e <= 10 && f >= 0 && f <= 3 &&
           (g == 0 || g == 1);
  }

  // The order here is the layout of the memory image, so moving or adding a field makes older
  // images load wrongly. It stops at the first failure, possibly half filled, which is why the box
  // runs it on a copy.
  HRESULT Exchange(CZRArchive& ar) {
    HRESULT hr = ar.Exchange("Enabled", enabled);
    // Runs parallel to names below: entry i of one belongs to entry i of the other.
    LONG* fields[] = {&outWidth, &outHeight, &frameWidth, &frameHeight, &mode, &a, &b, &c, &d, &e, &f, &g};
    const char* names[] = {"OutputWidth", "OutputHeight", "FrameWidth", "FrameHeight", "ResizeMode", "SettingA",
                           "SettingB",    "SettingC",     "SettingD",   "SettingE",    "SettingF",   "SettingG"};
    for (size_t i = 0; i < std::size(fields) && SUCCEEDED(hr); ++i) hr = ar.Exchange(names[i], *fields[i]);
    return hr;
  }
};

// Where the scaled picture goes in the output frame.
struct Plan {
  // MakePlan keeps x + w within frameW and y + h within frameH.
  int frameW, frameH;
  int x, y, w, h;
};

// Rounds down, but never below one step: 130 by 16 gives 128, and 5 by 8 gives 8, so a side cannot
// become zero.
int AlignDown(int v, int a) { return std::max(a, v / a * a); }

// Goes from box to fitted shape to frame to position. Disabled settings give a plan that covers an
// unchanged frame.
Plan MakePlan(const ResizeSettings& s, const VideoLayout& in) {
  if (!s.enabled) return {in.width, in.height, 0, 0, in.width, in.height};
  int boxW = s.outWidth ? s.outWidth : in.width;
  int boxH = s.outHeight ? s.outHeight : in.height;
  // With g at 0 the box cannot exceed the source: an asked width of 320 for a 176 wide input
  // becomes 176.
  if (!s.g) {
    boxW = std::min(boxW, in.width);
    boxH = std::min(boxH, in.height);
  }
  int w = boxW, h = boxH;
  if (s.a == 1) {
    // The source's shape as shown (its pixels' shape applied) inside the box of square pixels.
    int64_t shapeW = 0, shapeH = 0;
    DisplayShape(in, &shapeW, &shapeH);
    // Cross-multiplied to compare shapes without fractions. For 176x144 square pixels in 160x160,
    // 28160 > 23040, so the width fills the box and h = 160 * 144 / 176 = 130. The 64-bit products
    // cannot overflow at these sizes.
    if (shapeW * boxH > int64_t(boxW) * shapeH)
      h = int(int64_t(boxW) * shapeH / shapeW);
    else
      w = int(int64_t(boxH) * shapeW / shapeH);
  }
  int align = int(s.d);
  // An unset frame follows the box and not the fitted w and h; that is what leaves bars around a
  // fitted picture.
  int frameW = AlignDown(s.frameWidth ? s.frameWidth : boxW, align);
  int frameH = AlignDown(s.frameHeight ? s.frameHeight : boxH, align);
  // Subsampled chroma needs even sizes and positions inside the frame.
  int even = ChromaHalvesWidth(in.pix) ? 2 : 1, evenH = ChromaHalvesHeight(in.pix) ? 2 : 1;
  // A picture larger than the frame is squeezed to it, not cut: outWidth 320 in frameWidth 160
  // gives w = 160.
  w = std::min(AlignDown(w, std::max(align, even)), frameW);
  h = std::min(AlignDown(h, std::max(align, evenH)), frameH);
  // Halves the free space, then rounds down to an even position where chroma is halved: (160 -
  // 130) / 2 = 15 becomes 14. With c at 0 the picture sits at the top left.
  int x = s.c ? (frameW - w) / 2 / even * even : 0;
  int y = s.c ? (frameH - h) / 2 / evenH * evenH : 0;
  return {frameW, frameH, x, y, w, h};
}

// The default case is mode 4, the one value left that Valid lets through. The bits of f add up, so
// 3 asks for both accurate rounding and full chroma.
int SwsFlags(const ResizeSettings& s) {
  int flags = 0;
  switch (s.mode) {
    case 0: flags = SWS_POINT; break;
    case 1: flags = SWS_FAST_BILINEAR; break;
    case 2: flags = SWS_LANCZOS; break;
    default: flags = SWS_BICUBIC; break;
  }
  if (s.f & 1) flags |= SWS_ACCURATE_RND;
  if (s.f & 2) flags |= SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
  return flags;
}

class Resize final : public ProcFilter, public IZMVResize {
 public:
  explicit Resize(LPUNKNOWN outer)
      : ProcFilter("Vorn Video Resize", outer, CLSID_ZMVResize, u"Vorn Video Resize"), box_(&m_csSettings) {}
  // av_image_alloc puts all planes in one block, so freeing data[0] frees the whole scratch
  // picture. Both calls accept null, as when no scaler was ever made.
  ~Resize() override {
    sws_freeContext(sws_);
    av_freep(&scratch_.data[0]);
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP get_Enabled(VARIANT_BOOL* p) override { return Get(p, &ResizeSettings::enabled); }
  // Any non-zero value is stored as VARIANT_TRUE, since Valid refuses others such as 1.
  STDMETHODIMP put_Enabled(VARIANT_BOOL v) override {
    return Set(&ResizeSettings::enabled, VARIANT_BOOL(v ? VARIANT_TRUE : VARIANT_FALSE));
  }
  STDMETHODIMP put_SettingA(LONG v) override { return Set(&ResizeSettings::a, v); }
  STDMETHODIMP put_OutputWidth(LONG v) override { return Set(&ResizeSettings::outWidth, v); }
  STDMETHODIMP put_OutputHeight(LONG v) override { return Set(&ResizeSettings::outHeight, v); }
  STDMETHODIMP get_ResizeMode(LONG* p) override { return Get(p, &ResizeSettings::mode); }
  STDMETHODIMP put_ResizeMode(LONG v) override { return Set(&ResizeSettings::mode, v); }
  // Gives the computed frame width, unlike get_OutputWidth, which returns the setting as written,
  // 0 included.
  STDMETHODIMP GetOutputWidth(LONG* p) override { return OutputSize(p, nullptr); }
  STDMETHODIMP GetOutputHeight(LONG* p) override { return OutputSize(nullptr, p); }
  STDMETHODIMP put_SettingB(LONG v) override { return Set(&ResizeSettings::b, v); }
  STDMETHODIMP BeginUpdate() override { return box_.Begin(); }
  STDMETHODIMP EndUpdate(LONG discard) override { return box_.End(discard); }
  STDMETHODIMP Reset() override { return box_.Reset(); }
  STDMETHODIMP put_SettingC(LONG v) override { return Set(&ResizeSettings::c, v); }
  STDMETHODIMP put_SettingD(LONG v) override { return Set(&ResizeSettings::d, v); }
  STDMETHODIMP put_FrameWidth(LONG v) override { return Set(&ResizeSettings::frameWidth, v); }
  STDMETHODIMP put_FrameHeight(LONG v) override { return Set(&ResizeSettings::frameHeight, v); }
  STDMETHODIMP put_SettingE(LONG v) override { return Set(&ResizeSettings::e, v); }
  STDMETHODIMP put_SettingF(LONG v) override { return Set(&ResizeSettings::f, v); }
  STDMETHODIMP put_SettingG(LONG v) override { return Set(&ResizeSettings::g, v); }
  STDMETHODIMP get_SettingA(LONG* p) override { return Get(p, &ResizeSettings::a); }
  STDMETHODIMP get_OutputWidth(LONG* p) override { return Get(p, &ResizeSettings::outWidth); }
  STDMETHODIMP get_OutputHeight(LONG* p) override { return Get(p, &ResizeSettings::outHeight); }
  STDMETHODIMP get_SettingB(LONG* p) override { return Get(p, &ResizeSettings::b); }
  STDMETHODIMP get_SettingC(LONG* p) override { return Get(p, &ResizeSettings::c); }
  STDMETHODIMP get_SettingD(LONG* p) override { return Get(p, &ResizeSettings::d); }
  STDMETHODIMP get_FrameWidth(LONG* p) override { return Get(p, &ResizeSettings::frameWidth); }
  STDMETHODIMP get_FrameHeight(LONG* p) override { return Get(p, &ResizeSettings::frameHeight); }
  STDMETHODIMP get_SettingE(LONG* p) override { return Get(p, &ResizeSettings::e); }
  STDMETHODIMP get_SettingF(LONG* p) override { return Get(p, &ResizeSettings::f); }
  STDMETHODIMP get_SettingG(LONG* p) override { return Get(p, &ResizeSettings::g); }

  HRESULT Serialize(CZRArchive& ar) override { return box_.Serialize(ar); }

 protected:
  HRESULT QueryProcessorInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IZMVResize) return GetInterface(static_cast<IZMVResize*>(this), ppv);
    return E_NOINTERFACE;
  }

  HRESULT OutputFor(const VideoLayout& in, REFERENCE_TIME inTime, VideoLayout* out, REFERENCE_TIME* outTime) override {
    const ResizeSettings s = box_.Committed();
    Plan p = MakePlan(s, in);
    *out = Resized(in, p.frameW, p.frameH);
    // A picture fitted or scaled to another size has square pixels; one stretched to its own size
    // is left as it is.
    if (s.enabled && (s.a == 1 || p.frameW != in.width || p.frameH != in.height)) out->pixelX = out->pixelY = 0;
    *outTime = inTime;
    return S_OK;
  }

  // Plans again from the committed settings, which may have changed since the type was agreed,
  // then forces the result into the agreed frame. Returns S_FALSE before making a scaler when
  // disabled and the sizes match.
  HRESULT BeginStream(const VideoLayout& in, const VideoLayout& out) override {
    run_ = box_.Committed();
    plan_ = MakePlan(run_, in);
    // The frame is what was negotiated.
    plan_.frameW = out.width;
    plan_.frameH = out.height;
    // Sizes are cut before positions, because the limits for x and y use the new w and h.
    plan_.w = std::min(plan_.w, out.width);
    plan_.h = std::min(plan_.h, out.height);
    plan_.x = std::min(plan_.x, out.width - plan_.w);
    plan_.y = std::min(plan_.y, out.height - plan_.h);
    if (!run_.enabled && in.width == out.width && in.height == out.height) return S_FALSE;
    copy_ = plan_.w == in.width && plan_.h == in.height;
    if (!copy_) {
      // The first value sets the width of the Lanczos window, so it is handed over for mode 2
      // alone.
      double params[2] = {double(run_.e), 0};
      sws_freeContext(sws_);
      // Large pictures are scaled on slice threads, a band of rows each: a large input costs
      // as much as a large output, whatever size it is scaled to.
      threads_ = std::max(int64_t(plan_.w) * plan_.h, int64_t(in.width) * in.height) >= kThreadedArea
                     ? zrff::ScaleThreads(kMaxScaleThreads)
                     : 1;
      shapeIn_ = {in.width, in.height, in.pix};
      shapeOut_ = {plan_.w, plan_.h, in.pix};
      // 1280x720 down to 176x144 counts 921600 pixels against the limit of 230400 and may use
      // threads; 176x144 to 96x80 gets one.
      sws_ = zrff::MakeThreadedScaler(shapeIn_, shapeOut_, SwsFlags(run_), run_.mode == 2 ? params : nullptr,
                                      threads_);
      if (!sws_) return E_OUTOFMEMORY;
      // Must come before the reset below, which would lose the pointer to an earlier run's buffer.
      av_freep(&scratch_.data[0]);
      scratch_ = Picture{};
      scratch_.pix = in.pix;
      scratch_.width = plan_.w;
      scratch_.height = plan_.h;
      if (av_image_alloc(scratch_.data, scratch_.linesize, plan_.w, plan_.h, in.pix, 64) < 0) return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT ProcessPicture(const Picture& in, const SampleTimes& t) override {
    return DeliverPicture(
        [&](const Picture& frame) {
          // A picture that covers the frame skips the fill, as every filled pixel would be
          // overwritten.
          bool whole = plan_.w == frame.width && plan_.h == frame.height;
          if (!whole) FillPicture(frame, uint32_t(run_.b));
          Picture dst = whole ? frame : SubPicture(frame, plan_.x, plan_.y, plan_.w, plan_.h);
          if (copy_) {
            CopyPicture(dst, in);
          } else if (Aligned(dst)) {
            if (Scale(in, dst) < 0) return E_FAIL;
          } else {
            // swscale's fast paths want aligned rows: scale aside, then copy.
            if (Scale(in, scratch_) < 0) return E_FAIL;
            CopyPicture(dst, scratch_);
          }
          return S_OK;
        },
        t);
  }

 private:
  // Returns E_INVALIDARG and keeps the old settings when the changed copy is not valid as a whole.
  template <class T>
  HRESULT Set(T ResizeSettings::*field, T v) {
    return box_.Put([&](ResizeSettings& s) { s.*field = v; });
  }
  template <class T>
  HRESULT Get(T* p, T ResizeSettings::*field) {
    if (!p) return E_POINTER;
    *p = box_.Current().*field;
    return S_OK;
  }

  // Must use the same threads_ value that sws_ was made with. A negative result means failure.
  int Scale(const Picture& in, const Picture& out) {
    if (threads_ > 1) return zrff::ScaleThreaded(sws_, shapeIn_, in.data, in.linesize, shapeOut_, out.data, out.linesize);
    return sws_scale(sws_, in.data, in.linesize, 0, in.height, out.data, out.linesize);
  }

  // ORs address and stride so that a stray low bit in either shows: a stride of 88 leaves 8 and
  // fails.
  static bool Aligned(const Picture& p) {
    for (int i = 0; i < 4 && p.data[i]; ++i)
      if ((reinterpret_cast<uintptr_t>(p.data[i]) | uintptr_t(p.linesize[i] < 0 ? -p.linesize[i] : p.linesize[i])) % 16)
        return false;
    return true;
  }

  // The getters pass one pointer and null for the other, so two nulls mean the caller's own
  // pointer was null.
  HRESULT OutputSize(LONG* w, LONG* h) {
    if (!w && !h) return E_POINTER;
    ResizeSettings s = box_.Current();
    LONG ow = 0, oh = 0;
    VideoLayout in;
    HRESULT hr = S_OK;
    {
      // Keeps the connection from changing while its type is read. The settings were copied
      // earlier, so the two locks are not held together.
      CAutoLock lock(&m_csFilter);
      GetPin(0);
      hr = m_pInput && m_pInput->IsConnected() ? LayoutOfType(&m_pInput->CurrentMediaType(), &in) : S_FALSE;
    }
    if (hr == S_OK) {
      Plan p = MakePlan(s, in);
      ow = p.frameW;
      oh = p.frameH;
    } else if (s.enabled) {
      // Not connected: what the settings alone tell (0 where the size follows the source).
      ow = s.frameWidth ? s.frameWidth : s.outWidth;
      oh = s.frameHeight ? s.frameHeight : s.outHeight;
    }
    if (w) *w = ow;
    if (h) *h = oh;
    return S_OK;
  }

  SettingsBox<ResizeSettings> box_;
  // The settings as they stood at BeginStream.
  ResizeSettings run_;
  Plan plan_{};
  bool copy_ = false;
  SwsContext* sws_ = nullptr;
  int threads_ = 1;
  zrff::ScaleShape shapeIn_, shapeOut_;
  Picture scratch_;
};

}  // namespace

CUnknown* CALLBACK CreateResize(LPUNKNOWN outer, HRESULT* phr) { return CreateProcessor<Resize>(outer, phr); }

}  // namespace zmv
