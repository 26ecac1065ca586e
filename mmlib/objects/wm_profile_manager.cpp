// The Windows Media profile manager object and the system-profile reference text.
#include "collections/moniker_collection.h"
#include "objects/wm_profiles.h"

// Enters the manager in ATL's object map, which makes it creatable by its class identifier, unlike
// the wrappers below.
OBJECT_ENTRY_AUTO(CLSID_zrmmWMProfileManager, CzrmmWMProfileManager);

// ---- creators of the wrapper objects (not creatable by class identifier) ----

namespace {

// Makes an empty T and returns it as its wrapper interface; no inner object is set here. The
// output is null on failure.
template <class T>
HRESULT CreateWrapperOf(IzrmmObjectWrapper** ppWrapper) {
  if (!ppWrapper) return E_POINTER;
  *ppWrapper = nullptr;
  CComObjectCached<T>* object = nullptr;
  HRESULT hr = zrmm::monikers::CreateCachedObject(&object);
  if (FAILED(hr)) return hr;
  *ppWrapper = object;
  return S_OK;
}

}  // namespace

HRESULT CreateZrmmWMProfile(IzrmmObjectWrapper** ppWrapper) { return CreateWrapperOf<CzrmmWMProfile>(ppWrapper); }
HRESULT CreateZrmmWMStreamConfig(IzrmmObjectWrapper** ppWrapper) {
  return CreateWrapperOf<CzrmmWMStreamConfig>(ppWrapper);
}
HRESULT CreateZrmmWMMutualExclusion(IzrmmObjectWrapper** ppWrapper) {
  return CreateWrapperOf<CzrmmWMMutualExclusion>(ppWrapper);
}

// ---- the manager ----

HRESULT CzrmmWMProfileManager::FinalConstruct() {
  // A failure here does not fail the construction: the object exists with a null m_manager, and
  // its methods then report E_NOINTERFACE.
  if (FAILED(WMCreateProfileManager(&m_manager))) m_manager = nullptr;
  return S_OK;
}

void CzrmmWMProfileManager::FinalRelease() {
  // m_manager is a raw pointer that owns one reference, so it must be released by hand.
  if (m_manager) m_manager->Release();
  m_manager = nullptr;
}

STDMETHODIMP CzrmmWMProfileManager::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmWMProfileManager) || IsEqualIID(riid, IID_IzrmmWMProfileManager1) ? S_OK
                                                                                                       : S_FALSE;
}

STDMETHODIMP CzrmmWMProfileManager::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_manager) return E_NOINTERFACE;
  // Asking for IUnknown yields the inner object's COM identity, with a reference the caller must
  // release.
  return m_manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// The inner manager is the one made in FinalConstruct and cannot be replaced.
STDMETHODIMP CzrmmWMProfileManager::SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

// Last step of the methods that obtain a profile. It takes over the caller's reference and
// releases it whether or not wrapping succeeds, so callers must not touch the profile afterwards.
// A failed hr skips the wrapping and is returned with error information.
HRESULT CzrmmWMProfileManager::WrapProfile(HRESULT hr, IWMProfile* profile, IzrmmWMProfile** ppProfile) {
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMProfile>(CreateWMProfileObject, profile, ppProfile);
  if (profile) profile->Release();
  return FAILED(hr) ? Error(hr) : S_OK;
}

// Expands to several statements that may return, so it belongs at the top level of a method body.
// A missing manager is reported before a null output pointer, and clearing the output means later
// failures leave null or 0 there.
#define ZRMM_MANAGER_CHECK(out)                     \
  if (!m_manager) return Error(E_NOINTERFACE);      \
  if (!(out)) return Error(E_POINTER);              \
  *(out) = {};

STDMETHODIMP CzrmmWMProfileManager::CreateEmptyProfile(LONG version, IzrmmWMProfile** ppProfile) {
  ZRMM_MANAGER_CHECK(ppProfile)
  IWMProfile* profile = nullptr;
  HRESULT hr = m_manager->CreateEmptyProfile(WMT_VERSION(version), &profile);
  return WrapProfile(hr, profile, ppProfile);
}

STDMETHODIMP CzrmmWMProfileManager::LoadProfileByID(BSTR profileID, IzrmmWMProfile** ppProfile) {
  ZRMM_MANAGER_CHECK(ppProfile)
  GUID id;
  // A null BSTR stands for an empty string in automation, so it is replaced before the call.
  HRESULT hr = CLSIDFromString(profileID ? profileID : u"", &id);
  if (FAILED(hr)) return Error(hr);
  IWMProfile* profile = nullptr;
  hr = m_manager->LoadProfileByID(id, &profile);
  return WrapProfile(hr, profile, ppProfile);
}

STDMETHODIMP CzrmmWMProfileManager::LoadProfileByData(BSTR text, IzrmmWMProfile** ppProfile) {
  ZRMM_MANAGER_CHECK(ppProfile)
  std::u16string id;
  IWMProfile* profile = nullptr;
  HRESULT hr;
  // The text may be a reference to a system profile, as SaveProfileEx can write, instead of a full
  // profile. Then only the identifier is taken from it and the runtime loads the profile by that.
  if (ParseSystemProfileReference(text, &id)) {
    GUID guid;
    hr = CLSIDFromString(id.c_str(), &guid);
    // No profile has been obtained yet, so returning without WrapProfile leaks nothing.
    if (FAILED(hr)) return Error(hr);
    hr = m_manager->LoadProfileByID(guid, &profile);
  } else {
    hr = m_manager->LoadProfileByData(text ? text : u"", &profile);
  }
  return WrapProfile(hr, profile, ppProfile);
}

STDMETHODIMP CzrmmWMProfileManager::SaveProfile(IzrmmWMProfile* profile, BSTR* pText) {
  return SaveProfileEx(profile, zrmmWMProfileManager_Save_Default, pText);
}

STDMETHODIMP CzrmmWMProfileManager::SaveProfileEx(IzrmmWMProfile* profileObject, LONG flags, BSTR* pText) {
  ZRMM_MANAGER_CHECK(pText)
  CComPtr<IWMProfile> profile;
  // A null profile object is not refused here: profile stays null and the runtime's SaveProfile
  // decides the result.
  if (profileObject) {
    HRESULT hr = UnwrapWMProfile(profileObject, &profile);
    if (FAILED(hr)) return Error(hr);
  }
  // With the system flag, a profile that has an identifier is saved as a short reference. Without
  // an identifier it falls through and is saved in full.
  if (profile && (flags & zrmmWMProfileManager_Save_System)) {
    GUID id = GUID_NULL;
    if (CComQIPtr<IWMProfile2> two{profile.p}; two) {
      // Resets the identifier in case the failed call wrote part of it, so the test below sees no
      // identifier.
      if (FAILED(two->GetProfileID(&id))) id = GUID_NULL;
    }
    if (!IsEqualGUID(id, GUID_NULL)) {
      *pText = SysAllocString(SystemProfileReference(id).c_str());
      return *pText ? S_OK : Error(E_OUTOFMEMORY);
    }
  }
  // The runtime is called twice: with no buffer it reports the length needed, then it fills a
  // string of that length.
  DWORD length = 0;
  HRESULT hr = m_manager->SaveProfile(profile, nullptr, &length);
  if (FAILED(hr)) return Error(hr);
  if (length == 0) return Error(E_UNEXPECTED);
  // The string's length counts the runtime's terminating zero.
  BSTR text = SysAllocStringLen(nullptr, UINT(length));
  if (!text) return Error(E_OUTOFMEMORY);
  // For a text of 10 characters the length is 11: the runtime's zero fills the last counted place,
  // and SysAllocStringLen has added its own terminator after it.
  hr = m_manager->SaveProfile(profile, text, &length);
  if (FAILED(hr)) {
    // The string still belongs to this method until it is stored in pText, so a failure must free
    // it.
    SysFreeString(text);
    return Error(hr);
  }
  *pText = text;
  return S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::get_SystemProfileCount(LONG* pCount) {
  ZRMM_MANAGER_CHECK(pCount)
  DWORD count = 0;
  HRESULT hr = m_manager->GetSystemProfileCount(&count);
  if (FAILED(hr)) return Error(hr);
  *pCount = LONG(count);
  return S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::LoadSystemProfile(LONG index, IzrmmWMProfile** ppProfile) {
  ZRMM_MANAGER_CHECK(ppProfile)
  IWMProfile* profile = nullptr;
  // The index is passed on unchecked by this method: -1 becomes 4294967295, and the runtime's
  // answer is what the client gets.
  HRESULT hr = m_manager->LoadSystemProfile(DWORD(index), &profile);
  return WrapProfile(hr, profile, ppProfile);
}

STDMETHODIMP CzrmmWMProfileManager::get_SystemProfileVersion(LONG* pVersion) {
  ZRMM_MANAGER_CHECK(pVersion)
  CComQIPtr<IWMProfileManager2> two(m_manager);
  // The version members belong to IWMProfileManager2; a runtime manager without it gives
  // E_NOINTERFACE.
  if (!two) return Error(E_NOINTERFACE);
  WMT_VERSION version = 0;
  HRESULT hr = two->GetSystemProfileVersion(&version);
  if (FAILED(hr)) return Error(hr);
  *pVersion = LONG(version);
  return S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::put_SystemProfileVersion(LONG version) {
  // There is no output to check or clear, so the manager is tested directly instead of through the
  // macro.
  if (!m_manager) return Error(E_NOINTERFACE);
  CComQIPtr<IWMProfileManager2> two(m_manager);
  if (!two) return Error(E_NOINTERFACE);
  HRESULT hr = two->SetSystemProfileVersion(WMT_VERSION(version));
  return FAILED(hr) ? Error(hr) : S_OK;
}

// Needs a parameter called type in the method that uses it, and declares both the interface
// pointer and major there for the code that follows. The inner braces keep parsed out of the
// method's scope. It comes after ZRMM_MANAGER_CHECK, so the output is already cleared if the
// interface is absent or the identifier text does not parse.
#define ZRMM_CODEC_INFO(iface, name)                         \
  CComQIPtr<iface> name(m_manager);                          \
  if (!name) return Error(E_NOINTERFACE);                    \
  GUID major;                                                \
  {                                                          \
    HRESULT parsed = CLSIDFromString(type ? type : u"", &major); \
    if (FAILED(parsed)) return Error(parsed);                \
  }

STDMETHODIMP CzrmmWMProfileManager::GetCodecInfoCount(BSTR type, LONG* pCount) {
  ZRMM_MANAGER_CHECK(pCount)
  ZRMM_CODEC_INFO(IWMCodecInfo, info)
  DWORD count = 0;
  HRESULT hr = info->GetCodecInfoCount(major, &count);
  if (FAILED(hr)) return Error(hr);
  *pCount = LONG(count);
  return S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::GetCodecFormatCount(BSTR type, LONG codecIndex, LONG* pCount) {
  ZRMM_MANAGER_CHECK(pCount)
  ZRMM_CODEC_INFO(IWMCodecInfo, info)
  DWORD count = 0;
  // codecIndex counts within the codecs of the given media type, the range that GetCodecInfoCount
  // reports.
  HRESULT hr = info->GetCodecFormatCount(major, DWORD(codecIndex), &count);
  if (FAILED(hr)) return Error(hr);
  *pCount = LONG(count);
  return S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::GetCodecFormat(BSTR type, LONG codecIndex, LONG formatIndex,
                                                   IzrmmWMStreamConfig** ppConfig) {
  ZRMM_MANAGER_CHECK(ppConfig)
  ZRMM_CODEC_INFO(IWMCodecInfo, info)
  CComPtr<IWMStreamConfig> config;
  HRESULT hr = info->GetCodecFormat(major, DWORD(codecIndex), DWORD(formatIndex), &config);
  // The smart pointer drops the runtime's reference on return, so no helper like WrapProfile is
  // needed here.
  if (SUCCEEDED(hr)) hr = WrapRuntimeObject<IzrmmWMStreamConfig>(CreateWMStreamConfigObject, config.p, ppConfig);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::GetCodecName(BSTR type, LONG codecIndex, BSTR* pName) {
  ZRMM_MANAGER_CHECK(pName)
  ZRMM_CODEC_INFO(IWMCodecInfo2, info)
  DWORD length = 0;
  // Same two calls as in SaveProfileEx: length first, then the text. Names need the newer
  // IWMCodecInfo2 interface.
  HRESULT hr = info->GetCodecName(major, DWORD(codecIndex), nullptr, &length);
  if (FAILED(hr)) return Error(hr);
  BSTR text = SysAllocStringLen(nullptr, UINT(length));
  if (!text) return Error(E_OUTOFMEMORY);
  hr = info->GetCodecName(major, DWORD(codecIndex), text, &length);
  if (FAILED(hr)) {
    SysFreeString(text);
    return Error(hr);
  }
  *pName = text;
  return S_OK;
}

STDMETHODIMP CzrmmWMProfileManager::GetCodecFormatDesc(BSTR type, LONG codecIndex, LONG formatIndex, BSTR* pText) {
  ZRMM_MANAGER_CHECK(pText)
  ZRMM_CODEC_INFO(IWMCodecInfo2, info)
  DWORD length = 0;
  // The first null declines the stream configuration that this call can also return; the second
  // asks for the length only.
  HRESULT hr = info->GetCodecFormatDesc(major, DWORD(codecIndex), DWORD(formatIndex), nullptr, nullptr, &length);
  if (FAILED(hr)) return Error(hr);
  BSTR text = SysAllocStringLen(nullptr, UINT(length));
  if (!text) return Error(E_OUTOFMEMORY);
  hr = info->GetCodecFormatDesc(major, DWORD(codecIndex), DWORD(formatIndex), nullptr, text, &length);
  if (FAILED(hr)) {
    SysFreeString(text);
    return Error(hr);
  }
  *pText = text;
  // From here the caller owns the string and must free it with SysFreeString.
  return S_OK;
}
