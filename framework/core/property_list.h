// The properties of a bag: a list in bag order that finds a property by name and a position by
// index in O(log n), so that a bag of n properties loads in O(n log n).
//
// Removed properties leave empty slots (compacted once they outnumber the others); a Fenwick tree
// over the slots counts the properties before a slot. An index maps each name's fold (names
// compare ignoring case) to its slot. A name can change while the property is in a bag
// (SetName through a reference from GetAt): CZRProperty counts such renames process-wide, and a
// list rebuilds its index when the count has moved; properties of other classes make the list
// find names by walking it.
#pragma once

#include <afx.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/refcount.h"

struct IZRProperty;

class CZRPropertyList {
 public:
  CZRPropertyList();
  CZRPropertyList(const CZRPropertyList&) = delete;
  CZRPropertyList& operator=(const CZRPropertyList&) = delete;

  int GetCount() const { return m_nLive; }
  // The property at an index in 0..count-1 (not checked).
  const SmartPtr<IZRProperty>& At(int index) const { return m_slots[Select(index)]; }
  void Append(const SmartPtr<IZRProperty>& property);
  // CInvalidArgException for an index outside 0..count-1.
  void RemoveAt(int index);
  void RemoveAll();
  // The index of the first property whose name equals the given one ignoring case; -1 when none.
  int Find(LPCSTR name) const;

  // f(const SmartPtr<IZRProperty>&) for every property, in order.
  template <class F>
  void ForEach(F&& f) const {
    for (const SmartPtr<IZRProperty>& p : m_slots)
      if (!p.IsNull()) f(p);
  }

 private:
  // Fenwick tree over the slots: 1 for a slot that holds a property.
  void TreeAdd(size_t slot, int delta);
  int CountBefore(size_t slot) const;
  size_t Select(int index) const;
  void Compact();
  void RebuildIndex() const;
  bool IndexUsable() const;

  std::vector<SmartPtr<IZRProperty>> m_slots;  // null: removed
  std::vector<int> m_tree;                     // 1-based
  int m_nLive = 0;
  bool m_bForeign = false;  // holds properties of other classes than CZRProperty

  mutable std::unordered_map<std::u32string, size_t> m_index;  // fold of a name -> its first slot
  mutable bool m_bDuplicates = false;  // some names are equal (only after renames)
  mutable bool m_bStale = false;       // slots moved or a first slot of a name went
  mutable unsigned m_nRenamesSeen = 0;
};
