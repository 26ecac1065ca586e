// Enumerations: small ordered lists of values with display labels (the choices of an option),
// and the container that binds one enumeration to an option of an owner object, so that a
// combo box can be driven without knowing the owner's type.
#pragma once

#include <afx.h>

#include "core/exception.h"
#include "core/refcount.h"
#include "text/message_catalogue.h"

template <class T>
struct IZREnumeration : IRefCount {
  virtual void RemoveAll() = 0;
  virtual INT32 GetCount() = 0;
  // The four accessors throw CZRException (catalogue text 124) for an index out of range.
  virtual T GetValue(int index) = 0;
  virtual CString GetLabel(int index) = 0;
  virtual void SetValue(int index, const T& value) = 0;
  virtual void SetLabel(int index, LPCSTR label) = 0;
  virtual void Add(const T& value, LPCSTR label) = 0;
  // Before the index; at or beyond the end the lists grow, a gap filled with zero values and
  // empty labels. A negative index throws CInvalidArgException.
  virtual void InsertAt(const T& value, LPCSTR label, int index) = 0;
  // CInvalidArgException for an index out of range.
  virtual void RemoveAt(int index) = 0;
  // The first entry whose value equals the given one (texts: exact and case-sensitive); -1.
  virtual int Find(const T& value) = 0;
  virtual void CopyFrom(IZREnumeration<T>* other) = 0;
  virtual void Swap(int i, int j) = 0;
  // Entry k becomes the old entry order[k]; the order need not be a permutation.
  virtual void Reorder(const CArray<INT32, INT32>& order) = 0;
  virtual ~IZREnumeration() = default;
};

template <class T>
class CZREnumeration : public CRefCountImpl<IZREnumeration<T>> {
 public:
  CZREnumeration() = default;
  CZREnumeration(const CZREnumeration&) = delete;
  CZREnumeration& operator=(const CZREnumeration&) = delete;

  void RemoveAll() override {
    m_values.RemoveAll();
    m_labels.RemoveAll();
  }
  INT32 GetCount() override { return static_cast<INT32>(m_values.GetSize()); }
  T GetValue(int index) override { return m_values[Checked(index)]; }
  CString GetLabel(int index) override { return m_labels[Checked(index)]; }
  void SetValue(int index, const T& value) override { m_values[Checked(index)] = value; }
  void SetLabel(int index, LPCSTR label) override { m_labels[Checked(index)] = label; }
  void Add(const T& value, LPCSTR label) override {
    m_values.Add(value);
    m_labels.Add(CString(label));
  }
  void InsertAt(const T& value, LPCSTR label, int index) override {
    m_values.InsertAt(index, value);
    m_labels.InsertAt(index, CString(label));
  }
  void RemoveAt(int index) override {
    if (index < 0 || index >= GetCount()) AfxThrowInvalidArgException();
    m_values.RemoveAt(index);
    m_labels.RemoveAt(index);
  }
  int Find(const T& value) override {
    for (int i = 0; i < GetCount(); ++i)
      if (m_values[i] == value) return i;
    return -1;
  }
  void CopyFrom(IZREnumeration<T>* other) override {
    if (other == this) return;
    RemoveAll();
    INT32 count = other->GetCount();
    for (int i = 0; i < count; ++i) Add(other->GetValue(i), other->GetLabel(i));
  }
  void Swap(int i, int j) override {
    if (i == j) return;
    T valueI = GetValue(i), valueJ = GetValue(j);
    CString labelI = GetLabel(i), labelJ = GetLabel(j);
    SetValue(i, valueJ);
    SetLabel(i, labelJ);
    SetValue(j, valueI);
    SetLabel(j, labelI);
  }
  void Reorder(const CArray<INT32, INT32>& order) override {
    if (order.GetSize() != GetCount()) throw CZRException(GetMessageText(128));
    CArray<T, const T&> values;
    CArray<CString, LPCSTR> labels;
    for (INT_PTR k = 0; k < order.GetSize(); ++k) {
      values.Add(GetValue(order[k]));
      labels.Add(GetLabel(order[k]));
    }
    m_values.Copy(values);
    m_labels.Copy(labels);
  }

 protected:
  int Checked(int index) {
    if (index < 0 || index >= GetCount()) throw CZRException(GetMessageText(124));
    return index;
  }

  CArray<T, const T&> m_values;
  CArray<CString, LPCSTR> m_labels;
};

struct IZREnumContainer : IRefCount {
  // Appends every label of the enumeration; returns their number. Failures become
  // CZRInternalException.
  virtual INT32 GetLabels(CStringArray& labels) = 0;
  // The next use refills the enumeration.
  virtual void Invalidate() = 0;
  // Passes the value of the entry to the owner. Failures become CZRException.
  virtual void SelectIndex(int index) = 0;
  // The entry of the owner's current value; -1 when it is not among the choices. Failures
  // become CZRException.
  virtual int GetSelectedIndex() = 0;
  virtual void Fill() = 0;
  virtual ~IZREnumContainer() = default;
};

namespace zr_detail {

// Runs f; any exception becomes an E with an empty text.
template <class E, class F>
decltype(auto) RethrowAs(F&& f) {
  try {
    return f();
  } catch (CException* e) {
    e->Delete();
    throw E();
  } catch (...) {
    throw E();
  }
}

}  // namespace zr_detail

template <class Owner, class T>
class CZREnumContainer : public CRefCountImpl<IZREnumContainer> {
 public:
  typedef void (Owner::*Setter)(T value);
  typedef void (Owner::*Getter)(T& value);
  typedef void (Owner::*Filler)(IZREnumeration<T>& enumeration);

  // The converter passes stale = 1, so that the first use fills.
  CZREnumContainer(Owner* owner, Setter setter, Getter getter, Filler filler, BOOL stale)
      : m_pOwner(owner), m_setter(setter), m_getter(getter), m_filler(filler), m_bStale(stale ? 1 : 0) {
    // The embedded enumeration holds a reference of its own, so that a caller's balanced
    // AddRef and Release never delete it.
    m_enumeration.AddRef();
  }
  CZREnumContainer(const CZREnumContainer&) = delete;
  CZREnumContainer& operator=(const CZREnumContainer&) = delete;

  INT32 GetLabels(CStringArray& labels) override {
    return zr_detail::RethrowAs<CZRInternalException>([&] {
      CZREnumeration<T>* e = GetEnumeration();
      INT32 count = e->GetCount();
      for (int i = 0; i < count; ++i) labels.Add(e->GetLabel(i));
      return count;
    });
  }
  void Invalidate() override { m_bStale = 1; }
  void SelectIndex(int index) override {
    zr_detail::RethrowAs<CZRException>([&] { SetValue(GetEnumeration()->GetValue(index)); });
  }
  int GetSelectedIndex() override {
    return zr_detail::RethrowAs<CZRException>([&] {
      T value = GetValue();
      return GetEnumeration()->Find(value);
    });
  }
  void Fill() override {
    if (!m_pOwner || !m_filler) throw CZRException();
    (m_pOwner->*m_filler)(m_enumeration);
  }

  // Fills first when stale (the flag is cleared before the fill, so a failed fill is not
  // retried); a failure of the fill becomes CZRException. No reference is taken.
  virtual CZREnumeration<T>* GetEnumeration() {
    if (m_bStale) {
      m_bStale = 0;
      zr_detail::RethrowAs<CZRException>([&] { Fill(); });
    }
    return &m_enumeration;
  }
  virtual void SetValue(T value) {
    if (!m_pOwner || !m_setter) throw CZRException();
    (m_pOwner->*m_setter)(value);
  }
  virtual T GetValue() {
    T value{};
    GetValue(value);
    return value;
  }
  virtual void GetValue(T& value) {
    if (!m_pOwner || !m_getter) throw CZRException();
    (m_pOwner->*m_getter)(value);
  }

  BOOL IsStale() const { return m_bStale != 0; }

 protected:
  Owner* m_pOwner;
  Setter m_setter;
  Getter m_getter;
  Filler m_filler;
  CZREnumeration<T> m_enumeration;
  INT32 m_bStale;
};
