/*
 * Keeps an ordered list of items and tells observers about changes to it. Membership methods
 * change m_items, then link new items to the collection with AttachItem and cut dropped ones with
 * DetachItem; linked items call back into the On... methods, which send a message with the item's
 * index. Selection lives in the items themselves, so it travels with them when they are moved, and
 * the selection methods send one summary message after their loop. While m_bBatch is set Notify
 * drops messages, and EndBatch sends the pair that stands for the whole range.
 */
#include "core/items_collection.h"

#include "core/exception.h"

int ZRMSG_COLLECTION_CHANGED = NextMessageId();
int ZRMSG_ITEMS_ADDED = NextMessageId();
int ZRMSG_ITEMS_REMOVED = NextMessageId();
int ZRMSG_SELECTION_CHANGED = NextMessageId();
int ZRMSG_ITEM_CHANGED = NextMessageId();
int ZRMSG_ITEM_SELECTION_CHANGED = NextMessageId();
int ZRMSG_CUSTOM_ITEM_CHANGED = NextMessageId();

CZREnumeratedItemsCollection::~CZREnumeratedItemsCollection() {
  CZREnumeratedItemArray items;
  items.Copy(m_items);
  // The list is emptied before the loop because DetachItem leaves an item alone while it is still
  // in m_items.
  m_items.RemoveAll();
  for (INT_PTR i = 0; i < items.GetSize(); ++i) DetachItem(items[i]);
}

// ---- helpers ----

void CZREnumeratedItemsCollection::CheckIndex(int index) const {
  if (index < 0 || index >= m_items.GetSize()) throw CZRException("Item Index Out Of Scope");
}

void CZREnumeratedItemsCollection::SendPlain(int id) {
  CZRMessage message(id);
  Notify(nullptr, &message);
}

void CZREnumeratedItemsCollection::SendItemMessage(int id, int index) {
  CZRGeneralMessage message(id, 0, index, 0);
  Notify(nullptr, &message);
}

void CZREnumeratedItemsCollection::AttachItem(IZREnumeratedItem* item) {
  item->SetCallback(static_cast<IZREnumeratedItemCB*>(this));
  SmartPtr<IZRCustomListItem> custom = item->GetCustomListItem();
  if (!custom.IsNull()) custom->SetOwnerCallback(static_cast<IZRCustomListItemCB*>(this));
}

void CZREnumeratedItemsCollection::DetachItem(IZREnumeratedItem* item) {
  // An item can stand at several positions, so its links stay until the last one is gone. Callers
  // must therefore take it out of m_items first.
  if (!item || IndexOf(item) >= 0) return;
  // Only links into this collection are cut: the item may belong to another one by now.
  CZREnumeratedItem* known = dynamic_cast<CZREnumeratedItem*>(item);
  if (!known || known->GetCallback() == static_cast<IZREnumeratedItemCB*>(this)) item->SetCallback(nullptr);
  SmartPtr<IZRCustomListItem> custom = item->GetCustomListItem();
  if (!custom.IsNull() && custom->GetOwnerCallback() == static_cast<IZRCustomListItemCB*>(this))
    custom->SetOwnerCallback(nullptr);
}

// Compares by identity and gives the first position of an item that is held more than once; -1
// when it is not held.
int CZREnumeratedItemsCollection::IndexOf(IZREnumeratedItem* item) const {
  for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
    if (m_items[i].Get() == item) return static_cast<int>(i);
  return -1;
}

void CZREnumeratedItemsCollection::Notify(IObserver* except, IMessage* message) {
  // Messages during a batch are dropped, not queued, whatever their kind.
  if (m_bBatch) return;
  ISubjectImpl::Notify(except, message);
}

void CZREnumeratedItemsCollection::EndBatch() {
  // The flag must be cleared first, or Notify would drop these two messages as well.
  m_bBatch = 0;
  SendPlain(ZRMSG_COLLECTION_CHANGED);
  SendPlain(ZRMSG_ITEMS_ADDED);
}

// ---- membership ----

SmartPtr<IZREnumeratedItem> CZREnumeratedItemsCollection::GetAt(int index) {
  CheckIndex(index);
  return m_items[index];
}

// Null is refused before the list changes. The messages go out before AttachItem, so a new item's
// callback does not yet lead here while observers handle them.
int CZREnumeratedItemsCollection::Add(SmartPtr<IZREnumeratedItem> item) {
  if (item.IsNull()) throw CZRInvalidArgumentException();
  int index = static_cast<int>(m_items.Add(item));
  SendPlain(ZRMSG_COLLECTION_CHANGED);
  SendPlain(ZRMSG_ITEMS_ADDED);
  AttachItem(item);
  return index;
}

int CZREnumeratedItemsCollection::InsertAt(int index, SmartPtr<IZREnumeratedItem> item) {
  // An index equal to the count appends; a greater or negative one throws in CheckIndex.
  if (index == GetCount()) return Add(item);
  CheckIndex(index);
  if (item.IsNull()) throw CZRInvalidArgumentException();
  m_items.InsertAt(index, item);
  SendPlain(ZRMSG_COLLECTION_CHANGED);
  SendPlain(ZRMSG_ITEMS_ADDED);
  AttachItem(item);
  return index;
}

// Observers get one pair of messages for the whole range instead of a pair per item.
void CZREnumeratedItemsCollection::AddRange(const CZREnumeratedItemArray& items, CZRIntArray& indexes) {
  indexes.RemoveAll();
  m_bBatch = 1;
  try {
    for (INT_PTR k = 0; k < items.GetSize(); ++k) indexes.Add(Add(items[k]));
  } catch (...) {
    // A null item makes Add throw. The items before it stay in the list, so the batch must be
    // closed and reported before the exception goes on.
    EndBatch();
    throw;
  }
  EndBatch();
}

void CZREnumeratedItemsCollection::InsertRange(int index, const CZREnumeratedItemArray& items,
                                               CZRIntArray& indexes) {
  if (index == GetCount()) {
    AddRange(items, indexes);
    return;
  }
  CheckIndex(index);
  indexes.RemoveAll();
  m_bBatch = 1;
  try {
    for (INT_PTR k = 0; k < items.GetSize(); ++k) {
      // The items land in sequence: index 2 with three items fills 2, 3 and 4.
      int at = index + static_cast<int>(k);
      indexes.Add(at);
      InsertAt(at, items[k]);
    }
  } catch (...) {
    EndBatch();
    throw;
  }
  EndBatch();
}

SmartPtr<IZREnumeratedItem> CZREnumeratedItemsCollection::SetAt(int index, SmartPtr<IZREnumeratedItem> item) {
  CheckIndex(index);
  if (item.IsNull()) throw CZRInvalidArgumentException();
  SmartPtr<IZREnumeratedItem> previous = m_items[index];
  m_items[index] = item;
  // Runs after the replacement, so an item set onto its own place, or held elsewhere in the list,
  // is still found and keeps its links.
  DetachItem(previous);
  SendPlain(ZRMSG_COLLECTION_CHANGED);
  AttachItem(item);
  return previous;
}

// Both items are fetched before the first SetAt overwrites position i. Between the two calls b
// stands at both places and a at none, so a is detached and then linked again by the second call.
// Observers get a message for each half.
void CZREnumeratedItemsCollection::SwapItems(int i, int j) {
  SmartPtr<IZREnumeratedItem> a = GetAt(i);
  SmartPtr<IZREnumeratedItem> b = GetAt(j);
  SetAt(i, b);
  SetAt(j, a);
}

// order[k] is the old index of the item that goes to place k: {2, 0, 1} turns A B C into C A B. A
// list of the wrong length is ignored.
void CZREnumeratedItemsCollection::Reorder(const CZRIntArray& order) {
  if (order.GetSize() != GetCount()) return;
  CZREnumeratedItemArray fresh;
  // Building the new list apart means that a bad index throws in GetAt while m_items is still
  // untouched.
  for (INT_PTR k = 0; k < order.GetSize(); ++k) fresh.Add(GetAt(order[k]));
  CZREnumeratedItemArray old;
  old.Copy(m_items);
  m_items.Copy(fresh);
  // An order that is no permutation drops items.
  for (INT_PTR k = 0; k < old.GetSize(); ++k) DetachItem(old[k]);
  SendPlain(ZRMSG_COLLECTION_CHANGED);
}

// The indexes must ascend. Removal runs from the back so that the ones still to come stay right:
// for {1, 3}, 3 goes first and 1 is not shifted.
void CZREnumeratedItemsCollection::RemoveItems(const CZRIntArray& indexes) {
  // Also tests all indexes, so a bad one throws before anything is removed.
  SetSelection(indexes, 0);
  for (INT_PTR k = indexes.GetSize(); k-- > 0;) {
    int index = indexes[k];
    CheckIndex(index);
    SmartPtr<IZREnumeratedItem> item = m_items[index];
    m_items.RemoveAt(index);
    DetachItem(item);
  }
  SendPlain(ZRMSG_COLLECTION_CHANGED);
  SendPlain(ZRMSG_ITEMS_REMOVED);
}

void CZREnumeratedItemsCollection::RemoveAll() {
  // Done while the items are still in the list, since UnselectAll walks m_items.
  UnselectAll();
  CZREnumeratedItemArray items;
  items.Copy(m_items);
  m_items.RemoveAll();
  for (INT_PTR k = 0; k < items.GetSize(); ++k) DetachItem(items[k]);
  items.RemoveAll();
  SendPlain(ZRMSG_COLLECTION_CHANGED);
  SendPlain(ZRMSG_ITEMS_REMOVED);
}

void CZREnumeratedItemsCollection::RemoveSelected() {
  if (GetSelectedCount() == 0) return;
  CZRIntArray selected;
  GetSelectedIndexes(selected);
  RemoveItems(selected);
  int count = GetCount();
  if (count == 0) return;
  int next = 0;
  // After a single removal the item before the gap is selected: removing 2 selects 1, and removing
  // 0 selects the new 0. After several, the first item is selected.
  if (selected.GetSize() == 1) {
    next = selected[0] - 1;
    if (next < 0) next = 0;
    if (next > count - 1) next = count - 1;
  }
  SelectOnly(next);
}

// ---- selection ----

int CZREnumeratedItemsCollection::GetSelectedCount() {
  int n = 0;
  for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
    if (m_items[i]->IsSelected()) ++n;
  return n;
}

BOOL CZREnumeratedItemsCollection::CanSelectAll() {
  int count = GetCount();
  return count > 0 && GetSelectedCount() < count;
}

void CZREnumeratedItemsCollection::SelectAll() {
  bool changed = false;
  for (int i = 0; i < GetCount(); ++i) {
    // The local pointer keeps the item alive through SetSelected, even if a handler takes it out
    // of the list.
    SmartPtr<IZREnumeratedItem> item = m_items[i];
    if (!item->IsSelected()) {
      item->SetSelected(1);
      changed = true;
    }
  }
  if (changed) SendPlain(ZRMSG_SELECTION_CHANGED);
}

void CZREnumeratedItemsCollection::UnselectAll() {
  bool changed = false;
  for (int i = 0; i < GetCount(); ++i) {
    SmartPtr<IZREnumeratedItem> item = m_items[i];
    if (item->IsSelected()) {
      item->SetSelected(0);
      changed = true;
    }
  }
  if (changed) SendPlain(ZRMSG_SELECTION_CHANGED);
}

void CZREnumeratedItemsCollection::InvertSelection() {
  if (!CanInvertSelection()) return;
  CZRIntArray flags;
  // The wanted states are gathered before the first change, and SetSelectionStates then applies
  // them with one summary message.
  for (int i = 0; i < GetCount(); ++i) flags.Add(m_items[i]->IsSelected() ? 0 : 1);
  SetSelectionStates(flags);
}

void CZREnumeratedItemsCollection::SetSelectionStates(const CZRIntArray& flags) {
  if (flags.GetSize() != GetCount()) return;
  bool changed = false;
  // Both bounds are tested in each round, in case the list changes size while SetSelected runs.
  for (int i = 0; i < GetCount() && i < flags.GetSize(); ++i) {
    SmartPtr<IZREnumeratedItem> item = m_items[i];
    bool wanted = flags[i] != 0;
    if (wanted != (item->IsSelected() != 0)) {
      item->SetSelected(wanted ? 1 : 0);
      changed = true;
    }
  }
  if (changed) SendPlain(ZRMSG_SELECTION_CHANGED);
}

void CZREnumeratedItemsCollection::SetSelection(const CZRIntArray& indexes, BOOL selected) {
  // Every index is tested before the first change.
  for (INT_PTR k = 0; k < indexes.GetSize(); ++k) CheckIndex(indexes[k]);
  bool wanted = selected != 0;
  bool changed = false;
  // A repeated index does no harm: on the second visit the item already has the wanted state.
  for (INT_PTR k = 0; k < indexes.GetSize(); ++k) {
    SmartPtr<IZREnumeratedItem> item = GetAt(indexes[k]);
    if (wanted != (item->IsSelected() != 0)) {
      item->SetSelected(wanted ? 1 : 0);
      changed = true;
    }
  }
  if (changed) SendPlain(ZRMSG_SELECTION_CHANGED);
}

// An index outside the list, such as -1, leaves nothing selected.
void CZREnumeratedItemsCollection::SelectOnly(int index) {
  CZRIntArray flags;
  flags.SetSize(GetCount());
  for (int i = 0; i < GetCount(); ++i) flags[i] = 0;
  if (index >= 0 && index < GetCount()) flags[index] = 1;
  SetSelectionStates(flags);
}

void CZREnumeratedItemsCollection::GetSelectedIndexes(CZRIntArray& indexes) {
  indexes.RemoveAll();
  for (int i = 0; i < GetCount(); ++i)
    if (m_items[i]->IsSelected()) indexes.Add(i);
}

void CZREnumeratedItemsCollection::GetSelectionStates(CZRIntArray& flags) {
  flags.RemoveAll();
  for (int i = 0; i < GetCount(); ++i) flags.Add(m_items[i]->IsSelected() ? 1 : 0);
}

int CZREnumeratedItemsCollection::GetFirstSelected() {
  for (int i = 0; i < GetCount(); ++i)
    if (m_items[i]->IsSelected()) return i;
  return -1;
}

// ---- moving ----

BOOL CZREnumeratedItemsCollection::CanMoveUp() {
  if (GetCount() < 2 || GetSelectedCount() == 0) return FALSE;
  // Some selected item must have an unselected one above it; a selected block already at the top
  // cannot move.
  for (int i = 1; i < GetCount(); ++i)
    if (m_items[i]->IsSelected() && !m_items[i - 1]->IsSelected()) return TRUE;
  return FALSE;
}

BOOL CZREnumeratedItemsCollection::CanMoveDown() {
  if (GetCount() < 2 || GetSelectedCount() == 0) return FALSE;
  for (int i = 0; i + 1 < GetCount(); ++i)
    if (m_items[i]->IsSelected() && !m_items[i + 1]->IsSelected()) return TRUE;
  return FALSE;
}

void CZREnumeratedItemsCollection::MoveSelectedUp() {
  if (!CanMoveUp()) return;
  // Going upwards in index moves a block by one place: with B and C selected, A B C becomes B A C
  // and then B C A.
  for (int i = 1; i < GetCount(); ++i)
    if (!m_items[i - 1]->IsSelected() && m_items[i]->IsSelected()) SwapItems(i, i - 1);
}

void CZREnumeratedItemsCollection::MoveSelectedDown() {
  if (!CanMoveDown()) return;
  // Runs from the end, because a forward pass would meet the item it had just moved and carry it
  // on to the bottom.
  for (int n = GetCount() - 2; n >= 0; --n)
    if (!m_items[n + 1]->IsSelected() && m_items[n]->IsSelected()) SwapItems(n, n + 1);
}

// position counts places in the list before the move, and -1 means the end. With B and D selected
// in A B C D E, position 4 gives the order {0, 2, 1, 3, 4}, that is A C B D E.
void CZREnumeratedItemsCollection::MoveSelectedTo(int position) {
  int count = GetCount();
  if (position == -1) position = count;
  if (position < 0 || position > count) return;
  CZRIntArray order;
  for (int i = 0; i < position; ++i)
    if (!m_items[i]->IsSelected()) order.Add(i);
  for (int i = 0; i < count; ++i)
    if (m_items[i]->IsSelected()) order.Add(i);
  for (int i = position; i < count; ++i)
    if (!m_items[i]->IsSelected()) order.Add(i);
  Reorder(order);
}

// ---- owner callbacks ----

void CZREnumeratedItemsCollection::OnItemChanged(SmartPtr<IZREnumeratedItem> item) {
  // The index is -1 when the item is no longer in the list.
  SendItemMessage(ZRMSG_ITEM_CHANGED, IndexOf(item));
}

void CZREnumeratedItemsCollection::OnItemSelectionChanged(SmartPtr<IZREnumeratedItem> item) {
  SendItemMessage(ZRMSG_ITEM_SELECTION_CHANGED, IndexOf(item));
}

void CZREnumeratedItemsCollection::OnCustomItemChanged(SmartPtr<IZRCustomListItem> custom) {
  int index = -1;
  // Finds the item that holds this custom object now; a null or unknown object is reported with
  // index -1.
  for (int i = 0; i < GetCount() && index < 0 && !custom.IsNull(); ++i)
    if (m_items[i]->GetCustomListItem().Get() == custom.Get()) index = i;
  SendItemMessage(ZRMSG_CUSTOM_ITEM_CHANGED, index);
}
