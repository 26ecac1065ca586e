/*
 * Exercises message numbers, the message classes with their payloads, and the dispatcher that
 * finds a handler for a number in a class's notify map. Numbers are drawn while the globals are
 * initialized, and the maps refer to those variables. Some tests hand a message directly to an
 * observer; others send it through a subject, which also covers attaching, exceptions and
 * forwarding. The observers keep a log, and the tests compare it with what should have arrived.
 */
#include "core/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/observer.h"
#include "core/subject.h"

namespace {

// Globals of one source file are initialized in the order they are defined, so these numbers
// follow one another. Drawing another number between them would break the first test.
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
  // Only greater, not the next one, because more numbers are drawn after ZRMSG_TEST_UNMAPPED.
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
  // Kept only for comparing addresses; it holds no reference.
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
  // This object is on the stack and is called directly; tests that attach a Watcher to a subject
  // hold it in a SmartPtr.
  Watcher w;
  CZRMessage a(ZRMSG_TEST_A);
  w.OnNotify(nullptr, &a);
  EXPECT_EQ(w.log, (std::vector<std::string>{"A" + std::to_string(ZRMSG_TEST_A)}));
}

TEST(ObserverDispatcher, EntryWithoutHandlerSwallowsItsMessage) {
  Watcher w;
  // The map lists C twice, first without a handler. That entry ends the search, so OnC does not
  // run.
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
  // Number 1 is sent as well, to show that an entry with number 0 does not match everything.
  CZRMessage zero(0), one(1);
  w.OnNotify(nullptr, &one);
  w.OnNotify(nullptr, &zero);
  EXPECT_EQ(w.log, (std::vector<int>{0}));
}

TEST(ObserverDispatcher, MapReadsTheNumberVariableWhenTheMessageArrives) {
  ZeroWatcher w;
  // The map entry now answers to 5000, and a message with number 0 finds no handler. Setting the
  // variable back to 0 makes 0 match again, which explains the log of 5000, then 0, and restores
  // the value the other zero test relies on.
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

// The dispatcher and the subject must both let the exception pass. Detaching afterwards also needs
// the subject to be still usable.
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
  // Set to a known address beforehand, so the check below proves that a failed query leaves the
  // output untouched.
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
    // Writing a member of Forwarder itself would hit the wrong memory if the handler were called
    // with the address of the dispatcher part.
    received = static_cast<CZRGeneralMessage*>(m)->Param2;
    // Passing a null subject makes the forwarder name itself as the sender, which the test checks
    // through lastSubject.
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

int ZRMSG_TEST_GENERAL = NextMessageId();
int ZRMSG_TEST_PROGRESS = NextMessageId();
int ZRMSG_TEST_ERROR = NextMessageId();
int ZRMSG_TEST_NOTE = NextMessageId();

// Writes down what each kind of message carries when it arrives.
class PayloadWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  DECLARE_ZRNOTIFY_MAP()

  void OnGeneral(ISubject*, IMessage* m) {
    // The cast is unchecked, here and in the handlers below. It holds because each number is sent
    // only with its own message class.
    auto* g = static_cast<CZRGeneralMessage*>(m);
    // Param2 carries a pointer whole: the handler reaches the sender's object through it.
    log.push_back("general " + std::to_string(g->Param1) + " " + *reinterpret_cast<const std::string*>(g->Param2) +
                  " " + std::to_string(g->Param3));
  }
  void OnProgress(ISubject*, IMessage* m) {
    log.push_back("progress " + std::to_string(static_cast<CZRJobModelProgressMessage*>(m)->Progress));
  }
  void OnError(ISubject*, IMessage* m) {
    auto* e = static_cast<CZRErrorMessage*>(m);
    log.push_back("error " + std::to_string(e->Code) + " [" + std::string(e->Text) + "]");
  }
  void OnNote(ISubject*, IMessage* m) {
    log.push_back("note [" + std::string(static_cast<CZRJobModelNoteMessage*>(m)->Note) + "]");
  }

  std::vector<std::string> log;
};

BEGIN_ZRNOTIFY_MAP(PayloadWatcher)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_GENERAL, OnGeneral)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_PROGRESS, OnProgress)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_ERROR, OnError)
  ZRNOTIFY_HANDLER(ZRMSG_TEST_NOTE, OnNote)
END_ZRNOTIFY_MAP()

// The payload arrives as sent; a text is the message's own copy, so the sender's buffer may
// change or go before the notification; a null text arrives empty.
TEST(Messages, PayloadsArriveAsSent) {
  SmartPtr<CRefCountImpl<ISubjectImpl>> subject(new CRefCountImpl<ISubjectImpl>);
  SmartPtr<PayloadWatcher> watcher(new PayloadWatcher);
  subject->Attach(watcher);

  // Only the address travels in the message, so the string must live until the notification is
  // over.
  auto target = std::make_unique<std::string>("the sender's object");
  CZRGeneralMessage general(ZRMSG_TEST_GENERAL, -1, reinterpret_cast<LONG_PTR>(target.get()), 3);
  CZRJobModelProgressMessage progress(ZRMSG_TEST_PROGRESS, 99);
  char buffer[32] = "disk \xE2\x80\x93 full";
  // The code is above the largest INT32, so it arrives negative: 2147500037 - 4294967296 =
  // -2147467259.
  CZRErrorMessage error(ZRMSG_TEST_ERROR, static_cast<INT32>(0x80004005), buffer);
  auto note = std::make_unique<std::string>("note one");
  CZRJobModelNoteMessage noteMessage(ZRMSG_TEST_NOTE, note->c_str());
  // Frees one source text, and the next line overwrites the other, before anything is sent. The
  // log must still show the original texts.
  note.reset();
  std::strcpy(buffer, "changed");
  CZRErrorMessage noText(ZRMSG_TEST_ERROR, 1, nullptr);
  CZRJobModelNoteMessage noNote(ZRMSG_TEST_NOTE, nullptr);

  // Sent in the order of the expected log, after all messages were built.
  for (IMessage* m : std::initializer_list<IMessage*>{&general, &progress, &error, &noteMessage, &noText, &noNote})
    subject->Notify(nullptr, m);
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"general -1 the sender's object 3", "progress 99",
                                                     "error -2147467259 [disk \xE2\x80\x93 full]", "note [note one]",
                                                     "error 1 []", "note []"}));
  subject->Detach(watcher);
}

TEST(Messages, IdCanBeChangedAndGuidQueriesFail) {
  CZRMessage m(ZRMSG_TEST_A);
  m.SetId(ZRMSG_TEST_B);
  EXPECT_EQ(m.GetId(), ZRMSG_TEST_B);
  m.Reserved(nullptr);
  // A failed query must leave this null.
  void* out = nullptr;
  EXPECT_FALSE(m.QueryGuid(GUID_NULL, &out));
  EXPECT_EQ(out, nullptr);
  // A message on the heap is counted like any other object.
  SmartPtr<IMessage> heap(new CZRProgressMessage(ZRMSG_TEST_A, 1));
  // The SmartPtr holds the first reference, so adding one gives 2, and releasing it returns to 1
  // and leaves the object to the SmartPtr.
  EXPECT_EQ(heap->AddRef(), 2);
  EXPECT_EQ(heap->Release(), 1);
}

}  // namespace
