// Showing the property pages of objects, of a filter with its pins, or of one object in the
// library's property frame.
#include "graph/property_frames.h"

#include <new>
#include <vector>

#include "graph/graph_builder.h"
#include "graph/graph_ref.h"
#include "graph/graph_walk.h"
#include "objects/property_frame.h"
#include "server/utility.h"

HRESULT ShowPropertyFrame(IUnknown** objects, HWND parent, LPCWSTR caption) {
  if (!objects) return E_POINTER;
  auto* frame = new (std::nothrow) zr::ui::PropertyFrame();
  if (!frame) return E_OUTOFMEMORY;
  frame->SetTitle(caption);
  int count = 0;
  while (objects[count]) ++count;
  // The count is of list entries, taken before duplicates are dropped: a filter with one pin
  // counts as 2 and loses the about pages.
  frame->SetShowAboutPages(count < 2);
  for (int i = 0; i < count; ++i) {
    bool seen = false;
    // Compares with the earlier entries only, so the first occurrence of an object is the one that
    // adds its pages.
    for (int j = 0; j < i && !seen; ++j) seen = IsSameObject(objects[i], objects[j]);
    if (seen) continue;
    CGraphRef<ISpecifyPropertyPages> spp;
    // An object without property pages is skipped and does not fail the whole list.
    if (FAILED(objects[i]->QueryInterface(IID_ISpecifyPropertyPages, spp.put_void())) || !spp) continue;
    CAUUID pages{};
    if (FAILED(spp->GetPages(&pages))) continue;
    for (ULONG k = 0; pages.pElems && k < pages.cElems; ++k) frame->AddPage(objects[i], pages.pElems[k]);
    CoTaskMemFree(pages.pElems);
  }
  HRESULT hr = E_FAIL;
  // Any result but -1 gives S_OK, and with no page the dialog is not run and E_FAIL stands.
  if (frame->PageCount()) hr = zrmm::RunPropertyFrame(frame, parent) == -1 ? E_FAIL : S_OK;
  frame->ReleasePages();
  frame->Release();
  return hr;
}

HRESULT ShowFilterPropertyPages(IBaseFilter* filter, HWND parent, LPCWSTR caption) {
  if (!filter) return E_POINTER;
  std::vector<CGraphRef<IPin>> pins;
  graphwalk::Pins(filter, pins);
  // The list borrows raw pointers; the references in pins keep them valid until the modal call
  // returns.
  std::vector<IUnknown*> list;
  list.push_back(filter);
  for (auto& p : pins) list.push_back(p.get());
  list.push_back(nullptr);
  return ShowPropertyFrame(list.data(), parent, caption);
}

HRESULT ShowObjectPropertyPages(IUnknown* object, HWND parent, LPCWSTR caption) {
  if (!object) return E_POINTER;
  IUnknown* list[2] = {object, nullptr};
  return ShowPropertyFrame(list, parent, caption);
}

std::u16string PropertyFrameTitle(IUnknown* object, LPCWSTR fallback) {
  LPWSTR name = nullptr;
  std::u16string title = fallback ? fallback : u"";
  // An empty name also keeps the fallback; title copies the text, so name can be freed below.
  if (object && SUCCEEDED(GetFilterName(object, &name)) && name && *name) title = name;
  CoTaskMemFree(name);
  return title;
}
