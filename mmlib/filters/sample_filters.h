// The sample source and sample target filters: an application pushes its own samples into a
// graph through the source's output streams, and takes the samples a graph produces from the
// target's input streams, one at a time. Streams are numbered from 0; a new filter has one.
// Time-outs are milliseconds (INFINITE waits without limit).
#pragma once

#include <streams.h>

#include "filters/internal_filter.h"

#include <cstdio>
#include <string>

// "Stream <index>": the name of a sample source's or target's pin.
inline std::u16string SampleStreamName(int index) {
  char text[32];
  std::snprintf(text, sizeof(text), "Stream %d", index);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

inline constexpr CLSID CLSID_zrmmSampleSourceFilter = ::zr::detail::ParseGuid("F8163316-6BDE-4F67-A081-F6C2C8A3ABCE");
inline constexpr CLSID CLSID_zrmmSampleTargetFilter = ::zr::detail::ParseGuid("C9124452-286C-4CC4-B514-80548C4973A9");

// A stream number outside 0 to count - 1 gives E_INVALIDARG.
ZR_INTERFACE(IzrmmSampleSourceFilter, "B85C6E72-85CC-48B5-8DFD-1707F0B395B4") : public IUnknown {
  STDMETHOD(GetStreamCount)(LONG * pCount) PURE;
  // Pins beyond the count are disconnected and destroyed; missing ones are made.
  STDMETHOD(SetStreamCount)(LONG count) PURE;
  // A copy in task memory (DeleteMediaType).
  STDMETHOD(GetMediaType)(LONG stream, AM_MEDIA_TYPE * *ppmt) PURE;
  // Breaks the stream's connection first; none empties the type.
  STDMETHOD(SetMediaType)(LONG stream, const AM_MEDIA_TYPE* pmt) PURE;
  // An empty buffer of the stream's allocator. VFW_E_WRONG_STATE while stopped, VFW_E_TIMEOUT
  // when none came in time (at once after the end of the stream).
  STDMETHOD(GetSampleBuffer)(LONG stream, DWORD timeout, IMediaSample * *ppSample) PURE;
  // Hands a filled sample to the stream's thread; E_FAIL when the previous one was still not
  // taken after the time-out, VFW_E_SAMPLE_REJECTED_EOS after the end of the stream.
  STDMETHOD(DeliverSample)(LONG stream, DWORD timeout, IMediaSample * pSample) PURE;
  // Ends the stream; E_FAIL when the end was not sent in time.
  STDMETHOD(DeliverEndOfStream)(LONG stream, DWORD timeout) PURE;
};

ZR_INTERFACE(IzrmmSampleTargetFilter, "7B912A72-B948-49D2-9615-9E16FD583B4D") : public IUnknown {
  STDMETHOD(GetStreamCount)(LONG * pCount) PURE;
  STDMETHOD(SetStreamCount)(LONG count) PURE;
  // GUID_NULL fields accept anything; none empties the type.
  STDMETHOD(SetAcceptedMediaType)(LONG stream, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetAcceptedMediaType)(LONG stream, AM_MEDIA_TYPE * *ppmt) PURE;
  // The connection's type with the allocator's buffer size as sample size when larger.
  STDMETHOD(GetConnectedMediaType)(LONG stream, AM_MEDIA_TYPE * *ppmt) PURE;
  // The next received sample (the caller's reference); VFW_E_SAMPLE_REJECTED_EOS when every
  // stream has ended, VFW_E_WRONG_STATE when the stream is not streaming.
  STDMETHOD(GetSample)(LONG stream, DWORD timeout, IMediaSample * *ppSample) PURE;
  // A stream that holds a received sample, taking the streams in turn.
  STDMETHOD(WaitForSample)(DWORD timeout, LONG * pStream) PURE;
};

CUnknown* WINAPI CreateSampleSourceFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateSampleTargetFilter(LPUNKNOWN outer, HRESULT* phr);
