// The DVD control object: each member one call of the navigator.
#include "objects/dvd_control.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <new>

#include "collections/moniker_collection.h"
#include "filters/dvd_check.h"
#include "graph/graph_builder.h"

namespace {

// Counted in characters, not bytes, as GetDVDDirectory expects. It sizes only the first attempt;
// get_DVDDirectory allocates again when the navigator reports a longer path.
constexpr ULONG kDirectoryChars = 520;

// One hour, two minutes, three seconds and four frames give 0x04030201. Each byte is widened to
// ULONG before its shift, so a frame byte of 128 or more does not shift into the sign bit of an
// int; the resulting LONG is then simply negative.
LONG PackTimecode(const DVD_HMSF_TIMECODE& tc) {
  return LONG(ULONG(tc.bHours) | ULONG(tc.bMinutes) << 8 | ULONG(tc.bSeconds) << 16 | ULONG(tc.bFrames) << 24);
}

// The inverse of PackTimecode: 0x04030201 gives back 1, 2, 3 and 4. Going through ULONG keeps the
// right shifts free of sign extension, and each BYTE conversion drops the higher bits. No field is
// range-checked, so 99 minutes goes to the navigator as it is.
DVD_HMSF_TIMECODE UnpackTimecode(LONG value) {
  ULONG v = ULONG(value);
  return DVD_HMSF_TIMECODE{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

// VARIANT_TRUE is -1 while a BOOL is usually 1, so a plain cast would give automation clients a
// value that does not compare equal to True.
VARIANT_BOOL Bool(BOOL b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Readers of one value out of the navigator's records; each gives the navigator's HRESULT.
using Info = IDvdInfo2;

// An (available, current) pair: the current one or the count.
template <HRESULT (STDMETHODCALLTYPE Info::*Get)(ULONG*, ULONG*), bool kCurrent>
HRESULT ReadPair(Info* info, LONG* value) {
  // Zeroed because the value is written below whatever the call returns. That holds for the other
  // readers here too: Query gives them a temporary and drops it on failure, so the caller's
  // variable is not touched.
  ULONG available = 0, current = 0;
  HRESULT hr = (info->*Get)(&available, &current);
  *value = LONG(kCurrent ? current : available);
  return hr;
}

// The subpicture record: 0 the count, 1 the current stream.
template <int kPart>
HRESULT ReadSubpicture(Info* info, LONG* value) {
  // The navigator gives three results here, so ReadPair, which takes a getter of two, does not
  // fit.
  ULONG available = 0, current = 0;
  BOOL disabled = FALSE;
  HRESULT hr = info->GetCurrentSubpicture(&available, &current, &disabled);
  *value = LONG(kPart == 0 ? available : current);
  return hr;
}

// A default language and its extension: the language or the extension.
template <class Ext, HRESULT (STDMETHODCALLTYPE Info::*Get)(LCID*, Ext*), bool kExtension>
HRESULT ReadLanguage(Info* info, LONG* value) {
  // One call fills both halves; kExtension picks at compile time which one the property returns.
  LCID lcid = 0;
  Ext ext{};
  HRESULT hr = (info->*Get)(&lcid, &ext);
  *value = kExtension ? LONG(ext) : LONG(lcid);
  return hr;
}

// One number of a stream or title.
template <class T, HRESULT (STDMETHODCALLTYPE Info::*Get)(ULONG, T*)>
auto ReadOf(LONG index) {
  // The index is captured by value because the lambda runs inside Query, after ReadOf has
  // returned.
  return [index](Info* info, LONG* value) {
    T v{};
    // A negative index is not refused here: -1 reaches the navigator as 4294967295, and its answer
    // decides the result.
    HRESULT hr = (info->*Get)(ULONG(index), &v);
    *value = LONG(v);
    return hr;
  };
}

// A stream's enabled flag.
template <HRESULT (STDMETHODCALLTYPE Info::*Get)(ULONG, BOOL*)>
auto ReadEnabled(LONG stream) {
  return [stream](Info* info, VARIANT_BOOL* value) {
    // The navigator writes a 4-byte BOOL and the property is a 2-byte VARIANT_BOOL, so the flag
    // needs a local of its own before it is converted.
    BOOL enabled = FALSE;
    HRESULT hr = (info->*Get)(ULONG(stream), &enabled);
    *value = Bool(enabled);
    return hr;
  };
}

// One register of the navigator's general or system registers; an index outside them is
// refused before the navigator is asked.
template <class Array, HRESULT (STDMETHODCALLTYPE Info::*Get)(Array*)>
auto ReadRegister(LONG index) {
  // The return type is spelled out so that both returns convert to HRESULT, whatever type the
  // error constant has.
  return [index](Info* info, LONG* value) -> HRESULT {
    Array registers = {};
    // The limit comes from the array type: GPRMARRAY has 16 entries, so 0 to 15 pass, and
    // SPRMARRAY has 24, so 0 to 23 pass. Without this check the read after the call would run
    // outside the local array. The refusal goes back through Query, which reports it like a
    // navigator failure.
    if (index < 0 || index >= LONG(std::size(registers))) return E_INVALIDARG;
    // The navigator has no call for a single register, so the whole set is fetched for each read.
    HRESULT hr = (info->*Get)(&registers);
    *value = LONG(registers[index]);
    return hr;
  };
}

}  // namespace

// The out parameter check of every query, after the interface check.
#define ZRMM_DVD_INFO(out)                  \
  if (!m_info) return Error(E_NOINTERFACE); \
  if (!(out)) return Error(E_POINTER);
// The macro returns from the method that uses it, so it has to stand before the first use of
// m_control. The same E_NOINTERFACE comes back whether nothing is wrapped or the wrapped object
// lacks IDvdControl2.
#define ZRMM_DVD_CONTROL() \
  if (!m_control) return Error(E_NOINTERFACE);

HRESULT CzrmmDVDControl::Create(IUnknown* navigator, CzrmmDVDControl** ppControl) {
  if (!ppControl) return E_POINTER;
  *ppControl = nullptr;
  // A CComObjectCached locks the module only while references beyond the first exist, so the
  // owner's own reference does not keep the server loaded.
  CComObjectCached<CzrmmDVDControl>* object = nullptr;
  HRESULT hr = zrmm::monikers::CreateCachedObject(&object);
  if (FAILED(hr)) return hr;
  // The result needs no check, as SetWrappedObject returns S_OK on each path. A navigator without
  // the DVD interfaces still yields an object, whose members then answer E_NOINTERFACE.
  object->SetWrappedObject(navigator);
  *ppControl = object;
  return S_OK;
}

// Without a navigator in the graph the slot stays as it was. An object already in the slot is
// reused, so clients that hold it from HandOut reach the new navigator through the same pointer.
void CzrmmDVDControl::Attach(CGraphBuilder* builder, CzrmmDVDControl** slot) {
  IDvdControl2* navigator = nullptr;
  if (FAILED(builder->FindInterfaceInGraph(IID_IDvdControl2, reinterpret_cast<void**>(&navigator))) || !navigator)
    return;
  // The short circuit calls Create only for an empty slot. A new object starts with null, so new
  // and reused ones get the navigator by the same call; if Create fails, only the release below
  // remains to be done.
  if (*slot || SUCCEEDED(Create(nullptr, slot))) (*slot)->SetWrappedObject(navigator);
  // Gives back the reference from the graph search. The control took references of its own in
  // SetWrappedObject, so the navigator stays alive for it.
  navigator->Release();
}

// Clients may still hold the object after the owner's release. Taking the navigator away first
// makes their later calls end in E_NOINTERFACE and stops them from keeping the navigator alive.
void CzrmmDVDControl::Detach(CzrmmDVDControl** slot) {
  if (!*slot) return;
  (*slot)->SetWrappedObject(nullptr);
  // The class inherits IUnknown through several interfaces, so the cast names the one whose
  // Release is called.
  static_cast<IzrmmDVDControl*>(*slot)->Release();
  *slot = nullptr;
}

IDispatch* CzrmmDVDControl::HandOut(CzrmmDVDControl* control) {
  if (!control) return nullptr;
  // Goes through IzrmmDVDControl, the same base the COM map uses for IDispatch, so the pointer
  // agrees with what QueryInterface gives.
  IDispatch* dispatch = static_cast<IzrmmDVDControl*>(control);
  dispatch->AddRef();
  return dispatch;
}

// ATL calls this when the last reference goes; passing null releases whatever is still held.
void CzrmmDVDControl::FinalRelease() { SetWrappedObject(nullptr); }

// ---- IzrmmObjectWrapper, ISupportErrorInfo ----

STDMETHODIMP CzrmmDVDControl::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_wrapped) return E_NOINTERFACE;
  // QueryInterface adds the reference that the caller must release, and returns the object's
  // identity pointer, which can differ from the stored one.
  return m_wrapped->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// Replaces all three pointers together, so m_control and m_info belong to the object in m_wrapped.
// Null just empties the control.
STDMETHODIMP CzrmmDVDControl::SetWrappedObject(IUnknown* pObject) {
  // Taken before the old references are released: if the same object is set again, releasing first
  // could destroy it before it is stored.
  if (pObject) pObject->AddRef();
  if (m_wrapped) m_wrapped->Release();
  if (m_control) m_control->Release();
  if (m_info) m_info->Release();
  m_control = nullptr;
  m_info = nullptr;
  m_wrapped = pObject;
  if (pObject) {
    // The two interfaces are asked for separately and each success holds its own reference. An
    // object with only one of them is accepted: with IDvdInfo2 alone the queries work and the
    // commands answer E_NOINTERFACE.
    if (FAILED(pObject->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&m_control)))) m_control = nullptr;
    if (FAILED(pObject->QueryInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&m_info)))) m_info = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CzrmmDVDControl::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_OK tells automation clients that error details set through Error may be fetched for this
  // interface.
  return IsEqualIID(riid, IID_IzrmmDVDControl) ? S_OK : S_FALSE;
}

// ---- buttons ----

STDMETHODIMP CzrmmDVDControl::GetButtonAtPosition(LONG x, LONG y, LONG* pButton) {
  ZRMM_DVD_INFO(pButton)
  ULONG button = 0;
  HRESULT hr = m_info->GetButtonAtPosition(POINT{x, y}, &button);
  if (FAILED(hr)) return Error(hr);
  *pButton = LONG(button);
  // Returns the navigator's own success code, unlike Query, which turns each success into S_OK.
  return hr;
}

// Shared by the four button measures: each passes a lambda without captures, which converts to the
// plain function pointer `part`. `part` also runs on the zeroed rectangle of a failed call, and
// Query then discards the result.
HRESULT CzrmmDVDControl::ButtonRect(LONG button, LONG* pVal, LONG (*part)(const RECT&)) {
  return Query(pVal, [button, part](Info* info, LONG* value) {
    RECT rect{};
    HRESULT hr = info->GetButtonRect(ULONG(button), &rect);
    *value = part(rect);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::GetButtonTop(LONG button, LONG* pVal) {
  return ButtonRect(button, pVal, [](const RECT& r) { return r.top; });
}
STDMETHODIMP CzrmmDVDControl::GetButtonLeft(LONG button, LONG* pVal) {
  return ButtonRect(button, pVal, [](const RECT& r) { return r.left; });
}
// A button from left 100 to right 180 gives 80. Height is formed the same way from top and bottom.
STDMETHODIMP CzrmmDVDControl::GetButtonWidth(LONG button, LONG* pVal) {
  return ButtonRect(button, pVal, [](const RECT& r) { return r.right - r.left; });
}
STDMETHODIMP CzrmmDVDControl::GetButtonHeight(LONG button, LONG* pVal) {
  return ButtonRect(button, pVal, [](const RECT& r) { return r.bottom - r.top; });
}

// The navigator fills the number of buttons first and the current one second; `true` picks the
// second. get_ButtonsAvailable makes the same call and takes the first.
STDMETHODIMP CzrmmDVDControl::get_CurrentButton(LONG* pVal) {
  return Query(pVal, ReadPair<&Info::GetCurrentButton, true>);
}

STDMETHODIMP CzrmmDVDControl::get_ButtonsAvailable(LONG* pVal) {
  return Query(pVal, ReadPair<&Info::GetCurrentButton, false>);
}

// ---- languages, titles, angles ----

STDMETHODIMP CzrmmDVDControl::get_DefaultMenuLanguage(LONG* pVal) {
  // An LCID is unsigned and crosses as a LONG with the same bits, so 0x0409 reads as 1033.
  return Query(pVal, [](Info* info, LONG* value) {
    LCID lcid = 0;
    HRESULT hr = info->GetDefaultMenuLanguage(&lcid);
    *value = LONG(lcid);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::put_DefaultMenuLanguage(LONG newVal) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectDefaultMenuLanguage(LCID(newVal)));
}

STDMETHODIMP CzrmmDVDControl::GetNumberOfChapters(LONG title, LONG* pVal) {
  return Query(pVal, ReadOf<ULONG, &Info::GetNumberOfChapters>(title));
}

// A title of one hour and thirty minutes reads as 1 + 30 * 256 = 7681; clients must take the bytes
// apart and not treat the number as seconds.
STDMETHODIMP CzrmmDVDControl::get_TotalTitleTime(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    DVD_HMSF_TIMECODE total{};
    ULONG flags = 0;
    HRESULT hr = info->GetTotalTitleTime(&total, &flags);
    *value = PackTimecode(total);
    return hr;
  });
}

// Same call as get_TotalTitleTime, keeping the flags that tell how its timecode is to be read.
STDMETHODIMP CzrmmDVDControl::get_TitleTimecodeFlags(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    DVD_HMSF_TIMECODE total{};
    ULONG flags = 0;
    HRESULT hr = info->GetTotalTitleTime(&total, &flags);
    *value = LONG(flags);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::get_CurrentAngle(LONG* pVal) {
  return Query(pVal, ReadPair<&Info::GetCurrentAngle, true>);
}

// The command goes out with no flags and no command object requested, as do the other commands
// here that end in `0, nullptr`. S_OK therefore means the navigator took the request, and the
// current angle may change only later.
STDMETHODIMP CzrmmDVDControl::put_CurrentAngle(LONG newVal) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectAngle(ULONG(newVal), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::get_AnglesAvailable(LONG* pVal) {
  return Query(pVal, ReadPair<&Info::GetCurrentAngle, false>);
}

// A bit mask of user operations, passed on unchanged; clients should test bits and not compare
// sizes, as a set top bit would make the LONG negative.
STDMETHODIMP CzrmmDVDControl::get_CurrentUOPS(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    ULONG uops = 0;
    HRESULT hr = info->GetCurrentUOPS(&uops);
    *value = LONG(uops);
    return hr;
  });
}

// ---- audio and subpictures ----

STDMETHODIMP CzrmmDVDControl::GetAudioLanguage(LONG stream, LONG* pVal) {
  return Query(pVal, ReadOf<LCID, &Info::GetAudioLanguage>(stream));
}

STDMETHODIMP CzrmmDVDControl::get_CurrentAudioStream(LONG* pVal) {
  return Query(pVal, ReadPair<&Info::GetCurrentAudio, true>);
}

STDMETHODIMP CzrmmDVDControl::put_CurrentAudioStream(LONG newVal) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectAudioStream(ULONG(newVal), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::get_AudioStreamsAvailable(LONG* pVal) {
  return Query(pVal, ReadPair<&Info::GetCurrentAudio, false>);
}

STDMETHODIMP CzrmmDVDControl::get_DefaultAudioLanguage(LONG* pVal) {
  return Query(pVal, ReadLanguage<DVD_AUDIO_LANG_EXT, &Info::GetDefaultAudioLanguage, false>);
}

// Makes the same call as get_DefaultAudioLanguage; a client reading both properties makes two
// calls.
STDMETHODIMP CzrmmDVDControl::get_DefaultAudioLanguageExt(LONG* pVal) {
  return Query(pVal, ReadLanguage<DVD_AUDIO_LANG_EXT, &Info::GetDefaultAudioLanguage, true>);
}

STDMETHODIMP CzrmmDVDControl::IsAudioStreamEnabled(LONG stream, VARIANT_BOOL* pVal) {
  return Query(pVal, ReadEnabled<&Info::IsAudioStreamEnabled>(stream));
}

STDMETHODIMP CzrmmDVDControl::get_CurrentSubpictureStream(LONG* pVal) {
  return Query(pVal, ReadSubpicture<1>);
}

STDMETHODIMP CzrmmDVDControl::put_CurrentSubpictureStream(LONG newVal) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectSubpictureStream(ULONG(newVal), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::get_SubpictureStreamsAvailable(LONG* pVal) {
  return Query(pVal, ReadSubpicture<0>);
}

STDMETHODIMP CzrmmDVDControl::get_DefaultSubpictureLanguage(LONG* pVal) {
  return Query(pVal, ReadLanguage<DVD_SUBPICTURE_LANG_EXT, &Info::GetDefaultSubpictureLanguage, false>);
}

STDMETHODIMP CzrmmDVDControl::get_DefaultSubpictureLanguageExt(LONG* pVal) {
  return Query(pVal, ReadLanguage<DVD_SUBPICTURE_LANG_EXT, &Info::GetDefaultSubpictureLanguage, true>);
}

STDMETHODIMP CzrmmDVDControl::GetSubpictureLanguage(LONG stream, LONG* pVal) {
  return Query(pVal, ReadOf<LCID, &Info::GetSubpictureLanguage>(stream));
}

STDMETHODIMP CzrmmDVDControl::IsSubpictureStreamEnabled(LONG stream, VARIANT_BOOL* pVal) {
  return Query(pVal, ReadEnabled<&Info::IsSubpictureStreamEnabled>(stream));
}

// The navigator reports whether the subpicture is disabled, so the flag is inverted: TRUE there
// becomes VARIANT_FALSE here.
STDMETHODIMP CzrmmDVDControl::get_SubpictureOn(VARIANT_BOOL* pVal) {
  return Query(pVal, [](Info* info, VARIANT_BOOL* value) {
    ULONG available = 0, current = 0;
    BOOL disabled = FALSE;
    HRESULT hr = info->GetCurrentSubpicture(&available, &current, &disabled);
    *value = Bool(!disabled);
    return hr;
  });
}

// The comparison accepts both VARIANT_TRUE (-1) and a plain 1 as on.
STDMETHODIMP CzrmmDVDControl::put_SubpictureOn(VARIANT_BOOL newVal) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SetSubpictureState(newVal != 0, 0, nullptr));
}

// ---- parental control ----

STDMETHODIMP CzrmmDVDControl::get_PlayerParentalLevel(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    ULONG level = 0;
    // The call fills level and country together, so it needs a place for both although only the
    // level is returned.
    BYTE country[2] = {};
    HRESULT hr = info->GetPlayerParentalLevel(&level, country);
    *value = LONG(level);
    return hr;
  });
}

// The first letter goes to bits 0-7 and the second to bits 8-15, so "US" (0x55, 0x53) reads as
// 0x5355, or 21333. SelectParentalCountry takes the same form, so a value read here can be passed
// back.
STDMETHODIMP CzrmmDVDControl::get_PlayerParentalCountry(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    ULONG level = 0;
    BYTE country[2] = {};
    HRESULT hr = info->GetPlayerParentalLevel(&level, country);
    *value = LONG(country[0]) | LONG(country[1]) << 8;
    return hr;
  });
}

// The result is a mask of the zrmmDVD_PARENTAL_LEVEL bits, not a level number: a title with levels
// 1 and 2 gives 0x0300.
STDMETHODIMP CzrmmDVDControl::GetTitleParentalLevels(LONG title, LONG* pVal) {
  return Query(pVal, ReadOf<ULONG, &Info::GetTitleParentalLevels>(title));
}

// The login is verified before the navigator is asked, and a refusal leaves the player's country
// as it was. A missing navigator is reported first, without looking at the login.
STDMETHODIMP CzrmmDVDControl::SelectParentalCountry(LONG country, BSTR username, BSTR password) {
  ZRMM_DVD_CONTROL()
  HRESULT hr = zrmm::parental::VerifyLogin(username, password);
  if (FAILED(hr)) return Error(hr);
  // Splits the number as get_PlayerParentalCountry joined it: 0x5355 gives 0x55, then 0x53. Bits
  // 16-31 are dropped.
  BYTE code[2] = {BYTE(country), BYTE(country >> 8)};
  return Done(m_control->SelectParentalCountry(code));
}

STDMETHODIMP CzrmmDVDControl::SelectParentalLevel(LONG level, BSTR username, BSTR password) {
  ZRMM_DVD_CONTROL()
  HRESULT hr = zrmm::parental::VerifyLogin(username, password);
  if (FAILED(hr)) return Error(hr);
  // The level is not range-checked here; -1 goes on as 0xFFFFFFFF.
  return Done(m_control->SelectParentalLevel(ULONG(level)));
}

// Answers a disc's request to change the parental level during playback. The navigator announces
// such requests when NotifyParentalLevelChange has turned the option on.
STDMETHODIMP CzrmmDVDControl::AcceptParentalLevelChange(LONG accept) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->AcceptParentalLevelChange(accept != 0));
}

STDMETHODIMP CzrmmDVDControl::NotifyParentalLevelChange(LONG notify) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SetOption(DVD_NotifyParentalLevelChange, notify != 0));
}

STDMETHODIMP CzrmmDVDControl::get_CurrentDomain(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    DVD_DOMAIN domain{};
    HRESULT hr = info->GetCurrentDomain(&domain);
    *value = LONG(domain);
    return hr;
  });
}

// ---- commands ----

STDMETHODIMP CzrmmDVDControl::Pause(LONG State) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->Pause(State != 0));
}

// Takes the packed form that get_CurrentTime returns, so a saved position can be passed straight
// back. For example, 0x1E01 is one hour and thirty minutes.
STDMETHODIMP CzrmmDVDControl::PlayAtTime(LONG Timecode) {
  ZRMM_DVD_CONTROL()
  DVD_HMSF_TIMECODE tc = UnpackTimecode(Timecode);
  return Done(m_control->PlayAtTime(&tc, 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayAtTimeInTitle(LONG title, LONG Timecode) {
  ZRMM_DVD_CONTROL()
  DVD_HMSF_TIMECODE tc = UnpackTimecode(Timecode);
  return Done(m_control->PlayAtTimeInTitle(ULONG(title), &tc, 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayBackwards(double speed) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayBackwards(speed, 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayChapter(LONG chapter) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayChapter(ULONG(chapter), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayChapterInTitle(LONG title, LONG chapter) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayChapterInTitle(ULONG(title), ULONG(chapter), 0, nullptr));
}

// The last argument is a count, not an end chapter: chapter 3 with a count of 2 plays chapters 3
// and 4.
STDMETHODIMP CzrmmDVDControl::PlayChaptersAutoStop(LONG title, LONG chapter, LONG chapterstoplay) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayChaptersAutoStop(ULONG(title), ULONG(chapter), ULONG(chapterstoplay), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayForwards(double speed) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayForwards(speed, 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayNextChapter() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayNextChapter(0, nullptr));
}

// Both times are packed timecodes and stoptime is a position in the title, not a duration. Their
// order is not checked here.
STDMETHODIMP CzrmmDVDControl::PlayPeriodInTitleAutoStop(LONG title, LONG starttime, LONG stoptime) {
  ZRMM_DVD_CONTROL()
  DVD_HMSF_TIMECODE start = UnpackTimecode(starttime), end = UnpackTimecode(stoptime);
  return Done(m_control->PlayPeriodInTitleAutoStop(ULONG(title), &start, &end, 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayPrevChapter() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayPrevChapter(0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::PlayTitle(LONG title) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->PlayTitle(ULONG(title), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::ReplayChapter() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->ReplayChapter(0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::Stop() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->Stop());
}

// The point is passed on without scaling, so it must already be in the coordinates the navigator
// uses for buttons.
STDMETHODIMP CzrmmDVDControl::ActivateAtPosition(LONG x, LONG y) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->ActivateAtPosition(POINT{x, y}));
}

STDMETHODIMP CzrmmDVDControl::ActivateButton() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->ActivateButton());
}

STDMETHODIMP CzrmmDVDControl::Resume() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->Resume(0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::ReturnFromSubmenu() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->ReturnFromSubmenu(0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::SelectAtPosition(LONG x, LONG y) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectAtPosition(POINT{x, y}));
}

STDMETHODIMP CzrmmDVDControl::SelectAndActivateButton(LONG button) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectAndActivateButton(ULONG(button)));
}

STDMETHODIMP CzrmmDVDControl::SelectButton(LONG button) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectButton(ULONG(button)));
}

// The number is cast to the navigator's enumeration unchecked: 1 is up, 2 down, 3 left and 4
// right.
STDMETHODIMP CzrmmDVDControl::SelectRelativeButton(LONG dir) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectRelativeButton(DVD_RELATIVE_BUTTON(dir)));
}

// `menu` is a DVD_MENU_ID value, also cast without a check; a number outside the enumeration is
// left to the navigator.
STDMETHODIMP CzrmmDVDControl::ShowMenu(LONG menu) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->ShowMenu(DVD_MENU_ID(menu), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::StillOff() {
  ZRMM_DVD_CONTROL()
  return Done(m_control->StillOff());
}

STDMETHODIMP CzrmmDVDControl::SelectDefaultAudioLanguage(LONG Language, LONG ext) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectDefaultAudioLanguage(LCID(Language), DVD_AUDIO_LANG_EXT(ext)));
}

STDMETHODIMP CzrmmDVDControl::SelectDefaultSubpictureLanguage(LONG Language, LONG ext) {
  ZRMM_DVD_CONTROL()
  return Done(m_control->SelectDefaultSubpictureLanguage(LCID(Language), DVD_SUBPICTURE_LANG_EXT(ext)));
}

// ---- location and volume ----

HRESULT CzrmmDVDControl::Location(LONG* pVal, LONG (*part)(const DVD_PLAYBACK_LOCATION2&)) {
  return Query(pVal, [part](Info* info, LONG* value) {
    DVD_PLAYBACK_LOCATION2 location{};
    HRESULT hr = info->GetCurrentLocation(&location);
    *value = part(location);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::get_CurrentTitle(LONG* pVal) {
  return Location(pVal, [](const DVD_PLAYBACK_LOCATION2& l) { return LONG(l.TitleNum); });
}
STDMETHODIMP CzrmmDVDControl::get_CurrentChapter(LONG* pVal) {
  return Location(pVal, [](const DVD_PLAYBACK_LOCATION2& l) { return LONG(l.ChapterNum); });
}
STDMETHODIMP CzrmmDVDControl::get_CurrentTime(LONG* pVal) {
  return Location(pVal, [](const DVD_PLAYBACK_LOCATION2& l) { return PackTimecode(l.TimeCode); });
}

// The navigator gives four volume facts in one call; `part` receives them all and returns the one
// its property needs. Three are ULONGs, so their order must match in this call and in each lambda
// below, as the compiler would not notice a swap.
HRESULT CzrmmDVDControl::Volume(LONG* pVal, LONG (*part)(ULONG, ULONG, DVD_DISC_SIDE, ULONG)) {
  return Query(pVal, [part](Info* info, LONG* value) {
    ULONG volumes = 0, volume = 0, titles = 0;
    DVD_DISC_SIDE side{};
    HRESULT hr = info->GetDVDVolumeInfo(&volumes, &volume, &side, &titles);
    *value = part(volumes, volume, side, titles);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::get_CurrentDiscSide(LONG* pVal) {
  return Volume(pVal, [](ULONG, ULONG, DVD_DISC_SIDE side, ULONG) { return LONG(side); });
}
STDMETHODIMP CzrmmDVDControl::get_CurrentVolume(LONG* pVal) {
  return Volume(pVal, [](ULONG, ULONG volume, DVD_DISC_SIDE, ULONG) { return LONG(volume); });
}
STDMETHODIMP CzrmmDVDControl::get_VolumesAvailable(LONG* pVal) {
  return Volume(pVal, [](ULONG volumes, ULONG, DVD_DISC_SIDE, ULONG) { return LONG(volumes); });
}
STDMETHODIMP CzrmmDVDControl::get_TitlesAvailable(LONG* pVal) {
  return Volume(pVal, [](ULONG, ULONG, DVD_DISC_SIDE, ULONG titles) { return LONG(titles); });
}

STDMETHODIMP CzrmmDVDControl::get_DVDDirectory(BSTR* pVal) {
  ZRMM_DVD_INFO(pVal)
  *pVal = nullptr;
  // Paths here run longer than the usual buffer: a longer one is asked for again at its size.
  std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[kDirectoryChars]);
  if (!buffer) return Error(E_OUTOFMEMORY);
  ULONG actual = 0;
  HRESULT hr = m_info->GetDVDDirectory(buffer.get(), kDirectoryChars, &actual);
  // Only a failure that also reports a greater length leads to a second try: a path needing 700
  // characters fails at 520 and is read again into 700. Other failures keep their code and are
  // returned below.
  if (FAILED(hr) && actual > kDirectoryChars) {
    buffer.reset(new (std::nothrow) WCHAR[actual]);
    if (!buffer) return Error(E_OUTOFMEMORY);
    // Kept apart from `actual`, which the second call overwrites, so the size passed is the size
    // allocated.
    ULONG size = actual;
    hr = m_info->GetDVDDirectory(buffer.get(), size, &actual);
  }
  if (FAILED(hr)) return Error(hr);
  *pVal = SysAllocString(buffer.get());
  // SysAllocString returns null when it cannot allocate. On success the caller owns the string and
  // frees it with SysFreeString.
  return *pVal ? S_OK : Error(E_OUTOFMEMORY);
}

STDMETHODIMP CzrmmDVDControl::put_DVDDirectory(BSTR newVal) {
  ZRMM_DVD_CONTROL()
  // The navigation library trusts the tables it reads: a damaged disc must not reach it.
  // A disc whose control files are damaged and whose backups are sound is read from its backups.
  std::u16string cause;
  DvdDiscFacts facts;
  // A null BSTR stands for an empty string in COM, so it is passed to the check as one and not as
  // a null pointer.
  HRESULT hr = DvdCheckDisc(newVal ? newVal : u"", &cause, &facts);
  // When the check gives a cause, its text becomes the error description; otherwise the HRESULT
  // alone is reported.
  if (FAILED(hr)) return cause.empty() ? Error(hr) : Error(hr, cause.c_str());
  // The path comes from the check's result, not from newVal, so the navigator may be given a
  // different directory from the one the client set.
  return Done(m_control->SetDVDDirectory(facts.playPath.c_str()));
}

// ---- registers ----

STDMETHODIMP CzrmmDVDControl::GetGPRM(LONG Index, LONG* pVal) {
  return Query(pVal, ReadRegister<GPRMARRAY, &Info::GetAllGPRMs>(Index));
}

STDMETHODIMP CzrmmDVDControl::GetSPRM(LONG Index, LONG* pVal) {
  return Query(pVal, ReadRegister<SPRMARRAY, &Info::GetAllSPRMs>(Index));
}

STDMETHODIMP CzrmmDVDControl::SetGPRM(LONG Index, LONG newVal) {
  // Registers hold 16 bits, so only the low half of newVal is stored: 65537 becomes 1. Unlike
  // GetGPRM, the index is not checked here and the navigator judges it.
  ZRMM_DVD_CONTROL()
  return Done(m_control->SetGPRM(ULONG(Index), WORD(newVal), 0, nullptr));
}

STDMETHODIMP CzrmmDVDControl::get_DVDUniqueID(BSTR* pVal) {
  ZRMM_DVD_INFO(pVal)
  *pVal = nullptr;
  ULONGLONG id = 0;
  // A null path asks for the ID of the disc the navigator currently has.
  HRESULT hr = m_info->GetDiscID(nullptr, &id);
  if (FAILED(hr)) return Error(hr);
  // Sixteen hexadecimal digits for 64 bits and the terminator. The zero padding keeps the length
  // fixed, so an ID of 0x1A reads as 000000000000001A.
  char text[17];
  snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(id));
  char16_t wide[17];
  // Runs to 17 to copy the terminator, which SysAllocString needs to find the end. Widening char
  // by char is enough because the text holds only ASCII digits and letters.
  for (int i = 0; i < 17; ++i) wide[i] = char16_t(text[i]);
  *pVal = SysAllocString(wide);
  return *pVal ? S_OK : Error(E_OUTOFMEMORY);
}

// ---- DVD text ----

STDMETHODIMP CzrmmDVDControl::GetDVDTextLanguageLCID(LONG Index, LONG* pVal) {
  // The navigator describes a text language in one call with three results; this method keeps the
  // LCID and GetDVDTextNumberOfStrings keeps the string count.
  return Query(pVal, [Index](Info* info, LONG* value) {
    ULONG strings = 0;
    LCID lcid = 0;
    DVD_TextCharSet charset{};
    HRESULT hr = info->GetDVDTextLanguageInfo(ULONG(Index), &strings, &lcid, &charset);
    *value = LONG(lcid);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::get_DVDTextNumberOfLanguages(LONG* pVal) {
  return Query(pVal, [](Info* info, LONG* value) {
    ULONG count = 0;
    HRESULT hr = info->GetDVDTextNumberOfLanguages(&count);
    *value = LONG(count);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::GetDVDTextNumberOfStrings(LONG Index, LONG* pVal) {
  return Query(pVal, [Index](Info* info, LONG* value) {
    ULONG strings = 0;
    LCID lcid = 0;
    DVD_TextCharSet charset{};
    HRESULT hr = info->GetDVDTextLanguageInfo(ULONG(Index), &strings, &lcid, &charset);
    *value = LONG(strings);
    return hr;
  });
}

STDMETHODIMP CzrmmDVDControl::GetDVDTextString(LONG langindex, LONG strindex, BSTR* pVal) {
  ZRMM_DVD_INFO(pVal)
  *pVal = nullptr;
  ULONG length = 0;
  DVD_TextStringType type{};
  // The first pass has no buffer and asks only for the length, which then sizes the buffer for the
  // second.
  HRESULT hr = m_info->GetDVDTextStringAsUnicode(ULONG(langindex), ULONG(strindex), nullptr, 0, &length, &type);
  if (FAILED(hr)) return Error(hr);
  // One character more than the reported length, so the terminator written at buffer[size] stays
  // inside the allocation.
  std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[length + 1]);
  if (!buffer) return Error(E_OUTOFMEMORY);
  // The second call writes `length` again, so the allocated size is kept here, both as the limit
  // for that call and as the place of the terminator.
  ULONG size = length;
  hr = m_info->GetDVDTextStringAsUnicode(ULONG(langindex), ULONG(strindex), buffer.get(), size, &length, &type);
  if (FAILED(hr)) return Error(hr);
  buffer[size] = 0;  // a navigator that filled the buffer to its end
  *pVal = SysAllocString(buffer.get());
  return *pVal ? S_OK : Error(E_OUTOFMEMORY);
}

// Makes the same bufferless call as the first pass of GetDVDTextString, since the type comes back
// without the text being copied.
STDMETHODIMP CzrmmDVDControl::GetDVDTextStringType(LONG langindex, LONG strindex, LONG* pVal) {
  return Query(pVal, [langindex, strindex](Info* info, LONG* value) {
    ULONG length = 0;
    DVD_TextStringType type{};
    HRESULT hr = info->GetDVDTextStringAsUnicode(ULONG(langindex), ULONG(strindex), nullptr, 0, &length, &type);
    *value = LONG(type);
    return hr;
  });
}
