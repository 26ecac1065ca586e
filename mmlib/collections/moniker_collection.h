// Collections of device monikers: a list of items, each wrapping one device moniker with its
// friendly name, filled from filter categories of the system device enumerator. The object that
// owns a collection (its container) is told of every addition, removal and selection change
// and may refuse it.
//
// CMonikerCollection and CMonikerItem are the shared implementation; the concrete collections
// (moniker_classes.h) add their interface maps and the few operations of their kind. The objects
// are ATL objects of the single-threaded model, created as CComObjectCached instances.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include <new>

#include "collections/moniker_interfaces.h"
#include "graph/interface_array.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

// The saved state of one filter (settings serialisation); an item owns the one it is given.
class CParamBag;
// Deletes a settings bag (defined with the bag's class).
void DeleteParamBag(CParamBag* bag);

namespace zrmm::monikers {

// "FriendlyName" of the moniker's property bag as a new BSTR.
HRESULT ReadFriendlyName(IMoniker* moniker, BSTR* name);
// The moniker's display name as a new BSTR.
HRESULT GetDisplayName(IMoniker* moniker, BSTR* name);
// Parses a display name with a new bind context: S_OK and the moniker; S_FALSE when the name
// does not parse; a failure when no bind context can be made.
HRESULT ParseName(LPCOLESTR name, IMoniker** moniker);
// The filter registration test of a category entry's media filter (MONIKER_MEDIA_*).
bool PassesMediaTest(IMoniker* moniker, DWORD mediaFilter);
// The same over the bytes of a "FilterData" value.
bool FilterDataPassesMediaTest(const BYTE* data, ULONG size, DWORD mediaFilter);
// The system device enumerator; a failure when it cannot be created.
HRESULT CreateDeviceEnumerator(ICreateDevEnum** devenum);
// Entries up to the GUID_NULL entry (at most 15) into a list of 16, closed by a GUID_NULL entry.
void CopyCategories(MonikerCategoryEntry* to, const MonikerCategoryEntry* from);
// Processors: makes a registered filter appear in the first of the makers' processor categories
// of the list (or removes it again). name must be a class identifier in braces.
HRESULT RegisterExternalProcessor(const MonikerCategoryEntry* categories, BSTR name, VARIANT_BOOL fRegister);

// A new cached object with one reference; FinalConstruct has run. The library's own code makes
// every collection and item (CreateMonikerObject), so that their interface tables and type
// information are the library's in any client.
template <class T>
HRESULT CreateCachedObject(CComObjectCached<T>** pp) {
  *pp = nullptr;
  auto* p = new (std::nothrow) CComObjectCached<T>();
  if (!p) return E_OUTOFMEMORY;
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->FinalConstruct();
  p->InternalFinalConstructRelease();
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  p->AddRef();
  *pp = p;
  return S_OK;
}

}  // namespace zrmm::monikers

// The owner callbacks of one kind of collection; the defaults accept everything.
template <class TColl, class TItem>
class CMonikerCollectionContainer {
 public:
  virtual HRESULT OnItemAdded(TColl*, TItem*) { return S_OK; }
  virtual HRESULT OnItemRemoving(TColl*, TItem*) { return S_OK; }
  virtual HRESULT OnSelectionChanging(TColl*, TItem*) { return S_OK; }
  virtual HRESULT OnSelectionChanged(TColl*, TItem*) { return S_OK; }
  virtual HRESULT ShowItemDialog(TColl*, TItem*, LONG /*dialog*/, LONG /*hWnd*/) { return E_FAIL; }
  virtual HRESULT ItemHasDialog(TColl*, TItem*, LONG /*dialog*/, VARIANT_BOOL* /*pHas*/) { return S_OK; }
  virtual HRESULT GetItemObject(TColl*, TItem*, IUnknown** /*ppObject*/) { return E_NOINTERFACE; }

 protected:
  virtual ~CMonikerCollectionContainer() = default;
};

// ---- items ----

// T: the concrete item class; Itf: its dispinterface; TColl: its collection class.
template <class T, class Itf, class TColl, const CLSID& Clsid>
class ATL_NO_VTABLE CMonikerItem : public CComObjectRootEx<CComSingleThreadModel>,
                                   public IDispatchImpl<Itf>,
                                   public IzrmmObjectWrapper,
                                   public ISupportErrorInfo,
                                   public IzrmmMonikerItem,
                                   public CzrmmError<Clsid, __uuidof(Itf)> {
 public:
  using CzrmmError<Clsid, __uuidof(Itf)>::Error;

  // Item interfaces.
  STDMETHODIMP get_Name(BSTR* pName) {
    if (!pName) return Error(E_POINTER);
    *pName = nullptr;
    if (!m_pMoniker) return Error(E_FAIL);
    HRESULT hr = zrmm::monikers::GetDisplayName(m_pMoniker, pName);
    return FAILED(hr) ? Error(hr) : hr;
  }
  STDMETHODIMP get_FriendlyName(BSTR* pName) {
    if (!pName) return Error(E_POINTER);
    *pName = nullptr;
    if (m_bstrFriendlyName) {
      *pName = SysAllocStringLen(m_bstrFriendlyName, SysStringLen(m_bstrFriendlyName));
      return *pName ? S_OK : Error(E_OUTOFMEMORY);
    }
    if (!m_pMoniker) return Error(E_FAIL);
    HRESULT hr = zrmm::monikers::ReadFriendlyName(m_pMoniker, pName);
    return FAILED(hr) ? Error(hr) : hr;
  }
  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) {
    if (!pSelected) return Error(E_POINTER);
    *pSelected = m_pCollection && m_pCollection->m_pSelection == Self() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Any value selects the item; the collection's Selection (-1) clears a selection.
  STDMETHODIMP put_Selected(VARIANT_BOOL) {
    if (!m_pCollection) return Error(E_FAIL);
    HRESULT hr = m_pCollection->SetSelection(Self());
    return FAILED(hr) ? Error(hr) : hr;
  }
  STDMETHODIMP HasDialog(LONG dialog, VARIANT_BOOL* pHas) {
    if (!pHas) return Error(E_POINTER);
    *pHas = VARIANT_FALSE;
    if (!m_pCollection) return S_OK;
    if (!m_pCollection->m_pContainer) return Error(E_NOTIMPL);
    HRESULT hr = m_pCollection->m_pContainer->ItemHasDialog(m_pCollection, Self(), dialog, pHas);
    return FAILED(hr) ? Error(hr) : hr;
  }
  STDMETHODIMP ShowDialog(LONG dialog, LONG hWnd) {
    if (!m_pCollection) return Error(E_FAIL);
    if (!m_pCollection->m_pContainer) return Error(E_NOTIMPL);
    HRESULT hr = m_pCollection->m_pContainer->ShowItemDialog(m_pCollection, Self(), dialog, hWnd);
    return FAILED(hr) ? Error(hr) : hr;
  }
  STDMETHODIMP get_Type(zrmmProcessorType* pType) {
    if (!pType) return Error(E_POINTER);
    *pType = zrmmProcessorType(m_lType);
    return S_OK;
  }

  virtual ~CMonikerItem() { Clear(); }

  // The collection, counted.
  HRESULT GetCollection(TColl** ppCollection) {
    if (!ppCollection) return Error(E_POINTER);
    *ppCollection = m_pCollection;
    if (!m_pCollection) return Error(E_FAIL);
    m_pCollection->AddRef();
    return S_OK;
  }

  // IzrmmObjectWrapper: the owner's object for the item, else the moniker.
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) {
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    if (m_pCollection && m_pCollection->m_pContainer) {
      HRESULT hr = m_pCollection->m_pContainer->GetItemObject(m_pCollection, Self(), ppObject);
      if (SUCCEEDED(hr) && *ppObject) return hr;
      if (*ppObject) (*ppObject)->Release();
      *ppObject = nullptr;
    }
    if (!m_pMoniker) return E_NOINTERFACE;
    return m_pMoniker->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  }
  STDMETHODIMP SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

  // IzrmmMonikerItem.
  BSTR STDMETHODCALLTYPE GetStoredName() { return m_bstrFriendlyName; }
  LONG STDMETHODCALLTYPE GetItemType() { return m_lType; }

  // ISupportErrorInfo: the item's own dispinterfaces.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) {
    return T::IsOwnDispinterface(riid) ? S_OK : S_FALSE;
  }
  static bool IsOwnDispinterface(REFIID riid) { return IsEqualIID(riid, __uuidof(Itf)); }

  // ---- list operations (used inside the library; their callers report errors) ----

  // Links the item into the collection before the given item (none: at the end).
  HRESULT InsertInto(TColl* collection, T* before) {
    if (!collection) return E_POINTER;
    Unknown()->AddRef();  // the list's reference
    HRESULT hr = Detach();
    if (FAILED(hr)) {
      Unknown()->Release();
      return hr;
    }
    T* self = Self();
    m_pCollection = collection;
    if (before && before->m_pCollection == collection) {
      m_pNext = before;
      m_pPrev = before->m_pPrev;
      before->m_pPrev = self;
    } else {
      m_pNext = nullptr;
      m_pPrev = collection->m_pLast;
      collection->m_pLast = self;
    }
    if (m_pPrev) m_pPrev->m_pNext = self;
    else collection->m_pFirst = self;
    ++collection->m_lCount;
    if (collection->m_pContainer) {
      hr = collection->m_pContainer->OnItemAdded(collection, self);
      if (FAILED(hr)) {
        // The owner never accepted the item: undo the addition even when it refuses the removal.
        Unknown()->AddRef();
        if (FAILED(Detach())) Unlink();
        Unknown()->Release();
        return hr;
      }
    }
    return S_OK;
  }

  // Unlinks the item after the owner agreed; S_OK when it is detached already.
  HRESULT Detach() {
    if (!m_pCollection) return S_OK;
    HRESULT hr = m_pCollection->PrepareRemoval(Self());
    if (FAILED(hr)) return hr;
    Unlink();
    return S_OK;
  }

  // Unlinks the item without asking the owner and gives back the list's reference.
  void Unlink() {
    TColl* c = m_pCollection;
    if (!c) return;
    if (m_pPrev) m_pPrev->m_pNext = m_pNext;
    else c->m_pFirst = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = m_pPrev;
    else c->m_pLast = m_pPrev;
    --c->m_lCount;
    // The owner may have refused to clear the selection: it must not name a removed item.
    if (c->m_pSelection == Self()) c->m_pSelection = nullptr;
    m_pCollection = nullptr;
    m_pPrev = m_pNext = nullptr;
    Unknown()->Release();  // may delete this
  }

  // The moniker, counted (none when there is none).
  IMoniker* GetMoniker() {
    if (m_pMoniker) m_pMoniker->AddRef();
    return m_pMoniker;
  }
  void SetMoniker(IMoniker* moniker) {
    if (moniker) moniker->AddRef();
    if (m_pMoniker) m_pMoniker->Release();
    m_pMoniker = moniker;
  }
  // Replaces the stored friendly name with a copy (none clears it).
  HRESULT SetStoredName(LPCOLESTR name) {
    BSTR copy = nullptr;
    if (name) {
      copy = SysAllocString(name);
      if (!copy) return E_OUTOFMEMORY;
    }
    SysFreeString(m_bstrFriendlyName);
    m_bstrFriendlyName = copy;
    return S_OK;
  }
  // The filter the owner made for the item (none releases it).
  void SetFilter(IBaseFilter* filter) {
    if (filter) filter->AddRef();
    if (m_pFilter) m_pFilter->Release();
    m_pFilter = filter;
  }
  // Takes ownership of the settings, deleting those held before.
  void SetParamBag(CParamBag* bag) {
    if (m_pParamBag && m_pParamBag != bag) DeleteParamBag(m_pParamBag);
    m_pParamBag = bag;
  }
  CParamBag* GetParamBag() const { return m_pParamBag; }
  // Releases the moniker and the filter, frees the name and deletes the settings.
  void Clear() {
    SetMoniker(nullptr);
    SetFilter(nullptr);
    SysFreeString(m_bstrFriendlyName);
    m_bstrFriendlyName = nullptr;
    SetParamBag(nullptr);
  }

  TColl* m_pCollection = nullptr;  // uncounted; none while detached
  T* m_pPrev = nullptr;
  T* m_pNext = nullptr;
  IMoniker* m_pMoniker = nullptr;
  IBaseFilter* m_pFilter = nullptr;
  BSTR m_bstrFriendlyName = nullptr;
  CParamBag* m_pParamBag = nullptr;
  LONG m_lType = 0;
  GUID m_category = GUID_NULL;  // the entry that found the item; GUID_NULL for inserted items

 private:
  T* Self() { return static_cast<T*>(this); }
  IUnknown* Unknown() { return static_cast<Itf*>(this); }
};

// ---- collections ----

// T: the concrete collection class; Itf: its dispinterface; TItem, ItemItf: its item class and
// the item dispinterface that Item hands out; TContainer: the owner callbacks.
template <class T, class Itf, class TItem, class ItemItf, class TContainer, const CLSID& Clsid>
class ATL_NO_VTABLE CMonikerCollection : public CComObjectRootEx<CComSingleThreadModel>,
                                         public IDispatchImpl<Itf>,
                                         public ISupportErrorInfo,
                                         public CzrmmError<Clsid, __uuidof(Itf)> {
 public:
  using CzrmmError<Clsid, __uuidof(Itf)>::Error;
  static constexpr int kMaxCategories = 16;

  // ---- the collection's members ----

  STDMETHODIMP get_Count(LONG* pCount) {
    if (!pCount) return Error(E_POINTER);
    *pCount = m_lCount;
    return S_OK;
  }
  STDMETHODIMP Item(LONG index, ItemItf** ppItem) {
    if (!ppItem) return Error(E_POINTER);
    *ppItem = nullptr;
    TItem* item = ItemAt(index);
    if (!item) return Error(DISP_E_BADINDEX);
    *ppItem = item;
    item->AddRef();
    return S_OK;
  }
  // The collections are walked by index.
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return Error(E_NOTIMPL);
  }
  STDMETHODIMP get_Selection(LONG* pIndex) {
    if (!pIndex) return Error(E_POINTER);
    *pIndex = IndexOf(m_pSelection);
    return S_OK;
  }
  // -1 and Count select none.
  STDMETHODIMP put_Selection(LONG index) {
    if (index < -1 || index > m_lCount) return Error(DISP_E_BADINDEX);
    HRESULT hr = SetSelection(ItemAt(index));
    return FAILED(hr) ? Error(hr) : hr;
  }
  // The first item whose moniker equals the parsed name, or (kinds that allow it) whose display
  // name is the name; -1 when none.
  STDMETHODIMP Find(BSTR name, LONG* pIndex) {
    if (!pIndex) return Error(E_POINTER);
    *pIndex = -1;
    IMoniker* parsed = nullptr;
    HRESULT hr = zrmm::monikers::ParseName(name ? name : u"", &parsed);
    if (FAILED(hr)) return Error(hr);
    LONG i = 0;
    for (TItem* item = m_pFirst; item; item = item->m_pNext, ++i) {
      bool match = false;
      if (parsed) {
        match = item->m_pMoniker && parsed->IsEqual(item->m_pMoniker) == S_OK;
      } else if (T::kFindByDisplayName && item->m_pMoniker) {
        BSTR display = nullptr;
        if (SUCCEEDED(zrmm::monikers::GetDisplayName(item->m_pMoniker, &display)))
          match = SysStringLen(display) == SysStringLen(name) &&
                  (SysStringLen(name) == 0 || std::char_traits<OLECHAR>::compare(display, name, SysStringLen(name)) == 0);
        SysFreeString(display);
      }
      if (match) {
        *pIndex = i;
        break;
      }
    }
    if (parsed) parsed->Release();
    return S_OK;
  }
  // Rebuilds the list from the categories; a list without categories stays as it is.
  STDMETHODIMP Refresh() {
    HRESULT hr = RefreshList();
    return FAILED(hr) ? Error(hr) : hr;
  }

  virtual ~CMonikerCollection() = default;

  // Items the kind lists before the enumerated ones.
  virtual HRESULT AddBuiltInEntries() { return S_OK; }

  HRESULT RemoveAllItems() {
    HRESULT hr = RemoveEachItem();
    return FAILED(hr) ? Error(hr) : hr;
  }
  // A new item (own moniker parsed from the given item's Name, its stored name and type) before
  // the item at index; -1 or Count appends.
  HRESULT InsertItem(ItemItf* item, LONG index) {
    HRESULT hr = InsertCopy(item, index);
    return FAILED(hr) ? Error(hr) : hr;
  }
  HRESULT RemoveItemAt(LONG index) {
    TItem* item = ItemAt(index);
    if (!item) return Error(DISP_E_BADINDEX);
    item->AddRef();
    HRESULT hr = item->Detach();
    item->Release();
    return FAILED(hr) ? Error(hr) : hr;
  }

  // ISupportErrorInfo: the collection's own dispinterfaces.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) {
    return T::IsOwnDispinterface(riid) ? S_OK : S_FALSE;
  }
  static bool IsOwnDispinterface(REFIID riid) { return IsEqualIID(riid, __uuidof(Itf)); }
  static constexpr bool kFindByDisplayName = true;

  // ---- operations of the owners ----

  void SetContainer(TContainer* container) { m_pContainer = container; }
  // One category; then Refresh.
  HRESULT Initialize(REFGUID category, LONG type, DWORD mediaFilter) {
    MonikerCategoryEntry entries[2] = {{category, type, mediaFilter}, {GUID_NULL, 0, 0}};
    zrmm::monikers::CopyCategories(m_categories, entries);
    return Refresh();
  }
  // Entries up to GUID_NULL (at most 15); then Refresh.
  HRESULT SetCategories(const MonikerCategoryEntry* entries) {
    zrmm::monikers::CopyCategories(m_categories, entries);
    return Refresh();
  }
  HRESULT SetTypeFilter(const MonikerCategoryEntry* entries) { return SetCategories(entries); }
  const MonikerCategoryEntry* GetCategories() const { return m_categories; }

  // The selection change with the owner's consent (none clears it).
  HRESULT SetSelection(TItem* item) {
    if (item == m_pSelection) return S_OK;
    if (m_pContainer) {
      HRESULT hr = m_pContainer->OnSelectionChanging(static_cast<T*>(this), item);
      if (FAILED(hr)) return hr;
    }
    m_pSelection = item;
    NotifySelectionChanged(item);
    return S_OK;
  }
  // Detaches items from the head until the list is empty; the first refusal stops it.
  HRESULT RemoveAll() { return RemoveEachItem(); }
  HRESULT RemoveEachItem() {
    while (m_lCount > 0 && m_pFirst) {
      TItem* item = m_pFirst;
      item->AddRef();
      HRESULT hr = item->Detach();
      item->Release();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Asks the owner before an item leaves the list; clears the selection when it names the item.
  HRESULT PrepareRemoval(TItem* item) {
    if (m_pContainer) {
      HRESULT hr = m_pContainer->OnItemRemoving(static_cast<T*>(this), item);
      if (FAILED(hr)) return hr;
    }
    if (item == m_pSelection) {
      HRESULT hr = m_pContainer ? m_pContainer->OnSelectionChanging(static_cast<T*>(this), nullptr) : S_OK;
      if (SUCCEEDED(hr)) {
        m_pSelection = nullptr;
        NotifySelectionChanged(nullptr);
      }
    }
    return S_OK;
  }
  // Appends the filter of every item that has one; the number appended.
  int GetSelectedFilters(CFilterArray* filters) {
    if (!filters) return 0;
    int n = 0;
    for (TItem* item = m_pFirst; item; item = item->m_pNext)
      if (item->m_pFilter && filters->Add(item->m_pFilter)) ++n;
    return n;
  }
  // The item at index, counted; none out of range.
  TItem* GetItemAt(LONG index) {
    TItem* item = ItemAt(index);
    if (item) item->AddRef();
    return item;
  }
  // The position of the item; -1 for none or an item of another list.
  LONG IndexOf(TItem* item) const {
    LONG i = 0;
    for (TItem* p = m_pFirst; p; p = p->m_pNext, ++i)
      if (p == item) return i;
    return -1;
  }
  TItem* GetSelection() const { return m_pSelection; }

  // The settings readers: a new, unlinked item of the kind for the moniker (one reference), and
  // linking it before the item at position (any other position appends).
  HRESULT CreateItem(IMoniker* moniker, TItem** ppItem) {
    if (!ppItem) return E_POINTER;
    HRESULT hr = CreateMonikerObject(ppItem);
    if (SUCCEEDED(hr)) (*ppItem)->SetMoniker(moniker);
    return hr;
  }
  HRESULT InsertItemAt(TItem* item, LONG position) {
    if (!item) return E_POINTER;
    return item->InsertInto(static_cast<T*>(this), ItemAt(position));
  }

  // A new item at position (0 to Count - 1; else appended) holding its own reference to the
  // moniker, a copy of the name, the type and the category.
  HRESULT AddItem(IMoniker* moniker, LONG position, LPCOLESTR name, LONG type, REFGUID category) {
    TItem* item = nullptr;
    HRESULT hr = CreateMonikerObject(&item);
    if (FAILED(hr)) return hr;
    item->SetMoniker(moniker);
    hr = item->SetStoredName(name);
    item->m_lType = type;
    item->m_category = category;
    if (SUCCEEDED(hr)) hr = item->InsertInto(static_cast<T*>(this), ItemAt(position));
    item->Release();
    return hr;
  }

  // Destroying the collection removes its items through the owner; those it refuses are
  // unlinked anyway, so that no item keeps a reference to a collection that is gone.
  void FinalRelease() {
    RemoveEachItem();
    while (m_pFirst) m_pFirst->Unlink();
  }

  TItem* m_pSelection = nullptr;  // uncounted
  LONG m_lCount = 0;
  TItem* m_pFirst = nullptr;
  TItem* m_pLast = nullptr;
  TContainer* m_pContainer = nullptr;  // uncounted
  MonikerCategoryEntry m_categories[kMaxCategories] = {};

 protected:
  TItem* ItemAt(LONG index) const {
    if (index < 0 || index >= m_lCount) return nullptr;
    TItem* p = m_pFirst;
    while (p && index-- > 0) p = p->m_pNext;
    return p;
  }

  // A moniker the enumeration found through the entry: S_FALSE skips it, a failure ends the
  // refresh.
  virtual HRESULT AddFoundMoniker(const MonikerCategoryEntry& entry, IMoniker* moniker) {
    BSTR name = nullptr;
    if (FAILED(zrmm::monikers::ReadFriendlyName(moniker, &name))) return S_FALSE;
    HRESULT hr = S_FALSE;
    if ((entry.mediaFilter == 0 || zrmm::monikers::PassesMediaTest(moniker, entry.mediaFilter)) &&
        !IsDuplicate(entry, moniker, name))
      hr = AddItem(moniker, -1, name, entry.type, entry.category);
    SysFreeString(name);
    return hr;
  }

  // The same moniker, or a listed item of the same friendly name found through another entry.
  bool IsDuplicate(const MonikerCategoryEntry& entry, IMoniker* moniker, BSTR name) {
    for (TItem* item = m_pFirst; item; item = item->m_pNext) {
      if (!item->m_pMoniker) continue;
      if (item->m_pMoniker->IsEqual(moniker) == S_OK) return true;
      if (!IsEqualGUID(entry.category, GUID_NULL) && IsEqualGUID(item->m_category, entry.category)) continue;
      BSTR other = nullptr;
      if (SUCCEEDED(zrmm::monikers::ReadFriendlyName(item->m_pMoniker, &other))) {
        bool same = SysStringLen(other) == SysStringLen(name) &&
                    std::char_traits<OLECHAR>::compare(other, name, SysStringLen(name)) == 0;
        SysFreeString(other);
        if (same) return true;
      }
    }
    return false;
  }

  HRESULT RefreshList() {
    if (IsEqualGUID(m_categories[0].category, GUID_NULL)) return S_OK;
    RemoveEachItem();  // refused items stay
    HRESULT hr = AddBuiltInEntries();
    if (FAILED(hr)) return hr;
    CComPtr<ICreateDevEnum> devenum;
    if (FAILED(zrmm::monikers::CreateDeviceEnumerator(&devenum))) return S_OK;
    for (int i = 0; i < kMaxCategories && !IsEqualGUID(m_categories[i].category, GUID_NULL); ++i) {
      const MonikerCategoryEntry entry = m_categories[i];
      CComPtr<IEnumMoniker> monikers;
      if (devenum->CreateClassEnumerator(entry.category, &monikers, 0) != S_OK || !monikers) continue;
      monikers->Reset();
      IMoniker* moniker = nullptr;
      while (monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
        hr = AddFoundMoniker(entry, moniker);
        moniker->Release();
        moniker = nullptr;
        if (FAILED(hr)) return hr;
      }
    }
    return S_OK;
  }

  HRESULT InsertCopy(ItemItf* item, LONG index) {
    if (index == -1) index = m_lCount;
    if (index < 0 || index > m_lCount) return DISP_E_BADINDEX;
    if (!item) return E_POINTER;
    CComBSTR name;
    HRESULT hr = item->get_Name(&name);
    if (FAILED(hr)) return hr;
    IMoniker* moniker = nullptr;
    hr = zrmm::monikers::ParseName(name ? static_cast<LPCOLESTR>(name) : u"", &moniker);
    if (hr == S_FALSE) hr = MK_E_SYNTAX;
    if (FAILED(hr)) return hr;
    LPCOLESTR stored = nullptr;
    LONG type = 0;
    CComQIPtr<IzrmmMonikerItem> inner(item);
    if (inner) {
      stored = inner->GetStoredName();
      type = inner->GetItemType();
    }
    hr = AddItem(moniker, index, stored, type, GUID_NULL);
    moniker->Release();
    return hr;
  }

  void NotifySelectionChanged(TItem* item) {
    if constexpr (requires(TContainer* c, T* t, TItem* i) { c->OnSelectionChanged(t, i); }) {
      if (m_pContainer) m_pContainer->OnSelectionChanged(static_cast<T*>(this), item);
    }
  }
};
