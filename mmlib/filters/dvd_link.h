// The DVD link filters: they take the place of a renderer behind a DVD decoder in a conversion
// graph and pass the decoded streams on to the conversion chain. The audio link passes audio on
// unchanged (following format changes on samples); the video link copies each picture into a
// plain VIDEOINFOHEADER picture. Both stop passing data once an end of stream went through, and
// answer IMediaSeeking and IMediaPosition through a pass-through over their input.
#pragma once

#include <streams.h>

#include <atomic>
#include <memory>

#include "filters/internal_filter.h"

// Markers the graph builder recognises the filters by.
ZR_INTERFACE(IzrmmDVDAudioLink, "E6A8E7B4-208B-4492-8950-A576EBC4D46C") : public IUnknown {};
ZR_INTERFACE(IzrmmDVDVideoLink, "6CE469CC-9DF6-4CCE-9CE4-BFB33146DC50") : public IUnknown {};

inline constexpr CLSID CLSID_zrmmDVDAudioLinkFilter = ::zr::detail::ParseGuid("FEC06490-3ACE-43E7-9F74-81A8723A5C2D");
inline constexpr CLSID CLSID_zrmmDVDVideoLinkFilter = ::zr::detail::ParseGuid("582CFD9C-44D5-4923-938B-5AB20714CEB1");

class CDVDAudioLinkFilter;
class CDVDVideoLinkFilter;

// The audio link's pins: their type checks follow the filter's state and the other pin.
class CDVDAudioLinkInputPin final : public CTransInPlaceInputPin {
 public:
  CDVDAudioLinkInputPin(const TCHAR* object, CDVDAudioLinkFilter* filter, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* mt) override;
};

class CDVDAudioLinkOutputPin final : public CTransInPlaceOutputPin {
 public:
  CDVDAudioLinkOutputPin(const TCHAR* object, CDVDAudioLinkFilter* filter, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  // The input pin's type, the only one offered.
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
};

class CDVDAudioLinkFilter final : public CTransInPlaceFilter, public CFilterInfoImpl, public IzrmmDVDAudioLink {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CDVDAudioLinkFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CDVDAudioLinkFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;

  HRESULT CheckInputType(const CMediaType* mt) override;
  HRESULT Transform(IMediaSample* sample) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
  HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pin) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pin) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  friend class CDVDAudioLinkInputPin;
  friend class CDVDAudioLinkOutputPin;
  bool Passing();
  CMediaType current_;
  CMediaType downstream_;  // the type the next filter was last told of
  std::unique_ptr<CPosPassThru> position_;
  std::atomic<bool> ended_{false};  // read unlocked by new segments and flushes
};

// The video link's input pin answers what a DVD video decoder asks of a renderer's pin (the
// overlay mixer's and the video mixing renderer's interfaces), mostly with E_NOTIMPL.
class CDVDVideoLinkInputPin final : public CTransformInputPin,
                                    public CNoMixerPinConfig,
                                    public CNoVMRStreamControl,
                                    public IPinConnection {
 public:
  CDVDVideoLinkInputPin(const TCHAR* object, CDVDVideoLinkFilter* filter, HRESULT* phr, LPCWSTR name);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // In any state of the filter: a decoder may drop its connection while streaming.
  STDMETHODIMP Disconnect() override;

  // IPinConnection
  STDMETHODIMP DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) override { return QueryAccept(pmt); }
  STDMETHODIMP NotifyEndOfStream(HANDLE) override { return S_OK; }
  STDMETHODIMP IsEndPin() override { return S_FALSE; }
  STDMETHODIMP DynamicDisconnect() override { return Disconnect(); }
};

class CDVDVideoLinkOutputPin final : public CTransformOutputPin {
 public:
  CDVDVideoLinkOutputPin(const TCHAR* object, CDVDVideoLinkFilter* filter, HRESULT* phr, LPCWSTR name);
};

class CDVDVideoLinkFilter final : public CTransformFilter,
                                  public CFilterInfoImpl,
                                  public IzrmmDVDVideoLink,
                                  public CNoVMRFilterConfig {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CDVDVideoLinkFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CDVDVideoLinkFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;

  HRESULT CheckInputType(const CMediaType* mt) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
  HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pin) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pin) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // The plain VIDEOINFOHEADER type of a decoded picture's type (VIDEOINFOHEADER2 or
  // VIDEOINFOHEADER), or with `keepAspect` a VIDEOINFOHEADER2 whose pixels are not square as it
  // is; E_INVALIDARG for another format.
  static HRESULT OutputTypeOf(const CMediaType& in, CMediaType* out, bool keepAspect);

 private:
  friend class CDVDVideoLinkInputPin;
  bool Passing();
  CMediaType current_;
  std::unique_ptr<CPosPassThru> position_;
  std::atomic<bool> ended_{false};  // read unlocked by new segments and flushes
};
