// The observable ordered list of enumerated items with a selection: the model behind the task
// list and the list controls that show such items. Every change reaches the observers as a
// framework message; the collection is the owner callback of its items, so a change inside an
// item reaches them too, with the item's index.
#pragma once

#include <afx.h>

#include "core/message.h"
#include "core/property.h"
#include "core/subject.h"

// Plain CZRMessage.
extern int ZRMSG_COLLECTION_CHANGED;
extern int ZRMSG_ITEMS_ADDED;
extern int ZRMSG_ITEMS_REMOVED;
extern int ZRMSG_SELECTION_CHANGED;
// CZRGeneralMessage: Param1 0, Param2 the item's index (-1 when not in the list), Param3 0.
extern int ZRMSG_ITEM_CHANGED;
extern int ZRMSG_ITEM_SELECTION_CHANGED;
extern int ZRMSG_CUSTOM_ITEM_CHANGED;

typedef CArray<SmartPtr<IZREnumeratedItem>, const SmartPtr<IZREnumeratedItem>&> CZREnumeratedItemArray;
typedef CArray<INT32, INT32> CZRIntArray;

class IZREnumeratedItemsCollection : public CRefCountImpl<ISubjectImpl>,
                                     public IZREnumeratedItemCB,
                                     public IZRSerializable,
                                     public IZRCustomListItemCB {
 public:
  virtual int GetCount() = 0;
  virtual SmartPtr<IZREnumeratedItem> GetAt(int index) = 0;
  virtual int Add(SmartPtr<IZREnumeratedItem> item) = 0;
  virtual int InsertAt(int index, SmartPtr<IZREnumeratedItem> item) = 0;
  virtual void AddRange(const CZREnumeratedItemArray& items, CZRIntArray& indexes) = 0;
  virtual void InsertRange(int index, const CZREnumeratedItemArray& items, CZRIntArray& indexes) = 0;
  virtual SmartPtr<IZREnumeratedItem> SetAt(int index, SmartPtr<IZREnumeratedItem> item) = 0;
  virtual void SwapItems(int i, int j) = 0;
  virtual void Reorder(const CZRIntArray& order) = 0;
  virtual void RemoveItems(const CZRIntArray& indexes) = 0;
  virtual void RemoveAll() = 0;
  virtual void RemoveSelected() = 0;
  virtual BOOL HasSelection() = 0;
  virtual int GetSelectedCount() = 0;
  virtual void SelectAll() = 0;
  virtual BOOL CanSelectAll() = 0;
  virtual void InvertSelection() = 0;
  virtual BOOL CanInvertSelection() = 0;
  virtual void UnselectAll() = 0;
  virtual void SetSelectionStates(const CZRIntArray& flags) = 0;
  virtual void SetSelection(const CZRIntArray& indexes, BOOL selected) = 0;
  virtual void SelectOnly(int index) = 0;
  virtual void GetSelectedIndexes(CZRIntArray& indexes) = 0;
  virtual void GetSelectionStates(CZRIntArray& flags) = 0;
  virtual int GetFirstSelected() = 0;
  virtual void MoveSelectedUp() = 0;
  virtual void MoveSelectedDown() = 0;
  virtual void MoveSelectedTo(int position) = 0;
  virtual BOOL CanMoveUp() = 0;
  virtual BOOL CanMoveDown() = 0;
};

// Serialize is left to the concrete collections. Indexes outside the list throw CZRException
// "Item Index Out Of Scope" before anything changes (RemoveItems excepted: the items removed
// before a bad index stay removed). Items leaving the list, and the items of a destroyed
// collection, lose their owner callbacks into it.
class CZREnumeratedItemsCollection : public IZREnumeratedItemsCollection {
 public:
  CZREnumeratedItemsCollection() = default;
  ~CZREnumeratedItemsCollection() override;

  // ---- membership ----
  int GetCount() override { return static_cast<int>(m_items.GetSize()); }
  SmartPtr<IZREnumeratedItem> GetAt(int index) override;
  // Appends, sends ZRMSG_COLLECTION_CHANGED and ZRMSG_ITEMS_ADDED, then attaches the item.
  int Add(SmartPtr<IZREnumeratedItem> item) override;
  // The count appends (Add).
  int InsertAt(int index, SmartPtr<IZREnumeratedItem> item) override;
  // One pair of messages for the whole range, also when an Add fails.
  void AddRange(const CZREnumeratedItemArray& items, CZRIntArray& indexes) override;
  void InsertRange(int index, const CZREnumeratedItemArray& items, CZRIntArray& indexes) override;
  // Returns the previous item; sends ZRMSG_COLLECTION_CHANGED.
  SmartPtr<IZREnumeratedItem> SetAt(int index, SmartPtr<IZREnumeratedItem> item) override;
  // Two SetAt calls.
  void SwapItems(int i, int j) override;
  // Position k takes the item at order[k]; an order of another length is ignored.
  void Reorder(const CZRIntArray& order) override;
  // Unselects them, then removes from the last listed index to the first.
  void RemoveItems(const CZRIntArray& indexes) override;
  void RemoveAll() override;
  // Then selects a neighbour of a single removed item, or the first item.
  void RemoveSelected() override;

  // ---- selection ----
  BOOL HasSelection() override { return GetSelectedCount() > 0; }
  int GetSelectedCount() override;
  void SelectAll() override;
  BOOL CanSelectAll() override;
  void InvertSelection() override;
  BOOL CanInvertSelection() override { return GetSelectedCount() > 0; }
  void UnselectAll() override;
  // Ignored unless there is one flag per item.
  void SetSelectionStates(const CZRIntArray& flags) override;
  void SetSelection(const CZRIntArray& indexes, BOOL selected) override;
  // Only the item at the index (none for an index outside the list).
  void SelectOnly(int index) override;
  void GetSelectedIndexes(CZRIntArray& indexes) override;
  void GetSelectionStates(CZRIntArray& flags) override;
  int GetFirstSelected() override;

  // ---- moving ----
  void MoveSelectedUp() override;
  void MoveSelectedDown() override;
  // -1 stands for the count; other positions outside 0..count are ignored.
  void MoveSelectedTo(int position) override;
  BOOL CanMoveUp() override;
  BOOL CanMoveDown() override;

  // ---- owner callbacks ----
  void OnItemChanged(SmartPtr<IZREnumeratedItem> item) override;
  void OnItemSelectionChanged(SmartPtr<IZREnumeratedItem> item) override;
  void OnCustomItemChanged(SmartPtr<IZRCustomListItem> custom) override;

  // Drops every notification while a range is being added or inserted.
  void Notify(IObserver* except, IMessage* message) override;

  // Index of the item, searched from the front; -1 when absent.
  int IndexOf(IZREnumeratedItem* item) const;

 protected:
  void CheckIndex(int index) const;
  void SendPlain(int id);
  void SendItemMessage(int id, int index);
  void AttachItem(IZREnumeratedItem* item);
  // Clears the owner callbacks of an item that is no longer in the list.
  void DetachItem(IZREnumeratedItem* item);
  void EndBatch();

  CZREnumeratedItemArray m_items;
  INT32 m_bBatch = 0;
};
