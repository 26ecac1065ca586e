// The frame-rate processor (IZMVFrameRateCtrl): output slots at a fixed rate, each showing the
// latest frame that starts no later than half a slot after it; frames are repeated or dropped.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "processors.h"
#include "proc_filter.h"
#include "settings_box.h"
#include "zmvproc.h"

namespace zmv {

namespace {

// Converts a stream to a fixed frame rate by laying its pictures onto numbered, evenly spaced
// slots. ProcessPicture holds each picture back until the next one arrives; only then is it known
// how many slots it covers, and EmitHeld delivers it for those, possibly none. DrainStream does
// the same for the last picture using its stop time. nextSlot_ links the calls: it is the first
// slot not yet filled, so no slot is delivered twice between resets.
struct FrameRateSettings {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  double rate = 25.0;
  VARIANT_BOOL dropOnly = VARIANT_FALSE;

  bool Valid() const {
    return (enabled == VARIANT_FALSE || enabled == VARIANT_TRUE) && std::isfinite(rate) && rate >= 1.0 &&
           rate <= 120.0 && (dropOnly == VARIANT_FALSE || dropOnly == VARIANT_TRUE);
  }

  HRESULT Exchange(CZRArchive& ar) {
    HRESULT hr = ar.Exchange("Enabled", enabled);
    if (SUCCEEDED(hr)) hr = ar.Exchange("FrameRate", rate);
    if (SUCCEEDED(hr)) hr = ar.Exchange("SettingA", dropOnly);
    return hr;
  }
};

class FrameRateCtrl final : public ProcFilter, public IZMVFrameRateCtrl {
 public:
  explicit FrameRateCtrl(LPUNKNOWN outer)
      : ProcFilter("Vorn Frame Rate Controller", outer, CLSID_ZMVFrameRateCtrl, u"Vorn Frame Rate Controller"),
        box_(&m_csSettings) {}

  DECLARE_IUNKNOWN

  STDMETHODIMP get_Enabled(VARIANT_BOOL* p) override { return Get(p, &FrameRateSettings::enabled); }
  STDMETHODIMP put_Enabled(VARIANT_BOOL v) override {
    return Set(&FrameRateSettings::enabled, VARIANT_BOOL(v ? VARIANT_TRUE : VARIANT_FALSE));
  }
  STDMETHODIMP put_FrameRate(double v) override { return Set(&FrameRateSettings::rate, v); }
  STDMETHODIMP get_FrameRate(double* p) override { return Get(p, &FrameRateSettings::rate); }
  STDMETHODIMP put_SettingA(VARIANT_BOOL v) override {
    return Set(&FrameRateSettings::dropOnly, VARIANT_BOOL(v ? VARIANT_TRUE : VARIANT_FALSE));
  }
  STDMETHODIMP Reset() override { return box_.Reset(); }
  STDMETHODIMP get_SettingA(VARIANT_BOOL* p) override { return Get(p, &FrameRateSettings::dropOnly); }

  HRESULT Serialize(CZRArchive& ar) override { return box_.Serialize(ar); }

 protected:
  HRESULT QueryProcessorInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IZMVFrameRateCtrl) return GetInterface(static_cast<IZMVFrameRateCtrl*>(this), ppv);
    return E_NOINTERFACE;
  }

  HRESULT OutputFor(const VideoLayout& in, REFERENCE_TIME inTime, VideoLayout* out, REFERENCE_TIME* outTime) override {
    // At rate 30 the announced frame time is 333333. The drop-only setting does not change it,
    // although fewer pictures may come out.
    FrameRateSettings s = box_.Committed();
    *out = in;
    *outTime = s.enabled ? REFERENCE_TIME(std::llround(1e7 / s.rate)) : inTime;
    return S_OK;
  }

  HRESULT BeginStream(const VideoLayout& in, const VideoLayout&) override {
    run_ = box_.Committed();
    if (!run_.enabled) return S_FALSE;
    // Kept as a fraction so that rounding does not add up: at rate 30, slot 3 starts at 1000000,
    // where whole steps of 333333 would give 999999.
    slot_ = 1e7 / run_.rate;
    inFrameTime_ = FrameTimeOfType(&m_pInput->CurrentMediaType());
    held_.resize(in.imageSize);
    layout_ = in;
    return S_OK;
  }

  void ResetStream() override {
    holding_ = false;
    // INT64_MIN stands for no slot chosen yet; the first picture then sets it.
    nextSlot_ = INT64_MIN;
    lastStart_ = 0;
    discontinuity_ = false;
  }

  HRESULT ProcessPicture(const Picture& in, const SampleTimes& t) override {
    // Without a start time the picture follows the held one by one frame time, or takes the last
    // known start when none is held.
    REFERENCE_TIME start = t.hasStart ? t.start : (holding_ ? heldStart_ + Step() : lastStart_);
    HRESULT hr = S_OK;
    // Must come before the copy below, which overwrites the held picture. The new picture's slot
    // is where the held one ends.
    if (holding_) hr = EmitHeld(Slot(start));
    if (FAILED(hr)) return hr;
    // Keep this picture until the next one says how long it lasts.
    CopyPicture(MapPicture(layout_, held_.data()), in);
    holding_ = true;
    heldStart_ = start;
    // Used only when draining; a missing stop, or one not after the start, is replaced by one
    // frame time.
    heldStop_ = t.hasStart && t.hasStop && t.stop > t.start ? t.stop : start + Step();
    lastStart_ = start;
    discontinuity_ = discontinuity_ || t.discontinuity;
    // Output begins at the first picture's own slot, so a stream starting late is not padded from
    // time zero.
    if (nextSlot_ == INT64_MIN) nextSlot_ = Slot(start);
    return S_OK;
  }

  HRESULT DrainStream() override {
    if (!holding_) return S_OK;
    // With slots of 400000, a last picture from 1200000 to 2000000 fills slots 3 and 4.
    HRESULT hr = EmitHeld(Slot(heldStop_));
    holding_ = false;
    return hr;
  }

 private:
  // Falls back to the slot length when the input type gives no frame time.
  REFERENCE_TIME Step() const { return inFrameTime_ > 0 ? inFrameTime_ : REFERENCE_TIME(slot_); }
  // Nearest slot, halves going away from zero: with slots of 400000, time 666667 is slot 2 and
  // time 1000000 is slot 3.
  int64_t Slot(REFERENCE_TIME t) const { return std::llround(double(t) / slot_); }
  REFERENCE_TIME SlotTime(int64_t k) const { return REFERENCE_TIME(std::llround(double(k) * slot_)); }

  // The held picture fills the slots from its own up to `endSlot` (not included).
  HRESULT EmitHeld(int64_t endSlot) {
    // If the held picture's slot is already filled, first reaches endSlot and the picture is
    // dropped. At 30 frames in and 25 out, starts 1000000 and 1333333 both land in slot 3, so the
    // earlier one goes.
    int64_t first = std::max(nextSlot_, Slot(heldStart_));
    int64_t last = endSlot;
    // One slot at most, so nothing is repeated; the slots left over stay empty.
    if (run_.dropOnly && last > first + 1) last = first + 1;
    for (int64_t k = first; k < last; ++k) {
      SampleTimes out;
      out.hasStart = out.hasStop = true;
      out.start = SlotTime(k);
      out.stop = SlotTime(k + 1);
      out.discontinuity = discontinuity_;
      // Cleared only once a picture is about to go out, so a dropped picture passes its
      // discontinuity on to the next.
      discontinuity_ = false;
      HRESULT hr = DeliverPicture(
          [&](const Picture& dst) {
            CopyPicture(dst, MapPicture(layout_, held_.data()));
            return S_OK;
          },
          out);
      if (FAILED(hr)) return hr;
      // Moved on after each delivery, so a failure leaves it at the slot that was not delivered.
      nextSlot_ = k + 1;
    }
    if (endSlot > nextSlot_ && !run_.dropOnly) nextSlot_ = endSlot;
    return S_OK;
  }

  template <class T>
  HRESULT Set(T FrameRateSettings::*field, T v) {
    return box_.Put([&](FrameRateSettings& s) { s.*field = v; });
  }
  template <class T>
  HRESULT Get(T* p, T FrameRateSettings::*field) {
    if (!p) return E_POINTER;
    *p = box_.Current().*field;
    return S_OK;
  }

  SettingsBox<FrameRateSettings> box_;
  FrameRateSettings run_;
  // Slot length in 100 ns units, 25 frames per second until BeginStream sets the real one.
  double slot_ = 400000;
  REFERENCE_TIME inFrameTime_ = 0;
  VideoLayout layout_;
  std::vector<uint8_t> held_;
  bool holding_ = false;
  REFERENCE_TIME heldStart_ = 0, heldStop_ = 0, lastStart_ = 0;
  int64_t nextSlot_ = INT64_MIN;
  bool discontinuity_ = false;
};

}  // namespace

CUnknown* CALLBACK CreateFrameRateCtrl(LPUNKNOWN outer, HRESULT* phr) {
  return CreateProcessor<FrameRateCtrl>(outer, phr);
}

}  // namespace zmv
