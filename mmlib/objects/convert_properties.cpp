// The conversion object's collections and plain properties.
#include <cstdio>
#include <cstring>
#include <string>

#include "objects/convert.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

using zrmm::Bool;
using zrmm::HoldSlot;
using zrmm::ReleaseSlot;

using zrmm::FourCCOf;

// ---- collections ----

STDMETHODIMP CzrmmConvert::get_AudioCompressors(IzrmmCompressors** pVal) {
  if (!pVal) return Error(E_POINTER);
  // QueryInterface adds a reference, which the caller has to release. The collection itself stays
  // with the conversion object, so changes made through the pointer act on this conversion.
  return m_audioCompressors->QueryInterface(__uuidof(IzrmmCompressors), reinterpret_cast<void**>(pVal));
}

STDMETHODIMP CzrmmConvert::get_VideoCompressors(IzrmmCompressors** pVal) {
  if (!pVal) return Error(E_POINTER);
  return m_videoCompressors->QueryInterface(__uuidof(IzrmmCompressors), reinterpret_cast<void**>(pVal));
}

// One body for the four processor collections. The member is used without a null test, so each
// must exist for as long as the object can be called.
#define ZRMM_PROCESSORS_GETTER(name, member)                                                         \
  STDMETHODIMP CzrmmConvert::get_##name(IzrmmProcessors** pVal) {                                    \
    if (!pVal) return Error(E_POINTER);                                                              \
    return member->QueryInterface(__uuidof(IzrmmProcessors), reinterpret_cast<void**>(pVal));        \
  }
ZRMM_PROCESSORS_GETTER(AudioProcessors, m_audioProcessors)
ZRMM_PROCESSORS_GETTER(VideoProcessors, m_videoProcessors)
ZRMM_PROCESSORS_GETTER(SelectedAudioProcessors, m_selAudioProcessors)
ZRMM_PROCESSORS_GETTER(SelectedVideoProcessors, m_selVideoProcessors)
#undef ZRMM_PROCESSORS_GETTER

STDMETHODIMP CzrmmConvert::get_TargetDevices(IzrmmTargetDevices** pVal) {
  if (!pVal) return Error(E_POINTER);
  return m_targetDevices->QueryInterface(__uuidof(IzrmmTargetDevices), reinterpret_cast<void**>(pVal));
}

STDMETHODIMP CzrmmConvert::get_TargetFormats(IzrmmTargetFormats** pVal) {
  if (!pVal) return Error(E_POINTER);
  return m_targetFormats->QueryInterface(__uuidof(IzrmmTargetFormats), reinterpret_cast<void**>(pVal));
}

STDMETHODIMP CzrmmConvert::get_TargetVCRControl(IDispatch** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  // Unlike the collections, the VCR control may be absent, and the caller then gets an error along
  // with a null pointer.
  if (!m_vcrControl) return Error(E_UNEXPECTED);
  IzrmmVCRControl* control = nullptr;
  // The query fills a typed pointer, which then converts to IDispatch; the reference it took
  // passes to the caller.
  HRESULT hr = m_vcrControl->QueryInterface(__uuidof(IzrmmVCRControl), reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return Error(hr);
  *pVal = control;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_TargetFormat(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  // The choice is kept in the formats collection alone, so this property and the collection's
  // Selection cannot disagree.
  return m_targetFormats->get_Selection(pVal);
}

STDMETHODIMP CzrmmConvert::put_TargetFormat(LONG newVal) {
  HRESULT hr = m_targetFormats->put_Selection(newVal);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- plain values ----

STDMETHODIMP CzrmmConvert::SetNotifyWindow(LONG hWnd, LONG Msg) {
  // The handle arrives as a LONG and is widened through intptr_t, which keeps its sign. It is not
  // checked here: Notify tests it on each send, and 0 turns notifications off.
  m_notifyWindow = reinterpret_cast<HWND>(intptr_t(hWnd));
  m_notifyMessage = UINT(Msg);
  return S_OK;
}

// The expression is expanded inside the member function, so it may name private members or call a
// helper, as the FourCC getters do. Each use defines one complete getter with a null check.
#define ZRMM_LONG_GETTER(name, expr)                 \
  STDMETHODIMP CzrmmConvert::get_##name(LONG* pVal) { \
    if (!pVal) return Error(E_POINTER);               \
    *pVal = LONG(expr);                               \
    return S_OK;                                      \
  }
// PercentComplete hands out the value last sent with a progress notification, already multiplied
// by the scalar. ConvertError is an HRESULT seen as a LONG, and may be a failure after a completed
// conversion that ran over damage.
ZRMM_LONG_GETTER(State, m_state)
ZRMM_LONG_GETTER(PercentComplete, m_percent)
ZRMM_LONG_GETTER(ConvertError, m_convertError)
ZRMM_LONG_GETTER(RenderedStreams, m_renderedStreams)
ZRMM_LONG_GETTER(UnrenderedStreams, m_unrenderedStreams)
ZRMM_LONG_GETTER(SourceVideoFOURCC, FourCCOf(m_sourceVideoSubtype))
ZRMM_LONG_GETTER(SourceAudioFormat, FourCCOf(m_sourceAudioSubtype))
ZRMM_LONG_GETTER(AllowedStreams, m_allowedStreams)
ZRMM_LONG_GETTER(InterleaveMode, m_interleaveMode)
ZRMM_LONG_GETTER(PercentCompleteScalar, m_percentScalar)
ZRMM_LONG_GETTER(StillCaptureLimit, m_stillCaptureLimit)
#undef ZRMM_LONG_GETTER

STDMETHODIMP CzrmmConvert::get_SourceVideoType(BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = GuidToBstr(m_sourceVideoSubtype, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_SourceAudioType(BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = GuidToBstr(m_sourceAudioSubtype, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::put_AllowedStreams(LONG newVal) {
  // The streams decide how the graph is built, so they can change only while stopped.
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  if (newVal == m_allowedStreams) return S_OK;
  // The new value is stored between taking the graph down and building it, so that the rebuild
  // works with it. An unchanged value returned above and spares the rebuild.
  UnbuildGraph(nullptr);
  m_allowedStreams = newVal;
  BuildGraph(nullptr);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_InterleaveMode(LONG newVal) {
  if (newVal == m_interleaveMode) return S_OK;
  m_interleaveMode = newVal;
  // The mode goes straight to an existing mux without a rebuild; with no mux it is only
  // remembered.
  if (m_mux) m_builder->SetInterleaveMode(m_mux, newVal);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_PercentCompleteScalar(LONG newVal) {
  // Applies from the next progress calculation on; the stored percentage is not rescaled. For a
  // source other than a DVD, a scalar of 10 makes half way 500.
  m_percentScalar = newVal;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_IndexMode(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_indexMode);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_IndexMode(VARIANT_BOOL newVal) {
  m_indexMode = newVal ? 1 : 0;
  if (m_mux) m_builder->SetAsfIndexMode(m_mux, m_indexMode);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_WMProfile(IDispatch** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  // Having no profile is no error: the caller gets S_OK with a null pointer and must test it.
  if (m_wmProfile) return m_wmProfile->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_WMProfile(IDispatch* newVal) {
  UnbuildGraph(nullptr);
  HoldSlot<IUnknown>(m_wmProfile, newVal);
  // The mux is still used after UnbuildGraph, so it has to outlive that call.
  if (m_mux) {
    m_builder->SetAsfWriterProfile(m_mux, m_wmProfile);
    IUnknown* current = nullptr;
    // The profile is read back from the writer, so the slot ends up holding the one really in use.
    // The reference that came with it moves into the slot, which is why the old one is released
    // first and no other is added.
    if (SUCCEEDED(m_builder->GetAsfWriterProfile(m_mux, &current))) {
      ReleaseSlot(m_wmProfile);
      m_wmProfile = current;
    }
  }
  BuildGraph(nullptr);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_DVDecoderResolution(zrmmDVResolution* pVal) {
  if (!pVal) return E_POINTER;
  LONG value = m_dvResolution;
  // Asks the decoder in the graph first and remembers its answer; if that fails, the last known or
  // requested value is returned.
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&value))) m_dvResolution = value;
  *pVal = zrmmDVResolution(m_dvResolution);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_DVDecoderResolution(zrmmDVResolution newVal) {
  if (newVal == m_dvResolution) return S_OK;
  IUnknown* decoder = nullptr;
  // Only a graph that contains a DV decoder has to be rebuilt for a new resolution; otherwise the
  // value simply waits for the next build.
  if (SUCCEEDED(m_builder->FindInterfaceInGraph(IID_IIPDVDec, reinterpret_cast<void**>(&decoder))) && decoder) {
    // The pointer only proves that the decoder is there. It is released before the graph is taken
    // down so that no stray reference keeps the filter alive.
    decoder->Release();
    UnbuildGraph(nullptr);
    m_dvResolution = newVal;
    BuildGraph(nullptr);
  } else {
    m_dvResolution = newVal;
  }
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_UsingDVDecoder(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  IUnknown* decoder = nullptr;
  // The same probe as in put_DVDecoderResolution; the reference it takes is dropped at once.
  bool found = SUCCEEDED(m_builder->FindInterfaceInGraph(IID_IIPDVDec, reinterpret_cast<void**>(&decoder))) && decoder;
  if (decoder) decoder->Release();
  *pVal = Bool(found);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_DVDControl(IDispatch** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = CzrmmDVDControl::HandOut(m_dvdControl);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_PreferredMPEG2Splitter(BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_builder->GetPreferredMPEG2Splitter(pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::put_PreferredMPEG2Splitter(BSTR newVal) {
  // A null string is compared as an empty one, so clearing a preference that is already empty
  // causes no rebuild.
  CComVariant value(newVal ? newVal : u"");
  if (m_builder->IsPreferredMPEG2Splitter(value)) return S_OK;
  UnbuildGraph(nullptr);
  // The result is kept until after BuildGraph, so the graph is rebuilt even when the new
  // preference is refused.
  HRESULT hr = m_builder->SetPreferredMPEG2Splitter(newVal);
  BuildGraph(nullptr);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::SetPreferredFilter(LONG FilterType, BSTR Val) {
  CComVariant value(Val ? Val : u"");
  // The range test comes first so that a bad slot number never reaches the comparison. Such a
  // number goes on to SetPreferredFilter, whose result then decides what the caller gets.
  if (FilterType >= 0 && FilterType < GRAPH_PREFERRED_SLOTS && m_builder->IsPreferredFilter(FilterType, value))
    return S_OK;
  UnbuildGraph(nullptr);
  HRESULT hr = m_builder->SetPreferredFilter(FilterType, Val);
  BuildGraph(nullptr);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::GetPreferredFilter(LONG FilterType, BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_builder->GetPreferredFilter(FilterType, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_UseDVDSource(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_builder->GetUseDVDSource());
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_UseDVDSource(VARIANT_BOOL newVal) {
  // Only the setting changes here; a graph already built is not rebuilt.
  m_builder->SetUseDVDSource(newVal != 0);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::EditGraph() {
  m_builder->EditGraph();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::OpenLogFile(BSTR FileName, LONG Flags) {
  HRESULT hr = m_builder->OpenLogFile(FileName, Flags);
  if (FAILED(hr)) return Error(hr);
  IzrmmLogFile* log = m_builder->GetLogFile();
  unsigned self = unsigned(reinterpret_cast<uintptr_t>(this));
  char title[64];
  // The flags are read back after the log is opened rather than taken from the parameter, and each
  // heading is written only if its flag is set.
  LONG flags = LogFlags();
  if (log && (flags & zrmmLogFile_GeneralInfo)) {
    snprintf(title, sizeof title, "zrmmConvert (0x%.8X) process", self);
    // The title is widened to UTF-16 one char at a time, which is right only because the text is
    // plain ASCII.
    log->WriteVersions(std::u16string(title, title + std::strlen(title)).c_str());
  }
  // Listing the registered filters has a flag of its own and does not depend on the general one.
  if (log && (flags & zrmmLogFile_RegisteredFilters)) {
    snprintf(title, sizeof title, "zrmmConvert (0x%.8X) registered filters", self);
    log->WriteMonikerCategory(std::u16string(title, title + std::strlen(title)).c_str());
  }
  return hr;
}

STDMETHODIMP CzrmmConvert::CloseLogFile() {
  HRESULT hr = m_builder->CloseLogFile();
  return FAILED(hr) ? Error(hr) : hr;
}

