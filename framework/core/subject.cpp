/*
 * Delivers messages to observers either by walking the live list, as ISubjectImpl does, or through
 * SafeNotify, which walks a copy holding its own references. Attach takes one reference per entry,
 * and Detach or the destructor gives it back. The two GetInstance methods create their shared
 * subjects on first use.
 */
#include "core/subject.h"

ISubjectImpl::~ISubjectImpl() {
  while (!m_observers.empty()) {
    IObserver* last = m_observers.back();
    // The entry leaves the list before its release, so code run by that release no longer finds
    // it.
    m_observers.pop_back();
    last->Release();
  }
}

void ISubjectImpl::Attach(IObserver* observer) {
  if (!observer) return;
  observer->AddRef();
  m_observers.push_back(observer);
}

void ISubjectImpl::Detach(IObserver* observer) {
  if (!observer) return;
  // Detaching A from A, B, A erases index 0, then index 1, and releases twice.
  for (size_t i = 0; i < m_observers.size();) {
    if (m_observers[i] == observer) {
      m_observers.erase(m_observers.begin() + i);
      observer->Release();
    } else {
      ++i;
    }
  }
}

void ISubjectImpl::Notify(IObserver* except, IMessage* message) {
  // Indexed, so that a list changed against the rules cannot make the walk read freed memory.
  for (size_t i = 0; i < m_observers.size(); ++i) {
    IObserver* observer = m_observers[i];
    if (observer != except) observer->OnNotify(this, message);
  }
}

namespace zr_detail {

void SafeNotify(ISubject* subject, const std::vector<IObserver*>& observers, IObserver* except,
                IMessage* message) {
  struct CountedCopy {
    std::vector<IObserver*> list;
    ~CountedCopy() {
      for (size_t i = list.size(); i-- > 0;) list[i]->Release();
    }
  } copy;
  // Reserving first means push_back cannot fail after an AddRef and lose that reference.
  copy.list.reserve(observers.size());
  for (IObserver* observer : observers) {
    observer->AddRef();
    copy.list.push_back(observer);
  }
  for (IObserver* observer : copy.list)
    if (observer != except) observer->OnNotify(subject, message);
}

}  // namespace zr_detail

SmartPtr<CZRHookableSubjectLink> CZRHookableSubjectLink::GetInstance() {
  static SmartPtr<CZRHookableSubjectLink> s_instance;
  if (s_instance.IsNull()) s_instance = new CZRHookableSubjectLink;
  return s_instance;
}

SmartPtr<CZRStandAloneSafeSubject> CZRStandAloneSafeSubject::GetInstance() {
  static SmartPtr<CZRStandAloneSafeSubject> s_instance;
  if (s_instance.IsNull()) s_instance = new CZRStandAloneSafeSubject;
  return s_instance;
}
