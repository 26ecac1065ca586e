// A stand-in for the library's null renderer: one input pin "In" that takes what the accepted
// types and the refuse value allow, and drops every sample.
#pragma once

#include <streams.h>

#include "graph/filter_interfaces.h"
#include "graph/internal_filter_interfaces.h"

namespace graphtest {

// The pin hands each proposed media type to its owning filter, whose Accepts decides from two
// settings: the table filled by SetAcceptedMediaType and the value set by SetRefuseByteStream.
// Filter and pin share one lock, and the pin is a member of the filter, so both have the same
// lifetime. The settings are read while a type is being checked, so they have to be in place
// before the pin connects; a later change does not touch an existing connection.
DEFINE_GUID(CLSID_TestNullDest, 0x5a52e110, 0x2222, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
// The second byte-stream type the refuse value keeps out.
DEFINE_GUID(MEDIATYPE_TestOtherStream, 0x18056900, 0xC406, 0x11D0, 0xA5, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);

class TestNullDest;

class TestNullDestPin final : public CBaseInputPin {
 public:
  TestNullDestPin(TestNullDest* f, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }

 private:
  // Not owned: the pin lives inside this filter, so the pointer stays valid as long as the pin
  // does.
  TestNullDest* owner_;
};

class TestNullDest final : public CBaseFilter, public IzrmmNullDest, public IzrmmFilterInfo, public IAMFilterMiscFlags {
 public:
  static constexpr int kTypes = 8;
  // Nothing in this class sets it back, so a caller that wants a difference has to note the value
  // first.
  static inline int created = 0;  // instances made by CreateInstance

  // The new object starts with a reference count of zero, as CUnknown objects do; whoever calls
  // the creator takes the first reference.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN, HRESULT* phr) {
    ++created;
    return new TestNullDest(phr);
  }
  explicit TestNullDest(HRESULT* phr)
      : CBaseFilter(TEXT("Test null renderer"), nullptr, &lock_, CLSID_TestNullDest), pin_(this, &lock_, phr) {}

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Each cast picks the vtable of one base; without it the conversion to IUnknown would be
    // ambiguous, since several bases derive from it.
    if (IsEqualIID(riid, IID_IzrmmNullDest)) return GetInterface(static_cast<IzrmmNullDest*>(this), ppv);
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  STDMETHODIMP GetName(LPWSTR* name) override {
    if (!name) return E_POINTER;
    static const char16_t kName[] = u"Null Renderer";
    *name = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kName));
    if (!*name) return E_OUTOFMEMORY;
    // sizeof counts the terminator: 13 characters plus the null make 28 bytes. The caller frees
    // the block with CoTaskMemFree.
    memcpy(*name, kName, sizeof kName);
    return S_OK;
  }
  STDMETHODIMP SetAcceptedMediaType(LONG index, const AM_MEDIA_TYPE* type) override {
    if (index < 0 || index >= kTypes) return E_INVALIDARG;
    CAutoLock l(&lock_);
    accepted_[index] = type ? CMediaType(*type) : CMediaType();
    // A null type empties the slot: its major type becomes GUID_NULL, which Accepts takes as the
    // end of the list. With types in slots 0 and 2 and slot 1 emptied, slot 2 is no longer
    // reached.
    if (!type) accepted_[index].InitMediaType();
    return S_OK;
  }
  STDMETHODIMP GetAcceptedMediaType(LONG index, AM_MEDIA_TYPE** type) override {
    if (index < 0 || index >= kTypes) return E_INVALIDARG;
    if (!type) return E_POINTER;
    CAutoLock l(&lock_);
    *type = CreateMediaType(&accepted_[index]);
    return *type ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetConnectionMediaType(AM_MEDIA_TYPE** type) override {
    if (!type) return E_POINTER;
    CAutoLock l(&lock_);
    *type = CreateMediaType(&pin_.CurrentMediaType());
    return *type ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP SetRefuseByteStream(LONG value) override {
    refuse_ = value;
    return S_OK;
  }
  STDMETHODIMP GetRefuseByteStream(LONG* value) override {
    if (!value) return E_POINTER;
    *value = refuse_;
    return S_OK;
  }

  bool Accepts(const CMediaType& mt) {
    // A non-zero refuse value bypasses the table: every major type but these two passes, listed or
    // not.
    if (refuse_) return *mt.Type() != MEDIATYPE_Stream && *mt.Type() != MEDIATYPE_TestOtherStream;
    CAutoLock l(&lock_);
    // An empty first slot means that no restriction was set, so any type passes.
    if (*accepted_[0].Type() == GUID_NULL) return true;
    for (const CMediaType& a : accepted_) {
      if (*a.Type() == GUID_NULL) break;
      if (*a.Type() != *mt.Type()) continue;
      // GUID_NULL in an entry's subtype or format type is a wildcard: an entry with only a major
      // type takes every subtype and format of it.
      if (*a.Subtype() != GUID_NULL && *a.Subtype() != *mt.Subtype()) continue;
      if (*a.FormatType() != GUID_NULL && *a.FormatType() != *mt.FormatType()) continue;
      return true;
    }
    return false;
  }

 private:
  // Declared before pin_, because the pin's constructor takes its address and the pin has to be
  // destroyed first.
  CCritSec lock_;
  TestNullDestPin pin_;
  CMediaType accepted_[kTypes];
  LONG refuse_ = 0;
};

inline TestNullDestPin::TestNullDestPin(TestNullDest* f, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Test null renderer input"), f, lock, phr, u"In"), owner_(f) {}

inline HRESULT TestNullDestPin::CheckMediaType(const CMediaType* mt) {
  return mt && owner_->Accepts(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace graphtest
