#include "graph/internal_filters.h"

#include "server/utility.h"

InternalFilterCreators& GetInternalFilterCreators() {
  static InternalFilterCreators creators;
  return creators;
}

HRESULT CreateInternalGraphFilter(LPFNNewCOMObject creator, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!creator) return REGDB_E_CLASSNOTREG;
  return CreateInternalFilter(creator, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}
