// Resize, crop and de-interlace options of a task.
#include "model/processing_options.h"

#include <atlbase.h>

#include "engine/converter.h"
#include "engine/video_processors.h"
#include "objects/play_interfaces.h"
#include "text/message_catalogue.h"

// All three monikers share the first GUID and differ only in the second; each options class hands
// its own to the CQVCONVVideoOptionsInfo constructor.
const CString g_strResizeProcessorMoniker(
    "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DCA5-38C5-11D5-91F6-00104BDB8FF9}");
const CString g_strCropProcessorMoniker(
    "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DE2B-38C5-11D5-91F6-00104BDB8FF9}");
const CString g_strDeInterlaceProcessorMoniker(
    "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DD90-38C5-11D5-91F6-00104BDB8FF9}");

// These ids are drawn while statics are initialised, so their numbers depend on start-up order.
// Compare against the variable and never store the number.
int CQVCONVResizeInfo::ResizeInfoEnabledChanged = NextMessageId();
int CQVCONVResizeInfo::ResizeInfoMethodChanged = NextMessageId();
int CQVCONVResizeInfo::ResizeInfoModeChanged = NextMessageId();
int CQVCONVCropInfo::CropInfoEnabledChanged = NextMessageId();
int CQVCONVDeInterlaceInfo::DeInterlaceInfoEnabledChanged = NextMessageId();

namespace {

// The message lives on this stack frame, so an observer must be done with it before Notify
// returns.
void SendFrom(ISubject* subject, int messageId) {
  CZRMessage message(messageId);
  subject->Notify(nullptr, &message);
}

// A new wrapper attached to the converter's selected processor at the index.
template <class Wrapper>
SmartPtr<Wrapper> BindTo(CQVCONVConverter* converter, int index) {
  // The smart pointer owns the wrapper before Attach runs, so an exception from Attach still
  // releases it.
  SmartPtr<Wrapper> wrapper = new Wrapper;
  wrapper->Attach(converter->GetSelectedVideoProcessor(index));
  return wrapper;
}

// Same binding for a player; the type of the first argument selects the overload.
template <class Wrapper>
SmartPtr<Wrapper> BindTo(IzrmmPlay* play, int index) {
  SmartPtr<Wrapper> wrapper = new Wrapper;
  wrapper->Attach(GetPlayVideoProcessor(play, index));
  return wrapper;
}

}  // namespace

// ---- resize ----

CQVCONVResizeInfo::CQVCONVResizeInfo(INT32 width, INT32 height)
    : CQVCONVVideoOptionsInfo(g_strResizeProcessorMoniker), m_targetSize(width, height) {
  // The container works through this object's own hooks, so a method set through SetMethodHook
  // passes SetResizeQuality and sends the same message as a direct call.
  m_methods = new CZREnumContainer<CQVCONVResizeInfo, INT32>(this, &CQVCONVResizeInfo::SetMethodHook,
                                                             &CQVCONVResizeInfo::GetMethodHook,
                                                             &CQVCONVResizeInfo::FillMethods, TRUE);
}

CQVCONVResizeInfo::~CQVCONVResizeInfo() = default;

void CQVCONVResizeInfo::Send(int messageId) { SendFrom(this, messageId); }

// Clearing first lets the list be filled again without duplicates. The entries are in display
// order, not in numeric order: the values run 0, 2, 1, 4.
void CQVCONVResizeInfo::FillMethods(IZREnumeration<INT32>& enumeration) {
  enumeration.RemoveAll();
  enumeration.Add(QVRM_NORMAL, "Normal");
  enumeration.Add(QVRM_RESAMPLE, "Resample");
  enumeration.Add(QVRM_BRESENHAM, "Bresenham");
  enumeration.Add(QVRM_BICUBIC, "Bicubic");
}

// Notifies even when the flag keeps its value, unlike SetResizeQuality.
void CQVCONVResizeInfo::SetEnabled(BOOL enabled) {
  CQVCONVVideoOptionsInfo::SetEnabled(enabled);
  Send(ResizeInfoEnabledChanged);
}

void CQVCONVResizeInfo::SetResizeQuality(INT32 method) {
  if (method == m_nResizeQuality) return;
  m_nResizeQuality = method;
  Send(ResizeInfoMethodChanged);
}

// The mode is stored unchecked and always notified. A value other than 0, 1 or 2 makes ApplyResize
// do nothing.
void CQVCONVResizeInfo::SetResizeParam(INT32 mode) {
  m_nResizeMode = mode;
  Send(ResizeInfoModeChanged);
}

template <class Wrapper>
void CQVCONVResizeInfo::ApplyResize(Wrapper& wrapper) {
  // Keeps the larger side and derives the other from the ratio rw:rh. For 4:3, 720 x 576 becomes
  // 720 x 540, and the upright 480 x 640 becomes 853 x 640, so the result is a landscape frame
  // either way.
  auto applyAspect = [&](int rw, int rh) {
    INT32 w = 0, h = 0;
    wrapper.GetOutputSize(w, h);
    // If either side is unusable, both are replaced, so a processor's side is never mixed with one
    // of the target size.
    if (w < 1 || h < 1) {
      w = m_targetSize.cx;
      h = m_targetSize.cy;
    }
    // MulDiv rounds to the nearest integer and returns -1 on overflow; the max turns that into a
    // side of 1.
    if (w < h)
      w = std::max(1, MulDiv(h, rw, rh));
    else
      h = std::max(1, MulDiv(w, rh, rw));
    wrapper.ApplySize(true, w, h, 0, false, m_nResizeQuality);
  };
  switch (m_nResizeMode) {
    case 0:
      applyAspect(4, 3);
      break;
    case 1:
      applyAspect(16, 9);
      break;
    case 2:
      // Only this mode consults the enabled flag; modes 0 and 1 go through ApplySize without
      // reading it.
      wrapper.SetEnabled(IsEnabled() != 0);
      // What the wrapper calls its resize mode is the method here (m_nResizeQuality), not
      // m_nResizeMode.
      wrapper.SetResizeMode(m_nResizeQuality);
      break;
    default:
      break;
  }
}

void CQVCONVResizeInfo::ApplyToConverterProcessor(CQVCONVConverter* converter, int index) {
  // Keeps a reference until the call ends; the temporary wrapper bound below is released before
  // it.
  SmartPtr<CQVCONVConverter> hold(converter);
  ApplyResize(*BindTo<CQVCONVConverterFilterResize>(converter, index));
}

void CQVCONVResizeInfo::ApplyToPlayerProcessor(IzrmmPlay* play, int index) {
  CComPtr<IzrmmPlay> hold(play);
  try {
    ApplyResize(*BindTo<CQVCONVConverterFilterResize>(play, index));
  } catch (const CZRHRFailedException& e) {
    // Keeps the HRESULT but replaces the text with catalogue message 116. Other exception types,
    // and failures on the converter path, pass through unchanged.
    throw CZRHRFailedException(e.GetHResult(), GetMessageText(116));
  }
}

// Goes through the setters, so observers hear of the values read. m_nResizeMode is left as it was,
// because the processor is asked only for its flag and method.
void CQVCONVResizeInfo::ReadFromConverterProcessor(CQVCONVConverter* converter, int index) {
  SmartPtr<CQVCONVConverter> hold(converter);
  SmartPtr<CQVCONVConverterFilterResize> wrapper = BindTo<CQVCONVConverterFilterResize>(converter, index);
  SetEnabled(wrapper->IsEnabled());
  SetResizeQuality(wrapper->GetResizeMode());
}

// The base record comes first, then enabled, method and mode as three INT32 values; loading must
// read them in that same order.
void CQVCONVResizeInfo::Serialize(CArchive& ar) {
  CQVCONVVideoOptionsInfo::Serialize(ar);
  if (ar.IsStoring()) {
    ar << INT32(m_bEnabled) << INT32(m_nResizeQuality) << INT32(m_nResizeMode);
    return;
  }
  // All three values are read before a setter runs, so an archive that ends early throws before
  // any of them is applied.
  INT32 enabled = 0, method = 0, mode = 0;
  ar >> enabled >> method >> mode;
  SetEnabled(enabled);
  SetResizeQuality(method);
  SetResizeParam(mode);
}

// ---- crop ----

CQVCONVCropInfo::CQVCONVCropInfo() : CQVCONVVideoOptionsInfo(g_strCropProcessorMoniker) {}

void CQVCONVCropInfo::SetEnabled(BOOL enabled) {
  CQVCONVVideoOptionsInfo::SetEnabled(enabled);
  SendFrom(this, CropInfoEnabledChanged);
}

// Applying switches the processor on; this object's own enabled flag is not read here.
void CQVCONVCropInfo::ApplyToConverterProcessor(CQVCONVConverter* converter, int index) {
  SmartPtr<CQVCONVConverter> hold(converter);
  BindTo<CQVCONVConverterFilterCrop>(converter, index)->SetEnabled(true);
}

void CQVCONVCropInfo::ApplyToPlayerProcessor(IzrmmPlay* play, int index) {
  CComPtr<IzrmmPlay> hold(play);
  BindTo<CQVCONVConverterFilterCrop>(play, index)->SetEnabled(true);
}

// The processor's state is stored through SetEnabled, so CropInfoEnabledChanged goes out even if
// nothing differs.
void CQVCONVCropInfo::ReadFromConverterProcessor(CQVCONVConverter* converter, int index) {
  SmartPtr<CQVCONVConverter> hold(converter);
  SetEnabled(BindTo<CQVCONVConverterFilterCrop>(converter, index)->IsEnabled());
}

// ---- de-interlace ----

CQVCONVDeInterlaceInfo::CQVCONVDeInterlaceInfo() : CQVCONVVideoOptionsInfo(g_strDeInterlaceProcessorMoniker) {}

void CQVCONVDeInterlaceInfo::SetEnabled(BOOL enabled) {
  CQVCONVVideoOptionsInfo::SetEnabled(enabled);
  SendFrom(this, DeInterlaceInfoEnabledChanged);
}

// Defaults only select the processor's mode; they neither enable it nor change this object's flag.
void CQVCONVDeInterlaceInfo::PlayerDefaults(IzrmmPlay* play, int index) {
  CComPtr<IzrmmPlay> hold(play);
  BindTo<CQVCONVConverterFilterDeInterlace>(play, index)->SelectMode(true);
}

void CQVCONVDeInterlaceInfo::ConverterDefaults(CQVCONVConverter* converter, int index) {
  SmartPtr<CQVCONVConverter> hold(converter);
  BindTo<CQVCONVConverterFilterDeInterlace>(converter, index)->SelectMode(true);
}

// As with crop, this turns the processor on without reading the stored flag, and leaves the mode
// chosen by ConverterDefaults alone.
void CQVCONVDeInterlaceInfo::ApplyToConverterProcessor(CQVCONVConverter* converter, int index) {
  SmartPtr<CQVCONVConverter> hold(converter);
  BindTo<CQVCONVConverterFilterDeInterlace>(converter, index)->SetEnabled(true);
}

void CQVCONVDeInterlaceInfo::ApplyToPlayerProcessor(IzrmmPlay* play, int index) {
  CComPtr<IzrmmPlay> hold(play);
  BindTo<CQVCONVConverterFilterDeInterlace>(play, index)->SetEnabled(true);
}

// Observers get DeInterlaceInfoEnabledChanged on each read, changed or not.
void CQVCONVDeInterlaceInfo::ReadFromConverterProcessor(CQVCONVConverter* converter, int index) {
  SmartPtr<CQVCONVConverter> hold(converter);
  SetEnabled(BindTo<CQVCONVConverterFilterDeInterlace>(converter, index)->IsEnabled());
}
