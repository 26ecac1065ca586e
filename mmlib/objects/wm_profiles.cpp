// The profile, stream-configuration and mutual-exclusion wrappers of the Windows Media runtime.
#include <cmath>
#include <vector>

#include "objects/wm_profiles.h"

namespace {

// Keeps the given object's interface R in *held (null for null); a refusal keeps the old one.
template <class R>
HRESULT Rewrap(IUnknown* object, R** held) {
  // The new interface is fetched into a local first, so a failed query returns before *held has
  // been touched.
  R* next = nullptr;
  if (object) {
    HRESULT hr = object->QueryInterface(__uuidof(R), reinterpret_cast<void**>(&next));
    if (FAILED(hr)) return hr;
  }
  // The old reference goes only after the new one is held. Setting the object that is already
  // wrapped therefore cannot destroy it in between.
  if (*held) (*held)->Release();
  *held = next;
  return S_OK;
}

// Gives the caller a reference of its own to the held object. The query asks for IUnknown, the
// interface COM uses for identity, so two wrappers of one runtime object can be compared by the
// pointers they return.
template <class R>
HRESULT HandOut(R* held, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  // An empty wrapper reports E_NOINTERFACE, with *ppObject already null.
  if (!held) return E_NOINTERFACE;
  return held->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

}  // namespace

// ---- profile ----

void CzrmmWMProfile::FinalRelease() {
  // Drops the one reference that Rewrap took through QueryInterface.
  if (m_profile) m_profile->Release();
  m_profile = nullptr;
}

// S_OK tells automation clients that the error information set by Error belongs to this interface;
// other interface ids get S_FALSE.
STDMETHODIMP CzrmmWMProfile::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmWMProfile) ? S_OK : S_FALSE;
}
STDMETHODIMP CzrmmWMProfile::GetWrappedObject(IUnknown** ppObject) { return HandOut(m_profile, ppObject); }
STDMETHODIMP CzrmmWMProfile::SetWrappedObject(IUnknown* pObject) { return Rewrap(pObject, &m_profile); }

// Shared opening of the methods with an out parameter: the missing runtime interface is reported
// before a null pointer, then the output is cleared so that a later failure leaves zero or null
// behind. It expands to several statements with returns and a closing semicolon, so it must stand
// as a full statement of its own in a method returning HRESULT, not under a bare if.
#define ZRMM_PROFILE_CHECK(out)                 \
  if (!m_profile) return Error(E_NOINTERFACE);  \
  if (!(out)) return Error(E_POINTER);          \
  *(out) = {};

STDMETHODIMP CzrmmWMProfile::get_Version(LONG* pVersion) {
  ZRMM_PROFILE_CHECK(pVersion)
  WMT_VERSION version = 0;
  // The runtime writes into a local, and *pVersion changes from zero only after success.
  HRESULT hr = m_profile->GetVersion(&version);
  if (FAILED(hr)) return Error(hr);
  *pVersion = LONG(version);
  return S_OK;
}

// Two calls: the length, then the text. A failed allocation gives a null text.
HRESULT CzrmmWMProfile::Text(HRESULT (STDMETHODCALLTYPE IWMProfile::*get)(WCHAR*, DWORD*), BSTR* pText) {
  ZRMM_PROFILE_CHECK(pText)
  DWORD length = 0;
  HRESULT hr = (m_profile->*get)(nullptr, &length);
  if (FAILED(hr)) return Error(hr);
  // The extra zero character keeps the text terminated whether or not the reported length counts
  // the terminator; SysAllocString then copies up to the first zero.
  std::u16string buffer(length + 1, u'\0');
  hr = (m_profile->*get)(buffer.data(), &length);
  if (FAILED(hr)) return Error(hr);
  *pText = SysAllocString(buffer.c_str());
  return S_OK;
}

STDMETHODIMP CzrmmWMProfile::get_Name(BSTR* pName) { return Text(&IWMProfile::GetName, pName); }
STDMETHODIMP CzrmmWMProfile::get_Description(BSTR* pText) { return Text(&IWMProfile::GetDescription, pText); }

STDMETHODIMP CzrmmWMProfile::put_Name(BSTR name) {
  if (!m_profile) return Error(E_NOINTERFACE);
  // Automation treats a null BSTR as an empty string, so the runtime gets an empty text instead of
  // a null pointer.
  return Fail(m_profile->SetName(name ? name : const_cast<WCHAR*>(u"")));
}

STDMETHODIMP CzrmmWMProfile::put_Description(BSTR text) {
  if (!m_profile) return Error(E_NOINTERFACE);
  return Fail(m_profile->SetDescription(text ? text : const_cast<WCHAR*>(u"")));
}

STDMETHODIMP CzrmmWMProfile::get_StreamCount(LONG* pCount) {
  ZRMM_PROFILE_CHECK(pCount)
  DWORD count = 0;
  HRESULT hr = m_profile->GetStreamCount(&count);
  if (FAILED(hr)) return Error(hr);
  *pCount = LONG(count);
  // Returns the runtime's own success code, where get_Version turns it into S_OK.
  return hr;
}

// Looks a stream up by its position in the profile; GetStreamByNumber uses the number the stream
// carries, which need not match the position.
STDMETHODIMP CzrmmWMProfile::GetStream(LONG index, IzrmmWMStreamConfig** ppConfig) {
  ZRMM_PROFILE_CHECK(ppConfig)
  CComPtr<IWMStreamConfig> config;
  HRESULT hr = m_profile->GetStream(DWORD(index), &config);
  // The local pointer gives up its reference on return, so the new wrapper has to hold one of its
  // own. *ppConfig is already null here, which WrapRuntimeObject relies on when creation fails.
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMStreamConfig>(CreateWMStreamConfigObject, config.p, ppConfig);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmWMProfile::GetStreamByNumber(LONG streamNum, IzrmmWMStreamConfig** ppConfig) {
  ZRMM_PROFILE_CHECK(ppConfig)
  CComPtr<IWMStreamConfig> config;
  HRESULT hr = m_profile->GetStreamByNumber(WORD(streamNum), &config);
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMStreamConfig>(CreateWMStreamConfigObject, config.p, ppConfig);
  return FAILED(hr) ? Error(hr) : S_OK;
}

// Common body of RemoveStream, AddStream and ReconfigStream. The caller passes our wrapper, but
// the runtime understands only its own object, so the wrapped interface is taken out first and op
// is then called with it.
HRESULT CzrmmWMProfile::WithConfig(HRESULT (STDMETHODCALLTYPE IWMProfile::*op)(IWMStreamConfig*),
                                   IzrmmWMStreamConfig* config) {
  if (!m_profile) return Error(E_NOINTERFACE);
  CComPtr<IWMStreamConfig> inner;
  // A null wrapper skips the unwrapping and reaches the runtime as a null pointer, so the
  // runtime's answer decides the result.
  if (config) {
    HRESULT hr = UnwrapWMStreamConfig(config, &inner);
    if (FAILED(hr)) return Error(hr);
  }
  // A call through a pointer to a virtual member still goes through the vtable, so the runtime
  // object's implementation runs. The smart pointer holds inner until the call is over.
  HRESULT hr = (m_profile->*op)(inner);
  return FAILED(hr) ? Error(hr) : S_OK;
}

// The same steps as WithConfig for mutual exclusions: check, unwrap, call, and turn any success
// code into S_OK.
HRESULT CzrmmWMProfile::WithExclusion(HRESULT (STDMETHODCALLTYPE IWMProfile::*op)(IWMMutualExclusion*),
                                      IzrmmWMMutualExclusion* me) {
  if (!m_profile) return Error(E_NOINTERFACE);
  CComPtr<IWMMutualExclusion> inner;
  if (me) {
    HRESULT hr = UnwrapWMMutualExclusion(me, &inner);
    if (FAILED(hr)) return Error(hr);
  }
  HRESULT hr = (m_profile->*op)(inner);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmWMProfile::RemoveStream(IzrmmWMStreamConfig* c) { return WithConfig(&IWMProfile::RemoveStream, c); }
STDMETHODIMP CzrmmWMProfile::AddStream(IzrmmWMStreamConfig* c) { return WithConfig(&IWMProfile::AddStream, c); }
STDMETHODIMP CzrmmWMProfile::ReconfigStream(IzrmmWMStreamConfig* c) {
  return WithConfig(&IWMProfile::ReconfigStream, c);
}
STDMETHODIMP CzrmmWMProfile::RemoveMutualExclusion(IzrmmWMMutualExclusion* me) {
  return WithExclusion(&IWMProfile::RemoveMutualExclusion, me);
}
STDMETHODIMP CzrmmWMProfile::AddMutualExclusion(IzrmmWMMutualExclusion* me) {
  return WithExclusion(&IWMProfile::AddMutualExclusion, me);
}

// Needs no unwrapping, because the stream is named by its number and not by a configuration
// object.
STDMETHODIMP CzrmmWMProfile::RemoveStreamByNumber(LONG streamNum) {
  if (!m_profile) return Error(E_NOINTERFACE);
  HRESULT hr = m_profile->RemoveStreamByNumber(WORD(streamNum));
  return FAILED(hr) ? Error(hr) : S_OK;
}

// The new configuration is not yet part of the profile; the caller fills it in and passes it to
// AddStream.
STDMETHODIMP CzrmmWMProfile::CreateNewStream(BSTR streamType, IzrmmWMStreamConfig** ppConfig) {
  ZRMM_PROFILE_CHECK(ppConfig)
  GUID type;
  // Text that does not parse ends the call here, before the runtime is asked, and leaves *ppConfig
  // null.
  HRESULT hr = CLSIDFromString(streamType ? streamType : u"", &type);
  if (FAILED(hr)) return Error(hr);
  CComPtr<IWMStreamConfig> config;
  hr = m_profile->CreateNewStream(type, &config);
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMStreamConfig>(CreateWMStreamConfigObject, config.p, ppConfig);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmWMProfile::get_MutualExclusionCount(LONG* pCount) {
  ZRMM_PROFILE_CHECK(pCount)
  DWORD count = 0;
  HRESULT hr = m_profile->GetMutualExclusionCount(&count);
  if (FAILED(hr)) return Error(hr);
  *pCount = LONG(count);
  return S_OK;
}

STDMETHODIMP CzrmmWMProfile::GetMutualExclusion(LONG index, IzrmmWMMutualExclusion** ppME) {
  ZRMM_PROFILE_CHECK(ppME)
  CComPtr<IWMMutualExclusion> me;
  // The index is a position from 0 up to one less than get_MutualExclusionCount reports.
  HRESULT hr = m_profile->GetMutualExclusion(DWORD(index), &me);
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMMutualExclusion>(CreateWMMutualExclusionObject, me.p, ppME);
  return FAILED(hr) ? Error(hr) : S_OK;
}

// As with CreateNewStream, the result joins the profile only when it is handed to
// AddMutualExclusion.
STDMETHODIMP CzrmmWMProfile::CreateNewMutualExclusion(IzrmmWMMutualExclusion** ppME) {
  ZRMM_PROFILE_CHECK(ppME)
  CComPtr<IWMMutualExclusion> me;
  HRESULT hr = m_profile->CreateNewMutualExclusion(&me);
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMMutualExclusion>(CreateWMMutualExclusionObject, me.p, ppME);
  return FAILED(hr) ? Error(hr) : S_OK;
}

// ---- stream configuration ----

void CzrmmWMStreamConfig::FinalRelease() {
  // Balances the reference taken by SetWrappedObject; a wrapper that was never filled has nothing
  // to release.
  if (m_config) m_config->Release();
  m_config = nullptr;
}

STDMETHODIMP CzrmmWMStreamConfig::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmWMStreamConfig) ? S_OK : S_FALSE;
}
STDMETHODIMP CzrmmWMStreamConfig::GetWrappedObject(IUnknown** ppObject) { return HandOut(m_config, ppObject); }
STDMETHODIMP CzrmmWMStreamConfig::SetWrappedObject(IUnknown* pObject) { return Rewrap(pObject, &m_config); }

// The null out parameter first, then the missing runtime interface.
#define ZRMM_CONFIG_CHECK(out)                 \
  if (!(out)) return Error(E_POINTER);         \
  *(out) = {};                                 \
  if (!m_config) return Error(E_NOINTERFACE);

// The text form of the GUID is built only after the runtime call succeeds, and GuidToBstr's result
// is returned directly.
STDMETHODIMP CzrmmWMStreamConfig::get_StreamType(BSTR* pType) {
  ZRMM_CONFIG_CHECK(pType)
  GUID type;
  HRESULT hr = m_config->GetStreamType(&type);
  if (FAILED(hr)) return Error(hr);
  return GuidToBstr(type, pType);
}

STDMETHODIMP CzrmmWMStreamConfig::get_StreamNumber(LONG* pNum) {
  ZRMM_CONFIG_CHECK(pNum)
  WORD number = 0;
  HRESULT hr = m_config->GetStreamNumber(&number);
  // On failure *pNum keeps the zero set by the check, and the runtime's code goes back without a
  // call to Error.
  if (SUCCEEDED(hr)) *pNum = LONG(number);
  return hr;
}

STDMETHODIMP CzrmmWMStreamConfig::put_StreamNumber(LONG num) {
  if (!m_config) return Error(E_NOINTERFACE);
  // The runtime's result is returned as it is, success or failure; only the missing interface goes
  // through Error.
  return m_config->SetStreamNumber(WORD(num));
}

// Works like the profile's Text, but this runtime interface counts characters in a WORD, so the
// two cannot share a member pointer type. With the extra character the buffer has at most 65535 +
// 1 = 65536 elements.
HRESULT CzrmmWMStreamConfig::Text(HRESULT (STDMETHODCALLTYPE IWMStreamConfig::*get)(WCHAR*, WORD*), BSTR* pText) {
  ZRMM_CONFIG_CHECK(pText)
  WORD length = 0;
  HRESULT hr = (m_config->*get)(nullptr, &length);
  if (FAILED(hr)) return Error(hr);
  std::u16string buffer(size_t(length) + 1, u'\0');
  hr = (m_config->*get)(buffer.data(), &length);
  if (FAILED(hr)) return Error(hr);
  *pText = SysAllocString(buffer.c_str());
  return S_OK;
}

STDMETHODIMP CzrmmWMStreamConfig::get_StreamName(BSTR* p) { return Text(&IWMStreamConfig::GetStreamName, p); }
STDMETHODIMP CzrmmWMStreamConfig::get_ConnectionName(BSTR* p) {
  return Text(&IWMStreamConfig::GetConnectionName, p);
}

STDMETHODIMP CzrmmWMStreamConfig::put_StreamName(BSTR name) {
  if (!m_config) return Error(E_NOINTERFACE);
  // Unlike the numeric setters here, the text setters pass runtime failures through Fail and so
  // through Error.
  return Fail(m_config->SetStreamName(name ? name : const_cast<WCHAR*>(u"")));
}

STDMETHODIMP CzrmmWMStreamConfig::put_ConnectionName(BSTR name) {
  if (!m_config) return Error(E_NOINTERFACE);
  return Fail(m_config->SetConnectionName(name ? name : const_cast<WCHAR*>(u"")));
}

STDMETHODIMP CzrmmWMStreamConfig::get_Bitrate(LONG* pBitrate) {
  ZRMM_CONFIG_CHECK(pBitrate)
  DWORD value = 0;
  HRESULT hr = m_config->GetBitrate(&value);
  // Copied only on success, so a failed call reports a bitrate of 0 beside its error code.
  if (SUCCEEDED(hr)) *pBitrate = LONG(value);
  return hr;
}

STDMETHODIMP CzrmmWMStreamConfig::put_Bitrate(LONG bitrate) {
  if (!m_config) return Error(E_NOINTERFACE);
  return m_config->SetBitrate(DWORD(bitrate));
}

STDMETHODIMP CzrmmWMStreamConfig::get_BufferWindow(LONG* pWindow) {
  ZRMM_CONFIG_CHECK(pWindow)
  DWORD value = 0;
  // Same pattern as get_Bitrate: local value, copy on success, runtime code returned unchanged.
  HRESULT hr = m_config->GetBufferWindow(&value);
  if (SUCCEEDED(hr)) *pWindow = LONG(value);
  return hr;
}

STDMETHODIMP CzrmmWMStreamConfig::put_BufferWindow(LONG window) {
  if (!m_config) return Error(E_NOINTERFACE);
  return m_config->SetBufferWindow(DWORD(window));
}

// Reads the type from the media properties, whereas get_StreamType asks the stream configuration
// itself. The missing interface is checked before the out parameter here, the reverse of
// ZRMM_CONFIG_CHECK.
STDMETHODIMP CzrmmWMStreamConfig::get_Type(BSTR* pType) {
  if (!m_config) return Error(E_NOINTERFACE);
  if (!pType) return Error(E_POINTER);
  *pType = nullptr;
  // The smart pointer queries for the interface and stays null if the object does not offer it.
  CComQIPtr<IWMMediaProps> props(m_config);
  if (!props) return Error(E_NOINTERFACE);
  GUID type;
  HRESULT hr = props->GetType(&type);
  if (SUCCEEDED(hr)) hr = GuidToBstr(type, pType);
  return Fail(hr);
}

// Two calls fetch the media type: the first reports the size of the structure with its format
// block, the second fills a buffer of that size. The result is then turned into a media type
// object and returned through its automation interface.
STDMETHODIMP CzrmmWMStreamConfig::GetMediaType(IzrmmMediaTypeDisp** ppType) {
  if (!m_config) return Error(E_NOINTERFACE);
  if (!ppType) return Error(E_POINTER);
  *ppType = nullptr;
  CComQIPtr<IWMMediaProps> props(m_config);
  if (!props) return Error(E_NOINTERFACE);
  DWORD size = 0;
  HRESULT hr = props->GetMediaType(nullptr, &size);
  if (FAILED(hr)) return Error(hr);
  // A smaller block could not hold the fixed part, and reading pbFormat and cbFormat below would
  // run past the buffer.
  if (size < sizeof(WM_MEDIA_TYPE)) return Error(E_UNEXPECTED);
  // Owns the structure and the format block behind it, so it must outlive the call to
  // CreateMediaTypeObject.
  std::vector<BYTE> buffer(size);
  auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  hr = props->GetMediaType(type, &size);
  if (FAILED(hr)) return Error(hr);
  // The format block lies inside the buffer; it is copied by the media type object.
  if (type->pbFormat && (type->pbFormat < buffer.data() || type->pbFormat + type->cbFormat > buffer.data() + size))
    return Error(E_UNEXPECTED);
  CComPtr<IUnknown> object;
  hr = CreateMediaTypeObject(type, &object);
  // Creation that succeeds without an object leaves *ppType null and returns the success code.
  if (SUCCEEDED(hr) && object) hr = object->QueryInterface(IID_IzrmmMediaTypeDisp, reinterpret_cast<void**>(ppType));
  return Fail(hr);
}

// The media properties are fetched before the type is unwrapped, so the early returns have nothing
// to free.
STDMETHODIMP CzrmmWMStreamConfig::SetMediaType(IzrmmMediaTypeDisp* pType) {
  if (!m_config) return Error(E_NOINTERFACE);
  CComQIPtr<IWMMediaProps> props(m_config);
  if (!props) return Error(E_NOINTERFACE);
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = UnwrapMediaType(pType, &type);
  if (FAILED(hr)) return Error(hr);
  hr = props->SetMediaType(type);
  // The unwrapped structure belongs to this method and is freed after the call whether the runtime
  // accepted it or not; hr keeps the runtime's answer.
  DeleteMediaType(type);
  return Fail(hr);
}

// Uses m_config without a check, so each caller tests it first. A configuration without video
// properties makes the query fail, and the callers report that code through Error.
HRESULT CzrmmWMStreamConfig::Video(IWMVideoMediaProps** ppProps) {
  return m_config->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(ppProps));
}

// The runtime counts in units of 100 nanoseconds, ten million to the second: 50000000 units come
// back as 5.0.
STDMETHODIMP CzrmmWMStreamConfig::get_MaxKeyFrameSpacing(double* pSeconds) {
  if (!m_config) return Error(E_NOINTERFACE);
  if (!pSeconds) return Error(E_POINTER);
  *pSeconds = 0;
  CComPtr<IWMVideoMediaProps> video;
  HRESULT hr = Video(&video);
  LONGLONG units = 0;
  if (SUCCEEDED(hr)) hr = video->GetMaxKeyFrameSpacing(&units);
  if (FAILED(hr)) return Error(hr);
  *pSeconds = double(units) / 10000000.0;
  return S_OK;
}

STDMETHODIMP CzrmmWMStreamConfig::put_MaxKeyFrameSpacing(double seconds) {
  if (!m_config) return Error(E_NOINTERFACE);
  // Out of the 64-bit range (or not a number) the time cannot be held.
  double units = std::trunc(seconds * 10000000.0);
  // 2.5 seconds become 25000000 units. Comparisons with a NaN are false, so the negated test
  // refuses it too. The limits lie just inside the 64-bit range of about 9.22e18, which keeps the
  // conversion to LONGLONG defined.
  if (!(units >= -9.2e18 && units <= 9.2e18)) return Error(E_INVALIDARG);
  CComPtr<IWMVideoMediaProps> video;
  HRESULT hr = Video(&video);
  if (SUCCEEDED(hr)) hr = video->SetMaxKeyFrameSpacing(LONGLONG(units));
  return Fail(hr);
}

STDMETHODIMP CzrmmWMStreamConfig::get_Quality(LONG* pQuality) {
  if (!m_config) return Error(E_NOINTERFACE);
  if (!pQuality) return Error(E_POINTER);
  *pQuality = 0;
  CComPtr<IWMVideoMediaProps> video;
  HRESULT hr = Video(&video);
  DWORD quality = 0;
  // Runs only when the video interface was obtained; otherwise hr still holds the query's failure
  // and video is null.
  if (SUCCEEDED(hr)) hr = video->GetQuality(&quality);
  if (FAILED(hr)) return Error(hr);
  *pQuality = LONG(quality);
  return S_OK;
}

STDMETHODIMP CzrmmWMStreamConfig::put_Quality(LONG quality) {
  if (!m_config) return Error(E_NOINTERFACE);
  CComPtr<IWMVideoMediaProps> video;
  HRESULT hr = Video(&video);
  if (SUCCEEDED(hr)) hr = video->SetQuality(DWORD(quality));
  return Fail(hr);
}

// ---- mutual exclusion ----

void CzrmmWMMutualExclusion::FinalRelease() {
  // The wrapper's own reference is the only one dropped here; other holders keep the runtime
  // object alive.
  if (m_exclusion) m_exclusion->Release();
  m_exclusion = nullptr;
}

STDMETHODIMP CzrmmWMMutualExclusion::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmWMMutualExclusion) ? S_OK : S_FALSE;
}
STDMETHODIMP CzrmmWMMutualExclusion::GetWrappedObject(IUnknown** ppObject) { return HandOut(m_exclusion, ppObject); }
STDMETHODIMP CzrmmWMMutualExclusion::SetWrappedObject(IUnknown* pObject) { return Rewrap(pObject, &m_exclusion); }

// Asks for the list without a buffer, which makes the runtime report just the number of streams.
STDMETHODIMP CzrmmWMMutualExclusion::get_StreamCount(LONG* pCount) {
  if (!pCount) return Error(E_POINTER);
  *pCount = 0;
  if (!m_exclusion) return Error(E_NOINTERFACE);
  WORD count = 0;
  HRESULT hr = m_exclusion->GetStreams(nullptr, &count);
  if (SUCCEEDED(hr)) *pCount = LONG(count);
  return hr;
}

// Turns a zero-based position in the exclusion's list into the stream number stored there. The
// runtime returns only the whole list, so each call fetches all of it.
STDMETHODIMP CzrmmWMMutualExclusion::GetStream(LONG index, LONG* pStreamNum) {
  if (!pStreamNum) return Error(E_POINTER);
  *pStreamNum = 0;
  if (!m_exclusion) return Error(E_NOINTERFACE);
  WORD count = 0;
  HRESULT hr = m_exclusion->GetStreams(nullptr, &count);
  if (FAILED(hr)) return hr;
  // With a count of 3 the indexes 0 to 2 pass. An empty list refuses each index, so the second
  // call below never gets an empty buffer.
  if (index < 0 || index >= LONG(count)) return Error(DISP_E_BADINDEX);
  std::vector<WORD> numbers(count);
  WORD got = count;
  hr = m_exclusion->GetStreams(numbers.data(), &got);
  if (FAILED(hr)) return hr;
  // The second call may report fewer entries than the first, so the index is checked again against
  // what was really filled in.
  if (index >= LONG(got)) return Error(DISP_E_BADINDEX);
  *pStreamNum = LONG(numbers[size_t(index)]);
  return S_OK;
}

// Takes a stream number, not a position, and returns the runtime's answer unchanged.
STDMETHODIMP CzrmmWMMutualExclusion::AddStream(LONG streamNum) {
  if (!m_exclusion) return Error(E_NOINTERFACE);
  return m_exclusion->AddStream(WORD(streamNum));
}

STDMETHODIMP CzrmmWMMutualExclusion::RemoveStream(LONG streamNum) {
  if (!m_exclusion) return Error(E_NOINTERFACE);
  return m_exclusion->RemoveStream(WORD(streamNum));
}

// Runtime failures come back without Error, with *pType still null.
STDMETHODIMP CzrmmWMMutualExclusion::get_Type(BSTR* pType) {
  if (!pType) return Error(E_POINTER);
  *pType = nullptr;
  if (!m_exclusion) return Error(E_NOINTERFACE);
  GUID type;
  HRESULT hr = m_exclusion->GetType(&type);
  if (FAILED(hr)) return hr;
  return GuidToBstr(type, pType);
}

STDMETHODIMP CzrmmWMMutualExclusion::put_Type(BSTR text) {
  if (!m_exclusion) return Error(E_NOINTERFACE);
  GUID type;
  // The text is parsed before SetType, so a malformed identifier leaves the current type in place.
  HRESULT hr = CLSIDFromString(text ? text : u"", &type);
  if (FAILED(hr)) return hr;
  return m_exclusion->SetType(type);
}
