// A counted picture size of the option descriptions (width, then height).
#pragma once

#include <windows.h>

#include "core/refcount.h"

namespace CZRGeneral {

class CZRVideoSize : public CRefCountImpl<IRefCount> {
 public:
  CZRVideoSize() = default;
  CZRVideoSize(INT32 width, INT32 height) : m_nWidth(width), m_nHeight(height) {}

  INT32 m_nWidth = 0;
  INT32 m_nHeight = 0;
};

}  // namespace CZRGeneral
