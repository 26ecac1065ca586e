// The decoders' seeking pass-through: an aggregatable ISeekingPassThru whose Init makes a
// position pass-through answering IMediaSeeking and IMediaPosition by asking the upstream peer
// of the filter's input pin. A module may watch it through CSeekingPassThruHooks (trace lines).
#pragma once

#include <strmif.h>
#include <streams.h>

#include <mutex>

class CMyPosPassThru;

// What a module may add to the pass-through; every member does nothing by default.
class CSeekingPassThruHooks {
 public:
  virtual ~CSeekingPassThruHooks() = default;
  // Before a SetPositions call is forwarded, with the requested start (null when none is asked).
  virtual void OnSetPositions(const LONGLONG* /*requestedStart*/) {}
  // After Init has made the position pass-through.
  virtual void OnInit(CMyPosPassThru& /*pass*/) {}
  // When making the position pass-through failed.
  virtual void OnInitFailed(HRESULT /*hr*/) {}
};

class CMyPosPassThru : public CPosPassThru {
 public:
  CMyPosPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin, CSeekingPassThruHooks* hooks);

  // Keeps the requested start, then forwards.
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;

  // The start of the last SetPositions call that asked one; 0 before any.
  LONGLONG LastRequestedStart() const;

 private:
  CSeekingPassThruHooks* hooks_;
  mutable std::mutex lock_;
  LONGLONG lastStart_ = 0;
};

class CMySeekingPassThru : public ISeekingPassThru, public CUnknown {
 public:
  // hooks (may be null) must outlive the object.
  CMySeekingPassThru(LPUNKNOWN pUnk, HRESULT* phr, CSeekingPassThruHooks* hooks = nullptr);
  ~CMySeekingPassThru() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // E_FAIL when a position pass-through exists already. The render flag is not used.
  STDMETHODIMP Init(BOOL bSupportRendering, IPin* pPin) override;

  CMyPosPassThru* PosPassThru() const { return pos_; }

 private:
  CSeekingPassThruHooks* hooks_;
  std::mutex lock_;
  CMyPosPassThru* pos_ = nullptr;
};

// The filter's side: on the first request for ISeekingPassThru, IMediaPosition or IMediaSeeking
// the object is made with the filter as outer unknown and initialised with the input pin; every
// such request is then answered by it. The object lives as long as the slot.
class CSeekingPassThruSlot {
 public:
  CSeekingPassThruSlot() = default;
  ~CSeekingPassThruSlot();
  CSeekingPassThruSlot(const CSeekingPassThruSlot&) = delete;
  CSeekingPassThruSlot& operator=(const CSeekingPassThruSlot&) = delete;

  static bool Handles(REFIID riid);
  // E_NOINTERFACE for any other interface; E_OUTOFMEMORY when the object cannot be made.
  HRESULT Query(LPUNKNOWN outer, IPin* inputPin, REFIID riid, void** ppv, CSeekingPassThruHooks* hooks = nullptr);
  CMySeekingPassThru* Object() const { return object_; }

 private:
  std::mutex lock_;
  CMySeekingPassThru* object_ = nullptr;
};
