// CGraphBuilder: the inspection helpers: pins, interfaces, filters of a kind, subtypes,
// connections, property pages and the renderer holders.
#include "graph/graph_builder.h"

HRESULT CGraphBuilder::GetFilters(CFilterArray& filters) {
  filters.RemoveAll();
  HRESULT hr = E_NOINTERFACE;
  if (m_graph) {
    CGraphRef<IEnumFilters> e;
    hr = m_graph->EnumFilters(e.put());
    if (SUCCEEDED(hr)) {
      CGraphRef<IBaseFilter> f;
      while (e->Next(1, f.put(), nullptr) == S_OK) filters.Add(f.get());
    }
  }
  if (FAILED(hr)) filters.RemoveAll();
  filters.Add(nullptr);
  return hr;
}
