// Private interfaces of the library's internal filters that the graph builder drives (the
// synchronisation filters, the sample gate, the null renderer), and of the DVR sink and source
// filters whose recordings a graph may play. The builder only calls them; the filters behind
// them live elsewhere.
#pragma once

#include <strmif.h>

// Every synchronisation filter. Times are 100-ns units; -1 means none.
ZR_INTERFACE(IzrmmBaseSync, "DF6C16AC-4F10-4D4C-BC15-2183B66C2367") : public IUnknown {
  // Delivers the end of the stream downstream when the input is connected and streaming.
  STDMETHOD(Close)() PURE;
  STDMETHOD(SetStartTime)(LONGLONG start) PURE;
  STDMETHOD(GetStartTime)(LONGLONG* start) PURE;
  STDMETHOD(SetStopTime)(LONGLONG stop) PURE;
  STDMETHOD(GetStopTime)(LONGLONG* stop) PURE;
};

// The gate filter: passes or drops samples on command, keeping the output time line continuous
// across a closed stretch; steps one sample at a time; holds the stream while paused. Time-outs
// are milliseconds (INFINITE: none).
ZR_INTERFACE(IzrmmSampleGate, "A453B2C1-EEF7-4FB1-A218-17E4DB475D5D") : public IUnknown {
  STDMETHOD(SetOpen)(BOOL open) PURE;
  // Step mode: lets one sample through and waits for it; VFW_E_TIMEOUT, E_FAIL outside step mode.
  STDMETHOD(Step)(DWORD timeout) PURE;
  STDMETHOD(SetStepMode)(BOOL stepMode) PURE;
  // Stamps stepped samples [n, n + 1) from 0 on.
  STDMETHOD(SetRestampSteps)(BOOL restamp) PURE;
  STDMETHOD(GetDroppedCount)(LONG* count) PURE;
  STDMETHOD(GetPassedCount)(LONG* count) PURE;
  // Closes the gate and ends the stream downstream.
  STDMETHOD(EndStream)() PURE;
  STDMETHOD(RequestStep)() PURE;
  STDMETHOD(WaitForStep)(DWORD timeout) PURE;
  STDMETHOD(GetMaxStartTime)(LONGLONG* start) PURE;
  // Holds the stream while the graph is paused; clearing it releases a held stream.
  STDMETHOD(SetHoldInPause)(BOOL hold) PURE;
};

// The null renderer that probes a source's streams; its input pin is named "In". It keeps up
// to 8 accepted types (the list ends at the first empty one): none accepts every type, else a
// type matches an accepted one by major type, and by subtype and format type unless those are
// GUID_NULL there. A refuse value other than 0 refuses the byte stream and accepts all else.
ZR_INTERFACE(IzrmmNullDest, "BA889D89-2032-4381-9457-6A8CA8F2C485") : public IUnknown {
  // index 0..7 (E_INVALIDARG above); none stores an empty type.
  STDMETHOD(SetAcceptedMediaType)(LONG index, const AM_MEDIA_TYPE* type) PURE;
  // A copy in task memory (DeleteMediaType).
  STDMETHOD(GetAcceptedMediaType)(LONG index, AM_MEDIA_TYPE** type) PURE;
  // A copy in task memory of the type the input connected with (DeleteMediaType).
  STDMETHOD(GetConnectionMediaType)(AM_MEDIA_TYPE** type) PURE;
  STDMETHOD(SetRefuseByteStream)(LONG value) PURE;
  STDMETHOD(GetRefuseByteStream)(LONG* value) PURE;
};

// The DVR sink: the builder only asks whether a filter answers it.
ZR_INTERFACE(IDvrStreamSink, "E2B7DDF3-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {};

// The DVR source, in the order the builder relies on. Positions are bytes of the recording,
// which the graph's seeking converts to time.
ZR_INTERFACE(IDvrStreamSource, "E2B7DE41-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  // Takes 0: makes the source read its recording's range again.
  STDMETHOD(Reset)(LONG value) PURE;
  STDMETHOD(GetRangeEnd)(double* end) PURE;
  STDMETHOD(GetPosition)(double* bytes) PURE;
  STDMETHOD(Seek)(double value) PURE;
  STDMETHOD(GetRangeStart)(double* start) PURE;
  STDMETHOD(GetValue1)(LONGLONG* value) PURE;
  STDMETHOD(GetValue0)(LONGLONG* value) PURE;
};

// The stream writer: the output stream it writes into, with the stream's media type.
ZR_INTERFACE(IzrmmStreamWriter, "2E5F9E14-55F3-4938-B1A5-343192420980") : public IUnknown {
  // Keeps the stream (counted) and a copy of the type.
  STDMETHOD(SetStream)(IStream * stream, const AM_MEDIA_TYPE* type) PURE;
  // The kept stream with a new reference and, when asked, a copy of the type.
  STDMETHOD(GetStream)(IStream * *stream, AM_MEDIA_TYPE * type) PURE;
};

// The memory stream over a byte array that the stream writer may write into.
ZR_INTERFACE(IzrmmArrayStream, "9C49C048-C67F-4419-8332-083F96848FC3") : public IUnknown {
  // A one-dimensional array of bytes; own: the stream destroys it when it lets go.
  STDMETHOD(SetArray)(SAFEARRAY * psa, BOOL own) PURE;
  STDMETHOD(GetArray)(SAFEARRAY * *ppsa) PURE;
};
