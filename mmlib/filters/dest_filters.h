// The filters that end conversion and capture streams: the MPEG-audio, wave and stream
// converters (an elementary stream as a byte stream for a file writer, each sample stamped with
// its byte offset in the file), the null renderer, the snapshot filter, the stream writer (a
// byte stream into an application's IStream) and the sample grabber (keeps the latest frame).
#pragma once

#include <streams.h>

#include "filters/internal_filter.h"
#include "graph/internal_filter_interfaces.h"

inline constexpr CLSID CLSID_zrmmMpegAudioDestFilter = ::zr::detail::ParseGuid("50530CCF-F673-4989-AE8A-AFB9D1BFED1F");
inline constexpr CLSID CLSID_zrmmWavDestFilter = ::zr::detail::ParseGuid("38964E8B-D973-404C-9742-6DEB372C2CE0");
inline constexpr CLSID CLSID_zrmmRawDestFilter = ::zr::detail::ParseGuid("DB4632F5-CBF2-4775-B572-EC56B305D7A2");
inline constexpr CLSID CLSID_zrmmNullDestFilter = ::zr::detail::ParseGuid("0A8C983A-1ECB-48B1-A205-24DE69766B5A");
// What the null renderer reports while a graph holds the splitter that looks for it by class.
inline constexpr CLSID CLSID_zrmmNullDestForSplitter = ::zr::detail::ParseGuid("CB51EFC2-40D6-11D3-B265-00A0C9A3A56F");
inline constexpr CLSID CLSID_zrmmSnapshotFilter = ::zr::detail::ParseGuid("5DB44ADB-A5F3-4BB3-BEF9-A4D7CFF7F344");
inline constexpr CLSID CLSID_zrmmStreamWriterFilter = ::zr::detail::ParseGuid("C5EAA4CD-79E8-4AFF-A254-AF1292D8E880");
inline constexpr CLSID CLSID_zrmmSampleGrabberFilter = ::zr::detail::ParseGuid("AFA5D6C6-7A64-4B6D-830E-018A2EBBB52E");

// The stream converter's output subtype (GUID_NULL: any input, the output says none).
ZR_INTERFACE(IzrmmRawDest, "9B58E25A-0E0E-49C1-B0A2-3535091D431F") : public IUnknown {
  STDMETHOD(SetSubtype)(const GUID* subtype) PURE;
};

// Keeps the next sample that holds data once asked. Time-outs are milliseconds.
ZR_INTERFACE(IzrmmSnapshot, "B81D0AAC-A8E6-4DE9-BFB4-1C88F0D97D94") : public IUnknown {
  // GUID_NULL fields accept anything; none accepts every type.
  STDMETHOD(SetAcceptedMediaType)(const AM_MEDIA_TYPE* type) PURE;
  // A copy in task memory (DeleteMediaType).
  STDMETHOD(GetConnectedMediaType)(AM_MEDIA_TYPE * *type) PURE;
  // The caller's reference; E_FAIL when none came in time.
  STDMETHOD(GetSnapshot)(DWORD timeout, IMediaSample * *sample) PURE;
};

// The latest frame that went through the grabber. Time-outs are milliseconds (INFINITE: none).
ZR_INTERFACE(IzrmmSampleGrabber, "E1DEF70D-067B-41ED-AC3F-4A81A25E5F4F") : public IUnknown {
  // The kept frame (the caller's reference) carrying its media type; VFW_E_TIMEOUT.
  STDMETHOD(GetCurrentSample)(DWORD timeout, IMediaSample * *sample) PURE;
  // Frames starting later than this many milliseconds are no longer kept (0xFFFFFFFF: all are).
  STDMETHOD(SetGrabTime)(DWORD ms) PURE;
  STDMETHOD(GetGrabTime)(DWORD * ms) PURE;
};

// The grabber's allocator of frame copies.
ZR_INTERFACE(IzrmmMemCopyAllocator, "6CBC8056-6A9B-4755-873B-50C2D9567008") : public IUnknown {
  // Properties, media times and length (the smallest of the sizes); the bytes with copyData.
  STDMETHOD(CopySample)(IMediaSample * source, IMediaSample * destination, BOOL copyData) PURE;
  // A buffer of this allocator (grown to the source's size) filled by CopySample.
  STDMETHOD(CreateCopy)(IMediaSample * source, IMediaSample * *copy, BOOL copyData) PURE;
};

// An allocator over the downstream filter's one whose buffers are copies kept by the grabber.
ZR_INTERFACE(IzrmmMemAllocatorWrapper, "78971ECE-959A-4440-BE85-95A8AF60B647") : public IUnknown {
  STDMETHOD(GetAllocator)(IMemAllocator * *allocator) PURE;
  STDMETHOD(SetAllocator)(IMemAllocator * allocator) PURE;
  // Hands over the noted type (DeleteMediaType); S_FALSE and none when there is none.
  STDMETHOD(GetNotedMediaType)(AM_MEDIA_TYPE * *type) PURE;
  STDMETHOD(GetCopyCallback)(IzrmmMemCopyAllocator * *callback) PURE;
  STDMETHOD(SetCopyCallback)(IzrmmMemCopyAllocator * callback) PURE;
  // S_OK when allocator is the one wrapped.
  STDMETHOD(IsWrapping)(IMemAllocator * allocator) PURE;
};

// A sample the upstream filter fills (the main sample, a copy) in front of a downstream buffer.
ZR_INTERFACE(IzrmmMediaSampleWrapper, "E49988E6-5F03-4CB8-8EC3-FD5570019A2B") : public IUnknown {
  STDMETHOD(GetMainSample)(IMediaSample * *sample) PURE;
  STDMETHOD(SetSample)(IMediaSample * sample) PURE;
  // A full copy of the main sample, or none.
  STDMETHOD(CopyMainSample)(IMediaSample * *copy) PURE;
  // The downstream buffer with the main sample's bytes.
  STDMETHOD(GetDownstreamSample)(IMediaSample * *sample) PURE;
  STDMETHOD(GetCopyCallback)(IzrmmMemCopyAllocator * *callback) PURE;
  STDMETHOD(SetCopyCallback)(IzrmmMemCopyAllocator * callback) PURE;
};

CUnknown* WINAPI CreateMpegAudioDestFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateWavDestFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateRawDestFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateNullDestFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateSnapshotFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateStreamWriterFilter(LPUNKNOWN outer, HRESULT* phr);
CUnknown* WINAPI CreateSampleGrabberFilter(LPUNKNOWN outer, HRESULT* phr);
// The same grabber taking 4:2:0 planar frames (I420, IYUV, YV12) as well: the playback's still
// tap, so that decoders hand their pictures to the renderer without a conversion.
CUnknown* WINAPI CreatePlanarSampleGrabberFilter(LPUNKNOWN outer, HRESULT* phr);
