/*
 * Wraps one library play object, created by the first call that needs it, and reports its events
 * to the player's observers. Settings made earlier wait in fields until Play() applies them.
 * Notifications come back through the shared window under the number reserved in Init, reach the
 * OnPlay handlers through the notify map and leave as the player's own messages through Notify.
 * Stop and TogglePause of CQVCONVPlayerCtrl first ask CQVCONVPlayerStates, which reads the play
 * object's state anew for each question.
 */
#include "engine/player.h"

#include <atlbase.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/filter_wrapper.h"
#include "objects/play_interfaces.h"
#include "text/message_catalogue.h"

int ZRMSG_PLAYER_STATE_CHANGED = NextMessageId();
int ZRMSG_PLAYER_POSITION_CHANGED = NextMessageId();
int ZRMSG_PLAYER_ERROR = NextMessageId();
int ZRMSG_PLAYER_AUDIO_CHANGED = NextMessageId();
int ZRMSG_PLAYER_OPEN_FAILED = NextMessageId();

namespace {

const char kPlayerCreateFailed[] = "Error initializing QV Player Interface";
const char kPlayerPlayError[] = "Error occurred while playing file.";
const char kPlayerSetSourceFailed[] = "Player: Error occurred while trying to set source file";
// The volume a new play object starts with (hundredths of a decibel).
constexpr LONG kNewPlayVolume = -600;
// The player's own string table: its one entry.
const char kPlayerCantPlayFile[] = "Can't play file, the selected file is invalid or doesn't exist.";

}  // namespace

using qvconv_filters::CheckHResult;
using qvconv_filters::Guarded;

// ---- construction ----

CQVCONVPlayer::CQVCONVPlayer() {
  try {
    Init();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the extensions are let go here by
    // hand. The bases are complete by now, and their destructors still give back the window and
    // the number.
    Cleanup();
    throw;
  }
}

CQVCONVPlayer::~CQVCONVPlayer() {
  // No Stop and no ResetSource: the play object goes with its last reference. COM, the message
  // number and the window reference are given back by the bases.
  Cleanup();
}

void CQVCONVPlayer::Init() {
  RegisterForNotifications();
  m_states = new CQVCONVPlayerStates;
  m_states->SetHost(this);
  m_ctrl = new CQVCONVPlayerCtrl;
  m_ctrl->SetHost(this);
}

// Lends the player's own pointer without adding a reference. It needs the window and number from
// RegisterForNotifications, which Init has run before any caller can get here.
IzrmmPlay8* CQVCONVPlayer::Play() {
  if (m_pPlay) return m_pPlay;
  IzrmmPlay8* play = nullptr;
  HRESULT hr = E_FAIL;
  try {
    hr = CoCreateInstance(CLSID_zrmmPlay, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmPlay8),
                          reinterpret_cast<void**>(&play));
  } catch (...) {
    hr = E_FAIL;
  }
  if (FAILED(hr) || !play) throw CZRException(kPlayerCreateFailed);
  // Owns the new reference until Detach. If a setup step throws, the half-configured object is
  // released, m_pPlay stays null and the next call starts again.
  CComPtr<IzrmmPlay8> made;
  made.Attach(play);
  CheckHResult(made->put_UseDVDSource(VARIANT_TRUE));
  CheckHResult(made->put_CloseCaptioning(VARIANT_FALSE));
  CheckHResult(made->put_StillTap(zrmmPlay_StillTap_None));
  CheckHResult(made->SetNotifyWindow(static_cast<LONG>(reinterpret_cast<INT_PTR>(m_notifyWnd->GetSafeHwnd())),
                                     static_cast<LONG>(m_nNotifyMessage)));
  CheckHResult(made->put_AutoStart(m_bAutoStart ? VARIANT_TRUE : VARIANT_FALSE), GetMessageText(49));
  if (m_nVideoWindowFrame != 0) CheckHResult(made->put_VideoWindowFrame(m_nVideoWindowFrame), GetMessageText(49));
  if (m_bOpenInBackground) {
    CComQIPtr<IzrmmPlayOpening> opening(made);
    if (opening) CheckHResult(opening->put_OpenInBackground(VARIANT_TRUE));
  }
  m_pPlay = made.Detach();
  return m_pPlay;
}

void CQVCONVPlayer::Cleanup() {
  // References handed out by GetCtrl and GetStates may outlive the player. Clearing the host keeps
  // them from pointing at a destroyed object, but their methods use GetHost() untested and must
  // not be called after this.
  if (!m_ctrl.IsNull()) m_ctrl->SetHost(nullptr);
  m_ctrl.Reset();
  if (!m_states.IsNull()) m_states->SetHost(nullptr);
  m_states.Reset();
  IzrmmPlay8* play = m_pPlay;
  // The field is cleared before Release, so code called back during it finds no play object
  // instead of one being destroyed.
  m_pPlay = nullptr;
  if (play) play->Release();
}

void CQVCONVPlayer::RegisterForNotifications() {
  if (m_notifyWnd.IsNull()) m_notifyWnd = CZRNotificationTargetWnd::GetShared();
  // Without the window no notification could arrive.
  if (m_notifyWnd.IsNull()) throw CZRInternalException();
  // The window keeps the observer pointer uncounted, and the base destructor removes it. Call this
  // once per player: a second call would overwrite the only record of the first number.
  m_nNotifyMessage = m_notifyWnd->RegisterTarget(static_cast<CZRObserverDispatcher*>(this), ZR_NTW_PLAY_BASE);
}

// ---- the play object ----

IzrmmPlay8* CQVCONVPlayer::GetPlayObject() {
  IzrmmPlay8* play = Play();
  play->AddRef();
  return play;
}

void CQVCONVPlayer::SetSourceFile(LPCSTR path) {
  Guarded(kPlayerSetSourceFailed, [&] {
    CComBSTR name(path ? path : "");
    // The temporary CComPtr holds its own reference during the call, so the play object lasts
    // until the call returns even if the player lets go of it meanwhile. The methods below do the
    // same.
    CheckHResult(CComPtr<IzrmmPlay8>(Play())->put_sourcefile(name));
  });
  // The views show the opening; its end comes as the library's state change (or error).
  m_bOpening = IsOpening();
  if (m_bOpening) {
    CZRMessage message(ZRMSG_PLAYER_STATE_CHANGED);
    Notify(nullptr, &message);
  }
}

CString CQVCONVPlayer::GetSourceFile() {
  return Guarded("Player: Error occurred while trying to get source file", [&] {
    CComBSTR name;
    // Asking for the name must not load the library, so without a play object the answer is empty.
    if (!m_pPlay) return CString();
    CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->get_sourcefile(&name));
    return name ? CString(static_cast<BSTR>(name)) : CString();
  });
}

bool CQVCONVPlayer::HasSource() {
  CComBSTR name;
  if (!m_pPlay || FAILED(CComPtr<IzrmmPlay8>(m_pPlay)->get_sourcefile(&name))) return false;
  return name.Length() > 0;
}

void CQVCONVPlayer::ResetSource() {
  if (!m_pPlay) return;  // nothing was ever opened
  Guarded("Player: Error occurred while trying to reset source",
          [&] { CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->ResetSource(), GetMessageText(23)); });
}

void CQVCONVPlayer::Run() {
  Guarded("Player: Error occurred while trying to run Play", [&] { CheckHResult(CComPtr<IzrmmPlay8>(Play())->Run()); });
}

void CQVCONVPlayer::Stop() {
  Guarded("Player: Error occurred while trying to stop Play", [&] { CComPtr<IzrmmPlay8>(Play())->Stop(); });
}

void CQVCONVPlayer::Pause() {
  Guarded("Player: Error occurred while trying to pause Play", [&] { CComPtr<IzrmmPlay8>(Play())->Pause(); });
}

int CQVCONVPlayer::GetState() {
  return Guarded("Player: Error occurred while trying to get state", [&] {
    LONG state = zrmmPlay_State_NotReady;
    if (!m_pPlay) return static_cast<int>(state);
    CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->get_State(&state), GetMessageText(15));
    return static_cast<int>(state);
  });
}

// Position and duration have no default answer, unlike state, mute and volume, so asking for them
// creates the play object when there is none.
double CQVCONVPlayer::GetCurrentPosition() {
  static const char kFailed[] = "Player: Error occurred while trying to get current position";
  return Guarded(kFailed, [&] {
    double seconds = 0;
    CheckHResult(CComPtr<IzrmmPlay8>(Play())->get_CurrentPosition(&seconds), kFailed);
    return seconds;
  });
}

void CQVCONVPlayer::SetCurrentPosition(double seconds) {
  static const char kFailed[] = "Player: Error occurred while trying to set current position";
  Guarded(kFailed, [&] { CheckHResult(CComPtr<IzrmmPlay8>(Play())->put_CurrentPosition(seconds), kFailed); });
}

double CQVCONVPlayer::GetDuration() {
  return Guarded("Player: Error occurred while trying to get duration", [&] {
    double seconds = 0;
    CheckHResult(CComPtr<IzrmmPlay8>(Play())->get_Duration(&seconds));
    return seconds;
  });
}

bool CQVCONVPlayer::IsMuted() {
  VARIANT_BOOL muted = VARIANT_FALSE;
  if (!m_pPlay) return false;
  CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->get_Mute(&muted));
  return muted != VARIANT_FALSE;
}

void CQVCONVPlayer::SetMute(bool muted) {
  CheckHResult(CComPtr<IzrmmPlay8>(Play())->put_Mute(muted ? VARIANT_TRUE : VARIANT_FALSE));
  CZRMessage message(ZRMSG_PLAYER_AUDIO_CHANGED);
  Notify(nullptr, &message);
}

int CQVCONVPlayer::GetVolume() {
  LONG volume = kNewPlayVolume;
  if (!m_pPlay) return static_cast<int>(volume);
  CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->get_Volume(&volume));
  return static_cast<int>(volume);
}

void CQVCONVPlayer::SetVolume(int volume) {
  CheckHResult(CComPtr<IzrmmPlay8>(Play())->put_Volume(volume));
  CZRMessage message(ZRMSG_PLAYER_AUDIO_CHANGED);
  Notify(nullptr, &message);
}

int CQVCONVPlayer::GetVideoWindowFrame() {
  if (!m_pPlay) return m_nVideoWindowFrame;
  LONG window = 0;
  CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->get_VideoWindowFrame(&window));
  return static_cast<int>(window);
}

void CQVCONVPlayer::SetVideoWindowFrame(int window) {
  // Stored before the test, so a value set early waits for Play(). Once the object exists the
  // value, 0 included, goes to it at once. SetAutoStart and SetOpenInBackground follow the same
  // order.
  m_nVideoWindowFrame = window;
  if (!m_pPlay) return;
  CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->put_VideoWindowFrame(window), GetMessageText(49));
}

void CQVCONVPlayer::SetOpenInBackground(bool on) {
  m_bOpenInBackground = on;
  if (!m_pPlay) return;
  CComQIPtr<IzrmmPlayOpening> opening(m_pPlay);
  if (opening) CheckHResult(opening->put_OpenInBackground(on ? VARIANT_TRUE : VARIANT_FALSE));
}

bool CQVCONVPlayer::IsOpening() {
  // A null m_pPlay or an object without this interface leaves the pointer null, and the answer is
  // then false, as it is when get_Opening fails.
  CComQIPtr<IzrmmPlayOpening> opening(m_pPlay);
  VARIANT_BOOL busy = VARIANT_FALSE;
  return opening && SUCCEEDED(opening->get_Opening(&busy)) && busy != VARIANT_FALSE;
}

void CQVCONVPlayer::SetAutoStart(bool on) {
  m_bAutoStart = on;
  if (!m_pPlay) return;
  CheckHResult(CComPtr<IzrmmPlay8>(m_pPlay)->put_AutoStart(on ? VARIANT_TRUE : VARIANT_FALSE), GetMessageText(49));
}

IUnknown* CQVCONVPlayer::GetSubObject(int type) {
  static const char kFailed[] = "Player: Error occurred while trying to get sub object";
  return Guarded(kFailed, [&] {
    IUnknown* object = nullptr;
    HRESULT hr = CComPtr<IzrmmPlay8>(Play())->GetSubObject(type, &object);
    if (FAILED(hr)) {
      // Should a failing call still have set the pointer, its reference is dropped here, because
      // the caller gets only the exception.
      if (object) object->Release();
      throw CZRHRFailedException(hr, kFailed, TRUE);
    }
    return object;
  });
}

IUnknown* CQVCONVPlayer::GetSourceFilter() {
  try {
    return GetSubObject(zrmmPlay_Object_SourceFilter);
  } catch (const CZRHRFailedException& e) {
    throw CZRHRFailedException(e.GetHResult(), GetMessageText(47), TRUE);
  }
}

void CQVCONVPlayer::SetNotifyWindow(CZRNotificationTargetWnd* window, UINT message) {
  Guarded("Player: Error occurred while trying to get notification window", [&] {
    HWND handle = window ? window->GetSafeHwnd() : nullptr;
    CheckHResult(CComPtr<IzrmmPlay8>(Play())->SetNotifyWindow(static_cast<LONG>(reinterpret_cast<INT_PTR>(handle)),
                                                            static_cast<LONG>(message)));
  });
}

SmartPtr<CQVCONVPlayerStates> CQVCONVPlayer::GetStates() { return m_states; }
SmartPtr<CQVCONVPlayerCtrl> CQVCONVPlayer::GetCtrl() { return m_ctrl; }

// ---- notifications ----

BEGIN_ZRNOTIFY_MAP(CQVCONVPlayer)
ZRNOTIFY_HANDLER(ZRMSG_NTW_PLAY_STATE_CHANGED, OnPlayStateChanged)
ZRNOTIFY_HANDLER(ZRMSG_NTW_PLAY_ERROR, OnPlayError)
ZRNOTIFY_HANDLER(ZRMSG_NTW_PLAY_TRACKING_POSITION_CHANGED, OnPlayPositionChanged)
END_ZRNOTIFY_MAP()

void CQVCONVPlayer::OnPlayStateChanged(ISubject*, IMessage*) {
  // The handlers run inside the notification window's window procedure. A C++ exception must not
  // leave it through the system's message dispatch, so the catch-all ends it here.
  try {
    // A state change during the build leaves the flag set. Once it has been cleared here, a later
    // error counts as a play error and not as a failed open.
    if (m_bOpening && !IsOpening()) m_bOpening = false;
    CZRMessage message(ZRMSG_PLAYER_STATE_CHANGED);
    Notify(nullptr, &message);
  } catch (...) {
  }
}

void CQVCONVPlayer::OnPlayPositionChanged(ISubject*, IMessage*) {
  try {
    CZRMessage message(ZRMSG_PLAYER_POSITION_CHANGED);
    Notify(nullptr, &message);
  } catch (...) {
  }
}

void CQVCONVPlayer::OnPlayError(ISubject*, IMessage* message) {
  if (!message) return;
  try {
    // The cast relies on OnPlayNotify making this message as a CZRGeneralMessage. The low 32 bits
    // of Param2 are the HRESULT: 0x80070002 becomes -2147024894.
    INT32 code = static_cast<INT32>(static_cast<CZRGeneralMessage*>(message)->Param2);
    // The end of a background open: the failure a synchronous SetSourceFile would have thrown.
    const bool opened = m_bOpening && !IsOpening();
    // Cleared before Notify, because an observer may call SetSourceFile from its handler and the
    // flag set there must survive.
    if (opened) m_bOpening = false;
    CZRErrorMessage error(opened ? ZRMSG_PLAYER_OPEN_FAILED : ZRMSG_PLAYER_ERROR, code,
                          opened ? kPlayerSetSourceFailed : kPlayerPlayError);
    Notify(nullptr, &error);
  } catch (...) {
  }
}

void ZRExtensionHostAttach(CQVCONVPlayer* host, IObserver* observer) { host->Attach(observer); }
void ZRExtensionHostDetach(CQVCONVPlayer* host, IObserver* observer) { host->Detach(observer); }

// ---- commands ----

bool CQVCONVPlayerCtrl::HasSource() { return GetHost()->HasSource(); }

void CQVCONVPlayerCtrl::Play() { GetHost()->Run(); }

void CQVCONVPlayerCtrl::Stop() {
  CQVCONVPlayer* host = GetHost();
  SmartPtr<CQVCONVPlayerStates> states = host->GetStates();
  // The test keeps host->Stop() from creating a play object merely to stop it: without one,
  // GetState gives not ready and IsOpening gives false.
  if (states->IsRunning() || states->IsPaused() || states->IsOpening()) host->Stop();
}

void CQVCONVPlayerCtrl::TogglePause() {
  CQVCONVPlayer* host = GetHost();
  SmartPtr<CQVCONVPlayerStates> states = host->GetStates();
  if (states->IsRunning())
    host->Pause();
  else if (states->IsPaused())
    Play();
}

void CQVCONVPlayerCtrl::Close() {
  Stop();
  GetHost()->ResetSource();
}

void CQVCONVPlayerCtrl::OpenFile(LPCSTR path) {
  CQVCONVPlayer* host = GetHost();
  CString name = path ? path : "";
  // Compares text, not files: with clip.avi open, CLIP.AVI returns here and playback goes on,
  // while another spelling of the same path is opened anew. An empty name with no source also
  // returns here, without the exception below.
  if (host->GetSourceFile().CompareNoCase(name) == 0) return;
  // Runs before the name is checked, so asking for a missing file also stops what was playing.
  Close();
  if (name.IsEmpty() || !FileExists(name)) throw CZRItemNotFoundException(kPlayerCantPlayFile);
  host->SetSourceFile(name);
}

// ---- states ----

bool CQVCONVPlayerStates::IsOpening() { return GetHost()->IsOpening(); }

bool CQVCONVPlayerStates::IsRunning() { return GetHost()->GetState() == zrmmPlay_State_Running; }

bool CQVCONVPlayerStates::IsPaused() { return GetHost()->GetState() == zrmmPlay_State_Paused; }

bool CQVCONVPlayerStates::IsStopped() {
  int state = GetHost()->GetState();
  // Not ready counts as stopped, so an enabled player answers true to CanPlay even before its play
  // object exists.
  return state == zrmmPlay_State_NotReady || state == zrmmPlay_State_Stopped;
}

// m_bEnabled changes just the Can answers. CQVCONVPlayerCtrl tests IsRunning, IsPaused and
// IsOpening directly, so its commands still act while this is off.
bool CQVCONVPlayerStates::CanPlay() { return m_bEnabled && (IsPaused() || IsStopped()); }

bool CQVCONVPlayerStates::CanPause() { return m_bEnabled && IsRunning(); }

bool CQVCONVPlayerStates::CanStop() { return m_bEnabled && (IsPaused() || IsRunning() || IsOpening()); }
