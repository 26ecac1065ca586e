/*
 * Drives an items collection through adding, replacing, reordering, removing, selecting and
 * moving, and checks the messages it sends, the order it leaves and the callbacks it sets on its
 * items. The fixture attaches a recorder to a fresh collection; a test acts, then empties the
 * recorder and compares, so one comparison covers what happened since the last emptying. Items
 * carry consecutive ids from 0, which turns a list of ids into a picture of the order. The set-up
 * helpers discard the messages they cause, so a test that uses them starts from a quiet recorder.
 */
#include "core/items_collection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_util.h"
#include "core/exception.h"

namespace {

// An item with a custom list-item object, counted as the converter's jobs are.
class JobItem : public CZREnumeratedItem {
 public:
  // The id is stored as an item property, because the collection hands back plain interface
  // pointers and IdOf must find the number again by name.
  explicit JobItem(int id) : custom(new CZRCustomListItem) { AddInt("id", id); }
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return custom.Get(); }
  SmartPtr<CZRCustomListItem> custom;
};
typedef CRefCountImpl2<JobItem, CZRSafeSubject<CZRSubjectObserver>> TestItem;

class TestCollection : public CZREnumeratedItemsCollection {
 public:
  // No test here serializes a collection, so the body stays empty.
  void Serialize(CArchive&) override {}
};

// The index is 0 for a message that carries none, so "added(0)" says nothing about a position; it
// counts only for item messages.
struct Event {
  std::string name;
  LONG_PTR index;
  bool operator==(const Event& o) const { return name == o.name && index == o.index; }
};
// Lets the test framework print events as text such as itemsel(2) when two lists differ.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.name << "(" << e.index << ")"; }

// Records the collection's messages by name (item messages with their index).
class Recorder : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  // Overrides the notification entry itself, so messages arrive here without a notify map and an
  // unexpected one cannot be dropped silently.
  void OnNotify(ISubject*, IMessage* m) override {
    int id = m->GetId();
    // The table holds addresses because the message numbers are variables; they are read when a
    // message arrives, and for the same reason a switch could not be used.
    struct Name {
      int* id;
      const char* name;
    } names[] = {{&ZRMSG_COLLECTION_CHANGED, "changed"},
                 {&ZRMSG_ITEMS_ADDED, "added"},
                 {&ZRMSG_ITEMS_REMOVED, "removed"},
                 {&ZRMSG_SELECTION_CHANGED, "selection"},
                 {&ZRMSG_ITEM_CHANGED, "item"},
                 {&ZRMSG_ITEM_SELECTION_CHANGED, "itemsel"},
                 {&ZRMSG_CUSTOM_ITEM_CHANGED, "custom"}};
    for (const Name& n : names) {
      if (*n.id != id) continue;
      LONG_PTR index = 0;
      // Only general messages have parameters. The index travels in Param2, and the two others
      // must be 0; any other message type keeps index 0.
      if (auto* g = dynamic_cast<CZRGeneralMessage*>(m)) {
        index = g->Param2;
        EXPECT_EQ(g->Param1, 0);
        EXPECT_EQ(g->Param3, 0);
      }
      // Stored before the hook runs, so messages that the hook itself causes are listed after the
      // one that triggered it.
      events.push_back({n.name, index});
      if (onMessage) onMessage(id);
      return;
    }
    ADD_FAILURE() << "unknown message " << id;
  }
  // Swapping with an empty vector returns the events and clears the recorder in one step.
  std::vector<Event> Take() {
    std::vector<Event> r;
    r.swap(events);
    return r;
  }
  std::vector<Event> events;
  // Runs in the middle of a notification, which lets a test change an item while the collection is
  // still sending.
  std::function<void(int)> onMessage;
};

class ItemsCollectionTest : public testing::Test {
 protected:
  ItemsCollectionTest() : coll(new TestCollection), rec(new Recorder) { coll->Attach(rec); }
  // Needs a live collection to detach from, so a test that drops coll must put another one in its
  // place before it ends.
  ~ItemsCollectionTest() override { coll->Detach(rec); }

  SmartPtr<TestItem> NewItem() { return new TestItem(nextId++); }
  // n items, messages discarded.
  void Fill(int n) {
    for (int i = 0; i < n; ++i) coll->Add(SmartPtr<IZREnumeratedItem>(NewItem().Get()));
    rec->Take();
  }
  static int IdOf(IZREnumeratedItem* item) {
    INT32 id = -1;
    item->GetAt(item->Find("id"))->GetInt(id);
    return id;
  }
  int IdAt(int index) { return IdOf(coll->GetAt(index)); }
  std::vector<int> Ids() {
    std::vector<int> r;
    for (int i = 0; i < coll->GetCount(); ++i) r.push_back(IdAt(i));
    return r;
  }
  // Passes 1 to SetSelection to select the listed indexes. The messages are thrown away, so call
  // it before the step whose messages matter.
  void Select(std::initializer_list<int> indexes) {
    CZRIntArray a;
    for (int i : indexes) a.Add(i);
    coll->SetSelection(a, 1);
    rec->Take();
  }
  // The vector is built from a pointer range; with no selection both ends are equal and the result
  // is empty.
  std::vector<int> Selected() {
    CZRIntArray a;
    coll->GetSelectedIndexes(a);
    return std::vector<int>(a.GetData(), a.GetData() + a.GetSize());
  }
  // Returns the text of the CZRException that f throws. Other exception types pass through to the
  // test framework, and a call that throws nothing yields a text that matches no expected message.
  static std::string MessageOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const CZRException& e) {
      return e.GetMessage();
    }
    return "<no exception>";
  }

  // The next id to hand out. Tests that loop over cases set it back to 0, so that every case sees
  // the same ids.
  int nextId = 0;
  SmartPtr<TestCollection> coll;
  SmartPtr<Recorder> rec;
};

typedef std::vector<Event> Events;
const Event kChanged{"changed", 0}, kAdded{"added", 0}, kRemoved{"removed", 0}, kSelection{"selection", 0};
Event ItemSel(int i) { return {"itemsel", i}; }
Event Item(int i) { return {"item", i}; }

TEST_F(ItemsCollectionTest, AddToEmpty) {
  SmartPtr<TestItem> item = NewItem();
  EXPECT_EQ(coll->Add(item.Get()), 0);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded}));
  // The cast selects the callback base of the collection, whose address can differ from that of
  // the whole object.
  EXPECT_EQ(item->GetCallback(), static_cast<IZREnumeratedItemCB*>(coll.Get()));
  EXPECT_EQ(item->custom->GetOwnerCallback(), static_cast<IZRCustomListItemCB*>(coll.Get()));
  EXPECT_EQ(coll->GetAt(0).Get(), static_cast<IZREnumeratedItem*>(item.Get()));
}

// An item changed from inside the "added" notification must cause no item message of its own. Once
// Add has returned, the same kind of change is reported with index 0.
TEST_F(ItemsCollectionTest, ChangesMadeOnItemsAddedAreNotReported) {
  SmartPtr<TestItem> item = NewItem();
  rec->onMessage = [&](int id) {
    if (id == ZRMSG_ITEMS_ADDED) item->AddInt("touched", 1);
  };
  coll->Add(item.Get());
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded}));
  // The hook refers to the local item, which goes away before the recorder does.
  rec->onMessage = nullptr;
  item->AddInt("later", 1);
  item->custom->NotifyOwner();
  EXPECT_EQ(rec->Take(), (Events{Item(0), {"custom", 0}}));
}

// Ids 0 and 1 are there first; 2 is appended at index 2 and 3 goes in front, giving 3, 0, 1, 2.
// With four items, inserting at 5 or -1 throws, and so does reading at 4, an index that only an
// insert may use.
TEST_F(ItemsCollectionTest, InsertAt) {
  Fill(2);
  EXPECT_EQ(coll->InsertAt(2, NewItem().Get()), 2);  // the count appends
  EXPECT_EQ(coll->InsertAt(0, NewItem().Get()), 0);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded, kChanged, kAdded}));
  EXPECT_EQ(Ids(), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(MessageOf([&] { coll->InsertAt(5, NewItem().Get()); }), "Item Index Out Of Scope");
  EXPECT_EQ(MessageOf([&] { coll->InsertAt(-1, NewItem().Get()); }), "Item Index Out Of Scope");
  EXPECT_EQ(MessageOf([&] { coll->GetAt(4); }), "Item Index Out Of Scope");
  EXPECT_TRUE(rec->Take().empty());
  EXPECT_EQ(coll->GetCount(), 4);
}

TEST_F(ItemsCollectionTest, AddRangeSendsOnePair) {
  CZREnumeratedItemArray items;
  for (int i = 0; i < 3; ++i) items.Add(SmartPtr<IZREnumeratedItem>(NewItem().Get()));
  CZRIntArray indexes;
  // A leftover value: the size of 3 checked below shows that AddRange replaces the contents of the
  // array instead of appending to them.
  indexes.Add(99);
  coll->AddRange(items, indexes);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded}));
  ASSERT_EQ(indexes.GetSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(indexes[i], i);
  // Item callbacks work after the batch.
  coll->GetAt(2)->SetSelected(1);
  EXPECT_EQ(rec->Take(), (Events{ItemSel(2)}));
}

// Ids 2 and 3 go in before index 1, so 0, 1 becomes 0, 2, 3, 1 and the reported indexes are 1 and
// 2. Inserting the same two items again at the count makes six entries, which puts index 7 out of
// scope.
TEST_F(ItemsCollectionTest, InsertRange) {
  Fill(2);
  CZREnumeratedItemArray items;
  for (int i = 0; i < 2; ++i) items.Add(SmartPtr<IZREnumeratedItem>(NewItem().Get()));
  CZRIntArray indexes;
  coll->InsertRange(1, items, indexes);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded}));
  EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 3, 1}));
  ASSERT_EQ(indexes.GetSize(), 2);
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 2);
  coll->InsertRange(4, items, indexes);  // the count: AddRange
  EXPECT_EQ(indexes[0], 4);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded}));
  EXPECT_EQ(MessageOf([&] { coll->InsertRange(7, items, indexes); }), "Item Index Out Of Scope");
  EXPECT_TRUE(rec->Take().empty());
}

// The null second item makes AddRange throw. The first item stays, the third is not added, and the
// message pair is still sent. The selection at the end shows that item callbacks work again after
// the failure.
TEST_F(ItemsCollectionTest, FailedRangeStillEndsItsBatch) {
  CZREnumeratedItemArray items;
  items.Add(SmartPtr<IZREnumeratedItem>(NewItem().Get()));
  items.Add(SmartPtr<IZREnumeratedItem>());  // refused
  items.Add(SmartPtr<IZREnumeratedItem>(NewItem().Get()));
  CZRIntArray indexes;
  EXPECT_THROW(coll->AddRange(items, indexes), CZRException);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kAdded}));
  EXPECT_EQ(coll->GetCount(), 1);
  coll->GetAt(0)->SetSelected(1);
  EXPECT_EQ(rec->Take(), (Events{ItemSel(0)}));
}

// Replacing sends only "changed", with no added or removed message, while a swap sends "changed"
// twice.
TEST_F(ItemsCollectionTest, SetAtAndSwap) {
  Fill(3);
  SmartPtr<TestItem> fresh = NewItem();
  SmartPtr<IZREnumeratedItem> old = coll->SetAt(1, fresh.Get());
  EXPECT_EQ(rec->Take(), (Events{kChanged}));
  EXPECT_EQ(Ids(), (std::vector<int>{0, 3, 2}));
  EXPECT_EQ(IdOf(old), 1);
  EXPECT_EQ(fresh->GetCallback(), static_cast<IZREnumeratedItemCB*>(coll.Get()));
  // The replaced item no longer calls back.
  EXPECT_EQ(dynamic_cast<TestItem*>(old.Get())->GetCallback(), nullptr);
  old->SetSelected(1);
  EXPECT_TRUE(rec->Take().empty());
  coll->SwapItems(0, 2);
  EXPECT_EQ(rec->Take(), (Events{kChanged, kChanged}));
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 0}));
  // After the swap each item must report the position it has now, not the one it was added at.
  for (int i = 0; i < 3; ++i) {
    coll->GetAt(i)->SetSelected(1);
    EXPECT_EQ(rec->Take(), (Events{ItemSel(i)}));
  }
}

// Each entry of the order names the old index of the item that goes to that place: 2, 0, 1 puts
// the last item first. A list of the wrong length is ignored without a message, but a bad index
// throws and leaves the order as it was.
TEST_F(ItemsCollectionTest, Reorder) {
  Fill(3);
  CZRIntArray order;
  order.Add(2);
  order.Add(0);
  coll->Reorder(order);  // wrong length
  EXPECT_TRUE(rec->Take().empty());
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
  order.Add(1);
  coll->Reorder(order);
  EXPECT_EQ(rec->Take(), (Events{kChanged}));
  EXPECT_EQ(Ids(), (std::vector<int>{2, 0, 1}));
  order[2] = 3;
  EXPECT_EQ(MessageOf([&] { coll->Reorder(order); }), "Item Index Out Of Scope");
  EXPECT_EQ(Ids(), (std::vector<int>{2, 0, 1}));
}

TEST_F(ItemsCollectionTest, RemoveItemsUnselectsThenRemoves) {
  Fill(4);
  Select({1, 3});
  // Holds the item past its removal, so its cleared callbacks can be checked and its silence
  // tested.
  SmartPtr<IZREnumeratedItem> gone = coll->GetAt(3);
  CZRIntArray indexes;
  indexes.Add(1);
  indexes.Add(3);
  coll->RemoveItems(indexes);
  // Unselecting comes first, so the item messages still carry the old indexes 1 and 3. One
  // selection message follows, then the pair for the removal.
  EXPECT_EQ(rec->Take(), (Events{ItemSel(1), ItemSel(3), kSelection, kChanged, kRemoved}));
  EXPECT_EQ(Ids(), (std::vector<int>{0, 2}));
  EXPECT_EQ(dynamic_cast<TestItem*>(gone.Get())->GetCallback(), nullptr);
  EXPECT_EQ(dynamic_cast<TestItem*>(gone.Get())->custom->GetOwnerCallback(), nullptr);
  dynamic_cast<TestItem*>(gone.Get())->AddInt("x", 1);
  dynamic_cast<TestItem*>(gone.Get())->custom->NotifyOwner();
  EXPECT_TRUE(rec->Take().empty());
}

TEST_F(ItemsCollectionTest, RemoveItemsWithABadIndex) {
  Fill(3);
  CZRIntArray indexes;
  indexes.Add(0);
  indexes.Add(3);
  // Indexes are taken from the back, so 3 fails before 0 is reached and nothing is removed.
  EXPECT_EQ(MessageOf([&] { coll->RemoveItems(indexes); }), "Item Index Out Of Scope");
  EXPECT_EQ(coll->GetCount(), 3);
  EXPECT_TRUE(rec->Take().empty());
  // Listed out of order: after the removals of 2 and 0 (taken from the back), the first 2 is
  // out of scope; the two removals stay.
  indexes.RemoveAll();
  indexes.Add(2);
  indexes.Add(0);
  indexes.Add(2);
  EXPECT_EQ(MessageOf([&] { coll->RemoveItems(indexes); }), "Item Index Out Of Scope");
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
  EXPECT_TRUE(rec->Take().empty());
}

TEST_F(ItemsCollectionTest, RemoveAll) {
  Fill(3);
  Select({0});
  SmartPtr<IZREnumeratedItem> first = coll->GetAt(0);
  coll->RemoveAll();
  EXPECT_EQ(rec->Take(), (Events{ItemSel(0), kSelection, kChanged, kRemoved}));
  EXPECT_EQ(coll->GetCount(), 0);
  EXPECT_EQ(dynamic_cast<TestItem*>(first.Get())->GetCallback(), nullptr);
}

// After the removal, the item before the first selected one becomes selected, or the new first
// item if there was none before it. Removing index 2 of three selects 1; removing 0, or 0 and 2,
// selects 0; removing everything leaves no selection.
TEST_F(ItemsCollectionTest, RemoveSelectedSelectsANeighbour) {
  struct Case {
    std::initializer_list<int> selected;
    std::vector<int> ids;
    std::vector<int> after;
  } cases[] = {
      {{0}, {1, 2}, {0}},
      {{2}, {0, 1}, {1}},
      {{1}, {0, 2}, {0}},
      {{0, 2}, {1}, {0}},
      {{0, 1, 2}, {}, {}},
  };
  for (const Case& c : cases) {
    // Empties the collection and restarts the ids, so each case begins with ids 0, 1, 2 and no
    // selection.
    coll->RemoveAll();
    nextId = 0;
    Fill(3);
    Select(c.selected);
    coll->RemoveSelected();
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(Selected(), c.after);
  }
  // Drops the messages piled up by the loop. The last case left the collection empty, so the next
  // call has nothing to remove.
  rec->Take();
  coll->RemoveSelected();  // nothing selected
  EXPECT_TRUE(rec->Take().empty());
}

TEST_F(ItemsCollectionTest, SelectAllAndUnselectAll) {
  Fill(5);
  EXPECT_TRUE(coll->CanSelectAll());
  EXPECT_FALSE(coll->HasSelection());
  coll->SelectAll();
  // One message for each item that changed, then a single selection message. Repeating the call
  // changes nothing and sends nothing.
  EXPECT_EQ(rec->Take(), (Events{ItemSel(0), ItemSel(1), ItemSel(2), ItemSel(3), ItemSel(4), kSelection}));
  EXPECT_FALSE(coll->CanSelectAll());
  EXPECT_EQ(coll->GetSelectedCount(), 5);
  coll->SelectAll();
  EXPECT_TRUE(rec->Take().empty());
  coll->UnselectAll();
  // Five item messages and one selection message.
  EXPECT_EQ(rec->Take().size(), 6u);
  coll->UnselectAll();
  EXPECT_TRUE(rec->Take().empty());
  SmartPtr<TestCollection> empty(new TestCollection);
  EXPECT_FALSE(empty->CanSelectAll());
}

// Inverting acts only when something is selected; with an empty selection it does not select
// everything.
TEST_F(ItemsCollectionTest, InvertAndStates) {
  Fill(3);
  coll->InvertSelection();  // nothing selected: nothing happens
  EXPECT_TRUE(rec->Take().empty());
  EXPECT_FALSE(coll->CanInvertSelection());
  Select({1});
  EXPECT_TRUE(coll->CanInvertSelection());
  coll->InvertSelection();
  EXPECT_EQ(rec->Take(), (Events{ItemSel(0), ItemSel(1), ItemSel(2), kSelection}));
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
  EXPECT_EQ(coll->GetFirstSelected(), 0);
  CZRIntArray flags;
  coll->GetSelectionStates(flags);
  ASSERT_EQ(flags.GetSize(), 3);
  // Weighs the flags as bits: items 0 and 2 selected give 1 + 4 = 5.
  EXPECT_EQ(flags[0] + flags[1] * 2 + flags[2] * 4, 5);
  // Wrong length: nothing.
  CZRIntArray two;
  two.Add(0);
  two.Add(0);
  coll->SetSelectionStates(two);
  EXPECT_TRUE(rec->Take().empty());
  // Flags are truth values.
  flags[0] = 7;
  flags[1] = 0;
  flags[2] = 0;
  coll->SetSelectionStates(flags);
  // Item 0 was selected already and 7 counts as selected, so only item 2 changes.
  EXPECT_EQ(rec->Take(), (Events{ItemSel(2), kSelection}));
  // An index beyond the end does not throw here; it leaves nothing selected.
  coll->SelectOnly(9);
  EXPECT_EQ(Selected(), (std::vector<int>{}));
  EXPECT_EQ(coll->GetFirstSelected(), -1);
  coll->SelectOnly(1);
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
}

// Index 0 is valid but must not be selected, because index 5 fails the test before any change is
// made.
TEST_F(ItemsCollectionTest, SetSelectionTestsEveryIndexFirst) {
  Fill(3);
  CZRIntArray indexes;
  indexes.Add(0);
  indexes.Add(5);
  EXPECT_EQ(MessageOf([&] { coll->SetSelection(indexes, 1); }), "Item Index Out Of Scope");
  EXPECT_EQ(Selected(), (std::vector<int>{}));
  EXPECT_TRUE(rec->Take().empty());
}

// Moving up or down shifts selected items by one place, and those already at the edge stay: with 0
// and 2 selected, up gives 0, 2, 1. Moving to a position gathers the selected items in front of
// the item that stood there: 1 and 3 to position 2 gives 0, 1, 3, 2. Position -1 means the end; 5
// and -2 change nothing.
TEST_F(ItemsCollectionTest, Moving) {
  struct Case {
    int count;
    std::initializer_list<int> selected;
    int op;  // 0 up, 1 down, 2 to position
    // Read only when op is 2.
    int position;
    std::vector<int> ids;
  } cases[] = {
      {3, {0, 2}, 0, 0, {0, 2, 1}},
      {3, {0}, 0, 0, {0, 1, 2}},
      {3, {1, 2}, 0, 0, {1, 2, 0}},
      {3, {0, 2}, 1, 0, {1, 0, 2}},
      {3, {2}, 1, 0, {0, 1, 2}},
      {4, {1, 3}, 2, 0, {1, 3, 0, 2}},
      {4, {1, 3}, 2, -1, {0, 2, 1, 3}},
      {4, {1, 3}, 2, 2, {0, 1, 3, 2}},
      {4, {1, 3}, 2, 5, {0, 1, 2, 3}},
      {4, {1, 3}, 2, -2, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    coll->RemoveAll();
    nextId = 0;
    Fill(c.count);
    Select(c.selected);
    if (c.op == 0) coll->MoveSelectedUp();
    else if (c.op == 1) coll->MoveSelectedDown();
    else coll->MoveSelectedTo(c.position);
    EXPECT_EQ(Ids(), c.ids) << c.op << " " << c.position;
  }
}

// Moving needs a selection with room on that side: the first item cannot go up, the last cannot go
// down, and a full selection can do neither.
TEST_F(ItemsCollectionTest, CanMove) {
  Fill(3);
  EXPECT_FALSE(coll->CanMoveUp());
  EXPECT_FALSE(coll->CanMoveDown());
  Select({0});
  EXPECT_FALSE(coll->CanMoveUp());
  EXPECT_TRUE(coll->CanMoveDown());
  coll->SelectAll();
  EXPECT_FALSE(coll->CanMoveUp());
  EXPECT_FALSE(coll->CanMoveDown());
  coll->SelectOnly(2);
  EXPECT_TRUE(coll->CanMoveUp());
  EXPECT_FALSE(coll->CanMoveDown());
  SmartPtr<TestCollection> one(new TestCollection);
  one->Add(NewItem().Get());
  one->SelectAll();
  EXPECT_FALSE(one->CanMoveUp());
}

TEST_F(ItemsCollectionTest, ItemCallbacksCarryTheIndex) {
  Fill(3);
  dynamic_cast<TestItem*>(coll->GetAt(2).Get())->AddString("state", "done");
  SmartPtr<TestItem> third(dynamic_cast<TestItem*>(coll->GetAt(2).Get()));
  third->custom->NotifyOwner();
  EXPECT_EQ(rec->Take(), (Events{Item(2), {"custom", 2}}));
  // Directly called for an item the collection does not hold.
  SmartPtr<TestItem> stranger = NewItem();
  // The collection still sends the message, with index -1 because the search for the item finds
  // nothing.
  coll->OnItemChanged(stranger.Get());
  coll->OnCustomItemChanged(stranger->custom.Get());
  EXPECT_EQ(rec->Take(), (Events{Item(-1), {"custom", -1}}));
}

TEST_F(ItemsCollectionTest, DestroyedCollectionLeavesNoCallbacks) {
  Fill(2);
  SmartPtr<TestItem> kept(dynamic_cast<TestItem*>(coll->GetAt(1).Get()));
  // Done by hand, since the next line lets go of the collection the recorder is attached to.
  coll->Detach(rec);
  coll = nullptr;
  EXPECT_EQ(kept->GetCallback(), nullptr);
  EXPECT_EQ(kept->custom->GetOwnerCallback(), nullptr);
  // Would reach freed memory if the callbacks were kept (caught by the sanitizers).
  kept->SetSelected(1);
  kept->AddInt("after", 1);
  kept->custom->NotifyOwner();
  // The fixture's destructor detaches the recorder from coll, so there must be a collection again.
  coll = new TestCollection;
  coll->Attach(rec);
}

// Adding the item to the second collection takes over its callback. The first collection, when
// emptied, may clear only a callback that still points to itself.
TEST_F(ItemsCollectionTest, AnItemMovedToAnotherCollectionKeepsItsNewOwner) {
  Fill(1);
  SmartPtr<IZREnumeratedItem> item = coll->GetAt(0);
  SmartPtr<TestCollection> other(new TestCollection);
  other->Add(item);
  coll->RemoveAll();
  rec->Take();
  EXPECT_EQ(dynamic_cast<TestItem*>(item.Get())->GetCallback(), static_cast<IZREnumeratedItemCB*>(other.Get()));
}

TEST_F(ItemsCollectionTest, AnItemListedTwiceStaysAttachedUntilItsLastRemoval) {
  SmartPtr<TestItem> item = NewItem();
  coll->Add(item.Get());
  coll->Add(item.Get());
  // Index 0 serves both removals, because the second entry moves up to 0 once the first is gone.
  CZRIntArray first;
  first.Add(0);
  coll->RemoveItems(first);
  EXPECT_EQ(item->GetCallback(), static_cast<IZREnumeratedItemCB*>(coll.Get()));
  coll->RemoveItems(first);
  EXPECT_EQ(item->GetCallback(), nullptr);
}

}  // namespace
