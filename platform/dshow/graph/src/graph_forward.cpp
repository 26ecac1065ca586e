// IBasicAudio, IBasicVideo2 and IVideoWindow of the graph, forwarded to the filter that
// implements them (renderers first); E_NOINTERFACE when no filter of the graph does.
#include "graph.h"

namespace zrgraph {

STDMETHODIMP GraphForwarders::QueryInterface(REFIID riid, void** ppv) { return graph_->QueryInterface(riid, ppv); }
STDMETHODIMP_(ULONG) GraphForwarders::AddRef() { return graph_->AddRef(); }
STDMETHODIMP_(ULONG) GraphForwarders::Release() { return graph_->Release(); }

STDMETHODIMP GraphForwarders::GetTypeInfoCount(UINT* pctinfo) { return graph_->GetTypeInfoCount(pctinfo); }
STDMETHODIMP GraphForwarders::GetTypeInfo(UINT i, LCID l, ITypeInfo** pp) { return graph_->GetTypeInfo(i, l, pp); }
STDMETHODIMP GraphForwarders::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP GraphForwarders::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

template <class I>
Ref<I> GraphForwarders::Find() {
  for (auto& f : graph_->FiltersDownstreamFirst())
    if (Ref<I> i = f.template query<I>()) return i;
  return Ref<I>();
}

#define ZR_FWD_DECL(iface, name, params, args)      \
  STDMETHODIMP GraphForwarders::name params {       \
    Ref<iface> target = Find<iface>();              \
    if (!target) return E_NOINTERFACE;              \
    return target->name args;                       \
  }
#include "graph_forward.h"
#undef ZR_FWD_DECL

}  // namespace zrgraph
