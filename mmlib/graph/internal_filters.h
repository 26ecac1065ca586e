// The creator functions of the library's internal filters that the graph builder places in its
// graphs. The filters themselves live in mmlib/filters; an entry that is still null makes the
// builder's creation fail with REGDB_E_CLASSNOTREG. Tests may put test filters here.
#pragma once

#include <streams.h>

#include "graph/internal_filter_interfaces.h"

// The library's DVD source names its output pins, in pin order: video, audio, subpicture. Its
// packs carry no audio major type, so the builder finds the audio pin by its name.
inline constexpr const char16_t* kDvdSourcePinNames[] = {u"Video", u"AC3", u"SubPicture"};

struct InternalFilterCreators {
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
  LPFNNewCOMObject nullDest = nullptr;          // null renderer (IzrmmNullDest)
};

// The process-wide table.
InternalFilterCreators& GetInternalFilterCreators();

// A new internal filter from the creator; REGDB_E_CLASSNOTREG for a null creator.
HRESULT CreateInternalGraphFilter(LPFNNewCOMObject creator, IBaseFilter** ppFilter);

// Private interfaces of internal filters that the builder drives (the others are in
// internal_filter_interfaces.h).
ZR_INTERFACE(IzrmmGenericSync, "EE31A388-A7A4-4D86-B098-2B9E130EBCA4") : public IUnknown {
  STDMETHOD(SetVideoFormatCheck)(BOOL check) PURE;
};
// Found on the conversion preview tee only; the builder renders its free output.
ZR_INTERFACE(IzrmmConvertPreviewTee, "684D3728-8A1D-4DC4-A75D-050231FCAE37") : public IUnknown {};
