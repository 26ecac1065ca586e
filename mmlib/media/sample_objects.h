// The sample source and target objects: scripting faces of the library's sample source and
// sample target filters. Each object owns its filter (GetWrappedObject gives it, for a graph)
// and forwards every call to it, turning media type and media sample objects into DirectShow
// structures and back. The single-stream objects work on stream 0.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "filters/sample_filters.h"
#include "media/media_sample.h"
#include "media/media_type.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"

// Clients create the objects by these identifiers, which are compiled into them and written to the
// registry, so a change breaks both. DEFINE_GUID only declares the name unless initguid.h came
// first, so some translation unit has to define them that way.
DEFINE_GUID(CLSID_zrmmSampleSource, 0x00171029, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmSampleTarget, 0x0017102A, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmMultiStreamSource, 0x00171064, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmMultiStreamTarget, 0x00171066, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// Time-outs are milliseconds; a negative one waits without limit.
ZR_INTERFACE(IzrmmSampleSource, "0017100D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(SetMediaType)(IzrmmMediaTypeDisp * pType) PURE;                                  // 2
  STDMETHOD(GetMediaType)(IzrmmMediaTypeDisp * *ppType) PURE;                                // 1
  STDMETHOD(GetSampleBuffer)(LONG TimeOut, IzrmmMediaSampleDisp * *ppSample) PURE;           // 3
  STDMETHOD(DeliverSample)(LONG TimeOut, IzrmmMediaSampleDisp * pSample) PURE;               // 4
  STDMETHOD(DeliverEndOfStream)(LONG TimeOut) PURE;                                          // 5
};

// The order of the methods is the order in the vtable, on which early-bound clients depend, while
// the numbers at the right are for late-bound calls. Moving or inserting a method changes the
// binary interface even when the numbers stay.
ZR_INTERFACE(IzrmmMultiStreamSource, "00171063-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_StreamCount)(LONG * pCount) PURE;                                            // 1
  STDMETHOD(put_StreamCount)(LONG count) PURE;
  STDMETHOD(SetMediaType)(LONG Stream, IzrmmMediaTypeDisp * pType) PURE;                     // 2
  STDMETHOD(GetMediaType)(LONG Stream, IzrmmMediaTypeDisp * *ppType) PURE;                   // 3
  STDMETHOD(GetSampleBuffer)(LONG Stream, LONG TimeOut, IzrmmMediaSampleDisp * *ppSample) PURE;  // 4
  STDMETHOD(DeliverSample)(LONG Stream, LONG TimeOut, IzrmmMediaSampleDisp * pSample) PURE;      // 5
  STDMETHOD(DeliverEndOfStream)(LONG Stream, LONG TimeOut) PURE;                                 // 6
};

// The accepted type can be set and read; the connected type can only be read. Both getters and
// GetSample hand out new wrapper objects that the caller releases.
ZR_INTERFACE(IzrmmSampleTarget, "0017100E-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(SetAcceptedMediaType)(IzrmmMediaTypeDisp * pType) PURE;             // 1
  STDMETHOD(GetAcceptedMediaType)(IzrmmMediaTypeDisp * *ppType) PURE;           // 2
  STDMETHOD(GetConnectedMediaType)(IzrmmMediaTypeDisp * *ppType) PURE;          // 3
  STDMETHOD(GetSample)(LONG lTimeout, IzrmmMediaSampleDisp * *ppSample) PURE;   // 4
};

// Adds a stream number to the calls of the single-stream target, plus StreamCount and
// WaitForSample. A reader of several streams can call WaitForSample to obtain a stream number and
// pass that to GetSample.
ZR_INTERFACE(IzrmmMultiStreamTarget, "00171065-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_StreamCount)(LONG * pCount) PURE;                                           // 1
  STDMETHOD(put_StreamCount)(LONG count) PURE;
  STDMETHOD(SetAcceptedMediaType)(LONG Stream, IzrmmMediaTypeDisp * pType) PURE;            // 2
  STDMETHOD(GetAcceptedMediaType)(LONG Stream, IzrmmMediaTypeDisp * *ppType) PURE;          // 3
  STDMETHOD(GetConnectedMediaType)(LONG Stream, IzrmmMediaTypeDisp * *ppType) PURE;         // 4
  STDMETHOD(GetSample)(LONG Stream, LONG lTimeout, IzrmmMediaSampleDisp * *ppSample) PURE;  // 5
  STDMETHOD(WaitForSample)(LONG lTimeout, LONG * pStream) PURE;                             // 6
};

// What the four objects share: the filter interface they forward to, held from construction.
template <class Filter>
class CSampleObjectBase : public IzrmmObjectWrapper {
 public:
  // Gives the filter itself, not this object. The caller gets an IUnknown with a reference of its
  // own and queries it for the interface it needs.
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override {
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    // The filter is missing when it could not be made during construction, which does not fail the
    // construction itself.
    if (!filter_) return E_NOINTERFACE;
    return filter_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  }
  // Refused, so the filter stays the same for the whole life of the object. The forwarding methods
  // rely on that when they read filter_ without a lock.
  STDMETHODIMP SetWrappedObject(IUnknown*) override { return E_NOTIMPL; }

 protected:
  // Set once, in FinalConstruct, and null if no filter could be made, so it is tested before each
  // use. The object's reference goes with the object; a graph that holds its own reference keeps
  // the filter alive beyond that.
  CComPtr<Filter> filter_;
};

// Itf has to stay the first entry, because ATL answers a query for IUnknown from the first one. An
// interface that is not listed cannot be reached by QueryInterface, even if the class derives from
// it. ISupportErrorInfo is there so that automation clients accept the error information set on
// failure.
#define ZRMM_SAMPLE_OBJECT_MAP(Class, Itf)  \
  BEGIN_COM_MAP(Class)                      \
  COM_INTERFACE_ENTRY(Itf)                  \
  COM_INTERFACE_ENTRY(IDispatch)            \
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)   \
  COM_INTERFACE_ENTRY(ISupportErrorInfo)    \
  END_COM_MAP()

// Joins the dispatch interface, the filter holder and the error support in one creatable object.
// The multi-threaded model makes the reference count interlocked but does not serialise the
// methods: concurrent calls reach the filter concurrently.
class ATL_NO_VTABLE CzrmmMultiStreamSource
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CzrmmMultiStreamSource, &CLSID_zrmmMultiStreamSource>,
      public IDispatchImpl<IzrmmMultiStreamSource, &IID_IzrmmMultiStreamSource, &LIBID_ZRMMLib>,
      public CSampleObjectBase<IzrmmSampleSourceFilter>,
      public ISupportErrorInfoImpl<&IID_IzrmmMultiStreamSource> {
 public:
  // The name given here must be the suffix of the CLSID and the class name used in the type
  // description.
  DECLARE_ZRMM_REGISTRY(zrmmMultiStreamSource)
  ZRMM_SAMPLE_OBJECT_MAP(CzrmmMultiStreamSource, IzrmmMultiStreamSource)
  HRESULT FinalConstruct();
  // A new object with one reference.
  static HRESULT Create(IzrmmMultiStreamSource** ppObject);

  STDMETHODIMP get_StreamCount(LONG* pCount) override;
  STDMETHODIMP put_StreamCount(LONG count) override;
  // The type object is only read; the caller keeps its reference.
  STDMETHODIMP SetMediaType(LONG Stream, IzrmmMediaTypeDisp* pType) override;
  STDMETHODIMP GetMediaType(LONG Stream, IzrmmMediaTypeDisp** ppType) override;
  // On success the caller owns the wrapper object in ppSample. It normally fills the sample and
  // passes the same object to DeliverSample.
  STDMETHODIMP GetSampleBuffer(LONG Stream, LONG TimeOut, IzrmmMediaSampleDisp** ppSample) override;
  // Delivering does not release pSample, so the caller still has to drop its reference.
  STDMETHODIMP DeliverSample(LONG Stream, LONG TimeOut, IzrmmMediaSampleDisp* pSample) override;
  STDMETHODIMP DeliverEndOfStream(LONG Stream, LONG TimeOut) override;
};

// Has the same filter kind as the multi-stream source but exposes neither a stream number nor a
// count: each forwarded call goes to stream 0.
class ATL_NO_VTABLE CzrmmSampleSource : public CComObjectRootEx<CComMultiThreadModel>,
                                        public CComCoClass<CzrmmSampleSource, &CLSID_zrmmSampleSource>,
                                        public IDispatchImpl<IzrmmSampleSource, &IID_IzrmmSampleSource, &LIBID_ZRMMLib>,
                                        public CSampleObjectBase<IzrmmSampleSourceFilter>,
                                        public ISupportErrorInfoImpl<&IID_IzrmmSampleSource> {
 public:
  DECLARE_ZRMM_REGISTRY(zrmmSampleSource)
  ZRMM_SAMPLE_OBJECT_MAP(CzrmmSampleSource, IzrmmSampleSource)
  HRESULT FinalConstruct();
  // Gives a new object with one reference. A null ppObject yields E_POINTER, and a failed creation
  // leaves null in the result.
  static HRESULT Create(IzrmmSampleSource** ppObject);

  STDMETHODIMP SetMediaType(IzrmmMediaTypeDisp* pType) override;
  STDMETHODIMP GetMediaType(IzrmmMediaTypeDisp** ppType) override;
  STDMETHODIMP GetSampleBuffer(LONG TimeOut, IzrmmMediaSampleDisp** ppSample) override;
  STDMETHODIMP DeliverSample(LONG TimeOut, IzrmmMediaSampleDisp* pSample) override;
  STDMETHODIMP DeliverEndOfStream(LONG TimeOut) override;
};

// Holds a target filter, from which samples are taken, instead of a source filter. Otherwise it is
// put together like the multi-stream source, and its methods forward in the same way.
class ATL_NO_VTABLE CzrmmMultiStreamTarget
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CzrmmMultiStreamTarget, &CLSID_zrmmMultiStreamTarget>,
      public IDispatchImpl<IzrmmMultiStreamTarget, &IID_IzrmmMultiStreamTarget, &LIBID_ZRMMLib>,
      public CSampleObjectBase<IzrmmSampleTargetFilter>,
      public ISupportErrorInfoImpl<&IID_IzrmmMultiStreamTarget> {
 public:
  DECLARE_ZRMM_REGISTRY(zrmmMultiStreamTarget)
  ZRMM_SAMPLE_OBJECT_MAP(CzrmmMultiStreamTarget, IzrmmMultiStreamTarget)
  HRESULT FinalConstruct();
  // Makes the object directly, without going through the registry or a class factory.
  static HRESULT Create(IzrmmMultiStreamTarget** ppObject);

  STDMETHODIMP get_StreamCount(LONG* pCount) override;
  STDMETHODIMP put_StreamCount(LONG count) override;
  STDMETHODIMP SetAcceptedMediaType(LONG Stream, IzrmmMediaTypeDisp* pType) override;
  STDMETHODIMP GetAcceptedMediaType(LONG Stream, IzrmmMediaTypeDisp** ppType) override;
  STDMETHODIMP GetConnectedMediaType(LONG Stream, IzrmmMediaTypeDisp** ppType) override;
  STDMETHODIMP GetSample(LONG Stream, LONG lTimeout, IzrmmMediaSampleDisp** ppSample) override;
  // The wait is not tied to one stream. The time-out follows the common rule: negative means
  // without limit.
  STDMETHODIMP WaitForSample(LONG lTimeout, LONG* pStream) override;
};

// The stream 0 form of the target. It has no WaitForSample, as there is no choice of stream;
// GetSample takes the time-out itself.
class ATL_NO_VTABLE CzrmmSampleTarget : public CComObjectRootEx<CComMultiThreadModel>,
                                        public CComCoClass<CzrmmSampleTarget, &CLSID_zrmmSampleTarget>,
                                        public IDispatchImpl<IzrmmSampleTarget, &IID_IzrmmSampleTarget, &LIBID_ZRMMLib>,
                                        public CSampleObjectBase<IzrmmSampleTargetFilter>,
                                        public ISupportErrorInfoImpl<&IID_IzrmmSampleTarget> {
 public:
  DECLARE_ZRMM_REGISTRY(zrmmSampleTarget)
  ZRMM_SAMPLE_OBJECT_MAP(CzrmmSampleTarget, IzrmmSampleTarget)
  HRESULT FinalConstruct();
  static HRESULT Create(IzrmmSampleTarget** ppObject);

  STDMETHODIMP SetAcceptedMediaType(IzrmmMediaTypeDisp* pType) override;
  STDMETHODIMP GetAcceptedMediaType(IzrmmMediaTypeDisp** ppType) override;
  STDMETHODIMP GetConnectedMediaType(IzrmmMediaTypeDisp** ppType) override;
  // Each successful call gives a new wrapper object. Releasing it promptly matters, since the
  // sample behind it normally comes from an allocator with a fixed number of buffers.
  STDMETHODIMP GetSample(LONG lTimeout, IzrmmMediaSampleDisp** ppSample) override;
};
