// Subjects: lists of observers to which numbered messages are sent.
//   ISubjectImpl               counted observers in a live list (the cheapest)
//   CZRSafeSubject<Base>       counted observers notified over a counted copy of the list
//   CZRSafeSubjectNoAddRef<B>  weak observers notified over a temporarily counted copy
//   CZRSubjectObserver         a plain subject and an observer in one object
#pragma once

#include <vector>

#include "core/message.h"
#include "core/observer.h"
#include "core/refcount.h"

struct ISubject : IQueryGuid, IRefCount {
  virtual bool QueryGuid(REFGUID guid, void** ppv) override = 0;
  virtual void Attach(IObserver* observer) = 0;
  virtual void Detach(IObserver* observer) = 0;
  // Sends the message to every attached observer but 'except' (null: to all).
  virtual void Notify(IObserver* except, IMessage* message) = 0;
  virtual ~ISubject() = default;
};

// The plain subject; counting is left to a template (CRefCountImpl<ISubjectImpl>, ...).
// Attaching twice gives two entries; the list must not change while Notify walks it.
class ISubjectImpl : public ISubject {
 public:
  ISubjectImpl() = default;
  ISubjectImpl(const ISubjectImpl&) = delete;
  ISubjectImpl& operator=(const ISubjectImpl&) = delete;
  ~ISubjectImpl() override;

  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  void Attach(IObserver* observer) override;
  void Detach(IObserver* observer) override;
  void Notify(IObserver* except, IMessage* message) override;

 protected:
  std::vector<IObserver*> m_observers;  // each entry holds one reference
};

namespace zr_detail {

// Safe notification: a counted copy of the list, each observer notified unless it is the
// excepted one, the copy released back to front (also when a handler throws).
void SafeNotify(ISubject* subject, const std::vector<IObserver*>& observers, IObserver* except,
                IMessage* message);

// Position of an observer, searched from the end; -1 when absent.
inline int IndexFromEnd(const std::vector<IObserver*>& list, IObserver* observer) {
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == observer) return static_cast<int>(i);
  return -1;
}

}  // namespace zr_detail

// Counted observers, each at most once, notified over a counted copy of the list so that they
// may attach and detach while a notification runs. The inherited list stays empty.
template <class Base>
class CZRSafeSubject : public Base {
 public:
  CZRSafeSubject() = default;
  // Gives back the references of the observers still attached.
  ~CZRSafeSubject() override {
    while (!m_safeObservers.empty()) {
      IObserver* last = m_safeObservers.back();
      m_safeObservers.pop_back();
      last->Release();
    }
  }

  void Attach(IObserver* observer) override {
    if (!observer || IndexOf(observer) >= 0) return;
    observer->AddRef();
    m_safeObservers.push_back(observer);
  }
  void Detach(IObserver* observer) override {
    int i = IndexOf(observer);
    if (i < 0) return;
    m_safeObservers.erase(m_safeObservers.begin() + i);
    observer->Release();
  }
  void Notify(IObserver* except, IMessage* message) override {
    zr_detail::SafeNotify(this, m_safeObservers, except, message);
  }
  virtual int GetObserverCount() { return static_cast<int>(m_safeObservers.size()); }

  int IndexOf(IObserver* observer) const { return zr_detail::IndexFromEnd(m_safeObservers, observer); }

 protected:
  std::vector<IObserver*> m_safeObservers;  // each entry holds one reference
};

// Weak observers: attaching takes no reference, so an observer must detach before it dies.
// A notification holds a reference of each observer for its duration.
template <class Base>
class CZRSafeSubjectNoAddRef : public Base {
 public:
  CZRSafeSubjectNoAddRef() = default;
  ~CZRSafeSubjectNoAddRef() override = default;

  void Attach(IObserver* observer) override {
    if (observer && IndexOf(observer) < 0) m_safeObservers.push_back(observer);
  }
  void Detach(IObserver* observer) override {
    int i = IndexOf(observer);
    if (i >= 0) m_safeObservers.erase(m_safeObservers.begin() + i);
  }
  void Notify(IObserver* except, IMessage* message) override {
    zr_detail::SafeNotify(this, m_safeObservers, except, message);
  }
  virtual void DetachAll() { m_safeObservers.clear(); }
  virtual int GetObserverCount() { return static_cast<int>(m_safeObservers.size()); }

  int IndexOf(IObserver* observer) const { return zr_detail::IndexFromEnd(m_safeObservers, observer); }

 protected:
  std::vector<IObserver*> m_safeObservers;  // no references held
};

// A plain subject and an observer in one object. Both parts carry an IRefCount part; the
// concrete class counts them with CRefCountImpl<CZRSubjectObserver> or CRefCountImpl2.
class CZRSubjectObserver : public ISubjectImpl, public CZRObserverDispatcher {
 public:
  CZRSubjectObserver() = default;
  ~CZRSubjectObserver() override = default;

  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  // One AddRef and Release for both parts, supplied by the counting template.
  LONG AddRef() override = 0;
  LONG Release() override = 0;
};

// The process-wide meeting point of the converter's job and profile event listeners: observers
// attach and detach as usual, but a notification sent to it reaches nobody.
class CZRHookableSubjectLink : public CRefCountImpl<ISubjectImpl> {
 public:
  void Notify(IObserver*, IMessage*) override {}

  // A new reference to the one instance, created on the first call.
  static SmartPtr<CZRHookableSubjectLink> GetInstance();
};

// A process-wide safe subject that anybody may tell or listen to (the jobs send their reset
// notice to it).
class CZRStandAloneSafeSubject : public CRefCountImpl<CZRSafeSubject<ISubjectImpl>> {
 public:
  // A new reference to the one instance, created on the first call.
  static SmartPtr<CZRStandAloneSafeSubject> GetInstance();
};
