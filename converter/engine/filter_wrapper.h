// The filter wrappers: extensions of a converter that stand for one filter inside its convert
// object (an encoder, a video processor, the target writer or the source), hold one interface
// of it and turn every failure into a framework exception naming the filter. A wrapper never
// owns the filter: it stays in the convert object, configured, after the wrapper is gone.
//
// Use: create, AddRef, SetHost(converter), Rebind, the class's own operations, Release. Without
// a host: create, AddRef, Attach(filter object), own operations, Release.
#pragma once

#include <afx.h>
#include <ole2.h>

#include "core/exception.h"
#include "core/refcount.h"
#include "engine/extension.h"
#include "text/message_catalogue.h"

class CQVCONVConverter;

void ZRExtensionHostAttach(CQVCONVConverter* host, IObserver* observer);
void ZRExtensionHostDetach(CQVCONVConverter* host, IObserver* observer);

// The filter objects of a converter's convert object, each a new reference (see the converter's
// getters of the same names); they fail as the converter does.
namespace qvconv_filters {
IUnknown* VideoCompressorOf(CQVCONVConverter* host);
IUnknown* AudioCompressorOf(CQVCONVConverter* host);
IUnknown* TargetFilterOf(CQVCONVConverter* host);
IUnknown* SourceFilterOf(CQVCONVConverter* host);
// Selects the processor at the end of the selected video processors; its position there.
int InsertVideoProcessorOf(CQVCONVConverter* host, LPCSTR moniker);
IUnknown* SelectedVideoProcessorOf(CQVCONVConverter* host, int index);
void RemoveVideoProcessorOf(CQVCONVConverter* host, LPCSTR moniker);
// Target and source binding: a failure becomes one naming the filter (catalogue text 112).
[[noreturn]] void RethrowBindFailure(LPCSTR displayName);
// An HRESULT failure with the catalogue text of the number, "%s" filled with the name.
[[noreturn]] void ThrowFilterFailure(HRESULT hr, INT32 textNumber, LPCSTR name);

// A failed HRESULT as CZRHRFailedException with the context (null: the HRESULT's text alone).
inline void CheckHResult(HRESULT hr, LPCSTR context = nullptr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr, context, TRUE);
}

// Runs f: framework exceptions pass unchanged, any other failure becomes one with the text.
template <class F>
auto Guarded(LPCSTR failure, F&& f) {
  try {
    return f();
  } catch (const CZRException&) {
    throw;
  } catch (...) {
    throw CZRException(failure);
  }
}

// Gives back one reference when the scope ends.
template <class T>
struct Released {
  T* p;
  explicit Released(T* object) : p(object) {}
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() {
    if (p) p->Release();
  }
};
}  // namespace qvconv_filters

// 16-bit booleans of the outside filters.
inline VARIANT_BOOL ZRVariantBool(bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; }

template <class I>
class CQVCONVConverterFilterWrapper : public CRefCountImpl<CZRExtensionImpl<CQVCONVConverter>> {
 public:
  CQVCONVConverterFilterWrapper(REFIID interfaceId, LPCSTR displayName)
      : m_interfaceId(interfaceId), m_strDisplayName(displayName) {}
  ~CQVCONVConverterFilterWrapper() override { ReleaseInterface(); }

  using CZRExtensionImpl<CQVCONVConverter>::Attach;

  // Finds the filter in the host's convert object and attaches to it.
  virtual void Bind() = 0;
  // Undoes in the convert object what Bind did.
  virtual void Unbind() {}
  virtual void Rebind() {
    ReleaseFilter();
    Bind();
    ApplySettings();
  }
  virtual void ReleaseFilter() {
    if (!m_pFilterInterface) return;
    Unbind();
    ReleaseInterface();
  }
  // Puts the filter into the wrapper's initial state.
  virtual void ApplySettings() {}

  // Binds to a filter object, taking over the caller's reference to it (released on every path).
  void Attach(IUnknown* filter) {
    ReleaseInterface();
    if (!filter) throw CZRNoInterfaceException(m_strDisplayName);
    I* found = nullptr;
    HRESULT hr = filter->QueryInterface(m_interfaceId, reinterpret_cast<void**>(&found));
    filter->Release();
    if (FAILED(hr) || !found) throw CZRNoInterfaceException(m_strDisplayName);
    m_pFilterInterface = found;
  }
  // The interface as a new reference.
  I* GetInterface() {
    if (!m_pFilterInterface) throw CZRNoInterfaceException(m_strDisplayName);
    m_pFilterInterface->AddRef();
    return m_pFilterInterface;
  }
  bool IsBound() const { return m_pFilterInterface != nullptr; }
  LPCSTR GetDisplayName() const { return m_strDisplayName; }

 protected:
  void OnHostChanging(CQVCONVConverter*) override {
    if (HasHost()) ReleaseFilter();
  }
  void ReleaseInterface() {
    I* old = m_pFilterInterface;
    m_pFilterInterface = nullptr;
    if (old) old->Release();
  }

  // One call on a fresh reference of the interface; the HRESULT.
  template <class F>
  HRESULT Call(F&& f) {
    I* i = GetInterface();
    HRESULT hr = f(i);
    i->Release();
    return hr;
  }
  // The same, but a missing interface does nothing (S_FALSE).
  template <class F>
  HRESULT CallIfBound(F&& f) {
    if (!m_pFilterInterface) return S_FALSE;
    return Call(std::forward<F>(f));
  }

  GUID m_interfaceId;
  CString m_strDisplayName;
  I* m_pFilterInterface = nullptr;
};

template <class I>
class CQVCONVConverterVideoCompressorWrapper : public CQVCONVConverterFilterWrapper<I> {
 public:
  explicit CQVCONVConverterVideoCompressorWrapper(LPCSTR displayName)
      : CQVCONVConverterFilterWrapper<I>(__uuidof(I), displayName) {}
  void Bind() override { this->Attach(qvconv_filters::VideoCompressorOf(this->GetHost())); }
};

template <class I>
class CQVCONVConverterAudioCompressorWrapper : public CQVCONVConverterFilterWrapper<I> {
 public:
  explicit CQVCONVConverterAudioCompressorWrapper(LPCSTR displayName)
      : CQVCONVConverterFilterWrapper<I>(__uuidof(I), displayName) {}
  void Bind() override { this->Attach(qvconv_filters::AudioCompressorOf(this->GetHost())); }
};

template <class I>
class CQVCONVConverterTargetFilterWrapper : public CQVCONVConverterFilterWrapper<I> {
 public:
  explicit CQVCONVConverterTargetFilterWrapper(LPCSTR displayName)
      : CQVCONVConverterFilterWrapper<I>(__uuidof(I), displayName) {}
  void Bind() override {
    try {
      this->Attach(qvconv_filters::TargetFilterOf(this->GetHost()));
    } catch (const CZRException&) {
      qvconv_filters::RethrowBindFailure(this->m_strDisplayName);
    }
  }
};

template <class I>
class CQVCONVConverterSourceFilterWrapper : public CQVCONVConverterFilterWrapper<I> {
 public:
  explicit CQVCONVConverterSourceFilterWrapper(LPCSTR displayName)
      : CQVCONVConverterFilterWrapper<I>(__uuidof(I), displayName) {}
  void Bind() override {
    try {
      this->Attach(qvconv_filters::SourceFilterOf(this->GetHost()));
    } catch (const CZRException&) {
      qvconv_filters::RethrowBindFailure(this->m_strDisplayName);
    }
  }
};

// A video processor, selected in the convert object by its moniker (the display name). The
// processor stays selected after the wrapper is gone unless releaseOnDestroy is set.
template <class I>
class CQVCONVConverterVideoFilterWrapper_NoReset : public CQVCONVConverterFilterWrapper<I> {
 public:
  CQVCONVConverterVideoFilterWrapper_NoReset(LPCSTR moniker, REFIID interfaceId, bool releaseOnDestroy)
      : CQVCONVConverterFilterWrapper<I>(interfaceId, moniker), m_bReleaseOnDestroy(releaseOnDestroy) {}
  ~CQVCONVConverterVideoFilterWrapper_NoReset() override {
    if (this->HasHost() && m_bReleaseOnDestroy) {
      try {
        this->ReleaseFilter();
      } catch (...) {
      }
    }
  }

  void Bind() override {
    CQVCONVConverter* host = this->GetHost();
    int index = qvconv_filters::InsertVideoProcessorOf(host, this->m_strDisplayName);
    this->Attach(qvconv_filters::SelectedVideoProcessorOf(host, index));
  }
  void Unbind() override { qvconv_filters::RemoveVideoProcessorOf(this->GetHost(), this->m_strDisplayName); }

  virtual bool IsEnabled() {
    VARIANT_BOOL on = VARIANT_FALSE;
    HRESULT hr = this->Call([&](I* i) { return i->get_Enabled(&on); });
    if (FAILED(hr)) qvconv_filters::ThrowFilterFailure(hr, 113, this->m_strDisplayName);
    return on != VARIANT_FALSE;
  }
  virtual void SetEnabled(bool on) {
    HRESULT hr = this->Call([&](I* i) { return i->put_Enabled(ZRVariantBool(on)); });
    if (FAILED(hr)) qvconv_filters::ThrowFilterFailure(hr, 114, this->m_strDisplayName);
  }

 protected:
  bool m_bReleaseOnDestroy;
};

template <class I>
class CQVCONVConverterVideoFilterWrapper : public CQVCONVConverterVideoFilterWrapper_NoReset<I> {
 public:
  using CQVCONVConverterVideoFilterWrapper_NoReset<I>::CQVCONVConverterVideoFilterWrapper_NoReset;
  // Unbound: nothing happens.
  virtual void Reset() {
    HRESULT hr = this->CallIfBound([](I* i) { return i->Reset(); });
    if (FAILED(hr)) qvconv_filters::ThrowFilterFailure(hr, 115, this->m_strDisplayName);
  }
};

// The frame-rate controller's variant: the same operations.
template <class I>
using CQVCONVConverterVideoFilterWrapper2 = CQVCONVConverterVideoFilterWrapper<I>;
