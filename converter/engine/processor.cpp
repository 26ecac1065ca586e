// A video processor's moniker and settings block.
#include "engine/processor.h"

#include "core/exception.h"
#include "engine/filter_wrapper.h"
#include "engine/memory_state.h"
#include "text/message_catalogue.h"

namespace {

[[noreturn]] void FailProcessor(HRESULT hr, INT32 textNumber) {
  throw CZRHRFailedException(hr, GetMessageText(textNumber));
}

}  // namespace

void CQVCONVProcessor::SetNames(LPCSTR moniker, LPCSTR name) {
  m_strMoniker = moniker;
  m_strName = name;
}

void CQVCONVProcessor::Clear() {
  m_strMoniker.Empty();
  FreeData();
}

void CQVCONVProcessor::FreeData() {
  m_data.clear();
  m_data.shrink_to_fit();
  m_bHasData = false;
  m_nDataSize = 0;
}

void CQVCONVProcessor::ReadSettingsFromFilter(IZMMCommon* filter) {
  qvconv_filters::Released<IZMMCommon> held{filter};
  FreeData();
  if (!filter) return;
  try {
    LONG size = 0;
    HRESULT hr = filter->WriteToMemory(nullptr, &size);
    if (FAILED(hr)) FailProcessor(hr, 65);
    if (size < 0) FailProcessor(E_UNEXPECTED, 65);
    m_data.assign(size_t(size), 0);
    m_bHasData = true;
    // The filter is told the buffer's size and must not write beyond it.
    LONG filled = size;
    hr = filter->WriteToMemory(reinterpret_cast<signed char*>(m_data.data()), &filled);
    if (FAILED(hr)) FailProcessor(hr, 66);
    if (filled < 0 || filled > size) FailProcessor(E_UNEXPECTED, 66);
    m_data.resize(size_t(filled));
    m_nDataSize = filled;
  } catch (...) {
    FreeData();
    throw;
  }
}

void CQVCONVProcessor::ApplySettingsToFilter(IZMMCommon* filter) {
  qvconv_filters::Released<IZMMCommon> held{filter};
  if (!m_bHasData || !filter) return;
  LONG size = 0;
  HRESULT hr = filter->WriteToMemory(nullptr, &size);
  if (FAILED(hr)) FailProcessor(hr, 65);
  if (size != m_nDataSize) return;
  // LoadFromMemory reads the filter's current size, which equals the block's.
  static BYTE s_empty = 0;
  hr = filter->LoadFromMemory(reinterpret_cast<signed char*>(m_data.empty() ? &s_empty : m_data.data()));
  if (FAILED(hr)) FailProcessor(hr, 67);
}

void CQVCONVProcessor::Serialize(CArchive& ar) {
  // After the texts the block has the form of a memory state's record: its size, its bytes.
  if (ar.IsStoring()) {
    ar << m_strMoniker << m_strName;
    CZRMemoryState::WriteRecord(ar, m_data);
    return;
  }
  Clear();
  ar >> m_strMoniker >> m_strName;
  try {
    CZRMemoryState::ReadRecord(ar, m_data);
  } catch (...) {
    FreeData();
    throw;
  }
  m_bHasData = !m_data.empty();
  m_nDataSize = INT32(m_data.size());
}
