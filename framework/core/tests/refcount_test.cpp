/*
 * Checks intrusive reference counting and the smart pointer built on it. Test objects add one to a
 * caller's counter when they are destroyed, so a test sees both the current count and the moment
 * of deletion. Bare AddRef and Release calls come first, then copies, moves, assignments and null
 * pointers, and last the classes that reach IRefCount through two bases and must still keep a
 * single count.
 */
#include "core/refcount.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/subject.h"

namespace {

// A counted object that reports its destruction.
class Tracked : public CRefCountImpl<IRefCount> {
 public:
  // The counter must outlive the object, because the destructor writes through this pointer.
  explicit Tracked(int* deaths) : m_deaths(deaths) {}
  ~Tracked() override { ++*m_deaths; }
  LONG Count() const { return m_nRefCount; }
  SmartPtr<Tracked> child;

 private:
  int* m_deaths;
};

TEST(RefCount, AddRefCountsUpAndLastReleaseDeletesBeforeReturning) {
  int deaths = 0;
  Tracked* t = new Tracked(&deaths);
  // A new object counts zero: the pointer from new is not a reference, and the first AddRef makes
  // the caller an owner.
  EXPECT_EQ(t->Count(), 0);
  EXPECT_EQ(t->AddRef(), 1);
  EXPECT_EQ(t->AddRef(), 2);
  EXPECT_EQ(t->Release(), 1);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(t->Release(), 0);
  EXPECT_EQ(deaths, 1);
}

TEST(RefCount, NoRefCountAnswersOneAndStaysAlive) {
  struct Member : CNoRefCountImpl<IRefCount> {
    int value = 7;
  } member;
  // Each round takes one reference and gives back two, so a real count would stand at -3 after
  // three rounds. The answer stays 1, which matters because the object is on the stack and must
  // not be deleted.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(member.AddRef(), 1);
    EXPECT_EQ(member.Release(), 1);
    EXPECT_EQ(member.Release(), 1);
  }
  {
    SmartPtr<IRefCount> p(&member);
    SmartPtr<IRefCount> q = p;
  }
  EXPECT_EQ(member.value, 7);
}

TEST(SmartPtr, HoldsExactlyOneReference) {
  int deaths = 0;
  Tracked* t = new Tracked(&deaths);
  {
    SmartPtr<Tracked> a(t);
    EXPECT_EQ(t->Count(), 1);
    SmartPtr<Tracked> b(a);
    EXPECT_EQ(t->Count(), 2);
    SmartPtr<Tracked> c;
    c = b;
    EXPECT_EQ(t->Count(), 3);
    // The move hands over c's reference instead of adding one, so the three holders are now a, b
    // and d.
    SmartPtr<Tracked> d(std::move(c));
    EXPECT_TRUE(c.IsNull());
    EXPECT_EQ(t->Count(), 3);
    b.Reset();
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(t->Count(), 2);
    EXPECT_EQ(a.Get(), t);
    EXPECT_EQ(static_cast<Tracked*>(a), t);
    EXPECT_EQ(&*a, t);
  }
  // At the closing brace only a and d still held the object, so two releases led to one deletion.
  EXPECT_EQ(deaths, 1);
}

TEST(SmartPtr, AssigningTheHeldObjectKeepsItAlive) {
  int deaths = 0;
  SmartPtr<Tracked> p(new Tracked(&deaths));
  Tracked* raw = p;
  // The count is 1 here. Releasing the old pointer before counting the new one would delete the
  // very object being assigned.
  p = raw;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(p->Count(), 1);
  const SmartPtr<Tracked>& same = p;
  p = same;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(p->Count(), 1);
}

TEST(SmartPtr, AssignmentTakesTheNewReferenceBeforeReleasingTheOld) {
  // The old object holds the only reference of the new one.
  int deaths = 0;
  SmartPtr<Tracked> p(new Tracked(&deaths));
  p->child = new Tracked(&deaths);
  // The child's count goes from 1 to 2 as p takes it, then back to 1 when the dying parent
  // destroys its own pointer. In the other order the child would be gone before p could count it.
  p = p->child.Get();
  EXPECT_EQ(deaths, 1);  // only the parent went
  ASSERT_FALSE(p.IsNull());
  EXPECT_EQ(p->Count(), 1);
}

TEST(SmartPtr, NullPointerDoesNothing) {
  {
    SmartPtr<Tracked> empty;
    EXPECT_TRUE(empty.IsNull());
    SmartPtr<Tracked> copy(empty);
    EXPECT_TRUE(copy.IsNull());
    copy = nullptr;
    copy.Reset();
  }
  int deaths = 0;
  SmartPtr<Tracked> p(new Tracked(&deaths));
  p = nullptr;
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(p.IsNull());
}

void TakeByValue(SmartPtr<Tracked> p, LONG* countInside) { *countInside = p->Count(); }

TEST(SmartPtr, ByValueArgumentIsReleasedByTheCallee) {
  int deaths = 0;
  SmartPtr<Tracked> p(new Tracked(&deaths));
  LONG inside = 0;
  // The parameter is a second holder for the length of the call: 2 inside, 1 again afterwards.
  TakeByValue(p, &inside);
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(p->Count(), 1);
}

TEST(SmartPtr, ArrayOfSmartPtrReleasesEveryElement) {
  int deaths = 0;
  {
    std::vector<SmartPtr<Tracked>> list;
    for (int i = 0; i < 5; ++i) list.push_back(new Tracked(&deaths));
    // Erasing shifts the other four pointers down a place, yet only the first object may die. The
    // rest follow with the vector, making five.
    list.erase(list.begin());
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 5);
}

TEST(SmartPtr, ConvertsToABase) {
  int deaths = 0;
  SmartPtr<Tracked> p(new Tracked(&deaths));
  SmartPtr<IRefCount> base(p);
  EXPECT_EQ(p->Count(), 2);
  base = p;
  EXPECT_EQ(p->Count(), 2);
  p.Reset();
  EXPECT_EQ(deaths, 0);
  // The last release goes through an IRefCount pointer and must still run the destructor of
  // Tracked.
  base.Reset();
  EXPECT_EQ(deaths, 1);
}

// Two bases, each with its own IRefCount part.
struct PartA : IRefCount {
  virtual ~PartA() = default;
};
struct PartB : IRefCount {
  virtual ~PartB() = default;
};
class Joined : public CRefCountImpl2<PartA, PartB> {
 public:
  explicit Joined(int* deaths) : m_deaths(deaths) {}
  ~Joined() override { ++*m_deaths; }
  LONG Count() const { return m_nRefCount; }

 private:
  int* m_deaths;
};

TEST(RefCountImpl2, BothPartsShareOneCountAndDeleteOnce) {
  int deaths = 0;
  Joined* j = new Joined(&deaths);
  // Joined contains two IRefCount bases, so a direct conversion would be ambiguous. Going through
  // a part selects one of them.
  IRefCount* a = static_cast<PartA*>(j);
  IRefCount* b = static_cast<PartB*>(j);
  EXPECT_EQ(a->AddRef(), 1);
  EXPECT_EQ(b->AddRef(), 2);
  EXPECT_EQ(j->Count(), 2);
  EXPECT_EQ(a->Release(), 1);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(b->Release(), 0);
  EXPECT_EQ(deaths, 1);
}

TEST(RefCountImpl2, SmartPtrsThroughEachPart) {
  int deaths = 0;
  {
    SmartPtr<Joined> whole(new Joined(&deaths));
    SmartPtr<PartA> a(static_cast<PartA*>(whole.Get()));
    SmartPtr<PartB> b(static_cast<PartB*>(whole.Get()));
    EXPECT_EQ(whole->Count(), 3);
    whole.Reset();
    // With whole and a gone, b alone keeps the object, and its release at the brace deletes it.
    a.Reset();
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

// A subject-observer counted once for both its parts.
class CountedSubjectObserver : public CRefCountImpl<CZRSubjectObserver> {
 public:
  explicit CountedSubjectObserver(int* deaths) : m_deaths(deaths) {}
  ~CountedSubjectObserver() override { ++*m_deaths; }

 private:
  int* m_deaths;
};

TEST(RefCountImpl, SubjectObserverCountsBothPartsAsOne) {
  int deaths = 0;
  SmartPtr<CZRSubjectObserver> so(new CountedSubjectObserver(&deaths));
  ISubject* asSubject = so.Get();
  IObserver* asObserver = so.Get();
  // The smart pointer already holds one reference, so the first call through either part answers
  // from 2 upwards.
  EXPECT_EQ(asSubject->AddRef(), 2);
  EXPECT_EQ(asObserver->AddRef(), 3);
  EXPECT_EQ(asSubject->Release(), 2);
  EXPECT_EQ(asObserver->Release(), 1);
  so.Reset();
  EXPECT_EQ(deaths, 1);
}

}  // namespace
