// The common flows of a task's video-processor options.
#include "model/video_options.h"

#include <atlbase.h>

#include "engine/converters_cache.h"
#include "engine/processor.h"
#include "objects/play_interfaces.h"

namespace {

const LONG kSelVideoProcessor = 512;  // sub-object of the play object's selected processors

// The makers' common interface of a processor filter, taking over the filter's reference; null
// when the filter has none.
IZMMCommon* CommonOf(IUnknown* filter) {
  // The query takes a separate reference on success, so the filter's own is released whether or
  // not the interface was found.
  if (!filter) return nullptr;
  IZMMCommon* common = nullptr;
  if (FAILED(filter->QueryInterface(__uuidof(IZMMCommon), reinterpret_cast<void**>(&common)))) common = nullptr;
  filter->Release();
  return common;
}

}  // namespace

// Index 2 asks for sub-object 514.
IUnknown* GetPlayVideoProcessor(IzrmmPlay* play, int index) {
  IUnknown* object = nullptr;
  HRESULT hr = play->GetSubObject(kSelVideoProcessor + index, &object);
  if (FAILED(hr)) throw CZRHRFailedException(hr);
  return object;
}

// The processor object exists from construction on, so the other methods use it without a null
// check.
CQVCONVVideoOptionsInfo::CQVCONVVideoOptionsInfo(LPCSTR processorMoniker) : m_processor(new CQVCONVProcessor) {
  m_processor->SetNames(processorMoniker, "");
}

CQVCONVVideoOptionsInfo::~CQVCONVVideoOptionsInfo() = default;

void CQVCONVVideoOptionsInfo::SetEnabled(BOOL enabled) {
  // Compares truth values, not numbers: with 1 stored, passing 5 changes nothing. The flag
  // therefore stays 0 or 1.
  if (!enabled != !m_bEnabled) m_bEnabled = enabled ? 1 : 0;
}

void CQVCONVVideoOptionsInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The flag precedes the processor's data; loading reads in this same order, so the two
    // branches must change together.
    ar << INT32(m_bEnabled);
    m_processor->Serialize(ar);
    return;
  }
  INT32 enabled = 0;
  ar >> enabled;
  SetEnabled(enabled);
  m_processor->Serialize(ar);
}

// Stored settings take precedence over the kind's defaults. A filter without the common interface
// gets neither, yet the kind's hook still runs, last, on top of whatever was set.
int CQVCONVVideoOptionsInfo::ApplyProcessorToConverter(CQVCONVConverter* converter) {
  const int index = converter->InsertVideoProcessor(m_processor->GetMoniker(), true);
  if (!m_processor->HasData())
    ConverterDefaults(converter, index);
  else if (IZMMCommon* common = CommonOf(converter->GetSelectedVideoProcessor(index)))
    m_processor->ApplySettingsToFilter(common);
  ApplyToConverterProcessor(converter, index);
  return index;
}

void CQVCONVVideoOptionsInfo::ApplyToConverter(CQVCONVConverter* converter) {
  SmartPtr<CQVCONVConverter> hold(converter);
  if (IsEnabled()) ApplyProcessorToConverter(converter);
}

void CQVCONVVideoOptionsInfo::ApplyToPlayer(IzrmmPlay* play) {
  // Keeps the play object referenced until the call ends, including the early return when
  // disabled.
  CComPtr<IzrmmPlay> hold(play);
  if (!IsEnabled()) return;
  const int index = InsertSelectedPlayProcessor(play, m_processor->GetMoniker(), -1);
  if (!m_processor->HasData())
    PlayerDefaults(play, index);
  else if (IZMMCommon* common = CommonOf(GetPlayVideoProcessor(play, index)))
    m_processor->ApplySettingsToFilter(common);
  ApplyToPlayerProcessor(play, index);
}

// Works on a converter borrowed from the cache, and calls ApplyProcessorToConverter directly so
// that the enabled flag does not matter. Selected processors are cleared first because the
// converter may carry some from earlier use. The reading back must follow the property page, since
// only then does the filter hold the user's changes; the kind's hook reads its own values last.
void CQVCONVVideoOptionsInfo::EditProcessorSettings(HWND parent) {
  SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
  converter->ClearSelectedVideoProcessors();
  const int index = ApplyProcessorToConverter(converter);
  converter->ShowVideoProcessorPropertyPage(index, parent);
  if (IZMMCommon* common = CommonOf(converter->GetSelectedVideoProcessor(index)))
    m_processor->ReadSettingsFromFilter(common);
  ReadFromConverterProcessor(converter, index);
}
