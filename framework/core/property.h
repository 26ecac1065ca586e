// Properties (a name and a VARIANT value), property bags (ordered, looked up by name, stored
// through archives), the enumerated item (a bag with a selection flag, display formats and an
// owner callback) and the case-insensitive key of the framework's string-keyed maps.
#pragma once

#include <afx.h>
#include <ole2.h>

#include <string>

#include "core/property_list.h"
#include "core/refcount.h"
#include "core/serializable.h"

struct IZRProperty : IRefCount {
  // Stores the name lower-cased.
  virtual void SetName(LPCSTR name) = 0;
  virtual CString GetName() = 0;
  virtual VARTYPE GetType() = 0;
  virtual void SetDouble(double value) = 0;
  virtual void SetInt(INT32 value) = 0;
  virtual void SetString(LPCSTR value) = 0;
  // The value converted when it has another type; a refused conversion throws _com_error.
  virtual void GetDouble(double& value) = 0;
  virtual void GetInt(INT32& value) = 0;
  virtual void GetString(CString& value) = 0;
  virtual ~IZRProperty() = default;
};

class CZRProperty : public CRefCountImpl<IZRProperty>, public IZRSerializable {
 public:
  CZRProperty();
  explicit CZRProperty(LPCSTR name);
  ~CZRProperty() override;

  void SetName(LPCSTR name) override;
  CString GetName() override { return m_strName; }
  VARTYPE GetType() override { return m_value.vt; }
  // VT_R8, VT_INT and VT_BSTR (the text in UTF-16).
  void SetDouble(double value) override;
  void SetInt(INT32 value) override;
  void SetString(LPCSTR value) override;
  void GetDouble(double& value) override;
  void GetInt(INT32& value) override;
  void GetString(CString& value) override;

  // The name as an archive string, then the value in the variant stream form inside a stream
  // block. Loading keeps the name as read; a missing or damaged value throws CZRException.
  void Serialize(CArchive& ar) override;

  const VARIANT& GetValue() const { return m_value; }

  // Bags index their properties by name. Once a property has been in a bag, each change of its
  // name moves a process-wide count, by which the bags know to index again.
  void MarkInBag() { m_bInBag = true; }
  static unsigned GetBagRenames();

 protected:
  // The value converted to vt; a refused conversion throws _com_error.
  void ConvertedValue(VARTYPE vt, VARIANT& out);

  CString m_strName;
  VARIANT m_value;

 private:
  void NameChanged();

  bool m_bInBag = false;
};

struct IZRPropertyBag {
  virtual void RemoveAll() = 0;
  virtual int GetCount() = 0;
  // A new reference; CZRException (catalogue text 124) for an index out of range.
  virtual SmartPtr<IZRProperty> GetAt(int index) = 0;
  // Replaces a property of the same name (ignoring case) and appends, then NotifyChanged.
  virtual void Add(SmartPtr<IZRProperty> property) = 0;
  // CInvalidArgException for an index out of range.
  virtual void RemoveAt(int index) = 0;
  // Index of the property whose name equals the given one ignoring case; -1 when none.
  virtual int Find(LPCSTR name) = 0;
  // Called after every Add.
  virtual void NotifyChanged(SmartPtr<IZRProperty> property) = 0;
  virtual ~IZRPropertyBag() = default;
};

class CZRPropertyBag : public virtual IZRPropertyBag, public IZRSerializable {
 public:
  CZRPropertyBag() = default;
  CZRPropertyBag(const CZRPropertyBag&) = delete;
  CZRPropertyBag& operator=(const CZRPropertyBag&) = delete;
  ~CZRPropertyBag() override;

  void RemoveAll() override;
  int GetCount() override;
  SmartPtr<IZRProperty> GetAt(int index) override;
  void Add(SmartPtr<IZRProperty> property) override;
  void RemoveAt(int index) override;
  int Find(LPCSTR name) override;
  // Nothing in the bag; a hook for derived classes.
  void NotifyChanged(SmartPtr<IZRProperty> property) override;

  void AddString(LPCSTR name, LPCSTR value);
  void AddInt(LPCSTR name, INT32 value);
  void AddDouble(LPCSTR name, double value);
  // VT_BSTR as is, VT_INT as "%d", VT_R8 as "%.1f"; empty for an absent name or another type.
  CString GetValueText(LPCSTR name);

  // A 32-bit count, then each property. Loading empties the bag and Adds each record.
  void Serialize(CArchive& ar) override;

 protected:
  CZRPropertyList m_properties;
};

// A counted bag mapping a property name to an integer display format.
class CZREnumeratedItemPropertiesFormats : public CRefCountImpl<IRefCount>, public CZRPropertyBag {
 public:
  CZREnumeratedItemPropertiesFormats() = default;
  ~CZREnumeratedItemPropertiesFormats() override;
  // The integer value of the named property; 0 when absent.
  virtual INT32 GetFormat(LPCSTR name);
};

struct IZREnumeratedItem;
struct IZRCustomListItem;

// The owner of an item (the collection holding it).
struct IZREnumeratedItemCB {
  virtual void OnItemChanged(SmartPtr<IZREnumeratedItem> item) = 0;
  virtual void OnItemSelectionChanged(SmartPtr<IZREnumeratedItem> item) = 0;
  virtual ~IZREnumeratedItemCB() = default;
};

// The owner of an item's custom list-item object.
struct IZRCustomListItemCB {
  virtual void OnCustomItemChanged(SmartPtr<IZRCustomListItem> custom) = 0;
  virtual ~IZRCustomListItemCB() = default;
};

// The custom list-item object of an item: what a list control draws for it. It reports its
// changes to its owner callback.
struct IZRCustomListItem : IRefCount {
  virtual void SetOwnerCallback(IZRCustomListItemCB* owner) = 0;
  virtual IZRCustomListItemCB* GetOwnerCallback() = 0;
  virtual ~IZRCustomListItem() = default;
};

class CWnd;

// A custom list-item object with an uncounted owner callback. It is also the drawer of its
// item's row in the thumbnails task list: rectangles are the row's client rectangle, points are
// relative to the row's top-left corner. The defaults draw and do nothing.
class CZRCustomListItem : public CRefCountImpl<IZRCustomListItem> {
 public:
  void SetOwnerCallback(IZRCustomListItemCB* owner) override { m_pOwner = owner; }
  IZRCustomListItemCB* GetOwnerCallback() override { return m_pOwner; }
  // Tells the owner, when there is one, that this object changed.
  void NotifyOwner();

  virtual void Draw(HDC, const RECT&) {}
  virtual void OnLButtonDown(const RECT&, POINT, UINT) {}
  virtual void OnLButtonUp(const RECT&, POINT, UINT) {}
  virtual void OnLButtonDblClk(const RECT&, POINT, UINT) {}
  virtual void OnMouseMove(const RECT&, POINT, UINT) {}
  virtual void OnMouseLeave(const RECT&, UINT) {}
  // Non-zero when it set the cursor for the part under the point.
  virtual BOOL OnSetCursor(const RECT&, POINT) { return FALSE; }
  // Opens the title editor over the row.
  virtual void BeginEditTitle(const RECT&, CWnd*) {}
  // Scroll notices of the list; they close an open title editor.
  virtual void OnHScroll(UINT, UINT, HWND) {}
  virtual void OnVScroll(UINT, UINT, HWND) {}
  virtual void OnMouseWheel(UINT, short, int, int) {}
  // Non-zero when it started loading its thumbnail.
  virtual BOOL RequestThumbnail() { return FALSE; }
  // Returns and clears the part of the row that needs repainting; dirty is set when there is one.
  virtual void GetDirtyRect(RECT& rect, BOOL& dirty) {
    rect = RECT{0, 0, 0, 0};
    dirty = FALSE;
  }
  // Non-zero, with the tip's id and text, when the point has a tip.
  virtual BOOL GetToolTip(POINT, const RECT&, UINT& id, CString& text) {
    id = 0;
    text.Empty();
    return FALSE;
  }

 protected:
  IZRCustomListItemCB* m_pOwner = nullptr;
};

struct IZREnumeratedItem : public virtual IZRPropertyBag, public IRefCount {
  virtual void SetSelected(BOOL selected) = 0;
  virtual BOOL IsSelected() = 0;
  virtual SmartPtr<CZREnumeratedItemPropertiesFormats> GetPropertiesFormats() = 0;
  // Stored without a reference.
  virtual void SetCallback(IZREnumeratedItemCB* callback) = 0;
  // The item's custom list-item object; null when it has none.
  virtual SmartPtr<IZRCustomListItem> GetCustomListItem() = 0;
};

// Counted by the concrete classes (CRefCountImpl2 with a safe subject-observer).
class CZREnumeratedItem : public IZREnumeratedItem, public CZRPropertyBag {
 public:
  CZREnumeratedItem();
  ~CZREnumeratedItem() override;

  // Calls the callback's OnItemChanged, when there is one.
  void NotifyChanged(SmartPtr<IZRProperty> property) override;
  // Flags compare as truth values; a change is stored and reported to the callback.
  void SetSelected(BOOL selected) override;
  BOOL IsSelected() override { return m_bSelected; }
  // CZRNoInterfaceException when there is no formats bag.
  SmartPtr<CZREnumeratedItemPropertiesFormats> GetPropertiesFormats() override;
  void SetCallback(IZREnumeratedItemCB* callback) override { m_pCallback = callback; }
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return nullptr; }

  IZREnumeratedItemCB* GetCallback() const { return m_pCallback; }

 protected:
  INT32 m_bSelected = 0;
  SmartPtr<CZREnumeratedItemPropertiesFormats> m_formats;
  IZREnumeratedItemCB* m_pCallback = nullptr;
};

// The key of the framework's string-keyed maps: equal when the texts are equal ignoring case.
class CZRStringMapKey : public CObject {
 public:
  CZRStringMapKey() = default;
  CZRStringMapKey(LPCSTR key) : m_strKey(key) {}
  CZRStringMapKey(const CZRStringMapKey& other) : CObject(), m_strKey(other.m_strKey) {}
  CZRStringMapKey& operator=(const CZRStringMapKey& other) {
    m_strKey = other.m_strKey;
    return *this;
  }

  friend bool operator==(const CZRStringMapKey& a, const CZRStringMapKey& b) {
    return a.m_strKey.CompareNoCase(b.m_strKey) == 0;
  }

  CString m_strKey;
};

// The length of the lower-cased key shifted right by 4 bits.
UINT ZRStringMapKeyHash(const CZRStringMapKey& key);

// The case-folded code points of a text up to its first NUL: two texts compare equal ignoring
// case (CString::CompareNoCase) exactly when their folds are equal, so a fold can key a hash
// table where a comparison would need a walk.
std::u32string ZRFoldText(LPCSTR text);

template <>
inline UINT HashKey<const CZRStringMapKey&>(const CZRStringMapKey& key) {
  return ZRStringMapKeyHash(key);
}
template <>
inline UINT HashKey<CZRStringMapKey&>(CZRStringMapKey& key) {
  return ZRStringMapKeyHash(key);
}
template <>
inline UINT HashKey<CZRStringMapKey>(CZRStringMapKey key) {
  return ZRStringMapKeyHash(key);
}
