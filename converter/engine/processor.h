// A job option's video processor: its device moniker and an opaque copy of the processor's own
// settings block, read from and written back into a processor filter, stored in the job's
// archive as the moniker, the name, the block's size (32-bit) and the block.
#pragma once

#include <afx.h>

#include <vector>

#include "core/refcount.h"
#include "core/serializable.h"
#include "zmmcommon.h"

class CQVCONVProcessor : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CQVCONVProcessor() = default;
  CQVCONVProcessor(const CQVCONVProcessor&) = delete;
  CQVCONVProcessor& operator=(const CQVCONVProcessor&) = delete;
  ~CQVCONVProcessor() override = default;

  void SetNames(LPCSTR moniker, LPCSTR name);
  // Empties the moniker and frees the block.
  void Clear();
  // Both take over the caller's reference to the interface (released on every path).
  void ReadSettingsFromFilter(IZMMCommon* filter);
  // Writes only when the filter's current settings have the block's size.
  void ApplySettingsToFilter(IZMMCommon* filter);
  void Serialize(CArchive& ar) override;

  const CString& GetMoniker() const { return m_strMoniker; }
  const CString& GetName() const { return m_strName; }
  bool HasData() const { return m_bHasData; }
  INT32 GetDataSize() const { return m_nDataSize; }
  const signed char* GetData() const {
    return m_bHasData ? reinterpret_cast<const signed char*>(m_data.data()) : nullptr;
  }

 private:
  void FreeData();

  std::vector<BYTE> m_data;  // the block; m_bHasData tells an empty block from none
  bool m_bHasData = false;
  INT32 m_nDataSize = 0;
  CString m_strMoniker;
  CString m_strName;
};
