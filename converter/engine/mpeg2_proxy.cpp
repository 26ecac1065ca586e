// The MPEG-2 encoder's settings model and its online form.
#include "engine/mpeg2_proxy.h"

namespace {

struct TextEntry {
  INT32 code;
  const char* text;
};

// The codes are what SetFrameRate hands to the encoder, not rates: 3 selects 29.97 fps.
const TextEntry kFrameRates[] = {
    {0, "23.976 fps - NTSC encapsulated film rate"},
    {1, "24.00 fps - Standard international cinema film rate"},
    {2, "25.00 fps - PAL (625/50) video frame rate"},
    {3, "29.97 fps - NTSC video frame rate"},
    {4, "30.00 fps - NTSC drop-frame (525/60) video frame rate"},
};
const TextEntry kVideoTypes[] = {{4, "DVD 1"}};

// The I-frame distance for each P-frame distance 1 to 16, a multiple of it.
const INT32 kIFramesForP[16] = {1, 12, 15, 16, 15, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32};

// Must stay equal to the code in kVideoTypes, since the DVD defaults and the bit rate limit are
// refused for any other type.
constexpr INT32 kDvdVideoType = 4;

// Both ends are included when the step reaches them, and step must be above 0 or the loop would
// not end. From 5 to 32 in steps of 5 it adds 5, 10, 15, 20, 25 and 30.
void AddNumbers(IZREnumeration<INT32>& list, INT32 from, INT32 to, INT32 step) {
  for (INT32 v = from; v <= to; v += step) {
    CString label;
    label.Format("%d", v);
    list.Add(v, label);
  }
}

}  // namespace

// Each option list is tied to a setter, a getter and a filler of this object. The setters and
// getters are pure virtual here, so calls through these pointers reach the derived class, and must
// wait until it is constructed.
CQVCONVConverterCompressorMPEG2Proxy::CQVCONVConverterCompressorMPEG2Proxy() {
  typedef CQVCONVConverterCompressorMPEG2Proxy P;
  auto make = [this](Options::Setter set, Options::Getter get, Options::Filler fill) {
    Options* o = new Options(this, set, get, fill, TRUE);
    // This is the reference that the destructor releases.
    o->AddRef();
    return o;
  };
  m_pVideoTypes = make(&P::SetVideoType, &P::GetVideoType, &P::FillVideoTypes);
  m_pVBRQualities = make(&P::SetVBRQuality, &P::GetVBRQuality, &P::FillVBRQualities);
  m_pFrameRates = make(&P::SetFrameRate, &P::GetFrameRate, &P::FillFrameRates);
  m_pIFrames = make(&P::SetIFrames, &P::GetIFrames, &P::FillIFrames);
  m_pPFrames = make(&P::SetPFrames, &P::GetPFrames, &P::FillPFrames);
}

CQVCONVConverterCompressorMPEG2Proxy::~CQVCONVConverterCompressorMPEG2Proxy() {
  for (Options* o : {m_pPFrames, m_pIFrames, m_pFrameRates, m_pVBRQualities, m_pVideoTypes}) o->Release();
}

// The table starts at distance 1, hence the index pFrames - 1: 4 gives 16 and 5 gives 15. Outside
// 1 to 16 the answer is 15, the same I-frame distance as ApplyDefaults sets.
INT32 CQVCONVConverterCompressorMPEG2Proxy::CorrectedIFrames(INT32 pFrames) {
  return pFrames >= 1 && pFrames <= 16 ? kIFramesForP[pFrames - 1] : 15;
}

// The P-frame distance goes last, so a setter that runs CheckGOP sees the final pair; 15 is a
// multiple of 3 and stays.
void CQVCONVConverterCompressorMPEG2Proxy::ApplyDefaults() {
  SetProfile(1);
  SetLevel(1);
  SetVideoType(kDvdVideoType);
  SetVariableBitRate(true);
  SetVBRQuality(4);
  SetBitRate(5500000);
  SetFrameRate(3);
  SetIFrames(15);
  SetPFrames(3);
}

// Unlike ApplyDefaults it does not choose the video type but requires DVD, and it leaves the frame
// rate and GOP distances alone. For another type it throws with profile, level and variable bit
// rate already set.
void CQVCONVConverterCompressorMPEG2Proxy::ApplyDVDDefaults() {
  SetProfile(1);
  SetLevel(1);
  SetVariableBitRate(true);
  INT32 type = 0;
  GetVideoType(type);
  if (type != kDvdVideoType) throw CZRException(GetMessageText(123));
  SetVBRQuality(4);
  SetBitRate(5500000);
}

void CQVCONVConverterCompressorMPEG2Proxy::FillVideoTypes(IZREnumeration<INT32>& list) {
  list.RemoveAll();
  for (const TextEntry& e : kVideoTypes) list.Add(e.code, e.text);
}

void CQVCONVConverterCompressorMPEG2Proxy::FillVBRQualities(IZREnumeration<INT32>& list) {
  list.RemoveAll();
  AddNumbers(list, 1, 31, 1);
}

// A limit is known for the DVD type alone; any other type throws and leaves value untouched.
void CQVCONVConverterCompressorMPEG2Proxy::GetMaxBitRate(INT32& value) {
  INT32 type = 0;
  GetVideoType(type);
  if (type != kDvdVideoType) throw CZRException(GetMessageText(123));
  value = 8800000;
}

void CQVCONVConverterCompressorMPEG2Proxy::FillFrameRates(IZREnumeration<INT32>& list) {
  list.RemoveAll();
  for (const TextEntry& e : kFrameRates) list.Add(e.code, e.text);
}

// Offers the multiples of the current P-frame distance up to 32, so the list goes stale when that
// distance changes. For 3 it runs 3, 6, up to 30; for 16 it holds 16 and 32.
void CQVCONVConverterCompressorMPEG2Proxy::FillIFrames(IZREnumeration<INT32>& list) {
  INT32 p = 0;
  GetPFrames(p);
  list.RemoveAll();
  // A P-frame distance the encoder should not have: every distance is offered.
  if (p < 1 || p > 16) p = 1;
  AddNumbers(list, p, 32, p);
}

void CQVCONVConverterCompressorMPEG2Proxy::CheckGOP() {
  INT32 p = 0, i = 0;
  GetPFrames(p);
  GetIFrames(i);
  if (p < 1 || p > 16) return;  // no rule for it
  if (i % p != 0 || i < p) SetIFrames(CorrectedIFrames(p));
}

void CQVCONVConverterCompressorMPEG2Proxy::FillPFrames(IZREnumeration<INT32>& list) {
  list.RemoveAll();
  AddNumbers(list, 1, 16, 1);
}

// ---- online proxy ----

CQVCONVConverterCompressorMPEG2OnlineProxy::CQVCONVConverterCompressorMPEG2OnlineProxy()
    : CQVCONVConverterVideoCompressorWrapper<IZMMPG2Encoder>("MPEG2 Video Codec") {}

// The base is named explicitly because an unqualified call would come straight back to this
// override.
void CQVCONVConverterCompressorMPEG2OnlineProxy::Attach(IObserver* observer) {
  CQVCONVConverterVideoCompressorWrapper<IZMMPG2Encoder>::Attach(observer);
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::Detach(IObserver* observer) {
  CQVCONVConverterVideoCompressorWrapper<IZMMPG2Encoder>::Detach(observer);
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::Notify(IObserver* except, IMessage* message) {
  CQVCONVConverterVideoCompressorWrapper<IZMMPG2Encoder>::Notify(except, message);
}

// Call runs f on the encoder and returns its HRESULT. A failure throws here, so the getters below
// reach the copy to their output only after success, and a refused read leaves the caller's
// variable unchanged.
template <class F>
void CQVCONVConverterCompressorMPEG2OnlineProxy::Encoder(INT32 textNumber, F&& f) {
  HRESULT hr = Call(std::forward<F>(f));
  if (FAILED(hr)) throw CZRHRFailedException(hr, GetMessageText(textNumber));
}

void CQVCONVConverterCompressorMPEG2OnlineProxy::SetProfile(INT32 v) {
  Encoder(85, [&](IZMMPG2Encoder* e) { return e->put_Profile(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetLevel(INT32 v) {
  Encoder(86, [&](IZMMPG2Encoder* e) { return e->put_Level(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetVideoType(INT32 v) {
  Encoder(87, [&](IZMMPG2Encoder* e) { return e->put_VideoType(v); });
}
// Reads through a LONG because the encoder's getter takes a LONG pointer, which does not convert
// from an INT32 one.
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetVideoType(INT32& v) {
  LONG x = 0;
  Encoder(88, [&](IZMMPG2Encoder* e) { return e->get_VideoType(&x); });
  v = x;
}
// Rate control 0 is variable and 2 is constant.
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetVariableBitRate(bool on) {
  Encoder(89, [&](IZMMPG2Encoder* e) { return e->put_RateControl(on ? 0 : 2); });
}
// Only 0 counts as variable, while IsConstantBitRate accepts only 2, so for any other mode both
// answer false.
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetVariableBitRate(bool& on) {
  LONG x = 0;
  Encoder(90, [&](IZMMPG2Encoder* e) { return e->get_RateControl(&x); });
  on = x == 0;
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetVBRQuality(INT32 v) {
  Encoder(91, [&](IZMMPG2Encoder* e) { return e->put_VBRQuality(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetVBRQuality(INT32& v) {
  LONG x = 0;
  Encoder(92, [&](IZMMPG2Encoder* e) { return e->get_VBRQuality(&x); });
  v = x;
}
// The two hooks run only after the encoder has accepted the rate, so an override can read the new
// value back.
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetBitRate(INT32 v) {
  Encoder(95, [&](IZMMPG2Encoder* e) { return e->put_BitRate(v); });
  OnBitRateChanged();
  OnRateSettingsChanged();
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetBitRate(INT32& v) {
  LONG x = 0;
  Encoder(96, [&](IZMMPG2Encoder* e) { return e->get_BitRate(&x); });
  v = x;
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetFrameRate(INT32 code) {
  Encoder(98, [&](IZMMPG2Encoder* e) { return e->put_FrameRate(code); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetFrameRate(INT32& code) {
  LONG x = 0;
  Encoder(99, [&](IZMMPG2Encoder* e) { return e->get_FrameRate(&x); });
  code = x;
}
// Does not check the GOP rule itself, which lets CheckGOP call it without recursing. A distance
// set here is stored as given, even if it does not fit the current P-frame distance.
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetIFrames(INT32 v) {
  Encoder(100, [&](IZMMPG2Encoder* e) { return e->put_IFrames(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetIFrames(INT32& v) {
  LONG x = 0;
  Encoder(101, [&](IZMMPG2Encoder* e) { return e->get_IFrames(&x); });
  v = x;
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetPFrames(INT32 v) {
  Encoder(102, [&](IZMMPG2Encoder* e) { return e->put_PFrames(v); });
  CheckGOP();
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetPFrames(INT32& v) {
  LONG x = 0;
  Encoder(103, [&](IZMMPG2Encoder* e) { return e->get_PFrames(&x); });
  v = x;
}

// Writes back the value just read, so the type stays the same and only the encoder's put_VideoType
// runs again.
void CQVCONVConverterCompressorMPEG2OnlineProxy::ReapplyVideoType() {
  INT32 type = 0;
  GetVideoType(type);
  SetVideoType(type);
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetEstimatedBitRate(INT32& v) {
  LONG x = 0;
  Encoder(108, [&](IZMMPG2Encoder* e) { return e->get_EstimatedBitRate(&x); });
  v = x;
}
// Tests the encoder's estimate, not the rate that was set, and against a lower figure than the
// 8800000 of GetMaxBitRate. Exactly 6000000 still passes.
bool CQVCONVConverterCompressorMPEG2OnlineProxy::IsBitRateWithinLimit() {
  INT32 estimate = 0;
  GetEstimatedBitRate(estimate);
  return estimate <= 6000000;
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::IsConstantBitRate(bool& on) {
  LONG x = 0;
  Encoder(90, [&](IZMMPG2Encoder* e) { return e->get_RateControl(&x); });
  on = x == 2;
}
// Switches the mode first and then sets the rate, both failing with text 97. If the rate is
// refused, the encoder stays in constant mode with its earlier rate. It bypasses SetBitRate, so
// the two change hooks do not run.
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetConstantBitRate(INT32 v) {
  Encoder(97, [](IZMMPG2Encoder* e) { return e->put_RateControl(2); });
  Encoder(97, [&](IZMMPG2Encoder* e) { return e->put_BitRate(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetDefaultMode(INT32 v) {
  Encoder(104, [&](IZMMPG2Encoder* e) { return e->put_DefaultMode(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetDefaultMode(INT32& v) {
  LONG x = 0;
  Encoder(105, [&](IZMMPG2Encoder* e) { return e->get_DefaultMode(&x); });
  v = x;
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetVideoFormat(INT32 v) {
  Encoder(106, [&](IZMMPG2Encoder* e) { return e->put_VideoFormat(v); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetVideoFormat(INT32& v) {
  LONG x = 0;
  Encoder(107, [&](IZMMPG2Encoder* e) { return e->get_VideoFormat(&x); });
  v = x;
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::SetShowWarnings(bool on) {
  Encoder(109, [&](IZMMPG2Encoder* e) { return e->put_ShowWarnings(ZRVariantBool(on)); });
}
void CQVCONVConverterCompressorMPEG2OnlineProxy::GetShowWarnings(bool& on) {
  VARIANT_BOOL x = VARIANT_FALSE;
  Encoder(110, [&](IZMMPG2Encoder* e) { return e->get_ShowWarnings(&x); });
  // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE.
  on = x != VARIANT_FALSE;
}
