// Stand-ins for the internal filters a conversion chain is built of: in-place filters that pass
// every type through and answer the interfaces the builder drives (the generic synchronisation
// flag, the gate's hold). Each kind has its own name, which the graph shows.
#pragma once

#include <streams.h>

#include <cstring>
#include <string>

#include "graph/filter_interfaces.h"
#include "graph/internal_filters.h"
#include "null_dest_test_filter.h"

namespace graphtest {

// One pass-through class plays every kind of internal filter: kind_, fixed at construction,
// decides which private interfaces an instance admits to and which name it reports. A Scope object
// swaps the creators in the builder's table for instantiations of Create, so a graph built while
// it lives is made of these filters. The two counters are static and therefore shared by all
// instances; Scope clears them when it starts and leaves them readable after it ends.
class TestPassFilter : public CTransInPlaceFilter, public IzrmmFilterInfo, public IzrmmGenericSync,
                       public IzrmmSampleGate {
 public:
  enum class Kind { GenericSync, AudioSync, VideoSync, CaptionSync, Gate, Corrector };

  static inline int flagsSet = 0;  // IzrmmGenericSync::SetVideoFormatCheck calls with 1
  static inline int holds = 0;     // IzrmmSampleGate::SetHoldInPause calls with 1

  // The class id is GUID_NULL for every kind, so instances are told apart by name and interfaces.
  // The final false tells the base class that Transform does not modify the samples.
  TestPassFilter(Kind kind, HRESULT* phr)
      : CTransInPlaceFilter(TEXT("Test pass filter"), nullptr, GUID_NULL, phr, false), kind_(kind) {}

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    // The class inherits both interfaces whatever its kind, so the kind has to be tested here;
    // otherwise an audio sync, for example, would also answer as a generic sync and as a gate.
    if (IsEqualIID(riid, IID_IzrmmGenericSync) && kind_ == Kind::GenericSync)
      return GetInterface(static_cast<IzrmmGenericSync*>(this), ppv);
    if (IsEqualIID(riid, IID_IzrmmSampleGate) && kind_ == Kind::Gate)
      return GetInterface(static_cast<IzrmmSampleGate*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  // S_OK lets the base class deliver the sample downstream; S_FALSE would drop it.
  HRESULT Transform(IMediaSample*) override { return S_OK; }

  STDMETHODIMP GetName(LPWSTR* name) override {
    if (!name) return E_POINTER;
    std::u16string text = Name();
    // Room for the terminator as well: "Test Gate" has 9 characters and needs (9 + 1) * 2 = 20
    // bytes.
    size_t bytes = (text.size() + 1) * sizeof(char16_t);
    *name = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    memcpy(*name, text.c_str(), bytes);
    return S_OK;
  }
  STDMETHODIMP SetVideoFormatCheck(BOOL value) override {
    // Only the exact value 1 counts; another non-zero BOOL, such as -1, is accepted without being
    // counted.
    if (value == 1) ++flagsSet;
    return S_OK;
  }
  STDMETHODIMP SetOpen(BOOL) override { return S_OK; }
  // Of the gate's calls only SetHoldInPause is counted. The steps fail, the other setters just
  // succeed, and the getters return E_NOTIMPL without writing to their argument.
  STDMETHODIMP Step(DWORD) override { return E_FAIL; }
  STDMETHODIMP SetStepMode(BOOL) override { return S_OK; }
  STDMETHODIMP SetRestampSteps(BOOL) override { return S_OK; }
  STDMETHODIMP GetDroppedCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPassedCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndStream() override { return S_OK; }
  STDMETHODIMP RequestStep() override { return E_FAIL; }
  STDMETHODIMP WaitForStep(DWORD) override { return E_FAIL; }
  STDMETHODIMP GetMaxStartTime(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetHoldInPause(BOOL value) override {
    if (value == 1) ++holds;
    return S_OK;
  }

  std::u16string Name() const {
    switch (kind_) {
      case Kind::GenericSync:
        return u"Test Generic Sync";
      case Kind::AudioSync:
        return u"Test Audio Sync";
      case Kind::VideoSync:
        return u"Test Video Sync";
      case Kind::CaptionSync:
        return u"Test Caption Sync";
      case Kind::Gate:
        return u"Test Gate";
      case Kind::Corrector:
        return u"Test Corrector";
    }
    // Reached only if kind_ holds none of the enumerators; it gives every path a return value.
    return u"";
  }

  // A creator gets no argument that could carry the kind, so the kind is a template argument and
  // each instantiation is a separate function with the same signature.
  template <Kind K>
  static CUnknown* CALLBACK Create(LPUNKNOWN, HRESULT* phr) {
    *phr = S_OK;
    return new TestPassFilter(K, phr);
  }

  // Puts the stand-ins into the builder's table of creators; the previous table comes back
  // when the scope ends.
  struct Scope {
    // The table is copied before the body overwrites its entries. Nested scopes work because they
    // end in reverse order, each putting back what it found.
    Scope() : saved(GetInternalFilterCreators()) {
      InternalFilterCreators& c = GetInternalFilterCreators();
      c.genericSync = Create<Kind::GenericSync>;
      c.audioSync = Create<Kind::AudioSync>;
      c.videoSync = Create<Kind::VideoSync>;
      c.closeCaptionSync = Create<Kind::CaptionSync>;
      c.sampleGate = Create<Kind::Gate>;
      c.sampleCorrector = Create<Kind::Corrector>;
      c.nullDest = TestNullDest::CreateInstance;
      // TestNullDest::created is not cleared here, so its count runs on across scopes.
      flagsSet = holds = 0;
    }
    ~Scope() { GetInternalFilterCreators() = saved; }
    InternalFilterCreators saved;
  };

 private:
  Kind kind_;
};

}  // namespace graphtest
