/*
 * Publishes four COM objects through which script code feeds samples into an internal filter or
 * takes them from one. The type descriptions name the dispatch members; the class methods pass
 * their filter and a stream number to shared helpers, with 0 for the single-stream classes. A
 * helper checks the filter and any out pointer, converts between wrapper objects and DirectShow
 * structures, and releases what the conversion leaves over. Apart from DeliverEndOfStream, the
 * dispatch methods return through ZRMM_REPORT. The filter is made in FinalConstruct, before a
 * caller can use the object.
 */
#include "media/sample_objects.h"

#include "server/utility.h"

namespace {

namespace ti = zr::typeinfo;

// The numbers are dispatch identifiers, by which late-bound callers reach a method, so they must
// agree with the numbers beside the interface in the header. They do not follow the declaration
// order: SetMediaType is declared first but has 2.
ZRMM_TYPE(kIzrmmSampleSource) {
  return ti::Dual<IzrmmSampleSource>(u"IzrmmSampleSource")
      .Doc(u"Sample source")
      .Method<&IzrmmSampleSource::SetMediaType>(2, u"SetMediaType", {u"pType"})
      .Method<&IzrmmSampleSource::GetMediaType>(1, u"GetMediaType")
      .Method<&IzrmmSampleSource::GetSampleBuffer>(3, u"GetSampleBuffer", {u"TimeOut"})
      .Method<&IzrmmSampleSource::DeliverSample>(4, u"DeliverSample", {u"TimeOut", u"pSample"})
      .Method<&IzrmmSampleSource::DeliverEndOfStream>(5, u"DeliverEndOfStream", {u"TimeOut"});
}

// The getter and the setter of StreamCount share identifier 1, as automation properties do; the
// invoke flags tell a read from a write. Identifiers are not interchangeable with the
// single-stream interface: GetMediaType is 3 here and 1 there.
ZRMM_TYPE(kIzrmmMultiStreamSource) {
  return ti::Dual<IzrmmMultiStreamSource>(u"IzrmmMultiStreamSource")
      .Doc(u"Multi-stream sample source")
      .PropGet<&IzrmmMultiStreamSource::get_StreamCount>(1, u"StreamCount")
      .PropPut<&IzrmmMultiStreamSource::put_StreamCount>(1, u"StreamCount", {u"pVal"})
      .Method<&IzrmmMultiStreamSource::SetMediaType>(2, u"SetMediaType", {u"Stream", u"pType"})
      .Method<&IzrmmMultiStreamSource::GetMediaType>(3, u"GetMediaType", {u"Stream"})
      .Method<&IzrmmMultiStreamSource::GetSampleBuffer>(4, u"GetSampleBuffer", {u"Stream", u"TimeOut"})
      .Method<&IzrmmMultiStreamSource::DeliverSample>(5, u"DeliverSample", {u"Stream", u"TimeOut", u"pSample"})
      .Method<&IzrmmMultiStreamSource::DeliverEndOfStream>(6, u"DeliverEndOfStream", {u"Stream", u"TimeOut"});
}

// Only input arguments are named. The trailing out pointer, such as ppSample of GetSample, has no
// entry in the name list.
ZRMM_TYPE(kIzrmmSampleTarget) {
  return ti::Dual<IzrmmSampleTarget>(u"IzrmmSampleTarget")
      .Doc(u"Sample target")
      .Method<&IzrmmSampleTarget::SetAcceptedMediaType>(1, u"SetAcceptedMediaType", {u"pType"})
      .Method<&IzrmmSampleTarget::GetAcceptedMediaType>(2, u"GetAcceptedMediaType")
      .Method<&IzrmmSampleTarget::GetConnectedMediaType>(3, u"GetConnectedMediaType")
      .Method<&IzrmmSampleTarget::GetSample>(4, u"GetSample", {u"lTimeout"});
}

// WaitForSample has no Stream argument, because the stream is what it gives back, through pStream.
ZRMM_TYPE(kIzrmmMultiStreamTarget) {
  return ti::Dual<IzrmmMultiStreamTarget>(u"IzrmmMultiStreamTarget")
      .Doc(u"Multi-stream sample target")
      .PropGet<&IzrmmMultiStreamTarget::get_StreamCount>(1, u"StreamCount")
      .PropPut<&IzrmmMultiStreamTarget::put_StreamCount>(1, u"StreamCount", {u"pVal"})
      .Method<&IzrmmMultiStreamTarget::SetAcceptedMediaType>(2, u"SetAcceptedMediaType", {u"Stream", u"pType"})
      .Method<&IzrmmMultiStreamTarget::GetAcceptedMediaType>(3, u"GetAcceptedMediaType", {u"Stream"})
      .Method<&IzrmmMultiStreamTarget::GetConnectedMediaType>(4, u"GetConnectedMediaType", {u"Stream"})
      .Method<&IzrmmMultiStreamTarget::GetSample>(5, u"GetSample", {u"Stream", u"lTimeout"})
      .Method<&IzrmmMultiStreamTarget::WaitForSample>(6, u"WaitForSample", {u"lTimeout"});
}

// Ties the creatable class to its interface. The default flag marks the interface that a client
// gets when it names only the class.
ZRMM_TYPE(kSampleSourceClass) {
  return ti::CoClass(u"zrmmSampleSource", CLSID_zrmmSampleSource)
      .Implements(IID_IzrmmSampleSource, IMPLTYPEFLAG_FDEFAULT);
}
ZRMM_TYPE(kSampleTargetClass) {
  return ti::CoClass(u"zrmmSampleTarget", CLSID_zrmmSampleTarget)
      .Implements(IID_IzrmmSampleTarget, IMPLTYPEFLAG_FDEFAULT);
}
ZRMM_TYPE(kMultiStreamSourceClass) {
  return ti::CoClass(u"zrmmMultiStreamSource", CLSID_zrmmMultiStreamSource)
      .Implements(IID_IzrmmMultiStreamSource, IMPLTYPEFLAG_FDEFAULT);
}
ZRMM_TYPE(kMultiStreamTargetClass) {
  return ti::CoClass(u"zrmmMultiStreamTarget", CLSID_zrmmMultiStreamTarget)
      .Implements(IID_IzrmmMultiStreamTarget, IMPLTYPEFLAG_FDEFAULT);
}

// A negative LONG becomes INFINITE. The largest positive one, 0x7FFFFFFF, stays below INFINITE
// (0xFFFFFFFF), so a finite time-out cannot turn into an endless wait; 0 is passed on as 0.
DWORD Wait(LONG timeout) { return timeout < 0 ? INFINITE : DWORD(timeout); }

// The DirectShow type of a media type object (none for none); the copy is the caller's.
HRESULT TypeOf(IzrmmMediaTypeDisp* object, AM_MEDIA_TYPE** ppmt) { return UnwrapMediaType(object, ppmt); }

// A new media type object over the filter's copy, which is freed.
HRESULT WrapType(AM_MEDIA_TYPE* pmt, IzrmmMediaTypeDisp** ppType) {
  // Holds the creation reference and drops it on every way out. The caller's reference comes from
  // the QueryInterface at the end.
  CComPtr<IUnknown> object;
  HRESULT hr = CreateMediaTypeObject(pmt, &object);
  // Freed before the result is looked at, so that a failed creation does not leak the structure.
  DeleteMediaType(pmt);
  if (FAILED(hr)) return hr;
  // Covers a creation that reports success without giving an object, which the call below would
  // dereference.
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(IID_IzrmmMediaTypeDisp, reinterpret_cast<void**>(ppType));
}

// A new media sample object over the sample; the filter's reference is given up.
HRESULT WrapSample(IMediaSample* sample, IzrmmMediaSampleDisp** ppSample) {
  CComPtr<IUnknown> object;
  HRESULT hr = CreateMediaSampleObject(sample, &object);
  // Given up on success and failure alike: a reference left behind on the failure path would keep
  // the sample from returning to its allocator. The sample is not touched after this.
  sample->Release();
  if (FAILED(hr)) return hr;
  if (!object) return E_OUTOFMEMORY;
  // Adds the reference that the caller has to release, just before the local pointer drops its
  // own.
  return object->QueryInterface(IID_IzrmmMediaSampleDisp, reinterpret_cast<void**>(ppSample));
}

// ---- the shared forwarding, by stream ----

HRESULT SourceSetType(IzrmmSampleSourceFilter* f, LONG stream, IzrmmMediaTypeDisp* pType) {
  // Tested before the conversion, so there is no structure to free on this way out.
  if (!f) return E_NOINTERFACE;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr = TypeOf(pType, &pmt);
  if (FAILED(hr)) return hr;
  // The structure is lent to the filter for this call only and freed right after it, whatever the
  // answer, so the filter must not keep the pointer.
  hr = f->SetMediaType(stream, pmt);
  // pmt is still null when the caller gave no type object. The filter has then been called with
  // null, and there is nothing to free.
  if (pmt) DeleteMediaType(pmt);
  return hr;
}

// Clears the out pointer before it looks at the filter, so a script sees no object when the filter
// is missing or refuses the call.
HRESULT SourceGetType(IzrmmSampleSourceFilter* f, LONG stream, IzrmmMediaTypeDisp** ppType) {
  if (!ppType) return E_POINTER;
  *ppType = nullptr;
  if (!f) return E_NOINTERFACE;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr = f->GetMediaType(stream, &pmt);
  // On success the structure belongs to this code, and WrapType both wraps and frees it.
  return FAILED(hr) ? hr : WrapType(pmt, ppType);
}

// Fetches a sample from the source filter for the caller to fill and later give to SourceDeliver.
// The filter's reference passes to WrapSample, so from then on the wrapper object stands for the
// sample.
HRESULT SourceGetBuffer(IzrmmSampleSourceFilter* f, LONG stream, LONG timeout, IzrmmMediaSampleDisp** ppSample) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  if (!f) return E_NOINTERFACE;
  IMediaSample* sample = nullptr;
  HRESULT hr = f->GetSampleBuffer(stream, Wait(timeout), &sample);
  return FAILED(hr) ? hr : WrapSample(sample, ppSample);
}

// Unwraps the sample object and passes the sample inside it to the filter. The local pointer
// releases its reference on return, so a filter that uses the sample for longer needs a reference
// of its own. The wrapper object remains the caller's.
HRESULT SourceDeliver(IzrmmSampleSourceFilter* f, LONG stream, LONG timeout, IzrmmMediaSampleDisp* pSample) {
  if (!f) return E_NOINTERFACE;
  CComPtr<IMediaSample> sample;
  HRESULT hr = UnwrapMediaSample(pSample, &sample);
  if (FAILED(hr)) return hr;
  return f->DeliverSample(stream, Wait(timeout), sample);
}

// Follows the same path as SourceSetType: convert, lend to the filter, free. It sets the accepted
// type; the connected type has no setter in these interfaces.
HRESULT TargetSetType(IzrmmSampleTargetFilter* f, LONG stream, IzrmmMediaTypeDisp* pType) {
  if (!f) return E_NOINTERFACE;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr = TypeOf(pType, &pmt);
  if (FAILED(hr)) return hr;
  hr = f->SetAcceptedMediaType(stream, pmt);
  if (pmt) DeleteMediaType(pmt);
  return hr;
}

// Serves two getters that differ only in the filter call: connected true asks for the connected
// type, false for the accepted one. Both calls give a structure that WrapType frees.
HRESULT TargetGetType(IzrmmSampleTargetFilter* f, LONG stream, bool connected, IzrmmMediaTypeDisp** ppType) {
  if (!ppType) return E_POINTER;
  *ppType = nullptr;
  if (!f) return E_NOINTERFACE;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr = connected ? f->GetConnectedMediaType(stream, &pmt) : f->GetAcceptedMediaType(stream, &pmt);
  return FAILED(hr) ? hr : WrapType(pmt, ppType);
}

// The mirror of SourceGetBuffer on the receiving side: the sample comes from the target filter,
// and the time-out is converted in the same way.
HRESULT TargetGetSample(IzrmmSampleTargetFilter* f, LONG stream, LONG timeout, IzrmmMediaSampleDisp** ppSample) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  if (!f) return E_NOINTERFACE;
  IMediaSample* sample = nullptr;
  HRESULT hr = f->GetSample(stream, Wait(timeout), &sample);
  return FAILED(hr) ? hr : WrapSample(sample, ppSample);
}

// The iid must be that of Filter: the pointer is written through a void** cast, so the compiler
// cannot notice a mismatch.
template <class Filter>
HRESULT MakeFilter(LPFNNewCOMObject create, REFIID iid, Filter** filter) {
  // Construction never fails: without a filter the object answers E_NOINTERFACE.
  CreateInternalFilter(create, iid, reinterpret_cast<void**>(filter));
  return S_OK;
}

// T is the object class and Itf the interface handed out. CreateInstance also runs FinalConstruct,
// so the object already has its filter, if one could be made, when it is returned.
template <class T, class Itf>
HRESULT NewObject(Itf** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  CComObject<T>* object = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // CreateInstance leaves the reference count at 0. This reference is the caller's, and the
  // caller's Release destroys the object if nobody else holds it.
  object->AddRef();
  *ppObject = object;
  return S_OK;
}

}  // namespace

// Enters the class in ATL's object map, where the module's class factory lookup and registration
// find it by CLSID. A class without an entry can still be made with its Create method, but not
// with CoCreateInstance.
OBJECT_ENTRY_AUTO(CLSID_zrmmSampleSource, CzrmmSampleSource);
OBJECT_ENTRY_AUTO(CLSID_zrmmSampleTarget, CzrmmSampleTarget);
OBJECT_ENTRY_AUTO(CLSID_zrmmMultiStreamSource, CzrmmMultiStreamSource);
OBJECT_ENTRY_AUTO(CLSID_zrmmMultiStreamTarget, CzrmmMultiStreamTarget);

// Failures also set the error information (class and dual interface of the object).
#define ZRMM_REPORT(Class, expr)                                                   \
  do {                                                                             \
    HRESULT hr_ = (expr);                                                          \
    return FAILED(hr_) ? zrmmReportError(CLSID_##Class, IID_I##Class, hr_) : hr_; \
  } while (0)

// ---- zrmmMultiStreamSource ----

HRESULT CzrmmMultiStreamSource::FinalConstruct() {
  // The creation function, the interface identifier and the type of filter_ must name the same
  // kind of filter; the target classes use the other set.
  return MakeFilter(CreateSampleSourceFilter, IID_IzrmmSampleSourceFilter, &filter_);
}
HRESULT CzrmmMultiStreamSource::Create(IzrmmMultiStreamSource** pp) { return NewObject<CzrmmMultiStreamSource>(pp); }

STDMETHODIMP CzrmmMultiStreamSource::get_StreamCount(LONG* pCount) {
  // The out pointer is tested before the filter, so E_POINTER wins when both are missing.
  // ZRMM_REPORT itself returns from the method, which is why no return statement follows.
  ZRMM_REPORT(zrmmMultiStreamSource, !pCount ? E_POINTER : filter_ ? filter_->GetStreamCount(pCount) : E_NOINTERFACE);
}
STDMETHODIMP CzrmmMultiStreamSource::put_StreamCount(LONG count) {
  // The count is passed on as given; which values are acceptable is for the filter to decide.
  ZRMM_REPORT(zrmmMultiStreamSource, filter_ ? filter_->SetStreamCount(count) : E_NOINTERFACE);
}
STDMETHODIMP CzrmmMultiStreamSource::SetMediaType(LONG Stream, IzrmmMediaTypeDisp* pType) {
  ZRMM_REPORT(zrmmMultiStreamSource, SourceSetType(filter_, Stream, pType));
}
STDMETHODIMP CzrmmMultiStreamSource::GetMediaType(LONG Stream, IzrmmMediaTypeDisp** ppType) {
  ZRMM_REPORT(zrmmMultiStreamSource, SourceGetType(filter_, Stream, ppType));
}
STDMETHODIMP CzrmmMultiStreamSource::GetSampleBuffer(LONG Stream, LONG TimeOut, IzrmmMediaSampleDisp** ppSample) {
  ZRMM_REPORT(zrmmMultiStreamSource, SourceGetBuffer(filter_, Stream, TimeOut, ppSample));
}
STDMETHODIMP CzrmmMultiStreamSource::DeliverSample(LONG Stream, LONG TimeOut, IzrmmMediaSampleDisp* pSample) {
  ZRMM_REPORT(zrmmMultiStreamSource, SourceDeliver(filter_, Stream, TimeOut, pSample));
}
STDMETHODIMP CzrmmMultiStreamSource::DeliverEndOfStream(LONG Stream, LONG TimeOut) {
  // Returned directly, not through ZRMM_REPORT, so this method sets no error information itself
  // and a caller has the code to go by.
  return filter_ ? filter_->DeliverEndOfStream(Stream, Wait(TimeOut)) : E_NOINTERFACE;
}

// ---- zrmmSampleSource ----

HRESULT CzrmmSampleSource::FinalConstruct() {
  return MakeFilter(CreateSampleSourceFilter, IID_IzrmmSampleSourceFilter, &filter_);
}
HRESULT CzrmmSampleSource::Create(IzrmmSampleSource** pp) { return NewObject<CzrmmSampleSource>(pp); }

STDMETHODIMP CzrmmSampleSource::SetMediaType(IzrmmMediaTypeDisp* pType) {
  // The constant 0 picks the one stream this object works on. The filter is of the same kind as in
  // the multi-stream object, so both classes share the helpers.
  ZRMM_REPORT(zrmmSampleSource, SourceSetType(filter_, 0, pType));
}
STDMETHODIMP CzrmmSampleSource::GetMediaType(IzrmmMediaTypeDisp** ppType) {
  ZRMM_REPORT(zrmmSampleSource, SourceGetType(filter_, 0, ppType));
}
STDMETHODIMP CzrmmSampleSource::GetSampleBuffer(LONG TimeOut, IzrmmMediaSampleDisp** ppSample) {
  ZRMM_REPORT(zrmmSampleSource, SourceGetBuffer(filter_, 0, TimeOut, ppSample));
}
STDMETHODIMP CzrmmSampleSource::DeliverSample(LONG TimeOut, IzrmmMediaSampleDisp* pSample) {
  ZRMM_REPORT(zrmmSampleSource, SourceDeliver(filter_, 0, TimeOut, pSample));
}
STDMETHODIMP CzrmmSampleSource::DeliverEndOfStream(LONG TimeOut) {
  return filter_ ? filter_->DeliverEndOfStream(0, Wait(TimeOut)) : E_NOINTERFACE;
}

// ---- zrmmMultiStreamTarget ----

HRESULT CzrmmMultiStreamTarget::FinalConstruct() {
  // The object stays usable as a COM object without a filter, since MakeFilter answers S_OK either
  // way; the methods then give E_NOINTERFACE.
  return MakeFilter(CreateSampleTargetFilter, IID_IzrmmSampleTargetFilter, &filter_);
}
HRESULT CzrmmMultiStreamTarget::Create(IzrmmMultiStreamTarget** pp) { return NewObject<CzrmmMultiStreamTarget>(pp); }

STDMETHODIMP CzrmmMultiStreamTarget::get_StreamCount(LONG* pCount) {
  ZRMM_REPORT(zrmmMultiStreamTarget, !pCount ? E_POINTER : filter_ ? filter_->GetStreamCount(pCount) : E_NOINTERFACE);
}
STDMETHODIMP CzrmmMultiStreamTarget::put_StreamCount(LONG count) {
  ZRMM_REPORT(zrmmMultiStreamTarget, filter_ ? filter_->SetStreamCount(count) : E_NOINTERFACE);
}
STDMETHODIMP CzrmmMultiStreamTarget::SetAcceptedMediaType(LONG Stream, IzrmmMediaTypeDisp* pType) {
  ZRMM_REPORT(zrmmMultiStreamTarget, TargetSetType(filter_, Stream, pType));
}
STDMETHODIMP CzrmmMultiStreamTarget::GetAcceptedMediaType(LONG Stream, IzrmmMediaTypeDisp** ppType) {
  // The false asks for the type set through SetAcceptedMediaType, not for the one of the current
  // connection.
  ZRMM_REPORT(zrmmMultiStreamTarget, TargetGetType(filter_, Stream, false, ppType));
}
STDMETHODIMP CzrmmMultiStreamTarget::GetConnectedMediaType(LONG Stream, IzrmmMediaTypeDisp** ppType) {
  ZRMM_REPORT(zrmmMultiStreamTarget, TargetGetType(filter_, Stream, true, ppType));
}
STDMETHODIMP CzrmmMultiStreamTarget::GetSample(LONG Stream, LONG lTimeout, IzrmmMediaSampleDisp** ppSample) {
  ZRMM_REPORT(zrmmMultiStreamTarget, TargetGetSample(filter_, Stream, lTimeout, ppSample));
}
STDMETHODIMP CzrmmMultiStreamTarget::WaitForSample(LONG lTimeout, LONG* pStream) {
  // The pointer is tested first, as in get_StreamCount, but it is not cleared: after a failure its
  // content is whatever the filter left there.
  ZRMM_REPORT(zrmmMultiStreamTarget, !pStream ? E_POINTER : filter_ ? filter_->WaitForSample(Wait(lTimeout), pStream)
                                                                       : E_NOINTERFACE);
}

// ---- zrmmSampleTarget ----

HRESULT CzrmmSampleTarget::FinalConstruct() {
  return MakeFilter(CreateSampleTargetFilter, IID_IzrmmSampleTargetFilter, &filter_);
}
HRESULT CzrmmSampleTarget::Create(IzrmmSampleTarget** pp) { return NewObject<CzrmmSampleTarget>(pp); }

STDMETHODIMP CzrmmSampleTarget::SetAcceptedMediaType(IzrmmMediaTypeDisp* pType) {
  ZRMM_REPORT(zrmmSampleTarget, TargetSetType(filter_, 0, pType));
}
STDMETHODIMP CzrmmSampleTarget::GetAcceptedMediaType(IzrmmMediaTypeDisp** ppType) {
  ZRMM_REPORT(zrmmSampleTarget, TargetGetType(filter_, 0, false, ppType));
}
STDMETHODIMP CzrmmSampleTarget::GetConnectedMediaType(IzrmmMediaTypeDisp** ppType) {
  // The true selects the connected type; the method above differs from this one in that flag
  // alone.
  ZRMM_REPORT(zrmmSampleTarget, TargetGetType(filter_, 0, true, ppType));
}
STDMETHODIMP CzrmmSampleTarget::GetSample(LONG lTimeout, IzrmmMediaSampleDisp** ppSample) {
  // A failed call both leaves null in ppSample, if that pointer was given, and sets the error
  // information.
  ZRMM_REPORT(zrmmSampleTarget, TargetGetSample(filter_, 0, lTimeout, ppSample));
}
