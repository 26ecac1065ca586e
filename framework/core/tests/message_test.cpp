#include "core/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/observer.h"
#include "core/subject.h"

namespace {

int ZRMSG_TEST_A = NextMessageId();
int ZRMSG_TEST_B = NextMessageId();
int ZRMSG_TEST_C = NextMessageId();
int ZRMSG_TEST_UNMAPPED = NextMessageId();
int g_zeroNumber = 0;  // stands for a message that received number 0

TEST(NextMessageId, HandsOutConsecutiveNumbers) {
  EXPECT_EQ(ZRMSG_TEST_B, ZRMSG_TEST_A + 1);
  EXPECT_EQ(ZRMSG_TEST_C, ZRMSG_TEST_B + 1);
  EXPECT_GE(ZRMSG_TEST_A, 0);
  int next = NextMessageId();
  EXPECT_GT(next, ZRMSG_TEST_UNMAPPED);
  EXPECT_EQ(NextMessageId(), next + 1);
}

class Watcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  DECLARE_ZRNOTIFY_MAP()

  void OnA(ISubject*, IMessage* m) { log.push_back("A" + std::to_string(m->GetId())); }
  void OnAgain(ISubject*, IMessage*) { log.push_back("again"); }
  void OnB(ISubject* s, IMessage* m) {
    auto* g = static_cast<CZRGeneralMessage*>(m);
    log.push_back("B" + std::to_string(g->Param1));
    lastSubject = s;
  }
  void OnC(ISubject*, IMessage*) { log.push_back("C"); }
  void OnThrow(ISubject*, IMessage*) { throw std::string("handler failed"); }

  std::vector<std::string> log;
  ISubject* lastSubject = nullptr;
};

int ZRMSG_TEST_THROW = NextMessageId();

BEGIN_ZRNOTIFY_MAP(Watcher)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_A, OnA)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_A, OnAgain)  // never reached: the first entry wins
  ZRNOTIFY_HANDLER(ZRMSG_TEST_B, OnB)
  ZRNOTIFY_IGNORE(ZRMSG_TEST_C)            // swallows C
  ZRNOTIFY_HANDLER(ZRMSG_TEST_C, OnC)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_THROW, OnThrow)
END_ZRNOTIFY_MAP()

TEST(ObserverDispatcher, RunsTheFirstMatchingEntryOnly) {
  Watcher w;
  CZRMessage a(ZRMSG_TEST_A);
  w.OnNotify(nullptr, &a);
  EXPECT_EQ(w.log, (std::vector<std::string>{"A" + std::to_string(ZRMSG_TEST_A)}));
}

TEST(ObserverDispatcher, EntryWithoutHandlerSwallowsItsMessage) {
  Watcher w;
  CZRMessage c(ZRMSG_TEST_C);
  w.OnNotify(nullptr, &c);
  EXPECT_TRUE(w.log.empty());
}

TEST(ObserverDispatcher, UnmappedMessageAndNullMessageAreIgnored) {
  Watcher w;
  CZRMessage u(ZRMSG_TEST_UNMAPPED);
  w.OnNotify(nullptr, &u);
  w.OnNotify(nullptr, nullptr);
  EXPECT_TRUE(w.log.empty());
}

// Number 0 is as good as any other; the map reads the variable when a message arrives.
class ZeroWatcher : public CNoRefCountImpl<CZRObserverDispatcher> {
 public:
  DECLARE_ZRNOTIFY_MAP()
  void OnZero(ISubject*, IMessage* m) { log.push_back(m->GetId()); }
  std::vector<int> log;
};

BEGIN_ZRNOTIFY_MAP(ZeroWatcher)
  ZRNOTIFY_HANDLER(g_zeroNumber, OnZero)
END_ZRNOTIFY_MAP()

TEST(ObserverDispatcher, NumberZeroIsAValidNumber) {
  ZeroWatcher w;
  CZRMessage zero(0), one(1);
  w.OnNotify(nullptr, &one);
  w.OnNotify(nullptr, &zero);
  EXPECT_EQ(w.log, (std::vector<int>{0}));
}

TEST(ObserverDispatcher, MapReadsTheNumberVariableWhenTheMessageArrives) {
  ZeroWatcher w;
  g_zeroNumber = 5000;
  CZRMessage m(5000), zero(0);
  w.OnNotify(nullptr, &zero);
  w.OnNotify(nullptr, &m);
  g_zeroNumber = 0;
  w.OnNotify(nullptr, &zero);
  EXPECT_EQ(w.log, (std::vector<int>{5000, 0}));
}

TEST(ObserverDispatcher, DisabledIgnoresEverythingUntilEnabledAgain) {
  Watcher w;
  CZRMessage a(ZRMSG_TEST_A);
  w.SetNotifyDisabled(TRUE);
  EXPECT_TRUE(w.IsNotifyDisabled());
  w.OnNotify(nullptr, &a);
  EXPECT_TRUE(w.log.empty());
  // DispatchNotify walks the map without the guards.
  w.DispatchNotify(nullptr, &a);
  EXPECT_EQ(w.log.size(), 1u);
  w.SetNotifyDisabled(FALSE);
  w.OnNotify(nullptr, &a);
  EXPECT_EQ(w.log.size(), 2u);
}

TEST(ObserverDispatcher, HandlerExceptionPassesThroughToTheNotifier) {
  SmartPtr<CRefCountImpl<ISubjectImpl>> subject(new CRefCountImpl<ISubjectImpl>);
  SmartPtr<Watcher> w(new Watcher);
  subject->Attach(w);
  CZRMessage t(ZRMSG_TEST_THROW);
  EXPECT_THROW(subject->Notify(nullptr, &t), std::string);
  subject->Detach(w);
}

TEST(ObserverDispatcher, ClassWithoutMapIgnoresEverything) {
  CNoRefCountImpl<CZRObserverDispatcher> plain;
  EXPECT_EQ(plain.GetNotifyMap(), nullptr);
  CZRMessage a(ZRMSG_TEST_A);
  plain.OnNotify(nullptr, &a);
  plain.DispatchNotify(nullptr, &a);
  void* out = &plain;
  EXPECT_FALSE(plain.QueryGuid(GUID_NULL, &out));
  EXPECT_EQ(out, &plain);
}

// A derived class's map does not continue into its base's map; it lists inherited handlers again.
class DerivedWatcher : public Watcher {
 public:
  DECLARE_ZRNOTIFY_MAP()
};

BEGIN_ZRNOTIFY_MAP(DerivedWatcher)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_B, OnB)
END_ZRNOTIFY_MAP()

TEST(ObserverDispatcher, DerivedMapServesItsOwnClassOnly) {
  DerivedWatcher w;
  CZRMessage a(ZRMSG_TEST_A);
  CZRGeneralMessage b(ZRMSG_TEST_B, 3, 0, 0);
  w.OnNotify(nullptr, &a);
  w.OnNotify(nullptr, &b);
  EXPECT_EQ(w.log, (std::vector<std::string>{"B3"}));
}

// The handler's class has the dispatcher as its second base: the handler must see its own
// object, not the dispatcher part.
class Forwarder : public CRefCountImpl<CZRSubjectObserver> {
 public:
  DECLARE_ZRNOTIFY_MAP()
  void OnB(ISubject*, IMessage* m) {
    received = static_cast<CZRGeneralMessage*>(m)->Param2;
    ISubjectImpl::Notify(nullptr, m);
  }
  LONG_PTR received = 0;
};

BEGIN_ZRNOTIFY_MAP(Forwarder)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_B, OnB)
END_ZRNOTIFY_MAP()

TEST(ObserverDispatcher, HandlerOfASubjectObserverSeesItsWholeObject) {
  SmartPtr<CRefCountImpl<ISubjectImpl>> source(new CRefCountImpl<ISubjectImpl>);
  SmartPtr<Forwarder> forwarder(new Forwarder);
  SmartPtr<Watcher> end(new Watcher);
  source->Attach(forwarder);
  forwarder->Attach(end);
  CZRGeneralMessage b(ZRMSG_TEST_B, 7, 0x1234, 9);
  source->Notify(nullptr, &b);
  EXPECT_EQ(forwarder->received, 0x1234);
  EXPECT_EQ(end->log, (std::vector<std::string>{"B7"}));
  EXPECT_EQ(end->lastSubject, static_cast<ISubject*>(forwarder.Get()));
  source->Detach(forwarder);
}

TEST(Messages, PayloadsKeepTheirFields) {
  CZRGeneralMessage g(ZRMSG_TEST_A, -1, static_cast<LONG_PTR>(-2), 3);
  EXPECT_EQ(g.GetId(), ZRMSG_TEST_A);
  EXPECT_EQ(g.Param1, -1);
  EXPECT_EQ(g.Param2, -2);
  EXPECT_EQ(g.Param3, 3);
  CZRProgressMessage p(ZRMSG_TEST_B, 55);
  EXPECT_EQ(p.Progress, 55);
  CZRJobModelProgressMessage jp(ZRMSG_TEST_B, 99);
  EXPECT_EQ(jp.Progress, 99);
  CZRErrorMessage e(ZRMSG_TEST_C, 0x80004005, "disk full");
  EXPECT_EQ(e.Code, static_cast<INT32>(0x80004005));
  EXPECT_STREQ(static_cast<LPCSTR>(e.Text), "disk full");
  CZRErrorMessage noText(ZRMSG_TEST_C, 1, nullptr);
  EXPECT_TRUE(noText.Text.IsEmpty());
  CZRJobModelNoteMessage n(ZRMSG_TEST_C, "note \xE2\x80\x93 one");
  EXPECT_STREQ(static_cast<LPCSTR>(n.Note), "note \xE2\x80\x93 one");
  CZRJobModelNoteMessage noNote(ZRMSG_TEST_C, nullptr);
  EXPECT_TRUE(noNote.Note.IsEmpty());
}

TEST(Messages, IdCanBeChangedAndGuidQueriesFail) {
  CZRMessage m(ZRMSG_TEST_A);
  m.SetId(ZRMSG_TEST_B);
  EXPECT_EQ(m.GetId(), ZRMSG_TEST_B);
  m.Reserved(nullptr);
  void* out = nullptr;
  EXPECT_FALSE(m.QueryGuid(GUID_NULL, &out));
  EXPECT_EQ(out, nullptr);
  // A message on the heap is counted like any other object.
  SmartPtr<IMessage> heap(new CZRProgressMessage(ZRMSG_TEST_A, 1));
  EXPECT_EQ(heap->AddRef(), 2);
  EXPECT_EQ(heap->Release(), 1);
}

}  // namespace
