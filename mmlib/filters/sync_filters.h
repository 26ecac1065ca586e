// The stream synchronisers: one sits behind each source stream of a conversion graph and passes a
// sample on only when the graph clock reaches its time. The audio synchroniser also is the
// library's reference clock, which jumps ahead to the earliest time a synchronised stream waits
// for, so that no stream waits for real time; the video synchroniser turns its input into a
// constant-frame-rate stream.
#pragma once

#include <streams.h>

#include "filters/internal_filter.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/internal_filters.h"

// An opaque handle of a stream registered with the synchronisers' clock.
typedef struct SyncClockStream* HSYNCSTREAM;

// The clock of the audio synchroniser, as the other synchronisers use it. Times are 100-ns
// units. A graph clocked by it writes as a file, not live.
ZR_INTERFACE(IzrmmBaseSyncClock, "FBD6C65A-2277-45EC-B698-645DFE1ECABE") : public IUnknown {
  // How far the clock is ahead of real time.
  STDMETHOD(GetTimeOffset)(LONGLONG* offset) PURE;
  // While a sample is processed the clock does not advance.
  STDMETHOD(BeginSample)() PURE;
  STDMETHOD(EndSample)() PURE;
  STDMETHOD(RegisterStream)(HSYNCSTREAM* stream) PURE;
  STDMETHOD(UnregisterStream)(HSYNCSTREAM stream) PURE;
  // The stream waits for base + sample time.
  STDMETHOD(ReportSampleTime)(HSYNCSTREAM stream, LONGLONG base, LONGLONG sample) PURE;
  // Around handing a processed sample downstream, where the thread may wait for other streams
  // (a multiplexer interleaving): meanwhile the sample does not hold the clock.
  STDMETHOD(BeginDelivery)() PURE;
  STDMETHOD(EndDelivery)() PURE;
};

// Markers of the synchroniser kinds (no methods of their own).
ZR_INTERFACE(IzrmmCloseCaptionSync, "9E02C398-6618-4567-9882-DCBE89382E67") : public IUnknown {};
ZR_INTERFACE(IzrmmAudioSync, "11FF24F8-99BB-40CC-AFA3-9033305FBE0A") : public IUnknown {};
ZR_INTERFACE(IzrmmVideoSync, "3A3F0E23-3024-44B0-AFA1-0DA426D40DA5") : public IUnknown {};

// The class the video synchroniser answers to GetClassID (the system's overlay mixer), so that
// decoders looking for a mixer downstream connect to it.
inline constexpr CLSID CLSID_zrmmOverlayMixerClass = ::zr::detail::ParseGuid("CD8743A1-3736-11D0-9E69-00C04FD7C15B");

CUnknown* WINAPI CreateGenericSyncFilter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* WINAPI CreateCloseCaptionSyncFilter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* WINAPI CreateAudioSyncFilter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* WINAPI CreateVideoSyncFilter(LPUNKNOWN pUnk, HRESULT* phr);
