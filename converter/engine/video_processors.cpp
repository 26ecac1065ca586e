// The video-processor wrappers' settings.
#include "engine/video_processors.h"

#include <algorithm>

namespace {

// A refused processor call: its HRESULT with the catalogue text.
void CheckProcessor(HRESULT hr, INT32 textNumber) {
  // The text is looked up only on failure. In the calls below, 76, 78, 79 and 80 go with refused
  // writes, 77 and 81 with refused reads.
  if (FAILED(hr)) throw CZRHRFailedException(hr, GetMessageText(textNumber));
}

}  // namespace

// ---- resize ----

CQVCONVConverterFilterResize::CQVCONVConverterFilterResize(bool releaseOnDestroy)
    : CQVCONVConverterVideoFilterWrapper<IZMVResize>(QVCONV_RESIZE_MONIKER, __uuidof(IZMVResize), releaseOnDestroy) {}

void CQVCONVConverterFilterResize::ApplySettings() {
  Reset();
  // With enabled false, ApplySize only switches the processor off and returns; the remaining
  // arguments are not used on that path.
  ApplySize(false, 0, 0, 0, true, 2);
}

void CQVCONVConverterFilterResize::ApplySize(bool enabled, INT32 width, INT32 height, INT32 settingB, bool keepAspect,
                                             INT32 resizeMode) {
  if (!IsBound()) return;
  // A width or height of 0 or less counts as "off" even when enabled is true, so the minimum of 8
  // below applies to positive sizes only.
  if (!(enabled && width > 0 && height > 0)) {
    CheckProcessor(Call([](IZMVResize* r) { return r->put_Enabled(VARIANT_FALSE); }), 76);
    return;
  }
  // Raises small sizes to 8 and leaves the rest alone: 5 x 300 becomes 8 x 300. The proportions
  // are not corrected here. The same pair is then written as both the frame size and the output
  // size.
  LONG w = std::max(width, 8), h = std::max(height, 8);
  // The processor's answers within the update are not examined.
  Call([](IZMVResize* r) { return r->BeginUpdate(); });
  Call([](IZMVResize* r) { return r->put_SettingG(1); });
  Call([](IZMVResize* r) { return r->put_SettingC(1); });
  Call([](IZMVResize* r) { return r->put_SettingD(2); });
  Call([&](IZMVResize* r) { return r->put_FrameWidth(w); });
  Call([&](IZMVResize* r) { return r->put_FrameHeight(h); });
  Call([](IZMVResize* r) { return r->put_SettingF(3); });
  Call([](IZMVResize* r) { return r->put_SettingE(3); });
  Call([&](IZMVResize* r) { return r->put_OutputWidth(w); });
  Call([&](IZMVResize* r) { return r->put_OutputHeight(h); });
  Call([](IZMVResize* r) { return r->put_Enabled(VARIANT_TRUE); });
  Call([&](IZMVResize* r) { return r->put_ResizeMode(resizeMode); });
  // Kept: the picture keeps its shape inside the size, the rest black; otherwise it is stretched.
  Call([&](IZMVResize* r) { return r->put_SettingA(keepAspect ? 1 : 0); });
  Call([&](IZMVResize* r) { return r->put_SettingB(settingB); });
  // Closes the update opened by BeginUpdate above. A setting added to this method belongs between
  // the two, so that it is part of the same update.
  Call([](IZMVResize* r) { return r->EndUpdate(0); });
}

void CQVCONVConverterFilterResize::GetOutputSize(INT32& width, INT32& height) {
  width = height = 0;
  if (!IsBound()) return;
  // Reads go into LONG locals because the interface takes LONG pointers and the parameters are
  // INT32. The results are copied only after both reads succeed, so a throw leaves the caller with
  // (0, 0), not a mix of one real value and one default.
  LONG w = 0, h = 0;
  CheckProcessor(Call([&](IZMVResize* r) { return r->GetOutputWidth(&w); }), 77);
  CheckProcessor(Call([&](IZMVResize* r) { return r->GetOutputHeight(&h); }), 77);
  width = w;
  height = h;
}

// Changes the mode alone, leaving the sizes and the enabled state as they are. Unlike in
// ApplySize, the answer of each step is checked, and the first refusal throws.
void CQVCONVConverterFilterResize::SetResizeMode(INT32 mode) {
  if (!IsBound()) return;
  CheckProcessor(Call([](IZMVResize* r) { return r->BeginUpdate(); }), 76);
  CheckProcessor(Call([&](IZMVResize* r) { return r->put_ResizeMode(mode); }), 76);
  CheckProcessor(Call([](IZMVResize* r) { return r->EndUpdate(0); }), 76);
}

INT32 CQVCONVConverterFilterResize::GetResizeMode() {
  if (!IsBound()) return 1;
  // Starts at the same default that is returned without the interface.
  LONG mode = 1;
  CheckProcessor(Call([&](IZMVResize* r) { return r->get_ResizeMode(&mode); }), 77);
  return mode;
}

// ---- crop ----

CQVCONVConverterFilterCrop::CQVCONVConverterFilterCrop(bool releaseOnDestroy)
    : CQVCONVConverterVideoFilterWrapper_NoReset<IZMVCrop>(QVCONV_CROP_MONIKER, __uuidof(IZMVCrop), releaseOnDestroy) {}

// The base class here is the _NoReset wrapper, so the starting state is set by switching the crop
// off explicitly.
void CQVCONVConverterFilterCrop::ApplySettings() { ApplyCrop(false, 0, 0, 0, 0); }

void CQVCONVConverterFilterCrop::ApplyCrop(bool enabled, INT32 left, INT32 top, INT32 width, INT32 height) {
  if (!IsBound()) return;
  // Crop goes off before the edges change and comes on again only as the last step. The processor
  // therefore does not crop with a half-written rectangle, and if one of the edge calls throws,
  // the crop stays off.
  CheckProcessor(Call([](IZMVCrop* c) { return c->put_Enabled(VARIANT_FALSE); }), 78);
  if (!enabled) return;
  // The processor takes edges, not sizes. Left 10 with width 100 gives right 110; with width 4 the
  // minimum applies and right is 18. Left and top are passed on without a range check.
  LONG right = left + std::max(width, 8), bottom = top + std::max(height, 8);
  CheckProcessor(Call([&](IZMVCrop* c) { return c->put_Left(left); }), 78);
  CheckProcessor(Call([&](IZMVCrop* c) { return c->put_Top(top); }), 78);
  CheckProcessor(Call([&](IZMVCrop* c) { return c->put_Right(right); }), 78);
  CheckProcessor(Call([&](IZMVCrop* c) { return c->put_Bottom(bottom); }), 78);
  CheckProcessor(Call([](IZMVCrop* c) { return c->put_Enabled(VARIANT_TRUE); }), 78);
}

// ---- de-interlace ----

CQVCONVConverterFilterDeInterlace::CQVCONVConverterFilterDeInterlace(bool releaseOnDestroy)
    : CQVCONVConverterVideoFilterWrapper<IZMVDeinterlace>(QVCONV_DEINTERLACE_MONIKER, __uuidof(IZMVDeinterlace),
                                                         releaseOnDestroy) {}

void CQVCONVConverterFilterDeInterlace::ApplySettings() { Reset(); }

void CQVCONVConverterFilterDeInterlace::ApplyDeInterlace(bool on) {
  if (!IsBound()) return;
  // Off first in both cases: for "off" this is the whole job, for "on" it lets SettingB be written
  // while the processor is disabled.
  CheckProcessor(Call([](IZMVDeinterlace* d) { return d->put_Enabled(VARIANT_FALSE); }), 79);
  if (!on) return;
  CheckProcessor(Call([](IZMVDeinterlace* d) { return d->put_SettingB(1); }), 79);
  CheckProcessor(Call([](IZMVDeinterlace* d) { return d->put_Enabled(VARIANT_TRUE); }), 79);
}

// Does not touch the enabled state, unlike ApplyDeInterlace. The two cases write different
// properties: "on" sets SettingB to 1, "off" sets SettingA to 0 and leaves SettingB as it was.
void CQVCONVConverterFilterDeInterlace::SelectMode(bool on) {
  if (!IsBound()) return;
  if (on) CheckProcessor(Call([](IZMVDeinterlace* d) { return d->put_SettingB(1); }), 79);
  else CheckProcessor(Call([](IZMVDeinterlace* d) { return d->put_SettingA(0); }), 79);
}

// ---- frame-rate control ----

CQVCONVConverterFilterFrameRateCtrl::CQVCONVConverterFilterFrameRateCtrl(bool releaseOnDestroy)
    : CQVCONVConverterVideoFilterWrapper2<IZMVFrameRateCtrl>(QVCONV_FRAMERATE_MONIKER, __uuidof(IZMVFrameRateCtrl),
                                                            releaseOnDestroy) {}

void CQVCONVConverterFilterFrameRateCtrl::ApplySettings() { Reset(); }

// The rate goes to the processor as given, without a range check here; a value it refuses comes
// back as an exception with text 80.
void CQVCONVConverterFilterFrameRateCtrl::SetFrameRate(double rate) {
  if (!IsBound()) return;
  CheckProcessor(Call([&](IZMVFrameRateCtrl* f) { return f->put_FrameRate(rate); }), 80);
}

double CQVCONVConverterFilterFrameRateCtrl::GetFrameRate() {
  if (!IsBound()) return -1.0;
  // The same -1.0 serves as the start value, so a caller can tell "no rate" from a real one by its
  // sign.
  double rate = -1.0;
  CheckProcessor(Call([&](IZMVFrameRateCtrl* f) { return f->get_FrameRate(&rate); }), 81);
  return rate;
}

void CQVCONVConverterFilterFrameRateCtrl::SetModeFlag(bool flag) {
  if (!IsBound()) return;
  CheckProcessor(Call([&](IZMVFrameRateCtrl* f) { return f->put_SettingA(ZRVariantBool(flag)); }), 80);
}
