// The Windows Media profile objects: the profile manager (creatable) and the profile, stream
// configuration and mutual-exclusion wrappers it and the profiles hand out. Each wraps one
// runtime interface and translates between automation types and the runtime's.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>
#include <wmsdk.h>

#include <string>

#include "media/media_type.h"
#include "objects/wm_profile_text.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

// The wrapper of a runtime object as the wrapper interface I.
template <class I, class R>
HRESULT WrapRuntimeObject(HRESULT (*create)(R*, IUnknown**), R* inner, I** out) {
  CComPtr<IUnknown> object;
  HRESULT hr = create(inner, &object);
  // *out is not written on this path, so callers must set it to null beforehand. A creator that
  // succeeds without an object passes its success code on.
  if (FAILED(hr) || !object) return hr;
  return object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(out));
}

// The base type LONG matches the flags parameter of SaveProfileEx.
enum zrmmWMProfileManager_Save : LONG {
  zrmmWMProfileManager_Save_Default = 0,
  zrmmWMProfileManager_Save_System = 1,
};

// The major version stands in the upper 16 bits: 262144 is 4 * 65536 and 589824 is 9 * 65536. LONG
// is also the type in which get_Version reports the runtime's value.
enum zrmmWMT_VERSION : LONG {
  zrmmWMT_VER_4_0 = 262144,
  zrmmWMT_VER_7_0 = 458752,
  zrmmWMT_VER_8_0 = 524288,
  zrmmWMT_VER_9_0 = 589824,
};

// DEFINE_GUID defines the identifier only where INITGUID is in effect and merely declares it
// elsewhere, so one source file has to supply the definitions. The wrapper classes pass their ids
// to CzrmmError; only the profile manager also uses its id for CComCoClass.
DEFINE_GUID(CLSID_zrmmWMProfileManager, 0x0017104F, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmWMProfile, 0x00171053, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmWMStreamConfig, 0x00171054, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmWMMutualExclusion, 0x00171055, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// A client calls through the vtable, so the order and signatures of these methods are part of the
// contract together with the id: new methods belong in a new interface. GetStream takes a
// position, while AddStream and RemoveStream take stream numbers.
ZR_INTERFACE(IzrmmWMMutualExclusion, "00171052-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(GetStream)(LONG index, LONG * pStreamNum) PURE;
  STDMETHOD(get_StreamCount)(LONG * pCount) PURE;
  STDMETHOD(AddStream)(LONG streamNum) PURE;
  STDMETHOD(RemoveStream)(LONG streamNum) PURE;
  STDMETHOD(get_Type)(BSTR * pType) PURE;
  STDMETHOD(put_Type)(BSTR type) PURE;
};

// The methods draw on three runtime interfaces. Those up to the buffer window use the stream
// configuration, get_Type and the media type pair use its media properties, and the last four need
// its video properties and fail where the stream has none.
ZR_INTERFACE(IzrmmWMStreamConfig, "00171051-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_StreamType)(BSTR * pType) PURE;
  STDMETHOD(get_StreamNumber)(LONG * pNum) PURE;
  STDMETHOD(put_StreamNumber)(LONG num) PURE;
  STDMETHOD(get_StreamName)(BSTR * pName) PURE;
  STDMETHOD(put_StreamName)(BSTR name) PURE;
  STDMETHOD(get_ConnectionName)(BSTR * pName) PURE;
  STDMETHOD(put_ConnectionName)(BSTR name) PURE;
  STDMETHOD(get_Bitrate)(LONG * pBitrate) PURE;
  STDMETHOD(put_Bitrate)(LONG bitrate) PURE;
  STDMETHOD(get_BufferWindow)(LONG * pWindow) PURE;
  STDMETHOD(put_BufferWindow)(LONG window) PURE;
  STDMETHOD(get_Type)(BSTR * pType) PURE;
  STDMETHOD(GetMediaType)(IzrmmMediaTypeDisp * *ppType) PURE;
  STDMETHOD(SetMediaType)(IzrmmMediaTypeDisp * pType) PURE;
  STDMETHOD(get_MaxKeyFrameSpacing)(double* pSeconds) PURE;
  STDMETHOD(put_MaxKeyFrameSpacing)(double seconds) PURE;
  STDMETHOD(get_Quality)(LONG * pQuality) PURE;
  STDMETHOD(put_Quality)(LONG quality) PURE;
};

// Streams and exclusions travel as wrapper interfaces in both directions, which is why those two
// are declared first. A change made to a fetched configuration has to be given back through
// ReconfigStream to take effect in the profile.
ZR_INTERFACE(IzrmmWMProfile, "00171050-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Version)(LONG * pVersion) PURE;
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(put_Name)(BSTR name) PURE;
  STDMETHOD(get_Description)(BSTR * pText) PURE;
  STDMETHOD(put_Description)(BSTR text) PURE;
  STDMETHOD(get_StreamCount)(LONG * pCount) PURE;
  STDMETHOD(GetStream)(LONG index, IzrmmWMStreamConfig * *ppConfig) PURE;
  STDMETHOD(GetStreamByNumber)(LONG streamNum, IzrmmWMStreamConfig * *ppConfig) PURE;
  STDMETHOD(RemoveStream)(IzrmmWMStreamConfig * config) PURE;
  STDMETHOD(RemoveStreamByNumber)(LONG streamNum) PURE;
  STDMETHOD(AddStream)(IzrmmWMStreamConfig * config) PURE;
  STDMETHOD(ReconfigStream)(IzrmmWMStreamConfig * config) PURE;
  STDMETHOD(CreateNewStream)(BSTR streamType, IzrmmWMStreamConfig * *ppConfig) PURE;
  STDMETHOD(get_MutualExclusionCount)(LONG * pCount) PURE;
  STDMETHOD(GetMutualExclusion)(LONG index, IzrmmWMMutualExclusion * *ppME) PURE;
  STDMETHOD(RemoveMutualExclusion)(IzrmmWMMutualExclusion * me) PURE;
  STDMETHOD(AddMutualExclusion)(IzrmmWMMutualExclusion * me) PURE;
  STDMETHOD(CreateNewMutualExclusion)(IzrmmWMMutualExclusion * *ppME) PURE;
};

// The codec methods address an entry step by step: a type identifier as text, a codec index within
// that type, and a format index within that codec.
ZR_INTERFACE(IzrmmWMProfileManager1, "0017104E-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(CreateEmptyProfile)(LONG version, IzrmmWMProfile * *ppProfile) PURE;
  STDMETHOD(LoadProfileByID)(BSTR profileID, IzrmmWMProfile * *ppProfile) PURE;
  STDMETHOD(LoadProfileByData)(BSTR profile, IzrmmWMProfile * *ppProfile) PURE;
  STDMETHOD(SaveProfile)(IzrmmWMProfile * profile, BSTR * pText) PURE;
  STDMETHOD(get_SystemProfileCount)(LONG * pCount) PURE;
  STDMETHOD(LoadSystemProfile)(LONG index, IzrmmWMProfile * *ppProfile) PURE;
  STDMETHOD(get_SystemProfileVersion)(LONG * pVersion) PURE;
  STDMETHOD(put_SystemProfileVersion)(LONG version) PURE;
  STDMETHOD(GetCodecInfoCount)(BSTR type, LONG * pCount) PURE;
  STDMETHOD(GetCodecFormatCount)(BSTR type, LONG codecIndex, LONG * pCount) PURE;
  STDMETHOD(GetCodecFormat)(BSTR type, LONG codecIndex, LONG formatIndex, IzrmmWMStreamConfig * *ppConfig) PURE;
  STDMETHOD(GetCodecName)(BSTR type, LONG codecIndex, BSTR * pName) PURE;
  STDMETHOD(GetCodecFormatDesc)(BSTR type, LONG codecIndex, LONG formatIndex, BSTR * pText) PURE;
};

// Adds its method behind the inherited ones, so the slots of the older interface keep their places
// and one object can serve clients of both ids.
ZR_INTERFACE(IzrmmWMProfileManager, "001710B9-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmWMProfileManager1 {
  STDMETHOD(SaveProfileEx)(IzrmmWMProfile * profile, LONG flags, BSTR * pText) PURE;
};


// The one class here that derives from CComCoClass, and so the one a client can create by class
// id. The single-thread model counts references without interlocked operations, so the object must
// stay in its apartment.
class ATL_NO_VTABLE CzrmmWMProfileManager
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CzrmmWMProfileManager, &CLSID_zrmmWMProfileManager>,
      public IDispatchImpl<IzrmmWMProfileManager>,
      public ISupportErrorInfo,
      public IzrmmObjectWrapper,
      public CzrmmError<CLSID_zrmmWMProfileManager, IID_IzrmmWMProfileManager> {
 public:
  // CComCoClass brings Error functions of its own; the using declaration selects those of
  // CzrmmError, without which a plain call to Error would be ambiguous.
  DECLARE_ZRMM_REGISTRY(zrmmWMProfileManager)
  using CzrmmError<CLSID_zrmmWMProfileManager, IID_IzrmmWMProfileManager>::Error;

  // Both manager ids lead to the same object. The first entry also answers for IUnknown, so it
  // must remain a plain COM_INTERFACE_ENTRY.
  BEGIN_COM_MAP(CzrmmWMProfileManager)
  COM_INTERFACE_ENTRY(IzrmmWMProfileManager)
  COM_INTERFACE_ENTRY(IzrmmWMProfileManager1)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmWMProfileManager)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  END_COM_MAP()

  HRESULT FinalConstruct();
  // ATL calls FinalConstruct once the object is built, where a failure can still be returned to
  // the creator, and FinalRelease after the last reference is gone.
  void FinalRelease();

  STDMETHODIMP CreateEmptyProfile(LONG version, IzrmmWMProfile** ppProfile) override;
  // Expects the profile's identifier as text, whereas LoadSystemProfile selects by position.
  STDMETHODIMP LoadProfileByID(BSTR profileID, IzrmmWMProfile** ppProfile) override;
  STDMETHODIMP LoadProfileByData(BSTR profile, IzrmmWMProfile** ppProfile) override;
  STDMETHODIMP SaveProfile(IzrmmWMProfile* profile, BSTR* pText) override;
  STDMETHODIMP get_SystemProfileCount(LONG* pCount) override;
  STDMETHODIMP LoadSystemProfile(LONG index, IzrmmWMProfile** ppProfile) override;
  STDMETHODIMP get_SystemProfileVersion(LONG* pVersion) override;
  STDMETHODIMP put_SystemProfileVersion(LONG version) override;
  STDMETHODIMP GetCodecInfoCount(BSTR type, LONG* pCount) override;
  STDMETHODIMP GetCodecFormatCount(BSTR type, LONG codecIndex, LONG* pCount) override;
  STDMETHODIMP GetCodecFormat(BSTR type, LONG codecIndex, LONG formatIndex, IzrmmWMStreamConfig** ppConfig) override;
  STDMETHODIMP GetCodecName(BSTR type, LONG codecIndex, BSTR* pName) override;
  STDMETHODIMP GetCodecFormatDesc(BSTR type, LONG codecIndex, LONG formatIndex, BSTR* pText) override;
  STDMETHODIMP SaveProfileEx(IzrmmWMProfile* profile, LONG flags, BSTR* pText) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

 private:
  HRESULT WrapProfile(HRESULT hr, IWMProfile* profile, IzrmmWMProfile** ppProfile);
  // A plain COM pointer does not count references by itself, so each assignment must settle who
  // releases the old and the new object.
  IWMProfileManager* m_manager = nullptr;
};

// Wraps one IWMProfile. It has no CComCoClass base, so it is not created by class id but comes
// into being around a runtime object. Until SetWrappedObject supplies one, the profile methods
// return E_NOINTERFACE.
class ATL_NO_VTABLE CzrmmWMProfile : public CComObjectRootEx<CComSingleThreadModel>,
                                     public IDispatchImpl<IzrmmWMProfile>,
                                     public ISupportErrorInfo,
                                     public IzrmmObjectWrapper,
                                     public CzrmmError<CLSID_zrmmWMProfile, IID_IzrmmWMProfile> {
 public:
  // IzrmmObjectWrapper is exposed beside the automation interface so that code holding only the
  // wrapper can reach the runtime object or replace it.
  BEGIN_COM_MAP(CzrmmWMProfile)
  COM_INTERFACE_ENTRY(IzrmmWMProfile)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmWMProfile)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  END_COM_MAP()

  void FinalRelease();

  STDMETHODIMP get_Version(LONG* pVersion) override;
  // The caller owns the returned BSTR and frees it with SysFreeString.
  STDMETHODIMP get_Name(BSTR* pName) override;
  STDMETHODIMP put_Name(BSTR name) override;
  STDMETHODIMP get_Description(BSTR* pText) override;
  STDMETHODIMP put_Description(BSTR text) override;
  STDMETHODIMP get_StreamCount(LONG* pCount) override;
  STDMETHODIMP GetStream(LONG index, IzrmmWMStreamConfig** ppConfig) override;
  STDMETHODIMP GetStreamByNumber(LONG streamNum, IzrmmWMStreamConfig** ppConfig) override;
  // A null config is passed on to the runtime, not refused by the wrapper; this holds for all
  // three methods that take a configuration.
  STDMETHODIMP RemoveStream(IzrmmWMStreamConfig* config) override;
  STDMETHODIMP RemoveStreamByNumber(LONG streamNum) override;
  STDMETHODIMP AddStream(IzrmmWMStreamConfig* config) override;
  STDMETHODIMP ReconfigStream(IzrmmWMStreamConfig* config) override;
  STDMETHODIMP CreateNewStream(BSTR streamType, IzrmmWMStreamConfig** ppConfig) override;
  STDMETHODIMP get_MutualExclusionCount(LONG* pCount) override;
  STDMETHODIMP GetMutualExclusion(LONG index, IzrmmWMMutualExclusion** ppME) override;
  STDMETHODIMP RemoveMutualExclusion(IzrmmWMMutualExclusion* me) override;
  STDMETHODIMP AddMutualExclusion(IzrmmWMMutualExclusion* me) override;
  STDMETHODIMP CreateNewMutualExclusion(IzrmmWMMutualExclusion** ppME) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
  // Returns a counted reference the caller must release.
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  // Null empties the wrapper. An object without IWMProfile is refused, and the profile held before
  // stays.
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

 private:
  // Only failures go through Error; success codes, including S_FALSE, pass unchanged.
  HRESULT Fail(HRESULT hr) { return FAILED(hr) ? Error(hr) : hr; }
  // STDMETHODCALLTYPE is part of the member pointer's type and must match the runtime's
  // declaration, or the methods could not be passed.
  HRESULT Text(HRESULT (STDMETHODCALLTYPE IWMProfile::*get)(WCHAR*, DWORD*), BSTR* pText);
  HRESULT WithConfig(HRESULT (STDMETHODCALLTYPE IWMProfile::*op)(IWMStreamConfig*), IzrmmWMStreamConfig* config);
  HRESULT WithExclusion(HRESULT (STDMETHODCALLTYPE IWMProfile::*op)(IWMMutualExclusion*), IzrmmWMMutualExclusion* me);
  // Holds one counted reference, or null for an empty wrapper; methods must test it before use.
  IWMProfile* m_profile = nullptr;
};

// Wraps one IWMStreamConfig and keeps no copy of its settings: each property call goes to the
// runtime object, so two wrappers around the same object see each other's changes.
class ATL_NO_VTABLE CzrmmWMStreamConfig : public CComObjectRootEx<CComSingleThreadModel>,
                                          public IDispatchImpl<IzrmmWMStreamConfig>,
                                          public ISupportErrorInfo,
                                          public IzrmmObjectWrapper,
                                          public CzrmmError<CLSID_zrmmWMStreamConfig, IID_IzrmmWMStreamConfig> {
 public:
  // The IDispatch entry names the interface it is reached through, so IDispatch calls arrive at
  // the methods of IzrmmWMStreamConfig.
  BEGIN_COM_MAP(CzrmmWMStreamConfig)
  COM_INTERFACE_ENTRY(IzrmmWMStreamConfig)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmWMStreamConfig)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  END_COM_MAP()

  void FinalRelease();

  STDMETHODIMP get_StreamType(BSTR* pType) override;
  STDMETHODIMP get_StreamNumber(LONG* pNum) override;
  STDMETHODIMP put_StreamNumber(LONG num) override;
  STDMETHODIMP get_StreamName(BSTR* pName) override;
  STDMETHODIMP put_StreamName(BSTR name) override;
  STDMETHODIMP get_ConnectionName(BSTR* pName) override;
  STDMETHODIMP put_ConnectionName(BSTR name) override;
  STDMETHODIMP get_Bitrate(LONG* pBitrate) override;
  STDMETHODIMP put_Bitrate(LONG bitrate) override;
  STDMETHODIMP get_BufferWindow(LONG* pWindow) override;
  STDMETHODIMP put_BufferWindow(LONG window) override;
  STDMETHODIMP get_Type(BSTR* pType) override;
  // Returns a media type object built from a copy, so editing it changes the stream only after it
  // is passed to SetMediaType.
  STDMETHODIMP GetMediaType(IzrmmMediaTypeDisp** ppType) override;
  STDMETHODIMP SetMediaType(IzrmmMediaTypeDisp* pType) override;
  // Seconds as a floating-point value; the runtime's 100-nanosecond units do not appear at this
  // interface.
  STDMETHODIMP get_MaxKeyFrameSpacing(double* pSeconds) override;
  // The fraction below one unit is cut off toward zero, and a value beyond the 64-bit range gives
  // E_INVALIDARG.
  STDMETHODIMP put_MaxKeyFrameSpacing(double seconds) override;
  STDMETHODIMP get_Quality(LONG* pQuality) override;
  STDMETHODIMP put_Quality(LONG quality) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

 private:
  // Used where a runtime failure should carry error information; the numeric stream properties
  // skip it and return the runtime's code directly.
  HRESULT Fail(HRESULT hr) { return FAILED(hr) ? Error(hr) : hr; }
  // The length parameter is a WORD, as the runtime declares it for stream and connection names.
  HRESULT Text(HRESULT (STDMETHODCALLTYPE IWMStreamConfig::*get)(WCHAR*, WORD*), BSTR* pText);
  // Fetches the video properties anew for each call and returns a reference the caller releases;
  // m_config must not be null.
  HRESULT Video(IWMVideoMediaProps** ppProps);
  IWMStreamConfig* m_config = nullptr;
};

// Wraps one IWMMutualExclusion. It has no Fail helper: Error is used for null pointers, an empty
// wrapper and a bad index, while failures of the runtime return as they are.
class ATL_NO_VTABLE CzrmmWMMutualExclusion
    : public CComObjectRootEx<CComSingleThreadModel>,
      public IDispatchImpl<IzrmmWMMutualExclusion>,
      public ISupportErrorInfo,
      public IzrmmObjectWrapper,
      public CzrmmError<CLSID_zrmmWMMutualExclusion, IID_IzrmmWMMutualExclusion> {
 public:
  // Follows the same map as the other wrappers, so unwrapping code can ask each of them for
  // IzrmmObjectWrapper.
  BEGIN_COM_MAP(CzrmmWMMutualExclusion)
  COM_INTERFACE_ENTRY(IzrmmWMMutualExclusion)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmWMMutualExclusion)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  END_COM_MAP()

  void FinalRelease();

  // An index outside the list gives DISP_E_BADINDEX and a stream number of 0.
  STDMETHODIMP GetStream(LONG index, LONG* pStreamNum) override;
  STDMETHODIMP get_StreamCount(LONG* pCount) override;
  STDMETHODIMP AddStream(LONG streamNum) override;
  STDMETHODIMP RemoveStream(LONG streamNum) override;
  STDMETHODIMP get_Type(BSTR* pType) override;
  // Takes the GUID as text, the same form get_Type returns, so a value read from one exclusion can
  // be set on another.
  STDMETHODIMP put_Type(BSTR type) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

 private:
  // Set by SetWrappedObject and released in FinalRelease; null means that the stream and type
  // methods answer E_NOINTERFACE.
  IWMMutualExclusion* m_exclusion = nullptr;
};
