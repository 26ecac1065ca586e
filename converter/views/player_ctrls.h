// The preview player's controls: the seek and volume sliders (each also hosted by a toolbar
// button so that it sits on a feature-pack toolbar), the time display and the video window. Each
// observes one player and keeps itself up to date from the player's messages alone; only the two
// sliders write to the player.
#pragma once

#include <afxtoolbar.h>
#include <afxtoolbarbutton.h>
#include <afxwin.h>

#include "core/view.h"
#include "engine/player.h"
#include "ui/slider_ctrl.h"

class CPlayerSliderButton;
class CPlayerVolumeSliderButton;

// The seek slider: 0 to 100 percent of the duration; seeks once, when the thumb is released.
class CQVCONVPlayerSliderEx : public CZRSliderCtrl, public CZRSmartModelView<CQVCONVPlayer> {
 public:
  explicit CQVCONVPlayerSliderEx(CPlayerSliderButton* button = nullptr) : m_pButton(button) {}
  ~CQVCONVPlayerSliderEx() override;

  // After the model is attached: enabled, range 0 to 100, position from the player.
  void OnModelChanged() override;
  // Follows the player unless the user holds the thumb; idle or failing: 0 and disabled.
  void UpdatePosition();
  // Seeks to the thumb's percentage of the duration. A refused seek is shown and the slider
  // follows the player again.
  void SeekToThumb();
  CPlayerSliderButton* GetButton() const { return m_pButton; }
  void SetButton(CPlayerSliderButton* button) { m_pButton = button; }

  void OnPlayerChanged(ISubject*, IMessage*) { UpdatePosition(); }
  DECLARE_ZRNOTIFY_MAP()

 protected:
  bool DrawBackground(CDC* dc, const RECT& rect) override;
  bool DrawThumb(CDC* dc, const RECT& thumb) override;
  bool DrawFocus(CDC*, const RECT&) override { return true; }
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  DECLARE_MESSAGE_MAP()

  CPlayerSliderButton* m_pButton;
};

// The volume slider: -4000 to 0 (hundredths of a decibel, 0 = full volume); sets the volume
// while the thumb moves.
class CQVCONVPlayerVolumeSlider : public CZRVolumeSlider, public CZRSmartModelView<CQVCONVPlayer> {
 public:
  static constexpr int kMinVolume = -4000;
  static constexpr int kMaxVolume = 0;

  explicit CQVCONVPlayerVolumeSlider(CPlayerVolumeSliderButton* button = nullptr) : m_pButton(button) {}
  ~CQVCONVPlayerVolumeSlider() override;

  void OnModelChanged() override;
  void UpdateVolume();
  // Sets the player's volume from the thumb. A refused value is shown and the slider follows
  // the player again.
  void ApplyVolume();
  CPlayerVolumeSliderButton* GetButton() const { return m_pButton; }
  void SetButton(CPlayerVolumeSliderButton* button) { m_pButton = button; }

  void OnPlayerChanged(ISubject*, IMessage*) { UpdateVolume(); }
  DECLARE_ZRNOTIFY_MAP()

 protected:
  bool DrawBackground(CDC* dc, const RECT& rect) override;
  bool DrawThumb(CDC* dc, const RECT& thumb) override;
  bool DrawFocus(CDC*, const RECT&) override { return true; }
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  DECLARE_MESSAGE_MAP()

  CPlayerVolumeSliderButton* m_pButton;
};

// What the two toolbar buttons share: the hosted slider's window follows the button on its bar.
template <class Slider>
class CPlayerSliderButtonBase : public CMFCToolBarButton, public CZRSmartModelView<CQVCONVPlayer> {
 public:
  static constexpr DWORD kDefaultStyle = WS_CHILD | WS_VISIBLE | TBS_NOTICKS;

  ~CPlayerSliderButtonBase() override;

  void CopyFrom(const CMFCToolBarButton& src) override;
  // Base data, then width (int32) and slider style (uint32).
  void Serialize(CArchive& ar) override;
  void OnDraw(CDC*, const CRect&, CMFCToolBarImages*, BOOL, BOOL, BOOL, BOOL, BOOL) override {}
  SIZE OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz) override;
  void OnChangeParentWnd(CWnd* pWndParent) override;
  void OnSize(int iSize) override;
  void OnShow(BOOL bShow) override;
  HWND GetHwnd() override { return m_slider.GetSafeHwnd(); }
  BOOL CanBeStretched() const override { return TRUE; }

  Slider& GetSlider() { return m_slider; }
  int GetWidth() const { return m_nWidth; }
  DWORD GetSliderStyle() const { return m_dwStyle; }

 protected:
  CPlayerSliderButtonBase(UINT id, int image, DWORD extraStyle, int width, int defaultWidth, int thickness);
  // The slider's rectangle when it is created on a bar.
  virtual CRect CreationRect() const = 0;

  Slider m_slider;
  INT32 m_nWidth;
  DWORD m_dwStyle;
  int m_nThickness;
};

class CPlayerSliderButton : public CPlayerSliderButtonBase<CQVCONVPlayerSliderEx> {
  DECLARE_SERIAL(CPlayerSliderButton)

 public:
  static constexpr int kDefaultWidth = 100;
  CPlayerSliderButton();
  CPlayerSliderButton(UINT id, int image, DWORD extraStyle = 0, int width = 0);
  // The button's rectangle shrunk by one pixel on every side.
  void OnMove() override;

 protected:
  CRect CreationRect() const override { return m_rect; }
};

class CPlayerVolumeSliderButton : public CPlayerSliderButtonBase<CQVCONVPlayerVolumeSlider> {
  DECLARE_SERIAL(CPlayerVolumeSliderButton)

 public:
  static constexpr int kDefaultWidth = 137;
  CPlayerVolumeSliderButton();
  CPlayerVolumeSliderButton(UINT id, int image, DWORD extraStyle = 0, int width = 0);
  // The rightmost 98 pixels (of a 96-dpi screen) of the button, one pixel inside its top and bottom.
  void OnMove() override;
  // Its width and thickness grow with the screen's DPI.
  SIZE OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz) override;

 protected:
  CRect CreationRect() const override;
};

// The time display: a static control showing the position as hours:minutes:seconds, white on
// black.
class CQVCONVPlayerStatusWnd : public CWnd, public CZRSmartModelView<CQVCONVPlayer> {
 public:
  CQVCONVPlayerStatusWnd() = default;
  ~CQVCONVPlayerStatusWnd() override;

  void OnModelChanged() override { UpdateTime(); }
  void UpdateTime();

  void OnPlayerChanged(ISubject*, IMessage*) { UpdateTime(); }
  DECLARE_ZRNOTIFY_MAP()

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()
};

// The window the player draws into: black with the program's icon in the middle while no video
// covers it.
class CQVCONVPlayerVideoWnd : public CWnd, public CZRSmartModelView<CQVCONVPlayer> {
 public:
  // Loads the idle icon of the process-wide settings.
  CQVCONVPlayerVideoWnd();
  ~CQVCONVPlayerVideoWnd() override;

  // The idle icon of every video window made from now on.
  static void SetIdleIcon(UINT iconId, int width, int height);

  // Releases the old player's video frame and gives this window to the new player.
  void SetModel(CQVCONVPlayer* model) override;
  // Stopped or not ready: repaints at once so that the idle picture replaces the last frame.
  void RedrawIfStopped(ISubject*, IMessage*);
  HICON GetIdleIcon() const { return m_hIdleIcon; }
  DECLARE_ZRNOTIFY_MAP()

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  HICON m_hIdleIcon = nullptr;
  static UINT s_nIdleIconId;
  static int s_cxIdleIcon;
  static int s_cyIdleIcon;
};
