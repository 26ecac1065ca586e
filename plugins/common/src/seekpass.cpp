// The decoders' seeking pass-through.
#include "zr_seekpass.h"

#include <new>

CMyPosPassThru::CMyPosPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin,
                               CSeekingPassThruHooks* hooks)
    : CPosPassThru(pName, pUnk, phr, pPin), hooks_(hooks) {}

STDMETHODIMP CMyPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                          DWORD dwStopFlags) {
  // The mask keeps the positioning bits alone, so a call carrying only AM_SEEKING_SeekToKeyFrame
  // (4 & 3 = 0) does not count as a new start and leaves lastStart_ as it was.
  const bool asked = pCurrent && (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
  if (asked) {
    std::lock_guard<std::mutex> guard(lock_);
    lastStart_ = *pCurrent;
  }
  // Called before the request goes on to the base class and after lock_ is released, so a hook may
  // call LastRequestedStart. A null argument tells it that no start was asked for, as when only
  // the stop moves.
  if (hooks_) hooks_->OnSetPositions(asked ? pCurrent : nullptr);
  return CPosPassThru::SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}

STDMETHODIMP CMyPosPassThru::GetStopPosition(LONGLONG* pStop) { return CPosPassThru::GetStopPosition(pStop); }

// Gives the start as it was asked for, whether or not the base class then accepted the seek.
LONGLONG CMyPosPassThru::LastRequestedStart() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastStart_;
}

CMySeekingPassThru::CMySeekingPassThru(LPUNKNOWN pUnk, HRESULT* phr, CSeekingPassThruHooks* hooks)
    : CUnknown(nullptr, pUnk, phr), hooks_(hooks) {}

// pos_ is deleted, not released: its reference calls are delegated to this object's owner, so it
// has no counted life of its own.
CMySeekingPassThru::~CMySeekingPassThru() { delete pos_; }

STDMETHODIMP CMySeekingPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_ISeekingPassThru)) return GetInterface(static_cast<ISeekingPassThru*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
    CMyPosPassThru* pos = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The copy stays valid after the unlock because Init sets pos_ once and only the destructor
      // deletes it.
      pos = pos_;
    }
    if (pos) return pos->NonDelegatingQueryInterface(riid, ppv);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMySeekingPassThru::Init(BOOL, IPin* pPin) {
  CMyPosPassThru* made = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A second Init must not replace pos_, since callers may still hold its interfaces.
    if (pos_) return E_FAIL;
    HRESULT hr = S_OK;
    // The pass-through's interfaces belong to this object's owner.
    made = new (std::nothrow) CMyPosPassThru(nullptr, static_cast<ISeekingPassThru*>(this), &hr, pPin, hooks_);
    if (!made) hr = E_OUTOFMEMORY;
    if (made && FAILED(hr)) {
      delete made;
      made = nullptr;
    }
    if (!made) {
      if (hooks_) hooks_->OnInitFailed(hr);
      return hr;
    }
    pos_ = made;
  }
  if (hooks_) hooks_->OnInit(*made);
  return S_OK;
}

CSeekingPassThruSlot::~CSeekingPassThruSlot() { delete object_; }

bool CSeekingPassThruSlot::Handles(REFIID riid) {
  return IsEqualIID(riid, IID_ISeekingPassThru) || IsEqualIID(riid, IID_IMediaPosition) ||
         IsEqualIID(riid, IID_IMediaSeeking);
}

// Makes the object on the first handled query; later calls reuse it, and their outer, inputPin and
// hooks are ignored.
HRESULT CSeekingPassThruSlot::Query(LPUNKNOWN outer, IPin* inputPin, REFIID riid, void** ppv,
                                    CSeekingPassThruHooks* hooks) {
  CheckPointer(ppv, E_POINTER);
  *ppv = nullptr;
  if (!Handles(riid)) return E_NOINTERFACE;
  CMySeekingPassThru* object = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!object_) {
      HRESULT hr = S_OK;
      object_ = new (std::nothrow) CMySeekingPassThru(outer, &hr, hooks);
      if (!object_) return E_OUTOFMEMORY;
      object_->Init(FALSE, inputPin);
    }
    object = object_;
  }
  // The non-delegating query asks the object itself; the delegating one would go back to outer.
  return object->NonDelegatingQueryInterface(riid, ppv);
}
