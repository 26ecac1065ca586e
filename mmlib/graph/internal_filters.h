// The creator functions of the library's internal filters that the graph builder places in its
// graphs. The filters themselves live in mmlib/filters; an entry that is still null makes the
// builder's creation fail with REGDB_E_CLASSNOTREG. Tests may put test filters here.
#pragma once

#include <streams.h>

struct InternalFilterCreators {
  LPFNNewCOMObject nullDest = nullptr;          // null renderer (IzrmmNullDest)
  LPFNNewCOMObject liveSource = nullptr;        // live URL source
  LPFNNewCOMObject cddaReader = nullptr;        // audio-CD reader
  LPFNNewCOMObject dvdSource = nullptr;         // the library's DVD source
  LPFNNewCOMObject genericSync = nullptr;       // generic synchronisation filter (IzrmmGenericSync)
  LPFNNewCOMObject audioSync = nullptr;         // audio synchronisation filter
  LPFNNewCOMObject videoSync = nullptr;         // video synchronisation filter
  LPFNNewCOMObject closeCaptionSync = nullptr;  // closed-caption synchronisation filter
  LPFNNewCOMObject sampleGate = nullptr;        // gate filter (IzrmmSampleGate)
  LPFNNewCOMObject sampleCorrector = nullptr;   // sample corrector
  LPFNNewCOMObject dvdAudioLink = nullptr;      // DVD audio link filter
  LPFNNewCOMObject dvdVideoLink = nullptr;      // DVD video link filter
};

// The process-wide table.
InternalFilterCreators& GetInternalFilterCreators();

// A new internal filter from the creator; REGDB_E_CLASSNOTREG for a null creator.
HRESULT CreateInternalGraphFilter(LPFNNewCOMObject creator, IBaseFilter** ppFilter);

// The private interfaces of internal filters that the builder drives.
ZR_INTERFACE(IzrmmGenericSync, "EE31A388-A7A4-4D86-B098-2B9E130EBCA4") : public IUnknown {
  STDMETHOD(SetFlag)(DWORD value) PURE;
};
ZR_INTERFACE(IzrmmSampleGate, "A453B2C1-EEF7-4FB1-A218-17E4DB475D5D") : public IUnknown {
  STDMETHOD(SetHold)(DWORD value) PURE;
};
ZR_INTERFACE(IzrmmNullDest, "BA889D89-2032-4381-9457-6A8CA8F2C485") : public IUnknown {
  STDMETHOD(SetAcceptedMediaType)(DWORD index, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetAcceptedMediaType)(DWORD index, AM_MEDIA_TYPE** ppmt) PURE;
  STDMETHOD(GetConnectionMediaType)(AM_MEDIA_TYPE** ppmt) PURE;
  STDMETHOD(SetRefuseByteStream)(DWORD value) PURE;
  STDMETHOD(GetRefuseByteStream)(DWORD* pValue) PURE;
};
// Found on the conversion preview tee only; the builder renders its free output.
ZR_INTERFACE(IzrmmConvertPreviewTee, "684D3728-8A1D-4DC4-A75D-050231FCAE37") : public IUnknown {};
