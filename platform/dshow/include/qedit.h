// The sample grabber and the media detector (DirectShow editing services).
#pragma once

#include "strmif.h"

// Declares the COM contracts for tapping samples as they pass through a graph and for inspecting a
// media file. A grabber calls back into an object the client implements, through the method chosen
// by number, while a detector answers for its current stream and can hand out a grabber. Method
// order fixes the vtable, so it must not change.
ZR_INTERFACE(ISampleGrabberCB, "0579154A-2B53-4994-B0D0-E773148EFF85") : public IUnknown {
  STDMETHOD(SampleCB)(double SampleTime, IMediaSample* pSample) PURE;
  STDMETHOD(BufferCB)(double SampleTime, BYTE* pBuffer, LONG BufferLen) PURE;
};

// GetCurrentBuffer depends on buffering having been turned on with SetBufferSamples, and its size
// is in bytes although the buffer is typed LONG.
ZR_INTERFACE(ISampleGrabber, "6B652FFF-11FE-4FCE-92AD-0266B5D7C78F") : public IUnknown {
  STDMETHOD(SetOneShot)(BOOL OneShot) PURE;
  STDMETHOD(SetMediaType)(const AM_MEDIA_TYPE* pType) PURE;
  STDMETHOD(GetConnectedMediaType)(AM_MEDIA_TYPE* pType) PURE;
  STDMETHOD(SetBufferSamples)(BOOL BufferThem) PURE;
  STDMETHOD(GetCurrentBuffer)(LONG* pBufferSize, LONG* pBuffer) PURE;
  STDMETHOD(GetCurrentSample)(IMediaSample** ppSample) PURE;
  // 0: SampleCB, 1: BufferCB.
  STDMETHOD(SetCallback)(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) PURE;
};

// Set the source, then the current stream, before asking for stream properties.
ZR_INTERFACE(IMediaDet, "65BD0710-24D2-4FF7-9324-ED2E5D3ABAFA") : public IUnknown {
  STDMETHOD(get_Filter)(IUnknown** pVal) PURE;
  STDMETHOD(put_Filter)(IUnknown* newVal) PURE;
  STDMETHOD(get_OutputStreams)(LONG* pVal) PURE;
  STDMETHOD(get_CurrentStream)(LONG* pVal) PURE;
  STDMETHOD(put_CurrentStream)(LONG newVal) PURE;
  STDMETHOD(get_StreamType)(GUID* pVal) PURE;
  STDMETHOD(get_StreamTypeB)(BSTR* pVal) PURE;
  STDMETHOD(get_StreamLength)(double* pVal) PURE;
  STDMETHOD(get_Filename)(BSTR* pVal) PURE;
  STDMETHOD(put_Filename)(BSTR newVal) PURE;
  STDMETHOD(GetBitmapBits)(double StreamTime, LONG* pBufferSize, char* pBuffer, LONG Width, LONG Height) PURE;
  STDMETHOD(WriteBitmapBits)(double StreamTime, LONG Width, LONG Height, BSTR Filename) PURE;
  STDMETHOD(get_StreamMediaType)(AM_MEDIA_TYPE* pVal) PURE;
  STDMETHOD(GetSampleGrabber)(ISampleGrabber** ppVal) PURE;
  STDMETHOD(get_FrameRate)(double* pVal) PURE;
  STDMETHOD(EnterBitmapGrabMode)(double SeekTime) PURE;
};
