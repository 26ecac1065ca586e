// Control persistence from the class's property map: IPersistStreamInit, IPersistPropertyBag,
// IPersistStorage (a "Contents" stream), and the property pages the map names
// (ISpecifyPropertyPages). Included by atlctl.h.
//
//   BEGIN_PROP_MAP(CMyCtrl)
//   PROP_DATA_ENTRY("_cx", m_sizeExtent.cx, VT_UI4)     // a member, saved as its bytes
//   PROP_ENTRY_TYPE("Caption", 1, CLSID_NULL, VT_BSTR)  // a property, through IDispatch
//   PROP_PAGE(CLSID_StockColorPage)
//   END_PROP_MAP()
//
// Stream layout: a DWORD format tag, then per entry in map order either the member's bytes or
// the property's value (WORD type, then the value: 2, 4 or 8 bytes, or a DWORD byte count and
// the UTF-16 text of a string). Object-valued properties are not written (saved as empty).
#pragma once

#include <zr_storage.h>

#include <cstring>

namespace ATL {

// One row of a class's map. The fields tell the kinds apart: pData is set for a member, szDesc
// without pData means a property, and a null szDesc marks a page alone. A null pclsidPropPage ends
// the map, so rows without a page must point to CLSID_NULL instead.
struct ATL_PROPMAP_ENTRY {
  LPCOLESTR szDesc;
  DISPID dispid;
  const CLSID* pclsidPropPage;
  const IID* piidDispatch;  // IID_IDispatch for properties; null for members and pages
  void* (*pData)(void* pThis);  // members: the member's address
  DWORD dwSizeData;
  VARTYPE vt;
};

// The typedef lets the entry macros name the class without being told it again. The table is a
// function-level static, built once and shared by all instances, so it can hold accessors but no
// per-object addresses.
#define BEGIN_PROP_MAP(theClass)                                             \
  typedef theClass _PropMapClass;                                            \
  static const ATL::ATL_PROPMAP_ENTRY* GetPropertyMap() {                    \
    static const ATL::ATL_PROPMAP_ENTRY pPropMap[] = {
// The captureless lambda becomes a plain function pointer. Its argument must be a void pointer
// made from a pointer to this very class; one made from another base or a derived class could give
// a wrong address. The null pointer inside sizeof is never evaluated. Pasting u"" in front turns
// the name into UTF-16, so it must be a string literal.
#define PROP_DATA_ENTRY(szDesc, member, vt)                                                                  \
  {u"" szDesc, 0, &CLSID_NULL, nullptr,                                                                      \
   [](void* p) -> void* { return &static_cast<_PropMapClass*>(p)->member; },                                 \
   DWORD(sizeof(static_cast<_PropMapClass*>(nullptr)->member)), vt},
// The address of clsid is kept in the static table, so it must name a constant that lives as long
// as the program, not a temporary.
#define PROP_ENTRY_TYPE(szDesc, dispid, clsid, vt) {u"" szDesc, dispid, &clsid, &IID_IDispatch, nullptr, 0, vt},
// VT_EMPTY means that no type is imposed: the value is saved and restored in whatever type the
// property returns.
#define PROP_ENTRY(szDesc, dispid, clsid) PROP_ENTRY_TYPE(szDesc, dispid, clsid, VT_EMPTY)
// With no name, the row is skipped by the save and load routines and counts only in GetPages.
#define PROP_PAGE(clsid) {nullptr, 0, &clsid, nullptr, nullptr, 0, VT_EMPTY},
#define END_PROP_MAP()                                       \
  {nullptr, 0, nullptr, nullptr, nullptr, 0, VT_EMPTY}};     \
  return pPropMap;                                           \
  }

// ---- values ----

constexpr DWORD kAtlPersistTag = 0x5A524331;  // the stream's format tag
// This is 1,048,576 bytes, or 524,288 UTF-16 units. The reader checks a count against it before
// allocating, so a damaged stream cannot ask for gigabytes.
constexpr DWORD kAtlPersistMaxText = 1u << 20;  // longest string a stream may hold, in bytes

// Bytes of a fixed-size value type; 0 for strings and types without a stream form.
inline ULONG _AtlPersistFixedSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    default: return 0;
  }
}

// A stream may report success after writing less than asked. The count is compared so that a
// partial write becomes an error, and callers need to test nothing but the result.
inline HRESULT _AtlStreamWrite(IStream* s, const void* p, ULONG n) {
  ULONG done = 0;
  HRESULT hr = s->Write(p, n, &done);
  return FAILED(hr) ? hr : done == n ? S_OK : STG_E_MEDIUMFULL;
}
inline HRESULT _AtlStreamRead(IStream* s, void* p, ULONG n) {
  ULONG done = 0;
  HRESULT hr = s->Read(p, n, &done);
  // A stream that ends early can still return a success code, so the count decides. Callers may
  // therefore treat success as a completely filled buffer.
  return FAILED(hr) ? hr : done == n ? S_OK : STG_E_READFAULT;
}

// Writes the type and then the value. The text "Hi" takes 10 bytes: 2 for the type, 4 for the
// count of 4, and 4 of text. A 32-bit integer takes 6.
inline HRESULT _AtlWriteValue(IStream* s, const VARIANT& v) {
  VARTYPE vt = v.vt;
  ULONG fixed = _AtlPersistFixedSize(vt);
  // A type without a stream form is written as an empty value rather than left out, which keeps
  // the later entries at the positions the reader expects.
  if (!fixed && vt != VT_BSTR) vt = VT_EMPTY;
  HRESULT hr = _AtlStreamWrite(s, &vt, sizeof(vt));
  if (FAILED(hr) || vt == VT_EMPTY) return hr;
  // The members of a VARIANT's union share one address, so the first bytes at llVal are the value
  // itself, whatever its type.
  if (fixed) return _AtlStreamWrite(s, &v.llVal, fixed);
  // A null string gets the count 0xFFFFFFFF, which keeps it apart from an empty string with the
  // count 0. No bytes follow in the null case.
  DWORD bytes = v.bstrVal ? ::SysStringByteLen(v.bstrVal) : 0xFFFFFFFF;
  hr = _AtlStreamWrite(s, &bytes, sizeof(bytes));
  if (FAILED(hr) || bytes == 0xFFFFFFFF) return hr;
  return _AtlStreamWrite(s, v.bstrVal, bytes);
}

// Reads one value; anything out of shape (unknown type, odd or oversized text) is an error.
inline HRESULT _AtlReadValue(IStream* s, VARIANT* v) {
  ::VariantClear(v);
  VARTYPE vt;
  HRESULT hr = _AtlStreamRead(s, &vt, sizeof(vt));
  if (FAILED(hr)) return hr;
  if (vt == VT_EMPTY) return S_OK;
  if (ULONG fixed = _AtlPersistFixedSize(vt)) {
    // The whole 8-byte slot is cleared first, since a narrower type fills only part of it. The
    // type is set once the value has arrived, so a failed read leaves the variant empty.
    v->llVal = 0;
    hr = _AtlStreamRead(s, &v->llVal, fixed);
    if (SUCCEEDED(hr)) v->vt = vt;
    return hr;
  }
  if (vt != VT_BSTR) return E_UNEXPECTED;
  DWORD bytes;
  hr = _AtlStreamRead(s, &bytes, sizeof(bytes));
  if (FAILED(hr)) return hr;
  v->vt = VT_BSTR;
  v->bstrVal = nullptr;
  if (bytes == 0xFFFFFFFF) return S_OK;
  // An odd count cannot be UTF-16 text. The type goes back to VT_EMPTY on this and the following
  // failures, so the caller never sees a half-built string.
  if (bytes > kAtlPersistMaxText || bytes % 2) {
    v->vt = VT_EMPTY;
    return E_UNEXPECTED;
  }
  BSTR text = ::SysAllocStringByteLen(nullptr, bytes);
  if (!text) {
    v->vt = VT_EMPTY;
    return E_OUTOFMEMORY;
  }
  hr = _AtlStreamRead(s, text, bytes);
  if (FAILED(hr)) {
    ::SysFreeString(text);
    v->vt = VT_EMPTY;
    return hr;
  }
  // The variant takes ownership of the text here; until this line the function has to free it
  // itself, as the failed read above does.
  v->bstrVal = text;
  return S_OK;
}

// A member's value as a VARIANT of the entry's type (numbers only).
inline HRESULT _AtlMemberToVariant(const ATL_PROPMAP_ENTRY& e, void* self, VARIANT* v) {
  ULONG fixed = _AtlPersistFixedSize(e.vt);
  // The copy is allowed only if the declared type and the member have the same size. A 4-byte BOOL
  // declared as VT_BOOL (2 bytes) is refused here, so a property bag skips it, while the stream
  // form still handles it as 4 raw bytes.
  if (!fixed || fixed != e.dwSizeData) return E_UNEXPECTED;
  ::VariantClear(v);
  v->llVal = 0;
  std::memcpy(&v->llVal, e.pData(self), fixed);
  v->vt = e.vt;
  return S_OK;
}
inline HRESULT _AtlVariantToMember(const ATL_PROPMAP_ENTRY& e, void* self, const VARIANT& value) {
  ULONG fixed = _AtlPersistFixedSize(e.vt);
  if (!fixed || fixed != e.dwSizeData) return E_UNEXPECTED;
  CComVariant v;
  // Bags often return text, so the value is converted first: "12" for a VT_I4 member is stored as
  // the number 12. If the conversion fails the member is not touched.
  HRESULT hr = ::VariantChangeType(&v, &value, 0, e.vt);
  if (FAILED(hr)) return hr;
  std::memcpy(e.pData(self), &v.llVal, fixed);
  return S_OK;
}

// ---- the persistence routines over a property map ----

template <class T>
class _AtlPropMapPersist {
 public:
  // Writes the tag and then one item for each named entry. Nothing in the stream identifies the
  // entries, so adding, removing or reordering rows in a class's map changes how its existing
  // streams are read.
  static HRESULT Save(T* pT, IStream* s) {
    if (!s) return E_POINTER;
    HRESULT hr = _AtlStreamWrite(s, &kAtlPersistTag, sizeof(kAtlPersistTag));
    CComDispatchDriver disp(pT->ControlUnknown());
    for (const ATL_PROPMAP_ENTRY* e = T::GetPropertyMap(); SUCCEEDED(hr) && e->pclsidPropPage; ++e) {
      if (!e->szDesc) continue;
      if (e->pData) {
        // The member's memory is written as it stands, so it must be plain data. A pointer or
        // string object would save an address with no meaning later.
        hr = _AtlStreamWrite(s, e->pData(pT), e->dwSizeData);
        continue;
      }
      CComVariant v;
      if (!disp || FAILED(disp.GetProperty(e->dispid, &v))) v.Clear();
      // An empty value is not converted, as that would turn "nothing" into 0 or an empty string.
      // It is written as empty, and Load then leaves the property alone.
      if (e->vt != VT_EMPTY && v.vt != e->vt && v.vt != VT_EMPTY && FAILED(v.ChangeType(e->vt))) v.Clear();
      hr = _AtlWriteValue(s, v);
    }
    return hr;
  }
  // Must walk the map exactly as Save does. Entries are applied as they are read, so an error
  // halfway leaves the earlier ones with their new values.
  static HRESULT Load(T* pT, IStream* s) {
    if (!s) return E_POINTER;
    DWORD tag = 0;
    HRESULT hr = _AtlStreamRead(s, &tag, sizeof(tag));
    if (FAILED(hr)) return hr;
    if (tag != kAtlPersistTag) return E_UNEXPECTED;
    CComDispatchDriver disp(pT->ControlUnknown());
    for (const ATL_PROPMAP_ENTRY* e = T::GetPropertyMap(); e->pclsidPropPage; ++e) {
      if (!e->szDesc) continue;
      if (e->pData) {
        // Read whole before storing, so that a short stream leaves the member as it was.
        BYTE buffer[16];
        // The buffer limits a streamed member to 16 bytes, enough for a RECT of four 4-byte
        // fields. A larger one makes the whole load fail, so it has to be enlarged before such an
        // entry is added.
        if (e->dwSizeData > sizeof(buffer)) return E_UNEXPECTED;
        hr = _AtlStreamRead(s, buffer, e->dwSizeData);
        if (FAILED(hr)) return hr;
        std::memcpy(e->pData(pT), buffer, e->dwSizeData);
        continue;
      }
      CComVariant v;
      hr = _AtlReadValue(s, &v);
      if (FAILED(hr)) return hr;
      // The value has already been read by now, so skipping it does not disturb the position of
      // the next entry.
      if (v.vt == VT_EMPTY || !disp) continue;
      if (e->vt != VT_EMPTY && v.vt != e->vt && FAILED(v.ChangeType(e->vt))) continue;
      // The result is not checked: a property that rejects its value does not stop the rest from
      // loading.
      disp.PutProperty(e->dispid, &v);
    }
    return S_OK;
  }
  static HRESULT Save(T* pT, IPropertyBag* bag, BOOL saveAll) {
    if (!bag) return E_POINTER;
    (void)saveAll;
    CComDispatchDriver disp(pT->ControlUnknown());
    for (const ATL_PROPMAP_ENTRY* e = T::GetPropertyMap(); e->pclsidPropPage; ++e) {
      if (!e->szDesc) continue;
      CComVariant v;
      // Values are stored by name, so an entry that cannot be read is simply left out; no
      // placeholder is needed as in the stream. The saveAll flag has no effect, and values equal
      // to their defaults are written too.
      HRESULT hr = e->pData ? _AtlMemberToVariant(*e, pT, &v) : disp ? disp.GetProperty(e->dispid, &v) : E_NOINTERFACE;
      if (FAILED(hr)) continue;
      if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) continue;  // objects are not saved
      hr = bag->Write(e->szDesc, &v);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  static HRESULT Load(T* pT, IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    CComDispatchDriver disp(pT->ControlUnknown());
    for (const ATL_PROPMAP_ENTRY* e = T::GetPropertyMap(); e->pclsidPropPage; ++e) {
      if (!e->szDesc) continue;
      CComVariant v;
      // The type set on input tells the bag which type is wanted; VT_EMPTY leaves the choice to
      // the bag.
      v.vt = e->vt;
      if (FAILED(bag->Read(e->szDesc, &v, log))) continue;  // absent: the value stays
      if (e->pData) {
        // A value that does not convert is passed over and the member keeps what it had, just like
        // an absent one.
        _AtlVariantToMember(*e, pT, v);
      } else if (disp) {
        if (e->vt != VT_EMPTY && v.vt != e->vt && FAILED(v.ChangeType(e->vt))) continue;
        disp.PutProperty(e->dispid, &v);
      }
    }
    return S_OK;
  }
};

// Puts the stream form behind the COM interface and looks after the dirty flag, which SetExtent
// sets and which the property bag and storage forms share.
template <class T>
class ATL_NO_VTABLE IPersistStreamInitImpl : public IPersistStreamInit {
 public:
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHOD(IsDirty)() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
  STDMETHOD(Load)(LPSTREAM stream) override {
    T* pT = static_cast<T*>(this);
    HRESULT hr = _AtlPropMapPersist<T>::Load(pT, stream);
    // Clearing the flag after the load also removes marks that property setters may have made
    // while values were put in. After a failure the flag stays as it is.
    if (SUCCEEDED(hr)) pT->SetDirty(FALSE);
    return hr;
  }
  STDMETHOD(Save)(LPSTREAM stream, BOOL clearDirty) override {
    T* pT = static_cast<T*>(this);
    HRESULT hr = _AtlPropMapPersist<T>::Save(pT, stream);
    // A caller saving a copy passes FALSE for clearDirty, and the control still counts as changed
    // against its own document.
    if (SUCCEEDED(hr) && clearDirty) pT->SetDirty(FALSE);
    return hr;
  }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(InitNew)() override {
    // A new control keeps the values its constructor gave it; InitNew does not reset members.
    static_cast<T*>(this)->SetDirty(FALSE);
    return S_OK;
  }
};

// Same flag rules as the stream form, but the named values let a map gain or lose entries without
// spoiling older saved data.
template <class T>
class ATL_NO_VTABLE IPersistPropertyBagImpl : public IPersistPropertyBag {
 public:
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHOD(InitNew)() override {
    static_cast<T*>(this)->SetDirty(FALSE);
    return S_OK;
  }
  STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* log) override {
    T* pT = static_cast<T*>(this);
    HRESULT hr = _AtlPropMapPersist<T>::Load(pT, bag, log);
    if (SUCCEEDED(hr)) pT->SetDirty(FALSE);
    return hr;
  }
  STDMETHOD(Save)(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override {
    T* pT = static_cast<T*>(this);
    HRESULT hr = _AtlPropMapPersist<T>::Save(pT, bag, saveAll);
    if (SUCCEEDED(hr) && clearDirty) pT->SetDirty(FALSE);
    return hr;
  }
};

// The storage form: the stream form in the storage's "Contents" stream.
template <class T>
class ATL_NO_VTABLE IPersistStorageImpl : public IPersistStorage {
 public:
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHOD(IsDirty)() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
  STDMETHOD(InitNew)(IStorage*) override {
    static_cast<T*>(this)->SetDirty(FALSE);
    return S_OK;
  }
  STDMETHOD(Load)(IStorage* storage) override {
    if (!storage) return E_POINTER;
    CComPtr<IStream> stream;
    // Compound files require streams to be opened for exclusive access. A storage without this
    // stream fails here, before any member changes.
    HRESULT hr = storage->OpenStream(ContentsName(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    T* pT = static_cast<T*>(this);
    hr = _AtlPropMapPersist<T>::Load(pT, stream);
    if (SUCCEEDED(hr)) pT->SetDirty(FALSE);
    return hr;
  }
  STDMETHOD(Save)(IStorage* storage, BOOL) override {
    if (!storage) return E_POINTER;
    CComPtr<IStream> stream;
    // STGM_CREATE replaces an existing stream, so no tail of a longer earlier save is left behind.
    HRESULT hr = storage->CreateStream(ContentsName(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                       &stream);
    if (FAILED(hr)) return hr;
    T* pT = static_cast<T*>(this);
    hr = _AtlPropMapPersist<T>::Save(pT, stream);
    if (SUCCEEDED(hr)) pT->SetDirty(FALSE);
    return hr;
  }
  // No storage or stream pointer is kept between calls, so these two steps of the container's save
  // sequence have nothing to release or reopen.
  STDMETHOD(SaveCompleted)(IStorage*) override { return S_OK; }
  STDMETHOD(HandsOffStorage)() override { return S_OK; }

 private:
  static const OLECHAR* ContentsName() { return u"Contents"; }
};

// The distinct property pages the map names, in map order.
template <class T>
class ATL_NO_VTABLE ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages {
 public:
  STDMETHOD(GetPages)(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    // The result is made a valid empty list first, so it is well defined if the map names no pages
    // or the allocation fails.
    pages->cElems = 0;
    pages->pElems = nullptr;
    std::vector<GUID> found;
    for (const ATL_PROPMAP_ENTRY* e = T::GetPropertyMap(); e->pclsidPropPage; ++e) {
      // Members and properties without a page carry CLSID_NULL to keep the row from ending the
      // map; it is not a page.
      if (*e->pclsidPropPage == CLSID_NULL) continue;
      bool seen = false;
      // Pages are few, so a linear search will do. Entries naming pages A, B, A give the list A,
      // B.
      for (const GUID& g : found) seen = seen || g == *e->pclsidPropPage;
      if (!seen) found.push_back(*e->pclsidPropPage);
    }
    if (found.empty()) return S_OK;
    // The array passes to the caller, who frees it with CoTaskMemFree, so it must come from the
    // COM task allocator and not from the vector.
    auto* out = static_cast<GUID*>(::CoTaskMemAlloc(found.size() * sizeof(GUID)));
    if (!out) return E_OUTOFMEMORY;
    for (size_t i = 0; i < found.size(); ++i) out[i] = found[i];
    pages->cElems = ULONG(found.size());
    pages->pElems = out;
    return S_OK;
  }
};

}  // namespace ATL
