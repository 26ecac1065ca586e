// Extensions: small counted objects that attach to a host (a converter, a job, ...) and follow
// its changes. Observers attached to an extension are attached to its host as well.
#pragma once

#include <afx.h>

#include "core/exception.h"
#include "core/subject.h"
#include "text/message_catalogue.h"

// How an extension passes observers on to its host; a host whose class is not complete where its
// extensions are used declares its own overloads of these.
template <class Host>
void ZRExtensionHostAttach(Host* host, IObserver* observer) {
  host->Attach(observer);
}
template <class Host>
void ZRExtensionHostDetach(Host* host, IObserver* observer) {
  host->Detach(observer);
}

template <class Host>
struct IZRExtension {
  virtual void SetHost(Host* host) = 0;
  // Throws CZRException (catalogue text 125) without a host.
  virtual Host* GetHost() = 0;
  virtual bool HasHost() = 0;
  virtual ~IZRExtension() = default;
};

// The host is a plain pointer: an extension never holds a reference of it. Counting is left to
// CRefCountImpl.
template <class Host>
class CZRExtensionImpl : public ISubjectImpl, public IZRExtension<Host> {
 public:
  CZRExtensionImpl() = default;
  ~CZRExtensionImpl() override = default;

  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  // The host hears of the observer first.
  void Attach(IObserver* observer) override {
    if (m_pHost) ZRExtensionHostAttach(m_pHost, observer);
    ISubjectImpl::Attach(observer);
  }
  void Detach(IObserver* observer) override {
    if (m_pHost) ZRExtensionHostDetach(m_pHost, observer);
    ISubjectImpl::Detach(observer);
  }

  void SetHost(Host* host) override {
    OnHostChanging(host);
    m_pHost = host;
    OnHostChanged();
  }
  Host* GetHost() override {
    if (!m_pHost) throw CZRException(GetMessageText(125));
    return m_pHost;
  }
  bool HasHost() override { return m_pHost != nullptr; }

 protected:
  virtual void OnHostChanged() {}
  virtual void OnHostChanging(Host* /*newHost*/) {}

  Host* m_pHost = nullptr;
};

// An extension that also observes its host: setting a host moves the observer part from the old
// host to the new one. The extension's own messages go out through the host.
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

// "context. Details: details"; with only one of the texts non-empty, that one alone.
inline CString ComposeErrorText(LPCSTR context, LPCSTR details) { return FormatErrorDetails(context, details); }
