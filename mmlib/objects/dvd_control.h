// CzrmmDVDControl (class zrmmDVDControl): DVD-Video navigation for automation clients over the
// DVD navigator of a conversion or playback graph. Every member is one call of the navigator's
// IDvdControl2 or IDvdInfo2, with the arguments and results turned between automation types and
// the navigator's. The object keeps no DVD state; its owner hands it the navigator
// (SetWrappedObject) when a build finds one and takes it away (null) when the graph goes.
//
// Timecodes cross as one LONG: hours in bits 0-7, minutes 8-15, seconds 16-23, frames 24-31.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <dshow.h>

#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

class CGraphBuilder;

DEFINE_GUID(CLSID_zrmmDVDControl, 0x0017107C, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// The navigator's parental levels as mask bits (GetTitleParentalLevels).
enum zrmmDVD_PARENTAL_LEVEL : LONG {
  zrmmDVD_PARENTAL_LEVEL_8 = 0x8000,
  zrmmDVD_PARENTAL_LEVEL_7 = 0x4000,
  zrmmDVD_PARENTAL_LEVEL_6 = 0x2000,
  zrmmDVD_PARENTAL_LEVEL_5 = 0x1000,
  zrmmDVD_PARENTAL_LEVEL_4 = 0x0800,
  zrmmDVD_PARENTAL_LEVEL_3 = 0x0400,
  zrmmDVD_PARENTAL_LEVEL_2 = 0x0200,
  zrmmDVD_PARENTAL_LEVEL_1 = 0x0100,
};

// The members in slot order.
ZR_INTERFACE(IzrmmDVDControl, "0017107D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(GetButtonAtPosition)(LONG x, LONG y, LONG * pButton) PURE;
  STDMETHOD(GetButtonTop)(LONG button, LONG * pVal) PURE;
  STDMETHOD(GetButtonLeft)(LONG button, LONG * pVal) PURE;
  STDMETHOD(GetButtonWidth)(LONG button, LONG * pVal) PURE;
  STDMETHOD(GetButtonHeight)(LONG button, LONG * pVal) PURE;
  STDMETHOD(get_CurrentButton)(LONG * pVal) PURE;
  STDMETHOD(get_ButtonsAvailable)(LONG * pVal) PURE;
  STDMETHOD(get_DefaultMenuLanguage)(LONG * pVal) PURE;
  STDMETHOD(put_DefaultMenuLanguage)(LONG newVal) PURE;
  STDMETHOD(GetNumberOfChapters)(LONG title, LONG * pVal) PURE;
  STDMETHOD(get_TotalTitleTime)(LONG * pVal) PURE;
  STDMETHOD(get_TitleTimecodeFlags)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentAngle)(LONG * pVal) PURE;
  STDMETHOD(put_CurrentAngle)(LONG newVal) PURE;
  STDMETHOD(get_AnglesAvailable)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentUOPS)(LONG * pVal) PURE;
  STDMETHOD(GetAudioLanguage)(LONG stream, LONG * pVal) PURE;
  STDMETHOD(get_CurrentAudioStream)(LONG * pVal) PURE;
  STDMETHOD(put_CurrentAudioStream)(LONG newVal) PURE;
  STDMETHOD(get_AudioStreamsAvailable)(LONG * pVal) PURE;
  STDMETHOD(get_DefaultAudioLanguage)(LONG * pVal) PURE;
  STDMETHOD(get_DefaultAudioLanguageExt)(LONG * pVal) PURE;
  STDMETHOD(IsAudioStreamEnabled)(LONG stream, VARIANT_BOOL * pVal) PURE;
  STDMETHOD(get_CurrentSubpictureStream)(LONG * pVal) PURE;
  STDMETHOD(put_CurrentSubpictureStream)(LONG newVal) PURE;
  STDMETHOD(get_SubpictureStreamsAvailable)(LONG * pVal) PURE;
  STDMETHOD(get_DefaultSubpictureLanguage)(LONG * pVal) PURE;
  STDMETHOD(get_DefaultSubpictureLanguageExt)(LONG * pVal) PURE;
  STDMETHOD(GetSubpictureLanguage)(LONG stream, LONG * pVal) PURE;
  STDMETHOD(IsSubpictureStreamEnabled)(LONG stream, VARIANT_BOOL * pVal) PURE;
  STDMETHOD(get_PlayerParentalLevel)(LONG * pVal) PURE;
  STDMETHOD(get_PlayerParentalCountry)(LONG * pVal) PURE;
  STDMETHOD(GetTitleParentalLevels)(LONG title, LONG * pVal) PURE;
  STDMETHOD(get_CurrentDomain)(LONG * pVal) PURE;
  STDMETHOD(Pause)(LONG State) PURE;
  STDMETHOD(PlayAtTime)(LONG Timecode) PURE;
  STDMETHOD(PlayAtTimeInTitle)(LONG title, LONG Timecode) PURE;
  STDMETHOD(PlayBackwards)(double speed) PURE;
  STDMETHOD(PlayChapter)(LONG chapter) PURE;
  STDMETHOD(PlayChapterInTitle)(LONG title, LONG chapter) PURE;
  STDMETHOD(PlayChaptersAutoStop)(LONG title, LONG chapter, LONG chapterstoplay) PURE;
  STDMETHOD(PlayForwards)(double speed) PURE;
  STDMETHOD(PlayNextChapter)() PURE;
  STDMETHOD(PlayPeriodInTitleAutoStop)(LONG title, LONG starttime, LONG stoptime) PURE;
  STDMETHOD(PlayPrevChapter)() PURE;
  STDMETHOD(PlayTitle)(LONG title) PURE;
  STDMETHOD(ReplayChapter)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(ActivateAtPosition)(LONG x, LONG y) PURE;
  STDMETHOD(ActivateButton)() PURE;
  STDMETHOD(Resume)() PURE;
  STDMETHOD(ReturnFromSubmenu)() PURE;
  STDMETHOD(SelectAtPosition)(LONG x, LONG y) PURE;
  STDMETHOD(SelectAndActivateButton)(LONG button) PURE;
  STDMETHOD(SelectButton)(LONG button) PURE;
  STDMETHOD(SelectRelativeButton)(LONG dir) PURE;
  STDMETHOD(ShowMenu)(LONG menu) PURE;
  STDMETHOD(StillOff)() PURE;
  STDMETHOD(SelectDefaultAudioLanguage)(LONG Language, LONG ext) PURE;
  STDMETHOD(SelectDefaultSubpictureLanguage)(LONG Language, LONG ext) PURE;
  STDMETHOD(get_CurrentTitle)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentChapter)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentDiscSide)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentTime)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentVolume)(LONG * pVal) PURE;
  STDMETHOD(get_VolumesAvailable)(LONG * pVal) PURE;
  STDMETHOD(get_TitlesAvailable)(LONG * pVal) PURE;
  STDMETHOD(get_DVDDirectory)(BSTR * pVal) PURE;
  STDMETHOD(put_DVDDirectory)(BSTR newVal) PURE;
  STDMETHOD(GetGPRM)(LONG Index, LONG * pVal) PURE;
  STDMETHOD(GetSPRM)(LONG Index, LONG * pVal) PURE;
  STDMETHOD(SetGPRM)(LONG Index, LONG newVal) PURE;
  STDMETHOD(get_DVDUniqueID)(BSTR * pVal) PURE;
  STDMETHOD(GetDVDTextLanguageLCID)(LONG Index, LONG * pVal) PURE;
  STDMETHOD(get_DVDTextNumberOfLanguages)(LONG * pVal) PURE;
  STDMETHOD(GetDVDTextNumberOfStrings)(LONG Index, LONG * pVal) PURE;
  STDMETHOD(GetDVDTextString)(LONG langindex, LONG strindex, BSTR * pVal) PURE;
  STDMETHOD(GetDVDTextStringType)(LONG langindex, LONG strindex, LONG * pVal) PURE;
  STDMETHOD(SelectParentalCountry)(LONG country, BSTR username, BSTR password) PURE;
  STDMETHOD(SelectParentalLevel)(LONG level, BSTR username, BSTR password) PURE;
  STDMETHOD(AcceptParentalLevelChange)(LONG accept) PURE;
  STDMETHOD(NotifyParentalLevelChange)(LONG notify) PURE;
  STDMETHOD(get_SubpictureOn)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_SubpictureOn)(VARIANT_BOOL newVal) PURE;
};

class ATL_NO_VTABLE CzrmmDVDControl : public CComObjectRootEx<CComSingleThreadModel>,
                                      public IDispatchImpl<IzrmmDVDControl>,
                                      public IzrmmObjectWrapper,
                                      public ISupportErrorInfo,
                                      public CzrmmError<CLSID_zrmmDVDControl, IID_IzrmmDVDControl> {
 public:
  using CzrmmError<CLSID_zrmmDVDControl, IID_IzrmmDVDControl>::Error;

  BEGIN_COM_MAP(CzrmmDVDControl)
  COM_INTERFACE_ENTRY(IzrmmDVDControl)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmDVDControl)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // A new object with one reference, wrapping `navigator` (may be null).
  static HRESULT Create(IUnknown* navigator, CzrmmDVDControl** ppControl);
  // The owners' part: when the builder's graph holds a navigator, the object in `slot` (made
  // when there is none) is handed it; Detach hands it null and releases it; HandOut gives the
  // object as IDispatch with a new reference, or null.
  static void Attach(CGraphBuilder* builder, CzrmmDVDControl** slot);
  static void Detach(CzrmmDVDControl** slot);
  static IDispatch* HandOut(CzrmmDVDControl* control);

  void FinalRelease();

  // IzrmmObjectWrapper
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // IzrmmDVDControl
  STDMETHODIMP GetButtonAtPosition(LONG x, LONG y, LONG* pButton) override;
  STDMETHODIMP GetButtonTop(LONG button, LONG* pVal) override;
  STDMETHODIMP GetButtonLeft(LONG button, LONG* pVal) override;
  STDMETHODIMP GetButtonWidth(LONG button, LONG* pVal) override;
  STDMETHODIMP GetButtonHeight(LONG button, LONG* pVal) override;
  STDMETHODIMP get_CurrentButton(LONG* pVal) override;
  STDMETHODIMP get_ButtonsAvailable(LONG* pVal) override;
  STDMETHODIMP get_DefaultMenuLanguage(LONG* pVal) override;
  STDMETHODIMP put_DefaultMenuLanguage(LONG newVal) override;
  STDMETHODIMP GetNumberOfChapters(LONG title, LONG* pVal) override;
  STDMETHODIMP get_TotalTitleTime(LONG* pVal) override;
  STDMETHODIMP get_TitleTimecodeFlags(LONG* pVal) override;
  STDMETHODIMP get_CurrentAngle(LONG* pVal) override;
  STDMETHODIMP put_CurrentAngle(LONG newVal) override;
  STDMETHODIMP get_AnglesAvailable(LONG* pVal) override;
  STDMETHODIMP get_CurrentUOPS(LONG* pVal) override;
  STDMETHODIMP GetAudioLanguage(LONG stream, LONG* pVal) override;
  STDMETHODIMP get_CurrentAudioStream(LONG* pVal) override;
  STDMETHODIMP put_CurrentAudioStream(LONG newVal) override;
  STDMETHODIMP get_AudioStreamsAvailable(LONG* pVal) override;
  STDMETHODIMP get_DefaultAudioLanguage(LONG* pVal) override;
  STDMETHODIMP get_DefaultAudioLanguageExt(LONG* pVal) override;
  STDMETHODIMP IsAudioStreamEnabled(LONG stream, VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_CurrentSubpictureStream(LONG* pVal) override;
  STDMETHODIMP put_CurrentSubpictureStream(LONG newVal) override;
  STDMETHODIMP get_SubpictureStreamsAvailable(LONG* pVal) override;
  STDMETHODIMP get_DefaultSubpictureLanguage(LONG* pVal) override;
  STDMETHODIMP get_DefaultSubpictureLanguageExt(LONG* pVal) override;
  STDMETHODIMP GetSubpictureLanguage(LONG stream, LONG* pVal) override;
  STDMETHODIMP IsSubpictureStreamEnabled(LONG stream, VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_PlayerParentalLevel(LONG* pVal) override;
  STDMETHODIMP get_PlayerParentalCountry(LONG* pVal) override;
  STDMETHODIMP GetTitleParentalLevels(LONG title, LONG* pVal) override;
  STDMETHODIMP get_CurrentDomain(LONG* pVal) override;
  STDMETHODIMP Pause(LONG State) override;
  STDMETHODIMP PlayAtTime(LONG Timecode) override;
  STDMETHODIMP PlayAtTimeInTitle(LONG title, LONG Timecode) override;
  STDMETHODIMP PlayBackwards(double speed) override;
  STDMETHODIMP PlayChapter(LONG chapter) override;
  STDMETHODIMP PlayChapterInTitle(LONG title, LONG chapter) override;
  STDMETHODIMP PlayChaptersAutoStop(LONG title, LONG chapter, LONG chapterstoplay) override;
  STDMETHODIMP PlayForwards(double speed) override;
  STDMETHODIMP PlayNextChapter() override;
  STDMETHODIMP PlayPeriodInTitleAutoStop(LONG title, LONG starttime, LONG stoptime) override;
  STDMETHODIMP PlayPrevChapter() override;
  STDMETHODIMP PlayTitle(LONG title) override;
  STDMETHODIMP ReplayChapter() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP ActivateAtPosition(LONG x, LONG y) override;
  STDMETHODIMP ActivateButton() override;
  STDMETHODIMP Resume() override;
  STDMETHODIMP ReturnFromSubmenu() override;
  STDMETHODIMP SelectAtPosition(LONG x, LONG y) override;
  STDMETHODIMP SelectAndActivateButton(LONG button) override;
  STDMETHODIMP SelectButton(LONG button) override;
  STDMETHODIMP SelectRelativeButton(LONG dir) override;
  STDMETHODIMP ShowMenu(LONG menu) override;
  STDMETHODIMP StillOff() override;
  STDMETHODIMP SelectDefaultAudioLanguage(LONG Language, LONG ext) override;
  STDMETHODIMP SelectDefaultSubpictureLanguage(LONG Language, LONG ext) override;
  STDMETHODIMP get_CurrentTitle(LONG* pVal) override;
  STDMETHODIMP get_CurrentChapter(LONG* pVal) override;
  STDMETHODIMP get_CurrentDiscSide(LONG* pVal) override;
  STDMETHODIMP get_CurrentTime(LONG* pVal) override;
  STDMETHODIMP get_CurrentVolume(LONG* pVal) override;
  STDMETHODIMP get_VolumesAvailable(LONG* pVal) override;
  STDMETHODIMP get_TitlesAvailable(LONG* pVal) override;
  STDMETHODIMP get_DVDDirectory(BSTR* pVal) override;
  STDMETHODIMP put_DVDDirectory(BSTR newVal) override;
  STDMETHODIMP GetGPRM(LONG Index, LONG* pVal) override;
  STDMETHODIMP GetSPRM(LONG Index, LONG* pVal) override;
  STDMETHODIMP SetGPRM(LONG Index, LONG newVal) override;
  STDMETHODIMP get_DVDUniqueID(BSTR* pVal) override;
  STDMETHODIMP GetDVDTextLanguageLCID(LONG Index, LONG* pVal) override;
  STDMETHODIMP get_DVDTextNumberOfLanguages(LONG* pVal) override;
  STDMETHODIMP GetDVDTextNumberOfStrings(LONG Index, LONG* pVal) override;
  STDMETHODIMP GetDVDTextString(LONG langindex, LONG strindex, BSTR* pVal) override;
  STDMETHODIMP GetDVDTextStringType(LONG langindex, LONG strindex, LONG* pVal) override;
  STDMETHODIMP SelectParentalCountry(LONG country, BSTR username, BSTR password) override;
  STDMETHODIMP SelectParentalLevel(LONG level, BSTR username, BSTR password) override;
  STDMETHODIMP AcceptParentalLevelChange(LONG accept) override;
  STDMETHODIMP NotifyParentalLevelChange(LONG notify) override;
  STDMETHODIMP get_SubpictureOn(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_SubpictureOn(VARIANT_BOOL newVal) override;

 private:
  // The navigator's answer: a failure reported and returned, success as S_OK.
  HRESULT Done(HRESULT hr) { return FAILED(hr) ? Error(hr) : S_OK; }
  // A query: the interface check, then the out pointer's, then `read` (the navigator's info and
  // where to put the value); a failure of the navigator reported and returned, the out value
  // set only on success.
  template <class T, class F>
  HRESULT Query(T* pVal, F read) {
    if (!m_info) return Error(E_NOINTERFACE);
    if (!pVal) return Error(E_POINTER);
    T value{};
    HRESULT hr = read(m_info, &value);
    if (FAILED(hr)) return Error(hr);
    *pVal = value;
    return S_OK;
  }
  HRESULT ButtonRect(LONG button, LONG* pVal, LONG (*part)(const RECT&));
  HRESULT Location(LONG* pVal, LONG (*part)(const DVD_PLAYBACK_LOCATION2&));
  HRESULT Volume(LONG* pVal, LONG (*part)(ULONG volumes, ULONG volume, DVD_DISC_SIDE side, ULONG titles));

  IUnknown* m_wrapped = nullptr;
  IDvdControl2* m_control = nullptr;
  IDvdInfo2* m_info = nullptr;
};

// Parental-control logins: a user name and password that may change the player's parental
// country and level. Kept in the machine's registry as salted PBKDF2-SHA256 digests, never as
// the password itself; there is no built-in login.
namespace zrmm::parental {
// S_OK when the pair is a stored login; E_ACCESSDENIED otherwise (no login stored, an unknown
// user, a wrong password, an empty user name).
HRESULT VerifyLogin(const char16_t* user, const char16_t* password);
// Stores (or replaces) a login; E_INVALIDARG for an empty user name or password.
HRESULT SetLogin(const char16_t* user, const char16_t* password);
// Removes a login; S_OK also when there was none.
HRESULT RemoveLogin(const char16_t* user);
}  // namespace zrmm::parental
