// The settings readers and writers of moniker collections: the selected item of a compressor-kind
// collection, and the items of a processor chain, each as an object element with its moniker and
// the saved state of its filter.
//
// They work on any collection class with these members:
//   get_Count(LONG*), get_Selection(LONG*), put_Selection(LONG), Find(BSTR, LONG*), RemoveAll(),
//   GetItemAt(LONG) -> a counted item or none,
//   CreateItem(IMoniker*, Item**) -> a new, unlinked item of the collection's kind for the moniker,
//   InsertItemAt(Item*, LONG position) -> links the item before `position` (the count appends);
// and items with:
//   GetMoniker() -> a counted moniker or none, GetWrappedObject(IUnknown**), get_Name(BSTR*),
//   SetParamBag(CParamBag*) -> the item owns the bag from then on, AddRef(), Release().
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "media/settings_param_bag.h"
#include "media/settings_serialize.h"

namespace settings_detail {

template <class T>
struct Held {
  T* p = nullptr;
  Held() = default;
  explicit Held(T* q) : p(q) {}
  ~Held() {
    if (p) p->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

template <class Collection>
using ItemOf = std::remove_pointer_t<decltype(std::declval<Collection*>()->GetItemAt(0))>;

// One item as an object element: its moniker and its object (the filter its owner made for it,
// else the moniker's). A moniker without display name writes nothing; failures are not reported.
template <class Item>
void WriteItem(CSerialize& s, LPCWSTR element, Item* item) {
  IMoniker* moniker = item->GetMoniker();
  IUnknown* object = nullptr;
  if (FAILED(item->GetWrappedObject(&object))) object = nullptr;
  s.WriteMonikerObjectTag(element, moniker, object);
  if (object) object->Release();
  if (moniker) moniker->Release();
}

template <class Item>
HRESULT CanSaveItem(Item* item) {
  IUnknown* object = nullptr;
  HRESULT hr = item->GetWrappedObject(&object);
  if (FAILED(hr)) return hr;
  hr = CanSaveObject(object);
  object->Release();
  return hr;
}

// Reads the current object element into a new bag; S_OK with the bag and the moniker text.
inline HRESULT ReadElementBag(CSerialize& s, LPCWSTR element, CParamBag** bag, LPWSTR* moniker) {
  *bag = new (std::nothrow) CParamBag;
  if (!*bag) return E_OUTOFMEMORY;
  HRESULT hr = s.ReadObjectTag(element, moniker, *bag);
  if (hr == S_OK && !*moniker) hr = S_FALSE;
  if (hr != S_OK) {
    delete *bag;
    *bag = nullptr;
  }
  return hr;
}

// The index of the collection's item for the moniker text; E_FAIL when there is none.
template <class Collection>
HRESULT FindIndex(Collection* collection, LPCWSTR moniker, LONG* index) {
  BSTR name = SysAllocString(moniker);
  if (!name) return E_OUTOFMEMORY;
  *index = -1;
  HRESULT hr = collection->Find(name, index);
  SysFreeString(name);
  if (FAILED(hr)) return hr;
  return *index < 0 ? E_FAIL : S_OK;
}

}  // namespace settings_detail

template <class Collection>
HRESULT CSerialize::WriteSelectedItem(LPCWSTR element, Collection* collection) {
  if (!collection) return E_POINTER;
  LONG selection = -1;
  if (FAILED(collection->get_Selection(&selection)) || selection < 0) return S_OK;
  settings_detail::Held<settings_detail::ItemOf<Collection>> item(collection->GetItemAt(selection));
  if (item.p) settings_detail::WriteItem(*this, element, item.p);
  return S_OK;
}

template <class Collection>
HRESULT CSerialize::WriteItemList(LPCWSTR element, Collection* collection) {
  if (!collection) return E_POINTER;
  LONG count = 0;
  if (FAILED(collection->get_Count(&count))) return S_OK;
  for (LONG i = 0; i < count; ++i) {
    settings_detail::Held<settings_detail::ItemOf<Collection>> item(collection->GetItemAt(i));
    if (item.p) settings_detail::WriteItem(*this, element, item.p);
  }
  return S_OK;
}

template <class Collection>
HRESULT CSerialize::ReadSelectedItem(LPCWSTR element, Collection* collection) {
  if (!collection) return E_POINTER;
  CParamBag* bag = nullptr;
  LPWSTR moniker = nullptr;
  HRESULT hr = settings_detail::ReadElementBag(*this, element, &bag, &moniker);
  if (hr != S_OK) {
    CoTaskMemFree(moniker);
    return hr;
  }
  LONG index = -1;
  hr = settings_detail::FindIndex(collection, moniker, &index);
  CoTaskMemFree(moniker);
  if (FAILED(hr)) {
    delete bag;
    return hr;
  }
  settings_detail::Held<settings_detail::ItemOf<Collection>> item(collection->GetItemAt(index));
  if (!item.p) {
    delete bag;
    return E_UNEXPECTED;
  }
  item.p->SetParamBag(bag);
  // Selecting again applies the restored state even when the item was selected already.
  collection->put_Selection(-1);
  return collection->put_Selection(index);
}

template <class Collection>
HRESULT CSerialize::ReadItemList(LPCWSTR element, Collection* registered, Collection* chain, BOOL* chainCleared) {
  if (!registered || !chain) return E_POINTER;
  CParamBag* bag = nullptr;
  LPWSTR moniker = nullptr;
  HRESULT hr = settings_detail::ReadElementBag(*this, element, &bag, &moniker);
  if (hr != S_OK) {
    CoTaskMemFree(moniker);
    return hr;
  }
  // Restored items replace what the chain held before this read.
  if (chainCleared && !*chainCleared) {
    chain->RemoveAll();
    *chainCleared = TRUE;
  }
  LONG index = -1;
  hr = settings_detail::FindIndex(registered, moniker, &index);
  CoTaskMemFree(moniker);
  if (FAILED(hr)) {
    delete bag;
    return hr;
  }
  using Item = settings_detail::ItemOf<Collection>;
  settings_detail::Held<Item> item(registered->GetItemAt(index));
  if (!item.p) {
    delete bag;
    return E_UNEXPECTED;
  }
  // The chain's item gets a moniker of its own, bound afresh from the registered item's name.
  BSTR name = nullptr;
  IBindCtx* ctx = nullptr;
  IMoniker* parsed = nullptr;
  hr = item.p->get_Name(&name);
  if (SUCCEEDED(hr)) hr = CreateBindCtx(0, &ctx);
  if (SUCCEEDED(hr)) {
    ULONG eaten = 0;
    hr = MkParseDisplayName(ctx, name, &eaten, &parsed);
  }
  if (ctx) ctx->Release();
  SysFreeString(name);
  settings_detail::Held<Item> added;
  if (SUCCEEDED(hr)) hr = chain->CreateItem(parsed, &added.p);
  if (parsed) parsed->Release();
  if (FAILED(hr)) {
    delete bag;
    return hr;
  }
  added.p->SetParamBag(bag);
  LONG count = 0;
  chain->get_Count(&count);
  return chain->InsertItemAt(added.p, count);
}

// E_POINTER for no collection; S_OK when nothing is selected; else CanSaveObject of the selected
// item's object.
template <class Collection>
HRESULT CanSaveSelectedItem(Collection* collection) {
  if (!collection) return E_POINTER;
  LONG selection = -1;
  if (FAILED(collection->get_Selection(&selection)) || selection < 0) return S_OK;
  settings_detail::Held<settings_detail::ItemOf<Collection>> item(collection->GetItemAt(selection));
  return item.p ? settings_detail::CanSaveItem(item.p) : S_OK;
}

// The first result other than S_OK of CanSaveObject over the items, else S_OK.
template <class Collection>
HRESULT CanSaveAllItems(Collection* collection) {
  if (!collection) return E_POINTER;
  LONG count = 0;
  HRESULT hr = collection->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    settings_detail::Held<settings_detail::ItemOf<Collection>> item(collection->GetItemAt(i));
    hr = item.p ? settings_detail::CanSaveItem(item.p) : S_OK;
    if (hr != S_OK) return hr;
  }
  return S_OK;
}
