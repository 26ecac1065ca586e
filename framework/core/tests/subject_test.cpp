/*
 * Tests how subjects pass messages to their attached observers, and who keeps those observers
 * alive. The plain subject adds an entry with each Attach. The safe subject takes each observer
 * once, and changes made during a pass wait for the next one. The weak subject holds no references
 * except while it notifies. Recorders write their names to a shared log, which shows the order of
 * calls, and can run an action in the middle of a pass to detach, release or throw.
 */
#include "core/subject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

int ZRMSG_TEST_PING = NextMessageId();

// An observer that records what reaches it and can run an action inside OnNotify.
class Recorder : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  // The log and the counter are not owned and must outlive the recorder. The counter may be null
  // when a test does not watch for destruction.
  Recorder(std::string name, std::vector<std::string>* log, int* deaths = nullptr)
      : m_name(std::move(name)), m_log(log), m_deaths(deaths) {}
  ~Recorder() override {
    if (m_deaths) ++*m_deaths;
  }
  void OnNotify(ISubject* subject, IMessage* message) override {
    // Logged before the action runs, so a recorder whose action throws still appears in the log.
    m_log->push_back(m_name);
    lastSubject = subject;
    // Comes last because the action may throw or give up references to this very object.
    if (onNotify) onNotify(subject, message);
  }
  LONG Count() const { return m_nRefCount; }

  std::function<void(ISubject*, IMessage*)> onNotify;
  // Not counted, so it serves only to compare addresses and does not keep the subject alive.
  ISubject* lastSubject = nullptr;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
  int* m_deaths;
};

class PlainSubject : public CRefCountImpl<ISubjectImpl> {
 public:
  // Counts entries, not different observers: one observer attached twice gives 2.
  size_t Entries() const { return m_observers.size(); }
};
// Built over a class that is both subject and observer, so this one can itself be attached to
// another subject.
typedef CRefCountImpl<CZRSafeSubject<CZRSubjectObserver>> SafeSubject;
typedef CRefCountImpl<CZRSafeSubjectNoAddRef<ISubjectImpl>> WeakSubject;

TEST(PlainSubject, NotifiesInAttachOrderWithItselfAsSubject) {
  std::vector<std::string> log;
  SmartPtr<PlainSubject> subject(new PlainSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log)), c(new Recorder("c", &log));
  // The attach order differs from the order of creation, so the log shows which of the two the
  // pass follows.
  subject->Attach(b);
  subject->Attach(a);
  subject->Attach(c);
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(a->lastSubject, static_cast<ISubject*>(subject.Get()));
}

TEST(PlainSubject, AttachingTwiceGivesTwoEntriesAndOneDetachRemovesBoth) {
  std::vector<std::string> log;
  SmartPtr<PlainSubject> subject(new PlainSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log));
  subject->Attach(a);
  subject->Attach(b);
  subject->Attach(a);
  // One reference for the test's pointer and one for each of the two entries.
  EXPECT_EQ(a->Count(), 3);
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
  // A single call removes both entries and releases both references, from 3 down to 1.
  subject->Detach(a);
  EXPECT_EQ(a->Count(), 1);
  EXPECT_EQ(subject->Entries(), 1u);
  log.clear();
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(PlainSubject, ExceptSkipsEveryEntryOfThatObserver) {
  std::vector<std::string> log;
  SmartPtr<PlainSubject> subject(new PlainSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log));
  subject->Attach(a);
  subject->Attach(b);
  subject->Attach(a);
  CZRMessage msg(ZRMSG_TEST_PING);
  // The first argument names the observer to leave out; both of its entries are skipped.
  subject->Notify(a, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(PlainSubject, NullAttachIsIgnoredAndDestructionReleasesEntries) {
  std::vector<std::string> log;
  int deaths = 0;
  SmartPtr<Recorder> a(new Recorder("a", &log, &deaths));
  {
    SmartPtr<PlainSubject> subject(new PlainSubject);
    subject->Attach(nullptr);
    EXPECT_EQ(subject->Entries(), 0u);
    subject->Attach(a);
    subject->Attach(a);
    EXPECT_EQ(a->Count(), 3);
  }
  // The dying subject released one reference for each entry, leaving only the test's own.
  EXPECT_EQ(a->Count(), 1);
  a.Reset();
  EXPECT_EQ(deaths, 1);
}

TEST(PlainSubject, ObserverExceptionStopsThePass) {
  std::vector<std::string> log;
  SmartPtr<PlainSubject> subject(new PlainSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log));
  a->onNotify = [](ISubject*, IMessage*) { throw 42; };
  subject->Attach(a);
  subject->Attach(b);
  CZRMessage msg(ZRMSG_TEST_PING);
  // The exception passes out of Notify unchanged, and b, next in the list, is not reached.
  EXPECT_THROW(subject->Notify(nullptr, &msg), int);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

// Detaching an observer that is not attached does nothing, in every kind of subject.
TEST(AllSubjects, DetachOfAStrangerDoesNothing) {
  std::vector<std::string> log;
  SmartPtr<Recorder> a(new Recorder("a", &log)), stranger(new Recorder("x", &log));
  std::vector<SmartPtr<ISubject>> subjects = {new PlainSubject, new SafeSubject, new WeakSubject};
  for (auto& subject : subjects) {
    log.clear();
    subject->Attach(a);
    // This is 2 for the plain and safe subjects but 1 for the weak one, so the value is remembered
    // instead of written out.
    LONG before = a->Count();
    subject->Detach(stranger);
    subject->Detach(nullptr);
    EXPECT_EQ(stranger->Count(), 1);
    EXPECT_EQ(a->Count(), before);
    CZRMessage msg(ZRMSG_TEST_PING);
    subject->Notify(nullptr, &msg);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    // The subjects live until the end of the test, so without this their references would still
    // show in the final count.
    subject->Detach(a);
  }
  EXPECT_EQ(a->Count(), 1);
}

TEST(SafeSubject, AttachesEachObserverOnce) {
  std::vector<std::string> log;
  SmartPtr<SafeSubject> subject(new SafeSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log));
  subject->Attach(a);
  subject->Attach(a);
  subject->Attach(nullptr);
  EXPECT_EQ(subject->GetObserverCount(), 1);
  // The repeated Attach adds neither an entry nor a reference: one for the test, one for the
  // subject.
  EXPECT_EQ(a->Count(), 2);
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_EQ(subject->IndexOf(a), 0);
  subject->Detach(a);
  EXPECT_EQ(subject->IndexOf(a), -1);
  EXPECT_EQ(a->Count(), 1);
}

TEST(SafeSubject, SelfDetachDuringNotifyReleasesAfterThePass) {
  std::vector<std::string> log;
  int deaths = 0;
  SmartPtr<SafeSubject> subject(new SafeSubject);
  // A raw pointer, so the test adds no reference. It must not be used once the first pass has
  // ended, since the object is deleted by then.
  Recorder* a = new Recorder("a", &log, &deaths);
  SmartPtr<Recorder> b(new Recorder("b", &log));
  subject->Attach(a);  // the subject holds the only reference
  subject->Attach(b);
  a->onNotify = [&](ISubject* s, IMessage*) {
    // The count was 2, one for the list and one for the pass. Detaching drops the first, and the
    // second keeps this running action and its object alive.
    s->Detach(a);
    EXPECT_EQ(deaths, 0);  // the pass still holds it
    EXPECT_EQ(a->Count(), 1);
  };
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // The pass gave up the last reference when it finished, after b had been notified.
  EXPECT_EQ(deaths, 1);
  log.clear();
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(SafeSubject, ChangesDuringNotifyTakeEffectFromTheNextPass) {
  std::vector<std::string> log;
  SmartPtr<SafeSubject> subject(new SafeSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log)), c(new Recorder("c", &log));
  subject->Attach(a);
  subject->Attach(b);
  a->onNotify = [&](ISubject* s, IMessage*) {
    s->Detach(b);  // still notified in this pass
    s->Attach(c);  // first notified by the next pass
  };
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // Without this the next pass would detach b and attach c again.
  a->onNotify = nullptr;
  log.clear();
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
  // Leaves out a, so this pass adds just one more "c" to the log.
  subject->Notify(a, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "c"}));
}

TEST(SafeSubject, DestructionReleasesObserversStillAttached) {
  std::vector<std::string> log;
  int deaths = 0;
  SmartPtr<Recorder> keep(new Recorder("keep", &log, &deaths));
  {
    SmartPtr<SafeSubject> subject(new SafeSubject);
    // Nobody else takes a reference, so this observer lives exactly as long as its entry.
    subject->Attach(new Recorder("only", &log, &deaths));
    subject->Attach(keep);
    EXPECT_EQ(keep->Count(), 2);
  }
  EXPECT_EQ(deaths, 1);  // the observer held only by the subject went with it
  EXPECT_EQ(keep->Count(), 1);
}

TEST(SafeSubject, ExceptionInAHandlerKeepsCountsBalanced) {
  std::vector<std::string> log;
  SmartPtr<SafeSubject> subject(new SafeSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log));
  subject->Attach(a);
  subject->Attach(b);
  a->onNotify = [](ISubject*, IMessage*) { throw std::string("boom"); };
  CZRMessage msg(ZRMSG_TEST_PING);
  EXPECT_THROW(subject->Notify(nullptr, &msg), std::string);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // The pass had taken extra references to its observers. They are given back while the exception
  // travels out, also for b, which was never called.
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(b->Count(), 2);
}

TEST(SafeSubject, OverSubjectObserverPassesMessagesOn) {
  // A subject-observer that forwards what it receives to its own observers.
  class Relay : public SafeSubject {
   public:
    // Null means that no observer is left out. The relay sends under its own name, so a sees the
    // relay as the subject, not the source.
    void OnNotify(ISubject*, IMessage* message) override { Notify(nullptr, message); }
  };
  std::vector<std::string> log;
  SmartPtr<PlainSubject> source(new PlainSubject);
  SmartPtr<Relay> relay(new Relay);
  SmartPtr<Recorder> a(new Recorder("a", &log));
  // The object is both subject and observer; the cast selects the observer part, and Detach below
  // must be given the same one.
  source->Attach(static_cast<IObserver*>(relay.Get()));
  relay->Attach(a);
  CZRMessage msg(ZRMSG_TEST_PING);
  source->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->lastSubject, static_cast<ISubject*>(relay.Get()));
  source->Detach(static_cast<IObserver*>(relay.Get()));
}

TEST(WeakSubject, AttachAndDetachLeaveCountsUnchanged) {
  std::vector<std::string> log;
  SmartPtr<WeakSubject> subject(new WeakSubject);
  SmartPtr<Recorder> a(new Recorder("a", &log)), b(new Recorder("b", &log));
  subject->Attach(a);
  subject->Attach(a);
  subject->Attach(b);
  EXPECT_EQ(a->Count(), 1);
  // Two different observers are attached; the second Attach of a adds nothing.
  EXPECT_EQ(subject->GetObserverCount(), 2);
  LONG during = 0;
  a->onNotify = [&](ISubject*, IMessage*) { during = a->Count(); };
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(during, 2);  // held for the pass
  EXPECT_EQ(a->Count(), 1);
  subject->Detach(a);
  EXPECT_EQ(a->Count(), 1);
  EXPECT_EQ(subject->GetObserverCount(), 1);
  // Empties the list without releasing, because Attach took no references. A release here would
  // bring b's count to zero while the test still holds it.
  subject->DetachAll();
  EXPECT_EQ(subject->GetObserverCount(), 0);
  EXPECT_EQ(b->Count(), 1);
}

TEST(WeakSubject, PassKeepsAnObserverAliveThatLosesItsOwner) {
  std::vector<std::string> log;
  int deaths = 0;
  SmartPtr<WeakSubject> subject(new WeakSubject);
  SmartPtr<Recorder> owner(new Recorder("a", &log, &deaths));
  SmartPtr<Recorder> b(new Recorder("b", &log));
  subject->Attach(owner);
  subject->Attach(b);
  owner->onNotify = [&](ISubject* s, IMessage*) {
    // Copied first because owner is about to be reset.
    Recorder* self = owner;
    s->Detach(self);
    // The count goes from 2 to 1. The pass holds what is left, so the recorder and its action
    // survive until the pass ends.
    owner.Reset();
    EXPECT_EQ(deaths, 0);
  };
  CZRMessage msg(ZRMSG_TEST_PING);
  subject->Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(deaths, 1);
}

TEST(SubjectObserver, IsSubjectAndObserverInOneObject) {
  class Node : public CRefCountImpl<CZRSubjectObserver> {
   public:
    void OnNotify(ISubject*, IMessage* message) override {
      ++received;
      // Names the base class so that the plain subject's own Notify sends the message on to this
      // node's observers.
      ISubjectImpl::Notify(nullptr, message);
    }
    int received = 0;
  };
  std::vector<std::string> log;
  SmartPtr<Node> upstream(new Node), node(new Node);
  SmartPtr<Recorder> a(new Recorder("a", &log));
  upstream->Attach(node);
  node->Attach(a);
  node->Attach(a);  // plain subject: two entries
  CZRMessage msg(ZRMSG_TEST_PING);
  upstream->Notify(nullptr, &msg);
  EXPECT_EQ(node->received, 1);
  // The node received the message once but passed it to each of its two entries for a.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
  EXPECT_FALSE(node->IsNotifyDisabled());
  upstream->Detach(node);
}

TEST(HookableSubjectLink, OneCountedInstanceWhoseNotifyReachesNobody) {
  SmartPtr<CZRHookableSubjectLink> link = CZRHookableSubjectLink::GetInstance();
  ASSERT_FALSE(link.IsNull());
  SmartPtr<CZRHookableSubjectLink> again = CZRHookableSubjectLink::GetInstance();
  EXPECT_EQ(link.Get(), again.Get());
  // AddRef answers with the new count, so the probe itself is included in it and must be released
  // straight away.
  LONG count = link->AddRef();
  link->Release();
  EXPECT_EQ(count, 4);  // the global, two holders here, and the probe

  std::vector<std::string> log;
  SmartPtr<Recorder> a(new Recorder("a", &log));
  link->Attach(a);
  EXPECT_EQ(a->Count(), 2);
  CZRMessage msg(ZRMSG_TEST_PING);
  link->Notify(nullptr, &msg);
  // The link's own Notify drops the message even though an observer is attached.
  EXPECT_TRUE(log.empty());
  // Refinements reach the observers through the plain subject's own Notify.
  link->ISubjectImpl::Notify(nullptr, &msg);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // The instance lives on after this test. An entry left behind would keep a recorder that points
  // to a log which no longer exists.
  link->Detach(a);
  EXPECT_EQ(a->Count(), 1);
}

}  // namespace
