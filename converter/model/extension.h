// Extensions: objects bound to a host object that keep a plain pointer to it. An observer
// attached to an extension is attached to the host as well, and the extension's messages are
// sent through the host, so that the host's observers hear everything.
#pragma once

#include "core/exception.h"
#include "core/subject.h"
#include "text/message_catalogue.h"

template <class Host>
class CZRExtensionImpl : public ISubjectImpl {
 public:
  CZRExtensionImpl() = default;
  ~CZRExtensionImpl() override = default;

  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  void Attach(IObserver* observer) override {
    if (m_pHost) m_pHost->Attach(observer);
    ISubjectImpl::Attach(observer);
  }
  void Detach(IObserver* observer) override {
    if (m_pHost) m_pHost->Detach(observer);
    ISubjectImpl::Detach(observer);
  }
  void Notify(IObserver* except, IMessage* message) override { ISubjectImpl::Notify(except, message); }

  virtual void SetHost(Host* host) {
    BeforeHostChange();
    m_pHost = host;
    AfterHostSet();
  }
  // CZRException "Internal Error (model not available)" without a host.
  virtual Host* GetHost() {
    if (!m_pHost) throw CZRException(GetMessageText(125));
    return m_pHost;
  }
  virtual bool HasHost() { return m_pHost != nullptr; }
  virtual void AfterHostSet() {}
  virtual void BeforeHostChange() {}

 protected:
  // Sends the message to every observer of the host.
  void NotifyThroughHost(int messageId) {
    CZRMessage message(messageId);
    GetHost()->Notify(nullptr, &message);
  }

  Host* m_pHost = nullptr;  // not counted: the host holds the extension
};

// An extension that also observes its host.
template <class Host>
class CZRExtensionObserverImpl : public CZRExtensionImpl<Host>, public CZRObserverDispatcher {
 public:
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  LONG AddRef() override = 0;
  LONG Release() override = 0;

  void SetHost(Host* host) override {
    this->BeforeHostChange();
    if (this->m_pHost) this->m_pHost->Detach(static_cast<IObserver*>(this));
    this->m_pHost = host;
    if (host) host->Attach(static_cast<IObserver*>(this));
    this->AfterHostSet();
  }
};
