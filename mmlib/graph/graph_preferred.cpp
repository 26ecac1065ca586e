// CGraphBuilder: the graph-builder callback through which intelligent connect asks the builder
// about the filters it selects and creates.
#include "graph/graph_builder.h"

STDMETHODIMP CGraphBuilder::SelectedFilter(IMoniker*) { return S_OK; }

STDMETHODIMP CGraphBuilder::CreatedFilter(IBaseFilter*) { return S_OK; }
