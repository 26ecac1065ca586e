// The crop processor (IZMVCrop): a rectangle of the source, copied out.
#include <algorithm>
#include <new>

#include "processors.h"
#include "proc_filter.h"
#include "settings_box.h"
#include "zmvproc.h"

namespace zmv {

namespace {

// Cuts a rectangle out of each picture and delivers it as a smaller picture. The property methods
// go through a settings box, and CropRect turns the committed settings into a rectangle that fits
// the source. OutputFor uses it to announce the output size, BeginStream works it out again and
// fixes it in rect_, and ProcessPicture copies just that part, so a setting written while
// streaming does not move the rectangle.
constexpr LONG kMaxCoordinate = 16384;

struct CropSettings {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  LONG left = 0, top = 0, right = 0, bottom = 0;

  // Each coordinate is checked by itself. A right edge left of the left edge passes here, since
  // the edges are written one at a time; CropRect catches it.
  bool Valid() const {
    auto ok = [](LONG v) { return v >= 0 && v <= kMaxCoordinate; };
    return (enabled == VARIANT_FALSE || enabled == VARIANT_TRUE) && ok(left) && ok(top) && ok(right) && ok(bottom);
  }

  // The first failure ends the exchange and is returned; the fields after it are not touched.
  HRESULT Exchange(CZRArchive& ar) {
    HRESULT hr = ar.Exchange("Enabled", enabled);
    if (SUCCEEDED(hr)) hr = ar.Exchange("Left", left);
    if (SUCCEEDED(hr)) hr = ar.Exchange("Top", top);
    if (SUCCEEDED(hr)) hr = ar.Exchange("Right", right);
    if (SUCCEEDED(hr)) hr = ar.Exchange("Bottom", bottom);
    return hr;
  }
};

struct Rect {
  int x, y, w, h;
};

// The rectangle clipped to the picture, at even places for subsampled chroma; right or bottom 0
// reach the picture's edge. False when no pixel is left.
bool CropRect(const CropSettings& s, const VideoLayout& in, Rect* r) {
  // Switched off, the whole picture is taken as it is, without rounding odd sizes.
  if (!s.enabled) {
    *r = {0, 0, in.width, in.height};
    return true;
  }
  // Halved chroma has one sample for two pixels, so an odd edge would fall inside a chroma sample.
  int evenX = ChromaHalvesWidth(in.pix) ? 2 : 1, evenY = ChromaHalvesHeight(in.pix) ? 2 : 1;
  int left = std::min<int>(s.left, in.width) / evenX * evenX;
  int top = std::min<int>(s.top, in.height) / evenY * evenY;
  int right = s.right ? std::min<int>(s.right, in.width) : in.width;
  int bottom = s.bottom ? std::min<int>(s.bottom, in.height) : in.height;
  // With halved chroma, left 5 and right 100 give left 4 and width 96. A left edge beyond the
  // picture was clipped to its width, which leaves width 0 and so no rectangle.
  int w = (right - left) / evenX * evenX, h = (bottom - top) / evenY * evenY;
  if (w <= 0 || h <= 0) return false;
  *r = {left, top, w, h};
  return true;
}

class Crop final : public ProcFilter, public IZMVCrop {
 public:
  explicit Crop(LPUNKNOWN outer) : ProcFilter("Vorn Video Crop", outer, CLSID_ZMVCrop, u"Vorn Video Crop"), box_(&m_csSettings) {}

  DECLARE_IUNKNOWN

  STDMETHODIMP get_Enabled(VARIANT_BOOL* p) override { return Get(p, &CropSettings::enabled); }
  STDMETHODIMP put_Enabled(VARIANT_BOOL v) override {
    // Any non-zero value becomes VARIANT_TRUE, because Valid accepts no other form of true.
    return Set(&CropSettings::enabled, VARIANT_BOOL(v ? VARIANT_TRUE : VARIANT_FALSE));
  }
  STDMETHODIMP put_Left(LONG v) override { return Set(&CropSettings::left, v); }
  STDMETHODIMP put_Top(LONG v) override { return Set(&CropSettings::top, v); }
  STDMETHODIMP put_Right(LONG v) override { return Set(&CropSettings::right, v); }
  STDMETHODIMP put_Bottom(LONG v) override { return Set(&CropSettings::bottom, v); }
  STDMETHODIMP get_Left(LONG* p) override { return Get(p, &CropSettings::left); }
  STDMETHODIMP get_Top(LONG* p) override { return Get(p, &CropSettings::top); }
  STDMETHODIMP get_Right(LONG* p) override { return Get(p, &CropSettings::right); }
  STDMETHODIMP get_Bottom(LONG* p) override { return Get(p, &CropSettings::bottom); }
  STDMETHODIMP Reset() override { return box_.Reset(); }

  HRESULT Serialize(CZRArchive& ar) override { return box_.Serialize(ar); }

 protected:
  HRESULT QueryProcessorInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IZMVCrop) return GetInterface(static_cast<IZMVCrop*>(this), ppv);
    return E_NOINTERFACE;
  }

  HRESULT OutputFor(const VideoLayout& in, REFERENCE_TIME inTime, VideoLayout* out, REFERENCE_TIME* outTime) override {
    Rect r;
    // A rectangle without a pixel is refused here, while the output type is being worked out.
    if (!CropRect(box_.Committed(), in, &r)) return E_INVALIDARG;
    *out = Resized(in, r.w, r.h);
    *outTime = inTime;
    return S_OK;
  }

  HRESULT BeginStream(const VideoLayout& in, const VideoLayout& out) override {
    // A new position with an unchanged size takes effect here, as only the size is bound by the
    // connection.
    CropSettings s = box_.Committed();
    if (!CropRect(s, in, &rect_) || rect_.w != out.width || rect_.h != out.height) {
      // Settings changed since the connection: the negotiated size wins, from the top left.
      rect_ = {0, 0, std::min(in.width, out.width), std::min(in.height, out.height)};
      // Still different means the output is larger than the source in some direction, which a crop
      // cannot fill.
      if (rect_.w != out.width || rect_.h != out.height) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Needs equal sizes as well as the switch: if the crop was turned off after connecting at a
    // smaller size, pictures must still be cut to that size.
    return !s.enabled && in.width == out.width && in.height == out.height ? S_FALSE : S_OK;
  }

  HRESULT ProcessPicture(const Picture& in, const SampleTimes& t) override {
    return DeliverPicture(
        [&](const Picture& frame) {
          // SubPicture selects the part of the source, so the copy into the output frame is the
          // one step that moves pixels.
          CopyPicture(frame, SubPicture(in, rect_.x, rect_.y, rect_.w, rect_.h));
          return S_OK;
        },
        t);
  }

 private:
  template <class T>
  HRESULT Set(T CropSettings::*field, T v) {
    return box_.Put([&](CropSettings& s) { s.*field = v; });
  }
  template <class T>
  HRESULT Get(T* p, T CropSettings::*field) {
    if (!p) return E_POINTER;
    *p = box_.Current().*field;
    return S_OK;
  }

  SettingsBox<CropSettings> box_;
  Rect rect_{};
};

}  // namespace

CUnknown* CALLBACK CreateCrop(LPUNKNOWN outer, HRESULT* phr) { return CreateProcessor<Crop>(outer, phr); }

}  // namespace zmv
