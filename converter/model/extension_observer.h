// An extension that also observes its host: setting a host moves the observer part from the old
// host to the new one. The extension's own messages go out through the host.
#pragma once

#include "engine/extension.h"

template <class Host>
class CZRExtensionObserverImpl : public CZRExtensionImpl<Host>, public CZRObserverDispatcher {
 public:
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  LONG AddRef() override = 0;
  LONG Release() override = 0;

  void SetHost(Host* host) override {
    this->OnHostChanging(host);
    if (this->m_pHost) ZRExtensionHostDetach(this->m_pHost, static_cast<IObserver*>(this));
    this->m_pHost = host;
    if (host) ZRExtensionHostAttach(host, static_cast<IObserver*>(this));
    this->OnHostChanged();
  }

 protected:
  // Sends a message with no sender to every observer of the host.
  void NotifyThroughHost(int messageId) {
    CZRMessage message(messageId);
    this->GetHost()->Notify(nullptr, &message);
  }
};
