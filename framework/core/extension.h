// Extensions: objects bound to a host object through a plain (uncounted) pointer; the host holds
// them. An observer attached to an extension is attached to the host as well. The observing
// variant also listens to its host while it is set.
#pragma once

#include "core/exception.h"
#include "core/subject.h"
#include "text/message_catalogue.h"

template <class Host>
struct IZRExtension {
  virtual void SetHost(Host* host) = 0;
  virtual Host* GetHost() = 0;
  virtual bool HasHost() = 0;
  virtual void OnHostChanged() = 0;
  virtual void OnHostChanging(Host* newHost) = 0;
};

// Counting is left to CRefCountImpl<CZRExtensionImpl<Host>>.
template <class Host>
class CZRExtensionImpl : public IZRExtension<Host>, public ISubjectImpl {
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

  void SetHost(Host* host) override {
    OnHostChanging(host);
    m_pHost = host;
    OnHostChanged();
  }
  // CZRException "Internal Error (model not available)" without a host.
  Host* GetHost() override {
    if (!m_pHost) throw CZRException(GetMessageText(125));
    return m_pHost;
  }
  bool HasHost() override { return m_pHost != nullptr; }
  void OnHostChanged() override {}
  void OnHostChanging(Host*) override {}

 protected:
  // Sends a message with no sender to every observer of the host.
  void NotifyThroughHost(int messageId) {
    CZRMessage message(messageId);
    GetHost()->Notify(nullptr, &message);
  }

  Host* m_pHost = nullptr;
};

// An extension that observes its host: setting a host moves the observer part from the old host
// to the new one.
template <class Host>
class CZRExtensionObserverImpl : public CZRExtensionImpl<Host>, public CZRObserverDispatcher {
 public:
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  LONG AddRef() override = 0;
  LONG Release() override = 0;

  void SetHost(Host* host) override {
    this->OnHostChanging(host);
    if (this->m_pHost) this->m_pHost->Detach(static_cast<IObserver*>(this));
    this->m_pHost = host;
    if (host) host->Attach(static_cast<IObserver*>(this));
    this->OnHostChanged();
  }
};
