/*
 * Tests an indexed list of value and label pairs, and a container that ties such a list to an
 * owner object through pointers to the owner's set, get and fill functions. The list is filled by
 * the owner when it is first needed and again after Invalidate, while the selected index is worked
 * out by looking up the owner's current value in the list. RateOption plays the owner and counts
 * the calls it gets, so the tests can tell a cached list from a refilled one. Errors are compared
 * by message text through MessageOf.
 */
#include "core/enumeration.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "archive_util.h"

namespace {

// Clears the array first, so the result is exactly the given list even when the array is reused.
void Order(CArray<INT32, INT32>& a, std::initializer_list<INT32> list) {
  a.RemoveAll();
  for (INT32 v : list) a.Add(v);
}

template <class T>
std::vector<T> Values(IZREnumeration<T>& e) {
  std::vector<T> out;
  for (int i = 0; i < e.GetCount(); ++i) out.push_back(e.GetValue(i));
  return out;
}

std::vector<std::string> Labels(IZREnumeration<int>& e) {
  std::vector<std::string> out;
  for (int i = 0; i < e.GetCount(); ++i) out.push_back(std::string(e.GetLabel(i)));
  return out;
}

// The marker text tells a call that returned normally from one that threw with an empty message,
// which several container tests expect. An exception that is not a CZRException passes through and
// fails the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CZRException& e) {
    return e.GetMessage();
  }
  return "<no exception>";
}

const char kOutOfRange[] = "Internal Error (index out of range)";

SmartPtr<CZREnumeration<int>> Make(std::initializer_list<std::pair<int, const char*>> entries) {
  SmartPtr<CZREnumeration<int>> e(new CZREnumeration<int>);
  for (auto& [value, label] : entries) e->Add(value, label);
  return e;
}

TEST(EnumerationTest, AccessorsCheckTheIndex) {
  SmartPtr<CZREnumeration<int>> empty(new CZREnumeration<int>);
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_EQ(MessageOf([&] { empty->GetValue(0); }), kOutOfRange);
  auto e = Make({{10, "ten"}, {20, "twenty"}});
  // Two entries make 0 and 1 valid, so -1 and 2 are the nearest bad indexes on either side.
  for (int bad : {-1, 2}) {
    EXPECT_EQ(MessageOf([&] { e->GetValue(bad); }), kOutOfRange) << bad;
    EXPECT_EQ(MessageOf([&] { e->GetLabel(bad); }), kOutOfRange) << bad;
    EXPECT_EQ(MessageOf([&] { e->SetValue(bad, 1); }), kOutOfRange) << bad;
    EXPECT_EQ(MessageOf([&] { e->SetLabel(bad, "x"); }), kOutOfRange) << bad;
  }
  e->SetValue(1, 25);
  e->SetLabel(1, "twenty-five");
  EXPECT_EQ(Values(*e), (std::vector<int>{10, 25}));
  EXPECT_EQ(Labels(*e), (std::vector<std::string>{"ten", "twenty-five"}));
}

TEST(EnumerationTest, InsertRemoveAndFind) {
  auto e = Make({{1, "a"}, {2, "b"}});
  // The index is the last argument. This insert moves 1 and 2 up and makes the count 3, so the
  // insert at 5 below has to fill positions 3 and 4 itself.
  e->InsertAt(0, "zero", 0);
  e->InsertAt(9, "nine", 5);  // beyond the end: a gap of zero values and empty labels
  EXPECT_EQ(Values(*e), (std::vector<int>{0, 1, 2, 0, 0, 9}));
  EXPECT_EQ(Labels(*e), (std::vector<std::string>{"zero", "a", "b", "", "", "nine"}));
  EXPECT_EQ(e->Find(2), 2);
  // Zero now stands at positions 0, 3 and 4, and Find gives the first. After RemoveAt(0) the gap
  // entries move down to 2 and 3, hence the 2 expected then.
  EXPECT_EQ(e->Find(0), 0);
  EXPECT_EQ(e->Find(7), -1);
  e->RemoveAt(0);
  EXPECT_EQ(e->Find(0), 2);
  // Five entries are left, so 5 is just past the end. Bad positions here raise the MFC exception,
  // not the framework's out of range error that the accessors give.
  EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { e->RemoveAt(5); }));
  EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { e->RemoveAt(-1); }));
  EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { e->InsertAt(3, "x", -1); }));
  EXPECT_EQ(e->GetCount(), 5);
  e->RemoveAll();
  EXPECT_EQ(e->GetCount(), 0);
}

TEST(EnumerationTest, StringValuesCompareExactly) {
  SmartPtr<CZREnumeration<CString>> e(new CZREnumeration<CString>);
  e->Add("MP4", "MPEG-4");
  e->Add("mp4", "lower");
  EXPECT_EQ(e->Find("mp4"), 1);
  EXPECT_EQ(e->Find("Mp4"), -1);
  EXPECT_STREQ(e->GetValue(0), "MP4");
}

TEST(EnumerationTest, SwapAndCopy) {
  auto e = Make({{1, "a"}, {2, "b"}, {3, "c"}});
  e->Swap(0, 2);
  EXPECT_EQ(Values(*e), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Labels(*e), (std::vector<std::string>{"c", "b", "a"}));
  e->Swap(7, 7);  // not checked
  // Index 3 is one past the last entry; the refused swap must leave the order as it was.
  EXPECT_EQ(MessageOf([&] { e->Swap(0, 3); }), kOutOfRange);
  EXPECT_EQ(Values(*e), (std::vector<int>{3, 2, 1}));
  auto copy = Make({{9, "old"}});
  // The target already holds an entry, which shows that CopyFrom replaces the contents and does
  // not append.
  copy->CopyFrom(e);
  EXPECT_EQ(Values(*copy), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Labels(*copy), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(EnumerationTest, Reorder) {
  // Each number in order is the old index of the entry that goes to that position: {2, 0, 1} turns
  // 1, 2, 3 into 3, 1, 2. Repeats are allowed, so {0, 0, 0} copies the first entry three times,
  // but the length must equal the count.
  struct Case {
    std::initializer_list<INT32> order;
    std::vector<int> values;
    const char* error;
  } cases[] = {
      {{2, 0, 1}, {3, 1, 2}, nullptr},
      {{0, 0, 0}, {1, 1, 1}, nullptr},
      {{0, 1}, {1, 2, 3}, "Internal Error (sort array doesn't match count)"},
      {{0, 1, 2, 0}, {1, 2, 3}, "Internal Error (sort array doesn't match count)"},
      {{0, 1, 3}, {1, 2, 3}, kOutOfRange},
  };
  for (const Case& c : cases) {
    auto e = Make({{1, "a"}, {2, "b"}, {3, "c"}});
    CArray<INT32, INT32> order;
    Order(order, c.order);
    if (c.error) EXPECT_EQ(MessageOf([&] { e->Reorder(order); }), c.error);
    else e->Reorder(order);
    // Checked after failures too: {0, 1, 3} has two good indexes before the bad one, and still
    // nothing may have changed.
    EXPECT_EQ(Values(*e), c.values);
  }
  auto two = Make({{1, "first"}, {2, "second"}});
  CArray<INT32, INT32> order;
  Order(order, {0, 0});
  two->Reorder(order);
  EXPECT_EQ(Values(*two), (std::vector<int>{1, 1}));
  // Labels have to follow their values, also when one entry is used twice.
  EXPECT_EQ(Labels(*two), (std::vector<std::string>{"first", "first"}));
}

// An option owner with a frame-rate choice.
class RateOption {
 public:
  void SetRate(int v) {
    // Lets a test prove that a refused selection never got as far as the owner.
    ++sets;
    rate = v;
  }
  void GetRate(int& v) { v = rate; }
  void FillRates(IZREnumeration<int>& e) {
    // Counted before the possible throw, so failed attempts show up in the number as well.
    ++fills;
    if (failFill) throw std::runtime_error("no rates");
    // Without this a refill would add to the entries already in the list instead of replacing
    // them.
    e.RemoveAll();
    for (int r : choices) {
      CString label;
      label.Format("%d fps", r);
      e.Add(r, label);
    }
  }

  int rate = 25;
  int sets = 0;
  int fills = 0;
  bool failFill = false;
  std::vector<int> choices{15, 25, 30};
};

typedef CZREnumContainer<RateOption, int> RateContainer;

// With stale set the list is filled on first use; with 0 it counts as up to date and stays empty
// until Invalidate. The container works on the owner by address, so the tests declare the owner
// first and it is destroyed last.
SmartPtr<RateContainer> MakeContainer(RateOption& owner, BOOL stale = 1) {
  return new RateContainer(&owner, &RateOption::SetRate, &RateOption::GetRate, &RateOption::FillRates, stale);
}

TEST(EnumContainerTest, FillsOnFirstUseAndAfterInvalidate) {
  RateOption owner;
  auto c = MakeContainer(owner);
  EXPECT_EQ(owner.fills, 0);
  CStringArray labels;
  EXPECT_EQ(c->GetLabels(labels), 3);
  EXPECT_EQ(owner.fills, 1);
  ASSERT_EQ(labels.GetSize(), 3);
  EXPECT_STREQ(labels[2], "30 fps");
  c->GetEnumeration();
  EXPECT_EQ(owner.fills, 1);
  owner.choices = {10, 20};
  // The changed choices show only after this call; the next read then finds two entries and the
  // fill count goes from 1 to 2.
  c->Invalidate();
  EXPECT_EQ(c->GetEnumeration()->GetCount(), 2);
  EXPECT_EQ(owner.fills, 2);
  // Labels are appended.
  EXPECT_EQ(c->GetLabels(labels), 2);
  EXPECT_EQ(labels.GetSize(), 5);
}

TEST(EnumContainerTest, NotStaleNeverFillsUntilInvalidated) {
  RateOption owner;
  auto c = MakeContainer(owner, 0);
  EXPECT_EQ(c->GetEnumeration()->GetCount(), 0);
  // The owner's rate is 25, but an empty list has no match for it, and asking for the index does
  // not cause a fill.
  EXPECT_EQ(c->GetSelectedIndex(), -1);
  EXPECT_EQ(owner.fills, 0);
  c->Invalidate();
  EXPECT_EQ(c->GetEnumeration()->GetCount(), 3);
  EXPECT_EQ(owner.fills, 1);
}

TEST(EnumContainerTest, SelectionGoesThroughTheOwner) {
  RateOption owner;
  auto c = MakeContainer(owner);
  // The owner's rate of 25 is the second of 15, 25, 30. No index is stored with the owner, so a
  // rate changed behind the container's back, such as 24 below, simply gives -1.
  EXPECT_EQ(c->GetSelectedIndex(), 1);
  c->SelectIndex(2);
  EXPECT_EQ(owner.rate, 30);
  EXPECT_EQ(c->GetSelectedIndex(), 2);
  owner.rate = 24;
  EXPECT_EQ(c->GetSelectedIndex(), -1);
  c->SetValue(15);
  EXPECT_EQ(c->GetValue(), 15);
  int v = 0;
  c->GetValue(v);
  EXPECT_EQ(v, 15);
  // A bad index reaches the owner as nothing, and comes back as an empty framework exception.
  int sets = owner.sets;
  // Index 3 is one past the last choice. The message is empty, not the out of range text the list
  // itself would give.
  EXPECT_EQ(MessageOf([&] { c->SelectIndex(3); }), "");
  EXPECT_EQ(owner.sets, sets);
}

TEST(EnumContainerTest, FailedFillIsReplacedAndNotRetried) {
  RateOption owner;
  owner.failFill = true;
  auto c = MakeContainer(owner);
  // The owner's std::runtime_error does not reach the caller; a framework exception with no text
  // comes in its place.
  EXPECT_EQ(MessageOf([&] { c->GetEnumeration(); }), "");
  EXPECT_EQ(owner.fills, 1);
  // The failed fill counts as done, so this call returns an empty list without asking the owner
  // again. Only Invalidate brings a new attempt.
  EXPECT_EQ(c->GetEnumeration()->GetCount(), 0);
  EXPECT_EQ(owner.fills, 1);
  c->Invalidate();
  CStringArray labels;
  // The same failure carries a text when it comes through GetLabels.
  EXPECT_EQ(MessageOf([&] { c->GetLabels(labels); }), "An internal error occurred");
}

TEST(EnumContainerTest, MissingMemberFunctionsThrow) {
  RateOption owner;
  // Null member functions are accepted at construction; the exception comes from the calls that
  // would need them.
  SmartPtr<RateContainer> c(new RateContainer(&owner, nullptr, nullptr, nullptr, 1));
  EXPECT_EQ(MessageOf([&] { c->Fill(); }), "");
  EXPECT_EQ(MessageOf([&] { c->SetValue(1); }), "");
  EXPECT_EQ(MessageOf([&] { c->GetValue(); }), "");
  EXPECT_EQ(MessageOf([&] { c->GetEnumeration(); }), "");
  EXPECT_EQ(MessageOf([&] { c->GetSelectedIndex(); }), "");
}

TEST(EnumContainerTest, EnumerationSurvivesBalancedReferences) {
  RateOption owner;
  auto c = MakeContainer(owner);
  {
    // The SmartPtr is gone before the last check, so a release that cost the container its own
    // list would show up there.
    SmartPtr<IZREnumeration<int>> held(c->GetEnumeration());
    EXPECT_EQ(held->GetCount(), 3);
  }
  EXPECT_EQ(c->GetEnumeration()->GetCount(), 3);
}

}  // namespace
