// The converter's preview player: one library play object (IzrmmPlay8) behind the framework's
// error conventions, its play notifications turned into messages for the player's observers,
// and two extensions: the commands (CQVCONVPlayerCtrl) and the states that say which commands
// are allowed now (CQVCONVPlayerStates). User-interface thread only.
#pragma once

#include <afx.h>
#include <ole2.h>

#include "core/message.h"
#include "core/shell_utils.h"
#include "core/subject.h"
#include "engine/extension.h"
#include "engine/notification_target_wnd.h"

struct IzrmmPlay8;

// Messages the player sends to its observers.
extern int ZRMSG_PLAYER_STATE_CHANGED;
extern int ZRMSG_PLAYER_POSITION_CHANGED;
extern int ZRMSG_PLAYER_ERROR;  // CZRErrorMessage: the library's HRESULT, "Error occurred while playing file."
extern int ZRMSG_PLAYER_AUDIO_CHANGED;
// CZRErrorMessage: the graph of a source opened in the background could not be built: the
// library's HRESULT, "Player: Error occurred while trying to set source file".
extern int ZRMSG_PLAYER_OPEN_FAILED;

class CQVCONVPlayer;
class CQVCONVPlayerStates;
class CQVCONVPlayerCtrl;

class CQVCONVPlayer : public CZRNotificationsSubscribeImpl<CRefCountImpl<CZRSubjectObserver>>,
                      public CZRCoInitializer {
 public:
  // Registers for the library's notifications; the play object itself (and with it the library)
  // is made by the first call that needs it (CZRException "Error initializing QV Player
  // Interface" when it cannot). Until then the player answers as a new play object does (not
  // ready, not opening, no source, not muted, volume -600) and keeps
  // the auto-start, open-in-background and video window settings for it.
  CQVCONVPlayer();
  ~CQVCONVPlayer() override;

  // ---- the play object ----
  // A new reference.
  IzrmmPlay8* GetPlayObject();
  // Whether the play object has been made.
  bool HasPlayObject() const { return m_pPlay != nullptr; }
  void SetSourceFile(LPCSTR path);
  CString GetSourceFile();
  // True when the library names a source; a failing call gives false.
  bool HasSource();
  void ResetSource();
  void Run();
  // The library's result is ignored.
  void Stop();
  void Pause();
  // A zrmmPlay_State value.
  int GetState();
  double GetCurrentPosition();
  void SetCurrentPosition(double seconds);
  double GetDuration();
  bool IsMuted();
  // Sends ZRMSG_PLAYER_AUDIO_CHANGED once the library took the value.
  void SetMute(bool muted);
  int GetVolume();
  void SetVolume(int volume);
  int GetVideoWindowFrame();
  // 0 detaches.
  void SetVideoWindowFrame(int window);
  void SetAutoStart(bool on);
  // A file source's graph is built off this thread: SetSourceFile returns at once and the player
  // is opening until the build ends (the play object's own choice for other sources).
  void SetOpenInBackground(bool on);
  // True while the graph of the source is being built.
  bool IsOpening();
  // A new reference (a zrmmPlay_Object type).
  IUnknown* GetSubObject(int type);
  IUnknown* GetSourceFilter();
  void SetNotifyWindow(CZRNotificationTargetWnd* window, UINT message);

  // New references.
  SmartPtr<CQVCONVPlayerStates> GetStates();
  SmartPtr<CQVCONVPlayerCtrl> GetCtrl();

  // ---- notifications ----
  void RegisterForNotifications();
  void OnPlayStateChanged(ISubject* subject, IMessage* message);
  void OnPlayError(ISubject* subject, IMessage* message);
  void OnPlayPositionChanged(ISubject* subject, IMessage* message);

  DECLARE_ZRNOTIFY_MAP()

 protected:
  void Init();
  void Cleanup();
  // The play object, made and set up on first use.
  IzrmmPlay8* Play();

  IzrmmPlay8* m_pPlay = nullptr;
  bool m_bAutoStart = false;         // applied to the play object when it is made
  bool m_bOpenInBackground = false;  // likewise
  int m_nVideoWindowFrame = 0;       // likewise (0: none)
  SmartPtr<CQVCONVPlayerStates> m_states;
  SmartPtr<CQVCONVPlayerCtrl> m_ctrl;
  bool m_bOpening = false;  // a background open's end not heard yet
};

// The extensions (observers of the player, with empty maps) pass observers on to the player.
void ZRExtensionHostAttach(CQVCONVPlayer* host, IObserver* observer);
void ZRExtensionHostDetach(CQVCONVPlayer* host, IObserver* observer);

class CQVCONVPlayerCtrl : public CRefCountImpl<CZRExtensionObserverImpl<CQVCONVPlayer>> {
 public:
  bool HasSource();
  void Play();
  // Stops a running or paused player, or one opening (it does not play once open); nothing
  // otherwise.
  void Stop();
  // Running: pause; paused: play; otherwise nothing.
  void TogglePause();
  // Stop, then ResetSource.
  void Close();
  // Nothing when the name is the source already (any letter case); otherwise closes, checks the
  // name (CZRItemNotFoundException for an empty or missing file) and sets it as the source.
  void OpenFile(LPCSTR path);
};

class CQVCONVPlayerStates : public CRefCountImpl<CZRExtensionObserverImpl<CQVCONVPlayer>> {
 public:
  // Each reads the library's state.
  bool IsOpening();
  bool IsRunning();
  bool IsPaused();
  bool IsStopped();
  bool CanPlay();
  bool CanPause();
  bool CanStop();
  void SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }
  bool IsEnabled() const { return m_bEnabled != 0; }

 protected:
  INT32 m_bEnabled = 1;
};
