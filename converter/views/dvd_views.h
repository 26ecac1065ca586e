// The DVD source views: the disc's titles and chapters as a check-box tree, the current title's
// audio tracks and subtitle streams as check-box lists, and the view that holds both on two
// pages beside a preview player of its own. All three observe one DVD structure and change it
// directly; the structure's own operations carry the selection rules.
#pragma once

#include <afxcmn.h>
#include <afxtoolbar.h>
#include <afxwin.h>

#include "core/observer.h"
#include "core/view.h"
#include "engine/dvd_struct.h"
#include "engine/player.h"
#include "storage/rgb_bitmap.h"
#include "text/string_depository.h"
#include "ui/form_views.h"
#include "ui/list_ctrl.h"
#include "views/player_ctrls.h"
#include "views/playerdvd_resource.h"

// Posted to the contents view with a tree item: apply the item's check box to its chapters.
#define WM_QV_DVD_APPLY_CHECK (WM_USER + 100)
// Posted to the contents view: refresh check states and texts from the structure.
#define WM_QV_DVD_REFRESH_TREE (WM_USER + 101)

struct IQVCONVDVDSourceContentsViewCallback {
  virtual void OnContentsSelectionChanged() = 0;
  // Enter or a double click on a chapter.
  virtual void OnPlayRequest() = 0;

 protected:
  ~IQVCONVDVDSourceContentsViewCallback() = default;
};

struct IQVCONVDVDSourceFeaturesViewCallback {
  virtual void OnSubtitlesChanged() = 0;
  virtual void OnAudioTrackChanged() = 0;

 protected:
  ~IQVCONVDVDSourceFeaturesViewCallback() = default;
};

// Display names of the DVD audio formats and language extensions (codes as DirectShow's
// DVD_AUDIO_FORMAT and DVD_AUDIO_LANG_EXT); a code the tables lack gives the text of code -1.
class CQVCONVDVDAudioTrackSupport : public CRefCountImpl<IRefCount> {
 public:
  static SmartPtr<CQVCONVDVDAudioTrackSupport> GetInstance();
  static void ReleaseInstance();
  CString GetFormatText(int code) const;
  CString GetLanguageExtensionText(int code) const;

 private:
  CQVCONVDVDAudioTrackSupport();
  CZRStringDepository m_formats;
  CZRStringDepository m_extensions;
};

// Display names of the subpicture language extensions (DVD_SUBPICTURE_LANG_EXT).
class CQVCONVDVDSubtitlesSupport : public CRefCountImpl<IRefCount> {
 public:
  static SmartPtr<CQVCONVDVDSubtitlesSupport> GetInstance();
  static void ReleaseInstance();
  CString GetLanguageExtensionText(int code) const;

 private:
  CQVCONVDVDSubtitlesSupport();
  CZRStringDepository m_extensions;
};

// The locale's name of a language identifier; empty when the system does not know it.
CString GetDVDLanguageName(int language);

// The disc, its titles and their chapters, with durations and check boxes.
class CQVCONVDVDSourceContentsView : public CZRPopupMenuCmdUINoActivateParentFormView,
                                     public CZRSmartModelView<CQVCONVDVDStructRoot> {
  DECLARE_DYNCREATE(CQVCONVDVDSourceContentsView)

 public:
  CQVCONVDVDSourceContentsView();
  ~CQVCONVDVDSourceContentsView() override;

  void SetCallback(IQVCONVDVDSourceContentsViewCallback* callback) { m_pCallback = callback; }
  // A copy of the structure in which only what the tree's selected item covers is selected.
  SmartPtr<CQVCONVDVDStructRoot> GetPreviewSelection();
  // Rebuilds the tree when the window exists and a model is attached.
  void OnModelChanged() override;

  CTreeCtrl& GetTree() { return m_tree; }
  // 0 unchecked, 1 checked, 2 partly checked.
  int GetCheckState(HTREEITEM item);
  void SetCheckState(HTREEITEM item, int state);
  // The tree texts: 0 disc, 1 title, 2 the main movie's title, 3 chapter.
  static const CZRStringDepository& GetTextFormats();

 protected:
  void OnInitialUpdate() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void RebuildTree();
  void RefreshStatesAndTexts();
  void UpdateControls();
  void ApplyCheck(HTREEITEM item);

  afx_msg void OnEntireDvd();
  afx_msg void OnMainMovie();
  afx_msg void OnSelectNone();
  afx_msg void OnTreeSelChanged(NMHDR* nm, LRESULT* result);
  afx_msg void OnTreeKeyDown(NMHDR* nm, LRESULT* result);
  afx_msg void OnTreeClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnTreeDblClick(NMHDR* nm, LRESULT* result);
  afx_msg LRESULT OnApplyCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRefreshTree(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  CTreeCtrl m_tree;
  CZRImageList m_stateImages;
  CButton m_entire;
  CButton m_mainMovie;
  CButton m_selectNone;
  bool m_bUpdating = false;
  IQVCONVDVDSourceContentsViewCallback* m_pCallback = nullptr;
};

// The current title's audio tracks and subtitle streams.
class CQVCONVDVDSourceFeaturesView : public CZRPopupMenuCmdUINoActivateParentFormView,
                                     public CZRSmartModelView<CQVCONVDVDStructRoot> {
  DECLARE_DYNCREATE(CQVCONVDVDSourceFeaturesView)

 public:
  CQVCONVDVDSourceFeaturesView();
  ~CQVCONVDVDSourceFeaturesView() override;

  void SetCallback(IQVCONVDVDSourceFeaturesViewCallback* callback) { m_pCallback = callback; }
  // Refills both lists when the window exists and a model is attached.
  void OnModelChanged() override;

  CZRListCtrl& GetAudioList() { return m_audio; }
  CZRListCtrl& GetSubtitlesList() { return m_subtitles; }
  CButton& GetSubpictureBox() { return m_subpicture; }
  static const CZRStringDepository& GetAudioColumns();
  static const CZRStringDepository& GetSubtitlesColumns();

 protected:
  void OnInitialUpdate() override;
  void DoDataExchange(CDataExchange* pDX) override;
  SmartPtr<CQVCONVDVDStructTitle> CurrentTitle();
  void FillAudio();
  void FillSubtitles();
  void SyncAudio();
  void SyncSubtitles();

  afx_msg void OnAudioChanged(NMHDR* nm, LRESULT* result);
  afx_msg void OnSubtitlesChanged(NMHDR* nm, LRESULT* result);
  afx_msg void OnSubpicture();
  DECLARE_MESSAGE_MAP()

  CZRListCtrl m_audio;
  CZRListCtrl m_subtitles;
  CButton m_subpicture;
  bool m_bUpdating = false;
  bool m_bColumns = false;
  IQVCONVDVDSourceFeaturesViewCallback* m_pCallback = nullptr;
};

// The two views above on the pages of a tab control, with a preview player of its own that
// plays the chapters selected in the tree.
class CQVCONVDVDSourceView : public CZRPopupMenuCmdUINoActivateParentFormView,
                             public CZRSmartModelView<CQVCONVDVDStructRoot>,
                             public IQVCONVDVDSourceContentsViewCallback,
                             public IQVCONVDVDSourceFeaturesViewCallback {
  DECLARE_DYNCREATE(CQVCONVDVDSourceView)

 public:
  CQVCONVDVDSourceView();
  ~CQVCONVDVDSourceView() override;

  void OnModelChanged() override;

  // The view's own player, made on first use.
  SmartPtr<CQVCONVPlayer> GetPlayer();
  CQVCONVDVDSourceContentsView* GetContentsView() const { return m_pContents; }
  CQVCONVDVDSourceFeaturesView* GetFeaturesView() const { return m_pFeatures; }
  CTabCtrl& GetTab() { return m_tab; }
  CMFCToolBar& GetPlayerBar() { return m_playerBar; }
  CMFCToolBar& GetSeekBar() { return m_seekBar; }
  CQVCONVPlayerVideoWnd& GetVideoWnd() { return m_video; }
  CQVCONVPlayerStatusWnd& GetStatusWnd() { return m_status; }
  // 0 contents, 1 features.
  void ShowPage(int page);
  // The buttons' states from this view's update handlers, and the mute button's picture.
  void RefreshToolbar();
  // Writes the contents view's preview selection into the player's DVD source.
  void ApplyPreviewSelection();

  void OnContentsSelectionChanged() override;
  void OnPlayRequest() override;
  void OnSubtitlesChanged() override;
  void OnAudioTrackChanged() override;

 protected:
  // The player's messages reach the view through this part of it.
  class CPlayerObserver : public CNoRefCountImpl<CZRObserverDispatcher> {
   public:
    explicit CPlayerObserver(CQVCONVDVDSourceView* view) : m_pView(view) {}
    void OnNotify(ISubject* subject, IMessage* message) override;

   private:
    CQVCONVDVDSourceView* m_pView;
  };

  void OnInitialUpdate() override;
  void ReleasePlayer();
  void FollowPreview();
  void PlaySelection(bool restart);

  afx_msg void OnPlay();
  afx_msg void OnPause();
  afx_msg void OnStop();
  afx_msg void OnRestart();
  afx_msg void OnMute();
  afx_msg void OnUpdatePlay(CCmdUI* ui);
  afx_msg void OnUpdatePause(CCmdUI* ui);
  afx_msg void OnUpdateStop(CCmdUI* ui);
  afx_msg void OnUpdateMute(CCmdUI* ui);
  afx_msg void OnUpdateVolume(CCmdUI* ui);
  afx_msg void OnUpdateSeek(CCmdUI* ui);
  afx_msg void OnTabChanged(NMHDR* nm, LRESULT* result);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CTabCtrl m_tab;
  CQVCONVDVDSourceContentsView* m_pContents = nullptr;
  CQVCONVDVDSourceFeaturesView* m_pFeatures = nullptr;
  CQVCONVPlayerStatusWnd m_status;
  CQVCONVPlayerVideoWnd m_video;
  CMFCToolBar m_playerBar;
  CMFCToolBar m_seekBar;
  int m_nSoundImage = -1;
  int m_nMutedImage = -1;
  SmartPtr<CQVCONVPlayer> m_player;
  CPlayerObserver m_playerObserver;
};
