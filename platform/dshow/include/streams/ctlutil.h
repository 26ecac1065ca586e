// Control helpers: IMediaPosition base, the position pass-through that answers IMediaSeeking and
// IMediaPosition by asking the peer of a pin (with the renderer variant that reports the media
// time of the last rendered sample), the aggregatable seeking pass-through object, and the
// seeking implementation of source filters.
#pragma once

#include <control.h>

#include "combase.h"
#include "reftime.h"

// IMediaPosition's IDispatch part: this platform gives the DirectShow automation interfaces no
// type information, so they are reached through their vtables only.
class CMediaPosition : public IMediaPosition, public CUnknown {
 public:
  CMediaPosition(const TCHAR* pName, LPUNKNOWN pUnk);
  CMediaPosition(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override;
  STDMETHODIMP Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;
};

// Forwards IMediaSeeking and IMediaPosition to the pin connected to m_pPin (the filter's input
// pin, so the request travels upstream). E_NOTIMPL when the pin is not connected or its peer
// answers neither interface; IMediaPosition goes through the peer's IMediaSeeking when the
// peer has no IMediaPosition.
class CPosPassThru : public IMediaSeeking, public CMediaPosition {
 public:
  CPosPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetPeer(IMediaPosition** ppMP);
  HRESULT GetPeerSeeking(IMediaSeeking** ppMS);

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  // The time of the last rendered sample when GetMediaTime knows it, else the peer's.
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // IMediaPosition
  STDMETHODIMP get_Duration(REFTIME* plength) override;
  STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
  STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
  STDMETHODIMP put_StopTime(REFTIME llTime) override;
  STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
  STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
  STDMETHODIMP put_Rate(double dRate) override;
  STDMETHODIMP get_Rate(double* pdRate) override;
  STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
  STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

  // The current position kept by the pass-through itself (E_FAIL: none).
  virtual HRESULT GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime);
  virtual HRESULT ForceRefresh() { return S_OK; }

 protected:
  IPin* m_pPin;
};

// The renderer's pass-through: the renderer registers the media time of each sample it renders
// and of the end of stream, and the position reported is that time.
class CRendererPosPassThru : public CPosPassThru {
 public:
  CRendererPosPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin);
  // From the sample's media time, else from its stream time.
  HRESULT RegisterMediaTime(IMediaSample* pMediaSample);
  // Times in 100-ns media time.
  HRESULT RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime);
  // In the current time format (media time when the peer cannot convert).
  HRESULT GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) override;
  HRESULT ResetMediaTime();
  // At the end of the stream the position is the stop position.
  HRESULT EOS();

 private:
  CCritSec m_PositionLock;
  LONGLONG m_StartMedia = 0;
  LONGLONG m_EndMedia = 0;
  BOOL m_bReset = TRUE;
};

// The seeking pass-through COM object (CLSID_SeekingPassThru): ISeekingPassThru::Init makes
// it answer IMediaSeeking and IMediaPosition for a pin, usually aggregated by a filter.
class CSeekingPassThru : public ISeekingPassThru, public CUnknown {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CSeekingPassThru(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CSeekingPassThru();
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // E_FAIL when initialised already.
  STDMETHODIMP Init(BOOL bSupportRendering, IPin* pPin) override;

 private:
  CCritSec m_Lock;
  CPosPassThru* m_pPosPassThru = nullptr;
};

// IMediaSeeking for a source filter in TIME_FORMAT_MEDIA_TIME: it keeps start, stop, rate and
// duration and calls ChangeStart/ChangeStop/ChangeRate when they are set.
class CSourceSeeking : public IMediaSeeking, public CUnknown {
 public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD CurrentFlags, LONGLONG* pStop, DWORD StopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pPreroll) override;

 protected:
  CSourceSeeking(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, CCritSec* pLock);
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  CRefTime m_rtDuration;
  CRefTime m_rtStart;
  CRefTime m_rtStop;
  double m_dRateSeeking = 1.0;
  DWORD m_dwSeekingCaps;
  CCritSec* m_pLock;
};
