// The library's moniker collections and their items: capture devices, renderers, target
// devices, processors and compressors. Their owners (the conversion, playback and capture
// objects) create them with CreateMonikerCollection, derive from the matching container class
// and set the categories (Initialize or SetCategories).
#pragma once

#include "collections/moniker_collection.h"

class CzrmmDevices;
class CzrmmRenderers;
class CzrmmTargetDevices;
class CzrmmProcessors;
class CzrmmCompressors;
class CzrmmDevice;
class CzrmmRenderer;
class CzrmmTargetDevice;
class CzrmmProcessor;
class CzrmmCompressor;

// ---- owner callbacks ----

class CzrmmDevicesContainer : public CMonikerCollectionContainer<CzrmmDevices, CzrmmDevice> {};
class CzrmmRenderersContainer : public CMonikerCollectionContainer<CzrmmRenderers, CzrmmRenderer> {};
class CzrmmTargetDevicesContainer : public CMonikerCollectionContainer<CzrmmTargetDevices, CzrmmTargetDevice> {};
class CzrmmProcessorsContainer : public CMonikerCollectionContainer<CzrmmProcessors, CzrmmProcessor> {};

// Compressor owners are not told when the selection has changed.
class CzrmmCompressorsContainer {
 public:
  virtual HRESULT OnItemAdded(CzrmmCompressors*, CzrmmCompressor*) { return S_OK; }
  virtual HRESULT OnItemRemoving(CzrmmCompressors*, CzrmmCompressor*) { return S_OK; }
  virtual HRESULT OnSelectionChanging(CzrmmCompressors*, CzrmmCompressor*) { return S_OK; }
  virtual HRESULT ShowItemDialog(CzrmmCompressors*, CzrmmCompressor*, LONG /*dialog*/, LONG /*hWnd*/) {
    return E_FAIL;
  }
  virtual HRESULT ItemHasDialog(CzrmmCompressors*, CzrmmCompressor*, LONG /*dialog*/, VARIANT_BOOL* /*pHas*/) {
    return S_OK;
  }
  virtual HRESULT GetItemObject(CzrmmCompressors*, CzrmmCompressor*, IUnknown** /*ppObject*/) {
    return E_NOINTERFACE;
  }

 protected:
  virtual ~CzrmmCompressorsContainer() = default;
};

// ---- items ----

#define ZRMM_MONIKER_ITEM_MAP(cls, itf)   \
  BEGIN_COM_MAP(cls)                      \
  COM_INTERFACE_ENTRY(itf)                \
  COM_INTERFACE_ENTRY2(IDispatch, itf)    \
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper) \
  COM_INTERFACE_ENTRY(ISupportErrorInfo)  \
  COM_INTERFACE_ENTRY(IzrmmMonikerItem)   \
  END_COM_MAP()

class ATL_NO_VTABLE CzrmmDevice : public CMonikerItem<CzrmmDevice, IzrmmDevice, CzrmmDevices, CLSID_zrmmDevice> {
 public:
  ZRMM_MONIKER_ITEM_MAP(CzrmmDevice, IzrmmDevice)
};

class ATL_NO_VTABLE CzrmmRenderer
    : public CMonikerItem<CzrmmRenderer, IzrmmRenderer, CzrmmRenderers, CLSID_zrmmRenderer> {
 public:
  ZRMM_MONIKER_ITEM_MAP(CzrmmRenderer, IzrmmRenderer)
};

class ATL_NO_VTABLE CzrmmTargetDevice
    : public CMonikerItem<CzrmmTargetDevice, IzrmmTargetDevice, CzrmmTargetDevices, CLSID_zrmmTargetDevice> {
 public:
  ZRMM_MONIKER_ITEM_MAP(CzrmmTargetDevice, IzrmmTargetDevice)
};

// Answers IzrmmProcessor, not its first version.
class ATL_NO_VTABLE CzrmmProcessor
    : public CMonikerItem<CzrmmProcessor, IzrmmProcessor, CzrmmProcessors, CLSID_zrmmProcessor> {
 public:
  ZRMM_MONIKER_ITEM_MAP(CzrmmProcessor, IzrmmProcessor)
};

// Answers both versions of its interface.
class ATL_NO_VTABLE CzrmmCompressor
    : public CMonikerItem<CzrmmCompressor, IzrmmCompressor, CzrmmCompressors, CLSID_zrmmCompressor> {
 public:
  BEGIN_COM_MAP(CzrmmCompressor)
  COM_INTERFACE_ENTRY(IzrmmCompressor)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCompressor)
  COM_INTERFACE_ENTRY(IzrmmCompressor1)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmMonikerItem)
  END_COM_MAP()

  // Unstable (1) for the friendly names known to misbehave, else stable (3).
  STDMETHODIMP get_Reliability(zrmmCompressor_Reliability* pValue) override;

  static bool IsOwnDispinterface(REFIID riid) {
    return IsEqualIID(riid, IID_IzrmmCompressor) || IsEqualIID(riid, IID_IzrmmCompressor1);
  }
};

// ---- collections ----

#define ZRMM_MONIKER_COLLECTION_MAP(cls, itf) \
  BEGIN_COM_MAP(cls)                          \
  COM_INTERFACE_ENTRY(itf)                    \
  COM_INTERFACE_ENTRY2(IDispatch, itf)        \
  COM_INTERFACE_ENTRY(ISupportErrorInfo)      \
  END_COM_MAP()

class ATL_NO_VTABLE CzrmmDevices : public CMonikerCollection<CzrmmDevices, IzrmmDevices, CzrmmDevice, IzrmmDevice,
                                                             CzrmmDevicesContainer, CLSID_zrmmDevices> {
 public:
  ZRMM_MONIKER_COLLECTION_MAP(CzrmmDevices, IzrmmDevices)
};

class ATL_NO_VTABLE CzrmmRenderers
    : public CMonikerCollection<CzrmmRenderers, IzrmmRenderers, CzrmmRenderer, IzrmmRenderer, CzrmmRenderersContainer,
                                CLSID_zrmmRenderers> {
 public:
  ZRMM_MONIKER_COLLECTION_MAP(CzrmmRenderers, IzrmmRenderers)
};

class ATL_NO_VTABLE CzrmmTargetDevices
    : public CMonikerCollection<CzrmmTargetDevices, IzrmmTargetDevices, CzrmmTargetDevice, IzrmmTargetDevice,
                                CzrmmTargetDevicesContainer, CLSID_zrmmTargetDevices> {
 public:
  ZRMM_MONIKER_COLLECTION_MAP(CzrmmTargetDevices, IzrmmTargetDevices)
};

// The available processors of the makers' and external categories, and the chains of selected
// processors (no categories: filled only by Add). Answers IzrmmProcessors, not its first version;
// Selection is not on the interface.
class ATL_NO_VTABLE CzrmmProcessors
    : public CMonikerCollection<CzrmmProcessors, IzrmmProcessors, CzrmmProcessor, IzrmmProcessor,
                                CzrmmProcessorsContainer, CLSID_zrmmProcessors> {
 public:
  ZRMM_MONIKER_COLLECTION_MAP(CzrmmProcessors, IzrmmProcessors)

  STDMETHODIMP Remove(LONG index) override { return RemoveItemAt(index); }
  STDMETHODIMP Add(IzrmmProcessor* pItem, LONG index) override { return InsertItem(pItem, index); }
  STDMETHODIMP RemoveAll() override { return RemoveAllItems(); }
  // Makes a registered filter (its class identifier in braces) one of the makers' processors of
  // this collection's category, or removes it again; then Refresh.
  STDMETHODIMP RegisterExternalProcessor(BSTR name, VARIANT_BOOL fRegister) override;
};

// Audio and video compressors: the makers' built-in entry first, their media-object wrappers
// left out, no duplicates of one moniker. Answers both versions of its interface.
class ATL_NO_VTABLE CzrmmCompressors
    : public CMonikerCollection<CzrmmCompressors, IzrmmCompressors, CzrmmCompressor, IzrmmCompressor,
                                CzrmmCompressorsContainer, CLSID_zrmmCompressors> {
 public:
  BEGIN_COM_MAP(CzrmmCompressors)
  COM_INTERFACE_ENTRY(IzrmmCompressors)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCompressors)
  COM_INTERFACE_ENTRY(IzrmmCompressors1)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  static bool IsOwnDispinterface(REFIID riid) {
    return IsEqualIID(riid, IID_IzrmmCompressors) || IsEqualIID(riid, IID_IzrmmCompressors1);
  }
  // Find matches parsed monikers only.
  static constexpr bool kFindByDisplayName = false;

  HRESULT AddBuiltInEntries() override;
  // Adds a compressor: S_FALSE when it has no friendly name, is one of the makers' media-object
  // wrappers or is listed already.
  HRESULT AddCompressor(IMoniker* moniker, LONG position, LPCOLESTR name, LONG type);
  // The first item whose moniker equals the given one (counted), or none.
  CzrmmCompressor* FindByMoniker(IMoniker* moniker);
  // The selection change without index checks or error information.
  HRESULT SelectItem(CzrmmCompressor* item) { return SetSelection(item); }

 protected:
  HRESULT AddFoundMoniker(const MonikerCategoryEntry& entry, IMoniker* moniker) override {
    return AddCompressor(moniker, -1, nullptr, entry.type);
  }
};

// New collections and items with one reference, made inside the library.
HRESULT CreateMonikerObject(CzrmmDevices** pp);
HRESULT CreateMonikerObject(CzrmmRenderers** pp);
HRESULT CreateMonikerObject(CzrmmTargetDevices** pp);
HRESULT CreateMonikerObject(CzrmmProcessors** pp);
HRESULT CreateMonikerObject(CzrmmCompressors** pp);
HRESULT CreateMonikerObject(CzrmmDevice** pp);
HRESULT CreateMonikerObject(CzrmmRenderer** pp);
HRESULT CreateMonikerObject(CzrmmTargetDevice** pp);
HRESULT CreateMonikerObject(CzrmmProcessor** pp);
HRESULT CreateMonikerObject(CzrmmCompressor** pp);

// A new collection of the kind for the owner (none allowed), with one reference.
template <class TColl, class TContainer>
HRESULT CreateMonikerCollection(TContainer* owner, TColl** ppCollection) {
  if (!ppCollection) return E_POINTER;
  HRESULT hr = CreateMonikerObject(ppCollection);
  if (SUCCEEDED(hr)) (*ppCollection)->SetContainer(owner);
  return hr;
}
